#pragma once
// The interpreter's decoder, executor and run loops as templates over a bus policy, so that
// the same code runs against the machine's bus accessors and against a flat test memory.
//
// A bus policy is a struct with static members:
//   uint8_t read8(uint32_t), uint16_t read16(uint32_t), uint32_t read32(uint32_t)
//   void write8(uint32_t, uint8_t), write16(uint32_t, uint16_t), write32(uint32_t, uint32_t)
//   uint16_t fetch16(uint32_t)   instruction fetch, no side effects
//   uint16_t peek16(uint32_t)    data read without side effects (RTS, interp_pop_return)
//   void sr_written()            after MOVE/ANDI/EORI to SR (interrupt check)
//   static constexpr bool check_pc_range   refuse PCs in $400000-$FEFFFF
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "runtime/cpu/alu.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/interp/interp.h"

#define INTERP_INLINE inline __attribute__((always_inline))

namespace interp_detail {

enum : uint8_t { TF_NONE = 0, TF_DISP8, TF_DISP16, TF_ABSW, TF_ABSL };
enum : uint8_t { OF_FROM_SR = 1, OF_MEMORY_FORM = 2, OF_MEMORY_SHIFT = 4, OF_DATA_IMM = 8, OF_DATA_BIT = 16 };

// What the first word of an instruction determines.
struct OpInfo {
    uint8_t kind;
    int8_t size;
    uint8_t length;      // bytes
    uint8_t cycles;      // MOVEM adds its registers when run
    int8_t source;
    int8_t destination;
    int8_t reg;
    int8_t data;         // quick data from the opcode
    uint8_t imm_words;   // immediate words ahead of the EA extension words
    uint8_t target_form; // TF_*
    uint8_t flags;       // OF_*
    uint8_t pad;
    uint16_t handler;    // spec_handler of the entry
    uint16_t pad2;       // to 16 bytes: an entry's address is the opcode shifted
};
static_assert(sizeof(OpInfo) == 16);
extern OpInfo op_table[65536];

// Handler specialisation. Every opcode's entry names a handler: its kind's generic one
// (handler = kind), or one compiled for its kind, size and addressing modes.
constexpr int SPEC_ANY = -9;
// Addressing-mode class of an EA: 0-6 for modes 0-6, 7-11 for abs.W, abs.L, d16(PC),
// d8(PC,Xn), #imm; -1 for none.
constexpr int mode_class(int ea)
{
    if (ea < 0 || ea > 0x3C)
        return -1;
    return (ea >> 3) < 7 ? (ea >> 3) : 7 + (ea & 7);
}
// Kinds specialised by size (0-2) and source class: 36 handlers each.
constexpr uint32_t kSizedSpecKinds[] = {K_MOVEA, K_ADD, K_SUB, K_CMP, K_AND, K_OR, K_ADDQ, K_SUBQ, K_TST,
                                        K_CLR, K_ADDA, K_SUBA, K_CMPA, K_ANDI, K_CMPI, K_BTST, K_EOR,
                                        K_MULU, K_MULS};
// Unsized kinds specialised by source class: 12 handlers each.
constexpr uint32_t kUnsizedSpecKinds[] = {K_LEA, K_PEA, K_JSR, K_JMP};
constexpr uint32_t kSizedSpecCount = sizeof kSizedSpecKinds / sizeof kSizedSpecKinds[0];
constexpr uint32_t kUnsizedSpecCount = sizeof kUnsizedSpecKinds / sizeof kUnsizedSpecKinds[0];
constexpr uint32_t SPEC_MOVE_BASE = K_KIND_COUNT;               // MOVE: size x source x destination
constexpr uint32_t SPEC_SIZED_BASE = SPEC_MOVE_BASE + 3 * 12 * 9;
// Branches specialised by their displacement's form (0 in the opcode, 1 a word): 2 each.
constexpr uint32_t kBranchSpecKinds[] = {K_BRA, K_BSR, K_BCC};
constexpr uint32_t kBranchSpecCount = sizeof kBranchSpecKinds / sizeof kBranchSpecKinds[0];
constexpr uint32_t SPEC_UNSIZED_BASE = SPEC_SIZED_BASE + kSizedSpecCount * 36;
constexpr uint32_t SPEC_BRANCH_BASE = SPEC_UNSIZED_BASE + kUnsizedSpecCount * 12;
constexpr uint32_t SPEC_HANDLER_COUNT = SPEC_BRANCH_BASE + kBranchSpecCount * 2;

struct SpecKey {
    uint32_t kind;
    int size, source, destination; // SPEC_ANY or the fixed value (size, mode classes)
};

// The handler of an opcode's table entry.
constexpr uint32_t spec_handler(uint32_t kind, int size, int source, int destination, uint8_t target_form)
{
    for (uint32_t j = 0; j < kBranchSpecCount; ++j)
        if (kBranchSpecKinds[j] == kind && (target_form == TF_DISP8 || target_form == TF_DISP16))
            return SPEC_BRANCH_BASE + j * 2 + (target_form == TF_DISP16 ? 1 : 0);
    const int sm = mode_class(source), dm = mode_class(destination);
    if (kind == K_MOVE && size >= 0 && size <= 2 && sm >= 0 && dm >= 0 && dm <= 8)
        return SPEC_MOVE_BASE + static_cast<uint32_t>((size * 12 + sm) * 9 + dm);
    for (uint32_t j = 0; j < kSizedSpecCount; ++j)
        if (kSizedSpecKinds[j] == kind && size >= 0 && size <= 2 && sm >= 0)
            return SPEC_SIZED_BASE + j * 36 + static_cast<uint32_t>(size * 12 + sm);
    for (uint32_t j = 0; j < kUnsizedSpecCount; ++j)
        if (kUnsizedSpecKinds[j] == kind && sm >= 0)
            return SPEC_UNSIZED_BASE + j * 12 + static_cast<uint32_t>(sm);
    return kind;
}

// What a handler is compiled for.
constexpr SpecKey spec_key(uint32_t id)
{
    if (id < SPEC_MOVE_BASE)
        return {id, SPEC_ANY, SPEC_ANY, SPEC_ANY};
    if (id < SPEC_SIZED_BASE) {
        uint32_t i = id - SPEC_MOVE_BASE;
        return {K_MOVE, static_cast<int>(i / 108), static_cast<int>(i / 9 % 12), static_cast<int>(i % 9)};
    }
    if (id < SPEC_UNSIZED_BASE) {
        uint32_t i = id - SPEC_SIZED_BASE;
        return {kSizedSpecKinds[i / 36], static_cast<int>(i % 36 / 12), static_cast<int>(i % 12), SPEC_ANY};
    }
    if (id < SPEC_BRANCH_BASE) {
        uint32_t i = id - SPEC_UNSIZED_BASE;
        return {kUnsizedSpecKinds[i / 12], SPEC_ANY, static_cast<int>(i % 12), SPEC_ANY};
    }
    // The size field carries the displacement's form; branches have no operand size.
    uint32_t i = id - SPEC_BRANCH_BASE;
    return {kBranchSpecKinds[i / 2], static_cast<int>(i % 2), SPEC_ANY, SPEC_ANY};
}

// Extension words of an EA of mode class `mc` (see mode_class).
constexpr int class_words(int mc, int size)
{
    switch (mc) {
    case 5: case 6: case 7: case 9: case 10: return 1;
    case 8: return 2;
    case 11: return size == 2 ? 2 : 1;
    default: return 0;
    }
}

// Extension words of every opcode of a handler where its key fixes them, else -1.
constexpr int spec_words(uint32_t kind, int size, int source, int destination)
{
    if ((kind == K_BRA || kind == K_BSR || kind == K_BCC) && size != SPEC_ANY)
        return size;
    if (source == SPEC_ANY) {
        // Kinds whose every opcode has one length.
        switch (kind) {
        case K_MOVEQ: case K_RTS: case K_RTE: case K_RTR: case K_NOP: case K_EXT: case K_SWAP: case K_UNLK:
        case K_EXG: case K_TRAP: case K_MOVE_USP:
            return 0;
        case K_DBCC: case K_LINK: return 1;
        default: return -1;
        }
    }
    switch (kind) {
    case K_MOVE: return class_words(source, size) + class_words(destination, size);
    case K_MOVEA: case K_TST: case K_CLR: case K_ADDA: case K_SUBA: case K_CMPA: case K_ADD: case K_SUB:
    case K_CMP: case K_AND: case K_OR: case K_EOR: case K_ADDQ: case K_SUBQ: case K_MULU: case K_MULS:
        return class_words(source, size);
    case K_ANDI: case K_CMPI: return (size == 2 ? 2 : 1) + class_words(source, size);
    case K_LEA: case K_PEA: case K_JSR: case K_JMP: return class_words(source, 2);
    default: return -1;
    }
}

// Run-loop state shared by every bus policy.
extern InterpInteriorTargets interior;
extern uint32_t interior_hash[1024]; // address + 1 of recorded targets, 0 = empty
// The coverage bitmap lives in zero-initialised static storage, whose pages the system
// provides on first touch; `coverage_used` says whether any bit was set.
extern uint8_t coverage_bits[INTERP_COVERAGE_BYTES];
extern bool coverage_used;
extern const uint32_t* hook_pcs;
extern size_t hook_count;
extern InterpHookFn hook_fn;
// One bit per 24-bit address, set for the hooked PCs.
constexpr uint32_t HOOK_FILTER_BYTES = 0x1000000 / 8;
extern uint8_t hook_filter[HOOK_FILTER_BYTES];
// One byte per cartridge address, 1 for the PCs whose coverage bit is set and that are not
// hooked: a step there needs no hook test and marks nothing new.
constexpr uint32_t PLAIN_PC_BYTES = 0x400000;
extern uint8_t plain_pcs[PLAIN_PC_BYTES];
void interior_add(uint32_t address);

inline bool hooked_at(uint32_t pc)
{
    pc &= 0xFFFFFF;
    return (hook_filter[pc >> 3] >> (pc & 7)) & 1;
}

inline bool plain_at(uint32_t pc) { return plain_pcs[pc] != 0; }
// Plain PCs lie below this, so that every word of an instruction there (five at most) is in
// the image: the machine's handlers read them straight from it.
constexpr uint32_t PLAIN_PC_END = 0x400000 - 16;

inline void mark_coverage(uint32_t pc)
{
    if (pc < 0x400000 && !plain_at(pc)) [[unlikely]] {
        coverage_bits[pc >> 4] = static_cast<uint8_t>(coverage_bits[pc >> 4] | (1u << ((pc >> 1) & 7)));
        coverage_used = true;
        if (!hooked_at(pc) && pc < PLAIN_PC_END)
            plain_pcs[pc] = 1;
    }
}
// The hook answers 1: the place is handled and the interpreter returns from it.
inline bool hook_takes(uint32_t pc) { return hook_fn && hooked_at(pc) && hook_fn(pc) == 1; }

inline bool pc_outside(uint32_t pc) { return pc >= 0x400000 && pc < 0xFF0000; }

// The instruction fetcher of the machine: work RAM at $FF0000 and above, the cartridge image
// below $400000, $FFFF between them and beyond the 16 MB space.
inline uint16_t load_be16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

inline uint16_t fetch_machine(uint32_t a)
{
    if (a < 0x400000 - 1) [[likely]]
        return load_be16(rom_image + a);
    if (a >= 0xFF0000 && a <= 0xFFFFFE)
        return load_be16(work_ram + (a & 0xFFFF));
    return 0xFFFF;
}

inline uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }
inline uint32_t sext8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }

