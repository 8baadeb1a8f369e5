#include "persist/state/state_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <xxhash.h>

#include "persist/snapshot/rb_state.h"
#include "persist/state/state_seal.h"
#include "persist/state/user_folder.h"
#include "persist/writer/write_notice.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "platform/write_seam.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/evidence/evidence.h"
#include "runtime/fiber/fiber.h"
#include "runtime/fiber/fiber_snapshot.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_block.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/cpu_state.h"
#include "runtime/sound/audio_queue.h"
#include "runtime/sound/fm.h"
#include "runtime/sound/psg.h"

StateLoadHooks state_load_hooks;
StateSaveHooks state_save_hooks;
StateNativeHooks state_native_hooks;

namespace {

constexpr size_t STATE_FIXED_SIZE = 205474;  // everything but the FM chip state
constexpr size_t STATE_FM_LENGTH_AT = 205398; // u32 length of the FM chip state
constexpr size_t NATIVE_PORT_MAX = 256;
constexpr size_t NATIVE_MAX_SIZE =
    8 + 4 + 4 + 4 + SCHED_SECTION_SIZE + 4 + 12 + 320 + GAME_FIBER_STACK + 4 + NATIVE_PORT_MAX + STATE_SEAL_BYTES;
constexpr size_t STATE_MAX_SIZE = STATE_FIXED_SIZE + FM_MAX_STATE_BYTES + NATIVE_MAX_SIZE;
constexpr size_t SESSION_KEEP = 32;

// The guest machine's blocks are followed by the native block: the magic, the build
// fingerprint, the run-mode flags, then the "sched" and "exec" sections and the port's record of its native
// frames, each as a u32 length and its bytes. With it a later process of the same build resumes
// the game fiber's call chain; a file without it (an older one) resumes only in its session.
// The block ends in the seal of every byte before it (the guest blocks included); a block of the
// first form carries none and never resumes in a new process.
constexpr char NATIVE_MAGIC[8] = {'G', 'R', 'N', 'A', 'T', 'V', '2', '\0'};
constexpr char NATIVE_MAGIC_UNSEALED[8] = {'G', 'R', 'N', 'A', 'T', 'V', '1', '\0'};

struct Payload {
    const uint8_t* data = nullptr;
    size_t length = 0;
};

struct FileLayout {
    size_t blocks_end = 0; // where the guest machine's blocks end
    bool native = false;   // a well-framed native block follows them
    bool unsealed = false; // it is of the first form, without a seal
    bool sealed = false;   // its seal checks under this installation's key
    uint32_t fingerprint = 0;
    uint32_t mode = 0;
    Payload sched, exec, port;
    std::string key_refusal; // why the installation key was not used, when it is there but refused
};

template <class T>
T get_le(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Finds the blocks' end from the FM length and frames what follows; false when the bytes after
// the blocks are not one whole native block.
bool parse_layout(const std::vector<uint8_t>& bytes, FileLayout& out)
{
    out = FileLayout{};
    out.blocks_end = bytes.size();
    if (bytes.size() < STATE_FM_LENGTH_AT + 4)
        return true; // short: the block readers report it
    const uint32_t fm = get_le<uint32_t>(bytes.data() + STATE_FM_LENGTH_AT);
    if (fm > FM_MAX_STATE_BYTES || bytes.size() <= STATE_FIXED_SIZE + fm)
        return true;
    out.blocks_end = STATE_FIXED_SIZE + fm;
    const uint8_t* p = bytes.data() + out.blocks_end;
    size_t left = bytes.size() - out.blocks_end;
    if (left < 16)
        return false;
    out.unsealed = std::memcmp(p, NATIVE_MAGIC_UNSEALED, 8) == 0;
    if (!out.unsealed) {
        if (std::memcmp(p, NATIVE_MAGIC, 8) != 0 || left < 16 + STATE_SEAL_BYTES)
            return false;
        // Nothing of the block is read before its seal checks.
        left -= STATE_SEAL_BYTES;
        out.sealed = state_seal_check(bytes.data(), bytes.size() - STATE_SEAL_BYTES, p + left, &out.key_refusal);
        if (!out.sealed) {
            out.native = true;
            return true;
        }
    }
    out.fingerprint = get_le<uint32_t>(p + 8);
    out.mode = get_le<uint32_t>(p + 12);
    p += 16;
    left -= 16;
    for (Payload* part : {&out.sched, &out.exec, &out.port}) {
        if (left < 4)
            return false;
        const uint32_t n = get_le<uint32_t>(p);
        if (n > left - 4)
            return false;
        *part = {p + 4, n};
        p += 4 + n;
        left -= 4 + size_t{n};
    }
    out.native = left == 0;
    return out.native;
}

bool append_payload(std::vector<uint8_t>& out, size_t (*save)(void*, size_t))
{
    const size_t n = save(nullptr, 0);
    if (n > UINT32_MAX)
        return false;
    const size_t at = out.size();
    out.resize(at + 4 + n);
    const uint32_t n32 = static_cast<uint32_t>(n);
    std::memcpy(out.data() + at, &n32, 4);
    return n == 0 || save(out.data() + at + 4, n) == n;
}

size_t no_port_record(void*, size_t) { return 0; }

// Bit 0: the interpreter drives the game (GENESIS_FORCE_INTERP); its frames are not the
// translated code's, so the mode must match for the call chain to resume.
constexpr uint32_t MODE_FORCE_INTERP = 1;
uint32_t run_mode() { return glue_force_interp_enabled() ? MODE_FORCE_INTERP : 0; }

// The native block of the current machine, sealed with the guest blocks before it.
bool build_native(std::vector<uint8_t>& out, std::string& message)
{
    const uint32_t words[2] = {evidence_build_fingerprint(), run_mode()};
    out.insert(out.end(), NATIVE_MAGIC, NATIVE_MAGIC + 8);
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(words), reinterpret_cast<const uint8_t*>(words) + 8);
    if (!append_payload(out, sched_snapshot_save) || !append_payload(out, fiber_snapshot_save) ||
        !append_payload(out, state_native_hooks.port_save ? state_native_hooks.port_save : no_port_record))
        return false;
    uint8_t seal[STATE_SEAL_BYTES];
    if (!state_seal_make(out.data(), out.size(), seal, &message))
        return false;
    out.insert(out.end(), seal, seal + STATE_SEAL_BYTES);
    return true;
}

// Why a native block cannot resume here, or null when it can; reads the block only.
const char* native_refusal(const FileLayout& layout, std::string& message, const std::string& path)
{
    char text[400];
    auto refuse_with = [&](const char* reason) {
        message = text;
        return reason;
    };
    if (layout.unsealed) {
        std::snprintf(text, sizeof text,
                      "[LOAD] %s was saved by an older runner that did not seal its native block; it resumes only "
                      "in the process that saved it (load it there and save it again)\n",
                      path.c_str());
        return refuse_with("saved by an older runner");
    }
    if (!layout.sealed && !layout.key_refusal.empty()) {
        message = "[LOAD] refused " + path + ": " + layout.key_refusal + "\n";
        return "installation key refused";
    }
    if (!layout.sealed) {
        std::snprintf(text, sizeof text,
                      "[LOAD] %s was not saved by this installation, or damaged: its seal does not match this "
                      "installation's key (%s)\n",
                      path.c_str(), held_folder_shown(state_seal_key_path()).c_str());
        return refuse_with("not saved by this installation, or damaged");
    }
    const uint32_t ours = evidence_build_fingerprint();
    if (layout.fingerprint != ours) {
        std::snprintf(text, sizeof text,
                      "[LOAD] %s was saved by another build of the runner (build %08x, this build %08x); a save "
                      "state resumes only in the build that made it\n",
                      path.c_str(), layout.fingerprint, ours);
        return refuse_with("saved by another build");
    }
    if (layout.mode != run_mode()) {
        std::snprintf(text, sizeof text,
                      "[LOAD] %s was saved while %s drove the game (GENESIS_FORCE_INTERP); it resumes only in that "
                      "mode\n",
                      path.c_str(), layout.mode & MODE_FORCE_INTERP ? "the interpreter" : "the translated code");
        return refuse_with("saved in another run mode");
    }
    if (sched_snapshot_save(nullptr, 0) != layout.sched.length) {
        std::snprintf(text, sizeof text,
                      "[LOAD] failed %s: the scheduler record (\"sched\") is %zu bytes, not %zu\n", path.c_str(),
                      layout.sched.length, sched_snapshot_save(nullptr, 0));
        return refuse_with("damaged or truncated");
    }
    uint64_t begin = 0, end = 0;
    const Fiber* f = sched.game_fiber;
    const bool ours_fixed = game_fiber_at_fixed_address();
    const bool bounds = fiber_snapshot_stack_bounds(layout.exec.data, layout.exec.length, &begin, &end);
    if (bounds && (!ours_fixed || begin != reinterpret_cast<uintptr_t>(f->stack_begin) ||
                   end != reinterpret_cast<uintptr_t>(f->stack_end))) {
        std::snprintf(text, sizeof text,
                      "[LOAD] %s cannot resume here: the game fiber's stack %s at its fixed address; the state "
                      "resumes only in the process that saved it\n",
                      path.c_str(), ours_fixed ? "was not" : "is not");
        return refuse_with("game stack not at its fixed address");
    }
    if (const char* why = fiber_snapshot_refusal(layout.exec.data, layout.exec.length)) {
        std::snprintf(text, sizeof text, "[LOAD] failed %s: the game fiber record (\"exec\") is refused: %s\n",
                      path.c_str(), why);
        return refuse_with("damaged or truncated");
    }
    return nullptr;
}

// Loads the native block over the guest machine's blocks; false with a message when a part
// refuses.
bool load_native(const FileLayout& layout, std::string& message)
{
    // The port's record last: it is outside the rollback snapshot, and its load changes nothing
    // when it refuses.
    if (!sched_snapshot_load(layout.sched.data, layout.sched.length)) {
        message = "the scheduler record (\"sched\") holds flags that cannot be loaded";
        return false;
    }
    if (!fiber_snapshot_load(layout.exec.data, layout.exec.length)) {
        message = "the game fiber record (\"exec\") cannot be loaded";
        return false;
    }
    const bool port = state_native_hooks.port_load ? state_native_hooks.port_load(layout.port.data, layout.port.length)
                                                   : layout.port.length == 0;
    if (!port)
        message = "the port layer's record of its native frames cannot be loaded";
    return port;
}

// A save state of this session also keeps a full snapshot under the file's hash, which a load
// in this session resumes from; it holds what the file does not (queued sound writes, pending
// samples), so a file resumed here is exactly the machine that was saved.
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
bool build_file(std::vector<uint8_t>& out, std::string& message)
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
    return ok && build_native(out, message);
}

