// The two directories and the two system probes.
#include <string>

#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

struct ModuleCase {
    const char* name;
    const char* moduleFileName;
    const char* launcherDirectory;
};

class LauncherDirectoryTest : public SimTest, public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(LauncherDirectoryTest, RebuildsFromModuleFileName)
{
    sim().moduleFileName = GetParam().moduleFileName;
    EXPECT_EQ(BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch), GetParam().launcherDirectory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherDirectoryTest,
    ::testing::Values(
        ModuleCase{"DiscRoot", "D:\\setup.exe", "D:\\\\"},
        ModuleCase{"NameInCapitals", "C:\\first\\second\\SETUP.EXE", "C:\\\\first\\\\second\\\\"},
        ModuleCase{"Unc", "\\\\server\\share\\folder\\setup.exe", "\\\\server\\\\share\\\\folder\\\\"},
        ModuleCase{"UncWithThreeBackslashes", "\\\\\\server\\share\\setup.exe", "\\\\server\\\\share\\\\"},  // exactly two, however many
        ModuleCase{"FolderNamedSetupExe", "C:\\setup.exe\\media\\Setup.Exe", "C:\\\\media\\\\"},        // every such component goes
        ModuleCase{"OtherFileName", "C:\\media\\install.exe", "C:\\\\media\\\\install.exe\\\\"},  // another name stays
        ModuleCase{"RunOfSeparators", "C:\\a\\\\\\b\\setup.exe", "C:\\\\a\\\\b\\\\"},               // runs are one separator
        ModuleCase{"NameThatOnlyBeginsSo", "C:\\media\\setup.exe.bak", "C:\\\\media\\\\setup.exe.bak\\\\"},
        ModuleCase{"NonAsciiFolder", "C:\\m\xe9\\setup.exe", "C:\\\\m\xe9\\\\"},
        ModuleCase{"Unreadable", "", ""}),
    case_name::ByName{});

TEST_F(SimTest, LauncherDirectoryOfAModuleNameThatDoesNotFitIsEmpty)
{
    sim().moduleFileName = "C:\\" + std::string(1995, 'a') + "\\setup.exe";
    EXPECT_EQ(BuildLauncherDirectory(nullptr, kModuleNameCapacityRuntime), "");
    // The larger capacity of the launch step still takes it.
    EXPECT_EQ(BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch), "C:\\\\" + std::string(1995, 'a') + "\\\\");
}

TEST_F(SimTest, LauncherDirectoryOfTheLongestModuleNameFits)
{
    std::string name;
    while (name.size() + 2 <= 2047)
        name += "\\a";
    sim().moduleFileName = name.substr(0, 2047);
    std::string directory = BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch);
    EXPECT_LE(directory.size() + 1, 4097u);
    EXPECT_EQ(directory.substr(0, 8), "\\\\a\\\\a\\\\");
}

struct CommandLineCase {
    const char* name;
    const char* commandLine;
    const char* directory;
};

