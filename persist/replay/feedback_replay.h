#pragma once
// The feedback replay: every ordinary run records what fed the emulation and, after each frame,
// hashes of the machine; "--replay-diagnostic" plays such a report back and names the first
// execution and state group that differ.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

constexpr uint32_t REPLAY_RING_BYTES = 1u << 24;
constexpr uint32_t REPLAY_RECORD_HEADER = 28;
constexpr uint64_t REPLAY_TEXT_BUDGET = 0x4000000;
constexpr uint64_t REPLAY_BLOB_MAX = 0x800000;
constexpr uint64_t REPLAY_BLOBS_TOTAL = 0x2000000;
constexpr uint64_t REPLAY_CHECKPOINT_MAX = 0x800000;
constexpr uint64_t REPLAY_K_MAX = 1000000;
constexpr uint64_t REPLAY_CAPTURE_BUDGET = 0x10000000;

enum ReplayRecordKind : uint32_t { REPLAY_OPEN = 0, REPLAY_ATTACH = 1, REPLAY_TEXT = 2, REPLAY_CHECKPOINT = 3, REPLAY_CLOSE = 5 };
enum ReplayRingError : int32_t { REPLAY_ERR_NONE = 0, REPLAY_ERR_FULL = 1, REPLAY_ERR_INVALID = 2, REPLAY_ERR_WRITE = 3 };

// Sizes of the fields of the open record's block.
constexpr size_t REPLAY_OPEN_PATH = 1280, REPLAY_OPEN_HEADER = 512, REPLAY_OPEN_CONFIG = 1200,
                 REPLAY_OPEN_MODS = 16384;

struct ReplayRecordHeader {
    uint32_t kind;
    uint32_t length;
    uint32_t number;
    uint32_t parts[4];
};
static_assert(sizeof(ReplayRecordHeader) == REPLAY_RECORD_HEADER);

// Zeroed bytes from calloc: the zeroed pages the system hands a large block are not touched
// (nor resident) until used.
struct ReplayRingBytes {
    std::unique_ptr<uint8_t, void (*)(void*)> bytes{nullptr, &std::free};
    uint8_t* data() const { return bytes.get(); }
    uint8_t& operator[](size_t i) const { return bytes.get()[i]; }
};

// One producer (the emulation thread), one consumer (the writer thread).
struct ReplayWriterRing {
    std::thread thread;
    std::atomic<int32_t> stop{0};
    std::atomic<int32_t> error{0};
    std::atomic<int32_t> tail{0};
    std::atomic<int32_t> head{0};
    int32_t producer_head = 0;
    ReplayRingBytes ring;
    // The file of a failed write and the system's reason ("<file>: <reason>"); the writer thread
    // sets it once, before it sets the error word to REPLAY_ERR_WRITE.
    std::string write_failure;
};

// The ring's text for an error word ("" for none).
const char* replay_ring_error_text(int32_t error);
// The ring's error text with the failed file and the reason of a write failure:
// "replay file write failed (<file>: <reason>)"; "" for none.
std::string replay_ring_error_message(const ReplayWriterRing* ring);
// A zeroed ring; with `start_thread` its writer thread runs. Null on failure.
ReplayWriterRing* replay_ring_create(bool start_thread);
// Pushes the close record, sets stop, joins the thread and frees the ring; the final error word,
// its message (replay_ring_error_message) in `message`.
int32_t replay_ring_destroy(ReplayWriterRing* ring, std::string* message = nullptr);
bool replay_ring_push(ReplayWriterRing* ring, const ReplayRecordHeader& header, const void* const* parts,
                      size_t part_count);
// The writer thread puts the build fingerprint into an opening header's "BUILD" line.
void replay_header_fill_build(std::string& header);
bool replay_post_open(ReplayWriterRing* ring, const std::string& report, const std::string& header,
                      const std::string& config, const std::string& mods);
// The writer loop; true when the ring's error is set when it ends.
bool replay_writer_thread(ReplayWriterRing* ring);
// Moves the report and its sidecars one generation older (at most two kept); false when a file
// that is not a report sits at one of the names. A kill at any point leaves every generation
// whole (its report and all its sidecars) or absent (no report; sidecars left without their
// report are removed by the next rotation). Only the generations up to the first absent one move:
// a run whose report could not be made does not push the older ones out. Why it failed goes to
// `why` ("<file>: <reason>"); `stopped` is set when the test hook below stopped it.
bool replay_rotate_reports(const std::string& report, std::string* why = nullptr, bool* stopped = nullptr);
// Tests: called before each file operation of the rotation and of the new report's creation; false
// stops it there, as a kill would.
extern bool (*replay_file_step_hook)();

uint32_t replay_fnv1a32(const void* data, size_t size, uint32_t h = 0x811C9DC5u);

// What the runner hands over per execution.
struct ReplayFrameInput {
    uint16_t pad[6];
    uint8_t six_button[2];
    uint32_t present;
};
// The seven display settings of an I line.
struct ReplayDisplay {
    int32_t width, height, mod_widescreen, mod_aspect, widescreen, widescreen_cells, pacing_accurate;
};
// The runner's effective settings for the config sidecar.
struct ReplayConfig {
    int32_t window_scale = 1, linear_filter = 0, widescreen = 0, widescreen_cells = 8, presentation_rate = 60;
    int32_t volume = 100, bypass_filter = 0, mod_widescreen = 0, mod_aspect = 0;
    bool diagnostics_enabled = true;
};
// The display-settings exchange with the runner.
struct ReplayHost {
    void (*read_display)(ReplayDisplay& out) = nullptr;
    void (*apply_display)(const ReplayDisplay& in) = nullptr; // the last five settings
    ReplayConfig config;
};
void replay_set_host(const ReplayHost& host);

std::string replay_config_text(const ReplayConfig& c);

bool replay_restore_mods(const char* report_path);
// Removes the temporaries that writes of the report and of a playback's states in `user_folder`
// (without its closing slash, as replay_begin takes it) killed before their rename left behind
// (of processes that no longer run). The runner calls it at start.
void replay_remove_stale(const std::string& user_folder);
int replay_begin(const std::string& user_folder, const char* report_path, uint32_t image_crc, size_t image_size,
                 const uint8_t* startup_sram, size_t sram_size);
bool replay_record_text(const char* line, size_t length);
bool replay_record_blob(const void* bytes, size_t length);
int replay_frame_inputs(ReplayFrameInput& frame);
void replay_execution_checkpoint();
// A save state was loaded between executions: records "L" and the bytes that were loaded (1 byte
// to 8 MiB) as an attachment.
void replay_attach_loaded_state(const uint8_t* bytes, size_t size);
// A save state was written between executions: records "W", which a playback repeats so that a
// later load of the same file finds the save made in its own session.
void replay_note_saved_state();
void replay_end();
void replay_fail(const char* message);
bool replay_read_startup_sram(uint8_t* buffer, size_t size, bool* loaded_at_start);
// Reads one attachment of the report being played (the caller owns the bytes).
bool replay_read_blob(std::vector<uint8_t>& out);
// Handles the lines up to the next I line: 1 there, 0 when playback is over.
int replay_read_ahead();

// The snapshot code's calls: the number of a snapshot captured now (0 when none is recorded)
// and a restore of one.
uint64_t replay_snapshot_captured();
void replay_snapshot_restored(uint64_t number);
// The battery RAM was written to its file.
void replay_note_sram_flush();

bool replay_recording();
bool replay_playback_active();
bool replay_playback_complete();
bool replay_failed();
uint32_t replay_execution_count();
const std::string& replay_report_path();
