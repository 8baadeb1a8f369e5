// The situation report: its bars painted pixel by pixel into the strip's tiles, the counters,
// the site list and its bound, the date line and the three ways out.
#include <vector>

#include "game/map_loop/map_loop_routines.h"
#include "game/reports/reports_test_support.h"
#include "game/title/title_routines.h"

namespace {

using namespace reports_test;

constexpr uint32_t STRIP = 0xFF84B2;

struct Bars : ReportsBench {
    void SetUp() override
    {
        ReportsBench::SetUp();
        ASSERT_TRUE(bench.call(0x010FA8));
    }
    // Pixel p (0-103) of strip row r: its colour in pixel row 0 of its tile.
    unsigned pixel(unsigned r, unsigned p) const
    {
        uint32_t tile = 0x4F + 13 * r + p / 8;
        uint8_t b = bench.vram(tile * 32 + (p % 8) / 2);
        return (p % 2) ? (b & 0x0F) : (b >> 4);
    }
    // The painted pixels of strip row r as a string of colour digits.
    std::string row(unsigned r) const
    {
        std::string s;
        for (unsigned p = 0; p < 104; ++p)
            s += static_cast<char>('0' + pixel(r, p));
        return s;
    }
    void bar(uint8_t count, uint8_t total, uint32_t pattern)
    {
        bench.ram8(SCRATCH + 0x40, total);
        m68k_regs.d[2] = count;
        m68k_regs.d[0] = pattern;
        m68k_regs.a[4] = SCRATCH;
        ASSERT_TRUE(bench.call(0x010FE6));
    }
    static std::string run_of(char c, unsigned n) { return std::string(n, c); }
};

TEST_F(Bars, TheStripsTileWordsAndClearedTiles)
{
    for (unsigned r = 0; r < 9; ++r)
        for (unsigned c = 0; c < 13; ++c)
            ASSERT_EQ(bench.peek16(STRIP + 256 * r + 2 * c), 0xA04F + 13 * r + c);
    EXPECT_EQ(row(8), run_of('0', 104));
}

TEST_F(Bars, TheWorkedExampleEndToEnd)
{
    m68k_regs.a[1] = STRIP;
    m68k_regs.d[1] = 0;
    bar(10, 40, 0x11111111);
    EXPECT_EQ(m68k_regs.a[1], STRIP + 6);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 1u);
    EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 1u);
    bar(20, 40, 0x22222222);
    EXPECT_EQ(m68k_regs.a[1], STRIP + 18);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 3u);
    bar(5, 40, 0x33333333);
    EXPECT_EQ(m68k_regs.a[1], STRIP + 22);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 0u);
    EXPECT_EQ(row(0), run_of('1', 25) + run_of('2', 50) + run_of('3', 13) + run_of('0', 16));
}

TEST_F(Bars, FullCountIsAHundredPixels)
{
    m68k_regs.a[1] = STRIP + 256;
    m68k_regs.d[1] = 0;
    bar(40, 40, 0x11111111);
    EXPECT_EQ(row(1), run_of('1', 100) + run_of('0', 4));
    EXPECT_EQ(m68k_regs.a[1], STRIP + 256 + 24);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 4u);
}

TEST_F(Bars, ThreeRoundedUpBarsEndByPixel101)
{
    m68k_regs.a[1] = STRIP;
    m68k_regs.d[1] = 0;
    bar(1, 6, 0x11111111);
    bar(1, 6, 0x22222222);
    bar(4, 6, 0x33333333);
    EXPECT_EQ(row(0), run_of('1', 17) + run_of('2', 17) + run_of('3', 67) + run_of('0', 3));
}

TEST_F(Bars, EdgesOfOneCell)
{
    // Ends on a cell edge: the last call paints nothing, A1 at the next cell.
    m68k_regs.a[1] = STRIP;
    m68k_regs.d[1] = 0;
    bar(2, 25, 0x11111111); // 8 pixels
    EXPECT_EQ(m68k_regs.a[1], STRIP + 2);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 0u);
    // Starts and ends inside one cell: pixels 2-4 over what the cell held.
    m68k_regs.a[1] = STRIP + 2;
    m68k_regs.d[1] = 2;
    bar(3, 100, 0x22222222);
    EXPECT_EQ(row(0).substr(0, 16), "1111111100222000");
    EXPECT_EQ(m68k_regs.a[1], STRIP + 2);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 5u);
    // Count 0: nothing painted, A1 and D1 unchanged.
    bar(0, 100, 0x33333333);
    EXPECT_EQ(m68k_regs.a[1], STRIP + 2);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 5u);
    EXPECT_EQ(row(0).substr(0, 16), "1111111100222000");
}

