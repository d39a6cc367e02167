// Where the installer's Java runtime comes from: the "-jreLoc" scan, the
// vendor and 64-bit flags, and the runtime folders of the medium.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "java/java.h"
#include "launch/launch.h"
#include "media/layout.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// The exact text the refusal box must show; NoRuntimeTest compares it character for character, so
// any change to the launcher's wording has to be made here too.
constexpr const char* kNoRuntimeText =
    "ERROR: Provide the JDK/JRE location while launching the installer.\n"
    "Invoke the setup.exe with -jreLoc <JDK/JRE location absolute path> parameter(s)";


// --- the "-jreLoc" scan ---------------------------------------------------------

struct ScanCase {
    const char* name;
    std::string commandLine;
    // Three states are checked. With nullopt, no "-jreLoc" word is found, so jreLocGiven stays 0
    // and the five medium folders are probed. An empty string means the word was taken but nothing
    // is started. Any other text must be followed by "\bin\java.exe" in the one started program.
    std::optional<std::string> location;  // none: no "-jreLoc" taken; empty: nothing started
};

// Each case runs against a fresh simulated system from SimTest, with the ScanCase supplied by
// gtest.
class RuntimeLocationScanTest : public SimTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(RuntimeLocationScanTest, TakesTheWordAfterTheFirstJreLocWord)
{
    // The typical medium has a runtime folder (NoRuntimeTest removes tamvex.jdk to get a refusal),
    // so cases without a location still end in GoOn.
    AddTypicalMedium();
    EXPECT_EQ(SelectJavaRuntime(GetParam().commandLine, nullptr), RuntimeSelection::GoOn);
    if (GetParam().location) {
        EXPECT_EQ(launcherState.jreLocGiven, 1);
        if (GetParam().location->empty()) {
            EXPECT_TRUE(sim().capturedStarts.empty());
        } else {
            ASSERT_EQ(sim().capturedStarts.size(), 1u);
            // The program asked for its version is the taken location with "\bin\java.exe"
            // appended, e.g. "C:\jdk" gives "C:\jdk\bin\java.exe".
            EXPECT_EQ(sim().capturedStarts[0].applicationName, *GetParam().location + "\\bin\\java.exe");
        }
        EXPECT_TRUE(sim().fileProbes.empty());  // the medium's runtimes are not looked at
    } else {
        EXPECT_EQ(launcherState.jreLocGiven, 0);
        EXPECT_TRUE(sim().capturedStarts.empty());
        // One probe for each of the five runtime folder names of the medium.
        EXPECT_EQ(sim().fileProbes.size(), 5u);
    }
}

