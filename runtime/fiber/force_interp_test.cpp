// The interpreter-driven mode: a small assembled program run from its reset vector by the
// interpreter on the real game fiber, under the frame scheduler. Built twice: once as is and
// once with GENESIS_INTERLEAVE_IRQ on (FORCE_INTERP_INTERLEAVE).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/run_frame.h"
#include "runtime/testing/machine_bench.h"
#include "tools/fixture/fixture_image.h"

#ifndef FORCE_INTERP_INTERLEAVE
#define FORCE_INTERP_INTERLEAVE 0
#endif

namespace {

constexpr uint32_t ORIGIN = 0x000200;
constexpr uint32_t WAIT_PC = 0x000300; // the program's V-blank wait routine
constexpr uint32_t HALT_PC = 0x000226; // its closing ILLEGAL

// Counts three frames, waiting for V-blank through the routine at WAIT_PC (whose body would
// halt if it ran), then stops at an ILLEGAL. The V-blank handler counts and scrambles D0; the
// H-blank handler is reached through a JMP stub that the program writes to $FFFF06.
const char* const kProgram = R"(
        .text
start:  lea     0xFFFF06,%a0            | $000200
        move.w  #0x4EF9,(%a0)+
        move.l  #hint,(%a0)
        moveq   #0,%d0
main:   addq.l  #1,%d0
        move.l  %d0,0xFF0000
        jsr     waitvbl
        cmp.l   #3,%d0
        bne.s   main
        illegal                         | $000226
        .org    0x100
waitvbl: illegal                        | $000300
        .org    0x200
vint:   addq.w  #1,0xFF0010             | $000400
        move.w  %sr,0xFF0012
        moveq   #-1,%d0
        rte
hint:   addq.w  #1,0xFF0020
        rte
)";

uint16_t ram_word(uint32_t a) { return bench_ram_word(a); }

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", v);
    return text;
}

struct ForceInterp : ::testing::Test {
    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "m68k-linux-gnu binutils are not installed";
        ::setenv("GENESIS_FORCE_INTERP", "1", 1);
        ::setenv("GENESIS_COSIM_WAITVBL_PC", hex(WAIT_PC).c_str(), 1);
        ::setenv("GENESIS_INTERLEAVE_IRQ", FORCE_INTERP_INTERLEAVE ? "1" : "0", 1);
        bench_reset();
        machine_frame_counter = 0;
    }

    // Places the program at ORIGIN with its vectors and starts the game fiber from reset.
    void load(const std::string& source)
    {
        std::vector<uint8_t> code;
        std::string error;
        ASSERT_TRUE(m68k_assemble(source, ORIGIN, &code, &error)) << error;
        ASSERT_LE(ORIGIN + code.size(), ROM_IMAGE_SIZE);
        std::copy(code.begin(), code.end(), rom_image + ORIGIN);
        put_vector(0, 0x00FFFE00);
        put_vector(1, ORIGIN);
        put_vector(28, 0x00FFFF06); // level 4: the H-blank stub in work RAM
        put_vector(30, 0x000400);   // level 6
        bench_start(0);
    }

    static void put_vector(unsigned n, uint32_t v)
    {
        for (unsigned i = 0; i < 4; ++i)
            rom_image[4 * n + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }

    static void frame()
    {
        run_frame(nullptr, nullptr, nullptr);
        sched.waited_this_frame = 0; // the runner's frame tick does this
    }
};

TEST_F(ForceInterp, WaitsAtTheConfiguredPcAndRunsTheVblankVectorOncePerFrame)
{
    load(kProgram);
    machine.vdp.regs[1] = 0x20;  // V-blank interrupt on, display off
    machine.vdp.regs[0] = 0x10;  // H-blank interrupt on
    machine.vdp.regs[10] = 31;   // every 32nd line

    testing::internal::CaptureStderr();
    run_frame(nullptr, nullptr, nullptr);
    EXPECT_EQ(sched.waited_this_frame, 1u);
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_WAIT_FOR_VINT));
    EXPECT_EQ(ram_word(0xFF0010), 1u) << "one V-blank handler run";
    EXPECT_EQ(ram_word(0xFF0002), 2u) << "the game resumed after the V-blank and waits again";
    EXPECT_EQ(ram_word(0xFF0012), FORCE_INTERP_INTERLEAVE ? 0x2600u : 0x2300u)
        << (FORCE_INTERP_INTERLEAVE ? "deferred delivery runs at the level's mask" : "delivered under the wait's mask");
    uint16_t hints = ram_word(0xFF0020);
    EXPECT_GT(hints, 0u) << "the H-blank handler ran through the stub in work RAM";
    sched.waited_this_frame = 0;

    frame();
    EXPECT_EQ(ram_word(0xFF0010), 2u);
    EXPECT_EQ(ram_word(0xFF0020), hints + 7u) << "lines 31, 63, ... 223";
    EXPECT_EQ(ram_word(0xFF0002), 3u) << "D0 survived the handler that scrambled it";
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_WAIT_FOR_VINT));

    frame();
    EXPECT_EQ(ram_word(0xFF0010), 3u);
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_PARKED));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FORCE_INTERP] driving from reset PC $000200\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[FORCE_INTERP] HALT st=1 at PC=$" + hex(HALT_PC) +
                       " op=$4AFC — parking (unimplemented instruction: complete the interpreter)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("PC=$" + hex(WAIT_PC)), std::string::npos) << "the wait routine itself never ran";

    // Parked: the V-blank handler still runs every frame, the game does not.
    frame();
    EXPECT_EQ(ram_word(0xFF0010), 4u);
    EXPECT_EQ(ram_word(0xFF0002), 3u);
}

TEST_F(ForceInterp, StopsWithTheHaltLine)
{
    struct Case {
        const char* source;
        const char* line;
    } cases[] = {
        {"moveq #0,%d1\n divu %d1,%d0\n", "HALT st=1 at PC=$000202 op=$80C1 "},
        {"jmp 0xA00000\n", "HALT st=3 at PC=$A00000 op=$FFFF "},
        {"nop\n stop #0x2700\n", "HALT st=1 at PC=$000202 op=$4E72 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        bench_reset();
        load(c.source);
        testing::internal::CaptureStderr();
        frame();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(std::string("[FORCE_INTERP] ") + c.line), std::string::npos) << log;
        EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_PARKED));
    }
}

} // namespace
