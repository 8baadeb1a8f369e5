// The missile sequence, blast puffs, frame chains and scripts, hit handlers with the side
// counts, and the ground effects, run frame by frame from hand-built ObjectRecords.
#include "game/battle_anim/anim_test_support.h"

namespace {

using namespace anim_test;

constexpr uint32_t MISSILE = EFFECT0;
constexpr uint32_t EXHAUST = EFFECT0 + 640;

TEST_F(AnimBench, MissileLaunchClimbReentryAndExhaust)
{
    ASSERT_TRUE(bench.rom().words(0x018EF8, {90, 100, 110, 120}));
    bench.ram16(0xFFCDD0, 0);
    object(MISSILE, 0x016300, 400, 180, 256, 0, 2);
    put(MISSILE, 4, 8, 2);
    put(MISSILE, 6, 0x0033, 2);
    put(MISSILE, 10, 0xC050, 2);
    put(MISSILE, 18, 0x1234, 2);
    ASSERT_TRUE(frame(MISSILE));
    EXPECT_EQ(sounds, std::vector<uint8_t>{0xB4});
    EXPECT_EQ(m68k_regs.d[0], 0xB4u);
    EXPECT_EQ(l(EXHAUST, 0), 0x0163D0u);
    EXPECT_EQ(w(EXHAUST, 4), 12);
    EXPECT_EQ(w(EXHAUST, 6), 0x0033);
    EXPECT_EQ(w(EXHAUST, 10), 0xC050);
    EXPECT_EQ(b(EXHAUST, 8), 13);
    EXPECT_EQ(b(EXHAUST, 38), 255);
    EXPECT_EQ(b(EXHAUST, 36), 20);
    put(EXHAUST, 13, 1, 1);
    // Climb: 60 runs, speed growing by 1/16 a run; the pan starts on the 60th.
    int32_t vy = 0;
    int64_t y = static_cast<int64_t>(l(MISSILE, 20));
    std::vector<uint16_t> exhaust_frames;
    for (int run = 1; run <= 151; ++run) {
        ASSERT_TRUE(frame(MISSILE));
        ASSERT_TRUE(frame(EXHAUST) || run == 151);
        vy -= 0x1000;
        y += vy;
        if (run < 151) {
            ASSERT_EQ(l(MISSILE, 20), static_cast<uint32_t>(y)) << run;
        }
        ASSERT_EQ(bench.peek16(0xFFCDD0), run >= 60 ? 7 : 0) << run;
        ASSERT_EQ(l(MISSILE, 0), run < 60 ? 0x016356u : run < 151 ? 0x016382u : 0x0163CAu) << run;
        if (run < 151)
            exhaust_frames.push_back(w(EXHAUST, 4));
        if (run > 20 && run < 151) {
            ASSERT_EQ(l(EXHAUST, 20), l(MISSILE, 20)) << "following at run " << run;
        }
    }
    // the exhaust: +4 for 20 runs, +8 for 20 runs, then +16 / +12 alternately
    EXPECT_EQ(exhaust_frames[0], 12);
    EXPECT_EQ(exhaust_frames[19], 16);
    EXPECT_EQ(exhaust_frames[20], 16);
    EXPECT_EQ(exhaust_frames[39], 20);
    EXPECT_EQ(exhaust_frames[40], 24);
    EXPECT_EQ(exhaust_frames[41], 20);
    // Re-entry: 800 left (16-bit), its lane's height, the fraction kept, flipped, exhaust off.
    EXPECT_EQ(w(MISSILE, 16), static_cast<uint16_t>(400 - 800));
    EXPECT_EQ(w(MISSILE, 18), 0x1234);
    EXPECT_EQ(w(MISSILE, 20), 110);
    EXPECT_EQ(w(MISSILE, 10), 0xD050);
    EXPECT_EQ(b(MISSILE, 38), 44);
    EXPECT_EQ(b(EXHAUST, 8), 0);
    ASSERT_TRUE(frame(MISSILE));
    EXPECT_EQ(w(MISSILE, 20), 114);
}

// The missile's delayed start: its handler first runs 60 frames later.
TEST_F(AnimBench, DelayedMissileWaitsSixtyFrames)
{
    object(FIGURE0, 0, 300, 150, 256, 0, 1);
    object(MISSILE, 0x015F90, 300, 150);
    ASSERT_TRUE(run(0x015F90, FIGURE0, MISSILE));
    // stand-ins: the chains a handler hands over to and the random draws are the case's
    bench.stand_in(0x016300, [] {});
    int first = 0;
    for (int f = 1; f <= 70 && !first; ++f)
        if (frame(MISSILE))
            first = f;
    EXPECT_EQ(first, 60);
}

TEST_F(AnimBench, BlastPuffsAroundTheirObjectUntilItGoesOff)
{
    ASSERT_TRUE(bench.rom().bytes(0x016772, {2, 0, 1, 0x80, 0, 0}));
    object(FIGURE1, 0, 300, 160, 256, 1);
    put(FIGURE1, 4, 6, 2);
    put(FIGURE1, 24, fx(0.5), 4);
    object(EFFECT0, 0x0166C0, 0, 0, 256, 1);
    put(EFFECT0, 32, 0xFFFFD380, 4);
    uint32_t seed = 0x00010001;
    // stand-in: the random draws are the case's
    bench.stand_in(0x005AF4, [&] {
        seed = seed * 7 + 0x00530011;
        bench.ram32(0xFF0020, seed);
    });
    ASSERT_TRUE(frame(EFFECT0));
    EXPECT_EQ(w(EFFECT0, 16), static_cast<uint16_t>(300 + (seed >> 16) % 80 - 40));
    EXPECT_EQ(w(EFFECT0, 20), static_cast<uint16_t>(160 - (seed & 0xFFFF) % 12));
    EXPECT_EQ(l(EFFECT0, 24), fx(0.5));
    EXPECT_EQ(b(EFFECT0, 8), 15);
    EXPECT_EQ(w(EFFECT0, 4), 2);
    EXPECT_EQ(w(EFFECT0, 6), 3);
    EXPECT_EQ(w(EFFECT0, 10), 0x6A90);
    EXPECT_EQ(l(EFFECT0, 0), 0x016756u);
    // Frames: 0 for 3 runs, then 1 for 2, 2 for 256 (a 0 count wraps), ...
    std::vector<uint16_t> frames;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(frame(EFFECT0));
        frames.push_back(w(EFFECT0, 4));
    }
    EXPECT_EQ(frames, (std::vector<uint16_t>{2, 2, 6, 6, 10}));
    // frame 2 (10) stays for 256 runs, then frame 3 (1 run), then the end byte: placed anew
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(frame(EFFECT0));
    EXPECT_EQ(w(EFFECT0, 4), 14);
    uint32_t before = seed;
    ASSERT_TRUE(frame(EFFECT0));
    EXPECT_NE(seed, before);
    EXPECT_EQ(w(EFFECT0, 4), 2);
    EXPECT_EQ(l(EFFECT0, 40), 0x016772u);
    // The object goes off: the puff goes off at its next placing.
    put(FIGURE1, 8, 0, 1);
    put(EFFECT0, 0, 0x0166C0, 4);
    ASSERT_TRUE(frame(EFFECT0));
    EXPECT_EQ(b(EFFECT0, 8), 0);
}

