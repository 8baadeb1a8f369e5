// Layout checks: every routine's instructions, run along all their paths, fill the addresses
// from its entry to the next routine's, with each call at its site.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions.
#include "game/kit/layout.h"
#include "game/unit_menus/unit_menus_test_support.h"
#include "runtime/dispatch/call_kit.h"

namespace {

using namespace menus_test;

// Fixture for the layout tests. A test builds a recorder on its own stack and points rec at it
// before the first run. Runs then add to that recorder until expect_tiles compares what was
// followed with an address range, so paths left out by one run can be filled by the next.
struct Layout : MenusBench {
    kit::LayoutRecorder* rec = nullptr;
    // Follows one call from entry. The return request is cleared afterwards so that it does not
    // carry over into the next run of the same test.
    void run(uint32_t entry)
    {
        rec->restart(entry);
        bench.call(entry);
        *return_request = 0;
    }
    void outside(std::initializer_list<uint32_t> addresses)
    {
        for (uint32_t a : addresses)
            bench.stand_in(a, nullptr);
    }
    // Menu results taken from the back of `answers`: D0 and its flags, A0 the handler, A1 the
    // first WorkList entry.
    std::vector<std::pair<int32_t, uint32_t>> answers;
    // Takes the last element first, so a list in a test reads from right to left: {{0, 0}, {1, h}}
    // answers 1 with handler h, then 0. The vector must hold at least one answer per menu call,
    // because back() on an empty vector is undefined.
    void answer_from_back()
    {
        auto [result, handler] = answers.back();
        answers.pop_back();
        m68k_regs.d[0] = static_cast<uint32_t>(result);
        m68k_regs.a[0] = handler;
        m68k_regs.a[1] = WORK_LIST_ENTRIES;
        // Must follow the write to D0, since the flags are derived from it.
        flags_from_d0();
    }
    void answer_from_back_at(uint32_t address)
    {
        bench.stand_in(address, [this] { answer_from_back(); });
    }
    // The pairs in data are ranges inside from..to that hold no instructions. Their end is
    // exclusive: {0x00F76C, 0x00F78E} stops where the routine at 0x00F78E starts.
    void expect_tiles(uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> data = {})
    {
        EXPECT_EQ(rec->errors(), "");
        EXPECT_EQ(rec->tiles(from, to, std::move(data)), "");
    }
};

TEST_F(Layout, MenuScreenAndBackdrop)
{
    outside({0x005B30, 0x005C60, 0x008166, 0x007C4E, 0x007D5E, 0x007D64, 0x00A138, 0x005B1E, 0x00829A, 0x008284});
    kit::LayoutRecorder layout(0x00F766);
    rec = &layout;
    run(0x00F766);
    run(0x00F78E);
    run(0x00F81C);
    // The item table of the list menu and the bare return lie between the hide and the window.
    expect_tiles(0x00F766, 0x00F8AA, {{0x00F76C, 0x00F78E}});
    // These two entries are not adjacent (0x011882 + 6 is 0x011888), so they get a recorder and a
    // 6-byte range apiece.
    for (uint32_t entry : {0x011882u, 0x0118CCu}) {
        kit::LayoutRecorder other(entry);
        // The recorder lives for one pass of the loop, so rec must be set again before run and not
        // used after the loop.
        rec = &other;
        run(entry);
        expect_tiles(entry, entry + 6);
    }
}

TEST_F(Layout, MessageStubs)
{
    outside({0x00D1BC, 0x009F38});
    for (uint32_t next : {0x00D212u, 0x00D404u, 0x00D448u, 0x00A638u})
        bench.continuation(next);
    UnitType t;
    t.flags25 = 2;
    ASSERT_TRUE(bench.rom().unit_type(0, t));
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(0));
    kit::LayoutRecorder layout(0x00F568);
    rec = &layout;
    for (uint32_t entry = 0x00F568; entry < 0x00F6BC;) {
        run(entry);
        // Steps by the length of the stub just run: 14 bytes except for three of them. From
        // 0x00F568 the walk goes to 0x00F576, then 10 bytes to 0x00F580, and it ends exactly on
        // 0x00F6BC. A changed length would make the following runs start inside a stub.
        entry += entry == 0x00F576 ? 10 : entry == 0x00F60C ? 18 : entry == 0x00F664 ? 32 : 14;
    }
    bench.rom().clear();
    // The stub at 0x00F664 runs a second time with a default type in place of the one with flags25
    // = 2, so that both outcomes of its test are followed. CURRENT_UNIT_TYPE still points at
    // record 0.
    ASSERT_TRUE(bench.rom().unit_type(0, UnitType{}));
    run(0x00F664);
    expect_tiles(0x00F568, 0x00F6BC);
}

