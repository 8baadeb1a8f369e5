// A feedback-replay report and its .sav played back, the way the runner drives a playback, on the
// replay tests' stand-in machine. Input: a 4-byte little-endian report length, the report, then
// the .sav.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "fuzz/fuzz_kit.h"
#include "persist/replay/replay_stand_in.h"
#include "persist/state/state_file.h"
#include "persist/state/user_folder.h"

using namespace replay_kit;

namespace {

std::string user() { return fuzz_scratch() + "user"; }
std::string report() { return user() + "/logs/KVS-feedback.replay"; }

void fresh_user()
{
    std::filesystem::remove_all(user());
    std::filesystem::create_directories(user() + "/logs");
}

// Records `executions` frames; `extras` adds a checkpoint taken and restored, a save and a load.
std::vector<uint8_t> record(uint32_t executions, bool extras)
{
    fresh_user();
    reset_machine();
    if (!replay_restore_mods(nullptr) ||
        replay_begin(user(), nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram) != 1)
        std::abort();
    const std::string state = user() + "/seed-state.bin";
    for (uint32_t n = 0; n < executions; ++n) {
        ReplayFrameInput in = input_for(n);
        if (replay_frame_inputs(in) != 1)
            std::abort();
        run_execution(in);
        replay_execution_checkpoint();
        if (extras && n == 1) {
            const uint64_t k = replay_snapshot_captured();
            if (k == 0)
                std::abort();
            replay_snapshot_restored(k);
            if (state_save(state) != 1)
                std::abort();
            replay_note_saved_state();
            if (state_load(state) != 1)
                std::abort();
            const std::vector<uint8_t> loaded = fuzz_read(state);
            replay_attach_loaded_state(loaded.data(), loaded.size());
        }
    }
    replay_end();
    const std::vector<uint8_t> text = fuzz_read(report()), sav = fuzz_read(report() + ".sav");
    std::vector<uint8_t> out(4);
    const uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), sav.begin(), sav.end());
    return out;
}

// Writes the report and its sidecars from the input and plays it the runner's way: mods,
// start-up battery RAM, begin, executions. True when the playback ran to its end marker.
bool play(const uint8_t* data, size_t size)
{
    if (size < 4)
        return false;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(data[i]) << (8 * i);
    length = static_cast<uint32_t>(std::min<size_t>(length, size - 4));
    fresh_user();
    fuzz_write(report(), data + 4, length);
    fuzz_write(report() + ".sav", data + 4 + length, size - 4 - length);
    fuzz_write(report() + ".mods.txt", "(none)\n", 7);

    reset_machine();
    if (!replay_restore_mods(report().c_str()))
        return false;
    uint8_t sram[sizeof startup_sram] = {};
    bool loaded = false;
    if (replay_read_startup_sram(sram, sizeof sram, &loaded) &&
        replay_begin(user(), report().c_str(), IMAGE_CRC, IMAGE_SIZE, sram, sizeof sram)) {
        ReplayFrameInput in{};
        uint32_t frames = 0;
        while (replay_frame_inputs(in)) {
            run_execution(in);
            replay_execution_checkpoint();
            // Each execution needs its own I line, so the input bounds the loop; this is a
            // second guard against a playback that never ends.
            if (++frames > (1u << 20)) {
                std::fprintf(stderr, "fuzz: playback did not end\n");
                std::abort();
            }
        }
    }
    const bool complete = replay_playback_complete();
    replay_end();
    return complete;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    unsetenv("GENESIS_REPLAY_RECORD");
    persist_set_user_prefix(fuzz_scratch());
    rb_state_set_sections(rows);
    ReplayHost host;
    host.read_display = read_display;
    host.apply_display = apply_display;
    replay_set_host(host);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    // Each seed is a whole recording that plays back to its end (else the corpus tests little).
    int n = 0;
    for (const auto& [executions, extras] : {std::pair{1u, false}, std::pair{4u, false}, std::pair{5u, true}}) {
        const std::vector<uint8_t> seed = record(executions, extras);
        if (!play(seed.data(), seed.size())) {
            std::fprintf(stderr, "fuzz: a recorded report does not play back\n");
            std::abort();
        }
        fuzz_seed(seeds, n++, seed);
    }
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    play(data, size);
    return 0;
}

