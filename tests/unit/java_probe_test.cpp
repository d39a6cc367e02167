// The Java version probe: the runtime's java.exe started directly, its two
// output streams captured in a temporary file of the launcher's own.
#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "java/java.h"
#include "launch/launch.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

constexpr const char* kProgram = "C:\\jdk\\bin\\java.exe";
// DETACHED_PROCESS: no console, so no console host process beside the runtime.
constexpr uint32_t kDetachedProcess = 0x00000008u;

class ProbeTest : public SimTest {
protected:
    // The files in the temporary folder and below, normalised.
    static std::vector<std::string> TemporaryFiles()
    {
        std::string temp = SimNormalize(Sim().tempPath) + "\\";
        std::vector<std::string> files;
        for (const auto& [path, entry] : Sim().entries)
            if (!entry.folder && path.compare(0, temp.size(), temp) == 0)
                files.push_back(path);
        return files;
    }

    // Nothing of the probe's is left in the temporary folder but the files
    // that were there before, and nothing open.
    static void ExpectNothingLeft(std::vector<std::string> before = {})
    {
        for (std::string& path : before)
            path = SimNormalize(path);
        std::sort(before.begin(), before.end());
        EXPECT_EQ(TemporaryFiles(), before);
        EXPECT_EQ(Sim().openFiles, 0);
        for (const SimCapturedStart& start : Sim().capturedStarts)
            EXPECT_EQ(start.closed, start.started);
        for (bool closed : Sim().createdFileClosed)
            EXPECT_TRUE(closed);
    }
};

TEST_F(ProbeTest, StartsTheProgramItselfAndReadsWhatItWrote)
{
    SimAddProgram(kProgram, {{2, "java version \"1.8.0\"\r\n"}});

    EXPECT_EQ(ProbeJavaVersion(kProgram), "java version \"1.8.0\"\r\n");

    ASSERT_EQ(sim().capturedStarts.size(), 1u);
    const SimCapturedStart& start = sim().capturedStarts[0];
    EXPECT_EQ(start.applicationName, kProgram);
    EXPECT_EQ(start.commandLine, "\"C:\\jdk\\bin\\java.exe\" -version");
    EXPECT_EQ(start.creationFlags, kDetachedProcess);
    EXPECT_EQ(start.waits, std::vector<uint32_t>{kProbeTimeoutMilliseconds});
    EXPECT_FALSE(start.terminated);
    // A file made anew in the temporary folder, read back and deleted.
    EXPECT_EQ(start.capturePath.rfind(sim().tempPath + "jav", 0), 0u) << start.capturePath;
    EXPECT_EQ(sim().fileOpens, std::vector<std::string>{start.capturePath});
    EXPECT_EQ(sim().deletedFiles, std::vector<std::string>{start.capturePath});
    EXPECT_EQ(sim().calls,
              (std::vector<std::string>{"GetTempPathA", "GetTickCount", "CreateFileA", "CreateProcessA",
                                        "WaitForSingleObject", "CloseHandle", "CloseHandle", "fopen", "DeleteFileA"}));
    ExpectNothingLeft();
}

// --- the capture file: the launcher's own, or none ------------------------------------

TEST(CaptureFileNameTest, IsPrefixHexDigitsAndExtensionInTheFolder)
{
    EXPECT_EQ(CaptureFileName("C:\\T\\", 1), "C:\\T\\jav1.tmp");
    EXPECT_EQ(CaptureFileName("C:\\T\\", 0x0A0F), "C:\\T\\javA0F.tmp");
    EXPECT_EQ(CaptureFileName("C:\\T\\", 0xFFFF), "C:\\T\\javFFFF.tmp");
    EXPECT_EQ(CaptureFileName("C:\\T", 0x1000), "C:\\T\\jav1000.tmp");
}

struct TakenNamesCase {
    const char* name;
    uint32_t taken;     // names taken from the first one tried on
    bool folders;       // taken by folders rather than files
    bool made;          // a capture file was made
};

class ProbeTakenNamesTest : public ProbeTest, public ::testing::WithParamInterface<TakenNamesCase> {};

