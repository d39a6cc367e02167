// The Java version probe: the runtime's java.exe started directly, its
// output captured in a temporary file of the launcher's own.
#include <cstring>
#include <vector>

#include "java/java.h"
#include "launcher/text.h"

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

// Starts the program with its output going to capturePath and waits for it
// within the bound; true when it ended in time. A program still running at
// the bound is ended: what it wrote so far is not trusted.
bool RunCaptured(std::string_view program, const char* capturePath)
{
    std::string applicationName(program);
    std::string commandLine;
    if (!JoinWithin(commandLine, kProbeTextCapacity, {"\"", program, "\"", kVersionArgument}))
        return false;
    ProcessHandle process = nullptr;
    if (!SysStartCapturedProcess(applicationName.c_str(), commandLine.data(), kDetachedProcess, capturePath, &process))
        return false;
    bool ended = SysWaitForSingleObject(process, kProbeTimeoutMilliseconds) == kWaitObject0;
    if (!ended) {
        SysTerminateProcess(process, 1);
        SysWaitForSingleObject(process, kEndedWaitMilliseconds);
    }
    SysCloseHandle(process);
    return ended;
}

}  // namespace

std::string ProbeJavaVersion(std::string_view program)
{
    // Without a temporary directory there is nowhere to capture into: nothing
    // is started and nothing was captured.
    std::vector<char> directory(kProbeTextCapacity, '\0');
    uint32_t length = SysGetTempPath(directory.data(), kProbeTextCapacity);
    if (length == 0 || length >= kProbeTextCapacity)
        return {};
    // A file of the launcher's own, made anew: no earlier file, folder or
    // other user's file of a fixed name is ever read, replaced or removed.
    char capturePath[kTempFileNameCapacity] = {};
    if (SysGetTempFileName(directory.data(), kCaptureFilePrefix, capturePath) == 0)
        return {};
    capturePath[kTempFileNameCapacity - 1] = '\0';

    std::string versionText;
    if (RunCaptured(program, capturePath))
        versionText = ReadWholeFile(capturePath);
    SysDeleteFile(capturePath);
    return versionText;
}
