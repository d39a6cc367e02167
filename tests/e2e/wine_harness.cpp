// The Wine side of the end-to-end tests: the prefix, the scratch folders,
// the runs through the runner and the reading of what they left behind.
#include "tests/e2e/wine_harness.h"

#include "tests/e2e/prediction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Read by WineProcessEnvironment, which copies this process's own environment for every Wine
// program it starts.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The two Windows build trees, fixed when this file is compiled; CopyBuiltFileOf picks between
// them by bitness, and ReadSetting assigns them to the launcher, helper and runner trees.
constexpr const char* kWin64BuildDir = WIN64_BUILD_DIR;
constexpr const char* kWin32BuildDir = WIN32_BUILD_DIR;

// Where and how one of the three Windows is run.
struct Setting {
    // Stays Twin unless E2E_WINDOWS names 32 or 64; CurrentWindows, LauncherWindowsBits and
    // HelperBits all read it.
    TestedWindows windows = TestedWindows::Twin;
    std::string problem;         // an unknown E2E_WINDOWS
    std::string workDir;         // prefix, logs and lock; one per Windows
    std::string loader;          // starts the runner, wineboot and regedit
    // The wineserver used to start, stop and wait for the prefix's server, and passed to every
    // Wine program as WINESERVER.
    std::string server;
    // PrepareWine looks for setup.exe here; CopyLauncher picks its own tree by CurrentWindows and
    // does not read this field.
    std::string launcherBuildDir;
    std::string helperBuildDir;  // helpers of the launcher's own bitness
    // runner.exe is taken from here, so under the 64 setting the runner comes from the 64-bit tree
    // while the launcher comes from the 32-bit one.
    std::string runnerBuildDir;
    // NAME=value entries added after WINEPREFIX and WINESERVER to the environment of every Wine
    // program.
    std::vector<std::string> wineEnvironment;
    // Appended to the missing-file message when the loader or the server is not found.
    std::string installHint;
};

// The private Wine of scripts/wine32: E2E_WINE32_ROOT, or where the script
// puts it.
std::string PrivateWineRoot()
{
    // An empty E2E_WINE32_ROOT counts as unset, so the built-in PRIVATE_WINE_ROOT is used then
    // too.
    const char* root = getenv("E2E_WINE32_ROOT");
    return root != nullptr && *root != '\0' ? std::string(root) : std::string(PRIVATE_WINE_ROOT);
}

// Unset, empty or twin selects the system Wine and the 64-bit tree throughout; 32 and 64 select
// the private Wine; any other value fills only problem, which PrepareWine returns before checking
// any file.
Setting ReadSetting()
{
    Setting setting;
    const char* chosen = getenv("E2E_WINDOWS");
    std::string name = chosen != nullptr ? chosen : "";
    std::string privateRoot = PrivateWineRoot();
    // The twin returns here, before the private server and the 32-bit trees below are assigned.
    if (name.empty() || name == "twin") {
        setting.workDir = E2E_WORK_DIR;
        setting.loader = WINE64_LOADER;
        setting.server = WINESERVER;
        setting.launcherBuildDir = setting.helperBuildDir = setting.runnerBuildDir = kWin64BuildDir;
        setting.installHint = "install the wine64 package";
        return setting;
    }
    // Both private settings share the 64-bit wineserver and take the launcher and helpers from the
    // 32-bit tree.
    setting.server = privateRoot + "/x64/usr/lib/wine/wineserver64";
    setting.launcherBuildDir = setting.helperBuildDir = kWin32BuildDir;
    setting.installHint = "run scripts/wine32";
    if (name == "32") {
        // A prefix made through the 32-bit loader is a 32-bit Windows, where
        // every program is 32-bit.
        setting.windows = TestedWindows::Windows32;
        // The suffix keeps the prefixes, logs and locks of the three settings apart, so they can
        // be kept side by side.
        setting.workDir = std::string(E2E_WORK_DIR) + "-32";
        setting.loader = privateRoot + "/i386/usr/lib/wine/wine";
        setting.runnerBuildDir = kWin32BuildDir;
        setting.wineEnvironment = {"WINEARCH=win32"};
    } else if (name == "64") {
        // A prefix made by the 64-bit loader is a 64-bit Windows: the
        // launcher runs under WOW64; the runner, 64-bit, runs natively.
        setting.windows = TestedWindows::Windows64;
        setting.workDir = std::string(E2E_WORK_DIR) + "-64";
        setting.loader = privateRoot + "/x64/usr/lib/wine/wine64";
        setting.runnerBuildDir = kWin64BuildDir;
        setting.wineEnvironment = {"WINEARCH=win64"};
    } else {
        // Only server, the build trees and the hint are set besides this; PrepareWine stops on it
        // first.
        setting.problem = "E2E_WINDOWS is \"" + name + "\"; it must be twin, 32 or 64";
    }
    return setting;
}

// A run that is one shard of several (GoogleTest's GTEST_SHARD_INDEX and
// GTEST_TOTAL_SHARDS, as ctest's e2e_tests_win32_* set them) works in a
// prefix of its own, so that the shards run side by side.
Setting ReadShardedSetting()
{
    // The shard suffix is added only when GTEST_TOTAL_SHARDS is set and is not 1; e.g. shard index
    // 2 of 4 with the work folder W gives W-shard2.
    Setting setting = ReadSetting();
    const char* index = getenv("GTEST_SHARD_INDEX");
    const char* total = getenv("GTEST_TOTAL_SHARDS");
    if (index != nullptr && total != nullptr && std::string_view(total) != "1")
        setting.workDir += "-shard" + std::string(index);
    return setting;
}

const Setting& CurrentSetting()
{
    // Read once, on first use, from the environment at that moment; later changes to E2E_WINDOWS
    // or the shard variables are not seen.
    static const Setting setting = ReadShardedSetting();
    return setting;
}

// The scratch root as both sides see it: C:\e2e inside the prefix.
constexpr const char* kScratchWindows = "C:\\e2e";

// Wine itself gets this long beyond the launcher's own timeout.
constexpr int kWineMarginSeconds = 30;

