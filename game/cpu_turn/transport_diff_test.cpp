// The cargo, slot and weapon tests, the threat maximum and the enemy-base scoring against
// reference 68000 programs written from their descriptions: agreement access by access on a
// small world, along each loop and both sides of each branch.
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/reference_programs.h"
#include "game/cpu_turn/transport_reference_programs.h"

#include <map>

namespace {

using namespace cpu_turn_test;

enum TransportDiffTypes : uint16_t { TD_CARRIER = 1, TD_CLASS1 = 2, TD_CLASS5 = 3, TD_ARMED5 = 4 };

// A reach model on both sides: every cell within `points` columns and rows of the start (a
// square) is reached for the larger of the two distances.
void reach_square(GuestBench& b)
{
    int row = b.peek8(REACH_START_ROW) & 0x3F, column = b.peek8(REACH_START_COLUMN) & 0x3F;
    int points = b.peek16(REACH_POINTS);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            int d = std::max(std::abs(r - row), std::abs(c - column));
            bool in = d <= points && d < 255;
            b.ram8(SPENT_MAP + cell(r, c), static_cast<uint8_t>(in ? d : 255));
            b.ram8(CELL_FLAGS + cell(r, c), in ? 0x41 : 0x00);
        }
}


// The models of the landed routines under the draw and the count map, on both sides: the hex
// distance, the terrain look-up, the random step.
void models(GuestBench& b)
{
    b.stand_in(0x00F53A, [] {
        auto& d = m68k_regs.d;
        int xa = 2 * static_cast<int>(d[1] & 0xFF) + static_cast<int>(d[2] & 1);
        int xb = 2 * static_cast<int>(d[3] & 0xFF) + static_cast<int>(d[4] & 1);
        int dy = std::abs(static_cast<int>(d[2] & 0xFF) - static_cast<int>(d[4] & 0xFF)), dx = std::abs(xa - xb);
        d[1] = (d[1] & ~0xFFu) | static_cast<uint32_t>(dy >= dx ? dy : (dx + dy) / 2);
    });
    b.stand_in(0x019B26, [&b] {
        uint32_t i = (m68k_regs.d[2] & 0x3F) * 64 + (m68k_regs.d[1] & 0x3F);
        uint8_t code = b.peek8(MAP_CELLS + i);
        m68k_regs.d[0] = code < 4 ? code : 0;
    });
    b.stand_in(0x019B40, [] {
        uint8_t code = static_cast<uint8_t>(m68k_regs.d[0]);
        m68k_regs.d[0] = code < 4 ? code : 0;
    });
    // Allied: the acting army itself.
    b.stand_in(0x01ABB4, [&b] {
        bool allied = (m68k_regs.d[0] & 0xFF) == b.peek8(AI_ARMY);
        m68k_regs.d[0] = allied ? 1 : 0;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (allied ? 0 : 0x04));
    });
    b.stand_in(0x005AF4, [&b] {
        uint32_t seed = b.peek32(RANDOM_SEED) * 41u + 7u;
        b.ram32(RANDOM_SEED, seed);
        m68k_regs.d[0] = seed >> 3;
    });
}

void world(GuestBench& b)
{
    UnitType t;
    t.move_points = 3;
    t.movement_class = 1;
    t.capacity = 0x2001;
    ASSERT_TRUE(b.rom().unit_type(TD_CARRIER, t));
    t.capacity = 0;
    t.flags24 = 1 << 5;
    ASSERT_TRUE(b.rom().unit_type(TD_CLASS1, t));
    t.flags24 = 5 << 5;
    ASSERT_TRUE(b.rom().unit_type(TD_CLASS5, t));
    t.weapons = {0, 0, 2, 0};
    ASSERT_TRUE(b.rom().unit_type(TD_ARMED5, t));
    Weapon w;
    w.effect = {25, 0, 0, 0, 0};
    ASSERT_TRUE(b.rom().weapon(2, w));
    for (int i = 0; i < 256; ++i)
        b.ram8(unit_record(static_cast<unsigned>(i)), 0xFF);
    put_unit(b, 0, 5, 5, TD_CARRIER, 0);
    put_unit(b, 1, 5, 5, TD_CLASS1, 0, 0x15);
    put_unit(b, 2, 5, 5, TD_CLASS5, 0, 0x15);
    put_unit(b, 3, 5, 5, TD_ARMED5, 0, 0x15);
    b.ram8(AI_ARMY, 0);
    b.ram32(AI_FIRST_UNIT, unit_record(0));
    b.ram8(AI_SLOT_COUNT, 4);
    b.ram32(AI_UNIT, unit_record(0));
    b.ram32(AI_UNIT_TYPE, unit_type_record(TD_CARRIER));
    b.ram8(AI_ENEMY, 1);
    b.ram16(AI_ENEMY_ROW, 0x0A0C);
    b.stand_in(0x0193E2, [&b] { reach_square(b); });
    models(b);
    // The ground: plain (1) with a wall (0) and a hill (3); a unit may be set down on plain.
    b.ram_fill(MAP_CELLS, 4096, 1);
    b.ram8(MAP_CELLS + cell(6, 5), 0);
    b.ram8(MAP_CELLS + cell(5, 4), 3);
    ASSERT_TRUE(b.rom().pattern(0x01BCE6, 256, [](uint32_t f) { return f == 1 ? 1 : 0; }));
    b.ram8(AI_HOME_ROW, 2);
    b.ram8(AI_HOME_COLUMN, 2);
    b.ram32(RANDOM_SEED, 0x31415926);
    ASSERT_TRUE(b.rom().pattern(TERRAIN_CLASSES, 256, [](uint32_t f) { return f == 2 ? 0xF2 : f == 3 ? 0x01 : 0xFF; }));
    for (unsigned n = 0; n < 8; ++n)
        b.ram8(army_record(n) + army::CONTROL, 0);
    b.ram32(army_record(0) + army::FIRST_UNIT, unit_record(0));
    b.ram8(army_record(0) + army::SLOT_COUNT, 8);
    b.ram8(army_record(0) + army::CONTROL, army::CONTROL_COMPUTER);
}

