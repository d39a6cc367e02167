// The manifests mediakit writes at every disk's root (SHA256SUMS), made for
// the disks of a test's set with the shared model, tools/mediaset/manifest.h.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mediaset/manifest.h"
#include "tools/mediaset/sha256.h"

namespace manifest_fixture {

// Every file of the disk but its manifest, as the manifest lists it.
inline std::vector<ManifestEntry> ListDisk(const std::filesystem::path& disk)
{
    std::vector<ManifestEntry> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator walk(disk, error), end; !error && walk != end;
         walk.increment(error)) {
        const std::filesystem::directory_entry& item = *walk;
        std::string relative = item.path().lexically_relative(disk).generic_string();
        std::error_code kind;
        if (!std::filesystem::is_regular_file(item.symlink_status(kind)) || relative == kManifestFile)
            continue;
        // Hashed as a stream: a test's file may be gigabytes, sparse.
        std::ifstream file(item.path(), std::ios::binary);
        Sha256 sha;
        Sha256Begin(sha);
        std::string block(1 << 16, '\0');
        while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0)
            Sha256Add(sha, std::string_view(block.data(), static_cast<size_t>(file.gcount())));
        files.push_back({Sha256End(sha), relative});
    }
    SortManifestEntries(files);
    return files;
}

// Writes the manifest of each disk, disks[k] being disk k+1 of the set, as
// one layout; the layout's identifier is returned.
inline std::string WriteManifests(const std::vector<std::string>& disks, const std::string& label)
{
    std::vector<std::vector<ManifestEntry>> lists;
    for (const std::string& disk : disks)
        lists.push_back(ListDisk(disk));
    std::string layout = LayoutIdentifier(label, lists);
    for (size_t k = 0; k < disks.size(); ++k) {
        Manifest manifest{label, static_cast<int>(k + 1), static_cast<int>(disks.size()), layout, lists[k]};
        std::ofstream out(std::filesystem::path(disks[k]) / std::string(kManifestFile),
                          std::ios::binary | std::ios::trunc);
        out << ManifestText(manifest);
    }
    return layout;
}

}  // namespace manifest_fixture