// Why a slot file's bytes were not read: nothing there (no file, or a path through a non-folder),
// no regular file there, an open the system refused, or a read that failed.
enum class ReadFailure { none, missing, not_a_file, not_opened, read_error };

// False when the file could not be opened or read, with `failure` saying which and `why` the reason.
bool read_whole(const std::string& path, std::vector<uint8_t>& out, std::string& why, ReadFailure& failure)
{
    failure = ReadFailure::none;
    OpenFailure open_failure;
    FILE* f = open_regular_file(path, &why, &open_failure);
    if (!f) {
        const bool missing = state_open_found_nothing(open_failure);
        failure = missing                     ? ReadFailure::missing
                  : open_failure.not_a_file() ? ReadFailure::not_a_file
                                              : ReadFailure::not_opened;
        return false;
    }
    out.clear();
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0)
        out.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), STATE_MAX_SIZE + 1));
    uint8_t buf[65536];
    size_t n;
    int error = 0;
    while ((n = seam_fread(buf, sizeof buf, f, &error)) > 0 && error == 0) {
        if (out.size() + n > STATE_MAX_SIZE + 1) { // one byte past the largest file is enough to refuse it
            out.insert(out.end(), buf, buf + (STATE_MAX_SIZE + 1 - out.size()));
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    std::fclose(f);
    if (error != 0) {
        why = std::strerror(error);
        failure = ReadFailure::read_error;
    }
    return error == 0;
}

// Why a file's blocks were not loaded: cut short inside a block, a block refused its contents,
// or bytes left after the last block.
struct BlockFailure {
    enum Kind { none, truncated, refused, trailing } kind = none;
    const char* block = "";
};

bool read_work_ram(FILE* f) { return std::fread(work_ram, sizeof work_ram, 1, f) == 1; }

// Reads every block from the first `length` bytes; kind none only when all were complete and
// nothing is left.
BlockFailure load_blocks(const std::vector<uint8_t>& bytes, size_t length)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(bytes.data()), length, "rb");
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

