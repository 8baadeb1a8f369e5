// What a strike stands on: the hit rolls (with or without the battle objects of the display),
// the blast of one map cell and the end of an alliance.
#include "game/orders/attack_kit.h"
#include "game/orders/attack_ram.h"
#include "game/orders/orders_routines.h"

using namespace kit;
using namespace attack_ram;

namespace {
constexpr uint8_t HIT_LOSS = 20;
constexpr uint16_t ROLL_RANGE = 100;
constexpr uint16_t OBJECT_AREA_LONGS = 959;
constexpr uint16_t SHOT_KIND_WORD = 25;
constexpr uint32_t FIGURES_END = 0xFFD380; // ten figure objects
constexpr uint32_t SHOTS_END = 0xFFE000;   // forty shot objects

// One roll: a fresh random word modulo 100 below the chance takes 20 off the condition at A1;
// `hit` marks the shot object first. True when the routine must leave.
template <uint32_t SITE, class Hit>
bool roll(Hit hit)
{
    ATTACK_CALL_OR_LEAVE(SITE, jsr(EA_ABSW), RANDOM_NEXT);
    moveq(0, 6);
    move_w(absl(RANDOM_LOW), dn(6));
    divu(imm(ROLL_RANGE), 6, SITE + 12);
    swap(6);
    cmp_b(dn(2), 6);
    if (!bcc(CC)) {
        hit();
        subi_b(HIT_LOSS, ind(1));
        if (!bcc(CC))
            clr_b(ind(1));
    }
    return false;
}

// A write into a battle object that the layout holds (mend: strengths above 10 or more than
// 40 shots would run past the object area into the buffers above it; those writes are left out,
// at the instruction's time).
template <int SZ>
void object_move(Ea s, Ea d, uint32_t area_end)
{
    if ((address_of(d) & 0xFFFFFF) + (SZ == L ? 4u : SZ == W ? 2u : 1u) <= area_end) {
        move<SZ>(s, d);
        return;
    }
    charge(timing::move(s.mode, d.mode, SZ), length::two(s.mode, d.mode, SZ));
}
} // namespace

// $00B2E6: strength x shots rolls on the condition byte at A1, nothing for the display.
void strike_rolls_quick()
{
    move_b(imm(2), ram(DISPLAY_MODE));
    moveq(0, 7);
    move_b(disp(4, W_SHOTS), dn(7));
    andi_b(0x0F, dn(7));
    move_b(disp(6, unit::STATUS), dn(6));
    andi_w(unit::STATUS_STRENGTH, dn(6));
    mulu(dn(6), 7);
    if (!bcc(EQ)) {
        subq_w(1, dn(7));
        do {
            at(0x00B304);
            if (roll<0x00B304>([] {}))
                return;
            at(0x00B322);
        } while (dbf(7));
    }
    at(0x00B326);
    KIT_RTS();
}

