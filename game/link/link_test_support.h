#pragma once
// What the link tests share: the three code tables built here (an MSB-first CRC-16 with the
// polynomial $1021, and a single-error-correcting check nibble per byte with its syndrome
// table), the bench with the link routines, and access to a link context and its rings.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/kit/layout.h"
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

namespace link_test {

// The line format as a model: data bytes cut into blocks of eight with, for options $85, the
// complemented check bytes of the previous block before d1 and d5 and a code byte before each
// pair's second byte; the block's CRC over its data and code bytes in line order.
struct LineModel {
    uint8_t options = 0x85;
    int position = 0;
    uint16_t check = 0, previous = 0;
    uint8_t first = 0;
    std::vector<uint8_t> line;

    void data(uint8_t d)
    {
        bool checks = (options & 3) != 0, codes = (options & 4) != 0;
        if (checks && position == 1)
            line.push_back(static_cast<uint8_t>(~(previous >> 8)));
        if (checks && position == 5)
            line.push_back(static_cast<uint8_t>(~previous));
        if (codes && (position & 1)) {
            uint8_t code = static_cast<uint8_t>(nibble_of(d) << 4 | nibble_of(first));
            line.push_back(code);
            block.push_back(code);
        }
        first = d;
        line.push_back(d);
        block.push_back(d);
        if (++position == 8) {
            position = 0;
            previous = (options & 3) ? crc_of(block) : 0;
            block.clear();
        }
    }
    void data(const std::vector<uint8_t>& ds)
    {
        for (uint8_t d : ds)
            data(d);
    }

private:
    std::vector<uint8_t> block;
};

// The data bytes of a line stream with options $85: each block's check bytes compared with the
// model's CRC of the block before and each pair's nibbles with the model's; false at the first
// byte that does not fit.
inline bool decode_line(const std::vector<uint8_t>& line, std::vector<uint8_t>* out, std::string* why)
{
    uint16_t previous = 0;
    size_t i = 0;
    while (i + 14 <= line.size()) {
        const uint8_t* b = &line[i];
        if (static_cast<uint8_t>(~b[1]) != (previous >> 8) || static_cast<uint8_t>(~b[8]) != (previous & 0xFF)) {
            *why = "check bytes of the block at line byte " + std::to_string(i);
            return false;
        }
        const int data_at[8] = {0, 3, 4, 6, 7, 10, 11, 13}, code_at[4] = {2, 5, 9, 12};
        for (int p = 0; p < 4; ++p) {
            uint8_t x = b[data_at[2 * p]], y = b[data_at[2 * p + 1]], c = b[code_at[p]];
            if (c != static_cast<uint8_t>(nibble_of(y) << 4 | nibble_of(x))) {
                *why = "code byte at line byte " + std::to_string(i + static_cast<size_t>(code_at[p]));
                return false;
            }
        }
        std::vector<uint8_t> covered;
        for (int k : {0, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13})
            covered.push_back(b[k]);
        previous = crc_of(covered);
        for (int k : data_at)
            out->push_back(b[k]);
        i += 14;
    }
    return true;
}

} // namespace link_test

namespace link_test {

// The recorder's faults whose first address lies in [from, to).
inline std::string errors_within(const kit::LayoutRecorder& layout, uint32_t from, uint32_t to)
{
    std::string out, all = layout.errors();
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        std::string line = all.substr(at, end - at);
        at = end == std::string::npos ? all.size() : end + 1;
        size_t dollar = line.find('$');
        uint32_t address = dollar == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(line.substr(dollar + 1, 6), nullptr, 16));
        if (address >= from && address < to && out.find(line) == std::string::npos)
            out += line + "\n";
    }
    return out;
}

} // namespace link_test
