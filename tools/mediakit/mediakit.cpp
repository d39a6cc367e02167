// mediakit: the command line, the plan of the set, the writing and the
// check. Everything is planned and compared first, so that a refusal writes
// nothing; the set is then laid out in a staging folder beside OUT_DIR,
// read back there, and put in place by one rename (staging.h), so that OUT_DIR
// is the former set or the new one whenever the run ends.
#include "tools/mediakit/mediakit.h"
#include "tools/mediaset/tool_version.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "core/text.h"
#include "tools/mediacheck/checks/set.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediakit/staging.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/windows_names.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: mediakit KIT_DIR OUT_DIR --disks N --label TEXT --platform ID_OR_MEANING --platform-name TEXT\n"
    "                [--allow-32-on-64] [--installers DIR] [--runtime DIR] [--force]\n"
    "Lays out the launcher's part of a set of N disks in OUT_DIR/disk1 ... OUT_DIR/diskN from the kit\n"
    "(KIT_DIR/setup.exe and KIT_DIR/install/setup*.dll), then checks the set with mediacheck.\n"
    "  --disks N            how many disks (1 to 99)\n"
    "  --label TEXT         the media label, which names the installer in a refusal box\n"
    "  --platform           2000 (any: 32-bit and 64-bit Windows), 233 (64-bit) or 912 (32-bit)\n"
    "  --platform-name TEXT the Windows the medium needs, as a refusal box names it\n"
    "  --allow-32-on-64     a medium for 32-bit Windows runs on 64-bit Windows too, with its 32-bit installer\n"
    "  --installers DIR     a folder with win32/ and/or win64/, each holding the product's setup.exe:\n"
    "                       copied to disk 1's install\\win32 and install\\win64\n"
    "  --runtime DIR        a Java runtime, copied to disk 1's stage\\Components\\tamvex.jdk\n"
    "  --force              replace an OUT_DIR that holds anything else, as a whole\n"
    "  --version            the version of the kit this tool belongs to, and its commit\n"
    "The label and name must be printable ASCII: setup.exe shows their bytes in each user's ANSI code page.\n"
    "No symbolic link is copied, and no name a Windows medium cannot hold is written.\n"
    "The set is laid out beside OUT_DIR and renamed into place: stopped or killed at any moment, OUT_DIR\n"
    "is the former set or the new one; what a stopped run leaves beside it is removed by the next run.\n"
    "Exit status: 0 laid out and the check passes, 1 laid out but the check fails, 2 nothing written.\n";

constexpr int kLaidOut = 0;
constexpr int kCheckFails = 1;
constexpr int kRefused = 2;
// Of many paths that differ, the refusal names this many.
constexpr size_t kDifferingShown = 20;
// The name of this tool's leftovers beside OUT_DIR.
constexpr std::string_view kToolName = "mediakit";

struct KitOptions {
    fs::path kit;
    fs::path out;     // as given, less a trailing separator: what the report names
    fs::path target;  // the same, absolute: what is written
    int disks = 0;
    std::optional<std::string> label;
    std::optional<std::string> platform;
    std::optional<std::string> name;
    std::string platformId;
    bool allow32On64 = false;
    std::optional<fs::path> installers;
    std::optional<fs::path> runtime;
    bool force = false;
};

// One file of the set: where it goes below OUT_DIR and what goes in it.
struct PlannedFile {
    std::string target;  // with slashes
    std::string bytes;   // written when from is empty
    fs::path from;       // copied
    std::string tree;    // the copied folder it belongs to, reported as one; empty for a file of its own
};

struct Plan {
    std::vector<PlannedFile> files;
    std::vector<std::string> folders;  // made even when empty
    std::vector<std::string> notes;
};

std::string Quote(std::string_view text)
{
    std::string quoted = "\"";
    quoted.append(text).append("\"");
    return quoted;
}

