// Layout checks: the dispatcher's two call lists at the addresses their entries and returns
// stand at, the creation step's call site, and the single-kind options from $0208FA, each run to
// fill its span to the next entry.
#include "game/kit/layout.h"
#include "game/production/production_test_support.h"

namespace {

using namespace production_test;

struct Layout : ProductionBench {};

TEST_F(Layout, DispatcherListsFillTheirAddresses)
{
    for (uint32_t callee : {0x022B36u, 0x022784u, 0x022A3Cu})
        bench.stand_in(callee, nullptr);
    const uint32_t options[] = {0x0208FA, 0x020960, 0x0209C6, 0x020A2C, 0x020A92, 0x020AF8, 0x020B52, 0x020BB8,
                                0x020C1E, 0x020C84, 0x020CEA, 0x020D50, 0x020DB4, 0x020E6A, 0x020F32, 0x020F98,
                                0x020FFC, 0x021060, 0x0210EE, 0x021150, 0x0211C6, 0x02122A, 0x02128E, 0x02131C,
                                0x0213DE, 0x021444, 0x0214AA, 0x02150E, 0x021572, 0x0215CC, 0x021632, 0x02168E};
    for (uint32_t o : options)
        bench.stand_in(o, nullptr);
    kit::LayoutRecorder rec(0x0207EE);
    for (uint8_t threat : {0, 2}) {
        bench.stand_in(0x022A3C, [this, threat] { bench.ram8(AI_THREAT, threat); });
        rec.restart(0x0207EE);
        ASSERT_TRUE(bench.call(0x0207EE));
        *return_request = 0;
    }
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.fills(0x0207EE, 0x0208FA), "");
    // Each list entry n at its site, pushing site + 4.
    auto calls = rec.calls_from(0x020806, 0x0208F8);
    ASSERT_EQ(calls.size(), 60u);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(calls[i].site, 0x020806 + 4 * i);
        EXPECT_EQ(calls[i].return_address, 0x02080A + 4 * i);
    }
    for (size_t i = 0; i < 28; ++i)
        EXPECT_EQ(calls[32 + i].site, 0x020888 + 4 * i);
}

TEST_F(Layout, CreationCallsFromItsSite)
{
    bench.stand_in(0x00FD64, nullptr);
    m68k_regs.a[0] = unit_record(0);
    kit::LayoutRecorder rec(0x022BBA);
    ASSERT_TRUE(bench.call(0x022BBA));
    EXPECT_EQ(rec.errors(), "");
    auto calls = rec.calls_from(0x022BBA, 0x022BD2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].site, 0x022BC6u);
    EXPECT_EQ(calls[0].return_address, 0x022BCCu);
}

} // namespace

