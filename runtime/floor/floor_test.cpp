#include "runtime/floor/floor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "runtime/dispatch/interp_hooks.h"
#include "runtime/evidence/evidence.h"
#include "runtime/interp/interp.h"
#include "runtime/testing/machine_bench.h"

namespace {

void routine() {}

int capsule_runs = 0;
int capsule_status = 0;
uint32_t capsule_exit = 0;
const uint32_t interior[] = {0x004100, 0x004200};

int fake_subroutine(uint32_t address, uint32_t* exit_pc)
{
    capsule_runs += 1;
    EXPECT_EQ(sched.floor_capsule, 1u);
    m68k_regs.d[0] = 0xC0FFEE;
    m68k_regs.a[7] -= 8;
    *exit_pc = capsule_exit;
    return capsule_status;
}

class Floor : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench_reset();
        floor_state.policy = 1;
        capsule_runs = 0;
        capsule_status = 0;
        interp_hooks.run_subroutine = fake_subroutine;
        interp_hooks.bad_pc = [] { return 0x004002u; };
        interp_hooks.bad_op = [] { return static_cast<uint16_t>(0xFFFF); };
        interp_hooks.interior_targets = [](const uint32_t** t) {
            *t = interior;
            return sizeof interior / sizeof interior[0];
        };
        dispatch_install(0x001000, routine);
        dispatch_install(0x002000, routine);
        // A call site's return address on the stack.
        m68k_regs.a[7] = 0xFFFFFEF0;
        bench_ram32(0xFFFEF0, 0x001006);
        capsule_exit = 0x001006;
    }
    std::string miss(uint32_t address)
    {
        testing::internal::CaptureStderr();
        floor_dispatch_miss(address);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Floor, PolicyComesFromGenesisFloorOnce)
{
    struct Case {
        const char* value;
        const char* line;
        int runs;
    } cases[] = {
        {"0", "[FLOOR] DISABLED via GENESIS_FLOOR=0\n", 0},
        {"no", "[FLOOR] DISABLED via GENESIS_FLOOR=no\n", 0},
        {"", "[FLOOR] DISABLED via GENESIS_FLOOR=\n", 0},
        {"yes", "[FLOOR] ENABLED via GENESIS_FLOOR=yes\n", 1},
        {"ON", "[FLOOR] ENABLED via GENESIS_FLOOR=ON\n", 1},
        {"1", "[FLOOR] ENABLED via GENESIS_FLOOR=1\n", 1},
        {nullptr, "[FLOOR] ENABLED by game spec default\n", 1},
    };
    for (const Case& c : cases) {
        SetUp();
        floor_state.policy = -1;
        if (c.value)
            setenv("GENESIS_FLOOR", c.value, 1);
        else
            unsetenv("GENESIS_FLOOR");
        // The policy line comes first; a disabled floor then only classifies the miss.
        EXPECT_EQ(miss(0x004000).rfind(c.line, 0), 0u) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(capsule_runs, c.runs);
        miss(0x004010);
        EXPECT_EQ(miss(0x004000).find("[FLOOR] "), std::string::npos); // printed once
    }
    unsetenv("GENESIS_FLOOR");
}

TEST_F(Floor, CleanCapsuleKeepsItsResultsAndRecordsCoverage)
{
    M68kRegisterFile before = m68k_regs;
    EXPECT_EQ(miss(0x004000), "");
    EXPECT_EQ(capsule_runs, 1);
    EXPECT_EQ(m68k_regs.d[0], 0xC0FFEEu);
    EXPECT_EQ(m68k_regs.a[7], before.a[7] - 8);
    EXPECT_EQ(sched.floor_capsule, 0u);
    EXPECT_TRUE(evidence_set_find(EVIDENCE_FLOOR_COVERAGE, 0x004000));
    EXPECT_TRUE(evidence_set_find(EVIDENCE_FLOOR_COVERAGE, 0x004100));
    EXPECT_TRUE(evidence_set_find(EVIDENCE_FLOOR_COVERAGE, 0x004200));
    // Not blacklisted: the next call runs the capsule again.
    m68k_regs = before;
    miss(0x004000);
    EXPECT_EQ(capsule_runs, 2);
}

TEST_F(Floor, DeclinedCapsuleRestoresRegistersAndIsBlacklisted)
{
    capsule_status = 1;
    M68kRegisterFile before = m68k_regs;
    std::string err = miss(0x001082);
    EXPECT_NE(err.find("[FLOOR] declined miss $001082 (ran $001082, status 1, opcode $FFFF at $004002) \u2014 target "
                       "not runnable code; blacklisted\n"),
              std::string::npos);
    EXPECT_EQ(std::memcmp(&before, &m68k_regs, sizeof before), 0);
    EXPECT_EQ(capsule_runs, 1);
    // Then classified: inside the routine at $001000.
    EXPECT_NE(err.find("[dispatch] interior-label miss: $001082 inside func $001000 at frame 0"), std::string::npos);
    miss(0x001082);
    EXPECT_EQ(capsule_runs, 1);
}

