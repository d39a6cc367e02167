// String 1 read from PE files, and the text conversions around it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "res/version.h"
#include "tools/mediacheck/readers/pe_resources.h"
#include "tools/mediacheck/text/text_encoding.h"
#include "tools/mediacheck/tests/pe_builder.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// One file for FindResourceString: langId is the language asked for, image is whether the file
// must be taken for a PE image at all, and text is string 1, or nullopt when none is found.
struct ResourceCase {
    const char* name;
    std::string file;
    uint16_t langId;
    bool image;
    std::optional<std::u16string> text;
};

// Overwrites bytes.size() bytes starting at at and keeps the file's length, so offsets after the
// patch stay where they were.
std::string Patched(std::string file, size_t at, std::string_view bytes)
{
    file.replace(at, bytes.size(), bytes);
    return file;
}

class ResourceStringTest : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(ResourceStringTest, FindsStringOneAsTheLoaderWould)
{
    ResourceString found = FindResourceString(GetParam().file, 1, GetParam().langId);
    EXPECT_EQ(found.image, GetParam().image);
    EXPECT_EQ(found.text, GetParam().text);
}

// A German block whose string holds a character outside ASCII, so the text must come back as the
// same UTF-16 units.
const std::string kGermanNotice = LibraryWithString1(u"Datentr\u00e4ger #%s", 0x0407);

// NeutralFirst shows that a neutral block, 0x0000, is taken even before the asked-for language.
// PrimaryLanguageOfTwo asks for 0x0807 and gets the 0x0407 block, because both share the primary
// language 0x007 in their low ten bits. With neither language present, English 0x0409 is taken.
// The damaged cases patch ResourceLibrary's fixed offsets: 0 is the MZ, 0x3C the PE header's
// offset, 0x40 the signature, 0x58 the optional header's magic, and 0x58 + 96 + 16 the resource
// entry of the data directories.
INSTANTIATE_TEST_SUITE_P(
    Files, ResourceStringTest,
    ::testing::Values(
        ResourceCase{"StringOne", LibraryWithString1(u"Disk #%s"), 0x0409, true, u"Disk #%s"},
        ResourceCase{"OutsideAscii", kGermanNotice, 0x0407, true, u"Datentr\u00e4ger #%s"},
        ResourceCase{"Pe32Plus", ResourceLibrary({StringBlock{1, 0x0409, {u"", u"64"}}}, true), 0x0409, true, u"64"},
        ResourceCase{"OnlyStringTwo", ResourceLibrary({StringBlock{1, 0x0409, {u"", u"", u"two"}}}), 0x0409, true,
                     std::nullopt},
        ResourceCase{"EmptyStringOne", LibraryWithString1(u""), 0x0409, true, std::nullopt},
        ResourceCase{"OnlyStringZero", ResourceLibrary({StringBlock{1, 0x0409, {u"zero"}}}), 0x0409, true,
                     std::nullopt},
        ResourceCase{"OnlyBlockTwo", ResourceLibrary({StringBlock{2, 0x0409, {u"", u"seventeen"}}}), 0x0409, true,
                     std::nullopt},
        ResourceCase{"NoResources", ResourceLibrary({}), 0x0409, true, std::nullopt},
        ResourceCase{"UserLanguageOfTwo",
                     ResourceLibrary({StringBlock{1, 0x0409, {u"", u"en"}}, StringBlock{1, 0x0407, {u"", u"de"}}}),
                     0x0407, true, u"de"},
        ResourceCase{"PrimaryLanguageOfTwo",
                     ResourceLibrary({StringBlock{1, 0x0409, {u"", u"en"}}, StringBlock{1, 0x0407, {u"", u"de"}}}),
                     0x0807, true, u"de"},
        ResourceCase{"EnglishWhenUserLanguageMissing",
                     ResourceLibrary({StringBlock{1, 0x040C, {u"", u"fr"}}, StringBlock{1, 0x0409, {u"", u"en"}}}),
                     0x0411, true, u"en"},
        ResourceCase{"NeutralFirst",
                     ResourceLibrary({StringBlock{1, 0x0407, {u"", u"de"}}, StringBlock{1, 0x0000, {u"", u"neutral"}}}),
                     0x0407, true, u"neutral"},
        ResourceCase{"NotMz", Patched(LibraryWithString1(u"x"), 0, "ZM"), 0x0409, false, std::nullopt},
        ResourceCase{"NoPeSignature", Patched(LibraryWithString1(u"x"), 0x40, "NE"), 0x0409, false, std::nullopt},
        ResourceCase{"UnknownOptionalHeader", Patched(LibraryWithString1(u"x"), 0x58, "\x07\x01"), 0x0409, false,
                     std::nullopt},
        ResourceCase{"HeaderBeyondTheFile", Patched(LibraryWithString1(u"x"), 0x3C, "\xF0\xFF\xFF\x7F"), 0x0409,
                     false, std::nullopt},
        ResourceCase{"ResourceDirectoryOutsideSections", Patched(LibraryWithString1(u"x"), 0x58 + 96 + 16,
                                                                 std::string("\x00\x90\x00\x00", 4)),
                     0x0409, true, std::nullopt},
        ResourceCase{"TextFile", std::string("MZ but not a program"), 0x0409, false, std::nullopt},
        ResourceCase{"Empty", std::string(), 0x0409, false, std::nullopt}),
    case_name::ByName{});

