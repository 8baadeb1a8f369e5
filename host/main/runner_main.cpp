// Korvrun's main program: start-up, the frame loop and shut-down, all on the SDL main thread
// (which becomes the scheduler fiber).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "host/audio/audio_output.h"
#include "host/audio/wav_capture.h"
#include "host/input/gamepad_sdl.h"
#include "host/input/input.h"
#include "host/main/event_pump.h"
#include "host/main/frame_control.h"
#include "game/game_routines.h"
#include "persist/menu/notice_band.h"
#include "persist/menu/state_menu.h"
#include "persist/menu/state_menu_run.h"
#include "host/main/frame_tick.h"
#include "host/main/logical_size.h"
#include "host/main/video_driver.h"
#include "host/main/user_folder_sweep.h"
#include "host/options/debug_ini.h"
#include "host/options/environment.h"
#include "host/options/options.h"
#include "host/present/present.h"
#include "host/settings/settings.h"
#include "host/timing/host_timing.h"
#include "host/hd/hd_gpu.h"
#include "host/main/image_identity.h"
#include "host/hd/hd_pack.h"
#include "persist/diag/dumps.h"
#include "persist/rewind/rewind.h"
#include "persist/script/input_script.h"
#include "persist/sram/sram.h"
#include "persist/probe/rb_probe.h"
#include "persist/replay/feedback_replay.h"
#include "persist/snapshot/machine_sections.h"
#include "persist/snapshot/rb_state.h"
#include "persist/state/state_file.h"
#include "persist/state/user_folder.h"
#include "persist/stream/host_stream.h"
#include "persist/writer/write_notice.h"
#include "platform/held_folder.h"
#include "port/fastforward/auto_ff.h"
#include "port/hook/port_game_hook.h"
#include "port/restart/restart_point.h"
#include "port/video/video_recorder.h"
#include "runtime/diag/crash_log.h"
#include "runtime/evidence/evidence.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/hd/hd_job.h"
#include "runtime/interp/interp.h"
#include "platform/display_loss.h"
#include "platform/end_claim.h"
#include "platform/end_signals.h"
#include "platform/file_dialog.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/pacer.h"
#include "platform/paths.h"
#include "platform/user_folder_lock.h"
#include "runtime/bus/bus.h"
#include "runtime/colour/colour.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/fiber/fiber.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_state.h"
#include "runtime/machine/state_hash.h"
#include "runtime/sound/engine_worker.h"
#include "runtime/sound/fm_shadow.h"
#include "runtime/sound/mixer.h"
#include "runtime/vdp/render.h"

