/*
 * Keeps four sets of 24-bit addresses in memory and mirrors each to a TOML file that accumulates
 * over launches of one build. The emulation thread owns the sets. Starting a session goes through
 * a request, a job on its own thread that loads and rewrites the files, and a collecting step that
 * swaps the loaded sets in. Afterwards records mark a set as changed, and write_async formats a
 * snapshot on the emulation thread and hands the text to a worker, so neither thread needs a lock
 * on the sets. evidence_frame drives all of this once a frame, and evidence_final_flush finishes
 * whatever is left at exit.
 */
#include "runtime/evidence/evidence.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/sound/engine_worker.h"

#ifndef KORV_GAME_REVISION
#define KORV_GAME_REVISION "unknown"
#endif
#ifndef KORV_ENGINE_REVISION
#define KORV_ENGINE_REVISION "unknown"
#endif

namespace {

// Goes into each file's "game:" line and is compared on loading. The loader cuts that value at the
// first blank or tab, so the tag itself must contain neither.
constexpr const char* GAME_TAG = "KVS";
constexpr const char* GAME_TITLE = "Korvantis (English)";

// The address has already been cut to 24 bits by insert. Entries are kept in the order they were
// first seen, which is also the order they are written in.
struct Entry {
    uint32_t address;
    std::string comment; // empty: none
};

// One evidence file in memory. The six strings are fixed texts; `slots` is an open-addressing
// index over `entries`, and its size is either zero or a power of two because lookups use size - 1
// as a mask.
struct Set {
    const char* stem;
    const char* kind;
    const char* table;
    const char* key;
    const char* header1;
    const char* header2;
    std::vector<Entry> entries;
    std::vector<int32_t> slots; // 0 empty, else entry index + 1
    // Nonzero while memory holds something the file on disk does not, including after a failed
    // write.
    int dirty = 0;
    // Counts the current session too once it has begun; 0 before that.
    uint32_t sessions = 0;
    // Frames of earlier launches alone. format_set adds the current launch's frames to it, so the
    // total is not counted twice when the file is rewritten.
    uint64_t earlier_frames = 0;
    std::string first_updated;
    // Goes up with each new address. A write keeps the value it started from, which shows later
    // whether the set changed meanwhile.
    uint64_t changes = 0;
};

const char* const SAME_ADVICE = "Validate every address against disassembly before adding this file to game.discovery_files.";

// The order must match EvidenceSet: the position is the set's number in calls and its bit in the
// masks, so interior_label_misses, at index 2, is bit 0x4.
Set sets[EVIDENCE_SETS] = {
    {"dispatch_misses", "dispatch_miss", "functions", "extra",
     "Dispatch misses: computed-dispatch targets that had no generated function.", SAME_ADVICE, {}, {}, 0, 0, 0, {}, 0},
    {"floor_coverage", "tier3_floor", "functions", "extra",
     "Tier-3 floor coverage: in-ROM code the interpreter floor ran (missed entry plus its call/jump subtree).",
     SAME_ADVICE, {}, {}, 0, 0, 0, {}, 0},
    {"interior_label_misses", "interior_label_miss", "interior_labels", "addresses",
     "Interior-label misses: dispatch targets INSIDE an existing function.",
     "Never function seeds (seeding splits the parent); each one is a codegen gap to fix with in-function dispatch.",
     {}, {}, 0, 0, 0, {}, 0},
    {"floor_unsafe", "floor_unsafe", "floor_unsafe", "addresses",
     "Floor-declined misses: the interpreter capsule did not return to the native caller (unbalanced stack or "
     "mis-decode).",
     "Root-cause each one; the miss was left as a no-op for that session.", {}, {}, 0, 0, 0, {}, 0},
};

// A deep copy of one set for the worker.
struct SetCopy {
    int index;
    std::string path;
    std::string text;
    // The set's change counter at the moment `text` was formatted.
    uint64_t changes;
    int error = 0; // errno of a failed write
};

// Handed to the worker and owned through `in_flight` until collect deletes it. The worker fills
// `success` and each copy's `error`; the emulation thread reads them after the worker has
// finished.
struct WriteJob {
    std::vector<SetCopy> sets;
    uint64_t frames;
    uint32_t mask;
    uint32_t success = 0;
};

bool begun;
bool fresh_requested;
// Bit i asks for a write of sets[i]. Bits stay set while another write is in flight and go out
// together in the next one.
uint32_t pending_mask;
WriteJob* in_flight;
// The launch frame count in the headers when all four files were last written successfully; the
// final flush compares it to see whether they are out of date.
uint64_t frames_at_full_write;
uint64_t launch_frames_now;
time_t last_refresh;
// Created by the first write that needs it. When it stays null, writes are done directly on the
// emulation thread.
EngineWorker* worker;
bool worker_tried;
bool exit_registered;
std::string folder;
// Tells a folder deliberately set to an empty string from no folder set at all, in which case
// glue_entries is asked.
bool folder_set;
std::string build_id;
uint32_t fingerprint;
bool fingerprint_done;
// Guards the three fingerprint variables above and the job below, since both the emulation thread
// and the session's thread may ask for the value.
std::mutex fingerprint_lock;
std::future<uint32_t> fingerprint_job;

// The image's hash begun ahead of the session, and the bytes it is of.
struct ImageHash {
    const uint8_t* image = nullptr;
    size_t size = 0;
    std::future<uint32_t> job;
};
ImageHash image_hash;

// Takes the running hash as `h`, so a long input can be hashed in pieces with the same result as
// in one go. The loop is only unrolled: 20 bytes take two rounds of eight and four single steps,
// in strict byte order.
uint32_t fnv32(uint32_t h, const uint8_t* p, size_t n)
{
    constexpr uint32_t PRIME = 16777619u;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        h = (h ^ p[i]) * PRIME;
        h = (h ^ p[i + 1]) * PRIME;
        h = (h ^ p[i + 2]) * PRIME;
        h = (h ^ p[i + 3]) * PRIME;
        h = (h ^ p[i + 4]) * PRIME;
        h = (h ^ p[i + 5]) * PRIME;
        h = (h ^ p[i + 6]) * PRIME;
        h = (h ^ p[i + 7]) * PRIME;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * PRIME;
    return h;
}

// A null or empty image gives the bare FNV starting value, the same as BeginJob::rom holds by
// default.
uint32_t fnv32_of_image(const uint8_t* image, size_t size)
{
    return image && size ? fnv32(0x811C9DC5u, image, size) : 0x811C9DC5u;
}

// The hash begun ahead when it is of these bytes, else worked out now.
uint32_t image_hash_take(const uint8_t* image, size_t size)
{
    if (image_hash.job.valid()) {
        const bool same = image_hash.image == image && image_hash.size == size;
        // get() comes before the test so that a job for other bytes is waited for and dropped as
        // well. It also empties the future, so a prepared hash is used at most once. The
        // comparison is of pointer and size, not of contents.
        const uint32_t h = image_hash.job.get();
        if (same)
            return h;
    }
    return fnv32_of_image(image, size);
}

// FNV-1a of the running executable (the compile stamp's when it cannot be read).
uint32_t fingerprint_of_executable()
{
    uint32_t h = 0x811C9DC5u;
    FILE* f = open_regular_file("/proc/self/exe");
    if (f) {
        std::vector<uint8_t> buf(65536);
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            h = fnv32(h, buf.data(), n);
        std::fclose(f);
    } else {
        std::fprintf(stderr, "[evidence] cannot read the executable for its build fingerprint; using the compile stamp\n");
        const char* stamp = build_stamp_string();
        h = fnv32(h, reinterpret_cast<const uint8_t*>(stamp), std::strlen(stamp));
    }
    // Zero is mapped to 1, so a fingerprint is never 0.
    return h ? h : 1;
}

// Blanks the characters that carry meaning in the files: a line break would end an entry's line,
// and load_file takes the first '#' as the start of the comment. The length stays the same.
std::string clean_text(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '#' || c == ',' || c == '[' || c == ']')
            c = ' ';
    return s;
}

