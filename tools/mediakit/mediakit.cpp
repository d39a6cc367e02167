// mediakit: the command line, the plan of the set, the writing and the
// check. Everything is planned and compared first, so that a refusal writes
// nothing; the set is then laid out in a staging folder beside OUT_DIR,
// read back there, and put in place by one rename (staging.h), so that OUT_DIR
// is the former set or the new one whenever the run ends.
#include "tools/mediakit/mediakit.h"
#include "tools/mediaset/tool_version.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "core/text.h"
#include "tools/mediacheck/checks/set.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediakit/images.h"
#include "tools/mediakit/set_file.h"
#include "tools/mediakit/sources.h"
#include "tools/mediakit/staging.h"
#include "tools/mediaset/capacity.h"
#include "tools/mediaset/disc_image.h"
#include "tools/mediaset/manifest.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/sha256.h"
#include "tools/mediaset/windows_names.h"

namespace fs = std::filesystem;

namespace {

// The only help text: printed whole to out for --help or -h, and written to err after the reason
// whenever the options cannot be parsed. An option added to ParseOptions or to the set file needs
// its line here too.
constexpr const char* kUsage =
    "usage: mediakit KIT_DIR OUT_DIR --disks N --label TEXT --platform ID_OR_MEANING --platform-name TEXT\n"
    "                [--allow-32-on-64] [--installers DIR] [--runtime DIR] [--force]\n"
    "                [--images DIR [--volume-label PREFIX]] [--autorun] [--content K=DIR]...\n"
    "                [--medium cd|dvd|dvd-dl|bd|BYTES] [--set FILE]\n"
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
    "  --force              replace an OUT_DIR (and the images folder) that holds anything else, as a whole\n"
    "  --images DIR         also one disc image of each disk, DIR/disk1.iso ... DIR/diskN.iso (Linux build):\n"
    "                       ISO 9660 level 2 with Joliet, as Windows reads a CD, a DVD or a mounted image;\n"
    "                       every date SOURCE_DATE_EPOCH (or the kit's setup.exe's), so that the same\n"
    "                       inputs give the same bytes; refused before anything is written: a name of more\n"
    "                       than 64 characters, a path of more than 120 from the root, more than 8 levels,\n"
    "                       a file of 4 GiB or more, a volume label that would be cut\n"
    "  --volume-label PREFIX each image's volume label is PREFIX and the disk number (A-Z, 0-9 and _,\n"
    "                       at most 16 characters in all); default: the label in capitals, '_' for the\n"
    "                       rest, then '_' (\"Tamvex Suite\" gives TAMVEX_SUITE_1, TAMVEX_SUITE_2, ...)\n"
    "  --autorun            each disk gets an autorun.inf: Windows opens setup.exe from it and shows its\n"
    "                       icon and the label\n"
    "  --content K=DIR      the product's files for disk K: DIR's tree goes to the disk's root, beside the\n"
    "                       launcher's part, none of whose files it may replace or stand in for (repeatable)\n"
    "  --medium M           every disk must fit the medium: cd (80 minutes), dvd, dvd-dl, bd (single\n"
    "                       layer) or a number of bytes; a disk is measured as ISO 9660 with Joliet lays it\n"
    "                       out, and one that does not fit is refused before anything is written\n"
    "  --set FILE           the set described in a JSON file (docs/mediakit-set.schema.json), its keys\n"
    "                       named as these options: it may give every option but KIT_DIR and OUT_DIR;\n"
    "                       its paths are taken from its folder, and options given here override it\n"
    "  --version            the version of the kit this tool belongs to, and its commit\n"
    "The label and name must be printable ASCII: setup.exe shows their bytes in each user's ANSI code page.\n"
    "No symbolic link is copied, and no name a Windows medium cannot hold is written.\n"
    "Every disk gets SHA256SUMS at its root, the SHA-256 of every other file of the disk.\n"
    "The set is laid out beside OUT_DIR and renamed into place: stopped or killed at any moment, OUT_DIR\n"
    "is the former set or the new one; what a stopped run leaves beside it is removed by the next run.\n"
    "The images are made beside DIR, read back there and renamed into place, in the same way.\n"
    "A missing folder on the way to OUT_DIR is made, and stays. A mount point in OUT_DIR is refused.\n"
    "Exit status: 0 laid out and the check passes (the images' too), 1 laid out but a check fails,\n"
    "2 the set not written.\n";

// kLaidOut is also the status of --help and --version. kCheckFails also covers a set that is in
// place but unchecked or without its images. kRefused is returned on every path where OUT_DIR was
// not replaced.
constexpr int kLaidOut = 0;
constexpr int kCheckFails = 1;
constexpr int kRefused = 2;
// Of many paths that differ, the refusal names this many.
constexpr size_t kDifferingShown = 20;
// The name of this tool's leftovers beside OUT_DIR.
constexpr std::string_view kToolName = "mediakit";

// Filled in three steps. ParseOptions takes the command line, TakeSetFile fills what is still
// unset from --set, and WhyRefused sets platformId. The optionals tell "not given" apart from
// "given empty", so a set file never overrides a value typed on the command line, even an empty
// one.
struct KitOptions {
    fs::path kit;
    // Trailing '/' characters are stripped but a lone "/" is kept: "out//" becomes "out". Every
    // path in the report is built from this, never from target.
    fs::path out;     // as given, less a trailing separator: what the report names
    // Empty only when TargetPath refused the path, and then ParseOptions has already returned with
    // its error.
    fs::path target;  // the same, absolute: what is written
    int disks = 0;
    std::optional<std::string> label;
    std::optional<std::string> platform;
    std::optional<std::string> name;
    // Empty until WhyRefused maps platform through PlatformIdFor. PlanSet, WindowsAllowed and the
    // allow-line note read it, so WhyRefused must run before any of them.
    std::string platformId;
    bool allow32On64 = false;
    std::optional<fs::path> installers;
    std::optional<fs::path> runtime;
    bool force = false;
    // Set together with imagesTarget, from either source. volumePrefix is refused unless this has
    // a value.
    std::optional<fs::path> images;  // as given
    fs::path imagesTarget;           // absolute
    std::optional<std::string> volumePrefix;
    bool autorun = false;
    // One folder per disk number. A second --content for the same disk is refused, while the set
    // file's entries are only emplaced, so they never displace one typed on the command line.
    std::map<int, fs::path> content;  // the product's files, by disk
    // The most bytes a disk may take: none unless a medium is named.
    std::optional<std::string> medium;  // as typed
    // Assigned whenever medium is, from the command line or the set file. DisksTooLarge
    // dereferences it, so it runs only when this has a value.
    std::optional<uint64_t> capacity;
    // Read by TakeSetFile only after the whole command line has been parsed.
    std::optional<fs::path> setFile;
};

// One file of the set: where it goes below OUT_DIR and what goes in it.
struct PlannedFile {
    // Relative to OUT_DIR and beginning with the disk's folder name and '/'. The same string
    // locates the file in the staging folder, in ListFolder's map and in the manifest (less the
    // disk prefix).
    std::string target;  // with slashes
    std::string bytes;   // written when not copied
    bool copied = false;
    SourceFile from;     // copied
    // The key ReportFiles groups by. PlanTree passes the folder it copies to, and PlanContent
    // passes the disk's root, so each copied tree or disk content is reported as one line.
    std::string tree;    // the copied folder it belongs to, reported as one; empty for a file of its own
    // For a copied file, set by SourceSize in PlanSet. For a manifest, by PlanManifests from a
    // placeholder. For other written files it stays 0 and PlannedSize uses bytes instead.
    uint64_t size = 0;   // of the source when planned; of a manifest, as it will be
    // Filled by HoldsPlanned, by CompareWithOut when a manifest is held, or by the copy in
    // StageSet. Once set, StageSet refuses a copy that reads different bytes.
    std::string sha256;  // of the source, once read (to compare it with OUT_DIR's file, or copied)
    // One-based disk number, 0 for any other file. While bytes is empty the manifest is still
    // unfilled; callers test exactly that before running FillManifests.
    int manifestOf = 0;  // the disk whose manifest this is; its bytes are made once every digest is known
};

// The bytes a planned file takes on its disk.
uint64_t PlannedSize(const PlannedFile& file)
{
    // A manifest's bytes may still be empty while disks are measured, so its planned size is used
    // instead. A written label file, by contrast, is measured by its bytes: 40 bytes of text count
    // 40.
    return file.copied || file.manifestOf != 0 ? file.size : file.bytes.size();
}

// Only the copy fields are set: size and sha256 stay 0 and empty until PlanSet opens the source
// and a later read digests it.
PlannedFile Copied(std::string target, SourceFile from, std::string tree = {})
{
    PlannedFile file;
    file.target = std::move(target);
    file.copied = true;
    file.from = std::move(from);
    file.tree = std::move(tree);
    return file;
}

// copied and manifestOf keep their defaults, so PlannedSize measures bytes and FillManifests
// digests bytes.
PlannedFile Written(std::string target, std::string bytes)
{
    PlannedFile file;
    file.target = std::move(target);
    file.bytes = std::move(bytes);
    return file;
}

// The module's state: a test's hook between planning and copying.
struct KitState {
    // Called in RunMediakit after the staging folder is made and before StageSet, and skipped when
    // empty. SetBeforeCopying is the only way to set it.
    std::function<void()> beforeCopying;
};
// A single instance for the module, so a hook set once stays for every later RunMediakit call
// until it is replaced.
KitState state;

// Built by PlanSet, then PlanAutorun, then PlanManifests, and read by every check, the comparison
// and StageSet.
struct Plan {
    // Comparison.files and StageSet's read vector are indexed by position here. Nothing may be
    // added or reordered once CompareWithOut has run, or states and digests would be paired with
    // the wrong files.
    std::vector<PlannedFile> files;  // every disk's manifest last
    // Keyed by the disk's root folder, which is also the tree of its content files, so ReportFiles
    // can name the source folder on that line.
    std::map<std::string, fs::path> contentOf;  // a disk's folder, and the content folder laid out in it
    // May repeat an entry. StageSet's create_directories accepts a folder that already exists, and
    // PlannedFolders collapses duplicates into a set.
    std::vector<std::string> folders;  // made even when empty
    // Printed after the layout (or its "already holds" line), whether or not anything was written.
    std::vector<std::string> notes;
};

// Wraps text in double quotes without escaping any quote inside it.
std::string Quote(std::string_view text)
{
    std::string quoted = "\"";
    quoted.append(text).append("\"");
    return quoted;
}

// The set file, read once through a descriptor, fills in what the command
// line did not give.
std::string TakeSetFile(KitOptions& options)
{
    // Only called when --set was given, so the optional is dereferenced without a check.
    const fs::path& path = *options.setFile;
    // A bare file name such as "set.json" has an empty parent, so reading uses "." as its base,
    // while ParseSetFile receives the empty folder as it is.
    fs::path folder = path.parent_path();
    std::string text;
    if (std::string why = ReadSourceText({folder.empty() ? fs::path(".") : folder, path.filename().string()},
                                         kSetFileLimit, text);
        !why.empty())
        return why;
    SetFile set;
    if (std::string why = ParseSetFile(text, folder, set); !why.empty())
        return why;
    // disks is 0 only when --disks was not typed; ParseOptions stores only counts ParseDiskNumber
    // accepted.
    if (options.disks == 0 && set.disks)
        options.disks = *set.disks;
    if (!options.label)
        options.label = set.label;
    if (!options.platform)
        options.platform = set.platform;
    if (!options.name)
        options.name = set.platformName;
    // Flags can be turned on by either source but never turned off by the set file.
    options.allow32On64 = options.allow32On64 || set.allow32On64.value_or(false);
    if (!options.installers)
        options.installers = set.installers;
    if (!options.runtime)
        options.runtime = set.runtime;
    for (const auto& [disk, content] : set.content)
        options.content.emplace(disk, content);  // --content K overrides the file's disk K
    // The set file's medium counts only when none was typed. Its capacity is taken from the same
    // MediumBytes call the command line uses.
    if (!options.medium && set.medium) {
        options.medium = set.medium;
        options.capacity = MediumBytes(*set.medium);
    }
    // The set file's images folder gets the same TargetPath treatment as --images, and its error
    // is tagged with the JSON key instead of the option.
    if (!options.images && set.images) {
        std::string error;
        options.images = set.images;
        options.imagesTarget = TargetPath(*set.images, error);
        if (options.imagesTarget.empty())
            return "\"images\": " + error;
    }
    // Nothing is checked here; the rule that a volume label needs images runs in ParseOptions
    // after this returns.
    if (!options.volumePrefix)
        options.volumePrefix = set.volumeLabel;
    options.autorun = options.autorun || set.autorun.value_or(false);
    return {};
}

// The options, or the reason they are not usable in error.
std::optional<KitOptions> ParseOptions(const std::vector<std::string>& arguments, std::string& error, bool& help)
{
    // Options are read in one pass, left to right; any word not starting with '-' is a positional
    // folder.
    KitOptions options;
    std::vector<std::string> folders;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // --help wins over everything after it, but an error in an earlier word has already
        // returned.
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
        if (word == "--autorun") {
            options.autorun = true;
            continue;
        }
        // This list must name exactly the options that take a value below, or one given last would
        // read past the end.
        bool takesValue = word == "--disks" || word == "--label" || word == "--platform" ||
                          word == "--platform-name" || word == "--installers" || word == "--runtime" ||
                          word == "--images" || word == "--volume-label" || word == "--content" ||
                          word == "--medium" || word == "--set";
        // "mediakit kit out --disks" is refused here. A following word is taken as the value
        // whatever it looks like, so "--label --force" gives the label "--force".
        if (takesValue && i + 1 == arguments.size()) {
            error = word + " needs a value";
            return std::nullopt;
        }
        if (word == "--disks") {
            // ++i consumes the value, so the loop's own ++i moves on to the next option.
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
        } else if (word == "--images") {
            options.images = fs::path(arguments[++i]);
            // TargetPath reports failure through an empty path and fills error itself; only the
            // prefix is added here.
            options.imagesTarget = TargetPath(*options.images, error);
            if (options.imagesTarget.empty()) {
                error = "--images: " + error;
                return std::nullopt;
            }
        } else if (word == "--volume-label") {
            options.volumePrefix = arguments[++i];
        } else if (word == "--content") {
            const std::string& value = arguments[++i];
            // With no '=', equals is the value's length and the whole value is the number. "3" is
            // then refused because nothing follows it, "3=" because the folder is empty, and
            // "03=dir" because 3 is written back as "3". "3=dir" gives disk 3 and the folder
            // "dir".
            size_t equals = std::min(value.find('='), value.size());
            std::string number = value.substr(0, equals);
            std::optional<int> disk = ParseDiskNumber(number);
            // The number as written once: "02" or "+2" would name disk 2 as well.
            if (!disk || equals + 1 >= value.size() || DecimalText(static_cast<unsigned long>(*disk)) != number) {
                error = "--content takes K=DIR, a disk number from 1 to " + DecimalText(MostDisks()) +
                        " and a folder, not " + Quote(value);
                return std::nullopt;
            }
            // Checked before inserting: with operator[] a second folder would silently replace the
            // first.
            if (options.content.count(*disk)) {
                error = "--content " + DecimalText(static_cast<unsigned long>(*disk)) +
                        "= is given twice: one folder a disk (lay out the two in one folder)";
                return std::nullopt;
            }
            // Only the first '=' splits, so "2=a=b" names the folder "a=b".
            options.content[*disk] = fs::path(value.substr(equals + 1));
        } else if (word == "--medium") {
            options.medium = arguments[++i];
            // Refused at once when MediumBytes gives no value, so a typed medium always comes with
            // a capacity.
            options.capacity = MediumBytes(*options.medium);
            if (!options.capacity) {
                error = "--medium takes " + MediumNames() + ", not " + Quote(*options.medium);
                return std::nullopt;
            }
        } else if (word == "--set") {
            options.setFile = fs::path(arguments[++i]);
        } else if (word.size() > 1 && word[0] == '-') {
            error = "unknown option " + word;
            return std::nullopt;
        } else {
            folders.push_back(word);
        }
    }
    // Zero or one positional word gives the first message. "kit out extra" gives the second,
    // quoting "extra", the first one too many.
    if (folders.size() != 2) {
        error = folders.size() < 2 ? "a kit folder and an output folder are needed"
                                   : "one kit folder and one output folder only, not " + Quote(folders[2]);
        return std::nullopt;
    }
    options.kit = folders[0];
    // The kit folder is kept as given; only OUT_DIR is made absolute, for writing.
    options.target = TargetPath(folders[1], error);
    if (options.target.empty())
        return std::nullopt;
    // The path is trimmed as text, keeping a lone "/", so that the report names OUT_DIR as typed
    // without a trailing separator.
    std::string shown = folders[1];
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    options.out = shown;
    // Runs after the loop, so everything typed is already in place and the set file only fills
    // gaps.
    if (options.setFile)
        if (std::string why = TakeSetFile(options); !why.empty()) {
            error = "--set " + options.setFile->string() + ": " + why;
            return std::nullopt;
        }
    // The four required values are checked after the set file has been merged, so either source
    // may give them.
    for (auto [given, name] : {std::pair<bool, const char*>{options.disks > 0, "--disks"},
                               {options.label.has_value(), "--label"},
                               {options.platform.has_value(), "--platform"},
                               {options.name.has_value(), "--platform-name"}})
        if (!given) {
            error = std::string(name) + " is needed";
            return std::nullopt;
        }
    // Also catches a set file that gives "volumeLabel" without "images".
    if (options.volumePrefix && !options.images) {
        error = "--volume-label labels the images of --images, which is not given";
        return std::nullopt;
    }
    // content's map keys are ordered, so the lowest disk out of range is named: "--disks 2
    // --content 3=x" is refused here.
    for (const auto& [disk, folder] : options.content)
        if (disk > options.disks) {
            error = "--content " + DecimalText(static_cast<unsigned long>(disk)) + "=" + folder.string() +
                    ": the set has " + DecimalText(static_cast<unsigned long>(options.disks)) +
                    (options.disks == 1 ? " disk" : " disks");
            return std::nullopt;
        }
    return options;
}

