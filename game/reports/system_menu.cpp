// The system menu and its two confirmations, the save/load window with its slot list, a slot's
// one-line summary and the confirmation asked before an occupied slot is used.
#include "game/kit/port_hook.h"
#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"
#include "port/restart/restart_point.h"

using namespace kit;
using namespace reports_ram;

namespace {
constexpr uint32_t SYSTEM_MENU = 0x0117AA;
constexpr uint32_t SHOW_MENU_SCREEN = 0x00F78E;
constexpr uint32_t EMPTY_SLOT_TEXT = 0x0EF082;
constexpr uint32_t DATE_SEPARATOR = 0x0EF080;
constexpr uint32_t NAME_COPY = 0xFFF000;
} // namespace

// $0117AA: the four-item system menu; a chosen item's handler runs by JSR and its D0 is
// returned (0 after B).
void system_menu()
{
    KORV_PORT_HOOK(0x0117AA);
    KIT_CALL(0x0117AA, bsr_w, SCREEN_RESET);
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x110AFF11), ram(MENU_WINDOW));
    move_w(imm(0xE05D), ram(TEXT_TILE_WORD));
    move_l(imm(0x53200000), absl(VDP_CONTROL));
    lea(absl(WINDOW_ART), 0);
    KIT_CALL(0x0117D0, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    lea(absl(0x0C6C32), 0);
    move_w(imm(0xA099), dn(0));
    moveq(7, 1);
    moveq(15, 2);
    lea(absl(0xFF8320), 1);
    KIT_CALL(0x0117EA, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    lea(absl(0x0EF423), 0);
    lea(absl(0xFF83A4), 1);
    KIT_CALL(0x0117FC, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    move_w(ram(TEXT_TILE_WORD), ram(MENU_TEXT_START));
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(3), ram(MENU_STEPS));
    KIT_CALL(0x01181A, jsr(EA_ABSL), MENU_CLEAR_LIST_POINTER);
    lea(pcdisp(0x011836), 0);
    KIT_CALL(0x011824, jsr(EA_ABSL), MENU_BUILD);
    KIT_CALL(0x01182A, jsr(EA_ABSL), MENU_RUN);
    if (!bcc(EQ))
        KIT_CALL_COMPUTED(0x011832, jsr(EA_IND), areg(0));
    at(0x011834);
    KIT_RTS();
}

// $011860: the third item. Without a started campaign ($FFCC38 = 0) it shows the system menu
// again in place of this call; otherwise it asks before the current army leaves play.
void surrender_item()
{
    KORV_TAKE_STACK_DROP();
    KORV_PORT_HOOK(0x011860);
    tst_b(ram(CAMPAIGN_STARTED));
    if (!bcc(NE)) {
        movea_l(postinc(7), 0);
        bra_w();
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(SYSTEM_MENU);
    }
    at(0x01186C);
    KORV_PORT_HOOK(0x01186C);
    lea(absl(0x0EF45F), 1);
    lea(pcdisp(0x011888), 0);
    at(0x011876);
    KORV_PORT_HOOK(0x011876);
    KIT_CALL(0x011876, bsr_w, SHOW_MENU_SCREEN);
    if (bcc(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x011882); // menu_cursor_hide's twin: cursor off, return
    }
    clr_b(ram(CURSOR_ACTIVE));
    jmp(ind(0));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL_COMPUTED(areg(0));
}

// $01189E: the current army leaves play as if captured with no taker; $FFCC17 is put back when
// the map goes on.
void current_army_surrender()
{
    KORV_PORT_HOOK(0x01189E);
    move_b(ram(ARMY_NUMBER), ram(LOSING_ARMY));
    move_b(imm(0xFF), ram(ARMY_NUMBER));
    KIT_CALL(0x0118AA, bsr_w, 0x00B616); // cell_capture
    move_b(ram(LOSING_ARMY), ram(ARMY_NUMBER));
    KIT_RTS();
}

// $0118B6: the fourth item: asks before leaving for the title.
void quit_item()
{
    KORV_TAKE_STACK_DROP();
    lea(absl(0x0EF253), 1);
    lea(pcdisp(0x0118D2), 0);
    KIT_CALL(0x0118C0, bsr_w, SHOW_MENU_SCREEN);
    if (bcc(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x0118CC);
    }
    clr_b(ram(CURSOR_ACTIVE));
    jmp(ind(0));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL_COMPUTED(areg(0));
}

// $0118E8: back to the title with the map loop's stack, through the restart point.
void quit_to_title()
{
    KORV_TAKE_STACK_DROP();
    movea_l(ram(MAP_LOOP_STACK), 7);
    at(0x0118EC);
    KORV_PORT_HOOK(0x0118EC);
    jmp(absl(TITLE_SCREEN));
    restart_at(TITLE_SCREEN);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(TITLE_SCREEN);
}

// $011C66: the save/load window with the caption at A0 and the three slots as a list menu; the
// caller runs the menu.
void draw_save_load_window()
{
    move_l(an(0), predec(7));
    KIT_CALL(0x011C68, jsr(EA_ABSL), SCREEN_RESET);
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x0D0EFF13), ram(MENU_WINDOW));
    move_l(imm(VRAM_WRITE_03A0), absl(VDP_CONTROL));
    lea(absl(WINDOW_ART), 0);
    KIT_CALL(0x011C8A, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    lea(absl(0x0C6DF2), 0);
    move_w(imm(WINDOW_BASE_WORD), dn(0));
    moveq(26, 1);
    moveq(11, 2);
    lea(absl(0xFF840C), 1);
    KIT_CALL(0x011CA4, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    lea(absl(0x03822E), 0);
    KIT_CALL(0x011CB0, jsr(EA_ABSL), LOAD_PALETTE_TABLE);
    move_w(imm(0xE090), ram(TEXT_TILE_WORD));
    movea_l(postinc(7), 0);
    lea(absl(0xFF8496), 1);
    KIT_CALL(0x011CC4, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    move_w(ram(TEXT_TILE_WORD), ram(MENU_TEXT_START));
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(4), ram(WORK_LIST_SIZE));
    move_w(imm(3), ram(WORK_LIST));
    move_l(imm(SLOT_0), ram(WORK_LIST_ENTRIES));
    move_l(imm(SLOT_1), ram(WORK_LIST_ENTRIES + 4));
    move_l(imm(SLOT_2), ram(WORK_LIST_ENTRIES + 8));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(2), ram(MENU_STEPS));
    lea(pcdisp(0x011D16), 0);
    KIT_CALL(0x011D0A, jsr(EA_ABSL), MENU_BUILD);
    jmp(absl(MENU_CLEAR_LIST_POINTER));
    KIT_TAIL(MENU_CLEAR_LIST_POINTER);
}

