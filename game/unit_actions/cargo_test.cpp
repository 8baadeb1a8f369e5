// The unload order with the neighbouring cell chosen by scripted pads, the carried-units list
// and menu, and the neighbour geometry.
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

// Neighbour steps (column, row) by direction, for even and odd rows.
const int8_t kEven[6][2] = {{0, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 0}, {-1, -1}};
const int8_t kOdd[6][2] = {{1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 0}, {0, -1}};

// The two neighbour tables as the image holds them.
std::vector<uint8_t> neighbour_tables()
{
    std::vector<uint8_t> table;
    for (const auto* rows : {kEven, kOdd})
        for (int d = 0; d < 6; ++d)
            table.insert(table.end(), {static_cast<uint8_t>(rows[d][0]), static_cast<uint8_t>(rows[d][1])});
    return table;
}

struct Cargo : UnitBench {
    // Pad bytes (held, newly pressed) for frame n of the script; after its end nothing is held.
    std::vector<std::pair<uint8_t, uint8_t>> pads;
    size_t frame = 0;
    std::vector<uint32_t> messages;     // A0 of each status_message_show
    std::vector<uint8_t> sounds;        // D0.b of each sound_command
    std::vector<uint32_t> menu_choices; // data of the entry each menu_run chooses; 0 backs out
    size_t menu_runs = 0;
    bool real_cells = false; // the real terrain lookup and unit-under-cursor walk on the map's records
    void SetUp() override
    {
        UnitBench::SetUp();
        ASSERT_TRUE(bench.rom().bytes(NEIGHBOURS_EVEN, neighbour_tables()));
        bench.ram8(BOUND_COLUMN_MIN, 1);
        bench.ram8(BOUND_ROW_MIN, 1);
        bench.ram8(BOUND_COLUMN_MAX, 40);
        bench.ram8(BOUND_ROW_MAX, 30);
        // stand-ins: the frame step feeds the scripted pads; the sounds and messages are noted; the terrain
        // and the units on cells answer as each case sets them
        bench.stand_in(0x01405A, [this] {
            auto p = frame < pads.size() ? pads[frame] : std::pair<uint8_t, uint8_t>{0, 0};
            m68k_write8(PAD1_HELD, p.first);
            m68k_write8(PAD1_PRESSED, p.second);
            frame += 1;
        });
        bench.stand_in(0x008564, [this] { sounds.push_back(static_cast<uint8_t>(m68k_regs.d[0])); });
        bench.stand_in(0x00D1BC, [this] { messages.push_back(m68k_regs.a[0]); });
        // stand-ins: the view, panel and fog redraws are not what these tests check; the menus are stood in
        // as a whole (menu_run gives the choice), so their window set-up returns at once
        outside({0x00A0EE, 0x009CC8, 0x009090, 0x00C7B4, 0x0193E2, 0x01280A, 0x008FDE, 0x012DC0, 0x0126E4,
                 0x007C4E, 0x007D5E, 0x00A9C2});
        bench.stand_in(0x007D64, [this] {
            uint32_t choice = menu_runs < menu_choices.size() ? menu_choices[menu_runs] : 0;
            menu_runs += 1;
            m68k_regs.a[1] = choice;
            m68k_regs.a[0] = 0x00B000; // the chosen item's handler
            m68k_regs.d[0] = choice ? 1 : 0;
            flags_from_d0();
        });
        UnitType carrier;
        carrier.weapons = {0, 0, 0, 0};
        carrier.boarding_column = 2;
        type(1, carrier);
        UnitType jeep;
        jeep.movement_class = 3;
        type(2, jeep);
        weapon(0, Weapon{});
        army(0, army::CONTROL_PLAYER, 0);
        unit(0, 10, 20, 1, 0x23, 0); // the carrier at row 10, column 20
        unit(1, 10, 20, 2, 0x12, 0);
        unit(2, 10, 20, 2, 0x12, 0);
        cargo(0, {1, 0xFF, 2, 0xFF});
        in_hand(0, 1);
        // Terrain: value = column % 16, kind = row; the jeep cannot enter kind 12.
        if (!real_cells)
            bench.stand_in(0x019B26, [this] {
                uint32_t value = m68k_regs.d[1] & 0x0F;
                m68k_regs.d[1] = m68k_regs.d[2] & 0x3F;
                m68k_regs.d[0] = value_override >= 0 ? static_cast<uint32_t>(value_override) : value;
            });
        ASSERT_TRUE(bench.rom().pattern(CELL_ACTION_TABLE, 6 * 16, [](uint32_t i) { return i % 6 == 2 ? 1 : 0; }));
        ASSERT_TRUE(bench.rom().be8(MOVE_COST_ROWS + 60 * 3 + 12, 0xFF));
        // Units on cells: none unless listed.
        if (!real_cells)
            bench.stand_in(0x012620, [this] {
                m68k_regs.d[1] = static_cast<uint8_t>(m68k_read8(CURSOR_COLUMN) + m68k_read8(ORIGIN_COLUMN));
                m68k_regs.d[2] = static_cast<uint8_t>(m68k_read8(CURSOR_ROW) + m68k_read8(ORIGIN_ROW));
                uint32_t cell = (m68k_regs.d[2] << 8) | m68k_regs.d[1];
                m68k_regs.d[0] = cell == occupied ? 1 : 0;
                flags_from_d0();
            });
        // continuations: the cursor state dispatch and command menu run the map loop; $00D3BC is not built yet
        for (uint32_t c : {0x00A638u, 0x00C6ACu, 0x00D3BCu, 0x00A7CAu, 0x00B000u})
            bench.continuation(c);
    }
    // Type `index`: a carrier of boarding column 2 with a cargo weapon (kind $84) in slot 1.
    void crane_carrier(unsigned index)
    {
        UnitType carrier;
        carrier.weapons = {0, 1, 0, 0};
        carrier.boarding_column = 2;
        type(index, carrier);
        Weapon crane;
        crane.kind = WEAPON_KIND_CARGO;
        weapon(1, crane);
    }
    uint32_t occupied = 0xFFFF;
    int value_override = -1; // the terrain value of every cell when not negative
    uint16_t cell(unsigned slot) { return bench.peek16(unit_record(slot)); }
    // The neighbour of (row, column) in direction d as the word +0/+1.
    static uint16_t neighbour(uint8_t row, uint8_t column, int d)
    {
        const int8_t* s = (row & 1) ? kOdd[d] : kEven[d];
        return static_cast<uint16_t>(((row + s[1]) & 0xFF) << 8 | ((column + s[0]) & 0xFF));
    }
};

