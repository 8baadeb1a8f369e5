// The decoder, single steps and the run loops on the machine's bus accessors.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/interp/flat_bus_test.h"
#include "runtime/interp/interp.h"
#include "runtime/interp/interp_impl.h"
#include "runtime/machine/machine_state.h"

namespace {

constexpr uint32_t RET = 0x123456; // the caller's return address
constexpr uint32_t STACK = GAME_STACK_TOP - 4;

void put_byte(uint32_t a, uint8_t v)
{
    if (a >= 0xFF0000)
        work_ram[a & 0xFFFF] = v;
    else
        rom_image[a] = v;
}

void put(uint32_t a, std::initializer_list<uint16_t> words)
{
    for (uint16_t w : words) {
        put_byte(a, static_cast<uint8_t>(w >> 8));
        put_byte(a + 1, static_cast<uint8_t>(w));
        a += 2;
    }
}

void put_long(uint32_t a, uint32_t v) { put(a, {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)}); }

int answer_one(uint32_t) { return 1; }
int answer_zero(uint32_t) { return 0; }

struct Interp : ::testing::Test {
    void SetUp() override
    {
        m68k_state_reset();
        machine_reset();
        sched = SchedulerState{};
        std::fill(rom_image, rom_image + 0x10000, 0);
        interp_set_hooks(nullptr, 0, nullptr);
        m68k_regs.sr = 0x2700;
        m68k_regs.a[7] = STACK;
        put_long(STACK, RET);
    }
    void TearDown() override { interp_set_hooks(nullptr, 0, nullptr); }
};

TEST_F(Interp, DecoderEdgeCases)
{
    struct Case {
        uint32_t pc;
        std::vector<uint16_t> words;
        uint32_t kind, length, target;
        bool has_target;
    };
    const Case cases[] = {
        {0x1000, {0x4E75}, K_RTS, 2, 0, false},
        {0x1000, {0x4EB9, 0x0000, 0x5AC6}, K_JSR, 6, 0x005AC6, true},
        {0x1000, {0x4EB8, 0x8000}, K_JSR, 4, 0xFF8000, true},
        {0x1000, {0x6000, 0x0010}, K_BRA, 4, 0x001012, true},
        {0x1000, {0x60FE}, K_BRA, 2, 0x001000, true},
        {0x1000, {0x6706}, K_BCC, 2, 0x001008, true},
        {0x1000, {0x51C8, 0xFFFE}, K_DBCC, 4, 0x001000, true},
        {0x1000, {0x61FF, 0x0000, 0x0100}, K_BSR, 2, 0x001001, true}, // $FF is displacement -1
        {0x1000, {0x60FF}, K_BRA, 2, 0x001001, true},
        {0x1000, {0x66FF}, K_BCC, 2, 0x001001, true},
        {0x1000, {0x48E7, 0xFFFE}, K_MOVEM, 4, 0, false},
        {0x1000, {0x23F9, 0x00FF, 0x0000, 0x00FF, 0x0010}, K_MOVE, 10, 0, false},
        {0x1000, {0x0C80, 0x1234, 0x5678}, K_CMPI, 6, 0, false},
        {0x1000, {0x7100}, K_UNKNOWN, 2, 0, false},
        {0x1000, {0xA000}, K_ILLEGAL, 2, 0, false},
        {0x1000, {0x0ABC}, K_UNKNOWN, 2, 0, false}, // EORI with size 3 outside the listed forms
    };
    for (const Case& c : cases) {
        std::fill(rom_image + c.pc, rom_image + c.pc + 16, 0);
        uint32_t a = c.pc;
        for (uint16_t w : c.words) {
            put(a, {w});
            a += 2;
        }
        DecodedInsn d{};
        ASSERT_EQ(interp_decode(c.pc, &d), 1);
        SCOPED_TRACE(c.words[0]);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.has_target, c.has_target ? 1 : 0);
        if (c.has_target) {
            EXPECT_EQ(d.target, c.target);
        }
        ASSERT_EQ(d.word_count, c.length / 2);
        for (uint32_t i = 0; i < d.word_count && i < c.words.size(); ++i)
            EXPECT_EQ(d.words[i], c.words[i]);
    }
    DecodedInsn d{};
    EXPECT_EQ(interp_decode(0x1000, nullptr), 0);
    ASSERT_EQ(interp_decode(0x500000, &d), 1);
    EXPECT_EQ(d.words[0], 0xFFFF);
    EXPECT_EQ(d.kind, K_ILLEGAL);
    EXPECT_FALSE(interp_kind_executed(d.kind));
}

