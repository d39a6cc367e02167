// The traps mediacheck warns about, each set on an otherwise sound medium.
#include <functional>

#include "tools/mediacheck/tests/medium_fixture.h"
#include "tools/mediacheck/tests/pe_builder.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// Builds a properties file from the shared preamble, the given id line and a name line for
// "Windows", with every line ending in lineEnd, so a case can spoil just the id line.
std::string Properties(std::string_view idLine, std::string_view lineEnd = "\n")
{
    return PropertiesPreamble(lineEnd) + std::string(idLine) + PlatformNameLine("Windows", lineEnd);
}

// One row of the table: spoil alters the medium after the typical one is laid down, and the
// findings it causes are compared by code and, if mention is set, by text.
struct TrapCase {
    const char* name;
    std::function<void(const MediumTest&)> spoil;
    std::vector<std::string> codes;  // every finding expected: the failures, then the warnings, in order
    std::string mention;              // a piece of the first warning's text, or the first failure's
};

class TrapTest : public MediumTest, public ::testing::WithParamInterface<TrapCase> {};

// Each case starts from the same sound medium with platform id 912, applies its spoil, then checks
// it as 32-bit Windows.
TEST_P(TrapTest, WarnsAboutWhatItSees)
{
    AddTypicalMedium("912");
    GetParam().spoil(*this);

    Report report = Check(Windows(32));

    // Failures go in first and then warnings, so the order matches the way each case lists its
    // expected codes.
    std::vector<std::string> codes;
    for (const Finding& failure : report.failures)
        codes.push_back(failure.code);
    for (const Finding& warning : report.warnings)
        codes.push_back(warning.code);
    EXPECT_EQ(codes, GetParam().codes);
    // The text check looks at the first warning, or at the first failure when there are no
    // warnings.
    const std::vector<Finding>& mentioned = report.warnings.empty() ? report.failures : report.warnings;
    // An empty mention skips the text check, as in SoundMedium and NoLauncher. So does an empty
    // report, which also fails the codes comparison unless the case expects no codes.
    if (!GetParam().mention.empty() && !mentioned.empty()) {
        EXPECT_NE(mentioned.front().text.find(GetParam().mention), std::string::npos) << mentioned.front().text;
    }
}

// Held as a std::string so it can be joined to string literals with + in the cases below.
const std::string kAllow(kAllowLineText);

