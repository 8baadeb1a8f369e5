#pragma once
// Menu descriptions and entry tables for the menu engine's layout, reference and contract tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace menu_test {

constexpr uint32_t DESCRIPTION = 0x0A0000;
constexpr uint32_t DRAW = 0x0B0000; // the drawing routine of the tests' entries

// A menu description of 10-byte records {control, long, long} and its end word at `at`.
inline void description(GuestBench& b, uint32_t at, const std::vector<std::tuple<uint16_t, uint32_t, uint32_t>>& records)
{
    for (const auto& [control, text, handler] : records) {
        ASSERT_TRUE(b.rom().be16(at, control));
        ASSERT_TRUE(b.rom().be32(at + 2, text));
        ASSERT_TRUE(b.rom().be32(at + 6, handler));
        at += 10;
    }
    ASSERT_TRUE(b.rom().be16(at, 0xFFFF));
}

// A table of `n` entries, `per_row` to a row two cells apart, drawn by DRAW, each with the
// handler `handler(i)`.
inline void entries(GuestBench& b, uint32_t n, uint16_t per_row, const std::function<uint32_t(uint32_t)>& handler)
{
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t e = 0xFFE420 + 14 * i;
        b.ram8(e, static_cast<uint8_t>(2 * (i % per_row)));
        b.ram8(e + 1, static_cast<uint8_t>(2 * (i / per_row)));
        b.ram32(e + 2, 0x0C0000 + i);
        b.ram32(e + 6, DRAW);
        b.ram32(e + 10, handler(i));
    }
    b.ram32(0xFFE420 + 14 * n, 0xFFFFFFFF);
    b.ram16(0xFFCD32, per_row);
}

// One frame of the pads as the frame step leaves it: held and newly pressed buttons of player 1
// and the frame counter that the cursor loop's repeat timer reads.
struct Frame {
    uint8_t held, pressed, counter;
};
using Script = std::shared_ptr<std::vector<Frame>>;

// The frame step ($01405A) plays the script, then `after` in every frame once it runs out.
inline void pad_script(GuestBench& b, const Script& script, Frame after)
{
    auto next = std::make_shared<size_t>(0);
    // stand-in: the frame step feeds the scripted pads (a whole frame)
    b.stand_in(0x01405A, [&b, script, next, after] {
        const Frame f = *next < script->size() ? (*script)[*next] : after;
        ++*next;
        b.ram8(0xFF0140, f.held);
        b.ram8(0xFF0141, f.pressed);
        b.ram8(0xFF0122, f.counter);
    });
}

// The direction table's vertical moves: one row up (stopping at the top) or down (wrapping
// within the rows drawn), each reporting a move in D0.
inline void vertical_moves(GuestBench& b)
{
    // stand-ins: the direction moves, the same for both sides of the differential cases
    b.stand_in(0x007F04, [] {
        m68k_regs.d[2] = m68k_regs.d[2] ? m68k_regs.d[2] - 1 : 0;
        m68k_regs.d[0] = (m68k_regs.d[0] & ~0xFFu) | 1;
    });
    b.stand_in(0x007F08, [&b] {
        m68k_regs.d[2] = (m68k_regs.d[2] + 1) % b.peek16(0xFFCDBC);
        m68k_regs.d[0] = (m68k_regs.d[0] & ~0xFFu) | 1;
    });
}

} // namespace menu_test
