#pragma once
// Section operations of the snapshot rows kept by persistence: "cpu", "ram", "evq", "input",
// "game", and the digest of "machine".
#include <cstddef>
#include <cstdint>

#include "persist/snapshot/rb_state.h"

// The input frame the last tick ran with and the tick counter (written by the frame tick).
struct TickInputRecord {
    uint8_t last_frame[20];
    uint32_t tick_counter;
};
static_assert(sizeof(TickInputRecord) == 24);
extern TickInputRecord tick_input_record;

size_t cpu_section_save(void* buffer, size_t capacity);
bool cpu_section_load(const void* payload, size_t length);
size_t ram_section_save(void* buffer, size_t capacity);
bool ram_section_load(const void* payload, size_t length);
size_t evq_section_save(void* buffer, size_t capacity);
bool evq_section_load(const void* payload, size_t length);
size_t input_section_save(void* buffer, size_t capacity);
bool input_section_load(const void* payload, size_t length);
size_t game_section_save(void* buffer, size_t capacity);
bool game_section_load(const void* payload, size_t length);

// "machine": three slots over the VdpState, BusState and Z80State-with-tail spans.
void machine_section_digest(uint32_t id, const uint8_t* payload, size_t length, SnapshotDigest& record);