// An instruction as the executor sees it: its address, its opcode's table entry and the
// opcode and extension words.
struct Insn {
    uint32_t pc;
    const OpInfo* o;
    uint16_t words[5];
};

inline uint32_t movem_cycles(const OpInfo& o, uint16_t list)
{
    uint32_t c = o.cycles;
    if (o.kind == K_MOVEM)
        c += static_cast<uint32_t>(__builtin_popcount(list)) * (o.size == 2 ? 8u : 4u);
    return c;
}
inline uint32_t cycles_of(const Insn& d) { return d.o->kind == K_MOVEM ? movem_cycles(*d.o, d.words[1]) : d.o->cycles; }
inline uint32_t cycles_of(const DecodedInsn& d) { return movem_cycles(op_table[d.words[0]], d.words[1]); }

// The immediate or quick data of an instruction.
inline int32_t insn_data(const Insn& d)
{
    const OpInfo& o = *d.o;
    if (o.flags & OF_DATA_IMM) {
        if (o.imm_words == 2)
            return static_cast<int32_t>((static_cast<uint32_t>(d.words[1]) << 16) | d.words[2]);
        if (o.kind == K_LINK)
            return static_cast<int16_t>(d.words[1]);
        return o.size == 0 ? (d.words[1] & 0xFF) : d.words[1];
    }
    if (o.flags & OF_DATA_BIT)
        return d.words[1] & 0xFF;
    return o.data;
}

