// Differential checks against reference programs written from the routines' descriptions,
// access by access: the slots, saving and loading, the slot summary, the report with its walks
// and bars, the army list, the whole-map view, the standing orders and the dialogs.
#include <memory>

#include "game/reports/reports_reference.h"
#include "game/reports/reports_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace reports_test;
using namespace reports_reference;

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "no cross assembler";
    }
};

// A printer or other leaf callee as a stand-in that logs its call (its address and A0, A1, D1,
// D2, D3) into work RAM from PRINT_LOG, which the harness compares, and moves A1 on by a cell
// (eight for the 8-character printer).
constexpr uint32_t PRINT_LOG = 0xFF6000;
void logging_stand_in(GuestBench& b, uint32_t address)
{
    const uint32_t step = address == PRINT_8CHAR_TILES ? 16 : 2;
    b.stand_in(address, [address, step] {
        uint32_t at = PRINT_LOG + 4 + 24 * (static_cast<uint32_t>(m68k_peek8(PRINT_LOG) << 8 | m68k_peek8(PRINT_LOG + 1)));
        const uint32_t fields[6] = {address, m68k_regs.a[0], m68k_regs.a[1], m68k_regs.d[1], m68k_regs.d[2],
                                    m68k_regs.d[3]};
        for (uint32_t f : fields) {
            m68k_poke16(at, static_cast<uint16_t>(f >> 16));
            m68k_poke16(at + 2, static_cast<uint16_t>(f));
            at += 4;
        }
        uint16_t n = static_cast<uint16_t>(m68k_peek8(PRINT_LOG) << 8 | m68k_peek8(PRINT_LOG + 1));
        m68k_poke16(PRINT_LOG, static_cast<uint16_t>(n + 1));
        m68k_regs.a[1] += step;
    });
}
void logging_stand_ins(GuestBench& b, std::initializer_list<uint32_t> addresses)
{
    for (uint32_t a : addresses)
        logging_stand_in(b, a);
}

void image_signature(GuestBench& b)
{
    ASSERT_TRUE(b.rom().pattern(SIGNATURE, 64, [](uint32_t i) { return 0x41 + i; }));
}

void signed_slot(uint32_t slot, uint32_t last_byte)
{
    for (uint32_t i = 0; i < 64; ++i)
        m68k_write8(slot + SLOT_SIGNATURE + 2 * i, static_cast<uint8_t>(i == 63 ? last_byte : 0x41 + i));
}

TEST_F(Diff, SlotRoutines)
{
    DiffHarness h({{0x011BB4, kSlotRoutines, 0x011C1A}}, {register_reports_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        battery_ram_on();
        image_signature(b);
        for (uint32_t i = 0; i < 8; ++i)
            m68k_write8(SLOT_1 + 2 * i, static_cast<uint8_t>(0x80 + 17 * i));
    });
    for (uint32_t entry : {0x011BB4u, 0x011BCEu})
        EXPECT_TRUE(h.agrees(entry, [](GuestBench&) { m68k_regs.a[2] = SLOT_1; })) << std::hex << entry;
    EXPECT_TRUE(h.agrees(0x011C06, [](GuestBench&) { m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE; }));
    for (uint32_t last : {0x41u + 63, 0u})
        EXPECT_TRUE(h.agrees(0x011BE8, [last](GuestBench&) {
            signed_slot(SLOT_2, last);
            m68k_regs.a[2] = SLOT_2 + SLOT_SIGNATURE;
        })) << last;
    EXPECT_TRUE(h.agrees(0x011BE8, [](GuestBench&) { m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE; }));
}

void areas(GuestBench& b, uint8_t seed)
{
    const std::pair<uint32_t, uint32_t> spans[] = {{0xFFCC00, 256}, {0xFFA000, 4096}, {0xFFB000, 6144},
                                                   {0xFFC800, 512}, {0xFF4000, 512},  {0xFFCA00, 256}};
    for (auto [from, n] : spans)
        for (uint32_t i = 0; i < n; ++i)
            b.ram8(from + i, static_cast<uint8_t>(seed + 3 * i + (i >> 5)));
    b.ram8(ARMY_NUMBER, 6);
}

