// Korvrun's main program: the steps of a start, the frame loop and the end, all on the SDL main
// thread (which becomes the scheduler fiber).
#define SDL_MAIN_HANDLED

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "game/game_routines.h"
#include "host/audio/audio_output.h"
#include "host/audio/wav_capture.h"
#include "host/hd/hd_gpu.h"
#include "host/hd/hd_pack.h"
#include "host/main/event_pump.h"
#include "host/main/frame_loop.h"
#include "host/main/frame_tick.h"
#include "host/main/logical_size.h"
#include "host/main/run_end.h"
#include "host/main/runner.h"
#include "host/main/runner_display.h"
#include "host/main/runner_image.h"
#include "host/main/runner_replay.h"
#include "host/main/user_folder_sweep.h"
#include "host/present/present.h"
#include "persist/diag/dumps.h"
#include "persist/menu/state_menu.h"
#include "persist/probe/rb_probe.h"
#include "persist/replay/feedback_replay.h"
#include "persist/rewind/rewind.h"
#include "persist/script/input_script.h"
#include "persist/snapshot/machine_sections.h"
#include "persist/sram/sram.h"
#include "persist/state/state_file.h"
#include "persist/state/user_folder.h"
#include "platform/end_claim.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/user_folder_lock.h"
#include "port/hook/port_game_hook.h"
#include "port/restart/restart_point.h"
#include "runtime/colour/colour.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/diag/crash_log.h"
#include "runtime/evidence/evidence.h"
#include "runtime/fiber/fiber.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"
#include "runtime/machine/state_hash.h"
#include "runtime/sound/engine_worker.h"
#include "runtime/sound/fm_shadow.h"
#include "runtime/sound/mixer.h"

namespace {

constexpr size_t EXE_DIR_MAX = 511;

// The user folder for the files the machine core keeps (evidence, interpreter fallbacks).
std::string user_folder_value;
const char* user_folder_entry() { return user_folder_value.empty() ? nullptr : user_folder_value.c_str(); }

void probe_run_tick(const uint8_t input[20])
{
    TickInputFrame frame;
    std::memcpy(&frame, input, sizeof frame);
    run_guest_frame(&frame, nullptr, nullptr);
}

// The interpreted-PC coverage file of --exec-coverage-out.
void write_exec_coverage(const std::string& path)
{
    FILE* f = held_fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "[EXECCOV] cannot open '%s' for writing\n", path.c_str());
        return;
    }
    std::fputs("# executed-PC coverage from the Tier-3 interpreter (m68k_interp). One word-aligned address per line.\n", f);
    std::fprintf(f,
                 "# force_interp=%d \u2014 with GENESIS_FORCE_INTERP=1 this is the\n# complete set for the run; "
                 "otherwise it is floor capsules only.\n",
                 glue_force_interp_enabled());
    const uint8_t* bits = interp_coverage();
    if (!bits) {
        std::fclose(f);
        std::fprintf(stderr,
                     "[EXECCOV] nothing was interpreted this run; '%s' has no addresses. Set GENESIS_FORCE_INTERP=1 "
                     "to interpret the whole program.\n",
                     path.c_str());
        return;
    }
    long count = 0;
    for (uint32_t byte = 0; byte < INTERP_COVERAGE_BYTES; ++byte)
        for (uint32_t bit = 0; bit < 8; ++bit)
            if (bits[byte] & (1u << bit)) {
                std::fprintf(f, "%06X\n", (byte * 8 + bit) * 2);
                ++count;
            }
    std::fclose(f);
    std::fprintf(stderr, "[EXECCOV] wrote %ld executed PCs to %s\n", count, path.c_str());
}

void print_presentation_line(const Runner& r)
{
    if (r.settings.presentation_rate != 0)
        std::fprintf(stderr, "[presentation] guest_ticks=%u presents=%llu interpolated=%llu counter_frequency=%llu\n",
                     r.frames, static_cast<unsigned long long>(r.presents), 0ull,
                     static_cast<unsigned long long>(r.frequency));
}

