// mediacheck as a program: its options, exit status and the two report forms.
#include <regex>
#include <sstream>

#include "tools/mediacheck/tests/json_reader.h"
#include "tools/mediakit/mediakit.h"
#include "tools/mediacheck/tests/medium_fixture.h"
#include "tools/mediacheck/tests/pe_builder.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// One refusal to check: the arguments, with the placeholders "MEDIUM" and "MISSING" filled in at
// run time, and a piece of text that standard error must contain; name becomes the generated
// test's name through case_name::ByName.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;  // "MEDIUM" stands for the medium folder
    // Only a substring is matched, so the wording around the quoted piece may change without
    // breaking the case.
    std::string complaint;
};

class UsageTest : public MediumTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, RefusesWithStatusTwo)
{
    // The medium is built even for refusals, so that each case is refused because of its arguments
    // and not because the folder is empty; FolderMissing gets its failure from the "MISSING" path
    // instead.
    AddTypicalMedium();
    std::vector<std::string> arguments = GetParam().arguments;
    // The fixture's root exists only once the test runs, so placeholders are swapped here;
    // "MISSING" becomes a path under the root that nothing creates.
    for (std::string& argument : arguments)
        if (argument == "MEDIUM")
            argument = root;
        else if (argument == "MISSING")
            argument = root + "/no-such-thing";

    MediacheckRun run = Run(arguments);

    // Status 2 sets a usage refusal apart from 1, which the other tests get when a checked case
    // fails, and from 0.
    EXPECT_EQ(run.exitStatus, 2);
    // A refused run prints no report at all, not even a partial one, on standard output.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().complaint), std::string::npos) << run.err;
}

// The cases include options with no folder at all, a value of 0x10000 that does not fit the 16-bit
// identifier, a disk of "100" that is longer than two characters, the same folder given twice
// alongside --expect-disk, and launcher paths that are relative or end in a folder.
INSTANTIATE_TEST_SUITE_P(
    Errors, UsageTest,
    ::testing::Values(UsageCase{"NoArguments", {}, "no medium folder"},
                      UsageCase{"OnlyOptions", {"--json", "--windows", "32"}, "no medium folder"},
                      UsageCase{"UnknownOption", {"MEDIUM", "--verbose"}, "unknown option --verbose"},
                      UsageCase{"BadBitness", {"MEDIUM", "--windows", "48"}, "--windows takes"},
                      UsageCase{"BitnessMissing", {"MEDIUM", "--windows"}, "--windows needs a value"},
                      UsageCase{"BadLanguage", {"MEDIUM", "--lang", "german"}, "--lang takes"},
                      // The refusal lists what is accepted.
                      UsageCase{"UnknownTag", {"MEDIUM", "--lang", "xx-YY"}, "de de-DE de-CH"},
                      UsageCase{"TagWithoutRegion", {"MEDIUM", "--lang", "de-"}, "1031 or 0x0407"},
                      UsageCase{"LanguageTooLarge", {"MEDIUM", "--lang", "0x10000"}, "--lang takes"},
                      UsageCase{"EmptyHexLanguage", {"MEDIUM", "--lang", "0x"}, "--lang takes"},
                      UsageCase{"VersionTextMissing", {"MEDIUM", "--jre-version-text", "MISSING"}, "cannot read"},
                      UsageCase{"ExpectDiskOfASet", {"MEDIUM", "MEDIUM", "--expect-disk", "2"},
                                "--expect-disk is for one medium"},
                      UsageCase{"ExpectDiskZero", {"MEDIUM", "--expect-disk", "0"}, "--expect-disk takes"},
                      UsageCase{"ExpectDiskBeyondTwoCharacters", {"MEDIUM", "--expect-disk", "100"},
                                "--expect-disk takes"},
                      UsageCase{"RelativeLauncherPath", {"MEDIUM", "--launcher-path", "setup.exe"},
                                "--launcher-path takes"},
                      UsageCase{"LauncherPathOfAFolder", {"MEDIUM", "--launcher-path", "D:\\media\\"},
                                "--launcher-path takes"},
                      UsageCase{"FolderMissing", {"MISSING"}, "not a folder"}),
    case_name::ByName{});

