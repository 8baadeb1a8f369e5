// State 4: the set-up on the first call, the sub-state table, the device event and the forced
// wait for the device, the menus before a call, the cursor object and its handlers.
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/layout.h"
#include "game/link/link_routines.h"
#include "game/sysprog/sysprog_test_support.h"

namespace {

constexpr uint32_t SUBSTATE = 0xFFC540;

std::vector<RegistrationFn> with_link_driver()
{
    std::vector<RegistrationFn> routines = sysprog_test::routines();
    routines.push_back(register_link_routines);
    return routines;
}

struct MainScreen : ::testing::Test {
    GuestBench bench;
    int frames = 0;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use(with_link_driver()));
        ASSERT_TRUE(sysprog_test::screen_data(bench));
        machine.vdp.regs[15] = 2;
        // The frame's wait: the V-blank service's end.
        bench.stand_in(0x0FA73C, [this] {
            frames += 1;
            bench.ram8(0xFFC410, 0);
            m68k_regs.d[0] = 3;
        });
        // The link driver as built (no device on the port); the protocol's open a seam.
        ASSERT_TRUE(bench.count_calls(0x0FD80E));
        bench.record_calls(0x0FF25E);
        for (uint32_t at : {0x0FA6D2u, 0x0FA9C6u, 0x0FB2EEu})
            ASSERT_TRUE(bench.count_calls(at));
    }
    void state(uint16_t w) { bench.ram16(0xFFC402, w); }
};

// The first call after state 4 is entered runs the set-up only: no object pass, no sub-state;
// with sub-state 0 the link area is cleared, the link started and sub-state 16 chosen when the
// device is ready, else 4 with the wait flag $FF.
TEST_F(MainScreen, TheFirstCallRunsTheSetUpOnly)
{
    for (bool ready : {true, false}) {
        SCOPED_TRACE(ready);
        GuestBench b;
        ASSERT_TRUE(b.use(with_link_driver()));
        ASSERT_TRUE(sysprog_test::screen_data(b));
        b.stand_in(0x0FA73C, [&] { b.ram8(0xFFC410, 0); });
        ASSERT_TRUE(b.count_calls(0x0FD80E));
        b.record_calls(0x0FF25E);
        ASSERT_TRUE(b.count_calls(0x0FA6D2));
        ASSERT_TRUE(b.rom().be8(0x0001C5, 0x31));
        b.ram16(0xFFC402, 4);
        b.ram_fill(0xFFC500, 0x200, 0x55);
        b.ram16(SUBSTATE, 0);
        b.ram16(0xFFFF18, ready ? 1 : 0);
        b.ram8(0xFFC542, 0x77);
        m68k_regs.sr = 0x2000;
        ASSERT_TRUE(b.call(0x0FB242));
        EXPECT_EQ(b.peek16(0xFFC402), 0x8004);
        EXPECT_EQ(b.calls(0x0FA6D2), 0);
        EXPECT_EQ(b.calls(0x0FF25E), 1) << "the link opened";
        EXPECT_EQ(b.calls(0x0FD80E), 3) << "the driver's functions 0, 4 and 8";
        EXPECT_EQ(b.peek16(SUBSTATE), ready ? 16 : 4);
        EXPECT_EQ(b.peek8(0xFFC542), ready ? 0x00 : 0xFF);
        EXPECT_EQ(b.peek16(0xFFC586), 2) << "header byte '1'";
        EXPECT_EQ(b.peek8(0xFFC600), 0) << "the link context cleared";
        EXPECT_EQ(b.peek16(0xFFCD3E), 0x2607);
        EXPECT_EQ(b.peek16(0xFFB000), 4);
        EXPECT_EQ(b.peek8(0xFFC41C), 0);
        EXPECT_EQ(b.peek8(0xFF0031) & 0x40, 0x40) << "display on";
        EXPECT_EQ(m68k_regs.sr & 0x0700, 0);
        EXPECT_EQ(b.peek16(0xFF0302), 0x0EEE);
        EXPECT_EQ(b.peek8(0xFFC412) & 1, 1) << "the colour upload asked for";
    }
}

