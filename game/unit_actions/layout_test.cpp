// Layout checks: every routine's instructions, run along all their paths, fill the addresses
// from its entry to the next routine's, with labels where named and each call at its site.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions.
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

using Layout = UnitBench;

TEST_F(Layout, UnitInHandAndLookups)
{
    unit(1, 0x85, 2, 1, 0);
    bench.ram32(CURRENT_UNIT, unit_record(1));
    m68k_regs.a[1] = unit_record(1);
    EXPECT_TRUE(fits(0x00C9B0, 0x00C9C2, {[] {}}));
    EXPECT_TRUE(fits(0x00CA90, 0x00CAD2, {[this] { bench.ram8(unit_record(1), 0x85); }, [this] {
                                              bench.ram8(unit_record(1), 0xFE);
                                          }}));
    // Cells: a site, a byte of $7F or above, a cell without a site, then the cell asked for.
    ASSERT_TRUE(bench.rom().terrain_site(3, 0x81));
    bench.ram8(MAP_CELLS, 3);
    bench.ram8(MAP_CELLS + 1, 0x90);
    bench.ram8(MAP_CELLS + 2, 4);
    auto cell = [](uint32_t index) { return [index] { m68k_regs.a[0] = 0xFFFFA000 + index; }; };
    EXPECT_TRUE(fits(0x00CA00, 0x00CA50, {cell(3), cell(0), cell(2)}));
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(1));
    EXPECT_TRUE(fits(0x00CA58, 0x00CA80, {[] { m68k_regs.d[0] = 1; }}));
    // Weapon slots: kinds 1 to 4; ammunition in slot 1 only.
    UnitType t;
    t.weapons = {0, 1, 2, 3};
    type(1, t);
    for (unsigned i = 0; i < 4; ++i) {
        Weapon w;
        w.kind = static_cast<uint8_t>(i + 1);
        weapon(i, w);
    }
    ammo(1, {0, 5, 0, 0});
    auto kind = [](uint32_t k) {
        return [k] {
            m68k_regs.a[0] = unit_record(1);
            m68k_regs.d[0] = k;
        };
    };
    EXPECT_TRUE(fits(0x00D060, 0x00D0AC, {kind(2), kind(1), kind(9)}));
}

TEST_F(Layout, Messages)
{
    outside({0x008564, 0x008166, 0x01405A});
    EXPECT_TRUE(fits(0x00D1BC, 0x00D1C2, {[this] { bench.ram8(CPU_TURN_DISPLAY, 1); }, [this] {
                                              bench.ram8(CPU_TURN_DISPLAY, 0);
                                          }}));
    EXPECT_TRUE(fits(0x00D1C2, 0x00D1E4, {[] {}}));
    EXPECT_TRUE(fits(0x00D1E4, 0x00D1F4, {[] {}}));
    EXPECT_TRUE(fits(0x00D1F4, 0x00D20E, {[] {}}));
    outside({0x00D1BC, 0x00A638, 0x00A0EE, 0x00B88C, 0x00C1A0, 0x00C0F6});
    EXPECT_TRUE(fits(0x00D0B2, 0x00D0C0, {[] {}}));
    for (uint32_t stub = 0x00D0CE; stub < 0x00D1BC; stub += 14)
        EXPECT_TRUE(fits(stub, stub + 14, {[] {}})) << std::hex << stub;
}

