#include "persist/state/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "persist/snapshot/machine_sections.h"
#include "persist/snapshot/sections.h"
#include "persist/state/state_seal.h"
#include "persist/state/user_folder.h"
#include "persist/menu/notice_band.h"
#include "persist/writer/write_notice.h"
#include "platform/file_kinds_test_support.h"
#include "platform/file_replace.h"
#include "platform/write_seam_test_support.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/fiber/fiber.h"
#include "runtime/fiber/fiber_snapshot_test_support.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_block_test_support.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/cpu_state.h"
#include "runtime/sched/run_frame.h"
#include "runtime/fm/ym2612.h"
#include "runtime/sound/fm.h"
#include "runtime/sound/mixer.h"
#include "runtime/sound/psg.h"
#include "runtime/testing/counting_machine.h"
#include "runtime/vdp/line_table.h"
#include "runtime/testing/machine_bench.h"

namespace {

using namespace counting_machine;

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Where the parts of a file's native block lie: the magic, the fingerprint and the mode, then
// "sched", "exec" and the port record (each a u32 length and its bytes), then the seal.
struct NativeLayout {
    size_t blocks_end = 0, sched = 0, exec = 0, port = 0, seal = 0;
    explicit NativeLayout(const std::vector<uint8_t>& b)
    {
        auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | size_t{b[at + 3]} << 24; };
        blocks_end = 205474 + u32(205398);
        sched = blocks_end + 16;
        exec = sched + 4 + u32(sched);
        port = exec + 4 + u32(exec);
        seal = port + 4 + u32(port);
    }
    // Offsets inside "exec": the frame-chain head, the saved stack's start, the saved stack
    // pointer and the copy of the stack.
    size_t top() const { return exec + 4; }
    size_t stack_start() const { return exec + 4 + 12 + 24; }
    size_t sp() const { return exec + 4 + 12 + 48; }
    size_t stack_copy() const { return exec + 4 + 12 + 320; }
};

uint64_t get64(const std::vector<uint8_t>& b, size_t at)
{
    uint64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}
void put64(std::vector<uint8_t>& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }

// Seals the file again with `key`, as a writer holding that key would.
void reseal(std::vector<uint8_t>& b, const std::vector<uint8_t>& key)
{
    ASSERT_EQ(key.size(), size_t{crypto_auth_KEYBYTES});
    crypto_auth(b.data() + b.size() - crypto_auth_BYTES, b.data(), b.size() - crypto_auth_BYTES, key.data());
}

struct StateFile : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/korv-state-XXXXXX";
        dir = mkdtemp(tmpl);
        persist_set_user_prefix(dir + "/");
        state_session_forget();
        state_seal_forget();
        bench_reset();
        rb_state_install_machine_sections();
        dispatch_install(ROUTINE, counting_routine);
        dispatch_install(VINT, vint_routine);
        audio_chips_init();
        bench_start(ROUTINE);
        m68k_regs.sr = 0x2000;
        machine.vdp.regs[1] = 0x60;
        frames(2);
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        persist_set_user_prefix("");
    }
    static bool same(const SnapshotDigest& a, const SnapshotDigest& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(StateFile, SaveThenLoadResumesTheSameGame)
{
    testing::internal::CaptureStderr();
    ASSERT_EQ(state_save("slot.bin"), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[SAVE] made the installation key " + dir + "/save_state.key\n[SAVE] saved " + dir + "/slot.bin\n")
        << "the first save of a folder makes its key";
    const SnapshotDigest at_save = digest();
    frames(3);
    const SnapshotDigest later = digest();
    ASSERT_FALSE(same(at_save, later));

    testing::internal::CaptureStderr();
    ASSERT_EQ(state_load("slot.bin"), 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[LOAD] loaded " + dir + "/slot.bin\n");
    // The queue is emptied on a load; otherwise the machine is the saved one.
    SnapshotDigest now = digest();
    for (int k = 1; k <= 12; ++k) {
        if (k != 10) {
            EXPECT_EQ(now.v[k], at_save.v[k]) << "slot " << k;
        }
    }
    frames(3);
    EXPECT_EQ(digest().v[4], later.v[4]) << "the game goes on exactly as it did after the save";
}

// The file's blocks, each at its offset and in its byte order: the magic, the register file,
// the scheduler's counters and interrupt flags, work RAM, the machine block and the VDP's
// frame counter, the FM block with its length, the PSG record and its phase.
TEST_F(StateFile, TheFileHoldsEveryBlockAtItsOffset)
{
    for (int i = 0; i < 8; ++i) {
        m68k_regs.d[i] = 0x01020304u * static_cast<uint32_t>(i + 1);
        m68k_regs.a[i] = 0x00FF0000u + 0x100u * static_cast<uint32_t>(i);
    }
    m68k_regs.a[7] = 0x00FFFE00;
    m68k_regs.pc = 0x00012345;
    m68k_regs.usp = 0x00FF8000;
    sched.video_frame_counter = 0x0000000500000007ull;
    run_cycles = 0x1111;
    fast_path_limit = 0x2222;
    sched.vint_pending = 1;
    sched.hint_pending = 0;
    for (size_t i = 0; i < WORK_RAM_SIZE; ++i)
        work_ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    machine_frame_counter = 0x89ABCDEF;
    psg.phase = 0x77;
    testing::internal::CaptureStderr();
    ASSERT_EQ(state_save("layout.bin"), 1);
    testing::internal::GetCapturedStderr();
    const std::vector<uint8_t> b = read_file(dir + "/layout.bin");
    ASSERT_GT(b.size(), size_t{205474});
    auto u32 = [&](size_t at) { return uint32_t{b[at]} | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24; };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), std::string("GROWNS3\0", 8));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(u32(8 + 4 * i), m68k_regs.d[i]) << "D" << i;
        EXPECT_EQ(u32(40 + 4 * i), m68k_regs.a[i]) << "A" << i;
    }
    EXPECT_EQ(b[72] | b[73] << 8, m68k_regs.sr);
    EXPECT_EQ(b[74] | b[75] << 8, 0) << "not used";
    EXPECT_EQ(u32(76), 0x00012345u) << "PC";
    EXPECT_EQ(u32(80), 0x00FF8000u) << "inactive stack pointer";
    EXPECT_EQ(get64(b, 84), 0x0000000500000007ull) << "scheduler's frame counter";
    EXPECT_EQ(u32(92), 0x1111u) << "cycles counted in the frame";
    EXPECT_EQ(u32(96), 0x2222u) << "slice budget";
    EXPECT_EQ(b[100], 1) << "V-blank pending";
    EXPECT_EQ(b[101], 0) << "H-blank pending";
    EXPECT_TRUE(std::equal(work_ram, work_ram + WORK_RAM_SIZE, b.begin() + 102)) << "work RAM in 68000 byte order";
    static_assert(sizeof(MachineState) == 139752);
    EXPECT_EQ(get64(b, 205390), 0x89ABCDEFull) << "the VDP's frame counter";
    const uint32_t n = u32(205398);
    EXPECT_EQ(n, fm_chip().save_state().size()) << "FM state length";
    ASSERT_GE(b.size(), size_t{205474} + n);
    EXPECT_EQ(std::memcmp(b.data() + 205422 + n, &psg.state, 48), 0) << "PSG record";
    EXPECT_EQ(u32(205470 + n), 0x77u) << "PSG phase";
}