TEST_F(Interp, DecodedFields)
{
    put(0x1000, {0x5F43}); // SUBQ.W #7,D3
    DecodedInsn d{};
    interp_decode(0x1000, &d);
    EXPECT_EQ(d.kind, K_SUBQ);
    EXPECT_EQ(d.size, 1);
    EXPECT_EQ(d.data, 7);
    EXPECT_EQ(d.source, 3);
    put(0x1000, {0x70FE}); // MOVEQ #-2,D0
    interp_decode(0x1000, &d);
    EXPECT_EQ(d.data, -2);
    EXPECT_EQ(d.reg, 0);
    put(0x1000, {0xC34A}); // EXG A1,A2
    interp_decode(0x1000, &d);
    EXPECT_EQ(d.kind, K_EXG);
    put(0x1000, {0xD389}); // ADDX.L -(A1),-(A1)
    interp_decode(0x1000, &d);
    EXPECT_EQ(d.kind, K_ADDX);
    EXPECT_EQ(d.memory_form, 1);
    put(0x1000, {0xE2D0}); // LSR.W (A0)
    interp_decode(0x1000, &d);
    EXPECT_EQ(d.kind, K_LSR);
    EXPECT_EQ(d.memory_shift, 1);
    put(0x1000, {0x40C0}); // MOVE SR,D0
    interp_decode(0x1000, &d);
    EXPECT_EQ(d.kind, K_MOVE_SR);
    EXPECT_EQ(d.from_sr, 1);
    put(0x1000, {0x4E4F}); // TRAP #15
    interp_decode(0x1000, &d);
    EXPECT_EQ(d.kind, K_TRAP);
    EXPECT_EQ(d.data, 15);
}

TEST_F(Interp, TimingTable)
{
    struct Case {
        std::vector<uint16_t> words;
        uint32_t cycles;
    };
    const Case cases[] = {
        {{0x2218}, 12},                        // MOVE.L (A0)+,D1
        {{0x3200}, 4},                         // MOVE.W D0,D1
        {{0x13FC, 0x0012, 0x00FF, 0x0000}, 20}, // MOVE.B #imm,abs.L
        {{0x7001}, 4},                         // MOVEQ
        {{0x4EB9, 0, 0x2000}, 30},             // JSR abs.L
        {{0x4E90}, 22},                        // JSR (A0)
        {{0x6100, 0x0010}, 18},                // BSR
        {{0x4ED0}, 14},                        // JMP (A0)
        {{0x6706}, 10},                        // BEQ
        {{0x51C8, 0xFFFE}, 12},                // DBF
        {{0x4E75}, 16}, {{0x4E73}, 20}, {{0x4E77}, 20}, {{0x4E40}, 34},
        {{0x3048}, 4},                         // MOVEA.W A0,A0
        {{0x48E7, 0xC000}, 6 + 4 + 12 + 16},   // MOVEM.L D0-D1,-(A7)
        {{0x4C9F, 0x0007}, 4 + 8 + 12},        // MOVEM.W (A7)+,D0-D2
        {{0x41E8, 0x0010}, 8},                 // LEA d16(A0)
        {{0x41F9, 0, 0}, 12},                  // LEA abs.L
        {{0x4850}, 16},                        // PEA (A0)
        {{0x44FC, 0x001F}, 16},                // MOVE #imm,CCR
        {{0x4A80}, 6}, {{0x4240}, 4},          // TST.L D0, CLR.W D0
        {{0x0080, 0, 1}, 16}, {{0x0040, 1}, 8}, {{0x0C80, 0, 1}, 14},
        {{0xD090}, 14}, {{0xD050}, 8},         // ADD.L (A0),D0 / ADD.W (A0),D0
        {{0xD1C0}, 6}, {{0xD0C0}, 8},          // ADDA.L D0,A0 / ADDA.W D0,A0
        {{0x5280}, 8}, {{0x5240}, 4},          // ADDQ.L / ADDQ.W
        {{0xE348}, 8}, {{0xE188}, 24}, {{0xE368}, 14}, {{0xE3A8}, 16}, // LSL #1.W, LSL #8.L, LSL D1.W, LSL D1.L
        {{0x57C0}, 6}, {{0x46FC, 0x2000}, 6}, {{0xC141}, 6}, {{0x0800, 3}, 6}, {{0x08C0, 3}, 8},
        {{0x4AD0}, 4}, {{0xC0C1}, 70}, {{0x81C1}, 150}, {{0x80C1}, 140},
        {{0x0188, 0}, 16}, {{0x01C8, 0}, 24}, {{0x4E70}, 132},
        {{0x003C, 0x0001}, 8},                 // ORI to CCR: 4 + #imm
    };
    for (const Case& c : cases) {
        uint32_t a = 0x1000;
        for (uint16_t w : c.words) {
            put(a, {w});
            a += 2;
        }
        DecodedInsn d{};
        interp_decode(0x1000, &d);
        EXPECT_EQ(interp_cycles(d), c.cycles) << std::hex << c.words[0];
    }
}

