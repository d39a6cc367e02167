// The command line of mediacheck, and the run as a whole.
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

namespace {

constexpr const char* kUsage =
    "usage: mediacheck MEDIUM_DIR [MEDIUM_DIR...] [--expect-disk N] [--strict] [--kit KIT_DIR]\n"
    "                  [--windows 32|64|both] [--lang LANGUAGE] [--jre-version-text FILE] [--json]\n"
    "                  [--launcher-path WINDOWS_PATH] [--unquoted] [-- ARGUMENTS... | --command-line TEXT]\n"
    "Tells what setup.exe would do on the medium, without starting anything, and whether that is right:\n"
    "disk 1 starts an installer that exists, a later disk refuses with its wrong-disk notice; setup.exe,\n"
    "the installers and the notice libraries are files Windows loads, and every name one Windows can hold.\n"
    "Two or more folders are checked as the disks of one set, in any order. The release gate:\n"
    "  mediacheck --strict --kit KIT_DIR DISK_DIR...\n"
    "  --expect-disk N     the disk the one medium must be (default: 1)\n"
    "  --strict            warnings fail too\n"
    "  --kit KIT_DIR       the kit the set was laid out from: its SHA256SUMS must check, and every disk\n"
    "                      must carry its setup.exe and its notice libraries, and no others\n"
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

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return bytes.str();
}

// The path without one pair of double quotes around it: it is typed as it
// stands on the command line as often as bare.
std::string WithoutQuotes(std::string_view path)
{
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    return std::string(path);
}

// The options, or the reason they are not usable in error.
std::optional<CheckOptions> ParseOptions(const std::vector<std::string>& arguments, std::string& error, bool& help,
                                         std::optional<std::string>& kitFolder)
{
    CheckOptions options;
    options.windowsByMedium = true;
    bool expectDiskGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            options.arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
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
        bool takesValue = word == "--windows" || word == "--lang" || word == "--jre-version-text" ||
                          word == "--launcher-path" || word == "--expect-disk" || word == "--kit" ||
                          word == "--command-line";
        if (takesValue && i + 1 == arguments.size()) {
            error = word + " needs a value";
            return std::nullopt;
        }
        if (word == "--kit") {
            kitFolder = arguments[++i];
        } else if (word == "--command-line") {
            options.commandLine = arguments[++i];
        } else if (word == "--windows") {
            const std::string& value = arguments[++i];
            options.windowsByMedium = false;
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
            options.setFolders.push_back(word);
        }
    }
    if (options.setFolders.empty()) {
        error = "no medium folder given";
        return std::nullopt;
    }
    if (options.commandLine && !options.arguments.empty()) {
        error = "--command-line is the whole line: give the arguments in it, not after --";
        return std::nullopt;
    }
    options.folder = options.setFolders.front();
    if (options.setFolders.size() == 1)
        options.setFolders.clear();
    else if (expectDiskGiven) {
        error = "--expect-disk is for one medium; a set's disks are numbered by their folders' stage\\disk.label";
        return std::nullopt;
    }
    return options;
}

}  // namespace

int RunMediacheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string error;
    bool help = false;
    std::optional<std::string> kitFolder;
    if (AsksForVersion(arguments)) {
        out << ToolVersionLine("mediacheck") << "\n";
        return kExitRight;
    }
    std::optional<CheckOptions> options = ParseOptions(arguments, error, help, kitFolder);
    if (help) {
        out << kUsage;
        return kExitRight;
    }
    if (!options) {
        err << "mediacheck: " << error << "\n" << kUsage;
        return kExitUsage;
    }
    if (kitFolder) {
        options->kit = LoadKit(*kitFolder, error);
        if (!error.empty()) {
            err << "mediacheck: " << error << "\n";
            return kExitUsage;
        }
    }
    std::vector<Medium> media;
    for (const std::string& folder :
         options->setFolders.empty() ? std::vector<std::string>{options->folder} : options->setFolders) {
        media.push_back(LoadMedium(folder, error));
        if (!error.empty()) {
            err << "mediacheck: " << error << "\n";
            return kExitUsage;
        }
    }
    if (media.size() == 1) {
        Report report = CheckMedium(media.front(), *options);
        Verdict verdict = JudgeMedium(report, options->strict);
        if (options->json)
            WriteJsonReport(report, verdict, out);
        else
            WriteHumanReport(report, verdict, out);
        return verdict.status;
    }
    SetReport set = CheckSet(media, *options);
    Verdict verdict = JudgeSet(set, options->strict);
    if (options->json)
        WriteJsonSetReport(set, verdict, out);
    else
        WriteHumanSetReport(set, verdict, out);
    return verdict.status;
}
