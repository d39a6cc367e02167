// The runtime selection: "-jreLoc" or a runtime shipped on the medium.
#include <algorithm>
#include <optional>

#include "java/java.h"
#include "core/ansi_limits.h"
#include "core/directories.h"
#include "core/outcomes.h"
#include "core/state.h"
#include "core/text.h"
#include "media/layout.h"

namespace {

// The next word at or after position: words are separated by runs of
// spaces only, so tabs and double quotes belong to the word they stand in.
std::string_view NextWord(std::string_view text, size_t& position)
{
    size_t start = text.find_first_not_of(' ', position);
    if (start == std::string_view::npos) {
        position = text.size();
        return {};
    }
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos)
        end = text.size();
    position = end;
    return text.substr(start, end - start);
}

// Reads the flags from what the runtime says of itself. A location too long
// for its buffer is not cut into some other path, and an empty one (a pair
// of quotes) names no runtime: either way nothing is started and the
// version text stays empty.
void ReadVersionFlags(std::string_view location)
{
    std::string program;
    if (!location.empty() && location.size() < kRuntimeLocationCapacity)
        program = RuntimeProgramOf(location);
    std::string versionText = program.empty() ? std::string() : ProbeJavaVersion(program);

    std::string_view text = versionText;
    if (text.find("Drovane") != std::string_view::npos)
        launcherState.vendorDrovane = 1;
    if (text.find("IBM") != std::string_view::npos)
        launcherState.vendorIbm = 1;
    std::string_view marker = launcherState.vendorDrovane != 0 ? "x86_64"
                              : launcherState.vendorIbm != 0   ? "amd64-64"
                                                               : "64-Bit";
    if (text.find(marker) != std::string_view::npos)
        launcherState.jvm64Bit = 1;
}

// Whether a runtime folder is found under the launcher directory; when none
// is, longestTooLong is the length of the longest probe path that was too
// long for the call (0 when none was).
bool MediumShipsRuntime(std::string_view launcherDirectory, size_t& longestTooLong)
{
    bool found = false;
    longestTooLong = 0;
    // All five are asked, whatever the earlier answers. A path over its
    // capacity is a folder that is not there; it is not asked about cut.
    std::string probePath;
    for (std::string_view folder : kRuntimeFolders) {
        if (JoinWithin(probePath, kProbePathCapacity, {launcherDirectory, folder}) && PathExists(probePath.c_str()))
            found = true;
        else if (std::string path = std::string(launcherDirectory) + std::string(folder); TooLongForAnsiCalls(path))
            longestTooLong = std::max(longestTooLong, WindowsPathLength(path));
    }
    return found;
}

}  // namespace

// The whole line is scanned, however long. A "-jreLoc" with no word after
// it names no runtime to ask, so it counts as no "-jreLoc" at all.
std::optional<std::string_view> FindRuntimeLocation(std::string_view commandLine)
{
    size_t position = 0;
    for (std::string_view word = NextWord(commandLine, position); !word.empty();
         word = NextWord(commandLine, position)) {
        if (!EqualsIgnoringCase(word, "-jreLoc"))
            continue;
        std::string_view location = NextWord(commandLine, position);
        if (location.empty())
            return std::nullopt;
        // The usual place for a runtime has a space in it: a quoted location
        // runs to its closing quote, wherever that is.
        size_t open = static_cast<size_t>(location.data() - commandLine.data());
        size_t close = location.front() == '"' ? commandLine.find('"', open + 1) : std::string_view::npos;
        if (close != std::string_view::npos)
            return commandLine.substr(open + 1, close - open - 1);
        return location;
    }
    return std::nullopt;
}

RuntimeSelection SelectJavaRuntime(std::string_view commandLine, ModuleInstance instance)
{
    std::optional<std::string_view> location = FindRuntimeLocation(commandLine);
    if (location) {
        launcherState.jreLocGiven = 1;
        ReadVersionFlags(*location);
        return RuntimeSelection::GoOn;
    }
    std::string launcherDirectory = BuildLauncherDirectory(instance, kModuleNameCapacityRuntime);
    size_t longestTooLong = 0;
    if (MediumShipsRuntime(launcherDirectory, longestTooLong))
        return RuntimeSelection::GoOn;
    // Not found where Windows could not have found it: the medium may well
    // ship a runtime, and asking for one would mislead.
    if (longestTooLong != 0) {
        ShowFolderTooLongBox(launcherDirectory, longestTooLong);
        return RuntimeSelection::FolderTooLong;
    }
    ShowErrorBox(kNoRuntimeMessage);
    return RuntimeSelection::Refused;
}