// The input script's exit directive (asked where the frame loop met it): the run ends with the
// script's code, through the end every other way of ending takes.
int script_exit(Runner& r)
{
    if (r.present_trace)
        std::fclose(r.present_trace);
    r.present_trace = nullptr;
    print_presentation_line(r);
    host_timing_report(r.timing, stderr);
    std::fprintf(stderr, "[input_script] exiting per script directive (code=%d)\n", r.script_code);
    return run_end_on_main([&] { return r.script_code; });
}

void print_usage(FILE* to, const char* program)
{
    std::fprintf(to, "Usage: %s <rom.bin>  (or install zenity/kdialog for a file picker)\n", program);
}

int fail(const char* message, int code)
{
    std::fputs(message, stderr);
    return code;
}

// Held for the whole run; the kernel drops it when the process ends, however it ends.
FolderLock user_folder_lock;

// One runner per user folder: a second one would load the same battery RAM and slots and write
// its own over the first's. Refused before it changes anything there. `handed_fd`: the launcher's
// lock of the folder, taken over.
bool take_user_folder_lock(const std::string& folder, int handed_fd)
{
    user_folder_lock = folder_lock_take(folder, handed_fd);
    if (user_folder_lock.state == FolderLockState::held)
        return true;
    if (user_folder_lock.state == FolderLockState::in_use && user_folder_lock.holder > 0)
        std::fprintf(stderr, "the user folder %s is in use by another Korvrun (process %ld); only one may run on it\n",
                     folder.c_str(), static_cast<long>(user_folder_lock.holder));
    else if (user_folder_lock.state == FolderLockState::in_use)
        std::fprintf(stderr, "the user folder %s is in use by another Korvrun; only one may run on it\n",
                     folder.c_str());
    else
        std::fprintf(stderr,
                     "the user folder %s cannot be locked (%s); without the lock another runner could "
                     "write over this one's saves\n",
                     folder.c_str(), user_folder_lock.why.c_str());
    return false;
}

SDL_Renderer* create_renderer(Runner& r, uint32_t flags)
{
    SDL_Renderer* renderer = nullptr;
    const char* saved = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const std::string saved_value = saved ? saved : "";
    if (r.opengl_wanted && !r.env.sdl_render_driver_set &&
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "opengl", SDL_HINT_DEFAULT)) {
        renderer = SDL_CreateRenderer(r.window, -1, flags);
        if (saved)
            SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, saved_value.c_str(), SDL_HINT_DEFAULT);
        else
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        if (!renderer)
            renderer = SDL_CreateRenderer(r.window, -1, flags);
    } else {
        renderer = SDL_CreateRenderer(r.window, -1, flags);
    }
    if (!renderer)
        renderer = SDL_CreateRenderer(r.window, -1, SDL_RENDERER_ACCELERATED);
    return renderer;
}

// KORV_TEST_HEAP_SHIFT=<bytes> (tests): heap blocks held for the whole run, so that every later
// heap block lies elsewhere than in a run without them (a save state must not depend on it).
void shift_heap_for_tests()
{
    const char* v = std::getenv("KORV_TEST_HEAP_SHIFT");
    if (!v || !*v)
        return;
    const unsigned long long want = std::min(std::strtoull(v, nullptr, 10), 256ull << 20);
    constexpr size_t PIECE = 16 * 1024; // below the threshold where blocks get mappings of their own
    static std::vector<void*> held;
    for (unsigned long long got = 0; got < want; got += PIECE)
        if (void* p = std::malloc(PIECE)) {
            std::memset(p, 0xA5, PIECE);
            held.push_back(p);
        }
    if (void* big = std::malloc(static_cast<size_t>(want) + 1)) // and one mapping of its own
        held.push_back(big);
}

// A step of the start: the exit code the run ends with there, or nothing to go on.
using Stop = std::optional<int>;

