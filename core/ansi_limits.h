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

// How long a path is as Windows measures it against its limits: in UTF-16
// characters after its conversion from the ANSI code page, every separator
// counted. In a double-byte code page a character is one or two bytes, so
// bytes overstate it.
size_t WindowsPathLength(std::string_view path);

// Whether a path, as it is passed, is longer than the ANSI calls accept
// (kAnsiPathLimit, or a tighter limit Windows documents for one use). Every
// path the launcher hands to an ANSI call is judged here and nowhere else,
// so a folder gets the same answer whichever of its paths meets it first.
bool TooLongForAnsiCalls(std::string_view path, size_t limit = kAnsiPathLimit);

// How a folder's separators stand in the paths built on it: doubled (the
// launcher directory) or as the command line typed them.
enum class FolderSeparators { Doubled, AsTyped };

// The error box for installation files in a folder whose path leaves too
// little room for the paths of the files in it: the folder (separators shown
// single), the length in characters of the longest path that was too long,
// and the limit.
void ShowFolderTooLongBox(std::string_view folder, size_t pathLength,
                          FolderSeparators separators = FolderSeparators::Doubled);

// Why the installer did not start when its path was too long for the call.
std::string InstallerPathTooLongReason(size_t pathLength);
