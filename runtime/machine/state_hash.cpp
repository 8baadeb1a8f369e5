/*
 * Reduces the emulated machine to one 64-bit number for comparing two states. Each hash function
 * feeds chosen fields, in a fixed order, into its own running hash; machine_state_hash collects
 * ten such parts, two of them from the sound digests, and hashes the parts into the result. The
 * order, the width of each field and the constant filler bytes are all part of the result, so
 * changing any of them changes the hashes of unchanged machines.
 */
#include "runtime/machine/state_hash.h"

#include <cstddef>

#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"
#include "runtime/sound/fm.h"
#include "runtime/sound/psg.h"

namespace {

// Starting value of every part and of the final fold. state_hash_test.cpp repeats the number, so
// the two must change together.
constexpr uint64_t SEED = 0x14650FB0739D0383ull;

// FNV-1a hashing: XOR the byte in, then multiply, wrapping at 64 bits. The result depends on byte
// order as well as byte values.
struct Fnv {
    uint64_t h = SEED;
    void byte(uint8_t b)
    {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    void bytes(const uint8_t* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            byte(p[i]);
    }
    // The type decides how many bytes go in: a uint16_t 0x1234 feeds 34 then 12, while the same
    // number as uint32_t adds two zero bytes. Shifting makes the order independent of the host.
    template <class T>
    void value(T v) // low byte first
    {
        for (size_t i = 0; i < sizeof(T); ++i)
            byte(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    }
};

// The PC is not fed, so two states that differ in it alone hash the same.
uint64_t hash_cpu()
{
    Fnv f;
    for (uint32_t d : m68k_regs.d)
        f.value(d);
    for (uint32_t a : m68k_regs.a)
        f.value(a);
    f.value(m68k_regs.sr);
    f.value(m68k_regs.usp);
    return f.h;
}

// Includes two Z80 fields that belong to timing; hash_z80 leaves them out, so a change in them
// moves this part and not the Z80 one.
uint64_t hash_timing()
{
    Fnv f;
    f.value(slice_clock);
    f.value(master_cycle_base);
    f.value(sched.vint_pending);
    f.value(sched.hint_pending);
    f.value(machine.z80.frame_master_pos);
    f.value(machine.z80.carry_cycles);
    return f.h;
}

uint64_t hash_z80()
{
    const Z80State& z = machine.z80;
    Fnv f;
    f.value(z.cycles);
    f.value(z.pc);
    f.value(z.sp);
    f.value(z.ix);
    f.value(z.iy);
    f.value(z.memptr);
    // The loop below starts at 1 because A and F are fed apart: A here, F much later.
    const uint16_t main_pairs[] = {z.af, z.bc, z.de, z.hl};
    f.byte(static_cast<uint8_t>(z.af >> 8)); // A
    for (int i = 1; i < 4; ++i) {             // B C D E H L
        f.byte(static_cast<uint8_t>(main_pairs[i] >> 8));
        f.byte(static_cast<uint8_t>(main_pairs[i]));
    }
    const uint16_t alt_pairs[] = {z.af2, z.bc2, z.de2, z.hl2};
    f.byte(static_cast<uint8_t>(z.af2 >> 8)); // A'
    for (int i = 1; i < 4; ++i) {              // B' C' D' E' H' L'
        f.byte(static_cast<uint8_t>(alt_pairs[i] >> 8));
        f.byte(static_cast<uint8_t>(alt_pairs[i]));
    }
    f.byte(static_cast<uint8_t>(z.af2)); // F'
    f.byte(z.i);
    // Bits 0 to 6 come from r and bit 7 from r7: r = 0x92 with r7 = 0 gives 0x12.
    f.byte(static_cast<uint8_t>((z.r & 0x7F) | (z.r7 & 0x80)));
    f.byte(static_cast<uint8_t>(z.af)); // F: the core keeps the flags in the F register layout
    f.byte(z.ei_delay);
    f.byte(z.im);
    f.byte(0xFF); // interrupt data byte
    // Packs five flags into bits 4 to 0. Both interrupt flip-flops and the interrupt line set, the
    // rest clear, gives 0x1A.
    f.byte(static_cast<uint8_t>((z.iff1 & 1) << 4 | (z.iff2 & 1) << 3 | (z.halted & 1) << 2 | (z.int_line & 1) << 1 |
                                (z.nmi_pending & 1)));
    return f.h;
}

uint64_t hash_bus()
{
    const BusState& b = machine.bus;
    Fnv f;
    f.value(b.z80_bank);
    // Four constant zero bytes; they say nothing about the state but are part of the hashed
    // sequence.
    f.value(uint32_t{0});
    f.byte(b.z80_busreq);
    f.byte(b.z80_reset_line);
    f.byte(b.z80_reset_pulse);
    f.value(b.pad_word[0]);
    f.value(b.pad_word[1]);
    f.bytes(b.six_button, 2);
    f.bytes(b.th_count, 2);
    f.bytes(b.th_latch, 2);
    f.bytes(b.port_data, 3);
    f.bytes(b.port_ctrl, 3);
    f.byte(b.version);
    f.value(b.sram_start);
    f.value(b.sram_end);
    f.value(b.sram_size);
    f.byte(b.sram_present);
    f.byte(b.sram_enabled);
    f.byte(b.sram_always);
    // A size of 0, or one larger than the array, adds no battery RAM bytes, which also keeps the
    // read inside the array. The size itself has already been hashed.
    if (b.sram_size >= 1 && b.sram_size <= sizeof b.sram)
        f.bytes(b.sram, b.sram_size);
    return f.h;
}

uint64_t hash_vdp()
{
    const VdpState& v = machine.vdp;
    Fnv f;
    f.bytes(v.vram, sizeof v.vram);
    for (uint16_t c : v.cram)
        f.value(c);
    for (uint16_t s : v.vsram)
        f.value(s);
    f.bytes(v.regs, sizeof v.regs);
    f.byte(v.cmd_pending);
    f.byte(v.code);
    f.value(v.address);
    f.byte(v.reserved0);
    f.byte(v.vblank);
    f.byte(v.hblank_toggle);
    f.byte(v.dma_busy);
    f.byte(v.sprite_overflow);
    f.byte(v.sprite_collision);
    f.byte(v.vint_pending);
    f.value(v.hint_counter);
    f.value(v.vcounter);
    f.byte(v.fill_pending);
    return f.h;
}

// Feeds the count, then the entries from the oldest on, wrapping the index with the mask. The tail
// position is not fed, so equal contents at different places in the ring hash the same.
uint64_t hash_queue()
{
    Fnv f;
    const uint64_t n = audio_queue_count();
    f.value(n);
    for (uint64_t i = 0; i < n; ++i) {
        const AudioWrite& e = audio_queue.entries[(audio_queue.tail + i) & AUDIO_QUEUE_MASK];
        f.value(e.time);
        f.byte(e.port);
        f.byte(e.value);
    }
    return f.h;
}

} // namespace

uint64_t machine_state_hash(MachineStateHashParts* parts)
{
    // The index order must match the list in MachineStateHashParts, and the fold below depends on
    // it too.
    uint64_t p[10];
    p[0] = hash_cpu();
    p[1] = hash_timing();
    {
        Fnv f;
        f.bytes(work_ram, sizeof work_ram);
        p[2] = f.h;
    }
    p[3] = hash_z80();
    {
        Fnv f;
        f.bytes(machine.bus.z80_ram, sizeof machine.bus.z80_ram);
        p[4] = f.h;
    }
    p[5] = hash_bus();
    p[6] = hash_vdp();
    p[7] = fm_digest();
    p[8] = psg_digest();
    p[9] = hash_queue();
    Fnv fold;
    for (uint64_t v : p)
        fold.value(v);
    if (parts)
        for (int i = 0; i < 10; ++i)
            parts->part[i] = p[i];
    return fold.h;
}
