// The option routines: the buying loop of every single-slot option, the choices of the options
// over several slots, and a property over seeded random armies.
#include "game/production/production_test_support.h"

#include <algorithm>
#include <random>

namespace {

using namespace production_test;

// The rule allowed() applies to each placement routine of the options: $022358 is class2, $0224A8
// class1, $02253C class34, $0223EC reach1 and $02260A class34_reach. The two reach values share
// the terrain rule of their plain forms, so the reach itself is not checked through them.
enum class Place { class2, class1, class34, reach1, class34_reach };
// A separate copy of the endings in options.cpp, so that a changed template argument there fails
// here instead of changing the expectation with it.
enum class End { bits01, bit0_clear, bit0_set, one_unit, no_draw };

// What one single-slot option is expected to do. `test` is the purchase test that script_test()
// replaces; `cell_first` tells whether the cell is sought before the type record is stored, which
// shows only when no cell is found.
struct Option {
    uint32_t entry, test;
    unsigned kind;
    Place place;
    bool cell_first;
    End end;
};
// One row for each single_slot_option instance, in the order of options.cpp. A new instance needs
// a row here, or the three table-driven tests pass it by.
constexpr Option SINGLE[] = {
    {0x0208FA, 0x0216F2, 37, Place::class1, false, End::bits01},
    {0x020960, 0x0217E2, 9, Place::class2, false, End::bits01},
    {0x0209C6, 0x02180A, 10, Place::class2, false, End::bits01},
    {0x020A2C, 0x0218EC, 38, Place::class1, false, End::bits01},
    {0x020A92, 0x021992, 34, Place::class34_reach, false, End::bits01},
    {0x020AF8, 0x021A9C, 39, Place::reach1, false, End::one_unit},
    {0x020B52, 0x021AD2, 2, Place::class2, false, End::bits01},
    {0x020BB8, 0x021B0C, 20, Place::class34, false, End::bits01},
    {0x020C1E, 0x021B28, 6, Place::class2, false, End::bits01},
    {0x020C84, 0x021B5A, 4, Place::class2, false, End::bits01},
    {0x020CEA, 0x021B8C, 1, Place::class2, false, End::bits01},
    {0x020D50, 0x021BBE, 11, Place::class2, false, End::bits01},
    {0x020F32, 0x021C56, 19, Place::class34, false, End::bits01},
    {0x020F98, 0x021C86, 18, Place::class34, false, End::bits01},
    {0x020FFC, 0x021CCE, 29, Place::class34, false, End::bits01},
    {0x0210EE, 0x021D5E, 24, Place::class34, false, End::bit0_clear},
    {0x0211C6, 0x021DDA, 40, Place::class1, true, End::bits01},
    {0x02122A, 0x021E34, 41, Place::class1, true, End::bits01},
    {0x0213DE, 0x021F60, 16, Place::class34, true, End::bits01},
    {0x021444, 0x021FA4, 17, Place::class34, true, End::bits01},
    {0x0214AA, 0x02204C, 13, Place::class34, false, End::bits01},
    {0x02150E, 0x02207C, 14, Place::class34, false, End::bits01},
    {0x021572, 0x021FE8, 27, Place::class34, true, End::one_unit},
    {0x0215CC, 0x0220AC, 28, Place::class34, true, End::bits01},
    {0x021632, 0x0222CA, 26, Place::class34, false, End::no_draw},
    {0x02168E, 0x02227A, 36, Place::class34, true, End::bit0_set},
};

std::string options_hex(uint32_t v)
{
    // Room for the six digits of a 24-bit address and the closing zero.
    char s[8];
    snprintf(s, sizeof s, "%06X", v);
    return s;
}

// Whether a unit bought through `place` may stand on (row, column) with home (10, 10) in army 0.
bool allowed(Place place, uint8_t code, int row, int column)
{
    // Defaults for a code that TERRAIN does not list: $F0 equals none of the classes compared
    // below and next is 0, so such a cell is refused for every place.
    uint8_t owner_class = 0xF0, next = 0;
    for (const TerrainInfo& t : TERRAIN)
        if (t.code == code) {
            owner_class = t.owner_class;
            next = t.next_to_home;
        }
    // Distances 0 to 5 from home can be allowed; 6 and beyond is refused whatever the terrain.
    int dist = hex_distance(row, column, 10, 10);
    if (dist >= 6)
        return false;
    // For class34 the distance picks the rule: from 2 to 5 the cell must be of class 3, at 0 or 1
    // it must carry the next-to-home mark. The home cell (10, 10) thus passes through its NEXT
    // code and not through a class.
    switch (place) {
    case Place::class2: return code != 0 && owner_class == 0x02;
    case Place::class1:
    case Place::reach1: return owner_class == 0x01;
    case Place::class34:
    case Place::class34_reach: return dist >= 2 ? owner_class == 0x03 : code != 0 && next != 0;
    }
    return false;
}

// The fixture shared by the tests: army 0 buys round home (10, 10), with one type per kind
// numbered 100 + kind, so the type word of a unit tells which kind was bought.
struct Options : ProductionBench {
    int yes_left = 0; // the scripted test answers yes this many times
    void SetUp() override
    {
        ProductionBench::SetUp();
        // Round home: own classes 1, 2 and 3 in stripes, the next-to-home code on the home cell.
        const uint8_t stripes[] = {OWN2, OWN1, OWN3, PLAIN};
        // The stripes cover rows and columns 0 to 31, which holds every cell nearer than 6 to
        // home, so each placement class finds cells in range.
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                terrain(r, c, stripes[(r + c) % 4]);
        // After the stripes, since (10 + 10) % 4 = 0 would otherwise leave OWN2 on the home cell.
        terrain(10, 10, NEXT);
        // Army 0 owns unit slots 0 to 39 and army 1 starts at slot 100, so a purchase landing in
        // the wrong army's slots can be told apart.
        army(0, 0, 40, 100000, army::CONTROL_COMPUTER, 0x01, 10, 10);
        army(1, 100, 4, 0, army::CONTROL_COMPUTER, 0x02, 50, 50);
        turn_of(0);
        // Kind k costs 2 x (100 + k), for example 218 for kind 9 and 274 for kind 37. As no two
        // kinds share a price, the funds left also show which kind was paid for.
        for (unsigned k = 0; k < KIND_COUNT; ++k) {
            UnitType t = make_type(static_cast<uint8_t>(k), 2, static_cast<uint16_t>(100 + k));
            t.movement_class = 1;
            type(static_cast<uint16_t>(100 + k), t);
            slot(k, static_cast<uint16_t>(100 + k));
        }
        // The kind-34 placement runs a reach from every mark, as the game's own code does.
        bench.set_call_budget(1000000000);
    }
    // The test at `address` scripted: yes `yes_left` times, then no.
    void script_test(uint32_t address)
    {
        // The options look only at the low byte of D0. The count falls on every call, below zero
        // too, and a negative count still answers no, so a loop that asks again ends.
        note(address, "test", [this] { m68k_regs.d[0] = yes_left-- > 0 ? 1 : 0; });
    }
    // Every unit of army 0 and its cell against the placement rules, none sharing a cell.
    void expect_placed(Place place, unsigned kind)
    {
        // Cells of the units already visited; each new one is compared with all of them, so any
        // shared pair is found.
        std::vector<uint32_t> cells;
        for (unsigned s = 0; s < 40; ++s) {
            uint32_t u = unit_record(s);
            // A row byte of $FE or $FF means that no unit stands on the map from this slot.
            if (bench.peek8(u) >= 0xFE)
                continue;
            int row = bench.peek8(u), column = bench.peek8(u + 1);
            EXPECT_EQ(bench.peek16(u + unit::TYPE), 100 + kind);
            EXPECT_TRUE(allowed(place, bench.peek8(MAP_CELLS + cell(row, column)), row, column)) << row << "," << column;
            for (uint32_t other : cells)
                EXPECT_NE(other, cell(row, column));
            cells.push_back(cell(row, column));
        }
    }
    // Empties the 40 slots and restores the funds. Slot words, scripted tests and counters stay as
    // they are, so a test that changes a slot word must set it again itself.
    void reset_army()
    {
        for (unsigned s = 0; s < 40; ++s)
            free_slot(s);
        bench.ram32(army_record(0), 100000);
    }
};

// The scripted test says yes twice, so at most two units can be bought and a third pass is always
// refused. Two passes are enough to tell a repeat from a return.
TEST_F(Options, EverySingleSlotOptionBuysAndRepeatsAsItsEndSays)
{
    for (const Option& o : SINGLE) {
        script_test(o.test);
        // The values 0 to 3 give every combination of bits 0 and 1, so a mask of 1 in place of 3,
        // or an inverted condition, changes some result.
        for (uint16_t v : {0, 1, 2, 3}) {
            reset_army();
            // count("test") counts over the trace, which would otherwise still hold the calls of
            // the previous value.
            trace.clear();
            yes_left = 2;
            // In order: the cell of the first unit, its closing draw v, then the same pair for the
            // second unit with 3 as the closing draw. Without a closing draw, as for kind 26, v
            // goes to the second unit's cell instead.
            draws = {0, v, 0, 3, 0, 3};
            draws_made = 0;
            ASSERT_TRUE(bench.call(o.entry));
            // The expected decision after the first unit. With v = 2, bits01 stops because bit 1
            // is set, bit0_clear repeats and bit0_set stops.
            int repeat = o.end == End::bits01       ? (v & 3) == 0
                         : o.end == End::bit0_clear ? (v & 1) == 0
                         : o.end == End::bit0_set   ? (v & 1) == 1
                         : o.end == End::no_draw    ? 1
                                                    : 0;
            // A second pass that ends in bit 0 set also draws 3 and repeats into a refused test.
            int units = 1 + repeat;
            EXPECT_EQ(units_in(0, 40), units) << options_hex(o.entry) << " " << v;
            // Kind 37 bought twice leaves 100000 - 2 x 274 = 99452.
            EXPECT_EQ(funds(0), 100000u - static_cast<uint32_t>(units) * 2 * (100 + o.kind)) << options_hex(o.entry);
            // Each unit takes one draw for its cell, and one more where the option closes with a
            // draw. Two units of a bits01 option make 4 draws, two of kind 26 make 2.
            int own_draws = o.end == End::one_unit || o.end == End::no_draw ? 0 : units;
            EXPECT_EQ(draws_made, units + own_draws) << options_hex(o.entry) << " " << v;
            // The test runs once per pass, and the refused pass counts as well. Kind 26 buys two
            // units and asks a third time; a bits01 option with v = 0 stops on the closing 3 of
            // its second pass and asks twice.
            int tests = o.end == End::one_unit ? 1
                        : o.end == End::no_draw || (o.end == End::bit0_set && repeat) ? 3
                                                                                      : units;
            EXPECT_EQ(count("test"), tests) << options_hex(o.entry) << " " << v;
            expect_placed(o.place, o.kind);
        }
    }
}

// Walks the exits of a pass in the order the code reaches them: test, free slot, price. Each part
// checks that the steps behind the exit left no trace.
TEST_F(Options, EarlyReturnsOfTheSingleSlotOptions)
{
    ASSERT_TRUE(bench.count_calls(0x022330));
    for (const Option& o : SINGLE) {
        SCOPED_TRACE(options_hex(o.entry));
        script_test(o.test);
        // Test no: nothing looked at further.
        reset_army();
        yes_left = 0;
        draws_made = 0;
        // The call counter runs on over the whole table, so the difference is compared and not the
        // total.
        int free_before = bench.calls(0x022330);
        ASSERT_TRUE(bench.call(o.entry));
        EXPECT_EQ(bench.calls(0x022330), free_before);
        EXPECT_EQ(draws_made, 0);
        // No free slot: out before any marking.
        for (unsigned s = 0; s < 40; ++s)
            unit(s, 40, static_cast<uint8_t>(s), 100, 0);
        // The purchase test now says yes, so the full army is what stops the pass. The $55 shows
        // whether anything wrote to the placement flag.
        yes_left = 1;
        bench.ram8(AI_PLACED, 0x55);
        ASSERT_TRUE(bench.call(o.entry));
        EXPECT_EQ(bench.peek8(AI_PLACED), 0x55) << options_hex(o.entry);
        // Slot word $FFFF: no unit, neither $FFCD0C nor $FFCD10 written.
        reset_army();
        // The price check refuses this slot word, and it comes before both stores in either order
        // of steps, so cell_first makes no difference here.
        slot(o.kind, NO_TYPE);
        yes_left = 1;
        bench.ram32(CURRENT_UNIT, 0x11111111);
        bench.ram32(CURRENT_UNIT_TYPE, 0x22222222);
        ASSERT_TRUE(bench.call(o.entry));
        EXPECT_EQ(units_in(0, 40), 0);
        EXPECT_EQ(bench.peek32(CURRENT_UNIT), 0x11111111u);
        EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), 0x22222222u);
        // Put back before the price cases below, which need this kind to be on offer.
        slot(o.kind, static_cast<uint16_t>(100 + o.kind));
        // Funds exactly the price: bought.
        reset_army();
        // For kind 9 the funds are 218, which buys one unit and leaves 0; the 217 set further down
        // must buy nothing.
        bench.ram32(army_record(0), 2 * (100 + o.kind));
        yes_left = 1;
        // The first draw is for the cell and the 3 for the closing draw. For kind 36 the 3 means
        // repeat, but the single yes is spent, so the count stays at one unit.
        draws = {0, 3};
        ASSERT_TRUE(bench.call(o.entry));
        EXPECT_EQ(units_in(0, 40), 1) << options_hex(o.entry);
        EXPECT_EQ(funds(0), 0u);
        // One below: not.
        reset_army();
        bench.ram32(army_record(0), 2 * (100 + o.kind) - 1);
        yes_left = 1;
        ASSERT_TRUE(bench.call(o.entry));
        EXPECT_EQ(units_in(0, 40), 0) << options_hex(o.entry);
    }
}

