// One run of the launcher's own WinMain per Windows bitness, in the
// simulated Windows that holds the medium, and what its records tell.
#include <algorithm>

#include "java/java.h"
#include "core/directories.h"
#include "launcher/launcher.h"
#include "core/outcomes.h"
#include "core/text.h"
#include "media/layout.h"
#include "media/media.h"
#include "platform/sim/sim.h"
#include "platform/system.h"
#include "tools/mediacheck/simulation/predict.h"
#include "tools/mediaset/mediaset.h"

namespace {

// Runs the launcher's WinMain with null handles and show command 1 against whatever
// PrepareSimulation last placed in Sim(). The int result is cast to uint32_t so that exit codes
// with the top bit set compare equal to the unsigned exit-code constants.
uint32_t RunWinMain()
{
    return static_cast<uint32_t>(WinMain(nullptr, nullptr, nullptr, 1));
}

// The start the version probe asked for: program and command line.
const SimCapturedStart* ProbeStartOf(const SimWindows& run)
{
    // Returns a pointer into the run's capturedStarts, or null when the launcher started nothing.
    // A caller that resets the simulation must copy what it needs before that reset.
    return run.capturedStarts.empty() ? nullptr : &run.capturedStarts.front();
}

// Looks the name up in the live simulation, which holds the medium of the last run. The result is
// true only for an entry added as a library, so a load attempt of a missing name is passed over.
bool IsLibrary(std::string_view path)
{
    const SimEntry* entry = SimFind(path);
    return entry != nullptr && entry->library;
}

// Reads the global launcherState left by the last RunWinMain, so it must be called before the next
// PrepareSimulation, which resets that state. With jreLocGiven it reports the probe start.
// Otherwise it lists the runtime folders that exist beside the launcher.
RuntimeReading ReadRuntime(const SimWindows& run, const CheckOptions& options)
{
    RuntimeReading runtime;
    runtime.jreLocGiven = launcherState.jreLocGiven != 0;
    runtime.vendorDrovane = launcherState.vendorDrovane;
    runtime.vendorIbm = launcherState.vendorIbm;
    runtime.jvm64Bit = launcherState.jvm64Bit;
    // WinMain compares the disk number unless it refused a runtime first.
    runtime.refused = std::find(run.calls.begin(), run.calls.end(), "lstrcmpA") == run.calls.end();
    if (runtime.jreLocGiven) {
        if (const SimCapturedStart* start = ProbeStartOf(run)) {
            runtime.probeProgram = start->applicationName;
            runtime.probeCommandLine = start->commandLine;
        }
        // True only when a version text was supplied and the launcher named a probe program to
        // answer it. Text given to a run that never started a probe leaves this false.
        runtime.versionTextGiven = options.versionText.has_value() && !runtime.probeProgram.empty();
        return runtime;
    }
    // Rebuilds the launcher directory at the runtime-selection capacity the launcher uses. A
    // folder whose joined path does not fit kProbePathCapacity counts as absent rather than as an
    // error.
    std::string launcherDirectory = BuildLauncherDirectory(nullptr, kModuleNameCapacityRuntime);
    std::string probePath;
    for (std::string_view folder : kRuntimeFolders)
        if (JoinWithin(probePath, kProbePathCapacity, {launcherDirectory, folder}) && PathExists(probePath.c_str()))
            runtime.foldersPresent.push_back(std::string(folder.substr(1)));
    return runtime;
}

// The checks run in priority order. A wait on a process means the installer started even if other
// evidence exists. A process started but never waited on, with no earlier match, gives
// InstallerNotStarted. Anything unmatched falls through to PlatformRefused.
Outcome OutcomeOf(const SimWindows& run, const RuntimeReading& runtime, uint32_t exitCode)
{
    if (!run.waits.empty())
        return Outcome::InstallerStarted;
    if (exitCode == kExitFolderTooLong)
        return Outcome::FolderTooLong;
    if (runtime.refused)
        return Outcome::RuntimeRefused;
    if (!run.processes.empty())
        return Outcome::InstallerNotStarted;
    // Only the first message box is examined, and only its title decides a wrong-disk notice.
    if (!run.messageBoxes.empty() && run.messageBoxes.front().title == kNoticeTitle)
        return Outcome::WrongDiskNotice;
    return Outcome::PlatformRefused;
}

// These three exit codes are the ones counted as the built-in English notice in a NoticeReading.
bool IsEnglishNoticeCode(uint32_t code)
{
    return code == kExitNoticeNoLibrary || code == kExitNoticeNoString || code == kExitNoticeEmpty;
}

// A file the launcher opened by its path, spelled as the medium holds it:
// Windows finds a file whatever the letter case of the name asked for, and
// a report names the file (install\setupus.dll, asked as setupUS.dll).
std::string SpelledAsOnMedium(const Medium& medium, const std::string& path, std::string_view mediumRoot)
{
    // The path must be strictly longer than the root and begin with it, ignoring case; otherwise
    // it is returned as the launcher spelled it.
    if (path.size() <= mediumRoot.size() || !EqualsIgnoringCase(std::string_view(path).substr(0, mediumRoot.size()), mediumRoot))
        return path;
    const MediumEntry* entry = FindFile(medium, std::string_view(path).substr(mediumRoot.size()));
    bool ascii = entry != nullptr && std::all_of(entry->path.begin(), entry->path.end(),
                                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The medium's spelling replaces the tail only when the entry is found and its stored path is
    // all ASCII. The root prefix is kept as it stands in the asked path.
    return ascii ? path.substr(0, mediumRoot.size()) + entry->path : path;
}

}  // namespace

CaseReport PredictCase(const Medium& medium, const CheckOptions& options, int windowsBits)
{
    // Each case starts from a fresh simulation for this bitness and the options' language.
    PrepareSimulation(medium, options, windowsBits);
    uint32_t exitCode = RunWinMain();
    // The runtime's program is known once the launcher has named it; with a
    // version text for it to answer, the run is made again with it there.
    if (const SimCapturedStart* start = ProbeStartOf(Sim()); start != nullptr && options.versionText) {
        // Copied before PrepareSimulation, because that call runs ResetSim and the captured start
        // lives in the simulation being reset.
        std::string program = start->applicationName;
        PrepareSimulation(medium, options, windowsBits);
        // The second run finds the named program registered with the version text as its output,
        // so the probe gets an answer.
        SimAddProgram(program, {SimOutputChunk{1, *options.versionText}});
        exitCode = RunWinMain();
    }
    // Copied once here. SimFind and IsLibrary below still query the live simulation of this same
    // second run.
    const SimWindows run = Sim();

    CaseReport report;
    report.windowsBits = windowsBits;
    report.exitCode = exitCode;
    report.standardOutput = run.standardOutput;
    if (!run.messageBoxes.empty()) {
        report.boxTitle = run.messageBoxes.front().title;
        report.boxText = run.messageBoxes.front().text;
    }
    // Stopped before the command line was even read: nothing else ran.
    if (std::find(run.calls.begin(), run.calls.end(), "GetCommandLineA") == run.calls.end()) {
        report.outcome = Outcome::NotSpellable;
        return report;
    }
    report.runtime = ReadRuntime(run, options);
    report.outcome = OutcomeOf(run, report.runtime, exitCode);
    // A refused runtime returns before the flavour, disk number and platform fields are filled, so
    // they keep their defaults.
    if (report.runtime.refused)
        return report;

    // These launcher functions are called again after the run and read the same simulated state
    // that WinMain saw.
    report.flavour = std::string(ChooseInstallerFlavour());
    report.diskNumber = CheckDiskNumber(GetCommandLineDirectory(run.commandLine));
    if (report.outcome == Outcome::WrongDiskNotice) {
        // Every library load attempt is recorded. noticeLibrary is the first of them that exists
        // as a library in the simulation.
        report.librariesTried = run.libraryLoads;
        for (const std::string& name : run.libraryLoads)
            if (IsLibrary(name)) {
                report.noticeLibrary = SpelledAsOnMedium(medium, name, MediumRoot(options.launcherPath));
                break;
            }
        return report;
    }
    // The launch-time capacity is used here, unlike the runtime capacity in ReadRuntime. The
    // platform decision is recomputed from the medium's platform data and from whether the case is
    // 64-bit.
    std::string launcherDirectory = BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch);
    MediaPlatform platform = ReadMediaPlatform(launcherDirectory);
    report.platformChecked = true;
    report.decision = DecidePlatform(platform.platformId, platform.allow32On64, windowsBits == 64);
    // Only the first started process is reported.
    if (!run.processes.empty()) {
        report.childTried = true;
        report.childPath = run.processes.front().applicationName;
        report.childCommandLine = run.processes.front().commandLine;
        const SimEntry* installer = SimFind(report.childPath);
        // False when the started path is missing or names a folder.
        report.installerExists = installer != nullptr && !installer->folder;
    }
    return report;
}

