// The notice libraries the project ships, under Wine: a disk-2 medium
// carrying all of them shows each user the notice of their language,
// exactly as written in res/notices/, in the ANSI code page Wine gives that
// language; and mediacheck tells the same.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wine_harness.h"
#include "tests/case_name.h"
#include "tests/notices/notice_text.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;

constexpr const char* kLibraryDir = NOTICE_LIBRARY_DIR;
constexpr const char* kTextDir = NOTICE_TEXT_DIR;

// The library files as built, which the kit puts under install\.
const char* const kShippedLibraries[] = {"setupus.dll", "setupD.dll",  "setupE.dll",   "setupF.dll",  "setupI.dll",
                                         "setupJA.dll", "setupKO.dll", "setupPTB.dll", "setupZHS.dll"};

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

struct LanguageRun {
    const char* name;
    const char* locale;    // LC_ALL, from which Wine takes the language and the ANSI code page
    const char* text;      // res/notices/<text>.txt is what the user must see
    const char* codePage;  // that ANSI code page, as iconv names it
    bool shipped = true;   // the medium carries the nine libraries; false: none
    uint32_t exitCode = 0xE0070000u;  // the localized notice's
};

const LanguageRun kLanguageRuns[] = {
    {"English", "en_US.UTF-8", "US", "CP1252"},
    {"German", "de_DE.UTF-8", "D", "CP1252"},
    {"Spanish", "es_ES.UTF-8", "E", "CP1252"},
    {"French", "fr_FR.UTF-8", "F", "CP1252"},
    {"Italian", "it_IT.UTF-8", "I", "CP1252"},
    {"Japanese", "ja_JP.UTF-8", "JA", "CP932"},
    {"Korean", "ko_KR.UTF-8", "KO", "CP949"},
    {"PortugueseBrazil", "pt_BR.UTF-8", "PTB", "CP1252"},
    {"ChineseSimplified", "zh_CN.UTF-8", "ZHS", "CP936"},
    // A language the launcher has no suffix for: the English library.
    {"FrenchBelgiumGetsEnglish", "fr_BE.UTF-8", "US", "CP1252"},
    // Without libraries the launcher's own English notice, which the US
    // library repeats character for character.
    {"NoLibraryBuiltInEnglish", "de_DE.UTF-8", "US", "CP1252", false, 0xE0070001u},
};

class ShippedNoticeTest : public ::testing::TestWithParam<LanguageRun> {};

TEST_P(ShippedNoticeTest, ShowsTheNoticeOfTheUsersLanguage)
{
    const LanguageRun& c = GetParam();
    std::optional<std::string> notice = ReadNoticeText(std::string(kTextDir) + "/" + c.text + ".txt");
    ASSERT_TRUE(notice) << "cannot read " << kTextDir << "/" << c.text << ".txt";
    std::string expectedUtf8 = WithDiskNumber(*notice, "2");
    std::optional<std::string> expected = InCodePage(expectedUtf8, c.codePage);
    ASSERT_TRUE(expected) << "the " << c.text << " notice does not convert to " << c.codePage;

    WineFolder medium = CreateMedium(std::string("shipped-") + c.name);
    AddTypicalMedium(medium);
    // A media label on the fourth line, so that mediacheck has nothing to
    // warn about.
    WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n\r\nLabel=TamvexKit 12c\r\n");
    for (const char* library : kShippedLibraries) {
        std::string source = std::string(kLibraryDir) + "/" + library;
        std::string target = medium.unixPath + "/install/" + library;
        std::error_code error;
        if (c.shipped)
            fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "cannot copy " << source << " (build the win32 tree): " << error.message();
    }

    LaunchRequest request = LaunchFrom(medium);
    request.environment = {std::string("LC_ALL=") + c.locale};
    request.recordBoxes = true;
    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_TRUE(result.stubRecords.empty()) << "no installer on a wrong disk";
    ASSERT_EQ(result.recordedBoxes.size(), 1u);
    EXPECT_EQ(result.recordedBoxes[0].text, *expected) << "as UTF-8 the notice is:\n" << expectedUtf8;
    EXPECT_EQ(result.recordedBoxes[0].title, "TamvexKit");
    // The trace's view of the same call: one box, its text as far as shown.
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    EXPECT_TRUE(TracedTextIs(TraceArgument{0, true, result.messageBoxes[0].text, result.messageBoxes[0].textCut},
                             result.recordedBoxes[0].text));
    EXPECT_EQ(result.messageBoxes[0].style, 0x30u);

    // mediacheck, run by the harness on the same medium and language (it
    // carries the strings as UTF-8 in its report), tells the same notice and
    // finds nothing wrong with the libraries or the medium; without the
    // libraries, it warns that every language gets the English notice.
    nlohmann::json report =
        nlohmann::json::parse(ReadWhole(result.runFolder + "/mediacheck.json"), nullptr, false);
    ASSERT_TRUE(report.is_object()) << "see " << result.runFolder << "/mediacheck.json";
    const nlohmann::json& box = report["cases"][0]["messageBox"];
    ASSERT_TRUE(box.is_object()) << "see " << result.runFolder << "/mediacheck.json";
    EXPECT_EQ(box["title"], "TamvexKit");
    EXPECT_EQ(box["text"], expectedUtf8) << "see " << result.runFolder << "/mediacheck.json";
    const nlohmann::json& warnings = report["warnings"];
    if (c.shipped)
        EXPECT_TRUE(warnings.empty()) << warnings.dump(2);
    else
        EXPECT_TRUE(!warnings.empty() && warnings[0]["code"] == "notice-in-english") << warnings.dump(2);
}

INSTANTIATE_TEST_SUITE_P(Notice, ShippedNoticeTest, ::testing::ValuesIn(kLanguageRuns),
                         case_name::ByName{});

}  // namespace
