// The launcher's one door to the operating system.
//
// Every system call the program makes goes through exactly one function
// declared here. There are two implementations, chosen at link time:
//   platform/win32/  the real ANSI Win32 and C runtime calls, nothing more;
//   platform/sim/    a simulated Windows held in memory, for native tests
//                    and for tools that predict what the launcher would do.
// The portable code includes no Windows header and never learns which one
// it is linked against.
#pragma once

#include <cstddef>
#include <cstdint>

// Opaque handles. The module instance has the same type as Windows' HINSTANCE
// so that WinMain can be defined in portable code with the signature the
// C runtime start-up expects.
struct HINSTANCE__;  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): Windows' own name
using ModuleInstance = HINSTANCE__*;
using LibraryHandle = HINSTANCE__*;
using ProcessHandle = void*;
struct SysFile;

#if defined(_WIN32) && !defined(_WIN64)
#define LAUNCHER_WINAPI __stdcall
#else
#define LAUNCHER_WINAPI
#endif

inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// --- process and module (kernel32) -----------------------------------------

// GetCommandLineA: the process command line, program word included.
const char* SysGetCommandLine();

// GetModuleFileNameA: copies at most capacity - 1 characters and a NUL;
// returns the number of characters copied, capacity when the name was cut.
uint32_t SysGetModuleFileName(ModuleInstance instance, char* buffer, uint32_t capacity);

// GetFileAttributesA: kInvalidFileAttributes when the path cannot be examined.
uint32_t SysGetFileAttributes(const char* path);

// GetModuleHandleA("kernel32") + GetProcAddress("IsWow64Process") + the call
// with GetCurrentProcess().
enum class Wow64Query { FunctionMissing, CallFailed, Answered };
Wow64Query SysQueryWow64(int* isWow64);

// GetLastError after a failed call, and FormatMessageA of such a code into
// text (no trailing line end); returns the length written.
uint32_t SysGetLastError();
size_t SysDescribeError(uint32_t code, char* buffer, size_t capacity);

// --- user interface (user32) -------------------------------------------------

// MessageBoxA.
int SysMessageBox(void* owner, const char* text, const char* title, uint32_t style);

// --- child processes -----------------------------------------------------------

// The members of STARTUPINFOA the launcher sets; the Win32 side fills the
// real record from these and leaves every other member zero.
struct StartupRecord {
    uint32_t cb;
    const char* lpReserved;
    const char* lpDesktop;
    const char* lpTitle;
    uint32_t dwFlags;
    uint16_t cbReserved2;
    const void* lpReserved2;
};

// CreateProcessA with no security attributes and the inherited environment.
// On success *process receives the new process's handle (thread handle and
// identifiers are not passed on; they live until the launcher exits).
bool SysCreateProcess(const char* applicationName, char* commandLine, bool inheritHandles,
                      uint32_t creationFlags, const char* currentDirectory,
                      const StartupRecord& startup, ProcessHandle* process);

// WaitForSingleObject.
uint32_t SysWaitForSingleObject(ProcessHandle handle, uint32_t milliseconds);

// Formatted output to standard output (text mode) with the text as the
// whole format; the text holds no conversion. The result is not reported.
void SysWriteStdout(const char* text);

// --- the Java version probe ---------------------------------------------------

// GetTempPathA: the number of characters written, or the capacity needed
// when it did not fit, 0 on failure.
uint32_t SysGetTempPath(char* buffer, uint32_t capacity);

// GetTickCount: milliseconds since the system started.
uint32_t SysGetTickCount();

// A file handle; null when there is none.
using FileHandle = void*;

// CreateFileA(path, GENERIC_WRITE, share read, write and delete, an
// inheritable handle, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY): a new empty
// file that cannot be anybody else's, since the call fails when the name
// exists (whatever it names). Null on failure; SysGetLastError tells why.
FileHandle SysCreateNewFile(const char* path);

// The errors SysCreateNewFile gives for a name that is taken.
inline constexpr uint32_t kErrorFileExists = 80;      // ERROR_FILE_EXISTS
inline constexpr uint32_t kErrorAlreadyExists = 183;  // ERROR_ALREADY_EXISTS
inline constexpr uint32_t kErrorAccessDenied = 5;     // a folder of that name, among others

// CreateProcessA of exactly applicationName (no search) with commandLine and
// creationFlags, its standard output and standard error both written to the
// file behind capture (a handle of SysCreateNewFile, which the new process
// inherits), and nothing else passed on. The thread handle is closed before
// the call returns. On success *process receives the process handle, for
// SysWaitForSingleObject, SysTerminateProcess and SysCloseHandle. On failure
// SysGetLastError tells why.
bool SysStartCapturedProcess(const char* applicationName, char* commandLine, uint32_t creationFlags,
                             FileHandle capture, ProcessHandle* process);

