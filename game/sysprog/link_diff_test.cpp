// The link service's computed jump through its exchange table, the block transfer's loop and
// header tables, the connection wait and the driver-result wait, against reference 68000
// programs written from their steps. The protocol's calls and the V-blank wait are stand-ins on
// both sides; the link driver runs as built on both.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "game/link/link_routines.h"
#include "game/sysprog/sysprog_link_routines.h"
#include "game/sysprog/sysprog_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/dispatch.h"

namespace {

// The link driver as built on both sides: the reference side's table holds the link routines
// alone.
void real_link_driver(GuestBench& b)
{
    if (!dispatch_lookup(0x0FD80E)) {
        ASSERT_TRUE(b.use({register_link_routines}));
    }
}

const char* const kService = R"(
 .equ set_sub_link_failed, __piece_start + 0x0FB4C0 - 0x0FACA4
service:
 move.b 0xFF0050,%d7
 bmi.s active
 move.w 0xFF0140,0xFFFFC54E.w
 move.w 0xFF0142,0xFFFFC550.w
 rts
active:
 lea 0xFFFFC600.w,%a5
 jsr 0x0FFF0C
 btst #6,0xFF0050
 beq.w done
 bclr #4,0xFF0050
 move.b 0xFF0050,%d7
 andi.w #7,%d7
 lsl.w #2,%d7
 jmp 2(%pc,%d7.w)
at 0x0FACEC
 bra.w pads
 bra.w pads
 bra.w byte
 bra.w close
at 0x0FACFC
pads:
 moveq #0,%d0
 move.b 0xFF0140,%d0
 jsr 0x0FF2F0
 jsr 0x0FF326
 jsr 0x0FF306
 bcs.w error
 tst.b %d0
 beq.w stop
 lea 0xFFFFC54E.w,%a0
 lea 0xFFFFC550.w,%a1
 btst #0,0xFF0051
 beq.s 1f
 exg %a0,%a1
1: jsr 0x0FF2E4
 cmpi.w #-1,%d0
 beq.s retry
 bsr.s update
 move.b %d0,0xFFFFC552.w
 movea.l %a1,%a0
 jsr 0x0FF2EA
 bsr.s update
 move.b %d0,0xFFFFC553.w
 rts
at 0x0FAD56
update:
 eor.b %d0,(%a0)
 move.b (%a0),%d1
 move.b %d0,(%a0)+
 and.b %d0,%d1
 move.b %d1,(%a0)+
at 0x0FAD60
done:
 rts
at 0x0FAD62
retry:
 bset #4,0xFF0050
 rts
at 0x0FAD6C
byte:
 moveq #0,%d0
 move.b 0xFFFFC554.w,%d0
 jsr 0x0FF2F0
 jsr 0x0FF326
 jsr 0x0FF306
 bcs.w error
 tst.b %d0
 beq.s stop
 lea 0xFFFFC54E.w,%a0
 lea 0xFFFFC550.w,%a1
 btst #0,0xFF0051
 beq.s 2f
 exg %a0,%a1
2: jsr 0x0FF2E4
 cmpi.w #-1,%d0
 beq.s retry
 move.b %d0,(%a0)
 move.b %d0,0xFFFFC552.w
 jsr 0x0FF2EA
 move.b %d0,(%a1)
 move.b %d0,0xFFFFC553.w
 rts
at 0x0FADC0
close:
 moveq #-2,%d0
 jsr 0x0FF2F0
 jsr 0x0FF326
 jsr 0x0FF306
 bcs.w error
 tst.b %d0
 beq.s stop
 jsr 0x0FF2E4
 jsr 0x0FF2EA
 rts
at 0x0FADEA
stop:
 andi.b #0x80,0xFF0050
 rts
at 0x0FADF4
error:
 bset #4,0xFF0050
 bset #0,0xFFFFC548.w
 bne.s 3f
 addq.b #1,0xFFFFC549.w
 cmpi.b #4,0xFFFFC549.w
 bcc.s give_up
 move.w #8,0xFFFFC400.w
3: rts
at 0x0FAE18
give_up:
 bset #0,0xFFFFC548.w
 move.w #4,0xFFFFC400.w
 bsr.w set_sub_link_failed
 rts
)";

// The block transfer with `link_frame_check` (its caller's per-frame test).
const char* const kFrameCheck = R"(
 tst.b 0xFF0050
 bmi.s 1f
 moveq #0,%d0
 rts
1: btst #4,0xFF0050
 beq.s 2f
 moveq #-1,%d0
 rts
2: bclr #6,0xFF0050
 moveq #0,%d0
 rts
)";

const char* const kTransfer = R"(
 .equ wait_vint, __piece_start + 0x0FA73C - 0x0FB00C
 .equ frame_check, __piece_start + 0x0FAEC2 - 0x0FB00C
 .equ ident, __piece_start + 0x0FB20A - 0x0FB00C
 .equ receive, __piece_start + 0x0FB0CE - 0x0FB00C
 .equ send, __piece_start + 0x0FB184 - 0x0FB00C
transfer:
 move.w #240,0xFFFFC56E.w
 move.b #1,0xFFFFC41C.w
 bsr.w ident
 move.w #300,0xFFFFC558.w
 clr.l 0xFFFFC562.w
 move.w 0xFFFFC55C.w,0xFFFFC55A.w
 bsr.w init_flags
 move.b #0x2F,0xFFFFC554.w
 andi.b #0xFC,0xFF0050
 ori.b #2,0xFF0050
 clr.b 0xFFFFC41C.w
loop:
 bsr.w wait_vint
 bsr.w frame_check
 bpl.s taken
 btst #0,0xFFFFC548.w
 beq.s loop
 rts
taken:
 lea 0xFFFFC556.w,%a5
 bsr.s receive
 bsr.w send
 subq.w #1,0xFFFFC56E.w
 bne.s 1f
 clr.b 0xFFFFC549.w
