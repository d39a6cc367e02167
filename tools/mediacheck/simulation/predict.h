// What the launcher's own WinMain does in the simulated Windows, run once
// per Windows bitness, and which notice each language would get.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/platform.h"
#include "tools/mediacheck/simulation/run.h"
#include "tools/mediacheck/text/text_encoding.h"

// NotSpellable: the launcher's path or the command line holds characters the
// code page cannot spell, and nothing ran. FolderTooLong: the paths of the
// medium's files are too long for the ANSI calls (at the runtime selection
// or the platform check).
enum class Outcome {
    RuntimeRefused,
    WrongDiskNotice,
    PlatformRefused,
    InstallerStarted,
    InstallerNotStarted,
    NotSpellable,
    FolderTooLong,
};

struct RuntimeReading {
    bool jreLocGiven = false;
    // The runtime's program the version probe starts and its command line;
    // empty when nothing is started.
    std::string probeProgram;
    std::string probeCommandLine;
    bool versionTextGiven = false;
    int vendorDrovane = 0;
    int vendorIbm = 0;
    int jvm64Bit = 0;
    std::vector<std::string> foldersPresent;  // runtime folders found, as listed on the medium
    bool refused = false;  // the run ended in the runtime selection
};

struct CaseReport {
    int windowsBits = 32;
    RuntimeReading runtime;
    std::string flavour;  // child relative path as chosen, doubled separators
    std::string diskNumber;
    // Another disk: the library tried and the one that gave string 1.
    std::vector<std::string> librariesTried;
    std::string noticeLibrary;
    // Disk 1.
    bool platformChecked = false;
    PlatformDecision decision = PlatformDecision::Refuse;
    bool childTried = false;
    std::string childPath;
    std::string childCommandLine;
    bool installerExists = false;
    std::optional<std::string> boxTitle;
    std::string boxText;
    std::string standardOutput;
    Outcome outcome = Outcome::InstallerNotStarted;
    uint32_t exitCode = 0;
};

// Which notice a user of one of the languages the launcher knows gets on a
// later disk, whatever else stops the run before it.
struct NoticeReading {
    std::string suffix;
    std::string language;  // "German"
    uint16_t langId = 0;
    std::string library;  // relative; empty: the built-in English notice
    uint32_t exitCode = 0;
    bool builtInEnglish = false;
};

// Which notice each language the launcher knows would get on the medium.
std::vector<NoticeReading> ReadNotices(const Medium& medium, const CheckOptions& options, std::string_view diskNumber);

// Runs the launcher for one bitness and reads what it did.
CaseReport PredictCase(const Medium& medium, const CheckOptions& options, int windowsBits);

std::string_view OutcomeName(Outcome outcome);

// A path of the simulated Windows (in the code page of encoding) as a person
// reads it, in UTF-8: runs of separators shown as one, and relative to the
// medium root (as typed) when it lies beneath it.
std::string ReadableMediumPath(std::string_view path, std::string_view mediumRoot, TextEncoding encoding);
