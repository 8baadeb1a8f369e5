/*
 * Checks that crc32_force reaches a wanted CRC by changing four bytes only, and that it leaves the
 * buffer alone when it refuses.
 */
#include "runtime/util/crc32_force.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(Crc32Force, ReachesTheWantedValueAtAnyOffset)
{
    // The fixed seed gives the same buffers on each run.
    std::mt19937 rng(7);
    struct Case {
        size_t size;
        size_t offset;
        uint32_t wanted;
    };
    // The cases include a buffer that is all filler, and fillers at the very start and very end.
    const Case cases[] = {
        {4, 0, 0xE74C6E0Fu},    {5, 1, 0u},          {64, 0, 0xFFFFFFFFu},
        {64, 60, 0xE74C6E0Fu},  {4096, 0x200, 0x12345678u}, {4096, 17, 0xE74C6E0Fu},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(c.size);
        for (auto& b : buf)
            b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> before = buf;
        ASSERT_TRUE(crc32_force(buf.data(), buf.size(), c.offset, c.wanted));
        EXPECT_EQ(crc32_update(0, buf.data(), buf.size()), c.wanted) << c.size << "/" << c.offset;
        for (size_t i = 0; i < buf.size(); ++i) {
            if (i < c.offset || i >= c.offset + 4) {
                ASSERT_EQ(buf[i], before[i]) << "byte " << i << " outside the filler changed";
            }
        }
    }
}

TEST(Crc32Force, RefusesFillerOutsideTheBuffer)
{
    std::vector<uint8_t> buf(8, 0x55);
    // In eight bytes the last offset that fits is 4.
    EXPECT_FALSE(crc32_force(buf.data(), buf.size(), 5, 1));
    EXPECT_FALSE(crc32_force(buf.data(), 3, 0, 1));
    EXPECT_EQ(buf, std::vector<uint8_t>(8, 0x55));
}
