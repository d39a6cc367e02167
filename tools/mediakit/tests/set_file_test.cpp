// mediakit --set FILE: a set file lays out the very set its options do,
// byte for byte; its paths are taken from its own folder; the command line
// overrides it; an unknown key, a key given twice, a value of the wrong type
// and text that is not JSON are refused, naming the key, with nothing
// written.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/case_name.h"
#include "tools/mediakit/tests/kit_fixture.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;
using namespace kit_test;

class SetFileTest : public KitTest {
public:
    void SetUp() override
    {
        KitTest::SetUp();
        Write("content/disk2/stage/Disk2/filegroup2.jar", "PK jar of disk 2");
        Write("content/disk3/stage/Disk3/filegroup3.jar", "PK jar of disk 3");
    }
    // The set file in a folder of its own below root: its relative paths
    // lead back up to the product.
    std::string SetFile(std::string_view text) const
    {
        Write("release/set.json", text);
        return root + "/release/set.json";
    }
};

const std::string kThreeDisks = R"json({
  "$schema": "../docs/mediakit-set.schema.json",
  "disks": 3,
  "label": "TamvexKit 12c (disk set)",
  "platform": "64-bit",
  "platform-name": "Microsoft Windows x64 (64-bit)",
  "installers": "../product",
  "runtime": "../jdk",
  "content": { "2": "../content/disk2", "3": "../content/disk3" },
  "medium": "cd",
  "autorun": true
})json";

TEST_F(SetFileTest, LaysOutTheSetItsOptionsDo)
{
    std::vector<std::string> options = Arguments(3, "64-bit");
    options.insert(options.end(), {"--content", "2=" + root + "/content/disk2", "--content",
                                   "3=" + root + "/content/disk3", "--medium", "cd", "--autorun"});
    KitRun byOptions = Run(options);
    ASSERT_EQ(byOptions.status, 0) << byOptions.err << byOptions.out;
    std::map<std::string, std::string> expected = Snapshot(out);
    fs::rename(out, root + "/by-options");

    KitRun byFile = Run({kKitDir, out, "--set", SetFile(kThreeDisks)});

    ASSERT_EQ(byFile.status, 0) << byFile.err << byFile.out;
    EXPECT_EQ(Snapshot(out), expected);
    EXPECT_TRUE(fs::exists(out + "/disk3/stage/Disk3/filegroup3.jar"));
}

TEST_F(SetFileTest, TheCommandLineOverridesTheFile)
{
    KitRun run = Run({kKitDir, out, "--set", SetFile(kThreeDisks), "--label", "TamvexKit 12d", "--platform", "any",
                      "--content", "3=" + root + "/content/disk2"});

    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(CheckDisk(1).mediaLabel.text, "TamvexKit 12d");
    EXPECT_EQ(CheckDisk(3).platformId.text, "2000");
    EXPECT_TRUE(fs::exists(out + "/disk3/stage/Disk2/filegroup2.jar"));
    EXPECT_FALSE(fs::exists(out + "/disk3/stage/Disk3"));
    // The file's own values stay where nothing overrides them.
    EXPECT_TRUE(fs::exists(out + "/disk2/stage/Disk2/filegroup2.jar"));
    EXPECT_EQ(CheckDisk(1).platformName.text, kName);
    EXPECT_TRUE(fs::exists(out + "/disk1/autorun.inf"));
}

// The images folder too is taken from the set file's folder.
TEST_F(SetFileTest, ImagesGoWhereTheFileSays)
{
    std::string file = SetFile(R"json({"disks": 2, "label": "TamvexKit 12c", "platform": "any",
      "platform-name": "Microsoft Windows", "installers": "../product", "runtime": "../jdk",
      "images": "images", "volume-label": "TAMVEX_12C_"})json");

    KitRun run = Run({kKitDir, out, "--set", file});

    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(fs::is_regular_file(root + "/release/images/disk1.iso"));
    EXPECT_TRUE(fs::is_regular_file(root + "/release/images/disk2.iso"));
}

struct BadSetCase {
    const char* name;
    std::string text;
    std::string complaint;
};

class BadSetFileTest : public SetFileTest, public ::testing::WithParamInterface<BadSetCase> {};

TEST_P(BadSetFileTest, IsRefusedNamingTheKey)
{
    const BadSetCase& c = GetParam();
    std::string file = SetFile(c.text);

    KitRun run = Run({kKitDir, out, "--set", file});

    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.err.find("mediakit: --set " + file + ": " + c.complaint), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadSetFileTest,
    ::testing::Values(
        BadSetCase{"UnknownKey", R"({"disks": 2, "lable": "TamvexKit"})", "unknown key \"lable\""},
        BadSetCase{"DisksAsText", R"({"disks": "2"})", "\"disks\" takes a whole number from 1 to 99, not a string (\"2\")"},
        BadSetCase{"DisksOutOfRange", R"({"disks": 100})", "\"disks\" takes a whole number from 1 to 99, not a number (100)"},
        BadSetCase{"DisksNotWhole", R"({"disks": 2.5})", "\"disks\" takes a whole number"},
        BadSetCase{"LabelAsNumber", R"({"label": 12})", "\"label\" takes a string, not a number (12)"},
        BadSetCase{"AllowAsText", R"({"allow-32-on-64": "yes"})", "\"allow-32-on-64\" takes true or false, not a string"},
        BadSetCase{"RuntimeEmpty", R"({"runtime": ""})", "\"runtime\" takes a folder's path"},
        BadSetCase{"ContentAsList", R"({"content": ["a"]})", "\"content\" takes an object of disk numbers and folders, not an array"},
        BadSetCase{"ContentOfDiskZero", R"({"content": {"0": "a"}})", "\"content\": the key \"0\" is no disk number"},
        BadSetCase{"ContentFolderAsNumber", R"({"content": {"2": 2}})", "\"content\": \"2\" takes a folder's path"},
        BadSetCase{"UnknownMedium", R"({"medium": "floppy"})", "\"medium\" takes cd, dvd, dvd-dl, bd or a number of bytes"},
        BadSetCase{"NegativeMedium", R"({"medium": -1})", "\"medium\" takes cd"},
        BadSetCase{"KeyTwice", R"({"label": "A", "label": "B"})", "the key \"label\" is given twice in one object"},
        BadSetCase{"NotAnObject", R"(["disks", 2])", "the set is a JSON object of keys and values, not an array"},
        BadSetCase{"NotJson", "{\"disks\": 2,\n \"label\" \"A\"}", "parse error at line 2"},
        BadSetCase{"Empty", "", "parse error"}),
    case_name::ByName{});

TEST_F(SetFileTest, ASetFileThatIsALinkOrMissingIsRefused)
{
    std::string file = SetFile(kThreeDisks);
    fs::create_symlink(file, root + "/linked.json");
    for (const auto& [given, complaint] :
         {std::pair<std::string, std::string>{root + "/linked.json", root + "/linked.json is a symbolic link"},
          {root + "/missing.json", "cannot read " + root + "/missing.json"}}) {
        KitRun run = Run({kKitDir, out, "--set", given});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(complaint), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
