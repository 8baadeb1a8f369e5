// The runner's command line: words separated by NUL bytes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_kit.h"
#include "host/options/options.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    // Covers values as separate words and after an equals sign, a path behind a bare double dash,
    // and a line that ends where --wav would take its value.
    const std::vector<std::vector<std::string>> lines = {
        {"--max-frames", "600", "--wav", "out.wav", "--", "/d/kv-tr.md"},
        {"--benchmark", "300", "game.bin"},
        {"--measure-runtime", "120", "--runtime-uncapped"},
        {"--pacing=accurate", "--interlace-display", "raw", "--target-fps", "59.94"},
        {"--input-script", "in.txt", "--framelog", "f.log", "--hash-frames", "60", "--exec-coverage-out", "c.txt"},
        {"--replay-diagnostic", "r.replay", "--psg-vol-div", "8", "--mem-write-log", "0xFF0000-0xFF00FF@3"},
        {"--wav"},
        {"--audio-backend=sdl", "--widescreen", "fit"},
    };
    int n = 0;
    for (const auto& words : lines) {
        std::string bytes;
        // The NUL goes between words and not after the last, which the split in
        // LLVMFuzzerTestOneInput undoes exactly.
        for (size_t i = 0; i < words.size(); ++i)
            bytes += (i ? std::string(1, '\0') : std::string()) + words[i];
        fuzz_seed(seeds, n++, bytes);
    }
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words{"Korvrun"};
    std::string word;
    // The cap counts the program name. When it stops the loop, the rest of the input is dropped
    // and the push below adds one empty word, 65 in all.
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    // Input ending in NUL yields a final empty argument, while empty input leaves just the program
    // name.
    if (size > 0)
        words.push_back(word);
    // These pointers point into the strings of words, so words must not change from here until
    // parsing is done.
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    OptionsResult r = parse_runner_options(static_cast<int>(argv.size()), argv.data());
    // A refusal says why; an accepted line never holds a cut path.
    if (r.exit_code != 0 && r.error.empty())
        __builtin_trap();
    if (r.exit_code == 0 && r.options.image_path.size() > RUNNER_PATH_MAX)
        __builtin_trap();
    // Runs for refused lines too, so it has to cope with the options a refusal leaves.
    DisplayChoices c = resolve_display_choices(r.options, nullptr, PacingMode::fiber);
    (void)c;
    return 0;
}
