// What makes a release gate of the prediction: the programs and libraries of
// a medium checked as the Windows loader checks them, the names a Windows
// medium can hold, the Windows a medium is checked for unless told, and the
// launcher and notice libraries compared with the kit the set came from.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/text.h"
#include "media/layout.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/sha256.h"
#include "tools/mediaset/windows_names.h"

namespace fs = std::filesystem;

namespace {

// The checksum list is looked for at the kit folder's root.
constexpr std::string_view kChecksumsFile = "SHA256SUMS";

// A name from a listing in double quotes, its control characters written as
// \xHH so that a report line stays one line.
std::string Shown(std::string_view name)
{
    std::string shown = "\"";
    for (char c : name) {
        // Bytes of 0x80 and above are kept as they are, so multi-byte names pass through
        // unchanged. Only C0 controls and 0x7F are escaped.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            shown += "\\x" + HexText(byte, 2).substr(2);
        else
            shown += c;
    }
    return shown + "\"";
}

std::string Windows(int bits)
{
    return DecimalText(static_cast<unsigned long>(bits)) + "-bit Windows";
}

// The SHA-256 of a file read as a stream; nothing when it cannot be read.
std::optional<std::string> FileSha256(const fs::path& path)
{
    // The file is read in 64 KiB blocks, so a file of any size is hashed without being held whole.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    Sha256 sha;
    Sha256Begin(sha);
    char block[65536];
    // The last read stops at end of file, but gcount still gives the bytes it got, so the tail is
    // hashed before the loop ends. A read of zero bytes adds nothing.
    while (file) {
        file.read(block, sizeof block);
        Sha256Add(sha, std::string_view(block, static_cast<size_t>(file.gcount())));
    }
    // Only bad() counts as an error; end of file sets eof and fail, which is the normal way out of
    // the loop.
    if (file.bad())
        return std::nullopt;
    return Sha256End(sha);
}

// A digest as sha256sum reads it, in either letter case; lower case, as
// Sha256End writes it, or empty when it is none.
std::string DigestOf(std::string_view text)
{
    // Any character other than 0-9, a-f or A-F gives empty. Length is not checked here;
    // CheckChecksums requires each line to be at least 67 characters long.
    std::string digest;
    for (char c : text) {
        char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
        if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f')))
            return {};
        digest += lower;
    }
    return digest;
}

// A path SHA256SUMS may name: relative, inside the kit.
bool IsKitPath(std::string_view path)
{
    // Absolute paths are refused, and every '/'-separated part must be non-empty and neither "."
    // nor "..". So "a//b", "a/" and "../x" are refused and "x/y.dll" is accepted. The loop runs
    // until start passes the size, so a trailing '/' yields an empty last part and is refused. A
    // backslash is no separator here.
    if (path.empty() || path.front() == '/')
        return false;
    for (size_t start = 0; start <= path.size();) {
        size_t end = std::min(path.find('/', start), path.size());
        std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string KitName(const Kit& kit, std::string_view path)
{
    // Joins the kit folder and the path, for messages.
    return (fs::path(kit.folder) / std::string(path)).string();
}

// SHA256SUMS as sha256sum -c --strict reads it: one line per file, its
// digest, a space, a space or '*', the path.
void CheckChecksums(Kit& kit)
{
    fs::path sums = fs::path(kit.folder) / std::string(kChecksumsFile);
    std::ifstream file(sums, std::ios::binary);
    std::string text;
    if (file) {
        char block[65536];
        // The size is tested before each block, so text may pass kWholeFileLimit by up to one
        // block; anything beyond is not read.
        while (file && text.size() < kWholeFileLimit) {
            file.read(block, sizeof block);
            text.append(block, static_cast<size_t>(file.gcount()));
        }
    }
    // is_open is tested rather than the stream state, because a read that reaches end of file
    // leaves the stream false. A file that cannot be opened and one with a read error both give
    // kit-checksums-missing.
    if (!file.is_open() || file.bad()) {
        kit.failures.push_back({"kit-checksums-missing", "The kit " + kit.folder + " has no readable " +
                                                             std::string(kChecksumsFile) +
                                                             ": what it holds cannot be told from what was "
                                                             "reviewed. scripts/build and scripts/sign write it."});
        return;
    }
    std::vector<std::string> listed;
    size_t lineNumber = 0;
    // A last line without '\n' is still read. After a final '\n', start equals the size and the
    // loop ends without an empty line.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        std::string where = sums.string() + " line " + DecimalText(lineNumber);
        // A line holds 64 hex digits, a space at position 64, a space or '*' at position 65, and
        // the path from position 66. So 67 characters is the shortest line, with a one-character
        // path: for example "<64 digits>  setup.exe".
        std::string digest = DigestOf(line.substr(0, 64));
        if (line.size() < 67 || digest.empty() || line[64] != ' ' ||
            (line[65] != ' ' && line[65] != '*') || !IsKitPath(line.substr(66))) {
            kit.failures.push_back({"kit-checksums-malformed",
                                    where + " is not a SHA-256 digest, two characters and a path inside the kit: " +
                                        Shown(line.substr(0, 120)) + "."});
            // A malformed line adds nothing to listed, so a kit file named only there is also
            // reported below as unlisted.
            continue;
        }
        std::string path(line.substr(66));
        listed.push_back(path);
        // Each listed file is hashed anew; only a match counts in checksumsChecked.
        std::optional<std::string> sha = FileSha256(fs::path(kit.folder) / path);
        if (!sha)
            kit.failures.push_back({"kit-file-missing", where + " names " + Shown(path) +
                                                            ", which the kit does not hold (or which cannot be read)."});
        else if (*sha != digest)
            kit.failures.push_back({"kit-checksum-mismatch",
                                    KitName(kit, path) + " has SHA-256 " + *sha + ", but " + where + " lists " +
                                        digest +
                                        ": the file changed after the checksums were written."});
        else
            ++kit.checksumsChecked;
    }
    // Paths are compared exactly, with the '/' separators and letter case that KitPart paths hold
    // as LoadKit builds them.
    std::vector<const KitPart*> files = {&kit.launcher};
    for (const KitPart& library : kit.libraries)
        files.push_back(&library);
    for (const KitPart* kitFile : files)
        if (std::find(listed.begin(), listed.end(), kitFile->path) == listed.end())
            kit.failures.push_back({"kit-file-unlisted", KitName(kit, kitFile->path) + " is not listed in " +
                                                             sums.string() +
                                                             ": nothing tells it from a file put there later."});
}

// The file whole, up to kWholeFileLimit bytes (the kit's files take some
// kilobytes each); nothing when it cannot be read.
std::optional<std::string> ReadKitFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes;
    char block[65536];
    // Reading stops at the first block that takes the size past kWholeFileLimit.
    while (file && bytes.size() <= kWholeFileLimit) {
        file.read(block, sizeof block);
        bytes.append(block, static_cast<size_t>(file.gcount()));
    }
    if (file.bad())
        return std::nullopt;
    return bytes;
}

// What of a file's version information is not the version: its fixed file
// and product versions, and its "FileVersion" and "ProductVersion" strings,
// each present and equal to it. Empty when all are.
std::string VersionFault(const PeFacts& facts, std::string_view version)
{
    // Without a fixed file version, nothing else is examined. As an example, take version "1.2", a
    // product version of "1.3" and no "ProductVersion" string: others holds "product version 1.3"
    // and "no \"ProductVersion\"", and these are joined by ListOf into one sentence.
    if (!facts.fileVersion)
        return "carries no version information";
    std::vector<std::string> others;
    auto compare = [&](std::string_view what, const std::optional<std::string>& value) {
        if (!value)
            others.push_back("no " + std::string(what));
        else if (*value != version)
            others.push_back(std::string(what) + " " + *value);
    };
    compare("file version", facts.fileVersion);
    compare("product version", facts.productVersion);
    // Only the first string with each key is compared.
    for (std::string_view key : {"FileVersion", "ProductVersion"}) {
        auto found = std::find_if(facts.versionStrings.begin(), facts.versionStrings.end(),
                                  [&](const auto& entry) { return entry.first == key; });
        compare("\"" + std::string(key) + "\"", found == facts.versionStrings.end()
                                                      ? std::optional<std::string>()
                                                      : std::optional<std::string>(found->second));
    }
    if (others.empty())
        return {};
    return "carries " + ListOf(others) + " in its version information";
}

// The kit's fixed contents: setup.exe and the nine notice libraries, no
// other program or library, each of the kit's version.
void CheckKitContents(Kit& kit)
{
    // The launcher's fixed file version becomes the kit's version, which every part is then held
    // to. An unreadable launcher gives empty facts and so the same failure.
    std::optional<std::string> launcher = ReadKitFile(fs::path(kit.folder) / std::string(kLauncherFile));
    PeFacts launcherFacts = launcher ? ReadPeFacts(*launcher) : PeFacts{};
    if (launcherFacts.fileVersion)
        kit.version = *launcherFacts.fileVersion;
    else
        kit.failures.push_back({"kit-version-differs", KitName(kit, kLauncherFile) +
                                                           " carries no version information: the kit's version "
                                                           "cannot be told. Lay out the kit from one build "
                                                           "(scripts/build)."});
    std::vector<std::string> fixed;
    for (const NoticeLanguage& language : NoticeLanguages()) {
        std::string path = NoticeLibraryPath(language.suffix);
        // Notice library paths are turned to '/' to compare with KitPart paths as LoadKit stores
        // them.
        std::replace(path.begin(), path.end(), '\\', '/');
        fixed.push_back(path);
        bool present = std::any_of(kit.libraries.begin(), kit.libraries.end(),
                                   [&](const KitPart& library) { return library.path == path; });
        if (!present)
            kit.failures.push_back({"kit-incomplete", "The kit " + kit.folder + " has no " + path + " (" +
                                                          std::string(language.name) +
                                                          "): its users would get another notice. A kit holds "
                                                          "setup.exe and the nine notice libraries of one build."});
    }
    // These are libraries that LoadKit accepted by name but that are not among the languages of
    // NoticeLanguages.
    for (const KitPart& library : kit.libraries)
        if (std::find(fixed.begin(), fixed.end(), library.path) == fixed.end())
            kit.failures.push_back({"kit-file-unknown", KitName(kit, library.path) +
                                                            " is none of the kit's notice libraries: a kit holds "
                                                            "setup.exe and the nine notice libraries of one build, "
                                                            "and no other program or library."});
    std::vector<const KitPart*> parts = {&kit.launcher};
    for (const KitPart& library : kit.libraries)
        parts.push_back(&library);
    // Without a version nothing can be compared, and its absence is already reported above.
    if (kit.version.empty())
        return;
    for (const KitPart* part : parts) {
        std::optional<std::string> bytes = ReadKitFile(fs::path(kit.folder) / part->path);
        // The launcher is read again here, so its own product version and version strings are held
        // to its file version too.
        std::string fault = bytes ? VersionFault(ReadPeFacts(*bytes), kit.version) : "cannot be read";
        if (!fault.empty())
            kit.failures.push_back({"kit-version-differs", KitName(kit, part->path) + " " + fault +
                                                               ", not the kit's version " + kit.version + " (of its " +
                                                               std::string(kLauncherFile) +
                                                               "): a file from another build or version."});
    }
}

// Programs and libraries at the kit's root other than setup.exe, and
// anything in its install folder that is no notice library.
void FindUnknownKitFiles(Kit& kit, std::error_code& code)
{
    // An error stops the walk with code set, and LoadKit reports it. The extension test ignores
    // ASCII case, while the comparison with kLauncherFile is exact.
    for (fs::directory_iterator walk(kit.folder, code); !code && walk != fs::directory_iterator();
         walk.increment(code)) {
        std::string name = walk->path().filename().string();
        std::string lower;
        for (char c : name)
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        bool program = lower.ends_with(".exe") || lower.ends_with(".dll");
        if (program && name != kLauncherFile)
            kit.failures.push_back({"kit-file-unknown", KitName(kit, name) +
                                                            " is none of the kit's files: a kit holds setup.exe and "
                                                            "the nine notice libraries of one build, and no other "
                                                            "program or library."});
    }
    fs::path libraries = fs::path(kit.folder) / NoticeLibraryFolder();
    std::error_code none;
    // A missing library folder is not reported here; CheckKitContents already reports each library
    // that is missing.
    if (!fs::is_directory(libraries, none))
        return;
    for (fs::directory_iterator walk(libraries, code); !code && walk != fs::directory_iterator();
         walk.increment(code)) {
        std::string name = walk->path().filename().string();
        // The name is checked in the backslash form, as LoadKit also gives it to
        // NoticeLibrarySuffix. An entry with a valid name that is not a regular file is reported
        // as unknown too.
        if (!NoticeLibrarySuffix(NoticeLibraryFolder() + "\\" + name) || !walk->is_regular_file(none))
            kit.failures.push_back({"kit-file-unknown", KitName(kit, NoticeLibraryFolder() + "/" + name) +
                                                            " is none of the kit's files: a kit holds setup.exe and "
                                                            "the nine notice libraries of one build, and no other "
                                                            "program or library."});
    }
}

}  // namespace

