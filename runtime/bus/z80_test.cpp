#include "runtime/bus/z80.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_block.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"

namespace {

struct Z80Side : ::testing::Test {
    BusState& bus = machine.bus;
    void SetUp() override
    {
        std::memset(rom_image, 0, ROM_IMAGE_SIZE);
        m68k_state_reset();
        machine_reset();
        audio_queue_restart_run();
        machine_frame_counter = 0;
        sched_line_start_master = 0;
        sched_z80_line_cycles = 0;
    }
    void load(const std::vector<uint8_t>& code)
    {
        std::memcpy(bus.z80_ram, code.data(), code.size());
        z80_core_reset(machine.z80);
    }
};

TEST_F(Z80Side, MemoryMapDecoding)
{
    bus.z80_ram[0] = 0x42;
    EXPECT_EQ(z80_mem_read(bus, 0x2000), 0x42); // the 8 KB mirror
    EXPECT_EQ(z80_mem_read(bus, 0x7F11), 0xFF);
    EXPECT_EQ(z80_mem_read(bus, 0x6000), 0xFF);
    rom_image[0] = 0xA5;
    rom_image[1] = 0x5A;
    EXPECT_EQ(z80_mem_read(bus, 0x8000), 0xA5); // bank 0: image byte $000000
    EXPECT_EQ(z80_mem_read(bus, 0x8001), 0x5A);
    z80_mem_write(bus, 0x7F00, 0x12); // VDP ports from the Z80: dropped
    z80_mem_write(bus, 0x6100, 0x12); // unmapped
    EXPECT_EQ(audio_queue_count(), 0u);
    EXPECT_EQ(bus.z80_bank, 0u);
}

TEST_F(Z80Side, BankRegisterShiftsInNineBits)
{
    const int bits[9] = {0, 0, 0, 0, 0, 0, 1, 0, 1};
    for (int b : bits)
        z80_mem_write(bus, 0x6000, static_cast<uint8_t>(b));
    EXPECT_EQ(bus.z80_bank, 0x140u);
    EXPECT_EQ(z80_mem_read(bus, 0x8000), 0x42 * 0 + bus.z80_ram[0]); // $A00000: Z80 RAM itself
    bus.z80_ram[5] = 0x99;
    EXPECT_EQ(z80_mem_read(bus, 0x8005), 0x99);
    z80_mem_write(bus, 0x8006, 0x77); // a write through the window reaches the 68000 map
    EXPECT_EQ(bus.z80_ram[6], 0x77);
}

TEST_F(Z80Side, ProgramReadsTheImageThroughTheWindowAndWritesTheSoundChips)
{
    rom_image[0x8010] = 0xC3;
    // clang-format off
    load({
        0x21, 0x00, 0x60,       // 00 LD HL,$6000
        0x36, 0x01,             // 03 LD (HL),1       bank bit 0 = 1: window at $008000
        0x36, 0x00, 0x36, 0x00, 0x36, 0x00, 0x36, 0x00,
        0x36, 0x00, 0x36, 0x00, 0x36, 0x00, 0x36, 0x00, // 05 LD (HL),0 x8
        0x3A, 0x10, 0x80,       // 15 LD A,($8010)
        0x32, 0x00, 0x10,       // 18 LD ($1000),A
        0x3E, 0x2A,             // 1B LD A,$2A
        0x32, 0x00, 0x40,       // 1D LD ($4000),A    YM port 0
        0x3E, 0x80,             // 20 LD A,$80
        0x32, 0x01, 0x40,       // 22 LD ($4001),A    YM port 1
        0x3E, 0x9F,             // 25 LD A,$9F
        0x32, 0x11, 0x7F,       // 27 LD ($7F11),A    PSG
        0x01, 0x11, 0x7F,       // 2A LD BC,$7F11
        0x3E, 0x55,             // 2D LD A,$55
        0xED, 0x79,             // 2F OUT (C),A       PSG through (B << 8) | C
        0x76,                   // 31 HALT
    });
    // clang-format on
    sched_line_start_master = 3 * 3420; // line 3
    machine.bus.z80_reset_line = 1;
    uint32_t ran = z80_run(machine.z80, 400);
    EXPECT_GE(ran, 400u);
    EXPECT_EQ(bus.z80_bank, 1u);
    EXPECT_EQ(bus.z80_ram[0x1000], 0xC3);
    ASSERT_EQ(audio_queue_count(), 4u);
    struct Expect {
        uint32_t z80_cycles_before;
        uint8_t port, value;
    } expect[] = {{133, 0, 0x2A}, {153, 1, 0x80}, {173, AUDIO_PORT_PSG, 0x9F}, {203, AUDIO_PORT_PSG, 0x55}};
    for (int i = 0; i < 4; ++i) {
        const AudioWrite& e = audio_queue.entries[i];
        EXPECT_EQ(e.time, 3 * 3420 + 15 * expect[i].z80_cycles_before) << i;
        EXPECT_EQ(e.port, expect[i].port) << i;
        EXPECT_EQ(e.value, expect[i].value) << i;
    }
    EXPECT_EQ(bus.ym_latch[0], 0x2A);
    EXPECT_EQ(machine.z80.halted, 1);
    EXPECT_EQ(machine.z80.pc & 0xFFFE, 0x0030 & 0xFFFE);
}

TEST_F(Z80Side, RecordMirrorsTheCoreBothWays)
{
    load({0x3E, 0x12, 0x06, 0x34, 0x76}); // LD A,$12; LD B,$34; HALT
    z80_run(machine.z80, 40);
    EXPECT_EQ(machine.z80.af >> 8, 0x12);
    EXPECT_EQ(machine.z80.bc >> 8, 0x34);
    EXPECT_EQ(machine.z80.halted, 1);
    // A record changed from outside (as a snapshot load does) is what the core runs next.
    Z80State saved = machine.z80;
    machine.z80.pc = 0x0002; // back to LD B,$34 with B cleared
    machine.z80.bc = 0;
    machine.z80.halted = 0;
    z80_run(machine.z80, 4);
    EXPECT_EQ(machine.z80.bc >> 8, 0x34);
    // Restoring a halted record keeps the core halted.
    machine.z80 = saved;
    z80_run(machine.z80, 20);
    EXPECT_EQ(machine.z80.halted, 1);
    EXPECT_EQ(machine.z80.pc, saved.pc);
}

// A state loaded that differs from the running one in a single register reaches the core: the
// run after the load goes on from the loaded value (the record after the run is the core's).
// The state is the one the last run left, so that nothing else differs (a HALT counts R on).
TEST_F(Z80Side, LoadedStateDifferingInOneRegisterReachesTheCore)
{
    load({0x76}); // HALT at $0000
    bus.z80_ram[0x10] = 0x76; // and at $0010
    Z80State& z = machine.z80;
    z.af = 0x12D5, z.bc = 0x2345, z.de = 0x3456, z.hl = 0x4567;
    z.af2 = 0x5678, z.bc2 = 0x6789, z.de2 = 0x789A, z.hl2 = 0x89AB;
    z.ix = 0x9ABC, z.iy = 0xABCD, z.sp = 0xBCDE, z.i = 0x21, z.r = 0x05, z.r7 = 0x80, z.im = 1;
    z.iff1 = z.iff2 = 1;
    constexpr uint32_t LINE = 228;
    z80_run(z, LINE);
    ASSERT_EQ(z.halted, 1);
    std::vector<uint8_t> base(MACHINE_SECTION_SIZE);
    ASSERT_EQ(machine_snapshot_save(base.data(), base.size()), MACHINE_SECTION_SIZE);

    // A halted flag alone, at a HALT, runs the same either way: no case for it.
    const struct {
        const char* name;
        void (*change)(Z80State&);
    } cases[] = {
        {"A", [](Z80State& s) { s.af ^= 0xA500; }},
        {"F", [](Z80State& s) { s.af ^= 0x00FF; }},
        {"B", [](Z80State& s) { s.bc ^= 0x0100; }},
        {"C", [](Z80State& s) { s.bc ^= 0x0001; }},
        {"D", [](Z80State& s) { s.de ^= 0x8000; }},
        {"E", [](Z80State& s) { s.de ^= 0x0080; }},
        {"H", [](Z80State& s) { s.hl ^= 0x1000; }},
        {"L", [](Z80State& s) { s.hl ^= 0x0010; }},
        {"AF'", [](Z80State& s) { s.af2 ^= 0x0101; }},
        {"BC'", [](Z80State& s) { s.bc2 ^= 0x0202; }},
        {"DE'", [](Z80State& s) { s.de2 ^= 0x0404; }},
        {"HL'", [](Z80State& s) { s.hl2 ^= 0x0808; }},
        {"IX", [](Z80State& s) { s.ix ^= 0x1010; }},
        {"IY", [](Z80State& s) { s.iy ^= 0x2020; }},
        {"PC", [](Z80State& s) { s.pc = 0x0010; }},
        {"SP", [](Z80State& s) { s.sp ^= 0x4040; }},
        {"I", [](Z80State& s) { s.i ^= 0x80; }},
        {"R", [](Z80State& s) { s.r ^= 0x40; }},
        {"R bit 7", [](Z80State& s) { s.r7 ^= 0x80; }},
        {"IM", [](Z80State& s) { s.im = 2; }},
        {"IFF1", [](Z80State& s) { s.iff1 = 0; }},
        {"IFF2", [](Z80State& s) { s.iff2 = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(machine_snapshot_load(base.data(), base.size()));
        z80_run(z, LINE); // the core agrees with the record again
        std::vector<uint8_t> changed(MACHINE_SECTION_SIZE);
        ASSERT_EQ(machine_snapshot_save(changed.data(), changed.size()), MACHINE_SECTION_SIZE);
        Z80State loaded;
        std::memcpy(&loaded, changed.data() + offsetof(MachineState, z80), sizeof loaded);
        c.change(loaded);
        std::memcpy(changed.data() + offsetof(MachineState, z80), &loaded, sizeof loaded);
        ASSERT_TRUE(machine_snapshot_load(changed.data(), changed.size()));

        const uint32_t ran = z80_run(z, LINE);
        ASSERT_EQ(ran % 4, 0u);
        EXPECT_EQ(z.af, loaded.af);
        EXPECT_EQ(z.bc, loaded.bc);
        EXPECT_EQ(z.de, loaded.de);
        EXPECT_EQ(z.hl, loaded.hl);
        EXPECT_EQ(z.af2, loaded.af2);
        EXPECT_EQ(z.bc2, loaded.bc2);
        EXPECT_EQ(z.de2, loaded.de2);
        EXPECT_EQ(z.hl2, loaded.hl2);
        EXPECT_EQ(z.ix, loaded.ix);
        EXPECT_EQ(z.iy, loaded.iy);
        EXPECT_EQ(z.pc, loaded.pc);
        EXPECT_EQ(z.sp, loaded.sp);
        EXPECT_EQ(z.i, loaded.i);
        EXPECT_EQ(z.r, static_cast<uint8_t>(loaded.r + ran / 4)); // one HALT fetch each 4 cycles
        EXPECT_EQ(z.r7, loaded.r7);
        EXPECT_EQ(z.im, loaded.im);
        EXPECT_EQ(z.iff1, loaded.iff1);
        EXPECT_EQ(z.iff2, loaded.iff2);
        EXPECT_EQ(z.halted, 1);
    }
}

// A halted Z80 fetches the HALT again every 4 cycles and counts R on each time; a run of n
// cycles takes ceil(n / 4) such steps, in one run or in several.
TEST_F(Z80Side, HaltedCoreCountsFourCycleStepsAndR)
{
    load({0x76}); // HALT
    machine.bus.z80_reset_line = 1;
    EXPECT_EQ(z80_run(machine.z80, 4), 4u);
    ASSERT_EQ(machine.z80.halted, 1);
    const uint8_t r0 = machine.z80.r, r7 = machine.z80.r7;
    const uint32_t cycles0 = machine.z80.cycles;
    const struct {
        uint32_t cycles, ran;
    } runs[] = {{1, 4}, {401, 404}, {228, 228}, {1000, 1000}, {3, 4}};
    uint32_t steps = 0, total = 0;
    for (const auto& run : runs) {
        EXPECT_EQ(z80_run(machine.z80, run.cycles), run.ran) << run.cycles;
        steps += run.ran / 4;
        total += run.ran;
        EXPECT_EQ(machine.z80.r, static_cast<uint8_t>(r0 + steps)) << run.cycles;
    }
    EXPECT_EQ(machine.z80.r7, r7);
    EXPECT_EQ(machine.z80.halted, 1);
    EXPECT_EQ(machine.z80.pc, 0x0000);
    EXPECT_EQ(machine.z80.cycles, cycles0 + total);
}

TEST_F(Z80Side, PartialResetKeepsTheOtherRegisters)
{
    load({0x3E, 0x12, 0xED, 0x56, 0xFB, 0x76}); // LD A,$12; IM 1; EI; HALT
    z80_run(machine.z80, 40);
    EXPECT_EQ(machine.z80.im, 1);
    EXPECT_EQ(machine.z80.iff1, 1);
    z80_core_reset(machine.z80);
    EXPECT_EQ(machine.z80.pc, 0);
    EXPECT_EQ(machine.z80.im, 0);
    EXPECT_EQ(machine.z80.iff1, 0);
    EXPECT_EQ(machine.z80.af >> 8, 0x12);
    bus.z80_ram[0] = 0x76; // HALT at 0 now
    z80_run(machine.z80, 4);
    EXPECT_EQ(machine.z80.af >> 8, 0x12);
    EXPECT_EQ(machine.z80.halted, 1);
}

TEST_F(Z80Side, InterruptIsTakenInModeOne)
{
    bus.z80_ram[0x38] = 0x3C; // INC A
    bus.z80_ram[0x39] = 0x76; // HALT
    load({0xED, 0x56, 0xFB, 0x76}); // IM 1; EI; HALT
    bus.z80_ram[0x38] = 0x3C;
    bus.z80_ram[0x39] = 0x76;
    z80_run(machine.z80, 30);
    uint8_t a = machine.z80.af >> 8;
    z80_set_irq(machine.z80, true);
    z80_run(machine.z80, 40);
    EXPECT_EQ(machine.z80.int_line, 0);
    EXPECT_EQ(static_cast<uint8_t>(machine.z80.af >> 8), static_cast<uint8_t>(a + 1));
    EXPECT_EQ(machine.z80.iff1, 0);
}

TEST_F(Z80Side, DmaReaderGoesThroughThe68000Bus)
{
    rom_image[0x2000] = 0xBE;
    rom_image[0x2001] = 0xEF;
    EXPECT_EQ(machine.dma_read16(nullptr, 0x2000), 0xBEEF);
    work_ram[0x10] = 0x12;
    EXPECT_EQ(machine.dma_read16(nullptr, 0xFF0010) >> 8, 0x12);
}

} // namespace
