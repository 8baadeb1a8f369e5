#pragma once
// Stand-ins shared by the scenario tests.
#include <cstdint>

#include "game/testing/guest_bench.h"

namespace title_test {

// The campaign date ($FFCC14 year, $FFCC15 month, $FFCC16 day) one day on, in months of thirty
// days: enough for the carry-over, which only counts days up to a date.
inline void next_day_thirty(GuestBench& g)
{
    uint8_t y = g.peek8(0xFFCC14), m = g.peek8(0xFFCC15), d = g.peek8(0xFFCC16);
    if (++d > 30)
        d = 1, ++m;
    if (m > 12)
        m = 1, ++y;
    g.ram8(0xFFCC14, y), g.ram8(0xFFCC15, m), g.ram8(0xFFCC16, d);
}

} // namespace title_test
