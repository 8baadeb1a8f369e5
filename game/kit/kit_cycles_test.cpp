// The kit's timing table against the cycle counts of the public single-instruction 68000
// vectors: every vector whose instruction the kit performs is mapped from its opcode to the
// kit's form and operands, and the time the kit charges for that form is compared with the
// vector's. Vectors that raise an exception are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/kit/kit.h"
#include "runtime/interp/json_lite_test.h"

namespace {

namespace fs = std::filesystem;
using namespace kit;

// Register and memory snapshot of one side of a vector. d, a and sr hold whole values; memory is a
// sparse byte map keyed by 24-bit address. read_state adds to the map without clearing it, so
// start each vector with a fresh State.
struct State {
    uint32_t d[8] = {};
    uint32_t a[8] = {};
    uint32_t sr = 0, pc = 0;
    std::map<uint32_t, uint8_t> ram;

    // Masking to 24 bits matches the 68000's address bus, so a sign-extended address such as
    // 0xFFFF8000 finds the byte stored under 0xFF8000. A byte the vector does not list reads as 0,
    // which is why callers that care about presence must test ram themselves.
    uint8_t byte(uint32_t at) const
    {
        auto it = ram.find(at & 0xFFFFFF);
        return it == ram.end() ? 0 : it->second;
    }
    uint16_t word(uint32_t at) const { return static_cast<uint16_t>(byte(at) << 8 | byte(at + 1)); }
    // Big-endian, built from two words; since byte() masks each address separately, a read across
    // the top of memory wraps to 0.
    uint32_t lng(uint32_t at) const { return static_cast<uint32_t>(word(at)) << 16 | word(at + 2); }
};

// Fills st from one JSON state and returns false if a field is missing or a register list has the
// wrong length. The vectors list only A0 to A6, because A7 is given as two separate stack
// pointers.
bool read_state(const JsonValue* v, State& st)
{
    if (!v)
        return false;
    const JsonValue* d = v->get("d");
    const JsonValue* a = v->get("a");
    const JsonValue* ram = v->get("ram");
    const JsonValue* sr = v->get("sr");
    const JsonValue* pc = v->get("pc");
    const JsonValue* usp = v->get("usp");
    const JsonValue* ssp = v->get("ssp");
    if (!d || !a || !ram || !sr || !pc || !usp || !ssp || d->items.size() != 8 || a->items.size() != 7)
        return false;
    for (int i = 0; i < 8; ++i)
        st.d[i] = static_cast<uint32_t>(d->items[i].number);
    for (int i = 0; i < 7; ++i)
        st.a[i] = static_cast<uint32_t>(a->items[i].number);
    st.sr = static_cast<uint32_t>(sr->number);
    // A7 is whichever stack pointer the S bit (0x2000) selects, so sr has to be stored before this
    // line.
    st.a[7] = static_cast<uint32_t>((st.sr & 0x2000) ? ssp->number : usp->number);
    st.pc = static_cast<uint32_t>(pc->number);
    // Each memory entry is an [address, value] pair; entries of another length are skipped without
    // failing the state.
    for (const JsonValue& pair : ram->items)
        if (pair.items.size() == 2)
            st.ram[static_cast<uint32_t>(pair.items[0].number) & 0xFFFFFF] = static_cast<uint8_t>(pair.items[1].number);
    return true;
}

// The vector ended in exception processing: its final PC is a handler from the vector table
// plus 4, in supervisor mode without trace.
bool raises_exception(const State& in, const State& out)
{
    // Exception entry sets S and clears T, so a final SR without S or with T still set rules it
    // out before any handler is compared.
    if (!(out.sr & 0x2000) || (out.sr & 0x8000))
        return false;
    // These are address error, illegal instruction, zero divide, CHK, TRAPV, privilege violation
    // and the line-A and line-F traps. Trace, vector 9, is not in the list.
    for (unsigned v : {3u, 4u, 5u, 6u, 7u, 8u, 10u, 11u}) {
        uint32_t at = v * 4;
        // The handler's first and last bytes must be listed in the initial memory. Otherwise
        // unlisted bytes would read as 0 and a final PC of 4 would pass for a handler.
        if (!in.ram.count(at) || !in.ram.count(at + 3))
            continue;
        // The recorded PC runs 4 ahead of the instruction about to execute because two words are
        // prefetched. With vector 4 holding 0x2000 at address 0x10, the final PC is 0x2004.
        if (out.pc == in.lng(at) + 4)
            return true;
    }
    return false;
}

// Named departures: the contract charges a conditional branch and DBcc their taken time whether
// taken or not, and a divide its documented maximum; the vectors must show the chip's own times
// for those cases instead (for the divides, timing::divu/divs by operands).
constexpr int kBccSNotTaken = 8, kBccWNotTaken = 12, kDbccTrue = 12, kDbccExpired = 14;

// One decoded instruction: its form (for the report), the time the kit charges for it and, for
// the named departures, the chip's time the vectors must show instead (0: none).
struct Timed {
    // Becomes the start of the mismatch key, so vectors with the same form text and the same times
    // are reported together.
    std::string form;
    int cycles;
    // When set, the chip's count is compared with this value and cycles is not checked for that
    // vector. An untaken Bcc.W, for example, must show 12 whatever the kit charges.
    int departure = 0;
};

// Indexed by EaMode, so the order must follow that enum and the numbering mode_of produces: modes
// 0 to 6 first, then the five mode 7 variants.
const char* const kModeNames[12] = {"Dn", "An", "(An)", "(An)+", "-(An)", "d16(An)", "d8(An,Xn)", "abs.W", "abs.L", "d16(PC)", "d8(PC,Xn)", "#imm"};
// Indexed by the kit's B, W and L as well as by the opcode's size field, so both must number the
// sizes 0, 1, 2.
const char kSizeNames[3] = {'B', 'W', 'L'};

// Turns a 6-bit field, mode in bits 5-3 and register in bits 2-0, into an EaMode. In mode 7 the
// register number picks the variant: field 0x3A is mode 7, register 2, giving 9, d16(PC).
// Registers 5 to 7 of mode 7 encode no operand and give nullopt.
std::optional<EaMode> mode_of(unsigned field)
{
    unsigned mode = field >> 3 & 7, reg = field & 7;
    if (mode < 7)
        return static_cast<EaMode>(mode);
    if (reg <= 4)
        return static_cast<EaMode>(7 + reg);
    return std::nullopt;
}

// Reads operands the way the instruction would: the opcode at pc-4, extension words after it.
struct Decoder {
    // Held by reference, so the State must outlive the decoder. Registers are never written back:
    // (An)+ and -(An) affect only the address computed here.
    const State& st;
    uint32_t ext_at; // the next extension word