// What the launcher could not read back as given is refused here, before
// anything is written.
std::string WhyRefused(KitOptions& options)
{
    // Either form the usage allows is accepted, an id or its meaning. The refusal lists every id
    // with its meaning from kPlatformMeanings.
    std::optional<std::string_view> id = PlatformIdFor(*options.platform);
    if (!id) {
        std::string accepted;
        for (const PlatformMeaning& platform : kPlatformMeanings)
            accepted.append(accepted.empty() ? "" : ", ").append(platform.id).append(" (").append(platform.meaning).append(")");
        return "--platform takes " + accepted + ", not " + Quote(*options.platform) +
               ": setup.exe accepts no other platform id on any Windows";
    }
    // The only place platformId is set, which is why this function takes the options by reference.
    options.platformId = std::string(*id);
    if (std::string why = WhyLabelUnreadable(*options.label); !why.empty())
        return "--label: " + why;
    if (std::string why = WhyNameUnreadable(*options.name); !why.empty())
        return "--platform-name: " + why;
    std::error_code code;
    // Only setup.exe is required of the kit. Missing notice libraries are not an error; PlanSet
    // turns them into a note.
    if (!fs::is_regular_file(options.kit / std::string(kLauncherFile), code))
        return "the kit " + options.kit.string() + " has no " + std::string(kLauncherFile) +
               " (scripts/build lays out build/kit)";
    if (options.installers) {
        if (!fs::is_directory(*options.installers, code))
            return "--installers: " + options.installers->string() + " is not a folder";
        bool any = false;
        // Each of win32 and win64 is optional, but at least one must exist. An entry that exists
        // in any form, a link included, counts as given and must then hold a setup.exe.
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
    // These checks read only the top folder. Links and unreadable entries further down are found
    // later, by WhyNotCopied and ListSourceTree in PlanSet.
    if (options.runtime && !fs::is_directory(*options.runtime, code))
        return "--runtime: " + options.runtime->string() + " is not a folder";
    for (const auto& [disk, folder] : options.content)
        if (!fs::is_directory(folder, code))
            return "--content " + DecimalText(static_cast<unsigned long>(disk)) + ": " + folder.string() +
                   " is not a folder";
    return {};
}

// Why a file the set copies cannot be copied as it is: a link would put
// whatever it names on every medium (or nothing, when it dangles), and only
// a regular file has bytes to copy.
std::string WhyNotCopied(const fs::path& path)
{
    // symlink_status reads the entry itself, so a link is seen as a link and never followed to its
    // target.
    std::error_code code;
    fs::file_status status = fs::symlink_status(path, code);
    if (code)
        return "cannot read " + path.string() + ": " + code.message();
    if (fs::is_symlink(status))
        return LinkRefusal(path);
    // Sockets, devices and pipes are refused here; both files and folders pass.
    if (!fs::is_regular_file(status) && !fs::is_directory(status))
        return path.string() + " is neither a file nor a folder";
    return {};
}

// A folder copied whole: every file, and every folder even when empty.
std::string PlanTree(Plan& plan, const SourceFile& from, const std::string& target)
{
    // The target is recorded before listing, so an empty source folder still gives an empty folder
    // on the disk.
    plan.folders.push_back(target);
    std::vector<SourceEntry> entries;
    if (std::string error = ListSourceTree(from, entries); !error.empty())
        return error;
    for (const SourceEntry& entry : entries) {
        // entry.path is relative to the folder listed, so it is rejoined below from.below on the
        // source side and below target on the disk side.
        std::string path = target + "/" + entry.path;
        if (entry.folder)
            plan.folders.push_back(path);
        else
            plan.files.push_back(
                Copied(path, {from.base, from.below.empty() ? entry.path : from.below + "/" + entry.path}, target));
    }
    return {};
}

// Why a path of a disk (below its root, '/' between names) belongs to the
// launcher's part, which content may neither replace nor stand beside under
// another letter case; empty when it does not. Compared as Windows compares
// names.
std::string WhyLaunchersPath(std::string_view path, bool folder)
{
    // A path of the medium model ("stage\\disk.label", "\\stage\\...") as
    // a key of the same kind.
    auto keyOf = [](std::string_view mediumPath) {
        // Backslashes become '/' and leading slashes are dropped, so "\\stage\\disk.label" and
        // "stage\\disk.label" give the same key.
        std::string slashed;
        for (char c : SingleSeparators(mediumPath))
            slashed += c == '\\' ? '/' : c;
        while (!slashed.empty() && slashed.front() == '/')
            slashed.erase(0, 1);
        return WindowsNameKey(slashed);
    };
    // WindowsNameKey keeps '/', which no name holds.
    std::string key = WindowsNameKey(path);
    // A '/' is appended before the prefix test, so a folder "stage/ab" is not taken as within
    // "stage/a".
    auto within = [&](std::string_view mediumPath) {
        std::string wanted = keyOf(mediumPath);
        return key == wanted || key.starts_with(wanted + "/");
    };
    // parent is keyed; name keeps the letters as given and is keyed only where it is compared.
    size_t slash = key.rfind('/');
    std::string parent = slash == std::string::npos ? std::string() : key.substr(0, slash);
    std::string name(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
    // The four launcher files are compared whole, for files and folders alike, since a folder of
    // that name would also stand in for them.
    if (key == keyOf(kLauncherFile))
        return "the launcher, which comes from the kit";
    if (key == keyOf(kAutorunFile))
        return "the disk's autorun file, which --autorun writes";
    if (key == keyOf(kManifestFile))
        return "the disk's manifest, which mediakit writes";
    if (key == keyOf(kDiskLabelFile))
        return "the disk's label file, which mediakit writes";
    // Any entry in stage whose name begins with shiphome under Windows comparison is refused,
    // whatever follows the prefix.
    if (parent == keyOf("stage") && WindowsNameKey(name).starts_with(keyOf("shiphome")))
        return "a platform file the launcher reads (stage\\shiphome*), which mediakit writes";
    // Only a file is refused here. The suffix test is given a backslash path built like the
    // launcher's own.
    if (!folder && parent == keyOf(NoticeLibraryFolder()) && NoticeLibrarySuffix(NoticeLibraryFolder() + "\\" + name))
        return "a notice library (install\\setup*.dll), which comes from the kit";
    // Anything at or below an installers' folder is refused, so content cannot add to what
    // --installers fills.
    for (int bits : {32, 64})
        if (within(InstallerFolder(bits)))
            return "in the installers' folder " + InstallerFolder(bits) + ", which --installers fills";
    // substr(1) drops the leading separator of the medium path before it is shown.
    for (std::string_view runtime : kRuntimeFolders)
        if (within(runtime))
            return "in a runtime folder the launcher looks in (" + SingleSeparators(runtime.substr(1)) +
                   "), which --runtime fills on disk 1";
    // A content file where the launcher's part needs a folder would block that folder, though no
    // file of the part has that name.
    if (!folder && (key == keyOf(NoticeLibraryFolder()) || key == keyOf("stage") || key == keyOf("stage\\Components")))
        return "a file where the launcher's part has a folder";
    return {};
}

// A disk's content: the tree of a folder at the disk's root, beside the
// launcher's part.
std::string PlanContent(Plan& plan, int disk, const fs::path& folder)
{
    // option and root are built once and reused in every fault line and in the refusal.
    std::string option = "--content " + DecimalText(static_cast<unsigned long>(disk));
    std::string root = DiskFolderName(disk);
    std::vector<SourceEntry> entries;
    if (std::string error = ListSourceTree({folder, {}}, entries); !error.empty())
        return option + ": " + error;
    std::vector<std::string> faults;
    for (const SourceEntry& entry : entries) {
        // Faults are collected rather than returned at once, so a single refusal names them all,
        // up to kDifferingShown.
        if (std::string why = WhyLaunchersPath(entry.path, entry.folder); !why.empty()) {
            std::string shown = root + "/" + entry.path;
            std::replace(shown.begin(), shown.end(), '/', '\\');
            faults.push_back(shown + " (from " + SourcePath({folder, entry.path}).string() + ") is " + why);
            continue;
        }
        // Every content file and folder is planned below the disk's root, and every file gets the
        // root as its tree.
        if (entry.folder)
            plan.folders.push_back(root + "/" + entry.path);
        else
            plan.files.push_back(Copied(root + "/" + entry.path, {folder, entry.path}, root));
    }
    // With 25 faults, 20 lines are listed, then "and 5 more".
    if (!faults.empty()) {
        std::string error = option + ": the content would replace or stand in for the launcher's part "
                                     "(rename or remove these in " + folder.string() + "):";
        for (size_t i = 0; i < faults.size() && i < kDifferingShown; ++i)
            error += "\n  " + faults[i];
        if (faults.size() > kDifferingShown)
            error += "\n  and " + DecimalText(static_cast<unsigned long>(faults.size() - kDifferingShown)) + " more";
        return error;
    }
    // Recorded only when the content was accepted, so ReportFiles never names a source that was
    // refused.
    plan.contentOf[root] = folder;
    return {};
}

// Each disk's manifest, at its root, planned last: its size is known now,
// its bytes once every file's digest is (FillManifests).
void PlanManifests(const KitOptions& options, Plan& plan)
{
    // Placeholders of 32 and 64 '0's stand for the layout identifier and each digest. The size
    // measured is therefore the final one as long as those keep these widths.
    for (int disk = 1; disk <= options.disks; ++disk) {
        std::string folder = DiskFolderName(disk) + "/";
        Manifest manifest{*options.label, disk, options.disks, std::string(32, '0'), {}};
        // Only files planned so far are listed: everything of PlanSet, and autorun.inf when
        // PlanAutorun ran first. Manifests are pushed after each disk's scan, so none lists a
        // manifest.
        for (const PlannedFile& file : plan.files)
            if (file.target.starts_with(folder))
                manifest.files.push_back({std::string(64, '0'), file.target.substr(folder.size())});
        PlannedFile file = Written(folder + std::string(kManifestFile), {});
        file.manifestOf = disk;
        file.size = ManifestText(manifest).size();
        // Pushed after every other file, so manifests sit at the end of plan.files in disk order.
        // StageSet fills them on reaching the first one.
        plan.files.push_back(std::move(file));
    }
}

// The manifests' bytes, from the digest of every file: a copied file's as
// its source was read (compared with OUT_DIR's file, or copied), a written
// file's of its bytes.
std::string FillManifests(const KitOptions& options, Plan& plan)
{
    // disks[k-1] holds disk k's entries; the index used below depends on this.
    std::vector<std::vector<ManifestEntry>> disks;
    for (int disk = 1; disk <= options.disks; ++disk) {
        std::string folder = DiskFolderName(disk) + "/";
        std::vector<ManifestEntry>& files = disks.emplace_back();
        for (const PlannedFile& file : plan.files) {
            // Manifests are skipped, so a manifest never lists itself.
            if (file.manifestOf != 0 || !file.target.starts_with(folder))
                continue;
            // Every copied file must have been digested by now, by the comparison or by StageSet's
            // copy. That is why StageSet calls this only on reaching the first manifest, after
            // every file.
            if (file.copied && file.sha256.empty())
                return "no digest of " + SourcePath(file.from).string() + " for the manifest";
            // A written file's digest is taken from its planned bytes; nothing is read from disk
            // for it.
            files.push_back({file.copied ? file.sha256 : Sha256Hex(file.bytes), file.target.substr(folder.size())});
        }
        SortManifestEntries(files);
    }
    // Taken over every disk's entries, so one changed file on any disk changes the manifest of
    // every disk.
    std::string layout = LayoutIdentifier(*options.label, disks);
    // All manifests are filled in one call, so callers that test for empty bytes run this once.
    for (PlannedFile& file : plan.files)
        if (file.manifestOf != 0)
            file.bytes = ManifestText(
                {*options.label, file.manifestOf, options.disks, layout, disks[static_cast<size_t>(file.manifestOf - 1)]});
    return {};
}

// CRLF line ends, for a note read on Windows.
const char* const kRuntimeNote =
    "This folder holds no Java runtime. setup.exe looks for a runtime folder before it reads the disk number;\r\n"
    "this one lets it reach that check, so that a user who starts this disk is told to insert disk 1.\r\n";

// Plans the launcher's part disk by disk, then each disk's content. It opens every copied source
// before anything is compared or written.
std::string PlanSet(const KitOptions& options, Plan& plan)
{
    std::error_code code;
    // The launcher is checked as a file here, as the kit's path; WhyRefused only tested that a
    // regular file is there.
    fs::path launcher = options.kit / std::string(kLauncherFile);
    if (std::string why = WhyNotCopied(launcher); !why.empty())
        return "the kit's " + why;
    // The kit's notice libraries, by the names the launcher loads.
    std::vector<fs::path> libraries;
    fs::path kitLibraries = options.kit / NoticeLibraryFolder();
    // The libraries folder is optional; when it exists it must be a real folder, not a link.
    if (fs::exists(fs::symlink_status(kitLibraries, code))) {
        if (std::string why = WhyNotCopied(kitLibraries); !why.empty())
            return "the kit's " + why;
        for (const fs::directory_entry& entry : fs::directory_iterator(kitLibraries, code)) {
            // Only names the launcher would load are taken; anything else in the folder is
            // ignored.
            if (!NoticeLibrarySuffix(NoticeLibraryFolder() + "\\" + entry.path().filename().string()))
                continue;
            if (std::string why = WhyNotCopied(entry.path()); !why.empty())
                return "the kit's " + why;
            // Links were refused just above, so this drops only entries that are not regular
            // files, such as a folder with a library's name.
            if (entry.symlink_status(code).type() == fs::file_type::regular)
                libraries.push_back(entry.path());
        }
    }
    // Sorted so each disk lists the libraries in the same order from run to run, whatever order
    // the directory gives.
    std::sort(libraries.begin(), libraries.end());
    if (libraries.empty())
        plan.notes.push_back("The kit has no notice libraries (" + kitLibraries.string() +
                             "): users of later disks get the launcher's built-in English notice.");

    // The runtime folder as a host path, shared by disk 1's copy and the later disks' note.
    std::string runtime = HostPath(RuntimeFolder());
    // Each disk gets the launcher, the kit's libraries, its label file and both shiphome files, in
    // that order.
    for (int disk = 1; disk <= options.disks; ++disk) {
        std::string folder = DiskFolderName(disk) + "/";
        plan.files.push_back(Copied(folder + std::string(kLauncherFile), {options.kit, std::string(kLauncherFile)}));
        for (const fs::path& library : libraries) {
            std::string name = NoticeLibraryFolder() + "/" + library.filename().string();
            plan.files.push_back(Copied(folder + name, {options.kit, name}));
        }
        plan.files.push_back(Written(folder + HostPath(kDiskLabelFile), DiskLabelText(disk, *options.label)));
        plan.files.push_back(Written(folder + HostPath(kShipHomePropertiesFile),
                                     ShipHomePropertiesText(options.platformId, *options.name)));
        plan.files.push_back(Written(folder + HostPath(kShipHomeInfoFile), ShipHomeInfoText(options.allow32On64)));
        // A later disk gets only the runtime note, so its runtime folder exists for the launcher
        // to find; the runtime and installers go to disk 1 alone.
        if (disk > 1) {
            plan.files.push_back(Written(folder + runtime + "/" + std::string(kRuntimeNoteFile), kRuntimeNote));
            continue;
        }
        if (options.runtime)
            if (std::string error = PlanTree(plan, {*options.runtime, {}}, folder + runtime); !error.empty())
                return "--runtime: " + error;
        if (options.installers)
            for (int bits : {32, 64}) {
                fs::path flavour = *options.installers / ("win" + DecimalText(static_cast<unsigned long>(bits)));
                if (!fs::exists(fs::symlink_status(flavour, code)))
                    continue;
                if (std::string why = WhyNotCopied(flavour); !why.empty())
                    return "--installers: " + why;
                if (std::string error = PlanTree(plan, {*options.installers, flavour.filename().string()},
                                                 folder + HostPath(InstallerFolder(bits)));
                    !error.empty())
                    return "--installers: " + error;
            }
    }
    // Content comes after all the launcher files, so every launcher file is already planned when
    // WhyLaunchersPath refuses overlaps.
    for (const auto& [disk, folder] : options.content)
        if (std::string error = PlanContent(plan, disk, folder); !error.empty())
            return error;
    // Every file to copy opens for reading now: one that does not is named
    // here, before OUT_DIR is compared or anything written.
    for (PlannedFile& file : plan.files)
        if (file.copied)
            if (std::string error = SourceSize(file.from, file.size); !error.empty())
                return error;

    // The notes depend on options only, so they are added whether or not the plan later gets
    // refused.
    if (!options.runtime)
        plan.notes.push_back("Disk 1 ships no Java runtime (--runtime): users must start setup.exe with -jreLoc "
                             "and the folder of a Java runtime. The check below is of a start without it, which "
                             "setup.exe refuses.");
    // With 2 disks the note opens "Disk 2 carries"; with 4 it opens "Disks 2 to 4 carry".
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
    // Only platform kPlatformId32 is affected by the allow line; for any other platform it is
    // noted, not refused.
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
    // Maps each target to its planned file, so a fault can name the source it would be copied
    // from.
    std::map<std::string, const PlannedFile*> byTarget;
    for (const PlannedFile& file : plan.files)
        byTarget[file.target] = &file;
    std::vector<std::string> faults;
    // Each disk is checked on its own, as a separate medium. Paths are relative to the disk's
    // root, and include files and planned folders but not their unlisted ancestors.
    for (int disk = 1; disk <= options.disks; ++disk) {
        std::string folder = DiskFolderName(disk) + "/";
        std::vector<std::string> paths;
        for (const PlannedFile& file : plan.files)
            if (file.target.rfind(folder, 0) == 0)
                paths.push_back(file.target.substr(folder.size()));
        for (const std::string& planned : plan.folders)
            if (planned.rfind(folder, 0) == 0)
                paths.push_back(planned.substr(folder.size()));
        // fault.path uses backslashes, so it is turned back to '/' to find the planned file.
        for (const WindowsPathFault& fault : CheckWindowsPaths(paths)) {
            std::string line = DiskFolderName(disk) + "\\" + fault.path + ": [" + std::string(fault.code) + "] " + fault.why;
            std::string host = fault.path;
            std::replace(host.begin(), host.end(), '\\', '/');
            if (auto found = byTarget.find(folder + host); found != byTarget.end() && found->second->copied)
                line += " (from " + SourcePath(found->second->from).string() + ")";
            faults.push_back(line);
        }
    }
    return faults;
}

// OUT_DIR and the folders the set is copied from must be apart: OUT_DIR
// inside a source would copy the set into itself, a source inside OUT_DIR
// would go with OUT_DIR when it is replaced. Nor is a set written through a
// link, or over a mount point.
std::string WhyOutRefused(const KitOptions& options)
{
    // Every folder the set reads from, each tagged with the name the refusal uses for it.
    std::vector<std::pair<std::string, fs::path>> sources = {{"the kit", options.kit}};
    if (options.runtime)
        sources.push_back({"--runtime", *options.runtime});
    if (options.installers)
        sources.push_back({"--installers", *options.installers});
    for (const auto& [disk, folder] : options.content)
        sources.push_back({"--content " + DecimalText(static_cast<unsigned long>(disk)), folder});
    for (const auto& [what, source] : sources) {
        // Both directions are tested: kit /a with OUT_DIR /a/out is refused by the first test, kit
        // /a/out/k by the second.
        if (IsSameOrInside(options.target, source))
            return "the output folder " + options.out.string() + " lies inside " + what + " " + source.string() +
                   ": the set would be copied into itself; choose an output folder outside it";
        if (IsSameOrInside(source, options.target))
            return what + " " + source.string() + " lies inside the output folder " + options.out.string() +
                   ", which the set replaces as a whole; choose an output folder apart from it";
    }
    // The images folder may not overlap any source or OUT_DIR, in either direction, since both are
    // replaced by renames.
    if (options.images) {
        sources.push_back({"the output folder", options.target});
        for (const auto& [what, source] : sources)
            if (IsSameOrInside(options.imagesTarget, source) || IsSameOrInside(source, options.imagesTarget))
                return "the images folder " + options.images->string() + " and " + what + " " + source.string() +
                       " overlap: choose an images folder apart from both";
    }
    std::error_code code;
    // A link at OUT_DIR is refused, not followed. A missing OUT_DIR passes, since the set will
    // create it.
    fs::file_status status = fs::symlink_status(options.target, code);
    if (fs::is_symlink(status))
        return "the output folder " + options.out.string() +
               " is a symbolic link: mediakit writes no set through a link; name the folder itself";
    if (fs::exists(status) && !fs::is_directory(status))
        return "the output folder " + options.out.string() + " exists and is not a folder";
    // The set replaces OUT_DIR by renames and removals, neither of which
    // may cross into another file system.
    std::string error;
    // An empty result with no error means no mount point at or below OUT_DIR.
    fs::path mount = FindMountPoint(options.target, error);
    if (!error.empty())
        return error;
    if (mount == options.target)
        return "the output folder " + options.out.string() +
               " is a mount point: mediakit lays a set out beside the output folder and renames it into place, "
               "which cannot be done on another file system; name a folder inside it";
    // The mount is shown below OUT_DIR as the user named it, not as an absolute path.
    if (!mount.empty())
        return (options.out / mount.lexically_relative(options.target)).string() +
               " is a mount point (another file system) inside the output folder " + options.out.string() +
               ": mediakit never deletes across one; unmount it, or choose another output folder";
    return {};
}

// Other covers links, devices and anything not a plain file or folder.
enum class EntryKind { File, Folder, Other };

// What OUT_DIR holds, by path below it with slashes; links are not followed
// (a link is Other, and nothing below it is looked at).
std::map<std::string, EntryKind> ListFolder(const fs::path& folder, std::string& error)
{
    // A missing folder gives an empty map and no error, so a new OUT_DIR compares as holding
    // nothing.
    std::map<std::string, EntryKind> entries;
    std::error_code code;
    if (!fs::exists(fs::symlink_status(folder, code)))
        return entries;
    // recursive_directory_iterator does not follow directory links by default, so a link is listed
    // as Other and its target is never walked.
    fs::recursive_directory_iterator walk(folder, code);
    for (; !code && walk != fs::recursive_directory_iterator(); walk.increment(code)) {
        fs::file_type type = walk->symlink_status(code).type();
        // Keys are '/'-separated paths below the folder, such as "disk1/install", matching
        // PlannedFile::target.
        entries[walk->path().lexically_relative(folder).generic_string()] =
            type == fs::file_type::regular     ? EntryKind::File
            : type == fs::file_type::directory ? EntryKind::Folder
                                               : EntryKind::Other;
    }
    // An error ends the walk; the partial map is still returned, with error set.
    if (code)
        error = "cannot read " + folder.string() + ": " + code.message();
    return entries;
}

// The size is checked first, so a file of another length is never read.
bool HoldsBytes(const fs::path& path, std::string_view bytes)
{
    std::error_code code;
    if (fs::file_size(path, code) != bytes.size() || code)
        return false;
    // The stream's state is false after a short read, so a file that shrank since its size was
    // read does not match.
    std::ifstream file(path, std::ios::binary);
    std::string held(bytes.size(), '\0');
    file.read(held.data(), static_cast<std::streamsize>(held.size()));
    return file && held == bytes;
}

// Whether the file at path holds what the plan puts there. A copied
// source is read once, through its own descriptor, and its digest kept: the
// copy must read the same bytes. An error names a file that cannot be read.
bool HoldsPlanned(const fs::path& path, PlannedFile& file, std::string& error)
{
    // A written file is compared by its bytes; only copied files use digests.
    if (!file.copied)
        return HoldsBytes(path, file.bytes);
    std::error_code code;
    // A size mismatch returns false before the source is read, so most changed files cost no read
    // of their source.
    if (fs::file_size(path, code) != file.size || code)
        return false;
    // The source is digested at most once; the digest kept here is what StageSet later requires
    // its copy to read.
    if (file.sha256.empty()) {
        FileDigest read;
        if (error = DigestSource(file.from, read); !error.empty())
            return false;
        file.sha256 = read.sha256;
    }
    FileDigest held;
    // OUT_DIR's file is digested through DigestWritten, apart from the source's digest.
    if (error = DigestWritten(path, held); !error.empty())
        return false;
    return held.sha256 == file.sha256;
}

// Every folder the set holds: those made even when empty, and every folder
// on the way to one of them or to a file.
std::set<std::string> PlannedFolders(const Plan& plan)
{
    // A file "disk1/install/win32/setup.exe" adds "disk1", "disk1/install" and
    // "disk1/install/win32", but not its own path.
    std::set<std::string> folders;
    auto addWithAncestors = [&](const std::string& path, bool isFolder) {
        if (isFolder)
            folders.insert(path);
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash));
    };
    // Planned folders are added themselves and with their ancestors; files add only their
    // ancestors.
    for (const std::string& folder : plan.folders)
        addWithAncestors(folder, true);
    for (const PlannedFile& file : plan.files)
        addWithAncestors(file.target, false);
    return folders;
}

