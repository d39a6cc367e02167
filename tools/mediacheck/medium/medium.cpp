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
#include "tools/mediaset/manifest.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/sha256.h"

namespace fs = std::filesystem;

namespace {

// Of any other file only its first bytes are kept: the simulated Windows
// starts a program file by its "MZ", and a medium may hold gigabytes.
constexpr size_t kHeadBytes = 64;

// The first limit bytes of the file, in blocks; with sha, the whole file
// goes through it, block by block. The file's size in size; readable false
// when it cannot be opened or a read fails.
std::string ReadBytes(const fs::path& path, size_t limit, uint64_t& size, bool& readable, Sha256* sha = nullptr)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    size = 0;
    readable = file.is_open();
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
    readable = readable && !file.bad();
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

namespace {

// Every folder and file below folder, depth first, the links among them
// not followed and a folder that cannot be listed not skipped: each is
// recorded for the gate. relative: the folder's path from the medium root.
void Walk(const fs::path& folder, const fs::path& relative, Medium& medium, std::vector<fs::path>& files)
{
    std::error_code code;
    fs::directory_iterator walk(folder, code);
    std::vector<fs::directory_entry> items;
    for (; !code && walk != fs::directory_iterator(); walk.increment(code))
        items.push_back(*walk);
    if (code) {
        medium.unreadable.push_back(relative.empty() ? std::string(".") : relative.generic_string());
        return;
    }
    for (const fs::directory_entry& item : items) {
        fs::path path = relative / item.path().filename();
        std::error_code kind;
        fs::file_status status = item.symlink_status(kind);
        if (kind) {
            medium.unreadable.push_back(path.generic_string());
        } else if (fs::is_symlink(status)) {
            medium.links.push_back(path.generic_string());
        } else if (fs::is_directory(status)) {
            MediumEntry entry;
            entry.hostPath = path.generic_string();
            entry.path = WindowsRelative(path);
            entry.folder = true;
            medium.entries.push_back(std::move(entry));
            Walk(item.path(), path, medium, files);
        } else if (fs::is_regular_file(status)) {
            files.push_back(path);
        } else {
            // A pipe, a socket or a device: no disc holds one, and a read
            // of a pipe would wait for ever.
            medium.unreadable.push_back(path.generic_string());
        }
    }
}

}  // namespace

Medium LoadMedium(const std::string& folder, std::string& error, const SignatureRules& rules)
{
    Medium medium;
    medium.folder = folder;
    std::error_code code;
    fs::path root(folder);
    if (!fs::is_directory(root, code)) {
        error = "not a folder: " + folder;
        return medium;
    }
    std::vector<fs::path> files;
    Walk(root, fs::path(), medium, files);
    // A disk with a manifest has every file hashed, to be held to it.
    bool manifested = std::any_of(files.begin(), files.end(),
                                  [](const fs::path& relative) { return relative == fs::path(kManifestFile); });
    for (const fs::path& relative : files) {
        fs::path host = root / relative;
        MediumEntry entry;
        entry.hostPath = relative.generic_string();
        entry.path = WindowsRelative(relative);
        // A name that holds a backslash is no path of the launcher's, though
        // it reads like one: the names check reports it.
        bool plain = entry.hostPath.find('\\') == std::string::npos;
        std::optional<std::string> suffix = plain ? NoticeLibrarySuffix(entry.path) : std::nullopt;
        bool launcher = plain && EqualsIgnoringCase(entry.path, kLauncherFile);
        bool manifest = relative == fs::path(kManifestFile);
        bool whole = plain && (IsDataFile(entry.path) || suffix.has_value() || launcher || manifest);
        bool program = plain && IsProgramFile(entry.path);
        Sha256 sha;
        Sha256Begin(sha);
        // The launcher and the libraries whole, hashed as they are read.
        bool readable = false;
        entry.bytes = ReadBytes(host, whole ? kWholeFileLimit : program ? kImageHeadBytes : kHeadBytes, entry.size,
                                readable, launcher || suffix || manifested ? &sha : nullptr);
        if (!readable) {
            medium.unreadable.push_back(entry.hostPath);
            continue;
        }
        entry.cut = whole && entry.size > entry.bytes.size();
        if (manifest) {
            medium.manifestText = entry.bytes;
            medium.manifestCut = entry.cut;
        }
        std::string digest = launcher || suffix || manifested ? Sha256End(sha) : std::string();
        if (manifested)
            entry.sha256 = digest;
        if (launcher) {
            medium.launcherSha256 = digest;
            medium.launcherFacts = ReadPeFacts(entry.bytes);
            medium.launcherFacts.authenticode = CheckFileSignature(host, rules);
        }
        if (suffix) {
            uint16_t langId = LanguageOfLibrary(*suffix);
            TextEncoding encoding = EncodingForLanguage(langId);
            ResourceString found = FindResourceString(entry.bytes, kNoticeStringId, langId);
            LibraryReading library{entry.path, *suffix, found.image, std::nullopt, CodePageOf(encoding),
                                   ReadPeFacts(entry.bytes), digest};
            library.facts.authenticode = CheckFileSignature(host, rules);
            if (found.text)
                library.string1 = ToUtf8(ToAnsi(*found.text, encoding), encoding);
            entry.library = found.image;
            medium.libraries.push_back(library);
        }
        medium.entries.push_back(std::move(entry));
    }
    // The root itself cannot be listed: nothing of the medium can be told.
    if (medium.unreadable.size() == 1 && medium.unreadable.front() == ".") {
        error = "cannot read " + folder;
        return Medium{folder, {}, {}, std::nullopt, PeFacts{}, {}, {}, std::nullopt, false};
    }
    // The order of a folder listing is the file system's: sorted, every run
    // reports alike.
    std::sort(medium.entries.begin(), medium.entries.end(),
              [](const MediumEntry& a, const MediumEntry& b) { return a.path < b.path; });
    std::sort(medium.libraries.begin(), medium.libraries.end(),
              [](const LibraryReading& a, const LibraryReading& b) { return a.path < b.path; });
    std::sort(medium.links.begin(), medium.links.end());
    std::sort(medium.unreadable.begin(), medium.unreadable.end());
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
