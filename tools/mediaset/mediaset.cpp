// The medium set model: the files of a disk and their texts.
#include "tools/mediaset/mediaset.h"

#include "core/text.h"

namespace {

// Lines puts this after every line, the last one too, so the files hold exactly as many line ends
// as lines.
constexpr std::string_view kLineEnd = "\r\n";  // one line feed in text mode

// disk.label: the section and key, a comment, then the label line.
constexpr std::string_view kLabelHead = "Label=";
constexpr std::string_view kLabelComment = "; setup.exe reads the media label from line 4 by position";
// If the head text or the launcher's position changes without the other, the build fails instead
// of writing a label that the launcher reads at the wrong offset.
static_assert(kLabelHead.size() == kMediaLabelPosition.head && kMediaLabelPosition.tail == 1,
              "the label line is its head, the label and the line end");
// DiskLabelText writes the section, key and comment before the label, so reordering its lines
// requires changing this position.
static_assert(kMediaLabelPosition.read == 4, "section, key and comment come first");

// shiphomeproperties.xml: three lines, then the id and the name lines.
constexpr std::string_view kPropertiesPreamble[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<!-- setup.exe reads lines 4 and 5 by character position: keep them as they are. -->",
    "<shiphome>",
};
constexpr std::string_view kIdHead = "    <platform-id value=\"";
constexpr std::string_view kIdTail = "\"      />";
constexpr std::string_view kNameHead = "    <platform-name kind=\"os\" value=\"";
constexpr std::string_view kNameTail = "\" use=\"refusal-box\"/>";
constexpr std::string_view kPropertiesEnd = "</shiphome>";
static_assert(std::size(kPropertiesPreamble) + 1 == kPlatformIdPosition.read &&
              kPlatformNamePosition.read == kPlatformIdPosition.read + 1);
// The tail counts the closing text plus the one line feed that ends the line.
static_assert(kIdHead.size() == kPlatformIdPosition.head && kIdTail.size() + 1 == kPlatformIdPosition.tail);
static_assert(kNameHead.size() == kPlatformNamePosition.head && kNameTail.size() + 1 == kPlatformNamePosition.tail);

struct Spelling {
    std::string_view typed;
    std::string_view id;
};
// What else people type for a platform, besides the id and its meaning.
constexpr Spelling kPlatformSpellings[] = {
    {"both", kPlatformIdEither}, {"64", kPlatformId64}, {"x64", kPlatformId64},
    {"32", kPlatformId32},       {"x86", kPlatformId32},
};

struct LanguageName {
    std::string_view suffix;
    std::string_view name;
};
// LanguageOfSuffix searches this ignoring letter case. The fallback suffix maps to English.
constexpr LanguageName kLanguageNames[] = {
    {"D", "German"},   {"E", "Spanish"}, {"F", "French"},
    {"I", "Italian"},  {"JA", "Japanese"}, {"KO", "Korean"},
    {"PTB", "Portuguese (Brazil)"}, {"ZHS", "Chinese (Simplified)"}, {kFallbackSuffix, "English"},
};
// The identifier that stands for the fallback's users.
constexpr uint16_t kEnglishUnitedStates = 0x0409;

// N lines give N line ends; an empty list gives an empty string.
std::string Lines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += kLineEnd;
    }
    return text;
}

// The byte is written as two upper-case hexadecimal digits. For 27: 27 >> 4 is 1 and 27 & 15 is
// 11, which gives "0x1B".
std::string CharacterName(unsigned char c)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[c >> 4] + kDigits[c & 0xF];
}

}  // namespace

// The medium's own relative paths are ASCII: read byte by byte.
std::string SingleSeparators(std::string_view path)
{
    // Each backslash at index 2 or later that follows another backslash is dropped. For example,
    // a, two backslashes, b becomes a\b.
    std::string single;
    for (size_t i = 0; i < path.size(); ++i)
        if (!(path[i] == '\\' && i > 1 && path[i - 1] == '\\'))
            single += path[i];
    return single;
}

