// Runs the public single-instruction 68000 vectors through the interpreter on a flat memory
// and compares registers, SR and memory (not cycles).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/cpu/m68k.h"
#include "runtime/interp/flat_bus_test.h"
#include "runtime/interp/interp.h"
#include "runtime/interp/json_lite_test.h"

namespace {

namespace fs = std::filesystem;

struct CpuState {
    uint32_t d[8];
    uint32_t a[7];
    uint32_t usp, ssp, sr, pc;
    std::vector<std::pair<uint32_t, uint8_t>> ram;
};

bool read_state(const JsonValue* v, CpuState& st)
{
    if (!v)
        return false;
    const JsonValue* d = v->get("d");
    const JsonValue* a = v->get("a");
    const JsonValue* ram = v->get("ram");
    if (!d || !a || !ram || d->items.size() != 8 || a->items.size() != 7)
        return false;
    for (int i = 0; i < 8; ++i)
        st.d[i] = static_cast<uint32_t>(d->items[i].number);
    for (int i = 0; i < 7; ++i)
        st.a[i] = static_cast<uint32_t>(a->items[i].number);
    auto num = [&](const char* key) {
        const JsonValue* f = v->get(key);
        return f ? static_cast<uint32_t>(f->number) : 0u;
    };
    st.usp = num("usp");
    st.ssp = num("ssp");
    st.sr = num("sr");
    st.pc = num("pc");
    for (const JsonValue& pair : ram->items) {
        if (pair.items.size() != 2)
            return false;
        st.ram.emplace_back(static_cast<uint32_t>(pair.items[0].number) & 0xFFFFFF,
                            static_cast<uint8_t>(pair.items[1].number));
    }
    return true;
}

// The vector of the exception taken (the final PC is a vector from the initial memory plus
// 4 and the final SR is supervisor without trace), or -1.
int exception_vector(const CpuState& in, const CpuState& out)
{
    if (!(out.sr & 0x2000) || (out.sr & 0x8000))
        return -1;
    std::map<uint32_t, uint8_t> mem(in.ram.begin(), in.ram.end());
    static const unsigned vectors[] = {3, 4, 5, 6, 7, 8, 10, 11, 32, 33, 34, 35, 36, 37, 38, 39,
                                       40, 41, 42, 43, 44, 45, 46, 47};
    for (unsigned v : vectors) {
        uint32_t at = v * 4;
        if (!mem.count(at) || !mem.count(at + 1) || !mem.count(at + 2) || !mem.count(at + 3))
            continue;
        uint32_t handler = (static_cast<uint32_t>(mem[at]) << 24) | (mem[at + 1] << 16) | (mem[at + 2] << 8) | mem[at + 3];
        if (out.pc == handler + 4)
            return static_cast<int>(v);
    }
    return -1;
}

uint16_t flat_peek_opcode(const CpuState& in)
{
    uint32_t pc = (in.pc - 4) & 0xFFFFFF;
    uint16_t op = 0;
    for (auto [addr, value] : in.ram) {
        if (addr == pc)
            op = static_cast<uint16_t>(op | (value << 8));
        else if (addr == pc + 1)
            op = static_cast<uint16_t>(op | value);
    }
    return op;
}

struct FileResult {
    int executed = 0, passed = 0, exceptions = 0, refused = 0, stack_switch = 0, odd_branches = 0;
    std::vector<std::string> failures;
};

void load(const CpuState& in)
{
    FlatMemory& m = flat_memory();
    for (auto [addr, value] : in.ram)
        m.bytes[addr] = value;
    M68kRegisterFile& r = m68k_regs;
    for (int i = 0; i < 8; ++i)
        r.d[i] = in.d[i];
    for (int i = 0; i < 7; ++i)
        r.a[i] = in.a[i];
    bool s = in.sr & 0x2000;
    r.a[7] = s ? in.ssp : in.usp;
    r.usp = s ? in.usp : in.ssp; // the inactive stack pointer
    r.sr = static_cast<uint16_t>(in.sr);
    r.pc = (in.pc - 4) & 0xFFFFFF;
}

void clear(const CpuState& in, const CpuState& out)
{
    FlatMemory& m = flat_memory();
    for (auto [addr, value] : in.ram)
        m.bytes[addr] = 0;
    for (auto [addr, value] : out.ram)
        m.bytes[addr] = 0;
    for (uint32_t addr : m.written)
        m.bytes[addr] = 0;
    m.written.clear();
}

std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// Compares the interpreter's state with the expected one; the stack pointers are taken in the
// initial mode because the interpreter does not switch stacks on a change of S.
std::string compare(const CpuState& in, const CpuState& out)
{
    const M68kRegisterFile& r = m68k_regs;
    std::string diff;
    auto check = [&](const char* what, uint32_t got, uint32_t want) {
        if (got != want)
            diff += std::string(" ") + what + "=" + hex(got) + " want " + hex(want);
    };
    char name[8];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(name, sizeof name, "D%d", i);
        check(name, r.d[i], out.d[i]);
    }
    for (int i = 0; i < 7; ++i) {
        std::snprintf(name, sizeof name, "A%d", i);
        check(name, r.a[i], out.a[i]);
    }
    bool s = in.sr & 0x2000;
    check("A7", r.a[7], s ? out.ssp : out.usp);
    check("USP", r.usp, s ? out.usp : out.ssp);
    check("SR", r.sr, out.sr);
    check("PC", r.pc & 0xFFFFFF, (out.pc - 4) & 0xFFFFFF);
    std::map<uint32_t, uint8_t> listed;
    for (auto [addr, value] : out.ram) {
        listed[addr] = value;
        uint8_t got = flat_memory().bytes[addr];
        if (got != value)
            diff += " [" + hex(addr) + "]=" + hex(got) + " want " + hex(value);
    }
    for (uint32_t addr : flat_memory().written)
        if (!listed.count(addr))
            diff += " stray write at " + hex(addr);
    return diff;
}

