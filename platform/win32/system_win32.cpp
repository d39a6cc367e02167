// The real system: each function is the one ANSI Win32 or C runtime call it
// is named after, and nothing more.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

#if !defined(_WIN64)
// CreateProcessA reads the record's size from its cb member, and both start functions set cb from
// sizeof, so the 32-bit build checks here that the record really has its expected 68-byte layout.
static_assert(sizeof(STARTUPINFOA) == 68, "the start-up record of the 32-bit program");
#endif

const char* SysGetCommandLine()
{
    return GetCommandLineA();
}

uint32_t SysGetModuleFileName(ModuleInstance instance, char* buffer, uint32_t capacity)
{
    return GetModuleFileNameA(instance, buffer, capacity);
}

uint32_t SysGetFileAttributes(const char* path)
{
    return GetFileAttributesA(path);
}

Wow64Query SysQueryWow64(int* isWow64)
{
    // Looked up at run time: older Windows has no such function.
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    // The function is looked up by name instead of imported, so the program still loads on a
    // system without it and reports FunctionMissing there.
    HMODULE kernel = GetModuleHandleA("kernel32");
    auto isWow64Process = kernel == nullptr ? nullptr
                                            : reinterpret_cast<IsWow64ProcessFunction>(
                                                  reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    if (isWow64Process == nullptr)
        return Wow64Query::FunctionMissing;
    BOOL flag = FALSE;
    // *isWow64 is written only on the Answered path; after FunctionMissing or CallFailed the
    // caller's value is left as it was.
    if (!isWow64Process(GetCurrentProcess(), &flag))
        return Wow64Query::CallFailed;
    *isWow64 = flag;
    return Wow64Query::Answered;
}

uint32_t SysGetLastError()
{
    return GetLastError();
}

size_t SysDescribeError(uint32_t code, char* buffer, size_t capacity)
{
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  buffer, static_cast<DWORD>(capacity), nullptr);
    // System messages usually end in a line end, sometimes after a space. For example, "Access is
    // denied.\r\n" is trimmed to "Access is denied." and the returned length shrinks by two. When
    // FormatMessageA fails it returns 0, nothing is trimmed and the buffer is not written.
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r' || buffer[length - 1] == ' '))
        buffer[--length] = '\0';
    return length;
}

// user32 is bound on first use instead of imported: mapping it prepares the
// process for windows, which on the usual run (no box) costs about as much as
// starting a whole program. Its name alone maps the system's copy:
// it is a known DLL, and the search is narrowed to the system folder at start.
static FARPROC User32Function(const char* name)
{
    // The handle is cached for the life of the process. A failed load leaves it null, so the next
    // call tries to load user32 again.
    static HMODULE user32 = nullptr;
    if (user32 == nullptr)
        user32 = LoadLibraryExA("user32.dll", nullptr, 0);
    return user32 == nullptr ? nullptr : GetProcAddress(user32, name);
}

int SysMessageBox(void* owner, const char* text, const char* title, uint32_t style)
{
    using MessageBoxFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
    // The double cast goes through void* to turn the generic FARPROC into the MessageBoxA
    // signature without a direct function-pointer cast.
    auto messageBox = reinterpret_cast<MessageBoxFunction>(reinterpret_cast<void*>(User32Function("MessageBoxA")));
    // Without user32 no box can be shown: as a box that failed.
    return messageBox == nullptr ? 0 : messageBox(static_cast<HWND>(owner), text, title, style);
}

bool SysCreateProcess(const char* applicationName, char* commandLine, bool inheritHandles, uint32_t creationFlags,
                      const char* currentDirectory, const StartupRecord& startup, ProcessHandle* process)
{
    STARTUPINFOA startupInfo;
    // Zeroing the record first means every member that StartupRecord does not carry, such as the
    // standard handles, reaches CreateProcessA as zero.
    memset(&startupInfo, 0, sizeof startupInfo);
    startupInfo.cb = sizeof startupInfo;
    startupInfo.lpReserved = const_cast<char*>(startup.lpReserved);
    startupInfo.lpDesktop = const_cast<char*>(startup.lpDesktop);
    startupInfo.lpTitle = const_cast<char*>(startup.lpTitle);
    startupInfo.dwFlags = startup.dwFlags;
    startupInfo.cbReserved2 = startup.cbReserved2;
    startupInfo.lpReserved2 = static_cast<BYTE*>(const_cast<void*>(startup.lpReserved2));
    PROCESS_INFORMATION processInfo;
    memset(&processInfo, 0, sizeof processInfo);
    if (!CreateProcessA(applicationName, commandLine, nullptr, nullptr, inheritHandles ? TRUE : FALSE, creationFlags,
                        nullptr, currentDirectory, &startupInfo, &processInfo))
        return false;
    *process = processInfo.hProcess;
    return true;
}

