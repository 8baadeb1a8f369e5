// The system program's art decompressor: its own entry, then the game's code loop, row writers
// and code-table builder at the copy's addresses.
#include "game/sysprog/sysprog_routines.h"
#include "game/system/art_decoder.h"

using namespace kit;
using art_decoder::At;
using art_decoder::SYSPROG;

namespace {
constexpr uint16_t SAVED = static_cast<uint16_t>(D(0, 7) | A(0, 1) | A(3, 5));
} // namespace

// $0FA3A6: the art stream at A0 to the VDP data port from the address the caller set; the
// registers come back, A0 included. The forms reach $0FA3EA, four bytes short of the decode
// loop at $0FA3EE.
void sysprog_decomp_art_to_vram()
{
    movem_l_to(SAVED, predec(7));
    lea(absl(0x0FA466), 3);
    lea(absl(0xC00000), 4);
    lea(absl(0xFF4400), 1);
    move_w(postinc(0), dn(2));
    lsl_w(1, 2);
    if (!bcc(CC))
        adda_w(imm(10), 3);
    at(0x0FA3C6);
    lsl_w(2, 2);
    movea_w(dn(2), 5);
    moveq(8, 3);
    moveq(0, 2);
    moveq(0, 4);
    KIT_CALL(0x0FA3D0, jsr(EA_ABSL), 0x0FA492);
    move_b(postinc(0), dn(5));
    asl_w(8, 5);
    move_b(postinc(0), dn(5));
    moveq(16, 6);
    KIT_CALL(0x0FA3DE, jsr(EA_ABSL), 0x0FA3EE);
    movem_l_from(postinc(7), SAVED);
    KIT_RTS();
}

void sysprog_art_decode_loop() { art_decoder::art_decode<SYSPROG>(At::next_code); }  // $0FA3EE
void sysprog_art_row_to_vdp() { art_decoder::art_decode<SYSPROG>(At::row_vdp); }     // $0FA466
void sysprog_art_row_to_vdp_xor() { art_decoder::art_decode<SYSPROG>(At::row_vdp_xor); } // $0FA470
void sysprog_decomp_art_build_codes() { art_decoder::build_code_table<SYSPROG>(); }  // $0FA492
