/*
 * Interprets Z80 machine code on a Z80Core and counts the cycles it takes. z80_core_run drives it:
 * it notes the start cycle and PC of an instruction, runs it through step, then offers an asserted
 * interrupt to z80_core_int. step fetches the opcode and hands it to exec, a switch instantiated
 * once for HL and once for IX/IY; prefixed opcodes branch to their own functions, and the cycle
 * counts add up on the way back. Memory goes through rd and wr, which use the RAM array below
 * bus.ram_end and the bus callbacks above it. Waiting loops (JR to itself, HALT) are advanced in
 * bulk with the same cycle and R totals as single steps.
 */
#include "runtime/bus/z80_core.h"

#define ALWAYS_INLINE inline __attribute__((always_inline))
#define NOINLINE __attribute__((noinline))

namespace {

// Masks at their real positions in F. FX and FY are the undocumented bits 3 and 5, which sit where
// the same bits of a result sit, so they can be copied by masking without a shift.
constexpr uint8_t FC = 0x01, FN = 0x02, FP = 0x04, FX = 0x08, FH = 0x10, FY = 0x20, FZ = 0x40, FS = 0x80;

// Flag bytes precomputed at compile time and indexed by the 8-bit result, so an instruction ORs in
// a table entry instead of testing the result. Carry is in none of them; callers add it.
struct FlagTables {
    uint8_t sz53[256];  // S, Z and bits 5/3 of a result
    uint8_t sz53p[256]; // the same with even parity in P/V
    uint8_t inc[256];   // INC r by its result, all but C
    uint8_t dec[256];   // DEC r by its result, all but C
    constexpr FlagTables() : sz53(), sz53p(), inc(), dec()
    {
        for (int v = 0; v < 256; ++v) {
            // S, bit 5 and bit 3 have the same positions in the result and in F: a result of $A8
            // gives $A8 directly.
            uint8_t f = static_cast<uint8_t>(v & (FS | FY | FX));
            if (v == 0)
                f |= FZ;
            int bits = 0;
            for (int b = 0; b < 8; ++b)
                bits += (v >> b) & 1;
            sz53[v] = f;
            // P/V is set for an even number of one bits: $03 sets it, $01 does not, and $00 counts
            // as even, giving Z and P together ($44).
            sz53p[v] = static_cast<uint8_t>(f | ((bits & 1) ? 0 : FP));
            // The operand follows from the result: $80 can only come from $7F, the signed
            // overflow, and a low nibble of 0 means a carry left bit 3.
            inc[v] = static_cast<uint8_t>(f | (v == 0x80 ? FP : 0) | ((v & 0x0F) == 0 ? FH : 0));
            // The mirror case: $7F can only come from $80, and a low nibble of $F means a borrow
            // from bit 4.
            dec[v] = static_cast<uint8_t>(f | FN | (v == 0x7F ? FP : 0) | ((v & 0x0F) == 0x0F ? FH : 0));
        }
    }
};
constexpr FlagTables flag_tables;
constexpr const uint8_t* SZ53 = flag_tables.sz53;
constexpr const uint8_t* SZ53P = flag_tables.sz53p;

// ---- bus ----

ALWAYS_INLINE uint8_t rd(Z80Core& z, uint16_t a)
{
    // The mask mirrors the 8 KB array through the whole direct range, so $2005 reads ram[5].
    // Addresses from ram_end up may have side effects and must reach the callback.
    if (__builtin_expect(a < z.bus.ram_end, 1))
        return z.bus.ram[a & 0x1FFF];
    return z.bus.read(z.bus.user, a);
}
ALWAYS_INLINE void wr(Z80Core& z, uint16_t a, uint8_t v)
{
    // Same split as in rd; both must agree, or a byte written directly would be read back through
    // the callback.
    if (__builtin_expect(a < z.bus.ram_end, 1))
        z.bus.ram[a & 0x1FFF] = v;
    else
        z.bus.write(z.bus.user, a, v);
}
// Operand bytes do not advance R, unlike the opcode bytes read by fetch_m1.
ALWAYS_INLINE uint8_t imm8(Z80Core& z) { return rd(z, z.pc.w++); }
ALWAYS_INLINE uint16_t imm16(Z80Core& z)
{
    // The low byte is read in its own statement because both reads move PC and the operands of |
    // have no fixed order.
    const uint8_t lo = imm8(z);
    return static_cast<uint16_t>(lo | imm8(z) << 8);
}
ALWAYS_INLINE uint8_t fetch_m1(Z80Core& z)
{
    // Counts all 8 bits of r. The real register keeps its top bit, so LD A,R takes that bit from
    // r7 instead.
    ++z.r;
    return rd(z, z.pc.w++);
}
ALWAYS_INLINE uint16_t rd16(Z80Core& z, uint16_t a)
{
    const uint8_t lo = rd(z, a);
    // The cast makes the second address wrap: a word at $FFFF takes its high byte from $0000.
    return static_cast<uint16_t>(lo | rd(z, static_cast<uint16_t>(a + 1)) << 8);
}
ALWAYS_INLINE void wr16(Z80Core& z, uint16_t a, uint16_t v)
{
    wr(z, a, static_cast<uint8_t>(v));
    wr(z, static_cast<uint16_t>(a + 1), static_cast<uint8_t>(v >> 8));
}
ALWAYS_INLINE void push(Z80Core& z, uint16_t v)
{
    // High byte first at SP-1, then low at SP-2, which leaves the word little-endian for pop. With
    // SP at 0 the first byte lands at $FFFF.
    wr(z, --z.sp.w, static_cast<uint8_t>(v >> 8));
    wr(z, --z.sp.w, static_cast<uint8_t>(v));
}
ALWAYS_INLINE uint16_t pop(Z80Core& z)
{
    const uint8_t lo = rd(z, z.sp.w++);
    return static_cast<uint16_t>(lo | rd(z, z.sp.w++) << 8);
}
// B forms the upper half of the port address, so block I/O must settle whether B is decremented
// before or after the transfer before calling this.
inline uint16_t port_of(const Z80Core& z, uint8_t port) { return static_cast<uint16_t>(z.bc.b.h << 8 | port); }
inline uint8_t port_in(Z80Core& z, uint8_t port) { return z.bus.in(z.bus.user, port_of(z, port)); }
inline void port_out(Z80Core& z, uint8_t port, uint8_t v) { z.bus.out(z.bus.user, port_of(z, port), v); }

// ---- arithmetic ----

ALWAYS_INLINE uint8_t& A(Z80Core& z) { return z.af.b.h; }
ALWAYS_INLINE uint8_t& F(Z80Core& z) { return z.af.b.l; }

// OP is the operation field of the opcode (bits 3-5): 0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND, 5 XOR, 6
// OR, 7 CP. NEG reuses the SUB case.
template <int OP> ALWAYS_INLINE void alu(Z80Core& z, uint8_t v)
{
    uint8_t& a = A(z);
    if constexpr (OP == 0 || OP == 1) { // ADD, ADC
        const unsigned res = a + v + (OP == 1 ? (F(z) & FC) : 0);
        // a ^ v ^ res exposes the carry into each bit, so bit 4 is H. Overflow needs both operands
        // to differ in sign from the result; >> 5 moves bit 7 to P/V. $7F + $01 gives $80 with S,
        // H and P/V: F = $94.
        F(z) = static_cast<uint8_t>(SZ53[res & 0xFF] | ((a ^ v ^ res) & FH) | (((a ^ res) & (v ^ res) & 0x80) >> 5) |
                                    (res >> 8));
        a = static_cast<uint8_t>(res);
    } else if constexpr (OP == 2 || OP == 3 || OP == 7) { // SUB, SBC, CP
        // A borrow wraps the unsigned result and sets its bit 8, which becomes C. $10 - $20 leaves
        // $F0 with F = $A3: S, bit 5, N and C.
        const unsigned res = a - v - (OP == 3 ? (F(z) & FC) : 0);
        const uint8_t r8 = static_cast<uint8_t>(res);
        const uint8_t f = static_cast<uint8_t>(FN | ((a ^ v ^ res) & FH) | (((a ^ v) & (a ^ res) & 0x80) >> 5) |
                                               ((res >> 8) & FC));
        // CP drops the difference and takes bits 5/3 from the operand, not the result: comparing
        // $28 with $28 gives F = $6A.
        if constexpr (OP == 7) {
            F(z) = static_cast<uint8_t>(f | (SZ53[r8] & (FS | FZ)) | (v & (FY | FX)));
        } else {
            F(z) = static_cast<uint8_t>(f | SZ53[r8]);
            a = r8;
        }
    } else if constexpr (OP == 4) {
        a &= v;
        // AND sets H, while XOR and OR clear it; all three clear N and C because the table holds
        // neither.
        F(z) = static_cast<uint8_t>(SZ53P[a] | FH);
    } else if constexpr (OP == 5) {
        a ^= v;
        F(z) = SZ53P[a];
    } else {
        a |= v;
        F(z) = SZ53P[a];
    }
}

ALWAYS_INLINE uint8_t inc8(Z80Core& z, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>(v + 1);
    // C survives INC and DEC, which lets loops count with them while carrying through a multi-byte
    // sum.
    F(z) = static_cast<uint8_t>((F(z) & FC) | flag_tables.inc[r]);
    return r;
}
ALWAYS_INLINE uint8_t dec8(Z80Core& z, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>(v - 1);
    F(z) = static_cast<uint8_t>((F(z) & FC) | flag_tables.dec[r]);
    return r;
}
inline uint16_t add16(Z80Core& z, uint16_t a, uint16_t b)
{
    const unsigned res = a + b;
    z.memptr = static_cast<uint16_t>(a + 1);
    // S, Z and P/V are kept. H is the carry out of bit 11: $0FFF + 1 gives $1000 and sets H. Bit
    // 16 of the sum becomes C.
    F(z) = static_cast<uint8_t>((F(z) & (FS | FZ | FP)) | ((res >> 8) & (FY | FX)) | (((a ^ b ^ res) >> 8) & FH) |
                                (res >> 16));
    return static_cast<uint16_t>(res);
}
inline void adc16(Z80Core& z, uint16_t b)
{
    const uint16_t a = z.hl.w;
    const unsigned res = a + b + (F(z) & FC);
    z.memptr = static_cast<uint16_t>(a + 1);
    // Unlike add16, this sets S, Z and overflow from the 16-bit result. Z looks at the low 16 bits
    // alone, so $FFFF + 1 sets both Z and C; >> 13 moves bit 15 to P/V.
    F(z) = static_cast<uint8_t>(((res >> 8) & (FS | FY | FX)) | ((res & 0xFFFF) ? 0 : FZ) | (((a ^ b ^ res) >> 8) & FH) |
                                ((~(a ^ b) & (a ^ res) & 0x8000) >> 13) | (res >> 16));
    z.hl.w = static_cast<uint16_t>(res);
}
inline void sbc16(Z80Core& z, uint16_t b)
{
    const uint16_t a = z.hl.w;
    const unsigned res = a - b - (F(z) & FC);
    z.memptr = static_cast<uint16_t>(a + 1);
    // Overflow when the operands differ in sign and the result's sign differs from HL's: $8000 - 1
    // = $7FFF sets P/V.
    F(z) = static_cast<uint8_t>(FN | ((res >> 8) & (FS | FY | FX)) | ((res & 0xFFFF) ? 0 : FZ) |
                                (((a ^ b ^ res) >> 8) & FH) | (((a ^ b) & (a ^ res) & 0x8000) >> 13) | ((res >> 16) & FC));
    z.hl.w = static_cast<uint16_t>(res);
}

// CB rotates and shifts: RLC RRC RL RR SLA SRA SLL SRL.
inline uint8_t shift(Z80Core& z, int op, uint8_t v)
{
    // c receives the bit that falls out and becomes C. RL and RR shift the old carry in, so F must
    // stay untouched until the switch is done.
    uint8_t r, c;
    switch (op) {
    case 0: c = v >> 7; r = static_cast<uint8_t>(v << 1 | c); break;
    case 1: c = v & 1; r = static_cast<uint8_t>(v >> 1 | c << 7); break;
    case 2: c = v >> 7; r = static_cast<uint8_t>(v << 1 | (F(z) & FC)); break;
    case 3: c = v & 1; r = static_cast<uint8_t>(v >> 1 | (F(z) & FC) << 7); break;
    case 4: c = v >> 7; r = static_cast<uint8_t>(v << 1); break;
    // The sign bit is put back, making this an arithmetic shift: $82 becomes $C1.
    case 5: c = v & 1; r = static_cast<uint8_t>((v >> 1) | (v & 0x80)); break;
    // The undocumented SLL shifts a 1 into bit 0, where SLA shifts a 0.
    case 6: c = v >> 7; r = static_cast<uint8_t>(v << 1 | 1); break;
    default: c = v & 1; r = static_cast<uint8_t>(v >> 1); break;
    }
    F(z) = static_cast<uint8_t>(SZ53P[r] | c);
    return r;
}
// BIT n: bits 5/3 come from `xy` (the register itself, or the address latch's high byte).
inline void bit(Z80Core& z, int n, uint8_t v, uint8_t xy)
{
    const uint8_t b = static_cast<uint8_t>(v & (1u << n));
    // A clear bit sets Z and P/V together. b keeps the tested bit in place, so b & FS is nonzero
    // only for bit 7 being set. C is kept.
    F(z) = static_cast<uint8_t>((F(z) & FC) | FH | (xy & (FY | FX)) | (b ? 0 : (FZ | FP)) | (b & FS));
}

inline void daa(Z80Core& z)
{
    uint8_t& a = A(z);
    const uint8_t f = F(z);
    // The correction is built from A and F as the addition or subtraction left them; A must not
    // change until both digit tests are done.
    uint8_t diff = 0, c = f & FC;
    if ((f & FH) || (a & 0x0F) > 9)
        diff = 0x06;
    // Tests the unadjusted A. After an addition leaving $9A, both digits need correcting: diff is
    // $66, A becomes $00 and C is set.
    if (c || a > 0x99) {
        diff |= 0x60;
        c = FC;
    }
    uint8_t h;
    if (f & FN) {
        // After a subtraction, H stays set only if taking 6 from the low digit borrows again;
        // after an addition it reports a carry out of the low digit.
        h = ((f & FH) && (a & 0x0F) < 6) ? FH : 0;
        a = static_cast<uint8_t>(a - diff);
    } else {
        h = ((a & 0x0F) > 9) ? FH : 0;
        a = static_cast<uint8_t>(a + diff);
    }
    F(z) = static_cast<uint8_t>(SZ53P[a] | (f & FN) | c | h);
}

ALWAYS_INLINE bool cond(const Z80Core& z, int cc)
{
    const uint8_t f = z.af.b.l;
    // Condition codes in opcode order: NZ, Z, NC, C, PO, PE, P, M. JR uses the first four, RET, JP
    // and CALL all eight.
    switch (cc) {
    case 0: return !(f & FZ);
    case 1: return f & FZ;
    case 2: return !(f & FC);
    case 3: return f & FC;
    case 4: return !(f & FP);
    case 5: return f & FP;
    case 6: return !(f & FS);
    default: return f & FS;
    }
}

// 8-bit registers by their opcode field (6 is not a register); 4 and 5 through `xy`.
ALWAYS_INLINE uint8_t& reg8(Z80Core& z, int n, Z80Pair& xy)
{
    // The caller picks what 4 and 5 mean: z.hl gives H and L, z.ix or z.iy their halves. Field 6
    // would fall to A, so callers must sort out the (HL) form first.
    switch (n) {
    case 0: return z.bc.b.h;
    case 1: return z.bc.b.l;
    case 2: return z.de.b.h;
    case 3: return z.de.b.l;
    case 4: return xy.b.h;
    case 5: return xy.b.l;
    default: return z.af.b.h;
    }
}
ALWAYS_INLINE uint16_t& pair_sp(Z80Core& z, int n, Z80Pair& xy)
{
    // Expects a value of 0 to 3; 3 is SP here and AF in pair_af, the form PUSH and POP use.
    switch (n) {
    case 0: return z.bc.w;
    case 1: return z.de.w;
    case 2: return xy.w;
    default: return z.sp.w;
    }
}
ALWAYS_INLINE uint16_t& pair_af(Z80Core& z, int n, Z80Pair& xy) { return n == 3 ? z.af.w : pair_sp(z, n, xy); }

// Effective address of the (HL) operand: (IX+d) / (IY+d) under a prefix (the displacement
// read costs `extra` cycles).
template <bool IDX> inline uint16_t operand_address(Z80Core& z, Z80Pair& xy, int& t, int extra)
{
    // The displacement is signed and the sum wraps at 16 bits: IX = $1000 with $FE gives $0FFE.
    // This consumes a code byte, so it must run before an immediate operand is read.
    if constexpr (IDX) {
        const int8_t d = static_cast<int8_t>(imm8(z));
        const uint16_t a = static_cast<uint16_t>(xy.w + d);
        z.memptr = a;
        t += extra;
        return a;
    } else {
        (void)xy;
        (void)t;
        (void)extra;
        return z.hl.w;
    }
}

// 8-bit loads $40-$7F (bar HALT).
template <bool IDX, int OP> ALWAYS_INLINE int ld8(Z80Core& z, Z80Pair& xy)
{
    constexpr int d = (OP >> 3) & 7, s = OP & 7;
    int t = 4;
    // With a memory operand the other side is the real H or L even under a prefix, hence z.hl
    // instead of xy: LD H,(IX+d) loads H, not the high half of IX.
    if constexpr (s == 6) {
        t = 7;
        const uint16_t a = operand_address<IDX>(z, xy, t, 8);
        reg8(z, d, z.hl) = rd(z, a);
    } else if constexpr (d == 6) {
        t = 7;
        const uint16_t a = operand_address<IDX>(z, xy, t, 8);
        wr(z, a, reg8(z, s, z.hl));
    } else {
        // Without a memory operand both fields go through xy, so a prefix turns LD H,L into a move
        // between the halves of the index register.
        reg8(z, d, xy) = reg8(z, s, xy);
    }
    return t;
}
// Arithmetic $80-$BF.
template <bool IDX, int OP> ALWAYS_INLINE int alu_r(Z80Core& z, Z80Pair& xy)
{
    constexpr int op = (OP >> 3) & 7, s = OP & 7;
    if constexpr (s == 6) {
        int t = 7;
        const uint16_t a = operand_address<IDX>(z, xy, t, 8);
        alu<op>(z, rd(z, a));
        return t;
    } else {
        alu<op>(z, reg8(z, s, xy));
        return 4;
    }
}

// INC r / DEC r and LD r,n, the register by the opcode.
template <int OP> ALWAYS_INLINE int inc_dec_r(Z80Core& z, Z80Pair& xy)
{
    // OP >> 3 is the register field for these opcodes ($3C >> 3 = 7, which is A), and bit 0 tells
    // DEC from INC.
    uint8_t& r = reg8(z, OP >> 3, xy);
    r = (OP & 1) ? dec8(z, r) : inc8(z, r);
    return 4;
}
template <int OP> ALWAYS_INLINE int ld_r_n(Z80Core& z, Z80Pair& xy)
{
    reg8(z, OP >> 3, xy) = imm8(z);
    return 7;
}

// ---- CB ----

NOINLINE int exec_cb(Z80Core& z)
{
    const uint8_t op = fetch_m1(z);
    // Opcode fields: group, bit number or shift kind, and register. $5E splits into 1, 3, 6, which
    // is BIT 3,(HL).
    const int x = op >> 6, y = (op >> 3) & 7, s = op & 7;
    if (s == 6) {
        const uint16_t a = z.hl.w;
        const uint8_t v = rd(z, a);
        switch (x) {
        case 0: wr(z, a, shift(z, y, v)); return 15;
        // BIT does not write back, so it is 3 cycles shorter. Its bits 5/3 leak from the address
        // latch, which is why memptr has to be kept right across the other instructions.
        case 1: bit(z, y, v, static_cast<uint8_t>(z.memptr >> 8)); return 12;
        case 2: wr(z, a, static_cast<uint8_t>(v & ~(1u << y))); return 15;
        default: wr(z, a, static_cast<uint8_t>(v | (1u << y))); return 15;
        }
    }
    uint8_t& r = reg8(z, s, z.hl);
    switch (x) {
    case 0: r = shift(z, y, r); break;
    case 1: bit(z, y, r, r); break;
    case 2: r = static_cast<uint8_t>(r & ~(1u << y)); break;
    default: r = static_cast<uint8_t>(r | (1u << y)); break;
    }
    return 8;
}

// DD CB d op / FD CB d op: the operation on (IX+d), its result also copied to the register
// the low bits name (bar BIT).
NOINLINE int exec_index_cb(Z80Core& z, Z80Pair& xy)
{
    // The displacement comes before the operation byte, and neither counts in R. The cycles
    // returned leave out the 4 that exec_indexed adds for the prefix.
    const int8_t d = static_cast<int8_t>(imm8(z));
    const uint16_t a = static_cast<uint16_t>(xy.w + d);
    z.memptr = a;
    const uint8_t op = imm8(z);
    const int x = op >> 6, y = (op >> 3) & 7, s = op & 7;
    const uint8_t v = rd(z, a);
    uint8_t r;
    switch (x) {
    case 0: r = shift(z, y, v); break;
    // BIT leaves here, before the write to memory and the register copy.
    case 1: bit(z, y, v, static_cast<uint8_t>(a >> 8)); return 16;
    case 2: r = static_cast<uint8_t>(v & ~(1u << y)); break;
    default: r = static_cast<uint8_t>(v | (1u << y)); break;
    }
    wr(z, a, r);
    // The copy goes to the real H or L, not to the index register's halves.
    if (s != 6)
        reg8(z, s, z.hl) = r;
    return 19;
}

// ---- ED ----

// Flags of INI/IND/OUTI/OUTD: `k` is the byte plus the adjusted C (in) or L (out).
inline void io_block_flags(Z80Core& z, uint8_t v, unsigned k)
{
    // B must already be decremented: S, Z and bits 5/3 describe the new count, and P/V mixes it
    // with the low 3 bits of k.
    const uint8_t b = z.bc.b.h;
    F(z) = static_cast<uint8_t>(SZ53[b] | ((v & 0x80) ? FN : 0) | (k > 0xFF ? (FH | FC) : 0) |
                                (SZ53P[(k & 7) ^ b] & FP));
}

NOINLINE int exec_block(Z80Core& z, uint8_t op)
{
    // Bit 3 selects the downward form and bit 4 the repeating one: $B8 has both and is LDDR.
    // Adding $FFFF and cutting to 16 bits steps back by one.
    const bool dec = op & 0x08, rep = op & 0x10;
    const uint16_t step = dec ? 0xFFFF : 1;
    // PC is already past both opcode bytes, so this is the address of the ED. A repeat sets PC
    // back to it, making each pass its own instruction, between which an interrupt can be taken.
    const uint16_t insn = static_cast<uint16_t>(z.pc.w - 2);
    bool again = false;
    switch (op & 3) {
    case 0: { // LDI LDD LDIR LDDR
        const uint8_t v = rd(z, z.hl.w);
        wr(z, z.de.w, v);
        z.hl.w = static_cast<uint16_t>(z.hl.w + step);
        z.de.w = static_cast<uint16_t>(z.de.w + step);
        // Decremented before it is tested: a repeating copy started with BC = 0 moves 65,536
        // bytes.
        --z.bc.w;
        const uint8_t n = static_cast<uint8_t>(v + A(z));
        // Bits 3 and 1 of the byte plus A become flag bits 3 and 5; the shift by 4 moves bit 1 to
        // bit 5.
        F(z) = static_cast<uint8_t>((F(z) & (FS | FZ | FC)) | (z.bc.w ? FP : 0) | (n & FX) | ((n << 4) & FY));
        again = rep && z.bc.w;
        break;
    }
    case 1: { // CPI CPD CPIR CPDR
        const uint8_t v = rd(z, z.hl.w);
        const uint8_t res = static_cast<uint8_t>(A(z) - v);
        const uint8_t h = (A(z) ^ v ^ res) & FH;
        // The undocumented flags come from the difference less the half borrow, not from the
        // difference itself.
        const uint8_t n = static_cast<uint8_t>(res - (h ? 1 : 0));
        z.hl.w = static_cast<uint16_t>(z.hl.w + step);
        --z.bc.w;
        z.memptr = static_cast<uint16_t>(z.memptr + step);
        F(z) = static_cast<uint8_t>((F(z) & FC) | FN | h | (SZ53[res] & (FS | FZ)) | (z.bc.w ? FP : 0) | (n & FX) |
                                    ((n << 4) & FY));
        // Stops on a match or when BC runs out; Z tells the program which, and P/V whether bytes
        // remain.
        again = rep && z.bc.w && res != 0;
        break;
    }
    case 2: { // INI IND INIR INDR
        // Input addresses the port and sets the latch with the old B; the count goes down
        // afterwards. B = 0 on entry gives 256 passes in the repeating forms.
        const uint8_t v = port_in(z, z.bc.b.l);
        z.memptr = static_cast<uint16_t>(z.bc.w + step);
        --z.bc.b.h;
        wr(z, z.hl.w, v);
        z.hl.w = static_cast<uint16_t>(z.hl.w + step);
        io_block_flags(z, v, v + static_cast<uint8_t>(z.bc.b.l + step));
        again = rep && z.bc.b.h;
        break;
    }
    default: { // OUTI OUTD OTIR OTDR
        const uint8_t v = rd(z, z.hl.w);
        // Output is the other way round: B is decremented first, so the port address and the latch
        // see the new count.
        --z.bc.b.h;
        z.memptr = static_cast<uint16_t>(z.bc.w + step);
        port_out(z, z.bc.b.l, v);
        z.hl.w = static_cast<uint16_t>(z.hl.w + step);
        // Uses L after HL has stepped, so this line has to follow the pointer update.
        io_block_flags(z, v, v + z.hl.b.l);
        again = rep && z.bc.b.h;
        break;
    }
    }
    if (!again)
        return 16;
    // Rewinding costs 5 more cycles than the final pass. The memory forms also leave the latch
    // just past the ED byte, while the I/O forms keep the value set above.
    z.pc.w = insn;
    if ((op & 3) < 2)
        z.memptr = static_cast<uint16_t>(insn + 1);
    return 21;
}

NOINLINE int exec_ed(Z80Core& z)
{
    const uint8_t op = fetch_m1(z);
    // Accepts the first four columns of rows $A0, $A8, $B0 and $B8. Other opcodes from $80 up, and
    // those below $40, do nothing for 8 cycles.
    if (op >= 0xA0 && op <= 0xBB && (op & 7) < 4)
        return exec_block(z, op);
    if (op < 0x40 || op >= 0x80)
        return 8;
    const int y = (op >> 3) & 7;
    switch (op & 7) {
    case 0: { // IN r,(C)
        const uint8_t v = port_in(z, z.bc.b.l);
        F(z) = static_cast<uint8_t>((F(z) & FC) | SZ53P[v]);
        // Field 6 has no register: the byte read affects the flags and is then dropped.
        if (y != 6)
            reg8(z, y, z.hl) = v;
        z.memptr = static_cast<uint16_t>(z.bc.w + 1); // BC as loaded (IN B / IN C change it)
        return 12;
    }
    case 1: // OUT (C),r
        port_out(z, z.bc.b.l, y == 6 ? 0 : reg8(z, y, z.hl));
        z.memptr = static_cast<uint16_t>(z.bc.w + 1);
        return 12;
    case 2:
        // Bit 0 of y separates ADC from SBC and the rest is the pair: $4A gives y = 1, ADC HL,BC.
        // The operands are HL's even after a DD or FD.
        if (y & 1)
            adc16(z, pair_sp(z, y >> 1, z.hl));
        else
            sbc16(z, pair_sp(z, y >> 1, z.hl));
        return 15;
    case 3: {
        const uint16_t a = imm16(z);
        if (y & 1)
            pair_sp(z, y >> 1, z.hl) = rd16(z, a);
        else
            wr16(z, a, pair_sp(z, y >> 1, z.hl));
        z.memptr = static_cast<uint16_t>(a + 1);
        return 20;
    }
    case 4: { // NEG
        // Computed as 0 - A through the SUB case, so C is set unless A was 0, and P/V is set for
        // $80, which has no positive counterpart.
        const uint8_t v = A(z);
        A(z) = 0;
        alu<2>(z, v);
        return 8;
    }
    case 5: // RETN / RETI
        // Restores iff1 from iff2. z80_core_int clears both, so a maskable interrupt handler still
        // needs EI before it returns.
        z.iff1 = z.iff2;
        z.pc.w = pop(z);
        z.memptr = z.pc.w;
        return 14;
    case 6: {
        static constexpr uint8_t modes[8] = {0, 0, 1, 2, 0, 0, 1, 2};
        z.im = modes[y];
        return 8;
    }
    default:
        switch (y) {
        case 0: z.i = A(z); return 9;
        // Stored twice because r goes on counting through its top bit, while r7 keeps the bit 7
        // the program wrote.
        case 1: z.r = z.r7 = A(z); return 9;
        case 2:
        case 3: {
            const uint8_t v = y == 2 ? z.i : static_cast<uint8_t>((z.r & 0x7F) | (z.r7 & 0x80));
            A(z) = v;
            F(z) = static_cast<uint8_t>((F(z) & FC) | SZ53[v] | (z.iff2 ? FP : 0));
            // Marks that P/V holds iff2. If an interrupt is accepted straight after this
            // instruction, z80_core_int clears P/V; the next step drops the mark.
            z.pv_on_int = 1;
            return 9;
        }
        case 4: { // RRD
            const uint8_t v = rd(z, z.hl.w);
            const uint8_t a = A(z);
            // Rotates digits right through A's low digit and the byte: A = $12 and $34 in memory
            // become A = $14 and $23.
            wr(z, z.hl.w, static_cast<uint8_t>((a << 4) | (v >> 4)));
            A(z) = static_cast<uint8_t>((a & 0xF0) | (v & 0x0F));
            F(z) = static_cast<uint8_t>((F(z) & FC) | SZ53P[A(z)]);
            z.memptr = static_cast<uint16_t>(z.hl.w + 1);
            return 18;
        }
        case 5: { // RLD
            const uint8_t v = rd(z, z.hl.w);
            const uint8_t a = A(z);
            // The opposite direction: A = $12 and $34 in memory become A = $13 and $42.
            wr(z, z.hl.w, static_cast<uint8_t>((v << 4) | (a & 0x0F)));
            A(z) = static_cast<uint8_t>((a & 0xF0) | (v >> 4));
            F(z) = static_cast<uint8_t>((F(z) & FC) | SZ53P[A(z)]);
            z.memptr = static_cast<uint16_t>(z.hl.w + 1);
            return 18;
        }
        default: return 8;
        }
    }
}

// ---- the unprefixed table, HL or IX/IY ----

NOINLINE int exec_indexed(Z80Core& z, uint8_t op);

// Expands to eight cases that pass the opcode as a template argument, so ld8 and alu_r decode
// their fields at compile time and each case keeps just its own path.
#define C8(base, fn)                                                                                                   \
    case base + 0: return fn<IDX, base + 0>(z, xy);                                                                    \
    case base + 1: return fn<IDX, base + 1>(z, xy);                                                                    \
    case base + 2: return fn<IDX, base + 2>(z, xy);                                                                    \
    case base + 3: return fn<IDX, base + 3>(z, xy);                                                                    \
    case base + 4: return fn<IDX, base + 4>(z, xy);                                                                    \
    case base + 5: return fn<IDX, base + 5>(z, xy);                                                                    \
    case base + 6: return fn<IDX, base + 6>(z, xy);                                                                    \
    case base + 7: return fn<IDX, base + 7>(z, xy);

template <bool IDX> ALWAYS_INLINE int exec(Z80Core& z, uint8_t op, Z80Pair& xy)
{
    // xy stands for HL, or for IX or IY when IDX is set. The cycles returned leave out the prefix,
    // which exec_indexed adds.
    switch (op) {
        C8(0x40, ld8) C8(0x48, ld8) C8(0x50, ld8) C8(0x58, ld8) C8(0x60, ld8) C8(0x68, ld8)
        case 0x70: return ld8<IDX, 0x70>(z, xy);
        // This row is spelled out instead of using C8 because $76, where LD (HL),(HL) would be, is
        // HALT.
        case 0x71: return ld8<IDX, 0x71>(z, xy);
        case 0x72: return ld8<IDX, 0x72>(z, xy);
        case 0x73: return ld8<IDX, 0x73>(z, xy);
        case 0x74: return ld8<IDX, 0x74>(z, xy);
        case 0x75: return ld8<IDX, 0x75>(z, xy);
        case 0x77: return ld8<IDX, 0x77>(z, xy);
        C8(0x78, ld8)
        C8(0x80, alu_r) C8(0x88, alu_r) C8(0x90, alu_r) C8(0x98, alu_r)
        C8(0xA0, alu_r) C8(0xA8, alu_r) C8(0xB0, alu_r) C8(0xB8, alu_r)

    case 0x76: // HALT: PC stays on it, so it runs again every step until an interrupt
        z.halted = 1;
        --z.pc.w;
        return 4;
    case 0x00: return 4;
    case 0x01: case 0x11: case 0x21: case 0x31:
        pair_sp(z, op >> 4, xy) = imm16(z);
        return 10;
    case 0x02: case 0x12: {
        const uint16_t a = op == 0x02 ? z.bc.w : z.de.w;
        wr(z, a, A(z));
        // A store from A leaves A in the latch's high byte and the low byte of the next address
        // below it; the matching load latches the full next address.
        z.memptr = static_cast<uint16_t>(A(z) << 8 | ((a + 1) & 0xFF));
        return 7;
    }
    case 0x0A: case 0x1A: {
        const uint16_t a = op == 0x0A ? z.bc.w : z.de.w;
        A(z) = rd(z, a);
        z.memptr = static_cast<uint16_t>(a + 1);
        return 7;
    }
    case 0x03: case 0x13: case 0x23: case 0x33:
        ++pair_sp(z, op >> 4, xy);
        return 6;
    case 0x0B: case 0x1B: case 0x2B: case 0x3B:
        --pair_sp(z, op >> 4, xy);
        return 6;
    case 0x04: return inc_dec_r<0x04>(z, xy);
    case 0x0C: return inc_dec_r<0x0C>(z, xy);
    case 0x14: return inc_dec_r<0x14>(z, xy);
    case 0x1C: return inc_dec_r<0x1C>(z, xy);
    case 0x24: return inc_dec_r<0x24>(z, xy);
    case 0x2C: return inc_dec_r<0x2C>(z, xy);
    case 0x3C: return inc_dec_r<0x3C>(z, xy);
    case 0x05: return inc_dec_r<0x05>(z, xy);
    case 0x0D: return inc_dec_r<0x0D>(z, xy);
    case 0x15: return inc_dec_r<0x15>(z, xy);
    case 0x1D: return inc_dec_r<0x1D>(z, xy);
    case 0x25: return inc_dec_r<0x25>(z, xy);
    case 0x2D: return inc_dec_r<0x2D>(z, xy);
    case 0x3D: return inc_dec_r<0x3D>(z, xy);
    case 0x34: case 0x35: {
        int t = 11;
        const uint16_t a = operand_address<IDX>(z, xy, t, 8);
        const uint8_t v = rd(z, a);
        wr(z, a, op == 0x34 ? inc8(z, v) : dec8(z, v));
        return t;
    }
    case 0x06: return ld_r_n<0x06>(z, xy);
    case 0x0E: return ld_r_n<0x0E>(z, xy);
    case 0x16: return ld_r_n<0x16>(z, xy);
    case 0x1E: return ld_r_n<0x1E>(z, xy);
    case 0x26: return ld_r_n<0x26>(z, xy);
    case 0x2E: return ld_r_n<0x2E>(z, xy);
    case 0x3E: return ld_r_n<0x3E>(z, xy);
    case 0x36: {
        int t = 10;
        // The displacement precedes the immediate in the code, so the address must be formed
        // before imm8. The indexed form takes 10 + 5 cycles plus 4 for the prefix, 19 in all.
        const uint16_t a = operand_address<IDX>(z, xy, t, 5);
        wr(z, a, imm8(z));
        return t;
    }
    case 0x07: {
        const uint8_t a = A(z);
        A(z) = static_cast<uint8_t>(a << 1 | a >> 7);
        // The accumulator rotates keep S, Z and P/V, unlike the CB forms, which recompute them
        // from the result.
        F(z) = static_cast<uint8_t>((F(z) & (FS | FZ | FP)) | (A(z) & (FY | FX)) | (a >> 7));
        return 4;
    }
    case 0x0F: {
        const uint8_t a = A(z);
        A(z) = static_cast<uint8_t>(a >> 1 | a << 7);
        F(z) = static_cast<uint8_t>((F(z) & (FS | FZ | FP)) | (A(z) & (FY | FX)) | (a & 1));
        return 4;
    }
    case 0x17: {
        const uint8_t a = A(z);
        A(z) = static_cast<uint8_t>(a << 1 | (F(z) & FC));
        F(z) = static_cast<uint8_t>((F(z) & (FS | FZ | FP)) | (A(z) & (FY | FX)) | (a >> 7));
        return 4;
    }
    case 0x1F: {
        const uint8_t a = A(z);
        // The old carry enters at bit 7, so A has to be written before F is; the saved a still
        // supplies the new carry.
        A(z) = static_cast<uint8_t>(a >> 1 | (F(z) & FC) << 7);
        F(z) = static_cast<uint8_t>((F(z) & (FS | FZ | FP)) | (A(z) & (FY | FX)) | (a & 1));
        return 4;
    }
    case 0x08: {
        const uint16_t t = z.af.w;
        z.af.w = z.af2;
        z.af2 = t;
        return 4;
    }
    case 0x09: case 0x19: case 0x29: case 0x39:
        // Pair 2 is also xy, so under a prefix $29 doubles the index register instead of adding HL
        // to it.
        xy.w = add16(z, xy.w, pair_sp(z, op >> 4, xy));
        return 11;
    case 0x10: {
        const int8_t d = static_cast<int8_t>(imm8(z));
        // The displacement is consumed first, so PC is past the instruction even when the loop
        // ends. B = 0 on entry wraps to 255 and loops 256 times; no flag changes.
        if (--z.bc.b.h == 0)
            return 8;
        z.pc.w = static_cast<uint16_t>(z.pc.w + d);
        z.memptr = z.pc.w;
        return 13;
    }
    case 0x18: {
        const int8_t d = static_cast<int8_t>(imm8(z));
        // Relative to the following instruction: at $0100, a displacement of $FE gives $0102 - 2,
        // a jump to itself.
        z.pc.w = static_cast<uint16_t>(z.pc.w + d);
        z.memptr = z.pc.w;
        return 12;
    }
    case 0x20: case 0x28: case 0x30: case 0x38: {
        const int8_t d = static_cast<int8_t>(imm8(z));
        if (!cond(z, (op >> 3) & 3))
            return 7;
        z.pc.w = static_cast<uint16_t>(z.pc.w + d);
        z.memptr = z.pc.w;
        return 12;
    }
    case 0x22: {
        const uint16_t a = imm16(z);
        wr16(z, a, xy.w);
        z.memptr = static_cast<uint16_t>(a + 1);
        return 16;
    }
    case 0x2A: {
        const uint16_t a = imm16(z);
        xy.w = rd16(z, a);
        z.memptr = static_cast<uint16_t>(a + 1);
        return 16;
    }
    case 0x32: {
        const uint16_t a = imm16(z);
        wr(z, a, A(z));
        z.memptr = static_cast<uint16_t>(A(z) << 8 | ((a + 1) & 0xFF));
        return 13;
    }
    case 0x3A: {
        const uint16_t a = imm16(z);
        A(z) = rd(z, a);
        z.memptr = static_cast<uint16_t>(a + 1);
        return 13;
    }
    case 0x27: daa(z); return 4;
    case 0x2F:
        A(z) = static_cast<uint8_t>(~A(z));
        F(z) = static_cast<uint8_t>((F(z) & (FS | FZ | FP | FC)) | FH | FN | (A(z) & (FY | FX)));
        return 4;
    case 0x37:
        F(z) = static_cast<uint8_t>((F(z) & (FS | FZ | FP)) | FC | (A(z) & (FY | FX)));
        return 4;
    case 0x3F:
        // The old carry moves to H while C is inverted, so exactly one of the two ends up set.
        F(z) = static_cast<uint8_t>((F(z) & (FS | FZ | FP)) | ((F(z) & FC) ? FH : FC) | (A(z) & (FY | FX)));
        return 4;
    case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
        if (!cond(z, (op >> 3) & 7))
            return 5;
        z.pc.w = pop(z);
        z.memptr = z.pc.w;
        return 11;
    case 0xC9:
        z.pc.w = pop(z);
        z.memptr = z.pc.w;
        return 10;
    case 0xC1: case 0xD1: case 0xE1: case 0xF1:
        pair_af(z, (op >> 4) & 3, xy) = pop(z);
        return 10;
    case 0xC5: case 0xD5: case 0xE5: case 0xF5:
        push(z, pair_af(z, (op >> 4) & 3, xy));
        return 11;
    case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: case 0xC3: {
        const uint16_t a = imm16(z);
        // The target is read and latched whether or not the jump is taken, which also moves PC
        // past the operand.
        z.memptr = a;
        if (op == 0xC3 || cond(z, (op >> 3) & 7))
            z.pc.w = a;
        return 10;
    }
    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: case 0xCD: {
        const uint16_t a = imm16(z);
        z.memptr = a;
        if (op != 0xCD && !cond(z, (op >> 3) & 7))
            return 10;
        // PC is already past the address operand, so this is the return address; an untaken call
        // leaves the stack alone.
        push(z, z.pc.w);
        z.pc.w = a;
        return 17;
    }
    case 0xC6: alu<0>(z, imm8(z)); return 7;
    case 0xCE: alu<1>(z, imm8(z)); return 7;
    case 0xD6: alu<2>(z, imm8(z)); return 7;
    case 0xDE: alu<3>(z, imm8(z)); return 7;
    case 0xE6: alu<4>(z, imm8(z)); return 7;
    case 0xEE: alu<5>(z, imm8(z)); return 7;
    case 0xF6: alu<6>(z, imm8(z)); return 7;
    case 0xFE: alu<7>(z, imm8(z)); return 7;
    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:
        push(z, z.pc.w);
        // The vector is part of the opcode: $DF & $38 calls $0018.
        z.pc.w = op & 0x38;
        z.memptr = z.pc.w;
        return 11;
    case 0xCB:
        if constexpr (IDX)
            return exec_index_cb(z, xy);
        else
            return exec_cb(z);
    case 0xD3: {
        const uint8_t n = imm8(z);
        port_out(z, n, A(z));
        z.memptr = static_cast<uint16_t>(A(z) << 8 | ((n + 1) & 0xFF));
        return 11;
    }
    case 0xDB: {
        const uint8_t n = imm8(z);
        // The latch needs the old A, so it is set before the input overwrites it.
        z.memptr = static_cast<uint16_t>((A(z) << 8 | n) + 1);
        A(z) = port_in(z, n);
        return 11;
    }
    case 0xD9: {
        uint16_t t = z.bc.w;
        z.bc.w = z.bc2;
        z.bc2 = t;
        t = z.de.w;
        z.de.w = z.de2;
        z.de2 = t;
        t = z.hl.w;
        z.hl.w = z.hl2;
        z.hl2 = t;
        return 4;
    }
    case 0xE3: {
        // SP does not move. The old word must be read before the two writes replace it.
        const uint16_t v = rd16(z, z.sp.w);
        wr(z, z.sp.w, xy.b.l);
        wr(z, static_cast<uint16_t>(z.sp.w + 1), xy.b.h);
        xy.w = v;
        z.memptr = v;
        return 19;
    }
    // Jumps to the register's value itself; no memory is read.
    case 0xE9: z.pc.w = xy.w; return 4;
    // Works on the real HL even under a prefix, so it names z.hl where its neighbours use xy.
    case 0xEB: {
        const uint16_t t = z.de.w;
        z.de.w = z.hl.w;
        z.hl.w = t;
        return 4;
    }
    case 0xED: return exec_ed(z);
    case 0xF3: z.iff1 = z.iff2 = 0; return 4;
    case 0xFB:
        z.iff1 = z.iff2 = 1;
        // Makes z80_core_int refuse right after this instruction. The next step clears it, so one
        // more instruction runs first, which lets EI followed by RET return before the next
        // interrupt.
        z.ei_delay = 1;
        return 4;
    case 0xF9: z.sp.w = xy.w; return 6;
    default: // DD / FD
        if constexpr (IDX)
            return 4; // taken by the prefix loop
        else
            return exec_indexed(z, op);
    }
}
#undef C8

} // namespace

