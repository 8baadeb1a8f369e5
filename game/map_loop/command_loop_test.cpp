// The player's command loop with scripted pads: buttons to their handlers, the map menu, the
// cursor over the hex grid, the army check after each command, and the edit mode.
#include "game/map_loop/map_loop_test_support.h"
#include "game/map_view/map_view_routines.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/interp/interp.h"

namespace {

using namespace map_test;

constexpr uint8_t UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, B = 0x10, C = 0x20, A = 0x40, START = 0x80;

struct Frame {
    uint8_t held = 0, pressed = 0;
};

struct CommandLoop : MapBench {
    std::vector<Frame> script;
    size_t frame = 0;
    bool ran_out = false;
    std::function<void()> on_a, on_b, on_menu;
    uint32_t menu_handler = 0;
    int menus = 0;

    void SetUp() override
    {
        MapBench::SetUp();
        // The cursor step table: one entry by the held direction bits.
        std::vector<uint32_t> steps(16, 0x008958);
        steps[UP] = 0x00895A, steps[DOWN] = 0x00895E, steps[LEFT] = 0x008962, steps[RIGHT] = 0x008966;
        steps[UP | LEFT] = 0x00896A, steps[DOWN | LEFT] = 0x008976, steps[UP | RIGHT] = 0x008982,
        steps[DOWN | RIGHT] = 0x00898E;
        ASSERT_TRUE(bench.rom().longs(0x008918, steps));
        // stand-ins: the frame step feeds the scripted pads (the real one waits for a V-blank); the view
        // scrolls, the redraw, the menus and the list screens it opens are screens the cases note
        bench.stand_in(0x01405A, [this] {
            if (frame >= script.size()) {
                ran_out = true;
                *return_request = 1000;
                return;
            }
            trace.push_back("f");
            m68k_write8(PAD1_HELD, script[frame].held);
            m68k_write8(PAD1_PRESSED, script[frame].pressed);
            frame += 1;
        });
        bench.stand_in(0x0084E2, [] { m68k_regs.d[7] = (m68k_regs.d[7] & ~0xFFu) | m68k_read8(PAD1_PRESSED); });
        // The handlers, cursor moves and menu screen stay stand-ins: the loop is checked for what
        // it calls, in order, frame by frame.
        note(0x00FE98, "free");
        note(0x00A686, "B", [this] { if (on_b) on_b(); });
        note(0x00A666, "A", [this] { if (on_a) on_a(); });
        note(0x009CC8, "cursor");
        note(0x00915E, "up");
        note(0x0091FA, "down");
        note(0x009298, "left");
        note(0x009348, "right");
        bench.stand_in(0x00F78E, [this] {
            trace.push_back("menu");
            menus += 1;
            EXPECT_EQ(m68k_regs.a[1], menus_title);
            if (on_menu)
                on_menu();
            m68k_regs.d[0] = menu_handler ? 1 : 0;
            m68k_regs.a[0] = menu_handler;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (menu_handler ? 0 : 0x04));
        });
        // stand-in: the routine's answer is the case's (1)
        note(0x0088BE, "return_d0_one", [] { m68k_regs.d[0] = 1; });
        army(0, army::CONTROL_PLAYER);
        current_army(0);
        bench.ram8(CURSOR_COLUMN, 5);
        bench.ram8(CURSOR_ROW, 4);
    }
    uint32_t menus_title = 0x0EF247;
    // The scrolls that follow every step attempt and command.
    static constexpr const char* FOLLOW = "cursor up down left right";
    void run()
    {
        frame = 0;
        ran_out = false;
        bench.call(0x0086BE);
        *return_request = 0;
    }
    void becomes(uint8_t control)
    {
        m68k_write8(army_record(0) + army::CONTROL, control);
    }
};

