// The unit-type data page and its weapons table, drawn for two types.
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

// Base word for small text: a digit adds its value, a name character adds its character code, and
// a leading blank adds $14.
constexpr uint16_t PAGES_FONT = 0xC607;

// Builds four weapons, two types and one unit, so that a row of the table can be predicted from
// the weapon index and supply option alone.
struct WeaponsTable : UnitBench {
    void SetUp() override
    {
        UnitBench::SetUp();
        bench.ram16(TEXT_TILE_WORD, 0x8148);
        bench.ram16(TEXT_BASE_WORD, PAGES_FONT);
        // One-character headings: 'A' to 'H', then 'I' to 'P'.
        uint32_t at = 0x0EF32A;
        for (char c = 'A'; c <= 'H'; ++c)
            ASSERT_TRUE(bench.rom().text(at, std::string(1, c), &at));
        // The address is set again because the second heading row is loaded from its own table and
        // does not continue from the first.
        at = 0x0EF33C;
        for (char c = 'I'; c <= 'P'; ++c)
            ASSERT_TRUE(bench.rom().text(at, std::string(1, c), &at));
        ASSERT_TRUE(bench.rom().bytes(WEAPON_NAMES, {'C', 'A', 'N', 'N', 'O', 'N', ' ', ' ', 'M', 'G', ' ', ' ', ' ',
                                                     ' ', ' ', ' '}));
        // Range in the high four bits, strike power in the low four. Ranges 2, 1, 0 and 15 fall on
        // both sides of the limit of 2 where the power is shown times ten.
        const uint8_t nine[] = {0x25, 0x15, 0x0C, 0xF0};
        for (unsigned i = 0; i < 4; ++i) {
            Weapon w;
            w.name_index = static_cast<uint8_t>(i & 1);
            // The first value tells the weapons apart; the others cover three digits, the byte
            // maximum, zero and a single digit.
            w.effect = {static_cast<uint8_t>(10 * i), 100, 255, 0, 7};
            w.range = nine[i] >> 4;
            w.initiative = nine[i] & 0xF;
            // The tens digit follows the supply option and the units digit the weapon, so a wrong
            // column or wrong record shows up: option 2 of weapon 3 is 43.
            w.full_ammo = {static_cast<uint8_t>(20 + i), static_cast<uint8_t>(30 + i), static_cast<uint8_t>(40 + i),
                           static_cast<uint8_t>(50 + i)};
            weapon(i, w);
        }
        UnitType a;
        a.weapons = {0, 1, 2, 3};
        type(1, a);
        UnitType b;
        // Repeated weapons check that each slot looks up its own index and does not simply step
        // through the weapon records.
        b.weapons = {3, 3, 0, 0};
        type(2, b);
        unit(0, 1, 1, 1, 0);
        // The table takes the supply option from this unit's flags, not from the type, so a
        // current unit has to be set.
        bench.ram32(CURRENT_UNIT, unit_record(0));
    }
    // Expects N right-aligned in WIDTH cells with blank tiles in front. For 7 in three cells, k
    // runs 1, 2, 3: two blanks, then digits[0]. Zero still shows one digit.
    void expect_number(unsigned row, unsigned column, unsigned width, unsigned n)
    {
        std::string digits = std::to_string(n);
        for (unsigned i = 0; i < width; ++i) {
            unsigned k = i + digits.size();
            uint16_t want =
                k < width ? PAGES_FONT + 0x14 : static_cast<uint16_t>(PAGES_FONT + (digits[k - width] - '0'));
            EXPECT_EQ(plane(row, column + i), want) << row << "," << column + i;
        }
    }
    void expect_row(unsigned row, unsigned w, unsigned option)
    {
        const char* names[] = {"CANNON  ", "MG      "};
        const uint8_t nine[] = {0x25, 0x15, 0x0C, 0xF0};
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_EQ(plane(row, 1 + i), PAGES_FONT + static_cast<uint8_t>(names[w & 1][i])) << row;
        const unsigned effect[] = {10 * w, 100, 255, 0, 7};
        for (unsigned k = 0; k < 5; ++k)
            expect_number(row, 10 + 4 * k, 3, effect[k]);
        unsigned range = nine[w] >> 4, power = nine[w] & 0xF;
        expect_number(row, 30, 2, range);
        // $25 has range 2 and power 5, so it shows 50; $15 has range 1 and shows plain 5.
        expect_number(row, 33, 2, range >= 2 ? power * 10 : power);
        expect_number(row, 36, 2, 20 + 10 * option + w);
        // The single cells between columns are skipped, not drawn as blanks, so they keep the 0
        // the plane was cleared to.
        for (unsigned col : {9u, 13u, 17u, 21u, 25u, 29u, 32u, 35u})
            EXPECT_EQ(plane(row, col), 0) << row << "," << col;
    }
};

