// The mini-map view chooser of the C button and the map menu screen it opens.
#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"
#include "game/title/title_ram.h"

using namespace kit;
using namespace map_view_ram;

// $00FE98: shows the mini-map with a marker that the held pad moves one cell a frame; A moves
// the view there, B leaves, C (no order under way) opens the map menu screen.
void map_cursor_loop()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x00FE98, jsr(EA_ABSL), 0x0136FA);
    lea(ram(MARKER_OBJECT), 0);
    move_w(imm(0xA01D), disp(0, O_ATTR));
    move_b(imm(9), disp(0, O_FLAGS));
    clr_w(disp(0, O_SET));
    move_w(imm(1), disp(0, O_FRAME));
    moveq(0, 1);
    move_b(ram(ORIGIN_COLUMN), dn(1));
    moveq(0, 2);
    move_b(ram(ORIGIN_ROW), dn(2));
    for (;;) {
        kit::at(0x00FEC4);
        move_w(dn(1), dn(0));
        add_w(ram(PICTURE_OBJECT + O_X), dn(0));
        subq_w(1, dn(0));
        move_w(dn(0), ram(MARKER_OBJECT + O_X));
        move_w(dn(2), dn(0));
        andi_b(0xFE, dn(0));
        addq_b(1, dn(0));
        add_w(ram(PICTURE_OBJECT + O_Y), dn(0));
        subq_w(1, dn(0));
        move_w(dn(0), ram(MARKER_OBJECT + O_Y));
        movem_l_to(D(1, 2), predec(7));
        KIT_CALL(0x00FEE6, jsr(EA_ABSL), 0x01405A);
        movem_l_from(postinc(7), D(1, 2));
        KIT_CALL(0x00FEF0, jsr(EA_ABSL), 0x0084E2);
        btst(imm(6), dn(7));
        if (bcc(NE))
            break;
        btst(imm(4), dn(7));
        if (bcc(NE)) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(0x00FF48);
        }
        btst(imm(5), dn(7));
        if (!bcc(EQ)) {
            tst_b(ram(CURSOR_STATE));
            if (bcc_w(EQ)) {
                KORV_HAND_BACK_STACK_DROP();
                KIT_TAIL(0x00FFDC);
            }
        }
        kit::at(0x00FF10);
        move_b(absl(PAD1_HELD), dn(0));
        andi_w(0x0F, dn(0));
        lsl_w(2, 0);
        lea(pcdisp(MINIMAP_STEPS), 1);
        movea_l(index(1, 0, xd_w(0)), 2);
        KIT_CALL_COMPUTED(0x00FF24, jsr(EA_IND), areg(2));
        bra();
    }
    kit::at(0x00FF28);
    andi_w(0xFE, dn(2));
    addq_b(1, dn(2));
    move_b(dn(1), ram(ORIGIN_COLUMN));
    move_b(dn(2), ram(ORIGIN_ROW));
    move_b(imm(5), ram(CURSOR_COLUMN));
    move_b(imm(4), ram(CURSOR_ROW));
    KIT_CALL(0x00FF42, bsr_s, 0x00FF48);
    KORV_HAND_BACK_STACK_DROP();
    bra_w();
    KIT_TAIL(0x012DC0);
}

// $00FF48: the mini-map's marker, picture and frame objects off.
void minimap_hide()
{
    clr_b(ram(MARKER_OBJECT + O_FLAGS));
    clr_b(ram(PICTURE_OBJECT + O_FLAGS));
    clr_b(ram(FRAME_OBJECT + O_FLAGS));
    KIT_RTS();
}

namespace {
// D<reg>.w moves by `step` unless its low byte equals the limit byte at `bound` (less `less`,
// computed into D7).
void minimap_step(int reg, uint32_t bound, uint8_t less, int step, uint32_t rts_at)
{
    if (less) {
        move_b(ram(bound), dn(7));
        subi_b(less, dn(7));
        cmp_b(dn(7), reg);
    } else {
        cmp_b(ram(bound), reg);
    }
    if (!bcc(EQ)) {
        if (step > 0)
            addq_w(1, dn(reg));
        else
            subq_w(1, dn(reg));
    }
    kit::at(rts_at);
}
} // namespace

// $00FF98: the chosen origin one row up, unless at the minimum row.
void minimap_step_up()
{
    minimap_step(2, BOUND_ROW_MIN, 0, -1, 0x00FFA0);
    KIT_RTS();
}

