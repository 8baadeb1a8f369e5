#pragma once
// Input scripts: pad presses, waits, RAM assertions and pokes, and requests to the runner.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int INPUT_SCRIPT_MAX = 4096;
// Longest line, not counting the CR of a CRLF end.
constexpr size_t INPUT_SCRIPT_LINE_MAX = 255;
// Largest script file read: the most directives at the longest line (with CR LF) take about
// 1 MiB; four times that leaves room for comments and blank lines.
constexpr size_t INPUT_SCRIPT_FILE_MAX = 4 * INPUT_SCRIPT_MAX * (INPUT_SCRIPT_LINE_MAX + 2);

enum InputScriptKind : uint32_t {
    IS_WAIT, IS_HOLD, IS_RELEASE, IS_PRESS, IS_ASSERT_RAM8, IS_WAIT_RAM8, IS_ASSERT_RAM16, IS_WAIT_RAM16,
    IS_WRITE_RAM8, IS_WRITE_RAM16, IS_WRITE_RAM32, IS_WRITE_CPU_A7, IS_RESTART_GAME, IS_SCREENSHOT, IS_SAVE_STATE,
    IS_LOAD_STATE, IS_DUMP_RAM, IS_DUMP_VRAM, IS_EXIT,
};

// What the runner carries out after each call, in this order: save, load, restart, screenshot,
// RAM dump, VRAM dump, exit. Taking them empties the slots.
struct InputScriptRequests {
    std::string save_state, load_state, screenshot, ram_dump, vram_dump;
    uint32_t restart_address = 0; // 0: none
    bool exit = false;
    int exit_code = 0;
};

// Clears everything (the runner does this before loading).
void input_script_reset();
// Loads a script file; false with a message on the first bad line or for a file larger than
// INPUT_SCRIPT_FILE_MAX (the script stays inactive).
bool input_script_load(const std::string& path);
bool input_script_parse_line(const std::string& line, int line_number);
// Removes what writes killed before their rename left of the files any script's SAVE_STATE,
// SCREENSHOT, DUMP_RAM and DUMP_VRAM directives write inside the user folder: the temporaries of
// processes that no longer run, of every name, in the user folder and its subfolders (the first
// INPUT_SCRIPT_SWEEP_FOLDERS folders, at most INPUT_SCRIPT_SWEEP_DEPTH levels down, no link
// followed). Whatever script, if any, is loaded; the runner calls it once at start.
constexpr unsigned INPUT_SCRIPT_SWEEP_DEPTH = 8;
constexpr unsigned INPUT_SCRIPT_SWEEP_FOLDERS = 64;
void input_script_remove_stale_files();
bool input_script_active();
// True while a SCREENSHOT directive is still to run (it takes the presented picture).
bool input_script_screenshot_ahead();
int input_script_count();
// After every frame; `frame` is the number of frames run so far (1 on the first call).
void input_script_run_frame(uint64_t frame);
InputScriptRequests input_script_take_requests();
// Forced buttons of a player (0-5) for the next frame's input, and whether the player is scripted.
uint8_t input_script_forced(int player);
bool input_script_scripted(int player);
