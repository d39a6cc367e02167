// Which names and paths a Windows medium can hold.
#include "tools/mediaset/windows_names.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "core/text.h"
#include "media/layout.h"
#include "tools/mediaset/mediaset.h"

namespace {

// Refused anywhere in a name; '/' is among them, so a whole path handed to CheckWindowsName is
// refused, while CheckWindowsPaths splits at '/' before checking.
constexpr std::string_view kForbiddenCharacters = "<>:\"/\\|?*";

// The names Windows keeps for devices, whatever extension follows them.
constexpr std::string_view kDeviceNames[] = {
    "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
    "COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3",
    "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};

// One code point of UTF-8 at position, which moves past it; nothing (and
// position past one byte) where the bytes are not UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& position)
{
    // position must be below text.size(): the lead byte is read without a check.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(position);
    // The lead byte gives the length: 0xxxxxxx one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; a continuation byte or 0xF8 and up gives 0 and is refused.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || position + length > text.size()) {
        ++position;
        return std::nullopt;
    }
    // 0x7F >> length keeps the lead's payload bits: 5 for two bytes (0x1F), 4 for three, 3 for
    // four.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(position + i) & 0xC0) != 0x80) {
            ++position;
            return std::nullopt;
        }
        code = code << 6 | (byte(position + i) & 0x3F);
    }
    // The smallest code each length may carry, so overlong forms are refused: 0xC0 0xAF decodes to
    // 0x2F, below 0x80; surrogates and codes past 0x10FFFF are refused too.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        // On any failure position moves one byte, so a caller walking the text always advances.
        ++position;
        return std::nullopt;
    }
    position += length;
    return code;
}

// The reverse of DecodeUtf8 for a code up to 0x10FFFF; it checks nothing, so it must be given
// codes DecodeUtf8 or UpperLetter produced.
void EncodeUtf8(char32_t code, std::string& out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Windows compares names by the capital of each UTF-16 unit: Unicode's
// simple upper-case mapping within the Basic Multilingual Plane.
struct CaseRun {
    char16_t first;
    char16_t last;
    int delta;
    int stride;
};
// The runs must stay sorted by first for the binary search in UpperLetter.
constexpr CaseRun kCaseRuns[] = {
#include "tools/mediaset/windows_case_table.inc"
};

// The capital Windows compares a character by; a character beyond the Basic
// Multilingual Plane (two UTF-16 units) stays as it is.
char32_t UpperLetter(char32_t c)
{
    if (c > 0xFFFF)
        return c;
    const CaseRun* end = std::end(kCaseRuns);
    // upper_bound finds the first run starting after c; the run before it is the only one that can
    // hold c, and none exists when c lies before every run.
    const CaseRun* run =
        std::upper_bound(std::begin(kCaseRuns), end, c, [](char32_t code, const CaseRun& r) { return code < r.first; });
    if (run == std::begin(kCaseRuns))
        return c;
    --run;
    // c is at least run->first here, so the unsigned difference does not wrap.
    if (c > run->last || (c - run->first) % static_cast<char32_t>(run->stride) != 0)
        return c;
    // delta may be negative, so the sum is taken as int.
    return static_cast<char32_t>(static_cast<int>(c) + run->delta);
}

bool IsUtf8(std::string_view text)
{
    for (size_t position = 0; position < text.size();)
        if (!DecodeUtf8(text, position))
            return false;
    return true;
}

std::string HexByte(unsigned char c)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[c >> 4] + kDigits[c & 0xF];
}

// The path is left empty; CheckWindowsPaths fills it in.
WindowsPathFault Fault(std::string_view code, std::string why)
{
    return {code, {}, std::move(why)};
}

std::string WithBackslashes(std::string_view hostPath)
{
    std::string path(hostPath);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// A path the launcher opens, relative to its folder, as it joins it: to the
// launcher directory (separators doubled) or to the command-line directory.
struct LauncherPath {
    std::string relative;  // single separators, as the disk lists it
    std::string passed;    // from the drive root, as the launcher passes it
};

// The list is built anew on every call; LengthFromDriveRoot calls it once per path.
std::vector<LauncherPath> LauncherPaths()
{
    // The launcher at the drive root, started by its full path: the launcher
    // directory is the drive with a doubled separator, the command-line
    // directory the drive root itself.
    std::string launcherDirectory = std::string(kDriveRoot) + "\\";
    std::vector<LauncherPath> paths;
    auto add = [&](std::string_view joined, bool toLauncherDirectory) {
        std::string relative = SingleSeparators(joined);
        // A leading separator is dropped so relative matches a disk path as WithBackslashes writes
        // it.
        if (!relative.empty() && relative.front() == '\\')
            relative.erase(0, 1);
        // passed keeps joined exactly as given, so any doubled separators count in its length.
        paths.push_back({relative, (toLauncherDirectory ? launcherDirectory : std::string(kDriveRoot)) + std::string(joined)});
    };
    add(kDiskLabelFile, true);
    add(kShipHomePropertiesFile, true);
    add(kShipHomeInfoFile, true);
    add(kInstaller32, true);
    add(kInstaller64, true);
    for (std::string_view folder : kRuntimeFolders)
        add(folder, true);
    for (const NoticeLanguage& language : NoticeLanguages())
        add(NoticeLibraryPath(language.suffix), false);
    return paths;
}

}  // namespace

