// The boot, the main loop's take of requests and its state table, and the VDP set-up.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/kit/layout.h"
#include "game/sysprog/sysprog_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/bus_observer.h"

namespace {

using sysprog_test::leave_caller;

constexpr uint32_t VDP_TABLE = 0x0FA1D4;
constexpr uint16_t REG1 = 0x8174, REG1_PAL = 0x817C;

struct Boot : ::testing::Test {
    GuestBench bench;
    std::vector<uint16_t> states; // the state word at each state call
    int passes = 0;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use(sysprog_test::routines()));
        std::vector<uint16_t> vdp;
        for (int i = 0; i < 15; ++i)
            vdp.push_back(static_cast<uint16_t>(0x8000 | i << 8 | (i * 3)));
        vdp[1] = REG1;
        vdp.push_back(REG1_PAL);
        ASSERT_TRUE(bench.rom().words(VDP_TABLE, vdp));
    }
    // The state routines as stand-ins (4, 8 and 12: the loop's dispatch is under test, not the
    // states' screens): each notes the state word; `act` runs on pass n (counted from 0); the loop is left
    // after `last` passes.
    void states_run(int last, std::function<void(int)> act)
    {
        for (uint32_t at : {0x0FB242u, 0x0FBE14u, 0x0FBE98u})
            bench.stand_in(at, [this, last, act] {
                states.push_back(bench.peek16(0xFFC402));
                if (act)
                    act(passes);
                if (++passes == last)
                    leave_caller();
            });
        ASSERT_TRUE(bench.call(0x0FA020));
    }
    // A state routine's first call: its set-up flag (BSET #7 of $FFC402).
    bool set_up()
    {
        uint16_t w = bench.peek16(0xFFC402);
        bench.ram16(0xFFC402, static_cast<uint16_t>(w | 0x8000));
        return !(w & 0x8000);
    }
};

// The boot takes the V-blank over, requests the main screen with sub-state 0, notes the
// version register and unmasks interrupts before the loop.
TEST_F(Boot, TakesTheVblankOverAndRequestsTheMainScreen)
{
    machine.bus.version = 0xA0;
    bench.ram16(0xFFC540, 0x1234);
    uint16_t sr_in_state = 0;
    states_run(1, [&](int) { sr_in_state = m68k_regs.sr; });
    EXPECT_EQ(bench.peek16(0xFF0040), 0xFFFF);
    EXPECT_EQ(bench.peek8(0xFF0042), 0xA0);
    EXPECT_EQ(bench.peek16(0xFFC540), 0);
    EXPECT_EQ(bench.peek16(0xFFC400), 0xFFFF);
    EXPECT_EQ(states, (std::vector<uint16_t>{4}));
    EXPECT_EQ(sr_in_state & 0x0700, 0);
}

// A request equal to the current state reruns its set-up; $8004 enters state 4 without it;
// two posts before a take keep the later; -1 leaves the state as it is.
TEST_F(Boot, RequestsAreTakenWhole)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> posts; // posted on pass 0, in order (-1: none)
        uint16_t next;               // the state word of pass 1
        bool set_up_again; // a second set-up (the same state again, or a new one)
    };
    const Case cases[] = {
        {"same state", {4}, 4, true},
        {"with bit 15", {0x8004}, 0x8004, false},
        {"two posts", {8, 12}, 12, true},
        {"none", {}, 0x8004, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        passes = 0;
        int set_ups = 0;
        states_run(2, [&](int pass) {
            if (set_up())
                set_ups += 1;
            if (pass == 0)
                for (uint16_t p : c.posts)
                    bench.ram16(0xFFC400, p);
        });
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[1], c.next);
        EXPECT_EQ(set_ups, c.set_up_again ? 2 : 1);
    }
}

// The V-blank service posts requests too (state 8 after a link error). A V-blank is taken
// wherever the interrupt mask is below 6; here it is raised after every bus access of the
// main loop's passes, one position at a time. The request is never lost: it is taken on the
// pass after it was posted, or on the same pass.
namespace raised {
int raise_at = -1;
int accesses = 0;
bool pending = false;
void observer(uint32_t, uint8_t, uint32_t)
{
    if (accesses++ == raise_at)
        pending = true;
    if (pending && ((m68k_regs.sr >> 8) & 7) < 6) {
        pending = false;
        work_ram[0xC400] = 0x00;
        work_ram[0xC401] = 0x08;
    }
}
} // namespace raised

