// What a check found, from the kit's checksums up to a set of disks.
#pragma once

#include <string>

// What the check found: a failure stops the medium or set, a warning only
// with --strict.
struct Finding {
    std::string code;
    std::string text;
};
