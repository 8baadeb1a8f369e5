// On the game fiber behind the port's restartable entry: loading a saved game from the map's
// menu and quitting to the title leave through the restart point with the map loop's saved
// stack; twenty loads end at the same native and 68000 stack levels as the first.
#include <cstdint>
#include <vector>

#include "game/reports/reports_test_support.h"
#include "port/restart/restart_point.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/fiber/game_fiber.h"

namespace {

using namespace reports_test;

struct OnTheFiber : ReportsBench {
    struct Level {
        uintptr_t native;
        uint32_t a7;
    };
    std::vector<Level> turns;
    std::vector<uint32_t> title_a7;
    bool returned = false;
    int menu_calls = 0;
    uint32_t entry = 0x0118F2; // what a turn calls from its menu

    void SetUp() override
    {
        ReportsBench::SetUp();
        signature();
        sign_slot(SLOT_0);
        glue_entries.game_entry = game_entry_restartable;
        bench.vblank_stand_in();
        for (uint32_t a : {0x011C66u, 0x00989Au, 0x008EBAu, 0x008CAAu, 0x008FB2u, 0x0126E4u, 0x009E3Cu, 0x008CB0u,
                           0x009F38u, 0x00A0EEu, 0x009A52u, 0x007C4Eu, 0x007D5Eu})
            bench.stand_in(a, nullptr);
        // The slot list: A on slot 0, then "yes" in the confirmation.
        bench.stand_in(MENU_RUN, [this] {
            bool list = menu_calls++ % 2 == 0;
            m68k_regs.d[0] = 1;
            m68k_regs.a[0] = list ? 0 : 0x011E0A;
            m68k_regs.a[1] = WORK_LIST_ENTRIES;
            flags_from_d0();
            bench.ram32(WORK_LIST_ENTRIES, SLOT_0);
        });
        bench.stand_in(GAME_RESET_PC, [] {
            m68k_regs.a[7] = 0xFFFFFF00;
            korv_tail(GAME_MAP_LOOP_PC, dispatch_slot<GAME_MAP_LOOP_PC>());
        });
        // A turn of the map loop: its level saved, then the menu item, a few calls deep.
        bench.stand_in(GAME_MAP_LOOP_PC, [this] {
            volatile int here = 0;
            turns.push_back({reinterpret_cast<uintptr_t>(&here), m68k_regs.a[7]});
            m68k_write32(MAP_LOOP_STACK, m68k_regs.a[7]);
            m68k_push_address(0x0100D0);
            if (korv_jsr(0x010148, entry, 0x01014C, 18, nullptr))
                return;
            returned = true;
        });
        bench.stand_in(GAME_TITLE_PC, [this] { title_a7.push_back(m68k_regs.a[7]); });
    }
    void TearDown() override
    {
        glue_entries_defaults();
        restart_point_disarm();
    }
};

TEST_F(OnTheFiber, TwentyLoadsEndAtTheStackLevelsOfOne)
{
    uint32_t restarts = restart_point.restarts;
    bench.start(0);
    for (int i = 0; i < 400 && turns.size() < 21; ++i)
        bench.run_frames(1);
    ASSERT_GE(turns.size(), 21u);
    EXPECT_FALSE(returned) << "a successful load never returns to the menu";
    EXPECT_GE(restart_point.restarts - restarts, 20u) << "each load through the restart point";
    for (size_t i = 2; i < 21; ++i) {
        ASSERT_EQ(turns[i].native, turns[1].native) << "load " << i;
        ASSERT_EQ(turns[i].a7, turns[1].a7) << "load " << i;
    }
    EXPECT_EQ(turns[1].a7, turns[0].a7) << "the map loop's saved stack";
}

TEST_F(OnTheFiber, QuittingStartsTheTitleWithTheMapLoopsStack)
{
    entry = 0x0118E8;
    bench.start(0);
    for (int i = 0; i < 20 && title_a7.empty(); ++i)
        bench.run_frames(1);
    ASSERT_FALSE(title_a7.empty());
    EXPECT_EQ(title_a7[0], turns[0].a7);
    EXPECT_FALSE(returned);
}

} // namespace
