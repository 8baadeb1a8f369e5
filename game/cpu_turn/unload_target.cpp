// Where a carrier puts a carried capturer down: the carried capturer, the terrain of the
// carrier's cell, the area around (a site of another army within reach, no capturer of the
// army near), and the neighbour cell, chosen by a random countdown among those that pass.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/driver_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr uint32_t PERMISSION_TABLES = 0x01BC06; // 16 longs by terrain group, each a byte table
constexpr uint32_t NO_ATTACK_PERMISSION = 0x01BCE6; // bytes by terrain value
constexpr uint32_t UNLOAD_TERRAIN = 0x022CF0;    // bytes by terrain value: 0 refuses a set-down
constexpr uint32_t AI_AREA_MODE = AI_MARK_BASE;  // b: 1 or 2 during one target choice
constexpr uint32_t AI_CARGO_UNIT = AI_PRIORITY;  // b: the carried capturer's slot in the army
constexpr uint32_t AI_CARGO_REACH = 0xFF08F4;    // b: its type's reach points
constexpr uint32_t AI_COUNTDOWN = 0xFF0850;      // b
constexpr uint32_t AI_COUNTDOWN_START = 0xFF0851; // b
constexpr uint8_t UNLOAD_REACH_CLASS = 17;

// The parameters of a reach of `points` of class 17 from $FF0838/$FF0839 for the acting army;
// `own_units` sets bit 4 of the army byte.
void reach_from_destination(uint16_t points, bool own_units)
{
    move_b(ram(AI_DEST_ROW), ram(REACH_START_ROW));
    move_b(ram(AI_DEST_COLUMN), ram(REACH_START_COLUMN));
    move_b(imm(UNLOAD_REACH_CLASS), ram(REACH_CLASS));
    move_w(imm(points), ram(REACH_POINTS));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    if (own_units)
        ori_b(0x10, ram(REACH_ARMY));
}

// The owner of the terrain class of terrain value D0.w: false for no site; D0.b = the owner.
bool site_owner(int table_register)
{
    lea(absl(TERRAIN_CLASSES), table_register);
    move_b(index(table_register, 0, xd_w(0)), dn(0));
    cmpi_b(0xFF, dn(0));
    if (bcc(EQ))
        return false;
    andi_b(0xF0, dn(0));
    lsr_b(4, 0);
    return true;
}

} // namespace

// $01A414: D0 = 1 when the carrier at A0, stopping on $FF0838/$FF0839, is to put its carried
// capturer $FF0830 (slot $FF0831) down on $FF083A/$FF083B; $FF0834 ends at 0.
void ai_target_cell_select()
{
    bool yes = false;
    do {
        btst(imm(5), disp(0, unit::STATUS));
        if (bcc_w(EQ))
            break;
        KIT_CALL(0x01A41E, bsr_w, 0x01A4FC); // cargo_capturer_find
        tst_b(dn(0));
        if (bcc_w(EQ))
            break;
        KIT_CALL(0x01A428, bsr_w, 0x01F730); // unit_type_record
        moveq(0, 1);
        move_b(disp(6, ai_type::TARGET_CLASS), dn(1));
        andi_b(0xF0, dn(1));
        lsr_b(2, 1);
        lea(absl(PERMISSION_TABLES), 4);
        movea_l(index(4, 0, xd_w(1)), 4);
        KIT_CALL(0x01A442, bsr_w, 0x01AAE0); // unit_noattack_weapon_find
        tst_b(dn(0));
        if (!bcc(EQ))
            lea(absl(NO_ATTACK_PERMISSION), 4);
        at(0x01A450);
        move_b(ram(AI_DEST_ROW), dn(2));
        move_b(ram(AI_DEST_COLUMN), dn(1));
        KIT_CALL(0x01A45C, bsr_w, 0x020214); // terrain_at_cell
        tst_b(index(4, 0, xd_w(0)));
        if (bcc_w(EQ))
            break;
        moveq(0, 0);
        move_b(ram(AI_CARGO_UNIT), dn(0));
        mulu(imm(unit::SIZE), 0);
        movea_l(ram(AI_FIRST_UNIT), 1);
        adda_l(dn(0), 1);
        KIT_CALL(0x01A47C, bsr_w, 0x01F74C); // unit_type_record_a1
        move_b(disp(6, ai_type::ALLOWANCE), ram(AI_CARGO_REACH));
        move_b(ram(AI_DEST_ROW), ram(REACH_START_ROW));
        move_b(ram(AI_DEST_COLUMN), ram(REACH_START_COLUMN));
        move_b(imm(UNLOAD_REACH_CLASS), ram(REACH_CLASS));
        KIT_CALL(0x01A49E, bsr_w, 0x01FB08); // random_keep_d1
        andi_b(3, dn(0));
        addq_b(1, dn(0));
        clr_b(ram(REACH_POINTS));
        move_b(dn(0), ram(REACH_POINTS + 1));
        move_b(ram(AI_ARMY), ram(REACH_ARMY));
        KIT_CALL(0x01A4B8, bsr_w, 0x01FA46); // call_map_range_saving_regs
        KIT_CALL(0x01A4BC, bsr_w, 0x01A5EA); // ai_unload_area_check
        tst_b(dn(0));
        if (bcc(EQ))
            break;
        move_b(dn(0), ram(AI_AREA_MODE));
        cmpi_b(2, dn(0));
        if (!bcc(EQ)) {
            KIT_CALL(0x01A4D0, bsr_w, 0x01A67C); // ai_capturer_nearby_check
            tst_b(dn(0));
            if (bcc(NE))
                break;
        }
        at(0x01A4D8);
        KIT_CALL(0x01A4D8, bsr_w, 0x01A73C); // ai_unload_cell_choose
        tst_b(dn(0));
        if (bcc(EQ))
            break;
        yes = true;
    } while (false);
    if (yes) {
        moveq(1, 0);
        bra();
    } else {
        at(0x01A4E4);
        moveq(0, 0);
    }
    at(0x01A4E6);
    clr_b(ram(AI_AREA_MODE));
    // The steps' forms end here, 14 bytes short of $01A4FC: no inner address pins more.
    KIT_RTS();
}

