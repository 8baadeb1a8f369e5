#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <new>

#include "persist/replay/feedback_replay.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "platform/write_seam.h"

namespace {

constexpr uint32_t MASK = REPLAY_RING_BYTES - 1;

void set_error(ReplayWriterRing* r, int32_t e)
{
    int32_t expected = 0;
    r->error.compare_exchange_strong(expected, e);
}

void ring_read(const ReplayWriterRing* r, uint32_t pos, void* out, size_t n)
{
    auto* o = static_cast<uint8_t*>(out);
    pos &= MASK;
    size_t first = std::min<size_t>(n, REPLAY_RING_BYTES - pos);
    std::memcpy(o, r->ring.data() + pos, first);
    std::memcpy(o + first, r->ring.data(), n - first);
}

void ring_write(ReplayWriterRing* r, uint32_t pos, const void* in, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(in);
    pos &= MASK;
    size_t first = std::min<size_t>(n, REPLAY_RING_BYTES - pos);
    std::memcpy(r->ring.data() + pos, p, first);
    std::memcpy(r->ring.data(), p + first, n - first);
}

// Calls `fn(ptr, n)` for the contiguous pieces of a ring range.
template <class F> bool ring_each(const ReplayWriterRing* r, uint32_t pos, size_t n, F fn)
{
    pos &= MASK;
    size_t first = std::min<size_t>(n, REPLAY_RING_BYTES - pos);
    if (first && !fn(r->ring.data() + pos, first))
        return false;
    if (n - first && !fn(r->ring.data(), n - first))
        return false;
    return true;
}

// Gives the system back the whole pages of the consumed ring range [from, to) once it holds
// 64 KiB (they read as zero when next used), so the ring's resident part stays near what is in
// flight; returns where the next range starts (a page start, or `from`). Called before the tail
// moves past `to`. The producer fills the free space from its head on and reaches these bytes
// last: they are released only while more than the largest record lies between.
uint32_t release_consumed(const ReplayWriterRing* r, uint32_t from, uint32_t to)
{
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uint32_t n = (to - from) & MASK;
    if (page == 0 || (page & (page - 1)) != 0 || n < (1u << 16))
        return from;
    const uint32_t head = static_cast<uint32_t>(r->head.load(std::memory_order_acquire));
    if (((from - head) & MASK) <= REPLAY_BLOB_MAX + (1u << 20))
        return from;
    ring_each(r, from, n, [](uint8_t* p, size_t k) {
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + k) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
        return true;
    });
    // The page `to` lies in is not whole yet: the next range starts at its start.
    const uintptr_t in_page = (reinterpret_cast<uintptr_t>(r->ring.data()) + (to & MASK)) & (page - 1);
    return (to - static_cast<uint32_t>(in_page)) & MASK;
}

} // namespace

bool (*replay_file_step_hook)() = nullptr;

