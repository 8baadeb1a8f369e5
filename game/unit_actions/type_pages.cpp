// The unit-type data page: the type's name, kind, class, picture, numbers and capacity digits on
// a full screen, and the table of its four weapons.
#include "game/unit_actions/unit_actions_ram.h"
#include "game/unit_actions/unit_actions_routines.h"

using namespace kit;
using namespace unit_actions_ram;

namespace {
constexpr uint32_t BACKGROUND_ART = 0x03B02C;
constexpr uint32_t PLANE_A_MAP = 0x03C0F0;
constexpr uint32_t PLANE_B_MAP = 0x0C7A30;
constexpr uint32_t PAGE_PALETTE = 0x0C76C0;
constexpr uint32_t KIND_NAMES = 0x0237C6;  // 7 bytes a unit kind
constexpr uint32_t CLASS_NAMES = 0x02376A; // 4 bytes a movement class
constexpr uint32_t HEADINGS_1 = 0x0EF32A;
constexpr uint32_t HEADINGS_2 = 0x0EF33C;
constexpr uint16_t BIG_TILE_WORD = 0x8148;
constexpr uint16_t PAGE_FONT_WORD = 0xC607;
constexpr uint16_t MAP_FONT_WORD = 0xE607;
constexpr uint32_t VRAM_WRITE_03A0 = 0x43A00000;

// A number of the type record at (row, column) of plane A, in big characters.
constexpr uint32_t cell(unsigned row, unsigned column) { return PLANE_A + 128 * row + 2 * column; }

// One capacity digit: field D1 AND 7 at `at`; a 0 moves the two label cells to its left to
// another palette line first.
inline void capacity_digit(uint32_t site)
{
    andi_l(7, dn(1));
    if (!bcc(NE)) {
        ori_b(0x40, disp(1, -4));
        ori_b(0x40, disp(1, -2));
    }
    at(site);
    KIT_CALL(site, bsr_w, 0x0082D8); // print_number_tiles
}
} // namespace

// $00CC70: the data page, then the map screen again and the command dispatch.
void type_info_entry()
{
    KIT_CALL(0x00CC70, bsr_w, 0x00CC7C); // type_info_screen
    KIT_CALL(0x00CC74, bsr_w, 0x009F38); // map_screen_setup
    bra_w();
    KIT_TAIL(0x00A638); // cursor_state_dispatch
}

