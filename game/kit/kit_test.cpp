// The kit's instruction helpers against the interpreter on the same instructions (register,
// flag, memory and bus-access effects), and their charges against the 68000's documented times.
#include "game/kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/testing/guest_bench.h"
#include "runtime/interp/interp.h"
#include "tools/fixture/fixture_image.h"

namespace {

using namespace kit;

// The comparison table is assembled as one program based here. Row i sits at ORIGIN + i *
// ROW_SPACING, so row 3 starts at 0x1060, and both the assembler source and the PC handed to the
// kit must use that same formula.
constexpr uint32_t ORIGIN = 0x001000;
// No 68000 instruction is longer than 10 bytes, so 32 leaves room for any row and each .org moves
// forward. The PC-relative loads also depend on the gap: 0x10(%pc) reads at the row's start +
// 0x12, in padding and not in the next row's code.
constexpr uint32_t ROW_SPACING = 0x20;

// One instruction written twice, as text for the assembler and interpreter and as a call into the
// kit. The two must be kept in step by hand; a mismatch shows up as differing effects, length or
// time.
struct Row {
    const char* text;                // one instruction, GNU as syntax
    // Only helpers that need an instruction address use the argument: PC-relative operands and the
    // divisions, which take the PC for their trap.
    std::function<void(uint32_t)> kit; // the same instruction through the kit; argument: its PC
    uint32_t cycles;                 // documented execution time
    // CLR on memory: the kit reads the operand first, as the 68000 does; the interpreter
    // writes only.
    bool leading_read = false;
};

// Registers and memory every row starts from: values that give carries, overflows and signs.
void initial_state()
{
    // The low word of d0, 0x8001, has its top and bottom bits set, so a shift by one carries out
    // in either direction. d4 and d5 are the signed extremes: add.l %d4,%d4 gives 0xFFFFFFFE and
    // sets V. d1, d3 and d7 also serve as shift counts of 3, 0 and 16, so changing them changes
    // the expected times of those rows.
    const uint32_t d[8] = {0x12348001, 0x00000003, 0xFFFFFFFF, 0x00000000, 0x7FFFFFFF, 0x80000000, 0x000000FF, 0x00000010};
    // All eight point into the patterned parts of work RAM. a4 and a7 carry 0xFF in the upper
    // byte, which the bus drops: 0xFFFFFE80 reaches work_ram[0xFE80], with filled bytes on both
    // sides for pushes and pops.
    const uint32_t a[8] = {0x00FF1000, 0x00FF1010, 0x00FF1020, 0x00FF1030, 0xFFFF1040, 0x00FF1050, 0x00FF1060, 0xFFFFFE80};
    std::memcpy(m68k_regs.d, d, sizeof d);
    std::memcpy(m68k_regs.a, a, sizeof a);
    // The value also has the supervisor bit set, which the rows that write SR or move USP need
    // because those instructions are privileged. Z is clear and C is set, so seq is false, while
    // scs and sne are true.
    m68k_regs.sr = 0x2711; // X and C set
    m68k_regs.usp = 0x00ABCDEF;
    // Clearing the whole of RAM removes what the previous run wrote, so the second run of a row
    // starts from the same bytes as the first.
    std::memset(work_ram, 0, WORK_RAM_SIZE);
    // Each multiplier is odd, so 256 steps modulo 256 give every byte value once. The block at
    // 0x1000 begins 0B 30 55 7A, which makes the word at (a0) 0x0B30. The block ends at 0x10FF, so
    // subq.w #1,(0xff1100).l starts from zero and borrows.
    for (uint32_t i = 0; i < 0x100; ++i) {
        work_ram[0x1000 + i] = static_cast<uint8_t>(i * 37 + 11);
        work_ram[0xFE00 + i] = static_cast<uint8_t>(i * 53 + 7);
        work_ram[0xFF00 + i] = static_cast<uint8_t>(i * 29 + 3);
    }
}

// Everything one run leaves behind, copied out so that the other run can reuse the same global
// registers, RAM and ring.
struct Snapshot {
    M68kRegisterFile regs;
    std::vector<uint8_t> ram;
    // Address and access kind in bus order. Data values are not kept here: what was read shows in
    // the registers or flags, and what was written shows in the RAM copy.
    std::vector<std::pair<uint32_t, uint8_t>> accesses;
};

// Takes the ring's running total from before the instruction and collects the entries added since.
// It has to be called right after the run, before anything else touches the bus or the registers.
Snapshot capture(uint64_t ring_before)
{
    Snapshot s;
    s.regs = m68k_regs;
    // The interpreter moves the PC past the instruction, while a kit helper is given its PC as an
    // argument, so the field is blanked to keep it out of the comparison.
    s.regs.pc = 0;
    s.ram.assign(work_ram, work_ram + WORK_RAM_SIZE);
    // The total keeps counting while the index wraps at 64 entries, so a run of up to 64 accesses
    // can be recovered whole; a longer one would have overwritten its own beginning.
    for (uint64_t i = ring_before; i < bus_access.ring.total; ++i) {
        const BusAccessEntry& e = bus_access.ring.entries[i & 63];
        // Masking to 24 bits makes addresses equal when they name the same bus location, such as
        // 0xFFFFFE80 and 0x00FFFE80.
        s.accesses.emplace_back(e.address & 0xFFFFFF, e.kind);
    }
    return s;
}

// Comparing registers as text makes a failed expectation print both full register sets side by
// side. The PC is not part of the text.
std::string regs_text(const M68kRegisterFile& r)
{
    std::string out;
    // The longest piece is the last one, "sr=2711 usp=00ABCDEF", with 20 characters and a
    // terminator; widening a format means checking this size again.
    char b[24];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(b, sizeof b, "d%d=%08X ", i, r.d[i]);
        out += b;
    }
    for (int i = 0; i < 8; ++i) {
        std::snprintf(b, sizeof b, "a%d=%08X ", i, r.a[i]);
        out += b;
    }
    std::snprintf(b, sizeof b, "sr=%04X usp=%08X", r.sr, r.usp);
    return out + b;
}

