// The encoders against the format descriptions: exact streams for small cases, and round trips
// through small reference readers written in this test from the same descriptions.
#include "game/testing/encoders.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Reads bits highest first, as BitWriter puts them. It keeps a reference, so the vector must
// outlive it. Bits past the end read as 0, which lets an eight-bit peek run over the end of a
// stream.
struct BitReader {
    const std::vector<uint8_t>& bytes;
    size_t bit = 0; // from the start of `bytes`
    uint32_t get(unsigned n)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++bit) {
            uint8_t b = bit / 8 < bytes.size() ? bytes[bit / 8] : 0;
            v = (v << 1) | ((b >> (7 - bit % 8)) & 1);
        }
        return v;
    }
    uint32_t peek(unsigned n)
    {
        size_t keep = bit;
        uint32_t v = get(n);
        bit = keep;
        return v;
    }
};

// Unpacks an art stream through a table indexed by the next eight bits. The stream has no end
// mark, so reading stops when the header's count of rows is full.
std::vector<uint32_t> read_art(const std::vector<uint8_t>& s)
{
    uint16_t header = static_cast<uint16_t>(s[0] << 8 | s[1]);
    size_t rows = (header & 0x1FFF) * 8u;
    uint16_t table[256] = {};
    size_t p = 2;
    uint8_t value = s[p] & 0xF;
    if (s[p] != 0xFF) {
        ++p;
        while (s[p] != 0xFF) {
            if (s[p] >= 0x80) {
                value = s[p++] & 0xF;
                continue;
            }
            uint8_t d = s[p++], code = s[p++];
            // A code fills each entry that begins with it: binary 10 of length 2 fills $80 to $BF.
            // An entry holds the length in its high byte, run - 1 in bits 4-6 and the value below.
            unsigned len = d & 0xF, span = 1u << (8 - len);
            for (unsigned k = 0; k < span; ++k)
                table[code * span + k] = static_cast<uint16_t>(len << 8 | (d & 0x70) | value);
        }
    }
    std::vector<uint8_t> tail(s.begin() + static_cast<long>(p) + 1, s.end());
    BitReader br{tail};
    std::vector<uint32_t> out;
    uint32_t row = 0, last = 0;
    int pixels = 0;
    while (out.size() < rows) {
        unsigned run, pix;
        // Six leading 1s make the eight bits at least $FC whatever the other two are, so escapes
        // are caught before the table lookup.
        if (br.peek(8) >= 0xFC) {
            br.get(6);
            run = br.get(3) + 1;
            pix = br.get(4);
        } else {
            uint16_t t = table[br.peek(8)];
            br.get(t >> 8);
            run = ((t >> 4) & 7) + 1;
            pix = t & 0xF;
        }
        // A run may cross into the next row or tile, so the partial row is carried over from one
        // code to the next.
        for (unsigned k = 0; k < run && out.size() < rows; ++k) {
            row = row << 4 | pix;
            if (++pixels == 8) {
                last = (header & 0x8000) ? last ^ row : row;
                out.push_back(last);
                row = 0;
                pixels = 0;
            }
        }
    }
    return out;
}

TEST(ArtEncoder, TheWorkedExample)
{
    std::vector<uint32_t> rows(8, 0);
    rows[1] = 0x11111111;
    ArtOptions o;
    // The zero rows are (0, 8) runs of one 0 bit each; the row of 1s has no (1, 8) code and
    // becomes an escape. That gives 0, 111111 111 0001, 000000: 20 bits, padded to $7F $C4 $00.
    o.codes = {{0, 8, 1, 0}, {1, 1, 2, 2}};
    std::vector<uint8_t> s;
    std::string error;
    ASSERT_TRUE(encode_art(rows, o, &s, &error)) << error;
    EXPECT_EQ(s, (std::vector<uint8_t>{0x00, 0x01, 0x80, 0x71, 0x00, 0x81, 0x02, 0x02, 0xFF, 0x7F, 0xC4, 0x00}));
}

TEST(ArtEncoder, RoundTripsPlainAndXorRowsWithCodesAndEscapes)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<uint32_t> rows(8 * (1 + trial % 4));
        for (auto& r : rows) {
            r = 0;
            for (int p = 0; p < 8; ++p)
                r = r << 4 | ((rng() % 3 == 0) ? rng() % 16 : (trial % 16));
        }
        for (bool xr : {false, true}) {
            ArtOptions o;
            o.xor_rows = xr;
            o.header_spare_bits = static_cast<uint8_t>(trial & 3);
            // Odd trials define only 010 and 1100, neither a prefix of the other, so other pairs
            // need escapes; even trials leave the codes to the encoder.
            if (trial % 2)
                o.codes = {{static_cast<uint8_t>(trial % 16), 1, 3, 0b010}, {0, 2, 4, 0b1100}};
            std::vector<uint8_t> s;
            std::string error;
            ASSERT_TRUE(encode_art(rows, o, &s, &error)) << error;
            EXPECT_EQ(read_art(s), rows) << trial << " xor " << xr;
        }
    }
}

