// What mediacheck predicts for a medium folder, Windows bitness by bitness.
#include "tools/mediacheck/tests/medium_fixture.h"
#include "tools/mediacheck/tests/pe_builder.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

constexpr uint32_t kLocalized = 0xE0070000u;
constexpr uint32_t kNoLibrary = 0xE0070001u;
constexpr uint32_t kNoString = 0xE0070002u;
constexpr uint32_t kComposesNothing = 0xE0070003u;
constexpr uint32_t kNotStarted = 0xE0070004u;

struct DecisionCase {
    const char* name;
    std::string_view platformId;
    bool allowLine;
    int bits;
    Outcome outcome;
    uint32_t exitCode;
    std::string childPath;  // empty: no child tried
};

class DecisionTest : public MediumTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionTest, PredictsThePlatformDecisionAndTheChild)
{
    const DecisionCase& c = GetParam();
    AddTypicalMedium(c.platformId);
    if (c.allowLine)
        Write("stage/shiphomeinfo.properties", "a=b\n" + std::string(kAllowLineText) + "\n");

    // Check with a single Windows bitness yields exactly one case report, which the ASSERT below
    // requires before cases[0] is read.
    Report report = Check(Windows(c.bits));

    ASSERT_EQ(report.cases.size(), 1u);
    const CaseReport& one = report.cases[0];
    EXPECT_EQ(one.windowsBits, c.bits);
    EXPECT_EQ(one.outcome, c.outcome);
    EXPECT_EQ(one.exitCode, c.exitCode);
    EXPECT_EQ(one.childPath, c.childPath);
    // report.ok is true only when the installer started, so a platform refusal counts as a failed
    // check.
    EXPECT_EQ(report.ok, c.outcome == Outcome::InstallerStarted);
    // A refusal always shows a message box titled ERROR whose text starts with the fixed
    // 56-character prefix and records the Refuse decision.
    if (c.outcome == Outcome::PlatformRefused) {
        ASSERT_TRUE(one.boxTitle.has_value());
        EXPECT_EQ(*one.boxTitle, "ERROR");
        EXPECT_EQ(one.boxText.substr(0, 56), "ERROR: This version of the Tamvex Suite installer requir");
        EXPECT_EQ(one.decision, PlatformDecision::Refuse);
    }
    // A started installer must exist on the medium, must have written the shown standard output,
    // and must show no message box.
    if (c.outcome == Outcome::InstallerStarted) {
        EXPECT_TRUE(one.installerExists);
        EXPECT_EQ(one.standardOutput, "\nWAIT_OBJECT_0\n");
        EXPECT_FALSE(one.boxTitle.has_value());
    }
}

// Expected child paths hold every backslash doubled, unlike the single-backslash paths that box
// and failure texts carry in later tests.
const std::string kChild32 = "D:\\\\install\\\\win32\\\\setup.exe";
const std::string kChild64 = "D:\\\\install\\\\win64\\\\setup.exe";

// Reading the table: "2000" starts on either bitness and picks the flavour matching Windows. "233"
// starts only on 64-bit, and the allow line does not rescue it on 32-bit. "912" on 64-bit is
// refused unless the allow line is present, in which case it starts the 32-bit child. An unknown
// id, or an id with a leading space, is refused even with the allow line. A refusal always has
// exit code 1 and no child path.
INSTANTIATE_TEST_SUITE_P(
    Platforms, DecisionTest,
    ::testing::Values(
        DecisionCase{"Either32", "2000", false, 32, Outcome::InstallerStarted, 0, kChild32},
        DecisionCase{"Either64", "2000", false, 64, Outcome::InstallerStarted, 0, kChild64},
        DecisionCase{"X64On64", "233", false, 64, Outcome::InstallerStarted, 0, kChild64},
        DecisionCase{"X64On32", "233", true, 32, Outcome::PlatformRefused, 1, ""},
        DecisionCase{"X86On32", "912", false, 32, Outcome::InstallerStarted, 0, kChild32},
        DecisionCase{"X86On64Refused", "912", false, 64, Outcome::PlatformRefused, 1, ""},
        DecisionCase{"X86On64Allowed", "912", true, 64, Outcome::InstallerStarted, 0, kChild32},
        DecisionCase{"UnknownId", "2001", true, 64, Outcome::PlatformRefused, 1, ""},
        DecisionCase{"IdWithSpace", " 912", false, 32, Outcome::PlatformRefused, 1, ""}),
    case_name::ByName{});

