// The ANSI code pages both ways: the single-byte ones from their tables,
// the double-byte ones through the system's converter.
#include <optional>

#include "tools/mediacheck/text/text_encoding.h"

namespace {

// Marks a byte of a code page that stands for no character.
constexpr char16_t kNoCharacter = 0xFFFF;

// Windows1252 breaks out to the final return, so it, and any value outside the listed cases, gives
// 1252.
uint32_t CodePageNumber(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Windows874:
        return 874;
    case TextEncoding::Windows1250:
        return 1250;
    case TextEncoding::Windows1251:
        return 1251;
    case TextEncoding::Windows1253:
        return 1253;
    case TextEncoding::Windows1254:
        return 1254;
    case TextEncoding::Windows1255:
        return 1255;
    case TextEncoding::Windows1256:
        return 1256;
    case TextEncoding::Windows1257:
        return 1257;
    case TextEncoding::Windows1258:
        return 1258;
    case TextEncoding::Utf8:
        return 65001;
    case TextEncoding::Windows932:
        return 932;
    case TextEncoding::Windows936:
        return 936;
    case TextEncoding::Windows949:
        return 949;
    case TextEncoding::Windows950:
        return 950;
    case TextEncoding::Windows1252:
        break;
    }
    return 1252;
}

// Precondition: the encoding is single-byte and not Utf8, because CodePageUpperHalf gives null for
// other pages; ToUtf8 calls it only on that branch.
char32_t FromCodePage(unsigned char byte, TextEncoding encoding)
{
    if (byte < 0x80)
        return byte;
    // Bytes below 0x80 were returned as ASCII above, so the table starts at 0x80; for example,
    // byte 0xC4 reads entry 0x44.
    char16_t mapped = CodePageUpperHalf(CodePageNumber(encoding))[byte - 0x80];
    return mapped == kNoCharacter ? U'\uFFFD' : mapped;
}

// A linear search of the 128 entries where the lowest matching byte wins; a c above 0xFFFF never
// matches a char16_t entry.
std::optional<unsigned char> ToCodePage(char32_t c, TextEncoding encoding)
{
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    const char16_t* upperHalf = CodePageUpperHalf(CodePageNumber(encoding));
    for (unsigned i = 0; i < 128; ++i)
        if (upperHalf[i] != kNoCharacter && upperHalf[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// For example, U+00E9 takes the two-byte branch: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
// 0xA9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of UTF-16 text; an unpaired surrogate is U+FFFD.
std::u32string CodePoints(std::u16string_view text)
{
    std::u32string points;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // For example, D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600; the ++i skips
            // the low half already used.
            points += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            points += U'\uFFFD';
        } else {
            points += c;
        }
    }
    return points;
}

// The length of the well-formed UTF-8 sequence at position, 0 when there is
// none.
size_t Utf8SequenceLength(std::string_view bytes, size_t position)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(position);
    // The lead byte's high bits decide the length: 110xxxxx gives 2, 1110xxxx 3 and 11110xxx 4,
    // while a continuation byte (10xxxxxx) or F8 to FF gives 0.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of bytes counts as no sequence.
    if (length == 0 || position + length > bytes.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(position + i) & 0xC0) != 0x80)
            return 0;
    // Overlong forms and surrogates are not UTF-8.
    if ((length == 2 && lead < 0xC2) || (length == 3 && lead == 0xE0 && byte(position + 1) < 0xA0) ||
        (length == 3 && lead == 0xED && byte(position + 1) >= 0xA0) ||
        (length == 4 && (lead > 0xF4 || (lead == 0xF0 && byte(position + 1) < 0x90) ||
                         (lead == 0xF4 && byte(position + 1) >= 0x90))))
        return 0;
    return length;
}