struct TransportDiff : ::testing::Test {
    static std::unique_ptr<DiffHarness> harness;
    static void SetUpTestSuite()
    {
        if (!DiffHarness::available())
            return;
        std::vector<ReferencePiece> pieces = reference_pieces();
        for (const ReferencePiece& p : transport_reference_pieces())
            pieces.push_back(p);
        harness = std::make_unique<DiffHarness>(pieces, std::vector<RegistrationFn>{register_game_routines});
        harness->common(world);
    }
    static void TearDownTestSuite() { harness.reset(); }
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        ASSERT_TRUE(harness->ready()) << harness->error();
    }
    static ::testing::AssertionResult agrees(uint32_t entry, const DiffHarness::Prepare& prepare = nullptr)
    {
        return harness->agrees(entry, prepare);
    }
};
std::unique_ptr<DiffHarness> TransportDiff::harness;

// The carrier's four cargo bytes.
void cargo(GuestBench& b, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3)
{
    const uint8_t v[4] = {s0, s1, s2, s3};
    for (uint32_t k = 0; k < 4; ++k)
        b.ram8(unit_record(0) + unit::CARGO + k, v[k]);
    m68k_regs.a[0] = unit_record(0);
}

TEST_F(TransportDiff, CargoCountAndClassFiveSlots)
{
    const uint8_t slots[][4] = {
        {0xFF, 0xFF, 0xFF, 0xFF}, {0x3F, 0x40, 0x01, 0xFF}, {0xFF, 3, 0xFF, 70}, {1, 1, 2, 0x82}, {1, 0x80, 0xC3, 3},
        {2, 3, 1, 0xFF},
    };
    for (auto& s : slots) {
        auto prepare = [&s](GuestBench& b) { cargo(b, s[0], s[1], s[2], s[3]); };
        EXPECT_TRUE(agrees(0x01CBC2, prepare));
        EXPECT_TRUE(agrees(0x01DDCE, prepare));
    }
    for (uint32_t byte : {0x00u, 0x01u, 0x02u, 0x7Fu, 0x80u, 0xFFu, 0x12345603u})
        EXPECT_TRUE(agrees(0x01DE04, [byte](GuestBench&) { m68k_regs.d[0] = byte; })) << byte;
}

// The room and kinds tests over capacity words that make each field the largest, reach or stay
// below its counter, with classes 1 and 5 aboard; the class tally for each carried unit.
TEST_F(TransportDiff, CargoStateKindsAndTally)
{
    const uint16_t capacities[] = {0x0000, 0x4000, 0x1000, 0x0002, 0x3001, 0x2001, 0x01C0, 0x0E03, 0x0038, 0x7FFF};
    const uint8_t slots[][4] = {
        {0xFF, 0xFF, 0xFF, 0xFF}, {1, 0xFF, 0xFF, 0xFF}, {2, 0xFF, 0xFF, 0xFF}, {2, 3, 0xFF, 0xFF},
        {1, 2, 3, 0xFF},          {0x82, 2, 0x40, 1},
    };
    for (uint16_t capacity : capacities)
        for (auto& s : slots) {
            auto prepare = [capacity, &s](GuestBench& b) {
                UnitType t;
                t.capacity = capacity;
                ASSERT_TRUE(b.rom().unit_type(10, t));
                cargo(b, s[0], s[1], s[2], s[3]);
                m68k_regs.a[6] = unit_type_record(10);
            };
            EXPECT_TRUE(agrees(0x01CB58, prepare)) << std::hex << capacity << " " << int(s[0]);
            EXPECT_TRUE(agrees(0x01CBEE, prepare)) << std::hex << capacity << " " << int(s[0]);
            EXPECT_TRUE(agrees(0x01CC78, prepare)) << std::hex << capacity << " " << int(s[0]);
        }
    for (uint32_t index : {1u, 2u, 3u, 0xABCD0002u})
        EXPECT_TRUE(agrees(0x01CCC2, [index](GuestBench&) { m68k_regs.d[0] = index; })) << index;
}

// The neighbour walk of the landing scores as a model on both sides (its own cases are in the
// core's differential test): the stamp value added to each on-map hex neighbour's byte of the
// stamp map, odd rows half a cell to the right.
void neighbour_walk(GuestBench& b)
{
    b.stand_in(0x01F994, [&b] {
        int r = b.peek8(AI_STAMP_ROW), c = b.peek8(AI_STAMP_COLUMN), p = r & 1;
        uint32_t map = b.peek32(AI_STAMP_MAP) & 0xFFFFFF;
        for (auto [dr, dc] : {std::pair{-1, p - 1}, {-1, p}, {0, -1}, {0, 1}, {1, p - 1}, {1, p}}) {
            int nr = r + dr, nc = c + dc;
            if (nr >= 0 && nr < 64 && nc >= 0 && nc < 64) {
                uint32_t at = map + static_cast<uint32_t>(nr * 64 + nc);
                b.ram8(at, static_cast<uint8_t>(b.peek8(at) + b.peek8(AI_STAMP_VALUE)));
            }
        }
    });
}

// The landing scores from targets in the open, at a map corner and beside held cells.
TEST_F(TransportDiff, LandingCellScores)
{
    for (uint16_t target : {0x0808, 0x0000, 0x3F3F})
        EXPECT_TRUE(agrees(0x01CF2C, [target](GuestBench& b) {
            neighbour_walk(b);
            b.ram16(unit_record(0) + 20, target);
            put_unit(b, 4, 6, 6, TD_CLASS1, 1);
            b.ram8(unit_record(5), 0xFE);
        })) << std::hex << target;
}