namespace {

using namespace production_test;

// The option routines over scripted callees: each test, slot search, price check, cell choice
// and draw takes the next answer of the script (1 = yes; a draw gives the answer itself), the
// placement marks when its answer is 1, the creation takes none.
struct OptionLayout : ProductionBench {
    std::deque<uint8_t> script;
    uint8_t next()
    {
        uint8_t v = script.empty() ? 0 : script.front();
        if (!script.empty())
            script.pop_front();
        return v;
    }
    void answer_d0(uint32_t callee)
    {
        bench.stand_in(callee, [this] { m68k_regs.d[0] = next(); });
    }
    void callees(uint32_t test, uint32_t place)
    {
        answer_d0(test);
        answer_d0(0x0227B6);
        answer_d0(0x01FB08);
        bench.stand_in(0x022330, [this] {
            m68k_regs.d[0] = next();
            m68k_regs.a[0] = unit_record(3);
        });
        bench.stand_in(place, [this] { bench.ram8(AI_PLACED, next()); });
        bench.stand_in(0x022684, [this] {
            bool found = next() != 0;
            m68k_regs.d[1] = 6;
            m68k_regs.d[2] = found ? 7 : 0xFF;
        });
        bench.stand_in(0x022BBA, nullptr);
    }
    // Runs `entry` once per script and checks that the runs together fill [entry, end).
    void tiles(uint32_t entry, uint32_t end, uint32_t test, uint32_t place,
               std::initializer_list<std::initializer_list<uint8_t>> scripts)
    {
        army(0, 0, 8, 60000, army::CONTROL_COMPUTER, 0x01, 10, 10);
        turn_of(0);
        callees(test, place);
        kit::LayoutRecorder rec(entry);
        for (auto s : scripts) {
            script.assign(s.begin(), s.end());
            rec.restart(entry);
            ASSERT_TRUE(bench.call(entry));
            *return_request = 0;
        }
        EXPECT_EQ(rec.errors(), "") << std::hex << entry;
        EXPECT_EQ(rec.fills(entry, end), "") << std::hex << entry;
    }
};

// Test, slot, marks, price, cell (create), draw 0: again; then the test refuses. The other runs
// end on a draw of 2 and at each check in turn.
constexpr std::initializer_list<uint8_t> REPEAT_THEN_NO = {1, 1, 1, 1, 1, 0, 0};

TEST_F(OptionLayout, SingleKindFormsFillTheSpansToTheNextEntries)
{
    struct Case {
        uint32_t entry, end, test, place;
    };
    const Case cases[] = {
        {0x0208FA, 0x020960, 0x0216F2, 0x0224A8}, {0x020960, 0x0209C6, 0x0217E2, 0x022358},
        {0x0209C6, 0x020A2C, 0x02180A, 0x022358}, {0x020A2C, 0x020A92, 0x0218EC, 0x0224A8},
        {0x020A92, 0x020AF8, 0x021992, 0x02260A}, {0x020B52, 0x020BB8, 0x021AD2, 0x022358},
        {0x020BB8, 0x020C1E, 0x021B0C, 0x02253C}, {0x020C1E, 0x020C84, 0x021B28, 0x022358},
        {0x020C84, 0x020CEA, 0x021B5A, 0x022358}, {0x020CEA, 0x020D50, 0x021B8C, 0x022358},
        {0x020D50, 0x020DB4, 0x021BBE, 0x022358},
    };
    for (const Case& c : cases)
        tiles(c.entry, c.end, c.test, c.place, {REPEAT_THEN_NO, {1, 1, 1, 1, 1, 2}, {1, 0}, {1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1, 0}});
    // The short form: one purchase, no draw; then each of its five exits.
    tiles(0x020AF8, 0x020B52, 0x021A9C, 0x0223EC, {{1, 1, 1, 1, 1}, {0}, {1, 0}, {1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1, 0}});
}

// The single-slot options of the other list places, over each of their ends: a repeat, a stop on
// the draw, and each exit of the checks; each fills its span to the next entry.
TEST_F(OptionLayout, OtherSingleSlotFormsFillTheirSpans)
{
    using Scripts = std::initializer_list<std::initializer_list<uint8_t>>;
    const Scripts bits01 = {REPEAT_THEN_NO, {1, 1, 1, 1, 1, 2}, {1, 0}, {1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1, 0}};
    const Scripts bit0_clear = {REPEAT_THEN_NO, {1, 1, 1, 1, 1, 1}, {1, 0}, {1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1, 0}};
    const Scripts bit0_set = {{1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 2}, {1, 0}, {1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1, 0}};
    const Scripts one_unit = {{1, 1, 1, 1, 1}, {0}, {1, 0}, {1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1, 0}};
    const Scripts no_draw = {{1, 1, 1, 1, 1, 0}, {1, 0}, {1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1, 0}};
    struct Case {
        uint32_t entry, end, test, place;
        const Scripts* scripts;
    };
    const Case cases[] = {
        {0x020F32, 0x020F98, 0x021C56, 0x02253C, &bits01},     {0x020F98, 0x020FFC, 0x021C86, 0x02253C, &bits01},
        {0x020FFC, 0x021060, 0x021CCE, 0x02253C, &bits01},     {0x0210EE, 0x021150, 0x021D5E, 0x02253C, &bit0_clear},
        {0x0211C6, 0x02122A, 0x021DDA, 0x0224A8, &bits01},     {0x02122A, 0x02128E, 0x021E34, 0x0224A8, &bits01},
        {0x0213DE, 0x021444, 0x021F60, 0x02253C, &bits01},     {0x021444, 0x0214AA, 0x021FA4, 0x02253C, &bits01},
        {0x0214AA, 0x02150E, 0x02204C, 0x02253C, &bits01},     {0x02150E, 0x021572, 0x02207C, 0x02253C, &bits01},
        {0x021572, 0x0215CC, 0x021FE8, 0x02253C, &one_unit},   {0x0215CC, 0x021632, 0x0220AC, 0x02253C, &bits01},
        {0x021632, 0x02168E, 0x0222CA, 0x02253C, &no_draw},    {0x02168E, 0x0216F2, 0x02227A, 0x02253C, &bit0_set},
    };
    for (const Case& c : cases)
        tiles(c.entry, c.end, c.test, c.place, *c.scripts);
}

// The two-kind form over every path: both kinds chosen by the draw, each chosen because the other
// failed, each price check failing, the cell choice failing, a repeat, and the funds gate below
// 2000; together they fill the span to the next option at $020E6A.
TEST_F(OptionLayout, KindsTwentyTwoTwentyThreeFillItsSpan)
{
    callees(0x021C02, 0x02253C);
    kit::LayoutRecorder rec(0x020DB4);
    struct Run {
        uint32_t funds;
        std::initializer_list<uint8_t> script;
    };
    // test, slot, marks, [gate], price 22, price 23, choice, price of the kind, cell, draw
    const Run runs[] = {
        {60000, {1, 1, 1, 1, 1, 1, 1, 1, 1}},    // both: kind 22, no repeat
        {60000, {1, 1, 1, 1, 1, 0, 1, 1, 0, 0}}, // both: kind 23, a repeat, then the test says no
        {60000, {1, 1, 1, 0, 0}},                // kind 22 refused: kind 23, its price fails
        {60000, {1, 1, 1, 1, 0, 0}},             // kind 23 refused: kind 22, its price fails
        {60000, {1, 1, 1, 1, 1, 1, 1, 0}},       // no cell
        {60000, {1, 0}},
        {60000, {1, 1, 0}},
        {1999, {1, 1, 1}},                       // the funds gate
    };
    for (const Run& r : runs) {
        army(0, 0, 8, r.funds, army::CONTROL_COMPUTER, 0x01, 10, 10);
        turn_of(0);
        script.assign(r.script.begin(), r.script.end());
        rec.restart(0x020DB4);
        ASSERT_TRUE(bench.call(0x020DB4));
        *return_request = 0;
        EXPECT_TRUE(script.empty()) << r.funds;
    }
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.fills(0x020DB4, 0x020E6A), "");
    // The first price check follows the 14-byte funds gate.
    auto calls = rec.calls_from(0x020DB4, 0x020E6A);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[3].site, 0x020DEAu);
    EXPECT_EQ(calls[3].return_address, 0x020DEEu);
}

} // namespace

