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
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediaset/mediaset.h"

namespace {

// Each call in this file follows a PrepareSimulation, so WinMain runs in a simulated Windows set
// up for the case at hand. Its int result is taken as the unsigned exit code that the report
// prints as eight hex digits and compares with the kExit constants.
uint32_t RunWinMain()
{
    // Both instance handles and the command-line argument are null and the show flag is 1. The
    // launcher fetches its command line itself, and the call log records that as GetCommandLineA,
    // which PredictCase tests for.
    return static_cast<uint32_t>(WinMain(nullptr, nullptr, nullptr, 1));
}

// The start the version probe asked for: program and command line.
const SimCapturedStart* ProbeStartOf(const SimWindows& run)
{
    // Only the first captured start counts. When the run captured none, no runtime was probed and
    // the result is null, which every caller tests before reading it.
    return run.capturedStarts.empty() ? nullptr : &run.capturedStarts.front();
}

// A loaded name counts only when the simulated file system holds an entry under it marked as a
// library. Names with no entry, or an unmarked one, are passed over, so the first load that
// reached a marked library is the one reported.
bool IsLibrary(std::string_view path)
{
    const SimEntry* entry = SimFind(path);
    return entry != nullptr && entry->library;
}

// Reads launcherState as the last run left it, so it belongs right after that run and before any
// further PrepareSimulation. With -jreLoc it records the probe the launcher started; without it,
// it records which runtime folders exist beside the launcher.
RuntimeReading ReadRuntime(const SimWindows& run, const CheckOptions& options)
{
    RuntimeReading runtime;
    // Any nonzero value in launcherState counts as a given -jreLoc.
    runtime.jreLocGiven = launcherState.jreLocGiven != 0;
    runtime.vendorDrovane = launcherState.vendorDrovane;
    runtime.vendorIbm = launcherState.vendorIbm;
    runtime.jvm64Bit = launcherState.jvm64Bit;
    // WinMain compares the disk number unless it refused a runtime first.
    runtime.refused = std::find(run.calls.begin(), run.calls.end(), "lstrcmpA") == run.calls.end();
    if (runtime.jreLocGiven) {
        // With -jreLoc the function returns before the runtime folders are looked at, so
        // foldersPresent stays empty in this case.
        if (const SimCapturedStart* start = ProbeStartOf(run)) {
            runtime.probeProgram = start->applicationName;
            runtime.probeCommandLine = start->commandLine;
        }
        // Holds only when a version text was supplied and the launcher did start a probe that
        // could answer it. A version text with no probe leaves it false.
        runtime.versionTextGiven = options.versionText.has_value() && !runtime.probeProgram.empty();
        return runtime;
    }
    // The directory is built with the capacity the runtime search uses. A folder whose joined path
    // does not fit kProbePathCapacity counts as absent. The first character of each
    // kRuntimeFolders entry is dropped before it is recorded.
    std::string launcherDirectory = BuildLauncherDirectory(nullptr, kModuleNameCapacityRuntime);
    std::string probePath;
    for (std::string_view folder : kRuntimeFolders)
        if (JoinWithin(probePath, kProbePathCapacity, {launcherDirectory, folder}) && PathExists(probePath.c_str()))
            runtime.foldersPresent.push_back(std::string(folder.substr(1)));
    return runtime;
}

// The order of the tests decides the outcome. Any wait means the installer ran, whatever else
// happened. The folder-too-long code comes before refused: a run that stops there may never call
// lstrcmpA and would otherwise read as refused. A process with no wait is an installer that did
// not start, even if a box was also shown. Only a first box with the notice title is the notice;
// anything else falls to PlatformRefused.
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
    if (!run.messageBoxes.empty() && run.messageBoxes.front().title == kNoticeTitle)
        return Outcome::WrongDiskNotice;
    return Outcome::PlatformRefused;
}

}  // namespace

