// A medium set as the release tools see it: which files each disk holds,
// what the data files say, and where the launcher finds every field. The
// names and positions are the launcher's own (media/layout.h,
// media/platform.h); mediakit writes by this model and mediacheck checks by
// it, so a set laid out here is what the launcher reads back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/layout.h"
#include "media/platform.h"

// --- the files of a disk --------------------------------------------------------

inline constexpr std::string_view kLauncherFile = "setup.exe";

// A medium path with single separators, as a folder listing names it.
std::string SingleSeparators(std::string_view path);
// The same with the host's separators: a path below a disk's folder.
std::string HostPath(std::string_view mediumPath);
// The folder of the notice libraries: "install".
std::string NoticeLibraryFolder();
// "install\win32" or "install\win64": the folder of the installer the
// launcher starts for that flavour.
std::string InstallerFolder(int bits);
// The runtime folder mediakit fills on disk 1 (--runtime) and, with a note
// only, on every later disk: the first the launcher probes.
std::string RuntimeFolder();
inline constexpr std::string_view kRuntimeNoteFile = "README.txt";
// Disk k of a set laid out by mediakit: "disk<k>".
std::string DiskFolderName(int disk);

// The most disks a set can have: the launcher reads a disk number of at most
// kDiskNumberCapacity - 1 characters.
constexpr int MostDisks()
{
    int most = 1;
    for (size_t digits = 0; digits + 1 < kDiskNumberCapacity; ++digits)
        most *= 10;
    return most - 1;
}
// A disk number or count as typed, 1 to MostDisks(); nothing for anything
// else.
std::optional<int> ParseDiskNumber(std::string_view typed);

// --- the data files ---------------------------------------------------------------

// The files as mediakit writes them, with CR LF line ends. Each field sits
// at the launcher's position; the label and name must have passed
// WhyLabelUnreadable and WhyNameUnreadable.
std::string DiskLabelText(int disk, std::string_view mediaLabel);
std::string ShipHomePropertiesText(std::string_view platformId, std::string_view platformName);
std::string ShipHomeInfoText(bool allow32On64);

// The longest field the launcher reads back whole at that position: one read
// takes at most kLineCapacity - 1 characters, its line feed included.
constexpr size_t LongestField(FieldPosition position)
{
    return kLineCapacity - 1 - position.head - position.tail;
}

// Why the launcher would not show a media label or platform name exactly as
// given (empty, too long for one read, a line end, Ctrl-Z, NUL or another
// control character, a character outside ASCII; for the name also a
// character the XML would have to escape); empty when it would.
std::string WhyLabelUnreadable(std::string_view mediaLabel);
std::string WhyNameUnreadable(std::string_view platformName);

// --- platform ids -------------------------------------------------------------------

struct PlatformMeaning {
    std::string_view id;
    std::string_view meaning;  // what may be typed instead of the id
};
inline constexpr PlatformMeaning kPlatformMeanings[] = {
    {kPlatformIdEither, "any"},
    {kPlatformId64, "64-bit"},
    {kPlatformId32, "32-bit"},
};

bool IsKnownPlatformId(std::string_view id);
// The id for an id or its meaning (also "both", "64", "x64", "32", "x86";
// letter case ignored); nothing for anything else.
std::optional<std::string_view> PlatformIdFor(std::string_view idOrMeaning);

// --- notice languages -----------------------------------------------------------------

struct NoticeLanguage {
    std::string_view suffix;
    std::string_view name;  // "German"
    uint16_t langId;        // a language whose users read this library
};
// Every suffix of the launcher's table in its order, then the fallback's.
std::vector<NoticeLanguage> NoticeLanguages();
// "German" for "D" (letter case ignored); empty for a suffix the launcher
// never asks for.
std::string_view LanguageOfSuffix(std::string_view suffix);
// install\setup<suffix>.dll; the fallback's own name for kFallbackSuffix.
std::string NoticeLibraryPath(std::string_view suffix);
// The suffix of a notice library's relative path (single backslashes, any
// letter case); nothing for any other path.
std::optional<std::string> NoticeLibrarySuffix(std::string_view relativePath);
