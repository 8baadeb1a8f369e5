// Sub-state 12 (the link-failure screen and its 60-frame wait), state 8 (the link-error screen
// and its 120-frame wait, then the resume address) and the open line's wait for the link to go
// down (sub-states 32 and 64), against reference 68000 programs written from their steps. The
// link driver runs as built on both sides; the other callees stand in; the V-blank service's
// change of the polled flags is a tap on the access log, after a given number of polls.
#include <gtest/gtest.h>

#include <memory>

#include "game/link/link_routines.h"
#include "game/sysprog/sysprog_link_routines.h"
#include "game/sysprog/sysprog_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/dispatch.h"

namespace {

// The link driver as built on both sides (the reference side's table holds the link routines
// alone), noting D0 and D1 of each call (function, parameter) at $FFC700 on.
void driver_notes(GuestBench& b)
{
    if (!dispatch_lookup(0x0FD80E)) {
        ASSERT_TRUE(b.use({register_link_routines}));
    }
    auto calls = std::make_shared<uint32_t>(0);
    ASSERT_TRUE(b.observe_calls(0x0FD80E, [calls] {
        uint32_t at = 0xFFC700 + 4 * ((*calls)++ & 15);
        m68k_write16(at, static_cast<uint16_t>(m68k_regs.d[0]));
        m68k_write16(at + 2, static_cast<uint16_t>(m68k_regs.d[1]));
    }));
}

// Sub-state 12 ($0FB542-$0FB5F2).
const char* const kLinkFailed = R"(
 .equ leave, __piece_start + 0x0FAA10 - 0x0FB542
 bset #7,0xFFFFC540.w
 bne.s later
 cmpi.b #0x30,0x01C5.w
 bne.w leave
 move.b #0xFF,0xFFFFC542.w
 jsr 0x0FAA88
 moveq #32,%d7
 jsr 0x0FAA9E
 tst.b 0xFFFFC549.w
 beq.s mode
 moveq #59,%d7
1: jsr 0x0FA73C
 dbf %d7,1b
 move.w #1,0xFFFFFF1C.w
 move.b #0x80,0xFF0050
 lea 0xFFFFC600.w,%a5
 moveq #-1,%d0
 jsr 0x0FF25E
mode:
 clr.b 0xFFFFC546.w
 moveq #5,%d0
 moveq #1,%d1
 jmp 0x0FD80E
later:
 bclr #7,0xFFFFC544.w
 beq.s done
 bclr #0,0xFFFFC548.w
 tst.b 0xFFFFC545.w
 bne.w leave
 tst.b 0xFFFFC547.w
 beq.s same_kind
 clr.w 0xFFFFC540.w
 move.w #4,0xFFFFC400.w
 rts
same_kind:
 move.w #8,0xFFFFC540.w
 btst #1,0xFF0051
 bne.s done
 clr.b 0xFFFFC542.w
 moveq #76,%d0
 btst #0,0xFF0051
 beq.s 2f
 moveq #80,%d0
2: move.w %d0,0xFFFFC540.w
done:
 rts
)";

// The first call on each kind of cartridge, with no errors and after errors (the 60 frames and
// the link reopened); the later calls: no decision, the second option, another peer kind, the
// mode menu (link mode bit 1), each side connecting again.
TEST(WaitDiff, LinkFailureAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FB542, kLinkFailed, 0x0FB5F2}}, {register_sysprog_routines, register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint16_t substate;
        uint8_t digit, errors, decided, option, peer, mode;
    };
    const Case cases[] = {
        {0x000C, '1', 0, 0, 0, 0, 0},    {0x000C, '0', 0, 0, 0, 0, 0},    {0x000C, '0', 3, 0, 0, 0, 0},
        {0x000C, '0', 1, 0x80, 1, 1, 3}, {0x800C, '0', 0, 0x00, 0, 0, 0}, {0x800C, '0', 0, 0x7F, 1, 0, 0},
        {0x800C, '0', 0, 0x80, 1, 0, 0}, {0x800C, '0', 0, 0x80, 0, 2, 1}, {0x800C, '0', 0, 0x80, 0, 0, 2},
        {0x800C, '0', 0, 0x80, 0, 0, 3}, {0x800C, '0', 0, 0x80, 0, 0, 0}, {0x800C, '0', 0, 0xFF, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.substate << " digit " << c.digit << " errors " << int(c.errors)
                                        << " decided " << int(c.decided) << " option " << int(c.option) << " peer "
                                        << int(c.peer) << " mode " << int(c.mode));
        EXPECT_TRUE(h.agrees(0x0FB542, [c](GuestBench& b) {
            for (uint32_t at : {0x0FAA10u, 0x0FAA88u, 0x0FAA9Eu, 0x0FA73Cu})
                b.record_calls(at);
            b.stand_in(0x0FF25E, [] { m68k_write16(0xFFC740, static_cast<uint16_t>(m68k_regs.d[0])); });
            driver_notes(b);
            rom_image[0x0001C5] = c.digit;
            b.ram16(0xFFC540, c.substate);
            b.ram8(0xFFC549, c.errors);
            b.ram8(0xFFC544, c.decided);
            b.ram8(0xFFC545, c.option);
            b.ram8(0xFFC547, c.peer);
            b.ram8(0xFF0051, c.mode);
            b.ram8(0xFFC548, 0x03);
            b.ram8(0xFFC546, 2);
            b.ram8(0xFFC542, 0x11);
            b.ram8(0xFF0050, 0x43);
            b.ram16(0xFFC400, 0xFFFF);
        }));
    }
    rom_image[0x0001C5] = '0';
}

