// The command line of mediacheck, and the run as a whole.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediacheck/medium/kit.h"
#include "tools/mediacheck/medium/medium.h"
#include "tools/mediacheck/report/report.h"
#include "tools/mediacheck/text/languages.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/tool_version.h"
#ifndef _WIN32
#include "tools/mediacheck/medium/disc_image_reader.h"
#endif

namespace fs = std::filesystem;

namespace {

// Turns mediacheck's command line into CheckOptions and runs the check: one medium, or several
// read as the disks of one set. ParseOptions reads the words, and then any folder without
// setup.exe is replaced by its disk folders or disc images. Each medium is loaded as a folder or,
// in the Linux build, as an image. For images, the volume label and CheckImage's findings are held
// in a vector that runs parallel to the media, and AddImageFindings merges them into each disk's
// report before judging. The verdict's status is the exit code; usage errors and unreadable input
// exit with kExitUsage.
constexpr const char* kUsage =
    "usage: mediacheck MEDIUM [MEDIUM...] [--expect-disk N] [--strict] [--kit KIT_DIR] [--ca CA.pem]\n"
    "                  [--allow-unsigned] [--allow-sha1]\n"
    "                  [--windows 32|64|both] [--lang LANGUAGE] [--jre-version-text FILE] [--json]\n"
    "                  [--launcher-path WINDOWS_PATH] [--unquoted] [-- ARGUMENTS... | --command-line TEXT]\n"
    "Tells what setup.exe would do on the medium, without starting anything, and whether that is right:\n"
    "disk 1 starts an installer that exists, a later disk refuses with its wrong-disk notice; setup.exe,\n"
    "the installers and the notice libraries are files Windows loads, and every name one Windows can hold.\n"
    "A MEDIUM is a disk's folder or, in the Linux build, a disc image (.iso) as mediakit --images writes it,\n"
    "read as Windows reads the drive it is inserted in: its Joliet names and volume label, setup.exe started\n"
    "from the drive's root (D:\\setup.exe). (The Windows build checks a mounted image by its drive:\n"
    "mediacheck E:\\.) Two or more are checked as the disks of one set, in any order; a set's folder (no\n"
    "setup.exe, but disk1 ... diskN, or disc images) stands for its disks. Each disk is held to its\n"
    "manifest (SHA256SUMS at its root, as mediakit writes it). The release gate:\n"
    "  mediacheck --strict --kit KIT_DIR [--ca CA.pem] SET_DIR (or DISK_DIR_OR_IMAGE...)\n"
    "  --expect-disk N     the disk the one medium must be (default: 1)\n"
    "  --strict            warnings fail too, and so does an unsigned setup.exe or notice library\n"
    "  --kit KIT_DIR       the kit the set was laid out from: its SHA256SUMS must check, and every disk\n"
    "                      must carry its setup.exe and its notice libraries, and no others\n"
    "  --ca CA.pem         every signature's signer must chain to this authority (a PEM certificate), be\n"
    "                      valid now and be for signing code (Linux build)\n"
    "  --allow-unsigned    a dry run: unsigned files pass --strict, and the verdict says so\n"
    "  --allow-sha1        signatures with SHA-1 digests pass too (by default only SHA-256 ones; MD5 never)\n"
    "  --windows           the Windows to predict for (default: those the medium's platform id and\n"
    "                      allow line accept, disk by disk; both where they accept none)\n"
    "  --lang LANGUAGE     the user's language: a tag such as de, de-DE, fr-CH, ja, pt-BR, zh-CN, en-US,\n"
    "                      or an identifier such as 1031 or 0x0407 (default: en-US)\n"
    "  --jre-version-text  what the runtime named by -jreLoc answers to \"java -version\"\n"
    "  --json              the report as JSON\n"
    "  --launcher-path     the full path the user starts setup.exe by, with or without the double quotes\n"
    "                      it stands in on the command line; the medium folder lies at its folder\n"
    "                      (default: D:\\setup.exe)\n"
    "  --unquoted          that path typed without the double quotes around it, as at a command prompt\n"
    "  ARGUMENTS           what the user types after it, each after one space, verbatim\n"
    "  --command-line TEXT the whole command line as typed at a prompt in the launcher's folder, where it\n"
    "                      differs from the launcher path and the arguments (setup/s, setup.exe/s -x)\n"
    "  --version           the version of the kit this tool belongs to, and its commit\n"
    "Exit status: 0 when the medium or set is right on every Windows asked, 1 when not (with\n"
    "--strict also when anything is warned about), 2 on usage errors.\n";

// Reads the whole file as bytes in binary mode, so no line endings are translated. An empty file
// gives an empty string; only a file that cannot be opened, or a hard read error, gives nullopt.
std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // Only a hard read error counts here, because reaching the end of the file is how the copy
    // finishes.
    if (file.bad())
        return std::nullopt;
    return bytes.str();
}

