#pragma once
// The runner's command line: one pass over the words, then the checks that involve several
// options. The result is a plain record; nothing global is touched.
#include <cstdint>
#include <string>
#include <vector>

// Paths longer than this are refused (never cut).
constexpr size_t RUNNER_PATH_MAX = 4095;

constexpr int RUNNER_EXIT_OPTION_ERROR = 2;
constexpr int PSG_VOL_DIV_DEFAULT = 8;
constexpr int MEASURE_RUNTIME_MAX_FRAMES = 1000000;

struct RunnerOptions {
    uint32_t frame_limit = 0;        // 0 = none
    int32_t benchmark_frames = 0;    // 0 = not under --benchmark
    int32_t measure_runtime_frames = 0;
    bool runtime_uncapped = false;
    bool turbo = false;
    bool help = false;               // --help or -h: print the usage line and stop
    bool max_frames_given = false;

    double target_fps = 0.0;         // 0 = not given
    bool pacing_given = false;
    std::string pacing_mode;
    bool interlace_display_given = false;
    std::string interlace_display;

    std::string image_path;          // empty = none given
    std::string framelog_path;
    std::string input_script_path;
    std::string exec_coverage_path;
    std::string replay_report_path;
    std::string wav_path;
    std::string mem_write_log_spec;
    bool mem_write_log_given = false;

    bool yield_log = false;
    int32_t hash_frames = 0;         // 0 = off
    int32_t snd_dump_frame = 0;      // 0 = off

    int32_t psg_vol_div = PSG_VOL_DIV_DEFAULT;
    int32_t script_start_frame = 0;  // 0 = off
    int32_t script_right_frame = 0;  // 0 = off
    bool fresh_evidence = false;

    bool benchmark() const { return benchmark_frames != 0; }
    bool measure_runtime() const { return measure_runtime_frames != 0; }
};

struct OptionsResult {
    RunnerOptions options;
    int exit_code = 0;               // 0 = go on; RUNNER_EXIT_OPTION_ERROR = refused
    std::string error;               // the refusal text (ends in a line feed)
    std::vector<std::string> notes;  // lines the parse prints on standard error, in order
};

// argv[0] is the program path and is not looked at.
OptionsResult parse_runner_options(int argc, const char* const* argv);

// Pacing mode: 0 "fiber", 1 "accurate".
enum class PacingMode : int { fiber = 0, accurate = 1 };
// Interlace display: 0 tv (half height), 1 raw (full height).
enum class InterlaceDisplay : int { tv = 0, raw = 1 };

constexpr double TARGET_FPS_DEFAULT = 60000.0 / 1001.0;

struct DebugIni;

// The choices that the command line and debug.ini share; each appends its report lines.
struct DisplayChoices {
    PacingMode pacing = PacingMode::fiber;
    InterlaceDisplay interlace = InterlaceDisplay::tv;
    double target_fps = TARGET_FPS_DEFAULT;
    std::vector<std::string> notes;
};

// `current_pacing` is the mode before the choice (fiber unless a replay set it).
DisplayChoices resolve_display_choices(const RunnerOptions& options, const DebugIni* debug_ini,
                                       PacingMode current_pacing = PacingMode::fiber);

const char* pacing_mode_name(PacingMode mode);
