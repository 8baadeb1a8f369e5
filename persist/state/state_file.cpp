#include "persist/state/state_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include <xxhash.h>

#include "persist/snapshot/rb_state.h"
#include "persist/state/user_folder.h"
#include "platform/file_replace.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_block.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/cpu_state.h"
#include "runtime/sound/audio_queue.h"
#include "runtime/sound/fm.h"
#include "runtime/sound/psg.h"

StateLoadHooks state_load_hooks;
StateSaveHooks state_save_hooks;

namespace {

constexpr size_t STATE_FIXED_SIZE = 205474;  // everything but the FM chip state
constexpr size_t STATE_MAX_SIZE = STATE_FIXED_SIZE + FM_MAX_STATE_BYTES;
constexpr size_t SESSION_KEEP = 32;

// A save state holds the guest machine but not the game fiber's native call chain, which only
// exists in this process. Each save made here keeps a full snapshot under the file's hash; a
// load resumes from that snapshot, and a file this session did not write is refused.
struct SessionSave {
    uint64_t key;
    std::vector<uint8_t> snapshot;
};
std::deque<SessionSave> session_saves;
// The contents last saved at each path in this session: a later load that finds other contents
// there names a damaged file, not a foreign one.
std::map<std::string, uint64_t> saved_paths;

const SessionSave* session_find(uint64_t key)
{
    for (const SessionSave& s : session_saves)
        if (s.key == key)
            return &s;
    return nullptr;
}

bool take_snapshot(std::vector<uint8_t>& out)
{
    try {
        out.resize(rb_state_size());
    } catch (...) {
        return false;
    }
    size_t n = rb_state_checkpoint(out.data(), out.size());
    out.resize(n);
    return n != 0;
}

// The file's bytes, written by the blocks' own writers into memory.
bool build_file(std::vector<uint8_t>& out)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    if (!f)
        return false;
    bool ok = std::fwrite(STATE_FILE_MAGIC, 8, 1, f) == 1;
    glue_cpu_state_save_file(f);
    ok = ok && std::fwrite(work_ram, sizeof work_ram, 1, f) == 1;
    ok = vdp_save_file(f) && ok;
    ok = fm_save_file(f) && ok;
    ok = psg_save_file(f) && ok;
    ok = !std::ferror(f) && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        out.assign(data, data + size);
    std::free(data);
    return ok;
}

bool read_whole(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + n > STATE_MAX_SIZE + 1) { // one byte past the largest file is enough to refuse it
            out.insert(out.end(), buf, buf + (STATE_MAX_SIZE + 1 - out.size()));
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Why a file's blocks were not loaded: cut short inside a block, a block refused its contents,
// or bytes left after the last block.
struct BlockFailure {
    enum Kind { none, truncated, refused, trailing } kind = none;
    const char* block = "";
};

bool read_work_ram(FILE* f) { return std::fread(work_ram, sizeof work_ram, 1, f) == 1; }

// Reads every block from the bytes; kind none only when all were complete and nothing is left.
BlockFailure load_blocks(const std::vector<uint8_t>& bytes)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (!f)
        return {BlockFailure::refused, "file"};
    std::fseek(f, 8, SEEK_SET);
    const long cpu_at = std::ftell(f);
    glue_cpu_state_load_file(f);
    BlockFailure why;
    if (std::ftell(f) != cpu_at + static_cast<long>(CPU_FILE_BLOCK_SIZE))
        why.block = "CPU";
    const struct {
        const char* name;
        bool (*read)(FILE*);
    } blocks[] = {{"work RAM", read_work_ram}, {"machine", vdp_load_file}, {"FM", fm_load_file}, {"PSG", psg_load_file}};
    for (const auto& b : blocks)
        if (!*why.block && !b.read(f))
            why.block = b.name;
    if (*why.block)
        why.kind = std::feof(f) ? BlockFailure::truncated : BlockFailure::refused;
    else if (std::fgetc(f) != EOF || !std::feof(f) || std::ferror(f))
        why = {BlockFailure::trailing, "PSG"};
    std::fclose(f);
    return why;
}

} // namespace

