#include "runtime/bus/bus.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"

namespace {

struct Bus : ::testing::Test {
    BusState& bus = machine.bus;
    void SetUp() override
    {
        std::memset(rom_image, 0, ROM_IMAGE_SIZE);
        m68k_state_reset();
        machine_reset();
        sched = SchedulerState{};
        audio_queue_restart_run();
        machine_frame_counter = 0;
    }
    void set_header(const char* tag, uint32_t start, uint32_t end)
    {
        std::memcpy(rom_image + 0x1B0, tag, 2);
        for (int i = 0; i < 4; ++i) {
            rom_image[0x1B4 + i] = static_cast<uint8_t>(start >> (24 - 8 * i));
            rom_image[0x1B8 + i] = static_cast<uint8_t>(end >> (24 - 8 * i));
        }
        bus_setup_sram_window(bus, rom_image, ROM_IMAGE_SIZE);
    }
};

TEST_F(Bus, WordReadsAcrossTheMemoryMap)
{
    rom_image[0x1000] = 0x12;
    rom_image[0x1001] = 0x34;
    rom_image[0x3FFFFF] = 0xAB;
    work_ram[0x2000] = 0x56;
    work_ram[0x2001] = 0x78;
    work_ram[0xFFFF] = 0x9A;
    work_ram[0x0000] = 0xBC;
    bus.z80_ram[0x0000] = 0x01;
    bus.z80_ram[0x1FFF] = 0xEE;
    struct Case {
        uint32_t address;
        uint16_t expect;
    } cases[] = {
        {0x001000, 0x1234}, {0x001001, 0x3400}, // odd address reads the pair
        {0x3FFFFF, 0xAB00},                     // last image byte: no read past the array
        {0x400000, 0xFFFF}, {0x9FFFFE, 0xFFFF}, // unmapped
        {0xFF2000, 0x5678}, {0xFFFFFF, 0x9ABC}, // work RAM wraps in itself
        {0xA01FFF, 0xEE01},                     // Z80 RAM second byte wraps in its 8 KB
        {0xA06000, 0xFFFF}, {0xA10000, 0x0080}, // version register in the low half
        {0xA10006, 0x00FF},                     // expansion port: no device
        {0xA1000E, 0x0000}, {0xA1001E, 0x0000}, // serial registers
        {0xA10020, 0xFFFF}, {0xA11100, 0x0100}, {0xA11200, 0x0000},
        {0xB00000, 0xFFFF}, {0xC00010, 0xFFFF}, {0xFE0000, 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(machine_read16(bus, c.address), c.expect) << std::hex << c.address;
}

TEST_F(Bus, WritesReachTheirRegionOrAreDropped)
{
    machine_write16(bus, 0x001000, 0xFFFF); // cartridge: dropped
    EXPECT_EQ(rom_image[0x1000], 0);
    machine_write16(bus, 0xA00100, 0xABCD); // Z80 RAM: high byte only
    EXPECT_EQ(bus.z80_ram[0x100], 0xAB);
    EXPECT_EQ(bus.z80_ram[0x101], 0);
    machine_write8(bus, 0xA00101, 0x33);
    EXPECT_EQ(bus.z80_ram[0x101], 0x33);
    machine_write16(bus, 0xA02000, 0x1234); // YM status mirror: nothing to write
    EXPECT_EQ(bus.z80_ram[0], 0);
    machine_write16(bus, 0xFFFFFF, 0x1122);
    EXPECT_EQ(work_ram[0xFFFF], 0x11);
    EXPECT_EQ(work_ram[0], 0x22);
    // Byte writes elsewhere act as word writes with the byte in both halves.
    machine_write8(bus, 0xA11100, 0x01);
    EXPECT_EQ(bus.z80_busreq, 1);
    EXPECT_EQ(machine_read16(bus, 0xA11100), 0x0000);
    machine_write16(bus, 0xA11100, 0x0000);
    EXPECT_EQ(machine_read16(bus, 0xA11100), 0x0100);
}

TEST_F(Bus, ResetLinePulsesOnlyOnAFallingEdge)
{
    machine_write16(bus, 0xA11200, 0x0000);
    machine_write16(bus, 0xA11200, 0x0000);
    EXPECT_EQ(bus.z80_reset_pulse, 0);
    machine_write16(bus, 0xA11200, 0x0100);
    EXPECT_EQ(machine_read16(bus, 0xA11200), 0x0100);
    machine_write16(bus, 0xA11200, 0x0000);
    EXPECT_EQ(bus.z80_reset_pulse, 1);
    EXPECT_EQ(bus.z80_reset_line, 0);
}

TEST_F(Bus, BatteryRamWindowFromTheHeader)
{
    struct Case {
        const char* tag;
        uint32_t start, end;
        bool present;
        uint32_t expect_start, expect_size;
        bool always;
    } cases[] = {
        {"XX", 0x200001, 0x20FFFF, false, 0, 0, false},            // no tag
        {"RA", 0x200001, 0x20FFFF, true, 0x200000, 0x10000, false}, // odd start: bit 0 cleared
        {"RA", 0x200000, 0x200000, false, 0, 0, false},            // end at the start
        {"RA", 0x200000, 0x1FFFFF, false, 0, 0, false},            // end below the start
        {"RA", 0x200000, 0x210000, false, 0, 0, false},            // larger than 64 KB
        {"RA", 0x300000, 0x3003FF, true, 0x300000, 0x400, true},    // above the image: always mapped
    };
    for (const Case& c : cases) {
        set_header(c.tag, c.start, c.end);
        EXPECT_EQ(bus.sram_present != 0, c.present) << c.start << "-" << c.end;
        if (!c.present)
            continue;
        EXPECT_EQ(bus.sram_start, c.expect_start);
        EXPECT_EQ(bus.sram_size, c.expect_size);
        EXPECT_EQ(bus.sram_always != 0, c.always);
    }
}

TEST_F(Bus, BatteryRamWindowNeedsTheEnableAndWrapsItsSecondByte)
{
    set_header("RA", 0x200001, 0x20FFFF);
    rom_image[0x200000] = 0x11;
    bus.sram[0] = 0x55;
    bus.sram[0xFFFF] = 0x66;
    EXPECT_EQ(machine_read16(bus, 0x200000), 0x1100); // disabled: the image
    machine_write8(bus, 0xA130F1, 1);
    EXPECT_EQ(machine_read16(bus, 0x200000), 0x5500);
    EXPECT_EQ(machine_read16(bus, 0x20FFFF), 0x6655); // second byte wraps within the window
    machine_write16(bus, 0x20FFFF, 0xA1B2);
    EXPECT_EQ(bus.sram[0xFFFF], 0xA1);
    EXPECT_EQ(bus.sram[0], 0xB2);
    EXPECT_EQ(machine_peek8(bus, 0x200000), 0xB2);
    machine_write16(bus, 0xA130F0, 0x0000);
    EXPECT_EQ(machine_read16(bus, 0x200000), 0x1100);
}

TEST_F(Bus, YmTimersRunOnExplicitTimes)
{
    ym_port_write(bus, 0, 0x24, 0);
    ym_port_write(bus, 1, 0xFF, 0);
    ym_port_write(bus, 0, 0x25, 0);
    ym_port_write(bus, 1, 0x03, 0); // timer A = $3FF: one step
    ym_port_write(bus, 0, 0x27, 0);
    ym_port_write(bus, 1, 0x05, 1000); // load and enable A
    EXPECT_EQ(bus.ym_a_period, 1008u);
    ym_timers_sync(bus, 2007);
    EXPECT_EQ(bus.ym_status & 1, 0);
    ym_timers_sync(bus, 2008);
    EXPECT_EQ(bus.ym_status & 1, 1);
    EXPECT_EQ(bus.ym_a_deadline, 3016u);
    // Reloading a running timer keeps its deadline; $15 clears the flag.
    ym_port_write(bus, 1, 0x15, 2500);
    EXPECT_EQ(bus.ym_status & 1, 0);
    EXPECT_EQ(bus.ym_a_deadline, 3016u);
    // Late sync: the deadline moves to the first one after now.
    ym_timers_sync(bus, 3016 + 1008 * 5 + 3);
    EXPECT_EQ(bus.ym_a_deadline, 3016u + 1008 * 6);
    // Enable bit clear: the timer runs but sets no status.
    ym_port_write(bus, 1, 0x11, 10000);
    ym_timers_sync(bus, 100000);
    EXPECT_EQ(bus.ym_status & 1, 0);
    EXPECT_EQ(bus.ym_a_running, 1);
    // Timer B: (256 - v) x 16,128.
    ym_port_write(bus, 0, 0x26, 100000);
    ym_port_write(bus, 1, 0xFE, 100000);
    ym_port_write(bus, 0, 0x27, 100000);
    ym_port_write(bus, 1, 0x0A, 100000);
    ym_timers_sync(bus, 100000 + 2 * 16128);
    EXPECT_EQ(bus.ym_status & 2, 2);
}

TEST_F(Bus, YmModeWriteClearsEachTimerFlagByItsOwnBit)
{
    // Bit 4 of $27 clears timer A's flag (status bit 0), bit 5 timer B's (status bit 1).
    const struct {
        uint8_t mode;
        uint16_t status;
    } cases[] = {
        {0x2A, 0x01}, // B's flag cleared, A's stays
        {0x15, 0x02}, // A's flag cleared, B's stays
        {0x3F, 0x00},
        {0x0F, 0x03}, // neither clear bit: both stay
    };
    for (const auto& c : cases) {
        machine_reset();
        ym_port_write(bus, 0, 0x24, 0);
        ym_port_write(bus, 1, 0xFF, 0);
        ym_port_write(bus, 0, 0x25, 0);
        ym_port_write(bus, 1, 0x03, 0); // timer A = $3FF: 1008 cycles
        ym_port_write(bus, 0, 0x26, 0);
        ym_port_write(bus, 1, 0xFF, 0); // timer B = $FF: 16,128 cycles
        ym_port_write(bus, 0, 0x27, 0);
        ym_port_write(bus, 1, 0x0F, 0); // load and enable both
        ym_timers_sync(bus, 16128);
        ASSERT_EQ(machine_peek16(bus, 0xA04000), 0x0303) << "both overflowed";
        ym_port_write(bus, 1, c.mode, 16128);
        EXPECT_EQ(machine_peek16(bus, 0xA04000), c.status * 0x0101) << std::hex << int{c.mode};
    }
}

TEST_F(Bus, YmStatusReadFromThe68000BringsTimersUpToDate)
{
    machine_write16(bus, 0xA04000, 0x2A24); // low byte goes to port 0
    EXPECT_EQ(bus.ym_latch[0], 0x24);
    machine_write8(bus, 0xA04001, 0xFF);
    machine_write8(bus, 0xA04000, 0x25);
    machine_write8(bus, 0xA04001, 0x03);
    machine_write8(bus, 0xA04000, 0x27);
    machine_write8(bus, 0xA04001, 0x05);
    EXPECT_EQ(machine_peek16(bus, 0xA04000), 0x0000);
    slice_clock = 144; // 1008 master cycles later
    EXPECT_EQ(machine_peek16(bus, 0xA04000), 0x0000) << "a peek does not run the timers";
    EXPECT_EQ(machine_read16(bus, 0xA04000), 0x0101);
    EXPECT_EQ(machine_read16(bus, 0xA02000), 0x0101);
}

TEST_F(Bus, SoundWritesFromThe68000AreQueuedWithTheirTime)
{
    slice_clock = 100;
    master_cycle_base = 5;
    machine_write8(bus, 0xA04000, 0x28);
    machine_write16(bus, 0xA04002, 0x00B4); // port 2, low byte
    machine_write8(bus, 0xC00011, 0x9F);
    machine_write16(bus, 0xC00014, 0x12BF); // anywhere in $C00010-$C00017, low byte
    machine_write8(bus, 0xC00013, 0x8E);    // byte write acts as a word: PSG too
    ASSERT_EQ(audio_queue_count(), 5u);
    const AudioWrite* e = audio_queue.entries;
    EXPECT_EQ(e[0].time, 705u);
    EXPECT_EQ(e[0].port, 0);
    EXPECT_EQ(e[0].value, 0x28);
    EXPECT_EQ(e[1].port, 2);
    EXPECT_EQ(e[1].value, 0xB4);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(e[i].port, AUDIO_PORT_PSG);
    EXPECT_EQ(e[2].value, 0x9F);
    EXPECT_EQ(e[3].value, 0xBF);
    EXPECT_EQ(e[4].value, 0x8E);
}

TEST_F(Bus, VdpPortsForwardAndDmaCostReachesTheSliceClock)
{
    machine.vdp.vint_pending = 1;
    uint16_t peeked = machine_peek16(bus, 0xC00004);
    EXPECT_EQ(machine.vdp.vint_pending, 1) << "a peek leaves the V-interrupt pending";
    EXPECT_EQ(machine_read16(bus, 0xC00004), peeked);
    EXPECT_EQ(machine.vdp.vint_pending, 0);
    // Byte writes to the control port act as word writes: a register write $8F02 sets register 15.
    machine_write16(bus, 0xC00004, 0x8F02);
    EXPECT_EQ(machine.vdp.regs[15], 2);
    // A 68000 DMA of 16 words from work RAM: its cost lands in slice_clock and, in a slice, in
    // the stall count.
    for (int i = 0; i < 32; ++i)
        work_ram[i] = static_cast<uint8_t>(i);
    machine_write16(bus, 0xC00004, 0x8114); // DMA enable, display off
    machine_write16(bus, 0xC00004, 0x9310); // length 16 words
    machine_write16(bus, 0xC00004, 0x9400);
    machine_write16(bus, 0xC00004, 0x9500); // source $FF0000 >> 1
    machine_write16(bus, 0xC00004, 0x9680);
    machine_write16(bus, 0xC00004, 0x977F);
    sched.in_slice = 1;
    slice_clock = 10;
    machine_write16(bus, 0xC00004, 0x4000); // VRAM write at 0 with DMA
    machine_write16(bus, 0xC00004, 0x0080);
    EXPECT_EQ(machine.vdp.vram[0], 0);
    EXPECT_EQ(machine.vdp.vram[31], 31);
    EXPECT_GT(slice_clock, 10u);
    EXPECT_EQ(sched.dma_stall_cycles, slice_clock - 10);
    EXPECT_EQ(vdp_dma_cost, 0u);
}

TEST_F(Bus, IoControlRegistersReadBack)
{
    machine_write8(bus, 0xA10009, 0x40);
    machine_write8(bus, 0xA1000B, 0x7F);
    machine_write8(bus, 0xA1000D, 0x01);
    machine_write8(bus, 0xA10007, 0x12); // expansion data: stored, reads $FF
    EXPECT_EQ(io_area_read(bus, 0xA10009), 0x40);
    EXPECT_EQ(io_area_read(bus, 0xA1000B), 0x7F);
    EXPECT_EQ(io_area_read(bus, 0xA1000D), 0x01);
    EXPECT_EQ(bus.port_data[2], 0x12);
    EXPECT_EQ(io_area_read(bus, 0xA10007), 0xFF);
    machine_write8(bus, 0xA10001, 0x00); // version register ignores writes
    EXPECT_EQ(io_area_read(bus, 0xA10001), 0x80);
}

// A pad port seen through its data register: writes of TH, reads of the 7 data bits.
struct PadCase {
    const char* name;
    bool six;
    uint16_t pressed;
    const char* script; // 'H' write $40, 'L' write $00, 'r' read and compare with the next expectation
    std::vector<uint8_t> reads;
};

TEST_F(Bus, PadProtocolSequences)
{
    const PadCase cases[] = {
        {"three-button idle", false, 0, "HrLr", {0x7F, 0x33}},
        {"three-button TH=1 directions B C", false, PAD_UP | PAD_RIGHT | PAD_C, "Hr", {0x40 | 0x16}},
        {"three-button TH=0 A Start, bits 2-3 are 0", false, PAD_A | PAD_START | PAD_DOWN | PAD_LEFT, "Lr", {0x01}},
        {"three-button ignores extra edges", false, PAD_X, "HLHLHLHr", {0x7F}},
        {"six-button third edge then TH=1: XYZ Mode", true, PAD_X | PAD_MODE | PAD_B, "HLHLHLHr",
         {0x40 | 0x20 | 0x03}},
        {"six-button third edge TH=0: bits 0-3 zero", true, PAD_A, "HLHLHLr", {0x20}},
        {"six-button fourth edge TH=0: bits 0-3 one", true, PAD_START, "HLHLHLHLr", {0x1F}},
        {"six-button two edges behaves as three-button", true, PAD_UP, "HLHLHr", {0x7E}},
    };
    for (const PadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Start of a frame, as the frame tick leaves the port (data register $00).
        bus.port_data[0] = 0;
        bus.pad_word[0] = c.pressed;
        bus.six_button[0] = c.six ? 1 : 0;
        bus.th_count[0] = 0;
        bus.th_latch[0] = bus.port_data[0] & 0x40;
        size_t next = 0;
        for (const char* s = c.script; *s; ++s) {
            if (*s == 'H')
                machine_write8(bus, 0xA10003, 0x40);
            else if (*s == 'L')
                machine_write8(bus, 0xA10003, 0x00);
            else {
                ASSERT_LT(next, c.reads.size());
                EXPECT_EQ(machine_read16(bus, 0xA10002) & 0xFF, c.reads[next]) << "read " << next;
                ++next;
            }
        }
    }
}

TEST_F(Bus, SixButtonEdgeCountSaturates)
{
    bus.six_button[0] = 1;
    for (int i = 0; i < 300; ++i) {
        machine_write8(bus, 0xA10003, 0x40);
        machine_write8(bus, 0xA10003, 0x00);
    }
    EXPECT_EQ(bus.th_count[0], 255);
}

} // namespace
