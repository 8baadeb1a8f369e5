// Unloading of cargo: a free neighbour of the transport drawn for each carried unit, the move
// and unloading of the first pass group's deliveries, and the transport unloading pass of the
// second group.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/transport_kit.h"
#include "game/cpu_turn/transport_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr uint32_t SET_DOWN_CELLS = 0x01BCE6; // b by feature code: a unit may be set down here
constexpr uint32_t CARRIED_UNIT = 0xFFCD78;   // l: the UnitRecord being set down
constexpr uint32_t TARGET_ROW = 20;           // UnitRecord +20/+21: the delivery target cell
constexpr uint32_t TARGET_COLUMN = 21;

// The carried unit of the cargo slot at A0 + `slot` (a value below $40 in D0) handed to
// unit_place_from_list through $FFCD78/$FFCD7C, both written by long address.
void name_carried_unit(int16_t slot)
{
    mulu(imm(unit::SIZE), 0);
    movea_l(ram(AI_FIRST_UNIT), 1);
    adda_l(dn(0), 1);
    move_l(an(1), absl(CARRIED_UNIT));
    lea(disp(0, slot), 1);
    move_l(an(1), absl(CARRIER_SLOT_POINTER));
}

} // namespace

// $01D022: a free neighbour of the transport that a class-11 60-point reach from its target cell
// gets to, drawn at random: D2.b = its row ($FF none), D1.b = its column.
void unload_cell_pick_by_target()
{
    movea_l(ram(AI_UNIT), 0);
    move_b(disp(0, TARGET_ROW), ram(REACH_START_ROW));
    move_b(disp(0, TARGET_COLUMN), ram(REACH_START_COLUMN));
    move_w(imm(60), ram(REACH_POINTS));
    move_b(imm(11), ram(REACH_CLASS));
    move_b(ram(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    KIT_CALL(0x01D04E, bsr_w, 0x01FA46); // call_map_range_saving_regs
    bra_w();
    KIT_TAIL(0x01D080); // unload_neighbour_draw
}

// $01D056: as $01D022 with a class-11 6-point reach from the transport's own cell.
void unload_cell_pick()
{
    movea_l(ram(AI_UNIT), 0);
    move_w(ind(0), absl(REACH_START_ROW)); // abs.L: the forms fill the span to $01D080
    move_w(imm(6), ram(REACH_POINTS));
    move_b(imm(11), ram(REACH_CLASS));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    bset(imm(4), ram(REACH_ARMY));
    KIT_CALL(0x01D07C, bsr_w, 0x01FA46); // call_map_range_saving_regs
    KIT_TAIL(0x01D080); // unload_neighbour_draw
}

// $01D080: with m accepted neighbours v(0)..v(m-1) in entry order and a countdown n of 1-16, the
// cell v(n mod m); D2.b = $FF when none is accepted.
void unload_neighbour_draw()
{
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    move_b(dn(2), ram(HC_ORIGIN_ROW));
    move_b(dn(1), ram(HC_ORIGIN_COLUMN));
    KIT_CALL(0x01D092, bsr_w, 0x01F446); // fill_candidate_list
    KIT_CALL(0x01D096, bsr_w, 0x01FB08); // random_keep_d1
    andi_b(0x0F, dn(0));
    addq_b(1, dn(0));
    move_b(dn(0), ram(AI_RANDOM_COUNT));
    move_b(imm(0xFF), dn(7));
    for (;;) {
        for (uint32_t k = 1; k <= 6; ++k) {
            at(0x01D0AA + 52 * (k - 1));
            move_b(ram(HC_CELL + 2 * k), dn(2));
            move_b(ram(HC_CELL + 2 * k + 1), dn(1));
            move_w(ram(HC_INDEX + 2 * k), dn(3));
            move_w(ram(HC_OCCUPANT + 2 * k), dn(4));
            KIT_CALL(0x01D0C2 + 52 * (k - 1), bsr_w, 0x01D1F2); // unload_cell_test
            cmpi_b(0xFF, dn(2));
            if (bcc(EQ))
                continue;
            moveq(0, 7);
            tst_b(ram(AI_RANDOM_COUNT));
            if (bcc_w(EQ)) {
                at(0x01D1F0);
                KIT_RTS();
                return;
            }
            subq_b(1, ram(AI_RANDOM_COUNT));
        }
        at(0x01D1E2);
        cmpi_b(0xFF, dn(7));
        if (bcc(EQ))
            break;
        bra_w();
    }
    at(0x01D1EC);
    move_b(imm(0xFF), dn(2));
    KIT_RTS();
}

// $01D1F2: the candidate D2/D1 (index word D3.w, occupant word D4.w) kept when the last reach got
// to it, its ground takes a unit set down and nobody stands on it; else D2.b := $FF.
//
// The CellFlagMap byte is read at $FF7000 + the index word (ADDA.W): adding all of D3, whose
// upper word is whatever the pick's caller left there, would read outside the map.
void unload_cell_test()
{
    lea(ram(CELL_FLAGS), 2);
    adda_w(dn(3), 2);
    btst(imm(0), ind(2));
    if (!bcc(EQ)) {
        movem_l_to(D(1, 2), predec(7));
        moveq(0, 0);
        KIT_CALL(0x01D206, jsr(EA_ABSL), 0x019B26); // map_terrain_at
        movem_l_from(postinc(7), D(1, 2));
        lea(absl(SET_DOWN_CELLS), 2);
        tst_b(index(2, 0, xd_l(0)));
        if (!bcc(EQ)) {
            cmpi_w(0xFFFF, dn(4));
            if (!bcc(NE)) {
                KIT_RTS();
                return;
            }
        }
    }
    at(0x01D224);
    move_b(imm(0xFF), dn(2));
    KIT_RTS();
}

// $01D2E0: the transport moved to the chosen cell, then the units of cargo slots +10 to +12 set
// down on neighbours drawn afresh for each slot (slot +13 stays aboard). The draws are called by
// JSR abs.L, and the first slot's test of the draw branches in the word form.
void transport_move_and_unload_near_target()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (!bcc_w(EQ)) {
        KIT_CALL(0x01D2EC, bsr_w, 0x01FA56); // move_unit_to_destination
        tst_b(dn(0));
        if (!bcc_w(EQ)) {
            constexpr uint32_t starts[3] = {0x01D2F6, 0x01D330, 0x01D368};
            for (int16_t slot = unit::CARGO; slot < static_cast<int16_t>(unit::CARGO + 3); ++slot) {
                const int k = slot - unit::CARGO;
                at(starts[k]);
                KIT_CALL(starts[k], jsr(EA_ABSL), 0x01D022); // unload_cell_pick_by_target
                cmpi_b(0xFF, dn(2));
                if (k == 0 ? bcc_w(EQ) : bcc(EQ))
                    break;
                moveq(0, 0);
                move_b(disp(0, slot), dn(0));
                cmpi_b(0x40, dn(0));
                if (bcc(CC))
                    continue;
                name_carried_unit(slot);
                KIT_CALL(starts[k] + (k == 0 ? 0x36 : 0x34), bsr_w, 0x01D3C6); // unload_listed_unit
            }
        }
        at(0x01D3A0);
        KIT_CALL(0x01D3A0, bsr_w, 0x0204D0); // update_screen_after_action
    }
    at(0x01D3A4);
    KIT_RTS();
}

// $01D3C6: the unit named by $FFCD7C set down on the cell D2/D1, A0 kept (by MOVEM, which fills
// the span to the table at $01D3D6).
void unload_listed_unit()
{
    movem_l_to(A(0, 0), predec(7));
    KIT_CALL(0x01D3CA, jsr(EA_ABSL), 0x00C246); // unit_place_from_list
    movem_l_from(postinc(7), A(0, 0));
    KIT_RTS();
}

// $01D43A: the transport unloading pass (action codes 10 and 11) over the types with class-1 and
// class-2 capacities, +25 bit 1 clear and +24 bit 2 set. The forms end the pass at $01D4EE, 18
// bytes short of $01D500.
void army_pass_transport_unload()
{
    if (transport_kit::unit_walk(0x01D442, 0x01D4D8, true, [] {
        MV_HELPER_CALL(0x01D446, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc_w(EQ))
            return false;
        MV_HELPER_CALL(0x01D450, bsr_w, 0x01F730); // unit_type_record
        move_w(disp(6, unit_type::CAPACITY), dn(0));
        andi_w(0x0007, dn(0));
        if (bcc(EQ))
            return false;
        move_w(disp(6, unit_type::CAPACITY), dn(0));
        andi_w(0x0038, dn(0));
        if (bcc(EQ))
            return false;
        btst(imm(1), disp(6, ai_type::FLAGS));
        if (bcc(NE))
            return false;
        btst(imm(2), disp(6, T_CARGO));
        if (bcc(EQ))
            return false;
        MV_HELPER_CALL(0x01D478, bsr_w, 0x01CBC2); // unit_cargo_count
        tst_b(dn(0));
        if (!bcc(NE)) {
            // Empty: toward home.
            MV_HELPER_CALL(0x01D480, bsr_w, 0x01FAD0); // set_current_unit
            moveq(11, 0);
            MV_HELPER_CALL(0x01D486, bsr_w, 0x01EE6E); // begin_unit_action
            MV_HELPER_CALL(0x01D48A, bsr_w, 0x01D54A); // transport_score_home_base
            MV_HELPER_CALL(0x01D48E, bsr_w, 0x01EEC8); // prepare_unit_range
            MV_HELPER_CALL(0x01D492, bsr_w, 0x01F36C); // pick_destination_cell
            cmpi_b(0xFF, ram(AI_DEST_ROW));
            if (bcc(EQ))
                return false;
            MV_HELPER_CALL(0x01D4A0, bsr_w, 0x01D726); // transport_move_only
            bra();
            return false;
        }
        at(0x01D4A6);
        MV_HELPER_CALL(0x01D4A6, bsr_w, 0x01CBEE); // unit_cargo_kinds_scan
        tst_b(dn(0));
        if (!bcc(NE)) {
            MV_HELPER_CALL(0x01D4AE, bsr_w, 0x01CB58); // unit_cargo_state
            tst_b(dn(0));
            if (bcc(EQ))
                return false;
        }
        at(0x01D4B6);
        MV_HELPER_CALL(0x01D4B6, bsr_w, 0x01FAD0); // set_current_unit
        moveq(10, 0);
        MV_HELPER_CALL(0x01D4BC, bsr_w, 0x01EE6E); // begin_unit_action
        MV_HELPER_CALL(0x01D4C0, bsr_s, 0x01D500); // transport_score_enemy_base
        MV_HELPER_CALL(0x01D4C2, bsr_w, 0x01EEC8); // prepare_unit_range
        MV_HELPER_CALL(0x01D4C6, bsr_w, 0x01F36C); // pick_destination_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (!bcc(EQ))
            MV_HELPER_CALL(0x01D4D4, bsr_w, 0x01D5C0); // transport_move_and_unload_on_arrival
        return false;
    }))
        return;
    KIT_RTS();
}

// $01D500: each cell scored 255 minus the points a class-11 250-point reach from the enemy base
// spends on it (0 unreached). The forms end at $01D548, 2 bytes short of $01D54A.
void transport_score_enemy_base()
{
    KIT_CALL(0x01D500, bsr_w, 0x01F6B0); // clear_work_map_3000
    move_w(ram(AI_ENEMY_ROW), ram(REACH_START_ROW));
    move_b(ram(AI_ENEMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    move_w(imm(250), ram(REACH_POINTS));
    move_b(imm(11), ram(REACH_CLASS));
    KIT_CALL(0x01D526, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(ram(SPENT_MAP), 1);
    lea(ram(SCORE_MAP), 2);
    move_w(imm(0x0FFF), dn(7));
    do {
        at(0x01D53A);
        move_b(postinc(1), dn(0));
        addq_b(1, dn(0));
        neg_b(dn(0));
        move_b(dn(0), postinc(2));
    } while (dbf(7));
    KIT_RTS();
}

// $01D54A: the cells within 5 of home that the transport's own 250-point reach gets to, scored
// the points spent plus (5 - distance) squared, modulo 256.
void transport_score_home_base()
{
    KIT_CALL(0x01D54A, bsr_w, 0x01F6B0); // clear_work_map_3000
    move_w(ind(0), ram(REACH_START_ROW));
    move_b(ram(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    move_w(imm(250), ram(REACH_POINTS));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    KIT_CALL(0x01D56C, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(ram(SPENT_MAP), 1);
    lea(ram(SCORE_MAP), 2);
    moveq(0, 7);
    do {
        at(0x01D57E);
        cmpi_b(0xFF, ind(1));
        if (!bcc(EQ)) {
            move_b(ram(AI_HOME_COLUMN), dn(1));
            move_b(ram(AI_HOME_ROW), dn(2));
            move_w(dn(7), dn(3));
            andi_w(0x3F, dn(3));
            move_w(dn(7), dn(4));
            lsr_w(6, 4);
            KIT_CALL(0x01D59A, bsr_w, 0x01FAA6); // map_cell_distance
            cmpi_b(6, dn(0));
            if (!bcc(CC)) {
                moveq(5, 1);
                sub_b(dn(0), dn(1));
                mulu(dn(1), 1);
                add_b(ind(1), dn(1));
                move_b(dn(1), ind(2));
            }
        }
        at(0x01D5AE);
        addq_l(1, an(1));
        addq_l(1, an(2));
        addq_w(1, dn(7));
        cmpi_w(0x1000, dn(7));
    } while (bcc(CS));
    KIT_RTS();
}

// $01D5C0: the transport sent to the chosen cell; on arriving there, the units of all four
// cargo slots set down on neighbours drawn afresh for each slot. A0 is kept round the placing by
// MOVEM; the tests that lead to the screen update from the first two slots branch in the word
// form, and the update is called by JSR abs.L, which ends the routine at $01D726.
void transport_move_and_unload_on_arrival()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc_w(EQ)) {
        at(0x01D724);
        KIT_RTS();
        return;
    }
    movea_l(ram(AI_UNIT), 0);
    moveq(0, 0);
    move_b(ram(AI_DEST_ROW), dn(0));
    lsl_w(6, 0);
    moveq(0, 1);
    move_b(ram(AI_DEST_COLUMN), dn(1));
    add_w(dn(1), dn(0));
    ori_w(ai_unit::DEST_PENDING, dn(0));
    move_w(disp(0, unit::DESTINATION), dn(1));
    andi_w(ai_unit::DEST_KEPT, dn(1));
    or_w(dn(1), dn(0));
    move_w(dn(0), disp(0, unit::DESTINATION));
    KIT_CALL(0x01D5F8, bsr_w, 0x01FA30); // path_setup_08e4
    KIT_CALL(0x01D5FC, jsr(EA_ABSL), 0x00AB34); // unit_move_execute
    tst_b(dn(0));
    if (!bcc_w(EQ)) {
        movea_l(ram(AI_UNIT), 0);
        move_w(ram(AI_DEST), dn(0));
        cmp_w(ind(0), 0);
        if (!bcc_w(NE)) {
            constexpr uint32_t starts[4] = {0x01D61A, 0x01D65C, 0x01D69E, 0x01D6DE};
            for (int16_t slot = unit::CARGO; slot < static_cast<int16_t>(unit::CARGO + 4); ++slot) {
                const int k = slot - unit::CARGO;
                at(starts[k]);
                KIT_CALL(starts[k], bsr_w, 0x01D056); // unload_cell_pick
                cmpi_b(0xFF, dn(2));
                if (k < 2 ? bcc_w(EQ) : bcc(EQ))
                    break;
                moveq(0, 0);
                move_b(disp(0, slot), dn(0));
                cmpi_b(0x40, dn(0));
                if (bcc(CC))
                    continue;
                name_carried_unit(slot);
                movem_l_to(A(0, 0), predec(7));
                KIT_CALL(starts[k] + (k < 2 ? 0x38 : 0x36), jsr(EA_ABSL), 0x00C246); // unit_place_from_list
                movem_l_from(postinc(7), A(0, 0));
            }
        }
    }
    at(0x01D71E);
    KIT_CALL(0x01D71E, jsr(EA_ABSL), 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

// $01D726: the chosen cell of an empty transport: moved there (variant 0) or through the
// executor.
void transport_move_only()
{
    transport_kit::move_or_execute(0x01D738);
}