// The one exit where the order of type record and cell can be seen: a type-first option has
// already stored $FFCD10 when the search fails, a cell-first option has not.
TEST_F(Options, NoCellFoundLeavesTheTypeRecordByTheOrderOfTheSteps)
{
    // A placement stand-in that says it marked a cell while the map holds none.
    for (uint32_t place : {0x022358u, 0x0224A8u, 0x02253Cu, 0x0223ECu, 0x02260Au})
        note(place, "place", [this] {
            // The flag must be nonzero or the option would leave before the cell search; the empty
            // map then makes that search fail.
            bench.ram_fill(PLACEMENT_MAP, 4096, 0);
            bench.ram8(AI_PLACED, 1);
        });
    for (const Option& o : SINGLE) {
        script_test(o.test);
        reset_army();
        yes_left = 1;
        bench.ram32(CURRENT_UNIT, 0x11111111);
        bench.ram32(CURRENT_UNIT_TYPE, 0x22222222);
        draws_made = 0;
        ASSERT_TRUE(bench.call(o.entry));
        // The cell search takes its draw even with nothing marked, and the closing draw is not
        // reached.
        EXPECT_EQ(draws_made, 1);
        EXPECT_EQ(units_in(0, 40), 0);
        EXPECT_EQ(bench.peek32(CURRENT_UNIT), 0x11111111u);
        EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), o.cell_first ? 0x22222222u : unit_type_record(100 + o.kind))
            << options_hex(o.entry);
        // The chosen slot is written only once a cell is known, so it is still free.
        EXPECT_EQ(bench.peek8(unit_record(0)), 0xFF);
    }
}