// Mend: a total of 0 would divide by zero; it draws no bar.
TEST_F(Bars, ATotalOfZeroDrawsNoBar)
{
    m68k_regs.a[1] = STRIP;
    m68k_regs.d[1] = 3;
    bar(7, 0, 0x11111111);
    EXPECT_EQ(row(0), run_of('0', 104));
    EXPECT_EQ(m68k_regs.a[1], STRIP);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 3u);
}

// Mend: a count above the total (wrapped counters) stops at the strip's 104 pixels; the row
// below and the bar after it stay untouched.
TEST_F(Bars, AnOverLongBarIsClippedToItsStrip)
{
    m68k_regs.a[1] = STRIP;
    m68k_regs.d[1] = 0;
    bar(10, 40, 0x11111111);
    bar(200, 10, 0x22222222);
    EXPECT_EQ(row(0), run_of('1', 25) + run_of('2', 79));
    EXPECT_EQ(row(1), run_of('0', 104));
    bar(5, 10, 0x33333333);
    EXPECT_EQ(row(0), run_of('1', 25) + run_of('2', 79));
    EXPECT_EQ(row(1), run_of('0', 104));
}

struct Report : ReportsBench {
    std::vector<uint32_t> bars_seen; // count of each bar drawn
    int dates_moved = 0;
    int menus = 0;
    void SetUp() override
    {
        ReportsBench::SetUp();
        ASSERT_TRUE(bench.use({register_reports_routines, register_title_routines, register_map_loop_routines}));
        // Stand-ins: the art and background map are image data; the list menu is scripted. The
        // printers, the bars and the date's advance run for real.
        for (uint32_t a : {0x005B1Eu, 0x00829Au, 0x007C4Eu, 0x007D5Eu})
            bench.stand_in(a, nullptr);
        ASSERT_TRUE(bench.observe_calls(0x010FE6, [this] { bars_seen.push_back(m68k_regs.d[2] & 0xFF); }));
        ASSERT_TRUE(bench.observe_calls(0x008CDC, [this] { ++dates_moved; }));
        bench.stand_in(0x007D6A, [this] {
            ++menus;
            m68k_regs.d[0] = 1;
            m68k_regs.a[1] = WORK_LIST_ENTRIES;
            flags_from_d0();
        });
        answers = {{1}, {-1}};
        answer_at(0x0084B8, "button");
        bench.ram32(CURRENT_ARMY, army_record(0));
        bench.ram8(DAYS_LEFT, 5);
    }
    void site_table(std::initializer_list<std::pair<uint8_t, uint8_t>> codes)
    {
        for (auto [code, site] : codes)
            ASSERT_TRUE(bench.rom().bytes(0x019B7C + code, {site}));
    }
    uint8_t counter(uint32_t offset) const { return bench.peek8(SCRATCH + offset); }
};

TEST_F(Report, CountsAndListsBySiteByte)
{
    site_table({{1, 0xA3}, {2, 0xC3}, {3, 0x25}, {4, 0xA5}, {5, 0x52}});
    bench.ram8(MAP_CELLS + 10, 1);        // $A3: class 2 of owner 3, listed for army 3
    bench.ram8(MAP_CELLS + 70, 0x81);     // $A3 again, bit 7 set: counted, not listed
    bench.ram8(MAP_CELLS + 5, 2);         // $C3: neither
    bench.ram8(MAP_CELLS + 200, 3);       // $25: class 2 of owner 5, not flagged
    bench.ram8(MAP_CELLS + 4000, 4);      // $A5: listed for army 5
    bench.ram8(MAP_CELLS + 100, 4);
    bench.ram8(MAP_CELLS + 300, 5);       // $52: bit 6 set, by the rule past the four classes
    bench.ram8(army_record(0) + ARMY_ALLIANCE, 0x01);
    ASSERT_TRUE(bench.call(0x010BEA));
    EXPECT_EQ(counter(0x40), 6) << "total";
    EXPECT_EQ(counter(0x50), 1) << "+(v AND $70)";
    EXPECT_EQ(counter(0x53), 1) << "+1 + (v AND $7F)";
    EXPECT_EQ(counter(0x43), 1) << "+$41 + owner";
    EXPECT_EQ(counter(0x10), 0) << "not class 1";
    EXPECT_EQ(counter(0x13), 0);
    EXPECT_EQ(counter(0x20), 5) << "class 2";
    EXPECT_EQ(counter(0x24), 2);
    EXPECT_EQ(counter(0x26), 3) << "class 2 of owner 5";
    EXPECT_EQ(counter(0x41 + 3), 2);
    EXPECT_EQ(counter(0x41 + 5), 3);
    // Army 3's cell, then army 5's in cell order.
    ASSERT_EQ(bench.peek16(WORK_LIST), 3);
    EXPECT_EQ(bench.peek16(WORK_LIST_SIZE), 4);
    auto entry = [this](unsigned i) {
        return std::pair<int, int>{bench.peek8(WORK_LIST_ENTRIES + 4 * i), bench.peek8(WORK_LIST_ENTRIES + 4 * i + 1)};
    };
    EXPECT_EQ(entry(0), (std::pair<int, int>{10, 0}));
    EXPECT_EQ(entry(1), (std::pair<int, int>{36, 1}));
    EXPECT_EQ(entry(2), (std::pair<int, int>{4000 % 64, 4000 / 64}));
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(m68k_regs.d[0], 1u);
    // Totals, then eight armies: class 0 + 2, class 1, class 3 each.
    ASSERT_EQ(bars_seen.size(), 27u);
    EXPECT_EQ(bars_seen[0], 5u);
    EXPECT_EQ(bars_seen[3 + 3 * 3], 2u);
    EXPECT_EQ(bars_seen[3 + 3 * 5], 3u);
}

