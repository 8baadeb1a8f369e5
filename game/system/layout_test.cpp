// Layouts of the system routines: over runs that take every path, the kit's instruction
// lengths summed from each entry reach the call sites and return addresses the routines'
// descriptions give and fill the span to the next routine or table exactly.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/kit/kit.h"
#include "game/kit/layout.h"
#include "game/system/system_routines.h"
#include "game/system/vblank_test_support.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

using namespace vblank_test;

namespace {

struct LayoutRun {
    uint32_t entry;
    std::function<void(GuestBench&)> prepare; // may be empty
    bool interrupt = false;                   // entered as the V-blank service is
};

struct CallSite {
    uint32_t site, target, return_address;
};

struct Span {
    const char* name;
    uint32_t from, to;                                // the routines' span: [from, to); to 0: the layout alone
    std::vector<LayoutRun> runs;                            // together they take every path
    std::vector<CallSite> calls;                      // the calls made from the span, in order of first use
    std::vector<std::pair<uint32_t, uint32_t>> data = {}; // tables inside the span
};

struct SystemLayout : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        machine.vdp.regs[1] = 0x74;
        machine.vdp.regs[15] = 2;
    }
    void check(const Span& s)
    {
        SCOPED_TRACE(s.name);
        kit::LayoutRecorder layout(s.runs.front().entry);
        for (size_t i = 0; i < s.runs.size(); ++i) {
            SCOPED_TRACE(i);
            const LayoutRun& r = s.runs[i];
            if (r.prepare)
                r.prepare(bench);
            layout.restart(r.entry);
            ASSERT_TRUE(r.interrupt ? bench.call_interrupt(r.entry) : bench.call(r.entry));
        }
        EXPECT_EQ(layout.errors(), "");
        if (s.to) {
            EXPECT_EQ(layout.tiles(s.from, s.to, s.data), "");
        }
        // the distinct calls made, by site and target
        std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen, want;
        for (const kit::LayoutCall& c : layout.calls_from(s.from, s.to ? s.to : s.from + 0x200))
            seen.insert({c.site, c.target, c.return_address});
        for (const CallSite& c : s.calls)
            want.insert({c.site, c.target, c.return_address});
        EXPECT_EQ(seen, want);
    }
};

auto ram8(uint32_t at, uint8_t v) { return [=](GuestBench& b) { b.ram8(at, v); }; }
auto both(std::function<void(GuestBench&)> a, std::function<void(GuestBench&)> c)
{
    return [=](GuestBench& b) {
        a(b);
        c(b);
    };
}

// Modes 1, 5, 2 and 3 lie back to back from $0054F0 to mode 4's entry; mode 4 ends at its
// weather table, whose four longs lead to the ring transfer. Each mode runs with the wait flag
// down (the early return) and up; mode 3 with and without the switch of plane A's image, to
// each image; mode 4 counting, and stepping in weathers 0 (nothing), 2 (a record's tiles) and
// 3 in phase 0 (its own record) and phase 1 (the clear).
TEST_F(SystemLayout, FullScreenBitmapBlinkAndBattleModes)
{
    auto waiting = ram8(0xFF0120, 1);
    auto idle = ram8(0xFF0120, 0);
    auto weather = [](uint8_t w, uint8_t phase) {
        return [=](GuestBench& b) {
            b.ram8(0xFF0120, 1);
            b.ram8(0xFFCD46, 1);
            b.ram8(0xFFCD47, phase);
            b.ram8(0xFFCDAA, w);
        };
    };
    for (unsigned k = 0; k < 4; ++k) {
        ASSERT_TRUE(bench.rom().be32(0x0059AE + 4 * k, 0x060000 + 0x20 * k));
        for (unsigned p = 0; p < 3; ++p) {
            ASSERT_TRUE(bench.rom().be32(0x060000 + 0x20 * k + 6 * p, source_long(0xFF4000)));
            ASSERT_TRUE(bench.rom().be16(0x060004 + 0x20 * k + 6 * p, source_word(0xFF4000)));
        }
    }
    check({"modes 1, 5, 2 and 3",
           0x0054F0,
           0x005876,
           {{0x0054F0, idle},
            {0x0054F0, waiting},
            {0x005602, idle},
            {0x005602, waiting},
            {0x005714, nullptr},
            {0x005716, idle},
            {0x005716, both(waiting, ram8(0xFFCDB3, 5))},
            {0x005716, both(both(waiting, ram8(0xFFCDB3, 1)), ram8(0xFFCDB4, 1))},
            {0x005716, both(both(waiting, ram8(0xFFCDB3, 1)), ram8(0xFFCDB4, 0))}},
           {}});
    check({"mode 4",
           0x005876,
           0x0059BE,
           {{0x005876, idle},
            {0x005876, both(waiting, ram8(0xFFCD46, 5))},
            {0x005876, weather(0, 0)},
            {0x005876, weather(2, 1)},
            {0x005876, weather(3, 2)},
            {0x005876, weather(3, 0)}},
           {{0x005968, 0x00514E, 0x00596C}},
           {{0x0059AE, 0x0059BE}}});
}