// --- images ---------------------------------------------------------------------

void CheckLauncherImage(const Medium& medium, std::string_view fileName, Report& report)
{
    const MediumEntry* launcher = FindFile(medium, fileName);
    // No launcher on the disk gives no finding here.
    if (launcher == nullptr)
        return;
    std::string name(fileName);
    ImageCheck image = CheckImage(launcher->bytes, launcher->size);
    if (!image.loads) {
        report.failures.push_back({"launcher-not-program", name + " is not a program Windows can start: " +
                                                               image.fault + ". Copy the kit's setup.exe."});
        return;
    }
    std::string what;
    // Machine is tested first, then DLL, then subsystem, so only the first of these faults is
    // reported.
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
    for (int bits : {32, 64}) {
        // A folder without its installer is skipped. Each path in faulty failed one check, so
        // there is at most one per folder.
        std::string path = SingleSeparators(bits == 32 ? kInstaller32 : kInstaller64);
        const MediumEntry* installer = FindFile(medium, path);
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
        if (!why.empty()) {
            faulty.push_back(path);
            report.failures.push_back({"installer-not-startable", path + " is not a program Windows can start: " +
                                                                      why + ". The launcher starts it from disk 1."});
            continue;
        }
        // Only a startable image reaches the machine test.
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
        ImageCheck image = CheckImage(entry->bytes, entry->size);
        // A damaged library and one that is not a DLL are warnings only, never failures.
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
    // The host path of every entry, folders included, is checked in one call.
    for (const MediumEntry& entry : medium.entries)
        paths.push_back(entry.hostPath);
    for (const WindowsPathFault& fault : CheckWindowsPaths(paths))
        report.failures.push_back({std::string(fault.code), Shown(fault.path) + ": " + fault.why +
                                                                ". A copy of the disk on Windows loses or renames "
                                                                "it; rename it where the set is laid out."});
}

void CheckTree(const Medium& medium, Report& report)
{
    // Each symbolic link and each unreadable path is a failure of its own.
    for (const std::string& link : medium.links)
        report.failures.push_back({"link-on-disk", Shown(link) +
                                                       " is a symbolic link: a disc or a copy on Windows holds the "
                                                       "file it points to or nothing, not what was checked here. "
                                                       "Put the file itself there (mediakit does)."});
    for (const std::string& path : medium.unreadable)
        report.failures.push_back({"unreadable", Shown(path) +
                                                     " cannot be read here, so nothing in it was checked. Make it "
                                                     "readable (or remove it) and check the disk again."});
}

void CheckSizes(const Medium& medium, Report& report)
{
    // A cut entry held fewer bytes than its size; the message gives both counts.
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
    // Each bitness is tried through DecidePlatform and counts as accepted unless it is refused;
    // the allow line is passed as 1 or 0.
    std::vector<int> accepted;
    std::vector<std::string> names;
    for (int bits : {32, 64})
        if (DecidePlatform(platformId, allow32On64 ? 1 : 0, bits == 64) != PlatformDecision::Refuse) {
            accepted.push_back(bits);
            names.push_back(Windows(bits));
        }
    std::string id = "the platform id \"" + std::string(platformId) + "\"";
    // The allow line is named only for the 32-bit id.
    if (platformId == kPlatformId32)
        id += allow32On64 ? " with the allow line" : " without the allow line";
    // When the id is accepted nowhere, both bitnesses are still returned, so the medium is checked
    // for both.
    if (accepted.empty()) {
        why = id + " is accepted on no Windows, so both are checked";
        return {32, 64};
    }
    // This reads, for example, "the platform id \"x\" is accepted on 64-bit Windows only".
    why = id + " is accepted on " + ListOf(names) + (accepted.size() == 1 ? " only" : "");
    return accepted;
}

// --- the kit ------------------------------------------------------------------------

Kit LoadKit(const std::string& folder, std::string& error)
{
    // An empty error means the kit loaded; otherwise the kit is returned as far as it got.
    Kit kit;
    kit.folder = folder;
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        error = "--kit: not a folder: " + folder;
        return kit;
    }
    std::optional<std::string> launcher = FileSha256(fs::path(folder) / std::string(kLauncherFile));
    if (!launcher) {
        error = "--kit: " + folder + " has no readable " + std::string(kLauncherFile) +
                " (scripts/build lays out build/kit)";
        return kit;
    }
    kit.launcher = {std::string(kLauncherFile), *launcher};
    fs::path libraries = fs::path(folder) / NoticeLibraryFolder();
    // Only regular files with a notice-library name are loaded here; other entries are left to
    // FindUnknownKitFiles.
    if (fs::is_directory(libraries, code))
        for (fs::directory_iterator walk(libraries, code); !code && walk != fs::directory_iterator();
             walk.increment(code)) {
            std::string name = walk->path().filename().string();
            if (!walk->is_regular_file(code) || !NoticeLibrarySuffix(NoticeLibraryFolder() + "\\" + name))
                continue;
            std::optional<std::string> sha = FileSha256(walk->path());
            // A single unreadable library stops the loading.
            if (!sha) {
                error = "--kit: cannot read " + walk->path().string();
                return kit;
            }
            kit.libraries.push_back({NoticeLibraryFolder() + "/" + name, *sha});
        }
    if (code) {
        error = "--kit: cannot read " + libraries.string() + ": " + code.message();
        return kit;
    }
    // Libraries are sorted by path so that later comparisons and messages come in a fixed order.
    std::sort(kit.libraries.begin(), kit.libraries.end(),
              [](const KitPart& a, const KitPart& b) { return a.path < b.path; });
    // The three checks run in this order, and their findings go into kit.failures, which CheckSet
    // adds to the set.
    CheckChecksums(kit);
    CheckKitContents(kit);
    FindUnknownKitFiles(kit, code);
    if (code) {
        error = "--kit: cannot read " + folder + ": " + code.message();
        return kit;
    }
    return kit;
}

