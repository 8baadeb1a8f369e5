// The campaign date through month ends and leap years, and the ground condition and weather
// shown from the weather bytes.
#include "game/map_loop/map_loop_test_support.h"

namespace {

using namespace map_test;

struct Date {
    uint8_t year, month, day;
};

TEST_F(MapBench, AdvanceDateThroughMonthEndsAndLeapYears)
{
    month_tables();
    struct Case {
        Date from, to;
    } cases[] = {
        {{41, 1, 30}, {41, 1, 31}},   {{41, 1, 31}, {41, 2, 1}},    {{41, 2, 28}, {41, 3, 1}},
        {{40, 2, 28}, {40, 2, 29}},   {{40, 2, 29}, {40, 3, 1}},    {{44, 2, 28}, {44, 2, 29}},
        {{39, 2, 28}, {39, 3, 1}},    {{43, 2, 28}, {43, 3, 1}},    {{42, 4, 30}, {42, 5, 1}},
        {{42, 4, 29}, {42, 4, 30}},   {{41, 12, 31}, {42, 1, 1}},   {{99, 12, 31}, {100, 1, 1}},
        {{255, 12, 31}, {0, 1, 1}},   {{41, 2, 30}, {41, 2, 31}}, // past its month's end: keeps counting
        {{41, 11, 30}, {41, 12, 1}},
    };
    for (const Case& c : cases) {
        date(c.from.year, c.from.month, c.from.day);
        ASSERT_TRUE(bench.call_keeping(0x008CDC, {"d5-d6/a6", "", std::nullopt}));
        EXPECT_EQ(bench.peek8(DATE_YEAR), c.to.year) << int(c.from.year) << "/" << int(c.from.month) << "/" << int(c.from.day);
        EXPECT_EQ(bench.peek8(DATE_MONTH), c.to.month) << int(c.from.year) << "/" << int(c.from.month) << "/" << int(c.from.day);
        EXPECT_EQ(bench.peek8(DATE_DAY), c.to.day) << int(c.from.year) << "/" << int(c.from.month) << "/" << int(c.from.day);
    }
}

TEST_F(MapBench, AdvanceDateByteWrapsAtTheDayItself)
{
    month_tables();
    date(41, 2, 255);
    ASSERT_TRUE(bench.call(0x008CDC));
    EXPECT_EQ(bench.peek8(DATE_DAY), 0);
    EXPECT_EQ(bench.peek8(DATE_MONTH), 2);
}

TEST_F(MapBench, WeatherUpdateFromTheWeatherBytes)
{
    struct Case {
        uint8_t setting, counter, season, kind;
        uint8_t ground, shown;
    } cases[] = {
        {0, 12, 0, 3, 0, 0}, // weather off: both 0
        {1, 0, 0, 1, 0, 1},  {1, 2, 0, 1, 0, 1}, {1, 3, 0, 0, 3, 0}, {1, 3, 1, 0, 1, 0},
        {1, 5, 0, 1, 3, 1},  {1, 6, 0, 2, 4, 4}, {1, 6, 1, 2, 2, 2}, {1, 9, 0, 1, 5, 1},
        {1, 12, 0, 2, 5, 4}, {1, 12, 1, 2, 2, 2}, {1, 8, 1, 3, 2, 3}, {1, 4, 0, 5, 3, 7},
        {3, 11, 0, 0, 5, 0},
    };
    for (const Case& c : cases) {
        bench.ram8(WEATHER_SETTING, c.setting);
        bench.ram8(GROUND_COUNTER, c.counter);
        bench.ram8(SEASON, c.season);
        bench.ram8(WEATHER_KIND, c.kind);
        bench.ram8(WEATHER_SHOWN, 0x55);
        bench.ram8(GROUND_CONDITION, 0x55);
        ASSERT_TRUE(bench.call_keeping(0x008EBA, {"d4/d6", "", std::nullopt}));
        EXPECT_EQ(bench.peek8(GROUND_CONDITION), c.ground) << int(c.counter) << " season " << int(c.season);
        EXPECT_EQ(bench.peek8(WEATHER_SHOWN), c.shown) << int(c.kind) << " season " << int(c.season);
    }
}

} // namespace
