// How much a disk of a set may hold.
#include "tools/mediaset/capacity.h"

#include <set>

#include "core/text.h"

std::optional<uint64_t> MediumBytes(std::string_view typed)
{
    // A name from kMediumSizes is tried first, so "DVD" gives the dvd size.
    for (const MediumSize& medium : kMediumSizes)
        if (EqualsIgnoringCase(typed, medium.name))
            return medium.bytes;
    // Up to 19 digits: no overflow, and nothing a medium could be is longer.
    if (typed.empty() || typed.size() > 19)
        return std::nullopt;
    // At most 19 digits stay below 10^19, which is under 2^64, so this accumulation cannot wrap.
    uint64_t bytes = 0;
    for (char c : typed) {
        if (c < '0' || c > '9')
            return std::nullopt;
        bytes = bytes * 10 + static_cast<uint64_t>(c - '0');
    }
    // Less than one sector is refused: "2047" gives nothing, "2048" gives 2048.
    if (bytes < kImageSectorBytes)
        return std::nullopt;
    return bytes;
}

std::string MediumNames()
{
    std::string names;
    for (const MediumSize& medium : kMediumSizes)
        names.append(names.empty() ? "" : ", ").append(medium.name);
    return names + " or a number of bytes (at least " + std::to_string(kImageSectorBytes) + ")";
}

// Adds each folder on the way to an entry, so "a/b/c.jar" also counts "a" and "a/b"; the set
// counts a folder once, however many entries pass through it.
uint64_t DiskBytesNeeded(const std::vector<ImageEntry>& entries)
{
    // Every folder counts once, listed or only on the way to an entry.
    std::vector<ImageEntry> all;
    std::set<std::string> folders;
    for (const ImageEntry& entry : entries) {
        for (size_t slash = entry.path.find('/'); slash != std::string::npos; slash = entry.path.find('/', slash + 1))
            folders.insert(entry.path.substr(0, slash));
        if (entry.folder)
            folders.insert(entry.path);
        else
            all.push_back(entry);
    }
    // A path starting with '/' gives an empty prefix, which is dropped so it is not counted as a
    // folder.
    folders.erase("");
    for (const std::string& folder : folders)
        all.push_back({folder, true, 0});
    return ImageBytesAtMost(all);
}

std::string WhyDiskDoesNotFit(int disk, uint64_t needed, uint64_t capacity)
{
    // Exactly full still fits: with needed 4097 and capacity 4096 the message ends "1 byte too
    // many".
    if (needed <= capacity)
        return {};
    return "disk " + std::to_string(disk) + " takes " + std::to_string(needed) +
           " bytes as ISO 9660 with Joliet lays it out; the medium holds " + std::to_string(capacity) + ": " +
           std::to_string(needed - capacity) + (needed - capacity == 1 ? " byte" : " bytes") + " too many";
}
