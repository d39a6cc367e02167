// One disk checked: the launcher run on it once per Windows asked, its
// fields, files and names checked, and what the runs make of the disk.
#include <algorithm>

#include "core/directories.h"
#include "core/outcomes.h"
#include "core/text.h"
#include "launcher/launcher.h"
#include "media/layout.h"
#include "media/media.h"
#include "platform/sim/sim.h"
#include "platform/system.h"
#include "tools/mediacheck/checks/disk.h"
#include "tools/mediacheck/checks/fields.h"
#include "tools/mediacheck/checks/gate.h"
#include "tools/mediacheck/checks/manifest.h"
#include "tools/mediacheck/text/wording.h"
#include "tools/mediaset/mediaset.h"

namespace {

std::string WindowsName(int bits)
{
    return DecimalText(static_cast<unsigned long>(bits)) + "-bit Windows";
}

// What a run that started no installer did instead, as a clause.
std::string OutcomeClause(const CaseReport& one)
{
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

// Disk 1 must start an installer that exists on every Windows asked; an
// installer already found not to start (faulty) is not named again.
void JudgeFirstDisk(Report& report, const std::vector<std::string>& faulty)
{
    for (const CaseReport& one : report.cases) {
        if (one.outcome == Outcome::InstallerStarted)
            continue;
        std::string windows = WindowsName(one.windowsBits);
        std::string child = ReadableMediumPath(one.childPath, report.mediumRoot, report.encoding);
        if (one.childTried && one.installerExists &&
            std::any_of(faulty.begin(), faulty.end(),
                        [&](const std::string& path) { return EqualsIgnoringCase(path, child); }))
            continue;
        if (one.childTried && !one.installerExists)
            report.failures.push_back({"installer-missing", "On " + windows + " the launcher would start " + child +
                                                                ", which is not on the medium."});
        else if (one.childTried)
            report.failures.push_back({"installer-not-startable", "On " + windows + " the launcher would start " +
                                                                      child + ", which is not a program Windows can "
                                                                              "start."});
        else
            report.failures.push_back(
                {"disk-1-not-started",
                 "On " + windows + " no installer would start: " + OutcomeClause(one) + " (exit code " +
                     HexText(one.exitCode, 8) + ")." +
                     (one.outcome == Outcome::RuntimeRefused
                          ? " Ship a Java runtime on disk 1 (mediakit --runtime, into " + RuntimeFolder() +
                                "), or users must start setup.exe with -jreLoc and the folder of a Java runtime."
                          : std::string())});
    }
}

// A later disk must refuse with its notice on every Windows asked. Refused
// for want of a runtime, the user is refused but told the wrong thing.
void JudgeLaterDisk(Report& report)
{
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

// The gate ships signed files only: under --strict an unsigned launcher or
// notice library fails, unless a dry run lets it through (--allow-unsigned),
// which the verdict then says.
void CheckSigned(const Medium& medium, Report& report, const CheckOptions& options)
{
    std::vector<std::string> unsignedFiles;
    const MediumEntry* launcher = FindFile(medium, kLauncherFile);
    if (launcher != nullptr && report.launcherSha256 &&
        report.launcherFacts.authenticode.status == SignatureStatus::Unsigned)
        unsignedFiles.push_back(launcher->path);
    for (const LibraryReading& library : report.libraries)
        if (library.facts.authenticode.status == SignatureStatus::Unsigned)
            unsignedFiles.push_back(library.path);
    if (unsignedFiles.empty() || !options.strict)
        return;
    if (options.allowUnsigned) {
        report.unsignedAllowed = unsignedFiles;
        return;
    }
    report.failures.push_back({"unsigned", ListOf(unsignedFiles) + (unsignedFiles.size() == 1 ? " is" : " are") +
                                               " not signed: a release ships signed files only. Sign the kit "
                                               "(scripts/sign) and lay out the set from it; --allow-unsigned lets "
                                               "them through for a dry run."});
}

}  // namespace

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
    int expected = options.expectedDisk;
    // A disk label out of the ANSI calls' reach tells no disk (the run ends
    // with the folder too long): judged as the disk it was meant to be.
    report.firstDisk = report.diskNumber.empty() ? expected <= 1
                                                 : SysCompareStrings(report.diskNumber.c_str(), kFirstDiskNumber) == 0;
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
    if (options.windowsByMedium)
        asked.windowsBits = WindowsAccepted(report.platformId.text, report.allowLine != 0, report.windowsWhy);
    else
        report.windowsWhy = "as asked";
    report.windowsAsked = asked.windowsBits;
    CheckNames(medium, report);
    CheckTree(medium, report);
    CheckSizes(medium, report);
    FindTraps(medium, report);
    std::vector<std::string> faulty;
    if (report.firstDisk)
        faulty = CheckInstallerImages(medium, report);
    CheckLibraryImages(medium, report);
    if (options.kit) {
        report.kitFolder = options.kit->folder;
        CompareWithKit(medium, *options.kit, report);
        // Checked alone, the medium carries the kit's own findings; a set
        // carries them once for all its disks.
        if (options.setFolders.empty())
            report.failures.insert(report.failures.end(), options.kit->failures.begin(), options.kit->failures.end());
    }

    for (int bits : asked.windowsBits)
        report.cases.push_back(PredictCase(medium, asked, bits));
    if (report.firstDisk) {
        JudgeFirstDisk(report, faulty);
    } else {
        report.notices = ReadNotices(medium, asked, report.diskNumber);
        JudgeLaterDisk(report);
    }
    if (options.versionText && !report.cases.front().runtime.jreLocGiven &&
        report.cases.front().outcome != Outcome::NotSpellable)
        report.warnings.push_back({"version-text-unused", "A version text was given, but without a -jreLoc and a "
                                                          "location among the arguments no runtime is asked."});
    // Last, so that the launcher's own findings come first.
    CheckSigned(medium, report, options);
    CheckManifest(medium, report, options.setFolders.empty(), options.strict);
    report.ok = report.failures.empty();
    return report;
}
