// The argument text handed to the product installer.
#include "launch/launch.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// One worked example: the launcher's full command line and the exact text ComposeArgumentText must
// leave in launcherState.argumentText.
struct ArgumentCase {
    const char* name;
    std::string commandLine;
    // The expected text has three parts: the hoisted runs, each followed by a space, then one more
    // space, then the argument part. Leading and trailing spaces, but not tabs, are dropped from
    // the argument part. With no arguments the whole text is a single space.
    std::string argumentText;
};

// SimTest supplies the simulated system and the parameter supplies the case, so one test body
// checks every ArgumentCase.
class ArgumentTextTest : public SimTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTextTest, ForwardsTheArgumentsAndHoistsJavaOptions)
{
    // Only the command line is set. ComposeArgumentText reads it from the simulation and writes
    // its result into the shared launcherState.
    Sim().commandLine = GetParam().commandLine;
    ComposeArgumentText();
    EXPECT_EQ(launcherState.argumentText, GetParam().argumentText);
}

// For "-J-Xmx1g -Dlog.level=fine -jreLoc C:\jdk", "-J" starts the run "-Xmx1g" with the -J
// dropped. "-D" starts "-Dlog.level=fine" with the -D kept. Each run gets a space, then the
// separating space and the unchanged argument part follow. The -J inside "Tools-Java" starts a run
// too.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ArgumentTextTest,
    ::testing::Values(
        ArgumentCase{"OptionsAndRuntime", "\"D:\\setup.exe\" -J-Xmx1g -Dlog.level=fine -jreLoc C:\\jdk",
                     "-Xmx1g -Dlog.level=fine  -J-Xmx1g -Dlog.level=fine -jreLoc C:\\jdk"},
        ArgumentCase{"HyphenJInsideAPath", "\"D:\\setup.exe\" -jreLoc C:\\Tools-Java\\jdk",
                     "ava\\jdk  -jreLoc C:\\Tools-Java\\jdk"},
        ArgumentCase{"NoArgumentsUnquoted", "D:\\setup.exe", " "},
        ArgumentCase{"NoArgumentsQuotedAndSpaces", "\"D:\\setup.exe\"    ", " "},
        // An unquoted launcher path ends at the first space, whatever quotes
        // follow: every word after it reaches the installer.
        ArgumentCase{"UnquotedPathKeepsEveryWordAfterIt",
                     "D:\\setup.exe -J-Xmx1g \"C:\\Program Files\\jdk\" -Dx=1",
                     "-Xmx1g -Dx=1  -J-Xmx1g \"C:\\Program Files\\jdk\" -Dx=1"}),
    case_name::ByName{});

// A run starts at an upper-case -J or -D anywhere, even inside a word or after another hyphen. It
// ends only at a space, not at a tab or a quote. The scan resumes after the run, so a -D inside a
// -J run is not hoisted again, and an empty -J run still adds its space. An opening quote never
// closed leaves no argument part.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ArgumentTextTest,
    ::testing::Values(
        ArgumentCase{"Empty", "", " "},
        ArgumentCase{"OnlyQuoteNeverClosed", "\"D:\\setup.exe -Dx=1", " "},
        ArgumentCase{"UnquotedPathWithASpace", "D:\\my disk\\setup.exe -Dx", "-Dx  disk\\setup.exe -Dx"},
        ArgumentCase{"UnquotedPathThenQuotedRuntime",
                     "D:\\setup.exe -jreLoc \"C:\\Program Files\\Java\\jdk\" -silent -responseFile C:\\r.rsp",
                     " -jreLoc \"C:\\Program Files\\Java\\jdk\" -silent -responseFile C:\\r.rsp"},
        ArgumentCase{"UnquotedPathThenQuotedResponseFile",
                     "D:\\setup.exe -silent -responseFile \"C:\\my files\\r.rsp\" -jreLoc C:\\jre",
                     " -silent -responseFile \"C:\\my files\\r.rsp\" -jreLoc C:\\jre"},
        ArgumentCase{"UnquotedPathThenQuotedDValue", "D:\\setup.exe -Dp=\"C:\\a b\" -x",
                     "-Dp=\"C:\\a  -Dp=\"C:\\a b\" -x"},
        ArgumentCase{"QuoteInsideTheUnquotedPath", "D:\\a\"b\\setup.exe -Dx \"y\"", "-Dx  -Dx \"y\""},
        ArgumentCase{"QuotedPathWithSpacesThenQuotedValue",
                     "\"C:\\Users\\Jane Doe\\setup.exe\" -jreLoc \"C:\\Program Files\\jdk\" -Dx=1",
                     "-Dx=1  -jreLoc \"C:\\Program Files\\jdk\" -Dx=1"},
        // Leading spaces come before the launcher's path, as for its directory.
        ArgumentCase{"LeadingSpacesThenUnquotedPath", "  D:\\setup.exe -Dx", "-Dx  -Dx"},
        ArgumentCase{"LeadingSpacesThenQuotedPath", "  \"D:\\my disk\\setup.exe\" -Dx", "-Dx  -Dx"},
        ArgumentCase{"JAlone", "\"s\" -J", "  -J"},
        ArgumentCase{"DAlone", "\"s\" -D", "-D  -D"},
        ArgumentCase{"EmptyJRunThenD", "\"s\" -J -Dx", " -Dx  -J -Dx"},
        ArgumentCase{"LowerCaseStartsNothing", "\"s\" -jfoo -dbar", " -jfoo -dbar"},
        ArgumentCase{"InsideAWord", "\"s\" abc-Jxyz", "xyz  abc-Jxyz"},
        ArgumentCase{"TwoHyphensBeforeD", "\"s\" --Dfoo", "-Dfoo  --Dfoo"},
        ArgumentCase{"DInsideJRun", "\"s\" -J-Dfoo", "-Dfoo  -J-Dfoo"},
        ArgumentCase{"JInsideDRun", "\"s\" -Dfoo-Jbar", "-Dfoo-Jbar  -Dfoo-Jbar"},
        ArgumentCase{"RunEndsAtSpaceInsideQuotes", "\"s\" -Dp=\"C:\\a b\"", "-Dp=\"C:\\a  -Dp=\"C:\\a b\""},
        ArgumentCase{"TabEndsNothing", "\"s\" -Dx=1\t-Dy=2", "-Dx=1\t-Dy=2  -Dx=1\t-Dy=2"},
        ArgumentCase{"TabsAreNotTrimmed", "\"s\" \t-Dx \t", "-Dx  \t-Dx \t"},
        ArgumentCase{"HyphenLast", "\"s\" a-", " a-"},
        ArgumentCase{"SpacesBetweenWordsStay", "\"s\"   -Da   b  ", "-Da  -Da   b"},
        ArgumentCase{"ThirdQuoteIsOrdinary", "\"s\" \"x\" -Dq", "-Dq  \"x\" -Dq"}),
    case_name::ByName{});