// The DMA fill ends at the V-blank routine's entry.
TEST_F(SystemLayout, VramClearDma)
{
    check({"vram_clear_dma",
           0x00514E,
           0x00518C,
           {{0x00514E, [](GuestBench&) {
                 m68k_regs.d[5] = 0x0200;
                 m68k_regs.d[7] = 0x0A200003;
             }}},
           {}});
}


// The V-blank routine to its mode table, the seven JMP entries, mode 0 to its colour table and
// mode 6 to the sequences' strip routine; the ring transfer, the DMA of a RAM run and the wait
// for V-blank. The V-blank routine runs handed over to the system program, with the display
// not ready, in modes 2 and 6 (no colour copy) and 1, with the frame timer at 0 and counting;
// mode 0 with a ring update and without, waiting and not, each countdown expiring and not;
// mode 6 outside a break-in, with Start up and down, with and without the colour request.
TEST_F(SystemLayout, VblankRoutineModeTableMapAndSequenceModes)
{
    bench.continuation(0x0FA00C);
    bench.continuation(0x000382);
    bench.record_calls(0x0137C6);
    bench.record_calls(0x070000);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_TRUE(bench.rom().be32(0x0049FA + 4 * i, 0x070000));
    auto frame = [](uint8_t mode, uint8_t ready, uint16_t timer, uint16_t system) {
        return [=](GuestBench& b) {
            b.ram16(0xFF0040, system);
            b.ram8(0xFF0110, mode);
            b.ram8(0xFFCDA0, ready);
            b.ram16(0xFF0150, timer);
            b.ram8(0xFF0120, 0);
            b.ram8(0xFF0100, 0);
            b.ram8(0xFF013A, 0);
        };
    };
    check({"vint_handler",
           0x00518C,
           0x00523E,
           {{0x00518C, frame(1, 1, 0, 1), true},
            {0x00518C, frame(1, 0, 0, 0), true},
            {0x00518C, frame(2, 1, 5, 0), true},
            {0x00518C, frame(6, 1, 0, 0), true},
            {0x00518C, frame(1, 1, 0, 0), true}},
           {{0x005214, 0x00524A, 0x005218}, {0x00521E, 0x0050F0, 0x005222}, {0x005222, 0x005AF4, 0x005226},
            {0x005214, 0x005262, 0x005218}, {0x005214, 0x005244, 0x005218}}});
    std::vector<LayoutRun> entries;
    for (uint32_t n = 0; n < 7; ++n)
        entries.push_back({0x00523E + 6 * n, frame(0, 1, 0, 0)});
    check({"mode table", 0x00523E, 0x005268, entries, {}});

    auto map = [](uint8_t update, uint8_t waiting, uint8_t set1, uint8_t set2, uint8_t cycle) {
        return [=](GuestBench& b) {
            b.ram8(0xFFCD2E, update);
            b.ram8(0xFF0120, waiting);
            b.ram8(0xFFCD46, set1);
            b.ram8(0xFFCDA2, set2);
            b.ram8(0xFFCD89, cycle);
            b.ram8(0xFFCD47, 2);
            b.ram8(0xFFCD88, 11);
        };
    };
    check({"mode 0",
           0x00526A,
           0x005490,
           {{0x00526A, map(1, 0, 5, 5, 5)},
            {0x00526A, map(1, 0, 5, 5, 1)},
            {0x00526A, map(0, 0, 5, 5, 5)},
            {0x00526A, map(0, 1, 1, 1, 1)},
            {0x00526A, map(0, 1, 1, 1, 1)}},
           {{0x0052FA, 0x0059BE, 0x0052FE}, {0x00530E, 0x0059BE, 0x005312}, {0x005318, 0x0137C6, 0x00531E}}});

    auto sequence = [](uint8_t breakable, uint8_t pad, uint8_t request) {
        return [=](GuestBench& b) {
            b.ram8(0xFF0100, breakable);
            b.ram8(0xFF0141, pad);
            b.ram8(0xFF013A, request);
        };
    };
    check({"mode 6",
           0x002CB2,
           0x002D58,
           {{0x002CB2, sequence(0, 0, 0)},
            {0x002CB2, sequence(1, 0, 8)},
            {0x002CB2, sequence(1, 0x80, 0)}},
           {{0x002D52, 0x070000, 0x002D54}}});

    check({"random_next",
           0x005AF4,
           0x005B1E,
           {{0x005AF4, [](GuestBench& b) { b.ram32(0xFF0020, 0); }}, {0x005AF4, [](GuestBench& b) { b.ram32(0xFF0020, 5); }}},
           {}});

    auto ring = [](uint16_t offset) {
        return [=](GuestBench& b) {
            b.ram16(0xFFCD24, offset);
            b.ram32(0xFFCD26, 0xFF8000);
            b.ram32(0xFFCD2A, 0xE080);
        };
    };
    auto run = [](uint16_t bytes) {
        return [=](GuestBench&) {
            m68k_regs.d[0] = 0xE000;
            m68k_regs.d[1] = 0xFF8000;
            m68k_regs.d[2] = bytes;
        };
    };
    // the DMA of a RAM run: none, one word, the clamp's edge and past it
    check({"ring transfer and vram_dma_from_ram",
           0x0059BE,
           0x005AA8,
           {{0x0059BE, ring(0)},
            {0x0059BE, ring(7)},
            {0x0059F8, run(0)},
            {0x0059F8, run(2)},
            {0x0059F8, run(0x0A00)},
            {0x0059F8, run(0x0A02)}},
           {{0x0059D4, 0x0059F8, 0x0059D8}, {0x0059F2, 0x0059F8, 0x0059F6}}});
}

