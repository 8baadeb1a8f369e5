// Weapon evaluation: the engage test, the best weapon over the slots and the hit chance, for
// tables of weapon, target, weather and terrain cases worked out from the game's rules.
#include <vector>

#include "game/combat/combat_test_support.h"

namespace {

using namespace combat_test;

// These addresses must match where unit(0, ...) and unit(1, ...) write their records: they lie
// 0x18 = 24 bytes apart, the size of one unit record.
constexpr uint32_t ATTACKER = 0xFFB000; // unit 0
constexpr uint32_t TARGET = 0xFFB018;   // unit 1

// Calls $00DE4A directly with A3 and A4 on two type records. No unit record is needed, because the
// engage test reads just the types and the weather.
struct Engage : CombatBench {
    // Attacker type 1 and target type 2 with their +25 flags and the attacker's kind.
    bool engages(uint8_t w, uint8_t attacker_flags, uint8_t target_flags, uint8_t kind)
    {
        bench.rom().clear();
        UnitType a, t;
        a.flags25 = attacker_flags;
        a.kind = kind;
        t.flags25 = target_flags;
        EXPECT_TRUE(bench.rom().unit_type(1, a));
        EXPECT_TRUE(bench.rom().unit_type(2, t));
        weather(w);
        m68k_regs.a[3] = type_address(1);
        m68k_regs.a[4] = type_address(2);
        // A junk value in D0 shows that the routine sets all 32 bits, which MOVEQ does for both -1
        // and 0.
        m68k_regs.d[0] = 0x12345678;
        EXPECT_TRUE(bench.call(0x00DE4A));
        uint32_t d0 = m68k_regs.d[0];
        EXPECT_TRUE(d0 == 0 || d0 == 0xFFFFFFFF) << std::hex << d0;
        // The flags are part of the result: the weapon scan branches on NE straight after the call
        // without testing D0 again.
        EXPECT_EQ((m68k_regs.sr & SR_Z) != 0, d0 == 0);
        EXPECT_EQ((m68k_regs.sr & SR_N) != 0, d0 != 0);
        return d0 != 0;
    }
};

TEST_F(Engage, WeatherAndTypeFlags)
{
    // The rows follow the three tests in order: a flagged attacker in weather 3 or 5, then bit 1
    // of both +25 bytes compared in any weather but 0, then kinds 37 to 41 in weather 3 or 5. For
    // 0xFD against 0x00 the exclusive or is 0xFD, whose bit 1 is clear, so the attacker may
    // engage. Kinds 36 and 42 pin the two ends of the range.
    struct Case {
        uint8_t weather, attacker_flags, target_flags, kind;
        bool engages;
    } cases[] = {
        {0, 0x02, 0x00, 0, true},    // clear weather: the flag is never compared
        {0, 0x02, 0x00, 41, true},   // clear weather: any kind
        {1, 0x02, 0x00, 0, false},   // weather: the flags differ
        {1, 0x00, 0x02, 0, false},
        {1, 0x02, 0x02, 0, true},    // weather 1 is not bad weather
        {1, 0xFD, 0x00, 0, true},    // other bits of +25 do not count
        {3, 0x02, 0x02, 0, false},   // bad weather grounds a flagged attacker
        {5, 0x02, 0x02, 0, false},
        {4, 0x02, 0x02, 0, true},
        {3, 0x00, 0x00, 41, false},  // kinds 37-41 cannot attack in bad weather
        {3, 0x00, 0x00, 37, false},
        {5, 0x00, 0x00, 40, false},
        {3, 0x00, 0x00, 42, true},
        {3, 0x00, 0x00, 36, true},
        {2, 0x00, 0x00, 41, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engages(c.weather, c.attacker_flags, c.target_flags, c.kind), c.engages)
            << "weather " << int(c.weather) << " flags " << int(c.attacker_flags) << "/" << int(c.target_flags) << " kind "
            << int(c.kind);
    }
}

// Runs the slot scan through either entry with one attacker and one target. A test changes the
// fields and calls scan() again, which rebuilds the tables from them each time.
struct BestWeapon : CombatBench {
    std::array<Weapon, 4> weapons{};
    // The scan tests a slot's ammunition for zero alone, so 9 ranks no higher than 1 would.
    std::array<uint8_t, 4> ammo{9, 9, 9, 9};
    // A class other than 0 makes the scan take the low nibble of the shots byte.
    uint8_t target_class = 1;

