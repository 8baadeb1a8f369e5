/*
 * Supplies the save, load, digest and in-place read functions behind the ten snapshot rows, and
 * installs them in the snapshot engine. A save is called twice: with a null buffer it returns the
 * size needed, then it writes into a buffer of that size. Some rows also have a span function,
 * which describes the same bytes as pointers into live memory, so they can be read without a copy.
 * The two tables run in parallel, so a row must keep the same index in both.
 */
#include "persist/snapshot/machine_sections.h"

#include <cstring>

#include "persist/snapshot/sections.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/fiber/fiber_snapshot.h"
#include "runtime/machine/machine_block.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/cpu_state.h"
#include "runtime/sound/fm.h"
#include "runtime/sound/psg.h"

namespace {

size_t exec_save(void* b, size_t c) { return fiber_snapshot_save(b, c); }
bool exec_load(const void* p, size_t n) { return fiber_snapshot_load(p, n); }
size_t machine_save(void* b, size_t c) { return machine_snapshot_save(b, c); }
bool machine_load(const void* p, size_t n) { return machine_snapshot_load(p, n); }
// Any size query reaches the FM code as a null buffer with zero capacity, whatever capacity the
// caller passed.
size_t fm_save(void* b, size_t c) { return b ? fm_serialize(static_cast<uint8_t*>(b), c) : fm_serialize(nullptr, 0); }
bool fm_load(const void* p, size_t n) { return fm_restore(static_cast<const uint8_t*>(p), n); }

uint64_t pending_psg() { return psg.write_index - psg.read_index; }

size_t one_span(SnapshotSpan* out, size_t max, const void* data, size_t size)
{
    if (max < 1)
        return 0;
    out[0] = {static_cast<const uint8_t*>(data), size};
    return 1;
}

size_t cpu_spans(SnapshotSpan* out, size_t max) { return one_span(out, max, &m68k_regs, sizeof m68k_regs); }
size_t ram_spans(SnapshotSpan* out, size_t max) { return one_span(out, max, work_ram, sizeof work_ram); }
size_t input_spans(SnapshotSpan* out, size_t max)
{
    return one_span(out, max, &tick_input_record, sizeof tick_input_record);
}

// The last span of machine_spans points here, so the next call overwrites the tail seen through
// spans handed out earlier.
uint8_t machine_tail[MACHINE_TAIL_SIZE];

// The live block between its host pointers (read as zeros), then the tail.
size_t machine_spans(SnapshotSpan* out, size_t max)
{
    // Worst case: a gap and a zero run for each pointer, then the final stretch and the tail.
    // Checking once here lets the loop write without bounds tests.
    if (max < 2 * MACHINE_POINTER_COUNT + 2)
        return 0;
    const auto* block = reinterpret_cast<const uint8_t*>(&machine);
    size_t n = 0, at = 0;
    for (size_t p : machine_pointer_offsets) {
        // Offsets must ascend. With 8-byte pointers at 8 and 16, this gives bytes 0 to 7, eight
        // zeros, no gap, eight more zeros, and at ends as 24.
        if (p > at)
            out[n++] = {block + at, p - at};
        out[n++] = {nullptr, sizeof(void*)};
        at = p + sizeof(void*);
    }
    out[n++] = {block + at, sizeof(MachineState) - at};
    machine_snapshot_tail(machine_tail);
    out[n++] = {machine_tail, MACHINE_TAIL_SIZE};
    return n;
}

} // namespace

size_t psg_section_save(void* buffer, size_t capacity)
{
    // The cap matches the largest count that the load accepts.
    const uint32_t c = static_cast<uint32_t>(pending_psg() > PSG_RING_SIZE ? PSG_RING_SIZE : pending_psg());
    // State 48, phase 4, count 4, then two 2-byte samples per entry: three pending samples take 68
    // bytes, with the raw ones starting at 62.
    const size_t size = 56 + 4 * static_cast<size_t>(c);
    if (!buffer)
        return size;
    if (capacity < size)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memcpy(out, &psg.state, 48);
    std::memcpy(out + 48, &psg.phase, 4);
    std::memcpy(out + 52, &c, 4);
    auto* filtered = out + 56;
    auto* raw = filtered + 2 * static_cast<size_t>(c);
    for (uint32_t i = 0; i < c; ++i) {
        // The indices are reduced only on access, so a run that crosses the ring's end is saved as
        // one straight sequence, oldest first.
        const size_t at = (psg.read_index + i) % PSG_RING_SIZE;
        std::memcpy(filtered + 2 * i, &psg.filtered[at], 2);
        std::memcpy(raw + 2 * i, &psg.raw[at], 2);
    }
    return size;
}

