// The letter lines of the closing roll: one sprite object per character of a line, flown in from
// the sides and parked until the roll releases them.
#include "game/kit/kit.h"
#include "game/sequences/sequences_ram.h"
#include "game/sequences/sequences_routines.h"

using namespace kit;
using namespace seq;

namespace {
constexpr uint32_t LINE_TABLE = 0x0EDD86;
constexpr uint32_t LAYOUT_TABLE = 0x0EE0B6;
constexpr uint32_t PIECE_TABLE = 0x0EDD18;
constexpr uint32_t GLYPH_PIECES = 0x0CFCE2;
constexpr uint32_t FLY_RIGHT = 0x001CCC;
constexpr uint32_t FLY_LEFT = 0x001CEE;
constexpr uint32_t PARKED = 0x001D10;
constexpr int OBJECT_RECORDS = 80;
} // namespace

// $001BB0: one object per character of line $FF0136, from $FFD100 on: its piece list, its final
// y, and a start 288 pixels to the side it comes from. The object table holds 80 records: a line
// longer than that ends at its 81st character, a line of 80 still at its end byte. Every
// unconditional branch here is of the word form (the same 10 cycles as the short one): so the
// routine fills its span to $001CB0.
void letter_line_build()
{
    lea(absl(OBJECTS), 0);
    moveq(0, 0);
    move_b(absl(ROLL_ENTRY), dn(0));
    lsl_w(2, 0);
    lea(absl(LINE_TABLE), 1);
    movea_l(index(1, 0, xd_w(0)), 1);
    lea(absl(LAYOUT_TABLE), 2);
    movea_l(index(2, 0, xd_w(0)), 2);
    uint32_t head = here();
    for (int built = 0;; ++built) {
        at(head);
        moveq(0, 0);
        move_b(postinc(1), dn(0));
        cmpi_b(0xFF, dn(0));
        if (bcc_w(EQ)) {
            at(0x001CAE);
            KIT_RTS();
        }
        if (built == OBJECT_RECORDS) // the table's end: no record beyond it is written
            KIT_RTS();
        move_b(imm(0x80), disp(0, 11));
        cmpi_b(4, dn(0));
        if (!bcc(CC)) {
            cmpi_b(3, dn(0));
            if (!bcc(NE))
                move_b(imm(0xA0), disp(0, 11));
            at(0x001BF8);
            lsl_w(2, 0);
            lea(absl(PIECE_TABLE), 4);
            movea_l(index(4, 0, xd_w(0)), 4);
            bra_w();
        } else {
            at(0x001C08);
            struct Special {
                uint8_t code, glyph;
            };
            static constexpr Special specials[] = {{64, 62}, {38, 63}, {42, 64}, {46, 65}, {33, 66}};
            uint32_t stub = 0x001C82; // the glyph loads sit after the loop's branch back
            bool found = false;
            for (const Special& s : specials) {
                cmpi_b(s.code, dn(0));
                if (bcc(EQ)) {
                    at(stub);
                    moveq(static_cast<int8_t>(s.glyph), 0);
                    bra_w();
                    found = true;
                    break;
                }
                stub += 6;
            }
            if (!found) {
                cmpi_b(64, dn(0));
                if (bcc(CS)) {
                    at(0x001CA0);
                    addq_b(4, dn(0));
                    bra_w();
                } else {
                    cmpi_b(97, dn(0));
                    if (bcc(CC)) {
                        at(0x001CA6);
                        subi_b(71, dn(0));
                        bra_w();
                    } else {
                        subi_b(65, dn(0));
                    }
                }
            }
            at(0x001C36);
            lsl_w(3, 0);
            lea(absl(GLYPH_PIECES), 4);
            adda_w(dn(0), 4);
        }
        at(0x001C40);
        move_l(an(4), disp(0, 4));
        move_w(postinc(2), dn(0));
        moveq(0, 1);
        move_b(postinc(2), dn(1));
        addi_w(128, dn(1));
        move_w(dn(1), disp(0, 20));
        cmpi_b(1, postinc(2));
        if (!bcc(NE)) {
            subi_w(288, dn(0));
            move_l(imm(FLY_RIGHT), ind(0));
            bra_w();
        } else {
            at(0x001C66);
            addi_w(288, dn(0));
            move_l(imm(FLY_LEFT), ind(0));
        }
        at(0x001C70);
        move_w(dn(0), disp(0, 16));
        move_b(imm(1), disp(0, 10));
        lea(disp(0, 64), 0);
        bra_w();
    }
}

// $001CB0: the run byte of all 80 records cleared, then the sprite buffer.
void letters_stop_all()
{
    lea(absl(OBJECTS), 0);
    moveq(OBJECT_RECORDS - 1, 7);
    do {
        at(0x001CB8);
        clr_b(disp(0, 10));
        lea(disp(0, 64), 0);
    } while (dbf(7));
    SEQ_CALL(0x001CC4, 0x001CCA, SPRITE_BUFFER_CLEAR);
    KIT_RTS();
}

namespace {
// The fly-in: 8 pixels a call; on the 36th call the letter is in place, the arrival flag is set
// and the letter parks.
void letter_fly(bool rightward, uint32_t entry)
{
    if (rightward)
        addq_w(8, disp(0, 16));
    else
        subq_w(8, disp(0, 16));
    addq_b(1, disp(0, 55));
    cmpi_b(36, disp(0, 55));
    if (!bcc(CC))
        KIT_RTS();
    at(entry + 0x12);
    move_b(imm(1), absl(OBJECT_DONE));
    move_l(imm(PARKED), ind(0));
    KIT_RTS();
}
} // namespace

// $001CCC: a letter coming from the left.
void letter_fly_right() { letter_fly(true, FLY_RIGHT); }

// $001CEE: a letter coming from the right.
void letter_fly_left() { letter_fly(false, FLY_LEFT); }

// $001D10: a parked letter ends (its record cleared) once the arrival flag is 0 again.
void letter_parked()
{
    tst_b(absl(OBJECT_DONE));
    if (bcc_w(EQ))
        KIT_TAIL(OBJECT_CLEAR);
    KIT_RTS();
}