TEST_F(WeaponsTable, TheTableOfTwoTypes)
{
    struct Case {
        unsigned type;
        uint8_t flags16;
        unsigned option;
        // $DF shifted right by 5 is 6, and 6 AND 3 is option 2; the other flag bits are set to
        // show that they are masked off.
        unsigned slots[4];
    } cases[] = {{1, 0x00, 0, {0, 1, 2, 3}}, {2, 0xDF, 2, {3, 3, 0, 0}}};
    for (const Case& c : cases) {
        bench.ram_fill(PLANE_A, 0x1000, 0);
        // Big text advances this word as it draws, so it must be put back before each type or the
        // second type's heading tiles would be off by 64.
        bench.ram16(TEXT_TILE_WORD, 0x8148);
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(c.type));
        bench.ram8(unit_record(0) + unit::FLAGS, c.flags16);
        ASSERT_TRUE(bench.call(0x00CF2A));
        for (unsigned n = 0; n < 4; ++n)
            expect_row(23 + n, c.slots[n], c.option);
        // Headings: 2 x 2 tiles each, four tile words a character.
        const unsigned columns[] = {11, 15, 19, 23, 27, 30, 33, 36};
        for (unsigned r = 0; r < 2; ++r)
            for (unsigned i = 0; i < 8; ++i) {
                // Tile numbers run on from the first heading row into the second: character 8 * r
                // + i starts four tiles after the one before it.
                uint16_t t = static_cast<uint16_t>(0x8148 + 4 * (8 * r + i));
                EXPECT_EQ(plane(19 + 2 * r, columns[i]), t) << r << " " << i;
                EXPECT_EQ(plane(20 + 2 * r, columns[i] + 1), t + 3) << r << " " << i;
            }
        EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0x8148 + 64);
        // Four steps of 128 bytes, one plane row each, from $FF8B82.
        EXPECT_EQ(bench.peek32(PANEL_ROW), 0xFF8D82u);
        EXPECT_EQ(d(0), 4u);
        EXPECT_EQ(a(2), WEAPON_TABLE + 14 * c.slots[3]);
    }
}