// The band's reason for a save at `path` (`shown` as it is named) whose installation key failed:
// a key in the save's own folder is named by its file name, so that the band names the folder
// once, with the save. Where the band would shorten the folder's name away from the save's path,
// the key is named by that name and its own ("…/Korvantis/save_state.key"). The folders are
// compared as the paths are built, before either is shown.
std::string save_notice_reason(const std::string& path, const std::string& shown, std::string message)
{
    const std::string key_path = state_seal_key_path();
    const std::string key = held_folder_shown(key_path);
    const auto folder_of = [](const std::string& p) { return p.substr(0, p.rfind('/') + 1); };
    const size_t at = message.find(key);
    if (at == std::string::npos || folder_of(path) != folder_of(key_path))
        return message;
    std::string beside = message;
    beside.replace(at, key.size(), std::string(STATE_SEAL_KEY_NAME) + " in that folder");
    // From the slash before the folder's name; none for the root, a bare name or a folder no
    // path shows (whose phrase the band keeps whole).
    const std::string folder = folder_of(key);
    const size_t name_at = folder.size() > 1 ? folder.rfind('/', folder.size() - 2) : std::string::npos;
    if (name_at == std::string::npos || name_at >= shown.size())
        return beside;
    const std::string with_folder = shown.substr(name_at) + ": " + beside;
    if (write_notice_text(WriteKind::save_state, shown, beside).find(with_folder) != std::string::npos)
        return beside;
    if (name_at > 0) // a folder in the root is named whole
        message.replace(at, key.size(), "\xE2\x80\xA6" + key.substr(name_at));
    return message;
}

} // namespace

