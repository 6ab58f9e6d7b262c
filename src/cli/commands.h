#pragma once

struct Invocation;
struct LineTarget;
class BusHealth;
class ModbusMaster;

// The commands' runs, each named by its row of commandTable(), on an open line; each returns
// the exit code and has printed its results and messages.
struct Session
{
    ModbusMaster &master;
    const Invocation &invocation;
    const LineTarget &target;
    BusHealth &health;
};

int runRead(const Session &s);
int runWatch(const Session &s);
int runScan(const Session &s);
int runGet(const Session &s);
int runSet(const Session &s);
int runAddress(const Session &s);
int runSetAddress(const Session &s);
int runParams(const Session &s);
int runDiff(const Session &s);
int runApply(const Session &s);
int runCalibrate(const Session &s);
int runCommission(const Session &s);
