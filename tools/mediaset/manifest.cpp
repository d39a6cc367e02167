/*
 * Writes and reads the manifest of one disk. ManifestText renders a Manifest as header lines
 * followed by digest-and-path lines. ParseManifest reads such text back, refuses any line or
 * header that does not fit, and returns the entries sorted by path. LayoutIdentifier hashes the
 * label, the disk count and every disk's list into one 32-digit identifier that all disks of a
 * layout share. SortManifestEntries gives the byte order by path that ManifestText expects of its
 * input and that ParseManifest applies before it returns.
 */
#include "tools/mediaset/manifest.h"

#include <algorithm>
#include <set>

#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/sha256.h"

namespace {

constexpr std::string_view kTitleLine = "# TamvexKit installation set";
constexpr std::string_view kLabelField = "# label: ";
constexpr std::string_view kDiskField = "# disk: ";
constexpr std::string_view kLayoutField = "# layout: ";
// Half of the 64 digits Sha256Hex gives, so 128 bits; the parser accepts a layout line only at
// exactly this length.
constexpr size_t kLayoutDigits = 32;

// Also true for empty text, so each caller checks the length itself. Upper-case A to F fail, which
// matches the lower-case digits Sha256End writes.
bool IsLowerHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Why a listed path is not one of a disk's files; empty when it is.
std::string WhyPathUnfit(std::string_view path)
{
    if (path.empty())
        return "an empty path";
    // A leading slash, any backslash or any colon (as in a drive letter) is refused before the
    // path is split into parts.
    if (path.front() == '/' || path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos)
        return "not a path relative to the disk's root";
    size_t start = 0;
    // The loop uses <= so that the part after the last slash is checked too, or the whole path
    // when it has no slash. "install/setupD.dll" gives "install" and then "setupD.dll" and passes.
    // "a//b" has an empty middle part and "a/" an empty last part, so both are refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return "not a plain path below the disk's root";
        // When end equals the size, start goes one past it and the loop stops.
        start = end + 1;
    }
    return {};
}

// Numbers count from 1 and include comment lines, so they match what an editor shows.
std::string LineError(size_t number, std::string_view why)
{
    return "line " + std::to_string(number) + ": " + std::string(why);
}

}  // namespace

