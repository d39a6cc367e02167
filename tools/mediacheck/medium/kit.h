// The kit a set is laid out from, as loaded from disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mediacheck/medium/finding.h"
#include "tools/mediacheck/readers/pe_resources.h"

// The kit a set is laid out from (scripts/build's build/kit): setup.exe and
// install/setup<suffix>.dll, each with its SHA-256, and what its SHA256SUMS
// says of them.
struct KitPart {
    std::string path;  // relative, '/' between names, as SHA256SUMS names it
    std::string sha256;
};

struct Kit {
    std::string folder;  // as given
    KitPart launcher;
    std::vector<KitPart> libraries;  // sorted by path
    // Where the kit does not check: a SHA256SUMS missing, malformed, or
    // naming a file that is not there or holds other bytes, and a file of
    // the kit it does not name.
    std::vector<Finding> failures;
    size_t checksumsChecked = 0;  // lines of SHA256SUMS that hold
    // The kit's version: the fixed file version of its setup.exe, which
    // every file of the kit, and of a disk laid out from it, carries in all
    // its version information. Empty when setup.exe has none.
    std::string version;
    // Whether the kit's setup.exe carries a signature (a certificate table).
    bool launcherSigned = false;
};

// Reads the kit: hashes its files as streams and checks its SHA256SUMS.
// Empty with a message in error when the folder cannot be read or holds no
// setup.exe.
Kit LoadKit(const std::string& folder, std::string& error);

// What of a file's version information is not the version: its fixed file
// and product versions, and its "FileVersion" and "ProductVersion" strings,
// each present and equal to it; "carries ..." for a message, or empty.
std::string VersionFault(const PeFacts& facts, std::string_view version);

// A file of the kit by its path as SHA256SUMS names it, for messages.
std::string KitName(const Kit& kit, std::string_view path);