// State 8 ($0FBE14); the forms end at $0FBE70 (nothing is known up to the slot base
// table at $0FBE8C).
const char* const kLinkError = R"(
 move.l %d7,-(%sp)
 moveq #-82,%d7
 jsr 0x0FA5BC
 move.l (%sp)+,%d7
 andi.b #0xFC,0xFF0050
 bset #7,0xFFFFC402.w
 move.b #1,0xFFFFC41C.w
 bsr.w __piece_start + 0x0FA234 - 0x0FBE14
 bsr.w __piece_start + 0x0FA604 - 0x0FBE14
 bsr.w __piece_start + 0x0FAA68 - 0x0FBE14
 bsr.w __piece_start + 0x0FA822 - 0x0FBE14
 lea __piece_start + 0x0FBD92 - 0x0FBE14(%pc),%a6
 bsr.w __piece_start + 0x0FA316 - 0x0FBE14
 moveq #72,%d7
 bsr.w __piece_start + 0x0FAA8E - 0x0FBE14
 bsr.w __piece_start + 0x0FA2E6 - 0x0FBE14
 clr.b 0xFFFFC41C.w
 moveq #119,%d7
1: bsr.w __piece_start + 0x0FA73C - 0x0FBE14
 dbf %d7,1b
 bclr #0,0xFFFFC548.w
 movea.l 0xFFFFC54A.w,%a0
 jmp (%a0)
)";

// Each resume address, the state's first and a later call, the latch set or not, every kind.
TEST(WaitDiff, LinkErrorStateAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FBE14, kLinkError}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint32_t resume;
        uint16_t state;
        uint8_t flags, latch;
    };
    const Case cases[] = {
        {0x0FB47C, 0x0008, 0xD2, 0x01}, {0x0FBF74, 0x8008, 0xF3, 0x01},
        {0x0FB68A, 0x8008, 0x81, 0x00}, {0x0FB68A, 0x0008, 0x00, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.resume << " state " << c.state << " flags " << int(c.flags));
        EXPECT_TRUE(h.agrees(0x0FBE14, [c](GuestBench& b) {
            for (uint32_t at : {0x0FA234u, 0x0FA604u, 0x0FAA68u, 0x0FA822u, 0x0FA2E6u, 0x0FA73Cu, 0x0FB47Cu, 0x0FBF74u,
                                0x0FB68Au})
                b.record_calls(at);
            // The sound, the colour list and the message: what each is given.
            b.stand_in(0x0FA5BC, [] { m68k_write8(0xFFC741, static_cast<uint8_t>(m68k_regs.d[7])); });
            b.stand_in(0x0FA316, [] { m68k_write32(0xFFC744, m68k_regs.a[6]); });
            b.stand_in(0x0FAA8E, [] {
                m68k_write8(0xFFC748, static_cast<uint8_t>(m68k_regs.d[7]));
                m68k_write8(0xFFC749, m68k_read8(0xFFC41C));
            });
            b.ram32(0xFFC54A, c.resume);
            b.ram16(0xFFC402, c.state);
            b.ram8(0xFF0050, c.flags);
            b.ram8(0xFFC548, c.latch);
            b.ram8(0xFFC41C, 0x55);
        }));
    }
}

// The closing exchange's request ($0FAEB0-$0FAEC2).
const char* const kRequestClose = R"(
 tst.b 0xFF0050
 bpl.s 1f
 move.b #0xE3,0xFF0050
1: rts
)";

// Sub-state 32 ($0FB698-$0FB6CC, the return stub at $0FB6CC) and sub-state 64 from $0FB850,
// whose forms end at $0FB878 in a branch into sub-state 32's wait.
const char* const kLineOpen = R"(
 bset #7,(%a6)
 bne.w __piece_start + 0x0FB886 - 0x0FB698
 clr.b 0xFFFFC545.w
 jsr 0x0FAEB0
 moveq #0,%d7
 move.b 0xFFFFC541.w,%d7
 jsr 0x0FAA9E
