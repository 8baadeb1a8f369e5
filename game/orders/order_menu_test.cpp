// The order menu: its items by the terrain under the unit and the army's country, the refusal
// without work equipment, the handler's cell, the price line and the own-site test; boarding a
// carrier with room and a full one.
#include <array>

#include "game/orders/orders_scenarios.h"
#include "game/orders/orders_test_support.h"
#include "game/unit_actions/unit_actions_routines.h"

namespace {

using namespace orders_test;

struct OrderMenu : OrdersBench {
    void SetUp() override
    {
        OrdersBench::SetUp();
        ASSERT_TRUE(bench.use({register_orders_routines, register_unit_actions_routines})); // the real weapon pick
        outside(bench);
        all_units_free();
        // Weapons 3, 4 and 6 are arms, 5 the work equipment: the engineer carries it in slot 3,
        // the tank not at all.
        for (unsigned w = 3; w <= 6; ++w) {
            Weapon record;
            record.kind = w == 5 ? WORK_EQUIPMENT : static_cast<uint8_t>(0x10 + w);
            ASSERT_TRUE(bench.rom().weapon(w, record));
        }
        UnitType engineer = unit_type_of(20), tank = unit_type_of(5);
        engineer.weapons = {3, 4, 6, 5};
        tank.weapons = {3, 4, 6, 3};
        type(T_ENGINEER, engineer);
        type(T_TANK, tank);
        army(1, 1000, 0, 4);
        current_army(1);
        unit(0, 7, 9, T_ENGINEER, 0x03, 1, 20);
        bench.ram8(unit_record(0) + unit::AMMO + 3, 2);
        in_hand(0);
    }
    uint8_t bits_for(uint8_t code, uint8_t country)
    {
        bench.ram8(army_record(1) + army::COUNTRY, country);
        bench.ram8(MAP_CELLS + cell(7, 9), static_cast<uint8_t>(0x80 | code)); // bit 7 is not the code
        uint8_t bits = 0;
        // stand-ins: the case reads the item bits the menu is built with; the pick is the case's
        bench.stand_in(0x007C4E, [&] { bits = m68k_read8(MENU_ITEM_BITS); });
        bench.stand_in(0x007D64, [] { put_d0(0); });
        note(0x00A638, "resume");
        EXPECT_TRUE(bench.call(0x00B88C));
        return bits;
    }
};

TEST_F(OrderMenu, ItemsByTerrainAndCountry)
{
    struct Case {
        uint8_t code;
        uint8_t bits_other; // countries other than 2
        uint8_t bits_alt;   // country 2
    };
    const std::vector<Case> cases = {
        {1, 0x04, 0x04},  {46, 0x08, 0x08}, {48, 0x40, 0x40}, {56, 0x10, 0x10}, {54, 0x20, 0x10},
        {55, 0x10, 0x20}, {57, 0x00, 0x10}, {58, 0x00, 0x10}, {59, 0x10, 0x00}, {60, 0x10, 0x00},
        {51, 0x80, 0x80}, {52, 0x80, 0x80}, {53, 0x80, 0x80}, {68, 0x80, 0x80}, {47, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits_for(c.code, 0), c.bits_other) << +c.code;
        EXPECT_EQ(bits_for(c.code, 2), c.bits_alt) << +c.code;
        EXPECT_EQ(bench.peek8(MENU_ITEM_BITS + 1), 0);
    }
}

TEST_F(OrderMenu, OwnSiteAddsBitOne)
{
    // An own site of code 48: bits 1 and 6.
    ASSERT_TRUE(bench.rom().terrain_site(48, 0x41));
    EXPECT_EQ(bits_for(48, 0), 0x42);
}

TEST_F(OrderMenu, NoUsableEquipmentRefuses)
{
    // A tank without the equipment; an engineer whose equipment is used up.
    for (bool engineer : {false, true}) {
        trace.clear();
        unit(0, 7, 9, engineer ? T_ENGINEER : T_TANK, 0x03, 1, 20);
        bench.ram8(unit_record(0) + unit::AMMO + 3, 0);
        in_hand(0);
        // stand-ins: the refusal message and the menu note calls; the menu is a screen the player answers
        note(0x00D106, "refused");
        note(0x007C4E, "menu");
        ASSERT_TRUE(bench.call(0x00B88C));
        EXPECT_EQ(joined(), "refused");
    }
}

TEST_F(OrderMenu, ChosenItemGetsTheUnitsCell)
{
    // stand-in: the menu pick is the case's
    bench.stand_in(0x007D64, [] {
        put_d0(1);
        m68k_regs.a[0] = 0x00C000;
    });
    note(0x00C000, "item", [this] {
        EXPECT_EQ(a(6), MAP_CELLS_SIGN_EXTENDED + cell(7, 9));
        EXPECT_EQ(d(6) & 0xFFFF, cell(7, 9));
        EXPECT_EQ(bench.peek16(EQUIPMENT_SLOT), 3);
        EXPECT_EQ(bench.peek8(MENU_CURSOR_ACTIVE), 0);
    });
    bench.ram8(MENU_CURSOR_ACTIVE, 1);
    ASSERT_TRUE(bench.call(0x00B88C));
    EXPECT_EQ(joined(), "item");
    // The first two entries drawn with their price.
    EXPECT_EQ(bench.peek32(MENU_ENTRIES + 6), 0x00BAA0u);
    EXPECT_EQ(bench.peek32(MENU_ENTRIES + 20), 0x00BAA0u);
    EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x01841F06u);
    EXPECT_EQ(bench.peek16(MENU_FIRST), 3);
}

