// The user's language as people type it: a language tag (de, de-DE, pt_BR),
// or the identifier Windows uses, in decimal (1031) or hexadecimal (0x0407).
#include "core/text.h"
#include "tools/mediacheck/text/languages.h"

namespace {

// One row of the table: SameTag compares tag with what was typed, and ParseLanguage returns langId
// on a match.
struct LanguageTag {
    std::string_view tag;
    uint16_t langId;
};

// A tag without a region stands for the form Windows makes of it.
constexpr LanguageTag kLanguageTags[] = {
    {"en", 0x0409},    {"en-US", 0x0409}, {"en-GB", 0x0809}, {"en-AU", 0x0C09}, {"en-CA", 0x1009},
    {"de", 0x0407},    {"de-DE", 0x0407}, {"de-CH", 0x0807}, {"de-AT", 0x0C07}, {"de-LU", 0x1007},
    {"es", 0x0C0A},    {"es-ES", 0x0C0A}, {"es-MX", 0x080A}, {"fr", 0x040C},    {"fr-FR", 0x040C},
    {"fr-BE", 0x080C}, {"fr-CA", 0x0C0C}, {"fr-CH", 0x100C}, {"it", 0x0410},    {"it-IT", 0x0410},
    {"it-CH", 0x0810}, {"ja", 0x0411},    {"ja-JP", 0x0411}, {"ko", 0x0412},    {"ko-KR", 0x0412},
    {"pt", 0x0416},    {"pt-BR", 0x0416}, {"pt-PT", 0x0816}, {"zh", 0x0804},    {"zh-CN", 0x0804},
    {"zh-TW", 0x0404}, {"zh-HK", 0x0C04}, {"nl", 0x0413},    {"nl-NL", 0x0413}, {"nl-BE", 0x0813},
    {"sv", 0x041D},    {"da", 0x0406},    {"nb", 0x0414},    {"fi", 0x040B},    {"pl", 0x0415},
    {"cs", 0x0405},    {"sk", 0x041B},    {"hu", 0x040E},    {"ro", 0x0418},    {"sl", 0x0424},
    {"hr", 0x041A},    {"ru", 0x0419},    {"ru-RU", 0x0419}, {"uk", 0x0422},    {"bg", 0x0402},
    {"el", 0x0408},    {"tr", 0x041F},    {"he", 0x040D},    {"ar", 0x0401},    {"th", 0x041E},
    {"vi", 0x042A},    {"et", 0x0425},    {"lv", 0x0426},    {"lt", 0x0427},
};

// Letter case ignored, and "_" read as "-" (de_DE, as a Unix locale names it).
bool SameTag(std::string_view typed, std::string_view tag)
{
    // The length check comes first so the loop can index typed by tag's positions; it also keeps
    // "de" from matching the prefix of "de-DE".
    if (typed.size() != tag.size())
        return false;
    for (size_t i = 0; i < tag.size(); ++i) {
        // Only the typed side maps '_' to '-', because every tag in the table spells its separator
        // as '-'.
        char c = typed[i] == '_' ? '-' : typed[i];
        if (FoldCase(c) != FoldCase(tag[i]))
            return false;
    }
    return true;
}

std::optional<uint16_t> ParseNumber(std::string_view text)
{
    int base = 10;
    // The prefix is taken only when a digit position follows it, so "0x" alone stays base 10 and
    // then fails at 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Five digits at most keeps value far below overflow (99999 or 0xFFFFF); for example,
    // "0x10000" passes this check and is refused by the range check below.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'                ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    }
    // For example, "70000" reads as 70000, above 0xFFFF, and gives nothing rather than a wrapped
    // identifier.
    if (value > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<uint16_t> ParseLanguage(std::string_view typed)
{
    // The table is searched before numbers; the first matching row wins, and "en" and "en-US" both
    // give 0x0409.
    for (const LanguageTag& language : kLanguageTags)
        if (SameTag(typed, language.tag))
            return language.langId;
    return ParseNumber(typed);
}

std::string KnownLanguageTags()
{
    std::string tags;
    for (const LanguageTag& language : kLanguageTags)
        tags.append(tags.empty() ? "" : " ").append(language.tag);
    return tags;
}