// The sequences' DMA family: each member fills the span to the next routine's entry (the first
// member's end and the four 4096-byte members' order are fixed by the entries that follow).
TEST_F(SystemLayout, SequenceDmaFamily)
{
    const std::pair<uint32_t, uint32_t> members[] = {
        {0x002FB2, 0x003004}, {0x003004, 0x003056}, {0x003056, 0x0030A8}, {0x0030A8, 0x00318A},
        {0x00318A, 0x0031DC}, {0x003224, 0x00326E}, {0x00326E, 0x0032B8}, {0x0032B8, 0x003302},
        {0x003302, 0x00334C}, {0x00334C, 0x003396}, {0x003396, 0x0033E0}, {0x0033E0, 0x00342A},
    };
    for (const auto& [entry, next] : members) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        check({"member", entry, next, {{entry, nullptr}}, {}});
    }
    check({"seq_dma_patterns_7c80", 0x002F2E, 0x002F80, {{0x002F2E, nullptr}}, {}});
}

// The sprite builder: its loop over the 80 records with a running and a stopped record, from
// its entry to object_motion_clip's. The motion step, the pieces and the animation from their
// entries: each side of every test (stopped, entering the window or not, drawn and still inside,
// left with and without the clear bit; not drawn, a piece at x 0; not animated, counting, the
// frame change with and without the wrap). Their steps in the plainest forms end short of the
// next entries ($0035CC of $0035D4, $003640 of $003644, $00367C of $00368E), so those three are
// checked for their layout and their calls only.
TEST_F(SystemLayout, SpriteBuilding)
{
    bench.ram_fill(0xFFD100, 0x1400, 0);
    ASSERT_TRUE(bench.rom().bytes(0x030000, {1, 7, 0, 0, 0, 1, 0x10, 0, 0, 0, 2, 0xF0}));
    ASSERT_TRUE(bench.rom().longs(0x030020, {0x030000, 0x030000}));
    auto record = [](uint8_t flags, uint16_t x, uint16_t y, uint8_t reload, uint8_t count, uint8_t index) {
        return [=](GuestBench& b) {
            b.ram_fill(0xFFD100, 0x40, 0);
            b.ram32(0xFFD100, 0x0035D4);
            b.ram32(0xFFD104, 0x030000);
            b.ram8(0xFFD10A, flags);
            b.ram8(0xFFD10C, count);
            b.ram8(0xFFD10D, reload);
            b.ram8(0xFFD10E, index);
            b.ram8(0xFFD10F, 2);
            b.ram32(0xFFD110, static_cast<uint32_t>(x) << 16);
            b.ram32(0xFFD114, static_cast<uint32_t>(y) << 16);
            b.ram32(0xFFD130, 0x030020);
            b.ram8(0xFFD141, 0); // record 1 stopped
            m68k_regs.a[0] = 0xFFD100;
            b.ram32(0xFF0152, 0xFF0400);
        };
    };
    check({"sprites_build",
           0x003512,
           0x00355E,
           {{0x003512, record(0x81, 200, 200, 0, 0, 0)}},
           {{0x00353A, 0x0035D4, 0x00353C}, {0x00353C, 0x00355E, 0x003540}, {0x003540, 0x0035D6, 0x003544}}});
    check({"motion, pieces and animation", 0x00355E, 0, {
        {0x00355E, record(0x00, 200, 200, 0, 0, 0)}, // stopped
        {0x00355E, record(0x01, 200, 200, 0, 0, 0)}, // enters the window
        {0x00355E, record(0x01, 600, 200, 0, 0, 0)}, // stays outside across
        {0x00355E, record(0x01, 200, 600, 0, 0, 0)}, // stays outside down
        {0x00355E, record(0x81, 200, 200, 0, 0, 0)}, // drawn, still inside
        {0x00355E, record(0x81, 200, 0xFFFF, 0, 0, 0)}, // drawn, left downwards: parked
        {0x00355E, record(0x83, 0x8000, 200, 0, 0, 0)}, // drawn, left across, cleared
        {0x0035D6, record(0x01, 200, 200, 0, 0, 0)}, // not drawn
        {0x0035D6, record(0x81, 0, 200, 0, 0, 0)},   // drawn; the first piece lands on x 0
        {0x003644, record(0x81, 0, 0, 0, 0, 0)},     // not animated
        {0x003644, record(0x81, 0, 0, 3, 2, 0)},     // counting
        {0x003644, record(0x81, 0, 0, 3, 1, 0)},     // the next frame
        {0x003644, record(0x81, 0, 0, 3, 1, 1)},     // the next frame wraps to 0
    }, {{0x0035E0, 0x003644, 0x0035E4}}});
    // the record clear, entered by the motion step's branch above and alone, fills its span to
    // the sprite buffer's clear
    check({"object_clear", 0x00368E, 0x0036A0, {{0x00368E, [](GuestBench&) { m68k_regs.a[0] = 0xFFD100; }}}, {}});
    check({"sprite_buffer_clear", 0x0036A0, 0, {{0x0036A0, nullptr}}, {}});
}