// The written file carries no host pointer: those of the machine block and of the game fiber's
// record are eight zero bytes each, while the live ones hold a pattern in both halves, and a file
// loaded without its session binds them again.
TEST_F(StateFile, TheWrittenFileHoldsNoHostPointer)
{
    machine_fill_pointers();
    {
        CoroutinePointersFilled filled(*sched.game_fiber->coroutine);
        testing::internal::CaptureStderr();
        ASSERT_EQ(state_save("pointers.bin"), 1);
        testing::internal::GetCapturedStderr();
    }
    machine_bind_pointers();
    const std::vector<uint8_t> b = read_file(dir + "/pointers.bin");
    const NativeLayout native(b);
    ASSERT_GT(b.size(), native.sp() + sizeof(Coroutine));
    constexpr size_t MACHINE_AT = 8 + CPU_FILE_BLOCK_SIZE + WORK_RAM_SIZE;
    const auto written_as_zeros = [&](size_t at, const char* record, const char* field) {
        const uint64_t written = get64(b, at);
        EXPECT_EQ(written, 0u) << record << ": " << field << " written as 0x" << std::hex << written;
    };
    for (const MachinePointerField& p : machine_pointer_fields)
        written_as_zeros(MACHINE_AT + p.at, "machine block", p.name);
    for (const CoroutinePointerField& p : coroutine_pointer_fields)
        written_as_zeros(native.sp() + p.at, "game fiber record", p.name);

    state_session_forget();
    machine.bus.vdp = nullptr;
    testing::internal::CaptureStderr();
    ASSERT_EQ(state_load("pointers.bin"), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine.bus.vdp, &machine.vdp);
    frames(2);
    EXPECT_EQ(sched.game_fiber->coroutine->state, CORO_SUSPENDED) << "the loaded game runs on";
}