// The branch or jump target where the opcode's form gives one (0 otherwise).
inline uint32_t insn_target(const Insn& d)
{
    const uint32_t pc = d.pc;
    switch (d.o->target_form) {
    case TF_DISP8: return (pc + 2 + sext8(d.words[0])) & 0xFFFFFF;
    case TF_DISP16: return (pc + 2 + sext16(d.words[1])) & 0xFFFFFF;
    case TF_ABSW: return sext16(d.words[1]) & 0xFFFFFF;
    case TF_ABSL: return ((static_cast<uint32_t>(d.words[1]) << 16) | d.words[2]) & 0xFFFFFF;
    default: return 0;
    }
}

template <class Bus>
INTERP_INLINE void fetch(uint32_t pc, Insn& d)
{
    uint16_t op = Bus::fetch16(pc);
    const OpInfo& o = op_table[op];
    d.pc = pc;
    d.o = &o;
    d.words[0] = op;
    unsigned n = o.length >> 1;
    for (unsigned i = 1; i < n; ++i)
        d.words[i] = Bus::fetch16(pc + 2 * i);
}

inline Insn insn_of(const DecodedInsn& r)
{
    Insn d;
    d.pc = r.pc;
    d.o = &op_table[r.words[0]];
    for (unsigned i = 0; i < 5; ++i)
        d.words[i] = r.words[i];
    return d;
}

template <class Bus>
inline void decode(uint32_t pc, DecodedInsn& r)
{
    Insn d;
    fetch<Bus>(pc, d);
    const OpInfo& o = *d.o;
    unsigned n = o.length >> 1;
    r.pc = pc;
    r.size = o.size;
    for (unsigned i = 0; i < 5; ++i)
        r.words[i] = i < n ? d.words[i] : 0;
    r.word_count = n;
    r.kind = o.kind;
    r.length = o.length;
    r.source = o.source;
    r.destination = o.destination;
    r.reg = o.reg;
    r.data = insn_data(d);
    r.from_sr = o.flags & OF_FROM_SR;
    r.memory_form = (o.flags & OF_MEMORY_FORM) ? 1 : 0;
    r.memory_shift = (o.flags & OF_MEMORY_SHIFT) ? 1 : 0;
    r.has_target = o.target_form != TF_NONE;
    r.target = insn_target(d);
}

template <class Bus>
struct Exec {
    // An operand location: a data or address register, a memory address or a value.
    enum : uint32_t { L_D, L_A, L_MEM, L_VALUE };
    struct Loc {
        uint32_t kind;
        uint32_t v;
    };

    const Insn& d;
    const OpInfo& o;
    unsigned w; // next extension word
    bool refused = false;

    int32_t data() const { return insn_data(d); }
    // data() where kind K and size SZ fix where the data is: the opcode's quick data, or an
    // immediate of known size in words 1 (and 2).
    template <uint32_t K, int SZ, int SM = SPEC_ANY>
    INTERP_INLINE int32_t data_of() const
    {
        if constexpr ((K == K_ADDQ || K == K_SUBQ) && SM != SPEC_ANY) {
            const int32_t q = (d.words[0] >> 9) & 7;
            return q == 0 ? 8 : q;
        } else if constexpr (K == K_ADDQ || K == K_SUBQ || K == K_MOVEQ)
            return o.data;
        else if constexpr ((K == K_ORI || K == K_ANDI || K == K_SUBI || K == K_ADDI || K == K_EORI ||
                            K == K_CMPI) && SZ != SPEC_ANY) {
            if constexpr (SZ == 2)
                return static_cast<int32_t>((static_cast<uint32_t>(d.words[1]) << 16) | d.words[2]);
            else if constexpr (SZ == 0)
                return d.words[1] & 0xFF;
            else
                return d.words[1];
        } else
            return insn_data(d);
    }
    uint32_t target() const { return insn_target(d); }
    // A branch's target; F fixes the displacement's form (see kBranchSpecKinds).
    template <int F>
    uint32_t branch_target() const
    {
        if constexpr (F == 0)
            return (d.pc + 2 + sext8(d.words[0])) & 0xFFFFFF;
        else if constexpr (F == 1)
            return (d.pc + 2 + sext16(d.words[1])) & 0xFFFFFF;
        else
            return target();
    }

    static M68kRegisterFile& R() { return m68k_regs; }

    static uint32_t rd(uint32_t a, int sz)
    {
        if (sz == 0)
            return Bus::read8(a);
        if (sz == 1)
            return Bus::read16(a);
        return Bus::read32(a);
    }
    static void wr(uint32_t a, int sz, uint32_t v)
    {
        if (sz == 0)
            Bus::write8(a, static_cast<uint8_t>(v));
        else if (sz == 1)
            Bus::write16(a, static_cast<uint16_t>(v));
        else
            Bus::write32(a, v);
    }
    static void set_d(unsigned r, int sz, uint32_t v)
    {
        uint32_t m = alu::kMask[sz];
        R().d[r] = (R().d[r] & ~m) | (v & m);
    }
    static uint32_t step_of(int sz, unsigned r) { return sz == 0 ? (r == 7 ? 2u : 1u) : (sz == 1 ? 2u : 4u); }

    uint32_t index(uint16_t ext) const
    {
        unsigned r = (ext >> 12) & 7;
        return ea_index_value(ext, R().d[r], R().a[r]);
    }

    uint32_t ext_long()
    {
        uint32_t v = (static_cast<uint32_t>(d.words[w]) << 16) | d.words[w + 1];
        w += 2;
        return v;
    }

