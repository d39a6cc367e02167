// The shipped 32-bit launcher on 64-bit Windows (E2E_WINDOWS=64): it runs
// under WOW64, so the rows of the flavour choice and of the platform check
// that only 64-bit Windows reaches. Media carry a 32-bit stub installer at
// install\win32\setup.exe and a 64-bit one at install\win64\setup.exe, so
// the module path the installer records tells which flavour was started.
// Elsewhere these cases are skipped. The last case is their counterpart on
// 32-bit Windows (E2E_WINDOWS=32).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/case_name.h"
#include "tests/e2e/wine_harness.h"

namespace {

constexpr std::string_view kDrovaneSuffix = " -J -mx512m -Dtamvex.installer.appendjre=true ";
constexpr std::string_view kDefaultSuffix = " -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ";
constexpr std::string_view kWaitReportBytes = "\r\nWAIT_OBJECT_0\r\n";
constexpr uint32_t kExitNotStarted = 0xE0070004u;
constexpr std::string_view kAllowLine = "tamvex.as.install.allow.32bitin64bit=true";
constexpr uint64_t kCurrentProcess = 0xFFFFFFFFu;  // GetCurrentProcess() of a 32-bit process
constexpr const char* kLabelledDisk = "[General]\r\nNumber=1\r\n\r\nLabel=TamvexKit Server 12c\r\n";

enum class Flavour { Win32, Win64 };

const char* FlavourFolder(Flavour flavour)
{
    return flavour == Flavour::Win64 ? "win64" : "win32";
}

std::string PlatformName(std::string_view platformId)
{
    if (platformId == "233")
        return "Microsoft Windows x64 (64-bit)";
    if (platformId == "912")
        return "Microsoft Windows (32-bit)";
    return "Microsoft Windows";
}

// A folder C:\e2e\media\wow64-<name>, spaces made hyphens: a runtime
// location named without quotes ends at its first space.
WineFolder MakeFolder(std::string_view name)
{
    std::string folder = "wow64-" + std::string(name);
    std::replace(folder.begin(), folder.end(), ' ', '-');
    return CreateMedium(folder);
}

// A disk-1 medium for the given platform, with both installer flavours.
WineFolder MakeMedium(std::string_view name, std::string_view platformId)
{
    WineFolder medium = MakeFolder(name);
    AddTypicalMedium(medium);
    WriteMediumFile(medium, "stage\\disk.label", kLabelledDisk);
    WriteMediumFile(medium, "stage\\shiphomeproperties.xml",
                    ShipHomePropertiesText(platformId, PlatformName(platformId)));
    PlaceStubInstaller(medium, "install\\win64\\setup.exe");
    return medium;
}

// The load address the loader trace gives for a module of the process.
std::optional<uint64_t> ModuleBase(std::string_view trace, uint32_t pid, std::string_view dllName)
{
    char prefix[16];
    snprintf(prefix, sizeof prefix, "%04x:", pid);
    std::istringstream lines{std::string(trace)};
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0 || line.find("trace:loaddll:") == std::string::npos)
            continue;
        size_t name = line.find("\\\\" + std::string(dllName) + "\" at ");
        if (name == std::string::npos)
            continue;
        return strtoull(line.c_str() + name + dllName.size() + 7, nullptr, 16);
    }
    return std::nullopt;
}

