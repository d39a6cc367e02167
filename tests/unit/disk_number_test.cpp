// The disk number, read from the disk label file in the command-line
// directory through the profile reader.
#include <optional>
#include <string>

#include "media/layout.h"
#include "media/media.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

std::string Utf16(std::u16string_view text, bool littleEndian)
{
    std::string bytes;
    for (char16_t unit : text) {
        char low = static_cast<char>(unit & 0xFF);
        char high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

struct DiskNumberCase {
    const char* name;
    std::optional<std::string> label;  // stage\disk.label; none: no file
    std::string number;
};

class CheckDiskNumberTest : public SimTest, public ::testing::WithParamInterface<DiskNumberCase> {};

TEST_P(CheckDiskNumberTest, ReadsTheLabelInTheCommandLineDirectory)
{
    if (GetParam().label)
        SimAddFile("E:\\set\\stage\\disk.label", *GetParam().label);
    EXPECT_EQ(CheckDiskNumber("E:\\set\\"), GetParam().number);
    ASSERT_EQ(sim().profileReads.size(), 1u);
    EXPECT_EQ(sim().profileReads[0], "E:\\set\\stage\\disk.label");
}

INSTANTIATE_TEST_SUITE_P(
    Values, CheckDiskNumberTest,
    ::testing::Values(DiskNumberCase{"AbsentFile", std::nullopt, "1"},
                      DiskNumberCase{"EmptyValue", "[General]\r\nNumber=\r\n", "1"},
                      DiskNumberCase{"One", "[General]\r\nNumber=1\r\n", "1"},
                      DiskNumberCase{"Two", "[General]\r\nNumber=2\r\n", "2"},
                      DiskNumberCase{"LeadingZero", "[General]\r\nNumber=01\r\n", "01"},
                      DiskNumberCase{"Ten", "[General]\r\nNumber=10\r\n", "10"},
                      DiskNumberCase{"CutToTwoCharacters", "[General]\r\nNumber=123\r\n", "12"},
                      DiskNumberCase{"NoKey", "[General]\r\nLabel=x\r\n", "1"}),
    case_name::ByName{});

// How the profile reader takes what media hold, as GetPrivateProfileStringA
// does; the disk number depends on each of these.
INSTANTIATE_TEST_SUITE_P(
    ProfileReading, CheckDiskNumberTest,
    ::testing::Values(
        DiskNumberCase{"LetterCase", "[gEnErAl]\nnUMBER=2\n", "2"},
        DiskNumberCase{"BlanksAroundEverything", "  [ General ]  \n \t Number \t=\t 2 \t\n", "2"},
        DiskNumberCase{"CaseAndBlanksWithCarriageReturns", "[ general ]\r\n  NUMBER =  2  \r\n", "2"},
        DiskNumberCase{"DosEndOfFile", "[General]\r\nNumber=2\x1a", "2"},
        DiskNumberCase{"Utf8Mark", "\xEF\xBB\xBF[General]\r\nNumber=2\r\n", "2"},
        DiskNumberCase{"QuotesRemovedBeforeTheCut", "[General]\nNumber=\"12\"\n", "12"},
        DiskNumberCase{"SingleQuotes", "[General]\nNumber='2'\n", "2"},
        DiskNumberCase{"UnmatchedQuoteKept", "[General]\nNumber=\"2\n", "\"2"},
        DiskNumberCase{"InnerSpaceKept", "[General]\nNumber=1 2\n", "1 "},
        DiskNumberCase{"FirstKeyWins", "[General]\nNumber=2\nNumber=3\n", "2"},
        DiskNumberCase{"KeyWithoutValueGivesDefault", "[General]\nNumber\nNumber=2\n", "1"},
        DiskNumberCase{"OnlyFirstSectionSearched", "[General]\nLabel=x\n[General]\nNumber=2\n", "1"},
        DiskNumberCase{"OtherSection", "[Other]\nNumber=2\n", "1"},
        DiskNumberCase{"KeyBeforeAnySection", "Number=2\n[General]\n", "1"},
        DiskNumberCase{"HeaderWithoutBracket", "[General\nNumber=2\n", "1"},
        DiskNumberCase{"CommentedOut", "[General]\n;Number=2\n", "1"},
        DiskNumberCase{"CarriageReturnsAlone", "[General]\rNumber=2\r", "2"},
        DiskNumberCase{"Utf16LittleEndian", "\xFF\xFE" + Utf16(u"[General]\r\nNumber=2\r\n", true), "2"},
        DiskNumberCase{"Utf16BigEndian", "\xFE\xFF" + Utf16(u"[General]\r\nNumber=2\r\n", false), "2"},
        // Without its mark a UTF-16 file is read as bytes, and nothing matches.
        DiskNumberCase{"Utf16WithoutMark", Utf16(u"[General]\r\nNumber=2\r\n", true), "1"}),
    case_name::ByName{});

// The disk-number text is compared with "1" by lstrcmpA, by the user's
// language rules: a soft hyphen (0xAD) has no weight where the code page has
// one, so "1" with one before or after it is disk 1 (measured under Wine for
// every byte before and after a "1"; no other byte compares so).
struct DiskOneCase {
    const char* name;
    std::string value;
    uint16_t langId;
    bool diskOne;
};

class DiskOneTest : public SimTest, public ::testing::WithParamInterface<DiskOneCase> {};

TEST_P(DiskOneTest, OnlyWhatComparesEqualToOneIsDiskOne)
{
    AddTypicalMedium();
    SimAddFile("D:\\stage\\disk.label", "[General]\nNumber=" + GetParam().value + "\n");
    sim().userLangId = GetParam().langId;

    RunLauncher("\"D:\\setup.exe\"");

    EXPECT_EQ(sim().processes.size(), GetParam().diskOne ? 1u : 0u);
    EXPECT_EQ(sim().messageBoxes.size(), GetParam().diskOne ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskOneTest,
    ::testing::Values(DiskOneCase{"One", "1", 0x0409, true},
                      DiskOneCase{"SoftHyphenAfter", "1\xAD", 0x0409, true},
                      DiskOneCase{"SoftHyphenBefore", "\xAD" "1", 0x0419, true},
                      DiskOneCase{"SoftHyphenAlone", "\xAD", 0x0409, false},
                      DiskOneCase{"TwoSoftHyphens", "\xAD\xAD", 0x0407, false},
                      DiskOneCase{"KatakanaInJapanese", "1\xAD", 0x0411, false},
                      DiskOneCase{"ControlCharacter", "1\x01", 0x0409, false},
                      DiskOneCase{"SuperscriptOne", "\xB9", 0x0409, false},
                      DiskOneCase{"NonBreakingSpace", "1\xA0", 0x0409, false}),
    case_name::ByName{});

class DiskLabelPathTest : public SimTest {};

TEST_F(DiskLabelPathTest, EmptyCommandLineDirectoryReadsTheRelativeLabel)
{
    SimAddFile(sim().currentDirectory + "\\stage\\disk.label", "[General]\nNumber=2\n");
    EXPECT_EQ(CheckDiskNumber(""), "2");
    ASSERT_EQ(sim().profileReads.size(), 1u);
    EXPECT_EQ(sim().profileReads[0], "stage\\disk.label");
}

TEST_F(DiskLabelPathTest, LabelPathThatJustFitsIsRead)
{
    // 259 characters with the terminator's place left: the path limit.
    std::string directory = "E:\\" + std::string(259 - 3 - 16 - 1, 'd') + "\\";
    ASSERT_EQ(directory.size() + 16, 259u);
    SimAddFile(directory + "stage\\disk.label", "[General]\nNumber=2\n");
    EXPECT_EQ(CheckDiskNumber(directory), "2");
}

// Out of the call's reach the disk cannot be told: taken for disk 1, a later
// disk would start its installer.
TEST_F(DiskLabelPathTest, LabelPathOverThePathLimitTellsNoDisk)
{
    std::string directory = "E:\\" + std::string(259 - 3 - 16, 'd') + "\\";
    ASSERT_EQ(directory.size() + 16, 260u);
    SimAddFile(directory + "stage\\disk.label", "[General]\nNumber=2\n");
    EXPECT_EQ(CheckDiskNumber(directory), "");
    EXPECT_TRUE(sim().profileReads.empty());
}

TEST_F(DiskLabelPathTest, ReaderItselfTakesAnOverlongPathForAMissingFile)
{
    std::string folder = "D:\\" + std::string(240, 'f') + "\\";
    SimAddFile(folder + "stage\\disk.label", "[General]\nNumber=2\n");
    std::string path = folder + "stage\\disk.label";
    ASSERT_GT(path.size(), 259u);
    EXPECT_EQ(ReadDiskNumber(path), "1");
    EXPECT_TRUE(sim().profileReads.empty());
}

}  // namespace
