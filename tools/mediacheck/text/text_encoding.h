// The second layer: texts and the code pages they travel in through the
// simulated Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>


// How texts travel through the simulated Windows for the asked language: in
// its ANSI code page (1252 for western languages and every language not
// known here, 1250, 1251, 1253 to 1258 or 874; 932 for Japanese, 936 for
// simplified and 950 for traditional Chinese, 949 for Korean). Utf8 marks a
// text already in UTF-8, as the report holds it.
enum class TextEncoding {
    Windows1252,
    Utf8,
    Windows932,
    Windows936,
    Windows949,
    Windows950,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
};

TextEncoding EncodingForLanguage(uint16_t langId);
// The code page's number; 65001 for UTF-8.
uint32_t CodePageOf(TextEncoding encoding);
// The upper half (bytes 0x80 to 0xFF) of a single-byte code page, 0xFFFF
// where a byte stands for no character; null for any other code page.
const char16_t* CodePageUpperHalf(uint32_t codePage);
// The double-byte code pages, through the system's converter (iconv, or
// the Windows calls in the Windows build): UTF-16 to bytes without
// look-alikes, a character the code page lacks '?' and lost set; bytes to
// UTF-16, a byte that begins no character U+FFFD.
bool IsDoubleByteCodePage(uint32_t codePage);
std::string WideToCodePage(std::u16string_view text, uint32_t codePage, bool& lost);
std::u16string CodePageToWide(std::string_view bytes, uint32_t codePage);
// UTF-16 to the bytes LoadStringA would give; a character the code page
// lacks becomes '?'.
std::string ToAnsi(std::u16string_view text, TextEncoding encoding);
// Bytes of the simulated Windows as UTF-8, for the report.
std::string ToUtf8(std::string_view bytes, TextEncoding encoding);
// What the user typed (a launcher path, an argument: UTF-8 on Linux) as the
// wide text Windows would convert to the code page without look-alikes: a
// character the code page lacks is '?' and sets lost. Bytes that are not
// UTF-8 are taken as already in the code page.
std::string SpellInCodePage(std::string_view typed, TextEncoding encoding, bool& lost);
// What the user typed, for the report: UTF-8 as it is, anything else read
// in the code page.
std::string TypedToUtf8(std::string_view typed, TextEncoding encoding);
