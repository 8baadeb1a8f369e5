#pragma once
// The port layer's direct reads and writes of work RAM and the cartridge image, big-endian
// like the 68000. Work-RAM addresses wrap to the 64 KB; image reads past the array give 0 and
// writes past it are dropped. No bus side effects and no cycle charges.
#include <cstdint>

#include "runtime/cpu/m68k.h"

namespace port_mem {

inline uint8_t ram8(uint32_t a) { return work_ram[a & 0xFFFF]; }
inline uint16_t ram16(uint32_t a) { return static_cast<uint16_t>(ram8(a) << 8 | ram8(a + 1)); }
inline uint32_t ram32(uint32_t a) { return static_cast<uint32_t>(ram16(a)) << 16 | ram16(a + 2); }
inline void ram_put8(uint32_t a, uint8_t v) { work_ram[a & 0xFFFF] = v; }
inline void ram_put16(uint32_t a, uint16_t v)
{
    ram_put8(a, static_cast<uint8_t>(v >> 8));
    ram_put8(a + 1, static_cast<uint8_t>(v));
}
inline void ram_put32(uint32_t a, uint32_t v)
{
    ram_put16(a, static_cast<uint16_t>(v >> 16));
    ram_put16(a + 2, static_cast<uint16_t>(v));
}

inline uint8_t image8(uint32_t a) { return a < ROM_IMAGE_SIZE ? rom_image[a] : 0; }
inline uint16_t image16(uint32_t a) { return static_cast<uint16_t>(image8(a) << 8 | image8(a + 1)); }
inline uint32_t image32(uint32_t a) { return static_cast<uint32_t>(image16(a)) << 16 | image16(a + 2); }
inline void image_put8(uint32_t a, uint8_t v)
{
    if (a < ROM_IMAGE_SIZE)
        rom_image[a] = v;
}
inline void image_put32(uint32_t a, uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i)
        image_put8(a + i, static_cast<uint8_t>(v >> (24 - 8 * i)));
}

} // namespace port_mem
