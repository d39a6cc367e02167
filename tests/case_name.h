// Table cases show as their own names wherever GoogleTest prints a
// parameter (test lists, ctest -N, failure messages), instead of a dump of
// their bytes. A test file brings it in with `using case_name::PrintTo;` in
// the namespace of its case types, and names its instantiations with
// `case_name::ByName{}`.
#pragma once

#include <ostream>
#include <string>

namespace case_name {

template <typename Case>
    requires requires(const Case& c, std::ostream& out) { out << c.name; }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// The test name of each case of a table: its own name.
struct ByName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return std::string(info.param.name);
    }
};

}  // namespace case_name
