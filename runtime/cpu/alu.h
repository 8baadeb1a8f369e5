#pragma once
// The 68000's arithmetic, logic, shift, multiply, divide and BCD operations with their
// condition codes. Sizes: 0 byte, 1 word, 2 long. Every function takes the operands as
// unsigned values (only the size's low bits count), returns the sized result and updates
// the flag bits of `sr` exactly as the instruction does; the system byte is never touched.
// Shared by the interpreter and the translated-routine kit.
#include <cstdint>

#include "runtime/cpu/m68k.h"

namespace alu {

constexpr uint32_t kMask[3] = {0xFFu, 0xFFFFu, 0xFFFFFFFFu};
constexpr uint32_t kMsb[3] = {0x80u, 0x8000u, 0x80000000u};
constexpr unsigned kBits[3] = {8, 16, 32};
constexpr uint16_t kFlags = 0x1F;

inline uint32_t mask(int sz) { return kMask[sz]; }
inline uint32_t msb(int sz) { return kMsb[sz]; }

// Sign extension of a sized value to 32 bits.
inline uint32_t sext(int sz, uint32_t v)
{
    if (sz == 0)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    if (sz == 1)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    return v;
}

// N and Z of a sized result.
inline uint16_t nz(int sz, uint32_t r)
{
    r &= kMask[sz];
    return static_cast<uint16_t>((r == 0 ? SR_Z : 0) | ((r & kMsb[sz]) ? SR_N : 0));
}

inline uint16_t x_bit(uint16_t sr) { return (sr >> 4) & 1; }

// Moves and logical operations: N, Z from the result, V and C cleared, X kept.
inline void logic(int sz, uint32_t r, uint16_t& sr)
{
    sr = static_cast<uint16_t>((sr & ~0x0Fu) | nz(sz, r));
}

namespace detail {
inline uint16_t add_cv(int sz, uint32_t s, uint32_t d, uint32_t r)
{
    uint32_t h = kMsb[sz];
    uint16_t f = 0;
    if (((s & d) | (~r & (s | d))) & h)
        f |= SR_C;
    if ((s ^ r) & (d ^ r) & h)
        f |= SR_V;
    return f;
}
inline uint16_t sub_cv(int sz, uint32_t s, uint32_t d, uint32_t r)
{
    uint32_t h = kMsb[sz];
    uint16_t f = 0;
    if (((s & ~d) | (r & ~d) | (s & r)) & h)
        f |= SR_C;
    if ((s ^ d) & (r ^ d) & h)
        f |= SR_V;
    return f;
}
// sub_cv of d - s without an X input, s and d sized: the borrow is s > d.
inline uint16_t sub_cv_plain(int sz, uint32_t s, uint32_t d, uint32_t r)
{
    uint16_t f = s > d ? SR_C : 0;
    if ((s ^ d) & (r ^ d) & kMsb[sz])
        f |= SR_V;
    return f;
}
inline uint16_t with_x(uint16_t f) { return static_cast<uint16_t>((f & SR_C) ? (f | SR_X) : f); }
// ADDX/SUBX/NEGX/ABCD/SBCD/NBCD: Z is cleared by a non-zero result and kept otherwise.
inline void set_extended(uint16_t& sr, uint16_t f, uint32_t r)
{
    uint16_t z = (r != 0) ? 0 : static_cast<uint16_t>(sr & SR_Z);
    sr = static_cast<uint16_t>((sr & ~kFlags) | (f & ~SR_Z) | z);
}
} // namespace detail

// d + s; X N Z V C. The carry is the bit above the sized sum.
inline uint32_t add(int sz, uint32_t s, uint32_t d, uint16_t& sr)
{
    uint32_t m = kMask[sz];
    s &= m;
    d &= m;
    const uint64_t sum = static_cast<uint64_t>(d) + s;
    uint32_t r = static_cast<uint32_t>(sum) & m;
    const uint32_t c = static_cast<uint32_t>(sum >> kBits[sz]) & 1;
    const uint32_t v = (((s ^ r) & (d ^ r)) >> (kBits[sz] - 1)) & 1;
    sr = static_cast<uint16_t>((sr & ~kFlags) | nz(sz, r) | c | (v << 1) | (c << 4));
    return r;
}

// d + s + X; X N V C, Z cleared when non-zero.
inline uint32_t addx(int sz, uint32_t s, uint32_t d, uint16_t& sr)
{
    uint32_t m = kMask[sz];
    s &= m;
    d &= m;
    uint32_t r = (d + s + x_bit(sr)) & m;
    detail::set_extended(sr, static_cast<uint16_t>(nz(sz, r) | detail::with_x(detail::add_cv(sz, s, d, r))), r);
    return r;
}

// d - s; X N Z V C.
inline uint32_t sub(int sz, uint32_t s, uint32_t d, uint16_t& sr)
{
    uint32_t m = kMask[sz];
    s &= m;
    d &= m;
    uint32_t r = (d - s) & m;
    sr = static_cast<uint16_t>((sr & ~kFlags) | nz(sz, r) | detail::with_x(detail::sub_cv_plain(sz, s, d, r)));
    return r;
}

// d - s - X; X N V C, Z cleared when non-zero.
inline uint32_t subx(int sz, uint32_t s, uint32_t d, uint16_t& sr)
{
    uint32_t m = kMask[sz];
    s &= m;
    d &= m;
    uint32_t r = (d - s - x_bit(sr)) & m;
    detail::set_extended(sr, static_cast<uint16_t>(nz(sz, r) | detail::with_x(detail::sub_cv(sz, s, d, r))), r);
    return r;
}

// d - s for the flags only: N Z V C, X kept.
inline void cmp(int sz, uint32_t s, uint32_t d, uint16_t& sr)
{
    uint32_t m = kMask[sz];
    s &= m;
    d &= m;
    uint32_t r = (d - s) & m;
    sr = static_cast<uint16_t>((sr & ~0x0Fu) | nz(sz, r) | detail::sub_cv_plain(sz, s, d, r));
}

inline uint32_t neg(int sz, uint32_t v, uint16_t& sr) { return sub(sz, v, 0, sr); }
inline uint32_t negx(int sz, uint32_t v, uint16_t& sr) { return subx(sz, v, 0, sr); }

// ---- Shifts and rotates. `n` is the count (0-63). A count of 0 leaves the value, sets N and
// Z, clears V and C (ROXL/ROXR: C = X) and keeps X.

namespace detail {
inline uint32_t shift_zero(int sz, uint32_t v, uint16_t& sr, bool c_from_x)
{
    uint16_t c = c_from_x ? x_bit(sr) : 0;
    sr = static_cast<uint16_t>((sr & ~0x0Fu) | nz(sz, v) | c);
    return v & kMask[sz];
}
// Flags of a shift that defines X: X = C = the last bit out.
inline void shift_flags_x(int sz, uint32_t r, bool c, bool v, uint16_t& sr)
{
    sr = static_cast<uint16_t>((sr & ~kFlags) | nz(sz, r) | (c ? (SR_C | SR_X) : 0) | (v ? SR_V : 0));
}
} // namespace detail

inline uint32_t asl(int sz, uint32_t v, unsigned n, uint16_t& sr)
{
    v &= kMask[sz];
    if (n == 0)
        return detail::shift_zero(sz, v, sr, false);
    unsigned b = kBits[sz];
    uint64_t t = static_cast<uint64_t>(v) << n;
    uint32_t r = static_cast<uint32_t>(t) & kMask[sz];
    bool c = (t >> b) & 1;
    // V: the sign bit changed at some point, i.e. the top n+1 bits were not all equal.
    bool ov;
    if (n >= b) {
        ov = v != 0;
    } else {
        uint64_t top = static_cast<uint64_t>(v) >> (b - n - 1);
        uint64_t ones = (uint64_t{1} << (n + 1)) - 1;
        ov = top != 0 && top != ones;
    }
    detail::shift_flags_x(sz, r, c, ov, sr);
    return r;
}

inline uint32_t asr(int sz, uint32_t v, unsigned n, uint16_t& sr)
{
    v &= kMask[sz];
    if (n == 0)
        return detail::shift_zero(sz, v, sr, false);
    int64_t sv = static_cast<int32_t>(sext(sz, v));
    uint32_t r = static_cast<uint32_t>(sv >> n) & kMask[sz];
    bool c = (sv >> (n - 1)) & 1;
    detail::shift_flags_x(sz, r, c, false, sr);
    return r;
}

inline uint32_t lsl(int sz, uint32_t v, unsigned n, uint16_t& sr)
{
    v &= kMask[sz];
    if (n == 0)
        return detail::shift_zero(sz, v, sr, false);
    uint64_t t = static_cast<uint64_t>(v) << n;
    uint32_t r = static_cast<uint32_t>(t) & kMask[sz];
    detail::shift_flags_x(sz, r, (t >> kBits[sz]) & 1, false, sr);
    return r;
}

inline uint32_t lsr(int sz, uint32_t v, unsigned n, uint16_t& sr)
{
    v &= kMask[sz];
    if (n == 0)
        return detail::shift_zero(sz, v, sr, false);
    uint64_t t = v;
    uint32_t r = static_cast<uint32_t>(t >> n);
    detail::shift_flags_x(sz, r, (t >> (n - 1)) & 1, false, sr);
    return r;
}

inline uint32_t rol(int sz, uint32_t v, unsigned n, uint16_t& sr)
{
    v &= kMask[sz];
    if (n == 0)
        return detail::shift_zero(sz, v, sr, false);
    unsigned b = kBits[sz];
    unsigned k = n & (b - 1);
    uint32_t r = k ? (((v << k) | (v >> (b - k))) & kMask[sz]) : v;
    sr = static_cast<uint16_t>((sr & ~0x0Fu) | nz(sz, r) | (r & 1));
    return r;
}

inline uint32_t ror(int sz, uint32_t v, unsigned n, uint16_t& sr)
{
    v &= kMask[sz];
    if (n == 0)
        return detail::shift_zero(sz, v, sr, false);
    unsigned b = kBits[sz];
    unsigned k = n & (b - 1);
    uint32_t r = k ? (((v >> k) | (v << (b - k))) & kMask[sz]) : v;
    sr = static_cast<uint16_t>((sr & ~0x0Fu) | nz(sz, r) | ((r & kMsb[sz]) ? SR_C : 0));
    return r;
}

// Rotates through X: the value and X form one (size + 1)-bit ring.
inline uint32_t rotate_through_x(int sz, uint32_t v, unsigned n, uint16_t& sr, bool left)
{
    v &= kMask[sz];
    unsigned b = kBits[sz];
    unsigned k = n % (b + 1);
    if (k == 0)
        return detail::shift_zero(sz, v, sr, true);
    uint64_t ring_mask = (uint64_t{1} << (b + 1)) - 1;
    uint64_t t = (static_cast<uint64_t>(x_bit(sr)) << b) | v;
    t = (left ? ((t << k) | (t >> (b + 1 - k))) : ((t >> k) | (t << (b + 1 - k)))) & ring_mask;
    uint32_t r = static_cast<uint32_t>(t) & kMask[sz];
    detail::shift_flags_x(sz, r, (t >> b) & 1, false, sr);
    return r;
}

inline uint32_t roxl(int sz, uint32_t v, unsigned n, uint16_t& sr) { return rotate_through_x(sz, v, n, sr, true); }
inline uint32_t roxr(int sz, uint32_t v, unsigned n, uint16_t& sr) { return rotate_through_x(sz, v, n, sr, false); }

// ---- Multiply and divide (word by word into a long; long by word).

inline uint32_t mulu(uint32_t s, uint32_t d, uint16_t& sr)
{
    uint32_t r = (s & 0xFFFF) * (d & 0xFFFF);
    logic(2, r, sr);
    return r;
}

inline uint32_t muls(uint32_t s, uint32_t d, uint16_t& sr)
{
    int32_t p = static_cast<int32_t>(static_cast<int16_t>(s)) * static_cast<int32_t>(static_cast<int16_t>(d));
    uint32_t r = static_cast<uint32_t>(p);
    logic(2, r, sr);
    return r;
}

namespace detail {
inline void div_overflow(uint16_t& sr) { sr = static_cast<uint16_t>((sr & ~0x0Fu) | SR_N | SR_V); }
} // namespace detail

// DIVU: the divisor must not be 0 (the caller traps). Returns the new register value:
// remainder in the high word, quotient in the low word; on overflow the dividend, with N and V
// set and Z and C cleared.
inline uint32_t divu(uint32_t dividend, uint32_t divisor, uint16_t& sr)
{
    divisor &= 0xFFFF;
    uint32_t q = dividend / divisor;
    uint32_t rem = dividend % divisor;
    if (q > 0xFFFF) {
        detail::div_overflow(sr);
        return dividend;
    }
    logic(1, q, sr);
    return (rem << 16) | q;
}

// DIVS: as DIVU with signed operands; the remainder takes the dividend's sign.
inline uint32_t divs(uint32_t dividend, uint32_t divisor, uint16_t& sr)
{
    int64_t a = static_cast<int32_t>(dividend);
    int64_t b = static_cast<int16_t>(divisor);
    int64_t q = a / b;
    int64_t rem = a % b;
    if (q < -32768 || q > 32767) {
        detail::div_overflow(sr);
        return dividend;
    }
    uint32_t qw = static_cast<uint32_t>(q) & 0xFFFF;
    logic(1, qw, sr);
    return ((static_cast<uint32_t>(rem) & 0xFFFF) << 16) | qw;
}

// ---- Packed decimal on bytes, invalid digits included, as the chip computes them. C and X
// are the decimal carry or borrow, Z is cleared by a non-zero result, N is bit 7 of the
// result and V is set when the decimal correction turned bit 7 of the binary result from 0
// to 1 (ABCD) or from 1 to 0 (SBCD, NBCD).

inline uint32_t abcd(uint32_t s, uint32_t d, uint16_t& sr)
{
    s &= 0xFF;
    d &= 0xFF;
    uint32_t binary = d + s + x_bit(sr);
    // Binary carries out of each digit, and digits above 9: each needs a +6 correction.
    uint32_t carries = ((d & s) | (~binary & d) | (~binary & s)) & 0x88;
    uint32_t over_nine = (((binary + 0x66) ^ binary) & 0x110) >> 1;
    uint32_t digits = carries | over_nine;
    uint32_t r = (binary + (digits - (digits >> 2))) & 0x1FF;
    bool c = ((carries | (binary & ~r)) >> 7) & 1;
    uint16_t f = static_cast<uint16_t>((c ? (SR_C | SR_X) : 0) | ((r & 0x80) ? SR_N : 0) |
                                       ((~binary & r & 0x80) ? SR_V : 0));
    r &= 0xFF;
    detail::set_extended(sr, f, r);
    return r;
}

inline uint32_t sbcd(uint32_t s, uint32_t d, uint16_t& sr)
{
    int sv = static_cast<int>(s & 0xFF);
    int dv = static_cast<int>(d & 0xFF);
    int x = x_bit(sr);
    int binary = dv - sv - x;
    int r = binary;
    if ((dv & 0x0F) - (sv & 0x0F) - x < 0)
        r -= 0x06;
    if (binary < 0)
        r -= 0x60;
    bool c = r < 0;
    uint32_t ub = static_cast<uint32_t>(binary) & 0xFF;
    uint32_t ur = static_cast<uint32_t>(r) & 0xFF;
    uint16_t f = static_cast<uint16_t>((c ? (SR_C | SR_X) : 0) | ((ur & 0x80) ? SR_N : 0) |
                                       ((ub & ~ur & 0x80) ? SR_V : 0));
    detail::set_extended(sr, f, ur);
    return ur;
}

inline uint32_t nbcd(uint32_t v, uint16_t& sr) { return sbcd(v, 0, sr); }

// ---- Conditions: cc 0-15 (T F HI LS CC CS NE EQ VC VS PL MI GE LT GT LE) over N Z V C.

namespace detail {
constexpr uint16_t condition_row(unsigned cc)
{
    uint16_t row = 0;
    for (unsigned f = 0; f < 16; ++f) {
        bool c = f & 1, v = f & 2, z = f & 4, n = f & 8;
        bool t = false;
        switch (cc) {
        case 0: t = true; break;
        case 1: t = false; break;
        case 2: t = !c && !z; break;
        case 3: t = c || z; break;
        case 4: t = !c; break;
        case 5: t = c; break;
        case 6: t = !z; break;
        case 7: t = z; break;
        case 8: t = !v; break;
        case 9: t = v; break;
        case 10: t = !n; break;
        case 11: t = n; break;
        case 12: t = n == v; break;
        case 13: t = n != v; break;
        case 14: t = !z && n == v; break;
        default: t = z || n != v; break;
        }
        if (t)
            row = static_cast<uint16_t>(row | (1u << f));
    }
    return row;
}
constexpr uint16_t kConditions[16] = {
    condition_row(0),  condition_row(1),  condition_row(2),  condition_row(3),
    condition_row(4),  condition_row(5),  condition_row(6),  condition_row(7),
    condition_row(8),  condition_row(9),  condition_row(10), condition_row(11),
    condition_row(12), condition_row(13), condition_row(14), condition_row(15),
};
} // namespace detail

inline bool condition(unsigned cc, uint16_t sr) { return (detail::kConditions[cc & 15] >> (sr & 15)) & 1; }

} // namespace alu