TEST_F(Interp, HandlersWithFixedExtensionWordsMatchTheirOpcodesLengths)
{
    using namespace interp_detail;
    for (uint32_t op = 0; op < 65536; ++op) {
        const OpInfo& o = op_table[op];
        const SpecKey k = spec_key(o.handler);
        const int w = spec_words(k.kind, k.size, k.source, k.destination);
        if (o.kind == K_UNKNOWN || w < 0)
            continue;
        ASSERT_EQ(o.length, 2 + 2 * w) << "opcode $" << std::hex << op;
    }
}

// Handlers specialised by their source mode read the register fields from the opcode's bits;
// the table's fields must say the same for every opcode that uses such a handler.
TEST_F(Interp, SpecialisedHandlersRegisterFieldsAreTheOpcodesBits)
{
    using namespace interp_detail;
    for (uint32_t op = 0; op < 65536; ++op) {
        const OpInfo& o = op_table[op];
        const SpecKey k = spec_key(o.handler);
        if (o.kind == K_UNKNOWN || k.source == SPEC_ANY)
            continue;
        const int bits_2_0 = static_cast<int>(op & 7), bits_11_9 = static_cast<int>((op >> 9) & 7);
        if (k.source < 7) {
            ASSERT_EQ(o.source & 7, bits_2_0) << "opcode $" << std::hex << op;
        }
        if (k.destination != SPEC_ANY && k.destination < 7) {
            ASSERT_EQ(o.destination & 7, bits_11_9) << "opcode $" << std::hex << op;
        }
        if (o.reg >= 0) {
            ASSERT_EQ(o.reg, bits_11_9) << "opcode $" << std::hex << op;
        }
        if (o.kind == K_ADDQ || o.kind == K_SUBQ) {
            ASSERT_EQ(o.data, bits_11_9 == 0 ? 8 : bits_11_9) << "opcode $" << std::hex << op;
        }
    }
}

TEST_F(Interp, StepAdvancesAndCharges)
{
    put(0x1000, {0x2218, 0x101F}); // MOVE.L (A0)+,D1 ; MOVE.B (A7)+,D0
    m68k_regs.a[0] = 0xFF0100;
    put_long(0xFF0100, 0xCAFEF00D);
    m68k_regs.pc = 0x1000;
    ASSERT_EQ(interp_step(), INTERP_OK);
    EXPECT_EQ(m68k_regs.d[1], 0xCAFEF00Du);
    EXPECT_EQ(m68k_regs.a[0], 0xFF0104u);
    EXPECT_EQ(run_cycles, 12u);
    EXPECT_EQ(slice_clock, 12u);
    EXPECT_EQ(native_insn_count, 1u);
    EXPECT_EQ(m68k_regs.pc, 0x1002u);
    EXPECT_EQ(m68k_regs.sr & 0x0F, SR_N);
    ASSERT_EQ(interp_step(), INTERP_OK);
    EXPECT_EQ(m68k_regs.a[7], STACK + 2) << "a byte pop on A7 moves it by 2";
    EXPECT_EQ(m68k_regs.d[0] & 0xFF, RET >> 24);
    ASSERT_NE(interp_coverage(), nullptr);
    EXPECT_TRUE(interp_coverage()[0x1000 >> 4] & (1 << ((0x1000 >> 1) & 7)));
    EXPECT_TRUE(interp_coverage()[0x1002 >> 4] & (1 << ((0x1002 >> 1) & 7)));
    EXPECT_FALSE(interp_coverage()[0x1004 >> 4] & (1 << ((0x1004 >> 1) & 7)));
}

