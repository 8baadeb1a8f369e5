// The firing step with fixed random draws: hits against the hit chance, the other side's strength
// left, and in the full battle display the figure marks and the effect objects.
#include <vector>

#include "game/combat/combat_test_support.h"

namespace {

using namespace combat_test;

constexpr uint32_t SIDE0 = 0xFFD060;
constexpr uint32_t SIDE1 = 0xFFD080;
constexpr uint32_t FIG0 = 0xFFD100, FIG1 = 0xFFD380, FX0 = 0xFFD600, FX1 = 0xFFDB00;
constexpr uint32_t HANDLERS = 0x015F08;

struct Fire : CombatBench {
    std::vector<uint16_t> draws; // the random words, r = word mod 100
    size_t drawn = 0;

    void SetUp() override
    {
        CombatBench::SetUp();
        bench.ram_fill(0xFFD000, 0x1000, 0);
        // stand-in: the random draws are the case's
        bench.stand_in(0x005AF4, [this] {
            uint16_t w = drawn < draws.size() ? draws[drawn] : 99;
            ++drawn;
            bench.ram16(0xFF0022, w);
            m68k_regs.d[0] = 0xDEAD0000u | w;
        });
        std::vector<uint32_t> handlers;
        for (uint32_t k = 0; k < 8; ++k)
            handlers.push_back(0x070000 + 0x100 * k);
        ASSERT_TRUE(bench.rom().longs(HANDLERS, handlers));
    }
    // A side's record: chance, shots, figures that fire (+5), strength left (+6), shot kind,
    // its unit (strength nibble) and its object bases.
    void side(int s, uint8_t chance, uint8_t shots, uint8_t strength, uint8_t kind)
    {
        uint32_t r = s ? SIDE1 : SIDE0;
        uint32_t u = unit_address(s);
        bench.ram8(u + 4, static_cast<uint8_t>(0x80 | strength));
        bench.ram8(r + 3, chance);
        bench.ram8(r + 4, shots);
        bench.ram8(r + 5, strength);
        bench.ram8(r + 6, strength);
        bench.ram32(r + 8, u);
        bench.ram8(r + 13, kind);
        bench.ram32(r + 16, 0xFF000000u | (s ? FIG1 : FIG0));
        bench.ram32(r + 20, 0xFF000000u | (s ? FX1 : FX0));
        bench.ram32(r + 24, 0xFF000000u | (s ? FIG0 : FIG1));
    }
    void fire(int s, uint8_t mode, uint8_t display)
    {
        bench.ram8(0xFFCDDB, display);
        m68k_regs.a[0] = s ? SIDE1 : SIDE0;
        m68k_regs.a[1] = s ? SIDE0 : SIDE1;
        m68k_regs.d[0] = mode;
        ASSERT_TRUE(bench.call_keeping(0x00DC6C, {"d0/d1/d5-d7/a3-a6", "", {}}));
        EXPECT_EQ(m68k_regs.a[0], s ? SIDE1 : SIDE0);
        if (display == 0) {
            EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, mode);
        }
    }
    uint8_t left(int s) const { return bench.peek8((s ? SIDE1 : SIDE0) + 6); }
    uint8_t fig(uint32_t base, int k, int off) const { return bench.peek8(base + 64u * static_cast<uint32_t>(k) + static_cast<uint32_t>(off)); }
    uint32_t fig32(uint32_t base, int k, int off) const { return bench.peek32(base + 64u * static_cast<uint32_t>(k) + static_cast<uint32_t>(off)); }
};

TEST_F(Fire, CountOnlyModesDrawOncePerShot)
{
    for (uint8_t display : {uint8_t(1), uint8_t(2)}) {
        // 3 figures x 2 shots, chance 50: draws 49 (hit), 50 (miss at the edge), 149 (hit), 0 (hit), 99, 250 (50: miss).
        side(0, 50, 2, 3, 1);
        side(1, 0, 0, 4, 0);
        draws = {49, 50, 149, 100, 99, 250};
        drawn = 0;
        fire(0, 2, display);
        EXPECT_EQ(drawn, 6u);
        EXPECT_EQ(left(1), 1);
        EXPECT_EQ(bench.peek8(FIG1 + 47), 0) << "no object is touched";
    }
}

