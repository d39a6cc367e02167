// The manifest at the root of every disk mediakit lays out: a sha256sum list
// of every other file on the disk, under comment lines that say which set and
// which disk it is. `sha256sum -c SHA256SUMS` in the disk's folder (or at the
// root of the mounted disc) checks it as it stands; sha256sum skips the
// comment lines. The launcher never reads it.
//
//   # TamvexKit installation set
//   # label: Tamvex Suite 4.2
//   # disk: 2 of 3
//   # layout: 5f0c...            (32 hexadecimal digits)
//   <64 hex digits>  install/setupD.dll
//   ...
//
// Paths are relative to the disk's root, with forward slashes, in byte order;
// lines end with a line feed. The layout identifier is the same on every disk
// of one layout and differs when any file of any disk does: it is derived
// from the label, the number of disks and every disk's list, so the same
// inputs give the same manifests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kManifestFile = "SHA256SUMS";

struct ManifestEntry {
    std::string digest;  // 64 lower-case hexadecimal digits
    std::string path;    // "install/setupD.dll"
};

struct Manifest {
    std::string label;
    int disk = 0;
    int disks = 0;
    std::string layout;
    std::vector<ManifestEntry> files;  // in byte order of their paths
};

// Entries in the manifest's order: by path, byte by byte.
void SortManifestEntries(std::vector<ManifestEntry>& files);

// The identifier of a layout: the first 32 hexadecimal digits of the SHA-256
// of the label, the number of disks and each disk's sorted list in turn.
// disksFiles[k] is disk k+1's list (the manifest itself not in it).
std::string LayoutIdentifier(std::string_view label, const std::vector<std::vector<ManifestEntry>>& disksFiles);

// The manifest's text; its files must be sorted.
std::string ManifestText(const Manifest& manifest);

// The manifest a text holds, or nothing with why in error (a line that is
// neither a comment nor "digest  path", a header field missing or twice, a
// disk number outside 1..disks, a path twice, a path that leaves the disk or
// is not relative, an escaped sha256sum line, which no Windows name needs).
// Line ends CR LF are taken as LF.
std::optional<Manifest> ParseManifest(std::string_view text, std::string& error);
