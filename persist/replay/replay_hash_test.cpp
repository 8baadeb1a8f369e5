#include "persist/replay/replay_hash.h"

#include <gtest/gtest.h>

#include <random>

#include "persist/replay/feedback_replay.h"

namespace {

constexpr size_t B = ReplayGroupHash::BLOCK;

// One hasher through a sequence of byte groups: each result is the plain FNV-1a of the group.
TEST(ReplayGroupHash, EqualsPlainFnvThroughChangesAndSizeChanges)
{
    std::mt19937 rng(38);
    std::vector<uint8_t> data(5 * B + 100);
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] = static_cast<uint8_t>(rng()); // zero runs and data mixed
    struct Step {
        const char* what;
        size_t resize;   // 0 = keep the size
        size_t poke_at;  // SIZE_MAX = no change
    };
    const size_t none = SIZE_MAX;
    const Step steps[] = {
        {"first", 0, none},
        {"unchanged", 0, none},
        {"last byte", 0, 5 * B + 99},
        {"first byte", 0, 0},
        {"block boundary", 0, 2 * B},
        {"grown", 6 * B + 7, none},
        {"shrunk to a block boundary", 4 * B, none},
        {"grown from a block boundary", 4 * B + 1, none},
        {"change after growing", 0, 4 * B},
        {"shrunk below a block", 10, none},
        {"empty", 0, none},
    };
    ReplayGroupHash h;
    for (const Step& s : steps) {
        if (std::string(s.what) == "empty")
            data.clear();
        else if (s.resize)
            data.resize(s.resize, 0x5A);
        if (s.poke_at != none)
            data[s.poke_at] ^= 0x81;
        EXPECT_EQ(h.update(data.data(), data.size()), replay_fnv1a32(data.data(), data.size())) << s.what;
    }
    h.reset();
    data.assign(3 * B, 0);
    EXPECT_EQ(h.update(data.data(), data.size()), replay_fnv1a32(data.data(), data.size())) << "all zero";
}

// Spans over changing live bytes and zero pieces: each result is the plain FNV-1a of their
// concatenation, and the spans' sources are only read.
TEST(ReplayGroupHash, SpansEqualPlainFnvOfTheirBytes)
{
    std::mt19937 rng(380);
    std::vector<uint8_t> a(3 * B + 17), b(B - 5), c(40);
    for (auto* v : {&a, &b, &c})
        for (auto& x : *v)
            x = static_cast<uint8_t>(rng() % 3 ? rng() : 0);
    struct Step {
        const char* what;
        void (*change)(std::vector<uint8_t>& a, std::vector<uint8_t>& b, std::vector<uint8_t>& c);
        size_t zeros; // the zero piece between a and b
    };
    const Step steps[] = {
        {"first", [](auto&, auto&, auto&) {}, 8},
        {"unchanged", [](auto&, auto&, auto&) {}, 8},
        {"first byte", [](auto& x, auto&, auto&) { x[0] ^= 1; }, 8},
        {"middle, across a block end", [](auto&, auto& y, auto&) { y[y.size() / 2] ^= 0x40; }, 8},
        {"last byte", [](auto&, auto&, auto& z) { z.back() ^= 0xFF; }, 8},
        {"two far apart", [](auto& x, auto&, auto& z) { x[B + 3] ^= 2, z[0] ^= 2; }, 8},
        {"zero piece grows", [](auto&, auto&, auto&) {}, 2 * B + 1},
        {"tail grows", [](auto&, auto&, auto& z) { z.resize(B + 9, 0x77); }, 2 * B + 1},
        {"middle shrinks", [](auto&, auto& y, auto&) { y.resize(3); }, 2 * B + 1},
        {"zero piece gone", [](auto&, auto&, auto&) {}, 0},
        {"all empty", [](auto& x, auto& y, auto& z) { x.clear(), y.clear(), z.clear(); }, 0},
        {"back", [](auto& x, auto&, auto&) { x.assign(B + 1, 0x11); }, 5},
    };
    ReplayGroupHash h;
    for (const Step& s : steps) {
        s.change(a, b, c);
        const SnapshotSpan spans[] = {{a.data(), a.size()}, {nullptr, s.zeros}, {b.data(), 0},
                                      {b.data(), b.size()}, {c.data(), c.size()}};
        std::vector<uint8_t> all(a);
        all.insert(all.end(), s.zeros, 0);
        all.insert(all.end(), b.begin(), b.end());
        all.insert(all.end(), c.begin(), c.end());
        const std::vector<uint8_t> a0 = a, b0 = b, c0 = c;
        EXPECT_EQ(h.update(spans, 5), replay_fnv1a32(all.data(), all.size())) << s.what;
        EXPECT_TRUE(a == a0 && b == b0 && c == c0) << s.what;
    }
}

