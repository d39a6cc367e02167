// Which names and paths a Windows medium can hold.
#include "tools/mediaset/windows_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct NameCase {
    const char* label;
    const char* name;
    std::string_view code;  // empty: Windows holds it
};

// The case by its label, and the name it checks with its bytes beyond
// printable ASCII written as \xHH.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.label << " (\"";
    // Control bytes, bytes from 0x7F up, the backslash and the quote are written as \xHH, so the
    // quoted name cannot be misread: a line feed prints as \x0A.
    for (const char* at = c.name; *at != '\0'; ++at) {
        auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x20 || byte >= 0x7F || byte == '\\' || byte == '"')
            *out << "\\x" << "0123456789ABCDEF"[byte >> 4] << "0123456789ABCDEF"[byte & 0xF];
        else
            *out << *at;
    }
    *out << "\")";
}

// Test names come from the labels, so each label must be unique and made of letters and digits.
struct ByLabel {
    std::string operator()(const testing::TestParamInfo<NameCase>& info) const { return info.param.label; }
};

class WindowsNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(WindowsNameTest, Fault)
{
    // Only the fault code is compared; the name is printed on failure.
    EXPECT_EQ(CheckWindowsName(GetParam().name).code, GetParam().code) << GetParam().name;
}

// A device name counts only as the whole base before the first dot with trailing spaces cut, in
// any letter case, so "console.txt", "com10" and "nul-device" pass while "nul .txt" and
// "Aux.tar.gz" are refused; a backslash is a forbidden character within one name; ".." takes the
// forbidden-character code; non-UTF-8 names, cut or overlong sequences included, are refused.
INSTANTIATE_TEST_SUITE_P(
    Names, WindowsNameTest,
    testing::Values(
        NameCase{"ProgramName", "setup.exe", ""},
        NameCase{"LibraryName", "setupD.dll", ""},
        NameCase{"DottedFolder", "tamvex.drovane.jre", ""},
        NameCase{"Cyrillic", "Диск 2", ""},
        NameCase{"Katakana", "ソフトウェア", ""},
        NameCase{"LeadingDot", ".hidden", ""},
        NameCase{"DeviceNameAsPrefix", "console.txt", ""},
        NameCase{"Com10", "com10", ""},
        NameCase{"DeviceNameWithSuffix", "nul-device", ""},
        NameCase{"ConWithExtension", "con.txt", "name-reserved-device"},
        NameCase{"Con", "CON", "name-reserved-device"},
        NameCase{"AuxWithTwoExtensions", "Aux.tar.gz", "name-reserved-device"},
        NameCase{"NulSpaceBeforeExtension", "nul .txt", "name-reserved-device"},
        NameCase{"Lpt9", "lpt9", "name-reserved-device"},
        NameCase{"ComSuperscriptOne", "COM\xC2\xB9.log", "name-reserved-device"},
        NameCase{"ConoutDollar", "conout$", "name-reserved-device"},
        NameCase{"Colon", "a:b", "name-forbidden-character"},
        NameCase{"Backslash", "install\\win32\\setup.exe", "name-forbidden-character"},
        NameCase{"QuestionMark", "what?", "name-forbidden-character"},
        NameCase{"Asterisk", "a*b", "name-forbidden-character"},
        NameCase{"DoubleQuote", "\"q\"", "name-forbidden-character"},
        NameCase{"Bar", "a|b", "name-forbidden-character"},
        NameCase{"AngleBrackets", "<x>", "name-forbidden-character"},
        NameCase{"DotDot", "..", "name-forbidden-character"},
        NameCase{"TrailingDot", "readme.", "name-trailing-dot-or-space"},
        NameCase{"TrailingSpace", "readme ", "name-trailing-dot-or-space"},
        NameCase{"Tab", "tab\there", "name-control-character"},
        NameCase{"LineFeed", "line\nend", "name-control-character"},
        NameCase{"Latin1Byte", "latin1-\xE9", "name-not-utf8"},
        NameCase{"CutUtf8Sequence", "cut-\xE3\x82", "name-not-utf8"},
        NameCase{"OverlongUtf8", "overlong-\xC0\xAF", "name-not-utf8"}),
    ByLabel{});

