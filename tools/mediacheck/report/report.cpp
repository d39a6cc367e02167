// The report, for people and for pipelines.
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/outcomes.h"
#include "core/text.h"
#include "res/version.h"
#include "tools/mediacheck/checks/manifest.h"
#include "tools/mediacheck/report/report.h"
#include "tools/mediacheck/text/wording.h"
#include "tools/mediaset/mediaset.h"

namespace {

// Texts of the simulated Windows as UTF-8; control characters written as
// \n, \r, \t or \xHH so that each stays on its line.
std::string Escaped(std::string_view bytes, TextEncoding encoding)
{
    // Converts to UTF-8 first, so the tests below see UTF-8 bytes. The bytes of a multi-byte
    // character are all 0x80 or above, so they pass through unchanged.
    std::string text;
    for (char c : ToUtf8(bytes, encoding)) {
        // The unsigned copy matters because char may be signed. Without it, the UTF-8 bytes above
        // 0x7F would compare as negative, fall under 0x20 and be escaped byte by byte.
        unsigned char byte = static_cast<unsigned char>(c);
        // Newline, carriage return and tab are tested before the general control-character range.
        // They lie below 0x20, so with the order swapped they would come out as \x escapes instead
        // of their short forms.
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            text += "\\x" + HexText(byte, 2).substr(2);
        else
            text += c;
    }
    return text;
}

// The same in double quotes, so that spaces at either end show.
std::string Shown(std::string_view bytes, TextEncoding encoding)
{
    // For example, the bytes ` a<TAB>` come out as `" a\t"`, with the leading space visible and
    // the tab escaped.
    std::string quoted = "\"";
    quoted += Escaped(bytes, encoding);
    quoted += '"';
    return quoted;
}

// Codes below 0x100 are given in decimal alone, so 3 reads as "3". Codes from 0x100 up are given
// as HexText's eight-digit form followed by the decimal in brackets, so 256 reads as its hex form
// plus " (256)".
std::string ExitCodeText(uint32_t code)
{
    if (code < 0x100)
        return DecimalText(code);
    return HexText(code, 8) + " (" + DecimalText(code) + ")";
}

std::string DecisionName(PlatformDecision decision)
{
    // Refuse breaks out of the switch to the shared return below. Any other value that matches no
    // case also reads as "refuse".
    switch (decision) {
    case PlatformDecision::Accept:
        return "accept";
    case PlatformDecision::AcceptWith32BitInstaller:
        return "accept-32-bit-installer";
    case PlatformDecision::Refuse:
        break;
    }
    return "refuse";
}

std::string FieldPlace(const FieldReading& field)
{
    if (!field.fileOpens)
        return field.file + " (missing)";
    if (field.line == 0)
        return field.file + " (empty)";
    std::string place = field.file + " line " + DecimalText(static_cast<unsigned long>(field.line));
    // This test must come before the range below. With an empty text, start + 0 - 1 would report a
    // range that ends before it begins, and for start 0 the unsigned value would wrap.
    if (field.text.empty())
        return place + ", " + DecimalText(field.lineText.size()) + " characters: too short to hold it";
    // The range is inclusive, hence the - 1. A three-character text starting at 10 reads
    // "characters 10-12".
    return place + ", characters " + DecimalText(field.start) + "-" +
           DecimalText(field.start + field.text.size() - 1);
}

// A name and its value in a column, or one space further when the name is
// longer than the column.
void WriteLine(std::ostream& out, std::string_view name, std::string_view value)
{
    // The value starts at column 18: two spaces of indent plus the 16 of the column. "runtime" (7
    // characters) gets 9 spaces of padding. A name of 16 characters or more gets a single space,
    // so the value is shifted right but never touches the name.
    constexpr size_t kColumn = 16;
    out << "  " << name << std::string(name.size() < kColumn ? kColumn - name.size() : 1, ' ') << value << "\n";
}

void WriteField(std::ostream& out, std::string_view name, const FieldReading& field, TextEncoding encoding)
{
    // The field is quoted, so spaces at either end show. Two spaces separate it from where it was
    // read, as given by FieldPlace.
    WriteLine(out, name, Shown(field.text, encoding) + "  " + FieldPlace(field));
}

std::string YesNo(int flag)
{
    // Takes an int because the runtime flags are counted as set when non-zero. JsonCase applies
    // the same != 0 test.
    return flag != 0 ? "yes" : "no";
}

void WriteRuntime(std::ostream& out, const RuntimeReading& runtime, Outcome outcome, TextEncoding encoding)
{
    // -jreLoc is checked first, so a given location is reported this way even when the runtime was
    // also refused. The return below skips the folder listing.
    if (runtime.jreLocGiven) {
        // An empty probe program means no runtime process was started. The message names the two
        // reasons the launcher gives for this.
        if (runtime.probeProgram.empty())
            WriteLine(out, "runtime",
                      "-jreLoc; no runtime started (the location is empty, or its program's path is longer than the "
                      "259 characters CreateProcessA takes)");
        else
            WriteLine(out, "runtime", "-jreLoc; starts " + Shown(runtime.probeProgram, encoding) +
                                          " with the command line " + Shown(runtime.probeCommandLine, encoding));
        // Without --jre-version-text, the version is treated as empty, as when no runtime is
        // present.
        WriteLine(out, "version text", runtime.versionTextGiven ? "from --jre-version-text"
                                                                : "none given: as a runtime that is not there (empty)");
        WriteLine(out, "runtime flags", "Drovane " + YesNo(runtime.vendorDrovane) + ", IBM " +
                                            YesNo(runtime.vendorIbm) + ", 64-bit " + YesNo(runtime.jvm64Bit));
        return;
    }
    // FolderTooLong is tested before the plain refusal. A refusal caused by path length then gets
    // its own explanation rather than the claim that no folder is on the medium.
    if (runtime.refused && outcome == Outcome::FolderTooLong) {
        WriteLine(out, "runtime", "not found: the runtime folders' paths are too long for the calls that ask for them");
        return;
    }
    if (runtime.refused) {
        WriteLine(out, "runtime", "refused: no -jreLoc and none of the five runtime folders is on the medium");
        return;
    }
    // When a runtime was found, its folders are joined with ", ". A separator is added only once
    // the string is non-empty, so no leading comma appears.
    std::string found;
    for (const std::string& folder : runtime.foldersPresent)
        found += (found.empty() ? "" : ", ") + folder;
    WriteLine(out, "runtime", "shipped on the medium: " + found);
}

void WriteCase(std::ostream& out, const CaseReport& one, const Report& report)
{
    TextEncoding encoding = report.encoding;
    out << "\n" << one.windowsBits << "-bit Windows\n";
    // A NotSpellable outcome means the launcher stopped before doing anything. The runtime,
    // flavour and disk lines are left out, and only the outcome and exit code are written.
    bool ran = one.outcome != Outcome::NotSpellable;
    if (ran)
        WriteRuntime(out, one.runtime, one.outcome, encoding);
    // Flavour and disk number exist only once a runtime was chosen. JsonCase's "chosen" flag
    // follows the same rule.
    if (ran && !one.runtime.refused) {
        WriteLine(out, "flavour", one.flavour);
        // The comparison is with the exact bytes "1". A disk number of "01" or " 1" is therefore
        // marked ": not disk 1", and the quotes make such spaces visible.
        WriteLine(out, "disk number", Shown(one.diskNumber, encoding) + (one.diskNumber == "1" ? "" : ": not disk 1"));
    }
    // The libraries tried and the notice's source apply only to the wrong-disk outcome.
    if (one.outcome == Outcome::WrongDiskNotice) {
        std::string tried;
        for (const std::string& name : one.librariesTried)
            tried += (tried.empty() ? "" : ", ") + ReadableMediumPath(name, report.mediumRoot, encoding);
        WriteLine(out, "libraries tried", tried.empty() ? "none" : tried);
        // An empty noticeLibrary means no library supplied the notice, so the launcher's built-in
        // English text was used.
        WriteLine(out, "notice from", one.noticeLibrary.empty() ? "the built-in English text"
                                                                : ReadableMediumPath(one.noticeLibrary, report.mediumRoot, encoding));
    }
    if (one.platformChecked) {
        // The platform id is taken from the medium-wide report, not from the case, since every
        // case on one medium reads the same field.
        std::string decision = Shown(report.platformId.text, encoding) + ": ";
        decision += one.decision == PlatformDecision::Accept ? "accepted"
                    : one.decision == PlatformDecision::Refuse
                        ? "refused"
                        : "accepted with the 32-bit installer (allow line)";
        WriteLine(out, "platform", decision);
    }
    if (one.childTried) {
        WriteLine(out, "child path",
                  ToUtf8(one.childPath, encoding) + (one.installerExists ? " (exists)" : " (not on the medium)"));
        WriteLine(out, "child command", Shown(one.childCommandLine, encoding));
    }
    // boxTitle is optional, and a title present means a message box was shown. The box text is
    // written only together with its title.
    if (one.boxTitle)
        WriteLine(out, "message box", Shown(*one.boxTitle, encoding) + ": " + Shown(one.boxText, encoding));
    std::string outcome;
    // An Outcome not listed here leaves the outcome line empty.
    switch (one.outcome) {
    case Outcome::RuntimeRefused:
        outcome = "refused for want of a Java runtime";
        break;
    case Outcome::WrongDiskNotice:
        outcome = "wrong-disk notice, no installer started";
        break;
    case Outcome::PlatformRefused:
        outcome = "refused: the medium is built for another platform";
        break;
    case Outcome::InstallerStarted:
        // The standard output is quoted so that trailing newlines or spaces show, in escaped form.
        outcome = "installer started; when it ends the launcher writes " + Shown(one.standardOutput, encoding);
        break;
    case Outcome::InstallerNotStarted:
        outcome = "the installer cannot be started";
        break;
    case Outcome::NotSpellable:
        // The code page named here comes from the report's text encoding, the same one used to
        // convert every text of the case.
        outcome = "stopped at once: the launcher's path or the command line holds characters code page " +
                  DecimalText(CodePageOf(encoding)) + " cannot spell";
        break;
    case Outcome::FolderTooLong:
        outcome = "refused: the paths of the medium's files are too long for the ANSI calls";
        break;
    }
    WriteLine(out, "outcome", outcome);
    WriteLine(out, "exit code", ExitCodeText(one.exitCode));
}

// --- JSON -----------------------------------------------------------------------

using JsonValue = nlohmann::ordered_json;

// Every text is converted to UTF-8 before it is stored, so the JSON string holds the same
// characters the human report shows, unescaped.
JsonValue JsonText(std::string_view bytes, TextEncoding encoding)
{
    return ToUtf8(bytes, encoding);
}

JsonValue JsonOrNull(bool present, JsonValue value)
{
    // Both arguments are evaluated before the call, even when the value is dropped. Callers
    // therefore pass value_or("") or guarded expressions instead of dereferencing an empty
    // optional.
    return present ? std::move(value) : JsonValue(nullptr);
}

JsonValue JsonList(const std::vector<std::string>& items, TextEncoding encoding)
{
    JsonValue list = JsonValue::array();
    for (const std::string& item : items)
        list.push_back(JsonText(item, encoding));
    return list;
}

JsonValue JsonField(const FieldReading& field, TextEncoding encoding)
{
    // "start" and "length" count bytes of the raw text in its own encoding, not characters of the
    // converted UTF-8. A consumer can therefore match them against lineText only before
    // conversion.
    return {{"text", JsonText(field.text, encoding)}, {"file", field.file},
            {"fileOpens", field.fileOpens},           {"line", field.line},
            {"start", field.start},                   {"length", field.text.size()},
            {"lineText", JsonText(field.lineText, encoding)}};
}

JsonValue JsonCase(const CaseReport& one, TextEncoding encoding)
{
    const RuntimeReading& runtime = one.runtime;
    // Set only when CreateProcess would have had a program to start, as in WriteRuntime's first
    // branch. Otherwise the probe fields are null.
    bool probed = runtime.jreLocGiven && !runtime.probeProgram.empty();
    bool ran = one.outcome != Outcome::NotSpellable;
    bool chosen = ran && !runtime.refused;
    // ordered_json keeps keys in insertion order, so the assignments below fix the order consumers
    // see.
    JsonValue json = {{"windows", one.windowsBits}};
    // For a NotSpellable outcome the whole runtime object becomes null. The object is still built
    // first, because the argument is evaluated before JsonOrNull runs.
    json["runtime"] = JsonOrNull(ran, {{"jreLoc", runtime.jreLocGiven},
                                       {"probeProgram", JsonOrNull(probed, JsonText(runtime.probeProgram, encoding))},
                                       {"probeCommandLine",
                                        JsonOrNull(probed, JsonText(runtime.probeCommandLine, encoding))},
                                       {"versionTextGiven", runtime.versionTextGiven},
                                       {"vendorDrovane", runtime.vendorDrovane != 0},
                                       {"vendorIbm", runtime.vendorIbm != 0},
                                       {"jvm64Bit", runtime.jvm64Bit != 0},
                                       {"foldersPresent", JsonList(runtime.foldersPresent, encoding)},
                                       {"refused", runtime.refused}});
    json["flavour"] = JsonOrNull(chosen, JsonText(one.flavour, encoding));
    json["diskNumber"] = JsonOrNull(chosen, JsonText(one.diskNumber, encoding));
    json["notice"] = JsonOrNull(one.outcome == Outcome::WrongDiskNotice,
                                {{"librariesTried", JsonList(one.librariesTried, encoding)},
                                 {"library", JsonOrNull(!one.noticeLibrary.empty(),
                                                        JsonText(one.noticeLibrary, encoding))}});
    json["platform"] = JsonOrNull(one.platformChecked, {{"decision", DecisionName(one.decision)}});
    json["child"] = JsonOrNull(one.childTried, {{"path", JsonText(one.childPath, encoding)},
                                                {"commandLine", JsonText(one.childCommandLine, encoding)},
                                                {"installerExists", one.installerExists}});
    // value_or("") keeps the title argument valid when there is no box. The result is then
    // discarded as null.
    json["messageBox"] = JsonOrNull(one.boxTitle.has_value(),
                                    {{"title", JsonText(one.boxTitle.value_or(""), encoding)},
                                     {"text", JsonText(one.boxText, encoding)}});
    // Written for every case, even when no installer was started, so this key is never null.
    json["standardOutput"] = JsonText(one.standardOutput, encoding);
    json["outcome"] = OutcomeName(one.outcome);
    // Repeats the outcome as a boolean, so a pipeline need not know every OutcomeName.
    json["installerStarted"] = one.outcome == Outcome::InstallerStarted;
    json["exitCode"] = one.exitCode;
    return json;
}

void WriteFindings(std::ostream& out, std::string_view title, const std::vector<Finding>& findings,
                   TextEncoding encoding)
{
    out << "\n" << title << "\n";
    // An empty list prints "none" and the loop below writes nothing. A heading is therefore never
    // left bare.
    if (findings.empty())
        out << "  none\n";
    for (const Finding& finding : findings)
        out << "  [" << finding.code << "] " << TypedToUtf8(finding.text, encoding) << "\n";
}

// "version 1.0.0.0, signed by CN=... (SHA-256 digest matches)": what a
// release engineer checks of a file.
std::string FactsText(const PeFacts& facts)
{
    // The parentheses matter: the whole version part is chosen first, and only then are the comma
    // and signature text appended.
    return (facts.fileVersion ? "version " + *facts.fileVersion : std::string("no version information")) + ", " +
           SignatureText(facts.authenticode);
}

JsonValue JsonSignature(const SignatureCheck& check)
{
    // A file without a signature reads as null rather than an object, so its presence alone tells
    // a consumer something was found.
    if (check.status == SignatureStatus::Unsigned)
        return nullptr;
    // Empty signer, digest or problem strings become null, so an absent detail is never shown as
    // "".
    auto textOrNull = [](const std::string& text) { return JsonOrNull(!text.empty(), text); };
    return {{"status", SignatureStatusName(check.status)},
            {"signer", textOrNull(check.signer)},
            {"digestAlgorithm", textOrNull(check.digestAlgorithm)},
            {"problem", textOrNull(check.problem)}};
}

std::string LanguageName(const LibraryReading& library)
{
    std::string_view language = LanguageOfSuffix(library.suffix);
    // A suffix that LanguageOfSuffix does not name reads as English.
    return language.empty() ? std::string("English") : std::string(language);
}

// Everything about one medium but the verdict.
void WriteDisk(const Report& report, std::ostream& out)
{
    TextEncoding encoding = report.encoding;
    // The folder is written as given on the host. The medium root is the path the simulated
    // launcher sees, converted from the medium's encoding.
    out << "Medium        " << report.folder << " (as " << TypedToUtf8(report.mediumRoot, encoding) << ")\n";
    // The command line is converted first. Escaped is then told the text is already UTF-8, so it
    // only escapes control characters and does not convert a second time.
    out << "Command line  " << Escaped(TypedToUtf8(report.commandLine, encoding), TextEncoding::Utf8) << "\n";
    out << "Language      " << HexText(report.langId, 4) << ", library suffix " << report.languageSuffix << ", texts "
        << "in code page " << CodePageOf(encoding) << "\n";
    // The expected disk is mentioned only when it is above 0. Zero stands for no expectation.
    out << "Disk number   " << Shown(report.diskNumber, encoding) << " (" << kDiskLabelFile
        << " as setup.exe reads it): " << (report.firstDisk ? "disk 1" : "a later disk")
        << (report.expectedDisk > 0 ? "; disk " + DecimalText(static_cast<unsigned long>(report.expectedDisk)) +
                                          " expected"
                                    : std::string())
        << "\n";
    std::vector<std::string> windows;
    for (int bits : report.windowsAsked)
        windows.push_back(DecimalText(static_cast<unsigned long>(bits)) + "-bit");
    out << "Windows       " << ListOf(windows) << ": " << Escaped(report.windowsWhy, encoding)
        << (report.windowsByMedium ? " (--windows overrides)" : "") << "\n";
    // Three cases: a manifest that was read and parsed, one that exists but could not be read, and
    // none at all.
    out << "Set           "
        << (report.manifest       ? ManifestPlace(*report.manifest) + ", by " + std::string(kManifestFile)
            : report.manifestPresent ? std::string(kManifestFile) + " unreadable: not known"
                                     : "no " + std::string(kManifestFile) + ": not known")
        << "\n";
    if (report.kitFolder)
        out << "Kit           " << *report.kitFolder << "\n";
    // A missing setup.exe at the root skips both the digest and the version and signature facts.
    out << "setup.exe     "
        << (report.launcherSha256
                ? "SHA-256 " + *report.launcherSha256 + ", " + FactsText(report.launcherFacts)
                : std::string("none at the root"))
        << "\n";

    out << "\nFields taken by position (lines count from 1, characters from 0)\n";
    WriteField(out, "platform id", report.platformId, encoding);
    WriteField(out, "platform name", report.platformName, encoding);
    WriteField(out, "media label", report.mediaLabel, encoding);
    std::string allow = !report.allowFileOpens ? "none  " + report.allowFile + " (missing)"
                        : report.allowLine == 0
                            ? "none  " + report.allowFile
                            : "present  " + report.allowFile + " line " +
                                  DecimalText(static_cast<unsigned long>(report.allowLine));
    WriteLine(out, "allow line", allow);

    out << "\nResource libraries (string 1 as the users of each one's language read it)\n";
    if (report.libraries.empty())
        out << "  none\n";
    // Library paths are written as stored. String 1 is shown as UTF-8 text, and the version and
    // signature facts are added only for files that load as a PE image.
    for (const LibraryReading& library : report.libraries)
        out << "  " << library.path << "  "
            << (!library.image     ? std::string("not a PE file Windows can load")
                : library.string1 ? "string 1 " + Shown(*library.string1, TextEncoding::Utf8) + " (" +
                                        LanguageName(library) + ", code page " +
                                        DecimalText(library.codePage) + ")"
                                  : std::string("no string 1"))
            << (library.image ? "; " + FactsText(library.facts) : std::string()) << "\n";
    // The notice list is filled only for later disks, so the section is left out when it is empty.
    if (!report.notices.empty()) {
        out << "\nThe notice of each language the launcher knows, on this later disk\n";
        // The not-spellable exit code is checked first: that launcher stopped before choosing any
        // notice, so neither notice source applies.
        for (const NoticeReading& notice : report.notices)
            WriteLine(out, notice.language,
                      (notice.exitCode == kExitNotSpellable
                           ? std::string("stopped before any notice: its code page cannot spell the folder")
                       : notice.builtInEnglish ? std::string("the built-in English notice")
                                               : "the notice of " + notice.library) +
                          ", exit code " + ExitCodeText(notice.exitCode));
    }

    // Failures come before warnings, and both come before the cases.
    WriteFindings(out, "Failures", report.failures, encoding);
    WriteFindings(out, "Warnings", report.warnings, encoding);

    for (const CaseReport& one : report.cases)
        WriteCase(out, one, report);
}

// What a disk does, in a line of the set's summary.
std::string DiskSummary(const Report& disk)
{
    // For example: disk "2": 32-bit Windows shows the notice of <library>, exit code N; 64-bit
    // Windows gives <outcome>, exit code M.
    std::string summary = "disk " + Shown(disk.diskNumber, disk.encoding) + ": ";
    std::string cases;
    for (const CaseReport& one : disk.cases) {
        std::string what = DecimalText(static_cast<unsigned long>(one.windowsBits)) + "-bit Windows ";
        if (one.outcome == Outcome::InstallerStarted)
            what += "starts " + ReadableMediumPath(one.childPath, disk.mediumRoot, disk.encoding);
        else if (one.outcome == Outcome::WrongDiskNotice)
            what += "shows the notice of " +
                    (one.noticeLibrary.empty() ? std::string("the built-in English text")
                                               : ReadableMediumPath(one.noticeLibrary, disk.mediumRoot, disk.encoding));
        else
            what += "gives " + std::string(OutcomeName(one.outcome));
        // Cases are joined with "; ", so a disk's whole behaviour fits on one line of the set's
        // summary.
        cases += (cases.empty() ? "" : "; ") + what + ", exit code " + ExitCodeText(one.exitCode);
    }
    return summary + cases;
}

JsonValue JsonFindings(const std::vector<Finding>& findings, TextEncoding encoding)
{
    JsonValue list = JsonValue::array();
    for (const Finding& finding : findings)
        list.push_back({{"code", finding.code}, {"message", TypedToUtf8(finding.text, encoding)}});
    return list;
}

// One medium's object, its fields in the order the report gives them.
JsonValue JsonDisk(const Report& report)
{
    TextEncoding encoding = report.encoding;
    std::vector<std::string> arguments;
    for (const std::string& argument : report.arguments)
        arguments.push_back(TypedToUtf8(argument, encoding));
    // Starts as null. The first operator[] with a string key turns it into an object, and
    // ordered_json keeps the keys in the order assigned below.
    JsonValue json;
    json["medium"] = report.folder;
    json["launcherPath"] = TypedToUtf8(report.launcherPath, encoding);
    json["launcherPathQuoted"] = report.launcherPathQuoted;
    json["mediumRoot"] = TypedToUtf8(report.mediumRoot, encoding);
    json["arguments"] = arguments;
    json["commandLine"] = TypedToUtf8(report.commandLine, encoding);
    json["langId"] = report.langId;
    json["languageSuffix"] = report.languageSuffix;
    // UTF-8 is named "utf-8". Any other encoding is named "windows-" followed by its code page
    // number.
    json["encoding"] = encoding == TextEncoding::Utf8 ? "utf-8" : "windows-" + DecimalText(CodePageOf(encoding));
    json["windows"] = {{"asked", report.windowsAsked},
                       {"byMedium", report.windowsByMedium},
                       {"why", JsonText(report.windowsWhy, encoding)}};
    json["kit"] = JsonOrNull(report.kitFolder.has_value(), report.kitFolder.value_or(""));
    json["launcherSha256"] = JsonOrNull(report.launcherSha256.has_value(), report.launcherSha256.value_or(""));
    json["launcherVersion"] =
        JsonOrNull(report.launcherFacts.fileVersion.has_value(), report.launcherFacts.fileVersion.value_or(""));
    // False when there is no setup.exe at the root, whatever the facts say. The && tests the
    // digest's presence first.
    json["launcherSigned"] = report.launcherSha256 && report.launcherFacts.signature;
    json["launcherSignature"] =
        report.launcherSha256 ? JsonSignature(report.launcherFacts.authenticode) : JsonValue(nullptr);
    // Null when there is no manifest. When one is present but unreadable, "readable" is false,
    // every detail is null and "files" is 0. The ternaries inside guard each dereference, since
    // JsonOrNull's arguments are evaluated first.
    json["manifest"] = report.manifestPresent
                           ? JsonValue{{"readable", report.manifest.has_value()},
                                       {"label", JsonOrNull(report.manifest.has_value(),
                                                            report.manifest ? report.manifest->label : "")},
                                       {"disk", JsonOrNull(report.manifest.has_value(),
                                                           report.manifest ? report.manifest->disk : 0)},
                                       {"disks", JsonOrNull(report.manifest.has_value(),
                                                            report.manifest ? report.manifest->disks : 0)},
                                       {"layout", JsonOrNull(report.manifest.has_value(),
                                                             report.manifest ? report.manifest->layout : "")},
                                       {"place", JsonOrNull(report.manifest.has_value(),
                                                            report.manifest ? ManifestPlace(*report.manifest) : "")},
                                       {"files", report.manifest ? report.manifest->files.size() : 0}}
                           : JsonValue(nullptr);
    json["unsignedAllowed"] = report.unsignedAllowed;
    json["diskNumber"] = JsonText(report.diskNumber, encoding);
    json["firstDisk"] = report.firstDisk;
    // Zero or below means no disk was expected, and then the value is null.
    json["expectedDisk"] = JsonOrNull(report.expectedDisk > 0, report.expectedDisk);
    json["fields"] = {{"platformId", JsonField(report.platformId, encoding)},
                      {"platformName", JsonField(report.platformName, encoding)},
                      {"mediaLabel", JsonField(report.mediaLabel, encoding)},
                      {"allowLine",
                       {{"file", report.allowFile},
                        {"fileOpens", report.allowFileOpens},
                        {"present", report.allowLine != 0},
                        {"line", report.allowLine}}}};
    json["libraries"] = JsonValue::array();
    // The path and suffix are converted from the medium's encoding. string1 is stored as it is, as
    // in the human report, where it is shown as UTF-8.
    for (const LibraryReading& library : report.libraries)
        json["libraries"].push_back(
            {{"path", JsonText(library.path, encoding)},
             {"suffix", JsonText(library.suffix, encoding)},
             {"loadable", library.image},
             {"string1", JsonOrNull(library.string1.has_value(), library.string1.value_or(""))},
             {"codePage", library.codePage},
             {"fileVersion", JsonOrNull(library.facts.fileVersion.has_value(), library.facts.fileVersion.value_or(""))},
             {"signed", library.facts.signature},
             {"sha256", library.sha256},
             {"signature", JsonSignature(library.facts.authenticode)}});
    json["notices"] = JsonValue::array();
    for (const NoticeReading& notice : report.notices)
        json["notices"].push_back({{"suffix", notice.suffix},
                                   {"language", notice.language},
                                   {"langId", notice.langId},
                                   {"library", JsonOrNull(!notice.library.empty(), JsonText(notice.library, encoding))},
                                   {"builtInEnglish", notice.builtInEnglish},
                                   {"exitCode", notice.exitCode}});
    json["failures"] = JsonFindings(report.failures, encoding);
    json["warnings"] = JsonFindings(report.warnings, encoding);
    json["cases"] = JsonValue::array();
    for (const CaseReport& one : report.cases)
        json["cases"].push_back(JsonCase(one, encoding));
    // The medium's own result comes last. The verdict is added by the callers.
    json["ok"] = report.ok;
    return json;
}

JsonValue JsonHeader()
{
    // schemaVersion comes first, so a consumer can check it before reading the rest.
    return {{"schemaVersion", kJsonSchemaVersion}, {"tool", "mediacheck"}, {"toolVersion", ToolVersion()}};
}

JsonValue JsonVerdict(const Verdict& verdict, TextEncoding encoding)
{
    // "ok" is true only for the kExitRight status. Every other status, including warnings turned
    // strict, reads as false.
    return {{"status", verdict.status},
            {"ok", verdict.status == kExitRight},
            {"strict", verdict.strict},
            {"unsignedAllowed", verdict.unsignedAllowed},
            {"failures", verdict.failures},
            {"warnings", verdict.warnings},
            {"reason", TypedToUtf8(verdict.reason, encoding)}};
}

// Two spaces a level; a byte that is not UTF-8 (in a host folder's name)
// written as U+FFFD rather than failing the report.
void WriteJson(const JsonValue& json, std::ostream& out)
{
    out << json.dump(2, ' ', false, JsonValue::error_handler_t::replace) << "\n";
}

}  // namespace

