// The entries of the two battle displays: the screen entry shared by both, the 60-frame pause of
// the results window, the strike display and the combat exchange display.
#include "game/battle/battle_ram.h"
#include "game/battle/battle_routines.h"
#include "game/battle/battle_support.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace battle_ram;

// $014CB0: 60 frame steps; D7.w = $FFFF.
void battle_wait_60_frames()
{
    // DBF stops after counting past 0 to -1, so a start of 59 gives 60 passes and leaves $FFFF
    // behind.
    moveq(59, 7);
    do {
        at(0x014CB2);
        KIT_CALL(0x014CB2, jsr(EA_ABSL), 0x01405A);
    } while (dbf(7));
    KIT_RTS();
}

// $014CBE: fades the map to black, switches the VDP and the V-blank routine to the battle
// layout, clears the battle plane images and loads the battle palettes.
void battle_screen_enter()
{
    // A link of 0 ends the VDP's sprite list, so the sprites after the first drop out.
    clr_b(ram(SPRITE_FIRST_LINK));
    move_b(imm(2), absl(VINT_MODE));
    KIT_CALL(0x014CCA, jsr(EA_ABSL), 0x005E42);
    // VDP register 12 = $81 selects the 40-cell width; register 11 = 2 scrolls the planes sideways
    // by 8-line rows and vertically as a whole.
    move_w(imm(0x8C81), absl(0xC00004));
    move_w(imm(0x8B02), absl(0xC00004));
    lea(absl(BACK_IMAGE), 6);
    moveq(0, 7);
    // DBF adds one pass: $0F80 longs, that is $3E00 bytes from BACK_IMAGE on.
    move_l(imm(0x0F7F), dn(6));
    do {
        at(0x014CEE);
        move_l(dn(7), postinc(6));
    } while (dbf(6));
    // V-blank mode 4 is set only once the plane images are cleared; until then mode 2 stays in
    // force.
    move_b(imm(4), absl(VINT_MODE));
    clr_w(ram(PAN));
    clr_w(ram(PAN_SPEED));
    KIT_CALL(0x014D04, jsr(EA_ABSL), 0x008592);
    move_b(imm(1), ram(WEATHER_COUNTDOWN));
    lea(absl(0x0F530C), 0);
    KIT_CALL(0x014D16, jsr(EA_ABSL), 0x008284);
    // The whole register is cleared because MOVE.B fills only the low byte while MULU reads a
    // word. Weather 2 gives 132, the palette at $0F5204.
    moveq(0, 0);
    move_b(ram(WEATHER), dn(0));
    mulu(imm(66), 0);
    lea(absl(0x0F5180), 0);
    adda_w(dn(0), 0);
    // A jump instead of a call: the RTS of $008284 returns straight to this routine's caller.
    jmp(absl(0x008284));
    KIT_TAIL(0x008284);
}