TEST_F(TransportDiff, WeaponWords)
{
    for (uint16_t type : {TD_CLASS1, TD_ARMED5})
        EXPECT_TRUE(agrees(0x01DE5C, [type](GuestBench&) { m68k_regs.a[6] = unit_type_record(type); })) << type;
    for (uint32_t index : {0u, 2u, 0xFFFF0002u})
        EXPECT_TRUE(agrees(0x01DE7A, [index](GuestBench&) { m68k_regs.d[0] = index; })) << index;
}

// After a move that does not happen ($FF0838 = $FF): no cargo; no class-5 unit aboard; an
// unarmed class-5 unit on an uncounted and on a counted cell; an armed one with nobody, an own
// unit and another army's unit of a +25 bit 1 type near the carrier.
TEST_F(TransportDiff, ContactUnloading)
{
    struct Case {
        uint8_t slot0;       // the carrier's first cargo byte ($FF: nothing aboard)
        uint8_t count;       // the count map at the carrier's cell
        int contact_army;    // the army of the +25 bit 1 unit three cells away, -1 none
        bool sets_down;
    };
    const Case cases[] = {{0xFF, 0, -1, false}, {1, 0, -1, false}, {2, 0, -1, false}, {2, 3, -1, true},
                          {3, 3, -1, false},    {3, 0, 0, false},  {3, 0, 1, true}};
    int placed = 0;
    for (const Case& c : cases) {
        placed = 0;
        EXPECT_TRUE(agrees(0x01DBC6, [c, &placed](GuestBench& b) {
            UnitType t;
            t.flags25 = 0x02;
            ASSERT_TRUE(b.rom().unit_type(11, t));
            b.ram8(AI_DEST_ROW, 0xFF);
            m68k_regs.d[3] = 0; // the index word alone names the flag byte on both sides
            // The setting down and the redraw as models: the unit onto D2/D1, its slot emptied.
            b.stand_in(0x00C246, [&b, &placed] {
                ++placed;
                uint32_t unit = b.peek32(0xFFCD78) & 0xFFFFFF, slot = b.peek32(CARRIER_SLOT_POINTER) & 0xFFFFFF;
                b.ram8(unit + unit::ROW, static_cast<uint8_t>(m68k_regs.d[2]));
                b.ram8(unit + unit::COLUMN, static_cast<uint8_t>(m68k_regs.d[1]));
                b.ram8(slot, static_cast<uint8_t>(b.peek8(slot) | 0x80));
            });
            b.stand_in(0x0204D0, nullptr);
            cargo(b, c.slot0, 0xFF, 0xFF, 0xFF);
            b.ram8(unit_record(0) + unit::STATUS, c.slot0 == 0xFF ? 0x05 : 0x25);
            b.ram8(SCORE_MAP + cell(5, 5), c.count);
            if (c.contact_army >= 0)
                put_unit(b, 20, 5, 8, 11, static_cast<uint8_t>(c.contact_army));
        })) << int(c.slot0) << " " << int(c.count) << " " << c.contact_army;
        EXPECT_EQ(placed, c.sets_down ? 2 : 0) << "both sides set the unit down, or neither: " << int(c.slot0) << " "
                                               << int(c.count) << " " << c.contact_army;
    }
}

// Pass A over a carrier of the group with nothing, one unit (room left) and two units aboard
// (full), in both variants, and a slot outside the group; the carrying out of a move stands in.
TEST_F(TransportDiff, TransportPassA)
{
    std::map<uint32_t, int> moves; // the calls of the ways to carry a move out, both sides
    for (uint8_t aboard : {0, 1, 2})
        for (uint8_t variant : {0, 1})
            EXPECT_TRUE(agrees(0x01CAB6, [aboard, variant, &moves](GuestBench& b) {
                for (uint32_t callee : {0x01D2E0u, 0x01EF38u, 0x01FA56u})
                    b.stand_in(callee, [callee, &moves] { ++moves[callee]; });
                // The redraw and the action line's printing.
                for (uint32_t callee : {0x0204D0u, 0x009EE4u, 0x009F0Au})
                    b.stand_in(callee, nullptr);
                UnitType t;
                t.move_points = 3;
                t.movement_class = 1;
                t.capacity = 0x2000;
                t.flags25 = 0x02;
                ASSERT_TRUE(b.rom().unit_type(12, t));
                put_unit(b, 4, 3, 3, 12, 0, aboard ? 0x25 : 0x05);
                cargo(b, 0xFF, 0xFF, 0xFF, 0xFF);
                for (uint8_t k = 0; k < aboard; ++k)
                    b.ram8(unit_record(4) + unit::CARGO + k, 2);
                b.ram8(MAP_CELLS + cell(3, 4), 2);
                b.ram8(MAP_CELLS + cell(9, 11), 2);
                b.ram8(AI_SLOT_COUNT, 5);
                b.ram8(AI_PASS_VARIANT, variant);
                b.ram8(AI_DEST_ROW, 0x55);
                b.ram16(AI_ENEMY_ROW, 0x0305);
                ASSERT_TRUE(b.rom().pattern(0x020776, 16, [](uint32_t) { return 3; })); // the long reach's points
            })) << int(aboard) << " " << int(variant);
    // Delivery in variant 0, the executor for the delivery and the return in variant 1, the
    // plain move for the return in variant 0: once a side.
    EXPECT_EQ(moves, (std::map<uint32_t, int>{{0x01D2E0, 2}, {0x01EF38, 4}, {0x01FA56, 2}}));
}

