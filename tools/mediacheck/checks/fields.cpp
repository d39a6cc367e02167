// The fields the launcher takes by position, where they came from, and the
// traps a medium builder falls into with them.
#include <algorithm>

#include "core/ansi_limits.h"
#include "core/directories.h"
#include "core/outcomes.h"
#include "core/text.h"
#include "media/layout.h"
#include "platform/sim/sim.h"
#include "platform/text_mode.h"
#include "tools/mediacheck/checks/fields.h"
#include "tools/mediacheck/checks/gate.h"
#include "tools/mediaset/mediaset.h"

namespace {

// The reads of a medium file in text mode, as the launcher's reader makes
// them (at most 999 characters each); all of them when count is 0.
std::vector<std::string> ReadLines(std::string_view relativePath, size_t count, bool& opens)
{
    // Collects each read in order; the caller learns through opens whether the file could be
    // opened, and gets an empty list when it could not.
    std::vector<std::string> reads;
    // The file is looked up in the folder BuildLauncherDirectory gives, with the relative path
    // appended, so the bytes read are the ones the launcher's own lookup would find rather than a
    // host path.
    std::string path = BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch) + std::string(relativePath);
    TextFile file;
    opens = OpenTextFile(file, path.c_str());
    if (!opens)
        return reads;
    char line[kLineCapacity] = {};
    // The loop stops after count reads, or when ReadTextLine reports no further line; with count 3
    // and a five-line file, reads 1 to 3 are kept.
    while ((count == 0 || reads.size() < count) && ReadTextLine(file, line, sizeof line))
        reads.emplace_back(line);
    CloseTextFile(file);
    return reads;
}

// The field of its read, or of the last read that stands in for it.
FieldReading FieldOf(std::string_view relativePath, const std::vector<std::string>& reads, bool opens,
                     FieldPosition position)
{
    FieldReading field;
    field.file = std::string(relativePath);
    field.fileOpens = opens;
    if (reads.empty())
        return field;
    // A read past the end is clamped to the last read: a field at read 3 of a two-line file is cut
    // from read 2, and line records 2 so the caller can see the shortfall.
    size_t index = std::min(static_cast<size_t>(position.read), reads.size());
    field.line = static_cast<int>(index);
    field.lineText = reads[index - 1];
    std::string_view view = TakeField(field.lineText, position);
    // The start is a pointer difference, which holds only because TakeField returns a view into
    // field.lineText itself; lineText must therefore be filled before the cut.
    field.start = static_cast<size_t>(view.data() - field.lineText.data());
    field.text = std::string(view);
    return field;
}

