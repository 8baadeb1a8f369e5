// The merge item: who is offered as a partner and how the list is laid out, the window, and the
// ways out (no partner, no choice, a choice), with the game's menu engine, row routine, window
// map and art, the real distance, view move and scripted pads; a chosen partner runs the merge
// scene on the pad to its commit.
#include "game/combat/merge_test_support.h"

namespace {

using namespace merge_test;

constexpr uint32_t ARMY = 0xFFC800;
constexpr uint32_t LIST = 0xFFEC00;
// The item table's row routine: the list's entries hold a UnitTypeRecord and a UnitRecord, as
// the carried-units rows do, and that row routine draws them.
constexpr uint32_t DRAW_ENTRY = 0x00C672;
constexpr uint32_t ENTRY_HANDLER = 0x0FF200;

struct PartnerMenu : MergeBench {
    void SetUp() override
    {
        MergeBench::SetUp();
        // The row routine, the window's tile map and its art run for real, counted.
        for (uint32_t a : {DRAW_ENTRY, 0x005C60u, 0x005B30u})
            ASSERT_TRUE(bench.count_calls(a));
        // stand-in: the message stub shows its text and goes on at the cursor states, which do
        // not come back
        bench.continuation(0x00F5E2);
        prepare(9);
    }
    int drawn = 0, tilemaps = 0, arts = 0; // calls before this case
    int since(int before, uint32_t a) const { return bench.calls(a) - before; }
    // The item table, the headings, the army of `slots` slots from unit 0, the unit in hand.
    void prepare(uint8_t slots)
    {
        reset();
        drawn = bench.calls(DRAW_ENTRY);
        tilemaps = bench.calls(0x005C60);
        arts = bench.calls(0x005B30);
        ASSERT_TRUE(bench.rom().menu(0x00E9CA, {MenuItem::list(0, DRAW_ENTRY, ENTRY_HANDLER)}));
        for (uint32_t a : {0x0EF1AFu, 0x0EF1B4u, 0x0EF1B6u, 0x0EF18Fu, 0x0EF1BCu})
            ASSERT_TRUE(bench.rom().text(a, "H"));
        bench.ram32(0xFFCC10, ARMY);
        bench.ram32(ARMY + 4, UNITS);
        bench.ram8(ARMY + 8, slots);
        put(CURRENT, Side{2, 10, {4, 0, 9, 200}, 100, 0});
        bench.ram8(0xFFD148, 1);
    }
    void unit(int n, uint8_t row, uint8_t column, uint8_t high = 0, uint16_t type = 3, uint8_t experience = 0)
    {
        uint32_t at = UNITS + 24 * static_cast<uint32_t>(n);
        put(at, Side{3, 21, {8, 5, 0, 100}, experience, high}, row, column);
        bench.ram16(at + 2, type);
    }
    std::vector<uint32_t> listed() const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < bench.peek16(LIST); ++i)
            out.push_back(bench.peek32(LIST + 8 + 12 * i));
        return out;
    }
    void run(std::initializer_list<uint8_t> script)
    {
        presses.assign(script);
        ASSERT_TRUE(bench.call(0x00E88C));
    }
};

uint32_t unit_at(int n) { return UNITS + 24 * static_cast<uint32_t>(n); }

// Offered: the same cell and the six neighbours, of the unit's type, neither aboard nor carrying,
// in slot order; never the unit in hand or a free slot.
TEST_F(PartnerMenu, WhoIsOffered)
{
    unit(1, 10, 10, 0, 3, 7);   // the same cell
    unit(2, 10, 11);            // beside it in the row
    unit(3, 10, 12);            // two cells away
    unit(4, 11, 10, 0, 4);      // next to it, another type
    unit(5, 9, 9, 0x10);        // next to it, aboard
    unit(6, 11, 10, 0x20);      // next to it, carrying
    unit(7, 10, 10);
    bench.ram8(unit_at(7), 0xFE); // a free slot on the cell
    unit(8, 9, 9);              // the row above, on the odd side
    unit(9, 12, 10);            // two rows down
    bench.ram8(ARMY + 8, 10);
    run({B});
    EXPECT_EQ(listed(), (std::vector<uint32_t>{unit_at(1), unit_at(2), unit_at(8)}));
    EXPECT_EQ(bench.peek16(LIST + 2), 12);
    // An entry: the type of the unit in hand, the unit, a zero word, its experience, a zero byte.
    EXPECT_EQ(bench.peek32(LIST + 4), TYPE);
    EXPECT_EQ(bench.peek16(LIST + 12), 0);
    EXPECT_EQ(bench.peek8(LIST + 14), 7);
    EXPECT_EQ(bench.peek8(LIST + 15), 0);
    EXPECT_EQ(since(drawn, DRAW_ENTRY), 1); // a window of one line
    // The row under the cursor: the type name and the strength as glyph tiles from $E021, at
    // the window's row 3, column 1.
    for (uint32_t k = 0; k < 11; ++k)
        EXPECT_EQ(bench.peek16(0xFFE202 + 46 * 3 + 2 + 2 * k), 0xE021 + k) << k;
    EXPECT_EQ(bench.peek16(0xFFE202 + 46 * 3 + 2 + 22), 1);
    EXPECT_EQ(bench.peek16(0xFFCD04), 0xE021 + 11);
    // The window: its map and art, geometry, the headings' glyph tiles from 15 with their gaps.
    EXPECT_EQ(bench.peek16(0xFFE202), 1);
    EXPECT_EQ(bench.peek16(0xFFE202 + 2 * (23 * 5 - 1)), 1);
    EXPECT_EQ(bench.peek32(0xFFF000), 0x55555555u);
    EXPECT_EQ(bench.peek32(0xFFF01C), 0x55555555u);
    EXPECT_EQ(since(tilemaps, 0x005C60), 1);
    EXPECT_EQ(since(arts, 0x005B30), 1);
    EXPECT_EQ(bench.peek16(0xFFE200), 0x1705);
    EXPECT_EQ(bench.peek32(0xFFCD34), 0x01830701u);
    EXPECT_EQ(bench.peek16(0xFFCD32), 1);
    EXPECT_EQ(bench.peek16(0xFFCD30), 1);
    EXPECT_EQ(bench.peek16(0xFFE236), 15);
    EXPECT_EQ(bench.peek16(0xFFE23E), 16);
    EXPECT_EQ(bench.peek16(0xFFE244), 17);
    EXPECT_EQ(bench.peek16(0xFFE24A), 18);
    EXPECT_EQ(bench.peek16(0xFFE24E), 19);
    EXPECT_EQ(bench.peek16(0xFFCD40), 20);
    EXPECT_EQ(bench.peek16(0xFFD150), 0x0100);
    EXPECT_EQ(bench.peek16(0xFFD154), 0x0090);
}

