#pragma once
// Crash reports: reason, frame, last bus access, the 68000 registers and a stack walk with the
// nearest symbols; to standard error and appended to last_error.log.
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/cpu/m68k.h"

// Loads "address,name" rows; the number of symbols (0 leaves the table as it was).
int crash_report_load_symbols(const char* path);
// "$%06X name", "$%06X name+%u" within 512 bytes of the symbol, else "$%06X".
std::string crash_report_format_address(uint32_t address);
void crash_report_write(FILE* out, const char* reason, const M68kRegisterFile* regs, uint32_t address, int is_write,
                        uint64_t frame);
// The report to standard error, then appended to last_error.log in the current folder. The
// callers exit right after.
void crash_report_append_log(const char* reason, const M68kRegisterFile& regs, uint32_t address, int is_write,
                             uint64_t video_frame);
// Empties the symbol table (tests).
void crash_report_clear_symbols();