TEST_F(Interp, RefusalsNameThePcAndOpcode)
{
    struct Case {
        std::vector<uint16_t> words;
        int status;
    };
    const Case cases[] = {
        {{0x7200, 0x80C1}, INTERP_REFUSED}, // MOVEQ #0,D1 ; DIVU D1,D0
        {{0x4E71, 0x4AFC}, INTERP_REFUSED}, // ILLEGAL
        {{0x4E71, 0xA123}, INTERP_REFUSED}, // line A
        {{0x4E71, 0xF000}, INTERP_REFUSED}, // line F
        {{0x4E71, 0x4180}, INTERP_REFUSED}, // CHK D0,D0
        {{0x4E71, 0x4E72}, INTERP_REFUSED}, // STOP
        {{0x4E71, 0x4E70}, INTERP_REFUSED}, // RESET
        {{0x4E71, 0x4E76}, INTERP_REFUSED}, // TRAPV
        {{0x4E71, 0x0108}, INTERP_REFUSED}, // MOVEP
        {{0x4E71, 0x4E7A}, INTERP_REFUSED}, // MOVEC
        {{0x4E71, 0x7100}, INTERP_REFUSED}, // group 7 with bit 8 set
    };
    for (const Case& c : cases) {
        put(0x1000, {c.words[0], c.words[1], 0, 0});
        m68k_regs.pc = 0x1000;
        ASSERT_EQ(interp_step(), INTERP_OK);
        interp_bad_pc = 0;
        EXPECT_EQ(interp_step(), c.status) << std::hex << c.words[1];
        EXPECT_EQ(interp_bad_pc, 0x1002u);
        EXPECT_EQ(interp_bad_op, c.words[1]);
        EXPECT_EQ(m68k_regs.pc, 0x1002u) << "a refused instruction leaves PC on it";
    }
    m68k_regs.pc = 0x500000;
    EXPECT_EQ(interp_step(), INTERP_BAD_PC);
    EXPECT_EQ(interp_bad_pc, 0x500000u);
}

// Bcc, BRA and BSR with displacement $FF are two bytes long and aim at pc + 1. Not taken, PC
// moves by 2; taken, the 68000 raises an address error, which the interpreter refuses.
TEST_F(Interp, ShortBranchWithDisplacementFF)
{
    struct Case {
        uint16_t op;
        uint16_t ccr;
        bool taken;
    };
    const Case cases[] = {
        {0x60FF, 0, true},         // BRA
        {0x61FF, 0, true},         // BSR
        {0x67FF, 0, false},        // BEQ, Z clear
        {0x67FF, SR_Z, true},      // BEQ, Z set
        {0x66FF, SR_Z, false},     // BNE, Z set
        {0x62FF, SR_C, false},     // BHI, C set
        {0x65FF, SR_C, true},      // BCS, C set
        {0x6BFF, 0, false},        // BMI, N clear
        {0x6DFF, SR_N, true},      // BLT, N set and V clear
        {0x61FD, 0, true},         // BSR.S with another odd displacement, -3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        put(0x1000, {c.op, 0x7001, 0x4E75}); // then MOVEQ #1,D0 ; RTS
        m68k_regs.pc = 0x1000;
        m68k_regs.sr = static_cast<uint16_t>(0x2700 | c.ccr);
        m68k_regs.a[7] = STACK;
        m68k_regs.d[0] = 0;
        run_cycles = 0;
        interp_bad_pc = 0;
        interp_bad_op = 0;
        if (c.taken) {
            EXPECT_EQ(interp_step(), INTERP_REFUSED);
            EXPECT_EQ(interp_bad_pc, 0x1000u);
            EXPECT_EQ(interp_bad_op, c.op);
            EXPECT_EQ(m68k_regs.pc, 0x1000u);
            EXPECT_EQ(run_cycles, 0u);
            EXPECT_EQ(m68k_regs.sr, 0x2700 | c.ccr);
        } else {
            ASSERT_EQ(interp_step(), INTERP_OK);
            EXPECT_EQ(m68k_regs.pc, 0x1002u);
            EXPECT_EQ(run_cycles, 10u);
            EXPECT_EQ(m68k_regs.sr, 0x2700 | c.ccr);
            ASSERT_EQ(interp_step(), INTERP_OK);
            EXPECT_EQ(m68k_regs.d[0], 1u) << "the next instruction is the word after the opcode";
        }
        EXPECT_EQ(m68k_regs.a[7], STACK);
        EXPECT_EQ(m68k_peek32(STACK), RET) << "nothing is pushed";
    }
    // In a run loop the refusal ends the run at the branch.
    put(0x1000, {0x4E71, 0x61FF, 0x4E75}); // NOP ; BSR.S *+1 ; RTS
    uint32_t exit = 0;
    EXPECT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_REFUSED);
    EXPECT_EQ(interp_bad_pc, 0x1002u);
}

