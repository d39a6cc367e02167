// The run as a whole: order of the steps, flavour choice and outcomes.
#include <algorithm>

#include "launch/launch.h"
#include "media/layout.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

TEST_F(SimTest, TypicalRunStartsTheInstallerAndReportsTheWait)
{
    AddTypicalMedium();
    // Windows answers 64-bit and no -jreLoc is given, so the 64-bit flavour is chosen, as in the
    // FlavourTest rows; hence win64 in the expected name.
    sim().wow64 = SimWow64::Yes;
    sim().moduleFileName = "D:\\setup.exe";

    int exitCode = RunLauncher("\"D:\\setup.exe\"");

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(sim().processes.size(), 1u);
    const SimProcessStart& child = sim().processes[0];
    // The launcher directory keeps doubled separators and the flavour path is joined to it, so the
    // expected name has them at every join; the error box in StartFailureTest shows the same kind
    // of path with single ones.
    EXPECT_EQ(child.applicationName, "D:\\\\install\\\\win64\\\\setup.exe");
    // Compared byte for byte, so the two leading spaces and the trailing one belong to the
    // expected command line.
    EXPECT_EQ(child.commandLine, "  -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ");
    EXPECT_FALSE(child.inheritHandles);
    EXPECT_EQ(child.creationFlags, 0x04000000u);
    // No directory is passed, so the child starts in the launcher's own current directory.
    EXPECT_FALSE(child.hasCurrentDirectory);
    // The run waits exactly once, with exactly this timeout argument.
    EXPECT_EQ(sim().waits, std::vector<uint32_t>{0xFFFFFFFFu});
    // The report is the wait result's name between line feeds; WaitReportTest covers the other
    // results.
    EXPECT_EQ(sim().standardOutput, "\nWAIT_OBJECT_0\n");
    EXPECT_TRUE(sim().messageBoxes.empty());
}

TEST_F(SimTest, DllSearchIsRestrictedFirstThenTheSpellingCheckedAndSuccessShowsNoBox)
{
    AddTypicalMedium();

    EXPECT_EQ(RunLauncher("\"D:\\setup.exe\""), 0);

    // At least four entries, so the indexed checks below cannot read past the end of the record.
    ASSERT_GE(sim().calls.size(), 4u);
    EXPECT_EQ(sim().calls[0], "SetDefaultDllDirectories");  // before anything can load a library
    // Then whether the ANSI calls can spell the launcher's path and the
    // command line, before the command line is read for any step.
    EXPECT_EQ(sim().calls[1], "GetModuleFileNameW");
    EXPECT_EQ(sim().calls[2], "GetCommandLineW");
    EXPECT_EQ(sim().calls[3], "GetCommandLineA");
    // The wide command line is read exactly once, so every later step works from that first read.
    EXPECT_EQ(std::count(sim().calls.begin(), sim().calls.end(), "GetCommandLineW"), 1);
    // A successful run never calls MessageBoxA at all, which is stricter than the empty box record
    // below.
    EXPECT_EQ(std::count(sim().calls.begin(), sim().calls.end(), "MessageBoxA"), 0);
    EXPECT_TRUE(sim().messageBoxes.empty());
    EXPECT_EQ(sim().calls.back(), "printf");  // the wait report ends the run
}

// One row: Windows' answer, the two launcherState fields the choice reads, and the flavour path
// expected back.
struct FlavourCase {
    const char* name;
    SimWow64 wow64;
    int jreLocGiven;
    int jvm64Bit;
    std::string_view expected;
};

class FlavourTest : public SimTest, public ::testing::WithParamInterface<FlavourCase> {};

// Only the flavour choice runs here, on launcherState fields set directly, not a whole launch.
TEST_P(FlavourTest, ChoosesFromWindowsAndRuntimeBitness)
{
    sim().wow64 = GetParam().wow64;
    launcherState.jreLocGiven = GetParam().jreLocGiven;
    launcherState.jvm64Bit = GetParam().jvm64Bit;
    EXPECT_EQ(ChooseInstallerFlavour(), GetParam().expected);
    // The runtime's bitness comes from launcherState alone: whatever the row, IsWow64Process is
    // the single call made.
    EXPECT_EQ(sim().calls, std::vector<std::string>{"IsWow64Process"});  // asked first, always
}

