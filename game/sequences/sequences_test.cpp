// The helpers, the letter lines, the closing roll, the outcome message, the briefing and the
// ending, run by call with the frames stood in by what the sequences wait for.
#include <gtest/gtest.h>

#include "game/sequences/sequences_test_support.h"
#include "game/testing/exit_contract.h"

namespace {

using namespace seq_test;

struct Sequences : SequenceBench {
    QuietFrames quiet;
    void SetUp() override
    {
        SequenceBench::SetUp();
        quiet.install(bench);
    }
};

// The typewriter: n + 1 characters, each followed by 10 frames; A0 behind the string, A1 four
// bytes a character on; D0.w and D1.w run out to $FFFF.
TEST_F(Sequences, TypewriterTypesEveryCharacterAndWaitsTenFramesEach)
{
    for (uint8_t length : {uint8_t(0), uint8_t(3)}) {
        SCOPED_TRACE(int(length));
        quiet.frames = 0;
        bench.ram8(0xFF1000, length);
        for (uint8_t i = 0; i <= length; ++i)
            bench.ram8(0xFF1001 + i, static_cast<uint8_t>(0x21 + i));
        m68k_regs.a[0] = 0xFF1000;
        m68k_regs.a[1] = 0xFF8208;
        ASSERT_TRUE(bench.call(0x0018EE));
        EXPECT_EQ(quiet.frames, 10 * (length + 1));
        EXPECT_EQ(m68k_regs.a[0], 0xFF1001u + length + 1);
        EXPECT_EQ(m68k_regs.a[1], 0xFF8208u + 4 * (length + 1));
        EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 0xFFFFu);
        EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 0xFFFFu);
    }
}

