#pragma once
// The kit of translated routines: sized register views, operands of the twelve addressing
// modes, and one helper per mnemonic and size that performs the instruction on the shared
// register file through the bus accessors, sets the condition codes with the shared ALU and
// charges the instruction's 68000 time from the timing table. Control flow (calls, returns,
// jumps, the port hook, the idle-poll yield) is in runtime/dispatch/call_kit.h and port_hook.h.
#include <cstdint>

#include "game/kit/layout.h"
#include "game/kit/port_hook.h"
#include "game/kit/timing.h"
#include "runtime/cpu/alu.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/glue.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/call_kit.h"

// The helpers are always inlined: at each site the operands are constants, so the addressing
// modes' switches, the timing look-ups and the lengths fold away.
#define KIT_INLINE [[gnu::always_inline]] inline

namespace kit {

enum Size : int { B = 0, W = 1, L = 2 };

// ---- Sized register views.
KIT_INLINE uint32_t& dreg(int n) { return m68k_regs.d[n]; }
KIT_INLINE uint32_t& areg(int n) { return m68k_regs.a[n]; }

// Writes the low `sz` part of a data register, keeping the upper bits.
KIT_INLINE void set_sized(uint32_t& r, int sz, uint32_t v)
{
    uint32_t m = alu::mask(sz);
    r = (r & ~m) | (v & m);
}
KIT_INLINE uint8_t d_b(int n) { return static_cast<uint8_t>(m68k_regs.d[n]); }
KIT_INLINE uint16_t d_w(int n) { return static_cast<uint16_t>(m68k_regs.d[n]); }
KIT_INLINE void set_d_b(int n, uint32_t v) { set_sized(m68k_regs.d[n], B, v); }
KIT_INLINE void set_d_w(int n, uint32_t v) { set_sized(m68k_regs.d[n], W, v); }
KIT_INLINE void set_d_l(int n, uint32_t v) { m68k_regs.d[n] = v; }
// Address-register writes of word size are sign-extended.
KIT_INLINE void set_a_w(int n, uint32_t v) { m68k_regs.a[n] = alu::sext(W, v); }
KIT_INLINE void set_a_l(int n, uint32_t v) { m68k_regs.a[n] = v; }

// ---- Operands.
// An index register of d8(An,Xn) and d8(PC,Xn).
struct Xn {
    bool address;
    uint8_t n;
    bool whole; // .L
};
constexpr Xn xd_w(int n) { return {false, static_cast<uint8_t>(n), false}; }
constexpr Xn xd_l(int n) { return {false, static_cast<uint8_t>(n), true}; }
constexpr Xn xa_w(int n) { return {true, static_cast<uint8_t>(n), false}; }
constexpr Xn xa_l(int n) { return {true, static_cast<uint8_t>(n), true}; }

// An operand as written in the instruction: mode, register, displacement or extension
// word, and the address (absolute and PC-relative modes) or the immediate value.
struct Ea {
    EaMode mode;
    uint8_t reg;
    uint16_t ext;   // brief extension word of the index modes
    uint32_t value; // immediate, absolute address, d16, or the PC-relative base
};

constexpr uint16_t brief_ext(Xn x, int8_t d8)
{
    return static_cast<uint16_t>((x.address ? 0x8000 : 0) | (x.n << 12) | (x.whole ? 0x0800 : 0) |
                                 static_cast<uint8_t>(d8));
}

constexpr Ea dn(int n) { return {EA_DN, static_cast<uint8_t>(n), 0, 0}; }
constexpr Ea an(int n) { return {EA_AN, static_cast<uint8_t>(n), 0, 0}; }
constexpr Ea ind(int n) { return {EA_IND, static_cast<uint8_t>(n), 0, 0}; }
constexpr Ea postinc(int n) { return {EA_POSTINC, static_cast<uint8_t>(n), 0, 0}; }
constexpr Ea predec(int n) { return {EA_PREDEC, static_cast<uint8_t>(n), 0, 0}; }
constexpr Ea disp(int n, int16_t d16) { return {EA_DISP, static_cast<uint8_t>(n), 0, static_cast<uint32_t>(static_cast<int32_t>(d16))}; }
constexpr Ea index(int n, int8_t d8, Xn x) { return {EA_INDEX, static_cast<uint8_t>(n), brief_ext(x, d8), 0}; }
constexpr Ea absw(int16_t a) { return {EA_ABSW, 0, 0, static_cast<uint32_t>(static_cast<int32_t>(a))}; }
constexpr Ea absl(uint32_t a) { return {EA_ABSL, 0, 0, a}; }
// PC-relative operands take the address the assembler computed (the extension word's
// address plus the displacement); pcindex adds the index register at run time.
constexpr Ea pcdisp(uint32_t address) { return {EA_PCDISP, 0, 0, address}; }
constexpr Ea pcindex(uint32_t base, Xn x) { return {EA_PCINDEX, 0, brief_ext(x, 0), base}; }
constexpr Ea imm(uint32_t v) { return {EA_IMM, 0, 0, v}; }

// An operand after its address calculation (the predecrement or postincrement done).
struct Loc {
    EaMode mode;
    uint8_t reg;
    uint32_t address; // memory modes; the immediate value for EA_IMM
};

KIT_INLINE uint32_t step_of(int reg, int sz) { return sz == L ? 4u : (sz == W || reg == 7) ? 2u : 1u; }

KIT_INLINE uint32_t index_of(uint16_t ext)
{
    unsigned r = (ext >> 12) & 7;
    return ea_index_value(ext, m68k_regs.d[r], m68k_regs.a[r]);
}

// The address of a memory operand (no increment or decrement).
KIT_INLINE uint32_t address_of(const Ea& e)
{
    switch (e.mode) {
    case EA_IND: case EA_POSTINC: case EA_PREDEC: return m68k_regs.a[e.reg];
    case EA_DISP: return m68k_regs.a[e.reg] + e.value;
    case EA_INDEX: return m68k_regs.a[e.reg] + alu::sext(B, e.ext & 0xFF) + index_of(e.ext);
    case EA_ABSW: case EA_ABSL: case EA_PCDISP: return e.value;
    case EA_PCINDEX: return e.value + alu::sext(B, e.ext & 0xFF) + index_of(e.ext);
    default: return 0;
    }
}

KIT_INLINE Loc resolve(const Ea& e, int sz)
{
    Loc l{e.mode, e.reg, 0};
    switch (e.mode) {
    case EA_DN: case EA_AN: break;
    case EA_IMM: l.address = e.value & alu::mask(sz); break;
    case EA_POSTINC:
        l.address = m68k_regs.a[e.reg] & 0xFFFFFF;
        m68k_regs.a[e.reg] += step_of(e.reg, sz);
        break;
    case EA_PREDEC:
        m68k_regs.a[e.reg] -= step_of(e.reg, sz);
        l.address = m68k_regs.a[e.reg] & 0xFFFFFF;
        break;
    default: l.address = address_of(e) & 0xFFFFFF; break;
    }
    return l;
}

KIT_INLINE uint32_t read(const Loc& l, int sz)
{
    switch (l.mode) {
    case EA_DN: return m68k_regs.d[l.reg] & alu::mask(sz);
    case EA_AN: return m68k_regs.a[l.reg] & alu::mask(sz);
    case EA_IMM: return l.address;
    default:
        return sz == B ? m68k_read8(l.address) : sz == W ? m68k_read16(l.address) : m68k_read32(l.address);
    }
}

KIT_INLINE void write(const Loc& l, int sz, uint32_t v)
{
    switch (l.mode) {
    case EA_DN: set_sized(m68k_regs.d[l.reg], sz, v); return;
    case EA_AN: m68k_regs.a[l.reg] = alu::sext(sz, v); return;
    case EA_IMM: return;
    default:
        if (sz == B)
            m68k_write8(l.address, static_cast<uint8_t>(v));
        else if (sz == W)
            m68k_write16(l.address, static_cast<uint16_t>(v));
        else
            m68k_write32(l.address, v);
    }
}

KIT_INLINE uint16_t& sr() { return m68k_regs.sr; }

// A fused block in progress gathers its charges here instead of charging one by one.
struct FusedBlock {
    bool active = false;
    uint32_t cycles = 0;
    uint32_t instructions = 0;
};
inline FusedBlock fused_block;

inline void charge_detoured(int cycles, int length, Flow flow)
{
    if (charge_detour & DETOUR_LAYOUT)
        layout_recorder->instruction(length, flow);
    if (fused_block.active) {
        fused_block.cycles += static_cast<uint32_t>(cycles);
        fused_block.instructions += 1;
        return;
    }
    m68k_charge(static_cast<uint32_t>(cycles));
}

// One instruction: its time, its encoded length in bytes and how control leaves it.
KIT_INLINE void charge(int cycles, int length, Flow flow = Flow::next)
{
    if (charge_detour) [[unlikely]] {
        charge_detoured(cycles, length, flow);
        return;
    }
    m68k_charge(static_cast<uint32_t>(cycles));
}
// An instruction of unknown length (a layout recorder reports it).
KIT_INLINE void charge(int cycles) { charge(cycles, 0); }

// A straight run of instructions without a bus access, a call or a branch target in it,
// whose total time and count the caller gives from the timing table: charged at once when
// the slice budget allows, else instruction by instruction.
template <class F>
inline void fused(uint32_t cycles, uint32_t instructions, F&& body)
{
    if (!slice_budget_fits(cycles, instructions)) {
        body();
        return;
    }
    fused_block = FusedBlock{true, 0, 0};
    charge_detour = static_cast<uint8_t>(charge_detour | DETOUR_FUSED);
    body();
    charge_detour = static_cast<uint8_t>(charge_detour & ~DETOUR_FUSED);
    FusedBlock done = fused_block;
    fused_block = FusedBlock{};
    m68k_charge_block(done.cycles, done.instructions);
}

// ---- Moves.
template <int SZ>
KIT_INLINE void move(Ea s, Ea d)
{
    uint32_t v = read(resolve(s, SZ), SZ);
    write(resolve(d, SZ), SZ, v);
    alu::logic(SZ, v, sr());
    charge(timing::move(s.mode, d.mode, SZ), length::two(s.mode, d.mode, SZ));
}
template <int SZ>
KIT_INLINE void movea(Ea s, int n)
{
    uint32_t v = read(resolve(s, SZ), SZ);
    m68k_regs.a[n] = alu::sext(SZ, v);
    charge(timing::movea(s.mode, SZ), length::one(s.mode, SZ));
}
KIT_INLINE void moveq(int8_t v, int n)
{
    m68k_regs.d[n] = alu::sext(B, static_cast<uint8_t>(v));
    alu::logic(L, m68k_regs.d[n], sr());
    charge(timing::MOVEQ, 2);
}
KIT_INLINE void lea(Ea s, int n)
{
    m68k_regs.a[n] = address_of(s);
    charge(timing::lea(s.mode), length::one(s.mode, L));
}
KIT_INLINE void pea(Ea s)
{
    uint32_t a = address_of(s);
    m68k_push_address(a);
    charge(timing::pea(s.mode), length::one(s.mode, L));
}
KIT_INLINE void swap(int n)
{
    uint32_t v = m68k_regs.d[n];
    v = (v << 16) | (v >> 16);
    m68k_regs.d[n] = v;
    alu::logic(L, v, sr());
    charge(timing::SWAP, 2);
}
KIT_INLINE void ext_w(int n)
{
    set_d_w(n, alu::sext(B, m68k_regs.d[n] & 0xFF));
    alu::logic(W, m68k_regs.d[n], sr());
    charge(timing::EXT, 2);
}
KIT_INLINE void ext_l(int n)
{
    m68k_regs.d[n] = alu::sext(W, m68k_regs.d[n] & 0xFFFF);
    alu::logic(L, m68k_regs.d[n], sr());
    charge(timing::EXT, 2);
}
KIT_INLINE void exg(uint32_t& x, uint32_t& y)
{
    uint32_t t = x;
    x = y;
    y = t;
    charge(timing::EXG, 2);
}
KIT_INLINE void nop() { charge(timing::NOP, 2); }
KIT_INLINE void move_to_usp(int n)
{
    m68k_regs.usp = m68k_regs.a[n];
    charge(timing::MOVE_USP, 2);
}
KIT_INLINE void move_from_usp(int n)
{
    m68k_regs.a[n] = m68k_regs.usp;
    charge(timing::MOVE_USP, 2);
}
// MOVE to SR: an interrupt the new mask admits is taken before the charge.
KIT_INLINE void move_to_sr(Ea s)
{
    uint32_t v = read(resolve(s, W), W);
    m68k_regs.sr = static_cast<uint16_t>(v & 0xA71F);
    glue_yield_if_irq_pending();
    charge(timing::move_to_sr(s.mode), length::one(s.mode, W));
}
KIT_INLINE void move_to_ccr(Ea s)
{
    uint32_t v = read(resolve(s, W), W);
    m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & 0xFF00) | (v & 0x1F));
    charge(timing::move_to_sr(s.mode), length::one(s.mode, W));
}
KIT_INLINE void move_from_sr(Ea d)
{
    write(resolve(d, W), W, m68k_regs.sr);
    charge(timing::move_from_sr(d.mode), length::one(d.mode, W));
}
KIT_INLINE void andi_sr(uint16_t v)
{
    m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr & v & 0xA71F);
    glue_yield_if_irq_pending();
    charge(timing::ALTER_SR, 4);
}
KIT_INLINE void ori_sr(uint16_t v)
{
    m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr | v) & 0xA71F);
    glue_yield_if_irq_pending();
    charge(timing::ALTER_SR, 4);
}

