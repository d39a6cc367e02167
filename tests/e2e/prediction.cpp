// The cross-check of mediacheck against the launcher under Wine.
#include "tests/e2e/prediction.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

// Declared here so that posix_spawn hands mediacheck the test's own environment, the same one
// EnvironmentValue falls back to through getenv.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// RunNativeProgram spawns this with posix_spawn, which does no PATH search, so the macro must give
// a path to the program.
constexpr const char* kMediacheck = MEDIACHECK_PATH;

char Lower(char c)
{
    // The cast to unsigned char keeps bytes above 0x7F, such as those of UTF-8, from reaching
    // tolower as negative values.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Compares byte by byte after Lower, so only ASCII letters match across case; UTF-8 letters must
// match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Slashes read as backslashes and runs of separators as one, as Windows
// reads a path. The paths here are ASCII or UTF-8, where no byte of a longer
// character is a separator's.
std::string Folded(std::string_view path)
{
    // Example: "C:\\\\e2e//x" becomes "C:\\e2e\\x". The i > 1 test keeps a doubled separator in
    // the first two bytes, so a leading "\\\\" pair is not merged into one.
    std::string folded;
    for (size_t i = 0; i < path.size(); ++i)
        if (!(IsSeparator(path[i]) && i > 1 && IsSeparator(path[i - 1])))
            folded += IsSeparator(path[i]) ? '\\' : path[i];
    return folded;
}

std::optional<std::string> ReadFile(const std::string& path)
{
    // Nothing is returned when the file cannot be opened; callers choose the fallback, mostly an
    // empty text through value_or.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    // Truncates, so each run's note or version text replaces the previous one rather than being
    // appended to it.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The value the launcher's environment gives a variable: the request's own
// setting ("NAME" alone removes it), else the one Wine inherits from us.
std::optional<std::string> EnvironmentValue(const LaunchRequest& request, std::string_view name)
{
    // Walks backwards so the last entry for a name wins. With {"LC_ALL=x", "LC_ALL"} the bare
    // entry is met first, and the variable counts as removed without looking at our own
    // environment.
    for (auto entry = request.environment.rbegin(); entry != request.environment.rend(); ++entry) {
        std::string_view text = *entry;
        std::string_view key = text.substr(0, text.find('='));
        if (key != name)
            continue;
        // An entry with no '=' has find return npos, so the key is the whole entry and its sizes
        // match: that entry removes the variable. "NAME=" gives an empty value instead.
        if (key.size() == text.size())
            return std::nullopt;
        return std::string(text.substr(key.size() + 1));
    }
    const char* inherited = getenv(std::string(name).c_str());
    return inherited != nullptr ? std::optional<std::string>(inherited) : std::nullopt;
}

// The word after the first "-jreLoc" word (words are split at spaces only),
// or, where that word opens a double quote closed later, what the quotes hold.
std::optional<std::string> RuntimeLocation(std::string_view commandLine)
{
    // Records the offset where each space-separated word starts, so the word after "-jreLoc" can
    // be found by its index.
    std::vector<size_t> starts;
    size_t position = 0;
    while ((position = commandLine.find_first_not_of(' ', position)) != std::string_view::npos) {
        starts.push_back(position);
        position = commandLine.find(' ', position);
    }
    auto word = [&](size_t i) {
        size_t end = commandLine.find(' ', starts[i]);
        // The last word runs to the end of the line, because substr with npos as the length takes
        // the rest.
        return commandLine.substr(starts[i], end == std::string_view::npos ? end : end - starts[i]);
    };
    // The bound i + 1 < size makes a trailing "-jreLoc" with no word after it give nothing.
    // Example: `-jreLoc "C:\jre" -Dx=1` yields C:\jre; an opening quote that is never closed
    // leaves the word as it is, quote included.
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        if (!SameIgnoringCase(word(i), "-jreLoc"))
            continue;
        size_t open = starts[i + 1];
        size_t close = commandLine[open] == '"' ? commandLine.find('"', open + 1) : std::string_view::npos;
        if (close != std::string_view::npos)
            return std::string(commandLine.substr(open + 1, close - open - 1));
        return std::string(word(i + 1));
    }
    return std::nullopt;
}

// What the named runtime answers, where it is a test runtime of the prefix;
// nothing where there is no runtime to answer (mediacheck then takes an
// empty text, as the launcher does for a runtime that does not start).
std::optional<std::string> VersionTextOf(std::string_view location, std::string_view dosDevices)
{
    // UnixPathOf gives an empty folder for anything that is not a drive path, such as a relative
    // or UNC location, and that also counts as no runtime.
    std::string folder = UnixPathOf(location, dosDevices);
    // A location too long for the file system names no runtime either.
    std::error_code error;
    // The error_code overload reports failure as false rather than throwing, so a path the file
    // system rejects counts as a missing java.exe.
    if (folder.empty() || !fs::is_regular_file(folder + "/bin/java.exe", error))
        return std::nullopt;
    // A runtime whose fake-java-output.txt cannot be read still answers, with the empty text.
    return FakeJavaVersionText(ReadFile(folder + "/bin/fake-java-output.txt").value_or(""));
}

std::string Describe(uint32_t exitCode, bool installerStarted, std::string_view boxTitle)
{
    std::ostringstream text;
    // Predicted and actual outcomes both pass through this, so they are compared as plain strings.
    // Example: 0xE0070001, no installer, title "TamvexKit" gives: exit code 0xe0070001, no
    // installer started, box "TamvexKit" (std::hex prints lowercase).
    text << "exit code 0x" << std::hex << exitCode << ", "
         << (installerStarted ? "installer started" : "no installer started") << ", "
         << (boxTitle.empty() ? std::string("no box") : "box \"" + std::string(boxTitle) + "\"");
    return text.str();
}

// The launcher's path and the arguments of a line that begins with it; false
// with the reason where mediacheck's model does not hold.
bool SplitLauncherPath(const LaunchRequest& request, std::string_view commandLine, std::string_view dosDevices,
                       PredictionInput& input, std::string& reason)
{
    std::string_view tail;
    if (!commandLine.empty() && commandLine[0] == '"') {
        size_t close = commandLine.find('"', 1);
        if (close == std::string_view::npos) {
            reason = "the command line opens a double quote that nothing closes";
            return false;
        }
        // The quoted branch leaves launcherPathQuoted at its default of true.
        input.launcherPath = std::string(commandLine.substr(1, close - 1));
        tail = commandLine.substr(close + 1);
    } else {
        size_t end = commandLine.find(' ');
        // Without quotes the path ends at the first space, and the tail keeps that space. A line
        // that begins with a space therefore yields an empty path, which the folder check below
        // rejects.
        input.launcherPath = std::string(commandLine.substr(0, end));
        input.launcherPathQuoted = false;
        tail = end == std::string_view::npos ? std::string_view() : commandLine.substr(end);
    }
    // Only a quoted path can be followed directly by something else, as in "M:\setup.exe"-x.
    if (!tail.empty() && tail[0] != ' ') {
        reason = "the quoted path is followed by something other than a space";
        return false;
    }
    // Exactly one space is dropped: a path followed by two spaces and -Dx=1 leaves " -Dx=1".
    input.arguments = std::string(tail.substr(tail.empty() ? 0 : 1));
    std::string launcher = Folded(input.launcherPath);
    // The program actually started, if the request names one, must be the command line's path
    // after folding and ignoring case; "M:\\setup.exe" matches M:\setup.exe.
    if (request.applicationName && !SameIgnoringCase(Folded(*request.applicationName), launcher)) {
        reason = "the program started is not the one the command line names";
        return false;
    }
    size_t lastSeparator = launcher.rfind('\\');
    // The folder keeps its trailing backslash, so "M:\setup.exe" gives "M:\" and then dosDevices +
    // "/m:". A path with no separator gives an empty string, which UnixPathOf rejects.
    input.mediumFolder =
        UnixPathOf(launcher.substr(0, lastSeparator == std::string::npos ? 0 : lastSeparator + 1), dosDevices);
    std::error_code error;
    // The emptiness test comes first and short-circuits, which keeps back() from being called on
    // an empty launcher path. A trailing backslash would mean the path names a folder.
    if (input.mediumFolder.empty() || launcher.back() == '\\' || !fs::is_directory(input.mediumFolder, error)) {
        reason = "the launcher's path is no full path of a file in a folder of the prefix";
        return false;
    }
    // Without quotes the path ends at its first space; where no file stands
    // there, Windows would have started another one.
    if (!input.launcherPathQuoted && !fs::is_regular_file(UnixPathOf(launcher, dosDevices), error)) {
        reason = "the unquoted path names no file of the prefix";
        return false;
    }
    return true;
}

}  // namespace