// Yields one case for one Windows bitness. The run is repeated only when the first run captured a
// probe and a version text is set. That second run adds the named program so that the probe gets
// its answer.
CaseReport PredictCase(const Medium& medium, const CheckOptions& options, int windowsBits)
{
    PrepareSimulation(medium, options, windowsBits);
    uint32_t exitCode = RunWinMain();
    // The runtime's program is known once the launcher has named it; with a
    // version text for it to answer, the run is made again with it there.
    if (const SimCapturedStart* start = ProbeStartOf(Sim()); start != nullptr && options.versionText) {
        std::string program = start->applicationName;
        // Prepared afresh, so the second run starts from the same state as the first rather than
        // from what the first left behind.
        PrepareSimulation(medium, options, windowsBits);
        SimAddProgram(program, {SimOutputChunk{1, *options.versionText}});
        exitCode = RunWinMain();
    }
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
        // Decided before any runtime reading, so report.runtime keeps its defaults and no later
        // field is filled.
        report.outcome = Outcome::NotSpellable;
        return report;
    }
    report.runtime = ReadRuntime(run, options);
    report.outcome = OutcomeOf(run, report.runtime, exitCode);
    // After a runtime refusal the flavour, disk number and platform stay unset, since the launcher
    // never compared the disk.
    if (report.runtime.refused)
        return report;

    report.flavour = std::string(ChooseInstallerFlavour());
    // The launcher's own functions run here outside WinMain, against the simulation as the run
    // left it, and read the disk as the launcher does.
    report.diskNumber = CheckDiskNumber(GetCommandLineDirectory(run.commandLine));
    // librariesTried keeps every load in order, hits and misses alike. noticeLibrary is the first
    // hit, the one whose notice was shown.
    if (report.outcome == Outcome::WrongDiskNotice) {
        report.librariesTried = run.libraryLoads;
        for (const std::string& name : run.libraryLoads)
            if (IsLibrary(name)) {
                report.noticeLibrary = name;
                break;
            }
        return report;
    }
    // The platform is only read on runs that got past both the runtime and the disk check.
    // platformChecked marks that decision as meaningful.
    std::string launcherDirectory = BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch);
    MediaPlatform platform = ReadMediaPlatform(launcherDirectory);
    report.platformChecked = true;
    report.decision = DecidePlatform(platform.platformId, platform.allow32On64, windowsBits == 64);
    if (!run.processes.empty()) {
        report.childTried = true;
        report.childPath = run.processes.front().applicationName;
        report.childCommandLine = run.processes.front().commandLine;
        // False both when nothing is at the child's path and when a folder is there.
        const SimEntry* installer = SimFind(report.childPath);
        report.installerExists = installer != nullptr && !installer->folder;
    }
    return report;
}