TEST_F(SimTest, ArgumentPartLongerThanTheWorkingCopyIsForwardedWhole)
{
    // Runs are hoisted from what fits the 2047-character working copy; a run
    // cut by its end is not hoisted; the whole argument part is forwarded.
    std::string tail = std::string(2030, 'x') + " -Da -Dcut_at_the_edge -Dlater";
    // "-Dfirst " and the filler fill characters 1 to 2038 of the argument part, and "-Da" ends at
    // 2042. "-Dcut_at_the_edge" starts at 2044, so only "-Dc" lies inside the 2047-character copy.
    Sim().commandLine = "\"D:\\setup.exe\" -Dfirst " + tail;
    ComposeArgumentText();
    std::string argumentPart = "-Dfirst " + tail;
    // The expected text is the hoisted "-Dfirst -Da ", the separating space, then the full
    // argument part, including -Dlater beyond the copy.
    EXPECT_EQ(launcherState.argumentText, "-Dfirst -Da  " + argumentPart);
}

// A run that ends at the working copy's last character (the 2047th).
struct EdgeCase {
    const char* name;
    std::string afterTheCopy;  // what of the argument part lies beyond it
    bool hoisted;
};

// Calls HoistJavaOptions directly on an argument part, so no simulated command line is involved.
class WorkingCopyEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(WorkingCopyEdgeTest, RunEndingAtTheLastCharacterIsWholeWhenASpaceOrNothingFollows)
{
    // The 2040 fillers plus the seven characters of " -Dlast" put the run's final t at character
    // 2047. afterTheCopy then decides whether the run goes on.
    std::string filler(2047 - 1 - 6, 'x');
    std::string argumentPart = filler + " -Dlast" + GetParam().afterTheCopy;
    ASSERT_EQ(filler.size() + 7, 2047u);
    // found says a run was seen, truncated says a run cut by the copy's end was dropped, and text
    // holds the runs kept.
    HoistedRuns hoisted = HoistJavaOptions(argumentPart);
    EXPECT_TRUE(hoisted.found);
    EXPECT_EQ(hoisted.text, GetParam().hoisted ? "-Dlast " : "");
    // A space or nothing after character 2047 proves the run whole. A letter or a tab continues it
    // past the copy, so it is dropped and flagged.
    EXPECT_EQ(hoisted.truncated, !GetParam().hoisted);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkingCopyEdgeTest,
                         ::testing::Values(EdgeCase{"NothingFollows", "", true},
                                           EdgeCase{"SpaceFollows", " -Dbeyond", true},
                                           EdgeCase{"OptionGoesOn", "_longer", false},
                                           EdgeCase{"TabFollows", "\tx", false}),
                         case_name::ByName{});

TEST_F(SimTest, RunsThatOverfillTheHoistedTextAreNotHoisted)
{
    // A working copy filled to its last character by one run: with its space
    // the run would need 2048 characters, one more than the text holds.
    std::string run = "-D" + std::string(2045, 'v');
    // The 2047-character run fits the working copy exactly, but with its trailing space it needs
    // 2048 characters, so it does not fit the hoisted text.
    HoistedRuns hoisted = HoistJavaOptions(run);
    EXPECT_TRUE(hoisted.found);
    EXPECT_TRUE(hoisted.truncated);
    EXPECT_EQ(hoisted.text, "");

    // The argument part is 8 + 2030 + 7 = 2045 characters. Both runs with their spaces take 15
    // characters, which fit.
    hoisted = HoistJavaOptions("-Dsmall " + std::string(2030, 'w') + " -Dnext");
    EXPECT_EQ(hoisted.text, "-Dsmall -Dnext ");
    EXPECT_FALSE(hoisted.truncated);
}

TEST_F(SimTest, ArgumentsReachTheInstallerInFrontOfTheJavaOptions)
{
    AddTypicalMedium();
    RunLauncher("\"D:\\setup.exe\" -J-Xmx1g");
    ASSERT_EQ(Sim().processes.size(), 1u);
    // The Java options are appended after the argument text is composed, so their -D is not
    // hoisted. The command line is "-Xmx1g  -J-Xmx1g" followed by the default suffix, which starts
    // with a space.
    EXPECT_EQ(Sim().processes[0].commandLine,
              "-Xmx1g  -J-Xmx1g -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ");
}

}  // namespace