// case_name::ByName{} is passed as gtest's name generator, so it supplies each instance's name.
INSTANTIATE_TEST_SUITE_P(
    Media, TrapTest,
    ::testing::Values(
        TrapCase{"SoundMedium", [](const MediumTest&) {}, {}, ""},
        TrapCase{"IdLineShortAtItsHead",
                 [](const MediumTest& t) {
                     // Dropping one character from the head moves the id one place left. The
                     // expected text then quotes "12" rather than "912", along with
                     // platform-id-shifted.
                     t.Write("stage/shiphomeproperties.xml",
                             Properties(std::string(kIdHead.substr(1)) + "912" + std::string(kIdTail) + "\n"));
                 },
                 {"disk-1-not-started", "platform-id-unknown", "platform-id-shifted"},
                 "\"12\""},
        TrapCase{"IdLineShortAtItsTail",
                 [](const MediumTest& t) {
                     // The head is whole, yet the expected quote is "91". A tail one character
                     // short is enough to cause platform-id-shifted.
                     t.Write("stage/shiphomeproperties.xml",
                             Properties(std::string(kIdHead) + "912" + std::string(kIdTail.substr(1)) + "\n"));
                 },
                 {"disk-1-not-started", "platform-id-unknown", "platform-id-shifted"},
                 "\"91\""},
        TrapCase{"IdLineLongAtItsTail",
                 [](const MediumTest& t) {
                     // A four-digit id with a space after it is expected to raise both
                     // platform-id-spaces and platform-id-shifted, and the quoted value keeps its
                     // space.
                     t.Write("stage/shiphomeproperties.xml",
                             Properties(std::string(kIdHead) + "2000" + std::string(kIdTail) + " \n"));
                 },
                 {"disk-1-not-started", "platform-id-unknown", "platform-id-spaces", "platform-id-shifted"},
                 "\"2000 \""},
        TrapCase{"IdUnknown", [](const MediumTest& t) {
                     // An id of a form the check does not know raises only platform-id-unknown,
                     // with no shift or spaces finding.
                     t.Write("stage/shiphomeproperties.xml", ShipHomeProperties("x64", "Windows"));
                 },
                 {"disk-1-not-started", "platform-id-unknown"}, "\"x64\""},
        TrapCase{"IdWithSpaces", [](const MediumTest& t) {
                     // The padded id is expected to raise spaces and unknown but not shifted.
                     t.Write("stage/shiphomeproperties.xml", ShipHomeProperties(" 912 ", "Windows"));
                 },
                 {"disk-1-not-started", "platform-id-unknown", "platform-id-spaces"}, "\" 912 \""},
        TrapCase{"NoPropertiesFile", [](const MediumTest& t) { t.Remove("stage/shiphomeproperties.xml"); },
                 {"disk-1-not-started", "platform-id-unknown"}, "missing"},
        // Indented two places further, the name takes in the markup before it.
        TrapCase{"NameLineIndented",
                 [](const MediumTest& t) {
                     // The quoted name has 26 characters, and 38 to 63 inclusive spans 26 places.
                     t.Write("stage/shiphomeproperties.xml",
                             PropertiesPreamble() + PlatformIdLine("912") + "  " +
                                 PlatformNameLine("Microsoft Windows (32-bit)"));
                 },
                 {"platform-name-shifted"}, "\"Microsoft Windows (32-bit)\" stands at characters 38-63"},
        // Read exactly, the name may hold what markup holds: it is the name.
        TrapCase{"NameWithAngleBracketReadExactly",
                 [](const MediumTest& t) {
                     t.Write("stage/shiphomeproperties.xml",
                             PropertiesPreamble() + PlatformIdLine("912") + PlatformNameLine("Windows > XP"));
                 },
                 {}, ""},
        TrapCase{"NameWithAngleBracketShifted",
                 [](const MediumTest& t) {
                     // The same name preceded by a single space is expected to be reported as
                     // shifted, unlike the unindented case above.
                     t.Write("stage/shiphomeproperties.xml",
                             PropertiesPreamble() + PlatformIdLine("912") + " " + PlatformNameLine("Windows > XP"));
                 },
                 {"platform-name-shifted"}, "\"Windows > XP\" stands at"},
        TrapCase{"NameLineTooShort",
                 [](const MediumTest& t) {
                     // The name line is written by hand rather than through PlatformNameLine, and
                     // the expected text calls it too short.
                     t.Write("stage/shiphomeproperties.xml",
                             PropertiesPreamble() + PlatformIdLine("912") + "<name value=\"Windows\"/>\n");
                 },
                 {"platform-name-shifted"}, "too short"},
        TrapCase{"MixedLineEnds",
                 [](const MediumTest& t) {
                     t.Write("stage/shiphomeproperties.xml",
                             PropertiesPreamble("\r\n") + PlatformIdLine("912", "\n") + PlatformNameLine("W", "\r\n"));
                 },
                 {"mixed-line-ends"}, "first on line 4"},
        TrapCase{"CarriageReturnAlone",
                 [](const MediumTest& t) {
                     t.Write("stage/shiphomeinfo.properties", "a=b\r" + kAllow + "\n");
                 },
                 {"carriage-return-alone"}, "line 1"},
        TrapCase{"DiskLabelWithoutFourthLine",
                 [](const MediumTest& t) { t.Write("stage/disk.label", "[General]\nNumber=1\n"); },
                 {"disk-label-short"}, "line 2"},
        TrapCase{"EmptyDiskLabel", [](const MediumTest& t) { t.Write("stage/disk.label", ""); },
                 {"disk-label-short"}, "empty"},
        TrapCase{"QuotedDiskNumber",
                 [](const MediumTest& t) {
                     // The empty third line puts Label on the fourth line, so disk-label-short is
                     // not among the expected codes.
                     t.Write("stage/disk.label", "[General]\nNumber=\"12\"\n\nLabel=Tamvex Suite\n");
                 },
                 // Disk 12 is no disk 1, and it carries no notice library.
                 {"disk-number-unexpected", "disk-number-quoted", "notice-in-english"},
                 "Windows reads the disk number \"12\""},
        TrapCase{"SingleQuotedDiskNumber",
                 [](const MediumTest& t) { t.Write("stage/disk.label", "[General]\nNumber='1'\n\nLabel=Tamvex Suite\n"); },
                 {"disk-number-quoted"}, "\"1\""},
        TrapCase{"LibraryWithoutStringOne",
                 [](const MediumTest& t) {
                     // 0x0407 is the German language id, which is why the expected text names
                     // German.
                     t.Write("install/setupD.dll", ResourceLibrary({StringBlock{1, 0x0407, {u"", u"", u"x"}}}));
                     // The US library is given its string 1, so only the German library is
                     // expected to be reported.
                     t.Write("install/setupus.dll", LibraryWithString1(u"Disk #%s"));
                 },
                 {"library-without-string-1"}, "German"},
        TrapCase{"LibraryThatIsNoImage",
                 [](const MediumTest& t) { t.Write("install/setupKO.dll", "not a library"); },
                 {"library-not-loadable"}, "Korean"},
        TrapCase{"AllowLineWithTrailingSpace",
                 [](const MediumTest& t) { t.Write("stage/shiphomeinfo.properties", kAllow + " \n"); },
                 {"allow-line-not-recognised"}, "Line 1"},
        TrapCase{"AllowLineInCapitals",
                 [](const MediumTest& t) {
                     // The allow line sits second, after x=1, and in capitals it is expected not
                     // to be recognised.
                     t.Write("stage/shiphomeinfo.properties", "x=1\nTAMVEX.AS.INSTALL.ALLOW.32BITIN64BIT=TRUE\n");
                 },
                 {"allow-line-not-recognised"}, "Line 2"},
        TrapCase{"NoLauncher", [](const MediumTest& t) { t.Remove("setup.exe"); }, {"no-launcher"}, ""},
        TrapCase{"MissingFlavourTheDecisionStarts", [](const MediumTest& t) { t.Remove("install/win32"); },
                 {"installer-missing"}, "32-bit Windows"}),
    case_name::ByName{});

}  // namespace
