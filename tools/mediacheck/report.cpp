// The report, for people and for pipelines.
#include <sstream>

#include "core/text.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediaset/mediaset.h"

namespace {

// Texts of the simulated Windows as UTF-8; control characters written as
// \n, \r, \t or \xHH so that each stays on its line.
std::string Escaped(std::string_view bytes, TextEncoding encoding)
{
    // Converts to UTF-8 first, then escapes byte by byte. Bytes of 0x80 and above pass through, so
    // multi-byte UTF-8 characters stay whole. Only bytes below 0x20 and 0x7F become "\x" with two
    // hex digits. For example, 0x1B gives HexText "0x1B", the substring from position 2 is "1B",
    // and the output is "\x1B".
    std::string text;
    for (char c : ToUtf8(bytes, encoding)) {
        unsigned char byte = static_cast<unsigned char>(c);
        // The three named escapes must be tested before the general control-byte case, or a
        // newline would come out as "\x0A".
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
    // An empty value shows as "" rather than as nothing, so an empty field can still be seen in
    // the report.
    std::string quoted = "\"";
    quoted += Escaped(bytes, encoding);
    quoted += '"';
    return quoted;
}

// Codes below 256 read best in decimal. Larger ones, such as NTSTATUS-style values, appear in both
// forms: 0xC0000135 gives "0xC0000135 (3221225781)", with the hex always padded to eight digits.
std::string ExitCodeText(uint32_t code)
{
    if (code < 0x100)
        return DecimalText(code);
    return HexText(code, 8) + " (" + DecimalText(code) + ")";
}

// These are the names the JSON report uses for the platform decision.
std::string DecisionName(PlatformDecision decision)
{
    switch (decision) {
    case PlatformDecision::Accept:
        return "accept";
    case PlatformDecision::AcceptWith32BitInstaller:
        return "accept-32-bit-installer";
    case PlatformDecision::Refuse:
        // Refuse breaks out to the return after the switch, so any value outside the listed
        // enumerators also reads "refuse".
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
    // The cast picks the DecimalText overload for unsigned long, whatever type line has.
    std::string place = field.file + " line " + DecimalText(static_cast<unsigned long>(field.line));
    if (field.text.empty())
        return place + ", " + DecimalText(field.lineText.size()) + " characters: too short to hold it";
    return place + ", characters " + DecimalText(field.start) + "-" +
           DecimalText(field.start + field.text.size() - 1);
}

// A name and its value in a column, or one space further when the name is
// longer than the column.
void WriteLine(std::ostream& out, std::string_view name, std::string_view value)
{
    // The value starts 16 characters after the two-space indent. "platform id" (11 characters)
    // gets 5 spaces of padding. A name of 16 characters or more gets a single space, so the value
    // shifts right instead of touching the name.
    constexpr size_t kColumn = 16;
    out << "  " << name << std::string(name.size() < kColumn ? kColumn - name.size() : 1, ' ') << value << "\n";
}

void WriteField(std::ostream& out, std::string_view name, const FieldReading& field, TextEncoding encoding)
{
    // The quoted text comes first, then two spaces, then where in the medium's files it was read.
    WriteLine(out, name, Shown(field.text, encoding) + "  " + FieldPlace(field));
}

// Takes an int because the runtime flags are ints: any nonzero value prints "yes", not just 1.
std::string YesNo(int flag)
{
    return flag != 0 ? "yes" : "no";
}

// Writes one of three cases. With -jreLoc it shows the probe; otherwise the runtime was refused,
// or was found in folders shipped on the medium. Each of the first two cases returns early, so at
// most one case is written.
void WriteRuntime(std::ostream& out, const RuntimeReading& runtime, Outcome outcome, TextEncoding encoding)
{
    // An empty probeProgram marks that nothing was started. The version text and flags are still
    // listed, because the launcher goes on with them as they are.
    if (runtime.jreLocGiven) {
        if (runtime.probeProgram.empty())
            WriteLine(out, "runtime",
                      "-jreLoc; no runtime started (the location is empty, or its program's path is longer than the "
                      "259 characters CreateProcessA takes)");
        else
            WriteLine(out, "runtime", "-jreLoc; starts " + Shown(runtime.probeProgram, encoding) +
                                          " with the command line " + Shown(runtime.probeCommandLine, encoding));
        WriteLine(out, "version text", runtime.versionTextGiven ? "from --jre-version-text"
                                                                : "none given: as a runtime that is not there (empty)");
        WriteLine(out, "runtime flags", "Drovane " + YesNo(runtime.vendorDrovane) + ", IBM " +
                                            YesNo(runtime.vendorIbm) + ", 64-bit " + YesNo(runtime.jvm64Bit));
        return;
    }
    // This must be tested before the plain refusal. A FolderTooLong outcome also sets refused, and
    // the refusal line would give the wrong cause.
    if (runtime.refused && outcome == Outcome::FolderTooLong) {
        WriteLine(out, "runtime", "not found: the runtime folders' paths are too long for the calls that ask for them");
        return;
    }
    if (runtime.refused) {
        WriteLine(out, "runtime", "refused: no -jreLoc and none of the five runtime folders is on the medium");
        return;
    }
    std::string found;
    // Folder names are joined with ", ". An empty list leaves nothing after "shipped on the
    // medium: ".
    for (const std::string& folder : runtime.foldersPresent)
        found += (found.empty() ? "" : ", ") + folder;
    WriteLine(out, "runtime", "shipped on the medium: " + found);
}

// Writes one simulated Windows run. A NotSpellable outcome stops the launcher before it looks for
// a runtime, so the runtime lines are skipped. The flavour and disk number are shown only when a
// runtime was accepted, the same condition WriteJsonCase uses for its nulls.
void WriteCase(std::ostream& out, const CaseReport& one, const Report& report)
{
    TextEncoding encoding = report.encoding;
    out << "\n" << one.windowsBits << "-bit Windows\n";
    bool ran = one.outcome != Outcome::NotSpellable;
    if (ran)
        WriteRuntime(out, one.runtime, one.outcome, encoding);
    if (ran && !one.runtime.refused) {
        WriteLine(out, "flavour", one.flavour);
        // Only the exact text "1" counts as disk 1. " 1" or "01" gets the note.
        WriteLine(out, "disk number", Shown(one.diskNumber, encoding) + (one.diskNumber == "1" ? "" : ": not disk 1"));
    }
    // The libraries tried and the notice source are shown only when the wrong-disk notice was the
    // outcome. An empty noticeLibrary stands for the built-in English text.
    if (one.outcome == Outcome::WrongDiskNotice) {
        std::string tried;
        for (const std::string& name : one.librariesTried)
            tried += (tried.empty() ? "" : ", ") + ReadableMediumPath(name, report.mediumRoot, encoding);
        WriteLine(out, "libraries tried", tried.empty() ? "none" : tried);
        WriteLine(out, "notice from", one.noticeLibrary.empty() ? "the built-in English text"
                                                                : ReadableMediumPath(one.noticeLibrary, report.mediumRoot, encoding));
    }
    if (one.platformChecked) {
        std::string decision = Shown(report.platformId.text, encoding) + ": ";
        // Only Accept and Refuse are tested by name. Any other decision reads as accepted with the
        // 32-bit installer.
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
    // The box text is written only when there is a title. An absent title means no message box was
    // shown.
    if (one.boxTitle)
        WriteLine(out, "message box", Shown(*one.boxTitle, encoding) + ": " + Shown(one.boxText, encoding));
    std::string outcome;
    // Every outcome has its own sentence here. An enumerator missing from this switch would leave
    // the outcome line empty.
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
        outcome = "installer started; when it ends the launcher writes " + Shown(one.standardOutput, encoding);
        break;
    case Outcome::InstallerNotStarted:
        outcome = "the installer cannot be started";
        break;
    case Outcome::NotSpellable:
        // The code page named is the one the report's encoding maps to, the same one that spells
        // every other text in the report.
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

std::string Json(std::string_view utf8)
{
    std::string text = "\"";
    for (char c : utf8) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20) {
            text += "\\u00" + HexText(byte, 2).substr(2);
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string JsonText(std::string_view bytes, TextEncoding encoding)
{
    return Json(ToUtf8(bytes, encoding));
}

std::string JsonBool(bool value)
{
    return value ? "true" : "false";
}

// Each item is converted from the given encoding. Items already in UTF-8 are passed with
// TextEncoding::Utf8, so they are not converted twice.
std::string JsonList(const std::vector<std::string>& items, TextEncoding encoding)
{
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : ", ") + JsonText(items[i], encoding);
    return text + "]";
}

// "length" counts the bytes of the text in the simulated code page before conversion, matching
// "start". It is not the length of the UTF-8 string written beside it.
std::string JsonField(const FieldReading& field, TextEncoding encoding)
{
    return "{\"text\": " + JsonText(field.text, encoding) + ", \"file\": " + Json(field.file) +
           ", \"fileOpens\": " + JsonBool(field.fileOpens) +
           ", \"line\": " + DecimalText(static_cast<unsigned long>(field.line)) +
           ", \"start\": " + DecimalText(field.start) + ", \"length\": " + DecimalText(field.text.size()) +
           ", \"lineText\": " + JsonText(field.lineText, encoding) + "}";
}

// Every key is written on every case, with null where the case does not apply. The object
// therefore keeps one shape for pipelines. Each line is indented six spaces, to sit inside the
// "cases" array of a disk object.
void WriteJsonCase(std::ostream& out, const CaseReport& one, TextEncoding encoding)
{
    const RuntimeReading& runtime = one.runtime;
    out << "    {\n      \"windows\": " << one.windowsBits << ",\n";
    // The probe's program and command line are null both without -jreLoc and when no program was
    // started, which is marked by an empty probeProgram.
    bool probed = runtime.jreLocGiven && !runtime.probeProgram.empty();
    bool ran = one.outcome != Outcome::NotSpellable;
    if (!ran)
        out << "      \"runtime\": null,\n";
    else
        out << "      \"runtime\": {\"jreLoc\": " << JsonBool(runtime.jreLocGiven) << ", \"probeProgram\": "
        << (probed ? JsonText(runtime.probeProgram, encoding) : "null")
        << ", \"probeCommandLine\": " << (probed ? JsonText(runtime.probeCommandLine, encoding) : "null")
        << ", \"versionTextGiven\": " << JsonBool(runtime.versionTextGiven)
        << ", \"vendorDrovane\": " << JsonBool(runtime.vendorDrovane != 0)
        << ", \"vendorIbm\": " << JsonBool(runtime.vendorIbm != 0)
        << ", \"jvm64Bit\": " << JsonBool(runtime.jvm64Bit != 0)
        << ", \"foldersPresent\": " << JsonList(runtime.foldersPresent, encoding)
        << ", \"refused\": " << JsonBool(runtime.refused) << "},\n";
    // This is the same condition as the human report: flavour and disk number exist only once a
    // runtime was accepted.
    bool chosen = ran && !runtime.refused;
    out << "      \"flavour\": " << (chosen ? JsonText(one.flavour, encoding) : "null") << ",\n";
    out << "      \"diskNumber\": " << (chosen ? JsonText(one.diskNumber, encoding) : "null") << ",\n";
    out << "      \"notice\": ";
    if (one.outcome == Outcome::WrongDiskNotice)
        out << "{\"librariesTried\": " << JsonList(one.librariesTried, encoding) << ", \"library\": "
            << (one.noticeLibrary.empty() ? "null" : JsonText(one.noticeLibrary, encoding)) << "}";
    else
        out << "null";
    out << ",\n      \"platform\": "
        << (one.platformChecked ? "{\"decision\": " + Json(DecisionName(one.decision)) + "}" : "null") << ",\n";
    out << "      \"child\": ";
    if (one.childTried)
        out << "{\"path\": " << JsonText(one.childPath, encoding)
            << ", \"commandLine\": " << JsonText(one.childCommandLine, encoding)
            << ", \"installerExists\": " << JsonBool(one.installerExists) << "}";
    else
        out << "null";
    out << ",\n      \"messageBox\": ";
    if (one.boxTitle)
        out << "{\"title\": " << JsonText(*one.boxTitle, encoding) << ", \"text\": " << JsonText(one.boxText, encoding)
            << "}";
    else
        out << "null";
    // standardOutput is written for every outcome, even when the installer did not start.
    out << ",\n      \"standardOutput\": " << JsonText(one.standardOutput, encoding) << ",\n";
    out << "      \"outcome\": " << Json(OutcomeName(one.outcome)) << ",\n";
    out << "      \"installerStarted\": " << JsonBool(one.outcome == Outcome::InstallerStarted) << ",\n";
    // The exit code is written as a plain decimal number, where the human report uses hex for
    // large codes.
    out << "      \"exitCode\": " << one.exitCode << "\n    }";
}

// An empty list still prints its title and "none", so both sections always appear.
void WriteFindings(std::ostream& out, std::string_view title, const std::vector<Finding>& findings,
                   TextEncoding encoding)
{
    out << "\n" << title << "\n";
    if (findings.empty())
        out << "  none\n";
    for (const Finding& finding : findings)
        out << "  [" << finding.code << "] " << TypedToUtf8(finding.text, encoding) << "\n";
}

// "version 1.0.0.0, signed by CN=... (SHA-256 digest matches)": what a
// release engineer checks of a file.
std::string FactsText(const PeFacts& facts)
{
    return (facts.fileVersion ? "version " + *facts.fileVersion : std::string("no version information")) + ", " +
           SignatureText(facts.authenticode);
}

// An unsigned file gives null rather than an object. Within the object, empty signer, algorithm or
// problem texts become null.
std::string JsonSignature(const SignatureCheck& check)
{
    if (check.status == SignatureStatus::Unsigned)
        return "null";
    auto textOrNull = [](const std::string& text) { return text.empty() ? std::string("null") : Json(text); };
    return "{\"status\": " + Json(SignatureStatusName(check.status)) + ", \"signer\": " + textOrNull(check.signer) +
           ", \"digestAlgorithm\": " + textOrNull(check.digestAlgorithm) +
           ", \"problem\": " + textOrNull(check.problem) + "}";
}

// An empty language for the suffix is taken as English, the language of the library without a
// suffix.
std::string LanguageName(const LibraryReading& library)
{
    std::string_view language = LanguageOfSuffix(library.suffix);
    return language.empty() ? std::string("English") : std::string(language);
}

// Everything about one medium but the verdict.
void WriteDisk(const Report& report, std::ostream& out)
{
    TextEncoding encoding = report.encoding;
    out << "Medium        " << report.folder << " (as " << TypedToUtf8(report.mediumRoot, encoding) << ")\n";
    // The command line is already UTF-8 after TypedToUtf8, so Escaped is told Utf8 so that it does
    // not convert a second time.
    out << "Command line  " << Escaped(TypedToUtf8(report.commandLine, encoding), TextEncoding::Utf8) << "\n";
    // The language id is shown as four hex digits: 1033 gives "0x0409".
    out << "Language      " << HexText(report.langId, 4) << ", library suffix " << report.languageSuffix << ", texts "
        << "in code page " << CodePageOf(encoding) << "\n";
    // The expected disk is mentioned only when it is greater than zero. Zero means no particular
    // disk is expected.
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
    if (report.kitFolder)
        out << "Kit           " << *report.kitFolder << "\n";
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
    // A library the loader would not map gets no string and no version or signature facts. A
    // mappable one shows string 1 (already UTF-8) with its language and code page, or "no string
    // 1".
    for (const LibraryReading& library : report.libraries)
        out << "  " << library.path << "  "
            << (!library.image     ? std::string("not a PE file Windows can load")
                : library.string1 ? "string 1 " + Shown(*library.string1, TextEncoding::Utf8) + " (" +
                                        LanguageName(library) + ", code page " +
                                        DecimalText(library.codePage) + ")"
                                  : std::string("no string 1"))
            << (library.image ? "; " + FactsText(library.facts) : std::string()) << "\n";
    // The section appears only when notices were gathered, which the header ties to a later disk.
    if (!report.notices.empty()) {
        out << "\nThe notice of each language the launcher knows, on this later disk\n";
        for (const NoticeReading& notice : report.notices)
            WriteLine(out, notice.language,
                      (notice.builtInEnglish ? std::string("the built-in English notice")
                                             : "the notice of " + notice.library) +
                          ", exit code " + ExitCodeText(notice.exitCode));
    }

    WriteFindings(out, "Failures", report.failures, encoding);
    WriteFindings(out, "Warnings", report.warnings, encoding);

    for (const CaseReport& one : report.cases)
        WriteCase(out, one, report);
}

// What a disk does, in a line of the set's summary.
std::string DiskSummary(const Report& disk)
{
    // Each case becomes one clause: the installer it starts, the notice it shows, or the outcome's
    // name, followed by its exit code. Clauses are joined with "; ".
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
        cases += (cases.empty() ? "" : "; ") + what + ", exit code " + ExitCodeText(one.exitCode);
    }
    return summary + cases;
}

// Every line but the first gets pad in front: a JSON text holds no line
// breaks of its own, so this only indents.
std::string Indented(const std::string& text, std::string_view pad)
{
    // The first line gets no pad, so callers that want it indented prepend the pad themselves. A
    // trailing newline would leave the pad dangling at the end.
    std::string indented;
    for (char c : text) {
        indented += c;
        if (c == '\n')
            indented += pad;
    }
    return indented;
}

std::string JsonFindings(const std::vector<Finding>& findings, TextEncoding encoding)
{
    // An empty list gives "[]" on one line. Otherwise each finding is on its own line at four
    // spaces, with the closing bracket at two, matching a member of a disk object.
    std::string text = "[";
    for (size_t i = 0; i < findings.size(); ++i)
        text += (i == 0 ? "\n" : ",\n") + std::string("    {\"code\": ") + Json(findings[i].code) +
                ", \"message\": " + Json(TypedToUtf8(findings[i].text, encoding)) + "}";
    return text + (findings.empty() ? "]" : "\n  ]");
}

// The fields of one medium's object, each line indented by two spaces,
// without the braces.
std::string JsonDiskFields(const Report& report)
{
    // Ends with the "ok" member and no comma or newline, so each caller adds the separator that
    // fits its place in the document.
    TextEncoding encoding = report.encoding;
    std::ostringstream out;
    // The folder is already UTF-8, unlike the simulated Windows texts, which are converted from
    // the report's encoding.
    out << "  \"medium\": " << JsonText(report.folder, TextEncoding::Utf8) << ",\n";
    std::vector<std::string> arguments;
    for (const std::string& argument : report.arguments)
        arguments.push_back(TypedToUtf8(argument, encoding));
    out << "  \"launcherPath\": " << Json(TypedToUtf8(report.launcherPath, encoding)) << ",\n";
    out << "  \"launcherPathQuoted\": " << JsonBool(report.launcherPathQuoted) << ",\n";
    out << "  \"mediumRoot\": " << Json(TypedToUtf8(report.mediumRoot, encoding)) << ",\n";
    out << "  \"arguments\": " << JsonList(arguments, TextEncoding::Utf8) << ",\n";
    out << "  \"commandLine\": " << Json(TypedToUtf8(report.commandLine, encoding)) << ",\n";
    // The language id is written in decimal here; only the human report shows it in hex.
    out << "  \"langId\": " << report.langId << ",\n";
    out << "  \"languageSuffix\": " << Json(report.languageSuffix) << ",\n";
    // The encoding is named "utf-8", or "windows-" with the code page: code page 1252 gives
    // "windows-1252".
    out << "  \"encoding\": "
        << Json(encoding == TextEncoding::Utf8 ? "utf-8" : "windows-" + DecimalText(CodePageOf(encoding))) << ",\n";
    out << "  \"windows\": {\"asked\": [";
    for (size_t i = 0; i < report.windowsAsked.size(); ++i)
        out << (i == 0 ? "" : ", ") << report.windowsAsked[i];
    out << "], \"byMedium\": " << JsonBool(report.windowsByMedium) << ", \"why\": " << JsonText(report.windowsWhy, encoding)
        << "},\n";
    out << "  \"kit\": " << (report.kitFolder ? Json(*report.kitFolder) : "null") << ",\n";
    out << "  \"launcherSha256\": " << (report.launcherSha256 ? Json(*report.launcherSha256) : "null") << ",\n";
    out << "  \"launcherVersion\": "
        << (report.launcherFacts.fileVersion ? Json(*report.launcherFacts.fileVersion) : "null") << ",\n";
    // This is true only when setup.exe was found at the root and carries a signature. Without a
    // launcher, its facts are not consulted.
    out << "  \"launcherSigned\": " << JsonBool(report.launcherSha256 && report.launcherFacts.signature) << ",\n";
    out << "  \"launcherSignature\": "
        << (report.launcherSha256 ? JsonSignature(report.launcherFacts.authenticode) : "null") << ",\n";
    out << "  \"diskNumber\": " << JsonText(report.diskNumber, encoding) << ",\n";
    out << "  \"firstDisk\": " << JsonBool(report.firstDisk) << ",\n";
    // Zero or less means no disk is expected and is written as null.
    out << "  \"expectedDisk\": " << (report.expectedDisk > 0 ? DecimalText(static_cast<unsigned long>(report.expectedDisk)) : "null")
        << ",\n";
    out << "  \"fields\": {\n";
    out << "    \"platformId\": " << JsonField(report.platformId, encoding) << ",\n";
    out << "    \"platformName\": " << JsonField(report.platformName, encoding) << ",\n";
    out << "    \"mediaLabel\": " << JsonField(report.mediaLabel, encoding) << ",\n";
    // "present" is derived from the line number: 0 means no allow line was found.
    out << "    \"allowLine\": {\"file\": " << Json(report.allowFile) << ", \"fileOpens\": "
        << JsonBool(report.allowFileOpens) << ", \"present\": " << JsonBool(report.allowLine != 0)
        << ", \"line\": " << report.allowLine << "}\n  },\n";
    out << "  \"libraries\": [";
    for (size_t i = 0; i < report.libraries.size(); ++i) {
        const LibraryReading& library = report.libraries[i];
        // string1 goes through Json directly because it is already UTF-8. The path and suffix are
        // texts of the simulated Windows and are converted.
        out << (i == 0 ? "\n" : ",\n") << "    {\"path\": " << JsonText(library.path, encoding)
            << ", \"suffix\": " << JsonText(library.suffix, encoding) << ", \"loadable\": " << JsonBool(library.image)
            << ", \"string1\": " << (library.string1 ? Json(*library.string1) : "null")
            << ", \"codePage\": " << library.codePage << ", \"fileVersion\": "
            << (library.facts.fileVersion ? Json(*library.facts.fileVersion) : "null")
            << ", \"signed\": " << JsonBool(library.facts.signature) << ", \"sha256\": " << Json(library.sha256)
            << ", \"signature\": " << JsonSignature(library.facts.authenticode) << "}";
    }
    // This keeps an empty array on one line, as "[]", and puts a non-empty array's closing bracket
    // on its own line.
    out << (report.libraries.empty() ? "],\n" : "\n  ],\n");
    out << "  \"notices\": [";
    for (size_t i = 0; i < report.notices.size(); ++i) {
        const NoticeReading& notice = report.notices[i];
        out << (i == 0 ? "\n" : ",\n") << "    {\"suffix\": " << Json(notice.suffix)
            << ", \"language\": " << Json(notice.language) << ", \"langId\": " << notice.langId
            << ", \"library\": " << (notice.library.empty() ? "null" : JsonText(notice.library, encoding))
            << ", \"builtInEnglish\": " << JsonBool(notice.builtInEnglish) << ", \"exitCode\": " << notice.exitCode
            << "}";
    }
    out << (report.notices.empty() ? "],\n" : "\n  ],\n");
    out << "  \"failures\": " << JsonFindings(report.failures, encoding) << ",\n";
    out << "  \"warnings\": " << JsonFindings(report.warnings, encoding) << ",\n";
    out << "  \"cases\": [\n";
    // A comma follows every case but the last, so the array stays valid JSON.
    for (size_t i = 0; i < report.cases.size(); ++i) {
        WriteJsonCase(out, report.cases[i], encoding);
        out << (i + 1 < report.cases.size() ? ",\n" : "\n");
    }
    out << "  ],\n";
    out << "  \"ok\": " << JsonBool(report.ok);
    return out.str();
}

std::string JsonHeader()
{
    // Each of the three members ends in ",\n", so the disk fields or the "disks" array can follow
    // directly.
    return "  \"schemaVersion\": " + DecimalText(kJsonSchemaVersion) + ",\n  \"tool\": \"mediacheck\",\n" +
           "  \"toolVersion\": " + Json(ToolVersion()) + ",\n";
}

// "ok" is true only when the status equals kExitRight. The object ends in a newline with no comma,
// so it must be the last member written.
std::string JsonVerdict(const Verdict& verdict, TextEncoding encoding)
{
    return "  \"verdict\": {\"status\": " + DecimalText(static_cast<unsigned long>(verdict.status)) +
           ", \"ok\": " + JsonBool(verdict.status == kExitRight) + ", \"strict\": " + JsonBool(verdict.strict) +
           ", \"failures\": " + DecimalText(verdict.failures) + ", \"warnings\": " + DecimalText(verdict.warnings) +
           ", \"reason\": " + Json(TypedToUtf8(verdict.reason, encoding)) + "}\n";
}

}  // namespace

void WriteHumanReport(const Report& report, const Verdict& verdict, std::ostream& out)
{
    WriteDisk(report, out);
    out << "\nResult: " << TypedToUtf8(verdict.reason, report.encoding) << "\n";
}

// Writes each disk in full under its folder name, then the set's summary: the values that must
// match, one line per disk, and the set's own findings.
void WriteHumanSetReport(const SetReport& set, const Verdict& verdict, std::ostream& out)
{
    for (const Report& disk : set.disks) {
        out << "=== " << disk.folder << "\n";
        WriteDisk(disk, out);
        out << "\n";
    }
    // The set's texts are spelled in the first disk's encoding. This reads front(), so the set
    // must hold at least one disk.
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
    // Launchers are compared by their SHA-256 digest. Disks without one compare equal to each
    // other as "none".
    alike("setup.exe", [](const Report& disk) {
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

// The header, then the disk's fields, then a comma the fields leave out, then the verdict as the
// last member.
void WriteJsonReport(const Report& report, const Verdict& verdict, std::ostream& out)
{
    out << "{\n" << JsonHeader() << JsonDiskFields(report) << ",\n" << JsonVerdict(verdict, report.encoding) << "}\n";
}

// JsonDiskFields indents its lines by two spaces. Prepending four spaces to the first line, and
// letting Indented add four after each newline, puts every line at six spaces inside the array's
// braces.
void WriteJsonSetReport(const SetReport& set, const Verdict& verdict, std::ostream& out)
{
    TextEncoding encoding = set.disks.front().encoding;
    out << "{\n" << JsonHeader();
    out << "  \"disks\": [\n";
    for (size_t i = 0; i < set.disks.size(); ++i)
        out << "    {\n" << Indented("    " + JsonDiskFields(set.disks[i]), "    ") << "\n    }"
            << (i + 1 < set.disks.size() ? ",\n" : "\n");
    out << "  ],\n";
    out << "  \"set\": {\n    \"diskCount\": " << set.disks.size() << ",\n";
    // The findings are indented two more spaces, so their entries sit at six spaces and the
    // closing bracket at four inside "set".
    out << "    \"failures\": " << Indented(JsonFindings(set.failures, encoding), "  ") << ",\n";
    out << "    \"warnings\": " << Indented(JsonFindings(set.warnings, encoding), "  ") << "\n  },\n";
    out << JsonVerdict(verdict, encoding) << "}\n";
}