// The path without one pair of double quotes around it: it is typed as it
// stands on the command line as often as bare.
std::string WithoutQuotes(std::string_view path)
{
    // Removes only one outer pair: "\"D:\\my disk\\setup.exe\"" becomes D:\my disk\setup.exe. A
    // lone quote, or a quote at one end only, is left as it stands.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    return std::string(path);
}

// The options, or the reason they are not usable in error.
std::optional<CheckOptions> ParseOptions(const std::vector<std::string>& arguments, std::string& error, bool& help,
                                         std::optional<std::string>& kitFolder,
                                         std::optional<std::string>& authorityFile, bool& expectDiskGiven)
{
    CheckOptions options;
    // The Windows to predict for come from each medium unless --windows is given; that option
    // clears this flag.
    options.windowsByMedium = true;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Every word after -- is taken verbatim as an argument, even one that starts with a dash,
        // and parsing stops there.
        if (word == "--") {
            options.arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        // Returns nullopt with error left empty, so the caller must test help before it treats
        // nullopt as a usage error.
        if (word == "--help" || word == "-h") {
            help = true;
            return std::nullopt;
        }
        if (word == "--json") {
            options.json = true;
            continue;
        }
        if (word == "--unquoted") {
            options.launcherPathQuoted = false;
            continue;
        }
        if (word == "--strict") {
            options.strict = true;
            continue;
        }
        if (word == "--allow-sha1") {
            options.allowSha1 = true;
            continue;
        }
        if (word == "--allow-unsigned") {
            options.allowUnsigned = true;
            continue;
        }
        bool takesValue = word == "--windows" || word == "--lang" || word == "--jre-version-text" ||
                          word == "--launcher-path" || word == "--expect-disk" || word == "--kit" ||
                          word == "--command-line" || word == "--ca";
        // Checked before any option below reads arguments[++i], so that index never runs past the
        // end. For example, a trailing "--kit" reports "--kit needs a value" instead of reading
        // beyond the list.
        if (takesValue && i + 1 == arguments.size()) {
            error = word + " needs a value";
            return std::nullopt;
        }
        if (word == "--kit") {
            kitFolder = arguments[++i];
        } else if (word == "--ca") {
            authorityFile = arguments[++i];
        } else if (word == "--command-line") {
            options.commandLine = arguments[++i];
        } else if (word == "--windows") {
            const std::string& value = arguments[++i];
            options.windowsByMedium = false;
            // "--windows 64" gives {64}, and "both" gives {32, 64}.
            if (value == "32" || value == "64")
                options.windowsBits = {value == "32" ? 32 : 64};
            else if (value == "both")
                options.windowsBits = {32, 64};
            else {
                error = "--windows takes 32, 64 or both, not \"" + value + "\"";
                return std::nullopt;
            }
        } else if (word == "--lang") {
            std::optional<uint16_t> langId = ParseLanguage(arguments[++i]);
            if (!langId) {
                error = "--lang takes a language tag (" + KnownLanguageTags() +
                        "; letter case ignored, _ for -) or a language identifier (1031 or 0x0407), not \"" +
                        arguments[i] + "\"";
                return std::nullopt;
            }
            options.langId = *langId;
        } else if (word == "--expect-disk") {
            std::optional<int> disk = ParseDiskNumber(arguments[++i]);
            if (!disk) {
                error = "--expect-disk takes a disk number from 1 to " + DecimalText(MostDisks()) +
                        ", not \"" + arguments[i] + "\"";
                return std::nullopt;
            }
            options.expectedDisk = *disk;
            expectDiskGiven = true;
        } else if (word == "--jre-version-text") {
            // The file is read when parsing, so an unreadable path is a usage error before any
            // medium is loaded.
            options.versionText = ReadWholeFile(arguments[++i]);
            if (!options.versionText) {
                error = "cannot read the version text " + arguments[i];
                return std::nullopt;
            }
        } else if (word == "--launcher-path") {
            options.launcherPath = WithoutQuotes(arguments[++i]);
            if (!IsLauncherPath(options.launcherPath)) {
                error = "--launcher-path takes a full Windows path such as D:\\setup.exe or \"D:\\my disk\\setup.exe\", "
                        "not \"" + arguments[i] + "\"";
                return std::nullopt;
            }
        } else if (word.size() > 1 && word[0] == '-') {
            error = "unknown option " + word;
            return std::nullopt;
        } else {
            // Any word that is not an option names a medium, kept in the order it was given.
            options.setFolders.push_back(word);
        }
    }
    if (options.setFolders.empty()) {
        error = "no medium folder given";
        return std::nullopt;
    }
    // A command line given whole cannot also take arguments after --.
    if (options.commandLine && !options.arguments.empty()) {
        error = "--command-line is the whole line: give the arguments in it, not after --";
        return std::nullopt;
    }
    // An empty setFolders means a single medium, held in folder; a set keeps its first medium in
    // folder as well.
    options.folder = options.setFolders.front();
    if (options.setFolders.size() == 1)
        options.setFolders.clear();
    else if (expectDiskGiven) {
        // --expect-disk only makes sense for a single medium. With several, each disk's number
        // comes from the medium itself.
        error = "--expect-disk is for one medium; a set's disks are numbered by their folders' stage\\disk.label";
        return std::nullopt;
    }
    return options;
}

