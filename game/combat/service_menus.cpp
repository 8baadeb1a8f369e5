// The two service sub-menus of the map phase: a titled two-item menu window over the map, the
// chosen item's handler or, on a cancel, the cursor state; the rearm menu first asks the rearm
// test and shows its refusal.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t SHOW_MENU_SCREEN = 0x00F78E;
constexpr uint32_t UNIT_REARM_TEST = 0x00EF30;
constexpr uint32_t SUBMENU_CLOSE = 0x00E7FE;
constexpr uint32_t SUBMENU_CLOSE_REARM = 0x00EF0C; // the same routine, after the rearm menu
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;
constexpr uint32_t MENU_OBJECT_ACTIVE = 0xFFD148; // active byte of the menu cursor at $FFD140

constexpr uint32_t SERVICE_ITEMS = 0x00E806; // two items and $FFFF
constexpr uint32_t SERVICE_TITLE = 0x0EF297;
constexpr uint32_t REARM_ITEMS = 0x00EF14;
constexpr uint32_t REARM_TITLE = 0x0EF2BE;

} // namespace

// $00E7E8: the service sub-menu; its chosen item's handler, or the cursor state on a cancel.
void submenu_00E806()
{
    lea(pcdisp(SERVICE_ITEMS), 0);
    lea(absl(SERVICE_TITLE), 1);
    KIT_CALL(0x00E7F2, bsr_w, SHOW_MENU_SCREEN);
    if (bcc(EQ))
        KIT_TAIL(SUBMENU_CLOSE);
    clr_b(ram(MENU_OBJECT_ACTIVE));
    jmp(ind(0));
    KIT_TAIL_COMPUTED(areg(0)); // the chosen item's handler
}

// $00E7FE, $00EF0C: switches the menu cursor off and goes on at the cursor state.
void submenu_close()
{
    clr_b(ram(MENU_OBJECT_ACTIVE));
    bra_w();
    KIT_TAIL(CURSOR_STATE_DISPATCH);
}

// $00EEB8: the rearm order: the rearm test's refusal as a message, else the confirmation menu,
// whose chosen handler gets the price D1 and the new type D2 as the test gave them.
void rearm_submenu()
{
    KIT_CALL(0x00EEB8, bsr_w, UNIT_REARM_TEST);
    // The refusal codes 1-6, each to its message stub.
    cmpi_b(1, dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(0x00F692); // the type is never re-equipped
    cmpi_b(2, dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(0x00F6A0); // no newer type on offer
    cmpi_b(3, dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(0x00F62C); // experience not at the top
    cmpi_b(4, dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(0x00F63A); // not served where it stands
    cmpi_b(5, dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(0x00F5FE); // the unit carries units
    cmpi_b(6, dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(0x00F61E); // the funds do not cover the price
    movem_l_to(D(1, 2), predec(7));
    lea(pcdisp(REARM_ITEMS), 0);
    lea(absl(REARM_TITLE), 1);
    KIT_CALL(0x00EEFA, bsr_w, SHOW_MENU_SCREEN);
    movem_l_from(postinc(7), D(1, 2));
    tst_b(dn(0));
    if (bcc(EQ))
        KIT_TAIL(SUBMENU_CLOSE_REARM);
    clr_b(ram(MENU_OBJECT_ACTIVE));
    jmp(ind(0));
    KIT_TAIL_COMPUTED(areg(0)); // the chosen item's handler
}
