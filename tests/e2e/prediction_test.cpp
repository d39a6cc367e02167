// The cross-check's own reading of requests and of mediacheck's answer: a
// fault here would let every run pass unchecked or fail them all.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/prediction.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

namespace fs = std::filesystem;

// A stand-in for a prefix's dosdevices folder: c: and m: as plain folders.
class PredictionInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so each test gets its own folder standing in for
        // dosdevices.
        std::string pattern = (fs::temp_directory_path() / "prediction-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dosDevices = pattern;
        // The folder name has a space in it, for the quoted-path cases and the unquoted one that
        // must fail.
        fs::create_directories(dosDevices + "/c:/e2e/media/disk one");
        fs::create_directories(dosDevices + "/c:/jre/bin");
        fs::create_directories(dosDevices + "/m:");
        std::ofstream(dosDevices + "/m:/setup.exe") << "MZ";
        std::ofstream(dosDevices + "/c:/jre/bin/java.exe") << "MZ";
        // Two records with escaped CR and LF; FakeJavaVersionText turns them into
        // "Drovane\r\nx86_64", the version text the tests expect.
        std::ofstream(dosDevices + "/c:/jre/bin/fake-java-output.txt") << "2 Drovane\\r\\n\n1 x86_64\n";
    }

    void TearDown() override { fs::remove_all(dosDevices); }

    std::optional<PredictionInput> InputOf(const LaunchRequest& request)
    {
        // Cleared so that a reason left by an earlier call cannot satisfy the next check on
        // reason.
        reason.clear();
        return PredictionInputOf(request, dosDevices, reason);
    }

    static LaunchRequest Request(std::string commandLine, std::optional<std::string> applicationName = std::nullopt)
    {
        LaunchRequest request;
        request.commandLine = std::move(commandLine);
        request.applicationName = std::move(applicationName);
        // LC_ALL is set by default so that the result never depends on the host's own LC_ALL,
        // which EnvironmentValue would otherwise read.
        request.environment = {"LC_ALL=en_US.UTF-8"};
        return request;
    }

    std::string dosDevices;
    std::string reason;
};

TEST_F(PredictionInputTest, QuotedFullPathGivesTheMediumAndTheArguments)
{
    // Two spaces follow the closing quote; only the first is dropped from the arguments. TEMP has
    // no effect; LC_ALL=de_DE gives 0x0407.
    LaunchRequest request = Request(R"("C:\e2e\media\disk one\setup.exe"  -Dx=1 -jreLoc C:\jre)",
                                    R"(C:\e2e\media\disk one\setup.exe)");
    request.environment = {"LC_ALL=de_DE.UTF-8", "TEMP=C:\\t"};

    std::optional<PredictionInput> input = InputOf(request);

    ASSERT_TRUE(input.has_value()) << reason;
    EXPECT_EQ(input->launcherPath, R"(C:\e2e\media\disk one\setup.exe)");
    EXPECT_TRUE(input->launcherPathQuoted);
    EXPECT_EQ(input->mediumFolder, dosDevices + "/c:/e2e/media/disk one");
    EXPECT_EQ(input->arguments, " -Dx=1 -jreLoc C:\\jre");
    EXPECT_EQ(input->langId, 0x0407);
    EXPECT_EQ(input->versionText, "Drovane\r\nx86_64");
}

TEST_F(PredictionInputTest, DriveRootAndDoubledSeparatorsAreFolded)
{
    // The doubled separator in the application name still matches the command line after folding.
    // Without -jreLoc no version text is produced.
    std::optional<PredictionInput> input = InputOf(Request(R"("M:\setup.exe")", R"(M:\\setup.exe)"));
    ASSERT_TRUE(input.has_value()) << reason;
    EXPECT_EQ(input->mediumFolder, dosDevices + "/m:");
    EXPECT_EQ(input->arguments, "");
    EXPECT_FALSE(input->versionText.has_value());

    // No application name here, so only UnixPathOf's skipping of empty pieces is checked.
    input = InputOf(Request(R"("C:\\e2e\media\\\disk one\\setup.exe")"));
    ASSERT_TRUE(input.has_value()) << reason;
    EXPECT_EQ(input->mediumFolder, dosDevices + "/c:/e2e/media/disk one");
}

