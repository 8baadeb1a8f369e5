#pragma once
// CRC-32 (the zlib/PNG polynomial, reflected 0xEDB88320).
#include <array>
#include <cstddef>
#include <cstdint>

namespace crc32_detail {
constexpr std::array<uint32_t, 256> make_table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
inline constexpr std::array<uint32_t, 256> table = make_table();
} // namespace crc32_detail

// Continues a CRC over more bytes: crc32_update(0, ...) starts one.
inline uint32_t crc32_update(uint32_t crc, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = crc32_detail::table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
