// The Z80 core against z80ex as a reference: both run the same instruction streams from the
// same state over the same memory, and must agree on every register, every T-state count and
// every memory and port access (in order, with its value).
#include "runtime/bus/z80_core.h"

#include <gtest/gtest.h>

#include <z80ex/z80ex.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Access {
    char kind; // r w i o
    uint16_t address;
    uint8_t value;
    bool operator==(const Access& o) const { return kind == o.kind && address == o.address && value == o.value; }
};

// A flat 64 KB memory and a port space whose reads give a value made from the port and the
// number of reads so far (the same on both sides while their accesses agree).
struct Side {
    uint8_t mem[0x10000];
    std::vector<Access> log;
    unsigned port_reads = 0;
    uint8_t read(uint16_t a)
    {
        log.push_back({'r', a, mem[a]});
        return mem[a];
    }
    void write(uint16_t a, uint8_t v)
    {
        log.push_back({'w', a, v});
        mem[a] = v;
    }
    uint8_t in(uint16_t port)
    {
        const uint8_t v = static_cast<uint8_t>((port * 7 + (port >> 8) * 13 + port_reads++ * 29) ^ 0x5A);
        log.push_back({'i', port, v});
        return v;
    }
    void out(uint16_t port, uint8_t v) { log.push_back({'o', port, v}); }
};

struct Regs {
    uint16_t af, bc, de, hl, af2, bc2, de2, hl2, ix, iy, pc, sp;
    uint8_t i, r, r7, im, iff1, iff2, halted, ei_delay;
    bool operator==(const Regs& o) const { return std::memcmp(this, &o, sizeof(Regs)) == 0; }
};

std::string describe(const Regs& s)
{
    char b[256];
    std::snprintf(b, sizeof b,
                  "AF=%04X BC=%04X DE=%04X HL=%04X AF'=%04X BC'=%04X DE'=%04X HL'=%04X IX=%04X IY=%04X PC=%04X SP=%04X "
                  "I=%02X R=%02X R7=%02X IM=%d IFF=%d%d halt=%d ei=%d",
                  s.af, s.bc, s.de, s.hl, s.af2, s.bc2, s.de2, s.hl2, s.ix, s.iy, s.pc, s.sp, s.i, s.r, s.r7, s.im,
                  s.iff1, s.iff2, s.halted, s.ei_delay);
    return b;
}

std::string describe(const std::vector<Access>& log)
{
    std::string s;
    char b[32];
    for (const Access& a : log) {
        std::snprintf(b, sizeof b, " %c%04X=%02X", a.kind, a.address, a.value);
        s += b;
    }
    return s;
}

// ---- the reference ----

Regs regs_of(Z80EX_CONTEXT* cpu)
{
    Regs s{};
    const std::pair<Z80_REG_T, uint16_t*> words[] = {
        {regAF, &s.af},   {regBC, &s.bc},   {regDE, &s.de},   {regHL, &s.hl}, {regAF_, &s.af2}, {regBC_, &s.bc2},
        {regDE_, &s.de2}, {regHL_, &s.hl2}, {regIX, &s.ix},   {regIY, &s.iy}, {regPC, &s.pc},   {regSP, &s.sp}};
    for (const auto& [reg, field] : words)
        *field = z80ex_get_reg(cpu, reg);
    const std::pair<Z80_REG_T, uint8_t*> bytes[] = {{regI, &s.i},   {regR, &s.r},       {regR7, &s.r7},
                                                    {regIM, &s.im}, {regIFF1, &s.iff1}, {regIFF2, &s.iff2}};
    for (const auto& [reg, field] : bytes)
        *field = static_cast<uint8_t>(z80ex_get_reg(cpu, reg));
    s.halted = z80ex_doing_halt(cpu) ? 1 : 0;
    s.ei_delay = (s.iff1 && !z80ex_int_possible(cpu)) ? 1 : 0;
    return s;
}
Regs regs_of(const Z80Core& core)
{
    Regs s{};
    z80_core_store_registers(core, s);
    s.im = core.im;
    s.iff1 = core.iff1;
    s.iff2 = core.iff2;
    s.halted = core.halted;
    s.ei_delay = static_cast<uint8_t>(core.iff1 && core.ei_delay);
    return s;
}


