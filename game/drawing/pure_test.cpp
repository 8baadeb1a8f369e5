// The pure drawing routines against models written from their descriptions: sine and cosine,
// vector angles, the scaled copy, the scroll tables, sprite animation frames and pattern upload.
#include <cmath>
#include <random>

#include "game/drawing/drawing_test_support.h"

namespace {

using namespace drawing_test;

// ROM addresses of the sine words and the arctangent bytes; the models take the same values from
// dirs and atan.
constexpr uint32_t DIRECTIONS = 0x013AD2, ARCTANGENTS = 0x013D36;

// ---- Sine, cosine and vector angle.

struct Trig : DrawingBench {
    // One turn is 256 steps and 16384 stands for 1.0, so dirs[64] is 16384 and dirs[128] is 0.
    std::vector<int16_t> dirs;
    // Indexed by 256 times the smaller component over the larger; the value is the angle in 1/256
    // turns, so atan[76] is 12 and atan[256] is 32.
    std::vector<uint8_t> atan;
    void SetUp() override
    {
        DrawingBench::SetUp();
        const double pi = std::acos(-1.0);
        for (int k = 0; k < 256; ++k)
            dirs.push_back(static_cast<int16_t>(std::lround(16384 * std::sin(2 * pi * k / 256))));
        // Runs to 256 inclusive, 257 entries, because a vector with |x| equal to |y| has the
        // quotient 256.
        for (int q = 0; q <= 256; ++q)
            atan.push_back(static_cast<uint8_t>(std::lround(std::atan(q / 256.0) * 128 / pi)));
        std::vector<uint16_t> words(dirs.begin(), dirs.end());
        ASSERT_TRUE(bench.rom().words(DIRECTIONS, words));
        ASSERT_TRUE(bench.rom().bytes(ARCTANGENTS, atan));
    }
    // The angle as the description computes it.
    uint32_t model(int16_t x, int16_t y) const
    {
        // Must come before the divisions below: the null vector has no nonzero component to divide
        // by, and gets all ones in place of an angle.
        if (x == 0 && y == 0)
            return 0xFFFFFFFF;
        // The negation is done in int, so -32768 becomes 32768 and still fits the unsigned word.
        uint32_t ax = static_cast<uint16_t>(x < 0 ? -x : x), ay = static_cast<uint16_t>(y < 0 ? -y : y);
        // The larger component is always the divisor, and a tie takes the steep branch, so the
        // divisor is never 0 here. (100, 30) gives 30 * 256 / 100 = 76 and the angle 12; (30, 100)
        // has the same quotient and gives 64 - 12 = 52.
        uint32_t a = ay < ax ? atan[ay * 256 / ax] : static_cast<uint8_t>(64 - atan[ax * 256 / ay]);
        // Mirrors the first-quadrant angle across the vertical axis; this has to precede the y
        // step, which mirrors the result across the horizontal one.
        if (x < 0)
            a = (128 - a) & 0xFFFF;
        // The mask keeps a word, not a byte, so a vector just below the positive x axis comes out
        // as 256 and not 0: (1000, -1) has quotient 0 and gives 256 - 0.
        if (y < 0)
            a = (256 - a) & 0xFFFF;
        return a;
    }
    // Runs the routine with unrelated upper halves in D1 and D2, so an answer that depended on
    // more than the low words would differ from the model.
    uint32_t angle(int16_t x, int16_t y)
    {
        m68k_regs.d[1] = 0x55550000u | static_cast<uint16_t>(x);
        m68k_regs.d[2] = 0x66660000u | static_cast<uint16_t>(y);
        EXPECT_TRUE(bench.call_keeping(0x013CD2, {"d0", "", {}}));
        return m68k_regs.d[0];
    }
};

TEST_F(Trig, VectorAngleInEveryOctantAndOnTheAxes)
{
    struct Case {
        int16_t x, y;
        uint32_t want;
    };
    // The wanted values are spelled out from the table rather than taken from model(), so they
    // check it independently. (3, -1) has quotient 256 / 3 = 85, hence 256 - atan[85] = 243.
    const Case cases[] = {
        {0, 0, 0xFFFFFFFF},
        {5, 0, atan[0]},
        {0, 5, 64u - atan[0]},
        {-5, 0, 128u - atan[0]},
        {0, -5, 256u - (64 - atan[0])},
        {3, -1, 256u - atan[85]},
        {7, 7, 64u - atan[256]},
        {-7, -7, 128u + (64 - atan[256])},
        {-32768, 1, 128u - atan[0]},
        {1, -32768, 256u - (64 - atan[0])},
        {-32768, -32768, 128u + (64 - atan[256])},
        {100, 30, atan[76]},             // octant 0: shallow, q = 3000 / 100 ... = 76
        {30, 100, 64u - atan[76]},       // octant 1: steep
        {-30, 100, 128u - (64 - atan[76])},
        {-100, 30, 128u - atan[76]},
        {-100, -30, 128u + atan[76]},
        {-30, -100, 128u + (64 - atan[76])},
        {30, -100, 256u - (64 - atan[76])},
        {100, -30, 256u - atan[76]},
        {9, 10, 64u - atan[230]},        // |y| one more than |x|: steep
        {10, 9, atan[230]},
    };
    for (const Case& c : cases)
        EXPECT_EQ(angle(c.x, c.y), c.want) << c.x << ", " << c.y;
    // A nonzero vector must leave the upper half of D0 clear, which sets its result apart from the
    // all-ones answer for (0, 0).
    EXPECT_EQ(angle(-1, 0) & 0xFFFF0000u, 0u);
}

// Two separate checks: exact agreement with the table model, then closeness to the real angle,
// which would also catch an error shared by the model and the routine.
TEST_F(Trig, VectorAngleFollowsTheModelAndTheTrueAngle)
{
    std::mt19937 rng(33);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 300; ++i) {
        int16_t x = static_cast<int16_t>(static_cast<int>(rng() % 4001) - 2000);
        int16_t y = static_cast<int16_t>(static_cast<int>(rng() % 4001) - 2000);
        // atan2 gives no meaningful angle here to compare with the all-ones result.
        if (x == 0 && y == 0)
            continue;
        uint32_t got = angle(x, y);
        ASSERT_EQ(got, model(x, y)) << x << ", " << y;
        double truth = std::atan2(y, x) * 128 / pi;
        if (truth < 0)
            truth += 256;
        // The distance is taken around the circle: a result of 256 against a true angle of 0.1
        // differs by 255.9 one way but only 0.1 the other.
        double d = std::fabs(got - truth);
        EXPECT_LE(std::min(d, 256 - d), 1.5) << x << ", " << y;
    }
}

