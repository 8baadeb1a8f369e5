// Save states across processes, end to end: one Korvrun process saves slot 1 and plays on; a
// second one, with another heap layout and environment size, loads the slot and must reach the
// same machine state. A file changed after the save is refused and changes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/main/korvrun_boot_image.h"
#include "host/main/korvrun_run_test_support.h"
#include "tools/fixture/fixture_image.h"

namespace fs = std::filesystem;

namespace {

// Counts in work RAM forever, with a word of VRAM written on every pass (interpreter-driven).
constexpr const char* COUNTER_PROGRAM = R"(
    .text
start:
    lea     0xC00004, %a0
    lea     0xC00000, %a1
    move.w  #0x8144, (%a0)
loop:
    addq.l  #1, 0xFF0000
    move.l  0xFF0000, %d0
    move.l  #0x40000000, (%a0)
    move.w  %d0, (%a1)
    bra.s   loop
)";


struct Hash {
    bool found = false;
    std::string value;
};

Hash run_done_hash(const std::string& err)
{
    std::smatch m;
    Hash h;
    if (std::regex_search(err, m, std::regex(R"(RUN_DONE frames=\d+ state=([0-9a-f]{16}))"))) {
        h.found = true;
        h.value = m[1];
    }
    return h;
}

class RunnerResume : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::path(::testing::TempDir()) / ("korvrun_resume_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        if (!m68k_assembler_available())
            return;
        std::vector<uint8_t> code;
        if (!m68k_assemble(COUNTER_PROGRAM, 0x000224, &code, &error_))
            return;
        FixtureImage img;
        img.set_vector(0, 0xFFFFFF00);
        img.set_vector(1, 0x000224);
        img.place(0x000224, code);
        if (!img.write((dir_ / "counter.bin").string(), &error_) ||
            !korvrun_write_boot_image((dir_ / "boot.bin").string(), &error_))
            return;
        images_ok_ = true;
    }
    static void TearDownTestSuite()
    {
        if (!std::getenv("KORV_KEEP"))
            fs::remove_all(dir_);
    }

    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
        ASSERT_TRUE(images_ok_) << error_;
        user_ = dir_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(user_);
    }

    // Runs an input script on an image for `frames` frames, unpaced with window and sound (the
    // dummy drivers); `other_process` gives the run
    // another heap layout, freed memory filled with a pattern and a larger environment.
    // With `then_600` the run ends 600 frames after the frame at which the script saves (found
    // by a first, shorter run).
    KorvrunRun run(const std::string& image, const std::string& script, int frames, bool interp, bool other_process,
                   bool then_600 = false)
    {
        if (then_600) {
            const KorvrunRun probe = run(image, script, 200, interp, other_process);
            std::smatch m;
            if (!std::regex_search(probe.err, m, std::regex(R"(SAVE_STATE requested at frame (\d+))")))
                return probe;
            frames = std::stoi(m[1]) + 600;
        }
        const fs::path script_path = user_ / ("script" + std::to_string(runs_++) + ".txt");
        std::ofstream(script_path) << script;
        std::map<std::string, std::string> env = {{"GENESIS_USER_DIR", user_.string()},
                                                  {"GENESIS_RUN_DONE", "1"},
                                                  {"GENESIS_FORCE_INTERP", interp ? "1" : "0"}};
        if (other_process) {
            env["KORV_TEST_HEAP_SHIFT"] = "3000000";
            env["MALLOC_PERTURB_"] = "165";
            env["KORV_TEST_PADDING"] = std::string(5000, 'x');
        }
        return run_korvrun(KORVRUN_BIN,
                           {"--input-script", script_path.string(), "--measure-runtime", std::to_string(frames), "--runtime-uncapped",
                            (dir_ / image).string()},
                           env, user_);
    }

    fs::path slot() const { return user_ / "native_save_1.bin"; }

    static inline fs::path dir_;
    static inline bool images_ok_ = false;
    static inline std::string error_;
    fs::path user_;
    int runs_ = 0;
};