// On 32-bit Windows, including when the function is missing or the call fails, the 32-bit flavour
// wins whatever the runtime; on 64-bit Windows only a given runtime that is not 64-bit, as in the
// last row, turns the choice back to 32-bit.
INSTANTIATE_TEST_SUITE_P(Cases, FlavourTest,
                         ::testing::Values(FlavourCase{"Windows32", SimWow64::No, 0, 0, kInstaller32},
                                           FlavourCase{"Windows32Runtime64", SimWow64::No, 1, 1, kInstaller32},
                                           FlavourCase{"NoIsWow64Process", SimWow64::FunctionMissing, 1, 1, kInstaller32},
                                           FlavourCase{"IsWow64ProcessFails", SimWow64::CallFails, 0, 0, kInstaller32},
                                           FlavourCase{"Windows64", SimWow64::Yes, 0, 0, kInstaller64},
                                           FlavourCase{"Windows64Runtime64", SimWow64::Yes, 1, 1, kInstaller64},
                                           FlavourCase{"Windows64Runtime32", SimWow64::Yes, 1, 0, kInstaller32}),
                         case_name::ByName{});

TEST_F(SimTest, ExitCodeIsTheWaitResultAndNothingIsAskedOfTheInstallerAfterIt)
{
    // The child's exit code is never read: after the wait only its report
    // is written. A result no other step gives: only the wait's own reaches
    // the exit code.
    AddTypicalMedium();
    sim().waitResult = 0x81;
    EXPECT_EQ(RunLauncher("D:\\setup.exe"), 0x81);
    auto wait = std::find(sim().calls.begin(), sim().calls.end(), "WaitForSingleObject");
    ASSERT_NE(wait, sim().calls.end());
    // From the wait onwards the call record holds printf and nothing else.
    EXPECT_EQ(std::vector<std::string>(wait + 1, sim().calls.end()), std::vector<std::string>{"printf"});
}

struct WaitCase {
    const char* name;
    uint32_t waitResult;
    const char* report;
};

