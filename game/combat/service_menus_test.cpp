// The two service sub-menus with the titled menu window, the game's menu engine and scripted
// pads: the chosen handler, the cancel, the rearm test's six refusals and the confirmed rearm.
#include <functional>
#include <string>
#include <vector>

#include "game/combat/service_test_support.h"
#include "game/kit/layout.h"

namespace {

using namespace service_test;

constexpr uint32_t SERVICE_MENU = 0x00E7E8;
constexpr uint32_t CLOSE = 0x00E7FE;
constexpr uint32_t REARM_MENU = 0x00EEB8;
constexpr uint32_t REARM_CLOSE = 0x00EF0C;
constexpr uint32_t REARM_CONFIRMED = 0x00EF2A;
constexpr uint32_t HANDLER_0 = 0x012340, HANDLER_1 = 0x012350; // handlers of other subsystems
constexpr uint32_t MENU_UNIT = 0xFFB000;

struct Submenus : ServiceBench {
    int tests = 0, titles = 0;
    uint32_t title = 0;
    uint32_t rearm_d0 = 0, rearm_d1 = 0, rearm_d2 = 0;
    struct Arrival {
        uint32_t handler;
        uint8_t menu_object;
        uint32_t d1, d2;
    };
    std::vector<Arrival> arrivals;
    bool scripted_rearm = true;

