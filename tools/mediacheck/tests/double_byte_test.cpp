// mediacheck's prediction for media in folders named in Japanese, Chinese
// and Korean, read in the language's own double-byte code page, and for a
// launcher path typed with forward slashes.
#include "tests/case_name.h"
#include "tools/mediacheck/tests/medium_fixture.h"
#include "tools/mediacheck/tests/pe_builder.h"

namespace {

using case_name::PrintTo;

struct DoubleByteFolderCase {
    const char* name;
    const char* language;       // as typed after --lang
    std::string folder;         // UTF-8, as typed
    std::string noticeLibrary;  // below install\, the library of the language
    uint16_t libraryLangId;
    std::u16string notice;      // its string 1, in the language
    std::string noticeShown;    // the notice on disk 2, in UTF-8
};

class DoubleByteFolderTest : public MediumTest, public ::testing::WithParamInterface<DoubleByteFolderCase> {
protected:
    CheckOptions Options(const char* disk) const
    {
        CheckOptions options = Windows(32);
        options.launcherPath = "C:\\" + GetParam().folder + "\\" + disk + "\\setup.exe";
        options.langId = *ParseLanguage(GetParam().language);
        return options;
    }
};

TEST_P(DoubleByteFolderTest, DiskOneStartsItsInstaller)
{
    AddTypicalMedium();

    Report report = Check(Options("disk1"));

    ASSERT_EQ(report.cases.size(), 1u);
    EXPECT_EQ(report.cases[0].outcome, Outcome::InstallerStarted) << report.cases[0].boxText;
    EXPECT_EQ(ReadableMediumPath(report.cases[0].childPath, report.mediumRoot, report.encoding),
              "install\\win32\\setup.exe");
    EXPECT_TRUE(report.ok);
    EXPECT_TRUE(report.warnings.empty()) << report.warnings[0].text;
}

TEST_P(DoubleByteFolderTest, DiskTwoShowsItsNotice)
{
    AddTypicalMedium();
    Write("stage/disk.label", "[General]\r\nNumber=2\r\n");
    Write("install/" + GetParam().noticeLibrary,
          LibraryWithString1(GetParam().notice + u" #%s", GetParam().libraryLangId));
    CheckOptions options = Options("disk2");
    options.expectedDisk = 0;

    Report report = Check(options);

    ASSERT_EQ(report.cases.size(), 1u);
    EXPECT_EQ(report.cases[0].outcome, Outcome::WrongDiskNotice);
    EXPECT_EQ(ReadableMediumPath(report.cases[0].noticeLibrary, report.mediumRoot, report.encoding),
              "install\\" + GetParam().noticeLibrary);
    // As the code page spells it, shown in UTF-8.
    EXPECT_EQ(ToUtf8(report.cases[0].boxText, report.encoding), GetParam().noticeShown + " #2");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DoubleByteFolderTest,
    ::testing::Values(
        // In their code pages ソ, 表, 運 and 功 end in 0x5C.
        DoubleByteFolderCase{"Japanese5C", "ja", "ソフトウェア", "setupJA.dll", 0x0411, u"ディスク", "ディスク"},
        DoubleByteFolderCase{"JapaneseKanji5C", "ja", "表計算", "setupJA.dll", 0x0411, u"ディスク", "ディスク"},
        DoubleByteFolderCase{"JapanesePlain", "ja", "メディア", "setupJA.dll", 0x0411, u"ディスク", "ディスク"},
        DoubleByteFolderCase{"ChineseSimplified5C", "zh-CN", "運行", "setupZHS.dll", 0x0804, u"光碟", "光碟"},
        DoubleByteFolderCase{"ChineseSimplifiedPlain", "zh-CN", "软件", "setupZHS.dll", 0x0804, u"光碟", "光碟"},
        // Taiwan has no library of its own: the fallback's text, as 950 spells it.
        DoubleByteFolderCase{"ChineseTraditional5C", "zh-TW", "功能", "setupUS.dll", 0x0409, u"光碟", "光碟"},
        DoubleByteFolderCase{"ChineseTraditionalPlain", "zh-TW", "軟體", "setupUS.dll", 0x0409, u"ディスク", "????"},
        DoubleByteFolderCase{"KoreanPlain", "ko", "설치", "setupKO.dll", 0x0412, u"디스크", "디스크"}),
    case_name::ByName{});

TEST_F(MediumTest, LauncherPathTheCodePageCannotSpellIsToldPlainly)
{
    AddTypicalMedium();

    MediacheckRun run = Run({root, "--windows", "32", "--lang", "ja", "--launcher-path", "C:\\설치\\setup.exe"});

    EXPECT_EQ(run.exitStatus, kExitWrong) << run.out;
    EXPECT_NE(run.out.find("[launcher-path-not-spellable] The launcher's path \"C:\\설치\\setup.exe\" holds "
                           "characters that code page 932"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("texts in code page 932"), std::string::npos) << run.out;
}

// A disk 2 typed with slashes is still disk 2, as the launcher reads it.
struct SlashCase {
    const char* name;
    std::string launcherPath;
    bool quoted;
};

class SlashTest : public MediumTest, public ::testing::WithParamInterface<SlashCase> {};

TEST_P(SlashTest, DiskTwoTypedWithSlashesShowsItsNotice)
{
    AddTypicalMedium();
    Write("stage/disk.label", "[General]\r\nNumber=2\r\n\r\nLabel=Tamvex Suite\r\n");
    Write("install/setupUS.dll", LibraryWithString1(u"Disk #%s"));
    CheckOptions options = Windows(32);
    options.launcherPath = GetParam().launcherPath;
    options.launcherPathQuoted = GetParam().quoted;
    options.expectedDisk = 0;

    Report report = Check(options);

    EXPECT_EQ(report.diskNumber, "2");
    ASSERT_EQ(report.cases.size(), 1u);
    EXPECT_EQ(report.cases[0].outcome, Outcome::WrongDiskNotice);
    EXPECT_EQ(report.cases[0].boxText, "Disk #2");
    EXPECT_EQ(TypedToUtf8(report.mediumRoot, report.encoding), "C:\\media\\disk2\\");
    EXPECT_TRUE(report.warnings.empty()) << report.warnings[0].text;
}

INSTANTIATE_TEST_SUITE_P(Cases, SlashTest,
                         ::testing::Values(SlashCase{"Unquoted", "C:/media/disk2/setup.exe", false},
                                           SlashCase{"Quoted", "C:\\media\\disk2/setup.exe", true},
                                           SlashCase{"Mixed", "C:/media\\disk2/setup.exe", false},
                                           SlashCase{"DoubledSlashes", "C://media//disk2//setup.exe", true}),
                         case_name::ByName{});

}  // namespace
