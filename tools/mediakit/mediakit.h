// mediakit: lays out the launcher's part of a medium set from the kit, so
// that every file the launcher reads holds what was asked at the place the
// launcher reads it, and checks the set it wrote with mediacheck.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The whole program: arguments without the program name. 0 when the set was
// laid out and its check passes, 1 when it was laid out but the check fails,
// 2 when nothing was written (a usage error, a refused value, a file that
// differs without --force, a file that cannot be read or written).
int RunMediakit(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
