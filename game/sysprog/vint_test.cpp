// The system program's V-blank service: the pads, the three copies by DMA and their gates, the
// state's V-blank handler, the link steps, and the transfer clock with its number drawing.
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/layout.h"
#include "game/link/link_routines.h"
#include "game/sysprog/sysprog_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/dispatch/dispatch.h"

namespace {

constexpr uint32_t BIG_GLYPHS = 0x0F79BA;

uint32_t glyph_top(uint8_t c) { return 0xA000A000u + (uint32_t{c} << 16 | c); }
uint32_t glyph_bottom(uint8_t c) { return 0xB000B000u + (uint32_t{c} << 16 | c); }

void big_font(GuestBench& b)
{
    std::vector<uint32_t> font{0x0F0F0F0F, 0x0E0E0E0E};
    for (int c = 0x30; c < 0x47; ++c) {
        font.push_back(glyph_top(static_cast<uint8_t>(c)));
        font.push_back(glyph_bottom(static_cast<uint8_t>(c)));
    }
    ASSERT_TRUE(b.rom().longs(BIG_GLYPHS - 8, font));
}

struct Vint : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        std::vector<RegistrationFn> routines = sysprog_test::routines();
        routines.push_back(register_link_routines);
        ASSERT_TRUE(bench.use(routines));
        ASSERT_TRUE(bench.call(0x00503C)); // the pads' TH lines as outputs
        m68k_write16(0xC00004, 0x8174);    // display, V-blank interrupt, DMA
        m68k_write16(0xC00004, 0x8F02);    // auto-increment 2
        bench.ram16(0xFF0040, 0xFFFF);
        // The link driver's tick (no device on the port) and the link service run and are counted.
        ASSERT_TRUE(bench.count_calls(0x0FD82E));
        bench.count_calls(0x0FACA4);
        bench.count_calls(0x0FBF2C);
        big_font(bench);
        for (uint32_t i = 0; i < 640; i += 2)
            bench.ram16(0xFF0400 + i, static_cast<uint16_t>(0x1000 + i));
        for (uint32_t i = 0; i < 128; i += 2)
            bench.ram16(0xFF0300 + i, static_cast<uint16_t>(0x0200 + i));
        for (uint32_t i = 0; i < 3584; i += 2)
            bench.ram16(0xFF8000 + i, static_cast<uint16_t>(0x4000 + i));
    }
    // One V-blank through the game's V-blank routine, which hands it over.
    void vblank(uint8_t pad1 = 0, uint8_t pad2 = 0)
    {
        machine.bus.pad_word[0] = pad1;
        machine.bus.pad_word[1] = pad2;
        ASSERT_TRUE(bench.call_interrupt(0x00518C));
    }
    uint16_t vram16(uint32_t a) const { return static_cast<uint16_t>(bench.vram(a) << 8 | bench.vram(a + 1)); }
    bool sprites_copied() const { return vram16(0xD800) == 0x1000 && vram16(0xD800 + 638) == 0x1000 + 638; }
    bool plane_copied() const { return vram16(0xE000) == 0x4000 && vram16(0xE000 + 3582) == 0x4000 + 3582; }
};

// $FFC410 = 1 copies the sprites only; 2 the plane, and the state's handler runs and the frame
// counts only once the state has set bit 15; both request bits and the wait byte end cleared.
TEST_F(Vint, TheRequestFlagsGateTheCopies)
{
    struct Case {
        uint8_t flags;
        uint16_t state;
        bool sprites, plane, clock;
    };
    const Case cases[] = {
        {0, 0x800C, false, false, false}, {1, 0x800C, true, false, false}, {2, 0x000C, false, true, false},
        {2, 0x800C, false, true, true},   {3, 0x8004, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.flags) << " $" << std::hex << c.state);
        for (uint32_t a = 0xD800; a < 0xF000; ++a)
            machine.vdp.vram[a] = 0;
        bench.ram8(0xFFC556, 0xC0); // the clock draws nothing
        bench.ram8(0xFFC410, c.flags);
        bench.ram8(0xFF0120, 0xFF);
        bench.ram16(0xFFC402, c.state);
        bench.ram8(0xFFC411, 7);
        int clocks = bench.calls(0x0FBF2C);
        vblank();
        EXPECT_EQ(sprites_copied(), c.sprites);
        EXPECT_EQ(plane_copied(), c.plane);
        EXPECT_EQ(bench.calls(0x0FBF2C) - clocks, c.clock ? 1 : 0);
        EXPECT_EQ(bench.peek8(0xFFC411), (c.flags & 2) && (c.state & 0x8000) ? 8 : 7);
        EXPECT_EQ(bench.peek8(0xFFC410), 0);
        EXPECT_EQ(bench.peek8(0xFF0120), 0);
    }
}

