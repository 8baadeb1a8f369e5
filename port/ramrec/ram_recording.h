#pragma once
// Developer aid: writes the 64 KB work RAM to the file named by KV_RAMLOG every few V-blanks,
// as a full copy or as the bytes changed since the previous record, tagged with a phase the
// developer sets with the number keys 0-3.
//
// File: "KVRAMLG1", then records. Record header (big-endian): u32 V-blank count since the
// start, u8 phase, u8 1 = changes / 0 = full copy, u16 0, u32 count (65,536 for a full copy).
// A full copy is followed by the RAM in 68000 byte order, a change record by count entries
// {u16 offset, u8 new value} in increasing offset order.
#include <cstdint>

constexpr uint32_t RAM_RECORDING_DEFAULT_EVERY = 8;
// Past this many changes a full copy is smaller than the change list.
constexpr uint32_t RAM_RECORDING_MAX_CHANGES = 21845;

// Phases and their names: 0 "other", 1 "own turn", 2 "enemy turn", 3 "battle".
const char* ram_recording_phase_name(uint32_t phase);

// Once per V-blank. The first call reads KV_RAMLOG and KV_RAMLOG_EVERY and opens the file.
void ram_recording_tick();
// Writes one record (a full copy when `full`) and remembers the RAM as written.
void ram_recording_write(bool full);

// For tests and diagnostics.
bool ram_recording_active();
uint32_t ram_recording_interval();
uint32_t ram_recording_phase();
// Closes the file and forgets all state (tests).
void ram_recording_reset();