TEST(WindowsNameTest, LengthIsCountedInUtf16Units)
{
    // 255 characters is the most a name may have.
    std::string longest(255, 'a');
    EXPECT_EQ(CheckWindowsName(longest).code, "");
    EXPECT_EQ(CheckWindowsName(longest + "a").code, "name-too-long");
    // 255 characters of three bytes each are 255 units; one beyond the
    // basic plane counts two.
    std::string kana;
    // 255 of these characters make 765 bytes, yet 255 UTF-16 units, so the name fits; dropping one
    // (3 bytes) and adding a four-byte character gives 254 + 2 = 256 units, one over.
    for (int i = 0; i < 255; ++i)
        kana += "ソ";
    EXPECT_EQ(CheckWindowsName(kana).code, "");
    EXPECT_EQ(CheckWindowsName(kana.substr(3) + "\xF0\x9F\x98\x80").code, "name-too-long");
}

TEST(WindowsNameTest, KeysFoldLetterCaseAsWindowsCompares)
{
    // Keys differ for different letters ("1" against "l") and for kana that differ only in a mark,
    // while letter case alone never sets two keys apart in these pairs.
    EXPECT_EQ(WindowsNameKey("setupd.dll"), WindowsNameKey("setupD.DLL"));
    EXPECT_EQ(WindowsNameKey("Übersicht"), WindowsNameKey("übersicht"));
    EXPECT_EQ(WindowsNameKey("ДИСК"), WindowsNameKey("диск"));
    EXPECT_EQ(WindowsNameKey("Ёлка"), WindowsNameKey("ёлка"));
    EXPECT_EQ(WindowsNameKey("ΣΟΦΙΑ"), WindowsNameKey("σοφια"));
    EXPECT_EQ(WindowsNameKey("Łódź"), WindowsNameKey("łódź"));
    EXPECT_NE(WindowsNameKey("setup1.dll"), WindowsNameKey("setupl.dll"));
    EXPECT_NE(WindowsNameKey("ソフト"), WindowsNameKey("ゾフト"));
}

// Twins beyond Latin-1, Greek and Cyrillic's basics, found by Unicode's
// simple upper-case mapping of each UTF-16 unit, as Windows compares names;
// and what that mapping leaves apart.
struct CaseTwins {
    const char* name;
    std::string_view a;
    std::string_view b;
    bool twins;
};

// Shown by its name: the bytes of the pair say nothing readable.
void PrintTo(const CaseTwins& c, std::ostream* out)
{
    *out << c.name;
}

class WindowsCaseTest : public testing::TestWithParam<CaseTwins> {};