// The WINEPREFIX of every Wine program; PrepareWine deletes and rebuilds it at each start.
std::string PrefixPath()
{
    return CurrentSetting().workDir + "/prefix";
}

// The Unix side of C:\e2e, since drive_c in a prefix is its C: drive.
std::string ScratchUnixRoot()
{
    return PrefixPath() + "/drive_c/e2e";
}

// Logs and the lock sit in the work folder beside the prefix, so removing the prefix leaves them
// in place.
std::string LogPath(std::string_view name)
{
    return CurrentSetting().workDir + "/" + std::string(name);
}

// Empty once the prefix is ready; what is wrong otherwise.
std::string& WineProblem()
{
    // Starts non-empty so that RunLauncher refuses to run if the global environment's SetUp never
    // ran; SetUp overwrites it with PrepareWine's answer.
    static std::string problem = "the Wine prefix was never set up";
    return problem;
}

// Only backslashes change; case and any drive letter stay as they are, so callers pass paths
// relative to a known Unix root.
std::string UnixRelative(std::string_view windowsRelative)
{
    std::string path(windowsRelative);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Missing parent folders are made first, their error ignored; a failure there then shows as the
// stream's failed state, which is the result.
bool WriteWholeFile(const std::string& path, std::string_view bytes)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// Two lowercase digits per byte, high half first; e.g. the byte 0x4a gives "4a". Keeps spaces and
// line feeds out of the runner's one-line request fields.
std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0x0F];
    }
    return hex;
}

// Both letter cases are accepted; anything else gives -1, which the parsers below use to stop or
// reject.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Odd length or any character that is not a hex digit gives nullopt; e.g. "4a4b" gives the bytes
// 0x4a 0x4b, and an empty input gives an empty string.
std::optional<std::string> Unhex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexValue(hex[i]);
        int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// --- Unix programs ----------------------------------------------------------

struct ProgramOutcome {
    // ended is true only when the child was reaped before the deadline; failure is set only when
    // fork fails or the deadline passes.
    bool ended = false;
    bool timedOut = false;
    // Stays -1 unless ended; then it is the exit code, or 128 plus the signal number.
    int exitStatus = -1;
    std::string failure;
};

// Everything before the first '='; an entry without '=' is a name on its own.
std::string NameOf(std::string_view entry)
{
    return std::string(entry.substr(0, entry.find('=')));
}

// The Unix environment of every Wine program: ours without any display (so a
// message box returns at once) and without Wine settings of the caller's.
std::vector<std::string> WineProcessEnvironment(std::string_view debug, const std::vector<std::string>& extra)
{
    // Every name in extra is dropped too, so the caller's value replaces an inherited one instead
    // of appearing twice; an extra entry without '=' only removes its variable.
    std::vector<std::string> dropped = {"DISPLAY",          "WAYLAND_DISPLAY", "WINEPREFIX", "WINEDEBUG",
                                        "WINEDLLOVERRIDES", "WINESERVER",      "WINELOADER", "WINEARCH"};
    for (const std::string& entry : extra)
        dropped.push_back(NameOf(entry));
    std::vector<std::string> environment;
    // Walks this process's environment as it is at the time of the call.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string name = NameOf(*entry);
        bool drop = false;
        for (const std::string& unwanted : dropped)
            drop = drop || name == unwanted;
        if (!drop)
            environment.emplace_back(*entry);
    }
    // Added after the filtering above, so the prefix and server always come from the current
    // Setting, never from the caller's shell.
    environment.push_back("WINEPREFIX=" + PrefixPath());
    environment.push_back("WINESERVER=" + CurrentSetting().server);
    for (const std::string& entry : CurrentSetting().wineEnvironment)
        environment.push_back(entry);
    // No desktop process either: with no display it cannot make a desktop
    // anyway, and each start of it waited up to 10 s for Wine's RpcSs service
    // before the message box it was started for could fail.
    environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe,explorer.exe=d");
    // debug is the WINEDEBUG channel list: -all for the tools, the trace channels for the runner.
    environment.push_back("WINEDEBUG=" + std::string(debug));
    // Extra entries come last, after the fixed Wine settings above.
    for (const std::string& entry : extra)
        if (entry.find('=') != std::string::npos)
            environment.push_back(entry);
    return environment;
}