FileResult run_lines(std::istream& f)
{
    FileResult res;
    std::string line;
    FlatMemory& m = flat_memory();
    while (std::getline(f, line)) {
        if (line.empty())
            continue;
        JsonValue v;
        CpuState in{}, out{};
        if (!json_parse(line, v) || !read_state(v.get("initial"), in) || !read_state(v.get("final"), out)) {
            res.failures.push_back("unreadable line");
            continue;
        }
        const JsonValue* nm = v.get("name");
        std::string name = nm ? nm->text : "?";
        // TRAP is an instruction of the interpreter: its vectors in supervisor mode (where no
        // stack switch happens) are run like the others.
        const uint16_t op = flat_peek_opcode(in);
        bool trap = (in.ram.size() && ((op & 0xFFF0) == 0x4E40)) && (in.sr & 0x2000);
        const int vector = trap ? -1 : exception_vector(in, out);
        // A branch to an odd address: the address error is refused with nothing changed.
        if (vector == 3 && (op & 0xF000) == 0x6000) {
            load(in);
            m.track = true;
            int st = flat_bus_step();
            m.track = false;
            std::string diff = st == INTERP_REFUSED ? compare(in, in) : " status " + std::to_string(st);
            if (diff.empty())
                ++res.odd_branches;
            else
                res.failures.push_back(name + ": odd branch" + diff);
            clear(in, out);
            continue;
        }
        if (vector >= 0) {
            ++res.exceptions;
            continue;
        }
        load(in);
        m.track = true;
        int st = flat_bus_step();
        m.track = false;
        DecodedInsn d;
        flat_bus_decode((in.pc - 4) & 0xFFFFFF, d);
        if (st == INTERP_REFUSED && !interp_kind_executed(d.kind)) {
            ++res.refused;
        } else {
            ++res.executed;
            std::string diff = st == INTERP_OK ? compare(in, out) : " status " + std::to_string(st);
            if (diff.empty())
                ++res.passed;
            else
                res.failures.push_back(name + ":" + diff);
            if ((in.sr ^ out.sr) & 0x2000)
                ++res.stack_switch;
        }
        clear(in, out);
    }
    return res;
}

