#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "persist/replay/replay_test_kit.h"
#include "persist/replay/replay_sidecar_form.h"
#include "platform/file_replace.h"
#include "platform/write_seam_test_support.h"
#include "persist/state/state_file.h"
#include "runtime/evidence/evidence.h"

using namespace replay_kit;
namespace fs = std::filesystem;

namespace {

using replay_form::config_sidecar;

uint32_t fnv(const std::vector<uint8_t>& v) { return replay_fnv1a32(v.data(), v.size()); }

// The group hashes of the stand-in machine as it is now, computed from the section payloads.
std::string expected_h(uint32_t number)
{
    auto lenword = [](const std::vector<uint8_t>& v) {
        std::vector<uint8_t> w(4);
        uint32_t n = static_cast<uint32_t>(v.size());
        std::memcpy(w.data(), &n, 4);
        return w;
    };
    auto join = [&](int first, int last) {
        std::vector<uint8_t> out = store[first];
        for (int i = first + 1; i <= last; ++i) {
            auto w = lenword(store[i]);
            out.insert(out.end(), w.begin(), w.end());
            out.insert(out.end(), store[i].begin(), store[i].end());
        }
        return out;
    };
    char line[96];
    std::snprintf(line, sizeof line, "H %u %08x %08x %08x %08x", number, fnv(join(1, 2)), fnv(store[3]),
                  fnv(join(4, 8)), fnv(store[9]));
    return line;
}

TEST_F(ReplayFixture, TwoExecutionsGiveHeaderAttachmentInputsHashesAndEnd)
{
    reset_machine();
    replay_restore_mods(nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
    std::vector<std::string> hashes;
    for (uint32_t n = 0; n < 2; ++n) {
        ReplayFrameInput in = input_for(n);
        ASSERT_EQ(replay_frame_inputs(in), 1);
        run_execution(in);
        replay_execution_checkpoint();
        hashes.push_back(expected_h(n + 1));
    }
    replay_end();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[feedback-replay] " + report + " (default on; attach replay and all sidecars)"), std::string::npos);
    EXPECT_FALSE(replay_failed());

    char build[512], sline[64];
    std::snprintf(build, sizeof build, "BUILD %08x %s", evidence_build_fingerprint(), build_stamp_string());
    std::snprintf(sline, sizeof sline, "S 0 8 %08x", replay_fnv1a32(startup_sram, 8));
    const std::vector<std::string> want = {
        "GENESISREPLAY 1", build, "ROM 1234abcd 2097152", "SRAM 0", sline,
        "I 0 100 fff 0 0 0 0 1 0 3 320 224 0 1 0 8 1", hashes[0],
        "I 1 101 ffe 0 0 0 0 1 0 3 320 224 0 1 0 8 1", hashes[1], "E 2"};
    EXPECT_EQ(lines(slurp(report)), want);
    EXPECT_EQ(slurp(report + ".sav"), std::string(reinterpret_cast<const char*>(startup_sram), 8));
    EXPECT_EQ(slurp(report + ".mods.txt"), "(none)\n");
    EXPECT_EQ(slurp(report + ".config.ini"), config_sidecar("1", "0", "0", "8", "60", "100", "0", "0", "fit"));
}

// Every setting the runner hands over reaches its own key of the sidecar.
TEST_F(ReplayFixture, ConfigSidecarCarriesEverySettingWhole)
{
    ReplayHost host;
    host.read_display = read_display;
    host.apply_display = apply_display;
    host.config.window_scale = 3;
    host.config.linear_filter = 1;
    host.config.widescreen = 1;
    host.config.widescreen_cells = 5;
    host.config.presentation_rate = 144;
    host.config.volume = 70;
    host.config.bypass_filter = 1;
    host.config.mod_widescreen = 1;
    host.config.mod_aspect = 2;
    replay_set_host(host);
    testing::internal::CaptureStderr();
    record(1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(report + ".config.ini"), config_sidecar("3", "1", "1", "5", "144", "70", "1", "1", "21:9"));
}

// The stand-in rows read in place: work RAM whole, the machine section in pieces with a zero
// piece (its bytes there stay zero), the sound section whole as its size changes.
size_t ram_in_place(SnapshotSpan* out, size_t) { return out[0] = {store[3].data(), store[3].size()}, 1; }
size_t machine_in_place(SnapshotSpan* out, size_t max)
{
    if (max < 3)
        return 0;
    out[0] = {store[4].data(), 0x20001};
    out[1] = {nullptr, 8};
    out[2] = {store[4].data() + 0x20009, store[4].size() - 0x20009};
    return 3;
}
size_t sound_in_place(SnapshotSpan* out, size_t) { return out[0] = {store[6].data(), store[6].size()}, 1; }
const SnapshotSpans in_place[RB_SECTION_COUNT] = {nullptr, nullptr, nullptr, ram_in_place, machine_in_place,
                                                  nullptr, sound_in_place, nullptr, nullptr, nullptr};

// Machine-sized sections with scattered changes from one execution to the next (work RAM and
// the machine section's video memory, a few bytes or none, and a section that changes size):
// every H line is the plain FNV-1a of its groups, with the rows saved or read in place.
TEST_F(ReplayFixture, HashesFollowScatteredChanges)
{
    for (bool read_in_place : {false, true}) {
        SCOPED_TRACE(read_in_place ? "read in place" : "saved");
        rb_state_set_spans(read_in_place ? in_place : nullptr);
        std::mt19937 rng(1038);
        reset_machine();
        store[3].assign(0x10000, 0);
        store[4].assign(0x22208, 0);
        for (size_t i = 0; i < 0x4000; i += 5)
            store[4][i] = static_cast<uint8_t>(rng());
        replay_restore_mods(nullptr);
        ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
        std::vector<std::string> want;
        for (uint32_t n = 0; n < 40; ++n) {
            ReplayFrameInput in = input_for(n);
            ASSERT_EQ(replay_frame_inputs(in), 1);
            const uint32_t changes = n % 7 == 3 ? 0 : rng() % 6;
            for (uint32_t c = 0; c < changes; ++c) {
                store[3][rng() % store[3].size()] = static_cast<uint8_t>(rng());
                store[4][rng() % 0x10000] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
            if (n % 5 == 1)
                store[6].resize(4 + rng() % 40, 0x66); // the pending samples of a sound section
            replay_execution_checkpoint();
            want.push_back(expected_h(n + 1));
        }
        replay_end();
        EXPECT_FALSE(replay_failed());
        std::vector<std::string> got;
        for (const std::string& l : lines(slurp(report)))
            if (l.rfind("H ", 0) == 0)
                got.push_back(l);
        EXPECT_EQ(got, want);
    }
    rb_state_set_spans(nullptr);
}

TEST_F(ReplayFixture, ConfigAspectIsWrittenByName)
{
    const struct {
        int32_t aspect;
        const char* name;
    } cases[] = {{0, "fit"}, {1, "16:9"}, {2, "21:9"}, {3, "32:9"}, {4, "fit"}, {-1, "fit"}};
    for (const auto& c : cases) {
        ReplayConfig config;
        config.mod_aspect = c.aspect;
        EXPECT_EQ(replay_config_text(config), config_sidecar("1", "0", "0", "8", "60", "100", "0", "0", c.name))
            << c.aspect;
    }
}

// An I line holds every field of the frame's input and the seven display settings in their
// places: the six pads, the two six-button flags, the presence mask, then the display.
TEST_F(ReplayFixture, InputLineCarriesEveryFieldInItsPlace)
{
    const ReplayDisplay saved = display;
    display = {1280, 720, 1, 3, 1, 6, 0};
    reset_machine();
    replay_restore_mods(nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
    ReplayFrameInput in{{0x0001, 0x0a02, 0x0b03, 0x0c04, 0x0d05, 0xfe06}, {1, 0}, 0x2d};
    ASSERT_EQ(replay_frame_inputs(in), 1);
    run_execution(in);
    replay_execution_checkpoint();
    in = {{0, 0, 0, 0, 0, 0}, {0, 1}, 0};
    display = {320, 224, 0, 0, 0, 0, 1};
    ASSERT_EQ(replay_frame_inputs(in), 1);
    replay_end();
    testing::internal::GetCapturedStderr();
    display = saved;
    const auto got = lines(slurp(report));
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[5], "I 0 1 a02 b03 c04 d05 fe06 1 0 2d 1280 720 1 3 1 6 0");
    EXPECT_EQ(got[7], "I 1 0 0 0 0 0 0 0 1 0 320 224 0 0 0 0 1");
}

TEST_F(ReplayFixture, RecordSwitchIsOnlyTheSingleDigitZero)
{
    const struct {
        const char* value;
        bool records;
    } cases[] = {{"0", false}, {"00", true}, {"false", true}, {"1", true}};
    for (const auto& c : cases) {
        fs::remove_all(user + "/logs");
        setenv("GENESIS_REPLAY_RECORD", c.value, 1);
        testing::internal::CaptureStderr();
        record(1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fs::exists(report), c.records) << c.value;
    }
    unsetenv("GENESIS_REPLAY_RECORD");
}

TEST_F(ReplayFixture, SnapshotsBetweenExecutionsGiveKAndRLines)
{
    reset_machine();
    testing::internal::CaptureStderr();
    ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
    std::vector<uint8_t> blob(rb_state_size());
    ASSERT_NE(rb_state_checkpoint(blob.data(), blob.size()), 0u);
    uint64_t number;
    std::memcpy(&number, blob.data() + 8, 8);
    EXPECT_EQ(number, 1u);
    ReplayFrameInput in = input_for(0);
    replay_frame_inputs(in);
    run_execution(in);
    replay_execution_checkpoint();
    const std::string hash_after_first = expected_h(1);
    ASSERT_EQ(rb_state_restore(blob.data(), blob.size()), 1);
    replay_end();
    testing::internal::GetCapturedStderr();
    const auto got = lines(slurp(report));
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[5], "K 1");
    EXPECT_EQ(got[6], "I 0 100 fff 0 0 0 0 1 0 3 320 224 0 1 0 8 1");
    EXPECT_EQ(got[7], hash_after_first);
    EXPECT_EQ(got[8], "R 1");
    EXPECT_EQ(got[9], "E 1");
}

TEST_F(ReplayFixture, SnapshotInsideAnExecutionOrUnknownRestoreFailsTheRecording)
{
    const struct {
        bool inside;
        uint64_t restore_number; // 0: capture instead
        const char* message;
    } cases[] = {
        {true, 0, "snapshot taken inside a tick; recording cannot reproduce it"},
        {false, 7, "restored checkpoint was not recorded"},
    };
    for (const auto& c : cases) {
        reset_machine();
        fs::remove_all(user + "/logs");
        testing::internal::CaptureStderr();
        ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
        ReplayFrameInput in = input_for(0);
        if (c.inside)
            replay_frame_inputs(in);
        std::vector<uint8_t> blob(rb_state_size());
        rb_state_checkpoint(blob.data(), blob.size());
        if (c.restore_number) {
            std::memcpy(blob.data() + 8, &c.restore_number, 8);
            rb_state_restore(blob.data(), blob.size());
        }
        replay_end();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(report + ": " + c.message), std::string::npos) << err;
        EXPECT_TRUE(replay_failed());
        EXPECT_EQ(slurp(report).find("\nE "), std::string::npos) << "a failed recording has no end line";
    }
}

// A save between executions is noted with a W line; one inside an execution fails the recording.
TEST_F(ReplayFixture, SavedStateBetweenExecutionsGivesAWLine)
{
    for (const bool inside : {false, true}) {
        reset_machine();
        fs::remove_all(user + "/logs");
        testing::internal::CaptureStderr();
        ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
        ReplayFrameInput in = input_for(0);
        replay_frame_inputs(in);
        run_execution(in);
        if (!inside)
            replay_execution_checkpoint();
        replay_note_saved_state();
        replay_end();
        const std::string err = testing::internal::GetCapturedStderr();
        const auto got = lines(slurp(report));
        if (inside) {
            EXPECT_NE(err.find(report + ": state saved inside a tick; recording cannot reproduce it"),
                      std::string::npos)
                << err;
            EXPECT_TRUE(replay_failed());
            EXPECT_EQ(slurp(report).find("\nW\n"), std::string::npos);
        } else {
            ASSERT_EQ(got.size(), 9u) << err;
            EXPECT_EQ(got[7], "W");
            EXPECT_EQ(got[8], "E 1");
        }
    }
}

TEST_F(ReplayFixture, LoadedStateAttachmentFollowsEarlierAttachments)
{
    reset_machine();
    testing::internal::CaptureStderr();
    ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
    auto attach = [](const std::string& bytes) {
        replay_attach_loaded_state(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    attach("first-state");
    attach("second");
    replay_note_sram_flush();
    replay_end();
    testing::internal::GetCapturedStderr();
    char s1[64], s2[64];
    std::snprintf(s1, sizeof s1, "S 8 11 %08x", replay_fnv1a32("first-state", 11));
    std::snprintf(s2, sizeof s2, "S 19 6 %08x", replay_fnv1a32("second", 6));
    const auto got = lines(slurp(report));
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[5], "L");
    EXPECT_EQ(got[6], s1);
    EXPECT_EQ(got[7], "L");
    EXPECT_EQ(got[8], s2);
    EXPECT_EQ(got[9], "P");
    EXPECT_EQ(got[10], "E 0");
    EXPECT_EQ(slurp(report + ".sav").substr(8), "first-statesecond");
}

TEST_F(ReplayFixture, AttachmentRefusals)
{
    const uint8_t one = 'x';
    std::vector<uint8_t> big(REPLAY_BLOB_MAX + 1);
    const struct {
        const char* what;
        bool inside;
        const uint8_t* bytes;
        size_t size;
        const char* message;
    } cases[] = {
        {"load inside an execution", true, &one, 1, "cannot attach loaded state file"},
        {"no bytes", false, &one, 0, "cannot attach loaded state file"},
        {"over 8 MiB", false, big.data(), big.size(), "cannot attach loaded state file"},
    };
    for (const auto& c : cases) {
        fs::remove_all(user + "/logs");
        testing::internal::CaptureStderr();
        ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
        ReplayFrameInput in = input_for(0);
        if (c.inside)
            replay_frame_inputs(in);
        replay_attach_loaded_state(c.bytes, c.size);
        replay_end();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what;
        EXPECT_TRUE(replay_failed()) << c.what;
    }
    // A blob over 8 MiB.
    fs::remove_all(user + "/logs");
    testing::internal::CaptureStderr();
    replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram);
    EXPECT_FALSE(replay_record_blob(big.data(), big.size()));
    replay_end();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bounded state attachment limit reached"), std::string::npos);
}

// A logs folder that cannot be made is named with the system's reason; nothing is recorded.
TEST_F(ReplayFixture, LogsFolderThatCannotBeMadeNamesTheReason)
{
    const std::string plain = user + "/plain-file";
    std::FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        std::string folder;
        const char* reason;
    };
    const Case cases[] = {{user + "/missing", "No such file or directory"}, {plain, "Not a directory"}};
    for (const Case& c : cases) {
        reset_machine();
        replay_restore_mods(nullptr);
        testing::internal::CaptureStderr();
        ASSERT_EQ(replay_begin(c.folder, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
        replay_end();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[feedback-replay] " + c.folder + "/logs/KVS-feedback.replay: cannot create logs directory: " +
                           c.reason + "\n"),
                  std::string::npos)
            << err;
        EXPECT_TRUE(replay_failed()) << c.folder;
        EXPECT_FALSE(fs::exists(c.folder + "/logs")) << c.folder;
    }
}

