#pragma once
// What dispatch and the floor need of the 68000 interpreter.
//
// Seam: the interpreter (runtime/interp) fills `interp_hooks` with interp_run_dispatch,
// interp_run_subroutine, its bad-PC/bad-opcode globals and the interior targets of the last
// run. Until it does (and in tests that leave it empty) every run reports status 1 with the
// run address as the bad PC, so RAM code and misses are treated as unrunnable.
#include <cstddef>
#include <cstdint>

struct InterpHooks {
    int (*run_dispatch)(uint32_t address, uint32_t* exit_pc) = nullptr;
    int (*run_subroutine)(uint32_t address, uint32_t* exit_pc) = nullptr;
    uint32_t (*bad_pc)() = nullptr;
    uint16_t (*bad_op)() = nullptr;
    // Targets of JSR/BSR/JMP met during the last run.
    size_t (*interior_targets)(const uint32_t** targets) = nullptr;
};
extern InterpHooks interp_hooks;

int interp_hook_run_dispatch(uint32_t address, uint32_t* exit_pc);
int interp_hook_run_subroutine(uint32_t address, uint32_t* exit_pc);
uint32_t interp_hook_bad_pc();
uint16_t interp_hook_bad_op();
size_t interp_hook_interior_targets(const uint32_t** targets);