namespace {

// For example, 64 gives "64-bit Windows".
std::string WindowsName(int bits)
{
    return DecimalText(static_cast<unsigned long>(bits)) + "-bit Windows";
}

// What a run that started no installer did instead, as a clause.
std::string OutcomeClause(const CaseReport& one)
{
    // InstallerStarted, and any value outside the enumeration, fall through to the default wording
    // below the switch.
    switch (one.outcome) {
    case Outcome::RuntimeRefused:
        return "it refuses for want of a Java runtime";
    case Outcome::WrongDiskNotice:
        return "it shows the wrong-disk notice, as for disk \"" + one.diskNumber + "\"";
    case Outcome::PlatformRefused:
        return "it refuses the medium as built for another platform";
    case Outcome::InstallerNotStarted:
        return "the installer cannot be started";
    case Outcome::NotSpellable:
        return "it stops at once: its path or the command line holds characters the code page cannot spell";
    case Outcome::FolderTooLong:
        return "it refuses: the paths of the medium's files are too long for the ANSI calls";
    case Outcome::InstallerStarted:
        break;
    }
    return "it starts the installer";
}

bool IsEnglishNoticeCode(uint32_t code)
{
    // These are the codes that ReadNotices flags as builtInEnglish, and JudgeLaterDisk groups them
    // for its warning.
    return code == kExitNoticeNoLibrary || code == kExitNoticeNoString || code == kExitNoticeEmpty;
}

// Disk 1 must start an installer that exists on every Windows asked; an
// installer already found not to start (faulty) is not named again.
void JudgeFirstDisk(Report& report, const std::vector<std::string>& faulty)
{
    // Each case that started no installer gives at most one failure. The child path is first made
    // relative to the medium root and readable, so that it can be matched, letter case ignored,
    // against the faulty installers.
    for (const CaseReport& one : report.cases) {
        if (one.outcome == Outcome::InstallerStarted)
            continue;
        std::string windows = WindowsName(one.windowsBits);
        std::string child = ReadableMediumPath(one.childPath, report.mediumRoot, report.encoding);
        // An existing installer already listed by CheckInstallerImages is skipped, so its fault is
        // reported once and not again per Windows.
        if (one.childTried && one.installerExists &&
            std::any_of(faulty.begin(), faulty.end(),
                        [&](const std::string& path) { return EqualsIgnoringCase(path, child); }))
            continue;
        // A tried child that is missing gives installer-missing. A tried child that exists gives
        // installer-not-startable. No child at all gives disk-1-not-started, with the outcome
        // clause and the exit code.
        if (one.childTried && !one.installerExists)
            report.failures.push_back({"installer-missing", "On " + windows + " the launcher would start " + child +
                                                                ", which is not on the medium."});
        else if (one.childTried)
            report.failures.push_back({"installer-not-startable", "On " + windows + " the launcher would start " +
                                                                      child + ", which is not a program Windows can "
                                                                              "start."});
        else
            report.failures.push_back({"disk-1-not-started", "On " + windows + " no installer would start: " +
                                                                 OutcomeClause(one) + " (exit code " +
                                                                 HexText(one.exitCode, 8) + ")."});
    }
}

// A later disk must refuse with its notice on every Windows asked. Refused
// for want of a runtime, the user is refused but told the wrong thing.
void JudgeLaterDisk(Report& report)
{
    // A runtime refusal is no failure here. However many cases refuse that way, they give a single
    // warning after the loop.
    bool runtimeRefused = false;
    for (const CaseReport& one : report.cases) {
        if (one.outcome == Outcome::WrongDiskNotice)
            continue;
        if (one.outcome == Outcome::RuntimeRefused) {
            runtimeRefused = true;
            continue;
        }
        report.failures.push_back({"later-disk-not-refused", "On " + WindowsName(one.windowsBits) +
                                                                 " the launcher would not show the wrong-disk notice "
                                                                 "of disk \"" + report.diskNumber + "\": " +
                                                                 OutcomeClause(one) + " (exit code " +
                                                                 HexText(one.exitCode, 8) + ")."});
    }
    if (runtimeRefused)
        report.warnings.push_back(
            {"later-disk-without-runtime",
             "This disk has none of the five runtime folders, and the launcher looks for a Java runtime before it "
             "reads the disk number: a user who starts it without -jreLoc is told \"Provide the JDK/JRE location\" "
             "instead of being sent to disk 1. Add a folder " + RuntimeFolder() +
                 " to the disk (it may be empty; mediakit puts a note in it)."});
    // The languages by the exit code their English notice gives.
    std::vector<std::pair<uint32_t, std::vector<std::string>>> english;
    // Groups the languages by the exit code of their English notice, in first-seen order. For
    // example, two languages with code A and one with code B give "Users of X and Y (exit code A)
    // and of Z (exit code B)".
    for (const NoticeReading& notice : report.notices) {
        if (!notice.builtInEnglish)
            continue;
        auto same = std::find_if(english.begin(), english.end(),
                                 [&](const auto& group) { return group.first == notice.exitCode; });
        if (same == english.end())
            english.push_back({notice.exitCode, {notice.language}});
        else
            same->second.push_back(notice.language);
    }
    // No language gets the English notice, so there is no warning.
    if (english.empty())
        return;
    std::string users;
    for (size_t i = 0; i < english.size(); ++i)
        users += (i == 0 ? "" : " and of ") + ListOf(english[i].second) + " (exit code " +
                 HexText(english[i].first, 8) + ")";
    report.warnings.push_back({"notice-in-english",
                               "Users of " + users +
                                   " get the launcher's built-in English notice on this disk: it has no library that "
                                   "gives their notice, neither install\\setup<suffix>.dll for their language nor "
                                   "the fallback " + std::string(kFallbackResourceLibrary) +
                                   ". Copy the kit's install\\setup*.dll onto every disk."});
}

}  // namespace