// One spelling of a language: what is typed after --lang, the identifier the report must give, and
// the library suffix chosen for it.
struct LanguageForm {
    const char* name;
    std::string typed;
    uint16_t langId;
    std::string suffix;  // the library the launcher asks for that language
};

class LanguageFormTest : public MediumTest, public ::testing::WithParamInterface<LanguageForm> {};

// What people type reaches the simulated Windows as the identifier the
// launcher's own table reads.
TEST_P(LanguageFormTest, TakesWhatPeopleType)
{
    AddTypicalMedium();

    // --windows 32 keeps the run to a single case, and the language fields sit at the top of the
    // report, outside the cases.
    MediacheckRun run = Run({root, "--json", "--windows", "32", "--lang", GetParam().typed});

    // This asserts rather than expects, so that a refused run never reaches the JSON parse.
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::optional<JsonValue> json = ParseWholeJson(run.out);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ((*json)["langId"].number(), GetParam().langId);
    EXPECT_EQ((*json)["languageSuffix"].text(), GetParam().suffix);
}

// Decimal and hexadecimal forms must agree: 1031 is 4×256+7, or 0x0407, and 2064 is 8×256+16, or
// 0x0810. Regions without a library of their own, such as fr-BE, pt-PT and zh-TW, get "US",
// whereas de-AT still gets "D". Case and an underscore separator are ignored.
INSTANTIATE_TEST_SUITE_P(
    Forms, LanguageFormTest,
    ::testing::Values(LanguageForm{"German", "de", 0x0407, "D"}, LanguageForm{"GermanGermany", "de-DE", 0x0407, "D"},
                      LanguageForm{"GermanAustria", "de-AT", 0x0C07, "D"},
                      LanguageForm{"FrenchSwitzerland", "fr-CH", 0x100C, "F"},
                      LanguageForm{"FrenchBelgium", "fr-BE", 0x080C, "US"},
                      LanguageForm{"Spanish", "es", 0x0C0A, "E"}, LanguageForm{"Japanese", "ja", 0x0411, "JA"},
                      LanguageForm{"Korean", "ko-KR", 0x0412, "KO"},
                      LanguageForm{"PortugueseBrazil", "pt-BR", 0x0416, "PTB"},
                      LanguageForm{"PortuguesePortugal", "pt-PT", 0x0816, "US"},
                      LanguageForm{"ChineseChina", "zh-CN", 0x0804, "ZHS"},
                      LanguageForm{"ChineseTaiwan", "zh-TW", 0x0404, "US"},
                      LanguageForm{"EnglishUnitedStates", "en-US", 0x0409, "US"},
                      LanguageForm{"UnixLocaleSpelling", "pt_br", 0x0416, "PTB"},
                      LanguageForm{"LetterCase", "DE-de", 0x0407, "D"},
                      LanguageForm{"Hexadecimal", "0x0407", 0x0407, "D"}, LanguageForm{"Decimal", "1031", 0x0407, "D"},
                      LanguageForm{"ItalianSwitzerlandDecimal", "2064", 0x0810, "I"}),
    case_name::ByName{});

