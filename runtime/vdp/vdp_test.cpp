#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/machine/machine_state.h"
#include "runtime/vdp/line_table.h"
#include "runtime/vdp/vdp.h"

namespace {

// A 68000 bus stand-in for DMA sources: 16 MB of words, with every read logged.
std::vector<uint16_t> bus_words(0x800000);
std::vector<uint32_t> bus_reads;

uint16_t test_read16(void*, uint32_t address)
{
    bus_reads.push_back(address);
    return bus_words[(address >> 1) & 0x7FFFFF];
}

std::vector<std::pair<unsigned, uint16_t>> cram_calls;
void test_cram_changed(void* user, unsigned index, uint16_t colour, int flag)
{
    cram_calls.emplace_back(index, colour);
    vdp_cram_changed(user, index, colour, flag);
}

class VdpPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&machine.vdp, 0, sizeof machine.vdp);
        machine.vdp.regs[15] = 2;
        machine.dma_read16 = test_read16;
        machine.cram_changed = test_cram_changed;
        vdp_dma_cost = 0;
        bus_reads.clear();
        cram_calls.clear();
    }
    VdpState& v = machine.vdp;

    void command(uint32_t long_word)
    {
        vdp_control_write(v, uint16_t(long_word >> 16));
        vdp_control_write(v, uint16_t(long_word));
    }
    void reg(unsigned r, uint8_t value) { vdp_control_write(v, uint16_t(0x8000 | r << 8 | value)); }
    uint16_t vram_word(unsigned a) { return uint16_t(v.vram[a] << 8 | v.vram[a + 1]); }
};

TEST_F(VdpPorts, CommandWordsSetCodeAndAddress)
{
    struct Case {
        uint32_t command;
        uint8_t code;
        uint16_t address;
    } cases[] = {
        {0x40000000, 0x01, 0x0000}, // VRAM write 0
        {0x40000003, 0x01, 0xC000}, // address bits 15-14 from the second word
        {0x7FFF0003, 0x01, 0xFFFF},
        {0xC0000000, 0x03, 0x0000}, // CRAM write
        {0x40000010, 0x05, 0x0000}, // VSRAM write
        {0x00000020, 0x08, 0x0000}, // CRAM read
        {0x00000010, 0x04, 0x0000}, // VSRAM read
        {0x40000080, 0x21, 0x0000}, // DMA request bit (DMA disabled: nothing else)
        {0x4000FFF7, 0x3D, 0xC000}, // second word: bits 7-4 to code bits 5-2, bits 1-0 to address
    };
    for (const Case& c : cases) {
        SetUp();
        command(c.command);
        EXPECT_EQ(v.code, c.code) << std::hex << c.command;
        EXPECT_EQ(v.address, c.address) << std::hex << c.command;
        EXPECT_EQ(v.cmd_pending, 0);
    }
}

TEST_F(VdpPorts, RegisterWritesAndPendingFirstWord)
{
    command(0x40000000);
    vdp_control_write(v, 0x8F04);
    EXPECT_EQ(v.regs[15], 4);
    EXPECT_EQ(v.code, 0); // a register write clears the code
    reg(23, 0x9F);
    EXPECT_EQ(v.regs[23], 0x9F);
    uint8_t before[24];
    std::memcpy(before, v.regs, 24);
    vdp_control_write(v, 0x9A55); // register 26: dropped
    vdp_control_write(v, 0x9F55); // register 31: dropped
    EXPECT_EQ(std::memcmp(before, v.regs, 24), 0);

    // With a first word pending, a register-looking word is the second command word.
    vdp_control_write(v, 0x4000);
    EXPECT_EQ(v.cmd_pending, 1);
    vdp_control_write(v, 0x8F02);
    EXPECT_EQ(v.cmd_pending, 0);
    EXPECT_EQ(v.regs[15], 4);
    EXPECT_EQ(v.address, 0x8000);
}

TEST_F(VdpPorts, PendingWordClearedByDataAccessAndStatusRead)
{
    for (int kind = 0; kind < 3; ++kind) {
        SetUp();
        vdp_control_write(v, 0x4000);
        if (kind == 0) vdp_data_write(v, 0);
        if (kind == 1) vdp_data_read(v);
        if (kind == 2) vdp_status_read(v);
        EXPECT_EQ(v.cmd_pending, 0) << kind;
    }
}