// The argv pointers point into the strings of arguments, so they stay valid only while that vector
// lives, which is through the whole spawn.
int RunNativeProgram(const std::vector<std::string>& arguments, const std::string& outputPath,
                  const std::string& errorPath)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that waits for input reads end of file instead of
    // hanging the test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A child killed by a signal does not count as exited, and gives -1 just as a spawn failure
    // does.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string UnixPathOf(std::string_view windowsPath, std::string_view dosDevices)
{
    // Only "X:" followed by a separator qualifies; "\\\\server\\share", relative paths and bare
    // "C:" give an empty result.
    if (windowsPath.size() < 3 || !std::isalpha(static_cast<unsigned char>(windowsPath[0])) ||
        windowsPath[1] != ':' || !IsSeparator(windowsPath[2]))
        return {};
    // The drive letter is lowercased to match the dosdevices link names; the rest of the path
    // keeps its case.
    std::string path = std::string(dosDevices) + "/" + Lower(windowsPath[0]) + ":";
    size_t position = 2;
    while (position < windowsPath.size()) {
        size_t end = windowsPath.find_first_of("\\/", position);
        if (end == std::string_view::npos)
            end = windowsPath.size();
        // Empty pieces between separators are skipped, so doubled and trailing separators vanish:
        // "C:\\a\\\\b\\" with "/p" gives "/p/c:/a/b", and "M:\" gives "/p/m:".
        if (end > position)
            path += "/" + std::string(windowsPath.substr(position, end - position));
        position = end + 1;
    }
    return path;
}