// A set-up with a sub-state in progress rebuilds the screen and keeps the link and its area.
TEST_F(MainScreen, ASetUpWithASubStateKeepsTheLink)
{
    state(4);
    bench.ram_fill(0xFFC500, 0x200, 0x55);
    bench.ram16(SUBSTATE, 0x8034);
    ASSERT_TRUE(bench.call(0x0FB242));
    EXPECT_EQ(bench.calls(0x0FA9C6), 0);
    EXPECT_EQ(bench.peek16(SUBSTATE), 0x8034);
    EXPECT_EQ(bench.peek8(0xFFC500), 0x55);
    EXPECT_EQ(bench.peek8(0xFFC542), 0x55);
    EXPECT_EQ(bench.peek8(0xFFC6FF), 0x55);
}

// Sub-states 24, 36, 40 and 48 do nothing; 72 and 80 run one routine; the low bits and the
// high byte of the word do not change which routine runs.
TEST_F(MainScreen, TheSubStateTable)
{
    bench.record_calls(0x0FB490);
    bench.ram8(0xFFC542, 0xFF);
    for (uint16_t w : {uint16_t{24}, uint16_t{36}, uint16_t{0x8028}, uint16_t{0x0033}}) {
        SCOPED_TRACE(w);
        state(0x8004);
        bench.ram16(SUBSTATE, w);
        bench.ram_fill(0xFF8000, 0x200, 0);
        ASSERT_TRUE(bench.call(0x0FB242));
        EXPECT_EQ(bench.peek16(SUBSTATE), w);
        EXPECT_EQ(bench.peek32(0xFF8200), 0u) << "no message";
    }
    for (uint16_t w : {uint16_t{72}, uint16_t{80}, uint16_t{0x8053}}) {
        state(0x8004);
        bench.ram16(SUBSTATE, w);
        ASSERT_TRUE(bench.call(0x0FB242));
    }
    EXPECT_EQ(bench.calls(0x0FB490), 3);
    EXPECT_EQ(bench.calls(0x0FB2EE), 0);
}

// While $FFC542 and $FFFF18 are 0, sub-state 20 is forced before every call (its first call
// each frame: message 20); a device event's 72 is overwritten by it.
TEST_F(MainScreen, TheForcedWaitForTheDevice)
{
    for (bool event : {false, true}) {
        SCOPED_TRACE(event);
        state(0x8004);
        bench.ram16(SUBSTATE, 0x8004);
        bench.ram8(0xFFC542, 0);
        bench.ram16(0xFFFF18, 0);
        bench.ram16(0xFFFF10, event ? 1 : 0);
        bench.ram8(0xFF0051, 0);
        for (int frame = 0; frame < 2; ++frame) {
            bench.ram_fill(0xFF8200, 8, 0);
            ASSERT_TRUE(bench.call(0x0FB242));
            EXPECT_EQ(bench.peek16(SUBSTATE), 0x8014);
            EXPECT_EQ(bench.peek32(0xFF8200), 0x11110041u) << "message 20 again";
        }
        EXPECT_EQ(bench.peek8(0xFF0051), event ? 1 : 0);
    }
    // Once the device is ready, the link mode's sub-state from the table at $0FB65C.
    ASSERT_TRUE(bench.rom().bytes(0x0FB65C, {8, 4, 16, 28, 0, 0, 0, 0}));
    bench.ram16(0xFFFF10, 0);
    bench.ram16(0xFFFF18, 1);
    bench.ram8(0xFF0051, 3);
    ASSERT_TRUE(bench.call(0x0FB242));
    EXPECT_EQ(bench.peek16(SUBSTATE), 28);
    EXPECT_EQ(bench.peek8(0xFFC542), 0);
}