// $014D34: the battle display of a strike: side 0's record from the acting unit and its weapon,
// the ground variables, side 0's graphics and figures, then the battle sequence.
void battle_start_strike()
{
    move_l(imm(0x0000FFFF), ram(MENU_WINDOW));
    KIT_CALL(0x014D3C, bsr_w, 0x014CBE);
    move_b(imm(1), ram(STRIKE_FLAG));
    lea(ram(COMBATANT_SIDE0), 1);
    movea_l(ram(UNIT_SIDE0), 5);
    movea_l(ram(WEAPON), 2);
    // With both ranks at 0 neither side is greater, and the captions then show no banner.
    clr_b(disp(1, combatant::BANNER_RANK));
    clr_b(ram(COMBATANT_SIDE1 + combatant::BANNER_RANK));
    // A strike has no unit on side 1; the first type record stands in, so that TYPE_SIDE1 still
    // points at a real record.
    move_l(imm(0x02B1F2), ram(TYPE_SIDE1));
    move_b(disp(5, 4), dn(0));
    andi_b(0x0F, dn(0));
    move_b(dn(0), disp(1, combatant::STRENGTH_START));
    move_b(disp(2, 7), dn(0));
    andi_b(0x0F, dn(0));
    move_b(dn(0), disp(1, combatant::WEAPON_NIBBLE));
    // Unit bytes +1 and +0 go in as D1 and D2; the terrain number comes back in D0.b and has to
    // stay there until it is copied to D5.
    move_b(disp(5, 1), dn(1));
    move_b(ind(5), dn(2));
    KIT_CALL(0x014D80, jsr(EA_ABSL), 0x019B26);
    move_b(dn(0), ram(COMBATANT_SIDE0 + combatant::TERRAIN));
    // A2 is loaded again because the call in between may have changed it.
    movea_l(ram(WEAPON), 2);
    move_b(disp(2, 1), ram(COMBATANT_SIDE0 + combatant::SHOT_KIND));
    // D5 keeps the terrain number as a clean word index for both tables, since the first lookup
    // overwrites D0.
    moveq(0, 5);
    move_b(dn(0), dn(5));
    battle::table_byte(0x01765C, 5, dn(0));
    addq_b(2, dn(0));
    move_b(dn(0), ram(COUNT_CODE_SIDE0));
    battle::table_byte(0x0176C0, 5, ram(TERRAIN_CLASS_SIDE0));
    moveq(0, 1);
    move_b(ram(COMBATANT_SIDE0 + combatant::SHOT_KIND), dn(0));
    KIT_CALL(0x014DBA, bsr_w, 0x0144A4);
    clr_b(ram(LOAD_SIDE));
    clr_b(ram(PIECE_COUNT));
    move_l(imm(FRAME_LIST_SIDE0), ram(FRAME_LIST));
    movea_l(ram(TYPE_SIDE0), 0);
    // The picture is loaded as terrain class 0, whatever class was stored above, so only
    // BATTLE_KIND can shift its entry.
    moveq(0, 1);
    KIT_CALL(0x014DD4, bsr_w, 0x01459C);
    // Side 1's effect art slot is filled with the fixed art number 2. Being below 3, it is loaded
    // without a look at the shot kind in D1. LOAD_SIDE goes back to 0 right after.
    move_b(imm(1), ram(LOAD_SIDE));
    moveq(8, 1);
    moveq(2, 0);
    KIT_CALL(0x014DE2, bsr_w, 0x014456);
    clr_b(ram(LOAD_SIDE));
    movea_l(ram(TYPE_SIDE0), 0);
    KIT_CALL(0x014DEE, bsr_w, 0x015514);
    tst_b(ram(BATTLE_KIND));
    if (!bcc(EQ))
        moveq(8, 0);
    at(0x014DFA);
    move_b(dn(0), ram(OBJECT_KIND_SIDE0));
    // Formation pointers lie in rows of seven per object kind: kind 8 with count code 2 is entry
    // 58, so the long at $017724 + 232.
    mulu(imm(7), 0);
    add_b(ram(COUNT_CODE_SIDE0), dn(0));
    lsl_w(2, 0);
    lea(absl(0x017724), 6);
    movea_l(index(6, 0, xd_w(0)), 1);
    movea_l(ram(UNIT_SIDE0), 5);
    moveq(0, 0);
    move_b(disp(5, 4), dn(0));
    andi_b(0x0F, dn(0));
    // $015B2C takes the objects in A0, the formation in A1, the figure count in D0 and, in D1, 3
    // or, with BATTLE_KIND set, 0.
    lea(ram(OBJECTS_SIDE0), 0);
    moveq(3, 1);
    tst_b(ram(BATTLE_KIND));
    if (!bcc(EQ))
        moveq(0, 1);
    at(0x014E2E);
    KIT_CALL(0x014E2E, bsr_w, 0x015B2C);
    tst_b(ram(BATTLE_KIND));
    if (!bcc(EQ)) {
        lea(ram(OBJECTS_SIDE0), 0);
        // All ten object slots are visited, however many figures were placed. D7 and A0 are saved
        // around the call because the loop still needs them.
        moveq(9, 7);
        do {
            at(0x014E3E);
            movem_l_to(D(7, 7) | A(0, 0), predec(7));
            KIT_CALL(0x014E42, bsr_w, 0x015DFC);
            movem_l_from(postinc(7), D(7, 7) | A(0, 0));
            move_l(imm(RETURN_STUB), ind(0));
            lea(disp(0, OBJECT_SIZE), 0);
        } while (dbf(7));
    }
    at(0x014E58);
    bra_w();
    KIT_TAIL(0x0150B0);
}