    explicit Decoder(const State& s) : st(s), ext_at(s.pc - 2) {}

    // Consumes one extension word. Each call moves ext_at, so words must be taken in instruction
    // order.
    uint16_t next_word()
    {
        uint16_t w = st.word(ext_at);
        ext_at += 2;
        return w;
    }
    // Bit 15 of the extension word picks An over Dn, bits 14-12 the register, and bit 11 the full
    // 32 bits over the sign-extended low word. For ext 0x3000 and D3 = 0x0001FFFE the index is -2,
    // not 0x1FFFE.
    uint32_t index_value(uint16_t ext) const
    {
        unsigned r = ext >> 12 & 7;
        uint32_t v = (ext & 0x8000) ? st.a[r] : st.d[r];
        return (ext & 0x0800) ? v : static_cast<uint32_t>(static_cast<int16_t>(v));
    }
    // The value of a word source operand (MULU, MULS, DIVU, DIVS).
    uint16_t word_operand(unsigned field)
    {
        unsigned reg = field & 7;
        uint32_t address = 0;
        switch (field >> 3 & 7) {
        case 0: return static_cast<uint16_t>(st.d[reg]);
        case 2: case 3: address = st.a[reg]; break;
        // The step is 2 because these operands are always words; the register itself still holds
        // its value from before the decrement.
        case 4: address = st.a[reg] - 2; break;
        case 5: address = st.a[reg] + static_cast<uint32_t>(static_cast<int16_t>(next_word())); break;
        case 6: {
            uint16_t ext = next_word();
            address = st.a[reg] + static_cast<uint32_t>(static_cast<int8_t>(ext & 0xFF)) + index_value(ext);
            break;
        }
        case 7:
            switch (reg) {
            case 0: address = static_cast<uint32_t>(static_cast<int16_t>(next_word())); break;
            // Two separate statements guarantee that the high word is fetched first; within a
            // single expression the order of the two calls would not be fixed.
            case 1: address = static_cast<uint32_t>(next_word()) << 16; address |= next_word(); break;
            case 2: {
                // PC-relative addresses count from the extension word itself, so base is saved
                // before next_word advances ext_at. With the opcode at 0x1000 and a displacement
                // of 0x10, the address is 0x1012.
                uint32_t base = ext_at;
                address = base + static_cast<uint32_t>(static_cast<int16_t>(next_word()));
                break;
            }
            case 3: {
                uint32_t base = ext_at;
                uint16_t ext = next_word();
                address = base + static_cast<uint32_t>(static_cast<int8_t>(ext & 0xFF)) + index_value(ext);
                break;
            }
            case 4: return next_word();
            default: return 0;
            }
            break;
        default: return 0;
        }
        return st.word(address);
    }
};

// Builds the report label, for example "MOVE.L Dn,(An)" or "CLR.W (An)". A negative sz leaves out
// the size suffix; a size of 3 would index past kSizeNames, so callers must rule it out first.
std::string form(const char* name, int sz, std::optional<EaMode> s, std::optional<EaMode> d)
{
    std::string f = name;
    if (sz >= 0)
        f += std::string(".") + kSizeNames[sz];
    if (s)
        f += std::string(" ") + kModeNames[*s];
    if (d)
        f += std::string(s ? "," : " ") + kModeNames[*d];
    return f;
}

// Bits 7-6: 0, 1, 2 are byte, word, long. The value 3 is no size but marks a different instruction
// in the same opcode group, so most groups below test for it before using sz.
int size_field(uint16_t op) { return op >> 6 & 3; }

// The kit's form and charge for the vector's instruction; nullopt when the kit has no helper
// for it.
std::optional<Timed> kit_time(const State& st)
{
    Decoder dec(st);
    // The prefetched PC is 4 past the opcode, which also puts the first extension word at pc - 2.
    uint16_t op = st.word(st.pc - 4);
    unsigned ea = op & 0x3F;
    unsigned reg9 = op >> 9 & 7;
    std::optional<EaMode> m = mode_of(ea);
    int sz = size_field(op);
    auto cond = [&](unsigned c) { return alu::condition(c, static_cast<uint16_t>(st.sr)); };

    switch (op >> 12) {
    case 0x0: {
        // The SR and CCR forms carry 0x3C in the operand field, which mode_of reads as #imm.
        // Tested any later, they would be charged as ordinary ORI or ANDI.
        if (op == 0x007C || op == 0x027C)
            return Timed{op == 0x007C ? "ORI to SR" : "ANDI to SR", timing::ALTER_SR};
        if (op == 0x003C || op == 0x023C || op == 0x0A3C || op == 0x0A7C)
            return std::nullopt; // to CCR, EORI to SR: no kit helper
        // MOVEP takes the slot of a dynamic bit operation on An, so it has to leave before the bit
        // test below.
        if ((op & 0x0138) == 0x0108 || !m)
            return std::nullopt; // MOVEP
        bool dynamic = op & 0x0100;
        if (dynamic || (op & 0xFF00) == 0x0800) {
            static const char* names[4] = {"BTST", "BCHG", "BCLR", "BSET"};
            auto bop = static_cast<timing::BitOp>(op >> 6 & 3);
            // A dynamic bit number comes from Dn and a static one from the first extension word.
            // It is handed to timing::bit without reduction.
            unsigned bitno = dynamic ? st.d[reg9] : st.word(st.pc - 2);
            return Timed{form(names[bop], -1, dynamic ? EA_DN : EA_IMM, m), timing::bit(bop, !dynamic, *m, bitno)};
        }
        if (sz == 3)
            return std::nullopt;
        switch (op >> 8) {
        case 0x00: return Timed{form("ORI", sz, EA_IMM, m), timing::op_imm(*m, sz)};
        case 0x02: return Timed{form("ANDI", sz, EA_IMM, m), timing::op_imm(*m, sz)};
        case 0x04: return Timed{form("SUBI", sz, EA_IMM, m), timing::op_imm(*m, sz)};
        case 0x06: return Timed{form("ADDI", sz, EA_IMM, m), timing::op_imm(*m, sz)};
        case 0x0A: return Timed{form("EORI", sz, EA_IMM, m), timing::op_imm(*m, sz)};
        case 0x0C: return Timed{form("CMPI", sz, EA_IMM, m), timing::cmpi(*m, sz)};
        default: return std::nullopt;
        }
    }
    case 0x1: case 0x2: case 0x3: {
        // MOVE has its own size code in the top bits: 1 is byte, 3 is word and 2 is long, so
        // size_field does not apply.
        int msz = (op >> 12) == 1 ? B : (op >> 12) == 3 ? W : L;
        // The destination is stored with register and mode swapped, so it is reassembled in the
        // usual order. For 0x2081, op >> 3 & 0x38 gives 0x10 and reg9 is 0; field 0x10 is (An),
        // making it MOVE.L Dn,(An).
        std::optional<EaMode> dst = mode_of((op >> 3 & 0x38) | reg9);
        if (!m || !dst)
            return std::nullopt;
        if (*dst == EA_AN)
            return Timed{form("MOVEA", msz, m, std::nullopt), timing::movea(*m, msz)};
        return Timed{form("MOVE", msz, m, dst), timing::move(*m, *dst, msz)};
    }
    case 0x4: {
        if (op == 0x4E71) return Timed{"NOP", timing::NOP};
        if (op == 0x4E75) return Timed{"RTS", timing::RTS};
        if (op == 0x4E77) return Timed{"RTR", timing::RTR};
        if (op == 0x4E73) return Timed{"RTE", timing::RTE};
        if ((op & 0xFFF8) == 0x4E50) return Timed{"LINK", timing::LINK};
        if ((op & 0xFFF8) == 0x4E58) return Timed{"UNLK", timing::UNLK};
        if ((op & 0xFFF0) == 0x4E60) return Timed{"MOVE USP", timing::MOVE_USP};
        // SWAP is the PEA pattern with a Dn operand, so it must be recognised before PEA.
        if ((op & 0xFFF8) == 0x4840) return Timed{"SWAP", timing::SWAP};
        // The mask ignores bit 6, which separates word from long. EXT also fits the MOVEM pattern
        // below with a Dn operand, so it has to come first.
        if ((op & 0xFFB8) == 0x4880) return Timed{(op & 0x40) ? "EXT.L" : "EXT.W", timing::EXT};
        if (!m)
            return std::nullopt;
        if ((op & 0xFFC0) == 0x4E80) return Timed{form("JSR", -1, m, std::nullopt), timing::jsr(*m)};
        if ((op & 0xFFC0) == 0x4EC0) return Timed{form("JMP", -1, m, std::nullopt), timing::jmp(*m)};
        if ((op & 0xFFC0) == 0x4840) return Timed{form("PEA", -1, m, std::nullopt), timing::pea(*m)};
        if ((op & 0xF1C0) == 0x41C0) return Timed{form("LEA", -1, m, std::nullopt), timing::lea(*m)};
        if ((op & 0xFFC0) == 0x40C0) return Timed{form("MOVE from SR", -1, std::nullopt, m), timing::move_from_sr(*m)};
        if ((op & 0xFFC0) == 0x44C0) return Timed{form("MOVE to CCR", -1, m, std::nullopt), timing::move_to_sr(*m)};
        if ((op & 0xFFC0) == 0x46C0) return Timed{form("MOVE to SR", -1, m, std::nullopt), timing::move_to_sr(*m)};
        if ((op & 0xFFC0) == 0x4800) return Timed{form("NBCD", -1, std::nullopt, m), timing::nbcd(*m)};
        if ((op & 0xFFC0) == 0x4AC0) {
            if (*m != EA_DN)
                return std::nullopt; // the vectors' memory TAS times are not the chip's
            return Timed{"TAS Dn", timing::tas(*m)};
        }
        // Bits 10 (direction) and 6 (size) are left out of the mask, so one test covers all four
        // MOVEM variants.
        if ((op & 0xFB80) == 0x4880) {
            int msz = (op & 0x40) ? L : W;
            // The register list is the first extension word and each set bit transfers one
            // register: 0x0103 counts 3. The reversed bit order used with -(An) does not change
            // the count.
            int count = __builtin_popcount(st.word(st.pc - 2));
            bool to_regs = op & 0x0400;
            return Timed{form(to_regs ? "MOVEM to regs" : "MOVEM to mem", msz, m, std::nullopt),
                         to_regs ? timing::movem_to_reg(*m, msz, count) : timing::movem_to_mem(*m, msz, count)};
        }
        // The instructions with size bits 3 that the kit covers have been matched above; what
        // remains needs a real size.
        if (sz == 3)
            return std::nullopt;
        switch (op & 0xFF00) {
        case 0x4000: return Timed{form("NEGX", sz, std::nullopt, m), timing::unary(*m, sz)};
        case 0x4200: return Timed{form("CLR", sz, std::nullopt, m), timing::unary(*m, sz)};
        case 0x4400: return Timed{form("NEG", sz, std::nullopt, m), timing::unary(*m, sz)};
        case 0x4600: return Timed{form("NOT", sz, std::nullopt, m), timing::unary(*m, sz)};
        case 0x4A00: return Timed{form("TST", sz, std::nullopt, m), timing::tst(*m, sz)};
        default: return std::nullopt;
        }
    }
    case 0x5: {
        if (sz == 3) {
            unsigned c = op >> 8 & 15;
            // An is not a valid Scc destination, and that encoding is DBcc.
            if ((op & 0x38) == 0x08) {
                // The condition is tested first, as on the chip: when true, the loop ends without
                // touching the counter, so the count does not matter.
                if (cond(c))
                    return Timed{"DBcc, condition true", timing::BRANCH, kDbccTrue};
                // Only the low word counts, and it is examined before the decrement. D0 =
                // 0x00050000 has a low word of 0, which would become -1, so the loop ends here.
                if (static_cast<uint16_t>(st.d[op & 7]) == 0)
                    return Timed{"DBcc, count expired", timing::BRANCH, kDbccExpired};
                return Timed{"DBcc, branch", timing::BRANCH};
            }
            if (!m)
                return std::nullopt;
            bool set = cond(c);
            return Timed{form(set ? "Scc (true)" : "Scc (false)", -1, std::nullopt, m), timing::scc(*m, set)};
        }
        if (!m)
            return std::nullopt;
        return Timed{form((op & 0x0100) ? "SUBQ" : "ADDQ", sz, std::nullopt, m), timing::quick(*m, sz)};
    }
    case 0x6: {
        unsigned c = op >> 8 & 15;
        // A zero displacement byte means that the displacement is in the following word.
        bool word = (op & 0xFF) == 0;
        // Codes 0 and 1 are BRA and BSR here, not the conditions "true" and "false" they stand for
        // in Scc and DBcc, so they must be handled before cond is asked.
        if (c == 0)
            return Timed{word ? "BRA.W" : "BRA.S", timing::BRANCH};
        if (c == 1)
            return Timed{word ? "BSR.W" : "BSR.S", timing::BSR};
        if (cond(c))
            return Timed{word ? "Bcc.W taken" : "Bcc.S taken", timing::BRANCH};
        return Timed{word ? "Bcc.W not taken" : "Bcc.S not taken", timing::BRANCH, word ? kBccWNotTaken : kBccSNotTaken};
    }
    case 0x7: return Timed{"MOVEQ", timing::MOVEQ};
    case 0x8: case 0xC: {
        bool and_group = (op >> 12) == 0xC;
        if (sz == 3) {
            if (!m)
                return std::nullopt;
            bool sign = op & 0x0100;
            // The operand's value is needed, not just its mode, because the chip's multiply and
            // divide times depend on the data.
            uint16_t src = dec.word_operand(ea);
            if (and_group)
                return Timed{form(sign ? "MULS" : "MULU", -1, m, std::nullopt), sign ? timing::muls(src, *m) : timing::mulu(src, *m)};
            // A zero divisor traps instead of dividing, so there is no division time to compare.
            if (src == 0)
                return std::nullopt;
            // Charged the documented maximum; the chip's time follows the operands.
            uint32_t dividend = st.d[reg9];
            // The one-argument overload gives the kit's charge; the one taking dividend and
            // divisor gives the time expected from the vector.
            return Timed{form(sign ? "DIVS" : "DIVU", -1, m, std::nullopt), sign ? timing::divs(*m) : timing::divu(*m),
                         sign ? timing::divs(dividend, src, *m) : timing::divu(dividend, src, *m)};
        }
        // With bit 8 set, the Dn and An modes cannot be memory destinations, so BCD instructions
        // use them at byte size. Bit 3 chooses between the register and -(An) forms.
        if ((op & 0x01F0) == 0x0100)
            return Timed{std::string(and_group ? "ABCD" : "SBCD") + ((op & 8) ? " -(An)" : " Dn"), timing::bcd(op & 8)};
        // EXG uses the same two modes at the word and long sizes. Byte size has already been taken
        // by ABCD above.
        if (and_group && (op & 0x0130) == 0x0100)
            return Timed{"EXG", timing::EXG};
        if (!m)
            return std::nullopt;
        const char* name = and_group ? "AND" : "OR";
        // Bit 8 is the direction: set, Dn is the source and the operand is written back; clear,
        // the result goes to Dn.
        if (op & 0x0100)
            return Timed{form(name, sz, EA_DN, m), timing::op_to_mem(*m, sz)};
        return Timed{form(name, sz, m, EA_DN), timing::op_to_dn(*m, sz)};
    }
    case 0x9: case 0xD: {
        bool add = (op >> 12) == 0xD;
        if (!m)
            return std::nullopt;
        // This must precede the ADDX test: ADDA.L with a register source, such as 0xD1C0, also
        // satisfies (op & 0x0130) == 0x0100.
        if (sz == 3) {
            int asz = (op & 0x0100) ? L : W;
            return Timed{form(add ? "ADDA" : "SUBA", asz, m, std::nullopt), timing::adda(*m, asz)};
        }
        if ((op & 0x0130) == 0x0100)
            return Timed{form(add ? "ADDX" : "SUBX", sz, (op & 8) ? EA_PREDEC : EA_DN, std::nullopt), timing::extended(op & 8, sz)};
        const char* name = add ? "ADD" : "SUB";
        if (op & 0x0100)
            return Timed{form(name, sz, EA_DN, m), timing::op_to_mem(*m, sz)};
        return Timed{form(name, sz, m, EA_DN), timing::op_to_dn(*m, sz)};
    }
    case 0xB: {
        if (!m)
            return std::nullopt;
        if (sz == 3) {
            int asz = (op & 0x0100) ? L : W;
            return Timed{form("CMPA", asz, m, std::nullopt), timing::cmpa(*m, asz)};
        }
        if (!(op & 0x0100))
            return Timed{form("CMP", sz, m, EA_DN), timing::cmp(*m, sz)};
        // CMPM occupies the An slot of EOR, so it is split off before the EOR forms.
        if (*m == EA_AN)
            return Timed{form("CMPM", sz, std::nullopt, std::nullopt), timing::cmpm(sz)};
        if (*m == EA_DN)
            return Timed{form("EOR", sz, EA_DN, EA_DN), timing::eor_dn(sz)};
        return Timed{form("EOR", sz, EA_DN, m), timing::op_to_mem(*m, sz)};
    }
    case 0xE: {
        static const char* names[4][2] = {{"ASR", "ASL"}, {"LSR", "LSL"}, {"ROXR", "ROXL"}, {"ROR", "ROL"}};
        bool left = op & 0x0100;
        // Size bits 3 select the memory shift, which moves a word by one bit and keeps its shift
        // type in bits 10-9; register shifts keep it in bits 4-3.
        if (sz == 3) {
            if (!m || (op & 0x0800))
                return std::nullopt;
            return Timed{form(names[op >> 9 & 3][left], -1, std::nullopt, m), timing::shift_mem(*m)};
        }
        // A register count is taken modulo 64, so it may be 0; an immediate count of 0 stands for
        // 8. For 0xE188, reg9 is 0, so the form is LSL.L #n,Dn with a count of 8.
        unsigned count = (op & 0x20) ? (st.d[reg9] & 63) : (reg9 ? reg9 : 8);
        return Timed{std::string(names[op >> 3 & 3][left]) + "." + kSizeNames[sz] + ((op & 0x20) ? " Dn,Dn" : " #n,Dn"),
                     timing::shift_reg(count, sz)};
    }
    default: return std::nullopt;
    }
}

// One group of vectors sharing form, kit time and chip time; example names the first one found.
struct Mismatch {
    int kit = 0;
    int chip = 0;
    int count = 0;
    std::string example;
};

// Streams every .jsonl file, compares each vector the kit covers and gathers the differences, so
// one wrong table entry yields one failure with a count instead of one per vector.
TEST(KitCycles, EveryCoveredVectorTakesTheKitsTime)
{
    fs::path dir = fs::path(KORV_TESTDATA_DIR) / "m68000";
    // A missing vector directory skips the test, whereas a directory without .jsonl files fails
    // it.
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "68000 vectors not found at " << dir.string() << "; the kit's times are unchecked";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".jsonl")
            files.push_back(e.path());
    // Directory iteration order is unspecified; sorting keeps the printed counts and the chosen
    // examples stable between runs.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    std::map<std::string, Mismatch> mismatches; // by form and the two times
    int compared = 0;
    for (const fs::path& p : files) {
        std::ifstream f(p);
        std::string line;
        int here = 0;
        while (std::getline(f, line)) {
            JsonValue v;
            State in, out;
            // Blank, unparsable or incomplete lines are passed over silently and do not count as
            // compared.
            if (line.empty() || !json_parse(line, v) || !read_state(v.get("initial"), in) || !read_state(v.get("final"), out))
                continue;
            const JsonValue* cycles = v.get("cycles");
            if (!cycles || raises_exception(in, out))
                continue;
            std::optional<Timed> t = kit_time(in);
            if (!t)
                continue;
            ++here;
            int chip = static_cast<int>(cycles->number);
            // A departure replaces the kit's time in the comparison, so a vector that shows the
            // kit's charge where a different departure is named is also a mismatch.
            if (t->departure ? t->departure == chip : t->cycles == chip)
                continue;
            std::string key = t->form + ": kit " + std::to_string(t->cycles) +
                              (t->departure ? " (departure, chip expected " + std::to_string(t->departure) + ")" : "") +
                              ", chip " + std::to_string(chip);
            Mismatch& mm = mismatches[key];
            mm.kit = t->cycles;
            mm.chip = chip;
            // A new map entry starts with count 0, so only the first vector of a group sets the
            // example.
            if (mm.count++ == 0) {
                const JsonValue* name = v.get("name");
                mm.example = p.stem().string() + " " + (name ? name->text : "?");
            }
        }
        compared += here;
        std::printf("%-16s %3d vectors of kit forms\n", p.stem().c_str(), here);
    }
    // Without this, a run in which no line parsed or no instruction was recognised would pass with
    // nothing checked.
    EXPECT_GT(compared, 0);
    for (const auto& [key, mm] : mismatches)
        ADD_FAILURE() << key << " (" << mm.count << " vectors, e.g. " << mm.example << ")";
}

} // namespace
