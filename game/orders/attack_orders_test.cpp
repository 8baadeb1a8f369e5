// The attack orders: the weapon slot and refusals of an attack, the range marks of a distant
// attack, and the hit roll for a table of attacker/target pairs and fixed random words.
#include "game/orders/attack_test_support.h"

namespace {

using namespace attack_test;

// Shared fixture: four unit types over five weapon records, with the strike replaced by a
// recorder, so a case sees whether an attack got through and with which cell. RangeSetup and
// Confirm build on it and must run this SetUp first.
struct Orders : AttackBench {
    // A0 as it stood at each entry to the strike. It gains one entry per strike, so an empty
    // vector means the attack was refused or missed.
    std::vector<uint32_t> strike_a0;
    void SetUp() override
    {
        AttackBench::SetUp();
        // stand-in: the strike runs the battle screen; the cases note what it is handed (the strike tests run it)
        bench.stand_in(STRIKE_RESOLVE, [this] {
            strike_a0.push_back(m68k_regs.a[0]);
            trace.push_back("strike");
        });
        army(0, army::CONTROL_PLAYER, 0x01);
        current_army(0);
        // Type 1: slots of codes 32, 33, 6, 7; type 2 the same of kind 43; type 3 kind 11.
        type(1, 5, {1, 2, 3, 4});
        type(2, KIND_AIMED, {1, 2, 3, 4});
        type(3, KIND_WEATHER_BOUND, {1, 2, 3, 4});
        type(4, 5, {1, 5, 2, 3});
        // The last byte packs two nibbles: 0x37 is range 3 in the high one and accuracy 7 in the
        // low one.
        weapon_record(1, 0, 32, 1, 0x37);
        weapon_record(2, 0, 33, 1, 0x25);
        weapon_record(3, 0, 6, 1, 0x00);
        weapon_record(4, 0, 7, 1, 0x00);
        weapon_record(5, 0, 32, 1, 0x00);
        // The attack tests the sign of this entry: code 0 reads 3 and passes, code 1 reads 0x80,
        // negative as a byte, and is refused.
        wrecked_table({{0, 3}, {1, 0x80}});
        site_table({{0x40, 0xA2}});
    }
};

TEST_F(Orders, AnAttackFromAPlainCellGoesToTheStrikeWithTheFirstLoadedSlot)
{
    unit(0, 10, 10, 1, 3, 0, 0, {4, 4, 4, 4});
    in_hand(0);
    // Preset to 1 so that the clearing done for a strike on the unit's own cell is visible.
    bench.ram8(BATTLE_KIND, 1);
    ASSERT_TRUE(run(0x00AE40));
    EXPECT_EQ(bench.peek16(WEAPON_SLOT), 0);
    EXPECT_EQ(bench.peek8(BATTLE_KIND), 0);
    ASSERT_EQ(strike_a0.size(), 1u);
    EXPECT_EQ(strike_a0[0] & 0xFFFFFF, MAP_CELLS + 10 * 64 + 10) << "the unit's own cell";
    EXPECT_EQ(bench.peek8(unit_record(0) + 6), 4) << "the strike spends the ammunition, not the order";
}

TEST_F(Orders, TheSlotSearchTakesTheFirstCodeThatYieldsALoadedSlot)
{
    struct Case {
        uint16_t type;
        std::vector<uint8_t> ammo;
        const char* end;
        int slot;
    };
    // Codes are tried in the order 32, 33, 6, 7. In the last row type 4 has code 32 in slots 0 and
    // 1; slot 0 is empty, so the search moves on to code 33 in slot 2, although slot 1 holds 9
    // shots.
    const Case cases[] = {
        {1, {0, 3, 0, 0}, "strike", 1}, // code 32 empty: code 33
        {1, {0, 0, 0, 2}, "strike", 3}, // only code 7
        {1, {0, 0, 0, 0}, "$00D0CE", -1},
        {4, {0, 9, 9, 9}, "strike", 2}, // a second code-32 slot behind an empty first one is not used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.slot);
        trace.clear();
        // A value no search yields, so a refusal that wrote the slot would show.
        bench.ram16(WEAPON_SLOT, 0xEEEE);
        unit(0, 10, 10, c.type, 3, 0, 0, c.ammo);
        in_hand(0);
        ASSERT_TRUE(run(0x00AE40));
        if (c.slot >= 0) {
            EXPECT_EQ(trace.back(), c.end);
            EXPECT_EQ(bench.peek16(WEAPON_SLOT), c.slot);
        } else {
            EXPECT_EQ(bench.continued().back(), cont(0x00D0CE));
            EXPECT_EQ(bench.peek16(WEAPON_SLOT), 0xEEEE) << "a refusal changes nothing";
        }
    }
}

TEST_F(Orders, WeatherAndTheAttackersCellRefuseTheAttack)
{
    struct Case {
        uint16_t type;
        uint8_t weather, cell_code, army_number;
        uint32_t message; // 0: the strike
    };
    // Weather counts only for type 3, and from 2 upwards. For home cells the army number is
    // subtracted from the code and the result compared with 26: code 29 is refused for army 3 (29
    // - 3 = 26) but passes for army 2 (27), and code 26 passes for army 1 (25).
    const Case cases[] = {
        {3, 2, 0, 0, 0x00D184}, {3, 5, 0, 0, 0x00D184}, {3, 1, 0, 0, 0}, {1, 7, 0, 0, 0},
        {1, 0, 1, 0, 0x00D0DC}, // barred terrain
        {1, 0, 26, 0, 0x00D0DC}, {1, 0, 29, 3, 0x00D0DC}, {1, 0, 29, 2, 0}, {1, 0, 26, 1, 0},
    };
    ASSERT_TRUE(bench.count_calls(UNIT_WEAPON_PICK));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " weather " << int(c.weather) << " code " << int(c.cell_code)
                                        << " army " << int(c.army_number));
        trace.clear();
        strike_a0.clear();
        bench.ram8(WEATHER_SHOWN, c.weather);
        army(c.army_number, army::CONTROL_PLAYER, 0);
        current_army(c.army_number);
        unit(0, 10, 10, c.type, 3, c.army_number);
        in_hand(0);
        cell(10, 10, c.cell_code);
        // Continuations and call counts pile up over the cases, so each case compares against the
        // values taken just before its run.
        size_t before = bench.continued().size();
        int picks = bench.calls(UNIT_WEAPON_PICK);
        ASSERT_TRUE(run(0x00AE40));
        if (c.message) {
            ASSERT_EQ(bench.continued().size(), before + 1);
            EXPECT_EQ(bench.continued().back(), cont(c.message));
            EXPECT_TRUE(strike_a0.empty());
            EXPECT_EQ(bench.calls(UNIT_WEAPON_PICK) - picks, c.message == 0x00D184 ? 0 : 1) << "the weather is tested first";
        } else {
            EXPECT_EQ(strike_a0.size(), 1u);
        }
    }
}

