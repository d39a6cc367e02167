// The wrong-disk notice: the language suffix, the resource library and its
// fallback, and the exit code of each outcome, run through the whole
// launcher on a medium that names another disk.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "media/media.h"
#include "sim_fixture.h"
#include "tests/case_name.h"
#include "tests/unit/platform_media.h"

namespace {

using case_name::PrintTo;

// Builds the expected notice when no library supplies one. Only the first disk number comes from
// the label; the second is always "1".
std::string EnglishNotice(const std::string& diskNumber)
{
    return "You have inserted Disk #" + diskNumber +
           ".\n\nTo run the installer and install products off of this CD, you must first insert Disk #1 and "
           "invoke the installer from there.  The installer will prompt you to insert this CD when needed.";
}

// --- the language suffix --------------------------------------------------------

struct SuffixCase {
    const char* name;
    // What the simulated GetUserDefaultLangID reports during the case.
    uint16_t langId;
    const char* suffix;
};

// Each case runs against a fresh simulated system from SimTest.
class LanguageSuffixTest : public SimTest, public ::testing::WithParamInterface<SuffixCase> {};

// The suffix is chosen by the full 16-bit identifier, not the primary language alone. For example,
// 0x0407 gives "D", but 0x1007 and the bare primary 0x0007 both give "US".
TEST_P(LanguageSuffixTest, ComparesTheWholeIdentifier)
{
    sim().userLangId = GetParam().langId;
    EXPECT_EQ(GetLanguageSuffix(), GetParam().suffix);
    // Working out the suffix costs exactly one system call and touches nothing else.
    EXPECT_EQ(sim().calls, std::vector<std::string>{"GetUserDefaultLangID"});
}

// Several sublanguages share one suffix: three German identifiers all give "D", and two Spanish
// ones give "E".
INSTANTIATE_TEST_SUITE_P(
    Listed, LanguageSuffixTest,
    ::testing::Values(SuffixCase{"GermanGermany", 0x0407, "D"}, SuffixCase{"GermanSwitzerland", 0x0807, "D"},
                      SuffixCase{"GermanAustria", 0x0C07, "D"}, SuffixCase{"SpanishTraditional", 0x040A, "E"},
                      SuffixCase{"SpanishModern", 0x0C0A, "E"}, SuffixCase{"FrenchFrance", 0x040C, "F"},
                      SuffixCase{"FrenchSwitzerland", 0x100C, "F"}, SuffixCase{"ItalianItaly", 0x0410, "I"},
                      SuffixCase{"ItalianSwitzerland", 0x0810, "I"}, SuffixCase{"Japanese", 0x0411, "JA"},
                      SuffixCase{"Korean", 0x0412, "KO"}, SuffixCase{"PortugueseBrazil", 0x0416, "PTB"},
                      SuffixCase{"ChinesePrc", 0x0804, "ZHS"}),
    case_name::ByName{});

// Every identifier outside the listed set falls back to "US", even one whose primary language is
// listed, such as French Belgium 0x080C.
INSTANTIATE_TEST_SUITE_P(
    Unlisted, LanguageSuffixTest,
    ::testing::Values(SuffixCase{"EnglishUs", 0x0409, "US"}, SuffixCase{"EnglishUk", 0x0809, "US"},
                      SuffixCase{"FrenchBelgium", 0x080C, "US"}, SuffixCase{"FrenchCanada", 0x0C0C, "US"},
                      SuffixCase{"GermanLuxembourg", 0x1007, "US"}, SuffixCase{"SpanishMexico", 0x080A, "US"},
                      SuffixCase{"PortuguesePortugal", 0x0816, "US"}, SuffixCase{"ChineseTaiwan", 0x0404, "US"},
                      SuffixCase{"GermanPrimaryOnly", 0x0007, "US"}, SuffixCase{"Neutral", 0x0000, "US"},
                      SuffixCase{"Dutch", 0x0413, "US"}),
    case_name::ByName{});

// --- the notice and its exit code ------------------------------------------------

using Library = std::pair<std::string, std::map<uint32_t, std::string>>;

struct NoticeCase {
    const char* name;
    // 0x0409 is not listed, so by default the suffix is "US".
    uint16_t langId = 0x0409;
    // The launcher stands at the drive root, so its libraries are looked for under D:\install\.
    std::string commandLine = "D:\\setup.exe";
    // Each entry is a library path and its string table by resource number, installed before the
    // run.
    std::vector<Library> libraries = {};
    // The PATH folders the simulation reports, used to show that they are not searched.
    std::vector<std::string> searchPath = {};
    uint32_t exitCode = kExitNoticeLocalized;  // a notice from a library, never 0
    std::string text = {};  // empty: the English notice
    // The library paths the launcher asked to load, in order, including attempts that failed.
    std::vector<std::string> loads = {};
    // When set, FreeLibrary must be the last call, right after MessageBoxA.
    bool freed = false;
};

class WrongDiskNoticeTest : public SimTest, public ::testing::WithParamInterface<NoticeCase> {};

// The label says disk 2, so every case ends in exactly one notice and no started process.
TEST_P(WrongDiskNoticeTest, ShowsOneNoticeAndStartsNothing)
{
    const NoticeCase& c = GetParam();
    AddTypicalMedium();
    // Any Number other than "1" marks another disk; "2" here fills the %s in each expected text.
    SimAddFile("D:\\stage\\disk.label", "[General]\r\nNumber=2\r\n");
    // A platform no Windows accepts: only disk 1 asks about it.
    SimAddFile("D:\\stage\\shiphomeproperties.xml", ShipHomeProperties("0", "Nothing"));
    sim().userLangId = c.langId;
    sim().searchPath = c.searchPath;
    for (const Library& library : c.libraries)
        SimAddLibrary(library.first, library.second);

    // Compared as unsigned because exit codes such as 0xE0070001 do not fit in a positive int.
    EXPECT_EQ(static_cast<uint32_t>(RunLauncher(c.commandLine)), c.exitCode);

    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    // An empty expected text stands for the English notice naming disk 2.
    EXPECT_EQ(sim().messageBoxes[0].text, c.text.empty() ? EnglishNotice("2") : c.text);
    EXPECT_EQ(sim().messageBoxes[0].title, "TamvexKit");
    EXPECT_EQ(sim().messageBoxes[0].style, 0x30u);
    EXPECT_EQ(sim().messageBoxes[0].owner, nullptr);
    EXPECT_TRUE(sim().processes.empty());
    // The platform data belong to disk 1: neither file is opened here.
    for (const std::string& path : sim().fileOpens)
        EXPECT_FALSE(path.ends_with("stage\\shiphomeproperties.xml") || path.ends_with("stage\\shiphomeinfo.properties"))
            << path;
    // In NoLibrary, for instance, setupD.dll fails and then the fallback fails, so both paths
    // appear and the English notice is shown.
    EXPECT_EQ(sim().libraryLoads, c.loads);
    if (c.freed) {
        ASSERT_EQ(sim().libraryFrees.size(), 1u);
        // Released only once the user has closed the notice.
        ASSERT_GE(sim().calls.size(), 2u);
        // The order matters: freeing the library before the box closes would leave its text with
        // no backing module.
        EXPECT_EQ(sim().calls[sim().calls.size() - 2], "MessageBoxA");
        EXPECT_EQ(sim().calls.back(), "FreeLibrary");
    } else {
        // Cases whose library loaded but gave no usable text expect no FreeLibrary call either.
        EXPECT_TRUE(sim().libraryFrees.empty());
    }
}

// The name is install\setup, then the suffix for 0x0407 ("D"), then .dll, under the command-line
// directory.
const std::string kGermanLibrary = "D:\\install\\setupD.dll";
// The fallback is always spelled with a lowercase "us". With the "US" suffix, both setupUS.dll and
// setupus.dll are therefore tried, as the default-language Fallback cases list.
const std::string kFallbackName = "D:\\install\\setupus.dll";  // beside the launcher

// Each failure has its own exit code: no library gives 0xE0070001, no string 1 gives 0xE0070002,
// and a text that formats to nothing gives 0xE0070003. All three still show the English notice. In
// the hostile case only %s and %ls become the disk number and every other directive stays literal.
// In the long case 6000 characters are cut to 1023.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WrongDiskNoticeTest,
    ::testing::Values(
        NoticeCase{.name = "LocalizedFromTheMedium",
                   .langId = 0x0407,
                   .libraries = {{kGermanLibrary, {{1, "Sie haben Disk %s eingelegt; bitte Disk 1."}}}},
                   .text = "Sie haben Disk 2 eingelegt; bitte Disk 1.",
                   .loads = {kGermanLibrary},
                   .freed = true},
        NoticeCase{.name = "NoLibrary",
                   .langId = 0x0407,
                   .exitCode = 0xE0070001u,
                   .loads = {kGermanLibrary, kFallbackName}},
        NoticeCase{.name = "NoStringOne",
                   .langId = 0x0407,
                   .libraries = {{kGermanLibrary, {{2, "Disk %s"}}}},
                   .exitCode = 0xE0070002u,
                   .loads = {kGermanLibrary}},
        NoticeCase{.name = "ComposesToNothing",
                   .langId = 0x0407,
                   .libraries = {{kGermanLibrary, {{1, "%.0s"}}}},
                   .exitCode = 0xE0070003u,
                   .loads = {kGermanLibrary}},
        NoticeCase{.name = "HostileFormatReadsNoArgument",
                   .langId = 0x0407,
                   .libraries = {{kGermanLibrary, {{1, "%d%n%p %s %ls %x"}}}},
                   .text = "%d%n%p 2 2 %x",
                   .loads = {kGermanLibrary},
                   .freed = true},
        NoticeCase{.name = "LongFormatCutAtTheLimit",
                   .langId = 0x0407,
                   .libraries = {{kGermanLibrary, {{1, std::string(6000, 'x')}}}},
                   .text = std::string(1023, 'x'),
                   .loads = {kGermanLibrary},
                   .freed = true}),
    case_name::ByName{});

