// Unit creation: the record filled, the funds charged, the fog brought up to date.
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

// Fixture for purchases by army 3: type 7 is the unit on offer, slot 41 the free slot, and both
// visibility routines are only noted, so a test can check when they run and what they are handed.
struct Creation : MenusBench {
    // Captured inside the noted call, which shows that column, row and type are already in place
    // when visibility is marked.
    uint32_t vis_d1 = 0, vis_d2 = 0, vis_type = 0;
    void SetUp() override
    {
        MenusBench::SetUp();
        // stand-ins: the unit's sight and the fog are noted with what they see (their own tests run them)
        note(0x01280A, "mark_unit_visibility", [this] {
            vis_d1 = d(1);
            vis_d2 = d(2);
            vis_type = bench.peek32(CURRENT_UNIT_TYPE);
        });
        note(0x0126E4, "apply_visibility_map");
        // Type 7: strength 4 at 250 a point, supply 40, weapons 2, 0, 5, 1.
        UnitType t;
        t.name = "LANCER  ";
        t.full_strength = 4;
        t.sight = 3;
        t.price = 250;
        t.full_supply = 40;
        t.weapons = {2, 0, 5, 1};
        ASSERT_TRUE(bench.rom().unit_type(7, t));
        // The first load is 10 plus the weapon's index, so each ammo byte in the finished unit
        // tells which weapon it was read from; weapon 5 gives 15.
        for (unsigned w : {0u, 1u, 2u, 5u}) {
            Weapon rec;
            rec.full_ammo = {static_cast<uint8_t>(10 + w), 0, 0, 0};
            ASSERT_TRUE(bench.rom().weapon(w, rec));
        }
        // The funds equal the price of one unit exactly, 4 x 250, so a single charge leaves zero.
        army(3, 1000, 40, 4);
        // The free slot held an old unit: its tail bytes stay.
        for (uint32_t i = 0; i < 24; ++i)
            bench.ram8(unit_record(41) + i, static_cast<uint8_t>(0xA0 + i));
        bench.ram8(unit_record(41), 0xFF);
        // With all bits set beforehand, the cleared ones show: 0xFF masked with 0x9F gives 0x9F,
        // and dropping bit 4 leaves 0x8F.
        bench.ram8(unit_record(41) + unit::FLAGS, 0xFF);
        bench.ram32(FREE_SLOT, unit_record(41));
        // The list element holds the address of the type record, so the purchase has to read
        // through A1 once to reach the type.
        bench.ram32(WORK_LIST_ENTRIES, unit_type_record(7));
    }
};

TEST_F(Creation, PurchaseAtTheCursorFillsTheFreeSlot)
{
    // Map position is the view's origin plus the cursor: row 30 + 4 = 34, column 12 + 5 = 17.
    bench.ram8(CURSOR_ROW, 4);
    bench.ram8(ORIGIN_ROW, 30);
    bench.ram8(CURSOR_COLUMN, 5);
    bench.ram8(ORIGIN_COLUMN, 12);
    m68k_regs.a[1] = WORK_LIST_ENTRIES;
    // Only bytes are moved into D1 and D2, so ones left in the upper bits would reach the
    // visibility routine unless the registers are zeroed first.
    m68k_regs.d[1] = 0xFFFFFFFF;
    m68k_regs.d[2] = 0xFFFFFFFF;
    ASSERT_TRUE(bench.call_keeping(0x00FC78, {"d0-d7/a0-a6", "", std::nullopt}));
    const uint32_t u = unit_record(41);
    EXPECT_EQ(bench.peek32(army_record(3)), 0u); // 1,000 - 4 x 250
    EXPECT_EQ(bench.peek32(CURRENT_UNIT), u);
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(7));
    EXPECT_EQ(bench.peek8(u + unit::ROW), 34);
    EXPECT_EQ(bench.peek8(u + unit::COLUMN), 17);
    EXPECT_EQ(bench.peek16(u + unit::TYPE), 7);
    // Strength 4 in the low bits, with bit 7 set after the strength is stored.
    EXPECT_EQ(bench.peek8(u + unit::STATUS), 0x84);
    EXPECT_EQ(bench.peek8(u + unit::SUPPLY), 40);
    const uint8_t loads[4] = {12, 10, 15, 11}; // byte +10 of weapons 2, 0, 5, 1
    for (uint32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(bench.peek8(u + unit::AMMO + n), loads[n]);
        EXPECT_EQ(bench.peek8(u + unit::CARGO + n), 0xFF);
    }
    EXPECT_EQ(bench.peek8(u + unit::EXPERIENCE), 0);
    EXPECT_EQ(bench.peek8(u + unit::ARMY), 3);
    EXPECT_EQ(bench.peek8(u + unit::FLAGS), 0x8F); // bits 4-6 cleared
    for (uint32_t i = 17; i < 24; ++i)
        EXPECT_EQ(bench.peek8(u + i), 0xA0 + i);
    EXPECT_EQ(joined(), "mark_unit_visibility apply_visibility_map");
    EXPECT_EQ(vis_d1, 17u); // the upper bytes cleared
    EXPECT_EQ(vis_d2, 34u);
    EXPECT_EQ(vis_type, unit_type_record(7));
}

