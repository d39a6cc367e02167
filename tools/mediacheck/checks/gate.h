// The checks that make a gate of the prediction.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/mediacheck/checks/disk.h"
#include "tools/mediacheck/medium/kit.h"

// The checks that make a gate of the prediction: setup.exe as the 32-bit GUI
// program it must be, disk 1's installers as programs that fit their
// folders (the paths of those that do not are returned), the notice
// libraries as DLLs, every name as Windows can hold it.
void CheckLauncherImage(const Medium& medium, std::string_view fileName, Report& report);
std::vector<std::string> CheckInstallerImages(const Medium& medium, Report& report);
void CheckLibraryImages(const Medium& medium, Report& report);
void CheckNames(const Medium& medium, Report& report);
// A data file, notice library or setup.exe too large to be read whole.
void CheckSizes(const Medium& medium, Report& report);
// The Windows a medium accepts by its platform id and allow line; both
// where it accepts none. why says which and why, for the report.
std::vector<int> WindowsAccepted(std::string_view platformId, bool allow32On64, std::string& why);
// The disk carries the kit's setup.exe and every notice library of the kit,
// and no other.
void CompareWithKit(const Medium& medium, const Kit& kit, Report& report);