// Whatever a file was cut to, nothing is read beyond it. Loaded as data, a
// file is mapped whole and its last page filled up with zeros, so a string
// cut by the end of the file reads as its first units and then zeros.
TEST(ResourceStringCutTest, EveryPrefixOfALibraryIsReadSafely)
{
    // Tries every prefix of the file, from empty to whole. A prefix that yields string 1 must
    // yield all eight units, because the count comes from the block, and the units past the cut
    // must read as zeros.
    const std::u16string text = u"Disk #%s";
    std::string file = LibraryWithString1(text);
    // The longest prefix that gave no string. It must lie past the 0x200 header bytes that
    // ResourceLibrary writes and must be shorter than the whole file.
    size_t lastMiss = 0;
    for (size_t length = 0; length <= file.size(); ++length) {
        std::string prefix = file.substr(0, length);
        ResourceString found = FindResourceString(prefix, 1, 0x0409);
        if (!found.text) {
            lastMiss = length;
            continue;
        }
        ASSERT_EQ(found.text->size(), text.size()) << length;
        // Disk #%s holds no zero unit, so the first zero marks where the cut began; when there is
        // none, the whole text was read.
        size_t kept = found.text->find(u'\0');
        if (kept == std::u16string::npos)
            kept = text.size();
        EXPECT_EQ(found.text->substr(0, kept), text.substr(0, kept)) << length;
        EXPECT_EQ(found.text->substr(kept), std::u16string(text.size() - kept, u'\0')) << length;
    }
    EXPECT_EQ(*FindResourceString(file, 1, 0x0409).text, text);
    EXPECT_LT(lastMiss, file.size());
    EXPECT_GT(lastMiss, 0x200u);  // the headers alone never give it
}

// The size a data entry gives its block is the file's word: the block ends
// at the end of the mapping, and string 1 is found when it lies before that.
struct LyingSizeCase {
    const char* name;
    uint32_t claimedSize;                    // the data entry's size
    std::optional<uint16_t> string1Units;    // what string 1's count claims, when it lies too
    // found tells whether string 1 must still be read despite the claimed sizes.
    bool found;
};

class LyingSizeTest : public ::testing::TestWithParam<LyingSizeCase> {};

TEST_P(LyingSizeTest, BlockEndsWhereTheMappingDoes)
{
    const LyingSizeCase& c = GetParam();
    // The data entry's size and, when given, string 1's count are overwritten in place in
    // LibraryWithString1's 0x400-byte file.
    std::string file = LibraryClaiming(u"Disk #%s", c.claimedSize, c.string1Units);

    ResourceString found = FindResourceString(file, 1, 0x0409);

    ASSERT_TRUE(found.block.has_value());
    // The mapping ends at the file's size rounded up to whole 4096-byte pages. For this 0x400-byte
    // file that is 4096, and the block starts at kString1Block, 0x258 or 600, so the block may
    // hold at most 3496 bytes whatever the entry claims.
    EXPECT_LE(kString1Block + found.block->size(), (file.size() + 4095) / 4096 * 4096);
    EXPECT_EQ(found.text.has_value(), c.found);
    if (c.found) {
        EXPECT_EQ(*found.text, u"Disk #%s");
    }
}

