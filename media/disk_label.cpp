// The two readings of stage\disk.label.
#include "core/ansi_limits.h"
#include "media/layout.h"
#include "platform/system.h"
#include "platform/text_mode.h"

std::string ReadDiskNumber(std::string_view diskLabelPath)
{
    std::string first(kFirstDiskNumber);
    if (TooLongForAnsiCalls(diskLabelPath))
        return first;
    std::string path(diskLabelPath);
    char number[kDiskNumberCapacity] = {};
    SysGetPrivateProfileString(kDiskNumberSection, kDiskNumberKey, first.c_str(), number, sizeof number,
                               path.c_str());
    // Forced terminator: the value keeps at most two characters, whatever the read leaves in the
    // last byte.
    number[sizeof number - 1] = '\0';
    // A key present with an empty value reads as disk 1, like a missing one.
    if (number[0] == '\0')
        return first;
    return number;
}

std::string ReadMediaLabel(std::string_view diskLabelPath)
{
    // The path and its terminator must fit kMediumFilePathCapacity, or no file is opened.
    if (diskLabelPath.size() + 1 > kMediumFilePathCapacity)
        return {};
    std::string path(diskLabelPath);
    TextFile file;
    if (!OpenTextFile(file, path.c_str()))
        return {};
    char line[kLineCapacity] = {};
    // Only the last read stays in line; with fewer lines, the earlier one stands in.
    for (int i = 0; i < kMediaLabelPosition.read; ++i)
        ReadTextLine(file, line, sizeof line);
    CloseTextFile(file);
    // The tail of one drops the line feed.
    return std::string(TakeField(line, kMediaLabelPosition));
}