// The fallback is found by the standard library search, by its relative
// name, for every suffix including "US".
INSTANTIATE_TEST_SUITE_P(
    Fallback, WrongDiskNoticeTest,
    ::testing::Values(
        NoticeCase{.name = "InTheApplicationFolder",
                   .langId = 0x0411,
                   .libraries = {{"D:\\install\\setupus.dll", {{1, "Disk %s (us)"}}}},
                   .text = "Disk 2 (us)",
                   .loads = {"D:\\install\\setupJA.dll", kFallbackName},
                   .freed = true},
        // A library left in the current directory or on the PATH is not looked at.
        NoticeCase{.name = "InTheCurrentDirectoryIgnored",
                   .libraries = {{"C:\\Users\\me\\install\\setupus.dll", {{1, "cwd %s"}}}},
                   .exitCode = kExitNoticeNoLibrary,
                   .loads = {"D:\\install\\setupUS.dll", kFallbackName}},
        NoticeCase{.name = "OnThePathIgnored",
                   .libraries = {{"F:\\tools\\install\\setupus.dll", {{1, "path %s"}}}},
                   .searchPath = {"F:\\tools"},
                   .exitCode = kExitNoticeNoLibrary,
                   .loads = {"D:\\install\\setupUS.dll", kFallbackName}},
        NoticeCase{.name = "LocalizedLibraryPreferred",
                   .langId = 0x0407,
                   .libraries = {{kGermanLibrary, {{1, "de %s"}}}, {"D:\\install\\setupus.dll", {{1, "us %s"}}}},
                   .text = "de 2",
                   .loads = {kGermanLibrary},
                   .freed = true}),
    case_name::ByName{});

