// The frame step with objects whose handlers move and die, the sprite list it builds, and the
// object pool with its free list, shifts and effect objects.
#include "game/map_view/map_view_test_support.h"
#include "runtime/interp/interp.h"

namespace {

using namespace map_view_test;

constexpr uint32_t HANDLER_A = 0x030100, HANDLER_B = 0x030200, HANDLER_D = 0x030300;

// Records are 64 bytes apart. The display lists in SetUp rely on this: record 8 lies 512 bytes
// past record 0, so $FFD100 leads to $FFD300.
uint32_t record(int n) { return OBJECT_RECORDS + 64 * static_cast<uint32_t>(n); }

// A bench with ten records reachable through the map list and a tiny sprite set, so that each
// sprite entry can be worked out by hand from the object's position, attribute and pieces.
struct FrameStep : MapBench {
    // Handlers run since the last clear, in record order. A adds 1 to its name when A0 points at
    // record 0, then overwrites D0, which shows that the step keeps its loop counter on the stack
    // across a handler.
    std::vector<std::string> calls;
    int b_runs = 0;
    void SetUp() override
    {
        MapBench::SetUp();
        // stand-in: the V-blank wait is a frame, counted
        bench.record_calls(0x005AC6);
        // The map list: records 0-7, then 8, then 9.
        ASSERT_TRUE(bench.rom().words(SPRITE_ORDER_MAP, {0xFF, 0xD100, 7, 0xFF, 0xD300, 0, 0xFF, 0xD340, 0}));
        // Each list is three groups of a long address and a word holding the record count less
        // one. The two battle lists differ in their first group alone, record 0 against record 1,
        // so the first sprite's x tells which was taken.
        ASSERT_TRUE(bench.rom().words(SPRITE_ORDER_BATTLE, {0xFF, 0xD100, 0, 0xFF, 0xD300, 0, 0xFF, 0xD340, 0}));
        ASSERT_TRUE(bench.rom().words(SPRITE_ORDER_BATTLE_ALT, {0xFF, 0xD140, 0, 0xFF, 0xD300, 0, 0xFF, 0xD340, 0}));
        // Set 0: frame 0 = two pieces; set 1 through a frame table: frame 1 = piece 3.
        ASSERT_TRUE(bench.rom().words(SPRITE_SETS, {0x0000, 0x8004}));
        // Set 1 is $8004: bit 15 sends the lookup through the frame tables at offset 4 + 2 x
        // frame. Frame 1 reads the word at 6, which is 3, and piece 3 starts at byte 3 x 5 = 15.
        ASSERT_TRUE(bench.rom().words(SPRITE_FRAME_TABLES + 4, {0x0009, 0x0003}));
        // A piece is five bytes: y offset, size, two attribute bytes, x offset. Bit 4 of the size
        // byte says another piece follows, so $15 is size 5 with a successor and $00 ends the
        // frame.
        ASSERT_TRUE(bench.rom().bytes(SPRITE_PIECES, {0x00, 0x15, 0x01, 0x00, 0x08, 0x10, 0x00, 0x01, 0x01, 0x00}));
        ASSERT_TRUE(bench.rom().bytes(SPRITE_PIECES + 15, {0xF8, 0x05, 0x02, 0x00, 0xF0}));
        // stand-ins: the object handlers are the case's own
        bench.stand_in(HANDLER_A, [this] { calls.push_back("A" + std::to_string((m68k_regs.a[0] & 0xFFFFFF) == record(0))); m68k_regs.d[0] = 0xDEAD; });
        bench.stand_in(HANDLER_B, [this] {
            calls.push_back("B");
            // Clearing the flags inside the handler must take effect in the same step: the sprite
            // pass comes later and skips a record whose bit 0 is clear.
            if (++b_runs == 2)
                bench.ram8(m68k_regs.a[0] + O_FLAGS, 0); // dies
        });
        bench.stand_in(HANDLER_D, [this] { calls.push_back("D"); });
        // The link counter is raised before it is stored, so the first entry gets link 11.
        bench.ram8(SPRITE_COUNT_START, 10);
    }
    // Flag bits used here: 0 live, 1 moves by its velocity, 2 runs its handler, 3 held on the
    // screen rather than the map. The handler needs both 0 and 2, so $01 and $09 are drawn without
    // a call.
    void object(int n, uint32_t handler, uint8_t flags, uint16_t x, uint16_t y, uint8_t reload = 0, uint16_t attr = 0x2000,
                uint16_t frame = 0, uint16_t set = 0)
    {
        uint32_t r = record(n);
        bench.ram32(r + O_HANDLER, handler);
        bench.ram16(r + O_FRAME, frame);
        bench.ram16(r + O_SET, set);
        bench.ram8(r + O_FLAGS, flags);
        bench.ram16(r + O_ATTR, attr);
        // A zero count makes the handler due in the very next step; the reload value only matters
        // from then on.
        bench.ram8(r + O_COUNT, 0);
        bench.ram8(r + O_RELOAD, reload);
        bench.ram16(r + O_X, x);
        bench.ram16(r + O_Y, y);
    }
    // One 8-byte sprite entry as the step writes it, with y first and x last.
    struct Entry { uint16_t y; uint8_t size, link; uint16_t attr, x; };
    Entry entry(int i) const
    {
        uint32_t a = SPRITE_BUFFER + 8 * static_cast<uint32_t>(i);
        return {bench.peek16(a), bench.peek8(a + 2), bench.peek8(a + 3), bench.peek16(a + 4), bench.peek16(a + 6)};
    }
};

TEST_F(FrameStep, HandlersMoveAndDieAndTheSpriteListFollows)
{
    object(0, HANDLER_A, 0x07, 200, 150);               // moves 8 px a frame
    // Positions and velocities are longs with the pixel in the high word, hence the shift by 16.
    bench.ram32(record(0) + O_VX, 8u << 16);
    object(1, HANDLER_B, 0x05, 300, 200);               // dies in its second run
    object(2, HANDLER_D, 0x01, 250, 250);               // drawn, handler never runs
    object(3, HANDLER_D, 0x05, 160, 160, 3, 0x4000, 0xFFFF); // every third frame, draws nothing
    // With count 2 and reload 3, the count drops to 1 in frame 1, reaches 0 and runs the handler
    // in frame 2, then reloads and drops to 2 in frame 3.
    bench.ram8(record(3) + O_COUNT, 2);
    for (int frame = 1; frame <= 3; ++frame) {
        calls.clear();
        // Marker values in D0 and A6, both of which must survive the step although D0 serves as
        // its loop counter.
        m68k_regs.d[0] = 0x11111111;
        m68k_regs.a[6] = 0x22222222;
        ASSERT_TRUE(bench.call_keeping(0x01405A, {"", "", {}})) << "all registers kept";
        EXPECT_EQ(bench.calls(0x005AC6), frame) << "one V-blank wait a step";
        EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
        std::vector<std::string> want = {"A1", "B"};
        if (frame == 2)
            want = {"A1", "B", "D"};
        if (frame == 3)
            want = {"A1"};
        EXPECT_EQ(calls, want) << "frame " << frame;
        EXPECT_EQ(bench.peek16(record(0) + O_X), 200 + 8 * frame);
    }
    // After frame 3: record 0 (two pieces), record 2 (two pieces); record 1 is dead.
    const Entry e0 = entry(0), e1 = entry(1), e2 = entry(2), e3 = entry(3);
    // The offsets are added to the moved position: x is 200 + 3 x 8 = 224, plus 8 for the first
    // piece, and attribute $2000 gains the piece's $0100.
    EXPECT_EQ(e0.y, 150);
    EXPECT_EQ(e0.size, 5);
    EXPECT_EQ(e0.link, 11);
    EXPECT_EQ(e0.attr, 0x2100);
    EXPECT_EQ(e0.x, 224 + 8);
    EXPECT_EQ(e1.y, 166);
    EXPECT_EQ(e1.size, 0);
    EXPECT_EQ(e1.link, 12);
    EXPECT_EQ(e1.attr, 0x2101);
    EXPECT_EQ(e1.x, 224);
    EXPECT_EQ(e2.x, 258);
    EXPECT_EQ(e2.link, 13);
    EXPECT_EQ(e3.link, 14);
    // Record 3 has frame $FFFF and adds nothing, so four entries of 8 bytes are filled and the
    // terminator lands at offset 32.
    EXPECT_EQ(bench.peek32(SPRITE_BUFFER + 32), 0u) << "the entry after the last cleared";
    EXPECT_EQ(bench.peek32(SPRITE_POINTER), SPRITE_BUFFER + 32);
}

TEST_F(FrameStep, WindowReleasesMapObjectsAndHeldObjectsFlip)
{
    // An empty free list, so the only record that can appear at its head is the one released by
    // the sprite pass.
    bench.ram32(FREE_OBJECTS, 0);
    object(0, 0, 0x01, 418, 150);             // map object past the window: released
    object(1, 0, 0x01, 417, 150);             // drawn
    // The first piece gives 512 + 8 = 520, which the 9-bit mask turns into 8. The second gives
    // 512, masked to 0 and replaced by 1.
    object(2, 0, 0x09, 512, 200);             // held: x lands on 0 and is written as 1
    object(3, 0, 0x09, 300, 200, 0, 0x1800, 1, 1); // held, both flips, piece 3 (dy -8, dx -16, size 5)
    object(4, 0, 0x09, 300, 100);             // held, above the map view's rows: skipped
    ASSERT_TRUE(bench.call(0x01405A));
    EXPECT_EQ(bench.peek8(record(0) + O_FLAGS), 0);
    EXPECT_EQ(bench.peek32(FREE_OBJECTS), record(0));
    // Record 0 leaves no entry behind, so record 1 fills entries 0 and 1, record 2 entries 2 and
    // 3, and record 3 entry 4.
    EXPECT_EQ(entry(0).x, 417 + 8);
    EXPECT_EQ(entry(2).x, 8);
    EXPECT_EQ(entry(3).x, 1);
    // Piece 3 flipped: dy = 8 - 8 x 2 = -8, dx = 16 - 8 x 2 = 0.
    EXPECT_EQ(entry(4).y, 200 - 8);
    EXPECT_EQ(entry(4).x, 300);
    EXPECT_EQ(entry(4).attr, 0x1800 + 0x0200);
    // Five entries in all: the skipped record 4 moved the pointer no further.
    EXPECT_EQ(bench.peek32(SPRITE_POINTER), SPRITE_BUFFER + 40);
}

// The alternative list is taken in one case of four: the current type has flag bit 1 clear and the
// other type has it set.
TEST_F(FrameStep, BattleListChoice)
{
    UnitType plain, flagged;
    flagged.flags25 = 0x02;
    ASSERT_TRUE(bench.rom().unit_type(0, plain));
    ASSERT_TRUE(bench.rom().unit_type(1, flagged));
    // Both objects are held and the mode is not zero, so the check on rows is passed over and only
    // the x limits apply.
    object(0, 0, 0x09, 200, 150);
    object(1, 0, 0x09, 300, 150);
    bench.ram8(VBLANK_MODE, 4);
    struct Case { int hand, other; uint16_t first_x; };
    // 308 is record 1 at 300 plus the first piece's 8, from the alternative list; 208 is record 0
    // from the usual one.
    const Case cases[] = {{0, 1, 308}, {0, 0, 208}, {1, 1, 208}, {1, 0, 208}};
    for (const Case& c : cases) {
        bench.ram32(CURRENT_UNIT_TYPE, unit_type::TABLE + 34u * static_cast<uint32_t>(c.hand));
        bench.ram32(OTHER_TYPE, unit_type::TABLE + 34u * static_cast<uint32_t>(c.other));
        ASSERT_TRUE(bench.call(0x01405A));
        EXPECT_EQ(entry(0).x, c.first_x) << c.hand << "/" << c.other;
    }
}

// A nonzero answer from the hook ends the routine at its entry.
int refuse_frame_step(uint32_t pc) { return pc == 0x01405A ? 1 : 0; }

TEST_F(FrameStep, PortHookEndsTheStep)
{
    object(0, HANDLER_A, 0x05, 200, 150);
    bench.ram8(DISPLAY_READY, 7);
    static const uint32_t pcs[] = {0x01405A};
    interp_set_hooks(pcs, 1, refuse_frame_step);
    bool ok = bench.call(0x01405A);
    // The hook is removed before the first assertion, since a failed ASSERT returns at once and
    // would leave it in place for later tests.
    interp_set_hooks(nullptr, 0, nullptr);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(bench.calls(0x005AC6), 0);
    // The display-ready flag is the first thing the step clears, so an untouched 7 shows that
    // nothing of the body ran.
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 7);
}

