// The type list screen: every type the army's production offers; a kind's window through the
// list item's handler, and, while every army is commanded by the player, the type offered for
// a kind stepped by the second confirm button.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

namespace {
constexpr uint32_t TYPE_LIST_ITEMS = 0x00FB3C;
constexpr uint32_t TYPE_LIST_HEADING = 0x0EF622;
constexpr uint32_t AVAILABILITY_ROWS = 0x0280EC; // 12 bytes a type
constexpr uint32_t COUNTRY_MASKS = 0x0099AA;     // longs: bit n open to country n
constexpr unsigned TYPE_COUNT = 690;
} // namespace

// $00FA80: the type list screen.
void open_type_list_screen()
{
    KIT_CALL(0x00FA80, jsr(EA_ABSW), 0x007D5E); // menu_clear_list_pointer
redraw:
    at(0x00FA84);
    KIT_CALL(0x00FA84, bsr_w, 0x00F81C); // draw_window_backdrop
    lea(absl(TYPE_LIST_HEADING), 0);
    lea(ram(PLANE_A + 0xC0C), 1);
    KIT_CALL(0x00FA92, bsr_w, 0x008166); // print_pstring_big
    move_b(imm(1), ram(COST_WARNING_OFF));
rebuild:
    at(0x00FA9C);
    moveq(15, 0);
    KIT_CALL(0x00FA9E, bsr_w, 0x00F8BA); // build_type_list
    lea(pcdisp(TYPE_LIST_ITEMS), 0);
    KIT_CALL(0x00FAA6, jsr(EA_ABSW), 0x007C4E); // menu_build
    for (;;) {
        at(0x00FAAA);
        KIT_CALL(0x00FAAA, jsr(EA_ABSW), 0x007D6A); // menu_run_at
        if (bcc_w(EQ))
            goto leave;
        if (!bcc(MI)) {
            // A plain choice: the handler; Z clear brings the whole screen back.
            KIT_CALL_COMPUTED(0x00FAB4, jsr(EA_IND), m68k_regs.a[0]);
            if (bcc(NE))
                goto redraw;
            bra();
            goto leave;
        }
        at(0x00FABA);
        tst_b(ram(EDIT_MODE));
        if (bcc(EQ))
            continue;
        // The next type of the chosen type's kind open to the army's country.
        movea_l(ind(1), 5);
        move_b(disp(5, unit_type::KIND), dn(1));
        moveq(0, 6);
        move_b(dn(1), dn(6));
        lsl_w(3, 6);
        lea(absl(PRODUCTION_SLOTS), 6);
        adda_w(dn(6), 6);
        move_w(ind(6), dn(0));
        // Mend: the search stops after one pass over the types; when no type of the kind
        // (not even the current one) is open, the offer stays as it was.
        for (unsigned steps = 0;; ++steps) {
            if (steps == TYPE_COUNT)
                goto menu_again;
            at(0x00FAD6);
            addq_w(1, dn(0));
            cmpi_w(TYPE_COUNT, dn(0));
            if (!bcc(NE))
                moveq(0, 0);
            at(0x00FAE0);
            move_w(dn(0), dn(6));
            mulu(imm(unit_type::SIZE), 6);
            lea(absl(unit_type::TABLE), 5);
            adda_l(dn(6), 5);
            move_w(dn(0), dn(6));
            mulu(imm(12), 6);
            lea(absl(AVAILABILITY_ROWS), 4);
            adda_l(dn(6), 4);
            movea_l(absl(CURRENT_ARMY), 3);
            move_b(disp(3, army::COUNTRY), dn(5));
            moveq(0, 6);
            move_b(disp(4, 6), dn(6));
            lsl_w(2, 6);
            lea(absl(COUNTRY_MASKS), 3);
            move_l(index(3, 0, xd_w(6)), dn(6));
            btst(dn(5), dn(6));
            if (bcc(EQ))
                continue;
            cmp_b(disp(5, unit_type::KIND), 1);
            if (bcc(NE))
                continue;
            break;
        }
        move_w(dn(0), ind(6));
        move_w(absl(MENU_TILE_WORD), absl(TEXT_TILE_WORD));
        bra_w();
        goto rebuild;
    menu_again:;
    }
leave:
    at(0x00FB32);
    clr_b(ram(LIST_CURSOR_ACTIVE));
    KIT_CALL(0x00FB36, bsr_w, 0x009F38); // map_screen_setup
    KIT_RTS();
}
