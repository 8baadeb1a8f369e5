// The unit list row and its value printers: kind codes, the experience mark and the cargo slots.
#include "game/kit/kit.h"
#include "game/unit_menus/menus_kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

namespace {
constexpr uint32_t PRINT_NUMBER = 0x0082C0;
constexpr uint32_t PRINT_PSTRING_TILES = 0x008104;
constexpr uint32_t PRINT_TILES_COUNT = 0x008108;
constexpr uint32_t OFF_MAP_POSITION = 0x0EF1F7;

// The palette of the next field: priority and palette 1 ($A0) or 3 ($E0) in the base word.
void field_palette(uint8_t bits)
{
    andi_b(0x9F, ram(TEXT_BASE_WORD));
    ori_b(bits, ram(TEXT_BASE_WORD));
}

// A two-cell position field: the unit's byte at `offset`, or the off-map text.
template <uint32_t SITE_NUMBER, uint32_t SITE_TEXT, uint32_t TEXT, uint32_t AFTER>
bool position_field(int16_t offset)
{
    addq_w(2, an(1));
    cmpi_b(unit::ROW_FREE, ind(6));
    if (!bcc(EQ)) {
        moveq(0, 1);
        move_b(offset ? disp(6, offset) : ind(6), dn(1));
        moveq(1, 3);
        MENUS_CALL_OR_LEAVE(SITE_NUMBER, jsr(EA_ABSL), PRINT_NUMBER);
        bra();
    } else {
        at(TEXT);
        lea(absl(OFF_MAP_POSITION), 0);
        MENUS_CALL_OR_LEAVE(SITE_TEXT, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    }
    at(AFTER);
    return false;
}

// One or two characters of the code table entry D0.b (D7 = characters - 1).
template <uint32_t SITE>
void print_code(int8_t last)
{
    move_l(an(0), predec(7));
    andi_w(0x00FF, dn(0));
    add_w(dn(0), dn(0));
    lea(absl(KIND_CODES), 0);
    adda_w(dn(0), 0);
    moveq(last, 7);
    KIT_CALL(SITE, jsr(EA_ABSL), PRINT_TILES_COUNT);
    movea_l(postinc(7), 0);
    KIT_RTS();
}
} // namespace

// $0108F8: one row of the unit list for the WorkList entry at A0, at A1; the cursor's row also
// draws the unit's detail block.
void draw_unit_list_row()
{
    movea_l(disp(0, 2), 6);
    move_w(disp(6, unit::TYPE), dn(6));
    mulu(imm(unit_type::SIZE), 6);
    lea(absl(unit_type::TABLE), 5);
    adda_l(dn(6), 5);
    move_l(an(6), absl(CURRENT_UNIT));
    move_l(an(5), absl(CURRENT_UNIT_TYPE));
    cmpa_l(dn(0), 2);
    if (!bcc(NE)) {
        movem_l_to(static_cast<uint16_t>(D(0, 0) | A(0, 2) | A(6, 6)), predec(7));
        KIT_CALL(0x010920, bsr_w, 0x00CA90); // unit_context_load
        lea(ram(PLANE_A + 0xB04), 1);
        KIT_CALL(0x010928, bsr_w, 0x00C7DA); // panel_numbers_draw
        movem_l_from(postinc(7), static_cast<uint16_t>(D(0, 0) | A(0, 2) | A(6, 6)));
        move_b(imm(1), absl(TEXT_MODE));
        move_w(imm(0x80BC), absl(TEXT_TILE_WORD));
        move_w(imm(0x0D0C), absl(GLYPH_INK));
    }
    // Rows alternate between two base words by the entry's index.
    at(0x010948);
    move_l(dn(0), dn(6));
    addi_l(0x1BE0, dn(6));
    divu(imm(14), 6, 0x010950);
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    btst(imm(0), dn(6));
    if (!bcc(EQ))
        move_w(imm(0x80E2), ram(TEXT_BASE_WORD));
    at(0x010966);
    move_l(an(1), absl(TEXT_END));
    // Number, kind code, experience mark, name.
    moveq(0, 1);
    move_w(ind(0), dn(1));
    moveq(1, 3);
    KIT_CALL(0x010972, jsr(EA_ABSL), PRINT_NUMBER);
    addq_w(2, an(1));
    move_b(disp(5, unit_type::KIND), dn(0));
    KIT_CALL(0x01097E, bsr_w, 0x010AF2); // print_value_0EF093
    addq_w(2, an(1));
    move_b(disp(6, unit::EXPERIENCE), dn(0));
    KIT_CALL(0x010988, bsr_w, 0x010B0E); // print_experience_mark
    addq_w(2, an(1));
    movea_l(absl(CURRENT_UNIT_TYPE), 0);
    KIT_CALL(0x010994, jsr(EA_ABSL), 0x008124); // print_8char_tiles
    // Strength: below 3 palette 1, below 5 palette 3.
    addq_w(2, an(1));
    moveq(0, 1);
    move_b(disp(6, unit::STATUS), dn(1));
    andi_b(unit::STATUS_STRENGTH, dn(1));
    cmpi_b(3, dn(1));
    if (!bcc(CC)) {
        field_palette(0xA0);
        bra();
    } else {
        at(0x0109BA);
        cmpi_b(5, dn(1));
        if (!bcc(CC))
            field_palette(0xE0);
    }
    at(0x0109CC);
    moveq(1, 3);
    KIT_CALL(0x0109CE, jsr(EA_ABSL), PRINT_NUMBER);
    field_palette(0x80);
    // Column and row.
    if (position_field<0x0109F0, 0x0109FE, 0x0109F8, 0x010A04>(unit::COLUMN))
        return;
    if (position_field<0x010A12, 0x010A20, 0x010A1A, 0x010A26>(unit::ROW))
        return;
    // Byte +5 against a fifth and a third of the type's byte +12.
    addq_w(2, an(1));
    moveq(0, 1);
    move_b(disp(6, unit::SUPPLY), dn(1));
    moveq(0, 0);
    move_b(disp(5, unit_type::FULL_SUPPLY), dn(0));
    divu(imm(5), 0, 0x010A34);
    cmp_b(dn(0), 1);
    if (!bcc(CC)) {
        field_palette(0xA0);
        bra();
    } else {
        at(0x010A4A);
        moveq(0, 0);
        move_b(disp(5, unit_type::FULL_SUPPLY), dn(0));
        divu(imm(3), 0, 0x010A50);
        cmp_b(dn(0), 1);
        if (!bcc(CC))
            field_palette(0xE0);
    }
    at(0x010A64);
    moveq(2, 3);
    KIT_CALL(0x010A66, jsr(EA_ABSL), PRINT_NUMBER);
    field_palette(0x80);
    addq_w(2, an(1));
    KIT_CALL(0x010A7A, bsr_w, 0x010B62); // print_cargo_slots
    // Status: off the map, aboard, acted, serviced, else ready.
    addq_w(2, an(1));
    cmpi_b(unit::ROW_FREE, ind(6));
    if (bcc(EQ))
        goto off_map;
    btst(imm(4), disp(6, unit::STATUS));
    if (bcc(NE))
        goto aboard;
    btst(imm(7), disp(6, unit::STATUS));
    if (bcc(NE))
        goto acted;
    btst(imm(6), disp(6, unit::STATUS));
    if (bcc(NE))
        goto serviced;
    lea(absl(0x0EF1EF), 0);
    bra();
    goto print_status;
off_map:
    at(0x010AA6);
    lea(absl(0x0EF1F3), 0);
    bra();
    goto print_status;
aboard:
    at(0x010AAE);
    lea(absl(0x0EF1DF), 0);
    bra();
    goto print_status;
acted:
    at(0x010AB6);
    lea(absl(0x0EF1E7), 0);
    bra();
    goto print_status;
serviced:
    at(0x010ABE);
    lea(absl(0x0EF1E3), 0);
print_status:
    at(0x010AC4);
    KIT_CALL(0x010AC4, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    clr_b(ram(TEXT_MODE));
    KIT_RTS();
}

// $010AD6: the first character of the code of kind D0.b at A1.
void print_char_0EF093() { print_code<0x010AE8>(0); }

// $010AF2: both characters of the code of kind D0.b at A1.
void print_value_0EF093() { print_code<0x010B04>(1); }

// $010B0E: the experience mark of D0.b, one of six characters in bands of 50.
void print_experience_mark()
{
    static constexpr uint8_t bands[5] = {50, 100, 150, 200, 250};
    static constexpr uint32_t next[5] = {0x010B1C, 0x010B2A, 0x010B38, 0x010B46, 0x010B54};
    int band = 0;
    for (; band < 5; ++band) {
        cmpi_b(bands[band], dn(0));
        if (!bcc(CC)) {
            lea(absl(EXPERIENCE_MARKS + static_cast<uint32_t>(band)), 0);
            bra();
            break;
        }
        at(next[band]);
    }
    if (band == 5)
        lea(absl(EXPERIENCE_MARKS + 5), 0);
    at(0x010B5A);
    moveq(0, 7);
    jmp(absl(PRINT_TILES_COUNT));
    KIT_TAIL(PRINT_TILES_COUNT);
}

// $010B62: the four cargo slots of the unit at A6, at A1.
void print_cargo_slots()
{
    for (int16_t n = 0; n < 3; ++n) {
        move_b(disp(6, static_cast<int16_t>(unit::CARGO + n)), dn(0));
        KIT_CALL(0x010B66 + 8 * static_cast<uint32_t>(n), bsr_w, 0x010B82); // print_cargo_slot
    }
    move_b(disp(6, unit::CARGO + 3), dn(0));
    bra_w();
    KIT_TAIL(0x010B82);
}

// $010B82: one cargo slot D0.b: the empty text, or the first character of the carried unit's code.
void print_cargo_slot()
{
    btst(imm(7), dn(0));
    if (!bcc(EQ)) {
        lea(absl(EMPTY_CARGO), 0);
        KIT_CALL(0x010B8E, jsr(EA_ABSL), PRINT_PSTRING_TILES);
        KIT_RTS();
    }
    at(0x010B96);
    andi_w(0x007F, dn(0));
    movea_l(ram(CURRENT_ARMY), 4);
    movea_l(disp(4, army::FIRST_UNIT), 0);
    mulu(imm(unit::SIZE), 0);
    move_w(index(0, unit::TYPE, xd_w(0)), dn(6));
    mulu(imm(unit_type::SIZE), 6);
    lea(absl(unit_type::TABLE), 0);
    adda_l(dn(6), 0);
    move_b(disp(0, unit_type::KIND), dn(0));
    KIT_CALL(0x010BBA, bsr_w, 0x010AD6); // print_char_0EF093
    KIT_RTS();
}
