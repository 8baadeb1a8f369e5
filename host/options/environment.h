#pragma once
// The environment variables that the runner's main program reads, gathered into one record.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Looks a variable up; nullptr when unset. The runner passes std::getenv.
using EnvLookup = std::function<const char*(const char*)>;

constexpr size_t USER_DIR_MAX = 510;
constexpr double FF_CEILING_DEFAULT = 128.0;
constexpr int HD_SCALE_DEFAULT = 4;
constexpr int HD_MARGIN_MAX = 48;

enum class ScreenModel : int { raw = 0, crt = 1, trinitron = 2, composite = 3, linear = 4 };

struct RunnerEnvironment {
    // GENESIS_USER_DIR: "" = no user folder, else the value with "/" appended.
    std::string user_dir;
    bool user_dir_bad = false;
    int user_dir_lock_fd = -1;      // GENESIS_USER_DIR_LOCK_FD: a descriptor number (-1 = none)

    bool yield_log = false;         // GENESIS_YIELD_LOG switch
    std::string yield_log_file;     // its value when it names a file ("" = the default file)

    bool start_hidden = false;      // HNX_SCRIPT and HNX_TEST_HIDDEN both set

    std::string hd_pack;            // GENESIS_HD_PACK ("" = none)
    bool hd_scale_given = false;    // GENESIS_HD_SCALE non-empty
    int hd_scale = HD_SCALE_DEFAULT; // 2 or 4; 0 for any other value
    std::optional<int> hd_margin;   // GENESIS_HD_MARGIN non-empty, clamped to 0..48

    bool internal_scale_set = false;    // GENESIS_INTERNAL_SCALE set at all
    std::optional<int> internal_scale;  // a whole decimal number 1..64
    bool sdl_render_driver_set = false; // SDL_RENDER_DRIVER

    bool engine_workers_off = false;    // GENESIS_ENGINE_WORKERS "off" or "0"
    ScreenModel screen = ScreenModel::raw;
    std::string screen_name;            // the GENESIS_SCREEN value that chose the model
    bool rb_digest_every = false;
    double ff_ceiling = FF_CEILING_DEFAULT;

    std::string present_trace;          // GENESIS_PRESENT_TRACE
    bool run_done = false;              // GENESIS_RUN_DONE switch
    std::string screenshot_at_exit;     // GENESIS_SCREENSHOT_AT_EXIT
    bool host_timing_dump = false;      // GENESIS_HOST_TIMING_DUMP switch
    std::string audio_predrc;           // GENESIS_AUDIO_PREDRC
    std::string frame_log;              // GENESIS_FRAME_LOG
};

RunnerEnvironment read_runner_environment(const EnvLookup& getenv_fn);

// The user folder from a GENESIS_USER_DIR value: true and `out` set ("" for none) when it is
// usable; false when it is not an absolute folder or is too long.
bool user_dir_from_value(const char* value, std::string& out);

// Data-folder file name: the user folder, or the executable folder while it is empty.
std::string data_folder_file(const std::string& user_dir, const std::string& exe_dir, const std::string& name);

// The yield-log file: the variable's value, or yield_log_native.log in the data folder.
std::string yield_log_path(const RunnerEnvironment& env, const std::string& data_folder);
