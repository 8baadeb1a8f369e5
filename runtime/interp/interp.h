#pragma once
// The 68000 interpreter: decoder, executor and run loops over the shared register file and
// the bus accessors. It decodes every instruction afresh and keeps no cache.
#include <cstddef>
#include <cstdint>

// One decoded instruction.
struct DecodedInsn {
    uint32_t pc;           // address of the opcode
    int32_t size;          // 0 byte, 1 word, 2 long, -1 unsized
    uint16_t words[5];     // the opcode word and every extension word fetched
    uint32_t word_count;   // words held in `words`
    uint32_t kind;         // InterpKind
    uint32_t length;       // bytes; next PC = pc + length
    int32_t source;        // source (or only) EA as mode*8+reg; 60 for #imm to CCR/SR; -1 register count
    int32_t destination;   // MOVE's destination EA; -1 otherwise
    int32_t reg;           // register field (bits 11-9 or 2-0 by instruction), -1 when none
    int32_t data;          // immediate or quick data, MOVEQ value, shift count, TRAP vector, bit number
    uint32_t target;       // branch or jump target where the decoder can compute it
    uint8_t has_target;    // 1 when `target` is valid
    uint8_t from_sr;       // MOVE from SR/CCR (1) or to SR/CCR (0)
    uint8_t memory_form;   // ADDX, SUBX, ABCD, SBCD with -(Ay),-(Ax)
    uint8_t memory_shift;  // one-bit shift or rotate of a memory word
};

// Instruction kinds (the executor's and the timing table's vocabulary).
enum InterpKind : uint32_t {
    K_UNKNOWN = 0,
    K_MOVE = 1, K_MOVEQ = 2, K_JSR = 3, K_BSR = 4, K_JMP = 5, K_BRA = 6, K_BCC = 7, K_DBCC = 8,
    K_RTS = 9, K_RTE = 10, K_NOP = 11, K_STOP = 12, K_TRAP = 13, K_MOVEA = 14, K_MOVEM = 15,
    K_LEA = 16, K_PEA = 17, K_TST = 18, K_CLR = 19, K_NEG = 20, K_NEGX = 21, K_NOT = 22,
    K_EXT = 23, K_SWAP = 24, K_ORI = 25, K_ANDI = 26, K_SUBI = 27, K_ADDI = 28, K_EORI = 29,
    K_CMPI = 30, K_ADD = 31, K_ADDA = 32, K_ADDQ = 33, K_SUB = 34, K_SUBA = 35, K_SUBQ = 36,
    K_AND = 37, K_OR = 38, K_EOR = 39, K_CMP = 40, K_CMPA = 41, K_LSL = 42, K_LSR = 43,
    K_ASL = 44, K_ASR = 45, K_ROL = 46, K_ROR = 47, K_ROXL = 48, K_ROXR = 49, K_SCC = 50,
    K_LINK = 51, K_UNLK = 52, K_MULS = 53, K_MULU = 54, K_DIVS = 55, K_DIVU = 56, K_ABCD = 57,
    K_SBCD = 58, K_BTST = 59, K_BCHG = 60, K_BCLR = 61, K_BSET = 62, K_MOVEP = 63, K_CHK = 64,
    K_NBCD = 65, K_TAS = 66, K_MOVE_USP = 67, K_MOVE_SR = 68, K_MOVE_CCR = 69, K_MOVEC = 70,
    K_EXG = 71, K_ADDX = 72, K_SUBX = 73, K_ORI_CCR = 74, K_ORI_SR = 75, K_ANDI_CCR = 76,
    K_ANDI_SR = 77, K_EORI_CCR = 78, K_EORI_SR = 79, K_CMPM = 80, K_RTR = 81, K_RESET = 82,
    K_TRAPV = 83, K_ILLEGAL = 84,
    K_KIND_COUNT = 85,
};

// Executor and run-loop status.
enum InterpStatus : int {
    INTERP_OK = 0,
    INTERP_REFUSED = 1,    // cannot be executed; interp_bad_pc / interp_bad_op say where
    INTERP_CAP = 2,        // instruction cap reached
    INTERP_BAD_PC = 3,     // PC outside ROM and RAM
};

constexpr uint64_t INTERP_INSN_CAP = 50000000;
constexpr uint32_t INTERP_INTERIOR_MAX = 512;
constexpr uint32_t INTERP_COVERAGE_BYTES = 0x40000; // one bit per even address below $400000

extern uint32_t interp_bad_pc;
extern uint16_t interp_bad_op;

// Fills `record` from the instruction at pc. 0 only for a missing record; unrecognised
// opcodes decode to kind 0 (refused by the executor).
int interp_decode(uint32_t pc, DecodedInsn* record);
// Side-effect-free instruction fetch: work RAM at $FF0000 and above, $FFFF for
// $400000-$FEFFFF, the cartridge image below $400000, $FFFF beyond the 16 MB space.
uint16_t interp_fetch16(uint32_t address);

int interp_execute(const DecodedInsn& insn, uint32_t* next_pc);
int interp_step();
// interp_step until the PC is `stop_pc` (checked before each step) or a step fails; returns
// INTERP_OK at the stop or the failing step's status.
int interp_step_until(uint32_t stop_pc);
int interp_run_subroutine(uint32_t address, uint32_t* exit_pc);
int interp_run_subroutine_rom(uint32_t address);
int interp_run_dispatch(uint32_t address, uint32_t* exit_pc);
// Reads the long at A7 without side effects, A7 += 4, returns it.
uint32_t interp_pop_return();

// Timing: the interpreter's own cycle count for a decoded instruction.
uint32_t interp_cycles(const DecodedInsn& insn);
// True for kinds that the executor carries out.
bool interp_kind_executed(uint32_t kind);

// Instructions counted by the current (or last) run loop.
extern uint64_t interp_run_insns;

// Targets of the JSR, BSR and JMP instructions executed since the last run loop began.
struct InterpInteriorTargets {
    uint32_t count;
    uint32_t address[INTERP_INTERIOR_MAX];
};
const InterpInteriorTargets& interp_interior_targets();
void interp_interior_clear();

// Executed-PC coverage: one bit per even cartridge address (bit (pc>>1)&7 of byte pc>>4);
// null until an instruction from the cartridge has been executed.
const uint8_t* interp_coverage();
void interp_coverage_reset();

// Hooked PCs: a sorted table of 68000 addresses and the callback that answers for them
// (1 = the hook handled the place; the interpreter then emulates an RTS). The port layer
// installs its table and `port_game_hook` here; an empty table (the default) hooks nothing.
using InterpHookFn = int (*)(uint32_t pc);
void interp_set_hooks(const uint32_t* sorted_pcs, size_t count, InterpHookFn hook);
bool interp_is_hooked(uint32_t pc);

// Lets dispatch and the floor run RAM code and misses in this interpreter.
void interp_bind_dispatch_hooks();