// $011D22: a slot entry of the list: name and date of a signed slot, the empty text twice
// otherwise; the entry under the cursor in rendered glyphs. The routine forms its RAM operands
// long and its forward branches past the name in word form.
void draw_slot_summary()
{
    cmpa_l(dn(0), 2);
    if (!bcc(NE))
        move_b(imm(1), absl(TEXT_MODE));
    at(0x011D2E);
    movea_l(ind(0), 0);
    lea(disp(0, SLOT_SIGNATURE), 2);
    KIT_CALL(0x011D34, bsr_w, 0x011BE8);
    if (bcc_w(MI)) {
        at(0x011DA4);
        lea(absl(EMPTY_SLOT_TEXT), 0);
        KIT_CALL(0x011DAA, jsr(EA_ABSL), PRINT_PSTRING_TILES);
        addq_l(2, an(1));
        lea(absl(EMPTY_SLOT_TEXT), 0);
        KIT_CALL(0x011DB8, jsr(EA_ABSL), PRINT_PSTRING_TILES);
        at(0x011DBE);
        clr_b(absl(TEXT_MODE));
        KIT_RTS();
    }
    movea_l(an(0), 3);
    lea(absl(NAME_COPY), 4);
    moveq(7, 1);
    uint32_t head = here();
    do {
        at(head);
        move_b(ind(3), postinc(4));
        addq_l(2, an(3));
    } while (dbf(1));
    movea_l(an(0), 3);
    lea(absl(NAME_COPY), 0);
    KIT_CALL(0x011D56, jsr(EA_ABSL), PRINT_8CHAR_TILES);
    addq_l(2, an(1));
    // Year, month, day: slot offsets +$28, +$2A, +$2C, the separator between them.
    for (int i = 0; i < 3; ++i) {
        static constexpr uint32_t NUMBER_SITES[3] = {0x011D66, 0x011D80, 0x011D9A};
        static constexpr uint32_t SEPARATOR_SITES[2] = {0x011D72, 0x011D8C};
        moveq(0, 1);
        move_b(disp(3, static_cast<int16_t>(0x28 + 2 * i)), dn(1));
        moveq(1, 3);
        KIT_CALL(NUMBER_SITES[i], jsr(EA_ABSL), PRINT_NUMBER);
        if (i == 2)
            break;
        lea(absl(DATE_SEPARATOR), 0);
        KIT_CALL(SEPARATOR_SITES[i], jsr(EA_ABSL), PRINT_PSTRING_TILES);
    }
    bra_w();
    at(0x011DBE);
    clr_b(absl(TEXT_MODE));
    KIT_RTS();
}

// $011DC6: the chosen slot (A1 at its work-list entry) into A0; an occupied slot only after the
// player confirms. D0 = 1 (Z clear) go on, 0 (Z) back out.
void slot_menu_confirm()
{
    KORV_TAKE_STACK_DROP();
    movea_l(ind(1), 0);
    move_l(an(0), predec(7));
    lea(disp(0, SLOT_SIGNATURE), 2);
    KIT_CALL(0x011DCE, bsr_w, 0x011BE8);
    if (bcc_w(MI)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x011E0A);
    }
    move_w(ram(TEXT_TILE_WORD), ram(MENU_TEXT_START));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(3), ram(MENU_STEPS));
    move_l(imm(0x070E0B04), ram(MENU_WINDOW));
    lea(pcdisp(0x011E16), 0);
    KIT_CALL(0x011DF4, jsr(EA_ABSL), MENU_BUILD);
    KIT_CALL(0x011DFA, jsr(EA_ABSL), MENU_CLEAR_LIST_POINTER);
    KIT_CALL(0x011E00, jsr(EA_ABSL), MENU_RUN);
    if (bcc(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x011E10);
    }
    jmp(ind(0));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL_COMPUTED(areg(0));
}

// $011E0A: the pushed slot base back into A0; D0 = 1.
void slot_confirm_yes()
{
    movea_l(postinc(7), 0);
    moveq(1, 0);
    KIT_RTS();
}

// $011E10: the pushed slot base back into A0; D0 = 0 (Z).
void slot_confirm_no()
{
    movea_l(postinc(7), 0);
    moveq(0, 0);
    KIT_RTS();
}
