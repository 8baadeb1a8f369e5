#pragma once
// The machine's ten snapshot rows, installed as the table in force at start-up.
#include <cstddef>
#include <cstdint>

#include "persist/snapshot/rb_state.h"

extern const SnapshotSection machine_snapshot_sections[RB_SECTION_COUNT];
// The rows read in place: "cpu", "ram", "machine" and "input".
extern const SnapshotSpans machine_snapshot_spans[RB_SECTION_COUNT];
void rb_state_install_machine_sections();

// "psg": the 48-byte state, u32 phase, u32 c, then c filtered and c raw pending samples.
size_t psg_section_save(void* buffer, size_t capacity);
bool psg_section_load(const void* payload, size_t length);
// "exec" digest: the yield reason, armed flag and start PC, then each dispatch frame's pending
// flag and 24-bit target; never the payload (host addresses and native stack bytes).
void exec_section_digest(uint32_t id, const uint8_t* payload, size_t length, SnapshotDigest& record);
