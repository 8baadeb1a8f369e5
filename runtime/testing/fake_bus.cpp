// Test stand-in for the bus accessors: work RAM and the cartridge image only, with the
// watchdog count, the ring and the budget step of the real accessors. Replaced by
// runtime/cpu/bus_access.cpp once that is on this branch.
#include <cstdio>
#include <cstring>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/glue.h"
#include "runtime/cpu/m68k.h"

BusAccessState bus_access;

namespace {
// The address is cut to 24 bits first, so 0x1000000 reads as 0. The top 64 KB is work RAM,
// addresses below ROM_IMAGE_SIZE read the cartridge image, and everything between gives 0xFF.
uint8_t byte_at(uint32_t a)
{
    a &= 0xFFFFFF;
    if (a >= 0xFF0000)
        return work_ram[a & 0xFFFF];
    if (a < ROM_IMAGE_SIZE)
        return rom_image[a];
    return 0xFF;
}

// Only work RAM takes a write; one to the cartridge image or the gap above it is dropped, so
// rom_image stays as the test filled it.
void store(uint32_t a, uint8_t v)
{
    a &= 0xFFFFFF;
    if (a >= 0xFF0000)
        work_ram[a & 0xFFFF] = v;
}

// Runs once per access whatever its width, and before memory is touched, so a read returns what
// memory holds after glue_cycle_budget_yield comes back. The ring index is the counter's low six
// bits: access 64 overwrites entry 0.
void step(uint32_t a, uint8_t kind, int is_write)
{
    bus_access_watchdog(a & 0xFFFFFF, is_write);
    bus_access.ring.entries[bus_access.ring.counter & 63] = {a & 0xFFFFFF, kind};
    bus_access.ring.counter += 1;
    bus_access.ring.total += 1;
    bus_access.tally += 10;
    glue_cycle_budget_yield();
}

uint16_t word_at(uint32_t a) { return static_cast<uint16_t>(byte_at(a) << 8 | byte_at(a + 1)); }
} // namespace

uint8_t m68k_read8(uint32_t a) { step(a, ACCESS_R8, 0); return byte_at(a); }
uint16_t m68k_read16(uint32_t a) { step(a, ACCESS_R16, 0); return word_at(a); }
uint32_t m68k_read32(uint32_t a) { step(a, ACCESS_R32, 0); return static_cast<uint32_t>(word_at(a)) << 16 | word_at(a + 2); }
void m68k_write8(uint32_t a, uint8_t v) { step(a, ACCESS_W8, 1); store(a, v); }
void m68k_write16(uint32_t a, uint16_t v) { step(a, ACCESS_W16, 1); store(a, v >> 8); store(a + 1, v & 0xFF); }
void m68k_write32(uint32_t a, uint32_t v)
{
    // A long write is one step, not two word steps, and its bytes go out highest first.
    step(a, ACCESS_W32, 1);
    for (int i = 0; i < 4; ++i)
        store(a + i, static_cast<uint8_t>(v >> (24 - 8 * i)));
}
// Peeks and pokes skip step, so a test can inspect or set memory without moving the counters or
// the budget.
uint8_t m68k_peek8(uint32_t a) { return byte_at(a); }
uint32_t m68k_peek32(uint32_t a) { return static_cast<uint32_t>(word_at(a)) << 16 | word_at(a + 2); }
void m68k_poke8(uint32_t a, uint8_t v) { store(a, v); }
void m68k_poke16(uint32_t a, uint16_t v) { store(a, v >> 8); store(a + 1, v & 0xFF); }

void bus_access_watchdog(uint32_t, int) { bus_access.watchdog += 1; }
void bus_ring_dump() { std::fprintf(stderr, "\n  Bus ring (last %u of %llu accesses):\n", 0u, 0ull); }
void bus_access_reset() { std::memset(&bus_access, 0, sizeof bus_access); }