TEST_F(Layout, UnitCreation)
{
    outside({0x01280A, 0x0126E4, 0x008FD0, 0x009A52});
    UnitType t;
    t.full_strength = 2;
    ASSERT_TRUE(bench.rom().unit_type(1, t));
    army(0, 500, 0, 2);
    bench.ram32(FREE_SLOT, unit_record(1));
    bench.ram32(WORK_LIST_ENTRIES, unit_type_record(1));
    m68k_regs.a[1] = WORK_LIST_ENTRIES;
    kit::LayoutRecorder layout(0x00FC78);
    rec = &layout;
    run(0x00FC78);
    // The range also contains create_unit at 0x00FC96, which has no run of its own here, so its
    // instructions have to be reached from these two entries.
    run(0x00FD64);
    expect_tiles(0x00FC78, 0x00FD76);
}

TEST_F(Layout, ListScreenDriver)
{
    // compute_deployment_mask's callees answer by the test's choice.
    uint32_t distance = 0, found = 0;
    bench.stand_in(0x019B26, nullptr);
    bench.stand_in(0x00F53A, [&] { m68k_regs.d[1] = distance; });
    bench.stand_in(0x00842C, [&] { m68k_regs.d[0] = found; });
    bench.continuation(0x0126B4);
    bench.continuation(0x00F78C);
    bench.continuation(0x00ABCD);
    int32_t menu = 0;
    bench.stand_in(0x00F78E, [&] {
        m68k_regs.d[0] = static_cast<uint32_t>(menu);
        m68k_regs.a[0] = 0x00ABCD;
        flags_from_d0();
    });
    all_units_free();
    type(0, 0, 0);
    army(0, 0, 0, 3);
    kit::LayoutRecorder layout(0x0101A8);
    rec = &layout;
    bench.ram8(EDIT_MODE, 1);
    run(0x0101A8);
    bench.ram8(EDIT_MODE, 0);
    // Five cell codes, three distances and two search results give 30 runs. They go through all
    // combinations, so no single run has to be matched to a branch. The edit mode path was
    // followed separately above.
    for (uint8_t code : {uint8_t(26), uint8_t(9), uint8_t(18), uint8_t(36), uint8_t(1)}) {
        bench.ram8(MAP_CELLS, code);
        for (uint32_t dist : {0u, 3u, 7u})
            for (uint32_t f : {0u, 0xFFFFFFFFu}) {
                distance = dist;
                found = f;
                run(0x0101A8);
            }
    }
    expect_tiles(0x0101A8, 0x010234);

    kit::LayoutRecorder builder(0x0105A4);
    rec = &builder;
    unit(0, 0xFE, 0, 0);
    unit(1, 0xFE, 0, 0);
    bench.ram8(DEPLOY_MASK, 1);
    run(0x0105A4);
    // A second run with a different mask bit, so that the builder is followed for both settings
    // over the same two off-map units.
    bench.ram8(DEPLOY_MASK, 2);
    run(0x0105A4);
    expect_tiles(0x0105A4, 0x0105FE);

    // The driver: nothing admitted, nothing offered, cancelled, chosen.
    kit::LayoutRecorder driver(0x00F708);
    rec = &driver;
    bench.ram8(MAP_CELLS, 1);
    // Distance 7 makes the first case, where nothing is admitted. The next case sets it back to 0,
    // so the driver gets past that point and stops at the empty offer instead.
    distance = 7;
    run(0x00F708);
    distance = 0;
    found = 0xFFFFFFFF;
    // All three slots of the army are on the map, which leaves the list nothing to offer. Slot 1
    // is then moved off the map and slot 2 gets 0xFF in its first byte, so the last two runs reach
    // the menu.
    for (unsigned s = 0; s < 3; ++s)
        unit(s, 1, 1, 0);
    run(0x00F708);
    unit(1, 0xFE, 0, 0);
    bench.ram8(unit_record(2), 0xFF);
    run(0x00F708);
    menu = 1;
    run(0x00F708);
    expect_tiles(0x00F708, 0x00F766);
}