TEST_F(StateFile, BadFilesAreRefusedWithTheMachineUnchanged)
{
    ASSERT_EQ(state_save("good.bin"), 1);
    std::vector<uint8_t> good = read_file(dir + "/good.bin");
    ASSERT_GT(good.size(), 205474u);
    // The machine's blocks end where the native block begins.
    const char native_magic[] = "GRNATV2";
    const auto native_at = std::search(good.begin() + 205474, good.end(), native_magic, native_magic + 8);
    ASSERT_NE(native_at, good.end());
    const size_t blocks_end = static_cast<size_t>(native_at - good.begin());
    frames(1);
    const SnapshotDigest before = digest();

    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, "is not an own-backend save"});
    cases.push_back({"wrong magic", {'G', 'R', 'O', 'W', 'N', 'S', '2', 0, 1, 2}, "is not an own-backend save"});
    cases.push_back({"the magic alone", {good.begin(), good.begin() + 8},
                     "failed/truncated " + dir + "/bad.bin: the file ends inside the CPU block"});
    auto extra = good;
    extra.push_back(0);
    cases.push_back({"one extra byte", extra, "was not saved by this installation, or damaged"});
    auto extra_guest = std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(blocks_end));
    extra_guest.insert(extra_guest.end(), {0, 0, 0});
    cases.push_back({"bytes after the blocks that are no native block", extra_guest, "bytes follow the PSG block"});
    auto huge_fm = good;
    huge_fm[205398 + 3] = 0xFF; // an FM state length beyond any chip's
    cases.push_back({"FM length out of range", huge_fm, "the FM block holds values that cannot be loaded"});
    // The blocks' own checks, on a file without a native block (whose seal would refuse first).
    auto bad_phase = std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(blocks_end));
    bad_phase[blocks_end - 1] = 0xFF; // a PSG sample phase out of range
    cases.push_back({"PSG phase out of range", bad_phase, "the PSG block holds values that cannot be loaded"});
    cases.push_back({"cut inside the machine block", {good.begin(), good.begin() + 100000},
                     "the file ends inside the machine block"});
    // Cut points at and around every block boundary, and a spread in between.
    const size_t n = blocks_end - 205474;
    for (size_t b : {size_t{8}, size_t{84}, size_t{102}, size_t{65638}, size_t{205390}, size_t{205398}, 205402 + n,
                     205422 + n, 205470 + n, blocks_end}) {
        for (size_t cut : {b - 1, b, b + 1}) {
            if (cut >= 9 && cut < blocks_end)
                cases.push_back({"cut at " + std::to_string(cut), {good.begin(), good.begin() + static_cast<long>(cut)},
                                 "failed/truncated"});
        }
    }
    for (size_t cut = 1000; cut < blocks_end; cut += 9973)
        cases.push_back({"cut at " + std::to_string(cut), {good.begin(), good.begin() + static_cast<long>(cut)},
                         "failed/truncated"});
    size_t probes_named = 0;
    for (const Case& c : cases) {
        write_file(dir + "/bad.bin", c.bytes);
        // The state menu's look before a load: the same reason, or none where only loading tells.
        const std::string probed = state_probe("bad.bin");
        EXPECT_TRUE(same(digest(), before)) << c.what << " (probe)";
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_load("bad.bin"), 0) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        // Without a native block only loading tells a damaged block from another session's file.
        if (!probed.empty() && probed != "not saved in this session") {
            EXPECT_EQ(probed, state_load_refusal()) << c.what;
        }
        probes_named += !probed.empty();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_TRUE(same(digest(), before)) << c.what;
    }
    EXPECT_GT(probes_named, cases.size() / 2) << "the cuts and the damaged framing are known without loading";
    // Saved here, then damaged on disk: named as damaged, not as another session's file.
    auto flipped = good;
    flipped[5000] ^= 0x01;
    write_file(dir + "/good.bin", flipped);
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_load("good.bin"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the file was changed or damaged after it was saved in this session"), std::string::npos)
        << err;
    EXPECT_TRUE(same(digest(), before));
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_load("missing.bin"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[LOAD] empty/missing"), std::string::npos);
    // A FIFO or a folder in the file's place: refused by name, never waited on.
    ASSERT_EQ(mkfifo((dir + "/fifo.bin").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder.bin").c_str(), 0700), 0);
    for (const char* name : {"fifo.bin", "folder.bin"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_load(name), 0);
        err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[LOAD] refused " + dir + "/" + name + ": it is " +
                           (name[1] == 'i' ? "not a regular file" : "a directory") + ", not a save state"),
                  std::string::npos)
            << err;
        EXPECT_TRUE(same(digest(), before));
    }
}

// The file alone resumes the game, as in a later process of this build: the native block
// brings the scheduler record and the game fiber's stack with it.
TEST_F(StateFile, AFileOfThisBuildResumesWithoutItsSession)
{
    ASSERT_TRUE(game_fiber_at_fixed_address());
    ASSERT_EQ(state_save("other.bin"), 1);
    const SnapshotDigest at_save = digest();
    frames(3);
    const SnapshotDigest later = digest();
    state_session_forget(); // as if another runner process had written it
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_probe("other.bin"), "");
    ASSERT_EQ(state_load("other.bin"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[LOAD] loaded"), std::string::npos) << err;
    EXPECT_TRUE(state_load_refusal().empty());
    const SnapshotDigest now = digest();
    for (int k = 1; k <= 12; ++k) {
        if (k != 10) { // the queue is emptied on a load
            EXPECT_EQ(now.v[k], at_save.v[k]) << "slot " << k;
        }
    }
    frames(3);
    EXPECT_EQ(digest().v[4], later.v[4]) << "the game goes on exactly as it did after the save";
}

// Files that cannot resume here are refused before anything changes, each with its reason.
// Changes made with this installation's key go past the seal to the checks behind it.
TEST_F(StateFile, FilesThatCannotResumeHereAreRefusedWithTheirReason)
{
    ASSERT_EQ(state_save("good.bin"), 1);
    const std::vector<uint8_t> good = read_file(dir + "/good.bin");
    const std::vector<uint8_t> key = read_file(dir + "/save_state.key");
    const NativeLayout at(good);
    ASSERT_EQ(std::memcmp(good.data() + at.blocks_end, "GRNATV2", 8), 0);
    ASSERT_EQ(at.seal + 32, good.size());
    const uint64_t start = get64(good, at.stack_start()), top = get64(good, at.top());
    ASSERT_NE(top, 0u) << "the counting routine runs inside a dispatch frame";
    state_session_forget();
    frames(1);
    const SnapshotDigest before = digest();

    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        const char* message;
        const char* reason;
    };
    std::vector<Case> cases;
    auto sealed = [&](std::vector<uint8_t> b) {
        reseal(b, key);
        return b;
    };
    cases.push_back({"an older file (no native block)", {good.begin(), good.begin() + static_cast<long>(at.blocks_end)},
                     "was not saved in this session", "not saved in this session"});
    auto unsealed = std::vector<uint8_t>(good.begin(), good.end() - 32);
    unsealed[at.blocks_end + 6] = '1';
    cases.push_back({"a native block of the first form, without a seal", unsealed,
                     "was saved by an older runner that did not seal its native block", "saved by an older runner"});
    auto flipped = good;
    flipped[at.stack_copy() + 40] ^= 0x04;
    cases.push_back({"a changed stack byte", flipped, "was not saved by this installation, or damaged",
                     "not saved by this installation, or damaged"});
    // As an attacker would: three saved words at the saved stack pointer replaced by an address of
    // the runner's own code (a return into it).
    auto crafted = good;
    for (size_t k = 0; k < 3; ++k)
        put64(crafted, at.stack_copy() + (get64(good, at.sp()) - start) + 8 * k,
              reinterpret_cast<uintptr_t>(&counting_routine));
    cases.push_back({"a crafted stack", crafted, "was not saved by this installation, or damaged",
                     "not saved by this installation, or damaged"});
    auto foreign = good;
    std::vector<uint8_t> other_key(32, 0x41);
    reseal(foreign, other_key);
    cases.push_back({"sealed by another installation", foreign, "was not saved by this installation, or damaged",
                     "not saved by this installation, or damaged"});
    auto other_build = good;
    other_build[at.blocks_end + 8] ^= 0x01;
    cases.push_back({"another build", sealed(other_build), "was saved by another build of the runner",
                     "saved by another build"});
    auto other_mode = good;
    other_mode[at.blocks_end + 12] ^= 0x01;
    cases.push_back({"another run mode", sealed(other_mode), "drove the game (GENESIS_FORCE_INTERP)",
                     "saved in another run mode"});
    auto moved_stack = good;
    moved_stack[at.exec + 4 + 12 + 8 + 5] ^= 0x10;
    cases.push_back({"a stack elsewhere", sealed(moved_stack), "the game fiber's stack was not at its fixed address",
                     "game stack not at its fixed address"});
    auto bad_lengths = good;
    bad_lengths[at.exec + 4 + 8] ^= 0x01; // the blob length inside "exec"
    cases.push_back({"damaged exec lengths", sealed(bad_lengths), "the game fiber record's length does not match",
                     "damaged or truncated"});
    auto bad_count = good;
    bad_count[at.exec + 4 + 12 + 32] ^= 0x08; // the stack length inside the blob
    cases.push_back({"damaged exec stack length", sealed(bad_count), "stack length does not match its contents",
                     "damaged or truncated"});
    for (uint64_t sp : {start - 8, get64(good, at.exec + 4 + 12 + 16), get64(good, at.sp()) + 3}) {
        auto bad_sp = good;
        put64(bad_sp, at.sp(), sp);
        cases.push_back({"stack pointer " + std::to_string(sp - start), sealed(bad_sp),
                         "the saved stack pointer lies outside the saved stack", "damaged or truncated"});
    }
    auto misaligned = good;
    put64(misaligned, at.top(), start + 0x16);
    cases.push_back({"frame top at start + 0x16", sealed(misaligned), "a dispatch frame is not aligned",
                     "damaged or truncated"});
    auto outside = good;
    put64(outside, at.top(), start - 0x100);
    cases.push_back({"frame top below the saved stack", sealed(outside), "the dispatch-frame top lies outside",
                     "damaged or truncated"});
    const size_t frame = at.stack_copy() + (top - start);
    auto loop = good;
    put64(loop, frame + 8, top); // next names the frame itself
    cases.push_back({"a frame chain that loops", sealed(loop), "does not lead toward the stack base",
                     "damaged or truncated"});
    auto inward = good;
    put64(inward, frame + 8, top - 24);
    cases.push_back({"a frame whose outer frame is deeper", sealed(inward), "does not lead toward the stack base",
                     "damaged or truncated"});
    auto foreign_routine = good;
    put64(foreign_routine, frame + 16, reinterpret_cast<uintptr_t>(&std::abort));
    cases.push_back({"a frame naming a routine outside the dispatch table", sealed(foreign_routine),
                     "names a routine that is not in the dispatch table", "damaged or truncated"});
    auto bad_magic = good;
    bad_magic[at.blocks_end] = 'X';
    cases.push_back({"a damaged native magic", bad_magic, "bytes follow the PSG block that are not one whole native block",
                     "damaged or truncated"});
    auto bad_sched = good;
    bad_sched[at.sched + 4 + 172] = 2; // reserved flag A must be 0 or 1
    cases.push_back({"a refused scheduler record", sealed(bad_sched), "the scheduler record (\"sched\") holds flags",
                     "damaged or truncated"});
    // A port record where none is expected (no port layer here: only an empty one loads).
    auto port = std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(at.seal));
    port[at.port] = 4;
    port.insert(port.end(), {1, 0, 0, 0});
    port.insert(port.end(), 32, 0);
    cases.push_back({"a refused port record", sealed(port), "the port layer's record of its native frames",
                     "damaged or truncated"});
    for (const Case& c : cases) {
        write_file(dir + "/bad.bin", c.bytes);
        const std::string probed = state_probe("bad.bin");
        EXPECT_TRUE(probed.empty() || probed == c.reason) << c.what << ": " << probed;
        EXPECT_TRUE(same(digest(), before)) << c.what << " (probe)";
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_load("bad.bin"), 0) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(state_load_refusal(), c.reason) << c.what;
        EXPECT_TRUE(same(digest(), before)) << c.what;
    }
    // The file as saved still resumes: every refusal above left the machine able to load it.
    write_file(dir + "/bad.bin", good);
    EXPECT_EQ(state_load("bad.bin"), 1);
}

