/*
 * Gives the fuzz targets a scratch folder per process, whole-file reads and writes, and the steps
 * of a seed run. A target answers help first, then asks for the seed folder. If that is not empty,
 * it writes numbered seeds and leaves through fuzz_seeds_done, which ends the process before any
 * fuzzing.
 */
#include "fuzz/fuzz_kit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

const std::string& fuzz_scratch()
{
    // Never destroyed: the exit handler below runs after the destructor a static string would get.
    static const std::string& folder = *new std::string([] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string f = std::string(base) + "/korv-fuzz-" + std::to_string(getpid()) + "/";
        // mkdir also fails when the folder exists, as after an earlier process with the same id; a
        // writable one is then used with whatever it holds.
        if (mkdir(f.c_str(), 0700) != 0 && access(f.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "fuzz: cannot create %s\n", f.c_str());
            std::abort();
        }
        // Runs on a normal exit only; after an abort the folder stays.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(fuzz_scratch(), ec);
        });
        return f;
    }());
    return folder;
}

void fuzz_write(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    // Size 0 skips fwrite, so data may then be null. fclose is checked because buffered bytes may
    // fail to reach the disk only there.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::vector<uint8_t> fuzz_read(const std::string& path)
{
    // A file that cannot be opened reads as empty.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void fuzz_answer_help(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: %s [libFuzzer flags] [corpus folder or input]...\n"
                        "A libFuzzer target of the tree (tools/fuzz builds and runs them); libFuzzer's flags: "
                        "-help=1.\nWith KORV_FUZZ_SEEDS=<folder> it writes its seed corpus there and exits.\n",
                        argv[0]);
            std::exit(0);
        }
}

std::string fuzz_seed_folder()
{
    const char* d = std::getenv("KORV_FUZZ_SEEDS");
    if (!d || !*d)
        return "";
    // The result is ignored because the folder may already exist; if it cannot be made, the first
    // fuzz_write aborts.
    mkdir(d, 0755);
    return std::string(d) + "/";
}

void fuzz_seed(const std::string& folder, int n, const void* data, size_t size)
{
    fuzz_write(folder + "seed-" + std::to_string(n), data, size);
}

void fuzz_seeds_done(const std::string& folder, int count)
{
    std::fprintf(stderr, "fuzz: wrote %d seeds to %s\n", count, folder.c_str());
    std::exit(count > 0 ? 0 : 1);
}
