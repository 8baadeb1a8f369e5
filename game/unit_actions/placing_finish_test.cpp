// Placing a listed unit with its own cargo (and a cargo chain that loops), and the finish of an
// action with the player's break-in into a computer army's turn.
#include "game/testing/guest_bench.h"
#include "game/unit_actions/unit_actions_test_support.h"
#include "port/restart/restart_point.h"
#include "runtime/cpu/glue.h"
#include "runtime/fiber/game_fiber.h"

namespace {

using namespace ua_test;

struct Placing : UnitBench {
    uint32_t sight_type = 0, sight_cell = 0;
    void SetUp() override
    {
        UnitBench::SetUp();
        UnitType carrier;
        carrier.weapons = {0, 1, 0, 0};
        type(1, carrier);
        UnitType jeep;
        type(2, jeep);
        weapon(0, Weapon{});
        Weapon crane;
        crane.kind = WEAPON_KIND_CARGO;
        weapon(1, crane);
        army(3, army::CONTROL_PLAYER, 40);
        unit(40, 10, 20, 1, 0x25, 3); // the carrier, carrying
        unit(41, 10, 20, 2, 0x13, 3);
        unit(42, 10, 20, 2, 0x33, 3); // carries units itself
        unit(43, 10, 20, 2, 0x13, 3);
        unit(44, 10, 20, 2, 0x13, 3);
        cargo(40, {1, 2});
        cargo(42, {3});
        cargo(43, {4});
        in_hand(40, 1);
        // stand-ins: the redraws, the frame, the view and the panel are screens and frames; the command
        // menu and the map loop are where a break-in goes, noted as continuations
        note(0x01280A, "sight", [this] {
            sight_type = m68k_read32(CURRENT_UNIT_TYPE);
            sight_cell = (m68k_regs.d[2] << 8) | m68k_regs.d[1];
        });
        note(0x008FDE, "centre", [] { EXPECT_EQ(m68k_regs.a[0], unit_record(40)); });
        note(0x012DC0, "redraw");
    }
    void place(unsigned cargo_index, uint8_t column, uint8_t row)
    {
        bench.ram32(CARGO_BYTE, unit_record(40) + unit::CARGO + cargo_index);
        m68k_regs.d[1] = column;
        m68k_regs.d[2] = row;
        ASSERT_TRUE(bench.call(0x00C246));
    }
    uint8_t status(unsigned slot) { return bench.peek8(unit_record(slot) + unit::STATUS); }
    uint16_t cell(unsigned slot) { return bench.peek16(unit_record(slot)); }
};

TEST_F(Placing, OneOfTwoLeavesTheCarrierCarryingAndSpendsOneCargoUse)
{
    ammo(40, {5, 3});
    place(0, 21, 11);
    EXPECT_EQ(cell(41), 0x0B15);
    EXPECT_EQ(status(41), 0x83) << "off the carrier, acted";
    EXPECT_EQ(bench.peek8(unit_record(40) + unit::CARGO), 0x81);
    EXPECT_EQ(status(40), 0xA5) << "still carries, acted";
    EXPECT_EQ(bench.peek8(unit_record(40) + unit::AMMO + 1), 2);
    EXPECT_EQ(bench.peek8(unit_record(40) + unit::AMMO), 5);
    EXPECT_EQ(sight_type, unit_type_record(2));
    EXPECT_EQ(sight_cell, 0x0B15u);
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(1)) << "restored";
    EXPECT_EQ(joined(), "sight centre redraw");
}

TEST_F(Placing, TheLastUnitClearsTheCarriersBitAndBringsItsOwnCargoAtEveryDepth)
{
    cargo(40, {0x81, 2});
    place(1, 19, 9);
    EXPECT_EQ(cell(42), 0x0913);
    EXPECT_EQ(cell(43), 0x0913);
    EXPECT_EQ(cell(44), 0x0913);
    EXPECT_EQ(status(43), 0x13) << "still aboard";
    EXPECT_EQ(status(44), 0x13);
    EXPECT_EQ(status(40), 0x85) << "carries nothing, acted";
    EXPECT_EQ(bench.peek8(unit_record(40) + unit::AMMO + 1), 0) << "no count, nothing charged";
}

TEST_F(Placing, ALoopingCargoChainStopsAt256Records)
{
    // Mend: unit 43 carries 44 and 44 carries 43, so the walk from 42 goes round the loop; the
    // port stops it 256 records deep instead of recursing without end.
    cargo(44, {3});
    bench.ram8(unit_record(44) + unit::STATUS, 0x33);
    uint32_t a7 = m68k_regs.a[7] & 0xFFFFFF;
    place(1, 7, 8);
    EXPECT_EQ(m68k_regs.a[7] & 0xFFFFFF, a7);
    EXPECT_EQ(cell(43), 0x0807);
    EXPECT_EQ(cell(44), 0x0807);
    EXPECT_EQ(joined(), "sight centre redraw");
    // The deepest record nested: 256 activations of 12 bytes below the call's own return.
    uint32_t lowest = 0xFFFFFF;
    for (const Access& x : bench.log().entries())
        if (x.write() && x.address >= 0xFFE000 && x.address < a7)
            lowest = std::min(lowest, x.address);
    EXPECT_EQ(lowest, a7 - 4 - 4 - 12 * 256) << "the JSR's return, the walk's entry, 256 levels";
}

