// The simulated Windows behind platform/system.h.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/sim/sim.h"
#include "platform/system.h"

// An open file of the simulated C runtime. It holds its own string of the entry's bytes, taken at
// fopen, so later changes to the entry are not seen through it. Its offset is shared by seek, tell
// and read.
struct SysFile {
    std::string content;
    size_t position = 0;
};

namespace {

// The one simulated machine. Sim() hands it out, and ResetSim replaces it whole.
SimWindows sim;
// Entries are normalised paths. SysFreeLibrary only records a release and never removes an entry,
// so a handle stays usable after it is freed.
std::vector<std::string> loadedLibraries;  // handle n is entry n - 1

// Handles of captured starts lie above those of the installer starts (1, 2...),
// and those of files made above both.
constexpr size_t kCapturedHandleBase = 0x10000;
// A handle made here is the base plus a 1-based count. The third file made is 0x20003, and the
// first captured start is 0x10001.
constexpr size_t kFileHandleBase = 0x20000;

// Installer handles are small counts and fall under the base, so they give null, as does anything
// past the recorded starts. For example, 0x10002 with two starts recorded is entry 1.
SimCapturedStart* CapturedStartOf(ProcessHandle handle)
{
    size_t value = reinterpret_cast<size_t>(handle);
    if (value <= kCapturedHandleBase || value - kCapturedHandleBase > sim.capturedStarts.size())
        return nullptr;
    return &sim.capturedStarts[value - kCapturedHandleBase - 1];
}


// Paths are read by character in the ANSI code page, as Windows reads
// them: the second byte of a two-byte character is never a separator, and
// letter case is folded for the single-byte letters A to Z only.
size_t CharacterLength(std::string_view text, size_t position)
{
    // A lead byte counts as two only when a byte follows it. A lead byte at the very end counts as
    // one, so a walk never steps past the end.
    return position + 1 < text.size() && SimIsLeadByte(sim.ansiCodePage, text[position]) ? 2 : 1;
}

// The position must be a character start. Stepping by characters skips a backslash that is the
// second byte of a two-byte character: in code page 932, "\x81\\" holds no separator.
size_t FindSeparator(std::string_view text, size_t position)
{
    while (position < text.size()) {
        if (text[position] == '\\')
            return position;
        position += CharacterLength(text, position);
    }
    return std::string_view::npos;
}

// The walk runs forward from the start because only a forward walk knows where characters begin.
// Reading backwards could take a trailing byte for a separator.
size_t FindLastSeparator(std::string_view text)
{
    size_t last = std::string_view::npos;
    for (size_t position = FindSeparator(text, 0); position != std::string_view::npos;
         position = FindSeparator(text, position + 1))
        last = position;
    return last;
}

bool EndsWithSeparator(std::string_view text)
{
    size_t last = FindLastSeparator(text);
    return last != std::string_view::npos && last + 1 == text.size();
}

// Only the single-byte letters A to Z fold. Every other byte, including bytes at or above 0x80,
// stays as it is.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the first byte of each character is folded. A trailing byte that happens to fall in
// 'A'..'Z' keeps its case.
void FoldLetters(std::string& text)
{
    for (size_t position = 0; position < text.size(); position += CharacterLength(text, position))
        text[position] = FoldCase(text[position]);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    std::string foldedA(a);
    std::string foldedB(b);
    FoldLetters(foldedA);
    FoldLetters(foldedB);
    return foldedA == foldedB;
}

// A drive letter with a colon counts as absolute even without a backslash after it. A path opening
// with one separator does not, and SimNormalize joins it to the current drive.
bool IsAbsolute(std::string_view path)
{
    return (path.size() >= 2 && path[1] == ':') || (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
                                                    (path[1] == '\\' || path[1] == '/'));
}

// Expects a normalised path. When the last separator sits before offset 3, the first three
// characters are returned: "c:\setup.exe" gives "c:\", and "c:\" gives itself. SimAddFolder relies
// on this to stop at the root.
std::string ParentOf(const std::string& normalised)
{
    size_t last = FindLastSeparator(normalised);
    if (last == std::string::npos || last < 3)
        return normalised.substr(0, std::min<size_t>(normalised.size(), 3));
    return normalised.substr(0, last);
}

// Cuts to capacity - 1, always terminates, and returns the count without the terminator. For
// example, "abcdef" into capacity 4 gives "abc" and 3. A capacity of 0 writes nothing.
uint32_t CopyOut(std::string_view text, char* buffer, uint32_t capacity)
{
    if (capacity == 0)
        return 0;
    size_t count = std::min<size_t>(text.size(), capacity - 1);
    memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<uint32_t>(count);
}

// What GetPrivateProfileStringA takes for blanks: white space, and the
// Ctrl-Z that ends DOS text files.
std::string TrimProfileBlanks(std::string_view text)
{
    static constexpr std::string_view kBlanks = " \t\r\n\v\f\x1a";
    size_t first = text.find_first_not_of(kBlanks);
    // Text made only of blanks gives an empty string.
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

// The profile calls read a file that begins with a UTF-16 byte-order mark
// as UTF-16 (either byte order), and give its text in the ANSI code page.
std::string ProfileText(std::string_view content)
{
    // Only a mark of exactly those two bytes switches to UTF-16. Any other file, UTF-8 with its
    // mark included, is passed on byte for byte.
    bool little = content.substr(0, 2) == "\xFF\xFE";
    bool big = content.substr(0, 2) == "\xFE\xFF";
    if (!little && !big)
        return std::string(content);
    std::u16string wide;
    // Starts after the mark and takes whole pairs only, so an odd last byte is dropped.
    for (size_t i = 2; i + 1 < content.size(); i += 2) {
        auto low = static_cast<unsigned char>(content[little ? i : i + 1]);
        auto high = static_cast<unsigned char>(content[little ? i + 1 : i]);
        wide += static_cast<char16_t>(low | high << 8);
    }
    // Same conversion as SysWideToAnsi: the configured one, or by default each unit up to 0xFF as
    // its own byte and '?' otherwise.
    if (sim.wideToAnsi)
        return sim.wideToAnsi(wide);
    std::string ansi;
    for (char16_t unit : wide)
        ansi += unit <= 0xFF ? static_cast<char>(unit) : '?';
    return ansi;
}

// The components of a path: runs of separators read as one, "." dropped and
// ".." taking back the one before, but never one of the first kept.
std::vector<std::string> ResolvedParts(std::string_view path, size_t kept)
{
    // kept protects the leading parts from "..". SimNormalize passes 1 to hold the drive or
    // server. SimFullPath passes 0 because it holds its prefix apart. With kept 1, "c:\a\..\..\b"
    // gives ["c:", "b"].
    std::vector<std::string> parts;
    size_t position = 0;
    // Runs to size inclusive so the part after the last separator is read. That part ends at size,
    // which moves position to size + 1 and ends the loop.
    while (position <= path.size()) {
        size_t end = std::min(FindSeparator(path, position), path.size());
        std::string_view part = path.substr(position, end - position);
        position = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.size() > kept)
                parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    return parts;
}

}  // namespace

bool SimCodePageHasSoftHyphen(uint16_t langId)
{
    // The double-byte code pages (932, 936, 949, 950) and Thai (874) have
    // another character at 0xAD.
    uint16_t primary = langId & 0x3FF;
    // Only the low ten bits, the primary language, are compared. For example, 0x0411 masks to 0x11
    // and gives false, while 0x0409 masks to 0x09 and gives true.
    return primary != 0x04 && primary != 0x11 && primary != 0x12 && primary != 0x1E;
}

SimWindows& Sim()
{
    return sim;
}

void ResetSim()
{
    // The records are cleared along with the settings, so each test starts from an empty call log.
    sim = SimWindows{};
    loadedLibraries.clear();
    // The default current, temporary and system folders must exist for the start and the library
    // search to find anything in them.
    SimAddFolder(sim.currentDirectory);
    SimAddFolder(sim.tempPath);
    SimAddFolder(sim.windowsDirectory + "\\system32");
}

// The key of sim.entries. "D:/Setup.EXE" becomes "d:\setup.exe", and "C:" becomes "c:\". Every
// lookup goes through it, so spellings that differ only in case or separators meet on one entry.
std::string SimNormalize(std::string_view path)
{
    // 0x2F is the second byte of no two-byte character: a slash is one everywhere.
    std::string text(path);
    std::replace(text.begin(), text.end(), '/', '\\');
    if (!IsAbsolute(text)) {
        // A single leading backslash takes the drive of the current directory. Any other relative
        // path is joined under the current directory.
        if (!text.empty() && text.front() == '\\')
            text = sim.currentDirectory.substr(0, 2) + text;
        else
            text = sim.currentDirectory + "\\" + text;
    } else if (text.size() >= 2 && text[1] == ':' && (text.size() == 2 || text[2] != '\\')) {
        // "C:foo" is read as "C:\foo" here, from the drive root rather than from any directory of
        // that drive.
        text.insert(2, "\\");
    }
    bool unc = text.size() >= 2 && text[0] == '\\' && text[1] == '\\';
    // ".." never climbs above the drive or the server.
    std::vector<std::string> parts = ResolvedParts(std::string_view(text).substr(unc ? 2 : 0), 1);
    for (std::string& part : parts)
        FoldLetters(part);
    std::string result = unc ? "\\\\" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '\\';
        result += parts[i];
    }
    // A drive root keeps its backslash, so "c:" and "c:\" share the key "c:\". That key is what
    // SimFolderExists tests for roots.
    if (!unc && parts.size() == 1)
        result += '\\';  // a drive root
    return result;
}

