// mediakit lays out sets from the kit that the launcher reads back as given:
// every set is read back by mediacheck, which runs the launcher's own
// readers and logic; what the launcher could not read back is refused with
// nothing written; a file that differs is never replaced unasked.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/case_name.h"
#include "tools/mediacheck/checks/disk.h"
#include "tools/mediacheck/checks/set.h"
#include "tools/mediacheck/medium/medium.h"
#include "tools/mediakit/tests/kit_fixture.h"
#include "tools/mediaset/mediaset.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;
using namespace kit_test;

struct LayoutCase {
    const char* name;
    std::string platform;  // as typed
    std::string id;        // what the launcher must read
    bool allow;
    // What disk 1 does on each Windows: the installer it starts, or nothing
    // when the platform is refused there.
    std::string on32;
    std::string on64;
};

class LayoutTest : public KitTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, LauncherReadsBackWhatWasGiven)
{
    const LayoutCase& c = GetParam();
    std::vector<std::string> arguments = Arguments(3, c.platform);
    if (c.allow)
        arguments.push_back("--allow-32-on-64");

    KitRun run = Run(arguments);

    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("\nResult: PASS: "), std::string::npos) << run.out;
    for (int disk = 1; disk <= 3; ++disk) {
        SCOPED_TRACE("disk " + std::to_string(disk));
        Report report = CheckDisk(disk);
        EXPECT_EQ(report.platformId.text, c.id);
        EXPECT_EQ(report.platformName.text, kName);
        EXPECT_EQ(report.mediaLabel.text, kLabel);
        EXPECT_EQ(report.diskNumber, std::to_string(disk));
        EXPECT_EQ(report.allowLine != 0, c.allow);
        EXPECT_TRUE(report.warnings.empty()) << report.warnings.front().code << ": " << report.warnings.front().text;
        ASSERT_EQ(report.cases.size(), 2u);
        for (const CaseReport& one : report.cases) {
            if (disk > 1) {
                EXPECT_EQ(one.outcome, Outcome::WrongDiskNotice) << one.windowsBits;
                continue;
            }
            const std::string& installer = one.windowsBits == 32 ? c.on32 : c.on64;
            EXPECT_EQ(one.outcome, installer.empty() ? Outcome::PlatformRefused : Outcome::InstallerStarted)
                << one.windowsBits;
            EXPECT_EQ(ReadableMediumPath(one.childPath, report.mediumRoot, report.encoding), installer) << one.windowsBits;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, LayoutTest,
    ::testing::Values(
        LayoutCase{"Any", "any", "2000", false, "install\\win32\\setup.exe", "install\\win64\\setup.exe"},
        LayoutCase{"AnyWithTheAllowLine", "2000", "2000", true, "install\\win32\\setup.exe",
                   "install\\win64\\setup.exe"},
        LayoutCase{"SixtyFourBit", "64-bit", "233", false, "", "install\\win64\\setup.exe"},
        LayoutCase{"SixtyFourBitWithTheAllowLine", "233", "233", true, "", "install\\win64\\setup.exe"},
        LayoutCase{"ThirtyTwoBit", "32-bit", "912", false, "install\\win32\\setup.exe", ""},
        // Let onto 64-bit Windows, always with the 32-bit installer.
        LayoutCase{"ThirtyTwoBitWithTheAllowLine", "912", "912", true, "install\\win32\\setup.exe",
                   "install\\win32\\setup.exe"}),
    case_name::ByName{});

struct RefusalCase {
    const char* name;
    std::string option;  // replaced or added
    std::string value;
    std::string complaint;
};

class RefusalTest : public KitTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusesAndWritesNothing)
{
    const RefusalCase& c = GetParam();

    KitRun run = Run(With(Arguments(), c.option, c.value));

    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(out));
}

const std::string kLongestLabel(LongestField(kMediaLabelPosition), 'L');