TEST_F(CommandLoop, ButtonsReachTheirHandlersOneAFrameInOrderCBStartA)
{
    struct Case {
        uint8_t pressed, cursor_state;
        const char* calls;
    } cases[] = {
        {C | A, 0, "f free cursor up down left right"},
        {B | START, 0, "f B cursor up down left right"},
        {START | A, 1, "f A cursor up down left right"}, // Start ignored while a unit is chosen
        {A, 0, "f A cursor up down left right"},
        {START, 2, "f f f f"},                           // ignored, nothing else: frames only
    };
    for (const Case& c : cases) {
        trace.clear();
        script = {{0, c.pressed}};
        if (c.pressed == START)
            script.resize(4);
        bench.ram8(CURSOR_STATE, c.cursor_state);
        run();
        EXPECT_EQ(joined(), c.calls) << std::hex << int(c.pressed);
    }
}

TEST_F(CommandLoop, TheTurnEndsWhenTheArmysControlByteChanges)
{
    struct Case {
        uint8_t control;
        const char* calls;
        uint32_t d0;
        bool z;
    } cases[] = {
        {2, "f A", 0, true}, {0x80, "f A", 0, true}, {0, "f A return_d0_one", 1, false},
    };
    for (const Case& c : cases) {
        trace.clear();
        becomes(1);
        on_a = [&] { becomes(c.control); };
        script = {{0, A}};
        run();
        EXPECT_FALSE(ran_out);
        EXPECT_EQ(joined(), c.calls);
        EXPECT_EQ(m68k_regs.d[0], c.d0);
        if (c.control != 0) {
            EXPECT_EQ((m68k_regs.sr & 0x04) != 0, c.z);
        }
    }
}

TEST_F(CommandLoop, StartOpensTheMapMenu)
{
    // Left without a choice: back to the top of a pass, the item bits left at 2.
    script = {{0, START}, {}, {}, {}};
    bench.ram8(MENU_CURSOR_OBJECT + 8, 1);
    run();
    EXPECT_EQ(joined(), "f menu f f f");
    EXPECT_EQ(bench.peek8(MENU_ITEM_BITS), 2);
    EXPECT_EQ(bench.peek8(MENU_CURSOR_OBJECT + 8), 0);
    // A chosen item: its handler runs in place of the loop.
    trace.clear();
    menu_handler = 0x00C000;
    // continuation: the picked handler runs in place of the loop and does not come back
    bench.continuation(0x00C000);
    script = {{0, START}};
    run();
    EXPECT_EQ(joined(), "f menu");
    EXPECT_EQ(bench.continued(), std::vector<std::string>{"continued at $00C000"});
}

TEST_F(CommandLoop, TheSpecialMapAsksTheExpansionPort)
{
    for (uint8_t id : {uint8_t(0x0F), uint8_t(0)}) {
        // The port read stays a stand-in: the bench has no device to answer with each id.
        bench.stand_in(0x0FA018, [id] {
            EXPECT_EQ(m68k_regs.a[6], 0xA10007u);
            m68k_regs.d[7] = (m68k_regs.d[7] & ~0xFFu) | id;
        });
        bench.ram8(SPECIAL_MAP, 1);
        uint8_t bits = 0;
        on_menu = [&] { bits = m68k_read8(MENU_ITEM_BITS); };
        script = {{0, START}};
        run();
        EXPECT_EQ(bits, id == 0 ? 4 : 2);
    }
}

