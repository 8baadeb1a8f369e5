// The accessors: neighbours and the candidate list, cell indices and clipping, hex distances
// against a breadth-first search, the random draw, units by cell, the may-act test and the
// carrier search, type and army records, the current unit, with their exit contracts.
#include <queue>
#include <random>

#include "game/cpu_turn/cpu_turn_test_support.h"

namespace {

using namespace cpu_turn_test;

// The fixture builds on TurnBench: each test plants armies, units and maps in the emulated RAM,
// loads registers, calls a routine by its address and then reads registers and RAM back. Where
// call_keeping is used, the list names the registers the routine may change, so one that changes a
// further register fails even when its results are right.
struct Accessors : TurnBench {
    // HexCandidates entry k as (row, column), index, reach byte, occupant word.
    struct Entry {
        int row, column;
        uint16_t index, reach, occupant;
    };
    // The list is held as four parallel word arrays, so entry k lies at offset 2k in each. Entry 0
    // is the origin and entries 1 to 6 its neighbours. The cell word has the row in its high byte
    // and the column in its low byte, so an empty word $FFFF reads here as row 255, column 255.
    Entry entry(int k) const
    {
        uint16_t c = bench.peek16(HC_CELL + 2 * static_cast<uint32_t>(k));
        return {c >> 8, c & 0xFF, bench.peek16(HC_INDEX + 2 * static_cast<uint32_t>(k)),
                bench.peek16(HC_REACH + 2 * static_cast<uint32_t>(k)),
                bench.peek16(HC_OCCUPANT + 2 * static_cast<uint32_t>(k))};
    }
    void fill(int row, int column)
    {
        bench.ram8(HC_ORIGIN_ROW, static_cast<uint8_t>(row));
        bench.ram8(HC_ORIGIN_COLUMN, static_cast<uint8_t>(column));
        // The empty list means that filling may change no register. ASSERT_TRUE in a helper
        // returns from the helper alone, so after a failed call the test goes on and reads
        // whatever the list then holds.
        ASSERT_TRUE(bench.call_keeping(0x01F446, keeping("")));
    }
};

TEST_F(Accessors, NeighboursOfOddAndEvenRows)
{
    // Spent points: the cell's column, so each reach byte names its cell.
    for (uint32_t i = 0; i < 4096; ++i)
        bench.ram8(SPENT_MAP + i, static_cast<uint8_t>(i & 63));
    struct Case {
        int row, column;
        std::vector<std::pair<int, int>> neighbours;
    };
    // The order is two cells in row + 1, left, right, then two in row - 1. Odd rows lie half a
    // cell to the right, so the diagonals of (5, 10) are in columns 10 and 11, while those of (4,
    // 10) are in columns 9 and 10.
    const Case cases[] = {
        {5, 10, {{6, 10}, {6, 11}, {5, 9}, {5, 11}, {4, 10}, {4, 11}}},
        {4, 10, {{5, 9}, {5, 10}, {4, 9}, {4, 11}, {3, 9}, {3, 10}}},
    };
    for (const Case& c : cases) {
        fill(c.row, c.column);
        EXPECT_EQ(entry(0).index, cell(c.row, c.column));
        for (int k = 1; k <= 6; ++k) {
            // Entry 0 is the origin, so entry k matches element k - 1 of the expected neighbours.
            auto [r, col] = c.neighbours[static_cast<size_t>(k - 1)];
            Entry e = entry(k);
            EXPECT_EQ(e.row, r) << c.row << "," << c.column << " entry " << k;
            EXPECT_EQ(e.column, col) << c.row << "," << c.column << " entry " << k;
            EXPECT_EQ(e.index, cell(r, col));
            // The spent points come in the high byte of the reach word. The map was filled with
            // index & 63, so a value taken from a wrong column shows up here.
            EXPECT_EQ(e.reach >> 8, col);
            EXPECT_EQ(e.occupant, 0xFFFF);
        }
        for (uint32_t b : {0xFF087Eu, 0xFF087Fu, 0xFF089Cu, 0xFF089Du, 0xFF089Eu, 0xFF089Fu})
            EXPECT_EQ(bench.peek8(b), 0xFF);
    }
}

// The jump entry runs the map's neighbour routine: the same accesses, each 12 cycles (the JMP
// to an absolute long address) later.
TEST_F(Accessors, NeighbourJumpIsTheMapsRoutineAfterAJump)
{
    // A corner in an even row, an inner cell in an odd row and the last column of an even row take
    // the routine through neighbours both on and off the grid.
    for (auto [row, column] : {std::pair{0, 0}, std::pair{5, 10}, std::pair{4, 63}}) {
        bench.ram8(0xFFCD54, static_cast<uint8_t>(row));
        bench.ram8(0xFFCD55, static_cast<uint8_t>(column));
        ASSERT_TRUE(bench.call(0x01999C));
        // The log is copied because it holds the accesses of the latest call only; the second call
        // replaces them, so a reference would compare the log with itself.
        const std::vector<Access> direct = bench.log().entries();
        const auto regs = m68k_regs;
        std::vector<uint16_t> block;
        for (uint32_t a = 0xFFCD56; a < 0xFFCD70; a += 2)
            block.push_back(bench.peek16(a));
        // The 26 bytes are the 13 result words just saved. Overwriting them keeps the first call's
        // results from passing as those of the jump entry.
        bench.ram_fill(0xFFCD56, 26, 0x55);
        ASSERT_TRUE(bench.call(0x01FA2A));
        const std::vector<Access>& jumped = bench.log().entries();
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(m68k_regs.d[r], regs.d[r]) << "D" << r;
        EXPECT_EQ(m68k_regs.sr, regs.sr);
        // The sizes must agree before the loop below indexes both logs with one counter, hence
        // ASSERT and not EXPECT.
        ASSERT_EQ(jumped.size(), direct.size()) << row << "," << column;
        for (size_t i = 0; i < direct.size(); ++i) {
            Access want = direct[i];
            want.cycle += 12;
            ASSERT_TRUE(jumped[i] == want) << row << "," << column << " access " << i;
        }
        for (uint32_t k = 0; k < block.size(); ++k)
            EXPECT_EQ(bench.peek16(0xFFCD56 + 2 * k), block[k]);
    }
}

TEST_F(Accessors, CornersKeepOnlyTheirOnMapNeighbours)
{
    struct Case {
        int row, column;
        std::vector<int> on_map; // entries on the map
        std::vector<std::pair<int, int>> cells;
    };
    // At (0, 0), an even row, entry 1 would be (1, -1), entry 3 (0, -1) and entries 5 and 6 in row
    // -1, which leaves entries 2 and 4. At (63, 63), an odd row, entries 1 and 2 fall in row 64
    // and entries 4 and 6 in column 64, which leaves 3 and 5.
    const Case cases[] = {
        {0, 0, {2, 4}, {{1, 0}, {0, 1}}},
        {63, 63, {3, 5}, {{63, 62}, {62, 63}}},
    };
    for (const Case& c : cases) {
        fill(c.row, c.column);
        // The expected cells list on-map neighbours only, so this position moves on only when an
        // entry is on the map.
        size_t next = 0;
        for (int k = 1; k <= 6; ++k) {
            Entry e = entry(k);
            bool on = std::find(c.on_map.begin(), c.on_map.end(), k) != c.on_map.end();
            if (!on) {
                // Entries off the map keep their place in the list with all four words $FFFF; they
                // are not closed up, so the entry number still tells the direction.
                EXPECT_EQ(bench.peek16(HC_CELL + 2 * static_cast<uint32_t>(k)), 0xFFFF) << k;
                EXPECT_EQ(e.index, 0xFFFF);
                EXPECT_EQ(e.reach, 0xFFFF);
                EXPECT_EQ(e.occupant, 0xFFFF);
                continue;
            }
            EXPECT_EQ(e.row, c.cells[next].first);
            EXPECT_EQ(e.column, c.cells[next].second);
            ++next;
        }
    }
}

TEST_F(Accessors, OccupantsAreUnitsNotAboardOfAnyArmy)
{
    army(0, 0, 4, 0x01);
    // Army 2 begins at slot 4, so the unit in slot 5 has index 1 within its army. The occupant
    // word holds that index in the high byte and the army in the low byte, which gives $0102.
    army(2, 4, 2, 0x04);
    unit(0, 6, 10, 1, 0);                       // own unit on neighbour 1 of (5, 10)
    unit(4, 5, 9, 1, 2, 0x10);                  // aboard: not found
    unit(5, 5, 9, 1, 2);                        // on neighbour 3 with it: found
    bench.ram_fill(SPENT_MAP, 4096, 0xFF);
    fill(5, 10);
    EXPECT_EQ(entry(1).occupant, 0x0000);       // index 0, army 0
    EXPECT_EQ(entry(3).occupant, 0x0102);       // index 1 of army 2
    EXPECT_EQ(entry(2).occupant, 0xFFFF);
    EXPECT_EQ(entry(2).reach >> 8, 0xFF);       // unreached keeps cell and index
    EXPECT_EQ(entry(2).index, cell(6, 11));
}

TEST_F(Accessors, CellIndicesAndClipping)
{
    // The expected index comes from 6-bit coordinates: 65 is cut to 1, and 1 * 64 + 1 = 65.
    m68k_regs.d[1] = 65;
    m68k_regs.d[2] = 1;
    ASSERT_TRUE(bench.call_keeping(0x01F8EA, keeping("d1-d2")));
    EXPECT_EQ(d(1), 65u);
    EXPECT_EQ(d(2), 64u);
    m68k_regs.d[1] = 0x12340005;
    // Both upper words hold rubbish and $47 is past the grid. Cut to 6 bits it is 7, so the index
    // is 5 * 64 + 7 = 327, and the comparison on all 32 bits shows the rubbish gone.
    m68k_regs.d[2] = 0xFFFF0047;
    ASSERT_TRUE(bench.call_keeping(0x01F8D6, keeping("d1-d2")));
    EXPECT_EQ(d(1), 5u * 64 + 7);
    EXPECT_EQ(d(2), 7u);
    struct Clip {
        uint32_t row, column;
        bool off;
    };
    // One coordinate off the grid turns both registers to all ones. Only the low bytes are judged:
    // $100 and $13F count as 0 and 63, pass, and come back whole with their upper bits.
    for (Clip c : {Clip{0, 64, true}, Clip{63, 63, false}, Clip{64, 0, true}, Clip{0xFF, 5, true}, Clip{0x100, 0x13F, false}}) {
        m68k_regs.d[1] = c.row;
        m68k_regs.d[2] = c.column;
        ASSERT_TRUE(bench.call_keeping(0x01F8B6, keeping("d1-d2")));
        EXPECT_EQ(d(1), c.off ? 0xFFFFFFFFu : c.row);
        EXPECT_EQ(d(2), c.off ? 0xFFFFFFFFu : c.column);
    }
}

// Breadth-first distances over the six neighbours of the hex grid.
std::vector<int> bfs_from(int row, int column)
{
    // A distance of -1 marks a cell not yet visited.
    std::vector<int> dist(4096, -1);
    std::queue<int> q;
    dist[static_cast<size_t>(row * 64 + column)] = 0;
    q.push(row * 64 + column);
    while (!q.empty()) {
        int at = q.front();
        q.pop();
        // The row's parity shifts the diagonal columns: c - 1 and c from an even row, c and c + 1
        // from an odd one.
        int r = at / 64, c = at % 64, p = r & 1;
        const int steps[6][2] = {{1, -1 + p}, {1, p}, {0, -1}, {0, 1}, {-1, -1 + p}, {-1, p}};
        for (auto& s : steps) {
            int nr = r + s[0], nc = c + s[1];
            // The bounds are tested first, since the index of a cell off the grid could name
            // another cell or run outside the vector. A cell already numbered is skipped because
            // breadth-first order reaches it first by a shortest path.
            if (nr < 0 || nr > 63 || nc < 0 || nc > 63 || dist[static_cast<size_t>(nr * 64 + nc)] >= 0)
                continue;
            dist[static_cast<size_t>(nr * 64 + nc)] = dist[static_cast<size_t>(at)] + 1;
            q.push(nr * 64 + nc);
        }
    }
    return dist;
}

TEST_F(Accessors, HexDistanceTableAndAgainstBreadthFirstSearch)
{
    // The routine takes column before row for both cells. The pattern in the upper 24 bits of D0
    // must survive, as only the low byte carries the distance; callers that need a wider value
    // must clear D0 beforehand.
    auto distance = [this](uint32_t c1, uint32_t r1, uint32_t c2, uint32_t r2) {
        m68k_regs.d[0] = 0xABCDEF00;
        m68k_regs.d[1] = c1;
        m68k_regs.d[2] = r1;
        m68k_regs.d[3] = c2;
        m68k_regs.d[4] = r2;
        EXPECT_TRUE(bench.call_keeping(0x01FAA6, keeping("d0")));
        EXPECT_EQ(d(0) & 0xFFFFFF00, 0xABCDEF00u);
        return static_cast<int>(d(0) & 0xFF);
    };
    EXPECT_EQ(distance(0, 0, 0, 1), 1);
    // From column 0, row 0 the path goes to column 0 of row 1, whose lower diagonals are columns 0
    // and 1, so column 1 of row 2 is two steps away.
    EXPECT_EQ(distance(0, 0, 1, 2), 2);
    EXPECT_EQ(distance(0, 0, 3, 0), 3);
    EXPECT_EQ(distance(64 + 3, 0, 0, 0), 3); // cut to 6 bits
    // The fixed seed gives the same cells in every run, so a failure can be repeated.
    std::mt19937 rng(50);
    for (int origin = 0; origin < 6; ++origin) {
        int r0 = static_cast<int>(rng() % 64), c0 = static_cast<int>(rng() % 64);
        std::vector<int> model = bfs_from(r0, c0);
        for (int i = 0; i < 40; ++i) {
            int r = static_cast<int>(rng() % 64), c = static_cast<int>(rng() % 64);
            // The arguments go column first, while the model is indexed by row * 64 + column;
            // swapping them in one place only would compare different cells.
            EXPECT_EQ(distance(static_cast<uint32_t>(c0), static_cast<uint32_t>(r0), static_cast<uint32_t>(c),
                               static_cast<uint32_t>(r)),
                      model[static_cast<size_t>(r * 64 + c)])
                << r0 << "," << c0 << " to " << r << "," << c;
        }
    }
}

TEST_F(Accessors, RandomDrawKeepsD1AndReplacesASeedOfZero)
{
    // A zero seed would stay zero under multiplication, so the routine puts a constant in its
    // place before drawing.
    bench.ram32(RANDOM_SEED, 0);
    m68k_regs.d[0] = 0x77770000;
    m68k_regs.d[1] = 0x12345678;
    ASSERT_TRUE(bench.call_keeping(0x01FB08, keeping("d0")));
    const uint32_t seed = 0x2A6D365A;
    // The product is cut to 32 bits: $2A6D365A * 41 leaves $CB7DB46A. Its halves add up to $17FE7,
    // cut to the draw $7FE7, and the next seed is $7FE7B46A.
    const uint32_t t = seed * 41u;
    const uint16_t word = static_cast<uint16_t>((t & 0xFFFF) + (t >> 16));
    EXPECT_EQ(d(1), 0x12345678u);
    EXPECT_EQ(d(0) & 0xFFFF, word);
    // The upper word of D0 is that of the seed used, neither cleared nor kept from the caller, so
    // a draw must be read as a word or masked.
    EXPECT_EQ(d(0) >> 16, seed >> 16);
    EXPECT_EQ(bench.peek32(RANDOM_SEED), (static_cast<uint32_t>(word) << 16) | (t & 0xFFFF));
}

TEST_F(Accessors, UnitsByCell)
{
    army(0, 0, 0, 0x01);                  // slot count 0: its first slot is still examined
    army(2, 10, 3, 0x04);
    army(5, 20, 2, 0x20);
    army(3, 30, 2, 0x08, 0);              // out of play
    unit(0, 0x85, 7, 1, 0);               // byte +0 $85: row 5
    unit(11, 9, 9, 1, 2, 0x10);           // aboard
    unit(20, 9, 9, 1, 5);
    unit(12, 12, 12, 1, 2);
    unit(21, 12, 12, 1, 5);
    unit(30, 14, 14, 1, 3);
    unit(1, 16, 0x81, 1, 0);              // column byte compared whole: never found
    struct Case {
        uint32_t row, column, index, army;
    };
    // Cell (9, 9) passes over the unit aboard and finds army 5. At (12, 12) armies 2 and 5 both
    // have a unit and the lower army wins, with slot 12 being index 2 from first slot 10. The last
    // case is the same cell after 76 and 140 are cut to 6 bits.
    for (Case c : {Case{5, 7, 0, 0}, Case{9, 9, 0, 5}, Case{12, 12, 2, 2}, Case{14, 14, 0xFF, 0xFF},
                   Case{16, 1, 0xFF, 0xFF}, Case{64 + 12, 128 + 12, 2, 2}}) {
        m68k_regs.d[1] = c.row;
        m68k_regs.d[2] = c.column;
        // A marker in A1 shows that a failed search, which returns $FF in both D1 and D2, leaves
        // A1 as it was; after a failure A1 therefore names no unit found.
        m68k_regs.a[1] = 0x00ABCDEF;
        ASSERT_TRUE(bench.call_keeping(0x01F78C, keeping("d1-d2/a1-a2")));
        EXPECT_EQ(d(1), c.index) << c.row << "," << c.column;
        EXPECT_EQ(d(2), c.army);
        if (c.index == 0xFF) {
            EXPECT_EQ(a(1), 0x00ABCDEFu);
        }
    }
    // The jump entry takes the cell column-first.
    m68k_regs.d[1] = 7;
    m68k_regs.d[2] = 5;
    ASSERT_TRUE(bench.call(0x01F78A));
    EXPECT_EQ(d(1), 0u);
    EXPECT_EQ(d(2), 0u);
    // The 68000 puts out 24 address bits, so the top byte of an address register is left out of
    // the comparison.
    EXPECT_EQ(a(1) & 0xFFFFFF, unit_record(0));
}

TEST_F(Accessors, MayActAndTheCarrierToActFrom)
{
    type(1, 4, 1, 1, 0x02); // may act from aboard
    type(2, 4, 1, 1, 0x00);
    army(0, 0, 4, 0x01);
    turn_of(0);
    unit(0, 3, 3, 2, 0);                  // a carrier, listing index 3 in slot +12
    bench.ram8(unit_record(0) + unit::CARGO + 2, 3);
    unit(1, 3, 3, 2, 0);                  // a later carrier listing it in slot +10
    bench.ram8(unit_record(1) + unit::CARGO, 3);
    unit(3, 3, 3, 1, 0, 0x15);            // aboard
    // A0 gives the record and D3 the index that the carrier search looks for in cargo slots. Army
    // 0 begins at slot 0, so slot and index are the same number here. The Z flag must agree with
    // D0 being zero.
    auto can_act = [this](unsigned slot, uint8_t index) {
        m68k_regs.a[0] = unit_record(slot);
        m68k_regs.d[3] = index;
        EXPECT_TRUE(bench.call(0x01F70A));
        EXPECT_EQ((m68k_regs.sr & 4) != 0, d(0) == 0);
        return d(0);
    };
    EXPECT_EQ(can_act(3, 3), 1u);
    // The search goes by unit order before cargo slot: unit 0 wins with its second cargo slot
    // although unit 1 lists the same index in its first.
    EXPECT_EQ(bench.peek32(AI_CARRIER), unit_record(0));
    EXPECT_EQ(bench.peek32(AI_CARRIER_SLOT), unit_record(0) + unit::CARGO + 2);
    // The earlier carrier has acted: refused, though a later one lists the unit too.
    bench.ram8(unit_record(0) + unit::STATUS, 0x80);
    // The result of the earlier call is wiped, so the zero expected below proves that a refusal
    // records no carrier.
    bench.ram32(AI_CARRIER, 0);
    EXPECT_EQ(can_act(3, 3), 0u);
    EXPECT_EQ(bench.peek32(AI_CARRIER), 0u);
    // A type that may not act from aboard; a unit that acted; a free slot.
    bench.ram8(unit_record(0) + unit::STATUS, 0x00);
    bench.ram16(unit_record(3) + unit::TYPE, 2);
    EXPECT_EQ(can_act(3, 3), 0u);
    bench.ram16(unit_record(3) + unit::TYPE, 1);
    // Status $85 has bit 7, acted, set and bit 4, aboard, clear, so this refusal does not depend
    // on the carrier search.
    bench.ram8(unit_record(3) + unit::STATUS, 0x85);
    EXPECT_EQ(can_act(3, 3), 0u);
    EXPECT_EQ(can_act(1, 1), 1u);
    // A row byte of $FE or $FF marks a free slot, which is refused whatever the rest of the record
    // holds.
    for (uint8_t free_row : {0xFE, 0xFF}) {
        bench.ram8(unit_record(1), free_row);
        EXPECT_EQ(can_act(1, 1), 0u);
    }
    // Exit contracts: on the map only D0 changes; aboard, what the carrier search changes.
    bench.ram8(unit_record(1), 3);
    m68k_regs.a[0] = unit_record(1);
    ASSERT_TRUE(bench.call_keeping(0x01F70A, keeping("d0", "Z0")));
    bench.ram8(unit_record(3) + unit::STATUS, 0x15);
    m68k_regs.a[0] = unit_record(3);
    m68k_regs.d[3] = 3;
    // For a unit aboard, the search also uses D7, A1, A2 and A6, so a caller that loops over units
    // must not keep its own values there.
    ASSERT_TRUE(bench.call_keeping(0x01F70A, keeping("d0/d7/a1-a2/a6", "Z0")));
}

TEST_F(Accessors, RecordsAndTheCurrentUnit)
{
    army(3, 40, 5, 0x08);
    // A type number above 255 shows that the whole word is used: $0107 is 263, and 263 * 34 = 8942
    // bytes into the table, where the low byte alone would give 7 * 34 = 238.
    bench.ram16(unit_record(0) + unit::TYPE, 0x0107);
    m68k_regs.a[0] = unit_record(0);
    m68k_regs.d[0] = 0x55;
    ASSERT_TRUE(bench.call_keeping(0x01F730, keeping("a6")));
    EXPECT_EQ(a(6), unit_type::TABLE + 34u * 0x0107);
    m68k_regs.a[1] = unit_record(0);
    ASSERT_TRUE(bench.call_keeping(0x01F74C, keeping("a6")));
    EXPECT_EQ(a(6), unit_type::TABLE + 34u * 0x0107);
    // Only the low bytes count: index 2 of army 3, whose first slot is 40, gives unit record 42 in
    // D1 and the army's first unit in D2.
    m68k_regs.d[1] = 0xFFFFFF02;
    m68k_regs.d[2] = 0x00000103;
    ASSERT_TRUE(bench.call_keeping(0x01F768, keeping("d1-d2/a4")));
    EXPECT_EQ(d(1), unit_record(42));
    EXPECT_EQ(d(2), unit_record(40));
    EXPECT_EQ(a(4) & 0xFFFFFF, army_record(3));
    m68k_regs.d[3] = 0xFFFF0003;
    ASSERT_TRUE(bench.call_keeping(0x02025C, keeping("d0/a0")));
    EXPECT_EQ(a(0) & 0xFFFFFF, army_record(3));
    // D0 is left with the offset of the army record, 3 * 32 = 96.
    EXPECT_EQ(d(0), 96u);
    // The current unit: all 24 bytes copied.
    for (uint32_t i = 0; i < 24; ++i)
        bench.ram8(unit_record(9) + i, static_cast<uint8_t>(0xA0 + i));
    // The type word is set after the pattern, which would otherwise leave a type number with no
    // meaning here.
    bench.ram16(unit_record(9) + unit::TYPE, 2);
    m68k_regs.a[0] = unit_record(9);
    ASSERT_TRUE(bench.call_keeping(0x01FAD0, keeping("d7/a2-a3/a6")));
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(bench.peek8(UNIT_COPY + i), bench.peek8(unit_record(9) + i));
    EXPECT_EQ(bench.peek32(CURRENT_UNIT), unit_record(9));
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(2));
    // The copy's loop counter ends at -1 as a word, with the upper word clear.
    EXPECT_EQ(d(7), 0x0000FFFFu);
}

