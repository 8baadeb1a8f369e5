// Unit removal: the unit and its cargo at every level, the army of the carrier, empty slot
// values, the continuation by the aboard bit, a cargo chain that loops, and the real panel
// redraws after the walk.
#include "game/combat/combat_test_support.h"
#include "game/map_screen/map_screen_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/encoders.h"
#include "game/title/title_routines.h"
#include "game/unit_menus/unit_menus_routines.h"

namespace {

using namespace combat_test;

// The panel redraws run for real after the walk: the frame, the weather icon and the panel
// lines of the cursor cell, on which every member stands; the frame step is a stand-in (it waits
// for the V-blank).
struct RemovalBench : CombatBench {
    int ticks = 0;
    static constexpr uint32_t PLANE_A = 0xFF8000;
    static constexpr uint16_t BASE = 0x0100; // text base word
    static uint32_t cell(unsigned row, unsigned column) { return PLANE_A + 128 * row + 2 * column; }
    void SetUp() override
    {
        CombatBench::SetUp();
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_map_view_routines,
                               register_unit_actions_routines, register_unit_menus_routines,
                               register_map_screen_routines, register_combat_routines}));
        bench.stand_in(0x01405A, [this] { ++ticks; });
        bench.ram_fill(0xFFC800, 0x100, 0);
        // Army 3's units from unit 40, army 5's from unit 100.
        bench.ram32(0xFFC800 + 3 * 32 + 4, unit_address(40));
        bench.ram32(0xFFC800 + 5 * 32 + 4, unit_address(100));
        // The tile-map decoder's bit masks and the panel frame: 38 x 6 words of $A6B0 + 1.
        std::vector<uint16_t> masks;
        for (int j = 1; j <= 16; ++j)
            masks.push_back(static_cast<uint16_t>((1u << j) - 1));
        ASSERT_TRUE(bench.rom().words(0x005D8A, masks));
        std::string error;
        std::vector<uint8_t> stream;
        TilemapOptions frame;
        frame.base = 0xA6B0;
        ASSERT_TRUE(encode_tilemap(std::vector<uint16_t>(38 * 6, 0xA6B1), frame, &stream, &error)) << error;
        ASSERT_TRUE(bench.rom().bytes(0x03981C, stream));
        ASSERT_TRUE(bench.rom().words(0x03992C + 8 * 2, {0x1111, 0x2222, 0x3333, 0x4444}));
        ASSERT_TRUE(bench.rom().bytes(0x0EF185, {0, 0x45})); // the funds label
        bench.ram8(0xFFCDAA, 2);                              // weather 2
        bench.ram16(0xFFCD3E, BASE);
        bench.ram32(0xFFCC10, 0xFFC800 + 3 * 32);
        for (uint32_t i = 0; i < 8; ++i)
            bench.ram8(0xFFC800 + 3 * 32 + 16 + i, static_cast<uint8_t>(0x50 + i)); // army name
        // The cursor on (row 7, column $11), the cell of every member.
        bench.ram16(0xFFCD20, 0);
        bench.ram8(0xFFCD1E, 0x11);
        bench.ram8(0xFFCD1F, 7);
        for (unsigned r = 24; r < 30; ++r)
            for (unsigned c = 0; c < 40; ++c)
                bench.ram16(cell(r, c), 0x7777);
        // The unit list's entry byte for the unit switch: unit 0 of the army.
        bench.ram8(0xFFE000, 0);
        bench.ram32(0xFFCD7C, 0xFFE000);
    }
    // Unit 40 + k of army 3 (or `army`), carrying the army's units `cargo`.
    uint32_t member(int k, std::array<uint8_t, 4> cargo = {0xFF, 0xFF, 0xFF, 0xFF}, uint8_t army = 3, uint8_t status = 0x25)
    {
        int base = army == 3 ? 40 : 100;
        uint32_t a = unit_address(base + k);
        for (uint32_t i = 0; i < 24; ++i)
            bench.ram8(a + i, static_cast<uint8_t>(0x10 + i));
        bench.ram8(a, 7);
        bench.ram8(a + 4, status);
        for (uint32_t i = 0; i < 4; ++i)
            bench.ram8(a + 10 + i, cargo[i]);
        bench.ram8(a + 15, army);
        return a;
    }
    void remove(uint32_t unit)
    {
        bench.ram32(0xFFCD0C, unit);
        ASSERT_TRUE(bench.call(0x00E81C));
    }
    // Every byte of the record but +0 as `member` wrote it.
    void expect_intact(uint32_t a, std::array<uint8_t, 4> cargo, uint8_t army, uint8_t status)
    {
        for (uint32_t i = 1; i < 24; ++i) {
            uint8_t want = static_cast<uint8_t>(0x10 + i);
            if (i == 4)
                want = status;
            else if (i >= 10 && i < 14)
                want = cargo[i - 10];
            else if (i == 15)
                want = army;
            EXPECT_EQ(bench.peek8(a + i), want) << std::hex << a << " +" << std::dec << i;
        }
    }
};