// Taken together, the cases show the rules. Words are split on spaces only, so a tab never ends a
// word. The flag word is matched without regard to case but must be whole and unquoted. An opening
// quote on the location runs to the closing quote, and anything after that quote is dropped. An
// unclosed quote falls back to the plain word, quote included. Only the first "-jreLoc" counts,
// and the word after it is taken even when it is "-jreLoc" itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeLocationScanTest,
    ::testing::Values(
        ScanCase{"Plain", "\"D:\\setup.exe\" -jreLoc C:\\jdk", "C:\\jdk"},
        ScanCase{"Capitals", "D:\\setup.exe -JRELOC C:\\jdk", "C:\\jdk"},
        ScanCase{"SmallLetters", "D:\\setup.exe -jreloc C:\\jdk", "C:\\jdk"},
        ScanCase{"SeveralSpaces", "   D:\\setup.exe    -jreLoc     C:\\jdk   ", "C:\\jdk"},
        ScanCase{"AmongOtherWords", "D:\\setup.exe -J-Xmx1g -jreLoc C:\\jdk -Dx=1", "C:\\jdk"},
        ScanCase{"JoinedByEqualsSign", "D:\\setup.exe -jreLoc=C:\\jdk", std::nullopt},
        ScanCase{"JoinedByTab", "D:\\setup.exe -jreLoc\tC:\\jdk", std::nullopt},
        ScanCase{"TabInsideTheLocationWord", "D:\\setup.exe -jreLoc C:\\jdk\t-Dx=1", "C:\\jdk\t-Dx=1"},
        ScanCase{"WordInDoubleQuotes", "D:\\setup.exe \"-jreLoc\" C:\\jdk", std::nullopt},
        ScanCase{"LongerWord", "D:\\setup.exe -jreLocation C:\\jdk", std::nullopt},
        // A quoted location runs to its closing quote, spaces included.
        ScanCase{"QuotedLocationWithSpace", "D:\\setup.exe -jreLoc \"C:\\Program Files\\jdk\"", "C:\\Program Files\\jdk"},
        ScanCase{"QuotedLocationWithoutSpace", "D:\\setup.exe -jreLoc \"C:\\jdk\"", "C:\\jdk"},
        ScanCase{"QuotedLocationThenMoreWords", "\"D:\\setup.exe\" -jreLoc  \"C:\\a  b\" -Dx=1 \"y\"", "C:\\a  b"},
        ScanCase{"ClosingQuoteInsideTheWord", "D:\\setup.exe -jreLoc \"C:\\jdk\"x", "C:\\jdk"},
        ScanCase{"QuotedLocationNeverClosed", "D:\\setup.exe -jreLoc \"C:\\Program Files\\jdk", "\"C:\\Program"},
        ScanCase{"QuoteInsideTheWordOnly", "D:\\setup.exe -jreLoc C:\\x\"y z\"", "C:\\x\"y"},
        ScanCase{"EmptyQuotes", "D:\\setup.exe -jreLoc \"\" -Dx=1", ""},
        ScanCase{"TwoJreLocWords", "D:\\setup.exe -jreLoc C:\\first -jreLoc C:\\second", "C:\\first"},
        ScanCase{"JreLocAsTheLocation", "D:\\setup.exe -jreLoc -jreLoc C:\\jdk", "-jreLoc"},
        ScanCase{"TrailingBackslash", "D:\\setup.exe -jreLoc C:\\jdk\\", "C:\\jdk\\"},
        ScanCase{"LastWord", "D:\\setup.exe -jreLoc", std::nullopt},
        ScanCase{"LastWordThenSpaces", "D:\\setup.exe -jreLoc   ", std::nullopt},
        ScanCase{"NotThere", "D:\\setup.exe -Dx=1", std::nullopt},
        ScanCase{"EmptyLine", "", std::nullopt},
        // The whole line is scanned, however long.
        ScanCase{"FarIntoALongLine", "D:\\setup.exe " + std::string(3000, 'x') + " -jreLoc C:\\jdk", "C:\\jdk"}),
    case_name::ByName{});

TEST_F(SimTest, ScanLeavesTheCommandLineAsItWas)
{
    AddTypicalMedium();
    // Double and trailing spaces are kept here so that any in-place splitting of words would show
    // up as a change.
    std::string commandLine = "D:\\setup.exe  -jreLoc  C:\\jdk  ";
    std::string before = commandLine;
    SelectJavaRuntime(commandLine, nullptr);
    EXPECT_EQ(commandLine, before);
}

// --- the runtime location path ---------------------------------------------------

TEST_F(SimTest, WithALocationTheMediumsRuntimesAreNotLookedAt)
{
    // No runtime folder on the medium: with a location that is no reason to refuse.
    EXPECT_EQ(SelectJavaRuntime("D:\\setup.exe -jreLoc C:\\jdk", nullptr), RuntimeSelection::GoOn);
    // The launcher's own path is needed only to find the medium folders, so with a location it is
    // never read.
    EXPECT_EQ(std::count(sim().calls.begin(), sim().calls.end(), "GetModuleFileNameA"), 0);
    EXPECT_EQ(std::count(sim().calls.begin(), sim().calls.end(), "GetFileAttributesA"), 0);
    EXPECT_TRUE(sim().messageBoxes.empty());
}

