// Exit contracts: every routine changes only the registers its description names and leaves the
// stack as it was, on a situation where its main path runs.
#include "game/production/production_test_support.h"

namespace {

using namespace production_test;

// The position is built once per test, and one test runs all the cases, so SetUp is not repeated
// between two routines.
struct Contracts : ProductionBench {
    void SetUp() override
    {
        ProductionBench::SetUp();
        // With (r + 2 * c) % 6, even rows hold only OWN2, OWN3 and SITE_OWN3 and odd rows only
        // OWN1, PLAIN and SITE7; it takes two neighbouring rows to show all six. Cell (3, 4) gives
        // 11 % 6 = 5, SITE7.
        const uint8_t stripes[] = {OWN2, OWN1, OWN3, PLAIN, SITE_OWN3, SITE7};
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                terrain(r, c, stripes[(r + 2 * c) % 6]);
        // Army 0 gets 20 unit slots from slot 0, but only slots 0 to 9 are filled below; army 1
        // gets 8 from slot 100, all filled.
        army(0, 0, 20, 60000, army::CONTROL_COMPUTER, 0x01, 10, 10);
        army(1, 100, 8, 0, army::CONTROL_PLAYER, 0x02, 40, 40);
        turn_of(0);
        // Kind k becomes type 100 + k, and its slot word names that type. Kind 6 has flags25 set
        // with capacity and class 0; kind 7 has flags25 clear with both 1.
        for (unsigned k = 0; k < KIND_COUNT; ++k) {
            UnitType t = make_type(static_cast<uint8_t>(k), 2, 100);
            t.flags25 = k % 3 == 0 ? 0x01 : 0;
            t.flags24 = 0x02;
            t.capacity = k % 2;
            t.target_class = static_cast<uint8_t>(k % 2);
            type(static_cast<uint16_t>(100 + k), t);
            slot(k, static_cast<uint16_t>(100 + k));
        }
        // As 7 divides 42, the kinds repeat after six units: 0, 7, 14 and 21 occur twice, 28 and
        // 35 once. The modulus must not exceed KIND_COUNT, or a unit would name a type not set up
        // above.
        for (unsigned s = 0; s < 10; ++s)
            unit(s, static_cast<uint8_t>(20 + s), 3, static_cast<uint16_t>(100 + (s * 7) % 42), 0);
        for (unsigned s = 0; s < 8; ++s)
            unit(100 + s, static_cast<uint8_t>(8 + s), static_cast<uint8_t>(12 + s % 3), static_cast<uint16_t>(100 + (s * 5) % 42), 1);
        bench.ram8(AI_ENEMY, 1);
        // Row and column repeat the 40, 40 given to army 1, so change them together.
        bench.ram8(AI_ENEMY_ROW, 40);
        bench.ram8(AI_ENEMY_COLUMN, 40);
        bench.ram8(AI_ENEMY_BEYOND, 1);
        // These counts cycle 0, 1, 2 and do not tally army 1's units: kind 5 gets 2, though one
        // such unit stands there.
        for (unsigned k = 0; k < KIND_COUNT; ++k)
            bench.ram8(ENEMY_KIND_COUNTS + k, static_cast<uint8_t>(k % 3));
        bench.set_call_budget(1000000000);
        // Since 37 % 4 is 1, the low two bits of successive draws run 0, 1, 2, 3.
        for (int i = 0; i < 64; ++i)
            draws.push_back(static_cast<uint16_t>(i * 37));
    }
};

TEST_F(Contracts, EveryRoutineChangesOnlyWhatItsDescriptionNames)
{
    struct Case {
        uint32_t entry;
        const char* changes;
        uint32_t d0 = 0; // input in D0, D6 or A5 where the routine takes one
        uint32_t d6 = 0;
        uint32_t a5 = 0;
    };
    // Passed in A5 to the three routines that take an army record there.
    const uint32_t enemy = army_record(1);
    const Case cases[] = {
        {0x0207EE, "d0-d7/a0-a6"},
        {0x022B36, "d0/a0"},
        {0x022784, "d0/d1/d3/d5-d7/a0/a5/a6"},
        {0x0227F0, "d0/d1/d3/d5/d7/a0/a5/a6", 0, 5},
        {0x022890, "d3/d5/a0/a6", 0, 5, enemy},
        {0x022A3C, "d0-d5/d7/a0/a1/a5/a6"},
        {0x022AA8, "d0-d5/a0/a1/a6", 0, 0, enemy},
        {0x022BD2, "d1/d2/a1"},
        {0x0226D4, "d1-d3/d7/a1"},
        {0x022358, "d0-d4/d7/a1-a4"},
        {0x0224A8, "d0-d4/d7/a1-a4"},
        {0x02253C, "d0-d4/d7/a1-a5"},
        {0x0223EC, "d0-d4/d7/a1-a5"},
        {0x02260A, "d0-d4/d7/a1-a6"},
        {0x022330, "d0/d3/a0"},
        {0x0227B6, "d0/d1/a5/a6", 105},
        {0x022684, "d0-d2/a1"},
        {0x0229BC, "d1/a6", 7},
        {0x0216F2, "d0/d1/d3/d5/a0/a5/a6"},
        {0x0217E2, "d0/d1/a6"},
        {0x021A9C, "d0/d1/a6"},
        {0x021B0C, "d0/d1/a6"},
        {0x021B28, "d0/d1/a6"},
        {0x021B5A, "d0/d1/a6"},
        {0x021B8C, "d0/d1/a6"},
        {0x021BBE, "d0/d1/a5/a6"},
        {0x021C56, "d0/d1/a6"},
        {0x02204C, "d0/d1/a6"},
        {0x02207C, "d0/d1/a6"},
        {0x0228BE, "d0-d4/d7/a0/a5/a6", 0, 1},
        {0x022964, "d0-d4/a0/a6", 0, 1, enemy},
        {0x021AD2, "d0-d7/a0/a5/a6"},
        {0x021C86, "d0-d7/a0/a5/a6"},
        {0x021CCE, "d0-d7/a0/a5/a6"},
        {0x021E34, "d0-d3/d5-d7/a0/a5/a6"},
        {0x021F60, "d0-d2/a6"},
        {0x021FA4, "d0-d2/a6"},
        {0x02180A, "d0-d2/d7/a1/a2/a6"},
        {0x021992, "d0-d2/d7/a1/a2/a6"},
        {0x0218EC, "d0-d7/a1/a2/a5/a6"},
        {0x0220AC, "d0-d4/d6/d7/a0-a3/a6"},
        {0x0220F2, "d0-d4/d6/d7/a0-a3/a6"},
        {0x022714, "d0/d3/a0/a6"},
        {0x022746, "d0/d3/d6/a0/a6"},
        {0x0229F4, "d1-d3/a6", 30},
        {0x022B72, "d0"},
        {0x0222CA, "d0-d3/d6/a0/a6"},
        {0x021FE8, "d0/d1/d3/d4/a0/a6"},
        {0x02227A, "d0/d3/d4/a0/a6"},
        {0x021DDA, "d0/d1/d3/a0/a6"},
        {0x021C02, "d0/d1/a6"},
        {0x021D16, "d0/d1/d5/d6/a6"},
        {0x021D5E, "d0/d1/d6/a6"},
        {0x021E86, "d0/d1/d6/a6"},
        {0x021F20, "d0-d2/a6"},
    };
    for (const Case& c : cases) {
        // All three inputs are set anew for each case, since the routine before may have changed
        // them.
        m68k_regs.d[0] = c.d0;
        m68k_regs.d[6] = c.d6;
        m68k_regs.a[5] = c.a5;
        // EXPECT lets the remaining routines run after a failure, and the entry address tells
        // which one broke its contract.
        EXPECT_TRUE(bench.call_keeping(c.entry, {c.changes, "", std::nullopt})) << std::hex << c.entry;
    }
}

} // namespace
