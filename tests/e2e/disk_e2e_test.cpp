// The disk-number check and the wrong-disk notice under Wine: the real
// profile reader, the user's language from LC_ALL, resource libraries built
// by the project and found on the medium or by the system's library search.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/wine_harness.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

constexpr uint32_t kLoadAsDataFile = 0x2;  // LOAD_LIBRARY_AS_DATAFILE
constexpr uint32_t kLocalized = 0xE0070000u;  // a notice from a library: never 0, an installer's success
constexpr const char* kResourceFolder = "tests/e2e/helpers/resources/";

std::string EnglishNotice(const std::string& diskNumber)
{
    return "You have inserted Disk #" + diskNumber +
           ".\n\nTo run the installer and install products off of this CD, you must first insert Disk #1 and "
           "invoke the installer from there.  The installer will prompt you to insert this CD when needed.";
}

// A library of the build placed under a relative path.
struct Placed {
    const char* library;  // file name in the build's resource folder
    const char* path;     // e.g. install\setupD.dll
};

void Place(const WineFolder& folder, const std::vector<Placed>& libraries)
{
    for (const Placed& placed : libraries)
        CopyBuiltFile(std::string(kResourceFolder) + placed.library, folder, placed.path);
}

void ExpectOneNotice(const LaunchResult& result, const std::string& text)
{
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    const MessageBoxCall& box = result.messageBoxes[0];
    EXPECT_FALSE(box.textCut);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.title, "TamvexKit");
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_EQ(box.owner, 0u);
    EXPECT_TRUE(result.stubRecords.empty()) << "no installer on a wrong disk";
    EXPECT_TRUE(LauncherCalls(result, "CreateProcessA").empty());
}

// --- the notice ------------------------------------------------------------------

struct NoticeRun {
    const char* name;
    const char* language;                     // LC_ALL
    std::vector<Placed> onMedium;
    std::vector<Placed> inCurrentDirectory;   // the launcher's current directory
    std::vector<Placed> onPath;               // a folder named by PATH
    uint32_t exitCode;
    const char* text;                         // nullptr: the English notice
    const char* suffixedLibrary;              // what is loaded first, under the medium
    bool fallbackLoaded;
};

const NoticeRun kNoticeRuns[] = {
    {"GermanFromTheMedium", "de_DE.UTF-8", {{"notice_german.dll", "install\\setupD.dll"}}, {}, {}, kLocalized,
     "Sie haben Datentr\xE4ger #2 eingelegt.\n\nBitte legen Sie zuerst Datentr\xE4ger #1 ein.",
     "install\\setupD.dll", false},
    {"SwissFrenchUsesTheFrenchLibrary", "fr_CH.UTF-8", {{"notice_english.dll", "install\\setupF.dll"}}, {}, {},
     kLocalized,
     "Please insert Disk #1; this is Disk #2.", "install\\setupF.dll", false},
    {"JapaneseFallsBackToTheMediumsLibrary", "ja_JP.UTF-8", {{"notice_english.dll", "install\\setupus.dll"}}, {},
     {}, kLocalized, "Please insert Disk #1; this is Disk #2.", "install\\setupJA.dll", true},
    // The fallback is looked for beside the launcher only: one left in the
    // current directory or on the PATH is not looked at.
    {"FallbackInTheCurrentDirectoryIgnored", "ja_JP.UTF-8", {}, {{"notice_english.dll", "install\\setupus.dll"}}, {},
     0xE0070001u, nullptr, "install\\setupJA.dll", true},
    {"FallbackOnThePathIgnored", "en_US.UTF-8", {}, {}, {{"notice_english.dll", "install\\setupus.dll"}},
     0xE0070001u, nullptr, "install\\setupUS.dll", true},
    // Loaded as a program, this library would end the launcher with 77.
    {"PlantedLibraryIsNotRun", "ja_JP.UTF-8", {{"notice_with_code.dll", "install\\setupus.dll"}}, {}, {}, kLocalized,
     "Planted library, Disk #2.", "install\\setupJA.dll", true},
    {"HostileFormat", "de_DE.UTF-8", {{"notice_hostile.dll", "install\\setupD.dll"}}, {}, {}, kLocalized,
     "%d%n%p%x|2|2|2|2   |0002|2|%5%", "install\\setupD.dll", false},
    {"NoLibrary", "de_DE.UTF-8", {}, {}, {}, 0xE0070001u, nullptr, "install\\setupD.dll", true},
    {"NoStringOne", "de_DE.UTF-8", {{"notice_without_string.dll", "install\\setupD.dll"}}, {}, {}, 0xE0070002u,
     nullptr, "install\\setupD.dll", false},
    {"ComposesToNothing", "de_DE.UTF-8", {{"notice_composing_nothing.dll", "install\\setupD.dll"}}, {}, {},
     0xE0070003u, nullptr, "install\\setupD.dll", false},
    // String tables that claim more than they hold: no string, no crash.
    {"StringClaimsMoreThanItsTableHolds", "de_DE.UTF-8", {{"notice_lying_length.dll", "install\\setupD.dll"}}, {},
     {}, 0xE0070002u, nullptr, "install\\setupD.dll", false},
    {"TableOfOnlyACount", "de_DE.UTF-8", {{"notice_count_only.dll", "install\\setupD.dll"}}, {}, {}, 0xE0070002u,
     nullptr, "install\\setupD.dll", false},
};

