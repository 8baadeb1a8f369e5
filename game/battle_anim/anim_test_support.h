#pragma once
// The bench of the battle-animation tests: the game's lists, stand-ins for the routines of
// subsystems built elsewhere (the side's effect start, the number printer,
// sound requests recorded), hand-built ObjectRecords, and a frame step that runs one object's
// handler under the frame step's contract (countdown, reload, handler call, movement).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/battle_anim/battle_anim_routines.h"
#include "game/drawing/drawing_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/title/title_routines.h"
#include "runtime/cpu/m68k.h"

namespace anim_test {

constexpr uint32_t FIGURE0 = 0xFFD100; // side 0's battle objects
constexpr uint32_t FIGURE1 = 0xFFD380; // side 1's
constexpr uint32_t EFFECT0 = 0xFFD600; // effect objects
constexpr uint32_t SIDE0 = 0xFFD060;
constexpr uint32_t SIDE1 = 0xFFD080;
constexpr uint32_t TYPE0 = 0xFFB800; // UnitTypeRecords in RAM for the tests
constexpr uint32_t TYPE1 = 0xFFB840;
constexpr uint32_t RETURN_STUB = 0x017564;

inline uint32_t fx(double pixels) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(pixels * 65536.0))); }

// The sine word of the model table (256 steps to a turn, 256 = 1.0).
inline int16_t model_sine(int angle) { return static_cast<int16_t>(std::lround(256.0 * std::sin(angle * M_PI / 128.0))); }
// Byte q of the model arctangent table: the angle of y / x = q / 256 in 256ths of a turn.
inline uint8_t model_arctangent(int q) { return static_cast<uint8_t>(std::lround(std::atan(q / 256.0) * 128.0 / M_PI)); }

struct Print {
    uint32_t number, width_less_one, cell;
    uint16_t tile_word;
    uint8_t mode;
};

struct AnimBench : ::testing::Test {
    GuestBench bench;
    std::vector<uint8_t> sounds;
    std::vector<uint32_t> side_starts; // A0 of each battle_side_effects_start call
    std::vector<Print> prints;

    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_drawing_routines,
                               register_battle_anim_routines}));
        bench.ram_fill(0xFFD000, 0x1000, 0);
        // The direction and arctangent tables the trigonometry reads are the player's data: the
        // model tables stand in for them, and the real routines run.
        std::vector<uint16_t> directions;
        for (int k = 0; k < 256; ++k)
            directions.push_back(static_cast<uint16_t>(model_sine(k)));
        ASSERT_TRUE(bench.rom().words(0x013AD2, directions));
        std::vector<uint8_t> arctangents;
        for (int q = 0; q <= 256; ++q)
            arctangents.push_back(model_arctangent(q));
        ASSERT_TRUE(bench.rom().bytes(0x013D36, arctangents));
        // stand-ins: the sounds and the prints are noted; the side starts are noted
        bench.stand_in(0x008564, [this] { sounds.push_back(static_cast<uint8_t>(m68k_regs.d[0])); });
        bench.stand_in(0x015DFC, [this] { side_starts.push_back(m68k_regs.a[0] & 0xFFFFFF); });
        bench.stand_in(0x0082C0, [this] {
            prints.push_back({m68k_regs.d[1], m68k_regs.d[3], m68k_regs.a[1] & 0xFFFFFF, bench.peek16(0xFFCD04), bench.peek8(0xFFCD92)});
        });
        bench.ram32(0xFFCD10, TYPE0);
        bench.ram32(0xFFCD8A, TYPE1);
    }

    // ---- Objects.
    void put(uint32_t object, int offset, uint32_t value, int size)
    {
        uint32_t a = object + static_cast<uint32_t>(offset);
        if (size == 1)
            bench.ram8(a, static_cast<uint8_t>(value));
        else if (size == 2)
            bench.ram16(a, static_cast<uint16_t>(value));
        else
            bench.ram32(a, value);
    }
    uint8_t b(uint32_t object, int offset) const { return bench.peek8(object + static_cast<uint32_t>(offset)); }
    uint16_t w(uint32_t object, int offset) const { return bench.peek16(object + static_cast<uint32_t>(offset)); }
    uint32_t l(uint32_t object, int offset) const { return bench.peek32(object + static_cast<uint32_t>(offset)); }
    // An object at whole pixels (x, y) with depth word `depth`, side and lane.
    void object(uint32_t at, uint32_t handler, int x, int y, uint16_t depth = 256, uint8_t side = 0, uint8_t lane = 0)
    {
        bench.ram_fill(at, 64, 0);
        put(at, 0, handler, 4);
        put(at, 8, 0x0D, 1);
        put(at, 13, 1, 1);
        put(at, 16, static_cast<uint32_t>(x) << 16, 4);
        put(at, 20, static_cast<uint32_t>(y) << 16, 4);
        put(at, 39, side, 1);
        put(at, 44, lane, 1);
        put(at, 48, static_cast<uint32_t>(depth) << 16, 4);
    }

    // Calls the routine at `address` with A0 (and A1).
    ::testing::AssertionResult run(uint32_t address, uint32_t a0, uint32_t a1 = 0)
    {
        m68k_regs.a[0] = a0;
        m68k_regs.a[1] = a1;
        if (!bench.call(address))
            return ::testing::AssertionFailure() << "call of $" << std::hex << address << " failed";
        if ((m68k_regs.a[0] & 0xFFFFFF) != (a0 & 0xFFFFFF))
            return ::testing::AssertionFailure() << "A0 changed";
        return ::testing::AssertionSuccess();
    }

    // One frame of the frame step for one object: true when its handler ran.
    bool frame(uint32_t o)
    {
        uint8_t flags = b(o, 8);
        if ((flags & 5) != 5)
            return false;
        uint8_t count = b(o, 12);
        if (count != 0) {
            put(o, 12, --count, 1);
            if (count != 0)
                return false;
        }
        put(o, 12, b(o, 13), 1);
        EXPECT_TRUE(run(l(o, 0), o));
        if (b(o, 8) & 2) {
            put(o, 16, l(o, 16) + l(o, 24), 4);
            put(o, 20, l(o, 20) + l(o, 28), 4);
        }
        return true;
    }
};

} // namespace anim_test