// A launcher started through its quoted path, with a space in one of its
// folders (a user name, "New folder"), reads its own disk's label and
// library. The folder where the path's first space falls holds the label of
// another disk, which must not be read. A quote never closed still ends the
// path at its first space.
struct QuotedStartCase {
    const char* name;
    std::string launcherFolder;  // with its closing backslash
    // Its disk.label holds the decoy number: "3" when the launcher is disk 1, and "1" otherwise.
    std::string folderAbove;     // where the first space of the path falls
    std::string commandLine;
    const char* disk;            // the launcher's own disk
    std::string labelRead;
    uint32_t exitCode;           // 0: the installer ran
};

class QuotedStartTest : public SimTest, public ::testing::WithParamInterface<QuotedStartCase> {};

TEST_P(QuotedStartTest, ReadsTheDiskTheLauncherStandsOn)
{
    const QuotedStartCase& c = GetParam();
    // The launcher's own full path, as the simulation reports it.
    sim().moduleFileName = c.launcherFolder + "setup.exe";
    AddTypicalMedium(c.launcherFolder);
    SimAddFile(c.launcherFolder + "stage\\disk.label", std::string("[General]\nNumber=") + c.disk + "\n");
    // A decoy that flips the outcome if read: a disk-2 launcher reading "1" here would start the
    // installer.
    SimAddFile(c.folderAbove + "stage\\disk.label",
               std::string("[General]\nNumber=") + (c.disk == std::string("1") ? "3" : "1") + "\n");
    // The library sits only beside the launcher, so the notice text "Disk 2 (us)" proves the right
    // folder was used.
    SimAddLibrary(c.launcherFolder + "install\\setupus.dll", {{1, "Disk %s (us)"}});

    EXPECT_EQ(static_cast<uint32_t>(RunLauncher(c.commandLine)), c.exitCode);
    // Exactly one label is read, so the decoy cannot have been read as well.
    EXPECT_EQ(sim().profileReads, std::vector<std::string>{c.labelRead});
    if (c.exitCode == 0) {
        EXPECT_TRUE(sim().messageBoxes.empty());
        EXPECT_EQ(sim().processes.size(), 1u);
    } else {
        ASSERT_EQ(sim().messageBoxes.size(), 1u);
        EXPECT_EQ(sim().messageBoxes[0].text, "Disk 2 (us)");
        EXPECT_TRUE(sim().processes.empty());
    }
}