// The key is made on the first save: 32 bytes, readable by the owner only; a key file that is
// not one fails the save and names the file.
TEST_F(StateFile, TheInstallationKeyIsPrivate)
{
    ASSERT_EQ(state_save("a.bin"), 1);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/save_state.key").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    const std::vector<uint8_t> key = read_file(dir + "/save_state.key");
    ASSERT_EQ(state_save("b.bin"), 1);
    EXPECT_EQ(read_file(dir + "/save_state.key"), key) << "one key for the installation";

    state_seal_forget();
    write_file(dir + "/save_state.key", {1, 2, 3});
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_save("c.bin"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the installation key " + dir + "/save_state.key is not 32 bytes long"), std::string::npos)
        << err;
    struct stat none {};
    EXPECT_NE(stat((dir + "/c.bin").c_str(), &none), 0);
}

// The feedback replay attaches the bytes that were loaded, whatever is at the path by then (another
// file moved there, or a FIFO that a second open would wait on).
TEST_F(StateFile, TheReplayAttachesTheBytesThatWereLoaded)
{
    ASSERT_EQ(state_save("s.bin"), 1);
    const std::string path = dir + "/s.bin";
    const std::vector<uint8_t> saved = read_file(path);
    static std::function<void()> after_load;
    static std::vector<uint8_t> attached;
    state_load_hooks.audio_reset = [] { after_load(); };
    state_load_hooks.replay_attach_loaded_state = [](const uint8_t* bytes, size_t size) {
        attached.assign(bytes, bytes + size);
    };
    struct Case {
        const char* what;
        std::function<void()> swap;
    };
    const Case cases[] = {
        {"another file", [&] {
             write_file(path + ".other", std::vector<uint8_t>(saved.size(), 0x5A));
             ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
         }},
        {"a FIFO", [&] {
             ASSERT_EQ(unlink(path.c_str()), 0);
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        unlink(path.c_str());
        write_file(path, saved);
        after_load = c.swap;
        attached.clear();
        EXPECT_EQ(state_load("s.bin"), 1) << c.what;
        EXPECT_TRUE(attached == saved) << c.what << ": " << attached.size() << " bytes attached";
    }
    state_load_hooks.audio_reset = nullptr;
    state_load_hooks.replay_attach_loaded_state = nullptr;
}

// First saves of several runners at once on a fresh folder: each one seals with the key that
// stays, so every state resumes in a later process.
TEST_F(StateFile, RunnersMakingTheKeyAtOnceAllKeepTheirSaves)
{
    constexpr int ROUNDS = 6, RUNNERS = 16;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string folder = dir + "/round-" + std::to_string(round);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        persist_set_user_prefix(folder + "/");
        state_seal_forget();
        // The runners wait on one pipe and start together when it is closed.
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::fflush(nullptr);
        std::vector<pid_t> runners;
        for (int n = 0; n < RUNNERS; ++n) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(gate[1]);
                char c;
                (void)!::read(gate[0], &c, 1);
                std::fclose(stderr);
                _exit(state_save("s" + std::to_string(n) + ".bin") == 1 ? 0 : 1);
            }
            runners.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (pid_t child : runners) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        for (int n = 0; n < RUNNERS; ++n) {
            state_session_forget();
            state_seal_forget();
            testing::internal::CaptureStderr();
            const int loaded = state_load("s" + std::to_string(n) + ".bin");
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(loaded, 1) << "round " << round << ", runner " << n << ": " << err;
        }
    }
}

// A key file that is not a private regular file of this user is never used: the save and the
// load are refused with the key's path and the reason, and the machine stays as it was.
TEST_F(StateFile, AKeyThatIsNotPrivateIsRefused)
{
    ASSERT_EQ(state_save("good.bin"), 1);
    const std::string key = dir + "/save_state.key";
    const std::string elsewhere = dir + "/elsewhere.key";
    ASSERT_EQ(rename(key.c_str(), elsewhere.c_str()), 0);
    struct Case {
        const char* what;
        const char* reason;
        std::function<void()> make;
    };
    auto copy = [&](mode_t mode) {
        write_file(key, read_file(elsewhere));
        ASSERT_EQ(chmod(key.c_str(), mode), 0);
    };
    const Case cases[] = {
        {"a link to the key", "is a symbolic link", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), key.c_str()), 0); }},
        {"readable by all", "is open to other users (mode 0644)", [&] { copy(0644); }},
        {"readable by the group", "is open to other users (mode 0640)", [&] { copy(0640); }},
        {"writable by others", "is open to other users (mode 0602)", [&] { copy(0602); }},
        {"another user's", "is not owned by this user",
         [&] {
             copy(0600);
             ASSERT_EQ(chown(key.c_str(), getuid() + 1, static_cast<gid_t>(-1)), 0);
         }},
        {"a folder", "is a directory", [&] { ASSERT_EQ(mkdir(key.c_str(), 0700), 0); }},
    };
    for (const Case& c : cases) {
        if (std::string(c.what) == "another user's" && geteuid() != 0)
            continue; // only the superuser can give a file away
        unlink(key.c_str());
        rmdir(key.c_str());
        c.make();
        state_seal_forget();
        state_session_forget();
        const std::string expected = "the installation key " + key + " " + c.reason;
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_save("new.bin"), 0) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[SAVE] failed while writing " + dir + "/new.bin: " + expected), std::string::npos)
            << c.what << ": " << err;
        EXPECT_NE(access((dir + "/new.bin").c_str(), F_OK), 0) << c.what;
        const SnapshotDigest before = digest();
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_load("good.bin"), 0) << c.what;
        err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[LOAD] refused " + dir + "/good.bin: " + expected), std::string::npos)
            << c.what << ": " << err;
        EXPECT_TRUE(same(digest(), before)) << c.what;
        EXPECT_EQ(state_probe("good.bin"), "installation key refused") << c.what;
    }
    // The key itself, private again, resumes the state.
    unlink(key.c_str());
    rmdir(key.c_str());
    ASSERT_EQ(rename(elsewhere.c_str(), key.c_str()), 0);
    state_seal_forget();
    EXPECT_EQ(state_load("good.bin"), 1);
}

// Every single-bit change and every cut of a native block, loaded in processes other than the
// one that saved it (as a later runner would): all refused, the machine unchanged, no crash.
TEST_F(StateFile, EveryFlipAndCutOfTheNativeBlockIsRefused)
{
    ASSERT_EQ(state_save("good.bin"), 1);
    const std::vector<uint8_t> good = read_file(dir + "/good.bin");
    const NativeLayout at(good);
    state_session_forget();
    frames(1);
    const SnapshotDigest before = digest();
    struct Case {
        size_t at;
        int bit; // -1: cut at `at`
    };
    std::vector<Case> cases;
    for (size_t i = at.blocks_end; i < good.size(); ++i) {
        cases.push_back({i, static_cast<int>(i % 8)});
        cases.push_back({i, -1});
    }
    // The case files go to memory where there is a memory file system.
    struct stat shm {};
    const std::string scratch = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : dir;
    // Child processes load the cases in runs of BATCH, one result byte per case through a pipe:
    // 0 refused with the machine unchanged, 1 accepted, 2 refused but the machine changed. A
    // child that dies leaves its case without a byte; a fresh child goes on after it.
    constexpr size_t BATCH = 24;
    auto run_cases = [&](size_t from, size_t to, int out) {
        std::fclose(stderr); // the refusals' messages are checked elsewhere
        const std::string name = scratch + "/case-" + std::to_string(getpid()) + ".bin";
        for (size_t k = from; k < to; ++k) {
            const Case& c = cases[k];
            std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(c.bit < 0 ? c.at : good.size()));
            if (c.bit >= 0)
                bytes[c.at] ^= static_cast<uint8_t>(1u << c.bit);
            write_file(name, bytes);
            const int loaded = state_load(name);
            const uint8_t result = loaded != 0 ? 1 : same(digest(), before) ? 0 : 2;
            if (::write(out, &result, 1) != 1)
                _exit(4);
        }
        ::unlink(name.c_str());
        _exit(0);
    };
    int crashed = 0, accepted = 0, changed = 0;
    std::string first_bad;
    auto note = [&](const Case& c, const std::string& what) {
        if (first_bad.empty())
            first_bad = (c.bit < 0 ? "cut at " : "flip at ") + std::to_string(c.at - at.blocks_end) + ": " + what;
    };
    std::fflush(nullptr);
    for (size_t next = 0; next < cases.size();) {
        const size_t to = std::min(cases.size(), next + BATCH);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            run_cases(next, to, fds[1]);
        }
        ::close(fds[1]);
        uint8_t result;
        while (next < to && ::read(fds[0], &result, 1) == 1) {
            accepted += result == 1;
            changed += result == 2;
            if (result != 0)
                note(cases[next], result == 1 ? "accepted" : "the machine changed");
            ++next;
        }
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (next < to) { // the child died in this case
            ++crashed;
            note(cases[next], WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                  : "exit " + std::to_string(WEXITSTATUS(status)));
            ++next;
        }
    }
    EXPECT_EQ(crashed, 0) << first_bad;
    EXPECT_EQ(accepted, 0) << first_bad;
    EXPECT_EQ(changed, 0) << first_bad;
    EXPECT_EQ(state_load("good.bin"), 1) << "the undamaged file still loads";
}

