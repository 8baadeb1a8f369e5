#pragma once
// Crash report for fatal guest-runtime conditions (watchdogs, stack runaway).
#include <cstdint>

#include "runtime/cpu/m68k.h"

// Writes the report (reason, registers, access, frame) to standard error. The callers exit
// with code 2 right after. Seam: the persistence layer's crash report (last_error.log, stack
// walk, symbols) replaces the body.
void crash_report_append_log(const char* reason, const M68kRegisterFile& regs, uint32_t address, int is_write,
                             uint64_t video_frame);
