// The combatant side set-up, the experience gain and its cap, and the cargo cut of a carrier.
#include "game/combat/combat_test_support.h"

namespace {

using namespace combat_test;

constexpr uint32_t SIDE = 0xFFD060;
constexpr uint32_t SELF = 0xFFB000;  // unit 0
constexpr uint32_t OTHER = 0xFFB018; // unit 1

struct Sides : CombatBench {
    // Own unit of type 1 on (2, 2) (terrain value 4, cover 10), strength byte `status`; the other
    // unit of type 2 (class `other_class`, defence 20) on (2, 3) (terrain value 6, cover 25).
    void fight(uint8_t status, uint8_t other_class, uint8_t shots_byte)
    {
        bench.rom().clear();
        Weapon w;
        w.kind = 17;
        w.effect = {60, 60, 60, 60, 60};
        w.shots_class0 = static_cast<uint8_t>(shots_byte >> 4);
        w.shots_other = static_cast<uint8_t>(shots_byte & 15);
        w.range = 1;
        w.initiative = 9;
        ASSERT_TRUE(bench.rom().weapon(3, w));
        UnitType a, t;
        t.target_class = other_class;
        t.defence_class0 = 20;
        ASSERT_TRUE(bench.rom().unit_type(1, a));
        ASSERT_TRUE(bench.rom().unit_type(2, t));
        unit(0, 1, 2, 2, {1, 1, 1, 1}, 45);
        bench.ram8(SELF + 4, status);
        unit(1, 2, 2, 3);
        cell(2, 2, 11, 4, 10);
        cell(2, 3, 12, 6, 25);
        weather(0);
        bench.ram_fill(SIDE, 32, 0xEE);
        m68k_regs.a[1] = SIDE;
        m68k_regs.a[2] = weapon_address(3);
        m68k_regs.a[3] = type_address(1);
        m68k_regs.a[4] = type_address(2);
        m68k_regs.a[5] = SELF;
        m68k_regs.a[6] = OTHER;
        m68k_regs.d[4] = 1;
        m68k_regs.d[6] = 0;
    }
    uint8_t at(int offset) const { return bench.peek8(SIDE + static_cast<uint32_t>(offset)); }
};

TEST_F(Sides, FiringSideTakesItsWeaponsFigures)
{
    // Class 2: base 60 + 45 / 10 = 64, 64 x 80 x 75 / 10000 = 38; shots from the low nibble.
    fight(0xA7, 2, 0x53);
    ASSERT_TRUE(bench.call(0x00DBAE));
    EXPECT_EQ(bench.peek32(SIDE), static_cast<uint32_t>(60 << 24 | 20 << 16 | 25 << 8 | model_hit_chance(60, 45, 0, 20, 25)));
    EXPECT_EQ(at(3), 38);
    EXPECT_EQ(at(4), 3);
    EXPECT_EQ(at(5), 7);
    EXPECT_EQ(at(6), 7);
    EXPECT_EQ(at(28), 7);
    EXPECT_EQ(at(7), 9);
    EXPECT_EQ(at(12), 4) << "the terrain of the side's own cell";
    EXPECT_EQ(at(13), 17);
    EXPECT_EQ(m68k_regs.d[6], 9u);
    for (int untouched : {8, 9, 10, 11, 14, 15, 29})
        EXPECT_EQ(at(untouched), 0xEE) << untouched;
    // Class 0: shots from the high nibble, no cover.
    fight(0xA7, 0, 0x53);
    ASSERT_TRUE(bench.call(0x00DBAE));
    EXPECT_EQ(at(4), 5);
    EXPECT_EQ(at(2), 0);
}

TEST_F(Sides, SilentSideKeepsDefenceAndCoverOnly)
{
    fight(0xF0, 2, 0x53);
    ASSERT_TRUE(bench.call(0x00DC22));
    EXPECT_EQ(bench.peek32(SIDE), static_cast<uint32_t>(20 << 16 | 25 << 8));
    for (int zero : {4, 5, 6, 7, 13, 28})
        EXPECT_EQ(at(zero), 0) << zero;
    EXPECT_EQ(at(12), 4);
    EXPECT_EQ(m68k_regs.d[6], 0u);
    fight(0x3B, 2, 0x53);
    ASSERT_TRUE(bench.call(0x00DC22));
    EXPECT_EQ(at(5), 11);
    EXPECT_EQ(at(6), 11);
    EXPECT_EQ(at(28), 11);
    EXPECT_EQ(m68k_regs.d[6], 11u);
}

struct Experience : CombatBench {
    static constexpr uint32_t OWN = 0xFFD060;
    static constexpr uint32_t THEIRS = 0xFFD080;
    // Own side: chance cX, strength sX, experience e; other side: chance cY, strength sY,
    // experience eY, strength left; own strength left `left`.
    uint8_t gain(uint8_t cx, uint8_t sx, uint8_t e, uint8_t left, uint8_t cy, uint8_t sy, uint8_t ey, uint8_t their_left)
    {
        unit(0, 1, 1, 1, {1, 1, 1, 1}, e);
        unit(1, 1, 1, 2, {1, 1, 1, 1}, ey);
        bench.ram8(SELF + 4, static_cast<uint8_t>(0xC0 | sx));
        bench.ram8(OTHER + 4, static_cast<uint8_t>(0x20 | sy));
        bench.ram8(OWN + 3, cx);
        bench.ram8(OWN + 6, left);
        bench.ram32(OWN + 8, SELF);
        bench.ram8(THEIRS + 3, cy);
        bench.ram8(THEIRS + 6, their_left);
        bench.ram32(THEIRS + 8, OTHER);
        m68k_regs.a[0] = OWN;
        m68k_regs.a[1] = THEIRS;
        m68k_regs.d[0] = 0x11111111;
        m68k_regs.d[1] = 0x22222222;
        EXPECT_TRUE(bench.call(0x00DF82));
        EXPECT_EQ(m68k_regs.d[0], 0x11111111u);
        EXPECT_EQ(m68k_regs.d[1], 0x22222222u);
        EXPECT_EQ(m68k_regs.a[2], SELF);
        EXPECT_EQ(m68k_regs.a[3], OTHER);
        return bench.peek8(SELF + 14);
    }
};

TEST_F(Experience, GainFromChancesExperienceAndHits)
{
    // The worked example: q = 0, v = 25, A = 100 / 8 = 12, B = 200 / 8 = 25 >> 1 = 12.
    EXPECT_EQ(gain(40, 8, 100, 8, 20, 10, 30, 6), 124);
    // A side that did not fire gains B only.
    EXPECT_EQ(gain(0, 8, 100, 8, 20, 10, 30, 6), 112);
    // A destroyed side gains nothing.
    EXPECT_EQ(gain(40, 8, 100, 0, 20, 10, 30, 6), 100);
    // A = 150 x 2 / 1 = 300 counts as 44; B = 2 x 100 / 1 >> 1 = 100.
    EXPECT_EQ(gain(1, 1, 0, 1, 100, 2, 80, 0), 144);
    // 240 + 20 carries past 255: 250, not 4.
    EXPECT_EQ(gain(0, 10, 240, 10, 40, 10, 0, 10), 250);
    // 250 + 0 stays 250; 245 + 4 gives 249.
    EXPECT_EQ(gain(0, 10, 250, 10, 0, 10, 0, 10), 250);
    EXPECT_EQ(gain(0, 10, 245, 10, 8, 10, 0, 10), 249);
}

TEST_F(Experience, CapKeepsAtMost250)
{
    struct Case {
        uint8_t before;
        bool carry;
        uint8_t after;
    } cases[] = {{4, true, 250}, {249, false, 249}, {250, false, 250}, {251, false, 250}, {255, false, 250}, {0, false, 0}};
    for (const Case& c : cases) {
        bench.ram8(SELF + 14, c.before);
        m68k_regs.a[2] = SELF;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_C) | (c.carry ? SR_C : 0));
        ASSERT_TRUE(bench.call_keeping(0x00DFF8, {"", "", {}}));
        EXPECT_EQ(bench.peek8(SELF + 14), c.after) << int(c.before) << " " << c.carry;
    }
}