// Two colour requests before a V-blank give one upload; the count is of uploads.
TEST_F(Vint, TwoColourRequestsOneUpload)
{
    ASSERT_TRUE(bench.rom().bytes(0x0F0000, {0x20, 0x01, 0x0E, 0xEE, 0x00, 0x22}));
    m68k_regs.a[6] = 0x0F0000;
    ASSERT_TRUE(bench.call_keeping(0x0FA316, {"d7/a6", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.a[6], 0x0F0006u);
    EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 0xFFFFu);
    m68k_regs.a[6] = 0x0F0000;
    ASSERT_TRUE(bench.call(0x0FA316));
    EXPECT_EQ(bench.peek16(0xFF0320), 0x0EEE);
    EXPECT_EQ(bench.peek16(0xFF0322), 0x0022);
    bench.ram16(0xFFC41A, 0xFFFF);
    int uploads = 0;
    for (int i = 0; i < 2; ++i) {
        vblank();
        for (const PortWord& w : bench.log().vdp_control_words())
            if (w.value == 0x9400) // the colours' length register
                uploads += 1;
    }
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(bench.cram(16), 0x0EEE);
    EXPECT_EQ(bench.cram(17), 0x0022);
    EXPECT_EQ(bench.peek16(0xFFC41A), 0) << "wraps";
    EXPECT_EQ(bench.peek8(0xFFC412) & 1, 0);
}

// A button held over frames is newly pressed in the first only; released and pressed again,
// it is new again. Both pads.
TEST_F(Vint, AHeldButtonIsNewlyPressedOnce)
{
    struct Frame {
        uint8_t p1, p2, new1, new2;
    };
    for (const Frame& f : {Frame{0x40, 0x81, 0x40, 0x81}, Frame{0x40, 0x81, 0x00, 0x00}, Frame{0x00, 0x01, 0x00, 0x00},
                           Frame{0xC0, 0x03, 0xC0, 0x02}}) {
        vblank(f.p1, f.p2);
        EXPECT_EQ(bench.peek8(0xFF0140), f.p1);
        EXPECT_EQ(bench.peek8(0xFF0141), f.new1);
        EXPECT_EQ(bench.peek8(0xFF0142), f.p2);
        EXPECT_EQ(bench.peek8(0xFF0143), f.new2);
    }
}

// The link steps: the driver's tick only while the link is active, the link service always;
// the interrupted registers come back. With a watched link the tick's frame that does not poll
// counts the frame divider and clears the poll strobe.
TEST_F(Vint, LinkStepsAndRegisters)
{
    for (uint8_t flags : {uint8_t{0x00}, uint8_t{0x80}, uint8_t{0x7F}}) {
        SCOPED_TRACE(int(flags));
        bench.ram8(0xFF0050, flags);
        bench.ram8(0xFFFF34, 1);
        bench.ram8(0xFFFF5B, 3);
        bench.ram16(0xFFFF1A, 0x5555);
        int ticks = bench.calls(0x0FD82E), services = bench.calls(0x0FACA4);
        for (int i = 0; i < 8; ++i)
            m68k_regs.d[i] = 0x11111111u * static_cast<uint32_t>(i + 1);
        for (int i = 0; i < 7; ++i)
            m68k_regs.a[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
        M68kRegisterFile before = m68k_regs;
        vblank();
        EXPECT_EQ(bench.calls(0x0FD82E) - ticks, flags & 0x80 ? 1 : 0);
        EXPECT_EQ(bench.peek8(0xFFFF5B), flags & 0x80 ? 4 : 3);
        EXPECT_EQ(bench.peek16(0xFFFF1A), flags & 0x80 ? 0 : 0x5555);
        EXPECT_EQ(bench.calls(0x0FACA4) - services, 1);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(m68k_regs.d[i], before.d[i]) << i;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(m68k_regs.a[i], before.a[i]) << i;
    }
}

// The transfer clock: the time left in seconds as minutes and seconds, 3661 -> 01:01 (the
// first DIVU's remainder dropped), from the receive fields when this console saves; nothing
// at $FFC556 >= $C0.
TEST_F(Vint, TheTransferClock)
{
    struct Case {
        uint8_t flags, saving;
        uint16_t send_end, send, receive_end, receive;
        const char* digits; // 4 characters, or empty: nothing drawn
    };
    const Case cases[] = {
        {0x00, 0, 3661 + 5, 5, 0, 0, "0101"}, {0xBF, 1, 0, 0, 1000, 200, "0013"},
        {0xC0, 0, 3661, 0, 0, 0, ""},         {0x00, 0, 0xFFFF, 0, 0, 0, "1812"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        bench.ram_fill(0xFF8A30, 20, 0);
        bench.ram_fill(0xFF8AB0, 20, 0);
        bench.ram8(0xFFC556, c.flags);
        bench.ram8(0xFFC580, c.saving);
        bench.ram16(0xFFC560, c.send_end);
        bench.ram16(0xFFC55A, c.send);
        bench.ram16(0xFFC55E, c.receive_end);
        bench.ram16(0xFFC558, c.receive);
        ASSERT_TRUE(bench.call_keeping(0x0FBF2C, {"d0-d1/d6-d7/a4-a5", "", std::nullopt}));
        const uint32_t cells[4] = {0xFF8A30, 0xFF8A34, 0xFF8A3C, 0xFF8A40};
        for (int i = 0; i < 4; ++i) {
            uint32_t top = c.digits[0] ? glyph_top(static_cast<uint8_t>(c.digits[i])) : 0;
            EXPECT_EQ(bench.peek32(cells[i]), top) << i;
            EXPECT_EQ(bench.peek32(cells[i] + 128), c.digits[0] ? glyph_bottom(static_cast<uint8_t>(c.digits[i])) : 0);
        }
        EXPECT_EQ(bench.peek32(0xFF8A38), 0u) << "two cells left blank";
    }
}

// Two digits always: 7 -> '0' '7'; hex digits A-F; A5 advances 8.
TEST_F(Vint, NumberDrawing)
{
    struct Case {
        uint32_t routine;
        uint32_t d7;
        char hi, lo;
    };
    for (const Case& c : {Case{0x0FA834, 7, '0', '7'}, Case{0x0FA834, 0xFFFF0063, '9', '9'}, Case{0x0FA846, 0xAF, 'A', 'F'},
                          Case{0x0FA846, 0x09, '0', '9'}}) {
        SCOPED_TRACE(c.d7);
        m68k_regs.d[7] = c.d7;
        m68k_regs.a[5] = 0xFF8300;
        ASSERT_TRUE(bench.call_keeping(c.routine, {"d6-d7/a4-a5", "", std::nullopt}));
        EXPECT_EQ(m68k_regs.a[5], 0xFF8308u);
        EXPECT_EQ(bench.peek32(0xFF8300), glyph_top(static_cast<uint8_t>(c.hi)));
        EXPECT_EQ(bench.peek32(0xFF8304), glyph_top(static_cast<uint8_t>(c.lo)));
        EXPECT_EQ(bench.peek32(0xFF8384), glyph_bottom(static_cast<uint8_t>(c.lo)));
    }
}

// The service fills $0FA08E-$0FA17C and the colour upload $0FA336-$0FA3A6; the pads'
// readers and the number drawing reach the next routines' entries; the calls sit at the
// named sites.
TEST_F(Vint, LayoutFitsTheAddresses)
{
    bench.ram8(0xFFC410, 3);
    bench.ram16(0xFFC402, 0x800C);
    bench.ram8(0xFFC556, 0xC0);
    bench.ram8(0xFF0050, 0x80);
    bench.ram8(0xFFC412, 1);
    machine.bus.version = 0x40;
    kit::LayoutRecorder layout(0x0FA08E);
    bench.ram16(0xFFFF00 - 60, 0);
    m68k_regs.a[7] = 0xFFFFFF00 - 60;
    ASSERT_TRUE(bench.call_interrupt(0x0FA08E));
    bench.ram8(0xFFC410, 0);
    layout.restart(0x0FA08E);
    ASSERT_TRUE(bench.call_interrupt(0x0FA08E));
    layout.restart(0x0FA336);
    ASSERT_TRUE(bench.call(0x0FA336)); // nothing asked
    for (auto [routine, d7] : {std::pair{0x0FA834u, 7u}, std::pair{0x0FA846u, 0xAFu}}) {
        m68k_regs.d[7] = d7;
        m68k_regs.a[5] = 0xFF8300;
        layout.restart(routine);
        ASSERT_TRUE(bench.call(routine));
    }
    // The hex pair's push, shift and mask reach $0FA84E: four bytes short of the BSR.S at
    // $0FA852 that the description names (its return address $0FA854 is the one pushed).
    EXPECT_EQ(layout.errors(), "the call at $0FA852 placed at $0FA84E\nthe call at $0FA852 placed at $0FA84E\n");
    EXPECT_EQ(layout.tiles(0x0FA08E, 0x0FA17C), "");
    EXPECT_EQ(layout.tiles(0x0FA336, 0x0FA3A6), "");
    EXPECT_EQ(layout.tiles(0x0FA4E0, 0x0FA510), "");
    EXPECT_EQ(layout.tiles(0x0FA834, 0x0FA846), "");
    EXPECT_EQ(layout.tiles(0x0FA85A, 0x0FA86C), "");
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls_from(0x0FA08E, 0x0FA17C))
        sites.push_back(c.site);
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x0FA08E, 0x0FA0EA, 0x0FA152, 0x0FA162, 0x0FA168, 0x0FA08E, 0x0FA0EA,
                                            0x0FA162, 0x0FA168}));
    std::vector<uint32_t> pads;
    for (const kit::LayoutCall& c : layout.calls_from(0x0FA4E0, 0x0FA510))
        pads.push_back(c.site);
    EXPECT_EQ(pads, (std::vector<uint32_t>{0x0FA4F2, 0x0FA50A, 0x0FA4F2, 0x0FA50A}));
}

} // namespace