// The options, or the reason they are not usable in error.
std::optional<KitOptions> ParseOptions(const std::vector<std::string>& arguments, std::string& error, bool& help)
{
    KitOptions options;
    std::vector<std::string> folders;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--help" || word == "-h") {
            help = true;
            return std::nullopt;
        }
        if (word == "--allow-32-on-64") {
            options.allow32On64 = true;
            continue;
        }
        if (word == "--force") {
            options.force = true;
            continue;
        }
        bool takesValue = word == "--disks" || word == "--label" || word == "--platform" ||
                          word == "--platform-name" || word == "--installers" || word == "--runtime";
        if (takesValue && i + 1 == arguments.size()) {
            error = word + " needs a value";
            return std::nullopt;
        }
        if (word == "--disks") {
            std::optional<int> count = ParseDiskNumber(arguments[++i]);
            if (!count) {
                error = "--disks takes a number from 1 to " + DecimalText(MostDisks()) +
                        " (setup.exe reads two characters of a disk number), not " + Quote(arguments[i]);
                return std::nullopt;
            }
            options.disks = *count;
        } else if (word == "--label") {
            options.label = arguments[++i];
        } else if (word == "--platform") {
            options.platform = arguments[++i];
        } else if (word == "--platform-name") {
            options.name = arguments[++i];
        } else if (word == "--installers") {
            options.installers = fs::path(arguments[++i]);
        } else if (word == "--runtime") {
            options.runtime = fs::path(arguments[++i]);
        } else if (word.size() > 1 && word[0] == '-') {
            error = "unknown option " + word;
            return std::nullopt;
        } else {
            folders.push_back(word);
        }
    }
    if (folders.size() != 2) {
        error = folders.size() < 2 ? "a kit folder and an output folder are needed"
                                   : "one kit folder and one output folder only, not " + Quote(folders[2]);
        return std::nullopt;
    }
    options.kit = folders[0];
    options.target = TargetPath(folders[1], error);
    if (options.target.empty())
        return std::nullopt;
    std::string shown = folders[1];
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    options.out = shown;
    for (auto [given, name] : {std::pair<bool, const char*>{options.disks > 0, "--disks"},
                               {options.label.has_value(), "--label"},
                               {options.platform.has_value(), "--platform"},
                               {options.name.has_value(), "--platform-name"}})
        if (!given) {
            error = std::string(name) + " is needed";
            return std::nullopt;
        }
    return options;
}

// What the launcher could not read back as given is refused here, before
// anything is written.
std::string WhyRefused(KitOptions& options)
{
    std::optional<std::string_view> id = PlatformIdFor(*options.platform);
    if (!id) {
        std::string accepted;
        for (const PlatformMeaning& platform : kPlatformMeanings)
            accepted.append(accepted.empty() ? "" : ", ").append(platform.id).append(" (").append(platform.meaning).append(")");
        return "--platform takes " + accepted + ", not " + Quote(*options.platform) +
               ": setup.exe accepts no other platform id on any Windows";
    }
    options.platformId = std::string(*id);
    if (std::string why = WhyLabelUnreadable(*options.label); !why.empty())
        return "--label: " + why;
    if (std::string why = WhyNameUnreadable(*options.name); !why.empty())
        return "--platform-name: " + why;
    std::error_code code;
    if (!fs::is_regular_file(options.kit / std::string(kLauncherFile), code))
        return "the kit " + options.kit.string() + " has no " + std::string(kLauncherFile) +
               " (scripts/build lays out build/kit)";
    if (options.installers) {
        if (!fs::is_directory(*options.installers, code))
            return "--installers: " + options.installers->string() + " is not a folder";
        bool any = false;
        for (int bits : {32, 64}) {
            fs::path flavour = *options.installers / ("win" + DecimalText(static_cast<unsigned long>(bits)));
            if (!fs::exists(fs::symlink_status(flavour, code)))
                continue;
            any = true;
            if (!fs::is_regular_file(flavour / std::string(kLauncherFile), code))
                return "--installers: " + flavour.string() + " holds no setup.exe, which setup.exe starts from " +
                       InstallerFolder(bits);
        }
        if (!any)
            return "--installers: " + options.installers->string() + " holds neither win32/ nor win64/";
    }
    if (options.runtime && !fs::is_directory(*options.runtime, code))
        return "--runtime: " + options.runtime->string() + " is not a folder";
    return {};
}

