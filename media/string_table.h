// String tables of resource libraries, read without trusting the file: a
// library on a medium is anybody's, and a table that lies about a string's
// length must not make the launcher read past it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Strings are kept in blocks of sixteen: string n is entry n % 16 of the
// block whose resource id is n / 16 + 1.
inline constexpr uint32_t StringBlockId(uint32_t stringId)
{
    return stringId / 16 + 1;
}

inline constexpr uint32_t StringBlockIndex(uint32_t stringId)
{
    return stringId % 16;
}

// Entry index of a block: the entries one after another, each a count of
// UTF-16 units and the units, all little-endian. Nothing when the block ends
// before that entry does (a count that claims more than the block holds, for
// it or for any entry before it), or when the entry is empty (Windows gives
// no string for it either).
std::optional<std::u16string> TakeBlockString(std::string_view block, uint32_t index);
