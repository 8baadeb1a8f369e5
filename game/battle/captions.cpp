// The texts of the battle screen: banner, caption strings and each side's colour, strength, name
// and numbers, rendered as glyph tiles into the front battle plane image.
#include "game/battle/battle_ram.h"
#include "game/battle/battle_routines.h"
#include "game/battle/battle_support.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace battle_ram;

namespace {

constexpr uint32_t ARMY_COLOURS = 0x01486A;

// $FFCD04's high byte := (high byte AND $1F) OR line bits.
void text_palette_line(uint8_t line_bits)
{
    andi_b(0x1F, ram(TEXT_TILE_WORD));
    ori_b(line_bits, ram(TEXT_TILE_WORD));
}

// Colour 1 of the side's palette line from the army of the UnitRecord at A0.
void army_colour(uint32_t colour)
{
    moveq(0, 0);
    move_b(disp(0, 15), dn(0));
    andi_b(0xFE, dn(0));
    lea(absl(ARMY_COLOURS), 6);
    move_w(index(6, 0, xd_w(0)), absl(colour));
}

// D1 := the strength of the UnitRecord at A0, D3 := 1 (two characters), A1 := `cell`.
void strength_arguments(uint32_t cell)
{
    lea(absl(cell), 1);
    moveq(0, 1);
    move_b(disp(0, 4), dn(1));
    andi_b(0x0F, dn(1));
    moveq(1, 3);
}

} // namespace

// $0146BE: the banner, the four caption strings and both sides' texts of the battle screen.
void battle_captions_draw()
{
    move_l(imm(0x55200003), absl(0xC00004));
    lea(absl(0x03AB3E), 0);
    KIT_CALL(0x0146CE, jsr(EA_ABSL), 0x005B1E);
    lea(absl(0xFF9ADC), 1);
    move_b(ram(COMBATANT_SIDE0 + combatant::BANNER_RANK), dn(0));
    cmp_b(ram(COMBATANT_SIDE1 + combatant::BANNER_RANK), 0);
    if (!bcc(EQ)) {
        if (!bcc(HI))
            lea(absl(0xFF9AA6), 1);
        at(0x0146EC);
        move_w(imm(0xE6A9), dn(0));
        lea(absl(0x03ACB0), 0);
        moveq(6, 1);
        moveq(0, 2);
        KIT_CALL(0x0146FA, jsr(EA_ABSL), 0x00829A);
    }
    at(0x014700);
    move_b(imm(1), ram(TEXT_MODE));
    move_b(imm(1), ram(TEXT_INK));
    move_b(imm(0), ram(title_ram::TEXT_PAPER));
    move_w(imm(CAPTION_TILE_WORD), ram(TEXT_TILE_WORD));
    lea(absl(0xFF97C2), 1);
    lea(absl(0x0EF1FA), 0);
    tst_b(ram(STRIKE_FLAG));
    if (!bcc(EQ))
        lea(absl(0x0EF21A), 0);
    at(0x014730);
    KIT_CALL(0x014730, jsr(EA_ABSL), 0x008104);
    lea(disp(1, 0xF2), 1);
    KIT_CALL(0x01473A, jsr(EA_ABSL), 0x008104);
    lea(disp(1, 0xF2), 1);
    KIT_CALL(0x014744, jsr(EA_ABSL), 0x008104);
    lea(disp(1, 0xF2), 1);
    KIT_CALL(0x01474E, jsr(EA_ABSL), 0x008104);
    text_palette_line(0x40);

    // Side 0.
    movea_l(ram(UNIT_SIDE0), 0);
    army_colour(COLOURS + 0x42);
    strength_arguments(0xFF99E0);
    KIT_CALL(0x01478E, jsr(EA_ABSL), 0x0082C0);
    lea(absl(0xFF97DA), 1);
    movea_l(ram(TYPE_SIDE0), 0);
    KIT_CALL(0x01479E, jsr(EA_ABSL), 0x008124);
    lea(absl(COMBATANT_SIDE0), 0);
    lea(absl(COMBATANT_SIDE1), 2);
    lea(absl(0xFF97D2), 1);
    move_w(imm(250), dn(0));
    KIT_CALL(0x0147BA, bsr_w, 0x014C70);
    text_palette_line(0x60);

    // Side 1: the struck ground of a strike, or the other unit.
    tst_b(ram(STRIKE_FLAG));
    if (!bcc(EQ)) {
        move_w(imm(0x0EEC), absl(COLOURS + 0x62));
        lea(absl(0xFF99AA), 1);
        moveq(0, 1);
        move_b(ram(COMBATANT_SIDE1 + combatant::PANEL_COUNT), dn(1));
        moveq(2, 3);
        KIT_CALL(0x0147E6, jsr(EA_ABSL), 0x0082C0);
        lea(absl(0xFF97A6), 1);
        moveq(0, 0);
        move_b(ram(COMBATANT_SIDE1 + combatant::TERRAIN), dn(0));
        lsl_w(3, 0);
        lea(absl(0x02AE76), 0);
        adda_w(dn(0), 0);
        KIT_CALL(0x014802, jsr(EA_ABSL), 0x008124);
        bra();
    } else {
        at(0x01480A);
        movea_l(ram(UNIT_SIDE1), 0);
        army_colour(COLOURS + 0x62);
        strength_arguments(0xFF99AC);
        KIT_CALL(0x014838, jsr(EA_ABSL), 0x0082C0);
        lea(absl(0xFF97A6), 1);
        movea_l(ram(TYPE_SIDE1), 0);
        KIT_CALL(0x014848, jsr(EA_ABSL), 0x008124);
        lea(ram(COMBATANT_SIDE1), 0);
        lea(ram(COMBATANT_SIDE0), 2);
        lea(absl(0xFF97B8), 1);
        move_w(imm(250), dn(0));
        KIT_CALL(0x014860, bsr_w, 0x014C70);
    }
    at(0x014864);
    clr_b(ram(TEXT_MODE));
    KIT_RTS();
}
