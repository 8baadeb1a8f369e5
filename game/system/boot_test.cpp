#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "game/kit/layout.h"

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"
#include "runtime/bus/bus.h"
#include "runtime/machine/machine_state.h"

namespace {

uint8_t driver_byte(uint32_t address) { return static_cast<uint8_t>(address * 7 + (address >> 8) + 1); }

// A synthetic image: the reset set-up table, the VDP register table, the sound driver's
// pieces and the opening's Z80 program.
void build_image(RomBuilder& rom)
{
    ASSERT_TRUE(rom.words(0x0002B2, {0x8000, 0x3FFF, 0x0100}));
    ASSERT_TRUE(rom.longs(0x0002B8, {0xA00000, 0xA11100, 0xA11200, 0xC00000, 0xC00004}));
    ASSERT_TRUE(rom.bytes(0x0002CC, {0x04, 0x14, 0x30, 0x3C, 0x07, 0x6C, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
                                     0x81, 0x37, 0x00, 0x02, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x80}));
    ASSERT_TRUE(rom.be32(0x0002E4, 0x40000000));
    ASSERT_TRUE(rom.pattern(0x0002E8, 38, [](uint32_t i) { return 0xA0 + i; }));
    ASSERT_TRUE(rom.longs(0x00030E, {0x81048F02, 0xC0000000, 0x40000010}));
    ASSERT_TRUE(rom.bytes(0x00031A, {0x9F, 0xBF, 0xDF, 0xFF}));
    ASSERT_TRUE(rom.pattern(0x000534, 13, [](uint32_t i) { return 0x30 + i; }));
    ASSERT_TRUE(rom.pattern(0x000542, 4, [](uint32_t i) { return 0x40 + i; }));
    ASSERT_TRUE(rom.words(0x005016, {0x8004, 0x8174, 0x8230, 0x833C, 0x8407, 0x856C, 0x8600, 0x8700, 0x8800,
                                     0x8900, 0x8AFF, 0x8B00, 0x8C81, 0x8D37, 0x8E00, 0x8F02, 0x9001, 0x9100,
                                     0x9200}));
    ASSERT_TRUE(rom.pattern(0x0C3E78, 0x0C57A4 - 0x0C3E78 + 353, [](uint32_t i) { return driver_byte(0x0C3E78 + i); }));
}

struct Boot : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        build_image(bench.rom());
        if (HasFatalFailure())
            return;
        bench.record_calls(0x0FA006);
        bench.continuation(0x00054A);
    }
    void expect_sound_driver()
    {
        for (uint32_t z = 0; z < 0x2000; ++z) {
            uint8_t want = 0;
            if (z <= 0x1114)
                want = driver_byte(0x0C3E78 + z);
            else if (z >= 0x1200 && z <= 0x1A18)
                want = driver_byte(0x0C4F8C + (z - 0x1200));
            else if (z >= 0x1C00 && z <= 0x1C0C)
                want = static_cast<uint8_t>(0x30 + (z - 0x1C00));
            ASSERT_EQ(bench.z80_ram(z), want) << std::hex << z;
        }
    }
};

