#include "runtime/fm/ym2612.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kDir = std::filesystem::path(KORV_TESTDATA_DIR) / "ym2612";

struct Command {
    bool write;
    uint32_t port;
    uint32_t value;  // write value or sample count
};

std::vector<Command> parse_script(const std::filesystem::path& file) {
    std::vector<Command> cmds;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream ls(line);
        std::string op;
        if (!(ls >> op)) continue;
        if (op == "w") {
            uint32_t port = 0;
            std::string hex;
            ls >> port >> hex;
            cmds.push_back({true, port, uint32_t(std::stoul(hex, nullptr, 16))});
        } else if (op == "s") {
            uint32_t n = 0;
            ls >> n;
            cmds.push_back({false, 0, n});
        }
    }
    return cmds;
}

std::vector<int32_t> read_golden(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int32_t> v(raw.size() / 4);
    for (size_t i = 0; i < v.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(raw.data() + 4 * i);
        v[i] = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    return v;
}

std::vector<int32_t> run_script(const std::vector<Command>& cmds, FmVariant variant) {
    Ym2612 chip(variant);
    std::vector<int32_t> out;
    for (const Command& c : cmds) {
        if (c.write) {
            chip.write(c.port, uint8_t(c.value));
        } else {
            size_t at = out.size();
            out.resize(at + 2 * size_t(c.value));
            chip.generate(out.data() + at, c.value);
        }
    }
    return out;
}

const char* const kScripts[] = {
    "sine_single_op", "alg_0_3_fb",       "alg_4_7_fb",   "detune_multiple", "env_adsr_keyoff",
    "env_key_scaling", "total_level_sweep", "ssg_eg_8_11", "ssg_eg_12_15",    "lfo_ams_pms",
    "ch3_special_mode", "dac_ramp",         "pan_bits",    "six_channels",    "timer_writes",
    "freq_latch",
};

class GoldenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenTest, MatchesBothVariants) {
    const std::string name = GetParam();
    if (!std::filesystem::exists(kDir / (name + ".txt")))
        GTEST_SKIP() << "FM golden data not found in " << kDir;
    auto cmds = parse_script(kDir / (name + ".txt"));
    for (FmVariant v : {FmVariant::Ym2612, FmVariant::Ym3438}) {
        const char* vname = v == FmVariant::Ym2612 ? "ym2612" : "ym3438";
        auto golden = read_golden(kDir / (name + "." + vname + ".bin"));
        auto got = run_script(cmds, v);
        ASSERT_EQ(got.size(), golden.size()) << name << " " << vname;
        size_t samples = golden.size() / 2, match = 0, first_bad = samples;
        for (size_t i = 0; i < samples; ++i) {
            if (got[2 * i] == golden[2 * i] && got[2 * i + 1] == golden[2 * i + 1]) ++match;
            else if (first_bad == samples) first_bad = i;
        }
        std::printf("[ fm golden ] %-18s %s: %zu / %zu samples exact\n", name.c_str(), vname, match, samples);
        if (first_bad < samples)
            ADD_FAILURE() << name << " " << vname << ": first mismatch at sample " << first_bad << " got ("
                          << got[2 * first_bad] << ", " << got[2 * first_bad + 1] << ") want ("
                          << golden[2 * first_bad] << ", " << golden[2 * first_bad + 1] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