std::string utc_now()
{
    time_t t = std::time(nullptr);
    struct tm tm {};
    char buf[32];
    if (!gmtime_r(&t, &tm) || !std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm))
        return "unknown";
    return buf;
}

// The file name is appended directly to the result, so a folder must end with its slash.
std::string user_folder()
{
    if (folder_set)
        return folder;
    const char* f = glue_entries.user_folder ? glue_entries.user_folder() : nullptr;
    return f ? f : "";
}

std::string file_path(const Set& s, const char* suffix) { return user_folder() + s.stem + suffix; }

// The table's mask keeps just the low bits, so the high bits of the product are folded down into
// them; otherwise nearby addresses would spread less well.
uint32_t slot_hash(uint32_t a)
{
    uint32_t h = (a ^ (a >> 13)) * 0x9E3779B1u;
    return h ^ (h >> 16);
}

// `a` must already be cut to 24 bits. Returns the entry's index or -1. Probing steps to the next
// slot and wraps at the end; it stops because insert keeps free slots in the table. A slot holding
// 5 means entries[4].
int find_entry(const Set& s, uint32_t a)
{
    if (s.slots.empty())
        return -1;
    const uint32_t mask = static_cast<uint32_t>(s.slots.size()) - 1;
    for (uint32_t slot = slot_hash(a) & mask;; slot = (slot + 1) & mask) {
        const int32_t v = s.slots[slot];
        if (v == 0)
            return -1;
        if (s.entries[static_cast<size_t>(v - 1)].address == a)
            return v - 1;
    }
}

