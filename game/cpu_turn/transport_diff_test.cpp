// The cargo, slot and weapon tests, the threat maximum and the enemy-base scoring against
// reference 68000 programs written from their descriptions: agreement access by access on a
// small world, along each loop and both sides of each branch.
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/reference_programs.h"
#include "game/cpu_turn/transport_reference_programs.h"

namespace {

using namespace cpu_turn_test;

enum : uint16_t { T_CARRIER = 1, T_CLASS1 = 2, T_CLASS5 = 3, T_ARMED5 = 4 };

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

void world(GuestBench& b)
{
    UnitType t;
    t.move_points = 3;
    t.movement_class = 1;
    t.capacity = 0x2001;
    ASSERT_TRUE(b.rom().unit_type(T_CARRIER, t));
    t.capacity = 0;
    t.flags24 = 1 << 5;
    ASSERT_TRUE(b.rom().unit_type(T_CLASS1, t));
    t.flags24 = 5 << 5;
    ASSERT_TRUE(b.rom().unit_type(T_CLASS5, t));
    t.weapons = {0, 0, 2, 0};
    ASSERT_TRUE(b.rom().unit_type(T_ARMED5, t));
    Weapon w;
    w.effect = {25, 0, 0, 0, 0};
    ASSERT_TRUE(b.rom().weapon(2, w));
    for (int i = 0; i < 256; ++i)
        b.ram8(unit_record(static_cast<unsigned>(i)), 0xFF);
    put_unit(b, 0, 5, 5, T_CARRIER, 0);
    put_unit(b, 1, 5, 5, T_CLASS1, 0, 0x15);
    put_unit(b, 2, 5, 5, T_CLASS5, 0, 0x15);
    put_unit(b, 3, 5, 5, T_ARMED5, 0, 0x15);
    b.ram8(AI_ARMY, 0);
    b.ram32(AI_FIRST_UNIT, unit_record(0));
    b.ram8(AI_SLOT_COUNT, 4);
    b.ram32(AI_UNIT, unit_record(0));
    b.ram32(AI_UNIT_TYPE, unit_type_record(T_CARRIER));
    b.ram8(AI_ENEMY, 1);
    b.ram16(AI_ENEMY_ROW, 0x0A0C);
    b.stand_in(0x0193E2, [&b] { reach_square(b); });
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

TEST_F(TransportDiff, WeaponWords)
{
    for (uint16_t type : {T_CLASS1, T_ARMED5})
        EXPECT_TRUE(agrees(0x01DE5C, [type](GuestBench&) { m68k_regs.a[6] = unit_type_record(type); })) << type;
    for (uint32_t index : {0u, 2u, 0xFFFF0002u})
        EXPECT_TRUE(agrees(0x01DE7A, [index](GuestBench&) { m68k_regs.d[0] = index; })) << index;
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

} // namespace
