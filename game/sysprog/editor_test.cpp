// The dial-number records in battery RAM, the number line, the bar, and the number editor
// driven by a scripted keypad: typing, deleting, recalling, finishing into a record and the
// dial string, and a hostile record from the battery file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/sysprog/sysprog_test_support.h"
#include "runtime/cpu/bus_access.h"

namespace {

constexpr uint32_t RECORDS = 0x20FF09;
constexpr uint32_t SIGNATURE = 0x0FABFA;
constexpr uint32_t EDITOR_BIG_GLYPHS = 0x0F79BA;
constexpr uint32_t KEYPAD = 0x0FBBFE;
constexpr uint32_t EDITOR_BUFFER = 0xFFC520;
constexpr uint32_t DIAL = 0xFFC500;
constexpr uint32_t LINE = 0xFF8284;
constexpr uint32_t CURSOR = 0xFFB000;
constexpr uint8_t SIG0 = 0x4B, SIG1 = 0x56;

// The big glyph of code c: top long $A000 + c, bottom $B000 + c in both halves; the blank
// (every code below '0') is $0F0F0F0F over $0E0E0E0E.
uint32_t editor_glyph_top(uint8_t c) { return c < 0x30 ? 0x0F0F0F0F : 0xA000A000u + (uint32_t{c} << 16 | c); }
uint32_t editor_glyph_bottom(uint8_t c) { return c < 0x30 ? 0x0E0E0E0E : 0xB000B000u + (uint32_t{c} << 16 | c); }

struct Editor : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use(sysprog_test::routines()));
        sysprog_test::battery_ram_on();
        ASSERT_TRUE(bench.rom().bytes(SIGNATURE, {SIG0, SIG1}));
        std::vector<uint32_t> font{0x0F0F0F0F, 0x0E0E0E0E};
        for (int c = 0x30; c < 0x40; ++c) {
            font.push_back(editor_glyph_top(static_cast<uint8_t>(c)));
            font.push_back(editor_glyph_bottom(static_cast<uint8_t>(c)));
        }
        ASSERT_TRUE(bench.rom().longs(EDITOR_BIG_GLYPHS - 8, font));
        ASSERT_TRUE(bench.rom().bytes(KEYPAD, {'1', '2', '3', '4', '5', '6', '7', '8', '9', ':', '0', '<', '=', '>', '>', 0}));
        ASSERT_TRUE(bench.rom().be32(0x0F943A, 0x0F9500));
    }
    void record(unsigned n, uint8_t s0, uint8_t s1, const std::vector<uint8_t>& text)
    {
        uint32_t base = RECORDS + 48 * n;
        m68k_write8(base, s0);
        m68k_write8(base + 2, s1);
        for (size_t i = 0; i < 20; ++i)
            m68k_write8(base + 4 + 2 * static_cast<uint32_t>(i), i < text.size() ? text[i] : 0);
    }
    std::vector<uint8_t> buffer() const
    {
        std::vector<uint8_t> b;
        for (uint32_t i = 0; i < 20; ++i)
            b.push_back(bench.peek8(EDITOR_BUFFER + i));
        return b;
    }
    std::vector<uint8_t> dial() const
    {
        std::vector<uint8_t> d;
        for (uint32_t a = DIAL;; ++a) {
            d.push_back(bench.peek8(a));
            if ((a > DIAL + 2 && bench.peek8(a) == 0) || a == DIAL + 31)
                break;
        }
        return d;
    }
    // One frame of the editor with the pad bytes held and newly pressed.
    void frame(uint8_t held, uint8_t pressed)
    {
        bench.ram8(0xFF0140, held);
        bench.ram8(0xFF0141, pressed);
        m68k_regs.a[0] = CURSOR;
        m68k_regs.a[6] = 0xFFC540;
        ASSERT_TRUE(bench.call(0x0FBA58));
        for (uint8_t v : bench.log().sound_requests())
            sounds.push_back(v);
    }
    std::vector<uint8_t> sounds; // the sound requests of the editor's frames
    void press(uint8_t buttons) { frame(buttons, buttons); }
    // The editor initialised (sub-state 16 begun), then the sub-state's set-up flag.
    void begin()
    {
        bench.ram16(0xFFC540, 16);
        frame(0, 0);
        bench.ram16(0xFFC540, 0x8010);
    }
    // The keypad cursor to (column, row) by direction presses.
    void go(int column, int row)
    {
        while (bench.peek8(CURSOR + 53) > row)
            press(0x01);
        while (bench.peek8(CURSOR + 53) < row)
            press(0x02);
        while (bench.peek8(CURSOR + 52) > column)
            press(0x04);
        while (bench.peek8(CURSOR + 52) < column)
            press(0x08);
    }
    // A key by its place on the keypad "123/456/789/:0</=>>", then A.
    void key(char k)
    {
        const std::string pad = "123456789:0<=>>";
        size_t i = pad.find(k);
        go(static_cast<int>(i % 3), static_cast<int>(i / 3));
        press(0x40);
    }
};

