// The evidence TOML files: a launch reads them back, records, and writes them again.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_kit.h"
#include "runtime/evidence/evidence.h"

namespace {

// The last address keeps only the low 24 bits of the seed, so a seed of 0x1000 records 0x001000
// beside the two fixed ones.
void launch(uint32_t seed)
{
    evidence_reset_for_tests();
    evidence_set_folder(fuzz_scratch());
    evidence_session_begin();
    for (uint32_t a : {0x00F53Au, 0x012345u, seed & 0xFFFFFFu})
        evidence_record_address(EVIDENCE_DISPATCH_MISS, a, 0, "fuzz");
    evidence_mark_dirty(EVIDENCE_DISPATCH_MISS);
    evidence_final_flush();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    unsetenv("GENESIS_EVIDENCE_FRESH");
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    // The files the evidence writer makes over three launches.
    int n = 0;
    // Nothing removes the file between rounds, so the second and third launch start over the file
    // the one before left.
    for (uint32_t k = 1; k <= 3; ++k) {
        launch(0x1000 * k);
        fuzz_seed(seeds, n++, fuzz_read(fuzz_scratch() + "dispatch_misses.toml"));
    }
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A previous file left by an earlier input would otherwise still be there, and a result could
    // depend on more than this input.
    std::remove((fuzz_scratch() + "dispatch_misses.prev.toml").c_str());
    fuzz_write(fuzz_scratch() + "dispatch_misses.toml", data, size);
    // The input's length is the seed: 5 bytes record address 0x000005.
    launch(size);
    (void)evidence_count(EVIDENCE_DISPATCH_MISS);
    evidence_reset_for_tests();
    return 0;
}
