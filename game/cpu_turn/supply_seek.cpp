// The supply-seeking pass: units short of supply or ammunition go to an own service site, next
// to an own unit that serves their kind, or aboard an own carrier; run once in each variant.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/driver_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr uint32_t SERVICE_TABLES = 0x01BE12;    // 16 longs by terrain group, each a byte table
constexpr uint32_t PERMISSION_TABLES = 0x01BC06; // 16 longs by terrain group, each a byte table
constexpr uint8_t KIND_NEVER_SEEKS_AMMO = 40;
constexpr uint8_t SITE_SCORE = 8;
constexpr uint8_t CARRIER_SCORE = 10;

// A4 (or `table_register`) := the byte table of the acting type's terrain group in `tables`.
void group_table(uint32_t tables, int table_register)
{
    moveq(0, 0);
    move_b(disp(6, ai_type::TARGET_CLASS), dn(0));
    andi_b(0xF0, dn(0));
    lsr_b(2, 0);
    lea(absl(tables), table_register);
    movea_l(index(table_register, 0, xd_w(0)), table_register);
}

} // namespace

// $01B898: the supply-seeking run in variant 0 and then 1; the caller's variant put back.
void army_pass_seek_supply()
{
    move_b(absl(AI_PASS_VARIANT), absl(AI_SAVED_VARIANT));
    move_b(imm(0), absl(AI_PASS_VARIANT));
    KIT_CALL(0x01B8AA, bsr_w, 0x01B8C6); // seek_supply_run
    move_b(imm(1), absl(AI_PASS_VARIANT));
    KIT_CALL(0x01B8B6, bsr_w, 0x01B8C6); // seek_supply_run
    move_b(absl(AI_SAVED_VARIANT), absl(AI_PASS_VARIANT));
    KIT_RTS();
}

// $01B8C6: every unit that may act and whose supply is at most four moves' worth, or whose
// ammunition is below a third of its weapons' stock, seeks service.
void seek_supply_run()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(0x01B8CE);
        KIT_CALL(0x01B8CE, jsr(EA_ABSL), 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc_w(EQ))
            continue;
        KIT_CALL(0x01B8DA, jsr(EA_ABSL), 0x01F730); // unit_type_record
        move_b(imm(1), ram(AI_NEED_KIND));
        moveq(0, 0);
        move_b(disp(6, ai_type::ALLOWANCE), dn(0));
        lsl_w(2, 0);
        cmp_b(disp(0, unit::SUPPLY), 0);
        if (!bcc(CC)) {
            cmpi_b(KIND_NEVER_SEEKS_AMMO, disp(6, ai_type::KIND));
            if (bcc_w(EQ))
                continue;
            move_b(disp(0, unit::AMMO), dn(4));
            add_b(disp(0, unit::AMMO + 1), dn(4));
            add_b(disp(0, unit::AMMO + 2), dn(4));
            moveq(0, 1);
            move_b(disp(0, unit::FLAGS), dn(1));
            andi_b(0x60, dn(1));
            lsr_b(5, 1);
            moveq(0, 7);
            moveq(0, 0);
            move_w(disp(6, ai_type::WEAPONS), dn(0));
            KIT_CALL(0x01B920, jsr(EA_ABSL), 0x020124); // weapon_record
            add_b(index(2, 10, xd_w(1)), dn(7));
            moveq(0, 0);
            move_w(disp(6, ai_type::WEAPONS + 2), dn(0));
            KIT_CALL(0x01B930, jsr(EA_ABSL), 0x020124); // weapon_record
            add_b(index(2, 10, xd_w(1)), dn(7));
            moveq(0, 0);
            move_w(disp(6, ai_type::WEAPONS + 4), dn(0));
            KIT_CALL(0x01B940, jsr(EA_ABSL), 0x020124); // weapon_record
            add_b(index(2, 10, xd_w(1)), dn(7));
            // A third of the stock, rounded up.
            divu(imm(3), 7, 0x01B94A);
            move_l(dn(7), dn(0));
            swap(0);
            tst_w(dn(0));
            if (!bcc(EQ))
                addq_b(1, dn(7));
            at(0x01B958);
            cmp_b(dn(7), 4);
            if (bcc(CC))
                continue;
            btst(imm(4), disp(6, T_CARGO));
            if (!bcc(EQ))
                move_b(imm(2), ram(AI_NEED_KIND));
        }
        at(0x01B96C);
        KIT_CALL(0x01B96C, jsr(EA_ABSL), 0x01FAD0); // set_current_unit
        moveq(3, 0);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01B978, jsr(EA_ABSL), 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01B97E, bsr_w, 0x01B9CA);        // supply_cells_evaluate
        KIT_CALL(0x01B982, jsr(EA_ABSL), 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01B988, bsr_w, 0x01BBEE);        // flag_map_save_to_1000
        KIT_CALL(0x01B98C, jsr(EA_ABSL), 0x01F348); // mark_work_map_bits
        KIT_CALL(0x01B992, jsr(EA_ABSL), 0x01F36C); // pick_destination_cell
        KIT_CALL(0x01B998, bsr_w, 0x01BB98);        // supply_move_or_board
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
    } while (at(0x01B9A0), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc_w(CS));
    clr_w(ram(AI_NEED_KIND));
    // The steps' forms end here, 18 bytes short of $01B9CA: no inner address pins more.
    KIT_RTS();
}

