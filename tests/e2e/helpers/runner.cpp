// Starts the launcher exactly as a test asks and reports how it ended.
//
//   runner.exe <request file>
//
// The request is read from a file so that no quoting stands between the test
// and CreateProcessA. Each line is a key, one space and the value in hex:
//   application       application name (absent: none is passed)
//   commandLine       command line, passed as it is
//   currentDirectory  the child's current directory (absent: the runner's)
//   environment       NAME=VALUE set for the child; NAME alone removes it
//   stdout, stderr    files that receive the child's standard output/error
//   timeout           milliseconds, as decimal text
//   result            file the outcome is written to
//   boxes             file that receives the text and title of every
//                     MessageBoxA call of the launcher, whole (optional)
//   wide              present: the launcher is started with CreateProcessW,
//                     application, command line, current directory and
//                     environment read as UTF-8 (a folder the ANSI code page
//                     cannot spell)
//
// The outcome, one "key value" per line: status (ended, timeout or
// not-started), error (GetLastError of a failed start), pid and runnerPid
// (decimal, to tell the processes apart in a trace) and exitCode (eight hex
// digits: the whole 32-bit code, where Wine's Unix exit status keeps only
// the low byte), langId and codePage (GetUserDefaultLangID in four hex
// digits and GetACP in decimal: the Windows language of the run). The
// launcher runs in a job object, so a timeout ends it together with
// everything it started.
//
// With "boxes", the runner debugs the launcher (not what it starts): a
// breakpoint on user32's MessageBoxA reads the text and title from the
// launcher's memory, where Wine's relay trace cuts a string at about 290
// characters and shows each byte above 0x7F as four. One line per call: the
// text and the title in hex, separated by a space. The runner must be of the
// launcher's bitness (a 64-bit one would need the WOW64 context calls).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Request {
    bool hasApplication = false;
    std::string application;
    std::string commandLine;
    bool hasCurrentDirectory = false;
    std::string currentDirectory;
    std::vector<std::string> environment;
    std::string stdoutPath;
    std::string stderrPath;
    DWORD timeoutMs = 30000;
    std::string resultPath;
    std::string boxesPath;
    bool wide = false;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool DecodeHex(const std::string& hex, std::string& text)
{
    if (hex.size() % 2 != 0)
        return false;
    text.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]);
        int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        text += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool ReadRequest(const char* path, Request& request)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::string content;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, got);
    fclose(file);

    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value;
        if (!DecodeHex(space == std::string::npos ? std::string() : line.substr(space + 1), value))
            return false;
        if (key == "application") {
            request.hasApplication = true;
            request.application = value;
        } else if (key == "commandLine") {
            request.commandLine = value;
        } else if (key == "currentDirectory") {
            request.hasCurrentDirectory = true;
            request.currentDirectory = value;
        } else if (key == "environment") {
            request.environment.push_back(value);
        } else if (key == "stdout") {
            request.stdoutPath = value;
        } else if (key == "stderr") {
            request.stderrPath = value;
        } else if (key == "timeout") {
            request.timeoutMs = static_cast<DWORD>(strtoul(value.c_str(), nullptr, 10));
        } else if (key == "result") {
            request.resultPath = value;
        } else if (key == "boxes") {
            request.boxesPath = value;
        } else if (key == "wide") {
            request.wide = true;
        } else {
            return false;
        }
    }
    return !request.stdoutPath.empty() && !request.stderrPath.empty() && !request.resultPath.empty();
}

std::wstring FromUtf8(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                     static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return wide;
}

// CreateProcessW of the request's texts read as UTF-8.
BOOL StartWide(const Request& request, DWORD creationFlags, HANDLE input, HANDLE output, HANDLE error,
               PROCESS_INFORMATION& process)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    std::wstring application = FromUtf8(request.application);
    std::wstring commandLine = FromUtf8(request.commandLine);
    std::wstring currentDirectory = FromUtf8(request.currentDirectory);
    return CreateProcessW(request.hasApplication ? application.c_str() : nullptr, commandLine.data(), nullptr,
                          nullptr, TRUE, creationFlags, nullptr,
                          request.hasCurrentDirectory ? currentDirectory.c_str() : nullptr, &startup, &process);
}