// Each library's string 1 is shown as the users of its own language read
// it, whatever language is asked for the run.
TEST_F(MediumTest, LibrariesAreShownInTheirOwnLanguagesCodePages)
{
    AddTypicalMedium();
    // The second argument is the language the library's resource is tagged with, and that language
    // picks the code page its text is read in.
    Write("install/setupJA.dll", LibraryWithString1(u"\u30c7\u30a3\u30b9\u30af%s", 0x0411));
    // The German text carries one character that the German code page lacks, so the output shows
    // that each library is converted through its own code page and not through the run's en-US
    // one.
    Write("install/setupD.dll", LibraryWithString1(u"Datentr\u00e4ger %s \u0141", 0x0407));

    MediacheckRun run = Run({root, "--json", "--lang", "en-US"});

    std::optional<JsonValue> json = ParseWholeJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    const JsonValue& libraries = (*json)["libraries"];
    // The checks expect setupD.dll at index 0 and setupJA.dll at index 1.
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_EQ(libraries[0]["path"].text(), "install\\setupD.dll");
    // Code page 1252 has the umlaut, not the Polish letter.
    EXPECT_EQ(libraries[0]["string1"].text(), "Datentr\xC3\xA4ger %s ?");
    EXPECT_EQ(libraries[0]["codePage"].number(), 1252);
    EXPECT_EQ(libraries[1]["string1"].text(), "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF%s");
    EXPECT_EQ(libraries[1]["codePage"].number(), 932);
    // The human form labels the Japanese library with its language and code page. A run of
    // question marks would mean its characters had been lost in conversion.
    std::string human = Run({root, "--lang", "en-US"}).out;
    EXPECT_NE(human.find("(Japanese, code page 932)"), std::string::npos) << human;
    EXPECT_EQ(human.find("????"), std::string::npos) << human;
}

// The launcher path is taken as it stands on the command line, in double
// quotes, or bare.
TEST_F(MediumTest, LauncherPathWithOrWithoutQuotes)
{
    AddTypicalMedium();
    // Both spellings must give the same bare path, and the command line always puts quotes back
    // around it, because quoting is the default.
    for (std::string typed : {"E:\\my disk\\setup.exe", "\"E:\\my disk\\setup.exe\""}) {
        MediacheckRun run = Run({root, "--json", "--launcher-path", typed});
        std::optional<JsonValue> json = ParseWholeJson(run.out);
        ASSERT_TRUE(json.has_value()) << typed << run.err;
        EXPECT_EQ((*json)["launcherPath"].text(), "E:\\my disk\\setup.exe") << typed;
        EXPECT_EQ((*json)["commandLine"].text(), "\"E:\\my disk\\setup.exe\"") << typed;
    }
    // A quote inside the path, rather than only at its ends, is refused with usage status 2.
    EXPECT_EQ(Run({root, "--launcher-path", "\"E:\\my \"disk\\setup.exe\""}).exitStatus, 2);
}

TEST_F(MediumTest, HelpIsNoError)
{
    // --help needs no medium folder and succeeds.
    MediacheckRun run = Run({"--help"});
    EXPECT_EQ(run.exitStatus, 0);
    // rfind with position 0 can only match at the start, so this is a starts-with check.
    EXPECT_EQ(run.out.rfind("usage: mediacheck MEDIUM", 0), 0u);
}

// --version: the kit's version, as its files' version resources give it,
// and the commit; before anything else, and only among the tool's options.
struct VersionCase {
    const char* name;
    // The tool's entry point, taking the arguments and the two output streams and returning the
    // exit status, so both tools run inside the test process.
    int (*run)(const std::vector<std::string>&, std::ostream&, std::ostream&);
    std::vector<std::string> arguments;
    std::string line;  // the tool's name: "" when --version is no option here
};

// There is no medium fixture, because printing a version needs no medium.
class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, SaysTheKitsVersionAndTheCommit)
{
    std::ostringstream out;
    std::ostringstream err;
    int status = GetParam().run(GetParam().arguments, out, err);
    // An empty line marks --version placed after "--", where it is an argument for the launcher.
    // The run then has no medium folder, ends with status 2, and prints no version line.
    if (GetParam().line.empty()) {
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out.str().find(" (commit "), std::string::npos) << out.str();
        return;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err.str(), "");
    // The expected line is the tool name, the version, and then either a 12-hex-digit commit,
    // optionally followed by -dirty, or "unknown".
    EXPECT_TRUE(std::regex_match(out.str(), std::regex(GetParam().line + " " + ToolVersion() +
                                                       " \\(commit ([0-9a-f]{12}(-dirty)?|unknown)\\)\n")))
        << out.str();
}