TEST_F(VdpPorts, DataWritesByTarget)
{
    // VRAM even and odd addresses.
    command(0x40000000 | (0x1234 & 0x3FFF) << 16);
    vdp_data_write(v, 0xABCD);
    EXPECT_EQ(vram_word(0x1234), 0xABCD);
    EXPECT_EQ(v.address, 0x1236);
    command(0x40000000 | 0x1235u << 16);
    vdp_data_write(v, 0xABCD);
    EXPECT_EQ(vram_word(0x1234), 0xCDAB);

    // CRAM masks with 0x0EEE and reports the stored value.
    command(0xC0000000);
    vdp_data_write(v, 0x0EEE);
    vdp_data_write(v, 0xFFFF);
    EXPECT_EQ(v.cram[0], 0x0EEE);
    EXPECT_EQ(v.cram[1], 0x0EEE);
    ASSERT_EQ(cram_calls.size(), 2u);
    EXPECT_EQ(cram_calls[1], (std::pair<unsigned, uint16_t>(1, 0x0EEE)));
    command(0xC07E0000 | 0x0000); // address 0x7E -> entry 63; then 0x80 wraps to entry 0
    vdp_data_write(v, 0x0222);
    vdp_data_write(v, 0x0444);
    EXPECT_EQ(v.cram[63], 0x0222);
    EXPECT_EQ(v.cram[0], 0x0444);

    // VSRAM masks with 0x03FF; entries past 39 are dropped.
    command(0x40000010);
    vdp_data_write(v, 0xFFFF);
    EXPECT_EQ(v.vsram[0], 0x03FF);
    command(0x40500010); // address 0x50 = entry 40
    uint16_t vsram_before[40];
    std::memcpy(vsram_before, v.vsram, sizeof vsram_before);
    vdp_data_write(v, 0x0123);
    EXPECT_EQ(std::memcmp(vsram_before, v.vsram, sizeof vsram_before), 0);
    EXPECT_EQ(v.address, 0x52); // the address still advances

    // A read code on the write port stores nothing but advances.
    command(0x00000000);
    std::vector<uint8_t> vram_before(v.vram, v.vram + 0x10000);
    vdp_data_write(v, 0x5555);
    EXPECT_TRUE(std::equal(vram_before.begin(), vram_before.end(), v.vram));
    EXPECT_EQ(v.address, 2);
}

TEST_F(VdpPorts, AutoIncrementWraps)
{
    reg(15, 0x80);
    command(0x7FC00003); // 0xFFC0
    vdp_data_write(v, 0x1111);
    EXPECT_EQ(v.address, 0x0040);
    EXPECT_EQ(vram_word(0xFFC0), 0x1111);
}

TEST_F(VdpPorts, DataReadsByTarget)
{
    v.vram[0x2000] = 0x12;
    v.vram[0x2001] = 0x34;
    v.cram[5] = 0x0ACE;
    v.vsram[3] = 0x0155;
    struct Case {
        uint32_t command;
        uint16_t want;
    } cases[] = {
        {0x20000000, 0x1234}, // VRAM read at 0x2000
        {0x20010000, 0x1234}, // odd address reads the even word
        {0x000A0020, 0x0ACE}, // CRAM entry 5
        {0x00060010, 0x0155}, // VSRAM entry 3
        {0x00500010, 0x0000}, // VSRAM entry 40: 0
        {0x20000030, 0x1234}, // code 0xC: another code reads VRAM
    };
    for (const Case& c : cases) {
        command(c.command);
        EXPECT_EQ(vdp_peek_data(v), c.want) << std::hex << c.command;
        uint16_t at = v.address;
        EXPECT_EQ(vdp_data_read(v), c.want) << std::hex << c.command;
        EXPECT_EQ(v.address, uint16_t(at + 2));
    }
}

TEST_F(VdpPorts, StatusBitsAndClearing)
{
    v.vint_pending = 1;
    v.sprite_overflow = 1;
    v.sprite_collision = 1;
    v.vblank = 1;
    EXPECT_EQ(vdp_peek_status(v), 0x3600 | 0x80 | 0x40 | 0x20 | 0x08);
    EXPECT_EQ(vdp_peek_status(v), 0x3600 | 0x80 | 0x40 | 0x20 | 0x08); // peeks change nothing
    uint16_t first = vdp_status_read(v);
    uint16_t second = vdp_status_read(v);
    EXPECT_EQ(first & 0x80, 0x80);
    EXPECT_EQ(second & 0x80, 0);
    EXPECT_EQ(second & 0x60, 0x60); // overflow and collision stay
    EXPECT_NE(first & 4, second & 4);
    EXPECT_EQ((first | second) & 4, 4);
    EXPECT_EQ(first & 0x0211, 0x0200); // FIFO empty set; odd frame, FIFO full, PAL clear
}