TEST_F(Layout, PanelLines)
{
    outside({0x00829A, 0x008124, 0x0082C0, 0x008104, 0x0050D4});
    army(0, army::CONTROL_PLAYER);
    unit(0, 1, 1, 1, 0x03, 0, 20);
    cargo(0, {0xFF, 1, 0xFF, 0xFF});
    UnitType t;
    t.full_supply = 100;
    type(1, t);
    in_hand(0, 1);
    EXPECT_TRUE(fits(0x00C7B4, 0x00C7DA, {[this] { bench.ram8(CPU_TURN_DISPLAY, 1); }, [this] {
                                              bench.ram8(CPU_TURN_DISPLAY, 0);
                                          }}));
    EXPECT_TRUE(fits(0x00C7DA, 0x00C8A0, {[] { m68k_regs.a[1] = 0xFF8C84; }}));
    // Supply below a fifth, below a third, neither; movement with a rise and a spend.
    auto supply = [this](uint8_t s, uint8_t copy) {
        return [this, s, copy] {
            bench.ram8(unit_record(0) + unit::SUPPLY, s);
            bench.ram8(UNIT_COPY + unit::SUPPLY, copy);
        };
    };
    EXPECT_TRUE(fits(0x00C8A0, 0x00C968, {supply(10, 0), supply(30, 40), supply(50, 50)}));
    auto value = [](uint8_t v) { return [v] { m68k_regs.d[1] = v; }; };
    EXPECT_TRUE(fits(0x00C968, 0x00C9B0, {value(1), value(4), value(9)}));
    EXPECT_TRUE(fits(0x00CA50, 0x00CA58, {[] { m68k_regs.d[0] = 0; }}));
    EXPECT_TRUE(fits(0x00CA80, 0x00CA90, {[] { m68k_regs.d[0] = 0; }}));
    bench.ram32(0xFFEC04, unit_type_record(1));
    bench.ram32(0xFFEC08, unit_record(0));
    auto row = [](uint32_t cursor) {
        return [cursor] {
            m68k_regs.a[0] = 0xFFEC04;
            m68k_regs.d[0] = 0xFFE420;
            m68k_regs.a[2] = cursor;
        };
    };
    EXPECT_TRUE(fits(0x00C672, 0x00C6AC, {row(0xFFE420), row(0xFFE42E)}));
}

} // namespace

namespace {

using namespace ua_test;

TEST_F(Layout, PlacingAndTheFinish)
{
    outside({0x01280A, 0x008FDE, 0x012DC0, 0x00D060, 0x0126E4, 0x01405A, 0x00A138, 0x0100CA, 0x00A0EE, 0x009A52,
             0x008662});
    army(0, army::CONTROL_PLAYER);
    unit(0, 1, 1, 1, 0x20, 0);
    unit(1, 1, 1, 1, 0x30, 0);
    unit(2, 1, 1, 1, 0x10, 0);
    cargo(1, {2});
    in_hand(0, 1);
    // Placing unit 1 (with cargo) from slot 0, the carrier keeping slot 1; then the last unit.
    auto place = [this](std::vector<uint8_t> carrier_cargo, uint8_t picked) {
        return [this, carrier_cargo, picked] {
            for (unsigned i = 0; i < 4; ++i)
                bench.ram8(unit_record(0) + unit::CARGO + i, carrier_cargo[i]);
            bench.ram32(CARGO_BYTE, unit_record(0) + unit::CARGO);
            m68k_regs.d[0] = picked;
        };
    };
    bench.stand_in(0x00D060, [] {
        m68k_regs.d[0] = m68k_read8(0xFF2000);
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x08) | ((m68k_regs.d[0] & 0x80) ? 0x08 : 0));
    });
    auto weapon_answer = [this](uint8_t d0) { bench.ram8(0xFF2000, d0); };
    weapon_answer(1);
    kit::LayoutRecorder rec(0x00C246);
    for (auto setup : {place({1, 2, 0xFF, 0xFF}, 0), place({1, 0xFF, 0xFF, 0xFF}, 0), place({0x81, 0xFF, 0xFF, 0x03}, 0),
                       place({1, 0x81, 0x81, 0x81}, 0)}) {
        rec.restart(0x00C246);
        setup();
        bench.call(0x00C246);
        weapon_answer(0xFF);
    }
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x00C246, 0x00C302), "");
    cargo(0, {0xFF, 0xFF, 0xFF, 0xFF});
    UnitType t;
    t.flags25 = 2;
    t.move_points = 9;
    type(1, t);
    auto supply = [this](uint8_t copy, uint8_t now) {
        return [this, copy, now] {
            bench.ram8(UNIT_COPY + unit::SUPPLY, copy);
            bench.ram8(unit_record(0) + unit::SUPPLY, now);
        };
    };
    EXPECT_TRUE(fits(0x00C9C2, 0x00CA00, {supply(20, 19), supply(2, 2), supply(20, 10)}));
    EXPECT_TRUE(fits(0x00C766, 0x00C76A, {[] {}}));
    bench.stand_in(0x00C9C2, nullptr);
    bench.stand_in(0x00C766, nullptr);
    EXPECT_TRUE(fits(0x00C706, 0x00C766, {[this] { bench.ram8(unit_record(0), 1); }, [this] {
                                              bench.ram8(unit_record(0), 0xFF);
                                          }}));
    bench.stand_in(0x00C706, nullptr);
    bench.ram32(MAP_LOOP_STACK, m68k_regs.a[7] - 0x80);
    auto finish = [this](uint8_t control, uint8_t held, uint8_t display) {
        return [this, control, held, display] {
            bench.ram8(army_record(0) + army::CONTROL, control);
            bench.ram8(PAD1_HELD, held);
            bench.ram8(CPU_TURN_DISPLAY, display);
            m68k_regs.a[7] = 0xFFFFFF00;
        };
    };
    EXPECT_TRUE(fits(0x00C6B0, 0x00C706,
                     {finish(1, 0x40, 0), finish(2, 0x80, 0), finish(2, 0x40, 0), finish(2, 0x10, 1)}));
    bench.stand_in(0x00C6B0, nullptr);
    EXPECT_TRUE(fits(0x00C6AC, 0x00C6B0, {[] {}}));
}

