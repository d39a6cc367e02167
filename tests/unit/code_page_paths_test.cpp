// Media in folders named in Japanese, Chinese and Korean, read in the
// system's own double-byte code page, and paths typed with forward slashes.
// In 932, 936 and 950 the second byte of many everyday characters is 0x5C,
// the backslash's byte: ソ (83 5C), 表 (95 5C), 運 (DF 5C in 936),
// 功 (A5 5C in 950). Such a byte ends no folder name.
#include <cstdint>
#include <string>
#include <vector>

#include "core/paths.h"
#include "java/java.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

struct CodePageFolderCase {
    const char* name;
    uint16_t codePage;
    uint16_t langId;
    std::string folder;         // below C:\, spelled in the code page
    std::string noticeLibrary;  // the wrong-disk notice's library for the language
};

// A notice spelled in Japanese: whatever the code page, its bytes reach the
// box as they are.
const std::string kJapaneseNotice = "\x83\x66\x83\x42\x83\x58\x83\x4E %s";  // ディスク %s

class CodePageFolderTest : public SimTest, public ::testing::WithParamInterface<CodePageFolderCase> {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        sim().ansiCodePage = GetParam().codePage;
        sim().userLangId = GetParam().langId;
    }

    static std::string DiskFolder(const char* disk) { return "C:\\" + GetParam().folder + "\\" + disk + "\\"; }

    // The launcher started by a double click: its quoted path first.
    static int RunFrom(const std::string& diskFolder)
    {
        sim().moduleFileName = diskFolder + "setup.exe";
        return RunLauncher("\"" + diskFolder + "setup.exe\" -silent");
    }
};

TEST_P(CodePageFolderTest, DiskOneStartsItsInstallerFromThatFolder)
{
    std::string disk1 = DiskFolder("disk1");
    AddTypicalMedium(disk1);

    EXPECT_EQ(RunFrom(disk1), 0);

    EXPECT_TRUE(sim().messageBoxes.empty());
    ASSERT_EQ(sim().processes.size(), 1u);
    EXPECT_EQ(sim().processes[0].applicationName,
              "C:\\\\" + GetParam().folder + "\\\\disk1\\\\install\\\\win32\\\\setup.exe");
    EXPECT_EQ(sim().profileReads, std::vector<std::string>{disk1 + "stage\\disk.label"});
}

TEST_P(CodePageFolderTest, DiskTwoShowsItsNoticeFromItsOwnLibrary)
{
    std::string disk2 = DiskFolder("disk2");
    AddTypicalMedium(disk2);
    SimAddFile(disk2 + "stage\\disk.label", "[General]\r\nNumber=2\r\n");
    SimAddLibrary(disk2 + "install\\" + GetParam().noticeLibrary, {{1, kJapaneseNotice}});

    EXPECT_EQ(static_cast<uint32_t>(RunFrom(disk2)), kExitNoticeLocalized);

    EXPECT_TRUE(sim().processes.empty());
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text, "\x83\x66\x83\x42\x83\x58\x83\x4E 2");
    EXPECT_EQ(sim().libraryLoads, std::vector<std::string>{disk2 + "install\\" + GetParam().noticeLibrary});
}

TEST_P(CodePageFolderTest, StartFailureBoxShowsThePathExactly)
{
    std::string disk1 = DiskFolder("disk1");
    AddTypicalMedium(disk1);
    SimAddFile(disk1 + "install\\win32\\setup.exe", "text");

    EXPECT_EQ(static_cast<uint32_t>(RunFrom(disk1)), kExitInstallerNotStarted);

    std::string shown = disk1 + "install\\win32\\setup.exe";
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text,
              "ERROR: The installer could not be started.\n" + shown + "\n" + shown +
                  " is not a valid Win32 application.");
}