// The fixed chains from their entries: each frame and how long it shows, and the end.
TEST_F(AnimBench, FrameChains)
{
    struct Chain {
        uint32_t entry;
        uint8_t first_delay;
        std::vector<int> shown; // frames each frame index is shown, from frame 1
        bool ends_off;
    } chains[] = {
        {0x0168B6, 2, {3, 4, 4, 4, 4, 4}, true},
        {0x01699A, 1, {2, 2, 3, 3, 3}, true},
        {0x016AC2, 8, {8}, true},
        {0x016B1C, 4, {5, 6}, true},
        {0x016B86, 10, {10}, false},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.entry);
        object(EFFECT0, c.entry, 100, 100);
        put(EFFECT0, 4, 1, 2); // size class 1 is kept
        put(EFFECT0, 12, c.first_delay, 1);
        std::vector<int> shown;
        uint16_t last = w(EFFECT0, 4);
        int run_length = 0;
        for (int f = 0; f < 200 && (b(EFFECT0, 8) & 1); ++f) {
            frame(EFFECT0);
            if (f >= c.first_delay - 1) {
                if (w(EFFECT0, 4) != last) {
                    if (run_length)
                        shown.push_back(run_length);
                    run_length = 0;
                    last = w(EFFECT0, 4);
                }
                ++run_length;
            }
        }
        if (c.ends_off) {
            shown.push_back(run_length - 1); // the last run ends on the frame that switches it off
            EXPECT_EQ(b(EFFECT0, 8), 0);
            EXPECT_EQ(shown, c.shown);
            EXPECT_EQ(last, 1 + 4 * c.shown.size());
        } else {
            EXPECT_EQ(l(EFFECT0, 0), 0x016BAEu); // drift_hold: frame 2 for good
            EXPECT_EQ(w(EFFECT0, 4), 1 + 8);
            EXPECT_EQ(b(EFFECT0, 12), 10);
        }
    }
}