// The process itself, before anything else: signals, a test's seams, the end's watch.
Stop set_up_process()
{
    // A write to a closed pipe or socket (standard error's reader gone, a display's server killed)
    // fails as a write; what the runner starts gets SIGPIPE at its default.
    std::signal(SIGPIPE, SIG_IGN);
    // A parent that ignores SIGCHLD would leave the file dialog no exit status to wait for.
    std::signal(SIGCHLD, SIG_DFL);
    // A test's fault injection is said before any other line; a text the seam does not take
    // stops the start as an option error.
    {
        std::string seam;
        if (!file_replace_inject_error_from_environment(&seam))
            return fail((seam + "\n").c_str(), 2);
        if (!seam.empty())
            std::fprintf(stderr, "[seam] %s\n", seam.c_str());
    }
    {
        std::string times;
        if (!run_end_times_from_environment(&times))
            return fail((times + "\n").c_str(), 2);
        if (!times.empty())
            std::fprintf(stderr, "[seam] %s\n", times.c_str());
    }
    shift_heap_for_tests();
    run_end_start();
    return std::nullopt;
}

// The executable's and the user's folders, and what the environment asks.
Stop find_folders(Runner& r)
{
    r.exe_dir = platform_executable_dir();
    if (r.exe_dir.empty())
        r.exe_dir = "./";
    if (r.exe_dir.size() > EXE_DIR_MAX)
        return fail("executable folder path is too long\n", 1);
    r.env = read_runner_environment([](const char* name) { return std::getenv(name); });
    // Only for this process: what it starts gets neither the lock nor its number.
    ::unsetenv(FOLDER_LOCK_FD_VARIABLE);
    if (r.env.user_dir_bad)
        return fail("GENESIS_USER_DIR must be an absolute directory path\n", 1);
    r.data_dir = r.env.user_dir.empty() ? r.exe_dir : r.env.user_dir;
    {
        // A user folder that is not a folder or is missing would lose every save of the run (as
        // one that takes no new file, seen below).
        struct stat st {};
        const bool found = ::stat(r.data_dir.c_str(), &st) == 0;
        if ((found && !S_ISDIR(st.st_mode)) || (!found && errno == ENOTDIR)) {
            std::fprintf(stderr, "the user folder %s is not a folder; no save could be kept there\n",
                         r.data_dir.c_str());
            return 1;
        }
        if (!found) {
            std::fprintf(stderr, "the user folder %s cannot be used (%s); no save could be kept there\n",
                         r.data_dir.c_str(), std::strerror(errno));
            return 1;
        }
    }
    // A handed descriptor of any other folder is closed at once (its folder is not held all run
    // long), before any other thread could open a file under its number.
    r.env.user_dir_lock_fd = folder_lock_vet_handed(r.data_dir, r.env.user_dir_lock_fd);
    // The build fingerprint (a hash of the whole executable) is worked out beside the start-up.
    evidence_build_fingerprint_start();
    persist_set_user_prefix(r.data_dir);
    user_folder_value = r.data_dir;
    return std::nullopt;
}

// The bindings and the command line; --help ends the run here.
Stop read_command_line(Runner& r, int argc, char** argv, OptionsResult& parsed)
{
    input_default_bindings(r.input.players);
    parsed = parse_runner_options(argc, argv);
    for (const std::string& note : parsed.notes)
        std::fputs(note.c_str(), stderr);
    if (parsed.exit_code != 0)
        return fail(parsed.error.c_str(), parsed.exit_code);
    if (parsed.options.help) {
        print_usage(stdout, r.program);
        return 0;
    }
    return std::nullopt;
}

