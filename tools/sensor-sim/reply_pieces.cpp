/*
 * Fits the configured cut positions to a frame's length, then derives the piece lengths in the log
 * text from those same cuts.
 */
#include "reply_pieces.h"

#include <algorithm>

std::vector<std::size_t> ReplyPieces::cutsFor(std::size_t size) const
{
    std::vector<std::size_t> cuts = cutsAfter.empty() ? std::vector<std::size_t>{3, size / 2} : cutsAfter;
    std::erase_if(cuts, [size](std::size_t cut) { return cut == 0 || cut >= size; });
    std::sort(cuts.begin(), cuts.end());
    // With the defaults a 7-byte frame gets cuts 3 and 3, merged here into one: pieces of 3+4.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

std::string ReplyPieces::describe(std::size_t size) const
{
    std::string text;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cutsFor(size);
    ends.push_back(size);
    for (const std::size_t end : ends) {
        if (!text.empty())
            text += '+';
        text += std::to_string(end - from);
        from = end;
    }
    return text + " bytes, " + std::to_string(gap.count()) + " ms apart";
}
