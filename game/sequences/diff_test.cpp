// The letter handlers and their stop, the marker builder and handlers and the caption clear
// against reference 68000 programs written from their descriptions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/game_routines.h"
#include "game/sequences/helper_references.h"
#include "game/testing/diff_harness.h"

namespace {

const char* const kLetters = R"(
 lea (0xFFD100).l,%a0
 moveq #79,%d7
1: clr.b 10(%a0)
 lea 64(%a0),%a0
 dbf %d7,1b
 jsr (0x36A0).l
 rts
 at 0x1CCC
 addq.w #8,16(%a0)
 addq.b #1,55(%a0)
 cmpi.b #36,55(%a0)
 bcc.s 1f
 rts
1: move.b #1,(0xFF0134).l
 move.l #0x1D10,(%a0)
 rts
 at 0x1CEE
 subq.w #8,16(%a0)
 addq.b #1,55(%a0)
 cmpi.b #36,55(%a0)
 bcc.s 1f
 rts
1: move.b #1,(0xFF0134).l
 move.l #0x1D10,(%a0)
 rts
 at 0x1D10
 tst.b (0xFF0134).l
 beq.w 0x368E
 rts
)";

const char* const kMarkers = R"(
 move.b #0,(0xFF0134).l
 moveq #0,%d0
 move.b (0xFFCC37).l,%d0
 lsl.w #5,%d0
 lea (0x4A22).l,%a1
 adda.w %d0,%a1
 lea (0x377A).l,%a2
 lea (0xFFD100).l,%a0
 moveq #7,%d7
1: .word 0x217C, 0x0000, 0x24D4, 0x0000 | move.l #$24D4,0(a0)
 move.b #1,10(%a0)
 move.l %a2,4(%a0)
 move.w (%a1)+,16(%a0)
 beq.s 2f
 addi.w #128,16(%a0)
 move.w (%a1)+,20(%a0)
 addi.w #120,20(%a0)
 move.b #32,11(%a0)
 lea 8(%a2),%a2
 lea 64(%a0),%a0
 dbf %d7,1b
 rts
2: move.b #0,10(%a0)
 lea 64(%a0),%a0
 dbf %d7,2b
 rts
 at 0x24D4
 move.b #1,54(%a0)
 move.b #0,55(%a0)
 move.w 20(%a0),40(%a0)
 .word 0x217C, 0x0000, 0x24F0, 0x0000 | move.l #$24F0,0(a0)
 rts
 at 0x24F0
 subq.b #1,54(%a0)
 beq.s 1f
 rts
1: move.b #16,54(%a0)
 addq.b #1,55(%a0)
 cmpi.b #10,55(%a0)
 bcc.s 3f
 btst #0,55(%a0)
 bne.s 2f
 move.w #0,20(%a0)
 rts
2: move.w 40(%a0),20(%a0)
 rts
3: move.b #1,(0xFF0134).l
 .word 0x217C, 0x0000, 0x27BC, 0x0000 | move.l #$27BC,0(a0)
 rts
)";

// One record per character up to the end byte: the glyph tests in their order (the five
// specials, below 64, 97 and above, the rest), codes 0-3 from the piece table (3 in palette
// line 1), the direction byte 1 against any other value.
const char* const kLetterLine = R"(
 lea (0xFFD100).l,%a0
 moveq #0,%d0
 move.b (0xFF0136).l,%d0
 lsl.w #2,%d0
 lea (0xEDD86).l,%a1
 movea.l 0(%a1,%d0.w),%a1
 lea (0xEE0B6).l,%a2
 movea.l 0(%a2,%d0.w),%a2
1: moveq #0,%d0
 move.b (%a1)+,%d0
 cmpi.b #0xFF,%d0
 beq.w 9f
 move.b #0x80,11(%a0)
 cmpi.b #4,%d0
 bcc.s 2f
 cmpi.b #3,%d0
 bne.s 3f
 move.b #0xA0,11(%a0)
3: lsl.w #2,%d0
 lea (0xEDD18).l,%a4
 movea.l 0(%a4,%d0.w),%a4
 bra.w 6f
2: cmpi.b #64,%d0
 beq.s 10f
 cmpi.b #38,%d0
 beq.s 11f
 cmpi.b #42,%d0
 beq.s 12f
 cmpi.b #46,%d0
 beq.s 13f
 cmpi.b #33,%d0
 beq.s 14f
 cmpi.b #64,%d0
 bcs.s 20f
 cmpi.b #97,%d0
 bcc.s 21f
 subi.b #65,%d0