// Assumes that currentDirectory opens with a drive letter, a colon and a backslash. With
// "C:\Users\me", "C:foo" gives "C:\Users\me\foo", and "D:foo" gives "D:\foo".
std::string SimFullPath(std::string_view path)
{
    std::string text(path);
    std::replace(text.begin(), text.end(), '/', '\\');
    // An empty path gives an empty answer, which SysGetFullPathName reports as failure by
    // returning 0.
    if (text.empty())
        return {};
    std::string prefix;
    std::string rest;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        prefix = "\\\\";
        rest = text.substr(2);
    } else if (text.size() >= 2 && text[1] == ':') {
        bool currentDrive = FoldCase(text[0]) == FoldCase(sim.currentDirectory[0]);
        prefix = text.substr(0, 2) + "\\";
        rest = text.size() >= 3 && text[2] == '\\' ? text.substr(3)
               : currentDrive                       ? sim.currentDirectory.substr(3) + "\\" + text.substr(2)
                                                    : text.substr(2);
    } else if (text[0] == '\\') {
        prefix = sim.currentDirectory.substr(0, 2) + "\\";
        rest = text.substr(1);
    } else {
        prefix = sim.currentDirectory.substr(0, 3);
        rest = sim.currentDirectory.substr(3) + "\\" + text;
    }
    // Letter case stays.
    std::vector<std::string> parts = ResolvedParts(rest, 0);
    std::string full = prefix;
    for (size_t i = 0; i < parts.size(); ++i)
        full += (i > 0 ? "\\" : "") + parts[i];
    // A trailing separator is kept only when parts remain, so "C:\" does not become "C:\\".
    if (EndsWithSeparator(text) && !parts.empty())
        full += '\\';
    return full;
}

