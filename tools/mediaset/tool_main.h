// The main of a release tool: its arguments without the program name, the
// standard streams, and its exit status.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

using ToolRun = int (*)(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

inline int RunTool(int argc, char** argv, ToolRun run)
{
#ifdef _WIN32
    // The reports are UTF-8; a console shows them as such only when told so.
    SetConsoleOutputCP(65001);
#endif
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return run(arguments, std::cout, std::cerr);
}