5: lsl.w #3,%d0
 lea (0xCFCE2).l,%a4
 adda.w %d0,%a4
6: move.l %a4,4(%a0)
 move.w (%a2)+,%d0
 moveq #0,%d1
 move.b (%a2)+,%d1
 addi.w #128,%d1
 move.w %d1,20(%a0)
 cmpi.b #1,(%a2)+
 bne.s 7f
 subi.w #288,%d0
 move.l #0x1CCC,(%a0)
 bra.w 8f
7: addi.w #288,%d0
 move.l #0x1CEE,(%a0)
8: move.w %d0,16(%a0)
 move.b #1,10(%a0)
 lea 64(%a0),%a0
 bra.w 1b
10: moveq #62,%d0
 bra.w 5b
11: moveq #63,%d0
 bra.w 5b
12: moveq #64,%d0
 bra.w 5b
13: moveq #65,%d0
 bra.w 5b
14: moveq #66,%d0
 bra.w 5b
20: addq.b #4,%d0
 bra.w 5b
21: subi.b #71,%d0
 bra.w 5b
9: rts
)";

// The typing of one line's (header AND $3F) + 1 characters, each followed by $FF0132 + 1 frames
// in which a new A, B or C sets the delay to 0 (the outcome message and the briefing body type
// alike).
const char* const kTypeCharacters = R"(
 .macro type_characters
 andi.w #0x3F,%d6
12: movem.l %d5-%d6/%a2,-(%sp)
 moveq #0,%d7
 jsr (0x816A).l
 bsr.w 0x1F92
 movem.l (%sp)+,%d5-%d6/%a2
 moveq #0,%d0
 move.b (0xFF0132).l,%d0
13: jsr (0x5AC6).l
 move.b (0xFF0141).l,%d1
 andi.b #0x70,%d1
 beq.s 4f
 move.b #0,(0xFF0132).l
4: dbf %d0,13b
 dbf %d6,12b
 .endm
)";

// The outcome message from its entry (the callees stood in) through the typing steps: pages of
// seven lines, empty lines, the delay and its speed-up, the line-end pause, the page and message
// ends, with the two typing sounds.
const char* const kOutcome = R"(
 move.w #0x2700,%sr
 move.w #0x8134,(0xC00004).l
 cmpi.b #3,%d0
 bcs.w 1f
 move.b #0,(0xFF0830).l
 bra.s 2f
 at 0x1D5C
1: andi.w #0xFF,%d0
 add.w %d0,%d0
 lea (0xFFCC30).l,%a0
 move.b 0(%a0,%d0.w),(0xFF0830).l
2: jsr (0x289E).l
 jsr (0x36A0).l
 jsr (0x286E).l
 move.b #0,(0xFFCD35).l
 move.w #0,(0xFF0200).l
 move.w #0,(0xFF0202).l
 move.b #1,(0xFFCDA0).l
 move.b #6,(0xFF0110).l
 move.b #8,(0xFF013A).l
 jsr (0x5AC6).l
 move.w #0x2700,%sr
 jsr (0x5052).l
 move.l #0x40000000,(0xC00004).l
 lea (0xDB37A).l,%a0
 jsr (0x5B1E).l
 move.l #0x7C000001,(0xC00004).l
 lea (0xECEB0).l,%a0
 jsr (0x5B1E).l
 lea (0xDF572).l,%a0
 lea (0xFF5000).l,%a1
 moveq #0,%d0
 jsr (0x5C60).l
 lea (0xFF5000).l,%a1
 lea (0xFF9000).l,%a0
 moveq #39,%d1
 moveq #27,%d2
 jsr (0x281E).l
 lea (0x4868).l,%a1
 lea (0xFF0386).l,%a2
 moveq #12,%d0
 jsr (0x284E).l
 move.w #0x0C86,(0xFF0384).l
 lea (0xECEE4).l,%a1
 lea (0xFF03A0).l,%a2
 moveq #4,%d0
 jsr (0x284E).l
 move.b #0,(0xFF0134).l
 move.b #0,(0xFF013A).l
 move.w #0x8174,(0xC00004).l
 jsr (0x5DBA).l
 move.w #0x0EEE,(0xFF0304).l
 move.w #30,(0xFF0150).l
3: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 3b
 jsr (0x342A).l
 move.w #0x03E4,(0xFFCD04).l
 move.b #2,(0xFFCD06).l
 move.b #0,(0xFFCD07).l
 lea (0x2539A).l,%a0
 lea (0xFF2000).l,%a4
 jsr (0x7B98).l
 moveq #0,%d0
 move.b (0xFF0830).l,%d0
 add.w %d0,%d0
 jsr (0x1000D0).l
 at 0x1EC4
