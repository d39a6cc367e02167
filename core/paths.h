// Reading the launcher's paths character by character in the system's ANSI
// code page. In the double-byte code pages (932, 936, 949, 950) a character
// is one or two bytes, and the second byte of many everyday characters is
// 0x5C, the byte of the backslash (ソ is 83 5C in 932): a scan byte by byte
// would find a separator inside such a character. Every position taken or
// given here begins a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where the character at position ends: past its second byte when it begins
// with a lead byte, past it otherwise. A lead byte last of all stands alone.
size_t NextCharacter(std::string_view text, size_t position);

// Which characters end a component: the backslash alone, as Windows writes
// its paths, or either slash, as a path typed at a prompt may hold.
enum class Separators { Backslash, BackslashOrSlash };

bool IsSeparator(char c, Separators separators);

// The first separator at or after position, or npos.
size_t FindSeparator(std::string_view text, size_t position, Separators separators = Separators::Backslash);

// The last separator of the text, or npos.
size_t FindLastSeparator(std::string_view text, Separators separators = Separators::Backslash);

// Whether the text's last character is a backslash.
bool EndsWithSeparator(std::string_view text);

// The path as a person reads it: runs of backslashes shown as one (a UNC
// path keeps its leading pair).
std::string ReadablePath(std::string_view path);