// Records what the page hands to the big-text and big-number printers instead of drawing it. The
// capacity digits are still drawn, so those are read from the plane.
struct Page : WeaponsTable {
    struct Print {
        // For the fixed-length print at $00816A, d3 holds register D7.
        uint32_t a0, a1, d1, d3;
    };
    std::vector<Print> big, numbers;
    void SetUp() override
    {
        WeaponsTable::SetUp();
        // stand-ins: the screen reset runs a frame, the map screen set-up a whole screen; the continuation
        // is the cursor state dispatch of the map loop
        outside({0x00A138, 0x005B1E, 0x00829A, 0x008284, 0x00CF2A});
        // The registers are checked inside the call, since later steps of the page load A0 again.
        note(0x00F3E8, "picture", [] { EXPECT_EQ(m68k_regs.a[0], m68k_read32(CURRENT_UNIT_TYPE)); });
        // The page clears this flag before drawing, so it must be set again by the time the page
        // waits for a button.
        note(0x0084B8, "wait_button", [] { EXPECT_EQ(m68k_read8(DISPLAY_READY), 1); });
        bench.stand_in(0x008166, [this] {
            big.push_back({m68k_regs.a[0], m68k_regs.a[1], 0, 0});
            // The page prints labels in a row without reloading A0 or A1, so both must advance
            // here. The count byte is the length less one: count 2 means three characters, 12
            // bytes of plane and 4 bytes of text.
            m68k_regs.a[1] += 4 * (m68k_read8(m68k_regs.a[0]) + 1u);
            m68k_regs.a[0] += m68k_read8(m68k_regs.a[0]) + 2u;
        });
        bench.stand_in(0x00816A, [this] { big.push_back({m68k_regs.a[0], m68k_regs.a[1], 0, m68k_regs.d[7]}); });
        bench.stand_in(0x0083AC, [this] {
            numbers.push_back({0, m68k_regs.a[1], m68k_regs.d[1], m68k_regs.d[3]});
        });
        bench.continuation(0x00A638);
        note(0x009F38, "map_screen");
    }
};

TEST_F(Page, NumbersNamesAndCapacityDigitsOfTwoTypes)
{
    UnitType t;
    t.move_points = 123;
    t.defence_class0 = 5;
    t.defence_other = 60;
    t.full_supply = 255;
    t.movement_class = 3;
    t.kind = 9;
    // Strength and sight share one byte, low and high four bits: 5 and 10 make $A5, and the page
    // must split them.
    t.full_strength = 5;
    t.sight = 10;
    t.capacity = 0;
    type(5, t);
    t.capacity = 0xFFFF;
    t.kind = 0;
    t.movement_class = 0;
    type(6, t);
    for (unsigned index : {5u, 6u}) {
        SCOPED_TRACE(index);
        big.clear();
        numbers.clear();
        trace.clear();
        bench.ram_fill(PLANE_A, 0x1000, 0);
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(index));
        // A font word the page does not use, so the later checks prove that it sets its own and
        // leaves the map's.
        bench.ram16(TEXT_BASE_WORD, 0x1111);
        bench.ram8(MAP_CURSOR_ACTIVE, 1);
        ASSERT_TRUE(bench.call(0x00CC7C));
        EXPECT_EQ(joined(), "picture wait_button");
        // Type name, kind name, one text on row 8, six labels, two single texts and the class
        // name.
        ASSERT_EQ(big.size(), 12u);
        EXPECT_EQ(big[0].a0, unit_type_record(index));
        EXPECT_EQ(big[0].a1, 0xFF8104u);
        EXPECT_EQ(big[0].d3 & 0xFFFF, 7u);
        // Names are 7 bytes apart: kind 9 is 63 bytes in, at $023805.
        EXPECT_EQ(big[1].a0, 0x0237C6u + 7 * (index == 5 ? 9 : 0));
        EXPECT_EQ(big[1].a1, 0xFF82A8u);
        EXPECT_EQ(big[2].a0, 0x0EF2B5u);
        // The second and third labels of a row start 9 and 7 cells after the text before.
        EXPECT_EQ(big[3].a1, 0xFF8604u);
        // Expected positions come from the count bytes in the image, so they hold whatever the
        // label lengths are.
        EXPECT_EQ(big[4].a0, big[3].a0 + m68k_read8(big[3].a0) + 2);
        EXPECT_EQ(big[4].a1, big[3].a1 + 4 * (m68k_read8(big[3].a0) + 1u) + 18);
        EXPECT_EQ(big[5].a1, big[4].a1 + 4 * (m68k_read8(big[4].a0) + 1u) + 14);
        EXPECT_EQ(big[6].a0, 0x0EF31Au);
        EXPECT_EQ(big[6].a1, 0xFF8784u);
        EXPECT_EQ(big[9].a0, 0x0EF18Du);
        EXPECT_EQ(big[10].a0, 0x0EF18Bu);
        EXPECT_EQ(big[10].a1, 0xFF87CAu);
        EXPECT_EQ(big[11].a0, 0x02376Au + 4 * (index == 5 ? 3 : 0));
        EXPECT_EQ(big[11].a1, 0xFF8642u);
        ASSERT_EQ(numbers.size(), 6u);
        const uint32_t at[] = {0xFF812E, 0xFF8612, 0xFF878E, 0xFF862C, 0xFF87AC, 0xFF87C2};
        const uint32_t value[] = {5, 123, 255, 5, 60, 10};
        const uint32_t width[] = {1, 1, 2, 1, 1, 1};
        for (unsigned i = 0; i < 6; ++i) {
            EXPECT_EQ(numbers[i].a1, at[i]) << i;
            // The whole long is compared, so bits left over in D1 from an earlier number would
            // fail here.
            EXPECT_EQ(numbers[i].d1, value[i]) << i;
            EXPECT_EQ(numbers[i].d3, width[i]) << i;
        }
        // Capacity digits, and the label cells of a 0 moved to another palette line.
        const uint32_t digit_at[][2] = {{8, 27}, {8, 31}, {8, 35}, {9, 27}, {9, 31}};
        for (auto& p : digit_at) {
            EXPECT_EQ(plane(p[0], p[1]), 0xC607 + (index == 5 ? 0 : 7)) << p[0] << "," << p[1];
            // The OR of $40 goes to the high byte of each label cell, which turns a cleared cell
            // into $4000.
            EXPECT_EQ(plane(p[0], p[1] - 2), index == 5 ? 0x4000 : 0) << p[0] << "," << p[1];
            EXPECT_EQ(plane(p[0], p[1] - 1), index == 5 ? 0x4000 : 0) << p[0] << "," << p[1];
        }
        EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), 0xE607);
        EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0x8148);
        EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x0000FFFFu);
        EXPECT_EQ(bench.peek8(MAP_CURSOR_ACTIVE), 0);
    }
}

