/*
 * Checks the two saved forms of the hardware block, the snapshot section and the file written by
 * vdp_save_file. The tests put recognisable values into the live machine, save it, disturb it and
 * load it back, then look at both the saved bytes and the live state. Loads that must fail are
 * checked twice over: the call returns false, and a marker placed in VRAM beforehand is still
 * there. The fixture starts each test from a zeroed image and a reset machine, and both are
 * globals shared by the tests.
 */
#include "runtime/machine/machine_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_block_test_support.h"
#include "runtime/machine/machine_state.h"
#include "runtime/vdp/line_table.h"

namespace {

// Clears the image before machine_reset, because the reset derives the battery RAM window from the
// image header; a header left by an earlier test would otherwise leak in. The frame counter lives
// outside the machine block, so the reset does not clear it and it is set by hand.
struct MachineBlock : ::testing::Test {
    void SetUp() override
    {
        std::memset(rom_image, 0, ROM_IMAGE_SIZE);
        m68k_state_reset();
        machine_reset();
        machine_frame_counter = 0;
    }
    // Writes a battery RAM header into the image: the marker, then both addresses with the high
    // byte first. A start of 0x200001 becomes 00 20 00 01 at 0x1B4 to 0x1B7. This edits the image
    // alone, so machine_reset must follow before the bus shows the new window.
    void header_window(uint32_t start, uint32_t end)
    {
        std::memcpy(rom_image + 0x1B0, "RA", 2);
        for (int i = 0; i < 4; ++i) {
            rom_image[0x1B4 + i] = static_cast<uint8_t>(start >> (24 - 8 * i));
            rom_image[0x1B8 + i] = static_cast<uint8_t>(end >> (24 - 8 * i));
        }
    }
};

TEST_F(MachineBlock, SectionSizesAndRefusals)
{
    // One byte more than a section, so the same buffer can serve for a roomy save and for a load
    // that is one byte too long.
    std::vector<uint8_t> buf(MACHINE_SECTION_SIZE + 1);
    // A null buffer asks for the size needed, whatever the capacity says.
    EXPECT_EQ(machine_snapshot_save(nullptr, 0), MACHINE_SECTION_SIZE);
    EXPECT_EQ(machine_snapshot_save(buf.data(), MACHINE_SECTION_SIZE - 1), 0u);
    // Saving accepts spare capacity and returns the bytes used, while loading insists on the exact
    // length.
    ASSERT_EQ(machine_snapshot_save(buf.data(), buf.size()), MACHINE_SECTION_SIZE);
    EXPECT_FALSE(machine_snapshot_load(buf.data(), MACHINE_SECTION_SIZE + 1));
    EXPECT_FALSE(machine_snapshot_load(nullptr, MACHINE_SECTION_SIZE));
}

TEST_F(MachineBlock, SnapshotRoundTripZeroesPointersAndRebinds)
{
    machine.vdp.cram[3] = 0x0EEE;
    machine.bus.z80_ram[5] = 0x42;
    machine.z80.pc = 0x123;
    machine_frame_counter = 77;
    std::vector<uint8_t> buf(MACHINE_SECTION_SIZE);
    ASSERT_EQ(machine_snapshot_save(buf.data(), buf.size()), MACHINE_SECTION_SIZE);
    // The section begins with the raw MachineState, so copying its first bytes into a struct gives
    // access to the stored pointers by name.
    MachineState saved;
    std::memcpy(&saved, buf.data(), sizeof saved);
    EXPECT_EQ(saved.dma_read16, nullptr);
    EXPECT_EQ(saved.bus.vdp, nullptr);
    EXPECT_EQ(saved.z80.user, nullptr);

    // Wipes the live values so that what is checked below must come from the load. The line table
    // is outside the block and machine_reset does not touch entry 3, hence the separate clear.
    machine_reset();
    argb_line_table[3] = 0;
    ASSERT_TRUE(machine_snapshot_load(buf.data(), buf.size()));
    EXPECT_EQ(machine.bus.z80_ram[5], 0x42);
    EXPECT_EQ(machine.z80.pc, 0x123);
    EXPECT_EQ(machine_frame_counter, 77u);
    // The stored pointers are null, so these hold only if the load binds them to the live machine
    // again.
    EXPECT_EQ(machine.bus.vdp, &machine.vdp);
    EXPECT_NE(machine.dma_read16, nullptr);
    EXPECT_EQ(machine.z80.user, &machine.bus);
    EXPECT_EQ(argb_line_table[3], 0xFFFFFFFFu) << "line table rebuilt from the loaded CRAM";
}

// Every host pointer of the block is written as eight zero bytes in both forms, whatever the live
// pointer holds (the ones kept null included), and the block's other bytes as they are.
TEST_F(MachineBlock, EveryHostPointerIsWrittenAsZerosInBothForms)
{
    // From here until machine_bind_pointers the live pointers are filler, so nothing that would
    // follow them may run in between; the two saves copy the block as bytes.
    machine_fill_pointers();
    const auto* live = reinterpret_cast<const uint8_t*>(&machine);
    const std::vector<uint8_t> expected = [&] {
        std::vector<uint8_t> bytes(live, live + sizeof(MachineState));
        for (const MachinePointerField& p : machine_pointer_fields)
            std::memset(bytes.data() + p.at, 0, sizeof(void*));
        return bytes;
    }();

    std::vector<uint8_t> section(MACHINE_SECTION_SIZE);
    ASSERT_EQ(machine_snapshot_save(section.data(), section.size()), MACHINE_SECTION_SIZE);
    // The file form is the raw block followed by an eight-byte frame counter.
    std::vector<uint8_t> file(sizeof(MachineState) + 8);
    FILE* f = std::tmpfile();
    ASSERT_TRUE(vdp_save_file(f));
    std::rewind(f);
    ASSERT_EQ(std::fread(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
    machine_bind_pointers();

    for (const auto& [form, bytes] : {std::pair{"section", &section}, std::pair{"file", &file}})
        for (const MachinePointerField& p : machine_pointer_fields) {
            // Reads all eight bytes of the pointer slot, so a leftover in either half makes the
            // value nonzero.
            uint64_t written;
            std::memcpy(&written, bytes->data() + p.at, 8);
            EXPECT_EQ(written, 0u) << form << ": " << p.name << " written as 0x" << std::hex << written;
        }
    // The comparison covers the length of the raw block; bytes that follow it in either form are
    // not compared.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), section.begin())) << "only the pointers are zeroed";
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin())) << "only the pointers are zeroed";
}

TEST_F(MachineBlock, BatteryWindowComesFromTheImageNotTheBlock)
{
    // The first window goes into the saved block, the second is in force when that block is
    // loaded. The load must keep the second.
    header_window(0x200001, 0x203FFF);
    machine_reset();
    std::vector<uint8_t> buf(MACHINE_SECTION_SIZE);
    machine_snapshot_save(buf.data(), buf.size());
    header_window(0x300000, 0x3000FF); // a different image header now
    machine_reset();
    ASSERT_TRUE(machine_snapshot_load(buf.data(), buf.size()));
    EXPECT_EQ(machine.bus.sram_start, 0x300000u);
    // The end address is inclusive: 0x3000FF - 0x300000 + 1 = 0x100 bytes.
    EXPECT_EQ(machine.bus.sram_size, 0x100u);
    EXPECT_EQ(machine.bus.sram_always, 1);
}

TEST_F(MachineBlock, FileFormRoundTripAndTruncationLeavesTheMachineAlone)
{
    machine.vdp.vram[0x1234] = 0x99;
    machine_frame_counter = 5;
    FILE* f = std::tmpfile();
    ASSERT_TRUE(vdp_save_file(f));
    // The temporary file starts empty, so the position after the save is the number of bytes
    // written.
    long size = std::ftell(f);
    EXPECT_EQ(size, static_cast<long>(sizeof(MachineState) + 8));
    // Pointers are written as zeros.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::rewind(f);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    MachineState on_disk;
    std::memcpy(&on_disk, bytes.data(), sizeof on_disk);
    EXPECT_EQ(on_disk.cram_changed, nullptr);
    EXPECT_EQ(on_disk.z80.read_byte_cb, nullptr);

    machine.vdp.vram[0x1234] = 0;
    std::rewind(f);
    ASSERT_TRUE(vdp_load_file(f));
    EXPECT_EQ(machine.vdp.vram[0x1234], 0x99);
    EXPECT_EQ(machine_frame_counter, 5u);
    std::fclose(f);

    // The cuts are an empty file, a piece of the block, the whole block without its counter, and a
    // counter lacking its last byte. Even the last must be refused, so the load has to have
    // everything in hand before it changes the machine.
    for (size_t cut : {size_t{0}, size_t{100}, sizeof(MachineState), sizeof(MachineState) + 7}) {
        FILE* t = std::tmpfile();
        std::fwrite(bytes.data(), 1, cut, t);
        std::rewind(t);
        // Differs from the 0x99 in the file, so a block copied in too early would show.
        machine.vdp.vram[0x1234] = 0x11;
        EXPECT_FALSE(vdp_load_file(t)) << cut;
        EXPECT_EQ(machine.vdp.vram[0x1234], 0x11) << "a short block changes nothing, cut " << cut;
        EXPECT_EQ(machine.bus.vdp, &machine.vdp);
        std::fclose(t);
    }
}

} // namespace

