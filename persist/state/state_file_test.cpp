#include "persist/state/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "persist/snapshot/machine_sections.h"
#include "persist/state/user_folder.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/run_frame.h"
#include "runtime/sound/mixer.h"
#include "runtime/testing/counting_machine.h"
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

struct StateFile : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/korv-state-XXXXXX";
        dir = mkdtemp(tmpl);
        persist_set_user_prefix(dir + "/");
        state_session_forget();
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
    EXPECT_NE(err.find("[SAVE] saved " + dir + "/slot.bin"), std::string::npos);
    const SnapshotDigest at_save = digest();
    frames(3);
    const SnapshotDigest later = digest();
    ASSERT_FALSE(same(at_save, later));

    testing::internal::CaptureStderr();
    ASSERT_EQ(state_load("slot.bin"), 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[LOAD] loaded " + dir + "/slot.bin"), std::string::npos);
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

TEST_F(StateFile, BadFilesAreRefusedWithTheMachineUnchanged)
{
    ASSERT_EQ(state_save("good.bin"), 1);
    std::vector<uint8_t> good = read_file(dir + "/good.bin");
    ASSERT_GT(good.size(), 205474u);
    // The machine's blocks end where the native block begins.
    const char native_magic[] = "GRNATV1";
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
    cases.push_back({"one extra byte", extra, "bytes follow the PSG block"});
    auto huge_fm = good;
    huge_fm[205398 + 3] = 0xFF; // an FM state length beyond any chip's
    cases.push_back({"FM length out of range", huge_fm, "the FM block holds values that cannot be loaded"});
    auto bad_phase = good;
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
    for (const Case& c : cases) {
        write_file(dir + "/bad.bin", c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_load("bad.bin"), 0) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_TRUE(same(digest(), before)) << c.what;
    }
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
TEST_F(StateFile, FilesThatCannotResumeHereAreRefusedWithTheirReason)
{
    ASSERT_EQ(state_save("good.bin"), 1);
    const std::vector<uint8_t> good = read_file(dir + "/good.bin");
    const size_t blocks_end = 205474 + (good[205398] | good[205399] << 8 | good[205400] << 16 | size_t{good[205401]} << 24);
    ASSERT_GT(good.size(), blocks_end + 16);
    ASSERT_EQ(std::memcmp(good.data() + blocks_end, "GRNATV1", 8), 0);
    state_session_forget();
    frames(1);
    const SnapshotDigest before = digest();

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"an older file (no native block)", {good.begin(), good.begin() + static_cast<long>(blocks_end)},
                     "was not saved in this session", "not saved in this session"});
    auto other_build = good;
    other_build[blocks_end + 8] ^= 0x01;
    cases.push_back({"another build", other_build, "was saved by another build of the runner",
                     "saved by another build"});
    auto other_mode = good;
    other_mode[blocks_end + 12] ^= 0x01;
    cases.push_back({"another run mode", other_mode, "drove the game (GENESIS_FORCE_INTERP)",
                     "saved in another run mode"});
    // The "exec" payload follows the fingerprint, the mode and "sched" (a u32 length and 184 bytes):
    // its u64 frame-chain head, its u32 blob length, the blob's magic and version, then the
    // stack begin.
    const size_t exec_at = blocks_end + 16 + 4 + 184 + 4;
    auto moved_stack = good;
    moved_stack[exec_at + 12 + 8 + 5] ^= 0x10;
    cases.push_back({"a stack elsewhere", moved_stack, "the game fiber's stack was not at its fixed address",
                     "game stack not at its fixed address"});
    auto bad_magic = good;
    bad_magic[blocks_end] = 'X';
    cases.push_back({"a damaged native block", bad_magic, "failed/truncated", "damaged or truncated"});
    auto bad_sched = good;
    bad_sched[blocks_end + 16 + 4 + 172] = 2; // reserved flag A must be 0 or 1
    cases.push_back({"a refused scheduler record", bad_sched, "failed/truncated", "damaged or truncated"});
    for (const Case& c : cases) {
        write_file(dir + "/bad.bin", c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_load("bad.bin"), 0) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(state_load_refusal(), c.reason) << c.what;
        EXPECT_TRUE(same(digest(), before)) << c.what;
    }
}

TEST_F(StateFile, FailedSaveKeepsThePreviousFile)
{
    ASSERT_EQ(state_save("keep.bin"), 1);
    std::vector<uint8_t> first = read_file(dir + "/keep.bin");
    // A folder in the way of the new file: the replacement cannot happen.
    ASSERT_EQ(mkdir((dir + "/blocked.bin").c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_save("blocked.bin"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[SAVE] failed while writing " + dir + "/blocked.bin"), std::string::npos);
    EXPECT_NE(err.find("previous save retained"), std::string::npos);
    EXPECT_EQ(state_save("no-such-folder/x.bin"), 0);
    EXPECT_EQ(read_file(dir + "/keep.bin"), first);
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
