#pragma once
// The V-blank routines' DMA start: with A5 = $C00004 and the Z80 bus held, the length and
// source registers, the first command word, the second one by way of the stack, the bus
// release, then a repeat command and one data word (a VRAM read set-up, so the VDP only steps
// its address).
#include <cstdint>

#include "game/kit/kit.h"

namespace vdp_dma {

// A work-RAM variable at $FF8000-$FFFFFF, addressed as abs.W.
constexpr kit::Ea short_ram(uint32_t address) { return kit::absw(static_cast<int16_t>(address & 0xFFFF)); }

struct Fixed {
    uint32_t length;       // registers 20 and 19
    uint32_t source;       // registers 22 and 21; register 23 is $7F
    uint16_t command_high; // first destination command word
    uint16_t command_low;  // second, with the DMA bit
    uint32_t repeat;       // the repeat command long
    uint32_t first_word;   // the buffer whose first word goes to the data port
};

// Bus request, length and the Z80 grant wait around `source_writes`; the DMA runs at the popped
// second command word.
template <class SourceWrites>
inline void start(uint32_t length, SourceWrites&& source_writes, uint16_t command_high, uint16_t command_low)
{
    using namespace kit;
    move_w(imm(0x0100), absl(0xA11100));
    move_l(imm(length), ind(5));
    source_writes();
    move_w(imm(command_high), ind(5));
    move_w(imm(command_low), predec(7));
    do {
        btst(imm(0), absl(0xA11100));
    } while (bcc(NE));
    move_w(postinc(7), ind(5));
    move_w(imm(0), absl(0xA11100));
}

// The start with a fixed work-RAM source (register 23 is $7F).
inline void start_fixed(uint32_t length, uint32_t source, uint16_t command_high, uint16_t command_low)
{
    using namespace kit;
    start(
        length,
        [&] {
            move_l(imm(source), ind(5));
            move_w(imm(0x977F), ind(5));
        },
        command_high, command_low);
}

// A transfer from a fixed work-RAM buffer.
inline void fixed(const Fixed& t)
{
    using namespace kit;
    start_fixed(t.length, t.source, t.command_high, t.command_low);
    move_l(imm(t.repeat), ind(5));
    move_w(absl(t.first_word), disp(5, -4));
}

// A transfer whose source registers come from the 6-byte record at A1 (a long, then a word);
// the data word is A1's low word, the address just past the record.
inline void from_record(uint32_t length, uint16_t command_high, uint16_t command_low, uint32_t repeat)
{
    using namespace kit;
    start(
        length,
        [] {
            move_l(postinc(1), ind(5));
            move_w(postinc(1), ind(5));
        },
        command_high, command_low);
    move_l(imm(repeat), ind(5));
    move_w(an(1), disp(5, -4));
}

// The transfers the full-screen modes share.
constexpr Fixed SPRITES{0x94019340, 0x96829500, 0x5800, 0x0083, 0x18000003, 0xFF0400};
constexpr Fixed PLANE_B{0x94079300, 0x96C89500, 0x7000, 0x0083, 0x30000003, 0xFF9000};
constexpr Fixed PLANE_A{0x94079300, 0x96C09500, 0x6000, 0x0083, 0x20000003, 0xFF8000};
constexpr Fixed STATUS_PANEL{0x94019380, 0x96C69500, 0x6A80, 0x0083, 0x2A800003, 0xFF8C00};

// The control port into A5, then the transfer.
inline void fixed_at_a5(const Fixed& t)
{
    kit::lea(kit::absl(0xC00004), 5);
    fixed(t);
}

} // namespace vdp_dma
