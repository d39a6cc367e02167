// mediakit --set FILE: see set_file.h.
#include "tools/mediakit/set_file.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "tools/mediaset/capacity.h"
#include "tools/mediaset/mediaset.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The document parser, with the reason of a failure kept instead of thrown,
// and a key given twice in one object refused (the library would keep the
// last without a word).
class Reader : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    // The second argument turns off the library's exceptions, so a failure comes back as false
    // from sax_parse, with its reason left in error.
    explicit Reader(json& root) : json_sax_dom_parser(root, false) {}

    // Each object opens a fresh set of seen keys, so a name may come back in another object,
    // nested or beside it; only a repeat within one object is refused.
    bool start_object(std::size_t count)
    {
        keys_.emplace_back();
        return json_sax_dom_parser::start_object(count);
    }
    bool end_object()
    {
        // Dropping the innermost set means the next key is checked against the enclosing object's
        // keys again.
        keys_.pop_back();
        return json_sax_dom_parser::end_object();
    }
    bool key(std::string& name)
    {
        // insert reports false when the name is already in this object's set; returning false
        // makes sax_parse stop and return false, and ParseSetFile then reports error.
        if (!keys_.back().insert(name).second) {
            error = "the key \"" + name + "\" is given twice in one object";
            return false;
        }
        return json_sax_dom_parser::key(name);
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& exception)
    {
        error = exception.what();
        // "[json.exception.parse_error.101] parse error at line 3, ...": the
        // library's tag says nothing to a user.
        if (size_t tag = error.find("] "); error.starts_with("[json.exception") && tag != std::string::npos)
            error.erase(0, tag + 2);
        // False ends the parse without a throw, since exceptions are off; ParseSetFile reads the
        // trimmed message from error.
        return false;
    }

    // Empty unless the parse was refused; ParseSetFile reads it after sax_parse returns.
    std::string error;

private:
    // One set of names per object still open, innermost last: start_object pushes and end_object
    // pops.
    std::vector<std::set<std::string>> keys_;
};

std::string TypeName(const json& value)
{
    // Names a value's JSON kind for messages; anything that is not a string, boolean, number,
    // object or array is named "null".
    return value.is_string() ? "a string" : value.is_boolean() ? "true or false" : value.is_number() ? "a number"
         : value.is_object() ? "an object" : value.is_array() ? "an array" : "null";
}

std::string Wrong(std::string_view key, std::string_view wanted, const json& value)
{
    // Only a scalar is quoted back: "disks" given 0 reads "\"disks\" takes a whole number from 1
    // to N, not a number (0)", while an object, array or null is named by kind alone.
    return "\"" + std::string(key) + "\" takes " + std::string(wanted) + ", not " + TypeName(value) +
           (value.is_primitive() && !value.is_null() ? " (" + value.dump() + ")" : std::string());
}

// Each Take function fills into only when the type fits and returns an empty string; otherwise
// into is left as it was and the message is returned.
std::string TakeString(std::string_view key, const json& value, std::optional<std::string>& into)
{
    if (!value.is_string())
        return Wrong(key, "a string", value);
    into = value.get<std::string>();
    return {};
}

std::string TakeBool(std::string_view key, const json& value, std::optional<bool>& into)
{
    if (!value.is_boolean())
        return Wrong(key, "true or false", value);
    into = value.get<bool>();
    return {};
}

std::string TakePath(std::string_view key, const json& value, const fs::path& folder, std::optional<fs::path>& into)
{
    if (!value.is_string() || value.get<std::string>().empty())
        return Wrong(key, "a folder's path (a string, not empty)", value);
    fs::path path = value.get<std::string>();
    // A relative path is joined to the set file's folder: "kit/installers" read from a file in
    // /home/u/sets becomes /home/u/sets/kit/installers; an absolute path is kept as written.
    into = path.is_absolute() ? path : folder / path;
    return {};
}

}  // namespace

// Only the keys that are present are filled in, and absent ones stay empty optionals. The parse
// stops at the first error, so set may already be partly filled when a message is returned.
std::string ParseSetFile(std::string_view text, const fs::path& folder, SetFile& set)
{
    json root;
    Reader reader(root);
    if (!json::sax_parse(text, &reader) || !reader.error.empty())
        return reader.error.empty() ? "not JSON" : reader.error;
    if (!root.is_object())
        return "the set is a JSON object of keys and values, not " + TypeName(root);
    // items() on a plain json object goes in sorted key order, so when several keys are wrong, the
    // message is about the first of them by name.
    for (const auto& [key, value] : root.items()) {
        std::string error;
        // $schema is only checked to be a string; its value is not kept.
        if (key == "$schema") {
            if (!value.is_string())
                error = Wrong(key, "a string", value);
        } else if (key == "disks") {
            // Only a JSON integer counts, so 2.0 and "2" are refused; 0 and MostDisks()+1 fall
            // outside the range.
            if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > MostDisks())
                return Wrong(key, "a whole number from 1 to " + std::to_string(MostDisks()), value);
            set.disks = static_cast<int>(value.get<int64_t>());
        } else if (key == "label") {
            error = TakeString(key, value, set.label);
        } else if (key == "platform") {
            error = TakeString(key, value, set.platform);
        } else if (key == "platform-name") {
            error = TakeString(key, value, set.platformName);
        } else if (key == "allow-32-on-64") {
            error = TakeBool(key, value, set.allow32On64);
        } else if (key == "installers") {
            error = TakePath(key, value, folder, set.installers);
        } else if (key == "runtime") {
            error = TakePath(key, value, folder, set.runtime);
        } else if (key == "images") {
            error = TakePath(key, value, folder, set.images);
        } else if (key == "volume-label") {
            error = TakeString(key, value, set.volumeLabel);
        } else if (key == "autorun") {
            error = TakeBool(key, value, set.autorun);
        } else if (key == "medium") {
            // A name is passed as it stands. An unsigned number becomes its decimal text, so
            // MediumBytes judges both forms the same way. A negative or fractional number, or any
            // other type, is passed as empty text.
            std::string typed = value.is_string() ? value.get<std::string>()
                              : value.is_number_unsigned() ? std::to_string(value.get<uint64_t>()) : std::string();
            if (!MediumBytes(typed))
                return Wrong(key, MediumNames(), value);
            set.medium = typed;
        } else if (key == "content") {
            if (!value.is_object())
                return Wrong(key, "an object of disk numbers and folders", value);
            for (const auto& [disk, tree] : value.items()) {
                std::optional<int> number = ParseDiskNumber(disk);
                // The number must print back as the key itself, so "01" or "+1" is refused even
                // where ParseDiskNumber would read it.
                if (!number || std::to_string(*number) != disk)
                    return "\"content\": the key \"" + disk + "\" is no disk number (1 to " +
                           std::to_string(MostDisks()) + ")";
                std::optional<fs::path> path;
                // The key is built so that a message reads "\"content\": \"2\" takes a folder's
                // path ...", naming the disk entry that was wrong.
                if (error = TakePath("content\": \"" + disk, tree, folder, path); !error.empty())
                    return error;
                // Disk numbers here are not checked against "disks"; the map holds one folder per
                // disk number.
                set.content[*number] = *path;
            }
        } else {
            // A key that is not known ends the parse, so a misspelt key is reported instead of
            // being passed over.
            return "unknown key \"" + key + "\"";
        }
        if (!error.empty())
            return error;
    }
    return {};
}