TEST_F(Cargo, NeighbourInsideAndOutsideTheBounds)
{
    struct Case {
        uint8_t column, row;
        int d;
        bool inside;
    } cases[] = {
        {20, 10, 0, true}, {20, 11, 0, true}, {1, 10, 4, false}, {2, 10, 4, true}, {39, 11, 1, false},
        {38, 11, 1, true}, {20, 1, 0, false}, {20, 29, 3, false}, {20, 28, 3, true}, {0, 10, 0, false},
    };
    for (const Case& c : cases) {
        m68k_regs.d[0] = static_cast<uint32_t>(c.d);
        m68k_regs.d[1] = 0xAB000000u | c.column;
        m68k_regs.d[2] = 0xCD000000u | c.row;
        ASSERT_TRUE(bench.call_keeping(0x00C612, keeps("d0-d2/a5", c.inside ? "Z0" : "Z1")));
        uint16_t want = c.inside ? neighbour(c.row, c.column, c.d) : static_cast<uint16_t>(c.row << 8 | c.column);
        EXPECT_EQ(static_cast<uint16_t>((d(2) & 0xFF) << 8 | (d(1) & 0xFF)), want) << int(c.column) << "," << int(c.row);
        EXPECT_EQ(d(1) >> 24, 0xABu);
        EXPECT_EQ(d(0), c.inside ? 1u : 0u);
        EXPECT_EQ(a(5), (c.row & 1) ? NEIGHBOURS_ODD : NEIGHBOURS_EVEN);
    }
}

TEST_F(Cargo, TheCursorStartsAtDirectionOneAndHeldRightStepsEverySevenFrames)
{
    // Right held for 21 frames, then A.
    for (int i = 0; i < 21; ++i)
        pads.push_back({0x08, 0});
    pads.push_back({0, 0x40});
    bench.ram8(ORIGIN_COLUMN, 15);
    bench.ram8(ORIGIN_ROW, 5);
    ASSERT_TRUE(bench.call(0x00C51A));
    EXPECT_EQ(d(0), 1u);
    EXPECT_FALSE(zero());
    EXPECT_EQ(bench.peek16(OFFERED_DIRECTION), 4) << "1, then three steps";
    uint16_t want = neighbour(10, 20, 4);
    EXPECT_EQ(static_cast<uint16_t>((d(2) & 0xFF) << 8 | (d(1) & 0xFF)), want);
    EXPECT_EQ(bench.peek8(CURSOR_COLUMN), (want & 0xFF) - 15);
    EXPECT_EQ(bench.peek8(CURSOR_ROW), (want >> 8) - 5);
    EXPECT_EQ(sounds, (std::vector<uint8_t>{173, 173, 173, 171}));
    EXPECT_EQ(frame, 22u);
}

