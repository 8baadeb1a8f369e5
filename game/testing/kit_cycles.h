#pragma once
// The kit's time for one instruction decoded by the interpreter: the same timing-table entry
// the kit's helper for that instruction charges, so a 68000 program run in the interpreter is
// timed as its translation is.
#include <cstdint>

#include "runtime/cpu/m68k.h"
#include "runtime/interp/interp.h"

// Cycles of `insn` executed from the register state `before`; `source_word` is the word a
// MULU/MULS read from memory. -1 for an instruction the kit has no time for (TRAP and the
// instructions the interpreter refuses).
int kit_cycles(const DecodedInsn& insn, const M68kRegisterFile& before, uint16_t source_word);