TEST_F(FrameStep, SpriteListStaysWithinTheBuffer)
{
    // 60 pieces a frame, each followed by another but the last.
    std::vector<uint8_t> pieces;
    for (int i = 0; i < 60; ++i)
        for (uint8_t b : {uint8_t(0), uint8_t(i < 59 ? 0x10 : 0x00), uint8_t(0), uint8_t(i), uint8_t(0)})
            pieces.push_back(b);
    ASSERT_TRUE(bench.rom().bytes(SPRITE_PIECES + 0x100, pieces));
    // Set 2 has bit 15 clear, so its word is a direct byte offset into the pieces.
    ASSERT_TRUE(bench.rom().be16(SPRITE_SETS + 4, 0x0100));
    for (int n = 0; n < 3; ++n)
        object(n, 0, 0x09, 200, 150, 0, 0, 0, 2);
    // A marker just past the buffer. It catches an extra piece as well as the terminator, which
    // must be left out when the buffer is full.
    bench.ram32(SPRITE_BUFFER_END, 0x5A5A5A5A);
    ASSERT_TRUE(bench.call(0x01405A));
    EXPECT_EQ(bench.peek32(SPRITE_POINTER), SPRITE_BUFFER_END);
    EXPECT_EQ(bench.peek32(SPRITE_BUFFER_END), 0x5A5A5A5Au) << "nothing written past the 128 entries";
    // Two objects fill entries 0 to 119, so the third starts at 120 and entry 127 holds its piece
    // 7, whose low attribute byte is its index.
    EXPECT_EQ(entry(127).attr, 7) << "entry 127 is the 8th piece of the third object";
}

