/*
 * Drives the map-start code through its hook addresses, as the game would reach them, and checks
 * RAM, registers, log text and the file on disk. The fixture gives each test a fresh temporary
 * folder, a reset machine, a restart text in the ROM image and enabled battery RAM. Tests fill the
 * six areas with a pattern, run hooks in game order and compare. Calling port_reset in the middle
 * of a test stands for a new run of the program, after which only the file can bring a record
 * back.
 */
#include "port/mapstart/map_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "port/hook/port_game_hook.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"
#include "runtime/testing/machine_bench.h"

namespace {

constexpr uint32_t RESTART_TEXT = 0x102000;
// The address the hook must put in A1: 5 bytes plus 4 for each unit of the text's first byte,
// which SetUp makes 2, so 0x10200D.
constexpr uint32_t QUESTION = RESTART_TEXT + 5 + 4 * 2;
constexpr uint32_t SLOT2 = 0x200003 + 2 * 0x5500;

struct AreaSpan {
    uint32_t address;
    uint32_t size;
};
// Written out again rather than shared with the code under test, so a change of address, size or
// order there makes tests fail.
constexpr AreaSpan AREAS[6] = {
    {0xFFCC00, 256}, {0xFFA000, 4096}, {0xFFB000, 6144}, {0xFFC800, 512}, {0xFF4000, 512}, {0xFFCA00, 256},
};

// Stores big-endian, as the 68000 reads a long: the highest byte goes to the lowest address.
void rom_long(uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        rom_image[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t rom_long_at(uint32_t at)
{
    return static_cast<uint32_t>(rom_image[at]) << 24 | static_cast<uint32_t>(rom_image[at + 1]) << 16 |
           static_cast<uint32_t>(rom_image[at + 2]) << 8 | rom_image[at + 3];
}
uint8_t& ram(uint32_t a) { return work_ram[a & 0xFFFF]; }

// Fills the six areas with a pattern of `seed`, then sets the map number and the restart byte.
void fill_areas(uint8_t seed, uint8_t map)
{
    // The address term makes equal offsets differ between most areas, so swapped areas show up.
    // With seed 3 the byte at 0xFFCC00 is 3 + 0xCC = 0xCF.
    for (const AreaSpan& a : AREAS)
        for (uint32_t i = 0; i < a.size; ++i)
            ram(a.address + i) = static_cast<uint8_t>(seed + i * 7 + (a.address >> 8));
    // Both bytes lie inside the first area, so they must be set after the pattern or it would
    // overwrite them.
    ram(0xFFCC37) = map;
    ram(0xFFCC38) = 0;
}
// Joins the areas in record order, so the result can be compared directly with the bytes from
// MS_AREAS on.
std::vector<uint8_t> areas()
{
    std::vector<uint8_t> out;
    for (const AreaSpan& a : AREAS)
        out.insert(out.end(), work_ram + (a.address & 0xFFFF), work_ram + (a.address & 0xFFFF) + a.size);
    return out;
}

void slot_identity(int slot, uint8_t seed)
{
    // The index counts from 0x200000, so 0x5483 is slot 0's base 3 plus 0x5480. Only every second
    // byte is set, because the identity sits at odd addresses.
    for (uint32_t i = 0; i < 24; ++i)
        machine.bus.sram[0x5483 + static_cast<uint32_t>(slot) * 0x5500 + 2 * i] = static_cast<uint8_t>(seed + i);
}

class MapStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // made.
        char pattern[] = "/tmp/kv-ms-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Sends the file under test to this folder, where path() looks for it. It must be set
        // before any hook reads or writes the file.
        setenv("GENESIS_USER_DIR", dir_.c_str(), 1);
        bench_reset();
        port_reset();
        // The lowest address accepted as a restart text, which also turns the feature on for the
        // test.
        rom_long(0x101FFC, RESTART_TEXT);
        rom_image[RESTART_TEXT] = 2;
        BusState& bus = machine.bus;
        // Maps 64 KB of battery RAM from 0x200000, enough for all three slots: the last identity
        // byte is at 0x20FEB1 - 0x5500 * 0 - 0xA00 or below.
        bus.sram_present = 1;
        bus.sram_enabled = 1;
        bus.sram_start = 0x200000;
        bus.sram_end = 0x20FFFF;
        bus.sram_size = 0x10000;
    }
    void TearDown() override
    {
        unsetenv("GENESIS_USER_DIR");
        port_reset();
        std::filesystem::remove_all(dir_);
    }
    std::string path() const { return dir_ + "/kv-mapstart.bin"; }
    std::string file() const
    {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs a hook case with its log captured.
    static std::string hook(uint32_t pc, uint32_t* answer = nullptr)
    {
        // Taken around the single call, so the returned text holds the messages of this hook and
        // no other.
        testing::internal::CaptureStderr();
        uint32_t r = map_start_hook(pc);
        if (answer)
            *answer = r;
        return testing::internal::GetCapturedStderr();
    }
    std::string dir_;
};

TEST_F(MapStartTest, SlotBases)
{
    // Besides the three bases, the cases cover a fourth slot that does not exist, addresses one
    // off a base or below the first one, and a set top byte, which must be ignored.
    const struct {
        uint32_t address;
        int slot;
    } cases[] = {{0x200003, 0}, {0x205503, 1}, {0x20AA03, 2}, {0x20FF03, -1}, {0x200004, -1},
                 {0x200002, -1}, {0x200001, -1}, {0xFF200003, 0}, {0x000000, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(map_start_slot_of(c.address), c.slot) << std::hex << c.address;
}

TEST_F(MapStartTest, RestartOfTheMapBringsTheAreasBack)
{
    fill_areas(3, 5);
    // The long 0xFFFFFE60, which the restore has to load into A7. It lies outside the six areas,
    // so the second fill leaves it alone.
    ram(0xFFCDA6) = 0xFF;
    ram(0xFFCDA7) = 0xFF;
    ram(0xFFCDA8) = 0xFE;
    ram(0xFFCDA9) = 0x60;
    EXPECT_EQ(hook(0x0085D4), "[KVS] Restart: start of map 5 kept\n");
    std::vector<uint8_t> at_start = areas();

    // The map number stays 5, so the snapshot remains usable although the other bytes change.
    fill_areas(90, 5); // some turns later
    ram(0xFFCDAA) = 0x12;
    ram(0xFFCDAB) = 0x34;
    hook(0x0117AA);
    EXPECT_EQ(rom_long_at(0x01184C), RESTART_TEXT) << "the system menu offers the restart";
    // The next hooks must run in this order: the first sets the restart byte, which makes the
    // snapshot unusable, and the second clears it again so that the later two act.
    hook(0x011860);
    EXPECT_EQ(ram(0xFFCC38), 1);
    hook(0x01186C);
    EXPECT_EQ(ram(0xFFCC38), 0);
    m68k_regs.a[1] = 0;
    hook(0x011876);
    EXPECT_EQ(m68k_regs.a[1], QUESTION);
    uint32_t answer = 0;
    EXPECT_EQ(hook(0x01189E, &answer), "[KVS] Restart: map 5 from its start\n");
    EXPECT_EQ(answer, 2u);
    EXPECT_EQ(areas(), at_start);
    EXPECT_EQ(ram(0xFFCDAA), 0);
    EXPECT_EQ(ram(0xFFCDAB), 0);
    EXPECT_EQ(m68k_regs.a[7], 0xFFFFFE60u);
}

TEST_F(MapStartTest, SnapshotOfAnotherMapOrDuringARestartIsNotUsed)
{
    fill_areas(3, 5);
    hook(0x0085D4);
    // The snapshot is of map 5 and RAM now says 6, so each hook below must leave the game's
    // behaviour as it is.
    fill_areas(40, 6);
    std::vector<uint8_t> now = areas();
    hook(0x0117AA);
    EXPECT_EQ(rom_long_at(0x01184C), 0x0EF463u) << "the game's own item text";
    m68k_regs.a[1] = 0x1234;
    hook(0x011876);
    EXPECT_EQ(m68k_regs.a[1], 0x1234u);
    // Starts at a value the hook does not return, so the 0 checked below must come from the call.
    uint32_t answer = 9;
    EXPECT_EQ(hook(0x01189E, &answer), "");
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(areas(), now);

    // A map start while a restart is under way keeps nothing.
    ram(0xFFCC38) = 1;
    EXPECT_EQ(hook(0x0085D4), "");
    EXPECT_EQ(map_start_state.current.bytes[MS_VALID], 0);
}

TEST_F(MapStartTest, WithoutTheRestartTextTheMenuIsTheGamesOwn)
{
    // Below 0x102000, so it does not count as a restart text.
    rom_long(0x101FFC, 0x0FFFFF);
    // A marker in the menu's text pointer: it must survive, since the menu step writes nothing
    // when the feature is off.
    rom_long(0x01184C, 0xAABBCCDD);
    fill_areas(3, 5);
    hook(0x0085D4);
    hook(0x0117AA);
    EXPECT_EQ(rom_long_at(0x01184C), 0xAABBCCDDu);
    m68k_regs.a[0] = SLOT2;
    hook(0x011AE6);
    hook(0x011BB0);
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_FALSE(map_start_state.file_read);
}

TEST_F(MapStartTest, SaveAndLoadInALaterRunRecoverTheMapStart)
{
    fill_areas(3, 7);
    hook(0x0085D4);
    // A copy, because the reset further down clears the snapshot it is compared with.
    MapStartSnapshot kept = map_start_state.current;
    slot_identity(2, 0x40);
    m68k_regs.a[0] = SLOT2;
    hook(0x011AE6);
    EXPECT_EQ(hook(0x011BB0), "");
    EXPECT_EQ(map_start_state.saving_slot, -1);
    std::string bytes = file();
    ASSERT_EQ(bytes.size(), MAP_START_FILE_SIZE);
    EXPECT_EQ(bytes.substr(0, 8), "KVMAPST1");
    const char* rec = bytes.data() + 8 + 2 * MAP_START_SIZE;
    EXPECT_EQ(rec[MS_VALID], 1);
    EXPECT_EQ(rec[MS_MAP], 7);
    // The identity starts at 0x40 and rises by one, so its byte 5 is 0x45.
    EXPECT_EQ(static_cast<uint8_t>(rec[MS_IDENTITY + 5]), 0x45);
    EXPECT_EQ(std::memcmp(rec + MS_AREAS, kept.bytes + MS_AREAS, MAP_START_SIZE - MS_AREAS), 0);
    EXPECT_EQ(bytes[8], 0) << "slot 0's record stays empty";

    // A later run: the same slot, loaded.
    port_reset();
    // Same map number but different area bytes, so the snapshot found afterwards can only come
    // from the file.
    fill_areas(99, 7);
    m68k_regs.a[0] = SLOT2;
    hook(0x0119AA);
    EXPECT_EQ(hook(0x011A92), "[KVS] Restart: save 3 has its map start\n");
    EXPECT_EQ(std::memcmp(map_start_state.current.bytes + MS_AREAS, kept.bytes + MS_AREAS, MAP_START_SIZE - MS_AREAS), 0);
    EXPECT_EQ(map_start_state.current.bytes[MS_MAP], 7);
    EXPECT_TRUE(map_start_usable());
    EXPECT_EQ(map_start_state.loading_slot, -1);

    // Other area sums in the slot: a record of another saved game.
    port_reset();
    // Every identity byte moves up by one while the file still holds those from 0x40 on, so the
    // record no longer belongs to the slot.
    slot_identity(2, 0x41);
    m68k_regs.a[0] = SLOT2;
    hook(0x0119AA);
    EXPECT_EQ(hook(0x011A92), "[KVS] Restart: save 3 has no map start\n");
    EXPECT_EQ(map_start_state.current.bytes[MS_VALID], 0);
}

// The file whole, from its form: the magic, then three records of 11,804 bytes, of which
// slot 2's holds the valid byte, the map number, two zero bytes, the slot's 24 identity bytes
// and the six areas at their offsets (28, 284, 4,380, 10,524, 11,036, 11,548) in 68000 order.
TEST_F(MapStartTest, SavedFileIsTheMagicAndThreeRecordsInTheirForm)
{
    fill_areas(3, 7);
    hook(0x0085D4);
    const std::vector<uint8_t> at_start = areas();
    slot_identity(2, 0x40);
    m68k_regs.a[0] = SLOT2;
    hook(0x011AE6);
    hook(0x011BB0);

    // Slots 0 and 1 were never saved, so their records are all zeros.
    std::string want = "KVMAPST1" + std::string(2 * 11804, '\0');
    std::string record(11804, '\0');
    record[0] = 1;
    record[1] = 7;
    for (int i = 0; i < 24; ++i)
        record[4 + i] = static_cast<char>(0x40 + i);
    // Each offset is the previous one plus that area's size: 28 + 256 = 284, 284 + 4096 = 4380,
    // and 11548 + 256 ends at 11804.
    const size_t offsets[6] = {28, 284, 4380, 10524, 11036, 11548};
    size_t from = 0;
    for (int k = 0; k < 6; ++k) {
        std::copy(at_start.begin() + static_cast<long>(from), at_start.begin() + static_cast<long>(from + AREAS[k].size),
                  record.begin() + static_cast<long>(offsets[k]));
        from += AREAS[k].size;
    }
    want += record;
    ASSERT_EQ(want.size(), 35420u);
    const std::string bytes = file();
    EXPECT_EQ(bytes.size(), want.size());
    // Compared as a condition, so a failure prints the short message and not two strings of 35,420
    // bytes.
    EXPECT_TRUE(bytes == want) << "the file differs from its form";
}

TEST_F(MapStartTest, SavingAnotherMapClearsTheRecordsValidByte)
{
    fill_areas(3, 7);
    hook(0x0085D4);
    // Changes only the live map number; the snapshot keeps 7, and that difference is what clears
    // the valid byte.
    ram(0xFFCC37) = 8; // the campaign went on to another map without a map start kept
    m68k_regs.a[0] = SLOT2;
    hook(0x011AE6);
    hook(0x011BB0);
    std::string bytes = file();
    ASSERT_EQ(bytes.size(), MAP_START_FILE_SIZE);
    EXPECT_EQ(bytes[8 + 2 * MAP_START_SIZE + MS_VALID], 0);
}

TEST_F(MapStartTest, BadFilesAreRefusedAndChangeNothing)
{
    // The smallest file that passes: the magic, one valid record and zeros elsewhere. The bad
    // variants each depart from it in one place.
    std::string good(MAP_START_FILE_SIZE, '\0');
    std::memcpy(good.data(), "KVMAPST1", 8);
    good[8 + MS_VALID] = 1;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
        enum { file, fifo, folder } kind = file;
    };
    std::string bad_magic = good;
    bad_magic[7] = '2';
    std::string bad_record = good;
    // The fault is in the second record while the first is good, so a loader that copied as it
    // checked would be caught by the check on record 0.
    bad_record[8 + MAP_START_SIZE + MS_VALID] = 7;
    std::string bad_unused = good;
    bad_unused[8 + 2] = 1;
    const Case cases[] = {
        {"magic", bad_magic, "not a map-start file"},
        {"short", good.substr(0, good.size() - 1), "wrong size"},
        {"long", good + "x", "wrong size"},
        {"tiny", "KVM", "not a map-start file"},
        {"valid byte", bad_record, "damaged record"},
        {"unused bytes", bad_unused, "damaged record"},
        // Never waited on.
        {"FIFO", "", "it is not a regular file", Case::fifo},
        {"folder", "", "it is a directory", Case::folder},
    };
    for (const Case& c : cases) {
        // Clears the file-read flag, without which only the first case would open its file.
        map_start_reset();
        // Marks a record in memory; it must still be there after the refusal.
        map_start_state.records[1].bytes[MS_VALID] = 1;
        map_start_state.records[1].bytes[MS_MAP] = 4;
        // Removes whatever the previous case left, be it a file, a FIFO or a folder.
        std::filesystem::remove_all(path());
        if (c.kind == Case::fifo)
            ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
        else if (c.kind == Case::folder)
            std::filesystem::create_directory(path());
        else
            std::ofstream(path(), std::ios::binary) << c.bytes;
        testing::internal::CaptureStderr();
        map_start_file_load();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, "[KVS] Restart: " + path() + " ignored (" + c.reason + ")\n") << c.what;
        EXPECT_EQ(map_start_state.records[1].bytes[MS_MAP], 4) << c.what;
        EXPECT_EQ(map_start_state.records[0].bytes[MS_VALID], 0) << c.what;
    }
    map_start_reset();
    std::filesystem::remove_all(path());
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // it is loaded.
    std::ofstream(path(), std::ios::binary) << good;
    map_start_file_load();
    EXPECT_EQ(map_start_state.records[0].bytes[MS_VALID], 1) << "a whole file is taken";
}

TEST_F(MapStartTest, NotASlotBaseMeansNoFileAccess)
{
    fill_areas(3, 7);
    hook(0x0085D4);
    // One past slot 0's base, so no slot is noted and the second step of both saving and loading
    // has nothing to do.
    m68k_regs.a[0] = 0x200004;
    hook(0x011AE6);
    EXPECT_EQ(map_start_state.saving_slot, -1);
    hook(0x011BB0);
    m68k_regs.a[0] = 0x200004;
    hook(0x0119AA);
    EXPECT_EQ(hook(0x011A92), "");
    EXPECT_FALSE(map_start_state.file_read);
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(MapStartTest, UnwritableFileIsReportedAndRecordsStay)
{
    // This folder does not exist, so the write fails with the system's error for a missing path.
    setenv("GENESIS_USER_DIR", (dir_ + "/none").c_str(), 1);
    fill_areas(3, 7);
    hook(0x0085D4);
    m68k_regs.a[0] = SLOT2;
    hook(0x011AE6);
    EXPECT_EQ(hook(0x011BB0), "[KVS] Restart: cannot write " + dir_ + "/none/kv-mapstart.bin: No such file or directory\n");
    // The record is updated before the write and is not taken back when the write fails.
    EXPECT_EQ(map_start_state.records[2].bytes[MS_VALID], 1);
}

TEST_F(MapStartTest, IdentityIsReadFromOddBatteryAddresses)
{
    slot_identity(1, 0x10);
    // Index 0xA984 lies between the first two identity bytes at 0xA983 and 0xA985. A read that
    // stepped by one would return 0xEE as the second byte.
    machine.bus.sram[0x5500 + 0x5484] = 0xEE; // an even address between two identity bytes
    uint8_t id[24];
    map_start_slot_identity(1, id);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(id[i], 0x10 + i);
}

} // namespace