// MOVEM. `mask` names registers by number (bit 0 = D0 ... bit 15 = A7) whatever the mode;
// to -(An) they are stored from A7 down to D0, elsewhere from D0 up to A7.
KIT_INLINE uint32_t& movem_reg(int i) { return i < 8 ? m68k_regs.d[i] : m68k_regs.a[i - 8]; }
template <int SZ>
KIT_INLINE void movem_to(uint16_t mask, Ea d)
{
    uint32_t step = SZ == L ? 4 : 2;
    int count = __builtin_popcount(mask);
    if (d.mode == EA_PREDEC) {
        uint32_t a = m68k_regs.a[d.reg];
        uint32_t first = a; // the 68000 stores the register's value before the decrement
        // Unrolled, so that a site's constant mask leaves only its registers' stores.
#pragma GCC unroll 16
        for (int i = 15; i >= 0; --i) {
            if (!(mask >> i & 1))
                continue;
            a -= step;
            uint32_t v = (i == 8 + d.reg) ? first : movem_reg(i);
            write(Loc{EA_ABSL, 0, a & 0xFFFFFF}, SZ, v);
        }
        m68k_regs.a[d.reg] = a;
    } else {
        uint32_t a = address_of(d);
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            if (!(mask >> i & 1))
                continue;
            write(Loc{EA_ABSL, 0, a & 0xFFFFFF}, SZ, movem_reg(i));
            a += step;
        }
    }
    charge(timing::movem_to_mem(d.mode, SZ, count), 2 + length::one(d.mode, SZ));
}
// Words are sign-extended into the whole register.
template <int SZ>
KIT_INLINE void movem_from(Ea s, uint16_t mask)
{
    uint32_t step = SZ == L ? 4 : 2;
    int count = __builtin_popcount(mask);
    uint32_t a = address_of(s);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        if (!(mask >> i & 1))
            continue;
        uint32_t v = read(Loc{EA_ABSL, 0, a & 0xFFFFFF}, SZ);
        movem_reg(i) = alu::sext(SZ, v);
        a += step;
    }
    if (s.mode == EA_POSTINC)
        m68k_regs.a[s.reg] = a;
    charge(timing::movem_to_reg(s.mode, SZ, count), 2 + length::one(s.mode, SZ));
}
// Register masks: D(0,7) = D0-D7, A(0,6) = A0-A6.
constexpr uint16_t D(int from, int to) { return static_cast<uint16_t>(((1u << (to + 1)) - 1) & ~((1u << from) - 1)); }
constexpr uint16_t A(int from, int to) { return static_cast<uint16_t>(D(from, to) << 8); }