| Typing step 1: the page.
10: move.b #9,(0xFF0132).l
 lea (0xFF8208).l,%a2
 moveq #0,%d5
| Step 2: the line and its header.
 at 0x1ED4
11: movea.l %a2,%a1
 moveq #0,%d6
 move.b (%a0)+,%d6
 move.b %d6,(0xFF0134).l
 btst #7,%d6
 bne.w 14f
| Step 3: (header AND $3F) + 1 characters, each followed by $FF0132 + 1 frames.
 type_characters
| Steps 4 and 5: the last line ends the message, the seventh the page.
 at 0x1F2A
14: btst #6,(0xFF0134).l
 bne.s 17f
 addq.b #1,%d5
 cmpi.b #7,%d5
 bcc.w 15f
 adda.w #0x180,%a2
 at 0x1F42
 bsr.w 0x1FC6
 bra.w 11b
| Step 6: the page end.
15: jsr (0x5AC6).l
 btst #7,(0xFF0141).l
 beq.s 15b
 jsr (0x2888).l
 move.w #0x03E4,(0xFFCD04).l
 jsr (0x5AC6).l
 bra.w 10b
| Step 7: the message end.
 at 0x1F72
17: jsr (0x5AC6).l
 btst #7,(0xFF0141).l
 beq.w 17b
 jsr (0x2888).l
 jsr (0x5AC6).l
 rts
)";

// The two typing sounds: $B2 per character, $B3 and 31 frames per line end, while the delay is
// not 0.
const char* const kTypingSounds = R"(
| The character sound: $B2 with the bus held while the delay is not 0.
 tst.b (0xFF0132).l
 beq.s 1f
 move.w #0x2700,%sr
 move.w #0x0100,(0xA11100).l
2: btst #0,(0xA11100).l
 bne.s 2b
 move.b #0xB2,(0xA01C0A).l
 move.w #0,(0xA11100).l
 move.w #0x2300,%sr
1: rts
| The line-end sound: $B3 and 31 frames while the delay is not 0.
 at 0x1FC6
 tst.b (0xFF0132).l
 beq.s 1f
 move.w #0x2700,%sr
 move.w #0x0100,(0xA11100).l
2: btst #0,(0xA11100).l
 bne.s 2b
 move.b #0xB3,(0xA01C0A).l
 move.w #0,(0xA11100).l
 move.w #0x2300,%sr
 moveq #30,%d0
3: jsr (0x5AC6).l
 dbf %d0,3b
1: rts
)";

// The briefing body from its entry (the callees but the markers and the sounds stood in): the
// markers until they end, the title page, then the text typed as the outcome message's but on
// plane B, its page end keeping the text position across the plane clear.
const char* const kClearScreen = R"(
 .macro clear_screen
 bsr.w 0x289E
 bsr.w 0x36A0
 bsr.w 0x286E
 move.b #8,(0xFF013A).l
 bsr.w 0x5AC6
 move.w #0x0EEE,(0xFF0304).l
 move.b #0,(0xFF013A).l
 bsr.w 0x5AC6
 move.w #1,(0xFFCD04).l
 move.b #2,(0xFFCD06).l
 move.b #0,(0xFFCD07).l
 move.b #8,(0xFF013A).l
 .endm
)";

const char* const kBriefingBody = R"(
| Steps 1-5: the picture 90 frames, the map picture, 90 frames, the markers until they end.
 move.w #90,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 move.w #0x2700,%sr
 bsr.w 0x23F4
 move.b #8,(0xFF013A).l
 move.w #90,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 bsr.w 0x2460
1: bsr.w 0x5AC6
 bsr.w 0x3512
 tst.b (0xFF0134).l
 beq.s 1b
 move.b #0,(0xFF013A).l
 bsr.w 0x5E42
 move.w #30,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
| Step 6.
 at 0x2192
 clear_screen
