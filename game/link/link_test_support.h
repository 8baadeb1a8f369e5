#pragma once
// What the link tests share: the three code tables built here (an MSB-first CRC-16 with the
// polynomial $1021, and a single-error-correcting check nibble per byte with its syndrome
// table), the bench with the link routines, and access to a link context and its rings.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game/link/link_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace link_test {

constexpr uint32_t CONTEXT = 0xFFC600;
constexpr uint32_t CRC16_TABLE = 0x0FFB32;
constexpr uint32_t SYNDROME_TABLE = 0x0FFD32;
constexpr uint32_t NIBBLE_TABLE = 0x0FFD92;

inline uint16_t crc_entry(unsigned n)
{
    uint16_t c = static_cast<uint16_t>(n << 8);
    for (int i = 0; i < 8; ++i)
        c = static_cast<uint16_t>(c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1);
    return c;
}
// The CRC of a block as the check kind 1 defines it: register 0, one table step a byte.
inline uint16_t crc_of(const std::vector<uint8_t>& bytes)
{
    uint16_t c = 0;
    for (uint8_t b : bytes)
        c = static_cast<uint16_t>((c << 8) ^ crc_entry(((c >> 8) ^ b) & 0xFF));
    return c;
}

// Check columns of the eight data bits (weight 2 or more, all distinct); the nibble's own bits
// have the columns 1, 2, 4, 8.
constexpr std::array<uint8_t, 8> DATA_COLUMNS = {0x3, 0x5, 0x6, 0x9, 0xA, 0xC, 0x7, 0xB};
inline uint8_t nibble_of(uint8_t d)
{
    uint8_t n = 0;
    for (int i = 0; i < 8; ++i)
        if (d >> i & 1)
            n ^= DATA_COLUMNS[static_cast<size_t>(i)];
    return n;
}
inline std::vector<uint8_t> syndrome_table()
{
    std::vector<uint8_t> t(16, 0x80);
    t[0] = 0;
    for (int i = 0; i < 8; ++i)
        t[DATA_COLUMNS[static_cast<size_t>(i)]] = static_cast<uint8_t>(i);
    for (int j = 0; j < 4; ++j)
        t[1u << j] = static_cast<uint8_t>(8 + j);
    return t;
}

inline void write_tables(RomBuilder& rom)
{
    std::vector<uint16_t> crc;
    for (unsigned n = 0; n < 256; ++n)
        crc.push_back(crc_entry(n));
    ASSERT_TRUE(rom.words(CRC16_TABLE, crc));
    ASSERT_TRUE(rom.bytes(SYNDROME_TABLE, syndrome_table()));
    std::vector<uint8_t> nib;
    for (unsigned d = 0; d < 256; ++d)
        nib.push_back(static_cast<uint8_t>(nibble_of(static_cast<uint8_t>(d)) << 4));
    ASSERT_TRUE(rom.bytes(NIBBLE_TABLE, nib));
}

// A bench with the system library (the bare return the receiver leaves through) and the link.
inline bool use_link(GuestBench& bench)
{
    if (!bench.use({register_system_routines, register_link_routines}))
        return false;
    write_tables(bench.rom());
    return true;
}

// A ring's bytes in order, read without bus accesses.
inline std::vector<uint8_t> ring_bytes(const GuestBench& b, uint32_t ring)
{
    std::vector<uint8_t> out;
    uint16_t cap = b.peek16(ring), rd = b.peek16(ring + 2), wr = b.peek16(ring + 4);
    if (rd & 0x8000 || cap == 0)
        return out;
    unsigned p = rd & 0x7FFF, end = wr & 0x7FFF;
    do {
        out.push_back(b.peek8(ring + 6 + p));
        p = (p + 1) % cap;
    } while (p != end);
    return out;
}

} // namespace link_test