TEST_F(Accessors, WorkMapClearsAndTheWholeRegisterReach)
{
    bench.ram_fill(SCORE_MAP, 4096, 7);
    bench.ram_fill(AVOID_MAP, 4096, 9);
    // A marker just behind the map catches a clear that runs one byte too far.
    bench.ram8(SCORE_MAP + 4096, 0x33);
    ASSERT_TRUE(bench.call_keeping(0x01F6B0, keeping("d7")));
    ASSERT_TRUE(bench.call_keeping(0x01F6CE, keeping("d7")));
    for (uint32_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(bench.peek8(SCORE_MAP + i), 0);
        ASSERT_EQ(bench.peek8(AVOID_MAP + i), 0);
    }
    EXPECT_EQ(bench.peek8(SCORE_MAP + 4096), 0x33);
    EXPECT_EQ(d(7) & 0xFFFF, 0xFFFFu);
    // A register with bit 15 set and upper word 0 comes back whole, where the direct call
    // returns it sign-extended.
    square_map(8);
    reach_from(2, 2, 1, 3, 0x10);
    m68k_regs.d[5] = 0x00008001;
    ASSERT_TRUE(bench.call_keeping(0x01FA46, keeping("")));
    EXPECT_EQ(d(5), 0x00008001u);
    // D5 still holds $00008001 from the call before. Bit 15 is spread over the upper word by the
    // direct call, so code that keeps a long value there needs the saving entry.
    ASSERT_TRUE(bench.call(0x0193E2));
    EXPECT_EQ(d(5), 0xFFFF8001u);
}

} // namespace
