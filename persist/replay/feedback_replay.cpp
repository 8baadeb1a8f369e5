#include "persist/replay/feedback_replay.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "persist/replay/replay_hash.h"
#include "persist/snapshot/rb_state.h"
#include "persist/sram/sram.h"
#include "persist/state/state_file.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "runtime/evidence/evidence.h"

namespace {

// The report, and the states a playback puts into the user folder, after the folder.
constexpr const char* REPORT_NAME = "/logs/KVS-feedback.replay";
constexpr const char* LOADED_STATE_NAME = "/replay-loaded-state.bin";
constexpr const char* SAVED_STATE_NAME = "/replay-saved-state.bin";

// Same order as the groups in take_checkpoint and gather_checkpoint, since the index of a
// mismatching hash picks the name.
const char* const GROUP_NAMES[4] = {"cpu/scheduler", "work RAM", "machine/audio/input", "game/mod state"};

// Playback's copy of the machine for one K line. `restores` is counted in advance by
// parse_history, so the memory can be given back after the last R line that needs it.
struct CheckpointSlot {
    std::vector<uint8_t> snapshot;
    uint64_t counted = 0; // bytes charged to the capture budget
    bool held = false;
    uint32_t restores = 0;
};

// Recording uses the ring, the counters and the row buffers; playback uses the two files, the
// slots and `snap`. `executions`, `pending` and `failed` serve both.
struct Recorder {
    ReplayHost host;
    bool active = false;
    bool recording = false;
    bool failed = false;
    bool pending = false;
    uint32_t executions = 0;
    // Characters charged to the text budget, including a flat 64 for each line whose text is not
    // formed here, so it can run ahead of the real file size.
    uint64_t text_used = 0;
    uint64_t blob_used = 0;
    uint64_t k_count = 0; // K lines written
    std::vector<uint8_t> snap;
    std::string path;
    std::string user;
    std::string mods = "(none)\n";
    // Created in record_begin and destroyed only in replay_end; a recording that fails midway
    // keeps it until then.
    ReplayWriterRing* ring = nullptr;
    // playback
    std::FILE* report = nullptr;
    std::FILE* sav = nullptr;
    bool playback = false;
    bool playback_requested = false; // a report path reached replay_restore_mods
    bool complete = false;
    uint64_t k_total = 0;
    // Indexed by the K number itself, which starts at 1, so slot 0 stays unused.
    std::vector<CheckpointSlot> slots;
    uint64_t captured = 0;
    ReplayGroupHash group_hash[4]; // recording: the H line's groups
    std::vector<uint8_t> row_bytes[RB_SECTION_COUNT]; // recording: rows saved, not read in place
    uint8_t row_length[RB_SECTION_COUNT][4];
} rec;

// Turns the ring's own error into the latched failure; an empty message becomes null, for which
// replay_fail prints its general text.
void fail_ring()
{
    const std::string t = replay_ring_error_message(rec.ring);
    replay_fail(t.empty() ? nullptr : t.c_str());
}

bool push_text(const char* line, size_t n)
{
    ReplayRecordHeader h{REPLAY_TEXT, static_cast<uint32_t>(n), 0, {static_cast<uint32_t>(n), 0, 0, 0}};
    if (n >= REPLAY_RING_BYTES) {
        // The exchange stores the error only while none is set, so an earlier error from the
        // writer stays the one reported.
        int32_t zero = 0;
        rec.ring->error.compare_exchange_strong(zero, REPLAY_ERR_INVALID);
        fail_ring();
        return false;
    }
    const void* parts[1] = {line};
    if (!replay_ring_push(rec.ring, h, parts, 1)) {
        fail_ring();
        return false;
    }
    return true;
}

// Gives -1 when the size cannot be read, which open_playback refuses.
int64_t file_size(std::FILE* f)
{
    struct stat st {};
    return ::fstat(::fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// One line of at most `max` characters (the line feed excluded); false at the end, on a read
// error or for a longer line.
bool read_line(std::FILE* f, size_t max, std::string& out)
{
    // On failure the characters read so far stay in `out`. replay_read_ahead relies on this to
    // tell a clean end of file from a line that was cut off.
    out.clear();
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF)
            return false; // a last line without its line feed is incomplete
        if (c == '\n')
            return true;
        // Tested before the character is added: with max 255, a line of 255 characters and its
        // line feed passes, and a 256th character fails.
        if (out.size() >= max)
            return false;
        out.push_back(static_cast<char>(c));
    }
}

void close_playback()
{
    if (rec.report)
        std::fclose(rec.report);
    if (rec.sav)
        std::fclose(rec.sav);
    // Null pointers make a repeated call harmless, which open_playback and replay_end depend on.
    rec.report = rec.sav = nullptr;
}

// Opens the report and its .sav and checks the sizes.
bool open_playback(const std::string& path)
{
    // The same report can be opened twice in one start, first by replay_read_startup_sram and then
    // by begin_playback, so an earlier pair is closed first.
    close_playback();
    rec.report = open_regular_file(path);
    rec.sav = open_regular_file(path + ".sav");
    if (!rec.report || !rec.sav)
        return false;
    const int64_t rs = file_size(rec.report), ss = file_size(rec.sav);
    return rs >= 0 && ss >= 0 && static_cast<uint64_t>(rs) <= REPLAY_TEXT_BUDGET &&
           static_cast<uint64_t>(ss) <= REPLAY_BLOBS_TOTAL;
}

// Playback: takes a snapshot into the reusable buffer, checks its framing and finds the four groups.
bool take_checkpoint(size_t& size, size_t begin[4], size_t length[4])
{
    const uint64_t need = rb_state_size();
    if (need > REPLAY_CHECKPOINT_MAX) {
        replay_fail("machine checkpoint exceeds recording limit");
        return false;
    }
    // The buffer only grows, so later checkpoints normally allocate nothing. `size` is the number
    // of bytes really saved and may be below the buffer's length.
    if (rec.snap.size() < need) {
        try {
            rec.snap.resize(need);
        } catch (...) {
            replay_fail("cannot allocate checkpoint buffer");
            return false;
        }
    }
    size = rb_state_save(rec.snap.data(), rec.snap.size());
    const uint8_t* b = rec.snap.data();
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    size_t off[RB_SECTION_COUNT], len[RB_SECTION_COUNT];
    // The snapshot starts with 16 bytes that hold the magic at 0 and the section count at 4. Each
    // section then follows as a 4-byte length and its payload.
    bool ok = size >= 16 && u32(0) == RB_STATE_MAGIC && u32(4) == RB_SECTION_COUNT;
    size_t pos = 16;
    for (uint32_t i = 0; ok && i < RB_SECTION_COUNT; ++i) {
        // `pos` never exceeds `size`, so the subtractions cannot wrap, and the length word is read
        // only once 4 bytes are known to remain. Adding the length to `pos` first could overflow
        // where size_t is 32 bits.
        if (size - pos < 4 || size - pos - 4 < u32(pos)) {
            ok = false;
            break;
        }
        len[i] = u32(pos);
        off[i] = pos + 4;
        pos = off[i] + len[i];
    }
    // Bytes left over after the last section are refused as well.
    if (!ok || pos != size) {
        replay_fail("cannot inspect completed machine");
        return false;
    }
    // cpu..sched, ram, machine..input, game
    begin[0] = off[1], length[0] = off[2] + len[2] - off[1];
    begin[1] = off[3], length[1] = len[3];
    // A group of several sections runs unbroken from its first payload to its last, so the length
    // words between them are hashed too. If a 50-byte payload starts at 100, the next length word
    // is at 150 and its 30-byte payload at 154, which makes a group of 184 - 100 = 84 bytes.
    begin[2] = off[4], length[2] = off[8] + len[8] - off[4];
    begin[3] = off[9], length[3] = len[9];
    return true;
}

// The four groups of a checkpoint as spans, in the snapshot's byte order.
constexpr size_t GROUP_SPAN_MAX = 64;
// The spans own nothing. They point into live machine memory or into rec's row buffers, so they
// must be hashed before the machine runs on or the next gather_checkpoint.
struct GroupSpans {
    SnapshotSpan span[4][GROUP_SPAN_MAX];
    size_t count[4];
};

// Recording: the bytes take_checkpoint would find in each group, without the whole snapshot:
// rows with spans are read in place, the others saved into their own buffers.
bool gather_checkpoint(GroupSpans& out)
{
    const uint64_t need = rb_state_size();
    // The whole snapshot is not built here, yet its size is still limited, because playback must
    // take it in full in take_checkpoint.
    if (need > REPLAY_CHECKPOINT_MAX) {
        replay_fail("machine checkpoint exceeds recording limit");
        return false;
    }
    const SnapshotSection* rows = rb_state_sections();
    const SnapshotSpans* live = rb_state_spans();
    if (!rows) {
        replay_fail("cannot inspect completed machine");
        return false;
    }
    // cpu..sched, ram, machine..input, game; a group's later rows bring their length word.
    constexpr uint32_t FIRST[4] = {1, 3, 4, 9}, LAST[4] = {2, 3, 8, 9};
    for (int g = 0; g < 4; ++g) {
        SnapshotSpan* spans = out.span[g];
        size_t n = 0;
        for (uint32_t r = FIRST[g]; r <= LAST[g]; ++r) {
            // A later row's length is known only after its payload, so its slot is reserved first
            // and filled below. If row 1 gives two spans and row 2 is saved, slots 0 and 1 hold
            // row 1, slot 2 the length word and slot 3 the bytes of row 2.
            const size_t length_at = n;
            if (r != FIRST[g])
                ++n;
            // Zero spans, or no span function for the row, selects the saved copy below.
            size_t got = live && live[r] ? live[r](spans + n, GROUP_SPAN_MAX - n) : 0;
            size_t length = 0;
            for (size_t i = n; i < n + got; ++i)
                length += spans[i].size;
            if (got) {
                n += got;
            } else {
                // One buffer for each row: spans of earlier rows still point into theirs, and a
                // shared buffer could move when resized.
                std::vector<uint8_t>& bytes = rec.row_bytes[r];
                const size_t size = rows[r].save(nullptr, 0);
                try {
                    bytes.resize(size);
                } catch (...) {
                    replay_fail("cannot allocate checkpoint buffer");
                    return false;
                }
                // An empty row is valid and hashes as length 0; no bytes from a row that announced
                // some is a failure.
                length = size ? rows[r].save(bytes.data(), size) : 0;
                if (size && !length) {
                    std::fprintf(stderr, "[rb_state] save: section %s failed\n", rows[r].name);
                    replay_fail("cannot inspect completed machine");
                    return false;
                }
                spans[n++] = {bytes.data(), length};
            }
            // The word has the same 4 native bytes that the snapshot holds before this section. It
            // is kept in rec because the span outlives this loop.
            if (r != FIRST[g]) {
                const uint32_t word = static_cast<uint32_t>(length);
                std::memcpy(rec.row_length[r], &word, 4);
                spans[length_at] = {rec.row_length[r], 4};
            }
        }
        out.count[g] = n;
    }
    return true;
}

bool parse_history()
{
    // Two passes over the rest of the report: the first counts the K lines, the second the
    // restores for each. The position is put back at the end, as playback then reads the same
    // lines in order.
    const long start = std::ftell(rec.report);
    std::string line;
    uint64_t last = 0;
    unsigned long long n;
    while (read_line(rec.report, 1023, line)) {
        if (std::sscanf(line.c_str(), "K %llu", &n) == 1) {
            // Numbers must run 1, 2, 3 without a gap or repeat: after K 2, a K 4 fails because 3
            // is expected.
            if (n != last + 1 || n > REPLAY_K_MAX)
                return false;
            last = n;
        }
    }
    if (std::ferror(rec.report))
        return false;
    rec.k_total = last;
    try {
        rec.slots.assign(last + 1, CheckpointSlot{});
    } catch (...) {
        return false;
    }
    if (std::fseek(rec.report, start, SEEK_SET) != 0)
        return false;
    while (read_line(rec.report, 1023, line)) {
        if (std::sscanf(line.c_str(), "R %llu", &n) == 1) {
            // An R line ahead of its K line passes here; read_ahead_line refuses it, since its
            // slot is not held at that point.
            if (n < 1 || n > last || rec.slots[n].restores == UINT32_MAX)
                return false;
            ++rec.slots[n].restores;
        }
    }
    if (std::ferror(rec.report))
        return false;
    return std::fseek(rec.report, start, SEEK_SET) == 0;
}

// Returns 0 when the report cannot be played. record_begin differs: it returns 1 even if recording
// cannot start.
int begin_playback(const char* path, uint32_t crc, size_t image_size, const uint8_t* sram, size_t sram_size)
{
    rec.path = path;
    rec.playback = true;
    const char* damaged = "missing, damaged, wrong-ROM or different-build report";
    if (!open_playback(rec.path)) {
        replay_fail(damaged);
        return 0;
    }
    std::string l1, l2, l3, l4;
    unsigned v = 0, build = 0, rom = 0, sram_flag = 0;
    size_t size = 0;
    // Catches text after the last field. "GENESISREPLAY 1 x" converts two items instead of one and
    // is refused; the BUILD line has no such check because a build stamp follows its number.
    char c;
    bool ok = read_line(rec.report, 255, l1) && read_line(rec.report, 255, l2) && read_line(rec.report, 255, l3) &&
              read_line(rec.report, 255, l4) && std::sscanf(l1.c_str(), "GENESISREPLAY %u %c", &v, &c) == 1 &&
              v == 1 && std::sscanf(l2.c_str(), "BUILD %x", &build) == 1 && build == evidence_build_fingerprint() &&
              std::sscanf(l3.c_str(), "ROM %x %zu %c", &rom, &size, &c) == 2 && rom == crc && size == image_size &&
              std::sscanf(l4.c_str(), "SRAM %u %c", &sram_flag, &c) == 1 && sram_flag <= 1;
    if (!ok) {
        replay_fail(damaged);
        return 0;
    }
    std::vector<uint8_t> first;
    // The first blob is the startup SRAM. Reading it also moves the report past its S line, where
    // parse_history takes its starting position.
    if (!replay_read_blob(first) || first.size() != sram_size || (sram_size && !sram)) {
        replay_fail("invalid startup SRAM attachment");
        return 0;
    }
    if (!parse_history()) {
        replay_fail("invalid checkpoint history");
        return 0;
    }
    return 1;
}

} // namespace

