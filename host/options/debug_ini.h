#pragma once
// debug.ini in the data folder: a few developer keys, "key = value" a line.
#include <istream>
#include <string>
#include <vector>

constexpr size_t DEBUG_INI_LINE_MAX = 255;
// Largest debug.ini read: 256 lines of the longest length (with CR LF) for its four keys.
constexpr size_t DEBUG_INI_FILE_MAX = 256 * (DEBUG_INI_LINE_MAX + 2);

struct DebugIni {
    bool exists = false;           // the file was there (also turns on the "[AUDIO-Q]" line)
    int port = 0;                  // read, no effect
    double target_fps = 0.0;       // 0 = not given
    bool pacing_given = false;
    std::string pacing;
    bool interlace_display_given = false;
    std::string interlace_display;
    std::vector<std::string> warnings; // lines refused while reading
};

// Reads the keys from an open stream (marks it as existing).
DebugIni debug_ini_read(std::istream& in);

// Reads the file at `path`; a missing file gives a record with exists = false, and so does one
// larger than DEBUG_INI_FILE_MAX (with a warning).
DebugIni debug_ini_load(const std::string& path);