int state_save(const std::string& name)
{
    std::string path;
    if (!persist_resolve_path(name, &path)) {
        std::fprintf(stderr, "[SAVE] failed to open %s\n", name.c_str());
        write_notice_failed(WriteKind::save_state, name, "the path is too long");
        return 0;
    }
    user_folder_watch();
    std::vector<uint8_t> bytes, snapshot;
    std::string message;
    if (!build_file(bytes, message) || !take_snapshot(snapshot)) {
        // Its seal's key could not be made in a deleted folder: the folder is the reason.
        if (const std::string gone = user_folder_gone_reason(); !gone.empty())
            message = gone;
        const std::string shown = held_folder_shown(path);
        std::fprintf(stderr, "[SAVE] failed while writing %s%s%s\n", shown.c_str(), message.empty() ? "" : ": ",
                     message.c_str());
        write_notice_failed(WriteKind::save_state, shown,
                            message.empty() ? "the machine state could not be taken"
                                            : save_notice_reason(path, shown, message));
        return 0;
    }
    errno = 0;
    const FileReplaceResult written = file_replace_atomic_result(path, bytes.data(), bytes.size());
    const int error = errno != 0 ? errno : EIO;
    // Where the file is, also once the folder's path leads elsewhere.
    const std::string shown = held_folder_shown(path);
    if (written == FileReplaceResult::failed) {
        const std::string gone = user_folder_gone_reason();
        const std::string why = gone.empty() ? std::strerror(error) : gone;
        std::fprintf(stderr, "[SAVE] failed while writing %s: %s\n%s", shown.c_str(), why.c_str(),
                     file_replace_previous_kept(path) ? "[SAVE] previous save retained\n" : "");
        write_notice_failed(WriteKind::save_state, shown, why);
        return 0;
    }
    write_notice_succeeded(WriteKind::save_state);
    const uint64_t key = XXH64(bytes.data(), bytes.size(), 0);
    saved_paths[path] = key;
    if (!session_find(key)) {
        if (session_saves.size() == SESSION_KEEP)
            session_saves.pop_front();
        session_saves.push_back({key, std::move(snapshot)});
    }
    std::fprintf(stderr, "[SAVE] saved %s%s\n", shown.c_str(),
                 written == FileReplaceResult::unsynced ? file_replace_unsynced_text(error).c_str() : "");
    if (state_save_hooks.replay_note_saved_state)
        state_save_hooks.replay_note_saved_state();
    return 1;
}