TEST_F(Cargo, LeftWrapsSkipsCellsOutsideAndBCancels)
{
    // A unit at the first column: directions 4 and 5 of an even row fall outside.
    bench.ram8(unit_record(0) + unit::COLUMN, 1);
    for (int i = 0; i < 14; ++i)
        pads.push_back({0x04, 0});
    pads.push_back({0, 0x50}); // A and B in the same frame confirm
    ASSERT_TRUE(bench.call(0x00C51A));
    EXPECT_EQ(bench.peek16(OFFERED_DIRECTION), 3) << "1, 0, then past 5 and 4 to 3";
    EXPECT_EQ(d(0), 1u);
    pads = {{0, 0}, {0, 0x10}};
    frame = 0;
    sounds.clear();
    ASSERT_TRUE(bench.call(0x00C51A));
    EXPECT_EQ(d(0), 0u);
    EXPECT_TRUE(zero());
    EXPECT_EQ(sounds, std::vector<uint8_t>{172});
}

TEST_F(Cargo, UnloadingTwoUnitsOneRefusedCellOnTheWay)
{
    // First unit: A at once (direction 1). Second: Right for 7 frames to direction 2, where a
    // unit stands (refused), then A on direction 1 again.
    menu_choices = {0xFFEC04, 0xFFEC04};
    uint16_t first = neighbour(10, 20, 1);
    uint16_t second = neighbour(10, 20, 2);
    ASSERT_NE(second >> 8, 12);
    occupied = second; // a unit stands on direction 2's cell
    pads = {{0, 0x40}};
    for (int i = 0; i < 7; ++i)
        pads.push_back({0x08, 0});
    pads.push_back({0, 0x40});
    pads.push_back({0, 0x40}); // the cell choice again after the refusal: direction 1
    bench.call(0x00C062);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $00C6AC") << "no enemy next to the carrier";
    EXPECT_EQ(messages, std::vector<uint32_t>{0x0EF894});
    EXPECT_EQ(cell(1), first);
    EXPECT_EQ(cell(2), first) << "set down on direction 1 after the refusal";
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS), 0x83) << "acted, carries nothing";
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::CARGO), 0x81);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::CARGO + 2), 0x82);
    EXPECT_EQ(menu_runs, 2u);
}

TEST_F(Cargo, RefusalsBeforeTheListAndAfterTheCell)
{
    struct Case {
        uint8_t kind, weather, boarding_column, row_of_carrier;
        uint32_t message;
    } cases[] = {
        {39, 3, 2, 10, 0x0EF9EA}, {39, 5, 2, 10, 0x0EF9EA}, {39, 4, 2, 10, 0},
        {7, 3, 2, 10, 0},         {7, 0, 1, 10, 0x0EF87B},
    };
    for (const Case& c : cases) {
        GuestBench& b = bench;
        messages.clear();
        menu_runs = 0;
        menu_choices.clear();
        size_t before = b.continued().size();
        UnitType t;
        t.kind = c.kind;
        t.boarding_column = c.boarding_column;
        ASSERT_TRUE(b.rom().unit_type(9 + static_cast<unsigned>(&c - cases), t));
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(9 + static_cast<unsigned>(&c - cases)));
        bench.ram16(unit_record(0) + unit::TYPE, static_cast<uint16_t>(9 + (&c - cases)));
        bench.ram8(WEATHER_SHOWN, c.weather);
        bench.ram8(unit_record(0) + unit::STATUS, 0x23);
        b.call(0x00C092);
        ASSERT_EQ(b.continued().size(), before + 1);
        if (c.message) {
            EXPECT_EQ(messages, std::vector<uint32_t>{c.message}) << int(c.kind) << " " << int(c.weather);
            EXPECT_EQ(b.continued().back(), "continued at $00A638");
            EXPECT_EQ(menu_runs, 0u);
        } else {
            EXPECT_TRUE(messages.empty()) << int(c.kind) << " " << int(c.weather);
            EXPECT_EQ(menu_runs, 1u) << "the list opened";
            EXPECT_EQ(b.continued().back(), "continued at $00A638") << "backed out before acting";
        }
    }
}

