// Removal at the start of the turn: three walks over the army's slots that take off the map the
// units left without a site, without a listed cell within their supply, or without a listed cell
// and a target; the two reach tests over the site-class lists; and the count of the sites a unit
// can still reach.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/removal_routines.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace removal_ram;

namespace {
constexpr uint32_t UNIT_REMOVE_AND_REFRESH = 0x00E81C;
constexpr uint32_t CELL_TERRAIN_VALUE = 0x00CA00;
} // namespace

// $01EA02: the three removal walks in turn.
void army_pass_remove_units()
{
    KIT_CALL(0x01EA02, bsr_w, 0x01EA10); // remove_units_no_site
    KIT_CALL(0x01EA06, bsr_w, 0x01EA66); // remove_units_low_counter
    KIT_CALL(0x01EA0A, bsr_w, 0x01EACA); // remove_units_low_counter_no_target
    KIT_RTS();
}

// $01EA10: units of types with +25 bit 3, announced with action 25, removed when they reach no
// countable site.
void remove_units_no_site()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01EA1C, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01EA24, bsr_w, 0x01F730); // unit_type_record
        btst(imm(3), disp(6, ai_type::FLAGS));
        if (bcc(EQ))
            continue;
        moveq(25, 0);
        KIT_CALL(0x01EA32, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01EA36, jsr(EA_ABSL), 0x0221A0); // remove_unit_site_test
        tst_b(dn(6));
        if (bcc(NE))
            continue;
        movea_l(ram(AI_UNIT), 0);
        KIT_CALL(0x01EA46, bsr_w, 0x01FAD0); // set_current_unit
        KIT_CALL(0x01EA4A, jsr(EA_ABSL), UNIT_REMOVE_AND_REFRESH);
    } while (removal_walk::next_slot(true, 0x01EA50));
    KIT_RTS();
}

// $01EA66: units of types with +25 bit 3, or bits 7-6 = 01, whose supply is below their reach
// points, removed unannounced when no cell of their service list lies within that supply.
void remove_units_low_counter()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01EA72, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01EA7A, bsr_w, 0x01F730); // unit_type_record
        btst(imm(3), disp(6, ai_type::FLAGS));
        if (!bcc(NE)) {
            moveq(0, 0);
            move_b(disp(6, ai_type::FLAGS), dn(0));
            andi_b(0xC0, dn(0));
            lsr_b(6, 0);
            cmpi_b(1, dn(0));
            if (bcc(NE))
                continue;
        }
        at(0x01EA98);
        move_b(disp(0, unit::SUPPLY), dn(0));
        cmp_b(disp(6, ai_type::ALLOWANCE), 0);
        if (bcc(CC))
            continue;
        KIT_CALL(0x01EAA2, bsr_w, 0x01EBB2); // reach_list_test_flags
        tst_b(dn(0));
        if (bcc(NE))
            continue;
        KIT_CALL(0x01EAAA, bsr_w, 0x01FAD0); // set_current_unit
        KIT_CALL(0x01EAAE, jsr(EA_ABSL), UNIT_REMOVE_AND_REFRESH);
    } while (removal_walk::next_slot(true, 0x01EAB4));
    KIT_RTS();
}

// $01EACA: units of types without +25 bit 1 whose supply is below their reach points, with no
// cell of their supply list within it: announced with action 25, removed when no target stands
// next to them.
void remove_units_low_counter_no_target()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01EAD6, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01EADE, bsr_w, 0x01F730); // unit_type_record
        btst(imm(1), disp(6, ai_type::FLAGS));
        if (bcc(NE))
            continue;
        move_b(disp(0, unit::SUPPLY), dn(0));
        cmp_b(disp(6, ai_type::ALLOWANCE), 0);
        if (bcc(CC))
            continue;
        KIT_CALL(0x01EAF4, bsr_w, 0x01EB48); // reach_list_test_points
        tst_b(dn(0));
        if (bcc(NE))
            continue;
        moveq(25, 0);
        KIT_CALL(0x01EAFE, bsr_w, 0x01EE6E); // begin_unit_action
        movea_l(ram(AI_UNIT), 0);
        move_w(ind(0), ram(AI_DEST));
        move_b(imm(1), ram(AI_SCORING_MODE));
        KIT_CALL(0x01EB16, jsr(EA_ABSL), 0x01FB18); // choose_best_candidate
        cmpi_b(0xFF, ram(AI_TARGET_ROW));
        if (bcc_w(NE))
            continue;
        KIT_CALL(0x01EB28, bsr_w, 0x01FAD0); // set_current_unit
        KIT_CALL(0x01EB2C, jsr(EA_ABSL), UNIT_REMOVE_AND_REFRESH);
    } while (removal_walk::next_slot(true, 0x01EB32));
    KIT_RTS();
}