// The launcher asked the system's own IsWow64Process, found by name in the
// loaded kernel32, about itself, once per use, and the call succeeded: the
// answer that chose the flavour and judged the platform was Windows' own.
void ExpectWow64AnswerFromTheSystem(const LaunchResult& result, size_t uses)
{
    std::optional<uint64_t> kernel32 = ModuleBase(ReadTraceFile(result), result.pid, "kernel32.dll");
    ASSERT_TRUE(kernel32.has_value()) << "kernel32 is not in the loader trace";
    size_t lookups = 0;
    for (const TracedCall& lookup : LauncherCalls(result, "GetProcAddress")) {
        if (lookup.arguments.size() != 2 || !TracedTextIs(lookup.arguments[1], "IsWow64Process"))
            continue;
        ++lookups;
        EXPECT_EQ(lookup.arguments[0].value, *kernel32) << "looked up in another module";
        EXPECT_NE(lookup.returned.value_or(0), 0u) << "not found";
    }
    EXPECT_EQ(lookups, uses);
    std::vector<TracedCall> calls = LauncherCalls(result, "IsWow64Process");
    ASSERT_EQ(calls.size(), uses);
    for (const TracedCall& call : calls) {
        EXPECT_EQ(call.module, "KERNEL32");
        ASSERT_EQ(call.arguments.size(), 2u);
        EXPECT_EQ(call.arguments[0].value, kCurrentProcess);
        EXPECT_NE(call.returned.value_or(0), 0u) << "the call failed";
    }
}

void ExpectInstallerRan(const LaunchResult& result, const WineFolder& medium, Flavour flavour,
                        std::string_view javaSuffix)
{
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.stdoutBytes, kWaitReportBytes);
    EXPECT_TRUE(result.messageBoxes.empty()) << result.messageBoxes[0].text;
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_EQ(result.stubRecords[0].modulePath,
              medium.windowsPath + "\\install\\" + FlavourFolder(flavour) + "\\setup.exe");
    EXPECT_TRUE(result.stubRecords[0].commandLine.ends_with(javaSuffix)) << result.stubRecords[0].commandLine;
    ExpectWow64AnswerFromTheSystem(result, 2);
}

class Wow64Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (CurrentWindows() != TestedWindows::Windows64)
            GTEST_SKIP() << "64-bit Windows only (E2E_WINDOWS=64); this run is " << TestedWindowsName();
    }
};

// --- the flavour without a runtime location ---------------------------------------------

TEST_F(Wow64Test, WithoutARuntimeLocationThe64BitInstallerStarts)
{
    WineFolder medium = MakeMedium("typical", "233");

    LaunchResult result = RunLauncher(LaunchFrom(medium));

    ExpectInstallerRan(result, medium, Flavour::Win64, kDefaultSuffix);
    EXPECT_EQ(result.stubRecords[0].commandLine, " " + std::string(kDefaultSuffix));
    std::vector<TracedCall> starts = LauncherCalls(result, "CreateProcessA");
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_FALSE(starts[0].arguments.empty());
    std::string doubled;
    for (char c : medium.windowsPath)
        doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_TRUE(TracedTextIs(starts[0].arguments[0], doubled + "\\\\install\\\\win64\\\\setup.exe"))
        << starts[0].arguments[0].text;
}

// --- a runtime location: its version text picks the flavour -----------------------------

struct RuntimeRow {
    const char* name;
    const char* records;  // the test java.exe's output records; nullptr: no runtime there
    int javaBits;         // of the test java.exe
    Flavour flavour;
    bool drovane;
};

void PrintTo(const RuntimeRow& row, std::ostream* out)
{
    *out << row.name;
}

const RuntimeRow kRuntimeRows[] = {
    {"DrovaneWithItsMarker", "2 Drovane JVM 1.8.0 (build x86_64)\\r\\n", 64, Flavour::Win64, true},
    {"DrovaneWithoutItsMarker", "2 Drovane JVM 1.8.0 64-Bit amd64-64\\r\\n", 32, Flavour::Win32, true},
    {"IbmWithItsMarker", "2 IBM J9 VM (build 2.9, amd64-64)\\r\\n", 64, Flavour::Win64, false},
    {"IbmWithoutItsMarker", "2 IBM J9 VM 64-Bit x86_64\\r\\n", 32, Flavour::Win32, false},
    {"OtherVendorWithItsMarker", "2 java version \"1.8.0_401\"\\r\\nJava HotSpot(TM) 64-Bit Server VM\\r\\n", 64,
     Flavour::Win64, false},
    {"OtherVendorWithoutItsMarker", "2 java version \"1.8.0_401\"\\r\\nJava HotSpot(TM) Client VM x86_64\\r\\n",
     32, Flavour::Win32, false},
    // Both vendors named: Drovane's marker counts.
    {"BothVendorsWithTheIbmMarker", "1 Drovane IBM amd64-64\\r\\n", 64, Flavour::Win32, true},
    {"MarkerInSmallLetters", "2 java version \"1.8.0\"\\r\\n64-bit Server VM\\r\\n", 64, Flavour::Win32, false},
    // A location was given, so nothing is known to be 64-bit.
    {"NoRuntimeAtTheLocation", nullptr, 0, Flavour::Win32, false},
};

