// The figures' handlers, the volley and colour script, the movers, the speeds and the walk and
// hold starts, run frame by frame from hand-built ObjectRecords.
#include "game/battle_anim/anim_test_support.h"

namespace {

using namespace anim_test;

// figure_fire after a walk hand-over: the shots start on the 55th call; with +46 already 1 at
// the first expiry; shot kind 19 recoils one pixel and comes back.
TEST_F(AnimBench, FigureFireTimeline)
{
    // The fifth field is counted by hand from figure_fire. A stage of 10 runs out on call 10,
    // which only sets +46 and reloads 45, so the shots come on call 10 + 45 = 55. With +46 already
    // 1 the first expiry fires, on call 10. A stage of 0 is decremented before it is tested, so
    // the byte wraps to 255 and first reaches zero on call 256, giving 256 + 45 = 301.
    struct Case {
        uint8_t side, kind, phase, stage;
        int fires_on;
    } cases[] = {{0, 5, 0, 10, 55}, {1, 5, 1, 10, 10}, {0, 5, 0, 0, 256 + 45}};
    for (const Case& c : cases) {
        side_starts.clear();
        // The two addresses are the shot kind bytes of side 1 and side 0. Kind 5 keeps these cases
        // off the recoil branch, so the handler is expected to end directly at the return stub.
        bench.ram8(c.side ? 0xFFD08D : 0xFFD06D, c.kind);
        object(FIGURE0, 0x016C16, 200, 150, 256, c.side);
        put(FIGURE0, 8, 0x0F, 1);
        // A nonzero x speed goes in so that the zero expected after every call shows figure_fire
        // clearing it, even on calls that merely count.
        put(FIGURE0, 24, fx(3), 4);
        put(FIGURE0, 36, c.stage, 1);
        put(FIGURE0, 46, c.phase, 1);
        int fired = 0;
        // The limit of 400 lies above the longest case, 301 calls, so a handler that never fires
        // ends the loop with fired still 0 instead of hanging the test.
        for (int call = 1; call <= 400 && !fired; ++call) {
            ASSERT_TRUE(frame(FIGURE0));
            ASSERT_EQ(l(FIGURE0, 24), 0u);
            if (!side_starts.empty())
                fired = call;
        }
        EXPECT_EQ(fired, c.fires_on);
        EXPECT_EQ(side_starts, std::vector<uint32_t>{FIGURE0});
        EXPECT_EQ(l(FIGURE0, 0), RETURN_STUB);
    }
    // With +36 and +46 both 1 the first call fires. Side 0 moves from 200 to 201; side 1 adds 1
    // and then subtracts 2, ending at 199. Each side also gets its own follow-up handler, and both
    // must bring x back to 200 before figure_halt takes over.
    for (uint8_t side : {0, 1}) {
        bench.ram8(side ? 0xFFD08D : 0xFFD06D, 19);
        object(FIGURE0, 0x016C16, 200, 150, 256, side);
        put(FIGURE0, 36, 1, 1);
        put(FIGURE0, 46, 1, 1);
        side_starts.clear();
        ASSERT_TRUE(frame(FIGURE0));
        EXPECT_EQ(side_starts.size(), 1u);
        EXPECT_EQ(w(FIGURE0, 16), side ? 199 : 201);
        ASSERT_TRUE(frame(FIGURE0)); // the nudge back
        EXPECT_EQ(w(FIGURE0, 16), 200);
        EXPECT_EQ(l(FIGURE0, 0), 0x016C04u);
        ASSERT_TRUE(frame(FIGURE0)); // figure_halt
        EXPECT_EQ(l(FIGURE0, 0), RETURN_STUB);
    }
}

// The walk cycles: the frames above the size class, the stand frame and the hand-over.
TEST_F(AnimBench, WalkCycles)
{
    // Frames start at 1: the low two bits hold the size class and must survive, while the pose
    // moves in steps of 4. In the first row 1 goes to 5 and 9, then 13 masks to 12 and drops by 12
    // to 1, then 5; the expiry keeps the low bits and adds 12, giving 13. Graphics choice 5 wraps
    // at 16 instead and stands on 1 + 12 + 4 = 17.
    struct Case {
        uint32_t handler;
        uint8_t gfx;
        std::vector<uint16_t> frames; // after each run, the last one the hand-over
    } cases[] = {
        {0x016C78, 0, {5, 9, 1, 5, 13}},
        {0x016C78, 5, {5, 9, 13, 1, 17}},
        {0x016D12, 0, {5, 9, 13, 1, 1}},
        {0x016CE6, 0, {1, 1, 1, 1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        object(FIGURE0, c.handler, 200, 150, 300);
        put(FIGURE0, 4, 1, 2);
        put(FIGURE0, 45, c.gfx, 1);
        // The timer equals the number of expected frames, so the last run in the list is exactly
        // the one that expires and hands over.
        put(FIGURE0, 36, static_cast<uint32_t>(c.frames.size()), 1);
        // The half pixel of y speed is there to be cleared: hand_to_fire must zero it, or the
        // figure would go on drifting vertically while it waits to fire.
        put(FIGURE0, 28, fx(0.5), 4);
        std::vector<uint16_t> seen;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            ASSERT_TRUE(run(c.handler, FIGURE0));
            seen.push_back(w(FIGURE0, 4));
        }
        EXPECT_EQ(seen, c.frames);
        EXPECT_EQ(l(FIGURE0, 0), 0x016C16u);
        // Both +12 and +13 must drop to 1 so that figure_fire runs every frame; its waits of 10
        // and 45 are counted in runs.
        EXPECT_EQ(b(FIGURE0, 12), 1);
        EXPECT_EQ(b(FIGURE0, 13), 1);
        EXPECT_EQ(b(FIGURE0, 36), 10);
        EXPECT_EQ(l(FIGURE0, 28), 0u);
    }
}

TEST_F(AnimBench, PoseSequencesAndCycle)
{
    // A -1 marks a field that pose_step must leave alone. The object is preloaded with 0x77, 0x66
    // and 0x55, values that no step writes, so a stray write shows up as a changed filler.
    struct Step {
        uint32_t at;
        int frame, count, stage;
        uint32_t next;
    } steps[] = {{0x016D52, 1, 90, -1, 0x016D68}, {0x016D68, 2, 10, -1, 0x016D7E}, {0x016D7E, 3, -1, 50, 0x016E30},
                 {0x016D94, -1, 90, -1, 0x016DA4}, {0x016DA4, 1, 10, -1, 0x016DBA}, {0x016DBA, 2, -1, 50, 0x016E30}};
    for (const Step& s : steps) {
        object(FIGURE0, s.at, 0, 0);
        put(FIGURE0, 4, 0x77, 2);
        put(FIGURE0, 12, 0x66, 1);
        put(FIGURE0, 36, 0x55, 1);
        ASSERT_TRUE(run(s.at, FIGURE0));
        EXPECT_EQ(w(FIGURE0, 4), s.frame < 0 ? 0x77 : s.frame) << s.at;
        EXPECT_EQ(b(FIGURE0, 12), s.count < 0 ? 0x66 : s.count) << s.at;
        EXPECT_EQ(b(FIGURE0, 36), s.stage < 0 ? 0x55 : s.stage) << s.at;
        EXPECT_EQ(l(FIGURE0, 0), s.next) << s.at;
    }
    // figure_pose_cycle_step: the list in a cycle, bit 15 as the mirror, on into the volley.
    ASSERT_TRUE(bench.rom().words(0x016E18, {0x8004, 8, 12, 16, 20, 24, 28, 32, 0x8024}));
    // The script pointer starts on the last of the nine words, 0x8024. Reading it gives frame 0x24
    // with the mirror bit set and moves the pointer to 0x016E2A, the end of the list, so 0x016E18
    // must be stored instead. The next two runs read 0x8004, still mirrored, and then 8, which
    // must clear the mirror bit again.
    object(FIGURE0, 0x016DE4, 0, 0);
    // Bit 3 of the byte at +10 is bit 11 of this word, hence 0x0800 in the expected values. The
    // other bits of 0x4392 must come through unchanged.
    put(FIGURE0, 10, 0x4392, 2);
    put(FIGURE0, 40, 0x016E28, 4);
    put(FIGURE0, 36, 9, 1);
    ASSERT_TRUE(run(0x016DE4, FIGURE0));
    EXPECT_EQ(w(FIGURE0, 4), 0x24);
    EXPECT_EQ(w(FIGURE0, 10), 0x4392 | 0x0800);
    EXPECT_EQ(l(FIGURE0, 40), 0x016E18u);
    EXPECT_EQ(b(FIGURE0, 12), 8);
    EXPECT_EQ(b(FIGURE0, 36), 8); // the volley counted its timer
    ASSERT_TRUE(run(0x016DE4, FIGURE0));
    EXPECT_EQ(w(FIGURE0, 4), 4);
    EXPECT_EQ(w(FIGURE0, 10), 0x4392 | 0x0800);
    ASSERT_TRUE(run(0x016DE4, FIGURE0));
    EXPECT_EQ(w(FIGURE0, 4), 8);
    EXPECT_EQ(w(FIGURE0, 10), 0x4392);
    EXPECT_EQ(l(FIGURE0, 40), 0x016E1Cu);
}

struct Volley : AnimBench {
    std::vector<std::vector<uint16_t>> at_start; // x, y, lane, depth of each object at its start
    void SetUp() override
    {
        AnimBench::SetUp();
        // stand-ins: the effect starts are noted
        bench.stand_in(0x015DFC, [this] {
            // The 68000 drives 24 address bits, so the top byte is dropped to make a sign-extended
            // pointer compare equal to the plain constants.
            uint32_t o = m68k_regs.a[0] & 0xFFFFFF;
            side_starts.push_back(o);
            at_start.push_back({w(o, 16), w(o, 20), b(o, 44), w(o, 48)});
        });
        // Entry 3 of the pointer table leads to rows of x, y and lane. The index comes from +58 of
        // the first figure, which figures() sets to 3.
        ASSERT_TRUE(bench.rom().be32(0x01812A + 4 * 3, 0x070000));
        ASSERT_TRUE(bench.rom().words(0x070000, {200, 120, 1, 210, 130, 2, 220, 140, 3, 230, 150, 0}));
        // Depths by lane: a row with lane 1 must start at depth 300 and one with lane 3 at depth
        // 500.
        ASSERT_TRUE(bench.rom().words(0x016F26, {256, 300, 400, 500}));
        // Colour scripts take five bytes per +58 value and end at 0xFF. Row 3 shows set 4 and then
        // set 7; row 2 ends at once, which makes it the row without a script.
        ASSERT_TRUE(bench.rom().bytes(0x019120 + 5 * 3, {4, 7, 0xFF, 0, 0}));
        ASSERT_TRUE(bench.rom().bytes(0x019120 + 5 * 2, {0xFF, 0, 0, 0, 0}));
        // Each colour word encodes its own origin, set number in the high byte and position in the
        // low byte, so 0x0409 can only be the tenth colour of set 4.
        for (uint32_t set = 0; set < 8; ++set)
            for (uint32_t k = 0; k < 10; ++k)
                ASSERT_TRUE(bench.rom().be16(0x092930 + 20 * set + 2 * k, static_cast<uint16_t>(0x100 * set + k)));
        // Pointers to the two sides' records, side 0 first. The tests write the strength byte at
        // +4 of the record for the side that fires.
        bench.ram32(0xFFCD0C, 0xFFB000);
        bench.ram32(0xFFCD42, 0xFFB018);
    }
    // Builds four figures 64 bytes apart with x 150 to 153, so that a position restored to the
    // wrong object would be noticed. The 0x1111 at +18 is the fraction half of the 16.16 x
    // position and has to survive the volley too. Just the first object gets the list number in
    // +58.
    void figures(uint32_t first, uint8_t side)
    {
        for (uint32_t k = 0; k < 4; ++k) {
            object(first + 64 * k, 0x016E30, 150 + static_cast<int>(k), 160, 260, side, 0);
            put(first + 64 * k, 18, 0x1111, 2);
        }
        put(first, 58, 3, 1);
    }
};

TEST_F(Volley, WaitsThenFiresTheSideFromItsListPositions)
{
    figures(FIGURE1, 1);
    // The count is the low four bits: 0x53 lets three of the four figures fire, and the 5 in the
    // upper half must not matter.
    bench.ram8(0xFFB018 + 4, 0x53); // strength 3
    bench.ram8(0xFFD080 + 6, 2);
    // The first expiry only arms the second wait: +36 becomes 45, +46 becomes 1, and nothing
    // starts yet.
    put(FIGURE1, 36, 1, 1);
    ASSERT_TRUE(run(0x016E30, FIGURE1));
    EXPECT_EQ(b(FIGURE1, 36), 45);
    EXPECT_EQ(b(FIGURE1, 46), 1);
    EXPECT_TRUE(side_starts.empty());
    // Setting the timer back to 1 skips the 45 runs, so the next run is the second expiry.
    put(FIGURE1, 36, 1, 1);
    ASSERT_TRUE(run(0x016E30, FIGURE1));
    EXPECT_EQ(side_starts, (std::vector<uint32_t>{FIGURE1, FIGURE1 + 64, FIGURE1 + 128}));
    ASSERT_EQ(at_start.size(), 3u);
    // Side 1 mirrors the listed x about a width of 576: 576 - 200 = 376 for the first figure and
    // 576 - 220 = 356 for the third. The y and lane are taken as listed.
    EXPECT_EQ(at_start[0], (std::vector<uint16_t>{376, 120, 1, 300}));
    EXPECT_EQ(at_start[2], (std::vector<uint16_t>{356, 140, 3, 500}));
    // After the starts x, its fraction, lane and depth must be back at the values from figures(),
    // not at those in the snapshots.
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(w(FIGURE1 + 64 * k, 16), 150 + k);
        EXPECT_EQ(w(FIGURE1 + 64 * k, 18), 0x1111);
        EXPECT_EQ(b(FIGURE1 + 64 * k, 44), 0);
        EXPECT_EQ(w(FIGURE1 + 64 * k, 48), 260);
    }
    // colour script 4, 7, end: sets into colours 3-12 of line 3, one every second frame
    EXPECT_EQ(l(FIGURE1, 0), 0x016F2Eu);
    EXPECT_EQ(bench.peek16(0xFF0366), 0x0400);
    EXPECT_EQ(bench.peek16(0xFF0366 + 18), 0x0409);
    EXPECT_EQ(b(FIGURE1, 12), 2);
    // With +12 at 2 the first frame only counts down and frame() returns false; the second runs
    // the script step and shows set 7.
    EXPECT_FALSE(frame(FIGURE1));
    EXPECT_EQ(bench.peek16(0xFF0366), 0x0400);
    EXPECT_TRUE(frame(FIGURE1));
    EXPECT_EQ(bench.peek16(0xFF0366), 0x0700);
    EXPECT_FALSE(frame(FIGURE1));
    EXPECT_TRUE(frame(FIGURE1));
    // The end marker stops the handler but leaves set 7 in place. The word at 0xFF0346 is the same
    // colour one line lower, and it must never have been touched.
    EXPECT_EQ(l(FIGURE1, 0), RETURN_STUB);
    EXPECT_EQ(bench.peek16(0xFF0366), 0x0700);
    EXPECT_EQ(bench.peek16(0xFF0346), 0);
}

TEST_F(Volley, EdgeCases)
{
    // the wait from the pose cycle (+12 = 8) is 5 runs
    figures(FIGURE0, 0);
    put(FIGURE0, 36, 1, 1);
    // At one run every eighth frame, 5 runs last 40 frames, while the usual 45 would last 360.
    put(FIGURE0, 12, 8, 1);
    ASSERT_TRUE(run(0x016E30, FIGURE0));
    EXPECT_EQ(b(FIGURE0, 36), 5);
    // no strength left: no colour script, the handler stays with +36 = 0
    bench.ram8(0xFFB000 + 4, 0x02);
    bench.ram8(0xFFD060 + 6, 0);
    put(FIGURE0, 36, 1, 1);
    ASSERT_TRUE(run(0x016E30, FIGURE0));
    // The low four bits of 0x02 give two starts. The figures still fire; only the colour script
    // afterwards depends on the byte at 0xFFD060 + 6.
    EXPECT_EQ(side_starts.size(), 2u);
    EXPECT_EQ(at_start[0][0], 200); // side 0 as listed
    EXPECT_EQ(l(FIGURE0, 0), 0x016E30u);
    EXPECT_EQ(b(FIGURE0, 36), 0);
    // a row without a script
    bench.ram8(0xFFD060 + 6, 1);
    put(FIGURE0, 58, 2, 1);
    // The position table is indexed by +58 as well, so entry 2 needs a valid list before the
    // volley can run with it.
    ASSERT_TRUE(bench.rom().be32(0x01812A + 4 * 2, 0x070000));
    put(FIGURE0, 36, 1, 1);
    ASSERT_TRUE(run(0x016E30, FIGURE0));
    EXPECT_EQ(l(FIGURE0, 0), 0x016E30u);
    // a strength of 0 starts nothing (and does not run the loop 65,536 times)
    side_starts.clear();
    bench.ram8(0xFFB000 + 4, 0x50);
    put(FIGURE0, 36, 1, 1);
    // The log is restarted here so that the bound of 200 counts this run alone.
    bench.log().begin();
    ASSERT_TRUE(run(0x016E30, FIGURE0));
    EXPECT_TRUE(side_starts.empty());
    EXPECT_LT(bench.log().size(), 200u);
}

// mover_fire_step by shot kind.
struct Movers : AnimBench {
    std::vector<uint32_t> started; // A1 of each effect start
    void SetUp() override
    {
        AnimBench::SetUp();
        // stand-in: the effect start is noted with its object (its own tests run it)
        bench.stand_in(0x015E34, [this] {
            // The 0x0D written to +8 below marks the object as active. Without it the chain search
            // would find the same first object again on the next start.
            started.push_back(m68k_regs.a[1] & 0xFFFFFF);
            put(m68k_regs.a[1] & 0xFFFFFF, 8, 0x0D, 1);
        });
        // The 90 drop entries are in sixteenths of a pixel, and entry n is set to 16 * n, so a
        // target n runs ahead needs a drop of exactly n pixels.
        std::vector<uint16_t> drops(90);
        for (int n = 0; n < 90; ++n)
            drops[static_cast<size_t>(n)] = static_cast<uint16_t>(16 * n);
        ASSERT_TRUE(bench.rom().words(0x0174B0, drops));
    }
    void chain(uint32_t first, int n)
    {
        for (int k = 0; k < n; ++k) {
            uint32_t e = first + 64u * static_cast<uint32_t>(k);
            bench.ram_fill(e, 64, 0);
        }
    }
};

TEST_F(Movers, AimedStartsWaitForReach)
{
    // Kind 8 takes the aimed path: the mover holds its +47 starts back until a target is close
    // enough ahead and far enough below.
    bench.ram8(0xFFD06D, 8);
    object(FIGURE0, 0x0173C0, 200, 100, 256);
    // At 2 pixels a run the 60 pixels to the target are 30 runs, which is the index into the drop
    // table.
    put(FIGURE0, 24, fx(2), 4);
    put(FIGURE0, 32, EFFECT0, 4);
    put(FIGURE0, 47, 3, 1);
    put(FIGURE0, 45, 10, 1);
    chain(EFFECT0, 4);
    object(0xFFDF00, 0, 260, 129); // target 60 px ahead: n = 30, drop entry 480 = 30 pixels
    put(0xFFDF00, 8, 0, 1);
    for (uint32_t k = 0; k < 4; ++k)
        put(EFFECT0 + 64 * k, 32, 0xFFFFDF00, 4);
    // The second object is skipped without ending the search, so the three starts fall on objects
    // 0, 2 and 3 of the chain.
    put(EFFECT0 + 64, 9, 0xFF, 1); // not usable
    ASSERT_TRUE(run(0x0173C0, FIGURE0));
    EXPECT_TRUE(started.empty()) << "29 pixels below is short of the reach";
    EXPECT_EQ(b(FIGURE0, 47), 3);
    EXPECT_EQ(b(EFFECT0, 39), 0);
    put(0xFFDF00, 20, fx(130), 4); // 30 below: the reach
    ASSERT_TRUE(run(0x0173C0, FIGURE0));
    EXPECT_EQ(started, (std::vector<uint32_t>{EFFECT0, EFFECT0 + 128, EFFECT0 + 192}));
    EXPECT_EQ(b(FIGURE0, 47), 0);
    // a target behind the mover: passed over
    started.clear();
    chain(EFFECT0, 2);
    put(EFFECT0, 32, 0xFFFFDF00, 4);
    put(0xFFDF00, 16, fx(150), 4);
    put(FIGURE0, 47, 1, 1);
    ASSERT_TRUE(run(0x0173C0, FIGURE0));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(b(FIGURE0, 47), 1);
    // a speed whose 8.8 word is 0 (a zero divisor) starts nothing
    put(FIGURE0, 24, 0x80, 4);
    // The target is one pixel ahead, so it is not passed over as lying behind and the case gets as
    // far as the speed. A 68000 divide by zero raises an exception, so the zero divisor has to be
    // caught first.
    put(0xFFDF00, 16, fx(201), 4);
    ASSERT_TRUE(run(0x0173C0, FIGURE0));
    EXPECT_TRUE(started.empty());
    // the search stops at the end of the object area
    put(FIGURE0, 24, fx(2), 4);
    // 0xFFDFC0 is the last 64-byte slot before 0xFFE000. It is marked active so that the search
    // must move on, and the zeroed memory behind it would look like free objects if the search did
    // not stop.
    put(FIGURE0, 32, 0xFFDFC0, 4);
    bench.ram_fill(0xFFDFC0, 64, 0);
    put(0xFFDFC0, 8, 1, 1);
    bench.ram_fill(0xFFE000, 0x100, 0);
    ASSERT_TRUE(run(0x0173C0, FIGURE0));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(b(FIGURE0, 47), 1);
    // the last entry of the table: 89 runs ahead (178 px at 2 px a run) is in reach 100 px below
    // (entry 89 = 1,424 sixteenths); 90 runs ahead is past the table, whatever the drop
    for (auto [ahead, starts] : {std::pair<int, bool>{178, true}, {180, false}}) {
        SCOPED_TRACE(ahead);
        started.clear();
        chain(EFFECT0, 2);
        // The previous case left the chain pointer at the end of the object area, so it is set
        // back for each distance.
        put(FIGURE0, 32, EFFECT0, 4);
        put(EFFECT0, 32, 0xFFFFDF00, 4);
        put(FIGURE0, 47, 1, 1);
        object(0xFFDF00, 0, 200 + ahead, 200);
        put(0xFFDF00, 8, 0, 1);
        ASSERT_TRUE(run(0x0173C0, FIGURE0));
        EXPECT_EQ(started.size(), starts ? 1u : 0u);
    }
}

TEST_F(Movers, TimedAndWholeChainStarts)
{
    // kinds 32 and 33: one start every 40 runs, from the chain's first inactive object
    for (uint8_t kind : {0x20, 0x21}) {
        started.clear();
        bench.ram8(0xFFD08D, kind);
        object(FIGURE1, 0x0173C0, 300, 100, 256, 1);
        put(FIGURE1, 32, EFFECT0, 4);
        put(FIGURE1, 47, 2, 1);
        put(FIGURE1, 36, 1, 1);
        chain(EFFECT0, 3);
        ASSERT_TRUE(run(0x0173C0, FIGURE1));
        EXPECT_EQ(started, std::vector<uint32_t>{EFFECT0});
        EXPECT_EQ(b(FIGURE1, 47), 1);
        EXPECT_EQ(b(FIGURE1, 36), 40);
        for (int r = 0; r < 40; ++r)
            ASSERT_TRUE(run(0x0173C0, FIGURE1));
        EXPECT_EQ(started, (std::vector<uint32_t>{EFFECT0, EFFECT0 + 64}));
        EXPECT_EQ(b(FIGURE1, 47), 0);
        // 300 runs exceed the 256 values of a byte timer, so a mover that kept counting with no
        // starts left in +47 would be caught.
        for (int r = 0; r < 300; ++r)
            ASSERT_TRUE(run(0x0173C0, FIGURE1));
        EXPECT_EQ(started.size(), 2u);
    }
    // other kinds: the whole chain after a 45-run wait
    bench.ram8(0xFFD06D, 5);
    object(FIGURE0, 0x0173C0, 200, 100);
    put(FIGURE0, 36, 1, 1);
    side_starts.clear();
    ASSERT_TRUE(run(0x0173C0, FIGURE0));
    // The same two-stage wait as in figure_fire: the first expiry sets +46 and loads 45, then 44
    // runs pass quietly and the 45th starts the chain.
    EXPECT_EQ(b(FIGURE0, 46), 1);
    EXPECT_EQ(b(FIGURE0, 36), 45);
    for (int r = 0; r < 44; ++r)
        ASSERT_TRUE(run(0x0173C0, FIGURE0));
    EXPECT_TRUE(side_starts.empty());
    ASSERT_TRUE(run(0x0173C0, FIGURE0));
    EXPECT_EQ(side_starts, std::vector<uint32_t>{FIGURE0});
}

TEST_F(Movers, FlickerAndDrift)
{
    bench.ram8(0xFFD06D, 5);
    object(FIGURE0, 0x0173C0, 200, 100);
    put(FIGURE0, 36, 100, 1);
    // The flicker timer is counted before it is tested. From 2 it goes to 1 and the frame flips
    // from 8 to 12; at 0 the frame stays; then the byte wraps to 255 and the frame flips back to
    // 8.
    put(FIGURE0, 45, 2, 1);
    put(FIGURE0, 4, 8, 2);
    ASSERT_TRUE(run(0x0173C0, FIGURE0));
    EXPECT_EQ(w(FIGURE0, 4), 12);
    ASSERT_TRUE(run(0x0173C0, FIGURE0)); // +45 runs out: no flip
    EXPECT_EQ(w(FIGURE0, 4), 12);
    ASSERT_TRUE(run(0x0173C0, FIGURE0));
    EXPECT_EQ(w(FIGURE0, 4), 8);
    EXPECT_EQ(b(FIGURE0, 45), 255);
    // drift scripts
    bench.ram_fill(0xFF2000, 16, 0);
    // A drift script entry is four bytes: a word for +30, the fraction half of the y speed (0x8000
    // is half a pixel), then a byte with the number of runs, then one unused here.
    bench.ram16(0xFF2000, 0x8000);
    bench.ram8(0xFF2002, 3);
    bench.ram16(0xFF2004, 0x4000);
    bench.ram8(0xFF2006, 0);
    // The x limits are tested on both sides of the edge: $017378 takes an entry up to 447 and
    // $01739E from 128 on. Outside them +38 stays at 1 and the script pointer does not move, so
    // the entry remains due.
    struct Case {
        uint32_t handler;
        int x;
        bool takes;
    } cases[] = {{0x017378, 447, true}, {0x017378, 448, false}, {0x01739E, 128, true}, {0x01739E, 127, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        object(FIGURE0, c.handler, c.x, 100);
        put(FIGURE0, 36, 100, 1);
        put(FIGURE0, 38, 1, 1);
        put(FIGURE0, 40, 0xFF2000, 4);
        ASSERT_TRUE(run(c.handler, FIGURE0));
        EXPECT_EQ(w(FIGURE0, 30), c.takes ? 0x8000 : 0);
        EXPECT_EQ(b(FIGURE0, 38), c.takes ? 3 : 1);
        EXPECT_EQ(l(FIGURE0, 40), c.takes ? 0xFF2004u : 0xFF2000u);
        EXPECT_EQ(b(FIGURE0, 36), 99) << "then the fire step";
    }
}

// lane_speed_set for a table of lanes, depth_scale, and the walk starts.
TEST_F(AnimBench, LaneSpeedAndDepthScaling)
{
    // Side 1 keeps the sign of the speed and side 0 negates it. Lanes 1, 2 and 3 scale 8 pixels to
    // roughly 0.8, 0.6 and 0.5 of that, and lane 7 gets the same speed as lane 3.
    struct Lane {
        uint8_t side, lane;
        uint32_t speed, want;
    } lanes[] = {
        {1, 0, 0x00080000, 0x00080000}, {1, 1, 0x00080000, 0x00066620}, {1, 2, 0x00080000, 0x0004CC98},
        {1, 3, 0x00080000, 0x0003FFD4}, {1, 7, 0x00080000, 0x0003FFD4}, {0, 1, 0x00080000, static_cast<uint32_t>(-419360)},
        {0, 0, 0x00080000, 0xFFF80000}, {1, 2, 0, 0},
    };
    for (const Lane& c : lanes) {
        object(FIGURE0, 0, 0, 0, 256, c.side, c.lane);
        m68k_regs.d[0] = c.speed;
        ASSERT_TRUE(run(0x017566, FIGURE0));
        EXPECT_EQ(l(FIGURE0, 24), c.want) << int(c.side) << " " << int(c.lane);
        EXPECT_EQ(m68k_regs.d[0], c.want);
    }
    // The result is D0 * 256 / depth: 16 pixels at depth 512 become 8. The depth counts as signed,
    // so 0xFF00 is -256 and flips the sign. A depth of 0, and a quotient too large for the result,
    // are expected to give 0.
    struct Scale {
        uint32_t d0;
        uint16_t depth;
        uint32_t want;
    } scales[] = {{0x00100000, 256, 0x00100000}, {0x00100000, 512, 0x00080000}, {0x00100000, 0xFF00, 0xFFF00000},
                  {0x00100000, 0, 0}, {0x7FFF0000, 1, 0}};
    for (const Scale& c : scales) {
        object(FIGURE0, 0, 0, 0, c.depth);
        m68k_regs.d[0] = c.d0;
        ASSERT_TRUE(run(0x0175AE, FIGURE0));
        EXPECT_EQ(m68k_regs.d[0], c.want) << c.depth;
        EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, c.depth);
    }
    // figure_walk_start_sloped, side 0, lane 1
    object(FIGURE0, 0x017114, 0, 0, 256, 0, 1);
    ASSERT_TRUE(run(0x017114, FIGURE0));
    EXPECT_EQ(l(FIGURE0, 24), static_cast<uint32_t>(-419360));
    // Lane 1 also gets a y speed of about 2.13 pixels a run, positive and therefore downwards.
    EXPECT_EQ(l(FIGURE0, 28), 0x00022200u);
    struct Walk {
        uint32_t entry;
        uint8_t state;
        uint32_t handler;
    } walks[] = {{0x017114, 5, 0x016C78}, {0x01713A, 5, 0x016C78}, {0x0171B6, 2, 0x016D12}};
    for (const Walk& c : walks) {
        object(FIGURE0, c.entry, 0, 0, 256, 1, 0);
        ASSERT_TRUE(run(c.entry, FIGURE0));
        EXPECT_EQ(l(FIGURE0, 24), 0x00080000u);
        EXPECT_EQ(b(FIGURE0, 12), 8);
        EXPECT_EQ(b(FIGURE0, 13), 8);
        EXPECT_EQ(b(FIGURE0, 36), 17);
        EXPECT_EQ(b(FIGURE0, 9), c.state);
        EXPECT_EQ(l(FIGURE0, 0), c.handler);
    }
}

// A walk start followed by its cycle under the frame step: a run every eighth frame, 8 pixels
// each, then figure_fire.
TEST_F(AnimBench, FigureWalkHaltAndFire)
{
    object(FIGURE1, 0x01713A, 200, 150, 256, 1, 0);
    put(FIGURE1, 8, 0x0F, 1);
    bench.ram8(0xFFD08D, 4);
    std::vector<int> run_frames;
    for (int f = 1; f <= 200 && l(FIGURE1, 0) != 0x016C16; ++f)
        if (frame(FIGURE1))
            run_frames.push_back(f);
    ASSERT_EQ(run_frames.size(), 18u); // the start, then 17 walk runs
    EXPECT_EQ(run_frames[1] - run_frames[0], 8);
    // 18 moves of 8 pixels give 344. The hand-over run still moves the figure, because
    // hand_to_fire clears only the y speed; figure_fire clears the x speed on its first run.
    EXPECT_EQ(w(FIGURE1, 16), 200 + 8 * 18); // moved after each of the 18 runs
    EXPECT_EQ(w(FIGURE1, 4), 12);
    side_starts.clear();
    int calls = 0;
    while (side_starts.empty() && calls < 100) {
        frame(FIGURE1);
        ++calls;
    }
    // 10 runs from hand_to_fire plus the 45 of the second wait.
    EXPECT_EQ(calls, 55);
    EXPECT_EQ(w(FIGURE1, 16), 200 + 8 * 18); // figure_fire holds it still
}

TEST_F(AnimBench, SpeedEntriesAndTails)
{
    // Speeds are signed 16.16 values: 0xFFFEC000 is -1.25 and 0x00018000 is 1.5 pixels a run. A
    // script of 0 means that the entry is not checked for one.
    struct Entry {
        uint32_t at;
        uint32_t speed;
        uint32_t handler;
        uint8_t state;
        uint32_t script;
    } entries[] = {
        {0x016F78, 0xFFFEC000, 0x017018, 2, 0}, {0x016F9C, 0xFFFF6000, 0x017018, 2, 0}, {0x01700E, 0x0000A000, 0x017018, 2, 0},
        {0x0171F4, 0xFFFD999A, 0x0173C0, 0, 0}, {0x01723C, 0x00018000, 0x0173C0, 0, 0}, {0x01730C, 0xFFFD0000, 0x0173C0, 1, 0},
        {0x017360, 0x00018000, 0x0173C0, 1, 0}, {0x017254, 0xFFFD0000, 0x017378, 0, 0x0175BA}, {0x01728A, 0xFFFE8000, 0x017378, 0, 0x017606},
        {0x0172C2, 0x00026666, 0x01739E, 0, 0x0175C6}, {0x0172E6, 0x00018000, 0x01739E, 0, 0x017606},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.at);
        object(FIGURE0, e.at, 200, 100);
        // The state is preset to 7, which no entry expects, so an expected 0 proves that the entry
        // wrote it.
        put(FIGURE0, 9, 7, 1);
        ASSERT_TRUE(run(e.at, FIGURE0));
        EXPECT_EQ(l(FIGURE0, 24), e.speed);
        EXPECT_EQ(l(FIGURE0, 0), e.handler);
        EXPECT_EQ(b(FIGURE0, 9), e.state);
        if (e.script) {
            EXPECT_EQ(l(FIGURE0, 40), e.script);
            EXPECT_EQ(b(FIGURE0, 38), 1);
        }
    }
    // Entry $0171F4 followed by a frame step: -2.399994 pixels a run.
    object(FIGURE0, 0x0171F4, 200, 100);
    put(FIGURE0, 8, 0x0F, 1);
    ASSERT_TRUE(frame(FIGURE0));
    EXPECT_EQ(l(FIGURE0, 16), fx(200) + 0xFFFD999A);
}

