// A small program assembled with the m68k binutils and run by the interpreter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"

namespace {

namespace fs = std::filesystem;

const char* const kProgram = R"(
        .text
start:  moveq   #10,%d0
        moveq   #0,%d1
loop:   add.l   %d0,%d1
        subq.w  #1,%d0
        bne.s   loop
        movem.l %d0-%d1,-(%sp)
        bsr.s   square
        movem.l (%sp)+,%d0-%d1
        move.b  #0x19,%d3
        move.b  #0x23,%d4
        andi    #0xEF,%ccr
        abcd    %d4,%d3
        lea     table(%pc),%a0
        move.w  2(%a0,%d0.w),%d5
        rts
square: move.w  #12,%d2
        mulu    %d2,%d2
        rts
table:  .word   0x1111, 0x2222
)";

// Assembles `source` into a flat binary; empty when the tools are missing or fail.
std::vector<uint8_t> assemble(const std::string& source)
{
    fs::path dir = fs::temp_directory_path() / ("interp_asm_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "p.s") << source;
    std::string cmd = "m68k-linux-gnu-as -m68000 -o '" + (dir / "p.o").string() + "' '" + (dir / "p.s").string() +
                      "' && m68k-linux-gnu-objcopy -O binary -j .text '" + (dir / "p.o").string() + "' '" +
                      (dir / "p.bin").string() + "'";
    std::vector<uint8_t> out;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(dir / "p.bin", std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    fs::remove_all(dir);
    return out;
}

TEST(InterpAssembled, ProgramRunsToItsReturn)
{
    if (std::system("command -v m68k-linux-gnu-as >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
    std::vector<uint8_t> code = assemble(kProgram);
    ASSERT_FALSE(code.empty());
    ASSERT_LT(code.size(), 0x1000u);
    m68k_state_reset();
    machine_reset();
    sched = SchedulerState{};
    std::copy(code.begin(), code.end(), rom_image + 0x1000);
    m68k_regs.sr = 0x2700;
    m68k_regs.a[7] = GAME_STACK_TOP - 4;
    work_ram[0xFEFC] = 0x00;
    work_ram[0xFEFD] = 0x12;
    work_ram[0xFEFE] = 0x34;
    work_ram[0xFEFF] = 0x56;
    uint32_t exit = 0;
    ASSERT_EQ(interp_run_subroutine(0x1000, &exit), INTERP_OK);
    EXPECT_EQ(exit, 0x123456u);
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP - 4);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_EQ(m68k_regs.d[1], 55u);
    EXPECT_EQ(m68k_regs.d[2], 144u);
    EXPECT_EQ(m68k_regs.d[3] & 0xFF, 0x42u) << "19 + 23 in decimal";
    EXPECT_EQ(m68k_regs.d[5] & 0xFFFF, 0x2222u);
    EXPECT_EQ(interp_interior_targets().count, 1u);
    EXPECT_GT(interp_run_insns, 30u);
}

} // namespace
