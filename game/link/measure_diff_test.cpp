// Driver function 15 (the settling delay, the three phases' loops of register reads and the
// classing of the high period) against a reference 68000 program written from its steps. The
// register write and read stand in; the read gives bit 1 of register 2 from a script.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/link/link_routines.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace {

// $0FDD82; the forms end at $0FDE7C, four bytes short of the H-interrupt installer.
const char* const kMeasure = R"(
 .equ read_reg, __piece_start + 0x0FEF8E - 0x0FDD82
 .macro window lo, hi, class
 cmpi.w #\lo,%d7
 bcs.s 1f
 cmpi.w #\hi,%d7
 bcc.s 1f
 moveq #\class,%d0
 bra.s exit
1:
 .endm
 .macro phase until, limit, found, timeout
 moveq #0,%d7
2: moveq #2,%d1
 bsr.w read_reg
 btst #1,%d0
 \until \found
 addq.l #1,%d7
 cmpi.l #\limit,%d7
 bne.s 2b
 moveq #\timeout,%d0
 bra.w exit
 .endm
 move.w %sr,-(%sp)
 move.w #0x2700,%sr
 movem.l %d1-%d7/%a0-%a6,-(%sp)
 tst.w (0xFFFF0C).l
 beq.s go
 moveq #-1,%d0
 bra.w exit
go:
 move.b (0xFFFF66).l,%d0
 andi.b #0xFD,%d0
 ori.b #0x18,%d0
 moveq #0,%d1
 jsr 0x0FEED6
 move.l #0x48000,%d0
3: subq.l #1,%d0
 bne.s 3b
at 0x0FDDBA
phase_a:
 phase beq.s, 0x1000, phase_b, 1
at 0x0FDDD8
phase_b:
 phase bne.s, 0x3800, phase_c, 0
at 0x0FDDF6
phase_c:
 phase beq.s, 0x3800, classify, 1
at 0x0FDE14
classify:
 cmpi.w #0x80,%d7
 bcs.s again
 window 0x00B0, 0x0120, 5
 window 0x01C0, 0x01E0, 4
 window 0x0D20, 0x0DC0, 3
 window 0x0650, 0x0670, 6
 window 0x06C0, 0x06D8, 2
at 0x0FDE6A
again:
 bra.w phase_a
at 0x0FDE6E
exit:
 move.w %d0,(0xFFFF0E).l
 movem.l (%sp)+,%d1-%d7/%a0-%a6
 move.w (%sp)+,%sr
 rts
)";

// Register 2's bit 1 read by read, as the script gives it: a low read, a high read ending phase
// B, `length` more high reads (phase C's count), then a low read ending the period.
void period(std::vector<bool>& script, uint32_t length)
{
    script.push_back(false);
    script.push_back(true);
    script.insert(script.end(), length, true);
    script.push_back(false);
}

// Busy; a silent line (class 1 after 4,096 reads); bit 1 never rising (class 0 after 14,336)
// or, once risen, never falling (class 1); each window's least and greatest length; lengths below $80 and in
// the gaps between windows, measured again before a class.
TEST(MeasureDiff, PulseClassingAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FDD82, kMeasure}}, {register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint16_t busy;
        std::vector<uint32_t> lengths; // each a high period; none: the script below
        bool tail = false;             // the level read once the script has run out
        bool lead_low = false;         // one low read before the periods
    };
    const Case cases[] = {
        {1, {}, true},        {0, {}, true},         {0, {}, false},        {0, {0x00B0}, true},
        {0, {0x011F}, false}, {0, {0x01C0}, false},  {0, {0x01DF}, false},  {0, {0x0D20}, false},
        {0, {0x0DBF}, false}, {0, {0x0650}, false},  {0, {0x066F}, false},  {0, {0x06C0}, false},
        {0, {0x06D7}, false}, {0, {0x007F, 0x00B0}}, {0, {0x0120, 0x01E0, 0x0DC0, 0x0670, 0x06D8, 0x00AF, 0x06C0}},
        {0, {0x0000, 0x0001, 0x1000}, false}, {0, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "busy " << c.busy << ", " << c.lengths.size() << " periods, then "
                                        << (c.tail ? "high" : "low"));
        EXPECT_TRUE(h.agrees(0x0FDD82, [c](GuestBench& b) {
            auto script = std::make_shared<std::vector<bool>>();
            if (c.lead_low || (c.lengths.empty() && !c.tail))
                script->push_back(false); // phase A ends at once
            for (uint32_t length : c.lengths)
                period(*script, length);
            auto reads = std::make_shared<size_t>(0);
            const bool tail = c.tail;
            b.stand_in(0x0FEF8E, [script, reads, tail] {
                size_t i = (*reads)++;
                bool high = i < script->size() ? (*script)[i] : tail;
                m68k_regs.d[0] = high ? 0xFF : 0xFD;
                m68k_write16(0xFFC700, static_cast<uint16_t>(*reads));
            });
            b.stand_in(0x0FEED6, [] { m68k_write16(0xFFC702, static_cast<uint16_t>(m68k_regs.d[0] << 8 | m68k_regs.d[1])); });
            b.ram16(0xFFFF0C, c.busy);
            b.ram8(0xFFFF66, 0xA7);
            b.ram16(0xFFFF0E, 0x5555);
            m68k_regs.sr = 0x2000;
        }));
    }
}

} // namespace