// What a disc image adds to its disk's report.
struct ImageFindings {
    // This text is printed before the human report as the image's description.
    std::string volumeText;  // the label, for the report's head
    // Filled by CheckImage and appended to the disk's report by AddImageFindings.
    std::vector<Finding> failures;
    std::vector<Finding> warnings;
};

// The disk a name in a set's folder stands for: "disk2" or "disk2.iso" (with
// the extension asked), letter case ignored; 0 for any other name.
int DiskOfName(std::string_view name, std::string_view extension)
{
    // The name must be at least "disk" followed by the extension. With an empty extension, "disk"
    // alone passes this test but leaves an empty number.
    if (name.size() < 4 + extension.size() || !EqualsIgnoringCase(name.substr(0, 4), "disk") ||
        !EqualsIgnoringCase(name.substr(name.size() - extension.size()), extension))
        return 0;
    std::optional<int> number = ParseDiskNumber(name.substr(4, name.size() - 4 - extension.size()));
    // The number's decimal text must match the name exactly. "disk2.iso" with ".iso" gives 2,
    // while "disk02" gives 0, because 2 prints as "2", not "02".
    return number && DecimalText(static_cast<unsigned long>(*number)) ==
                         name.substr(4, name.size() - 4 - extension.size())
               ? *number
               : 0;
}

// A folder holding no setup.exe is a set's folder: it stands for its disks,
// the folders disk1 ... diskN as mediakit lays them out or else (Linux
// build) its disc images, disk<k>.iso by their numbers and any other image
// by its name. setsGiven names the folders taken so.
std::string ExpandSetFolders(std::vector<std::string>& given, std::vector<std::string>& setsGiven)
{
    std::vector<std::string> expanded;
    for (const std::string& word : given) {
        std::error_code code;
        fs::path folder(word);
        // Anything that is not a real directory is passed through unchanged, such as an image
        // file, a missing path or a symlink (symlink_status does not follow it). So is a directory
        // holding setup.exe, which is one disk.
        if (!fs::is_directory(fs::symlink_status(folder, code)) ||
            fs::exists(fs::symlink_status(folder / std::string(kLauncherFile), code))) {
            expanded.push_back(word);
            continue;
        }
        std::vector<std::pair<int, std::string>> disks;
        std::vector<std::pair<std::string, std::string>> images;  // by disk number, then name
        // The walk stops at the first error, which is reported below.
        for (fs::directory_iterator walk(folder, code); !code && walk != fs::directory_iterator(); walk.increment(code)) {
            std::string name = walk->path().filename().string();
            std::error_code kind;
            // Only real directories named disk<k> count as disk folders; a symlink named so does
            // not.
            if (int disk = DiskOfName(name, ""); disk > 0 && fs::is_directory(walk->symlink_status(kind)))
                disks.push_back({disk, walk->path().string()});
#ifndef _WIN32
            else if (IsImagePath(walk->path())) {
                int number = DiskOfName(name, kImageExtension);
                // An image named disk<k>.iso is keyed by one character made from k. Any other
                // image is keyed by "\xff" followed by its name. Since strings compare characters
                // as unsigned, numbered images sort first by number and the rest follow by name.
                std::string order = number > 0 ? std::string(1, static_cast<char>(number)) : "\xff" + name;
                images.push_back({order, walk->path().string()});
            }
#endif
        }
        // An unreadable directory ends the whole run, with the reason returned as the error text.
        if (code)
            return "cannot read " + word + ": " + code.message();
        // A directory with neither disk folders nor images is kept as given and loaded as a single
        // medium.
        if (disks.empty() && images.empty()) {
            expanded.push_back(word);
            continue;
        }
        setsGiven.push_back(word);
        std::sort(disks.begin(), disks.end());
        std::sort(images.begin(), images.end());
        for (const auto& [number, path] : disks)
            expanded.push_back(path);
        // Disk folders take precedence: a set folder's images are used only when it holds no disk
        // folders at all.
        if (disks.empty())
            for (const auto& [order, path] : images)
                expanded.push_back(path);
    }
    // given now lists disks in place of set folders. An empty returned string means success.
    given = expanded;
    return {};
}

