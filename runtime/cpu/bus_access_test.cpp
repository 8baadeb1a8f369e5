#include "runtime/cpu/bus_access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/cpu/glue.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_state.h"
#include "runtime/testing/machine_bench.h"

namespace {

constexpr uint32_t ROUTINE = 0x001000;

struct BusAccess : ::testing::Test {
    void SetUp() override
    {
        bench_reset();
    }
    // Runs `routine` on the game fiber from its start; returns after its first yield.
    static void start_on_game_fiber(NativeRoutine routine)
    {
        dispatch_install(ROUTINE, routine);
        testing::internal::CaptureStderr();
        glue_restart_game_fiber(ROUTINE);
        testing::internal::GetCapturedStderr();
        glue_run_game_slice();
    }
};

// A battery RAM window over [start, end], mapped when enabled or, with `always`, at once.
void map_battery_window(uint32_t start, uint32_t end, uint8_t always)
{
    BusState& bus = machine.bus;
    bus.sram_present = 1;
    bus.sram_always = always;
    bus.sram_start = start;
    bus.sram_end = end;
    bus.sram_size = end - start + 1;
}

int progress = 0;

// Gives the slice back once the routine has nothing more to do.
[[noreturn]] void done(int step)
{
    progress = step;
    for (;;)
        glue_yield_to_scheduler(YIELD_PARKED);
}

TEST_F(BusAccess, LongAccessesAreTwoWordsHighFirst)
{
    m68k_write32(0xFF0000, 0x11223344);
    EXPECT_EQ(work_ram[0], 0x11);
    EXPECT_EQ(work_ram[3], 0x44);
    EXPECT_EQ(m68k_read16(0xFF0000), 0x1122);
    EXPECT_EQ(m68k_read16(0xFF0002), 0x3344);
    EXPECT_EQ(m68k_read32(0xFF0000), 0x11223344u);
    // Addresses wrap at 24 bits.
    EXPECT_EQ(m68k_read32(0x7FFF0000), 0x11223344u);
    EXPECT_EQ(m68k_read8(0xFF0001), 0x22);
    m68k_write8(0xFFFFFFFF, 0x9A);
    EXPECT_EQ(work_ram[0xFFFF], 0x9A);
}

TEST_F(BusAccess, WorkRamEdgesOddAddressesAndABatteryWindowOverRam)
{
    for (uint32_t i = 0; i < 0x10000; ++i)
        work_ram[i] = static_cast<uint8_t>(i * 7 + 1);
    rom_image[0] = 0x5A;
    rom_image[1] = 0xA5;
    const auto ram = [](uint32_t i) { return static_cast<uint32_t>(work_ram[i & 0xFFFF]); };
    // Bytes at the address and the three after it, work RAM's last word wrapping into its first
    // byte, a long from $FFFFFE taking its low word from the cartridge at 0.
    EXPECT_EQ(m68k_read32(0xFF0001), ram(1) << 24 | ram(2) << 16 | ram(3) << 8 | ram(4));
    EXPECT_EQ(m68k_read32(0xFFFFFC), ram(0xFFFC) << 24 | ram(0xFFFD) << 16 | ram(0xFFFE) << 8 | ram(0xFFFF));
    EXPECT_EQ(m68k_read16(0xFFFFFF), ram(0xFFFF) << 8 | ram(0));
    EXPECT_EQ(m68k_read32(0xFFFFFE), ram(0xFFFE) << 24 | ram(0xFFFF) << 16 | 0x5AA5u);
    m68k_write32(0xFFFFFC, 0xA1B2C3D4);
    EXPECT_EQ(m68k_read32(0xFFFFFC), 0xA1B2C3D4u);
    m68k_write32(0xFFFFFE, 0x01020304); // the low word goes to the cartridge and is dropped
    EXPECT_EQ(work_ram[0xFFFE], 0x01);
    EXPECT_EQ(work_ram[0xFFFF], 0x02);
    EXPECT_EQ(rom_image[0], 0x5A);
    m68k_write16(0xFF0011, 0xBEEF);
    EXPECT_EQ(work_ram[0x0011], 0xBE);
    EXPECT_EQ(work_ram[0x0012], 0xEF);

    // A battery RAM window over $FF0002-$FF0005 answers reads there; writes still go to work RAM.
    BusState& bus = machine.bus;
    map_battery_window(0xFF0002, 0xFF0005, 1);
    bus.sram[0] = 0x10, bus.sram[1] = 0x20, bus.sram[2] = 0x30, bus.sram[3] = 0x40;
    EXPECT_EQ(m68k_read32(0xFF0000), ram(0) << 24 | ram(1) << 16 | 0x1020u);
    EXPECT_EQ(m68k_read32(0xFF0002), 0x10203040u);
    EXPECT_EQ(m68k_read16(0xFF0004), 0x3040u);
    EXPECT_EQ(m68k_read8(0xFF0003), 0x20);
    m68k_write32(0xFF0002, 0x99887766);
    EXPECT_EQ(work_ram[0x0002], 0x99);
    EXPECT_EQ(m68k_read32(0xFF0002), 0x10203040u);
    bus.sram_present = 0;
    EXPECT_EQ(m68k_read32(0xFF0002), 0x99887766u);
}

TEST_F(BusAccess, CartridgeAndWorkRamAreaEdgesAndABatteryWindowOverTheCartridge)
{
    for (uint32_t i = 0x3FFFF0; i < ROM_IMAGE_SIZE; ++i)
        rom_image[i] = static_cast<uint8_t>(i);
    for (uint32_t i = 0x1FFFF0; i < 0x200020; ++i)
        rom_image[i] = static_cast<uint8_t>(0x80 | i);
    work_ram[0] = 0xA0, work_ram[1] = 0xA1, work_ram[2] = 0xA2;
    work_ram[0xFFFD] = 0xFF, work_ram[0xFFFE] = 0xAE, work_ram[0xFFFF] = 0xAF;
    // The cartridge's last word has no second byte (0); past it, up to work RAM, nothing answers
    // ($FFFF) and writes are dropped.
    struct Case {
        uint32_t address;
        uint32_t byte, word, longword;
    };
    const Case cases[] = {
        {0x3FFFFC, 0xFC, 0xFCFD, 0xFCFDFEFF}, {0x3FFFFD, 0xFD, 0xFDFE, 0xFDFEFF00},
        {0x3FFFFE, 0xFE, 0xFEFF, 0xFEFFFFFF}, {0x3FFFFF, 0xFF, 0xFF00, 0xFF00FFFF},
        {0x400000, 0xFF, 0xFFFF, 0xFFFFFFFF}, {0xFEFFFE, 0xFF, 0xFFFF, 0xFFFFA0A1},
        {0xFEFFFF, 0xFF, 0xFFFF, 0xFFFFA1A2}, {0xFF0000, 0xA0, 0xA0A1, 0xA0A1A200},
        {0xFFFFFD, 0xFF, 0xFFAE, 0xFFAEAFA0}, {0xFFFFFE, 0xAE, 0xAEAF, 0xAEAF0000},
        {0xFFFFFF, 0xAF, 0xAFA0, 0xAFA00000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m68k_read8(c.address), c.byte) << std::hex << c.address;
        EXPECT_EQ(m68k_read16(c.address), c.word) << std::hex << c.address;
        EXPECT_EQ(m68k_read32(c.address), c.longword) << std::hex << c.address;
    }
    m68k_write16(0xFEFFFF, 0x1234);
    EXPECT_EQ(work_ram[0], 0xA0);
    m68k_write32(0xFEFFFE, 0x56789ABC); // the low word reaches work RAM
    EXPECT_EQ(work_ram[0], 0x9A);
    EXPECT_EQ(work_ram[1], 0xBC);
    m68k_write16(0xFFFFFE, 0x1122);
    EXPECT_EQ(work_ram[0xFFFE], 0x11);
    EXPECT_EQ(work_ram[0xFFFF], 0x22);
    m68k_write16(0xFFFFFF, 0x3344); // wraps to $FF0000
    EXPECT_EQ(work_ram[0xFFFF], 0x33);
    EXPECT_EQ(work_ram[0], 0x44);
    EXPECT_EQ(work_ram[0xFFFE], 0x11);
    m68k_write8(0xFEFFFF, 0x55); // dropped
    m68k_write8(0xFF0000, 0x66);
    EXPECT_EQ(work_ram[0xFFFF], 0x33);
    EXPECT_EQ(work_ram[0], 0x66);

    // A battery RAM window over $200000-$20000F answers once enabled; the cartridge around it
    // and under it while disabled.
    BusState& bus = machine.bus;
    map_battery_window(0x200000, 0x20000F, 0);
    for (uint32_t i = 0; i < 0x10; ++i)
        bus.sram[i] = static_cast<uint8_t>(0x10 + i);
    const auto rom = [](uint32_t a) { return static_cast<uint32_t>(rom_image[a]); };
    for (int enabled = 0; enabled < 2; ++enabled) {
        bus.sram_enabled = static_cast<uint8_t>(enabled);
        const auto at = [enabled, &rom](uint32_t a) {
            return enabled && a >= 0x200000 && a <= 0x20000F ? 0x10 + (a - 0x200000) : rom(a);
        };
        for (uint32_t a : {0x1FFFFCu, 0x1FFFFEu, 0x200000u, 0x20000Cu, 0x20000Eu, 0x200010u}) {
            EXPECT_EQ(m68k_read16(a), at(a) << 8 | at(a + 1)) << std::hex << a << " enabled " << enabled;
            EXPECT_EQ(m68k_read32(a), at(a) << 24 | at(a + 1) << 16 | at(a + 2) << 8 | at(a + 3)) << std::hex << a;
            EXPECT_EQ(m68k_read8(a), at(a)) << std::hex << a;
            EXPECT_EQ(m68k_read8(a + 1), at(a + 1)) << std::hex << a + 1;
        }
        // A word is the window's when its first byte is: both bytes from one side.
        EXPECT_EQ(m68k_read16(0x1FFFFF), rom(0x1FFFFF) << 8 | rom(0x200000));
        EXPECT_EQ(m68k_read16(0x20000F), enabled ? 0x1F10u : rom(0x20000F) << 8 | rom(0x200010));
    }
}

TEST_F(BusAccess, RingKeepsTheLast64AccessesOldestFirst)
{
    m68k_read8(0xFF0010);
    m68k_write16(0xFF0020, 1);
    m68k_read32(0xFF0030);
    EXPECT_EQ(bus_access.ring.total, 3u);
    testing::internal::CaptureStderr();
    bus_ring_dump();
    std::string three = testing::internal::GetCapturedStderr();
    EXPECT_EQ(three, "\n  Bus ring (last 3 of 3 accesses):\n    [ 0] R8 $FF0010\n    [ 1] W16 $FF0020\n"
                     "    [ 2] R32 $FF0030\n");

    bus_access_reset();
    for (uint32_t i = 0; i < 100; ++i)
        m68k_write8(0xFF0000 + i, 0);
    testing::internal::CaptureStderr();
    bus_ring_dump();
    std::string hundred = testing::internal::GetCapturedStderr();
    // Access 36 is the oldest kept: positions 0 to 63, the position right-aligned in two places.
    std::string want = "\n  Bus ring (last 64 of 100 accesses):\n";
    for (uint32_t k = 0; k < 64; ++k) {
        char line[40];
        std::snprintf(line, sizeof line, "    [%2u] W8 $%06X\n", k, 0xFF0000 + 36 + k);
        want += line;
    }
    EXPECT_EQ(hundred, want);
    EXPECT_EQ(bus_access.tally, 1000u);

    // The other kinds by name, and a kind the ring does not know.
    bus_access_reset();
    m68k_read16(0xFF0040);
    m68k_write8(0xFF0041, 0);
    m68k_write32(0xFF0044, 0);
    m68k_read8(0xFF0048);
    bus_access.ring.entries[3].kind = 6;
    testing::internal::CaptureStderr();
    bus_ring_dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n  Bus ring (last 4 of 4 accesses):\n    [ 0] R16 $FF0040\n"
                                                      "    [ 1] W8 $FF0041\n    [ 2] W32 $FF0044\n    [ 3] ?? $FF0048\n");
}

