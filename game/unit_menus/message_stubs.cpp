// The message stubs: a fixed status message, then on to a menu or the cursor state.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

namespace {
constexpr uint32_t STATUS_MESSAGE_SHOW = 0x00D1BC;
constexpr uint32_t WEAPON_MENU = 0x00D212;
constexpr uint32_t WEAPON_SELECT = 0x00D404;
constexpr uint32_t TARGET_MENU = 0x00D448;
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;

// The message at TEXT, then on at NEXT: LEA, BSR.W, BRA.W from ENTRY.
template <uint32_t ENTRY, uint32_t TEXT, uint32_t NEXT>
void message_then()
{
    lea(absl(TEXT), 0);
    KIT_CALL(ENTRY + 6, bsr_w, STATUS_MESSAGE_SHOW);
    bra_w();
    KIT_TAIL(NEXT);
}
} // namespace

void msg_0EF653() { message_then<0x00F568, 0x0EF653, WEAPON_SELECT>(); }

// $00F576: the message, then back to the caller (the one stub entered by a call).
void msg_0EF668()
{
    lea(absl(0x0EF668), 0);
    bra_w();
    KIT_TAIL(STATUS_MESSAGE_SHOW);
}

void msg_0EF67E() { message_then<0x00F580, 0x0EF67E, WEAPON_MENU>(); }
void msg_0EF695() { message_then<0x00F58E, 0x0EF695, WEAPON_MENU>(); }
void msg_0EF6A7() { message_then<0x00F59C, 0x0EF6A7, WEAPON_MENU>(); }
void msg_0EF6BF() { message_then<0x00F5AA, 0x0EF6BF, WEAPON_SELECT>(); }
void msg_0EF6D4() { message_then<0x00F5B8, 0x0EF6D4, WEAPON_SELECT>(); }
void msg_0EF703() { message_then<0x00F5C6, 0x0EF703, CURSOR_STATE_DISPATCH>(); }
void msg_0EF718() { message_then<0x00F5D4, 0x0EF718, CURSOR_STATE_DISPATCH>(); }
void msg_0EF729() { message_then<0x00F5E2, 0x0EF729, CURSOR_STATE_DISPATCH>(); }
void msg_0EF75F() { message_then<0x00F5F0, 0x0EF75F, CURSOR_STATE_DISPATCH>(); }
void msg_0EF77A() { message_then<0x00F5FE, 0x0EF77A, CURSOR_STATE_DISPATCH>(); }

// $00F60C: the map screen back first, then the message and the cursor state.
void msg_0EF795()
{
    KIT_CALL(0x00F60C, bsr_w, 0x009F38); // map_screen_setup
    message_then<0x00F610, 0x0EF795, CURSOR_STATE_DISPATCH>();
}

void msg_0EF86B() { message_then<0x00F61E, 0x0EF86B, CURSOR_STATE_DISPATCH>(); }
void msg_0EF8EE() { message_then<0x00F62C, 0x0EF8EE, CURSOR_STATE_DISPATCH>(); }
void msg_0EF8FE() { message_then<0x00F63A, 0x0EF8FE, CURSOR_STATE_DISPATCH>(); }
void msg_0EF916() { message_then<0x00F648, 0x0EF916, CURSOR_STATE_DISPATCH>(); }
void msg_0EF96A() { message_then<0x00F656, 0x0EF96A, WEAPON_MENU>(); }

// $00F664: one of two texts by the movement kind of the unit in hand, then the target menu.
void msg_0EF981()
{
    lea(absl(0x0EF981), 0);
    movea_l(ram(CURRENT_UNIT_TYPE), 6);
    btst(imm(1), disp(6, 25));
    if (!bcc(NE))
        lea(absl(0x0EF995), 0);
    at(0x00F67C);
    KIT_CALL(0x00F67C, bsr_w, STATUS_MESSAGE_SHOW);
    bra_w();
    KIT_TAIL(TARGET_MENU);
}

void msg_0EF9D3() { message_then<0x00F684, 0x0EF9D3, CURSOR_STATE_DISPATCH>(); }
void msg_0EFA31() { message_then<0x00F692, 0x0EFA31, CURSOR_STATE_DISPATCH>(); }
void msg_0EFA48() { message_then<0x00F6A0, 0x0EFA48, CURSOR_STATE_DISPATCH>(); }
void msg_0EFA8D() { message_then<0x00F6AE, 0x0EFA8D, CURSOR_STATE_DISPATCH>(); }
