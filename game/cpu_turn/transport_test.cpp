// Carriers and transports on a 16 x 16 map: the cargo tests, boarding and pick-up, the transport
// passes, the unloading draws, the pass into the enemy army's reach and the enemy reach count map.
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/kit/layout.h"
#include "game/cpu_turn/transport_routines.h"

namespace {

using namespace cpu_turn_test;

// Carried types by cargo class (+24 bits 5-7), a plain unit, and the test's transports.
enum : uint16_t {
    T_CLASS0 = 20, T_CLASS1 = 21, T_CLASS2 = 22, T_CLASS5 = 25, T_CLASS6 = 26, T_CLASS7 = 27,
    T_PLAIN = 1, T_CARRIER = 2, T_ENEMY = 3,
};
constexpr uint32_t SET_DOWN_CELLS = 0x01BCE6;
constexpr uint32_t WAIT_CELLS = 0x01D3D6;
constexpr uint32_t PERMISSION_TABLES = 0x01BC06;
constexpr uint32_t ALLIANCE_TEST = 0x01ABB4;
constexpr uint32_t CELL_TERRAIN_TEST = 0x01E4E8;
constexpr uint32_t THREAT_LEVEL = 0xFF085A;

// The recorder's faults that name an address in [from, to): the routine's own, not its callees'.
std::string own_faults(const std::string& faults, uint32_t from, uint32_t to)
{
    std::string out;
    std::istringstream in(faults);
    for (std::string line; std::getline(in, line);) {
        size_t p = line.find('$');
        uint32_t at = p == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(line.substr(p + 1, 6), nullptr, 16));
        if (at >= from && at < to)
            out += line + "\n";
    }
    return out;
}

struct Transport : TurnBench {
    void SetUp() override
    {
        TurnBench::SetUp();
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        for (uint16_t t = T_CLASS0; t <= T_CLASS7; ++t)
            carried_type(t, static_cast<uint8_t>(t - T_CLASS0));
        type(T_PLAIN, 3, 1);
        type(T_ENEMY, 3, 1, 2);
        square_map(16);
        army(0, 0, 16, 0x01, army::CONTROL_COMPUTER, 2, 2);
        army(1, 32, 8, 0x02, army::CONTROL_PLAYER, 13, 13);
        turn_of(0);
        bench.ram8(CPU_TURN_DISPLAY, 1);
        note(0x00C6B0, "finish");
        // The action texts of the opened actions are not looked at here.
        bench.record_calls(0x009EE4);
        bench.record_calls(0x009F0A);
        // Allied: the acting army itself (Z clear, D0 1); others and 8 up not (Z set, D0 0).
        bench.stand_in(ALLIANCE_TEST, [this] {
            bool allied = (m68k_regs.d[0] & 0xFF) == bench.peek8(AI_ARMY);
            m68k_regs.d[0] = allied ? 1 : 0;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (allied ? 0 : 0x04));
        });
        note(CELL_TERRAIN_TEST, "cell_terrain", [] { m68k_regs.d[0] = 0; });
        // Every plain cell takes a unit set down; a wall does not.
        ASSERT_TRUE(bench.rom().pattern(SET_DOWN_CELLS, 256, [](uint32_t f) { return f == PLAIN ? 1 : 0; }));
        // Terrain classes: plain no site, rough class 2 of army 15 (none in play), hill class 1 of
        // army 0.
        ASSERT_TRUE(bench.rom().pattern(TERRAIN_CLASSES, 256, [](uint32_t f) {
            return f == ROUGH ? 0xF2 : f == HILL ? 0x01 : 0xFF;
        }));
        // The long-range variant's points: 6 on every day.
        ASSERT_TRUE(bench.rom().words(REACH_POINTS_BY_DAY, std::vector<uint16_t>(8, 6)));
    }
    void carried_type(uint16_t t, uint8_t cargo_class, uint8_t flags25 = 0, uint16_t weapon = 0)
    {
        UnitType u;
        u.move_points = 3;
        u.movement_class = 1;
        u.kind = 1;
        u.flags24 = static_cast<uint8_t>(cargo_class << 5);
        u.flags25 = flags25;
        u.weapons = {weapon, 0, 0, 0};
        ASSERT_TRUE(bench.rom().unit_type(t, u));
    }
    void carrier_type(uint16_t t, uint16_t capacity, uint8_t flags24 = 0, uint8_t flags25 = 0, uint8_t allowance = 3,
                      uint8_t klass = 1)
    {
        UnitType u;
        u.move_points = allowance;
        u.movement_class = klass;
        u.kind = 5;
        u.capacity = capacity;
        u.flags24 = flags24;
        u.flags25 = flags25;
        ASSERT_TRUE(bench.rom().unit_type(t, u));
    }
    // Slot `carrier` carries the units of slots `cargo` (each put aboard on its cell; $40 and up
    // leave the cargo slot empty).
    void load(unsigned carrier, const std::vector<unsigned>& cargo)
    {
        uint32_t c = unit_record(carrier);
        for (size_t k = 0; k < cargo.size(); ++k) {
            bench.ram8(c + unit::CARGO + static_cast<uint32_t>(k), static_cast<uint8_t>(cargo[k]));
            if (cargo[k] >= 0x40)
                continue;
            uint32_t u = unit_record(cargo[k]);
            bench.ram8(u + unit::ROW, bench.peek8(c));
            bench.ram8(u + unit::COLUMN, bench.peek8(c + 1));
            bench.ram8(u + unit::STATUS, static_cast<uint8_t>(bench.peek8(u + unit::STATUS) | 0x10));
        }
        if (!cargo.empty())
            bench.ram8(c + unit::STATUS, static_cast<uint8_t>(bench.peek8(c + unit::STATUS) | 0x20));
    }
    void with_type(unsigned slot) { m68k_regs.a[6] = unit_type_record(bench.peek16(unit_record(slot) + unit::TYPE)); }
    // Slot 0 a carrier of a new type `carrier` with `capacity`, the units of types `aboard` in
    // slots 1 on carried; A0 and A6 on the carrier.
    void carrying(uint16_t carrier, uint16_t capacity, const std::vector<uint16_t>& aboard)
    {
        carrier_type(carrier, capacity);
        unit(0, 5, 5, carrier, 0);
        std::vector<unsigned> slots;
        for (size_t k = 0; k < aboard.size(); ++k) {
            unit(static_cast<unsigned>(1 + k), 5, 5, aboard[k], 0);
            slots.push_back(static_cast<unsigned>(1 + k));
        }
        load(0, slots);
        m68k_regs.a[0] = unit_record(0);
        with_type(0);
    }
    std::pair<int, int> where(unsigned slot) const
    {
        return {bench.peek8(unit_record(slot)), bench.peek8(unit_record(slot) + 1)};
    }
    uint8_t mission(unsigned slot) const { return bench.peek8(unit_record(slot) + ai_unit::MISSION); }
    // The countdowns of the unloading draws: the random draw answers `n` - 1 for countdown n.
    void draws(std::vector<uint8_t> countdowns)
    {
        draw_list = std::move(countdowns);
        drawn = 0;
        bench.stand_in(0x01FB08, [this] {
            uint8_t n = drawn < draw_list.size() ? draw_list[drawn] : 1;
            ++drawn;
            m68k_regs.d[0] = static_cast<uint32_t>(n - 1);
        });
    }
    std::vector<uint8_t> draw_list;
    size_t drawn = 0;
};

// ---- Cargo tests.

TEST_F(Transport, CargoTestsTable)
{
    struct Case {
        const char* what;
        uint16_t capacity;
        std::vector<uint16_t> aboard; // carried types in slots +10 on
        int count, state, kinds;
    };
    const Case cases[] = {
        {"capacity word 0, nothing aboard", 0x0000, {}, 0, 1, 1},
        {"largest field 4 counts as 2: one aboard", 0x4000, {T_CLASS5}, 1, 0, 0},
        {"largest field 4 counts as 2: two aboard", 0x4000, {T_CLASS5, T_CLASS5}, 2, 1, 0},
        {"largest field 1, none aboard", 0x1000, {}, 0, 0, 0},
        {"largest field 1, one aboard", 0x1000, {T_CLASS5}, 1, 1, 1},
        {"class-1 field 2 only, one class-1", 0x0002, {T_CLASS1}, 1, 0, 1},
        {"class-1 field 1, class-5 field 3: one class-1", 0x3001, {T_CLASS1}, 1, 0, 1},
        {"class-1 field 1, class-5 field 3: one class-5", 0x3001, {T_CLASS5}, 1, 0, 0},
        {"class-1 field 1, class-5 field 3: three class-5", 0x3001, {T_CLASS5, T_CLASS5, T_CLASS5}, 3, 1, 1},
        {"class-2 field 3 reached, class 5 room", 0x4018, {T_CLASS2, T_CLASS2, T_CLASS2}, 3, 1, 1},
    };
    uint16_t carrier = 40;
    for (const Case& c : cases) {
        carrying(++carrier, c.capacity, c.aboard);
        ASSERT_TRUE(bench.call_keeping(0x01CBC2, keeping("d0"))) << c.what;
        EXPECT_EQ(d(0), static_cast<uint32_t>(c.count)) << c.what;
        m68k_regs.d[1] = 0xABCD0000;
        m68k_regs.d[2] = 0x12345600;
        ASSERT_TRUE(bench.call_keeping(0x01CB58, keeping("d0-d2", c.state ? "Z0" : "Z1"))) << c.what;
        EXPECT_EQ(d(0), static_cast<uint32_t>(c.state)) << c.what;
        EXPECT_EQ(d(2), 0x12345600u | static_cast<uint32_t>(c.count)) << c.what;
        EXPECT_EQ(d(1), 0xABCD0000u | (c.capacity >> 12)) << c.what;
        ASSERT_TRUE(bench.call_keeping(0x01CBEE, keeping("d0-d1/a1", c.kinds ? "Z0" : "Z1"))) << c.what;
        EXPECT_EQ(d(0), static_cast<uint32_t>(c.kinds)) << c.what;
        EXPECT_EQ(a(6), unit_type_record(carrier)) << c.what << ": A6 back on the transport's type";
        for (unsigned s = 0; s < 4; ++s)
            unit(s, 0xFF, 0xFF, T_PLAIN, 0);
    }
    // Slots 255, 3, 255, 70: only 3 is below $40.
    unit(0, 5, 5, carrier, 0);
    unit(3, 5, 5, T_CLASS1, 0);
    for (auto [k, v] : {std::pair{0u, 255}, {1u, 3}, {2u, 255}, {3u, 70}})
        bench.ram8(unit_record(0) + unit::CARGO + k, static_cast<uint8_t>(v));
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call(0x01CBC2));
    EXPECT_EQ(d(0), 1u);
}

// Mend: a passenger of cargo class 0, 6 or 7 has no counter and counts nowhere.
TEST_F(Transport, ClasslessPassengerChangesNothingOutsideTheCounters)
{
    carrier_type(T_CARRIER, 0x7FFF);
    for (uint16_t t : {T_CLASS0, T_CLASS6, T_CLASS7}) {
        unit(0, 5, 5, T_CARRIER, 0);
        unit(1, 5, 5, t, 0);
        unit(2, 5, 5, T_CLASS5, 0);
        load(0, {1, 2});
        for (uint32_t at = AI_BLOCK; at < AI_BLOCK_END; ++at)
            bench.ram8(at, static_cast<uint8_t>(at * 7));
        turn_of(0);
        std::vector<uint8_t> before;
        for (uint32_t at = 0xFF0000; at < 0xFFFD00; ++at)
            before.push_back(bench.peek8(at));
        m68k_regs.a[0] = unit_record(0);
        with_type(0);
        ASSERT_TRUE(bench.call(0x01CBEE));
        for (uint32_t at = 0xFF0000; at < 0xFFFD00; ++at) {
            if (at >= AI_CARGO_COUNTS && at < AI_CARGO_COUNTS + 5)
                continue;
            ASSERT_EQ(bench.peek8(at), before[at - 0xFF0000]) << std::hex << at << " class type " << std::dec << t;
        }
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(bench.peek8(AI_CARGO_COUNTS + k), k == 4 ? 1 : 0) << k << " type " << t;
    }
}

TEST_F(Transport, CountersStartAfreshAtEachScan)
{
    carrier_type(T_CARRIER, 0x3009);
    unit(0, 5, 5, T_CARRIER, 0);
    for (unsigned s = 1; s <= 3; ++s)
        unit(s, 5, 5, s == 1 ? T_CLASS1 : T_CLASS5, 0);
    load(0, {1, 2, 3});
    m68k_regs.a[0] = unit_record(0);
    with_type(0);
    ASSERT_TRUE(bench.call(0x01CBEE));
    EXPECT_EQ(bench.peek8(AI_CARGO_COUNTS), 1);
    EXPECT_EQ(bench.peek8(AI_CARGO_COUNTS + 4), 2);
    // The count of the next scan: one class-5 unit left aboard.
    bench.ram8(unit_record(0) + unit::CARGO, 0xFF);
    bench.ram8(unit_record(0) + unit::CARGO + 1, 0x82);
    ASSERT_TRUE(bench.call(0x01CBEE));
    EXPECT_EQ(bench.peek8(AI_CARGO_COUNTS), 0);
    EXPECT_EQ(bench.peek8(AI_CARGO_COUNTS + 4), 1);
    EXPECT_EQ(d(0), 0u);
}

// ---- Unloading draws.

struct Unloading : Transport {
    void SetUp() override
    {
        Transport::SetUp();
        carrier_type(T_CARRIER, 0x0012, 0x04);
        unit(0, 7, 7, T_CARRIER, 0);
        acting(0, 10, 0);
    }
    // The neighbour entry k (1-6) of the candidate list.
    std::pair<int, int> entry(uint32_t k) const { return {bench.peek8(HC_CELL + 2 * k), bench.peek8(HC_CELL + 2 * k + 1)}; }
};

