// The computer army's turn: the driver, the standing orders, the capture, attack, supply and
// construction passes and the unloading choice, on the bench against synthetic tables and a
// 16 x 16 map.
#include <array>
#include <memory>
#include <cstdio>

#include "game/kit/layout.h"
#include "game/testing/diff_harness.h"
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/driver_routines.h"
#include "game/cpu_turn/reference_programs.h"

namespace {

using namespace cpu_turn_test;

// The driver's fifty callees in table order.
struct Callee {
    uint32_t address;
    const char* name;
};
constexpr Callee DRIVER_CALLS[50] = {
    {0x01EA02, "remove"}, {0x009EE4, "text"}, {0x0126E4, "visibility"}, {0x01159C, "replenish"},
    {0x00EE48, "service"}, {0x01E706, "prepass"}, {0x020462, "nearest"}, {0x022BD2, "base_reach"},
    {0x01EC1C, "p1ec1c"}, {0x01E53E, "p1e53e"}, {0x01DE92, "resupply"}, {0x01BF56, "construct"},
    {0x01C94A, "weapon"}, {0x01C62A, "p1c62a"}, {0x01B5BC, "attack_unit"}, {0x01D746, "p1d746"},
    {0x01A02E, "capture"}, {0x01B898, "supply"}, {0x01D908, "p1d908"}, {0x01ABE6, "attack_best"},
    {0x01ABE6, "attack_best"}, {0x01B5BC, "attack_unit"}, {0x01A02E, "capture"}, {0x019FC8, "capture_t"},
    {0x01B136, "board"}, {0x01B3B8, "pickup"}, {0x01CE2C, "p1ce2c"}, {0x01CAB6, "p1cab6"},
    {0x01C40E, "battle"}, {0x01E53E, "p1e53e"}, {0x01BF56, "construct"}, {0x01C94A, "weapon"},
    {0x01C62A, "p1c62a"}, {0x01A02E, "capture"}, {0x019FC8, "capture_t"}, {0x01B898, "supply"},
    {0x01E48C, "p1e48c"}, {0x01DA42, "p1da42"}, {0x01ABE6, "attack_best"}, {0x01ABE6, "attack_best"},
    {0x01B3B8, "pickup"}, {0x01CE2C, "p1ce2c"}, {0x01D43A, "unload"}, {0x01CAB6, "p1cab6"},
    {0x01E7E8, "p1e7e8"}, {0x0207EE, "production"}, {0x01B136, "board"}, {0x01B136, "board"},
    {0x0207EE, "production"}, {0x020558, "clear22"},
};

// The return address each call pushes: the next JSR site, or the byte write after it.
constexpr uint32_t DRIVER_RETURNS[50] = {
    0x019EB2, 0x019EBE, 0x019EC4, 0x019ECA, 0x019ED0, 0x019ED4, 0x019ED8, 0x019EDE, 0x019EEA, 0x019EEE,
    0x019EF2, 0x019EF6, 0x019EFA, 0x019EFE, 0x019F02, 0x019F06, 0x019F0A, 0x019F0E, 0x019F12, 0x019F1E,
    0x019F2A, 0x019F2E, 0x019F32, 0x019F36, 0x019F3A, 0x019F3E, 0x019F42, 0x019F46, 0x019F4A, 0x019F56,
    0x019F5A, 0x019F5E, 0x019F62, 0x019F66, 0x019F6A, 0x019F6E, 0x019F72, 0x019F76, 0x019F82, 0x019F8E,
    0x019F92, 0x019F96, 0x019F9A, 0x019F9E, 0x019FA2, 0x019FA6, 0x019FB2, 0x019FBE, 0x019FC2, 0x019FC6,
};

struct Driver : TurnBench {
    std::vector<std::string> modes;    // "$FF0808/$FF085C" at each call
    std::vector<uint32_t> returns;     // the return address on the stack at each call
    int stop_at = 0;                   // raise a return request in this call (1-50)
    int calls = 0;
    bool real_text = false;            // the real text routine runs at call 2

    void SetUp() override
    {
        TurnBench::SetUp();
        ASSERT_TRUE(bench.use({register_game_routines}));
        for (const Callee& c : DRIVER_CALLS)
            if (!real_text || c.address != 0x009EE4)
                note(c.address, c.name, [this] {
                char m[8];
                std::snprintf(m, sizeof m, "%d/%d", bench.peek8(AI_PASS_VARIANT), bench.peek8(AI_SCORING_MODE));
                modes.emplace_back(m);
                returns.push_back(m68k_read32(m68k_regs.a[7]) & 0xFFFFFF);
                calls += 1;
                if (calls == stop_at)
                    *return_request = 1;
            });
        army(3, 10, 4, 0x09, army::CONTROL_COMPUTER, 12, 7);
        bench.ram32(CURRENT_ARMY, army_record(3));
        bench.ram8(CURRENT_ARMY_NUMBER, 3);
        bench.ram8(AI_PASS_VARIANT, 7);
        bench.ram8(AI_SCORING_MODE, 7);
    }
    void run()
    {
        ASSERT_TRUE(bench.call(0x019E7A));
    }
};

TEST_F(Driver, FiftyCallsInTableOrderWithTheModeBytesAtEach)
{
    run();
    ASSERT_EQ(trace.size(), 50u);
    for (size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(trace[i], DRIVER_CALLS[i].name) << "call " << i + 1;
        EXPECT_EQ(returns[i], DRIVER_RETURNS[i]) << "call " << i + 1;
    }
    // Calls 1-8 see what earlier code left (7/7 here); then the eight byte writes.
    for (size_t i = 0; i < 50; ++i) {
        int n = static_cast<int>(i) + 1;
        std::string want = n <= 8 ? "7/7" : n <= 19 ? "0/7" : n == 20 ? "0/0" : n <= 29 ? "0/1" : n <= 38 ? "1/1"
                         : n == 39 ? "1/0" : n <= 46 ? "1/1" : n == 47 ? "0/1" : "1/1";
        EXPECT_EQ(modes[i], want) << "call " << n;
    }
    EXPECT_EQ(bench.peek8(AI_ARMY), 3);
    EXPECT_EQ(bench.peek8(AI_HOME_ROW), 12);
    EXPECT_EQ(bench.peek8(AI_HOME_COLUMN), 7);
    EXPECT_EQ(bench.peek32(AI_FIRST_UNIT), unit_record(10));
    EXPECT_EQ(bench.peek8(AI_SLOT_COUNT), 4);
    EXPECT_EQ(bench.peek8(AI_ALLIANCE), 0x09);
}

TEST_F(Driver, TheArmyIsCopiedOnceAtTheStart)
{
    army(5, 40, 9, 0x20, army::CONTROL_COMPUTER, 30, 31);
    note(0x01EA02, "remove", [this] {
        bench.ram32(CURRENT_ARMY, army_record(5));
        bench.ram8(CURRENT_ARMY_NUMBER, 5);
    });
    run();
    EXPECT_EQ(trace.size(), 50u);
    EXPECT_EQ(bench.peek8(AI_ARMY), 3);
    EXPECT_EQ(bench.peek8(AI_HOME_ROW), 12);
    EXPECT_EQ(bench.peek32(AI_FIRST_UNIT), unit_record(10));
    EXPECT_EQ(bench.peek8(AI_SLOT_COUNT), 4);
}

TEST_F(Driver, AReturnRequestEndsTheListInThatCall)
{
    for (int k : {1, 19, 49}) {
        trace.clear();
        calls = 0;
        stop_at = k;
        bench.call(0x019E7A);
        *return_request = 0;
        EXPECT_EQ(trace.size(), static_cast<size_t>(k)) << "request in call " << k;
        EXPECT_EQ(count("clear22"), 0) << k;
    }
}

struct DriverText : Driver {
    void SetUp() override
    {
        real_text = true;
        Driver::SetUp();
    }
};

TEST_F(DriverText, TheOpeningLineOnlyWhileTheTurnIsNotShown)
{
    // The real text routine: its glyph printer and frame wait noted.
    note(0x008166, "print", [this] { trace.back() += m68k_regs.a[0] == 0x0EF28B ? "(0EF28B)" : "(?)"; });
    note(0x005AC6, "wait");
    for (int shown : {1, 0}) {
        trace.clear();
        bench.ram8(CPU_TURN_DISPLAY, static_cast<uint8_t>(shown));
        run();
        ASSERT_GE(trace.size(), 3u);
        if (shown)
            EXPECT_EQ(trace[0] + " " + trace[1] + " " + trace[2] + " " + trace[3], "remove print(0EF28B) wait visibility");
        else
            EXPECT_EQ(trace[0] + " " + trace[1], "remove visibility");
        EXPECT_EQ(count("print(0EF28B)"), shown);
        EXPECT_EQ(count("wait"), shown);
    }
}

} // namespace

namespace {

TEST_F(Driver, TheDriverFillsItsAddressesWithEachCallAtItsSite)
{
    kit::LayoutRecorder rec(0x019E7A);
    run();
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x019E7A, 0x019FC8), "");
    std::vector<kit::LayoutCall> made = rec.calls_from(0x019E7A, 0x019FC8);
    ASSERT_EQ(made.size(), 50u);
    for (size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(made[i].target, DRIVER_CALLS[i].address) << i + 1;
        EXPECT_EQ(made[i].return_address, DRIVER_RETURNS[i]) << i + 1;
    }
}

TEST_F(Driver, ExitContract)
{
    // The callees return at once here; the driver itself leaves A0 at the text and the rest.
    EXPECT_TRUE(bench.call_keeping(0x019E7A, keeping("a0", "")));
}

} // namespace

// ---- The standing orders.
namespace {

constexpr uint32_t STANDING_ORDERS_RUN = 0x011428;
constexpr uint32_t SERVICE_FULL = 0xFFCDB8;

// The turn's routines run for real.
struct TurnRoutines : TurnBench {
};

struct StandingOrders : TurnRoutines {
    void SetUp() override
    {
        TurnRoutines::SetUp();
        square_map(16, 4);
        army(0, 0, 3, 0x01, army::CONTROL_PLAYER);
        turn_of(0);
        note(0x009F38, "setup");
        note(0x00909C, "show_cell", [this] { trace.back() += "(" + std::to_string(d(2)) + "," + std::to_string(d(1)) + ")"; });
        note(0x00869A, "fanfare");
    }
};

TEST_F(StandingOrders, ThePhasesRunInTheirOrderWhateverTheBitNumbers)
{
    note(0x01159C, "replenish");
    note(0x011652, "move");
    note(0x011518, "capture");
    note(0x011498, "build");
    bench.ram8(ORIGIN_ROW, 10);
    bench.ram8(CURSOR_ROW, 3);
    bench.ram8(ORIGIN_COLUMN, 20);
    bench.ram8(CURSOR_COLUMN, 5);
    struct Case {
        uint8_t bits;
        const char* phases;
    } cases[] = {
        {0x0F, "replenish move capture build "},
        {0x00, ""},
        {0x09, "move build "},
        {0xF4, "capture "},
    };
    for (const Case& c : cases) {
        trace.clear();
        bench.ram8(0xFFD148, 1);
        bench.ram8(army_record(0) + army::STANDING_ORDERS, c.bits);
        ASSERT_TRUE(bench.call(STANDING_ORDERS_RUN));
        EXPECT_EQ(joined(), std::string("setup ") + c.phases + "show_cell(13,25) fanfare") << int(c.bits);
        EXPECT_EQ(bench.peek8(0xFFD148), 0);
    }
}

TEST_F(StandingOrders, APhaseThatChangesTheBitsChangesTheLaterTests)
{
    note(0x01159C, "replenish", [this] { bench.ram8(army_record(0) + army::STANDING_ORDERS, 0x08); });
    note(0x011652, "move");
    note(0x011498, "build");
    bench.ram8(army_record(0) + army::STANDING_ORDERS, 0x03);
    ASSERT_TRUE(bench.call(STANDING_ORDERS_RUN));
    EXPECT_EQ(joined(), "setup replenish build show_cell(0,0) fanfare");
}

TEST_F(StandingOrders, ThePauseIsThirtyFrameSteps)
{
    note(0x01405A, "f");
    m68k_regs.d[7] = 0x12345678;
    ASSERT_TRUE(bench.call_keeping(0x011644, keeping("d7")));
    EXPECT_EQ(count("f"), 30);
    EXPECT_EQ(d(7), 0x0000FFFFu);
}

struct Replenish : StandingOrders {
    uint8_t refill = 0;      // what the service adds to the supply
    uint8_t full = 1;        // $FFCDB8 after the service
    bool servable = true;
    void SetUp() override
    {
        StandingOrders::SetUp();
        type(1, 5);
        note(0x00E686, "level", [this] {
            m68k_regs.d[0] = servable ? 2 : 0;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (servable ? 0 : 0x04));
        });
        note(0x00E3C2, "serve", [this] {
            uint32_t u = m68k_read32(CURRENT_UNIT) & 0xFFFFFF;
            m68k_write8(u + unit::SUPPLY, static_cast<uint8_t>(m68k_read8(u + unit::SUPPLY) + refill));
            m68k_write8(SERVICE_FULL, full);
        });
        note(0x009090, "view");
        note(0x00C7B4, "panel", [this] { trace.back() += m68k_read32(CURRENT_UNIT) == 0xFFD000 ? "(before)" : "(after)"; });
        note(0x00A0EE, "frame");
        note(0x01405A, "f");
    }
    std::string run_and_join()
    {
        trace.clear();
        EXPECT_TRUE(bench.call(0x01159C));
        std::string out;
        int frames = 0;
        for (const std::string& t : trace)
            if (t == "f")
                frames += 1;
            else
                out += (out.empty() ? "" : " ") + t;
        return out + " frames=" + std::to_string(frames);
    }
};

TEST_F(Replenish, AChangedUnitIsShownTwiceAndMarkedOnlyWhenServedInFull)
{
    unit(0, 2, 2, 1, 0, 0x05, 10);
    refill = 5;
    full = 0;
    EXPECT_EQ(run_and_join(), "level serve view panel(before) panel(after) frame frames=60");
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS) & 0x40, 0) << "cut short by the funds: no served mark";
    // Served again by a later call in the same turn, now in full.
    full = 1;
    EXPECT_EQ(run_and_join(), "level serve view panel(before) panel(after) frame frames=60");
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS) & 0x40, 0x40);
    // Marked: not served again.
    EXPECT_EQ(run_and_join(), " frames=0");
}

TEST_F(Replenish, NoChangeNoRefusalNoMark)
{
    unit(0, 2, 2, 1, 0, 0x05, 10);
    refill = 0;
    EXPECT_EQ(run_and_join(), "level serve frames=0");
    servable = false;
    EXPECT_EQ(run_and_join(), "level frames=0");
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS) & 0x40, 0);
}

TEST_F(Replenish, FreeAndActedSlotsAreSkippedAndAnArmyWithoutSlotsWalksNone)
{
    refill = 1;
    unit(1, 3, 3, 1, 0, 0x85, 10); // acted
    unit(2, 4, 4, 1, 0, 0x15, 10); // aboard: the supply level decides
    EXPECT_EQ(run_and_join(), "level serve view panel(before) panel(after) frame frames=60");
    // Slot count 0: no record walked (a 16-bit count of $FFFF would walk 65,536).
    bench.ram8(army_record(0) + army::SLOT_COUNT, 0);
    unit(0, 2, 2, 1, 0, 0x05, 10);
    EXPECT_EQ(run_and_join(), " frames=0");
}

TEST_F(StandingOrders, BuildOnOwnCellsOfTheTwoKinds)
{
    type(1, 5);
    note(0x00D060, "pick", [] { m68k_regs.d[0] = 0; });
    note(0x00CA90, "context");
    note(0x009090, "view");
    note(0x00BF66, "build");
    note(0x009A52, "panel");
    bench.ram8(CURRENT_ARMY_NUMBER, 2);
    struct Case {
        uint8_t code;
        bool builds;
    } cases[] = {{9 + 2, true}, {26 + 2, true}, {9 + 3, false}, {26 + 1, false}, {4, false}};
    for (const Case& c : cases) {
        trace.clear();
        bench.ram8(army_record(0) + army::SLOT_COUNT, 1);
        unit(0, 2, 2, 1, 0);
        terrain(2, 2, c.code);
        bench.ram16(COMBAT_SLOT, 0x1234);
        ASSERT_TRUE(bench.call(0x011498));
        EXPECT_EQ(joined(), c.builds ? "pick context view build panel" : "pick") << int(c.code);
        EXPECT_EQ(bench.peek16(COMBAT_SLOT), 0);
    }
    // A carried unit never builds.
    trace.clear();
    unit(0, 2, 2, 1, 0, 0x15);
    terrain(2, 2, 9 + 2);
    ASSERT_TRUE(bench.call(0x011498));
    EXPECT_EQ(joined(), "");
}

TEST_F(StandingOrders, CaptureOnlyWithTheCaptureFlagAndAHostileCell)
{
    type(1, 5, 1, 1, 0x01);
    type(2, 5);
    note(0x00B83A, "owner", [this] {
        trace.back() += "(" + std::to_string((m68k_regs.a[0] & 0xFFFFFF) - MAP_CELLS) + ")";
        m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr & ~0x04); // hostile
    });
    note(0x00CA90, "context");
    note(0x009090, "view");
    note(0x00B3FA, "resolve");
    note(0x009A52, "panel");
    bench.ram8(army_record(0) + army::SLOT_COUNT, 3);
    unit(0, 3, 7, 1, 0);
    unit(1, 4, 4, 2, 0);       // no capture flag
    unit(2, 5, 5, 1, 0, 0x15); // aboard
    ASSERT_TRUE(bench.call(0x011518));
    EXPECT_EQ(joined(), "owner(199) context view resolve panel");
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(2)) << "the last type looked up";
}

// The move phase over the real reach and path trace; the shown move and the action's end noted.
struct MovePhase : StandingOrders {
    void SetUp() override
    {
        StandingOrders::SetUp();
        ASSERT_TRUE(bench.rom().words(0x00AE10, path_offsets())); // the path trace's neighbour steps
        type(1, 3, 1);
        note(0x00AB34, "move", [this] { trace.back() += "(" + std::to_string(d(2)) + "," + std::to_string(d(1)) + ")"; });
        note(0x00C6B0, "finish");
        note(0x009A52, "panel");
        bench.ram8(army_record(0) + army::SLOT_COUNT, 1);
    }
    void order(unsigned slot, int row, int column)
    {
        bench.ram16(unit_record(slot) + unit::DESTINATION, static_cast<uint16_t>(0x1000 | cell(row, column)));
    }
};

TEST_F(MovePhase, ADestinationWithinReachIsReachedAndTheOrderCleared)
{
    unit(0, 5, 5, 1, 0, 0x05, 20);
    order(0, 5, 7);
    ASSERT_TRUE(bench.call(0x011652));
    EXPECT_EQ(joined(), "move(5,7) finish setup panel");
    EXPECT_EQ(destination_of(0), cell(5, 7));
}

TEST_F(MovePhase, AFarDestinationStopsShortAndKeepsTheOrder)
{
    unit(0, 5, 2, 1, 0, 0x05, 20);
    order(0, 5, 12);
    ASSERT_TRUE(bench.call(0x011652));
    EXPECT_EQ(joined(), "move(5,5) finish setup panel");
    EXPECT_EQ(destination_of(0), 0x1000 | cell(5, 12));
}

TEST_F(MovePhase, SupplyCapsTheReachAndZeroSupplyMovesOnTheSpot)
{
    unit(0, 5, 2, 1, 0, 0x05, 1);
    order(0, 5, 12);
    ASSERT_TRUE(bench.call(0x011652));
    EXPECT_EQ(joined(), "move(5,3) finish setup panel");
    trace.clear();
    unit(0, 5, 2, 1, 0, 0x05, 0);
    order(0, 5, 12);
    ASSERT_TRUE(bench.call(0x011652));
    EXPECT_EQ(joined(), "move(5,2) finish setup panel");
}

TEST_F(MovePhase, ADestinationThePathReachCannotGetToMakesNoMove)
{
    unit(0, 5, 2, 1, 0, 0x05, 20);
    order(0, 40, 40); // off the 16 x 16 ground: walls all the way
    ASSERT_TRUE(bench.call(0x011652));
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(destination_of(0), 0x1000 | cell(40, 40));
}

TEST_F(MovePhase, UnitsWithoutAnOrderCarriedOrActedAreNotTouched)
{
    bench.ram8(army_record(0) + army::SLOT_COUNT, 3);
    unit(0, 5, 2, 1, 0, 0x05, 20);
    unit(1, 6, 2, 1, 0, 0x15, 20);
    order(1, 6, 5);
    unit(2, 7, 2, 1, 0, 0x85, 20);
    order(2, 7, 5);
    ASSERT_TRUE(bench.call(0x011652));
    EXPECT_EQ(joined(), "");
}

} // namespace

// ---- The capture passes.
namespace {

constexpr uint32_t CAPTURE_EVALUATE = 0x01A080;
constexpr uint32_t COVERED_TEST = 0x01A23A;

// Ground of code 4 (feature 0, no site); sites on codes 1-3 with the terrain classes given.
struct Capture : TurnRoutines {
    void SetUp() override
    {
        TurnRoutines::SetUp();
        square_map(16, 4);
        type(1, 10, 1, 1, 0x01); // captures
        type(2, 10, 1, 1, 0x00);
        army(0, 0, 3, 0x01, army::CONTROL_COMPUTER, 5, 25);
        army(2, 10, 1, 0x05);
        turn_of(0);
        bench.ram8(AI_ENEMY_ROW, 60);
        bench.ram8(AI_ENEMY_COLUMN, 60);
        bench.ram8(AI_PASS_VARIANT, 0);
    }
    void classes(uint8_t plain, uint8_t rough, uint8_t hill)
    {
        ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0xFF, plain, rough, hill}));
    }
    // The unit in `slot` evaluates as the acting unit with slot index `index`.
    void evaluate(unsigned slot, unsigned index, uint8_t allowance)
    {
        acting(slot, 1, index);
        bench.ram8(AI_ALLOWANCE, allowance);
        ASSERT_TRUE(bench.call(CAPTURE_EVALUATE));
    }
    uint8_t score(int row, int column) const { return bench.peek8(SCORE_MAP + cell(row, column)); }
};

TEST_F(Capture, TheWorkedScoreForAnEvenAndAnOddSlot)
{
    classes(0xFF, 0xFF, 0x31);
    terrain(5, 5, HILL); // distance 7 from the unit, 20 from home
    unit(0, 5, 12, 1, 0);
    unit(1, 5, 12, 1, 0);
    evaluate(0, 0, 10);
    EXPECT_EQ(score(5, 5), 192);
    evaluate(1, 1, 10);
    EXPECT_EQ(score(5, 5), 179);
    EXPECT_EQ(bench.peek8(0xFF08F0), 5);
    EXPECT_EQ(bench.peek8(0xFF08F1), 12);
}

TEST_F(Capture, OwnAndAlliedSitesAreNoTargetsAHolderOf8To15Is)
{
    classes(0x21, 0x01, 0x91); // army 2 (allied: masks share bit 0), own, holder 9
    terrain(4, 5, PLAIN);
    terrain(6, 5, ROUGH);
    terrain(5, 5, HILL);
    unit(0, 5, 12, 1, 0);
    evaluate(0, 0, 10);
    EXPECT_EQ(score(4, 5), 0);
    EXPECT_EQ(score(6, 5), 0);
    EXPECT_EQ(score(5, 5), 192);
}

TEST_F(Capture, ClassZeroScoresBonus3AtAnyDistanceWithoutTheCoveredTest)
{
    classes(0xFF, 0xFF, 0x30);
    terrain(5, 5, HILL);
    unit(0, 5, 12, 1, 0);
    ASSERT_TRUE(bench.count_calls(COVERED_TEST));
    evaluate(0, 0, 2);
    EXPECT_EQ(score(5, 5), 194);
    EXPECT_EQ(bench.calls(COVERED_TEST), 0);
}

TEST_F(Capture, ADistanceEqualToTheReachPointsGoesThroughTheCoveredTest)
{
    classes(0xFF, 0xFF, 0x31);
    terrain(5, 5, HILL);
    unit(0, 5, 12, 1, 0);
    ASSERT_TRUE(bench.count_calls(COVERED_TEST));
    evaluate(0, 0, 8); // 7 below 8: scored at once
    EXPECT_EQ(bench.calls(COVERED_TEST), 0);
    EXPECT_EQ(score(5, 5), 192);
    evaluate(0, 0, 7); // 7: the covered test, which answers 0 in the first variant
    EXPECT_EQ(bench.calls(COVERED_TEST), 1);
    EXPECT_EQ(score(5, 5), 192);
}

TEST_F(Capture, ASiteAnotherCapturerReachesIsCovered)
{
    classes(0xFF, 0xFF, 0x31);
    terrain(5, 5, HILL);
    unit(0, 5, 12, 1, 0);
    bench.ram8(AI_PASS_VARIANT, 1);
    struct Case {
        uint16_t type;
        uint8_t status;
        int column;
        uint8_t want;
    } cases[] = {
        {1, 0x05, 3, 0},   // a capturer two cells away covers it
        {1, 0x15, 3, 192}, // aboard: never covers
        {2, 0x05, 3, 192}, // no capture flag
        {1, 0x05, 13, 192}, // eight cells away: beyond the 6-point reach
    };
    for (const Case& c : cases) {
        unit(1, 5, static_cast<uint8_t>(c.column), c.type, 0, c.status);
        evaluate(0, 0, 7);
        EXPECT_EQ(score(5, 5), c.want) << c.type << " " << int(c.status) << " " << c.column;
    }
    // Near the enemy base (distance 5) a site is never covered; at 6 it is.
    unit(1, 5, 3, 1, 0);
    bench.ram8(AI_ENEMY_ROW, 5);
    bench.ram8(AI_ENEMY_COLUMN, 0);
    evaluate(0, 0, 7);
    EXPECT_EQ(score(5, 5), 192);
    bench.ram8(AI_ENEMY_COLUMN, 11);
    evaluate(0, 0, 7);
    EXPECT_EQ(score(5, 5), 0);
}

TEST_F(Capture, ACapturerOnAScoredCellMakesItTheHighest)
{
    classes(0xFF, 0xFF, 0x31);
    terrain(5, 5, HILL);
    unit(0, 5, 5, 1, 0);
    evaluate(0, 0, 10);
    EXPECT_EQ(score(5, 5), 0xFF);
    unit(0, 5, 6, 1, 0); // on ground that is no site: stays 0
    evaluate(0, 0, 10);
    EXPECT_EQ(score(5, 6), 0);
}

TEST_F(Capture, ACarrierSpreadsTheSiteOverItsNeighboursWithinItsTerrain)
{
    classes(0xFF, 0xFF, 0x31);
    terrain(5, 5, HILL);
    terrain(4, 6, ROUGH); // a neighbour the carrier may not enter
    // Terrain group 1 of the carrier: table at $01BC06 + 4 refuses rough and hills.
    ASSERT_TRUE(bench.rom().be32(0x01BC06 + 4, 0x030000));
    ASSERT_TRUE(bench.rom().bytes(0x030000, {1, 1, 0, 0}));
    UnitType carrier;
    carrier.move_points = 10;
    carrier.movement_class = 1;
    carrier.boarding_column = 1;
    ASSERT_TRUE(bench.rom().unit_type(3, carrier));
    unit(0, 5, 12, 3, 0, 0x25);
    evaluate(0, 0, 10);
    // Every neighbour of (5,5) (an odd row) takes its score; (4,6) and the hill are refused.
    int taken = 0;
    for (auto [r, c] : std::vector<std::pair<int, int>>{{6, 5}, {6, 6}, {5, 4}, {5, 6}, {4, 5}})
        taken += score(r, c) != 0;
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(score(4, 6), 0);
    EXPECT_EQ(score(5, 5), 0);
    EXPECT_EQ(score(5, 4), score(5, 6));
}

TEST_F(Capture, TheAllianceTest)
{
    army(1, 20, 1, 0x03);
    struct Case {
        uint8_t army_number;
        uint32_t want;
    } cases[] = {{0, 0x01}, {1, 0x01}, {2, 0x01}, {3, 0}, {8, 0}, {15, 0}, {0xFF, 0}};
    bench.ram8(army_record(3) + army::ALLIANCE, 0x08);
    for (const Case& c : cases) {
        m68k_regs.d[0] = 0xABCDEF00u | c.army_number;
        m68k_regs.a[0] = 0x123456;
        ASSERT_TRUE(bench.call_keeping(0x01ABB4, keeping("d0", c.want ? "Z0" : "Z1")));
        EXPECT_EQ(d(0), c.want) << int(c.army_number);
    }
}

TEST_F(Capture, TheCarrierTestFindsACapturerInAnySlot)
{
    unit(1, 1, 1, 2, 0);
    unit(2, 1, 2, 1, 0);
    struct Case {
        std::array<uint8_t, 4> cargo;
        uint32_t want;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 2}, 1},
        {{1, 1, 0xFF, 2}, 1},
        {{1, 0xFF, 0xFF, 0xFF}, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0},
    };
    for (const Case& c : cases) {
        unit(0, 3, 3, 2, 0, 0x25);
        for (uint32_t k = 0; k < 4; ++k)
            bench.ram8(unit_record(0) + unit::CARGO + k, c.cargo[k]);
        m68k_regs.a[0] = unit_record(0);
        ASSERT_TRUE(bench.call_keeping(0x01AB60, keeping("d0/a1/a6")));
        EXPECT_EQ(d(0), c.want);
    }
}

// The pass's frame: which units act.
TEST_F(Capture, ThePassesActWithCapturersAndWithCarriersOfCapturers)
{
    note(0x01A080, "evaluate");
    note(0x01EEC8, "range");
    note(0x01F36C, "pick", [this] { bench.ram8(AI_DEST_ROW, 0xFF); });
    bench.ram8(army_record(0) + army::SLOT_COUNT, 4);
    turn_of(0);
    unit(0, 1, 1, 1, 0);       // capturer
    unit(1, 1, 2, 2, 0);       // not
    unit(2, 1, 3, 2, 0, 0x25); // carrier with the capturer of slot 3
    unit(3, 1, 3, 1, 0, 0x15);
    bench.ram8(unit_record(2) + unit::CARGO, 3);
    ASSERT_TRUE(bench.call(0x01A02E));
    EXPECT_EQ(joined(), "evaluate range pick");
    EXPECT_EQ(bench.peek8(AI_UNIT_INDEX), 0);
    trace.clear();
    ASSERT_TRUE(bench.call(0x019FC8));
    EXPECT_EQ(joined(), "evaluate range pick");
    EXPECT_EQ(bench.peek8(AI_UNIT_INDEX), 2);
    EXPECT_EQ(bench.peek8(AI_ACTION), 1);
    // A slot count of 1 examines slot 0 only; of 0 still slot 0.
    for (uint8_t slots : {1, 0}) {
        trace.clear();
        bench.ram8(AI_SLOT_COUNT, slots);
        unit(0, 1, 1, 2, 0);
        unit(1, 1, 2, 1, 0);
        ASSERT_TRUE(bench.call(0x01A02E));
        EXPECT_EQ(joined(), "") << int(slots);
    }
}