TEST_F(Options, KindThirtyNineNeverBuysTwoInOneCall)
{
    bench.ram8(AI_ENEMY_BEYOND, 1); // the real test: 40 slots, threshold 4
    for (int call = 1; call <= 2; ++call) {
        // A draw of 0 would make a bits01 or bit0_clear option buy again, so one more unit per
        // call shows that kind 39 ends without looking at a draw.
        draws = {0, 0, 0, 0};
        ASSERT_TRUE(bench.call(0x020AF8));
        // The army is not reset between the calls: the second call finds the first unit in place
        // and adds one.
        EXPECT_EQ(units_in(0, 40), call);
        EXPECT_EQ(bench.peek8(AI_ENEMY_BEYOND), 1);
    }
    bench.ram8(AI_ENEMY_BEYOND, 0);
    ASSERT_TRUE(bench.call(0x020AF8));
    EXPECT_EQ(units_in(0, 40), 2);
}

TEST_F(Options, KindsTwentyTwoAndTwentyThree)
{
    script_test(0x021C02);
    struct Case {
        uint32_t funds;
        bool afford22, afford23;
        uint16_t choice;
        int kind; // -1: none
        int draws;
    };
    const Case cases[] = {
        {1999, true, true, 0, -1, 0}, {2000, true, true, 1, 22, 3}, {2000, true, true, 0xFFFE, 23, 3},
        {5000, false, true, 1, 23, 2}, {5000, true, false, 0, 22, 2}, {5000, false, false, 0, -1, 0},
    };
    ASSERT_TRUE(bench.count_calls(0x0227B6));
    // A type priced above all funds used here. Slot 23 is refused through its price and slot 22
    // through NO_TYPE, so both reasons for a refusal are met.
    type(90, make_type(23, 15, 60000));
    for (const Case& c : cases) {
        reset_army();
        bench.ram32(army_record(0), c.funds);
        slot(22, c.afford22 ? 122 : NO_TYPE);
        slot(23, c.afford23 ? 123 : 90);
        yes_left = 1;
        // The choice takes a draw only when both kinds are affordable: 1 gives kind 22 and $FFFE,
        // with bit 0 clear, gives 23. Then come the cell draw and a closing 1, whose set bit 0
        // ends the loop.
        draws = c.draws == 3 ? std::deque<uint16_t>{c.choice, 0, 1} : std::deque<uint16_t>{0, 1};
        draws_made = 0;
        int before = bench.calls(0x0227B6);
        ASSERT_TRUE(bench.call(0x020DB4));
        EXPECT_EQ(draws_made, c.draws) << c.funds;
        if (c.kind < 0) {
            EXPECT_EQ(units_in(0, 40), 0);
        } else {
            EXPECT_EQ(units_in(0, 40), 1) << c.funds;
            EXPECT_EQ(bench.peek16(unit_record(0) + unit::TYPE), 100 + c.kind) << c.funds;
        }
        if (c.funds < 2000) {
            EXPECT_EQ(bench.calls(0x0227B6), before); // no slot word read
        }
        expect_placed(Place::class34, c.kind < 0 ? 22 : static_cast<unsigned>(c.kind));
    }
}

