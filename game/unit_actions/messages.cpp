// Status messages on the panel's message line: sound, print and a 90-frame hold, suppressed
// while a computer army plays unseen; and the message stubs of the order flow.
#include "game/unit_actions/unit_actions_ram.h"
#include "game/unit_actions/unit_actions_routines.h"

using namespace kit;
using namespace unit_actions_ram;

namespace {

constexpr uint8_t MESSAGE_SOUND = 0xAE;
constexpr uint16_t MESSAGE_TILE_WORD = 0xE021;
constexpr uint16_t HOLD_FRAMES = 90;

// The message line: the text at A0 as big glyphs from tile $021 at row 27, column 2.
#define UA_PRINT_MESSAGE(site)                                                                  \
    do {                                                                                        \
        lea(l(MESSAGE_LINE), 1);                                                                \
        clr_l(l(MENU_WINDOW_POSITION));                                                         \
        move_w(imm(MESSAGE_TILE_WORD), w(TEXT_TILE_WORD));                                      \
        KIT_CALL((site), jsr(EA_ABSL), 0x008166); /* print_pstring_big */                       \
    } while (0)

// A message stub at `site`: the text, the message, then on at `next`.
template <uint32_t SITE, uint32_t TEXT, uint32_t NEXT>
void message_stub()
{
    lea(l(TEXT), 0);
    KIT_CALL(SITE + 6, bsr_w, 0x00D1BC); // status_message_show
    bra_w();
    KIT_TAIL(NEXT);
}

constexpr uint32_t DISPATCH = 0x00A638;     // cursor_state_dispatch
constexpr uint32_t ORDER_MENU = 0x00B88C;   // unit_order_menu
constexpr uint32_t PANEL_FRAME = 0x00A0EE;  // status_panel_frame_draw
constexpr uint32_t UNLOAD_ABORT = 0x00C1A0; // cargo_unload_abort
constexpr uint32_t UNLOAD_CELL = 0x00C0F6;  // cargo_unload_choose_cell

} // namespace

// $00D1BC: the message at A0 unless a computer army plays unseen.
void status_message_show()
{
    tst_b(w(CPU_TURN_DISPLAY));
    if (bcc(NE))
        KIT_TAIL(0x00D20E); // return_stub
    KIT_TAIL(0x00D1C2);     // status_message_show_now
}

// $00D1C2: the message sound, the text at A0 on the message line, then the hold.
void status_message_show_now()
{
    move_b(imm(MESSAGE_SOUND), dn(0));
    KIT_CALL(0x00D1C6, jsr(EA_ABSL), 0x008564); // sound_command
    UA_PRINT_MESSAGE(0x00D1DE);
    KIT_TAIL(0x00D1E4); // wait_90_frames
}

// $00D1E4: 90 frame steps.
void wait_90_frames()
{
    move_w(imm(HOLD_FRAMES - 1), dn(7));
    do {
        at(0x00D1E8);
        KIT_CALL(0x00D1E8, jsr(EA_ABSL), 0x01405A); // frame_tick
    } while (dbf(7));
    KIT_RTS();
}

// $00D1F4: the text at A0 on the message line, without sound or hold.
void status_message_print()
{
    UA_PRINT_MESSAGE(0x00D206);
    KIT_RTS();
}

void msg_0EF6ED() { message_stub<0x00D0B2, 0x0EF6ED, DISPATCH>(); }
void msg_0EF7CC() { message_stub<0x00D0CE, 0x0EF7CC, DISPATCH>(); }
void msg_0EF7E1() { message_stub<0x00D0DC, 0x0EF7E1, DISPATCH>(); }
void msg_0EF7E1_panel() { message_stub<0x00D0EA, 0x0EF7E1, PANEL_FRAME>(); }
void msg_0EF7F4() { message_stub<0x00D0F8, 0x0EF7F4, DISPATCH>(); }
void msg_0EF80E() { message_stub<0x00D106, 0x0EF80E, DISPATCH>(); }
void msg_0EF842() { message_stub<0x00D114, 0x0EF842, ORDER_MENU>(); }
void msg_0EF853() { message_stub<0x00D122, 0x0EF853, ORDER_MENU>(); }
void msg_0EF86B_order_menu() { message_stub<0x00D130, 0x0EF86B, ORDER_MENU>(); }
void msg_0EF87B() { message_stub<0x00D13E, 0x0EF87B, UNLOAD_ABORT>(); }
void msg_0EF894() { message_stub<0x00D14C, 0x0EF894, UNLOAD_CELL>(); }
void msg_0EF8A9() { message_stub<0x00D15A, 0x0EF8A9, UNLOAD_CELL>(); }
void msg_0EF8DB() { message_stub<0x00D168, 0x0EF8DB, PANEL_FRAME>(); }
void msg_0EFA5F() { message_stub<0x00D176, 0x0EFA5F, PANEL_FRAME>(); }
void msg_0EF9A9() { message_stub<0x00D184, 0x0EF9A9, DISPATCH>(); }
void msg_0EF9BE() { message_stub<0x00D192, 0x0EF9BE, UNLOAD_ABORT>(); }
void msg_0EF9EA() { message_stub<0x00D1A0, 0x0EF9EA, UNLOAD_ABORT>(); }
void msg_0EFA01() { message_stub<0x00D1AE, 0x0EFA01, DISPATCH>(); }
