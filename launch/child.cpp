// Starting the product installer and waiting for it.
#include "launch/launch.h"
#include "core/ansi_limits.h"
#include "core/outcomes.h"
#include "core/paths.h"
#include "core/state.h"
#include "core/text.h"
#include "platform/system.h"

namespace {

uint32_t ReportStartFailure(std::string_view childPath, std::string_view reason)
{
    std::string text = "ERROR: The installer could not be started.\n";
    text += ReadablePath(childPath);
    text += "\n";
    text += reason;
    ShowErrorBox(text.c_str());
    return kExitInstallerNotStarted;
}

}  // namespace

std::string FillMessageInserts(std::string_view message, std::string_view value)
{
    std::string filled;
    size_t i = 0;
    while (i < message.size()) {
        bool insert = message[i] == '%' && i + 1 < message.size() && message[i + 1] >= '1' && message[i + 1] <= '9';
        if (!insert) {
            filled += message[i++];
            continue;
        }
        i += 2;
        if (i < message.size() && message[i] >= '0' && message[i] <= '9')
            ++i;  // inserts run up to %99
        // An insert may carry a printf-style format between exclamation marks.
        if (i < message.size() && message[i] == '!') {
            size_t close = message.find('!', i + 1);
            if (close != std::string_view::npos)
                i = close + 1;
        }
        filled += value;
    }
    return filled;
}

const char* WaitReport(uint32_t waitResult)
{
    switch (waitResult) {
    case 0x0:
        return "\nWAIT_OBJECT_0\n";
    case 0x80:
        return "\nWAIT_ABANDONED\n";
    case 0x102:
        return "\nWAIT_TIMEOUT\n";
    case 0xFFFFFFFF:
        return "\nWAIT_FAILED\n";
    default:
        return "...";
    }
}

uint32_t StartChildAndWait(std::string_view launcherDirectory, std::string_view childRelativePath)
{
    std::string_view suffix = launcherState.vendorDrovane != 0 ? kJavaOptionSuffixDrovane : kJavaOptionSuffixDefault;

    std::string childPath;
    if (!JoinWithin(childPath, kChildPathCapacity, {launcherDirectory, childRelativePath})) {
        std::string whole(launcherDirectory);
        whole += childRelativePath;
        return ReportStartFailure(whole, "The path of the installer is longer than 4096 characters.");
    }
    // The command line is passed whole, however long the user's arguments made
    // it, up to what Windows accepts; never cut.
    std::string commandLine;
    if (!JoinWithin(commandLine, kChildCommandLineLimit, {launcherState.argumentText, suffix}))
        return ReportStartFailure(childPath, "The command line is longer than Windows accepts (32766 characters).");

    // Windows refuses a longer application name; Wine answers "File not
    // found" for an installer that is there, or, at about a thousand
    // characters, crashes inside the call. So the call is not made.
    if (TooLongForAnsiCalls(childPath))
        return ReportStartFailure(childPath, InstallerPathTooLongReason(WindowsPathLength(childPath)));
    StartupRecord startup{};
    startup.cb = kStartupRecordSize;
    ProcessHandle process = nullptr;
    if (!SysCreateProcess(childPath.c_str(), commandLine.data(), false, kCreateDefaultErrorMode, nullptr, startup,
                          &process)) {
        uint32_t error = SysGetLastError();
        char reason[512] = {};
        if (SysDescribeError(error, reason, sizeof reason) == 0)
            return ReportStartFailure(childPath, "Windows error " + DecimalText(error) + ".");
        // The system's text names the program as an insert ("%1 is not a
        // valid Win32 application."): that program is the installer.
        return ReportStartFailure(childPath, FillMessageInserts(reason, ReadablePath(childPath)));
    }
    uint32_t waitResult = SysWaitForSingleObject(process, kInfinite);
    SysWriteStdout(WaitReport(waitResult));
    return waitResult;
}
