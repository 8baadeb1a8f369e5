// The save/load window and slot menu, the confirmation before an occupied slot is used, the
// system menu's third item and the slot summaries, with the menu runs scripted.
#include <string>
#include <vector>

#include "game/reports/reports_test_support.h"
#include "game/title/title_routines.h"
#include "game/unit_menus/unit_menus_routines.h"

namespace {

using namespace reports_test;

struct Menus : ReportsBench {
    int menu_runs = 0;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_reports_routines, register_title_routines, register_unit_menus_routines}));
        battery_ram_on();
        signature();
        for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x00829Au, 0x008284u, 0x008166u, 0x0126D2u, 0x012776u})
            bench.stand_in(a, nullptr);
        // The image's item tables: the slot list over the work list, the yes/no confirmation.
        ASSERT_TRUE(bench.rom().words(0x011D16, {0x8000, 0x0001, 0x1D22, 0x0001, 0x1DC6, 0xFFFF}));
        ASSERT_TRUE(bench.rom().words(0x011E16, {0x0000, 0x000E, 0xF000, 0x0001, 0x1E0A, 0x0100, 0x000E, 0xF000,
                                                 0x0001, 0x1E10, 0xFFFF}));
        // The list's answers: A on the entry given, or B.
        bench.stand_in(MENU_RUN, [this] {
            ++menu_runs;
            Answer a = answers.empty() ? Answer{0} : answers.front();
            if (!answers.empty())
                answers.pop_front();
            m68k_regs.d[0] = static_cast<uint32_t>(a.d0);
            m68k_regs.a[0] = a.a0;
            m68k_regs.a[1] = a.a1;
            flags_from_d0();
        });
    }
    // A on slot n of the list (after the window has built it).
    static Answer slot(unsigned n) { return {1, 0, WORK_LIST_ENTRIES + 4 * n}; }
    static Answer yes() { return {1, 0x011E0A}; }
    static Answer back() { return {0}; }
};

TEST_F(Menus, AnEmptySlotIsSavedWithoutAQuestion)
{
    answers = {slot(2)};
    ASSERT_TRUE(bench.call(0x011AAE));
    EXPECT_EQ(menu_runs, 1);
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(bench.peek16(WORK_LIST), 3);
    EXPECT_EQ(bench.peek32(WORK_LIST_ENTRIES + 8), SLOT_2);
    m68k_regs.a[2] = SLOT_2 + SLOT_SIGNATURE;
    ASSERT_TRUE(bench.call(0x011BE8));
    EXPECT_EQ(m68k_regs.d[0], 0u) << "signed";
}

TEST_F(Menus, AnOccupiedSlotAsksFirstAndDecliningKeepsIt)
{
    sign_slot(SLOT_0);
    m68k_write8(SLOT_0, 0x5A);
    bench.ram8(CAMPAIGN, 0x11);
    answers = {slot(0), back()};
    ASSERT_TRUE(bench.call(0x011AAE));
    EXPECT_EQ(menu_runs, 2) << "the list, then the confirmation";
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_TRUE(m68k_regs.sr & 0x04);
    EXPECT_EQ(m68k_read8(SLOT_0), 0x5A) << "nothing written";
    answers = {slot(0), yes()};
    menu_runs = 0;
    ASSERT_TRUE(bench.call(0x011AAE));
    EXPECT_EQ(menu_runs, 2);
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(m68k_read8(SLOT_0), 0x11);
}

TEST_F(Menus, BInTheListBacksOut)
{
    for (uint32_t entry : {0x011AAEu, 0x0118F2u}) {
        answers = {back()};
        m68k_regs.d[0] = 7;
        ASSERT_TRUE(bench.call(entry));
        EXPECT_EQ(m68k_regs.d[0], 0u);
        EXPECT_TRUE(m68k_regs.sr & 0x04);
    }
}

TEST_F(Menus, AnEmptySlotInTheLoadWindowKeepsTheList)
{
    note(0x011946, "load");
    answers = {slot(1), slot(1), back()};
    ASSERT_TRUE(bench.call(0x0118F2));
    EXPECT_EQ(menu_runs, 3) << "no confirmation for an empty slot, the list again each time";
    EXPECT_EQ(count("load"), 0);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_TRUE(m68k_regs.sr & 0x04);
}

TEST_F(Menus, AnOccupiedSlotAsksBeforeItIsLoaded)
{
    sign_slot(SLOT_1);
    note(0x011946, "load");
    answers = {slot(1), back(), back()};
    ASSERT_TRUE(bench.call(0x0118F2));
    EXPECT_EQ(menu_runs, 2) << "declining leaves the menu";
    EXPECT_EQ(count("load"), 0);
    EXPECT_EQ(m68k_regs.d[0], 0u);
}

