// The construction pass: units that can build score the map's building sites, build on the one
// they stand on or walk to the best reachable one, and else head for the wide search's site.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/driver_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr uint32_t CONSTRUCT_CODES = 0x01C3AA;  // b by terrain value: $FF nothing to build
constexpr uint32_t CONSTRUCT_SCORES = 0x01C346; // b by terrain value
constexpr uint8_t ACTION_CONSTRUCT = 13;
constexpr uint8_t MARK_ARRIVED = 13;
constexpr uint8_t OWN_CELL_SCORE = 10;

} // namespace

// $01BF56: the construction pass (action code 13).
void army_pass_construct()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        do {
            KIT_CALL(0x01BF62, bsr_w, 0x01F70A); // unit_can_act
            tst_b(dn(0));
            if (bcc(EQ))
                break;
            KIT_CALL(0x01BF6A, bsr_w, 0x01F730); // unit_type_record
            btst(imm(3), disp(6, ai_type::FLAGS));
            if (bcc(EQ))
                break;
            tst_b(disp(0, unit::AMMO));
            if (bcc(EQ))
                break;
            KIT_CALL(0x01BF7A, bsr_w, 0x01FAD0); // set_current_unit
            moveq(ACTION_CONSTRUCT, 0);
            KIT_CALL(0x01BF80, bsr_w, 0x01EE6E); // begin_unit_action
            cmpi_b(MARK_ARRIVED, disp(0, ai_unit::MISSION));
            if (bcc(EQ)) {
                KIT_CALL(0x01BF8C, bsr_w, 0x01C28E); // construct_at_unit_cell
                break;
            }
            KIT_CALL(0x01BF92, bsr_w, 0x01BFE2); // construct_site_evaluate
            KIT_CALL(0x01BF96, bsr_w, 0x01EEC8); // prepare_unit_range
            KIT_CALL(0x01BF9A, bsr_w, 0x01F36C); // pick_destination_cell
            cmpi_b(0xFF, ram(AI_DEST_ROW));
            if (!bcc(EQ)) {
                KIT_CALL(0x01BFA8, bsr_w, 0x01C1F8); // construct_after_move
                break;
            }
            KIT_CALL(0x01BFAE, bsr_w, 0x01C0CA); // construct_site_search
            KIT_CALL(0x01BFB2, bsr_w, 0x01EEC8); // prepare_unit_range
            KIT_CALL(0x01BFB6, bsr_w, 0x01F36C); // pick_destination_cell
            cmpi_b(0xFF, ram(AI_DEST_ROW));
            if (!bcc(EQ))
                KIT_CALL(0x01BFC2, bsr_w, 0x01C256); // construct_move_only
        } while (false);
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
    } while (lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc(CS));
    KIT_RTS();
}

// $01BFE2: the site score of every cell in $FF3000: by terrain value for the buildable sites and
// the army's own sites below 250, score 2 dropped within 5 of home; the unit's own site 10.
void construct_site_evaluate()
{
    KIT_CALL(0x01BFE2, bsr_w, 0x01F6B0); // clear_work_map_3000
    lea(ram(MAP_CELLS), 2);
    lea(ram(SCORE_MAP), 3);
    moveq(0, 4);
    do {
        moveq(0, 3);
        do {
            moveq(0, 0);
            move_b(ind(2), dn(0));
            KIT_CALL(0x01BFF8, bsr_w, 0x020226); // terrain_entry_of_code
            lea(absl(CONSTRUCT_CODES), 1);
            move_b(index(1, 0, xd_w(0)), dn(1));
            cmpi_b(0xFF, dn(1));
            if (!bcc(EQ)) {
                tst_b(dn(1));
                if (bcc(EQ)) {
                    lea(absl(TERRAIN_CLASSES), 1);
                    move_b(index(1, 0, xd_w(0)), dn(1));
                    lsr_b(4, 1);
                    cmp_b(ram(AI_ARMY), 1);
                    if (bcc(EQ)) {
                        movem_l_to(D(0, 0) | D(3, 4) | A(0, 3), predec(7));
                        movea_l(an(2), 0);
                        KIT_CALL(0x01C02A, jsr(EA_ABSL), 0x00CA00); // cell_terrain_value
                        movem_l_from(postinc(7), D(0, 0) | D(3, 4) | A(0, 3));
                        cmpi_b(250, dn(1));
                        if (bcc(CS)) {
                            lea(absl(CONSTRUCT_SCORES), 1);
                            move_b(index(1, 0, xd_w(0)), dn(1));
                            move_b(dn(1), ind(3));
                            cmpi_b(2, dn(1));
                            if (bcc(EQ)) {
                                move_b(ram(AI_HOME_ROW), dn(2));
                                move_b(ram(AI_HOME_COLUMN), dn(1));
                                KIT_CALL(0x01C056, bsr_w, 0x01FAA6); // map_cell_distance
                                cmpi_b(6, dn(0));
                                if (bcc(CS))
                                    clr_b(ind(3));
                            }
                        }
                    }
                } else {
                    cmpi_b(7, dn(1));
                    if (bcc(EQ)) {
                        lea(absl(CONSTRUCT_SCORES), 1);
                        move_b(index(1, 0, xd_w(0)), ind(3));
                    }
                }
            }
            addq_l(1, an(2));
            addq_l(1, an(3));
            addq_b(1, dn(3));
            cmpi_b(64, dn(3));
        } while (bcc(NE));
        addq_b(1, dn(4));
        cmpi_b(64, dn(4));
    } while (bcc(NE));
    move_b(ram(AI_START_ROW), dn(2));
    move_b(ram(AI_START_COLUMN), dn(1));
    KIT_CALL(0x01C0A8, bsr_w, 0x01F8EA); // map_cell_index
    lea(ram(SCORE_MAP), 1);
    tst_b(index(1, 0, xd_w(1)));
    if (!bcc(EQ))
        move_b(imm(OWN_CELL_SCORE), index(1, 0, xd_w(1)));
    KIT_RTS();
}
