// The notice of a text of res/notices/, read as the build reads it: comment
// lines beginning with "#" at the top, then the notice, UTF-8, each line
// break a line feed (CR LF read as LF); the line feed that ends the file is
// not part of it.
#pragma once

#include <iconv.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

inline std::optional<std::string> ReadNoticeText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::string text;
    for (char c : bytes.str())
        if (c != '\r')
            text += c;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    while (text.starts_with("#")) {
        size_t end = text.find('\n');
        text.erase(0, end == std::string::npos ? text.size() : end + 1);
    }
    if (text.ends_with("\n"))
        text.pop_back();
    return text;
}

// The notice with the disk number in place of its one %s.
inline std::string WithDiskNumber(std::string notice, std::string_view diskNumber)
{
    size_t at = notice.find("%s");
    if (at != std::string::npos)
        notice.replace(at, 2, diskNumber);
    return notice;
}

// UTF-8 in a code page as iconv names it ("CP1252"), by the C library's own
// tables; nothing when a character is missing there.
inline std::optional<std::string> InCodePage(const std::string& utf8, const char* codePage)
{
    iconv_t converter = iconv_open(codePage, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string input = utf8;
    std::string output(input.size() * 4 + 16, '\0');
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}
