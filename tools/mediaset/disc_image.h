// What a disc image of a disk can hold as Windows reads it. mediakit writes
// each disk as one image (ISO 9660 level 2 with Joliet, by xorriso) and
// refuses by these rules before it writes; mediacheck reads an image back
// and judges it by the same ones. Windows shows the Joliet tree and label
// where an image has one, as it does for a CD, a DVD and a mounted image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ISO 9660 level 2: each file is one extent, whose size field has 32 bits.
inline constexpr int kImageIsoLevel = 2;
inline constexpr uint64_t kImageFileSizeLimit = 0xFFFFFFFFull;
// Joliet: a name of at most 64 UCS-2 characters (a longer one is cut, and
// two names may become one), a path of at most 240 bytes counted from the
// root with a separator before each name (a longer one is left out).
inline constexpr size_t kJolietNameLimit = 64;
inline constexpr size_t kJolietPathLimit = 120;
// ISO 9660: at most eight levels of folders, the root being the first.
inline constexpr size_t kImageLevelLimit = 8;
// The volume label: ISO 9660 holds 32 d-characters (A-Z, 0-9, _), Joliet
// 16 UCS-2 characters, and Windows shows Joliet's. A label is written alike
// into both, so it must fit the narrower and be spelled in d-characters.
inline constexpr size_t kIsoVolumeLabelLimit = 32;
inline constexpr size_t kJolietVolumeLabelLimit = 16;
inline constexpr uint64_t kImageSectorBytes = 2048;

inline constexpr std::string_view kImageExtension = ".iso";
inline constexpr std::string_view kAutorunFile = "autorun.inf";

// One file or folder of a disk as the image is to hold it: its path below
// the disk, '/' between the names, and a file's size.
struct ImageEntry {
    std::string path;
    bool folder = false;
    uint64_t size = 0;
};

// Why an image cannot hold a path as Windows would read it, with a code that
// stays the same from release to release:
//   image-name-too-long   a name of more than kJolietNameLimit UCS-2 characters
//   image-path-too-long   more than kJolietPathLimit from the root
//   image-too-deep        a folder below kImageLevelLimit levels
//   image-file-too-large  a file larger than kImageFileSizeLimit
struct ImageFault {
    std::string_view code;
    std::string path;  // as given
    std::string why;   // for a person
};

// Every fault of a disk's entries, in their order; the folders on the way to
// an entry need not be listed.
std::vector<ImageFault> CheckImageEntries(const std::vector<ImageEntry>& entries);

// The bytes an image of the entries takes at most: every file in whole
// sectors, each folder's records in the ISO 9660 and the Joliet trees and
// the path tables, the system area, the volume descriptors and the padding
// at the end.
uint64_t ImageBytesAtMost(const std::vector<ImageEntry>& entries);

// Why a volume label is refused (empty, longer than
// kJolietVolumeLabelLimit, a character other than A-Z, 0-9 and _); empty
// when it is not.
std::string WhyVolumeLabelRefused(std::string_view label);
// The label of disk k: the prefix and the disk number. The default prefix
// is the media label in capitals, each run of other characters one '_',
// then '_' ("Tamvex Suite 12" gives "TAMVEX_SUITE_12_").
std::string VolumeLabelPrefix(std::string_view mediaLabel);
std::string VolumeLabel(std::string_view prefix, int disk);

// "disk<k>.iso".
std::string ImageFileName(int disk);

// autorun.inf: Windows opens setup.exe from it, shows its icon for the
// drive and the label beside it. CR LF line ends.
std::string AutorunText(std::string_view label);