| Step 7: the title page.
 lea (0xEF242).l,%a0
 lea (0xFF848C).l,%a1
 bsr.w 0x8166
 lea (0xFFCC00).l,%a0
 lea (0xFF84A0).l,%a1
 moveq #7,%d7
 bsr.w 0x816A
 lea (0xEF499).l,%a0
 lea (0xFF8794).l,%a1
 bsr.w 0x8166
 moveq #0,%d6
 move.b (0xFFCC2E).l,%d6
 lsl.w #2,%d6
 lea (0xEF11B).l,%a0
 adda.w %d6,%a0
 lea (0xFF87A0).l,%a1
 bsr.w 0x8166
 lea (0xEF47E).l,%a0
 lea (0xFF8990).l,%a1
 bsr.w 0x8166
 lea (0xFF89A0).l,%a1
 moveq #0,%d1
 move.b (0xFFCC14).l,%d1
 moveq #1,%d3
 bsr.w 0x83AC
 lea (0xEF080).l,%a0
 bsr.w 0x8166
 moveq #0,%d1
 move.b (0xFFCC15).l,%d1
 moveq #1,%d3
 bsr.w 0x83AC
 lea (0xEF080).l,%a0
 bsr.w 0x8166
 moveq #0,%d1
 move.b (0xFFCC16).l,%d1
 moveq #1,%d3
 bsr.w 0x83AC
| Steps 8 and 9.
 at 0x2280
1: jsr (0x5AC6).l
 btst #7,(0xFF0141).l
 beq.s 1b
 bsr.w 0x5E42
 move.w #30,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0x22AA
 clear_screen
 move.w #30,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
| Steps 10 and 11.
 lea (0x23EB6).l,%a0
 lea (0xFF2000).l,%a4
 bsr.w 0x7B98
 moveq #0,%d0
 move.b (0xFFCC37).l,%d0
 add.w %d0,%d0
 at 0x2326
 jsr (0x1000C0).l
 nop
 nop
 nop
 nop
 nop
| Step 12: the page.
10: move.b #9,(0xFF0132).l
 lea (0xFF9208).l,%a2
 moveq #0,%d5
| Steps 13 and 14: the line, its characters and their frames.
 at 0x2346
11: movea.l %a2,%a1
 moveq #0,%d6
 move.b (%a0)+,%d6
 move.b %d6,(0xFF0134).l
 btst #7,%d6
 bne.s 14f
 type_characters
| Steps 15-17.
 at 0x239A
14: btst #6,(0xFF0134).l
 bne.s 17f
 addq.b #1,%d5
 cmpi.b #7,%d5
 bcc.s 15f
 lea 384(%a2),%a2
 bsr.w 0x1FC6
 bra.s 11b
15: jsr (0x5AC6).l
 btst #7,(0xFF0141).l
 beq.s 15b
 movem.l %a0-%a1,-(%sp)
 jsr (0x286E).l
 movem.l (%sp)+,%a0-%a1
 jsr (0x5AC6).l
 bra.w 10b
17: jsr (0x5AC6).l
 btst #7,(0xFF0141).l
 beq.s 17b
 bsr.w 0x5E42
 rts
)";

// The closing roll from its entry to its jump back to the opening: the set-up, 18 entries built
// and flown in, each but the last held, masked and removed; the last until a new Start.
const char* const kClosingRoll = R"(
| Set-up, steps 1-16.
 jsr (0x5E42).l
 move.w #0x2700,%sr
 move.b #6,(0xFF0110).l
 move.b #0,(0xFF013A).l
 jsr (0x5052).l
 jsr (0x286E).l
 move.l #0x40000000,(0xC00004).l
 lea (0xECEEE).l,%a0
 jsr (0x5B1E).l
 move.l #0x5C000000,(0xC00004).l
 lea (0xED6C6).l,%a0
 jsr (0x5B1E).l
 move.l #0x40000002,(0xC00004).l
 lea (0xD3C04).l,%a0
 jsr (0x5B1E).l
 lea (0xEDCD8).l,%a1
 lea (0xFF0380).l,%a2
 moveq #31,%d0
 jsr (0x284E).l
 lea (0xD49BC).l,%a1
 lea (0xFF03C0).l,%a2
 moveq #5,%d0
 jsr (0x284E).l
 lea (0xD4908).l,%a0
 lea (0xFF5000).l,%a1
 move.w #0x4400,%d0
 jsr (0x5C60).l
 lea (0xFF5000).l,%a1
 lea (0xFF9000).l,%a0
 moveq #39,%d1
 moveq #27,%d2
 jsr (0x281E).l
 jsr (0x36A0).l
 jsr (0x5AC6).l
 jsr (0x5DBA).l
 move.w #0x2700,%sr
 move.w #0x0100,(0xA11100).l
1: btst #0,(0xA11100).l
 bne.s 1b
 move.b #0x82,(0xA01C0A).l
 move.w #0,(0xA11100).l
 move.w #90,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 move.w #0x8C89,(0xFF0032).l
 move.b #0,(0xFF0136).l
 move.b #0,(0xFF0134).l
 at 0x1A94
