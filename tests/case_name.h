// Table cases show as their own names wherever GoogleTest prints a
// parameter (test lists, ctest -N, failure messages), instead of a dump of
// their bytes. A test file brings it in with `using case_name::PrintTo;` in
// the namespace of its case types.
#pragma once

#include <ostream>

namespace case_name {

template <typename Case>
    requires requires(const Case& c, std::ostream& out) { out << c.name; }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

}  // namespace case_name
