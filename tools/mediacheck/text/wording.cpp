// Texts as a person reads them.
#include "tools/mediacheck/text/wording.h"

#include "tools/mediacheck/readers/pe_resources.h"

std::string ListOf(const std::vector<std::string>& items)
{
    std::string list;
    for (size_t i = 0; i < items.size(); ++i)
        list.append(i == 0 ? "" : i + 1 == items.size() ? " and " : ", ").append(items[i]);
    return list;
}


// A name from a listing in double quotes, its control characters written as
// \xHH so that a report line stays one line.
std::string ShownName(std::string_view name)
{
    std::string shown = "\"";
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            shown += "\\x" + HexText(byte, 2).substr(2);
        else
            shown += c;
    }
    return shown + "\"";
}