struct Pool : MapBench {};

TEST_F(Pool, InitUpperChainsFiftyRecords)
{
    // Records 0 and 59 lie outside the range the first routine chains and must keep their flags;
    // record 10 lies inside and must lose them.
    bench.ram8(record(0) + O_FLAGS, 0x81);
    bench.ram8(record(59) + O_FLAGS, 0x81);
    bench.ram8(record(10) + O_FLAGS, 0x81);
    ASSERT_TRUE(bench.call_keeping(0x01440C, {"d7/a5-a6", "", {}}));
    uint32_t r = bench.peek32(FREE_OBJECTS);
    int n = 0;
    uint32_t last = 0;
    // The limit of 100 ends the walk if the chain ever loops back on itself.
    while (r != 0 && n < 100) {
        EXPECT_EQ(r, record(5 + n));
        EXPECT_EQ(bench.peek8(r + O_FLAGS), 0);
        last = r;
        r = bench.peek32(r + O_LINK);
        ++n;
    }
    EXPECT_EQ(n, 50);
    EXPECT_EQ(last, record(54));
    EXPECT_EQ(bench.peek8(record(0) + O_FLAGS), 0x81);
    EXPECT_EQ(bench.peek8(record(59) + O_FLAGS), 0x81);
    // The second routine chains all 60 records, so the two left alone before are now cleared and
    // linked in, with a zero link after record 59.
    ASSERT_TRUE(bench.call_keeping(0x0143E6, {"d7/a5-a6", "", {}}));
    EXPECT_EQ(bench.peek32(FREE_OBJECTS), record(0));
    EXPECT_EQ(bench.peek32(record(59) + O_LINK), 0u);
    EXPECT_EQ(bench.peek8(record(59) + O_FLAGS), 0);
    EXPECT_EQ(m68k_regs.a[6], 0xFFE000u);
    EXPECT_EQ(m68k_regs.a[5], record(59));
}

