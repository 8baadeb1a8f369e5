/*
 * Tests the patch reader from the single number up to whole patches. Patches come from
 * bps_test::Writer, which lets a test choose each action even when it is invalid, from
 * bps_test::encode for round trips, or from bytes written out by hand. Each patch meant to reach
 * the actions carries a valid patch CRC, because the header check would otherwise refuse it first.
 * Tests that look at the error flag keep their own BpsPatch: the flag separates a refused action
 * from output of the wrong size or CRC.
 */
#include "launcher/bps.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "launcher/bps_test_encoder.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Gives nullopt both for a refused header and for a failed apply, so it suits tests that expect
// success or do not need to know which step refused.
std::optional<std::vector<uint8_t>> apply_patch(const std::vector<uint8_t>& patch, const std::vector<uint8_t>& source)
{
    BpsPatch p;
    if (!bps_parse_header(&p, patch.data(), patch.size()))
        return std::nullopt;
    return bps_apply(&p, source.data(), source.size());
}

} // namespace

TEST(LauncherCrc32, KnownValues)
{
    struct Case {
        std::string text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher_crc32(c.text.data(), c.text.size()), c.crc) << '"' << c.text << '"';

    // The seed is fixed, so the same 100000 bytes are checked on every run.
    std::mt19937 rng(1);
    std::vector<uint8_t> random(100000);
    for (auto& b : random)
        b = static_cast<uint8_t>(rng());
    EXPECT_EQ(launcher_crc32(random.data(), random.size()), bps_test::crc32_bitwise(random));
}

TEST(BpsApply, HandWrittenPatchUsesAllFourActions)
{
    const std::vector<uint8_t> source = bytes_of("ABCDEFGHIJKLMNOP");
    // "ABCD" SourceRead, "xy" TargetRead, "yyyyy" TargetCopy one behind (overlapping),
    // "MNO" SourceCopy forwards, "EF" SourceCopy backwards, "CDxy" TargetCopy backwards.
    const std::vector<uint8_t> target = bytes_of("ABCDxyyyyyyMNOEFCDxy");
    // Each relative copy starts from where the previous copy of its kind ended. SourceRead and
    // TargetRead move neither cursor, so both are still 0 after the first two actions.
    bps_test::Writer w(source.size(), target.size());
    w.source_read(4);
    w.target_read("xy");
    // Six bytes are out, so +5 puts the cursor on the last "y". Each copied "y" becomes the input
    // for the next, and the cursor ends at 10.
    w.target_copy(5, 5);
    // From 0 to 12 for "MNO", which leaves the source cursor at 15.
    w.source_copy(3, 12);
    // The offset is written as wanted position minus current one: 4 - 15 = -11 reaches "EF".
    w.source_copy(2, 4 - 15);
    // From 10 back to 2, where the output holds "CDxy".
    w.target_copy(4, 2 - 10);
    auto result = apply_patch(w.finish(bps_test::crc32_bitwise(source), bps_test::crc32_bitwise(target)), source);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, target);
}

TEST(BpsApply, EncodedRoundTripOnStructuredData)
{
    std::mt19937 rng(42);
    std::vector<uint8_t> source(6000);
    // Random bytes hardly ever match by chance, so long matches exist only where the target is
    // built to have them.
    for (auto& b : source)
        b = static_cast<uint8_t>(rng());
    // Target: shared prefix, a moved block, fresh bytes, a repeated run and an earlier block again.
    std::vector<uint8_t> target(source.begin(), source.begin() + 1000);
    target.insert(target.end(), source.begin() + 4000, source.begin() + 4600);
    for (int i = 0; i < 300; ++i)
        target.push_back(static_cast<uint8_t>(rng()));
    target.insert(target.end(), 500, 0x5A);
    target.insert(target.end(), target.begin() + 1200, target.begin() + 1800);
    target.insert(target.end(), source.begin() + 100, source.begin() + 900);

    bps_test::Encoded e = bps_test::encode(source, target);
    // Without this the round trip could pass with a patch made of literal bytes alone, and the
    // copy actions would go untested.
    for (int a = 0; a < 4; ++a)
        EXPECT_GT(e.counts[a], 0) << "action " << a << " not exercised";
    auto result = apply_patch(e.patch, source);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, target);
}

