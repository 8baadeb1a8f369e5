// Effect starts, shot entries, the aimed set-up and the flights, from hand-built ObjectRecords.
#include "game/battle_anim/anim_test_support.h"

namespace {

using namespace anim_test;

constexpr uint32_t START_HANDLER = 0x060000;
constexpr uint32_t OFFSETS = 0x018F00;
constexpr uint32_t OFFSETS_MIXED = 0x019010;
constexpr uint32_t TARGETS = 0x0191C6;

struct Shots : AnimBench {
    uint32_t seen_a0 = 0, seen_a1 = 0;
    void SetUp() override
    {
        AnimBench::SetUp();
        // stand-in: the start handler is the case's own
        bench.stand_in(START_HANDLER, [this] {
            seen_a0 = m68k_regs.a[0] & 0xFFFFFF;
            seen_a1 = m68k_regs.a[1] & 0xFFFFFF;
        });
    }
};

// Side, offset record, piece width, depth and the table that must be read; the start position.
TEST_F(Shots, EffectStartPlacesTheObjectAtTheScaledOffset)
{
    struct Case {
        const char* name;
        uint8_t side, dx, dy, width, column;
        uint16_t depth;
        bool mixed_types;
        uint32_t want_x, want_y;
        uint16_t attr;
    } cases[] = {
        {"side 1 mirrors x", 1, 10, 0xFA, 1, 1, 256, false, fx(294), fx(194), 0xC87C},
        {"side 0", 0, 10, 0xFA, 1, 1, 256, false, fx(306), fx(194), 0xC050},
        {"dx $80: no x offset", 1, 0x80, 0xFA, 1, 1, 256, false, fx(300), fx(194), 0xC87C},
        {"depth 512 halves", 0, 13, 0, 1, 1, 512, false, fx(304.5), fx(200), 0xC050},
        {"one type with bit 1: the mixed table", 0, 10, 4, 0, 1, 256, true, fx(310), fx(204), 0xC050},
        {"column 0: the record before the kind's first", 0, 20, 0, 0, 0, 256, false, fx(320), fx(200), 0xC050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.rom().clear();
        // stand-in: the start handler is the case's own
        bench.stand_in(START_HANDLER, [this] {
            seen_a0 = m68k_regs.a[0] & 0xFFFFFF;
            seen_a1 = m68k_regs.a[1] & 0xFFFFFF;
        });
        const uint8_t kind = 3;
        uint32_t table = c.mixed_types ? OFFSETS_MIXED : OFFSETS;
        uint32_t other = c.mixed_types ? OFFSETS : OFFSETS_MIXED;
        uint32_t index = 4u * kind + c.column - 1;
        ASSERT_TRUE(bench.rom().bytes(table + 2 * index, {c.dx, c.dy}));
        ASSERT_TRUE(bench.rom().bytes(other + 2 * index, {0x30, 0x30}));
        bench.ram8(TYPE0 + 25, c.mixed_types ? 2 : 0x12);
        bench.ram8(TYPE1 + 25, c.mixed_types ? 0 : 0x02);
        uint32_t rec = c.side ? SIDE1 : SIDE0;
        bench.ram8(rec + 13, kind);
        bench.ram8(rec + 14, c.width);
        bench.ram8(rec + 15, c.column);
        uint32_t fig = c.side ? FIGURE1 : FIGURE0;
        object(fig, 0x016C04, 300, 200, c.depth, c.side, 2);
        bench.ram_fill(EFFECT0, 64, 0xAA);
        put(EFFECT0, 0, START_HANDLER, 4);
        seen_a0 = seen_a1 = 0;
        ASSERT_TRUE(run(0x015E34, fig, EFFECT0));
        EXPECT_EQ(l(EFFECT0, 16), c.want_x);
        EXPECT_EQ(l(EFFECT0, 20), c.want_y);
        EXPECT_EQ(w(EFFECT0, 10), c.attr);
        EXPECT_EQ(w(EFFECT0, 4), 0);
        EXPECT_EQ(b(EFFECT0, 8), 0x0D);
        EXPECT_EQ(b(EFFECT0, 9), 0);
        EXPECT_EQ(b(EFFECT0, 12), 1);
        EXPECT_EQ(b(EFFECT0, 13), 1);
        EXPECT_EQ(l(EFFECT0, 40), 0u);
        EXPECT_EQ(l(EFFECT0, 48), static_cast<uint32_t>(c.depth) << 16);
        EXPECT_EQ(b(EFFECT0, 44), 2);
        EXPECT_EQ(b(EFFECT0, 39), c.side);
        EXPECT_EQ(seen_a0, fig);
        EXPECT_EQ(seen_a1, EFFECT0);
    }
}

TEST_F(Shots, FixedStartHandlers)
{
    ASSERT_TRUE(bench.rom().bytes(0x01603E, {20, 30, 40, 50}));
    // missile_start_delayed
    object(FIGURE0, 0, 200, 150, 256, 0, 2);
    object(EFFECT0, 0x015F90, 200, 150);
    put(EFFECT0, 24, 0x12345, 4);
    ASSERT_TRUE(run(0x015F90, FIGURE0, EFFECT0));
    EXPECT_EQ(l(EFFECT0, 0), 0x016300u);
    EXPECT_EQ(l(EFFECT0, 24), 0u);
    EXPECT_EQ(l(EFFECT0, 28), 0u);
    EXPECT_EQ(w(EFFECT0, 4), 2);
    EXPECT_EQ(b(EFFECT0, 9), 1);
    EXPECT_EQ(b(EFFECT0, 12), 60);
    EXPECT_EQ(b(EFFECT0, 38), 255);
    EXPECT_TRUE(sounds.empty());
    // level_shot_start_timed
    put(FIGURE0, 24, fx(1.5), 4);
    ASSERT_TRUE(run(0x015FBE, FIGURE0, EFFECT0));
    EXPECT_EQ(sounds, std::vector<uint8_t>{0x9B});
    EXPECT_EQ(l(EFFECT0, 0), 0x0164B4u);
    EXPECT_EQ(l(EFFECT0, 24), fx(1.5));
    EXPECT_EQ(b(EFFECT0, 38), 40);
    // figure_takeover_start on a figure showing frame 6
    put(FIGURE0, 4, 6, 2);
    put(FIGURE0, 6, 0x8000, 2);
    put(FIGURE0, 10, 0x4392, 2);
    put(FIGURE0, 8, 0x0F, 1);
    put(FIGURE0, 44, 3, 1);
    ASSERT_TRUE(run(0x015FEE, FIGURE0, EFFECT0));
    EXPECT_EQ(w(EFFECT0, 4), 10);
    EXPECT_EQ(w(EFFECT0, 6), 0x8000);
    EXPECT_EQ(w(EFFECT0, 10), 0x4392);
    EXPECT_EQ(w(EFFECT0, 20), 154);
    EXPECT_EQ(b(FIGURE0, 8), 0);
    EXPECT_EQ(b(EFFECT0, 36), 30);
    EXPECT_EQ(b(EFFECT0, 38), 50);
    EXPECT_EQ(l(EFFECT0, 0), 0x016480u);
    // drop_shot_start: no sound, one pixel a frame down, the target picked
    object(0xFFD680, 0, 260, 150, 300);
    put(EFFECT0, 32, 0xFFFFD680, 4);
    sounds.clear();
    ASSERT_TRUE(run(0x01607E, FIGURE0, EFFECT0));
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(l(EFFECT0, 28), 0x00010000u);
    EXPECT_EQ(l(EFFECT0, 0), 0x0164DEu);
    EXPECT_EQ(l(EFFECT0, 32), 0xFFFFD680u);
}

// level_shot_start_aimed: the timer is the x distance over the x speed, as a byte; a zero speed
// (a zero divisor) leaves the distance, as an overflowing quotient does.
TEST_F(Shots, AimedLevelShotTimer)
{
    struct Case {
        int target_dx;
        uint32_t speed;
        uint8_t timer;
    } cases[] = {{64, fx(2), 32}, {-64, fx(2), 0xE0}, {64, 0x80, 0x00}, {64, fx(0.5), 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_dx);
        object(FIGURE0, 0, 200, 150);
        put(FIGURE0, 24, c.speed, 4);
        object(0xFFD680, 0, 200 + c.target_dx, 150);
        object(EFFECT0, 0x016042, 200, 150);
        put(EFFECT0, 32, 0xFFFFD680, 4);
        ASSERT_TRUE(run(0x016042, FIGURE0, EFFECT0));
        EXPECT_EQ(b(EFFECT0, 38), c.timer);
        EXPECT_EQ(b(EFFECT0, 9), 2);
        EXPECT_EQ(l(EFFECT0, 0), 0x0164B4u);
    }
    // A speed below 1/256 pixel: the distance 64 x 256 = $4000 stays, low byte 0 (row 3); the
    // same with a speed whose 8.8 word is 0 but a distance of 65 pixels: $41 00 -> 0.
}

// shot_target_pick: an object target is used as it stands; a table entry is picked once (random
// index from the seed's low word), mirrored for side 0 and moved 640 left in a wide battle.
TEST_F(Shots, TargetPick)
{
    for (uint32_t r = 0; r < 10; ++r)
        for (uint32_t blk = 0; blk < 3; ++blk)
            ASSERT_TRUE(bench.rom().words(TARGETS + 60 * blk + 6 * r,
                                          {static_cast<uint16_t>(100 + 10 * r + blk), static_cast<uint16_t>(50 + r), static_cast<uint16_t>(300 + r)}));
    int randoms = 0;
    // stand-in: the random draw is the case's
    bench.stand_in(0x005AF4, [&] {
        ++randoms;
        bench.ram32(0xFF0020, 0x12340000 + 17); // 17 mod 10 = 7
    });
    bench.ram8(0xFFCDE4, 1);
    bench.ram8(0xFFCDE5, 2);
    struct Case {
        const char* name;
        uint8_t side, kind;
        uint32_t x;
    } cases[] = {
        {"side 1: block of $FFCDE4, x as given", 1, 0, fx(100 + 70 + 1 + 128)},
        {"side 0: block of $FFCDE5, mirrored", 0, 0, fx(576 - (100 + 70 + 2 + 128))},
        {"side 0 in a wide battle: 640 further left", 0, 1, fx(static_cast<int16_t>(576 - (100 + 70 + 2 + 128) - 640))},
        {"side 1 in a wide battle: as given", 1, 1, fx(100 + 70 + 1 + 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        randoms = 0;
        bench.ram8(0xFFCDC5, c.kind);
        object(EFFECT0, 0, 0, 0, 256, c.side);
        m68k_regs.a[1] = EFFECT0;
        ASSERT_TRUE(bench.call(0x01626E));
        EXPECT_EQ(m68k_regs.d[1], c.x);
        EXPECT_EQ(m68k_regs.d[2], fx(50 + 7 + 128));
        EXPECT_EQ(m68k_regs.d[3] & 0xFFFF, 307u);
        uint32_t entry = TARGETS + 60 * (c.side ? 1 : 2) + 42;
        EXPECT_EQ(l(EFFECT0, 32), entry);
        EXPECT_EQ(randoms, 1);
        // Again: the same entry, no new random number.
        ASSERT_TRUE(bench.call(0x01626E));
        EXPECT_EQ(randoms, 1);
        EXPECT_EQ(m68k_regs.d[1], c.x);
    }
    // An object target: its position and depth as they stand.
    object(0xFFD680, 0, 333, 222, 400);
    put(0xFFD680, 18, 0x8000, 2);
    put(EFFECT0, 32, 0xFFFFD680, 4);
    randoms = 0;
    m68k_regs.a[1] = EFFECT0;
    ASSERT_TRUE(bench.call(0x01626E));
    EXPECT_EQ(m68k_regs.d[1], fx(333.5));
    EXPECT_EQ(m68k_regs.d[2], fx(222));
    EXPECT_EQ(m68k_regs.d[3] & 0xFFFF, 400u);
    EXPECT_EQ(randoms, 0);
    EXPECT_EQ(l(EFFECT0, 32), 0xFFFFD680u);
}

// shot_flight_frames and shot_depth_step: n from the x distance over the x speed toward the
// target (1 for a zero speed or quotient), the depth step over n frames.
TEST_F(Shots, FlightFramesAndDepthStep)
{
    struct Case {
        const char* name;
        int target_x, target_y;
        uint16_t end_depth;
        uint8_t shift;
        uint16_t n;
        uint16_t step;
    } cases[] = {
        {"level, 256 << 2 = 4 pixels a frame", 164, 100, 356, 2, 16, 0x0640},
        {"straight up: zero x speed gives 1", 100, 50, 256, 2, 1, 0},
        {"shorter than a frame gives 1", 102, 100, 256, 3, 1, 0},
        {"overflowing depth step keeps the shifted difference", 164, 100, 0x7F00, 2, 16, 0x0000},
        {"to the left: the speed points left too", 36, 100, 256, 2, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object(0xFFD680, 0, c.target_x, c.target_y, c.end_depth);
        object(EFFECT0, 0, 100, 100, 256);
        put(EFFECT0, 32, 0xFFFFD680, 4);
        put(EFFECT0, 59, c.shift, 1);
        m68k_regs.a[1] = EFFECT0;
        ASSERT_TRUE(bench.call(0x016212));
        EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, c.n);
        EXPECT_EQ(w(EFFECT0, 52), c.step);
        EXPECT_EQ(m68k_regs.d[1], fx(c.target_x));
        EXPECT_EQ(m68k_regs.d[2], fx(c.target_y));
    }
}

// Straight shot entries: handler, frame, state, speed shift and sound; the velocity at the target.
TEST_F(Shots, StraightShotEntries)
{
    struct Case {
        uint32_t entry;
        uint32_t handler;
        uint16_t frame;
        uint8_t state, shift, sound;
        bool type_bit4;
    } cases[] = {
        {0x01609E, 0x01653A, 0xAAAA, 0, 2, 0x9C, false}, {0x0160B2, 0x016552, 0xAAAA, 0, 3, 0xB5, false},
        {0x0160C0, 0x0165B8, 0, 0, 3, 0x98, false},      {0x0160CA, 0x0165B8, 8, 0, 3, 0x98, false},
        {0x0160CA, 0x0165B8, 8, 0, 3, 0x97, true},       {0x0160F0, 0x0165B8, 4, 2, 3, 0x98, false},
        {0x016102, 0x0165B2, 0xAAAA, 0, 3, 0x9A, false}, {0x016110, 0x01656A, 0xAAAA, 0, 3, 0x96, false},
        {0x01611E, 0x0165B8, 0xAAAA, 0, 3, 0x95, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        bench.ram8(TYPE1 + 25, c.type_bit4 ? 0x10 : 0);
        bench.ram8(TYPE0 + 25, c.type_bit4 ? 0 : 0x10);
        object(FIGURE1, 0, 100, 100, 256, 1);
        object(0xFFD680, 0, 300, 100, 256);
        object(EFFECT0, c.entry, 100, 100, 256, 1);
        put(EFFECT0, 4, 0xAAAA, 2);
        put(EFFECT0, 32, 0xFFFFD680, 4);
        sounds.clear();
        ASSERT_TRUE(run(c.entry, FIGURE1, EFFECT0));
        EXPECT_EQ(l(EFFECT0, 0), c.handler);
        EXPECT_EQ(w(EFFECT0, 4), c.frame);
        EXPECT_EQ(b(EFFECT0, 9), c.state);
        EXPECT_EQ(b(EFFECT0, 59), c.shift);
        EXPECT_EQ(sounds, std::vector<uint8_t>{c.sound});
        // cosine 256 to the right: 256 << (s + 8)
        EXPECT_EQ(l(EFFECT0, 24), c.shift == 3 ? 0x00080000u : 0x00040000u);
        EXPECT_EQ(l(EFFECT0, 28), 0u);
        EXPECT_EQ(b(EFFECT0, 38), c.shift == 3 ? 25 : 50);
    }
}

// The straight shot's velocity is the direction-table pair of the vector's angle, shifted by
// s + 8: a slanting aim and a target on the shot itself (the zero vector's -1 reads as angle 255).
TEST_F(Shots, StraightShotAimsByTheTables)
{
    struct Case {
        const char* name;
        int to_x, to_y;
        int angle;
    } cases[] = {
        // (192, 64): shallow, q = 64 x 256 / 192 = 85 (truncated), the angle is arctangent byte 85
        {"slanting down-right", 292, 164, model_arctangent(85)},
        // (-192, -64): the same q, 128 + the byte
        {"slanting up-left", -92, 36, 128 + model_arctangent(85)},
        // (64, -192): steep, q = 85 again, 256 - (64 - the byte)
        {"steep up-right", 164, -92, 256 - (64 - model_arctangent(85))},
        {"on the shot itself", 100, 100, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object(FIGURE1, 0, 100, 100, 256, 1);
        object(0xFFD680, 0, c.to_x, c.to_y, 256);
        object(EFFECT0, 0x0160C0, 100, 100, 256, 1);
        put(EFFECT0, 32, 0xFFFFD680, 4);
        ASSERT_TRUE(run(0x0160C0, FIGURE1, EFFECT0));
        int a = c.angle & 255;
        EXPECT_EQ(l(EFFECT0, 24), static_cast<uint32_t>(model_sine((a + 64) & 255) * 2048));
        EXPECT_EQ(l(EFFECT0, 28), static_cast<uint32_t>(model_sine(a) * 2048));
    }
}

// Arc entries; then the arc, straight and homing flights run frame by frame and end at their
// target within a pixel.
TEST_F(Shots, ArcEntries)
{
    struct Case {
        uint32_t entry;
        uint32_t handler;
        uint16_t frame;
        uint8_t shift, sound, state;
    } cases[] = {
        {0x01616A, 0x016444, 0, 3, 0x99, 0},
        {0x016180, 0x01644A, 0, 2, 0x9D, 0},
        {0x016194, 0x01644A, 8, 3, 0x98, 2},
        {0x0161B8, 0x01644A, 8, 3, 0xAB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        object(FIGURE0, 0, 100, 100);
        object(0xFFD680, 0, 228, 100);
        object(EFFECT0, c.entry, 100, 100);
        put(EFFECT0, 32, 0xFFFFD680, 4);
        sounds.clear();
        m68k_regs.d[0] = 0xAB;
        ASSERT_TRUE(run(c.entry, FIGURE0, EFFECT0));
        EXPECT_EQ(l(EFFECT0, 0), c.handler);
        EXPECT_EQ(w(EFFECT0, 4), c.frame);
        EXPECT_EQ(b(EFFECT0, 59), c.shift);
        EXPECT_EQ(b(EFFECT0, 9), c.state);
        EXPECT_EQ(sounds, std::vector<uint8_t>{c.sound});
        uint8_t n = c.shift == 3 ? 16 : 32;
        EXPECT_EQ(b(EFFECT0, 38), n);
        EXPECT_EQ(l(EFFECT0, 28), static_cast<uint32_t>(-(n * 2048)));
    }
}

struct FlightCase {
    const char* name;
    uint32_t entry;
    int from_x, from_y, to_x, to_y;
    bool moving_target;
};

TEST_F(Shots, FlightsReachTheirTargets)
{
    const FlightCase cases[] = {
        {"arc", 0x016180, 100, 150, 356, 150, false},
        {"arc upwards-right", 0x016194, 100, 180, 292, 120, false},
        {"straight", 0x0160C0, 100, 100, 292, 164, false},
        {"homing", 0x0160B2, 100, 100, 300, 100, true},
    };
    for (const FlightCase& c : cases) {
        SCOPED_TRACE(c.name);
        object(FIGURE0, 0, c.from_x, c.from_y);
        object(0xFFD680, 0, c.to_x, c.to_y, 356);
        put(0xFFD680, 8, 0, 1); // the target does not run
        object(EFFECT0, c.entry, c.from_x, c.from_y, 256);
        put(EFFECT0, 32, 0xFFFFD680, 4);
        ASSERT_TRUE(run(c.entry, FIGURE0, EFFECT0));
        int n = b(EFFECT0, 38);
        ASSERT_GT(n, 0);
        int top = c.from_y;
        for (int f = 0; f < n; ++f) {
            if (c.moving_target && f == n / 2)
                put(0xFFD680, 20, static_cast<uint32_t>(c.to_y + 20) << 16, 4);
            ASSERT_TRUE(frame(EFFECT0));
            top = std::min(top, static_cast<int>(static_cast<int16_t>(w(EFFECT0, 20))));
        }
        int want_y = c.moving_target ? c.to_y + 20 : c.to_y;
        // within the rounding of the model's 256-step angle
        EXPECT_NEAR(static_cast<int16_t>(w(EFFECT0, 16)), c.to_x, 4);
        EXPECT_NEAR(static_cast<int16_t>(w(EFFECT0, 20)), want_y, 4);
        if (c.entry == 0x016180) {
            EXPECT_LT(top, std::min(c.from_y, c.to_y) - 4) << "an arc rises above the straight line";
        }
        // the depth reaches the target's
        if (!c.moving_target) {
            EXPECT_NEAR(static_cast<int16_t>(w(EFFECT0, 48)), 356, 2);
        }
    }
}

// depth_size_class: both sides of each bound; a hidden frame stays.
TEST_F(Shots, SizeClassByDepth)
{
    struct Case {
        uint16_t depth, frame_in, frame_out;
    } cases[] = {{283, 0x0B, 0x08}, {284, 0x08, 0x09}, {364, 0x0B, 0x09}, {365, 0x08, 0x0A}, {464, 0x08, 0x0A},
                 {465, 0x08, 0x0B}, {0x8000, 0x04, 0x07}, {300, 0xFFFF, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        object(EFFECT0, 0, 0, 0, c.depth);
        put(EFFECT0, 4, c.frame_in, 2);
        ASSERT_TRUE(run(0x016628, EFFECT0));
        EXPECT_EQ(w(EFFECT0, 4), c.frame_out);
        if (c.frame_in != 0xFFFF) {
            EXPECT_EQ(m68k_regs.d[5] & 0xFFFF, c.depth);
        }
    }
}

// The arc handlers: gravity after the move, the depth step (long or word), the extras.
TEST_F(Shots, ArcHandlers)
{
    struct Case {
        uint32_t handler;
        uint16_t step;
        uint32_t depth_after;
        uint16_t frame_after;
        bool pans;
    } cases[] = {
        {0x01644A, 0x0001, 0x01000100, 0x0000, true}, {0x016444, 0x0001, 0x01000100, 0x0004, true},
        {0x0164B4, 0xFF00, 0x00FF0000, 0x0000, false}, {0x016480, 0x0001, 0x02000000, 0x0003, false},
        {0x016480, 0xFF00, 0x01000000, 0x0000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        bench.ram8(0xFFCDC5, 1);
        bench.ram16(0xFFCDD0, 0);
        object(EFFECT0, c.handler, 100, 100, 256);
        put(EFFECT0, 24, fx(2), 4);
        put(EFFECT0, 28, fx(-1), 4);
        put(EFFECT0, 52, c.step, 2);
        put(EFFECT0, 36, 5, 1);
        ASSERT_TRUE(run(c.handler, EFFECT0));
        EXPECT_EQ(l(EFFECT0, 16), fx(102));
        EXPECT_EQ(l(EFFECT0, 20), fx(99));
        EXPECT_EQ(l(EFFECT0, 28), fx(-1) + 0x1000);
        EXPECT_EQ(l(EFFECT0, 48), c.depth_after);
        EXPECT_EQ(w(EFFECT0, 4), c.frame_after);
        EXPECT_EQ(bench.peek16(0xFFCDD0), c.pans ? 7 : 0);
    }
    // arc_flight_step_timed: the frame advances when +36 runs out.
    object(EFFECT0, 0x016480, 100, 100, 256);
    put(EFFECT0, 36, 1, 1);
    ASSERT_TRUE(run(0x016480, EFFECT0));
    EXPECT_EQ(w(EFFECT0, 4), 4);
    EXPECT_EQ(b(EFFECT0, 36), 0);
    // No pan in a battle whose sides stand together.
    bench.ram8(0xFFCDC5, 0);
    bench.ram16(0xFFCDD0, 0);
    object(EFFECT0, 0x01644A, 100, 100, 256);
    ASSERT_TRUE(run(0x01644A, EFFECT0));
    EXPECT_EQ(bench.peek16(0xFFCDD0), 0);
}

// drop_step: re-aimed at the first frame past its lane's ground line (equal does not count).
TEST_F(Shots, DropShotReaimsPastItsGroundLine)
{
    ASSERT_TRUE(bench.rom().words(0x016532, {180, 170, 160, 150}));
    object(0xFFD680, 0, 300, 160, 256);
    object(EFFECT0, 0x0164DE, 100, 158, 256, 0, 2);
    put(EFFECT0, 28, fx(1), 4);
    put(EFFECT0, 32, 0xFFFFD680, 4);
    ASSERT_TRUE(frame(EFFECT0)); // y 158 -> 159 before the test of 159
    ASSERT_EQ(l(EFFECT0, 0), 0x0164DEu);
    ASSERT_TRUE(frame(EFFECT0)); // 160: equal
    ASSERT_EQ(l(EFFECT0, 0), 0x0164DEu);
    ASSERT_TRUE(run(0x0164DE, EFFECT0)); // 161 (the velocity grows by gravity)
    EXPECT_EQ(l(EFFECT0, 0), 0x01653Au);
    EXPECT_EQ(b(EFFECT0, 59), 2);
    EXPECT_EQ(l(EFFECT0, 24), 0x00040000u); // straight right at s = 2
}

TEST_F(Shots, HomingFrameCycles)
{
    struct Case {
        uint32_t handler;
        uint16_t in, out;
    } cases[] = {{0x01653A, 4, 8},    {0x01653A, 12 + 2, 4 + 2}, {0x01653A, 8, 12}, {0x01653A, 12, 4},
                 {0x016552, 0, 4},    {0x016552, 8 + 3, 3},      {0x016552, 8, 0},  {0x016552, 4, 8},
                 {0x0165B2, 8, 12},   {0x0165B2, 12, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        const uint16_t depths[4] = {256, 300, 400, 500};
        object(EFFECT0, c.handler, 100, 100, depths[c.in & 3]);
        put(EFFECT0, 4, c.in, 2);
        put(EFFECT0, 24, fx(1), 4);
        ASSERT_TRUE(run(c.handler, EFFECT0));
        EXPECT_EQ(w(EFFECT0, 4), c.out);
        EXPECT_EQ(l(EFFECT0, 16), fx(101));
    }
    // homing_flight_blink: hidden, then shown on 0 / 4 / 8 by the two types' bit 1.
    struct Blink {
        uint8_t t0, t1, side;
        uint16_t shown;
    } blinks[] = {{2, 2, 0, 0}, {0, 0, 1, 0}, {2, 0, 0, 4}, {2, 0, 1, 8}, {0, 2, 1, 4}, {0, 2, 0, 8}};
    for (const Blink& k : blinks) {
        bench.ram8(TYPE0 + 25, k.t0);
        bench.ram8(TYPE1 + 25, k.t1);
        object(EFFECT0, 0x01656A, 100, 100, 256, k.side);
        put(EFFECT0, 4, 8, 2);
        ASSERT_TRUE(run(0x01656A, EFFECT0));
        EXPECT_EQ(w(EFFECT0, 4), 0xFFFF);
        ASSERT_TRUE(run(0x01656A, EFFECT0));
        EXPECT_EQ(w(EFFECT0, 4), k.shown) << int(k.t0) << int(k.t1) << int(k.side);
    }
}

} // namespace
