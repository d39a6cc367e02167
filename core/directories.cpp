// The two directories every medium path is built on, and the two probes.
#include <cstring>
#include <vector>

#include "core/directories.h"
#include "core/paths.h"
#include "core/text.h"

std::string BuildLauncherDirectory(ModuleInstance instance, uint32_t moduleNameCapacity)
{
    std::vector<char> modulePath(moduleNameCapacity + 1, '\0');
    uint32_t length = SysGetModuleFileName(instance, modulePath.data(), moduleNameCapacity);
    // A name that did not fit is cut by the system; a cut path would send every
    // medium path into some other folder, so it counts as unreadable, like a
    // failed call: the directory stays empty.
    if (length == 0 || length >= moduleNameCapacity)
        return {};
    std::string_view path(modulePath.data(), strnlen(modulePath.data(), length));

    std::string directory;
    if (!path.empty() && path.front() == '\\')
        directory = "\\\\";  // UNC: exactly two, however many the path has
    // Components as a tokenizer sees them: runs of separators are one, and
    // no component is empty. Every "setup.exe" is dropped, wherever it stands.
    // Read by character: the second byte of a two-byte character may be the
    // backslash's byte and ends nothing.
    size_t position = 0;
    while (position < path.size()) {
        if (path[position] == '\\') {
            ++position;
            continue;
        }
        size_t end = FindSeparator(path, position);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view component = path.substr(position, end - position);
        if (!EqualsIgnoringCase(component, "setup.exe")) {
            directory += component;
            directory += "\\\\";
        }
        position = end;
    }
    return directory;
}

LauncherWord FindLauncherWord(std::string_view commandLine)
{
    LauncherWord word;
    size_t start = commandLine.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        word.end = commandLine.size();
        return word;
    }
    // A double click, a shortcut or a quoted path at a prompt puts the whole
    // path in quotes, and its folders may well hold spaces.
    if (commandLine[start] == '"') {
        size_t close = commandLine.find('"', start + 1);
        if (close != std::string_view::npos) {
            word.text = commandLine.substr(start + 1, close - start - 1);
            word.end = close + 1;
            word.quoted = true;
            return word;
        }
    }
    size_t end = commandLine.find(' ', start);
    if (end == std::string_view::npos)
        end = commandLine.size();
    word.text = commandLine.substr(start, end - start);
    word.end = end;
    word.unclosedQuote = commandLine[start] == '"';
    return word;
}

std::string GetCommandLineDirectory(std::string_view commandLine)
{
    LauncherWord first = FindLauncherWord(commandLine);
    std::string_view word = first.text;
    // A quote that is never closed groups nothing; it is dropped alone.
    if (first.unclosedQuote)
        word.remove_prefix(1);
    // Windows takes a slash typed at a prompt for a backslash: either ends
    // the directory.
    size_t lastSeparator = FindLastSeparator(word, Separators::BackslashOrSlash);
    if (lastSeparator == std::string_view::npos)
        return {};
    return std::string(word.substr(0, lastSeparator + 1));
}

std::string GetLauncherFolder()
{
    char modulePath[kModuleNameCapacityLaunch] = {};
    uint32_t length = SysGetModuleFileName(nullptr, modulePath, sizeof modulePath);
    if (length == 0 || length >= sizeof modulePath)
        return {};
    std::string_view path(modulePath, strnlen(modulePath, length));
    size_t lastSeparator = FindLastSeparator(path);
    if (lastSeparator == std::string_view::npos)
        return {};
    return std::string(path.substr(0, lastSeparator + 1));
}

bool PathExists(const char* path)
{
    return SysGetFileAttributes(path) != kInvalidFileAttributes;
}

bool IsRunningUnderWow64()
{
    int isWow64 = 0;
    if (SysQueryWow64(&isWow64) != Wow64Query::Answered)
        return false;  // no such function, or it failed: taken as 32-bit Windows
    return isWow64 != 0;
}
