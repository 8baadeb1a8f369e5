// The V-blank mode routines against the interpreter running the same routines written as
// 68000 assembly: registers, condition codes, work RAM, VRAM, VSRAM and the bus accesses
// must agree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/system/system_routines.h"
#include "game/system/vblank_test_support.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"
#include "tools/fixture/fixture_image.h"

using namespace vblank_test;

namespace {

// The DMA start of the V-blank modes: \1 length, \2 source long, \3 command high, \4 command
// low, \5 repeat, \6 first word.
const char* const kDmaMacro = R"(
 .macro dma len, src, hi, lo, rep, word
 move.w #0x100,0xA11100
 move.l #\len,(%a5)
 move.l #\src,(%a5)
 move.w #0x977F,(%a5)
 move.w #\hi,(%a5)
 move.w #\lo,-(%a7)
9: btst #0,0xA11100
 bne.s 9b
 move.w (%a7)+,(%a5)
 move.w #0,0xA11100
 move.l #\rep,(%a5)
 move.w \word,-4(%a5)
 .endm
 .macro dma_rec len, hi, lo, rep
 move.w #0x100,0xA11100
 move.l #\len,(%a5)
 move.l (%a1)+,(%a5)
 move.w (%a1)+,(%a5)
 move.w #\hi,(%a5)
 move.w #\lo,-(%a7)
9: btst #0,0xA11100
 bne.s 9b
 move.w (%a7)+,(%a5)
 move.w #0,0xA11100
 move.l #\rep,(%a5)
 move.w %a1,-4(%a5)
 .endm
)";

struct Piece {
    uint32_t at;
    const char* source;
};