struct Removal : RemovalBench {
    void SetUp() override
    {
        RemovalBench::SetUp();
        // stand-in: the map redraw draws the whole visible map
        bench.continuation(0x012DC0);
        ASSERT_TRUE(bench.count_calls(0x00C3D8));
    }
};

// Without the display nothing stands in for the continuations.
using PanelAfterRemoval = RemovalBench;

TEST_F(Removal, UnitWithoutCargo)
{
    uint32_t u = member(0);
    uint32_t other = member(1);
    remove(u);
    EXPECT_EQ(bench.peek8(u), 0xFF);
    expect_intact(u, {0xFF, 0xFF, 0xFF, 0xFF}, 3, 0x25);
    EXPECT_EQ(bench.peek8(other), 7);
    EXPECT_EQ(ticks, 1) << "the panel lines end with one frame step";
    EXPECT_EQ(bench.calls(0x00C3D8), 0);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $012DC0");
}

TEST_F(Removal, CargoAtEveryLevel)
{
    uint32_t top = member(0, {0xFF, 2, 0x80, 0xFE});
    uint32_t mid = member(2, {3, 0xFF, 0xFF, 4});
    uint32_t a = member(3);
    uint32_t b = member(4);
    uint32_t untouched = member(5);
    remove(top);
    for (uint32_t x : {top, mid, a, b})
        EXPECT_EQ(bench.peek8(x), 0xFF) << std::hex << x;
    expect_intact(mid, {3, 0xFF, 0xFF, 4}, 3, 0x25);
    expect_intact(b, {0xFF, 0xFF, 0xFF, 0xFF}, 3, 0x25);
    EXPECT_EQ(bench.peek8(untouched), 7) << "slots 128-254 are empty";
}

TEST_F(Removal, CargoIsLookedUpInTheCarriersArmy)
{
    bench.ram32(0xFFCC10, 0xFFC800 + 3 * 32);
    uint32_t carrier = member(0, {1, 0xFF, 0xFF, 0xFF}, 5);
    uint32_t theirs = member(1, {0xFF, 0xFF, 0xFF, 0xFF}, 5);
    uint32_t ours = member(1);
    remove(carrier);
    EXPECT_EQ(bench.peek8(theirs), 0xFF);
    EXPECT_EQ(bench.peek8(ours), 7);
}

TEST_F(Removal, AboardUnitGoesOnAtTheUnitList)
{
    uint32_t u = member(0, {0xFF, 0xFF, 0xFF, 0xFF}, 3, 0x10);
    bench.ram8(u, 0xFE);
    remove(u);
    EXPECT_EQ(bench.peek8(u), 0xFF);
    EXPECT_TRUE(bench.continued().empty());
    EXPECT_EQ(bench.calls(0x00C3D8), 1);
    EXPECT_EQ(bench.peek8(0xFFE000), 0x80) << "the switch took the list's entry";
}

TEST_F(Removal, ALoopingCargoChainStops)
{
    // Mend: 0 carries 1, 1 carries 0: the walk stops 256 levels deep with both slots free.
    uint32_t a = member(0, {1, 0xFF, 0xFF, 0xFF});
    uint32_t b = member(1, {0, 0xFF, 0xFF, 0xFF});
    remove(a);
    EXPECT_EQ(bench.peek8(a), 0xFF);
    EXPECT_EQ(bench.peek8(b), 0xFF);
    EXPECT_EQ(m68k_regs.a[7], 0xFFFFFF00u - 4 + 4) << "the stack is balanced";
    // A unit carrying itself twice: the walk ends too.
    uint32_t c = member(2, {2, 2, 0xFF, 0xFF});
    bench.ram32(0xFFCD0C, c);
    m68k_regs.a[6] = c;
    ASSERT_TRUE(bench.call(0x00E842));
    EXPECT_EQ(bench.peek8(c), 0xFF);
    EXPECT_EQ(m68k_regs.a[6], c);
    EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 4u);
}