// Why a file the set copies cannot be copied as it is: a link would put
// whatever it names on every medium (or nothing, when it dangles), and only
// a regular file has bytes to copy.
std::string WhyNotCopied(const fs::path& path)
{
    std::error_code code;
    fs::file_status status = fs::symlink_status(path, code);
    if (code)
        return "cannot read " + path.string() + ": " + code.message();
    if (fs::is_symlink(status))
        return path.string() + " is a symbolic link: mediakit copies no links (a link would put the file it names, "
                               "or nothing, on the medium); put the file itself there";
    if (!fs::is_regular_file(status) && !fs::is_directory(status))
        return path.string() + " is neither a file nor a folder";
    return {};
}

// A folder copied whole: every file, and every folder even when empty.
std::string PlanTree(Plan& plan, const fs::path& from, const std::string& target)
{
    std::error_code code;
    plan.folders.push_back(target);
    fs::recursive_directory_iterator walk(from, code);
    for (; !code && walk != fs::recursive_directory_iterator(); walk.increment(code)) {
        if (std::string why = WhyNotCopied(walk->path()); !why.empty())
            return why;
        std::string path = target;
        path.append("/").append(walk->path().lexically_relative(from).generic_string());
        if (walk->symlink_status(code).type() == fs::file_type::directory)
            plan.folders.push_back(path);
        else
            plan.files.push_back({path, {}, walk->path(), target});
    }
    return code ? "cannot read " + from.string() + ": " + code.message() : std::string();
}

const char* const kRuntimeNote =
    "This folder holds no Java runtime. setup.exe looks for a runtime folder before it reads the disk number;\r\n"
    "this one lets it reach that check, so that a user who starts this disk is told to insert disk 1.\r\n";

