/*
 * Runs the machine through one video frame, line by line. On a line the game's slice comes first,
 * then interrupts left pending, then the Z80's share, and last the picture, if the line is
 * visible. Rendering goes through a LineRecord, so HD rows, indexed output and ARGB output share
 * one set of indices. Timing and interrupt state live in the global machine and sched objects, and
 * the order of steps inside the loop decides which line sees an interrupt or a register change.
 */
#include "runtime/sched/run_frame.h"

#include "runtime/bus/z80.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/machine/machine_state.h"
#include "runtime/vdp/line_table.h"

bool run_frame_hd_requested;
bool run_frame_lines_wanted = true;
uint64_t run_frame_rendered_lines;

void line_hook_trampoline(void* sink_ptr, unsigned line, const uint32_t* argb, unsigned length)
{
    auto* sink = static_cast<LineSink*>(sink_ptr);
    if (sink && sink->copy_argb_line)
        sink->copy_argb_line(sink->user, static_cast<int>(line), argb, static_cast<int>(length));
}

void line_record_render_indices(LineRecord& rec)
{
    // HD output, the indexed sink and the ARGB conversion may each ask for the indices; later
    // requests stop here.
    if (rec.indices_done)
        return;
    rec.length = vdp_render_line(*rec.vdp, rec.line, rec.indices);
    rec.indices_done = true;
}

const uint32_t* line_record_argb(LineRecord& rec)
{
    if (!rec.argb_done) {
        line_record_render_indices(rec);
        for (unsigned i = 0; i < rec.length; ++i)
            rec.argb[i] = argb_line_table[rec.indices.index[i]];
        rec.argb_done = true;
    }
    return rec.argb;
}

namespace {

inline unsigned sr_mask() { return (m68k_regs.sr >> 8) & 7; }

void run_z80_burst()
{
    BusState& bus = machine.bus;
    Z80State& z80 = machine.z80;
    // While held in reset or with its bus requested, the Z80 keeps its carry, and a reset pulse
    // waits until it may run again.
    if (bus.z80_reset_line != 1 || bus.z80_busreq != 0)
        return;
    if (bus.z80_reset_pulse) {
        z80_core_reset(z80);
        bus.z80_reset_pulse = 0;
    }
    // Instructions overrun the line's end, and the excess counts toward the next line. With
    // 10-cycle instructions the first line runs 230 and carries 2; the second asks for 226, runs
    // 230, reaches 232 and carries 4.
    uint32_t count = z80.carry_cycles;
    sched_z80_line_cycles = count;
    if (count < Z80_CYCLES_PER_LINE)
        count += z80_run(z80, Z80_CYCLES_PER_LINE - count);
    z80.carry_cycles = count - Z80_CYCLES_PER_LINE;
}

void render_visible_line(VdpState& vdp, unsigned line, LineRoutine routine, void* user)
{
    // Without a routine there is no picture, but sprite flags are still computed while the display
    // is on. The width is capped at 512: a base of 320 allows a margin of 96 per side, a base of
    // 256 allows 128.
    if (!routine) {
        if (vdp.regs[1] & 0x40) {
            const unsigned base = (vdp.regs[12] & 1) ? 320 : 256;
            unsigned margin = vdp_render_settings.widescreen_columns * 8;
            if (margin > (512 - base) / 2)
                margin = (512 - base) / 2;
            unsigned width = base + 2 * margin;
            if (width < vdp_render_settings.min_line_width)
                width = vdp_render_settings.min_line_width;
            vdp_sprite_flags_line(vdp, line, width);
        }
        return;
    }
    // An HD request overrides an unwanted picture: the line is rendered and the routine is called
    // as usual.
    if (!run_frame_lines_wanted && !run_frame_hd_requested) {
        vdp_status_line(vdp, line);
        return;
    }
    run_frame_rendered_lines += 1;
    LineRecord rec;
    rec.vdp = &vdp;
    rec.line = line;
    rec.indices_done = rec.argb_done = false;
    rec.length = 0;
    const bool interlace2 = (vdp.regs[12] & 6) == 6;
    if (run_frame_hd_requested && !interlace2) {
        line_record_render_indices(rec);
        scaled_line_write(static_cast<int>(line), rec.indices.index, rec.length);
    }
    // The trampoline's address is what proves that user points to a LineSink; other routines get
    // ARGB.
    if (routine == line_hook_trampoline) {
        auto* sink = static_cast<LineSink*>(user);
        if (sink && sink->put_indexed_line) {
            line_record_render_indices(rec);
            const int l = static_cast<int>(line), n = static_cast<int>(rec.length);
            // A missing indexed_line_ok counts as consent. A refusal falls through to the ARGB
            // path, which reuses the indices.
            if (!sink->indexed_line_ok || sink->indexed_line_ok(sink->user, l, n)) {
                sink->put_indexed_line(sink->user, l, rec.indices.index, n, argb_line_table);
                return;
            }
        }
    }
    const uint32_t* argb = line_record_argb(rec);
    routine(user, line, argb, rec.length);
}

} // namespace

void run_frame(LineRoutine routine, void* user, const LineSinkExtension* extension)
{
    VdpState& vdp = machine.vdp;
    Z80State& z80 = machine.z80;
    z80.frame_master_pos = 0;
    // Cleared before the first slice, so a V-blank handler that reads it learns about this frame
    // and not the last one.
    hd_frame_composed = false;
    bool z80_irq_raised = false;
    for (unsigned line = 0; line < LINES_PER_FRAME; ++line) {
        const unsigned due = vdp_line_start(vdp, line);
        sched_current_line = line;
        sched_line_start_master = line * MASTER_CYCLES_PER_LINE;
        sched_z80_line_cycles = 0;

        if (sched.game_armed && sched.game_fiber && !sched.vblank_wait_flag)
            glue_run_game_slice(M68K_CYCLES_PER_LINE);

        // With the mask at 6 or above the interrupt stays pending and is tried again on the next
        // line.
        if (sched.vint_pending && sched.game_armed && sr_mask() < 6) {
            sched.vint_pending = 0;
            glue_deliver_vint();
        }
        if (sched.hint_pending && sched.game_armed && !sched.nested_interrupt && sched.deferred_level == 0 &&
            (vdp.regs[0] & 0x10) && sr_mask() < 4)
            glue_raise_interrupt(4);

        run_z80_burst();
        // The VDP holds the Z80's interrupt line for one line.
        if (z80_irq_raised) {
            z80_set_irq(z80, false);
            z80_irq_raised = false;
        }
        if (due & VDP_LINE_VINT) {
            // Raised after this line's burst, so the Z80 sees it during the next line's burst,
            // after which it is dropped.
            z80_set_irq(z80, true);
            z80_irq_raised = true;
            glue_raise_interrupt(6);
        }

        if (line < vdp_visible_lines(vdp)) {
            (void)extension; // the capability query answers 0 in this system: no layered output
            if ((vdp.regs[12] & 6) == 6) {
                render_visible_line(vdp, 2 * line, routine, user);
                render_visible_line(vdp, 2 * line + 1, routine, user);
            } else {
                render_visible_line(vdp, line, routine, user);
            }
        }
        // Raised after rendering, so what the handler changes cannot alter this line's picture.
        if (due & VDP_LINE_HINT)
            glue_raise_interrupt(4);
        z80.frame_master_pos += MASTER_CYCLES_PER_LINE;
    }
    machine_frame_counter += 1;
}