const Piece kPieces[] = {
    {0x00514E, R"(
 moveq #0,%d6
 lea 0xC00004,%a4
 move.w #0x8F01,(%a4)
 move.l #0x00940000,%d4
 move.w %d5,%d4
 lsr.l #8,%d4
 move.w %d4,(%a4)
 move.w #0x9300,%d4
 move.b %d5,%d4
 move.w %d4,(%a4)
 move.w #0x9780,(%a4)
 ori.l #0x40000080,%d7
 move.l %d7,(%a4)
 move.w %d6,-4(%a4)
1: move.w (%a4),%d4
 btst #1,%d4
 bne.s 1b
 move.w #0x8F02,(%a4)
 rts
)"},
    {0x00526A, R"(
 lea 0xC00004,%a5
 dma 0x94019318, 0x96829500, 0x5850, 0x0083, 0x18500003, 0xFF0400
 btst #0,(0xCD2E).w
 beq.w 10f
 moveq #0,%d6
 move.b (0xCD20).w,%d6
 divu #16,%d6
 swap %d6
 mulu #3,%d6
 add.w (0xCD14).w,%d6
 move.w %d6,(0xCD22).w
 moveq #0,%d6
 move.b (0xCD21).w,%d6
 divu #12,%d6
 swap %d6
 add.w %d6,%d6
 add.w (0xCD16).w,%d6
 move.w %d6,(0xCD24).w
 move.l #0xFF8000,(0xCD26).w
 move.l #0xE080,(0xCD2A).w
 jsr (0x59BE).w
 move.l #0xFF9000,(0xCD26).w
 move.l #0xF080,(0xCD2A).w
 jsr (0x59BE).w
 bclr #0,(0xCD2E).w
 jsr 0x137C6
 bra.w 13f
10: tst.b 0xFF0120
 beq.s 11f
 lea 0xC00004,%a5
 dma 0x94019380, 0x96C69500, 0x6A80, 0x0083, 0x2A800003, 0xFF8C00
11: subq.b #1,(0xCD46).w
 bne.s 12f
 move.b #16,(0xCD46).w
 moveq #0,%d2
 move.b (0xCD47).w,%d2
 addq.b #1,%d2
 cmpi.b #3,%d2
 bne.s 1f
 moveq #0,%d2
1: move.b %d2,(0xCD47).w
 mulu #966,%d2
 lea 0x0342B0,%a1
 adda.w %d2,%a1
 lea 0xC00004,%a5
 dma_rec 0x940193E0, 0x7420, 0x0082, 0x34200002
12: subq.b #1,(0xCDA2).w
 bne.s 13f
 move.b #10,(0xCDA2).w
 moveq #0,%d2
 move.b (0xCDA1).w,%d2
 eori.w #1,%d2
 move.b %d2,(0xCDA1).w
 mulu #774,%d2
 lea 0x034E02,%a1
 adda.w %d2,%a1
 lea 0xC00004,%a5
 dma_rec 0x94019380, 0x7120, 0x0082, 0x31200002
13: subq.b #1,(0xCD89).w
 bne.s 14f
 move.b #5,(0xCD89).w
 moveq #0,%d2
 move.b (0xCD88).w,%d2
 addq.b #1,%d2
 cmpi.b #12,%d2
 bne.s 1f
 moveq #0,%d2
1: move.b %d2,(0xCD88).w
 add.w %d2,%d2
 lea 0xFF0300,%a6
 lea 0x005490,%a5
 move.w 0(%a5,%d2.w),2(%a6)
 move.w 24(%a5,%d2.w),0x22(%a6)
 move.w 48(%a5,%d2.w),0x42(%a6)
 move.w 72(%a5,%d2.w),0x62(%a6)
14: rts
)"},
    {0x0054F0, R"(
 tst.b 0xFF0120
 beq.w 1f
 lea 0xC00004,%a5
 dma 0x94019340, 0x96829500, 0x5800, 0x0083, 0x18000003, 0xFF0400
 lea 0xC00004,%a5
 dma 0x94079300, 0x96C89500, 0x7000, 0x0083, 0x30000003, 0xFF9000
 lea 0xC00004,%a5
 dma 0x94079300, 0x96C09500, 0x6000, 0x0083, 0x20000003, 0xFF8000
 lea 0xC00000,%a0
 move.l #0x5C000003,0xC00004
 move.w 0xFF0200,(%a0)
 move.w 0xFF0202,(%a0)
 move.l #0x40000010,0xC00004
 move.w #0,(%a0)
 move.w #0x100,(%a0)
1: rts
)"},
    {0x005602, R"(
 tst.b 0xFF0120
 beq.w 1f
 lea 0xC00004,%a5
 dma 0x94019340, 0x96829500, 0x5800, 0x0083, 0x18000003, 0xFF0400
 lea 0xC00004,%a5
 dma 0x94079300, 0x96C89500, 0x7000, 0x0083, 0x30000003, 0xFF9000
 lea 0xC00004,%a5
 dma 0x94019380, 0x96C69500, 0x6A80, 0x0083, 0x2A800003, 0xFF8C00
 moveq #0,%d5
 lea 0xC00000,%a0
 move.l #0x5C000003,0xC00004
 move.w #447,%d7
2: move.w %d5,(%a0)
 dbf %d7,2b
 move.l #0x40000010,0xC00004
 move.w #0,(%a0)
 move.w #0x100,(%a0)
1: rts
)"},
    {0x005716, R"(
 tst.b 0xFF0120
 beq.w 9f
 subq.b #1,(0xCDB3).w
 bne.w 2f
 move.b #30,(0xCDB3).w
 eori.b #1,(0xCDB4).w
 lea 0xC00004,%a5
 bne.w 1f
 dma 0x94079300, 0x96C09500, 0x6000, 0x0083, 0x20000003, 0xFF8000
 bra.w 2f
1: dma 0x94079300, 0x96A29580, 0x6000, 0x0083, 0x20000003, 0xFF4500
2: lea 0xC00004,%a5
 dma 0x94019340, 0x96829500, 0x5800, 0x0083, 0x18000003, 0xFF0400
 lea 0xC00004,%a5
 dma 0x94079300, 0x96C89500, 0x7000, 0x0083, 0x30000003, 0xFF9000
 moveq #0,%d5
 lea 0xC00000,%a0
 move.l #0x5C000003,0xC00004
 move.w #0x1BF,%d7
3: move.w %d5,(%a0)
 dbf %d7,3b
9: rts
)"},
    {0x005876, R"(
 tst.b 0xFF0120
 beq.w 9f
 lea 0xC00004,%a5
 dma 0x94019340, 0x96829500, 0x5800, 0x0083, 0x18000003, 0xFF0400
 subq.b #1,(0xCD46).w
 bne.w 7f
 move.b #8,(0xCD46).w
 moveq #0,%d2
 move.b (0xCD47).w,%d2
 addq.b #1,%d2
 cmpi.b #3,%d2
 bne.s 1f
 moveq #0,%d2
1: move.b %d2,(0xCD47).w
 mulu #6,%d2
 lea 0x0059AE,%a6
 moveq #0,%d6
 move.b (0xCDAA).w,%d6
 cmpi.b #3,%d6
 beq.w 8f
 subq.w #2,%d6
 bmi.s 7f
 lsl.w #2,%d6
 movea.l 0(%a6,%d6.w),%a1
 adda.w %d2,%a1
6: lea 0xC00004,%a5
 dma_rec 0x94019300, 0x4A20, 0x0083, 0x0A200003
 bra.w 7f
8: move.b #2,(0xCD46).w
 lea 0x05CEA6,%a1
 tst.w %d2
 beq.s 6b
 move.l #0x4A200003,%d7
 move.w #0x200,%d5
 jsr (0x514E).w
7: lea 0xC00004,%a1
 move.w #0x8F20,(%a1)
 move.w (0xCD14).w,%d5
 lea 0xC00000,%a0
 move.l #0x5C000003,(%a1)
 move.w #22,%d7
4: move.w %d5,(%a0)
 dbf %d7,4b
 move.l #0x5C020003,(%a1)
 move.w #22,%d7
5: move.w %d5,(%a0)
 dbf %d7,5b
 move.w #0x8F02,(%a1)
9: rts
)"},
    {0x0059BE, R"(
 move.l (0xCD26).w,%d1
 move.l (0xCD2A).w,%d0
 move.w #0xC00,%d2
 move.w (0xCD24).w,%d4
 lsl.w #7,%d4
 sub.w %d4,%d2
 add.w %d4,%d1
 jsr (0x59F8).w
 move.l (0xCD26).w,%d1
 move.l (0xCD2A).w,%d0
 move.w (0xCD24).w,%d2
 lsl.w #7,%d2
 move.w #0xC00,%d4
 sub.w %d2,%d4
 subi.w #0x200,%d2
 add.w %d4,%d0
 jsr (0x59F8).w
 rts
 tst.w %d2
 ble.w 9f
 cmpi.w #0xA00,%d2
 bcs.s 1f
 move.w #0xA00,%d2
1: movea.l %d1,%a5
 lsr.w #1,%d2
 lea 0xC00004,%a6
 move.w #0x100,0xA11100
 move.w %d2,%d6
 andi.w #0xFF,%d2
 lsr.w #8,%d6
 andi.w #0xFF,%d6
 ori.w #0x9300,%d2
 ori.w #0x9400,%d6
 move.w %d2,(%a6)
 move.w %d6,(%a6)
 lsr.l #1,%d1
 move.l %d1,%d5
 move.l %d1,%d6
 andi.w #0xFF,%d1
 lsr.l #8,%d5
 andi.w #0xFF,%d5
 lsr.l #8,%d6
 lsr.l #8,%d6
 andi.w #0xFF,%d6
 ori.w #0x9500,%d1
 ori.w #0x9600,%d5
 ori.w #0x9700,%d6
 move.w %d1,(%a6)
 move.w %d5,(%a6)
 move.w %d6,(%a6)
 andi.l #0xFFFF,%d0
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 ori.w #0x80,%d6
 swap %d6
 move.w %d6,(%a6)
 swap %d6
 move.w %d6,-(%a7)
2: btst #0,0xA11100
 bne.s 2b
 move.w (%a7)+,(%a6)
 move.w #0,0xA11100
 andi.l #0xFFFF,%d0
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 move.l %d6,(%a6)
 move.w (%a5),-4(%a6)
9: rts
)"},
    {0x0137C6, " rts\n"},
};