10: jsr (0x1BB0).l
 jsr (0x3512).l
| Step 17: the letters fly in; step 18: the last entry stays.
2: jsr (0x5AC6).l
 jsr (0x3512).l
 tst.b (0xFF0134).l
 beq.s 2b
 cmpi.b #17,(0xFF0136).l
 bcs.s 3f
| Steps 27-29.
 move.b #0,(0xFF013A).l
4: jsr (0x5AC6).l
 btst #7,(0xFF0141).l
 beq.s 4b
 jsr (0x5E42).l
 jsr (0x1CB0).l
 jsr (0x286E).l
 move.w #0,(0xFF0200).l
 jsr (0x5AC6).l
 move.w #0x8C81,(0xFF0032).l
 jmp (0x37C).w
| Steps 19-22: the hold, the tile buffer, the mask run of masks 0 to 10.
 at 0x1B02
3: bsr.w 0x1926
 lea (0xECEEE).l,%a0
 lea (0xFF0800).l,%a4
 jsr (0x5B30).l
 lea (0xED6C6).l,%a0
 lea (0xFF2400).l,%a4
 jsr (0x5B30).l
 move.b #1,(0xFF0132).l
 move.b #0xFF,(0xFF0130).l
5: jsr (0x5AC6).l
 moveq #4,%d0
 jsr (0x2C12).l
 cmpi.b #11,(0xFF0130).l
 bcs.s 5b
| Steps 23-26.
 move.b #0,(0xFF013A).l
 move.b #0,(0xFF0134).l
 bsr.w 0x3512
 bsr.w 0x2888
 bsr.w 0x5AC6
 addq.b #1,(0xFF0136).l
 bsr.w 0x1CB0
 bsr.w 0x3512
 bsr.w 0x5AC6
 lea (0xECEEE).l,%a0
 lea (0xFF0800).l,%a4
 bsr.w 0x5B30
 lea (0xED6C6).l,%a0
 lea (0xFF2400).l,%a4
 bsr.w 0x5B30
 move.b #4,(0xFF013A).l
 bsr.w 0x5AC6
 bra.w 10b
)";

// The 82-frame wait and the frame-timer wait it falls into.
const char* const kWait82 = R"(
 move.w #82,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 rts
)";


using Pad = std::function<uint8_t(int)>;

// The frame wait: the frame timer counted down and the pad's new presses of the frame laid.
void frame_wait(GuestBench& b, const Pad& pressed)
{
    auto frame = std::make_shared<int>(0);
    b.stand_in(0x005AC6, [&b, frame, pressed] {
        *frame += 1;
        b.ram8(0xFF0141, pressed(*frame));
        if (uint16_t t = b.peek16(0xFF0150))
            b.ram16(0xFF0150, static_cast<uint16_t>(t - 1));
    });
}

// Typed texts and the pads that page them: a page of seven lines (one empty, one of three
// characters) and a last line of one; an empty last line; a seventh line that is the last.
struct TypingCase {
    const char* what;
    std::vector<uint8_t> text;
    Pad pressed;
};
std::vector<TypingCase> typing_cases()
{
    const Pad start_only = [](int frame) -> uint8_t { return frame % 90 == 0 ? 0x80 : 0; };
    const Pad with_abc = [](int frame) -> uint8_t {
        return frame % 150 == 0 ? 0x80 : frame % 41 == 0 ? 0x40 : frame % 67 == 0 ? 0x20 : frame % 53 == 0 ? 0x10
               : frame % 29 == 0 ? 0x01 : 0;
    };
    const std::vector<uint8_t> two_pages = {0x02, 'A', 'B', 'C', 0x80, 0x00, 'D', 0x00, 'E', 0x00, 'F',
                                            0x00, 'G', 0x00, 'H', 0x40, 'I'};
    return {
        {"two pages", two_pages, start_only},
        {"two pages, sped up", two_pages, with_abc},
        {"an empty last line", {0x00, 'A', 0xC0}, start_only},
        {"the seventh line the last", {0x00, 'A', 0x80, 0x00, 'B', 0x80, 0x00, 'C', 0x80, 0x41, 'D', 'E'}, start_only},
        {"Start only late", {0x01, 'A', 'B', 0x40, 'C'}, [](int frame) -> uint8_t { return frame > 300 ? 0x80 : 0; }},
    };
}

