// Layout checks: every routine's instructions, run along all their paths, fill the addresses
// from its entry to the next routine's, with each call at its site.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include "game/kit/layout.h"
#include "game/map_screen/map_screen_test_support.h"
#include "runtime/dispatch/call_kit.h"

namespace {

using namespace map_screen_test;

struct Layout : ScreenBench {
    kit::LayoutRecorder* rec = nullptr;
    void run(uint32_t entry)
    {
        rec->restart(entry);
        bench.call(entry);
        *return_request = 0;
    }
    // Plain stand-ins (return at once) for the callees outside the range under test.
    void outside(std::initializer_list<uint32_t> addresses)
    {
        for (uint32_t a : addresses)
            bench.stand_in(a, nullptr);
    }
    void expect_tiles(uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> data = {})
    {
        EXPECT_EQ(rec->errors(), "");
        EXPECT_EQ(rec->tiles(from, to, std::move(data)), "");
    }
};

TEST_F(Layout, CentringAndShowing)
{
    kit::LayoutRecorder layout(0x008FB2);
    rec = &layout;
    outside({0x012DC0, 0x009A52, 0x009CD8, 0x00915E, 0x0091FA, 0x009298, 0x009348});
    bool inside = true;
    bench.stand_in(0x0090F0, [&] {
        m68k_regs.d[0] = inside ? 0 : 0xFFFFFFFF;
        set_z_from_d0();
    });
    bounds(2, 3, 50, 41);
    current_army(0);
    for (bool in : {true, false}) {
        inside = in;
        run(0x008FB2);
        m68k_regs.a[0] = unit_record(0);
        run(0x008FD0);
        m68k_regs.a[0] = unit_record(0);
        run(0x009090);
        m68k_regs.a[0] = unit_record(0);
        run(0x0090D2);
    }
    // Every column and row road of the centring.
    inside = false;
    for (auto [column, row] : {std::pair<uint8_t, uint8_t>{3, 5}, {20, 20}, {45, 21}, {20, 36}})
        for (uint8_t min_row : {uint8_t(3), uint8_t(0)}) {
            bounds(2, min_row, 50, 41);
            m68k_regs.d[1] = column;
            m68k_regs.d[2] = row;
            run(0x008FEA);
        }
    bench.ram8(CPU_TURN_DISPLAY, 1);
    run(0x0090B4);
    expect_tiles(0x008FB2, 0x0090F0);
}

TEST_F(Layout, InnerZoneTest)
{
    kit::LayoutRecorder layout(0x0090F0);
    rec = &layout;
    outside({0x009CD8});
    bounds(2, 3, 50, 41);
    const std::pair<uint8_t, uint8_t> origins_cells[][2] = {
        {{10, 10}, {15, 14}}, {{10, 10}, {10, 14}}, {{2, 10}, {2, 14}}, {{10, 10}, {21, 14}}, {{38, 10}, {49, 14}},
        {{10, 10}, {15, 10}}, {{10, 3}, {15, 3}},   {{10, 10}, {15, 19}}, {{10, 31}, {15, 40}},
    };
    for (auto& oc : origins_cells) {
        view(oc[0].first, oc[0].second, 0, 0);
        m68k_regs.d[1] = oc[1].first;
        m68k_regs.d[2] = oc[1].second;
        run(0x0090F0);
    }
    expect_tiles(0x0090F0, 0x00915E);
}

TEST_F(Layout, Scrolls)
{
    kit::LayoutRecorder layout(0x00915E);
    rec = &layout;
    outside({0x012E14, 0x012E44, 0x012E78, 0x012EA8, 0x01296C, 0x01299C, 0x0129CA, 0x0129FE, 0x0143BC, FRAME_TICK});
    bounds(2, 3, 50, 41);
    // Not at the edge, at the bound, below the cap, the cap with a short and a long distance.
    const struct {
        uint32_t entry;
        uint8_t oc, orow;
        int8_t cc, cr;
    } runs[] = {
        {0x00915E, 10, 9, 5, 1},  {0x00915E, 10, 3, 5, 0},  {0x00915E, 10, 5, 5, 0},  {0x00915E, 10, 9, 5, 0},
        {0x00915E, 10, 11, 5, -6}, {0x0091FA, 10, 25, 5, 8}, {0x0091FA, 10, 31, 5, 9}, {0x0091FA, 10, 29, 5, 9},
        {0x0091FA, 10, 25, 5, 9}, {0x0091FA, 10, 21, 5, 16}, {0x009298, 9, 10, 1, 5}, {0x009298, 2, 10, 0, 5},
        {0x009298, 5, 10, 0, 5},  {0x009298, 9, 10, 0, 5},  {0x009298, 12, 10, -6, 5}, {0x009348, 30, 10, 10, 5},
        {0x009348, 38, 10, 11, 5}, {0x009348, 36, 10, 11, 5}, {0x009348, 30, 10, 11, 5}, {0x009348, 26, 10, 18, 5},
    };
    for (const auto& r : runs) {
        view(r.oc, r.orow, r.cc, r.cr);
        run(r.entry);
    }
    expect_tiles(0x00915E, 0x0093FC);
}

TEST_F(Layout, OfferMenuAndListAnimation)
{
    kit::LayoutRecorder layout(0x0095B0);
    rec = &layout;
    outside({0x00F81C, 0x00829A, 0x008166, 0x008104, 0x0082C0, 0x00FDBE, 0x00FB78, 0x007D5E, 0x007C4E, 0x0126E4,
             0x009F38, 0x0050B2, WAIT_VBLANK});
    std::vector<uint32_t> menu = {0, 0x00972C, 0x00972C, 0x00971E};
    size_t m = 0;
    bench.stand_in(0x007D64, [&] {
        uint32_t h = menu[m++ % menu.size()];
        m68k_regs.d[0] = h ? 1 : 0;
        m68k_regs.a[0] = h;
        set_z_from_d0();
    });
    current_army(0);
    bench.ram8(army_record(0) + army::COUNTRY, 4);
    run(0x0095B0);
    bench.ram8(army_record(3) + army::COUNTRY, 4);
    bench.ram8(army_record(3) + army::CONTROL, 1);
    run(0x0095B0);
    for (uint8_t mode : {uint8_t(0x80), uint8_t(3)}) {
        m68k_regs.d[0] = 1;
        m68k_regs.d[1] = mode;
        m68k_regs.a[6] = dev_record(1);
        bench.ram32(army_record(0) + army::FUNDS, mode == 3 ? 0 : 100); // a price of 0: affordable
        if (mode == 3) {
            ASSERT_TRUE(bench.rom().be16(dev_record(1) + dev::PRICE, 1));
        }
        run(0x0095E8);
    }
    expect_tiles(0x0095B0, 0x00982C, {{0x009708, 0x00971E}});
}

TEST_F(Layout, AvailabilityAndList)
{
    kit::LayoutRecorder layout(0x00982C);
    rec = &layout;
    bench.ram8(DATE_YEAR, 41);
    ASSERT_TRUE(bench.rom().bytes(dev_record(1), {0, 0, 0, 0, 0x20, 1, 1}));
    ASSERT_TRUE(bench.rom().bytes(dev_record(2), {0, 0, 0, 0, 0x20, 1, 0}));
    ASSERT_TRUE(bench.rom().bytes(dev_record(3), {0, 0, 0, 0, 0x50, 1, 0}));
    run(0x00982C);
    run(0x009868);
    expect_tiles(0x00982C, 0x00989A);
    m68k_regs.d[0] = 5;
    run(0x009A06);
    run(0x009A28);
    expect_tiles(0x009A06, 0x009A52);
}

TEST_F(Layout, PanelLines)
{
    kit::LayoutRecorder layout(0x009BD8);
    rec = &layout;
    outside({0x0082C0, 0x008104, 0x008124, 0x00A192, 0x019B26, 0x00A1D0, 0x009CD8, 0x009A52});
    uint16_t cls = 8;
    bench.stand_in(0x00CA00, [&] { m68k_regs.d[0] = cls; });
    run(0x009BD8);
    for (uint16_t c : {uint16_t(8), uint16_t(3)}) {
        cls = c;
        run(0x009C14);
    }
    expect_tiles(0x009BD8, 0x009CC8);
    // cursor_object_update's steps end at $009CD4; the four bytes up to cursor_object_place
    // hold nothing they name.
    run(0x009CC8);
    EXPECT_EQ(layout.errors(), "");
}

TEST_F(Layout, CursorObjectPlace)
{
    kit::LayoutRecorder layout(0x009CD8);
    rec = &layout;
    for (int8_t row : {int8_t(4), int8_t(5)}) {
        view(0, 0, 3, row);
        run(0x009CD8);
    }
    EXPECT_EQ(layout.errors(), "");
}

TEST_F(Layout, TilesAndPlaneB)
{
    kit::LayoutRecorder layout(0x009D90);
    rec = &layout;
    outside({0x0081FE, 0x005B1E, 0x005B30, 0x008166, 0x0083AC, WAIT_VBLANK});
    for (uint8_t setting : {uint8_t(0), uint8_t(1)}) {
        bench.ram8(ARMY_COLOUR_SETTING, setting);
        run(0x009D90);
    }
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        bench.ram8(CPU_TURN_DISPLAY, flag);
        run(0x009EE4);
        run(0x009F0A);
    }
    expect_tiles(0x009D90, 0x009F38, {{0x009E94, 0x009EE4}});
}