TEST_F(VdpPorts, HvCounter)
{
    v.vcounter = 260;
    v.hblank_toggle = 0;
    EXPECT_EQ(vdp_hv_read(v), 0x0480);
    v.hblank_toggle = 1;
    EXPECT_EQ(vdp_hv_read(v), 0x0400);
    v.vcounter = 17;
    EXPECT_EQ(vdp_hv_read(v), 0x1100);
}

TEST_F(VdpPorts, BusDmaCostTable)
{
    struct Case {
        bool wide, display, vblank;
        uint32_t cost;
    } cases[] = {
        {true, true, false, 27111}, {true, true, true, 2380},  {false, true, false, 30500},
        {false, true, true, 2939},  {true, false, false, 2380}, {false, false, false, 2939},
    };
    for (const Case& c : cases) {
        SetUp();
        reg(1, uint8_t(0x10 | (c.display ? 0x40 : 0)));
        reg(12, c.wide ? 0x81 : 0x00);
        v.vblank = c.vblank;
        reg(19, 1000 & 0xFF);
        reg(20, 1000 >> 8);
        reg(21, 0);
        reg(22, 0);
        reg(23, 0);
        command(0x40000080);
        EXPECT_EQ(vdp_dma_cost, c.cost);
        EXPECT_EQ(bus_reads.size(), 1000u);
        EXPECT_EQ(v.dma_busy, 0);
    }
}

TEST_F(VdpPorts, BusDmaToVramWithSourceWrap)
{
    // Source word address 0x00FFFE (byte 0x1FFFC): the third word wraps to byte 0x00000 of its block.
    for (uint32_t i = 0; i < 8; ++i)
        bus_words[i] = uint16_t(0xA000 + i);
    bus_words[0x1FFFC / 2] = 0x1111;
    bus_words[0x1FFFE / 2] = 0x2222;
    bus_words[0x20000 / 2] = 0xDEAD; // must not be read
    reg(1, 0x54);
    reg(19, 4);
    reg(20, 0);
    reg(21, 0xFE);
    reg(22, 0xFF);
    reg(23, 0x00);
    command(0x40000080 | 0x0100u << 16); // VRAM 0x0100
    ASSERT_EQ(bus_reads.size(), 4u);
    EXPECT_EQ(bus_reads[0], 0x1FFFCu);
    EXPECT_EQ(bus_reads[1], 0x1FFFEu);
    EXPECT_EQ(bus_reads[2], 0x00000u);
    EXPECT_EQ(bus_reads[3], 0x00002u);
    EXPECT_EQ(vram_word(0x100), 0x1111);
    EXPECT_EQ(vram_word(0x102), 0x2222);
    EXPECT_EQ(vram_word(0x104), 0xA000);
    EXPECT_EQ(vram_word(0x106), 0xA001);
    EXPECT_EQ(v.address, 0x108);
    // The registers keep their values.
    EXPECT_EQ(v.regs[19], 4);
    EXPECT_EQ(v.regs[21], 0xFE);
    EXPECT_EQ(v.regs[22], 0xFF);

    // A high source block wraps within itself: word address 0x7FFFFF -> byte 0xFFFFFE, then 0xFE0000.
    SetUp();
    reg(1, 0x54);
    reg(19, 2);
    reg(21, 0xFF);
    reg(22, 0xFF);
    reg(23, 0x7F);
    command(0x40000080);
    ASSERT_EQ(bus_reads.size(), 2u);
    EXPECT_EQ(bus_reads[0], 0xFFFFFEu);
    EXPECT_EQ(bus_reads[1], 0xFE0000u);
}