std::string PlanSet(const KitOptions& options, Plan& plan)
{
    std::error_code code;
    fs::path launcher = options.kit / std::string(kLauncherFile);
    if (std::string why = WhyNotCopied(launcher); !why.empty())
        return "the kit's " + why;
    // The kit's notice libraries, by the names the launcher loads.
    std::vector<fs::path> libraries;
    fs::path kitLibraries = options.kit / NoticeLibraryFolder();
    if (fs::exists(fs::symlink_status(kitLibraries, code))) {
        if (std::string why = WhyNotCopied(kitLibraries); !why.empty())
            return "the kit's " + why;
        for (const fs::directory_entry& entry : fs::directory_iterator(kitLibraries, code)) {
            if (!NoticeLibrarySuffix(NoticeLibraryFolder() + "\\" + entry.path().filename().string()))
                continue;
            if (std::string why = WhyNotCopied(entry.path()); !why.empty())
                return "the kit's " + why;
            if (entry.symlink_status(code).type() == fs::file_type::regular)
                libraries.push_back(entry.path());
        }
    }
    std::sort(libraries.begin(), libraries.end());
    if (libraries.empty())
        plan.notes.push_back("The kit has no notice libraries (" + kitLibraries.string() +
                             "): users of later disks get the launcher's built-in English notice.");

    std::string runtime = HostPath(RuntimeFolder());
    for (int disk = 1; disk <= options.disks; ++disk) {
        std::string folder = DiskFolderName(disk) + "/";
        plan.files.push_back({folder + std::string(kLauncherFile), {}, launcher, {}});
        for (const fs::path& library : libraries)
            plan.files.push_back(
                {folder + NoticeLibraryFolder() + "/" + library.filename().string(), {}, library, {}});
        plan.files.push_back({folder + HostPath(kDiskLabelFile), DiskLabelText(disk, *options.label), {}, {}});
        plan.files.push_back({folder + HostPath(kShipHomePropertiesFile),
                              ShipHomePropertiesText(options.platformId, *options.name), {}, {}});
        plan.files.push_back({folder + HostPath(kShipHomeInfoFile), ShipHomeInfoText(options.allow32On64), {}, {}});
        if (disk > 1) {
            plan.files.push_back({folder + runtime + "/" + std::string(kRuntimeNoteFile), kRuntimeNote, {}, {}});
            continue;
        }
        if (options.runtime)
            if (std::string error = PlanTree(plan, *options.runtime, folder + runtime); !error.empty())
                return "--runtime: " + error;
        if (options.installers)
            for (int bits : {32, 64}) {
                fs::path flavour = *options.installers / ("win" + DecimalText(static_cast<unsigned long>(bits)));
                if (!fs::exists(fs::symlink_status(flavour, code)))
                    continue;
                if (std::string why = WhyNotCopied(flavour); !why.empty())
                    return "--installers: " + why;
                if (std::string error = PlanTree(plan, flavour, folder + HostPath(InstallerFolder(bits)));
                    !error.empty())
                    return "--installers: " + error;
            }
    }

    if (!options.runtime)
        plan.notes.push_back("Disk 1 ships no Java runtime (--runtime): users must start setup.exe with -jreLoc "
                             "and the folder of a Java runtime. The check below is of a start without it, which "
                             "setup.exe refuses.");
    if (options.disks > 1)
        plan.notes.push_back((options.disks == 2 ? std::string("Disk 2 carries")
                                                  : "Disks 2 to " + DecimalText(static_cast<unsigned long>(options.disks)) +
                                                        " carry") +
                             " the runtime folder " + RuntimeFolder() +
                             " with only a note in it: setup.exe looks for a runtime before it reads the disk "
                             "number, and without one a user who starts a later disk would be told to provide a "
                             "Java runtime instead of to insert disk 1.");
    if (!options.installers)
        plan.notes.push_back("No installers given (--installers): disk 1's " + InstallerFolder(32) + " and " +
                             InstallerFolder(64) + " are empty.");
    if (options.allow32On64 && options.platformId != kPlatformId32)
        plan.notes.push_back("The allow line changes nothing for platform " + Quote(options.platformId) +
                             ": it only lets a medium for 32-bit Windows (" + std::string(kPlatformId32) +
                             ") onto 64-bit Windows.");
    return {};
}

// Every name on every disk that a Windows medium could not hold as the
// set names it: the one rule of tools/mediaset/windows_names.h.
std::vector<std::string> NamesWindowsCannotHold(const KitOptions& options, const Plan& plan)
{
    std::map<std::string, const PlannedFile*> byTarget;
    for (const PlannedFile& file : plan.files)
        byTarget[file.target] = &file;
    std::vector<std::string> faults;
    for (int disk = 1; disk <= options.disks; ++disk) {
        std::string folder = DiskFolderName(disk) + "/";
        std::vector<std::string> paths;
        for (const PlannedFile& file : plan.files)
            if (file.target.rfind(folder, 0) == 0)
                paths.push_back(file.target.substr(folder.size()));
        for (const std::string& planned : plan.folders)
            if (planned.rfind(folder, 0) == 0)
                paths.push_back(planned.substr(folder.size()));
        for (const WindowsPathFault& fault : CheckWindowsPaths(paths)) {
            std::string line = DiskFolderName(disk) + "\\" + fault.path + ": [" + std::string(fault.code) + "] " + fault.why;
            std::string host = fault.path;
            std::replace(host.begin(), host.end(), '\\', '/');
            if (auto found = byTarget.find(folder + host); found != byTarget.end() && !found->second->from.empty())
                line += " (from " + found->second->from.string() + ")";
            faults.push_back(line);
        }
    }
    return faults;
}