// Each disk's autorun.inf, at its root.
void PlanAutorun(const KitOptions& options, Plan& plan)
{
    // RunMediakit calls this between PlanSet and PlanManifests, so each manifest lists
    // autorun.inf. Each disk's text is the label followed by ", disk" and its number.
    for (int disk = 1; disk <= options.disks; ++disk)
        plan.files.push_back(
            Written(DiskFolderName(disk) + "/" + std::string(kAutorunFile),
                    AutorunText(*options.label + ", disk " + DecimalText(static_cast<unsigned long>(disk)))));
}

// The entries of one disk as its image holds them; byPath, when given,
// gets the planned file of each file's path.
std::vector<ImageEntry> DiskEntries(const Plan& plan, int disk,
                                    std::map<std::string, const PlannedFile*>* byPath = nullptr)
{
    // The disk's own folder fails the prefix test, since it lacks the trailing '/', so the root is
    // never an entry.
    std::string folder = DiskFolderName(disk) + "/";
    std::vector<ImageEntry> entries;
    for (const PlannedFile& file : plan.files) {
        if (file.target.rfind(folder, 0) != 0)
            continue;
        // A copied file's size was taken when it was opened for the plan.
        entries.push_back({file.target.substr(folder.size()), false, PlannedSize(file)});
        // Keyed by the path relative to the disk, the form CheckImageEntries reports its faults
        // in.
        if (byPath)
            (*byPath)[entries.back().path] = &file;
    }
    // Folders come from PlannedFolders, so every ancestor of a file is measured and checked, not
    // only planned.folders.
    for (const std::string& planned : PlannedFolders(plan))
        if (planned.rfind(folder, 0) == 0)
            entries.push_back({planned.substr(folder.size()), true, 0});
    return entries;
}