TEST_F(Pool, ReleasePutsTheRecordAtTheHead)
{
    ASSERT_TRUE(bench.call(0x01440C));
    bench.ram8(record(30) + O_FLAGS, 0x81);
    m68k_regs.a[0] = record(30);
    ASSERT_TRUE(bench.call_keeping(0x014444, {"", "", {}}));
    EXPECT_EQ(bench.peek32(FREE_OBJECTS), record(30));
    EXPECT_EQ(bench.peek32(record(30) + O_LINK), record(5));
    EXPECT_EQ(bench.peek8(record(30) + O_FLAGS), 0);
}

TEST_F(Pool, ShiftMovesEveryRecordInSixteenBits)
{
    for (int n = 0; n < 60; ++n) {
        bench.ram16(record(n) + O_X, static_cast<uint16_t>(100 + n));
        bench.ram16(record(n) + O_Y, 8);
        bench.ram16(record(n) + O_X2, 50);
        bench.ram16(record(n) + O_Y2, 0);
    }
    // Only the low words count: the high half of D1 is filled to show that it is ignored. Y goes
    // from 8 to -8, which is $FFF8, without clamping.
    m68k_regs.d[1] = 0xFFFF0018; // +24
    m68k_regs.d[2] = 0x0000FFF0; // -16
    ASSERT_TRUE(bench.call_keeping(0x0143BC, {"", "", {}}));
    for (int n = 0; n < 60; ++n) {
        EXPECT_EQ(bench.peek16(record(n) + O_X), 124 + n);
        EXPECT_EQ(bench.peek16(record(n) + O_Y), 0xFFF8);
        EXPECT_EQ(bench.peek16(record(n) + O_X2), 74);
        EXPECT_EQ(bench.peek16(record(n) + O_Y2), 0xFFF0);
    }
}