// $01A4FC: D0 = 1 for the first cargo slot whose unit can take sites: $FF0830 its slot in the
// army, $FF0831 the cargo slot 0-3. A slot byte of $80 or more is empty.
void cargo_capturer_find()
{
    // Slot k's block: 56 bytes for slot 0 (CLR.B of $FF0831), 58 for the others.
    static constexpr uint32_t blocks[5] = {0x01A4FE, 0x01A536, 0x01A570, 0x01A5AA, 0x01A5E4};
    moveq(0, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        at(blocks[k]);
        move_b(disp(0, static_cast<int16_t>(unit::CARGO + k)), dn(0));
        cmpi_b(0x80, dn(0));
        if (bcc(CC))
            continue;
        andi_w(0x00FF, dn(0));
        mulu(imm(unit::SIZE), 0);
        movea_l(ram(AI_FIRST_UNIT), 1);
        adda_l(dn(0), 1);
        switch (k) {
        case 0: KIT_CALL(blocks[0] + 26, bsr_w, 0x01F74C); break; // unit_type_record_a1
        case 1: KIT_CALL(blocks[1] + 26, bsr_w, 0x01F74C); break;
        case 2: KIT_CALL(blocks[2] + 26, bsr_w, 0x01F74C); break;
        default: KIT_CALL(blocks[3] + 26, bsr_w, 0x01F74C); break;
        }
        btst(imm(0), disp(6, ai_type::FLAGS));
        if (bcc(EQ))
            continue;
        move_b(disp(0, static_cast<int16_t>(unit::CARGO + k)), ram(AI_CARGO_UNIT));
        if (k == 0)
            clr_b(ram(AI_CARGO_SLOT));
        else
            move_b(imm(k), ram(AI_CARGO_SLOT));
        moveq(1, 0);
        KIT_RTS();
        return;
    }
    at(blocks[4]);
    moveq(0, 0);
    // The steps' forms end here, 2 bytes short of $01A5EA: no inner address pins more.
    KIT_RTS();
}

