#include "game/testing/diff_harness.h"

#include <cstdio>
#include <sstream>

#include "game/testing/kit_cycles.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"
#include "tools/fixture/fixture_image.h"

namespace {

constexpr uint32_t RETURN_ADDRESS = 0x00FFF0; // the bench's own, never executed

std::string hex(uint32_t v, int digits = 6) { return hex_text(v, digits); }

// `at ADDRESS`: the first .org moves past ADDRESS by as much as the code falls short of it
// (backwards, an error, when the code runs past it); the second moves back to ADDRESS, an error
// unless the first stayed there.
std::string at_macro(uint32_t origin)
{
    const uint32_t base = origin - (origin & 3); // the section starts at the aligned address
    std::ostringstream s;
    // With origin $0059BE the base is $0059BC and the piece starts at offset 2. For a mark at
    // $0059C8, ten bytes of code give 12 + (10 - 10) = 12, which both .org lines accept. Eight
    // bytes give 14, and the second .org then fails going back to 12; twelve bytes have reached
    // offset 14, and the first .org fails going back to 10.
    s << " .macro at a\n"
      << " .org ((\\a)-" << base << ")+(((\\a)-" << origin << ")-(.-__piece_start))\n"
      << " .org (\\a)-" << base << "\n"
      << " .endm\n"
      << "__piece_start:\n";
    return s.str();
}

// The marks of a source in order: (line index, text).
std::vector<std::pair<size_t, std::string>> marks_of(const std::vector<std::string>& lines)
{
    std::vector<std::pair<size_t, std::string>> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t p = lines[i].find_first_not_of(" \t");
        // Only lines whose first word is `at` followed by a space count as marks. The text is kept
        // without its indentation, for the error message.
        if (p != std::string::npos && lines[i].compare(p, 3, "at ") == 0)
            out.emplace_back(i, lines[i].substr(p));
    }
    return out;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string join(const std::vector<std::string>& lines, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && i < lines.size(); ++i)
        out += lines[i] + "\n";
    return out;
}

// Assembles one piece; on failure names the first mark whose span does not fit (found by
// assembling ever longer beginnings of the source).
bool assemble_piece(const ReferencePiece& piece, const std::string& prelude, std::vector<uint8_t>* out,
                    std::string* error)
{
    std::string body = piece.source;
    // A piece with an end gets a closing mark there, so its code must end at exactly that address;
    // an end of zero leaves the length unchecked. The replacement turns the bench's $ notation
    // into the assembler's 0x.
    if (piece.end)
        body += "\n at " + hex(piece.end).replace(0, 1, "0x") + "\n";
    // The prelude stands before the __piece_start label from which the marks are measured, so it
    // must emit no bytes of its own.
    const std::string head = prelude + "\n" + at_macro(piece.at);
    std::string tool_error;
    if (m68k_assemble(head + body, piece.at, out, &tool_error))
        return true;
    std::vector<std::string> lines = split_lines(body);
    std::string where = "before its first mark";
    // Each probe assembles the source up to and including one mark, so the first probe to fail
    // names the span at fault. If they all pass, the fault lies after the last mark. The probes'
    // own messages are dropped in favour of the one from the whole piece.
    for (const auto& [line, text] : marks_of(lines)) {
        std::vector<uint8_t> ignored;
        std::string e;
        if (!m68k_assemble(head + join(lines, line + 1), piece.at, &ignored, &e)) {
            where = "at `" + text + "` (the code before it does not end there, or does not assemble)";
            break;
        }
        where = "after `" + text + "`";
    }
    *error = "reference piece at " + hex(piece.at) + ": " + tool_error + "; it fails " + where;
    return false;
}

