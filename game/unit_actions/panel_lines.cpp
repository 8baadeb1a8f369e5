// The unit section of the status panel: type, strength, movement left, supply, the weapons with
// their ammunition and the units aboard; and one row of the carried-units list.
#include "game/unit_actions/unit_actions_ram.h"
#include "game/unit_actions/unit_actions_routines.h"

using namespace kit;
using namespace unit_actions_ram;

namespace {

constexpr uint32_t FRAME_MAP = 0x039868;
constexpr uint16_t FRAME_BASE_WORD = 0xA6B0;
constexpr uint16_t SECTION_TILE_WORD = 0xE0DC;
constexpr uint16_t BLANK_WORD = 0x861B;
constexpr uint16_t LIST_ROW_TILE_WORD = 0xE021;
constexpr uint32_t STRENGTH_LABEL = 0x0EF18D;
constexpr uint32_t MOVEMENT_LABEL = 0x0EF19B;
constexpr uint32_t SUPPLY_LABEL = 0x0EF1A0;
constexpr uint16_t PALETTE_CLEAR = 0x9FFF;
constexpr uint16_t PALETTE_LINE_1 = 0x2000;
constexpr uint16_t PALETTE_LINE_3 = 0x6000;

// The next rendered value in palette line `line`, as glyph tiles. `mode` is the form of the
// text-mode write.
inline void colour_value(uint16_t line, Ea mode)
{
    andi_w(PALETTE_CLEAR, w(TEXT_TILE_WORD));
    ori_w(line, w(TEXT_TILE_WORD));
    move_b(imm(1), mode);
}

} // namespace

// $00C7B4: the unit section's panel frame, then the section itself (unless a computer army
// plays unseen).
void status_panel_frame_draw_alt()
{
    tst_b(w(CPU_TURN_DISPLAY));
    if (!bcc(EQ))
        KIT_RTS();
    at(0x00C7BC);
    lea(l(FRAME_MAP), 0);
    move_w(imm(FRAME_BASE_WORD), dn(0));
    moveq(37, 1);
    moveq(5, 2);
    lea(w(PANEL_FRAME_AT), 1);
    KIT_CALL(0x00C7CE, jsr(EA_ABSL), 0x00829A); // unpack_tilemap_rect
    lea(l(PANEL_SECTION_AT), 1);
    KIT_TAIL(0x00C7DA); // panel_numbers_draw
}

// $00C7DA: the unit section from the position at A1: the unit lines, four weapon rows and the
// units aboard.
void panel_numbers_draw()
{
    move_w(imm(SECTION_TILE_WORD), w(TEXT_TILE_WORD));
    KIT_CALL(0x00C7E0, bsr_w, 0x00C8A0); // panel_unit_lines_draw
    suba_w(imm(376), 1);
    move_l(an(1), w(PANEL_ROW));
    moveq(0, 0);
    do {
        at(0x00C7EE);
        move_w(dn(0), predec(7));
        move_w(dn(0), predec(7));
        movea_l(w(PANEL_ROW), 1);
        KIT_CALL(0x00C7F6, bsr_w, 0x00CA50); // weapon_slot_name_print
        move_w(postinc(7), dn(0));
        movea_l(w(TEXT_END), 1);
        KIT_CALL(0x00C800, bsr_w, 0x00CA80); // unit_ammo_print
        move_w(postinc(7), dn(0));
        addq_w(1, dn(0));
        addi_l(128, w(PANEL_ROW));
        cmpi_b(4, dn(0));
    } while (bcc(NE));
    subi_l(488, w(PANEL_ROW));
    movea_l(w(PANEL_ROW), 1);
    move_w(imm(BLANK_WORD), dn(4));
    moveq(10, 1);
    moveq(3, 2);
    KIT_CALL(0x00C82A, bsr_w, 0x0050D4); // fill_word_rect
    moveq(0, 0);
    do {
        at(0x00C830);
        move_w(dn(0), predec(7));
        movea_l(w(CURRENT_UNIT), 0);
        moveq(0, 6);
        move_b(index(0, unit::CARGO, xd_w(0)), dn(6));
        btst(imm(7), dn(6));
        if (!bcc(NE)) {
            moveq(0, 5);
            move_b(disp(0, unit::ARMY), dn(5));
            lsl_w(5, 5);
            lea(w(ARMY_RECORDS), 5);
            movea_l(index(5, army::FIRST_UNIT, xd_w(5)), 5);
            mulu(imm(unit::SIZE), 6);
            adda_w(dn(6), 5);
            move_w(disp(5, unit::TYPE), dn(6));
            mulu(imm(unit_type::SIZE), 6);
            lea(l(unit_type::TABLE), 0);
            adda_w(dn(6), 0);
            move_l(an(5), predec(7));
            movea_l(w(PANEL_ROW), 1);
            KIT_CALL(0x00C86E, jsr(EA_ABSL), 0x008124); // print_8char_tiles
            movea_l(postinc(7), 0);
            moveq(0, 1);
            move_b(disp(0, unit::STATUS), dn(1));
            andi_b(unit::STATUS_STRENGTH, dn(1));
            movea_l(w(TEXT_END), 1);
            moveq(2, 3);
            KIT_CALL(0x00C886, jsr(EA_ABSL), 0x0082C0); // print_number
            addi_l(128, w(PANEL_ROW));
        }
        at(0x00C894);
        move_w(postinc(7), dn(0));
        addq_w(1, dn(0));
        cmpi_b(4, dn(0));
    } while (bcc(NE));
    KIT_RTS();
}