TEST_P(CodePageFolderTest, LauncherFolderIsTheModulesOwn)
{
    sim().moduleFileName = DiskFolder("disk1") + "setup.exe";
    EXPECT_EQ(GetLauncherFolder(), DiskFolder("disk1"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, CodePageFolderTest,
    ::testing::Values(
        // ソフトウェア, 表計算, メディア
        CodePageFolderCase{"Japanese5C", 932, 0x0411, "\x83\x5C\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41",
                           "setupJA.dll"},
        CodePageFolderCase{"JapaneseKanji5C", 932, 0x0411, "\x95\x5C\x8C\x76\x8E\x5A", "setupJA.dll"},
        CodePageFolderCase{"JapanesePlain", 932, 0x0411, "\x83\x81\x83\x66\x83\x42\x83\x41", "setupJA.dll"},
        // 運行, 软件
        CodePageFolderCase{"ChineseSimplified5C", 936, 0x0804, "\xDF\x5C\xD0\xD0", "setupZHS.dll"},
        CodePageFolderCase{"ChineseSimplifiedPlain", 936, 0x0804, "\xC8\xED\xBC\xFE", "setupZHS.dll"},
        // 功能, 軟體: Taiwan has no notice library of its own.
        CodePageFolderCase{"ChineseTraditional5C", 950, 0x0404, "\xA5\x5C\xAF\xE0", "setupUS.dll"},
        CodePageFolderCase{"ChineseTraditionalPlain", 950, 0x0404, "\xB3\x6E\xC5\xE9", "setupUS.dll"},
        // 설치: no Korean character ends in 0x5C.
        CodePageFolderCase{"KoreanPlain", 949, 0x0412, "\xBC\xB3\xC4\xA1", "setupKO.dll"}),
    case_name::ByName{});

// --- reading by character ----------------------------------------------------------

struct ScanCase {
    const char* name;
    uint16_t codePage;
    std::string text;
    size_t lastSeparator;
    bool endsWithSeparator;
    std::string readable;
};

class CodePageScanTest : public SimTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(CodePageScanTest, FindsSeparatorsBetweenCharactersOnly)
{
    const ScanCase& c = GetParam();
    sim().ansiCodePage = c.codePage;
    EXPECT_EQ(FindLastSeparator(c.text), c.lastSeparator);
    EXPECT_EQ(EndsWithSeparator(c.text), c.endsWithSeparator);
    EXPECT_EQ(ReadablePath(c.text), c.readable);
}

constexpr size_t kNone = std::string::npos;

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageScanTest,
    ::testing::Values(
        ScanCase{"TrailByteIsNoSeparator", 932, "C:\\\x83\x5C", 2, false, "C:\\\x83\x5C"},
        ScanCase{"SameBytesInWestern", 1252, "C:\\\x83\x5C", 4, true, "C:\\\x83\x5C"},
        // 表 then a real separator: the pair stays whole, the separator after it too.
        ScanCase{"TrailByteThenSeparator", 932, "C:\\\x95\x5C\\noinst", 5, false, "C:\\\x95\x5C\\noinst"},
        ScanCase{"TrailByteThenDoubledSeparator", 932, "C:\\\\\x95\x5C\\\\a", 7, false, "C:\\\x95\x5C\\a"},
        ScanCase{"DoubledAfterTrailInWestern", 1252, "C:\\\x95\x5C\\a", 5, false, "C:\\\x95\\a"},
        // A lead byte last of all stands alone; the byte before it is read as usual.
        ScanCase{"LeadByteLast", 936, "C:\\a\\\xDF", 4, false, "C:\\a\\\xDF"},
        ScanCase{"LeadByteBeforeTheSeparatorEatsIt", 950, "C:\\\xA5\\", 2, false, "C:\\\xA5\\"},
        ScanCase{"KoreanLeadThenBackslash", 949, "C:\\\xBC\\", 2, false, "C:\\\xBC\\"},
        // Japanese half-width katakana (A1-DF) are single bytes.
        ScanCase{"JapaneseSingleByteKatakana", 932, "C:\\\xB1\\", 4, true, "C:\\\xB1\\"},
        ScanCase{"UncPairKept", 932, "\\\\srv\\\x83\x5C", 5, false, "\\\\srv\\\x83\x5C"},
        ScanCase{"NoSeparator", 932, "\x83\x5C", kNone, false, "\x83\x5C"}),
    case_name::ByName{});

TEST_F(SimTest, CaptureFileNameAddsTheSeparatorAfterAFolderEndingInATrailByte)
{
    sim().ansiCodePage = 932;
    EXPECT_EQ(CaptureFileName("C:\\T\x83\x5C", 1), "C:\\T\x83\x5C\\jav1.tmp");
    EXPECT_EQ(CaptureFileName("C:\\T\x83\x5C\\", 1), "C:\\T\x83\x5C\\jav1.tmp");
}

TEST_F(SimTest, RuntimeNamedByAFolderEndingInATrailByteIsProbedAndUsed)
{
    // -jreLoc C:\jdkソ: the runtime's program is in that folder.
    sim().ansiCodePage = 932;
    sim().userLangId = 0x0411;
    AddTypicalMedium();
    std::string program = "C:\\jdk\x83\x5C\\bin\\java.exe";
    SimAddProgram(program, {{2, "java version \"1.8.0_202\"\r\nJava HotSpot(TM) Client VM\r\n"}});

    EXPECT_EQ(RunLauncher("D:\\setup.exe -jreLoc C:\\jdk\x83\x5C"), 0);

    ASSERT_EQ(sim().capturedStarts.size(), 1u);
    EXPECT_EQ(sim().capturedStarts[0].applicationName, program);
    ASSERT_EQ(sim().processes.size(), 1u);
    EXPECT_NE(sim().processes[0].commandLine.find("-jreLoc C:\\jdk\x83\x5C -J "), std::string::npos)
        << sim().processes[0].commandLine;
}

// --- slashes in the launcher's own path --------------------------------------------

struct SlashCase {
    const char* name;
    std::string commandLine;
    std::string labelRead;
};

class SlashTest : public SimTest, public ::testing::WithParamInterface<SlashCase> {};

// A disk 2 typed at a prompt with slashes is still disk 2.
TEST_P(SlashTest, DiskTwoTypedWithSlashesShowsItsNotice)
{
    std::string disk2 = "C:\\media\\disk2\\";
    sim().moduleFileName = disk2 + "setup.exe";
    AddTypicalMedium(disk2);
    SimAddFile(disk2 + "stage\\disk.label", "[General]\nNumber=2\n");
    SimAddLibrary(disk2 + "install\\setupUS.dll", {{1, "Disk %s (us)"}});
    SimAddFile("C:\\media\\stage\\disk.label", "[General]\nNumber=1\n");  // where a wrong reading would look

    EXPECT_EQ(static_cast<uint32_t>(RunLauncher(GetParam().commandLine)), kExitNoticeLocalized);

    EXPECT_EQ(sim().profileReads, std::vector<std::string>{GetParam().labelRead});
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text, "Disk 2 (us)");
    EXPECT_TRUE(sim().processes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlashTest,
    ::testing::Values(SlashCase{"Unquoted", "C:/media/disk2/setup.exe", "C:/media/disk2/stage\\disk.label"},
                      SlashCase{"Quoted", "\"C:\\media\\disk2/setup.exe\"", "C:\\media\\disk2/stage\\disk.label"},
                      SlashCase{"MixedSlashLast", "C:\\media/disk2/setup.exe -x",
                                "C:\\media/disk2/stage\\disk.label"},
                      SlashCase{"MixedBackslashLast", "C:/media/disk2\\setup.exe",
                                "C:/media/disk2\\stage\\disk.label"}),
    case_name::ByName{});

// A switch glued to the program's name, typed at a prompt in the disk's
// folder or after its path: the name ends the directory, and the switch is
// no folder of it.
struct GluedSwitchCase {
    const char* name;
    std::string commandLine;
    std::string labelRead;
};

class GluedSwitchTest : public SimTest, public ::testing::WithParamInterface<GluedSwitchCase> {};

TEST_P(GluedSwitchTest, DiskTwoShowsItsNotice)
{
    std::string disk2 = "C:\\media\\disk2\\";
    sim().moduleFileName = disk2 + "setup.exe";
    sim().currentDirectory = "C:\\media\\disk2";
    AddTypicalMedium(disk2);
    SimAddFile(disk2 + "stage\\disk.label", "[General]\nNumber=2\n");
    SimAddLibrary(disk2 + "install\\setupUS.dll", {{1, "Disk %s (us)"}});

    EXPECT_EQ(static_cast<uint32_t>(RunLauncher(GetParam().commandLine)), kExitNoticeLocalized);

    EXPECT_EQ(sim().profileReads, std::vector<std::string>{GetParam().labelRead});
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text, "Disk 2 (us)");
    EXPECT_TRUE(sim().processes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GluedSwitchTest,
    ::testing::Values(GluedSwitchCase{"BareName", "setup/s", "stage\\disk.label"},
                      GluedSwitchCase{"WholeName", "setup.exe/s -x", "stage\\disk.label"},
                      GluedSwitchCase{"FullPath", "C:\\media\\disk2\\setup.exe/s",
                                      "C:\\media\\disk2\\stage\\disk.label"},
                      GluedSwitchCase{"SlashesThroughout", "C:/media/disk2/setup/s",
                                      "C:/media/disk2/stage\\disk.label"}),
    case_name::ByName{});

TEST_F(SimTest, SwitchGluedToTheNameStaysOutOfTheForwardedArguments)
{
    AddTypicalMedium();
    sim().currentDirectory = "D:\\";

    EXPECT_EQ(RunLauncher("setup.exe/s -silent /x"), 0);

    ASSERT_EQ(sim().processes.size(), 1u);
    EXPECT_EQ(sim().processes[0].commandLine.rfind(" -silent /x -J ", 0), 0u) << sim().processes[0].commandLine;
}

TEST_F(SimTest, ArgumentsWithSlashesAreForwardedByteForByte)
{
    AddTypicalMedium();
    const std::string arguments = "/s -f C:/resp/x.rsp \"a/b\\c\" \x83\x5C/";
    sim().ansiCodePage = 932;

    EXPECT_EQ(RunLauncher("D:/setup.exe " + arguments), 0);

    ASSERT_EQ(sim().processes.size(), 1u);
    EXPECT_EQ(sim().processes[0].commandLine.rfind(" " + arguments + " -J ", 0), 0u) << sim().processes[0].commandLine;
}

}  // namespace