    // Resolves an effective address once: increments and decrements happen here.
    INTERP_INLINE Loc resolve(int ea, int sz)
    {
        unsigned r = static_cast<unsigned>(ea) & 7;
        switch (ea >> 3) {
        case 0: return {L_D, r};
        case 1: return {L_A, r};
        case 2: return {L_MEM, R().a[r]};
        case 3: {
            uint32_t a = R().a[r];
            R().a[r] = a + step_of(sz, r);
            return {L_MEM, a};
        }
        case 4: R().a[r] -= step_of(sz, r); return {L_MEM, R().a[r]};
        case 5: return {L_MEM, R().a[r] + sext16(d.words[w++])};
        case 6: {
            uint16_t ext = d.words[w++];
            return {L_MEM, R().a[r] + sext8(ext) + index(ext)};
        }
        default:
            switch (r) {
            case 0: return {L_MEM, sext16(d.words[w++])};
            case 1: return {L_MEM, ext_long()};
            case 2: {
                uint32_t base = d.pc + 2 * w;
                return {L_MEM, base + sext16(d.words[w++])};
            }
            case 3: {
                uint32_t base = d.pc + 2 * w;
                uint16_t ext = d.words[w++];
                return {L_MEM, base + sext8(ext) + index(ext)};
            }
            default:
                if (sz == 2)
                    return {L_VALUE, ext_long()};
                return {L_VALUE, static_cast<uint32_t>(d.words[w++]) & alu::kMask[sz < 0 ? 1 : sz]};
            }
        }
    }

    static INTERP_INLINE uint32_t read(const Loc& l, int sz)
    {
        switch (l.kind) {
        case L_D: return R().d[l.v] & alu::kMask[sz];
        case L_A: return R().a[l.v] & alu::kMask[sz];
        case L_MEM: return rd(l.v, sz);
        default: return l.v;
        }
    }

    // A generic destination: an address register (or a value) there is refused.
    INTERP_INLINE bool write(const Loc& l, int sz, uint32_t v)
    {
        switch (l.kind) {
        case L_D: set_d(l.v, sz, v); return true;
        case L_MEM: wr(l.v, sz, v); return true;
        default: refused = true; return false;
        }
    }

    INTERP_INLINE uint32_t read_ea(int ea, int sz) { return read(resolve(ea, sz), sz); }

    static void push32(uint32_t v)
    {
        R().a[7] -= 4;
        Bus::write32(R().a[7], v);
    }

    static uint32_t shift(uint32_t kind, int sz, uint32_t v, unsigned n, uint16_t& sr)
    {
        switch (kind) {
        case K_LSL: return alu::lsl(sz, v, n, sr);
        case K_LSR: return alu::lsr(sz, v, n, sr);
        case K_ASL: return alu::asl(sz, v, n, sr);
        case K_ASR: return alu::asr(sz, v, n, sr);
        case K_ROL: return alu::rol(sz, v, n, sr);
        case K_ROR: return alu::ror(sz, v, n, sr);
        case K_ROXL: return alu::roxl(sz, v, n, sr);
        default: return alu::roxr(sz, v, n, sr);
        }
    }

    void movem()
    {
        M68kRegisterFile& regs = R();
        uint16_t list = d.words[1];
        w = 2;
        int sz = o.size;
        uint32_t step = sz == 2 ? 4u : 2u;
        int mode = o.source >> 3;
        unsigned an = static_cast<unsigned>(o.source) & 7;
        bool to_memory = !(d.words[0] & 0x400);
        uint32_t* all = regs.d; // d[0..7] then a[0..7] are contiguous
        static_assert(offsetof(M68kRegisterFile, a) == offsetof(M68kRegisterFile, d) + 32);
        if (to_memory && mode == 4) {
            uint32_t addr = regs.a[an];
            for (int i = 0; i < 16; ++i) {
                if (list & (1u << i)) {
                    addr -= step;
                    wr(addr, sz, all[15 - i]);
                }
            }
            regs.a[an] = addr;
            return;
        }
        uint32_t addr = mode == 3 ? regs.a[an] : resolve(o.source, sz).v;
        for (int i = 0; i < 16; ++i) {
            if (!(list & (1u << i)))
                continue;
            if (to_memory) {
                wr(addr, sz, all[i]);
            } else {
                uint32_t v = rd(addr, sz);
                all[i] = sz == 1 ? sext16(v) : v;
            }
            addr += step;
        }
        if (mode == 3)
            regs.a[an] = addr;
    }

    // The source and destination EA of the opcode, with the addressing mode fixed at compile
    // time when a handler is specialised for it (C = mode_class of the EA, or SPEC_ANY).
    template <int C>
    INTERP_INLINE int ea_with_class(int ea) const
    {
        if constexpr (C == SPEC_ANY)
            return ea;
        else if constexpr (C < 7)
            return (C << 3) | (ea & 7);
        else
            return 0x38 | (C - 7);
    }