// The move-and-capture step: its ways out, by the callees noted.
struct MoveAndCapture : TurnRoutines {
    uint8_t moved = 1, select = 0;
    bool takeable = true;
    void SetUp() override
    {
        TurnRoutines::SetUp();
        type(1, 5, 1, 1, 0x01);
        type(2, 5);
        army(0, 0, 1, 0x01);
        turn_of(0);
        unit(0, 2, 2, 1, 0, 0x25);
        acting(0, 1, 0);
        bench.ram8(AI_DEST_ROW, 3);
        bench.ram8(AI_DEST_COLUMN, 3);
        bench.ram8(AI_PASS_VARIANT, 0);
        note(0x01FA56, "move", [this] { m68k_regs.d[0] = moved; m68k_regs.a[0] = unit_record(0); });
        note(0x01A414, "select", [this] { m68k_regs.d[0] = select; });
        note(0x01F316, "owner", [this] { m68k_regs.sr = static_cast<uint16_t>(takeable ? m68k_regs.sr & ~0x04 : m68k_regs.sr | 0x04); });
        note(0x01F338, "take");
        note(0x0204D0, "finish");
        note(0x00C246, "place", [this] { trace.back() += "(" + std::to_string(d(2)) + "," + std::to_string(d(1)) + ")"; });
        bench.continuation(0x01EF38);
    }
};

TEST_F(MoveAndCapture, EachWayOutEndsAsTheTableSays)
{
    ASSERT_TRUE(bench.call(0x01A37E));
    EXPECT_EQ(joined(), "move select owner take");
    trace.clear();
    takeable = false;
    ASSERT_TRUE(bench.call(0x01A37E));
    EXPECT_EQ(joined(), "move select owner finish");
    trace.clear();
    moved = 0;
    ASSERT_TRUE(bench.call(0x01A37E));
    EXPECT_EQ(joined(), "move finish");
    trace.clear();
    moved = 1;
    unit(0, 2, 2, 2, 0, 0x25); // no capture flag
    ASSERT_TRUE(bench.call(0x01A37E));
    EXPECT_EQ(joined(), "move select finish");
    // A yes from the target choice sets the cargo down on $FF083A/$FF083B.
    trace.clear();
    select = 1;
    bench.ram8(AI_PRIORITY, 0);
    bench.ram8(AI_CARGO_SLOT, 3);
    bench.ram8(AI_TARGET_ROW, 7);
    bench.ram8(AI_TARGET_COLUMN, 9);
    ASSERT_TRUE(bench.call(0x01A37E));
    EXPECT_EQ(joined(), "move select place(7,9) finish");
    EXPECT_EQ(bench.peek32(0xFFCD7C) & 0xFFFFFF, unit_record(0) + 13);
    EXPECT_EQ(bench.peek32(0xFFCD78) & 0xFFFFFF, unit_record(0));
    EXPECT_EQ(a(0) & 0xFFFFFF, unit_record(0));
    // The second variant hands everything to the executor; no cell: nothing at all.
    trace.clear();
    bench.ram8(AI_PASS_VARIANT, 1);
    ASSERT_TRUE(bench.call(0x01A37E));
    EXPECT_EQ(joined(), "");
    ASSERT_EQ(bench.continued().size(), 1u);
    bench.ram8(AI_DEST_ROW, 0xFF);
    ASSERT_TRUE(bench.call(0x01A37E));
    EXPECT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(joined(), "");
}

} // namespace

// ---- The attack passes.
namespace {

// The draw random_next gives for `seed`: the seed's high word, and the sum of the halves of
// seed x 41 in the low word.
uint32_t draw_of(uint32_t seed)
{
    uint32_t m = seed * 41;
    return (seed & 0xFFFF0000u) | (((m & 0xFFFF) + (m >> 16)) & 0xFFFF);
}
// A seed whose draw satisfies `want`, searched over the low words of seeds with high word `high`.
template <class F>
uint32_t seed_for(uint16_t high, F&& want)
{
    for (uint32_t low = 1; low < 0x10000; ++low) {
        uint32_t seed = (uint32_t{high} << 16) | low;
        if (want(draw_of(seed)))
            return seed;
    }
    ADD_FAILURE() << "no seed";
    return 1;
}

struct AttackBest : TurnRoutines {
    void SetUp() override
    {
        TurnRoutines::SetUp();
        square_map(16, 4);
        type(1, 0, 1, 1);
        type(2, 5, 1, 2);
        army(0, 0, 1, 0x01, army::CONTROL_COMPUTER, 60, 60);
        army(1, 10, 1, 0x02);
        turn_of(0);
        unit(0, 8, 8, 1, 0);
    }
};

TEST_F(AttackBest, TheRandomGateOfCarriersAndCapturers)
{
    ASSERT_TRUE(bench.count_calls(0x01AC78));
    bench.ram8(AI_PASS_VARIANT, 1);
    struct Case {
        uint32_t draw;
        int acts;
    } cases[] = {{0x11000000, 0}, {0x10FFFFFF, 1}, {0x00000000, 1}, {0xFFFFFFFF, 0}};
    int expected = 0;
    for (const Case& c : cases) {
        unit(0, 8, 8, 1, 0, 0x25);
        bench.ram32(RANDOM_SEED, seed_for(static_cast<uint16_t>(c.draw >> 16), [&](uint32_t v) { return v == c.draw; }));
        ASSERT_TRUE(bench.call(0x01ABE6));
        expected += c.acts;
        EXPECT_EQ(bench.calls(0x01AC78), expected) << std::hex << c.draw;
    }
    // No carrying bit and neither capture nor build flag: no draw.
    unit(0, 8, 8, 1, 0, 0x05);
    bench.ram32(RANDOM_SEED, 0x12345678);
    ASSERT_TRUE(bench.call(0x01ABE6));
    EXPECT_EQ(bench.calls(0x01AC78), expected + 1);
}

// The exchange values of the attack evaluation stand in (issue 50's routine computes them from
// the weapon tables); the rule of the pass turns them into the value spread round the target.
struct AttackValue : AttackBest {
    uint8_t relation = 5, attack = 0, counter = 0;
    uint16_t gap = 0;
    void SetUp() override
    {
        AttackBest::SetUp();
        note(0x00DD82, "weapon", [] { m68k_regs.d[1] = 1; });
        note(0x01FEE8, "exchange", [this] {
            bench.ram8(AI_RELATION, relation);
            bench.ram8(AI_ATTACK_VALUE, attack);
            bench.ram8(AI_COUNTER_VALUE, counter);
            bench.ram16(AI_STRENGTH_GAP, gap);
        });
    }
    uint8_t value_round(uint8_t target_status, uint8_t mode)
    {
        unit(10, 8, 10, 2, 1, target_status);
        acting(0, 2, 0);
        bench.ram8(AI_PASS_VARIANT, 0);
        bench.ram8(AI_SCORING_MODE, mode);
        m68k_regs.a[0] = unit_record(0);
        EXPECT_TRUE(bench.call(0x01AC78));
        return bench.peek8(SCORE_MAP + cell(8, 9));
    }
};

TEST_F(AttackValue, TheRulesOfTheTwoModes)
{
    struct Case {
        uint8_t mode, status, relation, attack, counter;
        uint16_t gap;
        uint8_t want;
    } cases[] = {
        // Broad rule, priority 40 (the target carries units): W - R/3 + P.
        {1, 0x25, 5, 10, 30, 0, 40},   // W = R/3 keeps (0 + 40)
        {1, 0x25, 5, 9, 30, 0, 0},     // one less rejects
        {1, 0x25, 5, 215, 0, 0, 255},  // sum 255
        {1, 0x25, 5, 216, 0, 0, 250},  // sum 256: 250
        {1, 0x25, 5, 160, 0, 15, 156}, // 200 less 300 in 8 bits
        {1, 0x25, 5, 160, 0, 5, 100},  // 200 less half
        {1, 0x25, 5, 0, 0, 0, 0},      // W = 0 rejects
        {1, 0x25, 0, 100, 0, 0, 0},    // K = 0 rejects
        // Strict rule: K below 4 rejects, 4 takes the priority, above 4 the exchange.
        {0, 0x25, 3, 100, 0, 0, 0},
        {0, 0x25, 4, 100, 0, 0, 40},
        {0, 0x05, 4, 100, 0, 0, 0},    // K = 4 with priority 0
        {0, 0x25, 5, 10, 30, 0, 40},
        {0, 0x05, 5, 7, 0, 0, 0},      // 7 is swept away, below 8
        {0, 0x05, 5, 8, 0, 0, 8},
    };
    for (const Case& c : cases) {
        relation = c.relation, attack = c.attack, counter = c.counter, gap = c.gap;
        EXPECT_EQ(value_round(c.status, c.mode), c.want)
            << int(c.mode) << " K" << int(c.relation) << " W" << int(c.attack) << " R" << int(c.counter) << " S" << c.gap;
    }
}

TEST_F(AttackValue, TargetsOutOfReachAlliedOrHiddenAreNotValued)
{
    relation = 5, attack = 100;
    bench.ram8(AI_SCORING_MODE, 1);
    type(8, 3, 1, 1); // reach 3: a target at distance 4 is out of the strict half's limit
    unit(0, 8, 8, 8, 0);
    unit(10, 8, 12, 2, 1, 0x05);
    acting(0, 2, 0);
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call(0x01AC78));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 11)), 0);
    bench.ram8(AI_PASS_VARIANT, 1); // no distance test in the second half
    ASSERT_TRUE(bench.call(0x01AC78));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 11)), 100);
    bench.ram8(army_record(1) + army::ALLIANCE, 0x03); // allied now
    ASSERT_TRUE(bench.call(0x01AC78));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 11)), 0);
}

struct Priority : AttackBest {
    // The target types' slot-0 weapon: a site weapon (no attack bytes, a low nibble in +9, stock
    // for mode 0), so unit_weapon_usable answers 1 exactly when the unit's +6 ammunition is not 0.
    static constexpr uint16_t SITE_WEAPON = 12;
    void put_site_weapon()
    {
        Weapon w;
        w.initiative = 1;
        w.full_ammo = {4, 0, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(SITE_WEAPON, w));
    }
    void usable(uint32_t target, bool yes) { bench.ram8(target + unit::AMMO, yes ? 1 : 0); }
    uint8_t run(uint32_t target)
    {
        m68k_regs.a[0] = target;
        m68k_regs.a[6] = unit_type_record(bench.peek16(target + unit::TYPE));
        EXPECT_TRUE(bench.call_keeping(0x01ADE6, keeping("d0-d2/a1/a2/a4")));
        return bench.peek8(AI_PRIORITY);
    }
};

TEST_F(Priority, EachPartAndTheEightBitWrap)
{
    ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0xFF, 0x1F, 0x13, 0xFF}));
    put_site_weapon();
    UnitType t;
    t.move_points = 5;
    t.flags25 = 0x01;
    t.capacity = 0x0008;
    t.flags24 = 0x08;
    t.weapons = {SITE_WEAPON, 0, 0, 0};
    ASSERT_TRUE(bench.rom().unit_type(3, t));
    t.flags25 = 0;
    t.capacity = 0;
    t.flags24 = 0x02; // bit 1 of +24 and bit 3 of +4 add nothing
    ASSERT_TRUE(bench.rom().unit_type(4, t));
    army(0, 0, 1, 0x01, army::CONTROL_COMPUTER, 8, 10);
    turn_of(0);
    uint32_t target = unit_record(10);
    // At home, carrying, on a marked cell, a usable weapon, cargo room: 320 wraps to 64.
    put_unit(bench, 10, 8, 10, 3, 1, 0x25);
    bench.ram8(AVOID_MAP + cell(8, 10), 1);
    usable(target, true);
    EXPECT_EQ(run(target), 64);
    bench.ram8(AVOID_MAP + cell(8, 10), 0);
    EXPECT_EQ(run(target), 34); // unmarked: 10 for the capture flag instead of 40
    usable(target, false);
    EXPECT_EQ(run(target), 245);
    put_unit(bench, 10, 8, 10, 4, 1, 0x0D);
    EXPECT_EQ(run(target), 170);
    // The distance part: 160 - 10 d, 10 more below 2, 10 more from 2 to 5 on a low-class site.
    struct Case {
        int column;
        uint8_t code;
        uint8_t want;
    } cases[] = {{11, 4, 160}, {12, 4, 140}, {12, ROUGH, 150}, {12, PLAIN, 140}, {15, ROUGH, 120}, {16, ROUGH, 100},
                 {25, 4, 10}, {26, 4, 0}};
    for (const Case& c : cases) {
        terrain(8, c.column, c.code);
        put_unit(bench, 10, 8, static_cast<uint8_t>(c.column), 4, 1, 0x05);
        EXPECT_EQ(run(target), c.want) << c.column << " " << int(c.code);
    }
}

TEST_F(AttackBest, KindsThatHoldTheirCellAttackFromIt)
{
    bool no_enemy = false;
    type(5, 3, 1, 18);
    unit(0, 8, 8, 5, 0);
    acting(0, 2, 0);
    bench.ram8(AI_PASS_VARIANT, 0);
    bench.ram16(AI_DEST, 0x0909);
    note(0x01FB18, "choose", [this, &no_enemy] { bench.ram16(AI_TARGET, no_enemy ? 0xFFFF : 0x0809); });
    ASSERT_TRUE(bench.call(0x01AFAE));
    EXPECT_EQ(bench.peek16(AI_DEST), 0x0808);
    no_enemy = true;
    ASSERT_TRUE(bench.call(0x01AFAE));
    EXPECT_EQ(bench.peek16(AI_DEST), 0xFFFF);
    bench.ram8(AI_PASS_VARIANT, 1);
    bench.ram16(AI_DEST, 0x0909);
    ASSERT_TRUE(bench.call(0x01AFAE));
    EXPECT_EQ(bench.peek16(AI_DEST), 0x0909);
}

// ---- The start-over of the attack pass's first half.
struct AttackBestWalk : TurnBench {
    void SetUp() override
    {
        TurnBench::SetUp();
        square_map(16, 4);
        type(1, 5, 1, 2);
        army(0, 0, 4, 0x01, army::CONTROL_COMPUTER, 2, 2);
        turn_of(0);
        // Slot 0 has acted; slots 1 to 3 act without a draw (no carrying bit, +25 = 0).
        unit(0, 3, 3, 1, 0, 0x85);
        for (unsigned s = 1; s < 4; ++s)
            unit(s, 5, static_cast<uint8_t>(3 * s), 1, 0);
        note(0x01AC78, "targets");
        note(0x01EEC8, "range");
        note(0x01F36C, "pick", [this] { bench.ram16(AI_DEST, 0x0909); });
        // The move: the slot index the action was begun with, and the acted mark.
        note(0x01AFF2, "act", [this] {
            trace.back() += std::to_string(bench.peek8(AI_UNIT_INDEX));
            uint32_t u = bench.peek32(AI_UNIT) & 0xFFFFFF;
            bench.ram8(u + unit::STATUS, bench.peek8(u + unit::STATUS) | 0x80);
        });
        ASSERT_TRUE(bench.count_calls(0x01F70A));
    }
};

TEST_F(AttackBestWalk, EachMoveOfTheFirstHalfStartsTheWalkOverAtSlotOne)
{
    // After each move the walk starts over and resumes with slot 1: slots 0, 1 / 1, 2 / 1, 2, 3
    // / 1, 2, 3 are looked at; in the second half it simply goes on.
    struct Case {
        uint8_t variant;
        int looked_at;
    };
    for (Case c : {Case{0, 10}, Case{1, 4}}) {
        for (unsigned s = 1; s < 4; ++s)
            bench.ram8(unit_record(s) + unit::STATUS, 0x05);
        trace.clear();
        bench.ram8(AI_PASS_VARIANT, c.variant);
        int before = bench.calls(0x01F70A);
        ASSERT_TRUE(bench.call(0x01ABE6));
        EXPECT_EQ(joined(), "targets range pick act1 targets range pick act2 targets range pick act3")
            << int(c.variant);
        EXPECT_EQ(bench.calls(0x01F70A) - before, c.looked_at) << int(c.variant);
    }
}

// ---- The attack-unit pass.
struct AttackUnit : AttackBest {
    void SetUp() override
    {
        AttackBest::SetUp();
        Weapon w;
        w.effect = {50, 0, 0, 0, 0};
        w.range = 2;
        ASSERT_TRUE(bench.rom().weapon(1, w));
        w.range = 5;
        ASSERT_TRUE(bench.rom().weapon(2, w));
        UnitType t;
        t.move_points = 3;
        t.movement_class = 1;
        t.weapons = {0, 1, 2, 0};
        ASSERT_TRUE(bench.rom().unit_type(6, t));
        unit(0, 8, 8, 6, 0);
        bench.ram8(unit_record(0) + unit::AMMO + 1, 3);
        bench.ram8(unit_record(0) + unit::AMMO + 2, 3);
        acting(0, 22, 0);
        army(1, 10, 3, 0x02);
    }
    uint8_t choose()
    {
        m68k_regs.a[0] = unit_record(0);
        EXPECT_TRUE(bench.call(0x01B678));
        return static_cast<uint8_t>(d(0));
    }
};

TEST_F(AttackUnit, DistanceOneNeverTwoWithRangeTwo)
{
    struct Case {
        int column;
        uint8_t ammo2;
        bool chosen;
        uint16_t slot;
    } cases[] = {{9, 3, false, 0}, {10, 0, true, 1}, {11, 0, false, 0}, {11, 3, true, 2}, {13, 3, true, 2}, {14, 3, false, 0}};
    for (const Case& c : cases) {
        unit(10, 8, static_cast<uint8_t>(c.column), 2, 1);
        bench.ram8(unit_record(0) + unit::AMMO + 2, c.ammo2);
        bench.ram16(AI_WEAPON_FOUND, 7);
        uint8_t best = choose();
        EXPECT_EQ(bench.peek8(AI_DEST_ROW), c.chosen ? 8 : 0xFF) << c.column;
        EXPECT_EQ(best != 0, c.chosen) << c.column;
        EXPECT_EQ(bench.peek16(AI_WEAPON_FOUND), c.chosen ? c.slot : 7) << c.column;
    }
}

TEST_F(AttackUnit, TheTopScoreIs183)
{
    unit(10, 8, 10, 2, 1, 0x2F);
    bench.ram32(RANDOM_SEED, seed_for(0x1234, [](uint32_t v) { return (v & 0x3F) == 63; }));
    EXPECT_EQ(choose(), 183);
    EXPECT_EQ(bench.peek16(AI_DEST), 0x080A);
}

TEST_F(AttackUnit, TiesGoToTheFirstCellInMapOrder)
{
    note(0x01FB08, "draw", [] { m68k_regs.d[0] = 0; }); // both draws 0: the scores tie
    unit(10, 9, 12, 2, 1, 0x03);
    unit(11, 7, 12, 2, 1, 0x03);
    unit(12, 8, 11, 2, 1, 0x02);
    EXPECT_EQ(choose(), 6);
    EXPECT_EQ(bench.peek16(AI_DEST), 0x070C);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(9, 12)), 6);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 11)), 4);
}

TEST_F(AttackUnit, WeightsByCarryingAndCaptureFlag)
{
    note(0x01FB08, "draw", [] { m68k_regs.d[0] = 0xFFFFFFC1; }); // low six bits 1
    type(7, 3, 1, 2, 0x01);
    unit(10, 8, 12, 2, 1, 0x23); // carrying: 3 x 8
    EXPECT_EQ(choose(), 25);
    unit(10, 8, 12, 7, 1, 0x03); // capture flag: 3 x 6
    EXPECT_EQ(choose(), 19);
    unit(10, 8, 12, 2, 1, 0x03); // 3 x 2
    EXPECT_EQ(choose(), 7);
}

TEST_F(AttackUnit, TheWeatherTest)
{
    struct Case {
        uint8_t weather, kind, flags_attacker, flags_target;
        uint32_t want;
    } cases[] = {
        {0, 37, 0x02, 0x00, 1}, {3, 37, 0, 0, 0}, {5, 41, 0, 0, 0}, {3, 36, 0, 0, 1}, {3, 42, 0, 0, 1},
        {2, 37, 0, 0, 1},       {4, 39, 0, 0, 1}, {2, 1, 0x02, 0x00, 0}, {2, 1, 0x02, 0x03, 1}, {2, 1, 0xFD, 0x00, 1},
    };
    for (const Case& c : cases) {
        bench.ram8(WEATHER_SHOWN, c.weather);
        UnitType a, t;
        a.kind = c.kind;
        a.flags25 = c.flags_attacker;
        t.flags25 = c.flags_target;
        bench.rom().clear();
        tables();
        ASSERT_TRUE(bench.rom().unit_type(1, a));
        ASSERT_TRUE(bench.rom().unit_type(2, t));
        m68k_regs.a[6] = unit_type_record(1);
        m68k_regs.a[4] = unit_type_record(2);
        ASSERT_TRUE(bench.call_keeping(0x01B858, keeping("d0/d1")));
        EXPECT_EQ(d(0), c.want) << int(c.weather) << " " << int(c.kind);
    }
}

// The engage step fires with the weapon found for the target chosen, and ends the action when
// nobody stands on the chosen cell.
TEST_F(AttackUnit, TheCombatUsesTheSlotOfTheChosenTarget)
{
    note(0x00DF4A, "combat");
    note(0x0204D0, "finish");
    note(0x01FB08, "draw", [] { m68k_regs.d[0] = 0; });
    unit(10, 8, 10, 2, 1, 0x0F); // strength 15 at 2: slot 1 fits
    unit(11, 8, 12, 2, 1, 0x01); // strength 1 at 4, later: only slot 2 reaches, and is noted last
    bench.ram8(unit_record(0) + unit::AMMO + 2, 3);
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call(0x01B606));
    EXPECT_EQ(joined(), "draw draw combat");
    EXPECT_EQ(bench.peek16(AI_WEAPON_FOUND), 2);
    EXPECT_EQ(bench.peek16(COMBAT_SLOT), 1);
    EXPECT_EQ(bench.peek32(COMBAT_WEAPON), weapon::TABLE + weapon::SIZE * 1);
    EXPECT_EQ(bench.peek32(DEFENDER) & 0xFFFFFF, unit_record(10));
    EXPECT_EQ(bench.peek32(DEFENDER_TYPE), unit_type_record(2));
}

TEST_F(AttackUnit, NobodyOnTheChosenCellEndsTheActionWithoutCombat)
{
    note(0x00DF4A, "combat");
    note(0x0204D0, "finish");
    note(0x01F78C, "find", [] { m68k_regs.d[1] = 0xFF; m68k_regs.d[2] = 0xFF; });
    unit(10, 8, 10, 2, 1, 0x0F);
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call(0x01B606));
    EXPECT_EQ(joined(), "find finish");
}

TEST_F(AttackUnit, ThePassSkipsCarriersAndUnitsAboard)
{
    note(0x01B606, "engage");
    bench.ram8(army_record(0) + army::SLOT_COUNT, 3);
    turn_of(0);
    unit(0, 8, 8, 6, 0, 0x05);
    unit(1, 8, 9, 6, 0, 0x25);
    unit(2, 8, 10, 6, 0, 0x85);
    ASSERT_TRUE(bench.call(0x01B5BC));
    EXPECT_EQ(joined(), "engage");
    EXPECT_EQ(bench.peek8(AI_ACTION), 22);
    EXPECT_EQ(bench.peek32(CURRENT_UNIT) & 0xFFFFFF, unit_record(0));
}

} // namespace

// ---- The supply-seeking pass.
namespace {

struct SupplySeek : TurnRoutines {
    void SetUp() override
    {
        TurnRoutines::SetUp();
        square_map(16, 4);
        Weapon w;
        w.full_ammo = {7, 1, 1, 1};
        ASSERT_TRUE(bench.rom().weapon(1, w));
        w.full_ammo = {6, 1, 1, 1};
        ASSERT_TRUE(bench.rom().weapon(2, w));
        UnitType t;
        t.move_points = 5;
        t.movement_class = 1;
        t.weapons = {1, 0, 0, 0};
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        t.weapons = {2, 0, 0, 0};
        ASSERT_TRUE(bench.rom().unit_type(2, t));
        t.kind = 40;
        ASSERT_TRUE(bench.rom().unit_type(3, t));
        army(0, 0, 1, 0x01);
        turn_of(0);
        note(0x01B9CA, "seek", [this] { trace.back() += std::to_string(bench.peek8(AI_NEED_KIND)); });
        note(0x01EEC8, "range");
        note(0x01F36C, "pick", [this] { bench.ram8(AI_DEST_ROW, 0xFF); });
    }
    bool seeks(uint16_t type, uint8_t supply, std::array<uint8_t, 3> ammo)
    {
        trace.clear();
        unit(0, 5, 5, type, 0, 0x05, supply);
        for (uint32_t s = 0; s < 3; ++s)
            bench.ram8(unit_record(0) + unit::AMMO + s, ammo[s]);
        EXPECT_TRUE(bench.call(0x01B8C6));
        return count("seek1") + count("seek2") == 1;
    }
};

TEST_F(SupplySeek, SupplyOfFourMovesQualifiesOneMoreDoesNot)
{
    EXPECT_TRUE(seeks(1, 20, {7, 0, 0}));
    EXPECT_FALSE(seeks(1, 21, {7, 0, 0}));
    EXPECT_TRUE(seeks(1, 0, {7, 0, 0}));
}

TEST_F(SupplySeek, AmmunitionBelowAThirdOfTheStockRoundedUp)
{
    // Stock 7: a third rounded up is 3; stock 6: 2. The three ammunition bytes are summed.
    EXPECT_TRUE(seeks(1, 30, {2, 0, 0}));
    EXPECT_FALSE(seeks(1, 30, {3, 0, 0}));
    EXPECT_FALSE(seeks(1, 30, {1, 1, 1}));
    EXPECT_TRUE(seeks(2, 30, {1, 0, 0}));
    EXPECT_FALSE(seeks(2, 30, {0, 2, 0}));
    EXPECT_FALSE(seeks(3, 30, {0, 0, 0})) << "kind 40 never seeks ammunition";
    EXPECT_TRUE(seeks(3, 20, {0, 0, 0})) << "but it seeks supply";
}

TEST_F(SupplySeek, TheNeedKindAndTheVariants)
{
    UnitType t;
    t.move_points = 5;
    t.weapons = {2, 0, 0, 0};
    t.flags24 = 0x10;
    ASSERT_TRUE(bench.rom().unit_type(4, t));
    seeks(4, 30, {0, 0, 0});
    EXPECT_EQ(joined(), "seek2 range pick");
    seeks(4, 20, {0, 0, 0});
    EXPECT_EQ(joined(), "seek1 range pick") << "by supply: kind 1";
    EXPECT_EQ(bench.peek16(AI_NEED_KIND), 0);
    // The pass runs the walk in variant 0 and then 1 and puts the caller's variant back.
    trace.clear();
    std::string variants;
    note(0x01B8C6, "run", [&variants] { variants += std::to_string(m68k_read8(0xFF0808)); });
    bench.ram8(AI_PASS_VARIANT, 7);
    ASSERT_TRUE(bench.call(0x01B898));
    EXPECT_EQ(variants, "01");
    EXPECT_EQ(bench.peek8(AI_PASS_VARIANT), 7);
}

// Own service sites on hills (feature 3, army 0); the permission table lets every terrain in.
struct SupplyCells : TurnRoutines {
    void SetUp() override
    {
        TurnRoutines::SetUp();
        square_map(16, 4);
        ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0xFF, 0xFF, 0x15, 0x05}));
        ASSERT_TRUE(bench.rom().be32(0x01BE12, 0x030000));
        ASSERT_TRUE(bench.rom().bytes(0x030000, {0, 0, 1, 1}));
        ASSERT_TRUE(bench.rom().be32(0x01BC06, 0x030010));
        ASSERT_TRUE(bench.rom().bytes(0x030010, {1, 1, 1, 1}));
        type(1, 5, 1, 1);
        army(0, 0, 2, 0x01);
        turn_of(0);
        bench.ram8(AI_NEED_KIND, 1);
    }
    void evaluate()
    {
        acting(0, 3, 0);
        m68k_regs.a[6] = unit_type_record(1);
        ASSERT_TRUE(bench.call(0x01B9CA));
    }
    uint8_t score(int row, int column) const { return bench.peek8(SCORE_MAP + cell(row, column)); }
};

TEST_F(SupplyCells, OwnSitesScoredByDistanceTheOwnCell250)
{
    terrain(5, 5, HILL);
    terrain(5, 8, HILL);
    terrain(9, 9, ROUGH); // a site of army 1
    unit(0, 5, 5, 1, 0);
    evaluate();
    EXPECT_EQ(score(5, 5), 250);
    EXPECT_EQ(score(5, 8), 247);
    EXPECT_EQ(score(9, 9), 0);
    EXPECT_EQ(score(6, 6), 0);
}

TEST_F(SupplyCells, NeighboursOfOwnServingUnits)
{
    UnitType t;
    t.move_points = 5;
    t.flags24 = 0x04; // needs the service of bit 6
    ASSERT_TRUE(bench.rom().unit_type(2, t));
    t.flags24 = 0;
    t.flags25 = 0x40; // serves it
    ASSERT_TRUE(bench.rom().unit_type(3, t));
    unit(0, 2, 2, 2, 0);
    unit(1, 8, 8, 3, 0);
    bench.ram8(unit_record(1) + unit::AMMO, 1);
    acting(0, 3, 0);
    m68k_regs.a[6] = unit_type_record(2);
    ASSERT_TRUE(bench.call(0x01B9CA));
    EXPECT_EQ(score(8, 9), 250 - 10); // a neighbour of the server: six rows and four columns more
    EXPECT_EQ(score(8, 8), 0);       // the server's own cell
    // Without ammunition in its first slot a server of bit 6 alone does not count.
    bench.ram8(unit_record(1) + unit::AMMO, 0);
    ASSERT_TRUE(bench.call(0x01B9CA));
    EXPECT_EQ(score(8, 9), 0);
}

TEST_F(SupplyCells, TheFlagMapCopyIsAllOfIt)
{
    for (uint32_t i = 0; i < 0x1000; ++i)
        bench.ram8(CELL_FLAGS + i, static_cast<uint8_t>(i * 7));
    ASSERT_TRUE(bench.call_keeping(0x01BBEE, keeping("d0/a1/a2")));
    bool same = true;
    for (uint32_t i = 0; i < 0x1000; ++i)
        same = same && bench.peek8(AVOID_MAP + i) == static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(same);
    EXPECT_EQ(a(1) & 0xFFFFFF, 0xFF8000u);
    EXPECT_EQ(a(2) & 0xFFFFFF, 0xFF2000u);
    EXPECT_EQ(d(0) & 0xFFFF, 0xFFFFu);
}

