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

// The launcher path as the Windows build reads an argument on a Japanese
// system: in code page 932, where ソ is 83 5C. Read by character, the folder
// after it is still a folder of its own.
TEST_F(MediumTest, LauncherPathInTheCodePageIsSplitByCharacter)
{
    AddTypicalMedium();
    Write("stage/disk.label", "[General]\r\nNumber=2\r\n");
    Write("install/setupJA.dll", LibraryWithString1(u"ディスク #%s", 0x0411));
    CheckOptions options = Windows(32);
    options.launcherPath = "C:\\m\\\x83\x5C\\disk2\\setup.exe";
    options.langId = 0x0411;
    options.expectedDisk = 0;

    Report report = Check(options);

    EXPECT_EQ(report.mediumRoot, "C:\\m\\ソ\\disk2\\");
    EXPECT_EQ(report.diskNumber, "2");
    ASSERT_EQ(report.cases.size(), 1u);
    EXPECT_EQ(report.cases[0].outcome, Outcome::WrongDiskNotice);
    EXPECT_EQ(report.cases[0].exitCode, 0xE0070000u);
    EXPECT_EQ(ToUtf8(report.cases[0].boxText, report.encoding), "ディスク #2");
}

// Characters code page 932 has only as a look-alike: Windows, asked for no
// best fit, spells them '?', and the launcher stops.
struct BestFitCase {
    const char* name;
    std::string character;  // UTF-8
};

class BestFitTest : public MediumTest, public ::testing::WithParamInterface<BestFitCase> {};

TEST_P(BestFitTest, IsNotSpellable)
{
    AddTypicalMedium();
    CheckOptions options = Windows(32);
    options.launcherPath = "C:\\a" + GetParam().character + "b\\setup.exe";
    options.langId = 0x0411;

    Report report = Check(options);

    ASSERT_EQ(report.cases.size(), 1u);
    EXPECT_EQ(report.cases[0].outcome, Outcome::NotSpellable);
    EXPECT_EQ(report.cases[0].exitCode, 0xE0070005u);
    EXPECT_FALSE(report.ok);
    bool warned = false;
    for (const Finding& warning : report.warnings)
        warned = warned || warning.code == "launcher-path-not-spellable";
    EXPECT_TRUE(warned);
}

INSTANTIATE_TEST_SUITE_P(Characters, BestFitTest,
                         ::testing::Values(BestFitCase{"WaveDash", "〜"}, BestFitCase{"EmDash", "—"},
                                           BestFitCase{"MinusSign", "−"}, BestFitCase{"Cent", "¢"},
                                           BestFitCase{"DoubleVerticalLine", "‖"}),
                         case_name::ByName{});

// The fullwidth forms are the code page's own: spelled, and the run goes on.
TEST_F(MediumTest, FullwidthTildeIsSpellable)
{
    AddTypicalMedium();
    CheckOptions options = Windows(32);
    options.launcherPath = "C:\\a～b\\setup.exe";
    options.langId = 0x0411;

    Report report = Check(options);

    ASSERT_EQ(report.cases.size(), 1u);
    EXPECT_EQ(report.cases[0].outcome, Outcome::InstallerStarted);
}

// A later disk in a Japanese folder: a German or English user cannot even
// start from it. Their rows say so; the Japanese one shows its notice.
TEST_F(MediumTest, NoticeTableMarksLanguagesThatCannotSpellTheFolder)
{
    AddTypicalMedium();
    Write("stage/disk.label", "[General]\r\nNumber=2\r\n");
    Write("install/setupJA.dll", LibraryWithString1(u"ディスク #%s", 0x0411));
    Write("install/setupD.dll", LibraryWithString1(u"Diskette #%s", 0x0407));
    CheckOptions options = Windows(32);
    options.launcherPath = "C:\\ソフト\\disk2\\setup.exe";
    options.langId = 0x0411;
    options.expectedDisk = 0;

    Report report = Check(options);

    ASSERT_FALSE(report.notices.empty());
    for (const NoticeReading& notice : report.notices) {
        if (notice.suffix == "JA") {
            EXPECT_EQ(notice.exitCode, 0xE0070000u);
            EXPECT_EQ(notice.library, "install\\setupJA.dll");
        } else if (notice.suffix == "D" || notice.suffix == "US") {
            EXPECT_EQ(notice.exitCode, 0xE0070005u) << notice.language;
            EXPECT_EQ(notice.library, "") << notice.language;
            EXPECT_FALSE(notice.builtInEnglish) << notice.language;
        }
    }
    MediacheckRun run = Run({root, "--windows", "32", "--lang", "ja", "--expect-disk", "2", "--launcher-path",
                             "C:\\ソフト\\disk2\\setup.exe"});
    EXPECT_NE(run.out.find("stopped before any notice: its code page cannot spell the folder, exit code 0xE0070005"),
              std::string::npos)
        << run.out;
}