// The menus before a call: the first call shows the sub-state's message; a decision moves on.
TEST_F(MainScreen, TheMenusBeforeACall)
{
    struct Case {
        uint32_t routine;
        uint16_t substate;
        uint8_t choice;
        uint16_t next;
        int8_t mode; // $FF0051 afterwards, -1: unchanged
    };
    const Case cases[] = {
        {0x0FB4E6, 4, 0, 28, -1}, {0x0FB4E6, 4, 1, 20, 0}, {0x0FB512, 8, 0, 20, 2},
        {0x0FB512, 8, 5, 20, 3},  {0x0FB664, 28, 0, 8, -1}, {0x0FB6CE, 44, 0, 68, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.substate << " " << int(c.choice));
        bench.ram16(SUBSTATE, c.substate);
        bench.ram_fill(0xFF8200, 8, 0);
        m68k_regs.a[6] = SUBSTATE;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(bench.peek32(0xFF8200), 0x11110041u) << "its message";
        bench.ram8(0xFF0051, 0x77);
        ASSERT_TRUE(bench.call(c.routine)); // no decision
        EXPECT_EQ(bench.peek16(SUBSTATE), 0x8000 | c.substate);
        bench.ram8(0xFFC544, 0x80);
        bench.ram8(0xFFC545, c.choice);
        m68k_regs.a[6] = SUBSTATE;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(bench.peek16(SUBSTATE), c.next);
        EXPECT_EQ(bench.peek8(0xFFC544), 0);
        EXPECT_EQ(bench.peek8(0xFF0051), c.mode < 0 ? 0x77 : c.mode);
    }
    EXPECT_EQ(bench.peek8(0xFFC501), 2);
    EXPECT_EQ(bench.peek8(0xFFC502), 1);
}