1: cmpi.b #0xC0,(%a5)
 bcs.s loop
 andi.b #0xFC,0xFF0050
 tst.b 0xFFFFC557.w
 bne.s out
 movea.l 0xFFFFC566.w,%a6
 move.w (%a6),%d0
 cmp.w 0x01C2.w,%d0
 bne.s refused
 move.b 3(%a6),%d0
 subi.b #0x30,%d0
 move.b %d0,0xFFFFC547.w
 cmpi.b #1,%d0
 bne.s 2f
 move.w 6(%a6),0xFFFFC584.w
2: moveq #0,%d0
 rts
refused:
 moveq #-1,%d0
out:
 rts
 .space 10
at 0x0FB0BC
init_flags:
 moveq #0,%d0
 move.b 0xFFFFC557.w,%d0
 move.b 6(%pc,%d0.w),0xFFFFC556.w
 rts
)";

// From $0FB0CE, after the image's four initial-flag bytes.
const char* const kTransferSteps = R"(
receive:
 btst #6,(%a5)
 bne.s finished
 btst #0,(%a5)
 bne.s store
 btst #2,(%a5)
 bne.s header
 cmpi.b #0x2F,0xFFFFC553.w
 beq.s sync
 subq.w #1,0xFFFFC558.w
 bpl.s finished
at 0x0FB0EE
fail:
 bset #6,(%a5)
 bset #3,(%a5)
 rts
at 0x0FB0F8
sync:
 clr.w 0xFFFFC558.w
 bset #2,(%a5)
finished:
 rts
at 0x0FB102
store:
 bset #0,(%a5)
 move.w 0xFFFFC558.w,%d0
 addq.w #1,0xFFFFC558.w
 movea.l 0xFFFFC566.w,%a6
 move.b 0xFFFFC553.w,0(%a6,%d0.w)
 cmp.w 0xFFFFC55E.w,%d0
 bcs.s 1f
 bset #6,(%a5)
1: rts
at 0x0FB124
header:
 btst #4,(%a5)
 bne.s 2f
 cmpi.b #0x2F,0xFFFFC553.w
 beq.s 3f
 tst.b 0xFFFFC557.w
 beq.s store
 bset #4,(%a5)
2: move.b 0xFFFFC553.w,%d1
 move.w 0xFFFFC562.w,%d0
 jsr 8(%pc,%d0.w)
 addq.w #4,0xFFFFC562.w
3: rts
at 0x0FB14E
 bra.w h0
 bra.w h1
 bra.w h2
 bra.w h3
 bra.w h4
at 0x0FB162
h0:
 tst.b %d1
 bne.s fail
 rts
h1:
 move.b %d1,0xFFFFC558.w
 rts
h2:
 move.b %d1,0xFFFFC559.w
 rts
h3:
 move.b %d1,0xFFFFC55E.w
 rts
h4:
 move.b %d1,0xFFFFC55F.w
 bset #0,(%a5)
 rts
at 0x0FB184
send:
 btst #7,(%a5)
 bne.s 9f
 btst #1,(%a5)
 bne.s data
 tst.b 0xFFFFC557.w
 beq.s data
 move.w 0xFFFFC564.w,%d0
 jsr 0x3A(%pc,%d0.w)
 move.b %d1,0xFFFFC554.w
 addq.w #4,0xFFFFC564.w
9: rts
data:
 bset #1,(%a5)
 move.w 0xFFFFC55A.w,%d0
 addq.w #1,0xFFFFC55A.w
 movea.l 0xFFFFC56A.w,%a6
 move.b 0(%a6,%d0.w),0xFFFFC554.w
 cmp.w 0xFFFFC560.w,%d0
 bls.s 1f
 bset #7,(%a5)
 rts
1: subi.w #64,%d0
 bcs.s 2f
 move.w %d0,0xFFFFC55C.w
2: rts
at 0x0FB1D6
 bra.w s0
 bra.w s1
 bra.w s2
 bra.w s3
 bra.w s4
at 0x0FB1EA
s0:
 moveq #0,%d1
 rts
s1:
 move.b 0xFFFFC55A.w,%d1
 rts
s2:
 move.b 0xFFFFC55B.w,%d1
 rts
s3:
 move.b 0xFFFFC560.w,%d1
 rts
s4:
 move.b 0xFFFFC561.w,%d1
 bset #1,(%a5)
 rts
at 0x0FB20A
ident:
 tst.b 0xFFFFC557.w
 bne.s 1f
 lea 0xFF4000,%a6
 move.l %a6,0xFFFFC56A.w
 move.l #0xFF5400,0xFFFFC566.w
 clr.w 0xFFFFC55C.w
 move.w #8,0xFFFFC560.w
 move.w #8,0xFFFFC55E.w
 move.l 0x0001C2.l,(%a6)+
 move.w 0x01C6.w,(%a6)+
 move.w 0xFFFFC586.w,(%a6)+
1: rts
)";