// The "AmongOptions" cases show that --version wins even when it follows a folder that does not
// exist or other options.
INSTANTIATE_TEST_SUITE_P(
    Tools, VersionTest,
    ::testing::Values(VersionCase{"Mediacheck", RunMediacheck, {"--version"}, "mediacheck"},
                      VersionCase{"MediacheckAmongOptions", RunMediacheck, {"/no/such/medium", "--json", "--version"},
                                  "mediacheck"},
                      VersionCase{"MediacheckArgumentOfTheLauncher", RunMediacheck, {"--", "--version"}, ""},
                      VersionCase{"Mediakit", RunMediakit, {"--version"}, "mediakit"},
                      VersionCase{"MediakitAmongOptions", RunMediakit, {"kit", "out", "--version", "--force"},
                                  "mediakit"}),
    case_name::ByName{});

TEST_F(MediumTest, JsonReportHasOneCaseForEachBitness)
{
    // "233" is the platform id written into the medium. Together with "both", it gives a refused
    // 32-bit case and a started 64-bit case.
    AddTypicalMedium("233");
    Write("install/setupus.dll", LibraryWithString1(u"Disk #%s"));

    // Everything after "--" is passed on as the launcher's own arguments.
    MediacheckRun run = Run({root, "--json", "--windows", "both", "--", "-Dx=1"});

    // One refused bitness is enough for exit status 1.
    EXPECT_EQ(run.exitStatus, 1);  // refused on 32-bit Windows
    std::optional<JsonValue> json = ParseWholeJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    const JsonValue& report = *json;
    EXPECT_EQ(report["medium"].text(), root);
    EXPECT_EQ(report["commandLine"].text(), "\"D:\\setup.exe\" -Dx=1");
    EXPECT_TRUE(report["launcherPathQuoted"].isTrue());
    EXPECT_EQ(report["arguments"][0].text(), "-Dx=1");
    EXPECT_EQ(report["langId"].number(), 1033);
    EXPECT_EQ(report["fields"]["platformId"]["text"].text(), "233");
    EXPECT_EQ(report["fields"]["platformId"]["line"].number(), 4);
    EXPECT_EQ(report["fields"]["platformId"]["start"].number(), 24);
    EXPECT_TRUE(report["fields"]["allowLine"]["present"].isFalse());
    EXPECT_EQ(report["libraries"][0]["path"].text(), "install\\setupus.dll");
    EXPECT_EQ(report["libraries"][0]["string1"].text(), "Disk #%s");
    EXPECT_EQ(report["warnings"].size(), 0u);
    // "both" yields two cases, with 32-bit first.
    ASSERT_EQ(report["cases"].size(), 2u);

    const JsonValue& on32 = report["cases"][0];
    EXPECT_EQ(on32["windows"].number(), 32);
    EXPECT_EQ(on32["outcome"].text(), "platform-refused");
    EXPECT_EQ(on32["platform"]["decision"].text(), "refuse");
    // A refused case starts no child process and shows a message box instead.
    EXPECT_TRUE(on32["child"].isNull());
    EXPECT_EQ(on32["messageBox"]["title"].text(), "ERROR");
    EXPECT_EQ(on32["exitCode"].number(), 1);
    EXPECT_TRUE(on32["installerStarted"].isFalse());

    const JsonValue& on64 = report["cases"][1];
    EXPECT_EQ(on64["windows"].number(), 64);
    EXPECT_EQ(on64["runtime"]["foldersPresent"][0].text(), "stage\\Components\\tamvex.jdk");
    // The doubled backslashes are in the text itself, after JSON unescaping.
    EXPECT_EQ(on64["flavour"].text(), "install\\\\win64\\\\setup.exe");
    EXPECT_EQ(on64["diskNumber"].text(), "1");
    EXPECT_EQ(on64["child"]["path"].text(), "D:\\\\install\\\\win64\\\\setup.exe");
    // Only the first 14 characters are compared, and -Dx=1 already appears twice within them.
    EXPECT_EQ(on64["child"]["commandLine"].text().substr(0, 14), "-Dx=1  -Dx=1 -");
    EXPECT_TRUE(on64["child"]["installerExists"].isTrue());
    EXPECT_TRUE(on64["messageBox"].isNull());
    EXPECT_EQ(on64["standardOutput"].text(), "\nWAIT_OBJECT_0\n");
    EXPECT_TRUE(on64["installerStarted"].isTrue());
    EXPECT_EQ(on64["exitCode"].number(), 0);
    // ok is false as soon as any case fails to start its installer.
    EXPECT_TRUE(report["ok"].isFalse());
}

