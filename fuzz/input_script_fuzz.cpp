// Input scripts: loaded from a file as the runner does, then run for some frames.
#include <algorithm>
#include <cctype>
#include <string>

#include "fuzz/fuzz_kit.h"
#include "persist/script/input_script.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace {

// A failed assertion ends the process by design; here it waits instead, so the run goes on.
std::string without_asserts(std::string text)
{
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (size_t at = upper.find("ASSERT_RAM"); at != std::string::npos; at = upper.find("ASSERT_RAM", at + 1))
        text.replace(at, 6, "WAIT__"); // WAIT__RAM8 is no keyword: a parse error, never an exit
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    const char* const scripts[] = {
        "# boot to the map\nPLAYER 1\nWAIT 30\nPRESS START 2\nWAIT 10\nHOLD A\nWAIT 1\nRELEASE\n",
        "PLAYER 2\nPRESS RIGHT 5\nHOLD B\nPRESS B 0\nRELEASE C\nWAIT 0x10\nEXIT 0\n",
        "WAIT_RAM8 FF0010 0\nWRITE_RAM16 FF0020 ABCD\nWRITE_RAM32 FF0030 11223344\nWAIT_RAM16 FF0020 ABCD\n"
        "WRITE_RAM8 0xFF0040 12\nWRITE_CPU_A7 FFFE00\nRESTART_GAME 5EAA\n",
        "SAVE_STATE slot.bin\nLOAD_STATE slot.bin\nSCREENSHOT\nSCREENSHOT shots/a.png\nDUMP_RAM r.bin\n"
        "DUMP_VRAM v.bin\nEXIT 3\n",
        "WAIT 010\n\n   # comment\n\v\f\nPLAYER 6\nHOLD up\nWAIT 2\nexit\n",
    };
    int n = 0;
    for (const char* s : scripts)
        fuzz_seed(seeds, n++, s);
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = without_asserts(std::string(reinterpret_cast<const char*>(data), size));
    const std::string path = fuzz_scratch() + "script.txt";
    fuzz_write(path, text.data(), text.size());
    input_script_reset();
    m68k_state_reset();
    machine_reset();
    if (!input_script_load(path))
        return 0;
    for (uint64_t frame = 1; frame <= 64; ++frame) {
        input_script_run_frame(frame);
        for (int p = 0; p < 6; ++p)
            (void)input_script_forced(p);
        const InputScriptRequests q = input_script_take_requests();
        if (q.exit)
            break;
        work_ram[static_cast<size_t>(frame) & 0xFFFF] ^= 1; // the game moves on
    }
    return 0;
}