TEST(LinkDiff, ServiceAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FACA4, kService, 0x0FAE2A}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint8_t flags, mode;
        uint8_t status; // 0 down, 1 up, 2 error
        uint32_t pair;
        uint8_t latch, count;
    };
    const Case cases[] = {
        {0x00, 0, 1, 0x00120034, 0, 0}, {0x80, 0, 1, 0x00120034, 0, 0}, {0xC0, 0, 1, 0x00120034, 0, 0},
        {0xC1, 1, 1, 0x00120034, 0, 0}, {0xC2, 0, 1, 0x002F0041, 0, 0}, {0xC2, 1, 1, 0x002F0041, 0, 0},
        {0xC3, 0, 1, 0x00120034, 0, 0}, {0xC0, 0, 1, 0xFFFFFFFF, 0, 0}, {0xC2, 0, 1, 0xFFFFFFFF, 0, 0},
        {0xC0, 0, 0, 0, 0, 0},          {0xC2, 0, 0, 0, 0, 0},          {0xC3, 0, 0, 0, 0, 0},
        {0xC0, 0, 2, 0, 0, 0},          {0xC2, 0, 2, 0, 0, 2},          {0xC3, 0, 2, 0, 0, 3},
        {0xC0, 0, 2, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.flags) << " status " << int(c.status) << " pair " << c.pair);
        EXPECT_TRUE(h.agrees(0x0FACA4, [c](GuestBench& b) {
            b.stand_in(0x0FFF0C, nullptr);
            b.stand_in(0x0FF2F0, [] { m68k_write16(0xFFC60A, static_cast<uint16_t>(m68k_regs.d[0])); });
            b.stand_in(0x0FF326, nullptr);
            b.stand_in(0x0FF306, [c] {
                m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr & ~0x1F);
                if (c.status == 2) {
                    m68k_regs.d[0] = (m68k_regs.d[0] & ~0xFFu) | 3;
                    m68k_regs.sr |= SR_C;
                } else {
                    m68k_regs.d[0] = c.status;
                    m68k_regs.sr |= c.status ? 0 : SR_Z;
                }
            });
            b.stand_in(0x0FF2E4, [c] { m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000u) | (c.pair >> 16); });
            b.stand_in(0x0FF2EA, [c] { m68k_regs.d[0] = c.pair; });
            b.stand_in(0x0FB4C0, [] { m68k_write16(0xFFC540, 12); });
            b.ram8(0xFF0050, c.flags);
            b.ram8(0xFF0051, c.mode);
            b.ram16(0xFF0140, 0x7710);
            b.ram16(0xFF0142, 0x2202);
            b.ram32(0xFFC54E, 0x10004401);
            b.ram8(0xFFC554, 0x2F);
            b.ram8(0xFFC548, c.latch);
            b.ram8(0xFFC549, c.count);
        }));
    }
}

// Mode 0 (the identification, equal, other kind and refused), mode 3 with its header, a header
// that fails, no sync within 301 exchanges, and a link error, each with its exchanges scripted
// by the V-blank wait's stand-in.
TEST(LinkDiff, TransferAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FAEC2, kFrameCheck, 0x0FAEE8}, {0x0FB00C, kTransfer, 0x0FB0CA}, {0x0FB0CE, kTransferSteps, 0x0FB242}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        ASSERT_TRUE(b.rom().words(0x0001C2, {0x4B56, 0x5830, 0x0102}));
        ASSERT_TRUE(b.rom().bytes(0x0FB0CA, {0x00, 0x40, 0x80, 0x00}));
    });
    struct Case {
        uint8_t mode;
        std::vector<uint8_t> peer;
        int incomplete;
        bool error;
        uint16_t send_end;
    };
    const Case cases[] = {
        {0, {0x00, 0x2F, 0x2F, 0x4B, 0x56, 'X', '1', 0, 0, 0, 7, 0}, 1, false, 0},
        {0, {0x2F, 0x4B, 0x56, 'X', '2', 0, 0, 0, 0, 0}, 0, false, 0},
        {0, {0x2F, 0x4B, 0x57, 'X', '0', 0, 0, 0, 0, 0}, 0, false, 0},
        {3, {0x2F, 0x2F, 0, 0, 0, 0, 3, 1, 2, 3, 4}, 0, false, 3},
        {3, {0x2F, 1, 0, 0, 0, 3}, 0, false, 3},
        {1, std::vector<uint8_t>(302, 0x00), 0, false, 100},
        {3, {0x2F, 0}, 2, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", " << c.peer.size() << " bytes");
        EXPECT_TRUE(h.agrees(0x0FB00C, [c](GuestBench& b) {
            auto peer = std::make_shared<std::deque<uint8_t>>(c.peer.begin(), c.peer.end());
            auto incomplete = std::make_shared<int>(c.incomplete);
            const bool error = c.error;
            b.stand_in(0x0FA73C, [peer, incomplete, error] {
                uint8_t f = m68k_read8(0xFF0050);
                if (*incomplete > 0 && peer->size() < 2) {
                    *incomplete -= 1;
                    m68k_write8(0xFF0050, static_cast<uint8_t>(f | 0x50));
                    if (error)
                        m68k_write8(0xFFC548, 1);
                    return;
                }
                m68k_write8(0xFF0050, static_cast<uint8_t>((f | 0x40) & ~0x10));
                uint8_t v = 0x2F;
                if (!peer->empty()) {
                    v = peer->front();
                    peer->pop_front();
                }
                m68k_write8(0xFFC553, v);
            });
            b.ram8(0xFF0050, 0x80);
            b.ram8(0xFFC548, 0);
            b.ram8(0xFFC557, c.mode);
            b.ram32(0xFFC566, 0xFF5400);
            b.ram32(0xFFC56A, 0xFF4000);
            b.ram16(0xFFC560, c.send_end);
            b.ram16(0xFFC55C, 0);
            b.ram16(0xFFC586, 0x0003);
            for (uint32_t i = 0; i < 128; ++i)
                b.ram8(0xFF4000 + i, static_cast<uint8_t>(i * 5 + 1));
        }));
    }
}

// The give-up, the wait for the link to go down, the two reconnections and the connection wait
// ($0FAE18-$0FAEB0).
const char* const kConnect = R"(
 .equ wait_vint, __piece_start + 0x0FA73C - 0x0FAE18
 .equ set_sub_link_failed, __piece_start + 0x0FB4C0 - 0x0FAE18
give_up:
 bset #0,0xFFFFC548.w
 move.w #4,0xFFFFC400.w
 bsr.w set_sub_link_failed
 rts
at 0x0FAE2A
wait_down:
 move.b 0xFF0050,%d0
 bpl.s connected_rts
 bclr #0,0xFFFFC548.w
 bne.s connected_rts
 andi.w #0x000F,%d0
 beq.s long
 bra.s wait_down
