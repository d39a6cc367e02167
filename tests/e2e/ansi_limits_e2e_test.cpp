// The limits of the ANSI calls under Wine: a medium in a folder the user's
// code page cannot spell, and media in folders deep enough for the paths
// below them to be too long for the calls; and those limits as Wine has them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/case_name.h"
#include "wine_harness.h"

namespace {

using case_name::PrintTo;

constexpr uint32_t kExitNotSpellable = 0xE0070005u;
constexpr uint32_t kExitFolderTooLong = 0xE0070006u;

// "Установка" ("installation"), as the Unix file system names it.
constexpr const char* kCyrillicFolder = "\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0";

// The launcher's own calls that would show it did anything but its check
// and its box (for which it binds user32).
void ExpectNothingElseRan(const LaunchResult& result)
{
    EXPECT_TRUE(result.stubRecords.empty());
    EXPECT_EQ(result.stdoutBytes, "");
    for (const char* function : {"GetFileAttributesA", "CreateProcessA", "GetPrivateProfileStringA"})
        EXPECT_TRUE(LauncherCalls(result, function).empty()) << function;
    for (const TracedCall& load : LauncherCalls(result, "LoadLibraryExA"))
        EXPECT_TRUE(!load.arguments.empty() && TracedTextIs(load.arguments[0], "user32.dll"));
}

// The trace cuts long texts: what it shows must begin the expected one.
void ExpectBoxText(const MessageBoxCall& box, const std::string& expected)
{
    if (box.textCut)
        EXPECT_EQ(box.text, expected.substr(0, box.text.size()));
    else
        EXPECT_EQ(box.text, expected);
}

TEST(AnsiLimitsE2E, CyrillicFolderForAnEnglishUserStopsWithItsOwnBox)
{
    WineFolder medium = CreateMedium(kCyrillicFolder);
    AddTypicalMedium(medium);
    LaunchRequest request = LaunchFrom(medium);
    request.wide = true;
    request.environment = {"LC_ALL=C.UTF-8"};  // English, code page 1252; the Unix charset names the folder

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, kExitNotSpellable);
    ExpectNothingElseRan(result);
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    const MessageBoxCall& box = result.messageBoxes[0];
    EXPECT_EQ(box.title, "ERROR");
    EXPECT_EQ(box.style, 0x30u);
    ExpectBoxText(box, "ERROR: The name of the folder that holds the installation files cannot be passed on.\n"
                       "Windows spells the path of setup.exe as:\n"
                       "C:\\e2e\\media\\?????????\\setup.exe\n"
                       "Characters outside the system's language for non-Unicode programs are shown as ?.\n"
                       "Copy the installation files to a folder whose name uses only characters of that language, "
                       "for example C:\\Install, and avoid such characters in arguments.");
}

TEST(AnsiLimitsE2E, CyrillicFolderForARussianUserStartsTheInstaller)
{
    ASSERT_TRUE(LocaleExists("ru_RU.UTF-8")) << "the Unix locale ru_RU.UTF-8 is missing: run scripts/deps";
    WineFolder medium = CreateMedium(kCyrillicFolder);
    AddTypicalMedium(medium);
    LaunchRequest request = LaunchFrom(medium);
    request.wide = true;
    request.environment = {"LC_ALL=ru_RU.UTF-8"};  // Russian, code page 1251

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(result.messageBoxes.empty());
    ASSERT_EQ(result.stubRecords.size(), 1u);
    // Code page 1251 spells the folder: "Установка".
    EXPECT_EQ(result.stubRecords[0].modulePath,
              "C:\\e2e\\media\\\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0\\install\\win32\\setup.exe");
    EXPECT_EQ(result.stdoutBytes, "\r\nWAIT_OBJECT_0\r\n");
}

// A medium under C:\e2e\media\deep\ and four more folders. The launcher
// directory, every separator doubled, takes 22 characters for
// C:\\e2e\\media\\deep\\ and each folder's name and 2.
struct DeepCase {
    const char* name;
    size_t lastFolder;  // the first three folders take 51 characters each
    size_t jdkProbe;    // the length of the probe path of stage\Components\tamvex.jdk
    uint32_t exitCode;
};

class DeepMediumE2E : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepMediumE2E, FolderTooDeepForTheRuntimeProbesIsToldSo)
{
    const DeepCase& c = GetParam();
    std::string name = "deep";
    for (size_t length : {size_t{51}, size_t{51}, size_t{51}, c.lastFolder})
        name += "\\" + std::string(length, static_cast<char>('a' + name.size() % 26));
    WineFolder medium = CreateMedium(name);
    AddTypicalMedium(medium);
    std::string launcherDirectory;
    for (char ch : medium.windowsPath + "\\")
        launcherDirectory += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    ASSERT_EQ(launcherDirectory.size() + 28, c.jdkProbe);

    LaunchResult result = RunLauncher(LaunchFrom(medium));

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.exitCode == 0) {
        EXPECT_TRUE(result.messageBoxes.empty());
        EXPECT_EQ(result.stubRecords.size(), 1u);
        return;
    }
    EXPECT_TRUE(result.stubRecords.empty());
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    // The longest probe path is that of stage\Components\tamvex.drovane.jre.
    ExpectBoxText(result.messageBoxes[0],
                  "ERROR: The folder path of the installation files is too long:\n" + medium.windowsPath +
                  "\nA path of a file in it has " + std::to_string(c.jdkProbe + 8) +
                  " characters as setup.exe passes it to Windows (each separator counted twice), but Windows accepts "
                  "at most 259.\nCopy the installation files to a folder with a shorter path, for example "
                  "C:\\Install, and start setup.exe from there.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeepMediumE2E,
    // Wine's GetFileAttributesA takes one character more than Windows
    // documents (docs/design.md): the deep medium is beyond that too.
    ::testing::Values(DeepCase{"JustShortOfTheLimitRunsAsBefore", 48, 259, 0},
                      DeepCase{"DeepEnoughForEveryProbeToFail", 52, 263, kExitFolderTooLong}),
    case_name::ByName{});