std::optional<uint16_t> LanguageOfLocale(std::string_view locale)
{
    // The codeset after '.' and the modifier after '@' are cut off before lookup, so "fr_CH.UTF-8"
    // is looked up as "fr_CH"; the match is exact and case-sensitive.
    std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    struct Known {
        std::string_view name;
        uint16_t langId;
    };
    static constexpr Known kKnown[] = {
        {"C", 0x0409},     {"POSIX", 0x0409}, {"en_US", 0x0409}, {"en_GB", 0x0809}, {"de_DE", 0x0407},
        {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"es_ES", 0x0C0A}, {"fr_FR", 0x040C}, {"fr_CH", 0x100C},
        {"fr_CA", 0x0C0C}, {"it_IT", 0x0410}, {"it_CH", 0x0810}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412},
        {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"fr_BE", 0x080C},
        {"ru_RU", 0x0419},
    };
    for (const Known& known : kKnown)
        if (known.name == name)
            return known.langId;
    return std::nullopt;
}

std::string FakeJavaVersionText(std::string_view records)
{
    std::string text;
    size_t position = 0;
    // Each line is one record. The first two bytes of a record are skipped and the rest is
    // appended with no separator, so "2 Drovane\\r\\n\n1 x86_64\n" gives "Drovane\r\nx86_64". A
    // final fragment shorter than two bytes is dropped.
    while (position + 2 <= records.size()) {
        size_t end = records.find('\n', position);
        if (end == std::string_view::npos)
            end = records.size();
        std::string_view record = end >= position + 2 ? records.substr(position + 2, end - position - 2) : "";
        for (size_t i = 0; i < record.size(); ++i) {
            if (record[i] != '\\' || i + 1 == record.size()) {
                text += record[i];
                continue;
            }
            char next = record[++i];
            text += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        }
        position = end + 1;
    }
    return text;
}