class Wow64RuntimeTest : public Wow64Test, public ::testing::WithParamInterface<RuntimeRow> {};

TEST_P(Wow64RuntimeTest, TheRuntimesMarkerChoosesTheFlavour)
{
    const RuntimeRow& row = GetParam();
    WineFolder medium = MakeMedium(std::string("runtime ") + row.name, "233");
    RemoveMediumPath(medium, "stage\\Components");  // not needed with a location
    WineFolder runtime = MakeFolder(std::string("jre ") + row.name);
    if (row.records != nullptr) {
        CopyBuiltFileOf(row.javaBits, "tests/e2e/helpers/java.exe", runtime, "bin\\java.exe");
        WriteMediumFile(runtime, "bin\\fake-java-output.txt", row.records);
    }
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " -jreLoc " + runtime.windowsPath;

    LaunchResult result = RunLauncher(request);

    ExpectInstallerRan(result, medium, row.flavour, row.drovane ? kDrovaneSuffix : kDefaultSuffix);
    if (row.records != nullptr) {
        std::string starts = ReadWholeFile(runtime.unixPath + "/bin/fake-java-runs.txt").value_or("");
        EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << "the runtime was asked once: " << starts;
    }
}

INSTANTIATE_TEST_SUITE_P(Wow64, Wow64RuntimeTest, ::testing::ValuesIn(kRuntimeRows),
                         case_name::ByName{});

// The usual place of a runtime has spaces in it: named in quotes, it is asked
// whole, its 64-bit marker chooses the 64-bit installer, and the installer
// gets the user's words as typed.
TEST_F(Wow64Test, QuotedRuntimeFolderWithSpacesChoosesTheFlavour)
{
    WineFolder medium = MakeMedium("quoted runtime", "233");
    RemoveMediumPath(medium, "stage\\Components");
    WineFolder runtime = CreateMedium("wow64 Program Files\\Java\\jdk 1.8.0_202");
    CopyBuiltFileOf(64, "tests/e2e/helpers/java.exe", runtime, "bin\\java.exe");
    WriteMediumFile(runtime, "bin\\fake-java-output.txt", "2 Drovane JVM 1.8.0 (build x86_64)\\r\\n");
    std::string arguments = "-jreLoc \"" + runtime.windowsPath + "\" -Dlog=fine";
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " " + arguments;

    LaunchResult result = RunLauncher(request);

    ExpectInstallerRan(result, medium, Flavour::Win64, kDrovaneSuffix);
    ASSERT_EQ(result.stubRecords.size(), 1u);
    EXPECT_EQ(result.stubRecords[0].commandLine, "-Dlog=fine  " + arguments + std::string(kDrovaneSuffix));
    EXPECT_EQ(ReadWholeFile(runtime.unixPath + "/bin/fake-java-runs.txt").value_or(""),
              "\"" + runtime.windowsPath + "\\bin\\java.exe\" -version\n");
}

// --- the platform check ------------------------------------------------------------------

struct PlatformRow {
    const char* name;
    const char* platformId;
    const char* allowFile;  // stage\shiphomeinfo.properties; nullptr: none
    bool runtime64;         // -jreLoc with a runtime that has its 64-bit marker
    std::optional<Flavour> started;  // nothing: refused
};

void PrintTo(const PlatformRow& row, std::ostream* out)
{
    *out << row.name;
}