// Runs a program with its standard streams on files (never ours: a Wine
// service that inherited them would keep a test runner's pipe open) and ends
// its process group when it takes too long.
ProgramOutcome RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          const std::string& directory, const std::string& outputPath, const std::string& errorPath,
                          int timeoutSeconds)
{
    // argv and envp are built before fork, so the child only makes system calls between fork and
    // execve; they point into arguments and environment, which outlive the call.
    ProgramOutcome outcome;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        outcome.failure = "fork failed";
        return outcome;
    }
    if (pid == 0) {
        // Its own process group, so that on a timeout kill(-pid) also reaches the Wine processes
        // it started.
        setpgid(0, 0);
        int input = open("/dev/null", O_RDONLY);
        // O_TRUNC empties a log left from an earlier run; O_APPEND keeps the writes of several
        // processes sharing the descriptor from overwriting each other.
        int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        // 126 when the streams or the directory cannot be set up and 127 when execve fails; the
        // parent sees both as an ended program with that exit status.
        if (input < 0 || output < 0 || error < 0 || chdir(directory.c_str()) != 0)
            _exit(126);
        dup2(input, 0);
        dup2(output, 1);
        dup2(error, 2);
        // execve does not search PATH, so the first argument must be a full path.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    // Polled every 10 ms with WNOHANG instead of blocking, so the deadline can be checked between
    // polls.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The group first, then the child itself, in case the child had not yet made its
            // group; the blocking waitpid reaps it so no zombie stays.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            outcome.timedOut = true;
            outcome.failure = arguments[0] + " took longer than " + std::to_string(timeoutSeconds) + " s";
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome.ended = true;
    // A signal shows as 128 plus its number; e.g. SIGKILL, 9, gives 137.
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// Tool runs get WINEDEBUG=-all and run in the work folder; e.g. logName wineboot writes
// wineboot.out and wineboot.err there.
ProgramOutcome RunWineTool(const std::vector<std::string>& arguments, std::string_view logName, int timeoutSeconds)
{
    return RunProgram(arguments, WineProcessEnvironment("-all", {}), CurrentSetting().workDir, LogPath(std::string(logName) + ".out"),
                      LogPath(std::string(logName) + ".err"), timeoutSeconds);
}

// Kills the prefix's server and everything it runs, and waits until it is
// gone, so that a new prefix never meets it.
void StopWineServer(std::string_view logName)
{
    // -k kills the server and its programs, then -w waits until it has gone; neither outcome is
    // looked at.
    RunWineTool({CurrentSetting().server, "-k"}, logName, 30);
    RunWineTool({CurrentSetting().server, "-w"}, std::string(logName) + "-wait", 30);
}

// Empty when the path exists, otherwise a message with the hint, which PrepareWine returns as is.
std::string MissingFile(const std::string& path, std::string_view hint)
{
    if (fs::exists(path))
        return {};
    return "missing " + path + " (" + std::string(hint) + ")";
}

// The last lines of a log, for a failure message.
std::string LogTail(std::string_view name)
{
    // A missing log reads as empty; only the last 600 characters are kept, e.g. a 1000-character
    // log shows "..." and characters 400 to 999.
    std::string log = ReadWholeFile(LogPath(name)).value_or("");
    std::string text = log.size() > 600 ? "..." + log.substr(log.size() - 600) : log;
    return "[" + LogPath(name) + ": " + (text.empty() ? "empty" : text) + "]";
}

// Holds the work folder for this process: two runs of one build's e2e_tests
// would remove each other's prefix. The lock goes with the process.
std::string LockWorkFolder()
{
    std::string path = LogPath("lock");
    // O_CLOEXEC keeps the descriptor out of the Wine programs started later, which could otherwise
    // keep holding the lock after this process ends.
    int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return "cannot open " + path;
    // Polls every 200 ms for up to 10 minutes instead of blocking in flock, so a stuck run turns
    // into a message.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return "another run of these tests has held " + path + " for 10 minutes";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The descriptor is left open on purpose: the lock lasts as long as this process.
    return {};
}

// Returns an empty string once the prefix is ready, otherwise the first problem met; each step
// needs the one before. The order is: the setting, the needed files, the lock, the old server, a
// fresh prefix, the server, wineboot, the scratch folders and the registry settings.
std::string PrepareWine()
{
    const Setting& setting = CurrentSetting();
    if (!setting.problem.empty())
        return setting.problem;
    // Only existence is checked; the loader and server get the install hint, the build outputs a
    // hint to build the Windows trees.
    for (const std::string& problem :
         {MissingFile(setting.loader, setting.installHint), MissingFile(setting.server, setting.installHint),
          MissingFile(setting.launcherBuildDir + "/setup.exe", "build the Windows trees (scripts/build)"),
          MissingFile(setting.runnerBuildDir + "/tests/e2e/helpers/runner.exe", "build the Windows trees"),
          MissingFile(setting.helperBuildDir + "/tests/e2e/helpers/stub_installer.exe", "build the Windows trees")})
        if (!problem.empty())
            return problem;

    std::error_code error;
    // The work folder must exist before the lock file in it can be opened.
    fs::create_directories(setting.workDir, error);
    // The lock comes before removing the prefix, so a second run waits instead of deleting the
    // prefix of one still running.
    if (std::string problem = LockWorkFolder(); !problem.empty())
        return problem;
    // A server left over from an interrupted run would hold the old prefix.
    if (fs::exists(PrefixPath()))
        StopWineServer("wineserver-stop-old");
    // Each run starts from a new prefix, so nothing from an earlier run can change the results.
    fs::remove_all(PrefixPath(), error);
    if (error)
        return "cannot remove the old prefix " + PrefixPath() + ": " + error.message();
    fs::create_directories(PrefixPath(), error);
    if (error)
        return "cannot make " + PrefixPath();

    // -p keeps the server running between the separate tool runs that follow, instead of it
    // exiting after each.
    ProgramOutcome server = RunWineTool({setting.server, "-p"}, "wineserver", 30);
    if (!server.ended || server.exitStatus != 0)
        return "wineserver -p did not start " + LogTail("wineserver.err");
    // wineboot -i builds the new prefix; its 180 s allows for a slow first setup.
    ProgramOutcome boot = RunWineTool({setting.loader, "wineboot", "-i"}, "wineboot", 180);
    if (!boot.ended || boot.exitStatus != 0)
        return "wineboot -i failed " + LogTail("wineboot.err");

    // media, caller and runs are later filled by CreateMedium, CallerFolder and RunLauncher.
    for (const char* folder : {"media", "caller", "runs"})
        fs::create_directories(ScratchUnixRoot() + "/" + folder, error);
    // In Wine, RelayInclude limits +relay tracing to the listed functions, and ShowCrashDialog 0
    // keeps a crashing program from waiting on a dialog.
    std::string settings = std::string("REGEDIT4\n\n") + "[HKEY_CURRENT_USER\\Software\\Wine\\Debug]\n" +
                           "\"RelayInclude\"=\"" + kTracedFunctions + "\"\n\n" +
                           "[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n" + "\"ShowCrashDialog\"=dword:00000000\n";
    // Written under C:\e2e so that regedit inside the prefix can read it by its Windows path.
    if (!WriteWholeFile(ScratchUnixRoot() + "/settings.reg", settings))
        return "cannot write the registry settings";
    ProgramOutcome regedit =
        RunWineTool({setting.loader, "regedit", "/S", std::string(kScratchWindows) + "\\settings.reg"}, "regedit", 60);
    if (!regedit.ended || regedit.exitStatus != 0)
        return "regedit failed " + LogTail("regedit.err");
    return {};
}

// GoogleTest calls SetUp once before the first case and TearDown once after the last, so every
// case of the process shares one prefix.
class WinePrefixEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        WineProblem() = PrepareWine();
        // Not fatal: the cases still run, and each one fails on the problem
        // rather than being skipped.
        if (!WineProblem().empty())
            ADD_FAILURE() << "End-to-end tests need Wine and the Windows builds: " << WineProblem();
    }

    void TearDown() override
    {
        // The prefix itself is kept for looking at afterwards; only its server is stopped.
        if (fs::exists(PrefixPath()))
            StopWineServer("wineserver-stop");
    }
};