// The user folder's lock, taken once the command line is read (its usage and its errors need no
// folder), and the folder bound for every file the run keeps.
Stop lock_user_folder(Runner& r, const OptionsResult& parsed)
{
    // A replay is refused before the folder beside the executable is taken.
    if (!parsed.options.replay_report_path.empty() && r.env.user_dir.empty())
        return fail("Replay requires an isolated GENESIS_USER_DIR; set GENESIS_USER_DIR to a folder of its own for "
                    "the replay\n",
                    1);
    // Once the command line is read (its usage and its errors need no folder).
    if (!take_user_folder_lock(r.data_dir, r.env.user_dir_lock_fd))
        return 1;
    // A handed descriptor not taken over (the folder was replaced since it was checked) is closed.
    if (r.env.user_dir_lock_fd > STDERR_FILENO && r.env.user_dir_lock_fd != user_folder_lock.fd)
        ::close(r.env.user_dir_lock_fd);
    // From here on every file of the folder goes to the folder locked, whatever becomes of its path.
    held_folder_bind(r.data_dir, user_folder_lock.fd);
    return std::nullopt;
}

// With the lock held: the folder's checks and sweep, the options and settings.ini over the defaults.
Stop prepare_user_folder(Runner& r, const OptionsResult& parsed)
{
    // Only with the lock held: a refused runner writes nothing in the folder.
    if (!file_replace_folder_writable(r.data_dir)) {
        std::fprintf(stderr, "the user folder %s cannot be written (%s); no save could be kept there\n",
                     r.data_dir.c_str(), std::strerror(errno));
        return 1;
    }
    folder_lock_name_holder(user_folder_lock, r.data_dir);
    user_folder_remove_stale(r.data_dir, r.env.screenshot_at_exit);
    r.options = parsed.options;
    r.input.script_start_frame = r.options.script_start_frame;
    r.input.script_right_frame = r.options.script_right_frame;
    if (r.options.fresh_evidence)
        evidence_request_fresh();
    // settings.ini over the defaults.
    std::vector<std::string> warnings;
    settings_load(r.data_dir + "settings.ini", r.settings, r.input.players, &warnings);
    for (const std::string& w : warnings)
        std::fputs(w.c_str(), stderr);
    return std::nullopt;
}

// The image and its identity, then what the image brings (a replay's mods, the script, symbols).
Stop load_image(Runner& r, std::string& image_path)
{
    const RunnerOptions& o = r.options;
    image_path = r.options.image_path;
    if (image_path.empty()) {
        image_path = image_from_dialog();
        if (image_path.empty()) {
            print_usage(stderr, r.program);
            return 1;
        }
    }
    size_t image_size = 0;
    int code = 0;
    if (!read_image(image_path, image_size, code))
        return code;
    if (!image_identity_ok(image_size, r.image_crc))
        return fail("Start the game through Korvantis (the launcher): it makes the translated image kv-tr.md from "
                    "your own cartridge image.\n",
                    1);
    // The evidence files' image hash, beside the start-up and before the game patches the ROM.
    evidence_image_hash_start(rom_image, IMAGE_SIZE);
    // A diagnostic replay puts the recorded mod settings back before anything reads them.
    if (!o.replay_report_path.empty() && !replay_restore_mods(o.replay_report_path.c_str()))
        return fail("[feedback-replay] cannot restore recorded mods\n", 1);
    input_script_reset();
    // What the script writes was swept with the rest, whatever it names.
    if (!o.input_script_path.empty())
        input_script_load(o.input_script_path);
    {
        const size_t cut = image_path.find_last_of("/\\");
        const std::string symbols =
            (cut == std::string::npos ? std::string() : image_path.substr(0, cut + 1)) + "annotations_from_disasm.csv";
        const int count = crash_report_load_symbols(symbols.c_str());
        if (count > 0)
            std::fprintf(stderr, "[crash_report] loaded %d symbols from %s\n", count, symbols.c_str());
    }
    return std::nullopt;
}

