#pragma once
// The bench of the load-out screen and the service sub-menus: the game's menu engine driven by
// scripted pads, the status messages and the map screen's rebuild recorded, and the cursor state
// as the place every path ends.
#include <cstdint>
#include <string>
#include <vector>

#include "game/combat/combat_test_support.h"
#include "game/drawing/drawing_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/system/system_routines.h"
#include "game/title/title_routines.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "game/unit_menus/unit_menus_routines.h"
#include "runtime/cpu/bus_access.h"

namespace service_test {

using namespace combat_test;

constexpr uint8_t UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, BUTTON_B = 0x10, BUTTON_A = 0x40;
constexpr uint32_t PAD1_HELD = 0xFF0140, PAD1_PRESSED = 0xFF0141, FRAME_COUNTER = 0xFF0122;
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;
constexpr uint32_t MAP_SCREEN_SETUP = 0x009F38;
constexpr uint32_t STATUS_MESSAGE_SHOW = 0x00D1BC;
constexpr uint32_t MENU_OBJECT_ACTIVE = 0xFFD148;
constexpr uint32_t SEQUENCE_MATCH = 0xFFCAF4;
constexpr uint32_t BUTTON_SEQUENCES = 0x0085BE; // five records of 4 bytes: count - 1, directions
constexpr uint32_t ARMY = 0xFFC800;

inline std::string hex(uint32_t v)
{
    char s[16];
    std::snprintf(s, sizeof s, "$%06X", v & 0xFFFFFF);
    return s;
}

struct ServiceBench : ::testing::Test {
    GuestBench bench;
    std::vector<uint8_t> held; // buttons held in each frame of the menu; B once it runs out
    int frames = 0;
    std::vector<std::string> events; // the screen's steps, messages and the map rebuild in order

    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_combat_routines, register_title_routines, register_map_view_routines,
                               register_unit_menus_routines, register_unit_actions_routines, register_system_routines,
                               register_drawing_routines}));
        bench.ram_fill(0xFFB000, 0x2000, 0);
        bench.ram_fill(0xFFC800, 0x100, 0);
        bench.ram_fill(0xFFCD00, 0x100, 0);
        // The frame step feeds the pad script: the menu engine reads the pad after each one, and
        // every frame a held direction's step is due.
        // stand-ins: the frame and the sounds are noted
        bench.stand_in(0x01405A, [this] {
            uint8_t before = bench.peek8(PAD1_HELD);
            uint8_t now = frames < static_cast<int>(held.size()) ? held[static_cast<size_t>(frames)] : BUTTON_B;
            if (frames > 1000)
                now = static_cast<uint8_t>(frames % 2 ? BUTTON_B : 0);
            bench.ram8(PAD1_HELD, now);
            bench.ram8(PAD1_PRESSED, static_cast<uint8_t>(now & ~before));
            bench.ram8(FRAME_COUNTER, 6);
            ++frames;
        });
        bench.stand_in(0x008564, nullptr); // the menu's sounds are not looked at
        // The message routine plays a sound and holds 90 frames; only its text is looked at.
        bench.stand_in(STATUS_MESSAGE_SHOW, [this] { events.push_back("message " + hex(m68k_regs.a[0])); });
        // Rebuilds the whole map screen; only that it ran, and when.
        bench.stand_in(MAP_SCREEN_SETUP, [this] { events.push_back("map screen"); });
        // The cursor state would go on into the map loop: the run stops where every path ends.
        bench.continuation(CURSOR_STATE_DISPATCH);
        m68k_write16(0xC00004, 0x8F02); // the VDP's address step: 2
        bench.ram32(0xFFCC10, ARMY);
        bench.ram32(ARMY + 4, UNIT_TABLE);
        bench.ram8(ARMY + 8, 2);
    }
    // Each press one frame held and one released, then the last button.
    void presses(std::vector<uint8_t> directions, uint8_t last)
    {
        held.clear();
        frames = 0;
        bench.ram8(PAD1_HELD, 0); // nothing held from the case before
        for (uint8_t d : directions) {
            held.push_back(d);
            held.push_back(0);
        }
        held.push_back(last);
    }
    // Button sequence n (1-5) of the menu engine: its directions.
    void sequence(unsigned n, std::vector<uint8_t> directions)
    {
        std::vector<uint8_t> record(4, 0);
        record[0] = static_cast<uint8_t>(directions.size() - 1);
        for (size_t i = 0; i < directions.size() && i < 3; ++i)
            record[i + 1] = directions[i];
        ASSERT_TRUE(bench.rom().bytes(BUTTON_SEQUENCES + 4 * (n - 1), record));
    }
    // Where the run ended ("" when it returned).
    std::string went(uint32_t address)
    {
        size_t before = bench.continued().size();
        EXPECT_TRUE(bench.call(address));
        return bench.continued().size() > before ? bench.continued()[before] : "";
    }
    void set_z(bool z) { m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (z ? SR_Z : 0)); }
};

} // namespace service_test
