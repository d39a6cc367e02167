// Where things are on an installation medium, relative to the launcher
// directory or the command-line directory; where each field sits in the
// data files; and the two readings of the disk label file. The release tools
// lay out and check media by these same names, so what they write is what
// the launcher reads back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Joined to the command-line directory (disk number, resource libraries) and
// to the launcher directory (media label).
inline constexpr std::string_view kDiskLabelFile = "stage\\disk.label";
// Joined to the launcher directory.
inline constexpr std::string_view kShipHomePropertiesFile = "stage\\shiphomeproperties.xml";
inline constexpr std::string_view kShipHomeInfoFile = "stage\\shiphomeinfo.properties";

// The product installer flavours, with doubled separators.
inline constexpr std::string_view kInstaller32 = "install\\\\win32\\\\setup.exe";
inline constexpr std::string_view kInstaller64 = "install\\\\win64\\\\setup.exe";

// Runtime folders shipped on the medium, in the order they are probed; each
// begins with a separator of its own.
inline constexpr std::string_view kRuntimeFolders[] = {
    "\\stage\\Components\\tamvex.jdk",
    "\\stage\\Components\\tamvex.drovane",
    "\\stage\\Components\\tamvex.jre",
    "\\stage\\Components\\tamvex.drovane.jre",
    "\\stage\\Components\\tamvex.swd.jre",
};

// Resource libraries: the name with a language suffix (joined to the
// command-line directory) and the fallback, found by the library search.
inline constexpr std::string_view kResourceLibraryPrefix = "install\\setup";
inline constexpr std::string_view kResourceLibrarySuffix = ".dll";
inline constexpr std::string_view kFallbackResourceLibrary = "install\\setupus.dll";

// The disk number: key "Number" of section "General" of stage\disk.label;
// the launcher takes at most two characters of it, and a number that
// lstrcmpA finds equal to "1" is the first disk ("1" is also what a missing
// file, section, key or value gives).
inline constexpr const char* kDiskNumberSection = "General";
inline constexpr const char* kDiskNumberKey = "Number";
inline constexpr const char* kFirstDiskNumber = "1";
inline constexpr size_t kDiskNumberCapacity = 3;  // terminator included

// A field taken by position from a data file read in text mode: the read-th
// read (from 1; with fewer reads the last one stands in), less its first head
// and its last tail characters, the read's line feed counted among them.
struct FieldPosition {
    int read;
    size_t head;
    size_t tail;
};
// stage\shiphomeproperties.xml: the platform id on line 4, the name on line 5.
inline constexpr FieldPosition kPlatformIdPosition = {4, 24, 10};
inline constexpr FieldPosition kPlatformNamePosition = {5, 36, 22};
// stage\disk.label: the media label on line 4.
inline constexpr FieldPosition kMediaLabelPosition = {4, 6, 1};

// The field in one read; empty when the read is too short to hold anything
// there. A view into read, so its place there is known to the caller.
constexpr std::string_view TakeField(std::string_view read, FieldPosition position)
{
    if (read.size() <= position.head + position.tail)
        return read.substr(0, 0);
    return read.substr(position.head, read.size() - position.head - position.tail);
}

// Which notice library a user's language reads: install\setup<suffix>.dll
// by the whole language identifier, sublanguage included; every identifier
// not listed (English in every form, other languages, other regional forms)
// reads kFallbackSuffix.
struct LanguageSuffix {
    uint16_t langId;
    std::string_view suffix;
};
inline constexpr LanguageSuffix kLanguageSuffixes[] = {
    {0x0407, "D"},  {0x0807, "D"}, {0x0C07, "D"},  // German: Germany, Switzerland, Austria
    {0x040A, "E"},  {0x0C0A, "E"},                 // Spanish: Spain, traditional and modern sort
    {0x040C, "F"},  {0x100C, "F"},                 // French: France, Switzerland
    {0x0410, "I"},  {0x0810, "I"},                 // Italian: Italy, Switzerland
    {0x0411, "JA"}, {0x0412, "KO"},                // Japanese, Korean
    {0x0416, "PTB"},                               // Portuguese: Brazil
    {0x0804, "ZHS"},                               // Chinese: People's Republic
};
inline constexpr std::string_view kFallbackSuffix = "US";

// Capacities, terminator included.
inline constexpr size_t kMediumFilePathCapacity = 3000;
inline constexpr size_t kLineCapacity = 1000;  // one read takes at most 999 characters

// The disk number from section "General", key "Number": at most two
// characters, "1" when the file, section, key or value is missing. A path
// too long for the ANSI calls is a file that does not exist.
std::string ReadDiskNumber(std::string_view diskLabelPath);

// The media label (kMediaLabelPosition) read in text mode. Empty when the
// file does not open.
std::string ReadMediaLabel(std::string_view diskLabelPath);