namespace {

// One copy from RAM to the VDP, from its steps.
const char* const kDmaMacro = R"(
 .macro dmacopy length, source, first, second, address, ram
 move.w %sr,-(%a7)
 ori #0x0700,%sr
 move.w #0x0100,0xA11100
 lea 0xC00004,%a4
 move.l #\length,(%a4)
 move.l #\source,(%a4)
 move.w #0x977F,(%a4)
 move.w #\first,(%a4)
 move.w #\second,-(%a7)
98: btst #0,0xA11100
 bne.s 98b
 move.w (%a7)+,(%a4)
 move.w #0,0xA11100
 move.l #\address,(%a4)
 move.w \ram,-4(%a4)
 move.w (%a7)+,%sr
 .endm
)";

const char* const kService = R"(
 .short 0x6100,0x0450 | bsr.w 0xFA4E0
 at 0xFA092
 btst #0,0xFFFFC410.w
 beq.s 1f
 dmacopy 0x94019340, 0x96829500, 0x5800, 0x0083, 0x58000003, 0xFF0400
1: at 0xFA0EA
 .short 0x6100,0x024A | bsr.w 0xFA336
 btst #1,0xFFFFC410.w
 beq.s 2f
 dmacopy 0x94079300, 0x96C09500, 0x6000, 0x0083, 0x60000003, 0xFF8000
 move.w 0xFFC402,%d0
 bpl.s 2f
 andi.w #0x7C,%d0
 .short 0x4EBB,0x0028 | jsr 0xFA17C(%pc,%d0.w)
 at 0xFA156
 addq.b #1,0xFFFFC411.w