TEST_F(BusAccess, SpinReadYieldsOnThe257thConsecutiveRead)
{
    progress = 0;
    start_on_game_fiber([] {
        for (int i = 0; i < 256; ++i)
            m68k_read16(0xFF0100);
        progress = 1;
        m68k_read16(0xFF0100); // yields
        progress = 2;
        // The count starts again: the next yield is 257 reads later; another address resets it.
        for (int i = 0; i < 200; ++i)
            m68k_read32(0xFF0100);
        m68k_read16(0xFF0102);
        for (int i = 0; i < 256; ++i)
            m68k_read16(0xFF0100);
        // The Z80 bus-request register never counts as spinning.
        for (int i = 0; i < 1000; ++i)
            m68k_read16(0xA11100);
        done(3);
    });
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_SPIN_READ));
    EXPECT_EQ(sched.spin_read_yields, 1u);
    glue_run_game_slice();
    EXPECT_EQ(progress, 3); // no yield on the way
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_PARKED));
    EXPECT_EQ(sched.spin_read_yields, 1u);
}

TEST_F(BusAccess, SpinReadIsIgnoredDuringVblankService)
{
    progress = 0;
    start_on_game_fiber([] {
        sched.in_vblank_service = 1;
        for (int i = 0; i < 600; ++i)
            m68k_read16(0xFF0100);
        sched.in_vblank_service = 0;
        done(1);
    });
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(sched.spin_read_yields, 0u);
}

