// What makes a release gate of the prediction: the programs and libraries of
// a medium checked as the Windows loader checks them, the names a Windows
// medium can hold, the Windows a medium is checked for unless told, and the
// launcher and notice libraries compared with the kit the set came from.
#include <algorithm>

#include "core/text.h"
#include "media/layout.h"
#include "tools/mediacheck/checks/gate.h"
#include "tools/mediacheck/text/wording.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/windows_names.h"

namespace {

std::string Windows(int bits)
{
    // For 64 this gives "64-bit Windows", the form joined by ListOf in WindowsAccepted.
    return DecimalText(static_cast<unsigned long>(bits)) + "-bit Windows";
}

}  // namespace

// --- images ---------------------------------------------------------------------

void CheckLauncherImage(const Medium& medium, std::string_view fileName, Report& report)
{
    const MediumEntry* launcher = FindFile(medium, fileName);
    // A missing launcher is not reported here; FindTraps reports it as no-launcher.
    if (launcher == nullptr)
        return;
    std::string name(fileName);
    ImageCheck image = CheckImage(launcher->bytes, launcher->size);
    // When the image does not load, the machine, characteristics and subsystem are not consulted,
    // and the check stops after one failure.
    if (!image.loads) {
        report.failures.push_back({"launcher-not-program", name + " is not a program Windows can start: " +
                                                               image.fault + ". Copy the kit's setup.exe."});
        return;
    }
    std::string what;
    // The tests run in order, machine, then DLL, then subsystem, and only the first that applies
    // is reported.
    if (image.machine != kMachineI386)
        what = "an " + MachineName(image.machine) +
               " program, not the 32-bit one the launcher is: it does not start on 32-bit Windows, and on 64-bit "
               "Windows it takes itself for a program on 32-bit Windows and starts the 32-bit installer";
    else if ((image.characteristics & kCharacteristicDll) != 0)
        what = "a DLL, which Windows does not start as a program";
    else if (image.subsystem != kSubsystemWindowsGui)
        what = "a " + SubsystemName(image.subsystem) +
               " program, not the GUI program the launcher is: Windows opens a console window for it, or does not "
               "start it at all";
    if (!what.empty())
        report.failures.push_back({"launcher-not-32-bit-gui", name + " is " + what + ". Copy the kit's setup.exe."});
}

std::vector<std::string> CheckInstallerImages(const Medium& medium, Report& report)
{
    std::vector<std::string> faulty;
    // Both installers are checked in the same way, 32-bit first, so the returned list keeps that
    // order.
    for (int bits : {32, 64}) {
        // The path is written with single separators so it matches how the medium's entries are
        // named.
        std::string path = SingleSeparators(bits == 32 ? kInstaller32 : kInstaller64);
        const MediumEntry* installer = FindFile(medium, path);
        // An absent installer is not reported here; only installers that are present are judged.
        if (installer == nullptr)
            continue;
        ImageCheck image = CheckImage(installer->bytes, installer->size);
        std::string why;
        if (!image.loads)
            why = image.fault;
        else if ((image.characteristics & kCharacteristicDll) != 0)
            why = "it is a DLL, not a program";
        else if (image.subsystem != kSubsystemWindowsGui && image.subsystem != kSubsystemWindowsConsole)
            why = "it is no Windows program (its " + SubsystemName(image.subsystem) + ")";
        // An installer that cannot start is added to the returned list, and its machine is not
        // examined.
        if (!why.empty()) {
            faulty.push_back(path);
            report.failures.push_back({"installer-not-startable", path + " is not a program Windows can start: " +
                                                                      why + ". The launcher starts it from disk 1."});
            continue;
        }
        // Each folder has one fitting machine: i386 for the 32-bit installer and AMD64 for the
        // 64-bit one.
        uint16_t fits = bits == 32 ? kMachineI386 : kMachineAmd64;
        if (image.machine == fits)
            continue;
        faulty.push_back(path);
        std::string flavour = bits == 32 ? "32-bit" : "64-bit";
        report.failures.push_back(
            {"installer-wrong-machine",
             path + " is an " + MachineName(image.machine) + " program in the folder of the " + flavour +
                 " installer: " +
                 (bits == 32 ? "32-bit Windows does not start it, and the launcher starts this one there (and on "
                               "64-bit Windows for a 32-bit Java runtime or a medium for 32-bit Windows)"
                             : "the launcher starts this one on 64-bit Windows as the 64-bit installer, with a "
                               "64-bit Java runtime") +
                 ". Put the product's " + flavour + " installer there."});
    }
    // The caller receives every path that failed either test, whether it cannot start or has the
    // wrong machine.
    return faulty;
}