// $014E5C: the battle display of a combat exchange; in display modes 1 and 2 the results window
// instead. Mode 0 runs on into the battle sequence.
void battle_exchange()
{
    move_l(imm(0x0000FFFF), ram(MENU_WINDOW));
    // Tested before the screen entry, so modes 1 and 2 leave without the fade and the plane
    // clearing done there.
    tst_b(ram(DISPLAY_MODE));
    if (bcc_w(NE))
        KIT_TAIL(0x0149D8);
    KIT_CALL(0x014E6C, bsr_w, 0x014CBE);
    clr_b(ram(STRIKE_FLAG));
    // Figure-count codes and terrain classes.
    moveq(0, 0);
    move_b(ram(COMBATANT_SIDE0 + combatant::TERRAIN), dn(0));
    battle::table_byte(0x01765C, 0, dn(6));
    // The answer comes back in the flags: not equal replaces the table's code by 4, which is
    // stored as 6. D0 has to survive the call, as it indexes the class table next.
    KIT_CALL(0x014E84, bsr_w, 0x015DD8);
    if (!bcc(EQ))
        moveq(4, 6);
    at(0x014E8C);
    addq_b(2, dn(6));
    move_b(dn(6), ram(COUNT_CODE_SIDE0));
    battle::table_byte(0x0176C0, 0, ram(TERRAIN_CLASS_SIDE0));
    moveq(0, 0);
    move_b(ram(COMBATANT_SIDE1 + combatant::TERRAIN), dn(0));
    battle::table_byte(0x01765C, 0, dn(6));
    KIT_CALL(0x014EAE, bsr_w, 0x015DD8);
    if (!bcc(EQ))
        moveq(4, 6);
    at(0x014EB6);
    addq_b(2, dn(6));
    move_b(dn(6), ram(COUNT_CODE_SIDE1));
    battle::table_byte(0x0176C0, 0, ram(TERRAIN_CLASS_SIDE1));

    // Side 0: effect art and picture.
    movea_l(ram(TYPE_SIDE0), 0);
    moveq(0, 0);
    move_b(disp(0, 22), dn(0));
    battle::table_byte(0x01762A, 0, dn(0));
    clr_b(ram(LOAD_SIDE));
    move_b(ram(COMBATANT_SIDE1 + combatant::SHOT_KIND), dn(1));
    KIT_CALL(0x014EE4, bsr_w, 0x014456);
    // Cleared once, ahead of side 0; side 1's load further down does not start the count again.
    clr_b(ram(PIECE_COUNT));
    move_l(imm(0xFFFFE180), ram(FRAME_LIST));
    movea_l(ram(TYPE_SIDE0), 0);
    move_b(ram(TERRAIN_CLASS_SIDE0), dn(1));
    KIT_CALL(0x014EFC, bsr_w, 0x01459C);

    // Side 0: object kind and formation.
    movea_l(ram(TYPE_SIDE0), 0);
    // Bit 4 is also what sends $01459C to the plain picture. When it is clear the figures follow
    // the unit's strength; when it is set the formation is a fixed one.
    btst(imm(4), disp(0, 25));
    if (!bcc(NE)) {
        KIT_CALL(0x014F0C, bsr_w, 0x015514);
        tst_b(ram(BATTLE_KIND));
        if (!bcc(EQ)) {
            // With BATTLE_KIND set, object kinds 0 and 1 stay and any from 2 up becomes 8.
            cmpi_b(2, dn(0));
            if (!bcc(CS))
                moveq(8, 0);
        }
        at(0x014F1E);
        move_b(dn(0), ram(OBJECT_KIND_SIDE0));
        battle::ordinary_formation(COUNT_CODE_SIDE0);
        movea_l(ram(COMBATANT_SIDE0 + combatant::UNIT), 5);
        moveq(0, 0);
        move_b(disp(5, 4), dn(0));
        andi_b(0x0F, dn(0));
        bra();
    } else {
        at(0x014F54);
        // D1 still holds the graphics set number returned by the picture load; nothing between may
        // disturb it.
        move_b(dn(1), ram(OBJECT_KIND_SIDE0));
        KIT_CALL(0x014F58, bsr_w, 0x01548A);
        tst_b(ram(BATTLE_KIND));
        if (!bcc(EQ))
            moveq(4, 0);
        at(0x014F64);
        battle::fixed_formation(OBJECT_KIND_SIDE0, COMBATANT_SIDE0);
        KIT_CALL(0x014F80, bsr_w, 0x0154BE);
        tst_b(ram(BATTLE_KIND));
        if (!bcc(EQ))
            moveq(3, 0);
        at(0x014F8C);
        battle::fixed_row_and_strength(COMBATANT_SIDE0);
        if (!bcc(CC))
            moveq(2, 0);
    }
    at(0x014FB6);
    lea(ram(OBJECTS_SIDE0), 0);
    KIT_CALL(0x014FBA, bsr_w, 0x015B2C);

    // Side 1: effect art and picture.
    movea_l(ram(TYPE_SIDE1), 0);
    moveq(0, 0);
    move_b(disp(0, 22), dn(0));
    battle::table_byte(0x01762A, 0, dn(0));
    // LOAD_SIDE has to be 1 before both loads below, as they take the VRAM address and palette
    // line from it.
    move_b(imm(1), ram(LOAD_SIDE));
    move_b(ram(COMBATANT_SIDE0 + combatant::SHOT_KIND), dn(1));
    KIT_CALL(0x014FDC, bsr_w, 0x014456);
    move_l(imm(0xFFFFE1A0), ram(FRAME_LIST));
    movea_l(ram(TYPE_SIDE1), 0);
    move_b(ram(TERRAIN_CLASS_SIDE1), dn(1));
    KIT_CALL(0x014FF0, bsr_w, 0x01459C);

    // Side 1: object kind and formation.
    movea_l(ram(TYPE_SIDE1), 0);
    btst(imm(4), disp(0, 25));
    if (!bcc(NE)) {
        KIT_CALL(0x015000, bsr_w, 0x015514);
        // BATTLE_KIND is not consulted for side 1: its object kind is stored as found.
        move_b(dn(0), ram(OBJECT_KIND_SIDE1));
        battle::ordinary_formation(COUNT_CODE_SIDE1);
        movea_l(ram(COMBATANT_SIDE1 + combatant::UNIT), 5);
        moveq(15, 0);
        and_b(disp(5, 4), dn(0));
        bra();
    } else {
        at(0x015036);
        move_b(dn(1), ram(OBJECT_KIND_SIDE1));
        KIT_CALL(0x01503A, bsr_w, 0x0154E0);
        battle::fixed_formation(OBJECT_KIND_SIDE1, COMBATANT_SIDE1);
        KIT_CALL(0x01505A, bsr_w, 0x0154BE);
        battle::fixed_row_and_strength(COMBATANT_SIDE1);
        if (!bcc(CC))
            moveq(2, 0);
    }
    at(0x015088);
    KIT_CALL(0x015088, bsr_w, 0x015C64);

    // Shot art of both sides, then on into the battle sequence.
    move_l(imm(0xFFFFE1C0), ram(FRAME_LIST));
    moveq(0, 1);
    move_b(ram(COMBATANT_SIDE0 + combatant::SHOT_KIND), dn(0));
    KIT_CALL(0x01509A, bsr_w, 0x0144A4);
    move_l(imm(0xFFFFE1E0), ram(FRAME_LIST));
    moveq(1, 1);
    move_b(ram(COMBATANT_SIDE1 + combatant::SHOT_KIND), dn(0));
    KIT_CALL(0x0150AC, bsr_w, 0x0144A4);
    KIT_TAIL(0x0150B0);
}