// The limit is funds below 1000: 999 takes kind 21, exactly 1000 goes to kinds 30 and 31. In the
// last case neither of these is affordable and nothing is bought, although kind 21 would cost only
// 242; the option does not fall back.
TEST_F(Options, KindsTwentyOneThirtyThirtyOne)
{
    script_test(0x021C02);
    UnitType dear = make_type(30, 15, 60000);
    type(90, dear);
    struct Case {
        uint32_t funds;
        bool afford30, afford31;
        uint16_t choice;
        int kind;
        int draws;
    };
    const Case cases[] = {
        {999, true, true, 0, 21, 2},   {1000, true, true, 1, 30, 3}, {1000, true, true, 0, 31, 3},
        {5000, false, true, 0, 31, 2}, {5000, true, false, 0, 30, 2}, {5000, false, false, 0, -1, 0},
    };
    for (const Case& c : cases) {
        reset_army();
        bench.ram32(army_record(0), c.funds);
        slot(21, 121);
        slot(30, c.afford30 ? 130 : 90);
        slot(31, c.afford31 ? 131 : NO_TYPE);
        yes_left = 1;
        draws = c.draws == 3 ? std::deque<uint16_t>{c.choice, 0, 1} : std::deque<uint16_t>{0, 1};
        draws_made = 0;
        ASSERT_TRUE(bench.call(0x020E6A));
        EXPECT_EQ(draws_made, c.draws) << c.funds;
        EXPECT_EQ(units_in(0, 40), c.kind < 0 ? 0 : 1) << c.funds;
        if (c.kind >= 0) {
            EXPECT_EQ(bench.peek16(unit_record(0) + unit::TYPE), 100 + c.kind) << c.funds;
        }
    }
}