    // Executes an instruction of kind K (the opcode table's kind of d); SZ, SM and DM fix its
    // size and its source and destination modes when they are not SPEC_ANY.
    template <uint32_t K, int SZ = SPEC_ANY, int SM = SPEC_ANY, int DM = SPEC_ANY>
    INTERP_INLINE int run(uint32_t& next)
    {
        M68kRegisterFile& regs = R();
        uint16_t& sr = regs.sr;
        const uint16_t op = d.words[0];
        const int sz = SZ == SPEC_ANY ? o.size : SZ;
        // A handler specialised by its source mode takes the register fields from the opcode:
        // the EA's register in bits 2-0, MOVE's destination register and every other kind's
        // register in bits 11-9 (the opcode table agrees; see its tests).
        const int SRC = ea_with_class<SM>(SM == SPEC_ANY ? o.source : op & 7);
        const int DST = ea_with_class<DM>(DM == SPEC_ANY ? o.destination : (op >> 9) & 7);
        const unsigned rg = SM == SPEC_ANY ? static_cast<unsigned>(o.reg) & 7 : (op >> 9) & 7u;
        constexpr int W = spec_words(K, SZ, SM, DM);
        next = d.pc + (W >= 0 ? 2u + 2u * static_cast<unsigned>(W) : o.length);
        switch (K) {
        case K_MOVE: {
            uint32_t v = read_ea(SRC, sz);
            alu::logic(sz, v, sr);
            write(resolve(DST, sz), sz, v);
            break;
        }
        case K_MOVEA: {
            uint32_t v = read_ea(SRC, sz);
            regs.a[rg] = sz == 1 ? sext16(v) : v;
            break;
        }
        case K_MOVEQ:
            regs.d[rg] = static_cast<uint32_t>(data_of<K, SZ>());
            alu::logic(2, regs.d[rg], sr);
            break;
        case K_ADD: case K_SUB: case K_AND: case K_OR: {
            Loc l = resolve(SRC, sz);
            uint32_t e = read(l, sz);
            // Dn, An, d16(PC), d8(PC,Xn) and #imm are never destinations: with bit 8 set
            // those opcodes are other instructions (ADDX, SUBX, ABCD, SBCD, EXG) or none.
            constexpr bool never_to_ea = SM == 0 || SM == 1 || SM >= 9;
            const bool to_ea = !never_to_ea && (op & 0x100);
            uint32_t s = to_ea ? regs.d[rg] : e;
            uint32_t t = to_ea ? e : regs.d[rg];
            uint32_t r;
            switch (K) {
            case K_ADD: r = alu::add(sz, s, t, sr); break;
            case K_SUB: r = alu::sub(sz, s, t, sr); break;
            case K_AND: r = s & t; alu::logic(sz, r, sr); break;
            default: r = s | t; alu::logic(sz, r, sr); break;
            }
            if (to_ea)
                write(l, sz, r);
            else
                set_d(rg, sz, r);
            break;
        }
        case K_EOR: {
            Loc l = resolve(SRC, sz);
            uint32_t r = read(l, sz) ^ regs.d[rg];
            alu::logic(sz, r, sr);
            write(l, sz, r);
            break;
        }
        case K_CMP: alu::cmp(sz, read_ea(SRC, sz), regs.d[rg], sr); break;
        case K_ADDA: case K_SUBA: case K_CMPA: {
            uint32_t v = read_ea(SRC, sz);
            if (sz == 1)
                v = sext16(v);
            if (K == K_ADDA)
                regs.a[rg] += v;
            else if (K == K_SUBA)
                regs.a[rg] -= v;
            else
                alu::cmp(2, v, regs.a[rg], sr);
            break;
        }
        case K_ADDQ: case K_SUBQ: {
            uint32_t q = static_cast<uint32_t>(data_of<K, SZ, SM>());
            if ((SRC >> 3) == 1) { // whole address register, no flags
                unsigned a = static_cast<unsigned>(SRC) & 7;
                regs.a[a] = K == K_ADDQ ? regs.a[a] + q : regs.a[a] - q;
                break;
            }
            Loc l = resolve(SRC, sz);
            uint32_t v = read(l, sz);
            write(l, sz, K == K_ADDQ ? alu::add(sz, q, v, sr) : alu::sub(sz, q, v, sr));
            break;
        }
        case K_ADDX: case K_SUBX: case K_ABCD: case K_SBCD: {
            unsigned ry = static_cast<unsigned>(SRC) & 7;
            uint32_t s, t;
            Loc dl{L_D, rg};
            if ((o.flags & OF_MEMORY_FORM)) {
                s = read(resolve(4 * 8 + static_cast<int>(ry), sz), sz);
                dl = resolve(4 * 8 + static_cast<int>(rg), sz);
                t = read(dl, sz);
            } else {
                s = regs.d[ry];
                t = regs.d[rg];
            }
            uint32_t r;
            switch (K) {
            case K_ADDX: r = alu::addx(sz, s, t, sr); break;
            case K_SUBX: r = alu::subx(sz, s, t, sr); break;
            case K_ABCD: r = alu::abcd(s, t, sr); break;
            default: r = alu::sbcd(s, t, sr); break;
            }
            write(dl, sz, r);
            break;
        }
        case K_CMPM: {
            uint32_t s = read_ea(SRC, sz);
            uint32_t t = read_ea(DST, sz);
            alu::cmp(sz, s, t, sr);
            break;
        }
        case K_ORI: case K_ANDI: case K_SUBI: case K_ADDI: case K_EORI: case K_CMPI: {
            uint32_t imm = static_cast<uint32_t>(data_of<K, SZ>());
            w = SZ == SPEC_ANY ? 1u + o.imm_words : (SZ == 2 ? 3u : 2u);
            Loc l = resolve(SRC, sz);
            uint32_t v = read(l, sz);
            uint32_t r;
            switch (K) {
            case K_ORI: r = v | imm; alu::logic(sz, r, sr); break;
            case K_ANDI: r = v & imm; alu::logic(sz, r, sr); break;
            case K_EORI: r = v ^ imm; alu::logic(sz, r, sr); break;
            case K_SUBI: r = alu::sub(sz, imm, v, sr); break;
            case K_ADDI: r = alu::add(sz, imm, v, sr); break;
            default: alu::cmp(sz, imm, v, sr); return INTERP_OK;
            }
            write(l, sz, r);
            break;
        }
        case K_ORI_CCR: sr = static_cast<uint16_t>(sr | (data() & alu::kFlags)); break;
        case K_ANDI_CCR: sr = static_cast<uint16_t>(sr & (0xFF00u | (static_cast<uint32_t>(data()) & alu::kFlags))); break;
        case K_EORI_CCR: sr = static_cast<uint16_t>(sr ^ (data() & alu::kFlags)); break;
        case K_ORI_SR: sr = static_cast<uint16_t>((sr | data()) & 0xA71F); break;
        case K_ANDI_SR: sr = static_cast<uint16_t>((sr & data()) & 0xA71F); Bus::sr_written(); break;
        case K_EORI_SR: sr = static_cast<uint16_t>((sr ^ data()) & 0xA71F); Bus::sr_written(); break;
        case K_MOVE_SR:
            if ((o.flags & OF_FROM_SR)) {
                write(resolve(SRC, 1), 1, sr);
            } else {
                sr = static_cast<uint16_t>(read_ea(SRC, 1) & 0xA71F);
                Bus::sr_written();
            }
            break;
        case K_MOVE_CCR:
            if ((o.flags & OF_FROM_SR))
                write(resolve(SRC, 1), 1, sr & alu::kFlags);
            else
                sr = static_cast<uint16_t>((sr & 0xFF00u) | (read_ea(SRC, 1) & alu::kFlags));
            break;
        case K_MOVE_USP:
            if ((o.flags & OF_FROM_SR))
                regs.a[rg] = regs.usp;
            else
                regs.usp = regs.a[rg];
            break;
        case K_NEG: case K_NEGX: case K_NOT: {
            Loc l = resolve(SRC, sz);
            uint32_t v = read(l, sz);
            uint32_t r;
            if (K == K_NEG) {
                r = alu::neg(sz, v, sr);
            } else if (K == K_NEGX) {
                r = alu::negx(sz, v, sr);
            } else {
                r = ~v;
                alu::logic(sz, r, sr);
            }
            write(l, sz, r);
            break;
        }
        case K_CLR:
            write(resolve(SRC, sz), sz, 0);
            sr = static_cast<uint16_t>((sr & ~0x0Fu) | SR_Z);
            break;
        case K_TST: alu::logic(sz, read_ea(SRC, sz), sr); break;
        case K_TAS: {
            Loc l = resolve(SRC, 0);
            uint32_t v = read(l, 0);
            alu::logic(0, v, sr);
            write(l, 0, v | 0x80);
            break;
        }
        case K_NBCD: {
            Loc l = resolve(SRC, 0);
            write(l, 0, alu::nbcd(read(l, 0), sr));
            break;
        }
        case K_EXT:
            if (sz == 1) {
                set_d(rg, 1, sext8(regs.d[rg]));
                alu::logic(1, regs.d[rg], sr);
            } else {
                regs.d[rg] = sext16(regs.d[rg]);
                alu::logic(2, regs.d[rg], sr);
            }
            break;
        case K_SWAP:
            regs.d[rg] = (regs.d[rg] << 16) | (regs.d[rg] >> 16);
            alu::logic(2, regs.d[rg], sr);
            break;
        case K_EXG: {
            unsigned ry = op & 7;
            uint32_t* x;
            uint32_t* y;
            switch ((op >> 3) & 0x1F) {
            case 0x08: x = &regs.d[rg]; y = &regs.d[ry]; break;
            case 0x09: x = &regs.a[rg]; y = &regs.a[ry]; break;
            default: x = &regs.d[rg]; y = &regs.a[ry]; break;
            }
            uint32_t t = *x;
            *x = *y;
            *y = t;
            break;
        }
        case K_LEA: regs.a[rg] = resolve(SRC, 2).v; break;
        case K_PEA: push32(resolve(SRC, 2).v); break;
        case K_MOVEM: movem(); break;
        case K_MULU: case K_MULS: {
            uint32_t s = read_ea(SRC, 1);
            regs.d[rg] = K == K_MULU ? alu::mulu(s, regs.d[rg], sr) : alu::muls(s, regs.d[rg], sr);
            break;
        }
        case K_DIVU: case K_DIVS: {
            uint32_t s = read_ea(SRC, 1);
            if (s == 0)
                return refuse();
            regs.d[rg] = K == K_DIVU ? alu::divu(regs.d[rg], s, sr) : alu::divs(regs.d[rg], s, sr);
            break;
        }
        case K_BTST: case K_BCHG: case K_BCLR: case K_BSET: {
            uint32_t bit = (op & 0x100) ? regs.d[rg] : static_cast<uint32_t>(data());
            if (!(op & 0x100))
                w = 2;
            Loc l = resolve(SRC, sz);
            bit &= sz == 2 ? 31u : 7u;
            uint32_t v = read(l, sz);
            uint32_t m = 1u << bit;
            sr = static_cast<uint16_t>((sr & ~SR_Z) | ((v & m) ? 0 : SR_Z));
            if (K == K_BTST)
                break;
            if (K == K_BCHG)
                v ^= m;
            else if (K == K_BCLR)
                v &= ~m;
            else
                v |= m;
            write(l, sz, v);
            break;
        }
        case K_LSL: case K_LSR: case K_ASL: case K_ASR: case K_ROL: case K_ROR: case K_ROXL: case K_ROXR:
            if ((o.flags & OF_MEMORY_SHIFT)) {
                Loc l = resolve(SRC, 1);
                uint32_t v = read(l, 1);
                write(l, 1, shift(K, 1, v, 1, sr));
            } else {
                unsigned n = (op & 0x20) ? (regs.d[(op >> 9) & 7] & 63) : static_cast<unsigned>(data());
                set_d(rg, sz, shift(K, sz, regs.d[rg], n, sr));
            }
            break;
        // A taken branch to an odd address raises the 68000's address error, which the
        // interpreter does not take: it is refused before the BSR's push.
        case K_BRA:
            if (branch_target<SZ>() & 1)
                return refuse();
            next = branch_target<SZ>();
            break;
        case K_BCC:
            if (alu::condition((op >> 8) & 15, sr)) {
                if (branch_target<SZ>() & 1)
                    return refuse();
                next = branch_target<SZ>();
            }
            break;
        case K_BSR:
            if (branch_target<SZ>() & 1)
                return refuse();
            push32(next);
            next = branch_target<SZ>();
            interior_add(next);
            break;
        case K_DBCC:
            if (!alu::condition((op >> 8) & 15, sr)) {
                uint32_t c = (regs.d[rg] - 1) & 0xFFFF;
                set_d(rg, 1, c);
                if (c != 0xFFFF)
                    next = branch_target<1>(); // always a word displacement
            }
            break;
        case K_SCC: write(resolve(SRC, 0), 0, alu::condition((op >> 8) & 15, sr) ? 0xFF : 0); break;
        case K_JSR: case K_JMP: {
            uint32_t target = resolve(SRC, 2).v & 0xFFFFFF;
            if (K == K_JSR)
                push32(next);
            next = target;
            interior_add(target);
            break;
        }
        case K_RTS: next = pop_return() & 0xFFFFFF; break;
        case K_RTE:
            sr = static_cast<uint16_t>(Bus::read16(regs.a[7]) & 0xA71F);
            next = Bus::read32(regs.a[7] + 2) & 0xFFFFFF;
            regs.a[7] += 6;
            break;
        case K_RTR:
            sr = static_cast<uint16_t>((sr & 0xFF00u) | (Bus::read16(regs.a[7]) & alu::kFlags));
            next = Bus::read32(regs.a[7] + 2) & 0xFFFFFF;
            regs.a[7] += 6;
            break;
        case K_TRAP:
            push32(next);
            regs.a[7] -= 2;
            Bus::write16(regs.a[7], sr);
            sr = static_cast<uint16_t>((sr & 0x5FFF) | SR_S);
            next = Bus::read32(0x80 + 4 * static_cast<uint32_t>(data())) & 0xFFFFFF;
            break;
        case K_LINK:
            push32(regs.a[rg]);
            regs.a[rg] = regs.a[7];
            regs.a[7] += static_cast<uint32_t>(data());
            break;
        case K_UNLK: {
            uint32_t v = Bus::read32(regs.a[rg]);
            regs.a[7] = regs.a[rg] + 4;
            regs.a[rg] = v;
            break;
        }
        case K_NOP: break;
        default: // MOVEP, CHK, STOP, RESET, TRAPV, MOVEC, ILLEGAL, line A/F, unknown
            return refuse();
        }
        if (refused)
            return refuse();
        return INTERP_OK;
    }

