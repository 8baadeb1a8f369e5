// The battery RAM target's entry run input after input in one process, as libFuzzer runs it: no
// input yields, so each must start with a bus watchdog count of its own, never the sum of those
// before it (which ends the process with exit code 2 once it reaches the limit).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/cpu/bus_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A window of 0x2000 bytes at $200001 (present and enabled) and a file of the right size.
std::vector<uint8_t> input()
{
    std::vector<uint8_t> bytes(8 + 0x2000, 0x5A);
    const uint32_t start = 0x03200001, size = 0x2000;
    std::memcpy(bytes.data(), &start, 4);
    std::memcpy(bytes.data() + 4, &size, 4);
    return bytes;
}

uint32_t watchdog_after(const std::vector<uint8_t>& bytes)
{
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return bus_access.watchdog;
}

TEST(SrmFuzzEntry, EachInputCountsItsOwnBusAccessesWhateverRanBefore)
{
    const std::vector<uint8_t> bytes = input();
    testing::internal::CaptureStderr();
    const uint32_t one = watchdog_after(bytes);
    std::vector<uint32_t> counts;
    for (int i = 0; i < 200; ++i)
        counts.push_back(watchdog_after(bytes));
    testing::internal::GetCapturedStderr();
    ASSERT_GT(one, 0u) << "the input reaches the bus";
    for (size_t i = 0; i < counts.size(); ++i)
        ASSERT_EQ(counts[i], one) << "input " << i + 2;
    // As after the inputs that spent all but the last access of the limit: the next one runs
    // (a count carried over ends the process here with the watchdog's report).
    bus_access.watchdog = BUS_WATCHDOG_LIMIT - 1;
    EXPECT_EQ(watchdog_after(bytes), one);
}

} // namespace
