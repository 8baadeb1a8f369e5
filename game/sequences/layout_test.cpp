// Layouts of the sequence routines: the kit's instruction lengths from each entry reach the call
// sites, labels and next entries that the routines' descriptions give.
#include <gtest/gtest.h>

#include "game/kit/layout.h"
#include "game/sequences/sequences_test_support.h"

namespace {

using namespace seq_test;

struct SequenceLayout : SequenceBench {
    // A V-blank that only does what the loops wait for (the wait flag, the frame timer), so the
    // recorder sees the game fiber's instructions alone.
    void quiet_vblank()
    {
        bench.stand_in(0x00518C, [this] {
            bench.ram8(0xFF0120, 0);
            if (uint16_t t = bench.peek16(0xFF0150))
                bench.ram16(0xFF0150, static_cast<uint16_t>(t - 1));
            frames += 1;
        });
    }
    int frames = 0;
};

// The opening over one pass, from its entry to the branch back to it.
TEST_F(SequenceLayout, OpeningOnePass)
{
    quiet_vblank();
    WaitTrace trace;
    trace_waits(bench, &trace, [](const WaitTrace::Wait&) {});
    kit::LayoutRecorder layout(0x00054A);
    bench.start(0x00054A);
    for (int i = 0; i < 8000 && trace.count(0x00059A) < 2; ++i)
        bench.run_frames(1);
    ASSERT_EQ(trace.count(0x00059A), 2) << "a whole pass";
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x00054A, 0x00151E, {{0x000818, 0x000820}}), "");
}

} // namespace
