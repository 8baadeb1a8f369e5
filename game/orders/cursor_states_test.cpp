// The cursor states: the three branch tables, the resume point, the next-unit prompt with scripted
// pads, taking a unit in hand, confirming a move destination and the cancels.
#include <array>

#include "game/orders/orders_scenarios.h"
#include "game/orders/orders_test_support.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_screen/map_screen_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/title/title_routines.h"
#include "game/unit_actions/unit_actions_routines.h"

namespace {

using namespace orders_test;

struct CursorStates : OrdersBench {
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_orders_routines, register_title_routines, register_map_screen_routines,
                               register_map_view_routines, register_unit_actions_routines}));
        outside(bench, {0x00CA90}); // the real unit context copies
        all_units_free();
    }
    // Pad presses fed one a frame to the title's button wait (the frame step is a stand-in).
    void answer_button(int button)
    {
        bench.stand_in(0x0084B8, [button] { put_d0(button); });
    }
    std::vector<uint8_t> presses;
    size_t pressed = 0;
    void scripted_pads()
    {
        // stand-in: the frame step feeds the scripted presses (the real one waits for a V-blank)
        bench.stand_in(0x01405A, [this] {
            uint8_t p = pressed < presses.size() ? presses[pressed] : 0x40;
            pressed += 1;
            m68k_write8(PAD1_PRESSED, p);
        });
    }
};

TEST_F(CursorStates, BranchTablesReachEachHandler)
{
    // Handler of each state for the resume, confirm and cancel tables.
    struct Row {
        uint32_t table_entry;
        std::array<uint32_t, 5> handlers;
    };
    const std::vector<Row> rows = {
        {0x00A638, {0x00A7CA, 0x00A8BE, 0x00C334, 0x00CC0C, 0x00A7CA}},
        {0x00A666, {0x00A770, 0x00A8A0, 0x00A8A0, 0x00CC0C, 0x00B1FC}},
        {0x00A686, {0x00A6A6, 0x00A722, 0x00A73E, 0x00A754, 0x00A722}},
    };
    for (const Row& row : rows)
        for (uint8_t state = 0; state < 5; ++state) {
            trace.clear();
            for (uint32_t h : {0x00A7CAu, 0x00A8BEu, 0x00C334u, 0x00CC0Cu, 0x00A770u, 0x00A8A0u, 0x00B1FCu, 0x00A6A6u,
                               0x00A722u, 0x00A73Eu, 0x00A754u})
                note(h, std::to_string(h));
            unit(0, 3, 4, T_TANK, 0x01, 0);
            in_hand(0);
            bench.ram8(CURSOR_STATE, state);
            m68k_regs.d[6] = 0xFFFFFFFF;
            ASSERT_TRUE(bench.call(row.table_entry));
            EXPECT_EQ(joined(), std::to_string(row.handlers[state])) << std::hex << row.table_entry << " state " << +state;
            EXPECT_EQ(d(6), 4u * state); // the upper bits cleared by the MOVEQ
        }
}

TEST_F(CursorStates, ResumeEndsTheActionOfAUnitThatHasActed)
{
    // stand-ins: the finish and the command menu are where the dispatch goes; the case checks which
    note(0x00C6AC, "finish");
    note(0x00A7CA, "menu");
    unit(0, 3, 4, T_TANK, 0x81, 0);
    in_hand(0);
    ASSERT_TRUE(bench.call(0x00A638));
    EXPECT_EQ(joined(), "finish");
}

TEST_F(CursorStates, NextUnitPromptWalksTheArmyWithScriptedPads)
{
    scripted_pads();
    // stand-ins: the view move and the home view note which unit is shown
    note(0x009090, "show", [this] { trace.back() += " " + std::to_string((m68k_regs.a[0] - UNIT_RECORDS) / 24); });
    note(0x008FB2, "home");
    army(0, 0, 0, 6);
    current_army(0);
    unit(0, 1, 1, T_TANK, 0x00, 0);      // can act
    bench.ram8(unit_record(1), 0xFE);    // free
    unit(2, 1, 2, T_TANK, 0x10, 0);      // aboard
    unit(3, 1, 3, T_TANK, 0x80, 0);      // has acted
    unit(4, 1, 4, T_TANK, 0x02, 0);      // can act
    bench.ram8(unit_record(5), 0xFF);    // free
    // A, A, A (home, the index back to 0), A.
    for (int press = 0; press < 4; ++press) {
        presses = {0x00, 0x40};
        pressed = 0;
        ASSERT_TRUE(bench.call(0x00A6A6));
    }
    EXPECT_EQ(joined(), "show 0 show 4 home show 0");
    EXPECT_EQ(bench.peek8(NEXT_UNIT_INDEX), 1);
    // C centres on the home cell, B leaves without a move.
    trace.clear();
    presses = {0x20};
    pressed = 0;
    ASSERT_TRUE(bench.call(0x00A6A6));
    presses = {0x10};
    pressed = 0;
    ASSERT_TRUE(bench.call(0x00A6A6));
    EXPECT_EQ(joined(), "home");
    EXPECT_EQ(bench.peek8(NEXT_UNIT_INDEX), 1);
}