// A 6-byte block holds string 0's count, string 1's count and one unit, which falls short of
// string 1's eight units.
INSTANTIATE_TEST_SUITE_P(
    Cases, LyingSizeTest,
    ::testing::Values(LyingSizeCase{"ClaimsTwoGigabytesHoldsStringOne", 0x7FFFFFF0, std::nullopt, true},
                      // 0xFFFF units reach past the end of the mapping.
                      LyingSizeCase{"ClaimsTwoGigabytesStringOneClaimsMore", 0x7FFFFFF0, 0xFFFF, false},
                      LyingSizeCase{"ClaimsLessThanStringOneTakes", 6, std::nullopt, false}),
    case_name::ByName{});

// A damaged byte anywhere, in a header, a directory, a length or the text,
// never makes the reader leave the file.
TEST(ResourceStringCutTest, EveryDamagedByteIsReadSafely)
{
    // Three strings, so that string 1 sits between others; each byte of the file is set in turn to
    // 0x00, 0x7F and 0xFF.
    const std::string file = ResourceLibrary({StringBlock{1, 0x0409, {u"zero", u"Disk #%s", u"two"}}});
    for (size_t at = 0; at < file.size(); ++at) {
        for (char damage : {'\x00', '\x7F', '\xFF'}) {
            std::string damaged = file;
            damaged[at] = damage;
            ResourceString found = FindResourceString(damaged, 1, 0x0409);
            // A string found despite the damage can be no longer than the file's bytes at two per
            // unit; a length read from beyond the file would break this.
            if (found.text) {
                EXPECT_LE(found.text->size() * 2, file.size()) << "byte " << at;
            }
        }
    }
}

// The UTF-16 text, the code page, and the bytes that ToAnsi must give for them.
struct AnsiCase {
    const char* name;
    std::u16string text;
    TextEncoding encoding;
    std::string bytes;
};

class AnsiTest : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiTest, ConvertsAsLoadStringAWould)
{
    EXPECT_EQ(ToAnsi(GetParam().text, GetParam().encoding), GetParam().bytes);
}

// U+0080 becomes ? because Windows-1252 gives byte 0x80 to the euro sign, as EuroAndQuotes shows,
// while U+0081 and U+008D keep their own numbers. A surrogate pair is one character and so becomes
// one ?. A lone surrogate in UTF-8 becomes U+FFFD, the bytes EF BF BD. In code page 932, 83 5C is
// one character whose second byte is also a backslash.
INSTANTIATE_TEST_SUITE_P(
    Texts, AnsiTest,
    ::testing::Values(AnsiCase{"Ascii", u"Disk #%s\n", TextEncoding::Windows1252, "Disk #%s\n"},
                      AnsiCase{"Latin1", u"\u00e4\u00df\u00ff", TextEncoding::Windows1252, "\xE4\xDF\xFF"},
                      AnsiCase{"EuroAndQuotes", u"\u20ac\u201c\u201d\u2122", TextEncoding::Windows1252,
                               "\x80\x93\x94\x99"},
                      AnsiCase{"C1ControlOfTheSameNumber", u"\u0081\u008d", TextEncoding::Windows1252, "\x81\x8D"},
                      AnsiCase{"C1ControlTheCodePageReplaced", u"\u0080", TextEncoding::Windows1252, "?"},
                      AnsiCase{"OutsideTheCodePage", u"\u03b1\u65e5", TextEncoding::Windows1252, "??"},
                      AnsiCase{"SurrogatePairIsOneCharacter", u"\U0001F600", TextEncoding::Windows1252, "?"},
                      AnsiCase{"JapaneseAsUtf8", u"\u65e5\u672c", TextEncoding::Utf8, "\xE6\x97\xA5\xE6\x9C\xAC"},
                      // The double-byte code pages, through the system's converter.
                      AnsiCase{"JapaneseIn932", u"\u30bd\u65e5a", TextEncoding::Windows932, "\x83\x5C\x93\xFA" "a"},
                      AnsiCase{"SimplifiedChineseIn936", u"\u904b\u8f6f", TextEncoding::Windows936, "\xDF\x5C\xC8\xED"},
                      AnsiCase{"TraditionalChineseIn950", u"\u529f\u80fd", TextEncoding::Windows950, "\xA5\x5C\xAF\xE0"},
                      AnsiCase{"KoreanIn949", u"\uc124\uce58", TextEncoding::Windows949, "\xBC\xB3\xC4\xA1"},
                      AnsiCase{"HangulOutside932", u"a\uc124", TextEncoding::Windows932, "a?"},
                      AnsiCase{"NoLookAlikeIn932", u"\u00e9", TextEncoding::Windows932, "?"},
                      AnsiCase{"LoneSurrogateAsUtf8", u"a\xD800" u"b", TextEncoding::Utf8, "a\xEF\xBF\xBD" "b"}),
    case_name::ByName{});