namespace {
std::string last_refusal;

int refuse(const std::string& reason)
{
    last_refusal = reason;
    return 0;
}
} // namespace

const std::string& state_load_refusal() { return last_refusal; }

bool state_open_found_nothing(const OpenFailure& failure)
{
    return failure.missing() || (failure.kind == OpenFailure::os_error && failure.error == ENOTDIR);
}

namespace {
// A file read and checked as far as that needs no loading.
struct LoadPlan {
    std::string path;
    std::vector<uint8_t> bytes;
    FileLayout layout;
    bool framed = false;
    const SessionSave* session = nullptr;
    bool changed_here = false;
};

// Reads the file and makes the checks that need nothing loaded: the short reason of a refusal
// (with its standard-error line in `message`), or empty.
std::string load_prepare(const std::string& name, LoadPlan& p, std::string& message)
{
    char text[600];
    std::string why;
    if (!persist_resolve_path(name, &p.path)) {
        std::snprintf(text, sizeof text, "[LOAD] empty/missing %s\n", name.c_str());
        message = text;
        return "missing or unreadable";
    }
    const std::string shown = held_folder_shown(p.path); // for messages: where the file is
    ReadFailure failure = ReadFailure::none;
    if (!read_whole(p.path, p.bytes, why, failure)) {
        // A file there that cannot be opened (a link loop, no permission) is no empty slot either.
        if (failure == ReadFailure::read_error || failure == ReadFailure::not_opened)
            std::snprintf(text, sizeof text, "[LOAD] failed %s: it cannot be read (%s)\n", shown.c_str(),
                          why.c_str());
        else if (failure == ReadFailure::not_a_file)
            std::snprintf(text, sizeof text, "[LOAD] refused %s: it %s, not a save state\n", shown.c_str(),
                          why.c_str());
        else
            std::snprintf(text, sizeof text, "[LOAD] empty/missing %s\n", shown.c_str());
        message = text;
        // A file that is there but cannot be read says why: the slot is not empty.
        if (failure == ReadFailure::missing)
            return "missing or unreadable";
        if (failure == ReadFailure::not_a_file)
            return "it " + why + ", not a save state";
        return "it cannot be read (" + why + ")";
    }
    if (p.bytes.size() < 8 || std::memcmp(p.bytes.data(), STATE_FILE_MAGIC, 8) != 0) {
        std::snprintf(text, sizeof text, "[LOAD] %s is not an own-backend save (old format?)\n", shown.c_str());
        message = text;
        return "not a save state";
    }
    p.framed = p.bytes.size() <= STATE_MAX_SIZE && parse_layout(p.bytes, p.layout);
    const uint64_t key = XXH64(p.bytes.data(), p.bytes.size(), 0);
    p.session = p.framed ? session_find(key) : nullptr;
    // A file saved at this path in this session and changed since is not resumed.
    const auto saved_here = saved_paths.find(p.path);
    p.changed_here = !p.session && saved_here != saved_paths.end() && saved_here->second != key;
    // A native block that cannot resume here is refused before anything is touched.
    if (!p.session && p.layout.native && !p.changed_here)
        if (const char* refusal = native_refusal(p.layout, message, shown))
            return refusal;
    return {};
}
} // namespace

std::string state_probe(const std::string& name)
{
    LoadPlan p;
    std::string message;
    if (std::string reason = load_prepare(name, p, message); !reason.empty())
        return reason;
    const size_t n = p.bytes.size();
    const uint32_t fm = n >= STATE_FM_LENGTH_AT + 4 ? get_le<uint32_t>(p.bytes.data() + STATE_FM_LENGTH_AT) : 0;
    const bool whole_blocks = n >= STATE_FM_LENGTH_AT + 4 && fm <= FM_MAX_STATE_BYTES && n >= STATE_FIXED_SIZE + fm;
    if (!p.framed || !whole_blocks)
        return "damaged or truncated";
    if (p.changed_here)
        return "changed since it was saved";
    if (!p.session && !p.layout.native)
        return "not saved in this session";
    return {};
}