at 0x0FB6B6
closed:
 moveq #3,%d0
 and.b 0xFF0050,%d0
 beq.s 1f
 tst.b 0xFFFFC548.w
 beq.s closed
1: jmp 0x0FAF7C
)";

const char* const kTransferFailed = R"(
 bset #7,(%a6)
 bne.s __piece_start + 0x0FB886 - 0x0FB850
 bset #0,0xFFFFC548.w
 clr.b 0xFFFFC545.w
 jsr 0x0FAEB0
 jsr 0x0FAA88
 moveq #32,%d7
 jsr 0x0FAA9E
 bra.w __piece_start + 0x0FB6B6 - 0x0FB850
)";

// The wait ends at once (kind 0, or the latch already set), after the link went down a few
// polls later (kind 3 to 0), or after an error latched meanwhile; the later calls go to the
// monitor; sub-state 64 ends its wait at the first test.
TEST(WaitDiff, OpenLineWaitAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FAEB0, kRequestClose, 0x0FAEC2}, {0x0FB698, kLineOpen, 0x0FB6CC}, {0x0FB850, kTransferFailed, 0x0FB878}},
                  {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint32_t entry;
        uint16_t substate;
        uint8_t flags, latch;
        int polls;          // reads of the polled byte before the change (0: none)
        uint32_t changed;   // $FF0050 or $FFC548
        uint8_t value;
    };
    const Case cases[] = {
        {0x0FB698, 0x0020, 0x00, 0x00, 0, 0, 0},
        {0x0FB698, 0x0020, 0x83, 0x01, 0, 0, 0},          {0x0FB698, 0x0020, 0x80, 0x00, 3, 0xFF0050, 0x80},
        {0x0FB698, 0x0020, 0xE3, 0x00, 2, 0xFF0050, 0x80}, {0x0FB698, 0x0020, 0xE3, 0x00, 7, 0xFF0050, 0x80},
        {0x0FB698, 0x0020, 0xE3, 0x00, 4, 0xFFC548, 0x01}, {0x0FB698, 0x0020, 0xC1, 0x00, 3, 0xFF0050, 0xC4},
        {0x0FB698, 0x8020, 0xE3, 0x00, 0, 0, 0},          {0x0FB850, 0x0040, 0xE3, 0x00, 0, 0, 0},
        {0x0FB850, 0x0040, 0x00, 0x00, 0, 0, 0},          {0x0FB850, 0x8040, 0xE3, 0x00, 0, 0, 0},
    };
    h.set_budget(2'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.substate << " flags " << int(c.flags)
                                        << " latch " << int(c.latch) << " change " << c.changed << " after "
                                        << std::dec << c.polls);
        EXPECT_TRUE(h.agrees(c.entry, [c](GuestBench& b) {
            for (uint32_t at : {0x0FB886u, 0x0FAA88u, 0x0FAF7Cu})
                b.record_calls(at);
            b.stand_in(0x0FAA9E, [] { m68k_write8(0xFFC741, static_cast<uint8_t>(m68k_regs.d[7])); });
            if (c.polls)
                sysprog_test::change_after(b, 0xFF0050, c.polls, c.changed, c.value);
            m68k_regs.a[6] = 0xFFC540;
            b.ram16(0xFFC540, c.substate);
            b.ram8(0xFF0050, c.flags);
            b.ram8(0xFFC548, c.latch);
            b.ram8(0xFFC545, 0x44);
        }));
    }
}

// The open line's resume ($0FB68A-$0FB698): the reconnection, then on success state 4 with
// sub-state 32 through its tail at $0FB878 (up to the monitor's entry); a failed one returns.
const char* const kResumeLineOpen = R"(
 bsr.w __piece_start + 0x0FAE42 - 0x0FB68A
 bcs.s 1f
 bra.w __piece_start + 0x0FB878 - 0x0FB68A
1: rts
)";

const char* const kResumeLineOpenTail = R"(
 move.w #4,0xFFFFC400.w
 move.w #32,0xFFFFC540.w
 rts
)";

TEST(WaitDiff, OpenLineResumeAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FB68A, kResumeLineOpen}, {0x0FB878, kResumeLineOpenTail, 0x0FB886}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    for (bool failed : {true, false}) {
        SCOPED_TRACE(failed);
        EXPECT_TRUE(h.agrees(0x0FB68A, [failed](GuestBench& b) {
            b.stand_in(0x0FAE42, [failed] {
                m68k_regs.sr = static_cast<uint16_t>(failed ? (m68k_regs.sr | 1) : (m68k_regs.sr & ~1));
                m68k_write8(0xFFC741, static_cast<uint8_t>(m68k_read8(0xFFC741) + 1));
            });
            b.ram16(0xFFC400, 0x0008);
            b.ram16(0xFFC540, 0x8020);
        }));
    }
}

} // namespace