TEST_P(WindowsCaseTest, FoldsAsWindowsDoes)
{
    // Twins must share a key, and two twins in one folder give a clash fault for each of them,
    // hence two faults; other pairs give none, their names being sound on their own.
    EXPECT_EQ(WindowsNameKey(GetParam().a) == WindowsNameKey(GetParam().b), GetParam().twins);
    std::vector<std::string> clash = {"install/" + std::string(GetParam().a), "install/" + std::string(GetParam().b)};
    EXPECT_EQ(CheckWindowsPaths(clash).size(), GetParam().twins ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsCaseTest,
    testing::Values(CaseTwins{"UkrainianGhe", "\xD2\x90.txt", "\xD2\x91.txt", true},          // Ґ ґ
                    CaseTwins{"GreekAlphaTonos", "\xCE\x86", "\xCE\xAC", true},               // Ά ά
                    CaseTwins{"VietnameseADotBelow", "\xE1\xBA\xA0", "\xE1\xBA\xA1", true},  // Ạ ạ
                    CaseTwins{"ArmenianAyb", "\xD4\xB1", "\xD5\xA1", true},                   // Ա ա
                    CaseTwins{"FullWidthA", "\xEF\xBC\xA1", "\xEF\xBD\x81", true},          // Ａ ａ
                    CaseTwins{"GreekWithYpogegrammeni", "\xE1\xBE\x80", "\xE1\xBE\x88", true},  // ᾀ ᾈ
                    CaseTwins{"DotlessI", "\xC4\xB1", "I", true},                               // ı I
                    // Full mappings are not Windows': ß is not SS.
                    CaseTwins{"SharpSIsNotSs", "stra\xC3\x9F" "e", "STRASSE", false},
                    // One UTF-16 unit at a time: beyond the plane, no folding.
                    CaseTwins{"DeseretBeyondThePlane", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false},
                    CaseTwins{"KanaHasNoCase", "\xE3\x82\xBD", "\xE3\x82\xBE", false}),
    [](const testing::TestParamInfo<CaseTwins>& info) { return std::string(info.param.name); });

// Each fault becomes "code path", so a whole list compares in one expectation; the reason text is
// left out.
std::vector<std::string> Codes(const std::vector<WindowsPathFault>& faults)
{
    std::vector<std::string> codes;
    for (const WindowsPathFault& fault : faults)
        codes.push_back(std::string(fault.code) + " " + fault.path);
    return codes;
}

TEST(WindowsPathsTest, ALaidOutDiskHoldsNoFault)
{
    // The paths of a typical laid-out disk, none of which may give a fault.
    EXPECT_TRUE(CheckWindowsPaths({"setup.exe", "install/setupD.dll", "install/setupus.dll", "install/win32/setup.exe",
                                   "install/win64/setup.exe", "stage/disk.label", "stage/shiphomeproperties.xml",
                                   "stage/Components/tamvex.jre/README.txt"})
                    .empty());
}

TEST(WindowsPathsTest, NamesThatDifferInLetterCaseOnlyClashInOneFolder)
{
    // Only names in one folder clash, so stage/setupd.dll is not reported; paths come back with
    // backslashes, sorted by path, 'D' before 'd'.
    EXPECT_EQ(Codes(CheckWindowsPaths({"install/setupD.dll", "install/setupd.dll", "stage/setupd.dll"})),
              (std::vector<std::string>{"name-case-clash install\\setupD.dll", "name-case-clash install\\setupd.dll"}));
    // Folders clash too, and so does what each holds under the same name.
    EXPECT_EQ(Codes(CheckWindowsPaths({"install/win32/setup.exe", "Install/win64/setup.exe"})),
              (std::vector<std::string>{"name-case-clash Install", "name-case-clash install"}));
    EXPECT_EQ(Codes(CheckWindowsPaths({"Setup.exe", "setup.exe"})),
              (std::vector<std::string>{"name-case-clash Setup.exe", "name-case-clash setup.exe"}));
}

TEST(WindowsPathsTest, FaultsOfFoldersOnTheWayAreTheirOwn)
{
    // A fault of a folder on the way is reported at that folder ("aux", "docs."), not at the paths
    // below it.
    EXPECT_EQ(Codes(CheckWindowsPaths({"aux/readme.txt", "docs./a"})),
              (std::vector<std::string>{"name-reserved-device aux", "name-trailing-dot-or-space docs."}));
    // A backslash does not split the path, so the whole text is one name with a forbidden
    // character, reported once.
    EXPECT_EQ(Codes(CheckWindowsPaths({"install\\win32\\setup.exe"})),
              (std::vector<std::string>{"name-forbidden-character install\\win32\\setup.exe"}));
}

TEST(WindowsPathsTest, LengthsCountFromTheDriveRoot)
{
    // "D:\" and the path: 259 characters fit, 260 do not.
    std::string folder(200, 'f');
    // 200 + 1 + 55 = 256 characters, and "D:\" makes 259.
    std::string fits = folder + "/" + std::string(259 - 3 - 201, 'n');
    EXPECT_EQ(LengthFromDriveRoot(fits), 259u);
    EXPECT_TRUE(CheckWindowsPaths({fits}).empty());
    // One character more makes 260 and gives path-too-long for that path only; its folder of 200
    // characters stays far under the limit.
    EXPECT_EQ(Codes(CheckWindowsPaths({fits + "x"})),
              (std::vector<std::string>{"path-too-long " + folder + "\\" + std::string(55, 'n') + "x"}));
    // The launcher's own paths count as it passes them: "D:\\" and its
    // doubled separators, "D:\\\stage..." for a runtime folder.
    EXPECT_EQ(LengthFromDriveRoot("install/win64/setup.exe"), std::string_view("D:\\\\install\\\\win64\\\\setup.exe").size());
    // Launcher paths are matched by their Windows key, so a listed path in another letter case
    // takes the launcher's length too.
    EXPECT_EQ(LengthFromDriveRoot("Stage/components/TAMVEX.jdk"),
              std::string_view("D:\\\\\\stage\\Components\\tamvex.jdk").size());
    // A notice library is joined to the command-line directory, with a single separator after the
    // drive.
    EXPECT_EQ(LengthFromDriveRoot("install/setupJA.dll"), std::string_view("D:\\install\\setupJA.dll").size());
}

}  // namespace
