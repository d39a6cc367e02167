// What the run learns on its way and hands to later steps.
#pragma once

#include <string>

// Flags are 0 or 1 and only ever set to 1: the runtime selection sets the
// four flags before anything reads them; argumentText is built once, on
// disk 1, just before the installer is started.
struct LauncherState {
    int jreLocGiven = 0;
    int vendorDrovane = 0;
    int vendorIbm = 0;
    int jvm64Bit = 0;
    std::string argumentText;
};

extern LauncherState launcherState;

// Back to the all-zero start; a process runs once, tests run many times.
void ResetLauncherState();