    void SetUp() override
    {
        ServiceBench::SetUp();
        // The window's art and frame come from image data these tests do not lay out.
        // stand-ins: the window's art and texts are noted; the rearm test answers as the case sets
        bench.stand_in(0x005B30, nullptr);
        bench.stand_in(0x005C60, nullptr);
        // The big glyphs of the title and the items likewise: here only which text came first.
        bench.stand_in(0x008166, [this] {
            if (titles++ == 0)
                title = m68k_regs.a[0];
        });
        // The rearm test's codes are the rearm tests' subject: here each code's path.
        if (scripted_rearm) {
            bench.stand_in(0x00EF30, [this] {
                ++tests;
                m68k_regs.d[0] = rearm_d0;
                m68k_regs.d[1] = rearm_d1;
                m68k_regs.d[2] = rearm_d2;
                set_z(rearm_d0 == 0);
            });
        }
        // The action's finish redraws the map and steps a frame: not looked at here.
        bench.stand_in(0x00C6B0, nullptr);
        for (uint32_t h : {HANDLER_0, HANDLER_1})
            bench.stand_in(h, [this, h] {
                arrivals.push_back({h, bench.peek8(MENU_OBJECT_ACTIVE), m68k_regs.d[1], m68k_regs.d[2]});
            });
        ASSERT_TRUE(bench.rom().text(0x0EF297, "SERVICE"));
        ASSERT_TRUE(bench.rom().text(0x0EF2BE, "REARM"));
        ASSERT_TRUE(bench.rom().text(0x0EF400, "ONE"));
        ASSERT_TRUE(bench.rom().text(0x0EF410, "TWO"));
        ASSERT_TRUE(bench.rom().menu(0x00E806, {MenuItem::plain(0x0EF400, HANDLER_0), MenuItem::plain(0x0EF410, HANDLER_1)}));
        ASSERT_TRUE(bench.rom().menu(0x00EF14, {MenuItem::plain(0x0EF400, REARM_CONFIRMED), MenuItem::plain(0x0EF410, HANDLER_1)}));
    }
    void start()
    {
        arrivals.clear();
        events.clear();
        tests = titles = 0;
        title = 0;
        bench.ram8(MENU_OBJECT_ACTIVE, 0x5A);
    }
};

TEST_F(Submenus, TheServiceMenuGoesToTheChosenHandlerOrCloses)
{
    struct Case {
        std::vector<uint8_t> moves;
        uint8_t last;
        uint32_t handler; // 0: cancelled
    } cases[] = {
        {{}, BUTTON_A, HANDLER_0},
        {{DOWN}, BUTTON_A, HANDLER_1},
        {{DOWN}, BUTTON_B, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        start();
        presses(c.moves, c.last);
        EXPECT_EQ(went(SERVICE_MENU), c.handler ? "" : "continued at $00A638");
        EXPECT_EQ(title, 0x0EF297u);
        EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
        if (c.handler) {
            ASSERT_EQ(arrivals.size(), 1u);
            EXPECT_EQ(arrivals[0].handler, c.handler);
            EXPECT_EQ(arrivals[0].menu_object, 0); // switched off before the handler runs
        } else {
            EXPECT_TRUE(arrivals.empty());
        }
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(Submenus, EachRearmRefusalShowsItsMessageBeforeAnyMenu)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {1, "message $0EFA31"}, {2, "message $0EFA48"}, {3, "message $0EF8EE"},
        {4, "message $0EF8FE"}, {5, "message $0EF77A"}, {6, "message $0EF86B"},
        {0x0106, "message $0EF86B"}, // the low byte is compared
    };
    for (const auto& [code, message] : cases) {
        SCOPED_TRACE(code);
        start();
        rearm_d0 = code;
        presses({}, BUTTON_A);
        EXPECT_EQ(went(REARM_MENU), "continued at $00A638");
        EXPECT_EQ(tests, 1);
        EXPECT_EQ(events, std::vector<std::string>{message});
        EXPECT_EQ(titles, 0);
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0x5A); // untouched
    }
}

TEST_F(Submenus, AnyOtherCodeOpensTheRearmMenuAndItsHandlerGetsPriceAndType)
{
    for (uint32_t code : {0u, 7u, 0xFFu, 0x0100u}) {
        SCOPED_TRACE(code);
        start();
        rearm_d0 = code;
        rearm_d1 = 0x00012345;
        rearm_d2 = 0xABCD0007;
        presses({DOWN}, BUTTON_A);
        EXPECT_EQ(went(REARM_MENU), "");
        EXPECT_EQ(title, 0x0EF2BEu);
        ASSERT_EQ(arrivals.size(), 1u);
        EXPECT_EQ(arrivals[0].handler, HANDLER_1);
        EXPECT_EQ(arrivals[0].menu_object, 0);
        EXPECT_EQ(arrivals[0].d1, 0x00012345u);
        EXPECT_EQ(arrivals[0].d2, 0xABCD0007u);
        EXPECT_TRUE(events.empty());
    }
}

// Type 1 (price 200) re-equipped as type 2: weapons 5-8 with 11-14 rounds under load-out 0.
struct Rearm : Submenus {
    uint16_t old_price = 200;
    uint8_t old_kind = 0;
    void SetUp() override
    {
        Submenus::SetUp();
        UnitType old_type, new_type;
        old_type.price = old_price;
        old_type.kind = old_kind;
        old_type.full_supply = 6;
        old_type.weapons = {1, 1, 1, 1};
        new_type.price = 300;
        new_type.full_supply = 40;
        new_type.weapons = {5, 6, 7, 8};
        ASSERT_TRUE(bench.rom().unit_type(1, old_type));
        ASSERT_TRUE(bench.rom().unit_type(2, new_type));
        for (unsigned w = 5; w <= 8; ++w) {
            Weapon r;
            r.full_ammo = {static_cast<uint8_t>(w + 6), 1, 1, 1};
            ASSERT_TRUE(bench.rom().weapon(w, r));
        }
        bench.ram16(MENU_UNIT + 2, 1);
        bench.ram8(MENU_UNIT + 4, 0x05);
        bench.ram8(MENU_UNIT + 5, 2);
        bench.ram32(MENU_UNIT + 6, 0x01010101);
        bench.ram8(MENU_UNIT + 14, 250);
        bench.ram8(MENU_UNIT + 16, 0x7F);
        bench.ram32(0xFFCD0C, MENU_UNIT);
        bench.ram32(0xFFCD10, type_address(1));
        bench.ram32(ARMY, 1000);
        // The test's price: (300 - 200 / 2) x strength 5.
        rearm_d0 = 0;
        rearm_d1 = 1000;
        rearm_d2 = 2;
    }
};

TEST_F(Rearm, ConfirmingPaysWithThePriceAndTypeTheTestGave)
{
    start();
    presses({}, BUTTON_A);
    EXPECT_EQ(went(REARM_MENU), ""); // the confirmed order returns to the menu item's caller
    EXPECT_EQ(bench.peek16(MENU_UNIT + 2), 2);
    EXPECT_EQ(bench.peek32(ARMY), 0u);
    EXPECT_EQ(bench.peek32(MENU_UNIT + 6), 0x0B0C0D0Eu);
    EXPECT_EQ(bench.peek8(MENU_UNIT + 5), 40);
    EXPECT_EQ(bench.peek8(MENU_UNIT + 14), 0);
    EXPECT_EQ(bench.peek8(MENU_UNIT + 16), 0x1F);
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
}

TEST_F(Rearm, CancellingChargesNothing)
{
    start();
    presses({DOWN}, BUTTON_B);
    EXPECT_EQ(went(REARM_MENU), "continued at $00A638");
    EXPECT_EQ(bench.peek16(MENU_UNIT + 2), 1);
    EXPECT_EQ(bench.peek32(ARMY), 1000u);
    EXPECT_EQ(bench.peek8(MENU_UNIT + 14), 250);
    EXPECT_EQ(bench.peek32(MENU_UNIT + 6), 0x01010101u);
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
    EXPECT_TRUE(arrivals.empty());
}

// The whole order with the real rearm test and supply level: the unit (type 1, kind 2, row byte
// +1 of 5) stands on its army's own site; the kind's offers are types 3, 4, 2, whose first has
// row byte +0 of 3, so step 2 picks type 2: (300 - 201 / 2) x strength 5 = 1000.
struct RearmOnTheMap : Rearm {
    void SetUp() override
    {
        scripted_rearm = false;
        old_price = 201;
        old_kind = 2;
        Rearm::SetUp();
        ASSERT_TRUE(bench.rom().be8(0x0280EC + 12 * 1 + 1, 5));
        ASSERT_TRUE(bench.rom().be8(0x0280EC + 12 * 3, 3));
        bench.ram_fill(0xFF9E00, 0x200, 0xFF);
        for (uint32_t k = 0; k < 3; ++k)
            bench.ram16(0xFF9E10 + 2 * k, static_cast<uint16_t>(k == 0 ? 3 : k == 1 ? 4 : 2));
        bench.ram8(0xFFCC17, 3);
        bench.ram8(ARMY + 8, 1);
        bench.ram8(MENU_UNIT, 5);
        bench.ram8(MENU_UNIT + 1, 5);
        bench.ram8(MAP_CELLS + 64 * 5 + 5, 29); // the army's own site
    }
    void copy()
    {
        for (uint32_t i = 0; i < 24; ++i)
            bench.ram8(0xFFD000 + i, bench.peek8(MENU_UNIT + i));
    }
};

TEST_F(RearmOnTheMap, TheTestsCodesReachTheMenuOrItsMessage)
{
    struct Case {
        uint32_t funds;
        uint8_t experience;
        const char* message; // "" for the menu, confirmed
    } cases[] = {
        {1000, 250, ""},                  // equal funds are enough
        {999, 250, "message $0EF86B"},    // one short
        {1000, 249, "message $0EF8EE"},   // experience not at the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        start();
        bench.ram16(MENU_UNIT + 2, 1);
        bench.ram32(0xFFCD10, type_address(1));
        bench.ram8(MENU_UNIT + 14, c.experience);
        bench.ram32(ARMY, c.funds);
        copy();
        presses({}, BUTTON_A);
        EXPECT_EQ(went(REARM_MENU), *c.message ? "continued at $00A638" : "");
        if (*c.message) {
            EXPECT_EQ(events, std::vector<std::string>{c.message});
            EXPECT_EQ(bench.peek16(MENU_UNIT + 2), 1);
            EXPECT_EQ(bench.peek32(ARMY), c.funds);
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(bench.peek16(MENU_UNIT + 2), 2);
            EXPECT_EQ(bench.peek32(ARMY), 0u);
            EXPECT_EQ(bench.peek8(MENU_UNIT + 14), 0);
        }
    }
}

// Layouts: the instructions run from each entry tile it up to the next, with the calls at their
// sites; both closing copies are one routine.
TEST_F(Submenus, EveryRoutineFitsItsAddresses)
{
    auto menu = [](std::vector<uint8_t> moves, uint8_t last) {
        return [=](Submenus& t) {
            t.start();
            t.presses(moves, last);
        };
    };
    auto rearm = [](uint32_t code, uint8_t last) {
        return [=](Submenus& t) {
            t.start();
            t.rearm_d0 = code;
            t.presses({}, last);
        };
    };
    struct Case {
        const char* name;
        uint32_t entry, end;
        std::vector<std::function<void(Submenus&)>> setups;
    };
    const std::vector<Case> cases = {
        {"submenu_00E806", SERVICE_MENU, CLOSE, {menu({}, BUTTON_A), menu({}, BUTTON_B)}},
        {"submenu_close", CLOSE, 0x00E806, {menu({}, 0)}},
        {"rearm_submenu", REARM_MENU, REARM_CLOSE,
         {rearm(1, 0), rearm(2, 0), rearm(3, 0), rearm(4, 0), rearm(5, 0), rearm(6, 0), rearm(0, BUTTON_B),
          rearm(0, BUTTON_A)}},
        {"submenu_close", REARM_CLOSE, 0x00EF14, {menu({}, 0)}},
    };
    for (const Case& c : cases)
        check_layout(*this, c.name, c.entry, c.end, c.setups, [&](size_t) { EXPECT_TRUE(bench.call(c.entry)); });
}

TEST_F(Submenus, TheCallsLeaveFromTheirSites)
{
    std::vector<uint32_t> sites;
    {
        start();
        presses({}, BUTTON_B);
        kit::LayoutRecorder layout(REARM_MENU);
        ASSERT_TRUE(bench.call(REARM_MENU));
        for (const auto& call : layout.calls_from(REARM_MENU, REARM_CLOSE))
            sites.push_back(call.site);
    }
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x00EEB8, 0x00EEFA}));
    sites.clear();
    {
        start();
        presses({}, BUTTON_B);
        kit::LayoutRecorder layout(SERVICE_MENU);
        ASSERT_TRUE(bench.call(SERVICE_MENU));
        for (const auto& call : layout.calls_from(SERVICE_MENU, CLOSE))
            sites.push_back(call.site);
    }
    EXPECT_EQ(sites, std::vector<uint32_t>{0x00E7F2});
}

} // namespace