class WrongDiskNoticeRunTest : public ::testing::TestWithParam<NoticeRun> {};

TEST_P(WrongDiskNoticeRunTest, ShowsTheNoticeAndEndsWithItsCode)
{
    const NoticeRun& c = GetParam();
    std::string name = std::string("disk-") + c.name;
    WineFolder medium = CreateMedium(name);
    AddTypicalMedium(medium);
    WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n");
    Place(medium, c.onMedium);
    WineFolder caller = CreateMedium(name + "\\caller");
    Place(caller, c.inCurrentDirectory);
    WineFolder pathFolder = CreateMedium(name + "\\path");
    Place(pathFolder, c.onPath);

    LaunchRequest request = LaunchFrom(medium);
    request.currentDirectory = caller.windowsPath;
    request.environment = {std::string("LC_ALL=") + c.language,
                           "PATH=" + pathFolder.windowsPath + ";C:\\windows\\system32;C:\\windows"};
    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, c.exitCode);
    ExpectOneNotice(result, c.text != nullptr ? c.text : EnglishNotice("2"));

    // Both libraries are mapped as data, the fallback from the launcher's
    // folder. user32, bound by its name when the notice is shown, is the
    // system's and no library of the medium.
    std::vector<std::string> expected = {medium.windowsPath + "\\" + c.suffixedLibrary};
    if (c.fallbackLoaded)
        expected.push_back(medium.windowsPath + "\\install\\setupus.dll");
    std::vector<TracedCall> loads;
    for (const TracedCall& load : LauncherCalls(result, "LoadLibraryExA"))
        if (load.arguments.empty() || !TracedTextIs(load.arguments[0], "user32.dll"))
            loads.push_back(load);
    ASSERT_EQ(loads.size(), expected.size());
    for (size_t i = 0; i < loads.size(); ++i) {
        ASSERT_EQ(loads[i].arguments.size(), 3u);
        EXPECT_TRUE(TracedTextIs(loads[i].arguments[0], expected[i])) << loads[i].arguments[0].text;
        EXPECT_EQ(static_cast<uint32_t>(loads[i].arguments[2].value), kLoadAsDataFile);
    }
    EXPECT_TRUE(LauncherCalls(result, "LoadLibraryA").empty());
    // Released only after a localized notice.
    EXPECT_EQ(LauncherCalls(result, "FreeLibrary").size(), c.exitCode == kLocalized ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Disk, WrongDiskNoticeRunTest, ::testing::ValuesIn(kNoticeRuns),
                         case_name::ByName{});

// A German user's notice from the disk's own library, which is the first
// one loaded, by its full path.
void ExpectTheDisksGermanNotice(const LaunchResult& result, const WineFolder& disk)
{
    EXPECT_EQ(result.exitCode, kLocalized);
    ExpectOneNotice(result, "Sie haben Datentr\xE4ger #2 eingelegt.\n\nBitte legen Sie zuerst Datentr\xE4ger #1 ein.");
    std::vector<TracedCall> loads = LauncherCalls(result, "LoadLibraryExA");
    ASSERT_FALSE(loads.empty());
    ASSERT_FALSE(loads[0].arguments.empty());
    EXPECT_TRUE(TracedTextIs(loads[0].arguments[0], disk.windowsPath + "\\install\\setupD.dll"))
        << loads[0].arguments[0].text;
}