constexpr uint32_t RETURN_ADDRESS = 0x00FFF0; // the bench's own

struct Outcome {
    M68kRegisterFile regs;
    std::vector<uint8_t> ram, vram;
    std::vector<uint16_t> vsram;
    std::vector<uint8_t> vdp_regs;
    uint64_t accesses;
    std::vector<BusAccessEntry> last;
};

using Prepare = std::function<void(GuestBench&)>;

// The tables the routines read from the image, and buffers with recognisable words.
void common_data(GuestBench& bench)
{
    RomBuilder& rom = bench.rom();
    for (unsigned n = 0; n < 3; ++n) {
        uint32_t data = 0x060000 + 0x400 * n;
        rom.be32(0x0342B0 + 966 * n, source_long(data));
        rom.be16(0x0342B0 + 966 * n + 4, source_word(data));
    }
    for (unsigned n = 0; n < 2; ++n) {
        uint32_t data = 0x061000 + 0x400 * n;
        rom.be32(0x034E02 + 774 * n, source_long(data));
        rom.be16(0x034E02 + 774 * n + 4, source_word(data));
    }
    rom.pattern(0x060000, 0x3000, [](uint32_t i) { return i * 13 + 5; });
    for (unsigned i = 0; i < 48; ++i)
        rom.be16(0x005490 + 2 * i, static_cast<uint16_t>(0x0111 * (i % 12) + i / 12));
    for (unsigned k = 0; k < 4; ++k) {
        rom.be32(0x0059AE + 4 * k, 0x063000 + 0x20 * k);
        for (unsigned p = 0; p < 3; ++p) {
            rom.be32(0x063000 + 0x20 * k + 6 * p, source_long(0x060000 + 0x200 * (3 * k + p)));
            rom.be16(0x063000 + 0x20 * k + 6 * p + 4, source_word(0x060000 + 0x200 * (3 * k + p)));
        }
    }
    rom.be32(0x05CEA6, source_long(0x061800));
    rom.be16(0x05CEA6 + 4, source_word(0x061800));
    fill_ram(bench, 0xFF0400, 0xFF0700, 0x0400);
    fill_ram(bench, 0xFF4500, 0xFF5300, 0x4500);
    fill_ram(bench, 0xFF8000, 0xFF9E00, 0x8000);
    bench.ram16(0xFF0200, 0xFFF0);
    bench.ram16(0xFF0202, 0x0008);
}

