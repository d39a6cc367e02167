// String 1 of a notice library: the string-table block walked with every
// length checked, and the string converted as LoadStringA would.
#include <map>
#include <optional>
#include <string>

#include "media/media.h"
#include "media/string_table.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// Little-endian UTF-16 units as bytes.
std::string Units(std::initializer_list<uint16_t> units)
{
    std::string bytes;
    for (uint16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

struct BlockCase {
    const char* name;
    std::string block;
    uint32_t index;
    std::optional<std::u16string> text;
};

class BlockStringTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockStringTest, TakesAnEntryOnlyWhenTheBlockHoldsItWhole)
{
    EXPECT_EQ(TakeBlockString(GetParam().block, GetParam().index), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockStringTest,
    ::testing::Values(
        BlockCase{"StringOne", Units({0, 3, 'a', 'b', 'c'}), 1, u"abc"},
        BlockCase{"StringZero", Units({2, 'h', 'i', 1, 'x'}), 0, u"hi"},
        BlockCase{"AfterAnEarlierString", Units({2, 'h', 'i', 1, 'x'}), 1, u"x"},
        BlockCase{"LastEntry", Units({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'z'}), 15, u"z"},
        BlockCase{"UnitsAboveLatin1", Units({0, 2, 0x65E5, 0x672C}), 1, u"\u65e5\u672c"},
        BlockCase{"NulInside", Units({0, 3, 'a', 0, 'b'}), 1, std::u16string(u"a\0b", 3)},
        BlockCase{"EmptyIsMissing", Units({0, 0, 5, 'x', 'x', 'x', 'x', 'x'}), 1, std::nullopt},
        // A table that lies about a length has no string there.
        BlockCase{"ClaimsMoreThanItHolds", Units({0, 0xFFFF, 'A', 'B', 'C'}), 1, std::nullopt},
        BlockCase{"OneUnitShort", Units({0, 4, 'a', 'b', 'c'}), 1, std::nullopt},
        BlockCase{"LyingEarlierString", Units({0xFFFF, 'a', 1, 'b'}), 1, std::nullopt},
        BlockCase{"OnlyACount", Units({0xFFFF}), 1, std::nullopt},
        BlockCase{"CountCutInHalf", Units({0}) + "\x03", 1, std::nullopt},
        BlockCase{"HalfAUnitMore", Units({0, 2, 'a'}) + "b", 1, std::nullopt},
        BlockCase{"EndsBeforeTheEntry", Units({1, 'a'}), 1, std::nullopt},
        BlockCase{"EmptyBlock", "", 1, std::nullopt}),
    case_name::ByName{});

// --- through the notice -------------------------------------------------------------

struct NoticeBlockCase {
    const char* name;
    std::string block;
    uint32_t exitCode;
    std::string text;  // empty: the English notice
    std::optional<uint32_t> claimedSize = std::nullopt;  // what the library says the block takes
};

class NoticeBlockTest : public SimTest, public ::testing::WithParamInterface<NoticeBlockCase> {};

TEST_P(NoticeBlockTest, LyingTablesGiveTheEnglishNotice)
{
    std::map<uint32_t, uint32_t> claimed;
    if (GetParam().claimedSize)
        claimed[1] = *GetParam().claimedSize;
    SimAddLibraryBlocks("E:\\install\\setupus.dll", {{1, GetParam().block}}, claimed);

    EXPECT_EQ(ShowWrongDiskNotice("2", "E:\\"), GetParam().exitCode);

    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    if (!GetParam().text.empty()) {
        EXPECT_EQ(sim().messageBoxes[0].text, GetParam().text);
    } else {
        EXPECT_EQ(sim().messageBoxes[0].text.rfind("You have inserted Disk #2.", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeBlockTest,
    ::testing::Values(NoticeBlockCase{"WellFormed", Units({0, 7, 'D', 'i', 's', 'k', ' ', '%', 's'}),
                                      kExitNoticeLocalized, "Disk 2"},
                      NoticeBlockCase{"ClaimsMoreThanItHolds", Units({0, 0xFFFF, 'A', 'B', 'C'}), kExitNoticeNoString,
                                      ""},
                      NoticeBlockCase{"OnlyACount", Units({0xFFFF}), kExitNoticeNoString, ""},
                      // A NUL inside ends the format, as in a C string.
                      NoticeBlockCase{"NulFirst", Units({0, 2, 0, 'x'}), kExitNoticeEmpty, ""},
                      // The block's own size is anybody's too: it ends where the mapping does.
                      NoticeBlockCase{"BlockClaimsMoreThanIsMapped", Units({0, 0xFFFF, 'A', 'B', 'C'}),
                                      kExitNoticeNoString, "", 0x7FFFFFF0},
                      NoticeBlockCase{"BlockClaimsMoreButHoldsStringOne",
                                      Units({0, 7, 'D', 'i', 's', 'k', ' ', '%', 's'}), kExitNoticeLocalized, "Disk 2",
                                      0x7FFFFFF0},
                      NoticeBlockCase{"BlockClaimsLessThanStringOneTakes",
                                      Units({0, 7, 'D', 'i', 's', 'k', ' ', '%', 's'}), kExitNoticeNoString, "", 8}),
    case_name::ByName{});

// The format holds 4096 bytes, as LoadStringA's buffer does; what lies beyond
// is cut off at a whole character of the code page. Here "W" takes two bytes
// and every other unit one; "%.0s" gives nothing, so only what follows the
// 1023 of them (4092 bytes) can show.
struct FormatCutCase {
    const char* name;
    std::u16string tail;  // after the 1023 "%.0s"
    uint32_t exitCode;
    std::string notice;
};

class FormatCutTest : public SimTest, public ::testing::WithParamInterface<FormatCutCase> {};

TEST_P(FormatCutTest, FormatKeepsWholeCharactersOfItsFirst4096Bytes)
{
    sim().wideToAnsi = [](std::u16string_view text) {
        std::string bytes;
        for (char16_t unit : text)
            bytes += unit == u'W' ? std::string("WW") : std::string(1, static_cast<char>(unit));
        return bytes;
    };
    std::u16string format;
    for (int i = 0; i < 1023; ++i)
        format += u"%.0s";
    format += GetParam().tail;
    std::string block = Units({0, static_cast<uint16_t>(format.size())});
    for (char16_t unit : format)
        block += Units({static_cast<uint16_t>(unit)});
    SimAddLibraryBlocks("E:\\install\\setupus.dll", {{1, block}});

    EXPECT_EQ(ShowWrongDiskNotice("2", "E:\\"), GetParam().exitCode);

    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    if (GetParam().exitCode == kExitNoticeLocalized) {
        EXPECT_EQ(sim().messageBoxes[0].text, GetParam().notice);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatCutTest,
                         ::testing::Values(FormatCutCase{"FitsExactly", u"WX-", kExitNoticeLocalized, "WWX-"},
                                           FormatCutCase{"OneByteOver", u"WX--", kExitNoticeLocalized, "WWX-"},
                                           FormatCutCase{"NeverHalfACharacter", u"WXW", kExitNoticeLocalized, "WWX"},
                                           FormatCutCase{"NothingLeftBeyond", u"----X", kExitNoticeLocalized, "----"},
                                           FormatCutCase{"AllBeyond", u"%.0sWWW", kExitNoticeEmpty, ""}),
                         case_name::ByName{});

}  // namespace