// Without a unit of kind 38 the first kind is taken and no choice is drawn. With one, $FFFC has
// bits 0 and 1 clear and picks the second kind, while 1 picks the first. In the last case the
// picked kind has no type, and the option leaves after that single draw.
TEST_F(Options, KindsSevenEightAndZeroThreeByKind38)
{
    for (auto [entry, test, first, second] :
         {std::tuple{0x021060u, 0x021D16u, 7u, 8u}, std::tuple{0x02128Eu, 0x021E86u, 0u, 3u}}) {
        script_test(test);
        struct Case {
            bool has38, second_present;
            uint16_t choice;
            int kind;
            int draws;
        };
        const Case cases[] = {{false, true, 0, static_cast<int>(first), 2},
                              {true, true, 0xFFFC, static_cast<int>(second), 3},
                              {true, true, 1, static_cast<int>(first), 3},
                              {true, false, 0, -1, 1}};
        for (const Case& c : cases) {
            reset_army();
            // The kind-38 unit sits in the army's last slot, so the purchase still goes to slot 0,
            // and the count over slots 0 to 38 leaves it out.
            if (c.has38)
                unit(39, 40, 1, 138, 0);
            slot(second, c.second_present ? static_cast<uint16_t>(100 + second) : NO_TYPE);
            yes_left = 1;
            draws = c.has38 ? std::deque<uint16_t>{c.choice, 0, 1} : std::deque<uint16_t>{0, 1};
            draws_made = 0;
            ASSERT_TRUE(bench.call(entry));
            EXPECT_EQ(draws_made, c.draws) << options_hex(entry) << " " << c.kind;
            EXPECT_EQ(units_in(0, 39), c.kind < 0 ? 0 : 1) << options_hex(entry);
            if (c.kind >= 0) {
                EXPECT_EQ(bench.peek16(unit_record(0) + unit::TYPE), 100 + c.kind) << options_hex(entry);
            }
            slot(second, static_cast<uint16_t>(100 + second));
        }
    }
}