TEST_F(Menus, TheThirdItemWithoutAStartedCampaignShowsTheMenuAgain)
{
    for (uint32_t a : {0x007C4Eu, 0x007D5Eu})
        bench.stand_in(a, nullptr);
    note(0x00A138, "menu screen");
    // The third item's handler chosen once, then B.
    answers = {{1, 0x011860}, back()};
    ASSERT_TRUE(bench.call(0x0117AA));
    EXPECT_EQ(count("menu screen"), 2) << "the system menu built twice";
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_TRUE(m68k_regs.sr & 0x04);
}

TEST_F(Menus, TheThirdItemOfAStartedCampaignTakesTheArmyOutOfPlay)
{
    for (uint32_t a : {0x007C4Eu, 0x007D5Eu})
        bench.stand_in(a, nullptr);
    bench.ram8(CAMPAIGN_STARTED, 1);
    bench.ram8(ARMY_NUMBER, 4);
    int captures = 0;
    bench.stand_in(0x00B616, [&captures, this] {
        ++captures;
        EXPECT_EQ(bench.peek8(LOSING_ARMY), 4);
        EXPECT_EQ(bench.peek8(ARMY_NUMBER), 0xFF);
    });
    // Confirmation declined, then accepted.
    for (int32_t choice : {0, 1}) {
        answers = {{1, 0x011860}};
        bench.stand_in(0x00F78E, [choice] {
            m68k_regs.d[0] = static_cast<uint32_t>(choice);
            m68k_regs.a[0] = 0x01189E;
            flags_from_d0();
        });
        bench.ram8(CURSOR_ACTIVE, 1);
        ASSERT_TRUE(bench.call(0x0117AA));
        EXPECT_EQ(bench.peek8(CURSOR_ACTIVE), 0);
    }
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(bench.peek8(ARMY_NUMBER), 4) << "put back when the map goes on";
}

TEST_F(Menus, SlotSummaries)
{
    std::vector<std::string> printed;
    std::vector<uint8_t> numbers;
    std::vector<uint8_t> modes;
    bench.stand_in(0x008104, [&] {
        printed.push_back(m68k_regs.a[0] == 0x0EF082 ? "empty" : m68k_regs.a[0] == 0x0EF080 ? "-" : "?");
        modes.push_back(bench.peek8(TEXT_MODE));
    });
    bench.stand_in(0x008124, [&] {
        std::string name;
        for (uint32_t i = 0; i < 8; ++i)
            name += static_cast<char>(m68k_read8(m68k_regs.a[0] + i));
        printed.push_back(name);
        modes.push_back(bench.peek8(TEXT_MODE));
    });
    bench.stand_in(0x0082C0, [&] {
        numbers.push_back(static_cast<uint8_t>(m68k_regs.d[1]));
        EXPECT_EQ(m68k_regs.d[3] & 0xFFFF, 1u);
    });
    sign_slot(SLOT_1);
    for (uint32_t i = 0; i < 8; ++i)
        m68k_write8(SLOT_1 + 2 * i, static_cast<uint8_t>('A' + i));
    m68k_write8(SLOT_1 + 0x28, 43);
    m68k_write8(SLOT_1 + 0x2A, 6);
    m68k_write8(SLOT_1 + 0x2C, 22);
    struct Case {
        uint32_t slot;
        bool cursor;
        std::vector<std::string> texts;
        uint8_t mode;
    };
    for (const Case& c : {Case{SLOT_1, true, {"ABCDEFGH", "-", "-"}, 1}, Case{SLOT_1, false, {"ABCDEFGH", "-", "-"}, 0},
                          Case{SLOT_0, false, {"empty", "empty"}, 0}, Case{SLOT_2, true, {"empty", "empty"}, 1}}) {
        printed.clear();
        numbers.clear();
        modes.clear();
        bench.ram32(WORK_LIST_ENTRIES, c.slot);
        m68k_regs.a[0] = WORK_LIST_ENTRIES;
        m68k_regs.d[0] = 0xFFE42E;
        m68k_regs.a[2] = c.cursor ? 0xFFE42E : 0xFFE420;
        m68k_regs.a[1] = 0xFF8000;
        ASSERT_TRUE(bench.call(0x011D22));
        EXPECT_EQ(printed, c.texts);
        for (uint8_t m : modes)
            EXPECT_EQ(m, c.mode);
        EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
        if (c.slot == SLOT_1)
            EXPECT_EQ(numbers, (std::vector<uint8_t>{43, 6, 22}));
        else
            EXPECT_TRUE(numbers.empty());
    }
}

} // namespace
