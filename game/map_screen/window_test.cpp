// The production offer window and its menu, and the list animation in plane A's buffer.
#include "game/map_screen/map_screen_test_support.h"
#include "runtime/dispatch/call_kit.h"

namespace {

using namespace map_screen_test;

struct ListAnimation : ScreenBench {
    int waits = 0;
    void SetUp() override
    {
        ScreenBench::SetUp();
        // stand-in: the V-blank wait is a frame, counted
        bench.stand_in(WAIT_VBLANK, [this] { waits += 1; });
        // Plane A: every cell its own word.
        for (unsigned r = 0; r < 32; ++r)
            for (unsigned c = 0; c < 64; ++c)
                bench.ram16(cell(PLANE_A, r, c), static_cast<uint16_t>(0x1000 + r * 64 + c));
        for (uint32_t a = 0; a < 260; ++a)
            bench.ram16(WORK_AREA + 2 * a, 0x8000);
    }
    static uint16_t before(int r, int c) { return static_cast<uint16_t>(0x1000 + r * 64 + c); }
};

TEST_F(ListAnimation, NewPanelMovesUpThenIntoItsPosition)
{
    for (uint16_t p : {uint16_t(3), uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(p);
        SetUp();
        waits = 0;
        m68k_regs.d[0] = p;
        ASSERT_TRUE(bench.call_keeping(0x0097B0, {"d0-d2/d6-d7/a0-a1/a6", "", {}}));
        EXPECT_EQ(waits, 4 * (34 - 5 * p));
        EXPECT_EQ(d(0) & 0xFFFF, 5u * p);
        for (int r = 0; r < 32; ++r) {
            for (int c = 0; c < 64; ++c) {
                uint16_t want = before(r, c);
                int top = 1 + 5 * p;
                if (r >= top && r < top + 5 && c >= 12 && c <= 24)
                    want = before(r - top + 21, c - 12 + 26); // the panel in its list position
                else if (r >= 21 && r <= 25 && c >= 26 && c <= 38)
                    want = 0x8000; // its starting area blank
                ASSERT_EQ(bench.peek16(cell(PLANE_A, r, c)), want) << r << "," << c;
            }
        }
    }
}

TEST_F(ListAnimation, ScrollUpMovesTheListByOneEntryAndKeepsTheFog)
{
    bench.ram_fill(FOG_BYTES, 0x1000, 0x5A);
    ASSERT_TRUE(bench.call_keeping(0x00974E, {"d1-d2/d7/a0-a1", "", {}}));
    EXPECT_EQ(waits, 20);
    for (uint32_t a = FOG_BYTES; a < PLANE_A; ++a)
        ASSERT_EQ(bench.peek8(a), 0x5A) << std::hex << a; // nothing written below the plane (mended)
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 64; ++c) {
            uint16_t want = before(r, c);
            if (c >= 12 && c <= 24 && r <= 15)
                want = before(r + 5, c);
            else if (c >= 12 && c <= 24 && r >= 16 && r <= 20)
                want = 0x8000;
            ASSERT_EQ(bench.peek16(cell(PLANE_A, r, c)), want) << r << "," << c;
        }
    }
    EXPECT_EQ(m68k_regs.a[1], cell(PLANE_A, 1, 12) - 5 * 128);
    EXPECT_EQ(m68k_regs.a[0], WORK_AREA | 0xFF000000u);
}

TEST_F(ListAnimation, SlideLeftTouchesOnlyItsEntry)
{
    m68k_regs.d[0] = 2;
    ASSERT_TRUE(bench.call_keeping(0x00977C, {"d0-d2/d7/a0-a1", "", {}}));
    EXPECT_EQ(waits, 52);
    EXPECT_EQ(d(0) & 0xFFFF, 1280u);
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 64; ++c) {
            uint16_t want = before(r, c);
            if (r >= 11 && r <= 15 && c <= 12)
                want = before(r, c + 13);
            else if (r >= 11 && r <= 15 && c >= 13 && c <= 25)
                want = 0x8000;
            else if (r >= 10 && r <= 14 && c == 63)
                want = before(r + 1, 12); // column -1 of the next row
            ASSERT_EQ(bench.peek16(cell(PLANE_A, r, c)), want) << r << "," << c;
        }
    }
}