namespace {

// One file operation of the rotation or of a new report; the test hook can stop before any of
// them, as a kill would.
bool file_step() { return !replay_file_step_hook || replay_file_step_hook(); }

const char* const SIDECARS[5] = {"", ".sav", ".config.ini", ".mods.toml", ".mods.txt"};

std::FILE* create_file(const std::string& name, const char* mode) { return seam_fopen(name, mode); }

bool put(std::FILE* f, const void* p, size_t n) { return seam_fwrite(p, n, f); }

// The system's reason for the last failure (a stream that failed without one is an I/O error).
std::string reason(int error) { return std::strerror(error != 0 ? error : EIO); }

struct Output {
    std::FILE* report = nullptr;
    std::FILE* sav = nullptr;
    uint64_t sav_offset = 0;
    std::string path;    // the report's name, once this generation owns it
    std::string temp;    // the report's temporary name until it is renamed into place
    bool named = false;  // the report has its name
    bool stopped = false; // the test hook stopped a file step, as a kill would
    std::string failure; // "<file>: <reason>" of the step that failed
    bool fail(const std::string& file, int error)
    {
        failure = file + ": " + reason(error);
        return false;
    }
    bool fail_text(const std::string& what)
    {
        failure = what;
        return false;
    }
    bool step()
    {
        if (file_step())
            return true;
        stopped = true;
        return fail_text("stopped");
    }
    bool write_report(const void* p, size_t n) { return put(report, p, n) || fail(path, errno); }
    bool write_sav(const void* p, size_t n) { return put(sav, p, n) || fail(path + ".sav", errno); }
    bool flush()
    {
        if (!seam_fflush(sav))
            return fail(path + ".sav", errno);
        if (!seam_fflush(report))
            return fail(path, errno);
        return true;
    }
    bool close()
    {
        bool ok = true;
        if (sav && !seam_fclose(sav))
            ok = fail(path + ".sav", errno);
        sav = nullptr;
        if (report && !seam_fclose(report) && ok)
            ok = fail(path, errno);
        report = nullptr;
        return ok;
    }
    // Closes a whole generation: from now on it is no longer this writer's to remove.
    bool finish()
    {
        if (!close())
            return false;
        path.clear();
        temp.clear();
        named = false;
        return true;
    }
    // A generation that could not be written whole goes: the report first, then its sidecars (a
    // kill between leaves sidecars without their report, which the next rotation removes).
    void discard()
    {
        close();
        if (stopped || path.empty())
            return;
        if (!temp.empty())
            held_unlink(temp);
        if (named)
            held_unlink(path);
        for (size_t k = 1; k < std::size(SIDECARS); ++k)
            held_unlink(path + SIDECARS[k]);
        path.clear();
        temp.clear();
        named = false;
    }
};

bool write_file(Output& out, const std::string& path, const char* text)
{
    std::FILE* f = create_file(path, "wb");
    if (!f)
        return out.fail(path, errno);
    size_t n = std::strlen(text);
    if (!put(f, text, n)) {
        const int e = errno;
        std::fclose(f);
        return out.fail(path, e);
    }
    return seam_fclose(f) || out.fail(path, errno);
}

// Copies a zero-terminated field of at most `cap` bytes from the open block.
std::string field(const std::vector<uint8_t>& block, size_t at, size_t cap)
{
    const char* p = reinterpret_cast<const char*>(block.data() + at);
    return std::string(p, strnlen(p, cap));
}

// The new generation: the sidecars first, then the report with its header under a temporary name,
// renamed into place last. A kill at any point leaves the generation whole or sidecars without
// their report, which the next rotation removes; a failure removes what was made.
bool create_generation(const std::string& path, const std::string& header, const std::string& config,
                       const std::string& mods, Output& out)
{
    out.path = path;
    if (!out.step())
        return false;
    out.sav = create_file(path + ".sav", "wb");
    out.sav_offset = 0;
    if (!out.sav)
        return out.fail(path + ".sav", errno);
    std::setvbuf(out.sav, nullptr, _IOFBF, 65536);
    if (!out.step() || !write_file(out, path + ".config.ini", config.c_str()) || !out.step() ||
        !write_file(out, path + ".mods.txt", mods.c_str()) || !out.step())
        return false;
    for (unsigned attempt = 0; attempt < FILE_REPLACE_ATTEMPTS && !out.report; ++attempt) {
        const std::string temp = file_replace_temp_name(path, attempt);
        out.report = create_file(temp, "wbx");
        if (out.report)
            out.temp = temp;
        else if (errno != EEXIST)
            return out.fail(temp, errno);
    }
    if (!out.report)
        return out.fail(path, EEXIST);
    std::setvbuf(out.report, nullptr, _IOFBF, 65536);
    if (!out.write_report(header.data(), header.size()) || !out.flush() || !out.step())
        return false;
    if (write_seam_fails(WriteStep::rename) || held_rename(out.temp, path) != 0)
        return out.fail(path, errno);
    out.temp.clear();
    out.named = true;
    return true;
}

bool handle(ReplayWriterRing* r, const ReplayRecordHeader& h, uint32_t body, Output& out)
{
    switch (h.kind) {
    case REPLAY_OPEN: {
        constexpr size_t block_size = REPLAY_OPEN_PATH + REPLAY_OPEN_HEADER + REPLAY_OPEN_CONFIG + REPLAY_OPEN_MODS;
        if (h.length != block_size)
            return out.fail_text("open record of " + std::to_string(h.length) + " bytes");
        std::vector<uint8_t> block(block_size);
        ring_read(r, body, block.data(), block_size);
        std::string path = field(block, 0, REPLAY_OPEN_PATH);
        std::string header = field(block, REPLAY_OPEN_PATH, REPLAY_OPEN_HEADER);
        replay_header_fill_build(header);
        std::string config = field(block, REPLAY_OPEN_PATH + REPLAY_OPEN_HEADER, REPLAY_OPEN_CONFIG);
        std::string mods = field(block, REPLAY_OPEN_PATH + REPLAY_OPEN_HEADER + REPLAY_OPEN_CONFIG, REPLAY_OPEN_MODS);
        if (!out.finish())
            return false;
        file_replace_remove_stale(path); // the temporary report of a run killed while it began
        if (!replay_rotate_reports(path, &out.failure, &out.stopped))
            return false;
        return create_generation(path, header, config, mods, out);
    }
    case REPLAY_ATTACH: {
        if (!out.report || !out.sav)
            return out.fail_text("attachment without an open report");
        uint32_t hash = 0x811C9DC5u;
        bool ok = ring_each(r, body, h.length, [&](const uint8_t* p, size_t n) {
            hash = replay_fnv1a32(p, n, hash);
            return out.write_sav(p, n);
        });
        const uint64_t offset = out.sav_offset;
        out.sav_offset += h.length;
        char line[96];
        int n = std::snprintf(line, sizeof line, "S %zu %u %08x\n", static_cast<size_t>(offset), h.length, hash);
        return ok && out.write_report(line, static_cast<size_t>(n));
    }
    case REPLAY_TEXT:
        if (!out.report)
            return out.fail_text("text without an open report");
        return ring_each(r, body, h.length, [&](const uint8_t* p, size_t n) { return out.write_report(p, n); });
    case REPLAY_CHECKPOINT: {
        // The body is the four group hashes.
        uint32_t hashes[4];
        if (!out.report)
            return out.fail_text("checkpoint without an open report");
        if (h.length != sizeof hashes)
            return out.fail_text("checkpoint record of " + std::to_string(h.length) + " bytes");
        ring_read(r, body, hashes, sizeof hashes);
        char line[96];
        int n = std::snprintf(line, sizeof line, "H %u %08x %08x %08x %08x\n", h.number, hashes[0], hashes[1],
                              hashes[2], hashes[3]);
        return out.write_report(line, static_cast<size_t>(n));
    }
    case REPLAY_CLOSE:
        return out.finish();
    default:
        return out.fail_text("record of unknown kind " + std::to_string(h.kind));
    }
}

// A write failure: the file and the reason first, then the error word (the first error wins).
void set_write_error(ReplayWriterRing* r, const std::string& failure)
{
    if (r->error.load() != 0)
        return;
    r->write_failure = failure;
    set_error(r, REPLAY_ERR_WRITE);
}

} // namespace