TEST(TextEncodingTest, ReportTextsAreUtf8)
{
    // Each byte that is not valid UTF-8 becomes U+FFFD by itself: 0xFF gives one, and the three
    // bytes of an encoded surrogate give three.
    EXPECT_EQ(ToUtf8("Datentr\xE4ger \x80", TextEncoding::Windows1252), "Datentr\xC3\xA4ger \xE2\x82\xAC");
    EXPECT_EQ(ToUtf8("ok \xE6\x97\xA5 \xFF", TextEncoding::Utf8), "ok \xE6\x97\xA5 \xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8("\xED\xA0\x80", TextEncoding::Utf8), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
    // Read by character: 83 5C is one character, a lone lead byte at the end none.
    EXPECT_EQ(ToUtf8("C:\\\x83\x5C\\", TextEncoding::Windows932), "C:\\\xE3\x82\xBD\\");
    EXPECT_EQ(ToUtf8("\xB1" "a\x83", TextEncoding::Windows932), "\xEF\xBD\xB1" "a\xEF\xBF\xBD");
    // In code page 950 the pair A5 5C is likewise one character, and its 5C is not read as a
    // backslash.
    EXPECT_EQ(ToUtf8("\xA5\x5C", TextEncoding::Windows950), "\xE5\x8A\x9F");
}

struct LanguageEncodingCase {
    const char* name;
    uint16_t langId;
    TextEncoding encoding;
};

class LanguageEncodingTest : public ::testing::TestWithParam<LanguageEncodingCase> {};

TEST_P(LanguageEncodingTest, IsTheAnsiCodePageOfTheLanguage)
{
    EXPECT_EQ(EncodingForLanguage(GetParam().langId), GetParam().encoding);
}

// All five Chinese cases share the primary language 0x04, so the sublanguage decides: 936 for the
// PRC and Singapore, 950 for Taiwan, Hong Kong and Macao.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageEncodingTest,
    ::testing::Values(LanguageEncodingCase{"German", 0x0407, TextEncoding::Windows1252},
                      LanguageEncodingCase{"Japanese", 0x0411, TextEncoding::Windows932},
                      LanguageEncodingCase{"Korean", 0x0412, TextEncoding::Windows949},
                      LanguageEncodingCase{"ChinesePrc", 0x0804, TextEncoding::Windows936},
                      LanguageEncodingCase{"ChineseSingapore", 0x1004, TextEncoding::Windows936},
                      LanguageEncodingCase{"ChineseTaiwan", 0x0404, TextEncoding::Windows950},
                      LanguageEncodingCase{"ChineseHongKong", 0x0C04, TextEncoding::Windows950},
                      LanguageEncodingCase{"ChineseMacao", 0x1404, TextEncoding::Windows950}),
    case_name::ByName{});

// --- what a release engineer asks of a kit's file ----------------------------------------