TEST_F(Sequences, FrameTimerWaits)
{
    struct Case {
        uint32_t entry;
        uint16_t timer;
        int frames;
    } cases[] = {{0x001926, 0, 82}, {0x001912, 5, 120}, {0x00191C, 0, 60}, {0x00192E, 0, 1}, {0x00192E, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        quiet.frames = 0;
        bench.ram16(0xFF0150, c.timer);
        ASSERT_TRUE(bench.call(c.entry));
        EXPECT_EQ(quiet.frames, c.frames);
        EXPECT_EQ(bench.peek16(0xFF0150), 0);
    }
}

// The line-end sound: nothing at all while the typing delay is 0; else $B3 to the driver's
// request byte, the mask at 3 and 31 frames. The click: $B2 and no frame.
TEST_F(Sequences, TypingSoundsOnlyWhileTheDelayIsNotZero)
{
    struct Case {
        uint32_t entry;
        uint8_t delay;
        uint8_t sound;
        int frames;
    } cases[] = {{0x001FC6, 0, 0, 0}, {0x001FC6, 1, 0xB3, 31}, {0x001FC6, 9, 0xB3, 31},
                 {0x001F92, 0, 0, 0}, {0x001F92, 9, 0xB2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " " << int(c.delay));
        quiet.frames = 0;
        machine.bus.z80_ram[0x1C0A] = 0;
        bench.ram8(0xFF0132, c.delay);
        m68k_regs.sr = 0x2700;
        ASSERT_TRUE(bench.call(c.entry));
        EXPECT_EQ(quiet.frames, c.frames);
        EXPECT_EQ(bench.z80_ram(0x1C0A), c.sound);
        EXPECT_EQ(m68k_regs.sr & 0x0700, c.sound ? 0x0300 : 0x0700);
        EXPECT_EQ(machine.bus.z80_busreq, 0);
    }
}

// Character codes to piece lists, the final y, the side each letter comes from.
struct Char {
    uint8_t code;
    uint32_t pieces; // 0: the letter piece table's entry for the code
    uint8_t attribute;
};
const Char CHARS[] = {
    {64, 0x0CFCE2 + 8 * 62, 0x80}, {38, 0x0CFCE2 + 8 * 63, 0x80},  {42, 0x0CFCE2 + 8 * 64, 0x80},
    {46, 0x0CFCE2 + 8 * 65, 0x80}, {33, 0x0CFCE2 + 8 * 66, 0x80},  {'0', 0x0CFCE2 + 8 * 52, 0x80},
    {32, 0x0CFCE2 + 8 * 36, 0x80}, {4, 0x0CFCE2 + 8 * 8, 0x80},    {63, 0x0CFCE2 + 8 * 67, 0x80},
    {'A', 0x0CFCE2 + 8 * 0, 0x80}, {96, 0x0CFCE2 + 8 * 31, 0x80},  {'a', 0x0CFCE2 + 8 * 26, 0x80},
    {'z', 0x0CFCE2 + 8 * 51, 0x80}, {254, 0x0CFCE2 + 8 * 183, 0x80}, {3, 0x0B3003, 0xA0},
    {0, 0x0B3000, 0x80},
};
constexpr uint32_t CODES_LINE = 18, LONG_LINE = 19, LINE_DATA = 0x0B2000;

struct Letters : Sequences {
    void build_image(FixtureImage& img) override
    {
        // Line 18: the codes above, directions 1, 0, 2, 1, 0, 2, ...; line 19: 81 letters.
        std::vector<uint8_t> codes, layout;
        for (size_t i = 0; i < std::size(CHARS); ++i) {
            codes.push_back(CHARS[i].code);
            layout.insert(layout.end(), {0x01, static_cast<uint8_t>(i), static_cast<uint8_t>(10 + i),
                                         static_cast<uint8_t>(i % 3 == 0 ? 1 : i % 3 == 1 ? 0 : 2)});
        }
        codes.push_back(0xFF);
        std::vector<uint8_t> long_line(81, 'B'), long_layout(81 * 4, 0);
        long_line.push_back(0xFF);
        EXPECT_TRUE(img.place_be32(0x0EDD86 + 4 * CODES_LINE, LINE_DATA) &&
                    img.place_be32(0x0EE0B6 + 4 * CODES_LINE, LINE_DATA + 0x100) && img.place(LINE_DATA, codes) &&
                    img.place(LINE_DATA + 0x100, layout) && img.place_be32(0x0EDD86 + 4 * LONG_LINE, LINE_DATA + 0x400) &&
                    img.place_be32(0x0EE0B6 + 4 * LONG_LINE, LINE_DATA + 0x500) &&
                    img.place(LINE_DATA + 0x400, long_line) && img.place(LINE_DATA + 0x500, long_layout))
            << img.last_error();
        for (uint32_t code = 0; code < 4; ++code)
            EXPECT_TRUE(img.place_be32(0x0EDD18 + 4 * code, 0x0B3000 + code));
    }
};

TEST_F(Letters, LineBuildsOneObjectPerCharacter)
{
    bench.ram_fill(0xFFD100, 64 * 80, 0);
    bench.ram8(0xFFD100 + 55, 7); // the builder leaves the frame count alone
    bench.ram8(0xFF0136, CODES_LINE);
    ASSERT_TRUE(bench.call(0x001BB0));
    for (size_t i = 0; i < std::size(CHARS); ++i) {
        SCOPED_TRACE(int(CHARS[i].code));
        const uint32_t r = 0xFFD100 + 64 * static_cast<uint32_t>(i);
        const bool from_left = i % 3 == 0;
        const uint16_t x = static_cast<uint16_t>(0x0100 + i);
        EXPECT_EQ(bench.peek32(r + 4), CHARS[i].pieces);
        EXPECT_EQ(bench.peek8(r + 11), CHARS[i].attribute);
        EXPECT_EQ(bench.peek8(r + 10), 1);
        EXPECT_EQ(bench.peek16(r + 20), 10 + i + 128);
        EXPECT_EQ(bench.peek16(r + 16), static_cast<uint16_t>(from_left ? x - 288 : x + 288));
        EXPECT_EQ(bench.peek32(r), from_left ? 0x001CCCu : 0x001CEEu);
    }
    EXPECT_EQ(bench.peek8(0xFFD100 + 55), 7);
    EXPECT_EQ(bench.peek8(0xFFD100 + 64 * std::size(CHARS) + 10), 0) << "no record after the line";
}

// A line longer than the 80 records of the object table stops at the 80th record: nothing is
// written beyond $FFE4FF.
TEST_F(Letters, ALineOfEightyOneLettersUsesEightyRecords)
{
    bench.ram_fill(0xFFD100, 64 * 80, 0);
    bench.ram_fill(0xFFE500, 0x100, 0x5A);
    bench.ram8(0xFF0136, LONG_LINE);
    ASSERT_TRUE(bench.call(0x001BB0));
    for (uint32_t n = 0; n < 80; ++n)
        ASSERT_EQ(bench.peek8(0xFFD100 + 64 * n + 10), 1) << n;
    for (uint32_t a = 0xFFE500; a < 0xFFE600; ++a)
        ASSERT_EQ(bench.peek8(a), 0x5A) << std::hex << a;
}

// A letter flies 36 steps of 8 pixels; the 36th call sets the flag and parks it; a parked
// letter ends once the flag is 0.
TEST_F(Sequences, LettersFlyInParkAndEnd)
{
    for (uint32_t handler : {0x001CCCu, 0x001CEEu}) {
        SCOPED_TRACE(handler);
        bench.ram_fill(0xFFD100, 64, 0);
        bench.ram32(0xFFD100, handler);
        bench.ram16(0xFFD110, 500);
        bench.ram8(0xFF0134, 0);
        m68k_regs.a[0] = 0xFFD100;
        for (int call = 1; call <= 36; ++call) {
            ASSERT_EQ(bench.peek32(0xFFD100), handler) << call;
            ASSERT_TRUE(bench.call(handler));
            ASSERT_EQ(bench.peek8(0xFF0134), call == 36 ? 1 : 0) << call;
        }
        EXPECT_EQ(bench.peek16(0xFFD110), handler == 0x001CCC ? 500 + 288 : 500 - 288);
        EXPECT_EQ(bench.peek32(0xFFD100), 0x001D10u);
        ASSERT_TRUE(bench.call(0x001D10));
        EXPECT_EQ(bench.peek32(0xFFD100), 0x001D10u) << "parked while the flag is set";
        bench.ram8(0xFF0134, 0);
        ASSERT_TRUE(bench.call(0x001D10));
        EXPECT_EQ(bench.peek32(0xFFD100), 0u) << "the record cleared";
    }
}

// The closing roll: 18 lines, the mask runs between them, only the last waits for Start, and
// the end goes to $00037C (the opening), never to the title.
TEST_F(Sequences, ClosingRollShowsEighteenLinesAndEndsInTheOpening)
{
    bench.continuation(0x00037C);
    bench.continuation(0x005EAA);
    ASSERT_TRUE(bench.count_calls(0x001BB0));
    ASSERT_TRUE(bench.count_calls(0x002C12));
    // Start every 50 frames and A in the others: neither moves a line on.
    quiet.pressed = [](int frame) -> uint8_t { return frame % 50 == 0 ? 0x80 : 0x40; };
    bench.set_call_budget(400000000); // 17 mask runs over 13 KB of tiles
    ASSERT_TRUE(bench.call(0x001972));
    EXPECT_EQ(bench.calls(0x001BB0), 18);
    EXPECT_EQ(bench.calls(0x002C12), 17 * 12) << "a 12-frame mask run after each of lines 0-16";
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued().back(), "continued at $00037C");
    EXPECT_EQ(bench.peek16(0xFF0032), 0x8C81);
    EXPECT_EQ(bench.peek8(0xFF0110), 6);
    EXPECT_EQ(bench.z80_ram(0x1C0A), 0x82) << "the roll's sound, straight to the driver";
}

} // namespace

