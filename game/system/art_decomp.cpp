// The art decompressor: prefix codes with run lengths and escapes, optional XOR rows, rows
// written to the VDP data port or to RAM.
#include "game/kit/kit.h"
#include "game/system/art_decoder.h"
#include "game/system/system_routines.h"

using namespace kit;
using art_decoder::At;
using art_decoder::GAME;

namespace {
constexpr uint16_t SAVED = static_cast<uint16_t>(D(0, 7) | A(0, 1) | A(3, 5));
constexpr uint32_t CODE_TABLE = 0xFF4400;

} // namespace

// $005B1E: decodes the art stream at A0 to the VDP data port.
void decomp_art_to_vram()
{
    KORV_TAKE_STACK_DROP();
    movem_l_to(SAVED, predec(7));
    lea(absl(0x005BE2), 3);
    lea(absl(0xC00000), 4);
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x005B3A);
}

// $005B30: decodes the art stream at A0 to RAM from A4.
void decomp_art_to_ram()
{
    KORV_TAKE_STACK_DROP();
    movem_l_to(SAVED, predec(7));
    lea(absl(0x005BF8), 3);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x005B3A); // falls into it
}

// $005B3A: header, code table, bit buffer; the code loop; the saved registers back.
void art_decomp_main()
{
    KORV_TAKE_STACK_DROP();
    lea(absl(CODE_TABLE), 1);
    move_w(postinc(0), dn(2));
    lsl_w(1, 2);
    if (!bcc(CC))
        adda_w(imm(10), 3);
    at(0x005B4A);
    lsl_w(2, 2);
    movea_w(dn(2), 5);
    moveq(8, 3);
    moveq(0, 2);
    moveq(0, 4);
    KIT_CALL(0x005B54, bsr_w, 0x005C0E);
    move_b(postinc(0), dn(5));
    asl_w(8, 5);
    move_b(postinc(0), dn(5));
    move_w(imm(16), dn(6));
    KIT_CALL(0x005B62, bsr_s, 0x005B6A);
    movem_l_from(postinc(7), SAVED);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

void art_build_code_table() { art_decoder::build_code_table<GAME>(); } // $005C0E

void art_decomp_next_code() { art_decoder::art_decode<GAME>(At::next_code); }    // $005B6A
void art_decomp_take_count() { art_decoder::art_decode<GAME>(At::take_count); }  // $005BA0
void art_decomp_put_pixel() { art_decoder::art_decode<GAME>(At::put_pixel); }    // $005BA2
void art_decomp_new_row() { art_decoder::art_decode<GAME>(At::new_row); }        // $005BAC
void art_decomp_run_loop() { art_decoder::art_decode<GAME>(At::run_loop); }      // $005BB0
void art_decomp_inline_pixel() { art_decoder::art_decode<GAME>(At::inline_pixel); } // $005BB6
void art_row_to_vdp() { art_decoder::art_decode<GAME>(At::row_vdp); }            // $005BE2
void art_row_to_vdp_xor() { art_decoder::art_decode<GAME>(At::row_vdp_xor); }    // $005BEC
void art_row_to_ram() { art_decoder::art_decode<GAME>(At::row_ram); }            // $005BF8
void art_row_to_ram_xor() { art_decoder::art_decode<GAME>(At::row_ram_xor); }    // $005C02