uint32_t replay_fnv1a32(const void* data, size_t size, uint32_t h)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

const char* replay_ring_error_text(int32_t error)
{
    switch (error) {
    case REPLAY_ERR_FULL: return "replay disk writer fell behind; bounded queue full";
    case REPLAY_ERR_INVALID: return "invalid or oversized replay write";
    case REPLAY_ERR_WRITE: return "replay file write failed";
    default: return "";
    }
}

std::string replay_ring_error_message(const ReplayWriterRing* r)
{
    const int32_t e = r ? r->error.load() : 0;
    std::string text = replay_ring_error_text(e);
    if (e == REPLAY_ERR_WRITE && !r->write_failure.empty())
        text += " (" + r->write_failure + ")";
    return text;
}

ReplayWriterRing* replay_ring_create(bool start_thread)
{
    auto* r = new (std::nothrow) ReplayWriterRing;
    if (!r)
        return nullptr;
    try {
        r->ring.bytes.reset(static_cast<uint8_t*>(std::calloc(REPLAY_RING_BYTES + 32, 1)));
        if (!r->ring.data()) {
            delete r;
            return nullptr;
        }
        if (start_thread) {
            r->thread = std::thread([r] { replay_writer_thread(r); });
            // "genesis-replay-writer" cut to the 15 characters Linux allows, as the engine
            // worker's name is.
            pthread_setname_np(r->thread.native_handle(), "genesis-replay");
        }
    } catch (...) {
        delete r;
        return nullptr;
    }
    return r;
}

int32_t replay_ring_destroy(ReplayWriterRing* r, std::string* message)
{
    if (!r)
        return REPLAY_ERR_NONE;
    ReplayRecordHeader close{REPLAY_CLOSE, 0, 0, {0, 0, 0, 0}};
    replay_ring_push(r, close, nullptr, 0);
    r->stop.store(1);
    if (r->thread.joinable())
        r->thread.join();
    int32_t e = r->error.load();
    if (message)
        *message = replay_ring_error_message(r);
    delete r;
    return e;
}

