/*
 * Connects the running game to the feedback replay, for recording a run and for playing a report
 * back. replay_start picks the battery RAM the replay starts from, hands over a host with two
 * display callbacks and a copy of the settings, then begins the replay. After a successful begin
 * it installs the tick and save-state hooks, through which each tick's inputs pass and may be
 * replaced. The display callbacks have no context argument, so they reach the run through
 * replay_runner, which has to be set before the host is handed over.
 */
#include "host/main/runner_replay.h"

#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/main/frame_tick.h"
#include "host/main/runner.h"
#include "host/main/runner_image.h"
#include "host/present/present.h"
#include "persist/replay/feedback_replay.h"
#include "persist/sram/sram.h"
#include "persist/state/state_file.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_state.h"

namespace {

// The run whose display settings the replay reads and puts back.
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
    // Width and height start from the caller's values, the other fields from 0; the exchange below
    // fills the record because its flag is false.
    DisplaySettingsRecord record{out.width, out.height, 0, 0, 0, 0, 0};
    DisplaySettingsCurrent current = display_current(r);
    int32_t size[2] = {0, 0};
    // Without a renderer, or when SDL reports an error, the exchange gets null instead of a 0 by 0
    // size.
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
    // With the flag true the values flow from the record into current, which is then copied back
    // to the three places display_current read them from.
    display_settings_exchange(record, true, current, nullptr);
    r.settings.widescreen_mod_enabled = current.widescreen_enabled;
    r.settings.widescreen_mod_aspect = current.widescreen_aspect;
    presentation_settings.widescreen_requested = current.widescreen_requested != 0;
    presentation_settings.widescreen_cells = current.widescreen_cells;
    glue_pacing_accurate = current.pacing_mode;
}

// On false the frame keeps its live inputs untouched. Both pad arrays must have the same size, as
// each copy uses the size of its destination.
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

} // namespace

bool replay_start(Runner& r)
{
    const RunnerOptions& o = r.options;
    const bool playback = !o.replay_report_path.empty();
    // Failure here or in the battery RAM check below switches recording off but lets the run go
    // on. Both come before replay_config, which copies the flag.
    if (!playback && !replay_restore_mods(nullptr)) {
        std::fputs("[feedback-replay] cannot capture effective mod settings; capture disabled\n", stderr);
        r.settings.diagnostics_enabled = 0;
    }
    const BusState& bus = machine.bus;
    // A size larger than the machine's buffer becomes 0 and is not clipped.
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
    // "/data/" becomes "/data", while a lone "/" stays the root.
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    const int begun = replay_begin(folder, playback ? o.replay_report_path.c_str() : nullptr, r.image_crc,
                                   IMAGE_SIZE, start_sram, sram_size);
    // start_sram may point into this vector, so it is emptied after replay_begin. Swapping frees
    // the memory, which clear() would keep.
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
