// The transport passes of the first group: full transports deliver toward the nearest enemy
// army's base, empty ones go back near home, loaded ones near home may wait for more cargo.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/transport_kit.h"
#include "game/cpu_turn/transport_routines.h"
#include "game/map_view/map_view_kit.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr uint32_t WAIT_CELLS = 0x01D3D6; // b by feature code: a loaded transport may wait here
constexpr uint32_t TARGET_ROW = 20;       // UnitRecord +20/+21: the delivery target cell
constexpr uint32_t TARGET_COLUMN = 21;

// D0.b := the terrain class (low nibble of the terrain class table) of the MapCells byte at A1;
// true on a return request.
bool terrain_class_of_cell(uint32_t site)
{
    moveq(0, 0);
    move_b(ind(1), dn(0));
    MV_HELPER_CALL(site, bsr_w, 0x020226); // terrain_entry_of_code
    lea(absl(TERRAIN_CLASSES), 5);
    move_b(index(5, 0, xd_w(0)), dn(0));
    andi_b(0x0F, dn(0));
    return false;
}

// Steps 3a-3c of a delivery leg: the unit current, its target the enemy base, the action opened;
// true on a return request.
bool open_delivery(uint32_t site, uint8_t action)
{
    MV_HELPER_CALL(site, bsr_w, 0x01FAD0); // set_current_unit
    move_b(ram(AI_ENEMY_ROW), disp(0, TARGET_ROW));
    move_b(ram(AI_ENEMY_COLUMN), disp(0, TARGET_COLUMN));
    moveq(static_cast<int8_t>(action), 0);
    MV_HELPER_CALL(site + 22, bsr_w, 0x01EE6E); // begin_unit_action
    return false;
}

} // namespace