// The callees of a typing screen stood in: the frame wait counts the timer down and lays the
// pad's new presses of each frame; the text call points A0 at `text`; the printer takes one
// character. `sprites_build` ends the objects on its third call.
void typing_bench(GuestBench& b, const std::vector<uint8_t>& text, const Pad& pressed, uint32_t text_call)
{
    for (uint32_t a : {0x00289Eu, 0x0036A0u, 0x00286Eu, 0x005052u, 0x005B1Eu, 0x005C60u, 0x00281Eu, 0x00284Eu,
                       0x005DBAu, 0x00342Au, 0x007B98u, 0x002888u, 0x005E42u, 0x008166u, 0x0083ACu, 0x0023F4u})
        b.stand_in(a, nullptr);
    frame_wait(b, pressed);
    auto builds = std::make_shared<int>(0);
    b.stand_in(0x003512, [&b, builds] {
        if (++*builds == 3)
            b.ram8(0xFF0134, 1);
    });
    b.stand_in(text_call, [] { m68k_regs.a[0] = 0xFF1000; });
    b.stand_in(0x00816A, [] { m68k_regs.a[0] += 1; });
    for (uint32_t i = 0; i < text.size(); ++i)
        b.ram8(0xFF1000 + i, static_cast<uint8_t>(text[i]));
}

struct SequencesDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "no 68000 cross assembler";
    }
};