// The option chooser: Up and Down with sound 173 only when the choice changes, a button
// decides with $AB; the frame from the base and frame tables; Y 4 higher overseas.
TEST_F(MainScreen, TheOptionChooser)
{
    ASSERT_TRUE(bench.rom().bytes(0x0FB962, {0, 0xFF, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(bench.rom().bytes(0x0FBA40, {10, 11, 12, 13, 14, 15, 16, 17}));
    for (uint8_t version : {uint8_t{0x00}, uint8_t{0x80}}) {
        SCOPED_TRACE(int(version));
        bench.ram8(0xFF0042, version);
        const int lift = version ? 4 : 0;
        std::vector<uint8_t> sounds;
        auto run = [&](uint16_t word, uint8_t pressed) {
            bench.ram16(SUBSTATE, word);
            bench.ram8(0xFF0141, pressed);
            m68k_regs.a[0] = 0xFFB000;
            m68k_regs.a[6] = SUBSTATE;
            ASSERT_TRUE(bench.call_keeping(0x0FB970, {"d0-d1", "", std::nullopt}));
            for (uint8_t s : bench.log().sound_requests())
                sounds.push_back(s);
        };
        bench.ram8(0xFFB002, 0x02);
        run(0x000C, 0); // sub-state 12, first frame: base 4
        EXPECT_EQ(bench.peek8(0xFFB002) & 2, 0);
        EXPECT_EQ(bench.peek16(0xFFB020), 216);
        EXPECT_EQ(bench.peek16(0xFFB024), 240 - lift);
        EXPECT_EQ(bench.peek8(0xFFB007), version ? 16 : 14);
        run(0x800C, 0x01); // Up on option 0: nothing
        run(0x800C, 0x03); // Up with Down acts as Up: nothing
        EXPECT_TRUE(sounds.empty());
        run(0x800C, 0x42); // Down and A: the new option decides
        EXPECT_EQ(bench.peek8(0xFFC545), 1);
        EXPECT_EQ(bench.peek8(0xFFC544) & 0x80, 0x80);
        EXPECT_EQ(bench.peek16(0xFFB024), 272 - lift);
        EXPECT_EQ(bench.peek8(0xFFB007), version ? 17 : 15);
        EXPECT_EQ(sounds, (std::vector<uint8_t>{173, 0xAB}));
        bench.ram8(0xFFB002, 0);
        run(0x8008, 0x02); // sub-state 8: base negative, hidden
        EXPECT_EQ(bench.peek8(0xFFB002) & 2, 2);
        bench.ram8(0xFFC544, 0);
    }
}

// The value chooser: only in sub-state 60 with a peer of kind 1; 0 to the low byte of $FFC584,
// drawn in hex at $FF8718 when it changes.
TEST_F(MainScreen, TheValueChooser)
{
    auto run = [&](uint16_t word, uint8_t pressed) {
        bench.ram16(SUBSTATE, word);
        bench.ram8(0xFF0141, pressed);
        m68k_regs.a[0] = 0xFFB000;
        m68k_regs.a[6] = SUBSTATE;
        ASSERT_TRUE(bench.call(0x0FBC7A));
    };
    bench.ram8(0xFFC547, 0);
    bench.ram8(0xFFC545, 9);
    run(0x003C, 0x02);
    EXPECT_EQ(bench.peek8(0xFFB002) & 2, 2);
    EXPECT_EQ(bench.peek8(0xFFC545), 9) << "nothing read with another peer kind";
    bench.ram8(0xFFC547, 1);
    bench.ram16(0xFFC584, 0x0002);
    run(0x003C, 0x00);
    EXPECT_EQ(bench.peek8(0xFFC545), 0);
    run(0x803C, 0x01); // Up at 0
    run(0x803C, 0x02);
    run(0x803C, 0x02);
    bench.ram_fill(0xFF8718, 8, 0);
    run(0x803C, 0x02); // at the limit: not redrawn
    EXPECT_EQ(bench.peek8(0xFFC545), 2);
    EXPECT_EQ(bench.peek32(0xFF8718), 0u);
    run(0x803C, 0x01);
    EXPECT_EQ(bench.peek32(0xFF871C), 0xA031A031u) << "'1' drawn";
    run(0x803C, 0x80);
    EXPECT_EQ(bench.peek8(0xFFC544), 0xFF);
}

// The colour cycle: every 8 frames the next pair, from entry 8 down to 0 and round again.
TEST_F(MainScreen, TheColourCycle)
{
    std::vector<uint32_t> pairs;
    for (uint32_t k = 0; k < 9; ++k)
        pairs.push_back(0x01000100u * (k + 1) + 0x00010000u);
    ASSERT_TRUE(bench.rom().longs(0x0FBD6E, pairs));
    m68k_regs.a[0] = 0xFFB000;
    std::vector<uint16_t> seen;
    for (int f = 0; f < 80; ++f) {
        bench.ram8(0xFFC412, 0);
        ASSERT_TRUE(bench.call_keeping(0x0FBD3A, {"d0", "", std::nullopt}));
        if (bench.peek8(0xFFC412) & 1)
            seen.push_back(bench.peek16(0xFF0362));
    }
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0], 0x0901);
    EXPECT_EQ(seen[1], 0x0801);
    EXPECT_EQ(seen[8], 0x0101);
    EXPECT_EQ(seen[9], 0x0901);
    EXPECT_EQ(bench.peek16(0xFF037C), 0x0900);
}

// The state routine fills $0FB242 up to its sub-state table, whose entries are BRA.W.
TEST_F(MainScreen, LayoutFitsTheAddresses)
{
    state(0x8004);
    bench.ram16(SUBSTATE, 24);
    bench.ram16(0xFFFF10, 1);
    bench.record_calls(0x0FB490);
    kit::LayoutRecorder layout(0x0FB242);
    ASSERT_TRUE(bench.call(0x0FB242)); // event, forced 20
    state(0x8004);
    bench.ram16(0xFFFF10, 0);
    bench.ram8(0xFFC542, 0xFF);
    bench.ram16(SUBSTATE, 24);
    layout.restart(0x0FB242);
    ASSERT_TRUE(bench.call(0x0FB242));
    state(0x0004);
    bench.ram16(SUBSTATE, 0x8010);
    layout.restart(0x0FB242);
    ASSERT_TRUE(bench.call(0x0FB242)); // the set-up
    for (uint32_t e : {0x0FB2AEu, 0x0FB2BAu, 0x0FB2BEu, 0x0FB2C6u}) { // the bare RTS entries
        layout.restart(e);
        ASSERT_TRUE(bench.call(e));
    }
    EXPECT_EQ(layout.tiles(0x0FB242, 0x0FB296), "");
    std::string errors = layout.errors();
    EXPECT_EQ(errors.find("$0FB2"), std::string::npos) << errors;
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls_from(0x0FB242, 0x0FB296))
        sites.push_back(c.site);
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x0FB250, 0x0FB260, 0x0FB272, 0x0FB28C, 0x0FB250, 0x0FB28C}));
}

} // namespace