// Pass B over a transport of its group: empty, one aboard (room left) and two aboard (a kind
// full), near home on a marked and an unmarked cell and at distance 10 (the equality case), in
// both variants, and in weather 3; the carrying out of a move stands in.
TEST_F(TransportDiff, TransportPassB)
{
    std::map<uint32_t, int> moves; // the calls of the ways to carry a move out, both sides
    struct Cell {
        uint8_t row, column;
    };
    // Home (2, 2): plain (3, 3) at 1 and (2, 12) at 10, the hill (5, 4) at 3; plain is marked.
    for (Cell at : {Cell{3, 3}, Cell{5, 4}, Cell{2, 12}})
        for (uint8_t aboard : {0, 1, 2})
            for (uint8_t variant : {0, 1})
                for (uint8_t weather : {0, 3}) {
                    if (weather && (variant || !aboard))
                        continue;
                    EXPECT_TRUE(agrees(0x01CE2C, [=, &moves](GuestBench& b) {
                        for (uint32_t callee : {0x01D2E0u, 0x01EF38u, 0x01FA56u})
                            b.stand_in(callee, [callee, &moves] { ++moves[callee]; });
                        for (uint32_t callee : {0x0204D0u, 0x009EE4u, 0x009F0Au})
                            b.stand_in(callee, nullptr);
                        neighbour_walk(b);
                        UnitType t;
                        t.move_points = 3;
                        t.movement_class = 1;
                        t.capacity = 0x2000;
                        t.flags24 = 0x08;
                        ASSERT_TRUE(b.rom().unit_type(13, t));
                        ASSERT_TRUE(b.rom().pattern(0x01D3D6, 100, [](uint32_t f) { return f == 1 ? 1 : 0; }));
                        put_unit(b, 4, at.row, at.column, 13, 0, aboard ? 0x25 : 0x05);
                        cargo(b, 0xFF, 0xFF, 0xFF, 0xFF);
                        for (uint8_t k = 0; k < aboard; ++k)
                            b.ram8(unit_record(4) + unit::CARGO + k, static_cast<uint8_t>(2 + k));
                        b.ram8(AI_SLOT_COUNT, 5);
                        b.ram8(AI_PASS_VARIANT, variant);
                        b.ram8(WEATHER_SHOWN, weather);
                        b.ram8(AI_DEST_ROW, 0x55);
                        b.ram16(AI_ENEMY_ROW, static_cast<uint16_t>(at.row << 8 | (at.column + 2)));
                        ASSERT_TRUE(b.rom().pattern(0x020776, 16, [](uint32_t) { return 3; }));
                    })) << int(at.row) << "," << int(at.column) << " " << int(aboard) << " " << int(variant) << " "
                        << int(weather);
                }
    // Every way to carry a move out is taken on both sides.
    for (uint32_t callee : {0x01D2E0u, 0x01EF38u, 0x01FA56u})
        EXPECT_GT(moves[callee], 0) << std::hex << callee;
    EXPECT_EQ(moves[0x01D2E0] % 2 + moves[0x01EF38] % 2 + moves[0x01FA56] % 2, 0) << "each side alike";
}

// Both moves with unloading and the unloading pass of the second group. The transport (slot 0)
// carries the units of slots 1-3 in chosen cargo bytes; the draws run on both sides; the moves,
// the placing and the screen update stand in.
struct MoveAndUnload {
    uint32_t entry;
    uint8_t dest_row, moved;
    bool arrives;
    uint8_t slots[4];
};

void unloading_world(GuestBench& b, const MoveAndUnload& m, std::map<uint32_t, int>& calls)
{
    for (uint32_t callee : {0x00C246u, 0x0204D0u, 0x01FA30u, 0x01EF38u, 0x009EE4u, 0x009F0Au})
        b.stand_in(callee, [callee, &calls] { ++calls[callee]; });
    b.stand_in(0x01FA56, [&m, &calls] {
        ++calls[0x01FA56];
        m68k_regs.d[0] = m.moved;
    });
    b.stand_in(0x00AB34, [&b, &m, &calls] {
        ++calls[0x00AB34];
        if (m.arrives)
            b.ram16(unit_record(0), b.peek16(AI_DEST));
        m68k_regs.d[0] = m.moved;
    });
    for (uint32_t k = 0; k < 4; ++k)
        b.ram8(unit_record(0) + unit::CARGO + k, m.slots[k]);
    b.ram8(unit_record(0) + 20, 9);
    b.ram8(unit_record(0) + 21, 8);
    b.ram16(AI_DEST, static_cast<uint16_t>(m.dest_row << 8 | 6));
    b.ram32(AI_UNIT, unit_record(0));
    b.ram32(0xFFCD0C, unit_record(0));
    m68k_regs.a[0] = unit_record(0);
}

TEST_F(TransportDiff, MovesWithUnloading)
{
    const MoveAndUnload cases[] = {
        {0x01D2E0, 0xFF, 1, true, {1, 2, 3, 0xFF}},   {0x01D2E0, 5, 0, true, {1, 2, 3, 0xFF}},
        {0x01D2E0, 5, 1, true, {1, 0x40, 3, 2}},      {0x01D2E0, 5, 1, true, {0xFF, 0xFF, 0xFF, 1}},
        {0x01D5C0, 0xFF, 1, true, {1, 2, 3, 0xFF}},   {0x01D5C0, 5, 0, true, {1, 2, 3, 0xFF}},
        {0x01D5C0, 5, 1, false, {1, 2, 3, 0xFF}},     {0x01D5C0, 5, 1, true, {1, 0x40, 3, 2}},
        {0x01D5C0, 5, 1, true, {0xC1, 0xFF, 0xFF, 3}}, {0x01D5C0, 8, 1, true, {1, 2, 3, 0xFF}},
    };
    std::map<uint32_t, int> calls;
    for (const MoveAndUnload& m : cases)
        EXPECT_TRUE(agrees(m.entry, [&m, &calls](GuestBench& b) { unloading_world(b, m, calls); }))
            << std::hex << m.entry << " " << int(m.dest_row) << " " << int(m.moved) << " " << m.arrives;
    EXPECT_GT(calls[0x00C246], 0);
    EXPECT_EQ(calls[0x00C246] % 2, 0);
}

