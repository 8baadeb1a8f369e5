/*
 * Gathers the runner's environment variables into one RunnerEnvironment, looking each up through
 * the function passed in, so a test can supply its own values. A value that cannot be used does
 * not stop the reading: its field keeps the default or takes a marker such as hd_scale 0 or
 * user_dir_bad. The two path helpers at the end join folder and file name from the result.
 */
#include "host/options/environment.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/options/numbers.h"

namespace {

bool non_empty(const char* v) { return v != nullptr && v[0] != '\0'; }

} // namespace

bool user_dir_from_value(const char* value, std::string& out)
{
    // Cleared first, so a refused value leaves no old folder behind.
    out.clear();
    if (!non_empty(value))
        return true;
    size_t n = std::strlen(value);
    // A letter in value[0] means value[1] can be read, at worst as the terminator. The cast is
    // needed because isalpha is undefined for negative char values.
    bool absolute = value[0] == '/' || value[0] == '\\' ||
                    (std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':');
    if (!absolute || n > USER_DIR_MAX)
        return false;
    out = std::string(value) + "/";
    return true;
}

RunnerEnvironment read_runner_environment(const EnvLookup& getenv_fn)
{
    RunnerEnvironment e;
    auto get = [&](const char* name) { return getenv_fn(name); };
    auto text = [&](const char* name) {
        const char* v = get(name);
        return v ? std::string(v) : std::string();
    };

    e.user_dir_bad = !user_dir_from_value(get("GENESIS_USER_DIR"), e.user_dir);
    uint64_t lock_fd = 0;
    // Above INT32_MAX the cast to int would change the number, so the field stays -1.
    if (const char* lf = get("GENESIS_USER_DIR_LOCK_FD"); lf && strict_unsigned(lf, lock_fd) && lock_fd <= INT32_MAX)
        e.user_dir_lock_fd = static_cast<int>(lock_fd);

    const char* yl = get("GENESIS_YIELD_LOG");
    e.yield_log = switch_on(yl);
    // yl is not null here, since switch_on is false for null. "1" just switches the log on;
    // "/tmp/y.log" also names its file.
    if (e.yield_log && std::strcmp(yl, "1") != 0)
        e.yield_log_file = yl;

    // Presence alone counts: an empty HNX_SCRIPT is still set.
    e.start_hidden = get("HNX_SCRIPT") != nullptr && get("HNX_TEST_HIDDEN") != nullptr;

    e.hd_pack = text("GENESIS_HD_PACK");
    const char* hs = get("GENESIS_HD_SCALE");
    if (non_empty(hs)) {
        e.hd_scale_given = true;
        int32_t v = lenient_int(hs);
        e.hd_scale = (v == 2 || v == 4) ? v : 0;
    }
    const char* hm = get("GENESIS_HD_MARGIN");
    if (non_empty(hm))
        e.hd_margin = std::clamp<int32_t>(lenient_int(hm), 0, HD_MARGIN_MAX);

    const char* is = get("GENESIS_INTERNAL_SCALE");
    e.internal_scale_set = is != nullptr;
    uint64_t scale = 0;
    // "65" leaves the number empty while internal_scale_set is true, so a caller can tell a bad
    // value from an unset one.
    if (is && strict_unsigned(is, scale) && scale >= 1 && scale <= 64)
        e.internal_scale = static_cast<int>(scale);
    e.sdl_render_driver_set = get("SDL_RENDER_DRIVER") != nullptr;

    const char* ew = get("GENESIS_ENGINE_WORKERS");
    e.engine_workers_off = ew && (std::strcmp(ew, "off") == 0 || std::strcmp(ew, "0") == 0);

    static const struct {
        const char* name;
        ScreenModel model;
    } screens[] = {{"crt", ScreenModel::crt},
                   {"trinitron", ScreenModel::trinitron},
                   {"composite", ScreenModel::composite},
                   {"linear", ScreenModel::linear}};
    if (const char* sc = get("GENESIS_SCREEN")) {
        // The match is exact: "CRT" leaves raw and an empty screen_name.
        for (const auto& s : screens)
            if (std::strcmp(sc, s.name) == 0) {
                e.screen = s.model;
                e.screen_name = s.name;
            }
    }

    e.rb_digest_every = switch_on(get("GENESIS_RB_DIGEST_EVERY"));
    const char* ff = get("GENESIS_FF_MAX");
    if (ff) {
        double v = lenient_double(ff);
        // "0.5" or unreadable text, which reads as 0, keeps the default ceiling.
        if (v >= 1.0)
            e.ff_ceiling = v;
    }

    e.present_trace = text("GENESIS_PRESENT_TRACE");
    e.run_done = switch_on(get("GENESIS_RUN_DONE"));
    e.screenshot_at_exit = text("GENESIS_SCREENSHOT_AT_EXIT");
    e.host_timing_dump = switch_on(get("GENESIS_HOST_TIMING_DUMP"));
    e.audio_predrc = text("GENESIS_AUDIO_PREDRC");
    e.frame_log = text("GENESIS_FRAME_LOG");
    return e;
}

std::string data_folder_file(const std::string& user_dir, const std::string& exe_dir, const std::string& name)
{
    // No separator is added, so both folders must already end in one, as user_dir does.
    return (user_dir.empty() ? exe_dir : user_dir) + name;
}

std::string yield_log_path(const RunnerEnvironment& env, const std::string& data_folder)
{
    return env.yield_log_file.empty() ? data_folder + "yield_log_native.log" : env.yield_log_file;
}
