#pragma once
// The art decoder's code loop, row writers and code-table builder. The cartridge holds them
// twice with the same instructions: the game's copy from $005B6A and the system program's from
// $0FA3EE. COPY is a copy's distance from the game's addresses.
#include "game/kit/kit.h"

namespace art_decoder {

using namespace kit;

inline constexpr uint32_t GAME = 0;
inline constexpr uint32_t SYSPROG = 0x0FA3EE - 0x005B6A;

// The places inside the code loop a jump can reach.
enum class At { next_code, take_count, put_pixel, new_row, run_loop, inline_pixel, row_vdp, row_vdp_xor, row_ram, row_ram_xor };

// After a code's bits: when fewer than 9 bits are left, the next stream byte joins the buffer.
// Inline at `site`, 12 bytes.
inline void refill(uint32_t site)
{
    cmpi_w(9, dn(6));
    if (!bcc(CC)) {
        addq_w(8, dn(6));
        lsl_w(8, 5);
        move_b(postinc(0), dn(5));
    }
    at(site + 12);
}

template <uint32_t COPY>
bool writer_at(uint32_t address, At* at)
{
    switch (address - COPY) {
    case 0x005BE2: *at = At::row_vdp; return true;
    case 0x005BEC: *at = At::row_vdp_xor; return true;
    case 0x005BF8: *at = At::row_ram; return true;
    case 0x005C02: *at = At::row_ram_xor; return true;
    default: return false;
    }
}

// The code loop from `at`; returns with an RTS when the last row is written.
template <uint32_t COPY>
void art_decode(At at)
{
    KORV_TAKE_STACK_DROP();
    for (;;) {
        switch (at) {
        case At::next_code:
            kit::at(COPY + 0x005B6A);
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
            refill(COPY + 0x005B86);
            move_b(index(1, 1, xd_w(1)), dn(1));
            move_w(dn(1), dn(0));
            andi_w(0x000F, dn(1));
            andi_w(0x00F0, dn(0));
            [[fallthrough]];
        case At::take_count:
            kit::at(COPY + 0x005BA0);
            lsr_w(4, 0);
            [[fallthrough]];
        case At::put_pixel:
            kit::at(COPY + 0x005BA2);
            lsl_l(4, 4);
            or_b(dn(1), dn(4));
            subq_w(1, dn(3));
            if (bcc(NE)) {
                at = At::run_loop;
                continue;
            }
            jmp(ind(3));
            if (!writer_at<COPY>(m68k_regs.a[3] & 0xFFFFFF, &at)) {
                KORV_HAND_BACK_STACK_DROP();
                KIT_TAIL_COMPUTED(m68k_regs.a[3]);
            }
            continue;
        case At::new_row:
            kit::at(COPY + 0x005BAC);
            moveq(0, 4);
            moveq(8, 3);
            [[fallthrough]];
        case At::run_loop:
            kit::at(COPY + 0x005BB0);
            if (dbf(0)) {
                at = At::put_pixel;
                continue;
            }
            bra();
            at = At::next_code;
            continue;
        case At::inline_pixel:
            kit::at(COPY + 0x005BB6);
            subq_w(6, dn(6));
            refill(COPY + 0x005BB8);
            subq_w(7, dn(6));
            move_w(dn(5), dn(1));
            shift_r<W, alu::lsr>(6, 1);
            move_w(dn(1), dn(0));
            andi_w(0x0070, dn(0));
            andi_w(0x000F, dn(1));
            refill(COPY + 0x005BD4);
            bra();
            at = At::take_count;
            continue;
        case At::row_vdp:
        case At::row_vdp_xor:
        case At::row_ram:
        case At::row_ram_xor: {
            bool xor_rows = at == At::row_vdp_xor || at == At::row_ram_xor;
            bool ram = at == At::row_ram || at == At::row_ram_xor;
            kit::at(COPY + (at == At::row_vdp ? 0x005BE2 : at == At::row_vdp_xor ? 0x005BEC : at == At::row_ram ? 0x005BF8 : 0x005C02));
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
// $005C0E: the code definitions at A0 into the table at A1.
template <uint32_t COPY>
void build_code_table()
{
    move_b(postinc(0), dn(0));
    for (;;) {
        at(COPY + 0x005C10);
        cmpi_b(0xFF, dn(0));
        if (!bcc(NE)) {
            KIT_RTS();
            return;
        }
        at(COPY + 0x005C18);
        move_w(dn(0), dn(7));
        for (;;) {
            at(COPY + 0x005C1A);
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
            at(COPY + 0x005C48);
            move_b(postinc(0), dn(0));
            shift_r<W, alu::lsl>(1, 0);
            add_w(dn(0), dn(0));
            moveq(1, 5);
            shift_r<W, alu::lsl>(1, 5);
            subq_w(1, dn(5));
            do {
                at(COPY + 0x005C54);
                move_w(dn(7), index(1, 0, xd_w(0)));
                addq_w(2, dn(0));
            } while (dbf(5));
            bra();
        }
    }
}

} // namespace art_decoder
