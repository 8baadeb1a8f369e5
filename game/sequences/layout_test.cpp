// Layouts of the sequence routines: the kit's instruction lengths from each entry reach the call
// sites, labels and next entries that the routines' descriptions give.
#include <gtest/gtest.h>

#include <set>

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

namespace {

struct CallLayout : SequenceLayout {
    QuietFrames quiet;
    void SetUp() override
    {
        SequenceLayout::SetUp();
        quiet.install(bench);
        quiet.pressed = start_every(50);
    }
    // Runs `entry` by call (or to a continuation) under a recorder; the errors and the tiling.
    void check(uint32_t entry, uint32_t to, std::function<void()> prepare = nullptr,
               std::vector<std::pair<uint32_t, uint32_t>> data = {})
    {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        kit::LayoutRecorder layout(entry);
        if (prepare)
            prepare();
        ASSERT_TRUE(bench.call(entry));
        EXPECT_EQ(layout.errors(), "");
        if (to) {
            EXPECT_EQ(layout.tiles(entry, to, data), "");
        }
    }
};

TEST_F(CallLayout, Helpers)
{
    check(0x0018EE, 0x001912, [this] {
        bench.ram8(0xFF1000, 1);
        m68k_regs.a[0] = 0xFF1000;
        m68k_regs.a[1] = 0xFF8000;
    });
    check(0x001912, 0x00191C);
    check(0x00191C, 0x001926);
    check(0x001926, 0x00193E);
    check(0x00193E, 0x00195C);
    check(0x00195C, 0x001972);
    check(0x001F92, 0, [this] { bench.ram8(0xFF0132, 0); });
    check(0x001F92, 0x001FC6, [this] { bench.ram8(0xFF0132, 9); });
    check(0x001FC6, 0, [this] { bench.ram8(0xFF0132, 0); });
    check(0x001FC6, 0x002006, [this] { bench.ram8(0xFF0132, 9); });
    check(0x0023F4, 0x002460);
}

// The marker builder with a map of one marker and with a full list of eight (the fixture's map
// 1), and the two marker handlers on every path.
struct MarkerLayout : CallLayout {
    void build_image(FixtureImage& img) override
    {
        std::vector<uint8_t> eight;
        for (uint8_t i = 0; i < 8; ++i)
            eight.insert(eight.end(), {0x00, static_cast<uint8_t>(0x10 + i), 0x00, 0x20});
        EXPECT_TRUE(img.place(0x004A22 + 32, eight));
    }
};

TEST_F(MarkerLayout, MarkersAndTheirHandlers)
{
    kit::LayoutRecorder layout(0x002460);
    for (uint8_t map : {0, 1}) {
        bench.ram8(0xFFCC37, map);
        layout.restart(0x002460);
        ASSERT_TRUE(bench.call(0x002460));
    }
    m68k_regs.a[0] = 0xFFD100;
    for (uint8_t count : {uint8_t(1), uint8_t(9), uint8_t(8)}) {
        bench.ram8(0xFFD100 + 54, 1);
        bench.ram8(0xFFD100 + 55, count);
        layout.restart(0x0024F0);
        ASSERT_TRUE(bench.call(0x0024F0));
    }
    bench.ram8(0xFFD100 + 54, 2);
    layout.restart(0x0024F0);
    ASSERT_TRUE(bench.call(0x0024F0));
    layout.restart(0x0024D4);
    ASSERT_TRUE(bench.call(0x0024D4));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x002460, 0x002534), "");
}

// The next-map entry up to the body it falls into.
TEST_F(CallLayout, NextMapBriefingFallsIntoTheBody)
{
    bench.continuation(0x002120);
    check(0x0020EC, 0x002120);
}

// The closing roll's own span (the letter builder stood in by letters that arrive at once).
TEST_F(CallLayout, ClosingRoll)
{
    bench.continuation(0x00037C);
    bench.stand_in(0x001BB0, [this] { bench.ram8(0xFF0134, 1); });
    bench.set_call_budget(400000000);
    check(0x001972, 0x001BB0);
}

} // namespace

