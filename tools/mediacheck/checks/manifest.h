// A disk held to its manifest (SHA256SUMS at its root, as mediakit writes
// it: tools/mediaset/manifest.h), and a set held to its disks' manifests.
#pragma once

#include <string>

#include "tools/mediacheck/checks/set.h"
#include "tools/mediaset/manifest.h"

// Reads the disk's manifest into report.manifest and checks the disk by it:
// every file listed there with its digest, nothing besides, and the header's
// disk number and label those of stage\disk.label. A disk without one is
// warned about under --strict (strict); alone is whether the disk is checked
// without its set (a disk of a set of more is then warned about too).
void CheckManifest(const Medium& medium, Report& report, bool alone, bool strict);

// The disks of a set: all of one layout, and every disk of it given.
void CheckSetManifests(SetReport& set);

// "disk 2 of 3 of the set "TamvexKit 12c" (layout 5f0c...)", for reports.
std::string ManifestPlace(const Manifest& manifest);
