// The view's scrolls: the number of rows or columns moved against the bounds, 8 pixels a frame
// with the fine scroll words, the cursor on its map cell, the objects moved with the picture.
#include "game/map_screen/map_screen_test_support.h"

namespace {

using namespace map_screen_test;

struct Frame {
    uint16_t fine_x, fine_y;
    bool update;
    int16_t object_x, object_y; // the first ObjectRecord's position words (+16, +20)
};

constexpr uint32_t LAST_OBJECT = OBJECT_RECORDS + 59 * 64;

struct Scroll : ScreenBench {
    std::vector<Frame> frames;
    void SetUp() override
    {
        ScreenBench::SetUp();
        bounds(2, 3, 50, 41);
        for (auto [a, n] : {std::pair<uint32_t, const char*>{0x012E14, "draw_up"}, {0x012E44, "draw_down"},
                            {0x012E78, "draw_left"}, {0x012EA8, "draw_right"}, {0x01296C, "units_up"},
                            {0x01299C, "units_down"}, {0x0129CA, "units_left"}, {0x0129FE, "units_right"}}) {
            // stand-ins: the layers' scroll steps are noted in order (their own tests run them)
            note(a, n);
        }
        // The objects are shifted by the real routine; the frames note where the first one is.
        bench.stand_in(FRAME_TICK, [this] {
            frames.push_back({bench.peek16(FINE_SCROLL_X), bench.peek16(FINE_SCROLL_Y),
                              (bench.peek8(VIEW_UPDATE) & 1) != 0, static_cast<int16_t>(bench.peek16(OBJECT_RECORDS + 16)),
                              static_cast<int16_t>(bench.peek16(OBJECT_RECORDS + 20))});
            m68k_write8(VIEW_UPDATE, 0); // the V-blank routine applies the request
        });
    }
};

struct Case {
    uint32_t routine;
    uint8_t origin_column, origin_row;
    int8_t cursor_column, cursor_row;
    int moved; // rows or columns, signed: negative up or left
    const char* what;
};

TEST_F(Scroll, CountsFramesAndTheCursorsCell)
{
    const Case cases[] = {
        {0x00915E, 10, 9, 5, 0, -4, "row 0, room 6: 4 rows"},
        {0x00915E, 10, 11, 5, -1, -4, "row -1, room 8: 5 made even"},
        {0x00915E, 10, 5, 5, 0, -2, "row 0, room 2: the whole room"},
        {0x00915E, 10, 3, 5, 0, 0, "row 0 at the top bound"},
        {0x00915E, 10, 4, 5, 0, 0, "room 1 row: nothing (mended)"},
        {0x00915E, 10, 9, 5, 1, 0, "row 1: not at the edge"},
        {0x0091FA, 10, 25, 5, 9, 4, "row 9, room 6: distance 7, 4 rows"},
        {0x0091FA, 10, 25, 5, 10, 4, "row 10, room 6: 5 made even"},
        {0x0091FA, 10, 31, 5, 9, 0, "row 9 at the bottom bound"},
        {0x0091FA, 10, 30, 5, 9, 0, "room 1 row: nothing (mended)"},
        {0x0091FA, 10, 25, 5, 8, 0, "row 8: not at the edge"},
        {0x009298, 9, 10, 0, 5, -5, "column 0, room 7: 5 columns"},
        {0x009298, 5, 10, 0, 5, -3, "column 0, room 3: odd counts allowed"},
        {0x009298, 11, 10, -2, 5, -7, "column -2, room 9: 2 + 5"},
        {0x009298, 3, 10, 0, 5, -1, "column 0, room 1"},
        {0x009298, 2, 10, 0, 5, 0, "column 0 at the left bound"},
        {0x009298, 9, 10, 1, 5, 0, "column 1: not at the edge"},
        {0x009348, 30, 10, 11, 5, 5, "column 11, room 8: 5 columns"},
        {0x009348, 30, 10, 12, 5, 6, "column 12, room 8: 1 + 5"},
        {0x009348, 36, 10, 11, 5, 2, "column 11, room 2: the whole room"},
        {0x009348, 38, 10, 11, 5, 0, "column 11 at the right bound"},
        {0x009348, 30, 10, 10, 5, 0, "column 10: not at the edge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frames.clear();
        trace.clear();
        view(c.origin_column, c.origin_row, c.cursor_column, c.cursor_row);
        // Positions of the first and the last ObjectRecord (both words of each).
        const int16_t x0 = 1000, y0 = 2000;
        for (uint32_t o : {OBJECT_RECORDS, LAST_OBJECT}) {
            bench.ram16(o + 16, static_cast<uint16_t>(x0));
            bench.ram16(o + 20, static_cast<uint16_t>(y0));
            bench.ram16(o + 54, static_cast<uint16_t>(x0));
            bench.ram16(o + 56, static_cast<uint16_t>(y0));
        }
        ASSERT_TRUE(bench.call(c.routine));
        bool vertical = c.routine == 0x00915E || c.routine == 0x0091FA;
        int n = std::abs(c.moved);
        EXPECT_EQ(frames.size(), static_cast<size_t>(n * (vertical ? 2 : 3)));
        int dc = vertical ? 0 : c.moved, dr = vertical ? c.moved : 0;
        EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), static_cast<uint8_t>(c.origin_column + dc));
        EXPECT_EQ(bench.peek8(ORIGIN_ROW), static_cast<uint8_t>(c.origin_row + dr));
        EXPECT_EQ(static_cast<int8_t>(bench.peek8(CURSOR_COLUMN)), c.cursor_column - dc);
        EXPECT_EQ(static_cast<int8_t>(bench.peek8(CURSOR_ROW)), c.cursor_row - dr);
        // The objects move 8 pixels a frame the other way, so they keep their map places.
        int step = c.moved < 0 ? 8 : -8;
        int16_t x = x0, y = y0;
        for (const Frame& f : frames) {
            x = static_cast<int16_t>(x + (vertical ? 0 : step));
            y = static_cast<int16_t>(y + (vertical ? step : 0));
            EXPECT_EQ(f.object_x, x);
            EXPECT_EQ(f.object_y, y);
        }
        const int16_t x_end = static_cast<int16_t>(x0 + (vertical ? 0 : -24 * c.moved));
        const int16_t y_end = static_cast<int16_t>(y0 + (vertical ? -16 * c.moved : 0));
        for (uint32_t o : {OBJECT_RECORDS, LAST_OBJECT})
            for (auto [x_word, y_word] : {std::pair<uint32_t, uint32_t>{16, 20}, {54, 56}}) {
                EXPECT_EQ(static_cast<int16_t>(bench.peek16(o + x_word)), x_end);
                EXPECT_EQ(static_cast<int16_t>(bench.peek16(o + y_word)), y_end);
            }
        EXPECT_EQ(bench.peek16(FINE_SCROLL_X), 0);
        EXPECT_EQ(bench.peek16(FINE_SCROLL_Y), 0);
        for (const Frame& f : frames)
            EXPECT_TRUE(f.update);
        // One exposed line and one unit-layer update per row or column.
        static const char* kDraw[] = {"draw_up", "draw_down", "draw_left", "draw_right"};
        static const char* kUnits[] = {"units_up", "units_down", "units_left", "units_right"};
        int k = c.routine == 0x00915E ? 0 : c.routine == 0x0091FA ? 1 : c.routine == 0x009298 ? 2 : 3;
        EXPECT_EQ(count(kDraw[k]), n);
        EXPECT_EQ(count(kUnits[k]), n);
        EXPECT_EQ(static_cast<int>(trace.size()), 2 * n);
    }
}