// The draw's two entries change only the low bytes of D1 and D2 and the low words of D3 and D4;
// the entry by target loads A0 with the transport.
TEST_F(Unloading, DrawEntriesKeepTheUpperPartsOfTheirResults)
{
    bench.ram16(unit_record(0) + 20, 0x0709);
    for (uint32_t entry : {0x01D022u, 0x01D056u}) {
        draws({3});
        m68k_regs.a[0] = 0x00FF0000;
        m68k_regs.d[1] = 0x12345678;
        m68k_regs.d[2] = 0x9ABCDEF0;
        m68k_regs.d[3] = 0x0F1E2D3C;
        m68k_regs.d[4] = 0x4B5A6978;
        ASSERT_TRUE(bench.call_keeping(entry, keeping("d0-d4/d7/a0/a2"))) << std::hex << entry;
        EXPECT_NE(d(2) & 0xFF, 0xFFu) << std::hex << entry;
        EXPECT_EQ(d(1) & 0xFFFFFF00, 0x12345600u) << std::hex << entry;
        EXPECT_EQ(d(2) & 0xFFFFFF00, 0x9ABCDE00u) << std::hex << entry;
        EXPECT_EQ(d(3) & 0xFFFF0000, 0x0F1E0000u) << std::hex << entry;
        EXPECT_EQ(d(4) & 0xFFFF0000, 0x4B5A0000u) << std::hex << entry;
        EXPECT_EQ(a(0), unit_record(0)) << std::hex << entry;
    }
}

TEST_F(Unloading, SixNeighboursByCountdown)
{
    std::map<std::pair<int, int>, int> chosen;
    for (uint8_t n = 1; n <= 16; ++n) {
        draws({n});
        ASSERT_TRUE(bench.call_keeping(0x01D056, keeping("d0-d4/d7/a0/a2"))) << int(n);
        ASSERT_NE(d(2) & 0xFF, 0xFFu) << int(n);
        auto want = entry(1 + n % 6);
        EXPECT_EQ(std::make_pair(int(d(2) & 0xFF), int(d(1) & 0xFF)), want) << "countdown " << int(n);
        EXPECT_EQ(bench.peek8(AI_RANDOM_COUNT), 0);
        EXPECT_EQ(a(0), unit_record(0));
        chosen[want] += 1;
    }
    for (uint32_t k = 1; k <= 6; ++k)
        EXPECT_EQ(chosen[entry(k)], k == 1 || k == 6 ? 2 : 3) << "entry " << k;
}

TEST_F(Unloading, RejectedNeighbours)
{
    // All six accepted, a countdown past the first sweep: each entry's accepting steps run.
    kit::LayoutRecorder rec(0x01D056);
    draws({16});
    ASSERT_TRUE(bench.call(0x01D056));
    // (7, 7) is an odd row: entries (8,7) (8,8) (7,6) (7,8) (6,7) (6,8).
    terrain(8, 7, WALL);   // out of the reach and closed
    terrain(7, 6, HILL);   // reached, but its feature code takes nobody
    unit(5, 8, 8, T_ENEMY, 1);  // another army's unit
    unit(6, 6, 7, T_PLAIN, 0);  // an own unit
    for (uint8_t n = 1; n <= 16; ++n) {
        draws({n});
        rec.restart(0x01D056);
        ASSERT_TRUE(bench.call(0x01D056));
        int row = static_cast<int>(d(2) & 0xFF), column = static_cast<int>(d(1) & 0xFF);
        // Accepted: (7, 8) and (6, 8), in entry order.
        EXPECT_EQ(std::make_pair(row, column), n % 2 ? std::make_pair(6, 8) : std::make_pair(7, 8)) << int(n);
    }
    // Nothing acceptable: D2.b = $FF after one sweep.
    terrain(7, 8, WALL);
    terrain(6, 8, WALL);
    draws({16});
    m68k_regs.d[2] = 0x12345600;
    rec.restart(0x01D056);
    ASSERT_TRUE(bench.call(0x01D056));
    EXPECT_EQ(d(2) & 0xFF, 0xFFu);
    EXPECT_EQ(bench.peek8(AI_RANDOM_COUNT), 16);
    // The entry by the target cell, once.
    bench.ram16(unit_record(0) + 20, 0x0709);
    draws({1});
    m68k_regs.a[0] = unit_record(0);
    rec.restart(0x01D022);
    ASSERT_TRUE(bench.call(0x01D022));
    // The cell test ends 2 bytes short of $01D22C.
    for (auto [from, end, next] : {std::tuple{0x01D022, 0x01D056, 0x01D056}, {0x01D056, 0x01D080, 0x01D080},
                                   {0x01D080, 0x01D1F2, 0x01D1F2}, {0x01D1F2, 0x01D22A, 0x01D22C}}) {
        EXPECT_EQ(own_faults(rec.errors(), from, next), "") << std::hex << from;
        EXPECT_EQ(rec.tiles(from, end), "") << std::hex << from;
    }
}

// Mend: the flag byte is read at $FF7000 + the index word, whatever D3's upper word holds.
TEST_F(Unloading, CellTestReadsTheIndexWordOnly)
{
    reach_from(7, 7, 11, 6, 0x10);
    for (uint32_t upper : {0x00000000u, 0x00010000u, 0xFFFF0000u}) {
        m68k_regs.d[2] = 7;
        m68k_regs.d[1] = 8;
        m68k_regs.d[3] = upper | cell(7, 8);
        m68k_regs.d[4] = 0xFFFF;
        ASSERT_TRUE(bench.call_keeping(0x01D1F2, keeping("d0/a2")));
        EXPECT_EQ(d(2), 7u) << std::hex << upper;
        EXPECT_EQ(a(2) & 0xFFFFFF, SET_DOWN_CELLS) << std::hex << upper;
    }
    // Occupied: rejected with D2.b = $FF, D1 kept.
    m68k_regs.d[2] = 0x00000007;
    m68k_regs.d[3] = cell(7, 8);
    m68k_regs.d[4] = 0x0100;
    ASSERT_TRUE(bench.call_keeping(0x01D1F2, keeping("d0/d2/a2")));
    EXPECT_EQ(d(2), 0xFFu);
    EXPECT_EQ(d(1), 8u);
}

// The delivery move of the first group: a transport from (7, 7) over hill ground (which takes
// nobody set down) to (7, 8), its target (7, 9).
struct Delivery : Unloading {
    void SetUp() override
    {
        Unloading::SetUp();
        note(0x012DC0, "redraw");
        note(0x008FDE, "centre");
        ASSERT_TRUE(bench.count_calls(0x01D022));
        ASSERT_TRUE(bench.count_calls(0x01D056));
        terrain(7, 7, HILL);
        bench.ram8(unit_record(0) + 20, 7);
        bench.ram8(unit_record(0) + 21, 9);
        for (unsigned s = 1; s <= 4; ++s)
            unit(s, 0, 0, s == 4 ? T_CLASS5 : T_CLASS1, 0);
    }
    // Only (7, 9) of the destination's neighbours takes a unit.
    void one_free_neighbour()
    {
        for (auto [r, c] : {std::pair{8, 8}, {8, 9}, {6, 8}, {6, 9}})
            terrain(r, c, WALL);
    }
    void deliver(uint32_t entry)
    {
        reach_from(7, 7, 1, 3, 0x00);
        bench.ram8(AI_DEST_ROW, 7);
        bench.ram8(AI_DEST_COLUMN, 8);
        m68k_regs.a[0] = unit_record(0);
        ASSERT_TRUE(bench.call(entry));
    }
    bool aboard(unsigned slot) const { return bench.peek8(unit_record(slot) + unit::STATUS) & 0x10; }
};

TEST_F(Delivery, EmptyTransportStillMovesAndDrawsThreeTimes)
{
    draws({1, 1, 1, 1});
    deliver(0x01D2E0);
    EXPECT_EQ(where(0), std::make_pair(7, 8));
    EXPECT_EQ(drawn, 3u);
    EXPECT_EQ(bench.calls(0x01D022), 3);
    EXPECT_EQ(joined(), "finish");
}

TEST_F(Delivery, OneFreeNeighbourSetsDownOneUnit)
{
    one_free_neighbour();
    load(0, {1, 2});
    draws({5, 5, 5});
    deliver(0x01D2E0);
    EXPECT_EQ(where(0), std::make_pair(7, 8));
    EXPECT_EQ(where(1), std::make_pair(7, 9));
    EXPECT_FALSE(aboard(1));
    EXPECT_TRUE(aboard(2));
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::CARGO), 0x81);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::CARGO + 1), 2);
    EXPECT_NE(bench.peek8(unit_record(0) + unit::STATUS) & 0x20, 0);
    EXPECT_EQ(drawn, 2u); // no cell for the second unit: the third slot is not tried
}

TEST_F(Delivery, FourthSlotNeverUnloadedNearTheTarget)
{
    load(0, {1, 0xFF, 0xFF, 4});
    draws({1, 2, 3});
    deliver(0x01D2E0);
    EXPECT_FALSE(aboard(1));
    EXPECT_TRUE(aboard(4));
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::CARGO + 3), 4);
    EXPECT_EQ(bench.calls(0x01D022), 3);
}

// The second group's unloading on arrival: slot +10 set down, no cell for +11: +11..+13 stay.
TEST_F(Delivery, OnArrivalStopsAtTheFirstSlotWithoutACell)
{
    one_free_neighbour();
    load(0, {1, 2, 3, 4});
    draws({1, 1, 1, 1});
    deliver(0x01D5C0);
    EXPECT_EQ(where(0), std::make_pair(7, 8));
    EXPECT_EQ(destination_of(0), 0x1000 | cell(7, 8));
    EXPECT_FALSE(aboard(1));
    for (unsigned s : {2u, 3u, 4u})
        EXPECT_TRUE(aboard(s)) << s;
    EXPECT_NE(bench.peek8(unit_record(0) + unit::STATUS) & 0x20, 0);
    EXPECT_EQ(bench.calls(0x01D056), 2);
    EXPECT_EQ(joined(), "centre redraw finish");
}

TEST_F(Delivery, OnArrivalUnloadsAllFourSlots)
{
    load(0, {1, 2, 3, 4});
    draws({1, 1, 1, 1});
    deliver(0x01D5C0);
    for (unsigned s : {1u, 2u, 3u, 4u})
        EXPECT_FALSE(aboard(s)) << s;
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS) & 0x20, 0);
    EXPECT_EQ(bench.calls(0x01D056), 4);
}

// ---- Boarding a carrier.

// A carrier type 10 with two places for class 2 that the reach marks as a boarding target on
// plain ground (its strength test skipped), and the boarder types 11 (class 2) and 12 (class 5).
enum : uint16_t { T_BOARDABLE = 10, T_BOARDER = 11, T_BOARDER_5 = 12 };

void boarding_types(Transport& t, uint16_t carrier_index = T_BOARDABLE, uint16_t capacity = 2 << 3)
{
    UnitType carrier;
    carrier.move_points = 3;
    carrier.movement_class = 1;
    carrier.kind = 5;
    carrier.capacity = capacity;
    carrier.full_strength = 5;
    carrier.boarding_column = 1;
    carrier.flags25 = 0x10;
    ASSERT_TRUE(t.bench.rom().unit_type(carrier_index, carrier));
}

struct Boarding : Transport {
    void SetUp() override
    {
        Transport::SetUp();
        boarding_types(*this);
        carried_type(T_BOARDER, 2);
        carried_type(T_BOARDER_5, 5);
        ASSERT_TRUE(bench.rom().pattern(BOARDING_ROWS, 6 * 8, [](uint32_t i) { return i == PLAIN * 6 + 1 ? 1 : 0; }));
        bench.stand_in(0x00D060, [] { m68k_regs.d[0] = 0xFFFFFFFF; });
        ASSERT_TRUE(bench.count_calls(0x00BFC6));
        // The transport reach origin far from everything.
        bench.ram8(AI_TRANSPORT_ROW, 15);
        bench.ram8(AI_TRANSPORT_COLUMN, 0);
        note(0x012DC0, "redraw");
        note(0x008FDE, "centre");
    }
    bool aboard(unsigned slot) const { return bench.peek8(unit_record(slot) + unit::STATUS) & 0x10; }
};

TEST_F(Boarding, NineFromHomeMayBoardTenIsSkipped)
{
    // Home (2, 2): (2, 11) is 9 away, (2, 12) is 10.
    for (int column : {11, 12}) {
        unit(0, 2, static_cast<uint8_t>(column), T_BOARDER, 0);
        unit(1, 2, static_cast<uint8_t>(column + 2), T_BOARDABLE, 0);
        bench.ram8(AI_ACTION, 0);
        ASSERT_TRUE(bench.call(0x01B136)) << column;
        if (column == 11) {
            EXPECT_TRUE(aboard(0));
            EXPECT_EQ(bench.peek8(unit_record(1) + unit::CARGO), 0);
            EXPECT_EQ(mission(0), 0) << "the board mark is cleared on boarding";
            EXPECT_EQ(bench.calls(0x00BFC6), 1);
        } else {
            EXPECT_FALSE(aboard(0));
            EXPECT_EQ(where(0), std::make_pair(2, 12));
            EXPECT_EQ(mission(0), 0);
            EXPECT_EQ(bench.peek8(AI_ACTION), 0) << "no action opened";
        }
    }
}

TEST_F(Boarding, CarrierCellScoresByItsPointsLeft)
{
    unit(0, 5, 5, T_BOARDER, 0);
    acting(0, 5, 0);
    for (uint8_t supply : {8, 9, 10}) {
        unit(1, 5, 7, T_BOARDABLE, 0, 0x05, supply);
        m68k_regs.a[0] = unit_record(0);
        with_type(0);
        // A2 is the unit search's (it does not keep it).
        ASSERT_TRUE(bench.call_keeping(0x01B2FA, keeping("d0-d2/d7/a1-a6"))) << int(supply);
        ASSERT_NE(flags_at(5, 7) & 0x02, 0) << "the carrier's cell is a boarding target";
        // 3 x 3 = 9 points of its own: only more than that scores, 250 minus the 2 points spent.
        EXPECT_EQ(bench.peek8(SCORE_MAP + cell(5, 7)), supply > 9 ? 248 : 0) << int(supply);
        EXPECT_EQ(a(0), unit_record(0));
        EXPECT_EQ(a(6), unit_type_record(T_BOARDABLE));
    }
}

TEST_F(Boarding, LongRangeVariantNeverBoards)
{
    unit(0, 2, 8, T_BOARDER, 0);
    unit(1, 2, 10, T_BOARDABLE, 0);
    bench.ram8(AI_PASS_VARIANT, 1);
    ASSERT_TRUE(bench.call(0x01B136));
    EXPECT_EQ(bench.calls(0x00BFC6), 0);
    EXPECT_FALSE(aboard(0));
    EXPECT_EQ(mission(0), 5);
    // The executor took the carrier's cell and, it being held, moved the unit beside it.
    EXPECT_EQ(where(0), std::make_pair(3, 9));
}