std::optional<PredictionInput> PredictionInputOf(const LaunchRequest& request, std::string_view dosDevices,
                                                 std::string& reason)
{
    std::string_view commandLine = request.commandLine;
    PredictionInput input;
    // A line typed at a prompt in the launcher's own folder, whose first word
    // is not the launcher's path ("setup/s"): mediacheck takes the line as
    // typed and the program by its full path.
    if (request.applicationName && request.currentDirectory) {
        // The program started, folded, and its folder without the trailing separator:
        // "M:\setup.exe" gives folder "M:".
        std::string program = Folded(*request.applicationName);
        size_t slash = program.rfind('\\');
        std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash);
        size_t end = commandLine.find(' ');
        // The line counts as typed as a path when its first word, or its first quoted span, is the
        // program itself. Such lines go to SplitLauncherPath instead.
        bool typedAsPath = SameIgnoringCase(Folded(commandLine.substr(0, end)), program) ||
                           (commandLine.starts_with('"') && commandLine.find('"', 1) != std::string_view::npos &&
                            SameIgnoringCase(Folded(commandLine.substr(1, commandLine.find('"', 1) - 1)), program));
        std::string current = Folded(*request.currentDirectory);
        // Trimmed so that a current directory of "M:\" matches the folder "M:".
        if (!current.empty() && current.back() == '\\')
            current.pop_back();
        if (!typedAsPath && SameIgnoringCase(current, folder)) {
            input.launcherPath = *request.applicationName;
            // Setting commandLine marks this prompt case and skips SplitLauncherPath below;
            // arguments stay empty, because mediacheck gets the line whole.
            input.commandLine = std::string(commandLine);
            input.mediumFolder = UnixPathOf(folder + "\\", dosDevices);
            std::error_code error;
            if (input.mediumFolder.empty() || !fs::is_directory(input.mediumFolder, error)) {
                reason = "the launcher's path is no full path of a file in a folder of the prefix";
                return std::nullopt;
            }
        }
    }
    // Reached for every request without both an application name and a current directory, and for
    // prompt lines that do not match the launcher's folder. From another folder, "setup/s" then
    // fails there as another program.
    if (!input.commandLine && !SplitLauncherPath(request, commandLine, dosDevices, input, reason))
        return std::nullopt;
    std::optional<std::string> locale = EnvironmentValue(request, "LC_ALL");
    // An unset LC_ALL gives English (US). An LC_ALL the table does not know fails the test rather
    // than letting a guessed language pass.
    std::optional<uint16_t> langId = locale ? LanguageOfLocale(*locale) : std::optional<uint16_t>(0x0409);
    if (!langId) {
        // The failure is nonfatal, so the run goes on and the reason still reaches prediction.txt.
        ADD_FAILURE() << "LC_ALL=" << *locale << " has no language identifier in LanguageOfLocale: add it, or set "
                      << "LaunchRequest::noPrediction";
        reason = "unknown LC_ALL";
        return std::nullopt;
    }
    input.langId = *langId;
    // Read from the request's whole command line, so the prompt case finds -jreLoc too. Without
    // it, versionText stays empty and no version text is passed to mediacheck.
    if (std::optional<std::string> location = RuntimeLocation(request.commandLine))
        input.versionText = VersionTextOf(*location, dosDevices);
    return input;
}

std::optional<Prediction> ReadPrediction(std::string_view json)
{
    // Passing false for exceptions makes bad JSON, including the empty text of a missing report,
    // come back as a discarded value instead of throwing.
    nlohmann::json report = nlohmann::json::parse(json, nullptr, false);
    if (report.is_discarded() || !report.contains("cases") || !report["cases"].is_array() ||
        report["cases"].size() != 1)
        return std::nullopt;
    const nlohmann::json& one = report["cases"][0];
    // Only keys of the single case are read, so keys nested deeper or at the top level cannot
    // stand in for them. messageBox must be present, but may be null.
    if (!one.contains("exitCode") || !one["exitCode"].is_number_unsigned() || !one.contains("installerStarted") ||
        !one["installerStarted"].is_boolean() || !one.contains("messageBox"))
        return std::nullopt;
    Prediction prediction;
    prediction.exitCode = one["exitCode"].get<uint32_t>();
    prediction.installerStarted = one["installerStarted"].get<bool>();
    const nlohmann::json& box = one["messageBox"];
    // A null box means no box; a box that is neither null nor an object with a string title makes
    // the report unreadable.
    if (box.is_object() && box.contains("title") && box["title"].is_string())
        prediction.boxTitle = box["title"].get<std::string>();
    else if (!box.is_null())
        return std::nullopt;
    return prediction;
}

