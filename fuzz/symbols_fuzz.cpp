// The symbol CSV ("address,name" rows) and the crash report that names addresses with it.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_kit.h"
#include "runtime/diag/crash_log.h"

// Writes the input out as a symbol CSV, loads it, then formats addresses and writes a crash report
// with the loaded names. The initialiser runs once and writes seed files when a seed folder is
// given.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    const char* const files[] = {
        "address,name\n000200,start\n0005EA,vint\n00518C,vint_handler\n",
        "addr,name,size\n# comment\n  001000,main_loop,64\n\t00F53A,draw_map\r\n",
        "FFFF00,ram_top\n0,zero\n12,\n,x\nzz,bad\n",
    };
    int n = 0;
    for (const char* f : files)
        fuzz_seed(seeds, n++, f);
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_scratch() + "symbols.csv";
    fuzz_write(path, data, size);
    // One process runs many inputs, so the names of the previous one are dropped before loading.
    crash_report_clear_symbols();
    crash_report_load_symbols(path.c_str());
    uint32_t probe = 0;
    // At most four bytes are copied; a shorter input leaves the rest of probe zero.
    std::memcpy(&probe, data, size < 4 ? size : 4);
    for (uint32_t a : {0u, 0x200u, probe & 0xFFFFFFu, 0xFFFFFFu, probe})
        (void)crash_report_format_address(a);
    // Static, so the stream is opened once and not once for each input.
    static FILE* sink = std::fopen("/dev/null", "w");
    M68kRegisterFile regs{};
    regs.pc = probe & 0xFFFFFF;
    regs.a[7] = 0xFFFE00;
    crash_report_write(sink, "fuzz", &regs, probe & 0xFFFFFF, 0, 1);
    return 0;
}