// Rows for the comparison (effects, time and encoded length). PC-relative operands take the address that the assembler computed
// from the row's PC.
std::vector<Row> rows()
{
    // Times include the operand's address calculation and follow from initial_state(). mulu.w
    // %d2,%d0 has 16 set bits in its source, so 38 + 32 = 70; asr.l %d7,%d5 shifts by 16, so 8 +
    // 32 = 40; lsr.w %d3,%d0 shifts by zero and takes 6. Displacements from the PC count from the
    // extension word, hence pc + 2 in those rows. Some rows use a register twice on purpose: in
    // movea.w (%a1)+,%a1 the loaded value must win over the increment.
    return {
        {"moveq #-5,%d0", [](uint32_t) { moveq(-5, 0); }, 4},
        {"move.w %d1,%d2", [](uint32_t) { move_w(dn(1), dn(2)); }, 4},
        {"move.l %d5,%d3", [](uint32_t) { move_l(dn(5), dn(3)); }, 4},
        {"move.b (%a0)+,%d3", [](uint32_t) { move_b(postinc(0), dn(3)); }, 8},
        {"move.b (%sp)+,%d3", [](uint32_t) { move_b(postinc(7), dn(3)); }, 8},
        {"move.b %d0,-(%sp)", [](uint32_t) { move_b(dn(0), predec(7)); }, 8},
        {"move.l -(%a1),%d4", [](uint32_t) { move_l(predec(1), dn(4)); }, 14},
        {"move.w 8(%a2),(%a3)", [](uint32_t) { move_w(disp(2, 8), ind(3)); }, 16},
        {"move.l %d0,-(%sp)", [](uint32_t) { move_l(dn(0), predec(7)); }, 12},
        {"move.l (%sp)+,%d6", [](uint32_t) { move_l(postinc(7), dn(6)); }, 12},
        {"move.b #0x12,(0xff1234).l", [](uint32_t) { move_b(imm(0x12), absl(0xFF1234)); }, 20},
        {"move.l #0x40000010,(0xff1040).l", [](uint32_t) { move_l(imm(0x40000010), absl(0xFF1040)); }, 28},
        {"move.w 4(%a0,%d1.w),%d0", [](uint32_t) { move_w(index(0, 4, xd_w(1)), dn(0)); }, 14},
        {"move.l -2(%a0,%a1.l),%d0", [](uint32_t) { move_l(index(0, -2, xa_l(1)), dn(0)); }, 18},
        {"move.w -8(%a1,%d2.w),-6(%a2)", [](uint32_t) { move_w(index(1, -8, xd_w(2)), disp(2, -6)); }, 22},
        {"move.w (0xff10).w,%d0", [](uint32_t) { move_w(absw(static_cast<int16_t>(0xFF10)), dn(0)); }, 12},
        {"move.w 0x10(%pc),%d0", [](uint32_t pc) { move_w(pcdisp(pc + 2 + 0x10), dn(0)); }, 12},
        {"move.b 4(%pc,%d1.w),%d0", [](uint32_t pc) { move_b(pcindex(pc + 2 + 4, xd_w(1)), dn(0)); }, 14},
        {"move.w (%a4),%d7", [](uint32_t) { move_w(ind(4), dn(7)); }, 8},
        {"movea.w %d0,%a0", [](uint32_t) { movea_w(dn(0), 0); }, 4},
        {"movea.l #0xffffff00,%a6", [](uint32_t) { movea_l(imm(0xFFFFFF00), 6); }, 12},
        {"movea.w (%a1)+,%a1", [](uint32_t) { movea_w(postinc(1), 1); }, 8},
        {"add.w %d1,%d0", [](uint32_t) { add_w(dn(1), dn(0)); }, 4},
        {"add.l %d4,%d4", [](uint32_t) { add_l(dn(4), dn(4)); }, 8},
        {"add.l (%a0),%d0", [](uint32_t) { add_l(ind(0), dn(0)); }, 14},
        {"add.w %d0,(%a0)", [](uint32_t) { add_w(dn(0), ind(0)); }, 12},
        {"add.l %d0,(%a0)+", [](uint32_t) { add_l(dn(0), postinc(0)); }, 20},
        {"add.b %d2,%d6", [](uint32_t) { add_b(dn(2), dn(6)); }, 4},
        {"sub.w %d1,%d3", [](uint32_t) { sub_w(dn(1), dn(3)); }, 4},
        {"sub.l %d5,%d4", [](uint32_t) { sub_l(dn(5), dn(4)); }, 8},
        {"sub.b (%a2),%d0", [](uint32_t) { sub_b(ind(2), dn(0)); }, 8},
        {"addi.w #0x7fff,%d0", [](uint32_t) { addi_w(0x7FFF, dn(0)); }, 8},
        {"addi.l #0x12345678,%d4", [](uint32_t) { addi_l(0x12345678, dn(4)); }, 16},
        {"addi.b #0x81,(%a0)", [](uint32_t) { addi_b(0x81, ind(0)); }, 16},
        {"subi.l #1,(0xff1008).l", [](uint32_t) { subi_l(1, absl(0xFF1008)); }, 36},
        {"addq.w #1,%d2", [](uint32_t) { addq_w(1, dn(2)); }, 4},
        {"addq.l #8,%d4", [](uint32_t) { addq_l(8, dn(4)); }, 8},
        {"subq.l #1,%a0", [](uint32_t) { subq_l(1, an(0)); }, 8},
        {"addq.w #2,%a4", [](uint32_t) { addq_w(2, an(4)); }, 8},
        {"subq.b #1,(0xff1000).l", [](uint32_t) { subq_b(1, absl(0xFF1000)); }, 20},
        {"subq.w #1,(0xff1100).l", [](uint32_t) { subq_w(1, absl(0xFF1100)); }, 20},
        {"and.w %d1,%d0", [](uint32_t) { and_w(dn(1), dn(0)); }, 4},
        {"or.l %d1,%d0", [](uint32_t) { or_l(dn(1), dn(0)); }, 8},
        {"or.b %d6,(%a0)", [](uint32_t) { or_b(dn(6), ind(0)); }, 12},
        {"eor.w %d2,%d0", [](uint32_t) { eor_w(dn(2), dn(0)); }, 4},
        {"eor.l %d2,%d0", [](uint32_t) { eor_l(dn(2), dn(0)); }, 8},
        {"eor.b %d0,(%a1)", [](uint32_t) { eor_b(dn(0), ind(1)); }, 12},
        {"andi.b #0x0f,%d0", [](uint32_t) { andi_b(0x0F, dn(0)); }, 8},
        {"andi.w #0x00ff,%d2", [](uint32_t) { andi_w(0x00FF, dn(2)); }, 8},
        {"ori.w #0x8000,(%a0)", [](uint32_t) { ori_w(0x8000, ind(0)); }, 16},
        {"eori.l #0xffffffff,%d3", [](uint32_t) { eori_l(0xFFFFFFFF, dn(3)); }, 16},
        {"cmp.w %d1,%d0", [](uint32_t) { cmp_w(dn(1), 0); }, 4},
        {"cmp.l (%a0),%d0", [](uint32_t) { cmp_l(ind(0), 0); }, 14},
        {"cmp.b %d6,%d2", [](uint32_t) { cmp_b(dn(6), 2); }, 4},
        {"cmpi.b #6,(0xff1000).l", [](uint32_t) { cmpi_b(6, absl(0xFF1000)); }, 20},
        {"cmpi.l #0x12348001,%d0", [](uint32_t) { cmpi_l(0x12348001, dn(0)); }, 14},
        {"cmpi.w #0x8000,%d5", [](uint32_t) { cmpi_w(0x8000, dn(5)); }, 8},
        {"cmpa.w %d2,%a0", [](uint32_t) { cmpa_w(dn(2), 0); }, 6},
        {"cmpa.l %a1,%a0", [](uint32_t) { cmpa_l(an(1), 0); }, 6},
        {"adda.w %d2,%a0", [](uint32_t) { adda_w(dn(2), 0); }, 8},
        {"adda.l %d1,%a0", [](uint32_t) { adda_l(dn(1), 0); }, 8},
        {"adda.l (%a1),%a0", [](uint32_t) { adda_l(ind(1), 0); }, 14},
        {"suba.w %d1,%a7", [](uint32_t) { suba_w(dn(1), 7); }, 8},
        {"clr.b %d0", [](uint32_t) { clr_b(dn(0)); }, 4},
        {"clr.w %d6", [](uint32_t) { clr_w(dn(6)); }, 4},
        {"clr.l %d0", [](uint32_t) { clr_l(dn(0)); }, 6},
        {"clr.w (%a0)", [](uint32_t) { clr_w(ind(0)); }, 12, true},
        {"clr.b (0xff1000).l", [](uint32_t) { clr_b(absl(0xFF1000)); }, 20, true},
        {"not.b %d0", [](uint32_t) { not_b(dn(0)); }, 4},
        {"neg.l %d5", [](uint32_t) { neg_l(dn(5)); }, 6},
        {"neg.w (%a0)", [](uint32_t) { neg_w(ind(0)); }, 12},
        {"tst.l %d3", [](uint32_t) { tst_l(dn(3)); }, 4},
        {"tst.w (%a0)+", [](uint32_t) { tst_w(postinc(0)); }, 8},
        {"tst.b (0xff1000).l", [](uint32_t) { tst_b(absl(0xFF1000)); }, 16},
        {"tst.l (0xff1000).l", [](uint32_t) { tst_l(absl(0xFF1000)); }, 20},
        {"lsl.b #2,%d0", [](uint32_t) { lsl_b(2, 0); }, 10},
        {"lsl.l #3,%d1", [](uint32_t) { lsl_l(3, 1); }, 14},
        {"lsr.w #1,%d0", [](uint32_t) { lsr_w(1, 0); }, 8},
        {"asr.l #8,%d5", [](uint32_t) { asr_l(8, 5); }, 24},
        {"asl.w #1,%d0", [](uint32_t) { asl_w(1, 0); }, 8},
        {"asl.l #2,%d4", [](uint32_t) { asl_l(2, 4); }, 12},
        {"rol.w #4,%d0", [](uint32_t) { rol_w(4, 0); }, 14},
        {"ror.b #1,%d0", [](uint32_t) { ror_b(1, 0); }, 8},
        {"roxl.l #1,%d5", [](uint32_t) { roxl_l(1, 5); }, 10},
        {"roxr.w #2,%d0", [](uint32_t) { roxr_w(2, 0); }, 10},
        {"lsl.w %d1,%d0", [](uint32_t) { shift_r<W, alu::lsl>(1, 0); }, 12},
        {"asr.l %d7,%d5", [](uint32_t) { shift_r<L, alu::asr>(7, 5); }, 40},
        {"lsr.w %d3,%d0", [](uint32_t) { shift_r<W, alu::lsr>(3, 0); }, 6},
        {"lsl.w (%a0)", [](uint32_t) { shift_m<alu::lsl>(ind(0)); }, 12},
        {"swap %d0", [](uint32_t) { swap(0); }, 4},
        {"ext.w %d0", [](uint32_t) { ext_w(0); }, 4},
        {"ext.l %d0", [](uint32_t) { ext_l(0); }, 4},
        {"exg %d0,%a1", [](uint32_t) { exg(m68k_regs.d[0], m68k_regs.a[1]); }, 6},
        {"mulu.w #6,%d0", [](uint32_t) { mulu(imm(6), 0); }, 46},
        {"mulu.w %d2,%d0", [](uint32_t) { mulu(dn(2), 0); }, 70},
        {"mulu.w %d3,%d0", [](uint32_t) { mulu(dn(3), 0); }, 38},
        {"muls.w %d2,%d0", [](uint32_t) { muls(dn(2), 0); }, 40},
        {"muls.w %d1,%d5", [](uint32_t) { muls(dn(1), 5); }, 42},
        {"divu.w %d1,%d0", [](uint32_t pc) { divu(dn(1), 0, pc); }, 140},
        {"divu.w #0x7000,%d0", [](uint32_t pc) { divu(imm(0x7000), 0, pc); }, 144},
        {"divs.w %d2,%d4", [](uint32_t pc) { divs(dn(2), 4, pc); }, 158},
        {"btst #3,%d0", [](uint32_t) { btst(imm(3), dn(0)); }, 10},
        {"btst %d1,%d0", [](uint32_t) { btst(dn(1), dn(0)); }, 6},
        {"btst #6,(0xff1000).l", [](uint32_t) { btst(imm(6), absl(0xFF1000)); }, 20},
        {"btst %d7,(%a0)", [](uint32_t) { btst(dn(7), ind(0)); }, 8},
        {"bset #5,%d0", [](uint32_t) { bset(imm(5), dn(0)); }, 10}, // bits 0-15 of a register
        {"bclr %d1,(%a0)", [](uint32_t) { bclr(dn(1), ind(0)); }, 12},
        {"bclr #31,%d5", [](uint32_t) { bclr(imm(31), dn(5)); }, 14},
        {"bchg #1,(%a0)", [](uint32_t) { bchg(imm(1), ind(0)); }, 16},
        {"movem.l %d0-%d7/%a0-%a6,-(%sp)", [](uint32_t) { movem_l_to(D(0, 7) | A(0, 6), predec(7)); }, 128},
        {"movem.l (%sp)+,%d0-%d2", [](uint32_t) { movem_l_from(postinc(7), D(0, 2)); }, 36},
        {"movem.w (%a0)+,%d5-%d7", [](uint32_t) { movem_w_from(postinc(0), D(5, 7)); }, 24},
        {"movem.l %d5-%d6/%a0-%a1/%a6,-(%sp)", [](uint32_t) { movem_l_to(D(5, 6) | A(0, 1) | A(6, 6), predec(7)); }, 48},
        {"movem.l (%sp)+,%d5-%d6/%a0-%a1/%a6", [](uint32_t) { movem_l_from(postinc(7), D(5, 6) | A(0, 1) | A(6, 6)); }, 52},
        {"movem.l (%a6),%d0-%d7/%a0-%a6", [](uint32_t) { movem_l_from(ind(6), D(0, 7) | A(0, 6)); }, 132},
        {"movem.w %d0-%d1,(%a0)", [](uint32_t) { movem_w_to(D(0, 1), ind(0)); }, 16},
        {"lea 8(%a0),%a1", [](uint32_t) { lea(disp(0, 8), 1); }, 8},
        {"lea (0xff1234).l,%a0", [](uint32_t) { lea(absl(0xFF1234), 0); }, 12},
        {"lea 4(%a0,%d0.w),%a1", [](uint32_t) { lea(index(0, 4, xd_w(0)), 1); }, 12},
        {"lea 0x20(%pc),%a5", [](uint32_t pc) { lea(pcdisp(pc + 2 + 0x20), 5); }, 8},
        {"pea (%a0)", [](uint32_t) { pea(ind(0)); }, 12},
        {"move.w #0x2700,%sr", [](uint32_t) { move_to_sr(imm(0x2700)); }, 16},
        {"move.w %d0,%ccr", [](uint32_t) { move_to_ccr(dn(0)); }, 12},
        {"move.w %sr,%d0", [](uint32_t) { move_from_sr(dn(0)); }, 6},
        {"move.l %a6,%usp", [](uint32_t) { move_to_usp(6); }, 4},
        {"move.l %usp,%a2", [](uint32_t) { move_from_usp(2); }, 4},
        {"seq %d0", [](uint32_t) { scc(EQ, dn(0)); }, 4},
        {"scs %d0", [](uint32_t) { scc(CS, dn(0)); }, 6},
        {"sne (%a0)", [](uint32_t) { scc(NE, ind(0)); }, 12},
        {"nop", [](uint32_t) { nop(); }, 4},
        {"negx.b %d0", [](uint32_t) { negx_b(dn(0)); }, 4},
        {"negx.l (%a0)", [](uint32_t) { negx_l(ind(0)); }, 20},
        {"addx.w %d1,%d0", [](uint32_t) { addx_w(dn(1), dn(0)); }, 4},
        {"addx.l %d4,%d4", [](uint32_t) { addx_l(dn(4), dn(4)); }, 8},
        {"addx.b -(%a1),-(%a0)", [](uint32_t) { addx_b(predec(1), predec(0)); }, 18},
        {"subx.l -(%a1),-(%a0)", [](uint32_t) { subx_l(predec(1), predec(0)); }, 30},
        {"subx.w %d2,%d3", [](uint32_t) { subx_w(dn(2), dn(3)); }, 4},
        {"abcd %d1,%d0", [](uint32_t) { abcd(dn(1), dn(0)); }, 6},
        {"abcd -(%a1),-(%a0)", [](uint32_t) { abcd(predec(1), predec(0)); }, 18},
        {"sbcd %d6,%d7", [](uint32_t) { sbcd(dn(6), dn(7)); }, 6},
        {"nbcd %d0", [](uint32_t) { nbcd(dn(0)); }, 6},
        {"nbcd (%a0)", [](uint32_t) { nbcd(ind(0)); }, 12},
        {"cmpm.w (%a1)+,(%a0)+", [](uint32_t) { cmpm_w(1, 0); }, 12},
        {"cmpm.l (%a1)+,(%a0)+", [](uint32_t) { cmpm_l(1, 0); }, 20},
        {"tas %d0", [](uint32_t) { tas(dn(0)); }, 4},
        {"tas (%a0)", [](uint32_t) { tas(ind(0)); }, 14},
        {"link %a6,#-8", [](uint32_t) { link(6, -8); }, 16},
        {"unlk %a2", [](uint32_t) { unlk(2); }, 12},
    };
}

