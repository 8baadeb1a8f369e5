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
//   $005EAA the title: marks $FF0200, keeps pad 1's state, A7, SR, CRAM and VSRAM as it found them, then
//           records 64 frames of pad 1's new presses from $FF0500 and marks $FF0200 again.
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
inline constexpr const char* BOOT_TITLE = R"(
    move.w  0xFF0140, 0xFF020A     | pad 1: held, new presses
    move.w  %sr, 0xFF0208
    move.w  #0x2700, %sr
    move.b  #1, 0xFF0200
    move.l  %a7, 0xFF0204
    lea     0xC00004, %a0
    lea     0xFF0210, %a1
    move.l  #0x00000020, (%a0)     | CRAM read from 0: 64 words at $FF0210
    moveq   #63, %d0
1:  move.w  0xC00000, (%a1)+
    dbra    %d0, 1b
    move.l  #0x00000010, (%a0)     | VSRAM read from 0: 40 words at $FF0290
    moveq   #39, %d0
2:  move.w  0xC00000, (%a1)+
    dbra    %d0, 2b
    lea     0xFF0500, %a2
3:  jsr     0x5AC6
    move.b  0xFF0141, (%a2)+
    cmpa.l  #0xFF0540, %a2
    bne.s   3b
    move.b  #2, 0xFF0200
4:  jsr     0x5AC6
    bra.s   4b
)";

// The game's own boot and title (translated routines) on a fixture image whose tables and wait
// pieces are assembled, with `opening` as the program at $00054A; false with a message.
inline bool korvrun_write_boot_image(const std::string& path, const char* opening, std::string* error)
{
    FixtureImage img;
    if (!boot_fixture_tables(img)) {
        *error = img.last_error();
        return false;
    }
    struct Piece {
        uint32_t at;
        const char* source;
    };
    for (const Piece& p : {Piece{0x00054A, opening}, Piece{0x002CB2, BOOT_MODE6}, Piece{0x005AC6, BOOT_WAIT_VBLANK},
                           Piece{0x005EAA, BOOT_TITLE}}) {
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
    if (!img.place_be16(0x0054F0, 0x4E75) || !img.place_be16(0x0FA006, 0x4E75)) { // V-blank mode 1; no expansion device
        *error = img.last_error();
        return false;
    }
    return img.write(path, error);
}
