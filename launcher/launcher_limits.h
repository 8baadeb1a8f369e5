#pragma once
#include <cstddef>

// Longest folder or file path the launcher takes (characters); a longer one is refused, never cut.
inline constexpr size_t kLauncherPathMax = 1023;
// Largest runner argument vector, all strings with their terminators (bytes).
inline constexpr size_t kLauncherCommandLineMax = 32768;
// Largest translation patch and settings file read (16 MiB).
inline constexpr unsigned long long kLauncherSmallFileMax = 0x1000000;
// Most of run.log read back for the box shown when the runner failed: its last 64 KiB (room for
// the libraries' warnings after the runner's own reason).
inline constexpr size_t kLauncherLogTailMax = 65536;
// Lines of it the box shows, and characters of each line but the runner's reason (a box line:
// kLauncherBoxLineMax).
inline constexpr size_t kLauncherLogTailLines = 6;
inline constexpr size_t kLauncherLogLineMax = 100;
// Paths in the lines are shortened (the data folder named by its last name, another path longer
// than kLauncherPathShown characters in its middle); the reason is shown whole, and only a reason
// still longer than kLauncherReasonMax (three box lines: no reason the runner words) is cut.
inline constexpr size_t kLauncherPathShown = 60;
inline constexpr size_t kLauncherReasonMax = 300;
// Fallback logs (korvantis-run-*.log, made when run.log cannot be) kept in their folder.
inline constexpr size_t kLauncherFallbackLogsKept = 5;
// Characters of a line in a message box; a longer line is wrapped. At 7 to 9 pixels a character
// (the message box's font) the box stays well inside a 1024-pixel-wide screen.
inline constexpr size_t kLauncherBoxLineMax = 100;