struct KitAgainstInterpreter : ::testing::Test {
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running. Only this fixture needs the
        // assembler; the remaining tests call the kit directly and run without it.
        if (!m68k_assembler_available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// Each row runs twice from the same initial state, first through the interpreter on the assembled
// bytes and then through the kit helper. The two snapshots are compared with each other, the
// length with the decoder's and the time with the table, since the interpreter is not the
// reference for cycles.
TEST_F(KitAgainstInterpreter, EveryRowHasTheInterpretersEffectsAndTheDocumentedTime)
{
    std::vector<Row> table = rows();
    std::string source = " .text\n";
    // The .org offsets count from the start of the section, and ORIGIN is supplied separately to
    // the assembler, so the offsets here leave it out.
    for (size_t i = 0; i < table.size(); ++i)
        source += " .org " + std::to_string(i * ROW_SPACING) + "\n " + table[i].text + "\n";
    std::vector<uint8_t> code;
    std::string error;
    // The table is assembled in one go, so a single row with bad syntax stops the test before any
    // row is compared.
    ASSERT_TRUE(m68k_assemble(source, ORIGIN, &code, &error)) << error;

    for (size_t i = 0; i < table.size(); ++i) {
        const Row& row = table[i];
        SCOPED_TRACE(row.text);
        uint32_t pc = ORIGIN + static_cast<uint32_t>(i * ROW_SPACING);

        // The bench is constructed anew for each row, so the code has to be placed in its ROM
        // again each time.
        GuestBench bench;
        ASSERT_TRUE(bench.rom().bytes(ORIGIN, code));
        initial_state();
        m68k_regs.pc = pc;
        // Sampled after the setup and directly before the step, so that the snapshot holds only
        // this instruction's accesses.
        uint64_t ring = bus_access.ring.total;
        ASSERT_EQ(interp_step(), INTERP_OK);
        Snapshot interp = capture(ring);

        // The interpreter has just changed registers and RAM. Without this second reset the kit
        // would start from its results, and a row such as addq would be applied twice.
        initial_state();
        ring = bus_access.ring.total;
        uint32_t before = run_cycles;
        std::vector<LayoutStep> steps;
        {
            // The recorder notes the address and length of what the kit runs while it is in scope.
            // Its steps are copied out before the scope ends because they are needed after it is
            // gone.
            LayoutRecorder layout(pc);
            row.kit(pc);
            steps = layout.steps();
        }
        // Unsigned subtraction gives the right difference even if the counter wraps between the
        // two readings.
        uint32_t spent = run_cycles - before;
        Snapshot kit = capture(ring);
        DecodedInsn decoded{};
        ASSERT_EQ(interp_decode(pc, &decoded), 1);
        // A helper must register as exactly one instruction. This is an assertion, not an
        // expectation, because the next lines index steps[0].
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].address, pc);
        EXPECT_EQ(steps[0].length, decoded.length) << "the kit's length against the assembled encoding";

        EXPECT_EQ(regs_text(kit.regs), regs_text(interp.regs));
        // Compared inside EXPECT_TRUE so that a failure prints one line and not the contents of
        // both RAM copies.
        EXPECT_TRUE(kit.ram == interp.ram) << "work RAM differs";
        // For CLR on memory the kit's first access must be a read of the same address the
        // interpreter writes. The test for a read relies on the read kinds being numbered below
        // ACCESS_W8. The extra entry is then removed, so the remaining accesses have to match
        // exactly.
        if (row.leading_read) {
            ASSERT_FALSE(kit.accesses.empty());
            EXPECT_LT(kit.accesses.front().second, ACCESS_W8);
            EXPECT_EQ(kit.accesses.front().first, interp.accesses.front().first);
            kit.accesses.erase(kit.accesses.begin());
        }
        EXPECT_EQ(kit.accesses, interp.accesses) << "bus accesses differ in order, width or address";
        EXPECT_EQ(spent, row.cycles);
    }
}