// The sequences' V-blank helpers: the strips run on into the display copies, which end at the
// first DMA member; the step routine's computed call returns to $003206, and its table of
// seven longs at $003208 leads to the next member.
TEST_F(SystemLayout, SequenceVblankHelpers)
{
    bench.record_calls(0x070000);
    ASSERT_TRUE(bench.rom().longs(0x003208, {0x070000, 0x070000, 0x070000, 0x070000, 0x070000, 0x070000, 0x070000}));
    auto port = [](GuestBench& b) {
        m68k_regs.a[0] = 0xC00000;
        b.ram8(0xFF0130, 3);
    };
    check({"seq_vint_strips and seq_vint_display", 0x002D58, 0x002F2E, {{0x002D58, port}, {0x002E40, port}}, {}});
    check({"seq_vint_step", 0x0031DC, 0x003224, {{0x0031DC, port}}, {{0x003204, 0x070000, 0x003206}}, {{0x003208, 0x003224}}});
}

// The opening's effect steps, copies and clears from $00281E to V-blank mode 6, over runs that
// take each side of their tests. Where the steps in their plainest forms end short of the next
// entry (the two rectangle copies, copy_word_run, the driver start, the plane fill and the mask
// step, and the object table's clear, two bytes short) only the layout is checked; the others
// fill their spans.
TEST_F(SystemLayout, OpeningStepsCopiesAndClears)
{
    bench.record_calls(0x00284E);
    bench.ram_fill(0xFFD100, 0x1400, 0);
    auto counting = [](uint8_t step, uint8_t countdown) {
        return [=](GuestBench& b) {
            b.ram8(0xFF0130, step);
            b.ram8(0xFF0132, countdown);
        };
    };
    auto rect = [](GuestBench&) {
        m68k_regs.a[0] = 0xFF8000;
        m68k_regs.a[1] = 0xFF2000;
        m68k_regs.a[2] = 0xFF3000;
        m68k_regs.d[0] = 1;
        m68k_regs.d[1] = 1;
        m68k_regs.d[2] = 1;
    };
    auto filling = [](uint8_t n) { return [=](GuestBench& b) { b.ram8(0xFF0158, n); }; };
    auto scroll = [](uint8_t pictures, uint16_t v) {
        return [=](GuestBench& b) {
            b.ram8(0xFF0131, pictures);
            b.ram16(0xFF0204, v);
        };
    };
    struct Step {
        const char* name;
        uint32_t from, to;
        std::vector<LayoutRun> runs;
        std::vector<CallSite> calls;
    } filled[] = {
        {"plane clears", 0x00286E, 0x00289E, {{0x00286E, nullptr}, {0x002888, nullptr}}, {{0x00286E, 0x002888, 0x002872}}},
        {"scroll pair", 0x0028B2, 0x002918, {{0x0028B2, scroll(0, 0)}, {0x0028B2, scroll(1, 0)}},
         {{0x0028D2, 0x00281E, 0x0028D6}, {0x0028E6, 0x00295C, 0x0028EA}, {0x0028FE, 0x00281E, 0x002902}, {0x002912, 0x00295C, 0x002916}}},
        {"hscroll", 0x002954, 0x00295C, {{0x002954, nullptr}}, {}},
        {"palette a", 0x00297C, 0x0029C2, {{0x00297C, counting(0, 1)}, {0x00297C, counting(0, 2)}, {0x00297C, counting(7, 1)}},
         {{0x0029BC, 0x00284E, 0x0029C0}}},
        {"palette b", 0x002A34, 0x002A76, {{0x002A34, counting(0, 1)}, {0x002A34, counting(0, 2)}, {0x002A34, counting(7, 1)}},
         {{0x002A70, 0x00284E, 0x002A74}}},
        {"noise", 0x002B20, 0x002B7A, {{0x002B20, counting(0xFF, 1)}, {0x002B20, counting(0, 2)}, {0x002B20, counting(7, 1)}}, {}},
        {"silence", 0x002B7A, 0x002BA4, {{0x002B7A, nullptr}}, {}},
        {"palette c", 0x002BA4, 0x002C12,
         {{0x002BA4, counting(0xFF, 1)}, {0x002BA4, counting(0, 1)}, {0x002BA4, counting(0, 2)}, {0x002BA4, counting(14, 1)}},
         {{0x002BE0, 0x00284E, 0x002BE4}, {0x002C0C, 0x00284E, 0x002C10}}},
        {"palette d", 0x002C5E, 0x002CA0, {{0x002C5E, counting(0xFF, 1)}, {0x002C5E, counting(0, 2)}, {0x002C5E, counting(7, 1)}},
         {{0x002C9A, 0x00284E, 0x002C9E}}},
        {"vscroll", 0x002CA0, 0x002CB2, {{0x002CA0, scroll(0, 10)}, {0x002CA0, scroll(0, 56)}}, {}},
    };
    for (const Step& s : filled)
        check({s.name, s.from, s.to, s.runs, s.calls});
    struct Short {
        const char* name;
        uint32_t from;
        std::vector<LayoutRun> runs;
        std::vector<CallSite> calls;
    } laid_out[] = {
        {"copy_tile_rect", 0x00281E, {{0x00281E, rect}}, {}},
        {"objects_clear_all", 0x00289E, {{0x00289E, nullptr}}, {}},
        {"copy_word_run", 0x00284E, {{0x00284E, rect}}, {}},
        {"copy_rect_stride80", 0x00295C, {{0x00295C, rect}}, {}},
        {"plane fill", 0x002A76, {{0x002A76, filling(0)}, {0x002A76, filling(3)}, {0x002A76, filling(12)}}, {}},
        {"mask step", 0x002C12, {{0x002C12, counting(0, 1)}, {0x002C12, counting(10, 1)}}, {}},
        {"driver start", 0x0029C2, {{0x0029C2, nullptr}}, {}},
    };
    for (const Short& s : laid_out)
        check({s.name, s.from, 0, s.runs, s.calls});
}

