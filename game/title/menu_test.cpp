#include <algorithm>

#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

// Start of the table that building fills: 14 bytes per entry, closed by $FFFFFFFF.
constexpr uint32_t ENTRIES = 0xFFE420;
constexpr uint32_t DESCRIPTION = 0x0A0000;
constexpr uint32_t DRAW = 0x0B0000;  // the drawing routine of the test's list records
constexpr uint32_t PLAIN = 0x008166; // print_pstring_big, the drawing routine of plain items

// Decoded form of a table entry: column at +0, row at +1, argument at +2, drawing routine at +6,
// handler at +10. The defaulted equality lets a test compare a whole table in one expectation.
struct Entry {
    uint8_t column, row;
    uint32_t argument, routine, handler;
    bool operator==(const Entry&) const = default;
};
// GoogleTest prints entries with this when a comparison fails. The casts to int matter because a
// uint8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& o, const Entry& e)
{
    return o << std::hex << "{" << int(e.column) << "," << int(e.row) << " " << e.argument << " " << e.routine << " " << e.handler << "}";
}

// One 10-byte description record. Control 0 is an unconditional item; bit 15 marks a list record,
// whose text field then holds the drawing routine; otherwise bit 14 inverts a flag test and the
// low bits pick the flag.
struct Record {
    uint16_t control;
    uint32_t text, handler;
};

// What a drawing routine was handed: the entry from D0, its argument from A0, the target cell from
// A1 and the colour pair at $FFCD06 at that moment.
struct Draw {
    uint32_t entry, argument, cell;
    uint16_t colours;
};

struct Menu : TitleBench {
    std::vector<Draw> draws;
    std::vector<uint8_t> sounds;
    std::vector<uint8_t> held_script; // held buttons of each frame; B once it runs out
    // Counts frame steps and doubles as the index into held_script, so run() has to zero it before
    // a new script.
    int frames = 0;

    void SetUp() override
    {
        TitleBench::SetUp();
        // Plain items draw through print_pstring_big: a stand-in that notes what it is given.
        for (uint32_t routine : {PLAIN, DRAW})
            bench.stand_in(routine, [this, routine] {
                // The entry address is cut to 24 bits because the 68000 ignores the top address
                // byte, and a RAM address may arrive sign-extended as $FFFFxxxx. The argument and
                // the cell are kept whole.
                draws.push_back({m68k_regs.d[0] & 0xFFFFFF, m68k_regs.a[0], m68k_regs.a[1], bench.peek16(0xFFCD06)});
                EXPECT_EQ(m68k_regs.a[5], m68k_regs.d[0]);
                EXPECT_EQ(m68k_regs.a[6], routine);
                EXPECT_EQ(bench.peek32(0xFFCD00), m68k_regs.a[1]);
                m68k_regs.a[2] = m68k_regs.a[3] = m68k_regs.a[5] = 0xBADBAD; // restored by menu_draw
            });
        bench.stand_in(0x008564, [this] { sounds.push_back(static_cast<uint8_t>(m68k_regs.d[0])); });
        bench.stand_in(0x01405A, [this] {
            // The old held byte has to be read before it is overwritten, since a new press is a
            // button held now but not in the frame before: $42 after $02 gives $40, so only A is
            // new.
            uint8_t before = bench.peek8(0xFF0140);
            uint8_t held = frames < static_cast<int>(held_script.size()) ? held_script[frames] : 0x10;
            // Holding B without a break would yield just one new press, so past 1000 frames it is
            // pressed and released by turns. A menu that missed its script can then still end, and
            // run() reports it through the frame count instead of hanging.
            if (frames > 1000)
                held = static_cast<uint8_t>(frames % 2 ? 0x10 : 0); // the menu must have ended
            bench.ram8(0xFF0140, held);
            bench.ram8(0xFF0141, static_cast<uint8_t>(held & ~before));
            bench.ram8(0xFF0122, static_cast<uint8_t>(bench.peek8(0xFF0122) + 1));
            ++frames;
        });
        window(0x0000, 1, 0x0000FFFF);
    }
    // Fills the layout fields from packed values. In `steps` the high byte is the column step and
    // the low byte the row step; `origin_and_size` packs origin column, origin row, visible width
    // and visible height, so $04060805 is column 4, row 6, 8 wide and 5 high. The long at $FFCD38
    // holds cursor column, cursor row, horizontal scroll and first visible row, and zeroing it
    // puts the menu at its top.
    void window(uint16_t steps, uint16_t per_row, uint32_t origin_and_size)
    {
        bench.ram16(0xFFCD30, steps);
        bench.ram16(0xFFCD32, per_row);
        bench.ram32(0xFFCD34, origin_and_size);
        bench.ram32(0xFFCD38, 0);
        bench.ram16(0xFFCD40, 0x8300);
    }
    // The records are packed without padding and closed by the word $FFFF. A failed ASSERT leaves
    // just this helper, not the test that called it.
    void description(const std::vector<Record>& records, uint32_t at = DESCRIPTION)
    {
        bench.rom().clear();
        for (const Record& r : records) {
            ASSERT_TRUE(bench.rom().be16(at, r.control));
            ASSERT_TRUE(bench.rom().be32(at + 2, r.text));
            ASSERT_TRUE(bench.rom().be32(at + 6, r.handler));
            at += 10;
        }
        ASSERT_TRUE(bench.rom().be16(at, 0xFFFF));
    }
    // Needs window() first, because the steps and the entries per row decide where each item
    // lands. The registers left by the call stay in m68k_regs for the test to check.
    void build(const std::vector<Record>& records)
    {
        description(records);
        m68k_regs.a[0] = DESCRIPTION;
        ASSERT_TRUE(bench.call(0x007C4E));
    }
    // Reads on until column and row are both $FF, so it depends on the table having been closed by
    // a build.
    std::vector<Entry> entries() const
    {
        std::vector<Entry> out;
        for (uint32_t at = ENTRIES; bench.peek16(at) != 0xFFFF; at += 14)
            out.push_back({bench.peek8(at), bench.peek8(at + 1), bench.peek32(at + 2), bench.peek32(at + 6), bench.peek32(at + 10)});
        return out;
    }
    static uint32_t entry(int n) { return ENTRIES + 14 * static_cast<uint32_t>(n); }
    // `n` plain items with texts $0C0000 + n and handlers $0D0000 + n.
    static std::vector<Record> items(int n)
    {
        std::vector<Record> r;
        for (int i = 0; i < n; ++i)
            r.push_back({0, 0x0C0000u + static_cast<uint32_t>(i), 0x0D0000u + static_cast<uint32_t>(i)});
        return r;
    }
    // Runs the menu (menu_run or menu_run_at) against the held-button script.
    void run(uint32_t entry_point, std::vector<uint8_t> script)
    {
        held_script = std::move(script);
        frames = 0;
        sounds.clear();
        draws.clear();
        bench.ram8(0xFF0140, 0);
        bench.ram8(0xFF0122, 0);
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(entry_point));
        EXPECT_EQ(m68k_regs.a[7], a7);
        EXPECT_LT(frames, 1000) << "the menu ended";
    }
};

