// The tile-map decompressor: commands of increments, repeats and inline values built on a base
// tile word, written as words from A1 upwards.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint16_t SAVED = static_cast<uint16_t>(D(0, 7) | A(1, 5));
constexpr uint32_t MASKS = 0x005D88; // entry j (1-16) at MASKS + 2j, image data

enum class At { loop, increment, repeat, inline_repeat, inline_increment, inline_decrement, inline_list };

constexpr At SLOT_COMMAND[8] = {At::increment, At::increment, At::repeat, At::repeat,
                                At::inline_repeat, At::inline_increment, At::inline_decrement, At::inline_list};

// The command loop from `at`; ends at tilemap_decomp_finish.
void tilemap_decode(At at)
{
    KORV_TAKE_STACK_DROP();
    for (;;) {
        switch (at) {
        case At::loop: {
            kit::at(0x005C88);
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
            kit::at(0x005CA2);
            KIT_CALL(0x005CA2, bsr_w, 0x005DAA);
            andi_w(0x000F, dn(2));
            lsr_w(4, 1);
            add_w(dn(1), dn(1));
            jmp(pcindex(0x005CFE, xd_w(1)));
            kit::at(0x005CFE + (m68k_regs.d[1] & 0xE));
            bra(); // the slot's branch
            at = SLOT_COMMAND[(m68k_regs.d[1] & 0xF) >> 1];
            continue;
        }
        case At::increment:
            do {
                kit::at(0x005CB2);
                move_w(an(2), postinc(1));
                addq_w(1, an(2));
            } while (dbf(2));
            break;
        case At::repeat:
            do {
                kit::at(0x005CBC);
                move_w(an(4), postinc(1));
            } while (dbf(2));
            break;
        case At::inline_repeat:
        case At::inline_increment:
        case At::inline_decrement: {
            uint32_t site = at == At::inline_repeat ? 0x005CC4 : at == At::inline_increment ? 0x005CD0 : 0x005CDE;
            kit::at(site);
            KIT_CALL(site, bsr_w, 0x005D26);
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
            kit::at(0x005CEC);
            cmpi_w(0x000F, dn(2));
            if (bcc(EQ)) {
                KORV_HAND_BACK_STACK_DROP();
                KIT_TAIL(0x005D0E);
            }
            do {
                KIT_CALL(0x005CF2, bsr_w, 0x005D26);
                move_w(dn(1), postinc(1));
            } while (dbf(2));
            break;
        }
        bra(); // back to the loop
        at = At::loop;
    }
}
} // namespace

// $005C60: A0 = stream, A1 = output, D0.w = base word. Reads the header and primes the bits.
void decomp_tilemap()
{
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
    KIT_TAIL(0x005C88); // falls into it
}

void tilemap_decomp_loop() { tilemap_decode(At::loop); }                      // $005C88
void tilemap_mode_increment() { tilemap_decode(At::increment); }              // $005CB2
void tilemap_mode_repeat() { tilemap_decode(At::repeat); }                    // $005CBC
void tilemap_mode_inline_repeat() { tilemap_decode(At::inline_repeat); }      // $005CC4
void tilemap_mode_inline_increment() { tilemap_decode(At::inline_increment); } // $005CD0
void tilemap_mode_inline_decrement() { tilemap_decode(At::inline_decrement); } // $005CDE
void tilemap_mode_inline_list() { tilemap_decode(At::inline_list); }          // $005CEC

// The jump-table slots at $005CFE: one branch each.
#define TILEMAP_SLOT(name, target)                                                              \
    void name()                                                                                 \
    {                                                                                           \
        KORV_TAKE_STACK_DROP();                                                                 \
        bra();                                                                                  \
        KORV_HAND_BACK_STACK_DROP();                                                            \
        KIT_TAIL(target);                                                                       \
    }
TILEMAP_SLOT(tilemap_jump_slot01, 0x005CB2)
TILEMAP_SLOT(tilemap_jump_slot23, 0x005CBC)
TILEMAP_SLOT(tilemap_jump_slot4, 0x005CC4)
TILEMAP_SLOT(tilemap_jump_slot5, 0x005CD0)
TILEMAP_SLOT(tilemap_jump_slot6, 0x005CDE)
TILEMAP_SLOT(tilemap_jump_slot7, 0x005CEC)
#undef TILEMAP_SLOT

// $005D0E: A0 back to the first byte with no bit used, rounded up to even (the low bit shifted
// out of a copy); the saved registers back.
void tilemap_decomp_finish()
{
    subq_l(1, an(0));
    cmpi_w(16, dn(6));
    if (!bcc(NE))
        subq_l(1, an(0));
    at(0x005D18);
    move_w(an(0), dn(0));
    lsr_w(1, 0);
    if (!bcc(CC))
        addq_l(1, an(0));
    at(0x005D20);
    movem_l_from(postinc(7), SAVED);
    KIT_RTS();
}

// $005D26: one inline value into D1.w: the flip bits, then n value bits on the base word.
void tilemap_read_inline_value()
{
    KORV_TAKE_STACK_DROP();
    move_w(an(3), dn(3));
    for (uint16_t flip : {uint16_t{0x1000}, uint16_t{0x0800}}) {
        uint32_t site = flip == 0x1000 ? 0x005D28 : 0x005D36;
        swap(4);
        if (!bcc(PL)) {
            subq_w(1, dn(6));
            btst(dn(6), dn(5));
            if (!bcc(EQ))
                ori_w(flip, dn(3));
        }
        at(site + 14);
    }
    move_w(dn(5), dn(1));
    move_w(dn(6), dn(7));
    sub_w(an(5), dn(7));
    if (bcc(CS)) {
        at(0x005D62);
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
        at(0x005D5E);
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
        KIT_TAIL(0x005DAA);
    }
    at(0x005D78);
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

// $005DAA: consumes D0.w bits; below 9 left, the next stream byte joins the buffer.
void tilemap_decomp_refill_bits()
{
    sub_w(dn(0), dn(6));
    cmpi_w(9, dn(6));
    if (!bcc(CC)) {
        addq_w(8, dn(6));
        asl_w(8, 5);
        move_b(postinc(0), dn(5));
    }
    at(0x005DB8);
    KIT_RTS();
}
