// The standing-orders window: the four order bits of the current army's ArmyRecord +24, each
// item showing its own text while its bit is set, flipped by choosing it.
#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;

namespace {
constexpr uint32_t ORDERS_MENU = 0x011318;
constexpr uint32_t ITEM_TABLE = 0x011348;

// A draw routine: the table's text in place of the item's own while the bit is clear.
void order_label(uint32_t entry, int bit, uint32_t clear_text)
{
    movea_l(ram(CURRENT_ARMY), 6);
    btst(imm(static_cast<uint32_t>(bit)), disp(6, ARMY_ORDERS));
    if (!bcc(NE))
        lea(absl(clear_text), 0);
    at(entry + 18);
    jmp(absl(PRINT_PSTRING_BIG));
    KIT_TAIL(PRINT_PSTRING_BIG);
}

// A toggle routine: one bit flipped, then the menu again.
void order_toggle(uint8_t mask)
{
    movea_l(ram(CURRENT_ARMY), 6);
    eori_b(mask, disp(6, ARMY_ORDERS));
    bra_w();
    KIT_TAIL(ORDERS_MENU);
}
} // namespace

// $0112C0: the window frame, then the menu.
void standing_orders_window()
{
    KIT_CALL(0x0112C0, jsr(EA_ABSL), SCREEN_RESET);
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x0F08FF11), ram(MENU_WINDOW));
    move_l(imm(VRAM_WRITE_03A0), absl(VDP_CONTROL));
    lea(absl(WINDOW_ART), 0);
    KIT_CALL(0x0112E2, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    lea(absl(0x0C6BE8), 0);
    move_w(imm(WINDOW_BASE_WORD), dn(0));
    lea(absl(0xFF8396), 1);
    moveq(17, 1);
    moveq(12, 2);
    KIT_CALL(0x0112FC, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(2), ram(MENU_STEPS));
    KIT_CALL(0x011314, jsr(EA_ABSW), MENU_CLEAR_LIST_POINTER);
    at(0x011318);
    KIT_TAIL(ORDERS_MENU); // falls into the menu
}

// $011318: the item table copied (288 bytes), the menu run; a choice jumps to its toggle, B
// switches the cursor off and rebuilds the map screen.
void standing_orders_menu()
{
    move_w(imm(0xE090), ram(MENU_TEXT_START));
    lea(absl(ITEM_TABLE), 0);
    lea(absl(MENU_TABLE), 1);
    moveq(71, 0);
    uint32_t head = here();
    do {
        at(head);
        move_l(postinc(0), postinc(1));
    } while (dbf(0));
    KIT_CALL(0x011332, jsr(EA_ABSL), MENU_RUN);
    if (!bcc(EQ)) {
        jmp(ind(0));
        KIT_TAIL_COMPUTED(areg(0));
    }
    at(0x01133C);
    clr_b(ram(CURSOR_ACTIVE));
    KIT_CALL(0x011340, jsr(EA_ABSL), MAP_SCREEN_SETUP);
    KIT_RTS();
}

void standing_order_label_bit0() { order_label(0x011390, 0, 0x0EF590); } // $011390
void standing_order_label_bit1() { order_label(0x0113A8, 1, 0x0EF558); } // $0113A8
void standing_order_label_bit2() { order_label(0x0113C0, 2, 0x0EF56A); } // $0113C0
void standing_order_label_bit3() { order_label(0x0113D8, 3, 0x0EF57D); } // $0113D8
void standing_order_toggle_bit0() { order_toggle(0x01); }      // $0113F0
void standing_order_toggle_bit2() { order_toggle(0x04); }      // $0113FE
void standing_order_toggle_bit1() { order_toggle(0x02); }      // $01140C
void standing_order_toggle_bit3() { order_toggle(0x08); }      // $01141A