// Texts from the medium reach the report as UTF-8 whatever bytes they hold,
// and the exit code keeps all its 32 bits.
TEST_F(MediumTest, JsonStaysValidWithBytesOutsideAscii)
{
    AddTypicalMedium();
    // Number=2 makes the medium disk 2, so the 32-bit run shows the wrong-disk notice from
    // setupD.dll.
    Write("stage/disk.label", "[General]\r\nNumber=2\r\n");
    // The fields hold a control byte, a byte above 0x7F, a quote and a backslash, all of which the
    // JSON output must carry validly.
    Write("stage/shiphomeproperties.xml", ShipHomeProperties("2000\x01\xE4", "W\xFF\"\\"));
    Write("install/setupD.dll", LibraryWithString1(u"Datentr\u00e4ger #%s\t\u20ac", 0x0407));

    MediacheckRun run = Run({root, "--json", "--windows", "32", "--lang", "0x0407"});

    std::optional<JsonValue> json = ParseWholeJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    // The control byte passes through unchanged, while the byte above 0x7F arrives as a two-byte
    // UTF-8 sequence.
    EXPECT_EQ((*json)["fields"]["platformId"]["text"].text(), "2000\x01\xC3\xA4");
    EXPECT_EQ((*json)["fields"]["platformName"]["text"].text(), "W\xC3\xBF\"\\");
    EXPECT_EQ((*json)["cases"][0]["messageBox"]["text"].text(), "Datentr\xC3\xA4ger #2\t\xE2\x82\xAC");
    // 3758555136 is 0xE0070000, which is above the signed 32-bit maximum of 2147483647, so any
    // sign or top-bit loss would show up here.
    EXPECT_EQ((*json)["cases"][0]["exitCode"].number(), 3758555136.0);
    EXPECT_EQ((*json)["cases"].size(), 1u);

    // With setupD.dll removed and the default language, the 64-bit case ends with 3758555137,
    // which is 0xE0070001.
    Remove("install/setupD.dll");
    json = ParseWholeJson(Run({root, "--json", "--windows", "64"}).out);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ((*json)["cases"][0]["exitCode"].number(), 3758555137.0);
}

// --unquoted: the path as typed at a prompt, which ends at its first space.
TEST_F(MediumTest, UnquotedLauncherPathIsTypedWithoutQuotes)
{
    AddTypicalMedium();

    // --unquoted together with a path containing a space reproduces a line typed at a prompt
    // without quotes.
    MediacheckRun run = Run({root, "--json", "--windows", "32", "--unquoted", "--launcher-path",
                             "C:\\my disk\\setup.exe", "--", "-Dx=1"});

    std::optional<JsonValue> json = ParseWholeJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    EXPECT_EQ((*json)["commandLine"].text(), "C:\\my disk\\setup.exe -Dx=1");
    EXPECT_TRUE((*json)["launcherPathQuoted"].isFalse());
    // Read from such a line, the launcher's folder ends at the first space, giving "C:\" instead
    // of the disk folder.
    EXPECT_EQ((*json)["warnings"][0]["code"].text(), "command-line-directory-elsewhere");
    EXPECT_NE((*json)["warnings"][0]["message"].text().find("\"C:\\\" (typed without double quotes"),
              std::string::npos)
        << (*json)["warnings"][0]["message"].text();
    // The part after the space, "disk\setup.exe", lands among the child's arguments.
    EXPECT_EQ((*json)["cases"][0]["child"]["commandLine"].text().substr(0, 28), "-Dx=1  disk\\setup.exe -Dx=1 ");
}

