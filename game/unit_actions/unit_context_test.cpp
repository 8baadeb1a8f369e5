// The unit in hand: type look-ups, the copies taken before an action, the site of a cell, the
// weapon slot of a kind and a weapon slot's name.
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

using Context = UnitBench;

TEST_F(Context, TypeLookupForATableOfTypes)
{
    struct Case {
        uint16_t type;
        uint32_t d6, a0;
        bool zero;
    } cases[] = {
        {0, 0, 0x02B1F2, true},
        {1, 34, 0x02B214, false},
        {5, 170, 0x02B29C, false},
        {963, 32742, 0x02B1F2 + 32742, false},
        // 34 x 964 passes the signed word: the address falls below the table.
        {964, 32776, 0x02B1F2 + 32776 - 65536, false},
    };
    for (const Case& c : cases) {
        bench.ram16(0xFF2002, c.type);
        m68k_regs.a[1] = 0xFF2000;
        m68k_regs.d[6] = 0xABCD0000;
        m68k_regs.sr = 0x270F;
        ASSERT_TRUE(bench.call_keeping(0x00C9B0, keeps("d6/a0", c.zero ? "N0 Z1 V0 C0 X-" : "N0 Z0 V0 C0 X-")));
        EXPECT_EQ(d(6), c.d6) << c.type;
        EXPECT_EQ(a(0), c.a0) << c.type;
    }
}

TEST_F(Context, ContextLoadClearsTheHiddenMarkAndTakesBothCopies)
{
    struct Case {
        uint8_t row, after;
    } cases[] = {{0x85, 0x05}, {0x05, 0x05}, {0xFD, 0x7D}, {0xFE, 0xFE}, {0xFF, 0xFF}};
    for (const Case& c : cases) {
        unit(7, c.row, 9, 3, 0x84, 2, 40);
        bench.ram8(unit_record(7) + 23, 0x5A);
        for (unsigned i = 0; i < 512; ++i)
            bench.ram8(VISIBILITY_BITMAP + i, static_cast<uint8_t>(i * 7 + c.row));
        bench.ram32(CURRENT_UNIT, unit_record(7));
        m68k_regs.d[7] = 0x12340000;
        ASSERT_TRUE(bench.call_keeping(0x00CA90, keeps("d6/d7/a0/a1/a5/a6", "")));
        EXPECT_EQ(bench.peek8(unit_record(7)), c.after);
        for (unsigned i = 0; i < 24; ++i)
            ASSERT_EQ(bench.peek8(UNIT_COPY + i), bench.peek8(unit_record(7) + i)) << "copy byte " << i;
        for (unsigned i = 0; i < 512; ++i)
            ASSERT_EQ(bench.peek8(VISIBILITY_COPY + i), static_cast<uint8_t>(i * 7 + c.row)) << i;
        EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(3));
        EXPECT_EQ(a(1), unit_record(7));
        EXPECT_EQ(a(0), unit_type_record(3));
        EXPECT_EQ(d(6), 0x0000FFFFu);
        EXPECT_EQ(d(7), 0x1234FFFFu);
        EXPECT_EQ(a(5), 0x00FF4200u);
        EXPECT_EQ(a(6), 0x00FF4400u);
    }
}

struct Sites : UnitBench {
    void SetUp() override
    {
        UnitBench::SetUp();
        // Codes 3 and 5 are sites (5 of army 2, kind $A); code $83 only by its whole byte.
        ASSERT_TRUE(bench.rom().terrain_site(3, 0x81));
        ASSERT_TRUE(bench.rom().terrain_site(5, 0xA2));
        ASSERT_TRUE(bench.rom().terrain_site(0x85, 0x47));
        for (unsigned i = 0; i < 256; ++i)
            bench.ram8(SITE_CONDITIONS + i, static_cast<uint8_t>(i + 10));
        bench.ram8(SPARE_CONDITION, 77);
    }
    void call(uint32_t index)
    {
        m68k_regs.a[0] = 0xFFFFA000 + index;
        m68k_regs.d[0] = 0x11223344;
        m68k_regs.d[6] = 0x55660000;
        m68k_regs.d[7] = 0x99880000;
        ASSERT_TRUE(bench.call_keeping(0x00CA00, keeps("d0/d1/d6/d7/a1/a4/a6", "")));
        if (index < 0x1000) {
            EXPECT_EQ(a(6), 0xFFFFA000 + index);
        }
        EXPECT_EQ(a(4), 0x00019B7Cu);
        EXPECT_EQ(d(6) & 0xFFFF0000u, 0x55660000u);
    }
};

TEST_F(Sites, TheFirstCellOfTheMapOwnsTheFirstConditionByte)
{
    bench.ram8(MAP_CELLS, 5);
    call(0);
    EXPECT_EQ(d(0), 0x112233A2u);
    EXPECT_EQ(d(1), 10u);
    EXPECT_EQ(a(1), 0xFFFFC900u);
    EXPECT_EQ(d(7), 0x99880FFFu) << "no scan";
    EXPECT_EQ(m68k_regs.sr & 0x0F, 0u);
}