// Check() without options reports two cases; the second is the 64-bit one, as its expected child
// path kChild64 shows. Removing install/win64 leaves that case not started while its child path is
// still reported. The single failure names 64-bit Windows and the single-backslash installer path.
TEST_F(MediumTest, MissingInstallerFlavourIsNotStartedAndWarned)
{
    AddTypicalMedium("2000");
    Remove("install/win64");

    Report report = Check();

    ASSERT_EQ(report.cases.size(), 2u);
    EXPECT_EQ(report.cases[0].outcome, Outcome::InstallerStarted);
    EXPECT_EQ(report.cases[1].outcome, Outcome::InstallerNotStarted);
    EXPECT_EQ(report.cases[1].exitCode, kNotStarted);
    EXPECT_FALSE(report.cases[1].installerExists);
    EXPECT_EQ(report.cases[1].childPath, kChild64);
    EXPECT_FALSE(report.ok);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures.back().code, "installer-missing");
    EXPECT_NE(report.failures.back().text.find("64-bit Windows"), std::string::npos);
    EXPECT_NE(report.failures.back().text.find("install\\win64\\setup.exe"), std::string::npos);
}

// The file exists but starts with a shell line rather than a program image, so installerExists
// stays true while the failure code differs from the installer-missing case.
TEST_F(MediumTest, InstallerThatIsNoProgramIsNotStarted)
{
    AddTypicalMedium("912");
    Write("install/win32/setup.exe", "#!/bin/sh\n");

    Report report = Check(Windows(32));

    EXPECT_EQ(report.cases[0].outcome, Outcome::InstallerNotStarted);
    EXPECT_TRUE(report.cases[0].installerExists);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures.back().code, "installer-not-startable");
    // The box names the installer where the system's reason has its insert.
    EXPECT_EQ(report.cases[0].boxText, "ERROR: The installer could not be started.\nD:\\install\\win32\\setup.exe\n"
                                       "D:\\install\\win32\\setup.exe is not a valid Win32 application.");
}

// Which programs the Windows asked starts: 32-bit Windows no 64-bit one; a
// 64-bit launcher (which runs on 64-bit Windows only, reading itself as on
// 32-bit Windows) any.
struct MachineCase {
    const char* name;
    uint16_t launcher;   // the launcher's machine
    uint16_t installer;  // that of install\win32\setup.exe
    Outcome outcome;
};

class InstallerMachineTest : public MediumTest, public ::testing::WithParamInterface<MachineCase> {};

// Both the launcher and install\win32\setup.exe are replaced by program images with the given
// machine values, and only 32-bit Windows is checked.
TEST_P(InstallerMachineTest, ThirtyTwoBitWindowsStartsNoSixtyFourBitProgram)
{
    AddTypicalMedium("912");
    Write("setup.exe", ProgramImage(GetParam().launcher));
    Write("install/win32/setup.exe", ProgramImage(GetParam().installer));

    Report report = Check(Windows(32));

    EXPECT_EQ(report.cases[0].outcome, GetParam().outcome);
    // A not-started installer is expected to exit with the same value as kNotStarted; a started
    // one exits with 0.
    EXPECT_EQ(report.cases[0].exitCode, GetParam().outcome == Outcome::InstallerStarted ? 0u : 0xE0070004u);
}

// The case names pair 0x14C with 32-bit programs and 0x8664 with 64-bit ones; the third case
// relies on the struct comment's rule that a 64-bit launcher gets any program started.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerMachineTest,
    ::testing::Values(MachineCase{"ThirtyTwoBitInstaller", 0x14C, 0x14C, Outcome::InstallerStarted},
                      MachineCase{"SixtyFourBitInstaller", 0x14C, 0x8664, Outcome::InstallerNotStarted},
                      MachineCase{"SixtyFourBitLauncherStartsIt", 0x8664, 0x8664, Outcome::InstallerStarted}),
    case_name::ByName{});