// A carrier with a loaded weapon of kind $84 is refused from weather 2 up; an empty one is not.
TEST_F(Cargo, ALoadedCargoWeaponIsRefusedFromWeatherTwo)
{
    crane_carrier(5);
    struct Case {
        uint8_t weather, load;
        bool refused;
    } cases[] = {{1, 3, false}, {2, 3, true}, {3, 3, true}, {2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.weather) << " " << int(c.load));
        messages.clear();
        menu_runs = 0;
        menu_choices.clear();
        size_t before = bench.continued().size();
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(5));
        bench.ram16(unit_record(0) + unit::TYPE, 5);
        ammo(0, {0, c.load, 0, 0});
        bench.ram8(WEATHER_SHOWN, c.weather);
        bench.ram8(unit_record(0) + unit::STATUS, 0x23);
        bench.call(0x00C092);
        ASSERT_EQ(bench.continued().size(), before + 1);
        EXPECT_EQ(bench.continued().back(), "continued at $00A638");
        if (c.refused) {
            EXPECT_EQ(messages, std::vector<uint32_t>{0x0EF9BE});
            EXPECT_EQ(menu_runs, 0u);
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(menu_runs, 1u) << "the list opened";
        }
    }
}

TEST_F(Cargo, ACellIsRefusedForItsTerrainOrTheUnitsCost)
{
    struct Case {
        int value;
        uint8_t cargo_count; // ammunition of the carrier's cargo weapon (slot 1)
        uint8_t set_down;    // SetDownTable byte of the value
        uint8_t kind_row;    // the cell's row gives its terrain kind
        bool refused;
    } cases[] = {
        {10, 0, 1, 9, true},  {11, 0, 1, 9, true},  {9, 0, 0, 9, false}, {12, 0, 1, 9, false},
        {9, 3, 0, 9, true},   {9, 3, 1, 9, false},  {9, 0, 1, 11, true},
    };
    in_hand(0, 3);
    bench.ram16(unit_record(0) + unit::TYPE, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        value_override = c.value;
        bench.rom().clear();
        ASSERT_TRUE(bench.rom().bytes(NEIGHBOURS_EVEN, neighbour_tables()));
        crane_carrier(3);
        UnitType jeep;
        jeep.movement_class = 3;
        type(2, jeep);
        weapon(0, Weapon{});
        ASSERT_TRUE(bench.rom().be8(MOVE_COST_ROWS + 60 * 3 + 11, 0xFF));
        ASSERT_TRUE(bench.rom().pattern(CELL_ACTION_TABLE, 6 * 16, [](uint32_t i) { return i % 6 == 2 ? 1 : 0; }));
        ASSERT_TRUE(bench.rom().be8(SET_DOWN_TABLE + static_cast<uint32_t>(c.value), c.set_down));
        unit(0, c.kind_row + 1, 20, 3, 0x23, 0);
        cargo(0, {1, 0xFF, 2, 0xFF});
        ammo(0, {0, c.cargo_count, 0, 0});
        unit(1, 0, 0, 2, 0x12, 0);
        bench.ram32(CARGO_BYTE, unit_record(0) + unit::CARGO);
        bench.ram32(SECOND_UNIT, unit_record(1));
        messages.clear();
        frame = 0;
        // Direction 1 from an even row goes one row up: the cell's kind is kind_row.
        pads = {{0, 0x40}, {0, 0x10}};
        menu_choices.clear();
        menu_runs = 0;
        size_t before = bench.continued().size();
        bench.call(0x00C0F6);
        ASSERT_EQ(bench.continued().size(), before + 1);
        if (c.refused) {
            EXPECT_EQ(messages, std::vector<uint32_t>{0x0EF8A9});
            EXPECT_EQ(cell(1), 0u) << "not set down";
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_NE(cell(1), 0u);
        }
    }
}

TEST_F(Cargo, TheEndLeadsToTheWeaponChoiceNextToAnEnemy)
{
    for (uint8_t flags : {uint8_t(0x04), uint8_t(0xFB)}) {
        bench.ram8(FOG_BYTES + 10 * 64 + 20, flags);
        size_t before = bench.continued().size();
        bench.call(0x00C1B0);
        ASSERT_EQ(bench.continued().size(), before + 1);
        EXPECT_EQ(bench.continued().back(), flags & 4 ? "continued at $00D3BC" : "continued at $00C6AC");
        EXPECT_EQ(d(6) & 0xFFFF, 10u * 64 + 20);
        EXPECT_EQ(a(0), FOG_BYTES);
    }
    // The row byte is taken whole (a hidden mark moves the index), the column modulo 64.
    bench.ram16(unit_record(0), 0x8A54);
    bench.call(0x00C1B0);
    EXPECT_EQ(d(6) & 0xFFFF, (0x8Au * 64 + 0x14) & 0xFFFF);
}