TEST_F(OrderMenu, PriceLineOfTheEntryUnderTheCursor)
{
    ASSERT_TRUE(bench.rom().words(CONSTRUCTION_COSTS, {400, 100, 150, 100, 300, 100, 500, 0}));
    for (bool under : {false, true}) {
        std::vector<uint32_t> numbers;
        // stand-ins: the number and text printers note what is printed
        bench.stand_in(0x0083AC, [&] {
            numbers.push_back(m68k_regs.d[1]);
            EXPECT_EQ(m68k_regs.d[3], 2u);
            EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, 0xFFE2E4u);
            EXPECT_EQ(m68k_read16(GLYPH_INK), 0x0C0D);
        });
        int texts = 0;
        bench.stand_in(0x008166, [&] {
            texts += 1;
            m68k_regs.d[0] = 0; // the printer's registers are its own
            m68k_regs.a[0] = 0;
        });
        bench.ram16(GLYPH_INK, 0x0D0C);
        m68k_regs.a[0] = 0x0400F000; // kind 4 in the top byte
        m68k_regs.d[0] = MENU_ENTRIES + 14;
        m68k_regs.a[2] = under ? MENU_ENTRIES + 14 : MENU_ENTRIES;
        ASSERT_TRUE(bench.call_keeping(0x00BAA0, keeping("d1/d3/d6/a1/a6")));
        EXPECT_EQ(texts, 1);
        EXPECT_EQ(numbers, under ? std::vector<uint32_t>{300} : std::vector<uint32_t>{});
    }
}

TEST_F(OrderMenu, OwnSiteCheck)
{
    struct Case {
        uint8_t site;
        uint32_t d0;
    };
    // Kind $C whatever the owner; the current army's own; an ally's; no site.
    for (Case c : {Case{0xC8, 1}, Case{0xC3, 1}, Case{0x41, 1}, Case{0x42, 0}, Case{0x00, 0}, Case{0xA1, 1}}) {
        ASSERT_TRUE(bench.rom().terrain_site(33, c.site));
        bench.ram8(MAP_CELLS + cell(7, 9), 0x80 | 33);
        ASSERT_TRUE(bench.call_keeping(0x00BAD6, keeping("d0/d1/d5/d6/a3/a5/a6", c.d0 ? "Z0" : "Z1")));
        EXPECT_EQ(d(0), c.d0) << std::hex << +c.site;
        EXPECT_EQ(d(5) & 0xFFFF, 33u);
        EXPECT_EQ(d(6) & 0xFFFF, cell(7, 9));
        bench.rom().clear();
    }
}

TEST_F(OrderMenu, RepairChoiceCancelReopensTheMenu)
{
    for (bool cancel : {true, false}) {
        trace.clear();
        // stand-in: the neighbour choice is a menu the player answers; the case picks
        bench.stand_in(0x00C51A, [cancel] {
            put_d0(cancel ? 0 : 1);
            m68k_regs.d[1] = 4;
            m68k_regs.d[2] = 5;
        });
        note(0x00B88C, "order menu");
        note(0x00BD7A, "repair", [this] {
            EXPECT_EQ(d(1), 4u);
            EXPECT_EQ(d(2), 5u);
        });
        ASSERT_TRUE(bench.call(0x00BD72));
        EXPECT_EQ(joined(), cancel ? "order menu" : "repair");
    }
}

struct Boarding : OrdersBench {
    void SetUp() override
    {
        OrdersBench::SetUp();
        outside(bench);
        all_units_free();
        army(0, 0, 10, 8);
        current_army(0);
        // stand-in: the finish redraws the map and waits a frame; it notes the boarding unit's
        // status as the finish finds it
        note(0x00C6B0, "finish", [this] {
            finish_saw = bench.peek8((bench.peek32(CURRENT_UNIT) & 0xFFFFFF) + unit::STATUS);
        });
    }
    uint8_t finish_saw = 0;
    void cargo(unsigned slot, std::array<uint8_t, 4> bytes)
    {
        for (uint32_t k = 0; k < 4; ++k)
            bench.ram8(unit_record(slot) + unit::CARGO + k, bytes[k]);
    }
    std::array<uint8_t, 4> cargo_of(unsigned slot) const
    {
        std::array<uint8_t, 4> out{};
        for (uint32_t k = 0; k < 4; ++k)
            out[k] = bench.peek8(unit_record(slot) + unit::CARGO + k);
        return out;
    }
};

