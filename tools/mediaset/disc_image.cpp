// What a disc image of a disk can hold as Windows reads it.
#include "tools/mediaset/disc_image.h"

#include <set>

#include "core/text.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/windows_names.h"

namespace {

// Of a folder's records: the fixed part and its name, in the ISO 9660 tree
// (a name of at most 31 bytes and ";1") and in the Joliet tree (UCS-2).
constexpr uint64_t kRecordHead = 34;
constexpr uint64_t kIsoNameBytes = 33;
// An image of an empty folder, as xorriso writes it: the system area, the
// descriptors, both trees' path tables and roots, and the 300 KiB of
// padding it ends an image with. It writes an image in whole pieces of
// 64 KiB.
constexpr uint64_t kFixedSectors = 224;
constexpr uint64_t kPieceSectors = 32;

uint64_t Sectors(uint64_t bytes)
{
    return (bytes + kImageSectorBytes - 1) / kImageSectorBytes;
}

std::string Count(uint64_t value)
{
    return std::to_string(value);
}

// The names of a path, '/' between them.
std::vector<std::string_view> Names(std::string_view path)
{
    std::vector<std::string_view> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > start)
            names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

bool IsDCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::vector<ImageFault> CheckImageEntries(const std::vector<ImageEntry>& entries)
{
    std::vector<ImageFault> faults;
    std::set<std::string> longNames;  // each named once, also when on the way to many
    for (const ImageEntry& entry : entries) {
        std::vector<std::string_view> names = Names(entry.path);
        size_t fromRoot = 0;
        for (std::string_view name : names) {
            size_t length = WindowsNameLength(name);
            fromRoot += 1 + length;
            std::string upTo = entry.path.substr(0, static_cast<size_t>(name.data() - entry.path.data()) + name.size());
            if (length > kJolietNameLimit && longNames.insert(upTo).second)
                faults.push_back({"image-name-too-long", upTo,
                                  "the name is " + Count(length) + " characters long; Joliet, as Windows reads an "
                                  "image, holds " + Count(kJolietNameLimit) + " and cuts the rest"});
        }
        if (fromRoot > kJolietPathLimit)
            faults.push_back({"image-path-too-long", entry.path,
                              "the path is " + Count(fromRoot) + " characters long from the root (a separator "
                              "before each name); Joliet holds " + Count(kJolietPathLimit) +
                              " (240 bytes), and leaves out a longer one"});
        // The root is the first level; a file lies in its folder's level.
        size_t levels = 1 + names.size() - (entry.folder ? 0 : 1);
        if (levels > kImageLevelLimit)
            faults.push_back({"image-too-deep", entry.path,
                              "it lies " + Count(levels) + " levels deep, the root being the first; ISO 9660 holds " +
                                  Count(kImageLevelLimit)});
        if (!entry.folder && entry.size > kImageFileSizeLimit)
            faults.push_back({"image-file-too-large", entry.path,
                              "the file has " + Count(entry.size) + " bytes; ISO 9660 level " +
                                  Count(kImageIsoLevel) + " holds a file of at most " + Count(kImageFileSizeLimit) +
                                  " bytes (4 GiB less one) in one piece"});
    }
    return faults;
}

uint64_t ImageBytesAtMost(const std::vector<ImageEntry>& entries)
{
    uint64_t sectors = kFixedSectors;
    uint64_t recordBytes = 0;
    for (const ImageEntry& entry : entries) {
        std::vector<std::string_view> names = Names(entry.path);
        uint64_t length = names.empty() ? 0 : WindowsNameLength(names.back());
        // A record in each tree and, for a folder, an entry in each path
        // table and its own sectors with "." and "..".
        recordBytes += 2 * kRecordHead + kIsoNameBytes + 2 * length;
        if (entry.folder)
            sectors += 2 + Sectors(2 * (8 + kIsoNameBytes + 2 * length));
        else
            sectors += Sectors(entry.size);
    }
    // Records do not cross a sector: at most one record's room is lost in
    // each sector, so twice their bytes is enough.
    sectors += Sectors(2 * recordBytes);
    sectors = (sectors + kPieceSectors - 1) / kPieceSectors * kPieceSectors;
    return sectors * kImageSectorBytes;
}

std::string WhyVolumeLabelRefused(std::string_view label)
{
    if (label.empty())
        return "the volume label is empty";
    if (label.size() > kJolietVolumeLabelLimit)
        return "the volume label \"" + std::string(label) + "\" has " + Count(label.size()) +
               " characters; Joliet holds " + Count(kJolietVolumeLabelLimit) + " (ISO 9660 " +
               Count(kIsoVolumeLabelLimit) + ") and Windows would show it cut";
    for (char c : label)
        if (!IsDCharacter(c))
            return "the volume label \"" + std::string(label) +
                   "\" holds a character other than A-Z, 0-9 and _, which ISO 9660 cannot hold as it is";
    return {};
}

std::string VolumeLabelPrefix(std::string_view mediaLabel)
{
    std::string prefix;
    for (char c : mediaLabel) {
        char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (IsDCharacter(upper) && upper != '_')
            prefix += upper;
        else if (!prefix.empty() && prefix.back() != '_')
            prefix += '_';
    }
    if (!prefix.empty() && prefix.back() != '_')
        prefix += '_';
    return prefix;
}

std::string VolumeLabel(std::string_view prefix, int disk)
{
    return std::string(prefix) + DecimalText(static_cast<unsigned long>(disk));
}

std::string ImageFileName(int disk)
{
    return DiskFolderName(disk) + std::string(kImageExtension);
}

std::string AutorunText(std::string_view label)
{
    return "[autorun]\r\nopen=" + std::string(kLauncherFile) + "\r\nicon=" + std::string(kLauncherFile) +
           ",0\r\nlabel=" + std::string(label) + "\r\n";
}
