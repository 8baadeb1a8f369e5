/*
 * Decodes 68000 bus accesses by address and carries them out on work RAM, the cartridge image,
 * SRAM, Z80 RAM, the I/O ports, the YM timers and the VDP. Reads, writes and peeks first mask the
 * address to 24 bits, then test ranges in an order that decides which device wins an overlap.
 * Sound writes are stamped with the CPU's position in the frame and queued, while timer state is
 * also updated at once so that status reads can answer without the audio side. Timers run on
 * absolute master-cycle deadlines and are brought up to date only when somebody reads or writes
 * them. VDP writes may leave a DMA cost, which is charged to the CPU clock before the access ends.
 */
#include "runtime/bus/bus.h"

#include <cstring>

#include "runtime/cpu/glue.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"
#include "runtime/vdp/vdp.h"

// Raised by both write paths when data lands in the SRAM window; nothing here lowers it.
bool bus_sram_written;

// One 68000 cycle is 7 master cycles, so the slice's cycle count is scaled before the base is
// added.
uint32_t m68k_time_in_frame() { return slice_clock * 7 + master_cycle_base; }

// Widened to 64 bits before the multiply, so timer deadlines can be compared across frame
// boundaries without wrapping.
uint64_t m68k_time_now()
{
    return static_cast<uint64_t>(machine_frame_counter) * MASTER_CYCLES_PER_FRAME + m68k_time_in_frame();
}