TEST_F(Placing, CargoFollowsTheUnitInHand)
{
    in_hand(42, 2);
    bench.ram16(unit_record(42), 0x0304);
    ASSERT_TRUE(bench.call_keeping(0x00C766, keeps("d6/d7/a0/a4")));
    EXPECT_EQ(cell(43), 0x0304);
    EXPECT_EQ(cell(44), 0x0304);
    EXPECT_EQ(a(0), unit_record(42));
    EXPECT_EQ(a(4), unit_record(40));
}

struct Finish : UnitBench {
    void SetUp() override
    {
        UnitBench::SetUp();
        UnitType t;
        t.move_points = 7;
        t.flags25 = 0x02;
        type(1, t);
        army(2, army::CONTROL_PLAYER, 0);
        unit(0, 5, 6, 1, 0x03, 2, 18);
        cargo(0, {1});
        unit(1, 0, 0, 1, 0x13, 2);
        in_hand(0, 1);
        bench.ram8(UNIT_COPY + unit::SUPPLY, 20);
        // stand-ins: the finish is checked by the order of its redraws; the screen reset runs a frame,
        // the command menu the menu engine's frames, and the map loop is the way out
        note(0x01280A, "sight");
        note(0x008FDE, "centre");
        note(0x00A0EE, "frame");
        note(0x009A52, "panel");
        note(0x0126E4, "fog");
        note(0x012DC0, "redraw");
        note(0x01405A, "frame_tick");
        note(0x00A138, "screen_reset", [] { m68k_write8(VBLANK_MODE, 1); });
        note(0x0100CA, "command_menu");
        bench.continuation(0x008662);
    }
};

TEST_F(Finish, SettlesTheUnitAndClearsTheCursorState)
{
    bench.ram8(CURSOR_STATE, 3);
    bench.ram8(MENU_CURSOR_ACTIVE, 1);
    bench.ram8(MOVER_ACTIVE, 1);
    ASSERT_TRUE(bench.call(0x00C6AC));
    EXPECT_EQ(joined(), "sight centre frame panel fog redraw frame_tick");
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::SUPPLY), 16) << "spent 2 of the minimum 4";
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS), 0x83);
    EXPECT_EQ(bench.peek16(unit_record(1)), 0x0506) << "cargo at the unit's cell";
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 0);
    EXPECT_EQ(bench.peek8(MENU_CURSOR_ACTIVE), 0);
    EXPECT_EQ(bench.peek8(MOVER_ACTIVE), 0);
    EXPECT_TRUE(bench.continued().empty());
}

TEST_F(Finish, AFreedSlotIsNotCentred)
{
    bench.ram8(unit_record(0), 0xFE);
    ASSERT_TRUE(bench.call(0x00C6B0));
    EXPECT_EQ(count("centre"), 0);
    EXPECT_EQ(count("panel"), 1);
    EXPECT_EQ(count("redraw"), 1);
}

TEST_F(Finish, MinimumChargeForATableOfSupplies)
{
    struct Case {
        uint8_t reach, flags, copy, supply, after;
    } cases[] = {
        {7, 2, 20, 18, 16}, {7, 2, 3, 3, 0},     {7, 2, 20, 16, 16}, {7, 2, 20, 17, 16},
        {7, 2, 20, 25, 25}, {7, 0, 20, 19, 19},  {255, 2, 20, 20, 20}, {8, 2, 4, 4, 0},
        {6, 2, 10, 9, 7},
    };
    for (const Case& c : cases) {
        UnitType t;
        t.move_points = c.reach;
        t.flags25 = c.flags;
        GuestBench fresh;
        ASSERT_TRUE(fresh.use({register_unit_actions_routines}));
        ASSERT_TRUE(fresh.rom().unit_type(1, t));
        fresh.ram32(CURRENT_UNIT, unit_record(0));
        fresh.ram32(CURRENT_UNIT_TYPE, unit_type_record(1));
        fresh.ram8(unit_record(0) + unit::SUPPLY, c.supply);
        fresh.ram8(UNIT_COPY + unit::SUPPLY, c.copy);
        ASSERT_TRUE(fresh.call_keeping(0x00C9C2, keeps("d5/d6/a4/a5/a6")));
        EXPECT_EQ(fresh.peek8(unit_record(0) + unit::SUPPLY), c.after)
            << int(c.reach) << " " << int(c.copy) << " " << int(c.supply);
    }
}

