#pragma once
// Evidence sets the floor records into: 0 dispatch misses, 1 floor coverage, 2 interior-label
// misses, 3 unsafe capsules.
//
// Seam: the persistence layer provides these with files, sessions and an asynchronous writer.
// Until it lands, evidence_seam.cpp keeps the sets in memory and writes nothing.
#include <cstdint>

enum EvidenceSet : int { EVIDENCE_DISPATCH_MISS = 0, EVIDENCE_FLOOR_COVERAGE = 1, EVIDENCE_INTERIOR_LABEL = 2,
                         EVIDENCE_UNSAFE_CAPSULE = 3 };

void evidence_session_begin();
// 1 when the address is new in the set.
int evidence_record_address(int set, uint32_t address, uint32_t zero, const char* note);
// 1 when the address is in the set.
int evidence_set_find(int set, uint32_t address);
void evidence_mark_dirty(int set);
// 1 while evidence recording is on (after evidence_session_begin).
int evidence_recording_on();