// A save that cannot be written names the file and the system's reason; "previous save retained"
// only where an earlier save has the name, and that file is then unchanged.
TEST_F(StateFile, FailedSaveKeepsThePreviousFile)
{
    ASSERT_EQ(state_save("keep.bin"), 1);
    std::vector<uint8_t> first = read_file(dir + "/keep.bin");
    // A folder in the way of the new file: the replacement cannot happen.
    ASSERT_EQ(mkdir((dir + "/blocked.bin").c_str(), 0755), 0);
    struct Case {
        const char* name;
        int inject; // the error every write fails with (0: none)
        const char* reason;
        bool kept;
    };
    const Case cases[] = {
        {"blocked.bin", 0, "Is a directory", false},
        {"no-such-folder/x.bin", 0, "No such file or directory", false},
        {"keep.bin", ENOSPC, "No space left on device", true},
        {"keep.bin", EROFS, "Read-only file system", true},
        {"fresh.bin", ENOSPC, "No space left on device", false},
        {"fresh.bin", EROFS, "Read-only file system", false},
    };
    for (const Case& c : cases) {
        file_replace_inject_error(c.inject);
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_save(c.name), 0) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        file_replace_inject_error(0);
        const std::string line = "[SAVE] failed while writing " + dir + "/" + c.name + ": " + c.reason + "\n";
        EXPECT_NE(err.find(line), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(err.find("previous save retained") != std::string::npos, c.kept) << c.name << ": " << err;
        EXPECT_EQ(read_file(dir + "/keep.bin"), first) << c.name;
        EXPECT_NE(access((dir + "/fresh.bin").c_str(), F_OK), 0) << c.name;
    }
    EXPECT_EQ(state_save("fresh.bin"), 1) << "writes go through again";
}

// The new state is in place but its folder could not be synced: the save is said as saved with
// the folder's failure and why, never as failed or "previous save retained"; the file holds the
// new state and loads. The player is told only of saves that did fail, each one.
TEST_F(StateFile, FolderSyncFailureAfterTheRenameSaysTheStateIsSaved)
{
    write_notice_reset();
    ASSERT_EQ(state_save("slot.bin"), 1);
    const std::vector<uint8_t> first = read_file(dir + "/slot.bin");
    frames(3);
    file_replace_inject_sync_error(EIO);
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_save("slot.bin"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    file_replace_inject_sync_error(0);
    EXPECT_NE(err.find("[SAVE] saved " + dir + "/slot.bin, but its folder could not be synced (Input/output error): "
                       "the change may not survive a power loss; the folder is synced again at the next write\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("failed"), std::string::npos) << err;
    EXPECT_EQ(err.find("previous save retained"), std::string::npos) << err;
    const std::vector<uint8_t> second = read_file(dir + "/slot.bin");
    EXPECT_NE(second, first) << "the slot holds the new state";
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_load("slot.bin"), 1);
    testing::internal::GetCapturedStderr();
    std::string notice;
    EXPECT_FALSE(write_notice_take(&notice)) << notice;

    // Failures: each save asked for is told, with the file and the reason; again after a success.
    for (int streak = 0; streak < 2; ++streak) {
        file_replace_inject_error(ENOSPC);
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_save("slot.bin"), 0);
        EXPECT_EQ(state_save("other.bin"), 0);
        testing::internal::GetCapturedStderr();
        file_replace_inject_error(0);
        for (const char* name : {"slot.bin", "other.bin"}) {
            ASSERT_TRUE(write_notice_take(&notice)) << "streak " << streak << ", " << name;
            EXPECT_EQ(notice, "The save state could not be written to " + dir + "/" + name + ": No space left on device.");
        }
        EXPECT_FALSE(write_notice_take(&notice)) << notice;
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_save("slot.bin"), 1);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(write_notice_take(&notice)) << notice;
}

// The first save of a folder on a full disk fails at the installation key it makes there: the
// standard-error line names the key's path; the band names the folder once, with the save's
// path (shortened where the band needs it) and the reason whole. The folders: a 22-character
// one like a home folder, and the user folder inside it.
TEST_F(StateFile, AKeyThatCannotBeMadeIsToldWithItsFolderNamedOnce)
{
    const std::string reason =
        ": the installation key save_state.key in that folder could not be written: No space left on device.";
    for (const std::string& folder : {dir, dir + "/.local/share/Korvantis"}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        persist_set_user_prefix(folder + "/");
        state_seal_forget();
        write_notice_reset();
        file_replace_inject_error(ENOSPC);
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_save("native_save_1.bin"), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        file_replace_inject_error(0);
        const std::string path = folder + "/native_save_1.bin";
        EXPECT_NE(err.find("[SAVE] failed while writing " + path + ": the installation key " + folder +
                           "/save_state.key could not be written: No space left on device\n"),
                  std::string::npos)
            << err;
        std::string notice;
        ASSERT_TRUE(write_notice_take(&notice));
        const std::string lead = "The save state could not be written to ";
        ASSERT_EQ(notice.rfind(lead, 0), 0u) << notice;
        ASSERT_GE(notice.size(), lead.size() + reason.size()) << notice;
        EXPECT_EQ(notice.substr(notice.size() - reason.size()), reason) << notice;
        const std::string shown = notice.substr(lead.size(), notice.size() - lead.size() - reason.size());
        EXPECT_TRUE(shown == path || (shown.rfind("\xE2\x80\xA6/", 0) == 0 && path.size() > shown.size() - 3 &&
                                      path.substr(path.size() - (shown.size() - 3)) == shown.substr(3)))
            << shown;
        EXPECT_EQ(notice.find(folder + "/save_state.key"), std::string::npos) << notice;
        const std::vector<std::string> lines = notice_wrap(notice, NOTICE_COLUMNS, NOTICE_LINES);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().size() >= 7 && lines.back().substr(lines.back().size() - 7) == "device.")
            << "the band holds it whole: " << notice;
        EXPECT_FALSE(write_notice_take(&notice)) << notice;
    }
    persist_set_user_prefix(dir + "/");
}