Z80EX_BYTE ref_read(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* u) { return static_cast<Side*>(u)->read(a); }
void ref_write(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* u) { static_cast<Side*>(u)->write(a, v); }
// The console decodes a port access at (B << 8) | port, as the core reports it.
Z80EX_BYTE ref_in(Z80EX_CONTEXT* c, Z80EX_WORD p, void* u)
{
    return static_cast<Side*>(u)->in(static_cast<uint16_t>((z80ex_get_reg(c, regBC) & 0xFF00) | (p & 0xFF)));
}
void ref_out(Z80EX_CONTEXT* c, Z80EX_WORD p, Z80EX_BYTE v, void* u)
{
    static_cast<Side*>(u)->out(static_cast<uint16_t>((z80ex_get_reg(c, regBC) & 0xFF00) | (p & 0xFF)), v);
}
Z80EX_BYTE ref_int_data(Z80EX_CONTEXT*, void* u) { return *static_cast<uint8_t*>(u); }

// Both sides from a freshly reset reference with these registers.
void load_both(Z80EX_CONTEXT* ref, Z80Core& core, const Regs& s)
{
    z80ex_reset(ref);
    const std::pair<Z80_REG_T, uint16_t> regs[] = {
        {regAF, s.af},   {regBC, s.bc},   {regDE, s.de},   {regHL, s.hl},     {regAF_, s.af2},  {regBC_, s.bc2},
        {regDE_, s.de2}, {regHL_, s.hl2}, {regIX, s.ix},   {regIY, s.iy},     {regPC, s.pc},    {regSP, s.sp},
        {regI, s.i},     {regR, s.r},     {regR7, s.r7},   {regIM, s.im},     {regIFF1, s.iff1}, {regIFF2, s.iff2}};
    for (const auto& [reg, v] : regs)
        z80ex_set_reg(ref, reg, v);
    z80_core_load_registers(core, s);
    core.im = s.im;
    core.iff1 = s.iff1;
    core.iff2 = s.iff2;
    core.halted = 0;
    core.ei_delay = 0;
    core.pv_on_int = 0;
    // The address latch goes on as it was: a reset leaves it.
}

uint8_t core_read(void* u, uint16_t a) { return static_cast<Side*>(u)->read(a); }
void core_write(void* u, uint16_t a, uint8_t v) { static_cast<Side*>(u)->write(a, v); }
uint8_t core_in(void* u, uint16_t p) { return static_cast<Side*>(u)->in(p); }
void core_out(void* u, uint16_t p, uint8_t v) { static_cast<Side*>(u)->out(p, v); }

struct Pair {
    Side ref_side, core_side;
    Z80EX_CONTEXT* ref;
    Z80Core core{};
    uint8_t int_data = 0xFF;

    Pair()
    {
        ref = z80ex_create(ref_read, &ref_side, ref_write, &ref_side, ref_in, &ref_side, ref_out, &ref_side, ref_int_data,
                           &int_data);
        core.bus = {nullptr, 0, core_read, core_write, core_in, core_out, &core_side};
    }
    ~Pair() { z80ex_destroy(ref); }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    // Random memory on both sides; a case leaves the two alike while they agree.
    explicit Pair(std::mt19937& rng) : Pair()
    {
        for (auto& b : ref_side.mem)
            b = static_cast<uint8_t>(rng());
        std::memcpy(core_side.mem, ref_side.mem, sizeof ref_side.mem);
    }
    void place(uint16_t at, const std::vector<uint8_t>& code)
    {
        for (size_t k = 0; k < code.size(); ++k)
            ref_side.mem[(at + k) & 0xFFFF] = core_side.mem[(at + k) & 0xFFFF] = code[k];
    }
    void set(const Regs& s) { load_both(ref, core, s); }
    Regs ref_regs() const { return regs_of(ref); }
    Regs core_regs() const { return regs_of(core); }

    // One whole instruction on each side (then an interrupt if `irq`); false on the first
    // difference, with `what` telling it.
    bool step(bool irq, std::string& what)
    {
        ref_side.log.clear();
        core_side.log.clear();
        int rt = 0;
        do
            rt += z80ex_step(ref);
        while (z80ex_last_op_type(ref) != 0);
        int ct = z80_core_step(core);
        if (!compare("step", rt, ct, what))
            return false;
        if (!irq)
            return true;
        ref_side.log.clear();
        core_side.log.clear();
        return compare("interrupt", z80ex_int(ref), z80_core_int(core, int_data), what);
    }
    bool compare(const char* phase, int rt, int ct, std::string& what) const
    {
        const Regs r = ref_regs(), c = core_regs();
        if (rt == ct && r == c && ref_side.log == core_side.log)
            return true;
        what = std::string(phase) + ": T " + std::to_string(rt) + " / " + std::to_string(ct) + "\n ref  " + describe(r) +
               "\n core " + describe(c) + "\n ref  accesses" + describe(ref_side.log) + "\n core accesses" +
               describe(core_side.log);
        return false;
    }
};