TEST_F(ReplayFixture, RotationKeepsTwoOlderGenerations)
{
    testing::internal::CaptureStderr();
    for (uint32_t run = 1; run <= 4; ++run)
        record(run);
    testing::internal::GetCapturedStderr();
    // The newest report has 4 executions, previous-1 three, previous-2 two; the first is gone.
    EXPECT_NE(slurp(report).find("\nE 4\n"), std::string::npos);
    EXPECT_NE(slurp(report + ".previous-1").find("\nE 3\n"), std::string::npos);
    EXPECT_NE(slurp(report + ".previous-2").find("\nE 2\n"), std::string::npos);
    for (const char* suffix : {".sav", ".config.ini", ".mods.txt"}) {
        EXPECT_TRUE(fs::exists(report + ".previous-1" + suffix)) << suffix;
        EXPECT_TRUE(fs::exists(report + ".previous-2" + suffix)) << suffix;
    }
    EXPECT_FALSE(fs::exists(report + ".previous-3"));
}

// A kill before any file operation of the rotation leaves every generation whole or absent, and
// the next rotation leaves no sidecar without its report.
TEST(ReplayRotation, AKillAtAnyPointLeavesEveryGenerationWholeOrAbsent)
{
    char tmpl[] = "/tmp/korv-rotate-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string report = std::string(tmpl) + "/kv-replay.txt";
    const char* const sidecars[] = {".sav", ".config.ini", ".mods.toml", ".mods.txt"};
    auto gen_name = [&](int gen) { return gen == 0 ? report : report + ".previous-" + std::to_string(gen); };
    // Generation g of the set-up is tagged "run-g"; a whole generation has its tag in all five files.
    auto set_up = [&] {
        fs::remove_all(tmpl);
        fs::create_directories(tmpl);
        for (int gen = 0; gen <= 2; ++gen) {
            const std::string tag = "run-" + std::to_string(gen);
            spit(gen_name(gen), "GENESISREPLAY 1\n" + tag + "\n");
            for (const char* s : sidecars)
                spit(gen_name(gen) + s, tag);
        }
    };
    auto check = [&](int kill, bool settled, std::vector<const char*> kept) {
        std::vector<std::string> tags;
        for (int gen = 0; gen <= 3; ++gen) {
            const std::string base = gen_name(gen);
            if (!fs::exists(base)) {
                if (settled || gen == 3) {
                    for (const char* s : sidecars) {
                        EXPECT_FALSE(fs::exists(base + s)) << "kill " << kill << ": " << base << s << " left alone";
                    }
                }
                continue;
            }
            const std::string text = slurp(base);
            const std::string tag = text.substr(text.find('\n') + 1, 5);
            tags.push_back(tag);
            for (const char* s : sidecars) {
                EXPECT_EQ(slurp(base + s), tag) << "kill " << kill << ": " << base << s;
            }
        }
        // The younger runs are never lost: each is somewhere, once.
        for (const char* t : kept) {
            EXPECT_EQ(std::count(tags.begin(), tags.end(), t), 1) << "kill " << kill << ": " << t;
        }
        if (settled) {
            EXPECT_FALSE(fs::exists(report)) << "the report's own names are free for the new run";
        }
    };
    static int steps_left;
    replay_file_step_hook = [] { return steps_left-- > 0; };
    int kill = 0;
    for (bool done = false; !done; ++kill) {
        set_up();
        steps_left = kill;
        done = replay_rotate_reports(report);
        check(kill, done, {"run-0", "run-1"});
        if (!done) {
            // The next start rotates again, from whatever the kill left.
            steps_left = 1000;
            ASSERT_TRUE(replay_rotate_reports(report)) << "kill " << kill;
            check(kill, true, {"run-0"});
        }
        ASSERT_LT(kill, 100);
    }
    replay_file_step_hook = nullptr;
    EXPECT_GT(kill, 10) << "every step was tried";
    fs::remove_all(tmpl);
}