TEST_F(AnimBench, DelayScript)
{
    ASSERT_TRUE(bench.rom().bytes(0x0167F0, {3, 0, 1, 2, 0x90, 7, 7, 7, 7, 7, 7, 7}));
    object(EFFECT0, 0x0167B6, 100, 100);
    put(EFFECT0, 8, 0x0F, 1);
    put(EFFECT0, 4, 0x0B, 2);
    ASSERT_TRUE(frame(EFFECT0));
    EXPECT_EQ(b(EFFECT0, 8), 0x0D);
    EXPECT_EQ(w(EFFECT0, 4), 0);
    EXPECT_EQ(l(EFFECT0, 0), 0x0167D8u);
    // frame 0 for 2 frames, then 3, 1 (0 counts as 1), 1, 2; the end byte goes off
    std::vector<uint16_t> frames;
    for (int f = 0; f < 12 && b(EFFECT0, 8); ++f) {
        frame(EFFECT0);
        frames.push_back(w(EFFECT0, 4));
    }
    EXPECT_EQ(frames, (std::vector<uint16_t>{0, 4, 4, 4, 8, 12, 16, 16, 20}));
    EXPECT_EQ(b(EFFECT0, 8), 0);
    EXPECT_EQ(b(EFFECT0, 12), 0x90);
    EXPECT_EQ(l(EFFECT0, 40), 0x0167F5u);
}

