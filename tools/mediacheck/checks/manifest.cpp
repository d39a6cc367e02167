// A disk held to its manifest, and a set to its disks' manifests.
#include "tools/mediacheck/checks/manifest.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/text.h"
#include "media/layout.h"
#include "tools/mediacheck/text/wording.h"

namespace {

// Wraps the text in double quotes as it stands; quotes or control characters inside it are not
// escaped.
std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    quoted.append(text).append("\"");
    return quoted;
}

// "disks 1 and 3", "disk 2".
std::string DisksNamed(const std::vector<int>& numbers)
{
    // Each number is written in decimal, and the names are joined by ListOf. The singular is
    // chosen by count alone: {2} gives "disk 2", and {1, 3} gives "disks " followed by what ListOf
    // makes of "1" and "3".
    std::vector<std::string> names;
    for (int number : numbers)
        names.push_back(DecimalText(static_cast<unsigned long>(number)));
    return (numbers.size() == 1 ? "disk " : "disks ") + ListOf(names);
}

// Returns the numbers 1..disks that are not in given, in rising order. A count of 0 or less gives
// none, and numbers in given outside that range are ignored. For example, disks 4 with given {1,
// 3} gives {2, 4}.
std::vector<int> Missing(int disks, const std::set<int>& given)
{
    std::vector<int> missing;
    for (int k = 1; k <= disks; ++k)
        if (given.count(k) == 0)
            missing.push_back(k);
    return missing;
}

}  // namespace

// Uses the header's disk, disks, label and layout as they stand. The label is quoted and the
// layout is not.
std::string ManifestPlace(const Manifest& manifest)
{
    return "disk " + DecimalText(static_cast<unsigned long>(manifest.disk)) + " of " +
           DecimalText(static_cast<unsigned long>(manifest.disks)) + " of the set " + Quoted(manifest.label) +
           " (layout " + manifest.layout + ")";
}

// Findings go into report. A missing manifest is at most a warning, and only under strict. A cut
// or unparsable manifest is a failure that ends the check. Otherwise the parsed manifest is stored
// and the files, header and set size are checked. report.firstDisk, diskNumber, mediaLabel and
// encoding must already be filled, because the header is compared with them.
void CheckManifest(const Medium& medium, Report& report, bool alone, bool strict)
{
    std::string name(kManifestFile);
    // This is set before any early return, so the report records whether the manifest is present
    // even when nothing else is checked.
    report.manifestPresent = medium.manifestText.has_value();
    // A hand-laid disk is still predicted; only the gate asks for the manifest.
    if (!medium.manifestText) {
        if (strict)
            report.warnings.push_back({"manifest-missing",
                                   "The disk has no " + name + " at its root: nothing says which set it is a disk "
                                   "of, or that its files are the ones laid out. Lay out the set with mediakit, "
                                   "which writes it on every disk."});
        return;
    }
    std::string error;
    std::optional<Manifest> manifest;
    // A manifest read only in part is never parsed, so the parser never sees a cut text; error
    // says why instead.
    if (medium.manifestCut)
        error = "it is larger than a manifest can be";
    else
        manifest = ParseManifest(*medium.manifestText, error);
    if (!manifest) {
        report.failures.push_back({"manifest-malformed", name + " is no manifest of a disk mediakit lays out (" +
                                                             error + "): the disk's files cannot be held to it. "
                                                             "Lay out the set again with mediakit."});
        return;
    }
    // The manifest is stored before the file checks, so CheckSetManifests can group this disk by
    // layout even when its files fail.
    report.manifest = manifest;
    // Listed files, each with its digest.
    std::map<std::string, const MediumEntry*, std::less<>> onDisk;
    for (const MediumEntry& entry : medium.entries)
        if (!entry.folder && entry.hostPath != name)
            onDisk[entry.hostPath] = &entry;
    // Each listed path that is found is erased, so what remains in onDisk afterwards is exactly
    // the files the manifest does not list. A path listed twice finds nothing the second time and
    // is reported as missing.
    for (const ManifestEntry& listed : manifest->files) {
        auto found = onDisk.find(listed.path);
        if (found == onDisk.end()) {
            // An unreadable file is its own failure.
            if (std::find(medium.unreadable.begin(), medium.unreadable.end(), listed.path) == medium.unreadable.end())
                report.failures.push_back({"manifest-file-missing", name + " lists " + listed.path +
                                                                        ", which is not on the disk."});
            continue;
        }
        // The digests are compared as text, byte for byte.
        if (found->second->sha256 != listed.digest)
            report.failures.push_back({"manifest-file-changed",
                                       listed.path + " is not the file " + name + " lists (SHA-256 " +
                                           found->second->sha256 + ", listed " + listed.digest +
                                           "): it changed after the set was laid out."});
        onDisk.erase(found);
    }
    for (const auto& [path, entry] : onDisk)
        report.failures.push_back({"manifest-file-extra", path + " is on the disk but not in " + name +
                                                              ": it was added after the set was laid out."});
    // The header against the files the launcher reads.
    std::string number = report.firstDisk ? std::string(kFirstDiskNumber) : report.diskNumber;
    if (number != DecimalText(static_cast<unsigned long>(manifest->disk)))
        report.failures.push_back({"manifest-disk-differs",
                                   name + " makes this disk " + DecimalText(static_cast<unsigned long>(manifest->disk)) +
                                       " of " + DecimalText(static_cast<unsigned long>(manifest->disks)) + ", but " +
                                       std::string(kDiskLabelFile) + " makes it disk " +
                                       Quoted(ToUtf8(number, report.encoding)) + "."});
    // The disk's media label is converted with the disk's encoding and then compared byte for byte
    // with the header's label.
    std::string label = ToUtf8(report.mediaLabel.text, report.encoding);
    if (label != manifest->label)
        report.failures.push_back({"manifest-label-differs", name + " names the set " + Quoted(manifest->label) +
                                                                 ", but the media label of " +
                                                                 std::string(kDiskLabelFile) + " is " + Quoted(label) +
                                                                 "."});
    // This applies only when the disk is checked alone; in a set, CheckSetManifests reports
    // missing disks for the whole set instead. Missing leaves disks minus one numbers, so "was" is
    // right exactly when disks is 2. For example, disk 2 of 3 checked alone gives "disks 1 and 3
    // were not given".
    if (alone && manifest->disks > 1)
        report.warnings.push_back(
            {"set-disks-missing",
             "This is " + ManifestPlace(*manifest) + ", checked alone: " +
                 DisksNamed(Missing(manifest->disks, {manifest->disk})) +
                 (manifest->disks == 2 ? " was" : " were") + " not given. A set ships whole: give the gate every disk of it, or the set's folder."});
}

