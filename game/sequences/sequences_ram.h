#pragma once
// Work RAM, ports and callees of the scripted sequences, and the call and wait forms their
// scripts repeat.
#include <cstdint>

#include "game/kit/kit.h"

namespace seq {

// Work RAM.
constexpr uint32_t SEQUENCE_FLAG = 0xFF0100;
constexpr uint32_t VBLANK_MODE = 0xFF0110;
constexpr uint32_t EFFECT_STEP = 0xFF0130;
constexpr uint32_t EFFECT_COUNTDOWN = 0xFF0132; // also the typing delay of the typed texts
constexpr uint32_t OBJECT_DONE = 0xFF0134;      // also the header of the line being typed
constexpr uint32_t ROLL_ENTRY = 0xFF0136;
constexpr uint32_t ENDING_VARIANT = 0xFF0138;
constexpr uint32_t DMA_REQUEST = 0xFF013A;
constexpr uint32_t PAD_HELD = 0xFF0140;
constexpr uint32_t PAD_PRESSED = 0xFF0141;
constexpr uint32_t FRAME_TIMER = 0xFF0150;
constexpr uint32_t BORDER_STEP = 0xFF0158;
constexpr uint32_t DRIVER_TIMER = 0xFF015A;
constexpr uint32_t HSCROLL_A = 0xFF0200;
constexpr uint32_t HSCROLL_B = 0xFF0202;
constexpr uint32_t VSCROLL_A = 0xFF0204;
constexpr uint32_t COLOURS = 0xFF0300;
constexpr uint32_t FADE_TARGET = 0xFF0380;
constexpr uint32_t REG12_SHADOW = 0xFF0032;
constexpr uint32_t OUTCOME_NUMBER = 0xFF0830;
constexpr uint32_t PICTURE_AREA = 0xFF5000;
constexpr uint32_t PLANE_A = 0xFF8000;
constexpr uint32_t PLANE_B = 0xFF9000;
constexpr uint32_t OBJECTS = 0xFFD100;
constexpr uint32_t TEXT_TILE = 0xFFCD04;
constexpr uint32_t GLYPH_INK = 0xFFCD06;
constexpr uint32_t GLYPH_PAPER = 0xFFCD07;
constexpr uint32_t WINDOW_GEOMETRY = 0xFFCD35;
constexpr uint32_t DISPLAY_READY = 0xFFCDA0;
constexpr uint32_t MAP_NUMBER = 0xFFCC37;

// Ports.
constexpr uint32_t VDP_CONTROL = 0xC00004;
constexpr uint32_t Z80_BUSREQ = 0xA11100;
constexpr uint32_t Z80_REQUEST = 0xA01C0A;
constexpr uint32_t RESET_TO_OPENING = 0x00037C;

// Callees.
constexpr uint32_t WAIT_VBLANK = 0x005AC6;
constexpr uint32_t VRAM_CLEAR = 0x005052;
constexpr uint32_t CLEAR_PLANES = 0x00286E;
constexpr uint32_t CLEAR_PLANE_A = 0x002888;
constexpr uint32_t OBJECTS_CLEAR = 0x00289E;
constexpr uint32_t SPRITES_BUILD = 0x003512;
constexpr uint32_t OBJECT_CLEAR = 0x00368E;
constexpr uint32_t SPRITE_BUFFER_CLEAR = 0x0036A0;
constexpr uint32_t ART_TO_VRAM = 0x005B1E;
constexpr uint32_t ART_TO_RAM = 0x005B30;
constexpr uint32_t TILEMAP = 0x005C60;
constexpr uint32_t COPY_RECT = 0x00281E;
constexpr uint32_t COPY_WORDS = 0x00284E;
constexpr uint32_t FILL_RECT = 0x0050D4;
constexpr uint32_t FADE_IN = 0x005DBA;
constexpr uint32_t FADE_OUT = 0x005E42;
constexpr uint32_t PALETTE_CYCLE_IN = 0x00342A;
constexpr uint32_t PALETTE_CYCLE_OUT = 0x0034A2;
constexpr uint32_t OPENING_MASK_STEP = 0x002C12;
constexpr uint32_t PRINT_BIG = 0x008166;
constexpr uint32_t PRINT_BIG_BODY = 0x00816A;
constexpr uint32_t PRINT_NUMBER_BIG = 0x0083AC;
constexpr uint32_t LZSS = 0x007B98;
constexpr uint32_t BRIEFING_TEXT = 0x1000C0;
constexpr uint32_t OUTCOME_TEXT = 0x1000D0;
constexpr uint32_t OBJECT_IDLE = 0x0027BC;

// The call form whose length takes `site` to `ret`: BSR.S, BSR.W, JSR abs.L.
constexpr kit::CallForm call_form(uint32_t length)
{
    return length == 2 ? kit::bsr_s : length == 4 ? kit::bsr_w : kit::jsr(kit::EA_ABSL);
}

} // namespace seq

