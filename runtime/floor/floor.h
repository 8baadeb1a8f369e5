#pragma once
// The floor: one interpreted chance for 68000 addresses without a translated routine.
#include <cstdint>
#include <string>

void floor_dispatch_miss(uint32_t miss);
void floor_record_entry(uint32_t address, uint32_t missed);

// Process-wide floor state (read by the closing report; tests reset it).
struct FloorState {
    int policy = -1; // -1 not read yet, 0 off, 1 on
    uint32_t blacklist[2048];
    uint32_t blacklist_count = 0;
    uint32_t reported_first[64];
    uint32_t reported_first_count = 0;
    uint32_t reported_second[64];
    uint32_t reported_second_count = 0;
    uint64_t calls = 0;
    uint64_t unsafe_capsules = 0;
    uint32_t recent[8]; // the last misses handed to the floor, oldest first once full
    uint32_t recent_count = 0;
};
extern FloorState floor_state;

void floor_state_reset();
// The last misses (at most 8), oldest first, as "$00054A $001082" ("none" without any).
std::string floor_recent_misses_text();
