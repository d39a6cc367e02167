// How a run ends: the exit codes the launcher decides itself, and the two
// message boxes that tell the user why. A run shows at most one box.
#pragma once

#include <cstdint>

// The wait result of the installer is the exit code otherwise.
inline constexpr uint32_t kExitRefused = 1;
// The wrong-disk notice: every one ends the run without an installer, so
// none exits with 0, the code of an installer that ran and ended; the code
// still tells how the notice was made (localized, or English for want of
// a library, of its string 1, or of a composed text).
inline constexpr uint32_t kExitNoticeLocalized = 0xE0070000u;
inline constexpr uint32_t kExitNoticeNoLibrary = 0xE0070001u;
inline constexpr uint32_t kExitNoticeNoString = 0xE0070002u;
inline constexpr uint32_t kExitNoticeEmpty = 0xE0070003u;
// The product installer could not be started at all.
inline constexpr uint32_t kExitInstallerNotStarted = 0xE0070004u;
// The launcher's path or the command line holds characters the ANSI code
// page cannot spell; nothing was run.
inline constexpr uint32_t kExitNotSpellable = 0xE0070005u;
// The installation files lie in a folder whose path leaves the paths of the
// files in it too long for the ANSI calls.
inline constexpr uint32_t kExitFolderTooLong = 0xE0070006u;

// Message box style: OK button and the exclamation-mark icon.
inline constexpr uint32_t kBoxStyle = 0x30u;
inline constexpr const char* kNoticeTitle = "TamvexKit";
inline constexpr const char* kErrorTitle = "ERROR";

// Both return when the user has closed the box; its answer is not used.
void ShowNotice(const char* text);
void ShowErrorBox(const char* text);