// With stage/Components removed and no -jreLoc, the runtime check refuses. The disk label naming
// disk 2 would otherwise lead to the wrong-disk notice, and the empty flavour and diskNumber show
// that the check stopped before either was read.
TEST_F(MediumTest, NoRuntimeIsRefusedBeforeTheDiskIsLookedAt)
{
    AddTypicalMedium();
    Remove("stage/Components");
    Write("stage/disk.label", "[General]\nNumber=2\n");

    Report report = Check(Windows(64));

    const CaseReport& one = report.cases[0];
    EXPECT_EQ(one.outcome, Outcome::RuntimeRefused);
    EXPECT_TRUE(one.runtime.refused);
    EXPECT_EQ(one.exitCode, 1u);
    EXPECT_EQ(one.flavour, "");
    EXPECT_EQ(one.diskNumber, "");
    EXPECT_EQ(*one.boxTitle, "ERROR");
    EXPECT_EQ(one.boxText.substr(0, 66), "ERROR: Provide the JDK/JRE location while launching the installer.");
}

// Both a folder and a plain file under stage/Components are listed, as backslash paths relative to
// the medium and in the order the vector compares. One listed entry is enough for the installer to
// start.
TEST_F(MediumTest, ShippedRuntimeFoldersAreListed)
{
    AddTypicalMedium();
    Remove("stage/Components/tamvex.jdk");
    Folder("stage/Components/tamvex.drovane.jre");
    Write("stage/Components/tamvex.swd.jre", "a plain file counts");

    Report report = Check(Windows(32));

    EXPECT_EQ(report.cases[0].runtime.foldersPresent,
              (std::vector<std::string>{"stage\\Components\\tamvex.drovane.jre", "stage\\Components\\tamvex.swd.jre"}));
    EXPECT_EQ(report.cases[0].outcome, Outcome::InstallerStarted);
}

// versionText is the text handed to the check as the output of the java -version probe (nullopt:
// none given); vendorDrovane and jvm64Bit are the report's flags, 0 or 1 in this table.
struct RuntimeCase {
    const char* name;
    std::optional<std::string> versionText;
    std::string childPath;
    std::string_view javaOptions;
    int vendorDrovane;
    int jvm64Bit;
};

class JreLocTest : public MediumTest, public ::testing::WithParamInterface<RuntimeCase> {};

// On 64-bit Windows a named runtime's bitness picks the flavour, and its
// vendor the Java options.
TEST_P(JreLocTest, VersionTextChoosesFlavourAndOptions)
{
    const RuntimeCase& c = GetParam();
    AddTypicalMedium("233");
    Remove("stage/Components");
    // The -jreLoc value is used to build the probe as that folder plus \bin\java.exe, run as a
    // quoted program followed by -version.
    CheckOptions options = Windows(64, {"-jreLoc", "C:\\jdk"});
    options.versionText = c.versionText;

    Report report = Check(options);

    const CaseReport& one = report.cases[0];
    EXPECT_TRUE(one.runtime.jreLocGiven);
    EXPECT_EQ(one.runtime.probeProgram, "C:\\jdk\\bin\\java.exe");
    EXPECT_EQ(one.runtime.probeCommandLine, "\"C:\\jdk\\bin\\java.exe\" -version");
    EXPECT_EQ(one.runtime.versionTextGiven, c.versionText.has_value());
    EXPECT_EQ(one.runtime.vendorDrovane, c.vendorDrovane);
    EXPECT_EQ(one.runtime.jvm64Bit, c.jvm64Bit);
    EXPECT_EQ(one.childPath, c.childPath);
    // The child command line starts with a space and the user's arguments as given, and ends with
    // the Java options chosen by vendor.
    EXPECT_EQ(one.childCommandLine, " -jreLoc C:\\jdk" + std::string(c.javaOptions));
}

// No version text falls back to the 32-bit child. A "64-Bit" line picks the 64-bit child whether
// lines end in CRLF or LF. The Drovane text has no "64-Bit" but still counts as 64-bit, and it
// drops MaxPermSize from the options.
INSTANTIATE_TEST_SUITE_P(
    VersionTexts, JreLocTest,
    ::testing::Values(
        RuntimeCase{"NoneGiven", std::nullopt, kChild32, " -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ", 0, 0},
        RuntimeCase{"Bits64", "java version \"1.8\"\r\nJava HotSpot(TM) 64-Bit Server VM\r\n", kChild64,
                    " -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ", 0, 1},
        RuntimeCase{"Bits32", "java version \"1.8\"\nJava HotSpot(TM) Client VM\n", kChild32,
                    " -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ", 0, 0},
        RuntimeCase{"DrovaneBits64", "Drovane JRockit x86_64\n", kChild64,
                    " -J -mx512m -Dtamvex.installer.appendjre=true ", 1, 1}),
    case_name::ByName{});