TEST_F(Diff, SavingTheAreas)
{
    DiffHarness h({{0x011AAE, kSaveAreas, 0x011BB4}, {0x011BB4, kSlotRoutines, 0x011C1A}}, {register_reports_routines},
                  kAreaMacros);
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        battery_ram_on();
        image_signature(b);
        for (uint32_t a : {0x011C66u, 0x0126D2u, 0x012776u})
            b.stand_in(a, nullptr);
        areas(b, 5);
    });
    for (int32_t choice : {0, 1})
        for (uint8_t mode : {0, 1})
            EXPECT_TRUE(h.agrees(0x011AAE, [choice, mode](GuestBench& b) {
                b.ram8(MAP_LOOP_MODE, mode);
                b.stand_in(MENU_RUN, [choice] {
                    m68k_regs.d[0] = static_cast<uint32_t>(choice);
                    flags_from_d0();
                });
                b.stand_in(0x011DC6, [] {
                    m68k_regs.a[0] = SLOT_1;
                    m68k_regs.d[0] = 1;
                    flags_from_d0();
                });
            })) << choice << " " << int(mode);
}

TEST_F(Diff, LoadingTheAreas)
{
    DiffHarness h({{0x0119AA, kLoadAreas, 0x011AAE}, {0x011BB4, kSlotRoutines, 0x011C1A}}, {register_reports_routines},
                  kAreaMacros);
    ASSERT_TRUE(h.ready()) << h.error();
    // A slot saved from one state; the load over another, sound or with one bad sum.
    for (int bad = -1; bad < 6; bad += 1) {
        h.common([bad](GuestBench& b) {
            battery_ram_on();
            areas(b, 9);
            uint32_t a1 = SLOT_0;
            uint32_t sums[6] = {};
            const std::pair<uint32_t, uint32_t> spans[] = {{0xFFCC00, 256}, {0xFFA000, 4096}, {0xFFB000, 6144},
                                                           {0xFFC800, 512}, {0xFF4000, 512},  {0xFFCA00, 256}};
            for (int k = 0; k < 6; ++k)
                for (uint32_t i = 0; i < spans[k].second; ++i) {
                    if (k == 2 && (i % 24) >= 18 && (i % 24) < 22)
                        continue;
                    uint8_t v = b.peek8(spans[k].first + i);
                    m68k_write8(a1, v);
                    a1 += 2;
                    sums[k] += v;
                }
            for (int k = 0; k < 6; ++k)
                for (uint32_t i = 0; i < 4; ++i)
                    m68k_write8(SLOT_0 + SLOT_SUMS + 8 * static_cast<uint32_t>(k) + 2 * i,
                                static_cast<uint8_t>((sums[k] + (k == bad)) >> (24 - 8 * i)));
            areas(b, 200);
        });
        EXPECT_TRUE(h.agrees(0x0119AA, [](GuestBench&) {
            m68k_regs.a[0] = SLOT_0;
            m68k_regs.a[2] = SLOT_0 + SLOT_SUMS;
        })) << "bad area " << bad + 1;
    }
}

TEST_F(Diff, ReportBars)
{
    DiffHarness h({{0x010FA8, kBars, 0x011096}}, {register_reports_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        m68k_write16(VDP_CONTROL, 0x8F02);
        b.ram8(SCRATCH + 0x40, 40);
        // Strip tile words as the set-up writes them, tiles with some pixels already painted.
        for (uint32_t c = 0; c < 13; ++c)
            b.ram16(0xFF84B2 + 2 * c, static_cast<uint16_t>(0xA04F + c));
        m68k_write32(VDP_CONTROL, 0x49E00000);
        for (uint32_t i = 0; i < 13 * 8; ++i)
            m68k_write32(VDP_DATA, 0x10000000u * (i & 1));
    });
    EXPECT_TRUE(h.agrees(0x010FA8));
    struct Case {
        uint8_t count;
        uint16_t start;
        uint32_t cell;
    };
    for (Case c : {Case{0, 0, 0}, Case{10, 0, 0}, Case{20, 1, 3}, Case{5, 3, 9}, Case{40, 0, 0}, Case{1, 6, 2},
                   Case{4, 0, 5}})
        EXPECT_TRUE(h.agrees(0x010FE6, [c](GuestBench&) {
            m68k_regs.d[2] = c.count;
            m68k_regs.d[1] = c.start;
            m68k_regs.d[0] = 0x22222222;
            m68k_regs.a[1] = 0xFF84B2 + 2 * c.cell;
            m68k_regs.a[4] = SCRATCH;
        })) << int(c.count) << "/" << c.start;
    for (uint16_t first = 0; first < 8; first += 3)
        for (uint16_t after : {0, 1, 5, 8})
            if (after == 0 || after > first) {
                EXPECT_TRUE(h.agrees(0x01103A, [first, after](GuestBench&) {
                    m68k_regs.d[1] = first;
                    m68k_regs.d[2] = after;
                    m68k_regs.d[0] = 0x33333333;
                    m68k_regs.a[1] = 0xFF84B4;
                })) << first << "-" << after;
            }
}