TEST_F(SimTest, LocationThatDoesNotExistLetsTheRunGoOn)
{
    AddTypicalMedium();
    // Without a location this removal would lead to a refusal. With one, the medium is never
    // checked.
    SimRemove("D:\\stage\\Components\\tamvex.jdk");

    // The start of "C:\nowhere\bin\java.exe" fails, yet the launcher still returns 0 and goes on.
    EXPECT_EQ(RunLauncher("D:\\setup.exe -jreLoc C:\\nowhere"), 0);

    EXPECT_TRUE(sim().messageBoxes.empty());
    EXPECT_EQ(launcherState.jreLocGiven, 1);
    // The three flags are checked at once; each expected case is 0, so the sum must be 0.
    EXPECT_EQ(launcherState.vendorDrovane + launcherState.vendorIbm + launcherState.jvm64Bit, 0);
    // The installer is still launched even though no runtime answered.
    EXPECT_EQ(sim().processes.size(), 1u);
    EXPECT_EQ(sim().standardOutput, "\nWAIT_OBJECT_0\n");
}

TEST_F(SimTest, MissingRuntimeSaysNothingOfItsLocation)
{
    // A location that reads like a vendor sets nothing when no runtime is there.
    SelectJavaRuntime("D:\\setup.exe -jreLoc C:\\IBM-Drovane-x86_64", nullptr);
    // The flags come only from what a started runtime prints. The vendor-like words in the
    // location set none of them.
    EXPECT_EQ(launcherState.jreLocGiven, 1);
    EXPECT_EQ(launcherState.vendorDrovane + launcherState.vendorIbm + launcherState.jvm64Bit, 0);
}

// CreateProcessA takes an application name of at most 259 characters; Wine
// was seen to crash on one of about a thousand. The runtime's program is not
// started past that, however the location is spelled.
struct LocationLengthCase {
    const char* name;
    std::string location;
    // The path at which the simulated runtime is added. It answers with text holding "Drovane" and
    // "x86_64" if it is started.
    std::string program;  // the runtime that answers
    // Whether the launcher is expected to start that program. This drives the start count, the
    // file creation count and vendorDrovane.
    bool probed;
};

class RuntimeLocationLengthTest : public SimTest, public ::testing::WithParamInterface<LocationLengthCase> {};

TEST_P(RuntimeLocationLengthTest, ProgramPathTooLongForTheCallStartsNothing)
{
    const LocationLengthCase& c = GetParam();
    SimAddProgram(c.program, {{2, "Drovane x86_64"}});

    EXPECT_EQ(SelectJavaRuntime("D:\\setup.exe -jreLoc " + c.location, nullptr), RuntimeSelection::GoOn);

    EXPECT_EQ(launcherState.jreLocGiven, 1);
    EXPECT_EQ(sim().capturedStarts.size(), c.probed ? 1u : 0u);
    // Nothing is made in the temporary folder for a runtime never asked.
    EXPECT_EQ(sim().fileCreations.size(), c.probed ? 1u : 0u);
    // vendorDrovane set to 1 shows the version text was read back. It stays 0 when the program
    // path was refused for its length.
    EXPECT_EQ(launcherState.vendorDrovane, c.probed ? 1 : 0);
    EXPECT_TRUE(sim().fileProbes.empty());
    EXPECT_TRUE(sim().messageBoxes.empty());
}

// A location whose program path takes length characters.
std::string LocationFor(size_t programLength)
{
    // "C:\" takes 3 characters and kJavaProgram the rest, so the location plus kJavaProgram is
    // programLength long. For 259 the location holds 256 minus kJavaProgram.size() letters after
    // "C:\". programLength must be at least 3 plus kJavaProgram.size(), or the size_t subtraction
    // wraps around.
    return "C:\\" + std::string(programLength - 3 - kJavaProgram.size(), 'j');
}