// $01B9CA: the cells where the acting unit (type A6) can be served: own service sites, the
// neighbours of own units serving its kind, own carriers it may board; then scored by distance.
// Every branch is a word branch and the start cell goes by abs.L: the forms fill the span to
// $01BB5E, into which the last step runs on.
void supply_cells_evaluate()
{
    KIT_CALL(0x01B9CA, jsr(EA_ABSL), 0x01F6B0); // clear_work_map_3000
    group_table(SERVICE_TABLES, 4);
    lea(ram(MAP_CELLS), 1);
    lea(ram(SCORE_MAP), 2);
    lea(absl(TERRAIN_CLASSES), 3);
    move_w(imm(0x0FFF), dn(2));
    do {
        at(0x01B9FA);
        moveq(0, 0);
        move_b(postinc(1), dn(0));
        KIT_CALL(0x01B9FE, jsr(EA_ABSL), 0x020226); // terrain_entry_of_code
        move_b(index(3, 0, xd_w(0)), dn(1));
        lsr_b(4, 1);
        cmp_b(ram(AI_ARMY), 1);
        if (!bcc_w(NE)) {
            tst_b(index(4, 0, xd_w(0)));
            if (!bcc_w(EQ))
                move_b(imm(SITE_SCORE), ind(2));
        }
        at(0x01BA20);
        addq_l(1, an(2));
    } while (dbf(2));
    cmpi_b(2, ram(AI_NEED_KIND));
    if (!bcc_w(EQ)) {
        move_b(disp(6, T_CARGO), dn(0));
        andi_b(0x0C, dn(0));
        lsl_b(4, 0);
        move_b(dn(0), ram(AI_SERVICE_FLAGS));
        move_l(an(6), predec(7));
        movea_l(ram(AI_FIRST_UNIT), 0);
        moveq(0, 3);
        do {
            at(0x01BA4C);
            cmpi_b(unit::ROW_FREE, ind(0));
            if (bcc_w(CC))
                continue;
            KIT_CALL(0x01BA54, jsr(EA_ABSL), 0x01F730); // unit_type_record
            move_b(disp(6, ai_type::FLAGS), dn(0));
            andi_b(0xC0, dn(0));
            and_b(ram(AI_SERVICE_FLAGS), dn(0));
            if (bcc_w(EQ))
                continue;
            if (!bcc_w(MI)) {
                tst_b(disp(0, unit::AMMO));
                if (bcc_w(EQ))
                    continue;
            }
            at(0x01BA78);
            tst_w(disp(6, unit_type::CAPACITY));
            if (bcc_w(NE))
                continue;
            move_b(ind(0), ram(AI_STAMP_ROW));
            move_b(disp(0, unit::COLUMN), ram(AI_STAMP_COLUMN));
            move_l(imm(SCORE_MAP), ram(AI_STAMP_MAP));
            move_b(imm(1), ram(AI_STAMP_VALUE));
            KIT_CALL(0x01BAA0, jsr(EA_ABSL), 0x01F994); // hex_neighbours_walk_0860
        } while (at(0x01BAA6), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc_w(CS));
        movea_l(postinc(7), 6);
        group_table(PERMISSION_TABLES, 3);
        // Cells 0 to 4,094: the loop ends before the last cell.
        moveq(0, 7);
        do {
            at(0x01BAD0);
            move_b(dn(7), dn(1));
            andi_b(0x3F, dn(1));
            move_w(dn(7), dn(2));
            lsr_w(6, 2);
            KIT_CALL(0x01BADA, jsr(EA_ABSL), 0x020214); // terrain_at_cell
            tst_b(index(3, 0, xd_w(0)));
            if (!bcc_w(NE)) {
                lea(ram(SCORE_MAP), 2);
                clr_b(index(2, 0, xd_w(7)));
            }
            at(0x01BAF2);
            addq_w(1, dn(7));
            cmpi_w(0x0FFF, dn(7));
        } while (bcc_w(CS));
    }
    at(0x01BAFC);
    KIT_CALL(0x01BAFC, jsr(EA_ABSL), 0x02026A); // clear_cells_of_visible_units
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x01BB08, jsr(EA_ABSL), 0x01F730); // unit_type_record
    btst(imm(1), disp(6, ai_type::FLAGS));
    if (bcc_w(EQ))
        KIT_TAIL(0x01BB5E); // ai_cells_score_by_distance
    moveq(0, 0);
    move_b(disp(6, ai_type::ALLOWANCE), dn(0));
    move_w(dn(0), ram(REACH_POINTS));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    move_w(ind(0), absl(REACH_START_ROW));
    KIT_CALL(0x01BB36, jsr(EA_ABSL), 0x01FA46); // call_map_range_saving_regs
    lea(ram(CELL_FLAGS), 1);
    lea(ram(SCORE_MAP), 2);
    move_w(imm(0x0FFF), dn(0));
    do {
        at(0x01BB4C);
        btst(imm(1), postinc(1));
        if (!bcc_w(EQ))
            move_b(imm(CARRIER_SCORE), ind(2));
        at(0x01BB58);
        addq_l(1, an(2));
    } while (dbf(0));
    KIT_TAIL(0x01BB5E); // runs on into ai_cells_score_by_distance
}

