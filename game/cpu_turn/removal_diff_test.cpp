// The second pass group against reference 68000 programs written from the routines' steps,
// assembled at their addresses: agreement access by access on a small world, along the walks,
// the table look-ups and the branches. The routines they call from other parts of the turn run
// as the same small models on both sides.
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/removal_reference_programs.h"
#include "game/cpu_turn/removal_routines.h"

#include <cstdlib>

namespace {

using namespace cpu_turn_test;
using namespace removal_ram;

enum : uint16_t { T_SITED = 1, T_LOW = 2, T_TARGETLESS = 3, T_HELD = 4, T_OTHER = 5 };
constexpr uint32_t LISTS = 0x0E0000;

uint8_t read8(uint32_t a) { return m68k_read8(a & 0xFFFFFF); }

int hex_steps(int r1, int c1, int r2, int c2)
{
    int xa = 2 * c1 + (r1 & 1), xb = 2 * c2 + (r2 & 1);
    int dy = std::abs(r1 - r2), dx = std::abs(xa - xb);
    return dy >= dx ? dy : (dx + dy) / 2;
}

// The callees from other parts of the turn, as small deterministic models on both sides.
void models(GuestBench& b)
{
    auto& d = m68k_regs.d;
    auto& a = m68k_regs.a;
    auto type_of = [](uint32_t unit) { return unit_type_record(m68k_read16((unit & 0xFFFFFF) + unit::TYPE)); };
    b.stand_in(0x01F70A, [&d, &a] {
        uint32_t u = a[0] & 0xFFFFFF;
        d[0] = read8(u) >= 0xFE || (read8(u + unit::STATUS) & 0x90) ? 0 : 1;
    });
    b.stand_in(0x01F730, [&a, type_of] { a[6] = type_of(a[0]); });
    b.stand_in(0x01FAD0, [&a, type_of] {
        a[6] = type_of(a[0]);
        m68k_write32(CURRENT_UNIT, a[0]);
        m68k_write32(CURRENT_UNIT_TYPE, a[6]);
        for (uint32_t i = 0; i < 24; ++i)
            m68k_write8(UNIT_COPY + i, read8(a[0] + i));
    });
    b.stand_in(0x01EE6E, [&d, &a] {
        m68k_write8(AI_UNIT_INDEX, static_cast<uint8_t>(d[3]));
        m68k_write8(AI_ACTION, static_cast<uint8_t>(d[0]));
        m68k_write32(AI_UNIT, a[0]);
        m68k_write32(AI_UNIT_TYPE, a[6]);
        d[1] = 0;
    });
    b.stand_in(0x00E81C, [] {
        uint32_t u = m68k_read32(CURRENT_UNIT) & 0xFFFFFF;
        m68k_write8(u, 0xFF);
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t c = read8(u + unit::CARGO + k);
            if (!(c & 0x80))
                m68k_write8(unit_record(c), 0xFF);
        }
    });
    b.stand_in(0x01FB18, [] {
        uint32_t u = m68k_read32(AI_UNIT) & 0xFFFFFF;
        m68k_write16(AI_TARGET, read8(u + unit::COLUMN) == 9 ? 0x0506 : 0xFFFF);
    });
    // The reach: cells of codes other than 0 within `points` hex steps of the start.
    b.stand_in(0x01FA46, [] {
        int r = read8(REACH_START_ROW) & 0x3F, c = read8(REACH_START_COLUMN) & 0x3F;
        int points = m68k_read16(REACH_POINTS);
        for (int i = 0; i < 4096; ++i) {
            int steps = hex_steps(r, c, i / 64, i % 64);
            bool reached = steps <= points && read8(MAP_CELLS + static_cast<uint32_t>(i)) != 0;
            m68k_write8(SPENT_MAP + static_cast<uint32_t>(i), reached ? static_cast<uint8_t>(steps) : 0xFF);
            m68k_write8(CELL_FLAGS + static_cast<uint32_t>(i), reached && steps != 1 ? 0x41 : 0x00);
        }
    });
    auto feature = [](uint32_t code) { return code < 69 ? code + read8(GROUND_CONDITION) : 0; };
    b.stand_in(0x020226, [&d, feature] { d[0] = feature(d[0] & 0xFF); });
    b.stand_in(0x020214, [&d, feature] {
        d[2] = (d[2] & 0xFFFF0000u) | (d[2] & 0x3F);
        d[0] = feature(read8(MAP_CELLS + 64 * (d[2] & 0x3F) + (d[1] & 0x3F)));
    });
    b.stand_in(0x01FAA6, [&d] {
        int n = hex_steps(static_cast<int>(d[2] & 0x3F), static_cast<int>(d[1] & 0x3F), static_cast<int>(d[4] & 0x3F),
                          static_cast<int>(d[3] & 0x3F));
        d[0] = (d[0] & ~0xFFu) | static_cast<uint32_t>(n);
    });
    b.stand_in(0x00CA00, [&d, &a] { d[1] = read8(a[0]) == 13 ? 250 : 50; });
    b.stand_in(0x0204D0, [] {
        uint32_t u = m68k_read32(CURRENT_UNIT) & 0xFFFFFF;
        m68k_write8(u + unit::STATUS, read8(u + unit::STATUS) | 0x80);
    });
    b.stand_in(0x01FB08, [&d] {
        uint32_t seed = m68k_read32(RANDOM_SEED) * 41u + 7u;
        m68k_write32(RANDOM_SEED, seed);
        d[0] = seed >> 8;
    });
}

