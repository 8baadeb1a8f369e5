#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

constexpr uint8_t B = 0x14; // the blank

struct Numbers : TitleBench {
    std::vector<uint8_t> printed; // the string the rendered styles hand to their printer
    uint32_t printed_a0 = 0;
    void SetUp() override
    {
        TitleBench::SetUp();
        bench.ram16(0xFFCD3E, 0x8607);
    }
    // The rendered styles' printers as stand-ins that note the string and advance A1 as they would.
    void capture(uint32_t printer, uint32_t cell_bytes)
    {
        bench.stand_in(printer, [this, cell_bytes] {
            printed_a0 = m68k_regs.a[0];
            printed.clear();
            // The length byte holds the character count minus one, so a 2 is followed by three
            // characters and the loop runs through i == n.
            uint8_t n = bench.peek8(m68k_regs.a[0]);
            for (uint32_t i = 0; i <= n; ++i)
                printed.push_back(bench.peek8(m68k_regs.a[0] + 1 + i));
            m68k_regs.a[1] += cell_bytes * (n + 1u);
        });
    }
};

// d3 is the field width minus one, and field is the string expected from the rendered styles, d3 +
// 1 codes long.
struct NumberCase {
    uint32_t value;
    uint16_t d3;
    std::vector<uint8_t> field;
};
// The values straddle 10000, where the conversion starts splitting off four digits and must keep
// inner zeros: 10005 leaves remainder 5, stored as 5, 0, 0, 0 before the leading 1. The largest is
// 65535 * 10000 + 9999; one more would overflow the 16-bit quotient of DIVU.
const NumberCase kFields[] = {
    {0, 2, {B, B, 0}},
    {7, 0, {7}},
    {9, 1, {B, 9}},
    {10, 1, {1, 0}},
    {9999, 4, {B, 9, 9, 9, 9}},
    {10000, 4, {1, 0, 0, 0, 0}},
    {10005, 5, {B, 1, 0, 0, 0, 5}},
    {655359999, 8, {6, 5, 5, 3, 5, 9, 9, 9, 9}}, // the widest number
    {654321, 2, {3, 2, 1}},                      // leading digits dropped in the rendered styles
};

TEST_F(Numbers, TileWordsRightAligned)
{
    for (const NumberCase& c : kFields) {
        SCOPED_TRACE(c.value);
        bench.ram_fill(0xFF8000, 0x100, 0);
        bench.ram8(0xFFCD92, 0);
        m68k_regs.d[1] = c.value;
        // The high word is a marker: DBF counts in the low word alone, so the blank fill must end
        // with 0x3333FFFF.
        m68k_regs.d[3] = 0x33330000 | c.d3;
        m68k_regs.d[0] = 0xD0D0D0D0;
        m68k_regs.d[7] = 0xD7D7D7D7;
        m68k_regs.a[0] = 0xA0A0A0A0;
        m68k_regs.a[1] = 0xFF8040;
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(0x0082C0));
        // digits beyond the field land in the cells to its left
        std::vector<uint8_t> digits;
        for (uint32_t v = c.value; ; v /= 10) {
            digits.insert(digits.begin(), static_cast<uint8_t>(v % 10));
            if (v < 10)
                break;
        }
        uint32_t width = c.d3 + 1u;
        uint32_t end = 0xFF8040 + 2 * width;
        for (uint32_t i = 0; i < width || i < digits.size(); ++i) {
            // i counts leftwards from the units cell. For 654321 in three cells, end is 0xFF8046
            // and the six digits reach back to 0xFF803A, so 0xFF8038 must still be 0.
            uint32_t cell = end - 2 - 2 * i;
            uint8_t code = i < digits.size() ? digits[digits.size() - 1 - i] : B;
            EXPECT_EQ(bench.peek16(cell), 0x8607 + code) << i;
        }
        uint32_t left = end - 2 * static_cast<uint32_t>(std::max<size_t>(width, digits.size())) - 2;
        EXPECT_EQ(bench.peek16(left), 0) << "nothing further left";
        EXPECT_EQ(bench.peek16(end), 0);
        EXPECT_EQ(m68k_regs.a[1], end);
        EXPECT_EQ(bench.peek32(0xFFCD00), end);
        EXPECT_EQ(m68k_regs.d[3], 0x3333FFFFu);
        EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0x8607u);
        // The 0xFFFF pushed below the digits as an end mark is the last word popped into D1.
        EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 0xFFFFu);
        EXPECT_EQ(m68k_regs.a[0], 0xA0A0A0A0u);
        // With a zero quotient the four-digit loop is skipped, and that branch alone uses D0 and
        // D7.
        if (c.value < 10000) {
            EXPECT_EQ(m68k_regs.d[0], 0xD0D0D0D0u);
            EXPECT_EQ(m68k_regs.d[7], 0xD7D7D7D7u);
        } else {
            EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 0xFFFFu);
        }
        EXPECT_EQ(m68k_regs.a[7], a7);
    }
}

