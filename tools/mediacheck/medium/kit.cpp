// The kit as loaded from disk: its files hashed as streams, and its
// SHA256SUMS checked as sha256sum -c --strict checks it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/text.h"
#include "media/layout.h"
#include "tools/mediacheck/medium/kit.h"
#include "tools/mediacheck/medium/medium.h"
#include "tools/mediacheck/text/wording.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/sha256.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kChecksumsFile = "SHA256SUMS";

// A digest as sha256sum reads it, in either letter case; lower case, as
// Sha256End writes it, or empty when it is none.
std::string DigestOf(std::string_view text)
{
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

// SHA256SUMS as sha256sum -c --strict reads it: one line per file, its
// digest, a space, a space or '*', the path.
void CheckChecksums(Kit& kit)
{
    // Each well-formed line's file is hashed and compared, and matches are counted in
    // checksumsChecked. Every line that fails adds one failure and the next line is still checked.
    // Afterwards, the launcher and every library LoadKit found must appear among the listed paths.
    fs::path sums = fs::path(kit.folder) / std::string(kChecksumsFile);
    std::ifstream file(sums, std::ios::binary);
    std::string text;
    if (file) {
        char block[65536];
        // The file is read in 64 KiB blocks until its end or kWholeFileLimit. text can pass the
        // limit by less than one block.
        while (file && text.size() < kWholeFileLimit) {
            file.read(block, sizeof block);
            text.append(block, static_cast<size_t>(file.gcount()));
        }
    }
    // Reaching the end sets failbit, not badbit, so a fully read file passes. Only a missing or
    // unreadable file is reported here.
    if (!file.is_open() || file.bad()) {
        kit.failures.push_back({"kit-checksums-missing", "The kit " + kit.folder + " has no readable " +
                                                             std::string(kChecksumsFile) +
                                                             ": what it holds cannot be told from what was "
                                                             "reviewed. scripts/build and scripts/sign write it."});
        return;
    }
    std::vector<std::string> listed;
    size_t lineNumber = 0;
    // Lines are split at '\n'. A final newline adds no empty line, because start then equals the
    // size. An empty line inside the file is too short and counts as malformed.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Line numbers count from 1.
        std::string where = sums.string() + " line " + DecimalText(lineNumber);
        std::string digest = DigestOf(line.substr(0, 64));
        // A line such as 64 hex digits, " *", "setup.exe" passes: line[64] is ' ', line[65] is
        // '*', and the path starts at 66. Anything under 67 characters has no room for a path.
        if (line.size() < 67 || digest.empty() || line[64] != ' ' ||
            (line[65] != ' ' && line[65] != '*') || !IsKitPath(line.substr(66))) {
            kit.failures.push_back({"kit-checksums-malformed",
                                    where + " is not a SHA-256 digest, two characters and a path inside the kit: " +
                                        ShownName(line.substr(0, 120)) + "."});
            continue;
        }
        std::string path(line.substr(66));
        // Paths are listed even when the file cannot be hashed, so a missing file gives only
        // "kit-file-missing", not also "kit-file-unlisted".
        listed.push_back(path);
        std::optional<std::string> sha = Sha256OfFile(fs::path(kit.folder) / path);
        if (!sha)
            kit.failures.push_back({"kit-file-missing", where + " names " + ShownName(path) +
                                                            ", which the kit does not hold (or which cannot be read)."});
        else if (*sha != digest)
            kit.failures.push_back({"kit-checksum-mismatch",
                                    KitName(kit, path) + " has SHA-256 " + *sha + ", but " + where + " lists " +
                                        digest +
                                        ": the file changed after the checksums were written."});
        else
            ++kit.checksumsChecked;
    }
    // Only the parts LoadKit loaded must be listed. Paths are compared exactly, with '/' between
    // names and letter case kept.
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
    // A file that cannot be opened, or whose read goes bad, gives nothing. The loop runs while the
    // size is at most the limit, so a larger file comes back cut off within one block past it.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes;
    char block[65536];
    while (file && bytes.size() <= kWholeFileLimit) {
        file.read(block, sizeof block);
        bytes.append(block, static_cast<size_t>(file.gcount()));
    }
    if (file.bad())
        return std::nullopt;
    return bytes;
}

