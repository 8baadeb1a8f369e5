// Seam: stand-ins for the six bus accessors and machine_peek16 until the machine bus is linked
// into korv_machine. They are weak, so the real accessors replace them as soon as they exist;
// these tests never call them (they run on FlatBus).
#include <cstdint>
#include <cstdlib>

#include "runtime/cpu/bus_access.h"

[[gnu::weak]] uint8_t m68k_read8(uint32_t) { std::abort(); }
[[gnu::weak]] uint16_t m68k_read16(uint32_t) { std::abort(); }
[[gnu::weak]] uint32_t m68k_read32(uint32_t) { std::abort(); }
[[gnu::weak]] void m68k_write8(uint32_t, uint8_t) { std::abort(); }
[[gnu::weak]] void m68k_write16(uint32_t, uint16_t) { std::abort(); }
[[gnu::weak]] void m68k_write32(uint32_t, uint32_t) { std::abort(); }
// Without the accessors there is no access state to clear.
[[gnu::weak]] void bus_access_reset() {}
