#pragma once

// What kv4730-cli returns; scripts branch on these, so they never change meaning.
enum ExitCode : int {
    ExitDone = 0,
    ExitUsage = 2,       // bad usage or a refused value: nothing was sent
    ExitPort = 3,        // the port cannot be opened, or went away; or the broker refused the
                         // login, or the metrics endpoint cannot listen: what a watch stands on
    ExitNoReply = 4,     // no reply within the time-out, after every retry
    ExitBadReply = 5,    // an exception reply or a malformed reply
    ExitOutput = 6,      // standard output refused the results (a full disk, a closed pipe)
    ExitRefused = 7,     // set-address refused: what the line answered at OLD or NEW forbids it
};
