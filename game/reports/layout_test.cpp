// Layout checks: each routine's instructions, run along their paths, fill the addresses from
// its entry to the next routine's, with each call and hook at its site.
#include "game/kit/layout.h"
#include "game/reports/reports_test_support.h"
#include "runtime/dispatch/call_kit.h"

namespace {

using namespace reports_test;

struct Layout : ReportsBench {
    kit::LayoutRecorder* rec = nullptr;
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
    void expect_tiles(uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> data = {})
    {
        EXPECT_EQ(rec->errors(), "");
        EXPECT_EQ(rec->tiles(from, to, std::move(data)), "");
    }
    void result_at(uint32_t address, std::initializer_list<int32_t> d0s)
    {
        for (int32_t d : d0s)
            answers.push_back({d, 0x0126C4, WORK_LIST_ENTRIES});
        answer_at(address, "menu");
    }
};

TEST_F(Layout, SlotRoutines)
{
    kit::LayoutRecorder layout(0x011BB4);
    rec = &layout;
    signature();
    m68k_regs.a[2] = SLOT_0;
    run(0x011BB4);
    run(0x011BCE);
    m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE;
    run(0x011C06);
    m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE;
    run(0x011BE8);
    m68k_regs.a[2] = SLOT_1 + SLOT_SIGNATURE;
    run(0x011BE8);
    expect_tiles(0x011BB4, 0x011C66, {{SIGNATURE, 0x011C66}});
}
// The 12 bytes after the signature are not code of these routines.

TEST_F(Layout, SaveAndLoad)
{
    signature();
    outside({0x011C66, 0x0126D2, 0x012776, 0x00989A, 0x008EBA, 0x008CAA, 0x008FB2, 0x00A138, 0x008166, 0x0126E4,
             0x009E3C, 0x008CB0, 0x009F38, 0x00A0EE, 0x009A52, 0x00863E});
    bench.continuation(0x005AC6);
    kit::LayoutRecorder layout(0x011AAE);
    rec = &layout;
    // B in the list; declined; saved with and without the map-loop mode.
    result_at(0x007D64, {0, 1, 1, 1});
    answers.clear();
    for (int32_t d : {0, 1, 1, 1})
        answers.push_back({d, 0, WORK_LIST_ENTRIES});
    int confirms = 0;
    bench.stand_in(0x011DC6, [&confirms] {
        m68k_regs.a[0] = SLOT_0;
        m68k_regs.d[0] = confirms++ == 0 ? 0 : 1;
        flags_from_d0();
    });
    run(0x011AAE);
    run(0x011AAE);
    run(0x011AAE);
    bench.ram8(MAP_LOOP_MODE, 1);
    run(0x011AAE);
    expect_tiles(0x011AAE, 0x011BB4);
}

TEST_F(Layout, LoadAndChosenGame)
{
    signature();
    outside({0x011C66, 0x00989A, 0x008EBA, 0x008CAA, 0x008FB2, 0x00A138, 0x008166, 0x0126E4, 0x009E3C, 0x008CB0,
             0x009F38, 0x00A0EE, 0x009A52, 0x00863E});
    // The failure screen waits for V-blank for ever: the second wait unwinds the chain instead.
    int waits = 0;
    bench.stand_in(0x005AC6, [&waits] {
        if (++waits % 2 == 0)
            *return_request = 1000;
    });
    kit::LayoutRecorder layout(0x0118F2);
    rec = &layout;
    // load_game_menu: B; declined; an empty slot then B; a good slot.
    answers = {{0}, {1, 0, WORK_LIST_ENTRIES}, {1, 0, WORK_LIST_ENTRIES}, {0}, {1, 0, WORK_LIST_ENTRIES}};
    answer_at(0x007D64, "menu");
    int confirms = 0;
    bench.stand_in(0x011DC6, [&confirms] {
        m68k_regs.a[0] = confirms == 1 ? SLOT_1 : SLOT_0;
        m68k_regs.d[0] = confirms++ == 0 ? 0 : 1;
        flags_from_d0();
    });
    sign_slot(SLOT_0);
    bench.ram32(MAP_LOOP_STACK, 0xFFFF00);
    run(0x0118F2);
    run(0x0118F2);
    m68k_regs.a[7] = 0xFFFFFF00;
    run(0x0118F2);
    m68k_regs.a[7] = 0xFFFFFF00;
    run(0x0118F2);
    m68k_regs.a[7] = 0xFFFFFF00;
    // load_chosen_game and save_game_load: a sound slot, then a bad sum in each area.
    for (int bad = -1; bad < 6; ++bad) {
        static constexpr uint32_t SUMS[6] = {0x5480, 0x5488, 0x5490, 0x5498, 0x54A0, 0x54A8};
        for (uint32_t i = 0; i < 24; ++i)
            m68k_write8(SLOT_0 + 0x5480 + 2 * i, 0);
        if (bad >= 0)
            m68k_write8(SLOT_0 + SUMS[bad] + 6, 1);
        m68k_regs.a[0] = SLOT_0;
        m68k_regs.a[2] = SLOT_0 + 0x5480;
        run(0x011946);
        m68k_regs.a[7] = 0xFFFFFF00;
    }
    expect_tiles(0x0118F2, 0x011AAE);
}

TEST_F(Layout, SystemMenuAndConfirmations)
{
    outside({0x00A138, 0x005B1E, 0x00829A, 0x008166, 0x007D5E, 0x007C4E, 0x00B616, 0x005EAA, 0x0126C4});
    note(0x011882, "cancel");
    note(0x0118CC, "cancel");
    kit::LayoutRecorder layout(0x0117AA);
    rec = &layout;
    answers = {{0}, {1, 0x0126C4}};
    answer_at(0x007D64, "menu");
    run(0x0117AA);
    run(0x0117AA);
    // surrender_item: no campaign (the menu again, then B); confirm refused; confirmed.
    answers = {{0}, {1, 0x0126C4}};
    answer_at(0x00F78E, "screen");
    bench.stand_in(0x007D64, [] { m68k_regs.d[0] = 0; flags_from_d0(); });
    m68k_regs.a[7] = 0xFFFFFF00;
    run(0x011860);
    bench.ram8(CAMPAIGN_STARTED, 1);
    run(0x011860);
    run(0x011860);
    run(0x01189E);
    answers = {{0}, {1, 0x0126C4}};
    run(0x0118B6);
    run(0x0118B6);
    bench.ram32(MAP_LOOP_STACK, 0xFFFF00);
    run(0x0118E8);
    expect_tiles(0x0117AA, 0x0118F2, {{0x011836, 0x011860}, {0x011882, 0x0118A0 - 2}, {0x0118CC, 0x0118E8}});
}

TEST_F(Layout, SaveLoadWindowAndSlots)
{
    signature();
    outside({0x00A138, 0x005B1E, 0x00829A, 0x008284, 0x008166, 0x007C4E, 0x007D5E, 0x008104, 0x008124, 0x0082C0});
    kit::LayoutRecorder layout(0x011C66);
    rec = &layout;
    m68k_regs.a[0] = 0x0EF468;
    run(0x011C66);
    sign_slot(SLOT_1);
    for (uint32_t slot : {SLOT_0, SLOT_1}) {
        bench.ram32(WORK_LIST_ENTRIES, slot);
        for (bool cursor : {false, true}) {
            m68k_regs.a[0] = WORK_LIST_ENTRIES;
            m68k_regs.d[0] = 0xFFE420;
            m68k_regs.a[2] = cursor ? 0xFFE420 : 0xFFE42E;
            run(0x011D22);
        }
    }
    answers = {{0}, {1, 0x011E0A}};
    answer_at(0x007D64, "menu");
    for (uint32_t slot : {SLOT_0, SLOT_1, SLOT_1}) {
        bench.ram32(WORK_LIST_ENTRIES, slot);
        m68k_regs.a[1] = WORK_LIST_ENTRIES;
        run(0x011DC6);
    }
    expect_tiles(0x011C66, 0x011E16, {{0x011D16, 0x011D22}});
}

TEST_F(Layout, ReportBarsAndSequence)
{
    outside({0x00A138, 0x009F38, 0x00909C, 0x011096});
    kit::LayoutRecorder layout(0x010FA8);
    rec = &layout;
    run(0x010FA8);
    bench.ram8(SCRATCH + 0x40, 40);
    struct Bar {
        uint8_t count;
        uint16_t start;
    };
    for (Bar b : {Bar{0, 0}, Bar{10, 0}, Bar{20, 1}, Bar{5, 3}, Bar{40, 0}, Bar{1, 2}}) {
        m68k_regs.d[2] = b.count;
        m68k_regs.d[1] = b.start;
        m68k_regs.d[0] = 0x11111111;
        m68k_regs.a[1] = 0xFF84B2;
        m68k_regs.a[4] = SCRATCH;
        run(0x010FE6);
    }
    expect_tiles(0x010FA8, 0x011096);
    kit::LayoutRecorder sequence(0x010BC0);
    rec = &sequence;
    for (int32_t d : {0, -1, 1}) {
        bench.stand_in(0x010BEA, [d] {
            m68k_regs.d[0] = static_cast<uint32_t>(d);
            m68k_regs.a[1] = WORK_LIST_ENTRIES;
            flags_from_d0();
        });
        run(0x010BC0);
    }
    expect_tiles(0x010BC0, 0x010BEA);
}

TEST_F(Layout, SituationReport)
{
    outside({0x005B1E, 0x008284, 0x00829A, 0x008104, 0x008124, 0x008CDC, 0x0082C0, 0x008166, 0x0083AC, 0x007C4E, 0x007D5E,
             0x007D6A, 0x009CAE});
    kit::LayoutRecorder layout(0x010BEA);
    rec = &layout;
    // A listed site of army 1 and every kind of cell; no list, then a list.
    ASSERT_TRUE(bench.rom().bytes(0x019B7C, {0, 0xA1, 0xC3, 0x21}));
    bench.ram32(CURRENT_ARMY, army_record(0));
    bench.ram8(army_record(0) + ARMY_ALLIANCE, 0xFF);
    for (uint32_t i = 0; i < 4; ++i)
        bench.ram8(MAP_CELLS + i, static_cast<uint8_t>(i));
    bench.ram8(MAP_CELLS + 4, 0x81);
    bench.ram8(DAYS_LEFT, 3);
    answers = {{1}, {0}};
    answer_at(0x0084B8, "button");
    run(0x010BEA);
    bench.ram8(DAYS_LEFT, 0);
    bench.ram8(army_record(0) + ARMY_ALLIANCE, 0x01);
    run(0x010BEA);
    for (bool cursor : {false, true}) {
        m68k_regs.a[0] = WORK_LIST_ENTRIES;
        m68k_regs.d[0] = 0xFFE42E;
        m68k_regs.a[2] = cursor ? 0xFFE42E : 0xFFE420;
        run(0x010ED6);
    }
    for (int i = 0; i < 4; ++i) {
        bench.ram8(WEATHER_SWITCH, i & 1);
        bench.ram8(WEATHER_COUNTER, i >= 1 ? 7 : 0);
        bench.ram8(WEATHER_TREND, i == 3);
        run(0x010F2E);
    }
    expect_tiles(0x010BEA, 0x010FA8, {{0x010ECA, 0x010ED6}});
}

TEST_F(Layout, ArmyListWholeMapAndStandingOrders)
{
    outside({0x00829A, 0x008166, 0x008104, 0x008124, 0x0082C0, 0x0084B8, 0x00A138, 0x0133D0, 0x01342C, 0x013518,
             0x009D90, 0x009F38, 0x005B1E, 0x007D5E});
    kit::LayoutRecorder layout(0x011096);
    rec = &layout;
    bench.ram8(army_record(0) + ARMY_SLOTS, 3);
    bench.ram32(army_record(0) + ARMY_FIRST_UNIT, unit_record(0));
    bench.ram8(unit_record(1), 0xFF);
    ASSERT_TRUE(bench.rom().bytes(0x02B1F2 + 25, {0x10}));
    bench.ram16(unit_record(2) + 2, 1);
    run(0x011096);
    expect_tiles(0x011096, 0x011208);
    kit::LayoutRecorder view(0x011234);
    rec = &view;
    answers = {{1}, {-1}, {-1}, {0}};
    answer_at(0x0084B8, "button");
    run(0x011234);
    expect_tiles(0x011234, 0x0112C0);
    kit::LayoutRecorder orders(0x0112C0);
    rec = &orders;
    bench.ram32(CURRENT_ARMY, army_record(2));
    answers = {{1, 0x0113F0}, {0}};
    answer_at(0x007D64, "menu");
    run(0x0112C0);
    for (uint32_t e : {0x011390u, 0x0113A8u, 0x0113C0u, 0x0113D8u}) {
        bench.stand_in(0x008166, nullptr);
        bench.ram8(army_record(2) + ARMY_ORDERS, 0x0F);
        run(e);
        bench.ram8(army_record(2) + ARMY_ORDERS, 0);
        run(e);
    }
    for (uint32_t e : {0x0113F0u, 0x0113FEu, 0x01140Cu, 0x01141Au}) {
        answers = {{0}};
        run(e);
    }
    expect_tiles(0x0112C0, 0x011428, {{0x011348, 0x011390}});
}

TEST_F(Layout, SettingsDialogs)
{
    outside({0x00A138, 0x005B1E, 0x00829A, 0x008166, 0x008104, 0x008124, 0x0083AC, 0x007D5E, 0x007C4E, 0x008564,
             0x008542, 0x0126C4, 0x00B80A, 0x008EBA, 0x009E3C});
    answer_at(0x007D64, "menu");
    auto b_only = [this] { answers = {{0}}; };
    kit::LayoutRecorder music(0x011E2C);
    rec = &music;
    b_only();
    run(0x011E2C);
    run(0x011FCA);
    for (uint8_t on : {0, 1}) {
        bench.ram8(MUSIC_SWITCH, on);
        b_only();
        run(0x011FD8);
        run(0x012000);
    }
    for (uint32_t army : {0u, army_record(0)}) {
        bench.ram32(CURRENT_ARMY, army);
        bench.ram8(MUSIC_SWITCH, 0);
        b_only();
        run(0x011FD8);
    }
    for (uint32_t army : {army_record(0), army_record(1)}) {
        bench.ram32(CURRENT_ARMY, army_record(0));
        bench.ram8(army + ARMY_MUSIC, 7);
        m68k_regs.a[1] = army;
        b_only();
        run(0x01201A);
    }
    for (bool cursor : {false, true}) {
        m68k_regs.a[0] = army_record(0);
        m68k_regs.d[0] = 0xFFE420;
        m68k_regs.a[2] = cursor ? 0xFFE420 : 0;
        run(0x01203A);
    }
    answers = {{1, 0x011FD8}, {0}};
    run(0x011F16);
    expect_tiles(0x011E2C, 0x012064, {{0x011F22, 0x011FCA}});

    kit::LayoutRecorder control(0x012064);
    rec = &control;
    run(0x012064);
    bench.ram8(SEQUENCE_MATCH, 5);
    b_only();
    run(0x012064);
    bench.ram8(MAP_LOOP_MODE, 1);
    bench.ram8(army_record(1) + ARMY_ALLIANCE, 1);
    b_only();
    run(0x012064);
    for (uint8_t c : {0, 1, 2}) {
        bench.ram8(army_record(0) + ARMY_CONTROL, c);
        bench.ram32(WORK_LIST_ENTRIES, army_record(0));
        m68k_regs.a[0] = WORK_LIST_ENTRIES;
        m68k_regs.a[1] = WORK_LIST_ENTRIES;
        m68k_regs.d[0] = 0xFFE420;
        m68k_regs.a[2] = c == 1 ? 0xFFE420 : 0;
        run(0x012234);
        b_only();
        run(0x0121FC);
    }
    answers = {{1, 0x0121FC, WORK_LIST_ENTRIES}, {0}};
    run(0x0121AA);
    expect_tiles(0x012064, 0x01226E, {{0x0121BC, 0x0121FC}, {0x012220, 0x012234}});

    kit::LayoutRecorder views(0x01226E);
    rec = &views;
    for (uint8_t seq : {0, 3}) {
        bench.ram8(SEQUENCE_MATCH, seq);
        b_only();
        run(0x01226E);
    }
    for (uint8_t v : {0, 1, 2, 3}) {
        bench.ram8(CPU_TURN_VIEW, v);
        run(0x012328);
        bench.ram8(FOURTH_VIEW_OFFERED, v & 1);
        b_only();
        run(0x012360);
    }
    b_only();
    run(0x012386);
    for (uint8_t on : {0, 1}) {
        bench.ram8(WEATHER_SWITCH, on);
        run(0x01242E);
        b_only();
        run(0x01244C);
    }
    answers = {{1, 0x012360}, {0}};
    run(0x0122F2);
    answers = {{1, 0x01244C}, {0}};
    run(0x0123F8);
    expect_tiles(0x01226E, 0x01245A, {{0x012318, 0x012328}, {0x01241E, 0x01242E}});

    kit::LayoutRecorder settings(0x01245A);
    rec = &settings;
    b_only();
    run(0x01245A);
    for (uint8_t v : {0, 1}) {
        for (uint32_t a : {UNIT_COLOURS_OFF, ENEMY_UNIT_DATA, DEFENCE_CHOICE})
            bench.ram8(a, v);
        for (uint32_t e : {0x012544u, 0x012562u, 0x012580u, 0x01259Eu})
            run(e);
    }
    for (uint8_t v : {1, 2}) {
        bench.ram8(BATTLE_DISPLAY, v);
        b_only();
        run(0x0125BC);
    }
    for (uint32_t e : {0x0125D0u, 0x0125DAu, 0x0125E4u}) {
        b_only();
        run(e);
    }
    answers = {{1, 0x0125D0}, {0}, {0}};
    run(0x0124E2);
    expect_tiles(0x01245A, 0x0125EE, {{0x01250A, 0x012544}});
}

} // namespace