// Registered during static initialization, before the tests start; GoogleTest owns the environment
// object from here on.
[[maybe_unused]] ::testing::Environment* const wineEnvironment =
    ::testing::AddGlobalTestEnvironment(new WinePrefixEnvironment);

// --- trace ------------------------------------------------------------------

bool ParseHexNumber(std::string_view text, size_t& position, uint64_t& value)
{
    // Reads as many hex digits as follow, with no 0x; false when there is none. E.g. "1f," from
    // the start gives 31 and leaves position at the comma.
    size_t start = position;
    value = 0;
    while (position < text.size() && HexValue(text[position]) >= 0)
        value = value * 16 + static_cast<uint64_t>(HexValue(text[position++]));
    return position > start;
}

// position moves only on a match, so a failed Expect leaves it for the next try.
bool Expect(std::string_view text, size_t& position, std::string_view expected)
{
    if (text.substr(position, expected.size()) != expected)
        return false;
    position += expected.size();
    return true;
}

// A string as Wine's debugstr shows it, from its opening quote: escapes
// \n \r \t \" \\ and \xHH (\xHHHH in wide strings); "..." after the closing
// quote marks a cut.
bool ParseTracedText(std::string_view text, size_t& position, bool wide, TraceArgument& argument)
{
    if (!Expect(text, position, "\""))
        return false;
    // Stops at the first unescaped quote, which ends the string.
    while (position < text.size() && text[position] != '"') {
        char c = text[position++];
        if (c != '\\') {
            argument.text += c;
            continue;
        }
        // A backslash at the very end of the line leaves the escape unfinished, so the string is
        // rejected.
        if (position >= text.size())
            return false;
        // Any escape other than n, r, t and x adds the character itself, which covers \" and \\.
        char escaped = text[position++];
        if (escaped == 'n')
            argument.text += '\n';
        else if (escaped == 'r')
            argument.text += '\r';
        else if (escaped == 't')
            argument.text += '\t';
        else if (escaped == 'x') {
            int code = 0;
            // Four digits in wide strings, two otherwise; only the low byte of the code is kept,
            // e.g. \x0141 in a wide string adds the byte 0x41.
            for (size_t digit = 0; digit < (wide ? 4u : 2u); ++digit) {
                if (position >= text.size() || HexValue(text[position]) < 0)
                    return false;
                code = code * 16 + HexValue(text[position++]);
            }
            argument.text += static_cast<char>(code & 0xFF);
        } else
            argument.text += escaped;
    }
    if (!Expect(text, position, "\""))
        return false;
    // hasText is set only once a closing quote was found.
    argument.hasText = true;
    // A "..." right after the closing quote marks a cut string, which TracedTextIs compares only
    // as a prefix.
    argument.textCut = Expect(text, position, "...");
    return true;
}

// An argument is a hex value, then optionally a space and either a parenthesised note or a quoted
// string, with L before it when wide; e.g. 0040a000 "Setup" gives value 0x40a000 and text Setup.
bool ParseTraceArgument(std::string_view text, size_t& position, TraceArgument& argument)
{
    if (!ParseHexNumber(text, position, argument.value))
        return false;
    // No space after the number means a bare value such as 00000004, with no text.
    if (!Expect(text, position, " "))
        return true;
    if (Expect(text, position, "(")) {  // "(invalid)" and the like: no text
        // The note is skipped up to its closing parenthesis; hasText stays false.
        position = text.find(')', position);
        if (position == std::string_view::npos)
            return false;
        ++position;
        return true;
    }
    bool wide = Expect(text, position, "L");
    return ParseTracedText(text, position, wide, argument);
}

// "pid:tid:" at the start of a line of a +pid trace.
bool ParseThreadPrefix(std::string_view line, size_t& position, uint32_t& pid, uint32_t& tid)
{
    // E.g. "0024:0028:" gives pid 0x24 and tid 0x28, each cut to 32 bits.
    uint64_t value = 0;
    if (!ParseHexNumber(line, position, value) || !Expect(line, position, ":"))
        return false;
    pid = static_cast<uint32_t>(value);
    if (!ParseHexNumber(line, position, value) || !Expect(line, position, ":"))
        return false;
    tid = static_cast<uint32_t>(value);
    return true;
}

// "module.Function" up to the opening parenthesis.
bool ParseFunctionName(std::string_view line, size_t& position, TracedCall& call)
{
    // E.g. "user32.MessageBoxA(" gives module user32 and function MessageBoxA; the last dot
    // splits, so dots in a module name are kept.
    size_t open = line.find('(', position);
    if (open == std::string_view::npos)
        return false;
    std::string_view name = line.substr(position, open - position);
    size_t dot = name.rfind('.');
    // A space in the name means the first '(' belongs to some other text, and the line is not a
    // call.
    if (dot == std::string_view::npos || name.find(' ') != std::string_view::npos)
        return false;
    call.module = std::string(name.substr(0, dot));
    call.function = std::string(name.substr(dot + 1));
    position = open + 1;
    return !call.function.empty();
}

// "Ret  module.Function() retval=N": the value a call returned.
bool ParseTraceReturn(std::string_view line, TracedCall& ret)
{
    // Wine writes two spaces after Ret; e.g. "0024:0028:Ret  user32.MessageBoxA() retval=00000001
    // ret=..." gives 1, and the rest of the line is ignored.
    size_t position = 0;
    if (!ParseThreadPrefix(line, position, ret.pid, ret.tid) || !Expect(line, position, "Ret  ") ||
        !ParseFunctionName(line, position, ret) || !Expect(line, position, ") retval="))
        return false;
    uint64_t value = 0;
    if (!ParseHexNumber(line, position, value))
        return false;
    ret.returned = value;
    return true;
}

