#pragma once

#include <QByteArray>

struct Reading;

// One reading as one JSON object on one line, no newline:
// {"time":"2026-12-31T09:30:18.123+08:00","station":1,"lux":515}; a missed reading has
// "lux":null and its "error".
QByteArray jsonRow(const Reading &reading);