// Branches: taken or not, one time, in both forms; DBcc likewise; the loop counter is the low
// word only.
TEST(KitControl, BranchesAndDbccChargeTheirTakenTimeEitherWay)
{
    GuestBench bench;
    // The pairs cover conditions that combine flags: GE holds when N equals V, so N with V is
    // taken and N alone is not; HI needs both C and Z clear; LS needs either of them set.
    struct Case {
        uint16_t sr;
        Cond cond;
        bool taken;
    } cases[] = {{SR_Z, EQ, true}, {0, EQ, false}, {SR_N, MI, true}, {SR_N | SR_V, GE, true}, {SR_N, GE, false},
                 {SR_C, HI, false}, {0, HI, true}, {SR_Z, LS, true}};
    for (const Case& c : cases) {
        m68k_regs.sr = c.sr;
        uint32_t before = run_cycles;
        // The helper charges the time and returns whether the condition holds; the jump itself is
        // left to the caller's own control flow.
        EXPECT_EQ(bcc(c.cond), c.taken);
        EXPECT_EQ(run_cycles - before, 10u);
        before = run_cycles;
        EXPECT_EQ(bcc_w(c.cond), c.taken);
        EXPECT_EQ(run_cycles - before, 10u);
    }
    // The counter word goes 1 to 0, which loops, and then 0 to 0xFFFF, which falls through. The
    // 0xABCD above it must survive the borrow.
    m68k_regs.d[3] = 0xABCD0001;
    uint32_t before = run_cycles;
    EXPECT_TRUE(dbf(3));
    EXPECT_FALSE(dbf(3));
    EXPECT_EQ(m68k_regs.d[3], 0xABCDFFFFu);
    // Two DBF at 10 cycles each; the one that runs out costs the same as the one that loops.
    EXPECT_EQ(run_cycles - before, 20u);
    m68k_regs.sr = SR_Z;
    before = run_cycles;
    EXPECT_FALSE(dbcc(EQ, 3)); // condition true: no decrement
    EXPECT_EQ(m68k_regs.d[3], 0xABCDFFFFu);
    EXPECT_EQ(run_cycles - before, 10u);
}

