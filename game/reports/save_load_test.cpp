// The saved-game slots: where a save puts every byte, the sums, the signature check, and a load
// that restores the areas, stops at the first bad sum and ends on the failure screen.
#include <array>
#include <vector>

#include "game/map_loop/map_loop_routines.h"
#include "game/map_screen/map_screen_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/reports/reports_test_support.h"
#include "game/title/title_routines.h"
#include "runtime/dispatch/call_kit.h"

namespace {

using namespace reports_test;

struct Slots : ReportsBench {
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_reports_routines, register_map_view_routines, register_title_routines}));
        battery_ram_on();
        signature();
        bench.set_strict(true); // a call of an address with no routine fails the test
        // Stand-ins: screen_reset runs a frame; the art, frame map and palette are image data;
        // the menus are scripted. The window, the slot menu's confirmation and the printers
        // run for real.
        for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x00829Au, 0x008284u, MENU_BUILD, 0x007D5Eu})
            bench.stand_in(a, nullptr);
        answer_at(MENU_RUN, "menu");
    }
    // Work RAM of the six areas filled with a pattern of `seed`.
    void fill_areas(uint8_t seed)
    {
        auto put = [&](uint32_t from, uint32_t n) {
            for (uint32_t i = 0; i < n; ++i)
                bench.ram8(from + i, static_cast<uint8_t>(seed + i * 7 + (from >> 8)));
        };
        put(CAMPAIGN, 256);
        put(MAP_CELLS, 4096);
        put(UNIT_RECORDS, 6144);
        put(ARMY_RECORDS, 512);
        put(VISIBILITY, 512);
        put(AVAILABILITY, 256);
        bench.ram8(ARMY_NUMBER, 3);
    }
    std::vector<uint8_t> ram(uint32_t from, uint32_t n) const
    {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i)
            v[i] = bench.peek8(from + i);
        return v;
    }
    // Saves into `slot`: the slot list answers with its entry, and the question asked before
    // an occupied slot is used with "yes".
    void save_into(uint32_t slot, bool occupied = false)
    {
        answers = {{1, 0, WORK_LIST_ENTRIES + 4 * ((slot - SLOT_0) / 0x5500)}, {1, 0x011E0A}};
        trace.clear();
        ASSERT_TRUE(bench.call(0x011AAE));
        EXPECT_EQ(m68k_regs.d[0], 1u);
        EXPECT_EQ(count("menu"), occupied ? 2 : 1) << "asked only before an occupied slot";
    }
    uint32_t stored_sum(uint32_t slot, int area) const
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i)
            v = v << 8 | m68k_read8(slot + SLOT_SUMS + 8 * static_cast<uint32_t>(area) + 2 * i);
        return v;
    }
};

TEST_F(Slots, ASaveIntoTheSecondSlotWritesOnlyItsOddAddresses)
{
    for (uint32_t a = 0x200000; a < 0x210000; ++a)
        m68k_write8(a, static_cast<uint8_t>(a * 13 + 5));
    std::vector<uint8_t> before(0x10000);
    for (uint32_t a = 0; a < 0x10000; ++a)
        before[a] = m68k_read8(0x200000 + a);
    fill_areas(9);
    save_into(SLOT_1);
    for (uint32_t a = 0x200000; a < 0x210000; ++a) {
        bool inside = a >= SLOT_1 && a <= SLOT_1 + 0x54AE && (a & 1);
        if (!inside) {
            ASSERT_EQ(m68k_read8(a), before[a - 0x200000]) << std::hex << a;
        }
    }
    // Area 3: 20 bytes a record, +18 to +21 left out.
    for (uint32_t r : {0u, 1u, 255u}) {
        uint32_t base = SLOT_1 + 0x2200 + 40 * r;
        for (uint32_t i = 0; i < 18; ++i)
            ASSERT_EQ(m68k_read8(base + 2 * i), bench.peek8(unit_record(r) + i));
        EXPECT_EQ(m68k_read8(base + 36), bench.peek8(unit_record(r) + 22));
        EXPECT_EQ(m68k_read8(base + 38), bench.peek8(unit_record(r) + 23));
    }
    EXPECT_EQ(m68k_read8(SLOT_1 + 0x4A00), bench.peek8(ARMY_RECORDS));
    EXPECT_EQ(m68k_read8(SLOT_1 + 0x53FE), bench.peek8(AVAILABILITY + 255));
    // The sums, most significant byte first, over the bytes each area stored.
    struct Area {
        uint32_t from, n;
    };
    const Area areas[6] = {{CAMPAIGN, 256}, {MAP_CELLS, 4096}, {0, 0}, {ARMY_RECORDS, 512}, {VISIBILITY, 512}, {AVAILABILITY, 256}};
    for (int k = 0; k < 6; ++k) {
        uint32_t sum = 0;
        if (k == 2) {
            for (uint32_t r = 0; r < 256; ++r)
                for (uint32_t i = 0; i < 24; ++i)
                    if (i < 18 || i >= 22)
                        sum += bench.peek8(unit_record(r) + i);
        } else {
            for (uint32_t i = 0; i < areas[k].n; ++i)
                sum += bench.peek8(areas[k].from + i);
        }
        EXPECT_EQ(stored_sum(SLOT_1, k), sum) << "area " << k + 1;
    }
}

