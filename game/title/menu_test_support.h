#pragma once
// Menu descriptions and entry tables for the menu engine's layout, reference and contract tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

#include "game/testing/guest_bench.h"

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

} // namespace menu_test
