#include "persist/sram/sram.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "persist/replay/feedback_replay.h"
#include "persist/state/user_folder.h"
#include "persist/writer/async_writer.h"
#include "persist/writer/write_notice.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "platform/write_seam.h"
#include "runtime/machine/machine_state.h"

SramAutosaveState sram_state;

namespace {

constexpr uint64_t FNV_BASIS = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

// The battery RAM bytes the file mirrors; size 0 when the cartridge has none.
uint64_t battery_size()
{
    const BusState& bus = machine.bus;
    if (!bus.sram_present || bus.sram_size > sizeof bus.sram)
        return 0;
    return bus.sram_size;
}

const uint8_t* battery() { return machine.bus.sram; }

uint64_t fnv1a(const uint8_t* p, uint64_t n)
{
    uint64_t h = FNV_BASIS;
    for (uint64_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

// The file holds these bytes now, as loaded or written.
void note_file_holds(const uint8_t* bytes, uint64_t size)
{
    sram_state.file_known = true;
    sram_state.file_hash = fnv1a(bytes, size);
}

// Whether the file, read back now, holds the contents last known to be in it.
bool file_holds_known()
{
    if (!sram_state.file_known)
        return false;
    std::FILE* f = open_regular_file(sram_state.path);
    if (!f)
        return false;
    const uint64_t size = battery_size();
    struct stat st {};
    bool same = ::fstat(::fileno(f), &st) == 0 && static_cast<uint64_t>(st.st_size) == size;
    if (same) {
        std::vector<uint8_t> bytes(size);
        int error = 0;
        same = seam_fread(bytes.data(), size, f, &error) == size && error == 0 &&
               fnv1a(bytes.data(), size) == sram_state.file_hash;
    }
    std::fclose(f);
    return same;
}

// The feedback replay's "P" line for every battery RAM write.
void replay_note_sram_written() { replay_note_sram_flush(); }

// errno of the latest write that put the file in place but could not sync its folder; 0 after a
// synced one. Set by the write (on the writer's thread), read when it is collected.
std::atomic<int> unsynced_error{0};

// The battery RAM writer's write: true when the file holds the bytes, synced or not.
bool write_battery_file(const std::string& path, const void* data, size_t size)
{
    const FileReplaceResult result = file_replace_atomic_result(path, data, size);
    unsynced_error.store(result == FileReplaceResult::unsynced ? (errno != 0 ? errno : EIO) : 0);
    return result != FileReplaceResult::failed;
}

// A failed write (errno `error`) starts or continues a failure streak: only the first failure
// prints its line, and the next attempt waits SRAM_RETRY_TICKS.
void note_failure(bool asynchronous, int error)
{
    sram_state.last_error = error != 0 ? error : EIO;
    if (!sram_state.failing) {
        const std::string gone = user_folder_gone_reason();
        const char* why = gone.empty() ? std::strerror(sram_state.last_error) : gone.c_str();
        const bool kept = file_replace_previous_kept(sram_state.path);
        const std::string path = held_folder_shown(sram_state.path);
        if (asynchronous)
            std::fprintf(stderr, "[SRAM] atomic flush failed (%s); %sretry pending: %s\n", why,
                         kept ? "previous save retained, " : "", path.c_str());
        else
            std::fprintf(stderr, "[SRAM] atomic flush failed (%s)%s: %s\n", why, kept ? "; previous save retained" : "",
                         path.c_str());
        write_notice_failed(WriteKind::battery_ram, path, why);
    }
    sram_state.failing = true;
    sram_state.retry_tick = sram_state.tick + SRAM_RETRY_TICKS;
}

void note_flushed(uint64_t size)
{
    sram_state.failing = false;
    write_notice_succeeded(WriteKind::battery_ram);
    replay_note_sram_written();
    const int unsynced = unsynced_error.exchange(0);
    sram_state.sync_pending = unsynced != 0;
    const std::string path = held_folder_shown(sram_state.path);
    if (unsynced)
        std::fprintf(stderr, "[SRAM] flushed %" PRIu64 " bytes to %s%s\n", size, path.c_str(),
                     file_replace_unsynced_text(unsynced).c_str());
    else
        std::fprintf(stderr, "[SRAM] flushed %" PRIu64 " bytes to %s\n", size, path.c_str());
}

} // namespace

bool sram_replay_playback() { return replay_playback_active(); }
bool sram_replay_recording() { return replay_recording(); }

std::string sram_file_path(const std::string& user_prefix, const std::string& image_path)
{
    const size_t cut = image_path.find_last_of("/\\");
    std::string base = cut == std::string::npos ? image_path : image_path.substr(cut + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.resize(dot);
    return user_prefix + base + ".srm";
}

uint64_t sram_hash() { return fnv1a(battery(), battery_size()); }

int sram_writer_destroy()
{
    AsyncFileWriter* w = sram_state.writer;
    if (!w)
        return 1;
    const int result = async_writer_destroy(w);
    sram_state.writer = nullptr;
    return result;
}

void sram_writer_create()
{
    sram_writer_destroy();
    const uint64_t size = battery_size();
    if (sram_state.path.empty() || size == 0)
        return;
    sram_state.writer = async_writer_create(sram_state.path, size, write_battery_file, sram_flush_done, 0, battery());
}

void sram_flush_done(const std::string&, const uint8_t* written, uint64_t size, uintptr_t)
{
    sram_state.in_flight = false;
    sram_state.dirty = battery_size() != size || std::memcmp(battery(), written, size) != 0;
    note_file_holds(written, size);
    note_flushed(size);
}

void sram_async_poll()
{
    AsyncFileWriter* w = sram_state.writer;
    if (!w || !sram_state.in_flight)
        return;
    async_writer_wait(w);
    if (async_writer_collect(w))
        return;
    const int error = w->error;
    sram_writer_destroy();
    sram_state.dirty = true;
    sram_state.in_flight = false;
    note_failure(true, error);
}

bool sram_flush_sync()
{
    if (sram_replay_playback())
        return false;
    sram_async_poll();
    if (!sram_state.file_ready)
        return false;
    const uint64_t size = battery_size();
    user_folder_watch();
    errno = 0;
    if (!write_battery_file(sram_state.path, battery(), size)) {
        note_failure(false, errno);
        return false;
    }
    sram_state.dirty = false;
    note_file_holds(battery(), size);
    sram_writer_create();
    note_flushed(size);
    return true;
}

bool sram_load(const std::string& image_path, const std::string& user_prefix)
{
    const uint64_t size = battery_size();
    if (size == 0)
        return true;
    sram_state.file_ready = true;
    sram_state.file_known = false;
    sram_state.path = sram_file_path(user_prefix, image_path);
    const char* path = sram_state.path.c_str();

    // What a write killed before its rename left behind.
    file_replace_remove_stale(sram_state.path);
    std::string why;
    OpenFailure failure;
    std::FILE* f = open_regular_file(sram_state.path, &why, &failure);
    if (!f && !failure.missing()) {
        // A folder, a FIFO or a file that cannot be read in the file's place: never waited on,
        // and every write of the run would be lost, so the run does not start. A file that cannot
        // be opened may hold the campaign's saves: it is said as one that cannot be read.
        if (failure.not_a_file())
            std::fprintf(stderr,
                         "[SRAM] refused %s: it %s, not a battery RAM file; no campaign save could be kept there\n",
                         path, why.c_str());
        else
            std::fprintf(stderr,
                         "[SRAM] refused %s: it cannot be read (%s); it is left as it is and no campaign save could "
                         "be kept there\n",
                         path, why.c_str());
        sram_state.file_ready = false;
        return false;
    } else if (f) {
        struct stat st {};
        const int64_t file_size = ::fstat(::fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
        bool damaged = false;
        if (file_size >= 0 && static_cast<uint64_t>(file_size) == size) {
            // Read into a copy first, so a file that shrinks under us leaves the buffer as reset.
            std::vector<uint8_t> bytes(size);
            int read_error = 0;
            const size_t got = seam_fread(bytes.data(), size, f, &read_error);
            if (read_error != 0) {
                // Not a file cut short: what it holds is unknown, and a write would replace it.
                std::fclose(f);
                std::fprintf(stderr,
                             "[SRAM] refused %s: it cannot be read (%s); it is left as it is and no campaign save "
                             "could be kept there\n",
                             path, std::strerror(read_error));
                sram_state.file_ready = false;
                return false;
            }
            if (got == size) {
                std::memcpy(machine.bus.sram, bytes.data(), size);
                note_file_holds(bytes.data(), size);
            }
            sram_state.loaded_at_start = got == size;
            damaged = got != size;
            std::fprintf(stderr, "[SRAM] loaded %" PRIu64 "/%" PRIu64 " bytes from %s\n", static_cast<uint64_t>(got),
                         size, path);
        } else {
            damaged = file_size >= 0;
            if (!damaged || sram_replay_playback())
                std::fprintf(stderr,
                             "[SRAM] IGNORING %s \u2014 file %" PRId64 " B != cart SRAM %" PRIu64
                             " B (truncated/oversized/foreign); starting fresh\n",
                             path, file_size, size);
        }
        std::fclose(f);
        // A file that is not whole is the player's only copy of older saves: it is kept under
        // another name before the first battery RAM write could replace it.
        if (damaged && !sram_replay_playback()) {
            std::string aside;
            errno = 0;
            const FileReplaceResult moved = file_move_aside(sram_state.path, "damaged", &aside);
            // A move whose folder could not be synced has happened all the same: the file is aside
            // and the battery RAM is written as usual.
            if (moved != FileReplaceResult::failed) {
                const std::string unsynced =
                    moved == FileReplaceResult::unsynced ? file_replace_unsynced_text(errno) : std::string();
                std::fprintf(stderr,
                             "[SRAM] IGNORING %s \u2014 file %" PRId64 " B != cart SRAM %" PRIu64
                             " B (truncated/oversized/foreign); kept it as %s%s; starting fresh\n",
                             path, file_size, size, aside.c_str(), unsynced.c_str());
            } else {
                std::fprintf(stderr,
                             "[SRAM] IGNORING %s \u2014 file %" PRId64 " B != cart SRAM %" PRIu64
                             " B and it could not be kept aside (%s); battery RAM is not saved this run\n",
                             path, file_size, size, std::strerror(errno));
                sram_state.file_ready = false;
            }
        }
    } else {
        std::fprintf(stderr, "[SRAM] no save file yet (%s) \u2014 starting fresh\n", path);
    }

    // On feedback-replay playback the report's start-up battery RAM replaces the buffer.
    if (sram_replay_playback()) {
        bool loaded = false;
        if (!replay_read_startup_sram(machine.bus.sram, size, &loaded)) {
            std::fprintf(stderr, "[feedback-replay] invalid startup SRAM attachment\n");
            std::exit(2);
        }
        sram_state.loaded_at_start = loaded;
    }
    if (!sram_replay_playback() && !sram_state.has_startup_copy) {
        try {
            sram_state.startup_copy.assign(battery(), battery() + size);
            sram_state.has_startup_copy = true;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "[feedback-replay] cannot preserve startup SRAM; recording disabled\n");
        }
    }
    sram_state.last_hash = sram_hash();
    bus_sram_written = false;
    sram_state.dirty = false;
    sram_writer_create();
    return true;
}

void sram_frame_begin() { sram_async_poll(); }

void sram_frame_end(uint64_t tick)
{
    if (sram_replay_playback() || !sram_state.file_ready)
        return;
    sram_state.tick = tick;
    // Without a write since the last check the contents, and so their hash, are as they were.
    if (bus_sram_written) {
        bus_sram_written = false;
        const uint64_t h = sram_hash();
        if (h != sram_state.last_hash) {
            sram_state.last_hash = h;
            sram_state.change_tick = tick;
            sram_state.dirty = true;
        }
    }
    if (!sram_state.dirty)
        return;
    if (tick - sram_state.change_tick < SRAM_QUIET_TICKS)
        return;
    if (sram_state.failing && tick < sram_state.retry_tick)
        return;
    if (!sram_state.writer) {
        sram_flush_sync();
        return;
    }
    user_folder_watch();
    sram_state.in_flight = true;
    if (async_writer_submit(sram_state.writer, battery()) < 0)
        sram_async_poll();
}

bool sram_shutdown(bool rehash)
{
    sram_async_poll();
    if (rehash && sram_state.file_ready && sram_hash() != sram_state.last_hash)
        sram_state.dirty = true;
    if (sram_state.dirty) {
        sram_state.failing = false; // the last write reports its own failure
        sram_flush_sync();
    }
    sram_writer_destroy();
    // The file holds the battery RAM, but the folder has not reached the disk since it was put there.
    if (sram_state.sync_pending && !sram_state.dirty && !sram_replay_playback()) {
        errno = 0;
        if (file_replace_sync_folder(sram_state.path)) {
            sram_state.sync_pending = false;
            std::fprintf(stderr, "[SRAM] folder of %s synced\n", held_folder_shown(sram_state.path).c_str());
        } else {
            std::fprintf(stderr, "[SRAM] the folder of %s could not be synced (%s): the last write may not survive a power loss\n",
                         held_folder_shown(sram_state.path).c_str(), std::strerror(errno != 0 ? errno : EIO));
        }
    }
    sram_state.unsaved_at_exit = sram_state.file_ready && sram_state.dirty && !sram_replay_playback();
    return !sram_state.unsaved_at_exit;
}

std::string sram_unsaved_message()
{
    if (!sram_state.unsaved_at_exit)
        return {};
    const std::string gone = user_folder_gone_reason();
    return "[SRAM] the battery RAM could not be written to " + held_folder_shown(sram_state.path) + " (" +
           (gone.empty() ? std::strerror(sram_state.last_error != 0 ? sram_state.last_error : EIO) : gone) +
           "): the campaigns saved in this run since its last successful write are lost\n";
}

std::string sram_kept_message()
{
    if (!sram_state.unsaved_at_exit)
        return {};
    const std::string lead = "[SRAM] kept: ";
    if (const std::string gone = user_folder_gone_reason(); !gone.empty())
        return lead + "No battery save of this game is kept: " + gone + ".\n";
    const std::string place = held_folder_shown(sram_state.path);
    if (file_holds_known())
        return lead + "The battery save written last is kept in " + place + ".\n";
    struct stat st {};
    if (!sram_state.file_known && held_lstat(sram_state.path, &st) != 0 && errno == ENOENT)
        return lead + "No battery save of this game is kept: none was ever written.\n";
    return lead + "No battery save of this game is known to be kept: " + place + " does not hold the one written last.\n";
}

void sram_reset_state()
{
    sram_writer_destroy();
    sram_state = SramAutosaveState{};
    unsynced_error.store(0);
}
