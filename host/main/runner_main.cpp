// Korvrun's main program: start-up, the frame loop and shut-down, all on the SDL main thread
// (which becomes the scheduler fiber).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/input/gamepad_sdl.h"
#include "host/input/input.h"
#include "host/main/event_pump.h"
#include "host/main/frame_control.h"
#include "host/main/frame_tick.h"
#include "host/main/logical_size.h"
#include "host/main/runner_audio.h"
#include "host/options/debug_ini.h"
#include "host/options/environment.h"
#include "host/options/options.h"
#include "host/present/present.h"
#include "host/settings/settings.h"
#include "host/timing/host_timing.h"
#include "persist/snapshot/rb_state.h"
#include "platform/file_dialog.h"
#include "platform/pacer.h"
#include "platform/paths.h"
#include "runtime/bus/bus.h"
#include "runtime/colour/colour.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/fiber/fiber.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/floor/floor.h"
#include "runtime/machine/machine_state.h"
#include "runtime/machine/state_hash.h"
#include "runtime/sound/engine_worker.h"
#include "runtime/sound/fm_shadow.h"
#include "runtime/sound/mixer.h"
#include "runtime/util/crc32.h"
#include "runtime/vdp/render.h"

namespace {

constexpr const char* GAME_TITLE = "Korvantis (English)";
constexpr uint32_t IMAGE_SIZE = 0x300000;
constexpr uint32_t IMAGE_CRC = 0xE74C6E0Fu;
constexpr long IMAGE_SIZE_MAX = 8L * 1024 * 1024;
constexpr size_t EXE_DIR_MAX = 511;
constexpr size_t DIALOG_PATH_MAX = 511;
constexpr int TEXTURE_WIDTH = 512;
constexpr int TEXTURE_HEIGHT = 480;

// The port layer's automatic fast-forward factor. Seam: the port layer sets it; 1 = none.
double auto_fast_forward() { return 1.0; }

// State save and load, the state menu and the rewind ring. Seam: persistence provides them;
// until then the hot keys and pad shortcuts that ask for them do nothing.
bool state_save(const char*) { return false; }
bool state_load(const char*) { return false; }

// Everything the frame loop works with, made by start-up.
struct Runner {
    RunnerOptions options;
    RunnerEnvironment env;
    RunnerSettings settings;
    DisplayChoices display;
    DebugIni debug_ini;
    InputState input;
    SdlInputDevices devices;

    std::string exe_dir;
    std::string data_dir; // the user folder, or the executable folder while it is empty
    const char* program = "Korvrun";

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool texture_filtering = false;
    bool opengl_wanted = false;

    int hd_scale = 0;
    bool hd_available = false;
    bool hd_on = false;
    int hd_margin = 0;

    bool audio_ok = false;
    double ff_ceiling = FF_CEILING_DEFAULT;
    FILE* present_trace = nullptr;
    std::vector<uint8_t> cold_snapshot;

    // Loop results.
    bool running = true;
    bool ended_by_user = false;
    uint32_t frames = 0;
    uint64_t presents = 0;

    // Loop state.
    uint64_t frequency = PACER_COUNTER_FREQUENCY;
    PacerSchedule pacer;
    PacerTimer pacer_timer;
    int desired_vsync = 0;
    int current_vsync = -1;
    uint32_t previous_shortcuts = 0;
    SkipAccumulator skip;
    bool previous_turbo = false;
    HostTimingRing timing{};
    BenchmarkStamp bench_start{};
    bool quick_save = false;
    bool quick_load = false;
    PresentSize size{320, 224};