int state_save(const std::string& name)
{
    std::string path;
    if (!persist_resolve_path(name, &path)) {
        std::fprintf(stderr, "[SAVE] failed to open %s\n", name.c_str());
        return 0;
    }
    std::vector<uint8_t> bytes, snapshot;
    if (!build_file(bytes) || !take_snapshot(snapshot)) {
        std::fprintf(stderr, "[SAVE] failed while writing %s\n", path.c_str());
        return 0;
    }
    if (!file_replace_atomic(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "[SAVE] failed while writing %s\n[SAVE] previous save retained\n", path.c_str());
        return 0;
    }
    const uint64_t key = XXH64(bytes.data(), bytes.size(), 0);
    saved_paths[path] = key;
    if (!session_find(key)) {
        if (session_saves.size() == SESSION_KEEP)
            session_saves.pop_front();
        session_saves.push_back({key, std::move(snapshot)});
    }
    std::fprintf(stderr, "[SAVE] saved %s\n", path.c_str());
    if (state_save_hooks.replay_note_saved_state)
        state_save_hooks.replay_note_saved_state();
    return 1;
}

int state_load(const std::string& name)
{
    std::string path;
    std::vector<uint8_t> bytes;
    if (!persist_resolve_path(name, &path) || !read_whole(path, bytes)) {
        std::fprintf(stderr, "[LOAD] empty/missing %s\n", path.empty() ? name.c_str() : path.c_str());
        return 0;
    }
    if (bytes.size() < 8 || std::memcmp(bytes.data(), STATE_FILE_MAGIC, 8) != 0) {
        std::fprintf(stderr, "[LOAD] %s is not an own-backend save (old format?)\n", path.c_str());
        return 0;
    }
    std::vector<uint8_t> rollback;
    if (!take_snapshot(rollback)) {
        std::fprintf(stderr, "[LOAD] could not preserve current state: %s\n", path.c_str());
        return 0;
    }
    const BlockFailure failure =
        bytes.size() <= STATE_MAX_SIZE ? load_blocks(bytes) : BlockFailure{BlockFailure::trailing, "PSG"};
    const bool complete = failure.kind == BlockFailure::none;
    const uint64_t key = XXH64(bytes.data(), bytes.size(), 0);
    const SessionSave* session = complete ? session_find(key) : nullptr;
    // Resume the native call chain that goes with the file, or undo.
    const bool resumed = session && rb_state_restore(session->snapshot.data(), session->snapshot.size());
    if (!resumed) {
        if (!rb_state_restore(rollback.data(), rollback.size())) {
            std::fprintf(stderr, "[LOAD] fatal: could not restore pre-load state\n");
            std::fflush(stderr);
            std::abort();
        }
        const auto saved_here = saved_paths.find(path);
        if (failure.kind == BlockFailure::truncated)
            std::fprintf(stderr, "[LOAD] failed/truncated %s: the file ends inside the %s block\n", path.c_str(),
                         failure.block);
        else if (failure.kind == BlockFailure::refused)
            std::fprintf(stderr, "[LOAD] failed %s: the %s block holds values that cannot be loaded\n", path.c_str(),
                         failure.block);
        else if (failure.kind == BlockFailure::trailing)
            std::fprintf(stderr, "[LOAD] failed %s: bytes follow the %s block (not a save state of this size)\n",
                         path.c_str(), failure.block);
        else if (saved_here != saved_paths.end() && saved_here->second != key)
            std::fprintf(stderr, "[LOAD] failed %s: the file was changed or damaged after it was saved in this session\n",
                         path.c_str());
        else
            std::fprintf(stderr,
                         "[LOAD] %s was not saved in this session; the game can only resume a save state made since "
                         "the runner started\n",
                         path.c_str());
        return 0;
    }
    audio_queue_clear();
    std::fprintf(stderr, "[LOAD] loaded %s\n", path.c_str());
    if (state_load_hooks.rewind_reset)
        state_load_hooks.rewind_reset();
    if (state_load_hooks.audio_reset)
        state_load_hooks.audio_reset();
    if (state_load_hooks.replay_attach_loaded_state)
        state_load_hooks.replay_attach_loaded_state(path.c_str());
    return 1;
}

void state_session_forget()
{
    session_saves.clear();
    saved_paths.clear();
}