std::string hex_bytes(const std::vector<uint8_t>& v)
{
    std::string s;
    char b[4];
    for (uint8_t x : v) {
        std::snprintf(b, sizeof b, "%02X ", x);
        s += b;
    }
    return s;
}

Regs random_regs(std::mt19937& rng)
{
    auto w = [&] { return static_cast<uint16_t>(rng()); };
    Regs s{};
    s.af = w();
    s.bc = w();
    s.de = w();
    s.hl = w();
    s.af2 = w();
    s.bc2 = w();
    s.de2 = w();
    s.hl2 = w();
    s.ix = w();
    s.iy = w();
    s.pc = w();
    s.sp = w();
    s.i = static_cast<uint8_t>(rng());
    s.r = static_cast<uint8_t>(rng());
    s.r7 = static_cast<uint8_t>(rng() & 0x80);
    s.im = static_cast<uint8_t>(rng() % 3);
    // Apart, as after a non-maskable interrupt: RETN and LD A,I show IFF2.
    s.iff1 = static_cast<uint8_t>(rng() & 1);
    s.iff2 = static_cast<uint8_t>(rng() & 1);
    return s;
}

// Every opcode of every table, each from random states over random memory; the first
// difference ends the test (the two memories may differ after it).
TEST(Z80CoreAgainstReference, EveryOpcodeOfEveryTable)
{
    std::mt19937 rng(1234);
    Pair p(rng);
    const std::vector<std::vector<uint8_t>> prefixes = {{}, {0xCB}, {0xED}, {0xDD}, {0xFD}, {0xDD, 0xCB, 0x05},
                                                        {0xFD, 0xCB, 0xF3}};
    for (const auto& prefix : prefixes) {
        for (int op = 0; op < 256; ++op) {
            std::vector<uint8_t> code = prefix;
            code.push_back(static_cast<uint8_t>(op));
            for (int round = 0; round < 24; ++round) {
                const Regs s = random_regs(rng);
                p.place(s.pc, code);
                p.set(s);
                std::string what;
                p.step(false, what);
                ASSERT_TRUE(what.empty()) << "code " << hex_bytes(code) << "\n" << what;
            }
        }
    }
}

// The address latch is seen only in the flags BIT n,(HL) leaves in bits 5 and 3: every
// opcode, then a BIT n,(HL) at wherever it went.
TEST(Z80CoreAgainstReference, AddressLatchAfterEveryOpcode)
{
    std::mt19937 rng(99);
    Pair p(rng);
    const std::vector<std::vector<uint8_t>> prefixes = {{}, {0xED}, {0xDD}, {0xFD}, {0xDD, 0xCB, 0x81}, {0xCB}};
    for (const auto& prefix : prefixes) {
        for (int op = 0; op < 256; ++op) {
            for (int round = 0; round < 8; ++round) {
                std::vector<uint8_t> code = prefix;
                code.push_back(static_cast<uint8_t>(op));
                Regs s = random_regs(rng);
                s.iff1 = s.iff2 = 0;
                p.place(s.pc, code);
                p.set(s);
                std::string what;
                if (p.step(false, what)) {
                    const Regs after = p.core_regs();
                    if (after.halted)
                        continue;
                    p.place(after.pc, {0xCB, static_cast<uint8_t>(0x46 | (rng() & 7) << 3)});
                    p.step(false, what);
                }
                ASSERT_TRUE(what.empty()) << "code " << hex_bytes(code) << "then BIT n,(HL)\n" << what;
            }
        }
    }
}