// OUT_DIR and the folders the set is copied from must be apart: OUT_DIR
// inside a source would copy the set into itself, a source inside OUT_DIR
// would go with OUT_DIR when it is replaced. Nor is a set written through a
// link.
std::string WhyOutRefused(const KitOptions& options)
{
    std::vector<std::pair<std::string, fs::path>> sources = {{"the kit", options.kit}};
    if (options.runtime)
        sources.push_back({"--runtime", *options.runtime});
    if (options.installers)
        sources.push_back({"--installers", *options.installers});
    for (const auto& [what, source] : sources) {
        if (IsSameOrInside(options.target, source))
            return "the output folder " + options.out.string() + " lies inside " + what + " " + source.string() +
                   ": the set would be copied into itself; choose an output folder outside it";
        if (IsSameOrInside(source, options.target))
            return what + " " + source.string() + " lies inside the output folder " + options.out.string() +
                   ", which the set replaces as a whole; choose an output folder apart from it";
    }
    std::error_code code;
    fs::file_status status = fs::symlink_status(options.target, code);
    if (fs::is_symlink(status))
        return "the output folder " + options.out.string() +
               " is a symbolic link: mediakit writes no set through a link; name the folder itself";
    if (fs::exists(status) && !fs::is_directory(status))
        return "the output folder " + options.out.string() + " exists and is not a folder";
    return {};
}

enum class EntryKind { File, Folder, Other };

// What OUT_DIR holds, by path below it with slashes; links are not followed
// (a link is Other, and nothing below it is looked at).
std::map<std::string, EntryKind> ListFolder(const fs::path& folder, std::string& error)
{
    std::map<std::string, EntryKind> entries;
    std::error_code code;
    if (!fs::exists(fs::symlink_status(folder, code)))
        return entries;
    fs::recursive_directory_iterator walk(folder, code);
    for (; !code && walk != fs::recursive_directory_iterator(); walk.increment(code)) {
        fs::file_type type = walk->symlink_status(code).type();
        entries[walk->path().lexically_relative(folder).generic_string()] =
            type == fs::file_type::regular     ? EntryKind::File
            : type == fs::file_type::directory ? EntryKind::Folder
                                               : EntryKind::Other;
    }
    if (code)
        error = "cannot read " + folder.string() + ": " + code.message();
    return entries;
}

bool SameFiles(const fs::path& a, const fs::path& b)
{
    std::error_code code;
    if (fs::file_size(a, code) != fs::file_size(b, code) || code)
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second)
        return false;
    std::vector<char> one(1 << 20);
    std::vector<char> two(1 << 20);
    while (first && second) {
        first.read(one.data(), static_cast<std::streamsize>(one.size()));
        second.read(two.data(), static_cast<std::streamsize>(two.size()));
        if (first.gcount() != second.gcount() ||
            std::string_view(one.data(), static_cast<size_t>(first.gcount())) !=
                std::string_view(two.data(), static_cast<size_t>(second.gcount())))
            return false;
    }
    return !first && !second;
}

bool HoldsBytes(const fs::path& path, std::string_view bytes)
{
    std::error_code code;
    if (fs::file_size(path, code) != bytes.size() || code)
        return false;
    std::ifstream file(path, std::ios::binary);
    std::string held(bytes.size(), '\0');
    file.read(held.data(), static_cast<std::streamsize>(held.size()));
    return file && held == bytes;
}

// Whether the file at path holds what the plan puts there.
bool HoldsPlanned(const fs::path& path, const PlannedFile& file)
{
    return file.from.empty() ? HoldsBytes(path, file.bytes) : SameFiles(file.from, path);
}

// Every folder the set holds: those made even when empty, and every folder
// on the way to one of them or to a file.
std::set<std::string> PlannedFolders(const Plan& plan)
{
    std::set<std::string> folders;
    auto addWithAncestors = [&](const std::string& path, bool isFolder) {
        if (isFolder)
            folders.insert(path);
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash));
    };
    for (const std::string& folder : plan.folders)
        addWithAncestors(folder, true);
    for (const PlannedFile& file : plan.files)
        addWithAncestors(file.target, false);
    return folders;
}

