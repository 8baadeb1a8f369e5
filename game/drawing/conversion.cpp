// The unit conversion screen: the candidate types of the unit in hand, one page each with its
// picture, name, cost and the kind codes of all candidates; a confirmed affordable candidate
// is paid for and becomes the unit's type.
#include "game/drawing/drawing_ram.h"
#include "game/drawing/drawing_routines.h"

using namespace kit;
using namespace drawing_ram;

namespace {
// Builds a short list of types the unit in hand may become, lets the menu page through it and
// settles the choice. The refusals run before the screen is cleared; after that the list is copied
// to the WorkList, whose entries the menu returns and the page drawing reads. Both the page and
// the confirmation get the price from the same cost routine, so the figure shown is the one
// charged. The type, unit and army in hand must be set beforehand.
constexpr uint32_t SCENE_GRAPHICS_SETUP = 0x00F3F8;

// D1 := the conversion cost of the candidate type at A3 for the unit in hand:
// (candidate price - current price / 2) x the unit's strength, A4/A5/D0 used on the way.
void conversion_cost()
{
    movea_l(ram(TYPE_IN_HAND), 4);
    move_w(disp(3, 14), dn(1));
    move_w(disp(4, 14), dn(0));
    // The shift drops an odd price's remainder: 201 gives 100, so a candidate at 300 costs (300 -
    // 100) x 5 = 1000 at strength 5.
    lsr_w(1, 0);
    sub_w(dn(0), dn(1));
    movea_l(ram(UNIT_IN_HAND), 5);
    // Cleared first because the byte load leaves the upper bits alone, while mulu reads the whole
    // word.
    moveq(0, 0);
    move_b(disp(5, 4), dn(0));
    andi_b(0x0F, dn(0));
    mulu(dn(0), 1);
}
} // namespace