namespace {

// The long screens run whole under one recorder, every path they have: each instruction on the
// layout that the call sites of their descriptions fix, and the span filled to the next entry.
struct LongLayout : CallLayout {
    // A text of two pages: a line of two characters, an empty line, five lines of one (A speeds
    // the typing up now and then), a line of one, the end header with bits 6 and 7.
    void lay_text(uint32_t text_call)
    {
        const uint8_t text[] = {0x01, 'A', 'B', 0x80, 0x00, 'C', 0x00, 'C', 0x00, 'C', 0x00, 'C', 0x00, 'C',
                                0x00, 'D', 0xC0};
        for (uint32_t i = 0; i < sizeof text; ++i)
            bench.ram8(0xFF1000 + i, text[i]);
        bench.stand_in(text_call, [] { m68k_regs.a[0] = 0xFF1000; });
        quiet.pressed = [](int frame) -> uint8_t { return frame % 100 == 0 ? 0x80 : frame % 37 == 0 ? 0x40 : 0; };
    }
    // The distinct call sites inside [from, to) that reach `target`.
    static std::set<uint32_t> sites(const kit::LayoutRecorder& layout, uint32_t from, uint32_t to, uint32_t target)
    {
        std::set<uint32_t> out;
        for (const kit::LayoutCall& c : layout.calls_from(from, to))
            if (c.target == target)
                out.insert(c.site);
        return out;
    }
};

TEST_F(LongLayout, EndingBothVariants)
{
    bench.continuation(0x001972);
    quiet.pressed = start_every(200);
    kit::LayoutRecorder layout(0x00151E);
    for (uint8_t variant : {1, 0}) {
        layout.restart(0x00151E);
        m68k_regs.d[0] = variant;
        ASSERT_TRUE(bench.call(0x00151E));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x00151E, 0x0018EE), "");
    using Sites = std::set<uint32_t>;
    EXPECT_EQ(sites(layout, 0x00151E, 0x0018EE, 0x0018EE), (Sites{0x001724, 0x00188E, 0x0018C8, 0x0018D2}));
    EXPECT_EQ(sites(layout, 0x00151E, 0x0018EE, 0x00193E), (Sites{0x0016E6, 0x00182E}));
    EXPECT_EQ(sites(layout, 0x00151E, 0x0018EE, 0x00191C).size(), 7u) << "wait_frames_60 seven times";
    EXPECT_EQ(sites(layout, 0x00151E, 0x0018EE, 0x001912).size(), 1u) << "wait_frames_120 once";
}

TEST_F(LongLayout, OutcomeMessageEveryKindAndPath)
{
    lay_text(0x1000D0);
    kit::LayoutRecorder layout(0x001D3E);
    for (uint8_t kind : {0, 2, 3}) {
        layout.restart(0x001D3E);
        m68k_regs.d[0] = kind;
        ASSERT_TRUE(bench.call(0x001D3E));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x001D3E, 0x001F92), "");
    EXPECT_EQ(sites(layout, 0x001D3E, 0x001F92, 0x001FC6), (std::set<uint32_t>{0x001F42}));
}

// The intro jumps into the body at $0020EA; the next-map entry falls into it at $002120.
TEST_F(LongLayout, IntroNextMapAndTheBriefingBody)
{
    lay_text(0x1000C0);
    kit::LayoutRecorder layout(0x002006);
    ASSERT_TRUE(bench.call(0x002006));
    layout.restart(0x0020EC);
    ASSERT_TRUE(bench.call(0x0020EC));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x002006, 0x002120), "");
    EXPECT_EQ(layout.tiles(0x002120, 0x0023F4), "");
    EXPECT_EQ(sites(layout, 0x002120, 0x0023F4, 0x0023F4), (std::set<uint32_t>{0x00213A}));
    EXPECT_EQ(sites(layout, 0x002120, 0x0023F4, 0x001FC6), (std::set<uint32_t>{0x0023B0}));
    EXPECT_EQ(sites(layout, 0x002120, 0x0023F4, 0x1000C0), (std::set<uint32_t>{0x002326}));
}

} // namespace

namespace {

// The letter builder over a line with a character of every class, both directions and the end:
// every branch lands on its label and reaches it in its form, and the instructions fill the span
// up to the stop routine's entry. The glyph loads sit after the loop's branch back, before the
// end byte's RTS.
struct LetterLayout : CallLayout {
    void build_image(FixtureImage& img) override
    {
        const std::vector<uint8_t> codes = {0, 3, 64, 38, 42, 46, 33, 32, 63, 65, 96, 97, 254, 0xFF};
        std::vector<uint8_t> layout;
        for (uint8_t i = 0; i + 1u < codes.size(); ++i)
            layout.insert(layout.end(), {0x00, static_cast<uint8_t>(0x40 + 8 * i), 0x10, static_cast<uint8_t>(i % 2)});
        EXPECT_TRUE(img.place_be32(0x0EDD86 + 4 * 18, 0x0B2000) && img.place_be32(0x0EE0B6 + 4 * 18, 0x0B2100) &&
                    img.place(0x0B2000, codes) && img.place(0x0B2100, layout))
            << img.last_error();
        for (uint32_t code = 0; code < 4; ++code)
            EXPECT_TRUE(img.place_be32(0x0EDD18 + 4 * code, 0x0B3000 + 8 * code));
    }
};

TEST_F(LetterLayout, LetterLineBuild)
{
    check(0x001BB0, 0x001CB0, [this] { bench.ram8(0xFF0136, 18); });
}

} // namespace