class WaitReportTest : public SimTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitReportTest, ExitCodeIsTheWaitResultAndTheReportNamesIt)
{
    AddTypicalMedium();
    sim().waitResult = GetParam().waitResult;
    // RunLauncher returns int; the cast compares bit patterns, so rows above 0x7FFFFFFF, such as
    // 0xFFFFFFFF (int -1) and 0xE0070004, still match.
    EXPECT_EQ(static_cast<uint32_t>(RunLauncher("D:\\setup.exe")), GetParam().waitResult);
    // The four named results get their names in the report; every other row expects one and the
    // same report text.
    EXPECT_EQ(sim().standardOutput, GetParam().report);
    EXPECT_TRUE(sim().messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitReportTest,
                         ::testing::Values(WaitCase{"ObjectSignalled", 0, "\nWAIT_OBJECT_0\n"},
                                           WaitCase{"Abandoned", 0x80, "\nWAIT_ABANDONED\n"},
                                           WaitCase{"TimedOut", 0x102, "\nWAIT_TIMEOUT\n"},
                                           WaitCase{"Failed", 0xFFFFFFFF, "\nWAIT_FAILED\n"},
                                           WaitCase{"One", 1, "..."}, WaitCase{"AbandonedPlusOne", 0x81, "..."},
                                           WaitCase{"LauncherCode", 0xE0070004, "..."}),
                         case_name::ByName{});

// arrange runs after the typical medium exists, so it can remove or replace the installer; reason
// is the system text the box ends with.
struct StartFailureCase {
    const char* name;
    std::function<void()> arrange;
    const char* reason;
};

class StartFailureTest : public SimTest, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureTest, ShowsTheErrorBoxAndExitsWithItsOwnCode)
{
    AddTypicalMedium();
    // The lambdas in the value list have no fixture, so they work through the free Sim helpers on
    // the same simulation.
    GetParam().arrange();
    // A failed start ends the run with kExitInstallerNotStarted, not with any wait result.
    EXPECT_EQ(static_cast<uint32_t>(RunLauncher("D:\\setup.exe")), kExitInstallerNotStarted);
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    const SimMessageBox& box = sim().messageBoxes[0];
    EXPECT_EQ(box.title, "ERROR");
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_EQ(box.owner, nullptr);
    // The box names the 32-bit flavour with single separators, unlike the child's application
    // name, and then the reason on a line of its own.
    EXPECT_EQ(box.text, std::string("ERROR: The installer could not be started.\nD:\\install\\win32\\setup.exe\n") +
                            GetParam().reason);
    EXPECT_EQ(sim().standardOutput, "");  // no wait, no report
    EXPECT_TRUE(sim().waits.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailureTest,
    ::testing::Values(
        StartFailureCase{"Missing", [] { SimRemove("D:\\install\\win32\\setup.exe"); },
                         "The system cannot find the file specified."},
        StartFailureCase{"MissingFolder",
                         [] {
                             // The file is removed before its folder, so the start fails on the
                             // path rather than on the file.
                             SimRemove("D:\\install\\win32\\setup.exe");
                             SimRemove("D:\\install\\win32");
                         },
                         "The system cannot find the path specified."},
        StartFailureCase{"Folder",
                         [] {
                             SimRemove("D:\\install\\win32\\setup.exe");
                             // A folder under the installer's name makes the start fail with
                             // access denied.
                             SimAddFolder("D:\\install\\win32\\setup.exe");
                         },
                         "Access is denied."},
        StartFailureCase{"NotAProgram", [] { SimAddFile("D:\\install\\win32\\setup.exe", "text"); },
                         "D:\\install\\win32\\setup.exe is not a valid Win32 application."},
        StartFailureCase{"UnknownError", [] { Sim().startError = 1234; }, "Windows error 1234."},
        // A 64-bit program where the 32-bit installer belongs: 32-bit Windows
        // refuses it as it refuses a file that is no program.
        StartFailureCase{"SixtyFourBitProgramOn32BitWindows",
                         [] {
                             std::string image = "MZ" + std::string(0x3A, '\0') + std::string("\x40\0\0\0", 4) +
                                                 std::string("PE\0\0\x64\x86", 6) + std::string(18, '\0');
                             SimAddFile("D:\\install\\win32\\setup.exe", image);
                         },
                         "D:\\install\\win32\\setup.exe is not a valid Win32 application."}),
    case_name::ByName{});

struct InsertCase {
    const char* name;
    const char* message;
    const char* filled;
};

class FillMessageInsertsTest : public ::testing::TestWithParam<InsertCase> {};

// Every numbered insert, %1 or %2 alike, becomes the one path; at most two digits are taken, so in
// %123 the 3 stays, and a !format! is dropped only when it is closed. %%, %0, %n and a lone % stay
// as written.
TEST_P(FillMessageInsertsTest, PutsThePathWhereTheSystemsTextHasAnInsert)
{
    EXPECT_EQ(FillMessageInserts(GetParam().message, "D:\\x.exe"), GetParam().filled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillMessageInsertsTest,
    ::testing::Values(InsertCase{"NoInsert", "Access is denied.", "Access is denied."},
                      InsertCase{"First", "%1 is not a valid Win32 application.",
                                 "D:\\x.exe is not a valid Win32 application."},
                      InsertCase{"Twice", "%1 or %2", "D:\\x.exe or D:\\x.exe"},
                      InsertCase{"TwoDigits", "%12.", "D:\\x.exe."},
                      InsertCase{"ThreeDigitsKeepTheThird", "%123", "D:\\x.exe3"},
                      InsertCase{"WithFormat", "(%1!s!)", "(D:\\x.exe)"},
                      InsertCase{"UnclosedFormat", "%1!s", "D:\\x.exe!s"},
                      InsertCase{"OtherEscapesStay", "100%% %0 %n %", "100%% %0 %n %"}),
    case_name::ByName{});

}  // namespace