// Every disk that would not fit the medium, each named with its size and
// how much too large it is.
std::vector<std::string> DisksTooLarge(const KitOptions& options, const Plan& plan)
{
    // Every disk is measured, so all that do not fit are named together.
    std::vector<std::string> faults;
    for (int disk = 1; disk <= options.disks; ++disk)
        if (std::string why = WhyDiskDoesNotFit(disk, DiskBytesNeeded(DiskEntries(plan, disk)), *options.capacity);
            !why.empty())
            faults.push_back(why);
    return faults;
}

std::string ImageVolumeLabel(const KitOptions& options, int disk)
{
    // A given prefix is used as it is; otherwise the prefix is derived from the label.
    // WhatImagesCannotHold checks the result before any image is made.
    return VolumeLabel(options.volumePrefix ? *options.volumePrefix : VolumeLabelPrefix(*options.label), disk);
}

// What the images could not hold as Windows reads them, by the rules of
// tools/mediaset/disc_image.h: each line names the path (and its source).
std::vector<std::string> WhatImagesCannotHold(const KitOptions& options, const Plan& plan)
{
    // Each disk's label is checked on its own, since the disk number changes its length.
    std::vector<std::string> faults;
    for (int disk = 1; disk <= options.disks; ++disk) {
        std::string label = ImageVolumeLabel(options, disk);
        if (std::string why = WhyVolumeLabelRefused(label); !why.empty())
            faults.push_back(ImageFileName(disk) + ": [image-volume-label] " + why +
                             (options.volumePrefix ? "" : "; give a shorter prefix with --volume-label"));
        std::map<std::string, const PlannedFile*> byPath;
        // byPath is filled by the same call that gives the entries, so a fault's path finds its
        // planned file.
        std::vector<ImageEntry> entries = DiskEntries(plan, disk, &byPath);
        for (const ImageFault& fault : CheckImageEntries(entries)) {
            std::string line = DiskFolderName(disk) + "\\" + fault.path + ": [" + std::string(fault.code) + "] " +
                               fault.why;
            // Only the part holding the disk folder and the path is changed, '/' to '\\'; the text
            // of fault.why is left as it is.
            std::replace(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(DiskFolderName(disk).size() + 1 +
                                                                                  fault.path.size()),
                         '/', '\\');
            // Looked up with fault.path as reported, before any change of separators, matching
            // DiskEntries's keys.
            if (auto found = byPath.find(fault.path); found != byPath.end() && found->second->copied)
                line += " (from " + SourcePath(found->second->from).string() + ")";
            faults.push_back(line);
        }
    }
    return faults;
}