// A save outside the user folder itself (an input script's "states/x.bin") whose installation key
// cannot be made: the key lies in another folder than the save, so the band names it by its path,
// never as "in that folder"; only a save beside the key names it by its file name.
TEST_F(StateFile, AKeyOutsideTheSavesFolderIsNamedByItsPath)
{
    const std::string key = dir + "/save_state.key";
    ASSERT_EQ(mkdir((dir + "/states").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/states/deeper").c_str(), 0700), 0);
    const struct {
        const char* save;
        int error;
        std::string key_named;
    } cases[] = {
        {"states/x.bin", ENOSPC, key},
        {"states/x.bin", EACCES, key},
        {"states/deeper/x.bin", ENOSPC, key},
        {"x.bin", ENOSPC, "save_state.key in that folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.save) + " " + std::strerror(c.error));
        const std::string path = dir + "/" + c.save, why = std::strerror(c.error);
        state_seal_forget();
        write_notice_reset();
        file_replace_inject_error(c.error);
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_save(c.save), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        file_replace_inject_error(0);
        EXPECT_EQ(err, "[SAVE] failed while writing " + path + ": the installation key " + key +
                           " could not be written: " + why + "\n");
        const std::string expected = "The save state could not be written to " + path + ": the installation key " +
                                     c.key_named + " could not be written: " + why + ".";
        ASSERT_LE(notice_wrap(expected, NOTICE_COLUMNS, 100).size(), size_t{NOTICE_LINES})
            << "the fixture's paths fit the band whole";
        std::string notice;
        ASSERT_TRUE(write_notice_take(&notice));
        EXPECT_EQ(notice, expected);
        EXPECT_FALSE(write_notice_take(&notice)) << notice;
        EXPECT_NE(access(key.c_str(), F_OK), 0) << "no key is left";
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "no save is left";
    }
}

// Each step of a save's write failing: before the rename the save fails with the file and the
// reason and the earlier save stays as it was; at the folder's sync the state is saved and said
// so. The same for the installation key that a folder's first save makes: no key and no save are
// left by a failure.
TEST_F(StateFile, EveryStepOfASaveThatFailsKeepsTheEarlierFiles)
{
    using S = WriteStep;
    ASSERT_EQ(state_save("slot.bin"), 1);
    const std::string slot = dir + "/slot.bin", key = dir + "/save_state.key", fresh = dir + "/fresh";
    ASSERT_EQ(mkdir(fresh.c_str(), 0700), 0);
    const std::vector<uint8_t> first = read_file(slot);
    frames(2);
    for (const StepError& st : REPLACEMENT_STEP_ERRORS) {
        SCOPED_TRACE(write_step_name(st.step));
        const bool lands = st.step == S::folder_sync;
        const std::string why = std::strerror(st.error);
        std::string err, key_err;
        int saved, key_saved;
        {
            FailingStep failing(st.step, st.error);
            testing::internal::CaptureStderr();
            saved = state_save("slot.bin");
            err = testing::internal::GetCapturedStderr();
            // A folder without its key yet.
            persist_set_user_prefix(fresh + "/");
            state_seal_forget();
            testing::internal::CaptureStderr();
            key_saved = state_save("slot.bin");
            key_err = testing::internal::GetCapturedStderr();
        }
        persist_set_user_prefix(dir + "/");
        state_seal_forget();
        EXPECT_EQ(saved, lands ? 1 : 0);
        EXPECT_EQ(key_saved, lands ? 1 : 0);
        if (lands) {
            EXPECT_NE(err.find("[SAVE] saved " + slot + file_replace_unsynced_text(st.error) + "\n"), std::string::npos)
                << err;
            EXPECT_NE(key_err.find("[SAVE] made the installation key " + fresh + "/save_state.key" +
                                   file_replace_unsynced_text(st.error) + "\n"),
                      std::string::npos)
                << key_err;
            EXPECT_NE(read_file(slot), first);
            ASSERT_EQ(state_save("slot.bin"), 1);
            continue;
        }
        EXPECT_EQ(err, "[SAVE] failed while writing " + slot + ": " + why + "\n[SAVE] previous save retained\n");
        EXPECT_EQ(read_file(slot), first);
        EXPECT_EQ(key_err, "[SAVE] failed while writing " + fresh + "/slot.bin: the installation key " + fresh +
                               "/save_state.key could not be written: " + why + "\n");
        EXPECT_NE(access((fresh + "/save_state.key").c_str(), F_OK), 0) << "no key is left";
        EXPECT_NE(access((fresh + "/slot.bin").c_str(), F_OK), 0);
        struct stat st_key {};
        EXPECT_EQ(stat(key.c_str(), &st_key), 0);
    }
}

// A read error in the middle of a save state, or of the installation key, is said as the read
// error, not as a file cut short or a key of the wrong length: nothing is loaded, the machine is
// as it was, and the files stay as they are.
TEST_F(StateFile, AReadErrorIsSaidAsTheReadError)
{
    ASSERT_EQ(state_save("slot.bin"), 1);
    const std::string slot = dir + "/slot.bin", key = dir + "/save_state.key";
    const std::vector<uint8_t> saved = read_file(slot), key_bytes = read_file(key);
    frames(2);
    const SnapshotDigest before = digest();
    std::string load_err, key_err;
    int loaded, key_saved;
    {
        FailingStep failing(WriteStep::read, EIO);
        testing::internal::CaptureStderr();
        loaded = state_load("slot.bin");
        load_err = testing::internal::GetCapturedStderr();
        state_seal_forget();
        testing::internal::CaptureStderr();
        key_saved = state_save("other.bin");
        key_err = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(load_err, "[LOAD] failed " + slot + ": it cannot be read (Input/output error)\n");
    EXPECT_TRUE(same(digest(), before));
    EXPECT_EQ(key_saved, 0);
    EXPECT_EQ(key_err, "[SAVE] failed while writing " + dir + "/other.bin: the installation key " + key +
                           " cannot be read (Input/output error)\n");
    EXPECT_EQ(read_file(slot), saved);
    EXPECT_EQ(read_file(key), key_bytes) << "the key is kept";
    EXPECT_NE(access((dir + "/other.bin").c_str(), F_OK), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_load("slot.bin"), 1) << "it loads once it can be read";
    testing::internal::GetCapturedStderr();
}

// A row made not to fit its room: each time its size is asked it is 8 bytes larger, so the room
// sized for it is short when it is saved; or its write needs 8 bytes more than its size said.
size_t (*real_save)(void*, size_t);
size_t size_asks;
size_t grown_save(void* buffer, size_t capacity)
{
    return buffer ? real_save(buffer, capacity) : real_save(nullptr, 0) + 8 * size_asks++;
}
size_t short_save(void* buffer, size_t capacity)
{
    if (!buffer)
        return real_save(nullptr, 0);
    return capacity >= real_save(nullptr, 0) + 8 ? real_save(buffer, capacity) : 0;
}

// A load whose rollback state cannot be taken is refused before the file is read into the
// machine: the reason is said, nothing of the machine changes and no load hook runs; with the
// rows in order again the same file loads.
TEST_F(StateFile, ALoadWithoutItsRollbackStateIsRefusedWithTheMachineUnchanged)
{
    ASSERT_EQ(state_save("slot.bin"), 1);
    const std::string slot = dir + "/slot.bin";
    frames(2);
    const SnapshotDigest before = digest();
    static int hooks_run;
    hooks_run = 0;
    state_load_hooks.rewind_reset = [] { ++hooks_run; };
    state_load_hooks.replay_attach_loaded_state = [](const uint8_t*, size_t) { ++hooks_run; };
    const struct {
        const char* what;
        std::string row;
        size_t (*save)(void*, size_t);
        std::string said;
    } cases[] = {
        {"the last section with a payload grown since it was sized", "input", grown_save, ""},
        {"a section that needs more than it said", "evq", short_save, "[rb_state] save: section evq failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SnapshotSection rows[RB_SECTION_COUNT];
        std::copy(machine_snapshot_sections, machine_snapshot_sections + RB_SECTION_COUNT, rows);
        auto row = std::find_if(rows, rows + RB_SECTION_COUNT, [&](const SnapshotSection& r) { return r.name == c.row; });
        ASSERT_NE(row, rows + RB_SECTION_COUNT);
        real_save = row->save;
        row->save = c.save;
        size_asks = 0;
        rb_state_set_sections(rows);
        testing::internal::CaptureStderr();
        const int loaded = state_load("slot.bin");
        const std::string err = testing::internal::GetCapturedStderr();
        rb_state_install_machine_sections();
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(err, c.said + "[LOAD] could not preserve current state: " + slot + "\n");
        EXPECT_EQ(state_load_refusal(), "could not keep the current state");
        EXPECT_TRUE(same(digest(), before)) << "the machine is as it was";
        EXPECT_EQ(hooks_run, 0);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_load("slot.bin"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[LOAD] loaded " + slot + "\n");
    EXPECT_FALSE(same(digest(), before)) << "the file's machine is another";
    state_load_hooks.rewind_reset = nullptr;
    state_load_hooks.replay_attach_loaded_state = nullptr;
}

// A slot counts as empty only when nothing is there: no file, or a path through a non-folder. A
// folder or a FIFO there, a name that cannot be opened and a read that fails (whatever its error
// number) are said as such and the slot is not empty. The probe and the load give the same reason.
TEST_F(StateFile, ASlotIsEmptyOnlyWhenNothingIsThere)
{
    ASSERT_EQ(state_save("slot.bin"), 1);
    write_file(dir + "/plain", {1});
    ASSERT_EQ(mkdir((dir + "/folder.bin").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.bin").c_str(), 0600), 0);
    ASSERT_EQ(symlink("loop.bin", (dir + "/loop.bin").c_str()), 0);
    ASSERT_TRUE(bind_socket(dir + "/socket.bin"));
    const SnapshotDigest before = digest();
    const struct {
        const char* what;
        const char* name;
        int read_error; // the read step fails with it
        std::string reason;
        std::string line; // on standard error
    } cases[] = {
        {"no file", "none.bin", 0, "missing or unreadable", "[LOAD] empty/missing " + dir + "/none.bin\n"},
        {"a path through a non-folder", "plain/slot.bin", 0, "missing or unreadable",
         "[LOAD] empty/missing " + dir + "/plain/slot.bin\n"},
        {"a folder", "folder.bin", 0, "it is a directory, not a save state",
         "[LOAD] refused " + dir + "/folder.bin: it is a directory, not a save state\n"},
        {"a FIFO", "fifo.bin", 0, "it is not a regular file, not a save state",
         "[LOAD] refused " + dir + "/fifo.bin: it is not a regular file, not a save state\n"},
        {"a socket", "socket.bin", 0, "it is not a regular file, not a save state",
         "[LOAD] refused " + dir + "/socket.bin: it is not a regular file, not a save state\n"},
        {"a link to itself", "loop.bin", 0, "it cannot be read (Too many levels of symbolic links)",
         "[LOAD] failed " + dir + "/loop.bin: it cannot be read (Too many levels of symbolic links)\n"},
        {"a read error", "slot.bin", EIO, "it cannot be read (Input/output error)",
         "[LOAD] failed " + dir + "/slot.bin: it cannot be read (Input/output error)\n"},
        // Error numbers of a missing file, given by the read (as a network file system can): the
        // file is there.
        {"a read error numbered ENOENT", "slot.bin", ENOENT, "it cannot be read (No such file or directory)",
         "[LOAD] failed " + dir + "/slot.bin: it cannot be read (No such file or directory)\n"},
        {"a read error numbered ENOTDIR", "slot.bin", ENOTDIR, "it cannot be read (Not a directory)",
         "[LOAD] failed " + dir + "/slot.bin: it cannot be read (Not a directory)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string probed, err;
        int loaded;
        {
            FailingStep failing(WriteStep::read, c.read_error);
            probed = state_probe(c.name);
            testing::internal::CaptureStderr();
            loaded = state_load(c.name);
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(probed, c.reason);
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(state_load_refusal(), c.reason);
        EXPECT_EQ(err, c.line);
        EXPECT_TRUE(same(digest(), before));
    }
    EXPECT_EQ(state_load("slot.bin"), 1) << "the slot itself loads";
}

// Each way the installation key is refused is told with its own advice: a key that cannot be read
// is kept as it is, one of the wrong length may be removed, one that is not a private file may be
// made one or removed.
TEST_F(StateFile, EachRefusalOfTheKeyIsToldWithItsAdvice)
{
    const std::string key = dir + "/save_state.key";
    ASSERT_EQ(state_save("good.bin"), 1);
    const std::vector<uint8_t> key_bytes = read_file(key);
    const std::string not_private = "; only a private file of this user is used (make it one, or remove it to make "
                                    "a new key; older save states then no longer resume)";
    const struct {
        const char* what;
        std::function<void()> make;
        int read_error; // the read step fails with it
        std::string told;
    } cases[] = {
        {"a read error", [] {}, EIO, "cannot be read (Input/output error)"},
        {"a read error numbered ENOENT", [] {}, ENOENT, "cannot be read (No such file or directory)"},
        {"too short", [&] { write_file(key, {1, 2, 3}); }, 0,
         "is not 32 bytes long (remove it to make a new one; older save states then no longer resume)"},
        {"too long", [&] { write_file(key, std::vector<uint8_t>(33, 7)); }, 0,
         "is not 32 bytes long (remove it to make a new one; older save states then no longer resume)"},
        {"readable by all", [&] { ASSERT_EQ(chmod(key.c_str(), 0644), 0); }, 0,
         "is open to other users (mode 0644)" + not_private},
        {"a folder",
         [&] {
             ASSERT_EQ(unlink(key.c_str()), 0);
             ASSERT_EQ(mkdir(key.c_str(), 0700), 0);
         },
         0, "is a directory" + not_private},
        {"a socket",
         [&] {
             ASSERT_EQ(unlink(key.c_str()), 0);
             ASSERT_TRUE(bind_socket(key));
         },
         0, "is not a regular file" + not_private},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rmdir(key.c_str());
        unlink(key.c_str());
        write_file(key, key_bytes);
        ASSERT_EQ(chmod(key.c_str(), 0600), 0);
        c.make();
        state_seal_forget();
        state_session_forget(); // the probe then needs the key
        std::string err;
        int saved;
        {
            FailingStep failing(WriteStep::read, c.read_error);
            testing::internal::CaptureStderr();
            saved = state_save("new.bin");
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(err, "[SAVE] failed while writing " + dir + "/new.bin: the installation key " + key + " " +
                           c.told + "\n");
        EXPECT_NE(access((dir + "/new.bin").c_str(), F_OK), 0);
        if (c.read_error == 0) { // a read error would fail the slot's own reading first
            EXPECT_EQ(state_probe("good.bin"), "installation key refused");
        }
    }
}

// A key of this user that this user may not read (its mode 000) is told in a whole sentence, the
// system's reason behind "cannot be read", with the advice for a key that is refused; the key is
// left as it is and nothing is saved. Run as another user than root, who reads any file.
TEST_F(StateFile, AKeyThatCannotBeOpenedIsToldInAWholeSentence)
{
    const std::string key = dir + "/save_state.key";
    ASSERT_EQ(state_save("good.bin"), 1);
    const std::vector<uint8_t> key_bytes = read_file(key);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(key.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(key.c_str(), 0), 0);
    std::string report;
    const int code = in_child(true, [] {
        state_seal_forget();
        state_session_forget();
        testing::internal::CaptureStderr();
        const int saved = state_save("x.bin");
        return std::to_string(saved) + "\n" + testing::internal::GetCapturedStderr();
    }, &report);
    if (code == CHILD_SKIPPED)
        GTEST_SKIP() << "cannot drop root rights to make a key this user may not read";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(report, "0\n[SAVE] failed while writing " + dir + "/x.bin: the installation key " + key +
                          " cannot be read (Permission denied); only a private file of this user is used (make it "
                          "one, or remove it to make a new key; older save states then no longer resume)\n");
    EXPECT_NE(access((dir + "/x.bin").c_str(), F_OK), 0) << "nothing is saved";
    EXPECT_EQ(read_file(key), key_bytes) << "the key is left as it is";
}

// A save whose key beside it is refused: the band names the key's folder. Where the band keeps
// the folder's last name in the save's path, the key is "save_state.key in that folder"; where
// the reason leaves no room for it there (the save's path shortened to "…/native_save_1.bin"),
// the key is named by its folder's last name and its own. Folders: the user folder (a
// 22-character path) and one inside it, three names deeper; keys: a folder (the long advice)
// and one of the wrong length (the shorter advice).
TEST_F(StateFile, ABandForARefusedKeyNamesTheKeysFolder)
{
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string lead = "The save state could not be written to ";
    const std::string base = dir.substr(dir.rfind('/') + 1);
    ASSERT_EQ(dir.size(), 22u);
    const std::string deep = dir + "/.local/share/Korvantis";
    const std::string folder_key = " is a directory; only a private file of this user is used (make it one, or remove "
                                   "it to make a new key; older save states then no longer resume)";
    const std::string short_key = " is not 32 bytes long (remove it to make a new one; older save states then no "
                                  "longer resume)";
    const struct {
        const char* what;
        std::string folder;
        bool key_a_folder;
        std::string band;
    } cases[] = {
        {"a folder for the key in the user folder", dir, true,
         lead + ellipsis + "/native_save_1.bin: the installation key " + ellipsis + "/" + base + "/save_state.key" +
             folder_key + "."},
        {"a folder for the key three names deeper", deep, true,
         lead + ellipsis + "/native_save_1.bin: the installation key " + ellipsis + "/Korvantis/save_state.key" +
             folder_key + "."},
        {"a short key in the user folder", dir, false,
         lead + ellipsis + "/" + base + "/native_save_1.bin: the installation key save_state.key in that folder" +
             short_key + "."},
        {"a short key three names deeper", deep, false,
         lead + ellipsis + "/share/Korvantis/native_save_1.bin: the installation key save_state.key in that folder" +
             short_key + "."},
    };
    ASSERT_EQ(std::system(("mkdir -p '" + deep + "'").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = c.folder + "/save_state.key";
        rmdir(key.c_str());
        unlink(key.c_str());
        if (c.key_a_folder) {
            ASSERT_EQ(mkdir(key.c_str(), 0700), 0);
        } else {
            write_file(key, {1, 2, 3});
            ASSERT_EQ(chmod(key.c_str(), 0600), 0);
        }
        persist_set_user_prefix(c.folder + "/");
        state_seal_forget();
        write_notice_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_save("native_save_1.bin"), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "[SAVE] failed while writing " + c.folder + "/native_save_1.bin: the installation key " + key +
                           (c.key_a_folder ? folder_key : short_key) + "\n")
            << "standard error names the key by its path";
        std::string notice;
        ASSERT_TRUE(write_notice_take(&notice));
        EXPECT_EQ(notice, c.band);
        EXPECT_EQ(notice_wrap(notice, NOTICE_COLUMNS, 100), notice_wrap(notice, NOTICE_COLUMNS, NOTICE_MAX_LINES))
            << "the band holds it whole";
    }
    persist_set_user_prefix(dir + "/");
}

// After a state load every CRAM entry shows the loaded colour, the last one (63) too, at normal
// brightness (the console's DAC levels) and in its shadow and highlight forms (as the saved
// machine showed them): the colours stored after the save change every entry of the line
// table, and the load puts each back. Loaded in the session that saved it and as a later
// process would (from the file's native block).
TEST_F(StateFile, AStateLoadShowsEveryCramEntryInTheLoadedColour)
{
    static constexpr uint32_t DAC[8] = {0, 49, 87, 119, 146, 174, 206, 255};
    const auto colour = [](unsigned i) {
        const unsigned r = i & 7, g = i >> 3 & 7, b = 7 - (i & 7);
        return static_cast<uint16_t>(r << 1 | g << 5 | b << 9);
    };
    const auto normal = [](unsigned i) {
        const unsigned r = i & 7, g = i >> 3 & 7, b = 7 - (i & 7);
        return 0xFF000000u | DAC[r] << 16 | DAC[g] << 8 | DAC[b];
    };
    const auto store = [](unsigned i, uint16_t c) {
        machine.vdp.cram[i] = c;
        machine.cram_changed(nullptr, i, c, 0);
    };
    for (const bool same_session : {true, false}) {
        SCOPED_TRACE(same_session ? "in the session that saved it" : "in a later process");
        for (unsigned i = 0; i < 64; ++i)
            store(i, colour(i));
        for (unsigned i = 0; i < 64; ++i)
            ASSERT_EQ(argb_line_table[i], normal(i)) << "entry " << i << " as stored";
        std::vector<uint32_t> saved(argb_line_table, argb_line_table + 192);
        ASSERT_EQ(state_save("colours.bin"), 1);
        for (unsigned i = 0; i < 64; ++i)
            store(i, static_cast<uint16_t>(~colour(i) & 0x0EEE)); // every channel another level
        for (unsigned i = 0; i < 192; ++i)
            ASSERT_NE(argb_line_table[i], saved[i]) << "entry " << i << " changed after the save";
        if (!same_session)
            state_session_forget();
        testing::internal::CaptureStderr();
        ASSERT_EQ(state_load("colours.bin"), 1) << testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStderr();
        for (unsigned i = 0; i < 64; ++i) {
            EXPECT_EQ(machine.vdp.cram[i], colour(i)) << "CRAM " << i;
            EXPECT_EQ(argb_line_table[i], normal(i)) << "entry " << i;
            EXPECT_EQ(argb_line_table[i + 64], saved[i + 64]) << "entry " << i << " shadowed";
            EXPECT_EQ(argb_line_table[i + 128], saved[i + 128]) << "entry " << i << " highlighted";
        }
    }
}

// What a save killed before its rename left behind is removed at start: only stale temporary
// names of the slot files, their pictures and the key, of processes that no longer run.
TEST_F(StateFile, StaleTemporariesOfKilledSavesAreRemovedAtStart)
{
    const std::string dead = ".tmp-4194304-0x7ffd1234-0";
    const std::string mine = ".tmp-" + std::to_string(getpid()) + "-0x7ffd1234-0";
    for (const std::string& name : {"native_save_1.bin" + dead, "native_save_9.bin" + dead, "save_state.key" + dead,
                                    "native_save_2.bin" + mine, "notes.txt" + dead, "native_save_1.bin.thumb" + dead})
        write_file(dir + "/" + name, {1});
    state_files_remove_stale();
    auto exists = [&](const std::string& name) {
        struct stat st {};
        return stat((dir + "/" + name).c_str(), &st) == 0;
    };
    EXPECT_FALSE(exists("native_save_1.bin" + dead));
    EXPECT_FALSE(exists("native_save_9.bin" + dead));
    EXPECT_FALSE(exists("save_state.key" + dead));
    EXPECT_TRUE(exists("native_save_2.bin" + mine)) << "a live process's write is left alone";
    EXPECT_TRUE(exists("notes.txt" + dead));
    EXPECT_FALSE(exists("native_save_1.bin.thumb" + dead)) << "the slot's picture is written the same way";
}

TEST(UserFolder, RelativeNamesGoIntoTheUserFolder)
{
    persist_set_user_prefix("/data/Korvantis/");
    std::string out;
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"native_save_3.bin", "/data/Korvantis/native_save_3.bin"},
        {"/abs/x.bin", "/abs/x.bin"},
        {"\\share\\x.bin", "\\share\\x.bin"},
        {"C:saves.bin", "C:saves.bin"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(persist_resolve_path(c.in, &out));
        EXPECT_EQ(out, c.out);
    }
    EXPECT_FALSE(persist_resolve_path(std::string(500, 'a'), &out)) << "over-long names are refused, not cut";
    persist_set_user_prefix("");
}

} // namespace