namespace {

using namespace production_test;

struct TestLayout : ProductionBench {};

// The kind-39 test over each of its exits fills its span to the next entry.
TEST_F(TestLayout, KindThirtyNineFillsItsSpan)
{
    army(0, 0, 30, 60000, army::CONTROL_COMPUTER, 0x01, 10, 10);
    turn_of(0);
    bench.stand_in(0x0229BC, [] { m68k_regs.d[1] = 0; });
    kit::LayoutRecorder rec(0x021A9C);
    struct Run {
        uint8_t flag;
        uint16_t word;
        uint8_t slots;
    };
    for (const Run& r : {Run{0, 5, 30}, Run{1, NO_TYPE, 30}, Run{1, 5, 5}, Run{1, 5, 30}}) {
        bench.ram8(AI_ENEMY_BEYOND, r.flag);
        slot(39, r.word);
        bench.ram8(AI_SLOT_COUNT, r.slots);
        rec.restart(0x021A9C);
        ASSERT_TRUE(bench.call(0x021A9C));
        *return_request = 0;
    }
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.fills(0x021A9C, 0x021AD2), "");
}

} // namespace

namespace {

using namespace production_test;

struct SeveralSlotLayout : ProductionBench {};

// The options over several slots, each run over seeded random answers of every callee (tests,
// counts, price checks, marks, cells, draws) and funds on both sides of their gates, until every
// path has run: each fills its span to the next entry.
TEST_F(SeveralSlotLayout, EachFillsItsSpan)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0xFFFF;
    };
    for (uint32_t callee : {0x021C02u, 0x021D16u, 0x021D5Eu, 0x021E86u, 0x021F20u, 0x0227B6u, 0x01FB08u, 0x0229BCu,
                            0x022330u})
        bench.stand_in(callee, [&next] {
            m68k_regs.d[0] = (next() & 1) ? (next() & 0xFF) : 0;
            m68k_regs.d[1] = next() & 1;
            m68k_regs.a[0] = unit_record(3);
        });
    for (uint32_t place : {0x02253Cu, 0x022358u})
        bench.stand_in(place, [this, &next] { bench.ram8(AI_PLACED, static_cast<uint8_t>(next() & 1)); });
    bench.stand_in(0x022684, [&next] {
        m68k_regs.d[1] = 6;
        m68k_regs.d[2] = (next() & 1) ? 7 : 0xFF;
    });
    bench.stand_in(0x022BBA, nullptr);
    const std::pair<uint32_t, uint32_t> spans[] = {
        {0x020E6A, 0x020F32}, {0x021060, 0x0210EE}, {0x021150, 0x0211C6}, {0x02128E, 0x02131C}, {0x02131C, 0x0213DE}};
    for (auto [entry, end] : spans) {
        kit::LayoutRecorder rec(entry);
        for (int run = 0; run < 400; ++run) {
            army(0, 0, 8, (next() & 1) ? 60000 : next() % 3000, army::CONTROL_COMPUTER, 0x01, 10, 10);
            turn_of(0);
            for (unsigned k = 0; k < 42; ++k)
                slot(k, (next() & 3) ? 5 : NO_TYPE);
            rec.restart(entry);
            ASSERT_TRUE(bench.call(entry));
            *return_request = 0;
        }
        EXPECT_EQ(rec.errors(), "") << std::hex << entry;
        EXPECT_EQ(rec.fills(entry, end), "") << std::hex << entry;
    }
}

} // namespace