TEST_F(Options, KindsTwentyFiveThirtyTwoAndFourteenFifteen)
{
    script_test(0x021D5E);
    UnitType dear = make_type(25, 15, 60000);
    type(90, dear);
    // Kind 32 replaces kind 25 both when slot 25 is empty and when its type is too dear.
    for (auto [slot25, kind] : {std::pair<uint16_t, int>{125, 25}, {NO_TYPE, 32}, {90, 32}}) {
        reset_army();
        slot(25, slot25);
        yes_left = 1;
        draws = {0, 1};
        ASSERT_TRUE(bench.call(0x021150));
        EXPECT_EQ(bench.peek16(unit_record(0) + unit::TYPE), 100 + kind);
    }
    script_test(0x021F20);
    // Slot 15 present but too dear: nothing, even with kind 14 affordable.
    reset_army();
    // Unlike kinds 25 and 32, the choice here rests on the slot word being present and not on the
    // price, so a dear kind 15 blocks kind 14.
    slot(15, 90);
    yes_left = 1;
    draws = {0, 1};
    ASSERT_TRUE(bench.call(0x02131C));
    EXPECT_EQ(units_in(0, 40), 0);
    // Kind 15 present: bought, repeat on bits 0-1 clear.
    slot(15, 115);
    yes_left = 2;
    // Cell 0 and closing 0 repeat the loop; cell 0 and closing 1 end it after the second unit.
    draws = {0, 0, 0, 1};
    ASSERT_TRUE(bench.call(0x02131C));
    EXPECT_EQ(units_in(0, 40), 2);
    EXPECT_EQ(bench.peek16(unit_record(1) + unit::TYPE), 115);
    // No cell: the kind-15 branch leaves $FFCD10, the kind-14 branch has set it.
    note(0x02253C, "place", [this] {
        bench.ram_fill(PLACEMENT_MAP, 4096, 0);
        bench.ram8(AI_PLACED, 1);
    });
    for (auto [s15, want] : {std::pair<uint16_t, uint32_t>{115, 0x22222222u}, {NO_TYPE, unit_type_record(114)}}) {
        reset_army();
        slot(15, s15);
        yes_left = 1;
        bench.ram32(CURRENT_UNIT_TYPE, 0x22222222);
        ASSERT_TRUE(bench.call(0x02131C));
        EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), want);
    }
}