// The line of text that starts at start (without its line feed); start moves
// past it.
std::string_view NextLine(std::string_view text, size_t& start)
{
    // A last line without a line feed runs to the end; start then ends one past the size, which
    // ends the callers' loops.
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
        end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    return line;
}

// Keeps the Call lines of every process but the runner, in trace order, and gives each Ret line to
// the latest earlier call of the same pid, tid and function that has no returned value yet, so
// nested calls pair inner with inner. Other lines, and returns with no matching call, are dropped.
std::vector<TracedCall> ParseTrace(std::string_view trace, uint32_t runnerPid)
{
    std::vector<TracedCall> calls;
    size_t start = 0;
    while (start < trace.size()) {
        std::string_view line = NextLine(trace, start);
        if (std::optional<TracedCall> call = ParseTraceCall(line)) {
            // The runner's own calls are left out so that they never mix with those of the
            // programs it starts.
            if (call->pid != runnerPid)
                calls.push_back(std::move(*call));
            continue;
        }
        TracedCall ret;
        if (!ParseTraceReturn(line, ret))
            continue;
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->pid == ret.pid && it->tid == ret.tid && it->function == ret.function && !it->returned) {
                it->returned = ret.returned;
                break;
            }
    }
    return calls;
}

// Only MessageBoxA calls in the launcher's process with exactly four arguments count; owner, text,
// title and style come from them in that order.
std::vector<MessageBoxCall> MessageBoxesOf(const std::vector<TracedCall>& calls, uint32_t launcherPid)
{
    std::vector<MessageBoxCall> boxes;
    for (const TracedCall& call : calls) {
        if (call.pid != launcherPid || call.function != "MessageBoxA" || call.arguments.size() != 4)
            continue;
        MessageBoxCall box;
        box.owner = call.arguments[0].value;
        box.text = call.arguments[1].text;
        box.textCut = call.arguments[1].textCut;
        box.title = call.arguments[2].text;
        box.style = static_cast<uint32_t>(call.arguments[3].value);  // a UINT: low half only
        boxes.push_back(box);
    }
    return boxes;
}

// The runner's record of the message boxes: per line the text and the title
// in hex.
std::vector<MessageBoxCall> ParseRecordedBoxes(std::string_view content)
{
    // A line with no space, or with a half that is not hex, is skipped; e.g. "6869 4f4b" gives
    // text "hi" and title "OK". owner and style are left at their defaults.
    std::vector<MessageBoxCall> boxes;
    size_t start = 0;
    while (start < content.size()) {
        std::string_view line = NextLine(content, start);
        size_t space = line.find(' ');
        std::optional<std::string> text = Unhex(line.substr(0, space));
        std::optional<std::string> title =
            space == std::string_view::npos ? std::nullopt : Unhex(line.substr(space + 1));
        if (!text || !title)
            continue;
        MessageBoxCall box;
        box.text = *text;
        box.title = *title;
        boxes.push_back(box);
    }
    return boxes;
}

// Each line holds three whitespace-separated hex fields: command line, module path and current
// directory. A field that is not hex becomes "<unreadable>", and every line, even a blank one,
// adds a record.
std::vector<StubRecord> ParseStubRecords(std::string_view content)
{
    std::vector<StubRecord> records;
    std::istringstream lines{std::string(content)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string commandLine, modulePath, currentDirectory;
        fields >> commandLine >> modulePath >> currentDirectory;
        StubRecord record;
        record.commandLine = Unhex(commandLine).value_or("<unreadable>");
        record.modulePath = Unhex(modulePath).value_or("<unreadable>");
        record.currentDirectory = Unhex(currentDirectory).value_or("<unreadable>");
        records.push_back(record);
    }
    return records;
}

// key -> value of the runner's result file.
std::optional<std::string> ResultField(std::string_view content, std::string_view key)
{
    // The first line that starts with key and a space gives the rest of that line; e.g. for key
    // pid, "pid 1234" gives "1234" while "pidfile 1" does not match.
    std::istringstream lines{std::string(content)};
    std::string line;
    while (std::getline(lines, line))
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ' ')
            return line.substr(key.size() + 1);
    return std::nullopt;
}

uint32_t ResultNumber(std::string_view content, std::string_view key, int base)
{
    // A missing key reads as "0"; strtoul stops at the first character not valid in base, so
    // RunLauncher reads exitCode in hex and the process ids in decimal.
    std::string text = ResultField(content, key).value_or("0");
    return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, base));
}

std::string_view LastPart(std::string_view name)
{
    // With no '/' rfind gives npos and npos + 1 wraps to 0, so the whole name is kept; e.g.
    // "Inst/Suite" gives "Suite".
    return name.substr(name.rfind('/') + 1);
}

// Wine's own complaints in a trace file ("wine: ..." and err: lines), the
// last few, for a failure message.
std::string WineMessages(const std::string& tracePath)
{
    // A trace file that cannot be read counts as empty and gives "nothing said".
    std::istringstream lines{ReadWholeFile(tracePath).value_or("")};
    std::vector<std::string> messages;
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("wine:", 0) == 0 || line.find(":err:") != std::string::npos)
            messages.push_back(line);
    std::string text;
    // Only the last five matching lines are kept, joined by " | ".
    for (size_t i = messages.size() > 5 ? messages.size() - 5 : 0; i < messages.size(); ++i)
        text += (text.empty() ? "" : " | ") + messages[i];
    return text.empty() ? "nothing said" : text;
}

// <number>-<suite>.<case>, the instantiation prefix and the test name of a
// parameterized case left out to keep it short.
std::string RunFolderName()
{
    // The counter keeps run folders unique within this process even when one case launches several
    // times; e.g. the third run in suite Inst/Launch, case Plain/2, gives "3-Launch.2".
    static int runNumber = 0;
    std::string name = std::to_string(++runNumber);
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        name += '-';
        std::string caseName =
            std::string(LastPart(test->test_suite_name())) + "." + std::string(LastPart(test->name()));
        for (char c : caseName)
            name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_';
    }
    // Cut to 100 characters; outside a test the name is only the number.
    return name.substr(0, 100);
}

}  // namespace