// Each digit reads its own three bits: fields 1, 2, 0, 4, 5 from bit 0 up, bit 15 set as well
// ($D811). The digits stand in the order bits 0-2, 12-14, 9-11 (row 8), 6-8, 3-5 (row 9).
TEST_F(Page, EachCapacityDigitShowsItsOwnField)
{
    UnitType t;
    // The high byte $D8 gives 5 after a shift of 4 and 4 after a shift of 1, each AND 7; the AND
    // also drops bit 15.
    t.capacity = 0xD811;
    type(7, t);
    bench.ram_fill(PLANE_A, 0x1000, 0);
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(7));
    ASSERT_TRUE(bench.call(0x00CC7C));
    struct Digit {
        uint32_t row, column, value;
    } digits[] = {{8, 27, 1}, {8, 31, 5}, {8, 35, 4}, {9, 27, 0}, {9, 31, 2}};
    for (const Digit& g : digits) {
        SCOPED_TRACE(testing::Message() << g.row << "," << g.column);
        EXPECT_EQ(plane(g.row, g.column), 0xC607 + g.value);
        // Only the digit at row 9, column 27 is 0, so only its two label cells may change.
        EXPECT_EQ(plane(g.row, g.column - 2), g.value == 0 ? 0x4000 : 0);
        EXPECT_EQ(plane(g.row, g.column - 1), g.value == 0 ? 0x4000 : 0);
    }
}

TEST_F(Page, TheEntryRebuildsTheMapScreenAndGoesToTheDispatch)
{
    // stand-in: the pages themselves are tested above; here the order of page and map screen
    bench.stand_in(0x00CC7C, [this] { trace.push_back("page"); });
    bench.call(0x00CC70);
    EXPECT_EQ(joined(), "page map_screen");
    // The entry leaves by a jump, not a return, so the recorded continuation shows where control
    // went.
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $00A638");
}

} // namespace
