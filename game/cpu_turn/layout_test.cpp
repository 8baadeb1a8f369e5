// Layout checks: the straight-line routines, run along their one path, fill the addresses from
// each entry to the next routine's with each call at its site. (The routines with branches and
// loops are laid out against the reference programs, whose pieces end at the next entries.)
#include "game/kit/layout.h"
#include "game/cpu_turn/cpu_turn_test_support.h"

namespace {

using namespace cpu_turn_test;

struct Layout : TurnBench {
    // Runs `entry` under a recorder and checks that it fills [entry, end).
    void tiles(uint32_t entry, uint32_t end, const std::function<void()>& prepare = nullptr)
    {
        kit::LayoutRecorder rec(entry);
        if (prepare)
            prepare();
        bench.call(entry);
        *return_request = 0;
        EXPECT_EQ(rec.errors(), "") << std::hex << entry;
        EXPECT_EQ(rec.tiles(entry, end), "") << std::hex << entry;
    }
};

TEST_F(Layout, StraightLineRoutines)
{
    type(1, 3, 1);
    army(0, 0, 2, 0x01);
    turn_of(0);
    unit(0, 5, 5, 1, 0);
    acting(0, 1, 0);
    // Callees with branches of their own return at once here.
    for (uint32_t callee : {0x01F446u, 0x0201BAu, 0x00B3FAu, 0x00B83Au, 0x0193E2u, 0x00F53Au, 0x005AF4u, 0x019B26u, 0x019B40u})
        bench.stand_in(callee, nullptr);
    m68k_regs.a[0] = unit_record(0);
    m68k_regs.a[1] = unit_record(0);
    tiles(0x01F730, 0x01F74C);
    tiles(0x01F74C, 0x01F768);
    tiles(0x01F768, 0x01F78A);
    tiles(0x01FA2A, 0x01FA30);
    tiles(0x01FA46, 0x01FA56);
    tiles(0x01FAA6, 0x01FAD0);
    tiles(0x01FB08, 0x01FB18);
    tiles(0x020124, 0x020138);
    tiles(0x020138, 0x0201BA);
    tiles(0x0201F8, 0x020214);
    tiles(0x020214, 0x020226);
    tiles(0x020226, 0x020236);
    tiles(0x020236, 0x02025C, [] { m68k_regs.d[3] = 0; });
    tiles(0x02025C, 0x02026A);
    tiles(0x01F338, 0x01F348);
    // The jump entry swaps the coordinates and runs on into the lookup at $01F78C.
    tiles(0x01F78A, 0x01F78C, [] {
        m68k_regs.d[1] = 5;
        m68k_regs.d[2] = 5;
    });
    tiles(0x01F316, 0x01F338, [] { m68k_regs.a[0] = unit_record(0); });
    // These end short of the next entry by 2, 2, 2 and 6 bytes: no known instruction of theirs
    // places the rest.
    tiles(0x01EE6E, 0x01EEC6, [] {
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(1);
        m68k_regs.d[0] = 1;
    });
    tiles(0x01F8D6, 0x01F8E8);
    tiles(0x01F8EA, 0x01F8FC);
    bench.stand_in(0x008FEA, nullptr); // the view move, laid out in the map screen's folder
    tiles(0x01FAEC, 0x01FB02, [] { m68k_regs.a[0] = unit_record(0); });
    bench.stand_in(0x0205A4, nullptr); // the path trace, laid out with the path tests
    tiles(0x01FA30, 0x01FA46);
}

// The branching routines, run down each of their paths under one recorder: every label at its
// address and the paths together fill the routine up to the next entry.
struct BranchLayout : TurnBench {
    void spans(uint32_t entry, uint32_t end, const std::vector<std::function<void()>>& paths)
    {
        kit::LayoutRecorder rec(entry);
        for (size_t i = 0; i < paths.size(); ++i) {
            rec.restart(entry);
            paths[i]();
            bench.call(entry);
            *return_request = 0;
        }
        EXPECT_EQ(rec.errors(), "") << std::hex << entry;
        EXPECT_EQ(rec.tiles(entry, end), "") << std::hex << entry;
    }
};

TEST_F(BranchLayout, UnitLookups)
{
    army(0, 0, 4, 0x01);
    army(2, 4, 2, 0x04);
    army(5, 8, 1, 0x20, 0);
    unit(0, 6, 10, 1, 0);
    unit(4, 5, 9, 1, 2, 0x10);
    unit(5, 5, 9, 1, 2);
    auto at = [](uint32_t row, uint32_t column) {
        return [row, column] {
            m68k_regs.d[1] = row;
            m68k_regs.d[2] = column;
        };
    };
    spans(0x01F78C, 0x01F7FC, {at(6, 10), at(5, 9), at(6, 11), at(7, 10), at(64 + 6, 10)});
    // unit_can_act: a free slot, an acted unit, a unit aboard (its carrier looked for), a unit
    // that may act.
    type(1, 3, 1);
    turn_of(0);
    unit(1, 0xFE, 0, 1, 0);
    unit(2, 3, 3, 1, 0, 0x85);
    unit(3, 3, 3, 1, 0, 0x15);
    auto record = [](unsigned slot) { return [slot] { m68k_regs.a[0] = unit_record(slot); m68k_regs.d[3] = slot; }; };
    bench.stand_in(0x0204F2, nullptr); // the carrier search, laid out apart
    spans(0x01F70A, 0x01F730, {record(1), record(2), record(3), record(0)});
    // The cell probe on and off the grid, and the clip on each side.
    auto probe = [this](uint8_t row, uint8_t column) {
        return [this, row, column] {
            bench.ram8(PROBE_ROW, row);
            bench.ram8(PROBE_ROW + 1, column);
        };
    };
    spans(0x01F810, 0x01F89A, {probe(6, 10), probe(7, 7), probe(64, 3)});
    spans(0x01F8B6, 0x01F8D6, {at(5, 5), at(64, 5), at(5, 64)});
}

// The two neighbour stamps: a cell with all six neighbours on the map and a corner.
TEST_F(BranchLayout, NeighbourStamps)
{
    for (uint32_t entry : {0x01F8FEu, 0x01F994u}) {
        auto stamp = [this](uint8_t row, uint8_t column) {
            return [this, row, column] {
                bench.ram8(0xFF0860, row);
                bench.ram8(0xFF0861, column);
                bench.ram8(0xFF0862, 3);
                bench.ram32(0xFF0864, SCORE_MAP);
            };
        };
        spans(entry, entry == 0x01F8FE ? 0x01F994 : 0x01FA2A, {stamp(5, 10), stamp(0, 0), stamp(63, 63)});
    }
}

// The plain move, from aboard and from the map (the carrier search, the unit switch and the
// move have layouts of their own).
TEST_F(BranchLayout, PlainMove)
{
    bool aboard = false;
    bench.stand_in(0x0204F2, [&aboard] { m68k_regs.d[0] = aboard ? 1 : 0; });
    bench.stand_in(0x00C3D8, nullptr);
    bench.stand_in(0x00AB34, nullptr);
    spans(0x01FA56, 0x01FAA6, {[&aboard] { aboard = true; }, [&aboard] { aboard = false; }});
}

// The loops: the map clears and the record copy.
TEST_F(BranchLayout, Loops)
{
    spans(0x01F6B0, 0x01F6CE, {[] {}});
    spans(0x01F6CE, 0x01F6EC, {[] {}});
    unit(0, 5, 5, 1, 0);
    spans(0x01FAD0, 0x01FAEC, {[] { m68k_regs.a[0] = unit_record(0); }});
    // The reach bits into the move bits: a cell with bit 1 and one without.
    bench.ram8(CELL_FLAGS + 7, 0x02);
    spans(0x01F348, 0x01F36C, {[] {}});
}

// The score raise: a row of $FF, a sum held at 255, a score already higher, a lower one raised.
TEST_F(BranchLayout, ScoreRaise)
{
    auto raise = [this](uint8_t row, uint8_t base, uint8_t score) {
        return [this, row, base, score] {
            bench.ram8(AI_MARK_BASE, base);
            bench.ram8(SCORE_MAP + 64u * (row & 63) + 3, score);
            m68k_regs.d[2] = row;
            m68k_regs.d[1] = 3;
        };
    };
    bench.ram8(0xFFA000 + 64 * 4 + 3, 3); // terrain 3: class value 5
    spans(0x0201BA, 0x0201F8, {raise(0xFF, 0, 0), raise(4, 255, 0), raise(5, 10, 200), raise(6, 10, 2)});
}

// The reach set-up: supply below and above the allowance, the planning pass with and without
// the units ignored (the reach itself is laid out in the map's folder).
TEST_F(BranchLayout, ReachSetUp)
{
    type(1, 3, 1);
    army(0, 0, 2, 0x01);
    turn_of(0);
    unit(0, 5, 5, 1, 0);
    acting(0, 1, 0);
    bench.stand_in(0x0193E2, nullptr);
    auto pass = [this](uint8_t supply, uint8_t variant, uint8_t ignore) {
        return [this, supply, variant, ignore] {
            bench.ram8(unit_record(0) + unit::SUPPLY, supply);
            bench.ram8(AI_PASS_VARIANT, variant);
            bench.ram8(AI_IGNORE_UNITS, ignore);
        };
    };
    spans(0x01EEC8, 0x01EF38, {pass(1, 0, 0), pass(9, 0, 0), pass(9, 1, 0), pass(9, 1, 1)});
}

// The destination choice: actions 2, 5 and another; nothing flagged; a tie passed over, a tie
// taken by the counter, a higher score.
TEST_F(BranchLayout, DestinationChoice)
{
    type(1, 3, 1);
    army(0, 0, 2, 0x01);
    turn_of(0);
    unit(0, 5, 5, 1, 0);
    auto pick = [this](uint8_t action, bool scored, uint32_t seed = 0x00010000) {
        return [this, action, scored, seed] {
            acting(0, action, 0);
            bench.ram_fill(SCORE_MAP, 4096, 0);
            bench.ram_fill(CELL_FLAGS, 4096, 0);
            if (!scored)
                return;
            // Equal scores on three cells, a higher one after them; the draw's counter decides
            // which tie is taken.
            for (uint32_t c : {100u, 200u, 300u})
                bench.ram8(SCORE_MAP + c, 9);
            bench.ram8(SCORE_MAP + 400, 12);
            for (uint32_t c : {100u, 200u, 300u, 400u})
                bench.ram8(CELL_FLAGS + c, 0x07);
            bench.ram32(RANDOM_SEED, seed);
        };
    };
    spans(0x01F36C, 0x01F446,
          {pick(2, true), pick(5, true), pick(7, true), pick(7, false), pick(2, false), pick(7, true, 0x12345678),
           pick(7, true, 0x9ABCDEF1), pick(7, true, 0x0F0F0F0F)});
}

// The carrier search: a type that may not act from aboard, a unit not aboard, a carrier found
// in each of its four slots, an acted carrier, and no carrier in the army.
TEST_F(BranchLayout, CarrierSearch)
{
    type(1, 3, 1, 1, 0x02);
    type(2, 3, 1, 1, 0x00);
    army(0, 0, 4, 0x01);
    turn_of(0);
    unit(0, 5, 5, 1, 0, 0x15); // aboard
    unit(1, 5, 5, 2, 0, 0x15); // aboard, of a type that may not act from there
    unit(2, 5, 6, 1, 0, 0x05); // not aboard
    unit(3, 5, 5, 1, 0, 0x25); // the carrier
    auto search = [this](unsigned slot, uint8_t carrier_status, int cargo_slot) {
        return [this, slot, carrier_status, cargo_slot] {
            bench.ram8(unit_record(3) + unit::STATUS, carrier_status);
            for (int k = 0; k < 4; ++k)
                bench.ram8(unit_record(3) + unit::CARGO + static_cast<uint32_t>(k), k == cargo_slot ? 0 : 0xFF);
            m68k_regs.a[0] = unit_record(slot);
            m68k_regs.d[3] = slot;
        };
    };
    spans(0x0204F2, 0x020552,
          {search(1, 0x25, 0), search(2, 0x25, 0), search(0, 0x25, 0), search(0, 0x25, 1), search(0, 0x25, 2),
           search(0, 0x25, 3), search(0, 0xA5, 0), search(0, 0x25, -1)});
}

// The candidate list of an even and an odd row.
TEST_F(BranchLayout, CandidateList)
{
    auto origin = [this](uint8_t row, uint8_t column) {
        return [this, row, column] {
            bench.ram8(HC_ORIGIN_ROW, row);
            bench.ram8(HC_ORIGIN_COLUMN, column);
        };
    };
    spans(0x01F446, 0x01F52A, {origin(4, 10), origin(5, 10), origin(0, 0)});
}

// The unit walks of the score and avoid maps: free slots, the acting unit, hidden and aboard
// units, own and other armies' units with and without a weapon that reaches (the weapon value
// is the attack evaluation's, not built yet: the case chooses it; the reach is the map's).
TEST_F(BranchLayout, UnitWalks)
{
    type(1, 3, 1);
    army(0, 0, 4, 0x01);
    army(1, 4, 4, 0x02);
    turn_of(0);
    unit(0, 5, 5, 1, 0);
    unit(1, 6, 6, 1, 0);
    unit(2, 7, 7, 1, 0, 0x15);
    unit(3, 8, 8, 1, 0);
    bench.ram8(unit_record(3) + unit::FLAGS, 0x80);
    unit(4, 9, 9, 1, 1);
    unit(5, 10, 10, 1, 1);
    bench.ram8(unit_record(6), 0xFE);
    acting(0, 1, 0);
    spans(0x02026A, 0x0202AE, {[] {}});
    bool reaches = false;
    bench.stand_in(0x01B7A4, [&reaches] {
        m68k_regs.d[0] = reaches ? 1 : 0;
        reaches = !reaches;
    });
    bench.stand_in(0x0193E2, nullptr);
    spans(0x020316, 0x02039C, {[] {}});
    // The threat range and the 250-point reach around the avoid cells (the reach stands in).
    bench.ram8(CELL_FLAGS + 9, 0x01);
    spans(0x02039C, 0x0203E2, {[] { m68k_regs.a[0] = unit_record(4); }});
    bench.ram8(AVOID_MAP + 9, 1);
    spans(0x0203E8, 0x020434, {[] {}});
}

// The army scans: the nearest enemy (an army out of play, an ally, a farther and a nearer one),
// the end of an action with and without the service (both its callees are other subsystems'
// whole flows: recorded), and the mission bytes (free, 17, 13 and others).
TEST_F(BranchLayout, ArmyScans)
{
    type(1, 3, 1, 1, 0x00);
    type(2, 3, 1, 1, 0x40);
    army(0, 0, 5, 0x01);
    army(1, 8, 1, 0x03);
    army(2, 9, 1, 0x04);
    army(3, 10, 1, 0x08);
    bench.ram8(army_record(3) + 12, 30);
    turn_of(0);
    spans(0x020462, 0x0204D0, {[] {}});
    unit(0, 5, 5, 1, 0);
    unit(1, 5, 6, 2, 0);
    unit(2, 5, 7, 1, 0);
    unit(3, 5, 8, 1, 0);
    bench.ram8(unit_record(4), 0xFE);
    bench.ram8(unit_record(1) + 22, 17);
    bench.ram8(unit_record(2) + 22, 13);
    bench.ram8(unit_record(3) + 22, 4);
    spans(0x020558, 0x02058A, {[] {}});
    bench.record_calls(0x00C6B0);
    bench.record_calls(0x01159C);
    spans(0x0204D0, 0x0204F2, {[this] { acting(0, 1, 0); }, [this] { acting(1, 1, 1); }});
}

// The scores by distance: a scored and an unscored cell, up to the next pass at $01BB98.
TEST_F(BranchLayout, ScoresByDistance)
{
    bench.ram8(SCORE_MAP + 70, 9);
    spans(0x01BB5E, 0x01BB98, {[] {}});
}

} // namespace
