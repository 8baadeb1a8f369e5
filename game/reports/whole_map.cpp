// The whole-map view: the map as a bitmap with blinking unit dots; C switches to the fog view
// without dots and back; B leaves with the map screen rebuilt.
#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;

namespace {
constexpr uint32_t BITMAP_TOP_LEFT = 0xFF8082;
constexpr uint16_t CELL_LAYER_WORD = 0xC001;
constexpr uint8_t BLINK_FRAMES = 30;
} // namespace

// $011234: no inputs; returns after B.
void whole_map_view()
{
    move_l(imm(0x0000FFFF), ram(MENU_WINDOW));
    KIT_CALL(0x01123C, jsr(EA_ABSL), SCREEN_RESET);
    clr_b(ram(WHOLE_MAP_MODE));
    for (;;) {
        // Both layers with the units, blinking.
        at(0x011246);
        lea(absl(BITMAP_TOP_LEFT), 1);
        KIT_CALL(0x01124C, bsr_w, 0x0133D0); // bitmap_view_name_table
        move_w(imm(CELL_LAYER_WORD), dn(2));
        lea(absl(BITMAP_TOP_LEFT), 1);
        KIT_CALL(0x01125A, bsr_w, 0x01342C); // bitmap_view_setup
        KIT_CALL(0x01125E, bsr_w, 0x013518); // bitmap_view_plot_units
        lea(absl(BLANK_PLANE), 0);
        move_w(imm(895), dn(0));
        uint32_t head = here();
        do {
            at(head);
            clr_l(postinc(0));
        } while (dbf(0));
        move_b(imm(BLINK_FRAMES), ram(BLINK_COUNTDOWN));
        move_b(imm(3), absl(VBLANK_MODE));
        for (;;) {
            at(0x011280);
            KIT_CALL(0x011280, jsr(EA_ABSL), WAIT_BUTTON);
            if (bcc(EQ)) {
                at(0x0112B4);
                KIT_CALL(0x0112B4, jsr(EA_ABSL), 0x009D90); // map_tiles_load
                jmp(absl(MAP_SCREEN_SETUP));
                KIT_TAIL(MAP_SCREEN_SETUP);
            }
            if (bcc(PL))
                continue; // A does nothing here
            eori_b(1, ram(WHOLE_MAP_MODE));
            if (bcc(EQ))
                break;
            // The cells alone, the unseen ones marked.
            lea(absl(BITMAP_TOP_LEFT), 1);
            KIT_CALL(0x011298, bsr_w, 0x0133D0);
            move_w(imm(CELL_LAYER_WORD), dn(2));
            lea(absl(BITMAP_TOP_LEFT), 1);
            KIT_CALL(0x0112A6, bsr_w, 0x01342C);
            move_b(imm(1), absl(VBLANK_MODE));
            bra();
        }
    }
}