// The entry must already be in `entries` and not yet in the table, and a free slot must exist, or
// the loop would not end.
void place_slot(Set& s, int index)
{
    const uint32_t mask = static_cast<uint32_t>(s.slots.size()) - 1;
    uint32_t slot = slot_hash(s.entries[static_cast<size_t>(index)].address) & mask;
    while (s.slots[slot] != 0)
        slot = (slot + 1) & mask;
    s.slots[slot] = index + 1;
}

// Returns false for an address already present and keeps its first comment. It leaves `dirty` and
// `changes` alone, because load_file uses it too and loading is not a change; callers that record
// something new update them.
bool insert(Set& s, uint32_t a, const std::string& comment)
{
    // The 68000 has a 24-bit address bus, so 0xFF001234 and 0x001234 become one entry.
    a &= 0xFFFFFF;
    if (find_entry(s, a) >= 0)
        return false;
    const size_t count = s.entries.size();
    // The first insert makes 256 slots. With 127 entries 256 < 256 is false, so the 128th still
    // fits; with 128 entries 256 < 258 holds, and the 129th doubles the table to 512.
    if (s.slots.size() < 2 * count + 2) { // keep the table at most about half full
        std::vector<int32_t> bigger(s.slots.empty() ? 256 : 2 * s.slots.size(), 0);
        s.slots.swap(bigger);
        // A slot depends on the table's size, so every entry has to be placed again after growing.
        for (size_t i = 0; i < count; ++i)
            place_slot(s, static_cast<int>(i));
    }
    s.entries.push_back({a, clean_text(comment)});
    place_slot(s, static_cast<int>(count));
    return true;
}

void clear_set(Set& s)
{
    s.entries.clear();
    s.slots.clear();
}

// Builds the whole file's text. The header labels and the layout of the array are what load_file
// looks for, so a change here needs the matching change there. `frames_now` is the current
// launch's count, to which the earlier launches' frames are added.
std::string format_set(const Set& s, const std::string& id, uint64_t frames_now, const std::string& now)
{
    std::string t;
    auto line = [&t](const std::string& l) { t += l + "\n"; };
    // A recorded comment has at most 159 characters and the address part before it takes 14, so
    // such a line fits.
    char buf[256];
    line(std::string("# ") + s.header1);
    line(std::string("# ") + s.header2);
    line("# Accumulates across launches of this build only; a different build");
    line("# (executable or ROM) starts a fresh file and keeps the old one as");
    line(std::string("# ") + s.stem + ".prev.toml. Each entry comment gives the session and frame it was");
    line("# first seen in.");
    line("#");
    line(std::string("# game:           ") + GAME_TAG + " (" + clean_text(GAME_TITLE) + ")");
    line("# build_id:       " + id);
    line(std::string("# build_info:     ") + clean_text(build_stamp_string()));
    std::snprintf(buf, sizeof buf, "# sessions:       %u", s.sessions);
    line(buf);
    std::snprintf(buf, sizeof buf, "# frames:         %" PRIu64, s.earlier_frames + frames_now);
    line(buf);
    std::snprintf(buf, sizeof buf, "# session_frames: %" PRIu64 " (latest session)", frames_now);
    line(buf);
    std::snprintf(buf, sizeof buf, "# entries:        %d", static_cast<int>(s.entries.size()));
    line(buf);
    line("# first_updated:  " + s.first_updated);
    line("# last_updated:   " + now);
    line("format_version = 1");
    line(std::string("evidence_kind = \"") + s.kind + "\"");
    line("");
    line(std::string("[") + s.table + "]");
    line(std::string(s.key) + " = [");
    for (const Entry& e : s.entries) {
        if (e.comment.empty())
            std::snprintf(buf, sizeof buf, "  0x%06X,", e.address);
        else
            std::snprintf(buf, sizeof buf, "  0x%06X, # %s", e.address, e.comment.c_str());
        line(buf);
    }
    line("]");
    return t;
}

// A unique temporary name, flushed and committed, then moved over the path: a failed write never
// damages the old file, and two runners never share a temporary file.
// On failure `error` (when given) gets the system's reason.
bool write_file_replacing(const std::string& path, const std::string& text, int* error = nullptr)
{
    // Cleared first so that an errno left by some earlier call is not reported as this write's
    // reason; EIO stands in when the failure set none.
    errno = 0;
    if (file_replace_in_place(path, text.data(), text.size(), "[evidence]"))
        return true;
    if (error)
        *error = errno != 0 ? errno : EIO;
    return false;
}

