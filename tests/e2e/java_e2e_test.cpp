// The Java runtime selection under Wine: the launcher starts a test
// runtime's bin\java.exe itself, and its version text chooses the
// installer's Java options; no command interpreter is ever involved. Without
// "-jreLoc" the medium must ship a runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wine_harness.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

namespace fs = std::filesystem;

constexpr std::string_view kDrovaneSuffix = " -J -mx512m -Dtamvex.installer.appendjre=true ";
constexpr std::string_view kDefaultSuffix = " -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ";
constexpr const char* kNoRuntimeText =
    "ERROR: Provide the JDK/JRE location while launching the installer.\n"
    "Invoke the setup.exe with -jreLoc <JDK/JRE location absolute path> parameter(s)";

class JavaE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        medium = CreateMedium(std::string("java-") + CurrentTestName());
        AddTypicalMedium(medium);
        // A temporary folder with spaces; a fresh one for each test.
        UseTemporaryFolder(std::string("java temp\\") + CurrentTestName() + " long folder");
    }

    void UseTemporaryFolder(const std::string& relativePath)
    {
        temp = ScratchFolder(relativePath);
        for (const fs::directory_entry& entry : fs::directory_iterator(temp.unixPath))
            fs::remove_all(entry.path());
    }

    static std::string CurrentTestName()
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '-';
        // Parameterised names differ at their end.
        return name.size() > 40 ? name.substr(name.size() - 40) : name;
    }

    // A runtime folder with the test java.exe in its bin folder, writing the
    // given records ("1 text" standard output, "2 text" standard error).
    WineFolder MakeRuntime(std::string_view records, std::string_view folderName = "")
    {
        WineFolder runtime =
            CreateMedium(folderName.empty() ? std::string("jre-") + CurrentTestName() : std::string(folderName));
        CopyBuiltFile("tests/e2e/helpers/java.exe", runtime, "bin\\java.exe");
        WriteMediumFile(runtime, "bin\\fake-java-output.txt", records);
        return runtime;
    }

    static std::vector<std::string> JavaStarts(const WineFolder& runtime)
    {
        std::vector<std::string> starts;
        std::istringstream lines(ReadWholeFile(runtime.unixPath + "/bin/fake-java-runs.txt").value_or(""));
        for (std::string line; std::getline(lines, line);)
            starts.push_back(line);
        return starts;
    }

    LaunchResult Run(std::string_view arguments, std::optional<std::string> currentDirectory = std::nullopt)
    {
        LaunchRequest request = LaunchFrom(medium);
        request.commandLine += arguments;
        request.currentDirectory = std::move(currentDirectory);
        request.environment = {"TEMP=" + temp.windowsPath, "TMP=" + temp.windowsPath};
        return RunLauncher(request);
    }

    // The names left in the temporary folder: the probe's capture file must
    // be gone, and whatever else was there left as it was.
    std::vector<std::string> TemporaryFolderNames() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp.unixPath))
            names.push_back(fs::relative(entry.path(), temp.unixPath).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Whether any process of the run mapped a module of that file name, as
    // its program or as a library (Wine's loader trace).
    static bool AnyProcessLoaded(const LaunchResult& result, std::string_view name)
    {
        std::istringstream lines(ReadTraceFile(result));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("trace:loaddll:") == std::string::npos)
                continue;
            for (char& c : line)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (line.find("\\" + std::string(name) + "\"") != std::string::npos)
                return true;
        }
        return false;
    }

    // The program of the launcher's process and of every process started
    // after it, in that order: the first program file each mapped (Wine's
    // loader trace), its file name in small letters.
    static std::vector<std::string> ProgramsFromTheLauncherOn(const LaunchResult& result)
    {
        std::vector<std::string> programs;
        std::vector<uint32_t> seen;
        std::istringstream lines(ReadTraceFile(result));
        constexpr std::string_view kLoaded = "Loaded L\"";
        for (std::string line; std::getline(lines, line);) {
            size_t open = line.find(kLoaded);
            if (line.find("trace:loaddll:") == std::string::npos || open == std::string::npos)
                continue;
            uint32_t process = static_cast<uint32_t>(strtoul(line.c_str(), nullptr, 16));
            if (std::find(seen.begin(), seen.end(), process) != seen.end())
                continue;
            open += kLoaded.size();
            std::string path = line.substr(open, line.find('"', open) - open);
            for (char& c : path)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!path.ends_with(".exe"))
                continue;
            seen.push_back(process);
            if (process == result.pid || !programs.empty())
                programs.push_back(path.substr(path.rfind('\\') + 1));
        }
        return programs;
    }

    WineFolder medium;
    WineFolder temp;
};