namespace {

// Instructions under a DD / FD prefix, out of the hot path.
NOINLINE int exec_indexed(Z80Core& z, uint8_t op)
{
    int t = 0;
    Z80Pair* xy;
    // Each prefix costs 4 cycles and counts in R, and the last one wins: DD FD 21 loads IY. The
    // whole chain is one step, so no interrupt can fall inside it.
    do {
        t += 4;
        xy = op == 0xDD ? &z.ix : &z.iy;
        op = fetch_m1(z);
    } while (op == 0xDD || op == 0xFD);
    // ED cancels the index prefix; its instructions work on HL and pay for the prefix bytes.
    if (op == 0xED)
        return t + exec_ed(z);
    return t + exec<true>(z, op, *xy);
}

ALWAYS_INLINE int step(Z80Core& z)
{
    // Both marks are cleared before execution, so afterwards they describe the instruction just
    // run. z80_core_int depends on that.
    z.pv_on_int = 0;
    z.ei_delay = 0;
    return exec<false>(z, fetch_m1(z), z.hl);
}

// PC on a JR $ in `ram`, not halted, no interrupt asserted, `run` short of `cycles`: every
// further step runs that JR again (two reads with no side effect, 12 cycles, R counted on,
// the latch on the JR); do them at once. Otherwise `run` as it was.
NOINLINE uint32_t spin_on_jr_self(Z80Core& z, uint32_t run, uint32_t cycles)
{
    const uint16_t a = z.pc.w;
    // Both bytes must lie in direct RAM. The unsigned 1 widens the sum, so a PC of $FFFF fails the
    // test instead of wrapping to 0.
    if (a + 1u >= z.bus.ram_end || z.bus.ram[a & 0x1FFF] != 0x18 || z.bus.ram[(a + 1) & 0x1FFF] != 0xFE)
        return run;
    // Rounds up, overshooting as single steps would: 25 cycles left need 3 passes, 36 cycles.
    // Needs run < cycles; with nothing left, steps would be 0 and insn_start wrong.
    const uint32_t steps = (cycles - run + 11) / 12;
    z.r = static_cast<uint8_t>(z.r + steps);
    z.memptr = a;
    z.pv_on_int = 0;
    z.ei_delay = 0;
    z.insn_pc = a;
    // Start of the last pass, as if it had been stepped, so insn_start and insn_pc still describe
    // the latest instruction.
    z.insn_start = run + 12 * (steps - 1);
    return run + 12 * steps;
}

} // namespace

