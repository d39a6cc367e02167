// The limits of the ANSI calls: a launcher path or command line the code
// page cannot spell stops the run before anything else; paths too long for
// the calls are told as a folder too deep, not as a medium without a runtime
// or for another platform.
#include <gtest/gtest.h>

#include "launch/launch.h"
#include "core/state.h"
#include "media/layout.h"
#include "platform/sim/sim.h"
#include "tests/case_name.h"
#include "tests/unit/platform_media.h"
#include "tests/unit/sim_fixture.h"

namespace {

using case_name::PrintTo;

// --- spelling ----------------------------------------------------------------------

constexpr std::string_view kRemedy =
    "Copy the installation files to a folder whose name uses only characters of that language, for example "
    "C:\\Install, and avoid such characters in arguments.";

struct LostCase {
    const char* name;
    std::string moduleFileName;         // GetModuleFileNameA, best-fit mappings applied
    const char* moduleSpelling;         // the wide name without look-alikes; nullptr: moduleFileName
    bool moduleLost;
    std::string commandLine;
    const char* commandSpelling;        // nullptr: commandLine
    bool commandLost;
    std::string firstLine;              // of the box
    std::string shown;                  // the spelled text as the box shows it
    std::vector<std::string> calls;     // every call of the run
};

class LostSpellingTest : public SimTest, public ::testing::WithParamInterface<LostCase> {};

// The medium would start its installer: only the check stops the run.
TEST_P(LostSpellingTest, StopsBeforeAnythingElseWithItsOwnBox)
{
    const LostCase& c = GetParam();
    std::string root = c.moduleFileName.substr(0, c.moduleFileName.rfind('\\') + 1);
    AddTypicalMedium(root);
    sim().moduleFileName = c.moduleFileName;
    if (c.moduleSpelling != nullptr)
        sim().moduleFileNameSpelling = c.moduleSpelling;
    sim().moduleFileNameLost = c.moduleLost;
    if (c.commandSpelling != nullptr)
        sim().commandLineSpelling = c.commandSpelling;
    sim().commandLineLost = c.commandLost;

    EXPECT_EQ(static_cast<uint32_t>(RunLauncher(c.commandLine)), 0xE0070005u);

    EXPECT_EQ(sim().calls, c.calls);
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    const SimMessageBox& box = sim().messageBoxes[0];
    EXPECT_EQ(box.title, "ERROR");
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text.substr(0, box.text.find('\n')), c.firstLine);
    EXPECT_NE(box.text.find("\n" + c.shown + "\n"), std::string::npos) << box.text;
    EXPECT_EQ(box.text.substr(box.text.size() - kRemedy.size()), kRemedy);
}

const std::string kLongArguments(1500, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, LostSpellingTest,
    ::testing::Values(
        LostCase{"FolderOutsideTheCodePage", "C:\\Users\\me\\???? ????\\setup.exe", nullptr, true,
                 "\"C:\\Users\\me\\???? ????\\setup.exe\"", nullptr, true,
                 "ERROR: The name of the folder that holds the installation files cannot be passed on.",
                 "C:\\Users\\me\\???? ????\\setup.exe",
                 {"SetDefaultDllDirectories", "GetModuleFileNameW", "MessageBoxA"}},
        // GetModuleFileNameA gives "Lukasz": a folder that exists elsewhere, or
        // not at all; the box shows what was lost.
        LostCase{"BestFitLookAlike", "D:\\Lukasz\\setup.exe", "D:\\?ukasz\\setup.exe", true,
                 "\"D:\\Lukasz\\setup.exe\"", "\"D:\\?ukasz\\setup.exe\"", true,
                 "ERROR: The name of the folder that holds the installation files cannot be passed on.",
                 "D:\\?ukasz\\setup.exe", {"SetDefaultDllDirectories", "GetModuleFileNameW", "MessageBoxA"}},
        LostCase{"ArgumentOutsideTheCodePage", "D:\\setup.exe", nullptr, false,
                 "\"D:\\setup.exe\" -jreLoc C:\\Users\\Lukasz\\jdk", "\"D:\\setup.exe\" -jreLoc C:\\Users\\?ukasz\\jdk",
                 true, "ERROR: The command line holds characters that cannot be passed on.",
                 "\"D:\\setup.exe\" -jreLoc C:\\Users\\?ukasz\\jdk",
                 {"SetDefaultDllDirectories", "GetModuleFileNameW", "GetCommandLineW", "MessageBoxA"}},
        // A box shows the start of a command line of any length.
        LostCase{"LongCommandLine", "D:\\setup.exe", nullptr, false, "\"D:\\setup.exe\" " + kLongArguments + " ?",
                 nullptr, true, "ERROR: The command line holds characters that cannot be passed on.",
                 "\"D:\\setup.exe\" " + kLongArguments.substr(0, 1000 - 15) + "...",
                 {"SetDefaultDllDirectories", "GetModuleFileNameW", "GetCommandLineW", "MessageBoxA"}}),
    case_name::ByName{});