// A carrier without a free cargo byte refuses the boarding: the unit stays where it moved, and
// the mark is cleared after the boarding call all the same.
TEST_F(Boarding, RefusedBoardingLeavesTheUnitOffTheCarrier)
{
    boarding_types(*this, 13, 7 << 3);
    unit(0, 2, 8, T_BOARDER, 0);
    unit(1, 2, 10, 13, 0);
    for (unsigned s = 2; s < 6; ++s)
        unit(s, 0, 0, T_CLASS1, 0);
    load(1, {2, 3, 4, 5});
    ASSERT_TRUE(bench.call(0x01B136));
    EXPECT_EQ(bench.calls(0x00BFC6), 1);
    EXPECT_FALSE(aboard(0));
    EXPECT_EQ(mission(0), 0);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(bench.peek8(unit_record(1) + unit::CARGO + k), 2 + k);
}

TEST_F(Boarding, MarkedUnitSkipsTheTestsAndClassFiveNeedsAQuietCell)
{
    // Marked: boards even from 12 away from home.
    unit(0, 2, 14, T_BOARDER, 0);
    bench.ram8(unit_record(0) + ai_unit::MISSION, 5);
    unit(1, 3, 14, T_BOARDABLE, 0);
    ASSERT_TRUE(bench.call(0x01B136));
    EXPECT_TRUE(aboard(0));
    // Class 5 on a cell an enemy unit reaches (bases 12 apart: 6 points) is skipped; out of its
    // reach it is sent.
    bench.ram8(AI_ENEMY, 1);
    bench.ram8(AI_ENEMY_ROW, 2);
    bench.ram8(AI_ENEMY_COLUMN, 14);
    for (int column : {9, 7}) {
        unit(0, 8, static_cast<uint8_t>(column), T_BOARDER_5, 0);
        unit(1, 8, 3, T_BOARDABLE, 0);
        unit(32, 8, 14, T_ENEMY, 1);
        trace.clear();
        ASSERT_TRUE(bench.call(0x01B136));
        EXPECT_EQ(mission(0), column == 7 ? 5 : 0) << column;
        EXPECT_EQ(joined().substr(0, 12), "cell_terrain") << column;
    }
}

// The board-carrier pass and its helpers along every way through a slot, under a layout
// recorder: the calls' return addresses are the known ones, every branch reaches its label, and
// each routine fills its span. The moves and the boarding stand in.
TEST_F(Boarding, PassKeepsItsLayout)
{
    constexpr uint16_t T_CAPTURE = 30, T_BIT1 = 31, T_KIND29 = 32, T_ROOMY = 33;
    type(T_CAPTURE, 3, 1, 1, 0x01);
    type(T_BIT1, 3, 1, 1, 0x02);
    type(T_KIND29, 3, 1, 29);
    carrier_type(T_ROOMY, 0x0008);
    uint8_t terrain_value = 0, moved = 1;
    note(CELL_TERRAIN_TEST, "cell_terrain", [&terrain_value] { m68k_regs.d[0] = terrain_value; });
    bench.stand_in(0x01FA56, [&moved] { m68k_regs.d[0] = moved; });
    for (uint32_t callee : {0x00BFC6u, 0x0204D0u, 0x01EF38u})
        bench.stand_in(callee, nullptr);
    bench.ram8(AI_ENEMY, 1);
    bench.ram8(AI_ENEMY_ROW, 2);
    bench.ram8(AI_ENEMY_COLUMN, 14);
    struct Way {
        uint16_t type;
        int row, column;
        uint8_t mark, status, terrain;
        int carrier_column; // on the unit's row; 0: none
        bool sent;          // the action opened
    };
    // The transport reach origin (2, 0): 6 and more away from column 6 on, 5 at column 5. Home
    // (2, 2): column 11 is 9 away, 12 is 10. Row 8 column 9 lies in the enemy unit's reach.
    const Way ways[] = {
        {0, 2, 8, 0, 0x05, 0, 10, false},           {T_BOARDER, 2, 12, 5, 0x05, 0, 13, true},
        {T_BOARDER, 2, 12, 5, 0x05, 0, 0, true},    {T_CAPTURE, 2, 5, 0, 0x05, 0, 7, false},
        {T_CAPTURE, 2, 8, 0, 0x05, 0, 10, true},    {T_CAPTURE, 13, 13, 0, 0x05, 0, 0, false},
        {T_BOARDER, 2, 5, 0, 0x05, 0, 7, false},    {T_BIT1, 2, 8, 0, 0x05, 0, 10, false},
        {T_KIND29, 2, 8, 0, 0x05, 0, 10, false},    {T_BOARDER_5, 2, 8, 0, 0x05, 0x40, 10, false},
        {T_BOARDER_5, 8, 9, 0, 0x05, 0, 11, false}, {T_BOARDER_5, 8, 7, 0, 0x05, 0, 5, true},
        {T_BOARDER, 2, 12, 0, 0x05, 0, 14, false},  {T_BOARDER, 2, 11, 0, 0x05, 0, 13, true},
        {T_ROOMY, 2, 8, 0, 0x05, 0, 10, false},     {T_ROOMY, 2, 8, 0, 0x25, 0, 10, true},
    };
    bench.ram8(AI_TRANSPORT_ROW, 2);
    bench.ram8(AI_TRANSPORT_COLUMN, 0);
    kit::LayoutRecorder rec(0x01B136);
    for (const Way& w : ways) {
        square_map(16);
        terrain(15, 15, ROUGH); // a site of army 15 within three moves of (13, 13) only
        unit(0, static_cast<uint8_t>(w.row), static_cast<uint8_t>(w.column), w.type ? w.type : uint16_t{T_BOARDER}, 0,
             w.status);
        if (!w.type)
            bench.ram8(unit_record(0), 0xFF);
        bench.ram8(unit_record(0) + ai_unit::MISSION, w.mark);
        unit(1, static_cast<uint8_t>(w.row), static_cast<uint8_t>(w.carrier_column), T_BOARDABLE, 0);
        if (!w.carrier_column)
            bench.ram8(unit_record(1), 0xFF);
        unit(32, 8, 14, T_ENEMY, 1);
        terrain_value = w.terrain;
        bench.ram8(AI_SLOT_COUNT, 1);
        bench.ram8(AI_ACTION, 0);
        bench.ram8(AI_DEST_ROW, 0xFF);
        rec.restart(0x01B136);
        ASSERT_TRUE(bench.call_keeping(0x01B136, keeping("d0-d7/a0-a6")));
        EXPECT_EQ(bench.peek8(AI_ACTION) == 5, w.sent) << w.type << " " << w.row << "," << w.column;
    }
    // The move and boarding: no cell, the long-range variant, a move ended short, one that
    // ended on the carrier.
    unit(0, 2, 8, T_BOARDER, 0);
    for (auto [dest, variant, end] : {std::tuple{0xFF, 0, 1}, {2, 1, 1}, {2, 0, 0}, {2, 0, 1}}) {
        bench.ram8(AI_DEST_ROW, static_cast<uint8_t>(dest));
        bench.ram8(AI_PASS_VARIANT, static_cast<uint8_t>(variant));
        bench.ram32(AI_UNIT, unit_record(0));
        moved = static_cast<uint8_t>(end);
        m68k_regs.a[0] = unit_record(0);
        rec.restart(0x01B37A);
        ASSERT_TRUE(bench.call_keeping(0x01B37A, keeping("d0-d7/a0-a6")));
        EXPECT_EQ(mission(0), dest != 0xFF && !variant && end ? 0 : 5) << dest << " " << variant << " " << end;
    }
    // The pass and the carrier scores end 2 bytes short of the next entries.
    const std::tuple<uint32_t, uint32_t, uint32_t> spans[] = {
        {0x01B136, 0x01B240, 0x01B242}, {0x01B242, 0x01B286, 0x01B286}, {0x01B286, 0x01B2CC, 0x01B2CC},
        {0x01B2CC, 0x01B2FA, 0x01B2FA}, {0x01B2FA, 0x01B378, 0x01B37A}, {0x01B37A, 0x01B3B8, 0x01B3B8}};
    for (auto [from, end, next] : spans) {
        EXPECT_EQ(own_faults(rec.errors(), from, next), "") << std::hex << from;
        EXPECT_EQ(rec.tiles(from, end), "") << std::hex << from;
    }
    const std::pair<uint32_t, uint32_t> returns[] = {
        {0x01F70A, 0x01B146}, {0x01F730, 0x01B150}, {0x01B2CC, 0x01B168}, {0x01B2CC, 0x01B204}, {0x01E4E8, 0x01B194},
        {0x01F6B0, 0x01B1A2}, {0x01DC70, 0x01B1A6}, {0x01F8EA, 0x01B1B6}, {0x01FAA6, 0x01B1E0}, {0x01B242, 0x01B20C},
        {0x01FAD0, 0x01B214}, {0x01EE6E, 0x01B21A}, {0x01B2FA, 0x01B21E}, {0x01EEC8, 0x01B222}, {0x01F36C, 0x01B226},
        {0x01B37A, 0x01B22A}, {0x01FAA6, 0x01B2E8}, {0x01FA46, 0x01B26C}, {0x01B286, 0x01B270}, {0x020226, 0x01B2A2},
        {0x01ABB4, 0x01B2BA}, {0x01F6B0, 0x01B2FE}, {0x01FA46, 0x01B324}, {0x01F78A, 0x01B34C}, {0x01F74C, 0x01B350},
        {0x01FA56, 0x01B39A}, {0x00BFC6, 0x01B3A4}, {0x0204D0, 0x01B3B6}};
    std::set<std::pair<uint32_t, uint32_t>> made;
    for (const kit::LayoutCall& c : rec.calls_from(0x01B136, 0x01B3B8))
        made.insert({c.target, c.return_address});
    for (auto [target, ret] : returns)
        EXPECT_TRUE(made.count({target, ret})) << std::hex << target << " returning to " << ret;
    EXPECT_EQ(made.size(), std::size(returns));
}

// ---- Pick-up of waiting units.

// The cargo tests under a layout recorder, along both sides of every field and counter test:
// each fills its span to the next routine (cargo_class_tally stops 2 bytes short of $01CCEC).
TEST_F(Transport, CargoTestsFillTheirSpans)
{
    struct Case {
        uint16_t capacity;
        std::vector<uint16_t> aboard;
    };
    const Case cases[] = {
        {0x0000, {}},
        {0x4000, {T_CLASS5, T_CLASS5}},
        {0x1000, {}},
        {0x0002, {T_CLASS1}},
        {0x3001, {T_CLASS1}},
        {0x3001, {T_CLASS5}},
        {0x3001, {T_CLASS5, T_CLASS5, T_CLASS5}},
        {0x4018, {T_CLASS2, T_CLASS2, T_CLASS2}},
        {0x01C0, {T_CLASS1, T_CLASS2, T_CLASS5, T_CLASS5}},
        {0x0E03, {T_CLASS1, T_CLASS5}},
        {0x7FFF, {T_CLASS1, T_CLASS2}},
    };
    struct Span {
        uint32_t entry, end;
    };
    uint16_t carrier = 60;
    for (Span span : {Span{0x01CB58, 0x01CBC2}, Span{0x01CBC2, 0x01CBEE}, Span{0x01CBEE, 0x01CC78},
                      Span{0x01CC78, 0x01CCC2}, Span{0x01CCC2, 0x01CCEA}}) {
        kit::LayoutRecorder rec(span.entry);
        for (const Case& c : cases) {
            carrying(++carrier, c.capacity, c.aboard);
            m68k_regs.d[0] = 1; // the carried unit of cargo_class_tally
            rec.restart(span.entry);
            ASSERT_TRUE(bench.call(span.entry)) << std::hex << span.entry;
            for (unsigned s = 0; s < 5; ++s)
                unit(s, 0xFF, 0xFF, T_PLAIN, 0);
        }
        EXPECT_EQ(own_faults(rec.errors(), span.entry, span.end), "") << std::hex << span.entry;
        EXPECT_EQ(rec.tiles(span.entry, span.end), "") << std::hex << span.entry;
    }
}

struct Pickup : Boarding {
    void SetUp() override
    {
        Boarding::SetUp();
        // Transport type 14: classes 1 and 5, permission row 0 open on plain ground.
        UnitType t;
        t.move_points = 4;
        t.movement_class = 1;
        t.kind = 5;
        t.capacity = 0x2001;
        ASSERT_TRUE(bench.rom().unit_type(T_PICKER, t));
        carried_type(T_WAITER, 5);
        ASSERT_TRUE(bench.rom().be32(PERMISSION_TABLES, 0x0E1000));
        ASSERT_TRUE(bench.rom().pattern(0x0E1000, 256, [](uint32_t code) { return code == PLAIN ? 1 : 0; }));
        unit(0, 8, 12, T_PICKER, 0);
        acting(0, 4, 0);
    }
    void waiter(unsigned slot, int row, int column, uint8_t strength)
    {
        unit(slot, static_cast<uint8_t>(row), static_cast<uint8_t>(column), T_WAITER, 0, strength);
        bench.ram8(unit_record(slot) + ai_unit::MISSION, 5);
    }
    uint8_t score(int row, int column) const { return bench.peek8(SCORE_MAP + cell(row, column)); }
    static constexpr uint16_t T_PICKER = 14, T_WAITER = 15;
};

TEST_F(Pickup, StrongerWaitersAreIgnoredEqualOnesCount)
{
    for (uint8_t strength : {5, 6}) {
        waiter(1, 8, 4, strength);
        ASSERT_TRUE(bench.call_keeping(0x01B438, keeping("d0-d1/d3/d7/a0-a4/a6"))) << int(strength);
        EXPECT_EQ(score(8, 7), strength == 5 ? 3 : 0) << int(strength);
        EXPECT_EQ(score(8, 4), 0) << "the waiter's own cell";
        EXPECT_EQ(a(0), unit_record(0));
        EXPECT_EQ(a(6), unit_type_record(T_PICKER));
        EXPECT_EQ(d(3) & 0xFFFF, 0xFFFFu);
    }
}