// nullopt only when the file cannot be opened; an existing empty file gives an empty string, so
// callers can tell missing from empty.
std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// --- the Windows of this run -------------------------------------------------

TestedWindows CurrentWindows()
{
    return CurrentSetting().windows;
}

int LauncherWindowsBits()
{
    // Only the 64 setting gives 64; the twin and the 32 setting both give 32.
    return CurrentWindows() == TestedWindows::Windows64 ? 64 : 32;
}

int HelperBits()
{
    // 64 only for the twin, matching helperBuildDir, which is the 64-bit tree only there.
    return CurrentWindows() == TestedWindows::Twin ? 64 : 32;
}

std::string TestedWindowsName()
{
    switch (CurrentWindows()) {
    case TestedWindows::Twin:
        return "the 64-bit twin under the system's Wine";
    case TestedWindows::Windows32:
        return "the shipped 32-bit program on 32-bit Windows";
    case TestedWindows::Windows64:
        return "the shipped 32-bit program on 64-bit Windows (WOW64)";
    }
    return {};
}

// --- media ------------------------------------------------------------------

WineFolder ScratchFolder(std::string_view relativePath)
{
    // Both views of one folder under C:\e2e; e.g. "runs\3-A.b" gives
    // <prefix>/drive_c/e2e/runs/3-A.b and C:\e2e\runs\3-A.b. A failure to make it is a test
    // failure, but the folder is still returned.
    WineFolder folder{ScratchUnixRoot() + "/" + UnixRelative(relativePath),
                      std::string(kScratchWindows) + "\\" + std::string(relativePath)};
    std::error_code error;
    fs::create_directories(folder.unixPath, error);
    if (error)
        ADD_FAILURE() << "cannot make " << folder.unixPath << ": " << error.message();
    return folder;
}

WineFolder CreateMedium(std::string_view name)
{
    // Any earlier content is removed first, so each medium starts empty although every case shares
    // the prefix.
    std::string relative = "media\\" + std::string(name);
    std::error_code error;
    fs::remove_all(ScratchUnixRoot() + "/" + UnixRelative(relative), error);
    return ScratchFolder(relative);
}

WineFolder CallerFolder()
{
    // The launcher's default current directory in RunLauncher; unlike a medium, it is not emptied.
    return ScratchFolder("caller");
}

void WriteMediumFile(const WineFolder& medium, std::string_view relativePath, std::string_view bytes)
{
    // Missing parent folders are made by WriteWholeFile, so deep paths need no AddMediumFolder
    // first.
    std::string path = medium.unixPath + "/" + UnixRelative(relativePath);
    if (!WriteWholeFile(path, bytes))
        ADD_FAILURE() << "cannot write " << path;
}

void AddMediumFolder(const WineFolder& medium, std::string_view relativePath)
{
    std::error_code error;
    fs::create_directories(medium.unixPath + "/" + UnixRelative(relativePath), error);
    if (error)
        ADD_FAILURE() << "cannot make " << relativePath << " in " << medium.unixPath;
}

void RemoveMediumPath(const WineFolder& medium, std::string_view relativePath)
{
    std::error_code error;
    fs::remove_all(medium.unixPath + "/" + UnixRelative(relativePath), error);
    if (error)
        ADD_FAILURE() << "cannot remove " << relativePath << " in " << medium.unixPath;
}

void CopyBuiltFileOf(int bits, std::string_view builtPath, const WineFolder& medium, std::string_view relativePath)
{
    // bits 64 picks the 64-bit tree, any other value the 32-bit one; the target's folders are made
    // first and an existing target is overwritten.
    std::string source = std::string(bits == 64 ? kWin64BuildDir : kWin32BuildDir) + "/" + std::string(builtPath);
    std::string target = medium.unixPath + "/" + UnixRelative(relativePath);
    std::error_code error;
    fs::create_directories(fs::path(target).parent_path(), error);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    if (error)
        ADD_FAILURE() << "cannot copy " << source << " to " << target << ": " << error.message();
}

void CopyBuiltFile(std::string_view builtPath, const WineFolder& medium, std::string_view relativePath)
{
    CopyBuiltFileOf(HelperBits(), builtPath, medium, relativePath);
}

void CopyLauncher(const WineFolder& medium, std::string_view relativePath)
{
    // The same tree that ReadSetting gives as launcherBuildDir.
    CopyBuiltFileOf(CurrentWindows() == TestedWindows::Twin ? 64 : 32, "setup.exe", medium, relativePath);
}

void PlaceStubInstaller(const WineFolder& medium, std::string_view relativePath)
{
    // On 64-bit Windows the 64-bit flavour is a 64-bit program, as on a
    // real medium.
    std::string path(relativePath);
    // Lowercased so that win64 is found in any case, e.g. in "Install\Win64\setup.exe".
    for (char& c : path)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Under the other settings, or without win64 in the path, HelperBits decides.
    int bits = CurrentWindows() == TestedWindows::Windows64 && path.find("win64") != std::string::npos ? 64
                                                                                                       : HelperBits();
    CopyBuiltFileOf(bits, "tests/e2e/helpers/stub_installer.exe", medium, relativePath);
}

std::string ShipHomePropertiesText(std::string_view platformId, std::string_view platformName)
{
    // Line 4: 24 characters, the id, 10 characters with the line end. Line
    // 5: 36 characters, the name, 22 characters with the line end.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<shiphome>\n  <properties>\n") +
           "     <platformId value=\"" + std::string(platformId) + "\" v=\"1\"/>\n" +
           "  <platformName lang=\"en-US\" value=\"" + std::string(platformName) + "\" kind=\"os-family\" />\n" +
           "  </properties>\n</shiphome>\n";
}

void AddTypicalMedium(const WineFolder& medium)
{
    // The launcher and the stub installer go to the default relative paths of CopyLauncher and
    // PlaceStubInstaller.
    CopyLauncher(medium);
    AddMediumFolder(medium, "stage\\Components\\tamvex.jdk");
    WriteMediumFile(medium, "stage\\disk.label", "[General]\nNumber=1\n");
    WriteMediumFile(medium, "stage\\shiphomeproperties.xml",
                    ShipHomePropertiesText("912", "Microsoft Windows (32-bit)"));
    PlaceStubInstaller(medium);
}

