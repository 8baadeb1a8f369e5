#include "runtime/fm/ym2612.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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
    "freq_latch",       "dac_reset_midpoint", "ssg_eg_toggle_held", "ssg_eg_reenable_held",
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

// The ladder-free sum built from clock(), the channel outputs and the DAC accessors (as the FM
// shadow does it) equals the YM3438 mix of generate().
TEST(Ym2612ChannelOutputs, SumMatchesYm3438Mix) {
    for (const char* name : {"dac_ramp", "six_channels", "pan_bits", "alg_4_7_fb"}) {
        if (!std::filesystem::exists(kDir / (std::string(name) + ".txt")))
            GTEST_SKIP() << "FM golden data not found in " << kDir;
        auto cmds = parse_script(kDir / (std::string(name) + ".txt"));
        Ym2612 mixed(FmVariant::Ym3438), stepped(FmVariant::Ym2612);
        size_t sample = 0, bad = 0;
        for (const Command& c : cmds) {
            if (c.write) {
                mixed.write(c.port, uint8_t(c.value));
                stepped.write(c.port, uint8_t(c.value));
                continue;
            }
            for (uint32_t i = 0; i < c.value; ++i, ++sample) {
                int32_t want[2];
                mixed.generate(want, 1);
                stepped.clock();
                int32_t l = 0, r = 0;
                for (int ch = 0; ch < 6; ++ch) {
                    if (ch == 5 && stepped.dac_enabled()) continue;
                    l += stepped.channel_left(ch);
                    r += stepped.channel_right(ch);
                }
                if (stepped.dac_enabled()) {
                    int32_t d = int32_t(stepped.dac_value() ^ 0x100) - 0x100;  // sign-extend 9 bits
                    if (stepped.ch6_pan() & 0x80) l += d;
                    if (stepped.ch6_pan() & 0x40) r += d;
                }
                if (l * 128 / 6 != want[0] || r * 128 / 6 != want[1]) ++bad;
            }
        }
        EXPECT_EQ(bad, 0u) << name;
    }
}

// A patch that keeps every kind of state busy: LFO, feedback, SSG-EG, channel 3 special mode.
void busy_patch(Ym2612& chip) {
    auto wr = [&](uint32_t part, uint8_t reg, uint8_t val) {
        chip.write(part * 2, reg);
        chip.write(part * 2 + 1, val);
    };
    wr(0, 0x22, 0x0d);  // LFO on, rate 5
    wr(0, 0x27, 0x40);  // channel 3 special mode
    for (uint32_t part = 0; part < 2; ++part)
        for (uint8_t c = 0; c < 3; ++c) {
            wr(part, uint8_t(0xb0 + c), uint8_t(0x38 | ((c + part * 3) & 7)));
            wr(part, uint8_t(0xb4 + c), uint8_t(0xc0 | 0x37));
            for (uint8_t slot = 0; slot < 4; ++slot) {
                uint8_t o = uint8_t(c + slot * 4);
                wr(part, uint8_t(0x30 + o), uint8_t(0x11 * (slot + 1)));
                wr(part, uint8_t(0x40 + o), uint8_t(slot * 9));
                wr(part, uint8_t(0x50 + o), uint8_t(0x5a + slot));
                wr(part, uint8_t(0x60 + o), uint8_t(0x8c));
                wr(part, uint8_t(0x70 + o), 0x06);
                wr(part, uint8_t(0x80 + o), 0x58);
                wr(part, uint8_t(0x90 + o), uint8_t(slot == 1 ? 0x0a : 0x00));
            }
            wr(part, uint8_t(0xa4 + c), uint8_t(0x22 + c * 8));
            wr(part, uint8_t(0xa0 + c), uint8_t(0x69 + c * 40));
        }
    for (uint8_t k = 0; k < 3; ++k) {
        wr(0, uint8_t(0xac + k), uint8_t(0x1a + k * 8));
        wr(0, uint8_t(0xa8 + k), uint8_t(0x30 + k * 50));
    }
    for (uint8_t ch : {0, 1, 2, 4, 5, 6}) wr(0, 0x28, uint8_t(0xf0 | ch));
}

std::vector<int32_t> render(Ym2612& chip, uint32_t n) {
    std::vector<int32_t> v(2 * size_t(n));
    chip.generate(v.data(), n);
    return v;
}

TEST(Ym2612State, RestoreContinuesIdentically) {
    Ym2612 chip;
    busy_patch(chip);
    render(chip, 1777);
    chip.write(0, 0x28);  // key-off of channel 1 written but not yet sampled
    chip.write(1, 0x00);
    chip.write(2, 0xa5);  // part 1: high byte latched, address latched, low byte still to come
    chip.write(3, 0x2b);
    chip.write(2, 0xa1);
    auto state = chip.save_state();
    ASSERT_EQ(state.size(), chip.state_size());
    ASSERT_LE(state.size(), Ym2612::kMaxStateBytes);

    Ym2612 copy;
    ASSERT_TRUE(copy.restore_state(state.data(), state.size()));
    EXPECT_EQ(copy.save_state(), state);
    chip.write(3, 0x80);
    copy.write(3, 0x80);
    EXPECT_EQ(render(copy, 6000), render(chip, 6000));
}