TEST_F(Trig, SinCosLookupReadsOneTableForBothComponents)
{
    // Inputs that differ above the low byte show that only this byte selects the angle: $0140
    // reads as $40, $FFFFFFFF as $FF.
    for (uint32_t d0 : {0x0140u, 0x0000u, 0x003Fu, 0x00C0u, 0x00FFu, 0xFFFFu, 0x0100u, 0xFFFFFFFFu, 0x12345680u}) {
        // The cosine is the sine a quarter turn on, 64 entries further, wrapped at 256: for a =
        // $FF the cosine entry is 63.
        uint32_t a = d0 & 0xFF, c = (a + 64) & 0xFF;
        m68k_regs.d[0] = d0;
        m68k_regs.d[1] = 0x11112222;
        m68k_regs.d[2] = 0x33334444;
        ASSERT_TRUE(bench.call_keeping(0x013A9E, {"d0-d2", "", {}}));
        EXPECT_EQ(m68k_regs.d[2], 0x33330000u | static_cast<uint16_t>(dirs[a])) << d0;
        EXPECT_EQ(m68k_regs.d[1], 0x11110000u | static_cast<uint16_t>(dirs[c])) << d0;
        // D0 is left holding the byte offset of the cosine word, two bytes an entry, under its old
        // upper half: $FFFFFFFF ends as $FFFF007E.
        EXPECT_EQ(m68k_regs.d[0], (d0 & 0xFFFF0000u) | 2 * c) << d0;
    }
    // The worked value: $0140 gives word 64, word 128 and D0.w = 256.
    m68k_regs.d[0] = 0x0140;
    ASSERT_TRUE(bench.call(0x013A9E));
    EXPECT_EQ(static_cast<int16_t>(m68k_regs.d[2]), dirs[64]);
    EXPECT_EQ(static_cast<int16_t>(m68k_regs.d[1]), dirs[128]);
    EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 256u);
}

TEST_F(Trig, Layout)
{
    auto vec = [](int16_t x, int16_t y) {
        return [x, y] {
            m68k_regs.d[1] = static_cast<uint16_t>(x);
            m68k_regs.d[2] = static_cast<uint16_t>(y);
        };
    };
    // The three vectors take different ways through the model: the null exit, a shallow angle with
    // no sign fix, and a steep one with both.
    EXPECT_EQ(layout_of(bench, 0x013CD2, 0x013D36, {vec(0, 0), vec(5, 1), vec(-1, -5)}), "");
    // The lookup is 22 bytes; what stands between it and the table at $013AD2 is not named.
    EXPECT_EQ(layout_of(bench, 0x013A9E, 0x013AB6, {nullptr}), "");
}

// ---- Scaled copy into a tile block.

struct Scale : DrawingBench {
    // The areas must not overlap: the largest picture used, 32 x 32, has 2048 bytes of names and
    // so ends at $FF1800, below the patterns.
    static constexpr uint32_t PATTERNS = 0xFF2000, NAMES = 0xFF1000, BLOCK = 0xFF4500;
    std::vector<uint32_t> patterns;
    std::vector<uint16_t> names;
    unsigned w = 0, h = 0;