    int refuse() const
    {
        interp_bad_pc = d.pc;
        interp_bad_op = d.words[0];
        return INTERP_REFUSED;
    }

    static uint32_t pop_return()
    {
        uint32_t a = R().a[7];
        uint32_t v = (static_cast<uint32_t>(Bus::peek16(a)) << 16) | Bus::peek16(a + 2);
        R().a[7] = a + 4;
        return v;
    }
};

// Per-kind executors, and tables of them indexed by the opcode table's kind.
using ExecFn = int (*)(const Insn& d, uint32_t& next);
using StepFn = int (*)(const Insn& d);

template <class Bus, uint32_t K>
int execute_kind(const Insn& d, uint32_t& next)
{
    Exec<Bus> e{d, *d.o, 1};
    return e.template run<K>(next);
}

// The rest of a charge whose fast case did not hold: the PC's coverage, then m68k_charge's
// watchdog tick. Out of line, so that a handler's fast path needs no frame of its own.
[[gnu::noinline, gnu::cold]] void charge_finish(uint32_t pc, bool plain);

// m68k_charge's counters; true when the charge's tick may be skipped (the quiet window).
INTERP_INLINE bool charge_counted(uint32_t n)
{
    run_cycles += n;
    native_insn_count += 1;
    slice_clock += n;
    return slice_clock - charge_quiet_base < charge_quiet_span;
}

