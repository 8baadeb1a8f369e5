// The driver's entry through its function table, and its per-frame tick, against reference
// 68000 programs written from their steps. For the tick: the watch and its frame divider, the register-2 poll (read, or D3 under the read suppress), the
// take-down after three clear polls with and without the kept line, and the debounce of the two
// sense inputs. The register read, the sense samples (this port's $FF and 1 unless a case says
// otherwise), the register reset and line 1 stand in; the calls of each are compared.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/link/link_routines.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace {

// From $0FEAEE; its forms end at $0FEC1E, 28 bytes short of the register reset.
const char* const kTick = R"(
 movem.l %d0-%d7/%a0-%a4,-(%a7)
 cmpi.b #1,(0xFFFF34).l
 bne.w sense
 addq.b #1,(0xFFFF5B).l
 cmpi.b #8,(0xFFFF5B).l
 bcc.s poll
 clr.w (0xFFFF1A).l
 bra.w done
poll:
 move.w #1,(0xFFFF1A).l
 clr.b (0xFFFF5B).l
 cmpi.w #2,(0xFFFF22).l
 bne.s read
 move.l %d3,%d0
 bra.s test
read:
 move.w %sr,-(%a7)
 ori.w #0x0700,%sr
 move.w 0xA11100,(0xFFFF24).l
 move.w #0x0100,0xA11100
 nop
 move.b #0x1F,0xA1000D
 move.w (0xFFFF24).l,0xA11100
 move.w (%a7)+,%sr
 moveq #2,%d1
 jsr 0x0FEF8E
test:
 btst #3,%d0
 beq.s clear
 move.w #1,(0xFFFF16).l
 move.w #1,(0xFFFF14).l
 clr.b (0xFFFF31).l
 bra.s sense
clear:
 addq.b #1,(0xFFFF31).l
 cmpi.b #3,(0xFFFF31).l
 bcs.s sense
 move.b #11,(0xFFFF31).l
 clr.b (0xFFFF34).l
 clr.w (0xFFFF12).l
 clr.w (0xFFFF14).l
 clr.w (0xFFFF16).l
 jsr 0x0FEC3A
 cmpi.w #1,(0xFFFF1C).l
 beq.s sense
 jsr 0x0FED7C
sense:
 jsr 0x0FEDFA
 cmpi.l #1,%d0
 beq.s broken
 jsr 0x0FEE52
 cmpi.l #1,%d0
 bne.s broken
 addq.b #1,(0xFFFF57).l
 cmpi.b #11,(0xFFFF57).l
 bcs.s done
 clr.w (0xFFFF18).l
 move.b #11,(0xFFFF57).l
 bra.s done
broken:
 clr.b (0xFFFF57).l
 move.w #1,(0xFFFF18).l
done:
 movem.l (%a7)+,%d0-%d7/%a0-%a4
 rts
)";

struct TickCase {
    const char* what;
    uint8_t watch = 0, divider = 0, loss = 0, count = 0;
    uint16_t suppress = 0, keep = 0, status = 0x5555;
    uint32_t d3 = 0x33333333;
    std::optional<uint8_t> reg2 = std::nullopt;                      // register 2 (else $FF)
    std::optional<uint32_t> in_a = std::nullopt, in_b = std::nullopt; // the sense samples (else 1)
};