    // A weapon of `shots` a step against every class and `effect` against every class.
    static Weapon plain(uint8_t shots, uint8_t effect, uint8_t kind = 1, uint8_t range = 1)
    {
        return even_weapon(kind, shots, effect, range);
    }
    struct Result {
        uint32_t d0, d1, a2;
        bool z;
    };
    Result scan(uint32_t entry, uint8_t ground = 0)
    {
        bench.rom().clear();
        UnitType a, t;
        for (unsigned k = 0; k < 4; ++k) {
            // Slot k holds weapon 10 + k, so the address returned in A2 also tells which slot won.
            a.weapons[k] = static_cast<uint16_t>(10 + k);
            EXPECT_TRUE(bench.rom().weapon(10 + k, weapons[k]));
        }
        t.target_class = target_class;
        EXPECT_TRUE(bench.rom().unit_type(3, a));
        EXPECT_TRUE(bench.rom().unit_type(4, t));
        unit(0, 3, 5, 5, ammo);
        unit(1, 4, 5, 6);
        // Weather 0 passes every engage test whatever the flags and kind, so these scans always
        // reach the slots.
        weather(0, ground);
        m68k_regs.a[5] = ATTACKER;
        m68k_regs.a[6] = TARGET;
        m68k_regs.a[2] = 0x00ABCDEF;
        m68k_regs.d[0] = 0x5555AAAA;
        EXPECT_TRUE(bench.call(entry));
        // The loop walks the slot list with A3 and points A4 at weapon records. A3 must come back
        // from the stack and A4 be worked out anew, since both still have to name the unit types
        // on return.
        EXPECT_EQ(m68k_regs.a[3], type_address(3));
        EXPECT_EQ(m68k_regs.a[4], type_address(4));
        return {m68k_regs.d[0], m68k_regs.d[1], m68k_regs.a[2], (m68k_regs.sr & SR_Z) != 0};
    }
};

TEST_F(BestWeapon, PicksTheGreatestValueOfTheUsableSlots)
{
    // The slots are worth 100, 120, 90 and 10. The winner's slot is written with MOVE.W, so the
    // upper word of D0 keeps the engage test's $FFFF, and callers may read just the low word.
    weapons = {plain(2, 50), plain(3, 40), plain(1, 90), plain(1, 10)};
    Result r = scan(0x00DD7E);
    EXPECT_EQ(r.d0, 0xFFFF0001u); // 3 x 40 = 120 beats 100 and 90; the engage test left D0 = -1
    EXPECT_EQ(r.d1, 120u);
    EXPECT_EQ(r.a2, weapon_address(11));
    EXPECT_FALSE(r.z);
    // D2 is left with the target's class nibble and D7 with the number of slots scanned.
    EXPECT_EQ(m68k_regs.d[2], 1u);
    EXPECT_EQ(m68k_regs.d[7], 4u);
}

TEST_F(BestWeapon, EqualValuesKeepTheLowestSlot)
{
    // All four slots are worth 60. A slot replaces the best one only when it is strictly greater,
    // so slot 0 stays.
    weapons = {plain(2, 30), plain(2, 30), plain(3, 20), plain(1, 60)};
    Result r = scan(0x00DD7E);
    EXPECT_EQ(r.d0 & 0xFFFF, 0u);
    EXPECT_EQ(r.d1, 60u);
}

TEST_F(BestWeapon, SkipsEmptyFarAndGroundedWeapons)
{
    // The tested weapon sits in slot 2 and is worth 4 x 50 = 200; if it is skipped, slot 0 wins
    // with 30. As a signed byte 200 would be -56, so the compare has to be unsigned. The range is
    // the high nibble: range 1 gives 0x10 and passes, range 2 gives 0x20 and is refused. Kinds 26
    // to 28 are refused at ground 5 alone.
    struct Case {
        const char* what;
        Weapon best;
        uint8_t ground;
        uint8_t ammo;
        bool chosen;
    } cases[] = {
        {"no ammunition", plain(4, 50), 0, 0, false},
        {"range 2", plain(4, 50, 1, 2), 0, 9, false},
        {"range 15", plain(4, 50, 1, 15), 0, 9, false},
        {"range 0", plain(4, 50, 1, 0), 0, 9, true},
        {"range 1", plain(4, 50, 1, 1), 0, 9, true},
        {"kind 26 grounded", plain(4, 50, 26), 5, 9, false},
        {"kind 27 grounded", plain(4, 50, 27), 5, 9, false},
        {"kind 28 grounded", plain(4, 50, 28), 5, 9, false},
        {"kind 27 at ground 4", plain(4, 50, 27), 4, 9, true},
        {"kind 25 at ground 5", plain(4, 50, 25), 5, 9, true},
        {"kind 29 at ground 5", plain(4, 50, 29), 5, 9, true},
    };
    for (const Case& c : cases) {
        weapons = {plain(1, 30), plain(1, 20), c.best, plain(1, 10)};
        ammo = {9, 9, c.ammo, 9};
        Result r = scan(0x00DD7E, c.ground);
        EXPECT_EQ(r.d0 & 0xFFFF, c.chosen ? 2u : 0u) << c.what;
        EXPECT_EQ(r.d1, c.chosen ? 200u : 30u) << c.what;
    }
}

TEST_F(BestWeapon, OnlyTheLowEightBitsOfTheValueCount)
{
    // 4 x 64 = 256 ranks as 0 and is never chosen; 3 x 100 = 300 ranks as 44; 4 x 80 = 320 as 64.
    weapons = {plain(4, 64), plain(3, 100), plain(4, 80), plain(1, 0)};
    // MULU leaves the whole product in D6, but the compare and the copy to D1 are byte operations,
    // so ranking and result both drop the bits above 7.
    Result r = scan(0x00DD7E);
    EXPECT_EQ(r.d0 & 0xFFFF, 2u);
    EXPECT_EQ(r.d1, 64u);
    weapons = {plain(4, 64), plain(3, 100), plain(1, 0), plain(1, 0)};
    r = scan(0x00DD7E);
    EXPECT_EQ(r.d0 & 0xFFFF, 1u);
    EXPECT_EQ(r.d1, 44u);
}

TEST_F(BestWeapon, ThreeSlotEntryLeavesSlotThreeOut)
{
    // Slot 3 alone has a value above 0, so the two entries must disagree.
    weapons = {plain(1, 0), plain(1, 0), plain(1, 0), plain(2, 50)};
    Result r = scan(0x00DD82);
    EXPECT_EQ(r.d1, 0u);
    EXPECT_TRUE(r.z);
    // With no winner A2 still holds its starting value, the address of the type's slot list at
    // +26, not a weapon record. Callers must test Z before using A2.
    EXPECT_EQ(r.a2, type_address(3) + 26);
    EXPECT_EQ(r.d0, 0xFFFFFFFFu); // as the engage test left it
    EXPECT_EQ(m68k_regs.d[7], 3u);
    r = scan(0x00DD7E);
    EXPECT_EQ(r.d0, 0xFFFF0003u);
    EXPECT_EQ(r.d1, 100u);
}

TEST_F(BestWeapon, ClassZeroTargetsUseTheHighNibbleAndTheFirstEffect)
{
    // The class picks both factors: class 0 takes the high nibble of the shots, any other class
    // the low one, and the effect is indexed by the class itself. Class 4 alone reaches v's last
    // effect, 60, which turns the order round.
    Weapon w;
    w.shots_class0 = 3;
    w.shots_other = 1;
    w.effect = {10, 90, 90, 90, 90};
    Weapon v;
    v.shots_class0 = 1;
    v.shots_other = 2;
    v.effect = {20, 30, 40, 40, 60};
    weapons = {w, v, plain(1, 0), plain(1, 0)};
    target_class = 0;
    Result r = scan(0x00DD7E);
    EXPECT_EQ(r.d0 & 0xFFFF, 0u); // 3 x 10 = 30 over 1 x 20
    EXPECT_EQ(r.d1, 30u);
    target_class = 3;
    r = scan(0x00DD7E);
    EXPECT_EQ(r.d0 & 0xFFFF, 0u); // 1 x 90 over 2 x 40
    EXPECT_EQ(r.d1, 90u);
    target_class = 4;
    r = scan(0x00DD7E);
    EXPECT_EQ(r.d0 & 0xFFFF, 1u); // 2 x 60 over 1 x 90
    EXPECT_EQ(r.d1, 120u);
}

// Built by hand because scan() fixes the weather at 0. In weather 1 bit 1 differs between the
// types, so the routine returns before it touches A2.
TEST_F(BestWeapon, RefusedAttackerLeavesNoWeapon)
{
    weapons = {plain(2, 50), plain(3, 40), plain(1, 90), plain(1, 10)};
    UnitType a, t;
    a.flags25 = 0x02;
    for (unsigned k = 0; k < 4; ++k) {
        a.weapons[k] = static_cast<uint16_t>(10 + k);
        ASSERT_TRUE(bench.rom().weapon(10 + k, weapons[k]));
    }
    ASSERT_TRUE(bench.rom().unit_type(3, a));
    ASSERT_TRUE(bench.rom().unit_type(4, t));
    unit(0, 3, 5, 5);
    unit(1, 4, 5, 6);
    weather(1);
    m68k_regs.a[5] = ATTACKER;
    m68k_regs.a[6] = TARGET;
    m68k_regs.a[2] = 0x00ABCDEF;
    m68k_regs.d[0] = 0x5555AAAA;
    m68k_regs.d[1] = 0x77777777;
    ASSERT_TRUE(bench.call(0x00DD7E));
    // The low word of D0 is 0 here just as it is when slot 0 wins, so Z or D1 has to tell the two
    // apart.
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_EQ(m68k_regs.d[1], 0u);
    EXPECT_EQ(m68k_regs.a[2], 0x00ABCDEFu);
    EXPECT_TRUE(m68k_regs.sr & SR_Z);
}

// Runs the hit chance from $00DEA0 through its tail into $00DEBA and checks the packed D2, built
// by shifting left 8 bits after each of base, defence and cover.
struct HitChance : CombatBench {
    struct Case {
        const char* what;
        uint8_t base, attacker_experience, target_experience;
        uint8_t attacker_class, target_class;
        uint8_t defence0, defence_other;
        uint8_t weapon_kind, terrain_code, cover;
        uint32_t packed; // expected D2
    };
    // Runs $00DEA0 for the case; the target stands on (4, 7).
    uint32_t run(const Case& c, uint8_t w = 0)
    {
        bench.rom().clear();
        Weapon wr;
        wr.kind = c.weapon_kind;
        // The effect is the same for every class, so the target's class decides just whether cover
        // applies.
        wr.effect = {c.base, c.base, c.base, c.base, c.base};
        EXPECT_TRUE(bench.rom().weapon(20, wr));
        UnitType a, t;
        a.target_class = c.attacker_class;
        // Any weather but 0 makes this flagged attacker differ from the unflagged target and be
        // refused.
        a.flags25 = w ? 0x02 : 0;
        t.target_class = c.target_class;
        t.defence_class0 = c.defence0;
        t.defence_other = c.defence_other;
        EXPECT_TRUE(bench.rom().unit_type(5, a));
        EXPECT_TRUE(bench.rom().unit_type(6, t));
        unit(0, 5, 2, 2, {1, 1, 1, 1}, c.attacker_experience);
        unit(1, 6, 4, 7, {1, 1, 1, 1}, c.target_experience);
        cell(4, 7, c.terrain_code, 6, c.cover);
        weather(w);
        m68k_regs.a[2] = weapon_address(20);
        m68k_regs.a[3] = type_address(5);
        m68k_regs.a[4] = type_address(6);
        m68k_regs.a[5] = ATTACKER;
        m68k_regs.a[6] = TARGET;
        // A refused shot loads neither D4 nor the upper bytes of D6, yet the calculation tests
        // D4.b for cover and multiplies by the word in D6. Both must therefore start at 0.
        m68k_regs.d[4] = 0;
        m68k_regs.d[6] = 0;
        EXPECT_TRUE(bench.call(0x00DEA0));
        // The cover look-up borrows A6 as its table pointer and must restore it.
        EXPECT_EQ(m68k_regs.a[6], TARGET);
        EXPECT_EQ((m68k_regs.sr & SR_Z) != 0, (m68k_regs.d[2] & 0xFF) == 0);
        return m68k_regs.d[2];
    }
    static uint32_t packed(int base, int defence, int cover, int chance)
    {
        // Nothing is masked, so each argument must fit in 0 to 255 or it spills into the field
        // above.
        return static_cast<uint32_t>(base << 24 | defence << 16 | cover << 8 | chance);
    }
};

TEST_F(HitChance, WorkedCases)
{
    // Second row: 60 + 45 / 10 = 64, 64 x (100 - 20) = 5120, 5120 x (100 - 25) = 384000, and /
    // 10000 = 38. In the third, 250 / 20 = 12 is more than 10, and the borrow sets the sum to 0.
    // In the fourth, 250 + 25 = 275 wraps to 19. The attacker's class, not the target's, chooses
    // between the two defences.
    const Case cases[] = {
        {"plain 100", 100, 0, 0, 0, 0, 0, 0, 1, 3, 0, packed(100, 0, 0, 100)},
        {"experience, defence, cover", 60, 45, 0, 0, 1, 20, 50, 1, 3, 25, packed(60, 20, 25, 38)},
        {"target experience borrows", 10, 0, 250, 0, 1, 0, 0, 1, 3, 0, packed(10, 0, 0, 0)},
        {"the sum wraps in 8 bits", 250, 250, 0, 0, 0, 0, 0, 1, 3, 0, packed(250, 0, 0, 19)},
        {"clamped to 100", 150, 0, 0, 0, 0, 0, 0, 1, 3, 0, packed(150, 0, 0, 100)},
        {"class 0 target: no cover", 80, 0, 0, 0, 0, 10, 50, 1, 3, 40, packed(80, 10, 0, 72)},
        {"kind 30: no cover", 80, 0, 0, 0, 2, 10, 50, 30, 3, 40, packed(80, 10, 0, 72)},
        {"other-class attacker: +10", 80, 0, 0, 2, 0, 10, 50, 1, 3, 40, packed(80, 50, 0, 40)},
        {"defence above 100 wraps", 255, 0, 0, 0, 0, 120, 0, 1, 3, 0, packed(255, 120, 0, 89)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c), c.packed) << c.what << std::hex << " got " << m68k_regs.d[2];
    }
    // The quotient 601 stays in D1; only its low byte is the chance.
    run(cases[8]);
    // 100 - 120 is 236 as a byte, 255 x 236 x 100 / 10000 = 601, and its low byte is 601 - 512 =
    // 89. The clamp compares bytes too, so it sees 89 and leaves it.
    EXPECT_EQ(m68k_regs.d[1], 601u);
}