// SDL and controllers. Without a display the run would go on unseen: refused instead.
Stop open_display(Runner& r)
{
    if (const std::string none = runner_display_missing(); !none.empty())
        return fail(none.c_str(), 1);
    SDL_SetMainReady();
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint("SDL_WINDOWS_DPI_SCALING", "1");
    // From here on a display that goes away ends the run in order, SDL's start included.
    run_end_watch_display(r.options.benchmark());
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the end signals are watched above
    // The video first: a driver asked for by name that reaches no display is said as where none is.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (const std::string none = runner_display_not_started(SDL_GetError()); !none.empty())
            return fail(none.c_str(), 1);
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    // SDL falls back to a driver that shows nothing when the display named cannot be opened.
    if (const std::string none = runner_display_unseen(); !none.empty()) {
        SDL_Quit();
        return fail(none.c_str(), 1);
    }
    r.devices.open_all(stderr);
    return std::nullopt;
}

// The window, its renderer and texture (`vsync`: the renderer's).
Stop open_window(Runner& r, int& vsync)
{
    const RunnerOptions& o = r.options;
    presentation_read_settings(r.settings.widescreen_mod_enabled != 0, r.settings.widescreen_cells, stderr);
    const int scale = std::clamp(r.settings.window_scale, 1, 8);
    int width = 320 * scale;
    const int height = 224 * scale;
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= (o.benchmark() || r.env.start_hidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    hd_settings_apply(r.env);
    r.hd_available = hd_scale != 0;
    if (r.hd_available && !hd_frame_init())
        std::fprintf(stderr, "[HD] no memory for the HD frame\n");
    width += 2 * static_cast<int>(hd_margin_columns) * scale;
    if (!o.benchmark()) {
        if (r.settings.fullscreen == 2)
            flags |= SDL_WINDOW_FULLSCREEN;
        else if (r.settings.fullscreen == 1)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    r.window = SDL_CreateWindow(GAME_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!r.window) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return 1;
    }
    std::fprintf(stderr, "[VIDEO] window %dx%d (%s)\n", width, height, "4:3");
    pump_watch_window(r.window);

    // Renderer and texture. (There is no Direct3D here, so no driver is preferred.)
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, r.settings.linear_filter ? "1" : "0");
    r.internal_scale = r.settings.internal_scale >= 1 && r.settings.internal_scale <= 64 ? r.settings.internal_scale : 1;
    if (r.env.internal_scale)
        r.internal_scale = *r.env.internal_scale;
    r.opengl_wanted = r.internal_scale > 1 || r.env.internal_scale_set;
    const bool unpaced = o.benchmark() || o.runtime_uncapped;
    r.renderer = create_renderer(r, unpaced ? SDL_RENDERER_ACCELERATED
                                            : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r.renderer) {
        std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
        return 1;
    }
    if (unpaced)
        SDL_RenderSetVSync(r.renderer, 0);
    SDL_RendererInfo info{};
    const bool have_info = SDL_GetRendererInfo(r.renderer, &info) == 0;
    vsync = have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0;
    std::fprintf(stderr, "%s name=%s vsync=%d\n", o.benchmark() ? "TANDREL_BENCHMARK_RENDERER" : "[VIDEO] renderer",
                 have_info && info.name ? info.name : "(unknown)", vsync);
    logical_size_inputs.integer_scale = r.settings.integer_scale != 0;
    logical_size_inputs.hd_margin_columns = hd_scale != 0 ? static_cast<int>(hd_margin_columns) : 0;
    presentation_raw_width = 320;
    presentation_raw_height = 224;
    presentation_set_logical_size(r.renderer);
    r.texture = SDL_CreateTexture(r.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, TEXTURE_WIDTH,
                                  TEXTURE_HEIGHT);
    if (!r.texture) {
        std::fprintf(stderr, "SDL_CreateTexture: %s\n", SDL_GetError());
        return 1;
    }
    if (!presentation_init())
        return 1;
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    r.texture_filtering = SDL_GetTextureScaleMode(r.texture, &mode) != 0 || mode != SDL_ScaleModeNearest;
    return std::nullopt;
}

