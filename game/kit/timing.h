#pragma once
// 68000 execution times, in clock cycles, of the instruction forms the kit performs. One
// table: effective-address times and the per-instruction bases of the programmer's manual.
#include <cstdint>

// Always inlined: with the operands' constant modes each time folds to a number at its site.
#define KIT_FOLD [[gnu::always_inline]] constexpr

namespace kit {

// The twelve addressing modes, in the manual's order.
enum EaMode : uint8_t {
    EA_DN, EA_AN, EA_IND, EA_POSTINC, EA_PREDEC, EA_DISP, EA_INDEX, EA_ABSW, EA_ABSL, EA_PCDISP, EA_PCINDEX, EA_IMM,
};

namespace timing {

// Effective-address calculation time: [long?][mode].
inline constexpr uint8_t kEa[2][12] = {
    {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4},
    {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8},
};
// MOVE destination time (a predecrement costs no more than (An)): [long?][mode].
inline constexpr uint8_t kMoveDst[2][9] = {
    {0, 0, 4, 4, 4, 8, 10, 8, 12},
    {0, 0, 8, 8, 8, 12, 14, 12, 16},
};
// Control-mode times of LEA, PEA, JMP, JSR: [mode] for (An) .. d8(PC,Xn); 0 = not allowed.
inline constexpr uint8_t kLea[12] = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0};
inline constexpr uint8_t kPea[12] = {0, 0, 12, 0, 0, 16, 20, 16, 20, 16, 20, 0};
inline constexpr uint8_t kJmp[12] = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14, 0};
inline constexpr uint8_t kJsr[12] = {0, 0, 16, 0, 0, 18, 22, 18, 20, 18, 22, 0};
// MOVEM bases, before 4 (word) or 8 (long) cycles per register.
inline constexpr uint8_t kMovemToMem[12] = {0, 0, 8, 0, 8, 12, 14, 12, 16, 0, 0, 0};
inline constexpr uint8_t kMovemToReg[12] = {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18, 0};

constexpr int BRANCH = 10; // Bcc and DBcc, taken or not (the contract's departure from the chip); BRA
constexpr int BSR = 18;
constexpr int RTS = 16;
constexpr int RTR = 20;
constexpr int RTE = 20;
constexpr int NOP = 4;
constexpr int MOVEQ = 4;
constexpr int SWAP = 4;
constexpr int EXT = 4;
constexpr int EXG = 6;
constexpr int MOVE_USP = 4;
constexpr int LINK = 16;
constexpr int UNLK = 12;
constexpr int ALTER_SR = 20; // ANDI/ORI/EORI to SR or CCR
constexpr int DIVU_MAX = 140;
constexpr int DIVS_MAX = 158;

