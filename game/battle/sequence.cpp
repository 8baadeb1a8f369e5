// The battle sequence shared by both displays: the screen build behind a dark display, the
// 400-frame loop with its pan, colour switch, column uploads and numbers, and the return to the
// map screen.
#include "game/battle/battle_ram.h"
#include "game/battle/battle_routines.h"
#include "game/battle/battle_support.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace battle_ram;

namespace {

constexpr uint32_t PICTURE_NUMBER_PICK = 0x015538;
constexpr uint32_t BATTLE_PICTURES_DRAW = 0x0156B8;
// Rows of 23 sound numbers: the terrain class picks the row and byte 13 of the unit type the place
// in it. The switch to side 1 uses the type byte alone and so reads row 0.
constexpr uint32_t SOUND_TABLE = 0x015444;

// A0 := the side's UnitTypeRecord, A1 := its CombatantRecord, D0.b := its terrain value.
void pick_arguments(uint32_t type, uint32_t record)
{
    // The type variable holds a pointer, so its contents go to A0; the combatant record lies at a
    // fixed address, so A1 gets the address itself.
    movea_l(ram(type), 0);
    lea(absl(record), 1);
    move_b(absl(record + combatant::TERRAIN), dn(0));
}

} // namespace

// $0150B0: builds the battle screen, runs the 400 battle frames and rebuilds the map screen; the
// return of map_screen_setup ends the display.
void battle_sequence()
{
    // Screen build, display off.
    move_w(imm(0x8134), absl(0xC00004));
    move_l(imm(0x41000003), absl(0xC00004));
    lea(absl(0x0623B8), 0);
    KIT_CALL(0x0150C8, jsr(EA_ABSL), 0x005B1E);
    cmpi_b(2, ram(WEATHER));
    if (!bcc(CS)) {
        lea(absl(FRONT_IMAGE), 1);
        // Six rows of 30 blocks, as dbf runs once more than its count. A block is 4 words wide, so
        // a row covers 240 bytes, and the $310 added after it makes 1024, four image lines of 256
        // bytes.
        moveq(5, 7);
        do {
            at(0x0150DE);
            moveq(29, 6);
            do {
                at(0x0150E0);
                // Both counters and the target are saved across the calls. They lie on the stack
                // as D6, D7, A1 from the lowest address up, so the target is read back from 8(A7).
                movem_l_to(D(6, 7) | A(1, 1), predec(7));
                lea(absl(0x0623AE), 0);
                lea(absl(TILEMAP_SCRATCH), 1);
                move_w(imm(0xC651), dn(0));
                KIT_CALL(0x0150F4, jsr(EA_ABSL), 0x005C60);
                movea_l(disp(7, 8), 1);
                lea(absl(TILEMAP_SCRATCH), 0);
                moveq(3, 1);
                moveq(3, 2);
                KIT_CALL(0x015108, jsr(EA_ABSL), 0x008480);
                movem_l_from(postinc(7), D(6, 7) | A(1, 1));
                addq_l(8, an(1));
            } while (dbf(6));
            lea(disp(1, 0x310), 1);
        } while (dbf(7));
    }
    at(0x015120);
    // Kind 0 needs one draw, with side 1 unmirrored and side 0 mirrored. Other kinds take three
    // draws with PICTURE_OFFSET going $A0, $50, 0: side 0's picture beside a middle one, the
    // middle one in both slots, then side 1's beside the middle one.
    tst_b(ram(BATTLE_KIND));
    if (!bcc(NE)) {
        move_w(imm(0x0540), ram(UNMIRRORED_BASE));
        move_w(imm(0x2478), ram(MIRRORED_BASE));
        move_w(imm(0x00A0), ram(PICTURE_OFFSET));
        pick_arguments(TYPE_SIDE1, COMBATANT_SIDE1);
        KIT_CALL(0x015148, bsr_w, PICTURE_NUMBER_PICK);
        move_b(dn(0), ram(UNMIRRORED_PICTURE));
        pick_arguments(TYPE_SIDE0, COMBATANT_SIDE0);
        KIT_CALL(0x015160, bsr_w, PICTURE_NUMBER_PICK);
        move_b(dn(0), ram(MIRRORED_PICTURE));
        KIT_CALL(0x015168, bsr_w, BATTLE_PICTURES_DRAW);
        bra_w();
    } else {
        at(0x015170);
        move_w(imm(0x2290), ram(UNMIRRORED_BASE));
        move_w(imm(0x0540), ram(MIRRORED_BASE));
        move_w(imm(0x00A0), ram(PICTURE_OFFSET));
        pick_arguments(TYPE_SIDE0, COMBATANT_SIDE0);
        KIT_CALL(0x015192, bsr_w, PICTURE_NUMBER_PICK);
        move_b(dn(0), ram(MIRRORED_PICTURE));
        moveq(1, 0);
        KIT_CALL(0x01519C, jsr(EA_ABSL), 0x019B40);
        move_b(dn(0), ram(UNMIRRORED_PICTURE));
        // The call above left its result in D0, so side 0's number is fetched again. For $28, $63
        // or $64 the middle picture becomes $28; other numbers keep the one returned.
        move_b(ram(MIRRORED_PICTURE), dn(0));
        bool open_ground_28 = false;
        cmpi_b(0x28, dn(0));
        if (bcc(EQ)) {
            open_ground_28 = true;
        } else {
            cmpi_b(0x63, dn(0));
            if (bcc(EQ)) {
                open_ground_28 = true;
            } else {
                cmpi_b(0x64, dn(0));
                open_ground_28 = !bcc(NE);
            }
        }
        if (open_ground_28) {
            at(0x0151BC);
            move_b(imm(0x28), ram(UNMIRRORED_PICTURE));
        }
        at(0x0151C2);
        KIT_CALL(0x0151C2, bsr_w, BATTLE_PICTURES_DRAW);
        move_w(imm(0x2290), ram(UNMIRRORED_BASE));
        move_w(imm(0x2290), ram(MIRRORED_BASE));
        move_w(imm(0x0050), ram(PICTURE_OFFSET));
        move_b(ram(UNMIRRORED_PICTURE), ram(MIRRORED_PICTURE));
        KIT_CALL(0x0151DE, bsr_w, BATTLE_PICTURES_DRAW);
        move_w(imm(0x8478), ram(UNMIRRORED_BASE));
        move_w(imm(0x2290), ram(MIRRORED_BASE));
        clr_w(ram(PICTURE_OFFSET));
        pick_arguments(TYPE_SIDE1, COMBATANT_SIDE1);
        KIT_CALL(0x015202, bsr_w, PICTURE_NUMBER_PICK);
        move_b(dn(0), ram(UNMIRRORED_PICTURE));
        KIT_CALL(0x01520A, bsr_w, BATTLE_PICTURES_DRAW);
    }
    at(0x01520E);
    KIT_CALL(0x01520E, bsr_w, 0x0146BE);
    lea(absl(FRONT_IMAGE), 0);
    // $E00 words, 28 rows of 128, get bit 15, the priority bit of a name table entry. This must
    // precede the front upload below, or the first view would show the words without it.
    move_w(imm(0x0DFF), dn(7));
    do {
        at(0x01521C);
        ori_w(0x8000, postinc(0));
    } while (dbf(7));
    move_l(imm(VRAM_BACK_TABLE), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    lea(absl(BACK_IMAGE + 0xA0), 1);
    KIT_CALL(0x015234, jsr(EA_ABSL), 0x008444);
    move_l(imm(VRAM_FRONT_TABLE), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    lea(absl(FRONT_IMAGE + 0xA0), 1);
    KIT_CALL(0x01524A, jsr(EA_ABSL), 0x008444);
    cmpi_b(8, ram(OBJECT_KIND_SIDE0));
    if (!bcc(EQ)) {
        moveq(0, 0);
        move_b(ram(TERRAIN_CLASS_SIDE0), dn(0));
        // mulu reads the whole low word, hence the clear before the byte load. Class 2 with type
        // byte 4 gives 2 * 23 + 4 = 50 as the table offset.
        mulu(imm(23), 0);
        movea_l(ram(TYPE_SIDE0), 0);
        add_b(disp(0, 13), dn(0));
        battle::table_byte(SOUND_TABLE, 0, dn(0));
        KIT_CALL(0x015274, jsr(EA_ABSL), 0x008564);
    }
    at(0x01527A);
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_CALL(0x015280, jsr(EA_ABSL), FRAME_TICK);
    move_w(imm(0x8174), absl(0xC00004));

    // The 400 battle frames.
    move_w(imm(399), dn(7));
    do {
        at(0x015292);
        // The frame number stays on the stack during the frame, leaving D7 free. The tests below
        // read it through (A7), so pushes in between must be popped before them.
        move_w(dn(7), predec(7));
        KIT_CALL(0x015294, jsr(EA_ABSL), FRAME_TICK);
        KIT_CALL(0x01529A, jsr(EA_ABSL), EFFECT_OBJECTS_TICK);
        move_w(ram(PAN_SPEED), dn(1));
        move_w(ram(PAN), dn(6));
        add_w(dn(1), dn(6));
        // At the limit D1 is cut to the distance still left, so the objects move exactly as far as
        // the planes. With 3 pixels left and a speed of 8, D1 becomes 3; in later frames it is 0.
        cmpi_w(PAN_LIMIT, dn(6));
        if (!bcc(CS)) {
            move_w(imm(PAN_LIMIT), dn(1));
            sub_w(ram(PAN), dn(1));
            move_w(imm(PAN_LIMIT), dn(6));
        }
        at(0x0152BC);
        move_w(dn(6), ram(PAN));
        moveq(0, 2);
        KIT_CALL(0x0152C2, jsr(EA_ABSL), OBJECTS_SHIFT_ALL);
        // The switch needs PAN to equal 315 exactly. From 0, a constant speed of 5 gets there in
        // 63 steps, while 4 would go from 312 to 316 and pass it by.
        cmpi_w(0x13B, ram(PAN));
        if (!bcc(NE)) {
            lea(absl(FADE_TARGET + 4), 0);
            lea(absl(COLOURS + 4), 1);
            // Five longs are ten colours, entries 2 to 11 of the first palette line; its other
            // entries stay as they are.
            moveq(4, 0);
            do {
                at(0x0152DE);
                move_l(postinc(0), postinc(1));
            } while (dbf(0));
            tst_b(ram(STRIKE_FLAG));
            if (!bcc(NE)) {
                lea(absl(OBJECTS_SIDE0 + object::FLAGS), 0);
                moveq(9, 0);
                do {
                    at(0x0152F2);
                    clr_b(ind(0));
                    lea(disp(0, OBJECT_SIZE), 0);
                } while (dbf(0));
                movea_l(ram(TYPE_SIDE1), 0);
                moveq(0, 0);
                move_b(disp(0, 13), dn(0));
                cmpi_b(5, dn(0));
                if (!bcc(CC)) {
                    battle::table_byte(SOUND_TABLE, 0, dn(0));
                    KIT_CALL(0x015316, jsr(EA_ABSL), 0x008564);
                }
            }
        }
        at(0x01531C);
        // D6 is the pan in whole cells, times two for bytes, and D5 its negative within a 128-byte
        // name table row. PAN 315 gives 39 cells: D6 = 78, D5 = 50. Image column 80 - 39 = 41 thus
        // goes to table column 25, as the table wraps after 64 columns.
        move_w(ram(PAN), dn(6));
        lsr_w(3, 6);
        add_w(dn(6), dn(6));
        move_w(dn(6), dn(5));
        neg_w(dn(5));
        andi_w(0x7F, dn(5));
        move_l(imm(VRAM_BACK_TABLE), dn(0));
        lea(absl(BACK_IMAGE + 0xA0), 1);
        movem_l_to(D(5, 6), predec(7));
        KIT_CALL(0x01533C, bsr_w, 0x015432);
        movem_l_from(postinc(7), D(5, 6));
        move_l(imm(VRAM_FRONT_TABLE), dn(0));
        lea(absl(FRONT_IMAGE + 0xA0), 1);
        KIT_CALL(0x015350, bsr_w, 0x015432);
        move_w(ind(7), dn(7));
        // The counter runs down from 399, so 340 is the 60th frame. The strengths from before the
        // fight are printed here, three digits wide, as D3 holds the width less one.
        cmpi_w(0x154, dn(7));
        if (!bcc(NE)) {
            move_b(imm(1), ram(TEXT_MODE));
            move_w(imm(0x066F), ram(TEXT_TILE_WORD));
            lea(absl(0x0EF23A), 0);
            lea(absl(0xFF99C2), 1);
            KIT_CALL(0x015374, jsr(EA_ABSL), 0x008104);
            move_w(imm(0x468D), ram(TEXT_TILE_WORD));
            moveq(0, 1);
            move_b(absl(COMBATANT_SIDE0 + combatant::BEFORE_FIGHT), dn(1));
            moveq(2, 3);
            lea(absl(0xFF99D2), 1);
            KIT_CALL(0x015390, jsr(EA_ABSL), 0x0082C0);
            move_w(imm(0x66A3), ram(TEXT_TILE_WORD));
            moveq(0, 1);
            move_b(absl(COMBATANT_SIDE1 + combatant::BEFORE_FIGHT), dn(1));
            moveq(2, 3);
            lea(absl(0xFF99B8), 1);
            KIT_CALL(0x0153AC, jsr(EA_ABSL), 0x0082C0);
            clr_b(ram(TEXT_MODE));
        }
        at(0x0153B6);
        move_w(ind(7), dn(7));
        // Counter 60 is the 340th frame. Byte 14 of each unit record is printed into the same two
        // cells, replacing the earlier numbers.
        cmpi_w(0x3C, dn(7));
        if (!bcc(NE)) {
            move_b(imm(1), ram(TEXT_MODE));
            move_w(imm(0x468D), ram(TEXT_TILE_WORD));
            movea_l(absl(UNIT_SIDE0), 0);
            moveq(0, 1);
            move_b(disp(0, 14), dn(1));
            moveq(2, 3);
            lea(absl(0xFF99D2), 1);
            KIT_CALL(0x0153DE, jsr(EA_ABSL), 0x0082C0);
            move_w(imm(0x66A3), ram(TEXT_TILE_WORD));
            movea_l(absl(UNIT_SIDE1), 0);
            moveq(0, 1);
            move_b(disp(0, 14), dn(1));
            moveq(2, 3);
            lea(absl(0xFF99B8), 1);
            KIT_CALL(0x0153FE, jsr(EA_ABSL), 0x0082C0);
            clr_b(ram(TEXT_MODE));
        }
        at(0x015408);
        move_w(postinc(7), dn(7));
    } while (dbf(7));

    // Back to the map screen.
    clr_w(ram(PAN));
    move_b(imm(2), absl(VINT_MODE));
    KIT_CALL(0x01541A, jsr(EA_ABSL), 0x0126E4);
    move_w(imm(0x0C0D), ram(TEXT_INK));
    KIT_CALL(0x015426, jsr(EA_ABSL), 0x009D90);
    // A jump leaves the caller's return address on top of the stack, which holds only if the loop
    // has popped what it pushed.
    jmp(absl(0x009F38));
    KIT_TAIL(0x009F38);
}
