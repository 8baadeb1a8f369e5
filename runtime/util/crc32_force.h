#pragma once
// Chooses four bytes of a buffer so that the CRC-32 of the whole buffer takes a wanted value
// (used to build test images with a given identity).
#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/util/crc32.h"

namespace crc32_detail {
// Index of the table entry for each top byte (the top bytes of the 256 entries are distinct).
constexpr std::array<uint8_t, 256> make_top_index()
{
    std::array<uint8_t, 256> r{};
    for (uint32_t i = 0; i < 256; ++i)
        r[table[i] >> 24] = static_cast<uint8_t>(i);
    return r;
}
inline constexpr std::array<uint8_t, 256> top_index = make_top_index();

// Undoes one register step that consumed byte `b`.
constexpr uint32_t unstep(uint32_t reg, uint8_t b)
{
    uint8_t idx = top_index[reg >> 24];
    return ((reg ^ table[idx]) << 8) | static_cast<uint8_t>(idx ^ b);
}
} // namespace crc32_detail

// Overwrites data[offset .. offset+3] so that crc32_update(0, data, size) == wanted.
// Returns false (and changes nothing) when the four bytes do not fit inside the buffer.
inline bool crc32_force(uint8_t* data, size_t size, size_t offset, uint32_t wanted)
{
    if (size < 4 || offset > size - 4)
        return false;
    // Register (un-inverted) after the bytes before the filler.
    uint32_t before = ~crc32_update(0, data, offset);
    // Register needed after the filler: run the wanted end state back over the trailing bytes.
    uint32_t after = ~wanted;
    for (size_t i = size; i > offset + 4; --i)
        after = crc32_detail::unstep(after, data[i - 1]);
    // Four data bytes d taken from register r equal four zero bytes taken from r ^ d.
    uint32_t zero_start = after;
    for (int k = 0; k < 4; ++k)
        zero_start = crc32_detail::unstep(zero_start, 0);
    uint32_t d = zero_start ^ before;
    for (int k = 0; k < 4; ++k)
        data[offset + static_cast<size_t>(k)] = static_cast<uint8_t>(d >> (8 * k));
    return true;
}
