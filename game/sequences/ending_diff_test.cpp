// The ending, both variants from its entry to the jump into the closing roll, against a reference
// 68000 program written from its steps; the helpers it calls run from their own reference.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "game/game_routines.h"
#include "game/sequences/helper_references.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/m68k.h"

namespace {

const char* const kEnding = R"(
| The picture scene both variants share: the background and the picture unpacked, the target
| colours, the fade-in, 60 frames, the picture beyond the right edge slid in 8 pixels a frame.
| (`late`: the address form of the picture map's and the colours' calls.)
 .macro scene art, map, scroll_first, late
 move.l #0x40000000,(0xC00004).l
 lea (0x0EEC26).l,%a0
 jsr (0x5B1E).w
 move.l #0x60000000,(0xC00004).l
 lea (\art).l,%a0
 jsr (0x5B1E).w
 lea (0x0CFEFA).l,%a0
 lea (0xFF5000).l,%a1
 moveq #0,%d0
 jsr (0x5C60).w
 lea (0xFF9000).l,%a0
 lea (0xFF5000).l,%a1
 moveq #39,%d1
 moveq #27,%d2
 jsr (0x281E).w
 move.b #8,(0xFF013A).l
 jsr (0x5AC6).w
 lea (\map).l,%a0
 lea (0xFF5000).l,%a1
 move.w #0x2100,%d0
 jsr (0x5C60).\late
 move.w #0x0222,(0xFF0380).l
 move.w #0x0442,(0xFF0382).l
 lea (0x0CFFDA).l,%a1
 lea (0xFF03A0).l,%a2
 moveq #9,%d0
 jsr (0x284E).\late
 .if \scroll_first
 move.w #0x0100,(0xFF0200).l
 move.b #0,(0xFF013A).l
 .else
 move.b #0,(0xFF013A).l
 move.w #0x0100,(0xFF0200).l
 .endif
 jsr (0x5DBA).l
 jsr (0x191C).l
 lea (0xFF8216).l,%a0
 lea (0xFF5000).l,%a1
 moveq #17,%d1
 moveq #13,%d2
 jsr (0x281E).l
1: jsr (0x5AC6).l
 subq.w #8,(0xFF0200).l
 bne.s 1b
 .endm
| The picture again in plane B at the same place.
 .macro picture_to_b
 lea (0xFF9216).l,%a0
 lea (0xFF5000).l,%a1
 moveq #17,%d1
 moveq #13,%d2
 .endm
| Colour 0 live, one frame that uploads the colours, CRAM kept, 60 frames.
 .macro text_colours
 move.w #0x0222,(0xFF0300).l
 move.b #0,(0xFF013A).l
 jsr (0x5AC6).l
 move.b #8,(0xFF013A).l
 jsr (0x191C).l
 .endm
| Lines typed from A0, three rows apart from row 4, with D0 and A2 kept around each.
 .macro typed_lines count, site
 lea (0xFF8208).l,%a2
 moveq #\count-1,%d0
1: movem.l %d0/%a2,-(%sp)
 movea.l %a2,%a1
 at \site
 bsr.w 0x18EE
 movem.l (%sp)+,%d0/%a2
 adda.w #0x180,%a2
 dbf %d0,1b
 .endm
| Frames until Start is newly pressed.
 .macro wait_start
1: jsr (0x5AC6).l
 btst #7,(0xFF0141).l
 beq.s 1b
 .endm
| Common opening.
 move.b %d0,(0xFF0138).l
 jsr (0x5E42).w
 jsr (0x289E).w
 jsr (0x36A0).w
 jsr (0x286E).w
 move.b #0,(0xFFCD35).l
 move.w #0,(0xFF0200).l
 move.w #0,(0xFF0202).l
 move.w #0,(0xFF0204).l
 move.b #1,(0xFFCDA0).l
 move.b #6,(0xFF0110).l
 move.b #8,(0xFF013A).l
 jsr (0x5AC6).w
 move.w #0x2700,%sr
 jsr (0x5052).w
 tst.b (0xFF0138).l
 beq.w 0f
| Variant 1.
 scene 0x0E5EA2, 0x0E6B44, 1, w
 move.w #60,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 move.w #0x2200,(0xFFCD04).l
 move.b #9,(0xFFCD06).l
 move.b #0,(0xFFCD07).l
 move.b #8,(0xFF013A).l
 lea (0x0EFC70).l,%a0
 moveq #9,%d7
2: move.w %d7,-(%sp)
 jsr (0x195C).w
 jsr (0x191C).w
 move.w #0x2700,%sr
 lea (0xFF8A06).l,%a1
 jsr (0x8166).l
 lea (0xFF8B86).l,%a1
 jsr (0x8166).l
 jsr (0x1912).w
 move.w (%sp)+,%d7
 dbf %d7,2b
 jsr (0x195C).w
 jsr (0x191C).w
 move.l %a0,-(%sp)
 jsr (0x286E).l
 picture_to_b
 jsr (0x281E).l
 at 0x16E6
 jsr (0x193E).w
 text_colours
 movea.l (%sp)+,%a0
 move.w #0xA200,(0xCD04).w
 typed_lines 7, 0x1724
 wait_start
 move.b #0,(0xFF013A).l
 jsr (0x5E42).l
 bra.w 0x1972
| Variant 0.
0: scene 0x0E6BC4, 0x0E7890, 0, l
 jsr (0x191C).w
 at 0x182E
 jsr (0x193E).w
 jsr (0x286E).w
 picture_to_b
 jsr (0x281E).w
 text_colours
 move.w #0xA200,(0xCD04).w
 move.b #9,(0xCD06).w
 lea (0x0EFE89).l,%a0
 typed_lines 6, 0x188E
 move.b #0,(0xFF013A).l
 wait_start
 jsr (0x2888).l
 jsr (0x5AC6).l
 lea (0xFF8208).l,%a1
 at 0x18C8
 bsr.w 0x18EE
 lea (0xFF8388).l,%a1
 at 0x18D2
 bsr.w 0x18EE
 wait_start
 jsr (0x5E42).w
 bra.w 0x1972
)";