// Blocks that stay the same after a block that changes start from a new state each time: the
// results for their states' low bytes are kept and used again, and dropped when a block changes
// (also when only its length does). Runs of same blocks are passed over at once, also where a
// span ends inside one. Each result is the plain FNV-1a of the group.
TEST(ReplayGroupHash, UnchangedBlocksAfterAChangeEqualPlainFnv)
{
    std::mt19937 rng(63);
    std::vector<uint8_t> data(20 * B + 40);
    for (auto& x : data)
        x = static_cast<uint8_t>(rng() % 4 ? rng() : 0);
    std::fill(data.begin() + 3 * B, data.begin() + 4 * B, 0); // one zero block
    const size_t split = 11 * B + 7;                          // the second span starts inside a run
    ReplayGroupHash h;
    auto update = [&] {
        // The first span's bytes are followed by others that are not the group's.
        std::vector<uint8_t> head(data.begin(), data.begin() + split);
        head.resize(split + B, 0xEE);
        const SnapshotSpan spans[] = {{head.data(), split}, {data.data() + split, data.size() - split}};
        return h.update(spans, 2);
    };
    EXPECT_EQ(update(), replay_fnv1a32(data.data(), data.size()));
    // The first byte takes only 4 values, so the later blocks see the same low bytes again.
    for (int step = 0; step < 40; ++step) {
        data[0] = static_cast<uint8_t>(step % 4);
        if (step == 10)
            data[2 * B + 5] ^= 0x10; // a later block changes once
        if (step == 12)
            data[17 * B + 1] ^= 0x08; // one block inside a run of same blocks
        if (step == 14)
            data[split + 1] ^= 0x04; // the block a span starts in
        if (step == 20)
            data.resize(data.size() - 3); // the short last block loses its end
        if (step == 25)
            data.resize(data.size() + 3, 0x33); // and gets it back, other bytes
        if (step == 30)
            data[4 * B - 1] = 1; // the zero block is not zero any more
        ASSERT_EQ(update(), replay_fnv1a32(data.data(), data.size())) << "step " << step;
    }
}

// Runs of blocks that were all zero are compared with zero: bytes that turn non-zero inside and
// at the end of such a run, in a block on its own, in a zero span, and a run cut by a span's end
// are all seen; each result is the plain FNV-1a of the group.
TEST(ReplayGroupHash, ZeroBlocksThatChangeAreSeen)
{
    std::vector<uint8_t> data(40 * B, 0);
    for (size_t i = 0; i < 8 * B; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 1); // blocks 0-7 data, 8-39 zero
    const size_t cut = 29 * B + 100;               // the second span starts inside blocks 24-31
    const std::vector<uint8_t> tail(3 * B, 0);     // after it, a zero span of three blocks
    struct Step {
        const char* what;
        size_t at; // SIZE_MAX: no change
        uint8_t value;
    };
    const size_t none = SIZE_MAX;
    const Step steps[] = {
        {"first", none, 0},
        {"unchanged", none, 0},
        {"inside a zero run", 12 * B + 300, 0x40},
        {"back to zero", 12 * B + 300, 0},
        {"last byte of a zero run", 16 * B - 1, 0x01},
        {"first byte of a zero run", 16 * B, 0x80},
        {"zero run cut by a span", 30 * B + 5, 0x22},
        {"before the cut", 29 * B + 99, 0x33},
        {"last byte", 40 * B - 1, 0x44},
        {"all back to zero", none, 0},
    };
    ReplayGroupHash h;
    for (const Step& s : steps) {
        if (std::string(s.what) == "all back to zero")
            std::fill(data.begin() + 8 * B, data.end(), 0);
        else if (s.at != none)
            data[s.at] = s.value;
        const SnapshotSpan spans[] = {{data.data(), cut}, {data.data() + cut, data.size() - cut}, {nullptr, 2 * B},
                                      {tail.data(), tail.size()}};
        std::vector<uint8_t> all(data);
        all.insert(all.end(), 5 * B, 0);
        EXPECT_EQ(h.update(spans, 4), replay_fnv1a32(all.data(), all.size())) << s.what;
    }
}