TEST_F(Interp, StatusRegisterWrites)
{
    // MOVE to SR, ANDI to SR and EORI to SR mask with $A71F and check for interrupts;
    // ORI to SR masks without the check.
    struct Case {
        uint16_t op, imm;
        uint16_t before, after;
        bool checks;
    };
    const Case cases[] = {
        {0x46FC, 0xFFFF, 0x2700, 0xA71F, true},
        {0x027C, 0xF8FF, 0x2704, 0x2004, true},
        {0x0A7C, 0x0700, 0x2000, 0x2700, true},
        {0x007C, 0x18E0, 0x2000, 0x2000 | 0x0000, false},
        {0x44FC, 0x00FF, 0x2700, 0x271F, false}, // MOVE to CCR keeps the system byte
        {0x003C, 0x00FF, 0x2700, 0x271F, false}, // ORI to CCR never sets bits 5-7
    };
    for (const Case& c : cases) {
        flat_memory().bytes[0x100] = static_cast<uint8_t>(c.op >> 8);
        flat_memory().bytes[0x101] = static_cast<uint8_t>(c.op);
        flat_memory().bytes[0x102] = static_cast<uint8_t>(c.imm >> 8);
        flat_memory().bytes[0x103] = static_cast<uint8_t>(c.imm);
        m68k_regs.pc = 0x100;
        m68k_regs.sr = c.before;
        uint64_t writes = FlatBus::sr_writes;
        ASSERT_EQ(flat_bus_step(), INTERP_OK);
        EXPECT_EQ(m68k_regs.sr, c.after) << std::hex << c.op;
        EXPECT_EQ(FlatBus::sr_writes - writes, c.checks ? 1u : 0u) << std::hex << c.op;
    }
}

TEST_F(Interp, SubroutineEndsAtItsRts)
{
    put(0x1000, {0x7005, 0x4E75}); // MOVEQ #5,D0 ; RTS
    uint32_t exit = 1;
    EXPECT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_OK);
    EXPECT_EQ(exit, RET);
    EXPECT_EQ(m68k_regs.a[7], STACK) << "A7 stays on the return address";
    EXPECT_EQ(m68k_regs.d[0], 5u);
    EXPECT_EQ(interp_run_insns, 1u);
}

TEST_F(Interp, SubroutineFollowsNestedCalls)
{
    // JSR $2000 ; BSR.W $3000 ; ADDQ.L #1,D0 ; RTS    $2000: MOVEQ #7,D0 ; RTS   $3000: RTS
    put(0x1000, {0x4EB9, 0x0000, 0x2000, 0x6100, 0x1FF8, 0x5280, 0x4E75});
    put(0x2000, {0x7007, 0x4E75});
    put(0x3000, {0x4E75});
    uint32_t exit = 0;
    EXPECT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_OK);
    EXPECT_EQ(exit, RET);
    EXPECT_EQ(m68k_regs.d[0], 8u);
    EXPECT_EQ(m68k_regs.a[7], STACK);
    const InterpInteriorTargets& t = interp_interior_targets();
    ASSERT_EQ(t.count, 2u);
    EXPECT_EQ(t.address[0], 0x2000u);
    EXPECT_EQ(t.address[1], 0x3000u);
}

TEST_F(Interp, SubroutineEndsAtItsRtr)
{
    m68k_regs.a[7] = STACK - 2;
    put(STACK - 2, {0x001F});
    put(0x1000, {0x4E77});
    uint32_t exit = 0;
    EXPECT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_OK);
    EXPECT_EQ(exit, RET);
    EXPECT_EQ(m68k_regs.a[7], STACK - 2);
    EXPECT_EQ(m68k_regs.sr, 0x2700) << "the RTR is not executed";
}

