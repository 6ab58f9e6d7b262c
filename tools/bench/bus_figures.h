#pragma once

#include <QString>

// kv4730-cli on the virtual bus, each figure beside its reference from the same run: watch
// back to back against libmodbus back to back, a scan against the line's floor, and a watch of
// several stations with one silent against its interval. False with the reason on failure.
bool printBusFigures(QString *error);