// The kit's fixed contents: setup.exe and the nine notice libraries, no
// other program or library, each of the kit's version.
void CheckKitContents(Kit& kit)
{
    // setup.exe's fixed file version becomes kit.version, the one every part is measured against.
    // Without it, the version comparisons at the end are skipped.
    std::optional<std::string> launcher = ReadKitFile(fs::path(kit.folder) / std::string(kLauncherFile));
    PeFacts launcherFacts = launcher ? ReadPeFacts(*launcher) : PeFacts{};
    kit.launcherSigned = launcherFacts.signature;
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
        // NoticeLibraryPath gives backslashes. They become '/' to match the paths LoadKit records
        // for kit.libraries.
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
    // Any loaded library that is not one of the expected paths is reported, so together with the
    // loop above the libraries must match the notice languages one to one.
    for (const KitPart& library : kit.libraries)
        if (std::find(fixed.begin(), fixed.end(), library.path) == fixed.end())
            kit.failures.push_back({"kit-file-unknown", KitName(kit, library.path) +
                                                            " is none of the kit's notice libraries: a kit holds "
                                                            "setup.exe and the nine notice libraries of one build, "
                                                            "and no other program or library."});
    std::vector<const KitPart*> parts = {&kit.launcher};
    for (const KitPart& library : kit.libraries)
        parts.push_back(&library);
    // Without a kit version there is nothing to compare against, and its absence has already been
    // recorded as a failure.
    if (kit.version.empty())
        return;
    for (const KitPart* part : parts) {
        std::optional<std::string> bytes = ReadKitFile(fs::path(kit.folder) / part->path);
        // setup.exe is checked too. Its fixed file version is kit.version by construction, so only
        // its product version and strings can differ.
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
    // Names are lower-cased only to find ".exe" and ".dll". The comparison with kLauncherFile
    // keeps letter case, so "SETUP.EXE" is reported as unknown.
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
    // A kit without its install folder gets no failure here. CheckKitContents has already reported
    // each missing library.
    if (!fs::is_directory(libraries, none))
        return;
    for (fs::directory_iterator walk(libraries, code); !code && walk != fs::directory_iterator();
         walk.increment(code)) {
        std::string name = walk->path().filename().string();
        // A non-regular entry, such as a subfolder, is reported even when its name is a notice
        // library's. The name is joined with '\\', the form NoticeLibrarySuffix is given elsewhere
        // too.
        if (!NoticeLibrarySuffix(NoticeLibraryFolder() + "\\" + name) || !walk->is_regular_file(none))
            kit.failures.push_back({"kit-file-unknown", KitName(kit, NoticeLibraryFolder() + "/" + name) +
                                                            " is none of the kit's files: a kit holds setup.exe and "
                                                            "the nine notice libraries of one build, and no other "
                                                            "program or library."});
    }
}

}  // namespace

// What of a file's version information is not the version: its fixed file
// and product versions, and its "FileVersion" and "ProductVersion" strings,
// each present and equal to it. Empty when all are.
std::string VersionFault(const PeFacts& facts, std::string_view version)
{
    if (!facts.fileVersion)
        return "carries no version information";
    std::vector<std::string> others;
    auto compare = [&](std::string_view what, const std::optional<std::string>& value) {
        if (!value)
            others.push_back(std::string("no ").append(what));
        else if (*value != version)
            others.push_back(std::string(what) + " " + *value);
    };
    compare("file version", facts.fileVersion);
    compare("product version", facts.productVersion);
    for (std::string_view key : {"\"FileVersion\"", "\"ProductVersion\""}) {
        // The keys carry quotes for the message; they are stripped here for the lookup.
        std::string_view name = key.substr(1, key.size() - 2);
        auto found = std::find_if(facts.versionStrings.begin(), facts.versionStrings.end(),
                                  [&](const auto& entry) { return entry.first == name; });
        compare(key, found == facts.versionStrings.end() ? std::optional<std::string>()
                                                         : std::optional<std::string>(found->second));
    }
    if (others.empty())
        return {};
    return "carries " + ListOf(others) + " in its version information";
}

std::string KitName(const Kit& kit, std::string_view path)
{
    return (fs::path(kit.folder) / std::string(path)).string();
}

// error is set only for what stops loading: no folder, no readable setup.exe, or an unreadable
// library or folder. What the checks find goes to kit.failures instead. Install-folder entries
// that are not regular files or carry no notice suffix are skipped here, and FindUnknownKitFiles
// reports them later.
Kit LoadKit(const std::string& folder, std::string& error)
{
    Kit kit;
    kit.folder = folder;
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        error = "--kit: not a folder: " + folder;
        return kit;
    }
    std::optional<std::string> launcher = Sha256OfFile(fs::path(folder) / std::string(kLauncherFile));
    if (!launcher) {
        error = "--kit: " + folder + " has no readable " + std::string(kLauncherFile) +
                " (scripts/build lays out build/kit)";
        return kit;
    }
    kit.launcher = {std::string(kLauncherFile), *launcher};
    fs::path libraries = fs::path(folder) / NoticeLibraryFolder();
    // code also receives any error from is_directory or the walk, and is tested once the walk
    // ends.
    if (fs::is_directory(libraries, code))
        for (fs::directory_iterator walk(libraries, code); !code && walk != fs::directory_iterator();
             walk.increment(code)) {
            std::string name = walk->path().filename().string();
            if (!walk->is_regular_file(code) || !NoticeLibrarySuffix(NoticeLibraryFolder() + "\\" + name))
                continue;
            std::optional<std::string> sha = Sha256OfFile(walk->path());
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
    // Sorting by path makes the order of libraries, and so of failures, independent of the order
    // in which the directory is listed.
    std::sort(kit.libraries.begin(), kit.libraries.end(),
              [](const KitPart& a, const KitPart& b) { return a.path < b.path; });
    // The checks run in this order: checksums, then contents and versions, then unknown files.
    // Each appends to kit.failures. Only a failed folder walk ends in error.
    CheckChecksums(kit);
    CheckKitContents(kit);
    FindUnknownKitFiles(kit, code);
    if (code) {
        error = "--kit: cannot read " + folder + ": " + code.message();
        return kit;
    }
    return kit;
}
