// The starts of play and the menu-driven screens of the title flows against reference 68000
// programs written from their descriptions, assembled at their addresses: begin_play up to the
// start of the map, the set-up screen, the map list, the sequence screen and continuing a saved
// campaign, their menus run through the menu engine's reference with scripted pads; agreement
// access by access, cycle by cycle.
#include <memory>
#include <utility>
#include <vector>

#include "game/testing/diff_harness.h"
#include "game/title/menu_reference.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

struct FlowDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// A stand-in that notes its calls' registers in a RAM log both sides compare: the count at
// `log`, then one long of each named register per call.
void logging_stand_in(GuestBench& b, uint32_t address, uint32_t log, std::vector<int> registers)
{
    b.stand_in(address, [&b, log, registers] {
        const uint32_t n = b.peek8(log);
        b.ram8(log, static_cast<uint8_t>(n + 1));
        uint32_t at = log + 2 + 4 * static_cast<uint32_t>(registers.size()) * n;
        for (int r : registers) {
            b.ram32(at, r < 8 ? m68k_regs.d[r] : m68k_regs.a[r - 8]);
            at += 4;
        }
    });
}

// begin_play: the chosen flag's test (its refused side ends in the mend that drops the set-up
// screen's return address, which the set-up tests check), A7 from $FFCDA6, the armies marked
// for removal, the availability on a fresh start and the jump to the start of the map.
const char* const kBeginPlay = R"(
 tst.b (0xCDB9).w
 beq.w 0x6146
 clr.b (0xCDE6).w
 move.b #1,(0xCC24).w
 movea.l (0xCDA6).w,%a7
 moveq #0,%d0
 lea (0xC800).w,%a2
1:
 at 0x634A
 btst #5,9(%a2)
 beq.s 3f
 clr.b 9(%a2)
 lea (0xA000).w,%a0
 lea (0x019B7C).l,%a5
 move.w #0x0FFF,%d7
2:
 at 0x6364
 move.b (%a0),%d6
 andi.w #0x007F,%d6
 move.b (0,%a5,%d6.w),%d5
 beq.s 21f
 move.b %d5,%d6
 andi.b #0x0F,%d6
 cmp.b %d0,%d6
 bne.s 21f
 andi.w #0x0070,%d5
 lsr.w #4,%d5
 lea (0x00B502).l,%a4
 move.b (0,%a4,%d5.w),%d2
 subq.b #1,%d2
 move.b %d2,(%a0)
21:
 at 0x638E
 addq.l #1,%a0
 dbf %d7,2b
 movea.l 4(%a2),%a6
 moveq #0,%d7
 move.b 8(%a2),%d7
 subq.w #1,%d7
 at 0x63A0
 bsr.w 0x68E0
3:
 at 0x63A4
 lea 32(%a2),%a2
 addq.b #1,%d0
 cmpi.b #8,%d0
 bne.w 1b
 tst.b (0xCDC3).w
 beq.s 4f
 at 0x63B8
 bsr.w 0x982C
4:
 at 0x63BC
 bra.w 0x85D4
)";

TEST_F(FlowDiff, BeginPlay)
{
    DiffHarness h({{0x00632E, kBeginPlay, 0x0063C0}}, {register_system_routines, register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // Terrain 10: a site of kind 2 held by army 3; 11: kind 2, army 1; 12: kind 1, army 5;
        // 13: kind 7, army 3; the rest no site.
        ASSERT_TRUE(b.rom().bytes(0x019B7C + 10, {0x23, 0x21, 0x15, 0x73}));
        ASSERT_TRUE(b.rom().bytes(0x00B502, {0x40, 0x50, 0x60, 0x70, 0x78, 0x7A, 0x7C, 0x7E}));
        for (uint32_t i = 0; i < 4096; ++i)
            b.ram8(0xFFA000 + i, static_cast<uint8_t>((i % 7 == 0 ? 0x80 : 0) | (8 + i % 7)));
        for (uint32_t a = 0; a < 8; ++a) {
            b.ram32(0xFFC800 + 32 * a + 4, 0xFFFFB000 + 24 * 10 * a);
            b.ram8(0xFFC800 + 32 * a + 8, static_cast<uint8_t>(a == 5 ? 0 : 10));
        }
        b.ram8(0xFFCDB9, 1);
        logging_stand_in(b, 0x0068E0, 0xFF0F00, {14, 7});
        b.record_calls(0x00982C);
        // A7 at the start of the map (from $FFCDA6, 16 bytes below the caller's return address)
        // is noted, then put back where the harness returns from.
        b.stand_in(0x0085D4, [&b] {
            b.ram32(0xFF0EF0, m68k_regs.a[7]);
            m68k_regs.a[7] += 16;
        });
        b.ram32(0xFFCDA6, m68k_regs.a[7] - 4 - 16);
    });
    struct Case {
        const char* name;
        uint8_t fresh;
        std::vector<std::pair<uint32_t, uint8_t>> control; // army, control byte
    } cases[] = {
        {"no army marked, fresh", 1, {{1, 1}, {3, 2}}},
        {"army 3 marked, in a campaign", 0, {{1, 1}, {3, 0x22}}},
        {"armies 1, 3 and 5 (no slots) marked, fresh", 1, {{1, 0x21}, {3, 0x20}, {5, 0xFF}, {7, 0xDF}}},
    };
    for (const Case& c : cases) {
        const Case k = c;
        EXPECT_TRUE(h.agrees(0x00632E, [k](GuestBench& b) {
            b.ram8(0xFFCDC3, k.fresh);
            for (auto [army, control] : k.control)
                b.ram8(0xFFC800 + 32 * army + 9, control);
        })) << k.name;
    }
}

} // namespace