// Long runs through random memory from random states, interrupts asserted at random
// instruction boundaries (in every mode, with the bus byte random for IM 2).
TEST(Z80CoreAgainstReference, RandomStreamsWithInterrupts)
{
    std::mt19937 rng(4321);
    Pair p(rng);
    for (int run = 0; run < 3000; ++run) {
        Regs s = random_regs(rng);
        p.set(s);
        std::string what;
        for (int n = 0; n < 300 && what.empty(); ++n) {
            // IM 0 runs the bus byte: the console's reads $FF, and the core takes RSTs only.
            p.int_data = static_cast<uint8_t>(p.core.im == 0 ? 0xC7 | (rng() & 0x38) : rng());
            p.step(rng() % 5 == 0, what);
        }
        ASSERT_TRUE(what.empty()) << "run " << run << "\n" << what;
    }
}

// Hand-picked sequences: each runs from the given registers, the interrupt asserted after
// the listed instructions (1-based), and is compared after every instruction.
TEST(Z80CoreAgainstReference, HandPickedSequences)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint8_t im, iff, i, int_data;
        uint16_t bc, hl, de;
        int steps;
        std::vector<int> irq_after;
    };
    const Case cases[] = {
        {"EI delay: no interrupt right after EI", {0xFB, 0x00, 0x00, 0x00}, 1, 0, 0, 0xFF, 0, 0, 0, 3, {1, 2}},
        {"EI EI EI keeps it off", {0xFB, 0xFB, 0xFB, 0x00}, 1, 0, 0, 0xFF, 0, 0, 0, 4, {1, 2, 3, 4}},
        {"DI then interrupt", {0xF3, 0x00}, 1, 1, 0, 0xFF, 0, 0, 0, 2, {1, 2}},
        {"HALT in IM 0", {0x76}, 0, 1, 0, 0xFF, 0, 0, 0, 6, {5}},
        {"HALT in IM 1", {0x76}, 1, 1, 0, 0xFF, 0, 0, 0, 6, {4}},
        {"HALT in IM 2", {0x76}, 2, 1, 0x12, 0x34, 0, 0, 0, 6, {3}},
        {"EI HALT", {0xFB, 0x76}, 1, 0, 0, 0xFF, 0, 0, 0, 4, {1, 2, 3}},
        {"halted, interrupts off", {0xF3, 0x76}, 1, 1, 0, 0xFF, 0, 0, 0, 8, {2, 3, 4, 5}},
        {"LD A,I then interrupt", {0xED, 0x57, 0x00}, 1, 1, 0x80, 0xFF, 0, 0, 0, 2, {1}},
        {"LD A,R then interrupt", {0xED, 0x5F, 0x00}, 2, 1, 0x80, 0x10, 0, 0, 0, 2, {1}},
        {"LD A,I, no interrupt", {0xED, 0x57, 0x00}, 1, 1, 0x80, 0xFF, 0, 0, 0, 2, {2}},
        {"RETN and RETI", {0xED, 0x45, 0xED, 0x4D}, 1, 0, 0, 0xFF, 0, 0, 0, 2, {}},
        {"LDIR", {0xED, 0xB0, 0x00}, 1, 1, 0, 0xFF, 5, 0x9000, 0xA000, 7, {2, 3}},
        {"LDDR", {0xED, 0xB8, 0x00}, 1, 0, 0, 0xFF, 4, 0x9000, 0xA000, 5, {}},
        {"CPIR", {0xED, 0xB1, 0x00}, 1, 0, 0, 0xFF, 40, 0x9000, 0, 40, {}},
        {"CPDR", {0xED, 0xB9, 0x00}, 1, 0, 0, 0xFF, 40, 0x9000, 0, 40, {}},
        {"INIR", {0xED, 0xB2, 0x00}, 1, 0, 0, 0xFF, 0x0310, 0x9000, 0, 4, {}},
        {"INDR", {0xED, 0xBA, 0x00}, 1, 0, 0, 0xFF, 0x0310, 0x9000, 0, 4, {}},
        {"OTIR", {0xED, 0xB3, 0x00}, 1, 0, 0, 0xFF, 0x0480, 0x9000, 0, 5, {}},
        {"OTDR", {0xED, 0xBB, 0x00}, 1, 0, 0, 0xFF, 0x0480, 0x9000, 0, 5, {}},
        {"OTIR with B = 0 runs 256 times", {0xED, 0xB3, 0x00}, 1, 0, 0, 0xFF, 0x0000, 0x9000, 0, 257, {}},
        {"LDIR with BC = 1", {0xED, 0xB0, 0x00}, 1, 0, 0, 0xFF, 1, 0x9000, 0xA000, 2, {}},
        {"prefix chains", {0xDD, 0xFD, 0x21, 0x34, 0x12, 0xFD, 0xDD, 0x23, 0xDD, 0xED, 0x44, 0xFD, 0xCB, 0x02, 0x16},
         1, 1, 0, 0xFF, 0, 0, 0, 4, {1, 2, 3, 4}},
        {"prefix on an unindexed instruction", {0xDD, 0x00, 0xFD, 0x3C, 0xDD, 0xEB, 0xDD, 0xD9}, 1, 0, 0, 0xFF, 0, 0, 0, 4,
         {}},
        {"IM 0/1 and IM 2 mirrors", {0xED, 0x4E, 0xED, 0x6E, 0xED, 0x76, 0xED, 0x7E, 0xED, 0x66}, 1, 0, 0, 0xFF, 0, 0, 0,
         5, {}},
        {"undefined ED opcodes", {0xED, 0x00, 0xED, 0x77, 0xED, 0x7F, 0xED, 0xFF, 0xED, 0xA4, 0xED, 0xBF}, 1, 0, 0, 0xFF,
         0, 0, 0, 6, {}},
        {"DAA after additions and subtractions", {0x3E, 0x99, 0xC6, 0x01, 0x27, 0xD6, 0x02, 0x27, 0x3E, 0x0F, 0x27, 0xCE,
                                                  0x9A, 0x27, 0x97, 0x27},
         1, 0, 0, 0xFF, 0, 0, 0, 11, {}},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        Pair p(rng);
        Regs s = random_regs(rng);
        s.pc = 0x4000;
        s.sp = 0x8000;
        s.im = c.im;
        s.iff1 = s.iff2 = c.iff;
        s.i = c.i;
        s.bc = c.bc;
        s.hl = c.hl;
        s.de = c.de;
        p.int_data = c.int_data;
        p.place(s.pc, c.code);
        p.place(static_cast<uint16_t>(c.i << 8 | c.int_data), {0x00, 0x50}); // IM 2 vector: $5000
        p.place(0x0038, {0x00, 0x00});
        p.place(0x5000, {0x00, 0x00});
        p.place(0x9000, {0x11, 0x22, 0x33, 0x44, 0x55});
        p.set(s);
        std::string what;
        for (int n = 1; n <= c.steps && what.empty(); ++n) {
            const bool irq = std::find(c.irq_after.begin(), c.irq_after.end(), n) != c.irq_after.end();
            p.step(irq, what);
        }
        EXPECT_TRUE(what.empty()) << c.name << "\n" << what;
    }
}

