// For every routine: its instructions laid out from its entry reach the addresses its
// description names (call sites, return addresses, the tables between its instructions, the
// next routine's entry), with every instruction run by the set-ups given; and its exit contract.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include <functional>
#include <string>

#include "game/kit/layout.h"
#include "game/orders/attack_test_support.h"

namespace {

using namespace attack_test;

struct Layouts : AttackBench {
    // The common picture: the player's army 0 (allied with 1) in hand with unit 0 at (10, 10),
    // type 1 with a direct weapon (code 32), an area weapon (33) and codes 6 and 7.
    void base()
    {
        bench.rom().clear();
        fresh_ram();
        trace.clear();
        army(0, army::CONTROL_PLAYER, 0x03, 0xFF, 0xFF, 4, 0);
        army(1, army::CONTROL_COMPUTER, 0x03, 20, 20, 4, 4);
        army(2, army::CONTROL_COMPUTER, 0x04, 30, 30, 4, 8);
        current_army(0);
        type(1, 5, {1, 2, 3, 4});
        type(2, 42, {1, 2, 3, 4});
        type(3, 43, {1, 2, 3, 4});
        type(4, 11, {1, 2, 3, 4});
        type(5, 5, {2, 1, 3, 4}, 0, 10);
        weapon_record(1, 1, 32, 2, 0x3F);
        weapon_record(2, 2, 33, 1, 0x3F);
        weapon_record(3, 3, 6, 1, 0x22);
        weapon_record(4, 4, 7, 1, 0x22);
        weapon_record(5, 5, 32, 1, 0x00);
        unit(0, 10, 10, 1, 0x03, 0, 45);
        in_hand(0);
        site_table({{0x40, 0xA1}, {0x41, 0x08}, {0x42, 0x02}, {0x43, 0xA0}, {0x44, 0xC1}, {0x45, 0xD1}, {0x46, 0xF1},
                    {0x47, 0xA8}});
        wrecked_table({{0x00, 0x05}, {0x01, 0x80}, {0x40, 0x06}, {0x41, 0x07}, {0x42, 0x08}, {0x43, 0x09}});
        ASSERT_TRUE(bench.rom().bytes(CAPTURE_CODE_BASE, {0x10, 0x18, 0x40, 0x48, 0x2F, 0x37, 0x3F, 0x47}));
        ASSERT_TRUE(bench.rom().bytes(CAPTURE_BONUS, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        ASSERT_TRUE(bench.rom().longs(SHOT_HANDLERS, {0x015000, 0x015100, 0x015200, 0x015300, 0x015400, 0x015500}));
        ASSERT_TRUE(bench.rom().longs(NOTICE_TEXTS, {0x0F0000, 0x0F0010, 0x0F0020, 0x0F0030}));
        bench.ram32(0xFF0020, 0x12345678);
    }
};

using L = Layouts;
using Setup = std::function<void(L&)>;

struct Case {
    const char* name;
    uint32_t entry;
    uint32_t end; // the address after its last instruction (0: not fixed)
    const char* changes;
    std::vector<Setup> setups;
    std::vector<std::pair<uint32_t, uint32_t>> data = {};
};

Setup with(std::function<void(L&)> f)
{
    return [f](L& t) {
        t.base();
        f(t);
    };
}
const Setup plain = with([](L&) {});

const char* const ALL = "d0-d7/a0-a6";

std::vector<Case> cases()
{
    return {
        {"attack_order_start", 0x00AE40, 0x00AEB8, ALL,
         {plain, with([](L& t) { t.type(1, 11, {1, 2, 3, 4}); t.bench.ram8(WEATHER_SHOWN, 2); }),
          with([](L& t) { t.type(1, 11, {1, 2, 3, 4}); t.bench.ram8(WEATHER_SHOWN, 1); }),
          with([](L& t) { t.unit(0, 10, 10, 1, 3, 0, 0, {0, 0, 0, 0}); }),
          with([](L& t) { t.unit(0, 10, 10, 1, 3, 0, 0, {0, 0, 5, 0}); }),
          with([](L& t) { t.unit(0, 10, 10, 1, 3, 0, 0, {0, 0, 0, 5}); }),
          with([](L& t) { t.unit(0, 10, 10, 1, 3, 0, 0, {0, 5, 0, 0}); }),
          with([](L& t) { t.unit(0, 10, 10, 3, 3, 0); }),
          with([](L& t) { t.cell(10, 10, 0x01); }),
          with([](L& t) { t.cell(10, 10, 26); })}},
        {"strike_resolve", 0x00AEB8, 0x00B126, ALL,
         {// An ally's site that holds (power 0, no experience: no roll hits).
          with([](L& t) { t.weapon_record(1, 1, 32, 2, 0x00); t.unit(0, 10, 10, 1, 3, 0, 0); t.cell(10, 10, 0x40);
                          t.bench.ram16(WEAPON_SLOT, 0); m68k_regs.a[0] = 0xFFFFA000 + 10 * 64 + 10; }),
          // A kind-42 unit wrecks a plain cell that is nobody's home cell.
          with([](L& t) { t.unit(0, 10, 10, 2, 3, 0, 0); t.in_hand(0); t.bench.ram16(WEAPON_SLOT, 0);
                          m68k_regs.a[0] = 0xFFFFA000 + 12 * 64 + 12; }),
          // Army 1's home site, wrecked while it has another: its home cell moves.
          with([](L& t) { t.cell(20, 20, 0x40); t.cell(25, 25, 0x40); t.bench.ram16(WEAPON_SLOT, 0);
                          m68k_regs.a[0] = 0xFFFFA000 + 20 * 64 + 20; }),
          // Its last home site: out of play (two sides remain, so cell_capture returns).
          with([](L& t) { t.cell(20, 20, 0x40); t.bench.ram16(WEAPON_SLOT, 0); t.army(3, army::CONTROL_COMPUTER, 0x08);
                          m68k_regs.a[0] = 0xFFFFA000 + 20 * 64 + 20; }),
          // A home cell of another kind that moves to a home site elsewhere.
          with([](L& t) { t.cell(20, 20, 0x42); t.cell(25, 25, 0x40); t.bench.ram16(WEAPON_SLOT, 0);
                          m68k_regs.a[0] = 0xFFFFA000 + 20 * 64 + 20; }),
          // The area weapon with a unit in reach.
          with([](L& t) { t.unit(5, 11, 10, 5, 1, 1); t.unit(6, 30, 30, 5, 1, 1); t.unit(7, 10, 10, 1, 0x11, 0);
                          t.type(6, 5, {1, 2, 3, 4}, 0x02); t.unit(8, 9, 10, 6, 1, 1); t.type(7, 5, {1, 2, 3, 4}, 0x10);
                          t.unit(9, 10, 11, 7, 1, 1);
                          t.type(1, 5, {1, 2, 3, 4}, 0x02); t.bench.ram16(WEAPON_SLOT, 1);
                          m68k_regs.a[0] = 0xFFFFA000 + 10 * 64 + 10; })},
         {{WRECKED_TERRAIN, 0x00B03E}}},
        {"blast_cell", 0x00B126, 0x00B18A, "d5/d6/a1/a6",
         {with([](L& t) { t.cell(10, 10, 0x00); m68k_regs.d[1] = 20; m68k_regs.d[2] = 10; m68k_regs.d[3] = 0; m68k_regs.d[4] = 0; (void)t; }),
          with([](L& t) { t.cell(10, 10, 0x01); m68k_regs.d[1] = 20; m68k_regs.d[2] = 10; m68k_regs.d[3] = 0; m68k_regs.d[4] = 0; (void)t; }),
          with([](L& t) { t.cell(10, 10, 0x43); m68k_regs.d[1] = 20; m68k_regs.d[2] = 10; m68k_regs.d[3] = 0; m68k_regs.d[4] = 0; (void)t; }),
          with([](L&) { m68k_regs.d[1] = 0; m68k_regs.d[2] = 10; m68k_regs.d[3] = 0xFFFE; m68k_regs.d[4] = 0; }),
          with([](L&) { m68k_regs.d[1] = 127; m68k_regs.d[2] = 10; m68k_regs.d[3] = 2; m68k_regs.d[4] = 0; }),
          with([](L&) { m68k_regs.d[1] = 20; m68k_regs.d[2] = 0; m68k_regs.d[3] = 0; m68k_regs.d[4] = 0xFFFF; }),
          with([](L&) { m68k_regs.d[1] = 20; m68k_regs.d[2] = 63; m68k_regs.d[3] = 0; m68k_regs.d[4] = 1; })}},
        {"attack_range_setup", 0x00B18A, 0x00B1FC, ALL,
         {plain, with([](L& t) { t.bench.ram8(CURSOR_STATE, 1); })}},
        {"attack_target_confirm", 0x00B1FC, 0x00B2E6, ALL,
         {with([](L& t) { t.bench.ram8(CURSOR_COLUMN, 3); t.bench.ram8(CURSOR_ROW, 2); t.bench.ram8(0xFF7000 + 2 * 64 + 3, 0x41); }),
          with([](L& t) { t.bench.ram8(CURSOR_COLUMN, 3); t.bench.ram8(CURSOR_ROW, 2); }),
          with([](L& t) { t.bench.ram8(CURSOR_COLUMN, 3); t.bench.ram8(CURSOR_ROW, 2); t.bench.ram8(0xFF7000 + 2 * 64 + 3, 0x41);
                          t.cell(2, 3, 0x01); }),
          with([](L& t) { t.bench.ram8(CURSOR_COLUMN, 3); t.bench.ram8(CURSOR_ROW, 2); t.bench.ram8(0xFF7000 + 2 * 64 + 3, 0x41);
                          t.cell(2, 3, 0x40); }),
          with([](L& t) { t.bench.ram8(CURSOR_COLUMN, 11); t.bench.ram8(CURSOR_ROW, 10); t.bench.ram8(0xFF7000 + 10 * 64 + 11, 0x41);
                          t.weapon_record(1, 1, 32, 2, 0x30); t.random_word(99); })}},
        {"strike_rolls_quick", 0x00B2E6, 0x00B328, "d0/d1/d6/d7",
         {with([](L&) { m68k_regs.a[4] = weapon::TABLE + 14; m68k_regs.a[6] = unit_record(0); m68k_regs.a[1] = 0xFFFFCDB1;
                        m68k_regs.d[2] = 50; }),
          with([](L& t) { t.weapon_record(1, 1, 32, 0, 0); m68k_regs.a[4] = weapon::TABLE + 14; m68k_regs.a[6] = unit_record(0);
                          m68k_regs.a[1] = 0xFFFFCDB1; m68k_regs.d[2] = 0; }),
          with([](L& t) { t.bench.ram8(SPARE_CONDITION, 10); m68k_regs.a[4] = weapon::TABLE + 14; m68k_regs.a[6] = unit_record(0);
                          m68k_regs.a[1] = 0xFFFFCDB1; m68k_regs.d[2] = 100; })}},
        {"strike_rolls_shown", 0x00B328, 0x00B3FA, "d0/d1/d4-d7/a3/a5/a6",
         {with([](L& t) { t.bench.ram8(SPARE_CONDITION, 30); m68k_regs.a[4] = weapon::TABLE + 14; m68k_regs.a[6] = unit_record(0);
                          m68k_regs.a[1] = 0xFFFFCDB1; m68k_regs.d[2] = 50; m68k_regs.d[0] = 8; }),
          with([](L& t) { t.bench.ram8(CPU_TURN_DISPLAY, 1); t.current_army(1); m68k_regs.a[4] = weapon::TABLE + 14;
                          m68k_regs.a[6] = unit_record(0); m68k_regs.a[1] = 0xFFFFCDB1; m68k_regs.d[2] = 50; m68k_regs.d[0] = 0; }),
          with([](L& t) { t.bench.ram8(CPU_TURN_DISPLAY, 1); t.current_army(1); m68k_regs.a[4] = weapon::TABLE + 14;
                          m68k_regs.a[6] = unit_record(0); m68k_regs.a[1] = 0xFFFFCDB1; m68k_regs.d[2] = 50; m68k_regs.d[0] = 2; }),
          with([](L& t) { t.bench.ram8(CPU_TURN_DISPLAY, 1); t.current_army(1); m68k_regs.a[4] = weapon::TABLE + 14;
                          m68k_regs.a[6] = unit_record(0); m68k_regs.a[1] = 0xFFFFCDB1; m68k_regs.d[2] = 50; m68k_regs.d[0] = 8; }),
          with([](L& t) { t.bench.ram8(CPU_TURN_DISPLAY, 1); m68k_regs.a[4] = weapon::TABLE + 14; (void)t;
                          m68k_regs.a[6] = unit_record(0); m68k_regs.a[1] = 0xFFFFCDB1; m68k_regs.d[2] = 50; m68k_regs.d[0] = 8; }),
          with([](L& t) { t.unit(0, 10, 10, 1, 0, 0); m68k_regs.a[4] = weapon::TABLE + 14; m68k_regs.a[6] = unit_record(0);
                          m68k_regs.a[1] = 0xFFFFCDB1; m68k_regs.d[2] = 50; }),
          with([](L& t) { t.weapon_record(1, 1, 32, 0, 0); m68k_regs.a[4] = weapon::TABLE + 14; m68k_regs.a[6] = unit_record(0);
                          m68k_regs.a[1] = 0xFFFFCDB1; m68k_regs.d[2] = 50; })}},
        {"attack_cell_resolve", 0x00B3FA, 0x00B540, ALL,
         {with([](L& t) { t.cell(10, 10, 0x00); }),
          // An enemy site of army 2 that holds, a long countdown.
          with([](L& t) { t.cell(10, 10, 0x42); t.unit(0, 10, 10, 1, 3, 0, 249); }),
          // Nobody's site, captured; nobody's home.
          with([](L& t) { t.cell(10, 10, 0x41); t.bench.ram8(SITE_VALUES, 3); }),
          // Army 1's last home site under the unit: out of play.
          with([](L& t) { t.cell(10, 10, 0x40); t.bench.ram8(SITE_VALUES, 0); t.army(3, army::CONTROL_COMPUTER, 0x08); }),
          // Army 1's home cell with another home site: moved.
          with([](L& t) { t.cell(10, 10, 0x40); t.cell(11, 11, 0x40); t.bench.ram8(SITE_VALUES, 0);
                          t.army(1, army::CONTROL_COMPUTER, 0x03, 10, 10, 4, 4); }),
          // Army 2's home cell of kind 0.
          with([](L& t) { t.cell(10, 10, 0x42); t.cell(11, 11, 0x42); t.bench.ram8(SITE_VALUES, 0);
                          t.army(2, army::CONTROL_COMPUTER, 0x04, 10, 10, 4, 8); })},
         {{CAPTURE_CODE_BASE, 0x00B510}}},
        {"alliance_break", 0x00B540, 0x00B56A, "d0/d6/a6",
         {with([](L&) { m68k_regs.d[0] = 1; }), with([](L&) { m68k_regs.d[0] = 8; }), with([](L&) { m68k_regs.d[0] = 0; })}},
        {"capture_update", 0x00B56A, 0x00B616, "d0-d7/a3/a4/a6",
         {with([](L& t) { t.cell(20, 20, 0x40); t.cell(25, 25, 0x40); t.cell(1, 1, 0x80); t.bench.ram8(CAPTURE_ARMY, 1);
                          m68k_regs.d[0] = 1; }),
          with([](L& t) { t.cell(20, 20, 0x40); t.cell(25, 25, 0x40); t.cell(30, 1, 0x40); t.bench.ram8(CAPTURE_ARMY, 1); m68k_regs.d[0] = 0; }),
          with([](L& t) { t.bench.ram8(CAPTURE_ARMY, 1); m68k_regs.d[0] = 0; })}},
        {"cell_capture", 0x00B616, 0x00B730, "d0-d2/d4-d7/a0/a4-a7",
         {with([](L& t) { t.cell(20, 20, 0x40); t.cell(21, 21, 0x42); t.cell(1, 1, 0x80); t.bench.ram8(CAPTURE_ARMY, 1);
                          t.army(3, army::CONTROL_COMPUTER, 0x08); }),
          with([](L& t) { t.cell(20, 20, 0x40); t.bench.ram8(CAPTURE_ARMY, 1); t.bench.ram8(CURRENT_ARMY_NUMBER, 0xFF); }),
          with([](L& t) { t.bench.ram8(CAPTURE_ARMY, 0); }),
          with([](L& t) { t.bench.ram8(CAPTURE_ARMY, 2); t.bench.ram8(COUNTDOWN, 0); }),
          with([](L& t) { t.bench.ram8(CAPTURE_ARMY, 2); t.bench.ram8(COUNTDOWN, 5); t.bench.ram8(MAP_TO_LOAD, 11); }),
          with([](L& t) { t.bench.ram8(CAPTURE_ARMY, 2); t.bench.ram8(COUNTDOWN, 5); t.bench.ram8(MAP_TO_LOAD, 21); }),
          with([](L& t) { t.bench.ram8(CAPTURE_ARMY, 2); t.bench.ram8(COUNTDOWN, 5); t.bench.ram8(MAP_TO_LOAD, 32); }),
          with([](L& t) { t.bench.ram8(CAPTURE_ARMY, 2); t.bench.ram8(COUNTDOWN, 5); t.bench.ram8(MAP_TO_LOAD, 31); }),
          with([](L& t) { t.bench.ram8(CAPTURE_ARMY, 2); t.bench.ram8(COUNTDOWN, 5); t.bench.ram8(MAP_TO_LOAD, 7); })}},
        {"end_of_map_notice", 0x00B730, 0x00B80A, "d0/d7/a0/a1/a6",
         {with([](L&) { m68k_regs.d[0] = 0; }),
          with([](L& t) { t.bench.ram8(SPECIAL_MAP, 1); m68k_regs.d[0] = 0; }),
          with([](L& t) { t.bench.ram8(SPECIAL_MAP, 1); m68k_regs.d[0] = 2; }),
          with([](L& t) { t.bench.ram8(SPECIAL_MAP, 1); t.bench.ram8(PAD1_HELD, 0x80); m68k_regs.d[0] = 2; })},
         {{NOTICE_TEXTS, NOTICE_TEXTS + 16}}},
        {"army_survivors_check", 0x00B80A, 0x00B83A, "d0/d6/d7/a6",
         {plain, with([](L& t) { t.army(2, 0x80, 0x04); t.army(1, 0, 0); })}},
        {"cell_owner_check", 0x00B83A, 0x00B88C, "d0/d5/d6/a6",
         {with([](L& t) { t.cell(0, 0, 0x00); m68k_regs.a[0] = 0xFFFFA000; }),
          with([](L& t) { t.cell(0, 0, 0x44); m68k_regs.a[0] = 0xFFFFA000; }),
          with([](L& t) { t.cell(0, 0, 0x45); m68k_regs.a[0] = 0xFFFFA000; }),
          with([](L& t) { t.cell(0, 0, 0x46); m68k_regs.a[0] = 0xFFFFA000; }),
          with([](L& t) { t.cell(0, 0, 0x41); m68k_regs.a[0] = 0xFFFFA000; }),
          with([](L& t) { t.cell(0, 0, 0x43); m68k_regs.a[0] = 0xFFFFA000; }),
          with([](L& t) { t.cell(0, 0, 0x40); m68k_regs.a[0] = 0xFFFFA000; })}},
    };
}

TEST_F(Layouts, EveryRoutineFitsItsAddressesAndKeepsItsContract)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + " " + hex(c.entry));
        kit::LayoutRecorder layout(c.entry);
        for (size_t i = 0; i < c.setups.size(); ++i) {
            SCOPED_TRACE(i);
            c.setups[i](*this);
            layout.restart(c.entry);
            bench.ram32(MAP_LOOP_STACK, m68k_regs.a[7] - 4);
            EXPECT_TRUE(bench.call_keeping(c.entry, ExitContract{c.changes, "", std::nullopt}));
        }
        EXPECT_EQ(layout.errors(), "");
        if (c.end) {
            EXPECT_EQ(layout.tiles(c.entry, c.end, c.data), "");
        }
    }
}

} // namespace