TEST_F(Interp, HookedPcsReturnAtOnce)
{
    static const uint32_t hooked[] = {0x1800, 0x2000, 0x2400};
    // MOVEQ #0,D0 ; JSR $2000 ; ADDQ.L #1,D0 ; RTS      $2000: MOVEQ #9,D0 ; RTS
    put(0x1000, {0x7000, 0x4EB9, 0x0000, 0x2000, 0x5280, 0x4E75});
    put(0x2000, {0x7009, 0x4E75});
    interp_set_hooks(hooked, 3, answer_one);
    EXPECT_TRUE(interp_is_hooked(0x2000));
    EXPECT_FALSE(interp_is_hooked(0x2002));
    uint32_t exit = 0;
    EXPECT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_OK);
    EXPECT_EQ(m68k_regs.d[0], 1u) << "the hooked routine did not run";
    EXPECT_EQ(exit, RET);
    EXPECT_EQ(m68k_regs.a[7], STACK);

    // At depth 0 the run ends with the return address at A7.
    exit = 0;
    EXPECT_EQ(interp_run_subroutine(0x2000, &exit), INTERP_OK);
    EXPECT_EQ(exit, RET);
    EXPECT_EQ(m68k_regs.a[7], STACK);

    // A single step at a hooked PC emulates the RTS.
    m68k_regs.pc = 0x2000;
    EXPECT_EQ(interp_step(), INTERP_OK);
    EXPECT_EQ(m68k_regs.pc, RET);
    EXPECT_EQ(m68k_regs.a[7], STACK + 4);

    // A hook that answers 0 lets the code run.
    m68k_regs.a[7] = STACK;
    interp_set_hooks(hooked, 3, answer_zero);
    EXPECT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_OK);
    EXPECT_EQ(m68k_regs.d[0], 10u);

    // Another table replaces the first; an empty one hooks nothing.
    static const uint32_t other[] = {0x2002};
    interp_set_hooks(other, 1, answer_one);
    EXPECT_FALSE(interp_is_hooked(0x2000));
    EXPECT_FALSE(interp_is_hooked(0x1800));
    EXPECT_TRUE(interp_is_hooked(0xFF002002)) << "the PC's top byte is not looked at";
    interp_set_hooks(nullptr, 0, nullptr);
    EXPECT_FALSE(interp_is_hooked(0x2002));
}

TEST_F(Interp, StepsSeeHookTablesAndCoverageResetsThatComeAfterAPcRan)
{
    static const uint32_t hooked[] = {0x2000};
    put(0x2000, {0x7009, 0x4E75}); // MOVEQ #9,D0 ; RTS
    const auto covered = [](uint32_t pc) { return interp_coverage() && (interp_coverage()[pc >> 4] >> ((pc >> 1) & 7)) & 1; };
    const auto step_at = [](uint32_t pc) {
        m68k_regs.pc = pc;
        m68k_regs.a[7] = STACK;
        m68k_regs.d[0] = 0;
        return interp_step_until(0x2002);
    };
    // Twice unhooked: the second step is at a PC that already ran.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(step_at(0x2000), INTERP_OK);
        EXPECT_EQ(m68k_regs.d[0], 9u);
    }
    // Hooked now: the step at $2000 returns to the caller instead of running the MOVEQ.
    interp_set_hooks(hooked, 1, answer_one);
    m68k_regs.pc = 0x2000;
    m68k_regs.a[7] = STACK;
    m68k_regs.d[0] = 0;
    ASSERT_EQ(interp_step(), INTERP_OK);
    EXPECT_EQ(m68k_regs.pc, RET);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    // A hook answering 0 and then no table: the MOVEQ runs again.
    for (InterpHookFn fn : {answer_zero, static_cast<InterpHookFn>(nullptr)}) {
        interp_set_hooks(fn ? hooked : nullptr, fn ? 1 : 0, fn);
        ASSERT_EQ(step_at(0x2000), INTERP_OK);
        EXPECT_EQ(m68k_regs.d[0], 9u);
    }
    // After a coverage reset a step at a PC that ran before marks it again.
    ASSERT_TRUE(covered(0x2000));
    interp_coverage_reset();
    EXPECT_FALSE(covered(0x2000));
    ASSERT_EQ(step_at(0x2000), INTERP_OK);
    EXPECT_TRUE(covered(0x2000));
}

TEST_F(Interp, PopReturnHasNoBusSideEffects)
{
    uint64_t before = bus_access.ring.total;
    EXPECT_EQ(interp_pop_return(), RET);
    EXPECT_EQ(m68k_regs.a[7], STACK + 4);
    EXPECT_EQ(bus_access.ring.total, before);
}