TEST_F(Boot, NoVblankFallsInsideTheTakeOfARequest)
{
    // The accesses of one pass: the take (read, store, store), the state word, the JSR's
    // push; the stand-in makes none. Raised at each of them in the second pass.
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        GuestBench b;
        ASSERT_TRUE(b.use(sysprog_test::routines()));
        ASSERT_TRUE(b.rom().words(VDP_TABLE, std::vector<uint16_t>(16, 0x8000)));
        std::vector<uint16_t> seen;
        int n = 0;
        raised::accesses = 0;
        raised::pending = false;
        raised::raise_at = -1;
        for (uint32_t at : {0x0FB242u, 0x0FBE14u})
            b.stand_in(at, [&] {
                seen.push_back(b.peek16(0xFFC402));
                if (n == 0) {
                    // The next pass: the request 4 again, then the V-blank at access k.
                    b.ram16(0xFFC400, 4);
                    raised::accesses = 0;
                    raised::raise_at = k;
                    bus_access_observer = raised::observer;
                }
                if (++n == 4) {
                    bus_access_observer = nullptr;
                    leave_caller();
                }
            });
        bool ok = b.call(0x0FA020);
        bus_access_observer = nullptr;
        ASSERT_TRUE(ok);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_TRUE(seen[1] == 8 || seen[2] == 8 || seen[3] == 8) << "the posted request 8 was lost";
    }
}

// Register 1 from the table's second word, or from the word after the table on a 50 Hz console;
// all 15 words in order, the first ten bytes copied to $FF0046.
TEST_F(Boot, VdpSetUpByConsole)
{
    for (uint8_t version : {uint8_t{0x00}, uint8_t{0x40}, uint8_t{0xC0}}) {
        SCOPED_TRACE(version);
        GuestBench b;
        ASSERT_TRUE(b.use(sysprog_test::routines()));
        std::vector<uint16_t> vdp;
        for (int i = 0; i < 15; ++i)
            vdp.push_back(static_cast<uint16_t>(0x8000 | i << 8 | (0x10 + i)));
        vdp[1] = REG1;
        vdp.push_back(REG1_PAL);
        ASSERT_TRUE(b.rom().words(VDP_TABLE, vdp));
        machine.bus.version = version;
        ASSERT_TRUE(b.call_keeping(0x0FA18E, {"d0/a0-a1", "", std::nullopt}));
        bool pal = version & 0x40;
        std::vector<PortWord> expected;
        for (uint16_t w : std::vector<uint16_t>(vdp.begin(), vdp.begin() + 15))
            expected.push_back({0xC00004, w});
        if (pal)
            expected.push_back({0xC00004, REG1_PAL});
        EXPECT_EQ(b.log().vdp_control_words(), expected);
        EXPECT_EQ(b.peek16(0xFF0030), pal ? REG1_PAL : REG1);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(b.peek16(0xFF0046 + 2 * i), vdp[i]);
        EXPECT_EQ(b.peek16(0xFF0050), 0) << "nothing past the copy";
    }
}

// The instructions fill $0FA020-$0FA06C and $0FA18E-$0FA1D4; the state tables' entries are
// BRA.W instructions; the loop's calls sit at the named addresses.
TEST_F(Boot, LayoutFitsTheAddresses)
{
    for (uint32_t at : {0x0FB242u, 0x0FBE14u, 0x0FBE98u, 0x0FBF2Cu})
        bench.record_calls(at);
    int n = 0;
    bench.stand_in(0x0FB242, [&] {
        if (++n == 1)
            bench.ram16(0xFFC400, 0xFFFF);
        else
            leave_caller();
    });
    machine.bus.version = 0x40;
    kit::LayoutRecorder layout(0x0FA020);
    ASSERT_TRUE(bench.call(0x0FA020));
    machine.bus.version = 0x00;
    layout.restart(0x0FA18E);
    ASSERT_TRUE(bench.call(0x0FA18E));
    for (uint32_t e : {0x0FA06Cu, 0x0FA070u, 0x0FA074u, 0x0FA078u, 0x0FA17Cu, 0x0FA180u, 0x0FA184u, 0x0FA188u}) {
        layout.restart(e);
        ASSERT_TRUE(bench.call(e));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FA020, 0x0FA06C), "");
    EXPECT_EQ(layout.tiles(0x0FA06C, 0x0FA07C), "");
    EXPECT_EQ(layout.tiles(0x0FA17C, 0x0FA18C), "");
    EXPECT_EQ(layout.tiles(0x0FA18E, 0x0FA1D4), "");
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls_from(0x0FA020, 0x0FA06C))
        sites.push_back(c.site);
    ASSERT_GE(sites.size(), 2u);
    EXPECT_EQ(sites[0], 0x0FA02Cu);
    EXPECT_EQ(sites[1], 0x0FA066u);
}