namespace {

using namespace seq_test;

// The outcome kind picks the message number: 0-2 from $FFCC30/32/34, 3 and above message 0.
TEST_F(Sequences, OutcomeKindPicksTheMessage)
{
    struct Case {
        uint8_t kind, number;
    } cases[] = {{0, 0x11}, {1, 0x22}, {2, 0x33}, {3, 0}, {4, 0}, {255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        bench.ram8(0xFFCC30, 0x11);
        bench.ram8(0xFFCC31, 0x99);
        bench.ram8(0xFFCC32, 0x22);
        bench.ram8(0xFFCC34, 0x33);
        bench.ram8(0xFF0830, 0x77);
        // Each message number reads the fixture's one-line text through the patch's table.
        quiet.pressed = start_every(40);
        bench.stand_in(0x1000D0, [] { m68k_regs.a[0] = SEQUENCE_FIXTURE_TEXTS; });
        m68k_regs.d[0] = 0xFFFFFF00u | c.kind;
        ASSERT_TRUE(bench.call(0x001D3E));
        EXPECT_EQ(bench.peek8(0xFF0830), c.number);
        EXPECT_EQ(bench.peek8(0xFF0110), 6);
        EXPECT_EQ(bench.peek8(0xFFCD35), 0);
    }
}

// Seven lines make a page: eight one-character lines put lines 1-7 three rows apart from the
// page's first position, with a line pause after lines 1-6 only, and line 8 back at the first
// position of a new page. The outcome message types on plane A, the briefing on plane B.
TEST_F(Sequences, SevenLinesAPage)
{
    struct Case {
        const char* what;
        uint32_t entry, text_call, first;
    } cases[] = {{"outcome message", 0x001D3E, 0x1000D0, 0xFF8208}, {"briefing", 0x002006, 0x1000C0, 0xFF9208}};
    ASSERT_TRUE(bench.count_calls(0x001FC6));
    // Where each character of the text's plane is printed.
    std::vector<uint32_t> at;
    uint32_t plane = 0;
    ASSERT_TRUE(bench.observe_calls(0x00816A, [&at, &plane] {
        if ((m68k_regs.a[1] & ~0xFFFu) == plane)
            at.push_back(m68k_regs.a[1]);
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t i = 0; i < 8; ++i) {
            bench.ram8(0xFF1000 + 2 * i, i == 7 ? 0x40 : 0x00);
            bench.ram8(0xFF1001 + 2 * i, static_cast<uint8_t>(0x21 + i));
        }
        bench.stand_in(c.text_call, [] { m68k_regs.a[0] = 0xFF1000; });
        at.clear();
        plane = c.first & ~0xFFFu;
        quiet.pressed = start_every(40);
        int pauses = bench.calls(0x001FC6);
        m68k_regs.d[0] = 0;
        ASSERT_TRUE(bench.call(c.entry));
        std::vector<uint32_t> expected;
        for (uint32_t k = 0; k < 7; ++k)
            expected.push_back(c.first + 0x180 * k);
        expected.push_back(c.first);
        EXPECT_EQ(at, expected);
        EXPECT_EQ(bench.calls(0x001FC6) - pauses, 6);
    }
}

// The briefing from the campaign's intro: the map's one marker, the title page, the text, and the
// return.
TEST_F(Sequences, CampaignIntroRunsTheBriefingAndReturns)
{
    int request_first_frame = -1;
    quiet.pressed = [&](int frame) -> uint8_t {
        if (frame == 1)
            request_first_frame = bench.peek8(0xFF013A);
        return frame % 40 == 0 ? 0x80 : 0;
    };
    ASSERT_TRUE(bench.count_calls(0x001F92));
    ASSERT_TRUE(bench.call(0x002006));
    EXPECT_EQ(request_first_frame, 8) << "the first frame keeps CRAM";
    EXPECT_EQ(bench.peek8(0xFF0110), 6);
    EXPECT_EQ(bench.calls(0x001F92), 2) << "two characters typed, a click each";
    EXPECT_EQ(bench.peek8(0xFFD10A), 0) << "the marker objects cleared";
    EXPECT_EQ(bench.peek8(0xFF0134), 0x41) << "the last line's header";
}

// The ending: variant 0 types 8 strings from $0EFE89, any other variant 20 captions and 7 typed
// strings from $0EFC70; the picture slides for 32 frames to scroll 0; then the closing roll.
TEST_F(Sequences, EndingVariantsAndTheirStrings)
{
    struct Case {
        uint8_t variant;
        int typed, printed;
    } cases[] = {{0, 8, 0}, {1, 7, 20}, {0x80, 7, 20}};
    ASSERT_TRUE(bench.count_calls(0x0018EE));
    ASSERT_TRUE(bench.count_calls(0x008166));
    bench.continuation(0x001972);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.variant));
        int typed = bench.calls(0x0018EE), printed = bench.calls(0x008166);
        int slide_frames = 0;
        quiet.pressed = [&](int frame) -> uint8_t {
            uint16_t scroll = bench.peek16(0xFF0200);
            slide_frames += scroll > 0 && scroll < 0x0100;
            return frame % 200 == 0 ? 0x80 : 0;
        };
        m68k_regs.d[0] = c.variant;
        ASSERT_TRUE(bench.call(0x00151E));
        EXPECT_EQ(bench.calls(0x0018EE) - typed, c.typed);
        EXPECT_EQ(bench.calls(0x008166) - printed, c.printed);
        EXPECT_EQ(slide_frames, 31) << "256 pixels in 32 frames of 8";
        EXPECT_EQ(bench.peek16(0xFF0200), 0);
        EXPECT_EQ(bench.peek8(0xFF0138), c.variant);
        EXPECT_EQ(bench.continued().back(), "continued at $001972");
    }
}

} // namespace

