// kv-mapstart.bin: read once, then a saved game is loaded from a slot and its map restarted.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_kit.h"
#include "port/hook/port_game_hook.h"
#include "port/mapstart/map_start.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"
#include "runtime/testing/machine_bench.h"

namespace {

constexpr uint32_t RESTART_TEXT = 0x102000;
// Slot addresses follow from the stride: slot 0 is at 0x200003, slot 1 at 0x205503, slot 2 at
// 0x20AA03, all inside the battery RAM set up below.
constexpr uint32_t SLOT_BASE = 0x200003;
constexpr uint32_t SLOT_STRIDE = 0x5500;

// A console with battery RAM and the restart text the port layer looks for.
void set_up_machine()
{
    bench_reset();
    port_reset();
    // Stores the text's address as a big-endian long, the 68000's byte order: 00 10 20 00.
    for (int i = 0; i < 4; ++i)
        rom_image[0x101FFC + i] = static_cast<uint8_t>(RESTART_TEXT >> (24 - 8 * i));
    rom_image[RESTART_TEXT] = 2;
    BusState& bus = machine.bus;
    bus.sram_present = 1;
    bus.sram_enabled = 1;
    bus.sram_start = 0x200000;
    bus.sram_end = 0x20FFFF;
    bus.sram_size = 0x10000;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    // Set before the seed check, because seed runs and fuzzing runs both exchange the file through
    // this folder.
    setenv("GENESIS_USER_DIR", fuzz_scratch().c_str(), 1);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    // Files the port layer writes: the start of a map kept, then a save into each slot.
    int n = 0;
    for (uint8_t map = 1; map <= 3; ++map) {
        set_up_machine();
        // Without this, a seed would start from the file of the map before.
        std::remove((fuzz_scratch() + MAP_START_FILE).c_str());
        // Map 1 saves into one slot, map 2 into two and map 3 into three, as far as there are
        // slots, so the seeds differ in how much was saved.
        for (int slot = 0; slot < static_cast<int>(MAP_START_SLOTS) && slot < map; ++slot) {
            // The fill depends on map and slot: byte 5 for map 2, slot 1 is 11. The map number
            // must be written after it, or the fill would overwrite it.
            for (size_t i = 0; i < 0x10000; ++i)
                work_ram[i] = static_cast<uint8_t>(i * map + slot);
            work_ram[0xCC37] = map;
            work_ram[0xCC38] = 0;
            map_start_hook(0x0085D4);
            // A0 must hold the slot's address before the two save hooks run.
            m68k_regs.a[0] = SLOT_BASE + static_cast<uint32_t>(slot) * SLOT_STRIDE;
            map_start_hook(0x011AE6);
            map_start_hook(0x011BB0);
        }
        fuzz_seed(seeds, n++, fuzz_read(fuzz_scratch() + MAP_START_FILE));
    }
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_machine();
    fuzz_write(fuzz_scratch() + MAP_START_FILE, data, size);
    map_start_file_load();
    // The input picks the map number through its tenth byte; a shorter input gives 0.
    const uint8_t map = size > 9 ? data[9] : 0;
    // The machine is not set up again between slots, so what one slot's hooks leave carries into
    // the next; only the map bytes and A0 are renewed.
    for (int slot = 0; slot < static_cast<int>(MAP_START_SLOTS); ++slot) {
        work_ram[0xCC37] = map;
        work_ram[0xCC38] = 0;
        m68k_regs.a[0] = SLOT_BASE + static_cast<uint32_t>(slot) * SLOT_STRIDE;
        map_start_hook(0x0119AA);
        map_start_hook(0x011A92);
        map_start_hook(0x011860);
        map_start_hook(0x01186C);
        map_start_hook(0x011876);
        map_start_hook(0x01189E);
    }
    return 0;
}