TEST_F(CursorStates, NextUnitPromptTextFollowsTheButtonLayout)
{
    uint32_t text = 0;
    // stand-in: the prompt printer notes the text chosen
    bench.stand_in(0x00D1F4, [&] { text = m68k_regs.a[0]; });
    answer_button(0);
    for (uint8_t layout : {uint8_t(0), uint8_t(3)}) {
        bench.ram8(BUTTON_LAYOUT, layout);
        ASSERT_TRUE(bench.call(0x00A6A6));
        EXPECT_EQ(text, layout ? NEXT_UNIT_TEXT_ALT : NEXT_UNIT_TEXT);
    }
}

TEST_F(CursorStates, TakingAUnitInHand)
{
    struct Case {
        const char* what;
        bool found;
        uint8_t hidden;
        uint8_t status;
        uint8_t army_number;
        uint8_t inspect;
        int button;
        const char* expect;
    };
    const std::vector<Case> cases = {
        {"empty cell", false, 0, 0, 0, 0, 0, "list"},
        {"hidden unit", true, 0x80, 0, 1, 1, 0, ""},
        {"own unit that can act", true, 0, 0x03, 0, 0, 0, "load menu"},
        {"other army, inspection off", true, 0, 0x03, 1, 0, 0, "load refused"},
        {"other army, B", true, 0, 0x03, 1, 1, 0, "load data panel panel-draw"},
        {"own unit done, A", true, 0, 0x83, 0, 0, 1, "load data pages rebuild"},
        {"own unit done, C", true, 0, 0x83, 0, 0, -1, "load data pages rebuild"},
    };
    for (const Case& c : cases) {
        trace.clear();
        unit(7, 4, 4, T_TRUCK, c.status, c.army_number);
        bench.ram8(unit_record(7) + unit::FLAGS, c.hidden);
        current_army(0);
        bench.ram8(INSPECT_OTHERS, c.inspect);
        cursor_at(c.found ? 4 : 5, 4);
        // stand-ins: the screens and menus the button leads to note that they are reached
        note(0x00F708, "list");
        note(0x00CA90, "load");
        note(0x00A7CA, "menu");
        note(0x00D168, "refused");
        note(0x00C7B4, "data");
        note(0x00A0EE, "panel");
        note(0x009A52, "panel-draw");
        note(0x00CC7C, "pages");
        note(0x009F38, "rebuild");
        answer_button(c.button);
        ASSERT_TRUE(bench.call(0x00A770));
        EXPECT_EQ(joined(), c.expect) << c.what;
        if (c.found && !c.hidden) {
            // The look-up's record pointer is a sign-extended short address: 24 bits count.
            EXPECT_EQ(bench.peek32(CURRENT_UNIT) & 0xFFFFFF, unit_record(7)) << c.what;
            EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(T_TRUCK)) << c.what;
        }
    }
}

TEST_F(CursorStates, ConfirmingAMoveDestination)
{
    struct Case {
        uint8_t flags;
        uint8_t stopped;
        int32_t result;
        const char* expect;
    };
    const std::vector<Case> cases = {
        {0x3F, 0, 1, ""},                  // bit 6 clear: not a destination
        {0x41, 0, 1, "move after"},       // moved
        {0x41, 1, 1, "move after"},       // stopped short
        {0x41, 1, 0, "move after"},
        {0x40, 0, 0, "move"},             // an encounter: back to the command loop
    };
    for (const Case& c : cases) {
        trace.clear();
        bench.ram8(CELL_FLAGS + cell(6, 7), c.flags);
        cursor_at(6, 7);
        bench.ram8(STOPPED_SHORT, c.stopped);
        int32_t result = c.result;
        // stand-ins: the move's result is the case's; the menu after it notes the call
        note(0x00AB34, "move", [this, result] {
            EXPECT_EQ(d(1) & 0xFF, 7u);
            EXPECT_EQ(d(2) & 0xFF, 6u);
            put_d0(result);
        });
        note(0x00A8BE, "after");
        ASSERT_TRUE(bench.call(0x00A8A0));
        EXPECT_EQ(joined(), c.expect) << std::hex << +c.flags << " " << +c.stopped << " " << c.result;
    }
}