TEST_F(Fire, ShotsAtASideWithoutStrengthStillDraw)
{
    side(0, 100, 3, 2, 1);
    side(1, 0, 0, 4, 0);
    draws = {};
    fire(0, 1, 1);
    EXPECT_EQ(drawn, 6u);
    EXPECT_EQ(left(1), 0);
    // A chance of 0 never hits.
    side(0, 0, 3, 2, 1);
    side(1, 0, 0, 4, 0);
    draws = {0, 0, 0, 0, 0, 0};
    drawn = 0;
    fire(0, 1, 1);
    EXPECT_EQ(drawn, 6u);
    EXPECT_EQ(left(1), 4);
    // No shots: no draw.
    side(0, 100, 0, 5, 1);
    drawn = 0;
    fire(0, 1, 2);
    EXPECT_EQ(drawn, 0u);
    EXPECT_EQ(left(1), 4);
}

TEST_F(Fire, FirstStrikeMarksAndReturnFireSkips)
{
    // Side 0 (2 figures, 2 shots, chance 60) strikes first at side 1 (5 figures); hits on the
    // first, second and fourth shot.
    side(0, 60, 2, 2, 3);
    side(1, 70, 1, 5, 5);
    draws = {10, 80, 59, 30, /* return fire */ 5, 95};
    fire(0, 2, 0);
    EXPECT_EQ(left(1), 2);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(fig(FIG1, k, 47), k < 3 ? 1 : 0) << k;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(fig(FIG0, k, 46), 2);
        EXPECT_EQ(fig(FIG0, k, 47), 2);
        EXPECT_EQ(fig32(FIG0, k, 32), 0xFF000000u | (FX0 + 128u * static_cast<uint32_t>(k)));
    }
    // The effect objects: the handler of kind 3, shape 28, the victims in order with top byte 1.
    uint32_t victims[4] = {0x01000000u | (FIG1 & 0xFFFFFF), 0, 0x01000000u | ((FIG1 + 64) & 0xFFFFFF), 0x01000000u | ((FIG1 + 128) & 0xFFFFFF)};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fig32(FX0, k, 0), 0x070300u) << k;
        EXPECT_EQ(bench.peek16(FX0 + 64u * static_cast<uint32_t>(k) + 6), 28) << k;
        EXPECT_EQ(fig32(FX0, k, 32), victims[k]) << k;
    }
    // Return fire: side 1's marked figures do not fire and lose their mark; +5 := +6.
    bench.ram8(SIDE1 + 5, left(1));
    fire(1, 0, 0);
    EXPECT_EQ(drawn, 6u) << "two unmarked figures, one shot each";
    EXPECT_EQ(left(0), 1);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(fig(FIG1, k, 46), 0) << k;
        EXPECT_EQ(fig(FIG1, k, 47), k < 3 ? 0 : 1) << k;
    }
    EXPECT_EQ(fig32(FIG1, 3, 32), 0xFF000000u | FX1);
    EXPECT_EQ(fig32(FIG1, 4, 32), 0xFF000000u | (FX1 + 64));
    EXPECT_EQ(fig32(FX1, 0, 32), 0x01000000u | (FIG0 & 0xFFFFFF));
    EXPECT_EQ(fig(FIG0, 0, 47), 2) << "return fire marks nothing";
    EXPECT_EQ(fig32(FX1, 1, 32), 0u);
}

TEST_F(Fire, DrawsMatchBetweenDisplayModes)
{
    // The same fight in mode 0 and mode 1: the same draws and the same strength left.
    for (uint8_t display : {uint8_t(0), uint8_t(1)}) {
        bench.ram_fill(0xFFD100, 0xF00, 0);
        side(0, 45, 3, 4, 2);
        side(1, 0, 0, 9, 0);
        draws = {1, 44, 45, 46, 90, 12, 3, 77, 44, 0, 45, 20};
        drawn = 0;
        fire(0, 1, display);
        EXPECT_EQ(drawn, 12u);
        EXPECT_EQ(left(1), 9 - 7);
    }
}

TEST_F(Fire, ShotsBeyondTheObjectTableAreNotWritten)
{
    // Side 1 with 6 figures of 4 shots: 24 effect objects from $FFDB00, the last four past the
    // table's end at $FFE000. The draws and hits go on; RAM past the table stays untouched.
    bench.ram_fill(0xFFE000, 0x200, 0x5A);
    side(1, 100, 4, 6, 1);
    side(0, 0, 0, 15, 0);
    draws = {};
    fire(1, 1, 0);
    EXPECT_EQ(drawn, 24u);
    EXPECT_EQ(left(0), 0);
    for (uint32_t a = 0xFFE000; a < 0xFFE200; ++a)
        ASSERT_EQ(bench.peek8(a), 0x5A) << std::hex << a;
    EXPECT_EQ(fig32(FX1, 19, 0), 0x070100u) << "the last shot with room is written";
}

} // namespace