std::string KitFile(const std::string& relativePath)
{
    // Reads the whole file as binary. A file that cannot be opened gives an empty string, which
    // PeFactsTest refuses before reading anything.
    std::ifstream file(std::string(MEDIA_KIT_DIR) + "/" + relativePath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The kit's files as the build made them; the version the build gave this
// tree, whose number the kit's files were built with too.
std::string BuiltVersion()
{
    // The version text that ReadPeFacts must find in the kit's files; the files pe_builder makes
    // hold none.
    return std::string(TAMVEX_VERSION_TEXT).c_str();
}

// A copy whose certificate table (data directory 4 of a PE32 file) is
// placed at offset with size bytes; the file grows by appended bytes.
std::string WithCertificateTable(std::string file, uint32_t offset, uint32_t size, size_t appended)
{
    // Two bytes at 0x3C give the PE header's offset. The optional header lies 24 bytes further on,
    // a PE32 optional header's data directories start 96 bytes into it, and entries are 8 bytes
    // each, so entry 4 is 32 bytes further: its offset, then its size. With the PE header at 0x40
    // that is 0x40 + 24 + 96 + 32 = 0xD8.
    uint32_t peOffset = static_cast<unsigned char>(file[0x3C]) | static_cast<unsigned char>(file[0x3D]) << 8;
    pe_builder::Put32(file, peOffset + 24 + 96 + 8 * 4, offset);
    pe_builder::Put32(file, peOffset + 24 + 96 + 8 * 4 + 4, size);
    // This table's offset is a file position, so passing the old size puts the table right after
    // the original bytes, in the appended filler.
    file.append(appended, '\x5A');
    return file;
}

// hasVersion tells whether fileVersion must equal BuiltVersion; signature tells whether the file
// must count as signed.
struct FactsCase {
    const char* name;
    std::function<std::string()> file;
    bool image;
    bool hasVersion;  // the build's version
    bool signature;
};

class PeFactsTest : public ::testing::TestWithParam<FactsCase> {};

TEST_P(PeFactsTest, ReadsVersionAndSignatureFromTheBytes)
{
    std::string file = GetParam().file();
    // An empty file here means the kit file was not found.
    ASSERT_FALSE(file.empty());

    PeFacts facts = ReadPeFacts(file);

    EXPECT_EQ(facts.image, GetParam().image);
    EXPECT_EQ(facts.fileVersion, GetParam().hasVersion ? std::optional<std::string>(BuiltVersion()) : std::nullopt);
    EXPECT_EQ(facts.signature, GetParam().signature);
}

// A file counts as signed only when its table lies wholly inside the file and has a size. A
// 64-byte table with 64 bytes appended counts; 64 claimed with only 32 appended does not, and
// neither does a size of 0.
INSTANTIATE_TEST_SUITE_P(
    Files, PeFactsTest,
    ::testing::Values(
        FactsCase{"KitLauncher", [] { return KitFile("setup.exe"); }, true, true, false},
        FactsCase{"KitNoticeLibrary", [] { return KitFile("install/setupD.dll"); }, true, true, false},
        FactsCase{"WithoutVersionInformation", [] { return LibraryWithString1(u"x"); }, true, false, false},
        FactsCase{"NotAPeFile", [] { return std::string("MZ but not a program"); }, false, false, false},
        FactsCase{"CertificateTableAppended",
                  [] {
                      std::string file = KitFile("setup.exe");
                      return WithCertificateTable(file, static_cast<uint32_t>(file.size()), 64, 64);
                  },
                  true, true, true},
        // A table the file does not hold is no signature.
        FactsCase{"CertificateTablePastTheEnd",
                  [] {
                      std::string file = KitFile("setup.exe");
                      return WithCertificateTable(file, static_cast<uint32_t>(file.size()), 64, 32);
                  },
                  true, true, false},
        FactsCase{"CertificateTableOfNoSize",
                  [] {
                      std::string file = KitFile("setup.exe");
                      return WithCertificateTable(file, static_cast<uint32_t>(file.size()), 0, 64);
                  },
                  true, true, false}),
    case_name::ByName{});

// Signing appends the certificate table after everything the loader maps:
// the notice is still found, as before.
TEST(PeFactsTest, SignedLibraryStillHoldsItsNotice)
{
    // The notice library gets a 512-byte table after its end, and string 1 read before and after
    // must be the same.
    std::string file = KitFile("install/setupus.dll");
    std::string signedFile = WithCertificateTable(file, static_cast<uint32_t>(file.size()), 512, 512);
    ResourceString before = FindResourceString(file, 1, 0x0409);
    ResourceString after = FindResourceString(signedFile, 1, 0x0409);
    ASSERT_TRUE(before.text.has_value());
    EXPECT_EQ(after.text, before.text);
    EXPECT_TRUE(ReadPeFacts(signedFile).signature);
}

}  // namespace

// --- the loader's checks of a program or library ------------------------------------------

namespace loader {

// ProgramImage's layout: the PE header at 0x40, the optional header at 0x58,
// the section table after it.
constexpr size_t kMachineAt = 0x44;
// Offsets within ProgramImage's file: the file header's characteristics, the optional header's
// magic and SizeOfHeaders, and the section table of a PE32 image. That table starts at 0x58 + 224
// = 312, the byte SectionTablePastTheEnd's fault names.
constexpr size_t kCharacteristicsAt = 0x56;
constexpr size_t kMagicAt = 0x58;
constexpr size_t kSizeOfHeadersAt = 0x58 + 60;
constexpr size_t kSectionTable32 = 0x58 + 224;

// Returns a copy with one field patched, so cases can be built inline.
std::string With16(std::string file, size_t at, uint16_t value)
{
    pe_builder::Put16(file, at, value);
    return file;
}

std::string With32(std::string file, size_t at, uint32_t value)
{
    pe_builder::Put32(file, at, value);
    return file;
}

}  // namespace loader

// size is the whole file's length as CheckImage is told it, which may exceed the bytes passed in;
// fault is compared only as a prefix of the reason.
struct ImageCase {
    const char* name;
    std::string file;
    uint64_t size;  // of the whole file; 0: the file's own
    bool loads;
    std::string fault;  // the start of the reason
};

// ImageCase lies outside the unnamed namespace, so the using declaration there does not reach it.
// googletest finds this overload by argument-dependent lookup and uses it to name each case.
void PrintTo(const ImageCase& c, std::ostream* out)
{
    case_name::PrintTo(c, out);
}

class ImageCheckTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageCheckTest, ChecksAsTheLoaderDoes)
{
    const ImageCase& c = GetParam();
    // A size of 0 stands for the case's own length.
    ImageCheck check = CheckImage(c.file, c.size == 0 ? c.file.size() : c.size);
    EXPECT_EQ(check.loads, c.loads) << check.fault;
    EXPECT_EQ(check.fault.substr(0, c.fault.size()), c.fault);
}