// Army 0 (home (2, 2)) with six units on a 16 x 16 map; army 1 with one.
void world(GuestBench& b)
{
    UnitType t;
    t.move_points = 5;
    t.movement_class = 1;
    t.full_strength = 8;
    t.kind = 3;
    t.flags25 = 0x08;
    ASSERT_TRUE(b.rom().unit_type(T_SITED, t));
    t.flags25 = 0x40;
    t.full_strength = 10;
    ASSERT_TRUE(b.rom().unit_type(T_LOW, t));
    t.flags25 = 0x00;
    t.kind = 4;
    t.boarding_column = 1; // site class 1
    ASSERT_TRUE(b.rom().unit_type(T_TARGETLESS, t));
    t.flags25 = 0x02;
    t.kind = 3;
    t.full_strength = 9;
    ASSERT_TRUE(b.rom().unit_type(T_HELD, t));
    t.kind = 2;
    t.boarding_column = 0;
    ASSERT_TRUE(b.rom().unit_type(T_OTHER, t));
    // Feature codes (equal to the cell codes under ground condition 0): 10 own class 2, 11 own
    // class 3, 12 code 7 of army 1, 13 own class 4 of value 250, 14 listed, $40 and $41 held.
    ASSERT_TRUE(b.rom().pattern(SITE_CODES, 100, [](uint32_t i) { return i == 12 ? 7 : (i >= 10 && i <= 13) ? 0 : 0xFF; }));
    ASSERT_TRUE(b.rom().pattern(TERRAIN_CLASSES, 0x60, [](uint32_t i) {
        return i == 10 ? 0x02 : i == 11 ? 0x03 : i == 12 ? 0x14 : i == 13 ? 0x04 : i == 14 ? 0x04 : 0xFF;
    }));
    for (uint32_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(b.rom().be32(SERVICE_SITE_LISTS + 4 * k, LISTS + 0x100 * k));
        ASSERT_TRUE(b.rom().be32(SUPPLY_SITE_LISTS + 4 * k, LISTS + 0x1000 + 0x100 * k));
    }
    ASSERT_TRUE(b.rom().pattern(LISTS, 0x200, [](uint32_t i) { return i == 14 || i == 0x100 + 11 ? 1 : 0; }));
    ASSERT_TRUE(b.rom().pattern(LISTS + 0x1000, 0x200, [](uint32_t i) { return i == 0x100 + 14 ? 1 : 0; }));
    ASSERT_TRUE(b.rom().pattern(HOLD_KINDS, 42, [](uint32_t i) { return i == 3 ? 1 : 0; }));
    for (int i = 0; i < 256; ++i)
        b.ram8(unit_record(static_cast<unsigned>(i)), 0xFF);
    b.ram_fill(MAP_CELLS, 4096, 0);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            b.ram8(MAP_CELLS + cell(r, c), 1);
    b.ram8(MAP_CELLS + cell(2, 9), 10);
    b.ram8(MAP_CELLS + cell(4, 4), 11);
    b.ram8(MAP_CELLS + cell(6, 12), 12);
    b.ram8(MAP_CELLS + cell(8, 3), 13);
    b.ram8(MAP_CELLS + cell(5, 9), 14);
    b.ram8(MAP_CELLS + cell(9, 9), 0x40);
    b.ram8(MAP_CELLS + cell(9, 10), 0x41);
    b.ram8(MAP_CELLS + cell(9, 11), 0x3F);
    put_unit(b, 0, 4, 4, T_SITED, 0, 0x06);
    put_unit(b, 1, 12, 12, T_LOW, 0, 0x04, 3);
    put_unit(b, 2, 5, 9, T_TARGETLESS, 0, 0x05, 2);
    put_unit(b, 3, 9, 9, T_HELD, 0, 0x05, 1);
    put_unit(b, 4, 9, 11, T_HELD, 0, 0x08, 1);
    put_unit(b, 5, 9, 10, T_OTHER, 0, 0x15);
    put_unit(b, 8, 3, 3, T_OTHER, 1);
    for (unsigned s : {0u, 1u, 3u, 4u})
        b.ram8(unit_record(s) + ai_unit::MISSION, MARK_WITHDRAWING);
    b.ram8(unit_record(0) + unit::CARGO, 5);
    b.ram8(AI_ARMY, 0);
    b.ram8(AI_HOME_ROW, 2);
    b.ram8(AI_HOME_COLUMN, 2);
    b.ram32(AI_FIRST_UNIT, unit_record(0));
    b.ram8(AI_SLOT_COUNT, 6);
    b.ram8(AI_ALLIANCE, 0x01);
    b.ram32(RANDOM_SEED, 0x31415926);
    models(b);
}