// langId is the simulated user language, libraries are files written before the check,
// noticeLibrary is the full path of the library the text came from (empty when none loads), and
// boxText is the expected start of the box text.
struct NoticeCase {
    const char* name;
    uint16_t langId;
    std::vector<std::pair<std::string, std::string>> libraries;  // relative path, bytes
    uint32_t exitCode;
    std::string noticeLibrary;
    std::string boxText;
};

class NoticeTest : public MediumTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeTest, AnotherDiskShowsTheNoticeOfTheResourceLibraries)
{
    const NoticeCase& c = GetParam();
    AddTypicalMedium();
    // The disk label names disk 2, so every case ends in the wrong-disk notice and no child is
    // tried.
    Write("stage/disk.label", "[General]\nNumber=2\n");
    for (const auto& [path, bytes] : c.libraries)
        Write(path, bytes);
    CheckOptions options = Windows(32);
    options.langId = c.langId;

    Report report = Check(options);

    const CaseReport& one = report.cases[0];
    EXPECT_EQ(one.outcome, Outcome::WrongDiskNotice);
    EXPECT_EQ(one.diskNumber, "2");
    EXPECT_EQ(one.exitCode, c.exitCode);
    EXPECT_EQ(one.noticeLibrary, c.noticeLibrary);
    ASSERT_TRUE(one.boxTitle.has_value());
    EXPECT_EQ(*one.boxTitle, "TamvexKit");
    // Only a prefix as long as the expected boxText is compared, so the built-in English notice
    // needs only its opening words here.
    EXPECT_EQ(one.boxText.substr(0, c.boxText.size()), c.boxText);
    EXPECT_FALSE(one.childTried);
    EXPECT_FALSE(report.ok);
}

// This is the start of the built-in notice shown when no library yields a composed text: no
// library, a file that is no library, no string 1, or a string that composes to nothing.
const std::string kEnglishNotice = "You have inserted Disk #2.\n\nTo run the installer";

INSTANTIATE_TEST_SUITE_P(
    Libraries, NoticeTest,
    ::testing::Values(
        NoticeCase{"Localized", 0x0407,
                   {{"install/setupD.dll", LibraryWithString1(u"Datentr\u00e4ger #%s einlegen", 0x0407)},
                    {"install/setupus.dll", LibraryWithString1(u"Disk #%s")}},
                   kLocalized, "D:\\install\\setupD.dll", "Datentr\xE4ger #2 einlegen"},
        NoticeCase{"FallbackForJapanese", 0x0411,
                   {{"install/setupus.dll", LibraryWithString1(u"Please insert Disk #1; this is Disk #%s.")}},
                   kLocalized, "D:\\install\\setupus.dll", "Please insert Disk #1; this is Disk #2."},
        NoticeCase{"JapaneseTextInItsCodePage", 0x0411,
                   {{"install/setupJA.dll", LibraryWithString1(u"\u30c7\u30a3\u30b9\u30af #%s", 0x0411)}},
                   kLocalized, "D:\\install\\setupJA.dll", "\x83\x66\x83\x42\x83\x58\x83\x4E #2"},  // code page 932
        // Found whatever the letter case, and named as the disk spells it.
        NoticeCase{"SuffixNameInOtherLetterCase", 0x040C, {{"INSTALL/SETUPf.DLL", LibraryWithString1(u"F %s")}},
                   kLocalized, "D:\\INSTALL\\SETUPf.DLL", "F 2"},
        NoticeCase{"NoLibrary", 0x0409, {}, kNoLibrary, "", kEnglishNotice},
        NoticeCase{"NotAProgram", 0x0409, {{"install/setupUS.dll", "MZ this is text"}}, kNoLibrary, "",
                   kEnglishNotice},
        NoticeCase{"WithoutStringOne", 0x0409,
                   {{"install/setupUS.dll", ResourceLibrary({StringBlock{1, 0x0409, {u"", u"", u"Disk #%s"}}})}},
                   kNoString, "D:\\install\\setupUS.dll", kEnglishNotice},
        NoticeCase{"ComposesNothing", 0x0409, {{"install/setupUS.dll", LibraryWithString1(u"%.0s")}},
                   kComposesNothing, "D:\\install\\setupUS.dll", kEnglishNotice}),
    case_name::ByName{});