    // Builds a random picture both in the console's RAM and in the host vectors, so that source()
    // can work out pixels without reading back what the routine might have changed.
    void picture(std::mt19937& rng, unsigned width, unsigned height, unsigned tiles = 16)
    {
        w = width;
        h = height;
        patterns.assign(tiles * 8, 0);
        for (uint32_t i = 0; i < patterns.size(); ++i) {
            patterns[i] = static_cast<uint32_t>(rng());
            bench.ram32(PATTERNS + 4 * i, patterns[i]);
        }
        names.assign(w * h, 0);
        for (uint32_t i = 0; i < names.size(); ++i) {
            // flip, palette and priority bits set at random: none of them counts
            names[i] = static_cast<uint16_t>((rng() % tiles) | (rng() & 0xF800));
            bench.ram16(NAMES + 2 * i, names[i]);
        }
        // Fills the target with pixel value 10, which check() expects wherever the scaled picture
        // does not reach.
        for (uint32_t a = 0; a < 0x800; a += 4)
            bench.ram32(BLOCK + a, 0xAAAAAAAA);
    }
    // Picture pixel by way of its name word: names run row by row, and the leftmost pixel of a
    // tile row is the top nibble. Pixel (9, 0) comes from names[1], shifted down by 24.
    unsigned source(unsigned x, unsigned y) const
    {
        unsigned tile = names[(y / 8) * w + x / 8] & 0x7FF;
        return patterns[tile * 8 + y % 8] >> (28 - 4 * (x % 8)) & 15;
    }
    // The block is stored by tile columns of hr tiles, so pixel rows follow each other 4 bytes
    // apart down a whole column. With hr = 2, pixel (9, 10) lies in the long at 64 + 40, shifted
    // by 24.
    unsigned block(unsigned x, unsigned y, unsigned hr) const
    {
        return bench.peek32(BLOCK + 32 * hr * (x / 8) + 4 * y) >> (28 - 4 * (x % 8)) & 15;
    }
    // D0's upper half and A6 carry marker values that check() looks for afterwards. The x offset
    // goes in sign-extended to a long.
    void run(uint16_t s, uint16_t xoff)
    {
        m68k_regs.a[0] = PATTERNS;
        m68k_regs.a[1] = NAMES;
        m68k_regs.a[2] = BLOCK;
        m68k_regs.a[6] = 0x00ABCDEF;
        m68k_regs.d[0] = 0x77770000u | s;
        m68k_regs.d[1] = w;
        m68k_regs.d[2] = h;
        m68k_regs.d[3] = static_cast<uint32_t>(static_cast<int16_t>(xoff));
        ASSERT_TRUE(bench.call_keeping(0x01399E, {"d1-d7/a2", "", {}}));
    }
    // Every block pixel against the description's mapping; pixels outside the picture keep
    // the fill.
    void check(uint16_t s)
    {
        // Source distance per drawn pixel in 16.16 fixed point: 256 gives 1.0, 128 gives 2.0, and
        // 204 gives 321 * 256 = 82176, about 1.25. The division makes s = 0 invalid here.
        uint32_t step = (65536u / s) * 256;
        // Drawn width and height in pixels round down, while the block height in tiles rounds up.
        // A single tile at 204 gives 1632 >> 8 = 6 pixels in a block of one tile.
        unsigned wd = 8 * w * s >> 8, hd = 8 * h * s >> 8, hr = (hd + 7) / 8;
        for (unsigned y = 0; y < 8 * hr; ++y) {
            for (unsigned x = 0; x < 8 * ((wd + 7) / 8); ++x) {
                unsigned want = 0xA;
                // The picture stands on the bottom edge of the block and against its left edge.
                // With 6 drawn rows in an 8-row block, rows 0 and 1 keep the fill.
                if (x < wd && y >= 8 * hr - hd) {
                    unsigned k = 8 * hr - 1 - y;
                    // Source rows are counted up from the bottom edge: at scale 128 with H = 2,
                    // the lowest drawn row takes row 16 - 2 = 14. Both hd and step are rounded
                    // down, so (k + 1) * step never exceeds the picture height and the unsigned
                    // difference cannot wrap.
                    unsigned sy = (8 * h * 65536u - (k + 1) * step) >> 16;
                    unsigned sx = x * step >> 16;
                    want = source(sx, sy);
                }
                ASSERT_EQ(block(x, y, hr), want) << "s " << s << " W " << w << " H " << h << " pixel " << x << "," << y;
            }
        }
        // Size in tiles, rounded up: 5 tiles at 204 give (1020 + 255) >> 8 = 4. The 255 is added
        // to the low word alone, with no carry into the upper half.
        uint32_t wt = ((w * s) & 0xFFFF0000u) | (((w * s) + 255) & 0xFFFF);
        uint32_t ht = ((h * s) & 0xFFFF0000u) | (((h * s) + 255) & 0xFFFF);
        wt >>= 8;
        ht >>= 8;
        EXPECT_EQ(m68k_regs.d[1], wt);
        EXPECT_EQ(m68k_regs.d[2], ht);
        EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, (32 * wt * ht) & 0xFFFF);
        // A2 ends just past the block, at 32 bytes a tile, where a following block can start.
        EXPECT_EQ(m68k_regs.a[2], BLOCK + 32 * wt * ht);
        // The number of blank pixel rows left above the picture.
        EXPECT_EQ(m68k_regs.d[4] & 0xFFFF, 8 * hr - hd);
        EXPECT_EQ(m68k_regs.d[5] & 0xFFFF, w);
        // The value a finished dbf count leaves: the low word at -1 with the upper half still
        // clear.
        EXPECT_EQ(m68k_regs.d[7], 0x0000FFFFu);
        EXPECT_EQ(m68k_regs.d[0], 0x77770000u | s);
        EXPECT_EQ(m68k_regs.a[6], 0x00ABCDEFu);
    }
};