TEST_F(Layout, UnitListsAndTheirScreens)
{
    outside({0x00A138, 0x005B1E, 0x008284, 0x00820C, 0x00829A, 0x008104, 0x007C4E, 0x007D5E, 0x008166, 0x009F38,
             0x01280A, 0x0126E4, 0x00ABC0});
    bench.continuation(0x009090);
    // The three menus draw on the same answers vector, so answers go out in the order the menus
    // are called, whichever menu asks.
    for (uint32_t menu : {0x007D64u, 0x007D6Au, 0x00F78Eu})
        answer_from_back_at(menu);
    all_units_free();
    for (unsigned t = 0; t < 3; ++t)
        type(t, static_cast<uint8_t>(t % 2), 0);
    army(0, 0, 0, 4);
    // Puts the four slots back to a known state. It is called again after runs whose handlers may
    // have changed a unit.
    auto units = [&] {
        unit(0, 4, 4, 1);
        unit(1, 0xFE, 0, 0);
        unit(2, 5, 5, 1, 0x80);
        unit(3, 6, 6, 1, 0x10);
    };
    units();
    bench.ram8(DEPLOY_MASK, 1);

    kit::LayoutRecorder layout(0x010502);
    rec = &layout;
    answers = {{0, 0}};
    run(0x010502);
    answers = {{1, 0x00ABC0}};
    run(0x010502);
    units();
    // The off-map unit menu: cancelled, then its handler.
    m68k_regs.a[0] = unit_record(1);
    answers = {{0, 0}};
    run(0x010564);
    m68k_regs.a[0] = unit_record(1);
    answers = {{1, 0x01059A}};
    run(0x010564);
    units();
    // The first data range ends at 0x01059A, the handler answered above, which is therefore
    // followed as code. The second is the last two bytes before the next routine.
    expect_tiles(0x010502, 0x0105A4, {{0x010584, 0x01059A}, {0x0105A2, 0x0105A4}});

    kit::LayoutRecorder screen(0x0105FE);
    rec = &screen;
    army(0, 0, 10, 1); // no unit
    run(0x0105FE);
    army(0, 0, 0, 4);
    // List choice (a handler of no effect), off-map menu cancelled, cancel.
    answers = {{0, 0}, {0, 0}, {1, 0x00ABC0}, {1, 0x00ABC0}, {-1, 0x00ABC0}};
    m68k_regs.a[1] = WORK_LIST_ENTRIES;
    bench.stand_in(0x007D6A, [&] {
        answer_from_back();
        // The confirmed entry: the off-map unit, first in the sorted list.
        m68k_regs.a[1] = WORK_LIST_ENTRIES;
    });
    // From right to left: -1 opens the list choice, 1 picks its handler, 1 confirms the off-map
    // entry, 0 cancels that unit's menu and the last 0 leaves the list.
    run(0x0105FE);
    // A unit on the map confirmed.
    bench.stand_in(0x007D6A, [&] {
        answer_from_back();
        // List entries are 6 bytes apart, with the unit record address at offset 2, so this is the
        // second entry.
        m68k_regs.a[1] = WORK_LIST_ENTRIES + 6;
    });
    answers = {{1, 0x00ABC0}};
    run(0x0105FE);
    // The list choice gives an empty list; the off-map menu discards the last unit.
    bench.stand_in(0x00ABC0, [&] { bench.ram16(WORK_LIST_COUNT, 0); });
    answers = {{1, 0x00ABC0}, {-1, 0}};
    run(0x0105FE);
    // Narrows the army to slot 1, the off-map unit, so that discarding it leaves the list empty
    // and ends the screen.
    army(0, 0, 1, 1);
    answers = {{1, 0x01059A}, {1, 0}};
    bench.stand_in(0x007D6A, [&] {
        answer_from_back();
        m68k_regs.a[1] = WORK_LIST_ENTRIES;
    });
    run(0x0105FE);
    expect_tiles(0x0105FE, 0x010674);

    kit::LayoutRecorder lists(0x010674);
    rec = &lists;
    army(0, 0, 0, 4);
    units();
    run(0x010674);
    answers = {{0, 0}};
    run(0x010778);
    answers = {{1, 0x007D5E}};
    run(0x010778);
    run(0x010834);
    run(0x0107FA);
    run(0x01087E);
    expect_tiles(0x010674, 0x0108F8, {{0x01076C, 0x010778}, {0x0107DA, 0x0107FA}});
}

