// The unit list builders, their sort by kind and type, the full-screen list window and the
// list-choice menu over it.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_list_builder.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

// $0107FA: the WorkList of every used slot of the current army.
void build_army_unit_list()
{
    unit_menus::build_unit_list<0x01081A, 0x010826, 0x010832>([] {
        cmpi_b(0xFF, ind(0));
        return !bcc(EQ);
    });
}

// $010834: the WorkList of the army's units on the map that may still act and are not aboard.
void build_ready_unit_list()
{
    unit_menus::build_unit_list<0x010854, 0x010870, 0x01087C>([] {
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc(CC))
            return false;
        btst(imm(7), disp(0, unit::STATUS));
        if (bcc(NE))
            return false;
        btst(imm(4), disp(0, unit::STATUS));
        return !bcc(NE);
    });
}

// $01087E: orders the WorkList by the kind byte and then the type of each entry's unit.
void sort_unit_list()
{
    movea_l(ram(CURRENT_ARMY), 4);
    movea_l(disp(4, army::FIRST_UNIT), 2);
    move_w(ram(WORK_LIST_COUNT), dn(7));
    lea(ram(WORK_LIST_ENTRIES), 6);
    lea(absl(unit_type::TABLE), 3);
    subq_w(1, dn(7));
    // Mend: an empty list is not sorted (its counts would start from 65,535).
    if (d_w(7) == 0xFFFF)
        KIT_RTS();
    do {
        at(0x010896);
        move_w(dn(7), dn(6));
        do {
            at(0x010898);
            move_w(dn(7), dn(5));
            mulu(imm(6), 5);
            move_w(dn(6), dn(4));
            mulu(imm(6), 4);
            movea_l(index(6, 2, xd_w(5)), 5);
            movea_l(index(6, 2, xd_w(4)), 4);
            move_w(disp(5, unit::TYPE), dn(3));
            mulu(imm(unit_type::SIZE), 3);
            move_w(disp(4, unit::TYPE), dn(2));
            mulu(imm(unit_type::SIZE), 2);
            move_b(index(3, unit_type::KIND, xd_w(3)), dn(0));
            cmp_b(index(3, unit_type::KIND, xd_w(2)), 0);
            if (bcc(CS))
                goto exchange;
            if (bcc(HI))
                goto next;
            move_w(disp(5, unit::TYPE), dn(0));
            cmp_w(disp(4, unit::TYPE), 0);
            if (bcc(CC))
                goto next;
        exchange:
            at(0x0108D2);
            move_w(index(6, 0, xd_w(5)), dn(0));
            move_w(index(6, 0, xd_w(4)), index(6, 0, xd_w(5)));
            move_w(dn(0), index(6, 0, xd_w(4)));
            move_l(index(6, 2, xd_w(5)), dn(0));
            move_l(index(6, 2, xd_w(4)), index(6, 2, xd_w(5)));
            move_l(dn(0), index(6, 2, xd_w(4)));
        next:
            at(0x0108EE);
        } while (dbf(6));
    } while (dbf(7));
    KIT_RTS();
}

// $010674: starts the full-screen list window (patterns, palette, font copy) and draws it.
void open_unit_list_window()
{
    KIT_CALL(0x010674, bsr_w, 0x00A138); // screen_reset
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x0104FF11), absl(MENU_WINDOW_POSITION));
    move_l(imm(0x4BA00000), absl(0xC00004));
    lea(absl(LIST_WINDOW_PATTERNS), 0);
    KIT_CALL(0x010696, jsr(EA_ABSW), 0x005B1E); // decomp_art_to_vram
    lea(absl(LIST_WINDOW_PALETTE), 0);
    KIT_CALL(0x0106A0, jsr(EA_ABSL), 0x008284); // load_palette_table
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    lea(absl(SMALL_FONT), 6);
    move_w(imm(0x0547), dn(3));
    move_w(imm(0x1C40), dn(0));
    move_b(imm(14), ram(GLYPH_PAPER));
    KIT_CALL(0x0106C0, jsr(EA_ABSL), 0x00820C); // glyph_to_vram
    move_b(imm(13), ram(GLYPH_PAPER));
    KIT_TAIL(0x0106CC); // draw_unit_list_window
}

// $0106CC: the list window's frame and headings, and its menu over the WorkList.
void draw_unit_list_window()
{
    move_l(imm(0x0104FF11), absl(MENU_WINDOW_POSITION));
    lea(absl(LIST_WINDOW_MAP), 0);
    lea(absl(PLANE_A), 1);
    move_w(imm(0x805D), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    KIT_CALL(0x0106EA, jsr(EA_ABSL), 0x00829A); // unpack_tilemap_rect
    lea(absl(PLANE_A + 0x102), 1);
    lea(absl(LIST_HEADINGS), 0);
    // Ten headings; the cells left empty between them.
    static constexpr uint8_t gaps[9] = {2, 2, 6, 6, 4, 4, 2, 2, 2};
    KIT_CALL(0x0106FC, jsr(EA_ABSL), 0x008104); // print_pstring_tiles
    for (uint32_t k = 0; k < 9; ++k) {
        addq_w(gaps[k], an(1));
        KIT_CALL(0x010704 + 8 * k, jsr(EA_ABSL), 0x008104);
    }
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(0x0001), ram(MENU_COLUMN_STEP));
    lea(absl(UNIT_LIST_ITEMS), 0);
    KIT_CALL(0x010762, jsr(EA_ABSW), 0x007C4E); // menu_build
    KIT_CALL(0x010766, jsr(EA_ABSW), 0x007D5E); // menu_clear_list_pointer
    KIT_RTS();
}

// $010778: the list-choice menu over the list window; a chosen item's handler rebuilds the list.
void show_list_choice_menu()
{
    lea(absl(CHOICE_WINDOW_MAP), 0);
    lea(absl(PLANE_A + 0x82), 1);
    move_w(imm(0x805D), dn(0));
    moveq(9, 1);
    moveq(12, 2);
    KIT_CALL(0x01078C, jsr(EA_ABSL), 0x00829A); // unpack_tilemap_rect
    move_w(imm(0x807C), ram(TEXT_TILE_WORD));
    lea(absl(CHOICE_TITLE), 0);
    lea(absl(PLANE_A + 0x104), 1);
    KIT_CALL(0x0107A4, jsr(EA_ABSL), 0x008166); // print_pstring_big
    move_w(absl(TEXT_TILE_WORD), absl(MENU_TILE_WORD));
    move_w(imm(0x0003), ram(MENU_COLUMN_STEP));
    move_l(imm(0x02051F12), ram(MENU_WINDOW_POSITION));
    lea(absl(CHOICE_ITEMS), 0);
    KIT_CALL(0x0107C8, jsr(EA_ABSW), 0x007C4E); // menu_build
    KIT_CALL(0x0107CC, jsr(EA_ABSW), 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x0107D0, jsr(EA_ABSW), 0x007D64); // menu_run
    if (!bcc(EQ))
        KIT_CALL_COMPUTED(0x0107D6, jsr(EA_IND), m68k_regs.a[0]);
    at(0x0107D8);
    KIT_RTS();
}