TEST_F(Scale, RandomPicturesAndScalesMatchTheModel)
{
    std::mt19937 rng(1107);
    for (int i = 0; i < 24; ++i) {
        unsigned width = 1 + rng() % 5, height = 1 + rng() % 5;
        // The first four rounds use fixed scales from full size down to half; the others draw from
        // 128 to 256 inclusive.
        uint16_t s = static_cast<uint16_t>(i < 4 ? std::vector<uint16_t>{256, 204, 153, 128}[i] : 128 + rng() % 129);
        picture(rng, width, height);
        run(s, 0);
        check(s);
    }
}

TEST_F(Scale, WorkedCases)
{
    std::mt19937 rng(7);
    struct Case {
        uint16_t s;
        unsigned w, h;
        uint16_t xoff;
        // Expected block size in tiles, and the low byte of the scaled x offset.
        uint32_t d1, d2, d3_low_byte;
    };
    const Case cases[] = {
        {256, 2, 1, 0, 2, 1, 0x00},
        {256, 1, 2, 0, 1, 2, 0x00},
        {128, 4, 2, 0, 2, 1, 0x00},
        {204, 1, 5, 0, 1, 4, 0x00},
        {256, 1, 1, 0xFFE0, 1, 1, 0xE0},
        {204, 1, 1, 0xFFE0, 1, 1, 0xE6},
        {128, 1, 1, 0xFFE0, 1, 1, 0xF0},
    };
    for (const Case& c : cases) {
        picture(rng, c.w, c.h);
        run(c.s, c.xoff);
        check(c.s);
        EXPECT_EQ(m68k_regs.d[1], c.d1);
        EXPECT_EQ(m68k_regs.d[2], c.d2);
        EXPECT_EQ(m68k_regs.d[3] & 0xFF, c.d3_low_byte) << c.s;
        // The offset is multiplied as an unsigned word, so only its low byte reads as the signed
        // result: $FFE0 at 128 gives $7FF0, whose $F0 is -16, half of -32.
        EXPECT_EQ(m68k_regs.d[3], static_cast<uint32_t>(c.xoff) * c.s >> 8);
    }
    // At scale 1 the block is the picture's tiles, column by column.
    picture(rng, 2, 2);
    run(256, 0);
    for (unsigned col = 0; col < 2; ++col)
        for (unsigned row = 0; row < 2; ++row)
            for (unsigned r = 0; r < 8; ++r)
                EXPECT_EQ(bench.peek32(BLOCK + 32 * (2 * col + row) + 4 * r), patterns[(names[2 * row + col] & 0x7FF) * 8 + r]);
}

// Calls the pixel reader and the pixel writer directly. The reader takes x, y and the picture
// width in D1, D2 and D5 and answers in D7; the writer takes x, y, the column height in tiles and
// the pixel in D3, D4, D6 and D7.
TEST_F(Scale, PixelHelpers)
{
    std::mt19937 rng(11);
    picture(rng, 3, 2);
    for (auto [x, y] : std::vector<std::pair<unsigned, unsigned>>{{0, 0}, {7, 0}, {8, 7}, {23, 15}, {12, 9}}) {
        m68k_regs.d[1] = x;
        m68k_regs.d[2] = y;
        m68k_regs.d[5] = 3;
        m68k_regs.a[0] = PATTERNS;
        m68k_regs.a[1] = NAMES;
        ASSERT_TRUE(bench.call_keeping(0x013A28, {"d7", "", {}}));
        EXPECT_EQ(m68k_regs.d[7], source(x, y)) << x << "," << y;
    }
    for (auto [x, y] : std::vector<std::pair<unsigned, unsigned>>{{0, 0}, {7, 3}, {9, 31}, {15, 12}}) {
        m68k_regs.d[3] = x;
        m68k_regs.d[4] = y;
        m68k_regs.d[6] = 4;
        m68k_regs.d[7] = 5;
        m68k_regs.a[2] = BLOCK;
        uint32_t at = BLOCK + 32 * 4 * (x / 8) + 4 * y, before = bench.peek32(at);
        ASSERT_TRUE(bench.call_keeping(0x013A68, {"", "", {}}));
        unsigned shift = 28 - 4 * (x % 8);
        // The other seven pixels of the long must survive, so the expected value is made from what
        // stood there before the call.
        EXPECT_EQ(bench.peek32(at), (before & ~(15u << shift)) | 5u << shift);
    }
}

TEST_F(Scale, Layout)
{
    std::mt19937 rng(3);
    picture(rng, 2, 1);
    EXPECT_EQ(layout_of(bench, 0x01399E, 0x013A9E, {[] {
                  m68k_regs.a[0] = PATTERNS;
                  m68k_regs.a[1] = NAMES;
                  m68k_regs.a[2] = BLOCK;
                  m68k_regs.d[0] = 256;
                  m68k_regs.d[1] = 2;
                  m68k_regs.d[2] = 1;
                  m68k_regs.d[3] = 0;
              }}),
              "");
}