TEST_F(RunnerResume, InterpretedGameResumesInAnotherProcess)
{
    const KorvrunRun a = run("counter.bin", "WAIT 299\nSAVE_STATE native_save_1.bin\n", 900, true, false);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_NE(a.err.find("[SAVE] saved " + slot().string() + "\n"), std::string::npos) << a.err;
    const Hash ha = run_done_hash(a.err);
    ASSERT_TRUE(ha.found) << a.err;

    const KorvrunRun b = run("counter.bin", "LOAD_STATE native_save_1.bin\n", 601, true, true);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    ASSERT_NE(b.err.find("[LOAD] loaded " + slot().string() + "\n"), std::string::npos) << b.err;
    const Hash hb = run_done_hash(b.err);
    ASSERT_TRUE(hb.found) << b.err;
    EXPECT_EQ(ha.value, hb.value);
}

TEST_F(RunnerResume, TranslatedBootResumesInAnotherProcess)
{
    const KorvrunRun a = run("boot.bin", "WAIT 299\nSAVE_STATE native_save_1.bin\n", 900, false, false);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    const Hash ha = run_done_hash(a.err);
    ASSERT_TRUE(ha.found) << a.err;
    const KorvrunRun b = run("boot.bin", "LOAD_STATE native_save_1.bin\n", 601, false, true);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    ASSERT_NE(b.err.find("[LOAD] loaded " + slot().string() + "\n"), std::string::npos) << b.err;
    const Hash hb = run_done_hash(b.err);
    ASSERT_TRUE(hb.found) << b.err;
    EXPECT_EQ(ha.value, hb.value);
}

// Depth of the dispatch-frame chain that slot 1's native block resumes: 2 or more while the
// game fiber is inside nested translated calls. 0 when the file has no such block.
int saved_chain_depth(const fs::path& file)
{
    const std::string b = read_whole_file(file);
    auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, b.data() + at, 4); return v; };
    auto u64 = [&](size_t at) { uint64_t v; std::memcpy(&v, b.data() + at, 8); return v; };
    if (b.size() < 205402)
        return 0;
    size_t at = 205474 + u32(205398);
    if (b.size() < at + 24 || b.compare(at, 8, std::string("GRNATV2\0", 8)) != 0)
        return 0;
    at += 16;
    at += 4 + u32(at); // "sched"
    const size_t exec = at + 4;
    const uint64_t start = u64(exec + 12 + 24), count = u64(exec + 12 + 32);
    const size_t stack = exec + 12 + 320;
    int depth = 0;
    for (uint64_t f = u64(exec); f >= start && f + 16 <= start + count && depth < 1000; ++depth)
        f = u64(stack + (f - start) + 8); // DispatchFrame::next
    return depth;
}

// A: the boot with Start held goes through the translated soft restart, whose callees (VDP set-up,
// the sound driver's load, the VRAM clear) are still running when slot 1 is saved.
TEST_F(RunnerResume, NestedTranslatedCallsResumeInAnotherProcess)
{
    const std::string to_restart = "WAIT_RAM8 $FF0100 $01\nWAIT 3\nHOLD START\nWAIT 6\n";
    const KorvrunRun a = run("boot.bin", to_restart + "SAVE_STATE native_save_1.bin\n", 0, false, false, true);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    EXPECT_GE(saved_chain_depth(slot()), 2) << "saved inside nested translated calls";
    const Hash ha = run_done_hash(a.err);
    // Start stays held in A; B holds it from its first frame on as well.
    const KorvrunRun b = run("boot.bin", "HOLD START\nLOAD_STATE native_save_1.bin\n", 601, false, true);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    ASSERT_NE(b.err.find("[LOAD] loaded " + slot().string() + "\n"), std::string::npos) << b.err;
    const Hash hb = run_done_hash(b.err);
    ASSERT_TRUE(ha.found && hb.found) << a.err << b.err;
    EXPECT_EQ(ha.value, hb.value);
}