TEST_F(VdpPorts, BusDmaToCramAndVsram)
{
    bus_words[0x100] = 0xFFFF;
    bus_words[0x101] = 0x0246;
    reg(1, 0x54);
    reg(19, 2);
    reg(21, 0x00);
    reg(22, 0x01);
    command(0xC0020080); // CRAM entry 1
    EXPECT_EQ(v.cram[1], 0x0EEE);
    EXPECT_EQ(v.cram[2], 0x0246);
    ASSERT_EQ(cram_calls.size(), 2u);
    EXPECT_EQ(argb_line_table[1], 0xFFFFFFFFu);
    command(0x40040090); // VSRAM entry 2
    EXPECT_EQ(v.vsram[2], 0x03FF);
    EXPECT_EQ(v.vsram[3], 0x0246);
}

TEST_F(VdpPorts, DmaIgnoredWhenDisabledOrUnbound)
{
    reg(1, 0x44); // DMA disabled
    reg(19, 4);
    command(0x40000080);
    EXPECT_TRUE(bus_reads.empty());
    EXPECT_EQ(v.code, 0x21); // the request bit stays
    vdp_data_write(v, 0x1234); // an ordinary VRAM write follows
    EXPECT_EQ(vram_word(0), 0x1234);
    EXPECT_EQ(vdp_dma_cost, 0u);

    SetUp();
    machine.dma_read16 = nullptr;
    reg(1, 0x54);
    reg(19, 4);
    command(0x40000080);
    EXPECT_EQ(vdp_dma_cost, 0u);
    EXPECT_EQ(v.address, 0);
}

TEST_F(VdpPorts, ZeroLengthMeans65536)
{
    reg(1, 0x54);
    reg(19, 0);
    reg(20, 0);
    command(0x40000080);
    EXPECT_EQ(bus_reads.size(), 65536u);
    EXPECT_EQ(vdp_dma_cost, 65536u * 488 / 16);

    // Copy of 65,536 bytes with increment 1 reads every byte once.
    SetUp();
    for (unsigned i = 0; i < 0x10000; ++i)
        v.vram[i] = uint8_t(i * 7);
    std::vector<uint8_t> before(v.vram, v.vram + 0x10000);
    reg(1, 0x54);
    reg(15, 1);
    reg(19, 0);
    reg(20, 0);
    reg(21, 0x00);
    reg(22, 0x00);
    reg(23, 0xC0);
    command(0x000000C0); // copy to 0 from 0: unchanged, address wraps back to 0
    EXPECT_TRUE(std::equal(before.begin(), before.end(), v.vram));
    EXPECT_EQ(v.address, 0);
    EXPECT_EQ(vdp_dma_cost, 0u);
}

TEST_F(VdpPorts, FillAtOddAddress)
{
    reg(1, 0x54);
    reg(15, 1);
    reg(19, 3);
    reg(23, 0x80);
    command(0x40010082); // VRAM write, address 0x8001, DMA
    EXPECT_EQ(v.address, 0x8001);
    EXPECT_EQ(v.fill_pending, 1);
    EXPECT_TRUE(bus_reads.empty());
    vdp_data_write(v, 0xABCD);
    EXPECT_EQ(v.fill_pending, 0);
    // Word at 0x8000-0x8001 swapped, then the high byte at (address XOR 1) for 3 steps.
    EXPECT_EQ(v.vram[0x8000], 0xCD);
    EXPECT_EQ(v.vram[0x8001], 0xAB);
    EXPECT_EQ(v.vram[0x8002 ^ 1], 0xAB);
    EXPECT_EQ(v.vram[0x8003 ^ 1], 0xAB);
    EXPECT_EQ(v.vram[0x8004 ^ 1], 0xAB);
    EXPECT_EQ(v.vram[0x8004], 0x00);
    EXPECT_EQ(v.address, 0x8001 + 5);
    // The next write is ordinary again.
    vdp_data_write(v, 0x1122);
    EXPECT_EQ(vram_word(0x8006), 0x1122);
}

TEST_F(VdpPorts, FillTargetsVramWhateverTheCode)
{
    reg(1, 0x54);
    reg(15, 2);
    reg(19, 2);
    reg(23, 0x80);
    command(0xC0000080); // CRAM code with DMA
    ASSERT_EQ(v.fill_pending, 1);
    vdp_data_write(v, 0x0EE0);
    EXPECT_EQ(v.cram[0], 0);
    EXPECT_TRUE(cram_calls.empty());
    EXPECT_EQ(vram_word(0), 0x0EE0);
    EXPECT_EQ(v.vram[2 ^ 1], 0x0E);
    EXPECT_EQ(v.vram[4 ^ 1], 0x0E);
}