at 0x0FAE42
long:
 move.b 0xFF0051,%d0
 andi.w #1,%d0
 move.w #10800,%d7
 bra.w connect
at 0x0FAE54
short:
 move.b 0xFF0051,%d0
 andi.w #1,%d0
 move.w #1800,%d7
 bra.w connect
at 0x0FAE66
connect:
 move.w %d7,-(%sp)
 lea 0xFFFFC600.w,%a5
 jsr 0x0FF25E
 move.b #0xC2,0xFF0050
 move.b #0x7F,0xFFFFC554.w
 move.w (%sp)+,%d7
at 0x0FAE82
wait:
 bsr.w wait_vint
 bclr #4,0xFF0050
 beq.s connected
 dbf %d7,wait
 bsr.s give_up
 ori #1,%ccr
 rts
at 0x0FAE9C
connected:
 andi.b #0xFC,0xFF0050
 bset #5,0xFF0050
 moveq #0,%d0
connected_rts:
 rts
)";

// The driver-result wait ($0FAF2E-$0FAF52).
const char* const kAwaitResult = R"(
 jsr 0x0FD80E
at 0x0FAF34
poll:
 tst.w 0xFFFFFF0E.w
 bmi.s failed
 cmpi.w #1,0xFFFFFF0E.w
 bne.s poll
 tst.w 0xFFFFFF14.w
 beq.s poll
 moveq #0,%d0
 rts
at 0x0FAF4C
failed:
 ori #1,%ccr
 rts
)";

// The connection wait with D7 + 1 frames, each frame's exchange complete after `incomplete`
// frames: connected at the first, a middle and the last frame, timed out, and D7 = 0; the
// reconnections with the role from the link mode, at their last frame and timed out; the wait
// for the link to go down.
TEST(LinkDiff, ConnectionWaitAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FAE18, kConnect, 0x0FAEB0}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint32_t entry;
        uint16_t d0, d7;
        uint8_t mode, flags, latch;
        int incomplete;
        int polls = 0; // reads of $FF0050 before the V-blank service's change (0: none)
        uint32_t changed = 0;
        uint8_t value = 0;
    };
    const Case cases[] = {
        {0x0FAE66, 0, 3, 0, 0x80, 0, 0},    {0x0FAE66, 1, 3, 0, 0x80, 0, 2},     {0x0FAE66, 0, 3, 0, 0x80, 0, 3},
        {0x0FAE66, 0, 3, 0, 0x80, 0, 4},    {0x0FAE66, 0, 0, 0, 0x80, 0, 1},     {0x0FAE66, 0, 0, 0, 0x00, 0, 0},
        {0x0FAE42, 7, 7, 3, 0x80, 0, 5},    {0x0FAE42, 7, 7, 2, 0x80, 0, 10801}, {0x0FAE54, 7, 7, 1, 0x80, 0, 1801},
        {0x0FAE54, 7, 7, 0, 0x80, 0, 1800}, {0x0FAE2A, 7, 7, 0, 0x00, 0, 0},     {0x0FAE2A, 7, 7, 0, 0x83, 1, 0},
        {0x0FAE2A, 7, 7, 1, 0x80, 0, 1},    {0x0FAE2A, 7, 7, 0, 0xF0, 0, 0},
        // The wait for the link to go down, going round while the kind (bit 3 with it) is not 0:
        // the exchange stopped (kind 0, into the reconnection), an error latched, the link inactive.
        {0x0FAE2A, 7, 7, 1, 0xE3, 0, 0, 1, 0xFF0050, 0x80},
        {0x0FAE2A, 7, 7, 0, 0xE3, 0, 2, 6, 0xFF0050, 0x80},
        {0x0FAE2A, 7, 7, 0, 0xE3, 0, 0, 4, 0xFFC548, 0x01},
        {0x0FAE2A, 7, 7, 0, 0x88, 0, 0, 3, 0xFF0050, 0x08},
        {0x0FAE2A, 7, 7, 0, 0xC2, 0, 0, 2, 0xFF0050, 0xC0},
    };
    h.set_budget(200'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " d7 " << c.d7 << " incomplete " << std::dec << c.incomplete);
        EXPECT_TRUE(h.agrees(c.entry, [c](GuestBench& b) {
            auto incomplete = std::make_shared<int>(c.incomplete);
            b.stand_in(0x0FA73C, [incomplete] {
                if ((*incomplete)-- > 0)
                    m68k_write8(0xFF0050, static_cast<uint8_t>(m68k_read8(0xFF0050) | 0x10));
            });
            b.stand_in(0x0FF25E, [] { m68k_write16(0xFFC700, static_cast<uint16_t>(m68k_regs.d[0])); });
            b.stand_in(0x0FB4C0, [] { m68k_write16(0xFFC540, 12); });
            m68k_regs.d[0] = 0x55550000u | c.d0;
            m68k_regs.d[7] = 0x77770000u | c.d7;
            b.ram8(0xFF0050, c.flags);
            b.ram8(0xFF0051, c.mode);
            b.ram8(0xFFC548, c.latch);
            b.ram16(0xFFC400, 0xFFFF);
            if (c.polls)
                sysprog_test::change_after(b, 0xFF0050, c.polls, c.changed, c.value);
        }));
    }
}

