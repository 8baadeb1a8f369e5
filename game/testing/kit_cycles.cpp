/*
 * Picks the kit's timing entry for one decoded instruction from its kind, then feeds it the
 * operand size and addressing mode. Where the time depends on data, the arguments also come from
 * opcode bits, extension words, the registers or the word read from memory. The registers must be
 * those from before execution, because the instruction may overwrite its own shift count,
 * multiplier or flags. Nothing is modified, and a kind with no entry yields -1.
 */
#include "game/testing/kit_cycles.h"

#include "game/kit/timing.h"
#include "runtime/cpu/alu.h"

using namespace kit;
namespace t = kit::timing;

namespace {

// An interpreter EA (mode * 8 + register) as the kit's addressing mode.
EaMode mode_of(int ea)
{
    int mode = ea >> 3;
    // The cast relies on EaMode numbering its first seven values as the 68000 does. Mode 7 uses
    // the register field instead: 0x39 is mode 7, register 1, hence EA_ABSL.
    if (mode < 7)
        return static_cast<EaMode>(mode);
    static const EaMode kMode7[] = {EA_ABSW, EA_ABSL, EA_PCDISP, EA_PCINDEX, EA_IMM};
    int r = ea & 7;
    // Registers 5-7 fall back to EA_IMM, which keeps the index inside the five-entry table.
    return r < 5 ? kMode7[r] : EA_IMM;
}

} // namespace

int kit_cycles(const DecodedInsn& d, const M68kRegisterFile& before, uint16_t source_word)
{
    const uint16_t op = d.words[0];
    // A negative size is replaced by 1, so no timing entry receives it.
    const int sz = d.size < 0 ? 1 : d.size;
    const EaMode s = d.source >= 0 ? mode_of(d.source) : EA_DN;
    switch (d.kind) {
    case K_MOVE: return t::move(s, mode_of(d.destination), sz);
    case K_MOVEA: return t::movea(s, sz);
    case K_MOVEQ: return t::MOVEQ;
    case K_LEA: return t::lea(s);
    case K_PEA: return t::pea(s);
    case K_JMP: return t::jmp(s);
    case K_JSR: return t::jsr(s);
    // One flat charge, whether or not the branch is taken.
    case K_BRA: case K_BCC: case K_DBCC: return t::BRANCH;
    case K_BSR: return t::BSR;
    case K_RTS: return t::RTS;
    case K_RTR: return t::RTR;
    case K_RTE: return t::RTE;
    case K_NOP: return t::NOP;
    case K_TST: return t::tst(s, sz);
    case K_CLR: case K_NEG: case K_NEGX: case K_NOT: return t::unary(s, sz);
    case K_EXT: return t::EXT;
    case K_SWAP: return t::SWAP;
    case K_EXG: return t::EXG;
    case K_ORI: case K_ANDI: case K_SUBI: case K_ADDI: case K_EORI: return t::op_imm(s, sz);
    case K_CMPI: return t::cmpi(s, sz);
    // Opcode bit 8 is the direction: set, the result goes to memory; clear, to a data register.
    // The operand s is the effective address both ways.
    case K_ADD: case K_SUB: case K_AND: case K_OR: return (op & 0x100) ? t::op_to_mem(s, sz) : t::op_to_dn(s, sz);
    case K_EOR: return s == EA_DN ? t::eor_dn(sz) : t::op_to_mem(s, sz);
    case K_ADDA: case K_SUBA: return t::adda(s, sz);
    case K_CMP: return t::cmp(s, sz);
    case K_CMPA: return t::cmpa(s, sz);
    case K_ADDQ: case K_SUBQ: return t::quick(s, sz);
    case K_LSL: case K_LSR: case K_ASL: case K_ASR: case K_ROL: case K_ROR: case K_ROXL: case K_ROXR:
        if (d.memory_shift)
            return t::shift_mem(s);
        // Opcode bit 5 selects a count held in the register named by bits 9-11, taken modulo 64 as
        // the processor does; otherwise the decoded immediate count is used.
        return t::shift_reg((op & 0x20) ? before.d[(op >> 9) & 7] & 63 : static_cast<unsigned>(d.data), sz);
    case K_MULU: case K_MULS: {
        // Multiply time depends on the multiplier's bits, so its value is needed: the register's
        // low word, the immediate extension word, or the word the caller saw read from memory.
        uint16_t v = s == EA_DN ? static_cast<uint16_t>(before.d[d.source & 7])
                     : s == EA_IMM ? d.words[1]
                                   : source_word;
        return d.kind == K_MULU ? t::mulu(v, s) : t::muls(v, s);
    }
    case K_DIVU: return t::divu(s);
    case K_DIVS: return t::divs(s);
    case K_BTST: case K_BCHG: case K_BCLR: case K_BSET: {
        // Indexed by distance from K_BTST, so this order must match the order of the four K_
        // constants.
        static const t::BitOp kOps[] = {t::BTST, t::BCHG, t::BCLR, t::BSET};
        bool immediate = !(op & 0x100);
        unsigned bitno = immediate ? static_cast<unsigned>(d.data) : before.d[(op >> 9) & 7];
        return t::bit(kOps[d.kind - K_BTST], immediate, s, bitno);
    }
    case K_SCC: return t::scc(s, alu::condition((op >> 8) & 15, before.sr));
    case K_ADDX: case K_SUBX: return t::extended(d.memory_form, sz);
    case K_ABCD: case K_SBCD: return t::bcd(d.memory_form);
    case K_NBCD: return t::nbcd(s);
    case K_CMPM: return t::cmpm(sz);
    case K_TAS: return t::tas(s);
    case K_LINK: return t::LINK;
    case K_UNLK: return t::UNLK;
    case K_MOVE_USP: return t::MOVE_USP;
    case K_MOVE_SR: case K_MOVE_CCR: return d.from_sr ? t::move_from_sr(s) : t::move_to_sr(s);
    case K_ORI_CCR: case K_ORI_SR: case K_ANDI_CCR: case K_ANDI_SR: case K_EORI_CCR: case K_EORI_SR:
        return t::ALTER_SR;
    case K_MOVEM: {
        // Each set bit of the mask word is one register to transfer; a predecrement mask is
        // reversed, but its count is the same.
        int count = __builtin_popcount(d.words[1]);
        return (op & 0x400) ? t::movem_to_reg(s, sz, count) : t::movem_to_mem(s, sz, count);
    }
    default: return -1;
    }
}
