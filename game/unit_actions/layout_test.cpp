// Layout checks: every routine's instructions, run along all their paths, fill the addresses
// from its entry to the next routine's, with labels where named and each call at its site.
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
    auto kind = [this](uint32_t k) {
        return [this, k] {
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