TEST_F(Layout, SetUpResetAndFrame)
{
    kit::LayoutRecorder layout(0x009F38);
    rec = &layout;
    outside({0x009A52, 0x008284, 0x01342C, 0x0143E6, 0x01440C, 0x009CD8, 0x012DC0, FRAME_TICK, 0x005B1E, 0x00829A});
    for (auto [flag, mode, ground] : {std::tuple<uint8_t, uint8_t, uint8_t>{1, 0, 0}, {0, 1, 0}, {0, 0, 3}}) {
        bench.ram8(CPU_TURN_DISPLAY, flag);
        bench.ram8(VBLANK_MODE, mode);
        bench.ram8(GROUND_CONDITION, ground);
        run(0x009F38);
    }
    bench.ram8(CPU_TURN_DISPLAY, 1);
    run(0x00A0EE);
    expect_tiles(0x009F38, 0x00A192);
}

TEST_F(Layout, CellLookupsBarAndCandidateMenu)
{
    kit::LayoutRecorder layout(0x00A192);
    rec = &layout;
    outside({0x0050D4, 0x007C4E, 0x007D5E, 0x00A0EE});
    bool chosen = false;
    bench.stand_in(0x007D64, [&] {
        m68k_regs.d[0] = chosen;
        m68k_regs.a[1] = WORK_LIST + 4;
        set_z_from_d0();
    });
    run(0x00A192);
    bench.ram32(CURRENT_UNIT, unit_record(0));
    run(0x00A1B4);
    for (uint16_t v : {uint16_t(0), uint16_t(5), uint16_t(27)}) {
        m68k_regs.d[1] = v;
        run(0x00A1D0);
    }
    for (bool c : {false, true}) {
        chosen = c;
        run(0x00A210);
    }
    expect_tiles(0x00A192, 0x00A274);
}

} // namespace

