// The media a disk must fit, as typed, and the disk at the boundary of its
// medium.
#include <gtest/gtest.h>

#include "tests/case_name.h"
#include "tools/mediaset/capacity.h"

namespace {

using case_name::PrintTo;

// One medium as typed, with the bytes MediumBytes must give for it, or nullopt where the text must
// be refused.
struct MediumCase {
    const char* name;
    std::string typed;
    std::optional<uint64_t> bytes;
};

class MediumTest : public ::testing::TestWithParam<MediumCase> {};

TEST_P(MediumTest, IsReadAsTyped)
{
    EXPECT_EQ(MediumBytes(GetParam().typed), GetParam().bytes);
}

// Names are read whatever their letter case ("DVD-DL" as "dvd-dl"); a plain number is read as
// bytes from one sector (2048) up, so 2047 is refused; the nineteen-digit number is read but the
// twenty-digit one is refused; signs, exponents, units, the empty text and unknown names are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Typed, MediumTest,
    ::testing::Values(MediumCase{"Cd", "cd", 737280000ull}, MediumCase{"Dvd", "dvd", 4700372992ull},
                      MediumCase{"DualLayerDvd", "dvd-dl", 8543666176ull},
                      MediumCase{"BluRay", "bd", 25025314816ull}, MediumCase{"CapitalLetters", "DVD-DL", 8543666176ull},
                      MediumCase{"OneSector", "2048", 2048ull}, MediumCase{"LessThanASector", "2047", std::nullopt},
                      MediumCase{"NineteenDigits", "9223372036854775808", 9223372036854775808ull},
                      MediumCase{"TwentyDigits", "18446744073709551615", std::nullopt},
                      MediumCase{"Negative", "-1", std::nullopt}, MediumCase{"Exponent", "1e9", std::nullopt},
                      MediumCase{"Unit", "700MB", std::nullopt}, MediumCase{"Empty", "", std::nullopt},
                      MediumCase{"UnknownName", "floppy", std::nullopt}),
    case_name::ByName{});

TEST(DiskBytesTest, CountsTheFoldersOnTheWayAsListedOnes)
{
    // Enough folders that their sectors outweigh the rounding to pieces.
    std::vector<ImageEntry> files = {{"setup.exe", false, 100}};
    // listed is files plus "stage" and each "stage/DiskN", as a listing that names its folders
    // would hold them.
    std::vector<ImageEntry> listed = files;
    listed.push_back({"stage", true, 0});
    for (int i = 0; i < 20; ++i) {
        files.push_back({"stage/Disk" + std::to_string(i) + "/a.jar", false, 5000});
        listed.push_back(files.back());
        listed.push_back({"stage/Disk" + std::to_string(i), true, 0});
    }

    // DiskBytesNeeded adds the folders that file paths pass through, so it gives the same with or
    // without them listed, and the same as ImageBytesAtMost over the full listing;
    // ImageBytesAtMost counts only the entries it is given, so on files alone it falls short.
    EXPECT_EQ(DiskBytesNeeded(files), DiskBytesNeeded(listed));
    EXPECT_EQ(DiskBytesNeeded(files), ImageBytesAtMost(listed));
    EXPECT_GT(DiskBytesNeeded(files), ImageBytesAtMost(files));
}

TEST(DiskBytesTest, FitsAtExactlyItsSizeAndNotOneByteLess)
{
    // A disk of exactly the medium's size fits, shown by the empty reason; one byte over names the
    // disk, both sizes and the excess, with "byte" in the singular.
    EXPECT_EQ(WhyDiskDoesNotFit(2, 737280000, 737280000), "");
    EXPECT_EQ(WhyDiskDoesNotFit(2, 737280001, 737280000),
              "disk 2 takes 737280001 bytes as ISO 9660 with Joliet lays it out; the medium holds 737280000: 1 byte "
              "too many");
    // 800000000 - 737280000 = 62720000, the excess given with "bytes" in the plural.
    EXPECT_NE(WhyDiskDoesNotFit(3, 800000000, 737280000).find(": 62720000 bytes too many"), std::string::npos);
}

}  // namespace