// A call at `site` that pushes `ret`.
#define SEQ_CALL(site, ret, target) KIT_CALL((site), ::seq::call_form((ret) - (site)), (target))
// One frame.
#define SEQ_FRAME(site, ret) SEQ_CALL((site), (ret), ::seq::WAIT_VBLANK)
// Frames until the frame timer reads 0 (at least one).
#define SEQ_WAIT_TIMER(site, ret)                                                               \
    do {                                                                                        \
        ::kit::at(site);                                                                        \
        SEQ_FRAME((site), (ret));                                                               \
        ::kit::tst_w(::kit::absl(::seq::FRAME_TIMER));                                          \
    } while (::kit::bcc(::kit::NE))
// Hold n: the timer loaded, then waited out.
#define SEQ_HOLD(n, site, ret)                                                                  \
    do {                                                                                        \
        ::kit::move_w(::kit::imm(n), ::kit::absl(::seq::FRAME_TIMER));                          \
        SEQ_WAIT_TIMER((site), (ret));                                                          \
    } while (0)
// Frames until Start is newly pressed (bit 7 of the pad's new presses; no other button counts).
#define SEQ_WAIT_START(site, ret)                                                               \
    do {                                                                                        \
        ::kit::at(site);                                                                        \
        SEQ_FRAME((site), (ret));                                                               \
        ::kit::btst(::kit::imm(7), ::kit::absl(::seq::PAD_PRESSED));                            \
    } while (::kit::bcc(::kit::EQ))

namespace seq {
// A byte to the sound driver's request byte with the Z80 bus held: bus request, the wait for the
// grant, the write, the release.
inline void z80_request(uint8_t code)
{
    using namespace kit;
    move_w(imm(0x0100), absl(Z80_BUSREQ));
    uint32_t wait = here();
    do {
        at(wait);
        btst(imm(0), absl(Z80_BUSREQ));
    } while (bcc(NE));
    move_b(imm(code), absl(Z80_REQUEST));
    move_w(imm(0), absl(Z80_BUSREQ));
}
} // namespace seq

namespace seq {
// The layout goes on at `address`: the steps account for no instruction in the bytes before it.
inline void pin(uint32_t address) { kit::note_returned(address); }
constexpr int16_t short_address(uint32_t address) { return static_cast<int16_t>(address & 0xFFFF); }
} // namespace seq

// The briefing backdrop of the intro and the outcome message: its art at VRAM $0000 and $7C00,
// its 40 x 28 tile map into the plane-B buffer and its colours into the fade target (line 0
// colours 2-15, line 1 colours 0-4). `ret` is each call's return address.
#define SEQ_BRIEFING_BACKDROP(art0, art0_ret, art1, art1_ret, map, map_ret, copy, copy_ret, words0, words0_ret,  \
                              words1, words1_ret)                                                             \
    do {                                                                                                      \
        ::kit::move_l(::kit::imm(0x40000000), ::kit::absl(::seq::VDP_CONTROL));                               \
        ::kit::lea(::kit::absl(0x0DB37A), 0);                                                                 \
        SEQ_CALL((art0), (art0_ret), ::seq::ART_TO_VRAM);                                                     \
        ::kit::move_l(::kit::imm(0x7C000001), ::kit::absl(::seq::VDP_CONTROL));                               \
        ::kit::lea(::kit::absl(0x0ECEB0), 0);                                                                 \
        SEQ_CALL((art1), (art1_ret), ::seq::ART_TO_VRAM);                                                     \
        ::kit::lea(::kit::absl(0x0DF572), 0);                                                                 \
        ::kit::lea(::kit::absl(::seq::PICTURE_AREA), 1);                                                      \
        ::kit::moveq(0, 0);                                                                                   \
        SEQ_CALL((map), (map_ret), ::seq::TILEMAP);                                                           \
        ::kit::lea(::kit::absl(::seq::PICTURE_AREA), 1);                                                      \
        ::kit::lea(::kit::absl(::seq::PLANE_B), 0);                                                           \
        ::kit::moveq(39, 1);                                                                                  \
        ::kit::moveq(27, 2);                                                                                  \
        SEQ_CALL((copy), (copy_ret), ::seq::COPY_RECT);                                                       \
        ::kit::lea(::kit::absl(0x004868), 1);                                                                 \
        ::kit::lea(::kit::absl(0xFF0386), 2);                                                                 \
        ::kit::moveq(12, 0);                                                                                  \
        SEQ_CALL((words0), (words0_ret), ::seq::COPY_WORDS);                                                  \
        ::kit::move_w(::kit::imm(0x0C86), ::kit::absl(0xFF0384));                                             \
        ::kit::lea(::kit::absl(0x0ECEE4), 1);                                                                 \
        ::kit::lea(::kit::absl(0xFF03A0), 2);                                                                 \
        ::kit::moveq(4, 0);                                                                                   \
        SEQ_CALL((words1), (words1_ret), ::seq::COPY_WORDS);                                                  \
        ::kit::move_b(::kit::imm(0), ::kit::absl(::seq::OBJECT_DONE));                                        \
        ::kit::move_b(::kit::imm(0), ::kit::absl(::seq::DMA_REQUEST));                                        \
        ::kit::move_w(::kit::imm(0x8174), ::kit::absl(::seq::VDP_CONTROL));                                   \
    } while (0)