namespace {
// The two reach tests: the unit's reach with its supply as points, then D0 = 1 at the first
// reached cell whose feature code the site-class list `lists` names. `flags` reads CellFlagMap
// bit 0 for reached, else the ReachMaps byte.
template <uint32_t entry, uint32_t lists, bool flags>
void reach_list_test()
{
    move_w(ind(0), absl(REACH_START_ROW));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    moveq(0, 0);
    move_b(disp(0, unit::SUPPLY), dn(0));
    move_w(dn(0), ram(REACH_POINTS));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    KIT_CALL(entry + 0x1E, bsr_w, 0x01FA46); // call_map_range_saving_regs
    removal_walk::site_class_row(lists, 0, 4);
    lea(absl(flags ? CELL_FLAGS : SPENT_MAP), 1);
    lea(absl(MAP_CELLS), 2);
    move_w(imm(0xFFF), dn(7));
    uint32_t head = here();
    do {
        at(head);
        if constexpr (flags) {
            btst(imm(0), postinc(1));
            if (bcc(EQ))
                continue;
        } else {
            cmpi_b(0xFF, postinc(1));
            if (bcc(EQ))
                continue;
        }
        moveq(0, 0);
        move_b(ind(2), dn(0));
        KIT_CALL(entry + 0x52, bsr_w, 0x020226); // terrain_entry_of_code
        tst_b(index(4, 0, xd_w(0)));
        if (bcc(EQ))
            continue;
        moveq(1, 0);
        KIT_RTS();
    } while (at(entry + 0x60), addq_l(1, an(2)), dbf(7));
    moveq(0, 0);
    KIT_RTS();
}
} // namespace

// $01EB48: a cell of the unit's supply list ($01BC06) within its supply, its own cell included.
void reach_list_test_points() { reach_list_test<0x01EB48, SUPPLY_SITE_LISTS, false>(); }

// $01EBB2: a cell of the unit's service list ($01BE12) left open within its supply.
void reach_list_test_flags() { reach_list_test<0x01EBB2, SERVICE_SITE_LISTS, true>(); }

// $0221A0: D6.b = the number of sites the unit at A0 reaches with 250 class-11 points: cells of
// site code 7, and own sites of class 3 or 4, or of class 2 at 6 or more from home, whose cell
// value is below 250. The forms end at $022276, 4 bytes short of $02227A.
void remove_unit_site_test()
{
    move_w(ind(0), ram(REACH_START_ROW));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    move_w(imm(250), ram(REACH_POINTS));
    move_b(imm(11), ram(REACH_CLASS));
    KIT_CALL(0x0221B8, jsr(EA_ABSL), 0x01FA46); // call_map_range_saving_regs
    lea(ram(MAP_CELLS), 1);
    lea(absl(TERRAIN_CLASSES), 2);
    lea(absl(SITE_CODES), 3);
    lea(absl(SPENT_MAP), 4);
    moveq(0, 6);
    moveq(0, 7);
    uint32_t head = here();
    do {
        at(head);
        cmpi_b(0xFF, ind(4));
        if (bcc_w(EQ))
            continue;
        moveq(0, 0);
        move_b(ind(1), dn(0));
        KIT_CALL(0x0221E4, jsr(EA_ABSL), 0x020226); // terrain_entry_of_code
        move_b(index(3, 0, xd_w(0)), dn(1));
        cmpi_b(0xFF, dn(1));
        if (bcc(EQ))
            continue;
        tst_b(dn(1));
        if (!bcc(EQ)) {
            cmpi_b(7, dn(1));
            if (!bcc(NE)) {
                addq_b(1, dn(6));
                bra();
            }
            continue;
        }
        at(0x022202);
        move_b(index(2, 0, xd_w(0)), dn(0));
        move_b(dn(0), dn(1));
        lsr_b(4, 1);
        cmp_b(ram(AI_ARMY), 1);
        if (bcc(NE))
            continue;
        andi_b(0x0F, dn(0));
        cmpi_b(3, dn(0));
        bool site = bcc(EQ);
        if (!site) {
            cmpi_b(4, dn(0));
            site = bcc(EQ);
        }
        if (!site) {
            cmpi_b(2, dn(0));
            if (bcc(NE))
                continue;
            move_w(dn(7), dn(2));
            lsr_w(6, 2);
            move_w(dn(7), dn(1));
            andi_w(0x3F, dn(1));
            moveq(0, 4);
            move_b(ram(AI_HOME_ROW), dn(4));
            moveq(0, 3);
            move_b(ram(AI_HOME_COLUMN), dn(3));
            KIT_CALL(0x022242, jsr(EA_ABSL), 0x01FAA6); // map_cell_distance
            cmpi_b(6, dn(0));
            if (bcc(CS))
                continue;
        }
        at(0x02224E);
        movea_l(an(1), 0);
        movem_l_to(D(6, 7) | A(1, 2) | A(4, 4) | A(6, 6), predec(7));
        KIT_CALL(0x022254, jsr(EA_ABSL), CELL_TERRAIN_VALUE);
        movem_l_from(postinc(7), D(6, 7) | A(1, 2) | A(4, 4) | A(6, 6));
        cmpi_b(250, dn(1));
        if (bcc(CC))
            continue;
        addq_b(1, dn(6));
    } while (at(0x022266), addq_l(1, an(1)), addq_l(1, an(4)), addq_w(1, dn(7)), cmpi_w(0x1000, dn(7)), bcc_w(CS));
    KIT_RTS();
}
