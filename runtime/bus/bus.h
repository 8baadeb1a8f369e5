#pragma once
// The machine bus: BusState and the 68000 memory map.
#include <cstddef>
#include <cstdint>

struct VdpState;

struct BusState {
    VdpState* vdp;
    uint8_t z80_ram[0x2000];
    uint32_t z80_bank;       // 9 bits: 68000 address bits 23-15 of the Z80's window
    uint8_t reserved0[4];
    uint8_t z80_busreq;      // 1 while the 68000 requests the Z80 bus
    uint8_t z80_reset_line;  // 1 = the Z80 runs, 0 = held in reset
    uint8_t z80_reset_pulse; // set on a 1 -> 0 edge of the reset line
    uint8_t ym_latch[2];
    uint8_t ym_timer_b;
    uint8_t ym_mode;         // last value written to $27
    uint8_t ym_status;       // bit 0 timer A overflow, bit 1 timer B overflow
    uint8_t ym_b_running;
    uint8_t reserved1[7];
    uint64_t ym_b_deadline;
    uint64_t ym_b_period;
    uint16_t ym_timer_a;     // 10 bits
    uint8_t ym_a_running;
    uint8_t reserved2[5];
    uint64_t ym_a_deadline;
    uint64_t ym_a_period;
    uint16_t pad_word[2];    // TickInputFrame bit layout, set = pressed
    uint8_t six_button[2];
    uint8_t th_count[2];     // falling TH edges this frame, saturating at 255
    uint8_t th_latch[2];     // bit 6 of the last data write
    uint8_t port_data[3];
    uint8_t port_ctrl[3];
    uint8_t version;
    uint8_t sram[0x10000];
    uint8_t reserved3[3];
    uint32_t sram_start;
    uint32_t sram_end;
    uint32_t sram_size;
    uint8_t sram_present;
    uint8_t sram_enabled;
    uint8_t sram_always;
    uint8_t reserved4[5];
};
static_assert(offsetof(BusState, z80_bank) == 0x2008 && offsetof(BusState, z80_busreq) == 0x2010);
static_assert(offsetof(BusState, ym_latch) == 0x2013 && offsetof(BusState, ym_b_running) == 0x2018);
static_assert(offsetof(BusState, ym_b_deadline) == 0x2020 && offsetof(BusState, ym_timer_a) == 0x2030);
static_assert(offsetof(BusState, ym_a_deadline) == 0x2038 && offsetof(BusState, pad_word) == 0x2048);
static_assert(offsetof(BusState, port_data) == 0x2052 && offsetof(BusState, version) == 0x2058);
static_assert(offsetof(BusState, sram) == 0x2059 && offsetof(BusState, sram_start) == 0x1205C);
static_assert(offsetof(BusState, sram_present) == 0x12068 && sizeof(BusState) == 0x12070);

// Pad bits (TickInputFrame layout).
enum PadBits : uint16_t {
    PAD_UP = 0x1, PAD_DOWN = 0x2, PAD_LEFT = 0x4, PAD_RIGHT = 0x8, PAD_B = 0x10, PAD_C = 0x20,
    PAD_A = 0x40, PAD_START = 0x80, PAD_X = 0x100, PAD_Y = 0x200, PAD_Z = 0x400, PAD_MODE = 0x800,
};

uint16_t machine_read16(BusState& bus, uint32_t address);
uint16_t machine_peek16(BusState& bus, uint32_t address);
uint8_t machine_peek8(BusState& bus, uint32_t address);
void machine_write16(BusState& bus, uint32_t address, uint16_t word);
void machine_write8(BusState& bus, uint32_t address, uint8_t byte);

// YM2612 timers on absolute master cycles.
void ym_timers_sync(BusState& bus, uint64_t now);
void ym_port_write(BusState& bus, unsigned port, uint8_t value, uint64_t now);

// A model of the serial unit behind the I/O area's serial registers ($A1000F-$A1001F, odd
// addresses), for test benches: none in the shipped machine, where they read 0 and ignore
// writes. `address` is the register's odd address.
struct SerialUnitHook {
    virtual ~SerialUnitHook() = default;
    virtual uint8_t read(uint32_t address) = 0;
    virtual void write(uint32_t address, uint8_t value) = 0;
};
extern SerialUnitHook* serial_unit_hook;

uint8_t io_area_read(BusState& bus, uint32_t address);
uint8_t pad_port_read(BusState& bus, unsigned port);

// True when the battery RAM window is mapped.
inline bool sram_window_mapped(const BusState& bus)
{
    return bus.sram_present && (bus.sram_enabled || bus.sram_always);
}

// True when the battery RAM window is mapped and `address` (24-bit) lies in it.
inline bool sram_window_hit(const BusState& bus, uint32_t address)
{
    return sram_window_mapped(bus) && address >= bus.sram_start && address <= bus.sram_end;
}

// Set by every bus write into the battery RAM window (machine_write16, machine_write8) and by
// whatever puts other battery RAM contents in place (machine reset, a machine block load); the
// battery RAM autosave clears it when it checks the contents. Host bookkeeping: neither hashed
// nor saved. Code that writes `sram` any other way must set it too.
extern bool bus_sram_written;

// Sets the battery RAM window from the image header at $1B0 (machine reset).
void bus_setup_sram_window(BusState& bus, const uint8_t* image, size_t image_size);

// Master-cycle time of a 68000 access: inside the frame, and absolute.
uint32_t m68k_time_in_frame();
uint64_t m68k_time_now();
