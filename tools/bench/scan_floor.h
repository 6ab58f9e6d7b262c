#pragma once

#include <QtGlobal>

#include <map>

// What a scan of stations 1-247 at one rate costs at the least where sensors answer as real
// ones do: each silent address its request on the wire and 5 ms (no scan can tell silence
// sooner than a short wait), and each sensor there its request, its own turnaround and its
// reply (7 bytes) on the wire. turnaroundMs: the sensors that answer at this rate, by station.
double scanFloorMs(qint32 baud, const std::map<int, double> &turnaroundMs);

// The goal: a scan within this many times its floor.
inline constexpr double ScanGoal = 1.5;