TEST_F(Scale, ScalesBelowTwoAndEmptyPicturesDrawNothing)
{
    // Mend: scale 0 (the divide would trap), scale 1 (its quotient overflows), and scales that
    // leave no pixel column or row (a count of 0 would run 65,536 rounds) write nothing; the
    // sizes come out as for any scale: (W x s + 255) >> 8 and the same for H.
    std::mt19937 rng(5);
    struct Case {
        uint16_t s;
        unsigned w, h;
        uint32_t wt, ht;
    };
    // Scale 1 on 32 tiles each way still scales to a tile of 256 / 256 pixels each way: only the
    // scale keeps it from drawing.
    for (Case c : {Case{0, 1, 1, 0, 0}, Case{1, 2, 3, 1, 1}, Case{1, 32, 32, 1, 1}, Case{31, 1, 4, 1, 1},
                   Case{31, 8, 1, 1, 1}}) {
        SCOPED_TRACE(c.s);
        picture(rng, c.w, c.h);
        run(c.s, 0);
        // Writes from $FFFE00 up are let through because the calls themselves push to the stack
        // there.
        for (const Access& x : bench.log().entries())
            EXPECT_FALSE(x.write() && x.address < 0xFFFE00) << std::hex << x.address;
        for (uint32_t a = 0; a < 0x800; a += 4)
            ASSERT_EQ(bench.peek32(BLOCK + a), 0xAAAAAAAAu) << std::hex << a;
        EXPECT_EQ(m68k_regs.d[1], c.wt);
        EXPECT_EQ(m68k_regs.d[2], c.ht);
        // A2 still moves on by the computed size although nothing is drawn, so scale 1 with 2 x 3
        // tiles passes over one tile.
        EXPECT_EQ(m68k_regs.a[2], BLOCK + 32 * c.wt * c.ht);
        EXPECT_EQ(m68k_regs.d[0], 0x77770000u | c.s);
    }
}

// ---- Map view scroll tables.

struct Scroll : DrawingBench {};

TEST_F(Scroll, StripWordsForATableOfViews)
{
    struct View {
        uint8_t column;
        uint16_t fine_column;
        uint8_t row;
        uint16_t fine_row;
    };
    // Row $81 and the fine rows 2 and $100 probe the limits: only the parity of the row matters,
    // and any nonzero fine row counts as 1, even with a zero low byte.
    const View views[] = {{0, 0, 0, 0}, {5, 2, 0, 0}, {5, 2, 1, 0}, {0, 0, 2, 1}, {3, 1, 7, 1},
                          {40, 2, 9, 2}, {63, 2, 62, 0}, {1, 0, 0x81, 0x100}};
    for (const View& v : views) {
        bench.ram8(0xFFCD20, v.column);
        bench.ram16(0xFFCD14, v.fine_column);
        bench.ram8(0xFFCD21, v.row);
        bench.ram16(0xFFCD16, v.fine_row);
        for (unsigned s = 0; s < 28; ++s) {
            // Strips are 32 bytes apart in the horizontal scroll table; the long covers the plane
            // A word and the plane B word after it.
            vram_write_at(0xDC00 + 32 * s);
            m68k_write32(0xC00000, 0x5A5AA5A5);
        }
        // Sets VDP register 15, the address step after each data access, to 2; the check below
        // expects that value once the routine is done.
        m68k_write16(0xC00004, 0x8F02);
        ASSERT_TRUE(bench.call_keeping(0x0137C6, {"d0-d1/d6/a0-a1", "", {}}));
        // A column is 24 pixels and a fine column 8: column 5 with fine column 2 gives 10 - 8 * 17
        // = -126, or $FF82. Odd rows are shifted by a further half column, 12 pixels.
        uint16_t e = static_cast<uint16_t>(10 - 8 * (3 * v.column + v.fine_column));
        uint16_t o = static_cast<uint16_t>(e + 12);
        EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, e);
        EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, o);
        EXPECT_EQ(m68k_regs.d[6], 0u);
        EXPECT_EQ(m68k_regs.a[0], 0xC00000u);
        EXPECT_EQ(m68k_regs.a[1], 0xC00004u);
        EXPECT_EQ(bench.vsram(0), 0x0000);
        EXPECT_EQ(bench.vsram(1), 0x0100);
        EXPECT_EQ(bench.vdp_reg(15), 2);
        unsigned fine = v.fine_row != 0 ? 1 : 0;
        for (unsigned k = 1; k < 28; ++k) {
            // Each map row spans two strips, and a nonzero fine row moves the pattern up by one.
            // Row 1 gives strips 1-2 the odd word and 3-4 the even one; row 0 with a fine row
            // gives strip 1 even and strips 2-3 odd. Strips 21-27 get 0.
            uint16_t want = k > 20 ? 0 : ((v.row + (fine + k - 1) / 2) & 1) ? o : e;
            EXPECT_EQ(vram16(0xDC00 + 32 * k), want) << "plane A strip " << k << " view " << int(v.column) << "," << int(v.row);
            EXPECT_EQ(vram16(0xDC02 + 32 * k), want) << "plane B strip " << k;
        }
        EXPECT_EQ(vram32(0xDC00), 0x5A5AA5A5u) << "strip 0 is not written";
        // Two words for each of the 27 strips make 54, and the two vertical scroll words complete
        // the 56.
        EXPECT_EQ(bench.log().vdp_data_words().size(), 56u);
    }
    // The worked values: origin column 5, fine column 2 give E = $FF82 and O = $FF8E.
    bench.ram8(0xFFCD20, 5);
    bench.ram16(0xFFCD14, 2);
    ASSERT_TRUE(bench.call(0x0137C6));
    EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 0xFF82u);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 0xFF8Eu);
}