// The set bits of a word, without a library call where the build has no POPCNT instruction.
KIT_FOLD int ones16(uint32_t v)
{
    v = v - ((v >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    return static_cast<int>((v + (v >> 8)) & 0x1F);
}

KIT_FOLD int ea(EaMode m, int sz) { return kEa[sz == 2][m]; }
KIT_FOLD bool memory(EaMode m) { return m >= EA_IND && m != EA_IMM; }
KIT_FOLD bool reg_or_imm(EaMode m) { return m == EA_DN || m == EA_AN || m == EA_IMM; }

KIT_FOLD int move(EaMode s, EaMode d, int sz) { return 4 + ea(s, sz) + kMoveDst[sz == 2][d]; }
KIT_FOLD int movea(EaMode s, int sz) { return 4 + ea(s, sz); }
// ADD, SUB, AND, OR with a data-register destination.
KIT_FOLD int op_to_dn(EaMode s, int sz) { return sz == 2 ? 6 + ea(s, sz) + (reg_or_imm(s) ? 2 : 0) : 4 + ea(s, sz); }
// ADD, SUB, AND, OR, EOR with a memory destination; EOR Dn,Dn.
KIT_FOLD int op_to_mem(EaMode d, int sz) { return (sz == 2 ? 12 : 8) + ea(d, sz); }
KIT_FOLD int eor_dn(int sz) { return sz == 2 ? 8 : 4; }
KIT_FOLD int cmp(EaMode s, int sz) { return (sz == 2 ? 6 : 4) + ea(s, sz); }
KIT_FOLD int adda(EaMode s, int sz) { return sz == 2 ? 6 + ea(s, sz) + (reg_or_imm(s) ? 2 : 0) : 8 + ea(s, sz); }
KIT_FOLD int cmpa(EaMode s, int sz) { return 6 + ea(s, sz); }
// ADDI, SUBI, ANDI, ORI, EORI.
KIT_FOLD int op_imm(EaMode d, int sz) { return d == EA_DN ? (sz == 2 ? 16 : 8) : (sz == 2 ? 20 : 12) + ea(d, sz); }
KIT_FOLD int cmpi(EaMode d, int sz) { return d == EA_DN ? (sz == 2 ? 14 : 8) : (sz == 2 ? 12 : 8) + ea(d, sz); }
KIT_FOLD int quick(EaMode d, int sz)
{
    return d == EA_DN ? (sz == 2 ? 8 : 4) : d == EA_AN ? 8 : (sz == 2 ? 12 : 8) + ea(d, sz);
}
// CLR, NEG, NEGX, NOT.
KIT_FOLD int unary(EaMode d, int sz) { return d == EA_DN ? (sz == 2 ? 6 : 4) : (sz == 2 ? 12 : 8) + ea(d, sz); }
KIT_FOLD int tst(EaMode d, int sz) { return 4 + ea(d, sz); }
// Register shifts and rotates by n; memory shifts by one.
KIT_FOLD int shift_reg(unsigned n, int sz) { return (sz == 2 ? 8 : 6) + 2 * static_cast<int>(n); }
KIT_FOLD int shift_mem(EaMode d) { return 8 + ea(d, 1); }
KIT_FOLD int mulu(uint16_t src, EaMode s) { return 38 + 2 * ones16(src) + ea(s, 1); }
KIT_FOLD int muls(uint16_t src, EaMode s)
{
    uint32_t pattern = (static_cast<uint32_t>(src) << 1) ^ src; // bit changes between neighbours
    return 38 + 2 * ones16(pattern & 0xFFFF) + ea(s, 1);
}
// Divides are charged their documented maximum (the kit's helpers use these).
KIT_FOLD int divu(EaMode s) { return DIVU_MAX + ea(s, 1); }
KIT_FOLD int divs(EaMode s) { return DIVS_MAX + ea(s, 1); }
// The chip's divider time by its operands, for checks against it: an overflow stops early; otherwise each of the 15
// quotient bits after the first costs by whether the shifted remainder carried and whether the
// divisor could be taken (DIVU), or by the absolute quotient's bits (DIVS). A zero divisor is
// the trap's business.
constexpr int divu(uint32_t dividend, uint16_t divisor, EaMode s)
{
    if (divisor == 0)
        return DIVU_MAX + ea(s, 1);
    if ((dividend >> 16) >= divisor)
        return 10 + ea(s, 1);
    int half_cycles = 38;
    uint32_t high = static_cast<uint32_t>(divisor) << 16;
    for (int i = 0; i < 15; ++i) {
        bool carried = (dividend & 0x80000000u) != 0;
        dividend <<= 1;
        if (carried) {
            dividend -= high;
        } else {
            half_cycles += 2;
            if (dividend >= high) {
                dividend -= high;
                half_cycles -= 1;
            }
        }
    }
    return 2 * half_cycles + ea(s, 1);
}
constexpr int divs(uint32_t dividend, uint16_t divisor, EaMode s)
{
    if (divisor == 0)
        return DIVS_MAX + ea(s, 1);
    int32_t n = static_cast<int32_t>(dividend);
    int32_t d = static_cast<int16_t>(divisor);
    uint32_t abs_n = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    uint32_t abs_d = static_cast<uint32_t>(d < 0 ? -d : d);
    int half_cycles = n < 0 ? 7 : 6;
    if ((abs_n >> 16) >= abs_d)
        return 2 * (half_cycles + 2) + ea(s, 1);
    uint32_t quotient = abs_n / abs_d;
    half_cycles += 55;
    if (d >= 0)
        half_cycles += n >= 0 ? -1 : 1;
    for (int i = 0; i < 15; ++i) {
        if (!(quotient & 0x8000))
            half_cycles += 1;
        quotient <<= 1;
    }
    return 2 * half_cycles + ea(s, 1);
}
// Bit operations: dynamic (bit number in Dn) or static (#n). On a data register BCHG, BCLR and
// BSET take two cycles less for bits 0-15 (`bitno`, modulo 32); BTST Dn,#imm takes 10.
enum BitOp { BTST, BCHG, BCLR, BSET };
KIT_FOLD int bit(BitOp op, bool immediate, EaMode d, unsigned bitno = 31)
{
    if (d == EA_DN) {
        int base = op == BTST ? 6 : op == BCLR ? 10 : 8;
        if (op != BTST && (bitno & 31) < 16)
            base -= 2;
        return base + (immediate ? 4 : 0);
    }
    if (d == EA_IMM)
        return 10;
    return (op == BTST ? 4 : 8) + (immediate ? 4 : 0) + ea(d, 0);
}
// ADDX, SUBX, ABCD, SBCD: register form or -(Ay),-(Ax).
KIT_FOLD int extended(bool memory_form, int sz) { return memory_form ? (sz == 2 ? 30 : 18) : (sz == 2 ? 8 : 4); }
KIT_FOLD int bcd(bool memory_form) { return memory_form ? 18 : 6; }
KIT_FOLD int nbcd(EaMode d) { return d == EA_DN ? 6 : 8 + ea(d, 0); }
KIT_FOLD int cmpm(int sz) { return sz == 2 ? 20 : 12; }
KIT_FOLD int tas(EaMode d) { return d == EA_DN ? 4 : 10 + ea(d, 0); }
KIT_FOLD int scc(EaMode d, bool set) { return d == EA_DN ? (set ? 6 : 4) : 8 + ea(d, 0); }
KIT_FOLD int move_to_sr(EaMode s) { return 12 + ea(s, 1); }
KIT_FOLD int move_from_sr(EaMode d) { return d == EA_DN ? 6 : 8 + ea(d, 1); }
KIT_FOLD int lea(EaMode s) { return kLea[s]; }
KIT_FOLD int pea(EaMode s) { return kPea[s]; }
KIT_FOLD int jmp(EaMode s) { return kJmp[s]; }
KIT_FOLD int jsr(EaMode s) { return kJsr[s]; }
KIT_FOLD int movem_to_mem(EaMode d, int sz, int regs) { return kMovemToMem[d] + (sz == 2 ? 8 : 4) * regs; }
KIT_FOLD int movem_to_reg(EaMode s, int sz, int regs) { return kMovemToReg[s] + (sz == 2 ? 8 : 4) * regs; }

} // namespace timing

// Encoded lengths in bytes: the opcode word and the extension words of the operands.
namespace length {
KIT_FOLD int ext(EaMode m, int sz)
{
    switch (m) {
    case EA_DISP: case EA_INDEX: case EA_ABSW: case EA_PCDISP: case EA_PCINDEX: return 2;
    case EA_ABSL: return 4;
    case EA_IMM: return sz == 2 ? 4 : 2;
    default: return 0;
    }
}
KIT_FOLD int one(EaMode m, int sz) { return 2 + ext(m, sz); }
KIT_FOLD int two(EaMode s, EaMode d, int sz) { return 2 + ext(s, sz) + ext(d, sz); }
// ADDI, CMPI and the other immediate forms: the immediate word(s), then the destination's.
KIT_FOLD int immediate(EaMode d, int sz) { return 2 + (sz == 2 ? 4 : 2) + ext(d, sz); }
} // namespace length
} // namespace kit