namespace {

constexpr const char* GAME_TITLE = "Korvantis (English)";
constexpr uint32_t IMAGE_SIZE = TRANSLATED_IMAGE_SIZE;
constexpr uint32_t IMAGE_CRC = TRANSLATED_IMAGE_CRC;
constexpr long IMAGE_SIZE_MAX = 8L * 1024 * 1024;
constexpr size_t EXE_DIR_MAX = 511;
constexpr size_t DIALOG_PATH_MAX = 511;
constexpr int TEXTURE_WIDTH = 512;
constexpr int TEXTURE_HEIGHT = 480;
// The most the end on the watch thread may spend outside its writes when the main thread does not answer.
constexpr unsigned END_WITHOUT_MAIN_BOUND_S = 10;

// A slot save also keeps the latest presented frame's thumbnail beside it.
bool save_slot_number(int slot) { return slot_save(slot, rewind_history.thumbnail); }
bool load_slot(const std::string& file) { return state_load(file) != 0; }

// An input script's save: one into a slot's file is a slot save, with its picture, so the slot
// never shows the picture of the state it replaced.
void script_save_state(const std::string& name)
{
    std::string path;
    if (persist_resolve_path(name, &path))
        for (int slot = 1; slot <= SLOT_COUNT; ++slot)
            if (path == slot_file(slot, false)) {
                save_slot_number(slot);
                return;
            }
    state_save(name);
}

// The state menu reads the first pad through these.
const SdlInputDevices* menu_devices;
uint32_t menu_pad_buttons()
{
    const uint32_t s = menu_devices ? gamepad_shortcut_buttons(*menu_devices) : 0;
    const struct {
        uint32_t shortcut;
        SDL_GameControllerButton button;
    } map[] = {
        {SHORTCUT_BACK, SDL_CONTROLLER_BUTTON_BACK},
        {SHORTCUT_RIGHT_STICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
        {SHORTCUT_RIGHT_SHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
        {SHORTCUT_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {SHORTCUT_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {SHORTCUT_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {SHORTCUT_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
        {SHORTCUT_A, SDL_CONTROLLER_BUTTON_A},
        {SHORTCUT_B, SDL_CONTROLLER_BUTTON_B},
        {SHORTCUT_X, SDL_CONTROLLER_BUTTON_X},
    };
    uint32_t bits = 0;
    for (const auto& m : map)
        if (s & m.shortcut)
            bits |= pad_bit(m.button);
    return bits;
}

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

    int internal_scale = 1;
    bool hd_available = false;
    HdGpu* hd_gpu = nullptr;
    bool hd_gpu_tried = false;
    SDL_Texture* hd_texture = nullptr; // the tile-pack HD frame

    // A failed write told over the picture: the band's pixels and rows, and whether it shows
    // (from its first present) with the keys it holds off.
    SDL_Texture* notice_texture = nullptr;
    std::vector<uint32_t> notice_pixels;
    int notice_height = 0;
    NoticeGate notice_gate;
    uint32_t folder_checked_at = 0; // SDL ticks of the last look at the user folder's path

    bool audio_ok = false;
    double ff_ceiling = FF_CEILING_DEFAULT;
    FILE* present_trace = nullptr;
    std::vector<uint8_t> cold_snapshot;
    uint32_t image_crc = 0;

    // Loop results; an input script's exit directive ends the run with its code.
    bool script_exit = false;
    int script_code = 0;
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
    // Turbo presents at most once per display refresh and without vsync.
    TurboPresentGate turbo_gate;
    uint64_t refresh_ticks = 0;
    bool turbo_now = false;
    HostTimingRing timing{};
    BenchmarkStamp bench_start{};
    bool quick_save = false;
    bool quick_load = false;
    PresentSize size{320, 224};

    int16_t fm_samples[AUDIO_BLOCK_FM_ENTRIES * 2] = {};
    int16_t psg_samples[AUDIO_BLOCK_PSG_ENTRIES] = {};
    uint32_t fm_count = 0;
    uint32_t psg_count = 0;
};

FrameView presented_view(const Runner& r)
{
    FrameView v;
    v.pixels = presentation_buffers ? presentation_buffers->framebuffer : nullptr;
    v.width = r.size.width;
    v.height = r.size.height;
    v.pitch = PRESENT_PITCH;
    return v;
}

bool is_fullscreen(SDL_Window* w)
{
    return (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void toggle_fullscreen(Runner& r)
{
    const DisplayCall call("changing to or from full screen");
    if (is_fullscreen(r.window))
        SDL_SetWindowFullscreen(r.window, 0);
    else
        SDL_SetWindowFullscreen(r.window, r.settings.fullscreen == 2 ? SDL_WINDOW_FULLSCREEN
                                                                     : SDL_WINDOW_FULLSCREEN_DESKTOP);
    presentation_set_logical_size(r.renderer);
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
        save_slot_number(action.slot);
        break;
    case HotKeyKind::load_slot:
        slot_load(action.slot);
        break;
    case HotKeyKind::hd_toggle:
        hd_toggle();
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
            hd_gpu_shutdown(r.hd_gpu);
            r.hd_gpu = nullptr;
            r.hd_gpu_tried = false;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (pump_notice_takes(r.notice_gate, e, SDL_GetTicks(), r.devices))
                break;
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
            if (!pump_notice_takes(r.notice_gate, e, SDL_GetTicks(), r.devices))
                handle_key(r, e.key, menu_request);
            break;
        default:
            break;
        }
    }
}

// The oldest failed write not yet told, as a band over the lower part of the picture for a few
// seconds (a key closes it once it has been read).
void draw_write_notice(Runner& r)
{
    if (!r.notice_gate.showing) {
        std::string text;
        if (!write_notice_take(&text))
            return;
        if (!r.notice_texture) {
            r.notice_texture = SDL_CreateTexture(r.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                 NOTICE_W, NOTICE_MAX_H);
            if (!r.notice_texture)
                return;
            SDL_SetTextureBlendMode(r.notice_texture, SDL_BLENDMODE_BLEND);
        }
        r.notice_pixels.resize(static_cast<size_t>(NOTICE_W) * NOTICE_MAX_H);
        r.notice_height = notice_band_draw(text, r.notice_pixels.data());
        SDL_UpdateTexture(r.notice_texture, nullptr, r.notice_pixels.data(), NOTICE_W * 4);
        r.notice_gate.shown(SDL_GetTicks());
    }
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(r.renderer, &lw, &lh);
    if ((lw == 0 || lh == 0) && SDL_GetRendererOutputSize(r.renderer, &lw, &lh) != 0)
        return;
    const int h = r.notice_height * lw / NOTICE_W;
    const SDL_Rect source{0, 0, NOTICE_W, r.notice_height};
    const SDL_Rect target{0, lh - h, lw, h};
    SDL_RenderCopy(r.renderer, r.notice_texture, &source, &target);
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

    logical_size_inputs.hd_margin_columns = hd_scale != 0 ? static_cast<int>(hd_margin_columns) : 0;
    presentation_set_logical_size(r.renderer);
    SDL_RenderClear(r.renderer);
    SDL_Rect source{0, 0, r.size.width, r.size.height};
    SDL_Rect whole{0, 0, TEXTURE_WIDTH, TEXTURE_HEIGHT};
    const SDL_Rect& upload = r.texture_filtering ? whole : source;

    // The OpenGL HD renderer draws the newest complete HD frame job of this size.
    SDL_Texture* shown = r.texture;
    if (r.opengl_wanted) {
        if (!r.hd_gpu && !r.hd_gpu_tried) {
            r.hd_gpu_tried = true;
            r.hd_gpu = hd_gpu_init(r.renderer, r.texture);
            if (r.hd_gpu)
                hd_gpu_set_scale(r.hd_gpu, static_cast<unsigned>(r.internal_scale));
            else
                std::fprintf(stderr, "[HD_GPU] unavailable; native presentation retained\n");
        }
        if (r.hd_gpu) {
            if (HdJob* job = hd_job_acquire(static_cast<unsigned>(r.size.width), static_cast<unsigned>(r.size.height))) {
                SDL_Texture* drawn = hd_gpu_draw_frame(r.hd_gpu, &job->body, convert ? colour_lut.entry : nullptr);
                if (drawn) {
                    SDL_SetTextureScaleMode(drawn, r.texture_filtering ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
                    int tw = 0, th = 0;
                    SDL_QueryTexture(drawn, nullptr, nullptr, &tw, &th);
                    source = {0, 0, tw, th};
                    shown = drawn;
                }
                hd_job_release(job);
            }
        }
    }
    if (shown == r.texture)
        SDL_UpdateTexture(r.texture, &upload, pixels + upload.y * (pitch / 4) + upload.x, pitch);

    // The tile-pack HD frame replaces the game picture when the scheduler built one.
    if (hd_scale != 0 && hd_frame && hd_frame->width > 0 && hd_frame->height > 0 &&
        pixels == buffers->framebuffer && shown == r.texture) {
        if (!r.hd_texture) {
            r.hd_texture = SDL_CreateTexture(r.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             HD_ROW_PIXELS, HD_FRAME_ROWS);
            if (r.hd_texture)
                SDL_SetTextureScaleMode(r.hd_texture, SDL_ScaleModeLinear);
        }
        if (r.hd_texture) {
            const SDL_Rect hd{0, 0, static_cast<int>(std::min(hd_frame->width, HD_ROW_PIXELS)),
                              static_cast<int>(std::min(hd_frame->height, HD_FRAME_ROWS))};
            SDL_UpdateTexture(r.hd_texture, &hd, hd_frame->pixels, HD_ROW_PIXELS * 4);
            SDL_RenderCopy(r.renderer, r.hd_texture, &hd, nullptr);
            shown = nullptr;
        }
    }

    if (shown) {
        int lw = 0, lh = 0;
        SDL_RenderGetLogicalSize(r.renderer, &lw, &lh);
        const int m = static_cast<int>(hd_margin_columns);
        if (hd_scale != 0 && m && lw > 2 * m) {
            SDL_Rect target{m, 0, lw - 2 * m, lh};
            SDL_RenderCopy(r.renderer, shown, &source, &target);
        } else {
            SDL_RenderCopy(r.renderer, shown, &source, nullptr);
        }
    }

    draw_write_notice(r);

    const int vsync = r.turbo_now ? 0 : r.desired_vsync;
    if (vsync != r.current_vsync && SDL_RenderSetVSync(r.renderer, vsync) == 0)
        r.current_vsync = vsync;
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
    audio_fill_benchmark(report);
    benchmark_fill_native_counters(report);
    benchmark_print(report, stdout);
}

void print_counter_lines()
{
    std::fputs(interp_counter_line_now().c_str(), stderr);
    std::fputs(vbla_counter_line().c_str(), stderr);
}

// Whether something other than the present takes this frame's picture: HD frames, frame-buffer
// hashes, the screenshot at exit, a screenshot the input script has still to take.
bool pictures_needed(const Runner& r)
{
    return hd_scale != 0 || r.options.hash_frames > 0 || !r.env.screenshot_at_exit.empty() ||
           (input_script_active() && input_script_screenshot_ahead());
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
    if (!o.benchmark())
        sram_frame_begin();

    int menu_request = MENU_NONE;
    r.notice_gate.update(SDL_GetTicks(), NOTICE_SHOWN_MS, HeldOffInputDevices::down(r.devices, r.notice_gate.closing_key));
    handle_events(r, menu_request);
    if (!r.running)
        return false;
    // What the keys and pads do in the game and as shortcuts: nothing while a notice band shows.
    const HeldOffInputDevices devices(r.devices, r.notice_gate);
    menu_request = pad_shortcuts_held_off(r.devices, r.notice_gate, r.previous_shortcuts, menu_request);
    if (menu_request != MENU_NONE && state_menu.mode == STATE_MENU_CLOSED) {
        const bool opened = menu_request == MENU_SLOTS ? save_states_menu_open() : rewind_menu_open();
        if (opened) {
            menu_devices = &r.devices;
            state_menu_host.pad_buttons = menu_pad_buttons;
            state_menu_host.audio_running = audio_is_running;
            state_menu_host.audio_set_running = audio_set_running;
            state_menu_host.audio_reset = audio_reset;
            state_menu_host.quick_save_latch = &r.quick_save;
            state_menu_host.quick_load_latch = &r.quick_load;
            state_menu_host.presented_width = presentation_raw_width;
            state_menu_host.presented_height = presentation_raw_height;
            state_menu_host.interlace_full = r.display.interlace != InterlaceDisplay::tv;
            state_menu_run(r.renderer, r.texture, &r.running, false); // the runner has no user audio pause
            if (!r.running)
                return false;
        }
    }

    if (r.quick_save || r.quick_load) {
        const bool save = r.quick_save;
        r.quick_save = r.quick_load = false;
        if (save)
            save_slot_number(1);
        else
            slot_load(1);
    }

    const bool p1_controller = r.devices.controller_open(0);
    bool turbo = devices.key_down(SDL_SCANCODE_TAB) ||
                 (p1_controller && r.input.players[0].pad_type != PAD_TYPE_SIX_BUTTON &&
                  devices.button_down(0, SDL_CONTROLLER_BUTTON_BACK)) ||
                 o.turbo;
    if (o.measure_runtime())
        turbo = false;
    const double travel =
        p1_controller ? trigger_travel(devices.axis_value(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) : 0.0;
    const double s = speed_factor(r.ff_ceiling, AutoFastForward, travel, turbo || o.measure_runtime());
    const bool ff = fast_forward_on(s);
    r.skip.before_tick(s, ff);
    run_frame_hd_requested = hd_scale != 0 && !o.benchmark() && r.skip.will_present(s, ff);
    // The turbo gate decides before the tick, so that a frame it will not present need not be
    // drawn; the benchmark (under turbo) presents nothing.
    const bool turbo_due = !turbo || r.turbo_gate.due(now_ticks(), r.refresh_ticks);
    const bool will_present = !o.benchmark() && r.skip.will_present(s, ff) && turbo_due;
    run_frame_lines_wanted = will_present || !(turbo || ff) || pictures_needed(r);
    audio_set_running(!turbo && !ff);
    phase[PHASE_INPUT] = since(t0);

    const uint64_t t_sim = now_ticks();
    std::memset(r.fm_samples, 0, sizeof(int16_t) * 2 * r.fm_count);
    std::memset(r.psg_samples, 0, sizeof(int16_t) * r.psg_count);
    r.fm_count = r.psg_count = 0;
    r.input.frame_number = r.frames;
    TickInputFrame input;
    ScriptInput& script = r.input.script;
    script.running = input_script_active();
    script.present_mask = 0;
    for (int p = 0; p < INPUT_PLAYERS; ++p) {
        script.forced[p] = script.running ? input_script_forced(p) : 0;
        if (script.running && input_script_scripted(p))
            script.present_mask = static_cast<uint8_t>(script.present_mask | 1u << p);
    }
    tick_input_frame_build(input, r.input, devices);
    const bool probing = rb_probe_arm() != 0;
    if (probing)
        rb_probe_before_tick();
    AudioBlock block{r.fm_samples, AUDIO_BLOCK_FM_ENTRIES, &r.fm_count, r.psg_samples, AUDIO_BLOCK_PSG_ENTRIES, &r.psg_count};
    static const LineSinkExtension no_extension = {[]() { return 0; }, nullptr};
    TickContext context{tick_begin_hook, line_hook_trampoline, &presentation_line_sink, tick_end_hook, nullptr,
                        &no_extension};
    const bool ticked = run_guest_frame(&input, &block, &context);
    if (ticked && probing)
        rb_probe_after_tick();
    if (ticked && r.env.rb_digest_every) {
        SnapshotDigest digest{};
        rb_state_digest(digest);
    }
    phase[PHASE_SIMULATION] = since(t_sim);

    const uint64_t t_layout = now_ticks();
    r.size = present_size(machine.vdp.regs[1], machine.vdp.regs[12],
                          static_cast<int>(vdp_render_settings.widescreen_columns),
                          static_cast<int>(vdp_render_settings.min_line_width));
    if (!ticked) {
        if (replay_playback_complete())
            std::fputs("[session] diagnostic replay completed\n", stderr);
        else
            std::fputs("[session] tick stopped by the post-drain hook (reverse-debug quit)\n", stderr);
        r.running = false;
        return false;
    }
    phase[PHASE_LAYOUT] = since(t_layout);

    const uint64_t t_post = now_ticks();
    frame_log_write(r.frames);
    if (o.snd_dump_frame && static_cast<int64_t>(r.frames) == o.snd_dump_frame) {
        std::fprintf(stderr, "[CHIP] trace not compiled in (build with GEN_DEV_TRACE=ON)\n");
        std::fprintf(stderr, "[SND] trace not compiled in (build with GEN_DEV_TRACE=ON)\n");
        std::fprintf(stderr, "[SND] z80 dump not compiled in (build with GEN_DEV_TRACE=ON)\n");
        std::fprintf(stderr, "[CHIP-TRACE] auto-dumped chip_ring at frame %u\n", r.frames);
    }
    phase[PHASE_POST] = since(t_post);

    const uint64_t t_audio = now_ticks();
    if (!turbo && !ff)
        audio_deliver_frame(r.frames, true, r.fm_samples, r.fm_count, r.psg_samples, r.psg_count);
    else if (wav_capture.is_open())
        audio_deliver_frame(r.frames, false, r.fm_samples, r.fm_count, r.psg_samples, r.psg_count);
    phase[PHASE_AUDIO] = since(t_audio);

    const uint64_t t_persist = now_ticks();
    if (r.debug_ini.exists && !turbo && r.frames != 0 && r.frames % 300 == 0) {
        const uint32_t queued = audio_queued_bytes();
        const double worth = r.psg_count ? queued / (4.0 * r.psg_count) : 0.0;
        std::fprintf(stderr, "[AUDIO-Q] frame=%u  queued=%u bytes (%.1f frames worth)  psg_count=%zu  fm_count=%zu\n",
                     r.frames, queued, worth, static_cast<size_t>(r.psg_count), static_cast<size_t>(r.fm_count));
    }
    r.frames += 1;
    if (o.hash_frames > 0 && r.frames % static_cast<uint32_t>(o.hash_frames) == 0) {
        const uint64_t h = framebuffer_hash(presented_view(r));
        std::fprintf(stderr, "[FBHASH] frame=%u w=%d h=%d hash=0x%016llX\n", r.frames, r.size.width, r.size.height,
                     static_cast<unsigned long long>(h));
    }
    if (input_script_active()) {
        input_script_run_frame(r.frames);
        InputScriptRequests q = input_script_take_requests();
        if (!q.save_state.empty())
            script_save_state(q.save_state);
        if (!q.load_state.empty())
            load_slot(q.load_state);
        if (q.restart_address)
            glue_restart_game_fiber(q.restart_address);
        if (!q.screenshot.empty())
            screenshot_write(q.screenshot, presented_view(r), FrameView{});
        if (!q.ram_dump.empty())
            ram_dump_write(q.ram_dump);
        if (!q.vram_dump.empty())
            vram_dump_write(q.vram_dump);
        if (q.exit) {
            r.script_exit = true;
            r.script_code = q.exit_code;
            return false;
        }
    }
    if (!o.benchmark())
        sram_frame_end(r.frames);
    // Once a second: the player hears of a moved or deleted user folder before the next save.
    if (const uint32_t ms = SDL_GetTicks(); ms - r.folder_checked_at >= 1000) {
        r.folder_checked_at = ms;
        user_folder_watch();
    }
    phase[PHASE_PERSISTENCE] = since(t_persist);

    const uint64_t t_pacer = now_ticks();
    bool show = r.skip.present(s, ff) && !o.benchmark();
    r.turbo_now = turbo;
    if (!turbo)
        r.turbo_gate.reset();
    else if (show)
        show = turbo_due;
    if (show) {
        const DisplayCall call("presenting a frame");
        present_frame(r);
        pace(r, turbo);
        SDL_RenderPresent(r.renderer);
        r.presents += 1;
    } else if (turbo || o.runtime_uncapped) {
        pacer_schedule_unpaced(r.pacer);
    }
    phase[PHASE_PACER] = since(t_pacer);
    const uint64_t t_present = now_ticks();
    if (show)
        rewind_capture(presented_view(r).pixels, r.size.width, r.size.height, PRESENT_PITCH);
    phase[PHASE_PRESENT] = since(t_present);

    if (!turbo && !ff && !o.benchmark())
        host_timing_record(r.timing, r.frames - 1, since(t0), phase, audio_frame_stats());
    r.previous_turbo = turbo;
    return r.running;
}

// The feedback replay's display-settings exchange and its calls in the tick.
Runner* replay_runner;

DisplaySettingsCurrent display_current(const Runner& r)
{
    return {r.settings.widescreen_mod_enabled, r.settings.widescreen_mod_aspect,
            presentation_settings.widescreen_requested ? 1 : 0, presentation_settings.widescreen_cells,
            glue_pacing_accurate};
}

void replay_read_display(ReplayDisplay& out)
{
    Runner& r = *replay_runner;
    DisplaySettingsRecord record{out.width, out.height, 0, 0, 0, 0, 0};
    DisplaySettingsCurrent current = display_current(r);
    int32_t size[2] = {0, 0};
    const bool have_size = r.renderer && SDL_GetRendererOutputSize(r.renderer, &size[0], &size[1]) == 0;
    display_settings_exchange(record, false, current, have_size ? size : nullptr);
    out = {record.output_width,         record.output_height,    record.widescreen_enabled, record.widescreen_aspect,
           record.widescreen_requested, record.widescreen_cells, record.pacing_mode};
}

void replay_apply_display(const ReplayDisplay& in)
{
    Runner& r = *replay_runner;
    DisplaySettingsRecord record{in.width,      in.height,           in.mod_widescreen, in.mod_aspect,
                                 in.widescreen, in.widescreen_cells, in.pacing_accurate};
    DisplaySettingsCurrent current = display_current(r);
    display_settings_exchange(record, true, current, nullptr);
    r.settings.widescreen_mod_enabled = current.widescreen_enabled;
    r.settings.widescreen_mod_aspect = current.widescreen_aspect;
    presentation_settings.widescreen_requested = current.widescreen_requested != 0;
    presentation_settings.widescreen_cells = current.widescreen_cells;
    glue_pacing_accurate = current.pacing_mode;
}

bool replay_tick_inputs(TickInputFrame& frame)
{
    ReplayFrameInput in{};
    std::memcpy(in.pad, frame.pad, sizeof in.pad);
    in.six_button[0] = frame.six_button[0];
    in.six_button[1] = frame.six_button[1];
    in.present = frame.present;
    if (!replay_frame_inputs(in))
        return false;
    std::memcpy(frame.pad, in.pad, sizeof frame.pad);
    frame.six_button[0] = in.six_button[0];
    frame.six_button[1] = in.six_button[1];
    frame.reserved = 0;
    frame.present = in.present;
    return true;
}

ReplayConfig replay_config(const RunnerSettings& s)
{
    ReplayConfig c;
    c.window_scale = s.window_scale;
    c.linear_filter = s.linear_filter;
    c.widescreen = s.widescreen;
    c.widescreen_cells = s.widescreen_cells;
    c.presentation_rate = s.presentation_rate;
    c.volume = s.volume;
    c.bypass_filter = s.bypass_filter;
    c.mod_widescreen = s.widescreen_mod_enabled;
    c.mod_aspect = s.widescreen_mod_aspect;
    c.diagnostics_enabled = s.diagnostics_enabled != 0;
    return c;
}

// Records (or, with a report, plays back) from here on; false when a report cannot be played.
bool replay_start(Runner& r)
{
    const RunnerOptions& o = r.options;
    const bool playback = !o.replay_report_path.empty();
    if (!playback && !replay_restore_mods(nullptr)) {
        std::fputs("[feedback-replay] cannot capture effective mod settings; capture disabled\n", stderr);
        r.settings.diagnostics_enabled = 0;
    }
    const BusState& bus = machine.bus;
    const size_t sram_size = bus.sram_present && bus.sram_size <= sizeof bus.sram ? bus.sram_size : 0;
    // Without a copy of the start-up battery RAM a recording could not start where the run did.
    if (!playback && sram_size && !sram_state.has_startup_copy)
        r.settings.diagnostics_enabled = 0;
    const uint8_t* start_sram = playback ? machine.bus.sram
                                         : (sram_state.has_startup_copy ? sram_state.startup_copy.data() : nullptr);
    replay_runner = &r;
    ReplayHost host;
    host.read_display = replay_read_display;
    host.apply_display = replay_apply_display;
    host.config = replay_config(r.settings);
    replay_set_host(host);
    // The data folder without its closing slash: the replay adds its own.
    std::string folder = r.data_dir;
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    const int begun = replay_begin(folder, playback ? o.replay_report_path.c_str() : nullptr, r.image_crc,
                                   IMAGE_SIZE, start_sram, sram_size);
    std::vector<uint8_t>().swap(sram_state.startup_copy);
    if (!begun) {
        replay_end();
        return false;
    }
    tick_persistence.frame_inputs = replay_tick_inputs;
    tick_persistence.execution_checkpoint = replay_execution_checkpoint;
    state_load_hooks.replay_attach_loaded_state = replay_attach_loaded_state;
    state_save_hooks.replay_note_saved_state = replay_note_saved_state;
    return true;
}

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

// A run that could not write its battery RAM at the end fails.
int end_of_run(int code) { return code == 0 && !sram_unsaved_message().empty() ? SRAM_UNSAVED_EXIT_CODE : code; }

// ... and says so last, after what the exit handlers print too (the first handler registered
// runs last), then what became of the campaign's save. Once: the display's end says it itself.
void print_unsaved_battery_ram()
{
    static std::atomic<bool> said{false};
    const std::string unsaved = sram_unsaved_message();
    if (unsaved.empty() || said.exchange(true))
        return;
    std::fputs(unsaved.c_str(), stderr);
    std::fputs(sram_kept_message().c_str(), stderr);
}

// The WAV capture stopped and every capture stream's last bytes written, a failure said.
void end_captures()
{
    wav_capture_stop();
    if (std::string failures; !host_stream_flush_all(&failures))
        std::fprintf(stderr, "[capture] final write failed (%s)\n", failures.c_str());
}

std::atomic<bool> game_begun{false}; // the frame loop was entered
const Runner* ending_runner = nullptr; // set before the display is watched
pthread_t main_thread = pthread_self();

// The one end of a run: what the run keeps, in this order and with no call into the display: the
// sound stopped, the battery RAM written (none under a benchmark), the captures' last bytes, the
// replay report closed, the evidence written. Only the thread that took the end
// (platform/end_claim.h) runs it; the caller says its own last lines after it.
void run_end(const Runner& r)
{
    end_claim_step("stopping the sound");
    audio_set_running(false);
    end_claim_step("writing the battery RAM");
    if (r.options.benchmark())
        sram_writer_destroy();
    else
        sram_shutdown(true);
    end_claim_step("writing the captures' last bytes");
    end_captures();
    end_claim_step("closing the replay report");
    replay_end();
    end_claim_step("writing the evidence");
    evidence_final_flush();
    end_claim_step("");
}

// On the main thread: the end is taken (one taken elsewhere parks this thread for good) and
// written; the caller decides the exit code and says it with run_ended.
void end_on_main(const Runner& r)
{
    end_claim_main();
    run_end(r);
}

// The exit code the run ends with, kept for a thread that ends the process after the end.
int run_ended(int code)
{
    end_claim_done(code);
    return code;
}

// The input script's exit directive: the run ends here with the script's code.
int script_exit(Runner& r)
{
    if (r.present_trace)
        std::fclose(r.present_trace);
    r.present_trace = nullptr;
    print_presentation_line(r);
    host_timing_report(r.timing, stderr);
    std::fprintf(stderr, "[input_script] exiting per script directive (code=%d)\n", r.script_code);
    end_on_main(r);
    return run_ended(end_of_run(r.script_code));
}

// The run's last line when the display went away.
void print_display_lost(bool begun)
{
    const std::string name = display_loss_name();
    std::fprintf(stderr,
                 begun ? "[window] the connection to the display%s%s was lost (its X server ended or the "
                         "connection dropped): the game ends as on SIGTERM\n"
                       : "[window] the connection to the display%s%s was lost before the game began (its X "
                         "server ended or the connection dropped): the game could not start\n",
                 name.empty() ? "" : " ", name.c_str());
}

// The process ends without its exit handlers and destructors: through SDL and the GL driver they
// would reach the display that went away. What those handlers keep is done here.
[[noreturn]] void exit_without_display(int code)
{
    end_claim_step("closing the recording");
    video_rec_stop(); // in the handlers' order: the battery RAM's lines stay last
    print_unsaved_battery_ram();
    std::fflush(nullptr);
    ::_exit(code);
}

// The end this thread took: `say` its line (whether the game had begun) first, so that the reason
// stays in the log whatever cuts the end later, then what the run keeps written, the process
// ended with `code` (the battery RAM's failure kept), without the display.
[[noreturn]] void finish_run(void (*say)(bool begun), int code)
{
    const bool begun = game_begun;
    say(begun);
    std::fflush(stderr);
    run_end(*ending_runner);
    exit_without_display(end_of_run(code));
}

// Another thread took the end: its end ends the process.
[[noreturn]] void wait_for_the_end()
{
    for (;;)
        ::pause();
}

// Once the main thread's end is written, the process ends with its code.
void exit_if_done()
{
    if (int code = 0; end_claim_is_done(&code))
        exit_without_display(code);
}

// The display went away (see platform/display_loss.h): on the thread that met it, or on the main
// thread at its next event poll. It never returns into Xlib. Another thread makes the end only
// while the main thread waits on the display; else the main thread meets the loss at its next poll.
[[noreturn]] void end_after_display_loss()
{
    const int code = game_begun ? 0 : 1;
    if (pthread_equal(pthread_self(), main_thread)) {
        end_claim_main();
        exit_if_done(); // lost in SDL's teardown, after the end (before it no call reaches the display)
        finish_run(print_display_lost, code);
    }
    for (;;) {
        const EndClaim claim = end_claim_elsewhere(0);
        if (claim == EndClaim::taken)
            finish_run(print_display_lost, code);
        if (claim == EndClaim::main_ending)
            exit_if_done();
        if (claim == EndClaim::other_ending)
            wait_for_the_end();
        const timespec step{0, 10 * 1000 * 1000};
        ::nanosleep(&step, nullptr);
    }
}

// An end signal in play asks for the end the window's closing gives, unless the end began (SDL
// may be going down by then).
void ask_quit()
{
    if (end_claim_taken())
        return;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

const char* end_signal_name(int sig)
{
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    default:
        return "SIGTERM";
    }
}

// What the main thread waited for, and on, when the watch thread took the end.
const char* waited_for = "";
const char* waited_on = END_CLAIM_ON_DISPLAY;

void print_ended_without_main(bool)
{
    std::fprintf(stderr,
                 "[session] the game did not reach its end within %d s of %s (it waits on %s, %s): what it keeps "
                 "is written and it ends without the display\n",
                 END_SIGNAL_PATIENCE_MS / 1000, end_signal_name(end_signal_received()), waited_on, waited_for);
}

void print_closed_without_main()
{
    std::fprintf(stderr,
                 "[session] the game's end was written; the display did not answer within %d s of %s (%s): it "
                 "ends without the display\n",
                 END_SIGNAL_PATIENCE_MS / 1000, end_signal_name(end_signal_received()), waited_for);
}

// The main thread waited on the display for the patience after an end signal. The end the watch
// thread takes is bounded outside its writes (end_claim_bound): should it wait on a lock the main
// thread holds, SIGALRM ends the process; its writes run to their finish however long they take,
// as an end the main thread took does. Once that end is written, a main thread still waiting on
// the display (its teardown) is not waited for.
void end_after_signal()
{
    const char* what = "";
    const char* on = END_CLAIM_ON_DISPLAY;
    if (end_claim_display_wait_ms(&what, &on) < 0)
        return;
    waited_for = what;
    waited_on = on;
    switch (end_claim_elsewhere(END_WITHOUT_MAIN_BOUND_S)) {
    case EndClaim::taken:
        finish_run(print_ended_without_main, 0);
    case EndClaim::main_ending:
        if (end_claim_is_done(nullptr)) {
            print_closed_without_main();
            exit_if_done();
        }
        return;
    case EndClaim::main_busy:
        return;
    case EndClaim::other_ending:
        wait_for_the_end();
    }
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

// A window needs a display (X11 or Wayland), or a video driver asked for by name (SDL_VIDEODRIVER;
// its dummy and offscreen drivers run without one).
bool display_available()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return !video_drivers_asked().empty();
}

// The video driver SDL runs on when it shows the player nothing and SDL_VIDEODRIVER did not ask
// for it by name; "" otherwise.
std::string unseen_video_driver()
{
    const char* current = SDL_GetCurrentVideoDriver();
    if (!current || (SDL_strcasecmp(current, "offscreen") != 0 && SDL_strcasecmp(current, "dummy") != 0 &&
                     SDL_strcasecmp(current, "evdev") != 0))
        return "";
    return video_driver_named(std::getenv("SDL_VIDEODRIVER"), current) ? "" : current;
}

// The displays the video drivers tried, each not opened: DISPLAY's for x11, WAYLAND_DISPLAY's for
// wayland.
std::string displays_not_opened(bool x11_tried, bool wayland_tried)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool have_x11 = x11 && *x11, have_wayland = wayland && *wayland;
    if (x11_tried && wayland_tried) {
        if (have_x11 && have_wayland)
            return std::string("the X display ") + x11 + " (DISPLAY) and the Wayland display " + wayland +
                   " (WAYLAND_DISPLAY) could not be opened";
        if (have_x11)
            return std::string("the X display ") + x11 + " (DISPLAY) could not be opened, and WAYLAND_DISPLAY is not set";
        if (have_wayland)
            return std::string("the Wayland display ") + wayland + " (WAYLAND_DISPLAY) could not be opened, and " +
                   "DISPLAY is not set";
        return "DISPLAY and WAYLAND_DISPLAY are not set";
    }
    if (x11_tried)
        return have_x11 ? std::string("the X display ") + x11 + " (DISPLAY) could not be opened" : "DISPLAY is not set";
    return have_wayland ? std::string("the Wayland display ") + wayland + " (WAYLAND_DISPLAY) could not be opened"
                        : "WAYLAND_DISPLAY is not set";
}

// Why no window can be shown: each display named could not be opened.
std::string no_display_reached(const std::string& driver)
{
    return "No display: " + displays_not_opened(true, true) +
           ": no server answers there or it refused the connection, so no window can be shown (SDL offered only "
           "its " + driver + " driver, which shows nothing). Start Korvrun on a desktop, or set SDL_VIDEODRIVER to "
           "the video driver to use.\n";
}

// True when SDL_VIDEODRIVER names a driver that shows a window on a display (x11, wayland).
bool display_driver_asked()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return video_driver_named(asked, "x11") || video_driver_named(asked, "wayland");
}

// Why no window can be shown where SDL_VIDEODRIVER names the drivers: SDL started none of them
// (`sdl_said`, its reason), each display they try could not be opened. A display of a driver left
// out is named too: the variable is what to change.
std::string no_display_under_drivers(const std::string& sdl_said)
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool x11 = video_driver_named(asked, "x11"), wayland = video_driver_named(asked, "wayland");
    const char* x11_display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    const bool have_x11 = x11_display && *x11_display, have_wayland = wayland_display && *wayland_display;
    std::string left_out;
    if (!x11 && have_x11)
        left_out = std::string(", which does not try the X display ") + x11_display + " (DISPLAY)";
    else if (!wayland && have_wayland)
        left_out = std::string(", which does not try the Wayland display ") + wayland_display + " (WAYLAND_DISPLAY)";
    const bool any_named = (x11 && have_x11) || (wayland && have_wayland);
    return "No display: " + displays_not_opened(x11, wayland) +
           (any_named ? ": no server answers there or it refused the connection, so" : ", so") +
           " no window can be shown (SDL_VIDEODRIVER is \"" + asked + "\"" + left_out + "; SDL said: " + sdl_said +
           "). Start Korvrun on a desktop, or set SDL_VIDEODRIVER to the video driver to use.\n";
}

// Read straight into the ROM the machine runs from. `image_size` is the file's size; a file longer
// than the ROM is not read (its size alone fails the identity check).
bool read_image(const std::string& path, size_t& image_size, int& code)
{
    code = 1;
    // Only a regular file, never waited on (a FIFO given as the image does not hang the start).
    std::string why;
    OpenFailure failure;
    FILE* f = open_regular_file(path, &why, &failure);
    if (!f) {
        if (failure.kind == OpenFailure::directory)
            std::fprintf(stderr, "The ROM image %s is a directory; give the path of the image file\n", path.c_str());
        else
            std::fprintf(stderr, "Cannot open the ROM image %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 1 || size > IMAGE_SIZE_MAX) {
        std::fprintf(stderr, "ROM size out of range: %ld bytes\n", size);
        std::fclose(f);
        return false;
    }
    image_size = static_cast<size_t>(size);
    std::rewind(f);
    const bool whole = image_size > ROM_IMAGE_SIZE || std::fread(rom_image, 1, image_size, f) == image_size;
    std::fclose(f);
    if (!whole) {
        std::fputs("ROM read error\n", stderr);
        return false;
    }
    code = 0;
    return true;
}

// The image in ROM is the one the routines are made for: its size, then its CRC-32 (into `crc`).
bool image_identity_ok(size_t image_size, uint32_t& crc)
{
    if (image_size != IMAGE_SIZE) {
        std::fprintf(stderr,
                     "ROM identity mismatch for %s: size=%u, expected=%u. Refusing to execute address-specific "
                     "recompiled code.\n",
                     GAME_TITLE, static_cast<unsigned>(image_size), IMAGE_SIZE);
        return false;
    }
    crc = static_cast<uint32_t>(::crc32(0, rom_image, IMAGE_SIZE));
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

} // namespace

int runner_main(int argc, char** argv)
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
    std::atexit(print_unsaved_battery_ram);
    shift_heap_for_tests();
    // SIGTERM, SIGINT, SIGHUP, SIGQUIT: at once before the game, in order once it began.
    end_signals_watch(ask_quit, end_after_signal);
    auto runner = std::make_unique<Runner>();
    Runner& r = *runner;
    if (argc > 0 && argv[0])
        r.program = argv[0];

    // Executable and user folders.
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

    // Bindings and the command line.
    input_default_bindings(r.input.players);
    OptionsResult parsed = parse_runner_options(argc, argv);
    for (const std::string& note : parsed.notes)
        std::fputs(note.c_str(), stderr);
    if (parsed.exit_code != 0)
        return fail(parsed.error.c_str(), parsed.exit_code);
    if (parsed.options.help) {
        print_usage(stdout, r.program);
        return 0;
    }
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
    // What the start sweeps (its own checks, the lock file, every file it owns, the battery RAM) is
    // swept in one reading of each folder, once the battery RAM file is known.
    StaleSweepBatch start_sweep;
    // Only with the lock held: a refused runner writes nothing in the folder.
    if (!file_replace_folder_writable(r.data_dir)) {
        std::fprintf(stderr, "the user folder %s cannot be written (%s); no save could be kept there\n",
                     r.data_dir.c_str(), std::strerror(errno));
        return 1;
    }
    folder_lock_name_holder(user_folder_lock, r.data_dir);
    user_folder_remove_stale(r.data_dir, r.env.screenshot_at_exit);
    r.options = parsed.options;
    const RunnerOptions& o = r.options;
    r.input.script_start_frame = o.script_start_frame;
    r.input.script_right_frame = o.script_right_frame;
    if (o.fresh_evidence)
        evidence_request_fresh();

    // settings.ini over the defaults.
    std::vector<std::string> warnings;
    settings_load(r.data_dir + "settings.ini", r.settings, r.input.players, &warnings);
    for (const std::string& w : warnings)
        std::fputs(w.c_str(), stderr);

    // The image and its identity.
    std::string image_path = o.image_path;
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

    // SDL and controllers. Without a display the run would go on unseen: refused instead.
    if (!display_available())
        return fail("No display: DISPLAY and WAYLAND_DISPLAY are not set, so no window can be shown. Start Korvrun "
                    "on a desktop, or set SDL_VIDEODRIVER to the video driver to use.\n",
                    1);
    SDL_SetMainReady();
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint("SDL_WINDOWS_DPI_SCALING", "1");
    // From here on a display that goes away ends the run in order, SDL's start included.
    ending_runner = &r;
    pump_watch_display(end_after_display_loss);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the end signals are watched above
    // From SDL's start to the window's first texture the start waits on the display.
    std::optional<DisplayCall> starting;
    starting.emplace("opening the window");
    // The video first: a driver asked for by name that reaches no display is said as where none is.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (display_driver_asked())
            return fail(no_display_under_drivers(SDL_GetError()).c_str(), 1);
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    // SDL falls back to a driver that shows nothing when the display named cannot be opened.
    if (const std::string unseen = unseen_video_driver(); !unseen.empty()) {
        SDL_Quit();
        return fail(no_display_reached(unseen).c_str(), 1);
    }
    r.devices.open_all(stderr);

    // The window.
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
    const int vsync = have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0;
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
    starting.reset();
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    r.texture_filtering = SDL_GetTextureScaleMode(r.texture, &mode) != 0 || mode != SDL_ScaleModeNearest;

    // Audio.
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

    // The machine, the game fiber and the sound chips.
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
    start_sweep.finish();

    // debug.ini and the display choices.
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
        const DisplayCall call("reading the display's refresh rate");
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

    // The frame loop.
    game_begun = true;
    end_signals_game_begun();
    while (frame_iteration(r)) {
    }
    const bool parked = glue_game_parked();
    if (r.env.run_done)
        std::fprintf(stderr, "[VDP] lines rendered: %llu\n", static_cast<unsigned long long>(run_frame_rendered_lines));

    if (r.script_exit)
        return script_exit(r);

    // Shut-down.
    if (r.ended_by_user) {
        {
            const DisplayCall call("hiding the window");
            SDL_HideWindow(r.window);
        }
        audio_close();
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
    end_on_main(r);
    int ended = 0;
    if (!o.replay_report_path.empty() && (replay_failed() || !replay_playback_complete()))
        ended = 2;
    else if (o.measure_runtime() && r.frames != static_cast<uint32_t>(o.measure_runtime_frames))
        ended = 2;
    else if (parked) {
        std::fputs("[GAME] the game had stopped (see the crash report in last_error.log); exit code 2\n", stderr);
        ended = 2;
    }
    ended = run_ended(end_of_run(ended));

    // SDL's side, which a display lost from here on skips (the end is written).
    const DisplayCall closing("closing the window");
    rewind_shutdown();
    if (!pump_teardown()) {
        std::fputs("[window] cannot finish active move/resize loop at shutdown\n", stderr);
        return end_of_run(1);
    }
    if (sched.game_fiber) {
        fiber_destroy(sched.game_fiber);
        sched.game_fiber = nullptr;
    }
    if (fiber_current() == sched.scheduler_fiber)
        sched.scheduler_fiber = nullptr;
    audio_close();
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
    return ended;
}

int main(int argc, char** argv) { return runner_main(argc, argv); }
