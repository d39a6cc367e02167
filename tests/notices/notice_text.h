// The notice of a text of res/notices/, read as the build reads it: comment
// lines beginning with "#" at the top, then the notice, UTF-8, each line
// break a line feed (CR LF read as LF); the line feed that ends the file is
// not part of it.
#pragma once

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