TEST(Ym2612State, RestoreMidScriptKeepsGoldenOutput) {
    for (const char* name : {"ssg_eg_8_11", "lfo_ams_pms", "freq_latch", "ch3_special_mode"}) {
        if (!std::filesystem::exists(kDir / (std::string(name) + ".txt")))
            GTEST_SKIP() << "FM golden data not found in " << kDir;
        auto cmds = parse_script(kDir / (std::string(name) + ".txt"));
        auto golden = read_golden(kDir / (std::string(name) + ".ym2612.bin"));
        Ym2612 chip;
        std::vector<int32_t> out;
        size_t split = golden.size() / 4 + 13;  // a sample inside an "s" command
        bool restored = false;
        for (const Command& c : cmds) {
            if (c.write) {
                chip.write(c.port, uint8_t(c.value));
                continue;
            }
            for (uint32_t i = 0; i < c.value; ++i) {
                if (!restored && out.size() / 2 == split) {
                    auto state = chip.save_state();
                    Ym2612 fresh;
                    ASSERT_TRUE(fresh.restore_state(state.data(), state.size())) << name;
                    chip = fresh;
                    restored = true;
                }
                int32_t s[2];
                chip.generate(s, 1);
                out.push_back(s[0]);
                out.push_back(s[1]);
            }
        }
        EXPECT_TRUE(restored) << name;
        EXPECT_EQ(out, golden) << name;
    }
}

TEST(Ym2612State, SaveNeedsRoomForTheWholeState) {
    Ym2612 chip;
    std::vector<uint8_t> buf(chip.state_size() - 1, 0xee);
    EXPECT_EQ(chip.save_state(buf.data(), buf.size()), 0u);
    EXPECT_EQ(buf, std::vector<uint8_t>(buf.size(), 0xee));
    EXPECT_EQ(chip.save_state(nullptr, 1u << 20), 0u);
}

// Field offsets in the state stream (header 12 bytes, then the 512 registers).
constexpr size_t kOffAddr1 = 12 + 512 + 2;
constexpr size_t kOffLatch = 12 + 512 + 4;
constexpr size_t kOffKeyOn = 12 + 512 + 12;
constexpr size_t kOffLfoPm = 12 + 512 + 18 + 12;
constexpr size_t kOffEgSub = kOffLfoPm + 4;
constexpr size_t kOffChOut = kOffLfoPm + 16;
constexpr size_t kOffOps = kOffChOut + 48 + 24;

struct Corruption {
    const char* what;
    long resize;  // bytes added to (or, negative, removed from) the stream's end
    std::vector<std::pair<size_t, uint8_t>> patch;  // bytes overwritten
};

TEST(Ym2612State, BadStreamsAreRefusedAndChangeNothing) {
    const long kHeaderOnly = -long(Ym2612().state_size()) + 12;
    const Corruption cases[] = {
        {"one byte short", -1, {}},
        {"only the header", kHeaderOnly, {}},
        {"empty", -long(Ym2612().state_size()), {}},
        {"one byte too long", 1, {}},
        {"magic", 0, {{0, 'X'}}},
        {"version", 0, {{4, 9}}},
        {"payload size", 0, {{8, 0x11}}},
        {"part 1 address in part 0", 0, {{kOffAddr1 + 1, 0x00}}},
        {"latched high byte above 6 bits", 0, {{kOffLatch, 0x40}}},
        {"key bits above op4", 0, {{kOffKeyOn, 0x10}}},
        {"vibrato position 8", 0, {{kOffLfoPm, 8}}},
        {"envelope sub-step 3", 0, {{kOffEgSub, 3}}},
        {"channel output 257", 0, {{kOffChOut, 0x01}, {kOffChOut + 1, 0x01}}},
        {"phase above 20 bits", 0, {{kOffOps + 2, 0x10}}},
        {"attenuation 0x400", 0, {{kOffOps + 5, 0x04}}},
        {"envelope state 4", 0, {{kOffOps + 6, 4}}},
        {"key flag 2", 0, {{kOffOps + 7, 2}}},
    };
    Ym2612 donor;
    busy_patch(donor);
    render(donor, 999);
    const auto good = donor.save_state();

    for (const Corruption& c : cases) {
        Ym2612 chip, twin;
        busy_patch(chip);
        busy_patch(twin);
        render(chip, 321);
        render(twin, 321);
        auto bad = good;
        bad.resize(size_t(long(bad.size()) + c.resize), 0);
        for (const auto& [at, value] : c.patch) bad[at] = value;
        const auto before = chip.save_state();
        EXPECT_FALSE(chip.restore_state(bad.data(), bad.size())) << c.what;
        EXPECT_EQ(chip.save_state(), before) << c.what;
        EXPECT_EQ(render(chip, 500), render(twin, 500)) << c.what;
    }
    Ym2612 chip;
    EXPECT_FALSE(chip.restore_state(nullptr, good.size()));
    EXPECT_TRUE(chip.restore_state(good.data(), good.size()));
}

}  // namespace