// A halted CPU fetches the byte at its PC again every step; the HALT it runs on is the one it
// stopped at even when that byte has changed since.
TEST(Z80CoreAgainstReference, HaltedAcrossAChangedByte)
{
    std::mt19937 rng(5);
    Pair p(rng);
    Regs s = random_regs(rng);
    s.iff1 = s.iff2 = 1;
    s.im = 1;
    p.place(s.pc, {0x76});
    p.set(s);
    std::string what;
    ASSERT_TRUE(p.step(false, what)) << what;
    p.place(s.pc, {0x3C}); // INC A in place of the HALT
    for (int n = 0; n < 3 && what.empty(); ++n)
        p.step(n == 2, what);
    EXPECT_TRUE(what.empty()) << what;
}


// ---- the run loop against the reference driven as the console drives it ----

// 8 KB of RAM mirrored over $0000-$3FFF, read and written by the core directly, and the rest
// of the map through the callbacks, logged with the run's T-state and PC at the instruction's
// start.
struct MappedSide {
    uint8_t ram[0x2000];
    uint8_t high[0xC000];
    struct Seen {
        Access access;
        uint32_t time;
        uint16_t pc;
        bool operator==(const Seen& o) const { return access == o.access && time == o.time && pc == o.pc; }
    };
    std::vector<Seen> log;
    unsigned port_reads = 0;
    uint32_t time = 0; // set by the side's driver
    uint16_t pc = 0;