// None means the path is absent, Same that it holds what is planned, and Differs anything else at
// that path.
enum class Existing { None, Same, Differs };

// How OUT_DIR stands to the plan: each planned file's state, and what would
// be lost by replacing OUT_DIR (files that differ, and everything the set
// does not hold).
struct Comparison {
    // One state for each planned file, in plan.files order.
    std::vector<Existing> files;
    // Planned files that exist and differ, and planned folders found as files or links.
    std::vector<std::string> differing;
    // Only the topmost path the set does not hold, with a trailing '/' when it is a folder.
    std::vector<std::string> extra;
    bool complete = true;  // every planned file and folder there as planned, nothing else
};

// Reads OUT_DIR and, as needed, the sources, without writing anything. An error set here leaves
// the comparison partial, and the caller refuses.
Comparison CompareWithOut(const KitOptions& options, Plan& plan, std::string& error)
{
    Comparison comparison;
    std::map<std::string, EntryKind> held = ListFolder(options.target, error);
    std::set<std::string> planned = PlannedFolders(plan);
    // A missing planned folder only makes the set incomplete; something else at its path is a
    // difference.
    for (const std::string& folder : planned) {
        auto found = held.find(folder);
        if (found == held.end())
            comparison.complete = false;
        else if (found->second != EntryKind::Folder)
            comparison.differing.push_back(folder);
    }
    // The manifests are compared last: only a manifest there at its size
    // asks for the digest of every file, to make the one it is compared with.
    bool manifestHeld = false;
    // One held manifest file at its planned size, on any disk, is enough to digest every source
    // below.
    for (PlannedFile& file : plan.files) {
        auto found = held.find(file.target);
        if (file.manifestOf != 0 && found != held.end() && found->second == EntryKind::File) {
            std::error_code code;
            manifestHeld = manifestHeld || fs::file_size(options.target / file.target, code) == file.size;
        }
    }
    // Every copied source not digested yet is read here, so FillManifests can make the manifest to
    // compare with. Without a held manifest, a source is read only when OUT_DIR's file has its
    // size.
    if (manifestHeld) {
        for (PlannedFile& file : plan.files) {
            if (file.manifestOf != 0 || !file.copied || !file.sha256.empty())
                continue;
            FileDigest read;
            if (error = DigestSource(file.from, read); !error.empty())
                return comparison;
            file.sha256 = read.sha256;
        }
    }
    for (PlannedFile& file : plan.files) {
        auto found = held.find(file.target);
        Existing state = Existing::None;
        if (found != held.end()) {
            bool same = false;
            // A planned file matches only as a regular file with the planned bytes or digest.
            if (file.manifestOf == 0)
                same = found->second == EntryKind::File && HoldsPlanned(options.target / file.target, file, error);
            else if (manifestHeld && found->second == EntryKind::File && file.bytes.empty())
                error = FillManifests(options, plan);
            if (!error.empty())
                return comparison;
            // Without manifestHeld, no held manifest has the planned size, so any manifest found
            // counts as Differs.
            if (file.manifestOf != 0)
                same = manifestHeld && found->second == EntryKind::File && HoldsBytes(options.target / file.target, file.bytes);
            state = same ? Existing::Same : Existing::Differs;
        }
        comparison.files.push_back(state);
        if (state == Existing::Differs)
            comparison.differing.push_back(file.target);
        // None makes the set incomplete but refuses nothing; an OUT_DIR missing part of the set is
        // completed without --force.
        if (state != Existing::Same)
            comparison.complete = false;
        // Files join the planned folders here, so the pass below sees every path the set holds.
        planned.insert(file.target);
    }
    // With held "old" and "old/a.txt", only "old/" is listed, since a.txt's parent is not planned.
    // A stray "disk1/x.txt" is listed, since "disk1" is planned.
    for (const auto& [path, kind] : held) {
        if (planned.count(path))
            continue;
        // Named once: the topmost entry the set does not hold.
        size_t slash = path.rfind('/');
        if (slash != std::string::npos && !planned.count(path.substr(0, slash)))
            continue;
        comparison.extra.push_back(path + (kind == EntryKind::Folder ? "/" : ""));
    }
    // Sorted so the refusal lists files and folders in path order.
    std::sort(comparison.differing.begin(), comparison.differing.end());
    // Recomputed so that a folder found as a file, which marks no file's state, also makes the set
    // incomplete.
    comparison.complete = comparison.complete && comparison.differing.empty() && comparison.extra.empty();
    return comparison;
}