TEST_F(HitChance, CoverComesFromTheTargetsCell)
{
    // 90 + 20 / 10 - 40 / 20 = 90, then 90 x 70 x 85 / 10000 = 53.
    const Case c = {"cover", 90, 20, 40, 0, 1, 30, 0, 1, 3, 15, 0};
    uint32_t d2 = run(c);
    int chance = model_hit_chance(90, 20, 40, 30, 15);
    EXPECT_EQ(d2, packed(90, 30, 15, chance));
    EXPECT_EQ(m68k_regs.d[0], 6u); // the terrain value
    EXPECT_EQ(m68k_regs.d[6], 85u);
    // DIVU leaves the remainder in the upper word and the quotient in the lower one; the last
    // divide is the target's experience by 20.
    EXPECT_EQ(m68k_regs.d[5], (40u % 20) << 16 | 40u / 20);
    // A terrain code of 69 or more has the value 0: the cover is the table's first byte.
    const Case high = {"code 70", 90, 20, 40, 0, 1, 30, 0, 1, 70, 50, 0};
    d2 = run(high);
    EXPECT_EQ(d2, packed(90, 30, 50, model_hit_chance(90, 20, 40, 30, 50)));
}

TEST_F(HitChance, NoCoverLeavesTheTerrainUnread)
{
    // Target class 0 leaves D4.b at 0, which skips the map call. The cover factor in D6 stays 100
    // although the cell has cover 30.
    const Case c = {"class 0", 70, 0, 0, 0, 0, 0, 0, 1, 3, 30, 0};
    EXPECT_EQ(run(c), packed(70, 0, 0, 70));
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu); // as the engage test left it
    EXPECT_EQ(m68k_regs.d[6], 100u);
}