TEST_F(Layout, TheCargoWalkRunsEveryPath)
{
    army(0, army::CONTROL_PLAYER);
    unit(0, 1, 1, 1, 0x20, 0);
    unit(1, 1, 1, 1, 0x10, 0);
    cargo(0, {0xFF, 1});
    kit::LayoutRecorder rec(0x00C76A);
    m68k_regs.a[0] = unit_record(0);
    bench.call(0x00C76A);
    EXPECT_EQ(rec.errors(), "");
    // The walk's end is not named (the panel frame routine follows at $00C7B4).
    EXPECT_EQ(rec.tiles(0x00C76A, 0x00C7A0), "");
}

} // namespace

namespace {

using namespace ua_test;

struct CargoLayout : UnitBench {
    std::vector<std::pair<uint8_t, uint8_t>> pads;
    size_t frame = 0;
    uint32_t weapon_d0 = 0xFFFFFFFF;
    int unit_there = 0;
    uint32_t list_choice = 0;
    void SetUp() override
    {
        UnitBench::SetUp();
        outside({0x0193E2, 0x00D1BC, 0x00C246, 0x009090, 0x00C7B4, 0x008FDE, 0x0126E4, 0x00A0EE, 0x009CC8, 0x008564,
                 0x007C4E, 0x007D5E, 0x00AA2A, 0x00A9C2, 0x00CA90, 0x012DC0});
        for (uint32_t c : {0x00A638u, 0x00C6ACu, 0x00D3BCu, 0x00A7CAu, 0x00B000u, 0x00D1A0u, 0x00D192u, 0x00D13Eu,
                           0x00D14Cu, 0x00D15Au, 0x00D1AEu})
            bench.continuation(c);
        bench.stand_in(0x01405A, [this] {
            auto p = frame < pads.size() ? pads[frame] : std::pair<uint8_t, uint8_t>{0, 0};
            m68k_write8(PAD1_HELD, p.first);
            m68k_write8(PAD1_PRESSED, p.second);
            frame += 1;
        });
        bench.stand_in(0x00D060, [this] {
            m68k_regs.d[0] = weapon_d0;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x08) | ((weapon_d0 & 0x80) ? 0x08 : 0));
        });
        bench.stand_in(0x012620, [this] {
            m68k_regs.d[0] = static_cast<uint32_t>(unit_there);
            flags_from_d0();
        });
        bench.stand_in(0x00C496, [this] {
            m68k_regs.a[1] = list_choice;
            m68k_regs.d[0] = list_choice ? 1 : 0;
            flags_from_d0();
        });
        bench.stand_in(0x007D64, [this] {
            m68k_regs.a[1] = list_choice;
            m68k_regs.a[0] = 0x00B000;
            m68k_regs.d[0] = list_choice ? 1 : 0;
            flags_from_d0();
        });
        bench.stand_in(0x019B26, [] { m68k_regs.d[0] = m68k_read8(0xFF2000); });
        army(0, army::CONTROL_PLAYER);
        unit(0, 10, 20, 1, 0x23, 0);
        unit(1, 0, 0, 1, 0x10, 0);
        cargo(0, {1, 0xFF, 0xFF, 0xFF});
        in_hand(0, 1);
        bench.ram8(BOUND_COLUMN_MAX, 63);
        bench.ram8(BOUND_ROW_MAX, 63);
        bench.ram32(0xFFEC0C, unit_record(0) + unit::CARGO);
        bench.ram32(0xFFEC08, unit_record(1));
    }
};