// With wide, the entries are UTF-8 too (a TEMP the code page cannot spell,
// or one it spells in two bytes a character).
void ApplyEnvironment(const std::vector<std::string>& entries, bool wide)
{
    for (const std::string& entry : entries) {
        size_t equals = entry.find('=', 1);
        std::string name = entry.substr(0, equals);
        if (wide) {
            std::wstring value = equals == std::string::npos ? std::wstring() : FromUtf8(entry.substr(equals + 1));
            SetEnvironmentVariableW(FromUtf8(name).c_str(), equals == std::string::npos ? nullptr : value.c_str());
        } else {
            SetEnvironmentVariableA(name.c_str(), equals == std::string::npos ? nullptr : entry.c_str() + equals + 1);
        }
    }
}

HANDLE OpenInheritable(const char* path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteResult(const std::string& path, const char* status, DWORD error, DWORD pid, DWORD exitCode)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // The language and ANSI code page Wine gave this process, and so the
    // launcher: Wine takes both from the Unix LC_ALL.
    fprintf(file, "status %s\nerror %lu\npid %lu\nrunnerPid %lu\nexitCode %08lx\nlangId %04x\ncodePage %u\n",
            status, static_cast<unsigned long>(error), static_cast<unsigned long>(pid),
            static_cast<unsigned long>(GetCurrentProcessId()), static_cast<unsigned long>(exitCode),
            static_cast<unsigned>(GetUserDefaultLangID()), static_cast<unsigned>(GetACP()));
    fclose(file);
    printf("status %s exitCode %08lx\n", status, static_cast<unsigned long>(exitCode));
    return true;
}

// --- the message box recorder ---------------------------------------------------

bool ReadRemote(HANDLE process, uint64_t address, void* buffer, size_t size)
{
    SIZE_T got = 0;
    return ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), buffer, size, &got) && got == size;
}

// A NUL-terminated string of the debuggee, read a page at most at a time
// (the next page may not be mapped); at most limit bytes.
std::string ReadRemoteText(HANDLE process, uint64_t address, size_t limit)
{
    constexpr uint64_t kPage = 4096;
    std::string text;
    char chunk[kPage];
    while (text.size() < limit) {
        uint64_t at = address + text.size();
        size_t size = static_cast<size_t>(kPage - at % kPage);
        if (!ReadRemote(process, at, chunk, size))
            break;
        size_t length = strnlen(chunk, size);
        text.append(chunk, length);
        if (length < size)
            break;
    }
    return text.substr(0, limit);
}

// The address of an export of the module mapped at base in the debuggee,
// when the module's export directory names it moduleName (letter case
// ignored); 0 otherwise. The export data is read in one piece: every read
// of another process is a round trip to the Wine server.
uint64_t RemoteExport(HANDLE process, uint64_t base, const char* moduleName, const char* function)
{
    uint32_t peOffset = 0;
    uint16_t magic = 0;
    if (!ReadRemote(process, base + 0x3C, &peOffset, 4) || !ReadRemote(process, base + peOffset + 24, &magic, 2))
        return 0;
    uint32_t exportEntry[2] = {};  // the export directory's address and size
    uint64_t directories = base + peOffset + 24 + (magic == 0x20B ? 112 : 96);
    if (!ReadRemote(process, directories, exportEntry, sizeof exportEntry) || exportEntry[0] == 0 ||
        exportEntry[1] < 40 || exportEntry[1] > (1u << 24))
        return 0;
    std::string data(exportEntry[1], '\0');
    if (!ReadRemote(process, base + exportEntry[0], data.data(), data.size()))
        return 0;
    // IMAGE_EXPORT_DIRECTORY's words; addresses relative to the module.
    auto word = [&](uint64_t rva, size_t size) -> std::optional<uint32_t> {
        if (rva < exportEntry[0] || rva - exportEntry[0] + size > data.size())
            return std::nullopt;
        uint32_t value = 0;
        memcpy(&value, data.data() + (rva - exportEntry[0]), size);
        return value;
    };
    auto text = [&](uint64_t rva) -> std::string {
        if (rva < exportEntry[0] || rva - exportEntry[0] >= data.size())
            return {};
        return std::string(data.c_str() + (rva - exportEntry[0]));
    };
    uint64_t directory = exportEntry[0];
    std::optional<uint32_t> name = word(directory + 12, 4);
    std::optional<uint32_t> nameCount = word(directory + 24, 4);
    std::optional<uint32_t> functions = word(directory + 28, 4);
    std::optional<uint32_t> names = word(directory + 32, 4);
    std::optional<uint32_t> ordinals = word(directory + 36, 4);
    if (!name || !nameCount || !functions || !names || !ordinals || lstrcmpiA(text(*name).c_str(), moduleName) != 0)
        return 0;
    for (uint32_t i = 0; i < *nameCount; ++i) {
        std::optional<uint32_t> nameRva = word(*names + 4ull * i, 4);
        if (!nameRva || text(*nameRva) != function)
            continue;
        std::optional<uint32_t> ordinal = word(*ordinals + 2ull * i, 2);
        std::optional<uint32_t> functionRva = ordinal ? word(*functions + 4ull * *ordinal, 4) : std::nullopt;
        return functionRva ? base + *functionRva : 0;
    }
    return 0;
}

