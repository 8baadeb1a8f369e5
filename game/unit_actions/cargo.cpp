// The unload order of a carrier, the choice of a neighbouring cell, and the carried-units menu
// in which a unit aboard takes its own orders.
#include "game/unit_actions/unit_actions_ram.h"
#include "game/unit_actions/unit_actions_kit.h"
#include "game/unit_actions/unit_actions_routines.h"

using namespace kit;
using namespace unit_actions_ram;
using namespace unit_actions_kit;

namespace {
constexpr uint8_t KIND_GROUNDED_BY_WEATHER = 39; // no unloading in weather 3 or 5
constexpr uint8_t KIND_KEPT_ABOARD = 38;         // no unit taken from aboard in weather 3 or 5
constexpr uint8_t SOUND_CONFIRM = 171;
constexpr uint8_t SOUND_CANCEL = 172;
constexpr uint8_t SOUND_STEP = 173;
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;
} // namespace

// $00C062: the carrier's reach around its cell, once for the whole order, then the list.
void cargo_unload_start()
{
    movea_l(l(CURRENT_UNIT), 6);
    move_b(ind(6), w(REACH_ROW));
    move_b(disp(6, unit::COLUMN), w(REACH_COLUMN));
    movea_l(w(CURRENT_UNIT_TYPE), 5);
    move_b(disp(5, unit_type::MOVE_CLASS), w(REACH_CLASS));
    moveq(0, 6);
    move_b(disp(5, unit_type::REACH), dn(6));
    move_w(dn(6), w(REACH_POINTS));
    move_b(w(CURRENT_ARMY_NUMBER), w(REACH_ARMY));
    KIT_CALL(0x00C08C, jsr(EA_ABSL), 0x0193E2); // map_reach_compute
    KIT_TAIL(0x00C092);                         // cargo_unload_choose_unit
}

// $00C092: the carrier's checks, then the list of the units aboard.
void cargo_unload_choose_unit()
{
    if (refused_in_weather_3_or_5<0x00D1A0>(KIND_GROUNDED_BY_WEATHER, 0x00C0B2)) // msg_0EF9EA
        return;
    movea_l(w(CURRENT_UNIT), 0);
    move_w(imm(WEAPON_KIND_CARGO), dn(0));
    KIT_CALL(0x00C0BA, bsr_w, 0x00D060); // unit_weapon_pick
    if (!bcc(MI)) {
        cmpi_b(2, w(WEATHER_SHOWN));
        if (bcc_w(CC))
            KIT_TAIL(0x00D192); // msg_0EF9BE
    }
    at(0x00C0CA);
    KIT_CALL(0x00C0CA, bsr_w, 0x00C444); // unit_cell_action_allowed
    if (bcc_w(EQ))
        KIT_TAIL(0x00D13E);              // msg_0EF87B
    KIT_CALL(0x00C0D2, bsr_w, 0x00C496); // carried_units_list_menu
    if (!bcc(NE)) {
        movea_l(w(CURRENT_UNIT), 6);
        btst(imm(7), disp(6, unit::STATUS));
        if (bcc_w(NE))
            KIT_TAIL(0x00C1B0); // cargo_unload_end
        bra_w();
        KIT_TAIL(0x00C1A0); // cargo_unload_abort
    }
    at(0x00C0EA);
    move_l(disp(1, 8), w(CARGO_BYTE));
    move_l(disp(1, 4), w(SECOND_UNIT));
    KIT_TAIL(0x00C0F6); // cargo_unload_choose_cell
}

