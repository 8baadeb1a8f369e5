/*
 * Runs one guest frame from input to sound: it settles the pads, hands control to run_frame, mixes
 * the frame's sound into a block and then does the frame-end duties. The last input, the current
 * block and its two counts live in file-level state, so a later tick can repeat the input and
 * tick_end_hook can read the sound. A tick can end early at two gates: a refused input stops it
 * before the machine is touched, and a false tick_end stops it after the frame ran but before the
 * frame counters move.
 */
#include "host/main/frame_tick.h"

#include <cstdlib>
#include <cstring>

#include "host/present/present.h"
#include "persist/snapshot/sections.h"
#include "platform/held_folder.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/glue.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/evidence/evidence.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/cpu_state.h"

TickPersistence tick_persistence = {nullptr, nullptr};
uint64_t guest_frame_counter = 0;

namespace {
TickInputFrame last_input{};
const TickContext empty_context = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const AudioBlock* current_block = &audio_block_default();
uint32_t current_fm = 0;
uint32_t current_psg = 0;

bool frame_log_checked = false;
FILE* frame_log = nullptr;

// The mask turns a 24-bit address into a work RAM index, so 0xFFF628 reads byte 0xF628. The wider
// readers join bytes high first, the 68000's order.
uint8_t ram8(uint32_t address) { return work_ram[address & 0xFFFF]; }
uint16_t ram16(uint32_t address) { return static_cast<uint16_t>(ram8(address) << 8 | ram8(address + 1)); }
uint32_t ram32(uint32_t address) { return static_cast<uint32_t>(ram16(address)) << 16 | ram16(address + 2); }

void write_frame_log()
{
    if (!frame_log_checked) {
        // Set before the lookup, so an unset variable or a failed open is not tried again on every
        // frame.
        frame_log_checked = true;
        const char* path = std::getenv("GENESIS_FRAME_LOG");
        if (path && path[0])
            frame_log = held_fopen(path, "w");
    }
    if (!frame_log || guest_frame_counter > 9999)
        return;
    char line[160];
    frame_log_line(line, sizeof line);
    std::fputs(line, frame_log);
    std::fflush(frame_log);
}

// Frame-end watchdog, unless the interpreter's V-blank wait already ran it in this frame.
void frame_end_watchdog()
{
    if (sched.waited_this_frame)
        return;
    // The count is raised, never lowered, so one already past the limit still reaches the slice
    // cap test below.
    if (run_cycles < fast_path_limit)
        run_cycles = fast_path_limit;
    glue_instruction_watchdog();
    if (sched.in_slice && !sched.in_vblank_service && run_cycles >= SLICE_CYCLE_CAP)
        glue_cycle_budget_yield();
}
} // namespace

void frame_log_line(char* out, size_t size)
{
    std::snprintf(out, size, "F%03llu mode=%02X vbl=%02X cnt=%04X scrl=%04X plc=%04X fcnt=%08X obj0=%02X/%02X\n",
                  static_cast<unsigned long long>(guest_frame_counter), ram8(0xFF0000), ram8(0xFF0000),
                  ram16(0xFFF628), ram16(0xFFF700), ram16(0xFFF680), ram32(0xFF0000), ram8(0xFF0000),
                  ram8(0xFF0001));
}

bool run_guest_frame(const TickInputFrame* input, const AudioBlock* block, const TickContext* context)
{
    TickInputFrame frame = input ? *input : last_input;
    if (tick_persistence.frame_inputs && !tick_persistence.frame_inputs(frame))
        return false;
    // Stored after the hook, so a replaced input is what a later null input repeats, and a refused
    // one leaves the previous input in place.
    last_input = frame;
    std::memcpy(tick_input_record.last_frame, &frame, sizeof frame);

    BusState& bus = machine.bus;
    bus.pad_word[0] = frame.pad[0];
    bus.pad_word[1] = frame.pad[1];
    bus.six_button[0] = frame.six_button[0] ? 1 : 0;
    bus.six_button[1] = frame.six_button[1] ? 1 : 0;
    for (int port = 0; port < 2; ++port) {
        bus.th_count[port] = 0;
        bus.th_latch[port] = bus.port_data[port] & 0x40;
    }

    const TickContext& ctx = context ? *context : empty_context;
    if (ctx.tick_begin)
        ctx.tick_begin(ctx.user);

    bus_access.spin_address = 0;
    bus_access.spin_count = 0;
    run_frame(ctx.line_routine, const_cast<LineSink*>(ctx.line_sink), ctx.extension);

    current_block = &audio_block_resolve(block);
    current_fm = 0;
    current_psg = 0;
    audio_block_mix(*current_block, &current_fm, &current_psg);

    if (ctx.tick_end && !ctx.tick_end(ctx.user))
        return false;

    // The log comes before the increment: the first frame is logged as F000, while evidence_frame
    // receives 1.
    write_frame_log();
    guest_frame_counter += 1;
    evidence_frame(guest_frame_counter);

    // Must run before waited_this_frame is cleared below, because the watchdog reads that flag to
    // decide whether to act.
    frame_end_watchdog();
    tick_input_record.tick_counter += 1;
    slice_clock = 0;
    sched.waited_this_frame = 0;
    sched_reserved.frame_counter_b = 0;

    if (tick_persistence.execution_checkpoint)
        tick_persistence.execution_checkpoint();
    return true;
}

const AudioBlock* tick_current_audio_block() { return current_block; }
uint32_t tick_current_fm_count() { return current_fm; }
uint32_t tick_current_psg_count() { return current_psg; }
const TickInputFrame& tick_last_input() { return last_input; }

void tick_begin_hook(void*) { presentation_frame_begin(); }

bool tick_end_hook(void*)
{
    return audio_predrc_tick_end(current_block->fm, current_fm, current_block->psg, current_psg);
}

bool return_one(void*) { return true; }

void frame_tick_reset_for_test()
{
    last_input = TickInputFrame{};
    guest_frame_counter = 0;
    current_block = &audio_block_default();
    current_fm = current_psg = 0;
    if (frame_log)
        std::fclose(frame_log);
    frame_log = nullptr;
    frame_log_checked = false;
}