// Shows at most kDifferingShown paths, each joined to OUT_DIR as the user named it.
void ListPaths(std::ostream& err, const fs::path& out, const std::vector<std::string>& paths)
{
    for (size_t i = 0; i < paths.size() && i < kDifferingShown; ++i)
        err << "  " << (out / paths[i]).string() << "\n";
    if (paths.size() > kDifferingShown)
        err << "  and " << paths.size() - kDifferingShown << " more\n";
}

// Lays out the set in the staging folder and reads every file back.
std::string StageSet(const KitOptions& options, Plan& plan, const fs::path& staging)
{
    // Writes everything below staging, in plan order, then reads it all back before any rename.
    const fs::path& out = options.out;
    std::error_code code;
    // Every planned folder is made first, so empty ones exist even if no file lands in them.
    for (const std::string& folder : plan.folders) {
        fs::create_directories(staging / folder, code);
        if (code)
            return "cannot make " + (staging / folder).string() + ": " + code.message();
    }
    // What each copy read: the bytes read back must be these.
    std::vector<std::string> read(plan.files.size());
    // In plan order, so every copy has run and given its digest before the first manifest is
    // reached.
    for (size_t i = 0; i < plan.files.size(); ++i) {
        PlannedFile& file = plan.files[i];
        // A stop is checked before each file. The caller's fail drops the staging folder, so
        // OUT_DIR is untouched.
        if (StopSignal() != 0)
            return "stopped";
        // The manifests come last, once every copy has read its source.
        if (file.manifestOf != 0 && file.bytes.empty())
            if (std::string error = FillManifests(options, plan); !error.empty())
                return error;
        // Parent folders are made again for each file, since planned.folders may leave out a
        // file's own parent.
        fs::path target = staging / file.target;
        fs::create_directories(target.parent_path(), code);
        if (code)
            return "cannot make " + target.parent_path().string() + ": " + code.message();
        if (file.copied) {
            FileDigest digest;
            // CopySource returns the digest of the bytes it read while copying.
            if (std::string error = CopySource(file.from, target, digest); !error.empty())
                return error;
            // Compared with OUT_DIR's file before, the source must still be
            // what was compared, or the report would not say what was done.
            if (!file.sha256.empty() && digest.sha256 != file.sha256)
                return SourcePath(file.from).string() + " changed after it was compared with " +
                       (out / file.target).string() + "; run mediakit again once it is final";
            // read[i] is what the read-back must find. sha256 is set too, so FillManifests sees
            // every copied file's digest.
            read[i] = digest.sha256;
            file.sha256 = digest.sha256;
            continue;
        }
        // The stream is checked once, after close, so an error from the write or from the close
        // makes the refusal.
        std::ofstream stream(target, std::ios::binary | std::ios::trunc);
        stream.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        stream.close();
        if (!stream)
            return "cannot write " + target.string();
    }
    // Read back: the bytes on disk are the ones read from each source or
    // planned (a write the file system lost shows here), and nothing else is
    // there.
    std::string error;
    // The staging folder is listed whole, to be checked against the plan.
    std::map<std::string, EntryKind> held = ListFolder(staging, error);
    if (!error.empty())
        return error;
    std::set<std::string> folders = PlannedFolders(plan);
    // Files "disk1/a" and "disk1/b/c" with folders {"disk1", "disk1/b"} expect 4 entries. Each
    // planned file is found below, so any count above this means something else appeared.
    size_t expected = folders.size() + plan.files.size();
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const PlannedFile& file = plan.files[i];
        if (StopSignal() != 0)
            return "stopped";
        fs::path target = staging / file.target;
        auto found = held.find(file.target);
        // Anything other than a regular file at a file's path fails the read-back.
        bool same = found != held.end() && found->second == EntryKind::File;
        if (same && file.copied) {
            FileDigest written;
            if (error = DigestWritten(target, written); !error.empty())
                return error;
            // Compared with what the copy read, not with the source as it is now.
            same = written.sha256 == read[i];
        } else if (same) {
            // Written files are compared byte for byte with their planned text.
            same = HoldsBytes(target, file.bytes);
        }
        if (!same)
            return target.string() + " does not hold what was written" +
                   (file.copied ? " (read from " + SourcePath(file.from).string() + ")" : std::string());
        // Each file is flushed once its bytes are confirmed.
        FlushToDisk(target);
    }
    // A count above the planned total means an entry nobody planned, so the staging folder is
    // refused as a whole.
    if (held.size() != expected)
        return staging.string() + " holds more than was written";
    // Folders are flushed after their files, and the staging folder last, so every entry is on
    // disk before PutInPlace renames it.
    for (const std::string& folder : folders)
        FlushToDisk(staging / folder);
    FlushToDisk(staging);
    return {};
}