// ---- The routines the system program shares.

TEST_F(Menu, LayoutCellsRowAfterRow)
{
    // The same checks run at two addresses, so both routines must behave alike.
    for (uint32_t address : {0x007D22u, 0x0FC29Au}) {
        SCOPED_TRACE(address);
        // Column step 0 and row step 2 with one entry per row: each call fills a row, so D4 goes
        // 0, 2, 4 and ends at 6, while D7 counts down from 1 and is reloaded. The low word of D1
        // counts the cells and A6 moves on by two bytes for each.
        bench.ram16(0xFFCD30, 0x0002);
        bench.ram16(0xFFCD32, 1);
        m68k_regs.d[3] = 0;
        m68k_regs.d[4] = 0;
        m68k_regs.d[7] = 1;
        m68k_regs.d[1] = 0x11110010;
        m68k_regs.a[6] = 0xFF2000;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(bench.call(address));
        EXPECT_EQ(bench.peek16(0xFF2000), 0x0000);
        EXPECT_EQ(bench.peek16(0xFF2002), 0x0002);
        EXPECT_EQ(bench.peek16(0xFF2004), 0x0004);
        EXPECT_EQ(m68k_regs.d[4], 6u);
        EXPECT_EQ(m68k_regs.d[7], 1u);
        EXPECT_EQ(m68k_regs.d[1], 0x11110013u);
        EXPECT_EQ(m68k_regs.a[6], 0xFF2006u);
    }
    // A column step past 255 wraps in D3.b; a full row clears all of D3.
    bench.ram16(0xFFCD30, 0xC003);
    bench.ram16(0xFFCD32, 2);
    // $80 + $C0 is $140, which leaves $40 in the low byte with the upper bytes of D3 kept. The
    // second call ends the row: D3 becomes 0, and $FE + 3 leaves $01 in D4.
    m68k_regs.d[3] = 0x12345680;
    m68k_regs.d[4] = 0x000000FE;
    m68k_regs.d[7] = 2;
    ASSERT_TRUE(bench.call(0x007D22));
    EXPECT_EQ(m68k_regs.d[3], 0x12345640u);
    ASSERT_TRUE(bench.call(0x007D22));
    EXPECT_EQ(m68k_regs.d[3], 0u);
    EXPECT_EQ(m68k_regs.d[4], 0x01u) << "row step wraps in D4.b";
    EXPECT_EQ(m68k_regs.d[7], 2u);
}

TEST_F(Menu, ClearListPointer)
{
    for (uint32_t address : {0x007D5Eu, 0x0FC2B8u}) {
        SCOPED_TRACE(address);
        bench.ram32(0xFFCD38, 0x01020304);
        // Sentinels on both sides of the long show that exactly four bytes are cleared.
        bench.ram8(0xFFCD37, 0x77);
        bench.ram8(0xFFCD3C, 0x77);
        m68k_regs.sr = 0x271B; // X N V C
        m68k_regs.d[0] = 0xD0D0D0D0;
        ASSERT_TRUE(bench.call(address));
        EXPECT_EQ(bench.peek32(0xFFCD38), 0u);
        EXPECT_EQ(bench.peek8(0xFFCD37), 0x77);
        EXPECT_EQ(bench.peek8(0xFFCD3C), 0x77);
        EXPECT_EQ(m68k_regs.sr, 0x2714) << "Z set, X kept";
        EXPECT_EQ(m68k_regs.d[0], 0xD0D0D0D0u);
    }
}