TEST_F(CargoLayout, UnloadStart)
{
    bench.continuation(0x00C092);
    EXPECT_TRUE(fits(0x00C062, 0x00C092, {[] {}}));
}

TEST_F(CargoLayout, UnloadChooseUnit)
{
    bench.stand_in(0x00C444, [this] {
        m68k_regs.d[0] = static_cast<uint32_t>(unit_there == 0);
        flags_from_d0();
    });
    for (uint32_t c : {0x00C0F6u, 0x00C1A0u, 0x00C1B0u})
        bench.continuation(c);
    auto choose = [this](uint8_t kind, uint8_t weather, uint32_t weapon, int refused_cell, uint32_t choice) {
        return [this, kind, weather, weapon, refused_cell, choice] {
            UnitType t;
            t.kind = kind;
            static unsigned next_type = 20;
            type(next_type, t);
            bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(next_type++));
            bench.ram8(WEATHER_SHOWN, weather);
            weapon_d0 = weapon;
            unit_there = refused_cell;
            list_choice = choice;
        };
    };
    EXPECT_TRUE(fits(0x00C092, 0x00C0F6,
                     {choose(39, 3, 0xFF, 0, 0), choose(39, 5, 0xFF, 0, 0), choose(39, 4, 0, 0, 0),
                      choose(1, 2, 0, 0, 0), choose(1, 0, 0xFF, 1, 0), choose(1, 0, 0xFF, 0, 0), choose(1, 0, 0xFF, 0, 0xFFEC04),
                      [this] {
                          unit_there = 0;
                          list_choice = 0;
                          weapon_d0 = 0xFF;
                          bench.ram8(unit_record(0) + unit::STATUS, 0xA3);
                      }}));
}

