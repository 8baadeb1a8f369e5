// Driver function 3 (its refusals, the overseas test and the record's copy into the dial
// buffer) and the pulse dialler (the buffer copy, the output update, the character loop with
// its pulse cycles), against reference 68000 programs written from their steps. The waits, the
// H-interrupt installer, the status clear and the driver call stand in; each wait notes its
// count, each driver call its function.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/link/link_routines.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace {

// Function 3 from $0FDA42; its forms end at $0FDAB2, ten bytes short of the success exit.
const char* const kDialRequest = R"(
 .equ refused, __piece_start + 0x0FDAC2 - 0x0FDA42
 .equ hint_install, __piece_start + 0x0FDE80 - 0x0FDA42
 .equ clear, __piece_start + 0x0FDECA - 0x0FDA42
 movem.l %d1-%d7/%a0-%a5,-(%sp)
 cmpi.w #1,(0xFFFF0C).l
 beq.w refused
 cmpi.b #1,(0xFFFF34).l
 beq.w refused
 cmpi.b #0xFF,(0xFFFF5C).l
 beq.w refused
 tst.w (0xFFFF1E).l
 beq.s start
 cmpi.b #3,2(%a0)
 beq.s start
 jmp 0x0FF104
start:
 bsr.w hint_install
 bsr.w clear
 move.w #1,(0xFFFF0C).l
 move.b #3,(0xFFFF2F).l
 lea (0xFFFF36).l,%a1
 move.b (%a0)+,(%a1)+
 move.b (%a0)+,(%a1)+
 move.b (%a0)+,(%a1)+
 moveq #27,%d1
1: move.b (%a0)+,%d0
 beq.s 2f
 move.b %d0,(%a1)+
 dbf %d1,1b
2: clr.b (%a1)
)";

// The success and refusal exits and the common restore ($0FDABC-$0FDACA).
const char* const kDialExits = R"(
 moveq #0,%d0
 bra.w exit
at 0x0FDAC2
 moveq #-1,%d0
at 0x0FDAC4
exit:
 movem.l (%sp)+,%d1-%d7/%a0-%a5
 rts
)";

// The dialler ($0FF104-$0FF216) and the two line routines that fall into the wait.
const char* const kDialString = R"(
 .equ driver, __piece_start + 0x0FD80E - 0x0FF104
 .equ dial_ok, __piece_start + 0x0FDABC - 0x0FF104
 .equ strobe, __piece_start + 0x0FF216 - 0x0FF104
 .equ idle, __piece_start + 0x0FF226 - 0x0FF104
 .equ wait, __piece_start + 0x0FF236 - 0x0FF104
 move.w %sr,-(%sp)
 move.w #0x2700,%sr
 movem.l %d0-%d3/%a0-%a2,-(%sp)
 jsr 0x0FDECA
 movea.l %a0,%a2
 lea (0xFFFF36).l,%a1
 moveq #30,%d0
1: move.b (%a2)+,(%a1)+
 dbf %d0,1b
 clr.b (%a1)
 move.w 0xA11100,(0xFFFF24).l
 move.w #0x0100,0xA11100
 nop
 move.b #0x1F,0xA1000D
 move.w (0xFFFF24).l,0xA11100
 bsr.w strobe
 tst.b (0xFFFF35).l
 beq.s no_outputs
 move.b (0xFFFF5E).l,%d1
 bclr #0,%d1
 bset #1,%d1
 move.b %d1,(0xFFFF5E).l
 btst #2,%d1
 bne.s 2f
 move.b #0x04,0xA10007
 bra.s 3f
2: move.b #0x0C,0xA10007
3: move.b #0x02,0xA10007
 move.b #0x0B,0xA10007
 move.b #0x0F,0xA10007
 move.b #0x09,0xA10007
 move.b #0x01,0xA10007
no_outputs:
 move.w #3202,%d0
 bsr.w wait
 lea 3(%a0),%a2
next:
 move.b (%a2)+,%d1
 beq.s done
 cmpi.b #0x2C,%d1
 bne.s digit
 move.w #1250,%d0
 bra.s pause
digit:
 move.b %d1,%d2
 subi.b #0x30,%d2
 bmi.s next
 move.b %d1,%d3
 subi.b #0x3A,%d3
 bpl.s next
 tst.b %d2
 bne.s 4f
 moveq #10,%d2
4:
5: bsr.w idle
 moveq #61,%d0
 bsr.w wait
 bsr.w strobe
 moveq #39,%d0
 bsr.w wait
 subq.b #1,%d2
 bne.s 5b
 move.w #712,%d0
pause:
 bsr.w wait
 bra.s next
done:
 cmpi.b #1,(%a0)
 beq.s 6f
 moveq #2,%d0
 bsr.w driver
6: movem.l (%sp)+,%d0-%d3/%a0-%a2
 move.w (%sp)+,%sr
 bra.w dial_ok
