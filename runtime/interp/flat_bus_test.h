#pragma once
// A flat 16 MB big-endian test memory as an interpreter bus policy; it remembers the bytes it
// wrote so that a test can check and undo them.
#include <cstdint>
#include <vector>

struct FlatMemory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x1000000, 0);
    std::vector<uint32_t> written;
    bool track = false;
};
extern FlatMemory flat_memory_block;
inline FlatMemory& flat_memory() { return flat_memory_block; }

struct FlatBus {
    static uint8_t* mem() { return flat_memory_block.bytes.data(); }
    static uint8_t at(uint32_t a) { return mem()[a & 0xFFFFFF]; }
    static void put(uint32_t a, uint8_t v)
    {
        FlatMemory& m = flat_memory();
        m.bytes[a & 0xFFFFFF] = v;
        if (m.track)
            m.written.push_back(a & 0xFFFFFF);
    }
    static uint8_t read8(uint32_t a) { return at(a); }
    static uint16_t read16(uint32_t a) { return static_cast<uint16_t>((at(a) << 8) | at(a + 1)); }
    static uint32_t read32(uint32_t a) { return (static_cast<uint32_t>(read16(a)) << 16) | read16(a + 2); }
    static void write8(uint32_t a, uint8_t v) { put(a, v); }
    static void write16(uint32_t a, uint16_t v)
    {
        put(a, static_cast<uint8_t>(v >> 8));
        put(a + 1, static_cast<uint8_t>(v));
    }
    static void write32(uint32_t a, uint32_t v)
    {
        write16(a, static_cast<uint16_t>(v >> 16));
        write16(a + 2, static_cast<uint16_t>(v));
    }
    static uint16_t fetch16(uint32_t a) { return read16(a); }
    static uint16_t peek16(uint32_t a) { return read16(a); }
    static void sr_written() { ++sr_writes; }
    static inline uint64_t sr_writes = 0;
    static constexpr bool check_pc_range = false;
};

// The same memory with the machine's PC range checks, for the run-loop tests.
struct FlatBusChecked : FlatBus {
    static constexpr bool check_pc_range = true;
};

// interp_step and interp_decode on the flat memory. Compiled once, in flat_bus_test.cpp: the
// interpreter's handlers instantiated for a bus policy are most of a translation unit's cost.
int flat_bus_step();
struct DecodedInsn;
void flat_bus_decode(uint32_t pc, DecodedInsn& record);