// $01A5EA: the area mode of the acting unit: 2 with little supply or near the enemy base, 1 when
// the last reach gets to a site of an army neither its own nor allied, else 0.
void ai_unload_area_check()
{
    movem_l_to(D(1, 6) | A(0, 0), predec(7));
    movea_l(ram(AI_UNIT), 0);
    do {
        cmpi_b(7, disp(0, unit::SUPPLY));
        if (!bcc(CC)) {
            moveq(2, 0);
            bra();
            break;
        }
        at(0x01A600);
        move_b(ram(AI_ENEMY_ROW), dn(2));
        move_b(ram(AI_ENEMY_COLUMN), dn(1));
        move_b(ind(0), dn(4));
        move_b(disp(0, unit::COLUMN), dn(3));
        KIT_CALL(0x01A612, bsr_w, 0x01FAA6); // map_cell_distance
        cmpi_b(6, dn(0));
        if (!bcc(CC)) {
            moveq(2, 0);
            bra();
            break;
        }
        at(0x01A620);
        lea(ram(MAP_CELLS), 1);
        lea(ram(SPENT_MAP), 2);
        move_w(imm(0x0FFF), dn(1));
        bool found = false;
        do {
            at(0x01A62E);
            cmpi_b(0xFF, ind(2));
            if (!bcc(EQ)) {
                moveq(0, 0);
                move_b(ind(1), dn(0));
                KIT_CALL(0x01A638, bsr_w, 0x020226); // terrain_entry_of_code
                if (site_owner(3)) {
                    cmp_b(ram(AI_ARMY), 0);
                    if (!bcc(EQ)) {
                        KIT_CALL(0x01A65A, bsr_w, 0x01ABB4); // army_alliance_test
                        if (!bcc(NE)) {
                            found = true;
                            break;
                        }
                    }
                }
            }
            at(0x01A664);
            addq_l(1, an(1));
            addq_l(1, an(2));
        } while (dbf(1));
        if (found) {
            moveq(1, 0);
            bra();
        } else {
            moveq(0, 0);
        }
    } while (false);
    at(0x01A66E);
    movem_l_from(postinc(7), D(1, 6) | A(0, 0));
    // The steps' forms end here, 8 bytes short of $01A67C: no inner address pins more.
    KIT_RTS();
}

// $01A67C: D0 = 1 when, with $FF0838/$FF0839 at 6 or more from the enemy base, a capturer of the
// army not aboard stands within a 6-point reach of it.
void ai_capturer_nearby_check()
{
    movem_l_to(D(1, 6) | A(0, 0), predec(7));
    move_b(ram(AI_ENEMY_ROW), dn(2));
    move_b(ram(AI_ENEMY_COLUMN), dn(1));
    move_b(ram(AI_DEST_ROW), dn(4));
    move_b(ram(AI_DEST_COLUMN), dn(3));
    KIT_CALL(0x01A698, bsr_w, 0x01FAA6); // map_cell_distance
    bool near = false;
    cmpi_b(6, dn(0));
    if (!bcc(CS)) {
        reach_from_destination(6, true);
        KIT_CALL(0x01A6CC, bsr_w, 0x01FA46); // call_map_range_saving_regs
        movea_l(ram(AI_FIRST_UNIT), 0);
        moveq(0, 3);
        do {
            at(0x01A6D8);
            cmpi_b(unit::ROW_FREE, ind(0));
            if (bcc(CC))
                continue;
            btst(imm(4), disp(0, unit::STATUS));
            if (bcc(NE))
                continue;
            KIT_CALL(0x01A6E6, bsr_w, 0x01F730); // unit_type_record
            btst(imm(0), disp(6, ai_type::FLAGS));
            if (bcc(EQ))
                continue;
            moveq(0, 1);
            moveq(0, 2);
            move_b(disp(0, unit::COLUMN), dn(1));
            move_b(ind(0), dn(2));
            KIT_CALL(0x01A6FC, bsr_w, 0x01F8EA); // map_cell_index
            lea(ram(SPENT_MAP), 1);
            cmpi_b(0xFF, index(1, 0, xd_w(1)));
            if (bcc(EQ))
                continue;
            near = true;
            break;
        } while (at(0x01A712), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc(CS));
    }
    if (near) {
        moveq(1, 0);
        bra();
    } else {
        at(0x01A720);
        moveq(0, 0);
    }
    at(0x01A722);
    movem_l_from(postinc(7), D(1, 6) | A(0, 0));
    // The steps' forms end here, 20 bytes short of $01A73C: no inner address pins more.
    KIT_RTS();
}