struct KeptCase {
    const char* name;
    std::string moduleFileName;
    std::string commandLine;
    const char* childPath;
};

class KeptSpellingTest : public SimTest, public ::testing::WithParamInterface<KeptCase> {};

// Letters beyond ASCII are no fault in themselves, nor is a '?' the user typed.
TEST_P(KeptSpellingTest, RunsAsBefore)
{
    const KeptCase& c = GetParam();
    AddTypicalMedium(c.moduleFileName.substr(0, c.moduleFileName.rfind('\\') + 1));
    sim().moduleFileName = c.moduleFileName;

    EXPECT_EQ(RunLauncher(c.commandLine), 0);

    EXPECT_TRUE(sim().messageBoxes.empty());
    ASSERT_EQ(sim().processes.size(), 1u);
    EXPECT_EQ(sim().processes[0].applicationName, c.childPath);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptSpellingTest,
    ::testing::Values(KeptCase{"NonAsciiLettersOfTheCodePage", "C:\\\xDC" "bung\\setup.exe",
                               "\"C:\\\xDC" "bung\\setup.exe\"", "C:\\\\\xDC" "bung\\\\install\\\\win32\\\\setup.exe"},
                      KeptCase{"QuestionMarkTyped", "D:\\setup.exe", "\"D:\\setup.exe\" -title Why?",
                               "D:\\\\install\\\\win32\\\\setup.exe"}),
    case_name::ByName{});

// --- paths too long for the calls ----------------------------------------------

// The box for a folder too deep, in its parts.
void ExpectFolderTooLongBox(const std::string& folder, size_t pathLength)
{
    ASSERT_EQ(Sim().messageBoxes.size(), 1u);
    const SimMessageBox& box = Sim().messageBoxes[0];
    EXPECT_EQ(box.title, "ERROR");
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_EQ(box.text, "ERROR: The folder path of the installation files is too long:\n" + folder +
                            "\nA path of a file in it has " + std::to_string(pathLength) +
                            " characters as setup.exe passes it to Windows (each separator counted twice), but "
                            "Windows accepts at most 259.\nCopy the installation files to a folder with a shorter "
                            "path, for example C:\\Install, and start setup.exe from there.");
}

enum class LongPath { RuntimeProbe, PlatformFile, AllowFile };

struct LongPathCase {
    const char* name;
    LongPath which;   // the path of the medium made exactly `length` characters long
    size_t length;
    uint32_t exitCode;
    size_t shownLength;  // in the box; 0: no box
};

class LongPathTest : public SimTest, public ::testing::WithParamInterface<LongPathCase> {};