void SortManifestEntries(std::vector<ManifestEntry>& files)
{
    std::sort(files.begin(), files.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
}

std::string LayoutIdentifier(std::string_view label, const std::vector<std::vector<ManifestEntry>>& disksFiles)
{
    // Each part ends with a NUL, which neither a label nor a path holds, so
    // no two layouts give the same stream.
    std::string stream;
    stream.append(label).push_back('\0');
    stream.append(std::to_string(disksFiles.size())).push_back('\0');
    for (const auto& files : disksFiles) {
        for (const ManifestEntry& entry : files) {
            stream.append(entry.digest).push_back(' ');
            stream.append(entry.path).push_back('\0');
        }
        // Each disk's list is closed by a line feed. Moving a file from one disk to the next
        // therefore shifts that mark and changes the identifier.
        stream.push_back('\n');
    }
    // If the platform cannot hash, Sha256Hex gives an empty string and this gives one too.
    return Sha256Hex(stream).substr(0, kLayoutDigits);
}

// Writes the entries in their given order without sorting them. The two spaces between digest and
// path are what ParseManifest demands. Each line, the last included, ends with a line feed alone.
std::string ManifestText(const Manifest& manifest)
{
    std::string text;
    text.append(kTitleLine).push_back('\n');
    text.append(kLabelField).append(manifest.label).push_back('\n');
    text.append(kDiskField)
        .append(std::to_string(manifest.disk))
        .append(" of ")
        .append(std::to_string(manifest.disks))
        .push_back('\n');
    text.append(kLayoutField).append(manifest.layout).push_back('\n');
    for (const ManifestEntry& entry : manifest.files)
        text.append(entry.digest).append("  ").append(entry.path).push_back('\n');
    return text;
}

// Header lines may come in any order, even after file lines. Label, disk and layout are each
// refused the second time. A repeated title line passes. Any other line starting with # is
// skipped.
std::optional<Manifest> ParseManifest(std::string_view text, std::string& error)
{
    Manifest manifest;
    bool titled = false, labelled = false, numbered = false;
    // The comparison is byte for byte, so "A.dll" and "a.dll" count as two different paths.
    std::set<std::string, std::less<>> listed;
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        size_t end = text.find('\n');
        // Text that does not end in a line feed is refused. Empty text makes no lines at all and
        // fails later for lack of a title.
        if (end == std::string_view::npos) {
            error = LineError(number, "the last line has no line end");
            return std::nullopt;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A header field is recognised only by its exact prefix, space included, so "#label:x" is
        // skipped as a plain comment.
        if (line.starts_with('#')) {
            if (line == kTitleLine) {
                titled = true;
            } else if (line.starts_with(kLabelField)) {
                if (labelled) {
                    error = LineError(number, "a second label");
                    return std::nullopt;
                }
                labelled = true;
                manifest.label = line.substr(kLabelField.size());
            } else if (line.starts_with(kDiskField)) {
                if (numbered) {
                    error = LineError(number, "a second disk line");
                    return std::nullopt;
                }
                numbered = true;
                std::string_view field = line.substr(kDiskField.size());
                // For "2 of 3", the separator is found at index 1, the disk is read from "2" and
                // the count from "3". ParseDiskNumber refuses spaces, signs, zero and anything
                // above MostDisks().
                size_t of = field.find(" of ");
                std::optional<int> disk, disks;
                if (of != std::string_view::npos) {
                    disk = ParseDiskNumber(field.substr(0, of));
                    disks = ParseDiskNumber(field.substr(of + 4));
                }
                // "3 of 2" fails here because K exceeds N.
                if (!disk || !disks || *disk > *disks) {
                    error = LineError(number, "the disk line is not \"disk: K of N\" with 1 <= K <= N <= " +
                                                  std::to_string(MostDisks()));
                    return std::nullopt;
                }
                manifest.disk = *disk;
                manifest.disks = *disks;
            } else if (line.starts_with(kLayoutField)) {
                // A non-empty layout marks a second layout line, since any layout accepted earlier
                // always has 32 digits.
                if (!manifest.layout.empty()) {
                    error = LineError(number, "a second layout line");
                    return std::nullopt;
                }
                std::string_view layout = line.substr(kLayoutField.size());
                if (layout.size() != kLayoutDigits || !IsLowerHex(layout)) {
                    error = LineError(number, "the layout is not " + std::to_string(kLayoutDigits) +
                                                  " lower-case hexadecimal digits");
                    return std::nullopt;
                }
                manifest.layout = layout;
            }
            // Other comments are a reader's, and sha256sum's, to skip.
            continue;
        }
        // sha256sum starts a line with a backslash when it escapes the name.
        if (line.starts_with('\\')) {
            error = LineError(number, "an escaped name, which no file of a Windows medium needs");
            return std::nullopt;
        }
        // 64 digits, two spaces and at least a one-character path make 67. A single space, or
        // sha256sum's "*" binary marker, fails the check on characters 64 and 65.
        if (line.size() < 67 || !IsLowerHex(line.substr(0, 64)) || line.substr(64, 2) != "  ") {
            error = LineError(number, "not \"<64 lower-case hexadecimal digits>  <path>\"");
            return std::nullopt;
        }
        ManifestEntry entry{std::string(line.substr(0, 64)), std::string(line.substr(66))};
        if (std::string why = WhyPathUnfit(entry.path); !why.empty()) {
            error = LineError(number, why + ": " + entry.path);
            return std::nullopt;
        }
        if (!listed.insert(entry.path).second) {
            error = LineError(number, "listed twice: " + entry.path);
            return std::nullopt;
        }
        manifest.files.push_back(std::move(entry));
    }
    // When several header fields are missing, the first missing one in the order title, label,
    // disk, layout is the one reported.
    if (!titled || !labelled || !numbered || manifest.layout.empty()) {
        error = std::string("the header lacks its ") +
                (!titled ? "title line" : !labelled ? "label" : !numbered ? "disk line" : "layout");
        return std::nullopt;
    }
    // After sorting, a parsed list compares equal to a freshly built one, whatever order the text
    // had.
    SortManifestEntries(manifest.files);
    return manifest;
}
