#pragma once
// The machine block in save-state files and as the snapshot section "machine".
#include <cstddef>
#include <cstdio>

constexpr size_t MACHINE_SECTION_SIZE = 0x22200;

// Save-file form: the block with host pointers written as zeros, then the frame counter (u64).
bool vdp_save_file(FILE* f);
// Reads the whole block into a staging buffer first: a short read leaves the machine as it was.
bool vdp_load_file(FILE* f);

// Section form: null buffer -> the size needed; capacity too small -> 0.
size_t machine_snapshot_save(void* buffer, size_t capacity);
bool machine_snapshot_load(const void* buffer, size_t length);

struct MachineState;
// Fields that later index tables or count must lie in their ranges (a loaded block is outside input).
bool machine_block_valid(const MachineState& m);

// Abandons the open HD frame job (runtime/hd/hd_job.h).
void hd_job_drop();