TEST_F(SupplyCells, MoveOrBoard)
{
    unit(0, 2, 2, 1, 0);
    acting(0, 3, 0);
    note(0x01FA56, "move", [] { m68k_regs.d[0] = 1; });
    note(0x00BFC6, "board");
    note(0x0204D0, "finish");
    bench.continuation(0x01EF38);
    bench.ram8(AI_PASS_VARIANT, 0);
    bench.ram16(AI_DEST, 0x0304);
    ASSERT_TRUE(bench.call(0x01BB98));
    EXPECT_EQ(joined(), "move finish");
    trace.clear();
    bench.ram8(AVOID_MAP + cell(3, 4), 0x02); // a carrier's cell
    ASSERT_TRUE(bench.call(0x01BB98));
    EXPECT_EQ(joined(), "move board");
    EXPECT_EQ(bench.peek8(CELL_FLAGS + cell(3, 4)), 2);
    trace.clear();
    bench.ram8(AI_PASS_VARIANT, 1);
    ASSERT_TRUE(bench.call(0x01BB98));
    EXPECT_EQ(bench.continued().size(), 1u);
    bench.ram8(AI_DEST_ROW, 0xFF);
    ASSERT_TRUE(bench.call(0x01BB98));
    EXPECT_EQ(joined(), "");
}

// ---- The construction pass's site scores.
struct ConstructSites : TurnRoutines {
    std::vector<uint8_t> picks; // the rows pick_destination_cell gives in turn
    void SetUp() override
    {
        TurnRoutines::SetUp();
        square_map(16, 4);
        // Feature 1 nothing, 2 a buildable site (code 7, score 4), 3 an owned site (code 0, score 2).
        ASSERT_TRUE(bench.rom().bytes(0x01C3AA, {0xFF, 0xFF, 7, 0}));
        ASSERT_TRUE(bench.rom().bytes(0x01C346, {0, 9, 4, 2}));
        ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0xFF, 0xFF, 0x3F, 0x0F}));
        type(1, 5, 1, 1, 0x08);
        army(0, 0, 1, 0x01, army::CONTROL_COMPUTER, 8, 2);
        turn_of(0);
        unit(0, 12, 12, 1, 0);
        acting(0, 13, 0);
    }
    uint8_t score(int row, int column) const { return bench.peek8(SCORE_MAP + cell(row, column)); }
};

TEST_F(ConstructSites, ScoreTwoIsDroppedWithinFiveOfHome)
{
    terrain(8, 7, HILL);  // distance 5 from home
    terrain(8, 8, HILL);  // 6
    terrain(3, 3, ROUGH); // buildable, no test
    terrain(4, 4, PLAIN);
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call(0x01BFE2));
    EXPECT_EQ(score(8, 7), 0);
    EXPECT_EQ(score(8, 8), 2);
    EXPECT_EQ(score(3, 3), 4);
    EXPECT_EQ(score(4, 4), 0);
    EXPECT_EQ(a(0) & 0xFFFFFF, unit_record(0));
    // The unit's own cell, when it is a site, scores 10.
    terrain(12, 12, ROUGH);
    ASSERT_TRUE(bench.call(0x01BFE2));
    EXPECT_EQ(score(12, 12), 10);
    // The hills are army 0's sites: for army 1 they score nothing; the buildable site still does.
    bench.ram8(AI_ARMY, 1);
    ASSERT_TRUE(bench.call(0x01BFE2));
    EXPECT_EQ(score(8, 8), 0);
    EXPECT_EQ(score(3, 3), 4);
}

TEST_F(ConstructSites, ThePassChoosesAmongTheThreeCourses)
{
    note(0x01C28E, "at_cell");
    note(0x01BFE2, "evaluate");
    note(0x01EEC8, "range");
    note(0x01F36C, "pick", [this] { bench.ram8(AI_DEST_ROW, picks.empty() ? 0xFF : picks.front()); if (!picks.empty()) picks.erase(picks.begin()); });
    note(0x01C1F8, "after_move");
    note(0x01C0CA, "search");
    note(0x01C256, "move_only");
    struct Case {
        uint8_t mark, ammo;
        std::vector<uint8_t> picks;
        const char* want;
    } cases[] = {
        {13, 1, {}, "at_cell"},
        {0, 1, {3}, "evaluate range pick after_move"},
        {0, 1, {0xFF, 4}, "evaluate range pick search range pick move_only"},
        {0, 1, {0xFF, 0xFF}, "evaluate range pick search range pick"},
        {0, 0, {3}, ""},
    };
    for (const Case& c : cases) {
        trace.clear();
        picks = c.picks;
        unit(0, 12, 12, 1, 0);
        bench.ram8(unit_record(0) + ai_unit::MISSION, c.mark);
        bench.ram8(unit_record(0) + unit::AMMO, c.ammo);
        ASSERT_TRUE(bench.call(0x01BF56));
        EXPECT_EQ(joined(), c.want);
    }
}

} // namespace

// ---- Where a carrier sets its capturer down.
namespace {

struct Unload : TurnRoutines {
    void SetUp() override
    {
        TurnRoutines::SetUp();
        square_map(16, 4);
        ASSERT_TRUE(bench.rom().bytes(0x022CF0, {1, 1, 1, 0})); // no set-down on hills
        type(1, 4, 1, 1, 0x01); // the capturer
        type(2, 8, 1, 1, 0x00); // the carrier
        army(0, 0, 3, 0x01);
        turn_of(0);
        unit(0, 6, 6, 2, 0, 0x25);
        acting(0, 1, 0);
        bench.ram16(AI_DEST, 0x0606);
    }
    uint8_t choose(uint8_t start_nibble)
    {
        bench.ram32(RANDOM_SEED, seed_for(0x0101, [&](uint32_t v) { return (v & 0x0F) == start_nibble; }));
        EXPECT_TRUE(bench.call_keeping(0x01A73C, keeping("d0/a1/a2/a4")));
        return static_cast<uint8_t>(d(0));
    }
};

TEST_F(Unload, TheCountdownAmongTheEligibleNeighbours)
{
    // Neighbours of (6,6), an even row: 1 (7,5), 2 (7,6), 3 (6,5), 4 (6,7), 5 (5,5), 6 (5,6).
    bench.ram8(0xFF0834, 2);
    for (auto [r, c] : std::vector<std::pair<int, int>>{{7, 5}, {6, 5}, {6, 7}, {5, 6}})
        terrain(r, c, WALL);
    EXPECT_EQ(choose(0), 1); // start 6: 2, 5, 2, 5, 2, 5
    EXPECT_EQ(bench.peek16(AI_TARGET), 0x0505);
    EXPECT_EQ(choose(1), 1); // start 7: one more, candidate 2
    EXPECT_EQ(bench.peek16(AI_TARGET), 0x0706);
    // One eligible neighbour is taken whatever the draw; none gives 0 and $FF/$FF.
    terrain(7, 6, WALL);
    EXPECT_EQ(choose(9), 1);
    EXPECT_EQ(bench.peek16(AI_TARGET), 0x0505);
    terrain(5, 5, WALL);
    EXPECT_EQ(choose(3), 0);
    EXPECT_EQ(bench.peek16(AI_TARGET), 0xFFFF);
}

TEST_F(Unload, AtTheMapEdgeOffMapNeighboursAreSkipped)
{
    bench.ram8(0xFF0834, 2);
    square_map(2, 4);
    unit(0, 0, 0, 2, 0, 0x25);
    bench.ram16(AI_DEST, 0x0000);
    EXPECT_EQ(choose(0), 1);
    uint16_t chosen = bench.peek16(AI_TARGET);
    EXPECT_TRUE(chosen == 0x0100 || chosen == 0x0001) << std::hex << chosen;
}

TEST_F(Unload, TheSiteDistanceTestAndItsWrap)
{
    ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0xFF, 0xFF, 0x31, 0x01}));
    terrain(6, 12, ROUGH); // a site of army 3 at 6 from (6,6); (6,13) an own site
    terrain(6, 13, HILL);
    bench.ram8(0xFF0834, 1);
    struct Case {
        uint8_t reach;
        int column;
        bool passes;
    } cases[] = {{3, 6, true}, {2, 6, false}, {3, 5, false}, {130, 10, true}, {130, 6, false}, {0, 12, true}, {0, 13, false}};
    for (const Case& c : cases) {
        bench.ram8(0xFF08F4, c.reach);
        m68k_regs.d[2] = 6;
        m68k_regs.d[1] = static_cast<uint32_t>(c.column);
        ASSERT_TRUE(bench.call_keeping(0x01AA3E, keeping("d1/d2/a1/a2")));
        EXPECT_EQ(d(2) & 0xFF, c.passes ? 6u : 0xFFu) << int(c.reach) << " " << c.column;
        EXPECT_EQ(d(1) & 0xFF, c.passes ? static_cast<uint32_t>(c.column) : 0xFFu);
    }
    // Area mode 2: every candidate passes untouched.
    bench.ram8(0xFF0834, 2);
    m68k_regs.d[2] = 6;
    m68k_regs.d[1] = 5;
    ASSERT_TRUE(bench.call_keeping(0x01AA3E, keeping("")));
}

TEST_F(Unload, TheCarriedCapturerIsTheFirstInSlotOrder)
{
    unit(1, 1, 1, 1, 0, 0x15);
    unit(2, 1, 1, 1, 0, 0x15);
    struct Case {
        std::array<uint8_t, 4> cargo;
        uint32_t want;
        uint8_t index, slot;
    } cases[] = {
        {{0x80, 0xFF, 2, 1}, 1, 2, 2},
        {{0, 2, 1, 0xFF}, 1, 2, 1},
        {{1, 0xFF, 0xFF, 0xFF}, 1, 1, 0},
        {{0, 0x81, 0xFE, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        bench.ram8(AI_PRIORITY, 0x77);
        bench.ram8(AI_CARGO_SLOT, 0x77);
        for (uint32_t k = 0; k < 4; ++k)
            bench.ram8(unit_record(0) + unit::CARGO + k, c.cargo[k]);
        m68k_regs.a[0] = unit_record(0);
        ASSERT_TRUE(bench.call_keeping(0x01A4FC, keeping("d0/a1/a6")));
        EXPECT_EQ(d(0), c.want);
        EXPECT_EQ(bench.peek8(AI_PRIORITY), c.want ? c.index : 0x77);
        EXPECT_EQ(bench.peek8(AI_CARGO_SLOT), c.want ? c.slot : 0x77);
    }
}

TEST_F(Unload, AWeaponOfNoAttack)
{
    struct Case {
        uint8_t effect2, range_low, stock_mode1;
        uint32_t want;
    } cases[] = {{0, 0, 1, 1}, {1, 0, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}};
    unsigned index = 3;
    for (const Case& c : cases) {
        Weapon w;
        w.effect = {0, 0, c.effect2, 0, 0};
        w.initiative = c.range_low;
        w.full_ammo = {0, c.stock_mode1, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(index, w));
        bench.ram8(unit_record(0) + unit::FLAGS, 0x20); // weapon mode 1
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.d[0] = index;
        ASSERT_TRUE(bench.call_keeping(0x01AB1A, keeping("d0/a2")));
        EXPECT_EQ(d(0), c.want) << index;
        index += 1;
    }
}

// A weapon of no attack counts in the first slot with ammunition that holds one.
TEST_F(Unload, TheFirstSlotWithAWeaponOfNoAttack)
{
    Weapon none; // no attack value, stock in mode 0, low nibble of +9 clear
    none.full_ammo = {1, 0, 0, 0};
    ASSERT_TRUE(bench.rom().weapon(5, none));
    ASSERT_TRUE(bench.rom().weapon(6, close_weapon(30)));
    UnitType carrier;
    carrier.weapons = {6, 5, 5, 0};
    ASSERT_TRUE(bench.rom().unit_type(7, carrier));
    struct Case {
        std::array<uint8_t, 3> ammo;
        uint8_t flags; // +16: bits 5-6 the weapon mode
        uint32_t want;
    } cases[] = {
        {{0, 0, 0}, 0x00, 0}, // no ammunition anywhere
        {{3, 0, 0}, 0x00, 0}, // slot 0 attacks
        {{3, 2, 0}, 0x00, 1}, // slot 1
        {{0, 0, 1}, 0x00, 1}, // slot 2
        {{0, 2, 1}, 0x20, 0}, // mode 1 has no stock of it
    };
    for (const Case& c : cases) {
        unit(0, 6, 6, 7, 0, 0x25);
        for (uint32_t k = 0; k < 3; ++k)
            bench.ram8(unit_record(0) + unit::AMMO + k, c.ammo[k]);
        bench.ram8(unit_record(0) + unit::FLAGS, c.flags);
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(7);
        m68k_regs.d[0] = 0xABCD1234;
        ASSERT_TRUE(bench.call_keeping(0x01AAE0, keeping("d0/a2")));
        EXPECT_EQ(d(0), c.want) << int(c.ammo[0]) << int(c.ammo[1]) << int(c.ammo[2]) << "/" << int(c.flags);
    }
}

// The area mode: 2 with supply below 7 or the enemy base within 5; else 1 when the last reach
// gets to a site of an army neither the acting one nor allied (a neutral one too), 0 when not.
TEST_F(Unload, TheAreaMode)
{
    // Feature codes: 0 (code 4, the ground) a site of army 0, 1 a neutral one, 2 of army 2
    // (allied), 3 of army 1.
    ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0x01, 0x83, 0x21, 0x11}));
    army(1, 8, 1, 0x02);
    army(2, 9, 1, 0x01);
    struct Case {
        const char* what;
        uint8_t supply, base_column, code;
        bool reached;
        uint32_t want;
    } cases[] = {
        {"supply 6", 6, 40, HILL, true, 2},
        {"supply 7, an enemy site reached", 7, 40, HILL, true, 1},
        {"base at 5", 20, 11, HILL, true, 2},
        {"base at 6", 20, 12, HILL, true, 1},
        {"enemy site not reached", 20, 40, HILL, false, 0},
        {"own site", 20, 40, 4, true, 0},
        {"allied site", 20, 40, ROUGH, true, 0},
        {"neutral site", 20, 40, PLAIN, true, 1},
    };
    for (const Case& c : cases) {
        unit(0, 6, 6, 2, 0, 0x25, c.supply);
        bench.ram8(AI_ENEMY_ROW, 6);
        bench.ram8(AI_ENEMY_COLUMN, c.base_column);
        bench.ram_fill(SPENT_MAP, 4096, 0xFF);
        bench.ram8(SPENT_MAP + cell(6, 6), 0);
        terrain(3, 9, c.code);
        if (c.reached)
            bench.ram8(SPENT_MAP + cell(3, 9), 3);
        ASSERT_TRUE(bench.call_keeping(0x01A5EA, keeping("d0/a1-a3")));
        EXPECT_EQ(d(0), c.want) << c.what;
        terrain(3, 9, 4);
    }
}

// A capturer of the army, not aboard, within a 6-point reach (class 17, units passed through) of
// the stop cell, with the enemy base 6 or more away from it.
TEST_F(Unload, ACapturerNearTheStopCell)
{
    struct Case {
        const char* what;
        uint8_t base_column, column, status;
        uint16_t type;
        uint8_t slot_count;
        uint32_t want;
    } cases[] = {
        {"3 cells away", 40, 9, 0x05, 1, 3, 1},
        {"6 cells away", 40, 12, 0x05, 1, 3, 1},
        {"7 cells away", 40, 13, 0x05, 1, 3, 0},
        {"aboard", 40, 8, 0x15, 1, 3, 0},
        {"no capture flag", 40, 8, 0x05, 2, 3, 0},
        {"the base 5 away", 11, 8, 0x05, 1, 3, 0},
        {"the base 6 away", 12, 8, 0x05, 1, 3, 1},
        {"slot count 0: the first slot only", 40, 8, 0x05, 1, 0, 0},
    };
    for (const Case& c : cases) {
        unit(1, 6, c.column, c.type, 0, c.status);
        bench.ram8(AI_SLOT_COUNT, c.slot_count);
        bench.ram8(AI_ENEMY_ROW, 6);
        bench.ram8(AI_ENEMY_COLUMN, c.base_column);
        ASSERT_TRUE(bench.call_keeping(0x01A67C, keeping("d0/a1/a6")));
        EXPECT_EQ(d(0), c.want) << c.what;
    }
    // With no slot the first is still looked at: a capturer in it answers.
    unit(0, 6, 7, 1, 0, 0x05);
    bench.ram8(AI_SLOT_COUNT, 0);
    ASSERT_TRUE(bench.call(0x01A67C));
    EXPECT_EQ(d(0), 1u);
}

// The yes path: a carrier with a capturer aboard stops by a site of army 1; the capturer goes on
// the one neighbour left free. Little supply (mode 2) skips the test of a capturer nearby.
TEST_F(Unload, TheCarrierSetsItsCapturerDown)
{
    ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0xFF, 0xFF, 0xFF, 0x11}));
    // The permission tables of terrain groups 0 and 1 (type +23 high nibble): group 1 refuses
    // the ground (terrain value 0) the carrier stands on.
    ASSERT_TRUE(bench.rom().longs(0x01BC06, {0x0E2000, 0x0E2010}));
    ASSERT_TRUE(bench.rom().bytes(0x0E2000, {1, 1, 1, 1}));
    ASSERT_TRUE(bench.rom().bytes(0x0E2010, {0, 1, 1, 1}));
    UnitType grouped;
    grouped.move_points = 8;
    grouped.movement_class = 1;
    grouped.kind = 1;
    grouped.boarding_column = 1; // +23 high nibble: terrain group 1
    ASSERT_TRUE(bench.rom().unit_type(3, grouped));
    army(1, 8, 1, 0x02);
    struct Case {
        const char* what;
        uint8_t supply;
        uint16_t carrier;
        uint8_t nearby_status;
        uint32_t want;
    } cases[] = {
        {"mode 1, nobody near", 20, 2, 0x15, 1},
        {"mode 1, a capturer near", 20, 2, 0x05, 0},
        {"mode 2, a capturer near", 6, 2, 0x05, 1},
        {"own cell refused", 20, 3, 0x15, 0},
    };
    for (const Case& c : cases) {
        unit(0, 6, 6, c.carrier, 0, 0x25, c.supply);
        bench.ram8(unit_record(0) + unit::CARGO, 1);
        unit(1, 6, 6, 1, 0, 0x15);     // aboard
        unit(2, 6, 9, 1, 0, c.nearby_status);
        terrain(6, 7, HILL);           // army 1's site, where no capturer is set down
        for (auto [r, col] : std::vector<std::pair<int, int>>{{7, 5}, {6, 5}, {5, 5}, {5, 6}})
            terrain(r, col, WALL);
        bench.ram8(AI_ENEMY_ROW, 6);
        bench.ram8(AI_ENEMY_COLUMN, 40);
        bench.ram8(0xFF0834, 9);
        bench.ram16(AI_TARGET, 0xFFFF);
        m68k_regs.a[0] = unit_record(0);
        ASSERT_TRUE(bench.call(0x01A414));
        EXPECT_EQ(d(0), c.want) << c.what;
        EXPECT_EQ(bench.peek8(0xFF0834), 0) << c.what;
        if (c.want) {
            EXPECT_EQ(bench.peek16(AI_TARGET), 0x0706) << c.what;
            EXPECT_EQ(bench.peek8(AI_PRIORITY), 1) << c.what;   // the capturer's slot
            EXPECT_EQ(bench.peek8(AI_CARGO_SLOT), 0) << c.what; // in cargo slot 0
            EXPECT_EQ(bench.peek8(0xFF08F4), 4) << c.what;      // its reach points
        }
    }
}

TEST_F(Unload, NoCarryingBitNoCandidate)
{
    unit(0, 6, 6, 2, 0, 0x05);
    bench.ram8(0xFF0834, 9);
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call_keeping(0x01A414, keeping("d0-d2/a1-a4/a6", "Z1 N0 V0 C0")));
    EXPECT_EQ(d(0), 0u);
    EXPECT_EQ(bench.peek8(0xFF0834), 0);
    EXPECT_EQ(a(0), unit_record(0));
}

} // namespace

// ---- Layout: the routines whose entries and next entries fix every form, run along each path
// under one recorder, fill their addresses with each call at its site.
namespace {

template <class Base>
struct Recorded : Base {
    std::unique_ptr<kit::LayoutRecorder> rec;
    void start(uint32_t entry)
    {
        rec.reset(); // one recorder attached at a time
        rec = std::make_unique<kit::LayoutRecorder>(entry);
    }
    void run(uint32_t entry, const std::function<void()>& prepare = nullptr)
    {
        rec->restart(entry);
        if (prepare)
            prepare();
        this->bench.call(entry);
    }
    void check(uint32_t from, uint32_t to)
    {
        EXPECT_EQ(rec->errors(), "") << std::hex << from;
        EXPECT_EQ(rec->tiles(from, to), "") << std::hex << from;
    }
};
using Layout = Recorded<TurnRoutines>;
using CaptureLayout = Recorded<Capture>;
using MoveLayout = Recorded<MovePhase>;
using ChoiceLayout = Recorded<AttackUnit>;

// The choice along its paths: its own army, an allied and an idle army, free, aboard and hidden
// slots, a neighbour, a target out of range, the three weights, and the scan's equal scores.
TEST_F(ChoiceLayout, TheTargetChoice)
{
    note(0x01FB08, "draw", [] { m68k_regs.d[0] = 0xFFFFFFC1; });
    type(7, 3, 1, 2, 0x01);
    army(1, 10, 8, 0x02);
    army(2, 20, 1, 0x01);
    army(3, 30, 1, 0x02, 0);
    unit(10, 8, 12, 2, 1, 0x23);
    unit(11, 8, 11, 7, 1, 0x03);
    unit(12, 9, 12, 2, 1, 0x03);
    unit(13, 8, 9, 2, 1, 0x03);
    unit(14, 2, 2, 2, 1, 0x03);
    unit(15, 8, 10, 2, 1, 0x13);
    unit(16, 6, 8, 2, 1, 0x03);
    bench.ram8(unit_record(16) + unit::FLAGS, 0x80);
    bench.ram8(unit_record(17), 0xFF);
    unit(20, 8, 6, 2, 2, 0x03);
    unit(30, 8, 5, 2, 3, 0x03);
    start(0x01B678);
    run(0x01B678, [] { m68k_regs.a[0] = unit_record(0); });
    check(0x01B678, 0x01B7A4);
}

// The move phase along its paths: the destination reached, one beyond this turn's reach (the
// fall-back), the supply capping the reach, a reach of 0 (the walk back stops on the unit's own
// cell), a destination the path reach does not get to (no move), and a unit without an order.
TEST_F(MoveLayout, TheMovePhase)
{
    bench.ram8(army_record(0) + army::SLOT_COUNT, 2);
    struct Path {
        int column, destination_row, destination;
        uint8_t supply;
    } paths[] = {{5, 5, 7, 20}, {2, 5, 12, 20}, {2, 5, 12, 1}, {2, 5, 12, 0}, {2, 40, 40, 20}};
    start(0x011652);
    for (const Path& p : paths)
        run(0x011652, [&] {
            unit(0, 5, static_cast<uint8_t>(p.column), 1, 0, 0x05, p.supply);
            order(0, p.destination_row, p.destination);
            unit(1, 8, 2, 1, 0, 0x05, 20);
        });
    // The mend of a count of 0: no record walked.
    run(0x011652, [&] { bench.ram8(army_record(0) + army::SLOT_COUNT, 0); });
    check(0x011652, 0x01174C);
}

// The evaluation along its paths: class 0, a site within the allowance, one through the cover
// test (covered or not), own, allied and nobody's sites, both slot parities, a capturer on and
// off a scored cell, a carrier's spread and mask, and a unit of neither kind. The forms end
// short of the next entries (pinned in the routines).
TEST_F(CaptureLayout, TheEvaluationAndItsHelpers)
{
    classes(0xFF, 0x30, 0x31); // rough: class 0 of army 3, hills: class 1 of army 3
    army(3, 40, 1, 0x02);
    ASSERT_TRUE(bench.rom().be32(0x01BC06 + 4, 0x030000));
    ASSERT_TRUE(bench.rom().bytes(0x030000, {1, 1, 0, 1}));
    UnitType carrier;
    carrier.move_points = 10;
    carrier.movement_class = 1;
    carrier.boarding_column = 1;
    ASSERT_TRUE(bench.rom().unit_type(3, carrier));
    struct Path {
        uint8_t army_number, alliance;
        int unit_column;
        uint16_t type;
        uint8_t status, variant, allowance;
        unsigned index;
    } paths[] = {
        {0, 0x01, 12, 1, 0x05, 0, 10, 0}, {0, 0x01, 12, 1, 0x05, 0, 7, 1}, {0, 0x01, 12, 1, 0x05, 1, 7, 0},
        {0, 0x01, 5, 1, 0x05, 0, 7, 0},   {0, 0x01, 12, 3, 0x25, 0, 10, 0}, {0, 0x01, 12, 2, 0x05, 0, 10, 1},
        {0, 0x01, 6, 1, 0x05, 0, 10, 0},  {3, 0x01, 12, 1, 0x05, 0, 10, 0}, {0, 0x03, 12, 1, 0x05, 0, 10, 0},
    };
    start(0x01A080);
    for (const Path& p : paths)
        run(0x01A080, [&] {
            terrain(5, 5, HILL);
            terrain(6, 5, ROUGH);
            terrain(4, 6, ROUGH);
            unit(0, 5, static_cast<uint8_t>(p.unit_column), p.type, 0, p.status);
            unit(1, 5, 3, 1, 0);
            unit(2, 9, 9, 1, 0, 0x15);
            acting(0, 1, p.index);
            bench.ram8(AI_ARMY, p.army_number);
            bench.ram8(AI_ALLIANCE, p.alliance);
            bench.ram8(AI_PASS_VARIANT, p.variant);
            bench.ram8(AI_ALLOWANCE, p.allowance);
        });
    check(0x01A080, 0x01A214);

    // The cover test alone: near the enemy base, the first variant of a unit that carries
    // nothing, then the slots: free, the acting one, aboard, no capture flag, out of reach, in.
    start(0x01A23A);
    auto covered = [&](int enemy_column, uint8_t variant, uint8_t carries, int last_column) {
        run(0x01A23A, [&] {
            bench.ram8(unit_record(0), 0xFE);
            unit(1, 5, 12, 1, 0);
            unit(2, 5, 3, 1, 0, 0x15);
            unit(3, 5, 3, 2, 0);
            unit(4, 5, static_cast<uint8_t>(last_column), 1, 0);
            army(0, 0, 5, 0x01, army::CONTROL_COMPUTER, 5, 25);
            turn_of(0);
            acting(1, 1, 1);
            bench.ram8(AI_ENEMY_ROW, 5);
            bench.ram8(AI_ENEMY_COLUMN, static_cast<uint8_t>(enemy_column));
            bench.ram8(AI_PASS_VARIANT, variant);
            bench.ram8(0xFF08F2, carries);
            m68k_regs.d[1] = cell(5, 5);
        });
    };
    covered(9, 1, 0, 3);
    covered(15, 0, 0, 3);
    covered(15, 1, 0, 13);
    covered(15, 0, 0x20, 4);
    check(0x01A23A, 0x01A2F4);

    start(0x01A30A);
    for (auto [army_number, alliance] : std::vector<std::pair<uint8_t, uint8_t>>{{0, 0x01}, {3, 0x01}, {0, 0x03}})
        run(0x01A30A, [&, army_number = army_number, alliance = alliance] {
            terrain(5, 5, HILL);
            terrain(6, 5, ROUGH);
            terrain(8, 8, PLAIN);
            for (auto [r, c] : std::vector<std::pair<int, int>>{{5, 5}, {6, 5}, {8, 8}, {9, 9}})
                bench.ram8(SCORE_MAP + cell(r, c), 100);
            bench.ram8(AI_ARMY, army_number);
            bench.ram8(AI_ALLIANCE, alliance);
        });
    check(0x01A30A, 0x01A37A);
}

TEST_F(Layout, TheStrikeStepAndTheHoldOfItsCell)
{
    for (uint32_t callee : {0x01EF38u, 0x0204D0u, 0x01B04Eu})
        bench.stand_in(callee, nullptr);
    uint8_t target_row = 4, moved = 1;
    bench.stand_in(0x01FB18, [&] { bench.ram8(AI_TARGET_ROW, target_row); });
    bench.stand_in(0x01FA56, [&] { m68k_regs.d[0] = moved; });
    struct Path {
        uint8_t dest_row, target_row, variant, moved, kind;
    } paths[] = {{0xFF, 4, 0, 1, 1}, {3, 0xFF, 0, 1, 1}, {3, 4, 1, 1, 1}, {2, 4, 0, 1, 1}, {3, 4, 0, 0, 1},
                 {3, 4, 0, 1, 1},    {3, 4, 0, 1, 18},   {3, 4, 0, 1, 29}, {3, 0xFF, 0, 1, 29}};
    uint16_t t = 10;
    for (const Path& p : paths)
        type(t++, 3, 1, p.kind);
    for (uint32_t entry : {0x01AFF2u, 0x01AFAEu}) {
        start(entry);
        t = 10;
        for (const Path& p : paths)
            run(entry, [&, t = t++] {
                target_row = p.target_row;
                moved = p.moved;
                unit(0, 2, 2, t, 0);
                acting(0, 2, 0);
                bench.ram8(AI_DEST_ROW, p.dest_row);
                bench.ram8(AI_DEST_COLUMN, 2);
                bench.ram8(AI_PASS_VARIANT, p.variant);
            });
        check(entry, entry == 0x01AFF2u ? 0x01B04E : 0x01AFF2);
    }
}

TEST_F(Layout, TheAttackUnitPassAndItsEngageStep)
{
    for (uint32_t callee : {0x01EE6Eu, 0x01FAD0u, 0x00DF4Au, 0x01B606u})
        bench.stand_in(callee, nullptr);
    army(0, 0, 4, 0x01);
    turn_of(0);
    unit(0, 1, 1, 1, 0);
    unit(1, 1, 2, 1, 0, 0x13);
    unit(2, 1, 3, 1, 0, 0x23);
    unit(3, 1, 4, 1, 0, 0x83);
    start(0x01B5BC);
    run(0x01B5BC);
    check(0x01B5BC, 0x01B606);
}

TEST_F(Layout, TheEngageStep)
{
    for (uint32_t callee : {0x01FAD0u, 0x00DF4Au, 0x0204D0u})
        bench.stand_in(callee, nullptr);
    army(0, 0, 4, 0x01);
    army(1, 8, 1, 0x02);
    turn_of(0);
    unit(0, 1, 1, 1, 0);
    type(2, 3);
    unit(8, 4, 4, 2, 1);
    uint8_t row = 0xFF;
    bench.stand_in(0x01B678, [&] {
        bench.ram8(AI_DEST_ROW, row);
        bench.ram8(AI_DEST_COLUMN, 4);
    });
    start(0x01B606);
    for (uint8_t r : {0xFF, 4}) {
        row = r;
        run(0x01B606, [&] {
            acting(0, 22, 0);
            bench.ram16(AI_WEAPON_FOUND, 0);
        });
    }
    check(0x01B606, 0x01B66C);
}

TEST_F(Layout, TheTwoCapturePasses)
{
    for (uint32_t callee : {0x01EE6Eu, 0x01A080u, 0x01EEC8u, 0x01F36Cu, 0x01A37Eu, 0x01FAD0u})
        bench.stand_in(callee, nullptr);
    bench.stand_in(0x01AB60, [this] { m68k_regs.d[0] = bench.peek8((m68k_regs.a[0] & 0xFFFFFF) + 1) == 3 ? 1 : 0; });
    type(1, 3, 1, 1, 0x01);
    type(2, 3, 1, 1, 0x00);
    UnitType t;
    t.capacity = 0x0010;
    ASSERT_TRUE(bench.rom().unit_type(3, t));
    army(0, 0, 5, 0x01);
    turn_of(0);
    bench.ram8(unit_record(0), 0xFE);
    unit(1, 1, 1, 3, 0, 0x25);
    unit(2, 1, 2, 1, 0);
    unit(3, 1, 3, 2, 0, 0x25);
    unit(4, 1, 4, 2, 0, 0x25);
    for (auto [entry, end] : std::vector<std::pair<uint32_t, uint32_t>>{{0x019FC8, 0x01A02E}, {0x01A02E, 0x01A080}}) {
        start(entry);
        run(entry);
        check(entry, end);
    }
}

TEST_F(Layout, TheAttackBestPass)
{
    for (uint32_t callee : {0x01EE6Eu, 0x01AC78u, 0x01EEC8u, 0x01FAD0u, 0x01AFAEu, 0x01AFF2u})
        bench.stand_in(callee, nullptr);
    uint32_t draw = 0;
    bench.stand_in(0x01FB08, [&] { m68k_regs.d[0] = draw; });
    int picks = 0;
    bench.stand_in(0x01F36C, [&] { bench.ram8(AI_DEST_ROW, picks++ == 1 ? 3 : 0xFF); });
    type(1, 3, 1, 1, 0x01);
    type(2, 3, 1, 1, 0x00);
    army(0, 0, 4, 0x01);
    turn_of(0);
    bench.ram8(unit_record(0), 0xFE);
    unit(1, 1, 1, 1, 0);
    unit(2, 1, 2, 2, 0);
    unit(3, 1, 3, 2, 0, 0x83);
    start(0x01ABE6);
    for (uint8_t variant : {0, 1})
        for (uint32_t d : {0x10FFFFFFu, 0x11000000u})
            run(0x01ABE6, [&] {
                draw = d;
                picks = 0;
                bench.ram8(AI_PASS_VARIANT, variant);
            });
    check(0x01ABE6, 0x01AC6E);
}

TEST_F(Layout, StandingOrdersDispatcherAndPause)
{
    for (uint32_t callee : {0x009F38u, 0x00909Cu, 0x00869Au, 0x01159Cu, 0x011652u, 0x011518u, 0x011498u, 0x01405Au})
        bench.stand_in(callee, nullptr);
    army(0, 0, 1, 0x01);
    turn_of(0);
    start(0x011428);
    for (uint8_t bits : {0x0F, 0x00})
        run(0x011428, [this, bits] { bench.ram8(army_record(0) + army::STANDING_ORDERS, bits); });
    check(0x011428, 0x011498);
    start(0x011644);
    run(0x011644);
    check(0x011644, 0x011652);
}

TEST_F(Layout, SupplyPassAndTheCarrierTests)
{
    bench.stand_in(0x01B8C6, nullptr);
    start(0x01B898);
    run(0x01B898);
    check(0x01B898, 0x01B8C6);
    type(1, 3, 1, 1, 0x01);
    type(2, 3, 1, 1, 0x00);
    army(0, 0, 3, 0x01);
    turn_of(0);
    unit(1, 1, 1, 2, 0);
    unit(2, 1, 1, 1, 0);
    unit(0, 2, 2, 2, 0, 0x25);
    start(0x01AB60);
    for (std::array<uint8_t, 4> cargo : {std::array<uint8_t, 4>{0xFF, 1, 0xFF, 1}, {2, 0xFF, 0xFF, 0xFF}}) {
        run(0x01AB60, [&] {
            for (uint32_t k = 0; k < 4; ++k)
                bench.ram8(unit_record(0) + unit::CARGO + k, cargo[k]);
            m68k_regs.a[0] = unit_record(0);
        });
    }
    check(0x01AB60, 0x01ABB4);
}

TEST_F(Layout, MoveAndCaptureAndTheUnloadFilter)
{
    for (uint32_t callee : {0x01FA56u, 0x01A414u, 0x01F316u, 0x01F338u, 0x0204D0u, 0x01EF38u, 0x01A3C2u, 0x01AA3Eu, 0x01AAC0u})
        bench.stand_in(callee, nullptr);
    type(1, 3, 1, 1, 0x01);
    type(2, 3, 1, 1, 0x00);
    army(0, 0, 1, 0x01);
    turn_of(0);
    start(0x01A37E);
    struct Path {
        uint8_t dest, variant, moved, select;
        uint16_t type;
        bool takeable;
    } paths[] = {{0xFF, 0, 1, 0, 1, true}, {3, 1, 1, 0, 1, true}, {3, 0, 0, 0, 1, true}, {3, 0, 1, 1, 1, true},
                 {3, 0, 1, 0, 2, true}, {3, 0, 1, 0, 1, false}, {3, 0, 1, 0, 1, true}};
    for (const Path& p : paths) {
        bench.stand_in(0x01FA56, [p] { m68k_regs.d[0] = p.moved; m68k_regs.a[0] = unit_record(0); });
        bench.stand_in(0x01A414, [p] { m68k_regs.d[0] = p.select; });
        bench.stand_in(0x01F316, [p] { m68k_regs.sr = static_cast<uint16_t>(p.takeable ? m68k_regs.sr & ~0x04 : m68k_regs.sr | 0x04); });
        run(0x01A37E, [&] {
            unit(0, 2, 2, p.type, 0);
            bench.ram8(AI_DEST_ROW, p.dest);
            bench.ram8(AI_PASS_VARIANT, p.variant);
        });
    }
    check(0x01A37E, 0x01A3C2);
    start(0x01A974);
    run(0x01A974);
    check(0x01A974, 0x01AA3E);
}

} // namespace

