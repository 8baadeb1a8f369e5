#include "game/game_routines.h"

#include <gtest/gtest.h>

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"

namespace {

TEST(GameRoutines, TheTableBuildsAndHoldsEveryRegisteredAddress)
{
    GuestBench bench;
    ASSERT_TRUE(game_dispatch_table_build());
    const DispatchRow* rows = dispatch_table_rows();
    ASSERT_GT(dispatch_table_size(), 0u);
    for (size_t i = 1; i < dispatch_table_size(); ++i)
        EXPECT_LT(rows[i - 1].address, rows[i].address);
    EXPECT_EQ(dispatch_lookup(0x000224), &reset_entry);
    EXPECT_EQ(dispatch_lookup(0x00518C), &vint_handler);
    EXPECT_EQ(dispatch_lookup(0x005AC6), &wait_vblank);
    EXPECT_EQ(dispatch_lookup(0x005714), &vint_mode2_none);
}

} // namespace