TEST_F(Floor, UnsafeCapsuleIsUndoneAndRecorded)
{
    capsule_exit = 0x001008; // not the expected return
    M68kRegisterFile before = m68k_regs;
    std::string err = miss(0x004000);
    EXPECT_EQ(err, "[FLOOR][UNSAFE] miss $004000 (ran $004000): capsule exit_pc != native loose-A7 return \u2014 "
                   "exit_pc=$001008 expected_ret=$001006 A7=$FFFEE8 frame=0 \u2014 declined\n");
    EXPECT_EQ(std::memcmp(&before, &m68k_regs, sizeof before), 0);
    EXPECT_EQ(floor_state.unsafe_capsules, 1u);
    EXPECT_TRUE(evidence_set_find(EVIDENCE_UNSAFE_CAPSULE, 0x004000));
    miss(0x004000);
    EXPECT_EQ(capsule_runs, 1);
}

TEST_F(Floor, NoCapsuleForUnrunnableAddressesOrInsideACapsule)
{
    struct Case {
        uint32_t miss;
    } cases[] = {{0x000000}, {0x004001}, {0x300000}, {0xA00000}};
    for (const Case& c : cases) {
        SetUp();
        miss(c.miss);
        EXPECT_EQ(capsule_runs, 0) << std::hex << c.miss;
    }
    SetUp();
    sched.floor_capsule = 1;
    miss(0x004000);
    EXPECT_EQ(capsule_runs, 0);
}

TEST_F(Floor, RamMissRunsTheEndOfItsJumpChain)
{
    static uint32_t ran;
    interp_hooks.run_subroutine = [](uint32_t address, uint32_t* exit_pc) {
        ran = address;
        *exit_pc = 0x001006;
        return 0;
    };
    bench_ram16(0xFF8000, 0x4EF9);
    bench_ram32(0xFF8002, 0x004000);
    miss(0xFF8000);
    EXPECT_EQ(ran, 0x004000u);
}

TEST_F(Floor, MissesAreClassifiedAndReportedOnce)
{
    floor_state.policy = 0;
    uint32_t bra_at = 0x001100;
    rom_image[bra_at] = 0x60;
    rom_image[bra_at + 1] = 0x00;
    struct Case {
        uint32_t miss;
        const char* line;
        int set;
    } cases[] = {
        {0x000100, "dispatch miss: $000100 (frame 0)\n", EVIDENCE_DISPATCH_MISS},
        {0x001002,
         "[dispatch] interior-label miss: $001002 inside func $001000 at frame 0 \u2014 likely JMP-table into uniform "
         "instruction sequence (e.g. Duff's device). Recompiler should emit an in-function switch, not "
         "call_by_address.\n",
         EVIDENCE_INTERIOR_LABEL},
        {0x001100, "dispatch miss: $001100 (frame 0)\n", EVIDENCE_DISPATCH_MISS},
        {0x300000, "", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(miss(c.miss), c.line) << std::hex << c.miss;
        EXPECT_EQ(miss(c.miss), "");
        if (c.set >= 0) {
            EXPECT_TRUE(evidence_set_find(c.set, c.miss));
        }
    }
}

TEST_F(Floor, The65thDistinctMissIsPrintedEveryTime)
{
    floor_state.policy = 0;
    for (uint32_t i = 0; i < 64; ++i)
        miss(0x000100 + 2 * i);
    std::string line = "dispatch miss: $000300 (frame 0)\n";
    EXPECT_EQ(miss(0x000300), line);
    EXPECT_EQ(miss(0x000300), line);
    EXPECT_EQ(miss(0x000100), "");
}

} // namespace

// A park's crash report names the last misses handed to the floor, oldest first, at most 8.
TEST_F(Floor, RecentMissesListTheLastEightOldestFirst)
{
    EXPECT_EQ(floor_recent_misses_text(), "none");
    miss(0x001082);
    EXPECT_EQ(floor_recent_misses_text(), "$001082");
    for (uint32_t a = 0x003000; a < 0x003000 + 10 * 2; a += 2)
        miss(a);
    EXPECT_EQ(floor_recent_misses_text(), "$003004 $003006 $003008 $00300A $00300C $00300E $003010 $003012");
}

