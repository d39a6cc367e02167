// Honest reports at the limits of the ANSI calls.
#include "core/ansi_limits.h"

#include "core/directories.h"
#include "core/outcomes.h"
#include "core/paths.h"
#include "core/text.h"

namespace {

// A command line can hold 32,766 characters; a box shows the start of it.
constexpr uint32_t kShownCommandLineCapacity = 1001;

constexpr std::string_view kLostCharacters =
    "Characters outside the system's language for non-Unicode programs are shown as ?.\n"
    "Copy the installation files to a folder whose name uses only characters of that language, for example "
    "C:\\Install, and avoid such characters in arguments.";

constexpr std::string_view kShorterFolder =
    "Copy the installation files to a folder with a shorter path, for example C:\\Install, and start setup.exe "
    "from there.";

std::string LengthAgainstLimit(size_t pathLength, FolderSeparators separators)
{
    return DecimalText(pathLength) + " characters as setup.exe passes it to Windows" +
           (separators == FolderSeparators::Doubled ? " (each separator counted twice)" : "") +
           ", but Windows accepts at most " + DecimalText(kAnsiPathLimit) + ".";
}

}  // namespace

SpellingVerdict CheckAnsiSpelling()
{
    // The module's own path first: when it is lost, the command line, which
    // usually begins with it, is lost too, and the folder is what to change.
    char modulePath[kModuleNameCapacityLaunch] = {};
    bool lost = false;
    SysSpellInAnsiCodePage(WideText::ModuleFileName, modulePath, sizeof modulePath, &lost);
    if (lost) {
        std::string text = "ERROR: The name of the folder that holds the installation files cannot be passed on.\n"
                           "Windows spells the path of setup.exe as:\n";
        text += modulePath;
        text += '\n';
        text += kLostCharacters;
        ShowErrorBox(text.c_str());
        return SpellingVerdict::Lost;
    }
    char commandLine[kShownCommandLineCapacity] = {};
    uint32_t length = SysSpellInAnsiCodePage(WideText::CommandLine, commandLine, sizeof commandLine, &lost);
    if (!lost)
        return SpellingVerdict::Kept;
    std::string text = "ERROR: The command line holds characters that cannot be passed on.\nWindows spells it as:\n";
    text += commandLine;
    if (length >= sizeof commandLine)
        text += "...";
    text += '\n';
    text += kLostCharacters;
    ShowErrorBox(text.c_str());
    return SpellingVerdict::Lost;
}

size_t WindowsPathLength(std::string_view path)
{
    return SysWideLength(path.data(), path.size());
}

bool TooLongForAnsiCalls(std::string_view path, size_t limit)
{
    // A path no longer than the limit in bytes is no longer in characters:
    // the system need not be asked.
    return path.size() > limit && WindowsPathLength(path) > limit;
}

void ShowFolderTooLongBox(std::string_view folderPath, size_t pathLength, FolderSeparators separators)
{
    std::string folder = ReadablePath(folderPath);
    if (folder.size() > 3 && EndsWithSeparator(folder))
        folder.pop_back();  // a folder as Windows spells it; a drive root keeps its separator
    std::string text = "ERROR: The folder path of the installation files is too long:\n";
    text += folder;
    text += "\nA path of a file in it has " + LengthAgainstLimit(pathLength, separators) + "\n";
    text += kShorterFolder;
    ShowErrorBox(text.c_str());
}

std::string InstallerPathTooLongReason(size_t pathLength)
{
    return "The path is too long for Windows: it has " + LengthAgainstLimit(pathLength, FolderSeparators::Doubled) +
           "\n" +
           std::string(kShorterFolder);
}