// Each field carries the line it was found on and the offset where its text starts in that line.
// An allowLine of 0 means the typical medium has no allow line, and no warnings are expected.
TEST_F(MediumTest, FieldsComeWithTheirLinesAndPositions)
{
    AddTypicalMedium("233");

    Report report = Check(Windows(64));

    EXPECT_EQ(report.platformId.text, "233");
    EXPECT_EQ(report.platformId.line, 4);
    EXPECT_EQ(report.platformId.start, 24u);
    EXPECT_EQ(report.platformName.text, "Microsoft Windows");
    EXPECT_EQ(report.platformName.line, 5);
    EXPECT_EQ(report.platformName.start, 36u);
    EXPECT_EQ(report.mediaLabel.text, "Tamvex Suite");
    EXPECT_EQ(report.mediaLabel.line, 4);
    EXPECT_EQ(report.mediaLabel.start, 6u);
    EXPECT_EQ(report.allowLine, 0);
    EXPECT_FALSE(report.allowFileOpens);
    EXPECT_TRUE(report.warnings.empty());
}

// With fewer lines than the launcher reads, the last read stands in.
TEST_F(MediumTest, ShortFilesGiveTheLastLineRead)
{
    AddTypicalMedium();
    std::string line = PlatformIdLine("2000");
    Write("stage/shiphomeproperties.xml", "<?xml?>\n" + line);
    Write("stage/shiphomeinfo.properties", "x=y\r\n  " + std::string(kAllowLineText) + "\r\n");

    Report report = Check(Windows(64));

    EXPECT_EQ(report.platformId.line, 2);
    EXPECT_EQ(report.platformId.text, "2000");
    EXPECT_EQ(report.platformName.line, 2);
    EXPECT_EQ(report.platformName.text, "");
    EXPECT_EQ(report.platformName.lineText, line);
    EXPECT_EQ(report.allowLine, 2);
}

// launcherPath is the path the launcher is started from; warning holds the first expected warning
// code, with empty meaning none, and quoted defaults to true.
struct PlaceCase {
    const char* name;
    std::string launcherPath;
    Outcome outcome;
    std::string childPath;
    std::string warning;  // the first warning expected, if any
    bool quoted = true;   // false: typed without double quotes
};

class LauncherPlaceTest : public MediumTest, public ::testing::WithParamInterface<PlaceCase> {};

// Where the medium lies and how the launcher is named change what it finds:
// the disk label of this medium names disk 2.
TEST_P(LauncherPlaceTest, MediumIsPlacedWhereTheLauncherIsStarted)
{
    const PlaceCase& c = GetParam();
    AddTypicalMedium("912");
    Write("stage/disk.label", "[General]\nNumber=2\n\nLabel=Tamvex Suite\n");
    Write("install/setupus.dll", LibraryWithString1(u"Disk #%s"));
    CheckOptions options = Windows(32);
    options.launcherPath = c.launcherPath;
    options.launcherPathQuoted = c.quoted;
    options.expectedDisk = 0;

    Report report = Check(options);

    EXPECT_EQ(report.cases[0].outcome, c.outcome);
    EXPECT_EQ(report.cases[0].childPath, c.childPath);
    // The recorded command line is the launcher path, wrapped in double quotes only for quoted
    // cases.
    EXPECT_EQ(report.commandLine, c.quoted ? "\"" + c.launcherPath + "\"" : c.launcherPath);
    // The streamed warnings[0] is evaluated only when the expectation fails, that is when warnings
    // is non-empty, so the index is valid there.
    if (c.warning.empty())
        EXPECT_TRUE(report.warnings.empty()) << report.warnings[0].text;
    else if (!report.warnings.empty())
        EXPECT_EQ(report.warnings[0].code, c.warning);
    else
        ADD_FAILURE() << "no warning";
}