// ---- Differential cases: reference 68000 programs written from the steps, assembled at the
// routines' addresses, against the translated routines, access by access.
namespace {

std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// The driver: the copy, then the list of the call table with the eight byte writes; a call is
// BSR.W where the next site is 4 bytes on, JSR abs.L where it is 6.
std::string driver_reference()
{
    std::string s = R"(
 move.b (-0x33E9).w,(0xFF0800).l
 movea.l (-0x33F0).w,%a0
 move.b 12(%a0),(0xFF0802).l
 move.b 13(%a0),(0xFF0803).l
 move.l 4(%a0),(0xFF0804).l
 move.b 8(%a0),(0xFF0820).l
 move.b 11(%a0),(0xFF0821).l
)";
    struct Write {
        int before;
        uint32_t cell;
        int value;
    } writes[] = {{9, 0xFF0808, 0}, {20, 0xFF085C, 0}, {21, 0xFF085C, 1}, {30, 0xFF0808, 1},
                  {39, 0xFF085C, 0}, {40, 0xFF085C, 1}, {47, 0xFF0808, 0}, {48, 0xFF0808, 1}};
    uint32_t site = 0x019EAE;
    for (int n = 1; n <= 50; ++n) {
        for (const Write& w : writes)
            if (w.before == n) {
                s += " move.b #" + std::to_string(w.value) + ",(" + hex(w.cell) + ").l\n";
                site += 8;
            }
        if (n == 2) {
            s += " movea.l #0x0EF28B,%a0\n";
            site += 6;
        }
        s += " at " + hex(site) + "\n";
        uint32_t target = DRIVER_CALLS[n - 1].address;
        uint32_t next = DRIVER_RETURNS[n - 1];
        if (next - site == 4)
            s += " bsr.w __piece_start+" + hex(target) + "-0x19E7A\n";
        else
            s += " jsr (" + hex(target) + ").l\n";
        site = next;
    }
    s += " at 0x19FC6\n rts\n";
    return s;
}

// The standing orders' walk over the current army's unit list, around one order's tests and
// work: the head (each record in turn, its address kept at $FFCD0C, the count on the stack,
// then the in-use compare the body's first branch reads) and the step to the next record.
std::string standing_order_walk(const std::string& before, const std::string& body)
{
    return before + R"(
 movea.l (-0x33F0).w,%a4
 movea.l 4(%a4),%a6
 moveq #0,%d7
 move.b 8(%a4),%d7
 subq.w #1,%d7
1: move.w %d7,-(%a7)
 move.l %a6,(-0x32F4).w
 cmpi.b #0xFE,(%a6)
)" + body + R"(8: movea.l (-0x32F4).w,%a6
 lea 24(%a6),%a6
 move.w (%a7)+,%d7
 dbf %d7,1b
 rts
)";
}

std::vector<ReferencePiece> driver_pieces_of_the_passes();

// The passes' references, with the shared ones of the type look-ups and the weapon record for
// the cases that run those for real.
std::vector<ReferencePiece> driver_pieces()
{
    std::vector<ReferencePiece> pieces = driver_pieces_of_the_passes();
    for (const ReferencePiece& p : reference_pieces())
        if (p.at == 0x01F70A || p.at == 0x020124)
            pieces.push_back(p);
    return pieces;
}

