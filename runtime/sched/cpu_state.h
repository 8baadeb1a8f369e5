#pragma once
// The CPU block of save-state files and the snapshot section "sched".
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t CPU_FILE_BLOCK_SIZE = 94;
constexpr size_t SCHED_SECTION_SIZE = 184;

void glue_cpu_state_save_file(FILE* f);
// Reads the block back; short reads are left to the caller, which checks the blocks after it.
void glue_cpu_state_load_file(FILE* f);

size_t sched_snapshot_save(void* buffer, size_t capacity);
bool sched_snapshot_load(const void* buffer, size_t length);

// Fields of the scheduler record kept only to be saved and restored.
struct SchedReserved {
    uint32_t frame_counter_a; // cleared by the presentation at every frame start
    uint8_t byte_a, byte_b;
    uint32_t frame_counter_b; // cleared at every frame end and by restarts
    uint32_t word_56, word_136;
};
extern SchedReserved sched_reserved;