    int16_t fm_samples[TICK_FM_CAPACITY * 2] = {};
    int16_t psg_samples[TICK_PSG_CAPACITY] = {};
    uint32_t fm_count = 0;
    uint32_t psg_count = 0;
};

bool is_fullscreen(SDL_Window* w)
{
    return (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void toggle_fullscreen(Runner& r)
{
    if (is_fullscreen(r.window))
        SDL_SetWindowFullscreen(r.window, 0);
    else
        SDL_SetWindowFullscreen(r.window, r.settings.fullscreen == 2 ? SDL_WINDOW_FULLSCREEN
                                                                     : SDL_WINDOW_FULLSCREEN_DESKTOP);
    presentation_set_logical_size(r.renderer);
}

std::string slot_file(const Runner& r, int slot)
{
    char name[32];
    std::snprintf(name, sizeof name, "native_save_%d.bin", slot);
    return r.data_dir + name;
}

// One key press of the hot-key table.
void handle_key(Runner& r, const SDL_KeyboardEvent& key, int& menu_request)
{
    const SDL_Keymod mod = static_cast<SDL_Keymod>(key.keysym.mod);
    KeyPress press{key.keysym.scancode, key.repeat != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0,
                   (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
    const HotKeyAction action = hot_key_action(press, r.hd_available);
    switch (action.kind) {
    case HotKeyKind::slot_menu:
        menu_request = MENU_SLOTS;
        break;
    case HotKeyKind::rewind_menu:
        menu_request = MENU_REWIND;
        break;
    case HotKeyKind::quit:
        r.running = false;
        r.ended_by_user = true;
        break;
    case HotKeyKind::fullscreen:
        toggle_fullscreen(r);
        break;
    case HotKeyKind::save_slot:
        state_save(slot_file(r, action.slot).c_str());
        break;
    case HotKeyKind::load_slot:
        state_load(slot_file(r, action.slot).c_str());
        break;
    case HotKeyKind::hd_toggle:
        r.hd_on = !r.hd_on;
        std::fprintf(stderr, "[HD] %s\n", r.hd_on ? "on" : "off (original graphics)");
        break;
    case HotKeyKind::trace_note:
        std::fprintf(stderr, "[CHIP] trace not compiled in (build with GEN_DEV_TRACE=ON)\n");
        std::fprintf(stderr, "[SND] trace not compiled in (build with GEN_DEV_TRACE=ON)\n");
        break;
    case HotKeyKind::none:
        break;
    }
}

// The events of one iteration; false when the iteration ends without a guest frame.
void handle_events(Runner& r, int& menu_request)
{
    SDL_Event e;
    while (pump_poll_event(&e)) {
        switch (e.type) {
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // Seam: the OpenGL HD renderer's context is dropped here once it exists.
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (e.cbutton.which == r.devices.instance(0) && r.input.players[0].pad_type != PAD_TYPE_SIX_BUTTON) {
                if (e.cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER)
                    r.quick_save = true;
                else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER &&
                         !r.devices.button_down(0, SDL_CONTROLLER_BUTTON_BACK))
                    r.quick_load = true;
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            r.devices.open(e.cdevice.which, stderr);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            r.devices.remove(e.cdevice.which, stderr);
            break;
        case SDL_QUIT:
            r.running = false;
            r.ended_by_user = true;
            break;
        case SDL_KEYDOWN:
            handle_key(r, e.key, menu_request);
            break;
        default:
            break;
        }
    }
}

void present_frame(Runner& r)
{
    PresentationBuffers* buffers = presentation_buffers;
    const bool convert = presentation_settings.colour_model_active;
    presentation_raw_height = r.size.height;
    PresentationView view{};
    const uint32_t* pixels = buffers->framebuffer;
    int pitch = PRESENT_PITCH * 4;
    if (presentation_frame_view(&view, PRESENT_PITCH * 4, sizeof buffers->copy, PRESENT_PITCH * 4,
                                convert ? colour_model_convert_row : nullptr)) {
        pixels = view.pixels;
        pitch = view.pitch_bytes;
    } else if (convert) {
        colour_convert_frame(buffers->framebuffer, buffers->copy, r.size.width, r.size.height);
        pixels = buffers->copy;
    }

    presentation_set_logical_size(r.renderer);
    SDL_RenderClear(r.renderer);
    SDL_Rect source{0, 0, r.size.width, r.size.height};
    SDL_Rect whole{0, 0, TEXTURE_WIDTH, TEXTURE_HEIGHT};
    const SDL_Rect& upload = r.texture_filtering ? whole : source;
    // Seam: the OpenGL HD renderer and the tile-pack HD frame draw here once they exist; the
    // native texture is shown until then.
    SDL_UpdateTexture(r.texture, &upload, pixels + upload.y * (pitch / 4) + upload.x, pitch);

    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(r.renderer, &lw, &lh);
    const int m = r.hd_margin;
    if (r.hd_on && r.hd_scale && m && lw > 2 * m) {
        SDL_Rect target{m, 0, lw - 2 * m, lh};
        SDL_RenderCopy(r.renderer, r.texture, &source, &target);
    } else {
        SDL_RenderCopy(r.renderer, r.texture, &source, nullptr);
    }

    if (r.desired_vsync != r.current_vsync && SDL_RenderSetVSync(r.renderer, r.desired_vsync) == 0)
        r.current_vsync = r.desired_vsync;
}

void pace(Runner& r, bool turbo)
{
    if (turbo || r.options.runtime_uncapped) {
        pacer_schedule_unpaced(r.pacer);
        return;
    }
    const uint64_t now = pacer_counter_now();
    const uint64_t target = pacer_schedule_next(r.pacer, now);
    if (now < target)
        pacer_wait_until(r.pacer_timer, target, r.frequency);
}

uint64_t now_ticks() { return pacer_counter_now(); }

void print_benchmark(Runner& r)
{
    BenchmarkReport report;
    report.frames = r.frames;
    benchmark_fill_times(report, r.bench_start, now_ticks(), r.frequency);
    MachineStateHashParts parts{};
    report.state_hash = machine_state_hash(&parts);
    report.audio_state_hash = audio_state_hash(parts.part[7], parts.part[8], parts.part[9]);
    report.host_wait_native = pacer_timer_exists(r.pacer_timer);
    report.workload_scope = benchmark_workload_scope(r.options.benchmark(), r.options.runtime_uncapped);
    report.requested_frames = static_cast<uint32_t>(r.options.measure_runtime() ? r.options.measure_runtime_frames
                                                                               : r.options.benchmark_frames);
    const RunnerAudioCounters audio = runner_audio_counters();
    report.audio_flushes = audio.flushes;
    report.mixed_fm_frames = audio.mixed_fm_frames;
    report.mixed_psg_frames = audio.mixed_psg_frames;
    report.audio_pushed_frames = audio.pushed_frames;
    report.audio_overflow_drops = audio.overflow_drops;
    benchmark_fill_native_counters(report);
    benchmark_print(report, stdout);
}

void print_counter_lines()
{
    const std::string interp = interp_counter_line(static_cast<int>(floor_state.calls),
                                                   static_cast<int>(floor_state.reported_first_count),
                                                   static_cast<unsigned long long>(floor_state.calls));
    std::fputs(interp.c_str(), stderr);
    std::fputs(vbla_counter_line().c_str(), stderr);
}

// One iteration of the frame loop; false when the frame limit is reached (the running flag
// stays set then).
bool frame_iteration(Runner& r)
{
    const RunnerOptions& o = r.options;
    if (o.frame_limit && r.frames >= o.frame_limit)
        return false;
    uint32_t phase[PHASE_COUNT] = {};
    const uint64_t t0 = now_ticks();
    auto since = [&](uint64_t from) { return counter_ticks_to_us(now_ticks() - from, r.frequency); };

    int menu_request = MENU_NONE;
    handle_events(r, menu_request);
    if (!r.running)
        return false;
    const uint32_t shortcuts = gamepad_shortcut_buttons(r.devices);
    menu_request = pad_shortcut_request(r.previous_shortcuts, shortcuts, menu_request);
    r.previous_shortcuts = shortcuts;
    // Seam: the rewind and save-slot menus open here once the state menu exists.
    (void)menu_request;

    if (r.quick_save || r.quick_load) {
        const bool save = r.quick_save;
        r.quick_save = r.quick_load = false;
        if (save)
            state_save(slot_file(r, 1).c_str());
        else
            state_load(slot_file(r, 1).c_str());
    }

    const bool p1_controller = r.devices.controller_open(0);
    bool turbo = r.devices.key_down(SDL_SCANCODE_TAB) ||
                 (p1_controller && r.input.players[0].pad_type != PAD_TYPE_SIX_BUTTON &&
                  r.devices.button_down(0, SDL_CONTROLLER_BUTTON_BACK)) ||
                 o.turbo;
    if (o.measure_runtime())
        turbo = false;
    const double travel =
        p1_controller ? trigger_travel(r.devices.axis_value(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) : 0.0;
    const double s = speed_factor(r.ff_ceiling, auto_fast_forward(), travel, turbo || o.measure_runtime());
    const bool ff = fast_forward_on(s);
    r.skip.before_tick(s, ff);
    run_frame_hd_requested = r.hd_on && !o.benchmark() && r.skip.will_present(s, ff);
    runner_audio_set_running(!turbo && !ff);
    phase[PHASE_INPUT] = since(t0);

    const uint64_t t_sim = now_ticks();
    std::memset(r.fm_samples, 0, sizeof(int16_t) * 2 * r.fm_count);
    std::memset(r.psg_samples, 0, sizeof(int16_t) * r.psg_count);
    r.fm_count = r.psg_count = 0;
    r.input.frame_number = r.frames;
    TickInputFrame input;
    tick_input_frame_build(input, r.input, r.devices);
    AudioBlock block{r.fm_samples, TICK_FM_CAPACITY, &r.fm_count, r.psg_samples, TICK_PSG_CAPACITY, &r.psg_count};
    static const LineSinkExtension no_extension = {[]() { return 0; }, nullptr};
    TickContext context{tick_begin_hook, line_hook_trampoline, &presentation_line_sink, tick_end_hook, nullptr,
                        &no_extension};
    const bool ticked = run_guest_frame(&input, &block, &context);
    if (ticked && r.env.rb_digest_every && rb_state_sections()) {
        SnapshotDigest digest{};
        rb_state_digest(digest);
    }
    phase[PHASE_SIMULATION] = since(t_sim);

    const uint64_t t_layout = now_ticks();
    r.size = present_size(machine.vdp.regs[1], machine.vdp.regs[12],
                          static_cast<int>(vdp_render_settings.widescreen_columns),
                          static_cast<int>(vdp_render_settings.min_line_width));
    if (!ticked) {
        std::fprintf(stderr, "[session] tick stopped by the post-drain hook (reverse-debug quit)\n");
        r.running = false;
        return false;
    }
    phase[PHASE_LAYOUT] = since(t_layout);

    const uint64_t t_post = now_ticks();
    if (o.snd_dump_frame && static_cast<int64_t>(r.frames) == o.snd_dump_frame) {
        std::fprintf(stderr, "[CHIP] trace not compiled in (build with GEN_DEV_TRACE=ON)\n");
        std::fprintf(stderr, "[SND] trace not compiled in (build with GEN_DEV_TRACE=ON)\n");
        std::fprintf(stderr, "[SND] z80 dump not compiled in (build with GEN_DEV_TRACE=ON)\n");
        std::fprintf(stderr, "[CHIP-TRACE] auto-dumped chip_ring at frame %u\n", r.frames);
    }
    phase[PHASE_POST] = since(t_post);

    const uint64_t t_audio = now_ticks();
    if (!turbo && !ff)
        runner_audio_deliver_frame(r.frames, true, r.fm_samples, r.fm_count, r.psg_samples, r.psg_count);
    else if (runner_audio_wav_open())
        runner_audio_deliver_frame(r.frames, false, r.fm_samples, r.fm_count, r.psg_samples, r.psg_count);
    phase[PHASE_AUDIO] = since(t_audio);

    const uint64_t t_persist = now_ticks();
    if (r.debug_ini.exists && !turbo && r.frames != 0 && r.frames % 300 == 0) {
        const uint32_t queued = runner_audio_queued_bytes();
        const double worth = r.psg_count ? queued / (4.0 * r.psg_count) : 0.0;
        std::fprintf(stderr, "[AUDIO-Q] frame=%u  queued=%u bytes (%.1f frames worth)  psg_count=%zu  fm_count=%zu\n",
                     r.frames, queued, worth, static_cast<size_t>(r.psg_count), static_cast<size_t>(r.fm_count));
    }
    r.frames += 1;
    if (o.hash_frames > 0 && r.frames % static_cast<uint32_t>(o.hash_frames) == 0) {
        // FNV-1a over the visible part of the framebuffer, row by row.
        uint64_t h = 0xCBF29CE484222325ull;
        const uint32_t* fb = presentation_buffers->framebuffer;
        for (int y = 0; y < r.size.height && y < PRESENT_ROWS; ++y)
            for (int x = 0; x < r.size.width && x < PRESENT_PITCH; ++x)
                h = fnv1a64_u64(h, fb[y * PRESENT_PITCH + x]);
        std::fprintf(stderr, "[FBHASH] frame=%u w=%d h=%d hash=0x%016llX\n", r.frames, r.size.width, r.size.height,
                     static_cast<unsigned long long>(h));
    }
    // Seam: the input script's actions and the battery-RAM autosave run here once persistence
    // provides them.
    phase[PHASE_PERSISTENCE] = since(t_persist);

    const uint64_t t_pacer = now_ticks();
    const bool show = r.skip.present(s, ff) && !o.benchmark();
    if (show) {
        present_frame(r);
        pace(r, turbo);
        SDL_RenderPresent(r.renderer);
        r.presents += 1;
    } else if (turbo || o.runtime_uncapped) {
        pacer_schedule_unpaced(r.pacer);
    }
    phase[PHASE_PACER] = since(t_pacer);
    // Seam: rewind_capture runs here with the presented pixels once the rewind ring exists.
    phase[PHASE_PRESENT] = 0;

    if (!turbo && !ff && !o.benchmark())
        host_timing_record(r.timing, r.frames - 1, since(t0), phase, runner_audio_stats());
    r.previous_turbo = turbo;
    return r.running;
}

int fail(const char* message, int code)
{
    std::fputs(message, stderr);
    return code;
}

bool read_image(const std::string& path, std::vector<uint8_t>& image, int& code)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "fopen: %s\n", std::strerror(errno));
        code = 1;
        return false;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 1 || size > IMAGE_SIZE_MAX) {
        std::fprintf(stderr, "ROM size out of range: %ld bytes\n", size);
        std::fclose(f);
        code = 1;
        return false;
    }
    std::rewind(f);
    try {
        image.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        code = 1;
        return false;
    }
    const size_t got = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    if (got != image.size()) {
        std::fputs("ROM read error\n", stderr);
        code = 1;
        return false;
    }
    return true;
}

bool image_identity_ok(const std::vector<uint8_t>& image)
{
    if (image.size() != IMAGE_SIZE) {
        std::fprintf(stderr,
                     "ROM identity mismatch for %s: size=%u, expected=%u. Refusing to execute address-specific "
                     "recompiled code.\n",
                     GAME_TITLE, static_cast<unsigned>(image.size()), IMAGE_SIZE);
        return false;
    }
    const uint32_t crc = crc32_update(0, image.data(), image.size());
    if (crc != IMAGE_CRC) {
        std::fprintf(stderr,
                     "ROM identity mismatch for %s: CRC32=%08X, expected=%08X. Refusing to execute address-specific "
                     "recompiled code.\n",
                     GAME_TITLE, crc, IMAGE_CRC);
        return false;
    }
    return true;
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

std::string image_from_dialog()
{
    FileDialogRequest request;
    char title[96];
    std::snprintf(title, sizeof title, "Select %s ROM", GAME_TITLE);
    request.title = title;
    request.filters = {{"Genesis/Mega Drive ROM", {"*.bin", "*.md", "*.gen", "*.smd"}}, {"All Files", {"*"}}};
    request.path_max = DIALOG_PATH_MAX;
    std::string chosen;
    const FileDialogResult result = platform_open_file_dialog(request, &chosen);
    if (result == FileDialogResult::too_long)
        std::fprintf(stderr, "the chosen file name is longer than %zu bytes\n", DIALOG_PATH_MAX);
    return result == FileDialogResult::chosen ? chosen : std::string();
}

} // namespace

int runner_main(int argc, char** argv)
{
    auto runner = std::make_unique<Runner>();
    Runner& r = *runner;
    if (argc > 0 && argv[0])
        r.program = argv[0];

    // 1-2: executable and user folders.
    r.exe_dir = platform_executable_dir();
    if (r.exe_dir.empty())
        r.exe_dir = "./";
    if (r.exe_dir.size() > EXE_DIR_MAX)
        return fail("executable folder path is too long\n", 1);
    r.env = read_runner_environment([](const char* name) { return std::getenv(name); });
    if (r.env.user_dir_bad)
        return fail("GENESIS_USER_DIR must be an absolute directory path\n", 1);
    r.data_dir = r.env.user_dir.empty() ? r.exe_dir : r.env.user_dir;

    // 3-5: bindings and the command line.
    input_default_bindings(r.input.players);
    OptionsResult parsed = parse_runner_options(argc, argv);
    for (const std::string& note : parsed.notes)
        std::fputs(note.c_str(), stderr);
    if (parsed.exit_code != 0)
        return fail(parsed.error.c_str(), parsed.exit_code);
    r.options = parsed.options;
    const RunnerOptions& o = r.options;
    r.input.script_start_frame = o.script_start_frame;
    r.input.script_right_frame = o.script_right_frame;
    if (!o.replay_report_path.empty() && r.env.user_dir.empty())
        return fail("Replay requires an isolated GENESIS_USER_DIR; use tools/replay_diagnostic\n", 1);

    // 6: settings.ini over the defaults.
    std::vector<std::string> warnings;
    settings_load(r.data_dir + "settings.ini", r.settings, r.input.players, &warnings);
    for (const std::string& w : warnings)
        std::fprintf(stderr, "%s\n", w.c_str());

    // 7-9: the image and its identity.
    std::string image_path = o.image_path;
    if (image_path.empty()) {
        image_path = image_from_dialog();
        if (image_path.empty()) {
            std::fprintf(stderr, "Usage: %s <rom.bin>  (or install zenity/kdialog for a file picker)\n", r.program);
            return 1;
        }
    }
    std::vector<uint8_t> image;
    int code = 0;
    if (!read_image(image_path, image, code))
        return code;
    if (!image_identity_ok(image))
        return 1;
    // 10-13. Seam: the feedback replay, input scripts and crash-report symbols belong to
    // persistence; until it lands they are reported as unavailable.
    if (!o.replay_report_path.empty())
        std::fprintf(stderr, "[feedback-replay] replay is not available in this build\n");
    if (!o.input_script_path.empty())
        std::fprintf(stderr, "input_script: not available in this build; running without a script\n");

    // 14-15: SDL and controllers.
    SDL_SetMainReady();
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint("SDL_WINDOWS_DPI_SCALING", "1");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    r.devices.open_all(stderr);

    // 16-23: the window.
    presentation_read_settings(r.settings.widescreen_mod_enabled != 0, r.settings.widescreen_cells, stderr);
    const int scale = std::clamp(r.settings.window_scale, 1, 8);
    int width = 320 * scale;
    const int height = 224 * scale;
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= (o.benchmark() || r.env.start_hidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (!r.env.hd_pack.empty()) {
        // Seam: the HD tile pack loader lands with the HD path; until then no pack loads.
        std::fprintf(stderr, "[HD] cannot load pack %s\n", r.env.hd_pack.c_str());
    } else if (r.env.hd_scale_given) {
        r.hd_scale = r.env.hd_scale;
    }
    r.hd_available = r.hd_on = r.hd_scale != 0;
    if (r.hd_on && r.env.hd_margin) {
        r.hd_margin = *r.env.hd_margin;
        if (r.hd_margin) {
            std::fprintf(stderr, "[HD] side margins %d px (canvas %dx224)\n", r.hd_margin, 320 + 2 * r.hd_margin);
            width += 2 * r.hd_margin * scale;
        }
    }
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

    // 24-27: renderer and texture. (There is no Direct3D here, so no driver is preferred.)
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, r.settings.linear_filter ? "1" : "0");
    int internal_scale = r.settings.internal_scale >= 1 && r.settings.internal_scale <= 64 ? r.settings.internal_scale : 1;
    if (r.env.internal_scale)
        internal_scale = *r.env.internal_scale;
    r.opengl_wanted = internal_scale > 1 || r.env.internal_scale_set;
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
    const int vsync = have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0;
    std::fprintf(stderr, "%s name=%s vsync=%d\n", o.benchmark() ? "TANDREL_BENCHMARK_RENDERER" : "[VIDEO] renderer",
                 have_info && info.name ? info.name : "(unknown)", vsync);
    logical_size_inputs.integer_scale = r.settings.integer_scale != 0;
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

    // 28: audio.
    if (!o.benchmark()) {
        const int rate = r.settings.frequency >= 8000 && r.settings.frequency <= 192000 ? r.settings.frequency : 48000;
        const int gain = std::clamp(r.settings.volume, 0, 100) * 256 / 100;
        r.audio_ok = runner_audio_open(rate, gain);
        if (!r.audio_ok && o.measure_runtime()) {
            std::fputs("--measure-runtime requires a working audio device/mixer\n", stderr);
            SDL_Quit();
            return 2;
        }
    }

    // 29-32: the machine, the game fiber and the sound chips.
    machine_reset();
    glue_init_game_fiber(image.data(), IMAGE_SIZE);
    audio_chips_init();
    audio_mixer.bypass = r.settings.bypass_filter ? 1 : 0;
    if (audio_mixer.samples_produced == 0) {
        audio_mixer.fm_blend_pos = audio_mixer.bypass ? audio_mixer.fm_blend_length : 0;
        audio_mixer.psg_blend_pos = audio_mixer.bypass ? audio_mixer.psg_blend_length : 0;
    }
    // 33-35: engine worker, colour model, battery RAM window (the image is in ROM now).
    engine_worker_start_shadow(o.benchmark(), fm_shadow.armed);
    {
        const char* screen = std::getenv("GENESIS_SCREEN");
        presentation_settings.colour_model_active = colour_model_setup(screen, stderr);
    }
    bus_setup_sram_window(machine.bus, rom_image, IMAGE_SIZE);
    // 36. Seam: sram_load reads the battery RAM file once persistence provides it.
    image.clear();
    image.shrink_to_fit();

    // 37: debug.ini and the display choices.
    r.debug_ini = debug_ini_load(r.data_dir + "debug.ini");
    for (const std::string& w : r.debug_ini.warnings)
        std::fputs(w.c_str(), stderr);
    r.display = resolve_display_choices(o, r.debug_ini.exists ? &r.debug_ini : nullptr);
    for (const std::string& note : r.display.notes)
        std::fputs(note.c_str(), stderr);
    logical_size_inputs.interlace_raw = r.display.interlace == InterlaceDisplay::raw;

    // 38: diagnostic outputs.
    if (o.mem_write_log_given)
        std::fprintf(stderr, "[MEM-WRITE-LOG] failed to arm (spec=%s)\n", o.mem_write_log_spec.c_str());
    if (!o.wav_path.empty())
        std::fprintf(stderr, "[WAV] failed to open %s\n", o.wav_path.c_str()); // seam: WAV capture is the audio output's
    if (r.env.yield_log || o.yield_log) {
        const std::string path = yield_log_path(r.env, r.data_dir);
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs("# frame cycle_acc v_vblank_count vbla_routine\n", f);
            sched.yield_log = f;
            std::fprintf(stderr, "[yield-log] writing %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "[yield-log] cannot open %s\n", path.c_str());
        }
    }

    // 40: the cold machine.
    {
        // Seam: persistence installs the production section table; without one there is nothing
        // to capture.
        const uint64_t size = rb_state_sections() ? rb_state_size() : 0;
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

    // 41-44: pump, fast-forward ceiling, audio running. Seam: the rewind ring (step 43) is
    // created here once persistence provides it.
    pump_create(r.window);
    r.ff_ceiling = r.env.ff_ceiling;
    runner_audio_set_running(!o.turbo);

    // 45: loop preparation.
    host_timing_clear(r.timing);
    r.frequency = PACER_COUNTER_FREQUENCY;
    pacer_schedule_init(r.pacer, r.frequency, r.display.target_fps);
    r.desired_vsync = vsync;
    r.previous_turbo = o.turbo;
    if (!r.env.present_trace.empty()) {
        r.present_trace = std::fopen(r.env.present_trace.c_str(), "w");
        if (r.present_trace)
            std::fputs("guest_tick,present,phase,interpolated,counter,hash\n", r.present_trace);
    }
    if (o.benchmark() || o.measure_runtime())
        r.bench_start = benchmark_stamp_take(now_ticks());

    // 46: the frame loop.
    while (frame_iteration(r)) {
    }

    // Shut-down.
    if (r.ended_by_user) {
        SDL_HideWindow(r.window);
        runner_audio_close();
    }
    if (r.present_trace)
        std::fclose(r.present_trace);
    if (r.settings.presentation_rate != 0)
        std::fprintf(stderr, "[presentation] guest_ticks=%u presents=%llu interpolated=%llu counter_frequency=%llu\n",
                     r.frames, static_cast<unsigned long long>(r.presents), 0ull,
                     static_cast<unsigned long long>(r.frequency));
    host_timing_report(r.timing, stderr);
    if (!r.ended_by_user || r.env.host_timing_dump)
        std::fprintf(stderr, "[session] loop ended: running=%d frame=%u\n", r.running ? 1 : 0, r.frames);
    if (r.env.run_done)
        std::fprintf(stderr, "RUN_DONE frames=%u state=%016llx\n", r.frames,
                     static_cast<unsigned long long>(machine_state_hash()));
    if (o.max_frames_given)
        std::fprintf(stderr, "[DONE] %u frames completed\n", r.frames);
    if (o.benchmark() || o.measure_runtime())
        print_benchmark(r);
    if (!(r.ended_by_user && !r.env.host_timing_dump))
        print_counter_lines();
    runner_audio_stop();
    pacer_timer_close(r.pacer_timer);
    if (sched.yield_log) {
        std::fclose(sched.yield_log);
        sched.yield_log = nullptr;
    }
    if (!pump_teardown()) {
        std::fputs("[window] cannot finish active move/resize loop at shutdown\n", stderr);
        return 1;
    }
    if (sched.game_fiber) {
        fiber_destroy(sched.game_fiber);
        sched.game_fiber = nullptr;
    }
    runner_audio_close();
    engine_worker_shutdown();
    SDL_DestroyTexture(r.texture);
    r.devices.close_all();
    r.quick_save = r.quick_load = false;
    SDL_DestroyRenderer(r.renderer);
    SDL_DestroyWindow(r.window);
    SDL_Quit();

    if (!o.replay_report_path.empty())
        return 2; // the replay cannot have completed without the replay layer
    if (o.measure_runtime() && r.frames != static_cast<uint32_t>(o.measure_runtime_frames))
        return 2;
    return 0;
}

int main(int argc, char** argv) { return runner_main(argc, argv); }
