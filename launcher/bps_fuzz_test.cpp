// Bounded random mutation of valid patches; built with AddressSanitizer by default, so any read
// or write outside the patch, source or target buffers fails the run.
#include "launcher/bps.h"

#include <gtest/gtest.h>

#include <random>

#include "launcher/bps_test_encoder.h"

namespace {

struct Seed {
    std::vector<uint8_t> source, target, patch;
};

std::vector<Seed> make_seeds(std::mt19937& rng)
{
    std::vector<Seed> seeds;
    for (int s = 0; s < 6; ++s) {
        Seed seed;
        seed.source.resize(64 + rng() % 2000);
        for (auto& b : seed.source)
            b = static_cast<uint8_t>(rng() % (s + 2)); // low entropy: many copies
        seed.target = seed.source;
        for (int edit = 0; edit < 20; ++edit) {
            size_t at = rng() % seed.target.size();
            size_t len = 1 + rng() % 64;
            if (rng() % 2)
                seed.target.insert(seed.target.begin() + static_cast<long>(at), len, static_cast<uint8_t>(rng()));
            else
                seed.target.erase(seed.target.begin() + static_cast<long>(at),
                                  seed.target.begin() + static_cast<long>(std::min(seed.target.size(), at + len)));
            if (seed.target.empty())
                seed.target.push_back(1);
        }
        seed.patch = bps_test::encode(seed.source, seed.target).patch;
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

void mutate(std::vector<uint8_t>& p, std::mt19937& rng)
{
    int ops = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < ops && !p.empty(); ++i) {
        size_t at = rng() % p.size();
        switch (rng() % 6) {
        case 0:
            p[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            p[at] = static_cast<uint8_t>(rng());
            break;
        case 2:
            p.insert(p.begin() + static_cast<long>(at), 1 + rng() % 8, static_cast<uint8_t>(rng()));
            break;
        case 3:
            p.erase(p.begin() + static_cast<long>(at),
                    p.begin() + static_cast<long>(std::min(p.size(), at + 1 + rng() % 8)));
            break;
        case 4:
            p.resize(at);
            break;
        default: // a byte with or without the end bit, to stretch or cut numbers
            p[at] = static_cast<uint8_t>((rng() % 2) ? 0x00 : 0xFF);
            break;
        }
    }
}

} // namespace

TEST(BpsFuzz, MutatedPatchesNeverMisbehave)
{
    std::mt19937 rng(20240601);
    const std::vector<Seed> seeds = make_seeds(rng);
    int parsed = 0, applied = 0;
    for (int iteration = 0; iteration < 30000; ++iteration) {
        const Seed& seed = seeds[rng() % seeds.size()];
        std::vector<uint8_t> patch = seed.patch;
        mutate(patch, rng);
        if (rng() % 10 != 0) // mostly keep the patch CRC valid so the actions are reached
            bps_test::reseal(patch);
        // The patch alone in its own allocation, so reads past its end are caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[patch.size() + 1]);
        std::copy(patch.begin(), patch.end(), exact.get());

        BpsPatch p;
        if (!bps_parse_header(&p, exact.get(), patch.size()))
            continue;
        ++parsed;
        ASSERT_LE(p.target_size, kBpsMaxImageSize);
        ASSERT_LE(p.position, p.actions_end);
        if (p.target_size > (1u << 20))
            continue; // a mutated header number; the allocation limit is covered elsewhere
        // Apply to a source of the size the header claims, when it can be met.
        std::vector<uint8_t> source = seed.source;
        source.resize(static_cast<size_t>(std::min<uint64_t>(p.source_size, 1u << 20)));
        if (source.size() != p.source_size)
            continue;
        std::unique_ptr<uint8_t[]> exact_source(new uint8_t[source.size() + 1]);
        std::copy(source.begin(), source.end(), exact_source.get());
        auto out = bps_apply(&p, exact_source.get(), source.size());
        if (out) {
            ++applied;
            ASSERT_EQ(out->size(), p.target_size);
            ASSERT_EQ(bps_test::crc32_bitwise(*out), p.target_crc);
        }
    }
    // The loop must reach the actions often, or it tests only the header.
    EXPECT_GT(parsed, 10000);
    for (const Seed& seed : seeds) {
        BpsPatch p;
        ASSERT_TRUE(bps_parse_header(&p, seed.patch.data(), seed.patch.size()));
        auto out = bps_apply(&p, seed.source.data(), seed.source.size());
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, seed.target);
    }
    RecordProperty("applied", applied);
}
