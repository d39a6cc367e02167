// The kit a set is laid out from, as loaded from disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mediacheck/medium/finding.h"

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
};

// Reads the kit: hashes its files as streams and checks its SHA256SUMS.
// Empty with a message in error when the folder cannot be read or holds no
// setup.exe.
Kit LoadKit(const std::string& folder, std::string& error);

// A file of the kit by its path as SHA256SUMS names it, for messages.
std::string KitName(const Kit& kit, std::string_view path);
