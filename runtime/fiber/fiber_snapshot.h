#pragma once
// The snapshot section "exec": the dispatch-frame chain head and the suspended game fiber's
// context and used stack. Valid for the game fiber that made it: inside its process, or in a
// later process of the same build while that fiber's block is at its fixed address. Its context
// area is the coroutine record with every host pointer but the saved stack pointer written as zeros.
#include <cstddef>
#include <cstdint>

constexpr uint32_t FIBER_BLOB_MAGIC = 0x46534E50; // "PNSF"
constexpr uint32_t FIBER_BLOB_VERSION = 1;
constexpr uint64_t FIBER_CONTEXT_SIZE = 272;
constexpr size_t FIBER_BLOB_HEADER = 48;

size_t fiber_snapshot_bound();
size_t fiber_snapshot_save(void* buffer, size_t capacity);
bool fiber_snapshot_load(const void* buffer, size_t length);
// Why fiber_snapshot_load would refuse the payload, or null when it loads; reads the payload only.
// Beyond the framing: the saved stack pointer strictly inside the stack, and the frame chain in
// the saved bytes (every frame aligned and whole inside the copied range, each outer frame
// strictly nearer the stack base, at most FIBER_CHAIN_MAX of them, each routine one the dispatch
// table holds) before anything walks it.
const char* fiber_snapshot_refusal(const void* buffer, size_t length);
constexpr size_t FIBER_CHAIN_MAX = 4096;
// The stack bounds that a payload's fiber blob names; false when it has no (well-framed) blob.
bool fiber_snapshot_stack_bounds(const void* buffer, size_t length, uint64_t* begin, uint64_t* end);
