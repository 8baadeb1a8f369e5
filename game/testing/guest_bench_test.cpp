/*
 * Checks the bench by running small native routines, written as guest code would behave, through
 * its public calls. Each test makes its own bench, which resets the machine, then installs
 * routines, runs one by address and looks at registers, RAM, counts or the log. The failure tests
 * catch the bench's own reports and then call again, to show that an aborted call leaves it
 * usable. ROM building and the parsing of register lists are tested here too.
 */
#include "game/testing/guest_bench.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/floor/floor.h"

namespace {

// Takes 4 bytes of stack and gives nothing back, so A7 ends 4 below the pushed return address.
void pushes_and_keeps() { m68k_regs.a[7] -= 4; }

void bumps_ram_and_returns()
{
    m68k_write8(0xFF1000, static_cast<uint8_t>(m68k_read8(0xFF1000) + 1));
    korv_rts();
}

// The final jump pushes nothing, so the return address on the stack while $003000 runs is the one
// pushed for this routine.
void calls_then_jumps()
{
    KORV_JSR(0x001000, 0x002000, 0x001006, 20);
    KORV_TAIL(0x003000);
}

TEST(GuestBench, FreshMachineWithStackTopAndEmptyTable)
{
    GuestBench bench;
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    EXPECT_EQ(dispatch_table_size(), 0u);
    EXPECT_EQ(run_cycles, 0u);
}

TEST(GuestBench, StandInsRecordCallsAndContinuations)
{
    GuestBench bench;
    dispatch_install(0x001000, calls_then_jumps);
    bench.record_calls(0x002000);
    bench.continuation(0x003000);
    EXPECT_TRUE(bench.call(0x001000));
    EXPECT_EQ(bench.calls(0x002000), 1);
    EXPECT_EQ(bench.continued(), std::vector<std::string>{"continued at $003000"});
    // Neither the routine nor the continuation performs the last return; call itself drops the
    // address it pushed.
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
}

TEST(GuestBench, CountedCallsStillRunTheRegisteredRoutine)
{
    GuestBench bench;
    ASSERT_TRUE(bench.use({[](DispatchTableBuilder& b) {
        b.add(0x001000, calls_then_jumps);
        b.add(0x002000, bumps_ram_and_returns);
    }}));
    EXPECT_FALSE(bench.count_calls(0x007000)) << "nothing registered there";
    // Must follow use(), since the registered routine is looked up and captured at this moment.
    ASSERT_TRUE(bench.count_calls(0x002000));
    bench.continuation(0x003000);
    bench.ram8(0xFF1000, 5);
    EXPECT_TRUE(bench.call(0x001000));
    EXPECT_TRUE(bench.call(0x001000));
    EXPECT_EQ(bench.calls(0x002000), 2);
    EXPECT_EQ(bench.peek8(0xFF1000), 7) << "the real routine ran each time";
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
}

void jumps_to_the_bump() { KORV_TAIL(0x002000); }

// Calls $004100, then copies $FF1000 to $FF1002.
void calls_the_jumper()
{
    KORV_JSR(0x001000, 0x004100, 0x001006, 20);
    m68k_write8(0xFF1002, m68k_read8(0xFF1000));
    korv_rts();
}

TEST(GuestBench, AWrappedRoutineRunsToItsEndTailJumpsIncludedBeforeTheAfterStep)
{
    GuestBench bench;
    ASSERT_TRUE(bench.use({[](DispatchTableBuilder& b) {
        b.add(0x001000, calls_the_jumper);
        b.add(0x002000, bumps_ram_and_returns);
        b.add(0x004100, jumps_to_the_bump);
    }}));
    // The lookup fails before anything is installed, so the empty function is never reached.
    EXPECT_FALSE(bench.wrap(0x007000, nullptr)) << "nothing registered there";
    std::vector<int> seen;
    // Packs both bytes into one number to show the moment of the call. After the bump and before
    // the copy it is 6 * 10 + 0 = 60; too early would give 50, too late 66.
    ASSERT_TRUE(bench.wrap(0x004100, [&] { seen.push_back(bench.peek8(0xFF1000) * 10 + bench.peek8(0xFF1002)); }));
    bench.ram8(0xFF1000, 5);
    EXPECT_TRUE(bench.call(0x001000));
    EXPECT_EQ(seen, std::vector<int>{60}) << "after the jump's target, before the caller went on";
    EXPECT_EQ(bench.peek8(0xFF1002), 6);
    EXPECT_EQ(bench.calls(0x004100), 1);
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
}

// Starts as a call that has already made all but 40,000 of the bus watchdog's accesses, then
// reads work RAM 300,000 times, 4 cycles each, with no yield.
void reads_past_the_bus_watchdog()
{
    // Set inside the routine because the bench zeroes this counter as each call begins.
    bus_access.watchdog = BUS_WATCHDOG_LIMIT - 40000;
    for (int i = 0; i < 300000; ++i) {
        m68k_read8(0xFF1000);
        m68k_charge(4);
    }
    korv_rts();
}

TEST(GuestBench, ALongCallWithAWatchdogPeriodOutlivesTheBusWatchdog)
{
    GuestBench bench;
    dispatch_install(0x004200, reads_past_the_bus_watchdog);
    run_cycles = fast_path_limit; // every charge reaches the bench's check
    // 262 * 488 = 127,856 cycles, which at 4 cycles a read is 31,964 reads. That is under the
    // 40,000 left, so the first reset comes in time.
    bench.set_watchdog_period(262 * 488);
    EXPECT_TRUE(bench.call(0x004200)) << "the watchdog was reset a frame's worth of cycles in";
}

TEST(GuestBench, CallReportsAnUnbalancedStack)
{
    GuestBench bench;
    dispatch_install(0x004000, pushes_and_keeps);
    // A7 is neither at the pushed slot nor 4 above it, and no return request is outstanding, so
    // the call counts as unbalanced.
    EXPECT_FALSE(bench.call(0x004000));
}

TEST(GuestBench, StandInsSurviveATableBuild)
{
    GuestBench bench;
    // Installed before the table is built, so use() has to put it back for the lookup below to
    // succeed.
    bench.record_calls(0x005000);
    ASSERT_TRUE(bench.use({[](DispatchTableBuilder& b) { b.add(0x006000, pushes_and_keeps); }}));
    EXPECT_NE(dispatch_lookup(0x005000), nullptr);
    EXPECT_NE(dispatch_lookup(0x006000), nullptr);
    // Adding an address twice fails the build even though both entries name the same routine.
    EXPECT_FALSE(bench.use({[](DispatchTableBuilder& b) {
        b.add(0x006000, pushes_and_keeps);
        b.add(0x006000, pushes_and_keeps);
    }})) << "duplicate address";
}

TEST(RomBuilder, BigEndianWritesAndTheOverlapCheck)
{
    GuestBench bench;
    RomBuilder& rom = bench.rom();
    ASSERT_TRUE(rom.be32(0x000100, 0x11223344));
    EXPECT_EQ(rom_image[0x100], 0x11);
    EXPECT_EQ(rom_image[0x103], 0x44);
    // $000102 and $000103 already hold the low half of the long word. The refused write must leave
    // them alone, which the check for $33 confirms.
    EXPECT_FALSE(rom.be16(0x000102, 0xAAAA));
    EXPECT_NE(rom.last_error().find("$000102"), std::string::npos);
    EXPECT_EQ(rom_image[0x102], 0x33);
    EXPECT_TRUE(rom.words(0x000104, {0xBEEF}));
    // The first byte would fit in the last place of the image, but the second would lie past its
    // end.
    EXPECT_FALSE(rom.bytes(ROM_IMAGE_SIZE - 1, {1, 2}));
    EXPECT_EQ(m68k_read16(0x000104), 0xBEEF);
}

} // namespace