TEST_F(Removal, ADeepChainIsRemovedWhole)
{
    // 128 units (the indexes a slot can name), each carrying the next: the bound leaves a
    // well-formed chain alone.
    for (int k = 0; k < 128; ++k)
        member(k, {static_cast<uint8_t>(k < 127 ? k + 1 : 0xFF), 0xFF, 0xFF, 0xFF});
    remove(unit_address(40));
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(bench.peek8(unit_address(40 + k)), 0xFF) << k;
}

TEST_F(Removal, TheRemovedUnitIsGoneFromThePanel)
{
    uint32_t u = member(0);
    remove(u);
    EXPECT_EQ(bench.peek8(u), 0xFF);
    EXPECT_EQ(ticks, 1) << "the panel lines end with one frame step";
    // The frame from row 24, column 1, 38 x 6 cells; the weather icon over four of them.
    EXPECT_EQ(bench.peek16(cell(24, 0)), 0x7777);
    EXPECT_EQ(bench.peek16(cell(24, 1)), 0xA6B1);
    EXPECT_EQ(bench.peek16(cell(29, 38)), 0xA6B1);
    EXPECT_EQ(bench.peek16(cell(29, 39)), 0x7777);
    EXPECT_EQ(bench.peek16(cell(27, 19)), 0x1111);
    EXPECT_EQ(bench.peek16(cell(27, 20)), 0x2222);
    EXPECT_EQ(bench.peek16(cell(28, 19)), 0x3333);
    EXPECT_EQ(bench.peek16(cell(28, 20)), 0x4444);
    EXPECT_EQ(bench.peek16(cell(25, 22)), BASE + 0x45);
    EXPECT_EQ(bench.peek16(cell(25, 12)), BASE + 0x50) << "the army's name";
    // The unit area is blank: the walk freed the unit before the panel looked at its cell.
    for (unsigned r = 27; r < 29; ++r)
        for (unsigned c = 2; c < 19; ++c)
            ASSERT_EQ(bench.peek16(cell(r, c)), 0x861B) << r << "," << c;
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $012DC0");
}

// A computer turn without the display: the compact panel line, and the real continuations
// (the map redraw draws nothing; the unit switch returns to the caller).
TEST_F(PanelAfterRemoval, AComputerTurnWithoutDisplayGetsTheCompactLine)
{
    bench.ram8(0xFFCDD2, 1);
    auto compact_line_only = [this] {
        EXPECT_EQ(ticks, 1);
        EXPECT_EQ(bench.peek16(cell(24, 1)), 0x7777) << "no frame";
        EXPECT_EQ(bench.peek16(cell(27, 19)), 0x7777) << "no weather icon";
        EXPECT_EQ(bench.peek16(cell(25, 22)), 0x7777) << "no full panel";
        EXPECT_EQ(bench.peek16(cell(28, 3)), BASE + 0x50) << "the compact line's army name";
    };
    {
        SCOPED_TRACE("not aboard: the map redraw");
        uint32_t u = member(0);
        remove(u);
        EXPECT_EQ(bench.peek8(u), 0xFF);
        compact_line_only();
        EXPECT_EQ(bench.peek16(cell(0, 0)), 0) << "the map view is not drawn";
    }
    {
        SCOPED_TRACE("aboard: the unit switch");
        ticks = 0;
        // Unit 1 is aboard unit 5, which carries it and unit 2; the list entry names unit 2.
        uint32_t u = member(1, {3, 0xFF, 0xFF, 0xFF}, 3, 0x10);
        uint32_t cargo = member(3);
        uint32_t next = member(2, {0xFF, 0xFF, 0xFF, 0xFF}, 3, 0x13);
        uint32_t carrier = member(5, {1, 2, 0xFF, 0xFF}, 3, 0x20);
        bench.ram32(0xFFCD7C, carrier + 11);
        remove(u);
        EXPECT_EQ(bench.peek8(u), 0xFF);
        EXPECT_EQ(bench.peek8(cargo), 0xFF);
        compact_line_only();
        EXPECT_EQ(bench.peek32(0xFFCD78), u) << "the removed unit is kept as the one left";
        EXPECT_EQ(bench.peek8(0xFFD040), 0xFF) << "its copy, slot freed";
        EXPECT_EQ(bench.peek8(0xFFD040 + 15), 3);
        EXPECT_EQ(bench.peek32(0xFFCD0C), next);
        EXPECT_EQ(bench.peek8(next + 4), 0x03) << "no longer aboard";
        EXPECT_EQ(bench.peek8(carrier + 11), 0x82) << "the list entry is used";
    }
    EXPECT_TRUE(bench.continued().empty());
}

} // namespace