// The launcher is D:\setup.exe: its own name ends the directory.
class CommandLineDirectoryTest : public SimTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineDirectoryTest, TakesTheDirectoryOfTheFirstWord)
{
    EXPECT_EQ(GetCommandLineDirectory(GetParam().commandLine), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineDirectoryTest,
    ::testing::Values(
        CommandLineCase{"QuotedPath", "\"D:\\media\\setup.exe\" -x", "D:\\media\\"},
        CommandLineCase{"DriveRoot", "D:\\setup.exe", "D:\\"},
        CommandLineCase{"LeadingSpaces", "   D:\\disk2\\setup.exe  a", "D:\\disk2\\"},
        // A quoted path runs to its closing quote, spaces and all.
        CommandLineCase{"SpaceInFirstFolder", "\"C:\\Program Files\\media\\setup.exe\"", "C:\\Program Files\\media\\"},
        CommandLineCase{"SpaceInLastFolder", "\"C:\\media\\my disk\\setup.exe\"", "C:\\media\\my disk\\"},
        CommandLineCase{"SpacesThenQuotedArguments",
                        "\"C:\\Users\\Jane Doe\\disk2\\setup.exe\" -jreLoc \"C:\\Program Files\\jdk\"",
                        "C:\\Users\\Jane Doe\\disk2\\"},
        CommandLineCase{"LeadingSpacesThenQuotedPath", "  \"C:\\my disk\\setup.exe\" -x", "C:\\my disk\\"},
        CommandLineCase{"QuotedPathGluedToItsArguments", "\"C:\\my disk\\setup.exe\"-x\\y", "C:\\my disk\\"},
        // Without a closing quote, or without an opening one, the word ends at
        // the first space.
        CommandLineCase{"QuoteNeverClosed", "\"C:\\my disk\\setup.exe -x", "C:\\"},
        CommandLineCase{"QuoteNeverClosedWithoutSpaces", "\"D:\\disk2\\setup.exe", "D:\\disk2\\"},
        CommandLineCase{"UnquotedPathWithASpace", "C:\\my disk\\setup.exe -x", "C:\\"},
        CommandLineCase{"UnquotedPathThenQuotedArgument", "D:\\disk2\\setup.exe -jreLoc \"C:\\a b\\jdk\"",
                        "D:\\disk2\\"},
        CommandLineCase{"QuoteInsideAnUnquotedWord", "D:\\a\"b c\"\\setup.exe", "D:\\"},
        CommandLineCase{"BareName", "setup.exe -jreLoc C:\\jdk", ""},
        CommandLineCase{"BareNameWithoutExtension", "setup", ""},
        CommandLineCase{"Empty", "", ""},
        CommandLineCase{"SpacesOnly", "     ", ""},
        CommandLineCase{"OnlyAQuote", "\"", ""},
        CommandLineCase{"TwoQuotes", "\"\"D:\\x\\setup.exe", ""},  // the quotes hold nothing
        CommandLineCase{"TabInAFolderName", "D:\\tab\tx\\setup.exe", "D:\\tab\tx\\"},  // a tab is no separator
        CommandLineCase{"Unc", "\\\\server\\share\\setup.exe", "\\\\server\\share\\"},
        // Windows takes a slash typed at a prompt for a backslash: the last
        // of either ends the directory, in the first word only.
        CommandLineCase{"Slashes", "C:/media/disk2/setup.exe", "C:/media/disk2/"},
        CommandLineCase{"QuotedSlashLast", "\"C:\\media\\disk2/setup.exe\" -x", "C:\\media\\disk2/"},
        CommandLineCase{"MixedBackslashLast", "C:/media\\setup.exe", "C:/media\\"},
        CommandLineCase{"SlashOnlyInArguments", "setup.exe /s C:/x", ""},
        // A prompt hands over a switch glued to the program's name as typed:
        // the slash before it separates no folder.
        CommandLineCase{"SwitchGluedToTheBareName", "setup/s", ""},
        CommandLineCase{"SwitchGluedToTheWholeName", "setup.exe/s", ""},
        CommandLineCase{"SwitchGluedToTheFullPath", "C:\\m\\disk2\\setup.exe/s", "C:\\m\\disk2\\"},
        CommandLineCase{"SwitchGluedToTheNameInCapitals", "C:/m/disk2/SETUP/s/x -y", "C:/m/disk2/"},
        CommandLineCase{"QuotedNameThenGluedSwitch", "\"C:\\m\\disk2\\setup.exe\"/s", "C:\\m\\disk2\\"},
        CommandLineCase{"FolderNamedAsTheProgram", "C:/setup/disk2/setup.exe", "C:/setup/disk2/"},
        CommandLineCase{"FolderNamedAsTheProgramThenGluedSwitch", "C:\\setup\\disk2\\setup/s", "C:\\setup\\disk2\\"},
        // Not the program's name: a folder as before.
        CommandLineCase{"NameOnlyBeginsAFolder", "C:\\setupfiles/disk2/x.exe", "C:\\setupfiles/disk2/"},
        CommandLineCase{"QuotedSlashInArguments", "\"D:\\setup.exe\" -f \"C:/a b/c\"", "D:\\"}),
    case_name::ByName{});

struct RenamedCase {
    const char* name;
    const char* moduleFileName;
    const char* commandLine;
    const char* directory;
};

class RenamedLauncherDirectoryTest : public SimTest, public ::testing::WithParamInterface<RenamedCase> {};

// The name that ends the directory is the module's own, whatever it is.
TEST_P(RenamedLauncherDirectoryTest, TakesTheModulesOwnName)
{
    sim().moduleFileName = GetParam().moduleFileName;
    EXPECT_EQ(GetCommandLineDirectory(GetParam().commandLine), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenamedLauncherDirectoryTest,
    ::testing::Values(
        RenamedCase{"OtherNameWithGluedSwitch", "C:\\m\\disk2\\install.exe", "C:/m/disk2/install/s", "C:/m/disk2/"},
        // A program of another name that started it so: the last separator.
        RenamedCase{"NameNotInTheWord", "C:\\m\\disk2\\install.exe", "C:/m/disk2/setup/s", "C:/m/disk2/setup/"},
        RenamedCase{"ModuleNameUnreadable", "", "C:/m/disk2/setup/s", "C:/m/disk2/setup/"}),
    case_name::ByName{});

// In code page 932 the name ソsetup.exe ends in no separator: 0x5C is the
// second byte of ソ (83 5C).
TEST_F(SimTest, ProgramNameIsFoundByCharacter)
{
    sim().ansiCodePage = 932;
    sim().moduleFileName = "C:\\m\\\x83\x5Csetup.exe";
    EXPECT_EQ(GetCommandLineDirectory("C:\\m\\\x83\x5Csetup/s"), "C:\\m\\");
    // "setup" after the trail byte is no name of its own.
    sim().moduleFileName = "C:\\m\\setup.exe";
    EXPECT_EQ(GetCommandLineDirectory("C:\\m\\\x83\x5Csetup/s"), "C:\\m\\\x83\x5Csetup/");
}

TEST(CommandLineDirectory, LongCommandLineStillGivesTheFirstWordsDirectory)
{
    std::string line = "\"E:\\disk\\setup.exe\" " + std::string(10000, 'x');
    EXPECT_EQ(GetCommandLineDirectory(line), "E:\\disk\\");
}

TEST_F(SimTest, PathExistsForFilesAndFoldersAlike)
{
    SimAddFile("D:\\stage\\file", "x");
    SimAddFolder("D:\\stage\\folder");
    EXPECT_TRUE(PathExists("D:\\stage\\file"));
    EXPECT_TRUE(PathExists("D:\\\\\\stage\\\\folder"));
    EXPECT_FALSE(PathExists("D:\\stage\\missing"));
    EXPECT_EQ(sim().fileProbes.size(), 3u);
}

struct Wow64Case {
    const char* name;
    SimWow64 answer;
    bool expected;
};

class Wow64Test : public SimTest, public ::testing::WithParamInterface<Wow64Case> {};

TEST_P(Wow64Test, AnswersOnlyWhenTheCallSaysSo)
{
    sim().wow64 = GetParam().answer;
    EXPECT_EQ(IsRunningUnderWow64(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Wow64Test,
                         ::testing::Values(Wow64Case{"Yes", SimWow64::Yes, true}, Wow64Case{"No", SimWow64::No, false},
                                           Wow64Case{"FunctionMissing", SimWow64::FunctionMissing, false},
                                           Wow64Case{"CallFails", SimWow64::CallFails, false}),
                         case_name::ByName{});

}  // namespace
