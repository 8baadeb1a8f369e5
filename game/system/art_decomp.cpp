// The art decompressor: prefix codes with run lengths and escapes, optional XOR rows, rows
// written to the VDP data port or to RAM.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint16_t SAVED = static_cast<uint16_t>(D(0, 7) | A(0, 1) | A(3, 5));
constexpr uint32_t CODE_TABLE = 0xFF4400;

// The places inside the code loop a jump can reach.
enum class At { next_code, take_count, put_pixel, new_row, run_loop, inline_pixel, row_vdp, row_vdp_xor, row_ram, row_ram_xor };

// After a code's bits: when fewer than 9 bits are left, the next stream byte joins the buffer.
// Inline at `site`, 12 bytes.
void refill(uint32_t site)
{
    cmpi_w(9, dn(6));
    if (!bcc(CC)) {
        addq_w(8, dn(6));
        lsl_w(8, 5);
        move_b(postinc(0), dn(5));
    }
    at(site + 12);
}

bool writer_at(uint32_t address, At* at)
{
    switch (address) {
    case 0x005BE2: *at = At::row_vdp; return true;
    case 0x005BEC: *at = At::row_vdp_xor; return true;
    case 0x005BF8: *at = At::row_ram; return true;
    case 0x005C02: *at = At::row_ram_xor; return true;
    default: return false;
    }
}

// The code loop from `at`; returns with an RTS when the last row is written.
void art_decode(At at)
{
    KORV_TAKE_STACK_DROP();
    for (;;) {
        switch (at) {
        case At::next_code:
            kit::at(0x005B6A);
            move_w(dn(6), dn(7));
            subq_w(8, dn(7));
            move_w(dn(5), dn(1));
            shift_r<W, alu::lsr>(7, 1);
            cmpi_b(0xFC, dn(1));
            if (bcc(CC)) {
                at = At::inline_pixel;
                continue;
            }
            andi_w(0x00FF, dn(1));
            add_w(dn(1), dn(1));
            move_b(index(1, 0, xd_w(1)), dn(0));
            ext_w(0);
            sub_w(dn(0), dn(6));
            refill(0x005B86);
            move_b(index(1, 1, xd_w(1)), dn(1));
            move_w(dn(1), dn(0));
            andi_w(0x000F, dn(1));
            andi_w(0x00F0, dn(0));
            [[fallthrough]];
        case At::take_count:
            kit::at(0x005BA0);
            lsr_w(4, 0);
            [[fallthrough]];
        case At::put_pixel:
            kit::at(0x005BA2);
            lsl_l(4, 4);
            or_b(dn(1), dn(4));
            subq_w(1, dn(3));
            if (bcc(NE)) {
                at = At::run_loop;
                continue;
            }
            jmp(ind(3));
            if (!writer_at(m68k_regs.a[3] & 0xFFFFFF, &at)) {
                KORV_HAND_BACK_STACK_DROP();
                KIT_TAIL_COMPUTED(m68k_regs.a[3]);
            }
            continue;
        case At::new_row:
            kit::at(0x005BAC);
            moveq(0, 4);
            moveq(8, 3);
            [[fallthrough]];
        case At::run_loop:
            kit::at(0x005BB0);
            if (dbf(0)) {
                at = At::put_pixel;
                continue;
            }
            bra();
            at = At::next_code;
            continue;
        case At::inline_pixel:
            kit::at(0x005BB6);
            subq_w(6, dn(6));
            refill(0x005BB8);
            subq_w(7, dn(6));
            move_w(dn(5), dn(1));
            shift_r<W, alu::lsr>(6, 1);
            move_w(dn(1), dn(0));
            andi_w(0x0070, dn(0));
            andi_w(0x000F, dn(1));
            refill(0x005BD4);
            bra();
            at = At::take_count;
            continue;
        case At::row_vdp:
        case At::row_vdp_xor:
        case At::row_ram:
        case At::row_ram_xor: {
            bool xor_rows = at == At::row_vdp_xor || at == At::row_ram_xor;
            bool ram = at == At::row_ram || at == At::row_ram_xor;
            kit::at(at == At::row_vdp ? 0x005BE2 : at == At::row_vdp_xor ? 0x005BEC : at == At::row_ram ? 0x005BF8 : 0x005C02);
            if (xor_rows) {
                eor_l(dn(4), dn(2));
                move_l(dn(2), ram ? postinc(4) : ind(4));
            } else {
                move_l(dn(4), ram ? postinc(4) : ind(4));
            }
            subq_l(1, an(5));
            move_w(an(5), dn(4));
            if (bcc(NE)) {
                at = At::new_row;
                continue;
            }
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
            return;
        }
        }
    }
}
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

// $005C0E: the code definitions at A0 into the table at A1.
void art_build_code_table()
{
    move_b(postinc(0), dn(0));
    for (;;) {
        at(0x005C10);
        cmpi_b(0xFF, dn(0));
        if (!bcc(NE)) {
            KIT_RTS();
            return;
        }
        at(0x005C18);
        move_w(dn(0), dn(7));
        for (;;) {
            at(0x005C1A);
            move_b(postinc(0), dn(0));
            cmpi_b(0x80, dn(0));
            if (bcc(CC))
                break;
            move_b(dn(0), dn(1));
            andi_w(0x000F, dn(7));
            andi_w(0x0070, dn(1));
            or_w(dn(1), dn(7));
            andi_w(0x000F, dn(0));
            move_b(dn(0), dn(1));
            lsl_w(8, 1);
            or_w(dn(1), dn(7));
            moveq(8, 1);
            sub_w(dn(0), dn(1));
            if (!bcc(NE)) {
                move_b(postinc(0), dn(0));
                add_w(dn(0), dn(0));
                move_w(dn(7), index(1, 0, xd_w(0)));
                bra();
                continue;
            }
            at(0x005C48);
            move_b(postinc(0), dn(0));
            shift_r<W, alu::lsl>(1, 0);
            add_w(dn(0), dn(0));
            moveq(1, 5);
            shift_r<W, alu::lsl>(1, 5);
            subq_w(1, dn(5));
            do {
                at(0x005C54);
                move_w(dn(7), index(1, 0, xd_w(0)));
                addq_w(2, dn(0));
            } while (dbf(5));
            bra();
        }
    }
}

void art_decomp_next_code() { art_decode(At::next_code); }    // $005B6A
void art_decomp_take_count() { art_decode(At::take_count); }  // $005BA0
void art_decomp_put_pixel() { art_decode(At::put_pixel); }    // $005BA2
void art_decomp_new_row() { art_decode(At::new_row); }        // $005BAC
void art_decomp_run_loop() { art_decode(At::run_loop); }      // $005BB0
void art_decomp_inline_pixel() { art_decode(At::inline_pixel); } // $005BB6
void art_row_to_vdp() { art_decode(At::row_vdp); }            // $005BE2
void art_row_to_vdp_xor() { art_decode(At::row_vdp_xor); }    // $005BEC
void art_row_to_ram() { art_decode(At::row_ram); }            // $005BF8
void art_row_to_ram_xor() { art_decode(At::row_ram_xor); }    // $005C02