const PlatformRow kPlatformRows[] = {
    {"Id2000", "2000", nullptr, false, Flavour::Win64},
    {"Id233", "233", nullptr, false, Flavour::Win64},
    {"Id233WithTheAllowLine", "233", "tamvex.as.install.allow.32bitin64bit=true\r\n", false, Flavour::Win64},
    {"Id912", "912", nullptr, false, std::nullopt},
    {"Id912AllowedStartsThe32BitInstaller", "912", "tamvex.as.install.allow.32bitin64bit=true\r\n", false,
     Flavour::Win32},
    // The runtime chose the 64-bit flavour; the medium's allowance wins.
    {"Id912AllowedWithA64BitRuntime", "912", "tamvex.as.install.allow.32bitin64bit=true\r\n", true,
     Flavour::Win32},
    {"AllowLineAmongOthersWithLeadingSpaces", "912", "# shipped\r\n   tamvex.as.install.allow.32bitin64bit=true\r\nx=1\r\n",
     false, Flavour::Win32},
    {"AllowLineLastWithTrailingSpacesNoLineEnd", "912", "a=b\r\ntamvex.as.install.allow.32bitin64bit=true   ", false,
     Flavour::Win32},
    // Spaces are trimmed before the line end is, so these stay.
    {"AllowLineWithSpacesBeforeTheLineEnd", "912", "tamvex.as.install.allow.32bitin64bit=true  \r\n", false,
     std::nullopt},
    {"AllowLineInOtherLetterCase", "912", "Tamvex.As.Install.Allow.32BitIn64Bit=true\r\n", false, std::nullopt},
    {"AllowLineWithATab", "912", "\ttamvex.as.install.allow.32bitin64bit=true\r\n", false, std::nullopt},
    {"AllowLineFalse", "912", "tamvex.as.install.allow.32bitin64bit=false\r\n", false, std::nullopt},
    {"IdWithASpace", "233 ", nullptr, false, std::nullopt},
};

class Wow64PlatformTest : public Wow64Test, public ::testing::WithParamInterface<PlatformRow> {};

TEST_P(Wow64PlatformTest, PlatformIdAndAllowLineDecide)
{
    const PlatformRow& row = GetParam();
    WineFolder medium = MakeMedium(std::string("platform ") + row.name, row.platformId);
    if (row.allowFile != nullptr)
        WriteMediumFile(medium, "stage\\shiphomeinfo.properties", row.allowFile);
    LaunchRequest request = LaunchFrom(medium);
    if (row.runtime64) {
        WineFolder runtime = MakeFolder(std::string("jre ") + row.name);
        CopyBuiltFileOf(64, "tests/e2e/helpers/java.exe", runtime, "bin\\java.exe");
        WriteMediumFile(runtime, "bin\\fake-java-output.txt", "2 Java HotSpot(TM) 64-Bit Server VM\\r\\n");
        request.commandLine += " -jreLoc " + runtime.windowsPath;
    }

    LaunchResult result = RunLauncher(request);

    if (row.started) {
        ExpectInstallerRan(result, medium, *row.started, kDefaultSuffix);
        return;
    }
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.stdoutBytes, "");
    EXPECT_TRUE(result.stubRecords.empty());
    EXPECT_TRUE(LauncherCalls(result, "CreateProcessA").empty());
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    const MessageBoxCall& box = result.messageBoxes[0];
    EXPECT_EQ(box.text, "ERROR: This version of the TamvexKit Server 12c installer requires a " +
                            PlatformName(row.platformId) +
                            " operating system.\nPlease download the appropriate installer for your operating "
                            "system, or contact Tamvex Support.");
    EXPECT_EQ(box.title, "ERROR");
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_EQ(box.owner, 0u);
    ExpectWow64AnswerFromTheSystem(result, 2);
}

INSTANTIATE_TEST_SUITE_P(Wow64, Wow64PlatformTest, ::testing::ValuesIn(kPlatformRows),
                         case_name::ByName{});

// --- the 64-bit flavour missing -------------------------------------------------------------