// ---- Arithmetic and logic with two operands: <ea>,Dn or Dn,<ea>.
using AluBinary = uint32_t (*)(int, uint32_t, uint32_t, uint16_t&);
KIT_INLINE uint32_t alu_and(int sz, uint32_t s, uint32_t d, uint16_t& f) { uint32_t r = (s & d) & alu::mask(sz); alu::logic(sz, r, f); return r; }
KIT_INLINE uint32_t alu_or(int sz, uint32_t s, uint32_t d, uint16_t& f) { uint32_t r = (s | d) & alu::mask(sz); alu::logic(sz, r, f); return r; }
KIT_INLINE uint32_t alu_eor(int sz, uint32_t s, uint32_t d, uint16_t& f) { uint32_t r = (s ^ d) & alu::mask(sz); alu::logic(sz, r, f); return r; }

template <int SZ, AluBinary OP>
KIT_INLINE void binary(Ea s, Ea d)
{
    uint32_t sv = read(resolve(s, SZ), SZ);
    Loc ld = resolve(d, SZ);
    uint32_t r = OP(SZ, sv, read(ld, SZ), sr());
    write(ld, SZ, r);
    if (d.mode == EA_DN)
        charge(OP == alu_eor ? timing::eor_dn(SZ) : timing::op_to_dn(s.mode, SZ), length::two(s.mode, d.mode, SZ));
    else
        charge(timing::op_to_mem(d.mode, SZ), length::two(s.mode, d.mode, SZ));
}
template <int SZ> KIT_INLINE void add(Ea s, Ea d) { binary<SZ, alu::add>(s, d); }
template <int SZ> KIT_INLINE void sub(Ea s, Ea d) { binary<SZ, alu::sub>(s, d); }
template <int SZ> KIT_INLINE void and_(Ea s, Ea d) { binary<SZ, alu_and>(s, d); }
template <int SZ> KIT_INLINE void or_(Ea s, Ea d) { binary<SZ, alu_or>(s, d); }
template <int SZ> KIT_INLINE void eor(Ea s, Ea d) { binary<SZ, alu_eor>(s, d); }