    uint8_t read(uint16_t a)
    {
        if (a < 0x4000)
            return ram[a & 0x1FFF];
        log.push_back({{'r', a, high[a - 0x4000]}, time, pc});
        return high[a - 0x4000];
    }
    void write(uint16_t a, uint8_t v)
    {
        if (a < 0x4000) {
            ram[a & 0x1FFF] = v;
            return;
        }
        log.push_back({{'w', a, v}, time, pc});
        high[a - 0x4000] = v;
    }
    uint8_t in(uint16_t port)
    {
        const uint8_t v = static_cast<uint8_t>((port * 7 + port_reads++ * 29) ^ 0xA5);
        log.push_back({{'i', port, v}, time, pc});
        return v;
    }
    void out(uint16_t port, uint8_t v) { log.push_back({{'o', port, v}, time, pc}); }
};

struct RefRun {
    MappedSide side;
    Z80EX_CONTEXT* cpu;
    uint32_t run = 0;
    bool insn_start = false;
    uint16_t current_pc = 0xFFFF;
};
Z80EX_BYTE run_ref_read(Z80EX_CONTEXT*, Z80EX_WORD a, int m1, void* u)
{
    RefRun& r = *static_cast<RefRun*>(u);
    if (m1 && r.insn_start) {
        r.insn_start = false;
        r.current_pc = a;
    }
    r.side.pc = r.current_pc;
    return r.side.read(a);
}
void run_ref_write(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* u)
{
    RefRun& r = *static_cast<RefRun*>(u);
    r.side.pc = r.current_pc;
    r.side.write(a, v);
}
Z80EX_BYTE run_ref_in(Z80EX_CONTEXT* c, Z80EX_WORD p, void* u)
{
    RefRun& r = *static_cast<RefRun*>(u);
    r.side.pc = r.current_pc;
    return r.side.in(static_cast<uint16_t>((z80ex_get_reg(c, regBC) & 0xFF00) | (p & 0xFF)));
}
void run_ref_out(Z80EX_CONTEXT* c, Z80EX_WORD p, Z80EX_BYTE v, void* u)
{
    RefRun& r = *static_cast<RefRun*>(u);
    r.side.pc = r.current_pc;
    r.side.out(static_cast<uint16_t>((z80ex_get_reg(c, regBC) & 0xFF00) | (p & 0xFF)), v);
}
Z80EX_BYTE run_ref_int_data(Z80EX_CONTEXT*, void*) { return 0xFF; }

// The reference stepped instruction by instruction, interrupts after each, a HALT in RAM with
// no interrupt run on in one go.
uint32_t ref_run(RefRun& r, uint32_t cycles, uint8_t& int_line)
{
    r.run = 0;
    while (r.run < cycles) {
        r.side.time = r.run;
        r.insn_start = true;
        do
            r.run += static_cast<uint32_t>(z80ex_step(r.cpu));
        while (z80ex_last_op_type(r.cpu) != 0);
        if (int_line) {
            const int ti = z80ex_int(r.cpu);
            if (ti > 0) {
                int_line = 0;
                r.run += static_cast<uint32_t>(ti);
            }
        } else if (r.current_pc < 0x4000 && r.side.ram[r.current_pc & 0x1FFF] == 0x76 && r.run < cycles &&
                   z80ex_doing_halt(r.cpu)) {
            const uint32_t steps = (cycles - r.run + 3) / 4;
            z80ex_set_reg(r.cpu, regR, static_cast<Z80EX_WORD>(z80ex_get_reg(r.cpu, regR) + steps));
            r.run += 4 * steps;
        }
    }
    r.insn_start = false;
    return r.run;
}

struct CoreRun {
    MappedSide side;
    Z80Core core{};
};
MappedSide& timed(void* u)
{
    CoreRun& c = *static_cast<CoreRun*>(u);
    c.side.time = c.core.insn_start;
    c.side.pc = c.core.insn_pc;
    return c.side;
}
uint8_t run_core_read(void* u, uint16_t a) { return timed(u).read(a); }
void run_core_write(void* u, uint16_t a, uint8_t v) { timed(u).write(a, v); }
uint8_t run_core_in(void* u, uint16_t p) { return timed(u).in(p); }
void run_core_out(void* u, uint16_t p, uint8_t v) { timed(u).out(p, v); }