// Inner quotes are left as they are; the result only marks where the text begins and ends in a
// message.
std::string Quote(std::string_view text)
{
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

// The range is inclusive: start 10 and length 4 give "characters 10-13". A length of 0 gets its
// own wording, so start + length - 1 never runs below start.
std::string Span(size_t start, size_t length)
{
    if (length == 0)
        return "no characters at " + DecimalText(start);
    return "characters " + DecimalText(start) + "-" + DecimalText(start + length - 1);
}

// What the field's line must be, for a finding's remedy.
std::string PositionRule(std::string_view what, FieldPosition position)
{
    // The tail count includes the line end, so a line must be head + field + tail characters long
    // to put the field in place.
    return "The " + std::string(what) + " must have exactly " + DecimalText(position.head) +
           " characters before it and " + DecimalText(position.tail) + " after it, the line end counted.";
}

void CheckPlatformId(const Report& report, std::vector<Finding>& warnings)
{
    const FieldReading& id = report.platformId;
    std::string where = "line " + DecimalText(static_cast<unsigned long>(id.line)) + " of " + id.file;
    // A known id ends the check at once; everything below explains an id the launcher refuses.
    if (IsKnownPlatformId(id.text))
        return;
    // Without the file there is no line to examine for blanks or shifts, so a single warning is
    // given.
    if (!id.fileOpens) {
        warnings.push_back({"platform-id-unknown", id.file + " is missing: the platform id is empty, which "
                                                   "the launcher refuses on every Windows."});
        return;
    }
    // This warning is always given for an unknown id that was read; the two tests below may add a
    // more specific cause beside it.
    warnings.push_back({"platform-id-unknown", "The platform id " + Quote(id.text) + " (" + where +
                                                   ") is none of \"2000\", \"233\" and \"912\": the launcher "
                                                   "refuses the medium on every Windows."});
    // Only blanks around an otherwise known id count; an id that is still unknown after trimming
    // adds nothing here.
    std::string_view trimmed = TrimChars(id.text, " \t");
    if (trimmed != id.text && IsKnownPlatformId(trimmed))
        warnings.push_back({"platform-id-spaces", "The platform id " + Quote(id.text) + " (" + where +
                                                      ") has blanks around " + Quote(trimmed) +
                                                      "; the launcher does not trim it."});
    // The line one character short or long: the id sits one place off.
    struct Shift {
        FieldPosition position;
        std::string_view how;
    };
    constexpr FieldPosition at = kPlatformIdPosition;
    // The four shifts move the id one place: one character fewer before it or after it means the
    // line is too short, and one more means it is too long. Each shift is tried against the same
    // line text.
    static constexpr Shift kShifts[] = {{{at.read, at.head - 1, at.tail}, "too short"},
                                        {{at.read, at.head, at.tail - 1}, "too short"},
                                        {{at.read, at.head + 1, at.tail}, "too long"},
                                        {{at.read, at.head, at.tail + 1}, "too long"}};
    std::string_view line = id.lineText;
    // The first shift that yields a known id wins and the loop breaks, so at most one shifted
    // warning is given per medium.
    for (const Shift& shift : kShifts) {
        std::string_view candidate = TakeField(line, shift.position);
        if (!IsKnownPlatformId(candidate))
            continue;
        warnings.push_back(
            {"platform-id-shifted",
             "The platform id line (" + where + ", " + DecimalText(line.size()) +
                 " characters with its line end) is one character " + std::string(shift.how) +
                 ": the launcher takes " + Quote(id.text) + " from " + Span(id.start, id.text.size()) + ", but " +
                 Quote(candidate) + " stands at " + Span(shift.position.head, candidate.size()) + ". " +
                 PositionRule("id", kPlatformIdPosition)});
        break;
    }
}

// The name goes into the user's refusal box as cut. Cut from a line indented
// otherwise, it takes in pieces of the markup: a quote, an equals sign or an
// angle bracket. A cut that stands exactly between the quotes of a value
// (or between an element's tags) is the name as written, whatever it holds:
// "Windows > 7" is read as it stands.
void CheckPlatformName(const Report& report, std::vector<Finding>& warnings)
{
    const FieldReading& name = report.platformName;
    // Without a read line there is no markup around the cut to judge.
    if (!name.fileOpens || name.line == 0)
        return;
    std::string where = "line " + DecimalText(static_cast<unsigned long>(name.line)) + " of " + name.file;
    std::string_view line = name.lineText;
    size_t after = name.start + name.text.size();
    // Each neighbour of the cut is '\0' when the cut touches that end of the line, so neither test
    // below can match there.
    char before = name.start > 0 && name.start <= line.size() ? line[name.start - 1] : '\0';
    char next = after < line.size() ? line[after] : '\0';
    // For name="Windows > 7", cut exactly to Windows > 7, the characters on each side are quotes
    // and the cut holds none, so it is taken as the name as written.
    bool quoted = before == '"' && next == '"' && name.text.find('"') == std::string::npos;
    bool element = before == '>' && next == '<' && name.text.find_first_of("<>") == std::string::npos;
    bool exact = !name.text.empty() && (quoted || element);
    // A cut one character early, such as ="Windows, starts with '=' and holds a quote, so it
    // counts as markup.
    bool markup = !exact && (name.text.find_first_of("\"<>") != std::string::npos || name.text.starts_with('='));
    // An empty cut is only reported when the line has content beyond blanks and line ends; an
    // empty cut from a blank line gives no warning.
    bool empty = name.text.empty() && !TrimChars(line, " \t\r\n").empty();
    if (!markup && !empty)
        return;
    std::string text = "The platform name " + Quote(name.text) + " (" + where + ", " +
                       Span(name.start, name.text.size()) + ") looks shifted: ";
    text += empty ? "the line is too short to hold it, so the refusal box names no platform. "
                  : "it holds pieces of the markup around it, and the user's refusal box shows them. ";
    // Where the value in quotes that the cut ran into stands.
    size_t end = name.start + name.text.size();
    // Each value that opens with =" is tried in turn, and the first one that overlaps the cut is
    // named.
    for (size_t open = line.find("=\""); open != std::string_view::npos; open = line.find("=\"", open + 1)) {
        size_t first = open + 2;
        size_t close = line.find('"', first);
        // An opening quote that is never closed ends the search, and the warning then names no
        // value.
        if (close == std::string_view::npos)
            break;
        // The value must be non-empty, begin before the cut ends, and close after the cut starts.
        // For x="abc" with a cut at 2 of length 4, first is 3 and close is 6, so "abc" is reported
        // at characters 3-5. The std::max lets an empty cut still meet a value that starts right
        // at it.
        if (close > first && first < std::max(end, name.start + 1) && close > name.start) {
            text += Quote(line.substr(first, close - first)) + " stands at " + Span(first, close - first) + ". ";
            break;
        }
    }
    warnings.push_back({"platform-name-shifted", text + PositionRule("name", kPlatformNamePosition)});
}

// Line ends as the bytes hold them, up to a Ctrl-Z, where text mode stops.
void CheckLineEnds(const Medium& medium, std::vector<Finding>& warnings)
{
    // The three files are checked alike; any that is not on the medium is skipped.
    for (std::string_view name : {kShipHomePropertiesFile, kDiskLabelFile, kShipHomeInfoFile}) {
        const MediumEntry* entry = FindFile(medium, name);
        if (entry == nullptr)
            continue;
        std::string_view bytes = entry->bytes;
        // find returns npos when there is no Ctrl-Z, and substr then keeps every byte.
        bytes = bytes.substr(0, bytes.find('\x1a'));
        size_t crlf = 0;
        size_t lf = 0;
        size_t cr = 0;
        // The first-line numbers stay 0 until a line end of that kind is seen; the warnings below
        // read them only when their count is positive.
        int firstCrlf = 0;
        int firstLf = 0;
        int firstCr = 0;
        int line = 1;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // A CRLF is tested before a lone CR and skips its LF, so one line end is counted once,
            // as CRLF, and never also as an LF.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                if (crlf++ == 0)
                    firstCrlf = line;
                ++i;
                ++line;
            } else if (bytes[i] == '\n') {
                if (lf++ == 0)
                    firstLf = line;
                ++line;
            } else if (bytes[i] == '\r') {
                if (cr++ == 0)
                    firstCr = line;
            }
        }
        std::string file(name);
        // Files with only CRLF or only LF line ends pass; only a mix is reported.
        if (crlf > 0 && lf > 0)
            warnings.push_back({"mixed-line-ends", file + " mixes CRLF line ends (first on line " +
                                                       DecimalText(static_cast<unsigned long>(firstCrlf)) +
                                                       ") with LF line ends (first on line " +
                                                       DecimalText(static_cast<unsigned long>(firstLf)) +
                                                       "); the launcher reads both alike, but a line's length then depends on who counts it, and a "
                                                       "position checked in an editor may be one off."});
        if (cr > 0)
            warnings.push_back({"carriage-return-alone",
                                file + " has a carriage return that no line feed follows (first on line " +
                                    DecimalText(static_cast<unsigned long>(firstCr)) +
                                    "); the launcher counts it as a character of the line."});
    }
}

