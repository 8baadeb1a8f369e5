// The battery RAM file (.srm) with a battery RAM window from the input: loaded, read and written
// through the bus, written back at shut-down. Input: 8 bytes of window, then the file.
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_kit.h"
#include "persist/sram/sram.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace {

struct Window {
    uint32_t start, size;
};

// A fresh machine each input, bus counters too: the bus watchdog counts accesses since the last
// yield, and no input yields, so a count carried over would end the run after enough inputs.
void set_window(const Window& w, uint8_t flags)
{
    m68k_state_reset();
    machine_reset();
    BusState& bus = machine.bus;
    bus.sram_present = flags & 1;
    bus.sram_enabled = (flags >> 1) & 1;
    bus.sram_always = (flags >> 2) & 1;
    bus.sram_start = w.start & 0xFFFFFF;
    bus.sram_size = w.size;
    bus.sram_end = (w.start + (w.size ? 2 * w.size - 1 : 0)) & 0xFFFFFF;
}

std::string folder() { return fuzz_scratch() + "user/"; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    // Files the battery RAM writer makes, behind the window they were made with.
    int n = 0;
    for (uint32_t size : {0x2000u, 0x4000u, 0x10000u}) {
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        sram_reset_state();
        const Window w{0x200001, size};
        set_window(w, 3);
        sram_load("kv-tr.md", folder());
        for (uint32_t i = 0; i < size; ++i)
            machine.bus.sram[i] = static_cast<uint8_t>(i * 13 + size);
        sram_shutdown(true);
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &w.start, 4);
        std::memcpy(bytes.data() + 4, &w.size, 4);
        bytes[3] = 3;
        const std::vector<uint8_t> file = fuzz_read(folder() + "kv-tr.srm");
        bytes.insert(bytes.end(), file.begin(), file.end());
        fuzz_seed(seeds, n++, bytes);
    }
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    Window w;
    std::memcpy(&w.start, data, 4);
    std::memcpy(&w.size, data + 4, 4);
    const uint8_t flags = static_cast<uint8_t>(w.start >> 24);
    w.size &= 0x1FFFF; // up to twice the buffer: a size beyond it must be refused, not used
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
    std::filesystem::create_directories(folder());
    fuzz_write(folder() + "kv-tr.srm", data + 8, size - 8);
    sram_reset_state();
    set_window(w, flags);
    sram_load("kv-tr.md", folder());
    for (uint64_t tick = 1; tick <= 4; ++tick) {
        sram_frame_begin();
        const uint32_t a = (w.start + static_cast<uint32_t>(tick) * 2 * (data[tick % size] + 1u)) & 0xFFFFFF;
        m68k_write8(a, static_cast<uint8_t>(m68k_read8(a) + 1));
        (void)m68k_read16(a & 0xFFFFFE);
        sram_frame_end(tick);
    }
    sram_shutdown(true);
    return 0;
}