// side_count_decrement and side1_count_hit: the counts, their wrap and floor, the print.
TEST_F(AnimBench, SideCounts)
{
    struct Case {
        uint32_t routine;
        uint8_t side, count, after;
        uint32_t cell;
        uint16_t tile_word;
        uint32_t width_less_one;
    } cases[] = {
        {0x016BC0, 0, 12, 11, 0xFF99E0, 0x467D, 1}, {0x016BC0, 1, 12, 11, 0xFF99B8, 0x6693, 1},
        {0x016BC0, 0, 0, 255, 0xFF99E0, 0x467D, 1}, {0x016826, 1, 25, 5, 0xFF99B8, 0x6693, 2},
        {0x016826, 1, 20, 0, 0xFF99B8, 0x6693, 2},  {0x016826, 0, 19, 0, 0xFF99B8, 0x6693, 2},
        // counts of 128 and more: only a borrow floors them
        {0x016826, 1, 148, 128, 0xFF99B8, 0x6693, 2}, {0x016826, 1, 200, 180, 0xFF99B8, 0x6693, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        prints.clear();
        bool side1 = c.side || c.routine == 0x016826;
        bench.ram8(side1 ? 0xFFD09C : 0xFFD07C, c.count);
        object(FIGURE0, 0x0168B6, 100, 100, 256, c.side);
        // stand-in: the explosion start is its own tests'; here only the counts are checked
        bench.stand_in(0x01687E, [] {});
        ASSERT_TRUE(run(c.routine, FIGURE0));
        EXPECT_EQ(bench.peek8(side1 ? 0xFFD09C : 0xFFD07C), c.after);
        ASSERT_EQ(prints.size(), 1u);
        EXPECT_EQ(prints[0].number, c.after);
        EXPECT_EQ(prints[0].width_less_one, c.width_less_one);
        EXPECT_EQ(prints[0].cell, c.cell);
        EXPECT_EQ(prints[0].tile_word, c.tile_word);
        EXPECT_EQ(prints[0].mode, 1);
        EXPECT_EQ(bench.peek8(0xFFCD92), 0);
    }
}

// The hit handlers: sound, which side counts, attribute, and the chain each one starts.
TEST_F(AnimBench, HitHandlers)
{
    struct Case {
        uint32_t handler;
        uint8_t side;
        uint8_t sound;
        bool counts_target; // the side of the object at +32
        uint16_t attr;
        uint32_t next;
        uint16_t frame_set;
    } cases[] = {
        {0x016778, 0, 0xA8, true, 0x60A8, 0x0167D8, 4}, {0x016778, 1, 0xA8, true, 0x6A90, 0x0167D8, 4},
        {0x0167FC, 1, 0x90, true, 0x6A90, 0x0168B6, 1}, {0x01685C, 0, 0x91, false, 0x6290, 0x0168B6, 1},
        {0x01685C, 1, 0x91, false, 0x68A8, 0x0168B6, 1}, {0x01687E, 0, 0x91, false, 0x60A8, 0x0168B6, 1},
        {0x016934, 1, 0x91, false, 0x68A8, 0x01699A, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        bench.ram8(0xFFD07C, 10);
        bench.ram8(0xFFD09C, 10);
        object(FIGURE1, 0, 320, 170, 256, 1);
        put(FIGURE1, 18, 0x4000, 2);
        object(EFFECT0, c.handler, 300, 160, 256, c.side);
        put(EFFECT0, 4, 0x0E, 2);
        put(EFFECT0, 8, 0x0F, 1);
        put(EFFECT0, 32, 0xFFFFD380, 4);
        sounds.clear();
        ASSERT_TRUE(frame(EFFECT0));
        EXPECT_EQ(sounds, std::vector<uint8_t>{c.sound});
        uint8_t counted = c.counts_target ? 1 : c.side;
        bool should = c.handler != 0x01687E;
        EXPECT_EQ(bench.peek8(0xFFD09C), should && counted ? 9 : 10);
        EXPECT_EQ(bench.peek8(0xFFD07C), should && !counted ? 9 : 10);
        EXPECT_EQ(w(EFFECT0, 10), c.attr);
        EXPECT_EQ(l(EFFECT0, 0), c.next);
        EXPECT_EQ(w(EFFECT0, 6), c.frame_set);
        if (c.handler == 0x016778) {
            EXPECT_EQ(l(EFFECT0, 16), l(FIGURE1, 16));
            EXPECT_EQ(w(EFFECT0, 4), 0);
            EXPECT_EQ(b(EFFECT0, 8), 0x0D);
        } else {
            EXPECT_EQ(w(EFFECT0, 4), 2);
        }
    }
}

TEST_F(AnimBench, OffsetExplodeMovesByHalfThePiece)
{
    struct Case {
        uint8_t side, w, h;
        int x, y;
    } cases[] = {{0, 3, 2, 300 - 12, 160 - 8}, {1, 3, 2, 300 + 12, 160 - 8}, {0, 0, 0, 300, 160}};
    for (const Case& c : cases) {
        bench.ram8(c.side ? 0xFFD08E : 0xFFD06E, c.w);
        bench.ram8(c.side ? 0xFFD08F : 0xFFD06F, c.h);
        object(FIGURE0, 0x016934, 300, 160, 256, c.side);
        put(FIGURE0, 18, 0x2222, 2);
        put(FIGURE0, 24, fx(1), 4);
        ASSERT_TRUE(run(0x016934, FIGURE0));
        EXPECT_EQ(w(FIGURE0, 16), c.x);
        EXPECT_EQ(w(FIGURE0, 18), 0x2222);
        EXPECT_EQ(w(FIGURE0, 20), c.y);
        EXPECT_EQ(l(FIGURE0, 24), 0u);
        EXPECT_EQ(b(FIGURE0, 12), 1);
    }
}

TEST_F(AnimBench, FlingAndFlash)
{
    // fling: 1.5 and 0.25 pixels over the depth, away from the other side
    struct Fling {
        uint8_t side;
        uint16_t depth;
        uint32_t vx, vy;
    } flings[] = {{0, 256, fx(-1.5), fx(0.25)}, {1, 256, fx(1.5), fx(0.25)}, {1, 512, fx(0.75), fx(0.125)}};
    for (const Fling& f : flings) {
        object(FIGURE0, 0x016A04, 300, 160, f.depth, f.side);
        ASSERT_TRUE(run(0x016A04, FIGURE0));
        EXPECT_EQ(l(FIGURE0, 24), f.vx);
        EXPECT_EQ(l(FIGURE0, 28), f.vy);
        EXPECT_EQ(l(FIGURE0, 0), RETURN_STUB);
        EXPECT_EQ(b(FIGURE0, 8), 0x0D);
    }
    // flash: mapping set 62, +2 with graphics choice 5, +1 on terrain class 1
    struct Flash {
        uint8_t side, gfx, terrain;
        uint16_t set, attr;
        uint32_t next;
    } flashes[] = {{0, 0, 0, 62, 0x4290, 0x016AD6}, {1, 0, 1, 63, 0x68A8, 0x016AC2},
                   {0, 5, 0, 64, 0x4290, 0x016AC2}, {1, 5, 1, 65, 0x68A8, 0x016AC2}, {0, 5, 2, 64, 0x4290, 0x016AC2}};
    for (const Flash& f : flashes) {
        bench.ram8(0xFFCDE2, f.side ? 0 : f.terrain);
        bench.ram8(0xFFCDE3, f.side ? f.terrain : 0);
        object(FIGURE0, 0x016A54, 300, 160, 300, f.side);
        put(FIGURE0, 45, f.gfx, 1);
        put(FIGURE0, 4, 0x0D, 2);
        sounds.clear();
        ASSERT_TRUE(run(0x016A54, FIGURE0));
        EXPECT_EQ(sounds, std::vector<uint8_t>{0x92});
        EXPECT_EQ(w(FIGURE0, 6), f.set);
        EXPECT_EQ(w(FIGURE0, 10), f.attr);
        EXPECT_EQ(l(FIGURE0, 0), f.next);
        EXPECT_EQ(w(FIGURE0, 4), 1);
        EXPECT_EQ(b(FIGURE0, 12), 8);
    }
}

// The ground effects by impact art 1-3: attribute, mapping set, the animation and the drift.
TEST_F(AnimBench, GroundEffects)
{
    ASSERT_TRUE(bench.rom().bytes(0x0167F0, {2, 0x80}));
    struct Case {
        uint8_t art, side;
        uint16_t set;
        uint32_t handler;
        uint32_t vx;
        uint16_t frame;
    } cases[] = {
        {1, 0, 59, 0x016B1C, fx(1), 2}, {2, 0, 60, 0x016B86, fx(-1), 2}, {2, 1, 60, 0x016B86, fx(-1), 2},
        {3, 1, 61, 0x0167D8, fx(1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.art));
        bench.ram8(0xFFCDE1, c.art);
        object(EFFECT0, 0x016ADC, 200, 150, 400, c.side);
        put(EFFECT0, 4, 0x0A, 2);
        put(EFFECT0, 24, fx(1), 4);
        put(EFFECT0, 28, fx(1), 4);
        ASSERT_TRUE(frame(EFFECT0));
        EXPECT_EQ(w(EFFECT0, 10), 0x4007);
        EXPECT_EQ(w(EFFECT0, 6), c.set);
        EXPECT_EQ(l(EFFECT0, 0), c.handler);
        EXPECT_EQ(l(EFFECT0, 24), c.vx);
        EXPECT_EQ(w(EFFECT0, 4), c.frame);
        if (c.art == 2) {
            EXPECT_EQ(l(EFFECT0, 28), 0u);
            EXPECT_EQ(b(EFFECT0, 8) & 2, 2);
            EXPECT_EQ(w(EFFECT0, 16), 199); // moved by the drift after the handler
        }
        if (c.art == 3) {
            EXPECT_EQ(b(EFFECT0, 8) & 2, 0);
        }
    }
}

} // namespace