void CheckLibraries(const Report& report, std::vector<Finding>& warnings)
{
    for (const LibraryReading& library : report.libraries) {
        // The suffix maps to a language name; an empty name is worded as a language the launcher
        // never asks for.
        std::string_view language = LanguageOfSuffix(library.suffix);
        std::string what = library.path + " (" +
                           (language.empty() ? "no language the launcher asks for" : std::string(language)) + ")";
        // Only one warning is given per library: a library that does not load is not also tested
        // for string 1.
        if (!library.image)
            warnings.push_back({"library-not-loadable", what +
                                                            " is not a PE file Windows can load: a user of that "
                                                            "language gets the English notice, exit code " +
                                                            HexText(kExitNoticeNoLibrary, 8) +
                                                            " when no other library loads."});
        else if (!library.string1)
            warnings.push_back({"library-without-string-1",
                                what + " has no string 1: a user of that language gets the English notice and exit "
                                       "code " +
                                    HexText(kExitNoticeNoString, 8) + "."});
    }
}

// The launcher stops at once where the code page cannot spell its path or
// the command line, and the ANSI calls refuse paths over kAnsiPathLimit.
void CheckAnsiLimits(const Report& report, std::vector<Finding>& warnings)
{
    TextEncoding encoding = report.encoding;
    // The code page is derived from the report's encoding, and langId is shown beside it in the
    // message.
    std::string codePage = "code page " + DecimalText(CodePageOf(encoding)) + " (the ANSI code page of language " +
                           HexText(report.langId, 4) + ")";
    bool lost = false;
    // Only the lost flag decides the warning; the spelled text serves to show the user how Windows
    // renders the path.
    std::string spelled = SpellInCodePage(LauncherModuleName(report.launcherPath), encoding, lost);
    if (lost)
        warnings.push_back({"launcher-path-not-spellable",
                            "The launcher's path " + Quote(TypedToUtf8(report.launcherPath, encoding)) +
                                " holds characters that " + codePage + " cannot spell; Windows spells it " +
                                Quote(ToUtf8(spelled, encoding)) +
                                ". setup.exe stops at once with exit code 0xE0070005: place the medium in a folder "
                                "whose name that code page can spell."});
    // Each argument is spelled in the same code page; only the lost flag is used here.
    for (const std::string& argument : report.arguments) {
        SpellInCodePage(argument, encoding, lost);
        if (lost)
            warnings.push_back({"argument-not-spellable", "The argument " + Quote(TypedToUtf8(argument, encoding)) +
                                                              " holds characters that " + codePage +
                                                              " cannot spell: setup.exe stops at once with exit "
                                                              "code 0xE0070005."});
    }
    // The longest name is only quoted in the message; the warning itself depends on
    // kFolderRoomWanted.
    size_t longest = std::max({kShipHomePropertiesFile.size(), kShipHomeInfoFile.size(), kDiskLabelFile.size(),
                               kInstaller32.size(), kInstaller64.size()});
    for (std::string_view folder : kRuntimeFolders)
        longest = std::max(longest, folder.size());
    // In characters, as Windows counts them after the conversion to UTF-16:
    // a two-byte character of the code page is one.
    size_t folderLength = WindowsPathLength(BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch));
    // A folder that leaves 30 characters below kAnsiPathLimit falls short of the 40 wanted and is
    // warned about.
    if (folderLength + kFolderRoomWanted > kAnsiPathLimit)
        warnings.push_back(
            {"folder-path-long",
             "The medium's folder takes " + DecimalText(folderLength) +
                 " characters as setup.exe passes it (every separator doubled), which leaves " +
                 (folderLength >= kAnsiPathLimit ? std::string("none") : DecimalText(kAnsiPathLimit - folderLength)) +
                 " of the " + DecimalText(kAnsiPathLimit) +
                 " characters the ANSI calls accept for the paths of the files in it (the longest it uses takes " +
                 DecimalText(longest) + "). Place the medium in a folder with a shorter path."});
}

}  // namespace