namespace {

using namespace map_screen_test;

struct BigLayout : Layout {
};

TEST_F(BigLayout, StatusPanel)
{
    kit::LayoutRecorder layout(0x009A52);
    rec = &layout;
    outside({0x008104, 0x008124, 0x0082C0, 0x009BD8, 0x009C14, 0x00C968, 0x010AF2, 0x00A1D0, 0x0050D4, FRAME_TICK});
    int found = 0;
    bench.stand_in(0x012620, [&] {
        m68k_regs.d[0] = found ? 1 : 0;
        m68k_regs.a[1] = unit_record(0);
        set_z_from_d0();
    });
    current_army(0);
    for (auto [flag, edit, f, hidden] : {std::tuple<int, int, int, int>{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                         {2, 0, 1, 0}, {0, 0, 1, 1}}) {
        bench.ram8(CPU_TURN_DISPLAY, static_cast<uint8_t>(flag));
        bench.ram8(EDIT_MODE, static_cast<uint8_t>(edit));
        bench.ram8(unit_record(0) + unit::FLAGS, hidden ? 0x80 : 0);
        found = f;
        run(0x009A52);
    }
    expect_tiles(0x009A52, 0x009BD8);
}

} // namespace

namespace {

using namespace map_screen_test;

TEST_F(Layout, ProductionScreen)
{
    kit::LayoutRecorder layout(0x0093FC);
    rec = &layout;
    outside({0x00989A, 0x009A28});
    int answer = 1;
    bench.stand_in(0x0095E8, [&] { m68k_regs.d[0] = static_cast<uint32_t>(answer); });
    bool player_country = false;
    bench.stand_in(0x0095B0, [&] {
        m68k_regs.d[0] = player_country;
        set_z_from_d0();
    });
    // Entries 0 except type 1 (1) and 2 (3); every type passes the early tests at day 28.
    bench.stand_in(0x009A06, [] {
        uint16_t t = static_cast<uint16_t>(m68k_regs.d[0]);
        m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000u) | (t == 1 ? 1u : t == 2 ? 3u : t == 4 ? 0u : 0u);
    });
    ASSERT_TRUE(bench.rom().longs(BUILDER_MASKS, {0, 1}));
    ASSERT_TRUE(bench.rom().bytes(KIND_POSITION_COUNTS + 4, {1, 2}));
    bench.ram8(PERMITTED_KINDS, 0x3F);
    bench.ram8(DATE_DAY, 28);
    bench.ram8(DATE_YEAR, 41);
    bench.ram_fill(PRODUCTION_SLOTS, 512, 0xFF);
    bench.ram16(PRODUCTION_SLOTS + 8 * 4, 1); // kind 4 holds type 1 at position 0
    current_army(0);
    // Type t: builder group 1 and kind t % 6, except where a road needs otherwise.
    auto dev = [&](unsigned t, int8_t level, int16_t prerequisite, uint8_t mask, uint8_t kind) {
        ASSERT_TRUE(bench.rom().bytes(dev_record(t), {static_cast<uint8_t>(level), 0, 0, 0, 0, 0, 1, 0,
                                                      static_cast<uint8_t>(prerequisite >> 8),
                                                      static_cast<uint8_t>(prerequisite), mask, 0}));
        ASSERT_TRUE(bench.rom().be8(unit_type_record(t) + unit_type::KIND, kind));
    };
    dev(3, -1, -1, 0, 5);     // granted
    dev(4, 0, 1, 0, 5);       // prerequisite 1: fill position 0
    dev(5, 0, 2, 0, 5);       // prerequisite 2 (retired counts)
    dev(6, 0, 7, 0, 5);       // prerequisite 7 not introduced
    dev(8, 0, -1, 1, 5);      // campaign mask not set
    dev(9, 1, -1, 0, 6);      // kind 6 not permitted
    dev(10, 0, -1, 0, 0);     // count 0
    dev(11, 1, -1, 0, 5);     // position 1, the position before filled by then or not
    dev(12, 1, -1, 0, 4);     // kind 4 (count 1, type 1 at position 0): one past the count, append
    dev(13, 3, -1, 0, 5);     // beyond the count
    dev(14, 0, -1, 0, 4);     // kind 4 at position 0: replace
    for (int pass = 0; pass < 4; ++pass) {
        bench.ram8(army_record(0) + army::CONTROL, pass < 2 ? 1 : 2);
        answer = pass == 1 ? 0 : 1;
        player_country = pass == 3;
        bench.ram32(army_record(0) + army::FUNDS, pass == 2 ? 0 : 100);
        bench.ram16(RANDOM_HIGH, 0);
        run(0x0093FC);
    }
    // A day on which the chance fails.
    bench.ram8(DATE_DAY, 1);
    bench.ram16(RANDOM_HIGH, 3);
    run(0x0093FC);
    bench.ram8(DATE_DAY, 30);
    run(0x0093FC);
    expect_tiles(0x0093FC, 0x0095B0);
}

} // namespace

