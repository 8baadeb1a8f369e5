#pragma once
// The DMA start of the sequences' V-blank transfers: with A5 = $C00004, the Z80 bus requested,
// the length and source registers, the first command word, the second command word by way of
// the stack while the bus grant is awaited, then the bus released.
#include "game/kit/kit.h"

namespace seq {

inline void dma_start(uint32_t length, uint32_t source, uint16_t command_high, uint16_t command_low)
{
    using namespace kit;
    move_w(imm(0x0100), absl(0xA11100));
    move_l(imm(length), ind(5));
    move_l(imm(source), ind(5));
    move_w(imm(0x977F), ind(5));
    move_w(imm(command_high), ind(5));
    move_w(imm(command_low), predec(7));
    do {
        btst(imm(0), absl(0xA11100));
    } while (bcc(NE));
    move_w(postinc(7), ind(5));
    move_w(imm(0), absl(0xA11100));
}

// A RAM buffer to VRAM: A5 := $C00004, the DMA start, then the repeat long and the buffer's
// first word (a VRAM read set-up, so the VDP discards the word).
struct BufferDma {
    uint32_t length, source;
    uint16_t command_high, command_low;
    uint32_t repeat;
    uint32_t buffer;
};

inline void buffer_dma(const BufferDma& t)
{
    using namespace kit;
    lea(absl(0xC00004), 5);
    dma_start(t.length, t.source, t.command_high, t.command_low);
    move_l(imm(t.repeat), ind(5));
    move_w(absl(t.buffer), disp(5, -4));
}

} // namespace seq
