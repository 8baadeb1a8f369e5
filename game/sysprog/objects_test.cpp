// The object pass, the motion step and the sprite builder: the Y limit, the X window, mirroring,
// links, the 80-entry buffer, and the clearing of records.
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/layout.h"
#include "game/sysprog/sysprog_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

constexpr uint32_t OBJECTS = 0xFFB000;
constexpr uint32_t BUFFER = 0xFF0400;
constexpr uint32_t MAPS = 0x0F0000;

struct Piece {
    int8_t y;
    uint8_t size, attr, tile;
    int8_t x, x_mirrored;
};

// A mapping at `at`: pieces - 1, the tag byte, then the pieces.
void mapping(GuestBench& b, uint32_t at, uint8_t tag, const std::vector<Piece>& pieces)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(pieces.size() - 1), tag};
    for (const Piece& p : pieces)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(p.y), p.size, p.attr, p.tile, static_cast<uint8_t>(p.x),
                                   static_cast<uint8_t>(p.x_mirrored)});
    ASSERT_TRUE(b.rom().bytes(at, bytes));
}

// Record n: handler word, flags, mapping, attribute bits, position, velocity.
void object(GuestBench& b, int n, uint16_t handler, uint8_t flags, uint32_t map, uint16_t x, uint16_t y,
            uint8_t attr = 0, uint32_t vx = 0, uint32_t vy = 0)
{
    uint32_t o = OBJECTS + 64 * static_cast<uint32_t>(n);
    b.ram16(o, handler);
    b.ram8(o + 2, flags);
    b.ram32(o + 12, map);
    b.ram8(o + 19, attr);
    b.ram32(o + 32, static_cast<uint32_t>(x) << 16);
    b.ram32(o + 36, static_cast<uint32_t>(y) << 16);
    b.ram32(o + 40, vx);
    b.ram32(o + 44, vy);
}

struct Entry {
    uint16_t y;
    uint8_t size, link;
    uint16_t tile;
    uint16_t x;
    bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "{y " << e.y << " size " << int(e.size) << " link " << int(e.link) << " tile $" << std::hex << e.tile
        << std::dec << " x " << e.x << "}";
}
Entry entry(const GuestBench& b, int i)
{
    uint32_t e = BUFFER + 8 * static_cast<uint32_t>(i);
    return {b.peek16(e), b.peek8(e + 2), b.peek8(e + 3), b.peek16(e + 4), b.peek16(e + 6)};
}

struct Objects : ::testing::Test {
    GuestBench bench;
    void SetUp() override { ASSERT_TRUE(bench.use(sysprog_test::routines())); }
};

// No drawable object: entry 0 becomes the empty long; a held-still object keeps its place
// though its handler runs; a moving one moves by its velocity.
TEST_F(Objects, NothingBuiltClearsEntryZeroAndMotion)
{
    mapping(bench, MAPS, 0, {{0, 5, 0, 1, 0, 0}});
    bench.ram32(BUFFER, 0x12345678);
    object(bench, 0, 0x0004, 0x01, MAPS, 200, 200, 0, 0x18000, 0x10000); // handler 4, held still
    object(bench, 1, 0x0008, 0x00, MAPS, 200, 200, 0, 0x18000, 0xFFFF0000);
    bench.record_calls(0x0FB8DA);
    bench.record_calls(0x0FBD02);
    ASSERT_TRUE(bench.call(0x0FA6D2));
    EXPECT_EQ(bench.calls(0x0FB8DA), 1);
    EXPECT_EQ(bench.calls(0x0FBD02), 1);
    EXPECT_EQ(bench.peek32(BUFFER), 0u);
    EXPECT_EQ(bench.peek32(OBJECTS + 32), 200u << 16) << "held still";
    EXPECT_EQ(bench.peek32(OBJECTS + 64 + 32), (200u << 16) + 0x18000);
    EXPECT_EQ(bench.peek32(OBJECTS + 64 + 36), 199u << 16);
    EXPECT_EQ(bench.peek32(0xFFC414), BUFFER);
    EXPECT_EQ(bench.peek16(0xFFC418), 1);
}