TEST_F(Interp, DispatchRteRequestsAReturn)
{
    // $FF8000: JSR $FF8100 ; RTS    $FF8100: MOVEQ #3,D2 ; RTE
    put(0xFF8000, {0x4EB9, 0x00FF, 0x8100, 0x4E75});
    put(0xFF8100, {0x7403, 0x4E73});
    uint32_t exit = 0;
    EXPECT_EQ(interp_run_dispatch(0xFF8000, &exit), INTERP_OK);
    EXPECT_EQ(m68k_regs.d[2], 3u);
    EXPECT_EQ(m68k_regs.a[7], STACK) << "the open JSR's return address is popped";
    EXPECT_EQ(*return_request, 1u);
    EXPECT_EQ(run_cycles, 30u + 4u + 20u);
    EXPECT_EQ(native_insn_count, 3u);
}

TEST_F(Interp, DispatchRunsAnRteInsideATrap)
{
    // $FF8000: TRAP #1 ; MOVEQ #1,D1 ; RTS     vector 33 -> $FF8200: MOVEQ #2,D2 ; RTE
    put(0xFF8000, {0x4E41, 0x7201, 0x4E75});
    put(0xFF8200, {0x7402, 0x4E73});
    put_long(0x84, 0xFF8200);
    uint32_t exit = 0;
    EXPECT_EQ(interp_run_dispatch(0xFF8000, &exit), INTERP_OK);
    EXPECT_EQ(m68k_regs.d[1], 1u);
    EXPECT_EQ(m68k_regs.d[2], 2u);
    EXPECT_EQ(exit, RET);
    EXPECT_EQ(m68k_regs.a[7], STACK);
    EXPECT_EQ(*return_request, 0u);
}

TEST_F(Interp, RomRunEndsAtItsRte)
{
    // $3000: MOVEQ #1,D0 ; JSR $3100 ; RTE      $3100: RTS
    put(0x3000, {0x7001, 0x4EB9, 0x0000, 0x3100, 0x4E73});
    put(0x3100, {0x4E75});
    EXPECT_EQ(interp_run_subroutine_rom(0x3000), INTERP_OK);
    EXPECT_EQ(m68k_regs.a[7], STACK) << "the RTE is not executed";
    EXPECT_EQ(run_cycles, 4u + 30u + 16u + 20u) << "but charged";

    // A handler may jump into work RAM (the H-blank stub lives there) ...
    put(0x3000, {0x4EF9, 0x00FF, 0x8000}); // JMP $FF8000
    put(0xFF8000, {0x7203, 0x4E73});       // MOVEQ #3,D1 ; RTE
    EXPECT_EQ(interp_run_subroutine_rom(0x3000), INTERP_OK);
    EXPECT_EQ(m68k_regs.d[1], 3u);
    // ... but code between the cartridge and work RAM ends the run.
    put(0x3000, {0x4EF9, 0x00A0, 0x0000}); // JMP $A00000
    EXPECT_EQ(interp_run_subroutine_rom(0x3000), INTERP_BAD_PC);
    EXPECT_EQ(interp_bad_pc, 0xA00000u);
}

TEST_F(Interp, RunsRefuseBadPcs)
{
    uint32_t exit = 7;
    EXPECT_EQ(interp_run_subroutine(0x500000, &exit), INTERP_BAD_PC);
    EXPECT_EQ(interp_bad_pc, 0x500000u);
    put(0x1000, {0x4EF9, 0x0040, 0x0000}); // JMP $400000
    EXPECT_EQ(interp_run_dispatch(0x1000, &exit), INTERP_BAD_PC);
    EXPECT_EQ(interp_bad_pc, 0x400000u);
    EXPECT_EQ(exit, 0u);
    put(0x1000, {0x7200, 0x80C1}); // DIVU by zero
    EXPECT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_REFUSED);
    EXPECT_EQ(interp_bad_pc, 0x1002u);
}

TEST_F(Interp, SubroutineCapStopsARunaway)
{
    put(0x1000, {0x60FE}); // BRA.S *
    // Keep the charge step below the watchdog's test so the run's own cap is what stops it.
    fast_path_limit = UINT32_MAX;
    uint32_t exit = 0;
    EXPECT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_CAP);
    EXPECT_EQ(interp_bad_pc, 0x1000u);
    EXPECT_EQ(interp_run_insns, INTERP_INSN_CAP + 1);
}