TEST_F(Pickup, ScoringKeepsItsLayout)
{
    // A weaker, an equal and a stronger waiter, and a hill closed to the transport.
    waiter(1, 8, 4, 4);
    waiter(2, 8, 7, 5);
    waiter(3, 8, 9, 6);
    terrain(9, 6, HILL);
    // One with a single point left: its reach takes the points left, not the type's.
    unit(4, 8, 10, T_WAITER, 0, 5, 1);
    bench.ram8(unit_record(4) + ai_unit::MISSION, 5);
    bench.ram8(AI_SLOT_COUNT, 5);
    kit::LayoutRecorder rec(0x01B438);
    ASSERT_TRUE(bench.call(0x01B438));
    EXPECT_EQ(own_faults(rec.errors(), 0x01B438, 0x01B59C), "");
    EXPECT_EQ(rec.tiles(0x01B438, 0x01B558), "") << "the forms end at $01B558";
}

TEST_F(Pickup, CellReachedByTwoKeepsTheLargerCount)
{
    waiter(1, 8, 4, 5);
    waiter(2, 8, 7, 5);
    terrain(9, 6, HILL); // reached, closed to the transport by its permission table
    ASSERT_TRUE(bench.call(0x01B438));
    EXPECT_EQ(score(8, 6), 2) << "2 from (8, 4), 1 from (8, 7)";
    EXPECT_EQ(score(8, 5), 2) << "1 from (8, 4), 2 from (8, 7)";
    EXPECT_EQ(score(8, 10), 3);
    EXPECT_EQ(score(9, 6), 0);
}

TEST_F(Pickup, PassDrivesTheTransportThenRunsTheBoardingPass)
{
    waiter(1, 8, 6, 5);
    ASSERT_TRUE(bench.count_calls(0x01B136));
    ASSERT_TRUE(bench.call(0x01B3B8));
    EXPECT_EQ(bench.calls(0x01B136), 1);
    EXPECT_NE(where(0), std::make_pair(8, 12)) << "the transport moved toward the waiter";
}

// The return addresses the calls of the boarding and pick-up passes push are the known ones.
std::set<uint32_t> pushed_returns(GuestBench& b, uint32_t from, uint32_t to)
{
    std::set<uint32_t> out;
    const auto& log = b.log().entries();
    for (size_t i = 0; i < log.size(); ++i) {
        const Access& x = log[i];
        if (!x.write() || x.address < 0xFFF000)
            continue;
        uint32_t v = x.value;
        if (x.size() == 2 && i + 1 < log.size() && log[i + 1].write() && log[i + 1].size() == 2 &&
            log[i + 1].address + 2 == x.address)
            v = (log[i + 1].value << 16) | x.value;
        else if (x.size() == 2 && i > 0 && log[i - 1].write() && log[i - 1].size() == 2 && x.address + 2 == log[i - 1].address)
            v = (x.value << 16) | log[i - 1].value;
        if (v >= from && v < to)
            out.insert(v);
    }
    return out;
}

// The pick-up pass and the transport's move along every way through a slot, under a layout
// recorder: a free slot, no room for class 1 or 5, room for class 2, a kind full, no room left,
// and a transport with room: no waiter in reach, and one in reach in both variants.
TEST_F(Pickup, PassAndMoveKeepTheirLayout)
{
    constexpr uint16_t T_NO_ROOM_15 = 34, T_CLASS2_ROOM = 35, T_FIELD1 = 36;
    carrier_type(T_NO_ROOM_15, 0x0E38);
    carrier_type(T_CLASS2_ROOM, 0x2009);
    carrier_type(T_FIELD1, 0x1001);
    for (uint32_t callee : {0x01EF38u, 0x01B136u})
        bench.stand_in(callee, nullptr);
    struct Way {
        uint16_t type;
        unsigned aboard; // class-5 units carried
        int waiter_column; // the waiter on row 8; 0: none
        uint8_t variant;
        bool acts;
    };
    const Way ways[] = {
        {0, 0, 6, 0, false},          {T_NO_ROOM_15, 0, 6, 0, false}, {T_CLASS2_ROOM, 0, 6, 0, false},
        {T_FIELD1, 1, 6, 0, false},   {T_PICKER, 2, 6, 0, false},      {T_PICKER, 0, 0, 0, true},
        {T_PICKER, 0, 6, 0, true},    {T_PICKER, 0, 6, 1, true},
    };
    kit::LayoutRecorder rec(0x01B3B8);
    for (const Way& w : ways) {
        unit(0, 8, 12, w.type ? w.type : uint16_t{T_PICKER}, 0);
        if (!w.type)
            bench.ram8(unit_record(0), 0xFF);
        std::vector<unsigned> slots;
        for (unsigned k = 0; k < w.aboard; ++k) {
            unit(4 + k, 0, 0, T_WAITER, 0);
            slots.push_back(4 + k);
        }
        load(0, slots);
        unit(1, 8, 6, T_WAITER, 0, 5);
        bench.ram8(unit_record(1) + ai_unit::MISSION, w.waiter_column ? 5 : 0);
        bench.ram8(AI_SLOT_COUNT, 2);
        bench.ram8(AI_PASS_VARIANT, w.variant);
        bench.ram8(AI_ACTION, 0);
        rec.restart(0x01B3B8);
        ASSERT_TRUE(bench.call_keeping(0x01B3B8, keeping("d0-d7/a0-a6")));
        EXPECT_EQ(bench.peek8(AI_ACTION) == 4, w.acts) << w.type << " " << w.aboard;
    }
    EXPECT_EQ(own_faults(rec.errors(), 0x01B3B8, 0x01B438), "");
    EXPECT_EQ(rec.tiles(0x01B3B8, 0x01B434), "");
    EXPECT_EQ(own_faults(rec.errors(), 0x01B59C, 0x01B5BC), "");
    EXPECT_EQ(rec.tiles(0x01B59C, 0x01B5BC), "");
}

TEST_F(Pickup, CallsPushTheReturnAddressesOfThePart)
{
    const std::set<uint32_t> board_all = {
        0x01B146, 0x01B150, 0x01B168, 0x01B204, 0x01B194, 0x01B1A2, 0x01B1A6, 0x01B1B6, 0x01B1E0, 0x01B20C,
        0x01B214, 0x01B21A, 0x01B21E, 0x01B222, 0x01B226, 0x01B22A, 0x01B2E8, 0x01B26C, 0x01B270, 0x01B2A2,
        0x01B2BA, 0x01B2FE, 0x01B324, 0x01B34C, 0x01B350, 0x01B39A, 0x01B3A4, 0x01B3B6};
    const std::set<uint32_t> pickup_all = {0x01B3C4, 0x01B3CE, 0x01B3E6, 0x01B3EE, 0x01B3F6, 0x01B400,
                                           0x01B404, 0x01B408, 0x01B40C, 0x01B41C, 0x01B420, 0x01B43C,
                                           0x01B45C, 0x01B51E, 0x01B4CA, 0x01B5B6, 0x01B5BA};
    auto within = [](const std::set<uint32_t>& got, const std::set<uint32_t>& all) {
        for (uint32_t v : got)
            if (!all.count(v))
                return ::testing::AssertionFailure() << "pushed " << v;
        return ::testing::AssertionSuccess();
    };
    auto has = [](const std::set<uint32_t>& got, std::initializer_list<uint32_t> want) {
        for (uint32_t v : want)
            if (!got.count(v))
                return ::testing::AssertionFailure() << "missing " << v;
        return ::testing::AssertionSuccess();
    };
    // The pick-up pass with the board-carrier pass after the move.
    waiter(1, 8, 6, 5);
    ASSERT_TRUE(bench.call(0x01B3B8));
    std::set<uint32_t> got = pushed_returns(bench, 0x01B136, 0x01B5C0);
    std::set<uint32_t> all = board_all;
    all.insert(pickup_all.begin(), pickup_all.end());
    EXPECT_TRUE(within(got, all));
    EXPECT_TRUE(has(got, {0x01B3C4, 0x01B3CE, 0x01B3E6, 0x01B3EE, 0x01B3F6, 0x01B400, 0x01B404, 0x01B408, 0x01B40C,
                          0x01B41C, 0x01B420, 0x01B43C, 0x01B45C, 0x01B51E, 0x01B4CA, 0x01B5B6, 0x01B5BA}));
    // Boarding: a unit of cargo class 2 near a carrier, one of class 5, one that captures beside
    // a foreign site.
    for (unsigned s = 0; s < 16; ++s)
        bench.ram8(unit_record(s), 0xFF);
    unit(0, 2, 8, T_BOARDER, 0);
    unit(1, 2, 10, T_BOARDABLE, 0);
    unit(2, 6, 6, T_BOARDER_5, 0);
    type(30, 3, 1, 1, 0x01);
    unit(3, 8, 3, 30, 0);
    terrain(8, 5, ROUGH);
    ASSERT_TRUE(bench.call(0x01B136));
    got = pushed_returns(bench, 0x01B136, 0x01B5C0);
    EXPECT_TRUE(within(got, board_all));
    EXPECT_TRUE(has(got, {0x01B146, 0x01B150, 0x01B168, 0x01B1E0, 0x01B214, 0x01B21A, 0x01B21E, 0x01B222, 0x01B226,
                          0x01B22A, 0x01B2E8, 0x01B2FE, 0x01B324, 0x01B34C, 0x01B350, 0x01B39A, 0x01B3A4,
                          0x01B194, 0x01B1A2, 0x01B1A6, 0x01B1B6, 0x01B204, 0x01B20C, 0x01B26C, 0x01B270,
                          0x01B2A2, 0x01B2BA}));
}

TEST_F(Boarding, SiteTestsAndTheirExits)
{
    // The transport reach origin (8, 2): 5 and 6 away.
    bench.ram8(AI_TRANSPORT_ROW, 8);
    bench.ram8(AI_TRANSPORT_COLUMN, 2);
    for (auto [column, far] : {std::pair{7, 0u}, {8, 1u}}) {
        unit(0, 8, static_cast<uint8_t>(column), T_BOARDER, 0);
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.d[0] = 0xFFFFFFFF;
        ASSERT_TRUE(bench.call_keeping(0x01B2CC, keeping("d0-d2/d4")));
        EXPECT_EQ(d(0), far) << column;
    }
    // Sites within three moves (9 points): rough (army 15, entered for 2) counts 8 cells away
    // and not 9; hill (army 0's) does not count, a plain cell is no site.
    type(30, 3, 1, 1, 0x01);
    struct Case {
        int row, column;
        uint8_t code;
        uint32_t found;
    };
    const Case cases[] = {{8, 13, ROUGH, 1}, {8, 14, ROUGH, 0}, {8, 13, HILL, 0}, {8, 13, PLAIN, 0}};
    for (const Case& c : cases) {
        square_map(16);
        terrain(c.row, c.column, c.code);
        unit(0, 8, 5, 30, 0);
        m68k_regs.a[0] = unit_record(0);
        with_type(0);
        ASSERT_TRUE(bench.call_keeping(0x01B242, keeping("d0/d7/a2-a3/a5"))) << c.column << " " << int(c.code);
        EXPECT_EQ(d(0), c.found) << c.column << " " << int(c.code);
        EXPECT_EQ(bench.peek16(REACH_POINTS), 9);
        ASSERT_TRUE(bench.call_keeping(0x01B286, keeping("d0/d7/a2-a3/a5")));
        EXPECT_EQ(d(0), c.found);
    }
}

TEST_F(Transport, CargoSlotAndWeaponTestExits)
{
    Weapon w;
    w.effect = {30, 0, 0, 0, 0};
    ASSERT_TRUE(bench.rom().weapon(3, w));
    carried_type(40, 5, 0, 3);
    carrier_type(T_CARRIER, 0x2001);
    unit(0, 5, 5, T_CARRIER, 0);
    unit(1, 0, 0, T_CLASS1, 0);
    unit(2, 0, 0, 40, 0);
    load(0, {1, 0xC2, 2});
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call_keeping(0x01DDCE, keeping("d0-d1/a1/a6")));
    EXPECT_EQ(d(0), 2u);
    EXPECT_EQ(a(1), unit_record(2));
    EXPECT_EQ(a(6), unit_type_record(40));
    // Slot bytes: empty ($80 up: $FF, N), class 1 (Z clear), class 5 (Z, $A0).
    m68k_regs.d[0] = 0xABCDEFC2;
    ASSERT_TRUE(bench.call_keeping(0x01DE04, keeping("d0", "Z0 N1")));
    EXPECT_EQ(d(0), 0xFFu);
    m68k_regs.d[0] = 0x00000001;
    ASSERT_TRUE(bench.call_keeping(0x01DE04, keeping("d0/a1/a6", "Z0")));
    m68k_regs.d[0] = 0x00000002;
    ASSERT_TRUE(bench.call_keeping(0x01DE04, keeping("d0/a1/a6", "Z1")));
    EXPECT_EQ(d(0) & 0xFF, 0xA0u);
    // Nothing of class 5 aboard.
    load(0, {1, 0xFF, 0xFF, 0x81});
    ASSERT_TRUE(bench.call_keeping(0x01DDCE, keeping("d0-d1/a1/a6")));
    EXPECT_EQ(d(0) & 0xFF, 0xFFu);
    // Weapon words: the third one only, then none.
    with_type(2);
    ASSERT_TRUE(bench.call_keeping(0x01DE5C, keeping("d0/a5", "Z0")));
    m68k_regs.a[6] = unit_type_record(T_CLASS1);
    ASSERT_TRUE(bench.call_keeping(0x01DE5C, keeping("d0/a5", "Z1")));
    m68k_regs.d[0] = 0xFFFF0003;
    ASSERT_TRUE(bench.call_keeping(0x01DE7A, keeping("d0/a5", "Z0")));
    EXPECT_EQ(d(0), 42u);
    EXPECT_EQ(a(5), weapon::TABLE + 42);
    // The tally: D0 = class - 1, A1 the counters, A6 the carried unit's type.
    m68k_regs.d[0] = 0xFFFF0002;
    ASSERT_TRUE(bench.call_keeping(0x01CCC2, keeping("d0/a1/a6")));
    EXPECT_EQ(d(0) & 0xFF, 4u);
    EXPECT_EQ(a(1), AI_CARGO_COUNTS);
    EXPECT_EQ(a(6), unit_type_record(40));
    m68k_regs.a[0] = unit_record(0);
    m68k_regs.a[6] = 0x12345678;
    ASSERT_TRUE(bench.call_keeping(0x01CC78, keeping("d0/a1")));
}

// ---- Transport passes A and B.

