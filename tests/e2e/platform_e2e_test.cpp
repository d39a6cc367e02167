// The media platform check under Wine. The launcher never runs under WOW64
// there, so it sees 32-bit Windows: ids "2000" and "912" are accepted and the
// 32-bit installer is started; anything else is refused with the error box.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/e2e/wine_harness.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// Every refusal text ends with this tail, which follows the platform name with no separator of its
// own: "... requires a Microsoft Windows x64 (64-bit)" plus this gives "... (64-bit) operating
// system.\nPlease download ...".
constexpr std::string_view kAdvice =
    " operating system.\nPlease download the appropriate installer for your operating system, or contact "
    "Tamvex Support.";
// Written to stage\shiphomeinfo.properties only in cases whose allowLine is set, and ends in CRLF
// like the other medium files.
constexpr std::string_view kAllowLine = "tamvex.as.install.allow.32bitin64bit=true\r\n";

// Media written on Windows end their lines with a carriage return.
std::string WithCarriageReturns(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

// Each medium folder gets this prefix, e.g. "Id912" gives "platform Id912", so its path holds a
// space.
std::string MediumName(const char* caseName)
{
    return std::string("platform ") + caseName;
}

// --- accepted media ----------------------------------------------------------------

struct AcceptedCase {
    const char* name;
    const char* platformId;
    bool carriageReturns;
    bool allowLine;
};

// Lets gtest print a parameter as its case name alone.
void PrintTo(const AcceptedCase& c, std::ostream* out)
{
    *out << c.name;
}

const AcceptedCase kAcceptedCases[] = {
    {"Id2000", "2000", false, false},
    {"Id912", "912", false, false},
    {"Id912WithCarriageReturns", "912", true, false},
    // The allow line changes nothing on 32-bit Windows.
    {"Id912WithTheAllowLine", "912", true, true},
};

class PlatformAcceptedTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(PlatformAcceptedTest, StartsThe32BitInstaller)
{
    const AcceptedCase& c = GetParam();
    WineFolder medium = CreateMedium(MediumName(c.name));
    AddTypicalMedium(medium);
    std::string properties = ShipHomePropertiesText(c.platformId, "Microsoft Windows (32-bit)");
    // The same properties text, with LF or CRLF line ends depending on the case.
    WriteMediumFile(medium, "stage\\shiphomeproperties.xml",
                    c.carriageReturns ? WithCarriageReturns(properties) : properties);
    if (c.allowLine)
        WriteMediumFile(medium, "stage\\shiphomeinfo.properties", kAllowLine);

    LaunchResult result = RunLauncher(LaunchFrom(medium));

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0u);
    // gtest evaluates the streamed message only when the expectation fails, so [0] is read only
    // when a box exists.
    EXPECT_TRUE(result.messageBoxes.empty()) << result.messageBoxes[0].text;
    ASSERT_EQ(result.stubRecords.size(), 1u);
    // The 32-bit installer is the one under install\win32 of the medium itself.
    EXPECT_EQ(result.stubRecords[0].modulePath, medium.windowsPath + "\\install\\win32\\setup.exe");
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformAcceptedTest, ::testing::ValuesIn(kAcceptedCases),
                         case_name::ByName{});

// --- refused media -------------------------------------------------------------------

struct RefusedCase {
    const char* name;
    // Without a value, the test deletes the file that AddTypicalMedium placed.
    std::optional<std::string> properties;  // no value: the medium has none
    // Written to stage\disk.label whatever the case.
    std::string diskLabel;
    bool allowLine;
    // The whole box text, compared byte for byte.
    std::string text;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

// The expected texts name the installer by the fourth line less its first six characters.
// "Label=TamvexKit Server 12c" gives "TamvexKit Server 12c", and the second line "Number=1" gives
// "=1".
const std::string kLabelledDisk = "[General]\r\nNumber=1\r\n\r\nLabel=TamvexKit Server 12c\r\n";

// Refusals: id 233 with or without CRLF and the allow line, and "912 ", whose trailing space keeps
// it from matching the accepted "912".
const RefusedCase kRefusedCases[] = {
    {"Id233", WithCarriageReturns(ShipHomePropertiesText("233", "Microsoft Windows x64 (64-bit)")), kLabelledDisk,
     false,
     "ERROR: This version of the TamvexKit Server 12c installer requires a Microsoft Windows x64 (64-bit)" +
         std::string(kAdvice)},
    {"Id233WithTheAllowLine", ShipHomePropertiesText("233", "Microsoft Windows x64 (64-bit)"), kLabelledDisk, true,
     "ERROR: This version of the TamvexKit Server 12c installer requires a Microsoft Windows x64 (64-bit)" +
         std::string(kAdvice)},
    {"IdWithASpace", ShipHomePropertiesText("912 ", "Microsoft Windows (32-bit)"), kLabelledDisk, false,
     "ERROR: This version of the TamvexKit Server 12c installer requires a Microsoft Windows (32-bit)" +
         std::string(kAdvice)},
    // Nothing names the platform nor, with an empty fourth line, the installer.
    {"NoProperties", std::nullopt, "[General]\r\nNumber=1\r\n\r\n\r\n", false,
     "ERROR: This version of the  installer requires a " + std::string(kAdvice)},
    // With two lines in the disk label, the second stands in for the fourth.
    {"NoPropertiesShortDiskLabel", std::nullopt, "[General]\r\nNumber=1\r\n", false,
     "ERROR: This version of the =1 installer requires a " + std::string(kAdvice)},
};

class PlatformRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PlatformRefusedTest, ErrorBoxNamesTheInstallerAndTheSystemAndNothingStarts)
{
    const RefusedCase& c = GetParam();
    WineFolder medium = CreateMedium(MediumName(c.name));
    AddTypicalMedium(medium);
    // Present properties replace the typical ones; absent ones are removed, leaving an empty
    // platform name in the text.
    if (c.properties)
        WriteMediumFile(medium, "stage\\shiphomeproperties.xml", *c.properties);
    else
        RemoveMediumPath(medium, "stage\\shiphomeproperties.xml");
    WriteMediumFile(medium, "stage\\disk.label", c.diskLabel);
    if (c.allowLine)
        WriteMediumFile(medium, "stage\\shiphomeinfo.properties", kAllowLine);

    LaunchResult result = RunLauncher(LaunchFrom(medium));

    ASSERT_EQ(result.problem, "");
    // A refusal exits with 1, writes nothing to stdout and starts no process.
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.stdoutBytes, "");
    EXPECT_TRUE(result.stubRecords.empty());
    // Checked in the trace as well as through the stub, so no process start of any kind slips by.
    EXPECT_TRUE(LauncherCalls(result, "CreateProcessA").empty());
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    const MessageBoxCall& box = result.messageBoxes[0];
    EXPECT_FALSE(box.textCut);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.title, "ERROR");
    // 0x30 is MB_ICONEXCLAMATION with MB_OK (0); owner 0 means the box has no owner window.
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_EQ(box.owner, 0u);
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         case_name::ByName{});

}  // namespace
