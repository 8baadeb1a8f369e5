// The map start and the map loop: armies take their turns in number order, the player's army
// in the command loop and the computer's in the automatic turn, the stack level kept through
// many turns, and a timed-out map ending into the next map on the game fiber.
#include "game/map_loop/map_loop_test_support.h"
#include "game/map_view/map_view_routines.h"
#include "port/restart/restart_point.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"

namespace {

using namespace map_test;

constexpr uint32_t COMMAND_LOOP = 0x0086BE;
constexpr uint32_t AUTO_TURN = 0x019E7A;
constexpr uint32_t PRODUCTION_SCREEN = 0x0093FC;

int hook_answer_at_map_start(uint32_t pc) { return pc == 0x0085D4 ? 1 : 0; }

TEST_F(MapBench, MapStartResetsTheMapStateAndBuildsTheFirstTurn)
{
    // stand-ins: the tile load, the turn change, the screen set-up, the panel and the fog steps are screens noted in
    // order; the map loop does not come back
    for (const auto& [address, name] : std::vector<std::pair<uint32_t, std::string>>{
             {0x009D90, "tiles"}, {0x008C5A, "change"}, {0x009F38, "setup"}, {0x009A52, "panel"},
             {0x0126D2, "clear"}, {0x012776, "build"}, {0x0126E4, "apply"}})
        note(address, name);
    bench.continuation(0x00863E);
    army(0, 0);
    army(1, 2);
    bench.ram_fill(SITE_VALUES, 256, 7);
    bench.ram8(CURRENT_ARMY_NUMBER, 5);
    bench.call(0x0085D4);
    EXPECT_EQ(joined(), "tiles clear build apply change setup panel");
    ASSERT_EQ(bench.continued(), std::vector<std::string>{"continued at $00863E"});
    EXPECT_EQ(bench.peek32(FADE_RANGE), 63u);
    for (unsigned i = 0; i < 256; ++i)
        ASSERT_EQ(bench.peek8(SITE_VALUES + i), 100) << i;
    EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), 1);
    EXPECT_EQ(bench.peek8(ORIGIN_ROW), 1);
    EXPECT_EQ(bench.peek8(CURRENT_ARMY_NUMBER), 1) << "the first army in play";
    EXPECT_EQ(bench.peek32(CURRENT_ARMY), army_record(1));
    EXPECT_EQ(bench.vdp_reg(1), 0x34) << "display off";
}

TEST_F(MapBench, MapStartEndsAtOnceWhenTheHookSaysSo)
{
    static const uint32_t pcs[] = {0x0085D4};
    interp_set_hooks(pcs, 1, hook_answer_at_map_start);
    // stand-ins: the map's tile load, the production list, the end of the day and the reset are
    // screens and whole loops noted in order
    note(0x009D90, "tiles");
    bench.ram_fill(SITE_VALUES, 256, 7);
    ASSERT_TRUE(bench.call(0x0085D4));
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(bench.peek8(SITE_VALUES), 7);
    EXPECT_EQ(bench.peek32(FADE_RANGE), 0u);
}

TEST_F(MapBench, MapLoopShowsTheProductionScreenOnRequestOutsideTheEditMode)
{
    note(0x00989A, "list");
    note(PRODUCTION_SCREEN, "production");
    bench.continuation(0x008652);
    struct Case {
        uint8_t edit, request;
        const char* calls;
    } cases[] = {{0, 0, "list"}, {0, 1, "list production"}, {0, 2, "list production"}, {1, 1, "list"}, {2, 0, "list"}};
    for (const Case& c : cases) {
        trace.clear();
        bench.ram8(EDIT_MODE, c.edit);
        bench.ram8(PRODUCTION_REQUEST, c.request);
        bench.call(0x00863E);
        EXPECT_EQ(joined(), c.calls) << int(c.edit) << " " << int(c.request);
    }
}