// The driver-result wait with the driver's function 1 or 2 as built (it hands the operation
// over with the outcome and the ready word cleared). The device answers after the first poll
// (what it leaves then, and the later changes so many polls after it): connected at once, the
// ready word a few polls later, failed, or in progress first.
TEST(LinkDiff, DriverResultWaitAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FAF2E, kAwaitResult, 0x0FAF52}}, {register_sysprog_routines, register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Change {
        uint32_t target;
        uint8_t value;
        int polls; // reads of $FFFF0E after the device's answer
    };
    struct Answer {
        uint32_t function;
        uint16_t outcome, ready;
        std::vector<Change> changes;
    };
    const Answer answers[] = {
        {2, 0x0001, 1, {}},
        {2, 0x0001, 0x8000, {}},
        {2, 0xFFFF, 0, {}},
        {2, 0x8000, 1, {}},
        {1, 0x0000, 0, {{0xFFFF0F, 0x01, 3}, {0xFFFF15, 0x01, 6}}},
        {1, 0x0002, 0, {{0xFFFF0E, 0xFF, 2}}},
        {1, 0x0001, 0, {{0xFFFF14, 0x80, 5}}},
        {1, 0x7FFF, 1, {{0xFFFF0E, 0x00, 1}, {0xFFFF0F, 0x01, 4}}},
    };
    for (const Answer& p : answers) {
        SCOPED_TRACE(testing::Message() << std::hex << "function " << p.function << " answer " << p.outcome << " "
                                        << p.ready << ", " << p.changes.size() << " changes");
        EXPECT_TRUE(h.agrees(0x0FAF2E, [p](GuestBench& b) {
            real_link_driver(b);
            auto seen = std::make_shared<int>(0);
            b.log().tap([p, seen](const Access& a) {
                // The polls once the operation is handed over (busy set), not the driver's own.
                if (a.address != 0xFFFF0E || a.write() || (*seen == 0 && m68k_peek8(0xFFFF0D) != 1))
                    return;
                ++*seen;
                if (*seen == 1) {
                    m68k_poke16(0xFFFF0E, p.outcome);
                    m68k_poke16(0xFFFF14, p.ready);
                }
                for (const Change& c : p.changes)
                    if (*seen == 1 + c.polls)
                        m68k_poke8(c.target, c.value);
            });
            m68k_regs.d[0] = p.function;
        }));
    }
}

// Sub-state 68, the dial ($0FB380-$0FB3F0); the link start that follows stands in.
const char* const kDial = R"(
 .equ message_24, __piece_start + 0x0FAA04 - 0x0FB380
 bsr.w message_24
at 0x0FB384
dial:
 moveq #3,%d0
 lea 0xFFFFC500.w,%a0
 jsr 0x0FD80E
 moveq #0,%d7
at 0x0FB392
frame:
 jsr 0x0FA73C
 addq.w #1,%d7
 move.w 0xFFFFFF0E.w,%d0
 cmpi.w #1,%d0
 beq.s connected
 addq.w #1,%d0
 bne.s frame
 cmpi.w #2880,%d7
 bls.s early
 moveq #0,%d0
 jsr 0x0FD80E
 move.w #16,0xFFFFC540.w
 rts
at 0x0FB3BE
early:
 cmpi.b #1,0xFFFFC501.w
 bne.s no_redial
 moveq #0,%d0
 jsr 0x0FD80E
 move.w #1,0xFFFFFF1C.w
 moveq #59,%d7
1: jsr 0x0FA73C
 dbf %d7,1b
 subq.b #1,0xFFFFC502.w
 bne.s dial
at 0x0FB3E6
no_redial:
 move.w #44,0xFFFFC540.w
 rts
at 0x0FB3EE
connected:
 moveq #0,%d0
)";

// The send slot's image into the send buffer, every other byte of the slot ($0FC040-$0FC062).
const char* const kLoadSendSlot = R"(
 lea 0xFF4000,%a5
 movea.l 0xFFFFC588.w,%a6
 move.w #10879,%d7
at 0x0FC04E
1: move.b (%a6),(%a5)+
 addq.l #2,%a6
 dbf %d7,1b
 move.w #12,0xFFFFC400.w
 clr.w 0xFFFFC55C.w
 rts
)";

// The dial: connected, a result other than 1 or $FFFF before the failure, failures at frame
// 2,880 (early) and 2,881 (late), redials with the flag 1 until the count runs out, no redial
// with another flag. The driver runs as built (each dial is its function 3, each redial's
// reset its function 0); the device takes a dial handed over at the next frame, reports its
// result at the frame given and ends the operation with the failure or the connection.
TEST(LinkDiff, DialAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FB380, kDial, 0x0FB3F0}}, {register_sysprog_routines, register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.set_budget(400'000'000);
    struct Case {
        std::vector<std::pair<int, uint16_t>> results; // per dial: frame after it, result
        uint8_t flag, count;
    };
    const Case cases[] = {
        {{{5, 0x0001}}, 1, 3},
        {{{1, 0x0001}}, 0, 0},
        {{{3, 0x0002}, {0, 0}}, 2, 1},
        {{{2880, 0xFFFF}}, 2, 1},
        {{{2881, 0xFFFF}}, 1, 3},
        {{{4, 0xFFFF}, {7, 0xFFFF}, {1, 0xFFFF}}, 1, 3},
        {{{4, 0xFFFF}, {9, 0x0001}}, 1, 3},
        {{{4, 0xFFFF}, {3000, 0xFFFF}}, 1, 3},
        {{{1, 0xFFFF}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.results.size() << " dials, first at " << c.results[0].first << " flag "
                                        << int(c.flag) << " count " << int(c.count));
        EXPECT_TRUE(h.agrees(0x0FB380, [c](GuestBench& b) {
            struct Line {
                std::vector<std::pair<int, uint16_t>> results;
                size_t dials = 0;
                int frames = -1;
                bool second_result = false;
            };
            auto line = std::make_shared<Line>();
            line->results = c.results;
            real_link_driver(b);
            b.stand_in(0x0FAA04, nullptr);
            b.stand_in(0x0FB3F0, nullptr);
            b.stand_in(0x0FA73C, [line] {
                if (line->frames < 0) {
                    // Operation 3 handed over (busy, the operation number).
                    if (m68k_peek8(0xFFFF0D) != 1 || m68k_peek8(0xFFFF2F) != 3 || line->dials == line->results.size())
                        return;
                    line->frames = 0;
                    line->dials += 1;
                }
                line->frames += 1;
                auto [at, result] = line->results[line->dials - 1];
                uint16_t end = 0;
                if (line->frames == at) {
                    m68k_write16(0xFFFF0E, result);
                    if (result != 1 && result != 0xFFFF)
                        line->second_result = true;
                    else
                        end = result;
                } else if (line->second_result && line->frames == at + 2) {
                    m68k_write16(0xFFFF0E, 0xFFFF);
                    line->second_result = false;
                    end = 0xFFFF;
                }
                if (end) {
                    m68k_write16(0xFFFF0C, 0);
                    line->frames = -1;
                }
            });
            b.ram8(0xFFC501, c.flag);
            b.ram8(0xFFC502, c.count);
            b.ram16(0xFFC540, 0x8044);
            b.ram16(0xFFFF1C, 0);
        }));
    }
}

// The send slot loaded from each slot base, and from the odd address of a slot's data.
TEST(LinkDiff, SendSlotLoadAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FC040, kLoadSendSlot, 0x0FC062}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    for (uint32_t base : {0x200003u, 0x205503u, 0x20AA03u, 0x200002u}) {
        SCOPED_TRACE(testing::Message() << std::hex << base);
        EXPECT_TRUE(h.agrees(0x0FC040, [base](GuestBench& b) {
            b.ram32(0xFFC588, base);
            b.ram16(0xFFC55C, 0x1234);
            b.ram16(0xFFC400, 0xFFFF);
            for (uint32_t i = 0; i < 2 * 10880; i += 97)
                m68k_write8(base + i, static_cast<uint8_t>(i));
        }));
    }
}

} // namespace

