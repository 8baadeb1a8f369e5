#pragma once
// Shared pieces of the libFuzzer targets: a scratch folder for the loaders that read files, and
// seed writing. Run a target with KORV_FUZZ_SEEDS=<folder> to have it write its seed corpus
// (made by the project's own writers) into that folder and exit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A folder of this process under /dev/shm (or /tmp), created on the first call, with a slash.
const std::string& fuzz_scratch();
// Writes the bytes to the path; aborts when it cannot (a broken harness must not pass).
void fuzz_write(const std::string& path, const void* data, size_t size);
std::vector<uint8_t> fuzz_read(const std::string& path);
// The seed folder when seeds were asked for, else "".
std::string fuzz_seed_folder();
// Writes seed number `n` of the corpus.
void fuzz_seed(const std::string& folder, int n, const void* data, size_t size);
inline void fuzz_seed(const std::string& folder, int n, const std::string& text)
{
    fuzz_seed(folder, n, text.data(), text.size());
}
inline void fuzz_seed(const std::string& folder, int n, const std::vector<uint8_t>& bytes)
{
    fuzz_seed(folder, n, bytes.data(), bytes.size());
}
// With --help or -h among the arguments: prints the target's usage and exits with 0 (libFuzzer
// ignores the flags that start with "--" and would fuzz on). Called first in LLVMFuzzerInitialize.
void fuzz_answer_help(int argc, char** argv);
// Ends the seed run.
[[noreturn]] void fuzz_seeds_done(const std::string& folder, int count);