// The hex distance of two cells on the neighbour rule of the candidate list (odd rows half a
// column to the right), by a breadth-first walk.
int hex_steps(int r0, int c0, int r1, int c1)
{
    std::map<std::pair<int, int>, int> seen{{{r0, c0}, 0}};
    std::vector<std::pair<int, int>> ring{{r0, c0}};
    for (int d = 0; d < 128; ++d) {
        std::vector<std::pair<int, int>> next;
        for (auto [r, c] : ring) {
            if (r == r1 && c == c1)
                return d;
            int p = r & 1;
            for (auto [dr, dc] : {std::pair{1, -1 + p}, {1, p}, {0, -1}, {0, 1}, {-1, -1 + p}, {-1, p}}) {
                std::pair<int, int> n{r + dr, c + dc};
                if (seen.emplace(n, d + 1).second)
                    next.push_back(n);
            }
        }
        ring = std::move(next);
    }
    return -1;
}

std::vector<std::pair<int, int>> hex_around(int r, int c)
{
    int p = r & 1;
    std::vector<std::pair<int, int>> out;
    for (auto [dr, dc] : {std::pair{1, -1 + p}, {1, p}, {0, -1}, {0, 1}, {-1, -1 + p}, {-1, p}})
        if (r + dr >= 0 && r + dr < 64 && c + dc >= 0 && c + dc < 64)
            out.emplace_back(r + dr, c + dc);
    return out;
}

enum : uint16_t { T_GROUP_A = 16, T_GROUP_B = 17 };

struct Passes : Transport {
    void SetUp() override
    {
        Transport::SetUp();
        carrier_type(T_GROUP_A, 0x3000, 0x00, 0x02);  // pass A: +25 bit 1, class-5 field 3
        carrier_type(T_GROUP_B, 0x2000, 0x08, 0x00);  // pass B: +24 bit 3, class-5 field 2
        bench.ram8(AI_ENEMY, 1);
        bench.ram8(AI_ENEMY_ROW, 13);
        bench.ram8(AI_ENEMY_COLUMN, 13);
        note(0x012DC0, "redraw");
        note(0x008FDE, "centre");
    }
    void cargo(unsigned carrier, unsigned count)
    {
        std::vector<unsigned> slots;
        for (unsigned k = 0; k < count; ++k) {
            unit(8 + k, 0, 0, T_CLASS5, 0);
            slots.push_back(8 + k);
        }
        load(carrier, slots);
    }
    uint16_t target_of(unsigned slot) const { return bench.peek16(unit_record(slot) + 20); }
};

TEST_F(Passes, PassAPassesOverRoomAndDeliversWhenFull)
{
    // One class-5 unit aboard of a field of 3 (held at 2): room left, skipped outright.
    unit(0, 5, 5, T_GROUP_A, 0);
    cargo(0, 1);
    bench.ram16(unit_record(0) + 20, 0x0102);
    bench.ram8(AI_ACTION, 0);
    ASSERT_TRUE(bench.call(0x01CAB6));
    EXPECT_EQ(bench.peek8(AI_ACTION), 0);
    EXPECT_EQ(target_of(0), 0x0102);
    // Two aboard: full; the target is the enemy base and the action 14, next to it or not.
    for (auto [row, column] : {std::pair{5, 5}, {13, 12}}) {
        unit(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column), T_GROUP_A, 0);
        cargo(0, 2);
        ASSERT_TRUE(bench.call(0x01CAB6));
        EXPECT_EQ(bench.peek8(AI_ACTION), 14);
        EXPECT_EQ(target_of(0), 0x0D0D);
    }
    // Empty: the return leg, action 15.
    unit(0, 5, 5, T_GROUP_A, 0);
    ASSERT_TRUE(bench.call(0x01CAB6));
    EXPECT_EQ(bench.peek8(AI_ACTION), 15);
}

// Pass A and its two finishes along every way through a slot: a free slot, a type without
// capacity, one outside the group, room left, full (both variants), empty (both variants).
TEST_F(Passes, PassAKeepsItsLayout)
{
    carrier_type(T_GROUP_A + 20, 0x0000, 0x00, 0x02);
    carrier_type(T_GROUP_A + 21, 0x3000, 0x00, 0x00);
    struct Way {
        uint16_t type;
        unsigned aboard;
        uint8_t variant;
        bool free_slot;
    };
    const Way ways[] = {{T_GROUP_A, 0, 0, true},  {T_GROUP_A + 20, 0, 0, false}, {T_GROUP_A + 21, 0, 0, false},
                        {T_GROUP_A, 1, 0, false}, {T_GROUP_A, 2, 0, false},      {T_GROUP_A, 2, 1, false},
                        {T_GROUP_A, 0, 0, false}, {T_GROUP_A, 0, 1, false}};
    int found = 0;
    for (uint32_t callee : {0x01D2E0u, 0x01EF38u, 0x01FA56u, 0x0204D0u})
        bench.stand_in(callee, nullptr);
    // A rough cell beside the transport, near home and near the enemy base: both legs find it.
    terrain(3, 4, ROUGH);
    bench.ram8(AI_ENEMY_ROW, 3);
    bench.ram8(AI_ENEMY_COLUMN, 5);
    kit::LayoutRecorder rec(0x01CAB6);
    for (const Way& w : ways) {
        unit(0, 3, 3, w.type, 0);
        if (w.free_slot)
            bench.ram8(unit_record(0), 0xFF);
        cargo(0, w.aboard);
        bench.ram8(AI_SLOT_COUNT, 1);
        bench.ram8(AI_PASS_VARIANT, w.variant);
        bench.ram8(AI_DEST_ROW, 0xFF);
        rec.restart(0x01CAB6);
        ASSERT_TRUE(bench.call_keeping(0x01CAB6, keeping("d0-d7/a0-a6")));
        found += bench.peek8(AI_DEST_ROW) != 0xFF;
    }
    EXPECT_EQ(found, 4) << "a destination on both legs in both variants";
    // A full transport with the enemy base out of its reach: no destination.
    bench.ram8(AI_ENEMY_ROW, 40);
    unit(0, 3, 3, T_GROUP_A, 0);
    cargo(0, 2);
    bench.ram8(AI_DEST_ROW, 0xFF);
    rec.restart(0x01CAB6);
    ASSERT_TRUE(bench.call(0x01CAB6));
    EXPECT_EQ(bench.peek8(AI_DEST_ROW), 0xFF);
    EXPECT_EQ(own_faults(rec.errors(), 0x01CAB6, 0x01CB58), "");
    EXPECT_EQ(rec.tiles(0x01CAB6, 0x01CB58), "");
    EXPECT_EQ(own_faults(rec.errors(), 0x01CDF0, 0x01CE2C), "");
    EXPECT_EQ(rec.tiles(0x01CDF0, 0x01CE2C), "");
}

TEST_F(Passes, PassATargetCellsTakeOneDrawEach)
{
    // Class-2 (rough) cells: (8, 9), (9, 8) held by an enemy, (10, 10), and (0, 15) walled off
    // from the class-7 30-point reach from the target (8, 8).
    for (auto [r, c] : {std::pair{8, 9}, {9, 8}, {10, 10}, {0, 15}})
        terrain(r, c, ROUGH);
    for (auto [r, c] : hex_around(0, 15))
        terrain(r, c, WALL);
    unit(9, 9, 8, T_ENEMY, 1);
    unit(0, 3, 3, T_GROUP_A, 0);
    acting(0, 14, 0);
    bench.ram16(unit_record(0) + 20, 0x0808);
    draws({4, 9, 15, 1, 1});
    ASSERT_TRUE(bench.call(0x01CCEC));
    EXPECT_EQ(drawn, 3u) << "one draw per reached class-2 cell, the held one included";
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            int want = (r == 8 && c == 9) ? 4 : (r == 10 && c == 10) ? 15 : 0;
            ASSERT_EQ(bench.peek8(SCORE_MAP + cell(r, c)), want) << r << "," << c;
        }
}

TEST_F(Passes, PassAReturnMarksClassTwoCellsNearHome)
{
    // Home (2, 2): rough cells at distance 5 and 6.
    terrain(2, 7, ROUGH);
    terrain(2, 8, ROUGH);
    ASSERT_TRUE(bench.call(0x01CD8E));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 7)), 1);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 8)), 0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 6)), 0);
}

// The free area that a class-11 60-point reach gets to from the target (8, 8): a strip along
// row 8 from column 3 to 10 with the wall (8, 4) ringed by plain ground.
struct Landing : Passes {
    void SetUp() override
    {
        Passes::SetUp();
        bench.ram_fill(MAP_CELLS, 4096, WALL);
        for (int c = 3; c <= 10; ++c)
            terrain(8, c, PLAIN);
        for (auto [r, c] : hex_around(8, 4))
            terrain(r, c, PLAIN);
        terrain(8, 4, WALL);
        unit(0, 3, 3, T_GROUP_B, 0);
        acting(0, 8, 0);
        bench.ram16(unit_record(0) + 20, 0x0808);
    }
    // Every cell against the model: 250 minus its distance to the target when a reached free
    // cell touches it, else 0.
    void check_against_the_model()
    {
        std::set<std::pair<int, int>> reached;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                if (flags_at(r, c) & 1)
                    reached.insert({r, c});
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                int n = 0;
                for (auto nb : hex_around(r, c))
                    n += reached.count(nb) ? 1 : 0;
                int want = n ? 250 - hex_steps(8, 8, r, c) : 0;
                ASSERT_EQ(bench.peek8(SCORE_MAP + cell(r, c)), want) << r << "," << c;
            }
    }
};

TEST_F(Landing, ThreeAwayWithOneNeighbourOutscoresFourAwayWithSix)
{
    ASSERT_TRUE(bench.call(0x01CF2C));
    EXPECT_EQ(bench.peek16(AI_TRANSPORT_ROW), 0x0808);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 11)), 247) << "distance 3, one free neighbour";
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 4)), 246) << "distance 4, six free neighbours";
    check_against_the_model();
    // The transport reaching both cells picks the nearer one.
    bench.ram_fill(CELL_FLAGS, 4096, 0);
    bench.ram8(CELL_FLAGS + cell(8, 11), 1);
    bench.ram8(CELL_FLAGS + cell(8, 4), 1);
    ASSERT_TRUE(bench.call(0x01F36C));
    EXPECT_EQ(bench.peek16(AI_DEST), 0x080B);
}

// Along the record walk (free and held slots), the neighbour walk and the distance scores, the
// landing scores keep every label and call site where their forms put them.
TEST_F(Landing, ScoringKeepsItsLayout)
{
    unit(9, 8, 10, T_ENEMY, 1);
    kit::LayoutRecorder rec(0x01CF2C);
    ASSERT_TRUE(bench.call(0x01CF2C));
    EXPECT_EQ(own_faults(rec.errors(), 0x01CF2C, 0x01D022), "");
    EXPECT_EQ(rec.tiles(0x01CF2C, 0x01D012), "") << "16 bytes short of $01D022";
}

TEST_F(Landing, CellsOfEveryRecordLeaveTheArea)
{
    unit(9, 8, 10, T_ENEMY, 1);          // another army's unit
    unit(10, 8, 9, T_CLASS5, 0, 0x15);   // a unit aboard a carrier
    unit(255, 8, 6, T_ENEMY, 7);         // the last of the 256 records
    ASSERT_TRUE(bench.call(0x01CF2C));
    EXPECT_EQ(flags_at(8, 10), 0);
    EXPECT_EQ(flags_at(8, 9), 0);
    EXPECT_EQ(flags_at(8, 6), 0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 11)), 0) << "its only reached neighbour is held";
    check_against_the_model();
}

TEST_F(Passes, PassBReturnScoresClassOneCellsByPointsFromHome)
{
    // Home (2, 2); hill (class 1) cells at 4 and 9 points, one at 10; the transport on (2, 6).
    for (int c : {6, 11, 12})
        terrain(2, c, HILL);
    unit(0, 2, 9, T_GROUP_B, 0);
    m68k_regs.a[0] = unit_record(0);
    kit::LayoutRecorder rec(0x01D22C);
    // The registers its steps name, the table pointer of the terrain look-up, nothing else.
    ASSERT_TRUE(bench.call_keeping(0x01D22C, keeping("d0-d2/d7/a1-a3/a5")));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 6)), 4);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 11)), 9);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 12)), 0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 2)), 0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 9)), 0) << "plain: not class 1";
    // Standing on a scored cell: 250 there.
    unit(0, 2, 6, T_GROUP_B, 0);
    rec.restart(0x01D22C);
    ASSERT_TRUE(bench.call(0x01D22C));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 6)), 250);
    EXPECT_EQ(own_faults(rec.errors(), 0x01D22C, 0x01D2BA), "");
    EXPECT_EQ(rec.tiles(0x01D22C, 0x01D2BA), "");
}

TEST_F(Passes, PassBWeatherStopsTheDeliveryNotTheReturn)
{
    ASSERT_TRUE(bench.count_calls(0x01D2E0));
    ASSERT_TRUE(bench.count_calls(0x01FA56));
    struct Case {
        uint8_t weather, variant;
        uint32_t entry;
        int unloads, moves;
    };
    const Case cases[] = {
        {3, 0, 0x01D2BA, 0, 0}, {5, 0, 0x01D2BA, 0, 0}, {4, 0, 0x01D2BA, 1, 1}, {0, 0, 0x01D2BA, 1, 1},
        {3, 0, 0x01D3A6, 0, 1}, {5, 0, 0x01D3A6, 0, 1},
    };
    int unloads = 0, moves = 0;
    for (const Case& c : cases) {
        unit(0, 5, 5, T_GROUP_B, 0);
        acting(0, 8, 0);
        reach_from(5, 5, 1, 3, 0x00);
        bench.ram8(WEATHER_SHOWN, c.weather);
        bench.ram8(AI_PASS_VARIANT, c.variant);
        bench.ram16(AI_DEST, 0x0506);
        m68k_regs.a[0] = unit_record(0);
        ASSERT_TRUE(bench.call(c.entry));
        unloads += c.unloads;
        moves += c.moves;
        EXPECT_EQ(bench.calls(0x01D2E0), unloads) << int(c.weather) << " " << std::hex << c.entry;
        EXPECT_EQ(bench.calls(0x01FA56), moves) << int(c.weather) << " " << std::hex << c.entry;
        EXPECT_EQ(where(0), c.moves ? std::make_pair(5, 6) : std::make_pair(5, 5));
    }
    // Variant 1: both legs through the executor, weather or not.
    bench.continuation(0x01EF38);
    bench.ram8(WEATHER_SHOWN, 3);
    bench.ram8(AI_PASS_VARIANT, 1);
    for (uint32_t entry : {0x01D2BAu, 0x01D3A6u, 0x01CDF0u, 0x01CE0Cu, 0x01D726u, 0x01B59Cu})
        ASSERT_TRUE(bench.call(entry));
    EXPECT_EQ(bench.continued().size(), 6u);
}