// The counts of one copied tree, gathered in plan order.
struct TreeCount {
    std::string tree;
    size_t wrote = 0;
    size_t replaced = 0;
    size_t unchanged = 0;
};

// A new tree starts whenever the tree changes between neighbouring files. PlanTree and PlanContent
// push each tree's files together, so each tree gets one line.
void ReportFiles(std::ostream& out, const KitOptions& options, const Plan& plan, const Comparison& comparison)
{
    std::vector<TreeCount> trees;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const PlannedFile& file = plan.files[i];
        Existing state = comparison.files[i];
        // Files of their own get a line each, with their state.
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
    // A tree line reads like "copied    /src/c1/ to out/disk1/: 3 written, 0 replaced, 2
    // unchanged"; the source appears only for a disk's content.
    for (const TreeCount& tree : trees) {
        out << "  copied    ";
        if (auto content = plan.contentOf.find(tree.tree); content != plan.contentOf.end())
            out << content->second.string() << "/ to ";
        out << (options.out / tree.tree).string() << "/: " << tree.wrote << " written, " << tree.replaced
            << " replaced, " << tree.unchanged << " unchanged\n";
    }
    // The extras go with OUT_DIR's former contents when it is replaced, or none are found when it
    // already held the set.
    for (const std::string& gone : comparison.extra)
        out << "  removed   " << (options.out / gone).string() << "\n";
}

// The Windows the platform lets the launcher start on, for the check.
std::vector<std::string> WindowsAllowed(const KitOptions& options)
{
    // Asks DecidePlatform for 32-bit and 64-bit Windows in turn and keeps each that is not
    // refused. RunMediakit passes "both" to mediacheck when both are kept.
    std::vector<std::string> bits;
    for (bool windows64 : {false, true})
        if (DecidePlatform(options.platformId, options.allow32On64 ? 1 : 0, windows64) != PlatformDecision::Refuse)
            bits.push_back(windows64 ? "64" : "32");
    return bits;
}

// The folders on the way to OUT_DIR that do not exist yet are made for the
// set, and stay whatever happens: once made, another may put files there,
// which no removal of ours may take. firstMade is the topmost one made, as
// the user named it.
std::string MakeParents(const KitOptions& options, fs::path& firstMade)
{
    // Returns the topmost missing folder above OUT_DIR through firstMade, as the user named it,
    // and makes every missing one.
    const fs::path& target = options.target;
    std::error_code code;
    fs::path parent = target.parent_path();
    // Walks up from OUT_DIR's parent while folders are missing. With /a existing, /a/b missing and
    // target /a/b/c/out, firstMade ends as /a/b. The check for the root stops the walk there.
    for (fs::path above = parent; !above.empty() && !fs::exists(fs::symlink_status(above, code));
         above = above.parent_path()) {
        firstMade = above;
        if (above == above.parent_path())
            break;
    }
    if (!firstMade.empty()) {
        // The walk is repeated on the path as given. Out "b/c/out" starts at "b/c" and moves up
        // once to reach /a/b, giving "b". An empty result falls back to the absolute path.
        fs::path shown = options.out.parent_path();
        for (fs::path above = parent; above != firstMade && above != above.parent_path(); above = above.parent_path())
            shown = shown.parent_path();
        firstMade = shown.empty() ? firstMade : shown;
    }
    // Makes every missing folder on the way, though firstMade names only the topmost.
    fs::create_directories(parent, code);
    return code ? "cannot make " + parent.string() + ": " + code.message() : std::string();
}

}  // namespace

