// Reading what a set copies. A source file is named by a folder the user
// gave (reached as named, links on the way to it included) and a path below
// it, every name of which is opened through a descriptor that follows no
// link. So a file or folder swapped for a link after the set was planned is
// refused when it is read, never copied; and each file is read through one
// descriptor, whose bytes are the ones digested and written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SourceFile {
    std::filesystem::path base;  // a folder as the user named it
    std::string below;           // with slashes; no name on it may be a link
};

// What a file held when it was read: its size and SHA-256.
struct FileDigest {
    uint64_t size = 0;
    std::string sha256;
};

// The source's path, for messages.
std::filesystem::path SourcePath(const SourceFile& file);

// Every file and folder below base/below (that folder itself not listed),
// each with its path below it (slashes) and whether it is a folder, parents
// before what they hold. A link, or anything that is neither a file nor a
// folder, is refused by name, as is a folder that cannot be read.
struct SourceEntry {
    std::string path;
    bool folder = false;
};
std::string ListSourceTree(const SourceFile& folder, std::vector<SourceEntry>& entries);

// The size of a source file, which must be a regular file and no link.
std::string SourceSize(const SourceFile& file, uint64_t& size);

// The size and digest of a source file, read through one descriptor.
std::string DigestSource(const SourceFile& file, FileDigest& digest);

// Copies a source file to a new file at to, in pieces (a stop request,
// StopSignal, ends a long copy at once), digesting what it read; the copy
// gets the source's permissions.
std::string CopySource(const SourceFile& file, const std::filesystem::path& to, FileDigest& digest);

// The bytes of a small source file (a set file), read through one
// descriptor: a file of more than most bytes is refused.
std::string ReadSourceText(const SourceFile& file, size_t most, std::string& bytes);

// The size and digest of a file this run wrote or compares with, read
// through a descriptor that follows no link at its last name.
std::string DigestWritten(const std::filesystem::path& path, FileDigest& digest);

// The message for a source that is a link.
std::string LinkRefusal(const std::filesystem::path& path);