bool replay_ring_push(ReplayWriterRing* r, const ReplayRecordHeader& header, const void* const* parts,
                      size_t part_count)
{
    if (!r || r->stop.load() || r->error.load())
        return false;
    if (header.length >= 0xFFFFE4u || part_count > 4) {
        set_error(r, REPLAY_ERR_INVALID);
        return false;
    }
    uint64_t sum = 0;
    for (size_t i = 0; i < part_count; ++i) {
        if (header.parts[i] && !parts[i]) {
            set_error(r, REPLAY_ERR_INVALID);
            return false;
        }
        sum += header.parts[i];
    }
    if (sum != header.length) {
        set_error(r, REPLAY_ERR_INVALID);
        return false;
    }
    const uint32_t head = static_cast<uint32_t>(r->producer_head);
    const uint32_t tail = static_cast<uint32_t>(r->tail.load(std::memory_order_acquire));
    const uint32_t free_space = (tail - head - 1) & MASK;
    if (free_space < header.length + REPLAY_RECORD_HEADER) {
        set_error(r, REPLAY_ERR_FULL);
        return false;
    }
    ring_write(r, head, &header, REPLAY_RECORD_HEADER);
    uint32_t pos = head + REPLAY_RECORD_HEADER;
    for (size_t i = 0; i < part_count; ++i) {
        ring_write(r, pos, parts[i], header.parts[i]);
        pos += header.parts[i];
    }
    r->producer_head = static_cast<int32_t>(pos & MASK);
    r->head.store(r->producer_head, std::memory_order_release);
    return true;
}

bool replay_post_open(ReplayWriterRing* r, const std::string& report, const std::string& header,
                      const std::string& config, const std::string& mods)
{
    if (!r)
        return false;
    if (report.size() >= REPLAY_OPEN_PATH || header.size() >= REPLAY_OPEN_HEADER ||
        config.size() >= REPLAY_OPEN_CONFIG || mods.size() >= REPLAY_OPEN_MODS) {
        set_error(r, REPLAY_ERR_INVALID);
        return false;
    }
    std::vector<uint8_t> block(REPLAY_OPEN_PATH + REPLAY_OPEN_HEADER + REPLAY_OPEN_CONFIG + REPLAY_OPEN_MODS, 0);
    size_t at = 0;
    for (auto [text, cap] : {std::pair{&report, REPLAY_OPEN_PATH}, std::pair{&header, REPLAY_OPEN_HEADER},
                             std::pair{&config, REPLAY_OPEN_CONFIG}, std::pair{&mods, REPLAY_OPEN_MODS}}) {
        std::memcpy(block.data() + at, text->data(), text->size());
        at += cap;
    }
    const uint32_t n = static_cast<uint32_t>(block.size());
    ReplayRecordHeader h{REPLAY_OPEN, n, 0, {n, 0, 0, 0}};
    const void* parts[1] = {block.data()};
    return replay_ring_push(r, h, parts, 1);
}

bool replay_writer_thread(ReplayWriterRing* r)
{
    Output out;
    using clock = std::chrono::steady_clock;
    auto last_flush = clock::now();
    bool unflushed = false;
    uint32_t released = static_cast<uint32_t>(r->tail.load(std::memory_order_relaxed));
    for (;;) {
        const uint32_t tail = static_cast<uint32_t>(r->tail.load(std::memory_order_relaxed));
        const uint32_t head = static_cast<uint32_t>(r->head.load(std::memory_order_acquire));
        if (tail == head) {
            if (r->stop.load() || r->error.load())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            ReplayRecordHeader h;
            ring_read(r, tail, &h, REPLAY_RECORD_HEADER);
            if (h.length >= 0xFFFFE4u || !handle(r, h, tail + REPLAY_RECORD_HEADER, out)) {
                if (h.length >= 0xFFFFE4u)
                    out.fail_text("record of " + std::to_string(h.length) + " bytes");
                set_write_error(r, out.failure);
                out.discard();
                return true;
            }
            unflushed = out.report != nullptr;
            const uint32_t next = (tail + REPLAY_RECORD_HEADER + h.length) & MASK;
            released = release_consumed(r, released, next);
            r->tail.store(static_cast<int32_t>(next), std::memory_order_release);
        }
        if (unflushed && out.report && clock::now() - last_flush >= std::chrono::milliseconds(100)) {
            if (!out.flush()) {
                set_write_error(r, out.failure);
                out.discard();
                return true;
            }
            unflushed = false;
            last_flush = clock::now();
        }
    }
    if (!out.finish()) {
        set_write_error(r, out.failure);
        out.discard();
    }
    return r->error.load() != 0;
}