WineFolder MapDrive(char letter, const WineFolder& folder)
{
    // Wine maps a drive letter through a symlink named after it in the prefix's dosdevices folder;
    // any old link for the letter is removed first.
    std::string link = PrefixPath() + "/dosdevices/" + std::string(1, letter) + ":";
    std::error_code error;
    fs::remove(link, error);
    fs::create_directory_symlink(folder.unixPath, link, error);
    if (error)
        ADD_FAILURE() << "cannot map drive " << letter << ": to " << folder.unixPath << ": " << error.message();
    // The Windows side is the uppercased letter and a colon, e.g. 'd' gives "D:"; the link name
    // keeps the letter as passed.
    return WineFolder{folder.unixPath, std::string(1, static_cast<char>(std::toupper(letter))) + ":"};
}

void UnmapDrive(char letter)
{
    std::error_code error;
    // The error is ignored, so unmapping a letter that was never mapped does nothing.
    fs::remove(PrefixPath() + "/dosdevices/" + std::string(1, letter) + ":", error);
}

// --- runs -------------------------------------------------------------------

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

LaunchRequest LaunchFrom(const WineFolder& folder, std::string_view launcherName)
{
    LaunchRequest request;
    // applicationName and the first command-line token name the same file; the quotes keep a path
    // with spaces as one token.
    std::string path = folder.windowsPath + "\\" + std::string(launcherName);
    request.applicationName = path;
    request.commandLine = Quoted(path);
    return request;
}

// Writes a request for the runner into a fresh run folder, runs runner.exe under Wine with relay
// tracing, then reads back the runner's result, the launcher's stdout, the stub's records, the
// trace and the recorded boxes. problem stays empty only when the launcher ended, but the outputs
// are read after a timeout too.
LaunchResult RunLauncher(const LaunchRequest& request)
{
    LaunchResult result;
    // Without a prefix every case fails here with the reason, rather than being skipped.
    if (!WineProblem().empty()) {
        result.problem = "Wine is not ready: " + WineProblem();
        return result;
    }
    std::string name = RunFolderName();
    WineFolder run = ScratchFolder("runs\\" + name);
    result.runFolder = run.unixPath;

    std::vector<std::string> environment = request.environment;
    // STUB_RECORD and STUB_EXIT_CODE go only into the request for the launcher, not into Wine's
    // own environment.
    environment.push_back("STUB_RECORD=" + run.windowsPath + "\\stub-records.txt");
    environment.push_back("STUB_EXIT_CODE=" + std::to_string(request.stubExitCode));
    // Each request line is a key, a space and the value in hex, so values with spaces or line
    // feeds stay on one line.
    std::string requestText;
    if (request.applicationName)
        requestText += "application " + Hex(*request.applicationName) + "\n";
    requestText += "commandLine " + Hex(request.commandLine) + "\n";
    requestText += "currentDirectory " + Hex(request.currentDirectory.value_or(CallerFolder().windowsPath)) + "\n";
    for (const std::string& entry : environment)
        requestText += "environment " + Hex(entry) + "\n";
    requestText += "stdout " + Hex(run.windowsPath + "\\stdout.bin") + "\n";
    requestText += "stderr " + Hex(run.windowsPath + "\\stderr.bin") + "\n";
    // In milliseconds; e.g. 20 s is written as the hex of "20000".
    requestText += "timeout " + Hex(std::to_string(request.timeoutSeconds * 1000)) + "\n";
    requestText += "result " + Hex(run.windowsPath + "\\result.txt") + "\n";
    if (request.recordBoxes)
        requestText += "boxes " + Hex(run.windowsPath + "\\boxes.txt") + "\n";
    if (request.wide)
        requestText += "wide " + Hex("1") + "\n";
    if (!WriteWholeFile(run.unixPath + "/request.txt", requestText)) {
        result.problem = "cannot write " + run.unixPath + "/request.txt";
        return result;
    }

    std::string runner = CurrentSetting().runnerBuildDir + "/tests/e2e/helpers/runner.exe";
    ProgramOutcome outcome;
    // At most two tries: the loop ends after the second whatever happened.
    for (int attempt = 1;; ++attempt) {
        // Wine's stderr, with the relay and load traces, goes to trace.txt; Wine gets 30 s more
        // than the request, so the runner can report a launcher timeout itself first.
        // request.environment also replaces inherited values in Wine's environment.
        outcome = RunProgram({CurrentSetting().loader, runner, run.windowsPath + "\\request.txt"},
                             WineProcessEnvironment("+pid,+relay,+loaddll", request.environment), run.unixPath,
                             run.unixPath + "/runner.out", run.unixPath + "/trace.txt",
                             request.timeoutSeconds + kWineMarginSeconds);
        // Wine may, rarely, fail to bring a program up at all. The runner
        // makes the launcher's output files just before starting it: without
        // them the launcher never ran, and one more try is safe.
        bool launcherUntouched = !fs::exists(run.unixPath + "/stdout.bin");
        // A retry happens only when the runner ended, stdout.bin is absent and this was the first
        // try.
        if (!outcome.ended || !launcherUntouched || attempt == 2)
            break;
        std::error_code error;
        // The first trace is kept under another name, so the second try's trace.txt is the one
        // parsed.
        fs::rename(run.unixPath + "/trace.txt", run.unixPath + "/trace-first-try.txt", error);
        fprintf(stderr, "note: the runner did not start (exit status %d), trying once more: %s\n", outcome.exitStatus,
                WineMessages(run.unixPath + "/trace-first-try.txt").c_str());
    }
    std::string seeFolder = " (see " + run.unixPath + ")";
    if (!outcome.ended) {
        result.problem = "the runner did not end: " + outcome.failure + seeFolder;
        return result;
    }
    // With no result file the runner failed before writing it; Wine's own messages from the trace
    // give the reason.
    std::optional<std::string> resultText = ReadWholeFile(run.unixPath + "/result.txt");
    if (!resultText) {
        result.problem = "the runner left no result, exit status " + std::to_string(outcome.exitStatus) + "; Wine: " +
                         WineMessages(run.unixPath + "/trace.txt") + seeFolder;
        return result;
    }
    std::string status = ResultField(*resultText, "status").value_or("");
    // pid and runnerPid are decimal, exitCode is hex; a missing field reads as 0.
    result.pid = ResultNumber(*resultText, "pid", 10);
    result.exitCode = ResultNumber(*resultText, "exitCode", 16);
    uint32_t runnerPid = ResultNumber(*resultText, "runnerPid", 10);
    // not-started, timeout and ended are the statuses the runner writes; any other value, or none,
    // counts as unreadable.
    if (status == "not-started")
        result.problem = "the launcher could not be started, Windows error " +
                         ResultField(*resultText, "error").value_or("?") + seeFolder;
    else if (status == "timeout")
        result.problem = "the launcher did not end within " + std::to_string(request.timeoutSeconds) + " s" + seeFolder;
    else if (status != "ended")
        result.problem = "the runner's result is unreadable" + seeFolder;

    result.stdoutBytes = ReadWholeFile(run.unixPath + "/stdout.bin").value_or("");
    result.stubRecords = ParseStubRecords(ReadWholeFile(run.unixPath + "/stub-records.txt").value_or(""));
    // The runner's pid keeps its own calls out of result.calls.
    result.calls = ParseTrace(ReadWholeFile(run.unixPath + "/trace.txt").value_or(""), runnerPid);
    // Only boxes the launcher's own process asked for; calls in its child processes do not count.
    result.messageBoxes = MessageBoxesOf(result.calls, result.pid);
    if (request.recordBoxes)
        result.recordedBoxes = ParseRecordedBoxes(ReadWholeFile(run.unixPath + "/boxes.txt").value_or(""));
    // Called for every run that left a result file, whatever its status.
    CheckPrediction(request, result, PrefixPath() + "/dosdevices", run.unixPath, LauncherWindowsBits());
    return result;
}

