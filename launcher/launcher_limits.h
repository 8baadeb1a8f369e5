#pragma once
#include <cstddef>

// Longest folder or file path the launcher takes (characters); a longer one is refused, never cut.
inline constexpr size_t kLauncherPathMax = 1023;
// Largest runner argument vector, all strings with their terminators (bytes).
inline constexpr size_t kLauncherCommandLineMax = 32768;
// Largest translation patch and settings file read (16 MiB).
inline constexpr unsigned long long kLauncherSmallFileMax = 0x1000000;
// Most of run.log read back for the box shown when the runner failed: its last 4 KiB.
inline constexpr size_t kLauncherLogTailMax = 4096;
// Lines of it the box shows, and characters of each line.
inline constexpr size_t kLauncherLogTailLines = 6;
inline constexpr size_t kLauncherLogLineMax = 200;