// The read the 68000's CLR makes of a memory operand before it writes (the interpreter only
// writes; the kit reads as the chip does).
void clear_reads_first(const DecodedInsn& insn)
{
    // Operand codes below 16 are the register modes 0 and 1, which touch no memory.
    if (insn.kind != K_CLR || insn.source < 16)
        return;
    const int mode = insn.source >> 3, r = insn.source & 7, sz = insn.size;
    // Size codes 0, 1 and 2 are byte, word and long. A byte step through A7 is two, because the
    // 68000 keeps the stack pointer even: CLR.B -(A7) with A7 at $FFFF00 reads $FFFEFE.
    const uint32_t step = sz == 2 ? 4 : (sz == 1 || r == 7) ? 2 : 1;
    const uint32_t an = m68k_regs.a[r];
    uint32_t address = 0;
    switch (mode) {
    // The address register is left alone even for the postincrement and predecrement modes.
    // interp_execute() runs afterwards and makes the change, so doing it here would apply it
    // twice.
    case 2: case 3: address = an; break;
    case 4: address = an - step; break;
    case 5: address = an + static_cast<uint32_t>(static_cast<int16_t>(insn.words[1])); break;
    case 6: {
        // In the extension word, bits 14-12 number the index register and the low byte is a signed
        // displacement. Both the data and the address register of that number are handed on, for
        // ea_index_value() to choose from.
        uint16_t ext = insn.words[1];
        unsigned x = (ext >> 12) & 7;
        address = an + static_cast<uint32_t>(static_cast<int8_t>(ext & 0xFF)) +
                  ea_index_value(ext, m68k_regs.d[x], m68k_regs.a[x]);
        break;
    }
    default:
        // Register field 0 is the short absolute form, whose word is sign-extended: $CD26 becomes
        // $FFFFCD26. The long form joins two words, high word first.
        address = r == 0 ? static_cast<uint32_t>(static_cast<int16_t>(insn.words[1]))
                         : static_cast<uint32_t>(insn.words[1]) << 16 | insn.words[2];
        break;
    }
    if (sz == 0)
        m68k_read8(address);
    else if (sz == 1)
        m68k_read16(address);
    else
        m68k_read32(address);
}

void seed_registers()
{
    // Each register gets its own value, D0 $01020304 and D1 $02040608, with four different bytes,
    // so a wrong register or a wrong operand width tends to show in the comparison.
    for (int i = 0; i < 8; ++i)
        m68k_regs.d[i] = 0x01020304u * static_cast<uint32_t>(i + 1);
    // A7 is left out because the stack is set up separately.
    for (int i = 0; i < 7; ++i)
        m68k_regs.a[i] = 0x00F0F000u + 0x10u * static_cast<uint32_t>(i);
    // $2700 is supervisor mode with the interrupt mask at 7 and the condition codes clear.
    m68k_regs.sr = 0x2700;
}

template <class T>
std::string first_differences(const char* what, const T* a, const T* b, size_t n, int digits, uint32_t base = 0,
                              size_t limit = 8)
{
    std::string out;
    size_t shown = 0, count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        ++count;
        if (shown++ < limit)
            out += std::string("  ") + what + " " + hex(base + static_cast<uint32_t>(i), base ? 6 : 4) + ": translated " +
                   hex(static_cast<uint32_t>(a[i]), digits) + ", reference " + hex(static_cast<uint32_t>(b[i]), digits) +
                   "\n";
    }
    if (count > shown)
        out += "  ... " + std::to_string(count - shown) + " more " + what + " differences\n";
    return out;
}

} // namespace

// What one run leaves behind, held by value so that it outlives the bench and the global state it
// was read from.
struct DiffHarness::Outcome {
    bool finished = false;
    std::string failure;
    M68kRegisterFile regs{};
    std::vector<Access> log;
    std::vector<uint8_t> ram, vram, z80;
    std::vector<uint16_t> cram, vsram;
    std::vector<uint8_t> vdp_regs;
    std::vector<std::pair<uint32_t, int>> stand_ins;
    std::vector<std::string> continued;