// The advance: grey colours for movement classes 5-10, their rotation, and the hand-over.
TEST_F(AnimBench, AdvancingFigure)
{
    // 10 and 11 test the upper edge of the grey range, 4 and 5 the lower one. The colours are
    // cleared for each class so that grey from an earlier pass cannot be mistaken for a new write.
    for (uint8_t cls : {10, 11, 4, 5}) {
        bench.ram_fill(0xFF0360, 32, 0);
        bench.ram8(TYPE1 + 13, cls);
        object(FIGURE1, 0x016FA4, 200, 100, 256, 1);
        ASSERT_TRUE(run(0x016FA4, FIGURE1));
        bool grey = cls >= 5 && cls < 11;
        EXPECT_EQ(bench.peek16(0xFF0374), grey ? 0x0444 : 0) << int(cls);
        EXPECT_EQ(bench.peek16(0xFF0376), grey ? 0x0222 : 0);
        EXPECT_EQ(bench.peek16(0xFF0378), 0);
        EXPECT_EQ(l(FIGURE1, 0), 0x017018u);
        EXPECT_EQ(b(FIGURE1, 9), 2);
    }
    bench.ram8(TYPE1 + 13, 10);
    object(FIGURE1, 0x016FA4, 200, 100, 256, 1);
    ASSERT_TRUE(run(0x016FA4, FIGURE1));
    put(FIGURE1, 36, 50, 1);
    const uint16_t want[3][3] = {{0x0222, 0x0000, 0x0444}, {0x0000, 0x0444, 0x0222}, {0x0444, 0x0222, 0x0000}};
    for (const auto& row : want) {
        ASSERT_TRUE(run(0x017018, FIGURE1));
        EXPECT_EQ(bench.peek16(0xFF0374), row[0]);
        EXPECT_EQ(bench.peek16(0xFF0376), row[1]);
        EXPECT_EQ(bench.peek16(0xFF0378), row[2]);
    }
    for (uint8_t gfx : {2, 3}) {
        bench.ram8(TYPE1 + 25, 2);
        object(FIGURE0, 0x017018, 200, 100, 256, 0);
        // The timer of 1 makes this very run the hand-over. Choice 2 steps the frame from 8 to 12
        // on the way, while choice 3 keeps 8.
        put(FIGURE0, 36, 1, 1);
        put(FIGURE0, 45, gfx, 1);
        put(FIGURE0, 4, 8, 2);
        ASSERT_TRUE(run(0x017018, FIGURE0));
        EXPECT_EQ(b(FIGURE0, 36), 10);
        EXPECT_EQ(l(FIGURE0, 0), 0x016C16u);
        EXPECT_EQ(w(FIGURE0, 4), gfx == 2 ? 12 : 8);
    }
}