// The PE subsystem of a program file: 2 a GUI program, 3 a console program.
uint16_t Subsystem(const std::string& unixPath)
{
    std::string bytes = ReadWholeFile(unixPath).value_or("");
    if (bytes.size() < 0x40)
        return 0;
    uint32_t header = 0;
    memcpy(&header, bytes.data() + 0x3C, sizeof header);
    uint16_t subsystem = 0;
    if (bytes.size() < static_cast<size_t>(header) + 0x5E)
        return 0;
    memcpy(&subsystem, bytes.data() + header + 0x5C, sizeof subsystem);
    return subsystem;
}

// --- the version text chooses the Java options -------------------------------------

struct VersionCase {
    const char* name;
    const char* records;
    bool drovane;
};

class JavaVersionE2eTest : public JavaE2eTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(JavaVersionE2eTest, CapturedTextReachesTheInstallersJavaOptions)
{
    WineFolder runtime = MakeRuntime(GetParam().records);

    LaunchResult result = Run(" -jreLoc " + runtime.windowsPath);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(result.messageBoxes.empty());
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(GetParam().drovane ? kDrovaneSuffix : kDefaultSuffix))
        << result.stubRecords[0].commandLine;
    // The runtime was started once, by its own path, and asked for its version.
    EXPECT_EQ(JavaStarts(runtime), std::vector<std::string>{Quoted(runtime.windowsPath + "\\bin\\java.exe") + " -version"});
    EXPECT_EQ(TemporaryFolderNames(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JavaVersionE2eTest,
    ::testing::Values(
        VersionCase{"DrovaneOnStandardError", "2 Drovane JVM 1.8.0 (build x86_64)\\r\\n", true},
        VersionCase{"DrovaneOnStandardOutput", "1 Drovane JVM 1.8.0\\r\\n", true},
        // One word written half to each stream: both land in one file, in order.
        VersionCase{"DrovaneAcrossBothStreams", "2 java version \"1.8.0\"\\r\\nDro\n1 vane JVM\\r\\n", true},
        VersionCase{"OtherVendor", "2 java version \"1.8.0_401\"\\r\\n64-Bit Server VM\\r\\n", false},
        VersionCase{"SmallLetters", "2 drovane jvm\\r\\n", false},
        VersionCase{"NothingWritten", "", false}),
    case_name::ByName{});

TEST_F(JavaE2eTest, ProbeStartsTheRuntimeItselfWithItsOutputInAFileOfItsOwn)
{
    WineFolder runtime = MakeRuntime("2 Drovane\\r\\n");

    LaunchResult result = Run(" -jreLoc " + runtime.windowsPath);

    ASSERT_EQ(result.problem, "");
    // Two starts: the runtime, exactly as named and without a console, then the installer.
    std::vector<TracedCall> starts = LauncherCalls(result, "CreateProcessA");
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_GE(starts[0].arguments.size(), 10u);
    EXPECT_TRUE(TracedTextIs(starts[0].arguments[0], runtime.windowsPath + "\\bin\\java.exe"));
    EXPECT_TRUE(TracedTextIs(starts[0].arguments[1], Quoted(runtime.windowsPath + "\\bin\\java.exe") + " -version"));
    EXPECT_EQ(starts[0].arguments[5].value & 0xFFFFFFFFu, 0x00000008u);  // DETACHED_PROCESS
    EXPECT_TRUE(LauncherCalls(result, "system").empty());
    EXPECT_FALSE(AnyProcessLoaded(result, "cmd.exe"));
    // The runtime is a console program, as a real java.exe is; started with a
    // console, even a hidden one, it would get a console host process beside
    // it. No process starts but the runtime and the installer.
    EXPECT_EQ(Subsystem(runtime.unixPath + "/bin/java.exe"), 3u);
    EXPECT_EQ(ProgramsFromTheLauncherOn(result), (std::vector<std::string>{"setup.exe", "java.exe", "setup.exe"}));
    // The capture file was made new in the temporary folder, spaces and all,
    // and that one deleted; no name was asked of the system.
    EXPECT_TRUE(LauncherCalls(result, "GetTempFileNameA").empty());
    std::vector<TracedCall> made = LauncherCalls(result, "CreateFileA");
    std::vector<TracedCall> deletions = LauncherCalls(result, "DeleteFileA");
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(deletions.size(), 1u);
    ASSERT_GE(made[0].arguments.size(), 5u);
    EXPECT_EQ(made[0].arguments[0].text.rfind(temp.windowsPath + "\\jav", 0), 0u) << made[0].arguments[0].text;
    EXPECT_TRUE(made[0].arguments[0].text.ends_with(".tmp")) << made[0].arguments[0].text;
    EXPECT_EQ(made[0].arguments[4].value & 0xFFFFFFFFu, 1u);  // CREATE_NEW
    EXPECT_EQ(deletions[0].arguments[0].text, made[0].arguments[0].text);
    EXPECT_EQ(TemporaryFolderNames(), std::vector<std::string>{});
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(kDrovaneSuffix));
}

