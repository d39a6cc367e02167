// The limits of the ANSI calls the launcher is built on: names the ANSI code
// page cannot spell, and paths too long for the calls. Where one of them
// stops a run, the user is told which, and what to do about it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/system.h"

enum class SpellingVerdict { Kept, Lost };

// Whether the launcher's own path and the command line survive the ANSI code
// page unchanged. When either does not, every medium path (or what the user
// asked for) would name something else: the error box has been shown, and
// nothing else may run.
SpellingVerdict CheckAnsiSpelling();

// Whether a path of that length, as it is passed, is longer than the ANSI
// calls accept.
inline bool TooLongForAnsiCalls(size_t pathLength)
{
    return pathLength > kAnsiPathLimit;
}

// The error box for installation files in a folder whose path leaves too
// little room for the paths of the files in it: the folder (the launcher
// directory, separators shown single), the length of the longest path that
// was too long, and the limit.
void ShowFolderTooLongBox(std::string_view launcherDirectory, size_t pathLength);

// Why the installer did not start when its path was too long for the call.
std::string InstallerPathTooLongReason(size_t pathLength);
