// A disc image read as Windows reads the drive it is inserted in: the Joliet
// tree and label where the image has them (ISO 9660 otherwise), by
// libarchive. Linux build only; the Windows build checks a mounted image by
// its drive letter, as a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/mediacheck/medium/finding.h"
#include "tools/mediacheck/medium/medium.h"
#include "tools/mediaset/disc_image.h"

struct ImageVolume {
    std::string isoLabel;                    // the primary descriptor's, trailing spaces dropped
    std::optional<std::string> jolietLabel;  // UTF-8; nothing without a Joliet descriptor
};

struct UnpackedImage {
    ImageVolume volume;
    std::vector<ImageEntry> entries;  // as read, '/' between the names
};

// Whether a command-line word names an image: a regular file (links not
// followed) whose name ends in ".iso", letter case ignored.
bool IsImagePath(const std::filesystem::path& path);

// Reads the image once, through one descriptor that follows no link, and
// writes every folder and file of it into folder (which must exist and be
// empty) by the names Windows sees. Bounded: no more bytes are written than
// the image holds, and a name that would lead out of folder is refused.
// An error names the image and what is wrong.
std::string UnpackImage(const std::filesystem::path& image, const std::filesystem::path& folder,
                        UnpackedImage& unpacked);

// The image as a medium: unpacked into a private temporary folder, read as
// a medium folder is (LoadMedium), the folder removed again. The medium's
// folder is the image's path as given.
Medium LoadImageMedium(const std::string& image, UnpackedImage& unpacked, const SignatureRules& rules,
                       std::string& error);

// What an image adds to its disk's checks: the label and every entry by the
// image rules (tools/mediaset/disc_image.h).
void CheckImage(const UnpackedImage& unpacked, std::vector<Finding>& failures, std::vector<Finding>& warnings);
