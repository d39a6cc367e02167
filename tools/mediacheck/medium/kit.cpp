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
    fs::path sums = fs::path(kit.folder) / std::string(kChecksumsFile);
    std::ifstream file(sums, std::ios::binary);
    std::string text;
    if (file) {
        char block[65536];
        while (file && text.size() < kWholeFileLimit) {
            file.read(block, sizeof block);
            text.append(block, static_cast<size_t>(file.gcount()));
        }
    }
    if (!file.is_open() || file.bad()) {
        kit.failures.push_back({"kit-checksums-missing", "The kit " + kit.folder + " has no readable " +
                                                             std::string(kChecksumsFile) +
                                                             ": what it holds cannot be told from what was "
                                                             "reviewed. scripts/build and scripts/sign write it."});
        return;
    }
    std::vector<std::string> listed;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        std::string where = sums.string() + " line " + DecimalText(lineNumber);
        std::string digest = DigestOf(line.substr(0, 64));
        if (line.size() < 67 || digest.empty() || line[64] != ' ' ||
            (line[65] != ' ' && line[65] != '*') || !IsKitPath(line.substr(66))) {
            kit.failures.push_back({"kit-checksums-malformed",
                                    where + " is not a SHA-256 digest, two characters and a path inside the kit: " +
                                        ShownName(line.substr(0, 120)) + "."});
            continue;
        }
        std::string path(line.substr(66));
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
    std::vector<const KitPart*> files = {&kit.launcher};
    for (const KitPart& library : kit.libraries)
        files.push_back(&library);
    for (const KitPart* kitFile : files)
        if (std::find(listed.begin(), listed.end(), kitFile->path) == listed.end())
            kit.failures.push_back({"kit-file-unlisted", KitName(kit, kitFile->path) + " is not listed in " +
                                                             sums.string() +
                                                             ": nothing tells it from a file put there later."});
}

}  // namespace

std::string KitName(const Kit& kit, std::string_view path)
{
    return (fs::path(kit.folder) / std::string(path)).string();
}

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
    std::sort(kit.libraries.begin(), kit.libraries.end(),
              [](const KitPart& a, const KitPart& b) { return a.path < b.path; });
    CheckChecksums(kit);
    return kit;
}