TEST_F(Finish, ThePadIsReadOnlyForAComputerArmyPlayedUnseen)
{
    struct Case {
        uint8_t control, held;
        bool breaks_in;
    } cases[] = {
        {army::CONTROL_PLAYER, 0x40, false}, {army::CONTROL_COMPUTER_SHOWN, 0x70, false},
        {army::CONTROL_COMPUTER, 0x80, false}, {army::CONTROL_COMPUTER, 0x0F, false},
        {army::CONTROL_COMPUTER, 0x10, true}, {army::CONTROL_COMPUTER, 0x20, true},
        {army::CONTROL_COMPUTER, 0xC0, true},
    };
    for (const Case& c : cases) {
        trace.clear();
        size_t before = bench.continued().size();
        bench.ram8(army_record(2) + army::CONTROL, c.control);
        bench.ram8(PAD1_HELD, c.held);
        bench.ram8(CURSOR_STATE, 2);
        bench.call(0x00C6B0);
        EXPECT_EQ(bench.continued().size() - before, c.breaks_in ? 1u : 0u) << int(c.control) << " " << int(c.held);
        EXPECT_EQ(count("command_menu"), c.breaks_in ? 1 : 0);
        EXPECT_EQ(bench.peek8(CURSOR_STATE), 0) << "the update clears it on either road";
    }
}

TEST_F(Finish, TheBreakInKeepsTheVblankModeAcrossTheScreenReset)
{
    bench.ram8(army_record(2) + army::CONTROL, army::CONTROL_COMPUTER);
    bench.ram8(PAD1_HELD, 0x40);
    uint32_t level = m68k_regs.a[7] - 0x100;
    bench.ram32(MAP_LOOP_STACK, level);
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        trace.clear();
        bench.ram8(CPU_TURN_DISPLAY, flag);
        bench.ram8(VBLANK_MODE, 0);
        uint32_t menu_a7 = 0;
        // stand-in: the command menu is a screen; the case notes its stack level
        note(0x0100CA, "command_menu", [&] { menu_a7 = m68k_regs.a[7]; });
        bench.call(0x00C6B0);
        EXPECT_EQ(count("screen_reset"), flag);
        EXPECT_EQ(bench.peek8(VBLANK_MODE), 0);
        EXPECT_EQ(menu_a7, level - 4) << "the menu is called at the map loop's level";
        EXPECT_EQ(m68k_regs.a[7], level);
    }
}

// On the game fiber behind the port's restartable entry: a computer army's turn whose units'
// finishes are broken into 100 times; each time the turn starts again at the same 68000 and
// native stack level.
struct BreakIn : Finish {
    struct Round {
        uint32_t a7;
        uintptr_t native;
    };
    std::vector<Round> rounds;
    void SetUp() override
    {
        Finish::SetUp();
        glue_entries.game_entry = game_entry_restartable;
        bench.vblank_stand_in();
        bench.ram8(army_record(2) + army::CONTROL, army::CONTROL_COMPUTER);
        bench.ram8(PAD1_HELD, 0x40);
        // stand-ins: the reset goes straight into the turn; the turn is the case's chain of calls
        bench.stand_in(0x000224, [] {
            m68k_regs.a[7] = 0xFFFFFF00;
            korv_tail(0x008662, dispatch_slot<0x008662>());
        });
        // The turn: the loop's stack level saved, a call chain below it, then a unit's finish.
        bench.stand_in(0x008662, [this] {
            volatile int marker = 0;
            rounds.push_back({m68k_regs.a[7], reinterpret_cast<uintptr_t>(&marker)});
            if (rounds.size() > 100) {
                for (;;)
                    korv_idle_poll_yield();
            }
            m68k_write32(MAP_LOOP_STACK, m68k_regs.a[7]);
            m68k_regs.a[7] -= 0x30;
            korv_jsr(0x019E80, 0x00C6B0, 0x019E84, 18, dispatch_slot<0x00C6B0>());
        });
    }
    void TearDown() override
    {
        glue_entries_defaults();
        restart_point_disarm();
    }
};

TEST_F(BreakIn, RepeatedAHundredTimesWithoutStackGrowth)
{
    uint32_t restarts = restart_point.restarts;
    bench.start(0);
    for (int i = 0; i < 20 && rounds.size() <= 100; ++i)
        bench.run_frames(1);
    ASSERT_EQ(rounds.size(), 101u);
    EXPECT_EQ(restart_point.restarts - restarts, 100u);
    // The first turn is entered from the reset's path, the others from the restart point: the
    // native level is the same from the first restart on.
    for (size_t i = 1; i < rounds.size(); ++i) {
        ASSERT_EQ(rounds[i].a7, rounds[0].a7) << "round " << i;
        ASSERT_EQ(rounds[i].native, rounds[1].native) << "the native stack grew by round " << i;
    }
    EXPECT_EQ(count("command_menu"), 100);
}

} // namespace