// $00F092: the conversion screen for the unit in hand.
void unit_conversion_screen()
{
    KIT_CALL(0x00F092, bsr_w, UNIT_SUPPLY_LEVEL);
    cmpi_b(3, dn(0));
    if (!bcc(EQ)) {
        bra_w();
        KIT_TAIL(MSG_0EF916);
    }
    kit::at(0x00F0A0);
    clr_b(ram(ANIM_PIECE_COUNT));
    move_l(imm(ANIM_FRAME_STARTS), ram(ANIM_FRAME_POINTER));
    clr_w(ram(ANIM_TILE_WORD));
    // The conversion row of the unit's type.
    movea_l(ram(UNIT_IN_HAND), 5);
    move_w(disp(5, 2), dn(0));
    // Byte 7 of the type's 12-byte row picks a conversion row of five words: type 5 reads offset
    // 67, and a 2 there leads to offset 20.
    mulu(imm(12), 0);
    lea(absl(PRODUCTION_ROWS), 4);
    moveq(0, 1);
    move_b(index(4, 7, xd_l(0)), dn(1));
    mulu(imm(10), 1);
    lea(absl(CONVERSION_ROWS), 4);
    adda_l(dn(1), 4);
    // The candidate list: types of the row whose availability is 3 or 1.
    lea(ram(CANDIDATES), 3);
    // List layout: count, the constant 4, then four-byte entries of position and type.
    move_w(imm(4), disp(3, 2));
    move_w(imm(0), ind(3));
    // D5 numbers accepted entries, not row places: 8, empty, 9, empty, 10 become positions 0, 1,
    // 2.
    moveq(0, 5);
    lea(disp(3, 4), 2);
    moveq(4, 6);
    do {
        kit::at(0x00F0EA);
        // A negative word is an empty place. The continue still reaches the dbf, so skipped places
        // count towards the five.
        move_w(postinc(4), dn(0));
        if (bcc(MI))
            continue;
        // The availability answer replaces the type in D0, so D4 keeps it; the call must also
        // preserve D5, D6 and A2-A5.
        move_w(dn(0), dn(4));
        KIT_CALL(0x00F0F0, bsr_w, UNIT_TYPE_AVAIL_GET);
        cmpi_b(3, dn(0));
        if (!bcc(EQ)) {
            cmpi_b(1, dn(0));
            if (bcc(NE))
                continue;
        }
        kit::at(0x00F100);
        move_w(dn(5), postinc(2));
        move_w(dn(4), postinc(2));
        addq_w(1, ind(3));
        addq_w(1, dn(5));
    } while ((kit::at(0x00F108), dbf(6)));
    // An empty list must leave here: the later loops start from count - 1, and dbf would turn zero
    // into 65536 rounds.
    tst_w(ind(3));
    if (!bcc(NE)) {
        bra_w();
        KIT_TAIL(MSG_0EFA8D);
    }
    kit::at(0x00F114);
    // Bit 3 lies inside the nibble the cost takes as strength, so a confirmed conversion
    // multiplies by 7 at most.
    btst(imm(3), disp(5, 4));
    if (!bcc(EQ)) {
        bra_w();
        KIT_TAIL(MSG_0EF77A);
    }
    kit::at(0x00F120);
    KIT_CALL(0x00F120, bsr_w, SCREEN_RESET);
    move_b(imm(0), ram(DISPLAY_READY));
    move_w(imm(1), ram(0xFFCD32));
    move_w(imm(1), ram(0xFFCD30));
    move_l(imm(0x04070101), ram(0xFFCD34));
    // VDP command for a VRAM write at $03A0, which is tile $1D, the tile number in the map words
    // below. It must directly precede the unpacking.
    move_l(imm(0x43A00000), absl(VDP_CONTROL));
    lea(absl(0x03B02C), 0);
    KIT_CALL(0x00F14E, jsr(EA_ABSW), DECOMP_ART_TO_VRAM);
    move_b(imm(1), ram(DISPLAY_READY));
    // One frame of the animation set per candidate, in list order.
    lea(ram(CANDIDATES + 4), 3);
    move_w(ram(CANDIDATES), dn(7));
    subq_w(1, dn(7));
    do {
        kit::at(0x00F162);
        movem_l_to(static_cast<uint16_t>(D(0, 7) | A(0, 6)), predec(7));
        move_w(disp(3, 2), dn(0));
        mulu(imm(34), 0);
        lea(absl(UNIT_TYPES), 0);
        adda_l(dn(0), 0);
        KIT_CALL(0x00F176, bsr_w, SCENE_GRAPHICS_SETUP);
        movem_l_from(postinc(7), static_cast<uint16_t>(D(0, 7) | A(0, 6)));
        addq_l(4, an(3));
    } while (dbf(7));
    lea(ram(CANDIDATES), 0);
    lea(ram(WORK_LIST), 1);
    // Eight longs, 32 bytes, cover the longest list: a 4-byte head and five entries make 24.
    moveq(7, 7);
    do {
        kit::at(0x00F18E);
        move_l(postinc(0), postinc(1));
    } while (dbf(7));
    move_w(imm(272), ram(SCENE_OBJECT + 16));
    move_w(imm(312), ram(SCENE_OBJECT + 20));
    lea(absl(0x0C634C), 0);
    lea(ram(0xFF8108), 1);
    move_w(imm(0x801D), dn(0));
    moveq(24, 1);
    moveq(3, 2);
    KIT_CALL(0x00F1B2, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    lea(absl(0x0C7A30), 0);
    lea(ram(0xFF9000), 1);
    move_w(imm(0x401D), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    KIT_CALL(0x00F1CA, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    move_w(imm(0x8148), ram(TEXT_TILE_WORD));
    move_w(imm(0x8607), ram(0xFFCD3E));
    move_b(imm(0), ram(CURSOR_ACTIVE));
    lea(absl(0x0EF301), 0);
    lea(ram(0xFF818C), 1);
    KIT_CALL(0x00F1EC, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    addq_l(2, an(1));
    lea(absl(0x0EF185), 0);
    KIT_CALL(0x00F1FA, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    lea(absl(0x0C7784), 0);
    KIT_CALL(0x00F206, jsr(EA_ABSL), LOAD_PALETTE_TABLE);
    move_w(ram(TEXT_TILE_WORD), ram(0xFFCD40));
    lea(absl(CONVERSION_ITEM), 0);
    KIT_CALL(0x00F218, jsr(EA_ABSW), MENU_BUILD);
    KIT_CALL(0x00F21C, jsr(EA_ABSW), MENU_CLEAR_LIST_POINTER);
    for (;;) {
        kit::at(0x00F220);
        KIT_CALL(0x00F220, jsr(EA_ABSW), MENU_RUN);
        // Z set means cancelled; otherwise A1 points at the chosen WorkList entry.
        if (!bcc(NE)) {
            // cancelled
            KIT_CALL(0x00F226, jsr(EA_ABSL), MAP_SCREEN_SETUP);
            jmp(absl(CURSOR_STATE_DISPATCH));
            KIT_TAIL(CURSOR_STATE_DISPATCH);
        }
        kit::at(0x00F232);
        move_w(disp(1, 2), dn(2));
        move_w(dn(2), dn(0));
        mulu(imm(34), 0);
        lea(absl(UNIT_TYPES), 3);
        adda_l(dn(0), 3);
        conversion_cost();
        movea_l(ram(CURRENT_ARMY), 4);
        // Unsigned compare: a cost equal to the funds passes, while 1000 against 999 runs the menu
        // again.
        cmp_l(ind(4), 1);
        if (!bcc(HI))
            break;
    }
    // Cost and type must survive the screen rebuild, as the payment takes them in D1 and D2.
    movem_l_to(D(1, 2), predec(7));
    KIT_CALL(0x00F270, jsr(EA_ABSL), MAP_SCREEN_SETUP);
    movem_l_from(postinc(7), D(1, 2));
    KIT_CALL(0x00F27A, bsr_w, UNIT_REARM_PAY);
    movea_l(ram(UNIT_IN_HAND), 5);
    // Has to follow the payment, which leaves its own value in this byte; the copy's value is put
    // back.
    move_b(ram(UNIT_COPY + 14), disp(5, 14));
    KIT_RTS();
}

// $00F296: the page of the WorkList entry at A0 in the item's cell at A1.
void draw_conversion_page()
{
    move_w(imm(0x0C0D), ram(TEXT_INK));
    move_w(ind(0), dn(0));
    move_w(dn(0), ram(SCENE_OBJECT + 4));
    move_l(an(0), predec(7));
    lsl_w(2, 0);
    lea(absl(PAGE_MAPS), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    move_w(imm(0xA01D), dn(0));
    moveq(24, 1);
    moveq(18, 2);
    KIT_CALL(0x00F2B8, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    movea_l(postinc(7), 0);
    move_w(disp(0, 2), dn(0));
    mulu(imm(34), 0);
    lea(absl(UNIT_TYPES), 0);
    adda_l(dn(0), 0);
    // Stays on the stack through the cost and number printing; the name print reads it in place
    // and the pop comes after.
    move_l(an(0), predec(7));
    movea_l(an(0), 3);
    conversion_cost();
    moveq(4, 3);
    movea_l(ram(CURRENT_ARMY), 4);
    cmp_l(ind(4), 1);
    // Only the high byte of the ink word changes, 12 to 11, when the cost exceeds the funds; it is
    // set back to 12 after the number.
    if (!bcc(LS))
        move_b(imm(11), ram(TEXT_INK));
    kit::at(0x00F304);
    lea(ram(0xFF81A4), 1);
    KIT_CALL(0x00F308, jsr(EA_ABSL), PRINT_NUMBER_BIG);
    move_b(imm(12), ram(TEXT_INK));
    // Bit 5 of the high byte is bit 13 of the tile word, a palette line bit: $8148 becomes $A148
    // for the name, and the second bchg undoes it.
    bchg(imm(5), ram(TEXT_TILE_WORD));
    movea_l(ind(7), 0);
    lea(ram(0xFF8712), 1);
    moveq(7, 7);
    KIT_CALL(0x00F322, jsr(EA_ABSL), PRINT_PSTRING_BIG_BODY);
    movea_l(postinc(7), 0);
    bchg(imm(5), ram(TEXT_TILE_WORD));
    // Palette line 3 colours 3-12 from the candidate's graphics set.
    move_w(disp(0, 20), dn(0));
    // Picture entries are four bytes with the set number first, and a set holds ten colours in 20
    // bytes: picture 40 reads offset 160, and set 6 starts at 120.
    lsl_w(2, 0);
    lea(absl(PICTURE_ENTRIES), 6);
    move_w(index(6, 0, xd_w(0)), dn(0));
    mulu(imm(20), 0);
    lea(absl(SET_COLOURS), 6);
    adda_l(dn(0), 6);
    lea(absl(COLOUR_3_LINE_3), 5);
    moveq(9, 7);
    do {
        kit::at(0x00F354);
        move_w(postinc(6), postinc(5));
    } while (dbf(7));
    // The kind codes of all candidates at this page's places.
    move_w(ram(SCENE_OBJECT + 4), dn(0));
    // Each position has its own row of five place words, offsets from $FF8000, so position 1
    // starts 10 bytes in.
    mulu(imm(10), 0);
    lea(pcdisp(KIND_CODE_PLACES), 5);
    adda_l(dn(0), 5);
    lea(ram(WORK_LIST + 4), 6);
    move_w(ram(WORK_LIST), dn(7));
    subq_w(1, dn(7));
    do {
        kit::at(0x00F372);
        lea(ram(0xFF8000), 1);
        adda_w(ind(5), 1);
        move_w(disp(6, 2), dn(0));
        mulu(imm(34), 0);
        lea(absl(UNIT_TYPES), 0);
        move_b(index(0, 22, xd_l(0)), dn(0));
        // The loop count and both walking pointers are saved, since the printer may use these
        // registers.
        movem_l_to(static_cast<uint16_t>(D(7, 7) | A(5, 6)), predec(7));
        KIT_CALL(0x00F38E, jsr(EA_ABSL), PRINT_VALUE_0EF093);
        movem_l_from(postinc(7), static_cast<uint16_t>(D(7, 7) | A(5, 6)));
        addq_l(2, an(5));
        addq_l(4, an(6));
    } while (dbf(7));
    KIT_RTS();
}