// Runs of random lengths, the interrupt line raised between some of them, over RAM of random
// code, of code thick with HALT, EI and DI, or of code thick with JR $, EI, DI and BIT n,(HL)
// (a JR $ at $1FFF, its offset read through the mirror at $2000, and at $3FFF, its offset read
// off RAM at $4000); after each run both sides must agree on the cycles run, the registers,
// the line and every access off RAM with its time and PC.
TEST(Z80CoreAgainstReference, RunLoopAsTheConsoleDrivesIt)
{
    std::mt19937 rng(2024);
    for (int program = 0; program < 300; ++program) {
        auto ref = std::make_unique<RefRun>();
        auto ours = std::make_unique<CoreRun>();
        ref->cpu = z80ex_create(run_ref_read, ref.get(), run_ref_write, ref.get(), run_ref_in, ref.get(), run_ref_out,
                                ref.get(), run_ref_int_data, nullptr);
        ours->core.bus = {ours->side.ram, 0x4000, run_core_read, run_core_write, run_core_in, run_core_out, ours.get()};
        const bool haltish = program % 2;
        if (program < 200) {
            for (auto& b : ref->side.ram) {
                const unsigned k = rng() % 16;
                b = static_cast<uint8_t>(!haltish ? rng()
                                         : k < 3  ? 0x76
                                         : k < 5  ? 0xFB
                                         : k < 6  ? 0xF3
                                         : k < 11 ? 0x00
                                                  : rng());
            }
        } else {
            static const std::vector<uint8_t> pieces[] = {{0x18, 0xFE}, {0x18, 0xFE}, {0xFB}, {0xF3}, {0x00},
                                                          {0xCB, 0x46}, {0xCB, 0x7E}, {0xED, 0xB0}};
            size_t at = 0;
            while (at < sizeof ref->side.ram) {
                const unsigned k = rng() % 12;
                const std::vector<uint8_t> piece = k < 8 ? pieces[k] : std::vector<uint8_t>{static_cast<uint8_t>(rng())};
                for (uint8_t b : piece)
                    ref->side.ram[at++ % sizeof ref->side.ram] = b;
            }
            ref->side.ram[0x1FFF] = 0x18;
            ref->side.ram[0x0000] = 0xFE;
        }
        for (auto& b : ref->side.high)
            b = static_cast<uint8_t>(rng());
        if (program >= 200)
            ref->side.high[0] = 0xFE;
        std::memcpy(ours->side.ram, ref->side.ram, sizeof ours->side.ram);
        std::memcpy(ours->side.high, ref->side.high, sizeof ours->side.high);
        Regs s = random_regs(rng);
        s.pc = 0;
        s.sp = 0x2000;
        s.im = 1;
        s.iff1 = s.iff2 = 0;
        load_both(ref->cpu, ours->core, s);
        uint8_t ref_line = 0, core_line = 0;
        for (int n = 0; n < 60; ++n) {
            if (rng() % 3 == 0)
                ref_line = core_line = 1;
            const uint32_t cycles = 1 + rng() % 400;
            ref->side.log.clear();
            ours->side.log.clear();
            const uint32_t rr = ref_run(*ref, cycles, ref_line);
            const uint32_t cr = z80_core_run(ours->core, cycles, core_line);
            const Regs r = regs_of(ref->cpu), o = regs_of(ours->core);
            ASSERT_EQ(rr, cr) << "program " << program << " run " << n;
            ASSERT_EQ(ref_line, core_line) << "program " << program << " run " << n;
            ASSERT_TRUE(r == o) << "program " << program << " run " << n << "\n ref  " << describe(r) << "\n core "
                                << describe(o);
            ASSERT_TRUE(ref->side.log == ours->side.log) << "program " << program << " run " << n;
            ASSERT_EQ(0, std::memcmp(ref->side.ram, ours->side.ram, sizeof ours->side.ram))
                << "program " << program << " run " << n;
        }
        z80ex_destroy(ref->cpu);
    }
}

