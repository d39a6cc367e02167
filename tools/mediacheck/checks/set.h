// A set of disks, and the verdict on a medium or a set.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/mediacheck/checks/disk.h"

// A set of disks, each checked as one medium, and what the set as a whole
// must be.
struct SetReport {
    std::vector<Report> disks;  // in the order given
    std::vector<Finding> failures;
    std::vector<Finding> warnings;
};

// The verdict on a medium or a set: its exit status and the one-line reason.
struct Verdict {
    int status = 0;  // 0 right, 1 not
    size_t failures = 0;
    size_t warnings = 0;
    bool strict = false;
    // Passed only because unsigned files were let through (--allow-unsigned).
    bool unsignedAllowed = false;
    std::string reason;
};

// The exit status of the verdict: 0 right, 1 not.
inline constexpr int kExitRight = 0;
inline constexpr int kExitWrong = 1;

SetReport CheckSet(const std::vector<Medium>& media, const CheckOptions& options);

Verdict JudgeMedium(const Report& report, bool strict);
Verdict JudgeSet(const SetReport& set, bool strict);