// 259 is the longest program path still started, and 260 is the first refused. The ".\" case
// points at a runtime that does exist, but the path as spelled is too long, so it is not started.
// The capacity case fills the location buffer exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeLocationLengthTest,
    ::testing::Values(
        LocationLengthCase{"ProgramOf259", LocationFor(259), LocationFor(259) + "\\bin\\java.exe", true},
        LocationLengthCase{"ProgramOf260", LocationFor(260), LocationFor(260) + "\\bin\\java.exe", false},
        LocationLengthCase{"ProgramOf1040", "C:\\" + std::string(1037 - kJavaProgram.size(), 'a'),
                           "C:\\" + std::string(1037 - kJavaProgram.size(), 'a') + "\\bin\\java.exe", false},
        // A runtime that is there, named through 510 ".\\" steps.
        LocationLengthCase{"ExistingRuntimeSpelledLong", "C:\\jre\\" + [] {
                               std::string steps;
                               // 510 steps of ".\" make 1020 characters, so the location "C:\jre\"
                               // plus the steps is 1027 long.
                               for (int i = 0; i < 510; ++i)
                                   steps += ".\\";
                               return steps;
                           }(),
                           "C:\\jre\\bin\\java.exe", false},
        LocationLengthCase{"LocationAtItsCapacity", std::string(kRuntimeLocationCapacity, 'j'),
                           std::string(kRuntimeLocationCapacity, 'j') + "\\bin\\java.exe", false}),
    case_name::ByName{});

// --- vendor and 64-bit flags -----------------------------------------------------

constexpr char kAfterNul[] = "java version\0IBM Drovane 64-Bit x86_64";

struct VersionCase {
    const char* name;
    std::string versionText;
    // The expected values of the three launcher flags after a run with this version text.
    int vendorDrovane;
    int vendorIbm;
    int jvm64Bit;
};

class VersionFlagsTest : public SimTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionFlagsTest, SetsTheFlagsFromTheVersionText)
{
    // The runtime at "C:\jdk" answers with the case's text, and the launcher reads the flags from
    // it.
    SimAddProgram("C:\\jdk\\bin\\java.exe", {{2, GetParam().versionText}});

    EXPECT_EQ(SelectJavaRuntime("D:\\setup.exe -jreLoc C:\\jdk", nullptr), RuntimeSelection::GoOn);

    EXPECT_EQ(launcherState.jreLocGiven, 1);
    EXPECT_EQ(launcherState.vendorDrovane, GetParam().vendorDrovane);
    EXPECT_EQ(launcherState.vendorIbm, GetParam().vendorIbm);
    EXPECT_EQ(launcherState.jvm64Bit, GetParam().jvm64Bit);
}

// The expectations encode these rules. "Drovane" and "IBM" are matched case-sensitively anywhere
// in the text, even inside longer words. For neither vendor, "64-Bit" sets jvm64Bit. For Drovane,
// only "x86_64" sets it, and this also holds when IBM is present too. For IBM alone, only
// "amd64-64" sets it. Reading stops at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionFlagsTest,
    ::testing::Values(
        VersionCase{"Empty", "", 0, 0, 0},
        VersionCase{"NeitherVendor32Bit",
                    "java version \"1.8.0_401\"\r\nJava(TM) SE Runtime Environment\r\nClient VM (mixed mode)\r\n",
                    0, 0, 0},
        VersionCase{"NeitherVendor64Bit", "java version \"1.8.0\"\r\n64-Bit Server VM (build 25.401-b10)\r\n", 0, 0, 1},
        VersionCase{"NeitherVendorOtherMarkers", "java version \"1.8.0\" x86_64 amd64-64\r\n", 0, 0, 0},
        VersionCase{"DrovaneWithX86_64", "Drovane JVM 1.8 (build linux x86_64)\r\n", 1, 0, 1},
        VersionCase{"DrovaneWith64BitOnly", "Drovane JVM 1.8\r\n64-Bit Server VM\r\n", 1, 0, 0},
        VersionCase{"IbmWithAmd64", "IBM J9 VM (build 2.9, JRE 1.8.0 Windows 10 amd64-64-Bit)\r\n", 0, 1, 1},
        VersionCase{"IbmWith64BitOnly", "IBM J9 VM 64-Bit\r\n", 0, 1, 0},
        VersionCase{"BothVendorsTakeX86_64", "Drovane IBM amd64-64 64-Bit\r\n", 1, 1, 0},
        VersionCase{"BothVendorsWithX86_64", "IBM Drovane x86_64\r\n", 1, 1, 1},
        VersionCase{"InsideLongerWords", "XIBMX Drovanes/64-Bitness x86_64z\r\n", 1, 1, 1},
        VersionCase{"SmallLettersSetNothing", "ibm drovane 64-bit X86_64 AMD64-64\r\n", 0, 0, 0},
        VersionCase{"TextEndsAtNul", std::string(kAfterNul, sizeof kAfterNul - 1), 0, 0, 0}),
    case_name::ByName{});