TEST_F(Boarding, FirstFreeSlotTakesTheIndex)
{
    struct Case {
        std::array<uint8_t, 4> before;
        std::array<uint8_t, 4> after;
    };
    for (Case c : {Case{{3, 255, 255, 255}, {3, 5, 255, 255}}, Case{{0x83, 4, 255, 255}, {5, 4, 255, 255}},
                   Case{{255, 255, 255, 255}, {5, 255, 255, 255}}, Case{{1, 2, 3, 0x80}, {1, 2, 3, 5}}}) {
        trace.clear();
        unit(11, 6, 6, T_CARRIER, 0x01, 0);
        unit(12, 6, 6, T_CARRIER, 0x01, 0); // a second one on the cell: the lower slot carries
        cargo(11, c.before);
        unit(15, 6, 6, T_TANK, 0x02, 0); // slot 5 of the army (120 bytes after its first)
        in_hand(15);
        ASSERT_TRUE(bench.call_keeping(0x00BFC6, keeping("d1/d2/d7/a4-a6")));
        EXPECT_EQ(cargo_of(11), c.after);
        EXPECT_EQ(bench.peek8(unit_record(11) + unit::STATUS), 0xA1);
        EXPECT_EQ(bench.peek8(unit_record(15) + unit::STATUS), 0x12);
        EXPECT_EQ(bench.peek8(unit_record(12) + unit::STATUS), 0x01);
        EXPECT_EQ(d(7) & 0xFFFF, 5u);
        EXPECT_EQ(joined(), "finish");
    }
}

TEST_F(Boarding, FullCarrierRefusesTheBoarding)
{
    // Mend: all four slots taken: the unit stays on the map, the carrier as it was, and the
    // action is finished.
    unit(11, 6, 6, T_CARRIER, 0x21, 0);
    cargo(11, {1, 2, 3, 4});
    unit(15, 6, 6, T_TANK, 0x02, 0);
    in_hand(15);
    ASSERT_TRUE(bench.call(0x00BFC6));
    EXPECT_EQ(bench.peek8(unit_record(15) + unit::STATUS), 0x02);
    EXPECT_EQ(bench.peek8(unit_record(11) + unit::STATUS), 0x21);
    EXPECT_EQ(cargo_of(11), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(joined(), "finish");
    EXPECT_EQ(finish_saw, 0x02);
}

TEST_F(Boarding, NoCarrierOnTheCellEndsAfterTheTable)
{
    // Mend: the search stops after the 256 records; the unit stays on its cell and its action
    // is finished.
    unit(15, 6, 6, T_TANK, 0x02, 0);
    in_hand(15);
    ASSERT_TRUE(bench.call(0x00BFC6));
    EXPECT_EQ(bench.peek8(unit_record(15) + unit::STATUS), 0x02);
    EXPECT_EQ(joined(), "finish");
}

// A bench caller in place of the computer army's boarding actions (not built yet): it calls the
// boarding and reads its result, bit 4 of the unit's +4, into D0.b ($FF aboard, 0 refused).
TEST_F(Boarding, ACallerSeesWhetherTheUnitWentAboard)
{
    constexpr uint32_t CALLER = 0x03F000;
    // stand-in: a caller written for the case, in the form the computer's callers take
    bench.stand_in(CALLER, [] {
        using namespace kit;
        KIT_CALL(CALLER, jsr(EA_ABSL), 0x00BFC6);
        movea_l(absw(0xCD0C), 0);
        btst(imm(4), disp(0, 4));
        scc(NE, dn(0));
    });
    struct Case {
        std::array<uint8_t, 4> cargo;
        uint8_t result, unit_status;
    };
    for (Case c : {Case{{1, 2, 3, 0x84}, 0xFF, 0x12}, Case{{1, 2, 3, 4}, 0x00, 0x02}}) {
        trace.clear();
        unit(11, 6, 6, T_CARRIER, 0x01, 0);
        cargo(11, c.cargo);
        unit(15, 6, 6, T_TANK, 0x02, 0);
        in_hand(15);
        m68k_regs.d[0] = 0x55;
        ASSERT_TRUE(bench.call(CALLER));
        EXPECT_EQ(d(0) & 0xFF, c.result);
        EXPECT_EQ(bench.peek8(unit_record(15) + unit::STATUS), c.unit_status);
        EXPECT_EQ(joined(), "finish");
    }
}

TEST_F(Boarding, ResultRoutines)
{
    ASSERT_TRUE(bench.call_keeping(0x00BF8E, keeping("d0", "N0 Z0")));
    EXPECT_EQ(d(0), 1u);
    ASSERT_TRUE(bench.call_keeping(0x0088BE, keeping("d0", "N0 Z0")));
    EXPECT_EQ(d(0), 1u);
    ASSERT_TRUE(bench.call_keeping(0x00BF92, keeping("d0", "N0 Z0")));
    EXPECT_EQ(d(0), 2u);
}

} // namespace