    void capture(const GuestBench& bench, const std::vector<Access>& accesses)
    {
        regs = m68k_regs;
        log = accesses;
        ram.assign(work_ram, work_ram + WORK_RAM_SIZE);
        vram.assign(machine.vdp.vram, machine.vdp.vram + sizeof machine.vdp.vram);
        // These loops append, unlike the assign() calls above, so capture() is to be called once
        // for each Outcome.
        for (unsigned i = 0; i < 64; ++i)
            cram.push_back(bench.cram(i));
        for (unsigned i = 0; i < 40; ++i)
            vsram.push_back(bench.vsram(i));
        for (unsigned r = 0; r < 24; ++r)
            vdp_regs.push_back(bench.vdp_reg(r));
        for (uint32_t a = 0; a < 0x2000; ++a)
            z80.push_back(bench.z80_ram(a));
        stand_ins = bench.stand_in_calls();
        continued = bench.continued();
    }
};

DiffHarness::DiffHarness(std::vector<ReferencePiece> pieces, std::vector<RegistrationFn> translated,
                         std::string prelude)
    : translated_(std::move(translated))
{
    if (!available()) {
        error_ = "m68k-linux-gnu binutils not installed";
        return;
    }
    for (const ReferencePiece& p : pieces) {
        std::vector<uint8_t> bytes;
        // The first piece that fails ends the construction with error_ set and the later pieces
        // left out. compare() reports error_ instead of running anything while ready() is false.
        if (!assemble_piece(p, prelude, &bytes, &error_))
            return;
        code_.emplace_back(p.at, std::move(bytes));
    }
}

bool DiffHarness::available() { return m68k_assembler_available(); }

bool DiffHarness::inside_reference(uint32_t pc) const
{
    for (const auto& [at, bytes] : code_)
        if (pc >= at && pc < at + bytes.size())
            return true;
    return false;
}

void DiffHarness::set_up(GuestBench& bench, bool translated, const Prepare& prepare) const
{
    EXPECT_TRUE(bench.use(translated ? translated_ : std::vector<RegistrationFn>{}));
    // Both sides get the assembled bytes in ROM, so a translated routine that reads data from
    // within a piece sees what the reference sees.
    for (const auto& [at, bytes] : code_)
        EXPECT_TRUE(bench.rom().bytes(at, bytes)) << bench.rom().last_error();
    // The registers are seeded before the two preparations, so that these can override them; the
    // one for a single test comes last and has the final say.
    seed_registers();
    if (common_)
        common_(bench);
    if (prepare)
        prepare(bench);
    bench.set_call_budget(budget_);
}

