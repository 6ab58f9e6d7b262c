#pragma once

#include "latency_figures.h"

#include <QString>

// count measurement exchanges through the program itself: the real window offscreen, its
// serial control on the port COM4 beside it, each exchange a click on "单次" and ending when
// the receive handler has decoded the reply. The next click follows once the event loop has
// run again, as an operator's would. Empty roundTrips and *error set when a reply never came.
Run runProgramExchanges(const QString &programDir, int count, int warmUp, QString *error);