TEST_F(MediumTest, ExitStatusZeroOnlyWhenEveryBitnessStarts)
{
    // The medium is rebuilt with a different platform id each time. With "2000" both bitnesses
    // start, while with "912" only 32-bit starts until the allow line is written.
    AddTypicalMedium("2000");
    EXPECT_EQ(Run({root}).exitStatus, 0);
    AddTypicalMedium("912");
    EXPECT_EQ(Run({root, "--windows", "32"}).exitStatus, 0);
    EXPECT_EQ(Run({root, "--windows", "both"}).exitStatus, 1);
    // Adding the allow line lets the 64-bit case start as well.
    Write("stage/shiphomeinfo.properties", std::string(kAllowLineText) + "\n");
    EXPECT_EQ(Run({root, "--windows", "64"}).exitStatus, 0);
}

TEST_F(MediumTest, VersionTextIsReadFromItsFile)
{
    AddTypicalMedium("2000");
    // The file holds what the runtime's version output would say, and it is read instead of
    // probing a runtime.
    Write("version.txt", "IBM J9 VM amd64-64\n");

    // -jreLoc C:\j is a launcher argument, and the probe program shown below is that folder
    // followed by \bin\java.exe.
    MediacheckRun run =
        Run({root, "--windows", "64", "--json", "--jre-version-text", root + "/version.txt", "--", "-jreLoc", "C:\\j"});

    std::optional<JsonValue> json = ParseWholeJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    const JsonValue& runtime = (*json)["cases"][0]["runtime"];
    EXPECT_TRUE(runtime["versionTextGiven"].isTrue());
    EXPECT_TRUE(runtime["vendorIbm"].isTrue());
    EXPECT_TRUE(runtime["jvm64Bit"].isTrue());
    EXPECT_EQ(runtime["probeProgram"].text(), "C:\\j\\bin\\java.exe");
    EXPECT_EQ(runtime["probeCommandLine"].text(), "\"C:\\j\\bin\\java.exe\" -version");
    // A 64-bit JVM leads to the win64 flavour.
    EXPECT_EQ((*json)["cases"][0]["flavour"].text(), "install\\\\win64\\\\setup.exe");
    EXPECT_EQ((*json)["warnings"].size(), 0u);

    // The same file passed without the launcher's -jreLoc argument and bitness goes unused, and
    // the report warns about it.
    json = ParseWholeJson(Run({root, "--json", "--jre-version-text", root + "/version.txt"}).out);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ((*json)["warnings"][0]["code"].text(), "version-text-unused");
}

TEST_F(MediumTest, HumanReportNamesPositionsWarningsAndOutcomes)
{
    AddTypicalMedium("912");
    // Removing the win32 folder leaves the 32-bit case pointing at an installer that is not on the
    // medium.
    Remove("install/win32");

    MediacheckRun run = Run({root, "--windows", "32"});

    EXPECT_EQ(run.exitStatus, 1);
    // Each piece must appear somewhere in the human report: field positions, labels padded to one
    // column, the exit code in hex and decimal (0xE0070004 is 3758555140), and the same failure in
    // both the Failures section and the Result line.
    for (std::string_view piece :
         {"platform id     \"912\"  stage\\shiphomeproperties.xml line 4, characters 24-26\n",
          "media label     \"Tamvex Suite\"  stage\\disk.label line 4, characters 6-17\n",
          "\n32-bit Windows\n", "flavour         install\\\\win32\\\\setup.exe\n",
          "child path      D:\\\\install\\\\win32\\\\setup.exe (not on the medium)\n",
          "exit code       0xE0070004 (3758555140)\n",
          "\nFailures\n  [installer-missing] On 32-bit Windows the launcher would start install\\win32\\setup.exe",
          "\nResult: FAIL: [installer-missing] On 32-bit Windows the launcher would start "
          "install\\win32\\setup.exe, which is not on the medium.\n"})
        EXPECT_NE(run.out.find(piece), std::string::npos) << piece << "\n---\n" << run.out;
}

}  // namespace