// "<path>: <reason>" of a failed write, joined to those before it in `failures`.
void add_failure(std::string& failures, const std::string& path, int error)
{
    if (!failures.empty())
        failures += ", ";
    failures += path + ": " + std::strerror(error);
}

bool move_file(const std::string& from, const std::string& to)
{
    if (held_rename(from, to) != 0)
        return false;
    // The target's folder, synced after the rename: "a/" for "a/b.toml" and "." for a bare name.
    // The return value speaks for the rename alone.
    const std::string dir = to.find('/') == std::string::npos ? "." : to.substr(0, to.rfind('/') + 1);
    held_fsync_folder(dir);
    return true;
}

bool file_exists(const std::string& p)
{
    struct stat st {};
    return held_stat(p, &st) == 0;
}

// What load_file read from the comment lines. An empty `game` or `build_id` means the line was
// absent or blank, which open_set treats differently from a value that does not match.
struct FileHeader {
    bool found = false;
    std::string game, build_id, first_updated;
    int sessions = 0;
    uint64_t frames = 0;
};

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Replaces the set's entries with the file's. The session and frame numbers are returned in the
// header rather than stored in the set, because open_set may still reject them. A file that cannot
// be opened leaves the set empty and `found` false.
FileHeader load_file(Set& s, const std::string& path)
{
    FileHeader h;
    clear_set(s);
    FILE* f = open_regular_file(path); // never waits on a FIFO in the file's place
    if (!f)
        return h;
    h.found = true;
    char raw[1024];
    bool in_array = false;
    while (std::fgets(raw, sizeof raw, f)) {
        std::string line = trim(raw);
        if (line.empty())
            continue;
        if (line[0] == '#') {
            std::string c = trim(line.substr(1));
            auto value = [&c](const char* key) { return trim(c.substr(std::strlen(key))); };
            if (c.rfind("game:", 0) == 0) {
                std::string v = value("game:");
                // Cuts "KVS (Korvantis (English))" down to "KVS". When there is no blank,
                // find_first_of gives npos and the limit of 63 applies.
                h.game = v.substr(0, std::min(v.find_first_of(" \t"), size_t{63}));
            } else if (c.rfind("build_id:", 0) == 0) {
                h.build_id = value("build_id:").substr(0, 63);
            } else if (c.rfind("sessions:", 0) == 0) {
                h.sessions = std::atoi(value("sessions:").c_str());
            } else if (c.rfind("frames:", 0) == 0) {
                // The test above matches from the start of the text, so the "session_frames:" line
                // is not mistaken for the total.
                h.frames = std::strtoull(value("frames:").c_str(), nullptr, 10);
            } else if (c.rfind("first_updated:", 0) == 0) {
                h.first_updated = value("first_updated:").substr(0, 31);
            }
            continue;
        }
        if (!in_array) {
            // An array opens with a line such as "extra = [". The table line "[functions]" ends in
            // ']' and is passed over.
            if (line.back() == '[' && line.find('=') != std::string::npos)
                in_array = true;
            continue;
        }
        if (line[0] == ']') {
            in_array = false;
            continue;
        }
        if (line.size() > 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) {
            // strtoul stops at the comma, so "0x001234, # session 1 frame 90" gives 0x1234, and
            // the text after '#' becomes the comment. A repeated address keeps its first comment.
            uint32_t a = static_cast<uint32_t>(std::strtoul(line.c_str() + 2, nullptr, 16)) & 0xFFFFFF;
            size_t hash = line.find('#');
            insert(s, a, hash == std::string::npos ? std::string() : trim(line.substr(hash + 1)));
        }
    }
    std::fclose(f);
    return h;
}

// Writes on the calling thread. Its callers first make sure that no worker job is in flight, so
// the same file is not being written twice at once.
bool write_set_now(int i, int* error = nullptr)
{
    return write_file_replacing(file_path(sets[i], ".toml"),
                                format_set(sets[i], build_id, launch_frames_now, utc_now()), error);
}

// The start of a session, worked out off the emulation thread: the build id, then each set loaded
// from its file, parked or moved aside as its header asks, and written back with the new session.
struct BeginJob {
    std::string dir;
    bool fresh = false;
    uint32_t rom = 0x811C9DC5u; // FNV-1a of the image
    std::string id;
    // Separate sets, so the session's thread can load files while the emulation thread goes on
    // recording into the global ones without a lock.
    Set sets[EVIDENCE_SETS];
    std::vector<std::string> log; // printed by the emulation thread when it takes the result
};
// A session moves from here to begin_result with begin_job running, and then to `begun`.
// evidence_session_begin refuses to start another in any of these states.
std::unique_ptr<BeginJob> begin_request; // asked for, not yet handed to its thread
std::unique_ptr<BeginJob> begin_result;  // on its thread
std::future<void> begin_job;

