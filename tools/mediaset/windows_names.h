// Which names and paths a Windows medium can hold. A set is laid out and
// checked on Linux, where a name may hold nearly any byte and letter case
// tells names apart; on the disc, or on the Windows disk it is copied to, a
// name that Windows refuses is lost or renamed, and of two names that differ
// in letter case only one survives (which one depends on the copy). The
// release tools refuse and report by this one rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

// The drive root a disk is read from: a disc, or a copy at a drive's root.
inline constexpr std::string_view kDriveRoot = "D:\\";
// The longest path, from the drive root, that the launcher and the other
// 32-bit programs of a medium open: MAX_PATH less its terminator. The
// launcher's own paths count as it passes them, each separator doubled.
inline constexpr size_t kWindowsPathLimit = kAnsiPathLimit;
// The longest name of one file or folder, in UTF-16 units.
inline constexpr size_t kWindowsNameLimit = 255;

// Why Windows cannot hold a path, with a code that stays the same from
// release to release:
//   name-not-utf8              the name is not UTF-8, so it has no Windows spelling
//   name-control-character     a character below 0x20
//   name-forbidden-character   one of < > : " / \ | ? *
//   name-trailing-dot-or-space Windows drops the last dot or space
//   name-reserved-device       CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and the
//                              superscript 1 to 3), CONIN$, CONOUT$, also with
//                              an extension ("con.txt")
//   name-too-long              more than kWindowsNameLimit UTF-16 units
//   name-case-clash            another name in the same folder differs from it
//                              in letter case only
//   path-too-long              longer than kWindowsPathLimit from the drive root
struct WindowsPathFault {
    std::string_view code;
    std::string path;  // relative, with backslashes
    std::string why;   // for a person: what is wrong, and with what
};

// Why Windows cannot hold one file or folder name (as the Linux listing gives
// it, UTF-8); an empty code when it can.
WindowsPathFault CheckWindowsName(std::string_view name);

// The name as Windows compares names: each UTF-16 unit by its capital,
// Unicode's simple upper-case mapping (windows_case_table.inc, made by
// make_case_table.py). Bytes that are not UTF-8 stay as they are.
std::string WindowsNameKey(std::string_view name);

// The length Windows counts for a name: UTF-16 units; bytes for a name that
// is not UTF-8.
size_t WindowsNameLength(std::string_view name);

// Every fault of a disk's tree. Each path is relative to the disk's folder,
// its components separated by '/' (so a backslash inside a name is a
// character of that name, as on Linux); the folders on the way to a file
// need not be listed. A path the launcher opens counts as the launcher
// passes it (its folder's separators doubled, from kDriveRoot); every other
// path as Windows counts it, from kDriveRoot. Sorted by path, then code.
std::vector<WindowsPathFault> CheckWindowsPaths(const std::vector<std::string>& relativePaths);

// The length of a disk's path (relative, '/' separators) from the drive
// root, as the launcher passes it where it opens that path, and as Windows
// counts it otherwise.
size_t LengthFromDriveRoot(std::string_view relativePath);