// Started as disk2\setup.exe from the folder above (or ..\disk2\setup.exe from
// a sibling): the disk label is read below the current folder, and so is the
// disk's own library, by its full path.
struct RelativeRun {
    const char* name;
    const char* currentFolder;  // under the set's folder; "" for the set's folder itself
    const char* commandLine;
};

const RelativeRun kRelativeRuns[] = {
    {"FromTheFolderAbove", "", "disk2\\setup.exe"},
    {"QuotedFromTheFolderAbove", "", "\"disk2\\setup.exe\" -Dx=1"},
    {"FromASiblingFolder", "disk1", "..\\disk2\\setup.exe"},
};

class RelativeStartRunTest : public ::testing::TestWithParam<RelativeRun> {};

TEST_P(RelativeStartRunTest, DisksOwnLibraryIsFoundWhereItsLabelWasRead)
{
    const RelativeRun& c = GetParam();
    WineFolder set = CreateMedium(std::string("relative-") + c.name);
    WineFolder disk = ScratchFolder("media\\relative-" + std::string(c.name) + "\\disk2");
    AddTypicalMedium(disk);
    WriteMediumFile(disk, "stage\\disk.label", "[General]\r\nNumber=2\r\n");
    Place(disk, {{"notice_german.dll", "install\\setupD.dll"}});
    AddMediumFolder(set, "disk1");

    LaunchRequest request;
    request.applicationName = disk.windowsPath + "\\setup.exe";
    request.commandLine = c.commandLine;
    request.currentDirectory = *c.currentFolder ? set.windowsPath + "\\" + c.currentFolder : set.windowsPath;
    request.environment = {"LC_ALL=de_DE.UTF-8"};
    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    ExpectTheDisksGermanNotice(result, disk);
}

INSTANTIATE_TEST_SUITE_P(Disk, RelativeStartRunTest, ::testing::ValuesIn(kRelativeRuns),
                         case_name::ByName{});

// Started by its quoted path (a double click, a shortcut, a path in quotes at
// a prompt) from a folder whose name holds a space: the path runs whole to
// its closing quote, so the launcher reads its own disk's label and library,
// not those of the folder where the path's first space falls, which holds
// the label of another disk here.
struct QuotedPathRun {
    const char* name;
    char drive;              // 0, or a letter mapped to the set's folder: the space is then in the first folder
    const char* diskFolder;  // under the set's folder
    const char* disk;        // the launcher's own disk
    const char* otherDisk;   // the label where the path's first space falls
};

const QuotedPathRun kQuotedPathRuns[] = {
    {"SpaceInTheFirstFolderOnDiskTwo", 'n', "my set", "2", "1"},
    {"SpaceInADeeperFolderOnDiskTwo", 0, "my set\\disk2", "2", "1"},
    {"SpaceInTheFirstFolderOnDiskOne", 'n', "my set", "1", "3"},
    {"SpaceInADeeperFolderOnDiskOne", 0, "my set\\disk1", "1", "3"},
};

class QuotedPathRunTest : public ::testing::TestWithParam<QuotedPathRun> {
protected:
    void TearDown() override
    {
        if (GetParam().drive != 0)
            UnmapDrive(GetParam().drive);
    }
};

TEST_P(QuotedPathRunTest, ReadsTheDiskTheLauncherStandsOn)
{
    const QuotedPathRun& c = GetParam();
    std::string setName = std::string("quoted-") + c.name;
    WineFolder set = CreateMedium(setName);
    WineFolder disk = CreateMedium(setName + "\\" + c.diskFolder);
    AddTypicalMedium(disk);
    WriteMediumFile(disk, "stage\\disk.label", std::string("[General]\r\nNumber=") + c.disk + "\r\n");
    Place(disk, {{"notice_german.dll", "install\\setupD.dll"}});
    WriteMediumFile(set, "stage\\disk.label", std::string("[General]\r\nNumber=") + c.otherDisk + "\r\n");
    if (c.drive != 0)
        disk.windowsPath = MapDrive(c.drive, set).windowsPath + "\\" + c.diskFolder;

    LaunchRequest request = LaunchFrom(disk);
    request.environment = {"LC_ALL=de_DE.UTF-8"};
    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    std::vector<TracedCall> reads = LauncherCalls(result, "GetPrivateProfileStringA");
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_EQ(reads[0].arguments.size(), 6u);
    EXPECT_TRUE(TracedTextIs(reads[0].arguments[5], disk.windowsPath + "\\stage\\disk.label"))
        << reads[0].arguments[5].text;
    if (std::string_view(c.disk) == "1") {
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_TRUE(result.messageBoxes.empty());
        EXPECT_EQ(result.stubRecords.size(), 1u);
        return;
    }
    ExpectTheDisksGermanNotice(result, disk);
}