// The flags reach the installer: its flavour on 64-bit Windows and its Java options.
struct RunCase {
    const char* name;
    std::string versionText;
    SimWow64 wow64;
    // The installer name expected after the launcher directory "D:\".
    std::string_view installer;
    // The expected end of the installer's command line, which carries the Java options picked by
    // vendor.
    std::string_view suffix;
};

class RuntimeFlagsRunTest : public SimTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RuntimeFlagsRunTest, SteerTheInstallerFlavourAndJavaOptions)
{
    AddTypicalMedium();
    // Whether the simulated system reports 32-bit code running on 64-bit Windows.
    sim().wow64 = GetParam().wow64;
    SimAddProgram("C:\\jdk\\bin\\java.exe", {{2, GetParam().versionText}});

    EXPECT_EQ(RunLauncher("\"D:\\setup.exe\" -jreLoc C:\\jdk"), 0);

    ASSERT_EQ(sim().processes.size(), 1u);
    // The launcher directory "D:\" is joined to the installer name with one more separator, which
    // gives two backslashes.
    EXPECT_EQ(sim().processes[0].applicationName, "D:\\\\" + std::string(GetParam().installer));
    const std::string& commandLine = sim().processes[0].commandLine;
    // This guards the substr below, whose start would wrap around if the command line were shorter
    // than the suffix.
    ASSERT_GE(commandLine.size(), GetParam().suffix.size());
    EXPECT_EQ(commandLine.substr(commandLine.size() - GetParam().suffix.size()), GetParam().suffix);
}

// The 64-bit installer is chosen only when jvm64Bit is set and Windows is 64-bit. So "Drovane
// 64-Bit" (flag 0) gets kInstaller32. The Drovane option suffix follows vendorDrovane alone,
// whatever the flavour.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFlagsRunTest,
    ::testing::Values(
        RunCase{"Drovane64", "Drovane x86_64", SimWow64::Yes, kInstaller64, kJavaOptionSuffixDrovane},
        RunCase{"Drovane32", "Drovane 64-Bit", SimWow64::Yes, kInstaller32, kJavaOptionSuffixDrovane},
        RunCase{"Plain64", "64-Bit Server VM", SimWow64::Yes, kInstaller64, kJavaOptionSuffixDefault},
        RunCase{"Ibm32", "IBM 64-Bit", SimWow64::Yes, kInstaller32, kJavaOptionSuffixDefault},
        RunCase{"Drovane64On32BitWindows", "Drovane x86_64", SimWow64::No, kInstaller32, kJavaOptionSuffixDrovane}),
    case_name::ByName{});

// --- the runtime folders of the medium --------------------------------------------