TEST_P(LongPathTest, TooLongForTheCallIsToldAsAFolderTooDeep)
{
    const LongPathCase& c = GetParam();
    // The launcher directory D:\\<folder>\\ takes the folder's length and 6.
    std::string_view relative = c.which == LongPath::RuntimeProbe   ? kRuntimeFolders[0]
                                : c.which == LongPath::PlatformFile ? kShipHomePropertiesFile
                                                                    : kShipHomeInfoFile;
    std::string folder(c.length - 6 - relative.size(), 'f');
    std::string root = "D:\\" + folder + "\\";
    AddTypicalMedium(root);
    std::string commandLine = "\"" + root + "setup.exe\"";
    if (c.which != LongPath::RuntimeProbe) {
        // Only a 32-bit medium that the allow line lets in on 64-bit Windows
        // reads that line; "-jreLoc" leaves the runtime folders unasked.
        sim().wow64 = SimWow64::Yes;
        SimAddFile(root + "stage\\shiphomeproperties.xml", ShipHomeProperties("912", "Windows x86"));
        SimAddFile(root + "stage\\shiphomeinfo.properties", std::string(kAllowLineText) + "\n");
        commandLine += " -jreLoc C:\\jdk";
    }
    sim().moduleFileName = root + "setup.exe";

    EXPECT_EQ(static_cast<uint32_t>(RunLauncher(commandLine)), c.exitCode);

    EXPECT_EQ(sim().processes.size(), c.exitCode == 0 ? 1u : 0u);
    if (c.shownLength == 0)
        EXPECT_TRUE(sim().messageBoxes.empty()) << sim().messageBoxes[0].text;
    else
        ExpectFolderTooLongBox("D:\\" + folder, c.shownLength);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongPathTest,
    ::testing::Values(
        // tamvex.jdk is found; the longer probes of missing folders do not matter.
        LongPathCase{"RuntimeProbeFits", LongPath::RuntimeProbe, 259, 0, 0},
        // None can be asked: the longest probe path, tamvex.drovane.jre's, is shown.
        LongPathCase{"RuntimeProbeTooLong", LongPath::RuntimeProbe, 260, 0xE0070006u, 268},
        // The allow line is read, so the medium is let in.
        LongPathCase{"AllowFileFits", LongPath::AllowFile, 259, 0, 0},
        LongPathCase{"AllowFileTooLong", LongPath::AllowFile, 260, 0xE0070006u, 260},
        LongPathCase{"PlatformFileTooLong", LongPath::PlatformFile, 260, 0xE0070006u, 260}),
    case_name::ByName{});

TEST_F(SimTest, NoRuntimeAndProbesWithinTheLimitIsTheUsualRefusal)
{
    // The longest probe path takes 259 characters: the folders are truly missing.
    std::string folder(259 - 6 - kRuntimeFolders[3].size(), 'f');
    sim().moduleFileName = "D:\\" + folder + "\\setup.exe";

    EXPECT_EQ(RunLauncher("\"D:\\" + folder + "\\setup.exe\""), 1);

    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text.substr(0, sim().messageBoxes[0].text.find('\n')),
              "ERROR: Provide the JDK/JRE location while launching the installer.");
}

TEST_F(SimTest, RefusalOfAnotherPlatformStaysWhenTheAllowLineCouldNotHelp)
{
    // 32-bit Windows refuses a 64-bit medium whatever the allow line says.
    std::string folder(260 - 6 - kShipHomeInfoFile.size(), 'f');
    std::string root = "D:\\" + folder + "\\";
    AddTypicalMedium(root);
    SimAddFile(root + "stage\\shiphomeproperties.xml", ShipHomeProperties("233", "Windows x64"));
    sim().moduleFileName = root + "setup.exe";

    EXPECT_EQ(RunLauncher("\"" + root + "setup.exe\""), 1);

    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text.substr(0, 27), "ERROR: This version of the ");
}

// A 32-bit medium on 64-bit Windows, one of whose platform files has a path
// of 260 characters. Only a file that did not open puts the fault on the
// folder; one that opened all the same (Wine's C runtime opens files with
// the wide calls) was read, and what it says decides.
struct OpenedLongPathCase {
    const char* name;
    LongPath which;
    bool fopenTakesLongPaths;
    bool allowLine;  // in stage\shiphomeinfo.properties
    uint32_t exitCode;
};

class OpenedLongPathTest : public SimTest, public ::testing::WithParamInterface<OpenedLongPathCase> {};