TEST_F(TransportDiff, UnloadingPass)
{
    struct Case {
        uint16_t capacity;
        uint8_t flags24, flags25, aboard, variant;
    };
    const Case cases[] = {{0x2012, 0x04, 0, 0, 1}, {0x2012, 0x04, 0, 0, 0}, {0x2012, 0x04, 0, 1, 1},
                          {0x2012, 0x04, 0, 2, 1}, {0x0012, 0x04, 0, 1, 1}, {0x2010, 0x04, 0, 2, 1},
                          {0x2002, 0x04, 0, 2, 1}, {0x2012, 0x04, 2, 2, 1}, {0x2012, 0x00, 0, 2, 1}};
    std::map<uint32_t, int> calls;
    for (const Case& c : cases)
        EXPECT_TRUE(agrees(0x01D43A, [&c, &calls](GuestBench& b) {
            static const MoveAndUnload arrive{0x01D5C0, 0, 1, true, {0xFF, 0xFF, 0xFF, 0xFF}};
            unloading_world(b, arrive, calls);
            UnitType t;
            t.move_points = 3;
            t.movement_class = 1;
            t.capacity = c.capacity;
            t.flags24 = c.flags24;
            t.flags25 = c.flags25;
            ASSERT_TRUE(b.rom().unit_type(13, t));
            put_unit(b, 0, 5, 5, 13, 0, c.aboard ? 0x25 : 0x05);
            cargo(b, 0xFF, 0xFF, 0xFF, 0xFF);
            for (uint8_t k = 0; k < c.aboard; ++k)
                b.ram8(unit_record(0) + unit::CARGO + k, static_cast<uint8_t>(2 + k));
            b.ram8(AI_SLOT_COUNT, 1);
            b.ram8(AI_PASS_VARIANT, c.variant);
            b.ram8(AI_ENEMY, 1);
            ASSERT_TRUE(b.rom().pattern(0x020776, 16, [](uint32_t) { return 3; }));
        })) << std::hex << c.capacity << " " << int(c.aboard) << " " << int(c.variant);
    // Both legs moved on both sides: the executor for the empty one, the move for the loaded.
    for (uint32_t callee : {0x01EF38u, 0x00AB34u, 0x01FA56u})
        EXPECT_GT(calls[callee], 0) << std::hex << callee;
}

// The pass into the enemy's reach over one unit (slot 4) with an enemy unit near: a type with
// +25 set, carriers with room for class 2, empty and loaded, an unarmed unit with the threat
// level 0 and 1, the armed class-5 type, kinds 18 and 29, and no enemy in counting reach. The
// move toward the cell and the placing stand in; the contact unloading runs on both sides.
TEST_F(TransportDiff, PassIntoTheEnemyReach)
{
    enum : uint16_t { T_FLAGGED = 14, T_ROOMY = 15, T_KIND18 = 16, T_KIND29 = 17 };
    struct Case {
        uint16_t type;
        uint8_t status, threat;
        bool enemy;
    };
    const Case cases[] = {{T_FLAGGED, 0x05, 0, true},  {T_ROOMY, 0x25, 0, true},   {TD_CARRIER, 0x05, 0, true},
                          {TD_CARRIER, 0x25, 0, true},  {TD_CLASS1, 0x05, 0, true},  {TD_CLASS1, 0x05, 1, true},
                          {TD_ARMED5, 0x05, 1, true},   {T_KIND18, 0x05, 0, true},  {T_KIND29, 0x05, 0, true},
                          {TD_CLASS1, 0x05, 0, false}};
    std::map<uint32_t, int> calls;
    for (const Case& c : cases)
        EXPECT_TRUE(agrees(0x01DA42, [&c, &calls](GuestBench& b) {
            UnitType t;
            t.move_points = 3;
            t.movement_class = 1;
            t.flags25 = 0x04;
            ASSERT_TRUE(b.rom().unit_type(T_FLAGGED, t));
            t.flags25 = 0;
            t.capacity = 0x2008;
            ASSERT_TRUE(b.rom().unit_type(T_ROOMY, t));
            t.capacity = 0;
            t.kind = 18;
            ASSERT_TRUE(b.rom().unit_type(T_KIND18, t));
            t.kind = 29;
            ASSERT_TRUE(b.rom().unit_type(T_KIND29, t));
            for (uint32_t callee : {0x01B0B4u, 0x00C246u, 0x0204D0u, 0x009EE4u, 0x009F0Au})
                b.stand_in(callee, [callee, &calls] { ++calls[callee]; });
            put_unit(b, 4, 5, 8, c.type, 0, c.status, 20);
            b.ram8(unit_record(4) + 6, 3); // ammunition
            for (uint32_t k = 0; k < 4; ++k)
                b.ram8(unit_record(4) + unit::CARGO + k, k == 0 ? 2 : 0xFF);
            put_unit(b, 32, 5, 11, TD_CLASS1, 1);
            if (!c.enemy)
                b.ram8(unit_record(32), 0xFF);
            b.ram32(army_record(1) + army::FIRST_UNIT, unit_record(32));
            b.ram8(army_record(1) + army::SLOT_COUNT, 1);
            b.ram8(0xFF085A, c.threat);
            b.ram8(AI_SLOT_COUNT, 5);
            b.ram8(AI_PASS_VARIANT, 1);
            ASSERT_TRUE(b.rom().pattern(0x020776, 16, [](uint32_t) { return 3; }));
        })) << c.type << " " << std::hex << int(c.status) << " " << int(c.threat) << " " << c.enemy;
    EXPECT_GT(calls[0x01B0B4], 0);
    EXPECT_EQ(calls[0x01B0B4] % 2, 0);
}