TEST_F(Report, AlliedArmiesAreNotListedAndNoListWaitsForBOrC)
{
    site_table({{1, 0xA3}});
    bench.ram8(MAP_CELLS, 1);
    bench.ram8(army_record(0) + ARMY_ALLIANCE, 0x08);
    ASSERT_TRUE(bench.call(0x010BEA));
    EXPECT_EQ(bench.peek16(WORK_LIST), 0);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(count("button"), 2) << "A is ignored";
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
    EXPECT_TRUE(m68k_regs.sr & 0x08) << "C: the army list";
    answers = {{0}};
    ASSERT_TRUE(bench.call(0x010BEA));
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_TRUE(m68k_regs.sr & 0x04) << "B: leave";
}

// Mend: the list stops at 143 entries, so the menu's entry table ends before the list.
TEST_F(Report, TwoHundredListedCellsGive143Entries)
{
    site_table({{1, 0xA2}});
    for (uint32_t i = 0; i < 200; ++i)
        bench.ram8(MAP_CELLS + 20 * i, 1);
    bench.ram8(army_record(0) + ARMY_ALLIANCE, 0x01);
    ASSERT_TRUE(bench.call(0x010BEA));
    EXPECT_EQ(bench.peek16(WORK_LIST), 143);
    EXPECT_EQ(bench.peek8(WORK_LIST_ENTRIES + 4 * 142), (20 * 142) % 64);
    EXPECT_LE(MENU_TABLE + 14 * 143 + 4, WORK_LIST) << "143 entries and the end marker fit";
    EXPECT_GT(MENU_TABLE + 14 * 144 + 4, WORK_LIST) << "one more would not";
}

TEST_F(Report, TheLastDateAndItsRestoration)
{
    struct Case {
        uint8_t days_left;
        int moves;
    };
    std::vector<uint8_t> days;
    ASSERT_TRUE(bench.observe_calls(0x0082C0, [&days] { days.push_back(static_cast<uint8_t>(m68k_regs.d[1])); }));
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}}) {
        bench.ram8(DAYS_LEFT, c.days_left);
        bench.ram32(YEAR, 0x2C050A03);
        dates_moved = 0;
        answers = {{0}};
        days.clear();
        ASSERT_TRUE(bench.call(0x010BEA));
        EXPECT_EQ(dates_moved, c.moves) << int(c.days_left);
        ASSERT_EQ(days.size(), 3u);
        EXPECT_EQ(days[2], 0x0A + c.moves) << "the day printed";
        EXPECT_EQ(bench.peek32(YEAR), 0x2C050A03u) << "date and army number put back";
    }
}

TEST_F(Report, TheSequenceActsOnTheOutcome)
{
    for (uint32_t a : {0x00A138u, 0x009F38u, 0x011096u, 0x00909Cu})
        note(a, a == 0x00A138 ? "reset" : a == 0x009F38 ? "map" : a == 0x011096 ? "list" : "view");
    bench.stand_in(0x00909C, [this] {
        trace.push_back("view " + std::to_string(m68k_regs.d[1] & 0xFF) + "," + std::to_string(m68k_regs.d[2] & 0xFF));
    });
    struct Case {
        int32_t d0;
        const char* expected;
    };
    bench.ram8(WORK_LIST_ENTRIES, 12);
    bench.ram8(WORK_LIST_ENTRIES + 1, 34);
    for (Case c : {Case{0, "reset map"}, Case{-1, "reset list map"}, Case{1, "reset map view 12,34"}}) {
        trace.clear();
        bench.stand_in(0x010BEA, [c] {
            m68k_regs.d[0] = static_cast<uint32_t>(c.d0);
            m68k_regs.a[1] = WORK_LIST_ENTRIES;
            flags_from_d0();
        });
        ASSERT_TRUE(bench.call(0x010BC0));
        EXPECT_EQ(joined(), c.expected);
    }
}

} // namespace
