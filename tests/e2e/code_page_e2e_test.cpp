// Media in folders named in Japanese, Chinese and Korean, run by users of
// those languages (Wine takes the language and the ANSI code page from
// LC_ALL), and launcher paths typed with forward slashes. In code pages
// 932, 936 and 950 the second byte of ソ, 表, 運 and 功 is 0x5C, the
// backslash's byte. The runner starts the launcher by its wide path: the
// test's own code page cannot spell these folders.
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
constexpr uint32_t kExitInstallerNotStarted = 0xE0070004u;

// A notice library as the kit ships it, into the medium's install\.
void CopyNoticeLibrary(const std::string& built, const WineFolder& medium, const std::string& name)
{
    std::error_code error;
    fs::copy_file(std::string(NOTICE_LIBRARY_DIR) + "/" + built, medium.unixPath + "/install/" + name,
                  fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << "cannot copy " << built << " (build the win32 tree): " << error.message();
}

struct CodePageRun {
    const char* name;
    const char* locale;    // LC_ALL
    const char* codePage;  // the ANSI code page it gives, as iconv names it
    std::string folder;    // UTF-8
    const char* notice;    // res/notices/<notice>.txt and install\setup<notice>.dll
};

class CodePageE2eTest : public ::testing::TestWithParam<CodePageRun> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LocaleExists(GetParam().locale))
            << "the Unix locale " << GetParam().locale << " is missing: run scripts/deps";
    }

    // C:\e2e\media\<folder>\<disk>: the folder once per Windows' prefix.
    static WineFolder Disk(const char* disk)
    {
        return CreateMedium(std::string(GetParam().name) + "\\" + GetParam().folder + "\\" + disk);
    }

    static LaunchRequest WideRequest(const WineFolder& medium)
    {
        LaunchRequest request = LaunchFrom(medium);
        request.wide = true;
        request.environment = {std::string("LC_ALL=") + GetParam().locale};
        request.recordBoxes = true;
        return request;
    }

    // A text of this test, as the user's code page spells it.
    static std::string Spelled(const std::string& utf8)
    {
        std::optional<std::string> spelled = InCodePage(utf8, GetParam().codePage);
        EXPECT_TRUE(spelled) << utf8 << " is not in " << GetParam().codePage;
        return spelled.value_or("");
    }
};

TEST_P(CodePageE2eTest, DiskOneStartsItsInstallerFromThatFolder)
{
    WineFolder medium = Disk("disk1");
    AddTypicalMedium(medium);

    LaunchResult result = RunLauncher(WideRequest(medium));

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(result.recordedBoxes.empty());
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_EQ(result.stubRecords[0].modulePath, Spelled(medium.windowsPath + "\\install\\win32\\setup.exe"));
    EXPECT_EQ(result.stdoutBytes, "\r\nWAIT_OBJECT_0\r\n");
}

TEST_P(CodePageE2eTest, DiskTwoShowsTheNoticeOfTheUsersLanguage)
{
    const CodePageRun& c = GetParam();
    std::optional<std::string> notice = ReadNoticeText(std::string(NOTICE_TEXT_DIR) + "/" + c.notice + ".txt");
    ASSERT_TRUE(notice);
    WineFolder medium = Disk("disk2");
    AddTypicalMedium(medium);
    WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n\r\nLabel=TamvexKit 12c\r\n");
    std::string library = std::string("setup") + c.notice + ".dll";
    CopyNoticeLibrary(c.notice == std::string("US") ? "setupus.dll" : library, medium, library);

    LaunchResult result = RunLauncher(WideRequest(medium));

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, kExitNoticeLocalized);
    EXPECT_TRUE(result.stubRecords.empty());
    ASSERT_EQ(result.recordedBoxes.size(), 1u);
    EXPECT_EQ(result.recordedBoxes[0].text, Spelled(WithDiskNumber(*notice, "2")));
    EXPECT_EQ(result.recordedBoxes[0].title, "TamvexKit");
}