TEST_F(SimTest, AllFiveRuntimeFoldersAreAskedInOrderWithTripleSeparators)
{
    sim().moduleFileName = "D:\\setup.exe";
    // All five folders are probed anyway; the check does not stop at the first that exists.
    SimAddFolder("D:\\stage\\Components\\tamvex.jdk");  // the first already answers yes

    EXPECT_EQ(SelectJavaRuntime("D:\\setup.exe", nullptr), RuntimeSelection::GoOn);

    // The launcher directory as built ends with two backslashes, and each folder name starts with
    // one, so three separators follow "D:".
    EXPECT_EQ(sim().fileProbes, (std::vector<std::string>{
                                    "D:\\\\\\stage\\Components\\tamvex.jdk",
                                    "D:\\\\\\stage\\Components\\tamvex.drovane",
                                    "D:\\\\\\stage\\Components\\tamvex.jre",
                                    "D:\\\\\\stage\\Components\\tamvex.drovane.jre",
                                    "D:\\\\\\stage\\Components\\tamvex.swd.jre",
                                }));
    // With no "-jreLoc" word, no runtime is started and the flag stays 0.
    EXPECT_EQ(launcherState.jreLocGiven, 0);
    EXPECT_TRUE(sim().capturedStarts.empty());
    EXPECT_TRUE(sim().messageBoxes.empty());
}

struct ShippedRuntimeCase {
    const char* name;
    // Sets up the simulated medium before the selection runs. It is called after moduleFileName is
    // set.
    std::function<void()> arrange;
};

class ShippedRuntimeTest : public SimTest, public ::testing::WithParamInterface<ShippedRuntimeCase> {};

TEST_P(ShippedRuntimeTest, AnyOneOfTheFoldersIsEnough)
{
    sim().moduleFileName = "E:\\media\\disk1\\setup.exe";
    GetParam().arrange();
    EXPECT_EQ(SelectJavaRuntime("E:\\media\\disk1\\setup.exe", nullptr), RuntimeSelection::GoOn);
    EXPECT_TRUE(sim().messageBoxes.empty());
    // Five probes whichever folder exists, so probing never stops early.
    EXPECT_EQ(sim().fileProbes.size(), 5u);
}

// The last case places a plain file under a runtime folder's name, and it passes too, so only the
// existence of the name is checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShippedRuntimeTest,
    ::testing::Values(
        ShippedRuntimeCase{"Jdk", [] { SimAddFolder("E:\\media\\disk1\\stage\\Components\\tamvex.jdk"); }},
        ShippedRuntimeCase{"Drovane", [] { SimAddFolder("E:\\media\\disk1\\stage\\Components\\tamvex.drovane"); }},
        ShippedRuntimeCase{"Jre", [] { SimAddFolder("E:\\media\\disk1\\stage\\Components\\tamvex.jre"); }},
        ShippedRuntimeCase{"DrovaneJre",
                           [] { SimAddFolder("E:\\media\\disk1\\stage\\Components\\tamvex.drovane.jre"); }},
        ShippedRuntimeCase{"OnlyTheFifth",
                           [] { SimAddFolder("E:\\media\\disk1\\stage\\Components\\tamvex.swd.jre"); }},
        ShippedRuntimeCase{"PlainFileOfThatName",
                           [] { SimAddFile("E:\\media\\disk1\\stage\\Components\\tamvex.jre", ""); }}),
    case_name::ByName{});

struct NoRuntimeCase {
    const char* name;
    // A command line that leaves the launcher without a runtime: no usable "-jreLoc" word and no
    // runtime folder on the medium.
    const char* commandLine;
};

class NoRuntimeTest : public SimTest, public ::testing::WithParamInterface<NoRuntimeCase> {};

