// The Java version probe: the runtime's java.exe started directly, its
// output captured in a temporary file of the launcher's own.
#include <cstring>
#include <vector>

#include "java/java.h"
#include "core/ansi_limits.h"
#include "core/paths.h"
#include "core/text.h"

namespace {

// No console at all: the output goes to the capture file through the handles
// given, and a console, even a hidden one, would start a console host process
// beside a console program.
constexpr uint32_t kDetachedProcess = 0x00000008u;
constexpr uint32_t kWaitObject0 = 0;
// After the runtime has been ended: long enough for the system to let go of
// the capture file, short enough that nothing hangs on it.
constexpr uint32_t kEndedWaitMilliseconds = 5000;

// The whole file as one text, bytes untranslated, up to the first NUL byte.
// Empty when it cannot be opened, measured or held in memory.
std::string ReadWholeFile(const char* path)
{
    SysFile* file = SysFileOpen(path);
    if (file == nullptr)
        return {};
    std::string text;
    int64_t size = -1;
    if (SysFileSeek(file, 0, kSeekEnd))
        size = SysFileTell(file);
    if (size >= 0 && static_cast<uint64_t>(size) < SIZE_MAX && SysFileSeek(file, 0, kSeekSet)) {
        size_t capacity = static_cast<size_t>(size) + 1;
        char* block = static_cast<char*>(SysAllocate(capacity));
        if (block != nullptr) {
            size_t count = SysFileRead(file, block, capacity - 1);
            block[count] = '\0';
            text = block;
            SysRelease(block);
        }
    }
    SysFileClose(file);
    return text;
}

// Starts the program with its output going to the capture file and waits
// for it within the bound; true when it ended in time. A program still
// running at the bound is ended: what it wrote so far is not trusted.
bool RunCaptured(std::string_view program, FileHandle capture)
{
    std::string applicationName(program);
    std::string commandLine;
    if (!JoinWithin(commandLine, kProbeTextCapacity, {"\"", program, "\"", kVersionArgument}))
        return false;
    ProcessHandle process = nullptr;
    if (!SysStartCapturedProcess(applicationName.c_str(), commandLine.data(), kDetachedProcess, capture, &process))
        return false;
    bool ended = SysWaitForSingleObject(process, kProbeTimeoutMilliseconds) == kWaitObject0;
    if (!ended) {
        SysTerminateProcess(process, 1);
        SysWaitForSingleObject(process, kEndedWaitMilliseconds);
    }
    SysCloseHandle(process);
    return ended;
}

// A new file in folder under the first free name from a number that differs
// from run to run; its path in path. Null when none could be made: the
// folder is full, missing, or not writable.
FileHandle MakeCaptureFile(std::string_view folder, std::string& path)
{
    uint32_t unique = SysGetTickCount() % 0xFFFFu + 1;
    for (uint32_t attempt = 0; attempt < kCaptureFileAttempts; ++attempt) {
        path = CaptureFileName(folder, unique);
        if (FileHandle file = SysCreateNewFile(path.c_str()); file != nullptr)
            return file;
        uint32_t error = SysGetLastError();
        // Only a taken name is worth another try; any other failure would
        // fail alike for every name.
        if (error != kErrorFileExists && error != kErrorAlreadyExists && error != kErrorAccessDenied)
            break;
        unique = unique % 0xFFFFu + 1;
    }
    path.clear();
    return nullptr;
}

}  // namespace

std::string RuntimeProgramOf(std::string_view location)
{
    bool bareRoot = location.size() == 1 && (location[0] == '\\' || location[0] == '/');
    std::string program;
    JoinWithin(program, kProbeTextCapacity, {location, bareRoot ? kJavaProgram.substr(1) : kJavaProgram});
    return program;
}

std::string CaptureFileName(std::string_view folder, uint32_t unique)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string name(folder);
    if (!name.empty() && !EndsWithSeparator(name))
        name += '\\';
    name += kCaptureFilePrefix;
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
        uint32_t digit = (unique >> shift) & 0xFu;
        if (leading && digit == 0 && shift != 0)
            continue;
        leading = false;
        name += kHexDigits[digit];
    }
    name += kCaptureFileExtension;
    return name;
}

std::string ProbeJavaVersion(std::string_view program)
{
    // CreateProcessA refuses a longer application name on Windows, and Wine
    // has been seen to crash on one of about a thousand characters instead.
    if (TooLongForAnsiCalls(program))
        return {};
    // Without a temporary directory there is nowhere to capture into: nothing
    // is started and nothing was captured. Windows documents no room for a
    // file name in a longer one (Wine writes past its buffer there).
    std::vector<char> directory(kProbeTextCapacity, '\0');
    uint32_t length = SysGetTempPath(directory.data(), kProbeTextCapacity);
    if (length == 0 || length >= kProbeTextCapacity)
        return {};
    std::string_view folder(directory.data(), strnlen(directory.data(), length));
    if (TooLongForAnsiCalls(folder, kTempFolderLimit))
        return {};
    std::string capturePath;
    FileHandle capture = MakeCaptureFile(folder, capturePath);
    if (capture == nullptr)
        return {};

    bool ended = RunCaptured(program, capture);
    SysCloseHandle(capture);
    std::string versionText = ended ? ReadWholeFile(capturePath.c_str()) : std::string();
    SysDeleteFile(capturePath.c_str());
    return versionText;
}
