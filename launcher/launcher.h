// The launcher's one line of control: the entry point, the order of the run
// and the choice of installer flavour. Nothing below the flow includes this
// header: the steps share the run's state (core/state.h), the outcomes
// and boxes (core/outcomes.h) and the directories and probes
// (core/directories.h), below them.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"
#include "platform/system.h"

// The process entry point, called by the C runtime start-up of a GUI
// program; its result becomes the process exit code.
extern "C" int LAUNCHER_WINAPI WinMain(ModuleInstance instance, ModuleInstance previousInstance,
                                       char* commandTail, int showCommand);

// "install\\win32\\setup.exe" or "install\\win64\\setup.exe", from the bitness
// of Windows and, with "-jreLoc", of the named runtime.
std::string_view ChooseInstallerFlavour();

// The run on disk 1: arguments, launcher directory, platform check, start
// and wait. Its result is the exit code.
uint32_t LaunchInstaller(ModuleInstance instance, std::string_view childRelativePath);
