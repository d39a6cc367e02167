// A simulated Windows for native tests and for tools that predict what the
// launcher would do: an in-memory medium, configurable answers, and a record
// of every system call in the order it was made.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

enum class SimWow64 { No, Yes, FunctionMissing, CallFails };

// What a program writes, in order.
struct SimOutputChunk {
    int stream = 1;  // 1 standard output, 2 standard error
    std::string text;
};

struct SimEntry {
    bool folder = false;
    std::string content;                       // a file's bytes
    // A resource library's string table: raw blocks by resource id, as
    // FindResourceA and LockResource would give them. Each block is the
    // whole of the library's mapping there: nothing is readable after it.
    std::map<uint32_t, std::string> stringBlocks;
    // Sizes SizeofResource gives where the library lies about them.
    std::map<uint32_t, uint32_t> claimedBlockSizes;
    bool library = false;
    // A program ("MZ" first) started with its output captured: what it
    // writes, and whether it then runs on until it is ended.
    std::vector<SimOutputChunk> output;
    bool hangs = false;
};

struct SimMessageBox {
    void* owner = nullptr;
    std::string text;
    std::string title;
    uint32_t style = 0;
};

struct SimProcessStart {
    std::string applicationName;
    std::string commandLine;
    bool inheritHandles = false;
    uint32_t creationFlags = 0;
    bool hasCurrentDirectory = false;
    std::string currentDirectory;
    StartupRecord startup{};
};

// A start with the output captured in a file (the Java version probe).
struct SimCapturedStart {
    std::string applicationName;
    std::string commandLine;
    uint32_t creationFlags = 0;
    std::string capturePath;  // the file behind the handle it was given
    bool started = false;
    std::vector<uint32_t> waits;  // timeouts of WaitForSingleObject on it
    bool terminated = false;
    bool closed = false;
};

struct SimWindows {
    // Process and module.
    std::string commandLine;
    std::string moduleFileName = "D:\\setup.exe";
    std::string currentDirectory = "C:\\Users\\me";
    std::string windowsDirectory = "C:\\windows";
    SimWow64 wow64 = SimWow64::No;
    // The launcher is a 64-bit program: Windows is then 64-bit, whatever
    // IsWow64Process answers it (FALSE, to a 64-bit process), and starts
    // 64-bit programs.
    bool launcher64Bit = false;

    // Child process: the start succeeds when the application name names a
    // program file ("MZ" first); startError forces a failure with that code.
    std::optional<uint32_t> startError;
    uint32_t waitResult = 0;

    // Java probe.
    std::string tempPath = "C:\\Users\\me\\AppData\\Local\\Temp\\";
    bool tempPathFails = false;
    bool allocationFails = false;
    uint32_t tickCount = 0x2A5F3;  // GetTickCount

    // Disk check and notice.
    uint16_t userLangId = 0x0409;
    // The system's ANSI code page: which bytes begin a two-byte character
    // (IsDBCSLeadByte), in paths and texts alike.
    uint16_t ansiCodePage = 1252;
    // WideCharToMultiByte to the ANSI code page; by default each unit up to
    // 0xFF is its own byte and any other is '?'.
    std::function<std::string(std::u16string_view)> wideToAnsi;
    std::vector<std::string> searchPath;  // folders of PATH, for the library search
    bool dllSearchRestrictable = true;
    bool dllSearchRestricted = false;

    // Files and folders, by normalised path.
    std::map<std::string, SimEntry> entries;
    // fopen takes a path of any length, as a C runtime that opens files with
    // the wide calls does (Wine's); Windows' msvcrt refuses it as the other
    // ANSI calls do.
    bool fopenTakesLongPaths = false;

    // Records.
    std::vector<std::string> calls;  // "GetCommandLineA", "MessageBoxA", ... in order
    std::vector<SimMessageBox> messageBoxes;
    std::vector<SimProcessStart> processes;
    std::vector<std::string> fileProbes;   // GetFileAttributesA, as passed
    std::vector<std::string> fileOpens;    // fopen, as passed
    std::vector<SimCapturedStart> capturedStarts;
    std::vector<std::string> deletedFiles; // DeleteFileA, as passed, when it removed something
    std::vector<std::string> fileCreations; // CreateFileA of a new file, as passed, made or not
    std::vector<std::string> createdFiles;  // the files made, by handle
    std::vector<bool> createdFileClosed;    // whether each handle was closed
    std::vector<std::string> profileReads; // GetPrivateProfileStringA file names, as passed
    std::vector<std::string> libraryLoads; // LoadLibraryExA names, as passed
    std::vector<std::string> libraryFrees; // names of libraries released
    std::vector<uint32_t> waits;           // timeouts of WaitForSingleObject
    std::string standardOutput;
    uint32_t lastError = 0;
    int openFiles = 0;

    // The limits of the ANSI calls. What the wide module name and command
    // line become in the ANSI code page without look-alikes, and whether a
    // character was lost on the way; unset, the ANSI texts above, whole.
    std::optional<std::string> moduleFileNameSpelling;
    bool moduleFileNameLost = false;
    std::optional<std::string> commandLineSpelling;
    bool commandLineLost = false;
};

SimWindows& Sim();
void ResetSim();

// Windows' view of a path: separators folded, relative paths joined to the
// current directory, letter case ignored.
std::string SimNormalize(std::string_view path);

// GetFullPathNameA's answer: joined to the current directory where the path
// is not absolute, separators folded, "." and ".." resolved, letter case kept.
std::string SimFullPath(std::string_view path);

void SimAddFile(std::string_view path, std::string_view content);
void SimAddFolder(std::string_view path);
// A resource library whose strings (by id) are stored in well-formed blocks,
// each byte of a string one UTF-16 unit: with the default conversion, the
// launcher reads the very bytes given.
void SimAddLibrary(std::string_view path, const std::map<uint32_t, std::string>& strings);
// A resource library holding the given raw string-table blocks (by block id),
// and the sizes it claims for some of them.
void SimAddLibraryBlocks(std::string_view path, std::map<uint32_t, std::string> blocks,
                         std::map<uint32_t, uint32_t> claimedSizes = {});
// A program file that writes output when started with its output captured.
void SimAddProgram(std::string_view path, std::vector<SimOutputChunk> output, bool hangs = false);
void SimRemove(std::string_view path);
const SimEntry* SimFind(std::string_view path);
bool SimFolderExists(std::string_view path);

// How the simulated GetPrivateProfileStringA reads a file's bytes: the value
// of key in section, trimmed, before quotes are removed (raw) and after.
std::optional<std::string> SimProfileRawValue(std::string_view bytes, std::string_view section,
                                              std::string_view key);
std::optional<std::string> SimProfileValue(std::string_view bytes, std::string_view section, std::string_view key);
bool SimIsQuotedProfileValue(std::string_view value);

// IsDBCSLeadByte in the given code page, with the lead bytes Windows
// defines: 932 (Japanese) 0x81-0x9F and 0xE0-0xFC; 936 (simplified
// Chinese), 949 (Korean) and 950 (traditional Chinese) 0x81-0xFE; none in
// single-byte code pages.
bool SimIsLeadByte(uint16_t codePage, char byte);

// MultiByteToWideChar's count of the text in the given code page: a lead
// byte and the byte after it are one character, every other byte one (a
// lead byte last of all too). The ANSI calls measure paths so.
size_t SimWideLength(uint16_t codePage, std::string_view text);

// Whether the ANSI code page of a user's language has a soft hyphen at 0xAD
// (which lstrcmpA then ignores).
bool SimCodePageHasSoftHyphen(uint16_t langId);
