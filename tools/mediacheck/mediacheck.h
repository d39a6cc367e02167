// mediacheck: what setup.exe would do on a medium, or on each disk of a set,
// told without starting anything, and whether that is right. The medium
// folder is loaded into the simulated Windows (by default at D:\, the
// launcher started as "D:\setup.exe") and the launcher's own WinMain is run
// there once per asked Windows bitness; the report is read from the
// simulation's records and from the launcher's own field readers.
#pragma once
//
// The layers, from the bottom: readers/ (untrusted bytes: PE files and their
// signatures), text/ (texts and code pages), medium/ (the medium and the kit
// as loaded from disk), simulation/ (the simulated run and its predictions),
// checks/ (the checks and verdicts of a disk and a set), report/ (the
// reports), and this, the command line, on top. A file includes its own
// layer and those below it, never one above.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The exit status for usage errors (0 and 1 are the verdict's).
inline constexpr int kExitUsage = 2;

// The whole program: arguments without the program name; 0, 1 or 2.
int RunMediacheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
