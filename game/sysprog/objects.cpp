// The system program's 32 sprite objects: the pass over their handlers, the motion step, the
// pieces of a mapping written as sprite entries, and the clearing of records.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/sysprog/sysprog_kit.h"

using namespace kit;

namespace {
constexpr uint32_t SPRITE_BUFFER = 0xFF0400;
// 80 entries: the V-blank service copies 320 words.
constexpr uint32_t SPRITE_BUFFER_END = SPRITE_BUFFER + 80 * 8;
constexpr uint32_t HANDLER_TABLE = 0x0FA730;

enum : int16_t { FLAGS = 2, TAG = 4, MAPPING = 12, ATTR = 19, POS_X = 32, POS_Y = 36, VEL_X = 40, VEL_Y = 44 };
} // namespace

// $0FA6D2: every record's handler, its motion and its sprites; the last entry links to 0, or
// entry 0 is cleared when nothing was built.
void sysprog_objects_run()
{
    move_l(imm(SPRITE_BUFFER), absw(static_cast<int16_t>(0xC414)));
    move_w(imm(1), absw(static_cast<int16_t>(0xC418)));
    lea(absw(static_cast<int16_t>(0xB000)), 0);
    moveq(31, 7);
    do {
        at(0x0FA6E6);
        move_l(dn(7), predec(7));
        move_w(ind(0), dn(0));
        if (!bcc(EQ)) {
            andi_w(0x7FFC, dn(0));
            KIT_CALL_COMPUTED(0x0FA6F0, jsr(EA_PCINDEX), HANDLER_TABLE + d_w(0));
            KIT_CALL(0x0FA6F4, bsr_w, 0x0FA5DC);
            tst_b(ind(0));
            if (!bcc(EQ)) {
                movea_l(absw(static_cast<int16_t>(0xC414)), 2);
                move_w(absw(static_cast<int16_t>(0xC418)), dn(6));
                KIT_CALL(0x0FA704, bsr_w, 0x0FA65A);
                move_w(dn(6), absw(static_cast<int16_t>(0xC418)));
                move_l(an(2), absw(static_cast<int16_t>(0xC414)));
            }
        }
        at(0x0FA710);
        lea(disp(0, 64), 0);
        move_l(postinc(7), dn(7));
    } while (dbf(7));
    movea_l(absw(static_cast<int16_t>(0xC414)), 2);
    cmpa_l(imm(SPRITE_BUFFER), 2);
    if (!bcc(NE)) {
        clr_l(ind(2));
        bra();
    } else {
        at(0x0FA72A);
        clr_b(disp(2, -5));
    }
    at(0x0FA72E);
    KIT_RTS();
}

// $0FA5DC: the velocities added to the position unless the record is held still.
void sysprog_object_move()
{
    btst(imm(0), disp(0, FLAGS));
    if (bcc(NE)) {
        at(0x0FA5F4);
        KIT_RTS();
    }
    move_l(disp(0, VEL_X), dn(2));
    add_l(dn(2), disp(0, POS_X));
    move_l(disp(0, VEL_Y), dn(3));
    add_l(dn(3), disp(0, POS_Y));
    KIT_RTS();
}

// $0FA5F6: 16 longs of 0 from A0.w.
void sysprog_object_clear()
{
    movea_w(an(0), 6);
    moveq(0, 6);
    moveq(15, 7);
    do {
        at(0x0FA5FC);
        move_l(dn(6), postinc(6));
    } while (dbf(7));
    KIT_RTS();
}

// $0FA604: all 32 records cleared; D5 and A0 kept.
void sysprog_objects_clear_all()
{
    movem_l_to(static_cast<uint16_t>(D(5, 5) | A(0, 0)), predec(7));
    lea(absl(0xFFB000), 0);
    moveq(31, 5);
    do {
        at(0x0FA610);
        KIT_CALL(0x0FA610, bsr_s, 0x0FA5F6);
        lea(disp(0, 64), 0);
    } while (dbf(5));
    movem_l_from(postinc(7), static_cast<uint16_t>(D(5, 5) | A(0, 0)));
    KIT_RTS();
}

// $0FA65A: the pieces of the record's mapping as sprite entries from A2, D6.b the next link;
// pieces outside 65 <= X <= 447 are dropped, and a record below Y $0180 builds nothing.
void sysprog_object_build_sprites()
{
    constexpr uint32_t RETURN = 0x0FA6D0;
    btst(imm(1), disp(0, FLAGS));
    if (!bcc(EQ))
        KIT_RTS();
    at(0x0FA664);
    movea_l(disp(0, MAPPING), 1);
    moveq(0, 1);
    move_b(postinc(1), dn(1));
    move_b(postinc(1), disp(0, TAG));
    btst(imm(7), disp(0, FLAGS));
    if (!bcc(EQ))
        addq_b(1, disp(0, TAG));
    at(0x0FA67C);
    move_w(disp(0, POS_Y), dn(2));
    cmpi_w(0x0180, dn(2));
    if (bcc(HI)) {
        at(RETURN);
        KIT_RTS();
    }
    move_w(disp(0, POS_X), dn(3));
    do {
        at(0x0FA68A);
        // The buffer holds 80 entries: a full buffer takes no more pieces. The port's bound:
        // no guest time, no guest access.
        if ((m68k_regs.a[2] & 0xFFFFFF) >= SPRITE_BUFFER_END) {
            note_returned(RETURN);
            break;
        }
        move_b(postinc(1), dn(0));
        ext_w(0);
        add_w(dn(2), dn(0));
        move_w(dn(0), postinc(2));
        move_b(postinc(1), postinc(2));
        move_b(dn(6), postinc(2));
        move_b(postinc(1), dn(0));
        or_b(disp(0, ATTR), dn(0));
        move_b(dn(0), postinc(2));
        move_b(postinc(1), postinc(2));
        move_b(postinc(1), dn(0));
        btst(imm(7), disp(0, FLAGS));
        if (!bcc(EQ)) {
            bchg(imm(3), disp(2, -2));
            move_b(ind(1), dn(0));
        }
        at(0x0FA6B2);
        addq_w(1, an(1));
        ext_w(0);
        add_w(dn(3), dn(0));
        move_w(dn(0), dn(4));
        subi_w(65, dn(4));
        cmpi_w(383, dn(4));
        if (!bcc(CC)) {
            move_w(dn(0), postinc(2));
            addq_b(1, dn(6));
            bra();
        } else {
            at(0x0FA6CA);
            subq_w(6, an(2));
        }
        at(0x0FA6CC);
    } while (dbf(1));
    at(RETURN);
    KIT_RTS();
}

// The handler table at $0FA730.
void sysprog_handler_entry_0() { sysprog::bra_w_entry<0x0FA72E>(); } // $0FA730: no handler
void sysprog_handler_entry_4() { sysprog::bra_w_entry<0x0FB8DA>(); } // $0FA734: the key object
void sysprog_handler_entry_8() { sysprog::bra_w_entry<0x0FBD02>(); } // $0FA738: the text cursor