int z80_core_step(Z80Core& z)
{
    // Checks no interrupt and leaves insn_pc and insn_start as they were; z80_core_run sets those
    // itself before it steps.
    return step(z);
}

int z80_core_int(Z80Core& z, uint8_t data)
{
    // Returning 0 means refused, with no state changed, so the caller can offer the interrupt
    // again after the next instruction.
    if (!z.iff1 || z.ei_delay)
        return 0;
    // While halted, PC rests on the HALT. Moving past it makes the handler return to the
    // instruction after it; otherwise the return would halt again.
    if (z.halted) {
        z.halted = 0;
        ++z.pc.w;
    }
    if (z.pv_on_int)
        F(z) &= static_cast<uint8_t>(~FP);
    z.pv_on_int = 0;
    // Both flip-flops go off, so the handler is not interrupted until it runs EI.
    z.iff1 = z.iff2 = 0;
    ++z.r;
    push(z, z.pc.w);
    int t = 13;
    if (z.im == 2) {
        z.pc.w = rd16(z, static_cast<uint16_t>(z.i << 8 | data));
        t = 19;
    } else {
        // IM 0 runs the byte on the bus; the console's bus reads $FF there (RST $38), the
        // only case IM 0 serves: the byte is taken as an RST.
        z.pc.w = z.im == 1 ? 0x38 : (data & 0x38);
    }
    z.memptr = z.pc.w;
    return t;
}

