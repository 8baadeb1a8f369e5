/*
 * Stores and restores the CPU and scheduler state in two layouts: a 94-byte block inside save
 * files, and a 184-byte snapshot section that carries far more of the scheduler. Both place fields
 * at fixed byte offsets, so save and load must agree on every offset and width. The loaders take
 * in or check their input before overwriting registers or scheduler fields, and close the quiet
 * window just before they do so.
 */
#include "runtime/sched/cpu_state.h"

#include <cstring>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/glue.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/machine/machine_block.h"

SchedReserved sched_reserved;

namespace {

// Copies a value to a byte offset. memcpy allows offsets that are not aligned for the type, and
// the bytes keep the host's order. Callers name T explicitly, so the stored width stays put even
// if the source field's type changes.
struct Writer {
    uint8_t* p;
    template <class T>
    void put(size_t at, T v) { std::memcpy(p + at, &v, sizeof v); }
};
// The counterpart of Writer. It does not check the length, so callers make sure beforehand that
// the whole block is there.
struct Reader {
    const uint8_t* p;
    template <class T>
    T get(size_t at) const
    {
        T v;
        std::memcpy(&v, p + at, sizeof v);
        return v;
    }
};

} // namespace

void glue_cpu_state_save_file(FILE* f)
{
    uint8_t block[CPU_FILE_BLOCK_SIZE];
    Writer w{block};
    // The register record must fit in the first 76 bytes, because the frame counter is written at
    // 76.
    std::memcpy(block, &m68k_regs, sizeof m68k_regs);
    w.put<uint64_t>(76, sched.video_frame_counter);
    w.put<uint32_t>(84, run_cycles);
    w.put<uint32_t>(88, fast_path_limit);
    // The flags are single bytes here and are reduced to 0 or 1; a pending value of 7 comes back
    // as 1. The snapshot section keeps the full 32 bits.
    block[92] = sched.vint_pending ? 1 : 0;
    block[93] = sched.hint_pending ? 1 : 0;
    std::fwrite(block, sizeof block, 1, f);
}

// Reports nothing on a short read: it returns with the registers and the scheduler fields below
// unassigned. The job drop comes first and so happens even then.
void glue_cpu_state_load_file(FILE* f)
{
    hd_job_drop();
    uint8_t block[CPU_FILE_BLOCK_SIZE];
    // Reading one item of 94 bytes returns 1 only if all of them arrived.
    if (std::fread(block, sizeof block, 1, f) != 1)
        return;
    Reader r{block};
    glue_close_quiet_window();
    std::memcpy(&m68k_regs, block, sizeof m68k_regs);
    sched.video_frame_counter = r.get<uint64_t>(76);
    run_cycles = r.get<uint32_t>(84);
    fast_path_limit = r.get<uint32_t>(88);
    sched.vint_pending = block[92] ? 1 : 0;
    sched.hint_pending = block[93] ? 1 : 0;
}

// Returns the size needed for a null buffer, 0 if the capacity is too small, and otherwise the
// size written.
size_t sched_snapshot_save(void* buffer, size_t capacity)
{
    if (!buffer)
        return SCHED_SECTION_SIZE;
    if (capacity < SCHED_SECTION_SIZE)
        return 0;
    // Must run before the first field is read, so that the section holds the values as they stand
    // after settling.
    glue_settle_budget();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Gives the offsets not written below, such as 112, 140 and 172 to 183, a defined value. The
    // zeros at 172 to 180 also pass the flag check in sched_snapshot_load.
    std::memset(out, 0, SCHED_SECTION_SIZE);
    Writer w{out};
    w.put<uint64_t>(0, sched.video_frame_counter);
    w.put<uint32_t>(8, run_cycles);
    w.put<uint32_t>(12, fast_path_limit);
    w.put<uint32_t>(16, slice_clock);
    w.put<uint32_t>(20, master_cycle_base);
    w.put<uint32_t>(24, bus_access.tally);
    w.put<uint32_t>(28, sched_reserved.frame_counter_a);
    out[32] = sched_reserved.byte_a;
    out[33] = sched_reserved.byte_b;
    w.put<uint32_t>(36, sched.waited_this_frame);
    w.put<uint32_t>(40, sched_reserved.frame_counter_b);
    w.put<uint32_t>(44, return_request_main);
    w.put<uint32_t>(48, return_request_vblank);
    // Stores which of the two variables the pointer selects, since an address would mean nothing
    // in another process.
    w.put<uint32_t>(52, return_request == &return_request_vblank ? 1u : 0u);
    w.put<uint32_t>(56, sched_reserved.word_56);
    w.put<uint32_t>(60, sched.in_vblank_service);
    w.put<uint32_t>(64, sched.game_armed);
    w.put<uint32_t>(68, sched.start_pc);
    w.put<uint32_t>(72, sched.yield_reason);
    w.put<uint32_t>(76, sched.budget_remainder);
    w.put<uint32_t>(80, sched.budget_divider);
    w.put<uint32_t>(84, sched.dma_stall_cycles);
    w.put<uint32_t>(88, sched.nested_interrupt);
    w.put<int32_t>(92, sched.slice_budget_left);
    w.put<uint32_t>(96, sched.vblank_wait_flag);
    w.put<uint32_t>(100, sched.interrupt_debt);
    w.put<uint32_t>(104, sched.debt_kind);
    w.put<uint32_t>(108, sched.last_budget_clock);
    w.put<uint32_t>(116, sched.in_slice);
    w.put<uint32_t>(120, sched.slice_length);
    w.put<uint32_t>(124, sched.vint_pending);
    w.put<uint32_t>(128, sched.hint_pending);
    w.put<uint32_t>(132, sched.deferred_level);
    w.put<uint32_t>(136, sched_reserved.word_136);
    w.put<uint32_t>(144, bus_access.spin_address);
    w.put<uint32_t>(148, bus_access.spin_count);
    w.put<uint32_t>(152, bus_access.mailbox_address);
    w.put<uint32_t>(156, bus_access.mailbox_count);
    w.put<uint32_t>(160, sched.floor_capsule);
    w.put<uint32_t>(164, bus_access.watchdog);
    w.put<uint32_t>(168, stack_drop_bytes);
    return SCHED_SECTION_SIZE;
}

