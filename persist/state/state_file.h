#pragma once
// Save-state files "GROWNS3": the machine at one moment, kept on disk.
#include <cstddef>
#include <cstdint>
#include <string>

struct OpenFailure;

constexpr char STATE_FILE_MAGIC[8] = {'G', 'R', 'O', 'W', 'N', 'S', '3', '\0'};

// Writes the file through an atomic replacement: a failed save keeps the previous file.
int state_save(const std::string& path);
// Loads a file; on any failure the machine is as before the call.
int state_load(const std::string& path);
// The short reason of the last refused load (for the state menu's status line), empty after a
// load that succeeded.
const std::string& state_load_refusal();
// True when a failed open of a save-state file found nothing at its path (no file, or a path
// through a non-folder): a load calls it missing and the slot is empty. Anything else that
// keeps it from being opened is a file there that a load refuses.
bool state_open_found_nothing(const OpenFailure& failure);
// The reason a load of the file would be refused, as far as that is known without loading it
// (framing, seal, build, run mode, session), or empty. Changes nothing.
std::string state_probe(const std::string& path);

// Called after a successful load. Seams: the rewind history, the audio output and the feedback
// replay install theirs (rewind_reset, audio_reset, replay_attach_loaded_state).
struct StateLoadHooks {
    void (*rewind_reset)() = nullptr;
    void (*audio_reset)() = nullptr;
    // The file's bytes as they were loaded.
    void (*replay_attach_loaded_state)(const uint8_t* bytes, size_t size) = nullptr;
};
extern StateLoadHooks state_load_hooks;

// Called after a successful save: the feedback replay notes it, so a playback repeats the save
// and a later load of the same file can resume.
struct StateSaveHooks {
    void (*replay_note_saved_state)() = nullptr;
};
extern StateSaveHooks state_save_hooks;

// The port layer's record of its own native frames on the game fiber (the restart point),
// carried beside "exec" so that a later process resumes with the same frames armed. The same
// conventions as a snapshot section: save with no buffer gives the size. Seam: the runner
// installs the port's; without them the record is empty and only an empty one loads.
struct StateNativeHooks {
    size_t (*port_save)(void* buffer, size_t capacity) = nullptr;
    bool (*port_load)(const void* payload, size_t length) = nullptr;
};
extern StateNativeHooks state_native_hooks;

// Removes what a save killed before its rename left in the user folder: the stale temporary
// files of the nine slot files, their pictures (".thumb") and the installation key. The runner
// calls it at start.
void state_files_remove_stale();

// Snapshots kept for the save states written in this session, keyed by the file's contents
// (tests).
void state_session_forget();