namespace {

void rom_words(uint32_t at, std::initializer_list<uint16_t> words)
{
    for (uint16_t w : words) {
        rom_image[at] = static_cast<uint8_t>(w >> 8);
        rom_image[at + 1] = static_cast<uint8_t>(w);
        at += 2;
    }
}

// The floor with the interpreter hooks the game fiber's start binds for the runner, recording
// into an evidence session of its own folder.
class FloorWithTheInterpreter : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench_reset();
        floor_state.policy = 1;
        char tmpl[] = "/tmp/korv-floor-evidence-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = std::string(tmpl) + "/";
        evidence_reset_for_tests();
        evidence_set_folder(dir_);
        testing::internal::CaptureStderr();
        evidence_session_begin();
        testing::internal::GetCapturedStderr();
        interp_bind_dispatch_hooks();
        m68k_regs.a[7] = 0xFFFFFEF0;
        bench_ram32(0xFFFEF0, 0x001006); // the call site's return address
    }
    void TearDown() override
    {
        evidence_reset_for_tests();
        evidence_set_folder("/tmp/korv-test-evidence-" + std::to_string(getuid()) + "/");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

} // namespace

TEST_F(FloorWithTheInterpreter, ACleanCapsuleRecordsItsEntryAndEveryCallTarget)
{
    ASSERT_EQ(interp_hooks.run_subroutine, &interp_run_subroutine);
    // The missed routine: JSR abs.L, BSR.W, BSR.S, JSR (A0); one callee calls on.
    rom_words(0x004000, {0x4EB9, 0x0000, 0x4100}); // jsr    $004100
    rom_words(0x004006, {0x6100, 0x01F8});         // bsr.w  $004200
    rom_words(0x00400A, {0x6174});                 // bsr.s  $004080
    rom_words(0x00400C, {0x41F9, 0x0000, 0x4400}); // lea    $004400,a0
    rom_words(0x004012, {0x4E90, 0x4E75});         // jsr    (a0); rts
    rom_words(0x004080, {0x4E75});
    rom_words(0x004100, {0x4E75});
    rom_words(0x004200, {0x4EB9, 0x0000, 0x4300, 0x4E75}); // jsr $004300; rts
    rom_words(0x004300, {0x4E75});
    rom_words(0x004400, {0x4E75});
    // An earlier miss whose capsule calls $004900 and then returns elsewhere: declined, so its
    // call target is no evidence.
    rom_words(0x004800, {0x4EB9, 0x0000, 0x4900}); // jsr    $004900
    rom_words(0x004806, {0x2EBC, 0x0000, 0x1008}); // move.l #$001008,(a7)
    rom_words(0x00480C, {0x4E75});
    rom_words(0x004900, {0x4E75});

    const uint32_t a7 = m68k_regs.a[7];
    testing::internal::CaptureStderr();
    floor_dispatch_miss(0x004800);
    const std::string declined = testing::internal::GetCapturedStderr();
    EXPECT_NE(declined.find("[FLOOR][UNSAFE] miss $004800"), std::string::npos) << declined;
    EXPECT_EQ(evidence_count(EVIDENCE_FLOOR_COVERAGE), 0u);

    m68k_regs.a[7] = a7;
    testing::internal::CaptureStderr();
    floor_dispatch_miss(0x004000);
    const std::string ran = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran.find("[FLOOR]"), std::string::npos) << ran;
    EXPECT_EQ(m68k_regs.a[0], 0x004400u) << "the capsule's registers stand";

    const uint32_t covered[] = {0x004000, 0x004100, 0x004200, 0x004080, 0x004400, 0x004300};
    for (uint32_t a : covered)
        EXPECT_TRUE(evidence_set_find(EVIDENCE_FLOOR_COVERAGE, a)) << std::hex << a;
    EXPECT_EQ(evidence_count(EVIDENCE_FLOOR_COVERAGE), std::size(covered));
    for (uint32_t a : {0x004006u, 0x001006u, 0x004800u, 0x004900u})
        EXPECT_FALSE(evidence_set_find(EVIDENCE_FLOOR_COVERAGE, a)) << std::hex << a;

    // The file names each target's missed entry; the entry itself carries no note.
    testing::internal::CaptureStderr();
    evidence_final_flush();
    testing::internal::GetCapturedStderr();
    std::ifstream f(dir_ + "floor_coverage.toml");
    std::stringstream text;
    text << f.rdbuf();
    std::map<std::string, std::string> entry_line;
    for (std::string line; std::getline(text, line);) {
        const size_t at = line.find_first_not_of(' ');
        if (at != std::string::npos && line.compare(at, 2, "0x") == 0)
            entry_line[line.substr(at, 8)] = line;
    }
    ASSERT_EQ(entry_line.size(), std::size(covered)) << text.str();
    EXPECT_EQ(entry_line["0x004000"].find("floor_entry"), std::string::npos) << entry_line["0x004000"];
    for (const char* target : {"0x004100", "0x004200", "0x004080", "0x004400", "0x004300"})
        EXPECT_NE(entry_line[target].find("floor_entry $004000"), std::string::npos) << entry_line[target];
}
