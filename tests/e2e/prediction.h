// mediacheck's prediction of a run, compared with what the launcher did
// under Wine: after every run, the native mediacheck is asked about the same
// medium folder, command line, language and version text for the Windows the
// launcher saw (32-bit for the 64-bit twin, which never runs under WOW64, and
// in a 32-bit prefix; 64-bit under WOW64), and its exit code, whether an
// installer started and the title of the box it shows must be what happened.
//
// mediacheck models a launcher started by its full path, in double quotes
// (what Explorer and the runner's LaunchFrom do) or without them (as typed
// at a prompt, --unquoted), optionally followed by a space and the user's
// arguments; and a launcher started by its full path with a command line
// typed at a prompt in its own folder (--command-line: "setup/s" with the
// current directory the launcher's folder). A run started any other way (a
// bare name elsewhere, a command line whose first word is not the program
// started) is outside that model and is not predicted; the reason is
// written to prediction.txt in the run's folder. A
// request whose outcome depends on something outside the medium and the
// command line opts out with LaunchRequest::noPrediction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/wine_harness.h"

// What mediacheck is asked.
struct PredictionInput {
    std::string launcherPath;  // Windows path, as the command line's first word gives it
    bool launcherPathQuoted = true;
    std::string mediumFolder;  // Unix folder holding the launcher
    std::string arguments;     // the command line after the launcher's path, less its first space
    // The whole line as typed, where it is not the launcher's path and the
    // arguments (then empty): the prompt's current directory is the launcher's folder.
    std::optional<std::string> commandLine;
    uint16_t langId = 0x0409;
    std::optional<std::string> versionText;
};

// Runs a program of the native build (arguments[0] its path) with no input
// and its output and errors into files; its exit status, -1 when it did not
// run or end.
int RunNativeProgram(const std::vector<std::string>& arguments, const std::string& outputPath,
                     const std::string& errorPath);

// Unix path of a Windows path of the prefix, through its dosdevices links
// (C: and mapped drives alike); empty for anything but a drive path.
std::string UnixPathOf(std::string_view windowsPath, std::string_view dosDevices);

// The user's language Wine derives from LC_ALL ("de_DE.UTF-8": 0x0407);
// nothing for a locale this table does not know.
std::optional<uint16_t> LanguageOfLocale(std::string_view locale);

// The text a test runtime's java.exe writes (both streams, in order) from
// the records of its fake-java-output.txt.
std::string FakeJavaVersionText(std::string_view records);

// What mediacheck is asked about this request, or why it cannot be.
std::optional<PredictionInput> PredictionInputOf(const LaunchRequest& request, std::string_view dosDevices,
                                                 std::string& reason);

// What mediacheck's JSON report predicts for its one case.
struct Prediction {
    uint32_t exitCode = 0;
    bool installerStarted = false;
    std::string boxTitle;  // empty: no box
};
std::optional<Prediction> ReadPrediction(std::string_view json);

// Runs mediacheck for the request and fails the current test where its
// prediction differs from the result. runFolder receives mediacheck.json,
// mediacheck.err and prediction.txt.
void CheckPrediction(const LaunchRequest& request, const LaunchResult& result, std::string_view dosDevices,
                     const std::string& runFolder, int windowsBits);
