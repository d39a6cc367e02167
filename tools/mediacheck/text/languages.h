// The languages people name: the identifiers they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The language identifier for what people type: a tag such as de, de-DE or
// pt_BR (letter case ignored), a decimal identifier such as 1031 or a
// hexadecimal one such as 0x0407; nothing for anything else.
std::optional<uint16_t> ParseLanguage(std::string_view typed);
// Every tag ParseLanguage knows, for the usage message.
std::string KnownLanguageTags();