TEST_F(TransportDiff, ThreatMaximumAndEnemyBaseScores)
{
    EXPECT_TRUE(agrees(0x01DD18, [](GuestBench& b) {
        b.ram8(SCORE_MAP + cell(5, 9), 4);
        b.ram8(SCORE_MAP + cell(6, 6), 9);
        b.ram8(SCORE_MAP + cell(7, 7), 9);
        b.ram8(SCORE_MAP + cell(40, 40), 200); // beyond the reach
    }));
    EXPECT_TRUE(agrees(0x01DD18));
    EXPECT_TRUE(agrees(0x01D500));
}

TEST_F(TransportDiff, EnemyReachCountMap)
{
    struct Case {
        uint8_t base_row, base_column;
    };
    // Bases 12 or more, 9-11, 3-8 and 0-2 apart.
    const Case cases[] = {{2, 14}, {2, 12}, {2, 8}, {2, 3}};
    for (const Case& c : cases)
        EXPECT_TRUE(agrees(0x01DB5A, [c](GuestBench& b) {
            b.ram8(AI_ENEMY_ROW, c.base_row);
            b.ram8(AI_ENEMY_COLUMN, c.base_column);
            put_unit(b, 40, 8, 8, TD_CARRIER, 1);
            put_unit(b, 41, 9, 9, TD_CLASS1, 1, 0x05, 20, 0x80); // hidden
            put_unit(b, 42, 3, 9, TD_CLASS5, 1);
            put_unit(b, 43, 3, 12, TD_CLASS5, 2);                // another army
            put_unit(b, 255, 12, 12, TD_CLASS1, 1);
        })) << int(c.base_column);
}

TEST_F(TransportDiff, UnloadingDraws)
{
    // The carrier at (5, 5): its neighbours (6, 5) walled, (5, 4) hill, (4, 5) held by a unit.
    for (uint32_t seed : {0x31415926u, 0x00000001u, 0x2A6D365Au, 0xDEADBEEFu, 0x12345678u}) {
        auto prepare = [seed](GuestBench& b) {
            b.ram32(RANDOM_SEED, seed);
            put_unit(b, 40, 4, 5, TD_CLASS1, 1);
            b.ram16(unit_record(0) + 20, 0x0505);
            m68k_regs.d[3] = 0;
        };
        EXPECT_TRUE(agrees(0x01D056, prepare)) << seed;
        EXPECT_TRUE(agrees(0x01D022, prepare)) << seed;
    }
    // No neighbour acceptable: the carrier on a plain cell ringed by walls.
    EXPECT_TRUE(agrees(0x01D056, [](GuestBench& b) {
        for (int r = 4; r <= 6; ++r)
            for (int c = 4; c <= 6; ++c)
                b.ram8(MAP_CELLS + cell(r, c), (r == 5 && c == 5) ? 1 : 0);
        m68k_regs.d[3] = 0;
    }));
    // The cell test on its own: reached or not, set-down ground or not, free or held.
    for (uint32_t occupant : {0xFFFFu, 0x0001u})
        for (int column : {4, 6, 7})
            EXPECT_TRUE(agrees(0x01D1F2, [occupant, column](GuestBench& b) {
                reach_square(b);
                m68k_regs.d[2] = 5;
                m68k_regs.d[1] = static_cast<uint32_t>(column);
                m68k_regs.d[3] = cell(5, column);
                m68k_regs.d[4] = occupant;
                b.ram16(REACH_START_ROW, 0x0505);
                b.ram16(REACH_POINTS, 1);
                reach_square(b);
            })) << occupant << " " << column;
}

TEST_F(TransportDiff, SitesWithinThreeMovesAndCarrierCells)
{
    // Terrain classes: code 2 a site of army 15, code 3 one of army 0, the rest no site.
    struct Site {
        int row, column;
        uint8_t code;
    };
    const std::vector<std::vector<Site>> maps = {{}, {{5, 12, 2}}, {{5, 7, 3}}, {{5, 7, 3}, {6, 8, 2}}, {{20, 20, 2}}};
    for (const auto& sites : maps)
        EXPECT_TRUE(agrees(0x01B242, [&sites](GuestBench& b) {
            for (const Site& s : sites)
                b.ram8(MAP_CELLS + cell(s.row, s.column), s.code);
            m68k_regs.a[0] = unit_record(1);
            m68k_regs.a[6] = unit_type_record(TD_CLASS1);
        })) << sites.size();
    // Carriers of the army on boarding-target cells, with points left below, at and above three
    // moves of their type.
    for (uint8_t supply : {8, 9, 10, 30})
        EXPECT_TRUE(agrees(0x01B2FA, [supply](GuestBench& b) {
            put_unit(b, 5, 6, 7, TD_CARRIER, 0, 0x05, supply);
            put_unit(b, 6, 3, 4, TD_CARRIER, 0, 0x05, 20);
            b.stand_in(0x0193E2, [&b] {
                reach_square(b);
                b.ram8(CELL_FLAGS + cell(6, 7), 0x42);
                b.ram8(CELL_FLAGS + cell(3, 4), 0x42);
            });
            m68k_regs.a[0] = unit_record(1);
            m68k_regs.a[6] = unit_type_record(TD_CLASS1);
        })) << int(supply);
}