// MULU takes 2 cycles per set bit of the source word, MULS per change between neighbouring bits
// (bit -1 counted as 0): every source word, counted bit by bit.
TEST(KitTiming, MultiplyTimesCountTheSourceWordsBits)
{
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and never end
    // the loop.
    for (uint32_t src = 0; src <= 0xFFFF; ++src) {
        int ones = 0;
        int changes = 0;
        for (int b = 0; b < 16; ++b) {
            const uint32_t bit = src >> b & 1;
            // Bit 0 has no lower neighbour, and shifting by b - 1 would be a negative shift there,
            // so zero is supplied. For src = 6 (binary 110) there are two ones and two changes, at
            // bits 1 and 3.
            const uint32_t below = b == 0 ? 0 : src >> (b - 1) & 1;
            ones += static_cast<int>(bit);
            changes += static_cast<int>(bit ^ below);
        }
        const uint16_t w = static_cast<uint16_t>(src);
        // A data register source adds no address time. 0xFFFF gives 38 + 2 * 16 = 70.
        ASSERT_EQ(timing::mulu(w, EA_DN), 38 + 2 * ones) << "MULU of " << src;
        // The (An) source adds 4 cycles for the word read, which also checks that the operand's
        // time is included. 0xFFFF changes only at bit 0, giving 38 + 2 + 4 = 44.
        ASSERT_EQ(timing::muls(w, EA_IND), 38 + 2 * changes + 4) << "MULS of " << src;
    }
}

