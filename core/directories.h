// The two directories every medium path is built on, and the two small
// probes of the system. None keeps state or reports anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system.h"

// The capacities the module file name is read with: by the runtime
// selection, and by the start of the installer.
inline constexpr uint32_t kModuleNameCapacityRuntime = 2000;
inline constexpr uint32_t kModuleNameCapacityLaunch = 2048;

// The launcher's own path with every separator doubled and every component
// named "setup.exe" dropped; ends with two backslashes, or is empty when the
// module file name cannot be read whole.
std::string BuildLauncherDirectory(ModuleInstance instance, uint32_t moduleNameCapacity);

// The launcher's own path as the first word of the command line gives it,
// after any leading spaces. A word that begins with a double quote closed
// later on the line is what the two quotes hold, spaces included; any other
// word (an unclosed quote with it) ends at the next space.
struct LauncherWord {
    std::string_view text;
    size_t end = 0;  // where the rest of the line begins: past the word, or past its closing quote
    bool quoted = false;
    bool unclosedQuote = false;  // it begins with a double quote that nothing closes
};
LauncherWord FindLauncherWord(std::string_view commandLine);

// The directory part of the launcher's word, with its closing separator (a
// backslash or a slash): the last one before the program's own name (the
// module's file name, or that name without ".exe"), so that a switch glued
// to the name ("setup/s") is no folder; the last one of the word where the
// name is not in it; empty when there is none.
std::string GetCommandLineDirectory(std::string_view commandLine);

// The folder that holds the running launcher, as the system names it, with
// its closing backslash; empty when the name cannot be read whole.
std::string GetLauncherFolder();

bool PathExists(const char* path);
bool IsRunningUnderWow64();