// Y above $0180 (any negative Y too) builds nothing; $0180 builds. X 64 and 448 are dropped,
// 65 and 447 kept.
TEST_F(Objects, TheYLimitAndTheXWindow)
{
    struct Case {
        uint16_t x, y;
        int8_t dx;
        bool built;
    };
    const Case cases[] = {
        {200, 0x0181, 0, false}, {200, 0xFFFF, 0, false}, {200, 0x0180, 0, true}, {100, 200, -36, false},
        {100, 200, -35, true},   {400, 200, 47, true},    {400, 200, 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << int(c.dx));
        GuestBench b;
        ASSERT_TRUE(b.use(sysprog_test::routines()));
        mapping(b, MAPS, 7, {{-8, 5, 0x20, 0x11, c.dx, 0}});
        object(b, 0, 0x8000, 0, MAPS, c.x, c.y, 0x40);
        b.ram32(BUFFER, 0x12345678);
        ASSERT_TRUE(b.call(0x0FA6D2));
        if (c.built)
            EXPECT_EQ(entry(b, 0), (Entry{static_cast<uint16_t>(c.y - 8), 5, 0, 0x6011, static_cast<uint16_t>(c.x + c.dx)}));
        else
            EXPECT_EQ(b.peek32(BUFFER), 0u);
        EXPECT_EQ(b.peek8(OBJECTS + 4), 7);
    }
}

// Entries link to the next index and the last to 0; a dropped piece's entry is reused;
// mirroring takes the sixth byte and toggles the flip bit; a hidden record builds nothing.
TEST_F(Objects, LinksDropsMirroringAndHiding)
{
    mapping(bench, MAPS, 2, {{0, 1, 0x00, 0x01, 10, -10}, {0, 1, 0x08, 0x02, 127, 127}, {0, 1, 0x08, 0x03, 20, -20}});
    object(bench, 0, 0x8000, 0x00, MAPS, 400, 200);
    object(bench, 1, 0x8000, 0x02, MAPS, 300, 200);       // hidden
    object(bench, 2, 0x8000, 0x80, MAPS, 300, 220, 0x20); // mirrored
    ASSERT_TRUE(bench.call(0x0FA6D2));
    // Object 0: X 410 and 420 (the 527 piece is dropped, its entry reused); object 2: the
    // mirrored offsets, flip bits toggled.
    EXPECT_EQ(entry(bench, 0), (Entry{200, 1, 1, 0x0001, 410}));
    EXPECT_EQ(entry(bench, 1), (Entry{200, 1, 2, 0x0803, 420}));
    EXPECT_EQ(entry(bench, 2), (Entry{220, 1, 3, 0x2801, 290}));
    EXPECT_EQ(entry(bench, 3), (Entry{220, 1, 4, 0x2002, 427}));
    EXPECT_EQ(entry(bench, 4), (Entry{220, 1, 0, 0x2003, 280}));
    EXPECT_EQ(bench.peek8(OBJECTS + 128 + 4), 3) << "the tag plus 1 when mirrored";
    EXPECT_EQ(bench.peek16(0xFFC418), 6);
    EXPECT_EQ(bench.peek32(0xFFC414), BUFFER + 5 * 8);
}