TEST(KitRegisters, SizedViewsKeepUpperBitsAndAddressWordsSignExtend)
{
    GuestBench bench;
    m68k_regs.d[0] = 0x11223344;
    // The value is wider than a byte on purpose: the extra bit must be cut off and not spill into
    // bit 8.
    set_d_b(0, 0x1FF);
    EXPECT_EQ(m68k_regs.d[0], 0x112233FFu);
    set_d_w(0, 0xABCDE);
    EXPECT_EQ(m68k_regs.d[0], 0x1122BCDEu);
    // An address register has no partial word write. The word 0x8000 fills the upper half with
    // ones, and 0x7FFF below clears it again, so nothing of the old value remains.
    set_a_w(1, 0x8000);
    EXPECT_EQ(m68k_regs.a[1], 0xFFFF8000u);
    set_a_w(1, 0x7FFF);
    EXPECT_EQ(m68k_regs.a[1], 0x00007FFFu);
    EXPECT_EQ(d_b(0), 0xDE);
    EXPECT_EQ(d_w(0), 0xBCDE);
}

TEST(KitOperands, AddressesWrapAt24BitsAndA7StepsByTwoForBytes)
{
    GuestBench bench;
    // 0x12FF2000 loses its 0x12 on the bus and becomes 0xFF2000, which is work_ram[0x2000].
    m68k_regs.a[0] = 0x12FF2000; // upper byte ignored by the bus
    work_ram[0x2000] = 0x5A;
    move_b(ind(0), dn(0));
    EXPECT_EQ(m68k_regs.d[0] & 0xFF, 0x5Au);
    // The stack pointer must stay even, so a byte push moves it by two, from FE00 to FDFE, and the
    // byte lands at the lower, even address. The register keeps its upper byte even though the bus
    // ignores it.
    m68k_regs.a[7] = 0xFFFFFE00;
    move_b(imm(0x77), predec(7));
    EXPECT_EQ(m68k_regs.a[7], 0xFFFFFDFEu);
    EXPECT_EQ(work_ram[0xFDFE], 0x77);
    // Any other address register steps by the operand's real size, so the same byte move takes a2
    // down by one to an odd address.
    m68k_regs.a[2] = 0x00FF3000;
    move_b(imm(1), predec(2));
    EXPECT_EQ(m68k_regs.a[2], 0x00FF2FFFu);
}

