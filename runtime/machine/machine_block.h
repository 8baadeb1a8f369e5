#pragma once
// The machine block in save-state files and as the snapshot section "machine".
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t MACHINE_SECTION_SIZE = 0x22200;

// Save-file form: the block with host pointers written as zeros, then the frame counter (u64).
bool vdp_save_file(FILE* f);
// Reads the whole block into a staging buffer first: a short read leaves the machine as it was.
bool vdp_load_file(FILE* f);

// Section form: null buffer -> the size needed; capacity too small -> 0.
size_t machine_snapshot_save(void* buffer, size_t capacity);
bool machine_snapshot_load(const void* buffer, size_t length);

// The section's layout, for readers of it in place: the offsets in the block of the host
// pointers it writes as zeros (ascending), and its tail after the block.
constexpr size_t MACHINE_POINTER_COUNT = 10;
extern const size_t machine_pointer_offsets[MACHINE_POINTER_COUNT];
constexpr size_t MACHINE_TAIL_SIZE = 24;
void machine_snapshot_tail(uint8_t* out);

struct MachineState;
// Fields that later index tables or count must lie in their ranges (a loaded block is outside input).
bool machine_block_valid(const MachineState& m);

// Abandons the open HD frame job (runtime/hd/hd_job.h).
void hd_job_drop();