struct Cargo : CombatBench {
    // Army 2's units from unit 10; type 1 of full strength `full` (+25 `flags`).
    void carrier_type(uint8_t full, uint8_t flags = 0)
    {
        bench.rom().clear();
        UnitType t;
        t.full_strength = full;
        t.flags25 = flags;
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        bench.ram32(0xFFC800 + 2 * 32 + 4, unit_address(10));
    }
    // Army unit `k` (unit 10 + k) with strength `s`, carrying the army units `cargo`.
    void member(int k, uint8_t s, std::array<uint8_t, 4> cargo = {0xFF, 0xFF, 0xFF, 0xFF})
    {
        unit(10 + k, 1, 5, 5);
        uint32_t a = unit_address(10 + k);
        bool carries = cargo[0] != 0xFF || cargo[1] != 0xFF || cargo[2] != 0xFF || cargo[3] != 0xFF;
        bench.ram8(a + 4, static_cast<uint8_t>((carries ? 0x20 : 0) | 0x40 | s));
        for (uint32_t i = 0; i < 4; ++i)
            bench.ram8(a + 10 + i, cargo[i]);
        bench.ram8(a + 15, 2);
    }
    uint8_t strength(int k) const { return bench.peek8(unit_address(10 + k) + 4) & 0x0F; }
    uint8_t row(int k) const { return bench.peek8(unit_address(10 + k)); }
    uint8_t cut(int k, uint8_t d0)
    {
        m68k_regs.a[0] = unit_address(10 + k);
        m68k_regs.d[0] = 0xABCDEF00u | d0;
        EXPECT_TRUE(bench.call(0x00E012));
        EXPECT_EQ(m68k_regs.a[0], unit_address(10 + k));
        EXPECT_EQ(m68k_regs.d[0] & 0xFFFFFF00u, 0xABCDEF00u);
        return static_cast<uint8_t>(m68k_regs.d[0]);
    }
};

