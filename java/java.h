// Where the product installer's Java runtime comes from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"

// FolderTooLong: refused, but at least one runtime folder's path was too
// long for the ANSI calls, so the medium may well ship one.
enum class RuntimeSelection { GoOn, Refused, FolderTooLong };

// Capacities, terminator included. A runtime location that does not fit
// starts no runtime; a probe path that does not fit counts as a runtime
// folder that is not there.
inline constexpr size_t kRuntimeLocationCapacity = 2000;
inline constexpr size_t kProbePathCapacity = 2000;
// Each working text of the version probe: the temporary directory and the
// runtime's command line.
inline constexpr size_t kProbeTextCapacity = 4096;

// The runtime's program, below the runtime location, and what it is asked.
inline constexpr std::string_view kJavaProgram = "\\bin\\java.exe";
inline constexpr std::string_view kVersionArgument = " -version";
// The capture file's name begins with these (GetTempFileNameA takes three).
inline constexpr const char* kCaptureFilePrefix = "jav";
// "-version" answers at once; a runtime that has not ended after this long
// never will, and the launcher must not wait for it for ever.
inline constexpr uint32_t kProbeTimeoutMilliseconds = 60000;

inline constexpr const char* kNoRuntimeMessage =
    "ERROR: Provide the JDK/JRE location while launching the installer.\n"
    "Invoke the setup.exe with -jreLoc <JDK/JRE location absolute path> parameter(s)";

// Sets the runtime flags of launcherState from the command line and, with
// "-jreLoc", from the named runtime's version text; without it, refuses when
// no runtime folder is found on the medium (after the error box).
RuntimeSelection SelectJavaRuntime(std::string_view commandLine, ModuleInstance instance);

// The runtime location the command line names: the word after the first
// "-jreLoc" word, or, when that word begins with a double quote that is
// closed later on the line, the text between the two quotes. Nothing when
// there is no "-jreLoc" word or no word after it.
std::optional<std::string_view> FindRuntimeLocation(std::string_view commandLine);

// Starts program (a path, taken exactly; nothing searched, nothing read by a
// command interpreter) as "<program>" -version with both of its output
// streams captured in a temporary file of the launcher's own, and gives
// back what it wrote, up to the first NUL byte. Empty when it could not be
// started, wrote nothing or did not end within kProbeTimeoutMilliseconds.
// The capture file is removed on every path.
std::string ProbeJavaVersion(std::string_view program);