TEST_F(Interp, InteriorTargetsAreDistinctAndBounded)
{
    // JSR (A0) to a counted address, 600 times: DBF D7 loop.
    // $1000: MOVE.L D6,A0 ; JSR (A0) ; ADDQ.L #2,D6 ; DBF D7,$1000 ; RTS     $2000..: RTS
    put(0x1000, {0x2046, 0x4E90, 0x5486, 0x51CF, 0xFFF8, 0x4E75});
    for (uint32_t a = 0x2000; a < 0x2000 + 2 * 600; a += 2)
        put(a, {0x4E75});
    m68k_regs.d[6] = 0x2000;
    m68k_regs.d[7] = 599;
    uint32_t exit = 0;
    ASSERT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_OK);
    EXPECT_EQ(interp_interior_targets().count, INTERP_INTERIOR_MAX);
    EXPECT_EQ(interp_interior_targets().address[511], 0x2000u + 2 * 511);
    m68k_regs.d[6] = 0x2000;
    m68k_regs.d[7] = 9;
    put(0x1000, {0x2046, 0x4E90, 0x51CF, 0xFFFA, 0x4E75}); // the same target ten times
    ASSERT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_OK);
    EXPECT_EQ(interp_interior_targets().count, 1u);
}

} // namespace

// interp_step_until in a quiet charge window, where handlers step on by themselves: a loop run
// twice (the second pass at plain PCs throughout) ends where it must, with every instruction
// charged, at any stop PC inside it, and at a hooked PC inside it.
TEST_F(Interp, StepUntilInAQuietWindowStopsAtItsPcAndAtHooks)
{
    // $3000 MOVEQ #0,D0 ; $3002 ADDQ.W #1,D0 ; $3004 CMPI.W #600,D0 ; $3008 BNE.S $3002 ; $300A
    put(0x3000, {0x7000, 0x5240, 0x0C40, 600, 0x66F8, 0x4E71});
    const auto open_quiet_window = [] {
        charge_quiet_base = slice_clock;
        charge_quiet_span = 0x100000;
    };
    struct Run {
        int st;
        uint64_t insns;
        uint32_t cycles;
    };
    const auto run_to = [&](uint32_t stop) {
        m68k_regs.pc = 0x3000;
        m68k_regs.d[0] = 0xABCD0000;
        open_quiet_window();
        const uint64_t insns = native_insn_count;
        const uint32_t cycles = run_cycles;
        int st = interp_step_until(stop);
        return Run{st, native_insn_count - insns, run_cycles - cycles};
    };
    // MOVEQ 4; 600 x (ADDQ.W 4 + CMPI.W 8 + BNE 10: the timing table charges a Bcc alike
    // taken or not).
    const uint32_t whole_cycles = 4 + 600 * (4 + 8 + 10);
    for (int pass = 0; pass < 2; ++pass) {
        const Run r = run_to(0x300A);
        ASSERT_EQ(r.st, INTERP_OK) << "pass " << pass;
        EXPECT_EQ(m68k_regs.pc, 0x300Au);
        EXPECT_EQ(m68k_regs.d[0], 600u);
        EXPECT_EQ(r.insns, 1u + 600 * 3) << "pass " << pass;
        EXPECT_EQ(r.cycles, whole_cycles) << "pass " << pass;
    }
    // A stop PC inside the loop ends the run at its first arrival.
    const Run at_cmpi = run_to(0x3004);
    EXPECT_EQ(at_cmpi.st, INTERP_OK);
    EXPECT_EQ(m68k_regs.pc, 0x3004u);
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(at_cmpi.insns, 2u);
    // A hook at the CMPI answers at once: an RTS to the caller, the loop left after one ADDQ.
    static const uint32_t hooked[] = {0x3004};
    interp_set_hooks(hooked, 1, answer_one);
    m68k_regs.a[7] = STACK;
    const Run through_hook = run_to(RET);
    EXPECT_EQ(through_hook.st, INTERP_OK);
    EXPECT_EQ(m68k_regs.pc, RET);
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(through_hook.insns, 2u);
    charge_quiet_span = 0;
}

// The last instructions of the 4 MB space never become plain: a MOVE.L #imm whose second
// immediate word would lie past the image reads $FFFF there, on every run.
TEST_F(Interp, InstructionsAtTheImageEndReadPastItAsFfffOnEveryRun)
{
    put(0x3FFFFC, {0x203C, 0x1234}); // MOVE.L #$1234xxxx,D0; the last word is at $400000
    for (int pass = 0; pass < 2; ++pass) {
        m68k_regs.pc = 0x3FFFFC;
        m68k_regs.d[0] = 0;
        charge_quiet_base = slice_clock;
        charge_quiet_span = 0x100000;
        ASSERT_EQ(interp_step_until(0x400002), INTERP_OK) << "pass " << pass;
        EXPECT_EQ(m68k_regs.d[0], 0x1234FFFFu) << "pass " << pass;
    }
    charge_quiet_span = 0;
}