TEST_F(Cargo, SmallCarrierHoldsTwiceItsStrength)
{
    carrier_type(8);
    member(0, 3, {1, 0xFF, 2, 0x80});
    member(1, 5);
    member(2, 7);
    EXPECT_EQ(cut(0, 3), 6);
    EXPECT_EQ(strength(1), 5);
    EXPECT_EQ(strength(2), 6);
    EXPECT_EQ(bench.peek8(unit_address(12) + 4) & 0xF0, 0x40) << "flags kept";
    EXPECT_EQ(row(2), 5);
}

TEST_F(Cargo, CapacityDoublesOnlyForSmallOrFlaggedTypes)
{
    struct Case {
        uint8_t full, flags, d0_after, cargo_after;
    } cases[] = {{10, 0, 3, 3}, {9, 0, 6, 6}, {15, 0x10, 6, 6}, {15, 0xEF, 3, 3}};
    for (const Case& c : cases) {
        carrier_type(c.full, c.flags);
        member(0, 3, {1, 0xFF, 0xFF, 0xFF});
        member(1, 9);
        EXPECT_EQ(cut(0, 3), c.d0_after) << int(c.full);
        EXPECT_EQ(strength(1), c.cargo_after) << int(c.full);
    }
}

TEST_F(Cargo, DestroyedCarrierDestroysEveryLevel)
{
    carrier_type(12);
    member(0, 0, {1, 2, 0xFF, 0xFF});
    member(1, 4, {3, 0xFF, 0xFF, 0xFF});
    member(2, 0);
    member(3, 2);
    EXPECT_EQ(cut(0, 0), 0);
    for (int k : {1, 3}) {
        EXPECT_EQ(strength(k), 0) << k;
        EXPECT_EQ(row(k), 0xFF) << k;
    }
    EXPECT_EQ(row(2), 5) << "a carried unit already at 0 is left alone";
    EXPECT_EQ(bench.peek8(unit_address(10) + 10), 1) << "the carrier's slots are kept";
}

TEST_F(Cargo, NoCargoBitNothingHappens)
{
    carrier_type(8);
    member(0, 3);
    bench.ram8(unit_address(10) + 10, 1);
    member(1, 9);
    EXPECT_EQ(cut(0, 3), 3);
    EXPECT_EQ(strength(1), 9);
}

TEST_F(Cargo, InnerCarrierDoublingCarriesOver)
{
    // Carrier (full 12) cut to 2; its first cargo (small, strength 5, carrying one) is cut to 2
    // and doubles D0 to 4, so the next slot's unit of strength 4 is kept.
    carrier_type(12);
    member(0, 2, {1, 2, 0xFF, 0xFF});
    member(1, 5, {3, 0xFF, 0xFF, 0xFF});
    member(2, 4);
    member(3, 1);
    bench.rom().clear();
    UnitType big, small;
    big.full_strength = 12;
    small.full_strength = 8;
    ASSERT_TRUE(bench.rom().unit_type(1, big));
    ASSERT_TRUE(bench.rom().unit_type(2, small));
    bench.ram16(unit_address(11) + 2, 2);
    EXPECT_EQ(cut(0, 2), 4);
    EXPECT_EQ(strength(1), 2);
    EXPECT_EQ(strength(2), 4);
    EXPECT_EQ(strength(3), 1);
}

} // namespace