TEST_F(Menu, TextCursorFromCell)
{
    // D1 is the column and D2 the row. Bit 7 of the row selects the RAM window, whose cells start
    // at $FFFFE202 and whose width is the byte at $FFE200; otherwise the target is the plane, 64
    // cells wide. Column 7, row 5 on the plane is 2 * (5 * 64 + 7) = $28E bytes in, so $FF828E.
    struct Case {
        uint32_t d1, d2;
        uint32_t a1, d2_out;
        bool window;
    } cases[] = {
        {0x00000007, 0x00000005, 0x00FF8000 + 2 * (5 * 64 + 7), 5 * 64, false},
        {0xABCD0107, 0x99990205, 0x00FF8000 + 2 * (5 * 64 + 7), 5 * 64, false}, // only the low bytes
        {0x00000003, 0x00000085, 0xFFFFE202 + 2 * (5 * 20 + 3), 5 * 20, true},
        {0x0000003F, 0x0000007F, 0x00FF8000 + 2 * (127 * 64 + 63), 127 * 64, false},
    };
    for (uint32_t address : {0x008510u, 0x0FC644u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << address << " " << c.d2);
            bench.ram8(0xFFE200, 20);
            m68k_regs.d[1] = c.d1;
            m68k_regs.d[2] = c.d2;
            m68k_regs.d[6] = 0x66666666;
            m68k_regs.d[0] = 0xD0D0D0D0;
            ASSERT_TRUE(bench.call(address));
            EXPECT_EQ(m68k_regs.a[1], c.a1);
            EXPECT_EQ(bench.peek32(0xFFCD00), c.a1);
            EXPECT_EQ(m68k_regs.d[2], c.d2_out);
            // The low word of D1 comes back as the byte offset within the plane or window, with
            // the high word unchanged; D6 is replaced by the width just in the window case.
            EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, (c.a1 - (c.window ? 0xFFFFE202 : 0x00FF8000)) & 0xFFFF);
            EXPECT_EQ(m68k_regs.d[1] >> 16, c.d1 >> 16);
            EXPECT_EQ(m68k_regs.d[6], c.window ? 20u : 0x66666666u);
            EXPECT_EQ((m68k_regs.sr & SR_N) != 0, c.window);
            EXPECT_EQ(m68k_regs.d[0], 0xD0D0D0D0u);
        }
    }
}

// ---- Building.

TEST_F(Menu, BuildLaysItemsOutAndCompletesTheLastRow)
{
    // Column step 4, row step 2, two to a row: the five items land on rows 0, 2 and 4, and the odd
    // one leaves column 4 of row 4 open, which a filler with neither argument nor handler takes.
    window(0x0402, 2, 0x0000FFFF);
    build(items(5));
    std::vector<Entry> want;
    for (uint32_t i = 0; i < 5; ++i)
        want.push_back({static_cast<uint8_t>(4 * (i % 2)), static_cast<uint8_t>(2 * (i / 2)), 0x0C0000 + i, PLAIN, 0x0D0000 + i});
    want.push_back({4, 4, 0, PLAIN, 0}); // the filler
    EXPECT_EQ(entries(), want);
    EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 6u);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 6u);
    // Five records of 10 bytes: A0 stops on the end word. A6 stops 4 bytes past entry 6, just
    // behind the closing long.
    EXPECT_EQ(m68k_regs.a[0], DESCRIPTION + 50);
    EXPECT_EQ(m68k_regs.a[2] & 0xFFFFFF, ENTRIES);
    EXPECT_EQ(m68k_regs.a[4] & 0xFFFFFF, 0xFFCD74u);
    EXPECT_EQ(m68k_regs.a[6] & 0xFFFFFF, entry(6) + 4);
    EXPECT_EQ(bench.peek32(entry(6)), 0xFFFFFFFFu);
    EXPECT_EQ(bench.peek8(0xFFCD37), 8) << "lowered: a row step past the rows laid out";
}

TEST_F(Menu, BuildLowersTheVisibleHeightOnlyWhenSmaller)
{
    // The limit is one row step more than the laid-out rows need. Seven rows of step 3 give (7 +
    // 1) * 3 = 24, equal to the height already set, so it stays; five rows give 18, which is
    // smaller and replaces it.
    for (int n : {7, 5}) {
        SCOPED_TRACE(n);
        window(0x0003, 1, 0x00000018);
        build(items(n));
        EXPECT_EQ(entries().back().row, 3 * (n - 1));
        EXPECT_EQ(bench.peek8(0xFFCD37), n == 7 ? 24 : 18);
    }
}