namespace {

void wr(Ym2612& chip, uint32_t part, uint8_t reg, uint8_t val) {
    chip.write(part * 2, reg);
    chip.write(part * 2 + 1, val);
}

// Channels 1, 2 and 5 with four operators each, keyed on, played, keyed off with a fast release
// and left until they are silent. No SSG-EG.
void played_and_released(Ym2612& chip, bool lfo) {
    if (lfo) wr(chip, 0, 0x22, 0x0b);  // LFO on, rate 3
    for (auto [part, c] : {std::pair<uint32_t, uint8_t>{0, 0}, {0, 1}, {1, 1}}) {
        wr(chip, part, uint8_t(0xb0 + c), uint8_t(0x30 | (c + 4)));
        wr(chip, part, uint8_t(0xb4 + c), uint8_t(0xc0 | (lfo ? 0x37 : 0)));
        for (uint8_t slot = 0; slot < 4; ++slot) {
            uint8_t o = uint8_t(c + slot * 4);
            wr(chip, part, uint8_t(0x30 + o), uint8_t(0x21 + slot));
            wr(chip, part, uint8_t(0x40 + o), uint8_t(slot * 6));
            wr(chip, part, uint8_t(0x50 + o), 0x1f);
            wr(chip, part, uint8_t(0x60 + o), uint8_t(0x88));
            wr(chip, part, uint8_t(0x70 + o), 0x04);
            wr(chip, part, uint8_t(0x80 + o), 0x2f);
        }
        wr(chip, part, uint8_t(0xa4 + c), uint8_t(0x22 + c * 8));
        wr(chip, part, uint8_t(0xa0 + c), uint8_t(0x69 + c * 40));
    }
    for (uint8_t ch : {0, 1, 5}) wr(chip, 0, 0x28, uint8_t(0xf0 | ch));
    render(chip, 900);
    for (uint8_t ch : {0, 1, 5}) wr(chip, 0, 0x28, ch);
    render(chip, 3000);
}

}  // namespace

// A silent chip renders a run of samples at once. The run must give the samples and the state
// that stepping sample by sample through the full path gives (a key-off of a channel that is
// already off before each sample makes the chip take the full path without changing anything),
// and a note keyed on after it must sound the same.
TEST(Ym2612Silence, SilentRunMatchesSteppingEachSample) {
    struct Case {
        const char* name;
        FmVariant variant;
        void (*setup)(Ym2612&);
    };
    const Case cases[] = {
        {"after reset", FmVariant::Ym2612, [](Ym2612&) {}},
        {"released, LFO off", FmVariant::Ym2612, [](Ym2612& c) { played_and_released(c, false); }},
        {"released under vibrato and tremolo", FmVariant::Ym2612, [](Ym2612& c) { played_and_released(c, true); }},
        {"DAC on", FmVariant::Ym2612,
         [](Ym2612& c) {
             wr(c, 0, 0x2b, 0x80);
             wr(c, 0, 0x2a, 0x31);
         }},
        {"integrated chip, released", FmVariant::Ym3438, [](Ym2612& c) { played_and_released(c, true); }},
    };
    for (const Case& k : cases) {
        Ym2612 run(k.variant), stepped(k.variant);
        k.setup(run);
        k.setup(stepped);
        // the key register then holds what the stepped chip writes before each sample
        wr(run, 0, 0x28, 0x00);
        wr(stepped, 0, 0x28, 0x00);
        EXPECT_EQ(render(run, 1), render(stepped, 1));
        for (uint32_t n : {1u, 2u, 3u, 700u, 4099u}) {
            std::vector<int32_t> got = render(run, n), want(2 * size_t(n));
            for (uint32_t i = 0; i < n; ++i) {
                stepped.write(1, 0x00);
                stepped.generate(want.data() + 2 * i, 1);
            }
            EXPECT_EQ(got, want) << k.name << ", run of " << n;
            EXPECT_EQ(run.save_state(), stepped.save_state()) << k.name << ", run of " << n;
        }
        wr(run, 0, 0x28, 0xf1);
        wr(stepped, 0, 0x28, 0xf1);
        EXPECT_EQ(render(run, 2000), render(stepped, 2000)) << k.name;
    }
}

