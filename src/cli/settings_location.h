#pragma once

#include <QString>

// The directory that holds comm.set and the COMn links the command line reads.
QString settingsDirectory();
