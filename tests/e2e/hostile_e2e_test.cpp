// Hostile media and command lines under Wine: every run ends with an outcome
// of the launcher's table or a clear "ERROR" box, never a crash or a hang,
// within a bounded time; and the launcher loads no DLL from the medium, the
// current directory or the PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/outcomes.h"
#include "tests/case_name.h"
#include "tools/mediacheck/tests/pe_builder.h"
#include "wine_harness.h"

namespace {

using case_name::PrintTo;

constexpr uint32_t kExitNotStarted = 0xE0070004u;
constexpr int kBoundSeconds = 60;

std::string Noise(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string LongLines(size_t lines, size_t length, char fill)
{
    std::string text;
    for (size_t i = 0; i < lines; ++i)
        text += std::string(length, static_cast<char>(fill + i % 5)) + "\r\n";
    return text;
}

// The outcomes a run may end with, and that its box and report agree.
void ExpectAnOutcome(const LaunchResult& result)
{
    ASSERT_EQ(result.problem, "");
    const uint32_t code = result.exitCode;
    ASSERT_LE(result.messageBoxes.size(), 1u);
    if (result.messageBoxes.empty()) {
        EXPECT_EQ(code, 0u) << "no box: the installer ran and ended";
        EXPECT_EQ(result.stdoutBytes, "\r\nWAIT_OBJECT_0\r\n");
        EXPECT_EQ(result.stubRecords.size(), 1u);
        return;
    }
    const MessageBoxCall& box = result.messageBoxes[0];
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_TRUE(result.stubRecords.empty());
    EXPECT_EQ(result.stdoutBytes, "");
    if (box.title == "TamvexKit") {
        EXPECT_TRUE(code == 0xE0070000u || code == 0xE0070001u || code == 0xE0070002u || code == 0xE0070003u)
            << std::hex << code;
    } else {
        EXPECT_EQ(box.title, "ERROR");
        EXPECT_EQ(box.text.rfind("ERROR: ", 0), 0u) << box.text;
        EXPECT_TRUE(code == 1 || code == kExitNotStarted) << std::hex << code;
    }
}

struct HostileMedium {
    const char* name;
    void (*arrange)(const WineFolder& medium);
    // What the run must end with; nothing: any outcome of the table.
    std::optional<uint32_t> exitCode;
    std::optional<std::string> boxTitle;
};

const HostileMedium kHostileMedia[] = {
    {"NoiseInEveryDataFile",
     [](const WineFolder& medium) {
         WriteMediumFile(medium, "stage\\disk.label", Noise(10'000'000, 1));
         WriteMediumFile(medium, "stage\\shiphomeproperties.xml", Noise(10'000'000, 2));
         WriteMediumFile(medium, "stage\\shiphomeinfo.properties", Noise(10'000'000, 3));
         WriteMediumFile(medium, "install\\setupus.dll", Noise(10'000'000, 4));
     },
     std::nullopt, std::nullopt},
    {"NoiseAsTheWrongDiskNoticeLibrary",
     [](const WineFolder& medium) {
         WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n");
         WriteMediumFile(medium, "install\\setupus.dll", Noise(10'000'000, 5));
         WriteMediumFile(medium, "install\\setupUS.dll", Noise(4096, 6));
     },
     0xE0070001u, "TamvexKit"},
    {"LinesOf5000Characters",
     [](const WineFolder& medium) {
         WriteMediumFile(medium, "stage\\disk.label", LongLines(6, 5000, 'a'));
         WriteMediumFile(medium, "stage\\shiphomeproperties.xml", LongLines(6, 5000, 'k'));
         WriteMediumFile(medium, "stage\\shiphomeinfo.properties", LongLines(6, 5000, 'p'));
     },
     1u, "ERROR"},
    {"DiskLabelIsAFolder",
     [](const WineFolder& medium) {
         RemoveMediumPath(medium, "stage\\disk.label");
         AddMediumFolder(medium, "stage\\disk.label");
     },
     0u, std::nullopt},
    {"InstallerIsAFolder",
     [](const WineFolder& medium) {
         RemoveMediumPath(medium, "install\\win32\\setup.exe");
         AddMediumFolder(medium, "install\\win32\\setup.exe");
     },
     kExitNotStarted, "ERROR"},
    {"InstallerIsATextFile",
     [](const WineFolder& medium) {
         WriteMediumFile(medium, "install\\win32\\setup.exe", "@echo off\r\necho not a program\r\n");
     },
     kExitNotStarted, "ERROR"},
    {"InstallerIsNoise",
     [](const WineFolder& medium) { WriteMediumFile(medium, "install\\win32\\setup.exe", Noise(100'000, 7)); },
     kExitNotStarted, "ERROR"},
    // The size of the block is the library's word too: the walk ends where
    // the library's mapping does, and string 1 reaching past it is missing.
    {"NoticeLibraryWhoseBlockAndStringBothLie",
     [](const WineFolder& medium) {
         WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n");
         WriteMediumFile(medium, "install\\setupus.dll", LibraryClaiming(u"Disk %s", 0x7FFFFFF0, 0xFFFF));
     },
     kExitNoticeNoString, "TamvexKit"},
    {"NoticeLibraryWhoseBlockLiesAroundAGoodString",
     [](const WineFolder& medium) {
         WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n");
         WriteMediumFile(medium, "install\\setupus.dll", LibraryClaiming(u"Disk %s", 0x7FFFFFF0));
     },
     kExitNoticeLocalized, "TamvexKit"},
};

class HostileMediumTest : public ::testing::TestWithParam<HostileMedium> {};

TEST_P(HostileMediumTest, EndsWithAnOutcomeInBoundedTime)
{
    const HostileMedium& c = GetParam();
    WineFolder medium = CreateMedium(std::string("hostile-") + c.name);
    AddTypicalMedium(medium);
    c.arrange(medium);
    LaunchRequest request = LaunchFrom(medium);
    request.timeoutSeconds = kBoundSeconds;

    LaunchResult result = RunLauncher(request);

    ExpectAnOutcome(result);
    if (c.exitCode) {
        EXPECT_EQ(result.exitCode, *c.exitCode);
    }
    if (c.boxTitle) {
        ASSERT_EQ(result.messageBoxes.size(), 1u);
        EXPECT_EQ(result.messageBoxes[0].title, *c.boxTitle);
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileMediumTest, ::testing::ValuesIn(kHostileMedia),
                         case_name::ByName{});

TEST(HostileRun, CommandLineOf30000CharactersReachesTheInstallerWhole)
{
    WineFolder medium = CreateMedium("hostile-long-command-line");
    AddTypicalMedium(medium);
    LaunchRequest request = LaunchFrom(medium);
    std::string arguments = "-Dfirst=1";
    while (arguments.size() < 30000)
        arguments += " -Dopt" + std::to_string(arguments.size()) + "=x";
    request.commandLine += " " + arguments;
    request.timeoutSeconds = kBoundSeconds;

    LaunchResult result = RunLauncher(request);

    ExpectAnOutcome(result);
    EXPECT_EQ(result.exitCode, 0u);
    ASSERT_EQ(result.stubRecords.size(), 1u);
    const std::string& received = result.stubRecords[0].commandLine;
    // The whole argument part, after the runs hoisted from its first 2047
    // characters, then the Java options.
    const std::string suffix = " -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ";
    EXPECT_EQ(received.substr(received.size() - suffix.size()), suffix);
    size_t argumentsAt = received.size() - suffix.size() - arguments.size();
    EXPECT_EQ(received.substr(argumentsAt, arguments.size()), arguments);
    EXPECT_EQ(received.rfind("-Dfirst=1 -Dopt9=x ", 0), 0u);
    EXPECT_LE(argumentsAt, 2048u + 1);
}

TEST(HostileRun, CommandLineBeyondWhatWindowsStartsIsReported)
{
    WineFolder medium = CreateMedium("hostile-too-long-command-line");
    AddTypicalMedium(medium);
    LaunchRequest request = LaunchFrom(medium);
    // Room for the launcher's own start, not for the installer's with its
    // hoisted run and Java options.
    request.commandLine += " -D" + std::string(2000, 'y') + " ";
    request.commandLine += std::string(32000 - request.commandLine.size(), 'x');
    request.timeoutSeconds = kBoundSeconds;

    LaunchResult result = RunLauncher(request);

    ExpectAnOutcome(result);
    EXPECT_EQ(result.exitCode, kExitNotStarted);
}

struct TempCase {
    const char* name;
    void (*arrange)(const WineFolder& scratch);
    const char* temp;  // TEMP and TMP for the launcher
};

class UnwritableTempTest : public ::testing::TestWithParam<TempCase> {};

TEST_P(UnwritableTempTest, VersionProbeGivesNothingAndTheRunGoesOn)
{
    const TempCase& c = GetParam();
    WineFolder medium = CreateMedium(std::string("hostile-temp-") + c.name);
    AddTypicalMedium(medium);
    WineFolder scratch = ScratchFolder(std::string("hostile-temp-") + c.name);
    c.arrange(scratch);
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " -jreLoc C:\\nowhere\\jdk";
    std::string temp = scratch.windowsPath + "\\" + c.temp;
    request.environment = {"TEMP=" + temp, "TMP=" + temp};
    request.timeoutSeconds = kBoundSeconds;

    LaunchResult result = RunLauncher(request);

    ExpectAnOutcome(result);
    EXPECT_EQ(result.exitCode, 0u);
    ASSERT_EQ(result.stubRecords.size(), 1u);
    // Nothing was learnt of the runtime: the options for an unknown vendor.
    const std::string& received = result.stubRecords[0].commandLine;
    EXPECT_NE(received.find("-XX:MaxPermSize=512m"), std::string::npos) << received;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, UnwritableTempTest,
    ::testing::Values(TempCase{"Missing", [](const WineFolder&) {}, "missing"},
                      TempCase{"AFile",
                               [](const WineFolder& scratch) { WriteMediumFile(scratch, "afile", "not a folder"); },
                               "afile"}),
    case_name::ByName{});

// --- the version probe against long names and a crowded temporary folder ------------

// A test runtime that says it is Drovane's, in folder.
void PlaceRuntime(const WineFolder& folder)
{
    CopyBuiltFile("tests/e2e/helpers/java.exe", folder, "bin\\java.exe");
    WriteMediumFile(folder, "bin\\fake-java-output.txt", "2 Drovane JVM\\r\\n");
}

const std::string kDefaultSuffix = " -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ";
const std::string kDrovaneSuffix = " -J -mx512m -Dtamvex.installer.appendjre=true ";

// The launcher's traced starts of a program other than the installer.
std::vector<std::string> RuntimeStarts(const LaunchResult& result)
{
    std::vector<std::string> names;
    for (const TracedCall& call : LauncherCalls(result, "CreateProcessA"))
        if (!call.arguments.empty() && !call.arguments[0].text.ends_with("setup.exe"))
            names.push_back(call.arguments[0].text);
    return names;
}

struct LongLocationCase {
    const char* name;
    std::string location;  // after "-jreLoc "; "<jre>" stands for the test runtime's folder
    bool asked;            // the runtime is started
};

class LongLocationTest : public ::testing::TestWithParam<LongLocationCase> {};

// CreateProcessA takes at most 259 characters for the program; Wine was seen
// to crash inside the call on about a thousand. Past the limit the runtime is
// not started and the run goes on as for any runtime that cannot be.
TEST_P(LongLocationTest, ProgramPathOverTheLimitStartsNoRuntime)
{
    const LongLocationCase& c = GetParam();
    WineFolder medium = CreateMedium(std::string("hostile-location-") + c.name);
    AddTypicalMedium(medium);
    WineFolder runtime = CreateMedium("hostile-jre");
    PlaceRuntime(runtime);
    std::string location = c.location;
    if (size_t at = location.find("<jre>"); at != std::string::npos)
        location.replace(at, 5, runtime.windowsPath);
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " -jreLoc " + location;
    request.timeoutSeconds = kBoundSeconds;

    LaunchResult result = RunLauncher(request);

    ExpectAnOutcome(result);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(RuntimeStarts(result).size(), c.asked ? 1u : 0u);
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(" -jreLoc " + location +
                                                            (c.asked ? kDrovaneSuffix : kDefaultSuffix)));
}

std::string DotSteps(int count)
{
    std::string steps;
    for (int i = 0; i < count; ++i)
        steps += ".\\";
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, LongLocationTest,
    ::testing::Values(LongLocationCase{"ShortSpelling", "<jre>", true},
                      LongLocationCase{"OneThousandAndForty", "C:\\" + std::string(1037, 'a'), false},
                      LongLocationCase{"ExistingRuntimeSpelledLong", "<jre>\\" + DotSteps(510), false}),
    case_name::ByName{});

// A temporary folder holding every name of the capture file's form, each a
// file of somebody else's: none is opened, overwritten or deleted, and the
// launcher gives up after a few tries instead of searching for long.
TEST(HostileRun, FullTemporaryFolderCostsNobodysFileAndNoTime)
{
    WineFolder medium = CreateMedium("hostile-full-temp");
    AddTypicalMedium(medium);
    WineFolder runtime = CreateMedium("hostile-full-temp-jre");
    PlaceRuntime(runtime);
    WineFolder temp = ScratchFolder("hostile-full-temp");
    std::filesystem::remove_all(temp.unixPath);
    std::filesystem::create_directories(temp.unixPath);
    auto nameOf = [](unsigned unique) {
        char name[16];
        std::snprintf(name, sizeof name, "jav%X.tmp", unique);
        return std::string(name);
    };
    auto textOf = [](unsigned unique) { return "somebody's file " + std::to_string(unique) + "\r\n"; };
    for (unsigned unique = 0; unique <= 0xFFFF; ++unique)
        WriteMediumFile(temp, nameOf(unique), textOf(unique));
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " -jreLoc " + runtime.windowsPath;
    request.environment = {"TEMP=" + temp.windowsPath, "TMP=" + temp.windowsPath};
    request.timeoutSeconds = kBoundSeconds;

    auto start = std::chrono::steady_clock::now();
    LaunchResult result = RunLauncher(request);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ExpectAnOutcome(result);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(RuntimeStarts(result).empty());
    EXPECT_TRUE(LauncherCalls(result, "DeleteFileA").empty());
    EXPECT_LE(LauncherCalls(result, "CreateFileA").size(), 64u);
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(kDefaultSuffix));
    EXPECT_LT(seconds, 15.0) << "the whole run, Wine's start included";
    size_t count = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(temp.unixPath)) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 0x10000u);
    for (unsigned unique = 0; unique <= 0xFFFF; ++unique)
        ASSERT_EQ(ReadWholeFile(temp.unixPath + "/" + nameOf(unique)).value_or("(gone)"), textOf(unique)) << unique;
}

struct LongTempCase {
    const char* name;
    size_t length;  // of the folder, without its closing backslash
};

class LongTempFolderTest : public ::testing::TestWithParam<LongTempCase> {};

// Windows documents at most MAX_PATH - 14 characters for a folder to make
// temporary files in; Wine does not enforce it and writes past its buffer.
// The launcher checks it itself: nothing is made, nothing started, and a
// file of the name a cut call once gave is left alone.
TEST_P(LongTempFolderTest, FolderTooLongForATemporaryFileIsNotUsed)
{
    const LongTempCase& c = GetParam();
    WineFolder medium = CreateMedium(std::string("hostile-long-temp-") + c.name);
    AddTypicalMedium(medium);
    WineFolder runtime = CreateMedium(std::string("hostile-long-temp-jre-") + c.name);
    PlaceRuntime(runtime);
    std::string prefix = std::string("long-temp-") + c.name + "\\";
    size_t rest = c.length - (std::string("C:\\e2e\\").size() + prefix.size());
    std::string relative = prefix + std::string(rest / 2, 't') + "\\" + std::string(rest - rest / 2 - 1, 'u');
    WineFolder temp = ScratchFolder(relative);
    ASSERT_EQ(temp.windowsPath.size(), c.length);
    std::filesystem::remove_all(temp.unixPath);
    std::filesystem::create_directories(temp.unixPath);
    WriteMediumFile(temp, "jav", "planted\r\n");
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " -jreLoc " + runtime.windowsPath;
    request.environment = {"TEMP=" + temp.windowsPath, "TMP=" + temp.windowsPath};
    request.timeoutSeconds = kBoundSeconds;

    LaunchResult result = RunLauncher(request);

    ExpectAnOutcome(result);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(RuntimeStarts(result).empty());
    EXPECT_TRUE(LauncherCalls(result, "CreateFileA").empty());
    EXPECT_TRUE(LauncherCalls(result, "GetTempFileNameA").empty());
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(temp.unixPath))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"jav"});
    EXPECT_EQ(ReadWholeFile(temp.unixPath + "/jav").value_or("(gone)"), "planted\r\n");
}