INSTANTIATE_TEST_SUITE_P(
    Values, RefusalTest,
    ::testing::Values(
        RefusalCase{"LabelWithLineFeed", "--label", "TamvexKit\n12c", "holds a line end at character 10"},
        RefusalCase{"LabelWithCarriageReturn", "--label", "TamvexKit 12c\r", "holds a line end"},
        RefusalCase{"NameWithLineEnd", "--platform-name", "Microsoft\r\nWindows", "holds a line end"},
        RefusalCase{"LabelWithCtrlZ", "--label", "Tamvex\x1aKit", "holds a Ctrl-Z"},
        RefusalCase{"NameWithCtrlZ", "--platform-name", "Windows\x1a", "holds a Ctrl-Z"},
        RefusalCase{"LabelWithNul", "--label", std::string("Tamvex\0Kit", 10), "holds a NUL"},
        RefusalCase{"NameWithNul", "--platform-name", std::string("Windows\0", 8), "holds a NUL"},
        RefusalCase{"LabelWithTab", "--label", "Tamvex\tKit", "control character 0x09"},
        RefusalCase{"LabelOutsideAscii", "--label", "TamvexKit f\xC3\xBCr alle", "outside ASCII"},
        RefusalCase{"NameOutsideAscii", "--platform-name", "Windows \xE2\x80\x93 64-bit", "outside ASCII"},
        RefusalCase{"NameWithQuote", "--platform-name", "Windows \"64\"", "would have to escape"},
        RefusalCase{"NameWithAmpersand", "--platform-name", "Windows & more", "would have to escape"},
        RefusalCase{"EmptyLabel", "--label", "", "the media label is empty"},
        RefusalCase{"LabelTooLongForOneRead", "--label", kLongestLabel + "L", "setup.exe reads at most"},
        RefusalCase{"UnknownPlatformId", "--platform", "2001", "--platform takes 2000 (any), 233 (64-bit), 912"},
        RefusalCase{"PlatformIdWithASpace", "--platform", "912 ", "--platform takes"},
        RefusalCase{"NoDisks", "--disks", "0", "--disks takes a number from 1 to 99"},
        RefusalCase{"MoreDisksThanTwoCharacters", "--disks", "100", "--disks takes"},
        RefusalCase{"InstallersNotAFolder", "--installers", "/no/such/mediakit/folder", "is not a folder"},
        RefusalCase{"UnknownOption", "--verbose", "1", "unknown option --verbose"}),
    case_name::ByName{});

// The rows whose value is a folder of the test's own.
TEST_F(KitTest, RefusesFoldersThatHoldNotWhatTheyShould)
{
    Write("installers-without-flavours/readme.txt", "nothing");
    Write("installers-without-program/win64/setup.txt", "not the program");
    fs::create_directories(root + "/not-a-kit");
    struct Row {
        std::vector<std::string> arguments;
        std::string complaint;
    };
    std::vector<std::string> arguments = Arguments();
    std::vector<std::string> notAKit = arguments;
    notAKit[0] = root + "/not-a-kit";
    for (const Row& row :
         {Row{notAKit, "has no setup.exe"},
          Row{With(arguments, "--installers", root + "/installers-without-flavours"), "holds neither win32/ nor win64/"},
          Row{With(arguments, "--installers", root + "/installers-without-program"), "holds no setup.exe"},
          Row{With(arguments, "--runtime", root + "/jdk/release"), "--runtime: "},
          Row{Without(arguments, "--label"), "--label is needed"}}) {
        KitRun run = Run(row.arguments);
        EXPECT_EQ(run.status, 2) << row.complaint;
        EXPECT_NE(run.err.find(row.complaint), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out)) << row.complaint;
    }
}

TEST_F(KitTest, LongestLabelAndNameAreReadBackWhole)
{
    std::string name(LongestField(kPlatformNamePosition), 'N');
    KitRun run = Run(With(With(Arguments(1), "--label", kLongestLabel), "--platform-name", name));

    ASSERT_EQ(run.status, 0) << run.err << run.out;
    Report report = CheckDisk(1);
    EXPECT_EQ(report.mediaLabel.text, kLongestLabel);
    EXPECT_EQ(report.platformName.text, name);
}

TEST_F(KitTest, SecondRunFindsEverythingInPlace)
{
    ASSERT_EQ(Run(Arguments()).status, 0);

    KitRun again = Run(Arguments());

    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.find("  wrote "), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("  unchanged " + out + "/disk2/stage/disk.label\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("stage/Components/tamvex.jdk/: 0 written, 0 replaced, 2 unchanged"), std::string::npos)
        << again.out;
}

TEST_F(KitTest, ReplacesADifferingFileOnlyWithForce)
{
    ASSERT_EQ(Run(Arguments()).status, 0);
    std::string label = out + "/disk2/stage/disk.label";
    std::string before = Read(label);
    std::vector<std::string> relabelled = With(Arguments(), "--label", "TamvexKit 12d");

    KitRun refused = Run(relabelled);

    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("exist and differ"), std::string::npos) << refused.err;
    // Each disk's manifest too, which names the label.
    EXPECT_NE(refused.err.find("  " + out + "/disk1/SHA256SUMS\n  " + out + "/disk1/stage/disk.label\n  " + out +
                               "/disk2/SHA256SUMS\n  " + label + "\n"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("Nothing was written"), std::string::npos);
    EXPECT_EQ(Read(label), before);

    relabelled.push_back("--force");
    KitRun forced = Run(relabelled);

    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find("  replaced  " + label + "\n"), std::string::npos) << forced.out;
    EXPECT_NE(forced.out.find("  unchanged " + out + "/disk2/setup.exe\n"), std::string::npos) << forced.out;
    EXPECT_EQ(CheckDisk(2).mediaLabel.text, "TamvexKit 12d");
}

