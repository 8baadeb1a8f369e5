#pragma once
// One 64-bit fingerprint of the whole emulated machine, taken between frames.
#include <cstdint>

struct MachineStateHashParts {
    uint64_t part[10]; // CPU registers, CPU timing, work RAM, Z80 core, Z80 RAM, bus, VDP, FM, PSG, queue
};

uint64_t machine_state_hash(MachineStateHashParts* parts = nullptr);