TEST(KitOperands, ReadModifyWriteReadsThenWritesOnce)
{
    GuestBench bench;
    uint64_t ring = bus_access.ring.total;
    addq_w(1, absl(0xFF1000));
    // One word read followed by one word write; the address is not accessed a second time for the
    // flags. This count also guards the two ring lookups that follow.
    ASSERT_EQ(bus_access.ring.total - ring, 2u);
    EXPECT_EQ(bus_access.ring.entries[ring & 63].kind, ACCESS_R16);
    EXPECT_EQ(bus_access.ring.entries[(ring + 1) & 63].kind, ACCESS_W16);
    ring = bus_access.ring.total;
    move_l(imm(0x01020304), absl(0xFF1000));
    // A plain move does not read its destination, the immediate leaves no entry, and the long
    // write is recorded as one 32-bit access and not as two words.
    ASSERT_EQ(bus_access.ring.total - ring, 1u);
    EXPECT_EQ(bus_access.ring.entries[ring & 63].kind, ACCESS_W32);
}

TEST(KitFused, ABlockChargesItsInstructionsAtOnce)
{
    GuestBench bench;
    m68k_regs.d[0] = 5;
    uint64_t insns = native_insn_count, spans = native_register_spans;
    uint32_t before = run_cycles;
    // The caller states the block's total cycles and instruction count up front, and both must
    // agree with the body: MOVEQ 4, LSL.L by two 8 + 2 * 2 = 12, ADD.L between registers 8. The
    // result is (5 << 2) + 3 = 23. If the helpers inside also charged for themselves, the time
    // would exceed 24.
    fused(4 + 12 + 8, 3, [] {
        moveq(3, 1);
        lsl_l(2, 0);
        add_l(dn(1), dn(0));
    });
    EXPECT_EQ(m68k_regs.d[0], 23u);
    EXPECT_EQ(run_cycles - before, 24u);
    EXPECT_EQ(native_insn_count - insns, 3u);
    EXPECT_EQ(native_register_spans - spans, 1u);
    EXPECT_FALSE(fused_block.active);

    // A block the budget refuses (here: beyond the instruction watchdog) charges one by one.
    run_cycles = fast_path_limit;
    // Both counters are sampled again because the accepted block above has already moved them.
    spans = native_register_spans;
    insns = native_insn_count;
    // The stated count is what gets the block refused, though the body holds only two
    // instructions. The body still runs, and the count rises by the two that ran and not by the
    // stated number.
    fused(8, static_cast<uint32_t>(INSN_WATCHDOG_LIMIT), [] {
        moveq(1, 2);
        moveq(2, 3);
    });
    EXPECT_EQ(native_register_spans, spans);
    EXPECT_EQ(native_insn_count - insns, 2u);
}