// Marks the folder and each ancestor as folders, stopping above the drive root. Roots are never
// stored, because SimFolderExists takes every drive root as present.
void SimAddFolder(std::string_view path)
{
    std::string key = SimNormalize(path);
    while (key.size() > 3) {
        sim.entries[key].folder = true;
        std::string parent = ParentOf(key);
        if (parent == key)
            break;
        key = parent;
    }
}

void SimAddFile(std::string_view path, std::string_view content)
{
    std::string key = SimNormalize(path);
    // Parents are made first. The entry is then replaced whole, so adding a file where a library,
    // program or folder was leaves a plain file.
    SimAddFolder(ParentOf(key));
    SimEntry& entry = sim.entries[key];
    entry = SimEntry{};
    entry.content = std::string(content);
}

void SimAddLibraryBlocks(std::string_view path, std::map<uint32_t, std::string> blocks,
                         std::map<uint32_t, uint32_t> claimedSizes)
{
    // The "MZ" content lets StartErrorOf accept the file. The library fields are set after
    // SimAddFile because SimAddFile resets the entry.
    SimAddFile(path, "MZ");
    SimEntry& entry = sim.entries[SimNormalize(path)];
    entry.library = true;
    entry.stringBlocks = std::move(blocks);
    entry.claimedBlockSizes = std::move(claimedSizes);
}

void SimAddLibrary(std::string_view path, const std::map<uint32_t, std::string>& strings)
{
    std::map<uint32_t, std::string> blocks;
    // The first pass only creates an empty block per id's block. For example, strings 5 and 20
    // make blocks 1 and 2.
    for (const auto& [id, text] : strings)
        blocks[id / 16 + 1];  // every block that holds a string, in full
    for (auto& [blockId, block] : blocks) {
        // Every block holds all sixteen entries, a missing string as a zero count. Each byte
        // becomes a unit with a zero high byte, and the count is capped at 0xFFFF because it is 16
        // bits. "Hi" gives "\x02\x00H\x00i\x00".
        for (uint32_t index = 0; index < 16; ++index) {
            auto found = strings.find((blockId - 1) * 16 + index);
            std::string_view text = found == strings.end() ? std::string_view() : std::string_view(found->second);
            size_t units = std::min<size_t>(text.size(), 0xFFFF);
            block += static_cast<char>(units & 0xFF);
            block += static_cast<char>(units >> 8);
            for (size_t i = 0; i < units; ++i) {
                block += text[i];
                block += '\0';
            }
        }
    }
    SimAddLibraryBlocks(path, std::move(blocks));
}

void SimAddProgram(std::string_view path, std::vector<SimOutputChunk> output, bool hangs)
{
    // Set after SimAddFile, which resets the entry.
    SimAddFile(path, "MZ");
    SimEntry& entry = sim.entries[SimNormalize(path)];
    entry.output = std::move(output);
    entry.hangs = hangs;
}

void SimRemove(std::string_view path)
{
    // Only that key goes. Entries beneath a removed folder stay.
    sim.entries.erase(SimNormalize(path));
}

const SimEntry* SimFind(std::string_view path)
{
    auto found = sim.entries.find(SimNormalize(path));
    return found == sim.entries.end() ? nullptr : &found->second;
}

bool SimFolderExists(std::string_view path)
{
    std::string key = SimNormalize(path);
    // Drive roots exist without an entry, since SimAddFolder stores none for them.
    if (key.size() <= 3 && key.size() >= 2 && key[1] == ':')
        return true;  // drive roots always exist
    const SimEntry* entry = SimFind(path);
    return entry != nullptr && entry->folder;
}