// Lengths as Windows counts them: in characters of the code page, not bytes.
struct DeepFolderCase {
    const char* name;
    size_t characters;  // of 表 below C:\m\, in folders of 40
    Outcome outcome;
    uint32_t exitCode;
};

class DeepFolderTest : public MediumTest, public ::testing::WithParamInterface<DeepFolderCase> {};

TEST_P(DeepFolderTest, CountsCharacters)
{
    AddTypicalMedium();
    std::string folders;
    for (size_t i = 0; i < GetParam().characters; ++i)
        folders += (i != 0 && i % 40 == 0) ? "\\表" : "表";
    CheckOptions options = Windows(32);
    options.launcherPath = "C:\\m\\" + folders + "\\disk1\\setup.exe";
    options.langId = 0x0411;

    Report report = Check(options);

    ASSERT_EQ(report.cases.size(), 1u);
    EXPECT_EQ(report.cases[0].outcome, GetParam().outcome) << report.cases[0].boxText;
    EXPECT_EQ(report.cases[0].exitCode, GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DeepFolderTest,
    ::testing::Values(
        // The installer's path: 165 characters, 285 bytes.
        DeepFolderCase{"PastTheLimitInBytesOnly", 120, Outcome::InstallerStarted, 0},
        // Every runtime folder's path passes 259 characters.
        DeepFolderCase{"PastTheLimitInCharacters", 220, Outcome::FolderTooLong, 0xE0070006u}),
    case_name::ByName{});

// A line typed at a prompt in the disk 2 folder, a switch glued to the
// program's name: still disk 2.
struct TypedLineCase {
    const char* name;
    const char* commandLine;
};

class TypedLineTest : public MediumTest, public ::testing::WithParamInterface<TypedLineCase> {};

TEST_P(TypedLineTest, DiskTwoShowsItsNotice)
{
    AddTypicalMedium();
    Write("stage/disk.label", "[General]\r\nNumber=2\r\n\r\nLabel=Tamvex Suite\r\n");
    Write("install/setupUS.dll", LibraryWithString1(u"Disk #%s"));
    CheckOptions options = Windows(32);
    options.launcherPath = "C:\\m\\disk2\\setup.exe";
    options.commandLine = GetParam().commandLine;
    options.expectedDisk = 0;

    Report report = Check(options);

    EXPECT_EQ(report.commandLine, GetParam().commandLine);
    EXPECT_EQ(report.diskNumber, "2");
    ASSERT_EQ(report.cases.size(), 1u);
    EXPECT_EQ(report.cases[0].outcome, Outcome::WrongDiskNotice);
    EXPECT_EQ(report.cases[0].boxText, "Disk #2");
    EXPECT_TRUE(report.warnings.empty()) << report.warnings[0].text;
}

INSTANTIATE_TEST_SUITE_P(Lines, TypedLineTest,
                         ::testing::Values(TypedLineCase{"BareName", "setup/s"},
                                           TypedLineCase{"WholeName", "setup.exe/s -x"},
                                           TypedLineCase{"FullPath", "C:\\m\\disk2\\setup.exe/s"},
                                           TypedLineCase{"Slashes", "C:/m/disk2/setup.exe"}),
                         case_name::ByName{});

TEST_F(MediumTest, CommandLineTakesNoArgumentsBesideIt)
{
    AddTypicalMedium();
    MediacheckRun run = Run({root, "--command-line", "setup/s", "--", "-x"});
    EXPECT_EQ(run.exitStatus, kExitUsage);
    EXPECT_NE(run.err.find("--command-line is the whole line"), std::string::npos) << run.err;
}

}  // namespace