uint8_t polled[258];

TEST_F(BusAccess, MailboxPollsYieldThenAnswerWithoutReading)
{
    machine.bus.z80_ram[0x1FFD] = 0x5A;
    // Outside a slice: 0 at once, no tally.
    EXPECT_EQ(m68k_read8(0xA01FFD), 0);
    EXPECT_EQ(bus_access.tally, 0u);
    progress = 0;
    start_on_game_fiber([] {
        for (int i = 0; i < 257; ++i) {
            polled[i] = m68k_read8(0xA01FFD);
            progress += 1;
        }
        // Another address clears the memory: a new burst yields again.
        m68k_read8(0xFF0000);
        polled[257] = m68k_read8(0xA01FFD);
        done(1000);
    });
    // Each of the first 256 polls yields before its read.
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_Z80_POLL));
    EXPECT_EQ(progress, 0);
    for (int i = 1; i < 256; ++i)
        glue_run_game_slice();
    EXPECT_EQ(sched.mailbox_yields, 256u);
    EXPECT_EQ(progress, 255);
    glue_run_game_slice(); // poll 256 reads; 257 answers 0 at once; the new burst yields
    EXPECT_EQ(progress, 257);
    EXPECT_EQ(polled[255], 0x5A);
    EXPECT_EQ(polled[256], 0); // the 257th: no read, no yield
    EXPECT_EQ(sched.mailbox_unanswered, 1u);
    EXPECT_EQ(sched.mailbox_yields, 257u);
    glue_run_game_slice();
    EXPECT_EQ(progress, 1000);
    EXPECT_EQ(polled[257], 0x5A);
    EXPECT_EQ(polled[0], 0x5A);
}