TEST_F(Cargo, TheAbortRestoresTheFogOnlyInCursorStateZero)
{
    for (uint8_t state : {uint8_t(0), uint8_t(2)}) {
        trace.clear();
        // stand-in: the fog redraw is a screen, noted
        note(0x0126E4, "fog");
        bench.ram8(CURSOR_STATE, state);
        bench.call(0x00C1A0);
        EXPECT_EQ(count("fog"), state == 0 ? 1 : 0);
        EXPECT_EQ(bench.continued().back(), "continued at $00A638");
    }
}

TEST_F(Cargo, TheCellActionTableOrACargoWeaponAllowsTheUnload)
{
    struct Case {
        uint8_t column_nibble, cargo_count;
        bool allowed;
        uint32_t d0;
    } cases[] = {{2, 0, true, 6 * 4}, {1, 0, false, 6 * 4}, {1, 5, true, 1}};
    UnitType carrier;
    carrier.weapons = {0, 1, 0, 0};
    Weapon crane;
    crane.kind = WEAPON_KIND_CARGO;
    weapon(1, crane);
    for (const Case& c : cases) {
        carrier.boarding_column = c.column_nibble;
        uint16_t index = static_cast<uint16_t>(5 + (&c - cases));
        type(index, carrier);
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(index));
        bench.ram16(unit_record(0) + unit::TYPE, index);
        value_override = 4;
        ammo(0, {0, c.cargo_count, 0, 0});
        ASSERT_TRUE(bench.call(0x00C444));
        EXPECT_EQ(!zero(), c.allowed) << int(c.column_nibble) << " " << int(c.cargo_count);
        EXPECT_EQ(d(0), c.d0);
    }
}

TEST_F(Cargo, TheListHoldsTheUnitsAboardInSlotOrder)
{
    cargo(0, {0xFF, 3, 0xFF, 0x85});
    unit(3, 10, 20, 2, 0x12, 0);
    bench.ram16(0xFFEC00, 0x7777);
    m68k_regs.d[7] = 0x12340000;
    ASSERT_TRUE(bench.call(0x00C496));
    EXPECT_EQ(bench.peek16(0xFFEC00), 1);
    EXPECT_EQ(bench.peek16(0xFFEC02), 12);
    EXPECT_EQ(bench.peek32(0xFFEC04), unit_type_record(2));
    EXPECT_EQ(bench.peek32(0xFFEC08), unit_record(3));
    EXPECT_EQ(bench.peek32(0xFFEC0C), unit_record(0) + unit::CARGO + 1);
    EXPECT_EQ(bench.peek16(0xFFCD30), 1);
    EXPECT_EQ(bench.peek16(0xFFCD32), 1);
    EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x1B192414u);
    EXPECT_EQ(d(0), 0u);
    EXPECT_TRUE(zero());
}

TEST_F(Cargo, AUnitTakenFromAboardAndPutBackOnBackingOut)
{
    // The list chooses unit 2 (slot 2), its menu is backed out of, the list is backed out of.
    menu_choices = {0xFFEC10, 0, 0};
    ammo(0, {9, 9, 9, 9});
    uint8_t before[24];
    for (unsigned i = 0; i < 24; ++i)
        before[i] = bench.peek8(unit_record(0) + i);
    int menu_state = -1;
    uint8_t carrier_status_in_menu = 0;
    // stand-in: notes the state the menu is built in
    bench.stand_in(0x00AA2A, [&] {
        menu_state = m68k_read8(CURSOR_STATE);
        carrier_status_in_menu = m68k_read8(unit_record(0) + unit::STATUS);
    });
    bench.call(0x00C302);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $00A7CA");
    EXPECT_EQ(menu_state, 2);
    EXPECT_EQ(carrier_status_in_menu, 0x23) << "one unit still aboard";
    EXPECT_EQ(menu_runs, 3u);
    for (unsigned i = 0; i < 24; ++i)
        EXPECT_EQ(bench.peek8(unit_record(0) + i), before[i]) << "carrier byte " << i;
    EXPECT_EQ(bench.peek8(unit_record(2) + unit::STATUS), 0x12) << "aboard again";
    EXPECT_EQ(bench.peek32(CURRENT_UNIT), unit_record(0));
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(1));
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 0);
}