std::string HostPath(std::string_view mediumPath)
{
    // After the runs are collapsed, each backslash becomes a slash: "install\win64" gives
    // "install/win64".
    std::string path = SingleSeparators(mediumPath);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string NoticeLibraryFolder()
{
    std::string_view prefix = kResourceLibraryPrefix;
    // This is the prefix up to its last backslash. With no backslash, rfind gives npos and the
    // whole prefix is returned.
    return std::string(prefix.substr(0, prefix.rfind('\\')));
}

std::string InstallerFolder(int bits)
{
    // Any value other than 64 takes the 32-bit installer. The folder is the path up to its last
    // backslash.
    std::string installer = SingleSeparators(bits == 64 ? kInstaller64 : kInstaller32);
    return installer.substr(0, installer.rfind('\\'));
}

std::string RuntimeFolder()
{
    // The first character of the launcher's first runtime folder is dropped before its separators
    // are collapsed.
    return SingleSeparators(kRuntimeFolders[0].substr(1));
}

std::string DiskFolderName(int disk)
{
    return "disk" + DecimalText(static_cast<unsigned long>(disk));
}

std::optional<int> ParseDiskNumber(std::string_view typed)
{
    // A capacity C leaves room for at most C - 1 digits, the same bound MostDisks() uses. Checking
    // the length before the loop keeps the value within that many digits. Empty text is refused
    // here, and signs or spaces are refused by the digit test.
    if (typed.empty() || typed.size() + 1 > kDiskNumberCapacity)
        return std::nullopt;
    int value = 0;
    for (char c : typed) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Zero is refused, including "00". Leading zeros within the length limit are accepted, so "02"
    // gives 2.
    if (value < 1 || value > MostDisks())
        return std::nullopt;
    return value;
}

// Gives four lines in order: the bracketed section, the key line with the disk number (disk 2
// gives "=2" after the key), the comment, and "Label=" followed by the label.
std::string DiskLabelText(int disk, std::string_view mediaLabel)
{
    std::string section = "[";
    section += kDiskNumberSection;
    section += ']';
    std::string number = std::string(kDiskNumberKey) + "=" + DecimalText(static_cast<unsigned long>(disk));
    std::string label = std::string(kLabelHead) + std::string(mediaLabel);
    return Lines({section, number, kLabelComment, label});
}

// The id and the name go in unescaped. Only a name that passed WhyNameUnreadable is free of quote,
// < and &. Each preamble line goes through Lines so that it too ends with CR LF.
std::string ShipHomePropertiesText(std::string_view platformId, std::string_view platformName)
{
    std::string text;
    for (std::string_view line : kPropertiesPreamble)
        text += Lines({line});
    std::string id = std::string(kIdHead) + std::string(platformId) + std::string(kIdTail);
    std::string name = std::string(kNameHead) + std::string(platformName) + std::string(kNameTail);
    return text + Lines({id, name, kPropertiesEnd});
}

// With allow32On64 the file has a comment and the allow line; without it, the comment alone.
std::string ShipHomeInfoText(bool allow32On64)
{
    if (allow32On64)
        return Lines({"# setup.exe: a medium for 32-bit Windows also runs on 64-bit Windows, with its 32-bit installer",
                      kAllow32On64Line});
    return Lines({"# setup.exe: no allow line, so a medium for 32-bit Windows is refused on 64-bit Windows"});
}

namespace {

// The checks run in order: empty, then length against LongestField(position), then each byte until
// the first offending one, with its position counted from 1. The length is counted in bytes, so an
// over-long field is reported before any bad character in it.
std::string WhyFieldUnreadable(std::string_view text, FieldPosition position, std::string_view what, bool markup)
{
    std::string subject(what);
    if (text.empty())
        return subject + " is empty";
    if (text.size() > LongestField(position))
        return subject + " has " + DecimalText(text.size()) + " characters; setup.exe reads at most " +
               DecimalText(LongestField(position)) + " there";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::string at = " at character " + DecimalText(i + 1);
        // Line ends, Ctrl-Z and NUL are tested before the general control-character test, so each
        // gets its own reason.
        if (c == '\n' || c == '\r')
            return subject + " holds a line end" + at + ": setup.exe would read the rest as the next line";
        if (c == 0x1A)
            return subject + " holds a Ctrl-Z" + at + ": setup.exe reads its files in text mode, where it ends the file";
        if (c == 0)
            return subject + " holds a NUL" + at + ": setup.exe's texts end there";
        if (c < 0x20 || c == 0x7F)
            return subject + " holds the control character " + CharacterName(c) + at;
        if (c > 0x7F)
            return subject + " holds a character outside ASCII" + at +
                   ": setup.exe shows the bytes in each user's ANSI code page, so users of different languages "
                   "would read different text; use ASCII only";
        if (markup && (c == '"' || c == '<' || c == '&'))
            return subject + " holds " + std::string(1, static_cast<char>(c)) + at +
                   ", which the XML file would have to escape, and setup.exe shows the escape as written";
    }
    return {};
}

}  // namespace