// A block reached with a new low byte every time (the byte before it takes 200 values) gets all
// 256 results at once after a few; they are dropped when it changes, and each result is still the
// plain FNV-1a of the group, before and after.
TEST(ReplayGroupHash, BlocksReachedWithEveryLowByteEqualPlainFnv)
{
    std::mt19937 rng(6301);
    std::vector<uint8_t> data(6 * B);
    for (auto& x : data)
        x = static_cast<uint8_t>(rng() % 5 ? rng() : 0);
    std::fill(data.begin() + 2 * B, data.begin() + 2 * B + 100, 0); // zero words inside a block
    ReplayGroupHash h;
    for (int step = 0; step < 200; ++step) {
        data[7] = static_cast<uint8_t>(step * 37);
        if (step == 60)
            data[3 * B + 9] ^= 0x20; // a block with all its results changes
        if (step == 61)
            data[5 * B + 511] ^= 0x01; // and the last one
        ASSERT_EQ(h.update(data.data(), data.size()), replay_fnv1a32(data.data(), data.size())) << "step " << step;
    }
}

// All 256 start states side by side equal FNV-1a from each of them, over lengths around the
// eight-byte steps and zero words; without the processor's support the results are left alone.
TEST(ReplayGroupHash, AllLowBytesEqualFnvFromEach)
{
    std::mt19937 rng(6302);
    for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{64}, size_t{100}, B}) {
        std::vector<uint8_t> v(size);
        for (size_t i = 0; i < size; ++i)
            v[i] = (i / 8) % 3 == 1 ? 0 : static_cast<uint8_t>(rng());
        uint32_t out[256];
        std::fill(std::begin(out), std::end(out), 0xA5A5A5A5u);
        if (!replay_fnv1a32_all_low(v.data(), v.size(), out)) {
            for (uint32_t x : out)
                ASSERT_EQ(x, 0xA5A5A5A5u);
            GTEST_SKIP() << "this processor has no AVX2: the blocks are worked out one low byte at a time";
        }
        for (uint32_t low = 0; low < 256; ++low)
            ASSERT_EQ(out[low], replay_fnv1a32(v.data(), v.size(), low)) << "size " << size << " low " << low;
    }
}

// The identity the kept results rest on: FNV-1a over n bytes from h equals P^n times h's bits
// above the low byte plus FNV-1a over them from the low byte alone.
TEST(ReplayGroupHash, LowByteSplitHoldsOnRandomBlocks)
{
    std::mt19937 rng(6300);
    for (int k = 0; k < 50; ++k) {
        std::vector<uint8_t> v(1 + rng() % 700);
        for (auto& x : v)
            x = static_cast<uint8_t>(rng());
        const uint32_t h = static_cast<uint32_t>(rng());
        uint32_t direct = h, from_low = h & 0xFF, pow = 1;
        for (uint8_t x : v) {
            direct = (direct ^ x) * 16777619u;
            from_low = (from_low ^ x) * 16777619u;
            pow *= 16777619u;
        }
        EXPECT_EQ(direct, pow * (h & ~0xFFu) + from_low) << k;
    }
}

// Zero runs are skipped by words and by 64-byte chunks: non-zero bytes at chunk and word edges.
TEST(ReplayGroupHash, ZeroRunsSkipExactly)
{
    for (size_t size : {size_t{67}, size_t{200}}) {
        std::vector<uint8_t> v(size, 0);
        EXPECT_EQ(replay_fnv1a32_skip_zero(v.data(), v.size(), 0x811C9DC5u), replay_fnv1a32(v.data(), v.size()))
            << size << " all zero";
        for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{40}, size_t{63}, size_t{64}, size_t{66},
                          size_t{127}, size_t{128}, size_t{191}, size_t{199}}) {
            if (at >= size)
                continue;
            v[at] = 0xC3;
            EXPECT_EQ(replay_fnv1a32_skip_zero(v.data(), v.size(), 0x811C9DC5u), replay_fnv1a32(v.data(), v.size()))
                << size << " " << at;
        }
    }
}

} // namespace
