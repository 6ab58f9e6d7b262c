/*
 * Turns an operator's text into station numbers, item by item, and stops at the first bad item
 * with a message. The error pointer is written only on failure and must then be valid.
 */
#include "master/station_list.h"

#include <QRegularExpression>

#include <algorithm>

std::optional<std::vector<int>> parseStationList(const QString &text, int highest, QString *error)
{
    // Three digits at most keep toInt from overflowing; an empty item does not match.
    static const QRegularExpression item(QStringLiteral("^\\s*([0-9]{1,3})\\s*(?:-\\s*([0-9]{1,3})\\s*)?$"));
    std::vector<int> stations;
    const QStringList items = text.split(u',');
    for (const QString &part : items) {
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch()) {
            *error = QStringLiteral("\"%1\" is not a station list: give stations and ranges like 1,5,12-14").arg(text);
            return std::nullopt;
        }
        const int first = m.captured(1).toInt();
        const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
        // Limits come before direction, so 300-5 is reported as out of range, not as backwards.
        if (first < 1 || last > highest || first > highest) {
            *error = QStringLiteral("station %1 in \"%2\" is outside 1-%3").arg(first < 1 ? first : std::max(first, last)).arg(text).arg(highest);
            return std::nullopt;
        }
        if (last < first) {
            *error = QStringLiteral("the range %1-%2 in \"%3\" runs backwards").arg(first).arg(last).arg(text);
            return std::nullopt;
        }
        for (int s = first; s <= last; ++s) {
            // "3,1-4" yields 3, 1, 2, 4: the first mention fixes the place.
            if (std::find(stations.begin(), stations.end(), s) == stations.end())
                stations.push_back(s);
        }
    }
    return stations;
}
