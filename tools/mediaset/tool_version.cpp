/*
 * Builds the reply a release tool gives to --version, and tells whether --version stands among a
 * tool's own options.
 */
#include "tools/mediaset/tool_version.h"

#include "res/version.h"
#include "tool_commit.h"

std::string ToolVersionLine(std::string_view tool)
{
    return std::string(tool) + " " + std::string(TAMVEX_VERSION_TEXT) + " (commit " + TAMVEX_TOOL_COMMIT + ")";
}

bool AsksForVersion(const std::vector<std::string>& arguments)
{
    // Words are checked in order, so a "--" met first ends the options and a later "--version"
    // counts as a plain argument.
    for (const std::string& word : arguments) {
        if (word == "--")
            return false;
        if (word == "--version")
            return true;
    }
    return false;
}