namespace {

using namespace seq_test;

// The registers each small routine may change and the condition codes it leaves; everything else
// (the other registers, the system byte, the stack) as at entry.
TEST_F(Sequences, ExitContracts)
{
    struct Case {
        const char* name;
        uint32_t entry;
        ExitContract contract;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"wait_frames_82", 0x001926, {"", "", 0x2304}, [] { m68k_regs.sr = 0x2700; }},
        {"wait_frame_timer", 0x00192E, {"", "", 0x2304}, [] { m68k_regs.sr = 0x2700; }},
        {"ending_palette_load", 0x00193E, {"d0/a1-a2", "", std::nullopt}, nullptr},
        {"caption_rows_clear", 0x00195C, {"d0/a6", "", std::nullopt}, nullptr},
        {"typing_end_sound, delay 0", 0x001FC6, {"", "Z1", std::nullopt}, [this] { bench.ram8(0xFF0132, 0); }},
        {"typing_char_sound, delay 0", 0x001F92, {"", "Z1", std::nullopt}, [this] { bench.ram8(0xFF0132, 0); }},
        {"typing_char_sound", 0x001F92, {"", "", 0x2300}, [this] { bench.ram8(0xFF0132, 9); }},
        {"typing_end_sound", 0x001FC6, {"d0", "", 0x2300}, [this] { bench.ram8(0xFF0132, 9); }},
        {"letters_stop_all", 0x001CB0, {"d0/d7/a0-a1", "", std::nullopt}, nullptr},
        {"letter_line_build", 0x001BB0, {"d0-d1/a0-a2/a4", "", std::nullopt}, [this] { bench.ram8(0xFF0136, 3); }},
        {"letter_fly_right", 0x001CCC, {"", "", std::nullopt}, [] { m68k_regs.a[0] = 0xFFD100; }},
        {"letter_fly_left", 0x001CEE, {"", "", std::nullopt}, [] { m68k_regs.a[0] = 0xFFD100; }},
        {"briefing_map_markers", 0x002460, {"d0/d7/a0-a2", "", std::nullopt}, nullptr},
        {"briefing_marker_start", 0x0024D4, {"", "", std::nullopt}, [] { m68k_regs.a[0] = 0xFFD100; }},
        {"briefing_marker_blink", 0x0024F0, {"", "", std::nullopt}, [] { m68k_regs.a[0] = 0xFFD100; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 7; ++i)
            m68k_regs.d[i] = 0x11111111u * (i + 1);
        for (int i = 0; i < 7; ++i)
            m68k_regs.a[i] = 0x00F00000u + 0x100u * i;
        m68k_regs.sr = 0x2704;
        if (c.prepare)
            c.prepare();
        EXPECT_TRUE(bench.call_keeping(c.entry, c.contract));
    }
}

} // namespace