// TerminateProcess.
bool SysTerminateProcess(ProcessHandle process, uint32_t exitCode);

// CloseHandle, of a process or a file.
void SysCloseHandle(void* handle);

// DeleteFileA.
bool SysDeleteFile(const char* path);

// The C runtime's buffered files, binary mode ("rb"). Text-mode reading is
// done portably on top of these (platform/text_mode.h), so that every build
// reads a medium alike.
SysFile* SysFileOpen(const char* path);
bool SysFileSeek(SysFile* file, int64_t offset, int origin);  // origin as SEEK_SET/SEEK_END
int64_t SysFileTell(SysFile* file);
size_t SysFileRead(SysFile* file, void* buffer, size_t size);
void SysFileClose(SysFile* file);

inline constexpr int kSeekSet = 0;
inline constexpr int kSeekEnd = 2;

// malloc / free, so that a failed allocation can be simulated.
void* SysAllocate(size_t size);
void SysRelease(void* block);

// --- the disk check and its notice ---------------------------------------------

// GetPrivateProfileStringA.
uint32_t SysGetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, uint32_t capacity, const char* fileName);

// lstrcmpA.
int SysCompareStrings(const char* a, const char* b);

// GetUserDefaultLangID.
uint16_t SysGetUserDefaultLangID();

// IsDBCSLeadByte: whether the byte begins a two-byte character in the
// system's ANSI code page (932, 936, 949, 950). A path is read character by
// character with it: the second byte of such a character may be 0x5C, the
// byte of the backslash, and is then no separator.
bool SysIsLeadByte(char byte);

// GetFullPathNameA: path joined to the current directory where it is not
// absolute; the number of characters written, or the capacity needed when
// it did not fit, 0 on failure.
uint32_t SysGetFullPathName(const char* path, char* buffer, uint32_t capacity);

// LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE): a library used only
// for its resources, never run.
LibraryHandle SysLoadResourceLibrary(const char* path);

// FindResourceA(library, blockId, RT_STRING), LoadResource, LockResource
// and SizeofResource: the string-table block as the library holds it,
// unchecked; false when there is none.
bool SysFindStringBlock(LibraryHandle library, uint32_t blockId, const void** data, uint32_t* size);

// WideCharToMultiByte(CP_ACP, 0, text, length, buffer, capacity): the bytes
// written (no terminator), or with capacity 0 the bytes needed; 0 on failure,
// a buffer too small included.
uint32_t SysWideToAnsi(const char16_t* text, uint32_t length, char* buffer, uint32_t capacity);

// VirtualQuery: how many bytes from address on lie in committed, readable
// memory of one region (for a library loaded as data, up to the end of its
// mapping); 0 when address is not readable at all.
size_t SysReadableExtent(const void* address);

// FreeLibrary.
void SysFreeLibrary(LibraryHandle library);

// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), looked up at run
// time; false where the system does not offer it.
bool SysRestrictDllSearch();

// --- the limits of the ANSI calls ------------------------------------------------

// The longest path, as passed (every character counted, as SysWideLength
// counts it, doubled separators included), that each ANSI call the launcher
// makes with a path accepts:
// MAX_PATH with its terminator. Wine is at most one character more lenient
// with some of them (docs/design.md, "Paths too long for the ANSI calls").
inline constexpr size_t kAnsiPathLimit = 259;

// MultiByteToWideChar(CP_ACP, 0, text, length, NULL, 0): how many UTF-16
// characters an ANSI text becomes. Windows converts every ANSI path to
// UTF-16 before it applies its limits, so a path is measured in these, not
// in bytes (a character of a double-byte code page is two bytes and one
// character). A text it cannot convert counts one per byte.
size_t SysWideLength(const char* text, size_t length);

// What the ANSI calls would make of one of the launcher's two wide texts.
enum class WideText { ModuleFileName, CommandLine };

// GetModuleFileNameW of the program, or GetCommandLineW, converted with
// WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, ..., &usedDefaultChar):
// the ANSI spelling (at most capacity - 1 characters and a NUL; a character
// the code page lacks, or has only a look-alike for, spelled '?'), its whole
// length, and in *lost whether any character was so replaced. Where the text
// cannot be read or converted at all, nothing is known to be lost: 0, and
// *lost false.
uint32_t SysSpellInAnsiCodePage(WideText text, char* buffer, uint32_t capacity, bool* lost);