// The VDP set-up against a reference written from its steps.
const char* const kVdpSetUp = R"(
 lea 0xFA1D4,%a0
 moveq #14,%d0
1: move.w (%a0)+,0xC00004
 dbf %d0,1b
 move.w vdp+2(%pc),0xFF0030
 lea vdp(%pc),%a0
 lea 0xFF0046,%a1
 move.l (%a0)+,(%a1)+
 move.l (%a0)+,(%a1)+
 move.w (%a0)+,(%a1)+
 btst #6,0xA10001
 beq.s 2f
 move.w vdp+30(%pc),0xC00004
 move.w vdp+30(%pc),0xFF0030
2: rts
vdp:
)";

TEST(BootDiff, VdpSetUpAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FA18E, kVdpSetUp, 0x0FA1D4}}, sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    for (uint8_t version : {uint8_t{0x00}, uint8_t{0x40}}) {
        EXPECT_TRUE(h.agrees(0x0FA18E, [version](GuestBench& b) {
            std::vector<uint16_t> vdp;
            for (int i = 0; i < 16; ++i)
                vdp.push_back(static_cast<uint16_t>(0x8000 | i << 8 | (0x20 + i)));
            ASSERT_TRUE(b.rom().words(VDP_TABLE, vdp));
            machine.bus.version = version;
        }));
    }
}

} // namespace

namespace {

// The boot and the main loop from their steps; the state routines are stand-ins at the state
// table's entries (the dispatch is under test).
const char* const kBoot = R"(
 ori #0x0700,%sr
 move.w #-1,0xFF0040
 .short 0x6100,0x0160 | bsr.w 0xFA18E
 at 0xFA030
 move.b 0xA10001,0xFF0042
 move.w #4,0xFFC400
 clr.w 0xFFFFC540.w
 andi #0xF8FF,%sr
1: move.w 0xFFFFC400.w,%d0
 cmpi.w #-1,%d0
 beq.s 2f
 move.w #-1,0xFFFFC400.w
 move.w %d0,0xFFFFC402.w
2: move.w 0xFFFFC402.w,%d0
 andi.w #0x7C,%d0
 .short 0x4EBB,0x0004 | jsr 0xFA06C(%pc,%d0.w)
 at 0xFA06A
 bra.s 1b
)";

TEST(BootDiff, MainLoopAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FA020, kBoot, 0x0FA06C}, {0x0FA18E, kVdpSetUp, 0x0FA1D4}}, sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    // Each pass notes the state word and SR in RAM and posts the pass's requests (-1: none);
    // the loop is left after the last pass.
    struct Case {
        std::vector<std::vector<uint16_t>> posts;
        uint8_t version;
    };
    const Case cases[] = {
        {{{}}, 0x00},
        {{{4}, {8, 12}, {}, {0x8004}, {0xFFFF}, {0}}, 0x40},
        {{{0x800C}, {0x0008}, {0x8008}}, 0x80},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x0FA020, [&c](GuestBench& b) {
            std::vector<uint16_t> vdp;
            for (int i = 0; i < 16; ++i)
                vdp.push_back(static_cast<uint16_t>(0x8000 | i << 8 | (0x30 + i)));
            ASSERT_TRUE(b.rom().words(VDP_TABLE, vdp));
            machine.bus.version = c.version;
            b.ram16(0xFFC402, 0x1234);
            b.ram16(0xFFC540, 0x5678);
            auto pass = std::make_shared<size_t>(0);
            for (uint32_t entry : {0x0FA06Cu, 0x0FA070u, 0x0FA074u, 0x0FA078u})
                b.stand_in(entry, [&b, &c, pass, entry] {
                    const size_t n = (*pass)++;
                    b.ram32(0xFF0600 + 8 * static_cast<uint32_t>(n), entry);
                    b.ram16(0xFF0604 + 8 * static_cast<uint32_t>(n), b.peek16(0xFFC402));
                    b.ram16(0xFF0606 + 8 * static_cast<uint32_t>(n), m68k_regs.sr);
                    for (uint16_t p : c.posts[n])
                        b.ram16(0xFFC400, p);
                    if (n + 1 == c.posts.size())
                        leave_caller();
                });
        }));
    }
}

} // namespace
