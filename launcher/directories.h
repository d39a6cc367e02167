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

// The directory part of the first word of the command line, with its
// closing backslash; empty when the word has no backslash.
std::string GetCommandLineDirectory(std::string_view commandLine);

// The folder that holds the running launcher, as the system names it, with
// its closing backslash; empty when the name cannot be read whole.
std::string GetLauncherFolder();

bool PathExists(const char* path);
bool IsRunningUnderWow64();