TEST_F(Passes, PassBWaitsNearHomeOnlyOnAMarkedCellWithRoom)
{
    ASSERT_TRUE(bench.rom().pattern(WAIT_CELLS, 256, [](uint32_t f) { return f == HILL ? 1 : 0; }));
    terrain(2, 11, HILL);
    struct Case {
        int row, column, aboard;
        bool waits;
    };
    // Home (2, 2): (2, 11) is 9 away on a marked cell; (2, 12) is 10 away; (2, 10) unmarked.
    const Case cases[] = {{2, 11, 1, true}, {2, 11, 2, false}, {2, 12, 1, false}, {2, 10, 1, false}};
    for (const Case& c : cases) {
        unit(0, static_cast<uint8_t>(c.row), static_cast<uint8_t>(c.column), T_GROUP_B, 0);
        cargo(0, static_cast<unsigned>(c.aboard));
        bench.ram8(AI_ACTION, 0);
        ASSERT_TRUE(bench.call(0x01CE2C));
        EXPECT_EQ(bench.peek8(AI_ACTION), c.waits ? 0 : 8) << c.column << " " << c.aboard;
    }
}

// Pass B and its two finishes along every way through a slot: a free slot, a capacity with only
// bits 0-2 and 9-11, a type without +24 bit 3, empty with and without a cell near home (both
// variants), loaded at distance 10 (both variants), at 8 on an unmarked cell, and at 9 on a
// marked cell: waiting with room, delivering when a kind is full, delivering when no room is left.
TEST_F(Passes, PassBKeepsItsLayout)
{
    constexpr uint16_t T_NO_CLASS = 40, T_NO_BIT3 = 41, T_FIELD3 = 42;
    carrier_type(T_NO_CLASS, 0x0E07, 0x08);
    carrier_type(T_NO_BIT3, 0x2000, 0x00);
    carrier_type(T_FIELD3, 0x3000, 0x08);
    ASSERT_TRUE(bench.rom().pattern(WAIT_CELLS, 256, [](uint32_t f) { return f == HILL ? 1 : 0; }));
    for (int c : {6, 11})
        terrain(2, c, HILL);
    for (uint32_t callee : {0x01D2E0u, 0x01EF38u, 0x01FA56u, 0x0204D0u})
        bench.stand_in(callee, nullptr);
    struct Way {
        uint16_t type;
        int row, column;
        unsigned aboard;
        uint8_t variant;
        int base_column; // the enemy base on row 2 (or off the map, 40, 40, when 0)
        uint8_t action;  // 0: passed over
        bool found;
    };
    const Way ways[] = {
        {0, 2, 6, 0, 0, 0, 0, false},           {T_NO_CLASS, 2, 6, 0, 0, 0, 0, false},
        {T_NO_BIT3, 2, 6, 0, 0, 0, 0, false},   {T_GROUP_B, 2, 8, 0, 0, 0, 9, true},
        {T_GROUP_B, 2, 8, 0, 1, 0, 9, true},    {T_GROUP_B, 12, 12, 0, 0, 0, 9, false},
        {T_GROUP_B, 2, 12, 1, 0, 14, 8, true},  {T_GROUP_B, 2, 12, 1, 1, 14, 8, true},
        {T_GROUP_B, 2, 10, 1, 0, 0, 8, false},  {T_GROUP_B, 2, 11, 1, 0, 0, 0, false},
        {T_GROUP_B, 2, 11, 2, 0, 0, 8, false},  {T_FIELD3, 2, 11, 2, 0, 0, 8, false},
    };
    kit::LayoutRecorder rec(0x01CE2C);
    for (const Way& w : ways) {
        unit(0, static_cast<uint8_t>(w.row), static_cast<uint8_t>(w.column), w.type ? w.type : uint16_t{T_GROUP_B}, 0);
        if (!w.type)
            bench.ram8(unit_record(0), 0xFF);
        cargo(0, w.aboard);
        bench.ram8(AI_ENEMY_ROW, w.base_column ? 2 : 40);
        bench.ram8(AI_ENEMY_COLUMN, static_cast<uint8_t>(w.base_column ? w.base_column : 40));
        bench.ram8(AI_SLOT_COUNT, 1);
        bench.ram8(AI_PASS_VARIANT, w.variant);
        bench.ram8(AI_ACTION, 0);
        bench.ram8(AI_DEST_ROW, 0xFF);
        rec.restart(0x01CE2C);
        ASSERT_TRUE(bench.call_keeping(0x01CE2C, keeping("d0-d7/a0-a6")));
        EXPECT_EQ(bench.peek8(AI_ACTION), w.action) << w.type << " " << w.column << " " << w.aboard;
        EXPECT_EQ(bench.peek8(AI_DEST_ROW) != 0xFF, w.found) << w.type << " " << w.column << " " << w.aboard;
    }
    // The finishes on their own: no cell, both variants, and weather 3, 4 and 5 (the unloading
    // stands in; the move is the real one).
    unit(0, 5, 5, T_GROUP_B, 0);
    for (uint8_t dest : {0xFF, 0x05})
        for (uint8_t variant : {0, 1})
            for (uint8_t weather : {3, 4, 5})
                for (uint32_t entry : {0x01D2BAu, 0x01D3A6u}) {
                    {
                        kit::LayoutRecorder elsewhere(0x0193E2); // the reach, not under test
                        acting(0, 8, 0);
                        reach_from(5, 5, 1, 3, 0x00);
                    }
                    bench.ram16(AI_DEST, static_cast<uint16_t>(dest << 8 | 0x06));
                    bench.ram8(AI_PASS_VARIANT, variant);
                    bench.ram8(WEATHER_SHOWN, weather);
                    m68k_regs.a[0] = unit_record(0);
                    rec.restart(entry);
                    ASSERT_TRUE(bench.call_keeping(entry, keeping("d0-d7/a0-a6")));
                }
    EXPECT_EQ(own_faults(rec.errors(), 0x01CE2C, 0x01CF2C), "");
    EXPECT_EQ(rec.tiles(0x01CE2C, 0x01CF1A), "");
    EXPECT_EQ(own_faults(rec.errors(), 0x01D2BA, 0x01D2E0), "");
    EXPECT_EQ(rec.tiles(0x01D2BA, 0x01D2E0), "");
    EXPECT_EQ(own_faults(rec.errors(), 0x01D3A6, 0x01D3C6), "");
    EXPECT_EQ(rec.tiles(0x01D3A6, 0x01D3C6), "");
}

// ---- The transport unloading pass of the second group.

enum : uint16_t { T_UNLOADER = 18 };

struct SecondGroup : Passes {
    void SetUp() override
    {
        Passes::SetUp();
        carrier_type(T_UNLOADER, 0x2012, 0x04, 0x00); // classes 1 and 2, class-5 field 2, +24 bit 2
    }
};

// The scoring loops under a layout recorder: every label and call site where the instruction
// forms before it put it, along paths through both sides of their tests.
TEST_F(SecondGroup, ScoringLoopsKeepTheirLayout)
{
    terrain(8, 9, ROUGH);
    terrain(2, 6, ROUGH);
    unit(0, 2, 7, T_UNLOADER, 0);
    acting(0, 14, 0);
    bench.ram16(unit_record(0) + 20, 0x0808);
    bench.stand_in(0x01FA46, [this] {
        bench.ram_fill(SPENT_MAP, 4096, 0xFF);
        bench.ram_fill(CELL_FLAGS, 4096, 0x00);
        for (auto [r, c] : {std::pair{8, 9}, {2, 6}, {2, 2}}) {
            bench.ram8(SPENT_MAP + cell(r, c), 2);
            bench.ram8(CELL_FLAGS + cell(r, c), 0x41);
        }
    });
    // $01CCEC, $01CD8E and $01D54A end 4 bytes short of the next entries ($01D22C's span is
    // checked with its scores).
    for (auto [entry, last, end] : {std::tuple{0x01CCEC, 0x01CD8A, 0x01CD8E}, {0x01CD8E, 0x01CDEC, 0x01CDF0},
                                    {0x01D54A, 0x01D5BC, 0x01D5C0}}) {
        kit::LayoutRecorder rec(entry);
        m68k_regs.a[0] = unit_record(0);
        with_type(0);
        ASSERT_TRUE(bench.call(entry)) << std::hex << entry;
        EXPECT_EQ(own_faults(rec.errors(), entry, end), "") << std::hex << entry;
        EXPECT_EQ(rec.tiles(entry, last), "") << std::hex << entry;
    }
}

// The unloading pass, the move and unloading of both groups and the move only, under a layout
// recorder along every way: the pass over a free slot, each type test, empty (a cell or none,
// both variants), loaded with room, full and a kind full; each move-and-unload with no cell, a
// move that failed, one that stopped short (on arrival only), and arrivals where every slot is
// set down, one is empty, or the draw finds no cell. The moves and the placing stand in.
TEST_F(SecondGroup, PassAndUnloadingKeepTheirLayout)
{
    carrier_type(30, 0x2010, 0x04);
    carrier_type(31, 0x2012, 0x04, 0x02);
    carrier_type(32, 0x2012, 0x00);
    carrier_type(33, 0x0012, 0x04);
    carrier_type(34, 0x2001, 0x04); // no class-2 field
    uint8_t moved = 1;
    int picks = 0, picks_ok = 4;
    auto pick = [&picks, &picks_ok] {
        m68k_regs.d[2] = (m68k_regs.d[2] & ~0xFFu) | (picks++ < picks_ok ? 6u : 0xFFu);
        m68k_regs.d[1] = (m68k_regs.d[1] & ~0xFFu) | 5u;
    };
    bench.stand_in(0x01D022, pick);
    bench.stand_in(0x01D056, pick);
    bench.stand_in(0x01FA56, [&moved] { m68k_regs.d[0] = moved; });
    bench.stand_in(0x00AB34, [&moved] { m68k_regs.d[0] = moved; });
    for (uint32_t callee : {0x01FA30u, 0x00C246u, 0x0204D0u, 0x01EF38u})
        bench.stand_in(callee, nullptr);
    struct Way {
        uint16_t type;
        unsigned aboard;
        uint8_t variant;
        int home_row; // 40: home off the map, no cell for an empty transport
    };
    const Way ways[] = {{0, 0, 1, 2},         {30, 2, 1, 2},         {34, 2, 1, 2},          {31, 2, 1, 2},
                        {32, 2, 1, 2},        {T_UNLOADER, 0, 1, 2}, {T_UNLOADER, 0, 0, 2},  {T_UNLOADER, 0, 1, 40},
                        {T_UNLOADER, 1, 1, 2}, {T_UNLOADER, 2, 1, 2}, {33, 1, 1, 2}};
    kit::LayoutRecorder rec(0x01D43A);
    for (const Way& w : ways) {
        unit(0, 5, 5, w.type ? w.type : uint16_t{T_UNLOADER}, 0);
        if (!w.type)
            bench.ram8(unit_record(0), 0xFF);
        cargo(0, w.aboard);
        bench.ram8(AI_HOME_ROW, static_cast<uint8_t>(w.home_row));
        bench.ram8(AI_SLOT_COUNT, 1);
        bench.ram8(AI_PASS_VARIANT, w.variant);
        rec.restart(0x01D43A);
        ASSERT_TRUE(bench.call_keeping(0x01D43A, keeping("d0-d7/a0-a6")));
    }
    bench.ram8(AI_HOME_ROW, 2);
    struct Unload {
        uint32_t entry;
        uint8_t dest_row, moved;
        bool arrived;
        int picks_ok;
        std::vector<uint8_t> slots;
    };
    const Unload unloads[] = {
        {0x01D5C0, 0xFF, 1, true, 4, {8, 9, 10, 11}},   {0x01D5C0, 5, 0, true, 4, {8, 9, 10, 11}},
        {0x01D5C0, 5, 1, false, 4, {8, 9, 10, 11}},     {0x01D5C0, 5, 1, true, 4, {8, 0x40, 10, 0xFF}},
        {0x01D5C0, 5, 1, true, 1, {8, 9, 10, 11}},      {0x01D5C0, 5, 1, true, 4, {8, 9, 10, 11}},
        {0x01D2E0, 0xFF, 1, true, 4, {8, 9, 10, 11}},   {0x01D2E0, 5, 0, true, 4, {8, 9, 10, 11}},
        {0x01D2E0, 5, 1, true, 4, {8, 0x40, 10, 11}},   {0x01D2E0, 5, 1, true, 0, {8, 9, 10, 11}},
        {0x01D2E0, 5, 1, true, 4, {8, 9, 10, 11}},
    };
    for (const Unload& u : unloads) {
        unit(0, 5, static_cast<uint8_t>(u.arrived ? 6 : 4), T_UNLOADER, 0);
        for (unsigned k = 0; k < 4; ++k)
            bench.ram8(unit_record(0) + unit::CARGO + k, u.slots[k]);
        acting(0, 10, 0);
        bench.ram16(AI_DEST, static_cast<uint16_t>(u.dest_row << 8 | 6));
        moved = u.moved;
        picks = 0;
        picks_ok = u.picks_ok;
        m68k_regs.a[0] = unit_record(0);
        rec.restart(u.entry);
        ASSERT_TRUE(bench.call_keeping(u.entry, keeping("d0-d7/a0-a6")));
    }
    // The move only, on its own: no cell, both variants.
    for (auto [dest, variant] : {std::pair{0xFF, 0}, {5, 0}, {5, 1}}) {
        bench.ram16(AI_DEST, static_cast<uint16_t>(dest << 8 | 6));
        bench.ram8(AI_PASS_VARIANT, static_cast<uint8_t>(variant));
        rec.restart(0x01D726);
        ASSERT_TRUE(bench.call_keeping(0x01D726, keeping("d0-d7/a0-a6")));
    }
    // The pass ends 18 bytes short of $01D500, the scores 2 short of $01D54A and 4 short of $01D5C0;
    // the others fill their spans.
    const std::tuple<uint32_t, uint32_t, uint32_t> spans[] = {{0x01D43A, 0x01D4EE, 0x01D500},
                                                              {0x01D500, 0x01D548, 0x01D54A},
                                                              {0x01D54A, 0x01D5BC, 0x01D5C0},
                                                              {0x01D2E0, 0x01D3A6, 0x01D3A6},
                                                              {0x01D3C6, 0x01D3D6, 0x01D3D6},
                                                              {0x01D5C0, 0x01D726, 0x01D726},
                                                              {0x01D726, 0x01D746, 0x01D746}};
    for (auto [from, end, next] : spans) {
        EXPECT_EQ(own_faults(rec.errors(), from, next), "") << std::hex << from;
        EXPECT_EQ(rec.tiles(from, end), "") << std::hex << from;
    }
}