TEST_P(OpenedLongPathTest, FolderIsBlamedOnlyForAFileThatDidNotOpen)
{
    const OpenedLongPathCase& c = GetParam();
    std::string_view relative = c.which == LongPath::PlatformFile ? kShipHomePropertiesFile : kShipHomeInfoFile;
    std::string folder(260 - 6 - relative.size(), 'f');
    std::string root = "D:\\" + folder + "\\";
    AddTypicalMedium(root);
    SimAddFile(root + "stage\\shiphomeproperties.xml", ShipHomeProperties("912", "Windows x86"));
    SimAddFile(root + "stage\\shiphomeinfo.properties", c.allowLine ? std::string(kAllowLineText) + "\n" : "x=1\n");
    SimAddFile(root + "stage\\disk.label", DiskLabel("TamvexKit 12c"));
    sim().wow64 = SimWow64::Yes;
    sim().fopenTakesLongPaths = c.fopenTakesLongPaths;
    sim().moduleFileName = root + "setup.exe";

    EXPECT_EQ(static_cast<uint32_t>(RunLauncher("\"" + root + "setup.exe\" -jreLoc C:\\jdk")), c.exitCode);

    if (c.exitCode == 0) {
        EXPECT_TRUE(sim().messageBoxes.empty());
        ASSERT_EQ(sim().processes.size(), 1u);
        EXPECT_EQ(sim().processes[0].applicationName, "D:\\\\" + folder + "\\\\install\\\\win32\\\\setup.exe");
        return;
    }
    EXPECT_TRUE(sim().processes.empty());
    if (c.exitCode == kExitFolderTooLong) {
        ExpectFolderTooLongBox("D:\\" + folder, 260);
        return;
    }
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text.substr(0, sim().messageBoxes[0].text.find('\n')),
              "ERROR: This version of the TamvexKit 12c installer requires a Windows x86 operating system.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenedLongPathTest,
    ::testing::Values(
        OpenedLongPathCase{"PlatformFileNotOpened", LongPath::PlatformFile, false, false, kExitFolderTooLong},
        OpenedLongPathCase{"PlatformFileOpenedIsRefused", LongPath::PlatformFile, true, false, 1},
        OpenedLongPathCase{"PlatformFileOpenedAndAllowed", LongPath::PlatformFile, true, true, 0},
        OpenedLongPathCase{"AllowFileNotOpened", LongPath::AllowFile, false, true, kExitFolderTooLong},
        OpenedLongPathCase{"AllowFileOpenedWithoutTheLineIsRefused", LongPath::AllowFile, true, false, 1},
        OpenedLongPathCase{"AllowFileOpenedWithTheLine", LongPath::AllowFile, true, true, 0}),
    case_name::ByName{});

struct ChildPathCase {
    const char* name;
    size_t length;  // of the child path, as passed
    bool started;
};

class ChildPathLengthTest : public SimTest, public ::testing::WithParamInterface<ChildPathCase> {};

// Under Wine (whose C runtime opens files of any path length) the platform
// check passes; CreateProcessA would refuse the path with "File not found",
// or crash on a very long one, so it is not asked at all.
TEST_P(ChildPathLengthTest, InstallerPathTooLongSaysSo)
{
    const ChildPathCase& c = GetParam();
    std::string folder(c.length - 6 - kInstaller32.size(), 'f');
    std::string directory = "D:\\\\" + folder + "\\\\";
    std::string childPath = directory + std::string(kInstaller32);
    ASSERT_EQ(childPath.size(), c.length);
    SimAddFile(childPath, "MZ");
    launcherState.argumentText = " ";

    uint32_t result = StartChildAndWait(directory, kInstaller32);

    ASSERT_EQ(sim().processes.size(), c.started ? 1u : 0u);
    if (c.started) {
        EXPECT_EQ(result, 0u);
        EXPECT_TRUE(sim().messageBoxes.empty());
        return;
    }
    EXPECT_EQ(result, 0xE0070004u);
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].text,
              "ERROR: The installer could not be started.\nD:\\" + folder + "\\install\\win32\\setup.exe" +
                  "\nThe path is too long for Windows: it has " + std::to_string(c.length) +
                  " characters as setup.exe passes it to Windows (each separator counted twice), but Windows "
                  "accepts at most 259.\nCopy the installation files to a folder with a shorter path, for example "
                  "C:\\Install, and start setup.exe from there.");
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildPathLengthTest,
                         ::testing::Values(ChildPathCase{"Fits", 259, true}, ChildPathCase{"TooLong", 260, false}),
                         case_name::ByName{});

