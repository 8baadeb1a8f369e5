// The differential harness on a small routine and its reference: agreement, and each kind of
// disagreement it must report (a charge, a pushed return address, a value, a span that does
// not fit its marks, a runaway).
#include "game/testing/diff_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "game/kit/kit.h"
#include "game/testing/kit_cycles.h"

namespace {

using namespace kit;

int mutation = 0;

// $001000: sums D0 = word * following word over a table of four at $FF1000 into $FFF100, then
// calls $001100 and returns.
void weighted_sum()
{
    lea(absl(0xFF1000), 0);
    moveq(3, 1);
    do {
        move_w(postinc(0), dn(0));
        mulu(ind(0), 0);
        add_w(dn(0), absw(static_cast<int16_t>(0xF100)));
        if (mutation == 1)
            charge(2);
        if (mutation == 3)
            m68k_write8(0xFFF102, 1);
    } while (dbf(1));
    KORV_JSR(0x001014, 0x001100, mutation == 2 ? 0x001016 : 0x001018, 18);
    KORV_RTS();
}

void spins() { for (;;) bra(); }

// $001300: CLR.B (1,A0) ; CLR.L -(A1) ; RTS.
void clears()
{
    clr_b(disp(0, 1));
    clr_l(predec(1));
    KORV_RTS();
}

void register_test_routines(DispatchTableBuilder& b) { b.add({{0x001000, weighted_sum}, {0x001200, spins}, {0x001300, clears}}); }

const char* const kWeightedSum = R"(
 lea 0xFF1000,%a0
 moveq #3,%d1
 at 0x1008
1: move.w (%a0)+,%d0
 mulu (%a0),%d0
 add.w %d0,(0xF100).w
 dbf %d1,1b
 at 0x1014
 bsr.w 0x1100
 at 0x1018
 rts
)";

DiffHarness weighted_sum_harness(const char* source = kWeightedSum)
{
    DiffHarness h({{0x001000, source, 0x00101A}, {0x001200, " bra.s .\n", 0x001202},
                   {0x001300, " clr.b 1(%a0)\n clr.l -(%a1)\n rts\n", 0x001308}}, {register_test_routines});
    h.common([](GuestBench& b) {
        b.stand_in(0x001100, [] { m68k_write16(0xFFF200, static_cast<uint16_t>(m68k_regs.d[0])); });
        for (uint32_t i = 0; i < 5; ++i)
            b.ram16(0xFF1000 + 2 * i, static_cast<uint16_t>(0x0101 * (i + 1) + 0x7000 * (i & 1)));
    });
    return h;
}

struct DiffHarnessTest : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        mutation = 0;
    }
    void TearDown() override { mutation = 0; }
};

TEST_F(DiffHarnessTest, ARoutineAndItsReferenceAgree)
{
    DiffHarness h = weighted_sum_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    EXPECT_TRUE(h.agrees(0x001000));
    // The reference's log: the table reads, the sums, the pushed return address, the stand-in's write.
    const std::vector<Access>& log = h.reference_log();
    // LEA abs.L 12 and MOVEQ 4 before the first read; MOVE.W (A0)+,D0 8; MULU (A0) 38 + 2 per
    // set bit of $7202 + 4; the sum's read and write at $FFF100 (abs.W).
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], (Access{0xFF1000, ACCESS_R16, 0x0101, 16}));
    EXPECT_EQ(log[1], (Access{0xFF1002, ACCESS_R16, 0x7202, 24}));
    EXPECT_EQ(log[2].address, 0xFFF100u);
    EXPECT_EQ(log[2].cycle, 24u + 38 + 2 * 5 + 4);
    EXPECT_EQ(log[3], (Access{0xFFF100, ACCESS_W16, static_cast<uint16_t>(log[2].value + 0x0101 * 0x7202), 76}));
    // Four rounds of four accesses, then the return address pushed by the BSR.W and the stand-in's write.
    ASSERT_EQ(log.size(), 18u);
    EXPECT_EQ(log[16].kind, ACCESS_W32);
    EXPECT_EQ(log[16].value, 0x001018u);
    EXPECT_EQ(log[17].address, 0xFFF200u);
}

TEST_F(DiffHarnessTest, ClearReadsItsMemoryOperandFirstOnBothSides)
{
    DiffHarness h = weighted_sum_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    auto at = [](GuestBench&) {
        m68k_regs.a[0] = 0xFF2000;
        m68k_regs.a[1] = 0xFF2010;
    };
    EXPECT_TRUE(h.agrees(0x001300, at));
    const std::vector<Access>& log = h.reference_log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, ACCESS_R8);
    EXPECT_EQ(log[0].address, 0xFF2001u);
    EXPECT_EQ(log[1].kind, ACCESS_W8);
    EXPECT_EQ(log[2].kind, ACCESS_R32);
    EXPECT_EQ(log[2].address, 0xFF200Cu);
    EXPECT_EQ(log[3].kind, ACCESS_W32);
}

TEST_F(DiffHarnessTest, EachDisagreementIsReported)
{
    DiffHarness h = weighted_sum_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    struct {
        int mutation;
        const char* message;
    } cases[] = {
        {1, "access logs differ"},
        {2, "W32 $FFFEF8 = $00001016"},
        {3, "RAM $FFF102"},
    };
    for (const auto& c : cases) {
        mutation = c.mutation;
        ::testing::AssertionResult r = h.agrees(0x001000);
        EXPECT_FALSE(r) << c.mutation;
        EXPECT_NE(std::string(r.message()).find(c.message), std::string::npos) << r.message();
    }
}

TEST_F(DiffHarnessTest, ASpanThatDoesNotFitItsMarkIsNamed)
{
    // BSR.S where the marks need BSR.W: the code before `at 0x1018` ends two bytes short.
    std::string shorter = kWeightedSum;
    shorter.replace(shorter.find("bsr.w"), 5, "bsr.s");
    DiffHarness h = weighted_sum_harness(shorter.c_str());
    EXPECT_FALSE(h.ready());
    EXPECT_NE(h.error().find("at `at 0x1018`"), std::string::npos) << h.error();
    // ADD.W to abs.L where the marks need abs.W: two bytes too long.
    std::string longer = kWeightedSum;
    longer.replace(longer.find("(0xF100).w"), 10, "0xFFF100");
    DiffHarness g = weighted_sum_harness(longer.c_str());
    EXPECT_FALSE(g.ready());
    EXPECT_NE(g.error().find("at `at 0x1014`"), std::string::npos) << g.error();
}

TEST_F(DiffHarnessTest, RunawaysOnEitherSideFailWithAMessage)
{
    DiffHarness h = weighted_sum_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    h.set_budget(150000);
    ::testing::AssertionResult r = ::testing::AssertionSuccess();
    EXPECT_NONFATAL_FAILURE(r = h.agrees(0x001200), "routine $001200 ran away");
    EXPECT_NE(std::string(r.message()).find("the reference ran past its budget of 150000 cycles at $001200"),
              std::string::npos)
        << r.message();
}

} // namespace
