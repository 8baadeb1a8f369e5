// The army site list screen: the current army's sites with their values and total; a chosen
// site is brought into the map view.
#include "game/kit/kit.h"
#include "game/unit_menus/menus_kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

namespace {
constexpr uint32_t PRINT_PSTRING_TILES = 0x008104;
constexpr uint32_t PRINT_NUMBER = 0x0082C0;
constexpr uint32_t SITE_HEADINGS = 0x0EF543; // three texts, one after the other

// One pass over the map: the sites whose terrain-table byte is the army's number plus `kind`
// ($A0 or $80) appended to the WorkList, their bytes added to D0.
template <uint32_t LOOP, uint32_t NEXT>
void site_pass(uint8_t kind_offset, bool add, unsigned& listed)
{
    lea(absl(MAP_CELLS), 0);
    lea(absl(SITE_VALUES), 3);
    move_w(imm(4095), dn(7));
    do {
        at(LOOP);
        move_b(postinc(0), dn(6));
        if (bcc(MI))
            goto next;
        andi_w(0x007F, dn(6));
        lea(absl(TERRAIN_SITE_TABLE), 4);
        move_b(index(4, 0, xd_w(6)), dn(5));
        if (bcc(EQ))
            goto next;
        moveq(0, 2);
        move_b(postinc(3), dn(2));
        move_b(absl(CURRENT_ARMY_NUMBER), dn(4));
        if (add)
            addi_b(kind_offset, dn(4));
        else
            subi_b(kind_offset, dn(4));
        cmp_b(dn(4), 5);
        if (bcc(NE))
            goto next;
        // Mend: the list stops at the room the menu's entry table has below the WorkList.
        if (listed < SITE_LIST_ROOM) {
            move_w(imm(4095), dn(3));
            sub_w(dn(7), dn(3));
            move_w(dn(3), dn(1));
            andi_b(63, dn(1));
            lsr_w(6, 3);
            andi_b(63, dn(3));
            move_b(dn(1), postinc(6));
            move_b(dn(3), postinc(6));
            move_w(dn(2), postinc(6));
            addq_w(1, ind(5));
            add_l(dn(2), dn(0));
            ++listed;
        }
    next:
        at(NEXT);
    } while (dbf(7));
}

// The three column headings from A1.
template <uint32_t SITE>
bool site_headings()
{
    lea(absl(SITE_HEADINGS), 0);
    MENUS_CALL_OR_LEAVE(SITE, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    addq_w(2, an(1));
    MENUS_CALL_OR_LEAVE(SITE + 8, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    addq_w(6, an(1));
    MENUS_CALL_OR_LEAVE(SITE + 16, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    return false;
}
} // namespace

// $010280: the army site list screen.
void show_army_site_list()
{
    KIT_CALL(0x010280, bsr_w, 0x00A138); // screen_reset
    clr_b(absl(DISPLAY_READY));
    move_l(imm(0x0207FF13), absl(MENU_WINDOW_POSITION));
    move_l(imm(0x43A00000), absl(0xC00004));
    lea(absl(LIST_WINDOW_PATTERNS), 0);
    KIT_CALL(0x0102A4, jsr(EA_ABSW), 0x005B1E); // decomp_art_to_vram
    lea(absl(0x0C794C), 0);
    KIT_CALL(0x0102AE, jsr(EA_ABSL), 0x008284); // load_palette_table
    move_w(imm(0x8607), absl(TEXT_BASE_WORD));
    lea(absl(0x0C6888), 0);
    lea(ram(PLANE_A), 1);
    move_w(imm(0x801D), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    KIT_CALL(0x0102CE, jsr(EA_ABSL), 0x00829A); // unpack_tilemap_rect
    move_b(imm(1), absl(DISPLAY_READY));
    lea(ram(WORK_LIST), 5);
    lea(ram(WORK_LIST_ENTRIES), 6);
    move_w(imm(4), disp(5, 2));
    clr_w(ind(5));
    moveq(0, 0);
    // The army's first kind of site, then the second, each in map order.
    unsigned listed = 0;
    site_pass<0x0102FE, 0x010340>(0x60, false, listed);
    site_pass<0x010354, 0x010396>(0x80, true, listed);
    move_w(imm(0x804F), ram(TEXT_TILE_WORD));
    move_l(dn(0), dn(1));
    lea(ram(PLANE_A + 0x134), 1);
    moveq(4, 3);
    KIT_CALL(0x0103A8, jsr(EA_ABSL), 0x0083AC); // print_number_big
    lea(absl(0x0EF536), 0);
    lea(ram(PLANE_A + 0x110), 1);
    KIT_CALL(0x0103B8, jsr(EA_ABSL), 0x008166); // print_pstring_big
    lea(ram(PLANE_A + 0x286), 1);
    if (site_headings<0x0103C8>())
        return;
    lea(ram(PLANE_A + 0x2AC), 1);
    if (site_headings<0x0103E8>())
        return;
    move_w(imm(2), ram(MENU_PER_ROW));
    move_w(imm(0x1301), ram(MENU_COLUMN_STEP));
    lea(pcdisp(0x01043C), 0);
    KIT_CALL(0x01040E, jsr(EA_ABSW), 0x007C4E); // menu_build
    KIT_CALL(0x010412, jsr(EA_ABSW), 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x010416, jsr(EA_ABSW), 0x007D64); // menu_run
    if (!bcc(NE)) {
        clr_b(ram(MENU_OBJECT_ACTIVE));
        KIT_CALL(0x010420, bsr_w, 0x009F38); // map_screen_setup
        KIT_RTS();
    }
    // A site chosen: the map back and the view on the site's cell.
    at(0x010426);
    clr_b(ram(MENU_OBJECT_ACTIVE));
    move_l(an(1), predec(7));
    KIT_CALL(0x01042C, bsr_w, 0x009F38); // map_screen_setup
    movea_l(postinc(7), 1);
    move_b(ind(1), dn(1));
    move_b(disp(1, 1), dn(2));
    bra_w();
    KIT_TAIL(0x00909C); // view_show_cell
}

// $010448: one entry of the site list: column, row, value and the cell's terrain name.
void draw_site_list_row()
{
    cmpa_l(dn(0), 2);
    if (!bcc(NE)) {
        move_b(imm(1), absl(TEXT_MODE));
        move_w(imm(0x80BF), absl(TEXT_TILE_WORD));
    }
    at(0x01045C);
    move_l(dn(0), dn(6));
    addi_l(0x1BE0, dn(6));
    divu(imm(14), 6, 0x010464);
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    btst(imm(0), dn(6));
    if (!bcc(EQ))
        move_w(imm(0xC607), ram(TEXT_BASE_WORD));
    at(0x01047A);
    move_l(an(0), dn(1));
    if (!bcc(NE)) {
        // A blank row.
        lea(absl(0x0EF08F), 0);
        KIT_CALL(0x010484, jsr(EA_ABSL), PRINT_PSTRING_TILES);
        lea(absl(0x0EF08F), 0);
        KIT_CALL(0x010490, jsr(EA_ABSL), PRINT_PSTRING_TILES);
        addq_w(2, an(1));
        lea(absl(0x0EF08B), 0);
        KIT_CALL(0x01049E, jsr(EA_ABSL), PRINT_PSTRING_TILES);
        addq_w(2, an(1));
        lea(absl(0x0EF082), 0);
        KIT_CALL(0x0104AC, jsr(EA_ABSL), PRINT_PSTRING_TILES);
        bra();
    } else {
        at(0x0104B4);
        move_l(an(1), absl(TEXT_END));
        moveq(0, 1);
        move_b(ind(0), dn(1));
        moveq(1, 3);
        KIT_CALL(0x0104C0, jsr(EA_ABSL), PRINT_NUMBER);
        // The map row one palette line further.
        ori_w(0x2000, ram(TEXT_BASE_WORD));
        moveq(0, 1);
        move_b(disp(0, 1), dn(1));
        moveq(1, 3);
        KIT_CALL(0x0104D4, jsr(EA_ABSL), PRINT_NUMBER);
        eori_w(0x2000, ram(TEXT_BASE_WORD));
        addq_w(2, an(1));
        moveq(0, 1);
        move_w(disp(0, 2), dn(1));
        moveq(2, 3);
        KIT_CALL(0x0104EA, jsr(EA_ABSL), PRINT_NUMBER);
        addq_w(2, an(1));
        move_b(ind(0), dn(1));
        move_b(disp(0, 1), dn(2));
        KIT_CALL(0x0104F8, bsr_w, 0x009CAE); // table_text_print
    }
    at(0x0104FC);
    clr_b(ram(TEXT_MODE));
    KIT_RTS();
}
