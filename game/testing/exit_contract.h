#pragma once
// The exit contract of a routine: the registers it may change, the condition codes it leaves,
// and everything else (the other registers, the system byte, the stack) as it was at entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/cpu/m68k.h"

struct ExitContract {
    // The registers the routine may change, in the 68000's register-list notation: "d0-d2/a0".
    // Empty: none. A7 listed lets the stack pointer move (and frees the stack's contents).
    std::string changes;
    // The condition codes on exit: each named flag (X N Z V C) followed by 1 (set), 0 (clear)
    // or - (as at entry), e.g. "Z1 C0 X-". Unnamed flags are free.
    std::string flags;
    // The whole status register on exit, when the routine sets it (then `flags` adds nothing).
    std::optional<uint16_t> sr;
};

// The register file and the stack above A7 (up to the stack top), taken at a routine's entry.
struct EntryState {
    M68kRegisterFile regs;
    uint32_t stack_from = 0;
    std::vector<uint8_t> stack;
};
EntryState entry_state();

// Bit i of the result: register i may change (D0-D7 are 0-7, A0-A7 8-15). False with a
// message in `error` for a malformed list.
bool parse_register_list(const std::string& list, uint16_t* mask, std::string* error);

// Compares the machine as it stands now with `before` under `contract`; the message names
// every broken clause with its entry and exit values.
::testing::AssertionResult check_exit(const EntryState& before, const ExitContract& contract);