// Immediate forms: ADDI, SUBI, ANDI, ORI, EORI.
template <int SZ, AluBinary OP>
KIT_INLINE void immediate(uint32_t v, Ea d)
{
    Loc ld = resolve(d, SZ);
    uint32_t r = OP(SZ, v & alu::mask(SZ), read(ld, SZ), sr());
    write(ld, SZ, r);
    charge(timing::op_imm(d.mode, SZ), length::immediate(d.mode, SZ));
}
template <int SZ> KIT_INLINE void addi(uint32_t v, Ea d) { immediate<SZ, alu::add>(v, d); }
template <int SZ> KIT_INLINE void subi(uint32_t v, Ea d) { immediate<SZ, alu::sub>(v, d); }
template <int SZ> KIT_INLINE void andi(uint32_t v, Ea d) { immediate<SZ, alu_and>(v, d); }
template <int SZ> KIT_INLINE void ori(uint32_t v, Ea d) { immediate<SZ, alu_or>(v, d); }
template <int SZ> KIT_INLINE void eori(uint32_t v, Ea d) { immediate<SZ, alu_eor>(v, d); }

// ADDQ/SUBQ (1-8). To an address register the whole register changes and no flag does.
template <int SZ, bool SUB>
KIT_INLINE void quick(unsigned n, Ea d)
{
    if (d.mode == EA_AN) {
        m68k_regs.a[d.reg] += SUB ? -n : n;
        charge(timing::quick(EA_AN, SZ), 2);
        return;
    }
    Loc ld = resolve(d, SZ);
    uint32_t v = read(ld, SZ);
    uint32_t r = SUB ? alu::sub(SZ, n, v, sr()) : alu::add(SZ, n, v, sr());
    write(ld, SZ, r);
    charge(timing::quick(d.mode, SZ), length::one(d.mode, SZ));
}
template <int SZ> KIT_INLINE void addq(unsigned n, Ea d) { quick<SZ, false>(n, d); }
template <int SZ> KIT_INLINE void subq(unsigned n, Ea d) { quick<SZ, true>(n, d); }

