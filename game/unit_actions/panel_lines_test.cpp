// The unit section of the status panel as plane-buffer words, and a carried-units list row.
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

constexpr uint16_t FONT = 0x0600; // font tile word of character 0
constexpr uint16_t BLANK = FONT + 0x14;

struct Panel : UnitBench {
    void SetUp() override
    {
        UnitBench::SetUp();
        bench.ram16(TEXT_BASE_WORD, FONT);
        text(0x0EF18D, "S");
        text(0x0EF19B, "MOVE");
        text(0x0EF1A0, "SUPP");
        ASSERT_TRUE(bench.rom().bytes(WEAPON_NAMES, {'G', 'U', 'N', ' ', ' ', ' ', ' ', ' ', 'R', 'O', 'C', 'K', 'E',
                                                     'T', ' ', ' '}));
        UnitType t;
        t.name = "TANK";
        t.move_points = 6;
        t.full_supply = 14;
        t.weapons = {0, 1, 0, 1};
        type(3, t);
        weapon(0, Weapon{});
        Weapon rocket;
        rocket.name_index = 1;
        weapon(1, rocket);
        UnitType c;
        c.name = "JEEP";
        type(5, c);
        army(1, army::CONTROL_PLAYER, 10);
        unit(10, 4, 4, 3, 0x09, 1, 36);
        in_hand(10, 3);
        bench.ram8(UNIT_COPY + unit::SUPPLY, 40);
    }
    // Font words of `s` from (row, column).
    void expect_text(unsigned row, unsigned column, const std::string& s)
    {
        for (unsigned i = 0; i < s.size(); ++i)
            EXPECT_EQ(plane(row, column + i), FONT + static_cast<uint8_t>(s[i])) << row << "," << column + i;
    }
    // Font words of `n` right-aligned in `width` cells from (row, column).
    void expect_number(unsigned row, unsigned column, unsigned width, unsigned n)
    {
        std::string digits = std::to_string(n);
        for (unsigned i = 0; i < width; ++i) {
            unsigned k = i + digits.size();
            uint16_t want = k < width ? BLANK : static_cast<uint16_t>(FONT + (digits[k - width] - '0'));
            EXPECT_EQ(plane(row, column + i), want) << row << "," << column + i;
        }
    }
    // Rendered tiles from `word` on in `cells` cells.
    void expect_tiles(unsigned row, unsigned column, unsigned cells, uint16_t word)
    {
        for (unsigned i = 0; i < cells; ++i)
            EXPECT_EQ(plane(row, column + i), word + i) << row << "," << column + i;
    }
    // The glyph renderer changes further registers of its own.
    void lines(const char* changes = "d0-d3/d6/d7/a0/a1/a6")
    {
        bench.ram16(TEXT_TILE_WORD, 0xE0DC);
        m68k_regs.a[1] = PANEL_SECTION_AT;
        ASSERT_TRUE(bench.call_keeping(0x00C8A0, keeps(changes)));
    }
};

TEST_F(Panel, UnitLinesInFontWords)
{
    bench.ram8(BIG_TEXT_MODE, 0x85);
    lines();
    expect_text(25, 2, "TANK    ");
    expect_number(25, 11, 2, 9);
    expect_text(25, 13, "S");
    expect_text(27, 4, "MOVE");
    expect_number(27, 8, 3, 2); // 6 less the 4 spent
    expect_text(28, 4, "SUPP");
    expect_number(28, 8, 3, 36);
    EXPECT_EQ(plane(26, 2), 0) << "row r+1 is not written";
    EXPECT_EQ(a(1), PLANE_A + 128 * 28 + 2 * 11);
    EXPECT_EQ(bench.peek32(TEXT_END), PLANE_A + 128 * 28 + 2 * 11);
    EXPECT_EQ(bench.peek8(BIG_TEXT_MODE), 0x05);
    EXPECT_EQ(bench.peek16(GLYPH_INK), 0x0C0D);
    EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xE0DC) << "nothing rendered";
}

