#pragma once
// The six bus accessors of translated code and the interpreter, and the side-effect-free ones.
#include <cstdint>

uint8_t m68k_read8(uint32_t address);
uint16_t m68k_read16(uint32_t address);
uint32_t m68k_read32(uint32_t address);
void m68k_write8(uint32_t address, uint8_t value);
void m68k_write16(uint32_t address, uint16_t value);
void m68k_write32(uint32_t address, uint32_t value);

uint8_t m68k_peek8(uint32_t address);
uint32_t m68k_peek32(uint32_t address);
void m68k_poke8(uint32_t address, uint8_t value);
void m68k_poke16(uint32_t address, uint16_t value);

// Ring of the last 64 accesses.
enum BusAccessKind : uint8_t { ACCESS_R8, ACCESS_R16, ACCESS_R32, ACCESS_W8, ACCESS_W16, ACCESS_W32 };
struct BusAccessEntry {
    uint32_t address;
    uint8_t kind;
};
struct BusAccessRing {
    BusAccessEntry entries[64];
    uint32_t counter; // next entry is counter & 63
    uint64_t total;   // every access since start
};

// Busy-wait memories, the watchdog and the tally (saved with the scheduler state).
struct BusAccessState {
    BusAccessRing ring;
    uint32_t watchdog;        // accesses since the last resetting yield
    uint32_t spin_address;    // last address read by read16/read32
    uint32_t spin_count;      // consecutive reads of it
    uint32_t mailbox_address; // last mailbox address polled
    uint32_t mailbox_count;   // consecutive polls of it
    uint32_t tally;           // +10 per access, cleared every frame
};
extern BusAccessState bus_access;

constexpr uint32_t BUS_WATCHDOG_LIMIT = 10000000;

void bus_access_watchdog(uint32_t address, int is_write);
void bus_ring_dump();
void bus_access_reset();
