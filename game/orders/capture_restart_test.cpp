// On the game fiber behind the port's restartable entry: a site assault that takes an army's
// last home site decides the map, and the elimination leaves through the restart point into the
// map's end; a hundred maps in one run end at the same native and 68000 stack levels.
#include <cstdint>
#include <vector>

#include "game/orders/attack_test_support.h"
#include "port/restart/restart_point.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_state.h"

namespace {

using namespace attack_test;

constexpr uint32_t TURN = GAME_MAP_LOOP_PC;

struct OnTheFiber : AttackBench {
    struct Level {
        uintptr_t native;
        uint32_t a7;
    };
    std::vector<Level> turns, ends_seen;
    int map_ends = 0;
    bool returned = false;

    // The position of every map: the player's unit on army 1's last home site, worn to 0.
    void position()
    {
        fresh_ram();
        army(0, army::CONTROL_PLAYER, 0x01, 0xFF, 0xFF, 4, 0);
        army(1, army::CONTROL_COMPUTER, 0x02, 12, 20, 4, 4);
        current_army(0);
        unit(0, 12, 20, 1, 5, 0);
        in_hand(0);
        cell(12, 20, 0x41);
        bench.ram8(SITE_VALUES, 0);
        bench.ram8(LATE_WIN_NEXT_MAP, 9);
    }
    void SetUp() override
    {
        AttackBench::SetUp();
        glue_entries.game_entry = game_entry_restartable;
        bench.vblank_stand_in();
        type(1, 5, {0, 0, 0, 0});
        site_table({{0x40, 0xA0}, {0x41, 0xA1}});
        ASSERT_TRUE(bench.rom().bytes(CAPTURE_CODE_BASE, {0x10, 0x00, 0x40, 0x00, 0x19, 0x00, 0x49, 0x00}));
        // stand-ins: the notice is a screen; the reset goes straight into the map loop; the turn is the case's
        // assault; the map end starts the loop again
        note(END_OF_MAP_NOTICE);
        // The reset code: straight into the map loop.
        bench.stand_in(GAME_RESET_PC, [] {
            m68k_regs.a[7] = 0xFFFFFF00;
            korv_tail(TURN, dispatch_slot<TURN>());
        });
        // A turn of the map loop: its stack level saved, then the assault as the player orders it.
        bench.stand_in(TURN, [this] {
            volatile int here = 0;
            turns.push_back({reinterpret_cast<uintptr_t>(&here), m68k_regs.a[7]});
            position();
            m68k_write32(MAP_LOOP_STACK, m68k_regs.a[7]);
            if (korv_jsr(0x0086E4, 0x00B3FA, 0x0086E8, 18, dispatch_slot<0x00B3FA>()))
                return;
            returned = true;
        });
        // The map's end: the next map starts at the loop again.
        bench.stand_in(MAP_END, [this] {
            volatile int here = 0;
            ends_seen.push_back({reinterpret_cast<uintptr_t>(&here), m68k_regs.a[7]});
            map_ends += 1;
            EXPECT_EQ(m68k_regs.d[0] & 0xFF, 9u);
            EXPECT_EQ(m68k_read8(army_record(1) + army::CONTROL), army::CONTROL_OUT);
            korv_tail(TURN, dispatch_slot<TURN>());
        });
    }
    void TearDown() override
    {
        glue_entries_defaults();
        restart_point_disarm();
    }
};

TEST_F(OnTheFiber, AHundredMapsDecidedByACaptureEndAtTheSameStackLevels)
{
    uint32_t restarts = restart_point.restarts;
    bench.start(0);
    for (int i = 0; i < 4000 && map_ends < 101; ++i)
        bench.run_frames(1);
    ASSERT_GE(map_ends, 101);
    EXPECT_FALSE(returned) << "the deciding capture never returns to the order";
    EXPECT_GE(restart_point.restarts - restarts, 101u) << "each end through the restart point";
    ASSERT_GE(ends_seen.size(), 101u);
    for (size_t i = 1; i < 101; ++i) {
        ASSERT_EQ(ends_seen[i].native, ends_seen[0].native) << "map end " << i;
        ASSERT_EQ(ends_seen[i].a7, ends_seen[0].a7) << "map end " << i;
        ASSERT_EQ(turns[i].native, turns[1].native) << "turn " << i;
        ASSERT_EQ(turns[i].a7, turns[0].a7) << "turn " << i;
    }
    EXPECT_EQ(ends_seen[0].a7, turns[0].a7) << "the map loop's saved level";
    EXPECT_LE(count(END_OF_MAP_NOTICE) - map_ends, 1) << "one notice for each map end";
}

} // namespace