at 0x0FF216
strobe_lines:
 move.b #0x07,0xA10007
 move.b #0x09,0xA10007
at 0x0FF226
idle_lines:
 move.b #0x07,0xA10007
 move.b #0x01,0xA10007
)";

struct Case {
    std::string record;    // from byte 0; a 0 is appended
    uint16_t busy = 0;
    uint8_t watch = 0, lock = 0;
    uint16_t overseas = 1;
    uint8_t mode = 0, shadow = 0;
};

::testing::AssertionResult run(const DiffHarness& h, const Case& c)
{
    return h.agrees(0x0FDA42, [c](GuestBench& b) {
        b.record_calls(0x0FDE80);
        b.record_calls(0x0FDECA);
        auto waits = std::make_shared<uint32_t>(0);
        b.stand_in(0x0FF236, [waits] {
            m68k_write16(0xFFC700 + 2 * ((*waits)++ & 127), static_cast<uint16_t>(m68k_regs.d[0]));
        });
        b.stand_in(0x0FD80E, [] { m68k_write16(0xFFC6F0, static_cast<uint16_t>(m68k_regs.d[0])); });
        for (size_t i = 0; i < c.record.size(); ++i)
            b.ram8(0xFFC500 + static_cast<uint32_t>(i), static_cast<uint8_t>(c.record[i]));
        b.ram8(0xFFC500 + static_cast<uint32_t>(c.record.size()), 0);
        b.ram_fill(0xFFFF36, 32, 0x5A);
        b.ram16(0xFFFF0C, c.busy);
        b.ram8(0xFFFF34, c.watch);
        b.ram8(0xFFFF5C, c.lock);
        b.ram16(0xFFFF1E, c.overseas);
        b.ram8(0xFFFF35, c.mode);
        b.ram8(0xFFFF5E, c.shadow);
        b.ram8(0xFFFF2F, 0x44);
        m68k_regs.a[0] = 0xFFC500;
        m68k_regs.sr = 0x2700;
    });
}

std::string rec(std::initializer_list<int> header, const char* text)
{
    std::string s;
    for (int v : header)
        s.push_back(static_cast<char>(v));
    return s + text;
}

DiffHarness dial_harness()
{
    DiffHarness h({{0x0FDA42, kDialRequest}, {0x0FDABC, kDialExits, 0x0FDACA}, {0x0FF104, kDialString, 0x0FF236}},
                  {register_link_routines});
    h.skip(0x0FDAB2, 0x0FDABC);
    return h;
}

// The refusals, each side of the overseas test, and the copy: a zero among the three header
// bytes, a zero at the fourth byte, a record of exactly 31 bytes, 32 and 40 (cut to 31).
TEST(DialDiff, DialRequestAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h = dial_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    std::vector<Case> cases = {
        {rec({2, 1, 3}, "123"), 1}, {rec({2, 1, 3}, "123"), 0, 1}, {rec({2, 1, 3}, "123"), 0, 0, 0xFF},
        {rec({2, 1, 3}, "123"), 2, 2, 0xFE}, {rec({0, 1, 3}, "5551234")}, {rec({2, 0, 7}, "9"), 0, 0, 0, 0},
        {rec({1, 0, 0}, ""), 0, 0, 0, 0},
    };
    cases.push_back({rec({7, 0, 9}, "") + std::string(1, '\0') + "77", 0, 0, 0, 0});
    for (size_t n : {28u, 29u, 37u}) {
        Case c{rec({2, 1, 3}, "")};
        for (size_t i = 0; i < n; ++i)
            c.record.push_back(static_cast<char>('0' + i % 10));
        cases.push_back(c);
    }
    for (const Case& c : cases)
        EXPECT_TRUE(run(h, c)) << c.record.size() << " bytes, busy " << c.busy << " watch " << int(c.watch) << " lock "
                               << int(c.lock) << " overseas " << c.overseas;
}

// The dialler: a '5', a '0' (ten cycles), '1' '2', '5' ',' '5', an empty number, the bytes
// either side of the digits and others skipped, byte 0 of 1 (no driver call), the output update
// with shadow bit 2 each way and without an output mode, a record longer than the buffer.
TEST(DialDiff, DiallerAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h = dial_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    const Case cases[] = {
        {rec({0, 0, 0}, "5")},
        {rec({2, 0, 2}, "0"), 0, 0, 0, 1, 1, 0x00},
        {rec({2, 0, 2}, "12"), 0, 0, 0, 1, 2, 0x07},
        {rec({2, 0, 2}, "5,5")},
        {rec({2, 0, 2}, "")},
        {rec({1, 0, 2}, "/:- #*Az9,,")},
        {rec({2, 0, 4}, "0123456789,0123456789,0123456789,42")},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(run(h, c)) << c.record.substr(3);
}

} // namespace