TEST_F(Slots, TheSignatureCheck)
{
    sign_slot(SLOT_2);
    m68k_regs.a[2] = SLOT_2 + SLOT_SIGNATURE;
    ASSERT_TRUE(bench.call(0x011BE8));
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_TRUE(m68k_regs.sr & 0x04);
    EXPECT_EQ(m68k_regs.a[2], SLOT_2 + SLOT_SUMS);
    // Wrong only in its last byte: not occupied, A2 where a good check leaves it.
    m68k_write8(SLOT_2 + SLOT_SIGNATURE + 126, 0);
    m68k_regs.a[2] = SLOT_2 + SLOT_SIGNATURE;
    ASSERT_TRUE(bench.call(0x011BE8));
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
    EXPECT_TRUE(m68k_regs.sr & 0x08);
    EXPECT_EQ(m68k_regs.a[2], SLOT_2 + SLOT_SUMS);
    // Wrong in its first byte: A2 just past it.
    m68k_write8(SLOT_2 + SLOT_SIGNATURE, 0);
    m68k_regs.a[2] = SLOT_2 + SLOT_SIGNATURE;
    ASSERT_TRUE(bench.call(0x011BE8));
    EXPECT_EQ(m68k_regs.a[2], SLOT_2 + SLOT_SIGNATURE + 2);
    // Written, then checked at once.
    m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE;
    ASSERT_TRUE(bench.call(0x011C06));
    EXPECT_EQ(m68k_regs.a[2], SLOT_0 + SLOT_SUMS);
    EXPECT_EQ(m68k_regs.a[6], 0x011C5Au);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 0xFFFFu);
    m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE;
    ASSERT_TRUE(bench.call(0x011BE8));
    EXPECT_EQ(m68k_regs.d[0], 0u);
}

TEST_F(Slots, LongsOnEveryOtherAddress)
{
    m68k_regs.d[0] = 0x12345678;
    m68k_regs.a[2] = SLOT_0;
    ASSERT_TRUE(bench.call_keeping(0x011BCE, {"a2", "N0 Z0", std::nullopt}));
    EXPECT_EQ(m68k_regs.a[2], SLOT_0 + 8);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m68k_read8(SLOT_0 + 2 * i), 0x12 + 0x22 * i);
    m68k_regs.d[0] = 0;
    m68k_regs.a[2] = SLOT_0;
    ASSERT_TRUE(bench.call_keeping(0x011BB4, {"d0/a2", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0x12345678u);
    // The flags of the last byte stored: $80 is negative.
    m68k_regs.d[0] = 0x00000080;
    m68k_regs.a[2] = SLOT_0;
    ASSERT_TRUE(bench.call_keeping(0x011BCE, {"a2", "N1 Z0", std::nullopt}));
}

struct Loaded : Slots {
    void SetUp() override
    {
        Slots::SetUp();
        ASSERT_TRUE(bench.use({register_reports_routines, register_map_view_routines, register_map_screen_routines,
                               register_map_loop_routines, register_title_routines}));
        // The production list, the weather and the turn's music run for real; the view's
        // centring redraws the map view from the image's tiles, and screen_reset runs a frame.
        for (uint32_t a : {0x00989Au, 0x008EBAu, 0x008CAAu})
            ASSERT_TRUE(bench.observe_calls(a, [this] { trace.push_back("after"); }));
        note(0x008FB2, "after");
        note(0x00A138, "screen_reset");
        ASSERT_TRUE(bench.observe_calls(0x008166, [this] { printed.push_back(m68k_regs.a[0]); }));
        // The failure screen waits for ever: the second wait ends the chain.
        bench.stand_in(0x005AC6, [this] {
            if (++waits >= 2)
                *return_request = 1000;
        });
    }
    std::vector<uint32_t> printed;
    int waits = 0;
    void load_slot(uint32_t slot)
    {
        m68k_regs.a[0] = slot;
        m68k_regs.a[2] = slot + SLOT_SUMS;
        bench.call(0x011946);
        *return_request = 0;
    }
};

TEST_F(Loaded, SaveThenLoadRestoresTheAreasButUnitBytes18To21)
{
    fill_areas(3);
    bench.ram32(CURRENT_ARMY, 0x00123456);
    save_into(SLOT_0);
    auto saved_cells = ram(MAP_CELLS, 4096);
    auto saved_units = ram(UNIT_RECORDS, 6144);
    auto saved_campaign = ram(CAMPAIGN, 256);
    fill_areas(77);
    auto kept_units = ram(UNIT_RECORDS, 6144);
    bench.ram8(ARMY_NUMBER, 0); // overwritten by the load
    trace.clear();
    load_slot(SLOT_0);
    EXPECT_EQ(joined(), "after after after after");
    EXPECT_EQ(ram(MAP_CELLS, 4096), saved_cells);
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t i = 0; i < 24; ++i)
            ASSERT_EQ(bench.peek8(unit_record(r) + i), (i >= 18 && i < 22 ? kept_units : saved_units)[24 * r + i]);
    for (uint32_t i = 0; i < 256; ++i)
        if (i < 0x10 || i > 0x13) {
            ASSERT_EQ(bench.peek8(CAMPAIGN + i), saved_campaign[i]);
        }
    // From the army number, not the stored long (formed as a short address, as the turn
    // rotation forms it: the same RAM on the 24-bit bus).
    EXPECT_EQ(bench.peek32(CURRENT_ARMY) & 0xFFFFFF, 0xFFC800u + 32 * 3);
    EXPECT_EQ(bench.peek8(VIEW_COLUMN), 0x80);
    EXPECT_EQ(bench.peek8(VIEW_ROW), 0x80);
}