void ReadMediumFields(Report& report)
{
    bool opens = false;
    // Only as many reads as the name's position needs are taken. The id is cut from these same
    // reads, and FieldOf clamps it to the last one if it lies beyond them.
    std::vector<std::string> reads = ReadLines(kShipHomePropertiesFile, kPlatformNamePosition.read, opens);
    report.platformId = FieldOf(kShipHomePropertiesFile, reads, opens, kPlatformIdPosition);
    report.platformName = FieldOf(kShipHomePropertiesFile, reads, opens, kPlatformNamePosition);
    // opens is overwritten here, so platformId and platformName keep their own fileOpens from the
    // first read.
    reads = ReadLines(kDiskLabelFile, kMediaLabelPosition.read, opens);
    report.mediaLabel = FieldOf(kDiskLabelFile, reads, opens, kMediaLabelPosition);
    // The texts are the launcher's own readings; the reads above only tell
    // where they stand.
    MediaPlatform platform = ReadMediaPlatform(BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch));
    report.platformId.text = platform.platformId;
    report.platformName.text = platform.platformName;
    report.mediaLabel.text = platform.mediaLabel;
    // A count of 0 reads the whole file, because the allow line may stand on any line.
    reads = ReadLines(kShipHomeInfoFile, 0, opens);
    report.allowFile = std::string(kShipHomeInfoFile);
    report.allowFileOpens = opens;
    report.allowLine = 0;
    // The loop stops at the first recognised line, so allowLine is the first match, or 0 when no
    // line matches.
    for (size_t i = 0; i < reads.size() && report.allowLine == 0; ++i)
        if (IsAllowLine(reads[i]))
            report.allowLine = static_cast<int>(i + 1);
}

