#pragma once
// Helpers of the V-blank mode tests: the bus-access ring since a mark, the accesses of one
// DMA start, and recognisable buffer contents.
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "game/testing/guest_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/machine/machine_state.h"

inline bool operator==(const BusAccessEntry& a, const BusAccessEntry& b) { return a.address == b.address && a.kind == b.kind; }
inline void PrintTo(const BusAccessEntry& e, std::ostream* os)
{
    static const char* const kinds[] = {"R8", "R16", "R32", "W8", "W16", "W32"};
    *os << kinds[e.kind % 6] << " $" << std::hex << e.address << std::dec;
}

namespace vblank_test {

// The accesses made since the ring's total was `before` (at most the last 64).
inline std::vector<BusAccessEntry> accesses_since(uint64_t before)
{
    uint32_t count = static_cast<uint32_t>(bus_access.ring.total - before);
    if (count > 64)
        count = 64;
    std::vector<BusAccessEntry> out;
    for (uint32_t i = 0; i < count; ++i) {
        const BusAccessEntry& e = bus_access.ring.entries[(bus_access.ring.counter - count + i) & 63];
        out.push_back({e.address & 0xFFFFFF, e.kind});
    }
    return out;
}

// One DMA start from a fixed buffer: bus request, length and source (long, long, word), first
// command word, the second pushed to `slot`, grant poll, pop, write, release, repeat long,
// the buffer's first word to the data port.
inline std::vector<BusAccessEntry> fixed_dma(uint32_t buffer, uint32_t slot)
{
    return {{0xA11100, ACCESS_W16}, {0xC00004, ACCESS_W32}, {0xC00004, ACCESS_W32}, {0xC00004, ACCESS_W16},
            {0xC00004, ACCESS_W16}, {slot, ACCESS_W16},      {0xA11100, ACCESS_R8},   {slot, ACCESS_R16},
            {0xC00004, ACCESS_W16}, {0xA11100, ACCESS_W16}, {0xC00004, ACCESS_W32}, {buffer, ACCESS_R16},
            {0xC00000, ACCESS_W16}};
}

// 68000 time of one fixed DMA start with its LEA of the control port: LEA, the bus request, two
// long and three word control writes (one pushed), the grant poll and branch, the pop, the
// release, the repeat long and the data word from an absolute address.
constexpr uint32_t FIXED_DMA_CYCLES = 12 + 20 + 20 + 20 + 12 + 12 + 12 + (20 + 10) + 12 + 20 + 20 + 24;

inline void append(std::vector<BusAccessEntry>& to, const std::vector<BusAccessEntry>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Every word of work RAM from `from` to `to` holds a value that names its address.
inline void fill_ram(GuestBench& bench, uint32_t from, uint32_t to, uint16_t salt)
{
    for (uint32_t at = from; at < to; at += 2)
        bench.ram16(at, static_cast<uint16_t>(((at >> 1) * 0x9E37u) ^ salt));
}

inline void poison_vram(uint8_t v = 0xEE) { std::memset(machine.vdp.vram, v, sizeof machine.vdp.vram); }

inline uint16_t vram16(const GuestBench& bench, uint32_t at)
{
    return static_cast<uint16_t>(bench.vram(at) << 8 | bench.vram(at + 1));
}

// The source-register settings of a 68000-to-VDP DMA from `address`: a long (22, 21) and a word (23).
inline uint32_t source_long(uint32_t address)
{
    return (0x9600u | ((address >> 9) & 0xFF)) << 16 | (0x9500u | ((address >> 1) & 0xFF));
}
inline uint16_t source_word(uint32_t address) { return static_cast<uint16_t>(0x9700u | ((address >> 17) & 0x7F)); }

// Marks VRAM bytes written by a copy of `bytes` bytes from work RAM or the image at `source`.
struct VramCheck {
    std::vector<bool> written = std::vector<bool>(0x10000, false);
    void copied(const GuestBench& bench, uint32_t vram, uint32_t source, uint32_t bytes, bool from_rom = false)
    {
        for (uint32_t i = 0; i < bytes; ++i) {
            uint8_t want = from_rom ? m68k_peek8(source + i) : bench.peek8(source + i);
            ASSERT_EQ(bench.vram(vram + i), want) << std::hex << "vram " << vram + i << " source " << source + i;
            written[(vram + i) & 0xFFFF] = true;
        }
    }
    void filled(const GuestBench& bench, uint32_t vram, uint32_t bytes, uint8_t v)
    {
        for (uint32_t i = 0; i < bytes; ++i) {
            ASSERT_EQ(bench.vram(vram + i), v) << std::hex << "vram " << vram + i;
            written[(vram + i) & 0xFFFF] = true;
        }
    }
    void word(const GuestBench& bench, uint32_t vram, uint16_t v)
    {
        filled(bench, vram, 1, static_cast<uint8_t>(v >> 8));
        filled(bench, vram + 1, 1, static_cast<uint8_t>(v));
    }
    // Everything not named is still the poison byte.
    void rest_untouched(const GuestBench& bench, uint8_t poison = 0xEE)
    {
        for (uint32_t v = 0; v < 0x10000; ++v) {
            if (!written[v]) {
                ASSERT_EQ(bench.vram(v), poison) << std::hex << "vram " << v;
            }
        }
    }
};

} // namespace vblank_test
