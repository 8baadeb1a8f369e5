/*
 * Tests that the machine hash reacts to the state it covers and to nothing else. One test changes
 * a single field at a time and checks which part moves, one recomputes the empty queue's hash by
 * hand and checks the battery RAM bound, and one compares the hash with that of a second process.
 * They work on the global machine, so each begins by resetting it.
 */
#include "runtime/machine/state_hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"

namespace {

struct StateHash : ::testing::Test {
    void SetUp() override
    {
        m68k_state_reset();
        machine_reset();
        sched = SchedulerState{};
        audio_queue_restart_run();
    }
};

TEST_F(StateHash, EachChangeMovesOnlyItsOwnPart)
{
    // The base is taken once and serves all the cases, so each undo must bring back exactly this
    // state.
    MachineStateHashParts base{};
    uint64_t h0 = machine_state_hash(&base);
    // Hashing an unchanged machine again, this time without asking for the parts, must give the
    // same number.
    EXPECT_EQ(machine_state_hash(), h0);

    struct Case {
        const char* what;
        void (*poke)();
        void (*undo)();
        int part; // -1: no part changes
    } cases[] = {
        {"PC is not hashed", [] { m68k_regs.pc = 0x1234; }, [] { m68k_regs.pc = 0; }, -1},
        {"USP", [] { m68k_regs.usp = 4; }, [] { m68k_regs.usp = 0; }, 0},
        {"slice clock", [] { slice_clock = 5; }, [] { slice_clock = 0; }, 1},
        {"work RAM byte", [] { work_ram[0x4000] ^= 1; }, [] { work_ram[0x4000] ^= 1; }, 2},
        {"Z80 PC", [] { machine.z80.pc = 9; }, [] { machine.z80.pc = 0; }, 3},
        {"Z80 RAM byte", [] { machine.bus.z80_ram[7] = 1; }, [] { machine.bus.z80_ram[7] = 0; }, 4},
        {"pad word", [] { machine.bus.pad_word[1] = 1; }, [] { machine.bus.pad_word[1] = 0; }, 5},
        {"VRAM byte", [] { machine.vdp.vram[100] = 1; }, [] { machine.vdp.vram[100] = 0; }, 6},
        {"queued write", [] { audio_queue_push(1, 4, 0x9F); }, [] { audio_queue_clear(); }, 9},
    };
    for (const Case& c : cases) {
        c.poke();
        MachineStateHashParts now{};
        uint64_t h = machine_state_hash(&now);
        // Checks both directions: the named part must differ and the other nine must not. With -1
        // no index matches, so all ten must stay equal.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(now.part[i] != base.part[i], i == c.part) << c.what << " part " << i;
        EXPECT_EQ(h != h0, c.part >= 0) << c.what;
        c.undo();
        // Catches an undo that fails to restore the base before the next case relies on it.
        EXPECT_EQ(machine_state_hash(), h0) << c.what;
    }
}

TEST_F(StateHash, EmptyQueueHashesEightZeroBytesAndSramSizeBoundsItsBytes)
{
    MachineStateHashParts parts{};
    machine_state_hash(&parts);
    uint64_t h = 0x14650FB0739D0383ull;
    // The empty queue feeds just its count, a 64-bit zero, which is eight zero bytes. XOR with 0
    // changes nothing, so eight multiplications remain.
    for (int i = 0; i < 8; ++i) {
        h ^= 0;
        h *= 0x100000001B3ull;
    }
    EXPECT_EQ(parts.part[9], h);
    // Battery RAM bytes count only inside the window's size.
    machine.bus.sram[10] = 1;
    MachineStateHashParts with{};
    machine_state_hash(&with);
    EXPECT_EQ(with.part[5], parts.part[5]) << "size 0: no battery RAM bytes";
    // Brings byte 10 inside the window. The two hashes that follow share this size and differ in
    // that byte alone.
    machine.bus.sram_size = 0x10000;
    machine_state_hash(&parts);
    machine.bus.sram[10] = 0;
    machine_state_hash(&with);
    EXPECT_NE(with.part[5], parts.part[5]);
}

} // namespace

namespace {

// Catches anything that varies from run to run, such as a host address, getting into the hash.
TEST(StateHashProcess, SameMachineGivesTheSameHashInAnotherProcess)
{
    // In this style the child runs the test again from its start, so it repeats the setup below
    // before reaching the exit statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child is a fresh process image
    m68k_state_reset();
    machine_reset();
    audio_queue_restart_run();
    work_ram[0x1234] = 0x56;
    machine.vdp.vram[0x10] = 0x78;
    m68k_regs.d[2] = 0xCAFEF00D;
    audio_queue_push(100, 1, 0x22);
    char expect[40];
    std::snprintf(expect, sizeof expect, "hash=%016llx", static_cast<unsigned long long>(machine_state_hash()));
    // The expected text is matched as a pattern against the child's stderr; it holds just letters,
    // digits and an equals sign, so it stands for itself.
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "hash=%016llx\n", static_cast<unsigned long long>(machine_state_hash()));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), expect);
}

} // namespace