// Instructions that jump to themselves, from set registers over set RAM (all else NOP, the
// offset byte at $4000 given off RAM), each through runs of the listed lengths with the
// interrupt line as listed; both sides must agree after every run.
TEST(Z80CoreAgainstReference, RunLoopAtJumpsToThemselves)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> code;
        uint8_t high0;
        uint16_t pc, sp;
        uint8_t iff;
        std::vector<std::pair<uint32_t, uint8_t>> runs; // cycles, line raised before the run
    };
    const std::vector<std::pair<uint32_t, uint8_t>> lengths = {{1, 0},   {12, 0},  {13, 0},  {23, 0},  {24, 0},
                                                               {25, 0},  {500, 0}, {999, 0}, {3, 1},   {40, 0},
                                                               {4000, 0}, {7, 1},  {100, 0}};
    auto with_first = [&](uint32_t cycles) {
        std::vector<std::pair<uint32_t, uint8_t>> runs = {{cycles, 0}};
        runs.insert(runs.end(), lengths.begin(), lengths.end());
        return runs;
    };
    const Case cases[] = {
        {"JR $ in RAM", {{0x0100, {0x18, 0xFE}}}, 0x00, 0x0100, 0x1F00, 0, lengths},
        {"JR $ with interrupts on", {{0x0100, {0x18, 0xFE}}, {0x0038, {0xFB, 0xC9}}}, 0x00, 0x0100, 0x1F00, 1, lengths},
        {"EI, JR $", {{0x0100, {0xFB, 0x18, 0xFE}}, {0x0038, {0xC9}}}, 0x00, 0x0100, 0x1F00, 0, lengths},
        {"JR $ at $1FFF, its offset at $0000", {{0x1FFF, {0x18}}, {0x0000, {0xFE}}}, 0x00, 0x1FFF, 0x1F00, 0, lengths},
        // $0000 holds the offset that $4000 would give were RAM mirrored there.
        {"JR $ at $3FFF, its offset off RAM", {{0x3FFF, {0x18}}, {0x0000, {0xFE}}}, 0xFE, 0x3FFF, 0x1F00, 0, lengths},
        {"JR -1 at $3FFF (offset off RAM)", {{0x3FFF, {0x18}}}, 0xFD, 0x3FFF, 0x1F00, 0, lengths},
        // The return address pushed over the CALL leaves JR +1 in its place.
        {"CALL $ over itself", {{0x0115, {0xCD, 0x15, 0x01}}}, 0x00, 0x0115, 0x0117, 0, with_first(100)},
        {"DJNZ $", {{0x0100, {0x10, 0xFE}}}, 0x00, 0x0100, 0x1F00, 0, lengths},
        {"LDIR over itself", {{0x0100, {0xED, 0xB0}}}, 0x00, 0x0100, 0x1F00, 0, lengths},
    };
    for (const Case& c : cases) {
        auto ref = std::make_unique<RefRun>();
        auto ours = std::make_unique<CoreRun>();
        ref->cpu = z80ex_create(run_ref_read, ref.get(), run_ref_write, ref.get(), run_ref_in, ref.get(), run_ref_out,
                                ref.get(), run_ref_int_data, nullptr);
        ours->core.bus = {ours->side.ram, 0x4000, run_core_read, run_core_write, run_core_in, run_core_out, ours.get()};
        for (const auto& [at, bytes] : c.code)
            for (size_t k = 0; k < bytes.size(); ++k)
                ref->side.ram[(at + k) & 0x1FFF] = bytes[k];
        ref->side.high[0] = c.high0;
        std::memcpy(ours->side.ram, ref->side.ram, sizeof ours->side.ram);
        std::memcpy(ours->side.high, ref->side.high, sizeof ours->side.high);
        Regs s{};
        s.pc = c.pc;
        s.sp = c.sp;
        s.bc = 0x0300;
        s.hl = 0x0100;
        s.de = 0x0101;
        s.r = 0x7E;
        s.im = 1;
        s.iff1 = s.iff2 = c.iff;
        load_both(ref->cpu, ours->core, s);
        uint8_t ref_line = 0, core_line = 0;
        int n = 0;
        for (const auto& [cycles, line] : c.runs) {
            if (line)
                ref_line = core_line = 1;
            ref->side.log.clear();
            ours->side.log.clear();
            const uint32_t rr = ref_run(*ref, cycles, ref_line);
            const uint32_t cr = z80_core_run(ours->core, cycles, core_line);
            const Regs r = regs_of(ref->cpu), o = regs_of(ours->core);
            ASSERT_EQ(rr, cr) << c.name << ", run " << n;
            ASSERT_EQ(ref_line, core_line) << c.name << ", run " << n;
            ASSERT_TRUE(r == o) << c.name << ", run " << n << "\n ref  " << describe(r) << "\n core " << describe(o);
            ASSERT_TRUE(ref->side.log == ours->side.log) << c.name << ", run " << n;
            ASSERT_EQ(0, std::memcmp(ref->side.ram, ours->side.ram, sizeof ours->side.ram)) << c.name << ", run " << n;
            ++n;
        }
        z80ex_destroy(ref->cpu);
    }
}

} // namespace