// $01CAB6: transport pass A (action codes 14 and 15) over the types with +25 bit 1 and a
// capacity. The branch to the return leg and the delivery's jump to the next slot take the word
// form, with which the pass ends at $01CB58.
void army_pass_transport_01cab6()
{
    if (transport_kit::unit_walk(0x01CABE, 0x01CB42, true, [] {
        MV_HELPER_CALL(0x01CAC2, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            return false;
        MV_HELPER_CALL(0x01CACA, bsr_w, 0x01F730); // unit_type_record
        move_w(disp(6, unit_type::CAPACITY), dn(0));
        andi_w(0x7FFF, dn(0));
        if (bcc(EQ))
            return false;
        btst(imm(1), disp(6, ai_type::FLAGS));
        if (bcc(EQ))
            return false;
        bool deliver = true;
        btst(imm(5), disp(0, unit::STATUS));
        if (bcc_w(EQ)) {
            deliver = false;
        } else {
            MV_HELPER_CALL(0x01CAEA, bsr_w, 0x01CBEE); // unit_cargo_kinds_scan
            tst_b(dn(0));
            if (!bcc(NE)) {
                MV_HELPER_CALL(0x01CAF2, bsr_w, 0x01CB58); // unit_cargo_state
                tst_b(dn(0));
                if (bcc(EQ))
                    return false;
            }
        }
        if (deliver) {
            at(0x01CAFA);
            if (open_delivery(0x01CAFA, 14))
                return true;
            MV_HELPER_CALL(0x01CB14, bsr_w, 0x01CCEC); // transport_score_target_cells
            MV_HELPER_CALL(0x01CB18, bsr_w, 0x01EEC8); // prepare_unit_range
            MV_HELPER_CALL(0x01CB1C, bsr_w, 0x01F36C); // pick_destination_cell
            MV_HELPER_CALL(0x01CB20, bsr_w, 0x01CDF0); // transport_deliver_finish
            bra_w();
            return false;
        }
        at(0x01CB28);
        MV_HELPER_CALL(0x01CB28, bsr_w, 0x01FAD0); // set_current_unit
        moveq(15, 0);
        MV_HELPER_CALL(0x01CB2E, bsr_w, 0x01EE6E); // begin_unit_action
        MV_HELPER_CALL(0x01CB32, bsr_w, 0x01CD8E); // transport_mark_home_cells
        MV_HELPER_CALL(0x01CB36, bsr_w, 0x01EEC8); // prepare_unit_range
        MV_HELPER_CALL(0x01CB3A, bsr_w, 0x01F36C); // pick_destination_cell
        MV_HELPER_CALL(0x01CB3E, bsr_w, 0x01CE0C); // transport_return_finish
        return false;
    }))
        return;
    KIT_RTS();
}

// $01CCEC: the reached terrain-class-2 cells of a class-7 30-point reach from the current unit's
// target cell scored 1-16 at random (one draw per cell), occupied cells cleared.
void transport_score_target_cells()
{
    KIT_CALL(0x01CCEC, bsr_w, 0x01F6B0); // clear_work_map_3000
    movea_l(ram(AI_UNIT), 0);
    move_b(disp(0, TARGET_ROW), ram(REACH_START_ROW));
    move_b(disp(0, TARGET_COLUMN), ram(REACH_START_COLUMN));
    move_w(imm(30), ram(REACH_POINTS));
    move_b(ram(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    move_b(imm(7), ram(REACH_CLASS));
    KIT_CALL(0x01CD1C, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(ram(MAP_CELLS), 1);
    lea(ram(SCORE_MAP), 2);
    moveq(0, 2);
    do {
        at(0x01CD2C);
        moveq(0, 1);
        do {
            at(0x01CD2E);
            if (terrain_class_of_cell(0x01CD32))
                return;
            cmpi_b(2, dn(0));
            if (!bcc(NE)) {
                movem_l_to(D(1, 2), predec(7));
                KIT_CALL(0x01CD4E, bsr_w, 0x01F8EA); // map_cell_index
                lea(ram(CELL_FLAGS), 5);
                btst(imm(0), index(5, 0, xd_w(1)));
                movem_l_from(postinc(7), D(1, 2));
                if (!bcc(EQ)) {
                    KIT_CALL(0x01CD64, bsr_w, 0x01FB08); // random_keep_d1
                    andi_b(0x0F, dn(0));
                    addq_b(1, dn(0));
                    move_b(dn(0), ind(2));
                }
            }
            at(0x01CD70);
            addq_l(1, an(1));
            addq_l(1, an(2));
            addq_b(1, dn(1));
            cmpi_b(64, dn(1));
        } while (bcc(CS));
        addq_b(1, dn(2));
        cmpi_b(64, dn(2));
    } while (bcc(CS));
    KIT_CALL(0x01CD84, bsr_w, 0x02026A); // clear_cells_of_visible_units
    KIT_RTS();
}

// $01CD8E: the terrain-class-2 cells within 5 of the home cell marked 1.
void transport_mark_home_cells()
{
    KIT_CALL(0x01CD8E, bsr_w, 0x01F6B0); // clear_work_map_3000
    move_b(ram(AI_HOME_ROW), dn(2));
    move_b(ram(AI_HOME_COLUMN), dn(1));
    lea(ram(MAP_CELLS), 1);
    lea(ram(SCORE_MAP), 2);
    moveq(0, 4);
    do {
        at(0x01CDAA);
        moveq(0, 3);
        do {
            at(0x01CDAC);
            if (terrain_class_of_cell(0x01CDB0))
                return;
            cmpi_b(2, dn(0));
            if (!bcc(NE)) {
                KIT_CALL(0x01CDC8, bsr_w, 0x01FAA6); // map_cell_distance
                cmpi_b(6, dn(0));
                if (!bcc(CC))
                    move_b(imm(1), ind(2));
            }
            at(0x01CDD6);
            addq_l(1, an(1));
            addq_l(1, an(2));
            addq_b(1, dn(3));
            cmpi_b(64, dn(3));
        } while (bcc(CS));
        addq_b(1, dn(4));
        cmpi_b(64, dn(4));
    } while (bcc(CS));
    KIT_RTS();
}

// $01CDF0: the chosen delivery: moved and unloaded (variant 0) or through the executor, both by
// BRA.W; no destination, the RTS at $01CE0A.
void transport_deliver_finish()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        at(0x01CE0A);
        KIT_RTS();
        return;
    }
    tst_b(ram(AI_PASS_VARIANT));
    if (!bcc(NE)) {
        bra_w();
        KIT_TAIL(0x01D2E0); // transport_move_and_unload_near_target
        return;
    }
    at(0x01CE06);
    bra_w();
    KIT_TAIL(0x01EF38); // execute_unit_action
}

// $01CE0C: the chosen return: moved (variant 0) or through the executor (BRA.W); no destination,
// the RTS after the move.
void transport_return_finish()
{
    transport_kit::move_or_execute(0x01CE1E);
}

// $01CE2C: transport pass B (action codes 8 and 9) over the types with +24 bit 3 and a capacity
// for class 2, 3 or 5. The tests' branches to the next slot take the word form where the
// distance needs it; the forms end the pass at $01CF1A, 18 bytes short of $01CF2C.
void army_pass_transport_01ce2c()
{
    if (transport_kit::unit_walk(0x01CE34, 0x01CF04, true, [] {
        MV_HELPER_CALL(0x01CE38, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc_w(EQ))
            return false;
        MV_HELPER_CALL(0x01CE42, bsr_w, 0x01F730); // unit_type_record
        move_w(disp(6, unit_type::CAPACITY), dn(0));
        andi_w(0x71F8, dn(0));
        if (bcc_w(EQ))
            return false;
        btst(imm(3), disp(6, T_CARGO));
        if (bcc_w(EQ))
            return false;
        btst(imm(5), disp(0, unit::STATUS));
        if (!bcc(EQ)) {
            // Loaded: near home on a marked cell, it waits while it has room and no kind is full.
            move_l(dn(3), predec(7));
            move_b(ram(AI_HOME_ROW), dn(2));
            move_b(ram(AI_HOME_COLUMN), dn(1));
            move_b(disp(0, unit::COLUMN), dn(3));
            move_b(ind(0), dn(4));
            MV_HELPER_CALL(0x01CE78, bsr_w, 0x01FAA6); // map_cell_distance
            move_l(postinc(7), dn(3));
            cmpi_b(10, dn(0));
            if (!bcc(CC)) {
                move_b(ind(0), dn(2));
                move_b(disp(0, unit::COLUMN), dn(1));
                MV_HELPER_CALL(0x01CE8A, bsr_w, 0x020214); // terrain_at_cell
                lea(absl(WAIT_CELLS), 1);
                tst_b(index(1, 0, xd_w(0)));
                if (!bcc(EQ)) {
                    MV_HELPER_CALL(0x01CE9A, bsr_w, 0x01CBEE); // unit_cargo_kinds_scan
                    tst_b(dn(0));
                    if (!bcc(NE)) {
                        MV_HELPER_CALL(0x01CEA2, bsr_w, 0x01CB58); // unit_cargo_state
                        tst_b(dn(0));
                        if (bcc(EQ))
                            return false;
                    }
                }
            }
            at(0x01CEAA);
            if (open_delivery(0x01CEAA, 8))
                return true;
            MV_HELPER_CALL(0x01CEC4, bsr_w, 0x01CF2C); // transport_score_landing_cells
            MV_HELPER_CALL(0x01CEC8, bsr_w, 0x01EEC8); // prepare_unit_range
            MV_HELPER_CALL(0x01CECC, bsr_w, 0x01F36C); // pick_destination_cell
            cmpi_b(0xFF, ram(AI_DEST_ROW));
            if (!bcc(EQ)) {
                MV_HELPER_CALL(0x01CEDA, bsr_w, 0x01D2BA); // transport_landing_finish
                bra();
            }
            return false;
        }
        at(0x01CEE0);
        MV_HELPER_CALL(0x01CEE0, bsr_w, 0x01FAD0); // set_current_unit
        moveq(9, 0);
        MV_HELPER_CALL(0x01CEE6, bsr_w, 0x01EE6E); // begin_unit_action
        MV_HELPER_CALL(0x01CEEA, bsr_w, 0x01D22C); // transport_score_home_cells
        MV_HELPER_CALL(0x01CEEE, bsr_w, 0x01EEC8); // prepare_unit_range
        MV_HELPER_CALL(0x01CEF2, bsr_w, 0x01F36C); // pick_destination_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (!bcc(EQ))
            MV_HELPER_CALL(0x01CF00, bsr_w, 0x01D3A6); // transport_home_finish
        return false;
    }))
        return;
    KIT_RTS();
}

// $01CF2C: the cells next to the free part of a class-11 60-point reach from the current unit's
// target cell scored 250 minus their distance to the target. The forms end at $01D012, 16 bytes
// short of the unloading entry at $01D022.
void transport_score_landing_cells()
{
    KIT_CALL(0x01CF2C, bsr_w, 0x01F6B0); // clear_work_map_3000
    movea_l(ram(AI_UNIT), 0);
    move_b(disp(0, TARGET_ROW), ram(REACH_START_ROW));
    move_b(disp(0, TARGET_COLUMN), ram(REACH_START_COLUMN));
    move_w(disp(0, TARGET_ROW), ram(AI_TRANSPORT_ROW));
    move_w(imm(60), ram(REACH_POINTS));
    move_b(imm(11), ram(REACH_CLASS));
    move_b(ram(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    KIT_CALL(0x01CF64, bsr_w, 0x01FA46); // call_map_range_saving_regs
    // Every occupied record's cell out of the reached area (map_cell_index leaves the whole
    // index in D1).
    lea(ram(UNIT_RECORDS), 0);
    move_w(imm(UNIT_COUNT - 1), dn(5));
    do {
        at(0x01CF70);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc(CC))
            continue;
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01CF7C, bsr_w, 0x01F8EA); // map_cell_index
        lea(ram(CELL_FLAGS), 1);
        adda_l(dn(1), 1);
        clr_b(ind(1));
    } while (at(0x01CF8A), adda_w(imm(unit::SIZE), 0), dbf(5));
    // Each reached free cell adds 2 to its neighbours.
    lea(ram(CELL_FLAGS), 1);
    moveq(0, 4);
    do {
        at(0x01CF9A);
        moveq(0, 3);
        do {
            at(0x01CF9C);
            btst(imm(0), ind(1));
            if (!bcc(EQ)) {
                move_b(dn(4), ram(AI_STAMP_ROW));
                move_b(dn(3), ram(AI_STAMP_COLUMN));
                move_b(imm(2), ram(AI_STAMP_VALUE));
                move_l(imm(SCORE_MAP), ram(AI_STAMP_MAP));
                KIT_CALL(0x01CFC0, bsr_w, 0x01F994); // hex_neighbours_walk_0860
            }
            at(0x01CFC4);
            addq_l(1, an(1));
            addq_b(1, dn(3));
            cmpi_b(64, dn(3));
        } while (bcc(CS));
        addq_b(1, dn(4));
        cmpi_b(64, dn(4));
    } while (bcc(CS));
    // The cells so raised scored by their distance to the target.
    move_b(ram(AI_TRANSPORT_ROW), dn(2));
    move_b(ram(AI_TRANSPORT_COLUMN), dn(1));
    lea(ram(SCORE_MAP), 1);
    moveq(0, 4);
    do {
        at(0x01CFEA);
        moveq(0, 3);
        do {
            at(0x01CFEC);
            cmpi_b(2, ind(1));
            if (!bcc(CS)) {
                KIT_CALL(0x01CFF2, bsr_w, 0x01FAA6); // map_cell_distance
                move_b(imm(250), dn(7));
                sub_b(dn(0), dn(7));
                move_b(dn(7), ind(1));
            }
            at(0x01CFFE);
            addq_l(1, an(1));
            addq_b(1, dn(3));
            cmpi_b(64, dn(3));
        } while (bcc(CS));
        addq_b(1, dn(4));
        cmpi_b(64, dn(4));
    } while (bcc(CS));
    KIT_RTS();
}

// $01D22C: the terrain-class-1 cells that a class-5 10-point reach from home gets to for fewer
// than 10 points scored those points; the transport's own cell, when scored, 250.
void transport_score_home_cells()
{
    move_w(ram(AI_HOME_ROW), absl(REACH_START_ROW)); // abs.L: the forms fill the span to $01D2BA
    move_b(ram(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    move_w(imm(10), ram(REACH_POINTS));
    move_b(imm(5), ram(REACH_CLASS));
    KIT_CALL(0x01D250, bsr_w, 0x01FA46); // call_map_range_saving_regs
    KIT_CALL(0x01D254, bsr_w, 0x01F6B0); // clear_work_map_3000
    lea(ram(MAP_CELLS), 1);
    lea(ram(SCORE_MAP), 2);
    lea(ram(SPENT_MAP), 3);
    moveq(0, 7);
    do {
        at(0x01D26A);
        cmpi_b(10, ind(3));
        if (!bcc(CC)) {
            if (terrain_class_of_cell(0x01D274))
                return;
            cmpi_b(1, dn(0));
            if (!bcc(NE))
                move_b(ind(3), ind(2));
        }
        at(0x01D28E);
        addq_l(1, an(1));
        addq_l(1, an(2));
        addq_l(1, an(3));
        addq_w(1, dn(7));
        cmpi_w(0x1000, dn(7));
    } while (bcc(CS));
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    KIT_CALL(0x01D2A2, bsr_w, 0x01F8EA); // map_cell_index
    lea(ram(SCORE_MAP), 1);
    tst_b(index(1, 0, xd_w(1)));
    if (!bcc(EQ))
        move_b(imm(250), index(1, 0, xd_w(1)));
    at(0x01D2B8);
    KIT_RTS();
}

// $01D2BA: the chosen delivery of pass B: through the executor (variant 1, BNE.W), held back by
// weather 3 and 5 (the RTS at $01D2DE), else on into the move and unloading at $01D2E0 (BNE.S
// past that RTS).
void transport_landing_finish()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (!bcc(EQ)) {
        tst_b(ram(AI_PASS_VARIANT));
        if (bcc_w(NE)) {
            KIT_TAIL(0x01EF38); // execute_unit_action
            return;
        }
        cmpi_b(3, ram(WEATHER_SHOWN));
        if (!bcc(EQ)) {
            cmpi_b(5, ram(WEATHER_SHOWN));
            if (bcc(NE)) {
                KIT_TAIL(0x01D2E0); // transport_move_and_unload_near_target
                return;
            }
        }
    }
    at(0x01D2DE);
    KIT_RTS();
}

// $01D3A6: the chosen return of pass B.
void transport_home_finish()
{
    transport_kit::move_or_execute(0x01D3B8);
}
