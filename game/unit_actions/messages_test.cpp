// Status messages: sound, the text on the message line, the hold, and the stubs' continuations.
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

struct Messages : UnitBench {
    int frames = 0;
    void SetUp() override
    {
        UnitBench::SetUp();
        // stand-ins: the message display and the frame note the texts and the frames waited
        bench.stand_in(0x01405A, [this] { frames += 1; });
        text(0x0EF6ED, "AB");
        text(0x0EFA5F, "XYZ");
    }
    // The big-glyph words of an n-character message from tile $021 on the message line.
    void expect_message(unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            uint16_t t = static_cast<uint16_t>(0xE021 + 4 * i);
            EXPECT_EQ(plane(27, 2 + 2 * i), t) << i;
            EXPECT_EQ(plane(27, 3 + 2 * i), t + 1) << i;
            EXPECT_EQ(plane(28, 2 + 2 * i), t + 2) << i;
            EXPECT_EQ(plane(28, 3 + 2 * i), t + 3) << i;
        }
        EXPECT_EQ(plane(27, 2 + 2 * n), 0) << "nothing after the text";
    }
};

TEST_F(Messages, ShowPlaysTheSoundPrintsAndHoldsNinetyFrames)
{
    bench.ram32(MENU_WINDOW_POSITION, 0x80808080);
    m68k_regs.a[0] = 0x0EF6ED;
    ASSERT_TRUE(bench.call(0x00D1BC));
    EXPECT_EQ(bench.log().sound_requests(), std::vector<uint8_t>{0xAE});
    expect_message(2);
    EXPECT_EQ(frames, 90);
    EXPECT_EQ(d(7) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0u);
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xE029);
}

TEST_F(Messages, AnyNonZeroDisplayFlagSuppressesShowButNotShowNowOrPrint)
{
    for (uint8_t flag : {uint8_t(1), uint8_t(2), uint8_t(0x80)}) {
        bench.ram8(CPU_TURN_DISPLAY, flag);
        m68k_regs.a[0] = 0x0EF6ED;
        m68k_regs.d[0] = 0x12345678;
        ASSERT_TRUE(bench.call_keeping(0x00D1BC, keeps("", "")));
        EXPECT_EQ(bench.bus_accesses() > 0, true);
    }
    EXPECT_TRUE(bench.log().sound_requests().empty());
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(plane(27, 2), 0);

    m68k_regs.a[0] = 0x0EFA5F;
    ASSERT_TRUE(bench.call(0x00D1F4));
    expect_message(3);
    EXPECT_EQ(frames, 0) << "print alone has no hold";
    EXPECT_TRUE(bench.log().sound_requests().empty());

    m68k_regs.a[0] = 0x0EF6ED;
    ASSERT_TRUE(bench.call(0x00D1C2));
    EXPECT_EQ(bench.log().sound_requests(), std::vector<uint8_t>{0xAE});
    EXPECT_EQ(frames, 90);
    // The second message reuses the tiles from $021 and is drawn over the first.
    EXPECT_EQ(plane(27, 2), 0xE021);
    EXPECT_EQ(plane(27, 6), 0xE029) << "the first message's third glyph stays";
}

TEST_F(Messages, WaitHoldsNinetyFramesAndKeepsTheCountInD7)
{
    m68k_regs.d[7] = 0xABCD0000;
    ASSERT_TRUE(bench.call_keeping(0x00D1E4, keeps("d7")));
    EXPECT_EQ(frames, 90);
    EXPECT_EQ(d(7), 0xABCDFFFFu);
}

TEST_F(Messages, EachStubShowsItsTextAndContinuesAtItsRoutine)
{
    struct Stub {
        uint32_t at, text, next;
    } stubs[] = {
        {0x00D0B2, 0x0EF6ED, 0x00A638}, {0x00D0CE, 0x0EF7CC, 0x00A638}, {0x00D0DC, 0x0EF7E1, 0x00A638},
        {0x00D0EA, 0x0EF7E1, 0x00A0EE}, {0x00D0F8, 0x0EF7F4, 0x00A638}, {0x00D106, 0x0EF80E, 0x00A638},
        {0x00D114, 0x0EF842, 0x00B88C}, {0x00D122, 0x0EF853, 0x00B88C}, {0x00D130, 0x0EF86B, 0x00B88C},
        {0x00D13E, 0x0EF87B, 0x00C1A0}, {0x00D14C, 0x0EF894, 0x00C0F6}, {0x00D15A, 0x0EF8A9, 0x00C0F6},
        {0x00D168, 0x0EF8DB, 0x00A0EE}, {0x00D176, 0x0EFA5F, 0x00A0EE}, {0x00D184, 0x0EF9A9, 0x00A638},
        {0x00D192, 0x0EF9BE, 0x00C1A0}, {0x00D1A0, 0x0EF9EA, 0x00C1A0}, {0x00D1AE, 0x0EFA01, 0x00A638},
    };
    uint32_t shown = 0;
    // stand-in: the message window is a screen held for frames; the case notes its text
    bench.stand_in(0x00D1BC, [&] { shown = m68k_regs.a[0]; });
    // continuations: where each stub goes on is the check
    for (uint32_t next : {0x00A638u, 0x00A0EEu, 0x00B88Cu, 0x00C1A0u, 0x00C0F6u})
        bench.continuation(next);
    for (const Stub& s : stubs) {
        shown = 0;
        size_t before = bench.continued().size();
        bench.call(s.at);
        EXPECT_EQ(shown, s.text) << std::hex << s.at;
        ASSERT_EQ(bench.continued().size(), before + 1);
        EXPECT_EQ(bench.continued().back(), "continued at " + hex_text(s.next, 6)) << std::hex << s.at;
    }
}

TEST_F(Messages, AStubWithTheDisplayFlagSetContinuesAtOnce)
{
    bench.ram8(CPU_TURN_DISPLAY, 2);
    // continuation: the cursor state dispatch runs the map loop
    bench.continuation(0x00A638);
    bench.call(0x00D0B2);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(a(0), 0x0EF6EDu);
}

} // namespace