TEST_F(CursorStates, CancelsRestoreTheFogAndReopenTheirMenu)
{
    struct Case {
        uint32_t entry;
        uint8_t state_after;
        const char* menu;
    };
    const std::vector<Case> cases = {
        {0x00A722, 0, "command"},
        {0x00A73E, 2, "carried"},
        {0x00A754, 0, "cell order"},
    };
    for (const Case& c : cases) {
        trace.clear();
        unit(0, 3, 4, T_TANK, 0x01, 0);
        in_hand(0);
        bench.ram8(CURSOR_STATE, 2);
        // stand-ins: the redraws and the screens the cancel leads to note that they are reached
        note(0x0126E4, "fog");
        note(0x012DC0, "redraw");
        note(0x009090, "view", [this] { EXPECT_EQ(a(0), unit_record(0)); });
        note(0x00A7CA, "command");
        note(0x00C334, "carried");
        note(0x00CAD2, "cell order");
        ASSERT_TRUE(bench.call(c.entry));
        EXPECT_EQ(joined(), std::string("fog redraw view ") + c.menu);
        EXPECT_EQ(bench.peek8(CURSOR_STATE), c.state_after);
    }
}

TEST_F(CursorStates, ScriptedTurnThroughTheCommandLoop)
{
    // The player's command loop with scripted pads: A takes the tank in hand and its menu orders
    // a move; A on a cell of the range moves it; the after-move menu's cancel takes the move
    // back; B drops the move range and reopens the command menu, left with B; B at the free
    // cursor then A shows the next unit; A on an empty cell opens the list screen, after which
    // the army is the computer's and the loop ends.
    // The real cursor cell and unit look-ups (the script puts the cursor on each cell it presses
    // on) and the real copies of the unit and the fog that the undo restores.
    ASSERT_TRUE(bench.use({register_orders_routines, register_title_routines, register_map_loop_routines,
                           register_map_screen_routines, register_map_view_routines, register_unit_actions_routines}));
    // The cursor and view moves stay stand-ins: the script places the cursor itself.
    for (uint32_t a : {0x009CC8u, 0x00915Eu, 0x0091FAu, 0x009298u, 0x009348u, 0x00FE98u})
        bench.stand_in(a, nullptr);
    type(T_TANK, unit_type_of(5, 0, 6, 3));
    army(0, 0, 0, 4, 0x01);
    current_army(0);
    unit(0, 10, 10, T_TANK, 0x03, 0, 20);
    unit(1, 3, 3, T_TANK, 0x03, 0, 20);
    bench.ram8(CPU_TURN_DISPLAY, 1); // the move without its slide
    presses = {0x40, 0x40, 0x10, 0x10, 0x40, 0x40};
    pressed = 0;
    scripted_pads();
    cursor_at(10, 10); // the tank's cell unless a press says so
    std::vector<uint32_t> menu_answers = {0x00AADA, 0, 0};
    size_t menu_runs = 0;
    // stand-in: the menu picks are the case's
    bench.stand_in(0x007D64, [&] {
        uint32_t h = menu_runs < menu_answers.size() ? menu_answers[menu_runs] : 0;
        menu_runs += 1;
        trace.push_back(h ? "menu: move" : "menu: cancel");
        put_d0(h ? 1 : 0);
        m68k_regs.a[0] = h;
    });
    // stand-ins: the reach fills a row the case knows; the redraws, the screens and the panel note calls
    note(0x0193E2, "reach", [this] {
        EXPECT_EQ(m68k_read8(CURSOR_STATE), 1);
        reach_row(bench);
    });
    note(0x0126E4, "fog");
    note(0x009090, "show unit");
    note(0x00D1F4, "prompt");
    note(0x00F708, "list", [] { m68k_write8(army_record(0) + army::CONTROL, army::CONTROL_COMPUTER); });
    uint8_t column_after_move = 0;
    note(0x00C7B4, "panel", [&] {
        if (m68k_read8(CURSOR_STATE) == 1 && column_after_move == 0)
            column_after_move = m68k_read8(unit_record(0) + unit::COLUMN);
    });
    bench.stand_in(0x01405A, [&] {
        // Presses reach the command loop and the button wait; the menus' frames see none.
        uint32_t back = m68k_read32(m68k_regs.a[7]);
        if (back != 0x0086C6 && back != 0x0084BE) {
            m68k_write8(PAD1_PRESSED, 0);
            return;
        }
        if (pressed == 1)
            cursor_at(10, 13); // the move's destination
        else if (pressed == 5)
            cursor_at(20, 20); // an empty cell
        else
            cursor_at(10, 10);
        uint8_t p = pressed < presses.size() ? presses[pressed] : 0;
        pressed += 1;
        m68k_write8(PAD1_PRESSED, p);
        if (pressed > presses.size() + 8)
            *return_request = 1000;
    });
    ASSERT_TRUE(bench.call(0x0086BE));
    *return_request = 0;
    EXPECT_EQ(d(0), 0u); // the army became the computer's
    EXPECT_EQ(column_after_move, 13);
    // Back where it started after the undo, the range dropped, the state 0.
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::COLUMN), 10);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::SUPPLY), 20);
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 0);
    EXPECT_EQ(bench.peek8(NEXT_UNIT_INDEX), 1);
    EXPECT_EQ(joined(), "panel menu: move reach panel menu: cancel fog show unit panel menu: cancel prompt show unit list");
}

} // namespace