2: at 0xFA15A
 tst.b 0xFF0050
 bpl.s 3f
 jsr 0xFD82E
3: at 0xFA168
 .short 0x6100,0x0B3A | bsr.w 0xFACA4
 clr.b 0xFFFFC410.w
 clr.b 0xFF0120
 movem.l (%a7)+,%d0-%d7/%a0-%a6
 rte
)";

const char* const kPaletteDma = R"(
 bclr #0,0xFFFFC412.w
 beq.s 9f
 btst #6,0xA10001
 beq.s 2f
 move.w #0x06EE,%d7
1: dbf %d7,1b
2: dmacopy 0x94009340, 0x96819580, 0xC000, 0x0080, 0xC0000000, 0xFF0300
 addq.w #1,0xFFFFC41A.w
9: rts
)";

// The service from the game's hand-over (D0-A6 and the interrupt's frame on the stack) to its
// RTE, and the colour upload, with the gates on both sides; the pads, the state handlers and the
// link service are stand-ins here, the driver's tick runs as built on both sides (the reference
// side's table holds the link routines alone).
TEST(VintDiff, ServiceAndColourUploadAgreeWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    std::vector<RegistrationFn> routines = sysprog_test::routines();
    routines.push_back(register_link_routines);
    DiffHarness h({{0x0FA08E, kService, 0x0FA17C}, {0x0FA336, kPaletteDma, 0x0FA3A6}}, routines, kDmaMacro);
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        if (!dispatch_lookup(0x0FD82E)) {
            ASSERT_TRUE(b.use({register_link_routines}));
        }
        m68k_write16(0xC00004, 0x8174);
        m68k_write16(0xC00004, 0x8F02);
        for (uint32_t at : {0x0FA4E0u, 0x0FACA4u, 0x0FA17Cu, 0x0FA180u, 0x0FA184u, 0x0FA188u})
            b.record_calls(at);
        for (uint32_t i = 0; i < 640; i += 2)
            b.ram16(0xFF0400 + i, static_cast<uint16_t>(0x1000 + i));
        for (uint32_t i = 0; i < 128; i += 2)
            b.ram16(0xFF0300 + i, static_cast<uint16_t>(0x0200 + i));
        for (uint32_t i = 0; i < 3584; i += 2)
            b.ram16(0xFF8000 + i, static_cast<uint16_t>(0x4000 + i));
        // What the game's V-blank routine pushed: D0-A6, then the interrupt's SR and PC.
        for (uint32_t i = 0; i < 60; i += 4)
            b.ram32(0xFFFF00 + i, 0x10203040u + i);
        b.ram16(0xFFFF00 + 60, 0x2000);
        b.ram32(0xFFFF00 + 62, 0x001234);
    });
    struct Case {
        uint8_t flags, colours, link;
        uint16_t state;
        uint8_t version;
    };
    const Case cases[] = {
        {0, 0, 0x00, 0x800C, 0x00}, {1, 0, 0x7F, 0x800C, 0x00}, {2, 1, 0x80, 0x000C, 0x00},
        {2, 0, 0x80, 0x800C, 0x40}, {3, 0xFF, 0x00, 0x8004, 0x40}, {3, 0, 0xC0, 0x8000, 0x00},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees_interrupt(0x0FA08E, [c](GuestBench& b) {
            b.ram8(0xFFC410, c.flags);
            b.ram8(0xFFC412, c.colours);
            b.ram8(0xFF0050, c.link);
            b.ram16(0xFFC402, c.state);
            b.ram8(0xFFC411, 0xFF);
            b.ram8(0xFF0120, 0xFF);
            machine.bus.version = c.version;
        })) << int(c.flags) << " " << std::hex << c.state;
    for (uint8_t version : {uint8_t{0x00}, uint8_t{0x40}})
        for (uint8_t colours : {uint8_t{0xFE}, uint8_t{0x01}})
            EXPECT_TRUE(h.agrees(0x0FA336, [version, colours](GuestBench& b) {
                b.ram8(0xFFC412, colours);
                b.ram16(0xFFC41A, 0xFFFF);
                machine.bus.version = version;
            })) << int(version) << " " << int(colours);
}

} // namespace
