// Texts as a person reads them in a report or a finding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Items as a person lists them: "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<std::string>& items);

// A name from a listing in double quotes, its control characters written as
// \xHH so that a report line stays one line.
std::string ShownName(std::string_view name);