TEST_F(Menu, ConditionalItemsAndThePlaceholder)
{
    bench.ram8(0xFFCD74 + 2, 0x20); // flag byte 2, bit 5 set
    bench.ram8(0xFFCD74 + 3, 0x00);
    // Packs a flag test into a control word: the flag byte's index from $FFCD74 in bits 3 and up,
    // the bit number in bits 0 to 2, and bit 14 for "show when clear". Byte 2, bit 5 is $0015, or
    // $4015 when inverted.
    auto cond = [](int byte, int bit, bool clear) { return static_cast<uint16_t>((clear ? 0x4000 : 0) | byte << 3 | bit); };
    window(0x0001, 1, 0x0000FFFF);
    build({{cond(2, 5, false), 0x0C0001, 0x0D0001},  // shown: bit set
           {cond(2, 5, true), 0x0C0002, 0x0D0002},   // hidden: bit set
           {cond(3, 5, false), 0x0C0003, 0x0D0003},  // hidden: bit clear
           {cond(3, 5, true), 0x0C0004, 0x0D0004},   // shown: bit clear
           {cond(2, 4, false), 0x0C0005, 0x0D0005}}); // hidden
    // A hidden record takes no cell, so the fourth record moves up to row 1.
    std::vector<Entry> want = {{0, 0, 0x0C0001, PLAIN, 0x0D0001}, {0, 1, 0x0C0004, PLAIN, 0x0D0004}};
    EXPECT_EQ(entries(), want);

    // Nothing shown: one placeholder, one row step down, drawn by the last record's +2 long.
    window(0x0503, 3, 0x0000FFFF);
    build({{cond(3, 0, false), 0x0C0001, 0x0D0001}, {cond(2, 5, true), DRAW, 0x0D0002}});
    EXPECT_EQ(entries(), (std::vector<Entry>{{0, 3, 0, DRAW, 0}}));
    EXPECT_EQ(bench.peek16(0xFFCD32), 1);
    EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 1u);
}

TEST_F(Menu, ListRecordsExpandTheWorkList)
{
    // A list is a count word, a word with the record size, then the records: three of 6 bytes from
    // $FFEC04 put the arguments at $FFEC04, $FFEC0A and $FFEC10. The low bits of the control word
    // give the list's offset from $FFEC00, and the empty list at $40 adds no entry.
    bench.ram16(0xFFEC00, 3); // the work list itself: offset 0
    bench.ram16(0xFFEC02, 6);
    bench.ram16(0xFFEC40, 0); // an empty list at offset $40
    bench.ram16(0xFFEC42, 6);
    window(0x0001, 1, 0x0000FFFF);
    build({{0x8040, DRAW, 0x0D0009}, {0x8000, DRAW, 0x0D0008}, {0, 0x0C0000, 0x0D0000}});
    std::vector<Entry> want = {
        {0, 0, 0xFFEC04, DRAW, 0x0D0008},
        {0, 1, 0xFFEC0A, DRAW, 0x0D0008},
        {0, 2, 0xFFEC10, DRAW, 0x0D0008},
        {0, 3, 0x0C0000, PLAIN, 0x0D0000},
    };
    std::vector<Entry> got = entries();
    for (Entry& e : got)
        e.argument &= 0xFFFFFF;
    EXPECT_EQ(got, want);
    EXPECT_EQ(m68k_regs.a[4] & 0xFFFFFF, 0xFFCD74u);
}

// ---- Drawing.

TEST_F(Menu, DrawShowsTheVisibleRowsAndHighlightsTheCurrentEntry)
{
    window(0x0001, 1, 0x04060805); // origin column 4, row 6; 8 wide, 5 high
    build(items(12));
    // Five of twelve rows are visible. Starting at row 7 the window reaches row 11, the last one,
    // so the byte at $FFCD3D becomes $FF; starting at 0 or 3 leaves it 0.
    struct Case {
        uint8_t first_row, cursor_row;
        int first_drawn;
        uint8_t last_drawn;
    } cases[] = {{0, 2, 0, 0x00}, {7, 0, 7, 0xFF}, {3, 4, 3, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_row);
        draws.clear();
        bench.ram8(0xFFCD3B, c.first_row);
        bench.ram8(0xFFCD39, c.cursor_row);
        // The first entry drawn takes whatever pair is already here, unless it is the cursor
        // entry, which gets $0D0C; later entries get $0C0D, and that pair is also what remains
        // afterwards.
        bench.ram16(0xFFCD06, 0x0102); // the screen's own pair for the first entry drawn
        bench.ram8(0xFFCDA0, 0);
        bench.ram8(0xFFCD92, 1);
        ASSERT_TRUE(bench.call(0x007FD6));
        ASSERT_EQ(draws.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(draws[i].entry, entry(c.first_drawn + i));
            EXPECT_EQ(draws[i].argument, 0x0C0000u + static_cast<uint32_t>(c.first_drawn + i));
            EXPECT_EQ(draws[i].cell, 0xFF8000u + 2 * ((6 + i) * 64 + 4));
            uint16_t want = i == c.cursor_row ? 0x0D0C : (i == 0 ? 0x0102 : 0x0C0D);
            EXPECT_EQ(draws[i].colours, want);
        }
        EXPECT_EQ(bench.peek16(0xFFCDBC), 5);
        EXPECT_EQ(bench.peek8(0xFFCD3D), c.last_drawn);
        EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
        EXPECT_EQ(bench.peek8(0xFFCD92), 0);
        EXPECT_EQ(bench.peek16(0xFFCD06), 0x0C0D);
        EXPECT_EQ(bench.peek16(0xFFCD04), 0x8300);
        EXPECT_EQ(m68k_regs.a[3] & 0xFFFFFF, entry(c.first_row));
        EXPECT_EQ(m68k_regs.a[2] & 0xFFFFFF, entry(c.first_row + c.cursor_row));
        EXPECT_EQ(m68k_regs.a[5] & 0xFFFFFF, entry(12));
        EXPECT_EQ(m68k_regs.d[3], c.last_drawn ? 0xFFFFFFFFu : 0u);
    }
}

