// A set laid out by mediakit from the kit, run for real with the shipped
// program: disk 1 starts the product installer (the stub), disk 2 shows a
// German user the German notice. The kit holds the shipped 32-bit program,
// so the case runs on 32-bit Windows only; every run is also predicted by
// mediacheck, as all runs are.
#include <gtest/gtest.h>

#include <string>

#include "core/outcomes.h"
#include "tests/e2e/prediction.h"
#include "tests/e2e/wine_harness.h"
#include "tests/notices/notice_text.h"

namespace {

constexpr const char* kMediakit = MEDIAKIT_PATH;
constexpr const char* kKitDir = MEDIA_KIT_DIR;
constexpr const char* kNoticeTextDir = NOTICE_TEXT_DIR;

TEST(MediakitSetTest, DiskOneStartsTheInstallerAndDiskTwoShowsTheGermanNotice)
{
    if (CurrentWindows() != TestedWindows::Windows32)
        GTEST_SKIP() << "the kit holds the shipped 32-bit program (E2E_WINDOWS=32); this run is "
                     << TestedWindowsName();
    // The product and a runtime, as a release engineer has them.
    WineFolder product = CreateMedium("mediakit-product");
    PlaceStubInstaller(product, "win32\\setup.exe");
    WriteMediumFile(product, "jdk\\bin\\java.exe", "MZ stands in for the runtime");
    WineFolder set = CreateMedium("mediakit-set");
    std::string log = set.unixPath + "/../mediakit";

    int status = RunNativeProgram({kMediakit, kKitDir, set.unixPath, "--disks", "2", "--label", "TamvexKit 12c",
                                   "--platform", "32-bit", "--platform-name", "Microsoft Windows (32-bit)",
                                   "--installers", product.unixPath, "--runtime", product.unixPath + "/jdk"},
                                  log + ".out", log + ".err");
    ASSERT_EQ(status, 0) << "mediakit: see " << log << ".out and .err";

    WineFolder disk1{set.unixPath + "/disk1", set.windowsPath + "\\disk1"};
    LaunchResult first = RunLauncher(LaunchFrom(disk1));
    ASSERT_EQ(first.problem, "");
    EXPECT_EQ(first.exitCode, 0u);
    ASSERT_EQ(first.stubRecords.size(), 1u);
    EXPECT_EQ(first.stubRecords[0].modulePath, disk1.windowsPath + "\\install\\win32\\setup.exe");
    EXPECT_TRUE(first.messageBoxes.empty());

    WineFolder disk2{set.unixPath + "/disk2", set.windowsPath + "\\disk2"};
    LaunchRequest request = LaunchFrom(disk2);
    request.environment = {"LC_ALL=de_DE.UTF-8"};
    request.recordBoxes = true;
    LaunchResult second = RunLauncher(request);
    ASSERT_EQ(second.problem, "");
    EXPECT_TRUE(second.stubRecords.empty()) << "no installer on a wrong disk";
    // The localized notice: none of the English notice's codes.
    for (uint32_t english : {kExitNoticeNoLibrary, kExitNoticeNoString, kExitNoticeEmpty})
        EXPECT_NE(second.exitCode, english);
    std::optional<std::string> german = ReadNoticeText(std::string(kNoticeTextDir) + "/D.txt");
    ASSERT_TRUE(german.has_value());
    std::optional<std::string> shown = InCodePage(WithDiskNumber(*german, "2"), "CP1252");
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(second.recordedBoxes.size(), 1u);
    EXPECT_EQ(second.recordedBoxes[0].title, kNoticeTitle);
    EXPECT_EQ(second.recordedBoxes[0].text, *shown);
}

}  // namespace