TEST_F(Orders, KindFortyThreeChoosesItsTarget)
{
    // continuation: the range set-up goes on into the target choice, which does not come back
    bench.continuation(0x00B18A);
    ASSERT_TRUE(bench.count_calls(UNIT_MAP_CELL));
    // Slot 0 is empty, so the search has to settle on slot 1 before the branch for this kind is
    // taken.
    unit(0, 10, 10, 2, 3, 0, 0, {0, 2, 0, 0});
    in_hand(0);
    ASSERT_TRUE(run(0x00AE40));
    EXPECT_EQ(bench.continued().back(), cont(0x00B18A));
    EXPECT_EQ(bench.peek16(WEAPON_SLOT), 1);
    // The branch comes before the terrain test, so the cell under a unit of this kind never bars
    // its attack.
    EXPECT_EQ(bench.calls(UNIT_MAP_CELL), 0);
}

// Captures the reach arguments at the moment of the call, since they are passed in RAM and could
// be overwritten later. The odd starting values show up if the call never happens.
struct RangeSetup : Orders {
    uint8_t reach_class = 0xEE, reach_row = 0, reach_column = 0, reach_army = 0;
    uint16_t reach_points = 0xEEEE;
    void SetUp() override
    {
        Orders::SetUp();
        // stand-in: the reach is noted with its arguments (its own tests flood the map)
        bench.stand_in(MAP_REACH_COMPUTE, [this] {
            reach_class = m68k_read8(REACH_CLASS);
            reach_points = m68k_read16(REACH_POINTS);
            reach_row = m68k_read8(REACH_START_ROW);
            reach_column = m68k_read8(REACH_START_COLUMN);
            reach_army = m68k_read8(REACH_ARMY);
            // Every cell of the 64 x 64 map is marked, bit 6 included, so the one cell cleared
            // afterwards stands out against its neighbour.
            for (uint32_t i = 0; i < 4096; ++i)
                m68k_write8(CELL_FLAGS + i, 0x41);
            trace.push_back("reach");
        });
    }
};