// The reference program in the interpreter as the bench's call runs a translated routine: a
// return address pushed, every instruction charged the kit's time after its effect, a JSR or
// BSR charged after its callee returns, stand-ins run as the translated side runs them.
bool DiffHarness::run_reference(GuestBench& bench, uint32_t routine, bool interrupt, std::string* failure) const
{
    // A JSR or BSR whose time has not been charged yet.
    struct Pending {
        uint32_t a7; // A7 just after the push of the return address
        int cycles;
    };
    std::vector<Pending> pending;
    if (interrupt)
        m68k_regs.a[7] = GAME_STACK_TOP;
    else
        m68k_push_address(RETURN_ADDRESS);
    const uint32_t slot = m68k_regs.a[7];
    m68k_regs.pc = routine & 0xFFFFFF;
    const uint32_t start = run_cycles;
    AccessLog& log = bench.log();
    // Recording starts after the return address is pushed, so that push is not in the reference's
    // log.
    log.begin();
    // A callee has returned once A7 rises above the value recorded at its call. A JSR with A7 at
    // $FFFF00 records $FFFEFC, and the RTS brings A7 back to $FFFF00, which releases the charge.
    // The loop settles several calls at once when a routine discards its caller's return address.
    auto settle = [&] {
        while (!pending.empty() && m68k_regs.a[7] > pending.back().a7) {
            m68k_charge(static_cast<uint32_t>(pending.back().cycles));
            pending.pop_back();
        }
    };
    bool ok = true;
    for (;;) {
        const uint32_t pc = m68k_regs.pc & 0xFFFFFF;
        // Reaching the address is not enough: A7 must also stand just above the slot of the return
        // address, so a run with an unbalanced stack is not taken for finished.
        if (!interrupt && pc == RETURN_ADDRESS && m68k_regs.a[7] == slot + 4)
            break;
        bool skipped = false;
        for (const auto& [from, to] : skips_)
            if (pc == from) {
                m68k_regs.pc = to;
                skipped = true;
            }
        if (skipped)
            continue;
        // The unsigned difference stays right if the counter wraps. Calls still pending are not
        // included in it.
        if (run_cycles - start > budget_) {
            *failure = "the reference ran past its budget of " + std::to_string(budget_) + " cycles at " + hex(pc);
            ok = false;
            break;
        }
        if (dispatch_lookup(pc)) {
            // A stand-in: run as the translated side runs it, then back to the address on the
            // stack as its RTS (or the end of its chain) goes.
            uint32_t saved_drop = stack_drop_bytes;
            stack_drop_bytes = 0;
            call_68k_address(pc);
            stack_drop_bytes = saved_drop;
            *return_request = 0;
            m68k_regs.pc = m68k_peek32(m68k_regs.a[7]) & 0xFFFFFF;
            m68k_regs.a[7] += 4;
            settle();
            continue;
        }
        if (!inside_reference(pc)) {
            *failure = "the reference left its code for " + hex(pc);
            ok = false;
            break;
        }
        DecodedInsn insn;
        interp_decode(pc, &insn);
        // The kit's time is worked out after execution but from the registers as they were before
        // it, hence the copy.
        const M68kRegisterFile before = m68k_regs;
        const size_t mark = log.size();
        uint32_t next = 0;
        clear_reads_first(insn);
        if (interp_execute(insn, &next) != INTERP_OK) {
            *failure = "the interpreter refused opcode " + hex(insn.words[0], 4) + " at " + hex(pc);
            ok = false;
            break;
        }
        // The last word read since the mark, or zero if the instruction read none. The mark is set
        // before clear_reads_first(), so the read made for a CLR is included.
        uint16_t source_word = 0;
        for (size_t i = mark; i < log.size(); ++i)
            if (log[i].kind == ACCESS_R16)
                source_word = static_cast<uint16_t>(log[i].value);
        int cycles = kit_cycles(insn, before, source_word);
        // An instruction without a known time ends the run, since any guess would shift the cycle
        // column of the later accesses.
        if (cycles < 0) {
            *failure = "the kit has no time for opcode " + hex(insn.words[0], 4) + " at " + hex(pc);
            ok = false;
            break;
        }
        m68k_regs.pc = next & 0xFFFFFF;
        // By now the call has pushed its return address, so A7 is the value that settle() compares
        // with. The cost is held back, and accesses inside the callee are logged without it.
        if (insn.kind == K_JSR || insn.kind == K_BSR) {
            pending.push_back({m68k_regs.a[7], cycles});
        } else {
            m68k_charge(static_cast<uint32_t>(cycles));
            settle();
        }
        // An interrupt run has no return address to wait for and ends after its first RTE has been
        // executed and charged.
        if (interrupt && insn.kind == K_RTE)
            break;
    }
    log.end();
    return ok;
}

::testing::AssertionResult DiffHarness::agrees(uint32_t routine, const Prepare& prepare) const
{
    return compare(routine, prepare, false);
}

::testing::AssertionResult DiffHarness::agrees_interrupt(uint32_t routine, const Prepare& prepare) const
{
    return compare(routine, prepare, true);
}

