#pragma once

// How watch writes its readings on standard output.
enum class RowFormat { Plain, Csv, Json, Influx, None };