int state_load(const std::string& name)
{
    last_refusal.clear();
    LoadPlan plan;
    std::string message;
    if (const std::string reason = load_prepare(name, plan, message); !reason.empty()) {
        std::fputs(message.c_str(), stderr);
        return refuse(reason);
    }
    const std::string path = held_folder_shown(plan.path); // for messages: where the file is
    const std::vector<uint8_t>& bytes = plan.bytes;
    const FileLayout& layout = plan.layout;
    const bool framed = plan.framed;
    const SessionSave* session = plan.session;
    const bool changed_here = plan.changed_here;
    message.clear();
    std::vector<uint8_t> rollback;
    if (!take_snapshot(rollback)) {
        std::fprintf(stderr, "[LOAD] could not preserve current state: %s\n", path.c_str());
        return refuse("could not keep the current state");
    }
    const BlockFailure failure =
        framed ? load_blocks(bytes, layout.blocks_end) : BlockFailure{BlockFailure::trailing, "PSG"};
    const bool complete = failure.kind == BlockFailure::none;
    // Resume the native call chain that goes with the file, or undo.
    bool resumed = false;
    if (complete && session)
        resumed = rb_state_restore(session->snapshot.data(), session->snapshot.size()) != 0;
    else if (complete && layout.native && !changed_here)
        resumed = load_native(layout, message);
    if (!resumed) {
        if (!rb_state_restore(rollback.data(), rollback.size())) {
            std::fprintf(stderr, "[LOAD] fatal: could not restore pre-load state\n");
            std::fflush(stderr);
            std::abort();
        }
        if (failure.kind == BlockFailure::truncated) {
            std::fprintf(stderr, "[LOAD] failed/truncated %s: the file ends inside the %s block\n", path.c_str(),
                         failure.block);
            return refuse("damaged or truncated");
        }
        if (failure.kind == BlockFailure::refused) {
            std::fprintf(stderr, "[LOAD] failed %s: the %s block holds values that cannot be loaded\n", path.c_str(),
                         failure.block);
            return refuse("damaged or truncated");
        }
        if (failure.kind == BlockFailure::trailing) {
            std::fprintf(stderr, "[LOAD] failed/truncated %s: bytes follow the %s block that are not one whole native block\n",
                         path.c_str(), failure.block);
            return refuse("damaged or truncated");
        }
        if (changed_here) {
            std::fprintf(stderr, "[LOAD] failed %s: the file was changed or damaged after it was saved in this session\n",
                         path.c_str());
            return refuse("changed since it was saved");
        }
        if (!session && !layout.native) {
            std::fprintf(stderr,
                         "[LOAD] %s was not saved in this session; the game can only resume a save state made since "
                         "the runner started\n",
                         path.c_str());
            return refuse("not saved in this session");
        }
        std::fprintf(stderr, "[LOAD] failed %s: %s\n", path.c_str(),
                     message.empty() ? "the saved state could not be resumed" : message.c_str());
        return refuse("damaged or truncated");
    }
    audio_queue_clear();
    std::fprintf(stderr, "[LOAD] loaded %s\n", path.c_str());
    if (state_load_hooks.rewind_reset)
        state_load_hooks.rewind_reset();
    if (state_load_hooks.audio_reset)
        state_load_hooks.audio_reset();
    if (state_load_hooks.replay_attach_loaded_state)
        state_load_hooks.replay_attach_loaded_state(bytes.data(), bytes.size());
    return 1;
}

void state_files_remove_stale()
{
    for (int n = 1; n <= 9; ++n) {
        std::string path;
        if (persist_resolve_path("native_save_" + std::to_string(n) + ".bin", &path)) {
            file_replace_remove_stale(path);
            file_replace_remove_stale(path + ".thumb"); // the slot's picture
        }
    }
    file_replace_remove_stale(state_seal_key_path());
}

void state_session_forget()
{
    session_saves.clear();
    saved_paths.clear();
}