namespace {

// State 12 from its steps, with the transfer mode and the buffer set-up; the message, the
// block transfer, the frame wait, the sound and the way out stand in.
const char* const kTransferSave = R"(
 .equ show, __piece_start + 0x0FAA8E - 0x0FBE98
 .equ wait, __piece_start + 0x0FA73C - 0x0FBE98
 .equ leave, __piece_start + 0x0FAA10 - 0x0FBE98
 bset #7,0xFFFFC402.w
 bne.s 1f
 moveq #80,%d7
 tst.b 0xFFFFC580.w
 beq.s 2f
 moveq #84,%d7
2: bsr.w show
 bsr.w mode
 bsr.w buffers
1: move.l #0x0FBF74,0xFFFFC54A.w
 jsr 0xFB00C
 btst #0,0xFFFFC548.w
 bne.s 9f
 moveq #92,%d7
 bsr.w show
 moveq #120,%d7
3: bsr.w wait
 dbf %d7,3b
 tst.b 0xFFFFC580.w
 beq.s 4f
 lea 0xFF5400,%a6
 movea.l 0xFFFFC588.w,%a5
 move.w #10879,%d7
5: move.b (%a6)+,(%a5)
 addq.l #2,%a5
 dbf %d7,5b
4: move.l %d7,-(%a7)
 moveq #-80,%d7
 jsr 0xFA5BC
 move.l (%a7)+,%d7
 move.w #0x8004,0xFFFFC400.w
 move.w #32,0xFFFFC540.w
 move.l #0x0FB68A,0xFFFFC54A.w
 cmpi.b #0x30,0x01C5.w
 bne.s 6f
 tst.b 0xFFFFC547.w
 beq.s 9f
6: jmp leave(%pc)
9: rts
 at 0x0FBF2C
 .org 0x0FBF88 - 0x0FBE98
mode:
 move.b #1,0xFFFFC557.w
 tst.b 0xFFFFC580.w
 beq.s 1f
 move.b #2,0xFFFFC557.w
1: rts
buffers:
 move.l #0xFF4000,0xFFFFC56A.w
 move.l #0xFF5400,0xFFFFC566.w
 move.w #0x2A7F,0xFFFFC560.w
 rts
)";

// Both sides of the first call, a re-entry, the receiving side's copy of the 10,880 bytes into
// every other battery address of its slot, a link error, and the ways out by kind.
TEST(LinkDiff, TransferSaveAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FBE98, kTransferSave, 0x0FBFB4}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint16_t state;
        uint8_t receives, latch, digit, peer;
        uint32_t slot;
    };
    const Case cases[] = {
        {0x000C, 0, 0, '0', 0, 0x200003}, {0x000C, 1, 0, '0', 0, 0x205503}, {0x800C, 1, 0, '0', 0, 0x20AA03},
        {0x000C, 1, 1, '0', 0, 0x205503}, {0x800C, 0, 0, '1', 0, 0x200003}, {0x800C, 1, 0, '0', 2, 0x200003},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x0FBE98, [c](GuestBench& b) {
            sysprog_test::battery_ram_on();
            for (uint32_t i = 0; i < 0x10000; i += 2)
                m68k_write8(0x200001 + i, static_cast<uint8_t>(i >> 3));
            for (uint32_t i = 0; i < 10880; ++i)
                b.ram8(0xFF5400 + i, static_cast<uint8_t>(i * 7 + 3));
            b.ram16(0xFFC402, c.state);
            b.ram8(0xFFC580, c.receives);
            b.ram8(0xFFC547, c.peer);
            b.ram8(0xFFC556, 0x00);
            b.ram32(0xFFC588, c.slot);
            rom_image[0x0001C5] = c.digit;
            for (uint32_t at : {0x0FAA8Eu, 0x0FA73Cu, 0x0FA5BCu, 0x0FAA10u})
                b.record_calls(at);
            b.stand_in(0x0FB00C, [c] { m68k_write8(0xFFC548, c.latch); });
        })) << std::hex << c.state << " " << int(c.receives) << " " << int(c.latch) << " " << c.digit;
    rom_image[0x0001C5] = '0';
}