std::vector<ReferencePiece> driver_pieces_of_the_passes()
{
    return {
        {0x019E7A, driver_reference(), 0x019FC8},
        // pause_frames_1d
        {0x011644, R"(
 moveq #29,%d7
1: jsr (0x1405A).l
 dbf %d7,1b
 rts
)", 0x011652},
        // unit_carries_capture_unit, cargo_slot_capture_test
        {0x01AB60, R"(
 move.b 10(%a0),%d0
 bsr.w __piece_start+0x1AB90-0x1AB60
 bne.s 1f
 move.b 11(%a0),%d0
 bsr.w __piece_start+0x1AB90-0x1AB60
 bne.s 1f
 move.b 12(%a0),%d0
 bsr.w __piece_start+0x1AB90-0x1AB60
 bne.s 1f
 move.b 13(%a0),%d0
 bsr.w __piece_start+0x1AB90-0x1AB60
 bne.s 1f
 moveq #0,%d0
 rts
1: moveq #1,%d0
 rts
 at 0x1AB90
 cmpi.b #0xFF,%d0
 beq.s 2f
 andi.l #0xFF,%d0
 mulu.w #24,%d0
 movea.l (0xFF0804).l,%a1
 adda.l %d0,%a1
 bsr.w __piece_start+0x1F74C-0x1AB60
 btst #0,25(%a6)
2: rts
)", 0x01ABB4},
        // unload_candidates_filter: candidates 6 down to 1
        {0x01A974, [] {
             std::string s = " movem.l %d1-%d2,-(%a7)\n";
             for (int k = 6; k >= 1; --k) {
                 std::string row = hex(0xFF0870 + 2 * static_cast<uint32_t>(k)), column = hex(0xFF0871 + 2 * static_cast<uint32_t>(k));
                 s += " move.b (" + row + ").l,%d2\n move.b (" + column + ").l,%d1\n";
                 s += " bsr.w __piece_start+0x1AA3E-0x1A974\n bsr.w __piece_start+0x1AAC0-0x1A974\n";
                 s += " move.b %d2,(" + row + ").l\n move.b %d1,(" + column + ").l\n";
             }
             return s + " movem.l (%a7)+,%d1-%d2\n rts\n";
         }(), 0x01AA3E},
        // army_pass_seek_supply
        {0x01B898, R"(
 move.b (0xFF0808).l,(0xFF0809).l
 move.b #0,(0xFF0808).l
 bsr.w __piece_start+0x1B8C6-0x1B898
 move.b #1,(0xFF0808).l
 bsr.w __piece_start+0x1B8C6-0x1B898
 move.b (0xFF0809).l,(0xFF0808).l
 rts
)", 0x01B8C6},
        // seek_supply_run: the supply test, the ammunition test against a third of the stock,
        // the need kind, the action frame.
        {0x01B8C6, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: jsr (0x1F70A).l
 tst.b %d0
 beq.w 9f
 jsr (0x1F730).l
 move.b #1,(0xFF080E).l
 moveq #0,%d0
 move.b 8(%a6),%d0
 lsl.w #2,%d0
 cmp.b 5(%a0),%d0
 bcc.s 7f
 cmpi.b #40,22(%a6)
 beq.w 9f
 move.b 6(%a0),%d4
 add.b 7(%a0),%d4
 add.b 8(%a0),%d4
 moveq #0,%d1
 move.b 16(%a0),%d1
 andi.b #0x60,%d1
 lsr.b #5,%d1
 moveq #0,%d7
 moveq #0,%d0
 move.w 26(%a6),%d0
 jsr (0x20124).l
 add.b 10(%a2,%d1.w),%d7
 moveq #0,%d0
 move.w 28(%a6),%d0
 jsr (0x20124).l
 add.b 10(%a2,%d1.w),%d7
 moveq #0,%d0
 move.w 30(%a6),%d0
 jsr (0x20124).l
 add.b 10(%a2,%d1.w),%d7
 divu.w #3,%d7
 move.l %d7,%d0
 swap %d0
 tst.w %d0
 beq.s 2f
 addq.b #1,%d7
2: cmp.b %d7,%d4
 bcc.s 9f
 btst #4,24(%a6)
 beq.s 7f
 move.b #2,(0xFF080E).l
7: jsr (0x1FAD0).l
 moveq #3,%d0
 movem.l %d3/%a0,-(%a7)
 jsr (0x1EE6E).l
 bsr.w __piece_start+0x1B9CA-0x1B8C6
 jsr (0x1EEC8).l
 bsr.w __piece_start+0x1BBEE-0x1B8C6
 jsr (0x1F348).l
 jsr (0x1F36C).l
 bsr.w __piece_start+0x1BB98-0x1B8C6
 movem.l (%a7)+,%d3/%a0
9: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 clr.w (0xFF080E).l
 rts
)", 0x01B9B8}, // short of $01B9CA
        // supply_cells_evaluate: own sites, the neighbours of serving units, the terrain filter
        // over 4,095 cells, carriers; word branches throughout, and it runs on into $01BB5E.
        {0x01B9CA, R"(
 jsr (0x1F6B0).l
 moveq #0,%d0
 move.b 23(%a6),%d0
 andi.b #0xF0,%d0
 lsr.b #2,%d0
 lea (0x1BE12).l,%a4
 movea.l 0(%a4,%d0.w),%a4
 lea (-0x6000).w,%a1
 lea (0xFF3000).l,%a2
 lea (0x22C8C).l,%a3
 move.w #0xFFF,%d2
1: moveq #0,%d0
 move.b (%a1)+,%d0
 jsr (0x20226).l
 move.b 0(%a3,%d0.w),%d1
 lsr.b #4,%d1
 cmp.b (0xFF0800).l,%d1
 bne.w 2f
 tst.b 0(%a4,%d0.w)
 beq.w 2f
 move.b #8,(%a2)
2: addq.l #1,%a2
 dbf %d2,1b
 cmpi.b #2,(0xFF080E).l
 beq.w 7f
 move.b 24(%a6),%d0
 andi.b #0x0C,%d0
 lsl.b #4,%d0
 move.b %d0,(0xFF080F).l
 move.l %a6,-(%a7)
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
3: cmpi.b #0xFE,(%a0)
 bcc.w 5f
 jsr (0x1F730).l
 move.b 25(%a6),%d0
 andi.b #0xC0,%d0
 and.b (0xFF080F).l,%d0
 beq.w 5f
 bmi.w 4f
 tst.b 6(%a0)
 beq.w 5f
4: tst.w 16(%a6)
 bne.w 5f
 move.b (%a0),(0xFF0860).l
 move.b 1(%a0),(0xFF0861).l
 move.l #0xFF3000,(0xFF0864).l
 move.b #1,(0xFF0862).l
 jsr (0x1F994).l
5: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 3b
 movea.l (%a7)+,%a6
 moveq #0,%d0
 move.b 23(%a6),%d0
 andi.b #0xF0,%d0
 lsr.b #2,%d0
 lea (0x1BC06).l,%a3
 movea.l 0(%a3,%d0.w),%a3
 moveq #0,%d7
6: move.b %d7,%d1
 andi.b #0x3F,%d1
 move.w %d7,%d2
 lsr.w #6,%d2
 jsr (0x20214).l
 tst.b 0(%a3,%d0.w)
 bne.w 8f
 lea (0xFF3000).l,%a2
 clr.b 0(%a2,%d7.w)
8: addq.w #1,%d7
 cmpi.w #0xFFF,%d7
 bcs.w 6b
7: jsr (0x2026A).l
 movea.l (0xFF0814).l,%a0
 jsr (0x1F730).l
 btst #1,25(%a6)
 beq.w __piece_start+0x1BB5E-0x1B9CA
 moveq #0,%d0
 move.b 8(%a6),%d0
 move.w %d0,(-0x32B4).w
 move.b (0xFF0800).l,(-0x32AE).w
 move.b 13(%a6),(-0x32B6).w
 move.w (%a0),(0xFFCD4E).l
 jsr (0x1FA46).l
 lea (0xFF7000).l,%a1
 lea (0xFF3000).l,%a2
 move.w #0xFFF,%d0
1: btst #1,(%a1)+
 beq.w 2f
 move.b #10,(%a2)
2: addq.l #1,%a2
 dbf %d0,1b
)", 0x01BB5E}, // runs on into $01BB5E
        // supply_move_or_board
        {0x01BB98, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 8f
 tst.b (0xFF0808).l
 bne.s 9f
 bsr.w __piece_start+0x1FA56-0x1BB98
 tst.b %d0
 beq.s 7f
 lea (0xFF0838).l,%a1
 move.b (%a1)+,%d2
 move.b (%a1),%d1
 bsr.w __piece_start+0x1F8EA-0x1BB98
 lea (0xFF1000).l,%a1
 btst #1,0(%a1,%d1.w)
 beq.s 7f
 lea (0xFF7000).l,%a1
 move.b #2,0(%a1,%d1.w)
 jsr (0xBFC6).l
8: rts
7: bsr.w __piece_start+0x204D0-0x1BB98
 rts
9: jmp (0x1EF38).l
)", 0x01BBEE},
        // ai_unload_cell_choose: the reach and candidates, the countdown passes.
        {0x01A73C, R"(
 movem.l %d1-%d4/%a0,-(%a7)
 move.b #0xFF,(0xFF083B).l
 move.b #0xFF,(0xFF083A).l
 move.b (0xFF0838).l,(-0x32B2).w
 move.b (0xFF0839).l,(-0x32B1).w
 move.b #17,(-0x32B6).w
 move.w #2,(-0x32B4).w
 move.b (0xFF0800).l,(-0x32AE).w
 bsr.w __piece_start+0x1FA46-0x1A73C
 move.b (0xFF0838).l,(0xFF0870).l
 move.b (0xFF0839).l,(0xFF0871).l
 bsr.w __piece_start+0x1F446-0x1A73C
 bsr.w __piece_start+0x1A974-0x1A73C
 bsr.w __piece_start+0x1FB08-0x1A73C
 andi.b #0x0F,%d0
 addq.b #6,%d0
 move.b %d0,(0xFF0850).l
 move.b %d0,(0xFF0851).l
1: lea (0xFF0872).l,%a2
 lea (0xFF0882).l,%a4
 moveq #5,%d2
2: tst.b (0xFF0850).l
 beq.s 5f
 cmpi.b #0xFF,(%a2)
 beq.s 3f
 moveq #0,%d1
 move.w (%a4),%d1
 lea (0xFF7000).l,%a1
 btst #0,0(%a1,%d1.l)
 beq.s 3f
 subq.b #1,(0xFF0850).l
 move.b (%a2),(0xFF083A).l
 move.b 1(%a2),(0xFF083B).l
3: addq.l #2,%a2
 addq.l #2,%a4
 dbf %d2,2b
 move.b (0xFF0850).l,%d0
 cmp.b (0xFF0851).l,%d0
 bne.s 1b
 moveq #0,%d0
 bra.s 6f
5: moveq #1,%d0
6: movem.l (%a7)+,%d1-%d4/%a0
 rts
)", 0x01A80E}, // short of $01A974
        // candidate_site_distance_test: the scan of the map for a site within twice the reach.
        {0x01AA3E, R"(
 cmpi.b #2,(0xFF0834).l
 bne.s 1f
 rts
1: movem.l %d0/%d3-%d6/%a0,-(%a7)
 cmpi.b #0xFF,%d2
 beq.s 8f
 lea (-0x6000).w,%a1
 moveq #0,%d4
2: moveq #0,%d3
3: moveq #0,%d0
 move.b (%a1),%d0
 bsr.w __piece_start+0x20226-0x1AA3E
 lea (0x22C8C).l,%a2
 move.b 0(%a2,%d0.w),%d0
 cmpi.b #0xFF,%d0
 beq.s 4f
 andi.b #0xF0,%d0
 lsr.b #4,%d0
 cmp.b (0xFF0800).l,%d0
 beq.s 4f
 bsr.w __piece_start+0x1ABB4-0x1AA3E
 bne.s 4f
 bsr.w __piece_start+0x1FAA6-0x1AA3E
 move.b %d0,%d5
 move.b (0xFF08F4).l,%d0
 add.b %d0,%d0
 cmp.b %d5,%d0
 bcc.s 9f
4: addq.l #1,%a1
 addq.b #1,%d3
 cmpi.b #64,%d3
 bne.s 3b
 addq.b #1,%d4
 cmpi.b #64,%d4
 bne.s 2b
8: move.b #0xFF,%d2
 move.b #0xFF,%d1
9: movem.l (%a7)+,%d0/%d3-%d6/%a0
 rts
)", 0x01AABA}, // short of $01AAC0
        // candidate_terrain_test
        {0x01AAC0, R"(
 cmpi.b #0xFF,%d2
 beq.s 9f
 bsr.w __piece_start+0x20214-0x1AAC0
 lea (0x22CF0).l,%a4
 tst.b 0(%a4,%d0.w)
 bne.s 9f
 move.b #0xFF,%d2
 move.b #0xFF,%d1
9: rts
)", 0x01AAE0},
        // cargo_capturer_find: the four cargo slots in order.
        {0x01A4FC, [] {
             std::string s = " moveq #0,%d0\n";
             for (int k = 0; k < 4; ++k) {
                 std::string slot = std::to_string(10 + k) + "(%a0)", next = std::to_string(k + 1);
                 s += " move.b " + slot + ",%d0\n cmpi.b #0x80,%d0\n bcc.s " + next + "f\n";
                 s += " andi.w #0xFF,%d0\n mulu.w #24,%d0\n movea.l (0xFF0804).l,%a1\n adda.l %d0,%a1\n";
                 s += " bsr.w __piece_start+0x1F74C-0x1A4FC\n btst #0,25(%a6)\n beq.s " + next + "f\n";
                 s += " move.b " + slot + ",(0xFF0830).l\n";
                 s += k == 0 ? " clr.b (0xFF0831).l\n" : " move.b #" + std::to_string(k) + ",(0xFF0831).l\n";
                 s += " moveq #1,%d0\n rts\n" + next + ":\n";
             }
             return s + " moveq #0,%d0\n rts\n";
         }(), 0x01A5E8}, // short of $01A5EA
        // unit_noattack_weapon_find over the three weapon slots, weapon_noattack_usable
        {0x01AAE0, [] {
             std::string s;
             for (int k = 0; k < 3; ++k) {
                 std::string next = std::to_string(k + 1);
                 s += " tst.b " + std::to_string(6 + k) + "(%a0)\n beq.s " + next + "f\n";
                 s += " move.w " + std::to_string(26 + 2 * k) + "(%a6),%d0\n";
                 s += " bsr.w __piece_start+0x1AB1A-0x1AAE0\n tst.b %d0\n bne.s 9f\n" + next + ":\n";
             }
             return s + " moveq #0,%d0\n9: rts\n";
         }() + R"(
 at 0x1AB1A
 bsr.w __piece_start+0x20124-0x1AAE0
 moveq #0,%d0
 move.b 16(%a0),%d0
 andi.b #0x60,%d0
 lsr.b #5,%d0
 tst.b 10(%a2,%d0.w)
 beq.s 8f
 tst.b 2(%a2)
 bne.s 8f
 tst.b 3(%a2)
 bne.s 8f
 tst.b 4(%a2)
 bne.s 8f
 tst.b 5(%a2)
 bne.s 8f
 tst.b 6(%a2)
 bne.s 8f
 move.b 9(%a2),%d0
 andi.b #0x0F,%d0
 bne.s 8f
 moveq #1,%d0
 rts
8: moveq #0,%d0
 rts
)", 0x01AB60},
        // ai_unload_area_check: supply, the enemy base, the reached cells' sites.
        {0x01A5EA, R"(
 movem.l %d1-%d6/%a0,-(%a7)
 movea.l (0xFF0814).l,%a0
 cmpi.b #7,5(%a0)
 bcc.s 1f
 moveq #2,%d0
 bra.s 9f
1: move.b (0xFF086A).l,%d2
 move.b (0xFF086B).l,%d1
 move.b (%a0),%d4
 move.b 1(%a0),%d3
 bsr.w __piece_start+0x1FAA6-0x1A5EA
 cmpi.b #6,%d0
 bcc.s 2f
 moveq #2,%d0
 bra.s 9f
2: lea (-0x6000).w,%a1
 lea (0xFF5000).l,%a2
 move.w #0xFFF,%d1
3: cmpi.b #0xFF,(%a2)
 beq.s 4f
 moveq #0,%d0
 move.b (%a1),%d0
 bsr.w __piece_start+0x20226-0x1A5EA
 lea (0x22C8C).l,%a3
 move.b 0(%a3,%d0.w),%d0
 cmpi.b #0xFF,%d0
 beq.s 4f
 andi.b #0xF0,%d0
 lsr.b #4,%d0
 cmp.b (0xFF0800).l,%d0
 beq.s 4f
 bsr.w __piece_start+0x1ABB4-0x1A5EA
 bne.s 4f
 moveq #1,%d0
 bra.s 9f
4: addq.l #1,%a1
 addq.l #1,%a2
 dbf %d1,3b
 moveq #0,%d0
9: movem.l (%a7)+,%d1-%d6/%a0
 rts
)", 0x01A674}, // short of $01A67C
        // ai_capturer_nearby_check: the distance to the base, the 6-point reach, the slots.
        {0x01A67C, R"(
 movem.l %d1-%d6/%a0,-(%a7)
 move.b (0xFF086A).l,%d2
 move.b (0xFF086B).l,%d1
 move.b (0xFF0838).l,%d4
 move.b (0xFF0839).l,%d3
 bsr.w __piece_start+0x1FAA6-0x1A67C
 cmpi.b #6,%d0
 bcs.s 8f
 move.b (0xFF0838).l,(-0x32B2).w
 move.b (0xFF0839).l,(-0x32B1).w
 move.b #17,(-0x32B6).w
 move.w #6,(-0x32B4).w
 move.b (0xFF0800).l,(-0x32AE).w
 ori.b #0x10,(-0x32AE).w
 bsr.w __piece_start+0x1FA46-0x1A67C
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 btst #4,4(%a0)
 bne.s 2f
 bsr.w __piece_start+0x1F730-0x1A67C
 btst #0,25(%a6)
 beq.s 2f
 moveq #0,%d1
 moveq #0,%d2
 move.b 1(%a0),%d1
 move.b (%a0),%d2
 bsr.w __piece_start+0x1F8EA-0x1A67C
 lea (0xFF5000).l,%a1
 cmpi.b #0xFF,0(%a1,%d1.w)
 beq.s 2f
 moveq #1,%d0
 bra.s 9f
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
8: moveq #0,%d0
9: movem.l (%a7)+,%d1-%d6/%a0
 rts
)", 0x01A728}, // short of $01A73C
        // standing_orders_run
        {0x011428, R"(
 clr.b (-0x2EB8).w
 bsr.w __piece_start+0x9F38-0x11428
 moveq #0,%d1
 moveq #0,%d2
 move.b (-0x32DF).w,%d2
 add.b (-0x32E1).w,%d2
 move.b (-0x32E2).w,%d1
 add.b (-0x32E0).w,%d1
 move.w %d1,-(%a7)
 move.w %d2,-(%a7)
 movea.l (-0x33F0).w,%a6
 btst #1,24(%a6)
 beq.s 1f
 bsr.w __piece_start+0x1159C-0x11428
1: movea.l (-0x33F0).w,%a6
 btst #0,24(%a6)
 beq.s 1f
 bsr.w __piece_start+0x11652-0x11428
1: movea.l (-0x33F0).w,%a6
 btst #2,24(%a6)
 beq.s 1f
 bsr.w __piece_start+0x11518-0x11428
1: movea.l (-0x33F0).w,%a6
 btst #3,24(%a6)
 beq.s 1f
 bsr.w __piece_start+0x11498-0x11428
1: move.w (%a7)+,%d2
 move.w (%a7)+,%d1
 jsr (0x909C).l
 jmp (0x869A).l
)", 0x011498},
        // ai_move_and_capture
        {0x01A37E, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 tst.b (0xFF0808).l
 beq.s 1f
 bra.w __piece_start+0x1EF38-0x1A37E
1: bsr.w __piece_start+0x1FA56-0x1A37E
 tst.b %d0
 beq.s 8f
 bsr.w __piece_start+0x1A414-0x1A37E
 tst.b %d0
 bne.s 7f
 bsr.w __piece_start+0x1F730-0x1A37E
 btst #0,25(%a6)
 beq.s 8f
 bsr.w __piece_start+0x1F316-0x1A37E
 beq.s 8f
 bsr.w __piece_start+0x1F338-0x1A37E
9: rts
8: bsr.w __piece_start+0x204D0-0x1A37E
 rts
7:
)", 0x01A3C2},
        // capture_cells_evaluate: the cell loop with its three site tests, the bonus by class,
        // reach and cover, the score; then the own cell or the spread and the permission mask.
        {0x01A080, R"(
 bsr.w __piece_start+0x1F6B0-0x1A080
 bsr.w __piece_start+0x1F6CE-0x1A080
 movea.l (0xFF0814).l,%a0
 move.b (%a0),(0xFF08F0).l
 move.b 1(%a0),(0xFF08F1).l
 move.b 4(%a0),%d0
 andi.b #0x20,%d0
 move.b %d0,(0xFF08F2).l
 bsr.w __piece_start+0x1F730-0x1A080
 moveq #0,%d1
 lea (0xA000).w,%a1
 lea (0xFF3000).l,%a2
1: movem.l %a1-%a2,-(%a7)
 moveq #0,%d0
 move.b (%a1),%d0
 bsr.w __piece_start+0x20226-0x1A080
 lea (0x22C8C).l,%a3
 move.b 0(%a3,%d0.w),%d7
 cmpi.b #0xFF,%d7
 beq.w 8f
 move.b %d7,%d0
 lsr.b #4,%d0
 cmp.b (0xFF0800).l,%d0
 beq.w 8f
 bsr.w __piece_start+0x1ABB4-0x1A080
 bne.w 8f
 move.w %d1,%d6
 moveq #3,%d5
 move.b %d7,%d0
 andi.b #0x0F,%d0
 beq.s 4f
 tst.b (0xFF08F2).l
 bne.s 3f
 move.w %d1,%d2
 lsr.w #6,%d2
 andi.w #0x3F,%d1
 move.b (0xFF08F0).l,%d4
 move.b (0xFF08F1).l,%d3
 bsr.w __piece_start+0x1FAA6-0x1A080
 move.w %d6,%d1
 cmp.b (0xFF08E0).l,%d0
 bcs.s 5f
3: bsr.w __piece_start+0x1A23A-0x1A080
 tst.b %d0
 bne.s 8f
5: moveq #1,%d5
4: move.w %d6,%d2
 lsr.w #6,%d2
 move.w %d6,%d1
 andi.w #0x3F,%d1
 move.b (0xFF08F0).l,%d4
 move.b (0xFF08F1).l,%d3
 bsr.w __piece_start+0x1FAA6-0x1A080
 andi.b #0xFC,%d0
 move.b %d0,%d7
 move.b (0xFF0802).l,%d4
 move.b (0xFF0803).l,%d3
 bsr.w __piece_start+0x1FAA6-0x1A080
 btst #0,(0xFF0810).l
 beq.s 6f
 move.b #95,%d2
 sub.b %d0,%d2
 move.b %d2,%d0
6: lsr.b #2,%d0
 add.b %d0,%d7
 move.b #200,%d0
 sub.b %d7,%d0
 add.b %d5,%d0
 move.b %d0,(%a2)
 move.w %d6,%d1
8: movem.l (%a7)+,%a1-%a2
 addq.l #1,%a1
 addq.l #1,%a2
 addq.w #1,%d1
 cmpi.w #0x1000,%d1
 bcs.w 1b
 movea.l (0xFF0814).l,%a0
 bsr.w __piece_start+0x1F730-0x1A080
 btst #0,25(%a6)
 beq.s 7f
 moveq #0,%d1
 moveq #0,%d2
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x1F8EA-0x1A080
 lea (0xFF3000).l,%a1
 tst.b 0(%a1,%d1.w)
 beq.s 9f
 move.b #0xFF,0(%a1,%d1.w)
 bra.s 9f
7: btst #5,4(%a0)
 beq.s 9f
 bsr.w __piece_start+0x1A30A-0x1A080
 moveq #0,%d0
 move.b 23(%a6),%d0
 andi.b #0xF0,%d0
 lsr.b #2,%d0
 lea (0x1BC06).l,%a3
 movea.l 0(%a3,%d0.w),%a3
 lea (0xA000).w,%a1
 lea (0xFF3000).l,%a2
 move.w #0xFFF,%d1
0: moveq #0,%d0
 move.b (%a1)+,%d0
 bsr.w __piece_start+0x20226-0x1A080
 tst.b 0(%a3,%d0.w)
 bne.s 2f
 clr.b (%a2)
2: addq.l #1,%a2
 dbf %d1,0b
9: jsr (0x2026A).l
 rts
)", 0x01A214}, // the forms end short of $01A23A
        // army_alliance_test
        {0x01ABB4, R"(
 move.l %a0,-(%a7)
 cmpi.b #8,%d0
 bcs.s 1f
 moveq #0,%d0
 bra.s 2f
1: andi.l #7,%d0
 lsl.l #5,%d0
 lea (-0x3800).w,%a0
 adda.w %d0,%a0
 move.b (0xFF0821).l,%d0
 and.b 11(%a0),%d0
2: movea.l (%a7)+,%a0
 rts
)", 0x01ABDC}, // short of $01ABE6
        // attack_targets_evaluate: the eight armies, the slot tests in their order, the two
        // rules, the cap, the strength gap, the spread, then the sweep of values below 8.
        {0x01AC78, R"(
 bsr.w __piece_start+0x1F6B0-0x1AC78
 bsr.w __piece_start+0x1F6CE-0x1AC78
 bsr.w __piece_start+0x1F730-0x1AC78
 movea.l %a6,%a5
 moveq #0,%d3
1: jsr (0x20236).l
 tst.b 9(%a0)
 beq.w 7f
 move.b (0xFF0821).l,%d0
 and.b 11(%a0),%d0
 bne.w 7f
 movea.l (0xFF0822).l,%a0
 moveq #0,%d4
2: cmpi.b #0xFE,(%a0)
 bcc.w 6f
 btst #4,4(%a0)
 bne.w 6f
 btst #7,16(%a0)
 bne.w 6f
 tst.b (0xFF0808).l
 bne.s 3f
 tst.b 8(%a5)
 beq.s 3f
 movem.l %d3-%d4,-(%a7)
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 move.b (0xFF083C).l,%d4
 move.b (0xFF083D).l,%d3
 jsr (0x1FAA6).l
 movem.l (%a7)+,%d3-%d4
 cmp.b 8(%a5),%d0
 bhi.w 6f
3: movem.l %d3/%a0/%a5,-(%a7)
 movea.l (0xFF0814).l,%a5
 movea.l %a0,%a6
 jsr (0xDD82).l
 movem.l (%a7)+,%d3/%a0/%a5
 tst.w %d1
 beq.w 6f
 jsr (0x1F730).l
 bsr.w __piece_start+0x1ADE6-0x1AC78
 move.w (%a0),(0xFF0832).l
 move.b %d3,%d2
 move.b %d4,%d1
 jsr (0x1FEE8).l
 moveq #0,%d0
 moveq #0,%d1
 moveq #0,%d5
 tst.b (0xFF085C).l
 bne.s 4f
 move.b (0xFF086E).l,%d0
 cmpi.b #4,%d0
 bcs.w 6f
 bhi.s 5f
 move.b (0xFF0830).l,%d5
 beq.w 6f
 bra.s 8f
4: tst.b (0xFF086E).l
 beq.w 6f
5: move.b (0xFF08C8).l,%d0
 divu.w #3,%d0
 move.b (0xFF08BA).l,%d1
 beq.w 6f
 sub.b %d0,%d1
 bcs.w 6f
 add.b (0xFF0830).l,%d1
 bcc.s 9f
 move.b #250,%d1
9: move.b %d1,%d5
8: move.w %d5,%d1
 mulu.w (0xFF0848).l,%d1
 divu.w #10,%d1
 sub.b %d1,%d5
 move.b %d5,(0xFF0834).l
 jsr (0x20138).l
6: lea 24(%a0),%a0
 addq.b #1,%d4
 cmp.b (0xFF0826).l,%d4
 bcs.w 2b
7: addq.b #1,%d3
 cmpi.b #8,%d3
 bcs.w 1b
 jsr (0x2026A).l
 lea (0xFF3000).l,%a2
 moveq #0,%d1
 move.w #0xFFF,%d0
1: cmpi.b #8,(%a2)
 bcc.s 2f
 move.b %d1,(%a2)
2: addq.l #1,%a2
 dbf %d0,1b
 rts
)", 0x01ADE6},
        // target_priority_score: the distance part and its two extras, then the four bonuses.
        {0x01ADE6, R"(
 movem.l %d3-%d4,-(%a7)
 move.b (0xFF0803).l,%d3
 move.b (0xFF0802).l,%d4
 move.b 1(%a0),%d1
 move.b (%a0),%d2
 jsr (0x1FAA6).l
 movem.l (%a7)+,%d3-%d4
 clr.b (0xFF0830).l
 cmpi.b #16,%d0
 bcc.s 4f
 moveq #16,%d1
 sub.b %d0,%d1
 mulu.w #10,%d1
 move.b %d1,(0xFF0830).l
 cmpi.b #2,%d0
 bcc.s 1f
 addi.b #10,(0xFF0830).l
 bra.s 4f
1: cmpi.b #6,%d0
 bcc.s 4f
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 jsr (0x20214).l
 lea (0x22C8C).l,%a4
 move.b 0(%a4,%d0.w),%d0
 andi.b #0x0F,%d0
 cmpi.b #8,%d0
 bcc.s 4f
 addi.b #10,(0xFF0830).l
4: btst #5,4(%a0)
 beq.s 5f
 addi.b #40,(0xFF0830).l
5: btst #0,25(%a6)
 beq.s 6f
 bsr.w __piece_start+0x1AF8E-0x1ADE6
 beq.s 2f
 addi.b #40,(0xFF0830).l
 bra.s 6f
2: addi.b #10,(0xFF0830).l
6: jsr (0x1CA2E).l
 tst.b %d0
 beq.s 7f
 addi.b #45,(0xFF0830).l
7: move.w 16(%a6),%d0
 andi.w #0x71F8,%d0
 beq.s 8f
 btst #3,24(%a6)
 beq.s 8f
 addi.b #25,(0xFF0830).l
8: rts
)", 0x01AEBC}, // short of $01AF8E
        // unit_cell_marked
        {0x01AF8E, R"(
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 jsr (0x1F8EA).l
 lea (0xFF1000).l,%a1
 tst.b 0(%a1,%d1.w)
 beq.s 1f
 moveq #1,%d0
 rts
1: moveq #0,%d0
 rts
)", 0x01AFAE},
        // attack_best_hold_cell, attack_best_execute
        {0x01AFAE, R"(
 tst.b (0xFF0808).l
 bne.s 9f
 movea.l (0xFF082C).l,%a6
 cmpi.b #18,22(%a6)
 beq.s 1f
 cmpi.b #29,22(%a6)
 bne.s 9f
1: movea.l (0xFF0814).l,%a0
 move.w (%a0),(0xFF0838).l
 jsr (0x1FB18).l
 cmpi.b #0xFF,(0xFF083A).l
 bne.s 9f
 move.w #0xFFFF,(0xFF0838).l
9: rts
 at 0x1AFF2
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 8f
 jsr (0x1FB18).l
 cmpi.b #0xFF,(0xFF083A).l
 beq.s 7f
 tst.b (0xFF0808).l
 bne.s 7f
 move.w (0xFF083C).l,%d6
 cmp.w (0xFF0838).l,%d6
 beq.s __piece_start+0x1B04E-0x1AFAE
 jsr (0x1FA56).l
 tst.b %d0
 beq.s 6f
 movea.l (0xFF082C).l,%a6
 cmpi.b #18,22(%a6)
 beq.s 6f
 cmpi.b #29,22(%a6)
 bne.s __piece_start+0x1B04E-0x1AFAE
6: bsr.w __piece_start+0x204D0-0x1AFAE
8: rts
7: jmp (0x1EF38).l
)", 0x01B04E},
        // army_pass_attack_unit, ai_attack_unit_engage
        {0x01B5BC, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1B5BC
 tst.b %d0
 beq.s 8f
 btst #4,4(%a0)
 bne.s 8f
 btst #5,4(%a0)
 bne.s 8f
 moveq #22,%d0
 jsr (0x1EE6E).l
 jsr (0x1FAD0).l
 bsr.w __piece_start+0x1B606-0x1B5BC
8: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
 at 0x1B606
 bsr.w __piece_start+0x1B678-0x1B5BC
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 movea.l (0xFF0814).l,%a0
 jsr (0x1FAD0).l
 move.b (0xFF0838).l,%d1
 move.b (0xFF0839).l,%d2
 jsr (0x1F78C).l
 jsr (0x1F74C).l
 move.l %a1,(-0x32BE).w
 move.l %a6,(-0x3276).w
 move.w (0xFF0930).l,%d7
 move.w %d7,%d0
 add.w %d0,%d0
 movea.l (-0x32F0).w,%a2
 move.w 26(%a2,%d0.w),%d0
 jsr (0x20124).l
 move.l %a2,(-0x327E).w
 move.w %d7,(-0x327A).w
 movea.l %a0,%a5
 movea.l %a1,%a6
 jsr (0xDF4A).l
9: rts
)", 0x01B66C}, // short of $01B678
        // standing_orders_build: the walk, the carried and weapon tests, the own cells of the
        // two kinds, the building.
        {0x011498, standing_order_walk(" clr.w (-0x327A).w\n", R"(
 bcc.s 8f
 btst #7,4(%a6)
 bne.s 8f
 btst #4,4(%a6)
 bne.s 8f
 movea.l %a6,%a0
 move.w #0x83,%d0
 bsr.w __piece_start+0xD060-0x11498
 tst.b %d0
 bmi.s 8f
 movea.l (-0x32F4).w,%a0
 bsr.w __piece_start+0xA1B4-0x11498
 sub.b (-0x33E9).w,%d0
 cmpi.b #26,%d0
 beq.s 2f
 cmpi.b #9,%d0
 bne.s 8f
2: bsr.w __piece_start+0xCA90-0x11498
 movea.l (-0x32F4).w,%a0
 jsr (0x9090).l
 bsr.w __piece_start+0xBF66-0x11498
 bsr.w __piece_start+0x9A52-0x11498
)"), 0x011514}, // short of $011518
        // standing_orders_capture: the walk, the type's capture flag, the unit's own cell.
        {0x011518, standing_order_walk("", R"(
 bcc.s 8f
 btst #7,4(%a6)
 bne.s 8f
 btst #4,4(%a6)
 bne.s 8f
 move.w 2(%a6),%d6
 mulu.w #34,%d6
 movea.l #0x2B1F2,%a5
 adda.w %d6,%a5
 move.l %a5,(-0x32F0).w
 btst #0,25(%a5)
 beq.s 8f
 move.w (%a6),%d6
 lsl.b #2,%d6
 lsr.w #2,%d6
 lea (-0x6000).w,%a0
 adda.w %d6,%a0
 bsr.w __piece_start+0xB83A-0x11518
 beq.s 8f
 bsr.w __piece_start+0xCA90-0x11518
 movea.l (-0x32F4).w,%a0
 jsr (0x9090).l
 bsr.w __piece_start+0xB3FA-0x11518
 bsr.w __piece_start+0x9A52-0x11518
)"), 0x011598}, // short of $01159C
        // army_units_replenish: the walk, the served mark, the service and the 12-word compare,
        // the two panels with their pauses, the served mark set when the funds sufficed.
        {0x01159C, standing_order_walk("", R"(
 bcc.s 8f
 btst #7,4(%a6)
 bne.s 8f
 btst #6,4(%a6)
 bne.s 8f
 bsr.w __piece_start+0xCA90-0x1159C
 bsr.w __piece_start+0xE686-0x1159C
 beq.s 8f
 bsr.w __piece_start+0xE3C2-0x1159C
 movea.l (-0x32F4).w,%a1
 lea (-0x3000).w,%a2
 moveq #11,%d3
2: cmpm.w (%a2)+,(%a1)+
 dbne %d3,2b
 beq.s 8f
 lea (-0x3000).w,%a0
 jsr (0x9090).l
 move.l (-0x32F4).w,-(%a7)
 move.l #0xFFD000,(-0x32F4).w
 bsr.w __piece_start+0xC7B4-0x1159C
 bsr.w __piece_start+0x11644-0x1159C
 move.l (%a7)+,(-0x32F4).w
 bsr.w __piece_start+0xC7B4-0x1159C
 bsr.w __piece_start+0x11644-0x1159C
 bsr.w __piece_start+0xA0EE-0x1159C
 tst.b (-0x3248).w
 beq.s 8f
 movea.l (-0x32F4).w,%a6
 bset #6,4(%a6)
)"), 0x011636}, // short of $011644
        // standing_orders_move: the walk, the order tests, the path reach, the walk outward
        // along the step list to the destination, the fall-back towards the unit, the move.
        {0x011652, standing_order_walk("", R"(
 bcc.w 8f
 btst #7,4(%a6)
 bne.w 8f
 btst #4,4(%a6)
 bne.w 8f
 btst #4,16(%a6)
 beq.w 8f
 bsr.w __piece_start+0xCA90-0x11652
 movea.l (-0x32F4).w,%a6
 movea.l (-0x32F0).w,%a5
 move.b 13(%a5),(-0x32B6).w
 move.b #16,(-0x32AE).w
 move.w #250,(-0x32B4).w
 move.b (%a6),(-0x32B2).w
 move.b 1(%a6),(-0x32B1).w
 jsr (0x193E2).l
 bsr.w __piece_start+0x11750-0x11652
 movea.l (-0x32F4).w,%a6
 lea (0xFF5000).l,%a0
 move.w 16(%a6),%d6
 andi.w #0xFFF,%d6
2: moveq #0,%d1
 moveq #0,%d2
 move.b -(%a2),%d2
 move.b -(%a2),%d1
 move.w %d2,%d3
 lsl.w #6,%d3
 add.w %d1,%d3
 cmpi.b #0xFF,0(%a0,%d3.w)
 beq.s 3f
 cmp.w %d6,%d3
 bne.s 2b
 lea (0xFF7000).l,%a0
 tst.b 0(%a0,%d3.w)
 beq.s 3f
 btst #1,0(%a0,%d3.w)
 bne.s 3f
 bclr #4,16(%a6)
 bra.s 5f
3: lea (0xFF7000).l,%a0
 addq.l #2,%a2
4: move.b (%a2)+,%d1
 move.b (%a2)+,%d2
 move.w %d2,%d3
 lsl.w #6,%d3
 add.w %d1,%d3
 tst.b 0(%a0,%d3.w)
 beq.s 4b
 btst #1,0(%a0,%d3.w)
 bne.s 4b
5: bsr.w __piece_start+0xAB34-0x11652
 bsr.w __piece_start+0xC6B0-0x11652
 clr.b (-0x2DF8).w
 bsr.w __piece_start+0x9F38-0x11652
 bsr.w __piece_start+0x9A52-0x11652
)"), 0x01174C}, // short of $011750
        // ai_attack_unit_choose: the armies, the slot tests, the score by weight and draw, the
        // scan for the first highest score.
        {0x01B678, R"(
 jsr (0x1F6B0).l
 movea.l %a0,%a1
 moveq #0,%d3
1: jsr (0x20236).l
 tst.b 9(%a0)
 beq.w 7f
 move.b (0xFF0821).l,%d0
 and.b 11(%a0),%d0
 bne.w 7f
 movea.l (0xFF0822).l,%a0
 moveq #0,%d4
2: movem.l %d3-%d4,-(%a7)
 cmp.b (0xFF0800).l,%d3
 beq.w 6f
 cmpi.b #0xFE,(%a0)
 bcc.w 6f
 btst #4,4(%a0)
 bne.w 6f
 btst #7,16(%a0)
 bne.w 6f
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 move.b (%a1),%d4
 move.b 1(%a1),%d3
 jsr (0x1FAA6).l
 cmpi.b #2,%d0
 bcs.w 6f
 move.b %d0,%d3
 jsr (0x1F730).l
 moveq #0,%d4
 move.b 23(%a6),%d4
 andi.b #7,%d4
 bsr.w __piece_start+0x1B7A4-0x1B678
 beq.s 6f
 jsr (0x1F730).l
 moveq #8,%d5
 btst #5,4(%a0)
 bne.s 3f
 moveq #6,%d5
 btst #0,25(%a6)
 bne.s 3f
 moveq #2,%d5
3: jsr (0x1FB08).l
 andi.b #0x3F,%d0
 moveq #0,%d6
 move.b 4(%a0),%d6
 andi.b #0x0F,%d6
 mulu.w %d5,%d6
 add.b %d0,%d6
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 jsr (0x1F8EA).l
 lea (0xFF3000).l,%a2
 move.b %d6,0(%a2,%d1.w)
6: movem.l (%a7)+,%d3-%d4
 lea 24(%a0),%a0
 addq.b #1,%d4
 cmp.b (0xFF0826).l,%d4
 bcs.w 2b
7: addq.b #1,%d3
 cmpi.b #8,%d3
 bcs.w 1b
 move.w #0xFFFF,(0xFF0838).l
 moveq #0,%d0
 lea (0xFF3000).l,%a2
 moveq #0,%d2
4: moveq #0,%d1
5: cmp.b (%a2),%d0
 bcc.s 8f
 move.b (%a2),%d0
 move.b %d2,(0xFF0838).l
 move.b %d1,(0xFF0839).l
8: addq.l #1,%a2
 addq.b #1,%d1
 cmpi.b #64,%d1
 bne.s 5b
 addq.b #1,%d2
 cmpi.b #64,%d2
 bne.s 4b
 rts
)", 0x01B7A4},
        // ai_unit_weapon_value (its three slots), ai_weather_fire_test
        {0x01B7A4, [] {
             std::string s = R"(
 addq.b #2,%d4
 movea.l %a6,%a4
 jsr (0x1F74C).l
 bsr.w __piece_start+0x1B858-0x1B7A4
 beq.w 3f
)";
             for (int k = 0; k < 3; ++k) {
                 std::string next = std::to_string(k + 1) + "f";
                 s += " move.w " + std::to_string(26 + 2 * k) + "(%a6),%d0\n jsr (0x20124).l\n";
                 s += " move.b 9(%a2),%d1\n lsr.b #4,%d1\n cmpi.b #2,%d1\n bcs.s " + next + "\n";
                 s += " cmp.b %d3,%d1\n bcs.s " + next + "\n tst.b 0(%a2,%d4.l)\n beq.s " + next + "\n";
                 s += " tst.b " + std::to_string(6 + k) + "(%a1)\n beq.s " + next + "\n";
                 s += " move.w #" + std::to_string(k) + ",(0xFF0930).l\n moveq #1,%d0\n rts\n";
                 s += std::to_string(k + 1) + ":\n";
             }
             return s + " moveq #0,%d0\n rts\n";
         }(), 0x01B850}, // short of $01B858
        {0x01B858, R"(
 tst.b (-0x3256).w
 beq.s 8f
 cmpi.b #0x25,22(%a6)
 bcs.s 5f
 cmpi.b #0x2A,22(%a6)
 bcc.s 5f
 cmpi.b #3,(-0x3256).w
 beq.s 9f
 cmpi.b #5,(-0x3256).w
 beq.s 9f
5: move.b 25(%a6),%d0
 move.b 25(%a4),%d1
 eor.b %d1,%d0
 andi.b #2,%d0
 bne.s 9f
8: moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)", 0x01B896}, // short of $01B898
        // army_pass_capture_by_transport, army_pass_capture: the slot walks and their tests
        {0x019FC8, [] {
             auto pass = [](const std::string& tests) {
                 return std::string(R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x19FC8
 tst.b %d0
 beq.w 8f
 bsr.w __piece_start+0x1F730-0x19FC8
)") + tests + R"(
 bsr.w __piece_start+0x1FAD0-0x19FC8
 moveq #1,%d0
 bsr.w __piece_start+0x1EE6E-0x19FC8
 bsr.w __piece_start+0x1A080-0x19FC8
 bsr.w __piece_start+0x1EEC8-0x19FC8
 bsr.w __piece_start+0x1F36C-0x19FC8
 bsr.w __piece_start+0x1A37E-0x19FC8
8: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)";
             };
             return pass(R"( btst #5,4(%a0)
 beq.w 8f
 move.w 16(%a6),%d0
 andi.w #0xFF8,%d0
 bne.s 8f
 bsr.w __piece_start+0x1AB60-0x19FC8
 tst.b %d0
 beq.w 8f)") + " at 0x1A02E\n" + pass(R"( btst #0,25(%a6)
 beq.w 8f)");
         }(), 0x01A080},
        // army_pass_attack_best: the walk, the gate of carriers and capturers, the action, the
        // strike and the start over in the strict half.
        {0x01ABE6, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: bsr.w __piece_start+0x1F70A-0x1ABE6
 tst.b %d0
 beq.s 8f
 bsr.w __piece_start+0x1F730-0x1ABE6
 btst #5,4(%a0)
 bne.s 2f
 move.b 25(%a6),%d0
 andi.b #9,%d0
 beq.s 3f
2: bsr.w __piece_start+0x1FB08-0x1ABE6
 cmpi.l #0x11000000,%d0
 bcc.s 8f
3: bsr.w __piece_start+0x1FAD0-0x1ABE6
 moveq #2,%d0
 movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1EE6E-0x1ABE6
 bsr.w __piece_start+0x1AC78-0x1ABE6
 bsr.w __piece_start+0x1EEC8-0x1ABE6
 bsr.w __piece_start+0x1F36C-0x1ABE6
 bsr.w __piece_start+0x1AFAE-0x1ABE6
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 7f
 bsr.w __piece_start+0x1AFF2-0x1ABE6
 movem.l (%a7)+,%d3/%a0
 tst.b (0xFF0808).l
 bne.s 8f
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
 bra.s 8f
7: movem.l (%a7)+,%d3/%a0
8: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)", 0x01AC6E}, // short of $01AC78
        // capture_site_covered_test: near the enemy base, the variant, the reach from the cell
        // and the army's other capturers in it.
        {0x01A23A, R"(
 movem.l %d1-%d6/%a0/%a6,-(%a7)
 move.w %d1,%d2
 lsr.w #6,%d2
 andi.b #0x3F,%d1
 move.b (0xFF086A).l,%d4
 move.b (0xFF086B).l,%d3
 bsr.w __piece_start+0x1FAA6-0x1A23A
 cmpi.b #6,%d0
 bcs.w 8f
 tst.b (0xFF08F2).l
 bne.s 1f
 tst.b (0xFF0808).l
 beq.s 8f
1: move.b %d2,(-0x32B2).w
 move.b %d1,(-0x32B1).w
 move.b #17,(-0x32B6).w
 move.w #6,(-0x32B4).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(-0x32AE).w
 bsr.w __piece_start+0x1FA46-0x1A23A
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
2: cmpi.b #0xFE,(%a0)
 bcc.s 7f
 cmp.b (0xFF0810).l,%d3
 beq.s 7f
 btst #4,4(%a0)
 bne.s 7f
 bsr.w __piece_start+0x1F730-0x1A23A
 btst #0,25(%a6)
 beq.s 7f
 moveq #0,%d1
 moveq #0,%d2
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x1F8EA-0x1A23A
 lea (0xFF5000).l,%a1
 cmpi.b #0xFF,0(%a1,%d1.w)
 bne.s 9f
7: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 2b
8: moveq #0,%d0
 bra.s 0f
9: moveq #1,%d0
0: movem.l (%a7)+,%d1-%d6/%a0/%a6
 rts
)", 0x01A2F4}, // short of $01A30A
        // capture_scores_to_neighbours: rows and columns; each scored site of no own or allied
        // army hands its score to its six neighbours.
        {0x01A30A, R"(
 lea (0xA000).w,%a3
 lea (0xFF3000).l,%a2
 moveq #0,%d2
1: moveq #0,%d1
2: tst.b (%a2)
 beq.s 8f
 moveq #0,%d0
 move.b (%a3),%d0
 bsr.w __piece_start+0x20226-0x1A30A
 lea (0x22C8C).l,%a4
 move.b 0(%a4,%d0.w),%d0
 cmpi.b #0xFF,%d0
 beq.s 8f
 lsr.b #4,%d0
 cmp.b (0xFF0800).l,%d0
 beq.s 8f
 bsr.w __piece_start+0x1ABB4-0x1A30A
 bne.s 8f
 move.b (%a2),(0xFF0862).l
 move.b %d2,(0xFF0860).l
 move.b %d1,(0xFF0861).l
 move.l #0xFF3000,(0xFF0864).l
 bsr.w __piece_start+0x1F8FE-0x1A30A
8: addq.l #1,%a2
 addq.l #1,%a3
 addq.b #1,%d1
 cmpi.b #64,%d1
 bne.s 2b
 addq.b #1,%d2
 cmpi.b #64,%d2
 bne.s 1b
 rts
)", 0x01A37A}, // short of $01A37E
        // flag_map_save_to_1000
        {0x01BBEE, R"(
 lea (0xFF7000).l,%a1
 lea (0xFF1000).l,%a2
 move.w #0x3FF,%d0
1: move.l (%a1)+,(%a2)+
 dbf %d0,1b
 rts
)"},
    };
}

struct DriverDiff : ::testing::Test {
    static std::unique_ptr<DiffHarness> harness;
    static void SetUpTestSuite()
    {
        if (!DiffHarness::available())
            return;
        harness = std::make_unique<DiffHarness>(driver_pieces(), std::vector<RegistrationFn>{register_game_routines});
        harness->common([](GuestBench& b) {
            put_turn_tables(b);
            auto plain = [&b](uint32_t address) {
                if (std::find(real.begin(), real.end(), address) == real.end())
                    b.stand_in(address, nullptr);
            };
            for (const Callee& c : DRIVER_CALLS)
                plain(c.address);
            for (uint32_t address : {0x01405Au, 0x01B8C6u, 0x009F38u, 0x00909Cu, 0x00869Au, 0x011652u, 0x011518u, 0x011498u,
                                     0x01EF38u, 0x01F338u, 0x0204D0u, 0x01A3C2u})
                plain(address);
            b.stand_in(0x01FA56, [&b] { m68k_regs.d[0] = b.peek8(0xFF0839) & 1; m68k_regs.a[0] = unit_record(0); });
            b.stand_in(0x01A414, [&b] { m68k_regs.d[0] = b.peek8(0xFF0839) == 5 ? 1 : 0; });
            b.stand_in(0x01F730, [&b] { m68k_regs.a[6] = unit_type_record(b.peek16((m68k_regs.a[0] + unit::TYPE) & 0xFFFFFF)); });
            b.stand_in(0x01F316, [&b] { m68k_regs.sr = static_cast<uint16_t>(b.peek8(0xFF0839) == 7 ? m68k_regs.sr & ~0x04 : m68k_regs.sr | 0x04); });
            // The unload filter's two tests, unless under test themselves.
            if (std::find(real.begin(), real.end(), 0x01AA3Eu) == real.end()) {
                b.stand_in(0x01AA3E, [] { if (m68k_regs.d[1] & 1) m68k_regs.d[2] |= 0xFF, m68k_regs.d[1] |= 0xFF; });
                b.stand_in(0x01AAC0, [] { m68k_regs.d[0] = 0x77; });
            }
            // The type look-up: the reference runs only its own code.
            if (std::find(real.begin(), real.end(), 0x01F74Cu) == real.end())
                b.stand_in(0x01F74C, [&b] {
                    m68k_regs.a[6] = unit_type_record(b.peek16((m68k_regs.a[1] + unit::TYPE) & 0xFFFFFF));
                });
            for (unsigned n = 0; n < 8; ++n)
                b.ram8(army_record(n) + army::CONTROL, 0);
            UnitType t;
            t.flags25 = 0x01;
            b.rom().unit_type(1, t);
            t.flags25 = 0;
            b.rom().unit_type(2, t);
            for (unsigned u = 0; u < 4; ++u)
                put_unit(b, u, 2, static_cast<uint8_t>(u), u == 2 ? 1 : 2, 0);
            b.ram32(army_record(0) + army::FIRST_UNIT, unit_record(0));
            b.ram8(army_record(0) + army::SLOT_COUNT, 4);
            b.ram8(army_record(0) + army::ALLIANCE, 0x21);
            b.ram8(army_record(0) + army::HOME_ROW, 9);
            b.ram8(army_record(0) + army::HOME_COLUMN, 10);
            b.ram32(CURRENT_ARMY, army_record(0));
            b.ram8(CURRENT_ARMY_NUMBER, 0);
            b.ram32(AI_FIRST_UNIT, unit_record(0));
        });
    }
    static void TearDownTestSuite() { harness.reset(); }
    void SetUp() override
    {
        real.clear();
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        ASSERT_TRUE(harness->ready()) << harness->error();
    }
    // Passes and phases the common set-up leaves to run for real (the routine under test).
    static std::vector<uint32_t> real;
};
std::unique_ptr<DiffHarness> DriverDiff::harness;
std::vector<uint32_t> DriverDiff::real;

TEST_F(DriverDiff, TheDriverAndThePause)
{
    EXPECT_TRUE(harness->agrees(0x019E7A));
    EXPECT_TRUE(harness->agrees(0x011644));
}

TEST_F(DriverDiff, TheStandingOrdersDispatcherTheSupplyPassAndTheMoveAndCaptureStep)
{
    for (uint8_t bits : {0x00, 0x0F, 0x05, 0xFA})
        EXPECT_TRUE(harness->agrees(0x011428, [bits](GuestBench& b) {
            b.ram8(army_record(0) + army::STANDING_ORDERS, bits);
            b.ram8(0xFFCD21, 200);
            b.ram8(0xFFCD1F, 100);
            b.ram8(0xFFCD1E, 3);
            b.ram8(0xFFCD20, 9);
        }));
    // The supply pass is one of the driver's callees: it runs for real here.
    real = {0x01B898};
    EXPECT_TRUE(harness->agrees(0x01B898, [](GuestBench& b) { b.ram8(AI_PASS_VARIANT, 9); }));
    real.clear();
    // By the stand-ins: an odd destination column moves the unit, column 5 sets the cargo down,
    // column 7 is a site that can be taken; type 1 has the capture flag.
    struct Path {
        uint8_t row, column, variant;
        uint32_t unit_slot;
    } paths[] = {{0xFF, 3, 0, 2}, {3, 3, 1, 2}, {3, 2, 0, 2}, {3, 5, 0, 2}, {3, 7, 0, 2}, {3, 9, 0, 2}, {3, 7, 0, 1}};
    for (const Path& p : paths)
        EXPECT_TRUE(harness->agrees(0x01A37E, [p](GuestBench& b) {
            b.ram8(0xFF0838, p.row);
            b.ram8(0xFF0839, p.column);
            b.ram8(AI_PASS_VARIANT, p.variant);
            b.ram16(unit_record(0) + unit::TYPE, p.unit_slot == 2 ? 1 : 2);
        }));
}

TEST_F(DriverDiff, TheCarrierTestsAndTheUnloadFilter)
{
    for (std::array<uint8_t, 4> cargo : {std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 1, 3, 2}, {2, 0xFF, 0xFF, 0xFF}, {1, 3, 0xFF, 0}}) {
        EXPECT_TRUE(harness->agrees(0x01AB60, [cargo](GuestBench& b) {
            for (uint32_t k = 0; k < 4; ++k)
                b.ram8(unit_record(0) + unit::CARGO + k, cargo[k]);
            m68k_regs.a[0] = unit_record(0);
        }));
    }
    EXPECT_TRUE(harness->agrees(0x01A974, [](GuestBench& b) {
        for (uint32_t k = 1; k <= 6; ++k) {
            b.ram8(HC_CELL + 2 * k, static_cast<uint8_t>(k));
            b.ram8(HC_CELL + 2 * k + 1, static_cast<uint8_t>(10 + k));
        }
    }));
    EXPECT_TRUE(harness->agrees(0x01BBEE, [](GuestBench& b) {
        for (uint32_t i = 0; i < 0x1000; i += 3)
            b.ram8(CELL_FLAGS + i, static_cast<uint8_t>(i));
    }));
}

// The capture evaluation and its helpers over a world of sites: rough cells are class-0 sites
// of army 3, hills class-1 sites of army 3, plain no site. The callees of other groups are
// models on both sides: the map clears, the code's feature (the code itself), the hex distance,
// the cell index, the reach (points 2 a step in a diamond, $FF beyond) and the six stamps.
struct CaptureDiff : DriverDiff {
    static void models(GuestBench& b)
    {
        for (uint32_t map : {0xFF3000u, 0xFF1000u})
            b.stand_in(map == 0xFF3000u ? 0x01F6B0 : 0x01F6CE, [&b, map] {
                b.ram_fill(map, 0x1000, 0);
                m68k_regs.d[7] |= 0xFFFF;
            });
        b.stand_in(0x020226, [] { m68k_regs.d[0] &= 0xFF; });
        b.stand_in(0x01FAA6, [] {
            auto& d = m68k_regs.d;
            int r1 = d[2] & 0x3F, c1 = d[1] & 0x3F, r2 = d[4] & 0x3F, c2 = d[3] & 0x3F;
            int x1 = 2 * c1 + (r1 & 1), x2 = 2 * c2 + (r2 & 1), dy = std::abs(r1 - r2), dx = std::abs(x1 - x2);
            d[0] = (d[0] & ~0xFFu) | static_cast<uint32_t>(dy >= dx ? dy : (dx + dy) / 2);
        });
        b.stand_in(0x01F8EA, [] { m68k_regs.d[1] = (m68k_regs.d[2] & 0x3F) * 64 + (m68k_regs.d[1] & 0x3F); });
        b.stand_in(0x01FA46, [&b] {
            int row = b.peek8(0xFFCD4E) & 0x3F, column = b.peek8(0xFFCD4F) & 0x3F, points = b.peek16(0xFFCD4C);
            for (int i = 0; i < 4096; ++i) {
                int d = 2 * (std::abs(i / 64 - row) + std::abs(i % 64 - column));
                b.ram8(SPENT_MAP + static_cast<uint32_t>(i), static_cast<uint8_t>(d <= points ? d : 0xFF));
            }
        });
        b.stand_in(0x01F8FE, [&b] {
            int r = b.peek8(AI_STAMP_ROW), c = b.peek8(AI_STAMP_COLUMN), p = r & 1;
            const int steps[6][2] = {{1, -1 + p}, {1, p}, {0, -1}, {0, 1}, {-1, -1 + p}, {-1, p}};
            for (const auto& st : steps) {
                int nr = r + st[0], nc = c + st[1];
                if (nr >= 0 && nr < 64 && nc >= 0 && nc < 64)
                    b.ram8(b.peek32(AI_STAMP_MAP) + static_cast<uint32_t>(nr * 64 + nc), b.peek8(AI_STAMP_VALUE));
            }
        });
        b.stand_in(0x02026A, [&b] { b.ram8(SCORE_MAP + cell(5, 3), 0); });
    }
    static void world(GuestBench& b, uint8_t army_number, uint8_t alliance)
    {
        ASSERT_TRUE(b.rom().bytes(TERRAIN_CLASSES, {0xFF, 0xFF, 0x30, 0x31}));
        ASSERT_TRUE(b.rom().be32(0x01BC06 + 4, 0x030000));
        ASSERT_TRUE(b.rom().bytes(0x030000, {1, 1, 0, 1}));
        UnitType t;
        t.boarding_column = 1;
        ASSERT_TRUE(b.rom().unit_type(3, t));
        models(b);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                b.ram8(MAP_CELLS + cell(r, c), PLAIN);
        for (auto [r, c, code] : std::vector<std::array<int, 3>>{{5, 5, HILL}, {6, 5, ROUGH}, {4, 6, ROUGH}, {12, 2, HILL}, {13, 14, HILL}, {2, 9, ROUGH}})
            b.ram8(MAP_CELLS + cell(r, c), static_cast<uint8_t>(code));
        for (unsigned u = 0; u < 6; ++u)
            b.ram8(unit_record(u), 0xFF);
        b.ram32(AI_FIRST_UNIT, unit_record(0));
        b.ram8(AI_SLOT_COUNT, 6);
        b.ram8(AI_ARMY, army_number);
        b.ram8(AI_ALLIANCE, alliance);
        b.ram8(army_record(3) + army::ALLIANCE, 0x02);
        b.ram8(AI_HOME_ROW, 0);
        b.ram8(AI_HOME_COLUMN, 14);
        b.ram8(AI_ENEMY_ROW, 14);
        b.ram8(AI_ENEMY_COLUMN, 1);
    }
    // The acting unit in slot 0 at (row, column) of `type` and `status`, slot index `index`.
    static void acting(GuestBench& b, int row, int column, uint16_t type, uint8_t status, unsigned index,
                       uint8_t variant, uint8_t allowance)
    {
        put_unit(b, 0, static_cast<uint8_t>(row), static_cast<uint8_t>(column), type, 0, status);
        b.ram32(AI_UNIT, unit_record(0));
        b.ram8(AI_UNIT_INDEX, static_cast<uint8_t>(index));
        b.ram8(AI_PASS_VARIANT, variant);
        b.ram8(AI_ALLOWANCE, allowance);
        m68k_regs.a[0] = unit_record(0);
    }
};

TEST_F(CaptureDiff, TheEvaluationOverEveryKindOfSite)
{
    struct Case {
        uint8_t army_number, alliance;
        int row, column;
        uint16_t type;
        uint8_t status;
        unsigned index;
        uint8_t variant, allowance;
    } cases[] = {
        {0, 0x01, 5, 12, 1, 0x05, 0, 0, 10}, // within the allowance and beyond it, variant 0
        {0, 0x01, 5, 12, 1, 0x05, 1, 0, 7},  // an odd slot; the distance 7 equal to the allowance
        {0, 0x01, 5, 12, 1, 0x05, 0, 1, 7},  // variant 1: another capturer covers
        {0, 0x01, 5, 5, 1, 0x05, 0, 0, 10},  // on a site: $FF
        {0, 0x01, 8, 8, 1, 0x05, 0, 0, 10},  // on plain: stays 0
        {0, 0x01, 5, 12, 3, 0x25, 0, 0, 10}, // a carrier: the spread and the mask
        {0, 0x01, 5, 12, 2, 0x05, 1, 0, 10}, // neither
        {3, 0x01, 5, 12, 1, 0x05, 0, 0, 10}, // army 3's own sites
        {0, 0x03, 5, 12, 1, 0x05, 0, 0, 10}, // allied with army 3
    };
    for (const Case& c : cases)
        EXPECT_TRUE(harness->agrees(0x01A080, [c](GuestBench& b) {
            world(b, c.army_number, c.alliance);
            put_unit(b, 1, 5, 3, 1, 0);
            put_unit(b, 2, 12, 4, 1, 0, 0x15);
            acting(b, c.row, c.column, c.type, c.status, c.index, c.variant, c.allowance);
        })) << c.row << "," << c.column << " type " << c.type << " variant " << int(c.variant);
}

TEST_F(CaptureDiff, TheCoverTestAndTheSpread)
{
    // Slots: 0 acting, 1 free, 2 aboard, 3 without the flag, 4 at `column` (in reach at 3 and 4).
    struct Case {
        int enemy_column, column;
        uint8_t variant, carries;
    } cases[] = {{9, 3, 1, 0}, {10, 3, 1, 0}, {15, 3, 0, 0}, {15, 3, 1, 0}, {15, 13, 1, 0}, {15, 4, 0, 0x20}};
    for (const Case& c : cases)
        EXPECT_TRUE(harness->agrees(0x01A23A, [c](GuestBench& b) {
            world(b, 0, 0x01);
            acting(b, 5, 12, 1, 0x05, 0, c.variant, 10);
            b.ram8(unit_record(1), 0xFE);
            put_unit(b, 2, 5, 3, 1, 0, 0x15);
            put_unit(b, 3, 5, 3, 2, 0);
            put_unit(b, 4, 5, static_cast<uint8_t>(c.column), 1, 0);
            b.ram8(AI_ENEMY_ROW, 5);
            b.ram8(AI_ENEMY_COLUMN, static_cast<uint8_t>(c.enemy_column));
            b.ram8(0xFF08F2, c.carries);
            m68k_regs.d[1] = cell(5, 5);
        })) << c.enemy_column << " " << c.column;
    for (auto [army_number, alliance] : std::vector<std::pair<uint8_t, uint8_t>>{{0, 0x01}, {3, 0x01}, {0, 0x03}})
        EXPECT_TRUE(harness->agrees(0x01A30A, [army_number = army_number, alliance = alliance](GuestBench& b) {
            world(b, army_number, alliance);
            // Two sites side by side: the later reads what the earlier wrote.
            b.ram8(MAP_CELLS + cell(5, 6), HILL);
            for (auto [r, c, v] : std::vector<std::array<int, 3>>{{5, 5, 90}, {5, 6, 70}, {6, 5, 50}, {8, 8, 40}, {13, 14, 30}})
                b.ram8(SCORE_MAP + cell(r, c), static_cast<uint8_t>(v));
        }));
}

// The attack-best strike step and the hold of kinds 18 and 29, with the candidate choice, the
// move and the combat as stand-ins: both halves, an enemy next to the destination or none, the
// unit on its destination or not, a move that stops, and the holding kinds.
TEST_F(DriverDiff, TheStrikeStepAndTheHoldOfItsCell)
{
    struct Case {
        uint8_t dest_row, dest_column, target_row, variant, kind;
    } cases[] = {
        {0xFF, 0, 4, 0, 1}, {3, 3, 0xFF, 0, 1}, {3, 3, 4, 1, 1}, {2, 2, 4, 0, 1}, {3, 3, 4, 0, 1},
        {3, 2, 4, 0, 1},    {3, 3, 4, 0, 18},   {3, 3, 4, 0, 29}, {2, 2, 4, 0, 29}, {3, 3, 0xFF, 0, 18},
        {3, 3, 4, 1, 18},
    };
    for (uint32_t entry : {0x01AFF2u, 0x01AFAEu})
        for (const Case& c : cases)
            EXPECT_TRUE(harness->agrees(entry, [c](GuestBench& b) {
                UnitType t;
                t.kind = c.kind;
                ASSERT_TRUE(b.rom().unit_type(7, t));
                b.ram32(AI_UNIT, unit_record(0));
                b.ram32(AI_UNIT_TYPE, unit_type_record(7));
                b.ram8(AI_START_ROW, 2);
                b.ram8(AI_START_COLUMN, 2);
                b.ram8(AI_DEST_ROW, c.dest_row);
                b.ram8(AI_DEST_COLUMN, c.dest_column);
                b.ram8(AI_PASS_VARIANT, c.variant);
                b.stand_in(0x01FB18, [&b, c] {
                    b.ram8(AI_TARGET_ROW, c.target_row);
                    b.ram8(AI_TARGET_COLUMN, 5);
                });
                b.stand_in(0x01B04E, [&b] { b.ram8(0xFF0F00, static_cast<uint8_t>(b.peek8(0xFF0F00) + 1)); });
            })) << std::hex << entry << " " << int(c.dest_row) << "," << int(c.dest_column) << " kind " << int(c.kind);
}

// The attack-unit pass over four slots (free, aboard, carrying, able) with the engage step as
// a stand-in, and the engage step with the choice, the unit look-up, the weapon record and the
// combat as models: no target, and a target with the slot $FF0930 names.
TEST_F(DriverDiff, TheAttackUnitPassAndItsEngageStep)
{
    auto models = [](GuestBench& b) {
        b.stand_in(0x01F70A, [&b] {
            uint32_t u = m68k_regs.a[0] & 0xFFFFFF;
            m68k_regs.d[0] = b.peek8(u) < 0xFE && !(b.peek8(u + unit::STATUS) & 0x80) ? 1 : 0;
        });
        for (uint32_t plain : {0x01EE6Eu, 0x00DF4Au, 0x01FAD0u})
            b.stand_in(plain, nullptr);
        b.stand_in(0x01F78C, [] { m68k_regs.a[1] = unit_record(8); m68k_regs.d[1] = 0; });
        if (std::find(real.begin(), real.end(), 0x020124u) == real.end())
            b.stand_in(0x020124, [] {
                m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF) * 14;
                m68k_regs.a[2] = 0x030D96 + m68k_regs.d[0];
            });
        put_unit(b, 8, 4, 4, 2, 1);
        b.ram32(AI_UNIT, unit_record(0));
        b.ram32(CURRENT_UNIT_TYPE, unit_type_record(2));
        b.ram16(AI_WEAPON_FOUND, 1);
    };
    real = {0x01B5BC};
    for (uint8_t slots : {1, 4})
        EXPECT_TRUE(harness->agrees(0x01B5BC, [models, slots](GuestBench& b) {
            models(b);
            b.ram8(unit_record(0), 0xFE);
            b.ram8(unit_record(1) + unit::STATUS, 0x13);
            b.ram8(unit_record(2) + unit::STATUS, 0x23);
            b.ram8(AI_SLOT_COUNT, slots);
            b.stand_in(0x01B606, [&b] { b.ram8(0xFF0F00, static_cast<uint8_t>(b.peek8(0xFF0F00) + 1)); });
        })) << int(slots);
    EXPECT_FALSE(harness->reference_log().empty());
    // The engage step asks ai_unit_weapon_value again for the chosen target, at no cost: with
    // the type look-up and the weapon record run for real on both sides, the run agrees access
    // by access and cycle by cycle with the reference, which asks no such question. In the last
    // case the acting unit's slot 1 reaches the target, as $FF0930 says.
    real = {0x01B5BC, 0x01F74C, 0x020124};
    for (uint8_t row : {0xFF, 4})
        EXPECT_TRUE(harness->agrees(0x01B606, [models, row](GuestBench& b) {
            models(b);
            b.stand_in(0x01B678, [&b, row] {
                b.ram8(AI_DEST_ROW, row);
                b.ram8(AI_DEST_COLUMN, 4);
            });
        })) << int(row);
    EXPECT_TRUE(harness->agrees(0x01B606, [models](GuestBench& b) {
        models(b);
        Weapon w;
        w.effect = {50, 0, 0, 0, 0};
        w.range = 15;
        EXPECT_TRUE(b.rom().weapon(9, w));
        UnitType t;
        t.weapons = {0, 9, 0, 0};
        EXPECT_TRUE(b.rom().unit_type(9, t));
        b.ram16(unit_record(0) + unit::TYPE, 9);
        b.ram32(CURRENT_UNIT_TYPE, unit_type_record(9));
        b.ram8(unit_record(0) + unit::AMMO + 1, 3);
        b.stand_in(0x01B678, [&b] { b.ram16(AI_DEST, 0x0404); });
    }));
}

// The build, capture and replenish walks over six slots (free, acted, aboard, served and
// plain ones) with their callees as models: the weapon pick by the slot-0 ammunition, the cell
// by MapCells, the owner test by the cell's low bit, the supply test by the supply byte and the
// service that raises it (cut short by the funds at an odd value).
void walk_models(GuestBench& b)
{
    b.stand_in(0x00D060, [&b] { m68k_regs.d[0] = b.peek8((m68k_regs.a[0] + unit::AMMO) & 0xFFFFFF) ? 0 : 0xFF; });
    b.stand_in(0x00A1B4, [&b] {
        uint32_t u = m68k_regs.a[0] & 0xFFFFFF;
        m68k_regs.a[0] = MAP_CELLS + cell(b.peek8(u) & 0x3F, b.peek8(u + 1));
        m68k_regs.d[0] = (m68k_regs.d[0] & ~0xFFu) | b.peek8(m68k_regs.a[0]);
    });
    b.stand_in(0x00CA90, [&b] {
        uint32_t u = b.peek32(CURRENT_UNIT) & 0xFFFFFF;
        for (uint32_t i = 0; i < 24; ++i)
            b.ram8(0xFFD000 + i, b.peek8(u + i));
    });
    b.stand_in(0x00B83A, [&b] {
        bool take = b.peek8(m68k_regs.a[0] & 0xFFFFFF) & 1;
        m68k_regs.sr = static_cast<uint16_t>(take ? m68k_regs.sr & ~0x04 : m68k_regs.sr | 0x04);
    });
    b.stand_in(0x00E686, [&b] {
        bool served = b.peek8((b.peek32(CURRENT_UNIT) & 0xFFFFFF) + unit::SUPPLY) < 30;
        m68k_regs.sr = static_cast<uint16_t>(served ? m68k_regs.sr & ~0x04 : m68k_regs.sr | 0x04);
    });
    b.stand_in(0x00E3C2, [&b] {
        uint32_t u = b.peek32(CURRENT_UNIT) & 0xFFFFFF;
        uint8_t supply = b.peek8(u + unit::SUPPLY);
        if (supply != 20)
            b.ram8(u + unit::SUPPLY, static_cast<uint8_t>(supply + 10));
        b.ram8(0xFFCDB8, supply & 1 ? 0 : 1);
    });
    for (uint32_t counted : {0x00BF66u, 0x00B3FAu, 0x009A52u, 0x009090u, 0x00C7B4u, 0x00A0EEu})
        b.stand_in(counted, [&b, counted] {
            uint32_t at = 0xFF0F00 + (counted & 0x0F);
            b.ram8(at, static_cast<uint8_t>(b.peek8(at) + 1));
        });
    UnitType t;
    t.flags25 = 0x01;
    ASSERT_TRUE(b.rom().unit_type(5, t));
    for (unsigned u = 0; u < 6; ++u)
        put_unit(b, u, 2, static_cast<uint8_t>(u), u == 2 ? 5 : u % 2 ? 1 : 5, 0, 0x03, static_cast<uint8_t>(5 + 4 * u));
    b.ram8(unit_record(0), 0xFE);
    b.ram8(unit_record(1) + unit::STATUS, 0x83);
    b.ram8(unit_record(2) + unit::STATUS, 0x13);
    b.ram8(unit_record(3) + unit::STATUS, 0x43);
    for (unsigned u = 0; u < 5; ++u)
        b.ram8(unit_record(u) + unit::AMMO, 9);
    b.ram8(unit_record(3) + unit::SUPPLY, 16);
    b.ram8(unit_record(4) + unit::SUPPLY, 20);
    b.ram8(unit_record(5) + unit::SUPPLY, 25);
    b.ram8(unit_record(5) + unit::AMMO, 0);
    b.ram8(army_record(0) + army::SLOT_COUNT, 6);
    for (int c = 0; c < 6; ++c)
        b.ram8(MAP_CELLS + cell(2, c), static_cast<uint8_t>(c % 2 ? 26 : 9));
    b.ram8(MAP_CELLS + cell(2, 4), 27);
}

TEST_F(Layout, TheBuildCaptureAndReplenishWalks)
{
    bench.stand_in(0x01405A, nullptr);
    walk_models(bench);
    army(0, 0, 6, 0x01);
    turn_of(0);
    struct Walk {
        uint32_t entry, end;
    } walks[] = {{0x011498, 0x011514}, {0x011518, 0x011598}, {0x01159C, 0x011636}};
    for (const Walk& w : walks) {
        start(w.entry);
        for (uint8_t status3 : {0x43, 0x03})
            run(w.entry, [&] { bench.ram8(unit_record(3) + unit::STATUS, status3); });
        // The mend of a count of 0: no record walked.
        run(w.entry, [&] { bench.ram8(army_record(0) + army::SLOT_COUNT, 0); });
        bench.ram8(army_record(0) + army::SLOT_COUNT, 6);
        check(w.entry, w.end);
    }
}

// The move phase with the reaches and the path as models: points 2 a step in a diamond, flag
// $41 where reached ($43 on (2, 6), a cell the unit may not stop on), the step list along the
// row from the destination to the unit.
TEST_F(DriverDiff, TheMovePhase)
{
    real = {0x011652};
    struct Case {
        int destination;
        uint8_t supply;
        uint16_t order;
    } cases[] = {{4, 20, 0x1000}, {9, 20, 0x1000}, {9, 6, 0x1000}, {6, 20, 0x1000}, {9, 20, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(harness->agrees(0x011652, [c](GuestBench& b) {
            b.stand_in(0x00CA90, [&b] { b.ram32(CURRENT_UNIT_TYPE, unit_type_record(2)); });
            b.stand_in(0x009A52, nullptr);
            auto reach = [&b](uint32_t points) {
                int row = b.peek8(0xFFCD4E) & 0x3F, column = b.peek8(0xFFCD4F) & 0x3F;
                for (int i = 0; i < 4096; ++i) {
                    uint32_t d = static_cast<uint32_t>(2 * (std::abs(i / 64 - row) + std::abs(i % 64 - column)));
                    b.ram8(SPENT_MAP + static_cast<uint32_t>(i), static_cast<uint8_t>(d <= points ? d : 0xFF));
                    b.ram8(CELL_FLAGS + static_cast<uint32_t>(i), d <= points ? (i == 2 * 64 + 6 ? 0x43 : 0x41) : 0);
                }
            };
            b.stand_in(0x0193E2, [&b, reach] { reach(b.peek16(0xFFCD4C)); });
            b.stand_in(0x011750, [&b, reach] {
                uint32_t u = b.peek32(CURRENT_UNIT) & 0xFFFFFF;
                int row = b.peek8(u), column = b.peek8(u + 1), to = b.peek16(u + unit::DESTINATION) & 0x3F;
                uint32_t at = 0xFFCE00;
                for (int c2 = to;; c2 += column > to ? 1 : -1) {
                    b.ram8(at++, static_cast<uint8_t>(c2));
                    b.ram8(at++, static_cast<uint8_t>(row));
                    if (c2 == column)
                        break;
                }
                m68k_regs.a[2] = at;
                reach(b.peek8(u + unit::SUPPLY));
            });
            for (uint32_t plain : {0x00AB34u, 0x00C6B0u})
                b.stand_in(plain, nullptr);
            b.ram8(unit_record(1) + unit::STATUS, 0x83);
            b.ram8(unit_record(3) + unit::STATUS, 0x03);
            b.ram8(unit_record(3) + unit::SUPPLY, c.supply);
            b.ram16(unit_record(3) + unit::DESTINATION, static_cast<uint16_t>(c.order | cell(2, c.destination)));
        })) << c.destination << " " << int(c.supply);
        EXPECT_FALSE(harness->reference_log().empty());
    }
}

// The attack-unit choice over armies 1-3 with the callees as models: the distance (rows and
// columns), the type look-up, the weapon answer by the target's column, the draw by the slot,
// the cell index; ties on equal scores, a neighbour, an allied and an idle army.
TEST_F(DriverDiff, TheAttackUnitChoice)
{
    auto world = [](GuestBench& b, int tie_column) {
        b.stand_in(0x01F6B0, [&b] { b.ram_fill(SCORE_MAP, 0x1000, 0); });
        b.stand_in(0x020236, [&b] {
            uint32_t n = m68k_regs.d[3] & 7, rec = army_record(n);
            m68k_regs.a[0] = rec;
            b.ram32(0xFF0822, b.peek32(rec + army::FIRST_UNIT));
            b.ram8(0xFF0826, b.peek8(rec + army::SLOT_COUNT));
        });
        b.stand_in(0x01FAA6, [] {
            auto& d = m68k_regs.d;
            int dr = std::abs(static_cast<int>(d[2] & 0x3F) - static_cast<int>(d[4] & 0x3F));
            int dc = std::abs(static_cast<int>(d[1] & 0x3F) - static_cast<int>(d[3] & 0x3F));
            d[0] = (d[0] & ~0xFFu) | static_cast<uint32_t>(std::max(dr, dc));
        });
        b.stand_in(0x01B7A4, [&b] {
            bool fires = b.peek8((m68k_regs.a[0] & 0xFFFFFF) + unit::COLUMN) != 12;
            m68k_regs.d[0] = fires ? 1 : 0;
            m68k_regs.sr = static_cast<uint16_t>(fires ? m68k_regs.sr & ~0x04 : m68k_regs.sr | 0x04);
        });
        b.stand_in(0x01FB08, [] { m68k_regs.d[0] = 0x12345600u | ((m68k_regs.a[0] >> 3) & 0xFF); });
        b.stand_in(0x01F8EA, [] { m68k_regs.d[1] = (m68k_regs.d[2] & 0x3F) * 64 + (m68k_regs.d[1] & 0x3F); });
        UnitType t;
        t.flags25 = 0x01;
        ASSERT_TRUE(b.rom().unit_type(7, t));
        for (unsigned n = 1; n < 4; ++n) {
            b.ram32(army_record(n) + army::FIRST_UNIT, unit_record(8 * n));
            b.ram8(army_record(n) + army::SLOT_COUNT, 6);
            b.ram8(army_record(n) + army::CONTROL, n == 3 ? 0 : 1);
            b.ram8(army_record(n) + army::ALLIANCE, n == 2 ? 0x01 : 0x02);
        }
        b.ram8(army_record(0) + army::CONTROL, 1);
        b.ram8(AI_ALLIANCE, 0x21);
        put_unit(b, 8, 2, 9, 2, 1, 0x23);
        put_unit(b, 9, 2, 8, 7, 1, 0x05);
        put_unit(b, 10, 5, 12, 2, 1, 0x07);
        put_unit(b, 11, 3, 3, 2, 1, 0x05);
        put_unit(b, 12, 9, static_cast<uint8_t>(tie_column), 2, 1, 0x23);
        b.ram8(unit_record(13), 0xFE);
        put_unit(b, 16, 7, 7, 2, 2, 0x09);
        put_unit(b, 24, 7, 8, 2, 3, 0x09);
        m68k_regs.a[0] = unit_record(0);
    };
    for (int tie : {9, 1, 2})
        EXPECT_TRUE(harness->agrees(0x01B678, [world, tie](GuestBench& b) { world(b, tie); })) << tie;
}

// The weapon answer over three slots with the weather test for real: weapon 1 of range 1, weapon
// 2 of range 3 without attack on class 2, weapon 3 of range 4; ammunition, distance, weather
// and kinds varied.
TEST_F(DriverDiff, TheWeaponAnswerAndTheWeatherTest)
{
    struct Case {
        uint8_t distance, target_class, ammo2, weather, kind, flags_target;
    } cases[] = {{2, 1, 3, 0, 1, 0}, {2, 2, 3, 0, 1, 0}, {4, 2, 3, 0, 1, 0}, {4, 2, 0, 0, 1, 0}, {5, 1, 3, 0, 1, 0},
                 {2, 1, 3, 3, 0x26, 0}, {2, 1, 3, 5, 0x29, 0}, {2, 1, 3, 4, 0x26, 0}, {2, 1, 3, 3, 0x2A, 0},
                 {2, 1, 3, 2, 1, 0x02}, {2, 1, 3, 2, 1, 0}};
    for (const Case& c : cases)
        EXPECT_TRUE(harness->agrees(0x01B7A4, [c](GuestBench& b) {
            b.stand_in(0x020124, [] {
                m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF) * 14;
                m68k_regs.a[2] = 0x030D96 + m68k_regs.d[0];
            });
            ASSERT_TRUE(b.rom().bytes(0x030D96 + 14, {0, 0, 5, 5, 5, 5, 5, 0, 0, 0x10}));
            ASSERT_TRUE(b.rom().bytes(0x030D96 + 28, {0, 0, 5, 5, 0, 5, 5, 0, 0, 0x30}));
            ASSERT_TRUE(b.rom().bytes(0x030D96 + 42, {0, 0, 5, 5, 5, 5, 5, 0, 0, 0x40}));
            UnitType t;
            t.kind = c.kind;
            t.weapons = {1, 2, 3, 0};
            ASSERT_TRUE(b.rom().unit_type(8, t));
            t.kind = 1;
            t.flags25 = c.flags_target;
            ASSERT_TRUE(b.rom().unit_type(9, t));
            put_unit(b, 5, 3, 3, 8, 0);
            for (uint32_t k = 0; k < 3; ++k)
                b.ram8(unit_record(5) + unit::AMMO + k, k == 2 ? c.ammo2 : 3);
            b.ram8(0xFFCDAA, c.weather);
            b.ram16(AI_WEAPON_FOUND, 7);
            m68k_regs.a[1] = unit_record(5);
            m68k_regs.a[6] = unit_type_record(9);
            m68k_regs.d[3] = c.distance;
            m68k_regs.d[4] = c.target_class;
        })) << int(c.distance) << " class " << int(c.target_class) << " weather " << int(c.weather);
}

// The two capture passes over four slots with their callees as stand-ins (the action frame,
// the evaluation, the reach, the choice and the step counted): slot 2 a capturer, slot 3 a
// carrier with a capturer aboard, slot 1 a carrier of a type with bits $0FF8, slot 0 free.
TEST_F(DriverDiff, TheTwoCapturePasses)
{
    real = {0x019FC8, 0x01A02E};
    for (uint32_t entry : {0x01A02Eu, 0x019FC8u})
        for (uint8_t slots : {1, 4}) {
            EXPECT_TRUE(harness->agrees(entry, [slots](GuestBench& b) {
                b.stand_in(0x01F70A, [&b] {
                    uint32_t u = m68k_regs.a[0] & 0xFFFFFF;
                    m68k_regs.d[0] = b.peek8(u) < 0xFE ? 1 : 0;
                });
                for (uint32_t counted : {0x01EE6Eu, 0x01A080u, 0x01EEC8u, 0x01F36Cu, 0x01A37Eu, 0x01FAD0u})
                    b.stand_in(counted, [&b, counted] {
                        uint32_t at = 0xFF0F00 + (counted & 0x0F);
                        b.ram8(at, static_cast<uint8_t>(b.peek8(at) + 1));
                    });
                b.stand_in(0x01AB60, [&b] { m68k_regs.d[0] = b.peek8((m68k_regs.a[0] & 0xFFFFFF) + 1) == 3 ? 1 : 0; });
                UnitType t;
                t.capacity = 0x0010;
                ASSERT_TRUE(b.rom().unit_type(3, t));
                b.ram8(unit_record(0), 0xFE);
                b.ram16(unit_record(1) + unit::TYPE, 3);
                b.ram8(unit_record(1) + unit::STATUS, 0x25);
                b.ram8(unit_record(3) + unit::STATUS, 0x25);
                b.ram8(AI_SLOT_COUNT, slots);
            })) << std::hex << entry << " " << int(slots);
            EXPECT_FALSE(harness->reference_log().empty());
        }
}

// The valuation over an enemy army whose slots take each way through the tests and the rules
// (the exchange values per slot by a model on both sides), an army out of play and an allied
// one; the priority and the marked-cell test run inside it, and on their own.
TEST_F(DriverDiff, TheTargetValuationAndItsPriority)
{
    struct Slot {
        uint8_t row, column, status, flags, relation, attack, counter, gap;
    };
    static constexpr Slot slots[] = {
        {0xFE, 1, 0x05, 0, 5, 100, 0, 0},   // free
        {2, 2, 0x15, 0, 5, 100, 0, 0},      // status bit 4
        {2, 2, 0x05, 0x80, 5, 100, 0, 0},   // flag bit 7
        {2, 4, 0x05, 0, 5, 100, 30, 3},     // one beyond a reach of 3
        {2, 3, 0x05, 0, 5, 100, 30, 3},     // at the reach
        {4, 7, 0x05, 0, 5, 100, 0, 0},      // no usable weapon (column 7, by the model)
        {4, 2, 0x25, 0, 3, 60, 0, 0},       // K = 3
        {5, 3, 0x25, 0, 4, 60, 0, 0},       // K = 4
        {6, 2, 0x05, 0, 4, 60, 0, 0},       // K = 4, no carrying bit
        {6, 4, 0x25, 0, 0, 60, 0, 0},       // K = 0
        {7, 2, 0x25, 0, 5, 0, 0, 0},        // W = 0
        {7, 4, 0x25, 0, 5, 9, 30, 0},       // W one below R / 3
        {8, 2, 0x25, 0, 5, 10, 30, 0},      // W = R / 3
        {8, 4, 0x25, 0, 6, 250, 0, 0},      // the cap
        {9, 2, 0x25, 0, 6, 160, 0, 15},     // the gap wraps
        {9, 5, 0x05, 0, 6, 7, 0, 0},        // below 8, swept
    };
    constexpr unsigned first = 10, count = sizeof slots / sizeof slots[0];
    real = {0x01AC78};
    // Models of the callees of other groups, on both sides: the army range, the spread (the value
    // kept on the target's cell when not below what is there), the type's terrain class and the
    // weapon answer (status bit 0).
    auto callees = [](GuestBench& b) {
        for (uint32_t map : {0xFF3000u, 0xFF1000u})
            b.stand_in(map == 0xFF3000u ? 0x01F6B0 : 0x01F6CE, [&b, map] { b.ram_fill(map, 0x1000, 0); });
        b.stand_in(0x01FAA6, [] {
            auto& d = m68k_regs.d;
            int r1 = d[2] & 0x3F, c1 = d[1] & 0x3F, r2 = d[4] & 0x3F, c2 = d[3] & 0x3F;
            d[0] = (d[0] & ~0xFFu) | static_cast<uint32_t>(std::abs(r1 - r2) + std::abs(c1 - c2));
        });
        b.stand_in(0x01F8EA, [] { m68k_regs.d[1] = (m68k_regs.d[2] & 0x3F) * 64 + (m68k_regs.d[1] & 0x3F); });
        b.stand_in(0x02026A, [&b] { b.ram8(SCORE_MAP + cell(4, 2), 0); });
        b.stand_in(0x020236, [&b] {
            m68k_regs.a[0] = army_record(m68k_regs.d[3] & 7);
            b.ram32(AI_OTHER_FIRST, b.peek32(m68k_regs.a[0] + army::FIRST_UNIT));
            b.ram8(AI_OTHER_SLOTS, b.peek8(m68k_regs.a[0] + army::SLOT_COUNT));
        });
        b.stand_in(0x020138, [&b] {
            uint32_t at = SCORE_MAP + cell(b.peek8(AI_MARK_ROW) & 0x3F, b.peek8(AI_MARK_ROW + 1) & 0x3F);
            if (b.peek8(AI_MARK_BASE) >= b.peek8(at))
                b.ram8(at, b.peek8(AI_MARK_BASE));
        });
        b.stand_in(0x020214, [&b] { m68k_regs.d[0] = b.peek8(MAP_CELLS + cell(m68k_regs.d[2] & 0x3F, m68k_regs.d[1] & 0x3F)); });
        b.stand_in(0x01CA2E, [&b] { m68k_regs.d[0] = b.peek8((m68k_regs.a[0] + unit::STATUS) & 0xFFFFFF) & 1; });
        ASSERT_TRUE(b.rom().bytes(TERRAIN_CLASSES, {0x13, 0x0F, 0x07, 0xFF, 0x28, 0x08}));
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                b.ram8(MAP_CELLS + cell(r, c), static_cast<uint8_t>((r + c) % 6));
    };
    struct Case {
        uint16_t acting_type;
        uint8_t variant, mode;
    } cases[] = {{3, 0, 0}, {3, 0, 1}, {4, 0, 0}, {3, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_TRUE(harness->agrees(0x01AC78, [c, callees](GuestBench& b) {
            callees(b);
            UnitType t;
            t.move_points = 3;
            t.flags25 = 0x01;
            t.capacity = 0x0008;
            t.flags24 = 0x08;
            ASSERT_TRUE(b.rom().unit_type(3, t));
            t.move_points = 0;
            ASSERT_TRUE(b.rom().unit_type(4, t));
            b.stand_in(0x00DD82, [&b] { m68k_regs.d[1] = b.peek8((m68k_regs.a[6] + unit::COLUMN) & 0xFFFFFF) == 7 ? 0 : 0x101; });
            b.stand_in(0x01FEE8, [&b] {
                const Slot& s = slots[(m68k_regs.d[1] & 0xFF) % count];
                b.ram8(AI_RELATION, s.relation);
                b.ram8(AI_ATTACK_VALUE, s.attack);
                b.ram8(AI_COUNTER_VALUE, s.counter);
                b.ram16(AI_STRENGTH_GAP, s.gap);
            });
            for (unsigned k = 0; k < count; ++k) {
                const Slot& s = slots[k];
                put_unit(b, first + k, s.row, s.column, k % 2 ? 1 : 2, 1, s.status, 20, s.flags);
            }
            b.ram16(unit_record(0) + unit::TYPE, c.acting_type);
            put_unit(b, 30, 12, 12, 1, 2);
            put_unit(b, 31, 12, 13, 1, 3);
            auto enlist = [&b](unsigned n, unsigned from, uint8_t slots_of, uint8_t control, uint8_t alliance) {
                b.ram32(army_record(n) + army::FIRST_UNIT, unit_record(from));
                b.ram8(army_record(n) + army::SLOT_COUNT, slots_of);
                b.ram8(army_record(n) + army::CONTROL, control);
                b.ram8(army_record(n) + army::ALLIANCE, alliance);
            };
            enlist(0, 0, 4, army::CONTROL_COMPUTER, 0x21);
            enlist(1, first, count, army::CONTROL_COMPUTER, 0x02);
            enlist(2, 30, 1, 0, 0x04);
            enlist(3, 31, 1, army::CONTROL_PLAYER, 0x01);
            b.ram8(AI_ALLIANCE, 0x21);
            b.ram8(AI_HOME_ROW, 4);
            b.ram8(AI_HOME_COLUMN, 3);
            b.ram32(AI_UNIT, unit_record(0));
            b.ram8(AI_START_ROW, 2);
            b.ram8(AI_START_COLUMN, 0);
            b.ram8(AI_PASS_VARIANT, c.variant);
            b.ram8(AI_SCORING_MODE, c.mode);
            m68k_regs.a[0] = unit_record(0);
        })) << c.acting_type << " " << int(c.variant) << " " << int(c.mode);
        EXPECT_FALSE(harness->reference_log().empty());
    }
    // The priority and the marked cell alone, a mark under the target and none.
    for (uint8_t mark : {0, 3})
        EXPECT_TRUE(harness->agrees(0x01ADE6, [mark, callees](GuestBench& b) {
            callees(b);
            UnitType t;
            t.flags25 = 0x01;
            t.capacity = 0x0008;
            t.flags24 = 0x08;
            ASSERT_TRUE(b.rom().unit_type(3, t));
            put_unit(b, 10, 4, 4, 3, 1, 0x25);
            b.ram8(AVOID_MAP + cell(4, 4), mark);
            b.ram8(AI_HOME_ROW, 4);
            b.ram8(AI_HOME_COLUMN, 3);
            m68k_regs.a[0] = unit_record(10);
            m68k_regs.a[6] = unit_type_record(3);
        })) << int(mark);
}

// The supply-seeking run over slots that take each way through its tests; the frame's callees
// are models that note the need kind. Then the evaluation in both need kinds for a type that
// may board and one that may not, and the move along its ways out.
TEST_F(DriverDiff, TheSupplyRunItsCellsAndItsMove)
{
    real = {0x01B8C6};
    auto types = [](GuestBench& b) {
        Weapon w;
        w.full_ammo = {7, 5, 1, 1};
        ASSERT_TRUE(b.rom().weapon(1, w));
        w.full_ammo = {6, 1, 1, 1};
        ASSERT_TRUE(b.rom().weapon(2, w));
        UnitType t;
        t.move_points = 5;
        t.movement_class = 1;
        t.weapons = {1, 0, 0, 0};
        t.flags24 = 0x0C;
        t.flags25 = 0x40;
        t.boarding_column = 1;
        ASSERT_TRUE(b.rom().unit_type(3, t));
        t.weapons = {2, 0, 0, 0};
        t.flags24 = 0x10;
        t.flags25 = 0x82;
        ASSERT_TRUE(b.rom().unit_type(4, t));
        t.kind = 40;
        t.capacity = 0x0008;
        ASSERT_TRUE(b.rom().unit_type(5, t));
    };
    auto slots = [](GuestBench& b) {
        struct Slot {
            uint8_t row, column;
            uint16_t type;
            uint8_t supply, ammo, flags;
        } table[] = {{0xFF, 0, 3, 0, 0, 0}, {5, 5, 3, 20, 0, 0},    {5, 6, 5, 30, 0, 0},
                     {5, 7, 3, 30, 1, 0x20}, {5, 8, 4, 30, 0, 0},   {5, 9, 3, 30, 3, 0}, {9, 9, 4, 30, 2, 0}};
        // Slot 3: stock 5 of mode 1, a third rounded up 2; slot 5 at 3 of 7 and slot 6 at 2 of 6
        // are at their thresholds and do not qualify.
        for (unsigned k = 0; k < 7; ++k) {
            const Slot& s = table[k];
            put_unit(b, k, s.row, s.column, s.type, 0, 0x05, s.supply, s.flags);
            b.ram8(unit_record(k) + unit::AMMO, s.ammo);
        }
        b.ram8(army_record(0) + army::SLOT_COUNT, 7);
        b.ram8(AI_SLOT_COUNT, 7);
    };
    EXPECT_TRUE(harness->agrees(0x01B8C6, [types, slots](GuestBench& b) {
        types(b);
        slots(b);
        b.stand_in(0x01F70A, [&b] { m68k_regs.d[0] = b.peek8(m68k_regs.a[0] & 0xFFFFFF) < 0xFE ? 1 : 0; });
        b.stand_in(0x020124, [] { m68k_regs.a[2] = 0x030D96 + 14 * (m68k_regs.d[0] & 0xFFFF); });
        b.stand_in(0x01B9CA, [&b] {
            uint32_t at = 0xFF0F00 + b.peek8(AI_NEED_KIND);
            b.ram8(at, static_cast<uint8_t>(b.peek8(at) + 1));
        });
        for (uint32_t plain : {0x01FAD0u, 0x01EE6Eu, 0x01EEC8u, 0x01F348u})
            b.stand_in(plain, nullptr);
        b.stand_in(0x01F36C, [&b] { b.ram8(AI_DEST_ROW, 0xFF); });
    }));
    EXPECT_FALSE(harness->reference_log().empty());

    auto world = [types, slots](GuestBench& b) {
        types(b);
        slots(b);
        ASSERT_TRUE(b.rom().bytes(TERRAIN_CLASSES, {0xFF, 0x0F, 0x05, 0x15}));
        ASSERT_TRUE(b.rom().be32(0x01BE12, 0x030000));
        ASSERT_TRUE(b.rom().be32(0x01BE12 + 4, 0x030000));
        ASSERT_TRUE(b.rom().bytes(0x030000, {0, 1, 1, 1}));
        ASSERT_TRUE(b.rom().be32(0x01BC06, 0x030010));
        ASSERT_TRUE(b.rom().be32(0x01BC06 + 4, 0x030010));
        ASSERT_TRUE(b.rom().bytes(0x030010, {1, 0, 1, 1}));
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                b.ram8(MAP_CELLS + cell(r, c), static_cast<uint8_t>((r * 3 + c) % 4));
        b.stand_in(0x01F6B0, [&b] { b.ram_fill(SCORE_MAP, 0x1000, 0); });
        b.stand_in(0x020226, [] { m68k_regs.d[0] &= 3; });
        b.stand_in(0x020214, [&b] { m68k_regs.d[0] = b.peek8(MAP_CELLS + cell(m68k_regs.d[2] & 0x3F, m68k_regs.d[1] & 0x3F)) & 3; });
        b.stand_in(0x01F994, [&b] {
            int r = b.peek8(AI_STAMP_ROW), c = b.peek8(AI_STAMP_COLUMN);
            for (int dc : {-1, 1}) {
                uint32_t at = b.peek32(AI_STAMP_MAP) + cell(r, (c + dc) & 0x3F);
                b.ram8(at, static_cast<uint8_t>(b.peek8(at) + b.peek8(AI_STAMP_VALUE)));
            }
        });
        b.stand_in(0x02026A, [&b] { b.ram8(SCORE_MAP + cell(5, 7), 0); });
        b.stand_in(0x01FA46, [&b] {
            for (uint32_t i = 0; i < 0x1000; ++i)
                b.ram8(CELL_FLAGS + i, i % 7 == 0 ? 0x02 : 0x01);
        });
        b.stand_in(0x01BB5E, [&b] {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < 0x1000; ++i)
                sum = sum * 31 + b.peek8(SCORE_MAP + i);
            b.ram32(0xFF0F00, sum);
        });
        b.ram32(AI_UNIT, unit_record(1));
    };
    for (uint16_t acting_type : {3, 4})
        for (uint8_t need : {1, 2})
            EXPECT_TRUE(harness->agrees(0x01B9CA, [world, acting_type, need](GuestBench& b) {
                world(b);
                b.ram16(unit_record(1) + unit::TYPE, acting_type);
                b.ram8(AI_NEED_KIND, need);
                m68k_regs.a[6] = unit_type_record(acting_type);
            })) << acting_type << " " << int(need);

    // The move: by the common model an odd destination column moves the unit.
    struct Path {
        uint8_t row, column, variant, carrier;
    } paths[] = {{0xFF, 3, 0, 0}, {3, 3, 1, 0}, {3, 2, 0, 0}, {3, 3, 0, 0}, {3, 3, 0, 2}};
    for (const Path& p : paths)
        EXPECT_TRUE(harness->agrees(0x01BB98, [p](GuestBench& b) {
            b.stand_in(0x01F8EA, [] { m68k_regs.d[1] = (m68k_regs.d[2] & 0x3F) * 64 + (m68k_regs.d[1] & 0x3F); });
            b.stand_in(0x00BFC6, nullptr);
            b.ram8(AI_DEST_ROW, p.row);
            b.ram8(AI_DEST_COLUMN, p.column);
            b.ram8(AI_PASS_VARIANT, p.variant);
            b.ram8(AVOID_MAP + cell(p.row & 0x3F, p.column), p.carrier);
        })) << int(p.row) << " " << int(p.column) << " " << int(p.variant) << " " << int(p.carrier);
}

// The neighbour choice over draws of one and several passes, a map corner and no eligible
// neighbour (the callees of other groups and the two tests are models here); then the two
// tests themselves over a map of own, allied and other sites.
TEST_F(DriverDiff, TheNeighbourChoiceAndItsTests)
{
    real = {0x01A73C};
    struct Choice {
        uint8_t row, column, draw, reach_every;
    } choices[] = {{6, 6, 0, 3}, {6, 6, 7, 3}, {6, 6, 15, 2}, {0, 0, 4, 3}, {6, 6, 5, 0}};
    for (const Choice& c : choices)
        EXPECT_TRUE(harness->agrees(0x01A73C, [c](GuestBench& b) {
            b.stand_in(0x01FA46, [&b, c] {
                for (uint32_t i = 0; i < 0x1000; ++i)
                    b.ram8(CELL_FLAGS + i, c.reach_every && i % c.reach_every != 0 ? 0x01 : 0x00);
            });
            b.stand_in(0x01F446, [&b] {
                int r = b.peek8(HC_ORIGIN_ROW), col = b.peek8(HC_ORIGIN_COLUMN), p = r & 1;
                const int steps[6][2] = {{1, -1 + p}, {1, p}, {0, -1}, {0, 1}, {-1, -1 + p}, {-1, p}};
                for (uint32_t k = 1; k <= 6; ++k) {
                    int nr = r + steps[k - 1][0], nc = col + steps[k - 1][1];
                    bool on = nr >= 0 && nr < 64 && nc >= 0 && nc < 64;
                    b.ram16(HC_CELL + 2 * k, on ? static_cast<uint16_t>(nr << 8 | nc) : 0xFFFF);
                    b.ram16(HC_INDEX + 2 * k, on ? static_cast<uint16_t>(nr * 64 + nc) : 0);
                }
            });
            b.stand_in(0x01FB08, [c] { m68k_regs.d[0] = 0x12345600u | c.draw; });
            b.ram8(AI_DEST_ROW, c.row);
            b.ram8(AI_DEST_COLUMN, c.column);
        })) << int(c.row) << " " << int(c.draw) << " " << int(c.reach_every);

    auto world = [](GuestBench& b) {
        ASSERT_TRUE(b.rom().bytes(TERRAIN_CLASSES, {0xFF, 0x11, 0x31, 0x01}));
        ASSERT_TRUE(b.rom().bytes(0x022CF0, {1, 1, 1, 0}));
        b.stand_in(0x020226, [] { m68k_regs.d[0] &= 3; });
        b.stand_in(0x020214, [&b] { m68k_regs.d[0] = b.peek8(MAP_CELLS + cell(m68k_regs.d[2] & 0x3F, m68k_regs.d[1] & 0x3F)) & 3; });
        b.stand_in(0x01FAA6, [] {
            auto& d = m68k_regs.d;
            int r1 = d[2] & 0x3F, c1 = d[1] & 0x3F, r2 = d[4] & 0x3F, c2 = d[3] & 0x3F;
            d[0] = (d[0] & ~0xFFu) | static_cast<uint32_t>(std::abs(r1 - r2) + std::abs(c1 - c2));
        });
        b.ram8(MAP_CELLS + cell(6, 12), 2); // army 3's
        b.ram8(MAP_CELLS + cell(6, 4), 3);  // own
        b.ram8(MAP_CELLS + cell(5, 9), 1);  // army 1's, allied
        b.ram8(MAP_CELLS + cell(6, 9), 3);
        b.ram8(army_record(1) + army::ALLIANCE, 0x01);
        b.ram8(AI_ALLIANCE, 0x21);
        b.ram8(AI_ARMY, 0);
    };
    real = {0x01AA3E, 0x01AAC0};
    struct Site {
        uint8_t mode, reach, row, column;
    } sites[] = {{2, 3, 6, 9}, {1, 3, 0xFF, 0xFF}, {1, 3, 6, 9}, {1, 1, 6, 9}, {1, 0, 6, 12}, {1, 130, 6, 2}, {1, 0, 6, 4}};
    for (const Site& s : sites)
        EXPECT_TRUE(harness->agrees(0x01AA3E, [world, s](GuestBench& b) {
            world(b);
            b.ram8(0xFF0834, s.mode);
            b.ram8(0xFF08F4, s.reach);
            m68k_regs.d[2] = 0x1200 | s.row;
            m68k_regs.d[1] = 0x3400 | s.column;
        })) << int(s.mode) << " " << int(s.reach) << " " << int(s.column);
    for (auto [row, column] : std::vector<std::pair<uint8_t, uint8_t>>{{0xFF, 0xFF}, {6, 9}, {5, 9}})
        EXPECT_TRUE(harness->agrees(0x01AAC0, [world, row = row, column = column](GuestBench& b) {
            world(b);
            m68k_regs.d[2] = row;
            m68k_regs.d[1] = column;
        })) << int(column);
}

// The carried capturer, the weapon of no attack, the area mode and the capturer nearby, each
// over the ways its walk can end (the callees of other groups are models on both sides).
TEST_F(DriverDiff, TheDecisionHelpers)
{
    for (std::array<uint8_t, 4> cargo : {std::array<uint8_t, 4>{2, 0xFF, 0xFF, 0xFF}, {0, 2, 1, 0xFF}, {0x80, 0xFF, 2, 1},
                                         {0x80, 0x80, 0x80, 2}, {0, 0x81, 0xFE, 3}})
        EXPECT_TRUE(harness->agrees(0x01A4FC, [cargo](GuestBench& b) {
            for (uint32_t k = 0; k < 4; ++k)
                b.ram8(unit_record(0) + unit::CARGO + k, cargo[k]);
            m68k_regs.a[0] = unit_record(0);
        })) << int(cargo[0]) << " " << int(cargo[1]) << " " << int(cargo[2]) << " " << int(cargo[3]);

    auto weapons = [](GuestBench& b) {
        b.stand_in(0x020124, [] {
            uint32_t index = m68k_regs.d[0] & 0xFFFF;
            m68k_regs.a[2] = 0x030D96 + 14 * index;
            m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000u) | ((14 * index) & 0xFFFF);
        });
        Weapon none;
        none.full_ammo = {1, 0, 1, 0};
        ASSERT_TRUE(b.rom().weapon(3, none));
        Weapon w = none;
        w.effect = {0, 0, 0, 0, 2};
        ASSERT_TRUE(b.rom().weapon(4, w));
        w = none;
        w.initiative = 1;
        ASSERT_TRUE(b.rom().weapon(5, w));
        UnitType t;
        t.weapons = {4, 5, 3, 0};
        ASSERT_TRUE(b.rom().unit_type(5, t));
    };
    struct Slots {
        std::array<uint8_t, 3> ammo;
        uint8_t flags;
    } slots[] = {{{0, 0, 0}, 0}, {{1, 1, 0}, 0}, {{1, 1, 1}, 0}, {{0, 0, 1}, 0x20}, {{0, 0, 1}, 0x40}};
    for (const Slots& s : slots)
        EXPECT_TRUE(harness->agrees(0x01AAE0, [weapons, s](GuestBench& b) {
            weapons(b);
            for (uint32_t k = 0; k < 3; ++k)
                b.ram8(unit_record(0) + unit::AMMO + k, s.ammo[k]);
            b.ram8(unit_record(0) + unit::FLAGS, s.flags);
            m68k_regs.a[0] = unit_record(0);
            m68k_regs.a[6] = unit_type_record(5);
        })) << int(s.ammo[0]) << int(s.ammo[1]) << int(s.ammo[2]) << " " << int(s.flags);

    auto world = [](GuestBench& b) {
        ASSERT_TRUE(b.rom().bytes(TERRAIN_CLASSES, {0xFF, 0x01, 0x21, 0x81, 0x31}));
        b.stand_in(0x020226, [] { m68k_regs.d[0] &= 7; });
        b.stand_in(0x01FAA6, [] {
            auto& d = m68k_regs.d;
            int r1 = d[2] & 0x3F, c1 = d[1] & 0x3F, r2 = d[4] & 0x3F, c2 = d[3] & 0x3F;
            d[0] = (d[0] & ~0xFFu) | static_cast<uint32_t>(std::abs(r1 - r2) + std::abs(c1 - c2));
        });
        b.stand_in(0x01F8EA, [] { m68k_regs.d[1] = (m68k_regs.d[2] & 0x3F) * 64 + (m68k_regs.d[1] & 0x3F); });
        b.ram8(army_record(2) + army::ALLIANCE, 0x01);
        b.ram8(AI_ALLIANCE, 0x21);
        b.ram8(AI_ARMY, 0);
        b.ram32(AI_UNIT, unit_record(0));
        b.ram8(AI_SLOT_COUNT, 4);
        b.ram_fill(SPENT_MAP, 0x1000, 0xFF);
    };
    // Sites: code 1 own, 2 of army 2 (allied), 3 of army 8 (never allied), 4 of army 3.
    struct Area {
        uint8_t supply, base_column, code;
        bool reached;
    } areas[] = {{6, 40, 4, true}, {7, 40, 4, true}, {20, 5, 4, true}, {20, 6, 4, true}, {20, 40, 4, false},
                 {20, 40, 1, true}, {20, 40, 2, true}, {20, 40, 3, true}, {20, 40, 4, true}};
    for (const Area& c : areas)
        EXPECT_TRUE(harness->agrees(0x01A5EA, [world, c](GuestBench& b) {
            world(b);
            b.ram8(unit_record(0) + unit::SUPPLY, c.supply);
            b.ram8(AI_ENEMY_ROW, 2);
            b.ram8(AI_ENEMY_COLUMN, c.base_column);
            b.ram8(MAP_CELLS + cell(9, 9), c.code);
            b.ram8(SPENT_MAP + cell(3, 3), 1);
            if (c.reached)
                b.ram8(SPENT_MAP + cell(9, 9), 2);
        })) << int(c.supply) << " " << int(c.base_column) << " " << int(c.code) << " " << c.reached;

    // By the reach model cells of column 5 and less are reached; slot 2 holds the capturer.
    struct Near {
        uint8_t base_column, column, status, slot_count;
    } nears[] = {{9, 3, 0x05, 4}, {10, 3, 0x05, 4}, {40, 3, 0x05, 4}, {40, 9, 0x05, 4}, {40, 3, 0x15, 4}, {40, 3, 0x05, 1}, {40, 3, 0x05, 0}};
    for (const Near& c : nears)
        EXPECT_TRUE(harness->agrees(0x01A67C, [world, c](GuestBench& b) {
            world(b);
            b.stand_in(0x01FA46, [&b] {
                for (uint32_t i = 0; i < 0x1000; ++i)
                    b.ram8(SPENT_MAP + i, (i & 0x3F) <= 5 ? 1 : 0xFF);
            });
            b.ram8(unit_record(2) + unit::COLUMN, c.column);
            b.ram8(unit_record(2) + unit::STATUS, c.status);
            b.ram8(AI_SLOT_COUNT, c.slot_count);
            b.ram8(AI_DEST_ROW, 2);
            b.ram8(AI_DEST_COLUMN, 4);
            b.ram8(AI_ENEMY_ROW, 2);
            b.ram8(AI_ENEMY_COLUMN, c.base_column);
        })) << int(c.base_column) << " " << int(c.column) << " " << int(c.status) << " " << int(c.slot_count);
}

