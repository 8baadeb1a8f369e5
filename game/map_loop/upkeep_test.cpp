// Army upkeep: the threat to the home cell, the per-turn marks, supply use and refill, and
// units lost for want of supply.
#include <cstdlib>

#include "game/map_loop/map_loop_test_support.h"
#include "game/map_view/map_view_routines.h"
#include "game/orders/orders_routines.h"
#include "game/unit_actions/unit_actions_routines.h"

namespace {

using namespace map_test;

constexpr uint32_t CAPTURE = 0x00B56A;
constexpr uint32_t CENTRE = 0x008FDE;
constexpr uint32_t MESSAGE = 0x00D1BC;
constexpr uint32_t UPKEEP_REMOVE_UNIT = 0x00E81C;

// The hex distance as its description gives it: doubled columns plus the row's low bit.
uint8_t hex_model(uint8_t c1, uint8_t r1, uint8_t c2, uint8_t r2)
{
    int a = (2 * c1 + (r1 & 1)) & 0xFF, b = (2 * c2 + (r2 & 1)) & 0xFF;
    int dr = std::abs(static_cast<int8_t>(r1 - r2)), dc = std::abs(static_cast<int8_t>(a - b));
    return static_cast<uint8_t>(dr >= dc ? dr : (dr + dc) / 2);
}

struct Upkeep : MapBench {
    int captures = 0;
    uint8_t capture_army = 0xEE;
    std::vector<std::string> messages;
    std::vector<uint32_t> removed;
    bool real_capture = false; // the real home-cell move on home sites in the image
    void SetUp() override
    {
        MapBench::SetUp();
        // The real hex distance and weapon pick: the threat count and the refill depend on them.
        ASSERT_TRUE(bench.use({register_system_routines, register_map_view_routines, register_unit_actions_routines,
                               register_map_loop_routines, register_orders_routines}));
        all_units_free();
        // Stand-ins stay: the home-cell capture is noted with its army (its own tests run it); the
        // unit removal redraws the panels and goes on at the map view; the centring and the
        // message (held for 90 frames) are screens checked for their order.
        if (!real_capture)
            bench.stand_in(CAPTURE, [this] {
                captures += 1;
                capture_army = m68k_read8(CAPTURE_ARMY);
                EXPECT_EQ(m68k_regs.d[0], 1u);
            });
        // The real weapon pick. Weapons 3, 4 and 6 are arms, 5 a reserve of supply: type 1
        // carries it in slot 2 (4 in stock in the cases below), type 2 in slot 1 (none in stock),
        // types 0 and 3 not at all.
        for (unsigned w = 3; w <= 6; ++w)
            ASSERT_TRUE(bench.rom().be8(weapon::TABLE + weapon::SIZE * w + weapon::KIND,
                                        w == 5 ? weapon::KIND_SUPPLY : static_cast<uint8_t>(0x10 + w)));
        const uint16_t slot_weapons[4][4] = {{3, 4, 6, 3}, {3, 4, 5, 6}, {3, 5, 4, 6}, {6, 4, 3, 3}};
        for (unsigned t = 0; t < 4; ++t)
            for (unsigned k = 0; k < 4; ++k)
                ASSERT_TRUE(bench.rom().be16(unit_type_record(t) + unit_type::WEAPONS + 2 * k, slot_weapons[t][k]));
        note(CENTRE, "centre");
        bench.stand_in(MESSAGE, [this] { messages.push_back(m68k_regs.a[0] == 0x0EFB36 ? "lost" : m68k_regs.a[0] == 0x0EFB45 ? "second" : "?"); });
        bench.stand_in(UPKEEP_REMOVE_UNIT, [this] {
            removed.push_back(m68k_read32(CURRENT_UNIT));
            m68k_write8(m68k_read32(CURRENT_UNIT), 0xFF);
        });
        // Types: 0 without per-turn supply use, 1-3 with it (reach 9: (9 + 1) / 2 = 5), full 20.
        for (unsigned t = 0; t < 4; ++t) {
            ASSERT_TRUE(bench.rom().be8(unit_type_record(t) + unit_type::REACH, t == 3 ? 255 : 9));
            ASSERT_TRUE(bench.rom().be8(unit_type_record(t) + unit_type::FULL_SUPPLY, 20));
            ASSERT_TRUE(bench.rom().be8(unit_type_record(t) + unit_type::FLAG_BITS, t == 0 ? 0x00 : 0x02));
        }
        army(2, army::CONTROL_PLAYER, 0x06, 10, 10, 0, 40, 8);
        current_army(2);
        bench.ram8(CURRENT_ARMY_NUMBER, 2);
    }
    uint8_t status(unsigned slot) const { return bench.peek8(unit_record(slot) + unit::STATUS); }
    uint8_t supply(unsigned slot) const { return bench.peek8(unit_record(slot) + unit::SUPPLY); }
    void cell(uint8_t row, uint8_t column, uint8_t code) { bench.ram8(MAP_CELLS + row * 64u + column, code); }
};

TEST_F(Upkeep, CrowdingEnemiesMayMoveTheHomeCell)
{
    struct Case {
        int near, far, friendly;
        uint16_t random;
        bool capture;
    } cases[] = {
        {5, 3, 4, 0, false}, {6, 0, 0, 0, true},   {6, 0, 0, 1, false}, {6, 2, 3, 10, true},
        {7, 0, 0, 1, true},  {7, 0, 0, 2, false},  {15, 0, 0, 9, true}, {14, 0, 0, 9, false},
        {20, 0, 0, 65535, true}, // 65535 mod 10 = 5 < 15
    };
    for (const Case& c : cases) {
        all_units_free();
        captures = 0;
        unsigned slot = 100;
        // Within 4 cells of the home cell (10, 10), at 5, and friendly ones at 0.
        const uint8_t near_cells[][2] = {{10, 10}, {10, 11}, {14, 10}, {6, 10}, {12, 12}, {8, 8}, {10, 14}, {10, 6}};
        for (int i = 0; i < c.near; ++i)
            unit(slot++, near_cells[i % 8][0], near_cells[i % 8][1], 0, 0, 0);
        for (int i = 0; i < c.far; ++i)
            unit(slot++, 15, 10, 0, 0, 3);
        for (int i = 0; i < c.friendly; ++i)
            unit(slot++, 10, 10, 0, 0, static_cast<uint8_t>(1 + (i & 1))); // armies 1 and 2 are friendly
        bench.ram16(RANDOM_HIGH, c.random);
        ASSERT_TRUE(bench.call(0x00899A));
        EXPECT_EQ(captures, c.capture ? 1 : 0) << c.near << " near, random " << c.random;
        if (c.capture) {
            EXPECT_EQ(capture_army, 2);
        }
    }
}

TEST_F(Upkeep, DistanceFiveIsNotCountedFourIs)
{
    ASSERT_EQ(hex_model(10, 10, 10, 15), 5);
    ASSERT_EQ(hex_model(10, 10, 10, 14), 4);
    for (int i = 0; i < 5; ++i)
        unit(100 + i, 10, 10, 0, 0, 0);
    unit(110, 15, 10, 0, 0, 0);
    ASSERT_TRUE(bench.call(0x00899A));
    EXPECT_EQ(captures, 0);
    unit(110, 14, 10, 0, 0, 0);
    ASSERT_TRUE(bench.call(0x00899A));
    EXPECT_EQ(captures, 1);
}

TEST_F(Upkeep, MarksClearedSupplySpentRefilledAndUnitsLost)
{
    cell(3, 3, 18 + 2); // the army's base
    cell(4, 4, 17);     // spares the per-turn use only
    cell(5, 5, 18 + 1); // another army's base
    struct Case {
        uint8_t row, column;
        uint16_t type;
        uint8_t status, supply;
        uint8_t after_row, after_status, after_supply;
        bool lost;
    } cases[] = {
        {0x82, 2, 0, 0xC5, 7, 0x02, 0x05, 7, false},   // no per-turn use: marks cleared only
        {0x02, 2, 3, 0x05, 3, 0x02, 0x05, 3, false},   // reach 255: (255 + 1) / 2 wraps to 0
        {0x02, 2, 3, 0x05, 0, 0xFF, 0x05, 0, true},    // ... and lost with nothing left
        {0x02, 2, 1, 0x05, 10, 0x02, 0x05, 20, false}, // spends 5, then refills 15 from slot 2
        {0x02, 2, 2, 0x05, 9, 0x02, 0x05, 4, false},   // spends 5; the reserve is empty
        {0x02, 2, 2, 0x05, 3, 0xFF, 0x05, 0, true},    // spends down to 0: lost
        {0x83, 3, 2, 0x05, 0, 0x03, 0x05, 0, false},   // at its base: no use, no loss
        {0x04, 4, 2, 0x05, 8, 0x04, 0x05, 8, false},   // on cell 17: no use
        {0x04, 4, 2, 0x05, 0, 0xFF, 0x05, 0, true},    // on cell 17: lost at 0
        {0x05, 5, 2, 0x05, 3, 0xFF, 0x05, 0, true},    // another army's base protects nothing
        {0x02, 2, 2, 0x15, 0, 0x02, 0x15, 0, false},   // aboard: no use, no loss
        {0x02, 2, 2, 0x85, 3, 0x02, 0x05, 3, false},   // acted this turn: no use
        {0x02, 2, 2, 0x85, 0, 0xFF, 0x05, 0, true},    // ... but still lost at 0
        {0x02, 2, 1, 0x85, 0, 0x02, 0x05, 15, false},  // refilled before the loss test
        {0x02, 2, 1, 0x05, 6, 0x02, 0x05, 16, false},  // spends 5 to 1, 19 below full: refilled
    };
    for (const Case& c : cases) {
        all_units_free();
        removed.clear();
        messages.clear();
        unit(40, c.row, c.column, c.type, c.status, 2, c.supply);
        bench.ram8(unit_record(40) + unit::AMMO + 2, 4);
        ASSERT_TRUE(bench.call(0x00899A));
        std::string what = "type " + std::to_string(c.type) + " status " + std::to_string(c.status) + " supply " +
                           std::to_string(c.supply) + " at " + std::to_string(c.row & 0x7F);
        EXPECT_EQ(bench.peek8(unit_record(40)), c.after_row) << what;
        EXPECT_EQ(status(40), c.after_status) << what;
        EXPECT_EQ(supply(40), c.after_supply) << what;
        EXPECT_EQ(removed.size(), c.lost ? 1u : 0u) << what;
        if (c.lost) {
            EXPECT_EQ(removed[0], unit_record(40));
        }
        bool refilled = c.after_supply > c.supply;
        EXPECT_EQ(bench.peek8(unit_record(40) + unit::AMMO + 2), refilled ? 3 : 4) << what;
    }
}

TEST_F(Upkeep, ALostUnitIsShownWithOneOrTwoMessagesBeforeItsRemoval)
{
    for (uint8_t bit5 : {uint8_t(0), uint8_t(0x20)}) {
        trace.clear();
        messages.clear();
        removed.clear();
        all_units_free();
        unit(41, 6, 6, 2, static_cast<uint8_t>(0x05 | bit5), 2, 0);
        ASSERT_TRUE(bench.call(0x00899A));
        EXPECT_EQ(joined(), "centre");
        EXPECT_EQ(messages, (bit5 ? std::vector<std::string>{"lost", "second"} : std::vector<std::string>{"lost"}));
        EXPECT_EQ(removed, std::vector<uint32_t>{unit_record(41)});
    }
}

TEST_F(Upkeep, FreeSlotsLoseOnlyTheServicedMarkAndEverySlotOfTheBlockIsWalked)
{
    for (unsigned s = 40; s < 48; ++s)
        unit(s, 0xFE + (s & 1), 0, 0, 0xC0, 2);
    unit(50, 0x81, 1, 0, 0xC0, 2); // past the block: untouched
    ASSERT_TRUE(bench.call(0x00899A));
    for (unsigned s = 40; s < 48; ++s) {
        EXPECT_EQ(status(s), 0x80) << "slot " << s;
        EXPECT_EQ(bench.peek8(unit_record(s)), 0xFE + (s & 1));
    }
    EXPECT_EQ(status(50), 0xC0);
    EXPECT_EQ(bench.peek32(CURRENT_UNIT), unit_record(47));
}

// Mend: an army whose block has no slots walks no record.
TEST_F(Upkeep, ABlockOfNoSlotsWalksNoRecord)
{
    army(2, army::CONTROL_PLAYER, 0x06, 10, 10, 0, 40, 0);
    for (unsigned s = 0; s < UNIT_COUNT; ++s)
        unit(s, 0x81, 1, 0, 0xC0, 5);
    bench.ram32(CURRENT_UNIT, 0x00C0FFEE);
    ASSERT_TRUE(bench.call(0x00899A));
    for (unsigned s = 0; s < UNIT_COUNT; ++s)
        ASSERT_EQ(status(s), 0xC0) << "slot " << s;
    EXPECT_EQ(bench.peek32(CURRENT_UNIT), 0x00C0FFEEu);
}


struct UpkeepMovesTheHome : Upkeep {
    UpkeepMovesTheHome() { real_capture = true; }
};

TEST_F(UpkeepMovesTheHome, SixEnemiesNearMoveTheHomeToTheNearestOtherHomeSite)
{
    // Cell code $42 is army 2's home kind (site byte $A2); home sites at row 10, columns 10 (the
    // present home), 13 (3 cells) and 17 (7 cells).
    ASSERT_TRUE(bench.rom().be8(map_ram::TERRAIN_SITE_TABLE + 0x42, 0xA2));
    bench.ram8(BOUND_COLUMN_MIN, 0);
    bench.ram8(BOUND_ROW_MIN, 0);
    bench.ram8(BOUND_COLUMN_MAX, 63);
    bench.ram8(BOUND_ROW_MAX, 63);
    cell(10, 10, 0x42);
    cell(10, 17, 0x42);
    cell(10, 13, 0x42);
    for (unsigned i = 0; i < 5; ++i)
        unit(100 + i, 10, 10, 0, 0, 0);
    bench.ram16(RANDOM_HIGH, 0);
    ASSERT_TRUE(bench.call(0x00899A));
    EXPECT_EQ(bench.peek8(army_record(2) + army::HOME_ROW), 10);
    EXPECT_EQ(bench.peek8(army_record(2) + army::HOME_COLUMN), 10) << "five enemies are no threat";
    unit(105, 10, 11, 0, 0, 0);
    ASSERT_TRUE(bench.call(0x00899A));
    EXPECT_EQ(bench.peek8(army_record(2) + army::HOME_ROW), 10);
    EXPECT_EQ(bench.peek8(army_record(2) + army::HOME_COLUMN), 13);
}

} // namespace
