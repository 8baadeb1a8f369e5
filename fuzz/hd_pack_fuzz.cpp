// The HD tile pack ("GHDPACK1"): loaded, then every entry looked up and tiles resolved.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_kit.h"
#include "host/hd/hd_pack.h"
#include "runtime/machine/machine_state.h"

namespace {

// The pack layout: magic, u32 count, then per entry format, scale, two zero bytes, the key of
// the format's size and the art of the scale.
struct Pack {
    std::vector<uint8_t> bytes;
    uint32_t count = 0;
    Pack()
    {
        const char* magic = "GHDPACK1";
        bytes.assign(magic, magic + 8);
        bytes.resize(12, 0);
    }
    void entry(uint8_t format, uint8_t scale, uint8_t seed, size_t art)
    {
        bytes.insert(bytes.end(), {format, scale, 0, 0});
        for (unsigned i = 0; i < hd_pack_key_size(format); ++i)
            bytes.push_back(static_cast<uint8_t>(seed + i));
        bytes.insert(bytes.end(), art, static_cast<uint8_t>(seed));
        ++count;
        for (unsigned i = 0; i < 4; ++i)
            bytes[8 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    int n = 0;
    for (uint8_t scale : {1, 2, 4}) {
        Pack p;
        const size_t art = 8u * scale * scale; // one bit a pixel; an exact pattern has 4 bits
        p.entry(0, scale, 1, art * 8);
        p.entry(1, scale, 2, art);
        p.entry(2, scale, 3, art);
        p.entry(1, scale, 2, art); // a repeated key
        fuzz_seed(seeds, n++, p.bytes);
    }
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_scratch() + "pack.bin";
    fuzz_write(path, data, size);
    if (hd_pack_load(path.c_str()) > 0) {
        uint8_t key[33] = {};
        for (unsigned format = 0; format < 3; ++format) {
            if (size > 16)
                std::memcpy(key, data + 16, std::min<size_t>(33, size - 16));
            (void)hd_pack_lookup(format, key);
        }
        for (unsigned pattern = 0; pattern < 2048; pattern += 97)
            (void)hd_tile_resolve(pattern);
    }
    hd_pack_unload();
    return 0;
}