TEST_F(Scroll, Layout)
{
    auto view = [this](uint8_t row, uint16_t fine_row) {
        return [this, row, fine_row] {
            bench.ram8(0xFFCD21, row);
            bench.ram16(0xFFCD16, fine_row);
        };
    };
    // Both parities of the row, each with and without a fine row, so that either word can come
    // first and either strip of a pair.
    EXPECT_EQ(layout_of(bench, 0x0137C6, 0x0138C0, {view(0, 0), view(1, 0), view(0, 1), view(1, 1)}), "");
}

// ---- Sprite animation frames.

struct Frames : DrawingBench {
    // One hardware sprite's share of a frame. In size, bits 0-1 hold the height less one, bits 2-3
    // the width less one, and bit 4 is set while more pieces follow: $1E is 4 wide, 3 high, not
    // the last.
    struct Piece {
        uint8_t y, size;
        uint16_t tile;
        uint8_t x;
        bool operator==(const Piece& o) const { return y == o.y && size == o.size && tile == o.tile && x == o.x; }
    };
    Piece piece(unsigned i) const
    {
        uint32_t a = 0xFFE000 + 5 * i;
        // The tile number is joined from bytes because pieces are 5 bytes long: in every
        // odd-numbered piece the word lies at an odd address, where a 68000 cannot read a word.
        return {bench.peek8(a), bench.peek8(a + 1), static_cast<uint16_t>(bench.peek8(a + 2) << 8 | bench.peek8(a + 3)),
                bench.peek8(a + 4)};
    }
    // Starts the tables afresh and lays out the first frame at offset 0, 0 from the size bytes at
    // A0, which ends past them.
    void reset(uint8_t w, uint8_t h)
    {
        ram_bytes(0xFFE200, {w, h});
        m68k_regs.a[0] = 0xFFE200;
        ASSERT_TRUE(bench.call_keeping(0x013E38, {"d0-d7/a0-a1/a6", "", {}}));
        EXPECT_EQ(m68k_regs.a[0], 0xFFE202u);
    }
    // Adds one frame of w x h tiles at the offset x, y; piece and tile numbers go on from the
    // counters left in RAM, so reset() has to come first.
    void step(uint16_t w, uint16_t h, uint8_t x, uint8_t y)
    {
        m68k_regs.d[1] = w;
        m68k_regs.d[2] = h;
        m68k_regs.d[3] = x;
        m68k_regs.d[4] = y;
        ASSERT_TRUE(bench.call_keeping(0x013E54, {"d0-d7/a1/a6", "", {}}));
    }
};

// GoogleTest finds this through the type's namespace and uses it to show a piece when a comparison
// fails.
void PrintTo(const Frames::Piece& p, std::ostream* os)
{
    *os << "(y " << int(p.y) << ", size $" << std::hex << int(p.size) << ", tile " << std::dec << p.tile << ", x " << int(p.x) << ")";
}

TEST_F(Frames, PiecesOfOneFrame)
{
    struct Case {
        uint8_t w, h, x, y;
        std::vector<Piece> pieces;
    };
    // Pieces go down each 32-pixel strip before moving right, and tile numbers grow by each
    // piece's area. In the 5 x 6 case the areas are 16, 8, 4 and 2, so the pieces start at 0, 16,
    // 24 and 28. Positions wrap at 256: $E0 + 32 is 0.
    const Case cases[] = {
        {8, 8, 0, 0, {{0, 0x1F, 0, 0}, {32, 0x1F, 16, 0}, {0, 0x1F, 32, 32}, {32, 0x0F, 48, 32}}},
        {5, 3, 0, 0, {{0, 0x1E, 0, 0}, {0, 0x02, 12, 32}}},
        {1, 1, 0, 0, {{0, 0x00, 0, 0}}},
        {9, 1, 0xE0, 0xF8, {{0xF8, 0x1C, 0, 0xE0}, {0xF8, 0x1C, 4, 0x00}, {0xF8, 0x00, 8, 0x20}}},
        {5, 6, 0xE8, 0xD0, {{0xD0, 0x1F, 0, 0xE8}, {0xF0, 0x1D, 16, 0xE8}, {0xD0, 0x13, 24, 0x08}, {0xF0, 0x01, 28, 0x08}}},
        {4, 4, 0, 0, {{0, 0x0F, 0, 0}}},
        {4, 5, 0, 0, {{0, 0x1F, 0, 0}, {32, 0x0C, 16, 0}}},
    };
    for (const Case& c : cases) {
        // A nonzero marker, so that the 0 expected here later must have been written as the
        // frame's first piece number.
        bench.ram8(0xFFE180, 0x77);
        reset(c.w, c.h);
        if (c.x || c.y) { // a frame at an offset: the same table emptied, then one step
            bench.ram16(0xFFCD18, 0);
            // Puts the tile count, the table pointer and the piece count back to their start, so
            // the step is again the first frame.
            bench.ram32(0xFFCDC8, 0xFFE180);
            bench.ram8(0xFFCDC7, 0);
            step(c.w, c.h, c.x, c.y);
        }
        unsigned tiles = c.w * c.h;
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(piece(static_cast<unsigned>(i)), c.pieces[i]) << int(c.w) << "x" << int(c.h) << " piece " << i;
        EXPECT_EQ(bench.peek16(0xFFCD18), tiles);
        EXPECT_EQ(bench.peek8(0xFFCDC7), c.pieces.size());
        EXPECT_EQ(bench.peek32(0xFFCDC8), 0xFFE181u);
        EXPECT_EQ(bench.peek8(0xFFE180), 0);
        EXPECT_EQ(m68k_regs.a[1], 0xFFE000u + 5 * c.pieces.size());
        EXPECT_EQ(m68k_regs.a[6], 0xFFE181u);
        EXPECT_EQ(m68k_regs.d[0] & 0xFF, c.y);
        uint8_t strips = static_cast<uint8_t>((c.w + 3) / 4), rows = static_cast<uint8_t>((c.h + 3) / 4);
        // The running position ends one strip past the last, wrapped to a byte: 9 tiles wide at
        // $E0 gives $E0 + 96 = $40.
        EXPECT_EQ(bench.peek8(0xFFCD1A), static_cast<uint8_t>(c.x + 32 * strips));
        EXPECT_EQ(bench.peek8(0xFFCD1B), static_cast<uint8_t>(c.y + 32 * rows));
    }
}