// A run killed at any file operation of its report's start (the rotation, then the new report and
// its sidecars): the next start keeps only whole generations, each report with its header and
// every sidecar, and the run before is never lost.
TEST_F(ReplayFixture, ARunKilledWhileItsReportBeginsLeavesNoPartialGeneration)
{
    static int steps_left;
    // The run before: one whole generation, copied back before every killed run.
    testing::internal::CaptureStderr();
    record(1);
    testing::internal::GetCapturedStderr();
    const std::string earlier_run = user + "/earlier";
    fs::copy(user + "/logs", earlier_run);
    int kill = 0;
    for (bool killed = true; killed; ++kill) {
        ASSERT_LT(kill, 100);
        fs::remove_all(user + "/logs");
        fs::copy(earlier_run, user + "/logs");
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::fclose(stderr);
            steps_left = kill;
            replay_file_step_hook = [] {
                if (steps_left-- == 0)
                    ::raise(SIGKILL);
                return true;
            };
            record(2);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "kill " << kill;
        // The next start rotates from whatever the kill left.
        ASSERT_TRUE(replay_rotate_reports(report)) << "kill " << kill;
        int earlier = 0;
        for (const std::string gen : {".previous-1", ".previous-2"}) {
            const std::string base = report + gen;
            if (!fs::exists(base))
                continue;
            const std::string text = slurp(base);
            EXPECT_EQ(text.rfind("GENESISREPLAY 1\n", 0), 0u) << "kill " << kill << ": " << base;
            for (const char* s : {".sav", ".config.ini", ".mods.txt"}) {
                EXPECT_TRUE(fs::exists(base + s)) << "kill " << kill << ": " << base << " kept without " << s;
            }
            earlier += text.find("\nE 1\n") != std::string::npos;
        }
        EXPECT_EQ(earlier, 1) << "kill " << kill << ": the run before is kept once";
    }
    EXPECT_GT(kill, 10) << "every step was tried";
}