TEST_F(Diff, MenuLoopsWithTheirTableCopies)
{
    DiffHarness h({{0x011318, kOrdersMenu, 0x011348}, {0x0122F2, kCpuTurnLoop, 0x012318}}, {register_reports_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        ASSERT_TRUE(b.rom().pattern(0x011348, 300, [](uint32_t i) { return 0x30 + i; }));
        ASSERT_TRUE(b.rom().pattern(0x012318, 300, [](uint32_t i) { return 0x90 + i; }));
        b.stand_in(0x009F38, nullptr);
        b.continuation(0x0113F0);
        b.continuation(0x012360);
    });
    for (int32_t choice : {0, 1})
        for (uint32_t entry : {0x011318u, 0x0122F2u})
            EXPECT_TRUE(h.agrees(entry, [choice, entry](GuestBench& b) {
                b.stand_in(MENU_RUN, [choice, entry] {
                    m68k_regs.d[0] = static_cast<uint32_t>(choice);
                    m68k_regs.a[0] = entry == 0x011318 ? 0x0113F0 : 0x012360;
                    flags_from_d0();
                });
            })) << choice << " " << std::hex << entry;
}

TEST_F(Diff, SlotSummary)
{
    DiffHarness h({{0x011BB4, kSlotRoutines, 0x011C1A}, {0x011D22, kSlotSummary, 0x011DC6}}, {register_reports_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        battery_ram_on();
        image_signature(b);
        logging_stand_ins(b, {PRINT_PSTRING_TILES, PRINT_8CHAR_TILES, PRINT_NUMBER});
        // Slot 1 signed, with a name and a date; slot 2 signed but for its last byte.
        signed_slot(SLOT_1, 0x41 + 63);
        signed_slot(SLOT_2, 0);
        for (uint32_t i = 0; i < 24; ++i) {
            m68k_write8(SLOT_1 + 2 * i, static_cast<uint8_t>(0x61 + i));
            m68k_write8(SLOT_2 + 2 * i, static_cast<uint8_t>(0x61 + i));
        }
        b.ram32(WORK_LIST_ENTRIES, SLOT_0);
        b.ram32(WORK_LIST_ENTRIES + 4, SLOT_1);
        b.ram32(WORK_LIST_ENTRIES + 8, SLOT_2);
    });
    for (uint32_t entry = 0; entry < 3; ++entry)
        for (bool cursor : {false, true})
            EXPECT_TRUE(h.agrees(0x011D22, [entry, cursor](GuestBench&) {
                m68k_regs.a[0] = WORK_LIST_ENTRIES + 4 * entry;
                m68k_regs.a[1] = 0xFF8512;
                m68k_regs.d[0] = 0xFFE42E;
                m68k_regs.a[2] = cursor ? 0xFFE42E : 0xFFE420;
            })) << entry << " " << cursor;
}

// A map of a few site cells: every 23rd cell holds terrain code (k mod 128) of the k-th such cell
// (bit 7 set on every fifth), all others a code without a site; codes 3, 5, 77 and 100 are
// flagged class-2 sites of armies 2, 3, 1 and 5. The total stays below 256, so no counter wraps.
void report_map(GuestBench& b)
{
    static constexpr uint8_t OTHERS[10] = {0x21, 0xC3, 0x15, 0x32, 0x07, 0xF2, 0x10, 0x33, 0xB4, 0x3E};
    std::vector<uint8_t> table(128);
    for (uint32_t c = 0; c < 128; ++c)
        table[c] = c % 16 == 0 ? 0 : OTHERS[c % 10];
    table[3] = 0xA2;
    table[5] = 0xA3;
    table[77] = 0xA1;
    table[100] = 0xA5;
    ASSERT_TRUE(b.rom().bytes(0x019B7C, table));
    for (uint32_t i = 0; i < 4096; ++i) {
        uint32_t k = i / 23;
        uint8_t code = i % 23 == 0 ? static_cast<uint8_t>(k % 128) : 16;
        b.ram8(MAP_CELLS + i, static_cast<uint8_t>(code | (i % 23 == 0 && k % 5 == 0 ? 0x80 : 0)));
    }
    for (uint32_t n = 0; n < 8; ++n)
        for (uint32_t i = 0; i < 8; ++i)
            b.ram8(army_record(n) + ARMY_NAME + i, static_cast<uint8_t>(0x41 + 8 * n + i));
    b.ram32(CURRENT_ARMY, army_record(0));
    b.ram8(YEAR, 12);
    b.ram8(MONTH, 4);
    b.ram8(DAY, 30);
    b.ram8(ARMY_NUMBER, 0);
    b.ram8(CAMPAIGN_VALUE, 2);
    b.ram8(WEATHER, 1);
}