TEST(TickDiff, AgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FEAEE, kTick, 0x0FEC1E}}, {register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    const TickCase cases[] = {
        // Not watched: the sense inputs every frame, nothing else; a watch of 2 is not 1.
        {"idle", 0, 7},
        {"watch 2", 2, 7, 0, 0, 0, 0, 0x5555, 0x33333333, 0xF7},
        // Watched, frames 1 to 7 of the divider: the strobe cleared, no device access; its
        // byte wrapping from $FF to 0.
        {"frame 1", 1, 0},
        {"frame 7", 1, 6},
        {"divider wraps", 1, 0xFF},
        // The eighth frame: the poll ($FF as on this port, the connection bit set, or others).
        {"poll, no device", 1, 7, 2},
        {"poll, bit 3 set", 1, 7, 11, 0, 0, 0, 0x5555, 0x33333333, 0x08},
        {"first clear poll", 1, 7, 0, 0, 0, 0, 0x5555, 0x33333333, 0xF7},
        {"second clear poll", 1, 7, 1, 0, 0, 0, 0x5555, 0x33333333, 0xF7},
        {"third clear poll", 1, 7, 2, 0, 0, 0, 0x5555, 0x33333333, 0xF7},
        {"third, line kept", 1, 7, 2, 0, 0, 1, 0x5555, 0x33333333, 0xF7},
        {"after a take-down", 1, 7, 11, 0, 0, 2, 0x5555, 0x33333333, 0xF7},
        // The read suppress: D3 as it stood on entry, either value of bit 3; 1 is not 2.
        {"suppress, D3 bit 3 set", 1, 7, 2, 0, 2, 0, 0x5555, 0x00000008},
        {"suppress, D3 bit 3 clear", 1, 7, 2, 0, 2, 0, 0x5555, 0xFFFFFFF7},
        {"suppress 1 reads", 1, 7, 0, 0, 1, 0, 0x5555, 0xFFFFFFF7, 0xF7},
        // The debounce: input A 0 and B 1 at counts 9, 10 and 11; B 0; A 0 with B a long
        // that is not 1 in its upper bytes.
        {"count 9", 0, 0, 0, 9, 0, 0, 1, 0x33333333, std::nullopt, 0, 1},
        {"count 10", 0, 0, 0, 10, 0, 0, 1, 0x33333333, std::nullopt, 0, 1},
        {"count 11", 0, 0, 0, 11, 0, 0, 0, 0x33333333, std::nullopt, 0, 1},
        {"input B 0", 0, 0, 0, 10, 0, 0, 0, 0x33333333, std::nullopt, 0, 0},
        {"input B $10001", 0, 0, 0, 10, 0, 0, 0, 0x33333333, std::nullopt, 0, 0x10001},
        {"input A $10001", 0, 0, 0, 10, 0, 0, 0, 0x33333333, std::nullopt, 0x10001, 1},
        {"poll and count 10", 1, 7, 0, 10, 0, 0, 1, 0x33333333, 0x08, 0, 1},
    };
    for (const TickCase& c : cases)
        EXPECT_TRUE(h.agrees(0x0FEAEE, [&c](GuestBench& b) {
            uint8_t reg2 = c.reg2.value_or(0xFF);
            uint32_t in_a = c.in_a.value_or(1), in_b = c.in_b.value_or(1);
            b.stand_in(0x0FEF8E, [reg2] { m68k_regs.d[0] = reg2; });
            b.stand_in(0x0FEDFA, [in_a] { m68k_regs.d[0] = in_a; });
            b.stand_in(0x0FEE52, [in_b] { m68k_regs.d[0] = in_b; });
            b.record_calls(0x0FEC3A);
            b.record_calls(0x0FED7C);
            b.ram8(0xFFFF34, c.watch);
            b.ram8(0xFFFF5B, c.divider);
            b.ram8(0xFFFF31, c.loss);
            b.ram8(0xFFFF57, c.count);
            b.ram16(0xFFFF22, c.suppress);
            b.ram16(0xFFFF1C, c.keep);
            b.ram16(0xFFFF18, c.status);
            b.ram16(0xFFFF1A, 0x7777);
            for (uint32_t a : {0xFFFF12u, 0xFFFF14u, 0xFFFF16u})
                b.ram16(a, 0x4444);
            m68k_regs.d[3] = c.d3;
            m68k_regs.sr = 0x2600;
        })) << c.what;
}

} // namespace

namespace {

// The function table from $0FD7CE (a BRA.W to each function; 6 and 11 to the answer for no
// function) and the entry at $0FD80E with that answer.
std::string entry_reference()
{
    const uint32_t functions[16] = {0x0FD848, 0x0FD9C6, 0x0FDA04, 0x0FDA42, 0x0FDACA, 0x0FDB0C, 0x0FD82A, 0x0FDB8A,
                                    0x0FDC18, 0x0FDCB4, 0x0FDCBA, 0x0FD82A, 0x0FDCF4, 0x0FDD22, 0x0FDD50, 0x0FDD82};
    std::string s = "table:\n";
    for (uint32_t f : functions)
        s += " bra.w __piece_start + " + std::to_string(f) + " - 0x0FD7CE\n";
    s += R"(
at 0x0FD80E
 cmpi.l #16,%d0
 bcc.w none
 add.w %d0,%d0
 add.w %d0,%d0
 move.w %sr,-(%a7)
 ori.w #0x0700,%sr
 jsr table(%pc,%d0.w)
 move.w (%a7)+,%sr
 rts
at 0x0FD82A
none:
 moveq #-1,%d0
 rts
)";
    return s;
}

// Every number from 0 to 15 reaches its function (stood in: it notes D0 and the mask it runs
// under, and changes the flags), with the caller's SR back; 16, -1 and $00010002 answer -1
// without touching SR.
TEST(EntryDiff, AgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FD7CE, entry_reference(), 0x0FD82E}}, {register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    const uint32_t functions[] = {0x0FD848, 0x0FD9C6, 0x0FDA04, 0x0FDA42, 0x0FDACA, 0x0FDB0C, 0x0FDB8A,
                                  0x0FDC18, 0x0FDCB4, 0x0FDCBA, 0x0FDCF4, 0x0FDD22, 0x0FDD50, 0x0FDD82};
    h.common([&functions](GuestBench& b) {
        for (uint32_t f : functions)
            b.stand_in(f, [f] {
                m68k_write16(0xFFC700, static_cast<uint16_t>(f));
                m68k_write16(0xFFC702, static_cast<uint16_t>(m68k_regs.d[0]));
                m68k_write16(0xFFC704, m68k_regs.sr);
                m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr ^ 0x001F);
            });
    });
    for (uint32_t n = 0; n < 16; ++n)
        for (uint16_t sr : {0x2000, 0x2315})
            EXPECT_TRUE(h.agrees(0x0FD80E, [n, sr](GuestBench&) {
                m68k_regs.d[0] = n;
                m68k_regs.sr = sr;
            })) << n << " " << sr;
    for (uint32_t n : {16u, 0xFFFFFFFFu, 0x00010002u})
        EXPECT_TRUE(h.agrees(0x0FD80E, [n](GuestBench&) {
            m68k_regs.d[0] = n;
            m68k_regs.sr = 0x2315;
        })) << n;
}

} // namespace