TEST_F(CargoLayout, UnloadChooseCellAbortAndEnd)
{
    for (uint32_t c : {0x00C092u, 0x00C1B0u})
        bench.continuation(c);
    bench.stand_in(0x00C51A, [this] {
        m68k_regs.d[0] = static_cast<uint32_t>(list_choice != 0);
        flags_from_d0();
    });
    UnitType jeep;
    jeep.movement_class = 1;
    type(1, jeep);
    ASSERT_TRUE(bench.rom().be8(MOVE_COST_ROWS + 60 + 3, 0xFF));
    auto cell = [this](uint32_t choice, int there, uint8_t value, uint32_t weapon, uint8_t status) {
        return [this, choice, there, value, weapon, status] {
            list_choice = choice;
            unit_there = there;
            bench.ram8(0xFF2000, value);
            weapon_d0 = weapon;
            bench.ram8(unit_record(0) + unit::STATUS, status);
            bench.ram32(SECOND_UNIT, unit_record(1));
            m68k_regs.d[1] = 3; // the cell's terrain kind
        };
    };
    EXPECT_TRUE(fits(0x00C0F6, 0x00C1A0,
                     {cell(0, 0, 0, 0xFF, 0x23), cell(1, 1, 0, 0xFF, 0x23), cell(1, 0, 10, 0xFF, 0x23),
                      cell(1, 0, 11, 0xFF, 0x23), cell(1, 0, 5, 0, 0x23), cell(1, 0, 5, 0xFF, 0x23),
                      [cell] {
                          cell(1, 0, 5, 0xFF, 0x23)();
                          m68k_regs.d[1] = 4;
                      },
                      [this, cell] {
                          bench.ram8(SET_DOWN_TABLE + 6, 0);
                          cell(1, 0, 6, 0xFF, 0x83)();
                          m68k_regs.d[1] = 4;
                      }}));
    EXPECT_TRUE(fits(0x00C1A0, 0x00C1B0, {[this] { bench.ram8(CURSOR_STATE, 0); }, [this] {
                                              bench.ram8(CURSOR_STATE, 2);
                                          }}));
    bench.stand_in(0x00C1B0, nullptr);
}

TEST_F(CargoLayout, UnloadEnd)
{
    EXPECT_TRUE(fits(0x00C1B0, 0x00C1D8, {[this] { bench.ram8(FOG_BYTES + 10 * 64 + 20, 4); }, [this] {
                                              bench.ram8(FOG_BYTES + 10 * 64 + 20, 0);
                                          }}));
}

TEST_F(CargoLayout, CellAction)
{
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(1));
    EXPECT_TRUE(fits(0x00C444, 0x00C496, {[this] { weapon_d0 = 1; }, [this] { weapon_d0 = 0xFF; }}));
}

TEST_F(CargoLayout, NeighboursAndTheCarriedUnitsMenu)
{
    bench.ram8(BOUND_COLUMN_MIN, 1);
    bench.ram8(BOUND_ROW_MIN, 1);
    bench.ram8(BOUND_COLUMN_MAX, 40);
    bench.ram8(BOUND_ROW_MAX, 30);
    ASSERT_TRUE(bench.rom().bytes(NEIGHBOURS_EVEN, {0, 0xFF, 1, 0xFF, 1, 0, 0, 1, 0xFF, 0, 0xFF, 0xFF, 1, 0xFF, 1, 0,
                                                    1, 1, 0, 1, 0xFF, 0, 0, 0xFF}));
    auto at_cell = [](uint8_t column, uint8_t row, int d) {
        return [column, row, d] {
            m68k_regs.d[0] = static_cast<uint32_t>(d);
            m68k_regs.d[1] = column;
            m68k_regs.d[2] = row;
        };
    };
    EXPECT_TRUE(fits(0x00C612, 0x00C65A,
                     {at_cell(5, 5, 0), at_cell(1, 4, 4), at_cell(39, 5, 1), at_cell(5, 1, 0), at_cell(5, 29, 3)}));
    // Right for 7 frames, Left for 7, neither for 7, then A; then B.
    kit::LayoutRecorder rec(0x00C51A);
    pads.clear();
    for (uint8_t held : {uint8_t(4), uint8_t(4), uint8_t(8), uint8_t(0)})
        for (int i = 0; i < 7; ++i)
            pads.push_back({held, 0});
    pads.push_back({0, 0x40});
    pads.push_back({0, 0x40});
    pads.push_back({0, 0x10});
    bench.ram8(unit_record(0) + unit::COLUMN, 1);
    bench.call(0x00C51A);
    bench.ram8(unit_record(0), 11);
    for (int i = 0; i < 2; ++i) {
        rec.restart(0x00C51A);
        bench.call(0x00C51A);
    }
    EXPECT_EQ(rec.errors(), "");
    // Ten bytes before $00C612 are not accounted for by these forms.
    EXPECT_EQ(rec.tiles(0x00C51A, 0x00C608), "");
    bench.stand_in(0x00C496, nullptr);
    bench.stand_in(0x00C3D8, nullptr);
    bench.continuation(0x00C334);
    auto pick = [this](uint8_t kind, uint8_t weather, uint32_t choice) {
        return [this, kind, weather, choice] {
            UnitType t;
            t.kind = kind;
            static unsigned next_type = 40;
            type(next_type, t);
            bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(next_type++));
            bench.ram8(WEATHER_SHOWN, weather);
            list_choice = choice;
            bench.stand_in(0x00C496, [choice] {
                m68k_regs.a[1] = choice;
                m68k_regs.d[0] = choice ? 1 : 0;
                flags_from_d0();
            });
        };
    };
    EXPECT_TRUE(fits(0x00C302, 0x00C334,
                     {pick(38, 3, 0), pick(38, 5, 0), pick(38, 4, 0), pick(2, 3, 0xFFEC04)}));
}

} // namespace