// ADDA/SUBA: the source sign-extended, no flags.
template <int SZ>
KIT_INLINE void adda(Ea s, int n)
{
    m68k_regs.a[n] += alu::sext(SZ, read(resolve(s, SZ), SZ));
    charge(timing::adda(s.mode, SZ), length::one(s.mode, SZ));
}
template <int SZ>
KIT_INLINE void suba(Ea s, int n)
{
    m68k_regs.a[n] -= alu::sext(SZ, read(resolve(s, SZ), SZ));
    charge(timing::adda(s.mode, SZ), length::one(s.mode, SZ));
}

// Compares and tests.
template <int SZ>
KIT_INLINE void cmp(Ea s, int n)
{
    alu::cmp(SZ, read(resolve(s, SZ), SZ), m68k_regs.d[n], sr());
    charge(timing::cmp(s.mode, SZ), length::one(s.mode, SZ));
}
template <int SZ>
KIT_INLINE void cmpa(Ea s, int n)
{
    alu::cmp(L, alu::sext(SZ, read(resolve(s, SZ), SZ)), m68k_regs.a[n], sr());
    charge(timing::cmpa(s.mode, SZ), length::one(s.mode, SZ));
}
template <int SZ>
KIT_INLINE void cmpi(uint32_t v, Ea d)
{
    alu::cmp(SZ, v, read(resolve(d, SZ), SZ), sr());
    charge(timing::cmpi(d.mode, SZ), length::immediate(d.mode, SZ));
}
template <int SZ>
KIT_INLINE void tst(Ea d)
{
    alu::logic(SZ, read(resolve(d, SZ), SZ), sr());
    charge(timing::tst(d.mode, SZ), length::one(d.mode, SZ));
}

// CLR reads its operand before it writes 0, as the 68000 does.
template <int SZ>
KIT_INLINE void clr(Ea d)
{
    Loc l = resolve(d, SZ);
    if (timing::memory(d.mode))
        (void)read(l, SZ);
    write(l, SZ, 0);
    alu::logic(SZ, 0, sr());
    charge(timing::unary(d.mode, SZ), length::one(d.mode, SZ));
}
template <int SZ>
KIT_INLINE void not_(Ea d)
{
    Loc l = resolve(d, SZ);
    uint32_t r = ~read(l, SZ) & alu::mask(SZ);
    write(l, SZ, r);
    alu::logic(SZ, r, sr());
    charge(timing::unary(d.mode, SZ), length::one(d.mode, SZ));
}
template <int SZ>
KIT_INLINE void neg(Ea d)
{
    Loc l = resolve(d, SZ);
    write(l, SZ, alu::neg(SZ, read(l, SZ), sr()));
    charge(timing::unary(d.mode, SZ), length::one(d.mode, SZ));
}

template <int SZ>
KIT_INLINE void negx(Ea d)
{
    Loc l = resolve(d, SZ);
    write(l, SZ, alu::negx(SZ, read(l, SZ), sr()));
    charge(timing::unary(d.mode, SZ), length::one(d.mode, SZ));
}