// The audio device.
Stop open_audio(Runner& r)
{
    const RunnerOptions& o = r.options;
    if (!o.benchmark()) {
        audio_set_psg_divisor(o.psg_vol_div);
        audio_set_volume_gain(audio_volume_gain(r.settings.volume));
        r.audio_ok = audio_open(audio_device_rate(r.settings.frequency)) == 0;
        if (!r.audio_ok && o.measure_runtime()) {
            std::fputs("--measure-runtime requires a working audio device/mixer\n", stderr);
            SDL_Quit();
            return 2;
        }
    }
    return std::nullopt;
}

// The machine, the game fiber and the sound chips, and the battery RAM.
Stop start_machine(Runner& r, const std::string& image_path)
{
    const RunnerOptions& o = r.options;
    machine_reset();
    hd_job_drop();
    if (!game_dispatch_table_build()) {
        SDL_Quit();
        return 1;
    }
    port_install();
    port_host_hold_off(r.notice_gate);
    glue_entries.user_folder = user_folder_entry;
    glue_init_game_fiber(IMAGE_SIZE);
    if (r.opengl_wanted && !hd_jobs_init(true))
        std::fprintf(stderr, "[HD] no memory for the HD frame jobs\n");
    audio_chips_init();
    audio_mixer.bypass = r.settings.bypass_filter ? 1 : 0;
    if (audio_mixer.samples_produced == 0) {
        audio_mixer.fm_blend_pos = audio_mixer.bypass ? audio_mixer.fm_blend_length : 0;
        audio_mixer.psg_blend_pos = audio_mixer.bypass ? audio_mixer.psg_blend_length : 0;
    }
    // Engine worker, colour model, battery RAM window (the image is in ROM now).
    engine_worker_start_shadow(o.benchmark(), fm_shadow.armed);
    {
        const char* screen = std::getenv("GENESIS_SCREEN");
        presentation_settings.colour_model_active = colour_model_setup(screen, stderr);
    }
    bus_setup_sram_window(machine.bus, rom_image, IMAGE_SIZE);
    // A battery RAM path that no write could replace would lose every campaign saved this run.
    if (!sram_load(image_path, r.data_dir)) {
        SDL_Quit();
        return 1;
    }
    return std::nullopt;
}

