// The title screen and its menu: the button layout from battery save RAM, the item table for the
// expansion port's device, the menu run and the jump to the chosen item's handler; the layout
// item's handler and the items' draw routines.
#include "game/kit/kit.h"
#include "game/map_loop/map_ram.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

using namespace kit;
using namespace title_ram;

// $005EAA: stores A7, silences the music, blanks the colours and planes, uploads the font, reads
// the layout, copies the item table and falls into the menu loop.
void title_screen()
{
    KORV_TAKE_STACK_DROP();
    move_l(an(7), map_ram::ram(map_ram::MAP_LOOP_STACK));
    move_b(imm(0xE1), dn(0));
    KIT_CALL(0x005EB2, bsr_w, 0x008564);
    lea(absl(map_ram::COLOUR_BUFFER), 6);
    moveq(0, 7);
    move_w(imm(0x001F), dn(6));
    do {
        at(0x005EC2);
        move_l(dn(7), postinc(6));
    } while (dbf(6));
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_CALL(0x005ECE, bsr_w, 0x00A138);
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    move_w(imm(0x0C0D), ram(TEXT_INK));
    KIT_CALL(0x005EDE, bsr_w, 0x0081FE);
    move_w(imm(0x0EEE), absl(map_ram::COLOUR_BUFFER + 0x18));
    move_w(imm(0x02C2), absl(map_ram::COLOUR_BUFFER + 0x38));
    move_w(imm(0x0001), ram(MENU_PER_ROW));
    move_w(imm(0x0003), ram(MENU_COLUMN_STEP));
    move_l(imm(0x100A1F18), ram(WINDOW_COLUMN));
    clr_b(ram(BUTTON_LAYOUT));
    cmpi_b(0x41, absl(LAYOUT_LETTER_1));
    if (!bcc(NE)) {
        cmpi_b(0x43, absl(LAYOUT_LETTER_2));
        if (!bcc(NE))
            move_b(imm(1), ram(BUTTON_LAYOUT));
    }
    at(0x005F24);
    movea_l(imm(EXPANSION_PORT_DATA), 6);
    KIT_CALL(0x005F2A, jsr(EA_ABSL), 0x0FA018);
    tst_b(dn(7));
    if (!bcc(NE)) {
        lea(absw(static_cast<int16_t>(TITLE_ITEMS_LINK)), 5);
        bra();
    } else {
        at(0x005F3A);
        lea(absw(static_cast<int16_t>(TITLE_ITEMS)), 5);
    }
    at(0x005F3E);
    lea(ram(MENU_ENTRIES), 6);
    move_w(imm(0x0011), dn(7));
    do {
        at(0x005F46);
        move_l(postinc(5), postinc(6));
    } while (dbf(7));
    at(0x005F4C);
    KORV_PORT_HOOK(0x005F4C);
    KIT_CALL(0x005F4C, bsr_w, 0x007D5E);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x005F50); // falls into the menu loop
}

// $005F50: runs the menu until an item is chosen (A or C), then jumps to its handler with
// A0 = the handler and A1 = the entry's argument.
void title_menu_loop()
{
    KORV_TAKE_STACK_DROP();
    do {
        at(0x005F50);
        KIT_CALL(0x005F50, bsr_w, 0x007D6A);
    } while (bcc(EQ));
    jmp(ind(0));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL_COMPUTED(m68k_regs.a[0]);
}

// $005FDA: the layout item: flips the option and stores its letters in save RAM ('A','C' for 1,
// 'C','A' for 0), then the menu again.
void title_toggle_layout()
{
    KORV_TAKE_STACK_DROP();
    KORV_PORT_HOOK(0x005FDA);
    movea_l(imm(LAYOUT_LETTER_1), 6);
    eori_b(1, ram(BUTTON_LAYOUT));
    if (!bcc(NE)) {
        move_b(imm(0x43), ind(6));
        move_b(imm(0x41), disp(6, 2));
        at(0x005FF2);
        KORV_PORT_HOOK(0x005FF2);
    } else {
        at(0x005FF6);
        move_b(imm(0x41), ind(6));
        move_b(imm(0x43), disp(6, 2));
        at(0x006000);
        KORV_PORT_HOOK(0x006000);
    }
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x005F50);
}

namespace {
// The draw routines' common part: the current item on palette line 1, the text, line 0 again.
void title_item_print(uint32_t site, bool layout_label)
{
    at(layout_label ? 0x006004 : 0x006026);
    cmp_l(an(2), 0);
    if (!bcc(NE))
        move_w(imm(0xA607), ram(TEXT_BASE_WORD));
    at(site - (layout_label ? 12 : 0));
    if (layout_label) {
        tst_b(ram(BUTTON_LAYOUT));
        if (!bcc(EQ))
            lea(absl(LAYOUT_ALT_LABEL), 0);
        at(site);
    }
    KIT_CALL(site, bsr_w, 0x008104);
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    KIT_RTS();
}
} // namespace

// $006004: the layout item: its alternative label while the layout option is 1.
void title_item_draw_layout() { title_item_print(0x00601A, true); }

// $006026: a title item in its colours.
void title_item_draw() { title_item_print(0x006030, false); }