// Headers in 0x200 bytes and one .text section in the next 0x200, 1024 bytes in all, which the
// cut-short cases measure against.
const std::string kProgram = ProgramImage();

// MzThenALongText reads aaaa at 0x3C as 0x61616161, which is 1633771873. CutInItsSection keeps
// 0x300 = 768 bytes of a section that ends at 1024. SectionTablePastTheEnd claims 96 sections of
// 40 bytes from byte 312, ending at 4152. EmptySectionAnywhere loads because a section with a raw
// size of 0 is not checked against the file, whatever its offset. HeadersOnlyOfALargerFile gives
// the first 0x200 bytes of a 0x400-byte file, and the headers fit. The last case's name bytes 02
// 01 0D 0A keep .text's fifth byte, t.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageCheckTest,
    ::testing::Values(
        ImageCase{"ThirtyTwoBitProgram", kProgram, 0, true, ""},
        ImageCase{"SixtyFourBitProgram", ProgramImage(kMachineAmd64), 0, true, ""},
        ImageCase{"ResourceLibrary", LibraryWithString1(u"x"), 0, true, ""},
        ImageCase{"Empty", "", 0, false, "it does not begin with \"MZ\""},
        ImageCase{"TextFile", "@echo off\r\n", 0, false, "it does not begin with \"MZ\""},
        ImageCase{"MzThenAShortText", "MZ then text\n", 0, false,
                  "its headers run past its end: it ends inside its DOS header (it has 13 bytes)"},
        ImageCase{"MzThenALongText", "MZ" + std::string(200, 'a'), 0, false,
                  "its headers run past its end: its DOS header points at a PE header at byte 1633771873"},
        ImageCase{"DosProgram", loader::With32(std::string("MZ") + std::string(0x7E, '\0'), 0x3C, 0x40), 0, false,
                  "there is no PE header where its DOS header points (byte 64)"},
        ImageCase{"OtherMachine", loader::With16(kProgram, loader::kMachineAt, 0x01C4), 0, false,
                  "it is built for machine 0x01C4"},
        ImageCase{"OptionalHeaderOfTheOtherMachine", loader::With16(kProgram, loader::kMachineAt, kMachineAmd64), 0,
                  false, "its optional header is PE32, which an AMD64 (64-bit) image does not have"},
        ImageCase{"UnknownMagic", loader::With16(kProgram, loader::kMagicAt, 0x107), 0, false,
                  "its optional header has the magic 0x0107"},
        ImageCase{"NotMarkedExecutable", loader::With16(kProgram, loader::kCharacteristicsAt, 0x0100), 0, false,
                  "it is not marked as an executable image"},
        ImageCase{"HeadersLongerThanTheFile", loader::With32(kProgram, loader::kSizeOfHeadersAt, 0x800), 0, false,
                  "it is cut short: its headers take 2048 bytes, and it has 1024 bytes"},
        ImageCase{"CutInItsSection", kProgram.substr(0, 0x300), 0, false,
                  "it is cut short: section \".text\" runs to byte 1024, and it has 768 bytes"},
        ImageCase{"SectionBeyondTheEnd", loader::With32(kProgram, loader::kSectionTable32 + 20, 0x10000), 0, false,
                  "its raw data lies outside the file: section \".text\""},
        ImageCase{"SectionOffsetThatWraps", loader::With32(kProgram, loader::kSectionTable32 + 20, 0xFFFFFF00u), 0,
                  false, "its raw data lies outside the file"},
        ImageCase{"EmptySectionAnywhere",
                  loader::With32(loader::With32(kProgram, loader::kSectionTable32 + 16, 0), loader::kSectionTable32 + 20,
                                 0xFFFFFFFFu),
                  0, true, ""},
        ImageCase{"SectionTablePastTheEnd", loader::With16(kProgram, 0x46, 0x60), 0, false,
                  "its headers run past its end: its section table (96 sections from byte 312)"},
        ImageCase{"HeadersOnlyOfALargerFile", kProgram.substr(0, 0x200), 0x400, true, ""},
        ImageCase{"HeadersBeyondWhatIsRead", kProgram.substr(0, 0x100), 0x400, false,
                  "its headers run past the first 256 bytes"},
        ImageCase{"SectionNameOfControlCharacters",
                  loader::With32(loader::With32(kProgram, loader::kSectionTable32, 0x0A0D0102), loader::kSectionTable32 + 20,
                                 0x10000),
                  0, false, "its raw data lies outside the file: section \"\\x02\\x01\\x0D\\x0At\""}),
    case_name::ByName{});