// For each notice language, a fresh simulation with that langId on the first Windows asked, so
// windowsBits must not be empty. ShowWrongDiskNotice is called directly, not through WinMain, with
// the disk number given once for all languages; its result is the exit code.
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
        for (const std::string& name : Sim().libraryLoads)
            if (IsLibrary(name)) {
                // Shown relative to the medium root, in the encoding of this language rather than
                // of the language checked.
                notice.library =
                    ReadableMediumPath(name, MediumRoot(options.launcherPath), EncodingForLanguage(language.langId));
                break;
            }
        notices.push_back(notice);
    }
    return notices;
}

// The steps run in a fixed order. A first simulation yields the suffix and disk number.
// ReadMediumFields runs before WindowsAccepted reads report.platformId and report.allowLine. The
// image checks run before the prediction, because JudgeFirstDisk needs their list of faulty
// installers.
Report CheckMedium(const Medium& medium, const CheckOptions& given)
{
    // The launcher path as typed may be in the language's code page (the
    // Windows build reads an argument so where the code page spells it):
    // read by character there once, and UTF-8 from then on, where no byte of
    // a longer character is a separator's.
    CheckOptions options = given;
    options.launcherPath = TypedToUtf8(given.launcherPath, EncodingForLanguage(given.langId));
    Report report;
    report.folder = medium.folder;
    report.launcherPath = options.launcherPath;
    report.mediumRoot = MediumRoot(options.launcherPath);
    report.arguments = options.arguments;
    report.launcherPathQuoted = options.launcherPathQuoted;
    report.commandLine = options.commandLine ? *options.commandLine
                                             : LauncherCommandLine(options.launcherPath, options.launcherPathQuoted,
                                                                   options.arguments);
    report.langId = options.langId;
    report.encoding = EncodingForLanguage(options.langId);
    report.libraries = medium.libraries;
    report.launcherSha256 = medium.launcherSha256;
    report.launcherFacts = medium.launcherFacts;
    report.expectedDisk = options.expectedDisk;

    PrepareSimulation(medium, options, options.windowsBits.front());
    report.languageSuffix = std::string(GetLanguageSuffix());
    // The disk the medium is, as the launcher reads and compares it.
    report.diskNumber = CheckDiskNumber(GetCommandLineDirectory(Sim().commandLine));
    // With no disk number, an expected 0 or 1 counts as disk 1 and, for example, 2 as a later
    // disk. Otherwise SysCompareStrings returning 0 against kFirstDiskNumber makes it disk 1.
    int expected = options.expectedDisk;
    // A disk label out of the ANSI calls' reach tells no disk (the run ends
    // with the folder too long): judged as the disk it was meant to be.
    report.firstDisk = report.diskNumber.empty() ? expected <= 1
                                                 : SysCompareStrings(report.diskNumber.c_str(), kFirstDiskNumber) == 0;
    // An expected 0 asks nothing. For 1, only firstDisk is tested. Otherwise the texts must match
    // exactly: expecting 3 with a disk read as "03" fails, since "03" differs from "3".
    if (expected > 0 && !report.diskNumber.empty() && (expected == 1 ? !report.firstDisk
                                       : report.diskNumber != DecimalText(static_cast<unsigned long>(expected))))
        report.failures.push_back({"disk-number-unexpected",
                                   std::string(kDiskLabelFile) + " makes this disk \"" + report.diskNumber +
                                       "\" as setup.exe reads it, but disk " +
                                       DecimalText(static_cast<unsigned long>(expected)) + " was expected" +
                                       (expected == 1 ? " (--expect-disk N checks a later disk of a set)." : ".")});
    ReadMediumFields(report);
    // Unless told, the Windows the medium says it is for.
    CheckOptions asked = options;
    report.windowsByMedium = options.windowsByMedium;
    // With windowsByMedium, the bitnesses come from the medium's platform and allow line, and
    // windowsWhy is filled there. Otherwise the given list stands, with the reason "as asked".
    if (options.windowsByMedium)
        asked.windowsBits = WindowsAccepted(report.platformId.text, report.allowLine != 0, report.windowsWhy);
    else
        report.windowsWhy = "as asked";
    report.windowsAsked = asked.windowsBits;
    CheckNames(medium, report);
    CheckSizes(medium, report);
    FindTraps(medium, report);
    std::vector<std::string> faulty;
    if (report.firstDisk)
        faulty = CheckInstallerImages(medium, report);
    CheckLibraryImages(medium, report);
    // The kit's own failures are added only when no set folders are given, so a set carries them
    // once.
    if (options.kit) {
        report.kitFolder = options.kit->folder;
        CompareWithKit(medium, *options.kit, report);
        // Checked alone, the medium carries the kit's own findings; a set
        // carries them once for all its disks.
        if (options.setFolders.empty())
            report.failures.insert(report.failures.end(), options.kit->failures.begin(), options.kit->failures.end());
    }

    // One case per bitness, in the order asked. The warning below reads cases.front(), so the list
    // must not be empty.
    for (int bits : asked.windowsBits)
        report.cases.push_back(PredictCase(medium, asked, bits));
    if (report.firstDisk) {
        JudgeFirstDisk(report, faulty);
    } else {
        report.notices = ReadNotices(medium, asked, report.diskNumber);
        JudgeLaterDisk(report);
    }
    // Judged on the first case only: it needs a version text, no -jreLoc, and a run that got as
    // far as reading its command line.
    if (options.versionText && !report.cases.front().runtime.jreLocGiven &&
        report.cases.front().outcome != Outcome::NotSpellable)
        report.warnings.push_back({"version-text-unused", "A version text was given, but without a -jreLoc and a "
                                                          "location among the arguments no runtime is asked."});
    // Warnings never affect ok; only failures do.
    report.ok = report.failures.empty();
    return report;
}

// An empty list gives "", one item gives "a", two give "a and b", and three give "a, b and c".
std::string ListOf(const std::vector<std::string>& items)
{
    std::string list;
    for (size_t i = 0; i < items.size(); ++i)
        list.append(i == 0 ? "" : i + 1 == items.size() ? " and " : ", ").append(items[i]);
    return list;
}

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
    // Reached only for a value outside the enumeration.
    return "unknown";
}

// Both the path and the root pass through LauncherModuleName in UTF-8. The root is stripped only
// when the path is strictly longer and starts with it, letter case ignored. A path equal to the
// root therefore comes back whole, not empty.
std::string ReadableMediumPath(std::string_view path, std::string_view mediumRoot, TextEncoding encoding)
{
    // Read in UTF-8, where no byte of a longer character is a separator's.
    std::string readable = LauncherModuleName(ToUtf8(path, encoding));
    std::string root = LauncherModuleName(TypedToUtf8(mediumRoot, encoding));
    if (readable.size() > root.size() && EqualsIgnoringCase(readable.substr(0, root.size()), root))
        return readable.substr(root.size());
    return readable;
}