// Overwrites eight digits in place, so the header keeps the length already charged to the text
// budget. AT is 16 + 6 = 22, just after "BUILD ". A header with another start, or one too short,
// is left alone.
void replay_header_fill_build(std::string& header)
{
    static constexpr char START[] = "GENESISREPLAY 1\nBUILD ";
    constexpr size_t AT = sizeof START - 1;
    if (header.compare(0, AT, START) != 0 || header.size() < AT + 8)
        return;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", evidence_build_fingerprint());
    header.replace(AT, 8, digits, 8);
}

namespace {

// Returns 1 on every path: a recording that is switched off or fails must not keep the game from
// running.
int record_begin(const std::string& user, uint32_t crc, size_t image_size, const uint8_t* sram, size_t sram_size)
{
    const char* env = std::getenv("GENESIS_REPLAY_RECORD");
    if (!rec.host.config.diagnostics_enabled || (env && std::strcmp(env, "0") == 0))
        return 1;
    const std::string logs = user + "/logs";
    rec.path = user + REPORT_NAME;
    if (held_mkdir(logs, 0755) != 0 && errno != EEXIST) {
        replay_fail((std::string("cannot create logs directory: ") + std::strerror(errno)).c_str());
        return 1;
    }
    rec.ring = replay_ring_create(true);
    if (!rec.ring) {
        replay_fail("cannot start background writer");
        return 1;
    }
    // The build fingerprint is filled in by the writer thread (replay_header_fill_build): the start
    // of the run does not wait for it.
    char header[REPLAY_OPEN_HEADER];
    std::snprintf(header, sizeof header, "GENESISREPLAY 1\nBUILD %08x %s\nROM %08x %zu\nSRAM %d\n", 0u,
                  build_stamp_string(), crc, image_size, sram_state.loaded_at_start ? 1 : 0);
    if (!replay_post_open(rec.ring, rec.path, header, replay_config_text(rec.host.config), rec.mods)) {
        fail_ring();
        return 1;
    }
    // Must be set before the blob call, which does nothing otherwise. The SRAM has to follow the
    // four header lines directly, as begin_playback reads it there.
    rec.recording = true;
    rec.text_used = std::strlen(header);
    if (!replay_record_blob(sram, sram_size))
        return 1;
    std::fprintf(stderr, "[feedback-replay] %s (default on; attach replay and all sidecars)\n", rec.path.c_str());
    return 1;
}

// Puts the bytes at `path` as a file of its own, by an atomic replacement: never through a link
// and never into a FIFO or a device. Something other than a regular file in its place is left as
// it is and refused; `why` names the reason.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why)
{
    struct stat st {};
    // lstat looks at the name itself, so a link is seen as a link. If it fails, as for a missing
    // file, the replacement goes ahead.
    if (held_lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        why = S_ISLNK(st.st_mode)   ? "refused " + path + ": it is a symbolic link"
              : S_ISDIR(st.st_mode) ? "refused " + path + ": it is a directory"
                                    : "refused " + path + ": it is not a regular file";
        return false;
    }
    if (!file_replace_in_place(path, bytes.data(), bytes.size(), "[feedback-replay]")) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// One line of the read-ahead; -1 failure, 0 handled, 1 an I line.
int read_ahead_line(const std::string& line)
{
    // There are two more results: -2 is a failure already reported with its own message, and 2 is
    // a matching end marker, which ends playback without a failure.
    unsigned long long n;
    unsigned e;
    char c;
    if (std::sscanf(line.c_str(), "K %llu %c", &n, &c) == 1) {
        if (n < 1 || n > rec.k_total)
            return -1;
        CheckpointSlot& s = rec.slots[n];
        // A snapshot that no later R line uses is not taken, which saves its time and memory.
        if (s.restores == 0)
            return 0;
        if (s.held)
            return -1;
        const uint64_t need = rb_state_size();
        // `captured` stays within the budget, so the subtraction cannot wrap.
        if (need > REPLAY_CAPTURE_BUDGET - rec.captured) {
            replay_fail("playback checkpoint memory limit reached");
            return -2;
        }
        try {
            s.snapshot.resize(need);
        } catch (...) {
            return -1;
        }
        const size_t got = rb_state_save(s.snapshot.data(), s.snapshot.size());
        if (!got)
            return -1;
        s.snapshot.resize(got);
        s.held = true;
        // The charge is the size asked for, not the size saved, because shortening a vector keeps
        // its capacity. Storing it lets the release give back exactly the same amount.
        s.counted = need;
        rec.captured += need;
        return 0;
    }
    if (std::sscanf(line.c_str(), "R %llu %c", &n, &c) == 1) {
        if (n < 1 || n > rec.k_total)
            return -1;
        CheckpointSlot& s = rec.slots[n];
        if (s.restores == 0 || !s.held || !rb_state_restore(s.snapshot.data(), s.snapshot.size()))
            return -1;
        // With K 1 and two R 1 lines, the first restore leaves 1 and keeps the bytes, and the
        // second reaches 0 and frees them. The swap releases the memory, where clear() would keep
        // the capacity.
        if (--s.restores == 0) {
            rec.captured -= s.counted;
            s.counted = 0;
            std::vector<uint8_t>().swap(s.snapshot);
            s.held = false;
        }
        return 0;
    }
    // The recorded bytes follow as an S line. They go through a file because state_load takes a
    // path, and the file is removed whether or not the load worked.
    if (line == "L") {
        std::vector<uint8_t> bytes;
        const std::string file = rec.user + LOADED_STATE_NAME;
        if (!replay_read_blob(bytes))
            return -1;
        std::string why;
        if (!write_bytes(file, bytes, why)) {
            replay_fail(why.c_str());
            return -2;
        }
        const int loaded = state_load(file);
        held_unlink(file); // the name itself, whatever is there now
        return loaded ? 0 : -1;
    }
    // The save is carried out again, but to a name of playback's own, since the W line carries no
    // path.
    if (line == "W")
        return state_save(rec.user + SAVED_STATE_NAME) ? 0 : -1;
    // Repeats only the flush's effect on the dirty flag; no SRAM file is written here.
    if (line == "P") {
        sram_state.dirty = false;
        return 0;
    }
    if (std::sscanf(line.c_str(), "E %u %c", &e, &c) == 1) {
        // The marker must carry the number of executions played and be the very last line, so even
        // one byte after it fails.
        if (e != rec.executions || std::fgetc(rec.report) != EOF || std::ferror(rec.report))
            return -1;
        rec.complete = true;
        std::fprintf(stderr, "[feedback-replay] all %u recorded executions matched\n", e);
        return 2;
    }
    // Only the prefix is tested here; replay_frame_inputs parses the fields.
    if (line.size() >= 2 && line[0] == 'I' && line[1] == ' ')
        return 1;
    // Anything else is a failure, including an H line that does not follow an input.
    return -1;
}

std::string pending_input; // the I line found by the read-ahead

} // namespace

// Call it before replay_begin, because record_begin reads the configuration from this copy.
void replay_set_host(const ReplayHost& host) { rec.host = host; }

// Builds the settings text stored with a recording. Full screen, the launcher, rewind and
// diagnostics get fixed values whatever the current settings; the others come from `c`.
std::string replay_config_text(const ReplayConfig& c)
{
    static const char* const aspects[4] = {"fit", "16:9", "21:9", "32:9"};
    // A value outside 0 to 3 falls back to "fit": 2 gives "21:9", 7 gives "fit".
    const char* aspect = c.mod_aspect >= 0 && c.mod_aspect <= 3 ? aspects[c.mod_aspect] : aspects[0];
    char text[REPLAY_OPEN_CONFIG];
    std::snprintf(text, sizeof text,
                  "[video]\nwindow_scale = %d\nfullscreen = 0\nlinear_filter = %d\nwidescreen = %d\n"
                  "widescreen_cells = %d\npresentation_rate = %d\n[audio]\nvolume = %d\nbypass_filter = %d\n"
                  "[launcher]\nskip_launcher = 1\n[rewind]\nenabled = 0\n[mods.widescreen]\nenabled = %d\n"
                  "aspect = %s\n[mods.diagnostics]\nenabled = 0\n",
                  c.window_scale, c.linear_filter, c.widescreen, c.widescreen_cells, c.presentation_rate, c.volume,
                  c.bypass_filter, c.mod_widescreen, aspect);
    return text;
}

bool replay_restore_mods(const char* report_path)
{
    rec.mods = "(none)\n";
    // Makes replay_playback_active true before replay_begin has opened the report.
    rec.playback_requested = report_path != nullptr;
    if (!report_path)
        return true;
    rec.path = report_path;
    std::FILE* f = open_regular_file(rec.path + ".mods.txt");
    if (!f)
        return false;
    // Larger than the 7 bytes expected, so a longer file shows up as a larger count. Only a list
    // that says "(none)" is accepted.
    char buf[16] = {};
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    return n == 7 && std::memcmp(buf, "(none)\n", 7) == 0;
}

// Clears the counters and the latched failure for a new run. A result of 0 comes only from a
// refused playback.
int replay_begin(const std::string& user_folder, const char* report_path, uint32_t image_crc, size_t image_size,
                 const uint8_t* startup_sram, size_t sram_size)
{
    rec.active = true;
    rec.failed = rec.pending = rec.complete = false;
    rec.executions = 0;
    rec.text_used = rec.blob_used = rec.k_count = rec.captured = 0;
    rec.user = user_folder;
    if (report_path)
        return begin_playback(report_path, image_crc, image_size, startup_sram, sram_size);
    return record_begin(user_folder, image_crc, image_size, startup_sram, sram_size);
}

// Only the first failure is printed. Clearing `recording` turns later record calls into no-ops,
// and clearing `pending` skips the checkpoint of the current execution.
void replay_fail(const char* message)
{
    if (!rec.failed)
        std::fprintf(stderr, "[feedback-replay] %s: %s\n", rec.path.c_str(), message ? message : "recording failed");
    rec.failed = true;
    rec.recording = false;
    rec.pending = false;
}

bool replay_record_text(const char* line, size_t length)
{
    if (!rec.recording)
        return false;
    // Compared by subtraction, as `text_used` stays within the budget and a sum could wrap.
    if (length > REPLAY_TEXT_BUDGET - rec.text_used) {
        replay_fail("64 MiB input history limit reached; restart the game for another report");
        return false;
    }
    rec.text_used += length;
    return push_text(line, length);
}

bool replay_record_blob(const void* bytes, size_t length)
{
    if (!rec.recording)
        return false;
    // 64 characters are reserved for the S line that describes the blob, whose text is not formed
    // here.
    if (64 > REPLAY_TEXT_BUDGET - rec.text_used) {
        replay_fail("input history limit reached");
        return false;
    }
    rec.text_used += 64;
    if (length > REPLAY_BLOB_MAX || length > REPLAY_BLOBS_TOTAL - rec.blob_used) {
        replay_fail("bounded state attachment limit reached");
        return false;
    }
    rec.blob_used += length;
    const uint32_t n = static_cast<uint32_t>(length);
    ReplayRecordHeader h{REPLAY_ATTACH, n, 0, {n, 0, 0, 0}};
    const void* parts[1] = {bytes};
    if (!replay_ring_push(rec.ring, h, parts, 1)) {
        fail_ring();
        return false;
    }
    return true;
}

// In playback, 1 means `f` holds the recorded inputs and 0 means stop. In recording the result is
// 1 even after a failure, so the game goes on without a report.
int replay_frame_inputs(ReplayFrameInput& f)
{
    if (rec.playback) {
        // The read-ahead first carries out the snapshots, restores, loads and saves noted before
        // this input, so the machine is in the recorded state when the execution starts.
        if (rec.failed || rec.complete || !replay_read_ahead())
            return 0;
        unsigned num, p[6], sb[2], mask;
        int d[7];
        char c;
        const int got = std::sscanf(pending_input.c_str(), "I %u %x %x %x %x %x %x %u %u %x %d %d %d %d %d %d %d %c",
                                    &num, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &sb[0], &sb[1], &mask, &d[0],
                                    &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &c);
        // As unsigned, a negative value becomes huge (-1 turns into 4294967295), so one comparison
        // checks both ends of a range.
        auto u = [](int v) { return static_cast<unsigned>(v); };
        if (got != 17 || num != rec.executions || sb[0] > 1 || sb[1] > 1 || mask >= 64 || u(d[0]) > 65535 ||
            u(d[1]) > 65535 || u(d[2]) > 1 || u(d[3]) > 3 || u(d[4]) > 1 || u(d[5]) > 4096 || u(d[6]) > 1) {
            replay_fail("invalid frame inputs or display policy");
            return 0;
        }
        std::memset(&f, 0, sizeof f);
        for (int i = 0; i < 6; ++i) {
            if (p[i] > 0xFFF) {
                replay_fail("invalid controller bits");
                return 0;
            }
            f.pad[i] = static_cast<uint16_t>(p[i]);
        }
        f.six_button[0] = static_cast<uint8_t>(sb[0]);
        f.six_button[1] = static_cast<uint8_t>(sb[1]);
        f.present = mask;
        if (rec.host.apply_display)
            rec.host.apply_display(ReplayDisplay{d[0], d[1], d[2], d[3], d[4], d[5], d[6]});
        rec.pending = true;
        return 1;
    }
    if (!rec.recording)
        return 1;
    // The writer works in the background, so its errors can appear after a push has succeeded.
    // They are picked up here at the next input.
    if (rec.ring && rec.ring->error.load()) {
        fail_ring();
        return 1;
    }
    // Without a reader the display fields are written as zeros, which playback accepts.
    ReplayDisplay d{};
    if (rec.host.read_display)
        rec.host.read_display(d);
    char line[256];
    const int n = std::snprintf(line, sizeof line, "I %u %x %x %x %x %x %x %u %u %x %d %d %d %d %d %d %d\n",
                                rec.executions, f.pad[0], f.pad[1], f.pad[2], f.pad[3], f.pad[4], f.pad[5],
                                f.six_button[0], f.six_button[1], f.present, d.width, d.height, d.mod_widescreen,
                                d.mod_aspect, d.widescreen, d.widescreen_cells, d.pacing_accurate);
    // Set only if the line was accepted; otherwise the checkpoint would add an H line with no
    // input before it.
    if (replay_record_text(line, static_cast<size_t>(n)))
        rec.pending = true;
    return 1;
}

void replay_execution_checkpoint()
{
    if (!rec.pending || rec.failed)
        return;
    // Cleared first, so one input gives at most one checkpoint.
    rec.pending = false;
    if (rec.playback) {
        size_t size, begin[4], length[4];
        if (!take_checkpoint(size, begin, length))
            return;
        ++rec.executions;
        std::string line;
        unsigned num, h[4];
        char c;
        if (!read_line(rec.report, 255, line) ||
            std::sscanf(line.c_str(), "H %u %x %x %x %x %c", &num, &h[0], &h[1], &h[2], &h[3], &c) != 5 ||
            num != rec.executions) {
            replay_fail("incomplete result after input (possible hang/crash)");
            return;
        }
        for (int g = 0; g < 4; ++g) {
            // Must equal what ReplayGroupHash gives for the same bytes read as spans during
            // recording.
            const uint32_t actual = replay_fnv1a32(rec.snap.data() + begin[g], length[g]);
            if (actual != h[g]) {
                std::fprintf(stderr, "[feedback-replay] FIRST DIVERGENCE execution=%u %s actual=%08x expected=%08x\n",
                             rec.executions - 1, GROUP_NAMES[g], actual, h[g]);
                replay_fail("checkpoint mismatch");
                return;
            }
        }
        return;
    }
    // Static keeps the 256 spans off the stack.
    static GroupSpans groups;
    if (!gather_checkpoint(groups))
        return;
    ++rec.executions;
    if (!rec.recording)
        return;
    // Room for one H line: a 10-digit number and four 8-digit hashes take 49 characters with
    // spaces and line feed, within the 64 charged.
    if (64 > REPLAY_TEXT_BUDGET - rec.text_used) {
        replay_fail("input history limit reached");
        return;
    }
    rec.text_used += 64;
    // The writer thread prints the H line from the four hashes.
    uint32_t hashes[4];
    for (int g = 0; g < 4; ++g)
        hashes[g] = rec.group_hash[g].update(groups.span[g], groups.count[g]);
    ReplayRecordHeader hdr{REPLAY_CHECKPOINT, sizeof hashes, rec.executions, {sizeof hashes, 0, 0, 0}};
    const void* parts[1] = {hashes};
    if (!replay_ring_push(rec.ring, hdr, parts, 1))
        fail_ring();
}

void replay_attach_loaded_state(const uint8_t* bytes, size_t size)
{
    if (!rec.recording)
        return;
    // A load between an input and its checkpoint has no place in the report, as playback looks for
    // L lines only before the next input.
    if (rec.pending || !bytes || size < 1 || size > REPLAY_BLOB_MAX) {
        replay_fail("cannot attach loaded state file");
        return;
    }
    // The S line must come straight after L, because playback reads the blob from the very next
    // line.
    if (replay_record_text("L\n", 2))
        replay_record_blob(bytes, size);
}

void replay_note_saved_state()
{
    if (!rec.recording)
        return;
    if (rec.pending) {
        replay_fail("state saved inside a tick; recording cannot reproduce it");
        return;
    }
    replay_record_text("W\n", 2);
}

void replay_end()
{
    if (rec.ring) {
        // The end marker is written only for a recording that stopped between executions. Without
        // it, playback reports a possible hang or crash.
        if (rec.recording && !rec.pending && !rec.failed) {
            char line[32];
            const int n = std::snprintf(line, sizeof line, "E %u\n", rec.executions);
            replay_record_text(line, static_cast<size_t>(n));
        }
        std::string why;
        // Destroyed after the end marker is queued. An error that first shows here is still
        // printed and latched.
        const int32_t e = replay_ring_destroy(rec.ring, &why);
        rec.ring = nullptr;
        if (e) {
            if (!rec.failed)
                std::fprintf(stderr, "[feedback-replay] %s: %s\n", rec.path.c_str(), why.c_str());
            rec.failed = true;
        }
    }
    // `failed`, `complete`, `executions` and the path are kept, so the query functions still
    // answer after the end.
    close_playback();
    std::vector<CheckpointSlot>().swap(rec.slots);
    std::vector<uint8_t>().swap(rec.snap);
    rec.captured = 0;
    rec.recording = false;
    rec.playback = false;
    rec.playback_requested = false;
    rec.pending = false;
}

// Reads the S line at the report's current position, then its bytes from the .sav. `out` may
// already be changed when this returns false.
bool replay_read_blob(std::vector<uint8_t>& out)
{
    std::string line;
    unsigned long long offset;
    unsigned length, hash;
    char c;
    // `offset` is limited on its own first, so adding the length cannot wrap.
    if (!rec.report || !rec.sav || !read_line(rec.report, 255, line) ||
        std::sscanf(line.c_str(), "S %llu %u %x %c", &offset, &length, &hash, &c) != 3 || length > REPLAY_BLOB_MAX ||
        offset > REPLAY_BLOBS_TOTAL || offset + length > REPLAY_BLOBS_TOTAL)
        return false;
    try {
        out.assign(length, 0);
    } catch (...) {
        return false;
    }
    if (std::fseek(rec.sav, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(out.data(), 1, length, rec.sav) != length)
        return false;
    return replay_fnv1a32(out.data(), out.size()) == hash;
}

// Fetches the SRAM before replay_begin, from the path replay_restore_mods stored. It opens and
// closes the files itself, and the outputs are written only if every check passed.
bool replay_read_startup_sram(uint8_t* buffer, size_t size, bool* loaded_at_start)
{
    bool ok = open_playback(rec.path);
    std::string l1, l2, l3, l4;
    unsigned build = 0, flag = 0;
    ok = ok && read_line(rec.report, 255, l1) && l1 == "GENESISREPLAY 1" && read_line(rec.report, 255, l2) &&
         std::sscanf(l2.c_str(), "BUILD %x", &build) == 1 && build == evidence_build_fingerprint() &&
         read_line(rec.report, 255, l3) && read_line(rec.report, 255, l4) &&
         std::sscanf(l4.c_str(), "SRAM %u", &flag) == 1 && flag <= 1;
    std::vector<uint8_t> bytes;
    ok = ok && replay_read_blob(bytes) && bytes.size() == size && (size == 0 || buffer);
    if (ok) {
        if (size)
            std::memcpy(buffer, bytes.data(), size);
        if (loaded_at_start)
            *loaded_at_start = flag == 1;
    }
    close_playback();
    return ok;
}

// Handles lines until an input is found, and returns 1 with that line in `pending_input`. It
// returns 0 at the end marker or on a failure.
int replay_read_ahead()
{
    std::string line;
    for (;;) {
        if (!read_line(rec.report, 1023, line)) {
            // An empty `line` at end of file means the report stops cleanly between lines, so only
            // the end marker is missing. A partial line or a read error gets the other message.
            if (std::feof(rec.report) && !std::ferror(rec.report) && line.empty())
                replay_fail("incomplete report: no normal end marker (possible hang/crash)");
            else
                replay_fail("invalid or unavailable replay checkpoint");
            return 0;
        }
        const int r = read_ahead_line(line);
        if (r == 1) {
            pending_input = line;
            return 1;
        }
        if (r == 2)
            return 0;
        if (r < 0) {
            if (r == -1)
                replay_fail("invalid or unavailable replay checkpoint");
            return 0;
        }
    }
}

// Returns the snapshot's number, counted from 1, for a later replay_snapshot_restored; 0 means it
// was not recorded.
uint64_t replay_snapshot_captured()
{
    if (!rec.recording)
        return 0;
    if (rec.pending) {
        replay_fail("snapshot taken inside a tick; recording cannot reproduce it");
        return 0;
    }
    // The same limit parse_history applies, so a recording cannot produce a report that playback
    // refuses for its count.
    if (rec.k_count >= REPLAY_K_MAX) {
        replay_fail("checkpoint history limit reached");
        return 0;
    }
    char line[32];
    const int n = std::snprintf(line, sizeof line, "K %llu\n", static_cast<unsigned long long>(rec.k_count + 1));
    if (!replay_record_text(line, static_cast<size_t>(n)))
        return 0;
    // Raised only after the line was accepted, which keeps the numbers free of gaps.
    return ++rec.k_count;
}

void replay_snapshot_restored(uint64_t number)
{
    if (!rec.recording)
        return;
    if (rec.pending) {
        replay_fail("snapshot taken inside a tick; recording cannot reproduce it");
        return;
    }
    // 0 is what replay_snapshot_captured returns while nothing is recorded, so playback would have
    // no K line to restore from.
    if (number == 0 || number > rec.k_count) {
        replay_fail("restored checkpoint was not recorded");
        return;
    }
    char line[32];
    const int n = std::snprintf(line, sizeof line, "R %llu\n", static_cast<unsigned long long>(number));
    replay_record_text(line, static_cast<size_t>(n));
}

void replay_note_sram_flush()
{
    if (rec.recording)
        replay_record_text("P\n", 2);
}

bool replay_recording() { return rec.recording; }
// True from replay_restore_mods with a path until replay_end, even before the report has been
// opened.
bool replay_playback_active() { return rec.playback || rec.playback_requested; }
bool replay_playback_complete() { return rec.complete && !rec.failed; }
bool replay_failed() { return rec.failed; }
uint32_t replay_execution_count() { return rec.executions; }
const std::string& replay_report_path() { return rec.path; }

void replay_remove_stale(const std::string& user_folder)
{
    // The names start with a slash, so the folder is given without one at its end.
    for (const char* name : {REPORT_NAME, LOADED_STATE_NAME, SAVED_STATE_NAME})
        file_replace_remove_stale(user_folder + name);
}