// The attack-best pass over four slots with its callees as stand-ins: slot 0 free, slot 1 a
// carrier through the gate, slots 2 and 3 ungated; the choice gives a destination to slot 2
// only once, so the strict half starts the walk over once.
TEST_F(DriverDiff, TheAttackBestPass)
{
    real = {0x01ABE6};
    for (uint8_t variant : {0, 1})
        for (uint32_t draw : {0x10FFFFFFu, 0x11000000u}) {
            EXPECT_TRUE(harness->agrees(0x01ABE6, [variant, draw](GuestBench& b) {
                b.stand_in(0x01F70A, [&b] {
                    uint32_t u = m68k_regs.a[0] & 0xFFFFFF;
                    m68k_regs.d[0] = b.peek8(u) < 0xFE && !(b.peek8(u + unit::STATUS) & 0x80) ? 1 : 0;
                });
                b.stand_in(0x01FB08, [draw] { m68k_regs.d[0] = draw; });
                for (uint32_t counted : {0x01EE6Eu, 0x01AC78u, 0x01EEC8u, 0x01FAD0u, 0x01AFAEu})
                    b.stand_in(counted, [&b, counted] {
                        uint32_t at = 0xFF0F00 + (counted & 0x0F);
                        b.ram8(at, static_cast<uint8_t>(b.peek8(at) + 1));
                    });
                b.stand_in(0x01F36C, [&b] {
                    bool first = (b.peek32(AI_UNIT) == 0) && b.peek8(0xFF0F10) == 0;
                    b.ram8(AI_DEST_ROW, first ? 3 : 0xFF);
                });
                b.stand_in(0x01AFF2, [&b] {
                    b.ram8(0xFF0F10, 1);
                    uint32_t u = m68k_regs.a[0] & 0xFFFFFF;
                    b.ram8(u + unit::STATUS, static_cast<uint8_t>(b.peek8(u + unit::STATUS) | 0x80));
                });
                b.ram32(AI_UNIT, 0);
                b.ram8(unit_record(0), 0xFE);
                b.ram8(unit_record(1) + unit::STATUS, 0x25);
                b.ram8(AI_PASS_VARIANT, variant);
            })) << int(variant) << " " << std::hex << draw;
            EXPECT_FALSE(harness->reference_log().empty());
        }
}