TEST_F(Layout, UnitRowsAndPrinters)
{
    outside({0x00CA90, 0x00C7DA, 0x0082C0, 0x008104, 0x008108, 0x008124});
    all_units_free();
    UnitType t;
    t.kind = 3;
    t.full_supply = 12;
    ASSERT_TRUE(bench.rom().unit_type(0, t));
    army(0, 0, 0, 4);
    kit::LayoutRecorder layout(0x0108F8);
    rec = &layout;
    // Rows of every field colour, position kind and status text, on even and odd entries.
    struct Row {
        uint8_t row, status, supply;
        bool cursor;
    } rows[] = {{1, 0x01, 0, true}, {0xFE, 0x03, 3, false}, {2, 0x15, 9, false},
                {2, 0x86, 9, true}, {2, 0x46, 9, false}, {2, 0x06, 9, false}};
    for (unsigned i = 0; i < 6; ++i) {
        unit(1, rows[i].row, 3, 0, rows[i].status);
        bench.ram8(unit_record(1) + unit::SUPPLY, rows[i].supply);
        // One cargo byte is 0xFF and the others 0. Its place moves with the row: 0, 1, 2, 3, then
        // 0 and 1 again.
        for (uint32_t n = 0; n < 4; ++n)
            bench.ram8(unit_record(1) + unit::CARGO + n, n == i % 4 ? 0xFF : 0);
        bench.ram32(WORK_LIST_ENTRIES + 2, unit_record(1));
        m68k_regs.a[0] = WORK_LIST_ENTRIES;
        m68k_regs.d[0] = 0xFFFFE420 + 14 * i;
        // A row counts as under the cursor when A2 equals its own address in D0; 0 matches no row.
        m68k_regs.a[2] = rows[i].cursor ? m68k_regs.d[0] : 0;
        m68k_regs.a[1] = PLANE_A;
        run(0x0108F8);
    }
    for (uint8_t value : {0, 60, 120, 170, 220, 255}) {
        m68k_regs.d[0] = value;
        run(0x010B0E);
    }
    run(0x010AD6);
    run(0x010AF2);
    expect_tiles(0x0108F8, 0x010BC0);
}

TEST_F(Layout, ValuesPanel)
{
    outside({0x012D00, 0x008124, 0x008104, 0x0082C0, 0x010AF2});
    type(2, 0, 0, 4, 300);
    army(0, 1000, 0, 1);
    bench.ram32(WORK_LIST_ENTRIES, unit_type_record(2));
    kit::LayoutRecorder layout(0x00FB48);
    rec = &layout;
    // Four cases: 0 has the cursor on the row, 1 has ample funds, 2 has the cost warning off and 3
    // has no entry (A0 is 0). The type costs 4 * 300 = 1200, so funds of 1000 fall short and 5000
    // cover it.
    for (int k = 0; k < 4; ++k) {
        m68k_regs.a[0] = k == 3 ? 0 : WORK_LIST_ENTRIES;
        m68k_regs.a[1] = PLANE_A + 0x204;
        m68k_regs.d[0] = 0xFFFFE420;
        m68k_regs.a[2] = k == 0 ? 0xFFFFE420 : 0;
        bench.ram8(COST_WARNING_OFF, k == 2);
        bench.ram32(army_record(0), k == 1 ? 5000 : 1000);
        run(0x00FB48);
    }
    expect_tiles(0x00FB48, 0x00FC78);
}