::testing::AssertionResult DiffHarness::compare(uint32_t routine, const Prepare& prepare, bool interrupt) const
{
    if (!ready())
        return ::testing::AssertionFailure() << error_;
    // Each run has its own block, so the reference's bench is destroyed before the translated
    // side's is built.
    Outcome ref, nat;
    {
        GuestBench bench;
        set_up(bench, false, prepare);
        ref.finished = run_reference(bench, routine, interrupt, &ref.failure);
        ref.capture(bench, bench.log().entries());
    }
    {
        GuestBench bench;
        set_up(bench, true, prepare);
        nat.finished = interrupt ? bench.call_interrupt(routine) : bench.call(routine);
        if (!nat.finished)
            nat.failure = "the translated routine ran away or left the stack unbalanced";
        nat.capture(bench, bench.log().entries());
    }
    // Stored before the comparison, so the log is kept whether or not the sides agree.
    last_reference_log_ = ref.log;

    std::string d;
    if (!ref.finished)
        d += "  " + ref.failure + "\n";
    if (!nat.finished)
        d += "  " + nat.failure + "\n";
    // The access logs: the first difference with the accesses around it.
    size_t n = std::min(ref.log.size(), nat.log.size());
    // If one log is the beginning of the other, first stays at the shorter length and the size
    // test below reports the difference. Entries compare with their cycles, so a timing error
    // shows up even where addresses and values agree.
    size_t first = n;
    for (size_t i = 0; i < n; ++i)
        if (!(ref.log[i] == nat.log[i])) {
            first = i;
            break;
        }
    if (first < n || ref.log.size() != nat.log.size()) {
        d += "  access logs differ (translated " + std::to_string(nat.log.size()) + " accesses, reference " +
             std::to_string(ref.log.size()) + ") from access " + std::to_string(first) + ":\n";
        // Shows up to three accesses before the difference and four from it on: a difference at 10
        // prints 7 to 13, one at 2 starts from 0. A dash stands for the side whose log has ended.
        size_t from = first > 3 ? first - 3 : 0;
        for (size_t i = from; i < first + 4 && i < std::max(ref.log.size(), nat.log.size()); ++i) {
            std::string t = i < nat.log.size() ? describe(nat.log[i]) : "-";
            std::string r = i < ref.log.size() ? describe(ref.log[i]) : "-";
            d += "    [" + std::to_string(i) + "] translated " + t + (i == first ? "   <-> " : "       ") +
                 "reference " + r + "\n";
        }
    }
    for (int i = 0; i < 16; ++i) {
        uint32_t t = i < 8 ? nat.regs.d[i] : nat.regs.a[i - 8];
        uint32_t r = i < 8 ? ref.regs.d[i] : ref.regs.a[i - 8];
        if (t != r)
            d += std::string("  ") + (i < 8 ? "D" : "A") + std::to_string(i & 7) + ": translated " + hex(t, 8) +
                 ", reference " + hex(r, 8) + "\n";
    }
    if (nat.regs.sr != ref.regs.sr)
        d += "  SR: translated " + hex(nat.regs.sr, 4) + ", reference " + hex(ref.regs.sr, 4) + "\n";
    // The base turns an index into a guest address, $0024 into $FF0024. The calls below leave it
    // at zero and print the bare index in four digits.
    d += first_differences("RAM", nat.ram.data(), ref.ram.data(), nat.ram.size(), 2, 0xFF0000);
    d += first_differences("VRAM", nat.vram.data(), ref.vram.data(), nat.vram.size(), 2);
    d += first_differences("CRAM", nat.cram.data(), ref.cram.data(), nat.cram.size(), 4);
    d += first_differences("VSRAM", nat.vsram.data(), ref.vsram.data(), nat.vsram.size(), 4);
    d += first_differences("VDP register", nat.vdp_regs.data(), ref.vdp_regs.data(), nat.vdp_regs.size(), 2);
    d += first_differences("Z80 RAM", nat.z80.data(), ref.z80.data(), nat.z80.size(), 2);
    if (nat.stand_ins != ref.stand_ins) {
        d += "  stand-in calls differ:";
        for (const auto& [a, c] : nat.stand_ins)
            d.append(" ").append(hex(a)).append("x").append(std::to_string(c));
        d += " (translated) /";
        for (const auto& [a, c] : ref.stand_ins)
            d.append(" ").append(hex(a)).append("x").append(std::to_string(c));
        d += " (reference)\n";
    }
    if (nat.continued != ref.continued)
        d += "  continuations differ\n";
    // Success means that no text was gathered. A run that did not finish has added its failure
    // above, so it cannot pass even if the states match.
    if (d.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "translated " << hex(routine & 0xFFFFFF) << " and its reference differ:\n"
                                         << d;
}