// Effect objects are records of the same layout whose link field holds the target's address, or
// zero for none.
struct Effects : MapBench {
    uint32_t effect(int n) const { return EFFECT_OBJECTS + 64 * static_cast<uint32_t>(n); }
    void start(int n, uint8_t state, uint32_t target, uint8_t timer, uint16_t x = 0, uint16_t y = 0)
    {
        uint32_t r = effect(n);
        bench.ram32(r, 0x00AAAAAA);
        // Flags 13 are bits 0, 2 and 3: live, with a handler, held on the screen.
        bench.ram8(r + O_FLAGS, 13);
        bench.ram8(r + O_STATE, state);
        bench.ram32(r + O_LINK, target);
        bench.ram8(r + O_TIMER, timer);
        bench.ram16(r + O_X, x);
        bench.ram16(r + O_Y, y);
    }
};

TEST_F(Effects, HitsFinishesAndVanishing)
{
    const uint32_t target = record(2), link = 0xFF000000 | target; // the tick tests the link's top byte
    bench.ram32(target, 0x00BBBBBB);
    bench.ram8(target + O_STATE, 1);
    bench.ram16(target + O_X, 200);
    bench.ram16(target + O_Y, 150);
    // The table holds a pair of longs per target state: the target's new handler, then the
    // effect's. The target is in state 1, so a hit reads the second pair, whose zero leaves the
    // target alone.
    ASSERT_TRUE(bench.rom().longs(EFFECT_HITS, {0x00111111, 0x00222222, 0x00000000, 0x00333333}));
    struct Case { const char* what; uint8_t state; uint32_t target; uint8_t timer; uint16_t x, y; uint32_t handler; uint8_t state_after, flags_after; uint32_t target_handler; };
    // The first three rows fix the edges of the reach: x from 12 left of the target up to but not
    // including 12 right of it, and y no more than 16 above. The timer rows place the effect at
    // 0,0, far from the target, so that running out alone decides the outcome.
    const Case cases[] = {
        {"in reach: hit", 0, link, 5, 188, 134, 0x00333333, 0xFF, 13, 0x00BBBBBB},
        {"x at target + 12: no hit", 0, link, 5, 212, 150, 0x00AAAAAA, 0, 13, 0x00BBBBBB},
        {"more than 16 above: no hit", 0, link, 5, 200, 133, 0x00AAAAAA, 0, 13, 0x00BBBBBB},
        {"state 1 flies on", 1, link, 5, 200, 150, 0x00AAAAAA, 1, 13, 0x00BBBBBB},
        {"timer out, state 1: finish at target", 1, link, 1, 0, 0, 0x016826, 0xFF, 13, 0x00BBBBBB},
        {"timer out, target: hit", 0, link, 1, 0, 0, 0x00333333, 0xFF, 13, 0x00BBBBBB},
        {"timer out, state 2: finish", 2, 0, 1, 0, 0, 0x016ADC, 0xFF, 13, 0x00BBBBBB},
        {"timer out, state 0: vanishes", 0, 0, 1, 0, 0, 0x00AAAAAA, 0xFF, 0, 0x00BBBBBB},
        {"timer 0 wraps to 255", 0, 0, 0, 0, 0, 0x00AAAAAA, 0, 13, 0x00BBBBBB},
    };
    for (const Case& c : cases) {
        start(0, c.state, c.target, c.timer, c.x, c.y);
        ASSERT_TRUE(bench.call_keeping(0x0142EA, {"a5", "", {}})) << c.what;
        EXPECT_EQ(bench.peek32(effect(0)), c.handler) << c.what;
        EXPECT_EQ(bench.peek8(effect(0) + O_STATE), c.state_after) << c.what;
        EXPECT_EQ(bench.peek8(effect(0) + O_FLAGS), c.flags_after) << c.what;
        EXPECT_EQ(bench.peek32(target), c.target_handler) << c.what << ": a zero first long keeps the target's handler";
    }
    // Left by the last case, where the timer started at 0: the count goes down before it is
    // tested, so 0 becomes 255 and does not expire.
    EXPECT_EQ(bench.peek8(effect(0) + O_TIMER), 255);
    // A struck record of state 0 takes the table's first long.
    bench.ram8(target + O_STATE, 0);
    start(0, 0, link, 1);
    ASSERT_TRUE(bench.call(0x0142EA));
    EXPECT_EQ(bench.peek32(target), 0x00111111u);
    EXPECT_EQ(bench.peek32(effect(0)), 0x00222222u);
}

} // namespace
