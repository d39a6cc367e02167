// The third layer: the medium as loaded from disk. What each file of the
// medium folder is, and what the launcher's files and notice libraries hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mediacheck/readers/pe_resources.h"

// Of a file read whole (the data files and notice libraries the launcher
// reads, setup.exe) at most this much is held, whatever its size: each of
// them takes some kilobytes.
inline constexpr size_t kWholeFileLimit = 16u << 20;

// The string a notice library holds the wrong-disk notice in.
inline constexpr uint32_t kNoticeStringId = 1;

struct MediumEntry {
    std::string path;  // relative, with backslashes, as found on disk
    // Relative, '/' between the names, as the listing gives them: a
    // backslash in it is a character of a name, which Windows cannot hold.
    std::string hostPath;
    bool folder = false;
    uint64_t size = 0;
    // Whole (up to kWholeFileLimit) for the files the launcher reads and for
    // setup.exe; the first kImageHeadBytes of the installers and the other
    // programs at the root; the first bytes of any other file.
    std::string bytes;
    // To be read whole, but larger than kWholeFileLimit: only its start is
    // held, and what is told of it may not hold.
    bool cut = false;
    bool library = false;  // a notice library's name, and a PE file Windows maps
    // Of every file of a disk that carries a manifest (SHA256SUMS at its
    // root), its SHA-256, hashed as it is read; empty otherwise.
    std::string sha256;
};

struct LibraryReading {
    std::string path;  // relative
    std::string suffix;  // the language suffix of its name, "D", "US"...
    bool image = false;
    // String 1 as UTF-8, as a user of the library's own language sees it:
    // in that language's ANSI code page, where a character it lacks is '?'.
    std::optional<std::string> string1;
    uint32_t codePage = 1252;  // of that language; 65001 where not reproduced
    PeFacts facts;             // its version information and signature
    std::string sha256;        // of the whole file
};

struct Medium {
    std::string folder;  // as given
    std::vector<MediumEntry> entries;
    std::vector<LibraryReading> libraries;
    // Of the setup.exe at its root, read whole; nothing when there is none.
    std::optional<std::string> launcherSha256;
    PeFacts launcherFacts;
    // What the walk met that a disk must not hold, relative ('/' between
    // names): symbolic links, which are not followed, and files or folders
    // that cannot be read, which are not skipped.
    std::vector<std::string> links;
    std::vector<std::string> unreadable;
    // The disk's manifest (tools/mediaset/manifest.h) as read, whole up to
    // kWholeFileLimit; nothing when the root holds none.
    std::optional<std::string> manifestText;
    bool manifestCut = false;
};

// Reads the folder: every folder and file by name, the bytes of the files
// the launcher reads and of every install\setup*.dll, with its string 1, and
// the SHA-256 of setup.exe. Empty with a message in error when the folder
// cannot be read. Signatures are checked by rules (SHA-1 only where allowed).
// On a disk with a manifest, every file is hashed as it is read.
Medium LoadMedium(const std::string& folder, std::string& error, const SignatureRules& rules = {});

// A plain file of the medium (no backslash inside a name), by its relative
// path, letter case ignored as Windows ignores it; nothing when there is none.
const MediumEntry* FindFile(const Medium& medium, std::string_view relativePath);