// The link start ($0FB3F0-$0FB42C): no errors yet, the H-blank routine's target and interrupt,
// the connection wait of 1,801 frames, then sub-state 12 or the 8-frame wait before the
// identification (both standing in).
const char* const kStartLink = R"(
 clr.b 0xFFFFC549.w
 move.w #1,0xFFFFFF1C.w
 move.l #0x0FAC90,0xFFFFFF08.w
 move.l #0x80148A3F,0xC00004
 move.w #1800,%d7
 jsr 0x0FAE66
 bcs.w __piece_start + 0x0FB4C0 - 0x0FB3F0
 move.b #0xFF,0xFFFFC542.w
 moveq #7,%d7
at 0x0FB422
1: jsr 0x0FA73C
 dbf %d7,1b
)";

TEST(LinkDiff, LinkStartAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FB3F0, kStartLink, 0x0FB42C}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    for (uint32_t role : {0u, 1u})
        for (bool connected : {false, true}) {
            SCOPED_TRACE(testing::Message() << "role " << role << (connected ? " connected" : " no peer"));
            EXPECT_TRUE(h.agrees(0x0FB3F0, [role, connected](GuestBench& b) {
                for (uint32_t at : {0x0FB4C0u, 0x0FB42Cu})
                    b.record_calls(at);
                // The connection wait notes its D0 and D7; each frame is counted.
                b.stand_in(0x0FAE66, [connected] {
                    m68k_write16(0xFFC700, static_cast<uint16_t>(m68k_regs.d[0]));
                    m68k_write16(0xFFC702, static_cast<uint16_t>(m68k_regs.d[7]));
                    m68k_regs.sr = static_cast<uint16_t>(connected ? (m68k_regs.sr & ~1) : (m68k_regs.sr | 1));
                });
                b.stand_in(0x0FA73C, [] { m68k_write8(0xFFC704, static_cast<uint8_t>(m68k_read8(0xFFC704) + 1)); });
                b.ram8(0xFFC549, 3);
                b.ram8(0xFFC542, 0);
                m68k_regs.d[0] = role;
            }));
        }
}

// Sub-state 60 ($0FB798-$0FB83A): first call (message 60; with a kind-1 peer message 88 and the
// footer); later calls with a kind-1 peer (the value once decided); with any other peer the
// chooser and the signature check, the slots checked in order after a bad choice, and back to 52
// when none holds a game.
const char* const kSendSlot = R"(
 .equ exchange, __piece_start + 0x0FBFB4 - 0x0FB798
 .equ message, __piece_start + 0x0FAA88 - 0x0FB798
 .equ draw_message, __piece_start + 0x0FAA9E - 0x0FB798
 .equ footer, __piece_start + 0x0FB83A - 0x0FB798
 .equ choose, __piece_start + 0x0FC068 - 0x0FB798
 .equ check, __piece_start + 0x0FC174 - 0x0FB798
 .equ sound, __piece_start + 0x0FA5BC - 0x0FB798
 bset #7,(%a6)
 bne.s later
 jsr message(%pc)
 cmpi.b #1,0xFFFFC547.w
 bne.w done
 moveq #88,%d7
 jsr draw_message(%pc)
 bra.w footer
at 0x0FB7B6
later:
 cmpi.b #1,0xFFFFC547.w
 bne.s slots
 bclr #7,0xFFFFC544.w
 beq.s done
 move.b 0xFFFFC545.w,0xFFFFC583.w
 jmp exchange(%pc)
at 0x0FB7D0
slots:
 andi.w #0xF8FF,%sr
at 0x0FB7D4
again:
 jsr choose(%pc)
 lea 0x5400(%a0),%a2
 jsr check(%pc)
 tst.l %d0
 bmi.s bad
 move.l %a0,0xFFFFC588.w
 move.b 0xFFFFC545.w,0xFFFFC583.w
 move.w %d7,-(%a7)
 move.b #0xAB,%d7
 jsr sound(%pc)
 move.w (%a7)+,%d7
 jmp exchange(%pc)
at 0x0FB7FE
bad:
 move.w %d7,-(%a7)
 move.b #0xAE,%d7
 jsr sound(%pc)
 move.w (%a7)+,%d7
 lea 0x205403,%a2
 jsr check(%pc)
 tst.l %d0
 bpl.s again
 lea 0x20A903,%a2
 jsr check(%pc)
 tst.l %d0
 bpl.s again
 lea 0x20FE03,%a2
 jsr check(%pc)
 tst.l %d0
 bpl.s again
 move.w #52,(%a6)
at 0x0FB838
done:
 rts
)";

