#pragma once

// What kv4730-cli returns; scripts branch on these, so they never change meaning.
enum ExitCode : int {
    ExitDone = 0,
    ExitDiffers = 1,     // diff: applying the profile would change the sensor
    ExitUsage = 2,       // bad usage or a refused value: nothing was sent
    ExitPort = 3,        // the port cannot be opened, or went away; or the broker refused the
                         // login, or the metrics endpoint cannot listen: what a watch stands on
    ExitNoReply = 4,     // no reply within the time-out, after every retry
    ExitBadReply = 5,    // an exception reply or a malformed reply
    ExitOutput = 6,      // standard output refused the results (a full disk, a closed pipe)
    ExitRefused = 7,     // refused for what the line answered: set-address at OLD or NEW; calibrate's
                         // factor outside its row's range
    ExitDisagrees = 8,   // a write's echo or the read-back after it disagrees with what was written
    ExitNotFollowed = 9, // calibrate: the readings did not follow the new factor; the old one is back
    ExitSensorFailed = 10, // commission: a sensor failed or was refused (its record says why)
};
