#pragma once
// Rewind: after each presented frame the host hands the picture over; a 128 x 90 thumbnail of
// it is kept, and every interval-th frame a machine snapshot goes into a keyed snapshot ring
// with that thumbnail. The history is bounded by its depth and by a 128 MiB budget.
#include <cstdint>

#include "persist/rewind/snapshot_ring.h"

constexpr int REWIND_THUMB_W = 128;
constexpr int REWIND_THUMB_H = 90;
constexpr uint64_t REWIND_BUDGET_BYTES = 128ull << 20;
constexpr int REWIND_DEPTH_MIN = 4, REWIND_DEPTH_MAX = 240;
constexpr int REWIND_INTERVAL_MIN = 1, REWIND_INTERVAL_MAX = 60;

struct RewindEntry {
    uint32_t key; // the capture's key in the ring
    uint32_t thumbnail[REWIND_THUMB_W * REWIND_THUMB_H]; // 0xAARRGGBB, rows top to bottom
    uint8_t* presentation; // a presentation copy; always none in this system
    uint64_t presentation_size;
    uint64_t snapshot_size;
};
static_assert(sizeof(RewindEntry) == 46112, "the budget counts entries at this size");

struct RewindHistory {
    SnapshotRing* ring = nullptr; // none: rewind is off
    RewindEntry* entries = nullptr;
    int depth = 0;
    int interval = 0;
    int write_index = 0; // the position the next capture takes
    int count = 0;       // captures held
    uint32_t serial = 0; // key of the newest capture
    int frames_since = 0;
    uint64_t retained_bytes = 0; // held snapshot and presentation-copy bytes
    uint32_t thumbnail[REWIND_THUMB_W * REWIND_THUMB_H] = {}; // of the latest presented frame
    // Seam for the state menus: non-zero while one is open; captures then stop.
    int menu_mode = 0;
};

extern RewindHistory rewind_history;

struct RewindConfig {
    bool enabled;
    int depth;
    int interval;
};

using RewindEnvLookup = const char* (*)(const char* name);

// The settings' [rewind] values with TANDREL_REWIND (a value beginning with "0" switches rewind
// off; it never switches it on), TANDREL_REWIND_DEPTH and TANDREL_REWIND_INTERVAL (a non-empty
// decimal value replaces the setting) applied, then depth clamped to 4..240 and interval to 1..60.
// The host passes rewind_process_env; without a lookup only the clamps apply.
RewindConfig rewind_config(int enabled, int depth, int interval, RewindEnvLookup lookup);
// This process's environment (std::getenv).
const char* rewind_process_env(const char* name);

// Start-up, before the frame loop: drops any old history and makes a new one when enabled.
void rewind_setup(const RewindConfig& config);
// After each presented frame (frames skipped by fast-forward are not presented and do not count).
// `pitch` is in pixels.
void rewind_capture(const uint32_t* pixels, int width, int height, int pitch);
// The ring's producer: a "GRB2" checkpoint of the machine into the spare buffer.
bool rewind_snapshot_producer(void* user, uint32_t key, uint8_t** data, uint64_t* capacity, uint64_t* size);
// Restores the capture `steps` back (0 = newest) and discards the newer ones. False leaves the
// history unchanged (the machine is as a refused snapshot restore leaves it).
bool rewind_restore(int steps);
// The capture `steps` back, or none.
const RewindEntry* rewind_entry(int steps);
// After a save-state load: empties the history (the ring stays allocated).
void rewind_reset();
// At exit: frees the history.
void rewind_shutdown();
void rewind_entry_release(RewindEntry& entry);
// Held snapshot bytes plus the entries' bytes.
uint64_t rewind_history_bytes();