TEST_F(Layout, ProductionScreen)
{
    outside({0x007D5E, 0x00F81C, 0x008166, 0x0083AC, 0x007C4E, 0x00CC7C, 0x009F38, 0x00ABC0});
    answer_from_back_at(0x007D6A);
    bench.stand_in(0x0125EE, [] { m68k_regs.d[0] = 1; });
    // Slots are 8 bytes apart. The first two hold types 0 and 1, and 0xFFFF marks the other 62 as
    // empty.
    for (unsigned k = 0; k < 64; ++k)
        bench.ram16(PRODUCTION_SLOTS + 8 * k, k < 2 ? static_cast<uint16_t>(k) : 0xFFFF);
    type(0, 0, 0, 4, 100);
    type(1, 1, 1, 4, 100);
    army(0, 400, 0, 2);
    bench.ram32(FREE_SLOT, unit_record(1));
    kit::LayoutRecorder layout(0x00F8BA);
    rec = &layout;
    bench.ram8(DEPLOY_MASK, 0x0E);
    // Cost beyond the funds, second confirms with and without a handler, then a purchase.
    bench.ram32(army_record(0), 399);
    answers = {{0, 0}, {-1, 0x00ABC0}, {-1, 0}, {1, 0x00ABC0}};
    run(0x00F948);
    // The price is 4 * 100 = 400, so 399 was one short and 400 is just enough. With a single
    // answer queued, the purchase must end the screen without asking the menu again.
    bench.ram32(army_record(0), 400);
    bench.ram8(DEPLOY_MASK, 0x01);
    answers = {{1, 0x00ABC0}};
    run(0x00F948);
    expect_tiles(0x00F8BA, 0x00FA4E);
}

TEST_F(Layout, TypeListWindow)
{
    outside({0x008284, 0x008166, 0x00829A, 0x00FB78, 0x0084B8});
    army(0, 0, 0, 1, 2);
    type(5, 3, 0);
    // Row 2, column 3 of a table with 44-byte rows: 0x00A2F4 + 88 + 3 = 0x00A34F. The 2 is also
    // the last argument given to army, and the 3 is the production slot filled below.
    ASSERT_TRUE(bench.rom().be8(0x00A2F4 + 44 * 2 + 3, 2));
    bench.ram16(PRODUCTION_SLOTS + 8 * 3, 5);
    bench.ram16(PRODUCTION_SLOTS + 8 * 3 + 2, 0xFFFF);
    bench.ram32(WORK_LIST_ENTRIES, unit_type_record(5));
    m68k_regs.a[1] = WORK_LIST_ENTRIES;
    kit::LayoutRecorder layout(0x00FD76);
    rec = &layout;
    run(0x00FD76);
    expect_tiles(0x00FD76, 0x00FE8A);
}