TEST_F(RangeSetup, TheRangeOfSlotZeroIsMarkedAndTheOrderWaitsForItsTarget)
{
    unit(0, 12, 37, 2, 3, 0);
    in_hand(0);
    // Slot 1 holds record 2 with range 2, so a result of 3 can only come from slot 0, whose byte
    // 0x37 shifts down to 3.
    bench.ram16(WEAPON_SLOT, 1); // the range still comes from slot 0
    ASSERT_TRUE(bench.call(0x00B18A));
    EXPECT_EQ(reach_points, 3);
    EXPECT_EQ(reach_class, 0);
    EXPECT_EQ(reach_row, 12);
    EXPECT_EQ(reach_column, 37);
    EXPECT_EQ(reach_army, 0x10);
    // The routine forms this offset from the row and column bytes read as one word: 0x0C25 has its
    // low byte shifted left by 2, giving 0x0C94, and the whole shifted right by 2 gives 0x325,
    // which is 12 * 64 + 37 = 805.
    EXPECT_EQ(bench.peek8(CELL_FLAGS + 12 * 64 + 37), 0) << "the unit's own cell";
    EXPECT_EQ(bench.peek8(CELL_FLAGS + 12 * 64 + 38), 0x41);
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 4);
    EXPECT_EQ(trace, (std::vector<std::string>{"reach", hex(STATUS_PANEL_FRAME_DRAW), hex(REDRAW_MAP_VIEW)}));
}

TEST_F(RangeSetup, ABusyCursorRefusesTheRange)
{
    unit(0, 12, 37, 2, 3, 0);
    in_hand(0);
    // Any state other than 0 refuses. The empty trace below shows that this happens before the
    // reach is computed or anything is drawn.
    bench.ram8(CURSOR_STATE, 1);
    ASSERT_TRUE(bench.call(0x00B18A));
    EXPECT_EQ(bench.continued().back(), cont(0x00D0F8));
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 1);
    EXPECT_TRUE(trace.empty());
}

// Puts an aimed unit at row 10, column 10, with the view origin at row 6, column 8. The cursor is
// stored relative to that origin, so the offsets in aim must match the values set here.
struct Confirm : Orders {
    std::vector<std::pair<uint32_t, uint32_t>> flashes;
    void SetUp() override
    {
        Orders::SetUp();
        // stand-in: the flash is frames, noted with its cells
        note(TARGET_CELL_FLASH, [this] { flashes.push_back({m68k_regs.d[1], m68k_regs.d[2]}); });
        unit(0, 10, 10, 2, 3, 0, 0, {3, 3, 3, 3});
        in_hand(0);
        bench.ram8(ORIGIN_COLUMN, 8);
        bench.ram8(ORIGIN_ROW, 6);
        bench.ram32(WEAPON_RECORD, weapon::TABLE + weapon::SIZE * 3); // a stale record of accuracy 0
    }
    // The cursor on (row, column), marked in range.
    void aim(unsigned row, unsigned column)
    {
        bench.ram8(CURSOR_COLUMN, static_cast<uint8_t>(column - 8));
        bench.ram8(CURSOR_ROW, static_cast<uint8_t>(row - 6));
        // 0x41 has bit 6 set, the only bit the confirmation looks at. Earlier marks are left in
        // place.
        bench.ram8(CELL_FLAGS + row * 64 + column, 0x41);
    }
};

