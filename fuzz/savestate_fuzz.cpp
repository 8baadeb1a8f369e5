// Save-state files: a refused load leaves the machine exactly as it was (every digest word); an
// accepted one resumes and runs a few frames, then the machine goes back to where it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "fuzz/fuzz_kit.h"
#include "persist/snapshot/machine_sections.h"
#include "persist/snapshot/rb_state.h"
#include "persist/state/state_file.h"
#include "persist/state/state_seal.h"
#include "persist/state/user_folder.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/run_frame.h"
#include "runtime/sound/mixer.h"
#include "runtime/testing/counting_machine.h"
#include "runtime/testing/machine_bench.h"

using namespace counting_machine;

namespace {
std::vector<uint8_t> baseline; // the machine every input is loaded over
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    persist_set_user_prefix(fuzz_scratch());
    // One key for the seed run and the fuzzing run, so the seeds' seals check here and accepted
    // loads reach the resume of the native block; a changed input never carries a good seal.
    const std::vector<uint8_t> key(STATE_SEAL_KEY_BYTES, 0x4B);
    // Private, as a key must be.
    const std::string key_path = fuzz_scratch() + STATE_SEAL_KEY_NAME;
    fuzz_write(key_path, key.data(), key.size());
    if (::chmod(key_path.c_str(), 0600) != 0)
        std::abort();
    bench_reset();
    rb_state_install_machine_sections();
    dispatch_install(ROUTINE, counting_routine);
    dispatch_install(VINT, vint_routine);
    audio_chips_init();
    bench_start(ROUTINE);
    m68k_regs.sr = 0x2000;
    machine.vdp.regs[1] = 0x60;
    frames(2);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty()) {
        baseline.resize(rb_state_size());
        baseline.resize(rb_state_checkpoint(baseline.data(), baseline.size()));
        if (baseline.empty())
            std::abort();
        return 0;
    }
    // The files state_save writes, a few frames apart.
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        frames(1 + k);
        if (state_save("seed.bin") != 1)
            std::abort();
        fuzz_seed(seeds, n++, fuzz_read(fuzz_scratch() + "seed.bin"));
    }
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_write(fuzz_scratch() + "in.bin", data, size);
    const SnapshotDigest before = digest();
    if (state_load("in.bin") != 0) {
        frames(3);
        if (!rb_state_restore(baseline.data(), baseline.size())) {
            std::fprintf(stderr, "fuzz: the machine could not be put back after an accepted load\n");
            std::abort();
        }
        return 0;
    }
    const SnapshotDigest after = digest();
    if (std::memcmp(&before, &after, sizeof before) != 0) {
        std::fprintf(stderr, "fuzz: a refused load changed the machine\n");
        std::abort();
    }
    return 0;
}