TEST_F(VdpPorts, CopyWithIncrement)
{
    for (unsigned i = 0; i < 8; ++i)
        v.vram[0xFFF8 + i] = uint8_t(0x10 + i);
    v.vram[0] = 0x77;
    v.vram[1] = 0x78;
    reg(1, 0x54);
    reg(15, 2);
    reg(19, 10);
    reg(21, 0xFC);
    reg(22, 0xFF);
    reg(23, 0xC0);
    command(0x000000C0 | 0x1000u << 16);
    // 10 bytes from 0xFFFC (wrapping into 0x0000) land at every second address from 0x1000.
    const uint8_t want[10] = {0x14, 0x15, 0x16, 0x17, 0x77, 0x78, 0, 0, 0, 0};
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(v.vram[0x1000 + 2 * i], want[i]) << i;
    EXPECT_EQ(v.vram[0x1001], 0);
    EXPECT_EQ(v.address, 0x1000 + 20);
    EXPECT_EQ(v.dma_busy, 0);
}

TEST_F(VdpPorts, LineCounters)
{
    reg(0, 0x10);
    reg(1, 0x20);
    reg(10, 3);
    std::vector<unsigned> hints, vints;
    for (unsigned line = 0; line < 262; ++line) // after reset the counter starts at 0
        vdp_line_start(v, line);
    for (unsigned line = 0; line < 262; ++line) {
        unsigned due = vdp_line_start(v, line);
        EXPECT_EQ(v.vcounter, line);
        if (due & VDP_LINE_HINT) hints.push_back(line);
        if (due & VDP_LINE_VINT) vints.push_back(line);
        if (line == 100) {
            EXPECT_EQ(v.vblank, 0);
        }
        if (line == 230) {
            EXPECT_EQ(v.vblank, 1);
        }
    }
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.front(), 3u);
    EXPECT_EQ(hints[1], 7u);
    EXPECT_EQ(hints.back(), 223u);
    EXPECT_EQ(hints.size(), 56u);
    EXPECT_EQ(vints, std::vector<unsigned>{224});
    EXPECT_EQ(v.vint_pending, 1);
    vdp_line_start(v, 0);
    EXPECT_EQ(v.vblank, 0);

    // 30-row mode, V-int disabled: flags still rise at 240, no interrupt; register 10 = 0 fires every line.
    SetUp();
    reg(0, 0x10);
    reg(1, 0x08);
    reg(10, 0);
    unsigned count = 0;
    for (unsigned line = 0; line < 262; ++line) {
        unsigned due = vdp_line_start(v, line);
        EXPECT_EQ(due & VDP_LINE_VINT, 0u);
        count += due & VDP_LINE_HINT;
        if (line == 239) {
            EXPECT_EQ(v.vblank, 0);
        }
        if (line == 240) {
            EXPECT_EQ(v.vblank, 1);
        }
    }
    EXPECT_EQ(count, 240u);
}

TEST(VdpLineTable, CramChangedLevels)
{
    vdp_cram_changed(nullptr, 7, 0x0EEE, 0);
    EXPECT_EQ(argb_line_table[7], 0xFFFFFFFFu);
    EXPECT_EQ(argb_line_table[7 + 64], 0xFF828282u);
    EXPECT_EQ(argb_line_table[7 + 128], 0xFFFFFFFFu);
    vdp_cram_changed(nullptr, 7, 0x0000, 0);
    EXPECT_EQ(argb_line_table[7], 0xFF000000u);
    EXPECT_EQ(argb_line_table[7 + 64], 0xFF000000u);
    EXPECT_EQ(argb_line_table[7 + 128], 0xFF828282u);
    // Red 1, green 2, blue 3 -> channels in R, G, B order.
    vdp_cram_changed(nullptr, 0, uint16_t(3 << 9 | 2 << 5 | 1 << 1), 0);
    EXPECT_EQ(argb_line_table[0], 0xFF315777u);
    EXPECT_EQ(argb_line_table[64], 0xFF1B3147u);
    EXPECT_EQ(argb_line_table[128], 0xFF929DAEu);
    uint32_t before[256];
    std::memcpy(before, argb_line_table, sizeof before);
    vdp_cram_changed(nullptr, 64, 0x0EEE, 0);
    EXPECT_EQ(std::memcmp(before, argb_line_table, sizeof before), 0);
}

} // namespace
