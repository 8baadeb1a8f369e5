// Exit contracts: the registers each routine may change, the condition codes it leaves and the
// stack as it was.
#include <deque>

#include "game/reports/reports_test_support.h"

namespace {

using namespace reports_test;

struct Contracts : ReportsBench {
    void SetUp() override
    {
        ReportsBench::SetUp();
        signature();
        for (uint32_t a : {0x008166u, 0x008104u, 0x0083ACu, 0x009CAEu, 0x0082C0u, 0x008542u, 0x008564u})
            bench.stand_in(a, nullptr);
    }
};

TEST_F(Contracts, SlotRoutines)
{
    sign_slot(SLOT_0);
    m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE;
    EXPECT_TRUE(bench.call_keeping(0x011BE8, {"d0-d2/a2/a6", "N0 Z1", std::nullopt}));
    m68k_regs.a[2] = SLOT_1 + SLOT_SIGNATURE;
    EXPECT_TRUE(bench.call_keeping(0x011BE8, {"d0-d2/a2/a6", "N1 Z0", std::nullopt}));
    m68k_regs.a[2] = SLOT_1 + SLOT_SIGNATURE;
    EXPECT_TRUE(bench.call_keeping(0x011C06, {"d1/a2/a6", "", std::nullopt}));
    m68k_regs.a[0] = 0xFFFF0000;
    m68k_write8(0xFFFF0000, 0); // the stack
    EXPECT_TRUE(bench.call_keeping(0x011BB4, {"d0/a2", "", std::nullopt}));
}

TEST_F(Contracts, Bars)
{
    EXPECT_TRUE(bench.call_keeping(0x010FA8, {"d5-d7/a1/a5", "", std::nullopt}));
    bench.ram8(SCRATCH + 0x40, 40);
    for (uint8_t count : {0, 10, 40}) {
        m68k_regs.d[2] = count;
        m68k_regs.d[1] = 3;
        m68k_regs.a[1] = 0xFF84B2;
        m68k_regs.a[4] = SCRATCH;
        EXPECT_TRUE(bench.call_keeping(0x010FE6, {"d1-d7/a1/a6", "", std::nullopt})) << int(count);
    }
    for (uint16_t after : {0, 6}) {
        m68k_regs.d[1] = 2;
        m68k_regs.d[2] = after;
        m68k_regs.a[1] = 0xFF84B2;
        EXPECT_TRUE(bench.call_keeping(0x01103A, {"d1/d3-d7/a1/a6", "", std::nullopt})) << after;
    }
}

TEST_F(Contracts, DrawRoutinesAndPrinters)
{
    bench.ram32(CURRENT_ARMY, army_record(0));
    m68k_regs.a[1] = 0xFF8000;
    EXPECT_TRUE(bench.call_keeping(0x010F2E, {"d1/d3/d6/a0-a1", "", std::nullopt}));
    m68k_regs.a[0] = WORK_LIST_ENTRIES;
    m68k_regs.d[0] = 0xFFE42E;
    m68k_regs.a[2] = 0xFFE42E;
    EXPECT_TRUE(bench.call_keeping(0x010ED6, {"d1-d3/d6/a1", "", std::nullopt}));
    EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
    for (uint32_t e : {0x011390u, 0x0113A8u, 0x0113C0u, 0x0113D8u}) {
        m68k_regs.a[0] = 0x0E0000;
        EXPECT_TRUE(bench.call_keeping(e, {"a0/a6", "", std::nullopt})) << std::hex << e;
    }
}

// The results the routines name: D0 with its flags, A0 the chosen slot; the rest of the register
// file free where the routine leaves it so, the stack balanced.
TEST_F(Contracts, SaveAndLoad)
{
    for (uint32_t a : {0x011C66u, 0x0126D2u, 0x012776u})
        bench.stand_in(a, nullptr);
    answer_at(MENU_RUN, "menu");
    bench.stand_in(0x011DC6, [] {
        m68k_regs.a[0] = SLOT_1;
        m68k_regs.d[0] = 1;
        flags_from_d0();
    });
    answers = {{0}};
    m68k_regs.d[0] = 0x12345678;
    EXPECT_TRUE(bench.call_keeping(0x011AAE, {"d0-d7/a0-a6", "Z1 N0", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0u);
    answers = {{1, 0, WORK_LIST_ENTRIES}};
    EXPECT_TRUE(bench.call_keeping(0x011AAE, {"d0-d7/a0-a6", "Z0 N0", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 1u);
    // The slot just saved loads (D0 = 0, Z); with one sum byte changed it does not (D0 = -1, N).
    for (bool bad : {false, true}) {
        if (bad)
            m68k_write8(SLOT_1 + SLOT_SUMS + 8 * 3 + 6, static_cast<uint8_t>(m68k_read8(SLOT_1 + SLOT_SUMS + 8 * 3 + 6) + 1));
        m68k_regs.a[0] = SLOT_1;
        m68k_regs.a[2] = SLOT_1 + SLOT_SUMS;
        EXPECT_TRUE(bench.call_keeping(0x0119AA, {"d0-d4/a0-a2", bad ? "N1 Z0" : "N0 Z1", std::nullopt})) << bad;
        EXPECT_EQ(m68k_regs.d[0], bad ? 0xFFFFFFFFu : 0u);
    }
}

TEST_F(Contracts, SlotChoiceAndBackingOut)
{
    bench.stand_in(0x011C66, nullptr);
    for (uint32_t a : {MENU_BUILD, 0x007D5Eu})
        bench.stand_in(a, nullptr);
    answer_at(MENU_RUN, "menu");
    sign_slot(SLOT_2);
    bench.ram32(WORK_LIST_ENTRIES, SLOT_0);
    bench.ram32(WORK_LIST_ENTRIES + 8, SLOT_2);
    // An empty slot at once; an occupied one confirmed, then declined: A0 the slot base (A1 as
    // the menu leaves it).
    struct Case {
        uint32_t entry;
        std::deque<Answer> menu;
        uint32_t d0;
        const char* flags;
    };
    for (const Case& c : {Case{WORK_LIST_ENTRIES, {}, 1, "Z0 N0"}, Case{WORK_LIST_ENTRIES + 8, {{1, 0x011E0A}}, 1, "Z0 N0"},
                          Case{WORK_LIST_ENTRIES + 8, {{0}}, 0, "Z1 N0"}}) {
        answers = c.menu;
        m68k_regs.a[1] = c.entry;
        EXPECT_TRUE(bench.call_keeping(0x011DC6, {"d0-d2/a0-a2/a6", c.flags, std::nullopt})) << c.d0;
        EXPECT_EQ(m68k_regs.d[0], c.d0);
        EXPECT_EQ(m68k_regs.a[0], bench.peek32(c.entry));
    }
    // B in the load window and in the system menu: D0 = 0 with Z.
    answers = {{0}};
    EXPECT_TRUE(bench.call_keeping(0x0118F2, {"d0-d7/a0-a6", "Z1 N0", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0u);
    for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x00829Au, MENU_BUILD})
        bench.stand_in(a, nullptr);
    answers = {{0}};
    m68k_regs.d[0] = 0x5555;
    EXPECT_TRUE(bench.call_keeping(0x0117AA, {"d0-d7/a0-a6", "Z1 N0", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0u);
}

TEST_F(Contracts, ReportAndArmyList)
{
    for (uint32_t a : {0x005B1Eu, 0x008284u, 0x00829Au, 0x008CDCu, 0x008124u, 0x007C4Eu, 0x007D5Eu})
        bench.stand_in(a, nullptr);
    ASSERT_TRUE(bench.rom().bytes(0x019B7C, {0, 0xA1}));
    bench.ram8(MAP_CELLS + 7, 1);
    bench.ram32(CURRENT_ARMY, army_record(0));
    // No list: B (D0 = 0, Z) or C (D0 = -1, N) after an ignored A; a list: D0 = 1, A1 its entry.
    answer_at(0x0084B8, "button");
    for (int32_t last : {0, -1}) {
        bench.ram8(army_record(0) + ARMY_ALLIANCE, 0xFF);
        answers = {{1}, {last}};
        EXPECT_TRUE(bench.call_keeping(0x010BEA, {"d0-d7/a0-a6", last ? "N1 Z0" : "N0 Z1", std::nullopt})) << last;
        EXPECT_EQ(m68k_regs.d[0], static_cast<uint32_t>(last));
    }
    bench.ram8(army_record(0) + ARMY_ALLIANCE, 0x01);
    answers = {{1, 0, WORK_LIST_ENTRIES}};
    answer_at(0x007D6A, "list");
    EXPECT_TRUE(bench.call_keeping(0x010BEA, {"d0-d7/a0-a6", "N0 Z0", std::nullopt}));
    EXPECT_EQ(m68k_regs.a[1], WORK_LIST_ENTRIES);
    EXPECT_EQ(bench.peek16(WORK_LIST), 1);
    // The army list changes what it likes but A7, and returns after the button.
    answers = {{0}};
    EXPECT_TRUE(bench.call_keeping(0x011096, {"d0-d7/a0-a6", "", std::nullopt}));
}

// The dialogs' draw routines and handlers: with the printers, the music and the weather standing
// in (and each handler's loop, which then returns for it), each changes only the registers its
// steps load (a product takes one data register as scratch), leaves the stack as found, and a draw
// routine that lights the cursor entry leaves $FFCD92 clear.
TEST_F(Contracts, DialogDrawRoutinesAndHandlers)
{
    for (uint32_t a : {0x011F16u, 0x0121AAu, 0x0122F2u, 0x0123F8u, 0x0124E2u, 0x011318u, WEATHER_UPDATE})
        bench.stand_in(a, nullptr);
    std::vector<uint32_t> printed_at;
    for (uint32_t a : {PRINT_PSTRING_TILES, PRINT_PSTRING_BIG, PRINT_NUMBER_BIG})
        bench.stand_in(a, [&printed_at] { printed_at.push_back(m68k_regs.a[1]); });
    int played = 0;
    bench.stand_in(ARMY_MUSIC_PLAY, [&played] { ++played; });
    bench.stand_in(SOUND_COMMAND, nullptr);
    const uint32_t army = army_record(2);
    bench.ram32(WORK_LIST_ENTRIES, army);
    bench.ram32(CURRENT_ARMY, army);
    bench.ram8(army + ARMY_CONTROL, 2);
    bench.ram8(army + ARMY_MUSIC, 7);
    struct Case {
        const char* name;
        uint32_t entry;
        const char* changes;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"music switch on", 0x012000, "a0", [this] { bench.ram8(MUSIC_SWITCH, 1); }},
        {"music switch off", 0x012000, "a0", [this] { bench.ram8(MUSIC_SWITCH, 0); }},
        {"fanfare count", 0x011FCA, "d1/d3", [this] { bench.ram8(FANFARE_COUNT, 0xFF); }},
        {"music name, cursor", 0x01203A, "d1/a0", [army] { m68k_regs.a[0] = army; m68k_regs.d[0] = m68k_regs.a[2] = 0xFFE42E; }},
        {"music name", 0x01203A, "d1/a0", [army] { m68k_regs.a[0] = army; m68k_regs.d[0] = 0xFFE420; m68k_regs.a[2] = 0xFFE42E; }},
        {"control text, cursor", 0x012234, "d6/a0/a6", [] { m68k_regs.a[0] = WORK_LIST_ENTRIES; m68k_regs.d[0] = m68k_regs.a[2] = 0xFFE42E; }},
        {"turn display 3", 0x012328, "d0/a0", [this] { m68k_regs.a[0] = 0x0EF000; bench.ram8(CPU_TURN_VIEW, 3); }},
        {"weather switch", 0x01242E, "a0", [this] { m68k_regs.a[0] = 0x0EF000; bench.ram8(WEATHER_SWITCH, 0); }},
        {"battle display", 0x012544, "d0/a0", [this] { m68k_regs.a[0] = 0x0EF000; bench.ram8(BATTLE_DISPLAY, 2); }},
        {"unit colours", 0x012562, "a0", [] { m68k_regs.a[0] = 0x0EF000; }},
        {"enemy unit data", 0x012580, "a0", [] { m68k_regs.a[0] = 0x0EF000; }},
        {"defence choice", 0x01259E, "a0", [] { m68k_regs.a[0] = 0x0EF000; }},
        {"music on", 0x011FD8, "", [this] { bench.ram8(MUSIC_SWITCH, 0); }},
        {"music off: the stop code", 0x011FD8, "d0", [this] { bench.ram8(MUSIC_SWITCH, 1); }},
        {"music step, current army", 0x01201A, "", [army] { m68k_regs.a[1] = army; }},
        {"control step", 0x0121FC, "a6", [] { m68k_regs.a[1] = WORK_LIST_ENTRIES; }},
        {"turn display step", 0x012360, "", [this] { bench.ram8(CPU_TURN_VIEW, 2); }},
        {"weather toggle", 0x01244C, "", [] {}},
        {"battle display step", 0x0125BC, "", [] {}},
        {"unit colours toggle", 0x0125D0, "", [] {}},
        {"enemy unit data toggle", 0x0125DA, "", [] {}},
        {"defence choice toggle", 0x0125E4, "", [] {}},
        {"order toggle bit 0", 0x0113F0, "a6", [] {}},
        {"order toggle bit 3", 0x01141A, "a6", [] {}},
    };
    for (const Case& c : cases) {
        m68k_regs.a[1] = 0xFF8400;
        c.set();
        const uint32_t a1 = m68k_regs.a[1];
        printed_at.clear();
        bench.ram8(TEXT_MODE, 0);
        EXPECT_TRUE(bench.call_keeping(c.entry, {c.changes, "", std::nullopt})) << c.name;
        EXPECT_EQ(bench.peek8(TEXT_MODE), 0) << c.name;
        for (uint32_t at : printed_at)
            EXPECT_EQ(at, a1) << c.name << ": every text printed at A1";
    }
    EXPECT_EQ(played, 2) << "music on with a current army, and its step";
    EXPECT_EQ(bench.peek8(army + ARMY_MUSIC), 0) << "7 steps to 0";
    EXPECT_EQ(bench.peek8(army + ARMY_CONTROL), 0x80) << "2 steps to $80";
}

} // namespace