// Seeded random armies through the whole dispatcher with every real test and placement: the
// funds fall by the prices of the new units, each stands on a cell its kind's placement allows,
// no two share a cell, and nothing else of the records changes.
TEST_F(Options, SeededRandomArmiesSpendExactlyThePricesOfWhatTheyPlace)
{
    // The placement expected for each kind, written out apart from options.cpp; the default takes
    // in every kind placed by $02253C.
    auto place_of = [](unsigned kind) {
        switch (kind) {
        case 9: case 10: case 2: case 6: case 4: case 1: case 11: case 7: case 8: case 0: case 3: return Place::class2;
        case 37: case 38: case 40: case 41: return Place::class1;
        case 39: return Place::reach1;
        case 34: return Place::class34_reach;
        default: return Place::class34;
        }
    };
    ASSERT_TRUE(bench.rom().be8(0x000005, 1));
    ASSERT_TRUE(bench.rom().be8(0x00000B, 1));
    // The fixed seed makes each run build the same armies, so a failing run number can be
    // reproduced.
    std::mt19937 rng(54);
    int bought = 0;
    for (int run = 0; run < 12; ++run) {
        for (unsigned s = 0; s < 256; ++s)
            free_slot(s);
        // From 8 to 47 slots, which stays clear of army 1's slots from 100 on.
        uint8_t slots = static_cast<uint8_t>(8 + rng() % 40);
        uint32_t money = static_cast<uint32_t>(rng() % 40000);
        army(0, 0, slots, money, army::CONTROL_COMPUTER, 0x01, 10, 10);
        army(1, 100, 20, 777, rng() % 2 ? army::CONTROL_PLAYER : army::CONTROL_COMPUTER, 0x02, 50, 50);
        turn_of(0);
        bench.ram8(AI_ENEMY, 1);
        bench.ram8(AI_ENEMY_ROW, 50);
        bench.ram8(AI_ENEMY_COLUMN, 50);
        bench.ram8(AI_ENEMY_BEYOND, static_cast<uint8_t>(rng() % 2));
        for (unsigned k = 0; k < KIND_COUNT; ++k)
            slot(k, rng() % 4 ? static_cast<uint16_t>(100 + k) : NO_TYPE);
        // Some own units on free cells far off, some hostile units near home.
        for (unsigned i = 0; i < slots / 3u; ++i)
            unit(i, static_cast<uint8_t>(40 + i % 20), static_cast<uint8_t>(i / 20), static_cast<uint16_t>(100 + rng() % 42), 0);
        // Rows and columns 6 to 15 lie round home (10, 10), so hostile units can stand on cells
        // the placements would otherwise use.
        for (unsigned i = 0; i < 6; ++i)
            unit(100 + i, static_cast<uint8_t>(6 + rng() % 10), static_cast<uint8_t>(6 + rng() % 10),
                 static_cast<uint16_t>(100 + rng() % 42), 1);
        // All 256 records of 24 bytes are kept, so a stray write to any unit of either army is
        // seen.
        std::vector<uint8_t> records_before(256 * 24);
        for (uint32_t i = 0; i < records_before.size(); ++i)
            records_before[i] = bench.peek8(UNIT_RECORDS + i);
        draws.clear();
        for (int i = 0; i < 4000; ++i)
            draws.push_back(static_cast<uint16_t>(rng()));
        ASSERT_TRUE(bench.call(0x0207EE)) << run;
        uint32_t spent = 0;
        // Gathered before the checks below, so a new unit is compared with old and hostile units
        // and with those bought after it.
        std::vector<uint32_t> cells; // of every unit after the run
        for (unsigned s = 0; s < 256; ++s)
            if (bench.peek8(unit_record(s)) < 0xFE)
                cells.push_back(cell(bench.peek8(unit_record(s)) & 63, bench.peek8(unit_record(s) + 1) & 63));
        for (unsigned s = 0; s < 256; ++s) {
            uint32_t u = unit_record(s);
            bool was_free = records_before[s * 24] >= 0xFE;
            bool is_free = bench.peek8(u) >= 0xFE;
            if (was_free && !is_free) {
                // A new unit must lie in army 0's own span; one in any other slot stops the test.
                ASSERT_LT(s, slots) << run;
                uint16_t t = bench.peek16(u + unit::TYPE);
                unsigned kind = t - 100u;
                // The price is twice the type number, for example 218 for type 109.
                spent += 2 * t;
                int row = bench.peek8(u), column = bench.peek8(u + 1);
                EXPECT_TRUE(allowed(place_of(kind), bench.peek8(MAP_CELLS + cell(row, column)), row, column))
                    << run << " kind " << kind << " at " << row << "," << column;
                // Fails if a kind was bought whose slot word is NO_TYPE in this run.
                EXPECT_EQ(bench.peek16(slot_word(kind)), t);
                EXPECT_EQ(std::count(cells.begin(), cells.end(), cell(row, column)), 1) << run << " shared cell";
                ++bought;
                continue;
            }
            // Every slot that did not gain a unit, used or free, must be unchanged in all its 24
            // bytes.
            for (uint32_t i = 0; i < 24; ++i)
                EXPECT_EQ(bench.peek8(u + i), records_before[s * 24 + i]) << run << " slot " << s;
        }
        EXPECT_EQ(funds(0), money - spent) << run;
        EXPECT_EQ(funds(1), 777u);
    }
    // Guards against passing with empty results: without purchases, all the checks on new units
    // would be skipped.
    EXPECT_GT(bought, 12); // the armies did buy
}

} // namespace
