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
// The capture file: <temporary folder>\jav<1 to 4 hex digits>.tmp, the form
// GetTempFileNameA gives such names. The launcher names and makes it itself,
// and only as a new file: a name that is taken is passed over, a bounded
// number of times, so a full folder costs nobody's file and little time.
inline constexpr std::string_view kCaptureFilePrefix = "jav";
inline constexpr std::string_view kCaptureFileExtension = ".tmp";
inline constexpr uint32_t kCaptureFileAttempts = 64;
// The longest temporary folder, as GetTempPathA gives it (closing backslash
// included), that Windows documents for temporary file names: MAX_PATH - 14.
// A longer one is not used at all.
inline constexpr size_t kTempFolderLimit = 246;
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

// The runtime's program below a location: location and "\bin\java.exe",
// except that a location of one separator alone (the root of the current
// drive) gives "\bin\java.exe": two separators at its start would make the
// path a network name. Empty when it does not fit kProbeTextCapacity.
std::string RuntimeProgramOf(std::string_view location);

// The capture file of the unique number, in folder (as GetTempPathA gives it).
std::string CaptureFileName(std::string_view folder, uint32_t unique);

// Starts program (a path, taken exactly; nothing searched, nothing read by a
// command interpreter) as "<program>" -version with both of its output
// streams captured in a temporary file of the launcher's own, and gives
// back what it wrote, up to the first NUL byte. Empty when it could not be
// started, wrote nothing or did not end within kProbeTimeoutMilliseconds;
// a program path too long for CreateProcessA, or a temporary folder too
// long or too full for a capture file, starts nothing. The capture file is
// removed on every path once made.
std::string ProbeJavaVersion(std::string_view program);