TEST_F(Menu, DrawCountsRowsRoundedUp)
{
    // Fillers count as entries, so 5 items at two per row draw 6 in 3 rows. Width decides by
    // column: with step 4 the fourth entry sits at column 12, outside a width of 9, so three are
    // drawn. Height 0 draws nothing.
    struct Case {
        uint16_t per_row;
        int items;
        uint32_t size; // visible width and height
        uint16_t rows;
        size_t drawn;
    } cases[] = {{2, 5, 0xFFFF, 3, 6}, {4, 3, 0xFFFF, 1, 4}, {4, 3, 0x09FF, 1, 3}, {1, 4, 0xFF00, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.per_row * 100 + c.items);
        window(0x0401, c.per_row, c.size);
        build(items(c.items));
        bench.ram8(0xFFCD37, static_cast<uint8_t>(c.size)); // as the screen set it
        draws.clear();
        ASSERT_TRUE(bench.call(0x007FD6));
        EXPECT_EQ(draws.size(), c.drawn);
        EXPECT_EQ(bench.peek16(0xFFCDBC), c.rows);
    }
}

TEST_F(Menu, DrawOfARamWindowShowsItThroughTheCursorObject)
{
    // stand-ins: the cursor object's pattern upload and animation reset are the drawing's own tests'
    bench.record_calls(0x013EEA);
    bench.record_calls(0x013E38);
    bench.ram8(0xFFE200, 16);
    window(0x0001, 1, 0x0082FFFF);
    build(items(2));
    // The $55 pattern makes untouched words visible: $FFD140 must still read $5555 after the draw,
    // while the fields checked above it have been written.
    bench.ram_fill(0xFFD140, 16, 0x55);
    ASSERT_TRUE(bench.call(0x007FD6));
    EXPECT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].cell, 0xFFFFE202u + 2 * (2 * 16));
    EXPECT_EQ(bench.calls(0x013EEA), 1);
    EXPECT_EQ(bench.calls(0x013E38), 1);
    EXPECT_EQ(bench.peek16(0xFFD14A), 0x8021);
    EXPECT_EQ(bench.peek16(0xFFD146), 0x8000);
    EXPECT_EQ(bench.peek16(0xFFD144), 0);
    EXPECT_EQ(bench.peek8(0xFFD148), 1);
    EXPECT_EQ(bench.peek16(0xFFD140), 0x5555);
    EXPECT_EQ(m68k_regs.a[0] & 0xFFFFFF, 0xFFD140u);
    EXPECT_EQ(bench.peek8(0xFFCDA0), 1);

    // On the plane the object is left alone.
    bench.ram_fill(0xFFD140, 16, 0x55);
    // Clears bit 7 of the origin row, which turns the target from the RAM window to the plane. The
    // call counts are cumulative, so an unchanged 1 means there was no second upload.
    bench.ram8(0xFFCD35, 0x02);
    ASSERT_TRUE(bench.call(0x007FD6));
    EXPECT_EQ(bench.calls(0x013EEA), 1);
    EXPECT_EQ(bench.peek16(0xFFD14A), 0x5555);
}

// ---- Cursor moves.

struct MoveCase {
    const char* what;
    uint32_t routine;
    uint8_t column, row, first_row, last_drawn;
    uint16_t rows_drawn, per_row;
    int entries;
    uint8_t column_out, row_out, first_row_out;
    int32_t d0;
    size_t sounds;
};