TEST(ArtEncoder, RefusesCodesThatLookLikeEscapesAndPartialTiles)
{
    std::vector<uint8_t> s;
    std::string error;
    ArtOptions o;
    o.codes = {{0, 1, 7, 0x7E}}; // 1111110
    EXPECT_FALSE(encode_art(std::vector<uint32_t>(8, 0), o, &s, &error));
    EXPECT_FALSE(encode_art(std::vector<uint32_t>(7, 0), ArtOptions{}, &s, &error));
}

// Unpacks a tile-map stream. A command beginning with 0 has two bits and no value, one beginning
// with 1 has three; both carry a four-bit count less one.
std::vector<uint16_t> read_tilemap(const std::vector<uint8_t>& s, uint16_t base)
{
    int n = static_cast<int8_t>(s[0]);
    uint8_t f = s[1];
    uint16_t inc = static_cast<uint16_t>((s[2] << 8 | s[3]) + base);
    uint16_t con = static_cast<uint16_t>((s[4] << 8 | s[5]) + base);
    std::vector<uint8_t> tail(s.begin() + 6, s.end());
    BitReader br{tail};
    auto value = [&] {
        uint16_t w = base;
        // The order must match put_value: vertical flip, horizontal flip, then the value.
        if ((f & 2) && br.get(1))
            w |= 0x1000;
        if ((f & 1) && br.get(1))
            w |= 0x0800;
        return static_cast<uint16_t>(w + br.get(static_cast<unsigned>(n)));
    };
    std::vector<uint16_t> out;
    for (;;) {
        if (br.peek(1) == 0) {
            unsigned kind = br.get(2), m = br.get(4);
            for (unsigned k = 0; k <= m; ++k)
                out.push_back(kind == 0 ? inc++ : con);
            continue;
        }
        unsigned kind = br.get(3), m = br.get(4);
        // Tested before the inline list, or the end mark would be read as a list of 16 values.
        if (kind == 7 && m == 15)
            return out;
        if (kind == 7) {
            for (unsigned k = 0; k <= m; ++k)
                out.push_back(value());
            continue;
        }
        uint16_t v = value();
        for (unsigned k = 0; k <= m; ++k)
            out.push_back(static_cast<uint16_t>(kind == 4 ? v : kind == 5 ? v + k : v - k));
    }
}

TEST(TilemapEncoder, ExactStreamOfAnIncrementingRun)
{
    TilemapOptions o;
    o.value_bits = 11;
    o.increment = 0x0010;
    o.base = 0x2000;
    std::vector<uint8_t> s;
    std::string error;
    // The words are both a rising run and the incrementing word at length 3; the expected stream
    // shows the incrementing command winning the tie.
    ASSERT_TRUE(encode_tilemap({0x2010, 0x2011, 0x2012}, o, &s, &error)) << error;
    // 00 0010 (three incrementing words), 1111111 (end), padding
    EXPECT_EQ(s, (std::vector<uint8_t>{11, 0, 0x00, 0x10, 0x00, 0x00, 0x0B, 0xF8}));
}

TEST(TilemapEncoder, RoundTripsEveryCommandAndFlipBits)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 30; ++trial) {
        TilemapOptions o;
        o.value_bits = static_cast<int8_t>(8 + trial % 4);
        o.flags = static_cast<uint8_t>(trial % 4);
        o.base = static_cast<uint16_t>(0x2000 * (trial % 4));
        o.increment = 0x0010; // every incrementing word stays an 8-bit value as well
        o.constant = 0x0005;
        o.inline_only = trial % 5 == 0;
        std::vector<uint16_t> words;
        uint16_t next_inc = static_cast<uint16_t>(o.increment + o.base);
        // At most 199 + 20 = 219 words come out, so an incrementing word lies no more than 16 +
        // 218 = 234 above the base.
        while (words.size() < 200) {
            unsigned pick = rng() % 6, len = 1 + rng() % 20;
            // runs up and down stay formable wherever the encoder splits them
            uint32_t span = (1u << o.value_bits) - 40;
            // With n = 8 the span is 216, so v lies 20 to 235 above the base. A run has at most 19
            // steps, which keeps it between 1 and 254.
            uint16_t v = static_cast<uint16_t>(o.base + 20 + rng() % span);
            // The added $1000 puts the word beyond n bits, so only the vertical flip can form it.
            if ((o.flags & 2) && rng() % 2)
                v = static_cast<uint16_t>((o.base | 0x1000) + 20 + rng() % span);
            for (unsigned k = 0; k < len; ++k) {
                switch (pick) {
                case 0: words.push_back(next_inc++); break;
                case 1: words.push_back(static_cast<uint16_t>(o.constant + o.base)); break;
                case 2: words.push_back(v); break;
                case 3: words.push_back(static_cast<uint16_t>(v + k)); break;
                case 4: words.push_back(static_cast<uint16_t>(v - k)); break;
                default: words.push_back(static_cast<uint16_t>(o.base + rng() % (1u << o.value_bits))); break;
                }
            }
        }
        std::vector<uint8_t> s;
        std::string error;
        ASSERT_TRUE(encode_tilemap(words, o, &s, &error)) << error;
        EXPECT_EQ(read_tilemap(s, o.base), words) << trial;
    }
}