// Addresses recorded while the session was beginning: entered again, with the session's number in
// their comments, once the files are loaded.
struct EarlyRecord {
    int set;
    uint32_t address;
    uint64_t frame;
    // A copy, as the record may be kept for many frames after the caller's text is gone.
    std::string note;
};
std::vector<EarlyRecord> early_records;

// The attribute lets the compiler check the arguments against the format. Text past 511 characters
// is cut.
__attribute__((format(printf, 2, 3))) void log_line(std::vector<std::string>& log, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log.emplace_back(text);
}

// The order matters: another game's file is moved away first, then this game's parked file may
// take the free main name, and only then is the build checked, so a file brought back gets the
// same check. At the end the file is rewritten with the new session counted.
void open_set(Set& s, const std::string& dir, const std::string& id, bool fresh, std::vector<std::string>& log)
{
    const std::string main_path = dir + s.stem + ".toml";
    const std::string prev_path = dir + s.stem + ".prev.toml";
    const std::string mine_parked = dir + s.stem + "." + evidence_filter_tag(GAME_TAG) + ".toml";
    FileHeader h = load_file(s, main_path);
    bool loaded = h.found;
    // A file with no game line is not taken for another game's; the build check below decides
    // about it.
    if (h.found && !h.game.empty() && h.game != GAME_TAG) {
        const std::string other = evidence_filter_tag(h.game);
        if (move_file(main_path, dir + s.stem + "." + other + ".toml"))
            log_line(log, "[evidence] %s.toml belongs to %s; parked it as %s.%s.toml\n", s.stem, other.c_str(), s.stem,
                     other.c_str());
        clear_set(s);
        h = FileHeader{};
        loaded = false;
    }
    if (!loaded && file_exists(mine_parked) && move_file(mine_parked, main_path)) {
        h = load_file(s, main_path);
        loaded = h.found;
    }
    if (loaded) {
        // The first reason that applies is the one logged, with a request for fresh evidence ahead
        // of the others.
        const char* reason = nullptr;
        if (fresh)
            reason = "fresh evidence requested";
        else if (h.build_id.empty())
            reason = "no build stamp (older runner)";
        else if (h.build_id != id)
            reason = "written by a different build";
        if (reason) {
            // A file without entries is not moved, so it cannot replace a .prev.toml that holds
            // some.
            if (!s.entries.empty() && move_file(main_path, prev_path))
                log_line(log, "[evidence] %s.toml: %s (%s); moved %d entries to %s.prev.toml\n", s.stem, reason,
                         h.build_id.empty() ? "unstamped" : h.build_id.c_str(), static_cast<int>(s.entries.size()),
                         s.stem);
            clear_set(s);
            h = FileHeader{};
        }
    }
    // A file that says 4 sessions makes this the 5th; no file, a rejected one or a negative number
    // gives 1.
    s.sessions = static_cast<uint32_t>(h.sessions > 0 ? h.sessions : 0) + 1;
    s.earlier_frames = h.frames;
    s.first_updated = h.first_updated.empty() ? utc_now() : h.first_updated;
    // Written at once with 0 frames for this launch, so the session counts on disk even if the
    // process is killed later. A failure leaves the set dirty for a later write.
    s.dirty = write_file_replacing(main_path, format_set(s, id, 0, utc_now())) ? 0 : 1;
    if (!s.entries.empty())
        log_line(log, "[evidence] %s.toml: %d entries from %u earlier session(s) of this build\n", s.stem,
                 static_cast<int>(s.entries.size()), static_cast<unsigned>(h.sessions));
}

void begin_run(BeginJob& job)
{
    char id[64];
    // Always 25 characters, well under the 63 that load_file keeps, so open_set can compare the
    // whole string.
    std::snprintf(id, sizeof id, "exe=%08x rom=%08x", evidence_build_fingerprint(), job.rom);
    job.id = id;
    for (Set& s : job.sets)
        open_set(s, job.dir, job.id, job.fresh, job.log);
}

void begin_start()
{
    if (!begin_request)
        return;
    // Moving the request empties it, which keeps a second call from starting the job again, and
    // begin_result keeps the object alive while the thread uses the reference.
    begin_result = std::move(begin_request);
    BeginJob& work = *begin_result;
    try {
        begin_job = std::async(std::launch::async, [&work] { begin_run(work); });
    } catch (...) {
        // Without a thread the work is done here, and a future that is already fulfilled lets
        // begin_collect take the result in the usual way.
        std::promise<void> done;
        begin_job = done.get_future();
        begin_run(work);
        done.set_value();
    }
}

