/*
 * Opens and parses the control file afresh on each call and keeps no state, so a changed number
 * shows at the next call.
 */
#include "jig.h"

#include <charconv>
#include <cstdio>

int Jig::plugged() const
{
    std::FILE *file = std::fopen(m_path.c_str(), "r");
    if (!file)
        return 0;
    char text[32] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    int number = 0;
    const char *begin = text;
    // from_chars does not skip leading blanks itself.
    while (begin < text + length && (*begin == ' ' || *begin == '\t'))
        ++begin;
    const auto [end, error] = std::from_chars(begin, text + length, number);
    // A file caught half-written, or holding anything but a number, leaves the jig empty.
    if (error != std::errc() || number < 0)
        return 0;
    // Line ends and spaces may follow the number: "3\n" gives 3, but "3 4" gives 0.
    for (const char *rest = end; rest < text + length; ++rest) {
        if (*rest != '\n' && *rest != '\r' && *rest != ' ')
            return 0;
    }
    return number;
}