uint32_t SysWaitForSingleObject(ProcessHandle handle, uint32_t milliseconds)
{
    return WaitForSingleObject(handle, milliseconds);
}

void SysWriteStdout(const char* text)
{
    fputs(text, stdout);
}

uint32_t SysGetTempPath(char* buffer, uint32_t capacity)
{
    // GetTempPathA takes the capacity first and the buffer second, the reverse of this function's
    // order.
    return GetTempPathA(capacity, buffer);
}

uint32_t SysGetTickCount()
{
    return GetTickCount();
}

FileHandle SysCreateNewFile(const char* path)
{
    // Inheritable, for the one start it is made for: the launcher starts
    // nothing else while it is open. Deleting is shared, so a descendant
    // still holding the file cannot keep it from being removed.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                              CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    // Windows reports a failed CreateFileA as INVALID_HANDLE_VALUE, not null; mapping it to null
    // keeps the FileHandle convention that null means none.
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool SysStartCapturedProcess(const char* applicationName, char* commandLine, uint32_t creationFlags,
                             FileHandle capture, ProcessHandle* process)
{
    STARTUPINFOA startupInfo;
    memset(&startupInfo, 0, sizeof startupInfo);
    startupInfo.cb = sizeof startupInfo;
    // STARTF_USESTDHANDLES makes the child take its three standard handles from this record. Input
    // is null, so the child has no standard input.
    startupInfo.dwFlags = STARTF_USESTDHANDLES;
    startupInfo.hStdInput = nullptr;
    startupInfo.hStdOutput = capture;
    startupInfo.hStdError = capture;  // one handle: both streams in the order written
    PROCESS_INFORMATION processInfo;
    memset(&processInfo, 0, sizeof processInfo);
    // Handle inheritance is always on here; this is what passes the inheritable capture handle to
    // the child.
    if (!CreateProcessA(applicationName, commandLine, nullptr, nullptr, TRUE, creationFlags, nullptr, nullptr,
                        &startupInfo, &processInfo))
        return false;
    // Only the process handle is handed back, so the thread handle is closed now and does not stay
    // open.
    CloseHandle(processInfo.hThread);
    *process = processInfo.hProcess;
    return true;
}

bool SysTerminateProcess(ProcessHandle process, uint32_t exitCode)
{
    return TerminateProcess(process, exitCode) != FALSE;
}

void SysCloseHandle(void* handle)
{
    CloseHandle(handle);
}

bool SysDeleteFile(const char* path)
{
    return DeleteFileA(path) != FALSE;
}

SysFile* SysFileOpen(const char* path)
{
    return reinterpret_cast<SysFile*>(fopen(path, "rb"));
}

bool SysFileSeek(SysFile* file, int64_t offset, int origin)
{
    return fseek(reinterpret_cast<FILE*>(file), static_cast<long>(offset), origin) == 0;
}

int64_t SysFileTell(SysFile* file)
{
    // ftell reports failure as -1, and that value passes through unchanged.
    return ftell(reinterpret_cast<FILE*>(file));
}

size_t SysFileRead(SysFile* file, void* buffer, size_t size)
{
    // With an element size of 1, fread's count is in bytes, so a short result means end of file or
    // a read error.
    return fread(buffer, 1, size, reinterpret_cast<FILE*>(file));
}

void SysFileClose(SysFile* file)
{
    fclose(reinterpret_cast<FILE*>(file));
}

void* SysAllocate(size_t size)
{
    return malloc(size);
}

void SysRelease(void* block)
{
    free(block);
}

uint32_t SysGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                    uint32_t capacity, const char* fileName)
{
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, capacity, fileName);
}

int SysCompareStrings(const char* a, const char* b)
{
    return lstrcmpA(a, b);
}

uint16_t SysGetUserDefaultLangID()
{
    return GetUserDefaultLangID();
}

bool SysIsLeadByte(char byte)
{
    // The cast to BYTE keeps a byte above 0x7F from being sign-extended before IsDBCSLeadByte sees
    // it.
    return IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE;
}

uint32_t SysGetFullPathName(const char* path, char* buffer, uint32_t capacity)
{
    // The last argument is null because only the whole path is wanted, not a pointer to its final
    // component.
    return GetFullPathNameA(path, capacity, buffer, nullptr);
}

LibraryHandle SysLoadResourceLibrary(const char* path)
{
    return LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

bool SysFindStringBlock(LibraryHandle library, uint32_t blockId, const void** data, uint32_t* size)
{
    HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(blockId), MAKEINTRESOURCEA(6) /* RT_STRING */);
    // Each step runs only when the previous one succeeded, so any failure along the chain ends
    // with false and leaves *data and *size unwritten.
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(library, found);
    const void* bytes = loaded == nullptr ? nullptr : LockResource(loaded);
    if (bytes == nullptr)
        return false;
    *data = bytes;
    *size = SizeofResource(library, found);
    return true;
}

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

