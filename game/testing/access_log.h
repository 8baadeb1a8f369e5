#pragma once
// The guest bench's access log: every bus access in order with its size, direction, value and
// the cycles charged before it, and views of it by device (VDP ports, Z80 RAM and the sound
// request byte, PSG, I/O and control registers).
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/cpu/bus_access.h"

struct Access {
    uint32_t address; // 24 bits
    uint8_t kind;     // BusAccessKind
    uint32_t value;   // read or written (byte, word or long)
    uint32_t cycle;   // cycles charged since the log began, before this access's instruction

    bool write() const { return kind >= ACCESS_W8; }
    unsigned size() const { return 1u << (kind % 3); }
    bool operator==(const Access& o) const
    {
        return address == o.address && kind == o.kind && value == o.value && cycle == o.cycle;
    }
};

// "$00C0DE": `v` in hex with `digits` digits, as the bench's messages write values.
std::string hex_text(uint32_t v, int digits);

// "W16 $C00004 = $8F02 @124"
std::string describe(const Access& a);
void PrintTo(const Access& a, std::ostream* os);

// A word written to one of the VDP's ports; a long write gives two, high word first.
struct PortWord {
    uint32_t address;
    uint16_t value;
    bool operator==(const PortWord& o) const { return address == o.address && value == o.value; }
};
void PrintTo(const PortWord& w, std::ostream* os);

// A byte or word written at an address (Z80 RAM, I/O).
struct ByteWrite {
    uint32_t address;
    uint32_t value;
    bool operator==(const ByteWrite& o) const { return address == o.address && value == o.value; }
};
void PrintTo(const ByteWrite& w, std::ostream* os);

class AccessLog {
public:
    // Starts recording every access (earlier entries are dropped); the cycle column counts from
    // the charge counter as it stands now.
    void begin();
    // Stops recording (the entries stay).
    void end();
    bool recording() const { return recording_; }

    const std::vector<Access>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    const Access& operator[](size_t i) const { return entries_[i]; }

    // Writes to the VDP control port ($C00004/$C00006) and data port ($C00000/$C00002), as
    // words in order; a byte write reaches the port as the byte in both halves.
    std::vector<PortWord> vdp_control_words() const;
    std::vector<PortWord> vdp_data_words() const;
    // Byte writes into Z80 RAM ($A00000-$A01FFF), and the values written to the sound driver's
    // request byte $A01C0A.
    std::vector<ByteWrite> z80_ram_writes() const;
    std::vector<uint8_t> sound_requests() const;
    // Bytes written to the PSG port ($C00011-$C00017, odd addresses).
    std::vector<uint8_t> psg_bytes() const;
    // Writes to the I/O and control registers ($A10000-$A1FFFF: pads, Z80 bus request, reset).
    std::vector<ByteWrite> io_writes() const;

    // The entries from `from` on, one a line, for failure messages (at most `count`).
    std::string dump(size_t from = 0, size_t count = 64) const;

    // Runs after each access recorded, with the access as logged (kept across begin()). It may
    // change memory through the side-effect-free pokes, as another agent would between two
    // instructions: the V-blank service changing a flag that a loop polls.
    void tap(std::function<void(const Access&)> f) { tap_ = std::move(f); }

    // The observer installed while recording (one log records at a time).
    static void observe(uint32_t address, uint8_t kind, uint32_t value);

private:
    std::vector<Access> entries_;
    uint32_t base_ = 0;
    bool recording_ = false;
    std::function<void(const Access&)> tap_;
};