// The loop with stand-ins around it: the turns it gives, until `turns` production screens have
// been shown (then the call chain is unwound).
struct Loop : MapBench {
    int turns = 0, stop_after = 0;
    std::vector<uint32_t> turn_a7, turn_level;
    std::function<void()> on_command;
    bool real_days = false; // the real end of the day instead of a stand-in
    void SetUp() override
    {
        MapBench::SetUp();
        ASSERT_TRUE(bench.use({register_system_routines, register_map_view_routines, register_map_loop_routines}));
        all_units_free();
        bench.ram8(DAYS_LEFT, 200);
        month_tables();
        // The screens and the turns stay stand-ins: the loop is checked for the turns it gives.
        for (const auto& [address, name] : std::vector<std::pair<uint32_t, std::string>>{
                 {0x009A52, "panel"}, {0x009F38, "setup"}, {0x00989A, "list"}, {0x0126D2, "clear"},
                 {0x012776, "build"}, {0x0126E4, "apply"}, {0x008542, "music"}, {0x008B1A, "screen"},
                 {0x008FB2, "centre"}, {0x00F6BC, "sites"}})
            bench.stand_in(address, nullptr);
        bench.stand_in(COMMAND_LOOP, [this] {
            record("cmd");
            if (on_command)
                on_command();
            else
                m68k_regs.d[0] = 1;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (m68k_regs.d[0] ? 0 : 0x04));
        });
        bench.stand_in(AUTO_TURN, [this] { record("auto"); });
        // stand-ins: the end of the day and the production screen are screens (real_days runs the day for real)
        if (!real_days)
            bench.stand_in(0x008D5E, [this] { trace.push_back("day"); });
        bench.stand_in(PRODUCTION_SCREEN, [this] {
            if (++turns == stop_after)
                *return_request = 1000;
        });
    }
    void record(const char* what)
    {
        trace.push_back(what + std::to_string(m68k_read8(CURRENT_ARMY_NUMBER)));
        turn_a7.push_back(m68k_regs.a[7]);
        turn_level.push_back(m68k_read32(MAP_LOOP_STACK));
    }
    void run(uint32_t entry, int n)
    {
        stop_after = n;
        bench.call(entry);
        *return_request = 0;
    }
};

TEST_F(Loop, EachArmyInNumberOrderByItsControlByte)
{
    army(0, army::CONTROL_PLAYER, 0, 0xFF, 0xFF, 0, 0, 1);
    army(1, army::CONTROL_OUT);
    army(2, army::CONTROL_COMPUTER, 0, 0xFF, 0xFF, 0, 2, 1);
    army(3, army::CONTROL_COMPUTER_SHOWN, 0, 0xFF, 0xFF, 0, 3, 1);
    for (unsigned n = 4; n < 8; ++n)
        army(n, army::CONTROL_OUT);
    current_army(0);
    run(0x008652, 7);
    EXPECT_EQ(joined(), "cmd0 auto2 auto3 day cmd0 auto2 auto3 day cmd0");
}

TEST_F(Loop, APlayerArmyThatTurnsComputerFinishesItsTurnAutomatically)
{
    army(0, army::CONTROL_PLAYER, 0, 0xFF, 0xFF, 0, 0, 1);
    army(1, army::CONTROL_PLAYER, 0, 0xFF, 0xFF, 0, 1, 1);
    for (unsigned n = 2; n < 8; ++n)
        army(n, army::CONTROL_OUT);
    current_army(0);
    // Army 0 becomes the computer's (D0 = 0, Z set), army 1 drops out (D0 = 1).
    on_command = [] {
        uint8_t n = m68k_read8(CURRENT_ARMY_NUMBER);
        m68k_write8(army_record(n) + army::CONTROL, n == 0 ? 2 : 0);
        m68k_regs.d[0] = n == 0 ? 0 : 1;
    };
    run(0x008652, 3);
    EXPECT_EQ(joined(), "cmd0 auto0 cmd1 day auto0 day");
}

TEST_F(Loop, TheEditModeRunsTheCommandLoopForEveryArmy)
{
    army(0, army::CONTROL_COMPUTER, 0, 0xFF, 0xFF, 0, 0, 1);
    army(1, army::CONTROL_COMPUTER_SHOWN, 0, 0xFF, 0xFF, 0, 1, 1);
    for (unsigned n = 2; n < 8; ++n)
        army(n, army::CONTROL_OUT);
    bench.ram8(EDIT_MODE, 2);
    current_army(0);
    run(0x008652, 2);
    EXPECT_EQ(joined(), "cmd0 cmd1 day");
}

TEST_F(Loop, ReenteredBodyRunsTheTurnChoiceWithoutTheTurnStart)
{
    army(0, army::CONTROL_PLAYER, 0, 0xFF, 0xFF, 0, 0, 1);
    for (unsigned n = 1; n < 8; ++n)
        army(n, army::CONTROL_OUT);
    current_army(0);
    bench.ram8(PRODUCTION_REQUEST, 1);
    bench.ram8(UNIT_CYCLE_POSITION, 9);
    bench.ram32(MAP_LOOP_STACK, 0x00ABCDEF);
    stop_after = 1;
    bench.call(0x008662);
    *return_request = 0;
    EXPECT_EQ(joined(), "cmd0 day");
    EXPECT_EQ(turn_level[0], 0x00ABCDEFu);
    EXPECT_EQ(bench.peek8(PRODUCTION_REQUEST), 1);
    EXPECT_EQ(bench.peek8(UNIT_CYCLE_POSITION), 9);
}