// Wherever the disk label is found next to the launcher, it names disk 2 and the notice follows:
// drive root, deep folder with an upper-case name, doubled separators, or a UNC share. A launcher
// named install.exe ends in a runtime refusal with a launcher-renamed warning.
INSTANTIATE_TEST_SUITE_P(
    Paths, LauncherPlaceTest,
    ::testing::Values(
        PlaceCase{"DiscRoot", "D:\\setup.exe", Outcome::WrongDiskNotice, "", ""},
        PlaceCase{"DeepFolder", "C:\\media\\tamvex\\SETUP.EXE", Outcome::WrongDiskNotice, "", ""},
        PlaceCase{"DoubledSeparators", "C:\\\\media\\\\\\disc\\setup.exe", Outcome::WrongDiskNotice, "", ""},
        PlaceCase{"Share", "\\\\server\\share\\setup.exe", Outcome::WrongDiskNotice, "", ""},
        // In quotes the path runs whole, spaces and all: this medium's disk 2.
        PlaceCase{"FolderWithASpace", "C:\\Program Files\\Tamvex\\setup.exe", Outcome::WrongDiskNotice, "", ""},
        // Without them it ends at the first space: the disk label is looked
        // for in C:\, is not there, and so disk 1.
        PlaceCase{"FolderWithASpaceUnquoted", "C:\\Program Files\\Tamvex\\setup.exe", Outcome::InstallerStarted,
                  "C:\\\\Program Files\\\\Tamvex\\\\install\\\\win32\\\\setup.exe",
                  "command-line-directory-elsewhere", false},
        PlaceCase{"UnquotedWithoutSpaces", "C:\\media\\tamvex\\setup.exe", Outcome::WrongDiskNotice, "", "", false},
        PlaceCase{"Renamed", "D:\\install.exe", Outcome::RuntimeRefused, "", "launcher-renamed"},
        // Too deep for the ANSI calls to reach the runtime folders.
        PlaceCase{"TooDeepForTheRuntimeProbes", "C:\\" + std::string(250, 'a') + "\\setup.exe",
                  Outcome::FolderTooLong, "", "folder-path-long"}),
    case_name::ByName{});

// The user's arguments reach the child as the launcher composes them.
TEST_F(MediumTest, ArgumentsAreForwardedVerbatim)
{
    AddTypicalMedium();

    // The argument pieces "\"C:\\My" and "Files\"" are joined by a space into one quoted argument
    // in the launcher's command line.
    Report report = Check(Windows(32, {"-J-Xmx1g", "-silent", "\"C:\\My", "Files\""}));

    EXPECT_EQ(report.commandLine, "\"D:\\setup.exe\" -J-Xmx1g -silent \"C:\\My Files\"");
    // The value of -J-Xmx1g appears first, without its -J, followed by two spaces, then the user's
    // arguments as typed, then the default Java options.
    EXPECT_EQ(report.cases[0].childCommandLine,
              "-Xmx1g  -J-Xmx1g -silent \"C:\\My Files\" -J -mx512m -XX:MaxPermSize=512m "
              "-Dtamvex.installer.appendjre=true ");
}

// Typed at a prompt, as the runtime refusal tells users to: the launcher's
// path ends at its first space, and every word after it, quotes and all,
// reaches the runtime probe and the installer.
TEST_F(MediumTest, UnquotedLauncherPathForwardsAQuotedRuntimeLocation)
{
    AddTypicalMedium();
    // The quoted runtime location is split across two argument pieces, and the launcher path is
    // typed without quotes.
    CheckOptions options = Windows(32, {"-jreLoc", "\"C:\\Program", "Files\\Java\\jdk\"", "-silent"});
    options.launcherPathQuoted = false;

    Report report = Check(options);

    EXPECT_EQ(report.commandLine, "D:\\setup.exe -jreLoc \"C:\\Program Files\\Java\\jdk\" -silent");
    const CaseReport& one = report.cases[0];
    // The probe program is built from the location with its quotes removed, so the space in
    // Program Files survives.
    EXPECT_EQ(one.runtime.probeProgram, "C:\\Program Files\\Java\\jdk\\bin\\java.exe");
    EXPECT_EQ(one.outcome, Outcome::InstallerStarted);
    // The installer gets the location still quoted, exactly as typed, before the default Java
    // options.
    EXPECT_EQ(one.childCommandLine, " -jreLoc \"C:\\Program Files\\Java\\jdk\" -silent -J -mx512m "
                                    "-XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ");
}

}  // namespace
