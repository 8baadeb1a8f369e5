// kit_cycles: the kit's time for instructions decoded by the interpreter, against the manual's
// counts for each form (operand modes, directions, counts and data the time depends on).
#include "game/testing/kit_cycles.h"

#include <gtest/gtest.h>

#include "game/testing/guest_bench.h"
#include "tools/fixture/fixture_image.h"

namespace {

// Assembles each source line, places it in the image, decodes it and compares the time. The
// instructions are never executed, so the register values set up once hold for all cases.
TEST(KitCycles, EachFormAtTheManualsTime)
{
    if (!m68k_assembler_available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    // Register-dependent counts rest on the values set below: lsl.l %d1,%d2 takes 8 + 2 x 5 = 18
    // with 5 in d1. The two bclr forms on d0 differ because a bit number above 15 costs 2 cycles
    // more.
    struct {
        const char* source;
        int cycles;
    } cases[] = {
        {"move.w (%a0)+,%d0", 8},        {"move.l %d0,-(%a1)", 12},       {"move.w #0x100,0xA11100", 20},
        {"add.w %d0,(0xF100).w", 16},    {"add.w (%a0),%d1", 8},          {"add.l #0x10000,%d1", 16},
        {"addq.w #2,%a0", 8},            {"subq.l #1,%d0", 8},            {"subq.b #1,(0xCD46).w", 16},
        {"lsl.w #7,%d4", 20},            {"lsl.l %d1,%d2", 18},           {"asr.w (%a0)", 12},
        {"mulu #3,%d6", 46},             {"mulu %d3,%d6", 38 + 2 * 3},    {"divu #16,%d6", 144},
        {"btst #0,(0xCD2E).w", 16},      {"bclr #0,(0xCD2E).w", 20},      {"btst %d1,%d0", 6},
        {"bclr #3,%d0", 12},            {"bclr #20,%d0", 14},           {"bset %d1,%d0", 6},
        {"movem.l %d0-%d2/%a0,-(%a7)", 40}, {"movem.w (%a7)+,%d0-%d1", 20}, {"seq %d0", 4},
        {"sne %d0", 6},                  {"dbf %d0,.", 10},               {"beq.s .", 10},
        {"bsr.w .", 18},                 {"jsr (0x59BE).w", 18},          {"jsr 0x137C6", 20},
        {"lea 0xC00004,%a5", 12},        {"lea 0(%a5,%d2.w),%a1", 12},    {"pea (%a0)", 12},
        {"move.w 24(%a5,%d2.w),0x22(%a6)", 22}, {"cmpi.b #3,%d2", 8},     {"tst.b 0xFF0120", 16},
        {"eori.b #1,(0xCDB4).w", 20},    {"swap %d6", 4},                 {"rts", 16},
        {"ori #0x0700,%sr", 20},         {"move.w %d0,%sr", 12},          {"exg %d0,%a1", 6},
    };
    GuestBench bench;
    m68k_regs.d[0] = 0x0000FF00; // SEQ false, SNE true
    m68k_regs.d[1] = 5;          // shift count
    m68k_regs.d[3] = 0x0000000B; // three set bits
    // Supervisor state with all condition flags clear; Z being clear is what makes SEQ false (4
    // cycles) and SNE true (6).
    m68k_regs.sr = 0x2700;
    uint32_t at = 0x001000;
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(m68k_assemble(c.source, at, &bytes, &error)) << c.source << ": " << error;
        ASSERT_TRUE(bench.rom().bytes(at, bytes)) << bench.rom().last_error();
        DecodedInsn insn;
        ASSERT_TRUE(interp_decode(at, &insn));
        // A wrong length would mean the decoder missed or overran an extension word.
        EXPECT_EQ(insn.length, bytes.size()) << c.source;
        // The source word can be 0 because no case here multiplies from memory.
        EXPECT_EQ(kit_cycles(insn, m68k_regs, 0), c.cycles) << c.source;
        // A 68000 instruction is at most 10 bytes long, so 16-byte steps keep the cases from
        // overlapping in the image.
        at += 0x10;
    }
}

// The word is passed in directly, so a0 needs no setup and one decoded instruction serves both
// extremes.
TEST(KitCycles, MultiplyFromMemoryTakesTheWordRead)
{
    if (!m68k_assembler_available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    GuestBench bench;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(m68k_assemble("mulu (%a0),%d0", 0x001000, &bytes, &error)) << error;
    ASSERT_TRUE(bench.rom().bytes(0x001000, bytes));
    DecodedInsn insn;
    interp_decode(0x001000, &insn);
    // No bits set: the base 38 plus 4 for fetching the word through (a0).
    EXPECT_EQ(kit_cycles(insn, m68k_regs, 0x0000), 38 + 4);
    // Sixteen set bits at 2 cycles each add 32.
    EXPECT_EQ(kit_cycles(insn, m68k_regs, 0xFFFF), 38 + 32 + 4);
}

} // namespace