namespace {

// The value chooser, the hiding, the text cursor and the colour cycle fill $0FBC7A-$0FBD6E.
TEST_F(MainScreen, CursorHandlersFitTheirAddresses)
{
    bench.ram8(0xFFC547, 1);
    bench.ram16(0xFFC584, 5);
    kit::LayoutRecorder layout(0x0FBC7A);
    auto value = [&](uint16_t word, uint8_t pressed, uint8_t choice) {
        bench.ram16(SUBSTATE, word);
        bench.ram8(0xFF0141, pressed);
        bench.ram8(0xFFC545, choice);
        m68k_regs.a[0] = 0xFFB000;
        m68k_regs.a[6] = SUBSTATE;
        layout.restart(0x0FBC7A);
        ASSERT_TRUE(bench.call(0x0FBC7A));
    };
    value(0x003C, 0x00, 0); // first frame
    value(0x803C, 0x40, 0); // decided
    value(0x803C, 0x01, 0); // Up at 0
    value(0x803C, 0x01, 2); // Up
    value(0x803C, 0x02, 5); // Down at the limit
    value(0x803C, 0x02, 1); // Down
    value(0x803C, 0x04, 1); // neither
    value(0x8038, 0x00, 1); // sub-state 56: hidden
    bench.ram8(0xFFC547, 0);
    value(0x803C, 0x00, 1); // another peer kind: hidden
    for (uint16_t sub : {uint16_t{16}, uint16_t{20}}) {
        bench.ram16(SUBSTATE, sub);
        bench.ram16(0xFFB040, 0x0008);
        m68k_regs.a[0] = 0xFFB040;
        layout.restart(0x0FBD02);
        ASSERT_TRUE(bench.call(0x0FBD02));
    }
    bench.ram16(0xFFB040, 0x8008);
    bench.ram16(SUBSTATE, 16);
    m68k_regs.a[0] = 0xFFB040;
    layout.restart(0x0FBD02);
    ASSERT_TRUE(bench.call(0x0FBD02));
    for (uint16_t wait : {uint16_t{0}, uint16_t{3}}) {
        bench.ram16(0xFFB03C, wait);
        bench.ram16(0xFFB03A, 0);
        m68k_regs.a[0] = 0xFFB000;
        layout.restart(0x0FBD3A);
        ASSERT_TRUE(bench.call(0x0FBD3A));
    }
    // Only the hex pair's pinned call (see the V-blank service's tests) is out of place.
    std::string errors = layout.errors();
    for (size_t at; (at = errors.find("the call at $0FA852 placed at $0FA84E\n")) != std::string::npos;)
        errors.erase(at, 38);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(layout.tiles(0x0FBC7A, 0x0FBD6E), "");
}

} // namespace

