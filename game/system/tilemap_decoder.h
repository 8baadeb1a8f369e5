#pragma once
// The tile-map decoder's entry, command loop, mode routines, jump-table slots and inline-value
// reader. The cartridge holds them twice with the same instructions: the game's copy from
// $005C60 and the system program's from $0FA86C. COPY is a copy's distance from the game's
// addresses. The refill ($005DAA) and finish ($005D0E) routines name no address of their own
// copy: one routine each serves both.
#include "game/kit/kit.h"

namespace tilemap_decoder {

inline constexpr uint32_t GAME = 0;
inline constexpr uint32_t SYSPROG = 0x0FA86C - 0x005C60;
inline constexpr uint32_t REFILL = 0x005DAA;
inline constexpr uint32_t FINISH = 0x005D0E;

inline constexpr uint16_t SAVED = static_cast<uint16_t>(kit::D(0, 7) | kit::A(1, 5));

enum class At { loop, increment, repeat, inline_repeat, inline_increment, inline_decrement, inline_list };

inline constexpr At SLOT_COMMAND[8] = {At::increment, At::increment, At::repeat, At::repeat,
                                       At::inline_repeat, At::inline_increment, At::inline_decrement, At::inline_list};

// The shared routines under the copy's own addresses.
template <uint32_t COPY> inline constexpr uint32_t refill_at = COPY + REFILL;
template <uint32_t COPY> inline constexpr uint32_t finish_at = COPY + FINISH;

// The command loop from `at`; ends at the finish routine.
template <uint32_t COPY>
void decode(At at)
{
    using namespace kit;
    KORV_TAKE_STACK_DROP();
    for (;;) {
        switch (at) {
        case At::loop: {
            kit::at(COPY + 0x005C88);
            moveq(7, 0);
            move_w(dn(6), dn(7));
            subq_w(7, dn(7));
            move_w(dn(5), dn(1));
            shift_r<W, alu::lsr>(7, 1);
            andi_w(0x007F, dn(1));
            move_w(dn(1), dn(2));
            cmpi_w(0x0040, dn(1));
            if (!bcc(CC)) {
                moveq(6, 0);
                lsr_w(1, 2);
            }
            kit::at(COPY + 0x005CA2);
            KIT_CALL(COPY + 0x005CA2, bsr_w, refill_at<COPY>);
            andi_w(0x000F, dn(2));
            lsr_w(4, 1);
            add_w(dn(1), dn(1));
            jmp(pcindex(COPY + 0x005CFE, xd_w(1)));
            kit::at(COPY + 0x005CFE + (m68k_regs.d[1] & 0xE));
            bra(); // the slot's branch
            at = SLOT_COMMAND[(m68k_regs.d[1] & 0xF) >> 1];
            continue;
        }
        case At::increment:
            do {
                kit::at(COPY + 0x005CB2);
                move_w(an(2), postinc(1));
                addq_w(1, an(2));
            } while (dbf(2));
            break;
        case At::repeat:
            do {
                kit::at(COPY + 0x005CBC);
                move_w(an(4), postinc(1));
            } while (dbf(2));
            break;
        case At::inline_repeat:
        case At::inline_increment:
        case At::inline_decrement: {
            uint32_t site = COPY + (at == At::inline_repeat ? 0x005CC4 : at == At::inline_increment ? 0x005CD0 : 0x005CDE);
            kit::at(site);
            KIT_CALL(site, bsr_w, COPY + 0x005D26);
            do {
                kit::at(site + 4);
                move_w(dn(1), postinc(1));
                if (at == At::inline_increment)
                    addq_w(1, dn(1));
                else if (at == At::inline_decrement)
                    subq_w(1, dn(1));
            } while (dbf(2));
            break;
        }
        case At::inline_list:
            kit::at(COPY + 0x005CEC);
            cmpi_w(0x000F, dn(2));
            if (bcc(EQ)) {
                KORV_HAND_BACK_STACK_DROP();
                KIT_TAIL(finish_at<COPY>);
            }
            do {
                KIT_CALL(COPY + 0x005CF2, bsr_w, COPY + 0x005D26);
                move_w(dn(1), postinc(1));
            } while (dbf(2));
            break;
        }
        bra(); // back to the loop
        at = At::loop;
    }
}

// The entry: A0 = stream, A1 = output, D0.w = base word. Reads the header and primes the bits.
template <uint32_t COPY>
void entry()
{
    using namespace kit;
    KORV_TAKE_STACK_DROP();
    movem_l_to(SAVED, predec(7));
    movea_w(dn(0), 3);
    move_b(postinc(0), dn(0));
    ext_w(0);
    movea_w(dn(0), 5);
    move_b(postinc(0), dn(4));
    ext_w(4);
    ext_l(4);
    ror_l(1, 4);
    ror_w(1, 4);
    movea_w(postinc(0), 2);
    adda_l(an(3), 2);
    movea_w(postinc(0), 4);
    adda_l(an(3), 4);
    move_b(postinc(0), dn(5));
    asl_w(8, 5);
    move_b(postinc(0), dn(5));
    move_w(imm(16), dn(6));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(COPY + 0x005C88); // falls into it
}

// A jump-table slot: one branch to its mode routine.
template <uint32_t TARGET>
void slot()
{
    using namespace kit;
    KORV_TAKE_STACK_DROP();
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(TARGET);
}

// One inline value into D1.w: the flip bits, then n value bits on the base word.
template <uint32_t COPY>
void read_inline_value()
{
    using namespace kit;
    constexpr uint32_t MASKS = COPY + 0x005D88; // entry j (1-16) at MASKS + 2j, image data
    KORV_TAKE_STACK_DROP();
    move_w(an(3), dn(3));
    for (uint16_t flip : {uint16_t{0x1000}, uint16_t{0x0800}}) {
        uint32_t site = COPY + (flip == 0x1000 ? 0x005D28 : 0x005D36);
        swap(4);
        if (!bcc(PL)) {
            subq_w(1, dn(6));
            btst(dn(6), dn(5));
            if (!bcc(EQ))
                ori_w(flip, dn(3));
        }
        kit::at(site + 14);
    }
    move_w(dn(5), dn(1));
    move_w(dn(6), dn(7));
    sub_w(an(5), dn(7));
    if (bcc(CS)) {
        kit::at(COPY + 0x005D62);
        move_w(dn(7), dn(6));
        addi_w(16, dn(6));
        neg_w(dn(7));
        shift_r<W, alu::lsl>(7, 1);
        move_b(ind(0), dn(5));
        shift_r<B, alu::rol>(7, 5);
        add_w(dn(7), dn(7));
        and_w(pcindex(MASKS, xd_w(7)), dn(5));
        add_w(dn(5), dn(1));
    } else if (bcc(EQ)) {
        kit::at(COPY + 0x005D5E);
        moveq(16, 6);
        bra();
    } else {
        shift_r<W, alu::lsr>(7, 1);
        move_w(an(5), dn(0));
        add_w(dn(0), dn(0));
        and_w(pcindex(MASKS, xd_w(0)), dn(1));
        add_w(dn(3), dn(1));
        move_w(an(5), dn(0));
        bra();
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(refill_at<COPY>);
    }
    kit::at(COPY + 0x005D78);
    move_w(an(5), dn(0));
    add_w(dn(0), dn(0));
    and_w(pcindex(MASKS, xd_w(0)), dn(1));
    add_w(dn(3), dn(1));
    move_b(postinc(0), dn(5));
    asl_w(8, 5);
    move_b(postinc(0), dn(5));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

} // namespace tilemap_decoder
