// Walking a string-table block with every count checked against its size.
#include "media/string_table.h"

namespace {

// Reads the little-endian 16-bit unit at offset. Callers must already know that offset + 1 lies
// inside the block.
uint16_t UnitAt(std::string_view block, size_t offset)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(block[offset]) |
                                 static_cast<unsigned char>(block[offset + 1]) << 8);
}

}  // namespace

std::optional<std::u16string> TakeBlockString(std::string_view block, uint32_t index)
{
    size_t position = 0;
    for (uint32_t entry = 0;; ++entry) {
        // The size test comes first so that block.size() - 2 cannot wrap below zero. A block
        // shorter than a count, or a walk that has run out of room for the next count, gives
        // nothing.
        if (block.size() < 2 || position > block.size() - 2)
            return std::nullopt;
        size_t units = UnitAt(block, position);
        position += 2;
        // Halving the remainder, rather than doubling units, keeps the test free of overflow. For
        // example, "\x03\x00A\x00B\x00" claims 3 units with 4 bytes left, so nothing is returned.
        if (units > (block.size() - position) / 2)
            return std::nullopt;
        if (entry == index) {
            if (units == 0)
                return std::nullopt;
            std::u16string text(units, u'\0');
            for (size_t unit = 0; unit < units; ++unit)
                text[unit] = static_cast<char16_t>(UnitAt(block, position + 2 * unit));
            return text;
        }
        position += 2 * units;
    }
}