namespace {

// The key object fills $0FB8DA-$0FB90E and its handler table the 21 entries to $0FB962; the
// option chooser fills $0FB970-$0FBA40 on every path (first frame, no cursor, Up and Down
// each way, a decision, the overseas console).
TEST_F(MainScreen, KeyObjectAndOptionChooserFitTheirAddresses)
{
    ASSERT_TRUE(bench.rom().bytes(0x0FB962, {0, 2, 0xFF, 0, 0, 0, 4, 0, 0, 0, 6, 0, 8, 0}));
    ASSERT_TRUE(bench.rom().bytes(0x0FBA40, std::vector<uint8_t>(24, 8)));
    kit::LayoutRecorder layout(0x0FB8DA);
    for (uint16_t word : {uint16_t{0x8014}, uint16_t{0x0004}}) {
        bench.ram16(0xFFB000, word == 0x8014 ? 0x0004 : 0x8004);
        bench.ram16(SUBSTATE, word);
        m68k_regs.a[0] = 0xFFB000;
        layout.restart(0x0FB8DA);
        ASSERT_TRUE(bench.call(0x0FB8DA));
    }
    for (uint32_t e = 0x0FB90E; e < 0x0FB962; e += 4) {
        bench.ram16(SUBSTATE, static_cast<uint16_t>(0x8000 | (e - 0x0FB90A)));
        bench.ram8(0xFFC547, 1);
        m68k_regs.a[0] = 0xFFB000;
        m68k_regs.a[6] = SUBSTATE;
        layout.restart(e);
        ASSERT_TRUE(bench.call(e));
    }
    struct Frame {
        uint16_t word;
        uint8_t pressed, choice, version;
    };
    for (const Frame& f : {Frame{0x0004, 0x00, 1, 0x00}, Frame{0x0008, 0x00, 1, 0x80}, Frame{0x800C, 0x01, 1, 0x00}, Frame{0x8004, 0x01, 1, 0x80},
                           Frame{0x8004, 0x01, 0, 0x00}, Frame{0x8008, 0x02, 0, 0x80}, Frame{0x8008, 0x02, 1, 0x00},
                           Frame{0x802C, 0x41, 1, 0x00}, Frame{0x8034, 0x04, 0, 0x80}}) {
        bench.ram16(SUBSTATE, f.word);
        bench.ram8(0xFF0141, f.pressed);
        bench.ram8(0xFFC545, f.choice);
        bench.ram8(0xFF0042, f.version);
        m68k_regs.a[0] = 0xFFB000;
        m68k_regs.a[6] = SUBSTATE;
        layout.restart(0x0FB970);
        ASSERT_TRUE(bench.call(0x0FB970));
    }
    std::string errors = layout.errors();
    for (size_t at; (at = errors.find("the call at $0FA852 placed at $0FA84E\n")) != std::string::npos;)
        errors.erase(at, 38);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(layout.tiles(0x0FB8DA, 0x0FB962), "");
    EXPECT_EQ(layout.tiles(0x0FB970, 0x0FBA40), "");
}

} // namespace

