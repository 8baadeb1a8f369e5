/*
 * Carries out one turn of the game loop, from the waiting events to the finished picture. Events
 * only change Runner or raise requests; menus and quick saves follow, then the speed is settled,
 * because it tells the guest tick whether its lines have to be drawn. The tick fills the sound
 * buffers and the frame buffer, and audio, script requests, the present and the rewind capture are
 * served from those, in that order. What lasts from turn to turn lives in Runner, apart from
 * global state such as the presentation buffers and the menu's host hooks.
 */
#include "host/main/frame_loop.h"

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/audio/audio_output.h"
#include "host/audio/wav_capture.h"
#include "host/hd/hd_gpu.h"
#include "host/hd/hd_pack.h"
#include "host/main/event_pump.h"
#include "host/main/frame_tick.h"
#include "host/main/logical_size.h"
#include "host/main/run_end.h"
#include "host/main/runner.h"
#include "host/present/present.h"
#include "persist/diag/dumps.h"
#include "persist/menu/notice_band.h"
#include "persist/menu/state_menu.h"
#include "persist/menu/state_menu_run.h"
#include "persist/probe/rb_probe.h"
#include "persist/replay/feedback_replay.h"
#include "persist/rewind/rewind.h"
#include "persist/script/input_script.h"
#include "persist/snapshot/rb_state.h"
#include "persist/sram/sram.h"
#include "persist/state/state_file.h"
#include "persist/state/user_folder.h"
#include "persist/writer/write_notice.h"
#include "platform/end_claim.h"
#include "port/fastforward/auto_ff.h"
#include "runtime/colour/colour.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_state.h"
#include "runtime/machine/state_hash.h"