// A quoted Number is read one way by Windows, which removes the quotes before
// it takes the two characters the launcher asks for, and another by other
// implementations of the profile calls (Wine's among them), which cut first.
void CheckQuotedDiskNumber(const Medium& medium, std::vector<Finding>& warnings)
{
    const MediumEntry* label = FindFile(medium, kDiskLabelFile);
    // A folder carrying the file's name is treated like a missing file.
    if (label == nullptr || label->folder)
        return;
    std::optional<std::string> raw = SimProfileRawValue(label->bytes, kDiskNumberSection, kDiskNumberKey);
    // An unquoted value is read alike by both kinds of profile reader, so nothing is reported for
    // it.
    if (!raw || !SimIsQuotedProfileValue(*raw))
        return;
    // The surrounding quotes are stripped before two characters are taken: a raw value of "12"
    // gives 12, and "7" gives 7. An empty result is shown as "1".
    std::string windows = raw->substr(1, raw->size() - 2).substr(0, 2);
    warnings.push_back({"disk-number-quoted",
                        std::string(kDiskLabelFile) + " gives Number as " + *raw +
                            ", in quotes: Windows reads the disk number " + Quote(windows.empty() ? "1" : windows) +
                            " (quotes removed, then two characters taken), but other implementations of the "
                            "profile calls (Wine's among them) take two characters first and read another. "
                            "Write the number without quotes."});
}

// A launcher or notice library whose signature Windows would not accept:
// one that cannot be read, or that does not hold for the file.
void CheckSignatures(const Report& report, std::vector<Finding>& failures)
{
    // Each status listed turns into one failure carrying the check's own code; any other status
    // adds nothing.
    auto check = [&failures](std::string_view what, const SignatureCheck& signature) {
        std::string file(what);
        std::string code(signature.code);
        if (signature.status == SignatureStatus::Unreadable)
            failures.push_back({code, file + " carries a signature Windows cannot read: " + signature.problem + "."});
        else if (signature.status == SignatureStatus::SignatureBroken ||
                 signature.status == SignatureStatus::DigestMismatch)
            failures.push_back({code, file + " is " + SignatureText(signature) +
                                          "; Windows reports its signature as not valid."});
        else if (signature.status == SignatureStatus::Refused)
            failures.push_back({code, file + " is " + SignatureText(signature) + "."});
        else if (signature.status == SignatureStatus::Untrusted)
            failures.push_back({code, file + " is " + SignatureText(signature) +
                                          ". Sign the kit with a certificate that authority issued for signing "
                                          "code (scripts/sign), and lay out the set from it again."});
    };
    // The launcher's signature is checked only when the report holds its SHA-256.
    if (report.launcherSha256)
        check(kLauncherFile, report.launcherFacts.authenticode);
    for (const LibraryReading& library : report.libraries)
        check(library.path, library.facts.authenticode);
}

