// Text-mode line reading and the two readings of the disk label file.
#include <cstring>

#include "media/layout.h"
#include "platform/text_mode.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// Writes content to D:\file.txt in the simulation and collects every line ReadTextLine returns
// into a buffer of capacity bytes, each taken up to its first NUL. If the file cannot be opened,
// the result is empty. With the default 1000, a line of up to 999 characters fits.
std::vector<std::string> ReadAll(const std::string& content, size_t capacity = 1000)
{
    SimAddFile("D:\\file.txt", content);
    TextFile file;
    std::vector<std::string> lines;
    if (!OpenTextFile(file, "D:\\file.txt"))
        return lines;
    // The buffer is zero-filled, so line.data() is a terminated string even when a read writes
    // nothing.
    std::vector<char> line(capacity, '\0');
    while (ReadTextLine(file, line.data(), line.size()))
        lines.push_back(line.data());
    CloseTextFile(file);
    return lines;
}

struct LinesCase {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
};

class TextModeTest : public SimTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(TextModeTest, ReadsLinesAsTheRuntimeDoesInTextMode)
{
    EXPECT_EQ(ReadAll(GetParam().content), GetParam().lines);
}

// With capacity 1000: 998 x plus CR LF comes back as one 999-character line ending in LF. With 999
// x, the buffer is full, so the LF arrives alone on the next read. Text mode turns only CR LF into
// LF and stops at the first Ctrl-Z.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextModeTest,
    ::testing::Values(
        LinesCase{"LineFeeds", "a\nbb\n", {"a\n", "bb\n"}},
        LinesCase{"CarriageReturnLineFeed", "a\r\nbb\r\n", {"a\n", "bb\n"}},
        LinesCase{"LoneCarriageReturnStays", "a\rb\r\r\n", {"a\rb\r\n"}},
        LinesCase{"NoFinalLineFeed", "a\nlast", {"a\n", "last"}},
        LinesCase{"CtrlZEndsTheFile", "a\nb\x1a" "c\nd\n", {"a\n", "b"}},
        LinesCase{"CtrlZFirst", "\x1a" "abc", {}},
        LinesCase{"Empty", "", {}},
        LinesCase{"LongLineIsSeveralReads", std::string(999, 'x') + std::string(5, 'y') + "\n",
                  {std::string(999, 'x'), "yyyyy\n"}},
        LinesCase{"LineFeedAsThe999th", std::string(998, 'x') + "\r\n", {std::string(998, 'x') + "\n"}},
        LinesCase{"LineFeedAfter999", std::string(999, 'x') + "\r\n", {std::string(999, 'x'), "\n"}}),
    case_name::ByName{});

// A failed read at end of file leaves the buffer as the last successful read left it. Closing
// brings the simulation's open-file count back to zero.
TEST_F(SimTest, ReadAtTheEndLeavesTheLineAsItWas)
{
    SimAddFile("D:\\f", "one\n");
    TextFile file;
    ASSERT_TRUE(OpenTextFile(file, "D:\\f"));
    char line[1000] = {};
    EXPECT_TRUE(ReadTextLine(file, line, sizeof line));
    EXPECT_FALSE(ReadTextLine(file, line, sizeof line));
    EXPECT_STREQ(line, "one\n");
    CloseTextFile(file);
    EXPECT_EQ(sim().openFiles, 0);
}

TEST_F(SimTest, ReaderCrossesItsBufferWithoutSplittingALineEnd)
{
    // The carriage return is the last byte of the first 4096-byte chunk.
    std::string content = std::string(4095, 'a') + "\r\nb\n";
    // Capacity 5000 holds the 4096-character line whole, so only the chunk boundary can split the
    // CR from its LF.
    std::vector<std::string> lines = ReadAll(content, 5000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(4095, 'a') + "\n");
    EXPECT_EQ(lines[1], "b\n");
}

struct LabelCase {
    const char* name;
    std::string content;
    std::string label;
};

class MediaLabelTest : public SimTest, public ::testing::WithParamInterface<LabelCase> {};

// The label is the fourth line, or the last line of a shorter file, less its first six characters
// and its last one. Without a final line feed, "Label=Kit" gives "Ki".
TEST_P(MediaLabelTest, TakesTheFourthLineLessSixAndOne)
{
    SimAddFile("D:\\stage\\disk.label", GetParam().content);
    EXPECT_EQ(ReadMediaLabel("D:\\\\stage\\disk.label"), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaLabelTest,
    ::testing::Values(
        LabelCase{"Typical", "[General]\nNumber=1\n\nLabel=TamvexKit 12c\n", "TamvexKit 12c"},
        LabelCase{"CarriageReturns", "[General]\r\nNumber=1\r\n\r\nLabel=Kit\r\n", "Kit"},
        LabelCase{"NoFinalLineFeedLosesALetter", "1\n2\n3\nLabel=Kit", "Ki"},
        LabelCase{"SevenCharacters", "1\n2\n3\nLabel=\n", ""},
        LabelCase{"EightCharacters", "1\n2\n3\nLabel=X\n", "X"},
        LabelCase{"TwoLinesTheLastStandsIn", "[General]\nLabel=Two\n", "Two"},
        LabelCase{"Empty", "", ""},
        LabelCase{"FifthLineIgnored", "1\n2\n3\nLabel=Four\nLabel=Five\n", "Four"}),
    case_name::ByName{});

// A missing file and a folder in its place both give an empty label.
TEST_F(SimTest, MediaLabelOfAMissingFileOrAFolderIsEmpty)
{
    EXPECT_EQ(ReadMediaLabel("D:\\\\stage\\disk.label"), "");
    SimAddFolder("D:\\stage\\disk.label");
    EXPECT_EQ(ReadMediaLabel("D:\\\\stage\\disk.label"), "");
}

}  // namespace