TEST_F(DriverDiff, TheBuildCaptureAndReplenishWalks)
{
    real = {0x011498, 0x011518, 0x01159C};
    for (uint32_t entry : {0x011498u, 0x011518u, 0x01159Cu})
        for (uint8_t slots : {1, 4, 6}) {
            EXPECT_TRUE(harness->agrees(entry, [slots](GuestBench& b) {
                walk_models(b);
                b.ram8(army_record(0) + army::SLOT_COUNT, slots);
                b.ram8(unit_record(3) + unit::STATUS, 0x03); // one more served unit in the first
            })) << std::hex << entry << " " << int(slots);
            EXPECT_FALSE(harness->reference_log().empty()); // the walk itself ran, not a stand-in
        }
}

} // namespace

// ---- Exit contracts of the helpers with a register contract of their own.
namespace {

TEST_F(AttackUnit, WeaponValueContract)
{
    unit(10, 8, 10, 2, 1);
    m68k_regs.a[1] = unit_record(0);
    m68k_regs.a[6] = unit_type_record(2);
    m68k_regs.d[3] = 2;
    m68k_regs.d[4] = 0;
    bench.ram16(AI_WEAPON_FOUND, 9);
    ASSERT_TRUE(bench.call_keeping(0x01B7A4, keeping("d0/d1/d4/a2/a4/a6", "Z0")));
    EXPECT_EQ(d(0), 1u);
    EXPECT_EQ(d(4), 2u);
    EXPECT_EQ(a(4), unit_type_record(2));
    EXPECT_EQ(a(6), unit_type_record(6));
    EXPECT_EQ(bench.peek16(AI_WEAPON_FOUND), 1);
    // Out of every range: 0 and $FF0930 kept.
    m68k_regs.a[6] = unit_type_record(2);
    m68k_regs.d[3] = 9;
    m68k_regs.d[4] = 0;
    ASSERT_TRUE(bench.call_keeping(0x01B7A4, keeping("d0/d1/d4/a2/a4/a6", "Z1")));
    EXPECT_EQ(d(0), 0u);
    EXPECT_EQ(bench.peek16(AI_WEAPON_FOUND), 1);
}

TEST_F(Capture, CoveredTestAndMarkedCellContracts)
{
    classes(0xFF, 0xFF, 0x31);
    unit(0, 5, 12, 1, 0);
    unit(1, 5, 3, 1, 0);
    acting(0, 1, 0);
    bench.ram8(AI_PASS_VARIANT, 1);
    m68k_regs.d[1] = cell(5, 5);
    ASSERT_TRUE(bench.call_keeping(COVERED_TEST, keeping("d0/a1", "Z0")));
    EXPECT_EQ(d(0), 1u);
    bench.ram8(AI_PASS_VARIANT, 0);
    m68k_regs.d[1] = cell(5, 5);
    ASSERT_TRUE(bench.call_keeping(COVERED_TEST, keeping("d0/a1", "Z1")));
    EXPECT_EQ(d(0), 0u);
    bench.ram8(AVOID_MAP + cell(5, 3), 4);
    m68k_regs.a[0] = unit_record(1);
    ASSERT_TRUE(bench.call_keeping(0x01AF8E, keeping("d0-d2/a1", "Z0")));
    EXPECT_EQ(d(0), 1u);
    EXPECT_EQ(d(1) & 0xFFFF, cell(5, 3));
    EXPECT_EQ(a(1) & 0xFFFFFF, AVOID_MAP);
}

TEST_F(Unload, TerrainTestContract)
{
    for (uint8_t code : {uint8_t{4}, uint8_t{ROUGH}, uint8_t{HILL}}) {
        terrain(3, 3, code);
        m68k_regs.d[2] = 3;
        m68k_regs.d[1] = 3;
        ASSERT_TRUE(bench.call_keeping(0x01AAC0, keeping("d0-d2/a4")));
        EXPECT_EQ(d(2) & 0xFF, code == HILL ? 0xFFu : 3u) << int(code);
        EXPECT_EQ(d(1) & 0xFF, code == HILL ? 0xFFu : 3u) << int(code);
    }
    m68k_regs.d[2] = 0xFF;
    ASSERT_TRUE(bench.call_keeping(0x01AAC0, keeping("")));
}

} // namespace