void FindTraps(const Medium& medium, Report& report)
{
    std::vector<Finding>& warnings = report.warnings;
    // Signature faults go to failures, while the checks that follow add warnings, apart from the
    // launcher's presence and image.
    CheckSignatures(report, report.failures);
    CheckAnsiLimits(report, warnings);
    std::string moduleName = LauncherModuleName(report.launcherPath);
    // The file name is whatever follows mediumRoot in the module name, so a launcher started under
    // another name is checked under that name.
    std::string_view fileName = std::string_view(moduleName).substr(report.mediumRoot.size());
    if (!EqualsIgnoringCase(fileName, kLauncherFile))
        warnings.push_back({"launcher-renamed", "Started as " + std::string(fileName) +
                                                    ", the launcher keeps that name in the folder it finds the "
                                                    "medium in: only a file named setup.exe drops out of it."});
    // The launcher is looked up by the name it was started as. A missing one fails here and its
    // image is not checked.
    if (FindFile(medium, fileName) == nullptr)
        report.failures.push_back({"no-launcher", "There is no " + std::string(fileName) + " at the medium's root."});
    else
        CheckLauncherImage(medium, fileName, report);
    // As the launcher reads it: the command line in the code page, by character.
    std::string directory = GetCommandLineDirectory(Sim().commandLine);
    // A relative one is read from the current directory: a line typed at a
    // prompt (--command-line) stands in the launcher's folder.
    bool absolute = (directory.size() >= 2 && directory[1] == ':') ||
                    (!directory.empty() && (directory[0] == '\\' || directory[0] == '/'));
    if (!absolute)
        directory = Sim().currentDirectory + "\\" + directory;
    std::string commandLineDirectory = ToUtf8(directory, report.encoding);
    // Both sides go through LauncherModuleName and are compared without regard to case, so only a
    // directory that really differs is reported.
    if (!EqualsIgnoringCase(LauncherModuleName(commandLineDirectory),
                            LauncherModuleName(TypedToUtf8(report.mediumRoot, report.encoding))))
        warnings.push_back({"command-line-directory-elsewhere",
                            "Started as " + Quote(report.launcherPath) + ", the launcher looks for " +
                                std::string(kDiskLabelFile) + " and the notice libraries in " +
                                Quote(commandLineDirectory) +
                                (report.launcherPathQuoted
                                     ? " (the double quote in its path ends it), not on the medium."
                                     : " (typed without double quotes, its path ends at the first space), not on the "
                                       "medium. Start it by its path in double quotes.")});
    CheckPlatformId(report, warnings);
    CheckPlatformName(report, warnings);
    CheckLineEnds(medium, warnings);
    CheckQuotedDiskNumber(medium, warnings);
    // A label line below the wanted read means FieldOf fell back to an earlier read: with the
    // label at read 3 and a two-line file, line is 2.
    if (report.mediaLabel.fileOpens && report.mediaLabel.line < kMediaLabelPosition.read)
        warnings.push_back(
            {"disk-label-short",
             std::string(kDiskLabelFile) + " has no line " +
                 DecimalText(static_cast<unsigned long>(kMediaLabelPosition.read)) +
                 ": the media label is taken from " +
                 (report.mediaLabel.line == 0 ? std::string("nothing (the file is empty)")
                                              : "line " + DecimalText(static_cast<unsigned long>(report.mediaLabel.line))) +
                 " and would read " + Quote(report.mediaLabel.text) + " in a refusal message."});
    // The file is read again only when it opened and no line was recognised, since the report
    // keeps the line number and not the lines themselves.
    if (report.allowFileOpens && report.allowLine == 0) {
        bool opens = false;
        std::vector<std::string> reads = ReadLines(kShipHomeInfoFile, 0, opens);
        for (size_t i = 0; i < reads.size(); ++i) {
            std::string folded;
            // A line that matches kAllow32On64Line only after trimming both ends and folding case
            // is one the stricter recognition rejected, and each such line gets its own warning.
            for (char c : TrimChars(reads[i], " \t\r\n"))
                folded += FoldCase(c);
            if (folded == kAllow32On64Line)
                warnings.push_back({"allow-line-not-recognised",
                                    "Line " + DecimalText(i + 1) + " of " + std::string(kShipHomeInfoFile) +
                                        " looks like the allow line but is not recognised: only spaces before it, "
                                        "and nothing but its line end after it, letter case as written."});
        }
    }
    // Library warnings are added last, after the field and line-end warnings.
    CheckLibraries(report, warnings);
}