TEST_F(Menu, CursorMoves)
{
    // In "down scrolls" the row comes back as 5, one past the last drawn row, together with first
    // row 1; the move itself does not pull it back. Wrapping up from the top of 12 rows with 5
    // drawn gives first row 12 - 5 = 7. A diagonal is a vertical and then a sideways move, hence
    // two sounds, and D0 is that of the sideways part.
    const MoveCase cases[] = {
        {"down wraps after the last entry", 0x007F6C, 0, 4, 0, 0xFF, 5, 1, 5, 0, 0, 0, 1, 1},
        {"up wraps to the last row", 0x007F2E, 0, 0, 0, 0xFF, 5, 1, 5, 0, 4, 0, 1, 1},
        {"down scrolls", 0x007F6C, 0, 4, 0, 0x00, 5, 1, 12, 0, 5, 1, 1, 1},
        {"down inside", 0x007F6C, 0, 3, 0, 0x00, 5, 1, 12, 0, 4, 0, 1, 1},
        {"up wraps and scrolls to the end", 0x007F2E, 0, 0, 0, 0x00, 5, 1, 12, 0, 4, 7, 1, 1},
        {"up scrolls", 0x007F2E, 0, 0, 3, 0x00, 5, 1, 12, 0, 0, 2, 1, 1},
        {"up inside", 0x007F2E, 0, 2, 3, 0x00, 5, 1, 12, 0, 1, 3, 1, 1},
        {"left wraps", 0x007F92, 0, 1, 0, 0xFF, 3, 2, 6, 1, 1, 0, 1, 1},
        {"left", 0x007F92, 1, 1, 0, 0xFF, 3, 2, 6, 0, 1, 0, 1, 1},
        {"right wraps", 0x007FAA, 1, 0, 0, 0xFF, 3, 2, 6, 0, 0, 0, 0, 1},
        {"right", 0x007FAA, 0, 0, 0, 0xFF, 3, 2, 6, 1, 0, 0, 0, 1},
        {"up-left", 0x007FC2, 0, 0, 0, 0xFF, 3, 2, 6, 1, 2, 0, 1, 2},
        {"down-right", 0x007FD2, 0, 0, 0, 0xFF, 3, 2, 6, 1, 1, 0, 0, 2},
        {"down-left", 0x007FC8, 1, 0, 0, 0xFF, 3, 2, 6, 0, 1, 0, 1, 2},
        {"up-right", 0x007FCC, 1, 1, 0, 0xFF, 3, 2, 6, 0, 0, 0, 0, 2},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        window(0x0001, c.per_row, 0x0000FFFF);
        build(items(c.entries));
        // Set after window(), which clears the scroll position.
        bench.ram8(0xFFCD3B, c.first_row);
        bench.ram8(0xFFCD3D, c.last_drawn);
        bench.ram16(0xFFCDBC, c.rows_drawn);
        sounds.clear();
        m68k_regs.d[1] = c.column;
        m68k_regs.d[2] = c.row;
        // A pattern in all four bytes shows that the move sets the whole of D0, not just its low
        // byte.
        m68k_regs.d[0] = 0x12345678;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(m68k_regs.d[1], c.column_out);
        EXPECT_EQ(m68k_regs.d[2], c.row_out);
        EXPECT_EQ(bench.peek8(0xFFCD3B), c.first_row_out);
        EXPECT_EQ(static_cast<int32_t>(m68k_regs.d[0]), c.d0);
        EXPECT_EQ(sounds, std::vector<uint8_t>(c.sounds, 0xAD));
        EXPECT_EQ(bench.peek8(0xFFCD3A), 0) << "no horizontal scroll";
    }
}

TEST_F(Menu, DirectionTableEntries)
{
    // index: the routine reached, or none.
    const struct {
        unsigned index;
        int32_t d0; // -1: nothing moved
        uint8_t column, row;
    } cases[] = {
        {0, -1, 0, 1}, {3, -1, 0, 1}, {11, -1, 0, 1}, {1, 1, 0, 0}, {2, 1, 0, 2}, {4, 1, 1, 1}, {7, 1, 1, 1},
        {8, 0, 1, 1}, {5, 1, 1, 0}, {6, 1, 1, 2}, {9, 0, 1, 0}, {10, 0, 1, 2},
    };
    window(0x0001, 2, 0x0000FFFF);
    build(items(6));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        bench.ram8(0xFFCD3B, 0);
        bench.ram16(0xFFCDBC, 3);
        bench.ram8(0xFFCD3D, 0xFF);
        sounds.clear();
        m68k_regs.d[0] = 0xFFFFFFFF;
        m68k_regs.d[1] = 0;
        m68k_regs.d[2] = 1;
        ASSERT_TRUE(bench.call(0x007F00 + 4 * c.index));
        EXPECT_EQ(static_cast<int32_t>(m68k_regs.d[0]), c.d0);
        EXPECT_EQ(m68k_regs.d[1], c.column);
        EXPECT_EQ(m68k_regs.d[2], c.row);
        EXPECT_EQ(sounds.empty(), c.d0 == -1);
    }
}

// ---- Running a menu.

