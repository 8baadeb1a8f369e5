// The withdrawal marks released before the moving passes: a marked unit of strength 4 or more on
// an own site of its class loses the mark at full strength, else on a draw by its strength.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/removal_routines.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace removal_ram;

// $01E706: byte +22 = 17 cleared on the released units. (The forms end at $01E7AE; the
// threshold table of the withdrawal follows at $01E7C0.)
void army_units_mark_prepass()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 7);
    uint32_t head = here();
    do {
        at(head);
        cmpi_b(0xFF, ind(0));
        if (bcc_w(EQ))
            continue;
        cmpi_b(MARK_WITHDRAWING, disp(0, ai_unit::MISSION));
        if (bcc_w(NE))
            continue;
        move_b(disp(0, unit::STATUS), dn(0));
        andi_b(0x0F, dn(0));
        cmpi_b(4, dn(0));
        if (bcc_w(CS))
            continue;
        KIT_CALL(0x01E730, bsr_w, 0x01F730); // unit_type_record
        removal_walk::site_class_row(SERVICE_SITE_LISTS, 0, 4);
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01E750, bsr_w, 0x020214); // terrain_at_cell
        lea(absl(TERRAIN_CLASSES), 1);
        move_b(index(1, 0, xd_w(0)), dn(1));
        lsr_b(4, 1);
        cmp_b(ram(AI_ARMY), 1);
        if (bcc(NE))
            continue;
        tst_b(index(4, 0, xd_w(0)));
        if (bcc(EQ))
            continue;
        move_b(disp(6, unit_type::STRENGTH_SIGHT), dn(1));
        andi_b(0x0F, dn(1));
        move_b(disp(0, unit::STATUS), dn(0));
        andi_b(0x0F, dn(0));
        cmp_b(dn(1), 0);
        if (!bcc(CC)) {
            lsr_b(1, 1);
            moveq(8, 2);
            cmp_b(dn(1), 0);
            if (!bcc(CC))
                moveq(4, 2);
            at(0x01E78C);
            KIT_CALL(0x01E78C, bsr_w, 0x01FB08); // random_keep_d1
            andi_b(0x0F, dn(0));
            cmp_b(dn(2), 0);
            if (bcc(CC))
                continue;
        }
        at(0x01E798);
        clr_b(disp(0, ai_unit::MISSION));
    } while (at(0x01E79C), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(7)), cmp_b(ram(AI_SLOT_COUNT), 7), bcc_w(CS));
    KIT_RTS();
}