namespace {

// MOVE.W #$8F02,$C00004 ; MOVE.L #$40000003,$C00004 ; MOVE.W $FF1000,$C00000 ;
// MOVE.B #$9F,$C00011 ; MOVE.B #$21,$A01C0A ; MOVE.W #$0100,$A11100, as the kit would charge them.
void writes_every_device()
{
    // Each charge follows its access, so an access is stamped with the sum of the charges before
    // it: 0, 20, 48, 76, 96 and 116.
    m68k_write16(0xC00004, 0x8F02);
    m68k_charge(20);
    m68k_write32(0xC00004, 0x40000003);
    m68k_charge(28);
    // The read and the write have no charge between them, so both are logged at cycle 48, the read
    // first.
    m68k_write16(0xC00000, m68k_read16(0xFF1000));
    m68k_charge(28);
    m68k_write8(0xC00011, 0x9F);
    m68k_charge(20);
    m68k_write8(0xA01C0A, 0x21);
    m68k_charge(20);
    m68k_write16(0xA11100, 0x0100);
    m68k_charge(20);
    korv_rts();
}

// The charge inside the loop is what lets the bench stop it; without one the hook would never run
// and the loop would never end.
void runs_away()
{
    for (;;) {
        m68k_regs.d[0] += 1;
        m68k_charge(8);
    }
}

TEST(GuestBenchLog, EveryAccessInOrderWithValueAndCycle)
{
    GuestBench bench;
    dispatch_install(0x001000, writes_every_device);
    bench.ram16(0xFF1000, 0x1234);
    ASSERT_TRUE(bench.call(0x001000));
    const AccessLog& log = bench.log();
    // The bench's own push of the return address comes before the call and is not logged.
    std::vector<Access> want = {
        {0xC00004, ACCESS_W16, 0x8F02, 0},      {0xC00004, ACCESS_W32, 0x40000003, 20},
        {0xFF1000, ACCESS_R16, 0x1234, 48},     {0xC00000, ACCESS_W16, 0x1234, 48},
        {0xC00011, ACCESS_W8, 0x9F, 76},        {0xA01C0A, ACCESS_W8, 0x21, 96},
        {0xA11100, ACCESS_W16, 0x0100, 116},
    };
    EXPECT_EQ(log.entries(), want);
    // A long write to the control port counts as two words, high half first: $40000003 gives
    // $4000, then $0003.
    EXPECT_EQ(log.vdp_control_words(),
              (std::vector<PortWord>{{0xC00004, 0x8F02}, {0xC00004, 0x4000}, {0xC00004, 0x0003}}));
    EXPECT_EQ(log.vdp_data_words(), (std::vector<PortWord>{{0xC00000, 0x1234}}));
    EXPECT_EQ(log.psg_bytes(), std::vector<uint8_t>{0x9F});
    EXPECT_EQ(log.z80_ram_writes(), (std::vector<ByteWrite>{{0xA01C0A, 0x21}}));
    // The one write to $A01C0A appears in both lists: as a Z80 RAM write and as a sound request.
    EXPECT_EQ(log.sound_requests(), std::vector<uint8_t>{0x21});
    EXPECT_EQ(log.io_writes(), (std::vector<ByteWrite>{{0xA11100, 0x0100}}));
    EXPECT_EQ(describe(log[1]), "W32 $C00004 = $40000003 @20");
    // A second call starts a fresh log, and nothing is recorded between calls.
    m68k_write8(0xFF2000, 1);
    ASSERT_TRUE(bench.call(0x001000));
    EXPECT_EQ(bench.log().size(), want.size());
    // Cycles are counted from the start of each log. The first call alone charged at least 136, so
    // a running total would not be 0 here.
    EXPECT_EQ(bench.log()[0].cycle, 0u);
}

TEST(GuestBenchBudget, ARunawayFailsItsTestAndTheBenchGoesOn)
{
    GuestBench bench;
    dispatch_install(0x002000, runs_away);
    bench.set_call_budget(200000);
    // Taken before the call pushes its return address, so the later comparison also shows that
    // this address was dropped.
    uint32_t a7 = m68k_regs.a[7];
    bool finished = true;
    // The macro catches the failure the bench adds, so this test passes only if the failure is
    // reported with this text.
    EXPECT_NONFATAL_FAILURE(finished = bench.call(0x002000), "routine $002000 ran away: past its budget of 200000");
    EXPECT_FALSE(finished);
    EXPECT_EQ(m68k_regs.a[7], a7);
    EXPECT_EQ(dispatch_frame_top, nullptr);
    // The machine is usable afterwards.
    dispatch_install(0x001000, writes_every_device);
    // A call that finishes shows that the budget, the log and the dispatch state start afresh
    // after the abort.
    EXPECT_TRUE(bench.call(0x001000));
}

// Calls $004000 (the JSR charged on its return), then writes $FF1001 := 7.
void calls_an_unregistered_address()
{
    KORV_JSR(0x001000, 0x004000, 0x001006, 20);
    // The write comes before its own charge, so only the charge of the JSR can stop a strict call
    // in time to keep this byte at 0.
    m68k_write8(0xFF1001, 7);
    m68k_charge(4);
    korv_rts();
}

TEST(GuestBenchStrict, ACallOfAnUnregisteredAddressFailsAndEndsTheChainOnlyInStrictMode)
{
    GuestBench bench;
    dispatch_install(0x002000, calls_an_unregistered_address);
    // Default: the miss goes to the floor (off here) and the caller goes on.
    floor_state.policy = 0;
    EXPECT_TRUE(bench.call(0x002000));
    EXPECT_EQ(bench.peek8(0xFF1001), 7);
    bench.ram8(0xFF1001, 0);
    // Clears the miss left by the first call, so the message below lists only $004000 once.
    floor_state_reset();
    // Strict mode sets the policy to 0 during the call, so starting from 1 makes the later check
    // show that it was really put back.
    floor_state.policy = 1;
    bench.set_strict(true);
    run_cycles = fast_path_limit; // every charge now reaches the bench's check
    uint32_t a7 = m68k_regs.a[7];
    bool finished = true;
    EXPECT_NONFATAL_FAILURE(finished = bench.call(0x002000),
                            "the call of $002000 reached an address with no routine registered (the last misses: "
                            "$004000)");
    EXPECT_FALSE(finished);
    EXPECT_EQ(bench.peek8(0xFF1001), 0) << "the caller stopped at the miss";
    EXPECT_EQ(m68k_regs.a[7], a7);
    EXPECT_EQ(dispatch_frame_top, nullptr);
    EXPECT_EQ(floor_state.policy, 1) << "the floor's policy is put back";
    // A registered callee passes in strict mode.
    dispatch_install(0x004000, bumps_ram_and_returns);
    EXPECT_TRUE(bench.call(0x002000));
    // The byte was 0 after the aborted call; 7 shows that the caller went on past its JSR.
    EXPECT_EQ(bench.peek8(0xFF1001), 7);
    floor_state_reset();
}

// Sets D1, clears D2's low byte, leaves Z set and C clear (as "MOVEQ #5,D1 ; CLR.B D2" would).
void sets_d1_clears_d2()
{
    m68k_regs.d[1] = 5;
    m68k_regs.d[2] &= ~0xFFu;
    // Clears N, Z, V and C, then sets Z. X and the system byte are kept, so $2701 becomes $2704.
    m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0Fu) | SR_Z);
}

