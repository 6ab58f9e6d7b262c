#pragma once

#include <QString>

#include <optional>
#include <vector>

// "1,5,12-14": stations in the order given, each once (a repeat is dropped), each from 1 to
// highest. Nothing else is a list: no blanks inside a number, no empty items, no reversed range.
std::optional<std::vector<int>> parseStationList(const QString &text, int highest, QString *error);