// Executes, then sets PC and charges the instruction.
// `plain`: the PC is known plain (see plain_pcs), its coverage already marked.
template <class Bus, uint32_t K, int SZ = SPEC_ANY, int SM = SPEC_ANY, int DM = SPEC_ANY>
INTERP_INLINE int execute_and_charge_body(const Insn& d, bool plain = false)
{
    uint32_t next;
    Exec<Bus> e{d, *d.o, 1};
    int st = e.template run<K, SZ, SM, DM>(next);
    if (st != INTERP_OK)
        return st;
    m68k_regs.pc = next & 0xFFFFFF;
    // m68k_charge, with the coverage mark moved into the slow case ahead of the tick.
    const uint32_t n = K == K_MOVEM ? movem_cycles(*d.o, d.words[1]) : d.o->cycles;
    if (charge_counted(n) && plain) [[likely]]
        return INTERP_OK;
    charge_finish(d.pc, plain);
    return INTERP_OK;
}

template <class Bus, uint32_t K>
int execute_and_charge_kind(const Insn& d)
{
    return execute_and_charge_body<Bus, K>(d);
}

// One interp_step from the opcode on: fetches the extension words, executes and charges.
// Flattened: the ALU, charge and operand helpers are inlined into each handler. On a bus
// policy without `chains`, OP_PLAIN in `op` says the PC is plain.
//
// Chained steps: on a bus policy with `chains` (the machine's), whose handlers run only at
// plain PCs, the bits of `op` from OP_CHAIN_ONE up count how many more instructions a handler
// may step itself. After a charge that took the fast case it goes straight on into the
// handler of the next instruction when that one is at a plain PC other than Bus::chain_stop,
// as interp_step_until's loop would; the jump is a tail call, and the count bounds the
// native depth where a compiler makes it a call.
constexpr uint32_t OP_PLAIN = 0x10000;
constexpr uint32_t OP_CHAIN_ONE = 0x10000;
constexpr uint32_t OP_CHAIN_MASK = 0xFFFF0000u;
constexpr uint32_t CHAIN_STEPS = 256;

template <class Bus>
constexpr bool bus_chains()
{
    if constexpr (requires { Bus::chains; })
        return Bus::chains;
    else
        return false;
}

template <class Bus, uint32_t K, int SZ, int SM, int DM>
__attribute__((flatten)) int step_handler(uint32_t pc, uint32_t op)
{
    Insn d;
    const OpInfo& o = op_table[op & 0xFFFF];
    d.pc = pc;
    d.o = &o;
    d.words[0] = static_cast<uint16_t>(op);
    constexpr int W = spec_words(K, SZ, SM, DM);
    // The machine's handlers run only at plain PCs, whose words are all in the image.
    auto word = [pc](uint32_t i) -> uint16_t {
        if constexpr (bus_chains<Bus>())
            return load_be16(rom_image + pc + 2 * i);
        else
            return Bus::fetch16(pc + 2 * i);
    };
    if constexpr (W >= 0) {
        for (int i = 1; i <= W; ++i)
            d.words[i] = word(static_cast<uint32_t>(i));
        // The generic data and target readers of these kinds name words 1 and 2, unused here.
        if constexpr (K == K_MOVEQ || K == K_TRAP || K == K_LINK || K == K_DBCC)
            for (int i = W + 1; i <= 2; ++i)
                d.words[i] = 0;
    } else {
        unsigned n = o.length >> 1;
        for (unsigned i = 1; i < n; ++i)
            d.words[i] = word(i);
    }
    if constexpr (!bus_chains<Bus>()) {
        return execute_and_charge_body<Bus, K, SZ, SM, DM>(d, (op & OP_PLAIN) != 0);
    } else {
        uint32_t next;
        Exec<Bus> e{d, *d.o, 1};
        int st = e.template run<K, SZ, SM, DM>(next);
        if (st != INTERP_OK)
            return st;
        next &= 0xFFFFFF;
        m68k_regs.pc = next;
        // As execute_and_charge_body; the entry is looked up again from the opcode, which the
        // handler keeps anyway, rather than kept across the instruction's bus calls.
        const uint32_t n = K == K_MOVEM ? movem_cycles(*d.o, d.words[1]) : op_table[op & 0xFFFF].cycles;
        if (charge_counted(n)) [[likely]] {
            const uint32_t chain = op & OP_CHAIN_MASK;
            if (chain && next != Bus::chain_stop && next < PLAIN_PC_END && plain_at(next)) {
                const uint32_t op2 = load_be16(rom_image + next);
                return Bus::handler(op2)(next, op2 + (chain - OP_CHAIN_ONE));
            }
            return INTERP_OK;
        }
        charge_finish(d.pc, true);
        return INTERP_OK;
    }
}
using OpStepFn = int (*)(uint32_t pc, uint32_t op);

