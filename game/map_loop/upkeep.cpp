// The upkeep that closes an army's turn: enemies crowding the home cell, the per-turn marks,
// supply use and refill, and the loss of units out of supply.
#include "game/kit/kit.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_loop/map_ram.h"

using namespace kit;
using namespace map_ram;

namespace {
constexpr uint32_t LOST_TEXT = 0x0EFB36;
constexpr uint32_t LOST_TEXT_SECOND = 0x0EFB45;
constexpr uint8_t SUPPLY_REFILL = 15;

// The MapCells byte of the unit at A0 (row x 64 + column) into D1; A6 = MapCells. With `word_sum` the
// column is added as a word, else as a byte (a column of the map is below 64 either way).
void unit_cell_code(bool word_sum)
{
    moveq(0, 0);
    move_b(ind(0), dn(0));
    lsl_w(6, 0);
    if (word_sum) {
        moveq(0, 1);
        move_b(disp(0, unit::COLUMN), dn(1));
        add_w(dn(1), dn(0));
    } else {
        add_b(disp(0, unit::COLUMN), dn(0));
    }
    lea(ram(MAP_CELLS), 6);
    move_b(index(6, 0, xd_w(0)), dn(1));
}

// D2 := the base cell code of the current army, 18 + its number.
void own_base_code()
{
    move_b(ram(CURRENT_ARMY_NUMBER), dn(2));
    addi_b(CELL_BASE_FIRST, dn(2));
}
} // namespace

// $00899A: no register arguments; D0-D7, A0, A5 and A6 are overwritten.
void army_upkeep()
{
    // Non-friendly units within 4 cells of the home cell; from 6 on, a chance of moving it.
    movea_l(ram(CURRENT_ARMY), 6);
    moveq(0, 5);
    lea(ram(UNIT_RECORDS), 0);
    move_w(imm(UNIT_COUNT - 1), dn(7));
    do {
        at(0x0089A8);
        moveq(0, 0);
        move_b(disp(0, unit::ARMY), dn(0));
        btst(dn(0), disp(6, army::ALLIANCE));
        if (!bcc(NE)) {
            move_b(disp(6, army::HOME_COLUMN), dn(1));
            move_b(disp(6, army::HOME_ROW), dn(2));
            move_b(disp(0, unit::COLUMN), dn(3));
            move_b(ind(0), dn(4));
            KIT_CALL(0x0089C2, bsr_w, 0x00F53A); // hex_distance
            cmpi_b(5, dn(1));
            if (!bcc(CC))
                addq_w(1, dn(5));
        }
        at(0x0089CE);
        lea(disp(0, unit::SIZE), 0);
    } while (dbf(7));
    subq_w(5, dn(5));
    if (!bcc(CS)) {
        moveq(0, 0);
        move_w(absl(RANDOM_HIGH), dn(0));
        divu(imm(10), 0, 0x0089E2);
        swap(0);
        cmp_b(dn(5), 0);
        if (!bcc(CC)) {
            move_b(ram(CURRENT_ARMY_NUMBER), ram(CAPTURE_ARMY));
            moveq(1, 0);
            KIT_CALL(0x0089F4, bsr_w, 0x00B56A); // capture_update
        }
    }

    // The army's block of unit slots.
    at(0x0089F8);
    movea_l(ram(CURRENT_ARMY), 6);
    movea_l(disp(6, army::FIRST_UNIT), 0);
    moveq(0, 7);
    move_b(disp(6, army::SLOT_COUNT), dn(7));
    subq_w(1, dn(7));
    // Mend: a block of 0 slots walks no record (the count would run 65,536 slots).
    if (d_w(7) == 0xFFFF)
        goto done;
    do {
        at(0x008A08);
        move_w(dn(7), predec(7));
        move_l(an(0), ram(CURRENT_UNIT));
        bclr(imm(6), disp(0, unit::STATUS));
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc_w(CC))
            goto next;
        bclr(imm(7), ind(0));
        move_w(disp(0, unit::TYPE), dn(0));
        mulu(imm(unit_type::SIZE), 0);
        addi_l(unit_type::TABLE, dn(0));
        movea_l(dn(0), 5);
        move_l(an(5), ram(CURRENT_UNIT_TYPE));
        // Per-turn supply use of a unit that has not acted, away from its base and cell 17.
        bclr(imm(7), disp(0, unit::STATUS));
        if (bcc(NE))
            goto refill;
        btst(imm(1), disp(5, unit_type::FLAG_BITS));
        if (bcc(EQ))
            goto refill;
        btst(imm(4), disp(0, unit::STATUS));
        if (bcc(NE))
            goto refill;
        unit_cell_code(true);
        own_base_code();
        cmp_b(dn(2), 1);
        if (bcc(EQ))
            goto refill;
        cmpi_b(CELL_SUPPLY_FREE, dn(1));
        if (bcc(EQ))
            goto refill;
        move_b(disp(5, unit_type::REACH), dn(0));
        addq_b(1, dn(0));
        lsr_b(1, 0);
        sub_b(dn(0), disp(0, unit::SUPPLY));
        if (!bcc(CC))
            clr_b(disp(0, unit::SUPPLY));
    refill:
        // A reserve weapon slot refills a counter 15 or more below full.
        at(0x008A86);
        move_b(disp(5, unit_type::FULL_SUPPLY), dn(0));
        sub_b(disp(0, unit::SUPPLY), dn(0));
        cmpi_b(SUPPLY_REFILL, dn(0));
        if (!bcc(CS)) {
            move_w(imm(weapon::KIND_SUPPLY), dn(0));
            KIT_CALL(0x008A98, bsr_w, 0x00D060); // unit_weapon_pick
            movea_l(ram(CURRENT_UNIT), 0);
            if (!bcc(MI)) {
                addi_b(SUPPLY_REFILL, disp(0, unit::SUPPLY));
                subq_b(1, index(0, unit::AMMO, xd_w(0)));
            }
        }
        // Lost for want of supply away from its base.
        at(0x008AAC);
        btst(imm(1), disp(5, unit_type::FLAG_BITS));
        if (bcc(EQ))
            goto next;
        btst(imm(4), disp(0, unit::STATUS));
        if (bcc(NE))
            goto next;
        unit_cell_code(false);
        own_base_code();
        cmp_b(dn(2), 1);
        if (bcc(EQ))
            goto next;
        tst_b(disp(0, unit::SUPPLY));
        if (bcc(NE))
            goto next;
        KIT_CALL(0x008AE0, bsr_w, 0x008FDE); // view_centre_on_unit
        lea(absl(LOST_TEXT), 0);
        KIT_CALL(0x008AEA, bsr_w, 0x00D1BC); // status_message_show
        movea_l(absl(CURRENT_UNIT), 0);
        btst(imm(5), disp(0, unit::STATUS));
        if (!bcc(EQ)) {
            lea(absl(LOST_TEXT_SECOND), 0);
            KIT_CALL(0x008B02, bsr_w, 0x00D1BC); // status_message_show
        }
        at(0x008B06);
        KIT_CALL(0x008B06, bsr_w, 0x00E81C); // unit_remove_and_refresh
    next:
        at(0x008B0A);
        movea_l(ram(CURRENT_UNIT), 0);
        move_w(postinc(7), dn(7));
        lea(disp(0, unit::SIZE), 0);
    } while (dbf(7));
done:
    at(0x008B18);
    KIT_RTS();
}