TEST_F(CommandLoop, HeldDirectionsStepTheCursorAfterFourQuietFrames)
{
    struct Case {
        uint8_t held, column, row;
        uint8_t to_column, to_row;
    } cases[] = {
        {RIGHT, 5, 4, 6, 4},   {LEFT, 5, 4, 4, 4},         {UP, 5, 4, 5, 3},          {DOWN, 5, 4, 5, 5},
        {RIGHT, 11, 4, 11, 4}, {LEFT, 0, 4, 0, 4},         {UP, 5, 0, 5, 0},          {DOWN, 5, 9, 5, 9},
        {UP | LEFT, 4, 3, 3, 2}, {UP | LEFT, 4, 2, 4, 1},  {UP | RIGHT, 4, 2, 5, 1},  {DOWN | LEFT, 0, 0, 0, 1},
        {DOWN | RIGHT, 4, 3, 4, 4}, {UP | DOWN, 5, 4, 5, 4}, {LEFT | RIGHT, 5, 4, 5, 4},
    };
    for (const Case& c : cases) {
        trace.clear();
        bench.ram8(CURSOR_COLUMN, c.column);
        bench.ram8(CURSOR_ROW, c.row);
        script = {{c.held, 0}, {c.held, 0}, {c.held, 0}, {c.held, 0}};
        run();
        EXPECT_EQ(joined(), std::string("f f f f ").append(FOLLOW)) << std::hex << int(c.held);
        EXPECT_EQ(bench.peek8(CURSOR_COLUMN), c.to_column) << std::hex << int(c.held) << " from " << int(c.column);
        EXPECT_EQ(bench.peek8(CURSOR_ROW), c.to_row) << std::hex << int(c.held) << " from " << int(c.row);
    }
}

TEST_F(CommandLoop, APressWithinTheFourFramesIsTakenInItsFrame)
{
    script = {{RIGHT, 0}, {RIGHT, 0}, {RIGHT, B}, {RIGHT, 0}, {RIGHT, 0}, {RIGHT, 0}, {RIGHT, 0}};
    run();
    EXPECT_EQ(joined(), std::string("f f f B ") + FOLLOW + " f f f f " + FOLLOW);
    EXPECT_EQ(bench.peek8(CURSOR_COLUMN), 6);
}

int stop_at_scroll_start(uint32_t pc) { return pc == 0x008856 ? 1 : 0; }

TEST_F(CommandLoop, APortHookAnswerOfOneBeforeTheScrollsEndsTheLoop)
{
    static const uint32_t pcs[] = {0x008856};
    interp_set_hooks(pcs, 1, stop_at_scroll_start);
    script = {{0, A}, {}, {}, {}};
    run();
    EXPECT_FALSE(ran_out);
    EXPECT_EQ(joined(), "f A cursor");
}

struct EditMode : CommandLoop {
    void SetUp() override
    {
        CommandLoop::SetUp();
        // stand-ins: the candidate menu's pick is the case's; the quick step, the redraw and the list screen are
        // screens noted in order
        note(0x00A210, "candidates", [] { m68k_write8(MENU_CHOICE, 27); });
        note(0x008C78, "quick");
        note(0x00982C, "available");
        note(0x012DC0, "redraw");
        note(0x00F708, "list", [] {
            EXPECT_EQ(m68k_read32(army_record(0)), 100000u);
            m68k_write32(army_record(0), 5);
        });
        bench.ram8(ORIGIN_COLUMN, 1);
        bench.ram8(ORIGIN_ROW, 1);
    }
};

TEST_F(EditMode, TerrainEditingPlacesTheChosenCodeAndHomeCells)
{
    struct Case {
        uint8_t code;
        bool home;
    } cases[] = {{27, true}, {26, true}, {33, true}, {34, false}, {25, false}};
    for (const Case& c : cases) {
        trace.clear();
        for (unsigned n = 0; n < 8; ++n)
            army(n, 1);
        bench.ram8(EDIT_MODE, 1);
        bench.ram8(MENU_CHOICE, c.code);
        bench.ram8(CURSOR_COLUMN, 2);
        bench.ram8(CURSOR_ROW, 3);
        bench.ram8(MAP_CELLS + 4 * 64 + 3, 0);
        becomes(0); // no army check in the edit mode
        script = {{0, A}};
        run();
        EXPECT_EQ(joined(), std::string("f redraw ").append(FOLLOW));
        EXPECT_EQ(bench.peek8(MAP_CELLS + 4 * 64 + 3), c.code);
        for (unsigned n = 0; n < 8; ++n) {
            bool mine = c.home && n == static_cast<unsigned>(c.code - 26);
            EXPECT_EQ(bench.peek8(army_record(n) + army::HOME_ROW), mine ? 4 : 0xFF) << int(c.code) << " army " << n;
            EXPECT_EQ(bench.peek8(army_record(n) + army::HOME_COLUMN), mine ? 3 : 0xFF);
        }
    }
}