TEST_F(AnimBench, HoldStarts)
{
    // 0x44 is a filler in +12: the plain hold starts leave that field alone, and only the posed
    // start with choice 3 loads 90.
    struct Case {
        uint32_t entry;
        uint8_t gfx;
        uint32_t handler;
        uint8_t count;
    } cases[] = {{0x01708E, 3, 0x016C16, 0x44}, {0x0170BA, 2, 0x016C16, 0x44}, {0x0170BA, 3, 0x0170E6, 90}};
    for (const Case& c : cases) {
        object(FIGURE0, c.entry, 0, 0);
        put(FIGURE0, 45, c.gfx, 1);
        put(FIGURE0, 12, 0x44, 1);
        ASSERT_TRUE(run(c.entry, FIGURE0));
        EXPECT_EQ(b(FIGURE0, 9), 2);
        EXPECT_EQ(b(FIGURE0, 36), 150);
        EXPECT_EQ(l(FIGURE0, 0), c.handler);
        EXPECT_EQ(b(FIGURE0, 12), c.count);
    }
    // graphics choice 3 and frame 8: 12 after 90 frames, 16 ten frames later, then figure_fire
    object(FIGURE0, 0x0170BA, 0, 0);
    put(FIGURE0, 8, 0x0F, 1);
    put(FIGURE0, 45, 3, 1);
    put(FIGURE0, 4, 8, 2);
    std::vector<int> runs;
    for (int f = 1; f <= 102; ++f)
        if (frame(FIGURE0))
            runs.push_back(f);
    // Run 1 loads 90, so the next comes on frame 91; that one loads 10 for frame 101, which loads
    // 1 for frame 102. The last is already figure_fire, which takes its wait from 50 to 49.
    EXPECT_EQ(runs, (std::vector<int>{1, 91, 101, 102}));
    EXPECT_EQ(w(FIGURE0, 4), 16);
    EXPECT_EQ(b(FIGURE0, 36), 49);
}

} // namespace
