// mediakit: lays out the launcher's part of a medium set from the kit, so
// that every file the launcher reads holds what was asked at the place the
// launcher reads it, and checks the set it wrote with mediacheck.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// The whole program: arguments without the program name. 0 when the set was
// laid out and its check passes, 1 when it was laid out but the check fails
// (or was not run, the run being stopped once the set was in place), 2 when
// the set was not written: a usage error, a refused value or source, a mount
// point in the output folder, an output folder holding another set without
// --force, a file that cannot be read or written, a stop request
// (StopSignal) before the set was in place. Whatever happens, the output
// folder is the former set or the whole new one; a missing folder on the
// way to it that the run made stays.
int RunMediakit(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// For tests, and reachable from nothing else (no option, no environment):
// called once a run has planned and compared the set and made its staging
// folder, right before it reads the first source to copy it.
void SetBeforeCopying(std::function<void()> hook);