enum class Existing { None, Same, Differs };

// How OUT_DIR stands to the plan: each planned file's state, and what would
// be lost by replacing OUT_DIR (files that differ, and everything the set
// does not hold).
struct Comparison {
    std::vector<Existing> files;
    std::vector<std::string> differing;
    std::vector<std::string> extra;
    bool complete = true;  // every planned file and folder there as planned, nothing else
};

Comparison CompareWithOut(const KitOptions& options, const Plan& plan, std::string& error)
{
    Comparison comparison;
    std::map<std::string, EntryKind> held = ListFolder(options.target, error);
    std::set<std::string> planned = PlannedFolders(plan);
    for (const std::string& folder : planned) {
        auto found = held.find(folder);
        if (found == held.end())
            comparison.complete = false;
        else if (found->second != EntryKind::Folder)
            comparison.differing.push_back(folder);
    }
    for (const PlannedFile& file : plan.files) {
        auto found = held.find(file.target);
        Existing state = found == held.end() ? Existing::None
                         : found->second == EntryKind::File && HoldsPlanned(options.target / file.target, file)
                             ? Existing::Same
                             : Existing::Differs;
        comparison.files.push_back(state);
        if (state == Existing::Differs)
            comparison.differing.push_back(file.target);
        if (state != Existing::Same)
            comparison.complete = false;
        planned.insert(file.target);
    }
    for (const auto& [path, kind] : held) {
        if (planned.count(path))
            continue;
        // Named once: the topmost entry the set does not hold.
        size_t slash = path.rfind('/');
        if (slash != std::string::npos && !planned.count(path.substr(0, slash)))
            continue;
        comparison.extra.push_back(path + (kind == EntryKind::Folder ? "/" : ""));
    }
    std::sort(comparison.differing.begin(), comparison.differing.end());
    comparison.complete = comparison.complete && comparison.differing.empty() && comparison.extra.empty();
    return comparison;
}

void ListPaths(std::ostream& err, const fs::path& out, const std::vector<std::string>& paths)
{
    for (size_t i = 0; i < paths.size() && i < kDifferingShown; ++i)
        err << "  " << (out / paths[i]).string() << "\n";
    if (paths.size() > kDifferingShown)
        err << "  and " << paths.size() - kDifferingShown << " more\n";
}

// Lays out the set in the staging folder and reads every file back.
std::string StageSet(const Plan& plan, const fs::path& staging)
{
    std::error_code code;
    for (const std::string& folder : plan.folders) {
        fs::create_directories(staging / folder, code);
        if (code)
            return "cannot make " + (staging / folder).string() + ": " + code.message();
    }
    for (const PlannedFile& file : plan.files) {
        if (StopSignal() != 0)
            return "stopped";
        fs::path target = staging / file.target;
        fs::create_directories(target.parent_path(), code);
        if (code)
            return "cannot make " + target.parent_path().string() + ": " + code.message();
        if (!file.from.empty()) {
            std::string error;
            if (!CopyRegularFile(file.from, target, error))
                return error;
            continue;
        }
        std::ofstream stream(target, std::ios::binary | std::ios::trunc);
        stream.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        stream.close();
        if (!stream)
            return "cannot write " + target.string();
    }
    // Read back: the bytes on disk are the plan's (a source changed while it
    // was copied, or a write the file system lost, shows here), and nothing
    // else is there.
    std::string error;
    std::map<std::string, EntryKind> held = ListFolder(staging, error);
    if (!error.empty())
        return error;
    std::set<std::string> folders = PlannedFolders(plan);
    size_t expected = folders.size() + plan.files.size();
    for (const PlannedFile& file : plan.files) {
        if (StopSignal() != 0)
            return "stopped";
        auto found = held.find(file.target);
        if (found == held.end() || found->second != EntryKind::File || !HoldsPlanned(staging / file.target, file))
            return (staging / file.target).string() + " does not hold what was written" +
                   (file.from.empty() ? std::string() : " (did " + file.from.string() + " change meanwhile?)");
        FlushToDisk(staging / file.target);
    }
    if (held.size() != expected)
        return staging.string() + " holds more than was written";
    for (const std::string& folder : folders)
        FlushToDisk(staging / folder);
    FlushToDisk(staging);
    return {};
}

