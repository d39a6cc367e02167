// A set of disks: each checked as one medium, then what the set must be as
// a whole; and the verdict on a medium or a set.
#include <map>

#include "core/text.h"
#include "media/layout.h"
#include "tools/mediacheck/checks/manifest.h"
#include "tools/mediacheck/checks/set.h"
#include "tools/mediacheck/text/wording.h"

namespace {

// Wraps the already-converted UTF-8 text in double quotes without escaping it.
std::string Quoted(std::string_view utf8)
{
    std::string quoted = "\"";
    quoted.append(utf8).append("\"");
    return quoted;
}

// The disk a set counts this one as: the launcher's first disk is "1",
// whatever bytes it compared equal to it.
std::string SetNumber(const Report& disk)
{
    return disk.firstDisk ? std::string(kFirstDiskNumber) : disk.diskNumber;
}

// The numbers read are exactly 1..n, each once.
void CheckDiskNumbers(SetReport& set)
{
    // count is the number of disks given, so the expected numbers are 1 to count. byNumber gathers
    // folders per number so that repeats can be found.
    size_t count = set.disks.size();
    std::map<std::string, std::vector<std::string>> byNumber;
    for (const Report& disk : set.disks)
        byNumber[SetNumber(disk)].push_back(disk.folder);
    std::string range = "1 to " + DecimalText(count);
    for (const Report& disk : set.disks) {
        std::string number = SetNumber(disk);
        // The number's text is compared exactly with each decimal from 1 to count, so "02" or " 2"
        // is outside the range even in a set of three. With three disks numbered "1", "2" and "4",
        // "4" fails here and "3" is then reported missing.
        bool inRange = false;
        for (size_t k = 1; k <= count; ++k)
            inRange = inRange || number == DecimalText(k);
        if (!inRange)
            set.failures.push_back({"disk-number-outside-set",
                                    disk.folder + " is disk " + Quoted(ToUtf8(number, disk.encoding)) +
                                        " as setup.exe reads its " + std::string(kDiskLabelFile) +
                                        ", but a set of " + DecimalText(count) + " disks numbers them " + range + "."});
    }
    // Every repeated number is quoted using the first disk's encoding.
    for (const auto& [number, folders] : byNumber)
        if (folders.size() > 1)
            set.failures.push_back({"disk-number-repeated", ListOf(folders) +
                                                                (folders.size() == 2 ? " are both disk " : " are all disk ") +
                                                                Quoted(ToUtf8(number, set.disks.front().encoding)) +
                                                                ": each disk of a set has a number of its own."});
    // If any number repeats, at most count minus one distinct numbers are present, so some number
    // is also missing. For example, numbers "1" and "1" in a set of two give both
    // disk-number-repeated and disk-number-missing for "2".
    for (size_t k = 1; k <= count; ++k)
        if (byNumber.count(DecimalText(k)) == 0)
            set.failures.push_back({"disk-number-missing", "No disk of the set is disk \"" + DecimalText(k) +
                                                               "\": a set of " + DecimalText(count) +
                                                               " disks numbers them " + range + "."});
}

// One value per disk that must be the same on all of them.
void CheckSame(SetReport& set, std::string_view code, std::string_view what,
               std::string (*valueOf)(const Report&))
{
    // Values are keyed by their text. order keeps first-seen order, so the message lists values in
    // the order the disks were given.
    std::map<std::string, std::vector<std::string>> byValue;
    std::vector<std::string> order;
    for (const Report& disk : set.disks) {
        std::string value = valueOf(disk);
        if (byValue.count(value) == 0)
            order.push_back(value);
        byValue[value].push_back(disk.folder);
    }
    // One value, or none for an empty set, means the disks agree.
    if (order.size() < 2)
        return;
    std::string text = std::string(what) + " differs between the disks:";
    // This gives, for example, "setup.exe differs between the disks: SHA-256 a on d1 and d3;
    // SHA-256 b on d2.", with the folders joined by ListOf.
    for (size_t i = 0; i < order.size(); ++i)
        text += (i == 0 ? " " : "; ") + order[i] + " on " + ListOf(byValue[order[i]]);
    set.failures.push_back({std::string(code), text + "."});
}

std::string LauncherOf(const Report& disk)
{
    // "none" never reaches launcher-differs, because CheckSet passes only the disks that carry
    // setup.exe.
    return disk.launcherSha256 ? "SHA-256 " + *disk.launcherSha256 : std::string("none");
}

std::string LabelOf(const Report& disk)
{
    return Quoted(ToUtf8(disk.mediaLabel.text, disk.encoding));
}

std::string PlatformIdOf(const Report& disk)
{
    return Quoted(ToUtf8(disk.platformId.text, disk.encoding));
}

std::string PlatformNameOf(const Report& disk)
{
    return Quoted(ToUtf8(disk.platformName.text, disk.encoding));
}

// Holds the first finding of one kind across a medium or a set, where it was found, and how many
// there are in all. first points into a findings vector, which must not change or go away while
// this is in use.
struct Counted {
    const Finding* first = nullptr;
    std::string where;  // of the first: "" for the set, else the disk's folder
    size_t count = 0;
};

void Count(Counted& counted, const std::vector<Finding>& findings, std::string_view where)
{
    // Only the first non-empty list sets first, so the reason names the earliest finding in the
    // order Count is called.
    if (counted.first == nullptr && !findings.empty()) {
        counted.first = &findings.front();
        counted.where = std::string(where);
    }
    counted.count += findings.size();
}

std::string Plural(size_t count, std::string_view word)
{
    // Plural(1, "warning") gives "1 warning"; Plural(3, "warning") gives "3 warnings".
    return DecimalText(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

std::string Described(const Counted& counted)
{
    // where is empty for a single medium, so no prefix is written. In a set the text reads, for
    // example, "d2: [code] text".
    return (counted.where.empty() ? "" : counted.where + ": ") + "[" + counted.first->code + "] " +
           counted.first->text;
}

// Failures outweigh warnings, and warnings fail the verdict only under strict. status stays at its
// default of kExitRight unless a failing branch sets it.
Verdict Judge(const Counted& failures, const Counted& warnings, bool strict, bool unsignedAllowed,
              std::string_view whole)
{
    Verdict verdict;
    // A pass that let unsigned files through is a dry run's, and says so.
    std::string pass = unsignedAllowed ? "PASS (unsigned allowed: a dry run)" : "PASS";
    verdict.failures = failures.count;
    verdict.warnings = warnings.count;
    verdict.strict = strict;
    if (failures.count > 0) {
        verdict.status = kExitWrong;
        // For example, three failures give "FAIL: <first> (and 2 more failures)".
        verdict.reason = "FAIL: " + Described(failures) +
                         (failures.count > 1 ? " (and " + Plural(failures.count - 1, "more failure") + ")" : "");
    } else if (strict && warnings.count > 0) {
        verdict.status = kExitWrong;
        verdict.reason = "FAIL (--strict fails on warnings): " + Described(warnings) +
                         (warnings.count > 1 ? " (and " + Plural(warnings.count - 1, "more warning") + ")" : "");
    } else if (warnings.count > 0) {
        verdict.reason = pass + " with " + Plural(warnings.count, "warning") + " (--strict fails on " +
                         (warnings.count == 1 ? "it" : "them") + "); the first: " + Described(warnings);
    } else {
        verdict.reason = pass + ": " + std::string(whole) + ".";
    }
    // unsignedAllowed is kept only on a pass, so a failing verdict never carries it.
    verdict.unsignedAllowed = unsignedAllowed && verdict.status == kExitRight;
    return verdict;
}

}  // namespace

SetReport CheckSet(const std::vector<Medium>& media, const CheckOptions& options)
{
    SetReport set;
    // Each disk is checked from a copy of the options with expectedDisk at 0 and with the folders
    // of every disk given.
    CheckOptions each = options;
    each.expectedDisk = 0;
    each.setFolders.clear();
    for (const Medium& medium : media)
        each.setFolders.push_back(medium.folder);
    for (const Medium& medium : media) {
        each.folder = medium.folder;
        set.disks.push_back(CheckMedium(medium, each));
    }
    // The kit's own failures are added once, to the set, and not to each disk.
    if (options.kit)
        set.failures.insert(set.failures.end(), options.kit->failures.begin(), options.kit->failures.end());
    CheckDiskNumbers(set);
    // A disk without setup.exe fails on its own; the others must agree.
    SetReport carrying;
    for (const Report& disk : set.disks)
        if (disk.launcherSha256)
            carrying.disks.push_back(disk);
    CheckSame(carrying, "launcher-differs", "setup.exe", LauncherOf);
    set.failures.insert(set.failures.end(), carrying.failures.begin(), carrying.failures.end());
    // These three comparisons cover every disk, including those without setup.exe.
    CheckSame(set, "media-label-differs", "The media label", LabelOf);
    CheckSame(set, "platform-id-differs", "The platform id", PlatformIdOf);
    CheckSame(set, "platform-name-differs", "The platform name", PlatformNameOf);
    CheckSetManifests(set);
    return set;
}

Verdict JudgeMedium(const Report& report, bool strict)
{
    Counted failures;
    Counted warnings;
    Count(failures, report.failures, "");
    Count(warnings, report.warnings, "");
    // The wording of a clean pass depends on whether this disk is the launcher's first disk.
    std::string whole = report.firstDisk ? "an installer that exists starts on every Windows asked"
                                         : "the disk refuses with its notice on every Windows asked";
    // The pass is marked as a dry run when the report names any file that was let through
    // unsigned.
    return Judge(failures, warnings, strict, !report.unsignedAllowed.empty(), whole);
}

Verdict JudgeSet(const SetReport& set, bool strict)
{
    Counted failures;
    Counted warnings;
    // The set's own findings are counted before the disks' findings, so a set-level finding is
    // named first, under "set".
    Count(failures, set.failures, "set");
    Count(warnings, set.warnings, "set");
    bool unsignedAllowed = false;
    for (const Report& disk : set.disks) {
        Count(failures, disk.failures, disk.folder);
        Count(warnings, disk.warnings, disk.folder);
        // One disk that let unsigned files through is enough to mark the whole set's pass as a dry
        // run.
        unsignedAllowed = unsignedAllowed || !disk.unsignedAllowed.empty();
    }
    return Judge(failures, warnings, strict, unsignedAllowed,
                 "disk 1 starts an installer and every later disk refuses with its notice, on every Windows asked");
}
