// The medium folder read from disk.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/paths.h"
#include "core/state.h"
#include "media/string_table.h"
#include "core/text.h"
#include "media/layout.h"
#include "tools/mediacheck/medium/medium.h"
#include "tools/mediacheck/text/text_encoding.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/sha256.h"

namespace fs = std::filesystem;

namespace {

// Of any other file only its first bytes are kept: the simulated Windows
// starts a program file by its "MZ", and a medium may hold gigabytes.
constexpr size_t kHeadBytes = 64;

// The first limit bytes of the file, in blocks; with sha, the whole file
// goes through it, block by block. The file's size in size.
std::string ReadBytes(const fs::path& path, size_t limit, uint64_t& size, Sha256* sha = nullptr)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    size = 0;
    char block[65536];
    while (file && (bytes.size() < limit || sha != nullptr)) {
        file.read(block, sizeof block);
        std::string_view read(block, static_cast<size_t>(file.gcount()));
        size += read.size();
        if (sha != nullptr)
            Sha256Add(*sha, read);
        if (bytes.size() < limit)
            bytes.append(read.substr(0, std::min(read.size(), limit - bytes.size())));
    }
    // Not read to its end: the listing's size.
    std::error_code code;
    if (sha == nullptr && bytes.size() >= limit)
        if (uint64_t listed = fs::file_size(path, code); !code)
            size = listed;
    return bytes;
}

// The product installers and any other program at the root (a launcher
// started under another name): their headers are checked.
bool IsProgramFile(std::string_view relativePath)
{
    for (std::string_view installer : {kInstaller32, kInstaller64})
        if (EqualsIgnoringCase(relativePath, SingleSeparators(installer)))
            return true;
    return relativePath.find('\\') == std::string_view::npos && relativePath.size() > 4 &&
           EqualsIgnoringCase(relativePath.substr(relativePath.size() - 4), ".exe");
}

bool IsDataFile(std::string_view relativePath)
{
    for (std::string_view name : {kDiskLabelFile, kShipHomePropertiesFile, kShipHomeInfoFile})
        if (EqualsIgnoringCase(relativePath, name))
            return true;
    return false;
}

// The language whose users a library serves, by the suffix of its name;
// a suffix the launcher never asks for is read as English.
uint16_t LanguageOfLibrary(std::string_view suffix)
{
    for (const NoticeLanguage& language : NoticeLanguages())
        if (EqualsIgnoringCase(language.suffix, suffix))
            return language.langId;
    return NoticeLanguages().back().langId;
}

std::string WindowsRelative(const fs::path& relative)
{
    std::string text = relative.generic_string();
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

}  // namespace

Medium LoadMedium(const std::string& folder, std::string& error)
{
    Medium medium;
    medium.folder = folder;
    std::error_code code;
    fs::path root(folder);
    if (!fs::is_directory(root, code)) {
        error = "not a folder: " + folder;
        return medium;
    }
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, code);
    if (code) {
        error = "cannot read " + folder + ": " + code.message();
        return medium;
    }
    for (; walk != fs::recursive_directory_iterator(); walk.increment(code)) {
        if (code)
            break;
        const fs::directory_entry& item = *walk;
        MediumEntry entry;
        entry.hostPath = item.path().lexically_relative(root).generic_string();
        entry.path = WindowsRelative(item.path().lexically_relative(root));
        std::error_code kind;
        if (item.is_directory(kind)) {
            entry.folder = true;
            medium.entries.push_back(std::move(entry));
            continue;
        }
        // A name that holds a backslash is no path of the launcher's, though
        // it reads like one: the names check reports it.
        bool plain = entry.hostPath.find('\\') == std::string::npos;
        std::optional<std::string> suffix = plain ? NoticeLibrarySuffix(entry.path) : std::nullopt;
        bool launcher = plain && EqualsIgnoringCase(entry.path, kLauncherFile);
        bool whole = plain && (IsDataFile(entry.path) || suffix.has_value() || launcher);
        bool program = plain && IsProgramFile(entry.path);
        Sha256 sha;
        Sha256Begin(sha);
        // The launcher and the libraries whole, hashed as they are read.
        entry.bytes = ReadBytes(item.path(), whole ? kWholeFileLimit : program ? kImageHeadBytes : kHeadBytes,
                                entry.size, launcher || suffix ? &sha : nullptr);
        entry.cut = whole && entry.size > entry.bytes.size();
        if (launcher) {
            medium.launcherSha256 = Sha256End(sha);
            medium.launcherFacts = ReadPeFacts(entry.bytes);
            medium.launcherFacts.authenticode = CheckFileSignature(item.path());
        }
        if (suffix) {
            uint16_t langId = LanguageOfLibrary(*suffix);
            TextEncoding encoding = EncodingForLanguage(langId);
            ResourceString found = FindResourceString(entry.bytes, kNoticeStringId, langId);
            LibraryReading library{entry.path, *suffix, found.image, std::nullopt, CodePageOf(encoding),
                                   ReadPeFacts(entry.bytes), Sha256End(sha)};
            library.facts.authenticode = CheckFileSignature(item.path());
            if (found.text)
                library.string1 = ToUtf8(ToAnsi(*found.text, encoding), encoding);
            entry.library = found.image;
            medium.libraries.push_back(library);
        }
        medium.entries.push_back(std::move(entry));
    }
    if (code) {
        error = "cannot read " + folder + ": " + code.message();
        return Medium{folder, {}, {}, std::nullopt, PeFacts{}};
    }
    // The order of a folder listing is the file system's: sorted, every run
    // reports alike.
    std::sort(medium.entries.begin(), medium.entries.end(),
              [](const MediumEntry& a, const MediumEntry& b) { return a.path < b.path; });
    std::sort(medium.libraries.begin(), medium.libraries.end(),
              [](const LibraryReading& a, const LibraryReading& b) { return a.path < b.path; });
    return medium;
}

const MediumEntry* FindFile(const Medium& medium, std::string_view relativePath)
{
    for (const MediumEntry& entry : medium.entries)
        if (!entry.folder && entry.hostPath.find('\\') == std::string::npos &&
            EqualsIgnoringCase(entry.path, relativePath))
            return &entry;
    return nullptr;
}