// Every file a copy cut short leaves of a real program fails, whatever the
// place it stopped at; the whole one loads, as the 32-bit GUI program it is.
TEST(ImageCheckCutTest, EveryPrefixOfTheLauncherFails)
{
    // Each prefix is declared as its own length, so each is a whole file that was cut short.
    // Lengths advance one byte at a time up to 0x800, then by 509.
    std::string launcher = KitFile("setup.exe");
    ASSERT_GT(launcher.size(), 0x400u);
    ImageCheck whole = CheckImage(launcher, launcher.size());
    EXPECT_TRUE(whole.loads) << whole.fault;
    // The whole launcher must be an i386 GUI program and not a DLL.
    EXPECT_EQ(whole.machine, kMachineI386);
    EXPECT_EQ(whole.subsystem, kSubsystemWindowsGui);
    EXPECT_EQ(whole.characteristics & kCharacteristicDll, 0);
    for (size_t length = 0; length < launcher.size(); length += length < 0x800 ? 1 : 509)
        EXPECT_FALSE(CheckImage(launcher.substr(0, length), length).loads) << length;
}

// A damaged byte anywhere in the headers gives an answer, never a read
// outside the file.
TEST(ImageCheckCutTest, EveryDamagedHeaderByteIsReadSafely)
{
    // Each of ProgramImage's first 0x200 bytes, its headers, is set in turn to three values.
    // Whatever the answer, loads must be true exactly when the fault is empty.
    for (size_t at = 0; at < 0x200; ++at)
        for (char damage : {'\x00', '\x7F', '\xFF'}) {
            std::string damaged = kProgram;
            damaged[at] = damage;
            ImageCheck check = CheckImage(damaged, damaged.size());
            EXPECT_EQ(check.loads, check.fault.empty()) << at;
        }
}