// The emulation thread takes the begun session: the loaded sets replace the ones that only held
// the early records, which are entered again.
void begin_collect(bool wait)
{
    if (!begin_job.valid())
        return;
    // A wait of zero seconds just asks whether the thread has finished, so a frame is never held
    // up.
    if (!wait && begin_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // get() synchronises with the finished thread, which makes its results readable here without a
    // lock, and leaves begin_job invalid, so a session is taken once.
    begin_job.get();
    std::unique_ptr<BeginJob> job = std::move(begin_result);
    build_id = job->id;
    uint32_t most = 0;
    for (int i = 0; i < EVIDENCE_SETS; ++i) {
        sets[i] = std::move(job->sets[i]);
        // Each file counts its own sessions, so one that was lost or moved aside may lag behind;
        // the highest number is logged.
        most = std::max(most, sets[i].sessions);
    }
    for (const EarlyRecord& e : early_records) {
        Set& s = sets[e.set];
        char comment[160];
        std::snprintf(comment, sizeof comment, "session %u frame %" PRIu64 "%s%s", s.sessions, e.frame,
                      e.note.empty() ? "" : " ", e.note.c_str());
        // An address the file already had is neither a change nor a reason to write.
        if (insert(s, e.address, comment)) {
            s.changes += 1;
            s.dirty = 1;
            pending_mask |= 1u << e.set;
        }
    }
    early_records.clear();
    begun = true;
    for (const std::string& line : job->log)
        std::fputs(line.c_str(), stderr);
    std::fprintf(stderr, "[evidence] build %s (%s); session %u of this build\n", build_id.c_str(),
                 clean_text(build_stamp_string()).c_str(), most);
}

// Runs on the worker and touches nothing but the job. The emulation thread can keep recording into
// the sets meanwhile.
void job_run(void* arg)
{
    auto* job = static_cast<WriteJob*>(arg);
    for (SetCopy& c : job->sets)
        if (write_file_replacing(c.path, c.text, &c.error))
            job->success |= 1u << c.index;
}

void collect(WriteJob* job)
{
    std::string failures;
    for (const SetCopy& c : job->sets) {
        Set& s = sets[c.index];
        if (job->success & (1u << c.index)) {
            // Had the text been made at change 7 and an address arrived during the write, the
            // counter would be 8 and the set would stay dirty, since the file lacks that address.
            if (s.changes == c.changes)
                s.dirty = 0;
        } else {
            s.dirty = 1;
            add_failure(failures, c.path, c.error);
        }
    }
    if (!failures.empty())
        std::fprintf(stderr, "[evidence] write failed (%s); previous files retained, changes kept for retry\n",
                     failures.c_str());
    else if (job->mask == 0xF)
        frames_at_full_write = job->frames;
    delete job;
}

// With `wait` false it returns at once while the worker is still busy; otherwise it waits for the
// job. Either way a finished job is collected here on the emulation thread, the one that owns the
// sets.
void wait_writer(bool wait)
{
    if (!in_flight)
        return;
    if (worker) {
        if (!wait) {
            // `job` is shared with the worker thread, so it is read under the worker's mutex.
            std::unique_lock<std::mutex> lock(worker->mutex);
            if (worker->job)
                return;
        }
        engine_worker_wait(worker);
    }
    WriteJob* job = in_flight;
    in_flight = nullptr;
    collect(job);
}

void write_async()
{
    // One job at a time: the bits stay in pending_mask, and evidence_frame tries again each frame.
    if (in_flight || pending_mask == 0)
        return;
    if (!worker_tried) {
        worker_tried = true;
        worker = engine_worker_create();
    }
    const std::string now = utc_now();
    if (worker) {
        // The texts are formatted here, before the hand-over, together with the change counter
        // they belong to.
        auto* job = new WriteJob{{}, launch_frames_now, pending_mask};
        for (int i = 0; i < EVIDENCE_SETS; ++i)
            if (pending_mask & (1u << i))
                job->sets.push_back({i, file_path(sets[i], ".toml"), format_set(sets[i], build_id, launch_frames_now, now),
                                     sets[i].changes});
        pending_mask = 0;
        in_flight = job;
        engine_worker_submit(worker, job_run, job);
        return;
    }
    bool all = true;
    const uint32_t mask = pending_mask;
    pending_mask = 0;
    for (int i = 0; i < EVIDENCE_SETS; ++i) {
        if (!(mask & (1u << i)))
            continue;
        // A set that fails here loses its pending bit but stays dirty, which the final flush looks
        // at as well.
        sets[i].dirty = write_set_now(i) ? 0 : 1;
        all = all && !sets[i].dirty;
    }
    if (all && mask == 0xF)
        frames_at_full_write = launch_frames_now;
}

} // namespace

