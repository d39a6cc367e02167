// mediakit: the command line, the plan of the set, the writing and the
// check. Everything is planned and compared first: a refusal writes nothing.
#include "tools/mediakit/mediakit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/text.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediaset/mediaset.h"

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
    "  --force              replace files that exist and differ (otherwise nothing is written)\n"
    "The label and name must be printable ASCII: setup.exe shows their bytes in each user's ANSI code page.\n"
    "Exit status: 0 laid out and the check passes, 1 laid out but the check fails, 2 nothing written.\n";

constexpr int kLaidOut = 0;
constexpr int kCheckFails = 1;
constexpr int kRefused = 2;
// Of many files that differ, the refusal names this many.
constexpr size_t kDifferingShown = 20;

struct KitOptions {
    fs::path kit;
    fs::path out;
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
    options.out = folders[1];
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
            if (!fs::exists(flavour, code))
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

// A folder copied whole: every file, and every folder even when empty.
std::string PlanTree(Plan& plan, const fs::path& from, const std::string& target)
{
    std::error_code code;
    plan.folders.push_back(target);
    fs::recursive_directory_iterator walk(from, code);
    for (; !code && walk != fs::recursive_directory_iterator(); walk.increment(code)) {
        std::string relative = walk->path().lexically_relative(from).generic_string();
        if (walk->is_directory(code))
            plan.folders.push_back(target + "/" + relative);
        else
            plan.files.push_back({target + "/" + relative, {}, walk->path(), target});
    }
    return code ? "cannot read " + from.string() + ": " + code.message() : std::string();
}

const char* const kRuntimeNote =
    "This folder holds no Java runtime. setup.exe looks for a runtime folder before it reads the disk number;\r\n"
    "this one lets it reach that check, so that a user who starts this disk is told to insert disk 1.\r\n";

std::string PlanSet(const KitOptions& options, Plan& plan)
{
    std::error_code code;
    // The kit's notice libraries, by the names the launcher loads.
    std::vector<fs::path> libraries;
    fs::path kitLibraries = options.kit / NoticeLibraryFolder();
    if (fs::is_directory(kitLibraries, code))
        for (const fs::directory_entry& entry : fs::directory_iterator(kitLibraries, code))
            if (entry.is_regular_file(code) &&
                NoticeLibrarySuffix(NoticeLibraryFolder() + "\\" + entry.path().filename().string()))
                libraries.push_back(entry.path());
    std::sort(libraries.begin(), libraries.end());
    if (libraries.empty())
        plan.notes.push_back("The kit has no notice libraries (" + kitLibraries.string() +
                             "): users of later disks get the launcher's built-in English notice.");

    std::string runtime = HostPath(RuntimeFolder());
    for (int disk = 1; disk <= options.disks; ++disk) {
        std::string folder = DiskFolderName(disk) + "/";
        plan.files.push_back({folder + std::string(kLauncherFile), {}, options.kit / std::string(kLauncherFile), {}});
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
                return error;
        if (options.installers)
            for (int bits : {32, 64}) {
                fs::path flavour = *options.installers / ("win" + DecimalText(static_cast<unsigned long>(bits)));
                if (fs::exists(flavour, code))
                    if (std::string error = PlanTree(plan, flavour, folder + HostPath(InstallerFolder(bits)));
                        !error.empty())
                        return error;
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
                             InstallerFolder(64) + " are as they were.");
    if (options.allow32On64 && options.platformId != kPlatformId32)
        plan.notes.push_back("The allow line changes nothing for platform " + Quote(options.platformId) +
                             ": it only lets a medium for 32-bit Windows (" + std::string(kPlatformId32) +
                             ") onto 64-bit Windows.");
    for (int disk = options.disks + 1; disk <= MostDisks(); ++disk)
        if (fs::exists(options.out / DiskFolderName(disk), code))
            plan.notes.push_back((options.out / DiskFolderName(disk)).string() +
                                 " is not part of this set and was left as it was: remove it before the set ships.");
    return {};
}

enum class Existing { None, Same, Differs, InTheWay };

bool SameFiles(const fs::path& a, const fs::path& b)
{
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second)
        return false;
    char one[65536];
    char two[65536];
    while (first && second) {
        first.read(one, sizeof one);
        second.read(two, sizeof two);
        if (first.gcount() != second.gcount() ||
            std::string_view(one, static_cast<size_t>(first.gcount())) !=
                std::string_view(two, static_cast<size_t>(second.gcount())))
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

// A folder on the way to the file that is not one, or a folder where the
// file goes, stands in the way whatever --force says.
Existing Compare(const fs::path& out, const PlannedFile& file)
{
    std::error_code code;
    fs::path target = out / file.target;
    for (fs::path above = target.parent_path(); above != out && !above.empty(); above = above.parent_path())
        if (fs::exists(above, code) && !fs::is_directory(above, code))
            return Existing::InTheWay;
    if (!fs::exists(target, code))
        return Existing::None;
    if (!fs::is_regular_file(target, code))
        return Existing::InTheWay;
    bool same = file.from.empty() ? HoldsBytes(target, file.bytes) : SameFiles(file.from, target);
    return same ? Existing::Same : Existing::Differs;
}

std::string WriteFile(const fs::path& out, const PlannedFile& file)
{
    std::error_code code;
    fs::path target = out / file.target;
    fs::create_directories(target.parent_path(), code);
    if (code)
        return "cannot make " + target.parent_path().string() + ": " + code.message();
    if (!file.from.empty()) {
        fs::copy_file(file.from, target, fs::copy_options::overwrite_existing, code);
        return code ? "cannot copy " + file.from.string() + " to " + target.string() + ": " + code.message()
                    : std::string();
    }
    std::ofstream stream(target, std::ios::binary | std::ios::trunc);
    stream.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    stream.close();
    return stream ? std::string() : "cannot write " + target.string();
}

struct TreeCount {
    std::string tree;
    size_t wrote = 0;
    size_t replaced = 0;
    size_t unchanged = 0;
};

// The Windows the platform lets the launcher start on, for the check.
std::vector<std::string> WindowsAllowed(const KitOptions& options)
{
    std::vector<std::string> bits;
    for (bool windows64 : {false, true})
        if (DecidePlatform(options.platformId, options.allow32On64 ? 1 : 0, windows64) != PlatformDecision::Refuse)
            bits.push_back(windows64 ? "64" : "32");
    return bits;
}

}  // namespace

int RunMediakit(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string error;
    bool help = false;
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
    if (std::string why = WhyRefused(options); !why.empty()) {
        err << "mediakit: " << why << "\nNothing was written.\n";
        return kRefused;
    }
    Plan plan;
    if (std::string why = PlanSet(options, plan); !why.empty()) {
        err << "mediakit: " << why << "\nNothing was written.\n";
        return kRefused;
    }

    std::vector<Existing> existing;
    std::vector<std::string> differing;
    std::vector<std::string> inTheWay;
    for (const PlannedFile& file : plan.files) {
        existing.push_back(Compare(options.out, file));
        if (existing.back() == Existing::Differs)
            differing.push_back(file.target);
        else if (existing.back() == Existing::InTheWay)
            inTheWay.push_back(file.target);
    }
    std::error_code code;
    for (const std::string& folder : plan.folders)
        if (fs::exists(options.out / folder, code) && !fs::is_directory(options.out / folder, code))
            inTheWay.push_back(folder);
    if (!inTheWay.empty() || (!differing.empty() && !options.force)) {
        const std::vector<std::string>& named = inTheWay.empty() ? differing : inTheWay;
        err << "mediakit: "
            << (inTheWay.empty() ? "these files exist and differ from what the set needs (--force replaces them):\n"
                                 : "these paths are taken by something else (a folder where a file goes, or a "
                                   "file where a folder goes):\n");
        for (size_t i = 0; i < named.size() && i < kDifferingShown; ++i)
            err << "  " << (options.out / named[i]).string() << "\n";
        if (named.size() > kDifferingShown)
            err << "  and " << named.size() - kDifferingShown << " more\n";
        err << "Nothing was written.\n";
        return kRefused;
    }

    out << "Laying out " << options.disks << (options.disks == 1 ? " disk" : " disks") << " in "
        << options.out.string() << ": label " << Quote(*options.label) << ", platform " << Quote(options.platformId)
        << " named " << Quote(*options.name) << (options.allow32On64 ? ", with the allow line" : "") << "\n";
    for (const std::string& folder : plan.folders) {
        fs::create_directories(options.out / folder, code);
        if (code) {
            err << "mediakit: cannot make " << (options.out / folder).string() << ": " << code.message() << "\n";
            return kRefused;
        }
    }
    std::vector<TreeCount> trees;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const PlannedFile& file = plan.files[i];
        if (existing[i] != Existing::Same) {
            if (std::string why = WriteFile(options.out, file); !why.empty()) {
                err << "mediakit: " << why << "\nThe set is incomplete: run mediakit again once that is mended.\n";
                return kRefused;
            }
        }
        if (file.tree.empty()) {
            out << (existing[i] == Existing::Same      ? "  unchanged "
                    : existing[i] == Existing::Differs ? "  replaced  "
                                                       : "  wrote     ")
                << (options.out / file.target).string() << "\n";
            continue;
        }
        if (trees.empty() || trees.back().tree != file.tree)
            trees.push_back({file.tree});
        (existing[i] == Existing::Same ? trees.back().unchanged
         : existing[i] == Existing::Differs ? trees.back().replaced
                                            : trees.back().wrote)++;
    }
    for (const TreeCount& tree : trees)
        out << "  copied    " << (options.out / tree.tree).string() << "/: " << tree.wrote << " written, "
            << tree.replaced << " replaced, " << tree.unchanged << " unchanged\n";
    for (const std::string& note : plan.notes)
        out << "Note: " << note << "\n";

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