// $00C8A0: the three unit lines from A1: type name and strength, movement left, supply.
void panel_unit_lines_draw()
{
    bclr(imm(7), w(BIG_TEXT_MODE));
    move_w(imm(0x0B0D), w(GLYPH_INK));
    movea_l(w(CURRENT_UNIT_TYPE), 0);
    KIT_CALL(0x00C8B0, bsr_w, 0x008124); // print_8char_tiles
    addq_l(2, an(1));
    movea_l(w(CURRENT_UNIT), 0);
    moveq(0, 1);
    move_b(disp(0, unit::STATUS), dn(1));
    andi_l(unit::STATUS_STRENGTH, dn(1));
    KIT_CALL(0x00C8C6, bsr_w, 0x00C968); // panel_digit_label_print
    adda_w(imm(0xEC), 1);
    lea(l(MOVEMENT_LABEL), 0);
    KIT_CALL(0x00C8D4, bsr_w, 0x008104); // print_pstring_tiles
    // Movement left: the allowance less what the action has spent of the supply.
    moveq(0, 1);
    movea_l(w(CURRENT_UNIT_TYPE), 0);
    move_b(disp(0, unit_type::REACH), dn(1));
    movea_l(w(CURRENT_UNIT), 6);
    move_b(w(UNIT_COPY + unit::SUPPLY), dn(6));
    sub_b(disp(6, unit::SUPPLY), dn(6));
    if (!bcc(MI))
        sub_b(dn(6), dn(1));
    at(0x00C8F2);
    moveq(2, 3);
    KIT_CALL(0x00C8F4, bsr_w, 0x0082C0); // print_number
    adda_w(imm(0x72), 1);
    lea(l(SUPPLY_LABEL), 0);
    KIT_CALL(0x00C902, bsr_w, 0x008104); // print_pstring_tiles
    // Supply: palette line 1 below a fifth of the full supply, line 3 below a third.
    moveq(0, 1);
    move_b(disp(6, unit::SUPPLY), dn(1));
    movea_l(w(CURRENT_UNIT_TYPE), 0);
    moveq(0, 6);
    move_b(disp(0, unit_type::FULL_SUPPLY), dn(6));
    divu(imm(5), 6, 0x00C916);
    cmp_b(dn(6), 1);
    if (!bcc(CC)) {
        colour_value(PALETTE_LINE_1, l(TEXT_MODE));
        bra();
    } else {
        at(0x00C934);
        moveq(0, 6);
        move_b(disp(0, unit_type::FULL_SUPPLY), dn(6));
        divu(imm(3), 6, 0x00C93A);
        cmp_b(dn(6), 1);
        if (!bcc(CC))
            colour_value(PALETTE_LINE_3, l(TEXT_MODE));
    }
    at(0x00C956);
    moveq(2, 3);
    KIT_CALL(0x00C958, bsr_w, 0x0082C0); // print_number
    clr_b(w(TEXT_MODE));
    move_b(imm(0x0C), w(GLYPH_INK));
    KIT_RTS();
}

// $00C968: the value D1 in two cells and its label; a value below 3 in palette line 1, below 5
// in line 3.
void panel_digit_label_print()
{
    cmpi_b(3, dn(1));
    if (!bcc(CC)) {
        colour_value(PALETTE_LINE_1, w(TEXT_MODE));
        bra();
    } else {
        at(0x00C982);
        cmpi_b(5, dn(1));
        if (!bcc(CC))
            colour_value(PALETTE_LINE_3, w(TEXT_MODE));
    }
    at(0x00C99A);
    moveq(1, 3);
    KIT_CALL(0x00C99C, bsr_w, 0x0082C0); // print_number
    lea(l(STRENGTH_LABEL), 0);
    KIT_CALL(0x00C9A6, bsr_w, 0x008104); // print_pstring_tiles
    clr_b(w(TEXT_MODE));
    KIT_RTS();
}

// $00CA50: the 8-character name of weapon slot D0.w of the type in hand at A1.
void weapon_slot_name_print()
{
    KIT_CALL(0x00CA50, bsr_w, 0x00CA58); // weapon_slot_name_ptr
    bra_w();
    KIT_TAIL(0x008124); // print_8char_tiles
}

// $00CA80: the ammunition of weapon slot D0.w of the unit in hand in three cells at A1.
void unit_ammo_print()
{
    movea_l(w(CURRENT_UNIT), 0);
    moveq(0, 1);
    move_b(index(0, unit::AMMO, xd_w(0)), dn(1));
    moveq(2, 3);
    bra_w();
    KIT_TAIL(0x0082C0); // print_number
}

// $00C672: one row of the carried-units list from the WorkList entry at A0: type name and
// strength, rendered when it is the row under the menu cursor.
void carried_unit_row_draw()
{
    move_w(imm(LIST_ROW_TILE_WORD), w(TEXT_TILE_WORD));
    move_l(an(0), predec(7));
    movea_l(ind(0), 0);
    move_l(an(1), w(TEXT_END));
    cmp_l(an(2), 0);
    if (!bcc(NE))
        move_b(imm(1), w(TEXT_MODE));
    at(0x00C68A);
    KIT_CALL(0x00C68A, bsr_w, 0x008124); // print_8char_tiles
    movea_l(postinc(7), 0);
    movea_l(disp(0, 4), 0);
    moveq(2, 3);
    move_b(disp(0, unit::STATUS), dn(1));
    andi_l(unit::STATUS_STRENGTH, dn(1));
    KIT_CALL(0x00C6A0, bsr_w, 0x0082C0); // print_number
    clr_b(l(TEXT_MODE));
    KIT_RTS();
}
