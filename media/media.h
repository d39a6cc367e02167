// The checks of the medium: which disk of the set it is, and whether it was
// built for the running Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The disk-number text of the medium the launcher was started from (at most
// two characters); "1" unless the medium names another disk. Empty when the
// disk label's path is too long for the ANSI calls: which disk this is
// cannot be told, and taking it for disk 1 would start an installer from a
// later disk.
std::string CheckDiskNumber(std::string_view commandLineDirectory);

// The error box for a disk label whose path is too long; the exit code.
uint32_t ShowDiskLabelTooLong(std::string_view commandLineDirectory);

// Tells the user to start from disk 1, in their language where the medium
// can; the result is the exit code. A library whose path is too long for the
// ANSI calls is one that is not there: the notice still sends the user to
// disk 1.
uint32_t ShowWrongDiskNotice(std::string_view diskNumber, std::string_view commandLineDirectory);

// The suffix of the resource library for the user's default language ("D",
// "JA", ...), "US" for every language the medium has no library for.
std::string_view GetLanguageSuffix();

enum class PlatformVerdict { Accepted, Refused, FolderTooLong };

// Compares the medium's platform with the running Windows. May replace the
// child relative path by the 32-bit installer; on refusal the error box has
// been shown. A refusal that comes from a platform file whose path is too
// long for the ANSI calls is told as that.
PlatformVerdict CheckMediaPlatform(std::string_view launcherDirectory, std::string_view& childRelativePath);