TEST_F(Sites, SitesBeforeTheCellCountButBytesOf7FAndAboveDoNot)
{
    bench.ram8(MAP_CELLS + 10, 3);
    bench.ram8(MAP_CELLS + 20, 0x83); // a site by its low seven bits, skipped
    bench.ram8(MAP_CELLS + 21, 0x7F); // a site by its code too, skipped
    ASSERT_TRUE(bench.rom().terrain_site(0x7F, 0x43));
    bench.ram8(MAP_CELLS + 30, 5);
    bench.ram8(MAP_CELLS + 40, 3);
    bench.ram8(SITE_CONDITIONS + 2, 0); // the cell's own condition
    call(40);
    EXPECT_EQ(d(0) & 0xFF, 0x81u);
    EXPECT_EQ(a(1), 0xFFFFC902u);
    EXPECT_EQ(d(1), 0u);
    EXPECT_TRUE(zero());
    EXPECT_EQ(d(7) & 0xFFFF, 0x0FFFu - 40);
}

TEST_F(Sites, AConditionOf128SetsN)
{
    bench.ram8(MAP_CELLS + 1, 3);
    bench.ram8(SITE_CONDITIONS, 128);
    call(1);
    EXPECT_EQ(d(1), 128u);
    EXPECT_TRUE(negative());
}

TEST_F(Sites, ACellOf80OrAboveIsLookedUpByItsWholeByte)
{
    bench.ram8(MAP_CELLS + 64, 0x85);
    call(64);
    EXPECT_EQ(d(0) & 0xFF, 0x47u) << "$019B7C + $85, not + 5";
    EXPECT_EQ(a(1), 0xFFFFC900u);
    EXPECT_EQ(d(6) & 0xFFFF, 0x85u);
}

TEST_F(Sites, ACellWithoutASiteGivesTheSpareByte)
{
    bench.ram8(MAP_CELLS + 3, 3);
    bench.ram8(MAP_CELLS + 100, 9);
    call(100);
    EXPECT_EQ(d(0), 0x11220008u);
    EXPECT_EQ(d(1), 50u);
    EXPECT_EQ(a(1), 0xFFFFCDB1u);
    EXPECT_FALSE(zero());
    EXPECT_FALSE(negative());
}

TEST_F(Sites, ACellOutsideTheMapIsLookedUpAfterTheWholeScan)
{
    bench.ram8(MAP_CELLS + 5, 3);
    ASSERT_TRUE(bench.rom().terrain_site(0x22, 0x13));
    bench.ram8(0xFFB000, 0x22); // the byte after the map
    call(0x2000);
    EXPECT_EQ(d(0) & 0xFF, 0x13u);
    EXPECT_EQ(a(6), 0xFFFFB000u) << "the scan ran out";
    EXPECT_EQ(a(1), 0xFFFFC901u) << "past the one site counted";
    EXPECT_EQ(d(7) & 0xFFFF, 0xFFFFu);
}

struct Weapons : UnitBench {
    void SetUp() override
    {
        UnitBench::SetUp();
        UnitType t;
        t.weapons = {10, 11, 12, 13};
        type(4, t);
        for (unsigned i = 0; i < 4; ++i) {
            Weapon w;
            w.kind = std::array<uint8_t, 4>{0x20, 0x84, 0x21, 0x84}[i];
            w.name_index = static_cast<uint8_t>(i * 3);
            weapon(10 + i, w);
        }
        unit(2, 5, 5, 4, 0);
        m68k_regs.a[0] = unit_record(2);
    }
    void pick(uint32_t kind)
    {
        m68k_regs.d[0] = kind;
        ASSERT_TRUE(bench.call_keeping(0x00D060, keeps("d0", "")));
    }
};

TEST_F(Weapons, PickFindsTheFirstSlotOfTheKind)
{
    struct Case {
        uint32_t kind;
        std::initializer_list<uint8_t> ammo;
        uint32_t d0;
        bool n, z;
    } cases[] = {
        {0x20, {3, 0, 0, 0}, 0, false, true},
        {0xAB00 | 0x21, {0, 0, 1, 0}, 2, false, false}, // only the low byte counts
        {0x84, {0, 0, 0, 9}, 0xFF9, true, false},       // slot 1 has none: slot 3 is never tried
        {0x84, {0, 7, 0, 9}, 1, false, false},
        {0x21, {0, 0, 0, 0}, 0xFFA, true, false},
        {0x33, {1, 1, 1, 1}, 0xFFFFFFFF, true, false},
    };
    for (const Case& c : cases) {
        ammo(2, c.ammo);
        pick(c.kind);
        EXPECT_EQ(d(0), c.d0) << std::hex << c.kind;
        EXPECT_EQ(negative(), c.n) << std::hex << c.kind;
        EXPECT_EQ(zero(), c.z) << std::hex << c.kind;
    }
}

TEST_F(Weapons, NoSlotOfTheKindReadsNoAmmunition)
{
    pick(0x33);
    for (const Access& x : bench.log().entries())
        EXPECT_FALSE(x.address >= unit_record(2) + 6 && x.address < unit_record(2) + 10) << std::hex << x.address;
}

TEST_F(Weapons, SlotNamePointer)
{
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(4));
    for (uint16_t slot = 0; slot < 4; ++slot) {
        m68k_regs.d[0] = 0x77770000u | slot;
        ASSERT_TRUE(bench.call_keeping(0x00CA58, keeps("d0/d6/a0/a2", slot == 0 ? "Z1 N0 V0 C0 X0" : "Z0 N0 V0 C0 X0")));
        EXPECT_EQ(d(0), 0x77770000u | (2u * slot));
        EXPECT_EQ(a(2), WEAPON_TABLE + 14u * (10 + slot));
        EXPECT_EQ(d(6), 24u * slot);
        EXPECT_EQ(a(0), 0x033DB6u + 24u * slot);
    }
}

} // namespace