// Requires the exact section length and checks three flags first; a refused section returns before
// any state changes.
bool sched_snapshot_load(const void* buffer, size_t length)
{
    if (!buffer || length != SCHED_SECTION_SIZE)
        return false;
    Reader r{static_cast<const uint8_t*>(buffer)};
    const uint32_t flag_a = r.get<uint32_t>(172);
    const int32_t flag_b = r.get<int32_t>(176);
    const uint32_t flag_c = r.get<uint32_t>(180);
    // The second flag may not exceed the first: 1,0 and 1,1 pass, but 0,1 is refused. A second
    // flag of -1 is refused as well, which is why it is read as signed.
    if (flag_a > 1 || flag_b < 0 || flag_b > static_cast<int32_t>(flag_a) || flag_c > 1)
        return false;
    glue_close_quiet_window();
    // The offsets from here on mirror those in sched_snapshot_save; moving a field means changing
    // both.
    sched.video_frame_counter = r.get<uint64_t>(0);
    run_cycles = r.get<uint32_t>(8);
    fast_path_limit = r.get<uint32_t>(12);
    slice_clock = r.get<uint32_t>(16);
    master_cycle_base = r.get<uint32_t>(20);
    bus_access.tally = r.get<uint32_t>(24);
    sched_reserved.frame_counter_a = r.get<uint32_t>(28);
    sched_reserved.byte_a = r.p[32];
    sched_reserved.byte_b = r.p[33];
    sched.waited_this_frame = r.get<uint32_t>(36);
    sched_reserved.frame_counter_b = r.get<uint32_t>(40);
    return_request_main = r.get<uint32_t>(44);
    return_request_vblank = r.get<uint32_t>(48);
    // Points back at this process's own variable; any nonzero selector means the vblank one.
    return_request = r.get<uint32_t>(52) ? &return_request_vblank : &return_request_main;
    sched_reserved.word_56 = r.get<uint32_t>(56);
    sched.in_vblank_service = r.get<uint32_t>(60);
    sched.game_armed = r.get<uint32_t>(64);
    sched.start_pc = r.get<uint32_t>(68);
    sched.yield_reason = r.get<uint32_t>(72);
    sched.budget_remainder = r.get<uint32_t>(76);
    sched.budget_divider = r.get<uint32_t>(80);
    sched.dma_stall_cycles = r.get<uint32_t>(84);
    sched.nested_interrupt = r.get<uint32_t>(88);
    sched.slice_budget_left = r.get<int32_t>(92);
    sched.vblank_wait_flag = r.get<uint32_t>(96);
    sched.interrupt_debt = r.get<uint32_t>(100);
    sched.debt_kind = r.get<uint32_t>(104);
    sched.last_budget_clock = r.get<uint32_t>(108);
    sched.in_slice = r.get<uint32_t>(116);
    sched.slice_length = r.get<uint32_t>(120);
    sched.vint_pending = r.get<uint32_t>(124);
    sched.hint_pending = r.get<uint32_t>(128);
    sched.deferred_level = r.get<uint32_t>(132);
    sched_reserved.word_136 = r.get<uint32_t>(136);
    bus_access.spin_address = r.get<uint32_t>(144);
    bus_access.spin_count = r.get<uint32_t>(148);
    bus_access.mailbox_address = r.get<uint32_t>(152);
    bus_access.mailbox_count = r.get<uint32_t>(156);
    sched.floor_capsule = r.get<uint32_t>(160);
    bus_access.watchdog = r.get<uint32_t>(164);
    stack_drop_bytes = r.get<uint32_t>(168);
    return true;
}