TEST_F(SequencesDiff, CaptionClear)
{
    DiffHarness h({{0x00195C, kCaptionClear, 0x001972}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    EXPECT_TRUE(h.agrees(0x00195C, [](GuestBench& b) { b.ram_fill(0xFF8900, 0x700, 0x77); }));
}

TEST_F(SequencesDiff, TypewriterWaitsAndPalette)
{
    DiffHarness h({{0x0018EE, kHelpers, 0x00195C}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.stand_in(0x00816A, [] {
            m68k_regs.a[0] += 1;
            m68k_regs.a[1] += 4;
        });
        b.stand_in(0x00284E, nullptr);
        frame_wait(b, [](int) { return uint8_t(0); });
        const uint8_t text[] = {0x03, 'A', 'B', 'C', 'D'};
        for (uint32_t i = 0; i < sizeof text; ++i)
            b.ram8(0xFF1000 + i, text[i]);
    });
    for (uint8_t length : {uint8_t(0), uint8_t(1), uint8_t(3)})
        EXPECT_TRUE(h.agrees(0x0018EE, [length](GuestBench& b) {
            b.ram8(0xFF1000, length);
            m68k_regs.a[0] = 0xFF1000;
            m68k_regs.a[1] = 0xFF8604;
        })) << int(length);
    for (uint32_t wait : {0x001912u, 0x00191Cu, 0x001926u, 0x00192Eu})
        for (uint16_t timer : {uint16_t(0), uint16_t(1), uint16_t(5)})
            EXPECT_TRUE(h.agrees(wait, [timer](GuestBench& b) { b.ram16(0xFF0150, timer); })) << wait << " " << timer;
    EXPECT_TRUE(h.agrees(0x00193E));
}

TEST_F(SequencesDiff, LetterHandlersAndTheStop)
{
    DiffHarness h({{0x001CB0, kLetters, 0x001D1C}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD100, 80 * 64, 0x5A);
        m68k_regs.a[0] = 0xFFD140;
    });
    // (The stop and the end of a parked letter go on into the sprite and object clears, which the
    // reference run does not follow; their tests run them.)
    for (uint32_t handler : {0x001CCCu, 0x001CEEu})
        for (uint8_t count : {uint8_t(0), uint8_t(34), uint8_t(35), uint8_t(36), uint8_t(255)})
            EXPECT_TRUE(h.agrees(handler, [count](GuestBench& b) {
                m68k_regs.a[0] = 0xFFD140;
                b.ram8(0xFFD140 + 55, count);
                b.ram16(0xFFD140 + 16, 0x0004);
            })) << handler << " " << int(count);
    EXPECT_TRUE(h.agrees(0x001D10, [](GuestBench& b) {
        m68k_regs.a[0] = 0xFFD140;
        b.ram8(0xFF0134, 1);
    }));
}

TEST_F(SequencesDiff, MarkersAndTheirHandlers)
{
    DiffHarness h({{0x002460, kMarkers, 0x002534}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // Map 0: three markers; map 1: eight.
        const uint16_t map0[] = {0x0010, 0x0020, 0x0030, 0x0040, 0x0050, 0x0060, 0x0000};
        for (uint32_t i = 0; i < std::size(map0); ++i)
            b.rom().be16(0x004A22 + 2 * i, map0[i]);
        for (uint32_t i = 0; i < 16; ++i)
            b.rom().be16(0x004A42 + 2 * i, static_cast<uint16_t>(0x0100 + i));
        b.ram_fill(0xFFD100, 8 * 64, 0x33);
    });
    for (uint8_t map : {uint8_t(0), uint8_t(1)})
        EXPECT_TRUE(h.agrees(0x002460, [map](GuestBench& b) { b.ram8(0xFFCC37, map); })) << int(map);
    EXPECT_TRUE(h.agrees(0x0024D4, [](GuestBench&) { m68k_regs.a[0] = 0xFFD100; }));
    for (uint8_t countdown : {uint8_t(1), uint8_t(2)})
        for (uint8_t count : {uint8_t(0), uint8_t(1), uint8_t(8), uint8_t(9), uint8_t(10)})
            EXPECT_TRUE(h.agrees(0x0024F0, [countdown, count](GuestBench& b) {
                m68k_regs.a[0] = 0xFFD100;
                b.ram8(0xFFD100 + 54, countdown);
                b.ram8(0xFFD100 + 55, count);
                b.ram16(0xFFD100 + 40, 0x0123);
            })) << int(countdown) << " " << int(count);
}

TEST_F(SequencesDiff, LetterLineBuild)
{
    DiffHarness h({{0x001BB0, kLetterLine, 0x001CB0}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // Line 0: every character class and the edges between them; line 1: empty; line 2: the
    // direction byte and the 16-bit starts; lines 3 and 4: 79 and 80 characters.
    std::vector<uint8_t> every = {0, 1, 2, 3, 4, 32, 33, 38, 42, 46, 48, 57, 63, 64, 65, 90, 96, 97, 122, 254};
    struct Line {
        std::vector<uint8_t> codes, layout;
    };
    std::vector<Line> lines(5);
    for (size_t i = 0; i < every.size(); ++i) {
        lines[0].codes.push_back(every[i]);
        lines[0].layout.insert(lines[0].layout.end(),
                               {0x01, static_cast<uint8_t>(8 * i), static_cast<uint8_t>(40 + i), static_cast<uint8_t>(i % 2)});
    }
    const uint8_t directions[] = {0, 1, 2, 0xFF, 1, 0};
    const uint16_t xs[] = {0x0000, 0x011F, 0xFFF0, 0x0120, 0x7FFF, 0xFEE0};
    for (size_t i = 0; i < std::size(xs); ++i) {
        lines[2].codes.push_back('K');
        lines[2].layout.insert(lines[2].layout.end(), {static_cast<uint8_t>(xs[i] >> 8), static_cast<uint8_t>(xs[i]),
                                                       static_cast<uint8_t>(i == 0 ? 0 : 255), directions[i]});
    }
    for (size_t n : {size_t(79), size_t(80)}) {
        Line& l = lines[n - 76];
        for (size_t i = 0; i < n; ++i) {
            l.codes.push_back(static_cast<uint8_t>('a' + i % 26));
            l.layout.insert(l.layout.end(), {0x00, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i % 3)});
        }
    }
    h.common([lines](GuestBench& b) {
        for (uint32_t n = 0; n < lines.size(); ++n) {
            const uint32_t text = 0x0B2000 + 0x200 * n, layout = 0x0B4000 + 0x200 * n;
            std::vector<uint8_t> codes = lines[n].codes;
            codes.push_back(0xFF);
            EXPECT_TRUE(b.rom().be32(0x0EDD86 + 4 * n, text) && b.rom().be32(0x0EE0B6 + 4 * n, layout) &&
                        b.rom().bytes(text, codes) && (lines[n].layout.empty() || b.rom().bytes(layout, lines[n].layout)))
                << n;
        }
        for (uint32_t code = 0; code < 4; ++code)
            EXPECT_TRUE(b.rom().be32(0x0EDD18 + 4 * code, 0x0B3000 + 0x10 * code));
        b.ram_fill(0xFFD100, 80 * 64, 0x5A);
    });
    for (uint8_t line = 0; line < 5; ++line)
        EXPECT_TRUE(h.agrees(0x001BB0, [line](GuestBench& b) { b.ram8(0xFF0136, line); })) << int(line);
}

TEST_F(SequencesDiff, OutcomeMessageTyping)
{
    DiffHarness h({{0x001D3E, kOutcome, 0x001F92}, {0x001F92, kTypingSounds, 0x002006}}, {register_game_routines},
                  kTypeCharacters);
    ASSERT_TRUE(h.ready()) << h.error();
    h.set_budget(200000000);
    for (const TypingCase& c : typing_cases())
        for (uint8_t kind : {uint8_t(0), uint8_t(2), uint8_t(3), uint8_t(255)}) {
            EXPECT_TRUE(h.agrees(0x001D3E, [&c, kind](GuestBench& b) {
                typing_bench(b, c.text, c.pressed, 0x1000D0);
                b.ram8(0xFFCC30, 5);
                b.ram8(0xFFCC32, 6);
                b.ram8(0xFFCC34, 7);
                m68k_regs.d[0] = 0x1234FF00u | kind;
            })) << c.what << " " << int(kind);
        }
}

TEST_F(SequencesDiff, BriefingBodyTyping)
{
    DiffHarness h({{0x002120, kBriefingBody, 0x0023F4}, {0x001F92, kTypingSounds, 0x002006}, {0x002460, kMarkers, 0x002534}},
                  {register_game_routines}, std::string(kClearScreen) + kTypeCharacters);
    ASSERT_TRUE(h.ready()) << h.error();
    h.set_budget(200000000);
    h.common([](GuestBench& b) {
        // Map 1: two markers.
        const uint16_t markers[] = {0x0010, 0x0020, 0x0030, 0x0040, 0x0000};
        for (uint32_t i = 0; i < std::size(markers); ++i)
            EXPECT_TRUE(b.rom().be16(0x004A42 + 2 * i, markers[i]));
        b.ram8(0xFFCC37, 1);
        b.ram8(0xFFCC2E, 3);
        b.ram8(0xFFCC14, 12);
        b.ram8(0xFFCC15, 4);
        b.ram8(0xFFCC16, 30);
    });
    for (const TypingCase& c : typing_cases())
        EXPECT_TRUE(h.agrees(0x002120, [&c](GuestBench& b) {
            typing_bench(b, c.text, c.pressed, 0x1000C0);
            b.stand_in(0x1000C0, [] { m68k_regs.a[0] = 0xFF1000; });
        })) << c.what;
}

TEST_F(SequencesDiff, ClosingRollEntries)
{
    DiffHarness h({{0x001972, kClosingRoll, 0x001BB0},
                   {0x001BB0, kLetterLine, 0x001CB0},
                   {0x001CB0, kLetters, 0x001D1C},
                   {0x001926, kWait82, 0x00193E}},
                  {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.set_budget(400000000);
    h.common([](GuestBench& b) {
        // Every entry two letters, from either side.
        for (uint32_t n = 0; n < 18; ++n)
            EXPECT_TRUE(b.rom().be32(0x0EDD86 + 4 * n, 0x0B2000) && b.rom().be32(0x0EE0B6 + 4 * n, 0x0B2100));
        EXPECT_TRUE(b.rom().bytes(0x0B2000, {'O', 'K', 0xFF}) &&
                    b.rom().bytes(0x0B2100, {0x00, 0xA0, 0x30, 0x01, 0x00, 0xB0, 0x30, 0x00}));
        for (uint32_t a : {0x005E42u, 0x005052u, 0x00286Eu, 0x005B1Eu, 0x00284Eu, 0x005C60u, 0x00281Eu, 0x0036A0u,
                           0x005DBAu, 0x005B30u, 0x002888u})
            b.stand_in(a, nullptr);
        // The mask step counts its step on; the sprite builder lets the letters arrive on every
        // third call.
        b.stand_in(0x002C12, [&b] { b.ram8(0xFF0130, static_cast<uint8_t>(b.peek8(0xFF0130) + 1)); });
        auto builds = std::make_shared<int>(0);
        b.stand_in(0x003512, [&b, builds] {
            if (++*builds % 3 == 0)
                b.ram8(0xFF0134, 1);
        });
        b.continuation(0x00037C);
        b.ram_fill(0xFFD100, 80 * 64, 0x00);
    });
    // Start held from the ending (a press in every frame) and Start pressed now and then, with A,
    // B and C between.
    const Pad pads[] = {
        [](int) -> uint8_t { return 0x80; },
        [](int frame) -> uint8_t { return frame % 500 == 0 ? 0x80 : frame % 7 == 0 ? 0x70 : 0; },
    };
    for (const Pad& pressed : pads)
        EXPECT_TRUE(h.agrees(0x001972, [&pressed](GuestBench& b) { frame_wait(b, pressed); }));
}

} // namespace
