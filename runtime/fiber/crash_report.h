#pragma once
// Crash report of the fatal watchdogs and stack checks.
//
// Seam: the persistence layer writes the report to standard error and appends it to
// last_error.log in the user folder. Until it lands, crash_report_seam.cpp writes the same
// report to standard error only.
#include <cstdint>

#include "runtime/cpu/m68k.h"

void crash_report_append_log(const char* reason, const M68kRegisterFile* regs, uint32_t address, int is_write,
                             uint64_t frame);