// The opening's object scripts from opening_object_setup to the rectangle copy at $00281E, each
// stage counting and moving on (the copies through copy_word_run and copy_tile_rect are
// stand-ins). The setup, the strip object's first stage and the timed start end two bytes short
// of the next entries: those three are checked for their layout only.
TEST_F(SystemLayout, OpeningObjectScripts)
{
    bench.record_calls(0x00284E);
    bench.record_calls(0x00281E);
    bench.record_calls(0x00368E);
    ASSERT_TRUE(bench.rom().longs(0x003D78, {0xFFD200}));
    auto stage = [](uint8_t timer, uint8_t step, uint8_t arg) {
        return [=](GuestBench& b) {
            b.ram_fill(0xFFD100, 0x40, 0);
            b.ram8(0xFFD136, timer);
            b.ram8(0xFFD137, step);
            b.ram8(0xFFD128, arg);
            m68k_regs.a[0] = 0xFFD100;
        };
    };
    struct Filled {
        const char* name;
        uint32_t from, to;
        std::vector<LayoutRun> runs;
        std::vector<CallSite> calls;
    } filled[] = {
        {"opening_object_wait", 0x00259E, 0x0025DE, {{0x00259E, stage(2, 0, 0)}, {0x00259E, stage(1, 0, 0)}}, {}},
        {"opening_object_play", 0x0025DE, 0x002632,
         {{0x0025DE, stage(0, 0, 0)}, {0x0025DE, stage(0, 3, 0)}, {0x0025DE, stage(0, 17, 0)}}, {}},
        {"follower_fade_in", 0x002632, 0x002680, {{0x002632, stage(0, 0xFF, 0)}, {0x002632, stage(0, 8, 0)}},
         {{0x002664, 0x00284E, 0x00266A}}},
        {"follower_cycle and object_idle", 0x002680, 0x0026D4,
         {{0x002680, stage(2, 0, 0)}, {0x002680, stage(1, 0xFF, 0)}, {0x002680, stage(1, 5, 0)}, {0x0026CE, nullptr}},
         {{0x0026BE, 0x00284E, 0x0026C4}}},
        {"ramp stages and the idle handlers", 0x002754, 0x0027C2,
         {{0x002754, stage(2, 0, 0)}, {0x002754, stage(1, 0, 0)}, {0x002770, stage(2, 0, 0)}, {0x002770, stage(1, 0xFF, 0)},
          {0x002770, stage(1, 7, 0)}, {0x0027B8, nullptr}, {0x0027BC, nullptr}},
         {{0x0027A2, 0x00284E, 0x0027A8}}},
        {"timed_object_count", 0x0027F8, 0x00281E, {{0x0027F8, stage(0, 0, 5)}, {0x0027F8, stage(0, 4, 5)}}, {}},
        {"opening_strip_object_step", 0x0026EA, 0x002754,
         {{0x0026EA, stage(2, 0, 0)}, {0x0026EA, stage(1, 13, 0)}, {0x0026EA, stage(1, 4, 0)}, {0x0026EA, stage(1, 0, 0)}},
         {{0x002734, 0x00281E, 0x00273A}}},
    };
    for (const Filled& f : filled)
        check({f.name, f.from, f.to, f.runs, f.calls});
    check({"setup, strip start and timed start", 0x002580, 0,
           {{0x002580, stage(0, 0, 0)}, {0x0026D4, stage(0, 0, 0)}, {0x0027C2, stage(0, 0, 0)}}, {}});
}

