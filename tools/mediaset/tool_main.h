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

#ifdef _WIN32
// An argument as the tool reads it on Windows: in the ANSI code page, as the
// C runtime gives it, where that spells it whole (a host path the file calls
// can open); in UTF-8 where it does not (a launcher path of another
// language), rather than with '?' in place of what was lost.
inline std::string ToolArgument(const wchar_t* wide)
{
    BOOL lost = FALSE;
    int ansiLength = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, &lost);
    UINT codePage = ansiLength > 0 && !lost ? CP_ACP : CP_UTF8;
    int length = WideCharToMultiByte(codePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.pop_back();  // the terminator
    return text;
}
#endif

inline int RunTool(int argc, char** argv, ToolRun run)
{
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#ifdef _WIN32
    // The reports are UTF-8; a console shows them as such only when told so.
    SetConsoleOutputCP(65001);
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        if (count == argc)
            for (int i = 1; i < count; ++i)
                arguments[static_cast<size_t>(i - 1)] = ToolArgument(wide[i]);
        LocalFree(wide);
    }
#endif
    return run(arguments, std::cout, std::cerr);
}
