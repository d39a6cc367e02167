// A kit signed by scripts/sign does what the unsigned kit does: the signed
// setup.exe runs a disk-1 medium, and on disk 2 shows a German user the
// notice of a signed library, with the same exit codes, installer command
// lines, output and box texts as the kit before signing. scripts/check-release
// signs a copy of the kit and runs these cases on 32-bit and on 64-bit
// Windows with E2E_SIGNED_KIT_DIR naming it; without it they are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/outcomes.h"
#include "tests/case_name.h"
#include "tests/e2e/wine_harness.h"

namespace {

namespace fs = std::filesystem;
using case_name::PrintTo;

// The kit's files on a medium: setup.exe at its root and, with libraries,
// every notice library under install\.
void PlaceKit(const std::string& kit, const WineFolder& medium, bool libraries)
{
    WriteMediumFile(medium, "setup.exe", ReadWholeFile(kit + "/setup.exe").value_or(""));
    if (!libraries)
        return;
    for (const fs::directory_entry& entry : fs::directory_iterator(kit + "/install"))
        WriteMediumFile(medium, "install\\" + entry.path().filename().string(),
                        ReadWholeFile(entry.path().string()).value_or(""));
}

struct KitCase {
    const char* name;
    bool diskTwo;  // disk 2 for a German user; else disk 1
    uint32_t exitCode;
};

class SignedKitTest : public ::testing::TestWithParam<KitCase> {
protected:
    void SetUp() override
    {
        const char* signedKit = std::getenv("E2E_SIGNED_KIT_DIR");
        if (signedKit == nullptr || *signedKit == '\0')
            GTEST_SKIP() << "no signed kit: scripts/check-release names one in E2E_SIGNED_KIT_DIR";
        if (CurrentWindows() == TestedWindows::Twin)
            GTEST_SKIP() << "the kit holds the 32-bit program";
        signedKitDir = signedKit;
    }

    // One run of a kit's launcher on a medium of the case.
    LaunchResult RunKit(const std::string& kit, const char* which)
    {
        const KitCase& c = GetParam();
        WineFolder medium = CreateMedium(std::string("signed-kit-") + c.name + "-" + which);
        AddTypicalMedium(medium);
        // A platform every Windows accepts, and an installer for each flavour.
        WriteMediumFile(medium, "stage\\shiphomeproperties.xml",
                        ShipHomePropertiesText("2000", "Microsoft Windows"));
        PlaceStubInstaller(medium, "install\\win64\\setup.exe");
        if (c.diskTwo)
            WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n");
        PlaceKit(kit, medium, c.diskTwo);
        LaunchRequest request = LaunchFrom(medium);
        if (c.diskTwo)
            request.environment = {"LC_ALL=de_DE.UTF-8"};
        return RunLauncher(request);
    }

    std::string signedKitDir;
};

TEST_P(SignedKitTest, RunsAsTheUnsignedKit)
{
    LaunchResult signedRun = RunKit(signedKitDir, "signed");
    LaunchResult unsignedRun = RunKit(MEDIA_KIT_DIR, "unsigned");

    ASSERT_EQ(signedRun.problem, "");
    ASSERT_EQ(unsignedRun.problem, "");
    EXPECT_EQ(signedRun.exitCode, GetParam().exitCode);
    EXPECT_EQ(signedRun.exitCode, unsignedRun.exitCode);
    EXPECT_EQ(signedRun.stdoutBytes, unsignedRun.stdoutBytes);
    ASSERT_EQ(signedRun.stubRecords.size(), GetParam().diskTwo ? 0u : 1u);
    ASSERT_EQ(signedRun.stubRecords.size(), unsignedRun.stubRecords.size());
    for (size_t i = 0; i < signedRun.stubRecords.size(); ++i)
        EXPECT_EQ(signedRun.stubRecords[i].commandLine, unsignedRun.stubRecords[i].commandLine);
    // The boxes as the trace shows them (it cuts long texts, both alike).
    ASSERT_EQ(signedRun.messageBoxes.size(), GetParam().diskTwo ? 1u : 0u);
    ASSERT_EQ(signedRun.messageBoxes.size(), unsignedRun.messageBoxes.size());
    for (size_t i = 0; i < signedRun.messageBoxes.size(); ++i) {
        EXPECT_EQ(signedRun.messageBoxes[i].title, unsignedRun.messageBoxes[i].title);
        EXPECT_EQ(signedRun.messageBoxes[i].text, unsignedRun.messageBoxes[i].text);
        // The German library's own text, not the built-in English one.
        EXPECT_NE(signedRun.messageBoxes[i].text.find("Datentr"), std::string::npos)
            << signedRun.messageBoxes[i].text;
    }
}

INSTANTIATE_TEST_SUITE_P(Kit, SignedKitTest,
                         ::testing::Values(KitCase{"DiskOneStartsTheInstaller", false, 0},
                                           KitCase{"DiskTwoShowsTheGermanNotice", true, kExitNoticeLocalized}),
                         case_name::ByName{});

}  // namespace
