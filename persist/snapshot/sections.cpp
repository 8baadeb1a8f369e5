/*
 * Copies live machine state to and from snapshot payloads and digests the machine payload.
 * Fixed-size rows are raw memory copies that accept exactly one length. The event queue is
 * variable: it is saved as a count plus its pending entries and rebuilt from the start of the
 * ring. Saves share one protocol, where a null buffer asks for the size and 0 means the buffer is
 * too small, and loads check everything before they change live state.
 */
#include "persist/snapshot/sections.h"

#include <cstring>

#include <xxhash.h>

#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"

TickInputRecord tick_input_record;

namespace {

// Common save for the fixed-size rows. Nothing is written unless the whole object fits.
size_t copy_out(void* buffer, size_t capacity, const void* src, size_t size)
{
    if (!buffer)
        return size;
    if (capacity < size)
        return 0;
    std::memcpy(buffer, src, size);
    return size;
}

// Common load for the fixed-size rows. The length must match exactly, so a payload of another
// layout size is refused before the copy.
bool copy_in(void* dst, size_t size, const void* payload, size_t length)
{
    if (!payload || length != size)
        return false;
    std::memcpy(dst, payload, size);
    return true;
}

} // namespace

size_t cpu_section_save(void* b, size_t c) { return copy_out(b, c, &m68k_regs, sizeof m68k_regs); }
bool cpu_section_load(const void* p, size_t n) { return copy_in(&m68k_regs, sizeof m68k_regs, p, n); }
size_t ram_section_save(void* b, size_t c) { return copy_out(b, c, work_ram, sizeof work_ram); }
bool ram_section_load(const void* p, size_t n) { return copy_in(work_ram, sizeof work_ram, p, n); }
size_t input_section_save(void* b, size_t c) { return copy_out(b, c, &tick_input_record, sizeof tick_input_record); }
bool input_section_load(const void* p, size_t n) { return copy_in(&tick_input_record, sizeof tick_input_record, p, n); }
// The row has no payload, so 0 is its true size here and not a failure; the load accepts only an
// empty payload.
size_t game_section_save(void*, size_t) { return 0; }
bool game_section_load(const void*, size_t n) { return n == 0; }

// Writes a 4-byte count, then 8 bytes per pending entry, oldest first. Five entries take 4 + 8 * 5
// = 44 bytes. The mask wraps the index, so entries that straddle the ring's end come out
// contiguous.
size_t evq_section_save(void* buffer, size_t capacity)
{
    const uint32_t q = static_cast<uint32_t>(audio_queue_count());
    const size_t size = 4 + 8 * static_cast<size_t>(q);
    if (!buffer)
        return size;
    if (capacity < size)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memcpy(out, &q, 4);
    for (uint32_t i = 0; i < q; ++i)
        std::memcpy(out + 4 + 8 * i, &audio_queue.entries[(audio_queue.tail + i) & AUDIO_QUEUE_MASK], 8);
    return size;
}

bool evq_section_load(const void* payload, size_t length)
{
    const auto* in = static_cast<const uint8_t*>(payload);
    if (!in || length < 4)
        return false;
    uint32_t q;
    std::memcpy(&q, in, 4);
    // A count below the ring size keeps every entry, and the new head, a valid index; the length
    // must then agree with it exactly.
    if (q >= AUDIO_QUEUE_SIZE || length != 4 + 8 * static_cast<size_t>(q))
        return false;
    // Ports are checked in a pass of their own, so a bad one in the last entry still leaves the
    // queue unchanged. The port is byte 4 of each entry.
    for (uint32_t i = 0; i < q; ++i)
        if (in[4 + 8 * i + 4] > AUDIO_PORT_PSG)
            return false;
    for (uint32_t i = 0; i < q; ++i)
        std::memcpy(&audio_queue.entries[i], in + 4 + 8 * i, 8);
    // The entries now start at index 0, wherever the ring stood when it was saved.
    audio_queue.tail = 0;
    audio_queue.head = q;
    return true;
}

// Splits one payload over slots 5, 6 and 7, each hashed with its current value as seed, so the
// caller must seed them first. The last span runs to the payload's end and so includes what
// follows the MachineState.
void machine_section_digest(uint32_t, const uint8_t* payload, size_t length, SnapshotDigest& record)
{
    if (length < sizeof(MachineState))
        return;
    const size_t bus_at = offsetof(MachineState, bus);
    const size_t z80_at = offsetof(MachineState, z80);
    record.v[5] = XXH64(payload, bus_at, record.v[5]);
    record.v[6] = XXH64(payload + bus_at, z80_at - bus_at, record.v[6]);
    record.v[7] = XXH64(payload + z80_at, length - z80_at, record.v[7]);
}
