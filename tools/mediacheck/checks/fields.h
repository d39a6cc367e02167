// The fields the launcher takes by position, and the traps a medium builder
// falls into with them.
#pragma once

#include "tools/mediacheck/checks/disk.h"

// The fields, the allow line and the warnings that belong to the medium.
void ReadMediumFields(Report& report);
void FindTraps(const Medium& medium, Report& report);
