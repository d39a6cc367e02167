// Starting the product installer: the exact path, command line and record.
#include "launch/launch.h"
#include "media/layout.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// Each test starts with both installers present and the argument text set to a single space, the
// value composed when there are no arguments.
class ChildTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        SimAddFile("D:\\install\\win32\\setup.exe", "MZ");
        SimAddFile("D:\\install\\win64\\setup.exe", "MZ");
        launcherState.argumentText = " ";
    }
};

TEST_F(ChildTest, JoinsTheDirectoryAndRelativePathWithoutAddingASeparator)
{
    // A return of 0 means the installer started and was waited for. The directory "D:\\" keeps its
    // doubled separator.
    EXPECT_EQ(StartChildAndWait("D:\\\\", kInstaller64), 0u);
    ASSERT_EQ(sim().processes.size(), 1u);
    // The application name is the directory followed by kInstaller64 as it stands, with no
    // separator inserted or collapsed.
    EXPECT_EQ(sim().processes[0].applicationName, "D:\\\\install\\\\win64\\\\setup.exe");
}

TEST_F(ChildTest, StartupRecordAsksForNothing)
{
    StartChildAndWait("D:\\\\", kInstaller32);
    ASSERT_EQ(sim().processes.size(), 1u);
    const StartupRecord& startup = sim().processes[0].startup;
    // cb carries the record's size, 68. With dwFlags zero and the pointer members null, no
    // optional startup setting is requested.
    EXPECT_EQ(startup.cb, 68u);
    EXPECT_EQ(startup.lpReserved, nullptr);
    EXPECT_EQ(startup.lpDesktop, nullptr);
    EXPECT_EQ(startup.lpTitle, nullptr);
    EXPECT_EQ(startup.dwFlags, 0u);
    EXPECT_EQ(startup.cbReserved2, 0u);
    EXPECT_EQ(startup.lpReserved2, nullptr);
}

struct SuffixCase {
    const char* name;
    // A nonzero value selects the shorter suffix, which lacks -XX:MaxPermSize=512m.
    int vendorDrovane;
    const char* argumentText;
    const char* commandLine;
};

class SuffixTest : public ChildTest, public ::testing::WithParamInterface<SuffixCase> {};

TEST_P(SuffixTest, CommandLineIsTheArgumentTextAndTheJavaOptions)
{
    // Both inputs live in the shared launcherState, which StartChildAndWait reads when it builds
    // the command line.
    launcherState.vendorDrovane = GetParam().vendorDrovane;
    launcherState.argumentText = GetParam().argumentText;
    StartChildAndWait("D:\\\\", kInstaller32);
    ASSERT_EQ(sim().processes.size(), 1u);
    EXPECT_EQ(sim().processes[0].commandLine, GetParam().commandLine);
}

// The command line is argumentText with the suffix appended. For example, " " plus " -J -mx512m
// ..." gives two leading spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuffixTest,
    ::testing::Values(
        SuffixCase{"NoArgumentsDefault", 0, " ", "  -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true "},
        SuffixCase{"NoArgumentsDrovane", 1, " ", "  -J -mx512m -Dtamvex.installer.appendjre=true "},
        SuffixCase{"HoistedOption", 1, "-Dx=1  -Dx=1", "-Dx=1  -Dx=1 -J -mx512m -Dtamvex.installer.appendjre=true "}),
    case_name::ByName{});

TEST_F(ChildTest, LongCommandLineIsPassedWholeUpToWhatWindowsTakes)
{
    // With the default suffix added, the command line is exactly 32766 characters, the longest
    // accepted.
    launcherState.argumentText = std::string(32766 - kJavaOptionSuffixDefault.size(), 'a');
    EXPECT_EQ(StartChildAndWait("D:\\\\", kInstaller32), 0u);
    ASSERT_EQ(sim().processes.size(), 1u);
    EXPECT_EQ(sim().processes[0].commandLine.size(), 32766u);

    // ResetSim drops the simulated files, so the win32 installer is added again. The argument text
    // is kept and grows by one character.
    ResetSim();
    SimAddFile("D:\\install\\win32\\setup.exe", "MZ");
    launcherState.argumentText += "a";
    // At 32767 characters nothing starts. The call returns kExitInstallerNotStarted and shows a
    // single message box.
    EXPECT_EQ(StartChildAndWait("D:\\\\", kInstaller32), kExitInstallerNotStarted);
    EXPECT_TRUE(sim().processes.empty());
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_NE(sim().messageBoxes[0].text.find("command line is longer"), std::string::npos);
}

TEST_F(ChildTest, ChildPathOverItsCapacityStartsNothing)
{
    // The four characters of "D:\\", the fillers, the closing two separators and kInstaller32 add
    // up to 4097 characters.
    std::string directory = "D:\\\\" + std::string(4097 - 4 - 2 - kInstaller32.size(), 'd') + "\\\\";
    // One character too many for 4096 and the terminator.
    EXPECT_EQ(StartChildAndWait(directory, kInstaller32), kExitInstallerNotStarted);
    EXPECT_TRUE(sim().processes.empty());
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_NE(sim().messageBoxes[0].text.find("longer than 4096"), std::string::npos);

    // Exactly 4096 fits the buffer, but no Windows takes it: not started
    // either, and the box says why with the path's own length.
    ResetSim();
    // Removing one filler leaves 4096 characters, which fit the buffer with its terminator.
    directory.erase(4, 1);
    EXPECT_EQ(StartChildAndWait(directory, kInstaller32), kExitInstallerNotStarted);
    EXPECT_TRUE(sim().processes.empty());
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_NE(sim().messageBoxes[0].text.find("it has 4096 characters"), std::string::npos);
}

}  // namespace