// $00C0F6: a neighbouring cell for the chosen unit, its checks, and the unit set down there.
void cargo_unload_choose_cell()
{
    KIT_CALL(0x00C0F6, bsr_w, 0x00C51A); // adjacent_cell_select
    if (!bcc(NE)) {
        movea_l(w(CURRENT_UNIT), 0);
        KIT_CALL(0x00C100, bsr_w, 0x009090); // view_show_unit
        KIT_CALL(0x00C104, bsr_w, 0x00C7B4); // status_panel_frame_draw_alt
        bra();
        KIT_TAIL(0x00C092); // cargo_unload_choose_unit
    }
    at(0x00C10A);
    KIT_CALL(0x00C10A, bsr_w, 0x012620); // unit_under_cursor
    if (bcc_w(NE))
        KIT_TAIL(0x00D14C); // msg_0EF894
    movem_l_to(D(1, 2), predec(7));
    KIT_CALL(0x00C116, jsr(EA_ABSL), 0x019B26); // map_terrain_at
    move_w(dn(1), dn(3));
    movem_l_from(postinc(7), D(1, 2));
    cmpi_b(10, dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(0x00D15A); // msg_0EF8A9
    cmpi_b(11, dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(0x00D15A);
    movem_l_to(D(0, 2), predec(7));
    movea_l(w(CURRENT_UNIT), 0);
    move_w(imm(WEAPON_KIND_CARGO), dn(0));
    KIT_CALL(0x00C13E, bsr_w, 0x00D060); // unit_weapon_pick
    move_w(dn(0), dn(6));
    movem_l_from(postinc(7), D(0, 2));
    tst_b(dn(6));
    if (!bcc(MI)) {
        lea(pcdisp(SET_DOWN_TABLE), 0);
        tst_b(index(0, 0, xd_w(0)));
        if (bcc_w(EQ))
            KIT_TAIL(0x00D15A);
    }
    at(0x00C158);
    // The chosen unit's cost of entering the cell's terrain kind.
    movea_l(w(SECOND_UNIT), 6);
    move_w(disp(6, unit::TYPE), dn(6));
    mulu(imm(unit_type::SIZE), 6);
    lea(l(unit_type::TABLE), 6);
    adda_w(dn(6), 6);
    moveq(0, 6);
    move_b(disp(6, unit_type::MOVE_CLASS), dn(6));
    mulu(imm(60), 6);
    lea(l(MOVE_COST_ROWS), 5);
    adda_w(dn(6), 5);
    cmpi_b(0xFF, index(5, 0, xd_w(3)));
    if (bcc_w(EQ))
        KIT_TAIL(0x00D15A);
    KIT_CALL(0x00C188, bsr_w, 0x00C246); // unit_place_from_list
    movea_l(w(CURRENT_UNIT), 6);
    btst(imm(5), disp(6, unit::STATUS));
    if (bcc(EQ))
        KIT_TAIL(0x00C1B0);              // cargo_unload_end
    KIT_CALL(0x00C198, bsr_w, 0x00C7B4); // status_panel_frame_draw_alt
    bra_w();
    KIT_TAIL(0x00C092);
}

// $00C1A0: back to the command loop; in cursor state 0 the fog replaces the order's reach flags.
void cargo_unload_abort()
{
    tst_b(w(CURSOR_STATE));
    if (!bcc(NE))
        KIT_CALL(0x00C1A6, jsr(EA_ABSL), 0x0126E4); // apply_visibility_map
    at(0x00C1AC);
    bra_w();
    KIT_TAIL(CURSOR_STATE_DISPATCH);
}

// $00C1B0: the carrier has acted: its weapon choice when an enemy is next to its cell, else the
// finish of its action.
void cargo_unload_end()
{
    movea_l(w(CURRENT_UNIT), 0);
    KIT_CALL(0x00C1B4, jsr(EA_ABSL), 0x008FDE); // view_centre_on_unit
    movea_l(w(CURRENT_UNIT), 6);
    move_w(ind(6), dn(6));
    lsl_b(2, 6);
    lsr_w(2, 6);
    lea(l(FOG_BYTES), 0);
    btst(imm(2), index(0, 0, xd_w(6)));
    if (bcc_w(NE))
        KIT_TAIL(0x00D3BC); // weapon_select_gate
    bra_w();
    KIT_TAIL(0x00C6AC); // unit_action_finish_entry
}

// $00C444: Z clear when the unit in hand may unload from its cell: a usable cargo weapon, or the
// cell's terrain value allows it for the type's column.
void unit_cell_action_allowed()
{
    movea_l(w(CURRENT_UNIT), 6);
    move_b(disp(6, unit::COLUMN), dn(1));
    move_b(ind(6), dn(2));
    KIT_CALL(0x00C44E, jsr(EA_ABSL), 0x019B26); // map_terrain_at
    movea_l(w(CURRENT_UNIT_TYPE), 5);
    move_b(disp(5, unit_type::ACTION_COLUMN), dn(6));
    lsr_b(4, 6);
    andi_l(0xF, dn(6));
    movem_l_to(D(0, 0) | D(6, 6), predec(7));
    movea_l(w(CURRENT_UNIT), 0);
    move_w(imm(WEAPON_KIND_CARGO), dn(0));
    KIT_CALL(0x00C470, bsr_w, 0x00D060); // unit_weapon_pick
    move_b(dn(0), dn(5));
    movem_l_from(postinc(7), D(0, 0) | D(6, 6));
    tst_b(dn(5));
    if (!bcc(MI)) {
        moveq(1, 0);
        KIT_RTS();
    }
    at(0x00C482);
    mulu(imm(6), 0);
    lea(l(CELL_ACTION_TABLE), 4);
    lea(index(4, 0, xd_w(0)), 4);
    tst_b(index(4, 0, xd_w(6)));
    KIT_RTS();
}

// $00C612: the neighbour of the cell D1 (column), D2 (row) in direction D0.w: Z clear inside the
// map bounds with D1/D2 the neighbour, Z set outside with D1/D2 as they came.
void neighbour_cell_in_bounds()
{
    movem_l_to(D(1, 2), predec(7));
    add_w(dn(0), dn(0));
    lea(l(NEIGHBOURS_EVEN), 5);
    btst(imm(0), dn(2));
    if (!bcc(EQ))
        lea(l(NEIGHBOURS_ODD), 5);
    at(0x00C62A);
    add_b(index(5, 0, xd_w(0)), dn(1));
    add_b(index(5, 1, xd_w(0)), dn(2));
    cmp_b(w(BOUND_COLUMN_MIN), 1);
    if (bcc(CS))
        goto outside;
    cmp_b(w(BOUND_COLUMN_MAX), 1);
    if (bcc(CC))
        goto outside;
    cmp_b(w(BOUND_ROW_MIN), 2);
    if (bcc(CS))
        goto outside;
    cmp_b(w(BOUND_ROW_MAX), 2);
    if (bcc(CC))
        goto outside;
    lea(disp(7, 8), 7);
    moveq(1, 0);
    KIT_RTS();
outside:
    at(0x00C652);
    movem_l_from(postinc(7), D(1, 2));
    moveq(0, 0);
    KIT_RTS();
}

// $00C51A: one of the six cells around the unit in hand with the map cursor: held Right or Left
// steps every 7 frames, A takes the cell (Z clear, D1/D2 the cell), B gives up (Z set).
void adjacent_cell_select()
{
    KIT_CALL(0x00C51A, jsr(EA_ABSL), 0x00A0EE); // status_panel_frame_draw
    clr_w(w(OFFERED_DIRECTION));
    moveq(1, 3);
    for (;;) {
        at(0x00C526);
        move_w(w(OFFERED_DIRECTION), dn(5));
        add_w(dn(3), dn(5));
        cmpi_w(0xFFFF, dn(5));
        if (!bcc(NE))
            moveq(5, 5);
        at(0x00C534);
        cmpi_w(6, dn(5));
        if (!bcc(NE))
            moveq(0, 5);
        at(0x00C53C);
        move_w(dn(5), w(OFFERED_DIRECTION));
        movea_l(w(CURRENT_UNIT), 6);
        moveq(0, 1);
        move_b(disp(6, unit::COLUMN), dn(1));
        moveq(0, 2);
        move_b(ind(6), dn(2));
        move_w(w(OFFERED_DIRECTION), dn(0));
        KIT_CALL(0x00C552, bsr_w, 0x00C612); // neighbour_cell_in_bounds
        if (bcc(EQ))
            continue;
        sub_b(w(ORIGIN_COLUMN), dn(1));
        move_b(dn(1), w(CURSOR_COLUMN));
        sub_b(w(ORIGIN_ROW), dn(2));
        move_b(dn(2), w(CURSOR_ROW));
        KIT_CALL(0x00C568, jsr(EA_ABSL), 0x009CC8); // cursor_object_update
        moveq(6, 6);
        do {
            at(0x00C570);
            KIT_CALL(0x00C570, jsr(EA_ABSL), 0x01405A); // frame_tick
            KIT_CALL(0x00C576, jsr(EA_ABSL), 0x0084E2); // read_buttons_mapped
            btst(imm(6), dn(7));
            if (bcc_w(NE))
                goto confirm;
            btst(imm(4), dn(7));
            if (bcc_w(NE))
                goto cancel;
        } while (dbf(6));
        moveq(0, 3);
        move_b(l(PAD1_HELD), dn(6));
        btst(imm(3), dn(6));
        if (!bcc(EQ)) {
            move_b(imm(SOUND_STEP), dn(0));
            KIT_CALL(0x00C5A2, jsr(EA_ABSL), 0x008564); // sound_command
            moveq(1, 3);
            bra();
        } else {
            at(0x00C5AC);
            btst(imm(2), dn(6));
            if (!bcc(EQ)) {
                move_b(imm(SOUND_STEP), dn(0));
                KIT_CALL(0x00C5B6, jsr(EA_ABSL), 0x008564);
                moveq(-1, 3);
            }
        }
        at(0x00C5BE);
        bra_w();
    }
confirm:
    at(0x00C5C2);
    move_b(imm(SOUND_CONFIRM), dn(0));
    KIT_CALL(0x00C5C6, jsr(EA_ABSL), 0x008564);
    movea_l(w(CURRENT_UNIT), 6);
    move_b(ind(6), dn(2));
    move_b(disp(6, unit::COLUMN), dn(1));
    lea(l(NEIGHBOURS_EVEN), 5);
    btst(imm(0), dn(2));
    if (!bcc(EQ))
        lea(l(NEIGHBOURS_ODD), 5);
    at(0x00C5E8);
    move_w(w(OFFERED_DIRECTION), dn(0));
    add_w(dn(0), dn(0));
    add_b(index(5, 0, xd_w(0)), dn(1));
    add_b(index(5, 1, xd_w(0)), dn(2));
    moveq(1, 0);
    KIT_RTS();
cancel:
    at(0x00C5FA);
    move_b(imm(SOUND_CANCEL), dn(0));
    KIT_CALL(0x00C5FE, jsr(EA_ABSL), 0x008564);
    moveq(0, 0);
    KIT_RTS();
}

// $00C302: the units aboard the carrier in hand as a list; the one chosen takes the carrier's
// place in hand with a command menu of its own.
void carried_unit_pick()
{
    if (refused_in_weather_3_or_5<0x00D1AE>(KIND_KEPT_ABOARD, 0x00C322)) // msg_0EFA01
        return;
    KIT_CALL(0x00C322, bsr_w, 0x00C496); // carried_units_list_menu
    if (bcc_w(EQ))
        KIT_TAIL(0x00A7CA); // command_menu_idle
    move_l(disp(1, 8), w(CARGO_BYTE));
    KIT_CALL(0x00C330, bsr_w, 0x00C3D8); // unit_switch_from_list
    KIT_TAIL(0x00C334);                  // carried_units_menu
}

// $00C334: the command menu of a unit taken from aboard (cursor state 2); backing out puts it
// aboard again, gives the carrier back its record and shows the list again.
void carried_units_menu()
{
    KIT_CALL(0x00C334, bsr_w, 0x00CA90); // unit_context_load
    bset(imm(4), w(UNIT_COPY + unit::STATUS));
    move_b(imm(2), w(CURSOR_STATE));
    KIT_CALL(0x00C344, bsr_w, 0x00C7B4); // status_panel_frame_draw_alt
    KIT_CALL(0x00C348, bsr_w, 0x00AA2A); // command_menu_item_mask
    lea(pcdisp(CARRIED_COMMAND_ITEMS), 0);
    KIT_CALL(0x00C350, bsr_w, 0x007C4E); // menu_build
    KIT_CALL(0x00C354, bsr_w, 0x00A9C2); // command_menu_cursor_setup
    KIT_CALL(0x00C358, bsr_w, 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x00C35C, bsr_w, 0x007D64); // menu_run
    if (!bcc(EQ)) {
        clr_b(w(MENU_CURSOR_ACTIVE));
        jmp(ind(0));
        KIT_TAIL_COMPUTED(m68k_regs.a[0]);
    }
    // Backed out: the road past the item table.
    at(0x00C3A0);
    clr_b(w(CURSOR_STATE));
    clr_b(w(MENU_CURSOR_ACTIVE));
    movea_l(w(CURRENT_UNIT), 6);
    bset(imm(4), disp(6, unit::STATUS));
    movea_l(w(SAVED_CARRIER), 6);
    move_l(an(6), w(CURRENT_UNIT));
    lea(w(CARRIER_COPY), 5);
    moveq(11, 6);
    do {
        at(0x00C3C0);
        move_w(postinc(5), postinc(6));
    } while (dbf(6));
    KIT_CALL(0x00C3C6, bsr_w, 0x00CA90);        // unit_context_load
    KIT_CALL(0x00C3CA, bsr_w, 0x00C7B4);        // status_panel_frame_draw_alt
    KIT_CALL(0x00C3CE, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    bra_w();
    KIT_TAIL(0x00C302); // carried_unit_pick
}

// $00C3D8: the carried unit named by the cargo byte at ($FFCD7C) becomes the unit in hand; the
// carrier is kept at $FFCD78 and copied to $FFD040 first.
void unit_switch_from_list()
{
    movea_l(w(CURRENT_UNIT), 6);
    move_l(an(6), w(SAVED_CARRIER));
    lea(w(CARRIER_COPY), 5);
    moveq(11, 6);
    do {
        at(0x00C3E6);
        move_w(postinc(6), postinc(5));
    } while (dbf(6));
    movea_l(w(CARGO_BYTE), 0);
    moveq(0, 6);
    move_b(ind(0), dn(6));
    mulu(imm(unit::SIZE), 6);
    movea_l(w(CURRENT_ARMY), 1);
    movea_l(disp(1, army::FIRST_UNIT), 1);
    adda_w(dn(6), 1);
    KIT_CALL(0x00C402, bsr_w, 0x00C9B0); // unit_type_lookup
    bclr(imm(4), disp(1, unit::STATUS));
    move_l(an(1), w(CURRENT_UNIT));
    movea_l(w(CARGO_BYTE), 5);
    bset(imm(7), ind(5));
    movea_l(w(SAVED_CARRIER), 6);
    clear_carries_when_empty(0x00C442);
    KIT_RTS();
}

// $00C496: the units aboard the unit in hand as a menu over the WorkList: Z clear, D0 = 1 and
// A1 the chosen entry, or Z set and D0 = 0 when the player backs out.
void carried_units_list_menu()
{
    movea_l(w(CURRENT_UNIT), 2);
    lea(disp(2, unit::CARGO), 2);
    lea(l(WORK_LIST), 5);
    lea(disp(5, 4), 6);
    move_w(imm(12), disp(5, 2));
    clr_w(ind(5));
    moveq(3, 7);
    do {
        at(0x00C4B2);
        moveq(0, 6);
        move_b(ind(2), dn(6));
        btst(imm(7), dn(6));
        if (!bcc(NE)) {
            mulu(imm(unit::SIZE), 6);
            movea_l(w(CURRENT_ARMY), 1);
            movea_l(disp(1, army::FIRST_UNIT), 1);
            adda_w(dn(6), 1);
            KIT_CALL(0x00C4CA, bsr_w, 0x00C9B0); // unit_type_lookup
            move_l(an(0), postinc(6));
            move_l(an(1), postinc(6));
            move_l(an(2), postinc(6));
            addq_w(1, w(WORK_LIST));
        }
        at(0x00C4D8);
        addq_l(1, an(2));
    } while (dbf(7));
    move_w(imm(1), w(0xFFCD32));
    move_w(imm(1), w(MENU_WINDOW));
    move_l(imm(0x1B192414), w(MENU_WINDOW_POSITION));
    lea(l(CARRIED_LIST_ITEMS), 0);
    KIT_CALL(0x00C4F8, bsr_w, 0x007C4E); // menu_build
    KIT_CALL(0x00C4FC, bsr_w, 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x00C500, bsr_w, 0x007D64); // menu_run
    if (!bcc(EQ)) {
        moveq(1, 0);
        KIT_RTS();
    }
    at(0x00C50A);
    moveq(0, 0);
    KIT_RTS();
}
