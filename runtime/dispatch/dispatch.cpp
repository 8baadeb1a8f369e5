/*
 * Runs translated routines by their 68000 address. call_68k_address opens a frame and loops in
 * trampoline; a routine that ends in a jump stores its next target in the top frame and returns,
 * so a chain of jumps does not deepen the native stack. A target without a ready routine goes to
 * dispatch_68k_address, which follows jumps held in work RAM, offers code still in RAM to the
 * interpreter, then searches the sorted table and ends at the floor. Table changes bump
 * dispatch_generation, so cached call sites look up their routine again.
 */
#include "runtime/dispatch/dispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/interp_hooks.h"
#include "runtime/floor/floor.h"

DispatchFrame* dispatch_frame_top = nullptr;
uint64_t dispatch_generation = 0;
uint64_t dispatch_computed_count = 0;
uint64_t dispatch_interp_runs = 0;
uint32_t dispatch_last_unrunnable_ram = 0;
InterpHooks interp_hooks;

namespace {
// Sorted by address with no duplicates, which the binary search relies on. A row may hold a null
// routine after dispatch_install.
std::vector<DispatchRow> table;

constexpr uint32_t RUNAWAY_PASSES = 1000000;
constexpr uint32_t WORK_RAM_BASE = 0xFF0000;

[[noreturn]] void exit_runaway(uint32_t address)
{
    std::fprintf(stderr, "recompiled tail-dispatch runaway at $%06X\n", address);
    std::fflush(stderr);
    std::exit(2);
}

[[noreturn]] void exit_without_frame(uint32_t address)
{
    std::fprintf(stderr, "recompiled tail call without dispatch frame at $%06X\n", address);
    std::fflush(stderr);
    std::exit(2);
}

// Big-endian read; both byte indexes wrap inside 64 KB, so $FFFFFF takes its low byte from
// $FF0000.
uint16_t ram_word(uint32_t address)
{
    uint32_t i = address & 0xFFFF;
    return static_cast<uint16_t>(work_ram[i] << 8 | work_ram[(i + 1) & 0xFFFF]);
}

// The trampoline loop over a frame that is already the top.
void trampoline(DispatchFrame* frame)
{
    uint64_t frame_seen = sched.video_frame_counter;
    uint32_t passes = 0;
    while (frame->pending) {
        NativeRoutine native = frame->native;
        uint32_t target = frame->target;
        // Cleared before the call, since the routine sets it again when it ends in another jump.
        frame->pending = 0;
        frame->native = nullptr;
        if (native)
            native();
        else
            dispatch_68k_address(target);
        // An open return request ends the loop even if another jump is pending; korv_call_finish
        // consumes it.
        if (*return_request != 0)
            break;
        if (sched.video_frame_counter == frame_seen) {
            // Counted after the run: pass 1,000,000 within one video frame is allowed, pass
            // 1,000,001 exits.
            if (++passes > RUNAWAY_PASSES)
                exit_runaway(target);
        } else {
            frame_seen = sched.video_frame_counter;
            passes = 1;
        }
    }
}
} // namespace

int interp_hook_run_dispatch(uint32_t address, uint32_t* exit_pc)
{
    if (interp_hooks.run_dispatch)
        return interp_hooks.run_dispatch(address, exit_pc);
    // Nonzero means not run, so dispatch_68k_address goes on to the table and the floor.
    return 1;
}

int interp_hook_run_subroutine(uint32_t address, uint32_t* exit_pc)
{
    if (interp_hooks.run_subroutine)
        return interp_hooks.run_subroutine(address, exit_pc);
    return 1;
}

uint32_t interp_hook_bad_pc() { return interp_hooks.bad_pc ? interp_hooks.bad_pc() : 0; }
uint16_t interp_hook_bad_op() { return interp_hooks.bad_op ? interp_hooks.bad_op() : 0; }

size_t interp_hook_interior_targets(const uint32_t** targets)
{
    if (interp_hooks.interior_targets)
        return interp_hooks.interior_targets(targets);
    *targets = nullptr;
    return 0;
}

void DispatchTableBuilder::add(uint32_t address, NativeRoutine native) { rows_.push_back({address, 0, native}); }

void DispatchTableBuilder::add(std::initializer_list<Entry> entries)
{
    for (const Entry& e : entries)
        add(e.address, e.native);
}

bool DispatchTableBuilder::build()
{
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const DispatchRow& a, const DispatchRow& b) { return a.address < b.address; });
    for (size_t i = 0; i < rows_.size(); ++i) {
        const DispatchRow& r = rows_[i];
        if (r.address > 0xFFFFFF || !r.native) {
            std::fprintf(stderr, "[dispatch] bad table row at $%06X\n", r.address & 0xFFFFFF);
            return false;
        }
        if (i > 0 && rows_[i - 1].address == r.address) {
            std::fprintf(stderr, "[dispatch] duplicate table address $%06X\n", r.address);
            return false;
        }
    }
    // Reached only when all rows passed, so a failed build leaves the old table in place; the
    // builder keeps its own rows.
    table = rows_;
    ++dispatch_generation;
    return true;
}