// Typed at a prompt: the path ends at the first space, and mediacheck is
// told so; quotes after it belong to the arguments.
TEST_F(PredictionInputTest, UnquotedFullPathIsPredictedUnquoted)
{
    std::optional<PredictionInput> input =
        InputOf(Request(R"(M:\setup.exe -jreLoc "C:\jre" -Dx=1)", R"(M:\setup.exe)"));

    ASSERT_TRUE(input.has_value()) << reason;
    EXPECT_EQ(input->launcherPath, R"(M:\setup.exe)");
    EXPECT_FALSE(input->launcherPathQuoted);
    EXPECT_EQ(input->mediumFolder, dosDevices + "/m:");
    EXPECT_EQ(input->arguments, R"(-jreLoc "C:\jre" -Dx=1)");
    // The quoted -jreLoc value among the arguments is still found and stripped of its quotes.
    EXPECT_EQ(input->versionText, "Drovane\r\nx86_64");
}

TEST_F(PredictionInputTest, RuntimeWithoutItsJavaGivesNoVersionText)
{
    // C:\nowhere has no bin\java.exe, so the input is still produced, only without a version text.
    std::optional<PredictionInput> input = InputOf(Request(R"("M:\setup.exe" -jreLoc C:\nowhere)"));
    ASSERT_TRUE(input.has_value()) << reason;
    EXPECT_FALSE(input->versionText.has_value());
}

// Typed at a prompt in the launcher's folder: the line goes to mediacheck
// whole, the program by its full path.
TEST_F(PredictionInputTest, LineTypedInTheLaunchersFolderIsTakenWhole)
{
    LaunchRequest request = Request("setup/s -jreLoc C:\\jre", "M:\\setup.exe");
    // The trailing backslash is trimmed before comparing with the launcher's folder "M:".
    request.currentDirectory = "M:\\";
    std::optional<PredictionInput> input = InputOf(request);
    ASSERT_TRUE(input.has_value()) << reason;
    EXPECT_EQ(input->launcherPath, "M:\\setup.exe");
    EXPECT_EQ(input->commandLine, "setup/s -jreLoc C:\\jre");
    EXPECT_EQ(input->arguments, "");
    EXPECT_EQ(input->mediumFolder, dosDevices + "/m:");
    EXPECT_EQ(input->versionText, "Drovane\r\nx86_64");
    // From any other folder the model does not hold.
    request.currentDirectory = "C:\\e2e";
    // The fallback treats "setup/s" as a path that differs from M:\setup.exe.
    EXPECT_FALSE(InputOf(request).has_value());
    EXPECT_NE(reason.find("not the one"), std::string::npos) << reason;
}

struct OutsideCase {
    const char* name;
    const char* commandLine;
    std::optional<std::string> applicationName;
    // A fragment that must appear in the reason PredictionInputOf gives.
    const char* reason;
};