TEST_F(Numbers, DigitsAloneFromTheUnitsCell)
{
    m68k_regs.d[1] = 305;
    m68k_regs.a[1] = 0xFF8010;
    ASSERT_TRUE(bench.call(0x0082D8));
    EXPECT_EQ(bench.peek16(0xFF800C), 0x8607 + 3);
    EXPECT_EQ(bench.peek16(0xFF800E), 0x8607 + 0);
    EXPECT_EQ(bench.peek16(0xFF8010), 0x8607 + 5);
    EXPECT_EQ(m68k_regs.a[1], 0xFF8012u);
    EXPECT_EQ(bench.peek32(0xFFCD00), 0xFF8012u);
}

TEST_F(Numbers, RenderedAndBigFieldsAreLengthPrefixedStrings)
{
    struct Style {
        uint32_t entry, printer, cell_bytes;
        uint8_t mode;
    } styles[] = {
        {0x008338, 0x008128, 2, 0},
        {0x0082C0, 0x008128, 2, 1}, // print_number in rendered mode
        {0x0083AC, 0x008166, 4, 0},
    };
    for (const Style& s : styles) {
        capture(s.printer, s.cell_bytes);
        bench.ram8(0xFFCD92, s.mode);
        for (const NumberCase& c : kFields) {
            SCOPED_TRACE(testing::Message() << s.entry << " " << c.value);
            m68k_regs.d[1] = c.value;
            m68k_regs.d[3] = c.d3;
            m68k_regs.a[0] = 0xA0A0A0A0;
            m68k_regs.a[1] = 0xFF8040;
            uint32_t a7 = m68k_regs.a[7];
            ASSERT_TRUE(bench.call(s.entry));
            // For 654321 with d3 = 2, the start moves to the last three digits and the length byte
            // overwrites the 4.
            EXPECT_EQ(printed, c.field);
            EXPECT_EQ(printed_a0 & 0xFFFF00, 0xFFFE00u) << "the buffer is on the stack";
            EXPECT_EQ(m68k_regs.a[0], 0xA0A0A0A0u);
            EXPECT_EQ(m68k_regs.a[1], 0xFF8040 + s.cell_bytes * (c.d3 + 1u));
            EXPECT_EQ(bench.peek32(0xFFCD00), m68k_regs.a[1]);
            EXPECT_EQ(m68k_regs.a[7], a7);
        }
    }
}

TEST_F(Numbers, FieldsWiderThanTheBufferClampToEleven)
{
    capture(0x008128, 2);
    // 10 is the widest field that fits, 11 the first to be clamped, and 0xFFFF shows that the
    // comparison is unsigned.
    for (uint16_t d3 : {10, 11, 15, 0xFFFF}) {
        SCOPED_TRACE(d3);
        bench.ram32(0xFFFEF0, 0x5A5A5A5A);
        m68k_regs.d[1] = 42;
        m68k_regs.d[3] = d3;
        m68k_regs.a[0] = 0x00ABCDEF;
        m68k_regs.a[1] = 0xFF8000;
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(0x008338));
        EXPECT_EQ(printed, (std::vector<uint8_t>{B, B, B, B, B, B, B, B, B, 4, 2}));
        // The frame pointer is pushed directly below the 12-byte buffer; a length byte for d3 = 11
        // would land in it and UNLK would then restore from the wrong place.
        EXPECT_EQ(m68k_regs.a[0], 0x00ABCDEFu) << "the caller's A0 survives";
        EXPECT_EQ(m68k_regs.a[1], 0xFF8000u + 22);
        EXPECT_EQ(m68k_regs.a[7], a7);
    }
}

TEST_F(Numbers, RenderedFieldThroughTheRealPrinter)
{
    font(SMALL_FONT, 0x20, 8);
    colours(1, 0);
    bench.ram16(0xFFCD04, 0x0300);
    m68k_regs.d[1] = 0;
    m68k_regs.d[3] = 2;
    m68k_regs.a[1] = 0xFF8000;
    ASSERT_TRUE(bench.call(0x008338));
    const uint8_t codes[] = {B, B, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bench.peek16(0xFF8000 + 2 * i), 0x0300 + i);
        for (uint32_t r = 0; r < 8; ++r)
            ASSERT_EQ(vram32(32 * (0x300 + i) + 4 * r), pixels(glyph_row(codes[i], r), 1, 0));
    }
    EXPECT_EQ(bench.peek16(0xFFCD04), 0x0303);
    // D6 starts at -1 and gains one per stored digit.
    EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, 0u) << "one digit";
}

} // namespace