const DispatchRow* dispatch_table_rows() { return table.data(); }
size_t dispatch_table_size() { return table.size(); }

size_t dispatch_table_lower_bound(uint32_t address)
{
    // Rows before lo are below address, rows from hi on are not. With $1000, $2000, $3000 and
    // address $2002: mid 1 moves lo to 2, mid 2 moves hi to 2, result 2.
    size_t lo = 0, hi = table.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (table[mid].address < address)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

NativeRoutine dispatch_lookup(uint32_t address)
{
    size_t i = dispatch_table_lower_bound(address);
    return i < table.size() && table[i].address == address ? table[i].native : nullptr;
}

void dispatch_install(uint32_t address, NativeRoutine native)
{
    address &= 0xFFFFFF;
    size_t i = dispatch_table_lower_bound(address);
    if (i < table.size() && table[i].address == address)
        table[i].native = native;
    else
        table.insert(table.begin() + static_cast<std::ptrdiff_t>(i), DispatchRow{address, 0, native});
    // Needed for a replaced routine as well: a cached slot compares only the generation.
    ++dispatch_generation;
}

void dispatch_table_clear()
{
    table.clear();
    ++dispatch_generation;
}

void dispatch_slot_refresh(DispatchSlotCache& cache, uint32_t address)
{
    cache.native = dispatch_lookup(address);
    cache.generation = dispatch_generation;
}

DispatchFrame* request_tail_call(uint32_t address)
{
    DispatchFrame* top = dispatch_frame_top;
    if (!top)
        exit_without_frame(address & 0xFFFFFF);
    top->pending = 1;
    top->target = address & 0xFFFFFF;
    // Null makes the trampoline look target up, instead of running a routine left from an earlier
    // request.
    top->native = nullptr;
    return top;
}

DispatchFrame* dispatch_frame_push(uint32_t address, NativeRoutine native)
{
    DispatchFrame* top = dispatch_frame_top;
    if (!top)
        return request_tail_call(address);
    top->pending = 1;
    top->target = address & 0xFFFFFF;
    top->native = native;
    native_direct_tails += 1;
    return top;
}

uint32_t glue_resolve_ram_jump(uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    // At most four hops, so jumps that point at each other cannot loop forever; leaving work RAM
    // ends the chain too.
    for (int hop = 0; hop < 4 && a >= WORK_RAM_BASE; ++hop) {
        uint16_t op = ram_word(a);
        // JMP and JSR with an absolute operand are followed alike. The short form is
        // sign-extended, so $9000 gives $FF9000 and $1000 gives $001000.
        uint32_t next;
        if (op == 0x4EF9 || op == 0x4EB9)
            next = (static_cast<uint32_t>(ram_word(a + 2)) << 16 | ram_word(a + 4)) & 0xFFFFFF;
        else if (op == 0x4EF8 || op == 0x4EB8)
            next = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(ram_word(a + 2)))) & 0xFFFFFF;
        else
            break;
        if (next == a)
            break;
        a = next;
    }
    return a;
}

void dispatch_68k_address(uint32_t address)
{
    uint32_t t = glue_resolve_ram_jump(address);
    if (t >= WORK_RAM_BASE) {
        dispatch_interp_runs += 1;
        uint32_t exit_pc = 0;
        int status = interp_hook_run_dispatch(t, &exit_pc);
        if (status == 0)
            return;
        // Reports an address once in a row; the initial 0 is never a work-RAM address, so the
        // first failure is shown.
        if (t != dispatch_last_unrunnable_ram) {
            dispatch_last_unrunnable_ram = t;
            std::fprintf(stderr,
                         "[dispatch][RAM] unrunnable RAM code $%06X status=%d words=%04X %04X %04X %04X "
                         "bad_pc=$%06X bad_op=$%04X\n",
                         t, status, ram_word(t), ram_word(t + 2), ram_word(t + 4), ram_word(t + 6),
                         interp_hook_bad_pc() & 0xFFFFFF, interp_hook_bad_op());
        }
    }
    size_t i = dispatch_table_lower_bound(t);
    if (i < table.size() && table[i].address == t && table[i].native) {
        // Called without a new frame, so a jump out of this routine lands in the caller's top
        // frame.
        table[i].native();
        return;
    }
    floor_dispatch_miss(t);
}

DispatchFrame* call_68k_address(uint32_t address)
{
    DispatchFrame* old_top = dispatch_frame_top;
    // Lives on the native stack and must be the top before request_tail_call, which writes into
    // the top frame.
    DispatchFrame frame{0, 0, old_top, nullptr};
    dispatch_frame_top = &frame;
    request_tail_call(address);
    trampoline(&frame);
    dispatch_frame_top = old_top;
    return old_top;
}

void run_pending_tail_calls(DispatchFrame* frame) { trampoline(frame); }
void run_pending_tail_calls_fwd(DispatchFrame* frame) { run_pending_tail_calls(frame); }

void dispatch_state_reset()
{
    // The table, its generation and the counters stay.
    dispatch_frame_top = nullptr;
    dispatch_last_unrunnable_ram = 0;
}