void CheckLibraryImages(const Medium& medium, Report& report)
{
    for (const LibraryReading& library : medium.libraries) {
        const MediumEntry* entry = FindFile(medium, library.path);
        // One that is no PE file at all is warned about with what the user
        // then gets (library-not-loadable).
        if (entry == nullptr || !library.image)
            continue;
        std::string_view language = LanguageOfSuffix(library.suffix);
        std::string what = library.path + " (" +
                           (language.empty() ? "no language the launcher asks for" : std::string(language)) + ")";
        // The test reads the bytes held for the entry, which may be fewer than its size when the
        // file was cut.
        ImageCheck image = CheckImage(entry->bytes, entry->size);
        // At most one warning per library: a damaged image is not also tested for the DLL flag.
        if (!image.loads)
            report.warnings.push_back({"library-damaged", what + " is not an image Windows loads as it is: " +
                                                              image.fault +
                                                              ". Its users may get the English notice; copy the "
                                                              "kit's library."});
        else if ((image.characteristics & kCharacteristicDll) == 0)
            report.warnings.push_back({"library-not-dll", what + " is a program, not a DLL: a notice library holds "
                                                                 "the notice's string table and nothing else. Copy "
                                                                 "the kit's library."});
    }
}

// --- names ----------------------------------------------------------------------

void CheckNames(const Medium& medium, Report& report)
{
    std::vector<std::string> paths;
    // Host paths are judged, so names the host keeps but Windows would lose or rename are caught.
    for (const MediumEntry& entry : medium.entries)
        paths.push_back(entry.hostPath);
    // Each fault CheckWindowsPaths returns becomes one failure, carrying that fault's own code.
    for (const WindowsPathFault& fault : CheckWindowsPaths(paths))
        report.failures.push_back({std::string(fault.code), ShownName(fault.path) + ": " + fault.why +
                                                                ". A copy of the disk on Windows loses or renames "
                                                                "it; rename it where the set is laid out."});
}

void CheckTree(const Medium& medium, Report& report)
{
    // Each link is its own failure, and links are reported whatever they point to.
    for (const std::string& link : medium.links)
        report.failures.push_back({"link-on-disk", ShownName(link) +
                                                       " is a symbolic link: a disc or a copy on Windows holds the "
                                                       "file it points to or nothing, not what was checked here. "
                                                       "Put the file itself there (mediakit does)."});
    // Each unreadable path is its own failure, since nothing inside it could be checked.
    for (const std::string& path : medium.unreadable)
        report.failures.push_back({"unreadable", ShownName(path) +
                                                     " cannot be read here, so nothing in it was checked. Make it "
                                                     "readable (or remove it) and check the disk again."});
}

void CheckSizes(const Medium& medium, Report& report)
{
    // A cut entry is one whose held bytes are fewer than its size, so the checks based on those
    // bytes may be wrong.
    for (const MediumEntry& entry : medium.entries)
        if (entry.cut)
            report.failures.push_back(
                {"file-too-large", entry.path + " has " + std::to_string(entry.size) + " bytes, of which " +
                                       std::to_string(entry.bytes.size()) +
                                       " are read: what is told of it may not hold. The launcher's data files "
                                       "and notice libraries, and setup.exe, take some kilobytes each."});
}

// --- the Windows asked ------------------------------------------------------------

std::vector<int> WindowsAccepted(std::string_view platformId, bool allow32On64, std::string& why)
{
    std::vector<int> accepted;
    std::vector<std::string> names;
    // Each width is accepted unless DecidePlatform refuses it there; the allow line is passed as 1
    // or 0.
    for (int bits : {32, 64})
        if (DecidePlatform(platformId, allow32On64 ? 1 : 0, bits == 64) != PlatformDecision::Refuse) {
            accepted.push_back(bits);
            names.push_back(Windows(bits));
        }
    std::string id = "the platform id \"" + std::string(platformId) + "\"";
    // The allow line is named only for the 32-bit id, the one id whose wording mentions it.
    if (platformId == kPlatformId32)
        id += allow32On64 ? " with the allow line" : " without the allow line";
    // An id refused everywhere still yields both widths, so that cases run and show the refusal on
    // each.
    if (accepted.empty()) {
        why = id + " is accepted on no Windows, so both are checked";
        return {32, 64};
    }
    // The word "only" is added when just one width is accepted.
    why = id + " is accepted on " + ListOf(names) + (accepted.size() == 1 ? " only" : "");
    return accepted;
}

