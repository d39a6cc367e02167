// The sixth layer: the reports of a disk and of a set, for people and for
// pipelines.
#pragma once

#include <ostream>
#include <string>

#include "tools/mediacheck/checks/set.h"

// The version of the JSON report's layout; raised when a field changes or
// goes.
inline constexpr int kJsonSchemaVersion = 2;
// The tool's own version: the product's.
std::string ToolVersion();

void WriteHumanReport(const Report& report, const Verdict& verdict, std::ostream& out);
void WriteJsonReport(const Report& report, const Verdict& verdict, std::ostream& out);
void WriteHumanSetReport(const SetReport& set, const Verdict& verdict, std::ostream& out);
void WriteJsonSetReport(const SetReport& set, const Verdict& verdict, std::ostream& out);