TEST_F(Frames, FramesRunOnFromOneToTheNext)
{
    reset(8, 8);
    step(5, 3, 0x10, 0xE8);
    // The second frame's entry is its first piece number, 4, because the 8 x 8 frame before it
    // used pieces 0-3 and tiles 0-63.
    EXPECT_EQ(bench.peek8(0xFFE181), 4);
    EXPECT_EQ(piece(4), (Piece{0xE8, 0x1E, 64, 0x10}));
    EXPECT_EQ(piece(5), (Piece{0xE8, 0x02, 76, 0x30}));
    EXPECT_EQ(bench.peek16(0xFFCD18), 64 + 15);
    EXPECT_EQ(bench.peek8(0xFFCDC7), 6);
    EXPECT_EQ(bench.peek32(0xFFCDC8), 0xFFE182u);
    EXPECT_EQ(piece(3).size, 0x0F) << "the first frame's last piece still ends its list";
}

TEST_F(Frames, Layout)
{
    EXPECT_EQ(layout_of(bench, 0x013E38, 0x013EEA, {[this] { ram_bytes(0xFFE200, {5, 6}); m68k_regs.a[0] = 0xFFE200; }}), "");
}

// ---- Pattern upload in sprite order.

struct Upload : DrawingBench {
    std::vector<uint32_t> rows; // 8 per tile index
    void SetUp() override
    {
        DrawingBench::SetUp();
        std::mt19937 rng(1109);
        // 128 tiles of 32 bytes fill $FFF000 up to the end of RAM.
        for (uint32_t i = 0; i < 128 * 8; ++i) {
            rows.push_back(static_cast<uint32_t>(rng()));
            bench.ram32(0xFFF000 + 4 * i, rows.back());
        }
    }
    // Reverses the eight pixels of a row, nibble by nibble, without changing the bits inside a
    // pixel: $12345678 becomes $87654321.
    static uint32_t mirrored(uint32_t r)
    {
        uint32_t m = 0;
        for (int i = 0; i < 8; ++i)
            m |= (r >> (4 * i) & 15) << (28 - 4 * i);
        return m;
    }
    // The eight rows sent for a name word.
    std::vector<uint32_t> tile(uint16_t name) const
    {
        std::vector<uint32_t> out;
        unsigned t = name & 0x7FF;
        for (int r = 0; r < 8; ++r) {
            // Bit 12 picks the rows from the bottom up and bit 11 mirrors each one; the two are
            // independent, so both together turn the tile by half a turn.
            uint32_t row = rows[t * 8 + ((name & 0x1000) ? 7 - r : r)];
            out.push_back((name & 0x0800) ? mirrored(row) : row);
        }
        return out;
    }
    // Uploads the W x H picture of `names` to VRAM $0420; true when the tiles came out in sprite order.
    void upload(unsigned w, unsigned h, const std::vector<uint16_t>& names)
    {
        ram_bytes(0xFFE200, {static_cast<uint8_t>(w), static_cast<uint8_t>(h)});
        ram_words(0xFFE202, names);
        vram_write_at(0x0420);
        // A nonzero starting count shows that the routine adds its tiles to the counter instead of
        // setting it.
        bench.ram16(0xFFCD1C, 0x0100);
        m68k_regs.a[0] = 0xFFE200;
        m68k_regs.a[2] = 0x00123456;
        ASSERT_TRUE(bench.call_keeping(0x013EEA, {"d0-d7/a0-a1/a3-a6", "", {}}));
        std::vector<uint16_t> order;
        // Strips of four columns, blocks of four rows within them, then columns and rows, the last
        // of each cut short at the picture's edge. For 5 x 6 the names go 0, 5, 10, 15, 1, 6 and
        // so on, and column 4 comes last.
        for (unsigned s = 0; s < (w + 3) / 4; ++s)
            for (unsigned b = 0; b < (h + 3) / 4; ++b)
                for (unsigned c = 4 * s; c < std::min(4 * s + 4, w); ++c)
                    for (unsigned r = 4 * b; r < std::min(4 * b + 4, h); ++r)
                        order.push_back(names[r * w + c]);
        ASSERT_EQ(order.size(), w * h);
        for (size_t n = 0; n < order.size(); ++n) {
            std::vector<uint32_t> want = tile(order[n]);
            for (unsigned r = 0; r < 8; ++r)
                ASSERT_EQ(vram32(0x0420 + 32 * static_cast<uint32_t>(n) + 4 * r), want[r]) << w << "x" << h << " tile " << n << " row " << r;
        }
        // Eight rows of two words make 16 data port words a tile.
        EXPECT_EQ(bench.log().vdp_data_words().size(), 16 * order.size());
        EXPECT_EQ(bench.peek16(0xFFCD1C), 0x0100 + w * h);
        // A0 starts past the two size bytes and moves four name words, 8 bytes, per strip, so a
        // width of 5 ends at $FFE212.
        EXPECT_EQ(m68k_regs.a[0], 0xFFE202u + 8 * ((w + 3) / 4));
        EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, 0xFFF000u);
        EXPECT_EQ(m68k_regs.a[6], 0xC00000u);
        // D0 holds the byte distance from one row of names to the next, which the strip and column
        // loops use to step down.
        EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 2 * w);
    }
};