TEST(BpsApply, EmptyTargetIsValid)
{
    const std::vector<uint8_t> source = bytes_of("abc");
    // With no actions the loop in bps_apply never runs; 0 bytes written equal the target size of
    // 0, and the CRC of an empty range is 0.
    bps_test::Writer w(3, 0);
    auto result = apply_patch(w.finish(bps_test::crc32_bitwise(source), 0), source);
    // Success with an empty vector must stay distinct from nullopt, so the optional is checked
    // before its contents.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
}

TEST(BpsVarint, SixBytesAcceptedSevenRefused)
{
    // Five continuation bytes and a final byte: the largest accepted length.
    std::vector<uint8_t> six = {'B', 'P', 'S', '1', 0, 0, 0, 0, 0, 0x80};
    // The seventh byte lies before actions_end and carries the end bit, so only the length limit
    // can refuse it.
    std::vector<uint8_t> seven = {'B', 'P', 'S', '1', 0, 0, 0, 0, 0, 0, 0x80};
    // Twelve bytes in place of the footer, so actions_end falls right behind the number.
    for (auto* buf : {&six, &seven})
        buf->insert(buf->end(), 12, 0);
    BpsPatch p{};
    p.data = six.data();
    p.position = 4;
    p.actions_end = six.size() - 12;
    uint64_t v = bps_read_varint(&p);
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.position, 10u);
    // 0 in every byte still adds the running multiplier: 2^7 + 2^14 + 2^21 + 2^28 + 2^35.
    EXPECT_EQ(v, (1ull << 7) + (1ull << 14) + (1ull << 21) + (1ull << 28) + (1ull << 35));

    p = BpsPatch{};
    p.data = seven.data();
    p.position = 4;
    p.actions_end = seven.size() - 12;
    // At the seventh byte the multiplier is 2^42, above the limit of 2^40.
    EXPECT_EQ(bps_read_varint(&p), 0u);
    EXPECT_TRUE(p.error);
    EXPECT_EQ(bps_read_varint(&p), 0u) << "an error sticks";
}

TEST(BpsVarint, RoundTripsTheEncodersValuesAndStopsAtActionsEnd)
{
    // Picked at the length borders: 127 is the last one-byte value, 128 the first of two bytes,
    // 16511 (128 + 16383) the last of two and 16512 the first of three. The largest one, 2^42 - 1,
    // still fits in six.
    const uint64_t values[] = {0, 1, 127, 128, 129, 16511, 16512, 0x4000000, (1ull << 42) - 1};
    for (uint64_t value : values) {
        std::vector<uint8_t> buf;
        bps_test::put_varint(buf, value);
        size_t len = buf.size();
        // Spare bytes behind the number, so the position check shows that the reader stopped at
        // actions_end's value through the end bit and not at the end of the buffer.
        buf.insert(buf.end(), 4, 0);
        BpsPatch p{};
        p.data = buf.data();
        p.actions_end = len;
        EXPECT_EQ(bps_read_varint(&p), value);
        EXPECT_FALSE(p.error);
        EXPECT_EQ(p.position, len);

        // The same number cut one byte short of actions end is refused.
        p = BpsPatch{};
        p.data = buf.data();
        // For the one-byte values this leaves no readable byte at all, which has to be an error
        // and not a 0.
        p.actions_end = len - 1;
        bps_read_varint(&p);
        EXPECT_TRUE(p.error) << value;
    }
}