namespace {

// A slot save also keeps the latest presented frame's thumbnail beside it.
bool save_slot_number(int slot) { return slot_save(slot, rewind_history.thumbnail); }
// Takes a file name, unlike slot_load, which takes a slot's number.
bool load_slot(const std::string& file) { return state_load(file) != 0; }

// An input script's save: one into a slot's file is a slot save, with its picture, so the slot
// never shows the picture of the state it replaced.
void script_save_state(const std::string& name)
{
    // The script's name is resolved first, so that a slot's file is recognised however the script
    // spelled it.
    std::string path;
    if (persist_resolve_path(name, &path))
        for (int slot = 1; slot <= SLOT_COUNT; ++slot)
            if (path == slot_file(slot, false)) {
                save_slot_number(slot);
                return;
            }
    // Reached when the name cannot be resolved or belongs to no slot; such a save gets no
    // thumbnail here.
    state_save(name);
}

// The state menu reads the first pad through these.
const SdlInputDevices* menu_devices;
// Translates the shortcut bits of the first pad into the numbering pad_bit gives. frame_iteration
// sets menu_devices before the menu runs; until then no button reads as down.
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

bool is_fullscreen(SDL_Window* w)
{
    return (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

// Leaves full screen if the window is in either kind of it; otherwise enters the kind the settings
// ask for, where 2 means a real mode change and other values the desktop's own mode.
void toggle_fullscreen(Runner& r)
{
    const OutsideWait call("changing to or from full screen");
    if (is_fullscreen(r.window))
        SDL_SetWindowFullscreen(r.window, 0);
    else
        SDL_SetWindowFullscreen(r.window, r.settings.fullscreen == 2 ? SDL_WINDOW_FULLSCREEN
                                                                     : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The output size changes with the window mode, so the logical size is worked out again.
    presentation_set_logical_size(r.renderer);
}

// One key press of the hot-key table.
void handle_key(Runner& r, const SDL_KeyboardEvent& key, int& menu_request)
{
    // KMOD_SHIFT and its like cover the left and the right key, so either one counts; lock keys
    // such as Num Lock are not looked at.
    const SDL_Keymod mod = static_cast<SDL_Keymod>(key.keysym.mod);
    KeyPress press{key.keysym.scancode, key.repeat != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0,
                   (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
    const HotKeyAction action = hot_key_action(press, r.hd_available);
    switch (action.kind) {
    case HotKeyKind::slot_menu:
        // Only a request: the menu opens in frame_iteration once the queue is drained, and a pad
        // chord in the same turn can still replace it.
        menu_request = MENU_SLOTS;
        break;
    case HotKeyKind::rewind_menu:
        menu_request = MENU_REWIND;
        break;
    case HotKeyKind::quit:
        // The queue is drained to its end even so; frame_iteration looks at `running` afterwards
        // and stops before another tick.
        r.running = false;
        r.ended_by_user = true;
        run_end_ask(EndAsk::player_quit);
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
            // A reset can cost the renderer its textures, so the HD state built on them is
            // dropped. Clearing hd_gpu_tried lets the next present set it up again, even if an
            // earlier attempt had failed.
            hd_gpu_shutdown(r.hd_gpu);
            r.hd_gpu = nullptr;
            r.hd_gpu_tried = false;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            // The band is asked first, so a button that closes it, or is pressed behind it, starts
            // no quick save or load.
            if (pump_notice_takes(r.notice_gate, e, SDL_GetTicks(), r.devices))
                break;
            // Only the pad in slot 0 counts, and not when player one plays with a six-button pad.
            if (e.cbutton.which == r.devices.instance(0) && r.input.players[0].pad_type != PAD_TYPE_SIX_BUTTON) {
                // Both are latched and carried out later in the turn. The right shoulder with Back
                // held is the slot menu's chord, so it must not load as well.
                if (e.cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER)
                    r.quick_save = true;
                else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER &&
                         !r.devices.button_down(0, SDL_CONTROLLER_BUTTON_BACK))
                    r.quick_load = true;
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // In this event `which` is a device index, in the removal event below it is an
            // instance id; the two are not interchangeable.
            r.devices.open(e.cdevice.which, stderr);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            r.devices.remove(e.cdevice.which, stderr);
            break;
        case SDL_QUIT:
            r.running = false;
            r.ended_by_user = true;
            run_end_ask(EndAsk::player_quit);
            break;
        case SDL_KEYDOWN:
            // A key the band takes never reaches the hot-key table, so Esc can close a band
            // without ending the run.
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
    // A new text is fetched only when no band is up, so several failed writes are shown one after
    // another.
    if (!r.notice_gate.showing) {
        std::string text;
        if (!write_notice_take(&text))
            return;
        // The texture is made at the first notice and used again for later ones, with room for the
        // tallest band.
        if (!r.notice_texture) {
            r.notice_texture = SDL_CreateTexture(r.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                 NOTICE_W, NOTICE_MAX_H);
            if (!r.notice_texture)
                return;
            // Without blending the band's alpha would be ignored and the picture behind it
            // covered.
            SDL_SetTextureBlendMode(r.notice_texture, SDL_BLENDMODE_BLEND);
        }
        r.notice_pixels.resize(static_cast<size_t>(NOTICE_W) * NOTICE_MAX_H);
        r.notice_height = notice_band_draw(text, r.notice_pixels.data());
        SDL_UpdateTexture(r.notice_texture, nullptr, r.notice_pixels.data(), NOTICE_W * 4);
        // The reading time starts with the first drawing, not with the failed write, so a notice
        // that waited is still shown for its full time.
        r.notice_gate.shown(SDL_GetTicks());
    }
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(r.renderer, &lw, &lh);
    // SDL reports a logical size of 0 when none is set; the real output size then serves instead.
    if ((lw == 0 || lh == 0) && SDL_GetRendererOutputSize(r.renderer, &lw, &lh) != 0)
        return;
    // The height grows with the width to keep the text's proportions: an output twice NOTICE_W
    // wide doubles the band's height.
    const int h = r.notice_height * lw / NOTICE_W;
    const SDL_Rect source{0, 0, NOTICE_W, r.notice_height};
    const SDL_Rect target{0, lh - h, lw, h};
    SDL_RenderCopy(r.renderer, r.notice_texture, &source, &target);
}

// Draws the picture and the notice into the renderer but does not show them; the caller presents
// after pacing. The picture comes from one of three sources: the native texture, the OpenGL HD
// frame or the tile-pack HD frame, with `shown` keeping track of which.
void present_frame(Runner& r)
{
    PresentationBuffers* buffers = presentation_buffers;
    const bool convert = presentation_settings.colour_model_active;
    presentation_raw_height = r.size.height;
    PresentationView view{};
    // The plain frame buffer is the fallback when no view is supplied and no colour conversion is
    // wanted.
    const uint32_t* pixels = buffers->framebuffer;
    int pitch = PRESENT_PITCH * 4;
    if (presentation_frame_view(&view, PRESENT_PITCH * 4, sizeof buffers->copy, PRESENT_PITCH * 4,
                                convert ? colour_model_convert_row : nullptr)) {
        pixels = view.pixels;
        pitch = view.pitch_bytes;
    } else if (convert) {
        // The converted picture goes to the copy, leaving the frame buffer as the tick drew it for
        // hashes, screenshots and rewind thumbnails.
        colour_convert_frame(buffers->framebuffer, buffers->copy, r.size.width, r.size.height);
        pixels = buffers->copy;
    }

    // Has to be set before the logical size is computed in the next call, which would otherwise
    // work with the previous frame's margin.
    logical_size_inputs.hd_margin_columns = hd_scale != 0 ? static_cast<int>(hd_margin_columns) : 0;
    presentation_set_logical_size(r.renderer);
    SDL_RenderClear(r.renderer);
    SDL_Rect source{0, 0, r.size.width, r.size.height};
    // Linear filtering can blend in texels just outside the picture, so with filtering on the
    // whole texture is uploaded, not only the part in use.
    SDL_Rect whole{0, 0, TEXTURE_WIDTH, TEXTURE_HEIGHT};
    const SDL_Rect& upload = r.texture_filtering ? whole : source;

    // The OpenGL HD renderer draws the newest complete HD frame job of this size.
    SDL_Texture* shown = r.texture;
    if (r.opengl_wanted) {
        // One attempt only: a failed setup is remembered, so it is neither repeated nor reported
        // with each frame.
        if (!r.hd_gpu && !r.hd_gpu_tried) {
            r.hd_gpu_tried = true;
            r.hd_gpu = hd_gpu_init(r.renderer, r.texture);
            if (r.hd_gpu)
                hd_gpu_set_scale(r.hd_gpu, static_cast<unsigned>(r.internal_scale));
            else
                std::fprintf(stderr, "[HD_GPU] unavailable; native presentation retained\n");
        }
        if (r.hd_gpu) {
            // When no finished job of this size exists, `shown` stays on the native texture and
            // the picture is still drawn.
            if (HdJob* job = hd_job_acquire(static_cast<unsigned>(r.size.width), static_cast<unsigned>(r.size.height))) {
                // The HD frame does not pass through the conversion above, so the colour table is
                // handed over for the renderer to apply.
                SDL_Texture* drawn = hd_gpu_draw_frame(r.hd_gpu, &job->body, convert ? colour_lut.entry : nullptr);
                if (drawn) {
                    SDL_SetTextureScaleMode(drawn, r.texture_filtering ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
                    int tw = 0, th = 0;
                    SDL_QueryTexture(drawn, nullptr, nullptr, &tw, &th);
                    // The drawn texture has its own size, so the source rectangle must follow it;
                    // the old one would cut out a corner.
                    source = {0, 0, tw, th};
                    shown = drawn;
                }
                // Released whether or not the draw gave a texture, as the job was acquired either
                // way.
                hd_job_release(job);
            }
        }
    }
    // The upload is skipped when the HD texture is shown instead. The pitch is in bytes and the
    // pointer counts 32-bit pixels, hence the division by 4.
    if (shown == r.texture)
        SDL_UpdateTexture(r.texture, &upload, pixels + upload.y * (pitch / 4) + upload.x, pitch);

    // The tile-pack HD frame replaces the game picture when the scheduler built one.
    if (hd_scale != 0 && hd_frame && hd_frame->width > 0 && hd_frame->height > 0 &&
        pixels == buffers->framebuffer && shown == r.texture) {
        // Reached only while `pixels` is still the plain frame buffer: a supplied view or a colour
        // conversion rules the tile-pack frame out, as does an OpenGL HD frame.
        if (!r.hd_texture) {
            r.hd_texture = SDL_CreateTexture(r.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             HD_ROW_PIXELS, HD_FRAME_ROWS);
            if (r.hd_texture)
                SDL_SetTextureScaleMode(r.hd_texture, SDL_ScaleModeLinear);
        }
        if (r.hd_texture) {
            // The frame is clipped to the texture's size, so the upload cannot reach past it.
            const SDL_Rect hd{0, 0, static_cast<int>(std::min(hd_frame->width, HD_ROW_PIXELS)),
                              static_cast<int>(std::min(hd_frame->height, HD_FRAME_ROWS))};
            SDL_UpdateTexture(r.hd_texture, &hd, hd_frame->pixels, HD_ROW_PIXELS * 4);
            SDL_RenderCopy(r.renderer, r.hd_texture, &hd, nullptr);
            // Null marks the picture as already drawn, which keeps the native one from being
            // copied over it.
            shown = nullptr;
        }
    }

    if (shown) {
        int lw = 0, lh = 0;
        SDL_RenderGetLogicalSize(r.renderer, &lw, &lh);
        const int m = static_cast<int>(hd_margin_columns);
        // The native picture has no HD margins, so it is set in by the margin on each side: with
        // 400 logical columns and a margin of 40 it takes 320, starting at 40. The test against 2
        // x m keeps the width above zero.
        if (hd_scale != 0 && m && lw > 2 * m) {
            SDL_Rect target{m, 0, lw - 2 * m, lh};
            SDL_RenderCopy(r.renderer, shown, &source, &target);
        } else {
            SDL_RenderCopy(r.renderer, shown, &source, nullptr);
        }
    }

    // Drawn last so that it lies over whichever picture was chosen.
    draw_write_notice(r);

    const int vsync = r.turbo_now ? 0 : r.desired_vsync;
    // The change is noted only when SDL accepted it, so a refused one is tried again at the next
    // present.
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
    // The next target is asked for even when the frame is already late; in that case there is
    // simply no wait.
    const uint64_t target = pacer_schedule_next(r.pacer, now);
    if (now < target)
        pacer_wait_until(r.pacer_timer, target, r.frequency);
}

// Whether something other than the present takes this frame's picture: HD frames, frame-buffer
// hashes, the screenshot at exit, a screenshot the input script has still to take.
bool pictures_needed(const Runner& r)
{
    // Cheap tests stand first; the script is asked about coming screenshots only while it is
    // active.
    return hd_scale != 0 || r.options.hash_frames > 0 || !r.env.screenshot_at_exit.empty() ||
           (input_script_active() && input_script_screenshot_ahead());
}

} // namespace

// A view into the shared frame buffer, not a copy: the pixels change with the next tick and are
// null when there are no buffers. The pitch counts pixels, not bytes.
FrameView presented_view(const Runner& r)
{
    FrameView v;
    v.pixels = presentation_buffers ? presentation_buffers->framebuffer : nullptr;
    v.width = r.size.width;
    v.height = r.size.height;
    v.pitch = PRESENT_PITCH;
    return v;
}

uint64_t now_ticks() { return pacer_counter_now(); }

void print_benchmark(Runner& r)
{
    BenchmarkReport report;
    report.frames = r.frames;
    benchmark_fill_times(report, r.bench_start, now_ticks(), r.frequency);
    MachineStateHashParts parts{};
    // Has to run before the audio hash, which is made from parts 7 to 9 that this call fills in.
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

// Goes to stderr, apart from the benchmark report on stdout.
void print_counter_lines()
{
    std::fputs(interp_counter_line_now().c_str(), stderr);
    std::fputs(vbla_counter_line().c_str(), stderr);
}

bool frame_iteration(Runner& r)
{
    const RunnerOptions& o = r.options;
    // A limit of 0 means none. The test stands before the tick, so a limit of 600 runs frames 0 to
    // 599 and stops on the next call.
    if (o.frame_limit && r.frames >= o.frame_limit) {
        run_end_ask(EndAsk::frame_limit);
        return false;
    }
    uint32_t phase[PHASE_COUNT] = {};
    const uint64_t t0 = now_ticks();
    // Microseconds since a counter value; each phase below is measured by it from its own start.
    auto since = [&](uint64_t from) { return counter_ticks_to_us(now_ticks() - from, r.frequency); };
    if (!o.benchmark())
        sram_frame_begin();

    int menu_request = MENU_NONE;
    // Runs before the events, so a band whose time is up no longer swallows a press, and a closing
    // key that has been released can act again in the same turn.
    r.notice_gate.update(SDL_GetTicks(), NOTICE_SHOWN_MS, HeldOffInputDevices::down(r.devices, r.notice_gate.closing_key));
    handle_events(r, menu_request);
    if (!r.running)
        return false;
    // What the keys and pads do in the game and as shortcuts: nothing while a notice band shows.
    const HeldOffInputDevices devices(r.devices, r.notice_gate);
    // The pads are read after the events, so a pad chord completed in this turn overrides a hot
    // key's request.
    menu_request = pad_shortcuts_held_off(r.devices, r.notice_gate, r.previous_shortcuts, menu_request);
    if (menu_request != MENU_NONE && state_menu.mode == STATE_MENU_CLOSED) {
        const bool opened = menu_request == MENU_SLOTS ? save_states_menu_open() : rewind_menu_open();
        if (opened) {
            // The hooks are filled in before state_menu_run, which works through them.
            menu_devices = &r.devices;
            state_menu_host.pad_buttons = menu_pad_buttons;
            state_menu_host.audio_running = audio_is_running;
            state_menu_host.audio_set_running = audio_set_running;
            state_menu_host.audio_reset = audio_reset;
            // The latches are passed as pointers, so what the menu writes to them takes effect in
            // the quick-save step below.
            state_menu_host.quick_save_latch = &r.quick_save;
            state_menu_host.quick_load_latch = &r.quick_load;
            state_menu_host.presented_width = presentation_raw_width;
            state_menu_host.presented_height = presentation_raw_height;
            state_menu_host.interlace_full = r.display.interlace != InterlaceDisplay::tv;
            state_menu_run(r.renderer, r.texture, &r.running, false); // the runner has no user audio pause
            if (!r.running) {
                // The window's close while a menu shows is the player's quit, as in play.
                r.ended_by_user = true;
                run_end_ask(EndAsk::player_quit);
                return false;
            }
        }
    }

    // Done before the tick, so this turn's frame already runs from the loaded state. If both
    // latches are set the save wins and the load is dropped; clearing both keeps either from
    // acting again next turn.
    if (r.quick_save || r.quick_load) {
        const bool save = r.quick_save;
        r.quick_save = r.quick_load = false;
        if (save)
            save_slot_number(1);
        else
            slot_load(1);
    }

    const bool p1_controller = r.devices.controller_open(0);
    // Read through the held-off devices, so Tab or Back behind a notice band does not start turbo;
    // the option does so regardless.
    bool turbo = devices.key_down(SDL_SCANCODE_TAB) ||
                 (p1_controller && r.input.players[0].pad_type != PAD_TYPE_SIX_BUTTON &&
                  devices.button_down(0, SDL_CONTROLLER_BUTTON_BACK)) ||
                 o.turbo;
    // A runtime measurement overrides the keys and the turbo option alike.
    if (o.measure_runtime())
        turbo = false;
    const double travel =
        p1_controller ? trigger_travel(devices.axis_value(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) : 0.0;
    // Under turbo the factor is exactly 1, below the fast-forward threshold, so turbo and `ff` are
    // never both true.
    const double s = speed_factor(r.ff_ceiling, AutoFastForward, travel, turbo || o.measure_runtime());
    const bool ff = fast_forward_on(s);
    // Must come before will_present: when the factor falls from 8 to 2 with 5 accumulated, this
    // sets the accumulator to 1 and the coming frame is presented.
    r.skip.before_tick(s, ff);
    run_frame_hd_requested = hd_scale != 0 && !o.benchmark() && r.skip.will_present(s, ff);
    // The turbo gate decides before the tick, so that a frame it will not present need not be
    // drawn; the benchmark (under turbo) presents nothing.
    const bool turbo_due = !turbo || r.turbo_gate.due(now_ticks(), r.refresh_ticks);
    // The gate's answer is kept in turbo_due because due() moves its own time stamp; asking again
    // in the same turn could give a different answer.
    const bool will_present = !o.benchmark() && r.skip.will_present(s, ff) && turbo_due;
    // Lines are left undrawn only for a frame that is skipped by turbo or fast forward and whose
    // picture nothing else needs.
    run_frame_lines_wanted = will_present || !(turbo || ff) || pictures_needed(r);
    audio_set_running(!turbo && !ff);
    phase[PHASE_INPUT] = since(t0);

    const uint64_t t_sim = now_ticks();
    // Clears what the last tick wrote, with two values per FM entry. The counts must be reset
    // after this, or nothing would be cleared.
    std::memset(r.fm_samples, 0, sizeof(int16_t) * 2 * r.fm_count);
    std::memset(r.psg_samples, 0, sizeof(int16_t) * r.psg_count);
    r.fm_count = r.psg_count = 0;
    r.input.frame_number = r.frames;
    TickInputFrame input;
    ScriptInput& script = r.input.script;
    script.running = input_script_active();
    script.present_mask = 0;
    // Collects the buttons the script forces for each player and sets one bit per scripted player:
    // player index 1 adds 0x02. It must be complete before the input frame is built from it.
    for (int p = 0; p < INPUT_PLAYERS; ++p) {
        script.forced[p] = script.running ? input_script_forced(p) : 0;
        if (script.running && input_script_scripted(p))
            script.present_mask = static_cast<uint8_t>(script.present_mask | 1u << p);
    }
    tick_input_frame_build(input, r.input, devices);
    // Kept in a variable so that the calls before and after the tick belong to the same answer.
    const bool probing = rb_probe_arm() != 0;
    if (probing)
        rb_probe_before_tick();
    // Gives the tick each buffer, its capacity and the place for its count; the audio step below
    // reads those counts.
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
    // Taken after the tick, because the game may have changed the video registers or the margins
    // during it.
    r.size = present_size(machine.vdp.regs[1], machine.vdp.regs[12],
                          static_cast<int>(vdp_render_settings.widescreen_columns),
                          static_cast<int>(vdp_render_settings.min_line_width));
    // A stopped tick ends the run here: its frame is not counted, no sound is delivered and
    // nothing is presented.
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
    // At turbo or fast forward the tick's sound is passed on only while a WAV capture is open, so
    // the capture has no gaps.
    if (!turbo && !ff)
        audio_deliver_frame(r.frames, true, r.fm_samples, r.fm_count, r.psg_samples, r.psg_count);
    else if (wav_capture.is_open())
        audio_deliver_frame(r.frames, false, r.fm_samples, r.fm_count, r.psg_samples, r.psg_count);
    phase[PHASE_AUDIO] = since(t_audio);

    const uint64_t t_persist = now_ticks();
    if (r.debug_ini.exists && !turbo && r.frames != 0 && r.frames % 300 == 0) {
        const uint32_t queued = audio_queued_bytes();
        // One stereo pair of 16-bit samples takes 4 bytes: with 800 pairs a frame, 8000 queued
        // bytes are 8000 / 3200 = 2.5 frames. A count of zero gives 0 instead of a division by
        // zero.
        const double worth = r.psg_count ? queued / (4.0 * r.psg_count) : 0.0;
        std::fprintf(stderr, "[AUDIO-Q] frame=%u  queued=%u bytes (%.1f frames worth)  psg_count=%zu  fm_count=%zu\n",
                     r.frames, queued, worth, static_cast<size_t>(r.psg_count), static_cast<size_t>(r.fm_count));
    }
    // From here on `frames` counts finished frames. The log and the audio above used the
    // zero-based number, and the timing record at the end subtracts 1 to get it back.
    r.frames += 1;
    if (o.hash_frames > 0 && r.frames % static_cast<uint32_t>(o.hash_frames) == 0) {
        const uint64_t h = framebuffer_hash(presented_view(r));
        std::fprintf(stderr, "[FBHASH] frame=%u w=%d h=%d hash=0x%016llX\n", r.frames, r.size.width, r.size.height,
                     static_cast<unsigned long long>(h));
    }
    if (input_script_active()) {
        input_script_run_frame(r.frames);
        InputScriptRequests q = input_script_take_requests();
        // The save comes before the load, so a script that asks for both in one frame saves the
        // state it was in, not the one it loads.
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
        // Exit is looked at last, so saves, screenshots and dumps asked for in the same frame are
        // still made.
        if (q.exit) {
            run_end_ask(EndAsk::script_exit);
            r.script_exit = true;
            r.script_code = q.exit_code;
            return false;
        }
    }
    if (!o.benchmark())
        sram_frame_end(r.frames);
    // Once a second: the player hears of a moved or deleted user folder before the next save.
    if (const uint32_t ms = SDL_GetTicks(); ms - r.folder_checked_at >= 1000) {
        // The difference is unsigned, so the one-second test still holds when the tick count wraps
        // around.
        r.folder_checked_at = ms;
        user_folder_watch();
    }
    phase[PHASE_PERSISTENCE] = since(t_persist);

    const uint64_t t_pacer = now_ticks();
    // present() stands left of the && because it moves the accumulator and has to run on each
    // tick, even in a benchmark that shows nothing.
    bool show = r.skip.present(s, ff) && !o.benchmark();
    r.turbo_now = turbo;
    if (!turbo)
        r.turbo_gate.reset();
    else if (show)
        show = turbo_due;
    if (show) {
        const OutsideWait call("presenting a frame");
        // Draw, wait, then present: the drawing time is absorbed by the wait, and the picture
        // appears at its scheduled moment.
        present_frame(r);
        pace(r, turbo);
        SDL_RenderPresent(r.renderer);
        r.presents += 1;
    } else if (turbo || o.runtime_uncapped) {
        // A frame skipped by fast forward takes no step of the schedule at all. At a factor of 4
        // one wait covers four guest frames, which is what makes the game run faster.
        pacer_schedule_unpaced(r.pacer);
    }
    phase[PHASE_PACER] = since(t_pacer);
    const uint64_t t_present = now_ticks();
    // Only a presented frame is captured, since the lines of a skipped one may not have been
    // drawn.
    if (show)
        rewind_capture(presented_view(r).pixels, r.size.width, r.size.height, PRESENT_PITCH);
    phase[PHASE_PRESENT] = since(t_present);

    // Turbo, fast forward and benchmarks are left out, so the record holds only turns run at
    // normal speed.
    if (!turbo && !ff && !o.benchmark())
        host_timing_record(r.timing, r.frames - 1, since(t0), phase, audio_frame_stats());
    r.previous_turbo = turbo;
    return r.running;
}