// $01A73C: the neighbour of $FF0838/$FF0839 to set the capturer down on, among those that pass
// the filters and lie in a 2-point reach: D0 = 1 with $FF083A/$FF083B, else 0 with $FF/$FF.
void ai_unload_cell_choose()
{
    movem_l_to(D(1, 4) | A(0, 0), predec(7));
    move_b(imm(0xFF), ram(AI_TARGET_COLUMN));
    move_b(imm(0xFF), ram(AI_TARGET_ROW));
    reach_from_destination(2, false);
    KIT_CALL(0x01A774, bsr_w, 0x01FA46); // call_map_range_saving_regs
    move_b(ram(AI_DEST_ROW), ram(HC_ORIGIN_ROW));
    move_b(ram(AI_DEST_COLUMN), ram(HC_ORIGIN_COLUMN));
    KIT_CALL(0x01A78C, bsr_w, 0x01F446); // fill_candidate_list
    KIT_CALL(0x01A790, bsr_w, 0x01A974); // unload_candidates_filter
    KIT_CALL(0x01A794, bsr_w, 0x01FB08); // random_keep_d1
    andi_b(0x0F, dn(0));
    addq_b(6, dn(0));
    move_b(dn(0), ram(AI_COUNTDOWN));
    move_b(dn(0), ram(AI_COUNTDOWN_START));
    // Passes over candidates 1 to 6 until the countdown runs out, or one pass finds none.
    bool chosen = false;
    do {
        at(0x01A7AA);
        lea(ram(HC_NEIGHBOURS), 2);
        lea(ram(HC_INDEX + 2), 4);
        moveq(5, 2);
        do {
            at(0x01A7B8);
            tst_b(ram(AI_COUNTDOWN));
            if (bcc(EQ)) {
                chosen = true;
                break;
            }
            cmpi_b(0xFF, ind(2));
            if (!bcc(EQ)) {
                moveq(0, 1);
                move_w(ind(4), dn(1));
                lea(ram(CELL_FLAGS), 1);
                btst(imm(0), index(1, 0, xd_l(1)));
                if (!bcc(EQ)) {
                    subq_b(1, ram(AI_COUNTDOWN));
                    move_b(ind(2), ram(AI_TARGET_ROW));
                    move_b(disp(2, 1), ram(AI_TARGET_COLUMN));
                }
            }
            at(0x01A7EC);
            addq_l(2, an(2));
            addq_l(2, an(4));
        } while (dbf(2));
        if (chosen)
            break;
        move_b(ram(AI_COUNTDOWN), dn(0));
        cmp_b(ram(AI_COUNTDOWN_START), 0);
    } while (bcc(NE));
    if (chosen) {
        at(0x01A806);
        moveq(1, 0);
    } else {
        moveq(0, 0);
        bra();
    }
    at(0x01A808);
    movem_l_from(postinc(7), D(1, 4) | A(0, 0));
    // The steps' forms end here, 358 bytes short of $01A974: no inner address pins more.
    KIT_RTS();
}

// $01A974: the six neighbours, from the sixth down to the first, through the site-distance and
// terrain tests; a neighbour that fails becomes $FF/$FF.
void unload_candidates_filter()
{
    movem_l_to(D(1, 2), predec(7));
    for (uint32_t k = 6; k >= 1; --k) {
        uint32_t row = HC_CELL + 2 * k;
        move_b(ram(row), dn(2));
        move_b(ram(row + 1), dn(1));
        switch (k) {
        case 6: KIT_CALL(0x01A978 + 12, bsr_w, 0x01AA3E); KIT_CALL(0x01A978 + 16, bsr_w, 0x01AAC0); break;
        case 5: KIT_CALL(0x01A998 + 12, bsr_w, 0x01AA3E); KIT_CALL(0x01A998 + 16, bsr_w, 0x01AAC0); break;
        case 4: KIT_CALL(0x01A9B8 + 12, bsr_w, 0x01AA3E); KIT_CALL(0x01A9B8 + 16, bsr_w, 0x01AAC0); break;
        case 3: KIT_CALL(0x01A9D8 + 12, bsr_w, 0x01AA3E); KIT_CALL(0x01A9D8 + 16, bsr_w, 0x01AAC0); break;
        case 2: KIT_CALL(0x01A9F8 + 12, bsr_w, 0x01AA3E); KIT_CALL(0x01A9F8 + 16, bsr_w, 0x01AAC0); break;
        default: KIT_CALL(0x01AA18 + 12, bsr_w, 0x01AA3E); KIT_CALL(0x01AA18 + 16, bsr_w, 0x01AAC0); break;
        }
        move_b(dn(2), ram(row));
        move_b(dn(1), ram(row + 1));
    }
    movem_l_from(postinc(7), D(1, 2));
    KIT_RTS();
}