bool WriteRemoteByte(HANDLE process, uint64_t address, unsigned char byte)
{
    SIZE_T written = 0;
    bool ok = WriteProcessMemory(process, reinterpret_cast<LPVOID>(address), &byte, 1, &written) && written == 1;
    FlushInstructionCache(process, reinterpret_cast<LPCVOID>(address), 1);
    return ok;
}

std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// Where a thread stopped at the entry of MessageBoxA(owner, text, title,
// style) keeps the text and the title, and its instruction pointer.
#if defined(__x86_64__)
void BoxTexts(HANDLE, const CONTEXT& context, uint64_t& text, uint64_t& title)
{
    text = context.Rdx;
    title = context.R8;
}

void MoveTo(CONTEXT& context, uint64_t address)
{
    context.Rip = address;
}
#else
// On the stack, above the return address.
void BoxTexts(HANDLE process, const CONTEXT& context, uint64_t& text, uint64_t& title)
{
    uint32_t arguments[4] = {};
    ReadRemote(process, context.Esp + 4, arguments, sizeof arguments);
    text = arguments[1];
    title = arguments[2];
}

void MoveTo(CONTEXT& context, uint64_t address)
{
    context.Eip = static_cast<DWORD>(address);
}
#endif

// Runs the debug loop of the launcher until it ends or the deadline passes;
// every MessageBoxA call is appended to boxesPath. False on a timeout.
bool RecordBoxes(const PROCESS_INFORMATION& process, const std::string& boxesPath, ULONGLONG deadline)
{
    constexpr unsigned char kBreakpoint = 0xCC;
    uint64_t messageBox = 0;
    unsigned char original = 0;
    bool rearm = false;  // the breakpoint was lifted for one step of the call
    for (;;) {
        ULONGLONG now = GetTickCount64();
        DEBUG_EVENT event = {};
        if (now >= deadline || !WaitForDebugEvent(&event, static_cast<DWORD>(deadline - now)))
            return false;
        DWORD continueStatus = DBG_CONTINUE;
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile != nullptr) {
            CloseHandle(event.u.CreateProcessInfo.hFile);
        } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
            if (event.u.LoadDll.hFile != nullptr)
                CloseHandle(event.u.LoadDll.hFile);
            uint64_t base = reinterpret_cast<uint64_t>(event.u.LoadDll.lpBaseOfDll);
            uint64_t found = messageBox == 0 ? RemoteExport(process.hProcess, base, "user32.dll", "MessageBoxA") : 0;
            if (found != 0 && ReadRemote(process.hProcess, found, &original, 1) &&
                WriteRemoteByte(process.hProcess, found, kBreakpoint))
                messageBox = found;
        } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            uint64_t at = reinterpret_cast<uint64_t>(record.ExceptionAddress);
            bool ours = messageBox != 0 && at == messageBox && record.ExceptionCode == EXCEPTION_BREAKPOINT;
            bool step = rearm && record.ExceptionCode == EXCEPTION_SINGLE_STEP;
            HANDLE thread = ours || step ? OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, event.dwThreadId)
                                         : nullptr;
            CONTEXT context = {};
            context.ContextFlags = CONTEXT_FULL;
            if (thread != nullptr && GetThreadContext(thread, &context)) {
                if (ours) {
                    uint64_t text = 0;
                    uint64_t title = 0;
                    BoxTexts(process.hProcess, context, text, title);
                    std::string line = Hex(ReadRemoteText(process.hProcess, text, 1 << 20)) + " " +
                                       Hex(ReadRemoteText(process.hProcess, title, 1 << 20)) + "\n";
                    if (FILE* file = fopen(boxesPath.c_str(), "ab")) {
                        fwrite(line.data(), 1, line.size(), file);
                        fclose(file);
                    }
                    // Run the call's first instruction as it was, then put
                    // the breakpoint back for a later call.
                    WriteRemoteByte(process.hProcess, messageBox, original);
                    MoveTo(context, messageBox);
                    context.EFlags |= 0x100;  // trap flag: one step
                    rearm = true;
                } else {
                    WriteRemoteByte(process.hProcess, messageBox, kBreakpoint);
                    context.EFlags &= ~0x100u;
                    rearm = false;
                }
                SetThreadContext(thread, &context);
            } else if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;  // the launcher's own, for it to handle
            }
            if (thread != nullptr)
                CloseHandle(thread);
        } else if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
            return true;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Request request;
    if (argc != 2 || !ReadRequest(argv[1], request)) {
        fprintf(stderr, "runner: usage: runner <request file> (a readable, well-formed request)\n");
        return 2;
    }
    ApplyEnvironment(request.environment, request.wide);

    HANDLE input = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE output = OpenInheritable(request.stdoutPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE error = OpenInheritable(request.stderrPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE || error == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "runner: cannot open the standard handles for the launcher\n");
        return 2;
    }

    // Kill-on-close: whatever the launcher started goes with it.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job == nullptr || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        fprintf(stderr, "runner: cannot make a job object\n");
        return 2;
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process = {};
    // CreateProcessA may write into the command line: pass a copy.
    std::vector<char> commandLine(request.commandLine.begin(), request.commandLine.end());
    commandLine.push_back('\0');
    DWORD creationFlags = CREATE_SUSPENDED | (request.boxesPath.empty() ? 0 : DEBUG_ONLY_THIS_PROCESS);
    BOOL started = request.wide ? StartWide(request, creationFlags, input, output, error, process)
                                : CreateProcessA(request.hasApplication ? request.application.c_str() : nullptr,
                                                 commandLine.data(), nullptr, nullptr, TRUE, creationFlags, nullptr,
                                                 request.hasCurrentDirectory ? request.currentDirectory.c_str()
                                                                             : nullptr,
                                                 &startup, &process);
    if (!started) {
        DWORD startError = GetLastError();
        return WriteResult(request.resultPath, "not-started", startError, 0, 0) ? 0 : 2;
    }
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);

    bool ended = false;
    if (!request.boxesPath.empty()) {
        FILE* boxes = fopen(request.boxesPath.c_str(), "wb");
        if (boxes != nullptr)
            fclose(boxes);
        ended = RecordBoxes(process, request.boxesPath, GetTickCount64() + request.timeoutMs);
        if (ended)
            ended = WaitForSingleObject(process.hProcess, 5000) == WAIT_OBJECT_0;
        else
            DebugActiveProcessStop(process.dwProcessId);  // so that ending it is not held up by its debugger
    } else {
        ended = WaitForSingleObject(process.hProcess, request.timeoutMs) == WAIT_OBJECT_0;
    }
    const char* status = "ended";
    if (!ended) {
        status = "timeout";
        TerminateJobObject(job, 0xDEADDEAD);
        WaitForSingleObject(process.hProcess, 5000);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return WriteResult(request.resultPath, status, 0, process.dwProcessId, exitCode) ? 0 : 2;
}