TEST_P(NoRuntimeTest, RefusesWithTheErrorBoxBeforeAnythingElse)
{
    AddTypicalMedium();
    SimRemove("D:\\stage\\Components\\tamvex.jdk");
    SimAddFolder("D:\\stage\\Components\\tamvex.jdk.old");  // near names count for nothing
    // With 64-bit Windows reported, a flavour choice would be made if the launcher got past the
    // refusal. The call checks below show it does not.
    sim().wow64 = SimWow64::Yes;

    // The launcher returns 1 after the refusal box.
    EXPECT_EQ(RunLauncher(GetParam().commandLine), 1);

    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    const SimMessageBox& box = sim().messageBoxes[0];
    EXPECT_EQ(box.text, kNoRuntimeText);
    EXPECT_EQ(box.title, "ERROR");
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(launcherState.jreLocGiven + launcherState.vendorDrovane + launcherState.vendorIbm +
                  launcherState.jvm64Bit,
              0);
    // Nothing follows the box: no flavour choice, no disk check, no installer.
    EXPECT_EQ(sim().calls.back(), "MessageBoxA");
    // Exactly five attribute queries, one per runtime folder, so no other path was checked after
    // the box.
    EXPECT_EQ(std::count(sim().calls.begin(), sim().calls.end(), "GetFileAttributesA"), 5);
    EXPECT_TRUE(sim().processes.empty());
    EXPECT_TRUE(sim().capturedStarts.empty());
    // Nothing is written to standard output before or after the refusal.
    EXPECT_EQ(sim().standardOutput, "");
}

// "-jreLoc=C:\jdk" is one word that is not the flag. A bare "-jreLoc" at the end takes no
// location, so both fall back to the medium.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoRuntimeTest,
    ::testing::Values(NoRuntimeCase{"NoArguments", "D:\\setup.exe"},
                      NoRuntimeCase{"JreLocNotAWord", "\"D:\\setup.exe\" -Dx=1 -jreLoc=C:\\jdk"},
                      // Nothing after "-jreLoc": no runtime to ask, so the medium must ship one.
                      NoRuntimeCase{"JreLocAsTheLastWord", "D:\\setup.exe -jreLoc"}),
    case_name::ByName{});

TEST_F(SimTest, ModuleFileNameIsReadWithTheSmallerCapacity)
{
    // 2000 characters do not fit here (the launch step would take them): the
    // launcher directory is empty and the runtime folders hang off the drive root.
    sim().moduleFileName = "D:\\" + std::string(1987, 'm') + "\\setup.exe";
    ASSERT_EQ(sim().moduleFileName.size(), 2000u);
    // No "-jreLoc" word, so the medium folders are probed from the directory that was read.
    SelectJavaRuntime("setup.exe", nullptr);
    ASSERT_EQ(sim().fileProbes.size(), 5u);
    // Each probe path is just the folder's tail, starting with its own backslash.
    EXPECT_EQ(sim().fileProbes[0], "\\stage\\Components\\tamvex.jdk");
}

TEST_F(SimTest, ProbePathOverItsCapacityCountsAsAbsent)
{
    // A launcher directory of 1967 characters: the probe paths of 1995 and
    // 1999 characters fit, that of tamvex.drovane.jre (2003) does not and is
    // not asked about, even though the folder is there.
    std::string folder(1961, 'f');
    sim().moduleFileName = "D:\\" + folder + "\\setup.exe";
    std::string launcherDirectory = "D:\\\\" + folder + "\\\\";
    ASSERT_EQ(launcherDirectory.size(), 1967u);
    // The only runtime on the medium is the one whose probe path is too long.
    SimAddFolder("D:\\" + folder + "\\stage\\Components\\tamvex.drovane.jre");

    // Far too long for the call besides: the folder is what to change.
    EXPECT_EQ(SelectJavaRuntime("setup.exe", nullptr), RuntimeSelection::FolderTooLong);

    // tamvex.drovane.jre is skipped, and tamvex.swd.jre after it is still asked, so an overlong
    // path ends only its own probe.
    EXPECT_EQ(sim().fileProbes, (std::vector<std::string>{
                                    launcherDirectory + "\\stage\\Components\\tamvex.jdk",
                                    launcherDirectory + "\\stage\\Components\\tamvex.drovane",
                                    launcherDirectory + "\\stage\\Components\\tamvex.jre",
                                    launcherDirectory + "\\stage\\Components\\tamvex.swd.jre",
                                }));
    // The longest probe asked, 1999 characters, is one under kProbePathCapacity, so the
    // 2003-character path is over it.
    EXPECT_EQ(sim().fileProbes[1].size(), kProbePathCapacity - 1);
    // FolderTooLong still shows one box, as no runtime was found.
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
}

}  // namespace