// A folder, or (Linux build) a disc image read as Windows reads it.
Medium LoadGiven(const std::string& word, std::optional<ImageFindings>& image, const SignatureRules& rules,
                 std::string& error)
{
#ifndef _WIN32
    if (IsImagePath(word)) {
        UnpackedImage unpacked;
        Medium medium = LoadImageMedium(word, unpacked, rules, error);
        // image is engaged only for a disc image, which is how the caller tells images apart from
        // folders.
        image.emplace();
        // The Joliet label is used when the image has one, since that is the label Windows shows;
        // otherwise the ISO 9660 label is reported.
        image->volumeText = unpacked.volume.jolietLabel
                                ? "volume label \"" + *unpacked.volume.jolietLabel + "\" (Joliet)"
                                : "no Joliet tree, ISO 9660 volume label \"" + unpacked.volume.isoLabel + "\"";
        CheckImage(unpacked, image->failures, image->warnings);
        return medium;
    }
#endif
    (void)image;
    // Failure is signalled through error, not through the returned Medium, so the caller must
    // check error.
    return LoadMedium(word, error, rules);
}

// An image is inserted in a drive: setup.exe lies at its root.
bool IsDriveRootLauncher(std::string_view launcherPath)
{
    // Only a root of three characters with a colon second, such as D:\, counts as a drive's root.
    std::string root = MediumRoot(launcherPath);
    return root.size() == 3 && root[1] == ':';
}

// Appends a disc image's failures and warnings to its disk's report; nothing is added for a
// folder. ok is then recomputed from the failures alone, so one image failure makes the disk
// wrong.
void AddImageFindings(const std::optional<ImageFindings>& image, Report& report)
{
    if (!image)
        return;
    report.failures.insert(report.failures.end(), image->failures.begin(), image->failures.end());
    report.warnings.insert(report.warnings.end(), image->warnings.begin(), image->warnings.end());
    report.ok = report.failures.empty();
}

}  // namespace