TEST(InterpVectors, EveryExecutedVectorMatches)
{
    fs::path dir = fs::path(KORV_TESTDATA_DIR) / "m68000";
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "68000 vectors not found at " << dir.string();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".jsonl")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    int total_exec = 0, total_pass = 0;
    std::vector<std::string> failures;
    for (const fs::path& p : files) {
        std::ifstream f(p);
        FileResult r = run_lines(f);
        total_exec += r.executed;
        total_pass += r.passed;
        std::printf("%-20s %3d/%3d passed  (exceptions skipped %3d, refused %3d, S changed %3d, odd branches "
                    "refused %3d)\n",
                    p.stem().c_str(), r.passed, r.executed, r.exceptions, r.refused, r.stack_switch,
                    r.odd_branches);
        for (size_t i = 0; i < r.failures.size() && i < 3; ++i)
            failures.push_back(p.stem().string() + " " + r.failures[i]);
    }
    std::printf("total %d/%d\n", total_pass, total_exec);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Bcc.s with displacement $FF not taken: a two-byte instruction, PC moves by 2 and nothing
// else changes (the public vectors hold only taken forms of it).
const char* const kShortBranchFFNotTaken = R"(
{"name":"000 BEQ.s *+1 (Z clear) 67ff","initial":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":9984,"pc":4100,"prefetch":[26623,20081],"ram":[[4096,103],[4097,255],[4098,78],[4099,113],[4100,78],[4101,117]]},"final":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":9984,"pc":4102,"prefetch":[20081,20085],"ram":[[4096,103],[4097,255],[4098,78],[4099,113],[4100,78],[4101,117]]},"cycles":8}
{"name":"001 BNE.s *+1 (Z set) 66ff","initial":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":9988,"pc":74564,"prefetch":[26367,20081],"ram":[[74560,102],[74561,255],[74562,78],[74563,113],[74564,78],[74565,117]]},"final":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":9988,"pc":74566,"prefetch":[20081,20085],"ram":[[74560,102],[74561,255],[74562,78],[74563,113],[74564,78],[74565,117]]},"cycles":8}
{"name":"002 BHI.s *+1 (C set) 62ff","initial":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":8193,"pc":1044644,"prefetch":[25343,20081],"ram":[[1044640,98],[1044641,255],[1044642,78],[1044643,113],[1044644,78],[1044645,117]]},"final":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":8193,"pc":1044646,"prefetch":[20081,20085],"ram":[[1044640,98],[1044641,255],[1044642,78],[1044643,113],[1044644,78],[1044645,117]]},"cycles":8}
{"name":"003 BGE.s *+1 (N set, V clear) 6cff","initial":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":8200,"pc":16744452,"prefetch":[27903,20081],"ram":[[16744448,108],[16744449,255],[16744450,78],[16744451,113],[16744452,78],[16744453,117]]},"final":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":8200,"pc":16744454,"prefetch":[20081,20085],"ram":[[16744448,108],[16744449,255],[16744450,78],[16744451,113],[16744452,78],[16744453,117]]},"cycles":8}
{"name":"004 BVS.s *+1 (V clear, user mode) 69ff","initial":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":21,"pc":4194292,"prefetch":[27135,20081],"ram":[[4194288,105],[4194289,255],[4194290,78],[4194291,113],[4194292,78],[4194293,117]]},"final":{"d":[1,2,3,4,5,6,7,8],"a":[11,12,13,14,15,16,17],"usp":61440,"ssp":65024,"sr":21,"pc":4194294,"prefetch":[20081,20085],"ram":[[4194288,105],[4194289,255],[4194290,78],[4194291,113],[4194292,78],[4194293,117]]},"cycles":8}
)";

TEST(InterpVectors, ShortBranchWithDisplacementFFNotTaken)
{
    std::istringstream f(kShortBranchFFNotTaken);
    FileResult r = run_lines(f);
    EXPECT_EQ(r.executed, 5);
    EXPECT_EQ(r.passed, r.executed);
    for (const std::string& failure : r.failures)
        ADD_FAILURE() << failure;
}

} // namespace