// Keyed on with an inverting hold mode ($D) from full attenuation: with no attack progress the
// operator stays near full attenuation and is silent; inverting it would give a tone at $201.
// With an instant attack the same patch sounds, so the set-up itself is audible.
TEST(Ym2612SsgEg, InvertedKeyOnNearFullAttenuationIsSilent) {
    struct Case {
        const char* name;
        uint8_t attack_rate;
        bool audible;
    };
    for (const Case& k : {Case{"no attack progress", 0x00, false}, Case{"instant attack", 0x1f, true}}) {
        Ym2612 chip(FmVariant::Ym3438);
        wr(chip, 0, 0xb0, 0x07);  // algorithm 7: every operator a carrier
        wr(chip, 0, 0x30, 0x01);  // operator 1: multiple 1
        wr(chip, 0, 0x40, 0x00);  // total level 0
        wr(chip, 0, 0x50, k.attack_rate);
        wr(chip, 0, 0x60, 0x00);
        wr(chip, 0, 0x70, 0x00);
        wr(chip, 0, 0x80, 0x0f);
        wr(chip, 0, 0x90, 0x0d);  // SSG-EG on, hold, inverted at key-on
        wr(chip, 0, 0xa4, 0x22);
        wr(chip, 0, 0xa0, 0x69);
        wr(chip, 0, 0x28, 0x10);  // key on operator 1 of channel 1
        std::vector<int32_t> out = render(chip, 3000);
        size_t loud = 0;
        for (int32_t v : out) loud += v != 0;
        if (k.audible) EXPECT_GT(loud, 1000u) << k.name;
        else EXPECT_EQ(loud, 0u) << k.name;
    }
}

// Algorithm 0 on channel 1 (operator 4 the only carrier), every operator keyed on at full level,
// then keyed off: operators 1-3 release fast (RR 15), operator 4 at the given rate. One call of n
// runs the full path throughout (the key-off is pending at its start); n calls of one sample ask
// before each sample whether the chip is silent, and must not find it silent while operator 4
// still sounds.
TEST(Ym2612Silence, SilentOnlyWhenEveryOperatorIsIncludingTheCarrier) {
    struct Case {
        const char* name;
        uint8_t carrier_rr;
        bool heard_at_the_end;
    };
    constexpr uint32_t n = 6000;
    for (const Case& k : {Case{"carrier released slowly", 0x01, true}, Case{"carrier released fast", 0x0f, false}}) {
        Ym2612 one, each;
        for (Ym2612* chip : {&one, &each}) {
            wr(*chip, 0, 0xb0, 0x00);  // feedback 0, algorithm 0
            wr(*chip, 0, 0xb4, 0xc0);  // heard left and right
            // slots $x0, $x4, $x8, $xC: operators 1, 3, 2, 4
            for (uint8_t slot : {0x0, 0x4, 0x8, 0xc}) {
                const bool carrier = slot == 0xc;
                wr(*chip, 0, uint8_t(0x30 + slot), 0x01);                  // DT 0, MUL 1
                wr(*chip, 0, uint8_t(0x40 + slot), carrier ? 0x00 : 0x20); // total level
                wr(*chip, 0, uint8_t(0x50 + slot), 0x1f);                  // KS 0, AR 31
                wr(*chip, 0, uint8_t(0x60 + slot), 0x00);                  // D1R 0
                wr(*chip, 0, uint8_t(0x70 + slot), 0x00);                  // D2R 0
                wr(*chip, 0, uint8_t(0x80 + slot), carrier ? k.carrier_rr : 0x0f);  // SL 0, RR
            }
            wr(*chip, 0, 0xa4, 0x22);  // block 4, F-number $269
            wr(*chip, 0, 0xa0, 0x69);
            wr(*chip, 0, 0x28, 0xf0);  // key on operators 1-4 of channel 1
            render(*chip, 1000);
            wr(*chip, 0, 0x28, 0x00);  // key off
        }
        const std::vector<int32_t> want = render(one, n);
        std::vector<int32_t> got(2 * size_t(n));
        for (uint32_t i = 0; i < n; ++i) each.generate(got.data() + 2 * i, 1);
        EXPECT_EQ(got, want) << k.name;
        EXPECT_EQ(each.save_state(), one.save_state()) << k.name;
        // the last 1000 samples: the carrier's tone, or the one value of a silent chip
        const std::vector<int32_t> tail(want.end() - 2000, want.end());
        size_t changes = 0;
        for (size_t i = 2; i < tail.size(); ++i) changes += tail[i] != tail[i - 2];
        if (k.heard_at_the_end) EXPECT_GT(changes, 500u) << k.name;
        else EXPECT_EQ(changes, 0u) << k.name;
    }
}