void CompareWithKit(const Medium& medium, const Kit& kit, Report& report)
{
    // Every launcher and library of the disk of the kit's version, whatever
    // else differs: a file from another build or version says so.
    auto version = [&](const std::string& path, const PeFacts& facts) {
        // With no kit version, CheckKitContents has already failed, so no file is held to a
        // version here.
        if (kit.version.empty())
            return;
        if (std::string fault = VersionFault(facts, kit.version); !fault.empty())
            report.failures.push_back({"kit-version-differs", path + " " + fault + ", not the kit's version " +
                                                                  kit.version +
                                                                  ": a file from another build or version. Lay out "
                                                                  "the set again from the kit."});
    };
    if (medium.launcherSha256)
        version(std::string(kLauncherFile), medium.launcherFacts);
    for (const LibraryReading& library : medium.libraries)
        version(library.path, library.facts);
    // The launcher is compared only when the disk has one.
    if (medium.launcherSha256 && *medium.launcherSha256 != kit.launcher.sha256)
        report.failures.push_back({"kit-launcher-differs", std::string(kLauncherFile) + " (SHA-256 " +
                                                               *medium.launcherSha256 + ") differs from the kit's " +
                                                               KitName(kit, kit.launcher.path) + " (SHA-256 " +
                                                               kit.launcher.sha256 + ")."});
    for (const KitPart& library : kit.libraries) {
        std::string onDisk = library.path;
        // Kit paths use '/', and disk library paths use '\'; they are compared ignoring case.
        std::replace(onDisk.begin(), onDisk.end(), '/', '\\');
        auto found = std::find_if(medium.libraries.begin(), medium.libraries.end(),
                                  [&](const LibraryReading& reading) { return EqualsIgnoringCase(reading.path, onDisk); });
        if (found == medium.libraries.end())
            report.failures.push_back({"kit-library-missing", "The kit's " + onDisk +
                                                                  " is not on this disk: its users get another "
                                                                  "notice than the kit's. Copy it from " +
                                                                  KitName(kit, library.path) + "."});
        else if (found->sha256 != library.sha256)
            report.failures.push_back({"kit-library-differs", onDisk + " (SHA-256 " + found->sha256 +
                                                                  ") differs from the kit's " +
                                                                  KitName(kit, library.path) + " (SHA-256 " +
                                                                  library.sha256 + ")."});
    }
    // This is the reverse pass: libraries on the disk that the kit does not have.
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