// $00CC7C: the data page of the type at $FFCD10 until A, B or C is pressed.
void type_info_screen()
{
    KIT_CALL(0x00CC7C, bsr_w, 0x00A138); // screen_reset
    clr_b(w(DISPLAY_READY));
    move_l(imm(0x0000FFFF), w(MENU_WINDOW_POSITION));
    move_l(imm(VRAM_WRITE_03A0), l(0xC00004));
    lea(l(BACKGROUND_ART), 0);
    KIT_CALL(0x00CC9C, bsr_w, 0x005B1E); // decomp_art_to_vram
    lea(l(PLANE_A_MAP), 0);
    lea(l(PLANE_A), 1);
    move_w(imm(0x801D), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    KIT_CALL(0x00CCB4, bsr_w, 0x00829A); // unpack_tilemap_rect
    lea(l(PLANE_B_MAP), 0);
    lea(l(PLANE_B), 1);
    move_w(imm(0x401D), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    KIT_CALL(0x00CCCC, bsr_w, 0x00829A);
    lea(l(cell(6, 4)), 1);
    movea_l(w(CURRENT_UNIT_TYPE), 0);
    KIT_CALL(0x00CCDA, bsr_w, 0x00F3E8); // reset_scene_animation
    move_w(imm(BIG_TILE_WORD), w(TEXT_TILE_WORD));
    move_w(imm(PAGE_FONT_WORD), w(TEXT_BASE_WORD));
    clr_b(w(MAP_CURSOR_ACTIVE));
    lea(l(PAGE_PALETTE), 0);
    KIT_CALL(0x00CCF4, bsr_w, 0x008284); // load_palette_table
    movea_l(w(CURRENT_UNIT_TYPE), 0);
    lea(l(cell(2, 2)), 1);
    moveq(7, 7);
    KIT_CALL(0x00CD04, bsr_w, 0x00816A); // print_pstring_big_body
    lea(l(cell(5, 20)), 1);
    movea_l(w(CURRENT_UNIT_TYPE), 6);
    moveq(0, 6);
    move_b(disp(6, unit_type::KIND), dn(6));
    mulu(imm(7), 6);
    lea(l(KIND_NAMES), 0);
    adda_w(dn(6), 0);
    KIT_CALL(0x00CD24, bsr_w, 0x008166); // print_pstring_big
    lea(l(cell(8, 20)), 1);
    lea(l(0x0EF2B5), 0);
    KIT_CALL(0x00CD34, bsr_w, 0x008166);
    // Two rows of three labels, each following the one before.
    uint32_t site = 0x00CD38;
    for (uint32_t row_cell : {cell(12, 2), cell(15, 2)}) {
        lea(l(row_cell), 1);
        lea(l(row_cell == cell(12, 2) ? 0x0EF30A : 0x0EF31A), 0);
        site += 12;
        KIT_CALL(site, bsr_w, 0x008166);
        adda_w(imm(18), 1);
        site += 8;
        KIT_CALL(site, bsr_w, 0x008166);
        adda_w(imm(14), 1);
        site += 8;
        KIT_CALL(site, bsr_w, 0x008166);
        site += 4;
    }
    lea(l(cell(2, 27)), 1);
    lea(l(0x0EF18D), 0);
    KIT_CALL(0x00CD84, bsr_w, 0x008166);
    lea(l(cell(15, 37)), 1);
    lea(l(0x0EF18B), 0);
    KIT_CALL(0x00CD94, bsr_w, 0x008166);
    // Six numbers of the type record.
    movea_l(w(CURRENT_UNIT_TYPE), 0);
    move_b(disp(0, unit_type::STRENGTH_SIGHT), dn(1));
    andi_l(0xF, dn(1));
    lea(l(cell(2, 23)), 1);
    moveq(1, 3);
    KIT_CALL(0x00CDAE, bsr_w, 0x0083AC); // print_number_big
    struct Number {
        int16_t field;
        uint32_t at;
        int8_t width;
    };
    const Number numbers[] = {{unit_type::REACH, cell(12, 9), 1},
                              {unit_type::FULL_SUPPLY, cell(15, 7), 2},
                              {9, cell(12, 22), 1},
                              {10, cell(15, 22), 1}};
    site = 0x00CDB2;
    for (const Number& n : numbers) {
        movea_l(w(CURRENT_UNIT_TYPE), 0);
        moveq(0, 1);
        move_b(disp(0, n.field), dn(1));
        lea(l(n.at), 1);
        moveq(n.width, 3);
        site += 18;
        KIT_CALL(site, bsr_w, 0x0083AC);
        site += 4;
    }
    movea_l(w(CURRENT_UNIT_TYPE), 0);
    move_b(disp(0, unit_type::STRENGTH_SIGHT), dn(1));
    lsr_b(4, 1);
    andi_l(0xF, dn(1));
    lea(l(cell(15, 33)), 1);
    moveq(1, 3);
    KIT_CALL(0x00CE22, bsr_w, 0x0083AC);
    // The movement class's name.
    movea_l(w(CURRENT_UNIT_TYPE), 0);
    moveq(0, 1);
    move_b(disp(0, unit_type::MOVE_CLASS), dn(1));
    lsl_w(2, 1);
    lea(l(CLASS_NAMES), 0);
    adda_w(dn(1), 0);
    lea(l(cell(12, 33)), 1);
    KIT_CALL(0x00CE40, bsr_w, 0x008166);
    // The five capacity digits: the field's bits by a word or byte read and a shift.
    struct Digit {
        uint32_t at;
        bool byte;
        int shift_size;
        unsigned shift;
    };
    const Digit digits[] = {{cell(8, 27), false, W, 0}, {cell(8, 31), true, W, 4}, {cell(8, 35), true, B, 1},
                            {cell(9, 27), false, W, 6}, {cell(9, 31), false, W, 3}};
    site = 0x00CE44;
    for (const Digit& g : digits) {
        movea_l(w(CURRENT_UNIT_TYPE), 0);
        lea(l(g.at), 1);
        if (g.byte)
            move_b(disp(0, unit_type::CAPACITY), dn(1));
        else
            move_w(disp(0, unit_type::CAPACITY), dn(1));
        if (g.shift)
            g.shift_size == W ? lsr_w(g.shift, 1) : lsr_b(g.shift, 1);
        site += 34 + (g.shift ? 2 : 0);
        capacity_digit(site);
        site += 4;
    }
    KIT_CALL(0x00CF0A, bsr_w, 0x00CF2A); // type_info_page2_draw
    move_b(imm(1), w(DISPLAY_READY));
    KIT_CALL(0x00CF14, bsr_w, 0x0084B8); // wait_button
    move_w(imm(MAP_FONT_WORD), w(TEXT_BASE_WORD));
    KIT_RTS();
}

// $00CF2A: the weapons table of the type at $FFCD10: two heading rows, then for each weapon slot
// its name and eight values.
void type_info_page2_draw()
{
    // Heading rows: a gap of two cells after each of the first four, of one after the next three.
    uint32_t site = 0x00CF36;
    for (uint32_t row : {0xFF8996u, 0xFF8A96u}) {
        lea(l(row), 1);
        lea(l(row == 0xFF8996u ? HEADINGS_1 : HEADINGS_2), 0);
        for (int n = 0; n < 8; ++n) {
            KIT_CALL(site, bsr_w, 0x008166); // print_pstring_big
            site += 4;
            if (n < 7) {
                addq_l(n < 4 ? 4 : 2, an(1));
                site += 2;
            }
        }
        site += 12;
    }
    move_l(imm(0xFF8B82), w(PANEL_ROW));
    moveq(0, 0);
    do {
        at(0x00CFA8);
        move_w(dn(0), predec(7));
        movea_l(w(PANEL_ROW), 1);
        KIT_CALL(0x00CFAE, bsr_w, 0x00CA50); // weapon_slot_name_print
        site = 0x00CFB2;
        for (int16_t k = 2; k <= 6; ++k) {
            addq_l(2, an(1));
            moveq(0, 1);
            move_b(disp(2, k), dn(1));
            moveq(2, 3);
            site += 10;
            KIT_CALL(site, bsr_w, 0x0082C0); // print_number
            site += 4;
        }
        // Range in cells, then the strike power (ten times for a range of 2 or more).
        addq_l(2, an(1));
        move_b(disp(2, 9), dn(1));
        lsr_b(4, 1);
        andi_l(0xF, dn(1));
        move_w(dn(1), predec(7));
        moveq(1, 3);
        KIT_CALL(0x00D00A, bsr_w, 0x0082C0);
        addq_l(2, an(1));
        move_b(disp(2, 9), dn(1));
        andi_l(0xF, dn(1));
        move_w(postinc(7), dn(6));
        cmpi_b(2, dn(6));
        if (!bcc(CS))
            mulu(imm(10), 1);
        at(0x00D026);
        moveq(1, 3);
        KIT_CALL(0x00D028, bsr_w, 0x0082C0);
        // The full ammunition of the unit's supply option.
        addq_l(2, an(1));
        movea_l(w(CURRENT_UNIT), 6);
        move_b(disp(6, unit::FLAGS), dn(6));
        lsr_b(5, 6);
        andi_l(3, dn(6));
        moveq(0, 1);
        move_b(index(2, 10, xd_w(6)), dn(1));
        moveq(1, 3);
        KIT_CALL(0x00D046, bsr_w, 0x0082C0);
        move_w(postinc(7), dn(0));
        addq_l(1, dn(0));
        addi_l(128, w(PANEL_ROW));
        cmpi_b(4, dn(0));
    } while (bcc_w(NE));
    KIT_RTS();
}