// The buffer holds 80 entries: 81 visible pieces give 80, the last linked 0, and nothing is
// written past $FF067F.
TEST_F(Objects, EightyOnePiecesGiveEightyEntries)
{
    std::vector<Piece> pieces(81, Piece{0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 81; ++i)
        pieces[static_cast<size_t>(i)] = {0, 0, 0, static_cast<uint8_t>(i), 0, 0};
    mapping(bench, MAPS, 0, pieces);
    object(bench, 0, 0x8000, 0, MAPS, 200, 200);
    bench.ram_fill(0xFF0680, 16, 0xEE);
    ASSERT_TRUE(bench.call(0x0FA6D2));
    for (int i = 0; i < 79; ++i)
        ASSERT_EQ(entry(bench, i).link, i + 1) << i;
    EXPECT_EQ(entry(bench, 79), (Entry{200, 0, 0, 79, 200}));
    for (uint32_t a = 0xFF0680; a < 0xFF0690; ++a)
        EXPECT_EQ(bench.peek8(a), 0xEE) << std::hex << a;
    EXPECT_EQ(bench.peek32(0xFFC414), 0xFF0680u);
}

// Exit contracts: the builder changes D0-D4, A1 and moves A2 and D6; the motion step D2, D3;
// the clearing of all records keeps D5 and A0.
TEST_F(Objects, ExitContracts)
{
    mapping(bench, MAPS, 0, {{0, 1, 0, 1, 0, 0}});
    object(bench, 0, 0x8000, 0, MAPS, 200, 200);
    m68k_regs.a[0] = OBJECTS;
    m68k_regs.a[2] = BUFFER;
    m68k_regs.d[6] = 1;
    EXPECT_TRUE(bench.call_keeping(0x0FA65A, {"d0-d4/d6/a1-a2", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.a[2], BUFFER + 8);
    EXPECT_EQ(m68k_regs.d[6] & 0xFF, 2u);
    EXPECT_TRUE(bench.call_keeping(0x0FA5DC, {"d2-d3", "", std::nullopt}));
    m68k_regs.a[0] = 0x00FFB040;
    EXPECT_TRUE(bench.call_keeping(0x0FA5F6, {"d6-d7/a6", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.a[6], 0xFFFFB080u) << "A0.w sign-extended";
    bench.ram_fill(OBJECTS, 0x800, 0x55);
    EXPECT_TRUE(bench.call_keeping(0x0FA604, {"d6-d7/a6", "", std::nullopt}));
    for (uint32_t a = OBJECTS; a < OBJECTS + 0x800; a += 4)
        ASSERT_EQ(bench.peek32(a), 0u);
    EXPECT_EQ(bench.peek8(OBJECTS + 0x800), 0);
}

// The instructions fill $0FA5DC-$0FA604, $0FA65A-$0FA730 and the handler table up to the
// wait at $0FA73C; the calls sit at the named sites.
TEST_F(Objects, LayoutFitsTheAddresses)
{
    mapping(bench, MAPS, 0, {{0, 1, 0x08, 1, 0, 0}, {0, 1, 0, 2, 127, 127}});
    object(bench, 0, 0x8004, 0x00, MAPS, 400, 200);
    object(bench, 1, 0x8008, 0x80, MAPS, 200, 0x0181);
    object(bench, 2, 0x8000, 0x80, MAPS, 200, 200);
    object(bench, 3, 0x8000, 0x03, MAPS, 200, 200);
    object(bench, 4, 0x0000, 0x00, MAPS, 200, 200);
    bench.record_calls(0x0FB8DA);
    bench.record_calls(0x0FBD02);
    kit::LayoutRecorder layout(0x0FA6D2);
    ASSERT_TRUE(bench.call(0x0FA6D2));
    bench.ram_fill(OBJECTS, 0x800, 0);
    layout.restart(0x0FA6D2);
    ASSERT_TRUE(bench.call(0x0FA6D2)); // nothing built
    m68k_regs.a[0] = OBJECTS;
    layout.restart(0x0FA604);
    ASSERT_TRUE(bench.call(0x0FA604));
    layout.restart(0x0FA730);
    ASSERT_TRUE(bench.call(0x0FA730));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FA5DC, 0x0FA604), "");
    EXPECT_EQ(layout.tiles(0x0FA65A, 0x0FA734), "");
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls_from(0x0FA5DC, 0x0FA730))
        sites.push_back(c.site);
    EXPECT_EQ(sites.front(), 0x0FA6F0u);
    EXPECT_NE(std::find(sites.begin(), sites.end(), 0x0FA6F4u), sites.end());
    EXPECT_NE(std::find(sites.begin(), sites.end(), 0x0FA704u), sites.end());
    EXPECT_NE(std::find(sites.begin(), sites.end(), 0x0FA610u), sites.end());
}

// The object pass and the builder against a reference written from their steps.
const char* const kObjects = R"(
 move.l #0xFF0400,0xFFFFC414.w
 move.w #1,0xFFFFC418.w
 lea 0xFFFFB000.w,%a0
 moveq #31,%d7
1: move.l %d7,-(%a7)
 move.w (%a0),%d0
 beq.s 2f
 andi.w #0x7FFC,%d0
 jsr handlers(%pc,%d0.w)
 .short 0x6100,0xFEE6 | bsr.w 0xFA5DC
 tst.b (%a0)
 beq.s 2f
 movea.l 0xFFFFC414.w,%a2
 move.w 0xFFFFC418.w,%d6
 .short 0x6100,0xFF54 | bsr.w 0xFA65A
 move.w %d6,0xFFFFC418.w
 move.l %a2,0xFFFFC414.w
2: lea 64(%a0),%a0
 move.l (%a7)+,%d7
 dbf %d7,1b
 movea.l 0xFFFFC414.w,%a2
 cmpa.l #0xFF0400,%a2
 bne.s 3f
 clr.l (%a2)
 bra.s 4f
3: clr.b -5(%a2)
4: rts
handlers:
 bra.w 4b
 .short 0x6000,0x11A4 | bra.w 0xFB8DA
 .short 0x6000,0x15C8 | bra.w 0xFBD02
)";

const char* const kMove = R"(
 btst #0,2(%a0)
 bne.s 1f
 move.l 40(%a0),%d2
 add.l %d2,32(%a0)
 move.l 44(%a0),%d3
 add.l %d3,36(%a0)
1: rts
)";