void evidence_build_fingerprint_start()
{
    std::lock_guard<std::mutex> hold(fingerprint_lock);
    if (fingerprint_done || fingerprint_job.valid())
        return;
    try {
        fingerprint_job = std::async(std::launch::async, fingerprint_of_executable);
    } catch (...) {
        // No thread: the first caller works it out.
    }
}

// The lock is held while waiting, so a second caller blocks until the value is there.
// fingerprint_of_executable must therefore never call this function, or it would wait for itself.
uint32_t evidence_build_fingerprint()
{
    std::lock_guard<std::mutex> hold(fingerprint_lock);
    if (!fingerprint_done) {
        fingerprint = fingerprint_job.valid() ? fingerprint_job.get() : fingerprint_of_executable();
        fingerprint_done = true;
    }
    return fingerprint;
}

const char* build_stamp_string()
{
    // Made once, also when the fingerprint's thread asks first. A plain array, never destroyed:
    // the exit handlers registered before its first use still read it.
    struct Stamp {
        char text[256];
    };
    static const Stamp stamp = [] {
        Stamp made{};
        std::snprintf(made.text, sizeof made.text, "game %s git %s; engine git %s; compiled %s %s; %s", "0.1.0",
                      KORV_GAME_REVISION, KORV_ENGINE_REVISION, __DATE__, __TIME__, "release");
        return made;
    }();
    return stamp.text;
}

// Empty until begin_collect has taken a session.
const std::string& evidence_build_id() { return build_id; }

