#pragma once

#include <QtGlobal>

#include <optional>

class TrendRing;

// The entry a cursor at atMs reads: between two readings the line joins, the nearer of them;
// elsewhere (in a gap, before the first or after the last) the reading or sensor error within
// nearMs of the cursor, if any. Nothing means no data at the cursor. An index into ring.
std::optional<qsizetype> readingAt(const TrendRing &ring, qint64 atMs, qint64 nearMs);
