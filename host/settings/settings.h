#pragma once
// settings.ini: the player's configuration, read once at start-up; never written by the runner.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "host/input/input_config.h"

constexpr size_t SETTINGS_LINE_MAX = 511;
// Largest settings.ini read: 2048 lines of the longest length, many times every key of every
// section written out at its longest.
constexpr size_t SETTINGS_FILE_MAX = 2048 * (SETTINGS_LINE_MAX + 1);
// [video] widescreen_cells: the margin per side a replay report can play back.
constexpr int32_t WIDESCREEN_CELLS_MIN = 1;
constexpr int32_t WIDESCREEN_CELLS_MAX = 4096;

struct RunnerSettings {
    // [video]
    int32_t window_scale = 2;
    int32_t fullscreen = 0;          // 0 window, 1 desktop size, 2 exclusive
    int32_t linear_filter = 0;
    int32_t internal_scale = 1;      // 1..64
    int32_t integer_scale = 0;
    int32_t widescreen = 0;
    int32_t widescreen_cells = 8;    // 1..4096
    int32_t presentation_rate = 0;   // 0, 120, 144 or -1
    // [audio]
    int32_t volume = 100;
    int32_t bypass_filter = 0;
    int32_t frequency = 48000;       // 32000, 32040, 44100 or 48000
    // [launcher]
    int32_t skip_launcher = 0;
    // [mods.widescreen]
    int32_t widescreen_mod_enabled = 0;
    int32_t widescreen_mod_aspect = 0; // 0 adaptive/fit, 1 16:9, 2 21:9, 3 32:9
    // [rewind]
    int32_t rewind_enabled = 1;
    int32_t rewind_depth = 60;
    int32_t rewind_interval = 6;
    // [mods.diagnostics]
    int32_t diagnostics_enabled = 1;
};

// Without leading blanks and tabs and without trailing blanks, tabs, CR and LF.
std::string_view settings_trim(std::string_view text);

// 0 for "adaptive", 0..3 for "fit", "16:9", "21:9", "32:9", -1 otherwise.
int aspect_index(std::string_view name);

// Reads settings over the values already in `settings` and `players`. Lines that cannot be
// used as written are skipped with a line in `warnings` (when given), which shows bytes that
// are not printable as \xNN. A key given twice takes its later value, and says so.
void settings_read(std::istream& in, RunnerSettings& settings, PlayerInputConfig (&players)[INPUT_PLAYERS],
                   std::vector<std::string>* warnings = nullptr);

// 1 when the file was opened (and read), 0 when not (nothing changed). A folder, a FIFO or a file
// larger than SETTINGS_FILE_MAX is named in `warnings` and not read.
int settings_load(const std::string& path, RunnerSettings& settings, PlayerInputConfig (&players)[INPUT_PLAYERS],
                  std::vector<std::string>* warnings = nullptr);