namespace {

using namespace ua_test;

TEST_F(Layout, CellOrder)
{
    outside({0x00C7B4, 0x007C4E, 0x00A9C2, 0x007D5E, 0x0193E2, 0x00A0EE, 0x012DC0, 0x00D1BC, 0x0090DE, 0x00D1F4,
             0x0083AC, 0x00D1E4, 0x0090D2, 0x0126E4, 0x008FDE});
    for (uint32_t c : {0x00CAD2u, 0x00A638u, 0x00B000u})
        bench.continuation(c);
    unit(0, 1, 1, 1, 0, 0);
    in_hand(0, 1);
    bench.ram8(CELL_ORDER_ITEMS, 0); // (the image is empty; the menu is stood in)
    int choice = 0;
    bench.stand_in(0x007D64, [&choice] {
        m68k_regs.a[0] = 0x00B000;
        m68k_regs.d[0] = static_cast<uint32_t>(choice);
        flags_from_d0();
    });
    bench.stand_in(0x00A192, [] { m68k_regs.a[0] = 0xFFA041; });
    EXPECT_TRUE(fits(0x00CB20, 0x00CB70, {[] {}}));
    EXPECT_TRUE(fits(0x00CB70, 0x00CB88, {[] {}}));
    EXPECT_TRUE(fits(0x00CB88, 0x00CC0C, {[this] { bench.ram16(unit_record(0) + unit::DESTINATION, 0); }, [this] {
                                              bench.ram16(unit_record(0) + unit::DESTINATION, 0x1041);
                                          }}));
    EXPECT_TRUE(fits(0x00CC0C, 0x00CC70, {[this] { bench.ram8(FOG_BYTES + 0x41, 0); }, [this] {
                                              bench.ram8(FOG_BYTES + 0x41, 1);
                                          }}));
    bench.stand_in(0x00CAD2, nullptr);
}

TEST_F(Layout, CellOrderMenu)
{
    outside({0x00C7B4, 0x007C4E, 0x00A9C2, 0x007D5E});
    for (uint32_t c : {0x00A638u, 0x00B000u})
        bench.continuation(c);
    int choice = 0;
    bench.stand_in(0x007D64, [&choice] {
        m68k_regs.a[0] = 0x00B000;
        m68k_regs.d[0] = static_cast<uint32_t>(choice);
        flags_from_d0();
    });
    EXPECT_TRUE(fits(0x00CAD2, 0x00CB00, {[&choice] { choice = 0; }, [&choice] { choice = 1; }}));
}

} // namespace