TEST_F(Diff, SituationReport)
{
    DiffHarness h({{0x010BEA, kReport, 0x010ECA}, {0x010F2E, kWeatherLines, 0x010FA8}, {0x010FA8, kBars, 0x011096}},
                  {register_reports_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        m68k_write16(VDP_CONTROL, 0x8F02);
        report_map(b);
        logging_stand_ins(b, {0x005B1E, 0x008284, 0x00829A, PRINT_PSTRING_TILES, 0x008CDC, PRINT_NUMBER,
                              PRINT_PSTRING_BIG, PRINT_NUMBER_BIG, PRINT_8CHAR_TILES, 0x007C4E, 0x007D5E});
        b.stand_in(0x007D6A, [] {
            m68k_regs.d[0] = 1;
            m68k_regs.a[1] = WORK_LIST_ENTRIES + 4;
            flags_from_d0();
        });
    });
    // Allied with armies 0 and 2 (the list holds the sites of armies 1, 3 and 5), on each count
    // of days left; the weather lines on each side of their tests.
    struct Case {
        uint8_t alliance, days_left, gate, counter, trend;
    };
    for (Case c : {Case{0x05, 0, 0, 7, 1}, Case{0x05, 1, 1, 0, 1}, Case{0x05, 2, 1, 7, 0}, Case{0x05, 3, 1, 7, 1},
                   Case{0xDD, 5, 0, 0, 0}})
        EXPECT_TRUE(h.agrees(0x010BEA, [c](GuestBench& b) {
            b.ram8(army_record(0) + ARMY_ALLIANCE, c.alliance);
            b.ram8(DAYS_LEFT, c.days_left);
            b.ram8(WEATHER_SWITCH, c.gate);
            b.ram8(WEATHER_COUNTER, c.counter);
            b.ram8(WEATHER_TREND, c.trend);
        })) << int(c.alliance) << " " << int(c.days_left);
    // Allied with everyone: no list; A is ignored, then B or C.
    for (int32_t last : {0, -1})
        EXPECT_TRUE(h.agrees(0x010BEA, [last](GuestBench& b) {
            b.ram8(army_record(0) + ARMY_ALLIANCE, 0xFF);
            auto presses = std::make_shared<std::deque<int32_t>>(std::deque<int32_t>{1, 1, last});
            b.stand_in(0x0084B8, [presses] {
                m68k_regs.d[0] = static_cast<uint32_t>(presses->front());
                presses->pop_front();
                flags_from_d0();
            });
        })) << last;
}

TEST_F(Diff, ArmyList)
{
    DiffHarness h({{0x011096, kArmyList, 0x011208}}, {register_reports_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        logging_stand_ins(b, {0x00829A, PRINT_PSTRING_BIG, PRINT_PSTRING_TILES, PRINT_8CHAR_TILES, PRINT_NUMBER,
                              0x0084B8});
        // Unit kinds 0-43 in categories 12, 11, ... ; types 0-9 of kinds 3 k + 1, type 4 counts 1.
        ASSERT_TRUE(b.rom().pattern(0x011208, 44, [](uint32_t k) { return (12 - k % 13) & 0xFF; }));
        for (uint32_t t = 0; t < 10; ++t) {
            ASSERT_TRUE(b.rom().bytes(0x02B1F2 + 34 * t + 22, {static_cast<uint8_t>(3 * t + 1)}));
            ASSERT_TRUE(b.rom().bytes(0x02B1F2 + 34 * t + 25, {static_cast<uint8_t>(t == 4 ? 0x1F : 0xEF)}));
        }
        // Army n has n + 1 slots (army 7 none) from unit 24 n; every third slot empty, one $FE.
        for (uint32_t n = 0; n < 8; ++n) {
            b.ram8(army_record(n) + ARMY_SLOTS, static_cast<uint8_t>(n == 7 ? 0 : n + 1));
            b.ram32(army_record(n) + ARMY_FIRST_UNIT, unit_record(24 * n));
            for (uint32_t u = 0; u < 8; ++u) {
                uint32_t r = unit_record(24 * n + u);
                b.ram8(r, u % 3 == 2 ? 0xFF : (u == 4 ? 0xFE : static_cast<uint8_t>(n)));
                b.ram16(r + 2, static_cast<uint16_t>((n + u) % 10));
                b.ram8(r + 4, static_cast<uint8_t>(0x30 + n + 2 * u));
            }
        }
    });
    EXPECT_TRUE(h.agrees(0x011096));
}