std::string ToolVersion()
{
    // Returns the version text built into the program.
    return std::string(TAMVEX_VERSION_TEXT);
}

void WriteHumanReport(const Report& report, const Verdict& verdict, std::ostream& out)
{
    // The medium's details come first, then a single result line from the verdict.
    WriteDisk(report, out);
    out << "\nResult: " << TypedToUtf8(verdict.reason, report.encoding) << "\n";
}

void WriteHumanSetReport(const SetReport& set, const Verdict& verdict, std::ostream& out)
{
    for (const Report& disk : set.disks) {
        out << "=== " << disk.folder << "\n";
        WriteDisk(disk, out);
        out << "\n";
    }
    // set.disks must not be empty: the first disk's encoding converts every text of the set, and
    // the first disk is also the one the others are compared against.
    TextEncoding encoding = set.disks.front().encoding;
    out << "=== The set of " << set.disks.size() << " disks\n";
    // What must be alike on every disk, where it is.
    auto alike = [&](std::string_view name, auto valueOf) {
        std::string first = valueOf(set.disks.front());
        for (const Report& disk : set.disks)
            if (valueOf(disk) != first) {
                WriteLine(out, name, "differs between the disks (see the failures)");
                return;
            }
        WriteLine(out, name, first + " on every disk");
    };
    alike("setup.exe", [](const Report& disk) {
        // A disk without setup.exe gives "none". A mix of present and missing launchers therefore
        // reads as differing.
        return disk.launcherSha256 ? "SHA-256 " + *disk.launcherSha256 : std::string("none");
    });
    alike("media label", [](const Report& disk) { return Shown(disk.mediaLabel.text, disk.encoding); });
    alike("platform id", [](const Report& disk) { return Shown(disk.platformId.text, disk.encoding); });
    alike("platform name", [](const Report& disk) { return Shown(disk.platformName.text, disk.encoding); });
    for (const Report& disk : set.disks)
        out << "  " << disk.folder << "\n      " << TypedToUtf8(DiskSummary(disk), encoding) << "\n";
    WriteFindings(out, "Failures of the set", set.failures, encoding);
    WriteFindings(out, "Warnings of the set", set.warnings, encoding);
    out << "\nResult: " << TypedToUtf8(verdict.reason, encoding) << "\n";
}

void WriteJsonReport(const Report& report, const Verdict& verdict, std::ostream& out)
{
    // The header keys come first. update() then appends the disk's keys after them in the order
    // JsonDisk gives, and the verdict is added last.
    JsonValue json = JsonHeader();
    json.update(JsonDisk(report));
    json["verdict"] = JsonVerdict(verdict, report.encoding);
    WriteJson(json, out);
}

void WriteJsonSetReport(const SetReport& set, const Verdict& verdict, std::ostream& out)
{
    // As in the human set report, set.disks must not be empty, and the first disk's encoding
    // converts the set's own findings and the verdict.
    TextEncoding encoding = set.disks.front().encoding;
    JsonValue json = JsonHeader();
    json["disks"] = JsonValue::array();
    for (const Report& disk : set.disks)
        json["disks"].push_back(JsonDisk(disk));
    // The set-wide findings are kept apart from each disk's own failures and warnings, which stay
    // inside that disk's object.
    json["set"] = {{"diskCount", set.disks.size()},
                   {"failures", JsonFindings(set.failures, encoding)},
                   {"warnings", JsonFindings(set.warnings, encoding)}};
    json["verdict"] = JsonVerdict(verdict, encoding);
    WriteJson(json, out);
}