// B has been on another screen (the opening, 100 frames in) when it loads A's state of the title.
TEST_F(RunnerResume, AStateLoadsOverAnotherScreen)
{
    const std::string to_title = "HOLD START\nWAIT 30\nRELEASE START\nWAIT_RAM8 $FFCDA6 $FF\nWAIT 10\n";
    const KorvrunRun a = run("boot.bin", to_title + "SAVE_STATE native_save_1.bin\n", 0, false, false, true);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    const Hash ha = run_done_hash(a.err);
    const KorvrunRun b = run("boot.bin", "WAIT 99\nLOAD_STATE native_save_1.bin\n", 700, false, true);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    ASSERT_NE(b.err.find("[LOAD] loaded " + slot().string() + "\n"), std::string::npos) << b.err;
    const Hash hb = run_done_hash(b.err);
    ASSERT_TRUE(ha.found && hb.found) << a.err << b.err;
    EXPECT_EQ(ha.value, hb.value);
}

// Files changed after the save, as a user or an attacker could: the one-bit change of the build
// fingerprint and, as a crafted attack, three saved words at the game fiber's saved stack pointer
// pointing into the runner's own code. Both are refused by the seal, and the run goes on exactly
// as one that never tried to load. The unchanged file still resumes (same user folder, same key).
TEST_F(RunnerResume, ChangedFilesAreRefusedAndChangeNothing)
{
    const KorvrunRun a = run("counter.bin", "WAIT 299\nSAVE_STATE native_save_1.bin\n", 300, true, false);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    const std::string saved = read_whole_file(slot());
    ASSERT_GT(saved.size(), 205474u);
    uint32_t fm;
    std::memcpy(&fm, saved.data() + 205398, 4);
    const size_t native = 205474 + fm;
    ASSERT_EQ(saved.compare(native, 8, std::string("GRNATV2\0", 8)), 0);
    auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, saved.data() + at, 4); return v; };
    auto u64 = [&](size_t at) { uint64_t v; std::memcpy(&v, saved.data() + at, 8); return v; };
    const size_t exec = native + 16 + 4 + u32(native + 16) + 4;
    const uint64_t start = u64(exec + 12 + 24), sp = u64(exec + 12 + 48);
    ASSERT_GE(sp, start);
    uint64_t code_address = 0; // the runner's entry point, from its ELF header
    {
        const std::string elf = read_whole_file(KORVRUN_BIN);
        ASSERT_GT(elf.size(), 32u);
        std::memcpy(&code_address, elf.data() + 24, 8);
    }
    std::string other_build = saved;
    other_build[native + 8] ^= 0x5A;
    std::string crafted = saved;
    for (size_t k = 0; k < 3; ++k)
        std::memcpy(crafted.data() + exec + 12 + 320 + (sp - start) + 8 * k, &code_address, 8);

    const KorvrunRun c = run("counter.bin", "", 200, true, false);
    ASSERT_EQ(c.exit_code, 0) << c.err;
    const Hash hc = run_done_hash(c.err);
    ASSERT_TRUE(hc.found) << c.err;
    for (const std::string* bytes : {&other_build, &crafted}) {
        std::ofstream(slot(), std::ios::binary | std::ios::trunc) << *bytes;
        const KorvrunRun b = run("counter.bin", "LOAD_STATE native_save_1.bin\n", 200, true, true);
        ASSERT_EQ(b.exit_code, 0) << b.err;
        EXPECT_NE(b.err.find("was not saved by this installation, or damaged"), std::string::npos) << b.err;
        EXPECT_EQ(b.err.find("[LOAD] loaded"), std::string::npos);
        const Hash hb = run_done_hash(b.err);
        ASSERT_TRUE(hb.found) << b.err;
        EXPECT_EQ(hb.value, hc.value);
    }
    std::ofstream(slot(), std::ios::binary | std::ios::trunc) << saved;
    const KorvrunRun d = run("counter.bin", "LOAD_STATE native_save_1.bin\n", 200, true, true);
    EXPECT_NE(d.err.find("[LOAD] loaded"), std::string::npos) << d.err;
}

} // namespace