// In QuoteNeverClosed, "\"D:\my set\setup.exe" ends at its first space, which gives directory D:\.
// The launcher then reads the decoy D:\stage\disk.label, which says 1, and the installer runs with
// exit 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedStartTest,
    ::testing::Values(
        QuotedStartCase{"SpaceInFirstFolderDiskTwo", "D:\\my set\\", "D:\\", "\"D:\\my set\\setup.exe\"", "2",
                        "D:\\my set\\stage\\disk.label", kExitNoticeLocalized},
        QuotedStartCase{"SpaceInDeeperFolderDiskTwo", "C:\\Users\\Jane Doe\\Downloads\\disk2\\", "C:\\Users\\",
                        "\"C:\\Users\\Jane Doe\\Downloads\\disk2\\setup.exe\" -silent", "2",
                        "C:\\Users\\Jane Doe\\Downloads\\disk2\\stage\\disk.label", kExitNoticeLocalized},
        QuotedStartCase{"SpaceInFirstFolderDiskOne", "D:\\my set\\", "D:\\", "\"D:\\my set\\setup.exe\"", "1",
                        "D:\\my set\\stage\\disk.label", 0},
        QuotedStartCase{"SpaceInDeeperFolderDiskOne", "C:\\media\\New folder\\", "C:\\media\\",
                        "\"C:\\media\\New folder\\setup.exe\" -Dx=1", "1",
                        "C:\\media\\New folder\\stage\\disk.label", 0},
        QuotedStartCase{"QuoteNeverClosed", "D:\\my set\\", "D:\\", "\"D:\\my set\\setup.exe", "2",
                        "D:\\stage\\disk.label", 0}),
    case_name::ByName{});

TEST_F(WrongDiskNoticeTest, LibraryPathOverThePathLimitIsNotLoaded)
{
    // Long enough for the disk label path, too long for the library path.
    std::string directory = "E:\\" + std::string(238, 'd') + "\\";
    // The directory is 3 + 238 + 1 = 242 characters. With install\setupUS.dll (19) that makes 261,
    // over the limit, while the label path (242 + 16 = 258) still fits.
    ASSERT_EQ(directory.size() + std::string("install\\setupUS.dll").size(), 261u);
    SimAddLibrary(directory + "install\\setupUS.dll", {{1, "too far %s"}});
    SimAddLibrary("D:\\install\\setupus.dll", {{1, "fallback %s"}});

    // Called directly with the disk-number text and the command-line directory, bypassing the
    // label read.
    EXPECT_EQ(ShowWrongDiskNotice("2", directory), kExitNoticeLocalized);
    // The overlong path is never attempted; only the fallback is loaded.
    EXPECT_EQ(sim().libraryLoads, std::vector<std::string>{kFallbackName});
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text, "fallback 2");
}

TEST_F(WrongDiskNoticeTest, EmptyCommandLineDirectoryLoadsBesideTheLauncher)
{
    // A relative name is found where the library search looks first, and
    // only there: not in the current directory.
    sim().userLangId = 0x0412;
    SimAddLibrary("D:\\install\\setupKO.dll", {{1, "ko %s"}});
    // A planted copy in the current directory, which must not be loaded.
    SimAddLibrary(sim().currentDirectory + "\\install\\setupKO.dll", {{1, "planted %s"}});

    EXPECT_EQ(ShowWrongDiskNotice("2", ""), kExitNoticeLocalized);
    // The relative install\setupKO.dll resolves to the launcher's own folder, D:\.
    EXPECT_EQ(sim().libraryLoads, std::vector<std::string>{"D:\\install\\setupKO.dll"});
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text, "ko 2");
}

