// The pool of 60 ObjectRecords: its free list, the release of a record, the shift of all
// records after a view scroll, and the battle's effect objects.
#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"

using namespace kit;
using namespace map_view_ram;

namespace {
// Chains D7 + 1 records from A6 through +32 into the free list, clearing their flags.
void chain_records(uint32_t loop)
{
    move_l(an(6), ram(FREE_OBJECTS));
    do {
        kit::at(loop);
        movea_l(an(6), 5);
        lea(disp(6, 64), 6);
        move_l(an(6), disp(5, O_LINK));
        clr_b(disp(5, O_FLAGS));
    } while (dbf(7));
    clr_l(disp(5, O_LINK));
}
} // namespace

// $0143E6: all 60 records free, chained in address order from $FFD100.
void objects_pool_init()
{
    lea(absl(OBJECT_RECORDS), 6);
    move_w(imm(59), dn(7));
    chain_records(0x0143F4);
    KIT_RTS();
}

// $01440C: records 5-54 free, chained from $FFD240; the others left as they are.
// The same steps as objects_pool_init end at $014432, 18 bytes before object_release: what the
// rest holds is not known.
void objects_pool_init_upper()
{
    lea(absl(OBJECT_RECORDS + 5 * 64), 6);
    move_w(imm(49), dn(7));
    chain_records(0x01441A);
    KIT_RTS();
}

// $014444: the record at A0 becomes the head of the free list.
void object_release()
{
    move_l(ram(FREE_OBJECTS), disp(0, O_LINK));
    move_l(an(0), ram(FREE_OBJECTS));
    clr_b(disp(0, O_FLAGS));
    KIT_RTS();
}

// $0143BC: every record's positions (both drawing positions) moved by D1.w, D2.w.
void objects_shift_all()
{
    movem_l_to(D(7, 7) | A(0, 0), predec(7));
    lea(ram(OBJECT_RECORDS), 0);
    move_w(imm(59), dn(7));
    do {
        kit::at(0x0143C8);
        add_w(dn(1), disp(0, O_X));
        add_w(dn(2), disp(0, O_Y));
        add_w(dn(1), disp(0, O_X2));
        add_w(dn(2), disp(0, O_Y2));
        lea(disp(0, 64), 0);
    } while (dbf(7));
    movem_l_from(postinc(7), D(7, 7) | A(0, 0));
    KIT_RTS();
}

// $0142EA: one frame of the 40 effect objects: timers run down; an effect that reaches its
// target or runs out hands over to the battle-animation handlers.
void effect_objects_tick()
{
    constexpr uint32_t zero = 0x014350, finish = 0x014372, hit = 0x01438C, next = 0x0143AE;
    movem_l_to(D(6, 7) | A(0, 0) | A(6, 6), predec(7));
    lea(absl(EFFECT_OBJECTS), 0);
    move_w(imm(39), dn(7));
    do {
        kit::at(0x0142F8);
        btst(imm(0), disp(0, O_FLAGS));
        if (bcc_w(EQ))
            continue;
        cmpi_b(0xFF, disp(0, O_STATE));
        if (bcc_w(EQ))
            continue;
        movea_l(disp(0, O_LINK), 6);
        subq_b(1, disp(0, O_TIMER));
        enum { NOTHING, HIT, FINISH } outcome = NOTHING;
        if (!bcc(EQ)) {
            // Not yet run out: a hit when the effect has come within the target's box.
            do {
                cmpi_b(1, disp(0, O_STATE));
                if (bcc_w(EQ))
                    break;
                tst_b(disp(0, O_LINK));
                if (bcc_w(EQ))
                    break;
                move_w(disp(0, O_Y), dn(6));
                addi_w(16, dn(6));
                sub_w(disp(6, O_Y), dn(6));
                if (bcc_w(CS))
                    break;
                move_w(disp(0, O_X), dn(6));
                addi_w(12, dn(6));
                sub_w(disp(6, O_X), dn(6));
                if (bcc_w(CS))
                    break;
                cmpi_w(24, dn(6));
                if (bcc(CC))
                    break;
                bra();
                outcome = HIT;
            } while (false);
        } else {
            kit::at(zero);
            cmpi_b(1, disp(0, O_STATE));
            if (bcc(EQ)) {
                outcome = FINISH;
            } else {
                tst_b(disp(0, O_LINK));
                if (bcc(NE)) {
                    outcome = HIT;
                } else {
                    cmpi_b(2, disp(0, O_STATE));
                    if (bcc(EQ)) {
                        outcome = FINISH;
                    } else {
                        clr_b(disp(0, O_FLAGS));
                        move_b(imm(0xFF), disp(0, O_STATE));
                        bra();
                    }
                }
            }
        }
        if (outcome == FINISH) {
            kit::at(finish);
            move_b(imm(0xFF), disp(0, O_STATE));
            move_l(imm(0x016ADC), ind(0));
            tst_b(disp(0, O_LINK));
            if (bcc(EQ))
                continue;
            move_l(imm(0x016826), ind(0));
            bra();
        } else if (outcome == HIT) {
            kit::at(hit);
            moveq(0, 6);
            move_b(disp(6, O_STATE), dn(6));
            lsl_w(3, 6);
            lea(absl(EFFECT_HITS), 5);
            tst_l(index(5, 0, xd_w(6)));
            if (!bcc(EQ))
                move_l(index(5, 0, xd_w(6)), ind(6));
            kit::at(hit + 0x18);
            move_l(index(5, 4, xd_w(6)), ind(0));
            move_b(imm(0xFF), disp(0, O_STATE));
        }
    } while ((kit::at(next), lea(disp(0, 64), 0), dbf(7)));
    movem_l_from(postinc(7), D(6, 7) | A(0, 0) | A(6, 6));
    KIT_RTS();
}