// The board-carrier pass over one unit beside a carrier of its army, along each boarding test
// and both sides of it: the mark, the capture flag near and far (a site in reach or not), +25
// bit 1, kind 29, class 5 on terrain $40 and on a cell the enemy reaches or not, the home
// distance 9 and 10, the capacity and the cargo bit; the move ended short or on the carrier, and
// the long-range variant. The moves and the boarding stand in.
TEST_F(TransportDiff, BoardCarrierPass)
{
    enum : uint16_t { T_CAPTURE = 14, T_BIT1 = 15, T_KIND29 = 16, T_ROOMY = 17 };
    struct Case {
        uint16_t type;
        uint8_t row, column, mark, status, terrain, variant, moved;
        uint8_t site_row; // a class-2 site there (column 12), 0: none
    };
    const Case cases[] = {
        {TD_CLASS1, 2, 8, 5, 0x05, 0, 0, 1, 0},   {TD_CLASS1, 2, 8, 5, 0x05, 0, 0, 0, 0},
        {TD_CLASS1, 2, 8, 5, 0x05, 0, 1, 1, 0},   {T_CAPTURE, 2, 4, 0, 0x05, 0, 0, 1, 0},
        {T_CAPTURE, 2, 8, 0, 0x05, 0, 0, 1, 0},  {T_CAPTURE, 2, 8, 0, 0x05, 0, 0, 1, 3},
        {TD_CLASS1, 2, 4, 0, 0x05, 0, 0, 1, 0},   {T_BIT1, 2, 8, 0, 0x05, 0, 0, 1, 0},
        {T_KIND29, 2, 8, 0, 0x05, 0, 0, 1, 0},   {TD_CLASS5, 2, 8, 0, 0x05, 0x40, 0, 1, 0},
        {TD_CLASS5, 9, 11, 0, 0x05, 0, 0, 1, 0},  {TD_CLASS5, 2, 8, 0, 0x05, 0, 0, 1, 0},
        {TD_CLASS1, 2, 12, 0, 0x05, 0, 0, 1, 0},  {TD_CLASS1, 2, 11, 0, 0x05, 0, 0, 1, 0},
        {T_ROOMY, 2, 8, 0, 0x05, 0, 0, 1, 0},    {T_ROOMY, 2, 8, 0, 0x25, 0, 0, 1, 0},
    };
    int sent = 0;
    for (const Case& c : cases)
        EXPECT_TRUE(agrees(0x01B136, [&c, &sent](GuestBench& b) {
            UnitType t;
            t.move_points = 3;
            t.movement_class = 1;
            t.flags24 = 1 << 5;
            t.flags25 = 0x01;
            ASSERT_TRUE(b.rom().unit_type(T_CAPTURE, t));
            t.flags25 = 0x02;
            ASSERT_TRUE(b.rom().unit_type(T_BIT1, t));
            t.flags25 = 0;
            t.kind = 29;
            ASSERT_TRUE(b.rom().unit_type(T_KIND29, t));
            t.kind = 1;
            t.capacity = 0x0008;
            ASSERT_TRUE(b.rom().unit_type(T_ROOMY, t));
            b.stand_in(0x01FA56, [&c] { m68k_regs.d[0] = c.moved; });
            b.stand_in(0x01E4E8, [&c] { m68k_regs.d[0] = c.terrain; });
            b.stand_in(0x01EE6E, [&sent] { ++sent; }); // the action opened
            for (uint32_t callee : {0x00BFC6u, 0x0204D0u, 0x01EF38u, 0x009EE4u, 0x009F0Au})
                b.stand_in(callee, nullptr);
            // The reach: the square model, the carrier's cell a boarding target.
            b.stand_in(0x0193E2, [&b, &c] {
                reach_square(b);
                b.ram8(CELL_FLAGS + cell(c.row, c.column + 2), 0x43);
            });
            put_unit(b, 4, c.row, c.column, c.type, 0, c.status);
            b.ram8(unit_record(4) + ai_unit::MISSION, c.mark);
            put_unit(b, 5, c.row, static_cast<uint8_t>(c.column + 2), TD_CARRIER, 0, 0x05, 30);
            put_unit(b, 32, 9, 13, TD_CLASS1, 1); // the nearest enemy army's unit
            b.ram32(army_record(1) + army::FIRST_UNIT, unit_record(32));
            b.ram8(army_record(1) + army::SLOT_COUNT, 1);
            if (c.site_row)
                b.ram8(MAP_CELLS + cell(c.site_row, 12), 2);
            b.ram8(AI_SLOT_COUNT, 6);
            b.ram16(AI_TRANSPORT_ROW, 0x0200);
            b.ram8(AI_PASS_VARIANT, c.variant);
        })) << c.type << " " << int(c.row) << "," << int(c.column);
    // Each side opened the action for the same units: the marked three, the far capture unit
    // without a site, class 5 on a quiet cell, 9 from home, the carrying one with room.
    EXPECT_EQ(sent % 2, 0);
    EXPECT_GE(sent, 2 * 7) << sent;
}

TEST_F(TransportDiff, TargetAndHomeCellScores)
{
    // Class-2 ground (code 2): near the target, beyond the 30-point reach, under a unit, and at
    // hex distances 0, 5 and 6 from the home cell (2, 2).
    struct Ground {
        int row, column;
    };
    const Ground grounds[] = {{5, 7}, {6, 8}, {50, 50}, {9, 9}, {2, 2}, {2, 7}, {2, 8}, {7, 2}, {8, 2}};
    auto ground = [&grounds](GuestBench& b) {
        for (const Ground& g : grounds)
            b.ram8(MAP_CELLS + cell(g.row, g.column), 2);
        put_unit(b, 40, 9, 9, TD_CLASS1, 1);
    };
    for (uint32_t seed : {0x31415926u, 0x2A6D365Au, 0xDEADBEEFu})
        EXPECT_TRUE(agrees(0x01CCEC, [&ground, seed](GuestBench& b) {
            ground(b);
            b.ram32(RANDOM_SEED, seed);
            b.ram16(unit_record(0) + 20, 0x0507);
        })) << seed;
    EXPECT_TRUE(agrees(0x01CD8E, ground));
    // Class-1 ground (hills, code 3) at 0, 3, 9 and 10 points from home; the transport's own
    // cell 250 when it scores.
    for (uint16_t transport_cell : {0x0504, 0x0202, 0x0505})
        EXPECT_TRUE(agrees(0x01D22C, [&ground, transport_cell](GuestBench& b) {
            ground(b);
            for (auto [r, c] : {std::pair{2, 2}, {2, 11}, {2, 12}})
                b.ram8(MAP_CELLS + cell(r, c), 3);
            b.ram16(unit_record(0), transport_cell);
            m68k_regs.a[0] = unit_record(0);
        })) << transport_cell;
    EXPECT_TRUE(agrees(0x01CD8E, [&ground](GuestBench& b) {
        ground(b);
        b.ram8(AI_HOME_ROW, 8);
        b.ram8(AI_HOME_COLUMN, 8);
    }));
}