// ADDX/SUBX/ABCD/SBCD: Dy,Dx, or -(Ay),-(Ax) when both operands are predecrements.
template <int SZ, AluBinary OP>
KIT_INLINE void extended(Ea s, Ea d)
{
    bool memory_form = s.mode == EA_PREDEC;
    uint32_t sv = read(resolve(s, SZ), SZ);
    Loc ld = resolve(d, SZ);
    write(ld, SZ, OP(SZ, sv, read(ld, SZ), sr()));
    charge(timing::extended(memory_form, SZ), 2);
}
template <int SZ> KIT_INLINE void addx(Ea s, Ea d) { extended<SZ, alu::addx>(s, d); }
template <int SZ> KIT_INLINE void subx(Ea s, Ea d) { extended<SZ, alu::subx>(s, d); }
KIT_INLINE uint32_t alu_abcd(int, uint32_t s, uint32_t d, uint16_t& f) { return alu::abcd(s, d, f); }
KIT_INLINE uint32_t alu_sbcd(int, uint32_t s, uint32_t d, uint16_t& f) { return alu::sbcd(s, d, f); }
KIT_INLINE void abcd(Ea s, Ea d)
{
    uint32_t sv = read(resolve(s, B), B);
    Loc ld = resolve(d, B);
    write(ld, B, alu_abcd(B, sv, read(ld, B), sr()));
    charge(timing::bcd(s.mode == EA_PREDEC), 2);
}
KIT_INLINE void sbcd(Ea s, Ea d)
{
    uint32_t sv = read(resolve(s, B), B);
    Loc ld = resolve(d, B);
    write(ld, B, alu_sbcd(B, sv, read(ld, B), sr()));
    charge(timing::bcd(s.mode == EA_PREDEC), 2);
}
KIT_INLINE void nbcd(Ea d)
{
    Loc l = resolve(d, B);
    write(l, B, alu::nbcd(read(l, B), sr()));
    charge(timing::nbcd(d.mode), length::one(d.mode, B));
}
// CMPM (Ay)+,(Ax)+.
template <int SZ>
KIT_INLINE void cmpm(int ay, int ax)
{
    uint32_t s = read(resolve(postinc(ay), SZ), SZ);
    uint32_t d = read(resolve(postinc(ax), SZ), SZ);
    alu::cmp(SZ, s, d, sr());
    charge(timing::cmpm(SZ), 2);
}
// TAS: N and Z of the byte, V and C cleared, then bit 7 set.
KIT_INLINE void tas(Ea d)
{
    Loc l = resolve(d, B);
    uint32_t v = read(l, B);
    alu::logic(B, v, sr());
    write(l, B, v | 0x80);
    charge(timing::tas(d.mode), length::one(d.mode, B));
}
// LINK An,#d: push An, An := A7, A7 += d. UNLK An: A7 := An, An := pop.
KIT_INLINE void link(int n, int16_t displacement)
{
    m68k_regs.a[7] -= 4;
    m68k_write32(m68k_regs.a[7] & 0xFFFFFF, m68k_regs.a[n]);
    m68k_regs.a[n] = m68k_regs.a[7];
    m68k_regs.a[7] += static_cast<uint32_t>(static_cast<int32_t>(displacement));
    charge(timing::LINK, 4);
}
KIT_INLINE void unlk(int n)
{
    m68k_regs.a[7] = m68k_regs.a[n];
    uint32_t v = m68k_read32(m68k_regs.a[7] & 0xFFFFFF);
    m68k_regs.a[7] += 4;
    m68k_regs.a[n] = v;
    charge(timing::UNLK, 2);
}

// ---- Shifts and rotates: by an immediate count (1-8), by Dn (mod 64), or a memory word by 1.
using AluShift = uint32_t (*)(int, uint32_t, unsigned, uint16_t&);
template <int SZ, AluShift OP>
KIT_INLINE void shift(unsigned count, int n)
{
    set_sized(m68k_regs.d[n], SZ, OP(SZ, m68k_regs.d[n] & alu::mask(SZ), count, sr()));
    charge(timing::shift_reg(count, SZ), 2);
}
template <int SZ, AluShift OP>
KIT_INLINE void shift_r(int count_reg, int n)
{
    unsigned count = m68k_regs.d[count_reg] & 63;
    set_sized(m68k_regs.d[n], SZ, OP(SZ, m68k_regs.d[n] & alu::mask(SZ), count, sr()));
    charge(timing::shift_reg(count, SZ), 2);
}
template <AluShift OP>
KIT_INLINE void shift_m(Ea d)
{
    Loc l = resolve(d, W);
    write(l, W, OP(W, read(l, W), 1, sr()));
    charge(timing::shift_mem(d.mode), length::one(d.mode, W));
}
template <int SZ> KIT_INLINE void lsl(unsigned c, int n) { shift<SZ, alu::lsl>(c, n); }
template <int SZ> KIT_INLINE void lsr(unsigned c, int n) { shift<SZ, alu::lsr>(c, n); }
template <int SZ> KIT_INLINE void asl(unsigned c, int n) { shift<SZ, alu::asl>(c, n); }
template <int SZ> KIT_INLINE void asr(unsigned c, int n) { shift<SZ, alu::asr>(c, n); }
template <int SZ> KIT_INLINE void rol(unsigned c, int n) { shift<SZ, alu::rol>(c, n); }
template <int SZ> KIT_INLINE void ror(unsigned c, int n) { shift<SZ, alu::ror>(c, n); }
template <int SZ> KIT_INLINE void roxl(unsigned c, int n) { shift<SZ, alu::roxl>(c, n); }
template <int SZ> KIT_INLINE void roxr(unsigned c, int n) { shift<SZ, alu::roxr>(c, n); }

// ---- Multiply and divide (word source).
KIT_INLINE void mulu(Ea s, int n)
{
    uint32_t v = read(resolve(s, W), W);
    m68k_regs.d[n] = alu::mulu(v, m68k_regs.d[n], sr());
    charge(timing::mulu(static_cast<uint16_t>(v), s.mode), length::one(s.mode, W));
}
KIT_INLINE void muls(Ea s, int n)
{
    uint32_t v = read(resolve(s, W), W);
    m68k_regs.d[n] = alu::muls(v, m68k_regs.d[n], sr());
    charge(timing::muls(static_cast<uint16_t>(v), s.mode), length::one(s.mode, W));
}
// `pc` is the instruction's own address, stored before the zero-divide trap.
KIT_INLINE void divu(Ea s, int n, uint32_t pc)
{
    uint32_t v = read(resolve(s, W), W);
    if (v == 0) {
        m68k_regs.pc = pc & 0xFFFFFF;
        m68k_zero_divide_trap();
    }
    m68k_regs.d[n] = alu::divu(m68k_regs.d[n], v, sr());
    charge(timing::divu(s.mode), length::one(s.mode, W));
}
KIT_INLINE void divs(Ea s, int n, uint32_t pc)
{
    uint32_t v = read(resolve(s, W), W);
    if (v == 0) {
        m68k_regs.pc = pc & 0xFFFFFF;
        m68k_zero_divide_trap();
    }
    m68k_regs.d[n] = alu::divs(m68k_regs.d[n], v, sr());
    charge(timing::divs(s.mode), length::one(s.mode, W));
}