namespace {

// Every ANSI call the launcher makes with a path refuses one longer than
// kAnsiPathLimit, as passed and converted to UTF-16, before it looks for
// anything.
bool RefusedAsTooLong(const char* path)
{
    // Measures characters, not bytes. In code page 936, a path of two-byte characters counts half
    // its byte length. lastError is set only on refusal.
    if (SimWideLength(sim.ansiCodePage, path) <= kAnsiPathLimit)
        return false;
    sim.lastError = 206;  // ERROR_FILENAME_EXCED_RANGE
    return true;
}

// Why CreateProcessA would not start applicationName; 0 when it would.
// The machine a PE image is built for, 0 when the bytes hold no PE header.
uint16_t ImageMachineOf(std::string_view image)
{
    // Reads the 32-bit little-endian header offset at 0x3C. The size test keeps both the 4-byte
    // signature and the 2 machine bytes after it inside the image.
    auto byteAt = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(image[i])); };
    if (image.size() < 0x40)
        return 0;
    uint32_t header = byteAt(0x3C) | byteAt(0x3D) << 8 | byteAt(0x3E) << 16 | byteAt(0x3F) << 24;
    if (header > image.size() || image.size() - header < 6 || image.compare(header, 4, std::string_view("PE\0\0", 4)) != 0)
        return 0;
    return static_cast<uint16_t>(byteAt(header + 4) | byteAt(header + 5) << 8);
}

// The checks run in order: length first, then existence, then kind. Codes 2, 3 and 5 match
// SysDescribeError's texts. A missing file gives 2 when its folder exists and 3 when it does not.
// The caller sets lastError from the result.
uint32_t StartErrorOf(const char* applicationName)
{
    if (SimWideLength(sim.ansiCodePage, applicationName) > kAnsiPathLimit)
        return 206;  // ERROR_FILENAME_EXCED_RANGE
    const SimEntry* entry = SimFind(applicationName);
    if (entry == nullptr)
        return SimFolderExists(ParentOf(SimNormalize(applicationName))) ? 2 : 3;
    if (entry->folder)
        return 5;
    if (entry->content.compare(0, 2, "MZ") != 0)
        return 193;  // ERROR_BAD_EXE_FORMAT
    // 32-bit Windows starts no 64-bit program; a file too short for its PE
    // header (the tests' "MZ32") is taken for a program of either.
    bool windows32 = !sim.launcher64Bit && (sim.wow64 == SimWow64::No || sim.wow64 == SimWow64::FunctionMissing);
    if (windows32 && ImageMachineOf(entry->content) == 0x8664)
        return 193;
    return 0;
}

}  // namespace