constexpr uint32_t ENDING_NOTES = 0xFFF100; // the stand-ins' notes
constexpr uint32_t ENDING_NOTES_END = 0xFFFC00;

using EndingPad = std::function<uint8_t(int)>;

// The callees that run whole screens, stood in: each notes its address and inputs; the frame
// wait lowers the mask, counts the frame timer down and lays the pad's new presses of the frame;
// the caption printer passes its string, the character printer its character.
void ending_callees(GuestBench& b, const EndingPad& pressed)
{
    auto note = [&b](uint32_t routine) { note_call(b, ENDING_NOTES, ENDING_NOTES_END, routine); };
    for (uint32_t a : {0x005E42u, 0x00289Eu, 0x0036A0u, 0x00286Eu, 0x002888u, 0x005052u, 0x005B1Eu, 0x005C60u,
                       0x00281Eu, 0x00284Eu, 0x005DBAu})
        b.stand_in(a, [note, a] { note(a); });
    b.stand_in(0x008166, [&b, note] {
        note(0x008166);
        m68k_regs.a[0] += b.peek8(m68k_regs.a[0]) + 2u;
    });
    b.stand_in(0x00816A, [note] {
        note(0x00816A);
        m68k_regs.a[0] += 1;
        m68k_regs.a[1] += 4;
    });
    auto frame = std::make_shared<int>(0);
    b.stand_in(0x005AC6, [&b, frame, pressed] {
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0700) | 0x0300);
        *frame += 1;
        b.ram16(0xFFF000, static_cast<uint16_t>(*frame));
        b.ram8(0xFF0141, pressed(*frame));
        if (uint16_t t = b.peek16(0xFF0150))
            b.ram16(0xFF0150, static_cast<uint16_t>(t - 1));
    });
    b.continuation(0x001972);
}

// Strings of one to three characters, `count` of them in a row from `at`.
std::vector<uint8_t> strings(int count)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const int length = 1 + i % 3;
        out.push_back(static_cast<uint8_t>(length - 1));
        for (int c = 0; c < length; ++c)
            out.push_back(static_cast<uint8_t>('A' + (i + c) % 26));
    }
    return out;
}

struct EndingDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "no 68000 cross assembler";
    }
};

// Both variants to the jump into the roll (D0.b of 1, $80 and 0 with its upper bytes set), with
// Start pressed now and then; then Start pressed in every frame of variant 0's slide and only long
// after it, which the slide must not take.
TEST_F(EndingDiff, BothVariantsToTheRoll)
{
    DiffHarness h({{0x00151E, kEnding, 0x0018EE}, {0x0018EE, kHelpers, 0x00195C}, {0x00195C, kCaptionClear, 0x001972}},
                  {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.set_budget(200000000);
    h.common([](GuestBench& b) {
        EXPECT_TRUE(b.rom().bytes(0x0EFC70, strings(27)) && b.rom().bytes(0x0EFE89, strings(8)));
        b.ram_fill(0xFF0000, 0x10000, 0xA5);
        b.ram32(ENDING_NOTES, 0);
    });
    struct Case {
        const char* what;
        uint32_t d0;
        EndingPad pressed;
    };
    const EndingPad now_and_then = [](int frame) -> uint8_t {
        return frame % 97 == 0 ? 0x80 : frame % 13 == 0 ? 0x70 : 0;
    };
    // Variant 0's slide takes frames 63 to 94 (one frame at the start, one before the picture map,
    // 60 after the fade-in).
    const EndingPad in_the_slide = [](int frame) -> uint8_t {
        return (frame >= 63 && frame <= 94) || (frame > 400 && frame % 150 == 0) ? 0x80 : 0;
    };
    const Case cases[] = {
        {"variant 1", 0x01, now_and_then},
        {"variant 1 from $80", 0xFFFFFF80, now_and_then},
        {"variant 0", 0xFFFFFF00, now_and_then},
        {"variant 0, Start in the slide", 0x00000000, in_the_slide},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x00151E, [&c](GuestBench& b) {
            ending_callees(b, c.pressed);
            m68k_regs.d[0] = c.d0;
        })) << c.what;
}

} // namespace
