// The player's command loop: the frame-by-frame button handling of a player army's turn, the
// map menu, the cursor steps over the hex grid and the terrain and unit editing mode.
#include "game/kit/kit.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_loop/map_ram.h"

using namespace kit;
using namespace map_ram;

namespace {
constexpr uint32_t CURSOR_STEP_TABLE = 0x008918;
constexpr uint32_t MAP_MENU_ITEMS = 0x0088F8;
constexpr uint32_t MAP_MENU_TITLE = 0x0EF247;
constexpr uint32_t UNIT_MENU_ITEMS = 0x0088E2;
constexpr uint32_t UNIT_MENU_TITLE = 0x0EF297;
constexpr uint32_t EXPANSION_DATA = 0xA10007;
constexpr uint32_t MENU_CURSOR_ACTIVE = MENU_CURSOR_OBJECT + 8;
constexpr uint32_t EDIT_FUNDS = 100000;
} // namespace

// $0086BE: returns D0 = 0 with Z set when the army's control byte became a computer value,
// ends through return_d0_one ($0088BE) when it became 0, and ends in a map menu item's handler.
void player_command_loop()
{
top:
    at(0x0086BE);
    moveq(3, 6);
wait:
    at(0x0086C0);
    KIT_CALL(0x0086C0, jsr(EA_ABSL), 0x01405A); // frame_tick
    KIT_CALL(0x0086C6, bsr_w, 0x0084E2);        // read_buttons_mapped
    tst_b(ram(EDIT_MODE));
    if (bcc_w(NE))
        goto edit;
    btst(imm(5), dn(7));
    if (!bcc(EQ)) {
        KIT_CALL(0x0086D8, bsr_w, 0x00FE98); // map_cursor_loop
        bra();
        goto check;
    }
    at(0x0086DE);
    btst(imm(4), dn(7));
    if (!bcc(EQ)) {
        KIT_CALL(0x0086E4, bsr_w, 0x00A686); // cursor_state_dispatch_c
        bra();
        goto check;
    }
    at(0x0086EA);
    btst(imm(7), dn(7));
    if (!bcc(EQ)) {
        tst_b(absl(CURSOR_STATE));
        if (!bcc(NE)) {
            bra_w();
            goto menu;
        }
    }
    at(0x0086FC);
    btst(imm(6), dn(7));
    if (bcc(EQ))
        goto idle;
    KIT_CALL(0x008702, bsr_w, 0x00A666); // cursor_state_dispatch_b
check:
    at(0x008706);
    movea_l(ram(CURRENT_ARMY), 6);
    move_b(disp(6, army::CONTROL), dn(0));
    cmpi_b(army::CONTROL_PLAYER, dn(0));
    if (bcc_w(EQ))
        goto follow;
    tst_b(dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(0x0088BE); // return_d0_one
    moveq(0, 0);
    KIT_RTS();

idle:
    at(0x008720);
    if (dbf(6))
        goto wait;
    // A cursor step by the held directions, kept inside the view's 12 x 10 cells.
    moveq(0, 1);
    move_b(ram(CURSOR_COLUMN), dn(1));
    moveq(0, 2);
    move_b(ram(CURSOR_ROW), dn(2));
    moveq(15, 7);
    and_b(absl(PAD1_HELD), dn(7));
    if (bcc_w(EQ))
        goto top;
    lsl_w(2, 7);
    lea(absl(CURSOR_STEP_TABLE), 0);
    movea_l(index(0, 0, xd_w(7)), 0);
    KIT_CALL_COMPUTED(0x008748, jsr(EA_IND), areg(0));
    cmpi_b(12, dn(1));
    if (!bcc(CC)) {
        cmpi_b(10, dn(2));
        if (!bcc(CC)) {
            move_b(dn(1), ram(CURSOR_COLUMN));
            move_b(dn(2), ram(CURSOR_ROW));
        }
    }
    at(0x00875E);
    bra_w();
    goto follow;

menu:
    at(0x008762);
    move_b(imm(2), ram(MENU_ITEM_BITS));
    tst_b(ram(SPECIAL_MAP));
    if (!bcc(EQ)) {
        lea(absl(EXPANSION_DATA), 6);
        KIT_CALL(0x008774, jsr(EA_ABSL), 0x0FA018); // sysprog_entry_read_port_id
        tst_b(dn(7));
        if (!bcc(NE))
            move_b(imm(4), ram(MENU_ITEM_BITS));
    }
    at(0x008784);
    lea(absl(MAP_MENU_ITEMS), 0);
    lea(absl(MAP_MENU_TITLE), 1);
    KIT_CALL(0x008790, bsr_w, 0x00F78E); // show_menu_screen
    clr_b(ram(MENU_CURSOR_ACTIVE));
    tst_l(dn(0));
    if (bcc_w(EQ))
        goto top;
    jmp(ind(0));
    KIT_TAIL_COMPUTED(areg(0)); // the chosen item's handler

edit:
    at(0x0087A0);
    btst(imm(5), dn(7));
    if (!bcc(EQ)) {
        KIT_CALL(0x0087A6, bsr_w, 0x00FE98); // map_cursor_loop
        bra_w();
        goto follow;
    }
    at(0x0087AE);
    btst(imm(4), dn(7));
    if (!bcc(EQ)) {
        move_b(imm(1), ram(EDIT_MODE));
        KIT_CALL(0x0087BA, bsr_w, 0x00A210); // candidate_list_menu
        bra_w();
        goto follow;
    }
    at(0x0087C2);
    btst(imm(7), dn(7));
    if (!bcc(EQ)) {
        cmpi_b(2, ram(EDIT_MODE));
        if (!bcc(NE)) {
            KIT_CALL(0x0087D0, bsr_w, 0x008C78); // next_army_quick
            KIT_CALL(0x0087D4, bsr_w, 0x00982C); // unit_types_available_update
        }
        at(0x0087D8);
        move_b(imm(2), ram(EDIT_MODE));
        bra_w();
        goto follow;
    }
    at(0x0087E2);
    btst(imm(6), dn(7));
    if (bcc_w(EQ))
        goto idle;
    cmpi_b(1, absl(EDIT_MODE));
    if (bcc_w(NE))
        goto unit_edit;
    // Terrain editing: the chosen code into the cell under the cursor; codes 26-33 also make
    // it that army's home cell.
    moveq(0, 2);
    move_b(ram(ORIGIN_ROW), dn(2));
    add_b(ram(CURSOR_ROW), dn(2));
    moveq(0, 1);
    move_b(ram(ORIGIN_COLUMN), dn(1));
    add_b(ram(CURSOR_COLUMN), dn(1));
    move_w(dn(2), dn(0));
    lsl_w(6, 0);
    add_w(dn(1), dn(0));
    lea(absl(MAP_CELLS), 0);
    move_b(absl(MENU_CHOICE), index(0, 0, xd_w(0)));
    movem_w_to(static_cast<uint16_t>(D(1, 2)), predec(7));
    KIT_CALL(0x008822, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    movem_w_from(postinc(7), static_cast<uint16_t>(D(1, 2)));
    moveq(0, 0);
    move_b(absl(MENU_CHOICE), dn(0));
    subi_b(CELL_HOME_FIRST, dn(0));
    cmpi_b(CELL_HOME_LAST - CELL_HOME_FIRST, dn(0));
    if (!bcc(HI)) {
        lsl_w(5, 0);
        lea(absl(ARMY_RECORDS), 0);
        move_b(dn(2), index(0, army::HOME_ROW, xd_w(0)));
        move_b(dn(1), index(0, army::HOME_COLUMN, xd_w(0)));
    }
    at(0x00884E);
    bra_w();

follow:
    at(0x008852);
    KIT_CALL(0x008852, bsr_w, 0x009CC8); // cursor_object_update
    KORV_PORT_HOOK(0x008856);
    KIT_CALL(0x008856, bsr_w, 0x00915E); // view_scroll_up
    KIT_CALL(0x00885A, bsr_w, 0x0091FA); // view_scroll_down
    KIT_CALL(0x00885E, bsr_w, 0x009298); // view_scroll_left
    KIT_CALL(0x008862, bsr_w, 0x009348); // view_scroll_right
    KORV_PORT_HOOK(0x008866);
    bra_w();
    goto top;

unit_edit:
    // Unit editing: the unit menu for the unit under the cursor, else the list screen with
    // funds enough for any unit.
    at(0x00886A);
    KIT_CALL(0x00886A, jsr(EA_ABSL), 0x012620); // unit_under_cursor
    if (!bcc(EQ)) {
        move_l(an(1), absl(CURRENT_UNIT));
        move_l(an(0), absl(CURRENT_UNIT_TYPE));
        lea(absl(UNIT_MENU_ITEMS), 0);
        lea(absl(UNIT_MENU_TITLE), 1);
        KIT_CALL(0x00888A, bsr_w, 0x00F78E); // show_menu_screen
        tst_l(dn(0));
        if (!bcc(EQ))
            KIT_CALL_COMPUTED(0x008892, jsr(EA_IND), areg(0));
        at(0x008894);
        clr_b(absl(MENU_CURSOR_ACTIVE));
        bra();
        goto follow;
    }
    at(0x00889C);
    movea_l(ram(CURRENT_ARMY), 6);
    move_l(ind(6), predec(7));
    move_l(imm(EDIT_FUNDS), ind(6));
    KIT_CALL(0x0088A8, bsr_w, 0x00F708); // open_list_screen
    movea_l(ram(CURRENT_ARMY), 6);
    move_l(postinc(7), ind(6));
    movea_l(ram(CURRENT_UNIT), 0);
    bclr(imm(7), disp(0, unit::STATUS));
    bra();
    goto follow;
}

// $00895A-$00898E: one hexagonal step of the view cursor, D1.w = column, D2.w = row. The
// diagonal steps move the column only from an odd row (left) or an even row (right).
void cursor_step_up()
{
    subq_w(1, dn(2));
    KIT_RTS();
}
void cursor_step_down()
{
    addq_w(1, dn(2));
    KIT_RTS();
}
void cursor_step_left()
{
    subq_w(1, dn(1));
    KIT_RTS();
}
void cursor_step_right()
{
    addq_w(1, dn(1));
    KIT_RTS();
}

namespace {
// The diagonal step whose entry is `entry`: column by `column` when bit 0 of the row is as
// `odd` asks, then the row by `row`.
void diagonal_step(uint32_t entry, bool odd, int column, int row)
{
    btst(imm(0), dn(2));
    if (!bcc(odd ? EQ : NE)) {
        if (column < 0)
            subq_w(1, dn(1));
        else
            addq_w(1, dn(1));
    }
    at(entry + 8);
    if (row < 0)
        subq_w(1, dn(2));
    else
        addq_w(1, dn(2));
    KIT_RTS();
}
} // namespace

void cursor_step_up_left() { diagonal_step(0x00896A, true, -1, -1); }
void cursor_step_down_left() { diagonal_step(0x008976, true, -1, 1); }
void cursor_step_up_right() { diagonal_step(0x008982, false, 1, -1); }
void cursor_step_down_right() { diagonal_step(0x00898E, false, 1, 1); }
