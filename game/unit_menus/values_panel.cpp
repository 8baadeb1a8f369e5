// The unit values panel: a type's picture, name, cost and kind code as a block of tiles, as a
// list row or on its own.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

namespace {
constexpr uint32_t PRINT_PSTRING_TILES = 0x008104;
constexpr uint32_t COST_LABEL = 0x0EF185;
constexpr uint32_t PLACEHOLDER_TEXT = 0x0EF082;
constexpr uint32_t PLACEHOLDER_CODE = 0x0EF08F;
constexpr int16_t ROW = 128; // bytes a plane-buffer row
} // namespace

// $00FB48: a list row of a type list (A0 = the element, A1 = its cell); the current row
// also takes the list cursor object.
void draw_type_list_row()
{
    move_l(an(1), ram(TEXT_END));
    cmpa_l(dn(0), 2);
    if (!bcc(NE)) {
        // 128 + 8 x the cell's column and row.
        move_w(an(1), dn(1));
        andi_w(0x007E, dn(1));
        lsl_w(2, 1);
        addi_w(128, dn(1));
        move_w(an(1), dn(2));
        andi_w(0x0F80, dn(2));
        lsr_w(4, 2);
        addi_w(128, dn(2));
        move_w(dn(1), ram(LIST_CURSOR_OBJECT + 16));
        move_w(dn(2), ram(LIST_CURSOR_OBJECT + 20));
    }
    at(0x00FB70);
    move_l(an(0), dn(6));
    if (bcc_w(EQ))
        KIT_TAIL(0x00FC1E); // print_type_placeholder
    movea_l(ind(0), 0);
    KIT_TAIL(0x00FB78); // print_unit_values
}

// $00FB78: the block of the type at A0 at A1: picture, name, cost and kind code.
void print_unit_values()
{
    move_w(imm(0x8607), absl(TEXT_BASE_WORD));
    // Six picture tiles from the next free tile, column by column.
    move_w(absl(TEXT_TILE_WORD), dn(3));
    andi_w(0x03FF, dn(3));
    move_w(dn(3), dn(0));
    lsl_w(5, 0);
    addi_w(0xE000, dn(3));
    move_w(dn(3), ind(1));
    static constexpr int16_t cells[5] = {ROW, 2, ROW + 2, 4, ROW + 4};
    for (int16_t cell : cells) {
        addq_w(1, dn(3));
        move_w(dn(3), disp(1, cell));
    }
    addq_w(1, dn(3));
    move_w(dn(3), absl(TEXT_TILE_WORD));
    clr_b(ram(DISPLAY_READY));
    KIT_CALL(0x00FBBE, jsr(EA_ABSL), 0x012D00); // upload_unit_tiles
    move_b(imm(1), ram(DISPLAY_READY));
    addq_w(6, an(1));
    move_l(an(0), predec(7));
    KIT_CALL(0x00FBCE, bsr_w, 0x008124); // print_8char_tiles
    lea(disp(1, 114), 1);
    lea(absl(COST_LABEL), 0);
    KIT_CALL(0x00FBDC, bsr_w, PRINT_PSTRING_TILES);
    movea_l(postinc(7), 0);
    // The cost, marked when the funds do not cover it (unless marking is off).
    moveq(0, 1);
    move_b(disp(0, unit_type::STRENGTH_SIGHT), dn(1));
    andi_b(unit::STATUS_STRENGTH, dn(1));
    mulu(disp(0, unit_type::PRICE), 1);
    movea_l(ram(CURRENT_ARMY), 2);
    cmp_l(ind(2), 1);
    if (!bcc(LS)) {
        tst_b(ram(COST_WARNING_OFF));
        if (!bcc(NE))
            move_w(imm(0xC607), ram(TEXT_BASE_WORD));
    }
    at(0x00FC04);
    moveq(4, 3);
    KIT_CALL(0x00FC06, bsr_w, 0x0082C0); // print_number
    move_w(imm(0xA607), ram(TEXT_BASE_WORD));
    lea(disp(1, -274), 1);
    move_b(disp(0, unit_type::KIND), dn(0));
    KIT_CALL(0x00FC18, bsr_w, 0x010AF2); // print_value_0EF093
    KIT_RTS();
}

// $00FC1E: the block of an entry without a type: a blank picture and placeholder texts.
void print_type_placeholder()
{
    static constexpr int16_t cells[6] = {0, ROW, 2, ROW + 2, 4, ROW + 4};
    for (int16_t cell : cells)
        move_w(imm(0x8000), cell ? disp(1, cell) : ind(1));
    move_w(imm(0x8607), absl(TEXT_BASE_WORD));
    addq_w(6, an(1));
    lea(absl(PLACEHOLDER_TEXT), 0);
    KIT_CALL(0x00FC50, bsr_w, PRINT_PSTRING_TILES);
    lea(disp(1, 112), 1);
    lea(absl(PLACEHOLDER_TEXT), 0);
    KIT_CALL(0x00FC5E, bsr_w, PRINT_PSTRING_TILES);
    move_w(imm(0xA607), ram(TEXT_BASE_WORD));
    lea(disp(1, -276), 1);
    lea(absl(PLACEHOLDER_CODE), 0);
    KIT_CALL(0x00FC72, bsr_w, PRINT_PSTRING_TILES);
    KIT_RTS();
}