// The pad set-up to the VRAM clear and the rectangle fill to the pad reading fill their spans;
// the block swap's steps end two bytes short of the fill ($0050D2) and are checked for their
// layout only.
TEST_F(SystemLayout, PadSetUpAndRectangleHelpers)
{
    auto rect = [](GuestBench&) {
        m68k_regs.a[0] = 0xFF2000;
        m68k_regs.a[1] = 0xFF3000;
        m68k_regs.d[1] = 1;
        m68k_regs.d[2] = 1;
    };
    check({"pad_init", 0x00503C, 0x005052, {{0x00503C, nullptr}}, {}});
    check({"fill_word_rect", 0x0050D4, 0x0050F0, {{0x0050D4, rect}}, {}});
    check({"swap_word_blocks", 0x0050B2, 0, {{0x0050B2, rect}}, {}});
}

// The wait for V-blank over frames of a game loop (the V-blank routine a stand-in that clears the
// wait byte, so only the wait's own instructions are laid out): the poll at $005AD2 taken while
// the byte is up and left when it drops. Its steps end at $005ADC; the six bytes up to
// pads_state_reset hold nothing they name, so the layout alone is checked.
namespace {
void layout_wait_loop()
{
    for (;;) {
        kit::note_returned(0x005AC6);
        if (korv_jsr(0x001000, 0x005AC6, 0x001004, kit::timing::BSR, dispatch_slot<0x005AC6>()))
            return;
    }
}
} // namespace

