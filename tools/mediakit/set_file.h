// mediakit --set FILE: a set described in one JSON file
// (docs/mediakit-set.schema.json), the options by the same names. A path in
// it is taken from the file's own folder, so that the file and what it names
// travel together; options on the command line override it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct SetFile {
    std::optional<int> disks;
    std::optional<std::string> label;
    std::optional<std::string> platform;
    std::optional<std::string> platformName;
    std::optional<bool> allow32On64;
    std::optional<std::filesystem::path> installers;
    std::optional<std::filesystem::path> runtime;
    std::map<int, std::filesystem::path> content;  // by disk number
    std::optional<std::string> medium;             // as --medium takes it
    std::optional<std::filesystem::path> images;
    std::optional<std::string> volumeLabel;
    std::optional<bool> autorun;
};

// The largest set file read: a set is described in a few hundred bytes.
inline constexpr size_t kSetFileLimit = 1 << 20;

// The set a text describes, paths taken from folder. Empty when it is one;
// else why not, naming the key: not JSON (with where), not an object, an
// unknown key, a key given twice, a value of the wrong type or out of range.
std::string ParseSetFile(std::string_view text, const std::filesystem::path& folder, SetFile& set);