TEST_F(BusAccess, PeekAndPokeHaveNoSideEffects)
{
    m68k_poke16(0xA00010, 0xABCD); // Z80 RAM takes the high byte only
    EXPECT_EQ(machine.bus.z80_ram[0x10], 0xAB);
    EXPECT_EQ(machine.bus.z80_ram[0x11], 0);
    m68k_poke16(0xFFFFFF, 0x1234); // work RAM wraps within itself
    EXPECT_EQ(work_ram[0xFFFF], 0x12);
    EXPECT_EQ(work_ram[0], 0x34);
    m68k_poke8(0xFF8000, 0x77);
    EXPECT_EQ(m68k_peek8(0xFF8000), 0x77);
    EXPECT_EQ(m68k_peek8(0xA00010), 0xAB);
    rom_image[0x100] = 0xDE;
    rom_image[0x103] = 0xEF;
    EXPECT_EQ(m68k_peek32(0x100), 0xDE0000EFu);
    EXPECT_EQ(bus_access.ring.total, 0u);
    EXPECT_EQ(bus_access.tally, 0u);
}

TEST(BusAccessDeath, WatchdogEndsTheProgramAfterTenMillionAccesses)
{
    m68k_state_reset();
    machine_reset();
    bus_access.watchdog = BUS_WATCHDOG_LIMIT - 2;
    m68k_read8(0xFF0000);
    EXPECT_EXIT(m68k_write16(0xFF1234, 0), ::testing::ExitedWithCode(2),
                "watchdog: 10000000 bus accesses without yield(.|\n)*Last access: WRITE \\$FF1234(.|\n)*Bus ring");
}

} // namespace