std::string WhyLabelUnreadable(std::string_view mediaLabel)
{
    return WhyFieldUnreadable(mediaLabel, kMediaLabelPosition, "the media label", false);
}

std::string WhyNameUnreadable(std::string_view platformName)
{
    // It stands in an attribute value of the XML file.
    return WhyFieldUnreadable(platformName, kPlatformNamePosition, "the platform name", true);
}

bool IsKnownPlatformId(std::string_view id)
{
    // The id is compared exactly, with letter case counting.
    for (const PlatformMeaning& platform : kPlatformMeanings)
        if (id == platform.id)
            return true;
    return false;
}

std::optional<std::string_view> PlatformIdFor(std::string_view idOrMeaning)
{
    // Ids must match exactly, while meanings and spellings ignore case. Meanings are tried first.
    // For example, "X64" finds no id or meaning and then matches the "x64" spelling.
    for (const PlatformMeaning& platform : kPlatformMeanings)
        if (idOrMeaning == platform.id || EqualsIgnoringCase(idOrMeaning, platform.meaning))
            return platform.id;
    for (const Spelling& spelling : kPlatformSpellings)
        if (EqualsIgnoringCase(idOrMeaning, spelling.typed))
            return spelling.id;
    return std::nullopt;
}

std::vector<NoticeLanguage> NoticeLanguages()
{
    std::vector<NoticeLanguage> languages;
    // A suffix listed more than once is kept once, with the langId of its first entry.
    for (const LanguageSuffix& entry : kLanguageSuffixes) {
        bool known = false;
        for (const NoticeLanguage& language : languages)
            known = known || language.suffix == entry.suffix;
        if (!known)
            languages.push_back({entry.suffix, LanguageOfSuffix(entry.suffix), entry.langId});
    }
    // The fallback is always added last, after the table's suffixes.
    languages.push_back({kFallbackSuffix, LanguageOfSuffix(kFallbackSuffix), kEnglishUnitedStates});
    return languages;
}

std::string_view LanguageOfSuffix(std::string_view suffix)
{
    for (const LanguageName& language : kLanguageNames)
        if (EqualsIgnoringCase(language.suffix, suffix))
            return language.name;
    // An empty view means a suffix the table does not name.
    return {};
}

std::string NoticeLibraryPath(std::string_view suffix)
{
    // This comparison is exact, unlike the case-blind search in LanguageOfSuffix.
    if (suffix == kFallbackSuffix)
        return std::string(kFallbackResourceLibrary);
    return std::string(kResourceLibraryPrefix) + std::string(suffix) + std::string(kResourceLibrarySuffix);
}

std::optional<std::string> NoticeLibrarySuffix(std::string_view relativePath)
{
    std::string_view prefix = kResourceLibraryPrefix;
    std::string_view extension = kResourceLibrarySuffix;
    // The prefix and the extension are matched ignoring case, so "INSTALL\SETUPD.DLL" gives "D"
    // just as "install\setupD.dll" does.
    if (relativePath.size() < prefix.size() + extension.size() ||
        !EqualsIgnoringCase(relativePath.substr(0, prefix.size()), prefix) ||
        !EqualsIgnoringCase(relativePath.substr(relativePath.size() - extension.size()), extension))
        return std::nullopt;
    std::string_view suffix =
        relativePath.substr(prefix.size(), relativePath.size() - prefix.size() - extension.size());
    // A backslash left in the middle means a deeper folder, not a library directly in the notice
    // folder.
    if (suffix.find('\\') != std::string_view::npos)
        return std::nullopt;
    return std::string(suffix);
}