struct RemovalDiff : ::testing::Test {
    static std::unique_ptr<DiffHarness> harness;
    static void SetUpTestSuite()
    {
        if (!DiffHarness::available())
            return;
        harness = std::make_unique<DiffHarness>(removal_reference_pieces(),
                                                std::vector<RegistrationFn>{register_game_routines});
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
std::unique_ptr<DiffHarness> RemovalDiff::harness;

TEST_F(RemovalDiff, RemovalWalksAndReachTests)
{
    EXPECT_TRUE(agrees(0x01EA02));
    // Slot counts of 0 and 1: the first slot is examined all the same.
    for (uint8_t slots : {0, 1, 3})
        EXPECT_TRUE(agrees(0x01EA02, [slots](GuestBench& b) { b.ram8(AI_SLOT_COUNT, slots); }));
    for (uint32_t entry : {0x01EB48u, 0x01EBB2u})
        for (unsigned slot : {0u, 1u, 2u}) {
            EXPECT_TRUE(agrees(entry, [slot](GuestBench& b) {
                m68k_regs.a[0] = unit_record(slot);
                m68k_regs.a[6] = unit_type_record(b.peek16(unit_record(slot) + unit::TYPE));
            })) << std::hex << entry << " " << slot;
        }
}

TEST_F(RemovalDiff, SiteCount)
{
    for (unsigned slot : {0u, 1u, 2u, 8u})
        EXPECT_TRUE(agrees(0x0221A0, [slot](GuestBench&) { m68k_regs.a[0] = unit_record(slot); })) << slot;
    // Army 1 counts its own sites and the code-7 cell.
    EXPECT_TRUE(agrees(0x0221A0, [](GuestBench& b) {
        b.ram8(AI_ARMY, 1);
        m68k_regs.a[0] = unit_record(8);
    }));
}

TEST_F(RemovalDiff, HoldPass)
{
    for (uint8_t ground : {0, 1}) {
        EXPECT_TRUE(agrees(0x01E48C, [ground](GuestBench& b) { b.ram8(GROUND_CONDITION, ground); }));
        for (unsigned slot : {3u, 4u, 5u})
            EXPECT_TRUE(agrees(0x01E4E8, [ground, slot](GuestBench& b) {
                b.ram8(GROUND_CONDITION, ground);
                m68k_regs.a[0] = unit_record(slot);
            }));
    }
    EXPECT_TRUE(agrees(0x01E48C, [](GuestBench& b) { b.ram8(AI_SLOT_COUNT, 0); }));
    for (uint16_t t : {T_SITED, T_OTHER})
        EXPECT_TRUE(agrees(0x01E4D6, [t](GuestBench&) { m68k_regs.a[6] = unit_type_record(t); }));
}

TEST_F(RemovalDiff, MarkRelease)
{
    for (uint32_t seed : {0x31415926u, 0x00000001u, 0x12345678u, 0xFFFF0000u})
        EXPECT_TRUE(agrees(0x01E706, [seed](GuestBench& b) { b.ram32(RANDOM_SEED, seed); }));
    // Units moved onto the sites: full strength, a draw at half, above full.
    EXPECT_TRUE(agrees(0x01E706, [](GuestBench& b) {
        b.ram16(unit_record(1), 0x0509);
        b.ram16(unit_record(4), 0x0509);
        b.ram8(unit_record(4) + unit::STATUS, 0x0C);
        b.ram8(unit_record(0), 0xFE);
    }));
    // Strength at half and below: the draw against 8 and against 4, over many draws.
    for (uint32_t seed = 1; seed <= 40; ++seed)
        EXPECT_TRUE(agrees(0x01E706, [seed](GuestBench& b) {
            b.ram32(RANDOM_SEED, seed * 0x9E3779B9u);
            b.ram16(unit_record(1), 0x0509);
            b.ram16(unit_record(3), 0x0404);
            b.ram8(unit_record(3) + unit::STATUS, 0x05);
        })) << seed;
}

} // namespace