namespace {

using namespace production_test;

// The purchase tests and the threat sums over seeded random answers of every callee (counts,
// threat runs, draws, distances, terrain values, reaches, cell values) and random gates (slot
// words, mode, threat level, flags, funds, enemy counts, unit types), run until every path has
// run: each fills its span from the entry to the end its steps reach.
struct SeededTestLayout : ProductionBench {
    uint32_t seed = 4242;
    uint32_t rare = 1;
    bool placement_terrain = false; // the terrain values that the placements mark
    uint32_t next()
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    }
    bool coin() { return next() & 1; }

    void SetUp() override
    {
        ProductionBench::SetUp();
        fill(0, 0, 64, 64, PLAIN);
    }

    // Every callee stood in but the routine under test.
    void callees(uint32_t entry)
    {
        auto stand_in = [this, entry](uint32_t address, std::function<void()> body) {
            if (address != entry)
                bench.stand_in(address, std::move(body));
        };
        for (unsigned k = 0; k < KIND_COUNT; ++k) {
            UnitType t = make_type(static_cast<uint8_t>(k));
            t.flags24 = static_cast<uint8_t>(k * 37);
            t.flags25 = static_cast<uint8_t>(k % 2 ? 0 : k * 53 + 1);
            t.capacity = static_cast<uint16_t>(k % 3 ? k : 0);
            t.move_points = static_cast<uint8_t>(k * 7);
            t.target_class = static_cast<uint8_t>(k % 3);
            type(static_cast<uint16_t>(100 + k), t);
        }
        auto small = [this](uint32_t reg) {
            return [this, reg] {
                uint32_t v = coin() ? next() % 4 : 0;
                if (reg < 8)
                    m68k_regs.d[reg] = v;
            };
        };
        stand_in(0x0229BC, small(1));               // army_count_units_of_kind
        stand_in(0x0227F0, small(5));               // enemy_count_units_of_kind
        stand_in(0x0220F2, small(6));               // prod_site_test_kind28
        stand_in(0x022714, small(0));               // army_count_flag0_units
        stand_in(0x0229F4, small(1));               // army_count_kind_terrain_filtered
        stand_in(0x022746, small(6));               // army_count_capacity_units
        stand_in(0x022B72, [this] { m68k_regs.d[0] = coin(); }); // prod_slots_13_20_none
        stand_in(0x0228BE, [this] { bench.ram8(AI_SCRATCH, static_cast<uint8_t>(coin() ? next() % 6 : 0)); });
        stand_in(0x022964, nullptr);
        stand_in(0x022890, [] { m68k_regs.d[5] += 1; }); // other_army_count_units_of_kind
        stand_in(0x01FB08, [this] { m68k_regs.d[0] = next(); });
        stand_in(0x01FAA6, [this] { // map_cell_distance: below 6 once in `rare` calls
            m68k_regs.d[0] = next() % rare == 0 ? next() % 6 : 6 + next() % 4;
        });
        stand_in(0x01F8EA, [this] { m68k_regs.d[1] = next() % 4096; }); // map_cell_index
        stand_in(0x020226, [this] { // terrain_entry_of_code
            const uint8_t values[] = {OWN2, ROUGH, SITE7, SITE_OWN3, SITE_OWN4, SITE_FOE3, SITE_OWN2, PLAIN};
            const uint8_t placing[] = {OWN1, OWN2, OWN3, OWN4, FOE1, NEXT, FOE4, WALL};
            m68k_regs.d[0] = placement_terrain ? placing[next() % 8] : values[next() % 8];
        });
        stand_in(0x00CA00, [this] { m68k_regs.d[1] = coin() ? 249 : 250; }); // cell_terrain_value
        stand_in(0x01F6B0, nullptr);
        stand_in(0x01E4E8, [this] { m68k_regs.d[0] = coin(); });
        stand_in(0x01F730, [this] {
            m68k_regs.a[6] = unit_type::TABLE + unit_type::SIZE * (100 + next() % KIND_COUNT);
        });
        stand_in(0x01FA46, [this] { // call_map_range_saving_regs: nothing reached, or some cells
            bool none = coin();
            for (uint32_t i = 0; i < 4096; ++i) {
                bool reached = !none && next() % 64 == 0;
                bench.ram8(SPENT_MAP + i, reached ? static_cast<uint8_t>(next() % 20) : 0xFF);
                bench.ram8(CELL_FLAGS + i, reached);
            }
        });
    }

