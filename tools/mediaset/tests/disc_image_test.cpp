// What a disc image of a disk can hold as Windows reads it.
#include "tools/mediaset/disc_image.h"

#include <gtest/gtest.h>

#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

std::string Repeat(char c, size_t count)
{
    return std::string(count, c);
}

struct EntryCase {
    const char* name;
    ImageEntry entry;
    std::string_view code;  // empty: the image holds it
};

class ImageEntryTest : public testing::TestWithParam<EntryCase> {};

// Each entry is checked alone: an empty expected code means no fault at all, any other means
// exactly one fault with that code and a reason.
TEST_P(ImageEntryTest, Fault)
{
    std::vector<ImageFault> faults = CheckImageEntries({GetParam().entry});
    if (GetParam().code.empty()) {
        // The message after << is streamed only when the expectation fails, that is when faults
        // holds something, so front() is read only then.
        EXPECT_TRUE(faults.empty()) << faults.front().code << ": " << faults.front().why;
        return;
    }
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].code, GetParam().code);
    EXPECT_FALSE(faults[0].why.empty());
}

// Each rule at its boundary: the last that fits, the first that does not.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ImageEntryTest,
    testing::Values(
        EntryCase{"Name64", {Repeat('n', 64), false, 1}, ""},
        EntryCase{"Name65", {Repeat('n', 65), false, 1}, "image-name-too-long"},
        // Joliet counts UCS-2 characters, not bytes: 64 Cyrillic letters fit.
        EntryCase{"Cyrillic64", {[] { std::string s; for (int i = 0; i < 64; ++i) s += "\xD0\x94"; return s; }(), false, 1}, ""},
        EntryCase{"Folder65", {Repeat('f', 65), true, 0}, "image-name-too-long"},
        // A separator before each name: 1 + 60 + 1 + 58 = 120.
        EntryCase{"Path120", {Repeat('a', 60) + "/" + Repeat('b', 58), false, 1}, ""},
        EntryCase{"Path121", {Repeat('a', 60) + "/" + Repeat('b', 59), false, 1}, "image-path-too-long"},
        EntryCase{"FileAtLevel8", {"a/b/c/d/e/f/g/file.txt", false, 1}, ""},
        EntryCase{"FolderAtLevel8", {"a/b/c/d/e/f/g", true, 0}, ""},
        EntryCase{"FolderAtLevel9", {"a/b/c/d/e/f/g/h", true, 0}, "image-too-deep"},
        EntryCase{"FileAtLevel9", {"a/b/c/d/e/f/g/h/file.txt", false, 1}, "image-too-deep"},
        EntryCase{"FileOf4GiBLessOne", {"big.bin", false, 0xFFFFFFFFull}, ""},
        EntryCase{"FileOf4GiB", {"big.bin", false, 0x100000000ull}, "image-file-too-large"},
        EntryCase{"FolderOfAnySize", {"install", true, 0x100000000ull}, ""}),
    case_name::ByName{});

// A folder on the way is checked once, under its own path, however many files lie below it; two
// files give one fault, not two.
TEST(ImageEntryTest, LongFolderOnTheWayIsNamedOnce)
{
    std::string folder = Repeat('f', 70);
    std::vector<ImageFault> faults =
        CheckImageEntries({{folder + "/one.txt", false, 1}, {folder + "/two.txt", false, 1}});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].code, "image-name-too-long");
    EXPECT_EQ(faults[0].path, folder);
}

struct LabelCase {
    const char* name;
    std::string label;
    bool refused;
};

class VolumeLabelTest : public testing::TestWithParam<LabelCase> {};

TEST_P(VolumeLabelTest, Refusal)
{
    // Only whether a reason is given is compared, not its wording; the label is printed on
    // failure.
    EXPECT_EQ(!WhyVolumeLabelRefused(GetParam().label).empty(), GetParam().refused) << GetParam().label;
}

// By these cases 16 characters is the longest label; upper-case letters, digits and underscores
// pass, while lower case, spaces, non-ASCII bytes and the empty label are refused.
INSTANTIATE_TEST_SUITE_P(
    Labels, VolumeLabelTest,
    testing::Values(LabelCase{"Sixteen", Repeat('L', 16), false}, LabelCase{"Seventeen", Repeat('L', 17), true},
                    LabelCase{"Empty", "", true}, LabelCase{"DCharacters", "TAMVEX_12_1", false},
                    LabelCase{"LowerCase", "Tamvex_1", true}, LabelCase{"Space", "TAMVEX 1", true},
                    LabelCase{"NonAscii", "\xC3\x84RGER_1", true}),
    case_name::ByName{});

// VolumeLabel appends "_" and the disk number to the prefix, or gives the number alone when the
// prefix is empty.
TEST(VolumeLabelTest, DerivedFromTheMediaLabelAndDisk)
{
    EXPECT_EQ(VolumeLabel(VolumeLabelPrefix("Tamvex Suite 12"), 1), "TAMVEX_SUITE_12_1");
    // Here the leading and trailing spaces vanish and "--" becomes one underscore: "A_B", then
    // "A_B_12" for disk 12; "***" leaves nothing, so disk 3 is just "3".
    EXPECT_EQ(VolumeLabel(VolumeLabelPrefix("  a--b  "), 12), "A_B_12");
    EXPECT_EQ(VolumeLabel(VolumeLabelPrefix("***"), 3), "3");
    // Derived, it can still be too long: refused rather than cut.
    EXPECT_FALSE(WhyVolumeLabelRefused(VolumeLabel(VolumeLabelPrefix("Tamvex Enterprise Suite"), 1)).empty());
}

TEST(ImageBytesTest, GrowsWithFilesInWholePieces)
{
    // xorriso writes an empty folder as 224 sectors, and any image in
    // pieces of 32 sectors (measured: tools/mediakit/tests/images_test.cpp
    // compares the reckoning with the images it writes).
    constexpr uint64_t kPiece = 32 * kImageSectorBytes;
    // An empty listing takes exactly 224 sectors.
    EXPECT_EQ(ImageBytesAtMost({}), 224 * kImageSectorBytes);
    uint64_t small = ImageBytesAtMost({{"a.txt", false, 1}});
    // Even a one-byte file makes the image grow by whole pieces of 32 sectors.
    EXPECT_EQ(small % kPiece, 0u);
    EXPECT_GT(small, ImageBytesAtMost({}));
    uint64_t large = ImageBytesAtMost({{"a.bin", false, 100 * kPiece}});
    // The growth for a file of 100 pieces is only bounded, at least 99 and at most 101 pieces over
    // the one-byte image, not pinned.
    EXPECT_GE(large, small + 100 * kPiece - kPiece);
    EXPECT_LE(large, small + 101 * kPiece);
}

TEST(AutorunTest, OpensSetupWithItsIconAndLabel)
{
    // Each line ends with "\r\n", the last one included; icon index 0 is the first icon in
    // setup.exe.
    EXPECT_EQ(AutorunText("Tamvex Suite 12, disk 1"),
              "[autorun]\r\nopen=setup.exe\r\nicon=setup.exe,0\r\nlabel=Tamvex Suite 12, disk 1\r\n");
}

}  // namespace