TEST_F(Loaded, ABadSumStopsAfterItsAreaOnTheFailureScreen)
{
    fill_areas(3);
    save_into(SLOT_0);
    auto saved_cells = ram(MAP_CELLS, 4096);
    // One slot byte changed: a sum byte (the lowest, or the highest, which a sum compared as a
    // word would miss) or a data byte of an area; the load stops after that area.
    struct Case {
        uint32_t offset;
        int area;
    };
    const uint32_t sums = SLOT_SUMS;
    for (Case c : {Case{sums + 8 * 5 + 6, 6}, Case{sums + 6, 1}, Case{sums + 8 * 1, 2}, Case{sums + 8 * 4 + 2, 5},
                   Case{0x0040, 1}, Case{0x0200 + 2 * 100, 2}, Case{0x2200 + 2 * 5, 3}, Case{0x4A00 + 2 * 40, 4},
                   Case{0x4E00 + 2 * 3, 5}, Case{0x5200 + 2 * 200, 6}}) {
        fill_areas(50);
        auto expected_cells = c.area >= 2 ? saved_cells : ram(MAP_CELLS, 4096);
        uint32_t at = SLOT_0 + c.offset;
        uint8_t good = m68k_read8(at);
        m68k_write8(at, static_cast<uint8_t>(good + 1));
        if (c.offset == 0x0200 + 2 * 100)
            expected_cells[100] = static_cast<uint8_t>(good + 1);
        trace.clear();
        printed.clear();
        waits = 0;
        load_slot(SLOT_0);
        m68k_write8(at, good);
        EXPECT_EQ(joined(), "screen_reset") << std::hex << "slot offset $" << c.offset;
        EXPECT_EQ(printed, (std::vector<uint32_t>{0x0EFF68, 0x0EFF7F}));
        EXPECT_EQ(waits, 2) << "it waits on and on";
        EXPECT_EQ(ram(MAP_CELLS, 4096), expected_cells) << std::hex << "slot offset $" << c.offset;
    }
}

TEST_F(Slots, ASaveInTheMapLoopModeRebuildsTheVisibility)
{
    fill_areas(1);
    bench.ram8(SAVE_MARK, 1);
    auto vis = ram(VISIBILITY, 512);
    save_into(SLOT_0);
    EXPECT_EQ(bench.peek8(SAVE_MARK), 1) << "mode 0 leaves it";
    EXPECT_EQ(ram(VISIBILITY, 512), vis) << "and stores the bitmap as it is";
    bench.ram8(MAP_LOOP_MODE, 1);
    bench.ram32(CURRENT_ARMY, army_record(3));
    save_into(SLOT_0, true);
    EXPECT_EQ(bench.peek8(SAVE_MARK), 2);
    auto rebuilt = ram(VISIBILITY, 512);
    EXPECT_NE(rebuilt, vis) << "cleared and built for the current army";
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(m68k_read8(SLOT_0 + 0x4E00 + 2 * i), rebuilt[i]);
}

} // namespace
