// Paths measured as Windows measures them, under Wine with Japanese and
// Chinese users (LC_ALL gives code page 932 or 936): in characters after
// the conversion of the ANSI path to UTF-16, not in bytes. Folders of 表
// (95 5C in 932) or 運 (DF 5C in 936) take two bytes a character: deep
// enough to cross 259 bytes but not 259 characters, a medium runs as any
// other; past 259 characters it is refused once, with its count in
// characters. And a switch glued to the program's name typed at a prompt
// in a disk 2 folder ("setup/s") is no folder of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/case_name.h"
#include "tests/notices/notice_text.h"
#include "wine_harness.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;

constexpr uint32_t kExitNoticeLocalized = 0xE0070000u;
constexpr uint32_t kExitFolderTooLong = 0xE0070006u;

// Characters as Windows counts them in UTF-16: every one here lies in the
// basic plane, one unit a code point.
size_t Characters(const std::string& utf8)
{
    size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// The launcher directory of a folder: every separator doubled, two more at its end.
size_t LauncherDirectoryLength(const std::string& windowsPath)
{
    size_t separators = 0;
    for (char c : windowsPath)
        separators += c == '\\' ? 1 : 0;
    return Characters(windowsPath) + separators + 2;
}

// A run of the character in folders of at most 40 (a Unix name holds 255
// bytes, and such a character takes 3 in UTF-8).
std::string DeepFolders(const std::string& character, size_t characters)
{
    std::string folders;
    for (size_t i = 0; i < characters; ++i) {
        if (i != 0 && i % 40 == 0)
            folders += '\\';
        folders += character;
    }
    return folders;
}

enum class Start { Plain, JreLoc, Temp };

struct LengthRun {
    const char* name;
    const char* locale;
    const char* codePage;   // as iconv names it
    const char* character;  // UTF-8
    const char* notice;     // res/notices/<notice>.txt and install\setup<notice>.dll
    int disk;
    Start start;
    size_t characters;  // of the deep folder's run
    uint32_t exitCode;
    // The path whose count the box states: 0 none; else the longest runtime
    // folder's path (36 characters below the launcher directory) or the disk
    // label's (16 below the command-line directory).
    enum Counted { NoBox, LongestRuntimeFolder, DiskLabel } counted;
};

class PathLengthE2eTest : public ::testing::TestWithParam<LengthRun> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LocaleExists(GetParam().locale))
            << "the Unix locale " << GetParam().locale << " is missing: run scripts/deps";
    }

    static std::string Spelled(const std::string& utf8)
    {
        std::optional<std::string> spelled = InCodePage(utf8, GetParam().codePage);
        EXPECT_TRUE(spelled) << utf8 << " is not in " << GetParam().codePage;
        return spelled.value_or("");
    }
};

TEST_P(PathLengthE2eTest, CountsCharactersAsWindowsDoes)
{
    const LengthRun& c = GetParam();
    std::string deep = std::string(c.name) + "\\" + DeepFolders(c.character, c.characters);
    WineFolder medium = c.start == Start::Temp ? CreateMedium(std::string(c.name) + "\\disk1")
                                               : CreateMedium(deep + "\\disk" + std::to_string(c.disk));
    AddTypicalMedium(medium);
    if (c.disk != 1) {
        WriteMediumFile(medium, "stage\\disk.label",
                        "[General]\r\nNumber=" + std::to_string(c.disk) + "\r\n\r\nLabel=TamvexKit 12c\r\n");
        std::error_code error;
        std::string library = std::string("setup") + c.notice + ".dll";
        fs::copy_file(std::string(NOTICE_LIBRARY_DIR) + "/" + library, medium.unixPath + "/install/" + library,
                      fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "cannot copy " << library << " (build the win32 tree): " << error.message();
    }
    LaunchRequest request = LaunchFrom(medium);
    request.wide = true;
    request.recordBoxes = true;
    request.environment = {std::string("LC_ALL=") + c.locale};
    WineFolder runtime;
    if (c.start != Start::Plain) {
        runtime = CreateMedium(c.start == Start::JreLoc ? deep + "\\jdk" : std::string(c.name) + "\\jdk");
        CopyBuiltFile("tests/e2e/helpers/java.exe", runtime, "bin\\java.exe");
        WriteMediumFile(runtime, "bin\\fake-java-output.txt", "2 java version \"1.8.0\"\\r\\n");
        request.commandLine += " -jreLoc " + runtime.windowsPath;
    }
    if (c.start == Start::Temp) {
        WineFolder temp = ScratchFolder("t\\" + std::string(c.name) + "\\" + DeepFolders(c.character, c.characters));
        request.environment.push_back("TEMP=" + temp.windowsPath);
        request.environment.push_back("TMP=" + temp.windowsPath);
    }

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.stubRecords.size(), c.exitCode == 0 ? 1u : 0u);
    if (c.start != Start::Plain && c.exitCode == 0) {
        // Asked within the limits; past them (TEMP of 247 characters) not.
        bool asked = ReadWholeFile(runtime.unixPath + "/bin/fake-java-runs.txt").has_value();
        EXPECT_EQ(asked, c.characters < 200) << "the runtime's version probe";
    }
    if (c.counted == LengthRun::NoBox) {
        if (c.disk == 1) {
            EXPECT_TRUE(result.recordedBoxes.empty()) << result.recordedBoxes[0].text;
            return;
        }
        std::optional<std::string> notice = ReadNoticeText(std::string(NOTICE_TEXT_DIR) + "/" + c.notice + ".txt");
        ASSERT_TRUE(notice);
        ASSERT_EQ(result.recordedBoxes.size(), 1u);
        EXPECT_EQ(result.recordedBoxes[0].text, Spelled(WithDiskNumber(*notice, std::to_string(c.disk))));
        return;
    }
    bool runtimeFolder = c.counted == LengthRun::LongestRuntimeFolder;
    size_t length = runtimeFolder ? LauncherDirectoryLength(medium.windowsPath) + 36
                                  : Characters(medium.windowsPath) + 1 + 16;
    ASSERT_EQ(result.recordedBoxes.size(), 1u);
    EXPECT_EQ(result.recordedBoxes[0].title, "ERROR");
    EXPECT_EQ(result.recordedBoxes[0].text,
              Spelled("ERROR: The folder path of the installation files is too long:\n" + medium.windowsPath +
                      "\nA path of a file in it has " + std::to_string(length) +
                      " characters as setup.exe passes it to Windows" +
                      (runtimeFolder ? " (each separator counted twice)" : "") +
                      ", but Windows accepts at most 259.\nCopy the installation files to a folder with a shorter "
                      "path, for example C:\\Install, and start setup.exe from there."));
}