TEST_F(HitChance, ARefusedAttackerStillGainsItsExperienceTerm)
{
    // Weather 1, flagged attacker, unflagged target: base 0; 50 / 10 = 5, 5 x 80 / 100 = 4.
    const Case c = {"refused", 90, 50, 0, 0, 0, 20, 0, 1, 3, 0, 0};
    // A refusal does not end the routine: D2 stays 0 as the base and the same calculation follows.
    // D0 = 0 is what tells a refused shot from a weak one.
    EXPECT_EQ(run(c, 1), packed(0, 20, 0, 4));
    EXPECT_EQ(m68k_regs.d[0], 0u);
}

TEST_F(HitChance, MatchesTheFormulaOverATable)
{
    // The experiences sit on both sides of the steps at 10 and 20. The bonus is added before the
    // penalty is taken off, so base 0 with 250 on both sides gives 25 - 12 = 13 with no borrow.
    // Base 100 with 250 against 0 gives 125 x 100 x 88 / 10000 = 110, which reaches the clamp.
    int bases[] = {0, 1, 35, 99, 100};
    int experiences[] = {0, 9, 10, 19, 20, 125, 250};
    int defences[] = {0, 33, 100};
    for (int base : bases)
        for (int ae : experiences)
            for (int te : experiences)
                for (int def : defences) {
                    // Attacker class 0 selects the first defence, and target class 1 with kind 1
                    // keeps the cover of 12 in every product.
                    const Case c = {"table", static_cast<uint8_t>(base), static_cast<uint8_t>(ae), static_cast<uint8_t>(te), 0, 1,
                                    static_cast<uint8_t>(def), 0, 1, 3, 12, 0};
                    uint32_t d2 = run(c);
                    ASSERT_EQ(d2, packed(base, def, 12, model_hit_chance(base, ae, te, def, 12)))
                        << base << " " << ae << " " << te << " " << def;
                }
}

} // namespace