TEST_F(SecondGroup, HomeScoreWrapsModulo256)
{
    // The transport's own reach as given: 240 points to the home cell (2, 2), 0 to its own cell
    // (2, 7) five away, and 3 to (2, 5) three away.
    unit(0, 2, 7, T_UNLOADER, 0);
    bench.stand_in(0x01FA46, [this] {
        bench.ram_fill(SPENT_MAP, 4096, 0xFF);
        bench.ram8(SPENT_MAP + cell(2, 2), 240);
        bench.ram8(SPENT_MAP + cell(2, 7), 0);
        bench.ram8(SPENT_MAP + cell(2, 5), 3);
        bench.ram8(SPENT_MAP + cell(2, 8), 1);
    });
    m68k_regs.a[0] = unit_record(0);
    with_type(0);
    ASSERT_TRUE(bench.call_keeping(0x01D54A, keeping("d0-d4/d7/a1-a2")));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 2)), 9) << "(240 + 25) - 256";
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 7)), 0) << "distance 5, its own cell";
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 5)), 3 + 4);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 8)), 0) << "distance 6";
    EXPECT_EQ(bench.peek16(REACH_START_ROW), 0x0207);
    EXPECT_EQ(bench.peek8(REACH_ARMY), 0x10);
    EXPECT_EQ(bench.peek16(REACH_POINTS), 250);
}

TEST_F(SecondGroup, EnemyBaseScore)
{
    unit(0, 2, 7, T_UNLOADER, 0);
    ASSERT_TRUE(bench.call_keeping(0x01D500, keeping("d0/d7/a1-a2")));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(13, 13)), 255);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(13, 10)), 252);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(20, 20)), 0) << "unreached";
    EXPECT_EQ(bench.peek8(REACH_ARMY), 0x11);
}

TEST_F(SecondGroup, WhoTakesPart)
{
    struct Case {
        const char* what;
        uint16_t type;
        unsigned aboard;
        int action;
    };
    carrier_type(30, 0x2010, 0x04);  // no class-1 field
    carrier_type(31, 0x2012, 0x04, 0x02); // +25 bit 1
    carrier_type(32, 0x2012, 0x00);  // +24 bit 2 clear
    carrier_type(33, 0x0012, 0x04);  // no class-5 field: a loaded one is always ready
    const Case cases[] = {
        {"empty: home", T_UNLOADER, 0, 11},
        {"one aboard, room: stays", T_UNLOADER, 1, 0},
        {"two aboard: full", T_UNLOADER, 2, 10},
        {"kinds scan 1", 33, 1, 10},
        {"no class-1 field", 30, 2, 0},
        {"+25 bit 1", 31, 2, 0},
        {"+24 bit 2 clear", 32, 2, 0},
    };
    for (const Case& c : cases) {
        unit(0, 5, 5, c.type, 0);
        cargo(0, c.aboard);
        bench.ram8(AI_ACTION, 0);
        ASSERT_TRUE(bench.call(0x01D43A)) << c.what;
        EXPECT_EQ(bench.peek8(AI_ACTION), c.action) << c.what;
    }
    // Four slot bytes of $40 or more: empty.
    unit(0, 5, 5, T_UNLOADER, 0);
    for (uint32_t k = 0; k < 4; ++k)
        bench.ram8(unit_record(0) + unit::CARGO + k, static_cast<uint8_t>(0x40 + 0x30 * k));
    ASSERT_TRUE(bench.call(0x01D43A));
    EXPECT_EQ(bench.peek8(AI_ACTION), 11);
}

// ---- The pass into the enemy army's reach.

enum : uint16_t { T_ARMED5 = 19, T_BIT1 = 28, T_CONTACT_CARRIER = 29 };

struct Contact : Passes {
    void SetUp() override
    {
        Passes::SetUp();
        Weapon w;
        w.effect = {30, 0, 0, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(1, w));
        carried_type(T_ARMED5, 5, 0, 1);
        UnitType b1;
        b1.move_points = 3;
        b1.movement_class = 1;
        b1.kind = 3;
        b1.flags25 = 0x02;
        ASSERT_TRUE(bench.rom().unit_type(T_BIT1, b1));
        carrier_type(T_CONTACT_CARRIER, 0x2001);
        unit(0, 8, 8, T_CONTACT_CARRIER, 0);
        acting(0, 18, 0);
        bench.ram16(AI_DEST, 0xFFFF);
    }
    bool aboard(unsigned slot) const { return bench.peek8(unit_record(slot) + unit::STATUS) & 0x10; }
};

TEST_F(Contact, OnlyClassFiveIsSetDownUnarmedOnACountedCell)
{
    unit(1, 0, 0, T_CLASS1, 0);
    unit(2, 0, 0, T_CLASS5, 0);
    load(0, {1, 2});
    for (uint8_t count : {0, 1}) {
        bench.ram8(SCORE_MAP + cell(8, 8), count);
        ASSERT_TRUE(bench.call(0x01DBC6)) << int(count);
        EXPECT_TRUE(aboard(1));
        EXPECT_EQ(aboard(2), count == 0) << int(count);
    }
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::CARGO), 1);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::CARGO + 1), 0x82);
}

TEST_F(Contact, ArmedCargoOnlyWithinNineOfANonAlliedBitOneType)
{
    struct Case {
        const char* what;
        int row, column;
        uint8_t army;
        uint16_t type;
        bool unloads;
    };
    const Case cases[] = {
        {"distance 9, another army's +25 bit 1", 8, 17 - 0, 1, T_BIT1, true},
        {"distance 10", 8, 18, 1, T_BIT1, false},
        {"own army, next to it", 8, 9, 0, T_BIT1, false},
        {"no +25 bit 1", 8, 9, 1, T_ENEMY, false},
        {"army 9 counts as not allied", 8, 12, 9, T_BIT1, true},
    };
    square_map(20);
    for (const Case& c : cases) {
        unit(0, 8, 8, T_CONTACT_CARRIER, 0);
        unit(1, 0, 0, T_ARMED5, 0);
        load(0, {1});
        unit(40, static_cast<uint8_t>(c.row), static_cast<uint8_t>(c.column), c.type, c.army);
        bench.ram8(SCORE_MAP + cell(8, 8), 5); // the count is not read for an armed unit
        ASSERT_TRUE(bench.call(0x01DBC6)) << c.what;
        EXPECT_EQ(!aboard(1), c.unloads) << c.what;
    }
}

// Along its ways out (no cargo, no class-5 unit, an unarmed one off and on a counted cell, an
// armed one with and without a unit in contact) the move and unloading keep their layout, and
// so does the setting down.
TEST_F(Contact, MoveAndUnloadKeepTheirLayout)
{
    square_map(20);
    struct Way {
        std::vector<uint16_t> aboard;
        uint8_t count;
        int contact_column; // of a +25 bit 1 unit of army 1 on row 8, 0 for none
    };
    const Way ways[] = {
        {{}, 0, 0}, {{T_CLASS1}, 0, 0}, {{T_CLASS5}, 0, 0}, {{T_CLASS5}, 1, 0}, {{T_ARMED5}, 0, 0}, {{T_ARMED5}, 0, 12},
    };
    kit::LayoutRecorder rec(0x01DBC6);
    for (const Way& w : ways) {
        unit(0, 8, 8, T_CONTACT_CARRIER, 0);
        unit(1, 0, 0, w.aboard.empty() ? uint16_t{T_PLAIN} : w.aboard[0], 0);
        load(0, w.aboard.empty() ? std::vector<unsigned>{} : std::vector<unsigned>{1});
        unit(40, 8, static_cast<uint8_t>(w.contact_column ? w.contact_column : 0), T_BIT1,
             static_cast<uint8_t>(w.contact_column ? 1 : 0));
        bench.ram8(SCORE_MAP + cell(8, 8), w.count);
        rec.restart(0x01DBC6);
        ASSERT_TRUE(bench.call(0x01DBC6));
    }
    EXPECT_EQ(own_faults(rec.errors(), 0x01DBC6, 0x01DC70), "");
    EXPECT_EQ(rec.tiles(0x01DBC6, 0x01DC5E), "") << "18 bytes short of $01DC70";
    EXPECT_EQ(own_faults(rec.errors(), 0x01DE34, 0x01DE5C), "");
    EXPECT_EQ(rec.tiles(0x01DE34, 0x01DE5C), "");
    // The slot search and the weapon tests it ran on the way: their labels and branches hold.
    EXPECT_EQ(own_faults(rec.errors(), 0x01DDCE, 0x01DE34), "");
    EXPECT_EQ(own_faults(rec.errors(), 0x01DE5C, 0x01DE92), "");
}

// The pass into the enemy's reach along every way through a slot, under a layout recorder: a
// free slot, a type with +25 set, a carrier with room for class 2, an empty carrier, a loaded
// one, an unarmed unit under threat, kinds 18 and 29, a unit with no counted cell in reach and
// one with a counted cell. The contact move stands in.
TEST_F(Contact, PassKeepsItsLayout)
{
    constexpr uint16_t T_CLASS2_CARRIER = 37, T_KIND18 = 38, T_KIND29 = 39;
    carrier_type(T_CLASS2_CARRIER, 0x2009);
    type(T_KIND18, 3, 1, 18);
    type(T_KIND29, 3, 1, 29);
    bench.stand_in(0x01DBC6, nullptr);
    bench.ram8(AI_ENEMY_ROW, 2);
    bench.ram8(AI_ENEMY_COLUMN, 14);
    struct Way {
        uint16_t type;
        unsigned aboard;
        uint8_t threat;
        bool enemy; // an enemy unit in counting reach
        bool acts;
    };
    const Way ways[] = {{0, 0, 0, true, false},          {T_BIT1, 0, 0, true, false},
                        {T_CLASS2_CARRIER, 1, 0, true, false}, {T_CONTACT_CARRIER, 0, 0, true, false},
                        {T_CONTACT_CARRIER, 1, 0, true, true},  {T_PLAIN, 0, 1, true, false},
                        {T_KIND18, 0, 0, true, false},         {T_KIND29, 0, 0, true, false},
                        {T_PLAIN, 0, 0, false, true},          {T_PLAIN, 0, 0, true, true}};
    kit::LayoutRecorder rec(0x01DA42);
    for (const Way& w : ways) {
        unit(0, 8, 8, w.type ? w.type : uint16_t{T_PLAIN}, 0);
        if (!w.type)
            bench.ram8(unit_record(0), 0xFF);
        cargo(0, w.aboard);
        unit(32, 8, 12, T_ENEMY, 1);
        if (!w.enemy)
            bench.ram8(unit_record(32), 0xFF);
        bench.ram8(THREAT_LEVEL, w.threat);
        bench.ram8(AI_SLOT_COUNT, 1);
        bench.ram8(AI_ACTION, 0);
        rec.restart(0x01DA42);
        ASSERT_TRUE(bench.call_keeping(0x01DA42, keeping("d0-d7/a0-a6")));
        EXPECT_EQ(bench.peek8(AI_ACTION) == 18, w.acts) << w.type << " " << w.aboard;
    }
    // Bases 9 apart: the count map's reach takes a third of the distance.
    bench.ram8(AI_ENEMY_COLUMN, 11);
    rec.restart(0x01DA42);
    ASSERT_TRUE(bench.call(0x01DA42));
    EXPECT_EQ(own_faults(rec.errors(), 0x01DA42, 0x01DB5A), "");
    EXPECT_EQ(rec.tiles(0x01DA42, 0x01DACC), "");
    // The count map, its scan and the threat maximum with its reach ran under the same recorder
    // (the count map's entry and the threat maximum and its reach end short of the next entries).
    const std::tuple<uint32_t, uint32_t, uint32_t> helpers[] = {{0x01DB5A, 0x01DB64, 0x01DBC6},
                                                                {0x01DC70, 0x01DD18, 0x01DD18},
                                                                {0x01DD18, 0x01DD44, 0x01DD6A},
                                                                {0x01DDA4, 0x01DDCC, 0x01DDCE}};
    for (auto [from, end, next] : helpers) {
        EXPECT_EQ(own_faults(rec.errors(), from, next), "") << std::hex << from;
        EXPECT_EQ(rec.tiles(from, end), "") << std::hex << from;
    }
}

TEST_F(Contact, NoCountedCellOpensTheActionOnly)
{
    bench.ram8(THREAT_LEVEL, 0);
    unit(0, 8, 8, T_PLAIN, 0);
    ASSERT_TRUE(bench.call(0x01DA42));
    EXPECT_EQ(bench.peek8(AI_ACTION), 18);
    EXPECT_EQ(where(0), std::make_pair(8, 8));
    // With an enemy unit in counting reach of a cell the unit reaches, it moves there.
    unit(32, 8, 12, T_ENEMY, 1);
    bench.ram8(AI_ENEMY_ROW, 2);
    bench.ram8(AI_ENEMY_COLUMN, 14); // 12 from home: 6 points
    ASSERT_TRUE(bench.call(0x01DA42));
    EXPECT_NE(where(0), std::make_pair(8, 8));
}

TEST_F(Contact, ThreatMaxOverTheOwnReach)
{
    bench.ram8(SCORE_MAP + cell(8, 10), 3);
    bench.ram8(SCORE_MAP + cell(8, 12), 7);
    bench.ram8(SCORE_MAP + cell(30, 30), 9); // out of the reach
    m68k_regs.d[0] = 0xFFFFFFFF;
    ASSERT_TRUE(bench.call_keeping(0x01DD18, keeping("d0/d7/a0-a2/a6")));
    EXPECT_EQ(d(0), 7u);
    EXPECT_EQ(a(0), unit_record(0));
    EXPECT_EQ(a(6), unit_type_record(T_CONTACT_CARRIER));
    EXPECT_EQ(bench.peek16(REACH_POINTS), 250);
    EXPECT_EQ(bench.peek8(REACH_ARMY), 0) << "its own army, zones of control counted";
    ASSERT_TRUE(bench.call_keeping(0x01DDA4, keeping("a0/a6")));
}