// Reuses the fixture's dosdevices layout for each parameter.
class OutsideTheModelTest : public PredictionInputTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideTheModelTest, IsNotPredicted)
{
    EXPECT_FALSE(InputOf(Request(GetParam().commandLine, GetParam().applicationName)).has_value());
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

// BareName and RelativePath have no drive path, so their medium folder is empty. LeadingSpace
// yields an empty first word. FolderMissing names a drive path whose folder does not exist.
INSTANTIATE_TEST_SUITE_P(
    Requests, OutsideTheModelTest,
    ::testing::Values(OutsideCase{"BareName", "setup.exe -x", std::nullopt, "no full path"},
                      OutsideCase{"Unclosed", "\"C:\\e2e\\media\\setup.exe", std::nullopt, "nothing closes"},
                      // Windows would try C:\e2e\media\disk first, then the whole line.
                      OutsideCase{"UnquotedPathWithASpace", "C:\\e2e\\media\\disk one\\setup.exe", std::nullopt,
                                  "names no file"},
                      OutsideCase{"LeadingSpace", " M:\\setup.exe", std::nullopt, "no full path"},
                      OutsideCase{"GluedArgument", "\"M:\\setup.exe\"-x", std::nullopt, "other than a space"},
                      OutsideCase{"AnotherProgram", "\"M:\\setup.exe\"", "M:\\install.exe", "not the one"},
                      OutsideCase{"RelativePath", "\"media\\setup.exe\"", std::nullopt, "no full path"},
                      OutsideCase{"FolderMissing", "\"C:\\nowhere\\setup.exe\"", std::nullopt, "no full path"}),
    case_name::ByName{});

TEST_F(PredictionInputTest, UnknownLocaleFailsTheRunRatherThanGuessing)
{
    LaunchRequest request = Request(R"("M:\setup.exe")");
    request.environment = {"LC_ALL=tlh_QO.UTF-8"};
    // EXPECT_NONFATAL_FAILURE catches the ADD_FAILURE in PredictionInputOf and checks that its
    // message names the locale.
    EXPECT_NONFATAL_FAILURE(InputOf(request), "LC_ALL=tlh_QO.UTF-8");
    // The bare entry is the last one, so the variable counts as removed, and the host's LC_ALL is
    // not consulted either.
    request.environment = {"LC_ALL=tlh_QO.UTF-8", "LC_ALL"};  // removed again: English
    std::optional<PredictionInput> input = InputOf(request);
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->langId, 0x0409);
}

TEST(PredictionReadingTest, ReadsTheOneCase)
{
    // The decoys sit inside string values and in a top-level "fields" object; only the case's own
    // keys may count. The exit code is above the range of a signed 32-bit value.
    std::string json = R"({"medium": "/m", "fields": {"exitCode": 7}, "cases": [
    {
      "windows": 32,
      "child": {"path": "a\"exitCode\": 5", "commandLine": " x"},
      "messageBox": {"title": "TamvexKit", "text": "\"installerStarted\": true"},
      "installerStarted": false,
      "exitCode": 3758555137
    }
  ],
  "ok": false
})";
    std::optional<Prediction> prediction = ReadPrediction(json);
    ASSERT_TRUE(prediction.has_value());
    EXPECT_EQ(prediction->exitCode, 0xE0070001u);
    EXPECT_FALSE(prediction->installerStarted);
    EXPECT_EQ(prediction->boxTitle, "TamvexKit");

    prediction = ReadPrediction(R"({"cases": [{"messageBox": null, "installerStarted": true, "exitCode": 0}]})");
    ASSERT_TRUE(prediction.has_value());
    EXPECT_EQ(prediction->exitCode, 0u);
    EXPECT_TRUE(prediction->installerStarted);
    EXPECT_EQ(prediction->boxTitle, "");

    // Empty text is not JSON, and a case without installerStarted is rejected.
    EXPECT_FALSE(ReadPrediction("").has_value());
    EXPECT_FALSE(ReadPrediction(R"({"cases": [{"messageBox": null, "exitCode": 0}]})").has_value());
}

TEST(PredictionReadingTest, FakeJavaRecordsBecomeOneText)
{
    // Escaped quotes, CR and LF, a double backslash and two records joined with no separator
    // between them.
    EXPECT_EQ(FakeJavaVersionText("2 java \\\"1.8\\\"\\r\\nDro\n1 vane\\\\x\n"), "java \"1.8\"\r\nDrovane\\x");
    EXPECT_EQ(FakeJavaVersionText(""), "");
    EXPECT_EQ(LanguageOfLocale("fr_CH.UTF-8"), 0x100C);
    EXPECT_EQ(LanguageOfLocale("ja_JP"), 0x0411);
    EXPECT_FALSE(LanguageOfLocale("xx_XX.UTF-8").has_value());
    EXPECT_EQ(UnixPathOf("C:\\a\\\\b\\", "/p"), "/p/c:/a/b");
    // A UNC path is no drive path and maps to nothing.
    EXPECT_EQ(UnixPathOf("\\\\server\\share", "/p"), "");
}

}  // namespace