TEST_F(ListAnimation, FourFramesAStep)
{
    ASSERT_TRUE(bench.call(0x00981C));
    EXPECT_EQ(waits, 4);
}

struct OfferWindow : ScreenBench {
    std::vector<uint32_t> menu_results; // handlers chosen by menu_run, 0 = cancelled
    size_t menu_calls = 0;
    void SetUp() override
    {
        ScreenBench::SetUp();
        // stand-in: the V-blank wait is a frame
        bench.stand_in(WAIT_VBLANK, nullptr);
        current_army(1);
        bench.ram32(army_record(1) + army::FUNDS, 500);
        ASSERT_TRUE(bench.rom().bytes(dev_record(7) + dev::PRICE, {0x01, 0xF4})); // 500
        // stand-ins: the backdrop, the printers, the fog and map-screen rebuilds and the entry slides
        // note their calls; the menu answers the case's pick
        note(0x00F81C, "backdrop", [this] { bench.ram16(TEXT_TILE_WORD, 0x5123); });
        note(0x00829A, "unpack", [this] {
            trace.back() += "(" + std::to_string(d(1) & 0xFF) + "x" + std::to_string(d(2) & 0xFF) + ")";
        });
        note(0x008166, "big");
        note(0x008104, "label");
        note(0x0082C0, "number", [this] { trace.back() += "(" + std::to_string(d(1)) + ")"; });
        note(0x00FDBE, "list", [this] { trace.back() += bench.peek8(COST_WARNING_OFF) ? "+" : "-"; });
        note(0x00FB78, "values");
        note(0x00974E, "scroll");
        note(0x00977C, "slide");
        note(0x0097B0, "move_in", [this] { trace.back() += "(" + std::to_string(d(0) & 0xFFFF) + ")"; });
        note(0x007C4E, "build");
        note(0x007D64, "menu", [this] {
            uint32_t h = menu_calls < menu_results.size() ? menu_results[menu_calls] : 0x00971E;
            menu_calls += 1;
            m68k_regs.d[0] = h ? 1 : 0;
            m68k_regs.a[0] = h;
            set_z_from_d0();
        });
        // stand-ins: the fog and the screen set-up are screens noted in order
        note(0x0126E4, "fog");
        note(0x009F38, "setup");
    }
    void open(uint16_t position, uint8_t mode)
    {
        m68k_regs.d[0] = position;
        m68k_regs.d[1] = mode;
        m68k_regs.a[4] = unit_type_record(7);
        m68k_regs.a[6] = dev_record(7);
        ASSERT_TRUE(bench.call(0x0095E8));
    }
};

TEST_F(OfferWindow, DrawsTheOfferAndAccepts)
{
    menu_results = {0, 0x00972C}; // a cancel runs the menu again
    open(2, MODE_REPLACE);
    EXPECT_EQ(joined(), "backdrop unpack(39x27) big label number(500) label number(500) list+ unpack(12x4) values "
                        "slide move_in(2) build menu menu fog setup");
    EXPECT_EQ(d(0), 1u);
    EXPECT_FALSE(m68k_regs.sr & 0x04);
    EXPECT_EQ(bench.peek32(OFFER_DEV_RECORD), dev_record(7));
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(7));
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xA123);
    EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), 0xA607);
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
    EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x1F0C0B04u);
    EXPECT_EQ(bench.peek16(MENU_WINDOW), 3);
    EXPECT_EQ(bench.peek16(0xFFCD32), 1);
    EXPECT_EQ(bench.peek16(0xFFCD40), 0xA123);
    EXPECT_EQ(bench.peek32(0xFFCD38), 0u);
}

TEST_F(OfferWindow, AppendScrollsAndAPriceAboveTheFundsKeepsTheMenu)
{
    bench.ram32(army_record(1) + army::FUNDS, 499);
    menu_results = {0x00972C, 0x00972C, 0x00971E};
    open(3, MODE_APPEND);
    EXPECT_EQ(count("scroll"), 1);
    EXPECT_EQ(count("slide"), 0);
    EXPECT_EQ(count("move_in(3)"), 1);
    EXPECT_EQ(count("menu"), 3);
    EXPECT_EQ(d(0), 0u);
    EXPECT_TRUE(m68k_regs.sr & 0x04);
    const std::string tail = "build menu menu menu fog setup";
    ASSERT_GE(joined().size(), tail.size());
    EXPECT_EQ(joined().substr(joined().size() - tail.size()), tail);
    EXPECT_EQ(count("fog"), 1);
    EXPECT_EQ(count("setup"), 1);
}