TEST(TilemapEncoder, RefusesAWordOutOfReach)
{
    // Four bits reach 15 above the base of 0 and no flip is allowed, so $0010 is one too far.
    TilemapOptions o;
    o.value_bits = 4;
    std::vector<uint8_t> s;
    std::string error;
    EXPECT_FALSE(encode_tilemap({0x0010}, o, &s, &error));
    EXPECT_NE(error.find("$0010"), std::string::npos);
}

// Unpacks an LZSS stream with the same zeroed window and first write position as the encoder. The
// byte count ends it, since the last flag byte may cover fewer than eight items.
std::vector<uint8_t> read_lzss(const std::vector<uint8_t>& s)
{
    size_t count = static_cast<size_t>(s[0] << 8 | s[1]) + 1, p = 2, end = 2 + count;
    std::vector<uint8_t> window(4096, 0), out;
    unsigned w = 0xFEE;
    while (p < end) {
        uint8_t flags = s[p++];
        for (int item = 0; item < 8 && p < end; ++item, flags = static_cast<uint8_t>(flags << 1)) {
            if (flags & 0x80) {
                out.push_back(s[p]);
                window[w] = s[p++];
                w = (w + 1) & 0xFFF;
            } else {
                unsigned ref = static_cast<unsigned>(s[p] << 8 | s[p + 1]);
                p += 2;
                unsigned pos = ref >> 4;
                // Writes each byte before reading the next, so a reference overlapping its own
                // output would also be followed.
                for (unsigned k = 0; k < (ref & 15) + 3; ++k) {
                    uint8_t b = window[(pos + k) & 0xFFF];
                    out.push_back(b);
                    window[w] = b;
                    w = (w + 1) & 0xFFF;
                }
            }
        }
    }
    return out;
}

TEST(LzssEncoder, ExactStreamWithOneReference)
{
    std::vector<uint8_t> s;
    std::string error;
    // The second ABC matches the first at $FEE, so the reference is $FEE << 4 | (3 - 3) = $FEE0.
    // Three literals give the flag byte $E0, and six body bytes a count of 5.
    ASSERT_TRUE(encode_lzss({'A', 'B', 'C', 'A', 'B', 'C'}, LzssOptions{}, &s, &error)) << error;
    EXPECT_EQ(s, (std::vector<uint8_t>{0x00, 0x05, 0xE0, 'A', 'B', 'C', 0xFE, 0xE0}));
    ASSERT_TRUE(encode_lzss({0x42}, LzssOptions{false}, &s, &error));
    EXPECT_EQ(s, (std::vector<uint8_t>{0x00, 0x01, 0x80, 0x42}));
}

TEST(LzssEncoder, RoundTripsMapsAndTextsBeyondOneWindow)
{
    std::mt19937 rng(3);
    std::vector<uint8_t> map(4096);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<uint8_t>((i / 64 + i % 64) % 7 == 0 ? rng() % 4 : 1);
    // These match the cleared window from the start: 18 + 18 + 4 bytes make three references, 9
    // bytes in all with the count and one flag byte.
    std::vector<uint8_t> zeros(40, 0);
    for (const auto& data : {map, zeros}) {
        for (bool refs : {true, false}) {
            std::vector<uint8_t> s;
            std::string error;
            ASSERT_TRUE(encode_lzss(data, LzssOptions{refs}, &s, &error)) << error;
            EXPECT_EQ(read_lzss(s), data);
            // Literals alone add a flag bit per byte and so exceed the data; only the stream with
            // references has to be smaller.
            if (refs) {
                EXPECT_LT(s.size(), data.size());
            }
        }
    }
    std::vector<uint8_t> s;
    std::string error;
    EXPECT_FALSE(encode_lzss({}, LzssOptions{}, &s, &error));
}

} // namespace
