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

namespace {

// The running launcher's path as the system names it; empty when it cannot
// be read whole.
std::string ReadModulePath()
{
    char modulePath[kModuleNameCapacityLaunch] = {};
    uint32_t length = SysGetModuleFileName(nullptr, modulePath, sizeof modulePath);
    if (length == 0 || length >= sizeof modulePath)
        return {};
    return std::string(modulePath, strnlen(modulePath, length));
}

// Whether the program's own name stands in the word at position, as a name
// typed at a prompt: whole ("setup.exe") or without the ".exe" Windows adds
// ("setup"), letter case ignored, and followed by the end of the word or by
// a switch glued to it ("setup/s"), not by more of a folder's name.
bool ProgramNameAt(std::string_view word, size_t position, std::string_view name)
{
    std::string_view rest = word.substr(position);
    std::string_view stem = name;
    if (stem.size() > 4 && EqualsIgnoringCase(stem.substr(stem.size() - 4), ".exe"))
        stem.remove_suffix(4);
    for (std::string_view typed : {name, stem}) {
        if (rest.size() < typed.size() || !EqualsIgnoringCase(rest.substr(0, typed.size()), typed))
            continue;
        if (rest.size() == typed.size() || rest[typed.size()] == '/')
            return true;
    }
    return false;
}

}  // namespace

std::string GetCommandLineDirectory(std::string_view commandLine)
{
    LauncherWord first = FindLauncherWord(commandLine);
    std::string_view word = first.text;
    // A quote that is never closed groups nothing; it is dropped alone.
    if (first.unclosedQuote)
        word.remove_prefix(1);
    // Windows takes a slash typed at a prompt for a backslash: either ends
    // the directory. But only up to the program's own name: a prompt hands
    // over "setup/s" as typed, and the switch glued to the name is no part
    // of a folder. The name is the module's own; where the word does not
    // hold it (a program that started the launcher by another spelling),
    // the last separator ends the directory.
    std::string modulePath = ReadModulePath();
    size_t nameStart = FindLastSeparator(modulePath);
    std::string_view name = std::string_view(modulePath).substr(nameStart == std::string::npos ? 0 : nameStart + 1);
    size_t end = std::string_view::npos;
    if (!name.empty()) {
        bool afterSeparator = true;
        for (size_t position = 0; position < word.size(); position = NextCharacter(word, position)) {
            if (afterSeparator && ProgramNameAt(word, position, name))
                end = position;
            afterSeparator = IsSeparator(word[position], Separators::BackslashOrSlash);
        }
    }
    if (end == std::string_view::npos) {
        size_t lastSeparator = FindLastSeparator(word, Separators::BackslashOrSlash);
        end = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    }
    return std::string(word.substr(0, end));
}

std::string GetLauncherFolder()
{
    std::string path = ReadModulePath();
    size_t lastSeparator = FindLastSeparator(path);
    if (lastSeparator == std::string::npos)
        return {};
    return path.substr(0, lastSeparator + 1);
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