TEST_F(Diff, WholeMapView)
{
    DiffHarness h({{0x011234, kWholeMap, 0x0112C0}}, {register_reports_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        logging_stand_ins(b, {0x00A138, 0x0133D0, 0x01342C, 0x013518, 0x009D90, 0x009F38});
        b.ram_fill(0xFF4500, 3584, 0x5A);
        b.ram8(WHOLE_MAP_MODE, 1);
    });
    // A, C (fog), A, C (units again), B; B at once; C then B.
    for (std::deque<int32_t> presses : {std::deque<int32_t>{1, -1, 1, -1, 0}, std::deque<int32_t>{0},
                                        std::deque<int32_t>{-1, 0}})
        EXPECT_TRUE(h.agrees(0x011234, [presses](GuestBench& b) {
            auto script = std::make_shared<std::deque<int32_t>>(presses);
            b.stand_in(0x0084B8, [script] {
                m68k_regs.d[0] = static_cast<uint32_t>(script->front());
                script->pop_front();
                flags_from_d0();
            });
        })) << presses.size();
}

// A scripted menu_run: each answer's D0 (with its flags), A0 and A1 in turn.
void scripted_menu(GuestBench& b, std::vector<ReportsBench::Answer> answers)
{
    auto script = std::make_shared<std::deque<ReportsBench::Answer>>(answers.begin(), answers.end());
    b.stand_in(MENU_RUN, [script] {
        ReportsBench::Answer a = script->empty() ? ReportsBench::Answer{0} : script->front();
        if (!script->empty())
            script->pop_front();
        m68k_regs.d[0] = static_cast<uint32_t>(a.d0);
        m68k_regs.a[0] = a.a0;
        m68k_regs.a[1] = a.a1;
        flags_from_d0();
    });
}

void army_names(GuestBench& b)
{
    for (uint32_t n = 0; n < 8; ++n)
        for (uint32_t i = 0; i < 8; ++i)
            b.ram8(army_record(n) + ARMY_NAME + i, static_cast<uint8_t>(0x41 + 8 * n + i));
}

TEST_F(Diff, MusicDialog)
{
    DiffHarness h({{0x011E2C, kMusicDialog, 0x011F22}, {0x011FCA, kMusicItems, 0x012064}}, {register_reports_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        ASSERT_TRUE(b.rom().pattern(0x011F22, 144, [](uint32_t i) { return 0x20 + i; }));
        logging_stand_ins(b, {0x00A138, 0x005B1E, 0x00829A, PRINT_PSTRING_TILES, PRINT_8CHAR_TILES, PRINT_PSTRING_BIG,
                              PRINT_NUMBER_BIG, 0x007D5E, SOUND_COMMAND, ARMY_MUSIC_PLAY});
        army_names(b);
        for (uint32_t n = 0; n < 8; ++n)
            b.ram8(army_record(n) + ARMY_MUSIC, static_cast<uint8_t>(n));
        b.ram8(FANFARE_COUNT, 23);
    });
    // The switch both ways with and without a current army; the music of army 7 (to 0) and of
    // army 3, each the current army or not; then B.
    for (uint32_t current : {0u, army_record(3)})
        for (uint8_t on : {0, 1})
            EXPECT_TRUE(h.agrees(0x011E2C, [current, on](GuestBench& b) {
                b.ram32(CURRENT_ARMY, current);
                b.ram8(MUSIC_SWITCH, on);
                scripted_menu(b, {{1, 0x011FD8}, {1, 0x01201A, army_record(7)}, {1, 0x01201A, army_record(3)}, {0}});
            })) << current << " " << int(on);
    // The draw routines at their cells, the music name under the cursor or not.
    for (uint8_t on : {0, 1})
        for (uint32_t entry : {0x012000u, 0x011FCAu})
            EXPECT_TRUE(h.agrees(entry, [on](GuestBench& b) {
                b.ram8(MUSIC_SWITCH, on);
                m68k_regs.a[1] = 0xFF8296;
            })) << std::hex << entry << " " << int(on);
    for (bool cursor : {false, true})
        EXPECT_TRUE(h.agrees(0x01203A, [cursor](GuestBench&) {
            m68k_regs.a[0] = army_record(5);
            m68k_regs.a[1] = 0xFF8716;
            m68k_regs.d[0] = 0xFFE43C;
            m68k_regs.a[2] = cursor ? 0xFFE43C : 0xFFE420;
        })) << cursor;
}