TEST(LinkDiff, SendSlotAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FB798, kSendSlot, 0x0FB83A}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        const char* name;
        uint16_t substate;
        uint8_t peer, decided;
        std::vector<int> choices;  // the chooser's slot on each run
        std::vector<int> valid;    // the slots whose signature holds
    };
    const Case cases[] = {
        {"first call, kind-0 peer", 0x003C, 0, 0, {}, {}},
        {"first call, kind-1 peer", 0x003C, 1, 0, {}, {}},
        {"kind-1 peer, no decision", 0x803C, 1, 0, {}, {}},
        {"kind-1 peer, the value decided", 0x803C, 1, 0x80, {}, {}},
        {"a slot with a game", 0x803C, 0, 0, {1}, {1}},
        {"an empty slot, then one with a game", 0x803C, 0, 0, {0, 2}, {2}},
        {"two empty slots, the first with a game found first", 0x803C, 0, 0, {1, 2, 0}, {0}},
        {"no slot with a game", 0x803C, 2, 0, {2}, {}},
    };
    const uint32_t bases[3] = {0x200003, 0x205503, 0x20AA03};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(h.agrees(0x0FB798, [&c, &bases](GuestBench& b) {
            for (uint32_t at : {0x0FAA88u, 0x0FB83Au, 0x0FBFB4u})
                b.record_calls(at);
            b.stand_in(0x0FAA9E, [] { m68k_write8(0xFFC741, static_cast<uint8_t>(m68k_regs.d[7])); });
            b.stand_in(0x0FA5BC, [] { m68k_write8(0xFFC742, static_cast<uint8_t>(m68k_regs.d[7])); });
            auto runs = std::make_shared<size_t>(0);
            b.stand_in(0x0FC068, [&c, &bases, runs] {
                int slot = *runs < c.choices.size() ? c.choices[*runs] : 0;
                *runs += 1;
                m68k_regs.a[0] = bases[slot];
                m68k_write8(0xFFC545, static_cast<uint8_t>(slot));
            });
            b.stand_in(0x0FC174, [&c, &bases] {
                bool ok = false;
                for (int v : c.valid)
                    ok = ok || m68k_regs.a[2] == bases[v] + 0x5400;
                m68k_regs.d[0] = ok ? 0 : 0xFFFFFFFFu;
                m68k_write8(0xFFC743, static_cast<uint8_t>(m68k_read8(0xFFC743) + 1));
            });
            m68k_regs.a[6] = 0xFFC540;
            m68k_regs.d[7] = 0x12345678;
            b.ram16(0xFFC540, c.substate);
            b.ram8(0xFFC547, c.peer);
            b.ram8(0xFFC544, c.decided);
            b.ram8(0xFFC545, 2);
        }));
    }
}

// The saved-game exchange ($0FBFB4) with its choice block's set-up ($0FC004-$0FC040), and
// message 96 ($0FC062-$0FC068): the reconnection, the blocks swapped, the latch, equal
// directions, the peer's slot index into the slot base table on a kind-"1" cartridge, then the
// send slot's load (standing in, as the reconnection and the block transfer do).
const char* const kExchange = R"(
 bsr.w __piece_start + 0x0FC062 - 0x0FBFB4
 jsr 0x0FAE2A
 bcs.s done
 bsr.s setup
 jsr 0x0FB00C
 btst #0,0xFFFFC548.w
 bne.s done
 move.b 0xFF5400,%d0
 cmp.b 0xFFFFC580.w,%d0
 beq.w __piece_start + 0x0FB442 - 0x0FBFB4
 cmpi.b #0x31,0x01C5.w
 bne.s load
 moveq #0,%d0
 move.b 0xFF5402,%d0
 move.b %d0,0xFFFFC583.w
 add.w %d0,%d0
 add.w %d0,%d0
 lea __piece_start + 0x0FBE8C - 0x0FBFB4(%pc),%a0
 move.l 0(%a0,%d0.w),0xFFFFC588.w
at 0x0FC000
load:
 bsr.s __piece_start + 0x0FC040 - 0x0FBFB4
at 0x0FC002
done:
 rts
at 0x0FC004
setup:
 move.b #3,0xFFFFC557.w
 lea 0xFF4000,%a6
 move.l %a6,0xFFFFC56A.w
 clr.w 0xFFFFC55C.w
 clr.w 0xFFFFC55A.w
 move.l #0xFF5400,0xFFFFC566.w
 move.w #3,0xFFFFC55E.w
 move.w #3,0xFFFFC560.w
 move.b 0xFFFFC580.w,(%a6)+
 move.b 0xFFFFC582.w,(%a6)+
 move.b 0xFFFFC583.w,(%a6)+
 clr.b (%a6)+
 rts
)";

const char* const kMessage96 = R"(
 moveq #96,%d7
 bra.w __piece_start + 0x0FAA9E - 0x0FC062
)";

TEST(LinkDiff, SavedGameExchangeAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FBFB4, kExchange, 0x0FC040}, {0x0FC062, kMessage96, 0x0FC068}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        EXPECT_TRUE(b.rom().longs(0x0FBE8C, {0x200003, 0x205503, 0x20AA03}));
    });
    struct Case {
        const char* name;
        bool reconnected, error;
        uint8_t own_flag, peer_flag, peer_slot, digit;
    };
    const Case cases[] = {
        {"the reconnection timed out", false, false, 0, 1, 0, '0'},
        {"a link error in the blocks", true, true, 0, 1, 0, '0'},
        {"equal directions", true, false, 1, 1, 0, '0'},
        {"kind \"0\": the chosen slot", true, false, 0, 1, 2, '0'},
        {"kind \"1\": the peer's slot 0", true, false, 0, 1, 0, '1'},
        {"kind \"1\": the peer's slot 2", true, false, 1, 0, 2, '1'},
        {"kind \"2\": the chosen slot", true, false, 1, 0, 1, '2'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(h.agrees(0x0FBFB4, [&c](GuestBench& b) {
            for (uint32_t at : {0x0FC040u, 0x0FB442u, 0x0FB462u})
                b.record_calls(at);
            b.stand_in(0x0FAA9E, [] { m68k_write8(0xFFC741, static_cast<uint8_t>(m68k_regs.d[7])); });
            b.stand_in(0x0FAE2A, [&c] {
                m68k_regs.sr = static_cast<uint16_t>(c.reconnected ? (m68k_regs.sr & ~1) : (m68k_regs.sr | 1));
            });
            b.stand_in(0x0FB00C, [&c] {
                m68k_write8(0xFFC548, c.error ? 1 : 0);
                m68k_write8(0xFF5400, c.peer_flag);
                m68k_write8(0xFF5402, c.peer_slot);
            });
            rom_image[0x0001C5] = c.digit;
            b.ram8(0xFFC580, c.own_flag);
            b.ram8(0xFFC582, 1);
            b.ram8(0xFFC583, 2);
            b.ram32(0xFFC588, 0x205503);
            b.ram32(0xFF4000, 0xA5A5A5A5);
        }));
    }
    rom_image[0x0001C5] = '0';
}

} // namespace