TEST_F(ReplayFixture, ForeignFileAtTheReportNameIsNeverMoved)
{
    fs::create_directories(user + "/logs");
    spit(report, "not a report\n");
    testing::internal::CaptureStderr();
    record(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(report + ": replay file write failed"), std::string::npos) << err;
    EXPECT_TRUE(replay_failed());
    EXPECT_EQ(slurp(report), "not a report\n");
    EXPECT_FALSE(fs::exists(report + ".previous-1"));
}

// The write seam stays off after each case.
struct InjectedWriteError {
    explicit InjectedWriteError(int error) { file_replace_inject_error(error); }
    ~InjectedWriteError() { file_replace_inject_error(0); }
};

// The files of one generation: the report and its sidecars that exist.
std::vector<std::string> generation_files(const std::string& base)
{
    std::vector<std::string> found;
    for (const char* s : {"", ".sav", ".config.ini", ".mods.txt"})
        if (fs::exists(base + s))
            found.push_back(base + s);
    return found;
}

// A write that fails names the file and the system's (or the format's) reason in the one line of
// the failed recording; an earlier whole generation is kept and no new one is left.
TEST_F(ReplayFixture, AFailedWriteNamesTheFileAndTheReason)
{
    struct Case {
        const char* name;
        int error;         // injected; 0 for none
        bool earlier;      // a whole report of an earlier run is there
        bool foreign;      // a file that is not a report has the report's name
        std::string reason;
    } cases[] = {
        {"full disk", ENOSPC, false, false, "No space left on device"},
        {"full disk with an earlier run", ENOSPC, true, false, "No space left on device"},
        {"quota", EDQUOT, true, false, "Disk quota exceeded"},
        {"read-only", EROFS, false, false, "Read-only file system"},
        {"read-only with an earlier run", EROFS, true, false, "Read-only file system"},
        {"no permission with an earlier run", EACCES, true, false, "Permission denied"},
        {"foreign file", 0, false, true, "not a replay report, left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user + "/logs");
        if (c.earlier) {
            testing::internal::CaptureStderr();
            record(1);
            testing::internal::GetCapturedStderr();
        }
        if (c.foreign) {
            fs::create_directories(user + "/logs");
            spit(report, "not a report\n");
        }
        std::string err;
        {
            InjectedWriteError seam(c.error);
            testing::internal::CaptureStderr();
            record(2);
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_TRUE(replay_failed());
        // "[feedback-replay] <report>: replay file write failed (<file of the report>: <reason>)"
        const std::string head = "[feedback-replay] " + report + ": replay file write failed (" + report;
        const size_t at = err.find(head);
        ASSERT_NE(at, std::string::npos) << err;
        const std::string line = err.substr(at, err.find('\n', at) - at);
        EXPECT_EQ(line.substr(line.size() - c.reason.size() - 3), ": " + c.reason + ")") << line;
        EXPECT_EQ(err.find("write failed", at + head.size()), std::string::npos) << "said once: " << err;
        if (c.foreign) {
            EXPECT_EQ(slurp(report), "not a report\n");
            EXPECT_FALSE(fs::exists(report + ".previous-1"));
            continue;
        }
        // A full disk lets the earlier run move aside (renames need no space); a read-only or
        // forbidden folder changes nothing.
        const std::string earlier_at = c.error == ENOSPC || c.error == EDQUOT ? report + ".previous-1" : report;
        if (c.earlier) {
            EXPECT_NE(slurp(earlier_at).find("\nE 1\n"), std::string::npos) << earlier_at;
            EXPECT_EQ(generation_files(earlier_at).size(), 4u) << earlier_at << " kept whole";
        }
        if (earlier_at != report || !c.earlier) {
            EXPECT_EQ(generation_files(report), std::vector<std::string>{}) << "no new generation is left";
        }
    }
}

// A disk that fills up while a report begins or while it grows leaves no new generation that
// looks whole, and the last whole one stays where a player finds it, run after run.
TEST_F(ReplayFixture, AFullDiskLeavesNoPartialGenerationAndKeepsTheLastWholeOne)
{
    testing::internal::CaptureStderr();
    record(1);
    {
        InjectedWriteError seam(ENOSPC);
        record(2); // fails as its report begins
        EXPECT_EQ(generation_files(report), std::vector<std::string>{}) << "no sidecars without their report";
        record(3); // fails again: the earlier run is not pushed out by runs that left nothing
    }
    EXPECT_EQ(generation_files(report), std::vector<std::string>{});
    EXPECT_NE(slurp(report + ".previous-1").find("\nE 1\n"), std::string::npos);
    EXPECT_EQ(generation_files(report + ".previous-1").size(), 4u);

    // The disk fills up while the next report grows: its partial report goes with its sidecars.
    reset_machine();
    ASSERT_TRUE(replay_restore_mods(nullptr));
    ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
    for (int wait = 0; wait < 500 && !fs::exists(report); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(report)) << "the report began";
    {
        InjectedWriteError seam(ENOSPC);
        record_executions(2);
        replay_end();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(report + ": replay file write failed (" + report + ": No space left on device)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(generation_files(report), std::vector<std::string>{}) << "the partial report is not left";
    EXPECT_NE(slurp(report + ".previous-1").find("\nE 1\n"), std::string::npos);

    // With space again the next run records beside the last whole one.
    testing::internal::CaptureStderr();
    record(4);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(replay_failed());
    EXPECT_NE(slurp(report).find("\nE 4\n"), std::string::npos);
    EXPECT_NE(slurp(report + ".previous-1").find("\nE 1\n"), std::string::npos) << "the last whole run is kept";
    EXPECT_EQ(generation_files(report + ".previous-1").size(), 4u);
    EXPECT_FALSE(fs::exists(report + ".previous-2"));
}

// Each step of the writer failing, as the report begins, while it grows and at its last close:
// one line names the file and the system's reason (the writer's error 3), no new generation is
// left that could pass for a whole report, and the earlier whole run stays. A flush that fails
// after the report began (the last buffer not written), of the attachments or of the report
// itself, and a close that fails at the end count the same.
TEST_F(ReplayFixture, EveryStepOfTheWriterThatFailsIsSaidOnceAndKeepsTheEarlierRun)
{
    using S = WriteStep;
    struct Case {
        const char* name;
        S step;
        int error;
        unsigned passes; // times the step goes through first
        bool pause;      // the run waits past the writer's flush interval before its frames
        const char* file; // the failing file, after the report's name
        bool earlier_moved; // the earlier run was moved to previous-1 before the failure
    };
    const Case cases[] = {
        {"the sidecar cannot be made", S::create, EACCES, 0, false, ".sav", true},
        {"the config sidecar does not fit", S::write, ENOSPC, 0, false, ".config.ini", true},
        {"the config sidecar's close", S::close, EDQUOT, 0, false, ".config.ini", true},
        {"the header's flush", S::flush, ENOSPC, 0, false, ".sav", true},
        {"the rotation's first link", S::rename, EIO, 0, false, ".previous-1.sav", false},
        {"the first attachment does not fit", S::write, ENOSPC, 3, false, ".sav", true},
        {"the header's flush of the report", S::flush, ENOSPC, 1, false, "", true},
        {"a flush while the report grows", S::flush, EIO, 2, true, ".sav", true},
        {"a flush of the report while it grows", S::flush, EIO, 3, true, "", true},
        {"the last close of the attachments", S::close, EDQUOT, 2, false, ".sav", true},
        {"the last close of the report", S::close, EIO, 3, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user + "/logs");
        testing::internal::CaptureStderr();
        record(1);
        testing::internal::GetCapturedStderr();
        std::string err;
        {
            FailingStep failing(c.step, c.error, c.passes);
            testing::internal::CaptureStderr();
            reset_machine();
            ASSERT_TRUE(replay_restore_mods(nullptr));
            ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
            if (c.pause)
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            record_executions(2);
            replay_end();
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_TRUE(replay_failed());
        const std::string line = "[feedback-replay] " + report + ": replay file write failed (" + report + c.file +
                                 ": " + std::strerror(c.error) + ")\n";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_EQ(err.find("write failed"), err.rfind("write failed")) << "said once: " << err;
        const std::string earlier_at = c.earlier_moved ? report + ".previous-1" : report;
        EXPECT_NE(slurp(earlier_at).find("\nE 1\n"), std::string::npos) << earlier_at;
        EXPECT_EQ(generation_files(earlier_at).size(), 4u) << earlier_at << " kept whole";
        if (c.earlier_moved) {
            EXPECT_EQ(generation_files(report), std::vector<std::string>{}) << "no new generation is left";
        }
    }
}

// A change of a name in the rotation that fails stops the rotation there, and the one line of the
// failed recording names the file it was to become (a move) or to remove; a removal that fails is
// never taken as done. Every earlier run stays whole at its name.
TEST_F(ReplayFixture, ARotationStepThatFailsNamesItsFile)
{
    struct Case {
        const char* name;
        uint32_t runs;         // earlier runs; the last one has the report's name, run k ends "E k"
        int injected;          // the rename step's error (0: none)
        unsigned passes;       // changes of a name that go through first
        const char* folder_at; // a folder put at this name (after the report's), or null
        const char* file;      // the file named, after the report's name
        int error;
        std::vector<std::pair<const char*, uint32_t>> kept; // where each earlier run is after
    };
    const Case cases[] = {
        {"the report's move to previous-1", 1, EIO, 3, nullptr, ".previous-1", EIO, {{"", 1}}},
        {"the younger sidecar's removal after the move", 1, EIO, 4, nullptr, ".sav", EIO, {{".previous-1", 1}}},
        {"the new report's rename into place", 1, EROFS, 7, nullptr, "", EROFS, {{".previous-1", 1}}},
        {"the oldest report's removal", 3, EIO, 0, nullptr, ".previous-2", EIO,
         {{"", 3}, {".previous-1", 2}, {".previous-2", 1}}},
        {"a folder in place of the oldest's sidecar", 3, 0, 0, ".previous-2.mods.toml", ".previous-2.mods.toml", EISDIR,
         {{"", 3}, {".previous-1", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user + "/logs");
        testing::internal::CaptureStderr();
        for (uint32_t run = 1; run <= c.runs; ++run)
            record(run);
        testing::internal::GetCapturedStderr();
        if (c.folder_at)
            fs::create_directories(report + c.folder_at);
        std::string err;
        {
            FailingStep failing(WriteStep::rename, c.injected, c.passes);
            testing::internal::CaptureStderr();
            record(c.runs + 1);
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_TRUE(replay_failed());
        const std::string line = "[feedback-replay] " + report + ": replay file write failed (" + report + c.file +
                                 ": " + std::strerror(c.error) + ")\n";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_EQ(err.find("write failed"), err.rfind("write failed")) << "said once: " << err;
        bool report_kept = false;
        for (const auto& [at, run] : c.kept) {
            const std::string base = report + at;
            EXPECT_NE(slurp(base).find("\nE " + std::to_string(run) + "\n"), std::string::npos) << base;
            EXPECT_EQ(generation_files(base).size(), 4u) << base << " kept whole";
            report_kept = report_kept || *at == '\0';
        }
        if (!report_kept) {
            EXPECT_FALSE(fs::exists(report)) << "no new report";
        }
    }
}

// What sits at a report's name and is not a report stops the recording with the writer's own
// reason, whole, in its one line, and is left as it is.
TEST_F(ReplayFixture, WhatIsNotAReportAtAReportNameIsSaidWhole)
{
    enum Thing { text, folder, fifo };
    const struct {
        const char* name;
        const char* at; // after the report's name
        Thing thing;
        const char* reason;
    } cases[] = {
        {"a folder at the report's name", "", folder, "is a directory"},
        {"a FIFO at the report's name", "", fifo, "is not a regular file"},
        {"a text at previous-1's name", ".previous-1", text, "not a replay report, left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user + "/logs");
        fs::create_directories(user + "/logs");
        const std::string there = report + c.at;
        if (c.thing == folder)
            fs::create_directories(there);
        else if (c.thing == fifo)
            ASSERT_EQ(::mkfifo(there.c_str(), 0600), 0);
        else
            spit(there, "not a report\n");
        testing::internal::CaptureStderr();
        reset_machine();
        ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
        record_executions(1);
        replay_end(); // record() would read a FIFO at the report's name, and wait
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(replay_failed());
        const std::string line =
            "[feedback-replay] " + report + ": replay file write failed (" + there + ": " + c.reason + ")\n";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_EQ(err.find("write failed"), err.rfind("write failed")) << "said once: " << err;
        if (c.thing == folder) {
            EXPECT_TRUE(fs::is_directory(there));
        } else if (c.thing == fifo) {
            EXPECT_TRUE(fs::is_fifo(there));
        } else {
            EXPECT_EQ(slurp(there), "not a report\n");
        }
        const std::string older = report + (*c.at ? ".previous-2" : ".previous-1");
        EXPECT_FALSE(fs::exists(older)) << "nothing moved";
    }
}

// A record the writer cannot take ends it there, before that record is consumed, with the
// writer's own reason whole in the ring's message (the text of the failed recording's line).
TEST(ReplayRing, ARecordTheWriterRefusesEndsItWithItsReasonWhole)
{
    char tmpl[] = "/tmp/korv-ring-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string report = std::string(tmpl) + "/kv-replay.txt";
    struct Record {
        uint32_t kind;
        std::string payload;
    };
    const struct {
        const char* name;
        bool open_first; // a report is open before the refused record
        Record refused;
        const char* reason;
    } cases[] = {
        {"a kind outside the list", false, {4, "abc"}, "record of unknown kind 4"},
        {"text before any report", false, {REPLAY_TEXT, "I 0\n"}, "text without an open report"},
        {"an attachment before any report", false, {REPLAY_ATTACH, "abc"}, "attachment without an open report"},
        {"a checkpoint before any report", false, {REPLAY_CHECKPOINT, std::string(16, 'h')},
         "checkpoint without an open report"},
        {"an open record of 5 bytes", false, {REPLAY_OPEN, "short"}, "open record of 5 bytes"},
        {"a checkpoint of 12 bytes", true, {REPLAY_CHECKPOINT, std::string(12, 'h')}, "checkpoint record of 12 bytes"},
    };
    auto push = [](ReplayWriterRing* ring, const Record& r) {
        const uint32_t n = static_cast<uint32_t>(r.payload.size());
        ReplayRecordHeader h{r.kind, n, 0, {n, 0, 0, 0}};
        const void* parts[1] = {r.payload.data()};
        return replay_ring_push(ring, h, parts, 1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayWriterRing* ring = replay_ring_create(false);
        ASSERT_NE(ring, nullptr);
        if (c.open_first) {
            ASSERT_TRUE(replay_post_open(ring, report, "GENESISREPLAY 1\n", "config\n", "(none)\n"));
        }
        const int32_t refused_at = ring->head.load();
        ASSERT_TRUE(push(ring, c.refused));
        ASSERT_TRUE(push(ring, {REPLAY_TEXT, "after\n"}));
        ring->stop.store(1);
        EXPECT_TRUE(replay_writer_thread(ring)); // on this thread, until it ends
        EXPECT_EQ(ring->tail.load(), refused_at) << "ended at the refused record";
        std::string message;
        EXPECT_EQ(replay_ring_destroy(ring, &message), REPLAY_ERR_WRITE);
        EXPECT_EQ(message, std::string("replay file write failed (") + c.reason + ")");
        EXPECT_FALSE(fs::exists(report)) << "no report is left";
    }
    fs::remove_all(tmpl);
}

TEST(ReplayRing, WriterThreadIsNamed)
{
    ReplayWriterRing* ring = replay_ring_create(true);
    ASSERT_NE(ring, nullptr);
    char name[16] = {};
    ASSERT_EQ(pthread_getname_np(ring->thread.native_handle(), name, sizeof name), 0);
    EXPECT_STREQ(name, "genesis-replay");
    EXPECT_EQ(replay_ring_destroy(ring), REPLAY_ERR_NONE);
}

TEST(ReplayRing, FullRingIsAnErrorNotAWait)
{
    ReplayWriterRing* ring = replay_ring_create(false);
    ASSERT_NE(ring, nullptr);
    std::vector<uint8_t> chunk(1 << 20, 0x5A);
    const void* parts[1] = {chunk.data()};
    const uint32_t n = static_cast<uint32_t>(chunk.size());
    ReplayRecordHeader h{REPLAY_TEXT, n, 0, {n, 0, 0, 0}};
    int pushed = 0;
    while (replay_ring_push(ring, h, parts, 1))
        ++pushed;
    EXPECT_EQ(pushed, 15); // 16 records of 1 MiB + header cannot fit in 16 MiB
    EXPECT_EQ(ring->error.load(), REPLAY_ERR_FULL);
    EXPECT_FALSE(replay_ring_push(ring, h, parts, 1)) << "the first error stays";
    EXPECT_EQ(replay_ring_destroy(ring), REPLAY_ERR_FULL);
}

TEST(ReplayRing, InvalidRecordsSetErrorTwo)
{
    const struct {
        const char* what;
        uint32_t length;
        bool null_part;
    } cases[] = {{"payload at the limit", 0xFFFFE4u, false}, {"part without data", 4, true}};
    for (const auto& c : cases) {
        ReplayWriterRing* ring = replay_ring_create(false);
        ASSERT_NE(ring, nullptr);
        uint8_t bytes[4] = {};
        const void* parts[1] = {c.null_part ? nullptr : bytes};
        ReplayRecordHeader h{REPLAY_TEXT, c.length, 0, {c.length, 0, 0, 0}};
        EXPECT_FALSE(replay_ring_push(ring, h, parts, 1)) << c.what;
        EXPECT_EQ(ring->error.load(), REPLAY_ERR_INVALID) << c.what;
        replay_ring_destroy(ring);
    }
    ReplayWriterRing* ring = replay_ring_create(false);
    EXPECT_FALSE(replay_post_open(ring, std::string(REPLAY_OPEN_PATH, 'p'), "h", "c", "m"));
    EXPECT_EQ(ring->error.load(), REPLAY_ERR_INVALID);
    replay_ring_destroy(ring);
}

TEST(ReplayRing, RecordsWrapAroundTheRingEnd)
{
    // A writer without a report open refuses text; a consumer that keeps up lets a producer pass
    // the ring's end many times.
    ReplayWriterRing* ring = replay_ring_create(false);
    ASSERT_NE(ring, nullptr);
    std::vector<uint8_t> chunk(3 << 20, 0x11);
    const void* parts[1] = {chunk.data()};
    const uint32_t n = static_cast<uint32_t>(chunk.size());
    ReplayRecordHeader h{REPLAY_TEXT, n, 0, {n, 0, 0, 0}};
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(replay_ring_push(ring, h, parts, 1)) << i;
        ReplayRecordHeader back;
        // Consume by hand: read the header at the tail and advance past the record.
        const uint32_t tail = static_cast<uint32_t>(ring->tail.load());
        for (uint32_t k = 0; k < sizeof back; ++k)
            reinterpret_cast<uint8_t*>(&back)[k] = ring->ring[(tail + k) & (REPLAY_RING_BYTES - 1)];
        EXPECT_EQ(back.length, n);
        ring->tail.store(static_cast<int32_t>((tail + REPLAY_RECORD_HEADER + back.length) & (REPLAY_RING_BYTES - 1)));
    }
    EXPECT_EQ(ring->error.load(), REPLAY_ERR_NONE);
    replay_ring_destroy(ring);
}

// 32-bit FNV-1a as the S lines give it, worked out here from the bytes meant.
uint32_t fnv1a32_meant(const std::string& bytes)
{
    uint32_t h = 0x811C9DC5u;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// A text record and an attachment cut by the ring's end, wherever it falls in them: the writer
// puts both whole into the report and its .sav, and the S line gives the attachment's length and
// the hash of its own bytes.
TEST_F(ReplayFixture, RecordsCutByTheRingEndAreWrittenWhole)
{
    const std::string text = "I 7 100 fff 0 0 0 0 1 0 3 320 224 0 1 0 8 1\n";
    std::string state(5000, '\0');
    for (size_t i = 0; i < state.size(); ++i)
        state[i] = static_cast<char>((i * 131 + 7) % 251);
    const uint32_t text_record = REPLAY_RECORD_HEADER + static_cast<uint32_t>(text.size());
    const struct {
        const char* where;
        uint32_t before_end; // bytes from the text record's start to the ring's end
    } cases[] = {
        {"in the text record's header", 5},
        {"in the text", REPLAY_RECORD_HEADER + 17},
        {"between the text and the attachment", text_record},
        {"in the attachment's header", text_record + 11},
        {"in the attachment's bytes", text_record + REPLAY_RECORD_HEADER + 1234},
    };
    constexpr uint32_t open_record =
        REPLAY_RECORD_HEADER + REPLAY_OPEN_PATH + REPLAY_OPEN_HEADER + REPLAY_OPEN_CONFIG + REPLAY_OPEN_MODS;
    const std::pair<uint32_t, const std::string*> records[] = {{REPLAY_TEXT, &text}, {REPLAY_ATTACH, &state}};
    char sline[64];
    std::snprintf(sline, sizeof sline, "S 0 %zu %08x\n", state.size(), fnv1a32_meant(state));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        fs::remove_all(user + "/logs");
        fs::create_directories(user + "/logs");
        ReplayWriterRing* ring = replay_ring_create(false);
        ASSERT_NE(ring, nullptr);
        // A ring whose positions have come round to just before its end.
        const auto start = static_cast<int32_t>(REPLAY_RING_BYTES - open_record - c.before_end);
        ring->tail.store(start);
        ring->head.store(start);
        ring->producer_head = start;
        ASSERT_TRUE(replay_post_open(ring, report, "GENESISREPLAY 1\n", "config\n", "(none)\n"));
        ASSERT_EQ(ring->head.load(), static_cast<int32_t>(REPLAY_RING_BYTES - c.before_end));
        for (const auto& [kind, bytes] : records) {
            const auto n = static_cast<uint32_t>(bytes->size());
            ReplayRecordHeader h{kind, n, 0, {n, 0, 0, 0}};
            const void* parts[1] = {bytes->data()};
            ASSERT_TRUE(replay_ring_push(ring, h, parts, 1));
        }
        ring->stop.store(1);
        EXPECT_FALSE(replay_writer_thread(ring)); // on this thread, until the ring is empty
        EXPECT_EQ(ring->tail.load(), ring->head.load());
        std::string message;
        EXPECT_EQ(replay_ring_destroy(ring, &message), REPLAY_ERR_NONE) << message;
        EXPECT_EQ(slurp(report), "GENESISREPLAY 1\n" + text + sline);
        const std::string sav = slurp(report + ".sav");
        EXPECT_EQ(sav.size(), state.size());
        const auto differ = std::mismatch(sav.begin(), sav.end(), state.begin(), state.end());
        EXPECT_TRUE(differ.first == sav.end() && differ.second == state.end())
            << "the .sav differs from the attachment at byte " << (differ.first - sav.begin());
    }
}

} // namespace