namespace {

bool exists(const std::string& name)
{
    struct stat st {};
    return held_lstat(name, &st) == 0;
}

// The rotation's file operations; a failure names the file and the reason in `why`.
struct Rotation {
    std::string* why;
    bool* stopped;
    bool fail(const std::string& what)
    {
        if (why)
            *why = what;
        return false;
    }
    bool fail(const std::string& file, int error) { return fail(file + ": " + reason(error)); }
    bool step()
    {
        if (file_step())
            return true;
        if (stopped)
            *stopped = true;
        return fail("stopped");
    }
    // A missing file is no error.
    bool remove(const std::string& name)
    {
        if (!step())
            return false;
        if (exists(name) && write_seam_fails(WriteStep::rename))
            return fail(name, errno);
        return held_unlink(name) == 0 || errno == ENOENT || fail(name, errno);
    }
    // Gives `from`'s file the name `to` as well; a missing `from` is no error.
    bool link_older(const std::string& from, const std::string& to)
    {
        if (!step())
            return false;
        if (exists(from) && write_seam_fails(WriteStep::rename))
            return fail(to, errno);
        if (held_link(from, to) == 0 || errno == ENOENT)
            return true;
        // A file system without hard links: the sidecar is renamed (then a kill can split it off).
        if (errno == EPERM || errno == EOPNOTSUPP)
            return held_rename(from, to) == 0 || errno == ENOENT || fail(to, errno);
        return fail(to, errno);
    }
    bool move(const std::string& from, const std::string& to)
    {
        if (!step())
            return false;
        return (!write_seam_fails(WriteStep::rename) && held_rename(from, to) == 0) || fail(to, errno);
    }
    bool remove_sidecars(const std::string& base)
    {
        for (size_t k = 1; k < std::size(SIDECARS); ++k)
            if (!remove(base + SIDECARS[k]))
                return false;
        return true;
    }
};

} // namespace

bool replay_rotate_reports(const std::string& report, std::string* why, bool* stopped)
{
    if (stopped)
        *stopped = false;
    Rotation op{why, stopped};
    auto name = [&](int gen) { return gen == 0 ? report : report + ".previous-" + std::to_string(gen); };
    bool present[3] = {};
    for (int gen = 2; gen >= 0; --gen) {
        std::string cannot;
        OpenFailure failure;
        std::FILE* f = open_regular_file(name(gen), &cannot, &failure); // a FIFO there is not waited on, and not moved
        if (!f) {
            if (failure.missing())
                continue;
            return op.fail(name(gen) + ": " + cannot);
        }
        char line[32] = {};
        bool is_report = std::fgets(line, sizeof line, f) && std::strcmp(line, "GENESISREPLAY 1\n") == 0;
        std::fclose(f);
        if (!is_report)
            return op.fail(name(gen) + ": not a replay report, left as it is");
        present[gen] = true;
    }
    // A generation is its report file and the sidecars beside it; sidecars without their report are
    // what a kill left behind and go. The report is removed first and moved last, so a kill at any
    // point leaves every generation whole or absent. Only the generations before the first absent
    // one move; with all three there the oldest goes.
    int free_gen = 2;
    for (int gen = 2; gen >= 0; --gen)
        if (!present[gen]) {
            free_gen = gen;
            if (!op.remove_sidecars(name(gen)))
                return false;
        }
    if (present[free_gen] && (!op.remove(name(free_gen)) || !op.remove_sidecars(name(free_gen))))
        return false;
    for (int gen = free_gen - 1; gen >= 0; --gen) {
        const std::string from = name(gen), to = name(gen + 1);
        // The sidecars are linked to the older names first (the younger generation stays whole),
        // then the report moves, then the younger names go.
        for (size_t k = 1; k < std::size(SIDECARS); ++k)
            if (!op.link_older(from + SIDECARS[k], to + SIDECARS[k]))
                return false;
        if (!op.move(from, to) || !op.remove_sidecars(from))
            return false;
    }
    return true;
}