namespace {

// The set-up fills $0FB2EE-$0FB380 (both ways out, with the art entry it calls); the sub-states
// of the menus before a call
// fill their spans on every path (first call, no decision, each option), with the link mode
// table and the bare returns between them.
TEST_F(MainScreen, SetUpAndMenuSubStatesFitTheirAddresses)
{
    ASSERT_TRUE(bench.rom().bytes(0x0FB65C, {68, 72, 76, 80, 0, 0}));
    for (uint32_t at : {0x0FAA88u, 0x0FAB66u, 0x0FABA4u, 0x0FAC5Cu, 0x0FAC88u, 0x0FAA10u, 0x0FC4D8u})
        bench.record_calls(at);
    kit::LayoutRecorder layout(0x0FB2EE);
    for (uint16_t sub : {uint16_t{0x0010}, uint16_t{0x0000}}) {
        bench.ram16(SUBSTATE, sub);
        bench.ram16(0xFFFF18, sub ? 1 : 0);
        layout.restart(0x0FB2EE);
        ASSERT_TRUE(bench.call(0x0FB2EE));
    }
    std::vector<uint8_t> xor_art = sysprog_test::one_tile_art(3);
    xor_art[0] = 0x80;
    ASSERT_TRUE(bench.rom().bytes(0x0E0000, xor_art));
    m68k_regs.a[0] = 0x0E0000;
    layout.restart(0x0FA3A6);
    ASSERT_TRUE(bench.call(0x0FA3A6));
    bench.ram16(0xFFFF18, 1);
    ASSERT_TRUE(bench.rom().be8(0x0001C5, 0x31));
    bench.ram16(SUBSTATE, 0);
    layout.restart(0x0FB2EE);
    ASSERT_TRUE(bench.call(0x0FB2EE));
    struct Call {
        uint32_t routine;
        uint16_t word;
        uint8_t decided, choice;
    };
    const Call calls[] = {
        {0x0FB4E6, 0x0004, 0, 0}, {0x0FB4E6, 0x8004, 0, 0}, {0x0FB4E6, 0x8004, 0x80, 0}, {0x0FB4E6, 0x8004, 0x80, 1},
        {0x0FB512, 0x0008, 0, 0}, {0x0FB512, 0x8008, 0, 0}, {0x0FB512, 0x8008, 0x80, 0}, {0x0FB512, 0x8008, 0x80, 1},
        {0x0FB5F2, 0x0010, 0, 0}, {0x0FB5F2, 0x8010, 0, 0}, {0x0FB5F2, 0x8010, 0x80, 0}, {0x0FB5F2, 0x8010, 0x80, 1},
        {0x0FB632, 0x0014, 0, 0}, {0x0FB632, 0x8014, 0, 0}, {0x0FB664, 0x001C, 0, 0}, {0x0FB664, 0x801C, 0, 0},
        {0x0FB664, 0x801C, 0x80, 0}, {0x0FB664, 0x801C, 0x80, 1}, {0x0FB6CE, 0x002C, 0, 0}, {0x0FB6CE, 0x802C, 0, 0},
        {0x0FB6CE, 0x802C, 0x80, 0}, {0x0FB6CE, 0x802C, 0x80, 1}, {0x0FB662, 0x8018, 0, 0}, {0x0FB6CC, 0x8024, 0, 0},
        {0x0FB6FC, 0x8030, 0, 0},
    };
    for (const Call& c : calls) {
        bench.ram16(SUBSTATE, c.word);
        bench.ram8(0xFFC544, c.decided);
        bench.ram8(0xFFC545, c.choice);
        bench.ram16(0xFFFF18, 0);
        m68k_regs.a[6] = SUBSTATE;
        layout.restart(c.routine);
        ASSERT_TRUE(bench.call(c.routine));
    }
    bench.ram16(SUBSTATE, 0x8014);
    bench.ram16(0xFFFF18, 1);
    bench.ram8(0xFF0051, 2);
    m68k_regs.a[6] = SUBSTATE;
    layout.restart(0x0FB632);
    ASSERT_TRUE(bench.call(0x0FB632));
    std::string errors = layout.errors();
    for (size_t at; (at = errors.find("the call at $0FA852 placed at $0FA84E\n")) != std::string::npos;)
        errors.erase(at, 38);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(layout.tiles(0x0FB2EE, 0x0FB380), "");
    // The art entry (run by the set-up, and once on an XOR stream) ends four bytes before its
    // decode loop.
    EXPECT_EQ(layout.tiles(0x0FA3A6, 0x0FA3EE), "the layout ends at $0FA3EA, not at $0FA3EE\n");
    EXPECT_EQ(layout.tiles(0x0FB4E6, 0x0FB542), "");
    // Sub-states 16 to 28, up to the open line's resume.
    EXPECT_EQ(layout.tiles(0x0FB5F2, 0x0FB68A, {{0x0FB65C, 0x0FB662}}), "");
    EXPECT_EQ(layout.tiles(0x0FB6CC, 0x0FB6FE), "");
}

} // namespace