    void state()
    {
        const uint32_t rarities[] = {1, 64, 1024, 4096};
        rare = rarities[next() % 4];
        army(0, 0, static_cast<uint8_t>(next() % 40), coin() ? 20000 : 19999, army::CONTROL_COMPUTER, 0x01, 10, 10);
        turn_of(0);
        for (unsigned k = 0; k < KIND_COUNT; ++k) {
            slot(k, (next() & 3) ? static_cast<uint16_t>(100 + k) : NO_TYPE);
            bench.ram8(ENEMY_KIND_COUNTS + k, static_cast<uint8_t>((next() & 7) == 0 ? next() % 3 : 0));
        }
        if (coin()) { // none of the kinds 13-20, or one of them
            for (unsigned k = 13; k <= 20; ++k)
                slot(k, NO_TYPE);
            if (coin())
                slot(13 + next() % 8, 5);
        }
        bench.ram8(AI_MODE, static_cast<uint8_t>(next() % 3));
        bench.ram8(AI_THREAT, static_cast<uint8_t>(next() % 3));
        bench.ram8(AI_ENEMY_BEYOND, static_cast<uint8_t>(coin()));
        for (unsigned s = 0; s < 40; ++s) {
            if (coin())
                unit(s, 10, static_cast<uint8_t>(s), static_cast<uint16_t>(100 + next() % KIND_COUNT), 0, 0,
                     static_cast<uint8_t>(next() % 64));
            else
                free_slot(s);
        }
        for (unsigned n = 1; n < 8; ++n) {
            army(n, 40 + 8 * n, static_cast<uint8_t>(next() % 4), 0, static_cast<uint8_t>(next() % 3),
                 static_cast<uint8_t>(coin() ? 0x01 : 0x02), 20, 20);
            for (unsigned s = 40 + 8 * n; s < 44 + 8 * n; ++s)
                unit(s, static_cast<uint8_t>(next() % 20), 10, static_cast<uint16_t>(100 + next() % KIND_COUNT),
                     static_cast<uint8_t>(n));
        }
    }