struct TreeCount {
    std::string tree;
    size_t wrote = 0;
    size_t replaced = 0;
    size_t unchanged = 0;
};

void ReportFiles(std::ostream& out, const KitOptions& options, const Plan& plan, const Comparison& comparison)
{
    std::vector<TreeCount> trees;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const PlannedFile& file = plan.files[i];
        Existing state = comparison.files[i];
        if (file.tree.empty()) {
            out << (state == Existing::Same      ? "  unchanged "
                    : state == Existing::Differs ? "  replaced  "
                                                 : "  wrote     ")
                << (options.out / file.target).string() << "\n";
            continue;
        }
        if (trees.empty() || trees.back().tree != file.tree)
            trees.push_back({file.tree});
        (state == Existing::Same ? trees.back().unchanged
         : state == Existing::Differs ? trees.back().replaced
                                      : trees.back().wrote)++;
    }
    for (const TreeCount& tree : trees)
        out << "  copied    " << (options.out / tree.tree).string() << "/: " << tree.wrote << " written, "
            << tree.replaced << " replaced, " << tree.unchanged << " unchanged\n";
    for (const std::string& gone : comparison.extra)
        out << "  removed   " << (options.out / gone).string() << "\n";
}

// The Windows the platform lets the launcher start on, for the check.
std::vector<std::string> WindowsAllowed(const KitOptions& options)
{
    std::vector<std::string> bits;
    for (bool windows64 : {false, true})
        if (DecidePlatform(options.platformId, options.allow32On64 ? 1 : 0, windows64) != PlatformDecision::Refuse)
            bits.push_back(windows64 ? "64" : "32");
    return bits;
}

// The folders on the way to OUT_DIR that do not exist yet: made for the set,
// and removed again when it is not written.
std::string MakeParents(const fs::path& target, fs::path& firstMade)
{
    std::error_code code;
    fs::path parent = target.parent_path();
    for (fs::path above = parent; !above.empty() && !fs::exists(fs::symlink_status(above, code));
         above = above.parent_path()) {
        firstMade = above;
        if (above == above.parent_path())
            break;
    }
    fs::create_directories(parent, code);
    return code ? "cannot make " + parent.string() + ": " + code.message() : std::string();
}

}  // namespace

