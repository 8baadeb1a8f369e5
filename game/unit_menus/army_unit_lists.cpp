// The army unit list screens: off-map units put on the cursor cell, the list of every unit of
// the army, and the small menu of an off-map unit.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

// $010502: the army's admitted off-map units; the chosen one is put on the cursor cell.
void deploy_unit_at_cursor()
{
    KIT_CALL(0x010502, bsr_w, 0x0105A4); // build_off_map_unit_list
    KIT_CALL(0x010506, bsr_w, 0x01087E); // sort_unit_list
    KIT_CALL(0x01050A, bsr_w, 0x010674); // open_unit_list_window
    KIT_CALL(0x01050E, jsr(EA_ABSW), 0x007D64); // menu_run
    if (!bcc(EQ)) {
        clr_b(absl(MENU_OBJECT_ACTIVE));
        movea_l(disp(1, 2), 0);
        move_b(ram(CURSOR_ROW), dn(2));
        add_b(ram(ORIGIN_ROW), dn(2));
        move_b(ram(CURSOR_COLUMN), dn(1));
        add_b(ram(ORIGIN_COLUMN), dn(1));
        move_b(dn(2), ind(0));
        move_b(dn(1), disp(0, unit::COLUMN));
        bset(imm(7), disp(0, unit::STATUS));
        move_w(disp(0, unit::TYPE), dn(6));
        mulu(imm(unit_type::SIZE), 6);
        addi_l(unit_type::TABLE, dn(6));
        move_l(dn(6), ram(CURRENT_UNIT_TYPE));
        KIT_CALL(0x01054C, jsr(EA_ABSL), 0x01280A); // mark_unit_visibility
        KIT_CALL(0x010552, jsr(EA_ABSL), 0x0126E4); // apply_visibility_map
    }
    at(0x010558);
    clr_b(absl(MENU_OBJECT_ACTIVE));
    KIT_CALL(0x01055E, bsr_w, 0x009F38); // map_screen_setup
    KIT_RTS();
}

// $010564: the two-item menu of the off-map unit at A0; a chosen handler gets the unit on the stack.
void show_off_map_unit_menu()
{
    move_l(an(0), predec(7));
    lea(pcdisp(OFF_MAP_MENU_ITEMS), 0);
    lea(absl(OFF_MAP_MENU_TITLE), 1);
    KIT_CALL(0x010570, bsr_w, 0x00F78E); // show_menu_screen
    if (bcc(EQ))
        KIT_TAIL(0x01057C); // close_off_map_unit_menu
    clr_b(ram(MENU_OBJECT_ACTIVE));
    jmp(ind(0));
    KIT_TAIL_COMPUTED(m68k_regs.a[0]);
}

// $01057C: the cancelled off-map unit menu: the unit popped into A0.
void close_off_map_unit_menu()
{
    movea_l(postinc(7), 0);
    clr_b(ram(MENU_OBJECT_ACTIVE));
    KIT_RTS();
}

// $01059A: an off-map unit menu handler: the unit's slot marked free.
void discard_off_map_unit()
{
    movea_l(postinc(7), 0);
    move_b(imm(0xFF), ind(0));
    KIT_RTS();
}

// $0105FE: every unit of the army, sorted; the view brought to a unit on the map, or the menu
// of an off-map unit, or the list-choice menu.
void show_army_unit_list()
{
    KIT_CALL(0x0105FE, bsr_w, 0x0107FA); // build_army_unit_list
    tst_w(absl(WORK_LIST_COUNT));
    if (bcc_w(EQ))
        goto leave;
    KIT_CALL(0x01060C, bsr_w, 0x01087E); // sort_unit_list
    KIT_CALL(0x010610, bsr_w, 0x010674); // open_unit_list_window
    for (;;) {
        at(0x010614);
        KIT_CALL(0x010614, jsr(EA_ABSW), 0x007D6A); // menu_run_at
        tst_l(dn(0));
        if (bcc(MI)) {
            at(0x010656);
            KIT_CALL(0x010656, bsr_w, 0x010778); // show_list_choice_menu
            tst_w(absl(WORK_LIST_COUNT));
            if (bcc(EQ))
                goto leave;
            KIT_CALL(0x010662, bsr_w, 0x0106CC); // draw_unit_list_window
            bra();
            continue;
        }
        if (bcc(EQ))
            goto leave;
        clr_b(absl(MENU_OBJECT_ACTIVE));
        movea_l(disp(1, 2), 0);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (!bcc(EQ)) {
            // A unit on the map: the map screen back and the view on the unit.
            move_l(an(0), predec(7));
            KIT_CALL(0x010630, bsr_w, 0x009F38); // map_screen_setup
            movea_l(postinc(7), 0);
            jmp(absl(0x009090));
            KIT_TAIL(0x009090); // view_show_unit
        }
        at(0x01063C);
        KIT_CALL(0x01063C, bsr_w, 0x010564); // show_off_map_unit_menu
        KIT_CALL(0x010640, bsr_w, 0x0107FA); // build_army_unit_list
        tst_w(absl(WORK_LIST_COUNT));
        if (bcc(EQ))
            goto leave;
        KIT_CALL(0x01064C, bsr_w, 0x01087E); // sort_unit_list
        KIT_CALL(0x010650, bsr_w, 0x0106CC); // draw_unit_list_window
        bra();
    }
leave:
    at(0x010668);
    clr_b(absl(MENU_OBJECT_ACTIVE));
    KIT_CALL(0x01066E, bsr_w, 0x009F38); // map_screen_setup
    KIT_RTS();
}