TEST_F(Diff, WeatherAndSettingsLoops)
{
    struct Loop {
        uint32_t entry, table, handler;
        const char* back;
    };
    for (Loop l : {Loop{0x0123F8, 0x01241E, 0x01244C, "beq.s"}, Loop{0x0124E2, 0x01250A, 0x0125BC, "beq.w"}}) {
        DiffHarness h({{l.entry, table_loop(l.table, l.back), l.table}}, {register_reports_routines});
        ASSERT_TRUE(h.ready()) << h.error();
        h.common([l](GuestBench& b) {
            ASSERT_TRUE(b.rom().pattern(l.table, 300, [](uint32_t i) { return 0x50 + 3 * i; }));
            b.continuation(l.handler);
        });
        for (int32_t choice : {0, 1})
            EXPECT_TRUE(h.agrees(l.entry, [choice, l](GuestBench& b) { scripted_menu(b, {{choice, l.handler}}); }))
                << std::hex << l.entry << " " << choice;
    }
}

TEST_F(Diff, ControlDialog)
{
    DiffHarness h({{0x012064, kControlDialog, 0x0121BC}, {0x0121FC, kControlStep, 0}, {0x012234, kControlDraw, 0x01226E}},
                  {register_reports_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        logging_stand_ins(b, {0x0126C4, 0x00A138, 0x005B1E, 0x00829A, PRINT_PSTRING_TILES, PRINT_8CHAR_TILES,
                              PRINT_PSTRING_BIG, 0x007D5E, MENU_BUILD});
        army_names(b);
        static constexpr uint8_t CONTROLS[8] = {1, 2, 0x80, 0, 1, 0x82, 2, 1};
        for (uint32_t n = 0; n < 8; ++n) {
            b.ram8(army_record(n) + ARMY_CONTROL, CONTROLS[n]);
            b.ram8(army_record(n) + ARMY_ALLIANCE, static_cast<uint8_t>(n % 3 == 0 ? 0x03 : 0x02));
        }
    });
    // The gate (sequence 5, a campaign from the title's item, neither) by each map-loop mode; a
    // step of each control value, B refused once, then B.
    struct Case {
        uint8_t sequence, campaign, mode;
    };
    for (Case c : {Case{5, 0, 0}, Case{4, 1, 1}, Case{0, 0, 0}})
        EXPECT_TRUE(h.agrees(0x012064, [c](GuestBench& b) {
            b.ram8(SEQUENCE_MATCH, c.sequence);
            b.ram8(CAMPAIGN_STARTED, c.campaign);
            b.ram8(MAP_LOOP_MODE, c.mode);
            std::vector<ReportsBench::Answer> answers;
            for (uint32_t n : {0u, 1u, 2u, 3u, 5u})
                answers.push_back({1, 0x0121FC, WORK_LIST_ENTRIES + 4 * n});
            answers.push_back({0});
            answers.push_back({0});
            scripted_menu(b, answers);
            auto survivors = std::make_shared<std::deque<int32_t>>(std::deque<int32_t>{1, 0});
            b.stand_in(0x00B80A, [survivors] {
                m68k_regs.d[0] = static_cast<uint32_t>(survivors->front());
                survivors->pop_front();
                flags_from_d0();
            });
        })) << int(c.sequence) << " " << int(c.campaign) << " " << int(c.mode);
    // The control text of each value, under the cursor or not.
    for (uint8_t control : {0, 1, 2, 0x80, 0x81})
        for (bool cursor : {false, true})
            EXPECT_TRUE(h.agrees(0x012234, [control, cursor](GuestBench& b) {
                b.ram8(army_record(4) + ARMY_CONTROL, control);
                b.ram32(WORK_LIST_ENTRIES + 16, army_record(4));
                m68k_regs.a[0] = WORK_LIST_ENTRIES + 16;
                m68k_regs.a[1] = 0xFF862C;
                m68k_regs.d[0] = 0xFFE45A;
                m68k_regs.a[2] = cursor ? 0xFFE45A : 0xFFE420;
            })) << int(control) << " " << cursor;
}

} // namespace