// $01AA3E: the candidate D2 row / D1 column passes when a site of an army neither the acting one
// nor allied lies within twice the capturer's reach points of it (8-bit sum); else $FF/$FF.
// In area mode 2 it passes untested.
void candidate_site_distance_test()
{
    cmpi_b(2, ram(AI_AREA_MODE));
    if (!bcc(NE)) {
        KIT_RTS();
        return;
    }
    at(0x01AA4A);
    movem_l_to(D(0, 0) | D(3, 6) | A(0, 0), predec(7));
    bool pass = false;
    cmpi_b(0xFF, dn(2));
    if (!bcc(EQ)) {
        lea(ram(MAP_CELLS), 1);
        moveq(0, 4);
        do {
            at(0x01AA5A);
            moveq(0, 3);
            do {
                at(0x01AA5C);
                moveq(0, 0);
                move_b(ind(1), dn(0));
                KIT_CALL(0x01AA60, bsr_w, 0x020226); // terrain_entry_of_code
                if (site_owner(2)) {
                    cmp_b(ram(AI_ARMY), 0);
                    if (!bcc(EQ)) {
                        KIT_CALL(0x01AA82, bsr_w, 0x01ABB4); // army_alliance_test
                        if (!bcc(NE)) {
                            KIT_CALL(0x01AA88, bsr_w, 0x01FAA6); // map_cell_distance
                            move_b(dn(0), dn(5));
                            move_b(ram(AI_CARGO_REACH), dn(0));
                            add_b(dn(0), dn(0));
                            cmp_b(dn(5), 0);
                            if (bcc(CC)) {
                                pass = true;
                                break;
                            }
                        }
                    }
                }
                at(0x01AA9A);
                addq_l(1, an(1));
                addq_b(1, dn(3));
                cmpi_b(64, dn(3));
            } while (bcc(NE));
            if (pass)
                break;
            addq_b(1, dn(4));
            cmpi_b(64, dn(4));
        } while (bcc(NE));
    }
    if (!pass) {
        at(0x01AAAC);
        move_b(imm(0xFF), dn(2));
        move_b(imm(0xFF), dn(1));
    }
    at(0x01AAB4);
    movem_l_from(postinc(7), D(0, 0) | D(3, 6) | A(0, 0));
    // The steps' forms end here, 6 bytes short of $01AAC0: no inner address pins more.
    KIT_RTS();
}

// $01AAC0: the candidate D2 row / D1 column becomes $FF/$FF when the set-down table refuses its
// terrain.
void candidate_terrain_test()
{
    do {
        cmpi_b(0xFF, dn(2));
        if (bcc(EQ))
            break;
        KIT_CALL(0x01AAC6, bsr_w, 0x020214); // terrain_at_cell
        lea(absl(UNLOAD_TERRAIN), 4);
        tst_b(index(4, 0, xd_w(0)));
        if (bcc(NE))
            break;
        move_b(imm(0xFF), dn(2));
        move_b(imm(0xFF), dn(1));
    } while (false);
    at(0x01AADE);
    KIT_RTS();
}

// $01AAE0: D0 = 1 when one of weapon slots 0-2 with ammunition holds a weapon of no attack
// (weapon_noattack_usable).
void unit_noattack_weapon_find()
{
    static constexpr uint32_t blocks[4] = {0x01AAE0, 0x01AAF2, 0x01AB04, 0x01AB16};
    for (uint32_t s = 0; s < 3; ++s) {
        at(blocks[s]);
        tst_b(disp(0, static_cast<int16_t>(unit::AMMO + s)));
        if (bcc(EQ))
            continue;
        move_w(disp(6, static_cast<int16_t>(ai_type::WEAPONS + 2 * s)), dn(0));
        switch (s) {
        case 0: KIT_CALL(blocks[0] + 10, bsr_w, 0x01AB1A); break; // weapon_noattack_usable
        case 1: KIT_CALL(blocks[1] + 10, bsr_w, 0x01AB1A); break;
        default: KIT_CALL(blocks[2] + 10, bsr_w, 0x01AB1A); break;
        }
        tst_b(dn(0));
        if (bcc(NE)) {
            at(0x01AB18);
            KIT_RTS();
            return;
        }
    }
    at(blocks[3]);
    moveq(0, 0);
    KIT_RTS();
}

// $01AB1A: D0 = 1 when weapon D0.w has stock in the unit's weapon mode, no attack value against
// classes 0-4 and a zero low nibble of +9.
void weapon_noattack_usable()
{
    KIT_CALL(0x01AB1A, bsr_w, 0x020124); // weapon_record
    moveq(0, 0);
    move_b(disp(0, unit::FLAGS), dn(0));
    andi_b(0x60, dn(0));
    lsr_b(5, 0);
    do {
        tst_b(index(2, 10, xd_w(0)));
        if (bcc(EQ))
            break;
        bool attacks = false;
        for (int16_t k = 2; k <= 6; ++k) {
            tst_b(disp(2, k));
            if (bcc(NE)) {
                attacks = true;
                break;
            }
        }
        if (attacks)
            break;
        move_b(disp(2, 9), dn(0));
        andi_b(0x0F, dn(0));
        if (bcc(NE))
            break;
        moveq(1, 0);
        KIT_RTS();
        return;
    } while (false);
    at(0x01AB5C);
    moveq(0, 0);
    KIT_RTS();
}
