#pragma once

class QObject;

// The suites of this executable; main() runs them one after the other.
int runSensorSessionTests(int argc, char **argv);
int runLibmodbusServerTests(int argc, char **argv);
int runFaultyBusTests(int argc, char **argv);
int runBusPeersTests(int argc, char **argv);

// Runs a suite, unless the command line names test functions and none of them is this
// suite's (so that "tst_e2e someFunction" runs that function alone).
int runSuite(QObject &suite, int argc, char **argv);
