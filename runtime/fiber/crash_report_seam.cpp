// Seam: the crash report on standard error, until the persistence layer adds last_error.log.
#include <cstdio>

#include "runtime/fiber/crash_report.h"

// A null reason prints as empty text, and null regs leaves out the register lines. Address and PC
// are cut to 24 bits: 0xFF001234 prints as $001234. The flush at the end gets the report out
// before a caller aborts.
void crash_report_append_log(const char* reason, const M68kRegisterFile* regs, uint32_t address, int is_write,
                             uint64_t frame)
{
    std::fprintf(stderr, "\n==== CRASH: %s\n", reason ? reason : "");
    std::fprintf(stderr, "  frame %llu, last access %s $%06X\n", static_cast<unsigned long long>(frame),
                 is_write ? "write" : "read", address & 0xFFFFFF);
    if (regs) {
        for (int i = 0; i < 8; ++i)
            std::fprintf(stderr, "  D%d=%08X A%d=%08X\n", i, regs->d[i], i, regs->a[i]);
        std::fprintf(stderr, "  SR=%04X PC=%06X USP=%08X\n", regs->sr, regs->pc & 0xFFFFFF, regs->usp);
    }
    std::fflush(stderr);
}