TEST_F(Cargo, TakingTheOnlyUnitAboardClearsTheCarriersBitAndAnItemGoesOn)
{
    cargo(0, {1, 0xFF, 0xFF, 0xFF});
    menu_choices = {0xFFEC04, 0xFFEC04};
    bench.call(0x00C302);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $00B000");
    EXPECT_EQ(bench.peek32(CURRENT_UNIT), unit_record(1));
    EXPECT_EQ(bench.peek32(SAVED_CARRIER), unit_record(0));
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS), 0x03);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::CARGO), 0x81);
    EXPECT_EQ(bench.peek8(CARRIER_COPY + unit::STATUS), 0x23);
    EXPECT_EQ(bench.peek8(CARRIER_COPY + unit::CARGO), 0x01);
    EXPECT_EQ(bench.peek8(unit_record(1) + unit::STATUS), 0x02);
    EXPECT_EQ(bench.peek8(UNIT_COPY + unit::STATUS), 0x12) << "the copy says aboard";
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 2);
    // The menu of the unit taken out: its items from the unit on a plain cell (bit 2 only, as the
    // type's +25 bit 4 and the unit's own cargo bit are clear), in a window of layout (3, 1).
    EXPECT_EQ(bench.peek32(MENU_ITEM_BITS), 0x04000000u);
    EXPECT_EQ(bench.peek16(MENU_WINDOW), 3);
    EXPECT_EQ(bench.peek16(MENU_WINDOW + 2), 1);
}

TEST_F(Cargo, AKind38CarrierKeepsItsUnitsAboardInWeather3And5)
{
    UnitType t;
    t.kind = 38;
    type(7, t);
    in_hand(0, 7);
    // continuation: the message stub goes on at the cursor states, which do not come back
    bench.continuation(0x00D1AE);
    for (uint8_t weather : {uint8_t(3), uint8_t(5), uint8_t(4)}) {
        size_t before = bench.continued().size();
        menu_runs = 0;
        bench.ram8(WEATHER_SHOWN, weather);
        bench.call(0x00C302);
        ASSERT_EQ(bench.continued().size(), before + 1);
        EXPECT_EQ(bench.continued().back(), weather == 4 ? "continued at $00A7CA" : "continued at $00D1AE");
        EXPECT_EQ(menu_runs, weather == 4 ? 1u : 0u);
    }
}


// The unload on the map's own cells and unit records: the real terrain lookup reads cell codes
// through the terrain pairs in the image, the real unit-under-cursor walk finds the unit standing
// there.
struct CargoOnTheMap : Cargo {
    CargoOnTheMap() { real_cells = true; }
};

TEST_F(CargoOnTheMap, AStandingUnitAndABarredTerrainRefuseTheirCells)
{
    // Code 5 is kind 12 (barred to the jeep's class 3) in ground condition 0; code 0 is kind 0.
    ASSERT_TRUE(bench.rom().bytes(TERRAIN_PAIRS + 12 * 5, {12, 0}));
    bench.ram8(GROUND_CONDITION, 0);
    uint16_t first = neighbour(10, 20, 1), second = neighbour(10, 20, 2), third = neighbour(10, 20, 3);
    unit(3, static_cast<uint8_t>(second >> 8), static_cast<uint8_t>(second), 2, 0x02, 0); // stands on direction 2
    bench.ram8(MAP_CELLS + (first >> 8) * 64u + (first & 0xFF), 5);                      // direction 1 barred
    // The first unit: A on direction 1 (barred); the choice starts again at direction 1, Right
    // for 7 frames to direction 2 (a unit there); again from direction 1, Right for 14 frames to
    // direction 3: set down. The list then backs out.
    menu_choices = {0xFFEC04};
    pads = {{0, 0x40}};
    for (int i = 0; i < 7; ++i)
        pads.push_back({0x08, 0});
    pads.push_back({0, 0x40});
    for (int i = 0; i < 14; ++i)
        pads.push_back({0x08, 0});
    pads.push_back({0, 0x40});
    bench.call(0x00C062);
    EXPECT_EQ(messages, (std::vector<uint32_t>{0x0EF8A9, 0x0EF894}));
    EXPECT_EQ(cell(1), third);
    EXPECT_EQ(cell(3), second) << "the standing unit stays";
}

} // namespace