// The result becomes part of a file name, so dots, slashes and blanks are dropped: "../a b" gives
// "ab". The cast is needed because isalnum is undefined for negative char values.
std::string evidence_filter_tag(const std::string& tag)
{
    std::string out;
    for (char c : tag)
        if ((std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') && out.size() < 63)
            out += c;
    return out.empty() ? "game" : out;
}

void evidence_image_hash_start(const uint8_t* image, size_t size)
{
    // While a hash is waiting to be taken a second call is ignored, so the stored pointer and size
    // keep describing the job that runs.
    if (image_hash.job.valid())
        return;
    image_hash.image = image;
    image_hash.size = size;
    try {
        image_hash.job = std::async(std::launch::async, fnv32_of_image, image, size);
    } catch (...) {
        // No thread: the session's beginning works it out.
    }
}

void evidence_session_begin(const uint8_t* image, size_t size)
{
    if (begun || begin_request || begin_job.valid())
        return;
    const char* fresh = std::getenv("GENESIS_EVIDENCE_FRESH");
    // Any value that is not empty and does not start with '0' turns it on. It can add to an
    // earlier evidence_request_fresh but not undo it.
    fresh_requested = fresh_requested || (fresh && *fresh && *fresh != '0');
    auto job = std::make_unique<BeginJob>();
    job->dir = user_folder();
    job->fresh = fresh_requested;
    // Before the game runs: its patches of the image (the language's texts) come later.
    job->rom = image_hash_take(image, size);
    for (int i = 0; i < EVIDENCE_SETS; ++i) {
        const Set& s = sets[i];
        // Copies just the fixed texts; addresses already in the global set stay there and stay
        // findable while the files load.
        job->sets[i] = Set{s.stem, s.kind, s.table, s.key, s.header1, s.header2, {}, {}, 0, 0, 0, {}, 0};
    }
    launch_frames_now = 0;
    last_refresh = std::time(nullptr);
    frames_at_full_write = 0;
    if (!exit_registered) {
        exit_registered = true;
        std::atexit(evidence_final_flush);
    }
    // The files' first writes (each flushed to disk) and the wait for the fingerprint come after
    // the first frame is shown: evidence_frame starts them on a thread of their own.
    begin_request = std::move(job);
    evidence_build_fingerprint_start();
}

// Stores the address in memory and starts no write. A caller that wants it on disk soon follows
// with evidence_mark_dirty; otherwise the periodic refresh or the final flush picks it up.
int evidence_record_address(int set, uint32_t address, uint32_t, const char* note)
{
    if (set < 0 || set >= EVIDENCE_SETS)
        return 0;
    Set& s = sets[set];
    char comment[160];
    std::snprintf(comment, sizeof comment, "session %u frame %" PRIu64 "%s%s", s.sessions, sched.video_frame_counter,
                  note ? " " : "", note ? note : "");
    if (!insert(s, address, comment))
        return 0;
    // The global sets are replaced when the session is taken, so the record is also kept aside,
    // without the session number, which is not known yet.
    if (begin_request || begin_job.valid())
        early_records.push_back({set, address & 0xFFFFFF, sched.video_frame_counter, note ? note : ""});
    s.changes += 1;
    s.dirty = 1;
    return 1;
}

int evidence_set_find(int set, uint32_t address)
{
    if (set < 0 || set >= EVIDENCE_SETS)
        return 0;
    return find_entry(sets[set], address & 0xFFFFFF) >= 0 ? 1 : 0;
}

void evidence_mark_dirty(int set)
{
    if (set < 0 || set >= EVIDENCE_SETS || !begun)
        return;
    wait_writer(false);
    bool carried = false;
    // If the write in flight already has the set's current change count, its text contains
    // everything and a second write would be wasted. Should that write fail, collect leaves the
    // set dirty.
    if (in_flight && sets[set].dirty)
        for (const SetCopy& c : in_flight->sets)
            carried = carried || (c.index == set && c.changes == sets[set].changes);
    if (!carried)
        pending_mask |= 1u << set;
    write_async();
}

int evidence_recording_on() { return begun ? 1 : 0; }

void evidence_frame(uint64_t launch_frames)
{
    // Kept before the session has begun too: its files are read on a thread of their own, and a
    // run that ends before they are in names every frame it ran all the same.
    launch_frames_now = launch_frames;
    if (launch_frames >= 2) // the first frame has been presented
        begin_start();
    begin_collect(false);
    if (!begun)
        return;
    if (in_flight || pending_mask) {
        wait_writer(false);
        write_async();
    }
    const time_t now = std::time(nullptr);
    // Both conditions must hold. At 60 frames a second the test comes up every ten seconds, and
    // with the last refresh at 0 s the one at 60 s is the first to pass.
    if (launch_frames % 600 == 0 && now - last_refresh > 59) {
        // All four files are written, changed or not, because the frame counts in their headers
        // have moved on.
        pending_mask = 0xF;
        last_refresh = now;
        write_async();
    }
}

void evidence_final_flush()
{
    // A run that ended before its second frame has not started its session yet, so that is done
    // here and waited for; the early records then reach the files too.
    begin_start();
    begin_collect(true);
    if (!begun)
        return;
    // The worker must be finished before the same files are written from this thread.
    wait_writer(true);
    std::string failures;
    bool all = true;
    // The headers' frame counts are out of date, so each file is rewritten even without new
    // addresses. A second flush at the same frame finds nothing to do if the first succeeded.
    const bool moved = launch_frames_now != frames_at_full_write;
    for (int i = 0; i < EVIDENCE_SETS; ++i) {
        if ((pending_mask & (1u << i)) || sets[i].dirty || moved) {
            int error = 0;
            sets[i].dirty = write_set_now(i, &error) ? 0 : 1;
            if (sets[i].dirty)
                add_failure(failures, file_path(sets[i], ".toml"), error);
        } else {
            all = false;
        }
    }
    pending_mask = 0;
    if (!failures.empty())
        std::fprintf(stderr, "[evidence] final write failed (%s); changes retained for retry\n", failures.c_str());
    else if (all)
        frames_at_full_write = launch_frames_now;
    last_refresh = std::time(nullptr);
    engine_worker_destroy(worker);
    worker = nullptr;
    // Lets a write after this flush create a new worker.
    worker_tried = false;
}

// Read by evidence_session_begin alone, so a call after that does not affect the running session.
void evidence_request_fresh() { fresh_requested = true; }

void evidence_remove_stale(const std::string& folder_with_slash)
{
    for (const Set& s : sets)
        file_replace_remove_stale(folder_with_slash + s.stem + ".toml");
}

void evidence_set_folder(const std::string& f)
{
    folder = f;
    folder_set = true;
}

void evidence_reset_for_tests()
{
    // The threads are waited for before anything they use is dropped: the session's thread writes
    // into begin_result, and the hash reads the caller's image.
    if (begin_job.valid())
        begin_job.get();
    if (image_hash.job.valid())
        image_hash.job.get();
    image_hash = ImageHash{};
    begin_request.reset();
    begin_result.reset();
    early_records.clear();
    // Collected before the sets are cleared, since collect updates them. The folder, the
    // fingerprint and the exit registration outlive the reset.
    wait_writer(true);
    engine_worker_destroy(worker);
    worker = nullptr;
    worker_tried = false;
    for (Set& s : sets) {
        clear_set(s);
        s.dirty = 0;
        s.sessions = 0;
        s.earlier_frames = 0;
        s.first_updated.clear();
        s.changes = 0;
    }
    begun = false;
    fresh_requested = false;
    pending_mask = 0;
    launch_frames_now = 0;
}

size_t evidence_count(int set) { return set >= 0 && set < EVIDENCE_SETS ? sets[set].entries.size() : 0; }
uint32_t evidence_sessions(int set) { return set >= 0 && set < EVIDENCE_SETS ? sets[set].sessions : 0; }