TEST_F(Scroll, FineScrollStepsOfOneRowOrColumn)
{
    // Up and left: the origin moves first and the fine scroll counts back to 0; down and
    // right: the fine scroll counts up under the old origin.
    struct Step {
        uint32_t routine;
        int8_t cursor_column, cursor_row;
        uint8_t origin_column, origin_row;
        std::vector<uint16_t> fine;
        bool horizontal;
    } steps[] = {
        {0x00915E, 5, 0, 10, 5, {1, 0, 1, 0}, false},
        {0x0091FA, 5, 9, 10, 29, {1, 0, 1, 0}, false},
        {0x009298, 0, 5, 3, 10, {2, 1, 0}, true},
        {0x009348, 11, 5, 37, 10, {1, 2, 0}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.routine);
        frames.clear();
        view(s.origin_column, s.origin_row, s.cursor_column, s.cursor_row);
        ASSERT_TRUE(bench.call(s.routine));
        ASSERT_EQ(frames.size(), s.fine.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(s.horizontal ? frames[i].fine_x : frames[i].fine_y, s.fine[i]) << i;
            EXPECT_EQ(s.horizontal ? frames[i].fine_y : frames[i].fine_x, 0) << i;
        }
    }
}

TEST_F(Scroll, CursorBeyondACornerScrollsBothWays)
{
    // As the callers run them: up, down, left, right. Cursor at view (-1, -1).
    view(12, 11, -1, -1);
    for (uint32_t r : {0x00915Eu, 0x0091FAu, 0x009298u, 0x009348u})
        ASSERT_TRUE(bench.call(r));
    EXPECT_EQ(bench.peek8(ORIGIN_ROW), 7);    // 1 + min(7, 4) = 5, made even: 4
    EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), 6); // 1 + min(9, 5) = 6
    EXPECT_EQ(static_cast<int8_t>(bench.peek8(CURSOR_ROW)), 3);
    EXPECT_EQ(static_cast<int8_t>(bench.peek8(CURSOR_COLUMN)), 5);
    EXPECT_EQ(joined().substr(0, 7), "draw_up");
}

} // namespace
