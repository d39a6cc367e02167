// mediacheck at the limits of the ANSI calls: what the user typed is spelled
// in the code page of the asked language, and a medium folder too deep for
// the paths below it is warned about.
#include "tests/case_name.h"
#include "tools/mediacheck/tests/medium_fixture.h"

namespace {

using case_name::PrintTo;

// True when any warning carries exactly this code.
bool HasWarning(const Report& report, std::string_view code)
{
    for (const Finding& warning : report.warnings)
        if (warning.code == code)
            return true;
    return false;
}

struct SpellingCase {
    const char* name;
    std::string launcherPath;  // UTF-8, as typed
    std::vector<std::string> arguments;
    // Picks the simulated user's language and with it the ANSI code page that what was typed must
    // be spelled in.
    uint16_t langId;
    Outcome outcome;
    const char* warning;  // expected among the warnings; nullptr: no spelling warning
};

class SpellingTest : public MediumTest, public ::testing::WithParamInterface<SpellingCase> {};

// Each case runs only a 32-bit check and reads the first case of the report.
TEST_P(SpellingTest, PredictsWhatTheCodePageOfTheLanguageCanSpell)
{
    const SpellingCase& c = GetParam();
    AddTypicalMedium();
    CheckOptions options = Windows(32, c.arguments);
    options.launcherPath = c.launcherPath;
    options.langId = c.langId;

    Report report = Check(options);

    EXPECT_EQ(report.cases[0].outcome, c.outcome);
    // A not-spellable run must end with this particular exit code, and every other outcome must
    // exit with zero.
    EXPECT_EQ(report.cases[0].exitCode, c.outcome == Outcome::NotSpellable ? 0xE0070005u : 0u);
    if (c.warning != nullptr) {
        EXPECT_TRUE(HasWarning(report, c.warning));
    }
    // Checked in both directions: a case that expects no warning fails if either spelling warning
    // appears.
    EXPECT_EQ(HasWarning(report, "launcher-path-not-spellable") || HasWarning(report, "argument-not-spellable"),
              c.warning != nullptr);
}

// The same Cyrillic folder fails for an English user but starts for a Russian one, and the Polish
// letter fails on code page 1252 but passes on 1250. The emoji fails even for a Russian user.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpellingTest,
    ::testing::Values(
        SpellingCase{"CyrillicFolderForAnEnglishUser", "C:\\Установка\\setup.exe", {}, 0x0409, Outcome::NotSpellable,
                     "launcher-path-not-spellable"},
        SpellingCase{"CyrillicFolderForARussianUser", "C:\\Установка\\setup.exe", {}, 0x0419,
                     Outcome::InstallerStarted, nullptr},
        SpellingCase{"WesternLettersForAGermanUser", "C:\\Übung\\setup.exe", {}, 0x0407, Outcome::InstallerStarted,
                     nullptr},
        SpellingCase{"PolishLetterInAnArgumentOnCodePage1252", "D:\\setup.exe", {"-jreLoc", "C:\\Łukasz\\jdk"}, 0x0409,
                     Outcome::NotSpellable, "argument-not-spellable"},
        SpellingCase{"PolishLetterInAnArgumentOnCodePage1250", "D:\\setup.exe", {"-jreLoc", "C:\\Łukasz\\jdk"}, 0x0415,
                     Outcome::InstallerStarted, nullptr},
        SpellingCase{"JapaneseFolderForAJapaneseUser", "C:\\ソフト\\setup.exe", {}, 0x0411,
                     Outcome::InstallerStarted, nullptr},
        SpellingCase{"JapaneseFolderForAnEnglishUser", "C:\\ソフト\\setup.exe", {}, 0x0409, Outcome::NotSpellable,
                     "launcher-path-not-spellable"},
        SpellingCase{"HangulArgumentForAChineseUser", "D:\\setup.exe", {"-jreLoc", "C:\\설치"}, 0x0804,
                     Outcome::NotSpellable, "argument-not-spellable"},
        SpellingCase{"EmojiInAnyCodePage", "C:\\Setup\U0001F600\\setup.exe", {}, 0x0419, Outcome::NotSpellable,
                     "launcher-path-not-spellable"}),
    case_name::ByName{});

// Runs the command-line tool itself. The expected child path shows the launcher's doubled
// separators, printed in UTF-8 although the run was simulated in code page 1251.
TEST_F(MediumTest, ReportShowsTheCodePagesTextsAsUtf8)
{
    AddTypicalMedium();

    MediacheckRun run = Run({root, "--windows", "32", "--lang", "0x0419", "--launcher-path", "C:\\Установка\\setup.exe"});

    EXPECT_NE(run.out.find("child path      C:\\\\Установка\\\\install\\\\win32\\\\setup.exe (exists)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("texts in code page 1251"), std::string::npos) << run.out;
}

// Each case gives the room left after the folder and whether the long-path warning is expected.
struct RoomCase {
    const char* name;
    size_t room;  // of the 259 characters, what the launcher directory leaves
    bool warned;
};

class FolderRoomTest : public MediumTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(FolderRoomTest, WarnsWhenTheFolderLeavesLessThan40Characters)
{
    AddTypicalMedium();
    CheckOptions options = Windows(32);
    // The launcher directory C:\\<folder>\\ takes the folder's length and 6.
    options.launcherPath = "C:\\" + std::string(259 - GetParam().room - 6, 'f') + "\\setup.exe";

    // Room 40 makes the folder name 259 - 40 - 6 = 213 characters, and room 39 makes it 214. The
    // warning appears only for the second, and both cases still start the installer.
    Report report = Check(options);

    EXPECT_EQ(HasWarning(report, "folder-path-long"), GetParam().warned);
    EXPECT_EQ(report.cases[0].outcome, Outcome::InstallerStarted);
}

// The two cases sit on either side of the 40-character threshold.
INSTANTIATE_TEST_SUITE_P(Cases, FolderRoomTest,
                         ::testing::Values(RoomCase{"FortyLeft", 40, false}, RoomCase{"ThirtyNineLeft", 39, true}),
                         case_name::ByName{});

}  // namespace