namespace {

using namespace ua_test;

TEST_F(Layout, TypePages)
{
    outside({0x00A138, 0x005B1E, 0x00829A, 0x00F3E8, 0x008284, 0x00816A, 0x008166, 0x0083AC, 0x0082D8, 0x0084B8,
             0x009F38, 0x00CA50, 0x0082C0});
    bench.continuation(0x00A638);
    bench.stand_in(0x00CA50, [] { m68k_regs.a[2] = WEAPON_TABLE; });
    UnitType t;
    t.capacity = 0x0E38; // fields 0, 7, 0, 7, 0
    type(1, t);
    Weapon far;
    far.range = 2;
    weapon(0, far);
    in_hand(0, 1);
    EXPECT_TRUE(fits(0x00CF2A, 0x00D060, {[this] { bench.ram32(0xFF2000, 0); }}));
    bench.stand_in(0x00CF2A, nullptr);
    UnitType full;
    full.capacity = 0x7FFF;
    type(2, full);
    type(3, UnitType{});
    // Ten bytes before $00CF2A are not accounted for by these forms.
    EXPECT_TRUE(fits(0x00CC7C, 0x00CF20, {[this] { in_hand(0, 3); }, [this] { in_hand(0, 2); }}));
    bench.stand_in(0x00CC7C, nullptr);
    EXPECT_TRUE(fits(0x00CC70, 0x00CC7C, {[] {}}));
}

} // namespace

namespace {

using namespace ua_test;

TEST_F(Layout, CarriedUnitsListSwitchAndMenu)
{
    outside({0x007C4E, 0x007D5E, 0x00C9B0, 0x00CA90, 0x00C7B4, 0x00AA2A, 0x00A9C2, 0x012DC0});
    bench.continuation(0x00C302);
    bench.continuation(0x00B000);
    army(0, army::CONTROL_PLAYER);
    unit(0, 1, 1, 1, 0x20, 0);
    unit(1, 1, 1, 1, 0x10, 0);
    in_hand(0, 1);
    bench.ram32(SAVED_CARRIER, unit_record(0));
    int chosen = 0;
    bench.stand_in(0x007D64, [&chosen] {
        m68k_regs.a[0] = 0x00B000;
        m68k_regs.a[1] = 0xFFEC04;
        m68k_regs.d[0] = static_cast<uint32_t>(chosen);
        flags_from_d0();
    });
    auto cargo_case = [this, &chosen](std::vector<uint8_t> bytes, int choice) {
        return [this, &chosen, bytes, choice] {
            for (unsigned i = 0; i < 4; ++i)
                bench.ram8(unit_record(0) + unit::CARGO + i, bytes[i]);
            bench.ram32(CARGO_BYTE, unit_record(0) + unit::CARGO);
            bench.ram32(CURRENT_UNIT, unit_record(0));
            chosen = choice;
        };
    };
    EXPECT_TRUE(fits(0x00C496, 0x00C50E, {cargo_case({1, 0xFF, 0xFF, 0xFF}, 1), cargo_case({0xFF, 1, 0xFF, 1}, 0)}));
    EXPECT_TRUE(fits(0x00C3D8, 0x00C444,
                     {cargo_case({1, 0xFF, 0xFF, 0xFF}, 0), cargo_case({1, 0xFF, 0xFF, 1}, 0),
                      cargo_case({1, 0xFF, 1, 0xFF}, 0), cargo_case({1, 1, 0xFF, 0xFF}, 0),
                      cargo_case({1, 0xFF, 0xFF, 0xFF}, 0)}));
    // The unit's own menu: an item chosen, then backed out of (the road past the item table).
    kit::LayoutRecorder rec(0x00C334);
    for (int choice : {1, 0}) {
        rec.restart(0x00C334);
        cargo_case({0x81, 0xFF, 0xFF, 0xFF}, choice)();
        bench.call(0x00C334);
    }
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x00C334, 0x00C368), "");
    EXPECT_EQ(rec.tiles(0x00C3A0, 0x00C3D8), "");
}

} // namespace
