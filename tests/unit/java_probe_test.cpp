// The Java version probe: the runtime's java.exe started directly, its two
// output streams captured in a temporary file of the launcher's own.
#include <functional>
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
    // Nothing of the probe's is left in the temporary folder, and nothing open.
    static void ExpectNothingLeft()
    {
        std::string temp = SimNormalize(Sim().tempPath) + "\\";
        for (const auto& [path, entry] : Sim().entries)
            EXPECT_FALSE(!entry.folder && path.compare(0, temp.size(), temp) == 0) << path << " was left";
        EXPECT_EQ(Sim().openFiles, 0);
        for (const SimCapturedStart& start : Sim().capturedStarts)
            EXPECT_EQ(start.closed, start.started);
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
    EXPECT_EQ(sim().calls, (std::vector<std::string>{"GetTempPathA", "GetTempFileNameA", "CreateProcessA",
                                                     "WaitForSingleObject", "CloseHandle", "fopen", "DeleteFileA"}));
    ExpectNothingLeft();
}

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
    SimAddFolder(sim().tempPath + "jav0001.TMP");
    SimAddFile(sim().tempPath + "jav0001.TMP\\inside.txt", "keep");
    SimAddProgram(kProgram, {{2, "fresh\r\n"}});

    EXPECT_EQ(ProbeJavaVersion(kProgram), "fresh\r\n");

    ASSERT_NE(SimFind(sim().tempPath + "commandoutput.txt"), nullptr);
    EXPECT_EQ(SimFind(sim().tempPath + "commandoutput.txt")->content, "stale: Drovane IBM x86_64\r\n");
    ASSERT_NE(SimFind(sim().tempPath + "jav0001.TMP\\inside.txt"), nullptr);
    ASSERT_EQ(sim().capturedStarts.size(), 1u);
    EXPECT_NE(SimNormalize(sim().capturedStarts[0].capturePath), SimNormalize(sim().tempPath + "jav0001.TMP"));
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
        RunCase{"EmptyQuotes", "-jreLoc \"\" -Dx=1", "", "", false, kJavaOptionSuffixDefault}),
    case_name::ByName{});

}  // namespace