INSTANTIATE_TEST_SUITE_P(Disk, QuotedPathRunTest, ::testing::ValuesIn(kQuotedPathRuns), case_name::ByName{});

// --- the disk number, read by the real profile reader ---------------------------

struct LabelRun {
    const char* name;
    std::optional<std::string> label;  // stage\disk.label; none: no file
    const char* diskNumber;            // nullptr: disk 1, the installer starts
    const char* noPrediction = "";     // why mediacheck cannot agree with Wine here
};

std::string Utf16LittleEndian(std::string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char c : text)
        bytes += std::string{c, '\0'};
    return bytes;
}

const LabelRun kLabelRuns[] = {
    {"NoLabelFile", std::nullopt, nullptr},
    {"EmptyValue", "[General]\r\nNumber=\r\n", nullptr},
    {"LetterCaseAndBlanks", "[ general ]\r\n  NUMBER =  1  \r\n", nullptr},
    {"Two", "[General]\r\nNumber=2\r\n", "2"},
    {"LeadingZero", "[General]\r\nNumber=01\r\n", "01"},
    {"Ten", "[General]\r\nNumber=10\r\n", "10"},
    {"CutToTwoCharacters", "[General]\r\nNumber=123\r\n", "12"},
    {"DosEndOfFile", "[General]\r\nNumber=3\x1a", "3"},
    // A carriage return alone ends a line for the profile calls.
    {"CarriageReturnsAlone", "[General]\rNumber=2\r", "2"},
    // A file with a UTF-16 byte-order mark is read as UTF-16.
    {"Utf16WithItsMark", Utf16LittleEndian("[General]\r\nNumber=2\r\n"), "2"},
    // lstrcmpA compares by the language's rules: a soft hyphen has no weight.
    {"SoftHyphenAfterOne", "[General]\r\nNumber=1\xAD\r\n", nullptr},
    {"SoftHyphenBeforeOne", "[General]\r\nNumber=\xAD" "1\r\n", nullptr},
    // Wine cuts "12" to the buffer before it removes the quotes and reads
    // disk 1; Windows documents the quotes removed first, giving disk 12,
    // which mediacheck predicts (and warns about).
    {"QuotedNumberAsWineReadsIt", "[General]\r\nNumber=\"12\"\r\n", nullptr,
     "Wine reads a quoted value otherwise than Windows documents it"},
};

class DiskNumberRunTest : public ::testing::TestWithParam<LabelRun> {};

TEST_P(DiskNumberRunTest, OnlyDiskOneStartsTheInstaller)
{
    const LabelRun& c = GetParam();
    WineFolder medium = CreateMedium(std::string("label-") + c.name);
    AddTypicalMedium(medium);
    if (c.label)
        WriteMediumFile(medium, "stage\\disk.label", *c.label);
    else
        RemoveMediumPath(medium, "stage\\disk.label");

    LaunchRequest request = LaunchFrom(medium);
    request.noPrediction = c.noPrediction;
    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    std::vector<TracedCall> reads = LauncherCalls(result, "GetPrivateProfileStringA");
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_EQ(reads[0].arguments.size(), 6u);
    EXPECT_TRUE(TracedTextIs(reads[0].arguments[5], medium.windowsPath + "\\stage\\disk.label"));
    EXPECT_EQ(static_cast<uint32_t>(reads[0].arguments[4].value), 3u) << "capacity";
    if (c.diskNumber == nullptr) {
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_TRUE(result.messageBoxes.empty());
        EXPECT_EQ(result.stubRecords.size(), 1u);
    } else {
        EXPECT_EQ(result.exitCode, 0xE0070001u);
        ExpectOneNotice(result, EnglishNotice(c.diskNumber));
    }
}

INSTANTIATE_TEST_SUITE_P(Disk, DiskNumberRunTest, ::testing::ValuesIn(kLabelRuns),
                         case_name::ByName{});

}  // namespace