// Runs one check from the command-line words, writing reports to out and diagnostics to err.
// Returns kExitRight for --version or help, kExitUsage on any usage or load error, or else the
// verdict's status.
int RunMediacheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string error;
    bool help = false;
    std::optional<std::string> kitFolder;
    std::optional<std::string> authorityFile;
    bool expectDiskGiven = false;
    // --version is tested before parsing, so the other words are never checked for errors.
    if (AsksForVersion(arguments)) {
        out << ToolVersionLine("mediacheck") << "\n";
        return kExitRight;
    }
    std::optional<CheckOptions> options = ParseOptions(arguments, error, help, kitFolder, authorityFile, expectDiskGiven);
    // Help must be tested before !options, because both cases return nullopt.
    if (help) {
        out << kUsage;
        return kExitRight;
    }
    if (!options) {
        err << "mediacheck: " << error << "\n" << kUsage;
        return kExitUsage;
    }
    if (kitFolder) {
        // LoadKit reports failure through error. error is still empty here, because parsing
        // succeeded.
        options->kit = LoadKit(*kitFolder, error);
        if (!error.empty()) {
            err << "mediacheck: " << error << "\n";
            return kExitUsage;
        }
    }
    // Signatures follow --allow-sha1 and, in the Linux build, the authority read below; without
    // --ca, authorityPem stays empty.
    SignatureRules rules{options->allowSha1, {}};
    if (authorityFile) {
#ifdef _WIN32
        // The Windows build refuses --ca outright rather than ignoring it.
        err << "mediacheck: --ca is not supported by the Windows build, which leaves whom a signature chains to "
               "to Windows: check the chain with the Linux build (mediacheck --ca) or scripts/verify --ca\n";
        return kExitUsage;
#else
        std::optional<std::string> pem = ReadWholeFile(*authorityFile);
        // The file is only tested for a PEM certificate header before it is taken as the
        // authority.
        if (!pem || pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            err << "mediacheck: --ca takes a PEM certificate of an authority; " << *authorityFile
                << (pem ? " holds none" : " cannot be read") << "\n";
            return kExitUsage;
        }
        rules.authorityPem = *pem;
#endif
    }
    // Starts from the single medium or the whole list, which ExpandSetFolders then rewrites in
    // place.
    std::vector<std::string> given =
        options->setFolders.empty() ? std::vector<std::string>{options->folder} : options->setFolders;
    std::vector<Medium> media;
    std::vector<std::optional<ImageFindings>> images;
    std::vector<std::string> setsGiven;
    if (std::string why = ExpandSetFolders(given, setsGiven); !why.empty()) {
        err << "mediacheck: " << why << "\n";
        return kExitUsage;
    }
    // A set's folder stands for several disks; --expect-disk asks for one.
    if (!setsGiven.empty() && expectDiskGiven) {
        // For a set folder "sets/a", this suggests sets/a/disk2 as the way to name one disk.
        err << "mediacheck: " << setsGiven.front() << " is a set's folder, not a disk: name the disk with "
            << "--expect-disk (" << (fs::path(setsGiven.front()) / "disk2").string()
            << "), or check the set whole without it\n";
        return kExitUsage;
    }
    // The mode is decided again after expansion. A set folder holding several disks becomes a set
    // check, while one holding a single disk is checked as a lone medium.
    if (given.size() > 1) {
        options->setFolders = given;
        options->folder = given.front();
    } else {
        options->setFolders.clear();
        options->folder = given.front();
    }
    for (const std::string& folder : given) {
        // images[i] belongs to media[i]. The empty slot is added first so LoadGiven can fill it in
        // place.
        images.emplace_back();
        media.push_back(LoadGiven(folder, images.back(), rules, error));
        // The first medium that fails to load ends the run, with no report written.
        if (!error.empty()) {
            err << "mediacheck: " << error << "\n";
            return kExitUsage;
        }
        // A disc image is read at a drive's root, so the launcher path must be a drive root such
        // as D:\setup.exe.
        if (images.back() && !IsDriveRootLauncher(options->launcherPath)) {
            err << "mediacheck: " << folder << " is a disc image, which is read at a drive's root: --launcher-path "
                << "takes a path such as D:\\setup.exe for it, not \"" << options->launcherPath << "\"\n";
            return kExitUsage;
        }
    }
    // Image descriptions are printed only in the human report, before it, so JSON output stays a
    // single document.
    if (!options->json)
        for (size_t i = 0; i < images.size(); ++i)
            if (images[i])
                out << "Image " << media[i].folder << ": " << images[i]->volumeText << ", read as the read-only drive "
                    << MediumRoot(options->launcherPath) << "\n";
    if (media.size() == 1) {
        Report report = CheckMedium(media.front(), *options);
        // Image findings are added before judging, so they count toward the verdict and the exit
        // status.
        AddImageFindings(images.front(), report);
        Verdict verdict = JudgeMedium(report, options->strict);
        if (options->json)
            WriteJsonReport(report, verdict, out);
        else
            WriteHumanReport(report, verdict, out);
        return verdict.status;
    }
    SetReport set = CheckSet(media, *options);
    // Pairs set.disks[i] with images[i] by position and stops at the shorter of the two lists.
    for (size_t i = 0; i < set.disks.size() && i < images.size(); ++i)
        AddImageFindings(images[i], set.disks[i]);
    // The set is judged only after every disk has received its image findings.
    Verdict verdict = JudgeSet(set, options->strict);
    if (options->json)
        WriteJsonSetReport(set, verdict, out);
    else
        WriteHumanSetReport(set, verdict, out);
    return verdict.status;
}