TEST_P(CodePageE2eTest, StartFailureBoxShowsThePathExactly)
{
    WineFolder medium = Disk("disk1");
    AddTypicalMedium(medium);
    WriteMediumFile(medium, "install\\win32\\setup.exe", "not a program");

    LaunchResult result = RunLauncher(WideRequest(medium));

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, kExitInstallerNotStarted);
    ASSERT_EQ(result.recordedBoxes.size(), 1u);
    // Then the system's reason, in the user's language.
    std::string head =
        "ERROR: The installer could not be started.\n" + Spelled(medium.windowsPath + "\\install\\win32\\setup.exe") + "\n";
    EXPECT_EQ(result.recordedBoxes[0].text.substr(0, head.size()), head);
    EXPECT_EQ(result.recordedBoxes[0].title, "ERROR");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, CodePageE2eTest,
    ::testing::Values(CodePageRun{"Japanese5C", "ja_JP.UTF-8", "CP932", "ソフトウェア", "JA"},
                      CodePageRun{"JapaneseKanji5C", "ja_JP.UTF-8", "CP932", "表計算", "JA"},
                      CodePageRun{"JapanesePlain", "ja_JP.UTF-8", "CP932", "メディア", "JA"},
                      CodePageRun{"ChineseSimplified5C", "zh_CN.UTF-8", "CP936", "運行", "ZHS"},
                      CodePageRun{"ChineseSimplifiedPlain", "zh_CN.UTF-8", "CP936", "软件", "ZHS"},
                      // Taiwan has no notice library of its own: the English one.
                      CodePageRun{"ChineseTraditional5C", "zh_TW.UTF-8", "CP950", "功能", "US"},
                      CodePageRun{"ChineseTraditionalPlain", "zh_TW.UTF-8", "CP950", "軟體", "US"},
                      // No Korean character ends in 0x5C.
                      CodePageRun{"KoreanPlain", "ko_KR.UTF-8", "CP949", "설치", "KO"}),
    case_name::ByName{});

TEST(CodePageE2e, RuntimeFolderEndingInATrailByteIsProbedAndUsed)
{
    ASSERT_TRUE(LocaleExists("ja_JP.UTF-8")) << "the Unix locale ja_JP.UTF-8 is missing: run scripts/deps";
    WineFolder medium = CreateMedium("jreloc-japanese");
    AddTypicalMedium(medium);
    // C:\e2e\media\jdkソ: the location's last byte is 0x5C.
    WineFolder runtime = CreateMedium("jdkソ");
    CopyBuiltFile("tests/e2e/helpers/java.exe", runtime, "bin\\java.exe");
    WriteMediumFile(runtime, "bin\\fake-java-output.txt", "2 java version \"1.8.0\"\\r\\n");
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " -jreLoc " + runtime.windowsPath;
    request.wide = true;
    request.environment = {"LC_ALL=ja_JP.UTF-8"};

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0u);
    ASSERT_EQ(result.stubRecords.size(), 1u);
    std::optional<std::string> location = InCodePage(runtime.windowsPath, "CP932");
    ASSERT_TRUE(location);
    EXPECT_NE(result.stubRecords[0].commandLine.find(" -jreLoc " + *location + " -J "), std::string::npos)
        << result.stubRecords[0].commandLine;
    // The runtime's own program was asked for its version.
    EXPECT_TRUE(ReadWholeFile(runtime.unixPath + "/bin/fake-java-runs.txt").has_value());
}

// --- slashes in the launcher's own path --------------------------------------------

struct SlashRun {
    const char* name;
    // The command line, from the medium's path with backslashes.
    std::string (*commandLine)(const std::string& windowsPath);
};

std::string WithSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

class SlashE2eTest : public ::testing::TestWithParam<SlashRun> {};

// Typed at a prompt, a disk 2 is still disk 2: its own label is read and its
// notice shown. The program started is the same; only its command line
// differs.
TEST_P(SlashE2eTest, DiskTwoTypedWithSlashesShowsItsNotice)
{
    WineFolder medium = CreateMedium(std::string("slash-") + GetParam().name + "\\disk2");
    AddTypicalMedium(medium);
    WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n\r\nLabel=TamvexKit 12c\r\n");
    CopyNoticeLibrary("setupus.dll", medium, "setupus.dll");
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine = GetParam().commandLine(medium.windowsPath + "\\setup.exe");

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, kExitNoticeLocalized);
    EXPECT_TRUE(result.stubRecords.empty());
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    EXPECT_EQ(result.messageBoxes[0].title, "TamvexKit");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlashE2eTest,
    ::testing::Values(
        SlashRun{"Unquoted", [](const std::string& path) { return WithSlashes(path); }},
        SlashRun{"Quoted",
                 [](const std::string& path) {
                     std::string typed = path;
                     typed[typed.rfind('\\')] = '/';
                     return Quoted(typed);
                 }},
        SlashRun{"MixedWithArguments",
                 [](const std::string& path) {
                     std::string typed = WithSlashes(path);
                     typed[typed.find('/')] = '\\';
                     return typed + " -silent";
                 }}),
    case_name::ByName{});

TEST(SlashE2e, DiskOneTypedWithSlashesForwardsItsArgumentsByteForByte)
{
    WineFolder medium = CreateMedium("slash-disk1");
    AddTypicalMedium(medium);
    LaunchRequest request = LaunchFrom(medium);
    const std::string arguments = "/s -f C:/resp/x.rsp \"a/b\\c\"";
    request.commandLine = WithSlashes(medium.windowsPath + "\\setup.exe") + " " + arguments;

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0u);
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_NE(result.stubRecords[0].commandLine.find(" " + arguments + " -J "), std::string::npos)
        << result.stubRecords[0].commandLine;
}

}  // namespace