// ---- Bit operations. The bit number is #n (imm) or Dn; on a data register it counts
// modulo 32 on the long, on memory modulo 8 on the byte. Z = the bit was 0.
template <timing::BitOp OP>
KIT_INLINE void bitop(Ea bitno, Ea d)
{
    bool immediate = bitno.mode == EA_IMM;
    uint32_t nbit = immediate ? bitno.value : m68k_regs.d[bitno.reg];
    int sz = d.mode == EA_DN ? L : B;
    nbit &= d.mode == EA_DN ? 31 : 7;
    Loc l = resolve(d, sz);
    uint32_t v = read(l, sz);
    uint32_t m = 1u << nbit;
    m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | ((v & m) ? 0 : SR_Z));
    if (OP == timing::BCHG)
        write(l, sz, v ^ m);
    else if (OP == timing::BCLR)
        write(l, sz, v & ~m);
    else if (OP == timing::BSET)
        write(l, sz, v | m);
    charge(timing::bit(OP, immediate, d.mode, nbit), (immediate ? 4 : 2) + length::ext(d.mode, B));
}
KIT_INLINE void btst(Ea b, Ea d) { bitop<timing::BTST>(b, d); }
KIT_INLINE void bchg(Ea b, Ea d) { bitop<timing::BCHG>(b, d); }
KIT_INLINE void bclr(Ea b, Ea d) { bitop<timing::BCLR>(b, d); }
KIT_INLINE void bset(Ea b, Ea d) { bitop<timing::BSET>(b, d); }

// ---- Conditions, branches, DBcc, Scc.
enum Cond : unsigned { T, F, HI, LS, CC, CS, NE, EQ, VC, VS, PL, MI, GE, LT, GT, LE };
KIT_INLINE bool holds(Cond c) { return alu::condition(c, m68k_regs.sr); }
// Bcc.S and Bcc.W: true when taken; charged the taken time either way (the contract's one
// departure from the chip). A taken branch lands on a label (kit::at) or a tail.
KIT_INLINE bool bcc(Cond c)
{
    bool taken = holds(c);
    charge(timing::BRANCH, 2, taken ? Flow::branch_s : Flow::next);
    return taken;
}
KIT_INLINE bool bcc_w(Cond c)
{
    bool taken = holds(c);
    charge(timing::BRANCH, 4, taken ? Flow::branch_w : Flow::next);
    return taken;
}
KIT_INLINE void bra() { charge(timing::BRANCH, 2, Flow::branch_s); }
KIT_INLINE void bra_w() { charge(timing::BRANCH, 4, Flow::branch_w); }
// JMP <ea>: the target is the next label or tail.
KIT_INLINE void jmp(Ea e) { charge(timing::jmp(e.mode), length::one(e.mode, L), Flow::jump); }
// DBcc: true when the loop branches back (condition false and Dn.w not run out to -1); charged
// the taken time either way, as Bcc.
KIT_INLINE bool dbcc(Cond c, int n)
{
    bool branch = false;
    if (!holds(c)) {
        uint16_t w = static_cast<uint16_t>(m68k_regs.d[n] - 1);
        set_d_w(n, w);
        branch = w != 0xFFFF;
    }
    charge(timing::BRANCH, 4, branch ? Flow::branch_w : Flow::next);
    return branch;
}
KIT_INLINE bool dbf(int n) { return dbcc(F, n); }
KIT_INLINE void scc(Cond c, Ea d)
{
    bool set = holds(c);
    write(resolve(d, B), B, set ? 0xFF : 0);
    charge(timing::scc(d.mode, set), length::one(d.mode, B));
}

// Aliases by size.
#define KIT_SIZED(name)                                                                         \
    template <class... Args> KIT_INLINE void name##_b(Args... a) { name<B>(a...); }             \
    template <class... Args> KIT_INLINE void name##_w(Args... a) { name<W>(a...); }             \
    template <class... Args> KIT_INLINE void name##_l(Args... a) { name<L>(a...); }