TEST(AnsiLimitsE2E, InstallerPathTooLongSaysSo)
{
    // With "-jreLoc" no runtime folder is asked for; Wine's C runtime opens
    // the platform file whatever its length, and CreateProcessA then refuses
    // the installer's path of 262 characters with "File not found".
    std::string name = "deepjre";
    for (size_t length : {size_t{51}, size_t{51}, size_t{51}, size_t{51}})
        name += "\\" + std::string(length, 'j');
    WineFolder medium = CreateMedium(name);
    AddTypicalMedium(medium);
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " -jreLoc C:\\e2e\\nojdk";
    request.noPrediction = "Windows' C runtime, and so the simulated Windows, refuses the platform file's path of "
                           "265 characters first (0xE0070006); Wine's opens it";

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0xE0070004u);
    EXPECT_TRUE(result.stubRecords.empty());
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    ExpectBoxText(result.messageBoxes[0],
                  "ERROR: The installer could not be started.\n" + medium.windowsPath +
                      "\\install\\win32\\setup.exe\nThe path is too long for Windows: it has 262 characters as "
                      "setup.exe passes it to Windows (each separator counted twice), but Windows accepts at most "
                      "259.\nCopy the installation files to a folder with a shorter path, for example C:\\Install, "
                      "and start setup.exe from there.");
}

TEST(AnsiLimitsE2E, PlatformRefusalInADeepFolderStandsWhereTheFileWasRead)
{
    // Wine's C runtime opens the platform file at 266 characters: it was
    // read, so its refusal is what the user gets, not the folder's length.
    std::string name = "deepplat";
    for (size_t length : {size_t{51}, size_t{51}, size_t{51}, size_t{51}})
        name += "\\" + std::string(length, 'p');
    WineFolder medium = CreateMedium(name);
    AddTypicalMedium(medium);
    WriteMediumFile(medium, "stage\\disk.label", "[General]\nNumber=1\n\nLabel=TamvexKit 12c\n");
    WriteMediumFile(medium, "stage\\shiphomeproperties.xml",
                    ShipHomePropertiesText("233", "Microsoft Windows (64-bit)"));
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " -jreLoc C:\\e2e\\nojdk";
    request.noPrediction = "Windows' C runtime, and so the simulated Windows, does not open the platform file's path "
                           "of 266 characters (0xE0070006); Wine's opens it";

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_TRUE(result.stubRecords.empty());
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    EXPECT_EQ(result.messageBoxes[0].title, "ERROR");
    ExpectBoxText(result.messageBoxes[0],
                  "ERROR: This version of the TamvexKit 12c installer requires a Microsoft Windows (64-bit) "
                  "operating system.\nPlease download the appropriate installer for your operating system, or "
                  "contact Tamvex Support.");
}

// What path_limits.exe measures under Wine: the longest path each call
// takes, as passed and with its separators folded (the error codes of the
// refusals vary with the path, and are left out).
struct MeasuredLimit {
    const char* name;
    const char* line;  // "<call> <spelling> <longest as passed> <folded> "
};

constexpr MeasuredLimit kWineLimits[] = {
    // A path of 261 characters does not fit Wine's conversion to the wide call.
    {"GetFileAttributesA", "GetFileAttributesA doubled 260 255 "},
    {"GetFileAttributesASingle", "GetFileAttributesA single 260 260 "},
    // msvcrt opens files with the wide calls: no limit up to the 280 tried.
    {"fopen", "fopen doubled 280 274 "},
    {"fopenSingle", "fopen single 280 280 "},
    // The limit is on the full path, separators folded.
    {"GetPrivateProfileStringA", "GetPrivateProfileStringA doubled 265 259 "},
    {"GetPrivateProfileStringASingle", "GetPrivateProfileStringA single 259 259 "},
    // Both: 260 as passed, 259 folded.
    {"LoadLibraryExA", "LoadLibraryExA doubled 260 254 "},
    {"LoadLibraryExASingle", "LoadLibraryExA single 259 259 "},
    {"CreateProcessA", "CreateProcessA doubled 259 253 "},
    {"CreateProcessASingle", "CreateProcessA single 259 259 "},
};

// The launcher counts a path longer than 259 characters, as passed, as too
// long for the calls; these are the facts under Wine that the choice and the
// cases above rest on (docs/design.md, "Paths too long for the ANSI calls").
TEST(AnsiLimitsE2E, WineLimitsOfTheAnsiCallsAreAsWrittenDown)
{
    WineFolder folder = ScratchFolder("limits");
    CopyBuiltFile("tests/e2e/helpers/path_limits.exe", folder, "path_limits.exe");
    LaunchRequest request = LaunchFrom(folder, "path_limits.exe");
    request.commandLine += " " + folder.windowsPath + "\\m";
    request.timeoutSeconds = 300;
    request.noPrediction = "a measurement, not the launcher";

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    ASSERT_EQ(result.exitCode, 0u) << result.stdoutBytes;
    for (const MeasuredLimit& limit : kWineLimits)
        EXPECT_NE(result.stdoutBytes.find(limit.line), std::string::npos) << limit.name << ": " << result.stdoutBytes;
}

}  // namespace
