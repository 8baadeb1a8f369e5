#pragma once
// Restart from the start of a map: the map-start snapshot of the six saved RAM areas, the
// system-menu restart item, and kv-mapstart.bin (one record per battery-RAM save slot).
#include <cstddef>
#include <cstdint>

constexpr size_t MAP_START_SIZE = 11804;
constexpr size_t MAP_START_SLOTS = 3;
constexpr size_t MAP_START_FILE_SIZE = 8 + MAP_START_SLOTS * MAP_START_SIZE; // 35,420
constexpr const char* MAP_START_MAGIC = "KVMAPST1";
constexpr const char* MAP_START_FILE = "kv-mapstart.bin";

// Record offsets.
constexpr size_t MS_VALID = 0;
constexpr size_t MS_MAP = 1;
constexpr size_t MS_IDENTITY = 4;
constexpr size_t MS_IDENTITY_SIZE = 24;
constexpr size_t MS_AREAS = 28;

struct MapStartSnapshot {
    uint8_t bytes[MAP_START_SIZE];
};

struct MapStartState {
    MapStartSnapshot current{};
    MapStartSnapshot records[MAP_START_SLOTS]{};
    bool file_read = false;
    int loading_slot = -1;
    int saving_slot = -1;
    uint32_t restart_offer = 0;
};
extern MapStartState map_start_state;

// The hook cases of the map start, the system menu and the saved-game routines: 2 asks for a
// restart at $0085D4 (A7 already loaded from $FFCDA6), else 0.
uint32_t map_start_hook(uint32_t pc);
// Reads kv-mapstart.bin once. A file with a wrong magic, size or record is refused with a
// message and leaves the records as they were.
void map_start_file_load();
// Writes the magic and the three records through a temporary file; false when it failed.
bool map_start_file_write();
// Removes the temporaries that writes of kv-mapstart.bin killed before their rename left behind
// (of processes that no longer run). The runner calls it at start.
void map_start_file_remove_stale();
// The 24 identity bytes of a save slot, read from battery RAM like game accesses.
void map_start_slot_identity(int slot, uint8_t out[MS_IDENTITY_SIZE]);
// The slot (0-2) whose base is `address`, else -1.
int map_start_slot_of(uint32_t address);
// The image's restart-item text ($102000-$1FFFFF), or 0 when the feature is off.
uint32_t map_start_restart_text();
// True when the current snapshot may be restored now.
bool map_start_usable();

// Forgets every snapshot and record and the file-read flag (tests).
void map_start_reset();