TEST_F(Layout, TypeListScreen)
{
    outside({0x007D5E, 0x00F81C, 0x008166, 0x00F8BA, 0x007C4E, 0x009F38});
    answer_from_back_at(0x007D6A);
    int handler_result = 1;
    bench.stand_in(0x00ABC0, [&] {
        // The decrement comes after the read, so the first call answers 1 (back to the list) and
        // the second 0 (close).
        m68k_regs.d[0] = static_cast<uint32_t>(handler_result--);
        flags_from_d0();
    });
    ASSERT_TRUE(bench.rom().longs(0x0099AA, {0, 0xFFFFFFFF}));
    army(0, 0, 0, 1, 2);
    type(689, 4, 0);
    type(0, 4, 0);
    type(1, 3, 0);
    ASSERT_TRUE(bench.rom().be8(0x0280EC + 6, 1));
    ASSERT_TRUE(bench.rom().be8(0x0280EC + 12 + 6, 1));
    // Slot 4 starts at 688. Types 689 and 0 were given the same 4 as the slot, while type 1 has 3.
    bench.ram16(PRODUCTION_SLOTS + 8 * 4, 688);
    bench.ram32(WORK_LIST_ENTRIES, unit_type_record(0));
    kit::LayoutRecorder layout(0x00FA80);
    rec = &layout;
    // In play: a second confirm ignored; the handler twice (list back, then closed).
    answers = {{1, 0x00ABC0}, {1, 0x00ABC0}, {-1, 0}};
    run(0x00FA80);
    // Editing: stepping from 688 over 689 (closed) to 0, then cancel.
    bench.ram8(EDIT_MODE, 1);
    answers = {{0, 0}, {-1, 0}};
    // Here -1 steps the slot's type, whereas in play it was ignored. Neither answer names a
    // handler, so the spent handler_result is not read again.
    run(0x00FA80);
    expect_tiles(0x00FA80, 0x00FB3C);
}

TEST_F(Layout, SiteList)
{
    outside({0x00A138, 0x005B1E, 0x008284, 0x00829A, 0x0083AC, 0x008166, 0x008104, 0x007C4E, 0x007D5E, 0x009F38,
             0x0082C0, 0x009CAE});
    bench.continuation(0x00909C);
    int32_t menu = 0;
    bench.stand_in(0x007D64, [&] {
        m68k_regs.d[0] = static_cast<uint32_t>(menu);
        m68k_regs.a[1] = WORK_LIST_ENTRIES;
        flags_from_d0();
    });
    ASSERT_TRUE(bench.rom().terrain_site(1, 0xA1));
    ASSERT_TRUE(bench.rom().terrain_site(2, 0x81));
    ASSERT_TRUE(bench.rom().terrain_site(3, 0xA4));
    bench.ram8(CURRENT_ARMY_NUMBER, 1);
    bench.ram8(MAP_CELLS + 5, 1);
    bench.ram8(MAP_CELLS + 6, 2);
    bench.ram8(MAP_CELLS + 7, 3);
    // Code 1 once more, now with bit 7 set, beside the three plain codes in cells 5 to 7.
    bench.ram8(MAP_CELLS + 8, 0x81);
    kit::LayoutRecorder layout(0x010280);
    rec = &layout;
    run(0x010280);
    menu = 1;
    run(0x010280);
    // Rows 14 bytes apart: one under the cursor, one not, and one without an entry. The test
    // writes no list entries itself, so the screen runs above have to come first.
    for (int k = 0; k < 3; ++k) {
        m68k_regs.a[0] = k == 2 ? 0 : WORK_LIST_ENTRIES;
        m68k_regs.d[0] = 0xFFFFE420 + 14 * static_cast<uint32_t>(k);
        m68k_regs.a[2] = k == 0 ? m68k_regs.d[0] : 0;
        run(0x010448);
    }
    expect_tiles(0x010280, 0x010502, {{0x01043C, 0x010448}});
}

TEST_F(Layout, MapCommandMenu)
{
    outside({0x005C60, 0x005B30, 0x007C4E, 0x007D5E, 0x00ABC0, 0x0126E4, 0x008CB0, 0x009F38, 0x00A0EE, 0x009A52});
    int32_t menu = 0;
    bench.stand_in(0x007D64, [&] {
        m68k_regs.d[0] = static_cast<uint32_t>(menu);
        m68k_regs.a[0] = 0x00ABC0;
        flags_from_d0();
    });
    kit::LayoutRecorder layout(0x0100CA);
    rec = &layout;
    run(0x0100CA);
    // The first run followed the cancelled menu; this one follows the choice through to the
    // handler at 0x00ABC0, which returns at once.
    menu = 1;
    run(0x0100CA);
    expect_tiles(0x0100CA, 0x01016A);
}

} // namespace