// GetPrivateProfileStringA as it treats what media hold: a UTF-16 file
// (with its byte-order mark) read in the ANSI code page, a UTF-8 mark at the
// start skipped; a line ends at a line feed or at a carriage return; a
// section header is '[' up to the last ']' of its line, its name trimmed;
// sections and keys compared without regard to case; blanks around keys and
// values dropped; only the first section of the name is searched, and in it
// the first line with the key, where a line without '=' gives the default.
std::optional<std::string> SimProfileRawValue(std::string_view bytes, std::string_view section,
                                              std::string_view key)
{
    // A UTF-16 file is converted first. Only then is a UTF-8 mark stripped, from the start of the
    // resulting text.
    std::string text = ProfileText(bytes);
    std::string_view content = text;
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    bool inSection = false;
    size_t position = 0;
    // Runs to size inclusive so a last line without an ending is read. "\r\n" yields an empty line
    // between its two bytes, which is trimmed and passed over like any blank line.
    while (position <= content.size()) {
        size_t end = content.find_first_of("\r\n", position);
        if (end == std::string_view::npos)
            end = content.size();
        std::string line = TrimProfileBlanks(content.substr(position, end - position));
        position = end + 1;
        // The header runs to the last ']' of its line, so "[a]b]" names section "a]b".
        size_t close = line.rfind(']');
        if (!line.empty() && line.front() == '[' && close != std::string::npos) {
            // A second header after the matching section ends the search, even when it repeats the
            // same name.
            if (inSection)
                return std::nullopt;
            inSection = EqualsIgnoringCase(TrimProfileBlanks(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        size_t equals = line.find('=');
        // Without '=', substr(0, npos) takes the whole line as the key. A line that matches that
        // way gives no value, so the default is used.
        if (!EqualsIgnoringCase(TrimProfileBlanks(std::string_view(line).substr(0, equals)), key))
            continue;
        if (equals == std::string::npos)
            return std::nullopt;
        return TrimProfileBlanks(std::string_view(line).substr(equals + 1));
    }
    return std::nullopt;
}

// One pair of matching quotes around the value is removed before the value
// is cut to the buffer, as Windows documents it (Wine cuts first).
std::optional<std::string> SimProfileValue(std::string_view bytes, std::string_view section, std::string_view key)
{
    std::optional<std::string> value = SimProfileRawValue(bytes, section, key);
    // Only one matching pair is removed: "'x'" gives "x", "\"x'" stays as it is, and "''" gives an
    // empty value.
    if (value && SimIsQuotedProfileValue(*value))
        *value = value->substr(1, value->size() - 2);
    return value;
}

bool SimIsQuotedProfileValue(std::string_view value)
{
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

// --- the seam ----------------------------------------------------------------

const char* SysGetCommandLine()
{
    // Each call of the seam appends its Windows name to sim.calls before it acts, so the order of
    // calls can be checked afterwards.
    sim.calls.push_back("GetCommandLineA");
    return sim.commandLine.c_str();
}

uint32_t SysGetModuleFileName(ModuleInstance, char* buffer, uint32_t capacity)
{
    sim.calls.push_back("GetModuleFileNameA");
    if (capacity == 0)
        return 0;
    // When the name fills the buffer or more, it is cut and the capacity is returned with error
    // 122. For example, "D:\setup.exe" (12 characters) into capacity 12 gives 11 characters and
    // returns 12.
    if (sim.moduleFileName.size() >= capacity) {
        // Cut to the buffer, terminated, and the capacity returned.
        memcpy(buffer, sim.moduleFileName.data(), capacity - 1);
        buffer[capacity - 1] = '\0';
        sim.lastError = 122;  // ERROR_INSUFFICIENT_BUFFER
        return capacity;
    }
    return CopyOut(sim.moduleFileName, buffer, capacity);
}

uint32_t SysGetFileAttributes(const char* path)
{
    sim.calls.push_back("GetFileAttributesA");
    // The path is recorded as passed, even when it is then refused for its length.
    sim.fileProbes.push_back(path);
    if (RefusedAsTooLong(path))
        return kInvalidFileAttributes;
    // The folder test comes first, so a drive root, which has no entry, still answers as a folder.
    if (SimFolderExists(path))
        return 0x10;  // FILE_ATTRIBUTE_DIRECTORY
    if (SimFind(path) != nullptr)
        return 0x20;  // FILE_ATTRIBUTE_ARCHIVE
    sim.lastError = 2;
    return kInvalidFileAttributes;
}

Wow64Query SysQueryWow64(int* isWow64)
{
    sim.calls.push_back("IsWow64Process");
    // isWow64 is written only when the call is answered. The other two outcomes leave it as the
    // caller set it.
    switch (sim.wow64) {
    case SimWow64::FunctionMissing:
        return Wow64Query::FunctionMissing;
    case SimWow64::CallFails:
        return Wow64Query::CallFailed;
    case SimWow64::Yes:
        *isWow64 = 1;
        return Wow64Query::Answered;
    case SimWow64::No:
        break;
    }
    *isWow64 = 0;
    return Wow64Query::Answered;
}

uint32_t SysGetLastError()
{
    return sim.lastError;
}

size_t SysDescribeError(uint32_t code, char* buffer, size_t capacity)
{
    std::string text;
    switch (code) {
    case 2:
        text = "The system cannot find the file specified.";
        break;
    case 3:
        text = "The system cannot find the path specified.";
        break;
    case 5:
        text = "Access is denied.";
        break;
    case 193:
        text = "%1 is not a valid Win32 application.";
        break;
    default:
        // Any other code, 206 and 122 among them, has no text, and 0 is returned. The "%1" of 193
        // is left in the text.
        return 0;
    }
    return CopyOut(text, buffer, static_cast<uint32_t>(capacity));
}

int SysMessageBox(void* owner, const char* text, const char* title, uint32_t style)
{
    sim.calls.push_back("MessageBoxA");
    sim.messageBoxes.push_back({owner, text, title, style});
    return 1;  // IDOK
}

bool SysCreateProcess(const char* applicationName, char* commandLine, bool inheritHandles, uint32_t creationFlags,
                      const char* currentDirectory, const StartupRecord& startup, ProcessHandle* process)
{
    sim.calls.push_back("CreateProcessA");
    SimProcessStart start;
    start.applicationName = applicationName;
    start.commandLine = commandLine;
    start.inheritHandles = inheritHandles;
    start.creationFlags = creationFlags;
    start.hasCurrentDirectory = currentDirectory != nullptr;
    start.currentDirectory = currentDirectory ? currentDirectory : "";
    start.startup = startup;
    // Recorded before the outcome is known, so failed starts appear too. Because the handle is the
    // count of recorded starts, a failed start followed by a good one gives handle 2.
    sim.processes.push_back(start);

    // A configured startError overrides every check on the file.
    uint32_t error = sim.startError ? *sim.startError : StartErrorOf(applicationName);
    if (error != 0) {
        sim.lastError = error;
        return false;
    }
    *process = reinterpret_cast<ProcessHandle>(sim.processes.size());
    return true;
}

uint32_t SysWaitForSingleObject(ProcessHandle handle, uint32_t milliseconds)
{
    sim.calls.push_back("WaitForSingleObject");
    if (SimCapturedStart* start = CapturedStartOf(handle)) {
        start->waits.push_back(milliseconds);
        const SimEntry* program = SimFind(start->applicationName);
        // A captured start reports a timeout while its program hangs and has not been ended. Every
        // other handle gets the configured waitResult.
        bool runsOn = program != nullptr && program->hangs && !start->terminated;
        return runsOn ? 0x102u /* WAIT_TIMEOUT */ : 0u;
    }
    sim.waits.push_back(milliseconds);
    return sim.waitResult;
}

void SysWriteStdout(const char* text)
{
    sim.calls.push_back("printf");
    sim.standardOutput += text;
}

uint32_t SysGetTempPath(char* buffer, uint32_t capacity)
{
    sim.calls.push_back("GetTempPathA");
    if (sim.tempPathFails)
        return 0;
    // A buffer that is too small gets the needed size including the terminator, and nothing is
    // written.
    if (sim.tempPath.size() >= capacity)
        return static_cast<uint32_t>(sim.tempPath.size() + 1);
    return CopyOut(sim.tempPath, buffer, capacity);
}

uint32_t SysGetTickCount()
{
    sim.calls.push_back("GetTickCount");
    return sim.tickCount;
}

FileHandle SysCreateNewFile(const char* path)
{
    sim.calls.push_back("CreateFileA");
    sim.fileCreations.push_back(path);
    // The checks run in order: length, parent folder, then whether the name is taken.
    if (RefusedAsTooLong(path))
        return nullptr;
    if (!SimFolderExists(ParentOf(SimNormalize(path)))) {
        sim.lastError = 3;  // ERROR_PATH_NOT_FOUND
        return nullptr;
    }
    // A name that is taken, by a file or a folder, is never opened.
    if (SimFind(path) != nullptr) {
        sim.lastError = kErrorFileExists;
        return nullptr;
    }
    // The file exists as soon as it is made, so a second call with the same path fails with
    // kErrorFileExists.
    SimAddFile(path, "");
    sim.createdFiles.push_back(path);
    sim.createdFileClosed.push_back(false);
    return reinterpret_cast<FileHandle>(kFileHandleBase + sim.createdFiles.size());
}

bool SysStartCapturedProcess(const char* applicationName, char* commandLine, uint32_t creationFlags,
                             FileHandle capture, ProcessHandle* process)
{
    sim.calls.push_back("CreateProcessA");
    SimCapturedStart start;
    start.applicationName = applicationName;
    start.commandLine = commandLine;
    start.creationFlags = creationFlags;
    // A handle below the base wraps to a huge index and fails the range test. Only a file made
    // here and not yet closed can take the output.
    size_t fileIndex = reinterpret_cast<size_t>(capture) - kFileHandleBase;
    bool open = fileIndex >= 1 && fileIndex <= sim.createdFiles.size() && !sim.createdFileClosed[fileIndex - 1];
    if (open)
        start.capturePath = sim.createdFiles[fileIndex - 1];
    if (!open) {
        sim.lastError = 6;  // ERROR_INVALID_HANDLE
        sim.capturedStarts.push_back(start);
        return false;
    }
    if (uint32_t error = StartErrorOf(applicationName); error != 0) {
        sim.lastError = error;
        sim.capturedStarts.push_back(start);
        return false;
    }
    // The program runs at once: what it writes is in the file when it is waited for.
    std::string output;
    // StartErrorOf returned 0 only for an existing entry, so SimFind finds it here.
    for (const SimOutputChunk& chunk : SimFind(applicationName)->output)
        output += chunk.text;
    // All chunks are joined, whatever their stream, and replace the capture file's content.
    SimAddFile(start.capturePath, output);
    start.started = true;
    sim.capturedStarts.push_back(start);
    *process = reinterpret_cast<ProcessHandle>(kCapturedHandleBase + sim.capturedStarts.size());
    return true;
}

bool SysTerminateProcess(ProcessHandle process, uint32_t)
{
    sim.calls.push_back("TerminateProcess");
    SimCapturedStart* start = CapturedStartOf(process);
    // Only captured starts can be ended. An installer handle gives false.
    if (start == nullptr)
        return false;
    start->terminated = true;
    return true;
}

void SysCloseHandle(void* handle)
{
    sim.calls.push_back("CloseHandle");
    // Both lookups run. A closed file handle is then refused by SysStartCapturedProcess.
    if (SimCapturedStart* start = CapturedStartOf(handle))
        start->closed = true;
    size_t fileIndex = reinterpret_cast<size_t>(handle) - kFileHandleBase;
    if (fileIndex >= 1 && fileIndex <= sim.createdFiles.size())
        sim.createdFileClosed[fileIndex - 1] = true;
}

bool SysDeleteFile(const char* path)
{
    sim.calls.push_back("DeleteFileA");
    const SimEntry* entry = SimFind(path);
    if (entry == nullptr || entry->folder) {
        // A missing path gives 2 and a folder gives 5. deletedFiles records successes only.
        sim.lastError = entry == nullptr ? 2 : 5;
        return false;
    }
    SimRemove(path);
    sim.deletedFiles.push_back(path);
    return true;
}

SysFile* SysFileOpen(const char* path)
{
    sim.calls.push_back("fopen");
    sim.fileOpens.push_back(path);
    // When fopenTakesLongPaths is set, the length test is skipped and only existence decides.
    if (!sim.fopenTakesLongPaths && RefusedAsTooLong(path))
        return nullptr;
    const SimEntry* entry = SimFind(path);
    if (entry == nullptr || entry->folder)
        return nullptr;
    // Counts open files. SysFileClose lowers the count, so a count above zero after a run shows a
    // file left open.
    ++sim.openFiles;
    return new SysFile{entry->content, 0};
}

bool SysFileSeek(SysFile* file, int64_t offset, int origin)
{
    // Any origin other than kSeekEnd is measured from the start. A position past the end is
    // allowed, and reads there give 0.
    int64_t base = origin == kSeekEnd ? static_cast<int64_t>(file->content.size()) : 0;
    if (base + offset < 0)
        return false;
    file->position = static_cast<size_t>(base + offset);
    return true;
}

int64_t SysFileTell(SysFile* file)
{
    return static_cast<int64_t>(file->position);
}

size_t SysFileRead(SysFile* file, void* buffer, size_t size)
{
    if (file->position >= file->content.size())
        return 0;
    size_t count = std::min(size, file->content.size() - file->position);
    memcpy(buffer, file->content.data() + file->position, count);
    file->position += count;
    return count;
}

void SysFileClose(SysFile* file)
{
    --sim.openFiles;
    delete file;
}

void* SysAllocate(size_t size)
{
    if (sim.allocationFails)
        return nullptr;
    return malloc(size);
}

void SysRelease(void* block)
{
    free(block);
}

uint32_t SysGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                    uint32_t capacity, const char* fileName)
{
    sim.calls.push_back("GetPrivateProfileStringA");
    sim.profileReads.push_back(fileName);
    std::string name = fileName;
    // A bare file name is looked for in the Windows folder.
    if (FindSeparator(name, 0) == std::string::npos && name.find('/') == std::string::npos)
        name = sim.windowsDirectory + "\\" + name;
    const SimEntry* entry = RefusedAsTooLong(fileName) ? nullptr : SimFind(name);
    std::optional<std::string> value;
    if (entry != nullptr && !entry->folder)
        value = SimProfileValue(entry->content, section, key);
    if (!value) {
        // Only trailing spaces are dropped from the default.
        std::string_view fallback = defaultValue ? defaultValue : "";
        // find_last_not_of gives npos for a default of spaces only, and npos + 1 wraps to 0,
        // leaving it empty. "abc  " gives "abc".
        value = std::string(fallback.substr(0, fallback.find_last_not_of(' ') + 1));
    }
    // The value is cut to capacity - 1, and the count written is returned.
    return CopyOut(*value, buffer, capacity);
}

int SysCompareStrings(const char* a, const char* b)
{
    sim.calls.push_back("lstrcmpA");
    // lstrcmpA compares by the user's language rules, in which a character
    // without weight is ignored; of the bytes a disk number may hold, the
    // soft hyphen of the code pages that have one (0xAD; measured under
    // Wine for 0x01 to 0xFF before and after a "1").
    auto weighed = [](std::string_view text) {
        std::string kept;
        for (char c : text)
            if (!(c == '\xAD' && SimCodePageHasSoftHyphen(sim.userLangId)))
                kept += c;
        return kept;
    };
    // Only the sign is kept. With userLangId 0x0409, "1\xAD" equals "1".
    int result = weighed(a).compare(weighed(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

uint16_t SysGetUserDefaultLangID()
{
    sim.calls.push_back("GetUserDefaultLangID");
    return sim.userLangId;
}

bool SimIsLeadByte(uint16_t codePage, char byte)
{
    auto value = static_cast<unsigned char>(byte);
    switch (codePage) {
    case 932:
        return (value >= 0x81 && value <= 0x9F) || (value >= 0xE0 && value <= 0xFC);
    case 936:
    case 949:
    case 950:
        return value >= 0x81 && value <= 0xFE;
    default:
        return false;
    }
}

size_t SimWideLength(uint16_t codePage, std::string_view text)
{
    size_t characters = 0;
    // A lead byte and the byte after it count as one character. In code page 936, "\x81\x40A"
    // counts 2.
    for (size_t position = 0; position < text.size(); ++characters)
        position += position + 1 < text.size() && SimIsLeadByte(codePage, text[position]) ? 2 : 1;
    return characters;
}

// Not recorded among the calls, as SysIsLeadByte: the launcher measures
// every path it passes with it.
size_t SysWideLength(const char* text, size_t length)
{
    return SimWideLength(sim.ansiCodePage, std::string_view(text, length));
}

// Not recorded among the calls: the launcher reads every path through it,
// and the order of the calls that matter would drown in it.
bool SysIsLeadByte(char byte)
{
    return SimIsLeadByte(sim.ansiCodePage, byte);
}

uint32_t SysGetFullPathName(const char* path, char* buffer, uint32_t capacity)
{
    sim.calls.push_back("GetFullPathNameA");
    std::string full = SimFullPath(path);
    if (full.empty())
        return 0;
    // A buffer that is too small gets the needed size including the terminator. An empty path
    // gives 0.
    if (full.size() >= capacity)
        return static_cast<uint32_t>(full.size() + 1);
    return CopyOut(full, buffer, capacity);
}

LibraryHandle SysLoadResourceLibrary(const char* name)
{
    sim.calls.push_back("LoadLibraryExA");
    sim.libraryLoads.push_back(name);
    if (RefusedAsTooLong(name))
        return nullptr;
    std::vector<std::string> candidates;
    if (IsAbsolute(name)) {
        candidates.push_back(name);
    } else {
        size_t slash = FindLastSeparator(sim.moduleFileName);
        std::string applicationFolder = slash == std::string::npos ? "" : sim.moduleFileName.substr(0, slash);
        // Once the search is restricted, a relative name is looked for in system32 only. Otherwise
        // the launcher's folder comes first, then system32, the Windows folder, the current
        // directory and the PATH folders.
        if (sim.dllSearchRestricted) {
            candidates.push_back(sim.windowsDirectory + "\\system32\\" + name);
        } else {
            candidates.push_back(applicationFolder + "\\" + name);
            candidates.push_back(sim.windowsDirectory + "\\system32\\" + name);
            candidates.push_back(sim.windowsDirectory + "\\" + name);
            candidates.push_back(sim.currentDirectory + "\\" + name);
            for (const std::string& folder : sim.searchPath)
                candidates.push_back(folder + "\\" + name);
        }
    }
    for (const std::string& candidate : candidates) {
        const SimEntry* entry = SimFind(candidate);
        // The first candidate marked as a library wins. A plain file of that name is passed over.
        // Each load adds an entry, so loading one library twice gives two handles.
        if (entry != nullptr && entry->library) {
            loadedLibraries.push_back(SimNormalize(candidate));
            return reinterpret_cast<LibraryHandle>(loadedLibraries.size());
        }
    }
    sim.lastError = 126;  // ERROR_MOD_NOT_FOUND
    return nullptr;
}

bool SysFindStringBlock(LibraryHandle library, uint32_t blockId, const void** data, uint32_t* size)
{
    sim.calls.push_back("FindResourceA");
    size_t index = reinterpret_cast<size_t>(library);
    if (index == 0 || index > loadedLibraries.size())
        return false;
    const SimEntry* entry = SimFind(loadedLibraries[index - 1]);
    if (entry == nullptr)
        return false;
    auto found = entry->stringBlocks.find(blockId);
    if (found == entry->stringBlocks.end())
        return false;
    *data = found->second.data();
    auto claimed = entry->claimedBlockSizes.find(blockId);
    *size = claimed != entry->claimedBlockSizes.end() ? claimed->second : static_cast<uint32_t>(found->second.size());
    return true;
}

size_t SysReadableExtent(const void* address)
{
    sim.calls.push_back("VirtualQuery");
    const char* at = static_cast<const char*>(address);
    // std::less orders pointers to unrelated blocks too. The answer is the count from the address
    // to the end of its block: 4 bytes into a 10-byte block gives 6. An address outside every
    // block gives 0.
    for (const auto& [path, entry] : sim.entries)
        for (const auto& [id, block] : entry.stringBlocks)
            if (std::less_equal<const char*>()(block.data(), at) &&
                std::less<const char*>()(at, block.data() + block.size()))
                return static_cast<size_t>(block.data() + block.size() - at);
    return 0;
}

uint32_t SysWideToAnsi(const char16_t* text, uint32_t length, char* buffer, uint32_t capacity)
{
    sim.calls.push_back("WideCharToMultiByte");
    std::u16string_view wide(text, length);
    std::string ansi;
    if (sim.wideToAnsi) {
        ansi = sim.wideToAnsi(wide);
    } else {
        for (char16_t unit : wide)
            ansi += unit <= 0xFF ? static_cast<char>(unit) : '?';
    }
    // A capacity of 0 asks for the size and writes nothing. No terminator is written, and an exact
    // fit is accepted.
    if (capacity == 0)
        return static_cast<uint32_t>(ansi.size());
    if (ansi.size() > capacity) {
        sim.lastError = 122;  // ERROR_INSUFFICIENT_BUFFER
        return 0;
    }
    memcpy(buffer, ansi.data(), ansi.size());
    return static_cast<uint32_t>(ansi.size());
}

void SysFreeLibrary(LibraryHandle library)
{
    sim.calls.push_back("FreeLibrary");
    size_t index = reinterpret_cast<size_t>(library);
    if (index != 0 && index <= loadedLibraries.size())
        sim.libraryFrees.push_back(loadedLibraries[index - 1]);
}

bool SysRestrictDllSearch()
{
    sim.calls.push_back("SetDefaultDllDirectories");
    if (!sim.dllSearchRestrictable)
        return false;
    sim.dllSearchRestricted = true;
    return true;
}

// --- the limits of the ANSI calls ------------------------------------------------

uint32_t SysSpellInAnsiCodePage(WideText text, char* buffer, uint32_t capacity, bool* lost)
{
    bool module = text == WideText::ModuleFileName;
    sim.calls.push_back(module ? "GetModuleFileNameW" : "GetCommandLineW");
    const std::optional<std::string>& spelling = module ? sim.moduleFileNameSpelling : sim.commandLineSpelling;
    std::string_view spelled = spelling ? *spelling : module ? sim.moduleFileName : sim.commandLine;
    *lost = module ? sim.moduleFileNameLost : sim.commandLineLost;
    CopyOut(spelled, buffer, capacity);
    // The full spelled length is returned even when the copy was cut, so the caller can compare it
    // with the capacity.
    return static_cast<uint32_t>(spelled.size());
}
