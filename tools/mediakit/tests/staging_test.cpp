// Putting a staged folder in place: a rename takes a missing or empty
// target only, so that a folder filled since it was looked at is never
// lost; a replacement exchanges the two and removes the former contents.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/case_name.h"
#include "tools/mediakit/staging.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;

// One row of the table: what stands at the target before placing (nothing, an empty folder, or a
// folder with a file in it), whether a replacement is asked for, and whether the placing must
// succeed.
struct PlacingCase {
    const char* name;
    enum { Missing, Empty, Filled } target;
    bool replace;
    bool placed;  // the target then holds the staged file, and only it
};

class PlacingTest : public ::testing::TestWithParam<PlacingCase> {
public:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "staging-test-XXXXXX").string();
        // mkdtemp turns the trailing XXXXXX into a unique name and creates that folder, so each
        // run gets its own root; a null result fails setup before the test body runs.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    // Removes root with everything in it, including whatever a failed case left there.
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& path, std::string_view bytes)
    {
        std::ofstream file(path, std::ios::binary);
        file << bytes;
    }

    fs::path root;
};

TEST_P(PlacingTest, PlacesOnlyWhatItMay)
{
    const PlacingCase& c = GetParam();
    fs::path target = root / "set";
    // Empty and Filled both make the folder; only Filled also puts in a file, which stands for one
    // written after the target was looked at.
    if (c.target != PlacingCase::Missing)
        fs::create_directory(target);
    if (c.target == PlacingCase::Filled)
        Write(target / "someone's.txt", "made meanwhile");
    StagingFolder staging;
    // The staging folder must be a sibling of the target whose name starts with
    // "set.mediakit-unfinished.", as the next two checks require.
    ASSERT_EQ(MakeStaging(target, "mediakit", staging), "");
    EXPECT_EQ(staging.path.parent_path(), root);
    EXPECT_EQ(staging.path.filename().string().rfind("set.mediakit-unfinished.", 0), 0u) << staging.path;
    Write(staging.path / "staged.txt", "the new set");

    std::string error = PutInPlace(staging, target, c.replace);
    // Called whether or not placing succeeded; the listing below expects nothing but "set", so no
    // staging or exchanged folder may survive either way.
    DropStaging(staging);

    EXPECT_EQ(error.empty(), c.placed) << error;
    EXPECT_EQ(fs::exists(target / "staged.txt"), c.placed);
    // The file written meanwhile survives only where a filled target was refused; a replacement
    // removes it.
    EXPECT_EQ(fs::exists(target / "someone's.txt"), c.target == PlacingCase::Filled && !c.placed);
    // Nothing but the target is left in the folder.
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"set"}));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PlacingTest,
    ::testing::Values(PlacingCase{"MissingIsMade", PlacingCase::Missing, false, true},
                      PlacingCase{"EmptyIsTaken", PlacingCase::Empty, false, true},
                      PlacingCase{"FilledMeanwhileIsLeft", PlacingCase::Filled, false, false},
                      PlacingCase{"FilledIsReplacedWhenAsked", PlacingCase::Filled, true, true},
                      PlacingCase{"MissingWhenAskedToReplace", PlacingCase::Missing, true, true}),
    case_name::ByName{});

TEST(TargetPathTest, NamesTheFolderItself)
{
    std::string error;
    EXPECT_EQ(TargetPath("/a/b/set/", error), fs::path("/a/b/set"));
    EXPECT_EQ(TargetPath("/a/b/./set//", error), fs::path("/a/b/set"));
    EXPECT_EQ(error, "");
    // Each of these has no last name to place a folder under, so each must give an empty path and
    // a message.
    for (const char* nameless : {"/", "//", ".", "..", "set/.", "set/..", ""}) {
        // Cleared each round so a message left by an earlier input cannot satisfy the check.
        error.clear();
        EXPECT_TRUE(TargetPath(nameless, error).empty()) << nameless;
        EXPECT_NE(error, "") << nameless;
    }
}

}  // namespace