TEST_F(JavaE2eTest, QuotedRuntimeFolderWithSpacesIsAskedAndTheWordsForwardedUnchanged)
{
    RemoveMediumPath(medium, "stage\\Components\\tamvex.jdk");  // not needed with a location
    WineFolder runtime = MakeRuntime("2 Drovane JVM (build x86_64)\\r\\n", "Program Files\\Java\\jdk 1.8.0_202");
    std::string arguments = "-jreLoc " + Quoted(runtime.windowsPath) + "  -Dlog=fine";

    LaunchResult result = Run(" " + arguments);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(JavaStarts(runtime), std::vector<std::string>{Quoted(runtime.windowsPath + "\\bin\\java.exe") + " -version"});
    ASSERT_EQ(result.stubRecords.size(), 1u);
    // The hoisted option, then the user's words byte for byte, then the Drovane options.
    EXPECT_EQ(result.stubRecords[0].commandLine, "-Dlog=fine  " + arguments + std::string(kDrovaneSuffix));
    EXPECT_EQ(TemporaryFolderNames(), std::vector<std::string>{});
}

TEST_F(JavaE2eTest, InterpreterCharactersInTheLocationAreJustCharacters)
{
    // Words that a command interpreter would read as "run other.exe", with
    // other.exe (a recording program) in the current folder. The launcher
    // starts the literal path, which here holds a test runtime, and nothing else.
    WineFolder caller = ScratchFolder("caller-" + CurrentTestName());
    CopyBuiltFile("tests/e2e/helpers/stub_installer.exe", caller, "other.exe");
    // (A folder name cannot hold "|", "<" or ">"; the native tests have those.)
    std::string location = "x&other.exe&^%PATH%";
    CopyBuiltFile("tests/e2e/helpers/java.exe", caller, location + "\\bin\\java.exe");
    WriteMediumFile(caller, location + "\\bin\\fake-java-output.txt", "2 Drovane\\r\\n");

    LaunchResult result = Run(" -jreLoc " + location, caller.windowsPath);

    ASSERT_EQ(result.problem, "");
    std::vector<TracedCall> starts = LauncherCalls(result, "CreateProcessA");
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_FALSE(starts[0].arguments.empty());
    EXPECT_TRUE(TracedTextIs(starts[0].arguments[0], location + "\\bin\\java.exe"));
    EXPECT_FALSE(AnyProcessLoaded(result, "cmd.exe"));
    EXPECT_FALSE(AnyProcessLoaded(result, "other.exe"));
    // Only the installer recorded a start, and it got the Drovane options
    // that only the literal runtime could have given.
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(" -jreLoc " + location + std::string(kDrovaneSuffix)))
        << result.stubRecords[0].commandLine;
    EXPECT_EQ(TemporaryFolderNames(), std::vector<std::string>{});
}

TEST_F(JavaE2eTest, WhatOthersLeftInTheTemporaryFolderIsNotTouched)
{
    // A folder, holding a file, under the name an older probe used: it is not
    // read or removed, nothing prompts, nothing waits on it.
    WriteMediumFile(temp, "commandoutput.txt\\inside.txt", "Drovane, from some other program\r\n");
    WineFolder runtime = MakeRuntime("2 java version \"1.8.0\"\\r\\n");

    LaunchResult result = Run(" -jreLoc " + runtime.windowsPath);

    ASSERT_EQ(result.problem, "");
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(kDefaultSuffix)) << result.stubRecords[0].commandLine;
    EXPECT_EQ(TemporaryFolderNames(), (std::vector<std::string>{"commandoutput.txt", "commandoutput.txt/inside.txt"}));
    EXPECT_EQ(ReadWholeFile(temp.unixPath + "/commandoutput.txt/inside.txt").value_or(""), "Drovane, from some other program\r\n");
}