TEST_F(TransportDiff, HomeBaseScores)
{
    // The transport's own reach everywhere, then with the home cell spent 240 (the bonus wraps),
    // cells near home unreached, and a far home cell.
    auto transport = [](GuestBench& b) {
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(TD_CARRIER);
    };
    EXPECT_TRUE(agrees(0x01D54A, transport));
    EXPECT_TRUE(agrees(0x01D54A, [&transport](GuestBench& b) {
        transport(b);
        b.stand_in(0x0193E2, [&b] {
            reach_square(b);
            b.ram8(SPENT_MAP + cell(2, 2), 240);
            b.ram8(SPENT_MAP + cell(2, 3), 0xFF);
            b.ram8(SPENT_MAP + cell(3, 2), 231);
        });
    }));
    EXPECT_TRUE(agrees(0x01D54A, [&transport](GuestBench& b) {
        transport(b);
        b.ram8(AI_HOME_ROW, 60);
        b.ram8(AI_HOME_COLUMN, 1);
    }));
}

// The pick-up pass: the transport (slot 0, classes 1 and 5) empty, with a kind full, with no
// room left, and a type with room for class 2 too; a waiting unit in reach or none; both
// variants. The board-carrier pass runs whole on both sides; the moves stand in.
TEST_F(TransportDiff, PickupPass)
{
    struct Case {
        uint16_t capacity;
        uint8_t aboard, mark, variant;
    };
    const Case cases[] = {{0x2001, 0, 5, 0}, {0x2001, 0, 5, 1}, {0x2001, 0, 0, 0}, {0x1001, 1, 5, 0},
                          {0x2001, 2, 5, 0}, {0x2009, 0, 5, 0}, {0x0E00, 0, 5, 0}};
    int moved = 0;
    for (const Case& c : cases)
        EXPECT_TRUE(agrees(0x01B3B8, [&c, &moved](GuestBench& b) {
            UnitType t;
            t.move_points = 3;
            t.movement_class = 1;
            t.capacity = c.capacity;
            ASSERT_TRUE(b.rom().unit_type(13, t));
            ASSERT_TRUE(b.rom().be32(0x01BC06, 0x0E1000));
            ASSERT_TRUE(b.rom().pattern(0x0E1000, 256, [](uint32_t code) { return code == 3 ? 0 : 1; }));
            b.stand_in(0x01FA56, [&moved] {
                ++moved;
                m68k_regs.d[0] = 0;
            });
            for (uint32_t callee : {0x00BFC6u, 0x0204D0u, 0x01EF38u, 0x009EE4u, 0x009F0Au})
                b.stand_in(callee, nullptr);
            put_unit(b, 0, 5, 5, 13, 0);
            cargo(b, 0xFF, 0xFF, 0xFF, 0xFF);
            for (uint8_t k = 0; k < c.aboard; ++k)
                b.ram8(unit_record(0) + unit::CARGO + k, static_cast<uint8_t>(2 + k));
            put_unit(b, 4, 5, 9, TD_CLASS5, 0, 0x05);
            b.ram8(unit_record(4) + ai_unit::MISSION, c.mark);
            b.ram8(AI_SLOT_COUNT, 5);
            b.ram16(AI_TRANSPORT_ROW, 0x0200);
            b.ram8(AI_PASS_VARIANT, c.variant);
        })) << std::hex << c.capacity << " " << int(c.aboard) << " " << int(c.mark) << " " << int(c.variant);
    EXPECT_GT(moved, 0);
    EXPECT_EQ(moved % 2, 0);
}

TEST_F(TransportDiff, PickupCellScores)
{
    // The permission row of the transport type (the long at $01BC06) open but on hills (code 3).
    // Waiting units of class 5 (board mark 5) around the transport at (5, 5), strength 5: one
    // weaker, one as strong, one stronger, one aboard, one without the mark, one with few points
    // left; a hill cell closed to the transport.
    struct Waiter {
        unsigned slot;
        uint8_t row, column, status, supply, mark;
    };
    const Waiter waiters[] = {{4, 5, 9, 0x04, 20, 5}, {5, 8, 5, 0x05, 20, 5}, {6, 2, 2, 0x06, 20, 5},
                              {7, 9, 9, 0x15, 20, 5}, {8, 3, 8, 0x05, 20, 4}, {9, 7, 7, 0x05, 1, 5}};
    for (uint8_t slots : {4, 10})
        EXPECT_TRUE(agrees(0x01B438, [&waiters, slots](GuestBench& b) {
            ASSERT_TRUE(b.rom().be32(0x01BC06, 0x0E1000));
            ASSERT_TRUE(b.rom().pattern(0x0E1000, 256, [](uint32_t code) { return code == 3 ? 0 : 1; }));
            for (const Waiter& w : waiters) {
                put_unit(b, w.slot, w.row, w.column, TD_CLASS5, 0, w.status, w.supply);
                b.ram8(unit_record(w.slot) + ai_unit::MISSION, w.mark);
            }
            b.ram8(MAP_CELLS + cell(6, 8), 3);
            b.ram8(AI_SLOT_COUNT, slots);
        })) << int(slots);
}

} // namespace