void CheckSetManifests(SetReport& set)
{
    // Disks with a parsed manifest are grouped by layout, and order keeps the first-seen layouts
    // so messages follow the order given. Disks without a manifest take no part.
    std::map<std::string, std::vector<const Report*>> byLayout;
    std::vector<std::string> order;
    for (const Report& disk : set.disks)
        if (disk.manifest) {
            if (byLayout.count(disk.manifest->layout) == 0)
                order.push_back(disk.manifest->layout);
            byLayout[disk.manifest->layout].push_back(&disk);
        }
    // More than one layout is a failure and ends the check: missing disks are not counted when the
    // disks are not one set. Each layout is described by its first disk's label and disk count.
    if (order.size() > 1) {
        std::string text = "The disks are of different layouts, not one set:";
        for (size_t i = 0; i < order.size(); ++i) {
            std::vector<std::string> folders;
            for (const Report* disk : byLayout[order[i]])
                folders.push_back(disk->folder);
            const Manifest& first = *byLayout[order[i]].front()->manifest;
            text += (i == 0 ? " " : "; ") + std::string("layout ") + order[i] + " (the set " + Quoted(first.label) +
                    " of " + DecimalText(static_cast<unsigned long>(first.disks)) + " disks) on " + ListOf(folders);
        }
        set.failures.push_back({"set-layouts-differ", text + ". Gate the disks of one layout, laid out together."});
        return;
    }
    // No disk carried a readable manifest, so there is nothing to check.
    if (order.empty())
        return;
    // The set's size comes from the first disk's header; the other disks' counts are not compared
    // here.
    const Manifest& manifest = *byLayout[order.front()].front()->manifest;
    // A disk number given twice counts once here.
    std::set<int> given;
    for (const Report* disk : byLayout[order.front()])
        given.insert(disk->manifest->disk);
    // For example, disks 3 with given {1} leaves {2, 3}, which reads "disks 2 and 3 were not
    // given".
    std::vector<int> missing = Missing(manifest.disks, given);
    if (!missing.empty())
        set.warnings.push_back({"set-disks-missing",
                                "The set " + Quoted(manifest.label) + " (layout " + manifest.layout + ") has " +
                                    DecimalText(static_cast<unsigned long>(manifest.disks)) + " disks; " +
                                    DisksNamed(missing) + (missing.size() == 1 ? " was" : " were") +
                                    " not given. A set ships whole: give the gate every disk of it, or the set's "
                                    "folder."});
}