struct RealLoop : Loop {
    RealLoop() { real_days = true; }
};

// The real upkeep, rotation, end of day and turn change between the turns.
TEST_F(RealLoop, FiftyTurnsKeepTheStackLevel)
{
    for (unsigned n = 0; n < 8; ++n)
        army(n, n == 0 ? army::CONTROL_PLAYER : n == 3 || n == 6 ? army::CONTROL_COMPUTER : army::CONTROL_OUT, 1u << n,
             0xFF, 0xFF, 0, 8 * n, 8);
    current_army(0);
    bench.ram8(PRODUCTION_REQUEST, 1); // one production screen at the loop's entry, then one a turn
    run(0x00863E, 51);
    ASSERT_GE(turn_a7.size(), 50u);
    for (size_t i = 1; i < turn_a7.size(); ++i) {
        ASSERT_EQ(turn_a7[i], turn_a7[0]) << "turn " << i;
        ASSERT_EQ(turn_level[i], turn_level[0]) << "turn " << i;
    }
    EXPECT_EQ(turn_a7[0], turn_level[0] - 4) << "the turn's routine is called from the loop's level";
    EXPECT_EQ(bench.peek8(DAYS_LEFT), 200 - 50 / 3);
}

// On the game fiber behind the port's restartable entry: a map whose days run out ends through
// the restart point into the next map, whose loop runs at the same stack level.
struct OnTheFiber : MapBench {
    struct Turn {
        uint32_t a7, level;
        uint8_t map;
    };
    std::vector<Turn> turns;
    int loads = 0;
    void SetUp() override
    {
        MapBench::SetUp();
        glue_entries.game_entry = game_entry_restartable;
        bench.vblank_stand_in();
        month_tables();
        all_units_free();
        // stand-ins: the screens of the map start are not what the cases check; the reset goes straight into the map;
        // the command loop and the load are noted
        for (uint32_t a : {0x009D90u, 0x008C5Au, 0x009F38u, 0x009A52u, 0x00989Au, 0x0093FCu, 0x0126D2u, 0x012776u,
                           0x0126E4u, 0x00899Au, 0x00F6BCu, 0x00B730u, 0x0020ECu})
            bench.stand_in(a, nullptr);
        // The reset code: straight into the map.
        bench.stand_in(0x000224, [] {
            m68k_regs.a[7] = 0xFFFFFF00;
            korv_tail(0x0085D4, dispatch_slot<0x0085D4>());
        });
        bench.stand_in(COMMAND_LOOP, [this] {
            turns.push_back({m68k_regs.a[7], m68k_read32(MAP_LOOP_STACK), m68k_read8(MAP_TO_LOAD)});
            m68k_regs.d[0] = 1;
            m68k_regs.sr &= static_cast<uint16_t>(~0x04);
        });
        bench.stand_in(0x006488, [this] {
            loads += 1;
            m68k_write8(DAYS_LEFT, 2);
        });
        army(0, army::CONTROL_PLAYER);
        for (unsigned n = 1; n < 8; ++n)
            army(n, army::CONTROL_OUT);
        bench.ram8(DAYS_LEFT, 2);
        bench.ram8(TIMEOUT_OUTCOME, 3);
    }
    void TearDown() override
    {
        glue_entries_defaults();
        restart_point_disarm();
    }
};

TEST_F(OnTheFiber, ATimedOutMapEndsIntoTheNextMapAtTheSameStackLevel)
{
    uint32_t restarts = restart_point.restarts;
    bench.start(0);
    for (int i = 0; i < 40 && loads < 3; ++i)
        bench.run_frames(1);
    ASSERT_GE(loads, 3);
    EXPECT_EQ(restart_point.restarts - restarts, static_cast<uint32_t>(loads)) << "one restart for each map end";
    ASSERT_GE(turns.size(), 6u);
    for (const Turn& t : turns) {
        EXPECT_EQ(t.a7, turns[0].a7);
        EXPECT_EQ(t.level, turns[0].level);
    }
    EXPECT_EQ(turns.back().map, 3);
    EXPECT_EQ(bench.peek8(PRODUCTION_REQUEST), 0) << "cleared by the first turn of the new map";
}

} // namespace
