// Paths read character by character, with the system's own lead bytes.
#include "core/paths.h"

#include "platform/system.h"

// A lead byte that is the last byte moves on by one, so the result never passes text.size(); in
// code page 932 the bytes 83 5C at position 0 give 2, and the 5C is never tested as a separator.
size_t NextCharacter(std::string_view text, size_t position)
{
    if (position + 1 < text.size() && SysIsLeadByte(text[position]))
        return position + 2;
    return position + 1;
}

bool IsSeparator(char c, Separators separators)
{
    return c == '\\' || (separators == Separators::BackslashOrSlash && c == '/');
}

size_t FindSeparator(std::string_view text, size_t position, Separators separators)
{
    for (; position < text.size(); position = NextCharacter(text, position))
        if (IsSeparator(text[position], separators))
            return position;
    return std::string_view::npos;
}

// Scans forward from the start, since a trail byte read backwards could not be told from a
// one-byte character.
size_t FindLastSeparator(std::string_view text, Separators separators)
{
    size_t last = std::string_view::npos;
    for (size_t position = 0; position < text.size(); position = NextCharacter(text, position))
        if (IsSeparator(text[position], separators))
            last = position;
    return last;
}

bool EndsWithSeparator(std::string_view text)
{
    size_t last = FindLastSeparator(text);
    return last != std::string_view::npos && last + 1 == text.size();
}

std::string ReadablePath(std::string_view path)
{
    std::string readable;
    bool afterSeparator = false;
    for (size_t position = 0; position < path.size();) {
        size_t next = NextCharacter(path, position);
        bool separator = path[position] == '\\';
        if (!(separator && afterSeparator && position > 1))
            readable += path.substr(position, next - position);
        afterSeparator = separator;
        position = next;
    }
    return readable;
}