TEST_F(Wow64Test, Missing64BitInstallerIsReportedWithItsPath)
{
    WineFolder medium = MakeMedium("no 64-bit installer", "233");
    RemoveMediumPath(medium, "install\\win64");

    LaunchResult result = RunLauncher(LaunchFrom(medium));

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, kExitNotStarted);
    EXPECT_EQ(result.stdoutBytes, "");
    EXPECT_TRUE(result.stubRecords.empty());
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    EXPECT_EQ(result.messageBoxes[0].title, "ERROR");
    std::string head = "ERROR: The installer could not be started.\n" + medium.windowsPath +
                       "\\install\\win64\\setup.exe\n";
    EXPECT_TRUE(result.messageBoxes[0].text.starts_with(head)) << result.messageBoxes[0].text;
    EXPECT_GT(result.messageBoxes[0].text.size(), head.size()) << "a reason follows the path";
}

// --- the wrong-disk notice --------------------------------------------------------------------

struct NoticeRow {
    const char* name;
    int libraryBits;  // of the resource library on the medium
};

void PrintTo(const NoticeRow& row, std::ostream* out)
{
    *out << row.name;
}

class Wow64NoticeTest : public Wow64Test, public ::testing::WithParamInterface<NoticeRow> {};

TEST_P(Wow64NoticeTest, DiskTwoShowsTheLocalizedNotice)
{
    WineFolder medium = MakeMedium(std::string("disk two ") + GetParam().name, "233");
    WriteMediumFile(medium, "stage\\disk.label", "[General]\r\nNumber=2\r\n");
    CopyBuiltFileOf(GetParam().libraryBits, "tests/e2e/helpers/resources/notice_german.dll", medium,
                    "install\\setupD.dll");
    LaunchRequest request = LaunchFrom(medium);
    request.environment = {"LC_ALL=de_DE.UTF-8"};

    LaunchResult result = RunLauncher(request);

    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, 0xE0070000u);
    EXPECT_TRUE(result.stubRecords.empty());
    ASSERT_EQ(result.messageBoxes.size(), 1u);
    EXPECT_EQ(result.messageBoxes[0].title, "TamvexKit");
    EXPECT_EQ(result.messageBoxes[0].text,
              "Sie haben Datentr\xE4ger #2 eingelegt.\n\nBitte legen Sie zuerst Datentr\xE4ger #1 ein.");
    EXPECT_EQ(LauncherCalls(result, "FreeLibrary").size(), 1u);
    // The flavour is chosen on every disk; the platform check is never reached.
    ExpectWow64AnswerFromTheSystem(result, 1);
}

INSTANTIATE_TEST_SUITE_P(Wow64, Wow64NoticeTest,
                         ::testing::Values(NoticeRow{"Library32Bit", 32}, NoticeRow{"Library64Bit", 64}),
                         case_name::ByName{});

// --- the same answer on 32-bit Windows ---------------------------------------------------------

// On 32-bit Windows the system's IsWow64Process answers, and its FALSE
// chooses the 32-bit installer whatever the runtime's marker says.
class Windows32AnswerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (CurrentWindows() != TestedWindows::Windows32)
            GTEST_SKIP() << "32-bit Windows only (E2E_WINDOWS=32); this run is " << TestedWindowsName();
    }
};

TEST_F(Windows32AnswerTest, A64BitRuntimeStillGetsThe32BitInstaller)
{
    WineFolder medium = MakeMedium("on 32-bit windows", "2000");
    WineFolder runtime = MakeFolder("jre on 32-bit windows");
    CopyBuiltFile("tests/e2e/helpers/java.exe", runtime, "bin\\java.exe");
    WriteMediumFile(runtime, "bin\\fake-java-output.txt", "2 Drovane JVM (build x86_64)\\r\\n");
    LaunchRequest request = LaunchFrom(medium);
    request.commandLine += " -jreLoc " + runtime.windowsPath;

    LaunchResult result = RunLauncher(request);

    ExpectInstallerRan(result, medium, Flavour::Win32, kDrovaneSuffix);
}

}  // namespace