TEST_F(Confirm, TheHitRollForATableOfPairsAndRandomWords)
{
    struct Case {
        uint8_t accuracy;
        unsigned column; // on the attacker's row: the distance is the column difference
        uint8_t experience;
        uint16_t random;
        bool hit;
    };
    // The first row works out as 10 * 7 - 5 * (3 - 2) + 45 / 10 = 69, and a roll hits when it is
    // below the chance: 68 hits, 69 misses, and 168 counts as 68. At distance 1 the middle term
    // turns into a bonus of 5, hence 55. A chance of -15 would read as 241 in a byte and beat
    // every roll, so the sign has to be checked separately.
    const Case cases[] = {
        {7, 13, 45, 68, true},   {7, 13, 45, 69, false},  {7, 13, 45, 168, true},  {7, 13, 45, 169, false}, // 69
        {5, 11, 0, 54, true},    {5, 11, 0, 55, false},                                                    // 55
        {5, 12, 250, 74, true},  {5, 12, 250, 75, false},                                                  // 75
        {0, 12, 9, 0, false},                                                                              // 0
        {15, 11, 250, 99, true}, {10, 12, 0, 65535, true},                                                 // 180, 100
        {0, 15, 0, 0, false},    {1, 15, 0, 0, false},                                                     // -15, -5
        {1, 14, 99, 0, true},                                                                              // 10 - 10 + 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "accuracy " << int(c.accuracy) << " column " << c.column << " experience "
                                        << int(c.experience) << " random " << c.random);
        trace.clear();
        strike_a0.clear();
        flashes.clear();
        weapon_record(1, 0, 32, 1, static_cast<uint8_t>(0x30 | c.accuracy));
        // Placed afresh for each case, because a miss takes a shot from slot 0 and the checks
        // below expect to start from 3.
        unit(0, 10, 10, 2, 3, 0, c.experience, {3, 3, 3, 3});
        bench.ram16(WEAPON_SLOT, 0);
        bench.ram8(BATTLE_KIND, 0);
        bench.ram_fill(CELL_FLAGS, 4096, 0);
        // Columns 14 and 15 lie beyond the weapon's range of 3 and are still accepted: the
        // confirmation trusts the mark and does not measure range again.
        aim(10, c.column);
        random_word(c.random);
        uint32_t seed = bench.peek32(0xFF0020);
        ASSERT_TRUE(bench.call(0x00B1FC));
        // The loop counter starts at 20 and the loop ends on -1, giving 21 passes. They come
        // before the roll, so hits and misses wait alike.
        EXPECT_EQ(count(FRAME_TICK), 21);
        EXPECT_EQ(bench.peek32(0xFF0020), seed) << "the random word is read, not stepped";
        if (c.hit) {
            ASSERT_EQ(strike_a0.size(), 1u);
            EXPECT_EQ(strike_a0[0] & 0xFFFFFF, MAP_CELLS + 10 * 64 + c.column);
            EXPECT_EQ(bench.peek8(BATTLE_KIND), 1);
            EXPECT_EQ(bench.peek8(unit_record(0) + 6), 3) << "a hit leaves the ammunition to the strike";
        } else {
            EXPECT_TRUE(strike_a0.empty());
            ASSERT_EQ(flashes.size(), 1u);
            // The flash gets map coordinates, column first, made by adding origin and cursor: row
            // 6 + 4 = 10.
            EXPECT_EQ(flashes[0], (std::pair<uint32_t, uint32_t>{c.column, 10}));
            EXPECT_EQ(bench.peek8(unit_record(0) + 6), 2) << "a miss spends one shot of slot 0";
            EXPECT_EQ(bench.continued().back(), cont(UNIT_ACTION_FINISH));
        }
    }
}

TEST_F(Confirm, TheAccuracyIsTheChosenSlotsWeaponNotAStaleRecord)
{
    // Slot 1's weapon (record 2) has accuracy 5; the stale record at $FFCD82 has 0.
    bench.ram16(WEAPON_SLOT, 1);
    aim(10, 12);
    // The highest roll that still hits at 10 * 5 - 5 * (2 - 2) = 50. With the stale accuracy of 0
    // the chance would be 0 and the shot would miss.
    random_word(49);
    ASSERT_TRUE(bench.call(0x00B1FC));
    EXPECT_EQ(strike_a0.size(), 1u) << "chance 50 against 49";
}

TEST_F(Confirm, AMissWithAnEmptySlotZeroDoesNotWrapTheAmmunition)
{
    unit(0, 10, 10, 2, 3, 0, 0, {0, 3, 3, 3});
    bench.ram16(WEAPON_SLOT, 1);
    aim(10, 15);
    // Slot 1 has accuracy 5 and the distance is 5, so the chance is 50 - 15 = 35 and a roll of 99
    // misses. Taking a shot from an empty slot without a floor would leave 255.
    random_word(99);
    ASSERT_TRUE(bench.call(0x00B1FC));
    EXPECT_TRUE(strike_a0.empty());
    EXPECT_EQ(bench.peek8(unit_record(0) + 6), 0);
    EXPECT_EQ(bench.peek8(unit_record(0) + 7), 3) << "the slot of the order is not touched";
}

TEST_F(Confirm, CellsOutOfRangeBarredOrHomeSitesAreNoTarget)
{
    aim(10, 12);
    bench.ram8(CELL_FLAGS + 10 * 64 + 12, 0xBF); // every flag but bit 6
    ASSERT_TRUE(bench.call(0x00B1FC));
    EXPECT_TRUE(bench.continued().empty()) << "a plain return, the order stays open";
    EXPECT_EQ(count(FRAME_TICK), 0);

    // Code 1 fails on its negative terrain entry. Code 0x40 fails on its site entry 0xA2, of which
    // only the high nibble is compared. Both stop before the frame wait and cost no ammunition.
    for (uint8_t code : {uint8_t(1), uint8_t(0x40)}) {
        SCOPED_TRACE(int(code));
        trace.clear();
        cell(10, 12, code);
        aim(10, 12);
        ASSERT_TRUE(bench.call(0x00B1FC));
        EXPECT_EQ(bench.continued().back(), cont(0x00D0EA));
        EXPECT_EQ(count(FRAME_TICK), 0);
        EXPECT_EQ(bench.peek8(unit_record(0) + 6), 3);
    }
}

} // namespace