// Empty input counts as UTF-8.
bool IsUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// The code point of one well-formed UTF-8 sequence.
char32_t DecodeUtf8(std::string_view sequence)
{
    auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
    case 1:
        return byte(0);
    case 2:
        // For example, C3 A9 gives ((0xC3&0x1F)<<6)|(0xA9&0x3F) = 0xC0|0x29 = U+00E9.
        return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

// UTF-8 to UTF-16, each well-formed sequence one character; the typed
// text is UTF-8 whole.
std::u16string Utf16Of(std::string_view utf8)
{
    std::u16string wide;
    // This relies on the text having passed IsUtf8, as SpellInCodePage checks, so that length is
    // never 0 and i always advances.
    for (size_t i = 0; i < utf8.size();) {
        size_t length = Utf8SequenceLength(utf8, i);
        char32_t c = DecodeUtf8(utf8.substr(i, length));
        i += length;
        if (c >= 0x10000) {
            // For example, U+1F600 less 0x10000 is 0xF600: 0xF600>>10 = 0x3D gives D83D, and
            // 0xF600&0x3FF = 0x200 gives DE00.
            wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    return wide;
}

bool IsDoubleByte(TextEncoding encoding)
{
    return IsDoubleByteCodePage(CodePageNumber(encoding));
}

}  // namespace

TextEncoding EncodingForLanguage(uint16_t langId)
{
    // The low 10 bits are the primary language and the bits above them the sublanguage; for
    // example, 0x0407 & 0x3FF = 0x07 matches no case and falls to 1252.
    switch (langId & 0x3FF) {
    case 0x04:  // Chinese: simplified in the PRC and Singapore, else traditional
        // Only these two full identifiers are simplified Chinese; for example, 0x0404 and 0x0C04
        // get 950.
        return langId == 0x0804 || langId == 0x1004 ? TextEncoding::Windows936 : TextEncoding::Windows950;
    case 0x11:  // Japanese
        return TextEncoding::Windows932;
    case 0x12:  // Korean
        return TextEncoding::Windows949;
    case 0x1E:  // Thai
        return TextEncoding::Windows874;
    case 0x05:  // Czech
    case 0x0E:  // Hungarian
    case 0x15:  // Polish
    case 0x18:  // Romanian
    case 0x1B:  // Slovak
    case 0x1C:  // Albanian
    case 0x24:  // Slovenian
        return TextEncoding::Windows1250;
    case 0x1A:  // Croatian, Bosnian and Serbian: Latin or Cyrillic by region
        // The Cyrillic variants are matched by full identifier; any other identifier with this
        // primary language, such as 0x041A, gets 1250.
        switch (langId) {
        case 0x0C1A:
        case 0x1C1A:
        case 0x201A:
        case 0x281A:
        case 0x301A:
            return TextEncoding::Windows1251;
        default:
            return TextEncoding::Windows1250;
        }
    case 0x02:  // Bulgarian
    case 0x19:  // Russian
    case 0x22:  // Ukrainian
    case 0x23:  // Belarusian
    case 0x28:  // Tajik
    case 0x2F:  // Macedonian
    case 0x3F:  // Kazakh
    case 0x40:  // Kyrgyz
    case 0x44:  // Tatar
    case 0x50:  // Mongolian
    case 0x6D:  // Bashkir
    case 0x85:  // Sakha
        return TextEncoding::Windows1251;
    case 0x08:  // Greek
        return TextEncoding::Windows1253;
    case 0x1F:  // Turkish
        return TextEncoding::Windows1254;
    case 0x2C:  // Azerbaijani, Latin or Cyrillic
    case 0x43:  // Uzbek, Latin or Cyrillic
        // The sublanguage is langId>>10; for example, 0x082C>>10 = 2 gives 1251, while 0x042C>>10
        // = 1 gives 1254.
        return (langId >> 10) == 2 ? TextEncoding::Windows1251 : TextEncoding::Windows1254;
    case 0x0D:  // Hebrew
        return TextEncoding::Windows1255;
    case 0x01:  // Arabic
    case 0x20:  // Urdu
    case 0x29:  // Persian
    case 0x8C:  // Dari
        return TextEncoding::Windows1256;
    case 0x25:  // Estonian
    case 0x26:  // Latvian
    case 0x27:  // Lithuanian
        return TextEncoding::Windows1257;
    case 0x2A:  // Vietnamese
        return TextEncoding::Windows1258;
    default:
        return TextEncoding::Windows1252;
    }
}

uint32_t CodePageOf(TextEncoding encoding)
{
    return CodePageNumber(encoding);
}

std::string ToAnsi(std::u16string_view text, TextEncoding encoding)
{
    // Double-byte pages go to the system converter, and its lost flag is dropped: ToAnsi shows a
    // missing character only as '?'.
    if (IsDoubleByte(encoding)) {
        bool lost = false;
        return WideToCodePage(text, CodePageNumber(encoding), lost);
    }
    std::string bytes;
    // Working on code points makes a surrogate pair one character; an unpaired half becomes
    // U+FFFD, which UTF-8 encodes and which maps to '?' in a single-byte table.
    for (char32_t c : CodePoints(text)) {
        if (encoding == TextEncoding::Utf8) {
            AppendUtf8(bytes, c);
            continue;
        }
        std::optional<unsigned char> mapped = ToCodePage(c, encoding);
        bytes += mapped ? static_cast<char>(*mapped) : '?';
    }
    return bytes;
}

std::string ToUtf8(std::string_view bytes, TextEncoding encoding)
{
    std::string text;
    if (IsDoubleByte(encoding)) {
        // The converter's UTF-16 is split again into code points, so that a pair becomes one
        // four-byte UTF-8 sequence.
        for (char32_t c : CodePoints(CodePageToWide(bytes, CodePageNumber(encoding))))
            AppendUtf8(text, c);
        return text;
    }
    for (size_t i = 0; i < bytes.size();) {
        if (encoding != TextEncoding::Utf8) {
            // Each byte is one character here, and a hole in the table comes out as U+FFFD.
            AppendUtf8(text, FromCodePage(static_cast<unsigned char>(bytes[i++]), encoding));
            continue;
        }
        size_t length = Utf8SequenceLength(bytes, i);
        // A malformed byte becomes one U+FFFD and only that byte is skipped, so a well-formed
        // sequence right after it is still read whole.
        if (length == 0) {
            AppendUtf8(text, U'\uFFFD');
            ++i;
            continue;
        }
        text.append(bytes.substr(i, length));
        i += length;
    }
    return text;
}

std::string SpellInCodePage(std::string_view typed, TextEncoding encoding, bool& lost)
{
    lost = false;
    // Utf8 input, or input that is not UTF-8 (taken as already in the code page), comes back
    // unchanged, and lost stays false.
    if (encoding == TextEncoding::Utf8 || !IsUtf8(typed))
        return std::string(typed);
    if (IsDoubleByte(encoding))
        return WideToCodePage(Utf16Of(typed), CodePageNumber(encoding), lost);
    std::string bytes;
    for (size_t i = 0; i < typed.size();) {
        // typed passed IsUtf8 above, so each length here is at least 1.
        size_t length = Utf8SequenceLength(typed, i);
        char32_t c = DecodeUtf8(typed.substr(i, length));
        i += length;
        std::optional<unsigned char> mapped = ToCodePage(c, encoding);
        // Once any character is missing, lost stays true for the rest of the text.
        lost = lost || !mapped;
        bytes += mapped ? static_cast<char>(*mapped) : '?';
    }
    return bytes;
}

std::string TypedToUtf8(std::string_view typed, TextEncoding encoding)
{
    // Valid UTF-8 wins even for a single-byte encoding; pure ASCII is the same bytes either way.
    return IsUtf8(typed) ? std::string(typed) : ToUtf8(typed, encoding);
}