// For each known language this prepares a fresh simulation without running WinMain, then calls
// ShowWrongDiskNotice directly with the given disk number. It uses the first entry of
// options.windowsBits, which must not be empty. Only langId differs between the copies of the
// options.
std::vector<NoticeReading> ReadNotices(const Medium& medium, const CheckOptions& options, std::string_view diskNumber)
{
    std::vector<NoticeReading> notices;
    for (const NoticeLanguage& language : NoticeLanguages()) {
        CheckOptions asked = options;
        asked.langId = language.langId;
        PrepareSimulation(medium, asked, asked.windowsBits.front());
        std::string directory = GetCommandLineDirectory(Sim().commandLine);
        NoticeReading notice;
        notice.suffix = std::string(language.suffix);
        notice.language = std::string(language.name);
        notice.langId = language.langId;
        // A user whose code page cannot spell the folder is stopped before
        // any notice, with the spelling box.
        notice.exitCode = Sim().moduleFileNameLost || Sim().commandLineLost
                              ? kExitNotSpellable
                              : ShowWrongDiskNotice(diskNumber, directory);
        notice.builtInEnglish = IsEnglishNoticeCode(notice.exitCode);
        // When the spelling was lost, no notice call ran and no library was loaded, so library
        // stays empty.
        for (const std::string& name : Sim().libraryLoads)
            if (IsLibrary(name)) {
                // The library is made readable in that language's encoding and relative to the
                // root.
                notice.library = ReadableMediumPath(SpelledAsOnMedium(medium, name, MediumRoot(options.launcherPath)),
                                                    MediumRoot(options.launcherPath),
                                                    EncodingForLanguage(language.langId));
                break;
            }
        notices.push_back(notice);
    }
    return notices;
}

// Gives the names the reports print. "unknown" is reached only by a value outside the enumerators.
std::string_view OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::RuntimeRefused:
        return "runtime-refused";
    case Outcome::WrongDiskNotice:
        return "wrong-disk-notice";
    case Outcome::PlatformRefused:
        return "platform-refused";
    case Outcome::InstallerStarted:
        return "installer-started";
    case Outcome::InstallerNotStarted:
        return "installer-not-started";
    case Outcome::NotSpellable:
        return "not-spellable";
    case Outcome::FolderTooLong:
        return "folder-too-long";
    }
    return "unknown";
}

std::string ReadableMediumPath(std::string_view path, std::string_view mediumRoot, TextEncoding encoding)
{
    // Read in UTF-8, where no byte of a longer character is a separator's.
    std::string readable = LauncherModuleName(ToUtf8(path, encoding));
    std::string root = LauncherModuleName(TypedToUtf8(mediumRoot, encoding));
    if (readable.size() > root.size() && EqualsIgnoringCase(readable.substr(0, root.size()), root))
        return readable.substr(root.size());
    return readable;
}
