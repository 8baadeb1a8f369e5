#pragma once
// Evidence files: the 68000 addresses the translated code did not cover, in four sets kept
// across launches of the same build in TOML files in the user folder.
#include <cstddef>
#include <cstdint>
#include <string>

enum EvidenceSet : int { EVIDENCE_DISPATCH_MISS = 0, EVIDENCE_FLOOR_COVERAGE = 1, EVIDENCE_INTERIOR_LABEL = 2,
                         EVIDENCE_UNSAFE_CAPSULE = 3 };
constexpr int EVIDENCE_SETS = 4;

// Once per process: the exit flush registered and the session asked for. Its identity and its
// files (loaded and rewritten) are worked out on a thread of its own once the first frame has been
// shown (evidence_frame of the second frame), and taken by a later evidence_frame or by the final
// flush; addresses recorded in between are kept, with the session's number. The build id's image
// hash is of `image` as it is now (the one evidence_image_hash_start worked out for these bytes).
void evidence_session_begin(const uint8_t* image = nullptr, size_t size = 0);
// Starts the FNV-1a of the cartridge image on a thread of its own, for evidence_session_begin; the
// bytes must not change until that has taken it.
void evidence_image_hash_start(const uint8_t* image, size_t size);
// 1 when the address is new in the set (the zero argument is kept for the callers' form).
int evidence_record_address(int set, uint32_t address, uint32_t zero, const char* note);
// 1 when the address is in the set.
int evidence_set_find(int set, uint32_t address);
void evidence_mark_dirty(int set);
// 1 once the session has begun (its files loaded).
int evidence_recording_on();

// Once a frame, from the frame runner: collects and starts writes, and refreshes the files every
// 600 frames when a minute has passed. `launch_frames` counts this launch's frames.
void evidence_frame(uint64_t launch_frames);
// At exit (also registered with atexit): waits for the writer, writes what is pending or dirty.
void evidence_final_flush();

// Removes the temporaries that writes of the four files in `folder_with_slash` killed before their
// rename left behind (of processes that no longer run). The runner calls it at start.
void evidence_remove_stale(const std::string& folder_with_slash);

// The runner's --fresh-evidence: every file of this build starts afresh (before the session begins).
void evidence_request_fresh();

// FNV-1a of the executable, worked out once, on a thread of its own when
// evidence_build_fingerprint_start ran first (callers wait for it).
void evidence_build_fingerprint_start();
uint32_t evidence_build_fingerprint();
const char* build_stamp_string();
// The build id "exe=%08x rom=%08x".
const std::string& evidence_build_id();
// Letters, digits, '-' and '_' of a tag, at most 63 characters; "game" when nothing is left.
std::string evidence_filter_tag(const std::string& tag);

// Tests: the folder the files go to ("" = beside the runner) and a fresh start of the module.
void evidence_set_folder(const std::string& folder_with_slash);
void evidence_reset_for_tests();
// Entries of a set (tests).
size_t evidence_count(int set);
uint32_t evidence_sessions(int set);