void CompareWithKit(const Medium& medium, const Kit& kit, Report& report)
{
    // Every launcher and library of the disk of the kit's version, whatever
    // else differs: a file from another build or version says so.
    auto version = [&](const std::string& path, const PeFacts& facts) {
        // A kit without a version skips these version checks, while the hash comparisons below
        // still run.
        if (kit.version.empty())
            return;
        // VersionFault returns an empty text when the file's version matches the kit's.
        if (std::string fault = VersionFault(facts, kit.version); !fault.empty())
            report.failures.push_back({"kit-version-differs", path + " " + fault + ", not the kit's version " +
                                                                  kit.version +
                                                                  ": a file from another build or version. Lay out "
                                                                  "the set again from the kit."});
    };
    // The launcher's version is checked only when its SHA-256 was taken, as with its hash
    // comparison below.
    if (medium.launcherSha256)
        version(std::string(kLauncherFile), medium.launcherFacts);
    for (const LibraryReading& library : medium.libraries)
        version(library.path, library.facts);
    if (medium.launcherSha256 && *medium.launcherSha256 != kit.launcher.sha256) {
        // The likeliest reason: a set laid out from the signed kit checked
        // against the unsigned one it was signed from, or the other way.
        bool diskSigned = medium.launcherFacts.signature;
        // The signed state on each side chooses the advice; when both agree the generic advice is
        // given.
        std::string why = diskSigned && !kit.launcherSigned
                              ? " The disk's copy is signed and the kit's is not: give the signed kit (--kit) the "
                                "set was laid out from."
                          : !diskSigned && kit.launcherSigned
                              ? " The kit's copy is signed and the disk's is not: lay out the set again from the "
                                "signed kit."
                              : " Lay out the set again from the kit (mediakit).";
        report.failures.push_back({"kit-launcher-differs", std::string(kLauncherFile) + " (SHA-256 " +
                                                               *medium.launcherSha256 + ") differs from the kit's " +
                                                               KitName(kit, kit.launcher.path) + " (SHA-256 " +
                                                               kit.launcher.sha256 + ")." + why});
    }
    // Kit paths use '/' and are turned into '\' before being compared, without regard to case,
    // with the disk's paths.
    for (const KitPart& library : kit.libraries) {
        std::string onDisk = library.path;
        std::replace(onDisk.begin(), onDisk.end(), '/', '\\');
        auto found = std::find_if(medium.libraries.begin(), medium.libraries.end(),
                                  [&](const LibraryReading& reading) { return EqualsIgnoringCase(reading.path, onDisk); });
        if (found == medium.libraries.end())
            report.failures.push_back({"kit-library-missing", "The kit's " + onDisk +
                                                                  " is not on this disk: its users get another "
                                                                  "notice than the kit's. Copy it from " +
                                                                  KitName(kit, library.path) + "."});
        else if (found->sha256 != library.sha256)
            report.failures.push_back({"kit-library-differs", found->path + " (SHA-256 " + found->sha256 +
                                                                  ") differs from the kit's " +
                                                                  KitName(kit, library.path) + " (SHA-256 " +
                                                                  library.sha256 + ")."});
    }
    // This pass runs the other way, disk to kit, so a library on the disk that the kit lacks is
    // reported even when every kit library matched.
    for (const LibraryReading& reading : medium.libraries) {
        bool known = std::any_of(kit.libraries.begin(), kit.libraries.end(), [&](const KitPart& library) {
            std::string onDisk = library.path;
            std::replace(onDisk.begin(), onDisk.end(), '/', '\\');
            return EqualsIgnoringCase(reading.path, onDisk);
        });
        if (!known)
            report.failures.push_back({"kit-library-unknown", reading.path +
                                                                  " is a notice library the kit does not have: the "
                                                                  "launcher shows its string 1 to its users. Remove "
                                                                  "it, or lay out the set from the kit that has it."});
    }
}
