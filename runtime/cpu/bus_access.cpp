/*
 * Carries the memory reads and writes of emulated 68000 code to cartridge, work RAM or the rest of
 * the bus, and accounts for each one on the way. An access is masked to 24 bits, counted by the
 * watchdog, logged in the ring, then charged 10 to the tally and checked against the cycle budget
 * before memory is normally touched. Reads that look like busy-waiting hand the slice back to the
 * scheduler first, so the awaited value can change. Ordinary cartridge and work RAM accesses
 * finish inline, while rarer ones move to cold functions that must do just the steps still
 * outstanding. The counters live in bus_access, and peeks and pokes leave them alone.
 */
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/bus_observer.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/cpu/glue.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/diag/crash_log.h"
#include "runtime/machine/machine_state.h"

BusAccessState bus_access;
// May be unset, so callers test it first. It runs after the value has been read or stored and gets
// the masked address.
BusAccessObserver bus_access_observer;

namespace {

constexpr uint32_t Z80_BUSREQ = 0xA11100;
// m68k_read8 tests for the polled addresses with a single range from MAILBOX_A to Z80_BUSREQ, so
// these must stay the lowest and highest of the three.
constexpr uint32_t MAILBOX_A = 0xA01FFD;
constexpr uint32_t MAILBOX_B = 0xA01FFF;
// Shared by the word/long spin count and the mailbox polls: 256 are let through and the 257th is
// treated differently.
constexpr uint32_t SPIN_LIMIT = 256;

// The accessors keep their common case free of calls: whatever is rare goes to a cold
// function that finishes the access, taken as their last step.
#define BUS_COLD [[gnu::cold, gnu::noinline]]

// Masking with 63 picks the slot, so entry 64 overwrites entry 0. The 32-bit counter may wrap
// without a jump because 2^32 is a multiple of 64.
inline void ring_store(uint32_t address, uint8_t kind)
{
    BusAccessRing& r = bus_access.ring;
    r.entries[r.counter & 63] = {address, kind};
    r.counter += 1;
    r.total += 1;
}

// Runs before the current access enters the ring, so the dump ends with the access before it; the
// current one reaches the log through the arguments.
[[noreturn]] BUS_COLD void watchdog_expired(uint32_t address, int is_write)
{
    char text[96];
    std::snprintf(text, sizeof text, "watchdog: %u bus accesses without yield", BUS_WATCHDOG_LIMIT);
    crash_report_append_log(text, m68k_regs, address, is_write, sched.video_frame_counter);
    bus_ring_dump();
    std::fflush(stderr);
    std::exit(2);
}

// Counts first and compares afterwards: the access that brings the count to the limit is itself
// the one that ends the program.
inline bool watchdog_spent() { return ++bus_access.watchdog >= BUS_WATCHDOG_LIMIT; }

// Every accessor opens alike: the 24-bit address, the watchdog, the ring entry.
inline uint32_t access_open(uint32_t address, int is_write, uint8_t kind)
{
    address &= 0xFFFFFF;
    if (watchdog_spent()) [[unlikely]]
        watchdog_expired(address, is_write);
    ring_store(address, kind);
    return address;
}

// In a quiet window with no DMA stall left to clear the check would only move the budget on:
// it is skipped like the charges' ticks (see glue_settle_budget).
inline bool budget_check_skipped()
{
    return slice_clock - charge_quiet_base < charge_quiet_span && sched.dma_stall_cycles == 0;
}

inline void tally_and_budget()
{
    bus_access.tally += 10;
    if (!budget_check_skipped())
        glue_cycle_budget_check();
}

// Counts consecutive word/long reads of one address; the 257th gives up the slice.
void spin_read_slow(uint32_t address)
{
    // Reads made during vblank service neither count nor yield, and they wipe the memory of a run
    // in progress.
    if (sched.in_vblank_service) {
        bus_access.spin_address = 0;
        bus_access.spin_count = 0;
        return;
    }
    if (address != bus_access.spin_address) {
        bus_access.spin_address = address;
        bus_access.spin_count = 1;
        return;
    }
    if (++bus_access.spin_count <= SPIN_LIMIT)
        return;
    // With no scheduler fiber there is nothing to yield to, and the count simply starts over.
    if (sched.scheduler_fiber) {
        glue_check_fiber_stack("spin-read");
        sched.spin_read_yields += 1;
        glue_yield_to_scheduler(YIELD_SPIN_READ);
    }
    // The address is kept, so the next read of it counts as 1 and a further yield takes another
    // 257 reads.
    bus_access.spin_count = 0;
}

// The spin count's common cases; false leaves the count to spin_read_slow.
inline bool spin_read_counted(uint32_t address)
{
    if (sched.in_vblank_service)
        return false;
    if (address != bus_access.spin_address) {
        bus_access.spin_address = address;
        bus_access.spin_count = 1;
        return true;
    }
    // Returns with the count still at 256; spin_read_slow does the 257th increment itself, so the
    // read isn't counted twice.
    if (bus_access.spin_count >= SPIN_LIMIT)
        return false;
    bus_access.spin_count += 1;
    return true;
}

// memcpy allows odd addresses. On a little-endian host the bytes 11 22 load as 0x2211 and swap to
// 0x1122.
inline uint16_t be16_at(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

inline uint32_t be32_at(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

// The byte at a cartridge or work RAM address read in place, unless the battery RAM window
// covers its word.
inline bool byte_in_place(uint32_t address, uint8_t& v)
{
    if (sram_window_hit(machine.bus, address & ~1u))
        return false;
    if (address < ROM_IMAGE_SIZE) {
        v = rom_image[address];
        return true;
    }
    if (address >= 0xFF0000) {
        v = work_ram[address & 0xFFFF];
        return true;
    }
    return false;
}

// The word at a cartridge or work RAM address outside the battery RAM window, read in place;
// false elsewhere, and where the word's second byte lies outside the first's array.
inline bool word_in_place(uint32_t address, uint16_t& v)
{
    if (sram_window_hit(machine.bus, address))
        return false;
    if (address <= ROM_IMAGE_SIZE - 2) {
        v = be16_at(rom_image + address);
        return true;
    }
    // The subtraction is unsigned, so addresses below 0xFF0000 wrap to huge values and fail too.
    // 0xFFFFFE gives 0xFFFE and passes; 0xFFFFFF fails, and read16_at then takes its second byte
    // from the start of work RAM.
    if (address - 0xFF0000 <= WORK_RAM_SIZE - 2) {
        v = be16_at(work_ram + (address & 0xFFFF));
        return true;
    }
    return false;
}

// The long at `address` read in place as word_in_place reads both its words.
inline bool long_in_place(uint32_t address, uint32_t& v)
{
    // Both words are tested because a window may cover just one. With a window over
    // 0xFF0002-0xFF0005, a long at 0xFF0000 takes its high word from work RAM and its low word
    // from the window, so it can't be read in one piece.
    const BusState& bus = machine.bus;
    if (sram_window_mapped(bus) && (sram_window_hit(bus, address) || sram_window_hit(bus, address + 2)))
        return false;
    if (address <= ROM_IMAGE_SIZE - 4) {
        v = be32_at(rom_image + address);
        return true;
    }
    if (address - 0xFF0000 <= WORK_RAM_SIZE - 4) {
        v = be32_at(work_ram + (address & 0xFFFF));
        return true;
    }
    return false;
}

// machine_read16 with work RAM outside the battery RAM window read in place.
inline uint16_t read16_at(uint32_t address)
{
    if (address >= 0xFF0000 && !sram_window_hit(machine.bus, address))
        return static_cast<uint16_t>(work_ram[address & 0xFFFF] << 8 | work_ram[(address + 1) & 0xFFFF]);
    return machine_read16(machine.bus, address);
}

inline void observe(uint32_t address, uint8_t kind, uint32_t value)
{
    if (bus_access_observer) [[unlikely]]
        bus_access_observer(address, kind, value);
}

// Callers have already found the observer set. Handing the value back lets an accessor end in this
// call.
template <typename T>
BUS_COLD T observed(uint32_t address, uint8_t kind, T value)
{
    bus_access_observer(address, kind, value);
    return value;
}

BUS_COLD void write_observed(uint32_t address, uint8_t kind, uint32_t value) { bus_access_observer(address, kind, value); }

// Big-endian order: of the word 0x1122, the even address holds 0x11 and the odd one 0x22.
inline uint8_t byte_of(uint16_t word, uint32_t address) { return (address & 1) ? word & 0xFF : word >> 8; }

template <typename T>
constexpr uint8_t READ_KIND = sizeof(T) == 1 ? ACCESS_R8 : sizeof(T) == 2 ? ACCESS_R16 : ACCESS_R32;
template <typename T>
constexpr uint8_t WRITE_KIND = sizeof(T) == 1 ? ACCESS_W8 : sizeof(T) == 2 ? ACCESS_W16 : ACCESS_W32;

// The rare ends of the reads and writes: each finishes the access from its point on.
template <typename T>
BUS_COLD T read_from_bus(uint32_t address)
{
    // Expects tally and budget to be settled. The budget and spin paths arrive here with any
    // address, so a long tries the in-place read again before splitting into two words, high
    // first. The second address wraps at 24 bits: a long at 0xFFFFFE takes its low word from
    // address 0.
    T v;
    if constexpr (sizeof(T) == 1)
        v = byte_of(read16_at(address & ~1u), address);
    else if constexpr (sizeof(T) == 2)
        v = read16_at(address);
    else if (!long_in_place(address, v))
        v = static_cast<uint32_t>(read16_at(address)) << 16 | read16_at((address + 2) & 0xFFFFFF);
    observe(address, READ_KIND<T>, v);
    return v;
}

template <typename T>
BUS_COLD T read_from_budget(uint32_t address)
{
    // The accessor has already added its 10 to the tally, so only the check remains.
    glue_cycle_budget_check();
    return read_from_bus<T>(address);
}

template <typename T>
BUS_COLD T read_from_spin(uint32_t address)
{
    // Any yield happens before the memory read, so the waiting loop sees what changed meanwhile.
    // Nothing has been tallied at this point, hence the full tally_and_budget.
    spin_read_slow(address);
    tally_and_budget();
    return read_from_bus<T>(address);
}

BUS_COLD uint16_t read16_busreq()
{
    // The register is sampled before the budget check, the reverse of ordinary reads, and the spin
    // memory is left untouched.
    uint16_t w = machine_read16(machine.bus, Z80_BUSREQ);
    tally_and_budget();
    observe(Z80_BUSREQ, ACCESS_R16, w);
    return w;
}

template <typename T>
BUS_COLD void write_to_bus(uint32_t address, T value)
{
    BusState& bus = machine.bus;
    if constexpr (sizeof(T) == 1) {
        machine_write8(bus, address, value);
    } else if constexpr (sizeof(T) == 2) {
        // Work RAM is written bytewise so that a word at 0xFFFFFF wraps, its low byte landing in
        // work_ram[0].
        if (address >= 0xFF0000) {
            work_ram[address & 0xFFFF] = static_cast<uint8_t>(value >> 8);
            work_ram[(address + 1) & 0xFFFF] = static_cast<uint8_t>(value);
        } else {
            machine_write16(bus, address, value);
        }
    } else if (address - 0xFF0000 <= WORK_RAM_SIZE - 4) {
        const uint32_t be = __builtin_bswap32(value);
        std::memcpy(work_ram + (address & 0xFFFF), &be, 4);
    } else {
        // A long not wholly inside work RAM goes out as two words, high first. At 0xFEFFFE the low
        // word still reaches 0xFF0000; at 0xFFFFFE it goes to address 0.
        machine_write16(bus, address, static_cast<uint16_t>(value >> 16));
        machine_write16(bus, (address + 2) & 0xFFFFFF, static_cast<uint16_t>(value));
    }
    observe(address, WRITE_KIND<T>, value);
}

template <typename T>
BUS_COLD void write_from_budget(uint32_t address, T value)
{
    glue_cycle_budget_check();
    write_to_bus<T>(address, value);
}

inline uint8_t read8_value(uint32_t address)
{
    if (address == Z80_BUSREQ) {
        uint16_t w = machine_read16(machine.bus, address);
        bus_access.mailbox_address = 0;
        bus_access.mailbox_count = 0;
        tally_and_budget();
        return w >> 8;
    }
    if (address == MAILBOX_A || address == MAILBOX_B) {
        // Answers 0 without yielding, tallying or counting the poll.
        if (!sched.in_slice || sched.in_vblank_service)
            return 0;
        if (address == bus_access.mailbox_address) {
            // Polls 1 to 256 of one mailbox each yield and then read. From poll 257 on the answer
            // is 0 with no yield, until a byte read of another address restarts the count.
            // Alternating between the two mailboxes also restarts it each time.
            if (++bus_access.mailbox_count > SPIN_LIMIT) {
                sched.mailbox_unanswered += 1;
                return 0;
            }
        } else {
            bus_access.mailbox_address = address;
            bus_access.mailbox_count = 1;
        }
        // The mailbox is read only after the yield returns, so the answer is the one current on
        // resumption.
        sched.mailbox_yields += 1;
        glue_check_fiber_stack("z80-poll");
        glue_yield_to_scheduler(YIELD_Z80_POLL);
        tally_and_budget();
        return byte_of(read16_at(address & ~1u), address);
    }
    bus_access.mailbox_address = 0;
    bus_access.mailbox_count = 0;
    tally_and_budget();
    return byte_of(read16_at(address & ~1u), address);
}

// The Z80 bus-request register and the mailboxes, and the addresses between them.
BUS_COLD uint8_t read8_polled(uint32_t address)
{
    uint8_t v = read8_value(address);
    observe(address, ACCESS_R8, v);
    return v;
}

// m68k_write16 and m68k_write32.
template <typename T>
inline void write_wide(uint32_t address, T value)
{
    // Writes leave the spin and mailbox memories alone, so reads of one address still count as
    // consecutive with writes between them.
    address = access_open(address, 1, WRITE_KIND<T>);
    bus_access.tally += 10;
    if (!budget_check_skipped()) [[unlikely]]
        return write_from_budget(address, value);
    // Work RAM takes the value whatever the battery RAM window covers.
    if (address - 0xFF0000 > WORK_RAM_SIZE - sizeof(T)) [[unlikely]]
        return write_to_bus(address, value);
    T be;
    if constexpr (sizeof(T) == 2)
        be = __builtin_bswap16(value);
    else
        be = __builtin_bswap32(value);
    std::memcpy(work_ram + (address & 0xFFFF), &be, sizeof(T));
    if (bus_access_observer) [[unlikely]]
        write_observed(address, WRITE_KIND<T>, value);
}

} // namespace

// Counts towards the same limit as the accessors but makes no ring entry and adds nothing to the
// tally.
void bus_access_watchdog(uint32_t address, int is_write)
{
    if (++bus_access.watchdog >= BUS_WATCHDOG_LIMIT)
        watchdog_expired(address, is_write);
}

uint8_t m68k_read8(uint32_t address)
{
    address = access_open(address, 0, ACCESS_R8);
    if (address - MAILBOX_A <= Z80_BUSREQ - MAILBOX_A) [[unlikely]]
        return read8_polled(address);
    // An ordinary byte read ends a run of mailbox polls; word and long reads don't.
    bus_access.mailbox_address = 0;
    bus_access.mailbox_count = 0;
    bus_access.tally += 10;
    if (!budget_check_skipped()) [[unlikely]]
        return read_from_budget<uint8_t>(address);
    uint8_t v;
    if (!byte_in_place(address, v)) [[unlikely]]
        return read_from_bus<uint8_t>(address);
    if (bus_access_observer) [[unlikely]]
        return observed(address, ACCESS_R8, v);
    return v;
}

uint16_t m68k_read16(uint32_t address)
{
    // The spin test has to precede the tally, since read_from_spin adds its own 10 and the access
    // would otherwise be charged twice.
    address = access_open(address, 0, ACCESS_R16);
    if (address == Z80_BUSREQ) [[unlikely]]
        return read16_busreq();
    if (!spin_read_counted(address)) [[unlikely]]
        return read_from_spin<uint16_t>(address);
    bus_access.tally += 10;
    if (!budget_check_skipped()) [[unlikely]]
        return read_from_budget<uint16_t>(address);
    uint16_t v;
    if (!word_in_place(address, v)) [[unlikely]]
        return read_from_bus<uint16_t>(address);
    if (bus_access_observer) [[unlikely]]
        return observed(address, ACCESS_R16, v);
    return v;
}

// A long is one access: one ring entry, one watchdog count, 10 on the tally. It shares the spin
// memory with m68k_read16, so mixed word and long reads of one address add up to the same 257.
uint32_t m68k_read32(uint32_t address)
{
    address = access_open(address, 0, ACCESS_R32);
    if (!spin_read_counted(address)) [[unlikely]]
        return read_from_spin<uint32_t>(address);
    bus_access.tally += 10;
    if (!budget_check_skipped()) [[unlikely]]
        return read_from_budget<uint32_t>(address);
    uint32_t v;
    if (!long_in_place(address, v)) [[unlikely]]
        return read_from_bus<uint32_t>(address);
    if (bus_access_observer) [[unlikely]]
        return observed(address, ACCESS_R32, v);
    return v;
}

void m68k_write8(uint32_t address, uint8_t value)
{
    address = access_open(address, 1, ACCESS_W8);
    bus_access.tally += 10;
    if (!budget_check_skipped()) [[unlikely]]
        return write_from_budget(address, value);
    if (address < 0xFF0000) [[unlikely]]
        return write_to_bus(address, value);
    // Stored directly even where the battery RAM window lies over work RAM; the window answers
    // reads only.
    work_ram[address & 0xFFFF] = value;
    if (bus_access_observer) [[unlikely]]
        write_observed(address, ACCESS_W8, value);
}

void m68k_write16(uint32_t address, uint16_t value) { write_wide(address, value); }

void m68k_write32(uint32_t address, uint32_t value) { write_wide(address, value); }

uint8_t m68k_peek8(uint32_t address)
{
    address &= 0xFFFFFF;
    BusState& bus = machine.bus;
    if (address >= 0xA00000 && address <= 0xA01FFF)
        return bus.z80_ram[address & 0x1FFF];
    // The window's first address maps to sram[0], so with a start of 0x200000 the byte at 0x200003
    // is sram[3].
    if (sram_window_hit(bus, address))
        return bus.sram[address - bus.sram_start];
    return byte_of(machine_peek16(bus, address & ~1u), address);
}

uint32_t m68k_peek32(uint32_t address)
{
    address &= 0xFFFFFF;
    uint32_t hi = machine_peek16(machine.bus, address);
    uint32_t lo = machine_peek16(machine.bus, (address + 2) & 0xFFFFFF);
    return (hi << 16) | lo;
}

// Work RAM and Z80 RAM are stored to directly; other addresses take the same machine_write8 route
// as m68k_write8.
void m68k_poke8(uint32_t address, uint8_t value)
{
    address &= 0xFFFFFF;
    if (address >= 0xFF0000)
        work_ram[address & 0xFFFF] = value;
    else if (address >= 0xA00000 && address <= 0xA01FFF)
        machine.bus.z80_ram[address & 0x1FFF] = value;
    else
        machine_write8(machine.bus, address, value);
}

void m68k_poke16(uint32_t address, uint16_t value)
{
    address &= 0xFFFFFF;
    if (address >= 0xFF0000) {
        work_ram[address & 0xFFFF] = static_cast<uint8_t>(value >> 8);
        work_ram[(address + 1) & 0xFFFF] = static_cast<uint8_t>(value);
    } else if (address >= 0xA00000 && address <= 0xA01FFF) {
        // Z80 RAM takes only the high byte of a word: 0xABCD at 0xA00010 stores 0xAB there and
        // leaves the next byte as it was.
        machine.bus.z80_ram[address & 0x1FFF] = static_cast<uint8_t>(value >> 8);
    } else {
        machine_write16(machine.bus, address, value);
    }
}

void bus_ring_dump()
{
    // Indexed by BusAccessKind, so the order must match the enum.
    static const char* const names[6] = {"R8", "R16", "R32", "W8", "W16", "W32"};
    const BusAccessRing& r = bus_access.ring;
    uint32_t n = r.total < 64 ? static_cast<uint32_t>(r.total) : 64;
    std::fprintf(stderr, "\n  Bus ring (last %" PRIu32 " of %" PRIu64 " accesses):\n", n, r.total);
    for (uint32_t i = 0; i < n; ++i) {
        // Walks from the oldest kept entry to the newest. After 100 accesses n is 64 and the walk
        // starts at slot 36, passes 63 and ends at slot 35; after 3 it covers slots 0 to 2.
        const BusAccessEntry& e = r.entries[(r.counter - n + i) & 63];
        std::fprintf(stderr, "    [%2" PRIu32 "] %s $%06" PRIX32 "\n", i, e.kind <= 5 ? names[e.kind] : "??", e.address);
    }
}

// Zeroes the ring, watchdog, spin and mailbox memories and the tally together. The observer is a
// separate variable and stays installed.
void bus_access_reset() { std::memset(&bus_access, 0, sizeof bus_access); }