TEST_F(Panel, LowStrengthAndSupplyAreRenderedInTheirPaletteLine)
{
    struct Case {
        uint8_t strength, copy_supply, supply;
        uint16_t strength_word; // 0: font words
        unsigned movement;
        uint16_t supply_line;   // palette bits of the supply, 0: font words
    } cases[] = {
        {2, 1, 1, 0xA0DC, 6, 0x2000},   // supply below 14 / 5
        {0, 20, 3, 0xA0DC, 6, 0x6000},  // spent 17: movement 6 - 17 wraps... below a third
        {4, 2, 3, 0xE0DC, 6, 0x6000},   // supply rose: the full allowance
        {5, 5, 4, 0, 5, 0},             // 4 is not below 14 / 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.strength));
        bench.ram_fill(PLANE_A, 0x1000, 0);
        bench.ram8(unit_record(10) + unit::STATUS, c.strength);
        bench.ram8(unit_record(10) + unit::SUPPLY, c.supply);
        bench.ram8(UNIT_COPY + unit::SUPPLY, c.copy_supply);
        lines("d0-d7/a0/a1/a6");
        uint16_t next = 0xE0DC;
        if (c.strength_word) {
            expect_tiles(25, 11, 3, c.strength_word); // two cells and the label
            next = static_cast<uint16_t>(c.strength_word + 3);
        } else {
            expect_number(25, 11, 2, c.strength);
            expect_text(25, 13, "S");
        }
        uint8_t spent = static_cast<uint8_t>(c.copy_supply - c.supply);
        unsigned movement = spent & 0x80 ? 6u : static_cast<uint8_t>(6 - spent);
        expect_number(27, 8, 3, movement);
        if (c.supply_line)
            expect_tiles(28, 8, 3, static_cast<uint16_t>((next & 0x9FFF) | c.supply_line));
        else
            expect_number(28, 8, 3, c.supply);
        EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
    }
}

TEST_F(Panel, TheSectionListsWeaponsAmmunitionAndTheUnitsAboardFromTheTop)
{
    ammo(10, {12, 0, 255, 7});
    cargo(10, {255, 3, 255, 7});
    unit(13, 4, 4, 5, 0x13, 1);
    unit(17, 4, 4, 5, 0x1A, 1);
    bench.ram_fill(PLANE_A + 128 * 25, 128 * 4, 0x11);
    m68k_regs.a[1] = PANEL_SECTION_AT;
    ASSERT_TRUE(bench.call(0x00C7DA));
    const char* names[] = {"GUN     ", "ROCKET  ", "GUN     ", "ROCKET  "};
    const unsigned counts[] = {12, 0, 255, 7};
    for (unsigned n = 0; n < 4; ++n) {
        expect_text(25 + n, 15, names[n]);
        expect_number(25 + n, 23, 3, counts[n]);
    }
    expect_text(25, 27, "JEEP    ");
    expect_number(25, 35, 3, 3);
    expect_text(26, 27, "JEEP    ");
    expect_number(26, 35, 3, 10);
    for (unsigned row = 27; row < 29; ++row)
        for (unsigned col = 27; col < 38; ++col)
            EXPECT_EQ(plane(row, col), 0x861B) << row << "," << col;
    EXPECT_EQ(plane(25, 38), 0x1111) << "the block is 11 cells wide";
    EXPECT_EQ(bench.peek32(PANEL_ROW), PLANE_A + 128 * 27 + 2 * 27);
}

TEST_F(Panel, NoUnitAboardLeavesTheBlockBlankAndTheRowPointerAtItsTop)
{
    m68k_regs.a[1] = PANEL_SECTION_AT;
    ASSERT_TRUE(bench.call(0x00C7DA));
    for (unsigned row = 25; row < 29; ++row)
        for (unsigned col = 27; col < 38; ++col)
            EXPECT_EQ(plane(row, col), 0x861B) << row << "," << col;
    EXPECT_EQ(bench.peek32(PANEL_ROW), PLANE_A + 128 * 25 + 2 * 27);
}

