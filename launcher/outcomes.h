// How a run ends: the exit codes the launcher decides itself, and the two
// message boxes that tell the user why. A run shows at most one box.
#pragma once

#include <cstdint>

// The wait result of the installer is the exit code otherwise.
inline constexpr uint32_t kExitRefused = 1;
inline constexpr uint32_t kExitNoticeNoLibrary = 0xE0070001u;
inline constexpr uint32_t kExitNoticeNoString = 0xE0070002u;
inline constexpr uint32_t kExitNoticeEmpty = 0xE0070003u;
// The product installer could not be started at all.
inline constexpr uint32_t kExitInstallerNotStarted = 0xE0070004u;

// Message box style: OK button and the exclamation-mark icon.
inline constexpr uint32_t kBoxStyle = 0x30u;
inline constexpr const char* kNoticeTitle = "TamvexKit";
inline constexpr const char* kErrorTitle = "ERROR";

// Both return when the user has closed the box; its answer is not used.
void ShowNotice(const char* text);
void ShowErrorBox(const char* text);