TEST_F(SystemLayout, WaitForVblank)
{
    dispatch_install(0x001000, layout_wait_loop);
    bench.vblank_stand_in();
    kit::LayoutRecorder layout(0x005AC6);
    bench.start(0x001000);
    bench.run_frames(3);
    EXPECT_EQ(layout.errors(), "");
    EXPECT_GE(layout.steps().size(), 12u); // three waits of at least four instructions
}

// The members that clear the request byte write it with MOVE.B #0: one byte write, no read.
TEST_F(SystemLayout, SequenceDmaRequestWrittenWithoutARead)
{
    for (uint32_t entry : {0x002F2Eu, 0x002FB2u, 0x003004u, 0x003056u, 0x0030A8u, 0x00318Au}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        bench.ram8(0xFF013A, 8);
        ASSERT_TRUE(bench.call(entry));
        std::vector<Access> at_request;
        for (const Access& a : bench.log().entries())
            if (a.address == 0xFF013A)
                at_request.push_back(a);
        ASSERT_EQ(at_request.size(), 1u) << bench.log().dump();
        EXPECT_EQ(at_request[0].kind, ACCESS_W8);
        EXPECT_EQ(at_request[0].value, 0u);
        EXPECT_EQ(at_request[0].cycle, 0u); // the routine's first access
    }
}

} // namespace
