// The opcode table: everything about an instruction that its first word determines (kind,
// size, fields, length and the interpreter's cycle count), built once at start-up.
#include "runtime/interp/interp_impl.h"

namespace interp_detail {

// Sorts a 16-bit opcode by its top four bits into a group function, which checks the addressing
// mode and fills a Builder, or returns false to leave the word unknown. classify then derives
// length, cycles and handler from the filled fields, so it must run after the group function. The
// constructor of table_init does this for all 65536 words during dynamic initialisation, so a
// static initialiser in another file must not count on finished entries. Later, fill_step_fn turns
// the handler numbers into function pointers.
OpInfo op_table[65536];

namespace {

// Addressing-mode classes, one bit per mode: Dn An (An) (An)+ -(An) d16(An) d8(An,Xn)
// abs.W abs.L d16(PC) d8(PC,Xn) #imm.
enum : uint16_t {
    // The bit order must match the numbers returned by mode_index, because ea_ok shifts the mask
    // by that number.
    M_DN = 1 << 0, M_AN = 1 << 1, M_IND = 1 << 2, M_POST = 1 << 3, M_PRE = 1 << 4, M_D16 = 1 << 5,
    M_IDX = 1 << 6, M_ABSW = 1 << 7, M_ABSL = 1 << 8, M_PC16 = 1 << 9, M_PCIDX = 1 << 10, M_IMM = 1 << 11,
    EA_ALL = 0xFFF,
    EA_DATA = EA_ALL & ~M_AN,
    EA_MEM = EA_ALL & ~(M_DN | M_AN),
    // Control modes name an address without stepping a register, so (An)+ and -(An) are left out;
    // MOVEM adds back the one it permits.
    EA_CTRL = M_IND | M_D16 | M_IDX | M_ABSW | M_ABSL | M_PC16 | M_PCIDX,
    EA_ALT = M_DN | M_AN | M_IND | M_POST | M_PRE | M_D16 | M_IDX | M_ABSW | M_ABSL,
    EA_DATA_ALT = EA_ALT & ~M_AN,
    EA_MEM_ALT = EA_DATA_ALT & ~M_DN,
    // The intersection drops the two PC-relative modes, which cannot be written.
    EA_CTRL_ALT = EA_CTRL & EA_ALT,
};

// Flattens the six-bit mode and register field to 0-11, or -1 for the unassigned codes. Modes 0-6
// ignore the register; mode 7 uses it to pick the form, so $39 (mode 7, register 1) gives 8,
// abs.L.
int mode_index(int ea)
{
    int mode = ea >> 3, reg = ea & 7;
    if (mode < 7)
        return mode;
    return reg <= 4 ? 7 + reg : -1;
}

bool ea_ok(int ea, uint16_t allowed)
{
    int i = mode_index(ea);
    // The sign test comes first because shifting by -1 is undefined.
    return i >= 0 && (allowed >> i) & 1;
}

// Extension words of an effective address.
unsigned ea_words(int ea, int size) { return static_cast<unsigned>(class_words(mode_index(ea), size)); }

// Effective-address time of the timing table.
int ea_time(int ea, int size)
{
    // Indexed by mode_index, for byte and word operands. A long operand outside a register costs
    // one more bus access, so abs.L gives 12 for a word and 16 for a long.
    static const int base[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    // An operand that does not exist is stored as -1 and costs nothing.
    if (ea < 0)
        return 0;
    int i = mode_index(ea);
    if (i < 0)
        return 0;
    int t = base[i];
    if (t != 0 && size == 2)
        t += 4;
    return t;
}

// Size codes are 0 byte, 1 word, 2 long. The invalid field value 3 gives -2, distinct from the -1
// that marks an unsized instruction; callers reject anything negative.
int size_field(unsigned bits) { return bits < 3 ? static_cast<int>(bits) : -2; }

// Collects one entry while a group function decodes it. ext is kept apart from the record because
// it counts the words after the opcode, immediates included, and classify turns it into the byte
// length.
struct Builder {
    OpInfo o{};
    unsigned ext = 0; // extension words

    // Writes only these four fields. The destination, data, flags, immediate count and target form
    // keep their starting values unless the group function sets them afterwards.
    void set(uint32_t kind, int size, int source, int reg)
    {
        o.kind = static_cast<uint8_t>(kind);
        o.size = static_cast<int8_t>(size);
        o.source = static_cast<int8_t>(source);
        o.reg = static_cast<int8_t>(reg);
    }
};

// Serves both as the result for a rejected word and as the starting state of a Builder. The -1
// values mean no such operand, and length 2 covers the opcode word alone.
OpInfo unknown()
{
    OpInfo o{};
    o.kind = K_UNKNOWN;
    o.size = -1;
    o.source = -1;
    o.destination = -1;
    o.reg = -1;
    o.length = 2;
    o.handler = K_UNKNOWN;
    return o;
}

// Needs size, source and destination already set. The result is stored in a byte; the largest
// value here is 150.
int cycles_of(const OpInfo& o, uint16_t op)
{
    int s = ea_time(o.source, o.size);
    bool lng = o.size == 2;
    switch (o.kind) {
    case K_MOVEQ: case K_NOP: case K_STOP: case K_EXT: case K_SWAP: case K_MOVE_USP: case K_TRAPV: return 4;
    case K_JSR: return s + 18;
    case K_BSR: return 18;
    case K_JMP: case K_CHK: return s + 10;
    case K_BRA: case K_BCC: return 10;
    case K_DBCC: case K_UNLK: return 12;
    case K_RTS: case K_LINK: return 16;
    case K_RTE: case K_RTR: return 20;
    case K_TRAP: case K_ILLEGAL: return 34;
    case K_MOVEA: return s + 4;
    case K_MOVEM: return s + (lng ? 12 : 8); // plus the registers of the mask, added when run
    case K_LEA: return s == 0 ? 4 : s;
    case K_PEA: case K_MOVE_CCR: return s + 12;
    case K_TST: case K_CLR: case K_NEG: case K_NEGX: case K_NOT: return lng ? 6 : 4;
    case K_ORI: case K_ANDI: case K_SUBI: case K_ADDI: case K_EORI: return lng ? 16 : 8;
    case K_CMPI: return lng ? 14 : 8;
    case K_ADD: case K_SUB: case K_AND: case K_OR: case K_EOR: case K_CMP: return s + (lng ? 6 : 4);
    case K_ADDA: case K_SUBA: case K_CMPA: return s + (lng ? 6 : 8);
    case K_ADDQ: case K_SUBQ: case K_ADDX: case K_SUBX: return lng ? 8 : 4;
    case K_LSL: case K_LSR: case K_ASL: case K_ASR: case K_ROL: case K_ROR: case K_ROXL: case K_ROXR: {
        // In the register forms, bit 5 means the count is in a data register, unknown from the
        // opcode, so a fixed figure is used. An immediate count is exact: LSL.L #3 gives 6 + 6 + 2
        // = 14.
        if (op & 0x20)
            return lng ? 16 : 14;
        int n = (op >> 9) & 7;
        if (n == 0)
            n = 8;
        return 6 + 2 * n + (lng ? 2 : 0);
    }
    case K_SCC: case K_NBCD: case K_MOVE_SR: case K_ABCD: case K_SBCD: case K_EXG: case K_BTST: return 6;
    case K_BCHG: case K_BCLR: case K_BSET: return 8;
    case K_TAS: return 4;
    case K_MULU: case K_MULS: return 70;
    case K_DIVS: return 150;
    case K_DIVU: return 140;
    case K_MOVEP: return lng ? 24 : 16;
    case K_RESET: return 132;
    // MOVE ends up here, paying for both operands: MOVE.L (A0),(A1)+ gives 4 + 8 + 8 = 20.
    default: return 4 + s + ea_time(o.destination, o.size);
    }
}

// Group $0: immediates, bit operations, MOVEP.
bool group0(uint16_t op, Builder& b)
{
    int ea = op & 0x3F;
    int reg = (op >> 9) & 7;
    if (op & 0x100) {
        // Bit operations cannot address An, so mode 1 in their encoding space is free for MOVEP.
        if ((ea >> 3) == 1) { // MOVEP
            b.set(K_MOVEP, (op & 0x40) ? 2 : 1, ea, reg);
            b.ext = 1;
            return true;
        }
        static const uint32_t kinds[4] = {K_BTST, K_BCHG, K_BCLR, K_BSET};
        uint32_t k = kinds[(op >> 6) & 3];
        // BTST only reads its operand, so it also accepts PC-relative and immediate modes; the
        // other three write back and need an alterable one.
        uint16_t allowed = k == K_BTST ? EA_DATA : EA_DATA_ALT;
        if (!ea_ok(ea, allowed))
            return false;
        // A bit operation works on 32 bits in a data register but on a single byte in memory.
        int sz = (ea >> 3) == 0 ? 2 : 0;
        b.set(k, sz, ea, reg);
        b.ext = ea_words(ea, 0);
        return true;
    }
    if ((op & 0xFF00) == 0x0800) { // static bit operation
        static const uint32_t kinds[4] = {K_BTST, K_BCHG, K_BCLR, K_BSET};
        uint32_t k = kinds[(op >> 6) & 3];
        uint16_t allowed = k == K_BTST ? (EA_DATA & ~M_IMM) : EA_DATA_ALT;
        if (!ea_ok(ea, allowed))
            return false;
        b.set(k, (ea >> 3) == 0 ? 2 : 0, ea, -1);
        b.o.imm_words = 1;
        b.o.flags |= OF_DATA_BIT;
        // The bit number takes one word ahead of the address words, so BTST #n,abs.L has 1 + 2 = 3
        // extension words and is 8 bytes long.
        b.ext = 1 + ea_words(ea, 0);
        return true;
    }
    // These six words carry the immediate mode $3C (60) as their operand field, which the
    // alterable check further down would reject, so they must be matched first.
    switch (op) {
    case 0x003C: b.set(K_ORI_CCR, 0, 60, -1); break;
    case 0x007C: b.set(K_ORI_SR, 1, 60, -1); break;
    case 0x023C: b.set(K_ANDI_CCR, 0, 60, -1); break;
    case 0x027C: b.set(K_ANDI_SR, 1, 60, -1); break;
    case 0x0A3C: b.set(K_EORI_CCR, 0, 60, -1); break;
    case 0x0A7C: b.set(K_EORI_SR, 1, 60, -1); break;
    default: break;
    }
    // Works because classify starts the Builder from unknown(): a different kind shows that one of
    // the six cases matched.
    if (b.o.kind != K_UNKNOWN) {
        b.o.imm_words = 1;
        b.o.flags |= OF_DATA_IMM;
        b.ext = 1;
        return true;
    }
    int sz = size_field((op >> 6) & 3);
    if (sz < 0)
        return false;
    uint32_t k;
    switch ((op >> 9) & 7) {
    case 0: k = K_ORI; break;
    case 1: k = K_ANDI; break;
    case 2: k = K_SUBI; break;
    case 3: k = K_ADDI; break;
    case 5: k = K_EORI; break;
    case 6: k = K_CMPI; break;
    default: return false;
    }
    if (!ea_ok(ea, EA_DATA_ALT))
        return false;
    b.set(k, sz, ea, -1);
    // A byte immediate still fills a whole word, so only long takes two. ADDI.L #n,abs.L has 2 + 2
    // extension words, 10 bytes in all.
    b.o.imm_words = static_cast<uint8_t>(sz == 2 ? 2 : 1);
    b.o.flags |= OF_DATA_IMM;
    b.ext = b.o.imm_words + ea_words(ea, sz);
    return true;
}

bool group_move(uint16_t op, Builder& b)
{
    // MOVE has its own size coding: 1 is byte, 2 is long and 3 is word. Entry 0 is not reached,
    // since classify sends only groups 1 to 3 here.
    static const int sizes[4] = {-2, 0, 2, 1};
    int sz = sizes[(op >> 12) & 3];
    int src = op & 0x3F;
    // The destination field has mode and register the other way round from the source, so they are
    // swapped back into the usual form. For $13C0, mode 7 and register 1 give 57, which is $39,
    // abs.L.
    int dmode = (op >> 6) & 7, dreg = (op >> 9) & 7;
    int dst = dmode * 8 + dreg;
    // Address registers have no byte access.
    if (!ea_ok(src, EA_ALL) || (sz == 0 && (src >> 3) == 1))
        return false;
    // An as destination makes this MOVEA, and must be taken out before the data-alterable check,
    // which refuses An.
    if (dmode == 1) {
        if (sz == 0)
            return false;
        b.set(K_MOVEA, sz, src, dreg);
        b.ext = ea_words(src, sz);
        return true;
    }
    if (!ea_ok(dst, EA_DATA_ALT))
        return false;
    b.set(K_MOVE, sz, src, -1);
    b.o.destination = static_cast<int8_t>(dst);
    b.ext = ea_words(src, sz) + ea_words(dst, sz);
    return true;
}

bool group4(uint16_t op, Builder& b)
{
    int ea = op & 0x3F;
    int mode = ea >> 3, r = ea & 7;
    int reg = (op >> 9) & 7;
    if (op & 0x100) {
        if ((op & 0x1C0) == 0x1C0) { // LEA
            if (!ea_ok(ea, EA_CTRL))
                return false;
            b.set(K_LEA, -1, ea, reg);
            // Control modes hold no immediate, so the size passed here does not affect the word
            // count.
            b.ext = ea_words(ea, 2);
            return true;
        }
        if ((op & 0x1C0) == 0x180) { // CHK.W
            if (!ea_ok(ea, EA_DATA))
                return false;
            b.set(K_CHK, 1, ea, reg);
            b.ext = ea_words(ea, 1);
            return true;
        }
        return false;
    }
    // Whole-word encodings go first, because the field decoding below would reject them: $4AFC
    // would look like TAS on an immediate.
    switch (op & 0xFFF) {
    case 0xE70: b.set(K_RESET, -1, -1, -1); return true;
    case 0xE71: b.set(K_NOP, -1, -1, -1); return true;
    case 0xE72: b.set(K_STOP, -1, -1, -1); b.o.flags |= OF_DATA_IMM; b.o.imm_words = 1; b.ext = 1; return true;
    case 0xE73: b.set(K_RTE, -1, -1, -1); return true;
    case 0xE75: b.set(K_RTS, -1, -1, -1); return true;
    case 0xE76: b.set(K_TRAPV, -1, -1, -1); return true;
    case 0xE77: b.set(K_RTR, -1, -1, -1); return true;
    case 0xE7A: case 0xE7B: b.set(K_MOVEC, 2, -1, -1); b.ext = 1; return true;
    case 0xAFC: b.set(K_ILLEGAL, -1, -1, -1); return true;
    default: break;
    }
    unsigned sub = (op >> 6) & 3;
    switch ((op >> 8) & 0xF) {
    case 0x0: case 0x2: case 0x4: case 0x6: {
        static const uint32_t kinds[4] = {K_NEGX, K_CLR, K_NEG, K_NOT};
        unsigned which = (op >> 9) & 3;
        if (sub == 3) {
            // MOVE from SR, MOVE from CCR, MOVE to CCR, MOVE to SR.
            bool from = which < 2;
            // Reading the status register writes the operand, which must then be alterable;
            // loading it accepts any data mode.
            if (!ea_ok(ea, from ? EA_DATA_ALT : EA_DATA))
                return false;
            b.set(which == 0 || which == 3 ? K_MOVE_SR : K_MOVE_CCR, 1, ea, -1);
            // The kind tells SR from CCR and this flag gives the direction. MOVE USP reuses the
            // same flag.
            b.o.flags |= from ? OF_FROM_SR : 0;
            b.ext = ea_words(ea, 1);
            return true;
        }
        if (!ea_ok(ea, EA_DATA_ALT))
            return false;
        b.set(kinds[which], static_cast<int>(sub), ea, -1);
        b.ext = ea_words(ea, static_cast<int>(sub));
        return true;
    }
    case 0x8:
        if (sub == 0) { // NBCD
            if (!ea_ok(ea, EA_DATA_ALT))
                return false;
            b.set(K_NBCD, 0, ea, -1);
            b.ext = ea_words(ea, 0);
            return true;
        }
        if (sub == 1) {
            // PEA cannot take Dn, so SWAP uses that mode; EXT shares the encoding of MOVEM in the
            // same way.
            if (mode == 0) {
                b.set(K_SWAP, 2, ea, r);
                return true;
            }
            if (!ea_ok(ea, EA_CTRL))
                return false;
            b.set(K_PEA, -1, ea, -1);
            b.ext = ea_words(ea, 2);
            return true;
        }
        if (mode == 0) {
            b.set(K_EXT, sub == 2 ? 1 : 2, ea, r);
            return true;
        }
        // Storing registers permits -(An) but not (An)+; the load form below permits the reverse,
        // plus PC-relative sources.
        if (!ea_ok(ea, EA_CTRL_ALT | M_PRE))
            return false;
        b.set(K_MOVEM, sub == 2 ? 1 : 2, ea, -1);
        // The register mask is one word, ahead of the address words.
        b.ext = 1 + ea_words(ea, 2);
        return true;
    case 0xA:
        if (sub == 3) {
            if (!ea_ok(ea, EA_DATA_ALT))
                return false;
            b.set(K_TAS, 0, ea, -1);
            b.ext = ea_words(ea, 0);
            return true;
        }
        if (!ea_ok(ea, sub == 0 ? EA_DATA : EA_ALL))
            return false;
        b.set(K_TST, static_cast<int>(sub), ea, -1);
        b.ext = ea_words(ea, static_cast<int>(sub));
        return true;
    case 0xC:
        if (sub < 2)
            return false; // MULU.L and friends are not 68000 instructions
        if (!ea_ok(ea, EA_CTRL | M_POST))
            return false;
        b.set(K_MOVEM, sub == 2 ? 1 : 2, ea, -1);
        b.ext = 1 + ea_words(ea, 2);
        return true;
    case 0xE:
        if (sub == 1) {
            switch (mode) {
            // The four-bit trap number reaches into the mode field, so modes 0 and 1 both belong
            // to TRAP.
            case 0: case 1: b.set(K_TRAP, -1, -1, -1); b.o.data = static_cast<int8_t>(op & 15); return true;
            case 2: b.set(K_LINK, -1, -1, r); b.o.flags |= OF_DATA_IMM; b.o.imm_words = 1; b.ext = 1; return true;
            case 3: b.set(K_UNLK, -1, -1, r); return true;
            case 4: case 5:
                b.set(K_MOVE_USP, 2, -1, r);
                b.o.flags |= mode == 5 ? OF_FROM_SR : 0; // USP to An
                return true;
            default: return false;
            }
        }
        if (sub == 2 || sub == 3) {
            if (!ea_ok(ea, EA_CTRL))
                return false;
            b.set(sub == 2 ? K_JSR : K_JMP, -1, ea, -1);
            b.ext = ea_words(ea, 2);
            // Only the absolute modes have their target form recorded; JSR abs.L ($4EB9) gets
            // TF_ABSL and length 6.
            if (ea == 0x38)
                b.o.target_form = TF_ABSW;
            else if (ea == 0x39)
                b.o.target_form = TF_ABSL;
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool group5(uint16_t op, Builder& b)
{
    int ea = op & 0x3F;
    if (((op >> 6) & 3) == 3) {
        // Scc cannot write An, so mode 1 encodes DBcc with a 16-bit displacement.
        if ((ea >> 3) == 1) {
            b.set(K_DBCC, 1, -1, ea & 7);
            b.o.target_form = TF_DISP16;
            b.ext = 1;
            return true;
        }
        if (!ea_ok(ea, EA_DATA_ALT))
            return false;
        b.set(K_SCC, 0, ea, -1);
        b.ext = ea_words(ea, 0);
        return true;
    }
    int sz = (op >> 6) & 3;
    if (!ea_ok(ea, EA_ALT) || (sz == 0 && (ea >> 3) == 1))
        return false;
    int q = (op >> 9) & 7;
    b.set((op & 0x100) ? K_SUBQ : K_ADDQ, sz, ea, -1);
    // The three-bit field cannot hold 8, so 0 stands for it.
    b.o.data = static_cast<int8_t>(q == 0 ? 8 : q);
    b.ext = ea_words(ea, sz);
    return true;
}

bool group6(uint16_t op, Builder& b)
{
    unsigned cc = (op >> 8) & 15;
    // Conditions 0 and 1, true and false, are not used as such here: they encode BRA and BSR.
    b.set(cc == 0 ? K_BRA : cc == 1 ? K_BSR : K_BCC, -1, -1, -1);
    // Displacement 0: a 16-bit word follows. Every other value, $FF included, is the
    // displacement itself (the 32-bit form of $FF is not a 68000 instruction).
    if ((op & 0xFF) == 0) {
        b.o.target_form = TF_DISP16;
        b.ext = 1;
    } else {
        b.o.target_form = TF_DISP8;
    }
    return true;
}

// Groups $8, $9, $B, $C, $D: the two-operand arithmetic and logic.
bool group_arith(uint16_t op, Builder& b)
{
    int ea = op & 0x3F;
    int mode = ea >> 3;
    int reg = (op >> 9) & 7;
    unsigned opmode = (op >> 6) & 7;
    unsigned group = op >> 12;
    int sz = static_cast<int>(opmode & 3);
    bool to_ea = opmode & 4;

    auto word_op = [&](uint32_t kind) {
        if (!ea_ok(ea, EA_DATA))
            return false;
        b.set(kind, 1, ea, reg);
        b.ext = ea_words(ea, 1);
        return true;
    };
    // For the register and predecrement pairs. Mode 1 in the opcode stands for -(An), so the
    // source is rewritten as mode 4: ADDX.L -(A1),-(A2), $D589, stores source 33 and reg 2.
    auto pair_op = [&](uint32_t kind, int size) {
        b.set(kind, size, (mode == 1 ? 4 * 8 : 0) + (ea & 7), reg);
        b.o.flags |= mode == 1 ? OF_MEMORY_FORM : 0;
        return true;
    };

    // Operand modes 3 and 7 have no ordinary size. They select unsigned or signed in multiply and
    // divide, and word or long in the address-register forms.
    if (opmode == 3 || opmode == 7) {
        switch (group) {
        case 0x8: return word_op(opmode == 3 ? K_DIVU : K_DIVS);
        case 0xC: return word_op(opmode == 3 ? K_MULU : K_MULS);
        default: { // ADDA, SUBA, CMPA
            int asz = opmode == 3 ? 1 : 2;
            if (!ea_ok(ea, EA_ALL))
                return false;
            b.set(group == 0x9 ? K_SUBA : group == 0xD ? K_ADDA : K_CMPA, asz, ea, reg);
            b.ext = ea_words(ea, asz);
            return true;
        }
        }
    }
    // Register operands with the direction bit set encode separate instructions. This must precede
    // the general path, whose masks would refuse most of them.
    if (to_ea && mode <= 1) {
        switch (group) {
        case 0x8: return opmode == 4 && pair_op(K_SBCD, 0);
        case 0xC:
            if (opmode == 4)
                return pair_op(K_ABCD, 0);
            // Operand mode 5 exchanges two registers of the same type; 6 with mode 1 exchanges a
            // data and an address register.
            if ((opmode == 5 && mode <= 1) || (opmode == 6 && mode == 1)) {
                b.set(K_EXG, 2, -1, reg);
                return true;
            }
            return false;
        case 0x9: return pair_op(K_SUBX, sz);
        case 0xD: return pair_op(K_ADDX, sz);
        default: // $B
            if (mode == 1) {
                // Both operands are (An)+, mode 3, so this sets the destination field as well as
                // reg.
                b.set(K_CMPM, sz, 3 * 8 + (ea & 7), reg);
                b.o.destination = static_cast<int8_t>(3 * 8 + reg);
                return true;
            }
            break; // EOR Dn,Dn
        }
    }
    uint32_t kind;
    switch (group) {
    case 0x8: kind = K_OR; break;
    case 0x9: kind = K_SUB; break;
    case 0xC: kind = K_AND; break;
    case 0xD: kind = K_ADD; break;
    default: kind = to_ea ? K_EOR : K_CMP; break;
    }
    uint16_t allowed;
    // Towards the operand, only EOR may write Dn; the others need memory. Towards the register,
    // AND and OR refuse An, while ADD, SUB and CMP accept it except as a byte, checked below.
    if (to_ea)
        allowed = kind == K_EOR ? EA_DATA_ALT : EA_MEM_ALT;
    else if (kind == K_AND || kind == K_OR)
        allowed = EA_DATA;
    else
        allowed = EA_ALL;
    if (!ea_ok(ea, allowed) || (sz == 0 && mode == 1))
        return false;
    b.set(kind, sz, ea, reg);
    b.ext = ea_words(ea, sz);
    return true;
}

bool group_shift(uint16_t op, Builder& b)
{
    static const uint32_t right[4] = {K_ASR, K_LSR, K_ROXR, K_ROR};
    static const uint32_t left[4] = {K_ASL, K_LSL, K_ROXL, K_ROL};
    bool to_left = op & 0x100;
    // Size 3 marks the memory form, which shifts one word by one bit. Its shift type sits in bits
    // 9-10, against bits 3-4 in the register form.
    if (((op >> 6) & 3) == 3) {
        int ea = op & 0x3F;
        if ((op & 0x800) || !ea_ok(ea, EA_MEM_ALT))
            return false;
        unsigned type = (op >> 9) & 3;
        b.set(to_left ? left[type] : right[type], 1, ea, -1);
        b.o.data = 1;
        b.o.flags |= OF_MEMORY_SHIFT;
        b.ext = ea_words(ea, 1);
        return true;
    }
    unsigned type = (op >> 3) & 3;
    int sz = (op >> 6) & 3;
    int count = (op >> 9) & 7;
    b.set(to_left ? left[type] : right[type], sz, -1, op & 7);
    // With bit 5 set the count comes from a register, so data is left alone. Otherwise a field of
    // 0 means a count of 8.
    if (!(op & 0x20))
        b.o.data = static_cast<int8_t>(count == 0 ? 8 : count);
    return true;
}

OpInfo classify(uint16_t op)
{
    Builder b;
    b.o = unknown();
    bool ok = false;
    switch (op >> 12) {
    case 0x0: ok = group0(op, b); break;
    case 0x1: case 0x2: case 0x3: ok = group_move(op, b); break;
    case 0x4: ok = group4(op, b); break;
    case 0x5: ok = group5(op, b); break;
    case 0x6: ok = group6(op, b); break;
    case 0x7:
        if (op & 0x100)
            break;
        b.set(K_MOVEQ, 2, -1, (op >> 9) & 7);
        // The signed cast keeps the sign of the immediate: $FF becomes -1.
        b.o.data = static_cast<int8_t>(op & 0xFF);
        ok = true;
        break;
    case 0x8: case 0x9: case 0xB: case 0xC: case 0xD: ok = group_arith(op, b); break;
    case 0xE: ok = group_shift(op, b); break;
    default: // line A, line F
        b.set(K_ILLEGAL, -1, -1, -1);
        ok = true;
        break;
    }
    // Returns a fresh record so that nothing half-filled in the Builder gets into the table.
    if (!ok)
        return unknown();
    b.o.length = static_cast<uint8_t>(2 + 2 * b.ext);
    int c = cycles_of(b.o, op);
    b.o.cycles = static_cast<uint8_t>(c < 0 ? 4 : c);
    b.o.handler = static_cast<uint16_t>(spec_handler(b.o.kind, b.o.size, b.o.source, b.o.destination, b.o.target_form));
    return b.o;
}

struct TableInit {
    TableInit()
    {
        // The counter is 32 bits wide because a 16-bit one would wrap to 0 and never end the loop.
        for (uint32_t op = 0; op < 65536; ++op)
            op_table[op] = classify(static_cast<uint16_t>(op));
    }
};
TableInit table_init;

} // namespace
} // namespace interp_detail
