#pragma once
// End-to-end test support: the fixture image of the game's own boot, opening and title.
#include <cstdint>
#include <string>
#include <vector>

#include "game/testing/boot_fixture.h"
#include "tools/fixture/fixture_image.h"

// The boot through the game's own routines: the image holds their tables and, where the runner
// has no routine of its own, small 68000 stand-ins that the floor interprets.
//   $00054A the opening: dirties VRAM, CRAM, VSRAM and the colour buffer, enters mode 6 and
//           counts its frames at $FF0201. The floor takes no miss while its run of the opening
//           lasts, so the V-blank's call of mode 6 is declined: the opening calls it each frame.
//   $002CB2 mode 6's button test: TST.B of the new presses up to the hooked place $002CC2.
//   $005AC6 the wait for V-blank, for interpreted callers.
// The reset's probe of the expansion port, the title and the routines it calls are the translated
// routines; the title's tables follow below.
inline constexpr const char* BOOT_OPENING = R"(
    move.b  #1, 0xFFCDA0
    move.b  #6, 0xFF0110
    move.b  #1, 0xFF0100
    move.w  #0x2700, %sr
    lea     0xC00004, %a0
    lea     0xC00000, %a1
    move.l  #0x40000000, (%a0)     | VRAM $0000 and $FFFE
    move.w  #0x1234, (%a1)
    move.l  #0x7FFE0003, (%a0)
    move.w  #0xABCD, (%a1)
    move.l  #0xC0000000, (%a0)     | CRAM 0 and 63
    move.w  #0x0EEE, (%a1)
    move.l  #0xC07E0000, (%a0)
    move.w  #0x0E0E, (%a1)
    move.l  #0x40000010, (%a0)     | VSRAM 0-2
    move.w  #0x0123, (%a1)
    move.w  #0x0456, (%a1)
    move.w  #0x0077, (%a1)
    move.l  #0x0EEE0EEE, 0xFF0300  | colour buffer
    move.l  #0x0EEE0EEE, 0xFF03FC
    move.w  #0x2300, %sr
1:  jsr     0x5AC6
    addq.b  #1, 0xFF0201
    jsr     0x2CB2
    bra.s   1b
)";
inline constexpr const char* BOOT_MODE6 = R"(
    tst.b   0xFF0141
    nop
    nop
    nop
    nop
    nop
    rts                            | $002CC2
)";
inline constexpr const char* BOOT_WAIT_VBLANK = R"(
    move.w  #0x2300, %sr
    move.b  #1, 0xFF0120
1:  tst.b   0xFF0120
    bne.s   1b
    rts
)";
// The title's tables: four items one row apart from column 16, row 10 (texts at $0C0000 + 16 x
// item: "n" digits), the layout item's other label, the small font at $03850E and the expansion
// port's probe table (masks that are not 0: no device reads back as identifier $F).
inline uint8_t boot_font_row(uint32_t index) { return static_cast<uint8_t>(index * 29 + 7); }
inline constexpr uint32_t BOOT_TITLE_TEXTS = 0x0C0000;
inline bool boot_title_tables(FixtureImage& img)
{
    bool ok = true;
    const uint32_t handlers[4] = {0x00603C, 0x006088, 0x0060EA, 0x005FDA};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t at = 0x005F58 + 14 * i;
        uint32_t text = BOOT_TITLE_TEXTS + 16 * i;
        ok = ok && img.place(at, {0x00, static_cast<uint8_t>(2 * i)}) && img.place_be32(at + 2, text) &&
             img.place_be32(at + 6, i == 3 ? 0x006004 : 0x006026) && img.place_be32(at + 10, handlers[i]);
        ok = ok && img.place(text, {0x02, static_cast<uint8_t>(1 + i), 0x14, static_cast<uint8_t>(2 + i)});
    }
    ok = ok && img.place_be16(0x005F90, 0xFFFF) && img.place(0x0EF15E, {0x00, 0x09});
    std::vector<uint8_t> font(0x548);
    for (uint32_t i = 0; i < font.size(); ++i)
        font[i] = boot_font_row(i);
    ok = ok && img.place(0x03850E, font);
    return ok && img.place(0x0FA5B4, {0x40, 0x0C, 0x00, 0x0C, 0x40, 0x03, 0x00, 0x03});
}

// The game's own boot and title (translated routines) on a fixture image whose tables and wait
// pieces are assembled, with `opening` as the program at $00054A; false with a message.
inline bool korvrun_write_boot_image(const std::string& path, const char* opening, std::string* error)
{
    FixtureImage img;
    if (!boot_fixture_tables(img) || !boot_title_tables(img)) {
        *error = img.last_error();
        return false;
    }
    struct Piece {
        uint32_t at;
        const char* source;
    };
    for (const Piece& p : {Piece{0x00054A, opening}, Piece{0x002CB2, BOOT_MODE6}, Piece{0x005AC6, BOOT_WAIT_VBLANK}}) {
        std::vector<uint8_t> code;
        if (!m68k_assemble(p.source, p.at, &code, error))
            return false;
        if (p.at == 0x002CB2 && (code.size() < 0x12u || (code[0x10] << 8 | code[0x11]) != 0x4E75)) {
            *error = "the RTS of mode 6's button test is not at the hooked place";
            return false;
        }
        if (!img.place(p.at, code)) {
            *error = img.last_error();
            return false;
        }
    }
    if (!img.place_be16(0x0054F0, 0x4E75)) { // V-blank mode 1
        *error = img.last_error();
        return false;
    }
    return img.write(path, error);
}
