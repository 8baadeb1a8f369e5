// The opening frame by frame from the reset, on a fixture image with small valid streams: the
// holds, the timed effects, the slides, the palette reaching CRAM through mode 6, the repeat of
// a pass, and Start (no other button) leaving it for the title.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "game/kit/kit.h"
#include "game/sequences/sequences_test_support.h"

namespace {

using namespace seq_test;

// What a frame shows: VRAM, CRAM and both plane buffers.
struct Screen {
    std::vector<uint8_t> vram;
    std::vector<uint16_t> cram;
    std::vector<uint8_t> planes;
    bool operator==(const Screen&) const = default;
};

struct Opening : SequenceBench {
    WaitTrace trace;
    std::map<int, Screen> screens;      // by wait index, where asked for
    std::vector<int> command_83_frames; // frames of step 5.19 in which command $83 went out
    std::vector<uint16_t> cram_at_wait; // CRAM entry 1 at every wait
    std::vector<bool> cram_is_target;   // CRAM equal to the fade target at every wait
    int title_entries = 0;
    std::function<void(const WaitTrace::Wait&)> on_wait = [](const WaitTrace::Wait&) {};

    Screen screen() const
    {
        Screen s;
        for (uint32_t a = 0; a < 0x10000; ++a)
            s.vram.push_back(bench.vram(a));
        for (unsigned i = 0; i < 64; ++i)
            s.cram.push_back(bench.cram(i));
        for (uint32_t a = 0xFF8000; a < 0xFFA000; ++a)
            s.planes.push_back(bench.peek8(a));
        return s;
    }
    void SetUp() override
    {
        SequenceBench::SetUp();
        trace_waits(bench, &trace, [this](const WaitTrace::Wait& w) {
            on_wait(w);
            bool target = true;
            for (unsigned i = 0; i < 64; ++i)
                target = target && bench.cram(i) == bench.peek16(0xFF0380 + 2 * i);
            cram_is_target.push_back(target);
        });
        NativeRoutine command = dispatch_lookup(0x002918);
        bench.stand_in(0x002918, [this, command] {
            command();
            if (bench.peek8(0xFF015A) == 90)
                command_83_frames.push_back(trace.count(0x0008E6));
        });
        bench.stand_in(0x005EAA, [this] { title_entries += 1; });
    }
    // Runs until the trace holds `waits` waits (or the frame limit).
    void run_to(size_t waits, int limit = 20000, GuestBench::PadScript pads = nullptr)
    {
        for (int i = 0; i < limit && trace.waits.size() < waits; ++i)
            bench.run_frames(1, pads);
    }
    // Runs until a wait returns to `ret` for the n-th time.
    int run_to_wait(uint32_t ret, int nth = 1)
    {
        for (int i = 0; i < 20000 && trace.count(ret) < nth; ++i)
            bench.run_frames(1);
        return trace.count(ret) >= nth ? static_cast<int>(trace.waits.size()) - 1 : -1;
    }
};

// A pass, step by step: the frame counts the steps give, counted in waits by their sites.
TEST_F(Opening, OnePassFrameByFrame)
{
    bench.start(0);
    ASSERT_GE(run_to_wait(0x00059A), 0) << "the first frame of mode 6";
    EXPECT_EQ(bench.peek8(0xFF0100), 1);
    EXPECT_EQ(bench.peek8(0xFF0110), 6);
    EXPECT_EQ(bench.peek8(0xFF013A), 8);
    ASSERT_GE(run_to_wait(0x0014FE + 4), -1);
    ASSERT_GE(run_to_wait(0x00059A, 2), 0) << "the second pass begins";

    struct Count {
        uint32_t ret;
        int waits;
        const char* what;
    } counts[] = {
        {0x00060C, 90, "screen 1 stands 90 frames"},
        // Screen 2 loads the timer under the mask: the V-blank held pending meanwhile is taken at the
        // fade's first wait and counts too, so the hold still ends 90 V-blanks after the load.
        {0x0006AA, 90 - 21 - 1, "screen 2: 90 frames from the timer load, the fade-in's 21 included"},
        {0x00072A, 90 - 21, "screen 3 likewise"},
        {0x000788, 60, "screen 4: 60 frames after the fade-in"},
        {0x00084C, 257, "5.12: eight noise steps 32 frames apart"},
        {0x000878, 57, "5.14: rows 1-7"},
        {0x0008C2, 57, "5.18: rows 1-7"},
        {0x0008E6, 240, "5.19"},
        {0x000908, 90, "5.20"},
        {0x00092E, 57, "5.21: rows 1-14"},
        {0x00099A, 60, "5.22"},
        {0x0009C0, 29, "5.23: rows 1-7"},
        {0x000A4E, 12, "5.25: border steps 0-11"},
        {0x000AB2, 56, "5.29: plane A up 56 lines"},
        {0x000BF0, 61, "6.13: steps 0-14"},
        {0x000C64, 98, "6.18: object 0's script"},
        {0x000CE0, 720, "6.23"},
        {0x000D26, 12, "6.25: masks 0-10 and one more call"},
        {0x000D58, 33, "6.27: steps 0-7"},
        {0x000E5C, 57, "7.10: the animation timer"},
        {0x000EE4, 16, "screen 8's slide-in from 128"},
        {0x000F34, 33, "screen 8's slide-out to $FEF8"},
        {0x0011F6, 57, "page 5's animation"},
        {0x00127E, 16, "page 5's slide-in"},
        {0x0012D8, 33, "page 5's slide-out"},
    };
    for (const Count& c : counts) {
        int in_first = 0;
        int second = trace.first(0x00059A, static_cast<size_t>(trace.first(0x00059A)) + 1);
        for (int i = 0; i < second; ++i)
            in_first += trace.waits[static_cast<size_t>(i)].ret == c.ret;
        EXPECT_EQ(in_first, c.waits) << c.what << std::hex << " ($" << c.ret << ")";
    }
    // Command $83 on frames 1, 91 and 181 of step 5.19.
    ASSERT_GE(command_83_frames.size(), 3u);
    EXPECT_EQ(std::vector<int>(command_83_frames.begin(), command_83_frames.begin() + 3),
              (std::vector<int>{1, 91, 181}));
}

// The scroll words where the steps leave them, and CRAM against the fade target and black.
TEST_F(Opening, ScrollsAndPalettesAsTheStepsLeaveThem)
{
    // While the request byte is 8 (step 5.29) a colour changed in the buffer does not reach CRAM.
    uint16_t before = 0xFFFF;
    on_wait = [&](const WaitTrace::Wait& w) {
        if (w.ret == 0x000AB2 && before == 0xFFFF) {
            before = bench.cram(5);
            bench.ram16(0xFF030A, static_cast<uint16_t>(before ^ 0x0EEE));
        }
    };
    bench.start(0);
    ASSERT_GE(run_to_wait(0x000ACE), 0) << "5.30's hold";
    EXPECT_EQ(bench.peek8(0xFF013A), 8);
    EXPECT_EQ(bench.cram(5), before);
    EXPECT_NE(bench.peek16(0xFF030A), before);
    EXPECT_EQ(bench.peek16(0xFF0204), 56) << "5.29 stops at 56";
    ASSERT_GE(run_to_wait(0x000F4E), 0) << "screen 8's last frame";
    EXPECT_EQ(bench.peek16(0xFF0200), 0xFEF8) << "a slide-out ends at $FEF8";
    // After each fade-in CRAM holds the fade target: the first wait after screen 2's and 3's.
    int after2 = trace.first(0x0006AA), after3 = trace.first(0x00072A);
    ASSERT_GE(after2, 0);
    EXPECT_TRUE(cram_is_target[static_cast<size_t>(after2)]);
    EXPECT_TRUE(cram_is_target[static_cast<size_t>(after3)]);
}

// Screen 1 stands with the same VRAM, CRAM and planes on every pass.
TEST_F(Opening, ASecondPassShowsWhatTheFirstShowed)
{
    bench.start(0);
    ASSERT_GE(run_to_wait(0x00060C, 45), 0);
    Screen first = screen();
    ASSERT_GE(run_to_wait(0x00060C, 90 + 45), 0);
    Screen second = screen();
    EXPECT_TRUE(first.vram == second.vram);
    EXPECT_TRUE(first.cram == second.cram);
    EXPECT_TRUE(first.planes == second.planes);
    EXPECT_EQ(bench.peek8(0xFF0131), 0) << "the pass began with the counters cleared";
}

// Start, newly pressed at any V-blank from the first frame of mode 6 on, leaves at the next
// wait for the soft restart and the title; A, B and C do nothing.
struct Press {
    int at_wait; // the wait (counted from the first frame of mode 6) whose frame it goes down in
    uint16_t button;
    bool leaves;
};
struct OpeningPress : Opening, ::testing::WithParamInterface<Press> {};

TEST_P(OpeningPress, OnlyStartLeaves)
{
    const Press c = GetParam();
    bench.start(0);
    int pressed_frame = -1, restarted_frame = -1;
    auto pads = [&](int frame) -> std::pair<uint16_t, uint16_t> {
        if (restarted_frame < 0 && restart_point.restarts > 0)
            restarted_frame = frame;
        int first = trace.first(0x00059A);
        if (pressed_frame < 0 && first >= 0 && static_cast<int>(trace.waits.size()) >= first + c.at_wait)
            pressed_frame = frame;
        return {pressed_frame >= 0 ? c.button : 0, 0};
    };
    for (int i = 0; i < 1500 + c.at_wait && title_entries == 0; ++i)
        bench.run_frames(1, pads);
    EXPECT_EQ(title_entries, c.leaves ? 1 : 0);
    EXPECT_EQ(restart_point.restarts, c.leaves ? 1u : 0u);
    if (c.leaves) {
        EXPECT_EQ(bench.peek8(0xFF0100), 0) << "the soft restart cleared the sequence flag";
        // The press is seen by the V-blank after the frame it went down in; the restart comes at
        // the wait after that.
        EXPECT_GT(restarted_frame, pressed_frame);
        EXPECT_LE(restarted_frame - pressed_frame, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, OpeningPress,
                         ::testing::Values(Press{0, PAD_START, true}, Press{95, PAD_START, true},
                                           Press{700, PAD_START, true}, Press{1300, PAD_START, true},
                                           Press{95, PAD_A, false}, Press{95, PAD_B, false},
                                           Press{95, PAD_C, false}));

// From the ending (entered the way a capture enters it) through the closing roll to the opening
// and, with Start, to the title again: the stack and the native frames as after the boot.
struct EndingToTitle : Opening {
    struct Entry {
        uint32_t a7;
        int native_frames;
    };
    std::vector<Entry> titles;
    static int native_frames()
    {
        int n = 0;
        for (DispatchFrame* f = dispatch_frame_top; f; f = f->next)
            ++n;
        return n;
    }
};

TEST_F(EndingToTitle, TheEndingNeverReturnsAndTheOpeningLeadsToTheTitle)
{
    bench.stand_in(0x005EAA, [this] {
        titles.push_back({m68k_regs.a[7], native_frames()});
        if (titles.size() == 1) {
            m68k_regs.d[0] = 0; // the capture's variant
            restart_at(0x00151E);
        }
        for (;;)
            if (korv_jsr(0x005EB0, 0x005AC6, 0x005EB4, kit::timing::BSR, dispatch_slot<0x005AC6>()))
                return;
    });
    ASSERT_TRUE(bench.count_calls(0x001972));
    ASSERT_TRUE(bench.count_calls(0x00054A));
    bench.start(0);
    auto pads = [](int frame) -> std::pair<uint16_t, uint16_t> { return {frame % 90 < 2 ? PAD_START : 0, 0}; };
    for (int i = 0; i < 12000 && titles.size() < 2; ++i)
        bench.run_frames(1, pads);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(bench.calls(0x001972), 1) << "the ending went on into the closing roll";
    EXPECT_EQ(bench.calls(0x00054A), 2) << "the roll went on into the opening";
    EXPECT_EQ(titles[1].a7, titles[0].a7);
    EXPECT_EQ(titles[1].native_frames, titles[0].native_frames);
}

} // namespace