uint32_t z80_core_run(Z80Core& z, uint32_t cycles, uint8_t& int_line_ref)
{
    uint8_t int_line = int_line_ref; // no access of the core's changes it
    uint32_t run = 0;
    // Catches a core that enters already parked on a JR to itself, which saves even the first step
    // of the slice.
    if (!(int_line | z.halted) && cycles > 0)
        run = spin_on_jr_self(z, 0, cycles);
    while (run < cycles) {
        // Set before the step because the bus callbacks in z80.cpp derive the time and PC of an
        // access from these two fields.
        z.insn_start = run;
        z.insn_pc = z.pc.w;
        run += static_cast<uint32_t>(step(z));
        if (__builtin_expect(!(int_line | z.halted), 1)) {
            // An unchanged PC hints at a JR to itself but also fits other self-repeating
            // instructions, such as LDIR; spin_on_jr_self checks the bytes and returns run
            // unchanged if they differ.
            if (__builtin_expect(z.pc.w == z.insn_pc, 0) && run < cycles)
                run = spin_on_jr_self(z, run, cycles);
            continue;
        }
        if (int_line) {
            // $FF stands on the data bus. A refused interrupt leaves int_line set and is offered
            // after every following instruction, so the bulk shortcuts stay off meanwhile.
            const int ti = z80_core_int(z, 0xFF);
            if (ti > 0) {
                // Acceptance consumes the request, so one assertion causes one interrupt even if
                // the handler soon enables interrupts again.
                int_line = 0;
                run += static_cast<uint32_t>(ti);
            }
        } else if (z.insn_pc < z.bus.ram_end && z.bus.ram[z.insn_pc & 0x1FFF] == 0x76 && run < cycles) {
            // Halted on a HALT in RAM with no interrupt asserted: every further step runs that
            // HALT again (a fetch with no side effect, 4 cycles, R counted on); do them at once.
            const uint32_t steps = (cycles - run + 3) / 4;
            // steps is rounded up like the JR case: with 10 cycles left, 3 passes run 12 cycles
            // and R gains 3.
            z.r = static_cast<uint8_t>(z.r + steps);
            run += 4 * steps;
        }
    }
    // Hands the line back to the caller, cleared if the interrupt was taken; z80_run passes the
    // record's int_line here.
    int_line_ref = int_line;
    // May exceed `cycles` by the tail of the last instruction and an accepted interrupt; the
    // caller has to account for the excess.
    return run;
}