// The rows, with m characters in folders of 40 below C:\e2e\media\<name>
// (the test counts each box's number from the paths themselves):
//   m = 110: the installer's path takes about 172 characters (282 bytes),
//   the notice library's 158 (268 bytes), java.exe's 150 (260 bytes);
//   130 in TEMP: about 151 characters, 281 bytes (Windows allows 246);
//   200: every runtime folder's path passes 261 characters, the most Wine's
//   GetFileAttributesA takes;
//   210 with -jreLoc on disk 2: the disk label's path passes 259 (262
//   characters), while setup.exe's own (255) is one Windows can start;
//   236 in TEMP: about 260 characters.
#define LENGTH_RUNS(prefix, locale, codePage, character, notice)                                                  \
    LengthRun{prefix "d1in", locale, codePage, character, notice, 1, Start::Plain, 110, 0, LengthRun::NoBox},      \
        LengthRun{prefix "d2in", locale, codePage, character, notice, 2, Start::Plain, 110, kExitNoticeLocalized, \
                  LengthRun::NoBox},                                                                             \
        LengthRun{prefix "jrein", locale, codePage, character, notice, 1, Start::JreLoc, 110, 0, LengthRun::NoBox}, \
        LengthRun{prefix "tmpin", locale, codePage, character, notice, 1, Start::Temp, 130, 0, LengthRun::NoBox},  \
        LengthRun{prefix "d1out", locale, codePage, character, notice, 1, Start::Plain, 200, kExitFolderTooLong,   \
                  LengthRun::LongestRuntimeFolder},                                                              \
        LengthRun{prefix "d2out", locale, codePage, character, notice, 2, Start::Plain, 200, kExitFolderTooLong,   \
                  LengthRun::LongestRuntimeFolder},                                                              \
        LengthRun{prefix "jred2out", locale, codePage, character, notice, 2, Start::JreLoc, 210,                  \
                  kExitFolderTooLong, LengthRun::DiskLabel},                                                     \
        LengthRun{prefix "tmpout", locale, codePage, character, notice, 1, Start::Temp, 236, 0, LengthRun::NoBox}

INSTANTIATE_TEST_SUITE_P(Folders, PathLengthE2eTest,
                         ::testing::Values(LENGTH_RUNS("ja", "ja_JP.UTF-8", "CP932", "表", "JA"),
                                           LENGTH_RUNS("zh", "zh_CN.UTF-8", "CP936", "運", "ZHS")),
                         case_name::ByName{});

#undef LENGTH_RUNS

// --- a switch glued to the program's name ----------------------------------------

struct GluedSwitchRun {
    const char* name;
    // The line as typed at a prompt in the disk 2 folder, from the launcher's path.
    std::string (*commandLine)(const std::string& launcherPath);
};

class GluedSwitchE2eTest : public ::testing::TestWithParam<GluedSwitchRun> {};

// Windows' command prompt starts the program it finds for "setup" in the
// current folder with the line as typed (GetCommandLineA gives "setup/s");
// the runner does the same, since Wine's cmd.exe does not take a switch
// glued to a program's name ("Can't recognize 'setup/s' as an internal or
// external command"). The disk is still disk 2: its label read and its
// notice shown.
TEST_P(GluedSwitchE2eTest, DiskTwoShowsItsNotice)
{
    WineFolder medium = CreateMedium(std::string("glued-") + GetParam().name + "\\disk2");
    AddTypicalMedium(medium);
    WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n\r\nLabel=TamvexKit 12c\r\n");
    std::error_code error;
    fs::copy_file(std::string(NOTICE_LIBRARY_DIR) + "/setupus.dll", medium.unixPath + "/install/setupus.dll",
                  fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    std::string launcher = medium.windowsPath + "\\setup.exe";
    LaunchRequest request;
    request.applicationName = launcher;
    request.commandLine = GetParam().commandLine(launcher);
    request.currentDirectory = medium.windowsPath;

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, kExitNoticeLocalized);
    EXPECT_TRUE(result.stubRecords.empty());
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    EXPECT_EQ(result.messageBoxes[0].title, "TamvexKit");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GluedSwitchE2eTest,
    ::testing::Values(GluedSwitchRun{"BareName", [](const std::string&) { return std::string("setup/s"); }},
                      GluedSwitchRun{"WholeName", [](const std::string&) { return std::string("setup.exe/s -x"); }},
                      GluedSwitchRun{"FullPath", [](const std::string& path) { return path + "/s"; }}),
    case_name::ByName{});

}  // namespace