bool psg_section_load(const void* payload, size_t length)
{
    if (!psg.initialised)
        psg_reset();
    const auto* in = static_cast<const uint8_t*>(payload);
    if (!in || length <= 55)
        return false;
    uint32_t c, phase;
    std::memcpy(&phase, in + 48, 4);
    std::memcpy(&c, in + 52, 4);
    // The bound on c keeps the copy loop below inside the ring.
    if (c > PSG_RING_SIZE || length != 56 + 4 * static_cast<size_t>(c))
        return false;
    // Decoded into a local first, so a refused state does not reach the live chip.
    PsgState state;
    std::memcpy(&state, in, 48);
    if (!psg_state_valid(state, phase)) // a loaded state never indexes past a table
        return false;
    psg.state = state;
    psg.phase = phase;
    const auto* filtered = in + 56;
    const auto* raw = filtered + 2 * static_cast<size_t>(c);
    for (uint32_t i = 0; i < c; ++i) {
        std::memcpy(&psg.filtered[i], filtered + 2 * i, 2);
        std::memcpy(&psg.raw[i], raw + 2 * i, 2);
    }
    // The samples now start at slot 0. A full ring gives a write index of PSG_RING_SIZE, not 0,
    // which would read as empty.
    psg.read_index = 0;
    psg.write_index = c;
    return true;
}

void exec_section_digest(uint32_t id, const uint8_t*, size_t, SnapshotDigest& record)
{
    uint64_t h = record.v[id + 1];
    h = rb_fnv1a(h, &sched.yield_reason, 4);
    h = rb_fnv1a(h, &sched.game_armed, 4);
    h = rb_fnv1a(h, &sched.start_pc, 4);
    for (const DispatchFrame* f = dispatch_frame_top; f; f = f->next) {
        // Only the low 24 bits count: 0xFF001000 and 0x00001000 hash alike.
        const uint32_t target = f->target & 0xFFFFFF;
        h = rb_fnv1a(h, &f->pending, 4);
        h = rb_fnv1a(h, &target, 4);
    }
    record.v[id + 1] = h;
}

// Row order is the record order in the blob, while the id only picks the digest slot, id + 1. Ids
// 5 and 6 have no row, so slots 6 and 7 keep their seed.
const SnapshotSection machine_snapshot_sections[RB_SECTION_COUNT] = {
    {"exec", 0, exec_save, exec_load, exec_section_digest},
    {"cpu", 1, cpu_section_save, cpu_section_load, rb_digest_default},
    {"sched", 2, sched_snapshot_save, sched_snapshot_load, rb_digest_default},
    {"ram", 3, ram_section_save, ram_section_load, rb_digest_default},
    {"machine", 4, machine_save, machine_load, machine_section_digest},
    {"fm", 7, fm_save, fm_load, rb_digest_default},
    {"psg", 8, psg_section_save, psg_section_load, rb_digest_default},
    {"evq", 9, evq_section_save, evq_section_load, rb_digest_default},
    {"input", 10, input_section_save, input_section_load, rb_digest_default},
    {"game", 11, game_section_save, game_section_load, rb_digest_default},
};

const SnapshotSpans machine_snapshot_spans[RB_SECTION_COUNT] = {
    nullptr, cpu_spans, nullptr, ram_spans, machine_spans, nullptr, nullptr, nullptr, input_spans, nullptr,
};

void rb_state_install_machine_sections()
{
    // The sections go first, because setting them clears the span table.
    rb_state_set_sections(machine_snapshot_sections);
    rb_state_set_spans(machine_snapshot_spans);
}
