#pragma once
// Committed fiber stack blocks with a no-access guard region, and the shadow-stack query.
#include <cstddef>
#include <cstdint>

// The system page size (4096 when the system reports 0).
uint64_t platform_page_size();

// Reserves and commits `size` bytes read-write (one anonymous mapping); null on failure, the
// system's reason said on stderr.
void* platform_stack_block_alloc(uint64_t size);
// The same at exactly `address` (page-aligned); null when any of the range is already mapped.
void* platform_stack_block_alloc_at(void* address, uint64_t size);
// Makes [address, address + size) no-access; false on failure.
bool platform_stack_guard(void* address, uint64_t size);
void platform_stack_block_free(void* base, uint64_t size);

// User-mode shadow-stack state of this process: 1 enabled, 0 disabled, -1 the query failed.
int platform_user_shadow_stack_state();
// The same decision from the text of /proc/self/status (the x86_Thread_features line).
int platform_shadow_stack_state_from_status(const char* status_text);
