// How much a disk of a set may hold: the media a set is written to, and
// whether a disk fits one. A disk is measured as its image takes it
// (ImageBytesAtMost, disc_image.h: every file in whole sectors, the records
// of both trees, the path tables and the fixed part of an image), so that a
// disk that passes here fits the medium as a disc and as an image alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mediaset/disc_image.h"

struct MediumSize {
    std::string_view name;
    uint64_t bytes;
};

// The user data area of each medium, in 2048-byte sectors: an 80-minute CD
// (360,000 sectors, Mode 1), a single- and a dual-layer DVD, a single-layer
// Blu-ray disc.
inline constexpr MediumSize kMediumSizes[] = {
    {"cd", 360000ull * kImageSectorBytes},
    {"dvd", 2295104ull * kImageSectorBytes},
    {"dvd-dl", 4171712ull * kImageSectorBytes},
    {"bd", 12219392ull * kImageSectorBytes},
};

// A medium as typed: one of kMediumSizes by name (letter case ignored), or a
// number of bytes (decimal digits only, at least one sector, at most 2^63).
// Nothing for anything else.
std::optional<uint64_t> MediumBytes(std::string_view typed);

// What --medium accepts, for a message: "cd, dvd, dvd-dl, bd or a number of bytes".
std::string MediumNames();

// The bytes a disk of these entries takes on a medium (the folders on the way
// to an entry need not be listed).
uint64_t DiskBytesNeeded(const std::vector<ImageEntry>& entries);

// Why a disk of that many bytes does not fit a medium of capacity bytes,
// naming the disk, its size and the overflow; empty when it fits.
std::string WhyDiskDoesNotFit(int disk, uint64_t needed, uint64_t capacity);
