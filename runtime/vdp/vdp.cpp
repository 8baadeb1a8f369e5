/*
 * Decodes words written to the VDP's control port into register writes or two-word commands, and
 * moves data between the data port, VRAM, CRAM, VSRAM and the 68000 bus. A command leaves a code
 * and an address in VdpState; later data accesses pick their target by that code and step the
 * address by register 15. The second command word can also start DMA, which runs to completion
 * inside the call, except that a fill waits for the next data write.
 */
#include "runtime/vdp/vdp.h"

#include "runtime/machine/machine_state.h"

uint32_t vdp_dma_cost;

namespace {

inline uint16_t increment(const VdpState& vdp) { return vdp.regs[15]; }

inline void advance(VdpState& vdp) { vdp.address = uint16_t(vdp.address + increment(vdp)); }

// A word store at an odd address puts the bytes swapped into the even pair.
void vram_store_word(VdpState& vdp, uint16_t a, uint16_t w)
{
    unsigned even = a & 0xFFFEu;
    uint8_t hi = uint8_t(w >> 8), lo = uint8_t(w);
    if (a & 1) {
        vdp.vram[even] = lo;
        vdp.vram[even + 1] = hi;
    } else {
        vdp.vram[even] = hi;
        vdp.vram[even + 1] = lo;
    }
}

// The index wraps at 64 entries, so address 0x80 lands on entry 0 again. The callback gets the
// masked value, not the raw word.
void cram_store(VdpState& vdp, uint16_t a, uint16_t w)
{
    unsigned index = (a >> 1) & 0x3Fu;
    vdp.cram[index] = w & 0x0EEE;
    if (machine.cram_changed)
        machine.cram_changed(machine.cram_user, index, vdp.cram[index], 0);
}

void vsram_store(VdpState& vdp, uint16_t a, uint16_t w)
{
    // Unlike CRAM, nothing wraps here: address 0x50 gives entry 40 and the word is dropped.
    unsigned index = a >> 1;
    if (index < 40)
        vdp.vsram[index] = w & 0x03FF;
}

// Stores one data word by the access code (write codes 1, 3, 5; others store nothing).
void store_by_code(VdpState& vdp, uint16_t w)
{
    switch (vdp.code & 0x0F) {
    case 1: vram_store_word(vdp, vdp.address, w); break;
    case 3: cram_store(vdp, vdp.address, w); break;
    case 5: vsram_store(vdp, vdp.address, w); break;
    default: break;
    }
}

uint16_t read_by_code(const VdpState& vdp)
{
    switch (vdp.code & 0x0F) {
    case 4: {
        unsigned index = vdp.address >> 1;
        return index < 40 ? vdp.vsram[index] : 0;
    }
    case 8: return vdp.cram[(vdp.address >> 1) & 0x3F];
    // An odd address reads the even pair unswapped, although a store there swaps the bytes.
    default: {
        unsigned even = vdp.address & 0xFFFEu;
        return uint16_t(vdp.vram[even] << 8 | vdp.vram[even + 1]);
    }
    }
}

uint32_t dma_length(const VdpState& vdp)
{
    uint32_t n = uint32_t(vdp.regs[20]) << 8 | vdp.regs[19];
    return n ? n : 0x10000u;
}

uint16_t status_word(const VdpState& vdp)
{
    uint16_t s = 0x3600;
    if (vdp.vint_pending) s |= 0x0080;
    if (vdp.sprite_overflow) s |= 0x0040;
    if (vdp.sprite_collision) s |= 0x0020;
    if (vdp.vblank) s |= 0x0008;
    if (vdp.hblank_toggle) s |= 0x0004;
    if (vdp.dma_busy) s |= 0x0002;
    return s;
}

} // namespace

void vdp_control_write(VdpState& vdp, uint16_t w)
{
    // The pending test must come first: after a first command word, 0x8F02 is the second half of
    // the command, not a write to register 15.
    if (!vdp.cmd_pending && (w & 0xC000) == 0x8000) {
        unsigned r = (w >> 8) & 0x1F;
        if (r < 24)
            vdp.regs[r] = uint8_t(w);
        vdp.code = 0;
        return;
    }
    if (!vdp.cmd_pending) {
        vdp.code = uint8_t((vdp.code & 0x3C) | (w >> 14));
        vdp.address = uint16_t((vdp.address & 0xC000) | (w & 0x3FFF));
        vdp.cmd_pending = 1;
        return;
    }
    // The first word gave code bits 1-0 and this one gives bits 5-2: 0x4000 then 0x0080 makes
    // 0x21, a VRAM write with the DMA request bit 0x20.
    vdp.code = uint8_t((vdp.code & 0x03) | ((w >> 2) & 0x3C));
    vdp.address = uint16_t((vdp.address & 0x3FFF) | (w << 14));
    vdp.cmd_pending = 0;
    vdp_dma_start(vdp);
}