TEST_F(JavaE2eTest, TemporaryFolderNamedLikeVariablesIsTakenLiterally)
{
    UseTemporaryFolder("java temp\\%PATH% and %TEMP%");
    WineFolder runtime = MakeRuntime("2 Drovane\\r\\n");

    LaunchResult result = Run(" -jreLoc " + runtime.windowsPath);

    ASSERT_EQ(result.problem, "");
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(kDrovaneSuffix)) << result.stubRecords[0].commandLine;
    std::vector<TracedCall> made = LauncherCalls(result, "CreateFileA");
    ASSERT_EQ(made.size(), 1u);
    ASSERT_FALSE(made[0].arguments.empty());
    EXPECT_EQ(made[0].arguments[0].text.rfind(temp.windowsPath + "\\jav", 0), 0u) << made[0].arguments[0].text;
    EXPECT_EQ(TemporaryFolderNames(), std::vector<std::string>{});
}

TEST_F(JavaE2eTest, LocationThatDoesNotExistLetsTheRunGoOn)
{
    RemoveMediumPath(medium, "stage\\Components\\tamvex.jdk");  // not needed with a location

    LaunchResult result = Run(" -jreLoc C:\\e2e\\no-such-runtime");

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(result.messageBoxes.empty());
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(kDefaultSuffix));
    EXPECT_EQ(LauncherCalls(result, "CreateProcessA").size(), 2u);  // the runtime tried, the installer
    EXPECT_TRUE(LauncherCalls(result, "GetFileAttributesA").empty());
    EXPECT_EQ(TemporaryFolderNames(), std::vector<std::string>{});
}

TEST_F(JavaE2eTest, VersionCommandRunsOnADiskOtherThanOne)
{
    WriteMediumFile(medium, "stage\\disk.label", "[General]\nNumber=2\n");
    WineFolder runtime = MakeRuntime("2 Drovane\\r\\n");

    LaunchResult result = Run(" -jreLoc " + runtime.windowsPath);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(JavaStarts(runtime).size(), 1u);
    EXPECT_TRUE(result.stubRecords.empty());
    EXPECT_EQ(TemporaryFolderNames(), std::vector<std::string>{});
}

// --- without "-jreLoc" ---------------------------------------------------------------

struct NoRuntimeCase {
    const char* name;
    const char* diskLabel;
    const char* arguments;
};

class NoRuntimeE2eTest : public JavaE2eTest, public ::testing::WithParamInterface<NoRuntimeCase> {};

TEST_P(NoRuntimeE2eTest, RefusesWithTheErrorBoxAndExitCodeOne)
{
    RemoveMediumPath(medium, "stage\\Components\\tamvex.jdk");
    WriteMediumFile(medium, "stage\\disk.label", GetParam().diskLabel);

    LaunchResult result = Run(GetParam().arguments);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 1u);
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    EXPECT_EQ(result.messageBoxes[0].owner, 0u);
    EXPECT_EQ(result.messageBoxes[0].title, "ERROR");
    EXPECT_EQ(result.messageBoxes[0].style, 0x30u);
    EXPECT_EQ(result.messageBoxes[0].text, kNoRuntimeText);
    EXPECT_TRUE(result.stubRecords.empty());
    EXPECT_EQ(result.stdoutBytes, "");
    EXPECT_TRUE(LauncherCalls(result, "CreateFileA").empty());
    // All five runtime folders were asked, in order, with tripled separators.
    std::vector<TracedCall> probes = LauncherCalls(result, "GetFileAttributesA");
    ASSERT_EQ(probes.size(), 5u);
    std::string doubled;
    for (char c : medium.windowsPath)
        doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const char* folders[] = {"tamvex.jdk", "tamvex.drovane", "tamvex.jre", "tamvex.drovane.jre", "tamvex.swd.jre"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(TracedTextIs(probes[i].arguments[0],
                                 doubled + "\\\\\\stage\\Components\\" + folders[i]))
            << probes[i].arguments[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoRuntimeE2eTest,
    ::testing::Values(NoRuntimeCase{"DiskOne", "[General]\nNumber=1\n", ""},
                      NoRuntimeCase{"DiskTwo", "[General]\nNumber=2\n", ""},
                      // Nothing after "-jreLoc": no runtime to ask.
                      NoRuntimeCase{"JreLocAsTheLastWord", "[General]\nNumber=1\n", " -jreLoc"}),
    case_name::ByName{});

}  // namespace
