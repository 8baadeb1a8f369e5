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

TEST(ReplayGroupHash, ZeroRunsSkipExactly)
{
    std::vector<uint8_t> v(67, 0);
    for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{40}, size_t{66}}) {
        v[at] = 0xC3;
        EXPECT_EQ(replay_fnv1a32_skip_zero(v.data(), v.size(), 0x811C9DC5u), replay_fnv1a32(v.data(), v.size()))
            << at;
    }
}

} // namespace
