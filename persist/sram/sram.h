#pragma once
// The cartridge's battery RAM kept in a .srm file in the user folder: loaded once at start-up,
// written back atomically once it has stopped changing, and a last time at exit.
//
// The host's frame loop drives it:
//   start-up:        sram_load(image path, user folder prefix) after the machine reset
//   every pass:      sram_frame_begin() before the tick, sram_frame_end(tick count) after it
//                    (skipped under a benchmark run)
//   exit:            sram_shutdown(rehash)
#include <cstdint>
#include <string>
#include <vector>

struct AsyncFileWriter;

// Ticks without a change before the battery RAM is written.
constexpr uint64_t SRAM_QUIET_TICKS = 30;
// After a failed write the next one waits this many ticks (about a second).
constexpr uint64_t SRAM_RETRY_TICKS = 60;
// The runner's exit code for a run that ended with battery RAM it could not write.
constexpr int SRAM_UNSAVED_EXIT_CODE = 4;

struct SramAutosaveState {
    bool file_ready = false;    // the cartridge has battery RAM and the path is set
    uint64_t last_hash = 0;     // sram_hash() when a change was last seen
    uint64_t change_tick = 0;   // tick count of that change
    bool dirty = false;         // the battery RAM differs from the file
    bool in_flight = false;     // an asynchronous write is submitted and not collected
    AsyncFileWriter* writer = nullptr;
    bool loaded_at_start = false;
    bool has_startup_copy = false;
    std::vector<uint8_t> startup_copy; // the battery RAM as loaded, for the feedback replay
    std::string path;           // the .srm file
    // Failure streak: one message per streak, and no new attempt before retry_tick.
    bool failing = false;
    uint64_t retry_tick = 0;
    uint64_t tick = 0;          // tick count of the latest check
    int last_error = 0;         // errno of the latest failed write
    bool unsaved_at_exit = false; // sram_shutdown could not write what the file lacked
    bool sync_pending = false;  // the latest write is in the file, but its folder's sync failed
    // The contents the file last held as this run knows them: loaded from it or written to it.
    bool file_known = false;
    uint64_t file_hash = 0;     // their FNV-1a 64
};

extern SramAutosaveState sram_state;

// The .srm path: the image's final component (after the last '/' or '\'), cut at its last dot,
// with ".srm", after the user folder prefix.
std::string sram_file_path(const std::string& user_prefix, const std::string& image_path);

// Start-up: nothing without battery RAM; else reads the file when its size matches, seeds the
// hash and makes the writer. False, with a message, when something that is not a readable
// regular file has the file's name: no write could keep the battery RAM there.
bool sram_load(const std::string& image_path, const std::string& user_prefix);
// FNV-1a 64 over the battery RAM; the offset basis alone without battery RAM.
uint64_t sram_hash();
// Destroys and re-creates the asynchronous writer (none without a path or battery RAM).
void sram_writer_create();
// The writer's completion on the emulation thread.
void sram_flush_done(const std::string& path, const uint8_t* written, uint64_t size, uintptr_t user);
// Waits for and collects a write in flight; a failure drops the writer and leaves dirty set.
void sram_async_poll();
// Writes the file now on this thread. True when the file holds the battery RAM afterwards.
bool sram_flush_sync();
// Waits for, collects and destroys the writer; the last collect result (1 without a writer).
int sram_writer_destroy();

// Frame loop: before the tick (collects the previous write) and after it (autosave check with
// the host's tick count).
void sram_frame_begin();
void sram_frame_end(uint64_t tick);
// Exit: collects, writes when dirty (with `rehash`, a changed hash counts as dirty first) and
// destroys the writer. False when the file does not hold the battery RAM afterwards.
bool sram_shutdown(bool rehash);
// After a failed sram_shutdown, the line the run ends with: the file and the system's reason;
// "" otherwise.
std::string sram_unsaved_message();
// The line said after it, "[SRAM] kept: " and a sentence on what became of the campaign's save:
// the file still holds what this run last loaded from it or wrote to it (read back through the
// held folder), none was ever there, the user folder was deleted, or the file is not known to
// hold it. "" when nothing is unsaved.
std::string sram_kept_message();
// Forgets everything (tests, and a host that loads another image).
void sram_reset_state();

// The feedback replay's state: playing a report back, or recording one.
bool sram_replay_playback();
bool sram_replay_recording();
