// What a release tool says to --version: the product version it belongs to
// (the version every file of the kit carries) and the commit it was built
// from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// "mediacheck 12.2.1.0 (commit 0123456789ab)"; a build from a checkout with
// changes says so ("0123456789ab-dirty").
std::string ToolVersionLine(std::string_view tool);

// Whether "--version" stands among the tool's own options (before a "--").
bool AsksForVersion(const std::vector<std::string>& arguments);