namespace {

// Takes a good section, spoils one field at a time and offers the result in both forms. The line
// counter case uses 262, the first value past the last line, 261, of a 262-line frame; interrupt
// mode 3 is one past the Z80's modes 0 to 2.
TEST_F(MachineBlock, OutOfRangeFieldsAreRefusedAndChangeNothing)
{
    struct Case {
        const char* what;
        void (*poke)(MachineState&);
    } cases[] = {
        {"CRAM bits outside the mask", [](MachineState& m) { m.vdp.cram[2] = 0x1000; }},
        {"VSRAM bits outside the mask", [](MachineState& m) { m.vdp.vsram[0] = 0x0400; }},
        {"access code", [](MachineState& m) { m.vdp.code = 0x40; }},
        {"line counter", [](MachineState& m) { m.vdp.vcounter = 262; }},
        {"Z80 bank", [](MachineState& m) { m.bus.z80_bank = 0x200; }},
        {"timer A value", [](MachineState& m) { m.bus.ym_timer_a = 0x400; }},
        {"Z80 interrupt mode", [](MachineState& m) { m.z80.im = 3; }},
    };
    std::vector<uint8_t> good(MACHINE_SECTION_SIZE);
    machine_snapshot_save(good.data(), good.size());
    for (const Case& c : cases) {
        // A fresh copy per case keeps the earlier cases' bad values out, so the named field alone
        // can cause the refusal.
        std::vector<uint8_t> bad = good;
        MachineState& m = *reinterpret_cast<MachineState*>(bad.data());
        c.poke(m);
        // The good section was saved with 0 here, so an applied load would replace this marker.
        machine.vdp.vram[7] = 0x77;
        EXPECT_FALSE(machine_snapshot_load(bad.data(), bad.size())) << c.what;
        EXPECT_EQ(machine.vdp.vram[7], 0x77) << c.what;
        FILE* f = std::tmpfile();
        std::fwrite(bad.data(), 1, sizeof(MachineState), f);
        // Completes the file with its eight-byte counter, so that it is refused for the field and
        // not for being short.
        uint64_t frame = 0;
        std::fwrite(&frame, 8, 1, f);
        std::rewind(f);
        EXPECT_FALSE(vdp_load_file(f)) << c.what;
        EXPECT_EQ(machine.vdp.vram[7], 0x77) << c.what;
        std::fclose(f);
    }
}

} // namespace