INSTANTIATE_TEST_SUITE_P(Hostile, LongTempFolderTest,
                         ::testing::Values(LongTempCase{"Of250", 250}, LongTempCase{"Of255", 255},
                                           LongTempCase{"Of258", 258}),
                         case_name::ByName{});

struct BareRootCase {
    const char* name;
    const char* location;
    const char* program;  // the runtime's program the launcher starts
    bool answers;         // the runtime at the drive's root answers under Wine
};

class BareRootTest : public ::testing::TestWithParam<BareRootCase> {
protected:
    void TearDown() override { UnmapDrive('r'); }
};

// A bare root names the current drive's root. Joined naively to
// "\\bin\\java.exe" it would be "\\\\bin\\java.exe", a network path to a host
// named "bin", which Windows would offer the user's credentials.
TEST_P(BareRootTest, IsTheRootOfTheCurrentDriveNeverAHost)
{
    const BareRootCase& c = GetParam();
    WineFolder medium = CreateMedium(std::string("hostile-bare-root-") + c.name);
    AddTypicalMedium(medium);
    WineFolder drive = ScratchFolder(std::string("bare-root-drive-") + c.name);
    PlaceRuntime(drive);
    WineFolder root = MapDrive('r', drive);
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += std::string(" -jreLoc ") + c.location;
    request.currentDirectory = root.windowsPath + "\\";
    request.timeoutSeconds = kBoundSeconds;

    LaunchResult result = RunLauncher(request);

    ExpectAnOutcome(result);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(RuntimeStarts(result), std::vector<std::string>{c.program});
    // No start of anything whose name begins with two separators.
    for (const TracedCall& call : LauncherCalls(result, "CreateProcessA")) {
        ASSERT_FALSE(call.arguments.empty());
        EXPECT_LT(call.arguments[0].text.find_first_not_of("\\/"), 2u) << call.arguments[0].text;
    }
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(c.answers ? kDrovaneSuffix : kDefaultSuffix))
        << result.stubRecords[0].commandLine;
}