TEST_F(Upload, TilesGoInSpriteOrderWithTheirFlips)
{
    std::vector<uint16_t> cursor;
    for (uint16_t i = 0; i < 64; ++i)
        cursor.push_back(i);
    upload(8, 8, cursor);
    std::mt19937 rng(5);
    // Sizes with a partial last strip, a partial last block, both or neither, down to a single
    // tile.
    for (auto [w, h] : std::vector<std::pair<unsigned, unsigned>>{{5, 6}, {1, 1}, {9, 5}, {4, 4}, {3, 7}}) {
        std::vector<uint16_t> names;
        for (unsigned i = 0; i < w * h; ++i)
            // the stack below $FFFF00 lies in the last tiles of the buffer
            names.push_back(static_cast<uint16_t>((rng() % 96) | (rng() & 0xF800)));
        upload(w, h, names);
    }
}

TEST_F(Upload, FlipsOfOneTile)
{
    // Rows with the nibbles 1-8 from the left come out 8-1 under a horizontal flip.
    for (unsigned r = 0; r < 8; ++r) {
        // Adding r makes the rows distinct, so a vertical flip shows; the last digit goes from 8
        // to $F and never carries.
        rows[5 * 8 + r] = 0x12345678 + r;
        bench.ram32(0xFFF000 + 32 * 5 + 4 * r, rows[5 * 8 + r]);
    }
    // Tile 5 with each combination of flips, then with bits 13-15 in use: those must not change
    // the pixels, with or without a horizontal flip.
    for (uint16_t name : {0x0005, 0x0805, 0x1005, 0x1805, 0xE005, 0x6805}) {
        upload(1, 1, {name});
        for (unsigned r = 0; r < 8; ++r) {
            unsigned from = (name & 0x1000) ? 7 - r : r;
            uint32_t want = (name & 0x0800) ? 0x87654321 + (from << 28) : 0x12345678 + from;
            EXPECT_EQ(vram32(0x0420 + 4 * r), want) << std::hex << name << " row " << r;
        }
    }
}

TEST_F(Upload, InnerRoutines)
{
    m68k_regs.d[6] = 0x12345678;
    m68k_regs.a[6] = 0xC00000;
    vram_write_at(0x2000);
    ASSERT_TRUE(bench.call_keeping(0x014040, {"d3-d5", "", {}}));
    EXPECT_EQ(vram32(0x2000), 0x87654321u);
    EXPECT_EQ(m68k_regs.d[4], 0x87654321u);
    EXPECT_EQ(m68k_regs.d[3], 0x0000FFFFu);
    // D5 keeps the last pixel handled, the row's leftmost nibble, 1; D6 is back to its start after
    // eight rotations of 4 bits.
    EXPECT_EQ(m68k_regs.d[5], 1u);
    EXPECT_EQ(m68k_regs.d[6], 0x12345678u);
    m68k_regs.d[7] = 0x1803;
    m68k_regs.a[1] = 0xFFF000;
    // The first call moved the VDP's write address on, so it is set again before the whole tile is
    // sent.
    vram_write_at(0x2000);
    // No register is listed here, as the routine saves D3-D7 and restores them on each of its
    // exits.
    ASSERT_TRUE(bench.call_keeping(0x013F6E, {"", "", {}}));
    std::vector<uint32_t> want = tile(0x1803);
    for (unsigned r = 0; r < 8; ++r)
        EXPECT_EQ(vram32(0x2000 + 4 * r), want[r]);
}

TEST_F(Upload, Layout)
{
    auto one = [this](uint16_t name) {
        return [this, name] {
            ram_bytes(0xFFE200, {1, 1});
            ram_words(0xFFE202, {name});
            vram_write_at(0x0420);
            m68k_regs.a[0] = 0xFFE200;
        };
    };
    // The four name words take the four flip paths of the tile sender; the 5 x 6 picture adds full
    // and partial strips and blocks.
    EXPECT_EQ(layout_of(bench, 0x013EEA, 0x01405A, {one(0x0000), one(0x0800), one(0x1000), one(0x1800), [this] {
                            ram_bytes(0xFFE200, {5, 6});
                            vram_write_at(0x0420);
                            m68k_regs.a[0] = 0xFFE200;
                        }}),
              "");
}

} // namespace