uint32_t SysWideToAnsi(const char16_t* text, uint32_t length, char* buffer, uint32_t capacity)
{
    // WideCharToMultiByte returns an int that is never negative and is 0 for every failure,
    // including a buffer that is too small.
    int written = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), static_cast<int>(length),
                                      buffer, static_cast<int>(capacity), nullptr, nullptr);
    return written > 0 ? static_cast<uint32_t>(written) : 0;
}

size_t SysWideLength(const char* text, size_t length)
{
    // An empty text counts 0 characters. It is answered here because MultiByteToWideChar fails on
    // a zero length.
    if (length == 0)
        return 0;
    // A length that does not fit the call's int parameter is counted one per byte, just as an
    // unconvertible text is.
    if (length > 0x7FFFFFFFu)
        return length;
    int wide = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    // In code page 932, for example, "ab" followed by one two-byte character is 4 bytes and counts
    // 3.
    return wide > 0 ? static_cast<size_t>(wide) : length;
}

size_t SysReadableExtent(const void* address)
{
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(address, &region, sizeof region) != sizeof region || region.State != MEM_COMMIT ||
        (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0 ||
        (region.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) == 0)
        return 0;
    // For example, with a region based at 0x1000 of size 0x3000 and an address of 0x1800, the
    // result is 0x2800 bytes up to the region's end.
    const char* end = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    return static_cast<size_t>(end - static_cast<const char*>(address));
}

void SysFreeLibrary(LibraryHandle library)
{
    FreeLibrary(library);
}

bool SysRestrictDllSearch()
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32");
    auto setDefault = kernel == nullptr ? nullptr
                                        : reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(
                                              GetProcAddress(kernel, "SetDefaultDllDirectories")));
    // A system without SetDefaultDllDirectories gives a null lookup and false, and the search
    // order is left unchanged.
    return setDefault != nullptr && setDefault(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */) != FALSE;
}

// --- the limits of the ANSI calls ------------------------------------------------

uint32_t SysSpellInAnsiCodePage(WideText text, char* buffer, uint32_t capacity, bool* lost)
{
    // Room for the longest module path or command line, and for its spelling
    // in a double-byte code page; from the heap, which the usual run leaves
    // nearly untouched.
    constexpr DWORD kWideCapacity = 32768;
    *lost = false;
    // The module name's buffer is owned here and freed at the end. The command line belongs to the
    // system and is never freed.
    wchar_t* moduleName = nullptr;
    const wchar_t* wide = nullptr;
    int length = 0;
    if (text == WideText::ModuleFileName) {
        moduleName = static_cast<wchar_t*>(malloc(kWideCapacity * sizeof(wchar_t)));
        DWORD read = moduleName == nullptr ? 0 : GetModuleFileNameW(nullptr, moduleName, kWideCapacity);
        wide = moduleName;
        // GetModuleFileNameW returns the full capacity when it truncates the name. A cut name is
        // treated as unreadable, with length 0, so it is never reported as spelled.
        length = read < kWideCapacity ? static_cast<int>(read) : 0;
    } else {
        wide = GetCommandLineW();
        // wcsnlen bounds the scan at the same capacity, so a command line longer than that is
        // measured as exactly 32768 units.
        length = wide == nullptr ? 0 : static_cast<int>(wcsnlen(wide, kWideCapacity));
    }
    // A zero length skips the allocation. converted then stays 0, so the buffer is left untouched
    // and 0 is returned.
    char* spelled = length == 0 ? nullptr : static_cast<char*>(malloc(2 * static_cast<size_t>(length)));
    // A code page without such replacements (UTF-8) refuses the flag and the
    // used-default question: it spells everything, and 0 comes back.
    BOOL usedDefault = FALSE;
    int converted = spelled == nullptr ? 0
                                       : WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, spelled,
                                                             2 * length, nullptr, &usedDefault);
    if (converted > 0) {
        *lost = usedDefault != FALSE;
        if (capacity > 0) {
            // The copy is cut to capacity - 1 bytes but the whole length is still returned. For
            // example, with capacity 10 and 25 bytes converted, 9 bytes and a NUL are copied and
            // 25 is returned. A capacity of 0 copies nothing.
            uint32_t copied =
                static_cast<uint32_t>(converted) < capacity ? static_cast<uint32_t>(converted) : capacity - 1;
            memcpy(buffer, spelled, copied);
            buffer[copied] = '\0';
        }
    }
    free(spelled);
    free(moduleName);
    return converted > 0 ? static_cast<uint32_t>(converted) : 0;
}
