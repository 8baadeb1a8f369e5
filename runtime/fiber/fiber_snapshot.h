#pragma once
// The snapshot section "exec": the dispatch-frame chain head and the suspended game fiber's
// context and used stack. Valid only inside the process (and for the game fiber) that made it.
#include <cstddef>
#include <cstdint>

constexpr uint32_t FIBER_BLOB_MAGIC = 0x46534E50; // "PNSF"
constexpr uint32_t FIBER_BLOB_VERSION = 1;
constexpr uint64_t FIBER_CONTEXT_SIZE = 272;
constexpr size_t FIBER_BLOB_HEADER = 48;

size_t fiber_snapshot_bound();
size_t fiber_snapshot_save(void* buffer, size_t capacity);
bool fiber_snapshot_load(const void* buffer, size_t length);
