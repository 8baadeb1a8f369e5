/*
 * Runs the sprite builder at $003512, and its object steps one at a time, on a guest bench and
 * compares the memory and registers they leave with fixed expected values. The fixture starts each
 * test with an empty object table and a patterned sprite buffer; tests write piece lists to ROM
 * and point object records at them. Calling the builder exercises motion, animation and emission
 * together, while a direct call to a step needs A0 set to the record first. The last test compares
 * cycle counts instead of contents.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t MAPS = 0x030000;
// A marker address: one test records the calls made to it, another only checks whether the record
// still holds it.
constexpr uint32_t HANDLER = 0x040000;

// Fields stand in the order object_emit_sprites reads them. The offsets y and x are signed because
// the routine sign-extends each byte before adding the object's position.
struct Piece {
    int8_t y;
    uint8_t size, attr_high, attr_low;
    int8_t x;
};

struct Sprites : ::testing::Test {
    GuestBench bench;
    // Moves past each mapping written, so several mappings in one test do not overlap.
    uint32_t next_map = MAPS;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        // 0x1400 bytes are the 80 records of 64 bytes. Zeroed flags leave bit 0 clear, so the
        // builder skips a record until a test fills it.
        bench.ram_fill(0xFFD100, 0x1400, 0);
        // Four bytes more than the buffer's 0x400, so a write just past its end would disturb the
        // pattern.
        bench.ram_fill(0xFF0400, 0x404, 0xAA);
    }
    uint32_t mapping(uint8_t tag, const std::vector<Piece>& pieces)
    {
        // The first byte is the piece count less one, because the emit loop ends with DBF. The
        // list must not be empty: a size of 0 would wrap to 255 and ask for 256 pieces.
        std::vector<uint8_t> b = {static_cast<uint8_t>(pieces.size() - 1), tag};
        for (const Piece& p : pieces) {
            b.push_back(static_cast<uint8_t>(p.y));
            b.push_back(p.size);
            b.push_back(p.attr_high);
            b.push_back(p.attr_low);
            b.push_back(static_cast<uint8_t>(p.x));
        }
        uint32_t at = next_map;
        EXPECT_TRUE(bench.rom().bytes(at, b));
        // Rounds up to an even address: one piece takes 2 + 5 = 7 bytes and advances by 8, two
        // take 12 and advance by 12.
        next_map += static_cast<uint32_t>(b.size() + 1) & ~1u;
        return at;
    }
    static uint32_t record(int i) { return 0xFFD100 + 64u * static_cast<uint32_t>(i); }
    // Velocity and animation fields are not written, so they stay zero from SetUp and the object
    // neither moves nor changes frame.
    void object(int i, uint32_t map, uint16_t x, uint16_t y, uint8_t flags = 0x81, uint8_t attr_or = 0)
    {
        uint32_t r = record(i);
        bench.ram32(r, 0x0035D4);
        bench.ram32(r + 4, map);
        bench.ram8(r + 10, flags);
        bench.ram8(r + 11, attr_or);
        bench.ram32(r + 16, static_cast<uint32_t>(x) << 16);
        bench.ram32(r + 20, static_cast<uint32_t>(y) << 16);
    }
};

TEST_F(Sprites, NoRunningRecordLeavesOnlyTheTerminator)
{
    ASSERT_TRUE(bench.call(0x003512));
    EXPECT_EQ(bench.peek32(0xFF0400), 0u);
    EXPECT_EQ(bench.peek32(0xFF0404), 0xAAAAAAAAu);
    EXPECT_EQ(bench.peek8(0xFF0160), 0);
    EXPECT_EQ(bench.peek32(0xFF0152), 0xFF0400u);
    EXPECT_EQ(m68k_regs.a[0], 0xFFE500u);
    // DBF counts only the low word, from 79 down to -1, so the upper word from MOVEQ stays zero.
    EXPECT_EQ(m68k_regs.d[0], 0x0000FFFFu);
    EXPECT_EQ(m68k_regs.a[2], 0xFF0400u);
}

TEST_F(Sprites, PiecesInRecordOrderLinkedOneAfterAnother)
{
    uint32_t two = mapping(0x21, {{-8, 0x05, 0x80, 0x10, -8}, {8, 0x00, 0x40, 0x11, 0}});
    uint32_t one = mapping(0x22, {{0, 0x0F, 0x00, 0x12, 4}});
    uint32_t three = mapping(0x23, {{1, 1, 0x00, 1, 1}, {2, 2, 0x40, 2, 2}, {3, 3, 0x06, 3, 3}});
    object(0, two, 200, 150);
    object(3, one, 300, 160, 0x81, 0x20);
    object(79, three, 100, 140);
    bench.ram32(record(3), HANDLER);
    bench.record_calls(HANDLER);
    ASSERT_TRUE(bench.call(0x003512));
    EXPECT_EQ(bench.calls(HANDLER), 1);
    struct Entry {
        uint16_t y;
        uint8_t size;
        // For the first entry y is 150 - 8 = 142 and x is 200 - 8 = 192. The third entry's
        // attribute is 0x0012 with record 3's 0x20 ORed into the high byte, giving 0x2012.
        uint16_t attr, x;
    } want[] = {
        {142, 0x05, 0x8010, 192}, {158, 0x00, 0x4011, 200}, {160, 0x0F, 0x2012, 304},
        {141, 1, 0x0001, 101},    {142, 2, 0x4002, 102},    {143, 3, 0x0603, 103},
    };
    for (uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        uint32_t e = 0xFF0400 + 8 * k;
        EXPECT_EQ(bench.peek16(e), want[k].y);
        EXPECT_EQ(bench.peek8(e + 2), want[k].size);
        // The link is the running count after this piece, so entry k names entry k + 1; the sixth
        // names the terminator.
        EXPECT_EQ(bench.peek8(e + 3), k + 1);
        EXPECT_EQ(bench.peek16(e + 4), want[k].attr);
        EXPECT_EQ(bench.peek16(e + 6), want[k].x);
    }
    EXPECT_EQ(bench.peek32(0xFF0430), 0u);
    EXPECT_EQ(bench.peek32(0xFF0434), 0xAAAAAAAAu);
    EXPECT_EQ(bench.peek8(0xFF0160), 6);
    EXPECT_EQ(bench.peek32(0xFF0152), 0xFF0430u);
    EXPECT_EQ(bench.peek8(record(0) + 8), 0x21);
    EXPECT_EQ(bench.peek8(record(79) + 8), 0x23);
}

TEST_F(Sprites, HorizontalPositionIsNineBitsAndNeverZero)
{
    struct Case {
        uint16_t pos;
        int8_t offset;
        uint16_t x;
    } cases[] = {{10, -10, 1}, {500, 12, 1}, {500, 13, 1}, {500, 11, 511}, {128, 0, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos + c.offset);
        uint32_t map = mapping(0, {{0, 0, 0, 0, c.offset}});
        object(0, map, c.pos, 200);
        // The builder normally sets the write pointer; calling the emit step alone requires it
        // here.
        bench.ram32(0xFF0152, 0xFF0400);
        m68k_regs.a[0] = record(0);
        ASSERT_TRUE(bench.call(0x0035D6));
        EXPECT_EQ(bench.peek16(0xFF0406), c.x);
        EXPECT_EQ(m68k_regs.a[2], 0xFF0408u);
    }
}

TEST_F(Sprites, AnimationStepsThroughTheFrameTable)
{
    std::vector<uint32_t> frames;
    for (uint32_t i = 0; i < 18; ++i)
        frames.push_back(0x050000 + 0x10 * i);
    ASSERT_TRUE(bench.rom().longs(0x060000, frames));
    struct Case {
        uint8_t reload, frames, count;
        std::vector<uint8_t> indices;
        bool keeps_mapping;
    } cases[] = {
        {1, 18, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 1}, false},
        {3, 2, 2, {0, 1, 1, 1, 0, 0, 0, 1}, false},
        {1, 0, 1, {0, 0, 0}, false},
        {0, 18, 1, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reload));
        uint32_t r = record(5);
        bench.ram32(r + 4, 0x0ABCDE);
        bench.ram8(r + 12, c.count);
        bench.ram8(r + 13, c.reload);
        bench.ram8(r + 14, 0);
        bench.ram8(r + 15, c.frames);
        bench.ram32(r + 48, 0x060000);
        std::vector<uint8_t> seen;
        for (size_t i = 0; i < c.indices.size(); ++i) {
            m68k_regs.a[0] = r;
            ASSERT_TRUE(bench.call(0x003644));
            seen.push_back(bench.peek8(r + 14));
        }
        EXPECT_EQ(seen, c.indices);
        EXPECT_EQ(bench.peek32(r + 4), c.keeps_mapping ? 0x0ABCDEu : frames[c.indices.back()]);
    }
}

TEST_F(Sprites, MotionEntersParksAndClears)
{
    bench.record_calls(0x00368E);
    struct Case {
        uint8_t flags;
        uint32_t x, y, vx, vy;
        uint8_t flags_after;
        uint32_t x_after, y_after;
        int clears;
    } cases[] = {
        {0x01, 0x02400000, 0x00100000, 0xFFFF8000, 0, 0x81, 0x023F8000, 0x00100000, 0},          // enters
        {0x01, 0x02400000, 0x00100000, 0x00010000, 0, 0x01, 0x02410000, 0x00100000, 0},          // stays out
        {0x81, 0x01000000, 0x00100000, 0x00000000, 0xFFE01234, 0x01, 0x00010000, 0x00011234, 0}, // parks
        {0x83, 0x01000000, 0x00100000, 0x00000000, 0xFFE00000, 0x83, 0x01000000, 0xFFF00000, 1}, // clears
        {0x80, 0x01000000, 0x00100000, 0x00010000, 0, 0x80, 0x01000000, 0x00100000, 0},          // stopped
    };
    int clears = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        uint32_t r = record(2);
        bench.ram32(r, HANDLER);
        bench.ram8(r + 10, c.flags);
        bench.ram32(r + 16, c.x);
        bench.ram32(r + 20, c.y);
        bench.ram32(r + 24, c.vx);
        bench.ram32(r + 28, c.vy);
        m68k_regs.a[0] = r;
        ASSERT_TRUE(bench.call(0x00355E));
        // The call count accumulates over the cases, so the expectation is a running total.
        clears += c.clears;
        EXPECT_EQ(bench.calls(0x00368E), clears);
        EXPECT_EQ(bench.peek8(r + 10), c.flags_after);
        EXPECT_EQ(bench.peek32(r + 16), c.x_after);
        EXPECT_EQ(bench.peek32(r + 20), c.y_after);
        EXPECT_EQ(bench.peek32(r + 24), c.vx) << "velocity kept";
        EXPECT_EQ(bench.peek32(r), c.flags == 0x81 ? 0x0035D4u : HANDLER);
    }
}

TEST_F(Sprites, AFullBufferKeepsItsTerminatorInside)
{
    uint32_t map = mapping(0, {{0, 0, 0, 1, 0}, {0, 0, 0, 2, 0}});
    // 160 pieces are offered for 127 usable entries, so the 64th object gets only its first piece
    // in.
    for (int i = 0; i < 80; ++i)
        object(i, map, 200, 200);
    ASSERT_TRUE(bench.call(0x003512));
    EXPECT_EQ(bench.peek8(0xFF0160), 127);
    EXPECT_EQ(bench.peek32(0xFF0152), 0xFF07F8u);
    EXPECT_EQ(bench.peek8(0xFF07F3), 127);
    EXPECT_EQ(bench.peek32(0xFF07F8), 0u);
    EXPECT_EQ(bench.peek32(0xFF0800), 0xAAAAAAAAu) << "nothing past the buffer";
}

// One more piece costs the piece's instructions and nothing else: the port's bound on a full
// buffer takes no guest time. MOVE.B (A1)+,D0; EXT.W; ADD.W; MOVE.W D0,(A2)+; MOVE.B (A1)+,(A2)+;
// ADDQ.B #1,abs.L; MOVE.B abs.L,(A2)+; MOVE.B (A1)+,D0; OR.B d16(A0),D0; MOVE.B D0,(A2)+;
// MOVE.B (A1)+,(A2)+; MOVE.B (A1)+,D0; EXT.W; ADD.W; ANDI.W; Bcc; MOVE.W D0,(A2)+; DBF.
TEST_F(Sprites, EachPieceCostsItsInstructionsOnly)
{
    // The Bcc counts 10 as a taken branch, since x is 200 and not zero. The final DBF that falls
    // through occurs in both runs and cancels in the difference.
    constexpr uint32_t PIECE = 8 + 4 + 4 + 8 + 12 + 20 + 20 + 8 + 12 + 8 + 12 + 8 + 4 + 4 + 8 + 10 + 8 + 10;
    uint32_t spent[2];
    for (int n = 1; n <= 2; ++n) {
        std::vector<Piece> pieces(static_cast<size_t>(n), Piece{0, 0, 0, 1, 0});
        object(0, mapping(0, pieces), 200, 200);
        uint32_t before = run_cycles;
        ASSERT_TRUE(bench.call(0x003512));
        spent[n - 1] = run_cycles - before;
        EXPECT_EQ(bench.peek8(0xFF0160), n);
    }
    EXPECT_EQ(spent[1] - spent[0], PIECE);
}

} // namespace