TEST_F(Boot, ColdStartSetsTheConsoleUpAndLeavesForTheOpening)
{
    bench.ram_fill(0xFF0000, 0x10000, 0x5A);
    for (auto& w : machine.vdp.vsram)
        w = 0x0123;
    for (auto& c : machine.vdp.cram)
        c = 0x0EEE;
    m68k_regs.sr = 0x2700;
    bench.call(0x000224);
    ASSERT_EQ(bench.continued(), std::vector<std::string>{"continued at $00054A"});
    EXPECT_EQ(bench.calls(0x0FA006), 1);
    for (uint32_t a = 0xFF0000; a < 0xFFFEF0; ++a) {
        if (a != 0xFF0032 && a != 0xFF0033) {
            ASSERT_EQ(bench.peek8(a), 0) << std::hex << a;
        }
    }
    for (uint32_t a = 0xFFFF00; a <= 0xFFFFFF; ++a)
        ASSERT_EQ(bench.peek8(a), 0) << std::hex << a;
    EXPECT_EQ(bench.peek16(0xFF0032), 0x8C81);
    EXPECT_EQ(m68k_regs.usp, 0u);
    EXPECT_EQ(m68k_regs.sr & 0x0700, 0x0700);
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ(bench.cram(i), 0);
    for (unsigned i = 0; i < 40; ++i)
        EXPECT_EQ(bench.vsram(i), 0) << i;
    EXPECT_EQ(bench.psg_writes(), (std::vector<uint8_t>{0x9F, 0xBF, 0xDF, 0xFF}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(machine.bus.port_ctrl[i], 0x40);
    expect_sound_driver();
    EXPECT_EQ(machine.bus.z80_busreq, 0);
    EXPECT_EQ(machine.bus.z80_reset_line, 1);
    EXPECT_EQ(bench.vdp_reg(1), 0x74);
    EXPECT_EQ(bench.vdp_reg(12), 0x81);
}

TEST_F(Boot, WarmStartSkipsTheSetUpAndKeepsTheTopOfWorkRam)
{
    bench.call(0x000224); // cold: pad_init leaves $40 in the control registers
    bench.ram_fill(0xFF0000, 0x10000, 0xA5);
    m68k_regs.d[3] = 0x13572468;
    m68k_regs.usp = 0x00C0FFEE;
    uint64_t psg_before = bench.psg_writes().size();
    bench.call(0x000224);
    EXPECT_EQ(bench.continued().size(), 2u);
    EXPECT_EQ(m68k_regs.d[3], 0x13572468u);
    EXPECT_EQ(m68k_regs.usp, 0x00C0FFEEu);
    EXPECT_EQ(bench.psg_writes().size(), psg_before);
    EXPECT_EQ(bench.peek32(0xFFF1FC), 0u);
    EXPECT_EQ(bench.peek8(0xFF0000), 0);
    EXPECT_EQ(bench.peek8(0xFFF200), 0xA5);
    EXPECT_EQ(bench.peek8(0xFFFFFF), 0xA5);
}

TEST_F(Boot, VdpSetupLoadsTheTableAndClearsCramAndVram)
{
    for (auto& b : machine.vdp.vram)
        b = 0x77;
    for (auto& c : machine.vdp.cram)
        c = 0x0EEE;
    m68k_regs.d[1] = 0x11111111;
    m68k_regs.d[6] = 0x66660000 | 0x1234;
    m68k_regs.a[3] = 0x33333333;
    uint64_t accesses = bench.bus_accesses();
    ASSERT_TRUE(bench.call(0x004FC0));
    // the pushed return address, 19 table reads and 19 control writes, 2 control longs,
    // 64 + 32,768 data words, 1 RAM word
    EXPECT_EQ(bench.bus_accesses() - accesses, 1u + 19 * 2 + 2 + 64 + 32768 + 1);
    EXPECT_EQ(bench.vdp_reg(15), 2);
    EXPECT_EQ(bench.vdp_reg(13), 0x37);
    for (uint32_t a = 0; a < 0x10000; ++a)
        ASSERT_EQ(bench.vram(a), 0) << a;
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ(bench.cram(i), 0);
    EXPECT_EQ(machine.vdp.address, 0) << "the VRAM address wrapped back to 0";
    EXPECT_EQ(bench.peek16(0xFF0032), 0x8C81);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_EQ(m68k_regs.d[6], 0x66660000u);
    EXPECT_EQ(m68k_regs.d[7], 0x0000FFFFu);
    EXPECT_EQ(m68k_regs.a[0], 0xC00004u);
    EXPECT_EQ(m68k_regs.a[1], 0xC00000u);
    EXPECT_EQ(m68k_regs.a[2], 0x00503Cu);
    EXPECT_EQ(m68k_regs.a[5], 0xC00000u);
    EXPECT_EQ(m68k_regs.d[1], 0x11111111u);
    EXPECT_EQ(m68k_regs.a[3], 0x33333333u);
}

TEST_F(Boot, VramClearWritesExactly32768Words)
{
    machine.vdp.regs[15] = 2;
    for (auto& b : machine.vdp.vram)
        b = 0x77;
    m68k_regs.d[6] = 0xAAAA5555;
    m68k_regs.d[7] = 0xBBBB0000;
    m68k_regs.d[0] = 0x12345678;
    uint64_t accesses = bench.bus_accesses();
    ASSERT_TRUE(bench.call(0x005052));
    EXPECT_EQ(bench.bus_accesses() - accesses, 1u + 1 + 32768); // return address, control long, data words
    for (uint32_t a = 0; a < 0x10000; ++a)
        ASSERT_EQ(bench.vram(a), 0) << a;
    EXPECT_EQ(m68k_regs.d[6], 0xAAAA0000u);
    EXPECT_EQ(m68k_regs.d[7], 0xBBBBFFFFu);
    EXPECT_EQ(m68k_regs.d[0], 0x12345678u);
    EXPECT_EQ(m68k_regs.a[5], 0xC00000u);
}

TEST_F(Boot, SoundDriverFillsZ80RamAndRestartsTheZ80)
{
    for (auto& b : machine.bus.z80_ram)
        b = 0xEE;
    m68k_regs.d[0] = 0x12345678;
    m68k_regs.d[3] = 0x33333333;
    ASSERT_TRUE(bench.call(0x0003F2));
    expect_sound_driver();
    EXPECT_EQ(bench.z80_ram(0x1114), bench.z80_ram(0x1200));
    EXPECT_EQ(bench.z80_ram(0x1A18), driver_byte(0x0C57A4));
    EXPECT_EQ(bench.z80_ram(0x1FFF), 0);
    EXPECT_EQ(m68k_regs.d[0], 0x0000FFFFu);
    EXPECT_EQ(m68k_regs.a[1], 0x000541u);
    EXPECT_EQ(m68k_regs.a[2], 0xA01C0Du);
    EXPECT_EQ(m68k_regs.d[3], 0x33333333u);
    EXPECT_EQ(machine.bus.z80_busreq, 0);
    EXPECT_EQ(machine.bus.z80_reset_line, 1);
}

TEST_F(Boot, OpeningDriverReplacesOnlyItsBytes)
{
    for (auto& b : machine.bus.z80_ram)
        b = 0xEE;
    ASSERT_TRUE(bench.call(0x000478));
    for (uint32_t z = 0; z < 0x2000; ++z) {
        uint8_t want = 0xEE;
        if (z <= 0x160)
            want = driver_byte(0x0C57A4 + z);
        else if (z >= 0x1FF8 && z <= 0x1FFB)
            want = static_cast<uint8_t>(0x40 + (z - 0x1FF8));
        ASSERT_EQ(bench.z80_ram(z), want) << std::hex << z;
    }
    EXPECT_EQ(machine.bus.z80_busreq, 0);
    EXPECT_EQ(machine.bus.z80_reset_line, 1);
}

TEST_F(Boot, Command83EveryNinetyCalls)
{
    struct Case {
        uint8_t start;
        int first_post; // call number (1-based) of the first command
    } cases[] = {{1, 1}, {2, 2}, {0, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.start));
        bench.ram8(0xFF015A, c.start);
        std::vector<int> posts;
        for (int call = 1; call <= c.first_post + 180; ++call) {
            machine.bus.z80_ram[0x1FFF] = 0;
            m68k_regs.sr = 0x2000;
            m68k_regs.d[0] = 0xD0D0D0D0;
            ASSERT_TRUE(bench.call(0x002918));
            ASSERT_EQ(m68k_regs.d[0], 0xD0D0D0D0u);
            if (bench.z80_ram(0x1FFF) == 0x83) {
                posts.push_back(call);
                EXPECT_EQ(m68k_regs.sr & 0xFF00, 0x2300);
                EXPECT_EQ(bench.peek8(0xFF015A), 90);
            } else {
                EXPECT_EQ(m68k_regs.sr & 0xFF00, 0x2000);
            }
        }
        EXPECT_EQ(posts, (std::vector<int>{c.first_post, c.first_post + 90, c.first_post + 180}));
        EXPECT_EQ(machine.bus.z80_busreq, 0);
    }
}

TEST_F(Boot, SoftRestartSetsUpForTheTitle)
{
    bench.continuation(0x005EAA);
    bench.ram8(0xFF0100, 1);
    bench.ram8(0xFF0110, 6);
    bench.ram_fill(0xFF0300, 0x100, 0x3C);
    for (auto& w : machine.vdp.vsram)
        w = 0x0155;
    for (auto& b : machine.vdp.vram)
        b = 0x99;
    m68k_regs.a[7] = 0xFFFFFE40;
    m68k_regs.sr = 0x2000;
    bench.call(0x000382);
    ASSERT_EQ(bench.continued(), std::vector<std::string>{"continued at $005EAA"});
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    EXPECT_EQ(m68k_regs.sr & 0xFF00, 0x2300);
    EXPECT_EQ(bench.peek8(0xFF0100), 0);
    EXPECT_EQ(bench.peek8(0xFF0110), 1);
    for (uint32_t a = 0xFF0300; a < 0xFF0400; ++a)
        ASSERT_EQ(bench.peek8(a), 0) << std::hex << a;
    EXPECT_EQ(m68k_regs.a[0], 0xFF0400u);
    EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(bench.vsram(0), 0);
    EXPECT_EQ(bench.vsram(1), 0);
    EXPECT_EQ(bench.vsram(2), 0x0155) << "only the two plane scroll words are cleared";
    for (uint32_t a = 0; a < 0x10000; ++a)
        ASSERT_EQ(bench.vram(a), 0) << a;
    EXPECT_EQ(bench.vdp_reg(1), 0x74);
    EXPECT_EQ(bench.peek16(0xFF0140), 0xFF00);
    EXPECT_EQ(bench.peek16(0xFF0142), 0xFF00);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(machine.bus.port_ctrl[i], 0x40);
    expect_sound_driver();
}

TEST_F(Boot, ExceptionTrapKeepsFramesGoing)
{
    bench.vblank_stand_in();
    bench.start(0x000200);
    m68k_regs.sr = 0x2000;
    machine.vdp.regs[1] = 0x64;
    uint32_t before = run_cycles;
    bench.run_frames(3);
    EXPECT_EQ(bench.frames_run(), 3);
    EXPECT_GT(run_cycles - before, 3u * 100000);
    EXPECT_EQ(bench.vblanks(), 3);
}



// The reset from its entry to the jump to the opening, cold and warm: the set-up up to its
// table at $0002B2, step 19 right after the table, and the calls at their sites; the soft
// restart's calls and its jump; the loaders, the VDP and VRAM set-up, the pad-state reset and
// the opening's command sender each laid out from their entries (the span after the soft
// restart's JMP, $0003F0-$0003F1, holds nothing its steps name).
TEST_F(Boot, LayoutsFitTheRoutinesAddresses)
{
    bench.continuation(0x005EAA);
    struct Case {
        uint32_t entry, end;
        std::vector<std::pair<uint32_t, uint32_t>> data;
        int runs;
        std::vector<std::pair<uint32_t, uint32_t>> calls; // site, return address
    } cases[] = {
        // the maker's mark write ($00024C-$000251) never runs here: the version register's low
        // bits are 0
        {0x000224, 0x000382, {{0x00024C, 0x000252}, {0x0002B2, 0x00031E}}, 2,
         {{0x000352, 0x000356}, {0x00036A, 0x00036E}, {0x00036E, 0x000372}, {0x000372, 0x000378}}},
        {0x000382, 0x0003F0, {}, 1,
         {{0x00039A, 0x00039E}, {0x0003B2, 0x0003B6}, {0x0003B6, 0x0003BA}, {0x0003BA, 0x0003BE}, {0x0003DA, 0x0003DE}}},
        {0x005AE2, 0x005AF4, {}, 1, {}},
        {0x002918, 0x002954, {}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry);
        kit::LayoutRecorder layout(c.entry);
        for (int run = 0; run < c.runs; ++run) {
            bench.ram8(0xFF015A, static_cast<uint8_t>(run == 0 ? 1 : 5));
            layout.restart(c.entry);
            bench.call(c.entry);
        }
        EXPECT_EQ(layout.errors(), "");
        EXPECT_EQ(layout.tiles(c.entry, c.end, c.data), "");
        std::vector<std::pair<uint32_t, uint32_t>> calls;
        for (const kit::LayoutCall& k : layout.calls_from(c.entry, c.end))
            if (std::find(calls.begin(), calls.end(), std::make_pair(k.site, k.return_address)) == calls.end())
                calls.push_back({k.site, k.return_address});
        EXPECT_EQ(calls, c.calls);
    }
}

// The Z80 loaders', the VDP set-up's and the VRAM clear's own layouts: their steps in the
// plainest forms end short of the next entries ($0003F2 at $000474 of $000478, $004FC0 at
// $00500C of its register table at $005016), so only the layout itself is checked.
TEST_F(Boot, LoaderLayouts)
{
    for (uint32_t entry : {0x0003F2u, 0x000478u, 0x004FC0u, 0x005052u}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        kit::LayoutRecorder layout(entry);
        ASSERT_TRUE(bench.call(entry));
        EXPECT_EQ(layout.errors(), "");
    }
}

} // namespace