// Others' files of the capture file's form are passed over, never opened,
// replaced or removed; a folder too full gives up after a bounded number of
// tries, and the run goes on without a version text.
TEST_P(ProbeTakenNamesTest, PassesOverTakenNamesAndTouchesNoneOfThem)
{
    const TakenNamesCase& c = GetParam();
    sim().tickCount = 0xFFFF * 5 + 0xFFFD;  // the first name tried: javFFFE.tmp, then javFFFF.tmp, jav1.tmp...
    std::vector<std::pair<std::string, std::string>> others;  // path, text
    for (uint32_t i = 0, unique = 0xFFFE; i < c.taken; ++i, unique = unique % 0xFFFF + 1) {
        others.emplace_back(CaptureFileName(sim().tempPath, unique), "someone else's " + std::to_string(unique));
        if (c.folders)
            SimAddFolder(others.back().first);
        else
            SimAddFile(others.back().first, others.back().second);
    }
    SimAddProgram(kProgram, {{2, "Drovane"}});

    EXPECT_EQ(ProbeJavaVersion(kProgram), c.made ? "Drovane" : "");

    EXPECT_EQ(sim().fileCreations.size(), std::min(c.taken + 1, kCaptureFileAttempts));
    ASSERT_EQ(sim().capturedStarts.size(), c.made ? 1u : 0u);
    // Only its own file was read and deleted.
    std::vector<std::string> own;
    if (c.made)
        own.push_back(sim().capturedStarts[0].capturePath);
    EXPECT_EQ(sim().fileOpens, own);
    EXPECT_EQ(sim().deletedFiles, own);
    std::vector<std::string> before;
    for (const auto& [path, text] : others) {
        const SimEntry* other = SimFind(path);
        ASSERT_NE(other, nullptr) << path;
        EXPECT_EQ(other->folder, c.folders);
        if (!c.folders) {
            EXPECT_EQ(other->content, text);
            before.push_back(path);
        }
    }
    ExpectNothingLeft(before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeTakenNamesTest,
                         ::testing::Values(TakenNamesCase{"NoneTaken", 0, false, true},
                                           TakenNamesCase{"ThreeFilesTakenAcrossTheWrap", 3, false, true},
                                           TakenNamesCase{"ThreeFoldersTaken", 3, true, true},
                                           TakenNamesCase{"AllButTheLastAttemptTaken", kCaptureFileAttempts - 1,
                                                          false, true},
                                           // As good as a full folder: the end-to-end test fills all 65,535.
                                           TakenNamesCase{"EveryNameTriedTaken", kCaptureFileAttempts, false, false}),
                         case_name::ByName{});

// Windows documents a temporary folder of at most MAX_PATH - 14 characters
// for temporary file names; the launcher checks that itself.
struct TempFolderLengthCase {
    const char* name;
    size_t length;  // as GetTempPathA gives it, closing backslash included
    bool probed;
};

class ProbeTempFolderLengthTest : public ProbeTest, public ::testing::WithParamInterface<TempFolderLengthCase> {};

TEST_P(ProbeTempFolderLengthTest, FolderLongerThanDocumentedStartsNothing)
{
    sim().tempPath = "C:\\" + std::string(GetParam().length - 4, 't') + "\\";
    ASSERT_EQ(sim().tempPath.size(), GetParam().length);
    SimAddFolder(sim().tempPath);
    // What some other program left under the name a cut call once gave.
    SimAddFile(sim().tempPath + "jav", "planted");
    SimAddProgram(kProgram, {{2, "IBM"}});

    EXPECT_EQ(ProbeJavaVersion(kProgram), GetParam().probed ? "IBM" : "");

    EXPECT_EQ(sim().capturedStarts.size(), GetParam().probed ? 1u : 0u);
    EXPECT_EQ(sim().fileCreations.size(), GetParam().probed ? 1u : 0u);
    ASSERT_NE(SimFind(sim().tempPath + "jav"), nullptr);
    EXPECT_EQ(SimFind(sim().tempPath + "jav")->content, "planted");
    ExpectNothingLeft({sim().tempPath + "jav"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeTempFolderLengthTest,
                         ::testing::Values(TempFolderLengthCase{"Of246", 246, true},
                                           TempFolderLengthCase{"Of247", 247, false},
                                           TempFolderLengthCase{"Of250", 250, false},
                                           TempFolderLengthCase{"Of255", 255, false},
                                           TempFolderLengthCase{"Of258", 258, false}),
                         case_name::ByName{});

struct CaptureCase {
    const char* name;
    std::vector<SimOutputChunk> output;
    std::string versionText;
};

class ProbeCaptureTest : public ProbeTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(ProbeCaptureTest, GivesTheFileBytesUntranslatedUpToTheFirstNul)
{
    SimAddProgram(kProgram, GetParam().output);
    EXPECT_EQ(ProbeJavaVersion(kProgram), GetParam().versionText);
    ExpectNothingLeft();
}

constexpr char kWithNul[] = "java version\0IBM";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeCaptureTest,
    ::testing::Values(
        CaptureCase{"StandardErrorOnly", {{2, "java version \"1.8.0\"\r\n64-Bit Server VM\r\n"}},
                    "java version \"1.8.0\"\r\n64-Bit Server VM\r\n"},
        CaptureCase{"StandardOutputOnly", {{1, "Drovane x86_64\n"}}, "Drovane x86_64\n"},
        CaptureCase{"BothStreamsInTheOrderWritten",
                    {{2, "first on error\r\n"}, {1, "then output\r\n"}, {2, "error again\r\n"}},
                    "first on error\r\nthen output\r\nerror again\r\n"},
        CaptureCase{"CarriageReturnsAndCtrlZStay", {{2, "a\r\n\x1a" "b\r\r\n"}}, "a\r\n\x1a" "b\r\r\n"},
        CaptureCase{"NulEndsTheText", {{2, std::string(kWithNul, sizeof kWithNul - 1)}}, "java version"},
        CaptureCase{"NothingWritten", {}, ""}),
    case_name::ByName{});

TEST_F(ProbeTest, FilesOfEarlierRunsAreNeitherReadNorTouched)
{
    // What a command interpreter once left, and a folder in its place: neither
    // is the launcher's, and neither is read, replaced or removed.
    SimAddFile(sim().tempPath + "commandoutput.txt", "stale: Drovane IBM x86_64\r\n");
    std::string firstName = CaptureFileName(sim().tempPath, sim().tickCount % 0xFFFF + 1);
    SimAddFolder(firstName);
    SimAddFile(firstName + "\\inside.txt", "keep");
    SimAddProgram(kProgram, {{2, "fresh\r\n"}});

    EXPECT_EQ(ProbeJavaVersion(kProgram), "fresh\r\n");

    ASSERT_NE(SimFind(sim().tempPath + "commandoutput.txt"), nullptr);
    EXPECT_EQ(SimFind(sim().tempPath + "commandoutput.txt")->content, "stale: Drovane IBM x86_64\r\n");
    ASSERT_NE(SimFind(firstName + "\\inside.txt"), nullptr);
    EXPECT_EQ(SimFind(firstName + "\\inside.txt")->content, "keep");
    ASSERT_EQ(sim().capturedStarts.size(), 1u);
    EXPECT_NE(SimNormalize(sim().capturedStarts[0].capturePath), SimNormalize(firstName));
    EXPECT_EQ(SimFind(sim().capturedStarts[0].capturePath), nullptr);
}

TEST_F(ProbeTest, RuntimeThatOutlivesTheBoundIsEndedAndItsTextIgnored)
{
    SimAddProgram(kProgram, {{2, "Drovane x86_64, half written"}}, /*hangs=*/true);

    EXPECT_EQ(ProbeJavaVersion(kProgram), "");

    ASSERT_EQ(sim().capturedStarts.size(), 1u);
    const SimCapturedStart& start = sim().capturedStarts[0];
    ASSERT_FALSE(start.waits.empty());
    EXPECT_EQ(start.waits[0], kProbeTimeoutMilliseconds);
    EXPECT_TRUE(start.terminated);
    EXPECT_TRUE(sim().fileOpens.empty());  // what it wrote so far is not read
    EXPECT_EQ(sim().deletedFiles.size(), 1u);
    ExpectNothingLeft();
}

// When nothing can be captured the text is empty; a capture file that was
// made is deleted.
struct FailureCase {
    const char* name;
    std::function<void()> arrange;
    bool started;       // the runtime was asked for at all
    bool fileWasMade;
};

class ProbeFailureTest : public ProbeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProbeFailureTest, GivesAnEmptyText)
{
    SimAddProgram(kProgram, {{2, "IBM 64-Bit"}});
    GetParam().arrange();

    EXPECT_EQ(ProbeJavaVersion(kProgram), "");

    EXPECT_EQ(sim().capturedStarts.size(), GetParam().started ? 1u : 0u);
    EXPECT_EQ(sim().deletedFiles.size(), GetParam().fileWasMade ? 1u : 0u);
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeFailureTest,
    ::testing::Values(
        FailureCase{"NoTemporaryDirectory", [] { Sim().tempPathFails = true; }, false, false},
        FailureCase{"TemporaryDirectoryOverItsBuffer",
                    [] {
                        Sim().tempPath = "C:\\" + std::string(kProbeTextCapacity, 't') + "\\";
                        SimAddFolder(Sim().tempPath);
                    },
                    false, false},
        FailureCase{"TemporaryDirectoryTooLongForAFileName",
                    [] {
                        Sim().tempPath = "C:\\" + std::string(250, 't') + "\\";
                        SimAddFolder(Sim().tempPath);
                    },
                    false, false},
        FailureCase{"TemporaryDirectoryGone", [] { SimRemove(Sim().tempPath); }, false, false},
        FailureCase{"TemporaryDirectoryIsAFile",
                    [] {
                        SimRemove(Sim().tempPath);
                        SimAddFile("C:\\Users\\me\\AppData\\Local\\Temp", "not a folder");
                    },
                    false, false},
        FailureCase{"ProgramNotThere", [] { SimRemove(kProgram); }, true, true},
        FailureCase{"ProgramIsAFolder",
                    [] {
                        SimRemove(kProgram);
                        SimAddFolder(kProgram);
                    },
                    true, true},
        FailureCase{"ProgramIsNoProgram", [] { SimAddFile(kProgram, "#!/bin/sh\n"); }, true, true},
        FailureCase{"NoMemory", [] { Sim().allocationFails = true; }, true, true}),
    case_name::ByName{});

// --- the whole run: what the user names is started literally, and only that ---

struct RunCase {
    const char* name;
    std::string arguments;       // after the launcher's quoted path and one space
    std::string program;         // what the probe starts; empty: nothing
    std::string versionText;     // what that program writes
    bool hangs;
    std::string_view suffix;     // the installer's Java options
};

class ProbeRunTest : public ProbeTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ProbeRunTest, StartsTheLiteralRuntimeAndForwardsTheWordsUnchanged)
{
    const RunCase& c = GetParam();
    AddTypicalMedium();
    SimRemove("D:\\stage\\Components\\tamvex.jdk");  // not needed with a location
    if (!c.program.empty() && !c.versionText.empty())
        SimAddProgram(c.program, {{2, c.versionText}}, c.hangs);