TEST_F(OfferWindow, FillSlidesOutEvenAnEmptyPosition)
{
    open(0, MODE_FILL);
    EXPECT_EQ(count("slide"), 1);
    EXPECT_EQ(count("move_in(0)"), 1);
    EXPECT_EQ(d(0), 0u);
    // The work buffer holds the blank block the animation starts from.
    for (uint32_t i = 0; i < 130; ++i)
        ASSERT_EQ(bench.peek32(WORK_AREA + 4 * i), BLANK_CELLS);
}

} // namespace

namespace {

using namespace map_screen_test;

// The offer window with the real menu: its two items from the image's table, the buttons of
// pad 1 scripted frame by frame.
struct OfferMenuPads : ScreenBench {
    std::vector<uint8_t> script; // buttons held, one frame each (newly pressed when not held before)
    size_t frame = 0;
    void SetUp() override
    {
        ScreenBench::SetUp();
        // The window's drawers stay plain returns: the test is about the pads and the choice.
        for (uint32_t a : {0x00F81Cu, 0x00829Au, 0x008166u, 0x00FDBEu, 0x00FB78u, 0x0126E4u, WAIT_VBLANK})
            bench.stand_in(a, nullptr);
        note(0x009F38, "setup");
        // The frame step as a stand-in: the V-blank's pad reading and frame count of one frame.
        bench.stand_in(FRAME_TICK, [this] {
            uint8_t before = frame && frame <= script.size() ? script[frame - 1] : 0;
            uint8_t held = frame < script.size() ? script[frame] : 0;
            frame += 1;
            m68k_write8(PAD1_HELD, held);
            m68k_write8(PAD1_PRESSED, static_cast<uint8_t>(held & ~before));
            m68k_write8(0xFF0122, static_cast<uint8_t>(m68k_read8(0xFF0122) + 1));
            if (frame > script.size() + 200)
                *return_request = 1000; // the menu never ended
        });
        ASSERT_TRUE(bench.rom().text(0x0F0000, "ACCEPT"));
        ASSERT_TRUE(bench.rom().text(0x0F0010, "DECLINE"));
        ASSERT_TRUE(bench.rom().menu(OFFER_MENU_TABLE, {MenuItem::plain(0x0F0000, 0x00972C), MenuItem::plain(0x0F0010, 0x00971E)}));
        ASSERT_TRUE(bench.rom().be16(dev_record(7) + dev::PRICE, 500));
        current_army(1);
    }
    uint32_t open()
    {
        m68k_regs.d[0] = 1;
        m68k_regs.d[1] = MODE_FILL;
        m68k_regs.a[4] = unit_type_record(7);
        m68k_regs.a[6] = dev_record(7);
        EXPECT_TRUE(bench.call(0x0095E8));
        *return_request = 0;
        return d(0);
    }
};

constexpr uint8_t PAD_DOWN = 0x02, PAD_B = 0x10, PAD_A = 0x40;

TEST_F(OfferMenuPads, AcceptWithAAgainstTheFunds)
{
    bench.ram32(army_record(1) + army::FUNDS, 500);
    script = {0, 0, 0, 0, PAD_A};
    EXPECT_EQ(open(), 1u);
    EXPECT_EQ(joined(), "setup");
}

TEST_F(OfferMenuPads, UnaffordableAcceptKeepsTheMenuUntilDeclined)
{
    bench.ram32(army_record(1) + army::FUNDS, 499);
    script = {0, 0, 0, 0, PAD_A, 0, 0, 0, 0, PAD_B, 0, 0, 0, 0};
    script.insert(script.end(), 8, PAD_DOWN); // held until the menu's step
    script.insert(script.end(), {0, 0, 0, 0, PAD_A});
    EXPECT_EQ(open(), 0u);
    EXPECT_EQ(joined(), "setup");
    EXPECT_GE(frame, script.size());
}

} // namespace