INSTANTIATE_TEST_SUITE_P(Hostile, BareRootTest,
                         ::testing::Values(BareRootCase{"Backslash", "\\", "\\bin\\java.exe", true},
                                           // Wine takes a name that begins with a slash for a Unix path.
                                           BareRootCase{"Slash", "/", "/bin\\java.exe", false}),
                         case_name::ByName{});

// DLLs a planted copy could be mistaken for, left beside the launcher, in the
// current directory and on the PATH. Not msvcrt.dll and kernelbase.dll: the
// launcher's imports and theirs are mapped before it runs, and Windows takes
// them from its list of known DLLs in the system folder, wherever the program
// lies; Wine has no such list and prefers a copy beside the program, which
// says nothing about the launcher.
const char* const kPlantedNames[] = {"version.dll", "uxtheme.dll", "dwmapi.dll", "cryptbase.dll",
                                     "imm32.dll",   "shlwapi.dll", "user32.dll", "gdi32.dll"};

TEST(HostileRun, LoadsNoDllFromTheMediumTheCurrentDirectoryOrThePath)
{
    WineFolder medium = CreateMedium("hostile-planted");
    AddTypicalMedium(medium);
    WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n");  // the notice path loads a library
    CopyBuiltFile("tests/e2e/helpers/resources/notice_english.dll", medium, "install\\setupus.dll");
    WineFolder caller = ScratchFolder("hostile-planted-caller");
    WineFolder path = ScratchFolder("hostile-planted-path");
    for (const char* name : kPlantedNames)
        for (const WineFolder* folder : {&medium, &caller, &path})
            CopyBuiltFile("tests/e2e/helpers/resources/notice_with_code.dll", *folder, name);
    LaunchRequest request = LaunchFrom(medium);
    request.currentDirectory = caller.windowsPath;
    request.environment = {"PATH=" + path.windowsPath + ";C:\\windows\\system32;C:\\windows"};
    request.timeoutSeconds = kBoundSeconds;

    LaunchResult result = RunLauncher(request);

    ExpectAnOutcome(result);
    EXPECT_EQ(result.exitCode, 0xE0070000u);  // the notice from the medium's library, shown as data

    // The loader's own account of every module the launcher's process mapped.
    std::string trace = ReadTraceFile(result);
    std::vector<std::string> loaded = LoadedModules(trace, result.pid);
    EXPECT_FALSE(loaded.empty()) << "no loader lines in the trace";
    for (const std::string& module : loaded) {
        std::string lower = module;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        bool system = lower.rfind("c:\\windows\\system32\\", 0) == 0;
        bool self = lower == "c:\\e2e\\media\\hostile-planted\\setup.exe";
        EXPECT_TRUE(system || self) << "loaded from outside the system folder: " << module;
    }
}

}  // namespace