// Something else where the set puts a file is part of another set: refused
// without --force, and gone with the rest of OUT_DIR with it.
TEST_F(KitTest, AFolderWhereAFileGoesIsReplacedOnlyWithForce)
{
    fs::create_directories(out + "/disk1/stage/shiphomeproperties.xml/inside");

    KitRun run = Run(Arguments());

    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("exist and differ"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(out + "/disk1/stage/shiphomeproperties.xml\n"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out + "/disk1/setup.exe"));

    KitRun forced = Run(With(Arguments(), "--force", "--force"));

    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find("  replaced  " + out + "/disk1/stage/shiphomeproperties.xml\n"), std::string::npos)
        << forced.out;
    EXPECT_TRUE(fs::is_regular_file(out + "/disk1/stage/shiphomeproperties.xml"));
}

TEST_F(KitTest, DisksBeyondTheSetGoOnlyWithForce)
{
    ASSERT_EQ(Run(Arguments(3)).status, 0);

    KitRun run = Run(Arguments(2));

    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("these are not part of this set:\n  " + out + "/disk3/\n"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(out + "/disk3/setup.exe"));

    KitRun forced = Run(With(Arguments(2), "--force", "--force"));

    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find("  removed   " + out + "/disk3/\n"), std::string::npos) << forced.out;
    EXPECT_FALSE(fs::exists(out + "/disk3"));
}

// Without a runtime the set is laid out, and the check says what a start
// without -jreLoc gives; without installers the missing installer is all it
// finds.
TEST_F(KitTest, WithoutRuntimeOrInstallersTheCheckSaysWhatIsMissing)
{
    KitRun noRuntime = Run(Without(Arguments(), "--runtime"));

    EXPECT_EQ(noRuntime.status, 1);
    EXPECT_NE(noRuntime.out.find("users must start setup.exe with -jreLoc"), std::string::npos) << noRuntime.out;
    EXPECT_NE(noRuntime.out.find("\nResult: FAIL: " + out + "/disk1: [disk-1-not-started] On 32-bit Windows no "
                                 "installer would start: it refuses for want of a Java runtime"),
              std::string::npos)
        << noRuntime.out;
    EXPECT_TRUE(CheckDisk(2).warnings.empty());

    fs::remove_all(out);
    KitRun noInstallers = Run(Without(Arguments(), "--installers"));

    EXPECT_EQ(noInstallers.status, 1);
    Report first = CheckDisk(1);
    ASSERT_EQ(first.failures.size(), 2u);
    EXPECT_EQ(first.failures[0].code, "installer-missing");
    EXPECT_EQ(first.failures[1].code, "installer-missing");
    EXPECT_TRUE(first.warnings.empty());
    Report second = CheckDisk(2);
    EXPECT_TRUE(second.failures.empty());
    EXPECT_TRUE(second.warnings.empty());
}

TEST_F(KitTest, OneDiskSetAndWhatItWrote)
{
    KitRun run = Run(Arguments(1, "x64"));

    ASSERT_EQ(run.status, 0) << run.err << run.out;
    for (std::string written : {"disk1/setup.exe", "disk1/install/setupus.dll", "disk1/install/setupD.dll",
                                "disk1/stage/disk.label", "disk1/stage/shiphomeproperties.xml",
                                "disk1/stage/shiphomeinfo.properties"})
        EXPECT_NE(run.out.find("  wrote     " + out + "/" + written + "\n"), std::string::npos) << written;
    EXPECT_NE(run.out.find("  copied    " + out + "/disk1/install/win64/: 1 written"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mediacheck " + out + "/disk1 --windows 64\n"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(out + "/disk2"));
    // The properties file is XML a parser reads: one root element, closed.
    std::string properties = Read(out + "/disk1/stage/shiphomeproperties.xml");
    EXPECT_EQ(properties.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    EXPECT_NE(properties.find("\r\n<shiphome>\r\n"), std::string::npos);
    EXPECT_EQ(properties.substr(properties.size() - 13), "</shiphome>\r\n");
}

}  // namespace
