// Just enough of a JSON reader for the tests to look into mediacheck's
// report.
#pragma once

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A value is null, a bool, a
// number, a text, a list or an object; a parse error leaves the value empty.
struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonList = std::vector<JsonValue>;
// Copies of a value share the list or object it holds, since both sit behind shared_ptr. The
// monostate alternative is the empty value that a failed or missing lookup gives, and it is
// distinct from a JSON null, which is nullptr_t.
struct JsonValue {
    std::variant<std::monostate, std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonList>,
                 std::shared_ptr<JsonObject>>
        value;
    // A key looked up on a value that is not an object, or a key that is absent, gives one shared
    // empty value instead of throwing, so a test can chain lookups such as run["a"]["b"][0]. at is
    // used so that a lookup never inserts the key.
    const JsonValue& operator[](const std::string& key) const
    {
        static const JsonValue missing;
        auto* object = std::get_if<std::shared_ptr<JsonObject>>(&value);
        if (object == nullptr || (*object)->count(key) == 0)
            return missing;
        return (*object)->at(key);
    }
    // Gives the same shared empty value for an index past the end or for a value that is not a
    // list.
    const JsonValue& operator[](size_t index) const
    {
        static const JsonValue missing;
        auto* list = std::get_if<std::shared_ptr<JsonList>>(&value);
        return list == nullptr || index >= (*list)->size() ? missing : (**list)[index];
    }
    // Gives 0 for anything that is not a list, objects included.
    size_t size() const
    {
        auto* list = std::get_if<std::shared_ptr<JsonList>>(&value);
        return list == nullptr ? 0 : (*list)->size();
    }
    // For a value of another kind, text gives "?" and number gives -1, so a mismatch shows up as a
    // failed comparison rather than an exception.
    std::string text() const { return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "?"; }
    double number() const { return std::holds_alternative<double>(value) ? std::get<double>(value) : -1; }
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    bool isTrue() const { return std::holds_alternative<bool>(value) && std::get<bool>(value); }
    bool isFalse() const { return std::holds_alternative<bool>(value) && !std::get<bool>(value); }
};

inline bool ParseJson(std::string_view text, size_t& at, JsonValue& out);

inline void SkipBlanks(std::string_view text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
        ++at;
}

inline bool ParseJsonText(std::string_view text, size_t& at, std::string& out)
{
    if (at >= text.size() || text[at] != '"')
        return false;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (static_cast<unsigned char>(text[at]) < 0x20)
            return false;
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        if (++at >= text.size())
            return false;
        char c = text[at];
        if (c == 'u') {
            // The four hex digits must fit and still leave room for the closing quote.
            if (at + 4 >= text.size())
                return false;
            out += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 4)), nullptr, 16));
            at += 4;
        } else {
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
    }
    // True only when the loop stopped on a closing quote, which the post-increment then steps
    // over; running out of text fails.
    return at++ < text.size();
}

// Reads comma-separated items up to close, starting with at on the opening bracket; item parses
// one element and advances at. An empty sequence is accepted. After a comma another item must
// follow, so a trailing comma fails inside item.
template <typename Item>
inline bool ParseSequence(std::string_view text, size_t& at, char close, Item item)
{
    ++at;
    SkipBlanks(text, at);
    if (at < text.size() && text[at] == close)
        return ++at, true;
    while (true) {
        if (!item())
            return false;
        SkipBlanks(text, at);
        if (at < text.size() && text[at] == close)
            return ++at, true;
        if (at >= text.size() || text[at] != ',')
            return false;
        ++at;
    }
}

inline bool ParseJson(std::string_view text, size_t& at, JsonValue& out)
{
    SkipBlanks(text, at);
    if (at >= text.size())
        return false;
    char c = text[at];
    if (c == '{') {
        // The object is stored in out before its members are read, so each member parses straight
        // into its own slot. A repeated key parses into the same slot, and the later value
        // replaces the earlier one.
        auto object = std::make_shared<JsonObject>();
        out.value = object;
        return ParseSequence(text, at, '}', [&] {
            SkipBlanks(text, at);
            std::string key;
            if (!ParseJsonText(text, at, key))
                return false;
            SkipBlanks(text, at);
            if (at >= text.size() || text[at++] != ':')
                return false;
            return ParseJson(text, at, (*object)[key]);
        });
    }
    if (c == '[') {
        auto list = std::make_shared<JsonList>();
        out.value = list;
        return ParseSequence(text, at, ']', [&] { return ParseJson(text, at, list->emplace_back()); });
    }
    if (c == '"') {
        std::string value;
        out.value = value;
        return ParseJsonText(text, at, std::get<std::string>(out.value));
    }
    // Literals match as prefixes. Text that follows, as in nullx, is left for the caller, which
    // fails when it finds no comma, closing bracket or end there.
    for (auto [word, value] : {std::pair<std::string_view, JsonValue>{"null", {nullptr}},
                               {"true", {true}}, {"false", {false}}})
        if (text.substr(at, word.size()) == word) {
            at += word.size();
            out = value;
            return true;
        }
    // A number is the longest run of digits and minus signs from at, converted by stod.
    size_t end = at;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-'))
        ++end;
    if (end == at)
        return false;
    out.value = std::stod(std::string(text.substr(at, end - at)));
    at = end;
    return true;
}

// The text must hold exactly one value with only blanks around it; empty text or trailing
// characters give nullopt.
inline std::optional<JsonValue> ParseWholeJson(std::string_view text)
{
    JsonValue value;
    size_t at = 0;
    if (!ParseJson(text, at, value))
        return std::nullopt;
    SkipBlanks(text, at);
    return at == text.size() ? std::optional<JsonValue>(value) : std::nullopt;
}