const char* const kBuild = R"(
 btst #1,2(%a0)
 beq.s 1f
 rts
1: movea.l 12(%a0),%a1
 moveq #0,%d1
 move.b (%a1)+,%d1
 move.b (%a1)+,4(%a0)
 btst #7,2(%a0)
 beq.s 2f
 addq.b #1,4(%a0)
2: move.w 36(%a0),%d2
 cmpi.w #0x180,%d2
 bhi.s 9f
 move.w 32(%a0),%d3
3: move.b (%a1)+,%d0
 ext.w %d0
 add.w %d2,%d0
 move.w %d0,(%a2)+
 move.b (%a1)+,(%a2)+
 move.b %d6,(%a2)+
 move.b (%a1)+,%d0
 or.b 19(%a0),%d0
 move.b %d0,(%a2)+
 move.b (%a1)+,(%a2)+
 move.b (%a1)+,%d0
 btst #7,2(%a0)
 beq.s 4f
 bchg #3,-2(%a2)
 move.b (%a1),%d0
4: addq.w #1,%a1
 ext.w %d0
 add.w %d3,%d0
 move.w %d0,%d4
 subi.w #65,%d4
 cmpi.w #383,%d4
 bcc.s 5f
 move.w %d0,(%a2)+
 addq.b #1,%d6
 bra.s 6f
5: subq.w #6,%a2
6: dbf %d1,3b
9: rts
)";

TEST(ObjectsDiff, AgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FA5DC, kMove, 0x0FA5F6}, {0x0FA65A, kBuild, 0x0FA6D2}, {0x0FA6D2, kObjects, 0x0FA73C}},
                  sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.record_calls(0x0FB8DA);
        b.record_calls(0x0FBD02);
        mapping(b, MAPS, 3, {{-4, 5, 0x08, 1, -64, 60}, {8, 1, 0x20, 2, 127, -128}, {0, 1, 0, 3, 0, 0}});
    });
    const std::vector<std::vector<std::pair<uint16_t, uint8_t>>> cases = {
        {},
        {{0x8000, 0x00}},
        {{0x8004, 0x80}, {0x0000, 0x00}, {0x8008, 0x01}},
        {{0x8000, 0x02}, {0x0004, 0x00}, {0x8000, 0x80}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(h.agrees(0x0FA6D2, [&c](GuestBench& b) {
            for (size_t i = 0; i < c.size(); ++i)
                object(b, static_cast<int>(i), c[i].first, c[i].second, MAPS, static_cast<uint16_t>(130 + 100 * i),
                       static_cast<uint16_t>(150 + 0x70 * i), 0x40, 0x8000, 0x10000);
        }));
    }
}

} // namespace