// Started as disk2\setup.exe, or ..\disk2\setup.exe, from another folder: the
// disk label and the disk's own library are both read below the current
// folder, the library by its full path.
struct RelativeStartCase {
    const char* name;
    std::string currentDirectory;
    std::string commandLine;
};

class RelativeStartTest : public SimTest, public ::testing::WithParamInterface<RelativeStartCase> {};

TEST_P(RelativeStartTest, DisksOwnLibraryIsFoundWhereItsLabelWasRead)
{
    // The current directory against which the relative command line is resolved.
    sim().currentDirectory = GetParam().currentDirectory;
    sim().moduleFileName = "E:\\set\\disk2\\setup.exe";
    sim().userLangId = 0x0407;
    AddTypicalMedium("E:\\set\\disk2\\");
    SimAddFile("E:\\set\\disk2\\stage\\disk.label", "[General]\nNumber=2\n");
    SimAddLibrary("E:\\set\\disk2\\install\\setupD.dll", {{1, "Datentr\xe4ger %s"}});
    SimAddLibrary("E:\\set\\disk2\\disk2\\install\\setupD.dll", {{1, "doubled %s"}});

    EXPECT_EQ(static_cast<uint32_t>(RunLauncher(GetParam().commandLine)), kExitNoticeLocalized);

    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    // The non-ASCII byte in the library text reaches the box unchanged.
    EXPECT_EQ(sim().messageBoxes[0].text, "Datentr\xe4ger 2");
    // The library is loaded by full path under the folder whose label was read, never by a
    // relative name.
    EXPECT_EQ(sim().libraryLoads, std::vector<std::string>{"E:\\set\\disk2\\install\\setupD.dll"});
}

// Each case names the same disk2 folder in a different way: relative, quoted with arguments,
// through "..", or rooted on the current drive.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeStartTest,
    ::testing::Values(RelativeStartCase{"FromTheFolderAbove", "E:\\set", "disk2\\setup.exe"},
                      RelativeStartCase{"QuotedFromTheFolderAbove", "E:\\set", "\"disk2\\setup.exe\" -x"},
                      RelativeStartCase{"FromASiblingFolder", "E:\\set\\disk1", "..\\disk2\\setup.exe"},
                      RelativeStartCase{"FromTheDriveRootOfTheSameDrive", "E:\\other", "\\set\\disk2\\setup.exe"}),
    case_name::ByName{});

TEST_F(WrongDiskNoticeTest, UnreadableLauncherNameLoadsNoRelativeLibrary)
{
    // A module name this long cannot be read back, so the launcher has no folder of its own.
    sim().moduleFileName = "C:\\" + std::string(2100, 'n') + "\\setup.exe";
    SimAddLibrary(sim().currentDirectory + "\\install\\setupus.dll", {{1, "planted %s"}});
    // With no folder, no library is tried at all, not even the fallback, so the English notice is
    // shown and the planted copy is ignored.
    EXPECT_EQ(ShowWrongDiskNotice("2", ""), kExitNoticeNoLibrary);
    EXPECT_TRUE(sim().libraryLoads.empty());
}

// Every disk-number text but "1" is another disk, in whatever form it stands.
struct OtherDiskCase {
    const char* name;
    std::string value;
    // The number as the English notice shows it, after the label read cuts it to two characters.
    std::string diskNumber;
};

class OtherDiskTest : public SimTest, public ::testing::WithParamInterface<OtherDiskCase> {};

TEST_P(OtherDiskTest, NamesTheDiskInTheEnglishNotice)
{
    AddTypicalMedium();
    SimAddFile("D:\\stage\\disk.label", "[General]\nNumber=" + GetParam().value + "\n");

    // No library exists here, so every case takes the English notice and its exit code.
    EXPECT_EQ(static_cast<uint32_t>(RunLauncher("D:\\setup.exe")), kExitNoticeNoLibrary);
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text, EnglishNotice(GetParam().diskNumber));
    EXPECT_TRUE(sim().processes.empty());
}

// The comparison is on text: "01" is not disk 1, "123" becomes "12", and "%s" is shown literally
// rather than treated as a format.
INSTANTIATE_TEST_SUITE_P(Values, OtherDiskTest,
                         ::testing::Values(OtherDiskCase{"Two", "2", "2"}, OtherDiskCase{"LeadingZero", "01", "01"},
                                           OtherDiskCase{"Ten", "10", "10"},
                                           OtherDiskCase{"CutToTwelve", "123", "12"},
                                           OtherDiskCase{"PercentSign", "%s", "%s"}),
                         case_name::ByName{});

}  // namespace