TEST_F(EditMode, BChoosesATerrainStartSwitchesToUnitEditingAndTheNextArmy)
{
    bench.ram8(EDIT_MODE, 2);
    script = {{0, B}, {0, START}, {0, START}};
    run();
    EXPECT_EQ(joined(), std::string("f candidates ") + FOLLOW + " f " + FOLLOW + " f quick available " + FOLLOW);
    EXPECT_EQ(bench.peek8(EDIT_MODE), 2);
    EXPECT_EQ(bench.peek8(MENU_CHOICE), 27);
}

TEST_F(EditMode, UnitEditingOpensTheUnitMenuOrTheListScreen)
{
    menus_title = 0x0EF297;
    bench.ram8(EDIT_MODE, 2);
    // The real unit look-up. A unit under the cursor (map cell row 5, column 6): the unit menu,
    // whose handler is called and returns.
    ASSERT_TRUE(bench.use({register_system_routines, register_map_view_routines, register_map_loop_routines}));
    unit(9, 5, 6, 4, 0x05, 0);
    menu_handler = 0x00C100;
    // stand-in: the handler is the case's own
    note(0x00C100, "handler");
    bench.ram8(MENU_CURSOR_OBJECT + 8, 1);
    script = {{0, A}};
    run();
    EXPECT_EQ(joined(), std::string("f menu handler ") + FOLLOW);
    // The look-up's record pointer is a sign-extended short address: 24 bits count.
    EXPECT_EQ(bench.peek32(CURRENT_UNIT) & 0xFFFFFF, unit_record(9));
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE) & 0xFFFFFF, unit_type_record(4));
    EXPECT_EQ(bench.peek8(MENU_CURSOR_OBJECT + 8), 0);
    // No unit there: the list screen with funds for anything, the funds put back after.
    trace.clear();
    bench.ram8(CURSOR_ROW, 5); // map row 6
    bench.ram32(army_record(0), 1234);
    bench.ram8(unit_record(9) + unit::STATUS, 0x85);
    script = {{0, A}};
    run();
    EXPECT_EQ(joined(), std::string("f list ") + FOLLOW);
    EXPECT_EQ(bench.peek32(army_record(0)), 1234u);
    EXPECT_EQ(bench.peek8(unit_record(9) + unit::STATUS), 0x05);
}

TEST_F(MapBench, CursorStepRoutinesMoveOneHexCell)
{
    struct Case {
        uint32_t routine;
        uint16_t column, row, to_column, to_row;
    } cases[] = {
        {0x00895A, 4, 3, 4, 2},      {0x00895E, 4, 3, 4, 4},      {0x008962, 4, 3, 3, 3},
        {0x008966, 4, 3, 5, 3},      {0x00896A, 4, 3, 3, 2},      {0x00896A, 4, 2, 4, 1},
        {0x008976, 0, 0, 0, 1},      {0x008976, 4, 3, 3, 4},      {0x008982, 4, 2, 5, 1},
        {0x008982, 4, 3, 4, 2},      {0x00898E, 4, 2, 5, 3},      {0x00898E, 4, 3, 4, 4},
        {0x00895A, 4, 0, 4, 0xFFFF}, {0x008962, 0, 5, 0xFFFF, 5}, {0x008958, 4, 3, 4, 3},
    };
    for (const Case& c : cases) {
        m68k_regs.d[1] = 0xAAAA0000u | c.column;
        m68k_regs.d[2] = 0xBBBB0000u | c.row;
        ASSERT_TRUE(bench.call_keeping(c.routine, {c.routine == 0x008958 ? "" : "d1-d2", "", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[1], 0xAAAA0000u | c.to_column) << std::hex << c.routine;
        EXPECT_EQ(m68k_regs.d[2], 0xBBBB0000u | c.to_row) << std::hex << c.routine;
    }
}

} // namespace