TEST_F(Panel, TheFrameDrawIsSkippedWhileAComputerArmyPlaysUnseen)
{
    // stand-in: the panel frame's tile map is not what the case checks
    bench.record_calls(0x00829A);
    bench.ram8(CPU_TURN_DISPLAY, 1);
    ASSERT_TRUE(bench.call_keeping(0x00C7B4, keeps("", "")));
    EXPECT_EQ(bench.calls(0x00829A), 0);
    EXPECT_EQ(plane(25, 2), 0);
    bench.ram8(CPU_TURN_DISPLAY, 0);
    uint32_t args[5] = {};
    bench.stand_in(0x00829A, [&] {
        args[0] = m68k_regs.a[0];
        args[1] = m68k_regs.d[0] & 0xFFFF;
        args[2] = m68k_regs.d[1];
        args[3] = m68k_regs.d[2];
        args[4] = m68k_regs.a[1];
    });
    ASSERT_TRUE(bench.call(0x00C7B4));
    EXPECT_EQ(args[0], 0x039868u);
    EXPECT_EQ(args[1], 0xA6B0u);
    EXPECT_EQ(args[2], 37u);
    EXPECT_EQ(args[3], 5u);
    EXPECT_EQ(args[4], 0xFFFF8C02u);
    expect_text(25, 2, "TANK    ");
}

TEST_F(Panel, DigitLabelColoursBelowFiveAndTheColourStays)
{
    struct Case {
        uint8_t value;
        uint16_t line;
    } cases[] = {{0, 0x2000}, {2, 0x2000}, {3, 0x6000}, {4, 0x6000}, {5, 0}, {15, 0}};
    for (const Case& c : cases) {
        bench.ram16(TEXT_TILE_WORD, 0xC100);
        m68k_regs.d[1] = c.value;
        m68k_regs.a[1] = PLANE_A;
        ASSERT_TRUE(bench.call(0x00C968));
        if (c.line) {
            uint16_t word = static_cast<uint16_t>(0x8100 | c.line);
            expect_tiles(0, 0, 3, word);
            EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), word + 3) << int(c.value);
        } else {
            expect_number(0, 0, 2, c.value);
            expect_text(0, 2, "S");
            EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xC100);
        }
        EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
        EXPECT_EQ(a(1), PLANE_A + 6);
    }
}

TEST_F(Panel, NameAndAmmunitionOfASlot)
{
    ammo(10, {1, 2, 3, 45});
    m68k_regs.d[0] = 3;
    m68k_regs.a[1] = PLANE_A;
    ASSERT_TRUE(bench.call(0x00CA50));
    expect_text(0, 0, "ROCKET  ");
    EXPECT_EQ(d(0) & 0xFFFF, 6u);
    EXPECT_EQ(a(2), WEAPON_TABLE + 14);
    m68k_regs.d[0] = 3;
    ASSERT_TRUE(bench.call(0x00CA80));
    expect_number(0, 8, 3, 45);
    EXPECT_EQ(a(0), unit_record(10));
    EXPECT_EQ(bench.peek32(TEXT_END), PLANE_A + 22);
}

TEST_F(Panel, CarriedListRowIsRenderedOnlyUnderTheCursor)
{
    unit(20, 1, 1, 5, 0x17, 1);
    bench.ram32(0xFFEC04, unit_type_record(5));
    bench.ram32(0xFFEC08, unit_record(20));
    bench.ram32(0xFFEC0C, unit_record(10) + unit::CARGO);
    for (bool under_cursor : {false, true}) {
        bench.ram16(TEXT_TILE_WORD, 0x1234);
        m68k_regs.a[0] = 0xFFEC04;
        m68k_regs.a[1] = PLANE_A + 128;
        m68k_regs.d[0] = 0xFFE420;
        m68k_regs.a[2] = under_cursor ? 0xFFE420 : 0xFFE42E;
        ASSERT_TRUE(bench.call(0x00C672));
        if (under_cursor) {
            expect_tiles(1, 0, 11, 0xE021);
            EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xE021 + 11);
        } else {
            expect_text(1, 0, "JEEP    ");
            expect_number(1, 8, 3, 7);
            EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xE021);
        }
        EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
        EXPECT_EQ(a(0), unit_record(20));
        EXPECT_EQ(a(1), PLANE_A + 128 + 22);
    }
}

} // namespace