Outcome run(bool native, uint32_t routine, const Prepare& prepare,
            const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& code)
{
    GuestBench bench;
    Outcome out{};
    if (native) {
        EXPECT_TRUE(bench.use({register_system_routines}));
        bench.record_calls(0x0137C6); // the view's scroll writer: an RTS on both sides
    } else {
        EXPECT_TRUE(bench.use({}));
    }
    for (const auto& [at, bytes] : code)
        EXPECT_TRUE(bench.rom().bytes(at, bytes)) << bench.rom().last_error();
    common_data(bench);
    machine.vdp.regs[1] = 0x74;
    machine.vdp.regs[15] = 2;
    poison_vram();
    for (int i = 0; i < 8; ++i)
        m68k_regs.d[i] = 0x01020304u * (i + 1);
    for (int i = 0; i < 7; ++i)
        m68k_regs.a[i] = 0x00F0F000u + 0x10 * i;
    m68k_regs.sr = 0x2700;
    prepare(bench);
    uint64_t before = bus_access.ring.total;
    if (native) {
        EXPECT_TRUE(bench.call(routine));
    } else {
        // as the bench's call: a return address pushed, then the interpreter up to its RTS
        m68k_push_address(RETURN_ADDRESS);
        m68k_regs.pc = routine;
        int steps = 0;
        while (m68k_regs.pc != RETURN_ADDRESS && steps++ < 100000)
            EXPECT_EQ(interp_step(), INTERP_OK) << std::hex << m68k_regs.pc;
        EXPECT_EQ(m68k_regs.pc, RETURN_ADDRESS);
    }
    out.regs = m68k_regs;
    out.accesses = bus_access.ring.total - before;
    out.last = accesses_since(before);
    for (uint32_t a = 0; a < 0x10000; ++a) {
        out.ram.push_back(bench.peek8(0xFF0000 + a));
        out.vram.push_back(bench.vram(a));
    }
    for (unsigned i = 0; i < 40; ++i)
        out.vsram.push_back(bench.vsram(i));
    for (unsigned r = 0; r < 24; ++r)
        out.vdp_regs.push_back(bench.vdp_reg(r));
    return out;
}

struct AgainstInterpreter : ::testing::Test {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> code;
    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        for (const Piece& p : kPieces) {
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(m68k_assemble(std::string(kDmaMacro) + p.source, p.at, &bytes, &error)) << error;
            code.emplace_back(p.at, bytes);
        }
    }
};