void scribbles_on_the_stack()
{
    // At entry A7 points at the 4-byte return address, so offset 5 is the second byte of the
    // caller's frame: the $FE of $CAFEF00D.
    m68k_write8(m68k_regs.a[7] + 5, 0x77);
    korv_rts();
}

TEST(GuestBenchExit, TheContractNamesEachBrokenClause)
{
    GuestBench bench;
    dispatch_install(0x003000, sets_d1_clears_d2);
    dispatch_install(0x004000, scribbles_on_the_stack);
    // At the stack top the snapshot would be empty; moving down gives it 8 bytes to compare.
    m68k_regs.a[7] -= 8; // a caller's frame above the routine's return address
    bench.ram32(m68k_regs.a[7], 0xCAFEF00D);
    m68k_regs.d[2] = 0x12345678;
    m68k_regs.sr = 0x2701; // C set, X clear

    // Z ends set and C, N clear, while X stays as it was at entry; both changed registers are
    // listed, so no clause is broken.
    EXPECT_TRUE(bench.call_keeping(0x003000, {"d1-d2", "Z1 C0 N0 X-", {}}));
    ::testing::AssertionResult r = bench.call_keeping(0x003000, {"d1", "Z0 X1", {}});
    ASSERT_FALSE(r);
    std::string m = r.message();
    EXPECT_NE(m.find("flag Z is set, want clear"), std::string::npos) << m;
    EXPECT_NE(m.find("flag X is clear, want set"), std::string::npos) << m;

    // The earlier calls have already cleared the low byte of D2. Without a new value the next call
    // would change nothing and the missing D2 in the list would go unnoticed.
    m68k_regs.d[2] = 0x12345678;
    m = bench.call_keeping(0x003000, {"d1", "", {}}).message();
    EXPECT_NE(m.find("D2 changed: $12345678 -> $12345600"), std::string::npos) << m;
    m = bench.call_keeping(0x003000, {"d1-d2", "", uint16_t{0x2300}}).message();
    // The flag text is empty, so the mismatch can come only from comparing the whole register:
    // $2704 against $2300.
    EXPECT_NE(m.find("SR on exit $2704, want $2300"), std::string::npos) << m;

    m = bench.call_keeping(0x004000, {"", "", {}}).message();
    EXPECT_NE(m.find("stack byte"), std::string::npos) << m;
    EXPECT_TRUE(bench.call_keeping(0x004000, {"a7", "", {}}));
    // The routine has already run when the bad list is found, because check_exit parses the
    // contract after the call.
    m = bench.call_keeping(0x003000, {"d1-a2", "", {}}).message();
    EXPECT_NE(m.find("bad range"), std::string::npos) << m;
    m = bench.call_keeping(0x003000, {"d1", "Q1", {}}).message();
    EXPECT_NE(m.find("flag letter"), std::string::npos) << m;
}

TEST(GuestBenchExit, RegisterLists)
{
    // Bits 0-7 are D0-D7 and 8-15 are A0-A7. So "d0/d7/a0-a6" is $0001 + $0080 + $7F00 = $7F81,
    // while "d0-" fails because no register follows the dash.
    struct {
        const char* list;
        uint16_t mask;
        bool ok;
    } cases[] = {
        {"", 0, true},          {"d0", 0x0001, true},       {"d0-d2/a0", 0x0107, true},
        {"A7", 0x8000, true},   {"d0/d7/a0-a6", 0x7F81, true}, {"d8", 0, false},
        {"d2-d1", 0, false},    {"d0,d1", 0, false},        {"d0-", 0, false},
    };
    for (const auto& c : cases) {
        uint16_t mask = 0;
        std::string error;
        EXPECT_EQ(parse_register_list(c.list, &mask, &error), c.ok) << c.list;
        // A refused list may leave part of a mask behind: "d0,d1" has set bit 0 before the comma
        // is rejected. The mask is therefore compared only for valid lists.
        if (c.ok) {
            EXPECT_EQ(mask, c.mask) << c.list;
        }
    }
}

} // namespace