namespace {

using namespace map_screen_test;

// The list builder's steps end at $009996; the twenty bytes up to BuilderMaskTable ($0099AA)
// hold nothing they name. Its labels and call sites are checked along every road.
TEST_F(Layout, ProductionListBuild)
{
    kit::LayoutRecorder layout(0x00989A);
    rec = &layout;
    bench.stand_in(0x009A06, [] {
        uint16_t t = static_cast<uint16_t>(m68k_regs.d[0]);
        m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000u) | (t == 9 ? 3u : 1u);
    });
    ASSERT_TRUE(bench.rom().longs(BUILDER_MASKS, {0, 1}));
    ASSERT_TRUE(bench.rom().bytes(KIND_POSITION_COUNTS + 3, {0, 1, 3}));
    bench.ram8(PERMITTED_KINDS, 0x3F);
    current_army(0);
    auto dev = [&](unsigned t, int8_t level, uint8_t month, uint8_t builder, uint8_t kind) {
        ASSERT_TRUE(bench.rom().bytes(dev_record(t), {static_cast<uint8_t>(level), 0, 0, 0, 40, month, builder}));
        ASSERT_TRUE(bench.rom().be8(unit_type_record(t) + unit_type::KIND, kind));
    };
    dev(1, 0, 1, 0, 5);  // another builder group
    dev(2, 0, 1, 1, 6);  // kind 6 not permitted
    dev(3, -1, 1, 1, 5); // negative level
    dev(4, 0, 1, 1, 3);  // count 0
    dev(5, 0, 5, 1, 4);  // kind 4, count 1: position 0
    dev(6, 1, 5, 1, 4);  //   one level up: d counts down, replaces (same date)
    dev(7, 1, 1, 1, 4);  //   an earlier date: not placed
    dev(8, 0, 1, 1, 5);  // kind 5, count 3
    dev(10, 1, 1, 1, 5);
    dev(11, 2, 1, 1, 5);
    dev(12, 4, 1, 1, 5); // drops two: shifts over two positions
    dev(13, 1, 1, 1, 5); // below position 0 now
    run(0x00989A);
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x00989A, 0x009996), "");
}

} // namespace