// Checks run in a fixed order and the first failure is the only one returned; UTF-8 comes first so
// the later checks see valid text.
WindowsPathFault CheckWindowsName(std::string_view name)
{
    if (!IsUtf8(name))
        return Fault("name-not-utf8", "the name is not UTF-8, so Windows has no spelling for it");
    // Bytes of multi-byte UTF-8 are all 0x80 or more, so these byte tests meet only ASCII
    // characters.
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20)
            return Fault("name-control-character", "the name holds the control character " + HexByte(byte));
        if (kForbiddenCharacters.find(c) != std::string_view::npos)
            return Fault("name-forbidden-character",
                         std::string("the name holds ") + c + ", which Windows does not allow in a name");
    }
    // ".." holds no forbidden character, so it is caught here and given the forbidden-character
    // code.
    if (name.empty() || name == "." || name == "..")
        return Fault("name-forbidden-character", "the name is empty, \".\" or \"..\"");
    if (name.back() == '.' || name.back() == ' ')
        return Fault("name-trailing-dot-or-space", "the name ends with a dot or a space, which Windows drops");
    // The base is everything before the first dot with trailing spaces cut: "nul .txt" gives
    // "nul", "Aux.tar.gz" gives "Aux", and ".hidden" an empty base that matches no device.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    std::string baseKey = WindowsNameKey(base);
    for (std::string_view device : kDeviceNames)
        if (baseKey == WindowsNameKey(device))
            return Fault("name-reserved-device",
                         "Windows keeps the name " + std::string(device) + " for a device, whatever follows it");
    // Measured in UTF-16 units, as WindowsNameLength counts them.
    if (size_t length = WindowsNameLength(name); length > kWindowsNameLimit)
        return Fault("name-too-long", "the name has " + DecimalText(length) + " characters, Windows at most " +
                                          DecimalText(kWindowsNameLimit));
    return {};
}

// Each decoded character is replaced by its capital; bytes that are not UTF-8 are copied as they
// are, so two names that differ in such bytes keep different keys.
std::string WindowsNameKey(std::string_view name)
{
    std::string key;
    for (size_t position = 0; position < name.size();) {
        size_t start = position;
        if (std::optional<char32_t> code = DecodeUtf8(name, position))
            EncodeUtf8(UpperLetter(*code), key);
        else
            key += name[start];
    }
    return key;
}

// A name that is not UTF-8 counts its bytes; otherwise a code from 0x10000 up counts two units and
// any other one, and every decode succeeds because IsUtf8 held.
size_t WindowsNameLength(std::string_view name)
{
    if (!IsUtf8(name))
        return name.size();
    size_t units = 0;
    for (size_t position = 0; position < name.size();)
        units += *DecodeUtf8(name, position) >= 0x10000 ? 2 : 1;
    return units;
}

size_t LengthFromDriveRoot(std::string_view relativePath)
{
    // The key makes the launcher match blind to letter case; a path the launcher does not open
    // counts the drive root plus its own units, each separator as one.
    std::string key = WindowsNameKey(WithBackslashes(relativePath));
    for (const LauncherPath& path : LauncherPaths())
        if (WindowsNameKey(path.relative) == key)
            return path.passed.size();
    return kDriveRoot.size() + WindowsNameLength(relativePath);
}

std::vector<WindowsPathFault> CheckWindowsPaths(const std::vector<std::string>& relativePaths)
{
    std::vector<WindowsPathFault> faults;
    // Every path and every folder on the way to it, once each.
    std::set<std::string> paths;
    // Each prefix ending before a '/' and the whole path go into the set: "a/b/c" gives "a", "a/b"
    // and "a/b/c", and a folder shared by many paths is checked once.
    for (const std::string& path : relativePaths)
        for (size_t end = path.find('/'); ; end = path.find('/', end + 1)) {
            paths.insert(path.substr(0, end));
            if (end == std::string::npos)
                break;
        }

    // Names that Windows would take for one, by folder.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> byKey;
    for (const std::string& path : paths) {
        // An empty prefix comes from a path starting with '/' and is skipped.
        if (path.empty())
            continue;
        size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
        if (WindowsPathFault fault = CheckWindowsName(name); !fault.code.empty()) {
            fault.path = WithBackslashes(path);
            faults.push_back(std::move(fault));
        }
        // The group key is the folder's key and the name's key, so folders that differ only in
        // letter case count as one folder.
        byKey[{WindowsNameKey(folder), WindowsNameKey(name)}].push_back(path);
        // The length limit applies to every folder on the way as well as to each full path.
        if (size_t length = LengthFromDriveRoot(path); length > kWindowsPathLimit)
            faults.push_back({"path-too-long", WithBackslashes(path),
                              "from the drive root the path has " + DecimalText(length) + " characters, Windows at most " +
                                  DecimalText(kWindowsPathLimit)});
    }
    for (const auto& [key, clashing] : byKey) {
        // Each member of a group of two or more gets its own fault, naming all the others.
        if (clashing.size() < 2)
            continue;
        for (const std::string& path : clashing) {
            std::string others;
            for (const std::string& other : clashing)
                if (other != path)
                    others += (others.empty() ? "" : ", ") + WithBackslashes(other);
            faults.push_back({"name-case-clash", WithBackslashes(path),
                              "Windows takes it for " + others + ": the names differ in letter case only, and a copy keeps one of them"});
        }
    }
    // Clash faults are added after the others, so this sort gives one order by path and then code.
    std::sort(faults.begin(), faults.end(), [](const WindowsPathFault& a, const WindowsPathFault& b) {
        return a.path != b.path ? a.path < b.path : a.code < b.code;
    });
    return faults;
}