// $00B328: the rolls with a figure object per strength point and a shot object per shot;
// a computer army's strike on a cell the player does not own, while its turn is unseen, takes
// the quick rolls.
void strike_rolls_shown()
{
    KORV_TAKE_STACK_DROP();
    tst_b(ram(CPU_TURN_DISPLAY));
    if (!bcc(EQ)) {
        andi_w(0xFF, dn(0));
        movea_l(ram(CURRENT_ARMY), 3);
        cmpi_b(army::CONTROL_PLAYER, disp(3, army::CONTROL));
        if (bcc(EQ))
            goto shown;
        cmpi_w(OWNER_NOBODY, dn(0));
        if (!bcc(CC)) {
            lsl_w(5, 0);
            lea(ram(ARMY_RECORDS), 3);
            cmpi_b(army::CONTROL_PLAYER, index(3, army::CONTROL, xd_w(0)));
            if (bcc(EQ))
                goto shown;
            bra();
        }
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(STRIKE_ROLLS_QUICK);
    }
shown:
    at(0x00B354);
    clr_b(ram(DISPLAY_MODE));
    clr_b(ram(SIDE1_FIELD7));
    clr_b(ram(SIDE0_FIELD7));
    move_b(ind(1), ram(SIDE1_CONDITION));
    // The strength in all 32 bits of D4.
    moveq(0, 4);
    move_b(disp(6, unit::STATUS), dn(4));
    andi_b(unit::STATUS_STRENGTH, dn(4));
    subq_w(1, dn(4));
    if (bcc_w(MI))
        goto done;
    lea(ram(FIGURE_OBJECTS), 6);
    moveq(0, 7);
    move_w(imm(OBJECT_AREA_LONGS - 1), dn(6));
    do {
        at(0x00B37E);
        move_l(dn(7), postinc(6));
    } while (dbf(6));
    lea(ram(FIGURE_OBJECTS), 5);
    lea(ram(SHOT_OBJECTS), 6);
    do {
        at(0x00B38C);
        moveq(0, 7);
        move_b(disp(4, W_SHOTS), dn(7));
        andi_b(0x0F, dn(7));
        move_b(dn(7), ram(SIDE1_SHOTS));
        object_move<B>(dn(7), disp(5, 47), FIGURES_END);
        subq_w(1, dn(7));
        if (bcc(MI))
            goto done;
        object_move<L>(an(6), disp(5, 32), FIGURES_END);
        do {
            at(0x00B3A6);
            moveq(0, 5);
            move_b(ind(4), dn(5));
            move_w(dn(5), dn(6));
            addi_w(SHOT_KIND_WORD, dn(6));
            object_move<W>(dn(6), disp(6, 6), SHOTS_END);
            lsl_w(2, 5);
            lea(absl(SHOT_HANDLERS), 3);
            object_move<L>(index(3, 0, xd_w(5)), ind(6), SHOTS_END);
            if ((areg(6) & 0xFFFFFF) < SHOTS_END)
                clr_b(disp(6, 32));
            else
                charge(timing::unary(EA_DISP, B), length::one(EA_DISP, B));
            if (roll<0x00B3C4>([] { object_move<B>(imm(1), disp(6, 32), SHOTS_END); }))
                return;
            at(0x00B3E8);
            lea(disp(6, 64), 6);
        } while (dbf(7));
        lea(disp(5, 64), 5);
    } while (dbf(4));
done:
    at(0x00B3F8);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $00B126: the blast on one cell, the centre (D1.w doubled column, D2.w row) plus the offset
// (D3.w, D4.w): a home-kind site loses its condition, any other cell takes its wrecked terrain.
void blast_cell()
{
    move_w(dn(1), dn(5));
    add_w(dn(3), dn(5));
    lsr_w(1, 5);
    move_w(dn(2), dn(6));
    add_w(dn(4), dn(6));
    cmp_b(ram(BOUND_COLUMN_MIN), 5);
    if (bcc(CS))
        goto out;
    cmp_b(ram(BOUND_COLUMN_MAX), 5);
    if (bcc(CC))
        goto out;
    cmp_b(ram(BOUND_ROW_MIN), 6);
    if (bcc(CS))
        goto out;
    cmp_b(ram(BOUND_ROW_MAX), 6);
    if (bcc(CC))
        goto out;
    // Mend: a centre row of $FF (the acting unit removed by its own blast) passes the byte
    // bounds one row on and would reach past MapCells; such a cell is left alone.
    if (d_w(5) >= MAP_SIDE || d_w(6) >= MAP_SIDE) {
        KIT_RTS();
    }
    lsl_w(6, 6);
    add_w(dn(5), dn(6));
    lea(ram(MAP_CELLS), 1);
    adda_w(dn(6), 1);
    moveq(0, 6);
    move_b(ind(1), dn(6));
    lea(pcdisp(WRECKED_TERRAIN), 6);
    move_b(index(6, 0, xd_w(6)), dn(5));
    if (bcc(MI))
        goto out;
    lea(absl(TERRAIN_SITE_TABLE), 6);
    move_b(index(6, 0, xd_w(6)), dn(6));
    andi_b(0xF0, dn(6));
    cmpi_b(SITE_HOME_KIND, dn(6));
    if (!bcc(NE)) {
        movem_l_to(D(0, 7) | A(0, 6), predec(7));
        movea_l(an(1), 0);
        KIT_CALL(0x00B17A, bsr_w, CELL_TERRAIN_VALUE);
        clr_b(ind(1));
        movem_l_from(postinc(7), D(0, 7) | A(0, 6));
        KIT_RTS();
    }
    at(0x00B186);
    move_b(dn(5), ind(1));
out:
    at(0x00B188);
    KIT_RTS();
}

// $00B540: ends the alliance between the current army and army D0.b, both ways; nothing for
// army 8 and above or the current army itself.
void alliance_break()
{
    cmpi_b(ARMY_COUNT, dn(0));
    if (bcc(CC))
        goto out;
    cmp_b(ram(CURRENT_ARMY_NUMBER), 0);
    if (bcc(EQ))
        goto out;
    andi_w(0xFF, dn(0));
    movea_l(ram(CURRENT_ARMY), 6);
    bclr(dn(0), disp(6, army::ALLIANCE));
    lsl_w(5, 0);
    lea(ram(ARMY_RECORDS), 6);
    move_b(ram(CURRENT_ARMY_NUMBER), dn(6));
    bclr(dn(6), index(6, army::ALLIANCE, xd_w(0)));
    KIT_RTS();
out:
    at(0x00B568);
    KIT_RTS();
}