// debug.ini, the diagnostic outputs, the replay, the cold machine and what the loop starts with.
Stop prepare_loop(Runner& r, int vsync)
{
    const RunnerOptions& o = r.options;
    r.debug_ini = debug_ini_load(r.data_dir + "debug.ini");
    for (const std::string& w : r.debug_ini.warnings)
        std::fputs(w.c_str(), stderr);
    r.display = resolve_display_choices(o, r.debug_ini.exists ? &r.debug_ini : nullptr);
    for (const std::string& note : r.display.notes)
        std::fputs(note.c_str(), stderr);
    logical_size_inputs.interlace_raw = r.display.interlace == InterlaceDisplay::raw;
    glue_pacing_accurate = r.display.pacing == PacingMode::accurate ? 1 : 0;

    // Diagnostic outputs.
    if (o.mem_write_log_given)
        std::fprintf(stderr, "[MEM-WRITE-LOG] failed to arm (spec=%s)\n", o.mem_write_log_spec.c_str());
    if (!o.wav_path.empty())
        wav_capture_start(o.wav_path);
    if (!o.framelog_path.empty() && !frame_log_open(o.framelog_path))
        std::fprintf(stderr, "[framelog] cannot open %s\n", o.framelog_path.c_str());
    if (r.env.yield_log || o.yield_log) {
        const std::string path = yield_log_path(r.env, r.data_dir);
        if (FILE* f = held_fopen(path, "w")) {
            std::fputs("# frame cycle_acc v_vblank_count vbla_routine\n", f);
            sched.yield_log = f;
            std::fprintf(stderr, "[yield-log] writing %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "[yield-log] cannot open %s\n", path.c_str());
        }
    }

    // The feedback replay: recording by default, or the report being played back.
    if (!replay_start(r))
        return 1;

    // The cold machine.
    {
        rb_state_install_machine_sections();
        rb_probe_hooks.run_tick = probe_run_tick;
        rb_probe_hooks.rewind_menu_open = rewind_menu_open;
        rb_probe_hooks.state_menu_move = state_menu_move;
        rb_probe_hooks.state_menu_selection = [] { return state_menu.selection; };
        rb_probe_hooks.state_menu_confirm = state_menu_confirm;
        rb_probe_hooks.audio_reset = audio_reset;
        const uint64_t size = rb_state_size();
        size_t length = 0;
        if (size > 0) {
            try {
                r.cold_snapshot.resize(static_cast<size_t>(size));
                length = rb_state_checkpoint(r.cold_snapshot.data(), r.cold_snapshot.size());
            } catch (const std::bad_alloc&) {
                length = 0;
            }
        }
        r.cold_snapshot.resize(length);
        if (length == 0)
            std::fprintf(stderr, "[session] could not capture the cold machine; rematch will be refused\n");
    }

    // Pump, fast-forward ceiling, rewind, audio running.
    pump_create(r.window);
    r.ff_ceiling = r.env.ff_ceiling;
    rewind_setup(rewind_config(r.settings.rewind_enabled, r.settings.rewind_depth, r.settings.rewind_interval,
                               rewind_process_env));
    state_load_hooks.rewind_reset = rewind_reset;
    state_load_hooks.audio_reset = audio_reset;
    state_native_hooks.port_save = restart_point_state_save;
    state_native_hooks.port_load = restart_point_state_load;
    audio_set_running(!o.turbo);

    // Loop preparation.
    host_timing_clear(r.timing);
    r.frequency = PACER_COUNTER_FREQUENCY;
    pacer_schedule_init(r.pacer, r.frequency, r.display.target_fps);
    r.desired_vsync = vsync;
    {
        const OutsideWait call("reading the display's refresh rate");
        SDL_DisplayMode shown{};
        const int hz = SDL_GetWindowDisplayMode(r.window, &shown) == 0 && shown.refresh_rate > 0 ? shown.refresh_rate : 60;
        r.refresh_ticks = r.frequency / static_cast<uint64_t>(hz);
    }
    r.previous_turbo = o.turbo;
    if (!r.env.present_trace.empty()) {
        r.present_trace = held_fopen(r.env.present_trace, "w");
        if (r.present_trace)
            std::fputs("guest_tick,present,phase,interpolated,counter,hash\n", r.present_trace);
    }
    if (o.benchmark() || o.measure_runtime())
        r.bench_start = benchmark_stamp_take(now_ticks());
    return std::nullopt;
}

// What the loop's end reports, then the run's end; its exit code.
int end_the_run(Runner& r, bool parked)
{
    const RunnerOptions& o = r.options;
    // From here on every wait of the end is bounded as after an end signal (the quit and the frame
    // limit asked where they were met).
    run_end_ask(EndAsk::run_end);
    if (r.ended_by_user) {
        const OutsideWait call("hiding the window");
        SDL_HideWindow(r.window);
    }
    if (r.present_trace)
        std::fclose(r.present_trace);
    print_presentation_line(r);
    sram_async_poll();
    host_timing_report(r.timing, stderr);
    if (!r.ended_by_user || r.env.host_timing_dump)
        std::fprintf(stderr, "[session] loop ended: running=%d frame=%u\n", r.running ? 1 : 0, r.frames);
    if (r.env.run_done)
        std::fprintf(stderr, "RUN_DONE frames=%u state=%016llx\n", r.frames,
                     static_cast<unsigned long long>(machine_state_hash()));
    if (!r.env.screenshot_at_exit.empty())
        screenshot_write(r.env.screenshot_at_exit, presented_view(r), FrameView{});
    rb_probe_report();
    if (o.max_frames_given)
        std::fprintf(stderr, "[DONE] %u frames completed\n", r.frames);
    if (o.benchmark() || o.measure_runtime())
        print_benchmark(r);
    if (!(r.ended_by_user && !r.env.host_timing_dump))
        print_counter_lines();
    if (!o.exec_coverage_path.empty())
        write_exec_coverage(o.exec_coverage_path);
    pacer_timer_close(r.pacer_timer);
    frame_log_close();
    if (sched.yield_log) {
        std::fclose(sched.yield_log);
        sched.yield_log = nullptr;
    }
    return run_end_on_main([&] {
        if (!o.replay_report_path.empty() && (replay_failed() || !replay_playback_complete()))
            return 2;
        if (o.measure_runtime() && r.frames != static_cast<uint32_t>(o.measure_runtime_frames))
            return 2;
        if (parked) {
            std::fputs("[GAME] the game had stopped (see the crash report in last_error.log); exit code 2\n", stderr);
            return 2;
        }
        return 0;
    });
}

// SDL's side after the sound device's close, which a display lost from here on skips (the end is
// written).
void close_the_window(Runner& r)
{
    rewind_shutdown();
    if (sched.game_fiber) {
        fiber_destroy(sched.game_fiber);
        sched.game_fiber = nullptr;
    }
    if (fiber_current() == sched.scheduler_fiber)
        sched.scheduler_fiber = nullptr;
    engine_worker_shutdown();
    hd_gpu_shutdown(r.hd_gpu);
    r.hd_gpu = nullptr;
    if (r.hd_texture)
        SDL_DestroyTexture(r.hd_texture);
    if (r.notice_texture)
        SDL_DestroyTexture(r.notice_texture);
    SDL_DestroyTexture(r.texture);
    hd_jobs_shutdown();
    hd_frame_shutdown();
    r.devices.close_all();
    r.quick_save = r.quick_load = false;
    SDL_DestroyRenderer(r.renderer);
    SDL_DestroyWindow(r.window);
    SDL_Quit();
}

} // namespace