void vdp_data_write(VdpState& vdp, uint16_t w)
{
    vdp.cmd_pending = 0;
    if (vdp.fill_pending)
        vdp_dma_fill(vdp, w);
    else
        store_by_code(vdp, w);
    advance(vdp);
}

uint16_t vdp_data_read(VdpState& vdp)
{
    vdp.cmd_pending = 0;
    uint16_t w = read_by_code(vdp);
    advance(vdp);
    return w;
}

uint16_t vdp_peek_data(const VdpState& vdp) { return read_by_code(vdp); }

uint16_t vdp_status_read(VdpState& vdp)
{
    // Taken before the flags change, so the caller still sees the pending interrupt that this read
    // clears.
    uint16_t s = status_word(vdp);
    vdp.cmd_pending = 0;
    vdp.vint_pending = 0;
    vdp.hblank_toggle ^= 1;
    return s;
}

uint16_t vdp_peek_status(const VdpState& vdp) { return status_word(vdp); }

uint16_t vdp_hv_read(VdpState& vdp)
{
    return uint16_t((vdp.vcounter << 8) | (vdp.hblank_toggle ? 0 : 0x80));
}

void vdp_dma_start(VdpState& vdp)
{
    if (!(vdp.code & 0x20) || !(vdp.regs[1] & 0x10))
        return;
    switch (vdp.regs[23] >> 6) {
    case 0:
    case 1:
        vdp.dma_busy = 1;
        vdp_dma_from_bus(vdp);
        vdp.dma_busy = 0;
        break;
    case 2: vdp.fill_pending = 1; break;
    default:
        vdp.dma_busy = 1;
        vdp_dma_copy(vdp);
        vdp.dma_busy = 0;
        break;
    }
}

void vdp_dma_from_bus(VdpState& vdp)
{
    VdpDmaRead16 read = machine.dma_read16;
    if (!read)
        return;
    uint32_t n = dma_length(vdp);
    // The registers hold a word address, doubled here to bytes: 0x7FFFFF becomes 0xFFFFFE.
    uint32_t src = ((uint32_t(vdp.regs[23] & 0x7F) << 16) | (uint32_t(vdp.regs[22]) << 8) | vdp.regs[21]) * 2;
    bool wide = vdp.regs[12] & 1;
    bool active = !vdp.vblank && (vdp.regs[1] & 0x40);
    uint32_t per_line = active ? (wide ? 18 : 16) : (wide ? 205 : 166);
    // 1000 words in active display with the narrow mode cost 1000 * 488 / 16 = 30500. The largest
    // product, 65536 * 488, still fits 32 bits.
    vdp_dma_cost += n * 488 / per_line;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t w = read(machine.dma_user, src);
        switch (vdp.code & 0x0F) {
        case 3: cram_store(vdp, vdp.address, w); break;
        case 5: vsram_store(vdp, vdp.address, w); break;
        default: vram_store_word(vdp, vdp.address, w); break;
        }
        advance(vdp);
        // Only the low 17 bits advance, so the source wraps inside its 128 KB block: 0x1FFFE is
        // followed by 0.
        src = ((src + 2) & 0x1FFFFu) | (src & 0xFE0000u);
    }
}

void vdp_dma_fill(VdpState& vdp, uint16_t w)
{
    vram_store_word(vdp, vdp.address, w);
    advance(vdp);
    uint8_t hi = uint8_t(w >> 8);
    for (uint32_t n = dma_length(vdp); n; --n) {
        // Each step writes one byte, at the other half of the address's pair.
        vdp.vram[vdp.address ^ 1u] = hi;
        advance(vdp);
    }
    vdp.fill_pending = 0;
}

void vdp_dma_copy(VdpState& vdp)
{
    uint16_t s = uint16_t(vdp.regs[22] << 8 | vdp.regs[21]);
    for (uint32_t n = dma_length(vdp); n; --n) {
        // Bytes go one at a time, so an overlapping copy can read bytes it has already written.
        // The source steps by 1, the destination by register 15.
        vdp.vram[vdp.address] = vdp.vram[s];
        advance(vdp);
        s = uint16_t(s + 1);
    }
}

unsigned vdp_visible_lines(const VdpState& vdp) { return (vdp.regs[1] & 0x08) ? 240 : 224; }

unsigned vdp_line_start(VdpState& vdp, unsigned line)
{
    unsigned due = 0;
    unsigned visible = vdp_visible_lines(vdp);
    vdp.vcounter = uint16_t(line);
    if (line < visible) {
        if (vdp.hint_counter) {
            --vdp.hint_counter;
        } else {
            vdp.hint_counter = vdp.regs[10];
            if (vdp.regs[0] & 0x10)
                due |= VDP_LINE_HINT;
        }
    } else {
        vdp.hint_counter = vdp.regs[10];
    }
    if (line == visible) {
        vdp.vblank = 1;
        vdp.vint_pending = 1;
        if (vdp.regs[1] & 0x20)
            due |= VDP_LINE_VINT;
    }
    if (line == 0)
        vdp.vblank = 0;
    return due;
}
