// mediakit --images: one disc image of each disk of a set laid out, made by
// xorriso (ISO 9660 level 2 with Joliet, no Rock Ridge: what Windows reads),
// reproducible (every date the set's date, the tree in the order of its
// names), written whole: the images are made in a staging folder beside
// the images folder, read back there, and renamed into place (staging.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct ImageDisk {
    std::filesystem::path folder;  // the disk's folder as laid out
    std::string volumeLabel;       // passed WhyVolumeLabelRefused
    std::string fileName;          // "disk<k>.iso"
};

struct ImageJob {
    std::filesystem::path target;  // absolute
    std::string shown;             // as given
    std::vector<ImageDisk> disks;
    int64_t date = 0;  // seconds since 1970: every date in the images
    bool force = false;
};

// The date of the images: SOURCE_DATE_EPOCH where it is set (to seconds
// since 1970), else the modification time of the file given (the kit's
// setup.exe): the same inputs give the same bytes. Empty, with the reason,
// for a SOURCE_DATE_EPOCH that is no such number.
std::string ImagesDate(const std::filesystem::path& fallback, int64_t& date);

// Why the images folder cannot take the images: a link, no folder, or
// (without force) holding anything but images of these names.
std::string WhyImagesTargetRefused(const ImageJob& job);

// Makes the images and puts them in place. Empty when they are; else the
// reason, with the images folder as it was.
std::string MakeImages(const ImageJob& job, std::ostream& out);