// $01BB98: the acting unit moved to its chosen cell, and aboard the carrier there when the
// cell is a carrier's; in the second variant the executor does it.
void supply_move_or_board()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        at(0x01BBE0);
        KIT_RTS();
        return;
    }
    tst_b(ram(AI_PASS_VARIANT));
    if (bcc(NE)) {
        at(0x01BBE8);
        jmp(absl(0x01EF38));
        KIT_TAIL(0x01EF38); // execute_unit_action
    }
    KIT_CALL(0x01BBAA, bsr_w, 0x01FA56); // move_unit_to_destination
    tst_b(dn(0));
    if (!bcc(EQ)) {
        // The destination's row and column through A1, which the map look-up then takes over.
        lea(ram(AI_DEST_ROW), 1);
        move_b(postinc(1), dn(2));
        move_b(ind(1), dn(1));
        KIT_CALL(0x01BBBC, bsr_w, 0x01F8EA); // map_cell_index
        lea(ram(AVOID_MAP), 1);
        btst(imm(1), index(1, 0, xd_w(1)));
        if (!bcc(EQ)) {
            lea(ram(CELL_FLAGS), 1);
            move_b(imm(2), index(1, 0, xd_w(1)));
            KIT_CALL(0x01BBDA, jsr(EA_ABSL), 0x00BFC6); // unit_board_carrier
            KIT_RTS();
            return;
        }
    }
    at(0x01BBE2);
    KIT_CALL(0x01BBE2, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

// $01BBEE: CellFlagMap copied to $FF1000.
void flag_map_save_to_1000()
{
    lea(ram(CELL_FLAGS), 1);
    lea(ram(AVOID_MAP), 2);
    move_w(imm(0x03FF), dn(0));
    do {
        at(0x01BBFE);
        move_l(postinc(1), postinc(2));
    } while (dbf(0));
    KIT_RTS();
}