TEST_F(Menu, ChooseAndCancel)
{
    window(0x0001, 1, 0x0000FFFF);
    build(items(3));
    // The buttons are $40 for A, $10 for B, $20 for C and $80 for Start. The result is 1 for a
    // choice, 0 for a cancel and -1 for C, which counts only through $007D6A; the condition codes
    // must agree with D0 so that a caller can branch at once.
    struct Case {
        const char* what;
        uint32_t entry_point;
        std::vector<uint8_t> script;
        int32_t d0;
        std::vector<uint8_t> sounds;
    } cases[] = {
        {"A chooses", 0x007D64, {0x40}, 1, {0xAB}},
        {"B cancels", 0x007D64, {0x00, 0x10}, 0, {0xAC}},
        {"A and B together choose", 0x007D64, {0x50}, 1, {0xAB}},
        {"C ignored by menu_run", 0x007D64, {0x20, 0x00, 0x10}, 0, {0xAC}},
        {"C confirms after menu_run_at", 0x007D6A, {0x20}, -1, {0xAB}},
        {"Start does nothing", 0x007D64, {0x80, 0x00, 0x40}, 1, {0xAB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.ram32(0xFFCD38, 0x00010000); // cursor on entry 1
        run(c.entry_point, c.script);
        EXPECT_EQ(static_cast<int32_t>(m68k_regs.d[0]), c.d0);
        EXPECT_EQ((m68k_regs.sr & SR_Z) != 0, c.d0 == 0);
        EXPECT_EQ((m68k_regs.sr & SR_N) != 0, c.d0 < 0);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(m68k_regs.a[2] & 0xFFFFFF, entry(1));
        EXPECT_EQ(m68k_regs.a[3] & 0xFFFFFF, entry(0));
        EXPECT_EQ(m68k_regs.d[6], 3u);
        if (c.d0 != 0) {
            EXPECT_EQ(m68k_regs.a[0], 0x0D0001u);
            EXPECT_EQ(m68k_regs.a[1], 0x0C0001u);
        }
        EXPECT_EQ(bench.peek8(0xFFCDB0), c.entry_point == 0x007D6A ? 1 : 0);
    }
}

TEST_F(Menu, EntryWithoutHandlerOnlyRedraws)
{
    window(0x0001, 1, 0x0000FFFF);
    // A handler of 0 makes the first entry impossible to choose: the A press redraws both entries
    // and the loop goes on until B.
    build({{0, 0x0C0000, 0}, {0, 0x0C0001, 0x0D0001}});
    run(0x007D64, {0x40, 0x00, 0x10});
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_EQ(sounds, std::vector<uint8_t>{0xAC}) << "no sound for the choice";
    EXPECT_EQ(draws.size(), 4u) << "drawn at the start and again after the A";
}

TEST_F(Menu, HeldDirectionRepeatsEverySixFrames)
{
    window(0x0001, 1, 0x0000FFFF);
    build(items(5));
    // Directions act on every sixth frame, so twelve held frames give two moves, from entry 0 to
    // entry 2. In the 13th frame A is a new press although Down is still held.
    std::vector<uint8_t> script(12, 0x02); // Down held for 12 frames
    script.push_back(0x42);                // then A while Down is still held
    run(0x007D64, script);
    EXPECT_EQ(sounds, (std::vector<uint8_t>{0xAD, 0xAD, 0xAB}));
    EXPECT_EQ(m68k_regs.a[0], 0x0D0002u);
    EXPECT_EQ(frames, 13);
    // the cursor entry is drawn in the exchanged colours
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(std::count_if(draws.begin(), draws.end(), [](const Draw& d) { return d.colours == 0x0D0C; }), 3);
    // A draw lists entries 0 to 4 in order, so the third from the end is entry 2, where the cursor
    // stands.
    EXPECT_EQ(draws.back().colours == 0x0D0C ? draws.back().entry : draws[draws.size() - 3].entry, entry(2));
}

TEST_F(Menu, WrapAndScrollAtTheEdges)
{
    window(0x0001, 1, 0x0000FF03); // three rows visible of eight
    build(items(8));
    std::vector<uint8_t> script;
    // Each Down falls on the sixth frame of its group, where the loop acts on it. The first two
    // move the cursor to row 2, the last visible one; the other two scroll, ending at first row 2
    // plus cursor row 2, which is entry 4.
    for (int i = 0; i < 4; ++i) { // Down four times
        script.insert(script.end(), 5, 0x00);
        script.push_back(0x02);
    }
    script.push_back(0x10);
    run(0x007D64, script);
    EXPECT_EQ(bench.peek8(0xFFCD3B), 2) << "scrolled two rows";
    EXPECT_EQ(bench.peek8(0xFFCD39), 2) << "on the last visible row";
    EXPECT_EQ(m68k_regs.a[2] & 0xFFFFFF, entry(4));

    // Up from the first entry wraps to the last, shown at the bottom.
    bench.ram32(0xFFCD38, 0);
    std::vector<uint8_t> up(5, 0x00);
    up.push_back(0x01);
    up.push_back(0x40);
    run(0x007D64, up);
    EXPECT_EQ(m68k_regs.a[0], 0x0D0007u);
    EXPECT_EQ(bench.peek8(0xFFCD3B), 5);
}

TEST_F(Menu, MarkedEntriesArePassedOver)
{
    window(0x0401, 2, 0x0000FFFF);
    // The handler $01000000 marks an entry that the cursor may not rest on. Right lands on it in
    // column 1, the move is repeated and wraps to column 0, so there are two move sounds and A
    // chooses entry 0 again.
    build({{0, 0x0C0000, 0x0D0000}, {0, 0x0C0001, 0x01000000}, {0, 0x0C0002, 0x0D0002}, {0, 0x0C0003, 0x0D0003}});
    std::vector<uint8_t> right(5, 0x00);
    right.push_back(0x08);
    right.push_back(0x40);
    run(0x007D64, right);
    EXPECT_EQ(sounds, (std::vector<uint8_t>{0xAD, 0xAD, 0xAB})) << "a second Right wraps to column 0";
    EXPECT_EQ(m68k_regs.a[0], 0x0D0000u);
}

TEST_F(Menu, MarkedEntriesWithoutAWayOutStopAfterOnePass)
{
    window(0x0001, 1, 0x0000FFFF);
    // With one entry per row a sideways step wraps back onto the same marked entry. The loop gives
    // up after that single try, so the cursor stays on row 1 and B still cancels.
    build({{0, 0x0C0000, 0x0D0000}, {0, 0x0C0001, 0x01000000}, {0, 0x0C0002, 0x0D0002}});
    std::vector<uint8_t> down(5, 0x00);
    down.push_back(0x02);
    down.push_back(0x00);
    down.push_back(0x10);
    run(0x007D64, down);
    EXPECT_EQ(sounds, (std::vector<uint8_t>{0xAD, 0xAD, 0xAC})) << "one sideways step, then the menu goes on";
    EXPECT_EQ(bench.peek8(0xFFCD39), 1);
}

TEST_F(Menu, WindowWithoutRowsKeepsTheCursorOnRowZero)
{
    window(0x0001, 1, 0x0000FF00); // visible height 0
    build(items(3));
    // Starts the cursor on row 2 to show that the loop forces it to 0 when no row can be drawn.
    bench.ram8(0xFFCD39, 2);
    run(0x007D64, {0x00, 0x10});
    EXPECT_EQ(bench.peek16(0xFFCDBC), 0);
    EXPECT_EQ(bench.peek8(0xFFCD39), 0);
}

TEST_F(Menu, LeftAndRightHeldTogetherMoveNothing)
{
    window(0x0401, 2, 0x0000FFFF);
    build(items(4));
    for (uint8_t held : {0x0C, 0x0D, 0x0E, 0x0F}) {
        SCOPED_TRACE(held);
        bench.ram32(0xFFCD38, 0x00010000);
        // Thirteen frames cover two repeat points, the sixth and the twelfth, so a move would have
        // had two chances to happen.
        std::vector<uint8_t> script(13, held);
        script.push_back(0x10);
        run(0x007D64, script);
        EXPECT_EQ(sounds, std::vector<uint8_t>{0xAC});
        EXPECT_EQ(bench.peek16(0xFFCD38), 0x0001);
    }
}

TEST_F(Menu, ButtonSequences)
{
    // k, then the direction bytes: 1 = Up, 2 = Down, 4 = Left, 8 = Right.
    window(0x0001, 1, 0x0000FFFF);
    build(items(20));
    // Placed after build(), because description() calls rom().clear() before it writes the
    // records.
    ASSERT_TRUE(bench.rom().bytes(0x0085BE, {0x01, 0x08, 0x08, 0x00, 0x02, 0x01, 0x01, 0x02, 0x02, 0x04, 0x04, 0x04,
                                             0x00, 0x05, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00}));
    // The empty frame after each direction releases the buttons, so that a repeated direction
    // counts as a new press; the closing B ends the menu.
    auto presses = [](std::vector<uint8_t> dirs) {
        std::vector<uint8_t> s;
        for (uint8_t d : dirs) {
            s.push_back(d);
            s.push_back(0);
        }
        s.push_back(0x10);
        return s;
    };
    // The match is the 1-based number of the sequence, or 0 for none. Comparison starts at the
    // first press of the run, so an extra direction in front spoils a sequence, while presses
    // after a complete one do not undo it.
    struct Case {
        const char* what;
        std::vector<uint8_t> dirs;
        uint8_t match;
    } cases[] = {
        {"sequence 2", {1, 1, 2}, 2},
        {"sequence 2, then more presses", {1, 1, 2, 8, 4}, 2},
        {"after another direction", {8, 1, 1, 2}, 0},
        {"sequence 1", {8, 8}, 1},
        {"sequence 3", {4, 4, 4}, 3},
        {"a diagonal is one byte", {0x0A}, 5},
        {"too short", {1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.ram32(0xFFCD38, 0);
        // A nonzero start value proves that a run without a match writes the 0 itself.
        bench.ram8(0xFFCAF4, 0x77);
        run(0x007D64, presses(c.dirs));
        EXPECT_EQ(bench.peek8(0xFFCAF4), c.match);
        // The bytes past the recorded presses must be 0, so presses left from the previous case
        // are cleared and the final B is not recorded.
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(bench.peek8(0xFFCAC0 + static_cast<uint32_t>(i)), i < c.dirs.size() ? c.dirs[i] : 0) << i;
    }
    // Only the first 16 frames with a press are recorded.
    std::vector<uint8_t> many(20, 4);
    bench.ram32(0xFFCD38, 0);
    run(0x007D64, presses(many));
    // The write pointer stops at $FFCAC0 + 16 = $FFCAD0, just past the buffer, although 20 presses
    // were made.
    EXPECT_EQ(bench.peek32(0xFFCAF0), 0x00FFCAD0u);
    EXPECT_EQ(bench.peek8(0xFFCACF), 4);
}

} // namespace