TEST_F(Creation, TheCostComesOffTheFundsUnchecked)
{
    struct Case {
        uint8_t strength;
        uint16_t price;
        uint32_t funds, left;
        uint8_t status;
    };
    // The subtraction is 32 bits wide and wraps: 1,000 - 4 x 300 is stored as 0xFFFFFF38. The last
    // row charges 15 x 65,535 = 983,025, a product that needs more than 16 bits.
    const Case cases[] = {
        {4, 300, 1000, static_cast<uint32_t>(-200), 0x84}, // called directly beyond the funds
        {0, 300, 1000, 1000, 0x80},                        // nothing charged at strength 0
        {15, 65535, 0xFFFFFFFF, 0xFFFFFFFF - 15u * 65535u, 0x8F},
    };
    for (const Case& c : cases) {
        UnitType t;
        t.full_strength = c.strength;
        t.price = c.price;
        bench.rom().clear();
        ASSERT_TRUE(bench.rom().unit_type(9, t));
        bench.ram32(army_record(3), c.funds);
        // This entry skips the cursor step, so the case itself supplies the slot, the type and the
        // position.
        bench.ram32(CURRENT_UNIT, unit_record(42));
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(9));
        // Only the low bytes, column 0x0A and row 0x0B, may reach the record.
        m68k_regs.d[1] = 0x1234560A;
        m68k_regs.d[2] = 0xABCDEF0B;
        ASSERT_TRUE(bench.call(0x00FC96));
        EXPECT_EQ(bench.peek32(army_record(3)), c.left);
        EXPECT_EQ(bench.peek8(unit_record(42) + unit::STATUS), c.status);
        EXPECT_EQ(bench.peek8(unit_record(42) + unit::ROW), 0x0B);
        EXPECT_EQ(bench.peek8(unit_record(42) + unit::COLUMN), 0x0A);
        EXPECT_EQ(bench.peek16(unit_record(42) + unit::TYPE), 9);
    }
}

TEST_F(Creation, TheComputersEntryCentresTheViewAndDrawsThePanel)
{
    // The view routine takes its unit in A0, which is loaded again from CURRENT_UNIT once creation
    // has returned.
    uint32_t centred = 0;
    // stand-ins: the view and panel redraws draw the whole map screen; their order is the check
    note(0x008FD0, "view_centre_on_unit_redraw", [&] { centred = a(0); });
    note(0x009A52, "status_panel_draw");
    bench.ram32(CURRENT_UNIT, unit_record(41));
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(7));
    m68k_regs.d[1] = 20;
    m68k_regs.d[2] = 21;
    ASSERT_TRUE(bench.call_keeping(0x00FD64, {"d0-d7/a0-a6", "", std::nullopt}));
    // Visibility is settled before the view is redrawn, and the panel comes last.
    EXPECT_EQ(joined(), "mark_unit_visibility apply_visibility_map view_centre_on_unit_redraw status_panel_draw");
    EXPECT_EQ(centred, unit_record(41));
    // The row is the record's first byte; here it comes straight from D2, with no origin added.
    EXPECT_EQ(bench.peek8(unit_record(41)), 21);
    EXPECT_EQ(bench.peek32(army_record(3)), 0u);
}

} // namespace