TEST(BpsHeader, RefusesDamagedOrOversizedPatches)
{
    const std::vector<uint8_t> source = bytes_of("source");
    bps_test::Writer w(source.size(), 6);
    w.source_read(6);
    const std::vector<uint8_t> good = w.finish(bps_test::crc32_bitwise(source), bps_test::crc32_bitwise(source));
    BpsPatch p;
    ASSERT_TRUE(bps_parse_header(&p, good.data(), good.size()));
    EXPECT_EQ(p.source_size, 6u);
    EXPECT_EQ(p.target_size, 6u);
    EXPECT_EQ(p.source_crc, bps_test::crc32_bitwise(source));
    // 4 bytes of magic and three one-byte numbers: source size, target size and metadata length.
    EXPECT_EQ(p.position, 7u);

    // A flipped bit anywhere breaks the patch CRC (or the magic).
    for (size_t i = 0; i < good.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> bad = good;
            // This includes the bits of the stored patch CRC itself, which then no longer matches
            // the unchanged contents.
            bad[i] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_FALSE(bps_parse_header(&p, bad.data(), bad.size())) << "byte " << i << " bit " << bit;
        }

    struct Case {
        const char* what;
        std::vector<uint8_t> patch;
    };
    // Zero source and target CRCs do no harm here: parsing only copies them out of the footer, and
    // these patches are never applied.
    auto sealed = [](bps_test::Writer wr) { return wr.finish(0, 0); };
    std::vector<uint8_t> magic = bps_test::Writer(1, 1).finish(0, 0);
    magic[3] = '2';
    // The patch CRC is made valid again, so that the magic is the only thing left to refuse.
    bps_test::reseal(magic);
    std::vector<uint8_t> meta = bps_test::Writer(1, 1).bytes;
    // The last header byte is the metadata length, and 0x81 encodes 1. The three numbers appended
    // below are the footer, so after the length 0 bytes remain and 1 > 0 is refused.
    meta.back() = 0x80 + 1; // metadata length 1 with nothing before the footer
    std::vector<uint8_t> meta_patch = meta;
    bps_test::put_le32(meta_patch, 0);
    bps_test::put_le32(meta_patch, 0);
    bps_test::put_le32(meta_patch, bps_test::crc32_bitwise(meta_patch));
    const Case cases[] = {
        {"18 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 18)},
        {"wrong magic", magic},
        {"target size 0x4000001", sealed(bps_test::Writer(1, 0x4000001))},
        {"source size 0x4000001", sealed(bps_test::Writer(0x4000001, 1))},
        {"metadata past the footer", meta_patch},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(bps_parse_header(&p, c.patch.data(), c.patch.size())) << c.what;

    // The limit itself is allowed. The patch is only parsed, so no 64 MiB output is allocated.
    std::vector<uint8_t> largest = sealed(bps_test::Writer(1, 0x4000000));
    EXPECT_TRUE(bps_parse_header(&p, largest.data(), largest.size()));
    EXPECT_EQ(p.target_size, 0x4000000u);
}

TEST(BpsApply, RefusesMisbehavingActions)
{
    const std::vector<uint8_t> source = bytes_of("0123456789");
    const uint32_t scrc = bps_test::crc32_bitwise(source);
    struct Case {
        const char* what;
        uint64_t target_size;
        void (*actions)(bps_test::Writer&);
        std::string target; // for the footer's target CRC
        bool ok;
        bool action_error;  // refused by an action check rather than by the final size or CRC
    };
    const Case cases[] = {
        {"SourceRead past the source", 12, [](bps_test::Writer& w) { w.source_read(12); }, "0123456789ab", false, true},
        {"TargetRead past actions end", 4,
         [](bps_test::Writer& w) {
             // Announces four literal bytes but supplies one, so the length exceeds what remains
             // before actions_end.
             w.word(1, 4);
             w.bytes.push_back('x');
         },
         "xxxx", false, true},
        {"SourceCopy backwards past 0", 2, [](bps_test::Writer& w) { w.source_copy(2, -1); }, "01", false, true},
        {"SourceCopy forwards to the end", 1, [](bps_test::Writer& w) { w.source_copy(1, 10); }, "9", false, true},
        {"SourceCopy forwards to the last byte", 1, [](bps_test::Writer& w) { w.source_copy(1, 9); }, "9", true, false},
        {"TargetCopy at the output position", 4,
         [](bps_test::Writer& w) {
             w.target_read("ab");
             // Two bytes are out and the offset sets the cursor to 2, the next position to be
             // written, where there is nothing to copy yet.
             w.target_copy(2, 2);
         },
         "abab", false, true},
        {"TargetCopy one byte behind repeats it", 11,
         [](bps_test::Writer& w) {
             w.target_read("z");
             // Offset 0 leaves the cursor on the "z" while the output is at 1, so ten copies
             // follow one byte behind.
             w.target_copy(10, 0);
         },
         "zzzzzzzzzzz", true, false},
        {"TargetCopy before any output", 1, [](bps_test::Writer& w) { w.target_copy(1, 0); }, "0", false, true},
        {"action longer than the target", 4, [](bps_test::Writer& w) { w.source_read(5); }, "0123", false, true},
        {"one byte short of the target", 5, [](bps_test::Writer& w) { w.source_read(4); }, "01234", false, false},
        {"target CRC mismatch", 4, [](bps_test::Writer& w) { w.source_read(4); }, "0124", false, false},
        {"offset number past actions end", 2, [](bps_test::Writer& w) { w.word(2, 2); }, "01", false, true},
    };
    for (const Case& c : cases) {
        bps_test::Writer w(source.size(), c.target_size);
        c.actions(w);
        auto patch = w.finish(scrc, bps_test::crc32_bitwise(bytes_of(c.target)));
        BpsPatch p;
        // The header must pass in every case; otherwise the refusal would prove nothing about the
        // actions.
        ASSERT_TRUE(bps_parse_header(&p, patch.data(), patch.size())) << c.what;
        auto result = bps_apply(&p, source.data(), source.size());
        EXPECT_EQ(result.has_value(), c.ok) << c.what;
        // A patch that stops at 4 of 5 bytes, or whose CRC differs, has only valid actions: the
        // result is empty but the flag stays clear.
        EXPECT_EQ(p.error, c.action_error) << c.what;
        if (result && c.ok) {
            EXPECT_EQ(*result, bytes_of(c.target)) << c.what;
        }
    }
}

// A SourceCopy whose offset brings the source cursor back to exactly 0 copies from the source's
// first byte; one byte further back is an error of the patch. The patches written out byte by
// byte: "ABCD" to "CDAB" as SourceCopy 2 at +2, then SourceCopy 2 at -4 (or -5).
TEST(BpsApply, SourceCopyBackToTheSourcesStart)
{
    const std::vector<uint8_t> source = bytes_of("ABCD");
    const std::vector<uint8_t> target = bytes_of("CDAB");
    struct Case {
        const char* what;
        std::vector<uint8_t> actions;
        bool applies;
    };
    // The first copy moves the cursor from 0 to 2 and, after two bytes, leaves it at 4. The number
    // 0x89 is 9, odd, so it goes back 9 >> 1 = 4 to 0; 0x8B is 11 and would go back 5.
    const Case cases[] = {
        // 0x86: length 2, SourceCopy; 0x84: +2; 0x89: -4; 0x8B: -5.
        {"back to 0", {0x86, 0x84, 0x86, 0x89}, true},
        {"back past 0", {0x86, 0x84, 0x86, 0x8B}, false},
    };
    for (const Case& c : cases) {
        // "BPS1", source size 4, target size 4, no metadata.
        std::vector<uint8_t> patch = {'B', 'P', 'S', '1', 0x84, 0x84, 0x80};
        patch.insert(patch.end(), c.actions.begin(), c.actions.end());
        bps_test::put_le32(patch, 0xDB1720A5u); // CRC-32 of "ABCD"
        bps_test::put_le32(patch, 0xAEC6532Bu); // CRC-32 of "CDAB"
        // The CRC is taken over everything appended so far, both other footer numbers included, so
        // it has to come last.
        bps_test::put_le32(patch, bps_test::crc32_bitwise(patch));
        BpsPatch p;
        ASSERT_TRUE(bps_parse_header(&p, patch.data(), patch.size())) << c.what;
        const auto result = bps_apply(&p, source.data(), source.size());
        EXPECT_EQ(p.error, !c.applies) << c.what;
        ASSERT_EQ(result.has_value(), c.applies) << c.what;
        if (result) {
            EXPECT_EQ(*result, target) << c.what;
        }
    }
}

// A SourceRead copies source bytes at the output position: it may end exactly at the source's end,
// and one byte further is an error of the patch, wherever the read starts.
TEST(BpsApply, SourceReadEndsAtTheSourcesEnd)
{
    struct Case {
        const char* what;
        std::string source;
        std::string literal; // TargetRead before the reads
        std::vector<uint64_t> reads;
        std::string target;  // the output when the patch is valid
    };
    // A "?" stands for the byte the source cannot supply. It still counts in the target size, so
    // the length check against the target passes and the source check has to refuse. In "starting
    // past the end" the output is at 11 with a source of 10, where a bare 10 - 11 would wrap to a
    // huge remainder.
    const Case cases[] = {
        {"whole source", "0123456789", "", {10}, "0123456789"},
        {"one byte past", "0123456789", "", {11}, "0123456789?"},
        {"from the middle to the end", "0123456789", "ab", {8}, "ab23456789"},
        {"from the middle one byte past", "0123456789", "ab", {9}, "ab23456789?"},
        {"second read ends at the end", "0123456789", "", {9, 1}, "0123456789"},
        {"second read one byte past", "0123456789", "", {9, 2}, "0123456789?"},
        {"starting at the end", "0123456789", "abcdefghij", {1}, "abcdefghij?"},
        {"starting past the end", "0123456789", "abcdefghijk", {1}, "abcdefghijk?"},
        {"last byte of a one-byte source", "Q", "", {1}, "Q"},
        {"empty source", "", "", {1}, "?"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> source = bytes_of(c.source);
        const std::vector<uint8_t> target = bytes_of(c.target);
        bps_test::Writer w(source.size(), target.size());
        if (!c.literal.empty())
            w.target_read(c.literal);
        for (uint64_t n : c.reads)
            w.source_read(n);
        auto patch = w.finish(bps_test::crc32_bitwise(source), bps_test::crc32_bitwise(target));
        BpsPatch p;
        ASSERT_TRUE(bps_parse_header(&p, patch.data(), patch.size())) << c.what;
        // The cases carry no separate flag: a final "?" marks the ones that must fail, so no
        // target may be empty.
        const bool past = c.target.back() == '?';
        auto result = bps_apply(&p, source.data(), source.size());
        EXPECT_EQ(p.error, past) << c.what;
        EXPECT_EQ(result.has_value(), !past) << c.what;
        if (result && !past) {
            EXPECT_EQ(*result, target) << c.what;
        }
    }
}

TEST(BpsApply, RefusesASourceOfAnotherLength)
{
    const std::vector<uint8_t> source = bytes_of("0123456789");
    bps_test::Writer w(source.size(), 4);
    w.source_read(4);
    auto patch = w.finish(bps_test::crc32_bitwise(source), bps_test::crc32_bitwise(bytes_of("0123")));
    BpsPatch p;
    ASSERT_TRUE(bps_parse_header(&p, patch.data(), patch.size()));
    // The patch reads only the first 4 bytes, so 4 would be enough, but the length must equal the
    // header's 10 exactly.
    EXPECT_FALSE(bps_apply(&p, source.data(), 4));
}