// Every refusal runs before CleanLeftovers, the first step that changes files. After it, OUT_DIR
// is replaced only by PutInPlace, and the images only by MakeImages.
int RunMediakit(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string error;
    bool help = false;
    // Checked before the options are parsed, so it answers without requiring the folders.
    if (AsksForVersion(arguments)) {
        out << ToolVersionLine("mediakit") << "\n";
        return kLaidOut;
    }
    std::optional<KitOptions> parsed = ParseOptions(arguments, error, help);
    // help is set only by ParseOptions, which then returns no options.
    if (help) {
        out << kUsage;
        return kLaidOut;
    }
    // A parse error is the only refusal followed by the usage.
    if (!parsed) {
        err << "mediakit: " << error << "\n" << kUsage;
        return kRefused;
    }
    KitOptions& options = *parsed;
    // A stop that came while sources were being read ends up here as an error. It is then reported
    // as a stop, with OUT_DIR's state read again.
    auto refuse = [&](const std::string& why) {
        if (StopSignal() == 0) {
            err << "mediakit: " << why << "\nNothing was written.\n";
            return kRefused;
        }
        // Stopped while sources were read to compare them with OUT_DIR.
        std::error_code code;
        err << "mediakit: stopped by signal " << StopSignal() << " before the set was in place.\nNothing was written: "
            << options.out.string()
            << (fs::exists(fs::symlink_status(options.target, code)) ? " is as it was.\n" : " was not made.\n");
        return kRefused;
    };
    // Must run before PlanSet, which reads the platformId set here.
    if (std::string why = WhyRefused(options); !why.empty())
        return refuse(why);
    Plan plan;
    if (std::string why = PlanSet(options, plan); !why.empty())
        return refuse(why);
    // Autorun before manifests, so each manifest lists the disk's autorun.inf.
    if (options.autorun)
        PlanAutorun(options, plan);
    PlanManifests(options, plan);
    // Names are checked before sizes and OUT_DIR, so a set Windows could not hold is refused
    // whatever OUT_DIR holds.
    if (std::vector<std::string> faults = NamesWindowsCannotHold(options, plan); !faults.empty()) {
        err << "mediakit: these names cannot stand on a Windows medium as they are (rename them in the source):\n";
        for (size_t i = 0; i < faults.size() && i < kDifferingShown; ++i)
            err << "  " << faults[i] << "\n";
        if (faults.size() > kDifferingShown)
            err << "  and " << faults.size() - kDifferingShown << " more\n";
        return refuse("the set would not be the same set once on Windows");
    }
    // Only with a medium named; each disk is measured from the plan, with nothing written.
    if (options.capacity)
        if (std::vector<std::string> faults = DisksTooLarge(options, plan); !faults.empty()) {
            err << "mediakit: " << (faults.size() == 1 ? "a disk does" : "disks do") << " not fit the medium ("
                << *options.medium << ", " << *options.capacity << " bytes):\n";
            for (const std::string& fault : faults)
                err << "  " << fault << "\n";
            return refuse("move files to another disk (--content), or name a larger medium with --medium");
        }
    // Runs after planning, so a plan that cannot be made is refused before OUT_DIR is examined.
    if (std::string why = WhyOutRefused(options); !why.empty())
        return refuse(why);
    ImageJob images;
    if (options.images) {
#ifdef _WIN32
        // On Windows builds --images always refuses here, before anything is written.
        return refuse("--images: disc images are made by the Linux build of mediakit, with xorriso");
#endif
        // Label and path rules are checked for every disk before OUT_DIR is compared.
        if (std::vector<std::string> faults = WhatImagesCannotHold(options, plan); !faults.empty()) {
            err << "mediakit: the images could not hold the set as Windows reads them:\n";
            for (size_t i = 0; i < faults.size() && i < kDifferingShown; ++i)
                err << "  " << faults[i] << "\n";
            if (faults.size() > kDifferingShown)
                err << "  and " << faults.size() - kDifferingShown << " more\n";
            return refuse("the images would not hold the set as it is");
        }
        images.target = options.imagesTarget;
        // Trimmed as OUT_DIR's shown path is, keeping a lone "/", so the report and mediacheck see
        // the name without a trailing separator.
        images.shown = options.images->generic_string();
        while (images.shown.size() > 1 && images.shown.back() == '/')
            images.shown.pop_back();
        images.force = options.force;
        // Each image reads its disk from the final OUT_DIR, which holds the set only after
        // PutInPlace; MakeImages therefore runs after the set's check.
        for (int disk = 1; disk <= options.disks; ++disk)
            images.disks.push_back({options.target / DiskFolderName(disk), ImageVolumeLabel(options, disk),
                                    ImageFileName(disk)});
        // The date comes from the kit's setup.exe unless SOURCE_DATE_EPOCH gives one; a malformed
        // value is a refusal.
        if (std::string why = ImagesDate(options.kit / std::string(kLauncherFile), images.date); !why.empty())
            return refuse(why);
        if (std::string why = WhyImagesTargetRefused(images); !why.empty())
            return refuse(why);
    }

    // What an earlier run left when it was stopped goes first: a former set
    // it had moved aside is put back before OUT_DIR is compared.
    std::vector<std::string> cleaned;
    // Must run before existed is read and OUT_DIR compared, since it may put a former set back; a
    // failure here is still a refusal.
    if (std::string why = CleanLeftovers(options.target, kToolName, cleaned); !why.empty())
        return refuse(why);
    for (const std::string& line : cleaned)
        out << "Cleaned up after an earlier run that was stopped: " << line << "\n";

    std::error_code code;
    // Read before the comparison and kept, for the fail messages and for PutInPlace.
    bool existed = fs::exists(fs::symlink_status(options.target, code));
    // Without --force, a held manifest at its size or a file of its planned size makes this read
    // the sources.
    Comparison comparison = CompareWithOut(options, plan, error);
    if (!error.empty())
        return refuse(error);
    // Only differences and extras need --force; missing files and folders are added without it.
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

    // Printed only once every refusal has passed.
    out << "Laying out " << options.disks << (options.disks == 1 ? " disk" : " disks") << " in "
        << options.out.string() << ": label " << Quote(*options.label) << ", platform " << Quote(options.platformId)
        << " named " << Quote(*options.name) << (options.allow32On64 ? ", with the allow line" : "") << "\n";
    // A complete OUT_DIR is left untouched, with no staging; the check and the images still run.
    if (comparison.complete) {
        ReportFiles(out, options, plan, comparison);
        out << options.out.string() << " already holds this set: nothing was written.\n";
    } else {
        // firstMade stays empty unless MakeParents made a folder; fail reads it to tell what
        // stays.
        fs::path firstMade;
        StagingFolder staging;
        // Drops the staging folder, then tells whether OUT_DIR is as it was or a made parent
        // stays.
        auto fail = [&](const std::string& why) {
            DropStaging(staging);
            if (StopSignal() != 0)
                err << "mediakit: stopped by signal " << StopSignal() << " before the set was in place.\n";
            else
                err << "mediakit: " << why << "\n";
            if (firstMade.empty())
                err << "Nothing was written: " << options.out.string()
                    << (existed ? " is as it was.\n" : " was not made.\n");
            else
                err << "The set was not written: " << options.out.string() << " was not made; the folder "
                    << firstMade.string() << ", made for it, stays with whatever it holds.\n";
            return kRefused;
        };
        // Parents are made before the staging folder, which goes beside OUT_DIR in the same
        // parent.
        if (std::string why = MakeParents(options, firstMade); !why.empty())
            return fail(why);
        if (!firstMade.empty())
            out << "Made the folder " << firstMade.string() << " for " << options.out.string()
                << "; it stays whatever happens.\n";
        if (std::string why = MakeStaging(options.target, kToolName, staging); !why.empty())
            return fail(why);
        // The last point before copying, after every comparison and the staging folder's creation.
        if (state.beforeCopying)
            state.beforeCopying();
        if (std::string why = StageSet(options, plan, staging.path); !why.empty())
            return fail(why);
        // A stop that comes after StageSet's last check still leaves OUT_DIR as it was.
        if (StopSignal() != 0)
            return fail("stopped");
        // Only what was compared is replaced: a folder that appeared
        // since is not.
        if (std::string why = PutInPlace(staging, options.target, existed); !why.empty())
            return fail(why);
        // Reported after the rename, from the comparison made before it.
        ReportFiles(out, options, plan, comparison);
        // The set is in place even so; this only warns, and the status stays that of the check.
        if (!staging.leftBehind.empty())
            err << "mediakit: the set is in place, but of the former contents of " << options.out.string()
                << " some are left beside it: " << staging.leftBehind << "\n";
    }
    // Notes are printed after either branch, written or already complete.
    for (const std::string& note : plan.notes)
        out << "Note: " << note << "\n";
    // The set is written but unchecked, so the status is kCheckFails, not kRefused.
    if (StopSignal() != 0) {
        err << "mediakit: stopped by signal " << StopSignal() << " once the set was in place in "
            << options.out.string() << ", before its check: run mediacheck on it.\n";
        return kCheckFails;
    }

    // mediacheck is given the disk folders as the user named OUT_DIR.
    std::vector<std::string> check;
    for (int disk = 1; disk <= options.disks; ++disk)
        check.push_back((options.out / DiskFolderName(disk)).string());
    std::vector<std::string> windows = WindowsAllowed(options);
    // Two allowed Windows become "both"; otherwise the one that is allowed.
    check.insert(check.end(), {"--windows", windows.size() == 2 ? "both" : windows.front()});
    std::string shown;
    for (const std::string& word : check)
        shown += " " + word;
    out << "\nChecking the set on the Windows its platform allows: mediacheck" << shown << "\n\n";
    // Images are made even when this check fails; its status still decides the result.
    int status = RunMediacheck(check, out, err);
    // Without images, only the set's check decides between kLaidOut and kCheckFails.
    if (!options.images)
        return status == kExitRight ? kLaidOut : kCheckFails;

    out << "\nMaking the images in " << images.shown << "\n";
    // A failure here is kCheckFails: the set is already in place, and MakeImages leaves the images
    // folder as it was.
    if (std::string why = MakeImages(images, out); !why.empty()) {
        if (StopSignal() != 0)
            err << "mediakit: stopped by signal " << StopSignal() << " before the images were in place.\n";
        else
            err << "mediakit: " << why << "\n";
        err << "The set is in place in " << options.out.string() << "; the images folder " << images.shown
            << " is as it was.\n";
        return kCheckFails;
    }
    // The same check is run on the image files, with the same Windows.
    std::vector<std::string> gate;
    for (const ImageDisk& disk : images.disks)
        gate.push_back(images.shown + "/" + disk.fileName);
    gate.insert(gate.end(), {"--windows", windows.size() == 2 ? "both" : windows.front()});
    shown.clear();
    for (const std::string& word : gate)
        shown += " " + word;
    out << "\nChecking the images as the drive D:\\ a user inserts them in: mediacheck" << shown << "\n\n";
    int imageStatus = RunMediacheck(gate, out, err);
    // kLaidOut only when both checks pass.
    return status == kExitRight && imageStatus == kExitRight ? kLaidOut : kCheckFails;
}

// Replaces any earlier hook; an empty function turns the hook off.
void SetBeforeCopying(std::function<void()> hook)
{
    state.beforeCopying = std::move(hook);
}