// ---- The attack-best valuation: layout along every path.
namespace {

using ValueLayout = Recorded<AttackValue>;

// The valuation along its paths: an army out of play, an allied one, a free slot, status bit 4,
// flag bit 7, a target one beyond the reach and one at it, no usable weapon, reach 0, no
// distance test in the second half; then each way through the two rules and the cap.
TEST_F(ValueLayout, TheTargetValuation)
{
    note(0x00DD82, "weapon", [] { m68k_regs.d[1] = m68k_regs.a[6] == unit_record(15) ? 0 : 1; });
    type(8, 3, 1, 1);
    army(1, 10, 7, 0x02);
    army(2, 20, 1, 0x04, 0);
    army(3, 30, 1, 0x01);
    unit(0, 8, 8, 8, 0);
    unit(10, 8, 10, 2, 1);
    bench.ram8(unit_record(10), 0xFE);
    unit(11, 8, 10, 2, 1, 0x15);
    put_unit(bench, 12, 8, 10, 2, 1, 0x05, 20, 0x80);
    unit(13, 8, 12, 2, 1);
    unit(14, 8, 11, 2, 1);
    unit(15, 8, 10, 2, 1);
    unit(16, 9, 10, 2, 1, 0x25);
    unit(20, 4, 4, 2, 2);
    unit(30, 4, 6, 2, 3);
    struct Path {
        uint16_t acting_type;
        uint8_t variant, mode, relation, attack, counter;
    } paths[] = {
        {8, 0, 1, 5, 100, 0}, {1, 0, 1, 5, 100, 0}, {8, 1, 1, 5, 100, 0},
        {8, 1, 0, 3, 100, 0}, {8, 1, 0, 4, 100, 0}, {8, 1, 0, 5, 100, 30},
        {8, 1, 1, 0, 100, 0}, {8, 1, 1, 5, 0, 0},   {8, 1, 1, 5, 9, 30},  {8, 1, 1, 5, 250, 0},
    };
    start(0x01AC78);
    for (const Path& p : paths)
        run(0x01AC78, [&] {
            relation = p.relation, attack = p.attack, counter = p.counter, gap = 3;
            bench.ram16(unit_record(0) + unit::TYPE, p.acting_type);
            acting(0, 2, 0);
            bench.ram8(AI_PASS_VARIANT, p.variant);
            bench.ram8(AI_SCORING_MODE, p.mode);
            m68k_regs.a[0] = unit_record(0);
        });
    // Strict rule, K = 4 with a priority of 0: the target with status bit 5 only.
    run(0x01AC78, [&] {
        relation = 4;
        for (unsigned s = 13; s <= 16; ++s)
            bench.ram8(unit_record(s) + unit::STATUS, s == 16 ? 0x05 : 0x15);
        m68k_regs.a[0] = unit_record(0);
    });
    check(0x01AC78, 0x01ADE6);
}

using PriorityLayout = Recorded<Priority>;

// The priority along its paths: the distance below 2, 2 to 5 on and off a site, 6 to 15 and 16
// up; the carrying bit; the capture flag on a marked and an unmarked cell; a usable weapon;
// cargo room with and without bit 3 of +24. Then the marked-cell test both ways.
TEST_F(PriorityLayout, ThePriorityAndTheMarkedCell)
{
    ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0xFF, 0x1F, 0x13, 0xFF}));
    put_site_weapon();
    UnitType t;
    t.weapons = {SITE_WEAPON, 0, 0, 0};
    t.flags25 = 0x01;
    t.capacity = 0x0008;
    t.flags24 = 0x08;
    ASSERT_TRUE(bench.rom().unit_type(3, t));
    t.flags25 = 0;
    t.flags24 = 0x02;
    ASSERT_TRUE(bench.rom().unit_type(4, t));
    t.capacity = 0;
    ASSERT_TRUE(bench.rom().unit_type(5, t));
    army(0, 0, 1, 0x01, army::CONTROL_COMPUTER, 8, 10);
    turn_of(0);
    struct Path {
        int column;
        uint8_t code, status;
        uint16_t type;
        uint8_t mark;
        bool usable;
    } paths[] = {{10, 4, 0x25, 3, 1, 1}, {11, 4, 0x05, 3, 0, 0}, {12, ROUGH, 0x05, 4, 0, 1}, {12, PLAIN, 0x05, 5, 0, 0},
                 {16, 4, 0x05, 5, 0, 0}, {26, 4, 0x05, 5, 0, 0}};
    start(0x01ADE6);
    for (const Path& p : paths)
        run(0x01ADE6, [&] {
            terrain(8, p.column, p.code);
            put_unit(bench, 10, 8, static_cast<uint8_t>(p.column), p.type, 1, p.status);
            bench.ram8(AVOID_MAP + cell(8, p.column), p.mark);
            usable(unit_record(10), p.usable);
            m68k_regs.a[0] = unit_record(10);
            m68k_regs.a[6] = unit_type_record(p.type);
        });
    check(0x01ADE6, 0x01AEBC); // pinned short of $01AF8E
    start(0x01AF8E);
    for (uint8_t mark : {0, 1})
        run(0x01AF8E, [&] {
            bench.ram8(AVOID_MAP + cell(8, 10), mark);
            put_unit(bench, 10, 8, 10, 3, 1);
            m68k_regs.a[0] = unit_record(10);
        });
    check(0x01AF8E, 0x01AFAE);
}

} // namespace

// ---- The supply-seeking run, its cell evaluation and its move: layout along every path.
namespace {

using SeekLayout = Recorded<SupplySeek>;
using CellsLayout = Recorded<SupplyCells>;

// The run over a slot that may not act, one short of supply, one of kind 40, two short of
// ammunition (a stock with and without a remainder, the type's bit 4 set and clear) and one
// with ammunition enough.
TEST_F(SeekLayout, TheRun)
{
    UnitType t;
    t.move_points = 5;
    t.weapons = {2, 0, 0, 0};
    t.flags24 = 0x10;
    ASSERT_TRUE(bench.rom().unit_type(4, t));
    army(0, 0, 6, 0x01);
    turn_of(0);
    start(0x01B8C6);
    run(0x01B8C6, [&] {
        bench.ram8(unit_record(0), 0xFF);
        unit(1, 5, 5, 1, 0, 0x05, 20);
        unit(2, 5, 6, 3, 0, 0x05, 30);
        unit(3, 5, 7, 1, 0, 0x05, 30);
        unit(4, 5, 8, 4, 0, 0x05, 30);
        unit(5, 5, 9, 1, 0, 0x05, 30);
        for (unsigned s = 1; s <= 5; ++s)
            bench.ram8(unit_record(s) + unit::AMMO, s == 5 ? 7 : 0);
    });
    check(0x01B8C6, 0x01B9B8); // pinned short of $01B9CA
}

// The evaluation in both need kinds: own and other sites, a free slot, a unit serving nothing
// asked, one serving bit 6 with and without ammunition, one serving bit 7, a carrier; the
// terrain filter both ways; a type that cannot board and one that can (cells with and without
// bit 1 after the reach). Then the move: no destination, the second variant, no move, a cell
// without and with a carrier.
TEST_F(CellsLayout, TheEvaluationAndTheMove)
{
    // Terrain group 1: the same service sites, plain cells filtered out.
    ASSERT_TRUE(bench.rom().be32(0x01BE12 + 4, 0x030000));
    ASSERT_TRUE(bench.rom().be32(0x01BC06 + 4, 0x030020));
    ASSERT_TRUE(bench.rom().bytes(0x030020, {1, 0, 1, 1}));
    UnitType t;
    t.move_points = 5;
    t.boarding_column = 1;
    t.flags24 = 0x0C; // asks for both services
    ASSERT_TRUE(bench.rom().unit_type(2, t));
    t.flags25 = 0x02; // and may board
    ASSERT_TRUE(bench.rom().unit_type(5, t));
    t.flags24 = 0;
    t.flags25 = 0x40;
    ASSERT_TRUE(bench.rom().unit_type(3, t));
    t.flags25 = 0x80;
    ASSERT_TRUE(bench.rom().unit_type(4, t));
    t.capacity = 0x0008;
    ASSERT_TRUE(bench.rom().unit_type(6, t));
    bench.stand_in(0x01FA46, [this] {
        for (uint32_t i = 0; i < 0x1000; ++i)
            bench.ram8(CELL_FLAGS + i, i == cell(7, 7) ? 0x02 : 0x01);
    });
    army(0, 0, 7, 0x01);
    turn_of(0);
    terrain(5, 5, HILL);
    terrain(9, 9, ROUGH);
    terrain(3, 3, PLAIN);
    start(0x01B9CA);
    for (uint16_t acting_type : {2, 5})
        for (uint8_t need : {1, 2})
            run(0x01B9CA, [&] {
                unit(0, 2, 2, acting_type, 0);
                bench.ram8(unit_record(1), 0xFE);
                unit(2, 8, 8, 1, 0);
                unit(3, 8, 10, 3, 0);
                unit(4, 10, 8, 3, 0);
                bench.ram8(unit_record(4) + unit::AMMO, 1);
                unit(5, 10, 10, 4, 0);
                unit(6, 12, 10, 6, 0);
                acting(0, 3, 0);
                bench.ram8(AI_NEED_KIND, need);
                m68k_regs.a[6] = unit_type_record(acting_type);
            });
    // Both ways into $01BB5E: the skip of a type that cannot board, and the run-on after the carriers.
    check(0x01B9CA, 0x01BB5E);

    unit(0, 2, 2, 1, 0);
    acting(0, 3, 0);
    uint8_t moved = 1;
    bench.stand_in(0x01FA56, [&moved] { m68k_regs.d[0] = moved; });
    for (uint32_t callee : {0x00BFC6u, 0x0204D0u})
        bench.stand_in(callee, nullptr);
    bench.continuation(0x01EF38);
    struct Path {
        uint8_t dest_row, variant, moved, carrier;
    } paths[] = {{0xFF, 0, 1, 0}, {3, 1, 1, 0}, {3, 0, 0, 0}, {3, 0, 1, 0}, {3, 0, 1, 2}};
    start(0x01BB98);
    for (const Path& p : paths)
        run(0x01BB98, [&] {
            moved = p.moved;
            bench.ram8(AI_DEST_ROW, p.dest_row);
            bench.ram8(AI_DEST_COLUMN, 4);
            bench.ram8(AI_PASS_VARIANT, p.variant);
            bench.ram8(AVOID_MAP + cell(3, 4), p.carrier);
        });
    check(0x01BB98, 0x01BBEE);
}

} // namespace

// ---- The neighbour-cell choice and its two tests: layout along every path.
namespace {

using UnloadLayout = Recorded<Unload>;

// The site-distance test: area mode 2, no candidate, a site of the own army, of an allied one,
// of another army too far and near enough, and a scan that finds none; the terrain test: no
// candidate, a refused and an allowed terrain; the choice: the countdown over one and several
// passes, a neighbour off the reach, none eligible, and neighbours off the map.
TEST_F(UnloadLayout, TheChoiceAndItsTests)
{
    ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0xFF, 0x11, 0x31, 0x01}));
    army(1, 20, 1, 0x01);
    terrain(6, 12, ROUGH);
    terrain(6, 13, HILL);
    terrain(6, 14, PLAIN);
    struct Site {
        uint8_t mode, reach, row;
    } sites[] = {{2, 3, 6}, {1, 3, 0xFF}, {1, 3, 6}, {1, 0, 6}};
    start(0x01AA3E);
    for (const Site& s : sites)
        run(0x01AA3E, [&] {
            bench.ram8(0xFF0834, s.mode);
            bench.ram8(0xFF08F4, s.reach);
            m68k_regs.d[2] = s.row;
            m68k_regs.d[1] = 9;
        });
    check(0x01AA3E, 0x01AABA); // pinned short of $01AAC0
    start(0x01AAC0);
    for (auto [row, column] : std::vector<std::pair<uint8_t, uint8_t>>{{0xFF, 0xFF}, {6, 13}, {6, 12}})
        run(0x01AAC0, [&, row = row, column = column] {
            m68k_regs.d[2] = row;
            m68k_regs.d[1] = column;
        });
    check(0x01AAC0, 0x01AAE0);

    auto choose_from = [&](int row, int column, uint8_t start_nibble) {
        run(0x01A73C, [&] {
            unit(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column), 2, 0, 0x25);
            bench.ram16(AI_DEST, static_cast<uint16_t>(row << 8 | column));
            bench.ram8(0xFF0834, 2);
            bench.ram32(RANDOM_SEED, seed_for(0x0101, [&](uint32_t v) { return (v & 0x0F) == start_nibble; }));
        });
    };
    start(0x01A73C);
    for (auto [r, c] : std::vector<std::pair<int, int>>{{7, 5}, {6, 5}, {6, 7}, {5, 6}})
        terrain(r, c, WALL);
    choose_from(6, 6, 0);
    choose_from(6, 6, 1);
    terrain(7, 6, WALL);
    terrain(5, 5, WALL);
    choose_from(6, 6, 3);
    choose_from(0, 0, 2);
    EXPECT_EQ(rec->errors(), "");
    EXPECT_EQ(rec->tiles(0x01A73C, 0x01A80E), ""); // pinned short of $01A974
}

} // namespace

// ---- Helpers of the attack-unit pass, the alliance test, the flag-map copy and the move path
// set-up: layout along every path.
namespace {

using HelperLayout = Recorded<AttackUnit>;

// The weapon answer: the weather refusing, slot 0 of range below 2, slot 1 out of range, of no
// effect on the class, without ammunition, and a slot that fires; the weather test along each of
// its ways (fair, kinds 36, 37, 41 and 42 in weathers 3 and 5, the +25 bit agreeing or not).
TEST_F(HelperLayout, TheWeaponAnswerAndTheWeather)
{
    unit(10, 8, 10, 2, 1);
    struct Path {
        uint8_t weather, distance, target_class, ammo1;
    } paths[] = {{0, 2, 0, 3}, {0, 9, 0, 3}, {0, 2, 1, 3}, {0, 2, 0, 0}, {0, 6, 0, 3}};
    start(0x01B7A4);
    for (const Path& p : paths)
        run(0x01B7A4, [&] {
            bench.ram8(WEATHER_SHOWN, p.weather);
            bench.ram8(unit_record(0) + unit::AMMO + 1, p.ammo1);
            m68k_regs.a[1] = unit_record(0);
            m68k_regs.a[6] = unit_type_record(2);
            m68k_regs.d[3] = p.distance;
            m68k_regs.d[4] = p.target_class;
        });
    // Slot 0 armed with range 2: out of range at 3, of no effect on class 1, without and with
    // ammunition at 2.
    UnitType armed;
    armed.weapons = {1, 2, 0, 0};
    ASSERT_TRUE(bench.rom().unit_type(8, armed));
    struct Armed {
        uint8_t distance, target_class, ammo0;
    } armed_paths[] = {{3, 0, 3}, {2, 1, 3}, {2, 0, 0}, {2, 0, 3}};
    for (const Armed& p : armed_paths)
        run(0x01B7A4, [&] {
            bench.ram16(unit_record(0) + unit::TYPE, 8);
            bench.ram8(unit_record(0) + unit::AMMO, p.ammo0);
            m68k_regs.a[1] = unit_record(0);
            m68k_regs.a[6] = unit_type_record(2);
            m68k_regs.d[3] = p.distance;
            m68k_regs.d[4] = p.target_class;
        });
    // Kind 37 in weather 3: the weather refuses.
    type(7, 3, 1, 37);
    run(0x01B7A4, [&] {
        bench.ram8(WEATHER_SHOWN, 3);
        m68k_regs.a[1] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(2);
        bench.ram16(unit_record(0) + unit::TYPE, 7);
    });
    check(0x01B7A4, 0x01B850); // pinned short of $01B858
    bench.ram16(unit_record(0) + unit::TYPE, 6);
    struct Weather {
        uint8_t weather, kind, flags_attacker, flags_target;
    } weathers[] = {{0, 37, 0x02, 0}, {3, 37, 0, 0}, {5, 41, 0, 0}, {3, 36, 0, 0}, {3, 42, 0, 0},
                    {4, 39, 0, 0},    {2, 1, 0x02, 0}, {2, 1, 0x02, 0x02}};
    start(0x01B858);
    uint16_t t = 20;
    for (const Weather& w : weathers) {
        UnitType a, d;
        a.kind = w.kind;
        a.flags25 = w.flags_attacker;
        d.flags25 = w.flags_target;
        ASSERT_TRUE(bench.rom().unit_type(t, a));
        ASSERT_TRUE(bench.rom().unit_type(static_cast<uint16_t>(t + 1), d));
        run(0x01B858, [&] {
            bench.ram8(WEATHER_SHOWN, w.weather);
            m68k_regs.a[6] = unit_type_record(t);
            m68k_regs.a[4] = unit_type_record(static_cast<uint16_t>(t + 1));
        });
        t = static_cast<uint16_t>(t + 2);
    }
    check(0x01B858, 0x01B896); // pinned short of $01B898
}

// The alliance test for an army number of 8 or more and below; the flag-map copy; the path
// set-up of a unit aboard (status bit 4) and of units whose supply caps the reach or does not.
TEST_F(Layout, TheAllianceTestTheCopyAndThePathSetUp)
{
    army(0, 0, 2, 0x01);
    turn_of(0);
    start(0x01ABB4);
    for (uint8_t n : {3, 8})
        run(0x01ABB4, [&] { m68k_regs.d[0] = n; });
    check(0x01ABB4, 0x01ABDC); // pinned short of $01ABE6
    start(0x01BBEE);
    run(0x01BBEE);
    check(0x01BBEE, 0x01BC06);

    square_map(16, 4);
    ASSERT_TRUE(bench.rom().words(0x00AE10, path_offsets()));
    type(1, 3, 1);
    start(0x011750);
    for (auto [status, supply] : std::vector<std::pair<uint8_t, uint8_t>>{{0x15, 20}, {0x05, 20}, {0x05, 1}})
        run(0x011750, [&, status = status, supply = supply] {
            unit(0, 5, 2, 1, 0, status, supply);
            bench.ram16(unit_record(0) + unit::DESTINATION, static_cast<uint16_t>(0x1000 | cell(5, 9)));
            bench.ram32(CURRENT_UNIT, unit_record(0));
            bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(1));
        });
    check(0x011750, 0x0117AA);
}

} // namespace

// ---- The target-cell decision and its helpers: layout along every path.
namespace {

TEST_F(UnloadLayout, TheDecisionAndItsHelpers)
{
    // The carried capturer: found in each of the four slots, after an empty slot and a unit
    // without the capture flag, and not at all.
    unit(1, 1, 1, 1, 0, 0x15);
    unit(2, 1, 1, 1, 0, 0x15);
    start(0x01A4FC);
    for (std::array<uint8_t, 4> cargo : {std::array<uint8_t, 4>{1, 0xFF, 0xFF, 0xFF}, {0, 2, 1, 0xFF}, {0x80, 0xFF, 2, 1},
                                         {0x80, 0x80, 0x80, 1}, {0, 0x81, 0xFE, 0}})
        run(0x01A4FC, [&] {
            for (uint32_t k = 0; k < 4; ++k)
                bench.ram8(unit_record(0) + unit::CARGO + k, cargo[k]);
            m68k_regs.a[0] = unit_record(0);
        });
    check(0x01A4FC, 0x01A5E8); // pinned short of $01A5EA

    // A weapon of no attack: no stock, an attack byte at each of +2 to +6, the low nibble of +9,
    // and one that qualifies; then the slots: none with ammunition, each slot in turn.
    start(0x01AB1A);
    unsigned index = 3;
    for (int attack = -2; attack <= 4; ++attack) {
        Weapon w;
        if (attack >= 0)
            w.effect[static_cast<size_t>(attack)] = 1;
        w.initiative = attack == -2 ? 1 : 0;
        w.full_ammo = {attack == 4 ? uint8_t{0} : uint8_t{1}, 0, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(index, w));
        run(0x01AB1A, [&] {
            bench.ram8(unit_record(0) + unit::FLAGS, 0);
            m68k_regs.a[0] = unit_record(0);
            m68k_regs.d[0] = index;
        });
        index += 1;
    }
    Weapon none;
    none.full_ammo = {1, 0, 0, 0};
    ASSERT_TRUE(bench.rom().weapon(5 + 10, none));
    run(0x01AB1A, [&] {
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.d[0] = 15;
    });
    check(0x01AB1A, 0x01AB60);
    ASSERT_TRUE(bench.rom().weapon(16, close_weapon(30)));
    UnitType carrier;
    carrier.weapons = {16, 16, 15, 0};
    ASSERT_TRUE(bench.rom().unit_type(7, carrier));
    carrier.weapons = {15, 16, 16, 0};
    ASSERT_TRUE(bench.rom().unit_type(8, carrier));
    start(0x01AAE0);
    struct Slots {
        uint16_t type;
        std::array<uint8_t, 3> ammo;
    } slots[] = {{7, {0, 0, 0}}, {7, {3, 2, 1}}, {8, {1, 0, 0}}, {7, {0, 2, 0}}};
    for (const Slots& s : slots)
        run(0x01AAE0, [&] {
            unit(0, 6, 6, s.type, 0, 0x25);
            for (uint32_t k = 0; k < 3; ++k)
                bench.ram8(unit_record(0) + unit::AMMO + k, s.ammo[k]);
            m68k_regs.a[0] = unit_record(0);
            m68k_regs.a[6] = unit_type_record(s.type);
        });
    check(0x01AAE0, 0x01AB1A);

    // The area mode along its ways.
    ASSERT_TRUE(bench.rom().bytes(TERRAIN_CLASSES, {0x01, 0x83, 0x21, 0x11}));
    army(1, 8, 1, 0x02);
    army(2, 9, 1, 0x01);
    struct Area {
        uint8_t supply, base_column, code;
        bool reached;
    } areas[] = {{6, 40, HILL, true}, {20, 11, HILL, true}, {20, 40, HILL, true}, {20, 40, HILL, false},
                 {20, 40, 4, true},   {20, 40, ROUGH, true}, {20, 40, 0x40, true}};
    start(0x01A5EA);
    for (const Area& c : areas)
        run(0x01A5EA, [&] {
            unit(0, 6, 6, 2, 0, 0x25, c.supply);
            bench.ram8(AI_ENEMY_ROW, 6);
            bench.ram8(AI_ENEMY_COLUMN, c.base_column);
            bench.ram_fill(SPENT_MAP, 4096, 0xFF);
            terrain(3, 9, c.code);
            if (c.reached)
                bench.ram8(SPENT_MAP + cell(3, 9), 3);
        });
    check(0x01A5EA, 0x01A674); // pinned short of $01A67C
    terrain(3, 9, 4);
    unit(0, 6, 6, 2, 0, 0x25);

    // A capturer near the stop cell along its ways.
    struct Near {
        uint8_t base_column, column, status;
        uint16_t type;
        bool free_slot;
    } nears[] = {{11, 8, 0x05, 1, false}, {40, 9, 0x05, 1, false}, {40, 13, 0x05, 1, false}, {40, 8, 0x15, 1, false},
                 {40, 8, 0x05, 2, false}, {40, 8, 0x05, 1, true}};
    start(0x01A67C);
    for (const Near& c : nears)
        run(0x01A67C, [&] {
            unit(1, 6, c.column, c.type, 0, c.status);
            if (c.free_slot)
                bench.ram8(unit_record(1), 0xFE);
            bench.ram8(AI_SLOT_COUNT, 3);
            bench.ram8(AI_ENEMY_ROW, 6);
            bench.ram8(AI_ENEMY_COLUMN, c.base_column);
        });
    check(0x01A67C, 0x01A728); // pinned short of $01A73C

    // The decision, its helpers answering as each case needs.
    struct Decision {
        uint8_t status, capturer, noattack, terrain_code, area, nearby, chosen;
    } decisions[] = {{0x05, 1, 0, 4, 1, 0, 1}, {0x25, 0, 0, 4, 1, 0, 1}, {0x25, 1, 0, HILL, 1, 0, 1}, {0x25, 1, 1, 4, 0, 0, 1},
                     {0x25, 1, 0, 4, 1, 1, 1}, {0x25, 1, 0, 4, 1, 0, 1}, {0x25, 1, 0, 4, 2, 0, 0}};
    Decision now{};
    bench.stand_in(0x01A4FC, [&now] { m68k_regs.d[0] = now.capturer; });
    bench.stand_in(0x01AAE0, [&now] { m68k_regs.d[0] = now.noattack; });
    bench.stand_in(0x01A5EA, [&now] { m68k_regs.d[0] = now.area; });
    bench.stand_in(0x01A67C, [&now] { m68k_regs.d[0] = now.nearby; });
    bench.stand_in(0x01A73C, [&now] { m68k_regs.d[0] = now.chosen; });
    bench.stand_in(0x01FA46, nullptr);
    ASSERT_TRUE(bench.rom().be32(0x01BC06, 0x030000));
    ASSERT_TRUE(bench.rom().bytes(0x030000, {1, 1, 1, 0}));
    ASSERT_TRUE(bench.rom().bytes(0x01BCE6, {1, 1, 1, 1}));
    start(0x01A414);
    for (const Decision& c : decisions)
        run(0x01A414, [&] {
            now = c;
            unit(0, 6, 6, 2, 0, c.status);
            terrain(6, 6, c.terrain_code);
            m68k_regs.a[0] = unit_record(0);
        });
    check(0x01A414, 0x01A4EE); // pinned short of $01A4FC
}

} // namespace

namespace {

// The set-down: one straight path, its two calls at their sites.
TEST_F(UnloadLayout, TheSetDown)
{
    for (uint32_t callee : {0x00C246u, 0x0204D0u})
        bench.stand_in(callee, nullptr);
    start(0x01A3C2);
    run(0x01A3C2, [&] {
        bench.ram8(AI_PRIORITY, 1);
        bench.ram8(AI_CARGO_SLOT, 2);
        m68k_regs.a[0] = unit_record(0);
    });
    check(0x01A3C2, 0x01A40A); // pinned short of $01A414
    // A0 kept; D0-D2 and A1 are the routine's, the callees here change nothing.
    bench.ram8(AI_TARGET_ROW, 4);
    bench.ram8(AI_TARGET_COLUMN, 5);
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call_keeping(0x01A3C2, keeping("d0-d2/a1")));
    EXPECT_EQ(bench.peek32(0xFFCD7C), unit_record(0) + unit::CARGO + 2);
    EXPECT_EQ(bench.peek32(0xFFCD78), unit_record(1));
    EXPECT_EQ(d(2) & 0xFF, 4u);
    EXPECT_EQ(d(1) & 0xFF, 5u);
}

} // namespace