int RunMediakit(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string error;
    bool help = false;
    if (AsksForVersion(arguments)) {
        out << ToolVersionLine("mediakit") << "\n";
        return kLaidOut;
    }
    std::optional<KitOptions> parsed = ParseOptions(arguments, error, help);
    if (help) {
        out << kUsage;
        return kLaidOut;
    }
    if (!parsed) {
        err << "mediakit: " << error << "\n" << kUsage;
        return kRefused;
    }
    KitOptions& options = *parsed;
    auto refuse = [&](const std::string& why) {
        err << "mediakit: " << why << "\nNothing was written.\n";
        return kRefused;
    };
    if (std::string why = WhyRefused(options); !why.empty())
        return refuse(why);
    Plan plan;
    if (std::string why = PlanSet(options, plan); !why.empty())
        return refuse(why);
    if (std::vector<std::string> faults = NamesWindowsCannotHold(options, plan); !faults.empty()) {
        err << "mediakit: these names cannot stand on a Windows medium as they are (rename them in the source):\n";
        for (size_t i = 0; i < faults.size() && i < kDifferingShown; ++i)
            err << "  " << faults[i] << "\n";
        if (faults.size() > kDifferingShown)
            err << "  and " << faults.size() - kDifferingShown << " more\n";
        return refuse("the set would not be the same set once on Windows");
    }
    if (std::string why = WhyOutRefused(options); !why.empty())
        return refuse(why);

    // What an earlier run left when it was stopped goes first: a former set
    // it had moved aside is put back before OUT_DIR is compared.
    std::vector<std::string> cleaned;
    if (std::string why = CleanLeftovers(options.target, kToolName, cleaned); !why.empty())
        return refuse(why);
    for (const std::string& line : cleaned)
        out << "Cleaned up after an earlier run that was stopped: " << line << "\n";

    std::error_code code;
    bool existed = fs::exists(fs::symlink_status(options.target, code));
    Comparison comparison = CompareWithOut(options, plan, error);
    if (!error.empty())
        return refuse(error);
    if (!options.force && (!comparison.differing.empty() || !comparison.extra.empty())) {
        err << "mediakit: " << options.out.string()
            << " holds another set, which --force replaces as a whole:\n";
        if (!comparison.differing.empty()) {
            err << "these paths exist and differ from what the set needs:\n";
            ListPaths(err, options.out, comparison.differing);
        }
        if (!comparison.extra.empty()) {
            err << "these are not part of this set:\n";
            ListPaths(err, options.out, comparison.extra);
        }
        err << "Nothing was written.\n";
        return kRefused;
    }

    out << "Laying out " << options.disks << (options.disks == 1 ? " disk" : " disks") << " in "
        << options.out.string() << ": label " << Quote(*options.label) << ", platform " << Quote(options.platformId)
        << " named " << Quote(*options.name) << (options.allow32On64 ? ", with the allow line" : "") << "\n";
    if (comparison.complete) {
        ReportFiles(out, options, plan, comparison);
        out << options.out.string() << " already holds this set: nothing was written.\n";
    } else {
        fs::path firstMade;
        StagingFolder staging;
        auto fail = [&](const std::string& why) {
            DropStaging(staging);
            if (!firstMade.empty()) {
                std::error_code ignored;
                fs::remove_all(firstMade, ignored);
            }
            if (StopSignal() != 0)
                err << "mediakit: stopped by signal " << StopSignal() << " before the set was in place.\n";
            else
                err << "mediakit: " << why << "\n";
            err << "Nothing was written: " << options.out.string()
                << (existed ? " is as it was.\n" : " was not made.\n");
            return kRefused;
        };
        if (std::string why = MakeParents(options.target, firstMade); !why.empty())
            return fail(why);
        if (std::string why = MakeStaging(options.target, kToolName, staging); !why.empty())
            return fail(why);
        if (std::string why = StageSet(plan, staging.path); !why.empty())
            return fail(why);
        if (StopSignal() != 0)
            return fail("stopped");
        // Only what was compared is replaced: a folder that appeared
        // since is not.
        if (std::string why = PutInPlace(staging, options.target, existed); !why.empty())
            return fail(why);
        ReportFiles(out, options, plan, comparison);
    }
    for (const std::string& note : plan.notes)
        out << "Note: " << note << "\n";
    if (StopSignal() != 0) {
        err << "mediakit: stopped by signal " << StopSignal() << " once the set was in place in "
            << options.out.string() << ", before its check: run mediacheck on it.\n";
        return kCheckFails;
    }

    std::vector<std::string> check;
    for (int disk = 1; disk <= options.disks; ++disk)
        check.push_back((options.out / DiskFolderName(disk)).string());
    std::vector<std::string> windows = WindowsAllowed(options);
    check.insert(check.end(), {"--windows", windows.size() == 2 ? "both" : windows.front()});
    std::string shown;
    for (const std::string& word : check)
        shown += " " + word;
    out << "\nChecking the set on the Windows its platform allows: mediacheck" << shown << "\n\n";
    int status = RunMediacheck(check, out, err);
    return status == kExitRight ? kLaidOut : kCheckFails;
}
