// The type list window: the types of one unit kind in the army's production slots, each in a
// framed box with its values, beside a column of labels and above the kind's name.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

namespace {
constexpr uint32_t PRINT_PSTRING_BIG = 0x008166;
constexpr uint32_t UNPACK_TILEMAP_RECT = 0x00829A;
constexpr uint32_t KIND_WINDOW_MAP = 0x0C5C4E;
constexpr uint32_t KIND_BOX_MAP = 0x0C5C2A;
constexpr uint32_t KIND_WINDOW_PALETTE = 0x0C7868;
constexpr uint32_t KIND_WINDOW_TITLE = 0x0EF619;
constexpr uint32_t KIND_NAMES = 0x0237C6;  // 7-byte length-prefixed texts
constexpr uint32_t COUNTRY_TABLE = 0x00A2F4; // 44 bytes a country: alternatives by kind
constexpr uint32_t BOX_LABELS = 0x0EF637;
constexpr unsigned MOST_BOXES = 4;          // the words of one ProductionSlots entry
} // namespace

// $00FD76: a type list item's handler: the window of the chosen type's kind, then a button.
void show_kind_types_window()
{
    clr_b(ram(LIST_CURSOR_ACTIVE));
    clr_b(ram(DISPLAY_READY));
    movea_l(ind(1), 6);
    moveq(0, 6);
    move_b(disp(6, unit_type::KIND), dn(6));
    move_w(dn(6), ram(OFFER_KIND));
    lea(absl(PRODUCTION_SLOTS), 6);
    lsl_w(3, 6);
    adda_w(dn(6), 6);
    move_l(an(6), ram(OFFER_SLOTS));
    lea(absl(KIND_WINDOW_MAP), 0);
    move_w(imm(0xA01D), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    lea(absl(PLANE_A), 1);
    KIT_CALL(0x00FDAC, bsr_w, UNPACK_TILEMAP_RECT);
    KIT_CALL(0x00FDB0, bsr_w, 0x00FDBE); // draw_type_list_window
    move_b(imm(1), ram(DISPLAY_READY));
    bra_w();
    KIT_TAIL(0x0084B8); // wait_button
}

// $00FDBE: the window's title, kind name, labels and boxes for the kind $FFCDC2.
void draw_type_list_window()
{
    move_w(imm(0xA152), ram(TEXT_TILE_WORD));
    lea(absl(KIND_WINDOW_PALETTE), 0);
    KIT_CALL(0x00FDCA, bsr_w, 0x008284); // load_palette_table
    lea(absl(KIND_WINDOW_TITLE), 0);
    lea(ram(PLANE_A + 0xB84), 1);
    KIT_CALL(0x00FDD8, bsr_w, PRINT_PSTRING_BIG);
    move_w(ram(OFFER_KIND), dn(0));
    mulu(imm(7), 0);
    lea(absl(KIND_NAMES), 0);
    adda_l(dn(0), 0);
    lea(ram(PLANE_A + 0xB98), 1);
    KIT_CALL(0x00FDF0, bsr_w, PRINT_PSTRING_BIG);
    // The number of boxes: the country's alternatives of the kind.
    movea_l(ram(CURRENT_ARMY), 6);
    moveq(0, 0);
    move_b(disp(6, army::COUNTRY), dn(0));
    mulu(imm(44), 0);
    lea(absl(COUNTRY_TABLE), 2);
    adda_l(dn(0), 2);
    move_w(ram(OFFER_KIND), dn(0));
    moveq(0, 7);
    move_b(index(2, 0, xd_w(0)), dn(7));
    subq_w(1, dn(7));
    // Mend: a count outside 1-4 draws no box (0) or four (more); the loops would run 65,536
    // times or read the next kind's words.
    if (d_w(7) == 0xFFFF)
        goto done;
    if (d_w(7) >= MOST_BOXES)
        set_d_w(7, MOST_BOXES - 1);
    // The labels, one text after the other from $0EF637.
    move_w(dn(7), predec(7));
    lea(absl(BOX_LABELS), 0);
    lea(ram(PLANE_A + 0x184), 1);
    do {
        at(0x00FE22);
        move_w(dn(7), predec(7));
        KIT_CALL(0x00FE24, bsr_w, PRINT_PSTRING_BIG);
        move_w(postinc(7), dn(7));
        lea(disp(1, 628), 1);
    } while (dbf(7));
    move_w(postinc(7), dn(7));
    movea_l(ram(OFFER_SLOTS), 6);
    lea(ram(PLANE_A + 0x19A), 1);
    // The boxes: a frame (palette 2 for an empty slot) and the type's values.
    do {
        at(0x00FE3C);
        movem_l_to(static_cast<uint16_t>(D(7, 7) | A(1, 1) | A(6, 6)), predec(7));
        movem_l_to(static_cast<uint16_t>(A(1, 1) | A(6, 6)), predec(7));
        move_w(imm(0x801D), dn(0));
        tst_w(ind(6));
        if (!bcc(PL))
            move_w(imm(0xC01D), dn(0));
        at(0x00FE50);
        lea(absl(KIND_BOX_MAP), 0);
        moveq(12, 1);
        moveq(4, 2);
        lea(disp(1, -258), 1);
        KIT_CALL(0x00FE5E, bsr_w, UNPACK_TILEMAP_RECT);
        movem_l_from(postinc(7), static_cast<uint16_t>(A(1, 1) | A(6, 6)));
        move_w(ind(6), dn(6));
        if (!bcc(MI)) {
            mulu(imm(unit_type::SIZE), 6);
            lea(absl(unit_type::TABLE), 0);
            adda_l(dn(6), 0);
            KIT_CALL(0x00FE76, bsr_w, 0x00FB78); // print_unit_values
        }
        at(0x00FE7A);
        movem_l_from(postinc(7), static_cast<uint16_t>(D(7, 7) | A(1, 1) | A(6, 6)));
        addq_w(2, an(6));
        lea(disp(1, 640), 1);
    } while (dbf(7));
done:
    at(0x00FE88);
    KIT_RTS();
}