    EXPECT_EQ(RunLauncher("\"D:\\setup.exe\" " + c.arguments), 0);

    EXPECT_EQ(launcherState.jreLocGiven, 1);
    if (c.program.empty()) {
        EXPECT_TRUE(sim().capturedStarts.empty());
    } else {
        ASSERT_EQ(sim().capturedStarts.size(), 1u);
        EXPECT_EQ(sim().capturedStarts[0].applicationName, c.program);
        EXPECT_EQ(sim().capturedStarts[0].commandLine, "\"" + c.program + "\" -version");
    }
    ExpectNothingLeft();
    // Exactly one more process, the installer, given the user's words as typed.
    ASSERT_EQ(sim().processes.size(), 1u);
    const std::string& commandLine = sim().processes[0].commandLine;
    std::string tail = " " + c.arguments + std::string(c.suffix);
    ASSERT_GE(commandLine.size(), tail.size());
    EXPECT_EQ(commandLine.substr(commandLine.size() - tail.size()), tail);
    EXPECT_TRUE(sim().messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeRunTest,
    ::testing::Values(
        RunCase{"Plain", "-jreLoc C:\\jdk", "C:\\jdk\\bin\\java.exe", "Drovane", false, kJavaOptionSuffixDrovane},
        RunCase{"QuotedWithSpaces", "-jreLoc \"C:\\Program Files\\Java\\jdk1.8.0_202\" -Dx=1",
                "C:\\Program Files\\Java\\jdk1.8.0_202\\bin\\java.exe", "Drovane", false, kJavaOptionSuffixDrovane},
        RunCase{"QuotedWithoutClosingQuote", "-jreLoc \"C:\\Program Files\\jdk", "\"C:\\Program\\bin\\java.exe", "",
                false, kJavaOptionSuffixDefault},
        RunCase{"TrailingBackslash", "-jreLoc C:\\jdk\\", "C:\\jdk\\\\bin\\java.exe", "Drovane", false,
                kJavaOptionSuffixDrovane},
        RunCase{"InterpreterCharacters", "-jreLoc C:\\x&other.exe|more^%PATH%",
                "C:\\x&other.exe|more^%PATH%\\bin\\java.exe", "Drovane", false, kJavaOptionSuffixDrovane},
        RunCase{"RelativeWithAmpersand", "-jreLoc x&tools\\run.exe", "x&tools\\run.exe\\bin\\java.exe", "Drovane",
                false, kJavaOptionSuffixDrovane},
        RunCase{"StartFails", "-jreLoc C:\\nowhere", "C:\\nowhere\\bin\\java.exe", "", false,
                kJavaOptionSuffixDefault},
        RunCase{"OutlivesTheBound", "-jreLoc C:\\jdk", "C:\\jdk\\bin\\java.exe", "Drovane", true,
                kJavaOptionSuffixDefault},
        // A pair of quotes names no runtime: nothing is started at a drive root.
        RunCase{"EmptyQuotes", "-jreLoc \"\" -Dx=1", "", "", false, kJavaOptionSuffixDefault},
        // The root of the current drive, never a host named "bin".
        RunCase{"BareRoot", "-jreLoc \\", "\\bin\\java.exe", "Drovane", false, kJavaOptionSuffixDrovane},
        RunCase{"TypedAsNetworkPath", "-jreLoc \\\\host\\jdk", "\\\\host\\jdk\\bin\\java.exe", "Drovane", false,
                kJavaOptionSuffixDrovane}),
    case_name::ByName{});

// --- the runtime's program below the location -----------------------------------------

struct ProgramCase {
    const char* name;
    const char* location;
    const char* program;
};

class RuntimeProgramTest : public ::testing::TestWithParam<ProgramCase> {};

// A separator doubled by the join is read as one, except at the very start,
// where two make a network path: only a location typed that way gives one.
TEST_P(RuntimeProgramTest, JoinsWithoutMakingANetworkPath)
{
    EXPECT_EQ(RuntimeProgramOf(GetParam().location), GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeProgramTest,
    ::testing::Values(ProgramCase{"Folder", "C:\\jdk", "C:\\jdk\\bin\\java.exe"},
                      ProgramCase{"FolderWithClosingSeparator", "C:\\jdk\\", "C:\\jdk\\\\bin\\java.exe"},
                      ProgramCase{"DriveAlone", "C:", "C:\\bin\\java.exe"},
                      ProgramCase{"DriveRoot", "C:\\", "C:\\\\bin\\java.exe"},
                      ProgramCase{"BareRoot", "\\", "\\bin\\java.exe"},
                      ProgramCase{"BareRootAsSlash", "/", "/bin\\java.exe"},
                      ProgramCase{"RootedFolder", "\\jdk", "\\jdk\\bin\\java.exe"},
                      ProgramCase{"NetworkPath", "\\\\host\\share\\jdk", "\\\\host\\share\\jdk\\bin\\java.exe"},
                      ProgramCase{"TwoSeparatorsTyped", "\\\\", "\\\\\\bin\\java.exe"}),
    case_name::ByName{});

}  // namespace