KIT_SIZED(move) KIT_SIZED(add) KIT_SIZED(sub) KIT_SIZED(eor)
KIT_SIZED(addi) KIT_SIZED(subi) KIT_SIZED(andi) KIT_SIZED(ori) KIT_SIZED(eori) KIT_SIZED(addq)
KIT_SIZED(subq) KIT_SIZED(cmp) KIT_SIZED(cmpi) KIT_SIZED(tst) KIT_SIZED(clr)
KIT_SIZED(neg) KIT_SIZED(lsl) KIT_SIZED(lsr) KIT_SIZED(asl) KIT_SIZED(asr) KIT_SIZED(rol)
KIT_SIZED(ror) KIT_SIZED(roxl) KIT_SIZED(roxr)
KIT_SIZED(negx) KIT_SIZED(addx) KIT_SIZED(subx) KIT_SIZED(cmpm)
#undef KIT_SIZED
#define KIT_SIZED_(name)                                                                        \
    template <class... Args> KIT_INLINE void name##b(Args... a) { name<B>(a...); }              \
    template <class... Args> KIT_INLINE void name##w(Args... a) { name<W>(a...); }              \
    template <class... Args> KIT_INLINE void name##l(Args... a) { name<L>(a...); }
KIT_SIZED_(and_) KIT_SIZED_(or_) KIT_SIZED_(not_)
#undef KIT_SIZED_
template <class... Args> KIT_INLINE void movea_w(Args... a) { movea<W>(a...); }
template <class... Args> KIT_INLINE void movea_l(Args... a) { movea<L>(a...); }
template <class... Args> KIT_INLINE void adda_w(Args... a) { adda<W>(a...); }
template <class... Args> KIT_INLINE void adda_l(Args... a) { adda<L>(a...); }
template <class... Args> KIT_INLINE void suba_w(Args... a) { suba<W>(a...); }
template <class... Args> KIT_INLINE void suba_l(Args... a) { suba<L>(a...); }
template <class... Args> KIT_INLINE void cmpa_w(Args... a) { cmpa<W>(a...); }
template <class... Args> KIT_INLINE void cmpa_l(Args... a) { cmpa<L>(a...); }
KIT_INLINE void movem_w_to(uint16_t m, Ea d) { movem_to<W>(m, d); }
KIT_INLINE void movem_l_to(uint16_t m, Ea d) { movem_to<L>(m, d); }
KIT_INLINE void movem_w_from(Ea s, uint16_t m) { movem_from<W>(s, m); }
KIT_INLINE void movem_l_from(Ea s, uint16_t m) { movem_from<L>(s, m); }

// ---- Call forms: BSR.S, BSR.W, JSR <ea>. The return address pushed is the site plus the
// form's length, the time charged the form's.
constexpr CallForm bsr_s{2, timing::BSR, Flow::branch_s};
constexpr CallForm bsr_w{4, timing::BSR, Flow::branch_w};
constexpr CallForm jsr(EaMode m)
{
    return {static_cast<uint8_t>(length::one(m, L)), static_cast<uint8_t>(timing::jsr(m)), Flow::jump, m == EA_ABSW};
}

} // namespace kit

// A call at `site` in the given form to the known routine at `target`.
#define KIT_CALL(site, form, target)                                                            \
    do {                                                                                        \
        constexpr ::kit::CallForm kit_call_form = (form);                                       \
        ::kit::note_call((site), kit_call_form, (target));                                      \
        KORV_JSR((site), (target), (site) + kit_call_form.length, kit_call_form.cycles);        \
        ::kit::note_returned((site) + kit_call_form.length);                                    \
    } while (0)

// A call at `site` to a computed address (JSR (An), JSR through a table).
#define KIT_CALL_COMPUTED(site, form, target_expr)                                              \
    do {                                                                                        \
        constexpr ::kit::CallForm kit_call_form = (form);                                       \
        uint32_t kit_call_target = (target_expr);                                               \
        ::kit::note_call((site), kit_call_form, kit_call_target);                               \
        KORV_JSR_COMPUTED((site), kit_call_target, (site) + kit_call_form.length, kit_call_form.cycles); \
        ::kit::note_returned((site) + kit_call_form.length);                                    \
    } while (0)

#define KIT_RTS()                                                                               \
    do {                                                                                        \
        ::kit::note_instruction(2, ::kit::Flow::jump);                                          \
        KORV_RTS();                                                                             \
    } while (0)

#define KIT_RTR()                                                                               \
    do {                                                                                        \
        ::kit::note_instruction(2, ::kit::Flow::jump);                                          \
        KORV_RTR();                                                                             \
    } while (0)

// The end of a routine that goes on at `target`: after bra()/jmp() the jump's target, else
// the fall into the routine that follows.
#define KIT_TAIL(target)                                                                        \
    do {                                                                                        \
        ::kit::note_tail(target);                                                               \
        KORV_TAIL(target);                                                                      \
    } while (0)

#define KIT_TAIL_COMPUTED(target_expr)                                                          \
    do {                                                                                        \
        uint32_t kit_tail_target = (target_expr);                                               \
        ::kit::note_tail(kit_tail_target);                                                      \
        KORV_TAIL_COMPUTED(kit_tail_target);                                                    \
    } while (0)

#define KIT_JUMP_TABLE(target_expr)                                                             \
    do {                                                                                        \
        uint32_t kit_tail_target = (target_expr);                                               \
        ::kit::note_tail(kit_tail_target);                                                      \
        KORV_JUMP_TABLE(kit_tail_target);                                                       \
    } while (0)