template <class Bus>
struct KindTables {
    template <uint32_t... Ks>
    static constexpr std::array<ExecFn, sizeof...(Ks)> exec_table(std::integer_sequence<uint32_t, Ks...>)
    {
        return {&execute_kind<Bus, Ks>...};
    }
    template <uint32_t... Ks>
    static constexpr std::array<StepFn, sizeof...(Ks)> step_table(std::integer_sequence<uint32_t, Ks...>)
    {
        return {&execute_and_charge_kind<Bus, Ks>...};
    }
    template <uint32_t... Is>
    static constexpr std::array<OpStepFn, sizeof...(Is)> op_step_table(std::integer_sequence<uint32_t, Is...>)
    {
        return {&step_handler<Bus, spec_key(Is).kind, spec_key(Is).size, spec_key(Is).source,
                              spec_key(Is).destination>...};
    }
    using Kinds = std::make_integer_sequence<uint32_t, K_KIND_COUNT>;
    static constexpr std::array<ExecFn, K_KIND_COUNT> exec = exec_table(Kinds{});
    static constexpr std::array<StepFn, K_KIND_COUNT> step = step_table(Kinds{});
    // interp_step's handlers, indexed by the opcode table's handler field.
    static constexpr std::array<OpStepFn, SPEC_HANDLER_COUNT> op_step =
        op_step_table(std::make_integer_sequence<uint32_t, SPEC_HANDLER_COUNT>{});
};

template <class Bus>
INTERP_INLINE int execute(const Insn& d, uint32_t& next)
{
    return KindTables<Bus>::exec[d.o->kind](d, next);
}

template <class Bus>
inline uint32_t pop_return()
{
    return Exec<Bus>::pop_return();
}

template <class Bus>
INTERP_INLINE int execute_and_charge(const Insn& d)
{
    return KindTables<Bus>::step[d.o->kind](d);
}

template <class Bus>
inline int step()
{
    uint32_t pc = m68k_regs.pc & 0xFFFFFF;
    if (Bus::check_pc_range && pc_outside(pc)) {
        interp_bad_pc = pc;
        return INTERP_BAD_PC;
    }
    if (hook_takes(pc)) {
        m68k_regs.pc = pop_return<Bus>() & 0xFFFFFF;
        return INTERP_OK;
    }
    if constexpr (bus_chains<Bus>()) {
        // The PC is not plain: the generic handlers, which mark its coverage.
        Insn d;
        fetch<Bus>(pc, d);
        return execute_and_charge<Bus>(d);
    } else {
        uint32_t op = Bus::fetch16(pc);
        return KindTables<Bus>::op_step[op_table[op].handler](pc, op);
    }
}

// step on the machine: at a plain cartridge PC (inside the range, not hooked) the opcode
// comes straight from the image.
template <class Bus>
INTERP_INLINE int machine_step()
{
    const uint32_t pc = m68k_regs.pc & 0xFFFFFF;
    if (pc < PLAIN_PC_END && plain_at(pc)) [[likely]] {
        // The machine's handlers know the PC is plain; no chain count: one step.
        const uint32_t op = load_be16(rom_image + pc);
        return KindTables<Bus>::op_step[op_table[op].handler](pc, bus_chains<Bus>() ? op : op | OP_PLAIN);
    }
    return step<Bus>();
}

enum class RunMode { Subroutine, Rom, Dispatch };

// The three run loops; they differ in the PC range, the end conditions and the cap.
template <class Bus, RunMode M>
inline int run(uint32_t address, uint32_t* exit_pc)
{
    M68kRegisterFile& regs = m68k_regs;
    regs.pc = address & 0xFFFFFF;
    interp_run_insns = 0;
    interp_interior_clear();
    if (exit_pc)
        *exit_pc = 0;
    uint32_t depth = 0;
    uint32_t traps = 0;
    uint64_t frame = sched.video_frame_counter;
    for (;;) {
        uint32_t pc = regs.pc & 0xFFFFFF;
        // Interrupt handlers may live in work RAM too (the H-blank vector points there).
        if (Bus::check_pc_range && pc_outside(pc)) {
            interp_bad_pc = pc;
            return INTERP_BAD_PC;
        }
        if (hook_takes(pc)) {
            if (depth > 0) {
                regs.pc = pop_return<Bus>() & 0xFFFFFF;
                --depth;
                continue;
            }
            if (exit_pc && M != RunMode::Rom)
                *exit_pc = Bus::read32(regs.a[7]) & 0xFFFFFF;
            return INTERP_OK;
        }
        Insn d;
        fetch<Bus>(pc, d);
        const uint32_t kind = d.o->kind;
        if (M != RunMode::Rom && depth == 0 && (kind == K_RTS || kind == K_RTR)) {
            if (exit_pc)
                *exit_pc = Bus::read32(regs.a[7] + (kind == K_RTR ? 2 : 0)) & 0xFFFFFF;
            return INTERP_OK;
        }
        if (kind == K_RTE && traps == 0) {
            if (M == RunMode::Rom && depth == 0) {
                m68k_charge(cycles_of(d));
                return INTERP_OK;
            }
            if (M == RunMode::Dispatch) {
                regs.a[7] += 4 * depth;
                *return_request = 1;
                m68k_charge(cycles_of(d));
                return INTERP_OK;
            }
        }
        int st = execute_and_charge<Bus>(d);
        if (st != INTERP_OK)
            return st;
        switch (kind) {
        case K_JSR: case K_BSR: ++depth; break;
        case K_RTS: case K_RTR: if (depth > 0) --depth; break;
        case K_TRAP: ++traps; break;
        case K_RTE: if (traps > 0) --traps; break;
        default: break;
        }
        if (M == RunMode::Subroutine && sched.video_frame_counter != frame) {
            frame = sched.video_frame_counter;
            interp_run_insns = 1;
        } else {
            ++interp_run_insns;
        }
        if (interp_run_insns > INTERP_INSN_CAP) {
            interp_bad_pc = regs.pc & 0xFFFFFF;
            return INTERP_CAP;
        }
    }
}

} // namespace interp_detail