    // A placement over the terrain values it marks.
    void placement_spans(uint32_t entry, uint32_t end)
    {
        placement_terrain = true;
        spans(entry, end, 100);
    }
    // Runs `entry` `runs` times and checks that the runs tile [entry, end); `extra` adds to each
    // run's state.
    void spans(uint32_t entry, uint32_t end, int runs = 200, const std::function<void()>& extra = nullptr)
    {
        callees(entry);
        kit::LayoutRecorder rec(entry);
        for (int run = 0; run < runs; ++run) {
            state();
            if (extra)
                extra();
            m68k_regs.d[5] = next() % 16;
            m68k_regs.d[6] = next() % 3;
            m68k_regs.a[5] = army_record(1 + next() % 7);
            rec.restart(entry);
            ASSERT_TRUE(bench.call(entry)) << std::hex << entry;
            *return_request = 0;
        }
        EXPECT_EQ(rec.errors(), "") << std::hex << entry;
        EXPECT_EQ(rec.fills(entry, end), "") << std::hex << entry;
    }
};

// The threat sums' steps end 6 bytes short of the next entries.
TEST_F(SeededTestLayout, ThreatSum) { spans(0x0228BE, 0x02295E); }
TEST_F(SeededTestLayout, ThreatArmySum) { spans(0x022964, 0x0229B6); }
// The kind-18 and kind-29 tests end 6 bytes short of the next entries.
TEST_F(SeededTestLayout, KindEighteen) { spans(0x021C86, 0x021CC8); }
TEST_F(SeededTestLayout, KindTwentyNine) { spans(0x021CCE, 0x021D10); }
// The kind-41 and kind-10 tests end 6 bytes short of the next entries.
TEST_F(SeededTestLayout, KindFortyOne) { spans(0x021E34, 0x021E80); }
TEST_F(SeededTestLayout, KindTen) { spans(0x02180A, 0x0218E6, 100); }
// The kind-38 test ends 20 bytes short of the next entry.
TEST_F(SeededTestLayout, KindThirtyEight) { spans(0x0218EC, 0x02197E, 100); }
// The kind-34 test fills its span.
TEST_F(SeededTestLayout, KindThirtyFour) { spans(0x021992, 0x021A9C, 100); }
// The kind-28 test fills its span; its site count ends 14 bytes short of $0221A0.
TEST_F(SeededTestLayout, KindTwentyEight) { spans(0x0220AC, 0x0220F2); }
TEST_F(SeededTestLayout, KindTwentyEightSites) { spans(0x0220F2, 0x022192, 40); }
// The kind-26 and kind-15 tests fill their spans; the kind-27 test ends 12 bytes short.
TEST_F(SeededTestLayout, KindTwentySix) { spans(0x0222CA, 0x022330); }
TEST_F(SeededTestLayout, KindTwentySeven) { spans(0x021FE8, 0x022040); }
TEST_F(SeededTestLayout, KindsFourteenFifteen) { spans(0x021F20, 0x021F60); }
// The count-threshold tests: kinds 9, 20, 19, 6, 4 and 1 fill their spans; kind 11 ends 2 bytes
// short, kinds 13 and 14 4 bytes short.
TEST_F(SeededTestLayout, KindNine) { spans(0x0217E2, 0x02180A); }
TEST_F(SeededTestLayout, KindTwenty) { spans(0x021B0C, 0x021B28); }
TEST_F(SeededTestLayout, KindNineteen) { spans(0x021C56, 0x021C86); }
TEST_F(SeededTestLayout, KindSix) { spans(0x021B28, 0x021B5A); }
TEST_F(SeededTestLayout, KindFour) { spans(0x021B5A, 0x021B8C); }
TEST_F(SeededTestLayout, KindOne) { spans(0x021B8C, 0x021BBE); }
TEST_F(SeededTestLayout, KindEleven) { spans(0x021BBE, 0x021C00); }
TEST_F(SeededTestLayout, KindThirteen) { spans(0x02204C, 0x022078); }
TEST_F(SeededTestLayout, KindFourteen) { spans(0x02207C, 0x0220A8); }
// The tests of kinds 21/22, 7 and 24/25 fill their spans.
TEST_F(SeededTestLayout, KindsTwentyOneTwentyTwo) { spans(0x021C02, 0x021C56); }
TEST_F(SeededTestLayout, KindSeven) { spans(0x021D16, 0x021D5E); }
TEST_F(SeededTestLayout, KindsTwentyFourTwentyFive) { spans(0x021D5E, 0x021DDA); }
// The look at the slots of kinds 13-20 fills its span; the tests of kinds 3, 40 and 36 end 16,
// 8 and 6 bytes short.
TEST_F(SeededTestLayout, SlotsThirteenToTwenty) { spans(0x022B72, 0x022BBA); }
TEST_F(SeededTestLayout, KindThree) { spans(0x021E86, 0x021F10); }
TEST_F(SeededTestLayout, KindForty) { spans(0x021DDA, 0x021E2C); }
TEST_F(SeededTestLayout, KindThirtySix) { spans(0x02227A, 0x0222C4); }
// The kind-37 test ends 14 bytes short of the next entry; the army walks that count by type
// bits and by kind off a terrain 4 bytes short each.
TEST_F(SeededTestLayout, KindThirtySeven) { spans(0x0216F2, 0x0217D4); }
TEST_F(SeededTestLayout, FlagZeroUnits) { spans(0x022714, 0x022742); }
TEST_F(SeededTestLayout, CapacityUnits) { spans(0x022746, 0x022780); }
TEST_F(SeededTestLayout, KindOffTerrainUnits) { spans(0x0229F4, 0x022A38); }
// The tests of kinds 2, 16, 17 and 39 fill their spans.
TEST_F(SeededTestLayout, KindTwo) { spans(0x021AD2, 0x021B0C); }
TEST_F(SeededTestLayout, KindSixteen) { spans(0x021F60, 0x021FA4); }
TEST_F(SeededTestLayout, KindSeventeen) { spans(0x021FA4, 0x021FE8); }
TEST_F(SeededTestLayout, KindThirtyNine) { spans(0x021A9C, 0x021AD2); }
// The enemy count of a kind ends 4 bytes short of $022890.
TEST_F(SeededTestLayout, EnemyCountOfKind) { spans(0x0227F0, 0x02288C); }


