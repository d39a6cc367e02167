// The launcher's one line of control: each step in its fixed order, at most
// one message box, and the exit code.
#include "launcher/launcher.h"

#include "java/java.h"
#include "launch/launch.h"
#include "core/ansi_limits.h"
#include "core/directories.h"
#include "core/outcomes.h"
#include "media/layout.h"
#include "media/media.h"

extern "C" int LAUNCHER_WINAPI WinMain(ModuleInstance instance, ModuleInstance, char*, int)
{
    // Before anything can load a library: a copied medium may sit in a folder
    // where someone else left DLLs.
    SysRestrictDllSearch();
    // The ANSI calls would send every medium path, and what the user asked
    // for, elsewhere.
    if (CheckAnsiSpelling() == SpellingVerdict::Lost)
        return static_cast<int>(kExitNotSpellable);
    const char* commandLine = SysGetCommandLine();
    if (commandLine == nullptr)
        commandLine = "";
    switch (SelectJavaRuntime(commandLine, instance)) {
    case RuntimeSelection::GoOn:
        break;
    case RuntimeSelection::Refused:
        return static_cast<int>(kExitRefused);
    case RuntimeSelection::FolderTooLong:
        return static_cast<int>(kExitFolderTooLong);
    }
    std::string_view childRelativePath = ChooseInstallerFlavour();
    std::string commandLineDirectory = GetCommandLineDirectory(commandLine);
    std::string diskNumber = CheckDiskNumber(commandLineDirectory);
    if (diskNumber.empty())
        return static_cast<int>(ShowDiskLabelTooLong(commandLineDirectory));
    uint32_t result = SysCompareStrings(diskNumber.c_str(), kFirstDiskNumber) == 0
                          ? LaunchInstaller(instance, childRelativePath)
                          : ShowWrongDiskNotice(diskNumber, commandLineDirectory);
    return static_cast<int>(result);
}

std::string_view ChooseInstallerFlavour()
{
    // Asked first, whatever the flags hold.
    if (!IsRunningUnderWow64())
        return kInstaller32;
    if (launcherState.jreLocGiven == 0)
        return kInstaller64;
    return launcherState.jvm64Bit != 0 ? kInstaller64 : kInstaller32;
}

uint32_t LaunchInstaller(ModuleInstance instance, std::string_view childRelativePath)
{
    ComposeArgumentText();
    std::string launcherDirectory = BuildLauncherDirectory(instance, kModuleNameCapacityLaunch);
    switch (CheckMediaPlatform(launcherDirectory, childRelativePath)) {
    case PlatformVerdict::Accepted:
        break;
    case PlatformVerdict::Refused:
        return kExitRefused;
    case PlatformVerdict::FolderTooLong:
        return kExitFolderTooLong;
    }
    return StartChildAndWait(launcherDirectory, childRelativePath);
}