namespace {

// Call only after sram_window_hit has accepted the address: sram_size is then nonzero and the
// index is in range. A word at the last byte takes its second byte from the start of the window.
inline uint16_t sram_word(const BusState& bus, uint32_t a)
{
    uint32_t i = a - bus.sram_start;
    return static_cast<uint16_t>(bus.sram[i] << 8 | bus.sram[(i + 1) % bus.sram_size]);
}

inline uint16_t be16_at(const uint8_t* p)
{
    // memcpy permits odd addresses without an unaligned load; the swap turns big-endian 68000 data
    // into a little-endian host value.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

// The image is 4 MB; a word at $3FFFFF has no second byte in the array and reads it as 0.
inline uint16_t image_word(uint32_t a)
{
    if (a + 1 < ROM_IMAGE_SIZE) [[likely]]
        return be16_at(rom_image + a);
    return static_cast<uint16_t>(rom_image[a] << 8);
}

// The word at $FFFFFF takes its second byte from $FF0000.
inline uint16_t ram_word(uint32_t a)
{
    if ((a & 0xFFFF) != 0xFFFF) [[likely]]
        return be16_at(work_ram + (a & 0xFFFF));
    return static_cast<uint16_t>(work_ram[0xFFFF] << 8 | work_ram[0]);
}

// Catches up one timer in a single step, however many periods have passed. The status bit is
// raised only if its enable bit is set, but the deadline moves on either way. The period test also
// guards the modulo below.
void ym_timer_overflow(uint64_t now, uint8_t running, uint64_t period, uint64_t& deadline, uint8_t& status,
                       uint8_t enable, uint8_t status_bit)
{
    if (!running || period == 0 || deadline > now)
        return;
    if (enable)
        status |= status_bit;
    // Rounds up to the first deadline after now while keeping the phase. With deadline 1000,
    // period 300 and now 1700, late is 700 and the new deadline is 1000 + 700 - 100 + 300 = 1900.
    uint64_t late = now - deadline;
    deadline = deadline + late - late % period + period;
}

// The timer model needs absolute time, whereas the queue takes time within the frame.
void ym_68k_port_write(BusState& bus, unsigned port, uint8_t value)
{
    ym_port_write(bus, port, value, m68k_time_now());
    audio_queue_push(m68k_time_in_frame(), static_cast<uint8_t>(port), value, 0xFFFF);
}

void psg_68k_write(uint8_t value) { audio_queue_push(m68k_time_in_frame(), AUDIO_PORT_PSG, value, 0xFFFF); }

void pad_data_write(BusState& bus, unsigned n, uint8_t v)
{
    // Counts falling edges of TH (bit 6) for a six-button pad; pad_port_read picks its reply from
    // this count. Stopping at 255 keeps a long run of polls from wrapping to 0 and reviving the
    // early replies.
    if (bus.six_button[n] == 1 && bus.th_latch[n] != 0 && (v & 0x40) == 0 && bus.th_count[n] != 255)
        bus.th_count[n] += 1;
    bus.th_latch[n] = v & 0x40;
    bus.port_data[n] = v;
}

void io_area_write(BusState& bus, uint32_t address, uint8_t v)
{
    // Dropping bit 0 makes the even and odd address of a register pair equivalent.
    switch (address & 0x1E) {
    case 0x2: pad_data_write(bus, 0, v); break;
    case 0x4: pad_data_write(bus, 1, v); break;
    case 0x6: bus.port_data[2] = v; break;
    case 0x8: bus.port_ctrl[0] = v; break;
    case 0xA: bus.port_ctrl[1] = v; break;
    case 0xC: bus.port_ctrl[2] = v; break;
    case 0x0: break; // version register
    default:
        if (serial_unit_hook) [[unlikely]]
            serial_unit_hook->write((address & 0xFFFFFF) | 1, v);
        break;
    }
}

void vdp_port_write(BusState& bus, uint32_t a, uint16_t word)
{
    if (a <= 0xC00003)
        vdp_data_write(*bus.vdp, word);
    else if (a <= 0xC00007)
        vdp_control_write(*bus.vdp, word);
    // Taken and zeroed at once, so a DMA cost is charged to a single write.
    uint32_t cost = vdp_dma_cost;
    vdp_dma_cost = 0;
    if (cost) {
        // The budget fields as the skipped checks would have left them, before the stall.
        glue_settle_budget();
        slice_clock += cost;
        // The stall total covers only time inside a slice and outside vblank service, though the
        // clock advances in every case.
        if (sched.in_slice && !sched.in_vblank_service)
            sched.dma_stall_cycles += cost;
    }
}

} // namespace

SerialUnitHook* serial_unit_hook = nullptr;

// Run this before using ym_status or changing a timer setting, since overflows are not noticed in
// between.
void ym_timers_sync(BusState& bus, uint64_t now)
{
    ym_timer_overflow(now, bus.ym_b_running, bus.ym_b_period, bus.ym_b_deadline, bus.ym_status, bus.ym_mode & 0x08, 0x02);
    ym_timer_overflow(now, bus.ym_a_running, bus.ym_a_period, bus.ym_a_deadline, bus.ym_status, bus.ym_mode & 0x04, 0x01);
}

void ym_port_write(BusState& bus, unsigned port, uint8_t v, uint64_t now)
{
    // Overflows due before this write must be settled under the old mode and periods.
    ym_timers_sync(bus, now);
    if (port == 0) {
        bus.ym_latch[0] = v;
        return;
    }
    if (port == 2) {
        bus.ym_latch[1] = v;
        return;
    }
    if (port != 1)
        return;
    switch (bus.ym_latch[0]) {
    case 0x24:
        // Timer A is 10 bits wide: register 0x24 holds the upper eight, 0x25 the lower two.
        // Writing 0xFF and then 3 gives 1023, hence a period of 1 * 1008 master cycles. A running
        // timer keeps its current deadline and uses the new period from the next overflow on.
        bus.ym_timer_a = static_cast<uint16_t>((v << 2) | (bus.ym_timer_a & 3));
        bus.ym_a_period = static_cast<uint64_t>(1024 - bus.ym_timer_a) * 1008;
        break;
    case 0x25:
        bus.ym_timer_a = static_cast<uint16_t>((v & 3) | (bus.ym_timer_a & 0x3FC));
        bus.ym_a_period = static_cast<uint64_t>(1024 - bus.ym_timer_a) * 1008;
        break;
    case 0x26:
        bus.ym_timer_b = v;
        bus.ym_b_period = static_cast<uint64_t>(256 - v) * 16128;
        break;
    case 0x27: {
        // Bits 4 and 5 clear the A and B flags, including any that the sync above has just raised.
        if (v & 0x10)
            bus.ym_status &= ~0x01;
        if (v & 0x20)
            bus.ym_status &= ~0x02;
        uint8_t old = bus.ym_mode;
        bus.ym_mode = v;
        if (v & 0x02) {
            // A computed period is at least one unit, so zero means that the timer register has
            // not been written yet.
            if (bus.ym_b_period == 0)
                bus.ym_b_period = static_cast<uint64_t>(256 - bus.ym_timer_b) * 16128;
            // Only a start from the stopped state sets a new deadline. Rewriting the mode with the
            // load bit still set, as when acknowledging a flag, leaves the timer's phase alone.
            if (!(old & 0x02) || !bus.ym_b_running) {
                bus.ym_b_running = 1;
                bus.ym_b_deadline = now + bus.ym_b_period;
            }
        } else {
            bus.ym_b_running = 0;
        }
        if (v & 0x01) {
            if (bus.ym_a_period == 0)
                bus.ym_a_period = static_cast<uint64_t>(1024 - bus.ym_timer_a) * 1008;
            if (!(old & 0x01) || !bus.ym_a_running) {
                bus.ym_a_running = 1;
                bus.ym_a_deadline = now + bus.ym_a_period;
            }
        } else {
            bus.ym_a_running = 0;
        }
        break;
    }
    default: break; // reaches the FM chip through the audio queue
    }
}

// The reply depends on the TH level last written and, for a six-button pad, on the falling-edge
// count. The third fall gives zeros in the low nibble, the following TH-high read gives Z, Y, X
// and Mode, and the fourth fall gives ones in the low nibble.
uint8_t pad_port_read(BusState& bus, unsigned n)
{
    const uint16_t p = bus.pad_word[n];
    const bool th = bus.port_data[n] & 0x40;
    const unsigned k = bus.th_count[n];
    auto up = [p](uint16_t bit) -> uint8_t { return (p & bit) ? 0 : 1; }; // 1 = released
    const bool six = bus.six_button[n] != 0;
    if (th) {
        if (six && k >= 3)
            return static_cast<uint8_t>(up(PAD_Z) | up(PAD_Y) << 1 | up(PAD_X) << 2 | up(PAD_MODE) << 3 |
                                        up(PAD_B) << 4 | up(PAD_C) << 5 | 0x40);
        return static_cast<uint8_t>(up(PAD_UP) | up(PAD_DOWN) << 1 | up(PAD_LEFT) << 2 | up(PAD_RIGHT) << 3 |
                                    up(PAD_B) << 4 | up(PAD_C) << 5 | 0x40);
    }
    const uint8_t a_start = static_cast<uint8_t>(up(PAD_A) << 4 | up(PAD_START) << 5);
    if (six && k >= 4)
        return 0x0F | a_start;
    if (six && k == 3)
        return a_start;
    // Bits 2 and 3 stay 0 here, a state in which Left and Right look pressed together.
    return static_cast<uint8_t>(up(PAD_UP) | up(PAD_DOWN) << 1 | a_start);
}

uint8_t io_area_read(BusState& bus, uint32_t address)
{
    switch (address & 0x1E) {
    case 0x0: return bus.version;
    case 0x2: return pad_port_read(bus, 0);
    case 0x4: return pad_port_read(bus, 1);
    case 0x6: return 0xFF; // expansion port: no device
    case 0x8: return bus.port_ctrl[0];
    case 0xA: return bus.port_ctrl[1];
    case 0xC: return bus.port_ctrl[2];
    default: return serial_unit_hook ? serial_unit_hook->read((address & 0xFFFFFF) | 1) : 0;
    }
}

uint16_t machine_read16(BusState& bus, uint32_t a)
{
    a &= 0xFFFFFF;
    // Tested before the image so that SRAM can overlay cartridge addresses.
    if (sram_window_hit(bus, a))
        return sram_word(bus, a);
    if (a < 0x400000)
        return image_word(a);
    if (a >= 0xFF0000)
        return ram_word(a);
    if (a >= 0xC00000 && a <= 0xC0000F) {
        if (a <= 0xC00003)
            return vdp_data_read(*bus.vdp);
        if (a <= 0xC00007)
            return vdp_status_read(*bus.vdp);
        return vdp_hv_read(*bus.vdp);
    }
    if (a < 0xA00000)
        return 0xFFFF;
    if (a <= 0xA0FFFF) {
        uint32_t o = a & 0xFFFF;
        if (o < 0x2000)
            return static_cast<uint16_t>(bus.z80_ram[o & 0x1FFF] << 8 | bus.z80_ram[(o + 1) & 0x1FFF]);
        if (o < 0x6000) {
            ym_timers_sync(bus, m68k_time_now());
            // The multiply copies the status byte into both halves, so 0x02 reads as 0x0202 and
            // either byte address sees it.
            return static_cast<uint16_t>(bus.ym_status * 0x0101);
        }
        return 0xFFFF;
    }
    if (a >= 0xA10000 && a <= 0xA1001F)
        return io_area_read(bus, a);
    // Bit 8 is inverted: it reads 0 while the bus request is held.
    if (a == 0xA11100)
        return bus.z80_busreq ? 0x0000 : 0x0100;
    if (a == 0xA11200)
        return bus.z80_reset_line ? 0x0100 : 0x0000;
    return 0xFFFF;
}

// Reads the VDP data and status ports through their peek functions and returns ym_status without
// syncing the timers, so an overflow that is due but not yet settled does not show.
uint16_t machine_peek16(BusState& bus, uint32_t a)
{
    a &= 0xFFFFFF;
    if (a >= 0xC00000 && a <= 0xC00007)
        return a <= 0xC00003 ? vdp_peek_data(*bus.vdp) : vdp_peek_status(*bus.vdp);
    if (a >= 0xA00000 && a <= 0xA0FFFF && !sram_window_hit(bus, a)) {
        uint32_t o = a & 0xFFFF;
        if (o >= 0x2000 && o < 0x6000)
            return static_cast<uint16_t>(bus.ym_status * 0x0101);
    }
    return machine_read16(bus, a);
}

uint8_t machine_peek8(BusState& bus, uint32_t a)
{
    a &= 0xFFFFFF;
    if (a >= 0xA00000 && a <= 0xA0FFFF && (a & 0xFFFF) < 0x2000)
        return bus.z80_ram[a & 0x1FFF];
    if (sram_window_hit(bus, a))
        return bus.sram[a - bus.sram_start];
    uint16_t w = machine_peek16(bus, a & ~1u);
    // Big-endian order: the even address is the high byte.
    return (a & 1) ? w & 0xFF : w >> 8;
}

void machine_write16(BusState& bus, uint32_t a, uint16_t word)
{
    a &= 0xFFFFFF;
    const uint8_t hi = static_cast<uint8_t>(word >> 8), lo = static_cast<uint8_t>(word);
    if (a >= 0xFF0000) {
        work_ram[a & 0xFFFF] = hi;
        work_ram[(a + 1) & 0xFFFF] = lo;
        return;
    }
    if (sram_window_hit(bus, a)) {
        uint32_t i = a - bus.sram_start;
        bus.sram[i] = hi;
        bus.sram[(i + 1) % bus.sram_size] = lo;
        bus_sram_written = true;
        return;
    }
    // Bit 0 of the low byte switches sram_enabled.
    if (a == 0xA130F0) {
        bus.sram_enabled = lo & 1;
        return;
    }
    if (a < 0xA00000)
        return;
    if (a <= 0xA0FFFF) {
        uint32_t o = a & 0xFFFF;
        if (o < 0x2000)
            bus.z80_ram[o & 0x1FFF] = hi;
        else if (a >= 0xA04000 && a <= 0xA04003)
            ym_68k_port_write(bus, a & 3, lo);
        return;
    }
    if (a >= 0xA10000 && a <= 0xA1001F) {
        io_area_write(bus, a, lo);
        return;
    }
    if (a == 0xA11100) {
        bus.z80_busreq = (word >> 8) & 1;
        return;
    }
    if (a == 0xA11200) {
        uint8_t line = (word >> 8) & 1;
        // Only a 1-to-0 change of the line latches a pulse; writing 0 again adds none.
        if (bus.z80_reset_line == 1 && line == 0)
            bus.z80_reset_pulse = 1;
        bus.z80_reset_line = line;
        return;
    }
    if (a <= 0xBFFFFF)
        return;
    if (a <= 0xC0000F) {
        vdp_port_write(bus, a, word);
        return;
    }
    if (a <= 0xC00017)
        psg_68k_write(lo);
}

// Handles first the targets where a byte must not touch its neighbour or where the odd address
// matters, then passes the rest to the word path.
void machine_write8(BusState& bus, uint32_t a, uint8_t v)
{
    a &= 0xFFFFFF;
    if (a >= 0xFF0000) {
        work_ram[a & 0xFFFF] = v;
        return;
    }
    if (a >= 0xA00000 && a <= 0xA0FFFF) {
        uint32_t o = a & 0xFFFF;
        if (o < 0x2000)
            bus.z80_ram[o & 0x1FFF] = v;
        else if (a >= 0xA04000 && a <= 0xA04003)
            ym_68k_port_write(bus, a & 3, v);
        return;
    }
    if (a == 0xC00011) {
        psg_68k_write(v);
        return;
    }
    if (sram_window_hit(bus, a)) {
        bus.sram[a - bus.sram_start] = v;
        bus_sram_written = true;
        return;
    }
    if (a == 0xA130F0 || a == 0xA130F1) {
        bus.sram_enabled = v & 1;
        return;
    }
    // With the byte in both halves, the word handler gets the right value whichever half it uses:
    // 0x12 becomes 0x1212.
    machine_write16(bus, a & ~1u, static_cast<uint16_t>(v * 0x0101));
}

// Derives the SRAM window from the cartridge header. The fields are cleared first, so a header
// that is rejected leaves no window behind.
void bus_setup_sram_window(BusState& bus, const uint8_t* image, size_t size)
{
    bus.sram_present = bus.sram_always = 0;
    bus.sram_start = bus.sram_end = bus.sram_size = 0;
    // The end address occupies 0x1B8 to 0x1BB, so a shorter image cannot be read that far.
    if (!image || size < 0x1BC || image[0x1B0] != 'R' || image[0x1B1] != 'A')
        return;
    auto be32 = [image](size_t at) {
        return static_cast<uint32_t>(image[at] << 24 | image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3]);
    };
    // The start is rounded down to even and the end is inclusive. A header giving 0x200001 to
    // 0x20FFFF yields start 0x200000 and size 0x10000, the largest accepted.
    uint32_t start = be32(0x1B4) & ~1u;
    uint32_t end = be32(0x1B8);
    if (end <= start || end - start + 1 > 0x10000)
        return;
    bus.sram_present = 1;
    bus.sram_start = start;
    bus.sram_end = end;
    bus.sram_size = end - start + 1;
    bus.sram_always = start >= 0x300000;
}