// No choice: the cursor object off, the view on the unit in hand, on to the cursor states.
TEST_F(PartnerMenu, LeavingWithoutAChoice)
{
    unit(1, 10, 11);
    run({B});
    ASSERT_EQ(continued(), std::vector<std::string>{"continued at $00A638"});
    EXPECT_EQ(bench.peek8(0xFFD148), 0);
    EXPECT_EQ(cursor_cell(), (std::pair<int, int>{10, 10})) << "the view on the unit in hand";
    EXPECT_EQ(calls(0x00A138), 0); // no scene
    EXPECT_EQ(bench.peek8(unit_at(1) + 4), 0x03);
}

// Nobody qualifies: the message, no window.
TEST_F(PartnerMenu, NoPartnerShowsTheMessage)
{
    unit(1, 10, 12);
    bench.ram16(LIST, 0x5555);
    run({});
    EXPECT_EQ(continued(), std::vector<std::string>{"continued at $00F5E2"});
    EXPECT_EQ(bench.peek16(LIST), 0);
    EXPECT_EQ(since(tilemaps, 0x005C60), 0);
    EXPECT_EQ(since(arts, 0x005B30), 0);
    EXPECT_EQ(frames, 0);
}

// A chosen partner: $FFCD42 and the pad's mode, straight into the scene with the unit in hand
// unchanged; the scene takes one point and commits, and the item returns as the scene does.
TEST_F(PartnerMenu, ChoosingAPartnerRunsTheScene)
{
    unit(1, 10, 10);
    unit(2, 10, 11);
    run({DOWN, 0, A, DOWN, B});
    EXPECT_TRUE(continued().empty());
    EXPECT_EQ(bench.peek32(0xFFCD42), unit_at(2));
    EXPECT_EQ(bench.peek8(0xFFCDA4), 2);
    EXPECT_EQ(bench.peek32(0xFFCD0C), CURRENT);
    EXPECT_EQ(cursor_cell(), (std::pair<int, int>{0, 0})) << "the view as it was";
    // (2 x own + 1 x partner's + 1) / 3; the partner keeps its own values.
    EXPECT_EQ(read(CURRENT), (Side{3, 14, {5, 2, 6, 167}, 67, 0x80})); // experience 201/3
    EXPECT_EQ(read(unit_at(2)), (Side{2, 21, {8, 5, 0, 100}, 0, 0x80}));
    EXPECT_EQ(read(unit_at(1)), (Side{3, 21, {8, 5, 0, 100}, 0, 0}));
    EXPECT_EQ(sounds.back(), 171);
}

// Mend: an army of no slots lists nobody (the count would run 65,536 records).
TEST_F(PartnerMenu, ArmyOfNoSlotsWalksNoRecord)
{
    prepare(0);
    unit(1, 10, 10);
    run({});
    EXPECT_EQ(continued(), std::vector<std::string>{"continued at $00F5E2"});
    EXPECT_EQ(bench.peek16(LIST), 0);
}

// Mend: the list stops at its room of 85 entries, short of the window art at $FFF000 (the art
// takes one tile here; the entries beyond the room would reach $FFF198).
TEST_F(PartnerMenu, ListStopsAtItsRoom)
{
    prepare(120);
    for (int n = 1; n < 120; ++n)
        unit(n, 10, 10);
    bench.ram_fill(0xFFF020, 0x1C0, 0x5A);
    run({B});
    EXPECT_EQ(bench.peek16(LIST), 85);
    EXPECT_EQ(bench.peek32(LIST + 4 + 12 * 84 + 4), unit_at(85));
    for (uint32_t a = 0xFFF020; a < 0xFFF1E0; ++a)
        ASSERT_EQ(bench.peek8(a), 0x5A) << std::hex << a;
}

} // namespace