// --- the simulated Windows keeps the same limit ----------------------------------

enum class AnsiCall {
    GetFileAttributes,
    Fopen,
    GetPrivateProfileString,
    LoadLibraryEx,
    CreateProcess,
    ProbeStart,
    CreateNewFile
};

struct SimLimitCase {
    const char* name;
    AnsiCall call;
};

class SimPathLimitTest : public SimTest, public ::testing::WithParamInterface<SimLimitCase> {};

// mediacheck predicts from these answers: each call the launcher makes with
// a path takes 259 characters, doubled separators counted, and refuses 260.
TEST_P(SimPathLimitTest, EachCallTakes259CharactersAndRefuses260)
{
    for (size_t length : {size_t{259}, size_t{260}}) {
        ResetSim();
        std::string path = "C:\\\\" + std::string(length - 9, 'p') + "\\\\t.x";
        ASSERT_EQ(path.size(), length);
        SimAddLibrary(path, {{1, "notice"}});
        Sim().entries[SimNormalize(path)].content = "MZ\n[General]\nNumber=7\n";
        bool accepted = false;
        switch (GetParam().call) {
        case AnsiCall::GetFileAttributes:
            accepted = SysGetFileAttributes(path.c_str()) != kInvalidFileAttributes;
            break;
        case AnsiCall::Fopen:
            if (SysFile* file = SysFileOpen(path.c_str())) {
                SysFileClose(file);
                accepted = true;
            }
            break;
        case AnsiCall::GetPrivateProfileString: {
            char value[8] = {};
            SysGetPrivateProfileString("General", "Number", "", value, sizeof value, path.c_str());
            accepted = std::string_view(value) == "7";
            break;
        }
        case AnsiCall::LoadLibraryEx:
            accepted = SysLoadResourceLibrary(path.c_str()) != nullptr;
            break;
        case AnsiCall::CreateProcess: {
            char commandLine[] = " ";
            ProcessHandle process = nullptr;
            accepted = SysCreateProcess(path.c_str(), commandLine, false, 0, nullptr, StartupRecord{}, &process);
            break;
        }
        case AnsiCall::ProbeStart: {
            char commandLine[] = " -version";
            ProcessHandle process = nullptr;
            accepted = SysStartCapturedProcess(path.c_str(), commandLine, 0, SysCreateNewFile("C:\\capture.tmp"),
                                               &process);
            break;
        }
        case AnsiCall::CreateNewFile: {
            SimRemove(path);
            FileHandle file = SysCreateNewFile(path.c_str());
            accepted = file != nullptr;
            break;
        }
        }
        EXPECT_EQ(accepted, length == 259) << length << " characters";
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, SimPathLimitTest,
                         ::testing::Values(SimLimitCase{"GetFileAttributesA", AnsiCall::GetFileAttributes},
                                           SimLimitCase{"fopen", AnsiCall::Fopen},
                                           SimLimitCase{"GetPrivateProfileStringA", AnsiCall::GetPrivateProfileString},
                                           SimLimitCase{"LoadLibraryExA", AnsiCall::LoadLibraryEx},
                                           SimLimitCase{"CreateProcessA", AnsiCall::CreateProcess},
                                           SimLimitCase{"CreateProcessAOfTheProbe", AnsiCall::ProbeStart},
                                           SimLimitCase{"CreateFileA", AnsiCall::CreateNewFile}),
                         case_name::ByName{});

}  // namespace