// $00FFA2: one row down, unless at the maximum row less 10.
void minimap_step_down()
{
    minimap_step(2, BOUND_ROW_MAX, 10, 1, 0x00FFB0);
    KIT_RTS();
}

// $00FFB2: one column left, unless at the minimum column.
void minimap_step_left()
{
    minimap_step(1, BOUND_COLUMN_MIN, 0, -1, 0x00FFBA);
    KIT_RTS();
}

// $00FFBC: one column right, unless at the maximum column less 12.
void minimap_step_right()
{
    minimap_step(1, BOUND_COLUMN_MAX, 12, 1, 0x00FFCA);
    KIT_RTS();
}

// $00FFCC: up, then on into left.
void minimap_step_up_left()
{
    KIT_CALL(0x00FFCC, bsr_s, 0x00FF98);
    bra();
    KIT_TAIL(0x00FFB2);
}

// $00FFD0: down, then on into left.
void minimap_step_down_left()
{
    KIT_CALL(0x00FFD0, bsr_s, 0x00FFA2);
    bra();
    KIT_TAIL(0x00FFB2);
}

// $00FFD4: up, then on into right.
void minimap_step_up_right()
{
    KIT_CALL(0x00FFD4, bsr_s, 0x00FF98);
    bra();
    KIT_TAIL(0x00FFBC);
}

// $00FFD8: down, then on into right.
void minimap_step_down_right()
{
    KIT_CALL(0x00FFD8, bsr_s, 0x00FFA2);
    bra();
    KIT_TAIL(0x00FFBC);
}

// $00FFDC: the map menu: mini-map off, the menu's picture and patterns loaded, the item table
// at $010082 run; A runs the chosen handler, B leaves, C goes on to the map command menu.
void map_menu_screen()
{
    KORV_TAKE_STACK_DROP();
    clr_b(ram(MARKER_OBJECT + O_FLAGS));
    clr_b(ram(PICTURE_OBJECT + O_FLAGS));
    clr_b(ram(FRAME_OBJECT + O_FLAGS));
    KIT_CALL(0x00FFE8, jsr(EA_ABSL), 0x01405A);
    move_w(imm(0x0813), ram(title_ram::RAM_WINDOW));
    lea(absl(0x03AEAE), 0);
    lea(ram(title_ram::RAM_WINDOW + 2), 1);
    moveq(0, 0);
    KIT_CALL(0x010000, jsr(EA_ABSL), 0x005C60);
    lea(absl(0x03ADCC), 0);
    lea(ram(WORK_AREA), 4);
    KIT_CALL(0x010010, jsr(EA_ABSL), 0x005B30);
    move_b(imm(3), ram(MENU_ITEM_BITS));
    tst_b(ram(EDIT_MODE));
    if (!bcc(EQ))
        move_b(imm(5), ram(MENU_ITEM_BITS));
    kit::at(0x010028);
    move_w(imm(1), ram(title_ram::MENU_PER_ROW));
    move_w(imm(3), ram(MENU_WINDOW));
    move_l(imm(0x01811F12), ram(MENU_WINDOW_POSITION));
    lea(pcdisp(MAP_MENU_ITEMS), 0);
    KIT_CALL(0x010040, jsr(EA_ABSL), 0x007C4E);
    move_w(imm(14), ram(title_ram::MENU_TILE_WORD));
    move_w(imm(256), ram(PICTURE_OBJECT + O_X));
    move_w(imm(144), ram(PICTURE_OBJECT + O_Y));
    KIT_CALL(0x010058, jsr(EA_ABSL), 0x007D5E);
    KIT_CALL(0x01005E, jsr(EA_ABSL), 0x007D6A);
    bool cancelled = bcc(EQ);
    bool command_menu = !cancelled && bcc(MI);
    if (!cancelled && !command_menu) {
        clr_b(ram(PICTURE_OBJECT + O_FLAGS));
        clr_b(ram(FRAME_OBJECT + O_FLAGS));
        clr_b(ram(MAP_CURSOR_OBJECT + O_FLAGS));
        KORV_HAND_BACK_STACK_DROP();
        jmp(ind(0));
        KIT_TAIL_COMPUTED(areg(0));
    }
    if (cancelled) {
        kit::at(0x010076);
        clr_b(ram(PICTURE_OBJECT + O_FLAGS));
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    kit::at(0x01007C);
    KORV_HAND_BACK_STACK_DROP();
    jmp(absl(0x0100CA));
    KIT_TAIL(0x0100CA);
}
