#include "runtime/diag/crash_log.h"

#include <cinttypes>
#include <cstdio>

void crash_report_append_log(const char* reason, const M68kRegisterFile& regs, uint32_t address, int is_write,
                             uint64_t video_frame)
{
    std::fprintf(stderr, "\n%s\n", reason);
    std::fprintf(stderr, "  access $%06" PRIX32 " %s, video frame %" PRIu64 "\n", address & 0xFFFFFF,
                 is_write ? "write" : "read", video_frame);
    for (int i = 0; i < 8; ++i)
        std::fprintf(stderr, "  D%d=$%08" PRIX32 "  A%d=$%08" PRIX32 "\n", i, regs.d[i], i, regs.a[i]);
    std::fprintf(stderr, "  SR=$%04X PC=$%06" PRIX32 " USP=$%08" PRIX32 "\n", regs.sr, regs.pc & 0xFFFFFF, regs.usp);
    std::fflush(stderr);
}