TEST_F(Contact, WeaponTest)
{
    Weapon longer;
    longer.range = 2;
    ASSERT_TRUE(bench.rom().weapon(2, longer));
    longer.range = 1;
    ASSERT_TRUE(bench.rom().weapon(3, longer));
    struct Case {
        const char* what;
        uint8_t threat, ammo;
        uint16_t weapon;
        uint8_t b3, b4;
        uint32_t result;
    };
    const Case cases[] = {
        {"threat 0: any unit", 0, 0, 0, 0, 0, 1},
        {"no ammunition", 1, 0, 2, 1, 1, 0},
        {"range 2, +3 and +4 set", 1, 1, 2, 1, 1, 1},
        {"range 0", 1, 1, 1, 1, 1, 0},
        {"range 1", 1, 1, 3, 1, 1, 0},
        {"+3 zero", 1, 1, 2, 0, 1, 0},
        {"+4 zero", 2, 1, 2, 1, 0, 0},
    };
    uint16_t t = 50;
    kit::LayoutRecorder rec(0x01DD6A);
    for (const Case& c : cases) {
        rec.restart(0x01DD6A);
        UnitType u;
        u.name = std::string("abc") + static_cast<char>(c.b3) + static_cast<char>(c.b4) + "def";
        u.weapons = {c.weapon, 0, 0, 0};
        ASSERT_TRUE(bench.rom().unit_type(++t, u));
        unit(0, 8, 8, t, 0);
        bench.ram8(unit_record(0) + unit::AMMO, c.ammo);
        bench.ram8(THREAT_LEVEL, c.threat);
        m68k_regs.a[0] = unit_record(0);
        with_type(0);
        ASSERT_TRUE(bench.call_keeping(0x01DD6A, keeping("d0-d1/a2"))) << c.what;
        EXPECT_EQ(d(0), c.result) << c.what;
    }
    EXPECT_EQ(own_faults(rec.errors(), 0x01DD6A, 0x01DDA4), "");
    EXPECT_EQ(rec.tiles(0x01DD6A, 0x01DDA4), "");
}

// ---- The enemy reach count map.

struct CountMap : Passes {
    void SetUp() override
    {
        Passes::SetUp();
        square_map(20);
        unit(32, 8, 8, T_ENEMY, 1);
    }
    uint8_t count(int row, int column) const { return bench.peek8(SCORE_MAP + cell(row, column)); }
    void base_at(int column)
    {
        bench.ram8(AI_ENEMY_ROW, 2);
        bench.ram8(AI_ENEMY_COLUMN, static_cast<uint8_t>(column));
    }
};

TEST_F(CountMap, PointsByTheDistanceOfTheBases)
{
    struct Case {
        int base_column, points;
    };
    // Home (2, 2): bases 12, 11, 9, 8 and 2 away.
    const Case cases[] = {{14, 6}, {13, 3}, {11, 3}, {10, 2}, {4, 0}};
    for (const Case& c : cases) {
        base_at(c.base_column);
        ASSERT_TRUE(bench.call_keeping(0x01DB5A, keeping("d0-d4/d6-d7/a0-a2/a6"))) << c.base_column;
        EXPECT_EQ(bench.peek16(REACH_POINTS), c.points) << c.base_column;
        EXPECT_EQ(count(8, 8), 1) << c.base_column;
        EXPECT_EQ(count(8, 8 + c.points), 1) << c.base_column;
        EXPECT_EQ(count(8, 9 + c.points), 0) << c.base_column;
    }
}

TEST_F(CountMap, UncountedUnitsAndDoubling)
{
    base_at(14);
    UnitType flagged;
    flagged.movement_class = 1;
    for (uint8_t bit = 1; bit <= 5; ++bit) {
        flagged.flags25 = static_cast<uint8_t>(1 << bit);
        ASSERT_TRUE(bench.rom().unit_type(60 + bit, flagged));
        unit(32 + bit, 19, static_cast<uint8_t>(3 * bit), static_cast<uint16_t>(60 + bit), 1);
    }
    flagged.flags25 = 0xC1; // bits 0, 6 and 7 do not matter
    ASSERT_TRUE(bench.rom().unit_type(70, flagged));
    unit(40, 0, 19, 70, 1);
    put_unit(bench, 41, 15, 15, T_ENEMY, 1, 0x05, 20, 0x80); // hidden
    unit(42, 16, 16, T_ENEMY, 2);                            // another army
    ASSERT_TRUE(bench.call(0x01DB5A));
    EXPECT_EQ(count(8, 8), 1);
    EXPECT_EQ(count(0, 19), 1);
    for (uint8_t bit = 1; bit <= 5; ++bit)
        EXPECT_EQ(count(19, 3 * bit), 0) << int(bit);
    EXPECT_EQ(count(15, 15), 0);
    EXPECT_EQ(count(16, 16), 0);
    // A second scan without clearing doubles every count.
    std::vector<uint8_t> once(4096);
    for (uint32_t i = 0; i < 4096; ++i)
        once[i] = bench.peek8(SCORE_MAP + i);
    ASSERT_TRUE(bench.call(0x01DC70));
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(bench.peek8(SCORE_MAP + i), 2 * once[i]) << i;
}

// Whatever D3 holds on entry, all 256 records are walked.
TEST_F(CountMap, WalksTheWholeTable)
{
    base_at(14);
    unit(255, 19, 19, T_ENEMY, 1);
    for (uint32_t d3 : {0x00000000u, 0x00000300u, 0xFFFFFFFFu}) {
        bench.ram_fill(SCORE_MAP, 4096, 0);
        m68k_regs.d[3] = d3;
        ASSERT_TRUE(bench.call(0x01DC70));
        EXPECT_EQ(count(19, 19), 1) << std::hex << d3;
        EXPECT_EQ(count(8, 8), 1) << std::hex << d3;
    }
}

// ---- Property: the cargo lists stay whole through every pass.

struct Property : Passes {
    void SetUp() override
    {
        Passes::SetUp();
        boarding_types(*this);
        carried_type(T_BOARDER, 2);
        carried_type(T_BOARDER_5, 5);
        carrier_type(14, 0x2001, 0x00, 0x00, 4);  // the pick-up pass's transport
        carrier_type(T_UNLOADER, 0x2012, 0x04, 0x00);
        ASSERT_TRUE(bench.rom().pattern(BOARDING_ROWS, 6 * 8, [](uint32_t) { return 1; }));
        bench.stand_in(0x00D060, [] { m68k_regs.d[0] = 0xFFFFFFFF; });
        ASSERT_TRUE(bench.rom().be32(PERMISSION_TABLES, 0x0E1000));
        ASSERT_TRUE(bench.rom().pattern(0x0E1000, 256, [](uint32_t code) { return code != WALL ? 1 : 0; }));
        ASSERT_TRUE(bench.rom().pattern(WAIT_CELLS, 256, [](uint32_t f) { return f == HILL ? 1 : 0; }));
    }

    // A random position: army 0's ten units (transports of every pass, carriers, boarders and
    // cargo) on distinct cells of mixed ground, some carried, and two enemy units.
    void position(unsigned seed)
    {
        std::mt19937 rng(seed);
        auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        square_map(16);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                if (pick(5) == 0)
                    terrain(r, c, pick(2) ? ROUGH : HILL);
        for (unsigned slot = 0; slot < 48; ++slot)
            bench.ram8(unit_record(slot), 0xFF);
        const uint16_t kinds[] = {T_GROUP_A, T_GROUP_B, T_UNLOADER, 14, T_BOARDABLE, T_BOARDER, T_BOARDER_5, T_CLASS1, T_CLASS5, T_CLASS5};
        std::set<std::pair<int, int>> used;
        auto free_cell = [&] {
            for (;;) {
                std::pair<int, int> c{pick(9), pick(9)};
                if (used.insert(c).second)
                    return c;
            }
        };
        for (unsigned slot = 0; slot < 10; ++slot) {
            auto [r, c] = free_cell();
            uint16_t t = kinds[pick(10)];
            unit(slot, static_cast<uint8_t>(r), static_cast<uint8_t>(c), t, 0, static_cast<uint8_t>(1 + pick(9)),
                 static_cast<uint8_t>(3 + pick(27)));
            if (pick(3) == 0)
                bench.ram8(unit_record(slot) + ai_unit::MISSION, 5);
        }
        // Cargo: each carrier type takes up to two free cargo units.
        for (unsigned carrier = 0; carrier < 10; ++carrier) {
            uint16_t t = bench.peek16(unit_record(carrier) + unit::TYPE);
            if (t != T_GROUP_A && t != T_GROUP_B && t != T_UNLOADER && t != 14 && t != T_BOARDABLE)
                continue;
            std::vector<unsigned> cargo;
            for (unsigned u = 0; u < 10 && cargo.size() < 2; ++u) {
                uint16_t ut = bench.peek16(unit_record(u) + unit::TYPE);
                bool carried = ut == T_CLASS1 || ut == T_CLASS5 || ut == T_BOARDER || ut == T_BOARDER_5;
                if (carried && !(bench.peek8(unit_record(u) + unit::STATUS) & 0x10) && pick(2))
                    cargo.push_back(u);
            }
            if (!cargo.empty())
                load(carrier, cargo);
        }
        for (unsigned e = 32; e < 34; ++e) {
            auto [r, c] = free_cell();
            unit(e, static_cast<uint8_t>(r), static_cast<uint8_t>(c), T_ENEMY, 1);
        }
        bench.ram8(AI_TRANSPORT_ROW, static_cast<uint8_t>(8 + pick(8)));
        bench.ram8(AI_TRANSPORT_COLUMN, static_cast<uint8_t>(pick(16)));
        bench.ram8(THREAT_LEVEL, static_cast<uint8_t>(pick(3)));
        bench.ram8(WEATHER_SHOWN, static_cast<uint8_t>(pick(6)));
    }

    // Every aboard unit listed by exactly one carrier of its army; every listed slot occupied and
    // aboard; no carrier reached again along the chain of carriers.
    ::testing::AssertionResult lists_whole() const
    {
        std::map<unsigned, std::vector<unsigned>> carriers_of;
        for (unsigned c = 0; c < 16; ++c) {
            uint32_t cr = unit_record(c);
            if (bench.peek8(cr) >= 0xFE)
                continue;
            for (uint32_t k = 0; k < 4; ++k) {
                uint8_t v = bench.peek8(cr + unit::CARGO + k);
                if (v >= 0x40)
                    continue;
                uint32_t u = unit_record(v);
                if (bench.peek8(u) >= 0xFE)
                    return ::testing::AssertionFailure() << "carrier " << c << " lists the free slot " << int(v);
                if (!(bench.peek8(u + unit::STATUS) & 0x10))
                    return ::testing::AssertionFailure() << "carrier " << c << " lists " << int(v) << ", not aboard";
                carriers_of[v].push_back(c);
            }
        }
        for (unsigned u = 0; u < 16; ++u) {
            uint32_t ur = unit_record(u);
            if (bench.peek8(ur) >= 0xFE || !(bench.peek8(ur + unit::STATUS) & 0x10))
                continue;
            if (carriers_of[u].size() != 1)
                return ::testing::AssertionFailure() << "unit " << u << " aboard, listed " << carriers_of[u].size() << " times";
        }
        for (auto& [u, cs] : carriers_of) {
            std::set<unsigned> seen{u};
            unsigned at = cs.front();
            while (true) {
                if (!seen.insert(at).second)
                    return ::testing::AssertionFailure() << "cargo chain of " << u << " loops at " << at;
                auto it = carriers_of.find(at);
                if (it == carriers_of.end())
                    break;
                at = it->second.front();
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// Every pass tests its slot count after the slot: with a count of 0 the first record is
// examined once, and the second not at all.
TEST_F(Property, FirstRecordExaminedWithASlotCountOfZero)
{
    struct Case {
        uint32_t pass;
        uint16_t type;
        uint8_t mission, action;
    };
    const Case cases[] = {
        {0x01B136, T_BOARDER, 5, 5}, {0x01B3B8, 14, 0, 4},      {0x01CAB6, T_GROUP_A, 0, 15},
        {0x01CE2C, T_GROUP_B, 0, 9}, {0x01D43A, T_UNLOADER, 0, 11}, {0x01DA42, T_PLAIN, 0, 18},
    };
    bench.ram8(THREAT_LEVEL, 0);
    for (const Case& c : cases) {
        for (unsigned slot : {0u, 1u}) {
            unit(slot, 5, static_cast<uint8_t>(5 + 3 * slot), c.type, 0);
            bench.ram8(unit_record(slot) + ai_unit::MISSION, c.mission);
        }
        turn_of(0);
        bench.ram8(AI_SLOT_COUNT, 0);
        bench.ram8(AI_ACTION, 0);
        bench.ram8(AI_UNIT_INDEX, 0xEE);
        ASSERT_TRUE(bench.call(c.pass)) << std::hex << c.pass;
        EXPECT_EQ(bench.peek8(AI_ACTION), c.action) << std::hex << c.pass;
        EXPECT_EQ(bench.peek8(AI_UNIT_INDEX), 0) << std::hex << c.pass << ": slot 0 only";
    }
}

TEST_F(Property, CargoListsStayWholeThroughEveryPass)
{
    const uint32_t passes[] = {0x01B136, 0x01B3B8, 0x01CE2C, 0x01D43A, 0x01CAB6, 0x01DA42};
    ASSERT_TRUE(bench.count_calls(0x00BFC6));
    ASSERT_TRUE(bench.count_calls(0x00C246));
    for (unsigned seed = 1; seed <= 200; ++seed) {
        position(seed);
        ASSERT_TRUE(lists_whole()) << "seed " << seed << " as built";
        for (uint8_t variant : {0, 1}) {
            bench.ram8(AI_PASS_VARIANT, variant);
            for (uint32_t pass : passes) {
                ASSERT_TRUE(bench.call(pass)) << "seed " << seed << std::hex << " pass " << pass;
                ASSERT_TRUE(lists_whole()) << "seed " << seed << " variant " << int(variant) << std::hex << " after " << pass;
            }
        }
    }
    // The positions board and set down units.
    EXPECT_GT(bench.calls(0x00BFC6), 5);
    EXPECT_GT(bench.calls(0x00C246), 50);
}

} // namespace