// The common steps, the scans and the placements over the same seeded state: slot words and
// free slots, funds on both sides of a price, marks of each value or none, the enemy base
// reached or not. Each fills its span up to the end its steps reach (the pinned ends of the
// routines' comments).
TEST_F(SeededTestLayout, FreeSlot) { spans(0x022330, 0x022354); }
TEST_F(SeededTestLayout, Affordable)
{
    spans(0x0227B6, 0x0227F0, 200, [this] {
        m68k_regs.d[0] = coin() ? NO_TYPE : 100 + next() % KIND_COUNT;
        bench.ram32(army_record(0), coin() ? next() % 4000 : 0x80000000u + next());
    });
}
TEST_F(SeededTestLayout, RandomCell)
{
    spans(0x022684, 0x0226D4, 100, [this] {
        bench.ram_fill(PLACEMENT_MAP, 4096, 0);
        unsigned marks = next() % 4;
        for (unsigned i = 0; i < marks; ++i)
            bench.ram8(PLACEMENT_MAP + next() % 4096, (next() % 4) == 0 ? MARK_PREFERRED : MARK_PLACE);
    });
}
TEST_F(SeededTestLayout, OccupiedCells) { spans(0x0226D4, 0x02270A, 20); }
TEST_F(SeededTestLayout, CountOfAKind)
{
    spans(0x0229BC, 0x0229F0, 200, [this] { m68k_regs.d[0] = next() % KIND_COUNT; });
}
TEST_F(SeededTestLayout, OtherArmysCountOfAKind)
{
    spans(0x022890, 0x0228B6, 200, [this] { m68k_regs.d[0] = next() % KIND_COUNT; });
}
TEST_F(SeededTestLayout, EnemyKindCounts) { spans(0x022784, 0x0227A4, 50); }
TEST_F(SeededTestLayout, ThreatLevel) { spans(0x022A3C, 0x022AA4, 100); }
TEST_F(SeededTestLayout, ThreatArmyScan) { spans(0x022AA8, 0x022B1A, 100); }
TEST_F(SeededTestLayout, ModePick)
{
    spans(0x022B36, 0x022B6C, 100, [this] {
        const uint32_t funds[] = {8000, 7999, 3000, 2999, 0};
        bench.ram32(army_record(0), funds[next() % 5]);
    });
}
TEST_F(SeededTestLayout, EnemyBaseReach)
{
    spans(0x022BD2, 0x022C26, 40, [this] {
        bench.ram8(AI_ENEMY_ROW, static_cast<uint8_t>(next() % 64));
        bench.ram8(AI_ENEMY_COLUMN, static_cast<uint8_t>(next() % 64));
    });
}
TEST_F(SeededTestLayout, CreateUnit)
{
    bench.stand_in(0x00FD64, nullptr);
    // The forms end at $022BCE, 4 bytes before the next routine.
    spans(0x022BBA, 0x022BCE, 4, [] { m68k_regs.a[0] = unit_record(3); });
}
TEST_F(SeededTestLayout, PlacementClassTwo) { placement_spans(0x022358, 0x0223E4); }
TEST_F(SeededTestLayout, PlacementClassOne) { placement_spans(0x0224A8, 0x022534); }
TEST_F(SeededTestLayout, PlacementClassesThreeFour) { placement_spans(0x02253C, 0x02260A); }
TEST_F(SeededTestLayout, PlacementReachClassOne) { placement_spans(0x0223EC, 0x0224A2); }
TEST_F(SeededTestLayout, PlacementReachClassesThreeFour) { spans(0x02260A, 0x022680, 20); }

} // namespace
