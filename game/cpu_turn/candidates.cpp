// The six neighbours of a cell gathered with index, reach and occupant (HexCandidates), and the
// stamps that write or add a value into the six neighbours of a cell in a work map.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr int16_t HC_INDEX_OFFSET = HC_INDEX - HC_CELL;
constexpr int16_t HC_REACH_OFFSET = HC_REACH - HC_CELL;
constexpr int16_t HC_OCCUPANT_OFFSET = HC_OCCUPANT - HC_CELL;

// Writes the neighbour pair (row D3, column D4) to HexCandidates entry `entry`.
void put_neighbour(int row_register, unsigned entry)
{
    move_b(dn(row_register), ram(HC_CELL + 2 * entry));
    move_b(dn(4), ram(HC_CELL + 2 * entry + 1));
}

// The two stamps: `add` adds the value, else it is stored.
void stamp_neighbours(uint32_t site, bool add)
{
    move_b(ram(AI_STAMP_ROW), ram(NB_ROW));
    move_b(ram(AI_STAMP_COLUMN), ram(NB_COLUMN));
    KIT_CALL(site, bsr_w, 0x01FA2A); // jump_hex_cell_neighbours
    move_b(ram(AI_STAMP_VALUE), dn(4));
    movea_l(ram(AI_STAMP_MAP), 4);
    // Each neighbour's test 18 bytes after the one before, the first 16 after the call.
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t entry = NB_N1 + 4 * k;
        if (k)
            at(site + 0x10 + 0x12 * k);
        tst_b(ram(entry));
        if (bcc(MI))
            continue;
        movea_l(ram(AI_STAMP_MAP), 4);
        adda_w(ram(entry + 2), 4);
        if (add)
            add_b(dn(4), ind(4));
        else
            move_b(dn(4), ind(4));
    }
    at(site + 0x10 + 0x12 * 6);
}

} // namespace

// $01F446: HexCandidates for the origin $FF0870/$FF0871 and its six neighbours.
// Its steps end 390 bytes before $01F6B0: no consistent choice of forms fills the rest.
void fill_candidate_list()
{
    movem_l_to(D(0, 7) | A(0, 6), predec(7));
    lea(absl(HC_NEIGHBOURS), 0);
    moveq(59, 7);
    do {
        at(0x01F452);
        move_b(imm(0xFF), postinc(0));
    } while (dbf(7));
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(HC_ORIGIN_ROW), dn(1));
    move_b(ram(HC_ORIGIN_COLUMN), dn(2));
    move_w(dn(1), dn(0));
    andi_w(1, dn(0));
    // Neighbours 1 and 2: the next row.
    move_w(dn(1), dn(3));
    addq_w(1, dn(3));
    move_w(dn(2), dn(4));
    tst_w(dn(0));
    if (!bcc(NE))
        subq_w(1, dn(4));
    at(0x01F47C);
    put_neighbour(3, 1);
    move_w(dn(2), dn(4));
    tst_w(dn(0));
    if (!bcc(EQ))
        addq_w(1, dn(4));
    at(0x01F490);
    put_neighbour(3, 2);
    // Neighbours 3 and 4: the same row.
    move_w(dn(2), dn(4));
    subq_w(1, dn(4));
    put_neighbour(1, 3);
    move_w(dn(2), dn(4));
    addq_w(1, dn(4));
    put_neighbour(1, 4);
    // Neighbours 5 and 6: the row before.
    move_w(dn(1), dn(3));
    subq_w(1, dn(3));
    move_w(dn(2), dn(4));
    tst_w(dn(0));
    if (!bcc(NE))
        subq_w(1, dn(4));
    at(0x01F4C8);
    put_neighbour(3, 5);
    move_w(dn(2), dn(4));
    tst_w(dn(0));
    if (!bcc(EQ))
        addq_w(1, dn(4));
    at(0x01F4DC);
    put_neighbour(3, 6);
    // Each cell probed, the probe copied back into its entry.
    lea(absl(HC_CELL), 0);
    moveq(0, 6);
    moveq(6, 7);
    do {
        at(0x01F4F2);
        move_w(index(0, 0, xd_w(6)), ram(PROBE_ROW));
        KIT_CALL(0x01F4FA, bsr_w, 0x01F810); // candidate_cell_probe
        move_w(ram(PROBE_ROW), index(0, 0, xd_w(6)));
        move_w(ram(PROBE_INDEX), index(0, HC_INDEX_OFFSET, xd_w(6)));
        move_w(ram(PROBE_REACH), index(0, HC_REACH_OFFSET, xd_w(6)));
        move_w(ram(PROBE_UNIT), index(0, HC_OCCUPANT_OFFSET, xd_w(6)));
        addq_w(2, dn(6));
    } while (dbf(7));
    movem_l_from(postinc(7), D(0, 7) | A(0, 6));
    KIT_RTS();
}

// $01F8FE: the value $FF0862 stored into the six neighbours of $FF0860/$FF0861 in the map at
// [$FF0864].
void hex_neighbours_from_0860()
{
    movem_l_to(D(0, 6), predec(7));
    stamp_neighbours(0x01F912, false);
    movem_l_from(postinc(7), D(0, 6));
    KIT_RTS();
}

// $01F994: the value $FF0862 added (modulo 256) to the six neighbours.
void hex_neighbours_walk_0860()
{
    movem_l_to(D(0, 6) | A(0, 6), predec(7));
    stamp_neighbours(0x01F9A8, true);
    movem_l_from(postinc(7), D(0, 6) | A(0, 6));
    KIT_RTS();
}