std::vector<TracedCall> LauncherCalls(const LaunchResult& result, std::string_view function)
{
    // Only calls in the launcher's own process with exactly this function name, in trace order.
    std::vector<TracedCall> calls;
    for (const TracedCall& call : result.calls)
        if (call.pid == result.pid && call.function == function)
            calls.push_back(call);
    return calls;
}

bool TracedTextIs(const TraceArgument& argument, std::string_view expected)
{
    // An argument without text never matches.
    if (!argument.hasText)
        return false;
    if (argument.textCut)
        return expected.substr(0, argument.text.size()) == argument.text;
    return argument.text == expected;
}

// E.g. "0024:0028:Call user32.MessageBoxA(00000000,0040a000 \"Hi\",0040a010 \"T\",00000040)
// ret=..." gives four arguments; text after the closing parenthesis is ignored, and one argument
// that does not parse rejects the whole line.
std::optional<TracedCall> ParseTraceCall(std::string_view line)
{
    TracedCall call;
    size_t position = 0;
    if (!ParseThreadPrefix(line, position, call.pid, call.tid) || !Expect(line, position, "Call ") ||
        !ParseFunctionName(line, position, call))
        return std::nullopt;
    // A call with no arguments ends at "()".
    if (Expect(line, position, ")"))
        return call;
    while (true) {
        TraceArgument argument;
        if (!ParseTraceArgument(line, position, argument))
            return std::nullopt;
        call.arguments.push_back(std::move(argument));
        if (Expect(line, position, ")"))
            return call;
        if (!Expect(line, position, ","))
            return std::nullopt;
    }
}

std::string ReadTraceFile(const LaunchResult& result)
{
    // Empty when the run left no trace.
    return ReadWholeFile(result.runFolder + "/trace.txt").value_or("");
}

std::vector<std::string> LoadedModules(std::string_view trace, uint32_t pid)
{
    // pid:tid:trace:loaddll:build_module Loaded L"C:\\windows\\system32\\x.dll" at ...: builtin
    std::vector<std::string> modules;
    // Picks the loaddll lines of the given process and returns each quoted path in load order.
    size_t start = 0;
    while (start < trace.size()) {
        std::string_view line = NextLine(trace, start);
        size_t position = 0;
        uint32_t linePid = 0;
        uint32_t tid = 0;
        if (!ParseThreadPrefix(line, position, linePid, tid) || linePid != pid)
            continue;
        if (line.find("trace:loaddll:") == std::string_view::npos)
            continue;
        size_t open = line.find("Loaded L\"");
        if (open == std::string_view::npos)
            continue;
        // 9 is the length of Loaded L and the opening quote, so open points at the path's first
        // character.
        open += 9;
        size_t close = line.find('"', open);
        if (close == std::string_view::npos)
            continue;
        std::string path;
        std::string_view quoted = line.substr(open, close - open);
        for (size_t i = 0; i < quoted.size(); ++i) {
            // Each backslash keeps only the character after it, so C:\\windows becomes C:\windows.
            if (quoted[i] == '\\' && i + 1 < quoted.size())
                ++i;
            path += quoted[i];
        }
        modules.push_back(path);
    }
    return modules;
}

// Compares the part before the first dot with the names that locale -a lists, as .utf8 or .UTF-8;
// e.g. "de_DE.UTF-8" is found when the list has de_DE.utf8. False also when the list cannot be
// read.
bool LocaleExists(std::string_view locale)
{
    std::string wanted(locale.substr(0, locale.find('.')));
    FILE* list = popen("locale -a 2>/dev/null", "r");
    if (list == nullptr)
        return false;
    std::string names;
    char chunk[256];
    while (fgets(chunk, sizeof chunk, list) != nullptr)
        names += chunk;
    pclose(list);
    // The line feed after each name makes the match exact, so de_DE does not match de_DE_x.utf8 or
    // the like.
    return names.find(wanted + ".utf8\n") != std::string::npos || names.find(wanted + ".UTF-8\n") != std::string::npos;
}