// The steps of a start, the loop and the end.
int runner_main(int argc, char** argv)
{
    if (Stop stop = set_up_process())
        return *stop;
    auto runner = std::make_unique<Runner>();
    Runner& r = *runner;
    if (argc > 0 && argv[0])
        r.program = argv[0];
    OptionsResult parsed;
    if (Stop stop = find_folders(r); stop)
        return *stop;
    if (Stop stop = read_command_line(r, argc, argv, parsed); stop)
        return *stop;
    if (Stop stop = lock_user_folder(r, parsed); stop)
        return *stop;
    // What the start sweeps (its own checks, the lock file, every file it owns, the battery RAM) is
    // swept in one reading of each folder, once the battery RAM file is known.
    StaleSweepBatch start_sweep;
    if (Stop stop = prepare_user_folder(r, parsed); stop)
        return *stop;
    std::string image_path;
    if (Stop stop = load_image(r, image_path); stop)
        return *stop;
    int vsync = 0;
    {
        // From SDL's start to the window's first texture the start waits on the display.
        const OutsideWait starting("opening the window");
        if (Stop stop = open_display(r); stop)
            return *stop;
        if (Stop stop = open_window(r, vsync); stop)
            return *stop;
    }
    if (Stop stop = open_audio(r); stop)
        return *stop;
    if (Stop stop = start_machine(r, image_path); stop)
        return *stop;
    start_sweep.finish();
    if (Stop stop = prepare_loop(r, vsync); stop)
        return *stop;

    // The frame loop.
    run_end_game_begun();
    while (frame_iteration(r)) {
    }
    const bool parked = glue_game_parked();
    if (r.env.run_done)
        std::fprintf(stderr, "[VDP] lines rendered: %llu\n", static_cast<unsigned long long>(run_frame_rendered_lines));
    const int ended = r.script_exit ? script_exit(r) : end_the_run(r, parked);
    run_end_teardown([&] { close_the_window(r); });
    return ended;
}

int main(int argc, char** argv) { return runner_main(argc, argv); }
