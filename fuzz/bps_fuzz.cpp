// BPS patches: the header, then the actions over a source of the size the header asks for. Each
// input is tried as it is and with its patch CRC made right, so the actions are reached.
#include <cstring>
#include <random>
#include <vector>

#include "fuzz/fuzz_kit.h"
#include "launcher/bps.h"
#include "launcher/bps_test_encoder.h"

namespace {

constexpr uint64_t SOURCE_MAX = 1 << 20;

// The source every input is applied to: a fixed pattern of the size the patch asks for.
std::vector<uint8_t> source_of(uint64_t size)
{
    std::vector<uint8_t> s(size);
    for (uint64_t i = 0; i < size; ++i)
        s[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
    return s;
}

void try_patch(const std::vector<uint8_t>& bytes)
{
    BpsPatch p;
    if (!bps_parse_header(&p, bytes.data(), bytes.size()))
        return;
    if (p.source_size > SOURCE_MAX || p.target_size > SOURCE_MAX * 4)
        return;
    const std::vector<uint8_t> source = source_of(p.source_size);
    auto out = bps_apply(&p, source.data(), source.size());
    if (out && (out->size() != p.target_size || launcher_crc32(out->data(), out->size()) != p.target_crc))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    std::mt19937 rng(42);
    int n = 0;
    for (int s = 0; s < 8; ++s) {
        const std::vector<uint8_t> source = source_of(64 + rng() % 4000);
        std::vector<uint8_t> target = source;
        for (int edit = 0; edit < 2 + s * 3; ++edit) {
            const size_t at = rng() % target.size();
            const size_t len = 1 + rng() % 48;
            if (rng() % 2)
                target.insert(target.begin() + static_cast<long>(at), len, static_cast<uint8_t>(rng()));
            else
                target.erase(target.begin() + static_cast<long>(at),
                             target.begin() + static_cast<long>(std::min(target.size(), at + len)));
            if (target.empty())
                target.push_back(1);
        }
        fuzz_seed(seeds, n++, bps_test::encode(source, target).patch);
    }
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    try_patch(bytes);
    if (bytes.size() >= 16) {
        const uint32_t crc = launcher_crc32(bytes.data(), bytes.size() - 4);
        std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
        try_patch(bytes);
    }
    return 0;
}