// Loading: both signature bytes must match; a bad record loads 20 zero bytes; the line is
// redrawn with 19 glyphs (byte 19 never drawn) and the text position reset in every case.
TEST_F(Editor, LoadingChecksTheSignature)
{
    struct Case {
        uint8_t s0, s1;
        bool good;
    };
    const std::vector<uint8_t> text{'5', '5', '5', 0, '7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '9'};
    for (const Case& c : {Case{SIG0, SIG1, true}, Case{0x00, SIG1, false}, Case{SIG0, 0x00, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.s0) << "," << int(c.s1));
        record(2, c.s0, c.s1, text);
        bench.ram_fill(EDITOR_BUFFER, 20, 0x33);
        bench.ram16(0xFFB032, 9);
        m68k_regs.d[7] = 2;
        ASSERT_TRUE(bench.call_keeping(0x0FABA4, {"d6-d7/a4-a6", "", std::nullopt}));
        EXPECT_EQ(buffer(), c.good ? text : std::vector<uint8_t>(20, 0));
        EXPECT_EQ(bench.peek16(0xFFB032), 0);
        for (uint32_t i = 0; i < 19; ++i) {
            uint8_t code = c.good ? text[i] : 0;
            ASSERT_EQ(bench.peek32(LINE + 4 * i), editor_glyph_top(code)) << i;
            ASSERT_EQ(bench.peek32(LINE + 128 + 4 * i), editor_glyph_bottom(code)) << i;
        }
        EXPECT_EQ(bench.peek32(LINE + 4 * 19), 0u) << "byte 19 is never drawn";
    }
}

// Storing record 4 writes its base $20FF09 + 192 on, odd addresses only: the signature, the
// 20 text bytes, and nothing at base + 44 or base + 46.
TEST_F(Editor, StoringRecordFourWritesOddAddressesOnly)
{
    const uint32_t base = RECORDS + 192;
    for (uint32_t a = base - 1; a < base + 50; ++a)
        m68k_write8(a, 0xEE);
    for (uint32_t i = 0; i < 20; ++i)
        bench.ram8(EDITOR_BUFFER + i, static_cast<uint8_t>(0x30 + i));
    m68k_regs.d[7] = 4;
    ASSERT_TRUE(bench.call_keeping(0x0FABFC, {"d7/a5-a6", "", std::nullopt}));
    EXPECT_EQ(m68k_read8(base), SIG0);
    EXPECT_EQ(m68k_read8(base + 2), SIG1);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(m68k_read8(base + 4 + 2 * i), 0x30 + i) << i;
    EXPECT_EQ(m68k_read8(base + 44), 0xEE);
    EXPECT_EQ(m68k_read8(base + 46), 0xEE);
    std::vector<uint32_t> writes;
    for (const Access& a : bench.log().entries())
        if (a.write() && a.address >= 0x200000 && a.address < 0x210000)
            writes.push_back(a.address);
    ASSERT_EQ(writes.size(), 22u);
    for (uint32_t a : writes)
        EXPECT_EQ(a & 1, 1u) << std::hex << a;
    EXPECT_EQ(writes.front(), base);
    EXPECT_EQ(writes.back(), base + 42);
}

// The bar: two rows of 36 tile words at VRAM $F284 and $F304, $617A while editing, $6179 at rest.
TEST_F(Editor, TheBarCoversColumnsTwoToThirtySeven)
{
    m68k_write16(0xC00004, 0x8F02); // auto-increment 2
    for (auto [routine, word] : {std::pair{0x0FAC5Cu, uint16_t{0x617A}}, std::pair{0x0FAC88u, uint16_t{0x6179}}}) {
        ASSERT_TRUE(bench.call_keeping(routine, {"d6-d7/a5", "", std::nullopt}));
        for (uint32_t row : {0xF284u, 0xF304u}) {
            for (uint32_t c = 0; c < 36; ++c)
                ASSERT_EQ(bench.vram(row + 2 * c) << 8 | bench.vram(row + 2 * c + 1), word) << std::hex << row;
            EXPECT_NE(bench.vram(row + 72) << 8 | bench.vram(row + 73), word);
        }
    }
}

// Keys 1, 2, ':', 3, 4 and the end key: the line shows the ':', the dial string leaves it out;
// A on '>' sets $FFC545 = 1 and stores the number as record 0.
TEST_F(Editor, TheDialStringLeavesColonsOut)
{
    begin();
    EXPECT_EQ(bench.peek8(CURSOR + 52), 1);
    EXPECT_EQ(bench.peek8(CURSOR + 53), 3);
    EXPECT_EQ(bench.peek16(CURSOR + 54), '0');
    EXPECT_EQ(bench.peek16(CURSOR + 32), 224);
    EXPECT_EQ(bench.peek16(CURSOR + 36), 296);
    bench.ram16(0xFFC58C, 3);
    for (char k : {'1', '2', ':', '3', '4'})
        key(k);
    EXPECT_EQ(bench.peek32(LINE + 8), editor_glyph_top(':'));
    EXPECT_EQ(bench.peek16(CURSOR + 50), 5);
    key('>');
    EXPECT_EQ(bench.peek16(CURSOR + 32), 224) << "the wide end key stands at the middle";
    EXPECT_EQ(bench.peek16(CURSOR + 6), 8);
    EXPECT_EQ(dial(), (std::vector<uint8_t>{2, 1, 3, '1', '2', '3', '4', 0}));
    EXPECT_EQ(bench.peek8(0xFFC544) & 0x80, 0x80);
    EXPECT_EQ(bench.peek8(0xFFC545), 1);
    EXPECT_EQ(bench.peek16(0xFFC58C), 0);
    EXPECT_EQ(m68k_read8(RECORDS + 4 + 4), ':');
}

// Start on a digit key finishes into that record when it is 0-4 ("4" the last), else record 0; C on '>'
// leaves $FFC545 at 0; an empty number finishes nothing.
TEST_F(Editor, StartOnADigitChoosesTheRecord)
{
    struct Case {
        char finish_on;
        uint8_t buttons;
        uint16_t record;
    };
    for (const Case& c : {Case{'3', 0x80, 3}, Case{'4', 0x80, 4}, Case{'7', 0x80, 0}, Case{'0', 0x80, 0},
                          Case{'<', 0x80, 0}, Case{'>', 0x20, 0}}) {
        SCOPED_TRACE(c.finish_on);
        bench.ram8(0xFFC544, 0);
        bench.ram16(0xFFC58C, 2);
        begin();
        key('9');
        const std::string pad = "123456789:0<=>>";
        size_t i = pad.find(c.finish_on);
        go(static_cast<int>(i % 3), static_cast<int>(i / 3));
        press(c.buttons);
        EXPECT_EQ(bench.peek16(0xFFC58C), c.record);
        EXPECT_EQ(m68k_read8(RECORDS + 48 * c.record + 4), '9');
        EXPECT_EQ(bench.peek8(0xFFC544), 0x80);
        EXPECT_EQ(bench.peek8(0xFFC545), 0);
    }
    // Empty: nothing stored, nothing signalled, the sound $AB still played.
    bench.ram8(0xFFC544, 0);
    bench.ram_fill(DIAL, 32, 0x77);
    bench.ram_fill(EDITOR_BUFFER, 20, 0);
    go(1, 4);
    sounds.clear();
    press(0x40);
    EXPECT_EQ(bench.peek8(0xFFC544), 0);
    EXPECT_EQ(bench.peek8(DIAL), 0x77);
    EXPECT_EQ(sounds, (std::vector<uint8_t>{0xAB}));
}

// At most 18 characters: further keys overwrite position 17; '<' in the middle cuts the
// number there (the glyphs after it stay); B with Left and Right moves the text position,
// Right not past the end.
TEST_F(Editor, EditingTheNumber)
{
    begin();
    for (int i = 0; i < 20; ++i)
        key(i < 18 ? '1' : '2');
    std::vector<uint8_t> full(18, '1');
    full[17] = '2';
    full.resize(20, 0);
    EXPECT_EQ(buffer(), full);
    EXPECT_EQ(bench.peek16(CURSOR + 50), 17);

    bench.ram_fill(EDITOR_BUFFER, 20, 0);
    bench.ram16(CURSOR + 50, 0);
    for (char k : {'1', '2', '3'})
        key(k);
    frame(0x10, 0x08); // B held, Right: already on the end
    EXPECT_EQ(bench.peek16(CURSOR + 50), 3);
    frame(0x10, 0x04);
    frame(0x10, 0x04);
    EXPECT_EQ(bench.peek16(CURSOR + 50), 1);
    sounds.clear();
    frame(0x10, 0x08); // Right with a sound
    frame(0x10, 0x04); // Left without
    EXPECT_EQ(sounds, (std::vector<uint8_t>{173}));
    EXPECT_EQ(bench.peek16(CURSOR + 50), 1);
    key('<');
    EXPECT_EQ(buffer(), (std::vector<uint8_t>{'1', 0, '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bench.peek32(LINE + 4), editor_glyph_top(0)) << "the cut glyph blanked";
    EXPECT_EQ(bench.peek32(LINE + 8), editor_glyph_top('3')) << "the glyphs after it stay";
    EXPECT_EQ(bench.peek16(CURSOR + 50), 0);
    key('<');
    EXPECT_EQ(bench.peek8(EDITOR_BUFFER), 0) << "'<' at position 0 empties the number";
    EXPECT_EQ(bench.peek16(CURSOR + 50), 0);
}

// Start on ':' loads the next record (4 wraps to 0; a stray number lands in 0-4) and resets
// the text position; the keypad cursor stays.
TEST_F(Editor, StartOnColonRecallsTheNextRecord)
{
    record(0, SIG0, SIG1, {'4', '2'});
    record(1, SIG0, SIG1, {'8'});
    begin();
    go(0, 3);
    for (auto [from, to] : {std::pair{4, 0}, std::pair{0, 1}, std::pair{0x1234, 0}}) {
        bench.ram16(0xFFC58C, static_cast<uint16_t>(from));
        bench.ram16(CURSOR + 50, 3);
        press(0x80);
        EXPECT_EQ(bench.peek16(0xFFC58C), to);
        EXPECT_EQ(bench.peek8(EDITOR_BUFFER), to == 0 ? '4' : '8');
        EXPECT_EQ(bench.peek16(CURSOR + 50), 0);
        EXPECT_EQ(bench.peek8(CURSOR + 52), 0);
        EXPECT_EQ(bench.peek8(CURSOR + 53), 3);
    }
}

// A record in the battery file with a good signature but no zero byte in its 20 text bytes:
// finishing it bounds the copy to the buffer and terminates the dial string, which stays in
// the dial-string area; the record is stored back as it was.
TEST_F(Editor, AHostileRecordStaysInsideItsBuffer)
{
    record(0, SIG0, SIG1, std::vector<uint8_t>(20, '5'));
    bench.ram_fill(EDITOR_BUFFER + 20, 12, 0x99);
    bench.ram_fill(DIAL, 32, 0x77);
    begin();
    m68k_regs.d[7] = 0;
    ASSERT_TRUE(bench.call(0x0FABA4));
    go(0, 2);
    press(0x80); // Start on '7': record 0
    std::vector<uint8_t> expected{2, 1, 3};
    expected.insert(expected.end(), 20, '5');
    expected.push_back(0);
    EXPECT_EQ(dial(), expected);
    for (uint32_t a = DIAL + 24; a < DIAL + 32; ++a)
        EXPECT_EQ(bench.peek8(a), 0x77) << std::hex << a;
    for (uint32_t a = EDITOR_BUFFER + 20; a < EDITOR_BUFFER + 32; ++a)
        EXPECT_EQ(bench.peek8(a), 0x99) << std::hex << a;
    EXPECT_EQ(buffer(), std::vector<uint8_t>(20, '5'));
    EXPECT_EQ(bench.peek8(0xFFC544), 0x80);
}

// The direction buttons: one sound a press even at an edge; each direction on its own, so
// Up with Down stays; A with a direction only acts on the key.
TEST_F(Editor, DirectionsAndSounds)
{
    begin();
    go(0, 0);
    sounds.clear();
    press(0x01); // Up at the top
    press(0x04); // Left at the edge
    EXPECT_EQ(sounds, (std::vector<uint8_t>{173, 173}));
    EXPECT_EQ(bench.peek8(CURSOR + 52), 0);
    EXPECT_EQ(bench.peek8(CURSOR + 53), 0);
    press(0x0A); // Down and Right
    EXPECT_EQ(bench.peek8(CURSOR + 52), 1);
    EXPECT_EQ(bench.peek8(CURSOR + 53), 1);
    EXPECT_EQ(bench.peek16(CURSOR + 32), 224);
    EXPECT_EQ(bench.peek16(CURSOR + 36), 248);
    press(0x42); // A with Down: only the key '5'
    EXPECT_EQ(bench.peek8(CURSOR + 53), 1);
    EXPECT_EQ(bench.peek8(EDITOR_BUFFER), '5');
}

// The text cursor follows the editor's text position and ends itself once the sub-state is
// not 16.
TEST_F(Editor, TheTextCursorFollowsThePosition)
{
    const uint32_t o = 0xFFB040;
    bench.ram16(o, 8);
    bench.ram16(0xFFC540, 16);
    bench.ram16(0xFFB032, 5);
    m68k_regs.a[0] = o;
    ASSERT_TRUE(bench.call(0x0FBD02));
    EXPECT_EQ(bench.peek16(o), 0x8008);
    EXPECT_EQ(bench.peek32(o + 12), 0x0F9500u);
    EXPECT_EQ(bench.peek16(o + 32), 200 + 16 * 5);
    EXPECT_EQ(bench.peek16(o + 36), 184);
    bench.ram16(0xFFC540, 0x8044);
    m68k_regs.a[0] = o;
    ASSERT_TRUE(bench.call(0x0FBD02));
    for (uint32_t a = o; a < o + 64; a += 4)
        EXPECT_EQ(bench.peek32(a), 0u);
}

// The records, the line and the bar fill their addresses: $0FABA4 up to the signature,
// $0FABFC-$0FAC90; the editor's entry points and the keypad table between them.
TEST_F(Editor, LayoutFitsTheAddresses)
{
    record(1, SIG0, SIG1, {'1'});
    kit::LayoutRecorder layout(0x0FABA4);
    m68k_regs.d[7] = 1;
    ASSERT_TRUE(bench.call(0x0FABA4));
    layout.restart(0x0FABA4);
    m68k_regs.d[7] = 2;
    ASSERT_TRUE(bench.call(0x0FABA4));
    for (uint32_t r : {0x0FABFCu, 0x0FAC5Cu, 0x0FAC88u}) {
        layout.restart(r);
        ASSERT_TRUE(bench.call(r));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FABA4, 0x0FAC24, {{0x0FABFA, 0x0FABFC}}), "");
    EXPECT_EQ(layout.tiles(0x0FAC5C, 0x0FAC90), "");
}

} // namespace

namespace {

// One frame of the editor on every path: the set-up, Start (on ':' and past record 4, on
// another key), B with Left, Right or neither, A on each kind of key, the directions each
// alone and all together, nothing pressed; then the finish, empty and not.
TEST_F(Editor, EditorLayoutFitsTheAddresses)
{
    record(0, SIG0, SIG1, {'1', ':', '2'});
    struct Frame {
        uint16_t substate;
        uint8_t held, pressed, column, row;
        uint16_t text_pos, record;
        const char* buffer;
    };
    const Frame frames[] = {
        {0x0010, 0, 0, 0, 0, 0, 0, ""},       {0x8010, 0x80, 0x80, 0, 3, 0, 4, "1"},
        {0x8010, 0x80, 0x80, 1, 3, 0, 1, "1"}, {0x8010, 0x80, 0x80, 1, 1, 0, 1, ""},
        {0x8010, 0x14, 0x04, 1, 1, 2, 0, "12"}, {0x8010, 0x14, 0x04, 1, 1, 0, 0, "12"},
        {0x8010, 0x18, 0x08, 1, 1, 0, 0, "12"}, {0x8010, 0x18, 0x08, 1, 1, 2, 0, "12"},
        {0x8010, 0x18, 0x08, 1, 1, 17, 0, "123456789012345678"}, {0x8010, 0x10, 0x00, 1, 1, 0, 0, ""},
        {0x8010, 0x40, 0x40, 1, 4, 0, 0, "12"}, {0x8010, 0x20, 0x20, 0, 4, 0, 0, "12"},
        {0x8010, 0x40, 0x40, 2, 3, 1, 0, "12"}, {0x8010, 0x40, 0x40, 2, 3, 0, 0, ""},
        {0x8010, 0x40, 0x40, 0, 0, 1, 0, "12"}, {0x8010, 0x00, 0x00, 0, 0, 1, 0, "12"},
        {0x8010, 0x01, 0x01, 0, 0, 0, 0, ""},  {0x8010, 0x0F, 0x0F, 1, 2, 0, 0, ""},
        {0x8010, 0x02, 0x02, 0, 4, 0, 0, ""},  {0x8010, 0x04, 0x04, 0, 4, 0, 0, ""},
        {0x8010, 0x08, 0x08, 2, 4, 0, 0, ""},  {0x8010, 0x02, 0x02, 2, 2, 0, 0, ""},
    };
    kit::LayoutRecorder layout(0x0FBA58);
    for (const Frame& f : frames) {
        bench.ram16(0xFFC540, f.substate);
        bench.ram8(CURSOR + 52, f.column);
        bench.ram8(CURSOR + 53, f.row);
        bench.ram16(CURSOR + 54, static_cast<uint8_t>("123456789:0<=>>"[3 * f.row + f.column]));
        bench.ram16(CURSOR + 50, f.text_pos);
        bench.ram16(0xFFC58C, f.record);
        bench.ram_fill(EDITOR_BUFFER, 20, 0);
        for (uint32_t i = 0; f.buffer[i]; ++i)
            bench.ram8(EDITOR_BUFFER + i, static_cast<uint8_t>(f.buffer[i]));
        layout.restart(0x0FBA58);
        frame(f.held, f.pressed);
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FBA58, 0x0FBBFE), "");
    EXPECT_EQ(layout.tiles(0x0FBC0E, 0x0FBC7A), "");
}

} // namespace
