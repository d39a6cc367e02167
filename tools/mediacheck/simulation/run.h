// The fourth layer: the simulated run. How the user starts the launcher
// (its path, its command line, the language and the Windows asked), and the
// medium laid into a fresh simulated Windows for one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mediacheck/medium/kit.h"
#include "tools/mediacheck/medium/medium.h"

// How the user starts the launcher unless told otherwise: by its full path
// in double quotes (as Explorer and shortcuts do), from the root of a disc.
inline constexpr std::string_view kDefaultLauncherPath = "D:\\setup.exe";

struct CheckOptions {
    std::string folder;
    std::vector<std::string> setFolders;  // two or more: a set; folder is then the first
    std::string launcherPath = std::string(kDefaultLauncherPath);
    // Typed without double quotes, as at a command prompt.
    bool launcherPathQuoted = true;
    std::vector<int> windowsBits = {32, 64};
    // Instead: the Windows the medium's own platform id and allow line
    // accept (both where they accept none), disk by disk. The command line's
    // default; --windows gives windowsBits.
    bool windowsByMedium = false;
    // The kit the disks must carry the launcher and notice libraries of.
    std::optional<Kit> kit;
    uint16_t langId = 0x0409;
    std::optional<std::string> versionText;
    std::vector<std::string> arguments;
    // The whole command line as typed at a prompt in the launcher's folder,
    // in place of the one the launcher path and the arguments make ("setup/s"
    // with launcherPath C:\m\disk2\setup.exe); a relative path in it is read
    // from that folder.
    std::optional<std::string> commandLine;
    bool json = false;
    // The disk the medium must be; 0: the disk of a set, whatever it says.
    int expectedDisk = 1;
    bool strict = false;
    // SHA-1 signatures pass (--allow-sha1); by default only SHA-256 ones.
    bool allowSha1 = false;
    // An unsigned launcher or notice library passes the strict gate: a dry
    // run (--allow-unsigned).
    bool allowUnsigned = false;
};

// The process command line the user's arguments give: the launcher's path,
// in double quotes unless told otherwise, then each argument after one
// space, verbatim.
std::string LauncherCommandLine(std::string_view launcherPath, bool quoted, const std::vector<std::string>& arguments);

// Whether a path can name the launcher: absolute (a drive letter, colon and
// separator, or a UNC path) and ending in a file name. A slash separates as
// a backslash does.
bool IsLauncherPath(std::string_view path);
// The launcher's module file name as Windows reports it for that path:
// slashes read as backslashes, runs of separators as one (a UNC path keeps
// its leading pair). For what the user typed (UTF-8, read byte by byte).
std::string LauncherModuleName(std::string_view launcherPath);
// The folder the medium is placed at: that of the module, with its closing
// backslash. For what the user typed.
std::string MediumRoot(std::string_view launcherPath);
// The same folder in the simulated Windows, in its code page, read by
// character as the launcher reads it.
std::string SimulatedMediumRoot();

// Loads the medium into a fresh simulated Windows set up for one case.
void PrepareSimulation(const Medium& medium, const CheckOptions& options, int windowsBits);
