// The fifth layer: the checks and verdicts of one disk and of a set. What
// one disk's check finds: its fields, its findings and the runs predicted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mediacheck/medium/finding.h"
#include "tools/mediacheck/simulation/predict.h"
#include "tools/mediacheck/text/text_encoding.h"
#include "tools/mediaset/manifest.h"

// A medium folder that leaves fewer characters than this to the paths below
// it, of the kAnsiPathLimit the ANSI calls accept, is warned about.
inline constexpr size_t kFolderRoomWanted = 40;

// --- the report of one disk -----------------------------------------------------

// One field the launcher takes by position.
struct FieldReading {
    std::string file;      // relative, single separators
    bool fileOpens = false;
    int line = 0;          // the read it came from, from 1; 0 when nothing was read
    size_t start = 0;      // its position in that read, from 0
    std::string text;
    std::string lineText;  // the whole read
};

struct Report {
    std::string folder;
    std::string launcherPath;
    bool launcherPathQuoted = true;
    std::string mediumRoot;
    std::vector<std::string> arguments;
    std::string commandLine;
    uint16_t langId = 0x0409;
    std::string languageSuffix;
    TextEncoding encoding = TextEncoding::Windows1252;
    FieldReading platformId;
    FieldReading platformName;
    FieldReading mediaLabel;
    std::string allowFile;
    bool allowFileOpens = false;
    int allowLine = 0;  // the first line recognised, from 1; 0 when none
    std::vector<LibraryReading> libraries;
    std::optional<std::string> launcherSha256;
    PeFacts launcherFacts;
    // The disk number as the launcher reads it, and what it makes the disk.
    std::string diskNumber;
    bool firstDisk = true;
    int expectedDisk = 0;  // 0: none asked (a disk of a set)
    std::vector<NoticeReading> notices;  // later disks only
    std::vector<Finding> failures;
    std::vector<Finding> warnings;
    std::vector<CaseReport> cases;
    // The Windows the cases are for, and why those: as asked, or as the
    // medium's platform id and allow line accept.
    std::vector<int> windowsAsked;
    bool windowsByMedium = false;
    std::string windowsWhy;
    std::optional<std::string> kitFolder;  // compared with that kit
    // The disk's manifest: whether it has one, and what it says where it
    // can be read.
    bool manifestPresent = false;
    std::optional<Manifest> manifest;
    // The launcher and notice libraries let through unsigned
    // (--allow-unsigned), by name.
    std::vector<std::string> unsignedAllowed;
    bool ok = false;  // no failures
};

// Checks one disk: its fields, its files, the runs predicted, and what
// they make of it.
Report CheckMedium(const Medium& medium, const CheckOptions& options);