// The layout recorder on a small routine shape: labels placed after taken branches and checked
// after straight runs, branch reach by form, the instruction placed after a jump without a
// label, the tiling of a range, and calls' return addresses from their forms.
TEST(KitLayout, RecorderPlacesAndChecksInstructions)
{
    GuestBench bench;
    {
        LayoutRecorder layout(0x001000);
        moveq(1, 0);                  // $1000
        m68k_regs.sr = SR_Z;
        // With Z set the branch is taken and the MOVEQ at $1004 is skipped, so the recorder learns
        // where execution continues only from the label that follows.
        if (!bcc(EQ))                 // $1002, taken
            moveq(2, 0);
        at(0x001006);
        move_l(imm(1), absl(0xFF0000)); // $1006, 10 bytes
        at(0x001010);
        m68k_regs.sr = 0;
        (void)bcc_w(EQ);              // $1010, not taken
        // Reached by a straight run, so this label is checked: $1010 plus the 4 bytes of the word
        // form.
        at(0x001014);
        EXPECT_EQ(layout.errors(), "");
        // The third argument lists ranges that are allowed to stay uncovered, here the two bytes
        // of the MOVEQ that the taken branch skipped.
        EXPECT_EQ(layout.tiles(0x001000, 0x001014, {{0x001004, 0x001006}}), "");
        EXPECT_NE(layout.tiles(0x001000, 0x001014), "") << "the skipped MOVEQ never ran";
    }
    // An instruction the routine runs on into at the next routine's entry overlaps that routine;
    // a fall marked with the entry's label does not.
    for (bool labelled : {false, true}) {
        // Both passes execute the same three instructions; only the label tells an intended fall
        // into the next routine from a routine that is longer than its range.
        LayoutRecorder layout(0x001000);
        moveq(1, 0); // $1000
        nop();       // $1002
        if (labelled)
            at(0x001004);
        nop(); // $1004, the next routine's entry
        EXPECT_EQ(layout.tiles(0x001000, 0x001004),
                  labelled ? "" : "the routine runs on into $001004, the next routine's entry\n");
    }
    // A branch to the next routine's entry passes the tiling (it may be a tail), not fills().
    {
        LayoutRecorder layout(0x001000);
        // Two passes, one for each side of the branch. Only the untaken pass runs the NOP at
        // $1004, and the tiling is complete after the later taken pass, so restart() moves the
        // position back but keeps what was already covered.
        for (bool taken : {false, true}) {
            layout.restart(0x001000);
            moveq(1, 0); // $1000
            m68k_regs.sr = taken ? 0x04 : 0;
            if (!bcc(EQ)) // $1002
                nop();    // $1004
            at(0x001006);
            nop(); // $1006, the next routine's entry
        }
        EXPECT_EQ(layout.errors(), "");
        EXPECT_EQ(layout.tiles(0x001000, 0x001006), "");
        // The stricter check also rejects the instruction at $1006, even though it was reached
        // through a label that tiles() accepts.
        EXPECT_EQ(layout.fills(0x001000, 0x001006), "an instruction runs at $001006, the next routine's entry\n");
    }
    {
        // Three separate mistakes in one run. errors() must report all of them, so recording has
        // to continue after the first.
        LayoutRecorder layout(0x002000);
        nop();
        at(0x002004); // two bytes off
        bra();        // $2004
        // A byte displacement counts from $2006 and reaches at most 127 bytes forward; $2200 is
        // 506 away.
        at(0x002200); // beyond a byte displacement
        jmp(ind(0));
        nop(); // no label after the jump
        std::string e = layout.errors();
        EXPECT_NE(e.find("label $002004 reached at $002002"), std::string::npos) << e;
        EXPECT_NE(e.find("the branch at $002004 does not reach $002200 as .S"), std::string::npos) << e;
        EXPECT_NE(e.find("after the jump"), std::string::npos) << e;
    }
    {
        LayoutRecorder layout(0x003000);
        constexpr CallForm forms[] = {bsr_s, bsr_w, jsr(EA_ABSW), jsr(EA_ABSL), jsr(EA_IND), jsr(EA_PCINDEX)};
        // Lengths and cycles are in the same order as the forms above. The length decides the
        // return address: a call at $3000 in a 2-byte form returns to $3002.
        constexpr uint8_t lengths[] = {2, 4, 4, 6, 2, 4};
        constexpr uint8_t cycles[] = {18, 18, 18, 20, 16, 22};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(forms[i].length, lengths[i]) << i;
            EXPECT_EQ(forms[i].cycles, cycles[i]) << i;
        }
        // The distance from $3002 to $3100 is 254 bytes, again more than a byte displacement
        // holds. The call is still recorded, with its return address, alongside the error.
        note_call(0x003000, bsr_s, 0x003100); // beyond .S
        note_returned(0x003002);
        EXPECT_NE(layout.errors().find("the BSR at $003000 does not reach $003100"), std::string::npos);
        ASSERT_EQ(layout.calls().size(), 1u);
        EXPECT_EQ(layout.calls()[0].return_address, 0x003002u);
    }
    // Recording works through global state, so after the last recorder's scope has ended both
    // globals must be back at rest, or later helper calls would still be diverted.
    EXPECT_EQ(layout_recorder, nullptr);
    EXPECT_EQ(charge_detour, 0);
}

TEST(KitDeathTest, DivisionByZeroStoresThePcAndTraps)
{
    GuestBench bench;
    m68k_regs.d[1] = 0;
    // The trap ends the process, so the division runs in a child process and its error output is
    // matched. Vector 5 is the 68000's zero-divide exception, and the PC in the message is the one
    // passed to divu, not the one in the register file.
    EXPECT_DEATH(divu(dn(1), 0, 0x00ABCD), "vec=5 pc=00ABCD");
}

} // namespace