void CheckPrediction(const LaunchRequest& request, const LaunchResult& result, std::string_view dosDevices,
                     const std::string& runFolder, int windowsBits)
{
    std::string notePath = runFolder + "/prediction.txt";
    // The checks run in this order, and each one that stops the check writes its reason to
    // prediction.txt, so every run leaves a note saying whether it was predicted.
    if (!request.noPrediction.empty()) {
        WriteFile(notePath, "not predicted (opted out): " + request.noPrediction + "\n");
        return;
    }
    if (!result.problem.empty()) {
        WriteFile(notePath, "not predicted: the run itself failed\n");
        return;
    }
    std::string reason;
    std::optional<PredictionInput> input = PredictionInputOf(request, dosDevices, reason);
    if (!input) {
        WriteFile(notePath, "not predicted: " + reason + "\n");
        return;
    }
    std::vector<std::string> arguments = {kMediacheck,         input->mediumFolder, "--windows",
                                          std::to_string(windowsBits), "--json",
                                          "--launcher-path",   input->launcherPath, "--lang",
                                          std::to_string(input->langId)};
    if (!input->launcherPathQuoted)
        arguments.push_back("--unquoted");
    // The version text is handed over through a file in the run's folder, which keeps CR and LF
    // intact and leaves the text there to inspect later.
    if (input->versionText) {
        std::string versionPath = runFolder + "/mediacheck-version-text.txt";
        WriteFile(versionPath, *input->versionText);
        arguments.insert(arguments.end(), {"--jre-version-text", versionPath});
    }
    if (input->commandLine)
        arguments.insert(arguments.end(), {"--command-line", *input->commandLine});
    // "--" and the arguments go as two entries, so the user's arguments reach mediacheck as one
    // argv string, spaces included.
    if (!input->arguments.empty())
        arguments.insert(arguments.end(), {"--", input->arguments});
    std::string jsonPath = runFolder + "/mediacheck.json";
    int status = RunNativeProgram(arguments, jsonPath, runFolder + "/mediacheck.err");
    std::string json = ReadFile(jsonPath).value_or("");
    std::optional<Prediction> prediction = ReadPrediction(json);
    // An exit status of either 0 or 1 comes with a report. Any other status, or a report
    // ReadPrediction cannot read, fails the test.
    if ((status != 0 && status != 1) || !prediction) {
        ADD_FAILURE() << "mediacheck gave no prediction (exit status " << status << "; see " << runFolder
                      << "/mediacheck.err): " << kMediacheck;
        return;
    }
    std::string predicted = Describe(prediction->exitCode, prediction->installerStarted, prediction->boxTitle);
    // An installer counts as started when any stub record exists; only the first box's title is
    // compared.
    std::string happened = Describe(result.exitCode, !result.stubRecords.empty(),
                                    result.messageBoxes.empty() ? "" : result.messageBoxes[0].title);
    WriteFile(notePath, "predicted: " + predicted + "\nhappened:  " + happened + "\n");
    // The command line is cut to its first 300 bytes, which keeps the failure message readable.
    if (predicted != happened)
        ADD_FAILURE() << "mediacheck's prediction differs from the launcher's run under Wine.\n  predicted: "
                      << predicted << "\n  happened:  " << happened << "\n  medium " << input->mediumFolder
                      << ", command line " << request.commandLine.substr(0, 300) << "\n  see " << jsonPath
                      << "\n  (a run that depends on more than the medium and the command line can opt out with "
                         "LaunchRequest::noPrediction)";
}