TEST_F(AgainstInterpreter, EveryModePathAgrees)
{
    struct Case {
        const char* name;
        uint32_t routine;
        Prepare prepare;
    } cases[] = {
        {"mode 0 request", 0x00526A,
         [](GuestBench& b) {
             b.ram8(0xFFCD2E, 0x81);
             b.ram8(0xFFCD20, 17);
             b.ram16(0xFFCD14, 2);
             b.ram8(0xFFCD21, 2);
             b.ram16(0xFFCD16, 1);
             b.ram8(0xFFCD89, 1);
             b.ram8(0xFFCD88, 11);
         }},
        {"mode 0 waiting, all steps", 0x00526A,
         [](GuestBench& b) {
             b.ram8(0xFF0120, 1);
             b.ram8(0xFFCD46, 1);
             b.ram8(0xFFCD47, 2);
             b.ram8(0xFFCDA2, 1);
             b.ram8(0xFFCDA1, 1);
             b.ram8(0xFFCD89, 1);
             b.ram8(0xFFCD88, 4);
         }},
        {"mode 0 counting", 0x00526A, [](GuestBench& b) { b.ram8(0xFFCD46, 0); }},
        {"mode 1", 0x0054F0, [](GuestBench& b) { b.ram8(0xFF0120, 1); }},
        {"mode 1 not waiting", 0x0054F0, [](GuestBench&) {}},
        {"mode 3 switch", 0x005716,
         [](GuestBench& b) {
             b.ram8(0xFF0120, 1);
             b.ram8(0xFFCDB3, 1);
         }},
        {"mode 3 switch back", 0x005716,
         [](GuestBench& b) {
             b.ram8(0xFF0120, 1);
             b.ram8(0xFFCDB3, 1);
             b.ram8(0xFFCDB4, 1);
         }},
        {"mode 3 counting", 0x005716,
         [](GuestBench& b) {
             b.ram8(0xFF0120, 1);
             b.ram8(0xFFCDB3, 7);
         }},
        {"mode 4 weather 4", 0x005876,
         [](GuestBench& b) {
             b.ram8(0xFF0120, 1);
             b.ram8(0xFFCD46, 1);
             b.ram8(0xFFCDAA, 4);
             b.ram16(0xFFCD14, 0x0155);
         }},
        {"mode 4 weather 3 tiles", 0x005876,
         [](GuestBench& b) {
             b.ram8(0xFF0120, 1);
             b.ram8(0xFFCD46, 1);
             b.ram8(0xFFCD47, 2);
             b.ram8(0xFFCDAA, 3);
         }},
        {"mode 4 weather 3 cleared", 0x005876,
         [](GuestBench& b) {
             b.ram8(0xFF0120, 1);
             b.ram8(0xFFCD46, 1);
             b.ram8(0xFFCDAA, 3);
         }},
        {"mode 4 weather 1", 0x005876,
         [](GuestBench& b) {
             b.ram8(0xFF0120, 1);
             b.ram8(0xFFCD46, 1);
             b.ram8(0xFFCDAA, 1);
         }},
        {"mode 5", 0x005602, [](GuestBench& b) { b.ram8(0xFF0120, 1); }},
        {"ring offset 13", 0x0059BE,
         [](GuestBench& b) {
             b.ram32(0xFFCD26, 0xFF8000);
             b.ram32(0xFFCD2A, 0xE080);
             b.ram16(0xFFCD24, 13);
         }},
        {"ring offset 2", 0x0059BE,
         [](GuestBench& b) {
             b.ram32(0xFFCD26, 0xFF9000);
             b.ram32(0xFFCD2A, 0xF080);
             b.ram16(0xFFCD24, 2);
         }},
        {"fill", 0x00514E,
         [](GuestBench&) {
             m68k_regs.d[5] = 0x00000300;
             m68k_regs.d[7] = 0x20000002;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome interp = run(false, c.routine, c.prepare, code);
        Outcome native = run(true, c.routine, c.prepare, code);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(native.regs.d[i], interp.regs.d[i]) << "d" << i;
            EXPECT_EQ(native.regs.a[i], interp.regs.a[i]) << "a" << i;
        }
        EXPECT_EQ(native.regs.sr, interp.regs.sr);
        EXPECT_EQ(native.accesses, interp.accesses);
        EXPECT_EQ(native.last, interp.last);
        EXPECT_TRUE(native.ram == interp.ram) << "work RAM differs";
        EXPECT_TRUE(native.vram == interp.vram) << "VRAM differs";
        EXPECT_EQ(native.vsram, interp.vsram);
        EXPECT_EQ(native.vdp_regs, interp.vdp_regs);
    }
}

} // namespace
