// Frames that fast-forward or turbo do not present draw no lines, and nothing the guest or the
// records can see changes: against a run that draws every line, the machine-state hash at the
// end, the frame log (work RAM's hash every frame) and the feedback replay's H lines are the
// same, on the busy and idle workloads under turbo and on the road (native, to the next day,
// through the computer's turn under the automatic fast-forward) at several speed factors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/testing/road_image.h"
#include "host/main/korvrun_run_test_support.h"
#include "tools/fixture/fixture_image.h"

namespace fs = std::filesystem;

namespace {

// The road from the reset into the player's first turn, a move and a fight, back on the map.
const char* const ROAD_TO_TURN_END = "WAIT_RAM8 $FF0100 $01\nWAIT 3\nHOLD START\nWAIT_RAM8 $FFCDA6 $FF\nWAIT 8\n"
                                     "RELEASE START\nWAIT 60\nPRESS DOWN 7\nWAIT 20\nPRESS A 3\n"
                                     "WAIT_RAM8 $FF0134 $01\nWAIT 80\nPRESS START 3\nWAIT_RAM8 $FF0134 $41\n"
                                     "WAIT 40\nPRESS START 3\nWAIT 300\nPRESS A 3\nWAIT 200\n"
                                     "PRESS A 3\nWAIT 60\nPRESS A 3\nWAIT 60\nHOLD DOWN\nWAIT_RAM8 $FFCD1F $06\n"
                                     "RELEASE DOWN\nWAIT 20\nPRESS A 3\nWAIT 200\n"
                                     "PRESS DOWN 7\nWAIT 30\nPRESS A 3\nWAIT 100\nPRESS A 3\nWAIT 100\nPRESS A 3\n"
                                     "WAIT_RAM8 $FF0110 $04\nWAIT 120\nWAIT_RAM8 $FF0110 $00\nWAIT 30\n";
// From there: the turn ends, the computer's army plays (under the automatic fast-forward) and
// the next day begins (frame 206).
const char* const ROAD_NEXT_DAY = "LOAD_STATE road.state\nPRESS START 3\nWAIT 100\nPRESS A 3\n";
constexpr unsigned ROAD_FRAMES = 220;

struct Observed {
    int exit_code = -1;
    std::string state;      // RUN_DONE's machine-state hash
    std::string frame_log;  // the whole frame log
    std::string h_lines;    // the feedback replay's H lines
    unsigned long long lines = 0;
    bool lines_seen = false;
    bool fast_forward = false; // the automatic fast-forward rose above 1x
    std::string err;
};

class UnpresentedFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::path(::testing::TempDir()) / ("korv_unpresented_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    static void TearDownTestSuite()
    {
        if (!std::getenv("KORV_KEEP"))
            fs::remove_all(dir_);
    }
    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no images";
    }

    // The workload cartridges (busy, idle) with the translated image's identity.
    static bool workloads(std::string* error)
    {
        if (fs::exists(dir_ / "busy.bin"))
            return true;
        const fs::path raw = dir_ / "raw";
        const std::string cmd = std::string(WORKLOAD_DIR) + "/build.sh " + raw.string() + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            *error = "workload build failed: " + cmd;
            return false;
        }
        for (const char* w : {"busy", "idle"}) {
            const std::string bytes = read_whole_file(raw / (std::string(w) + ".bin"));
            std::vector<uint8_t> image(bytes.begin(), bytes.end());
            if (!fixture_force_identity(&image, error))
                return false;
            std::ofstream(dir_ / (std::string(w) + ".bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        return true;
    }

    // A run in a fresh user folder; `saved` names a folder whose saved state (and its key) the
    // run starts with.
    static Observed run(const std::string& name, const fs::path& image, std::vector<std::string> args,
                        std::map<std::string, std::string> env, const std::string& script,
                        const fs::path& saved = {})
    {
        const fs::path user = dir_ / name;
        fs::remove_all(user);
        fs::create_directories(user);
        if (!saved.empty())
            for (const char* f : {"road.state", "save_state.key"})
                fs::copy_file(saved / f, user / f);
        if (!script.empty()) {
            std::ofstream(user / "script.txt") << script;
            args.insert(args.end(), {"--input-script", (user / "script.txt").string()});
        }
        args.insert(args.end(), {"--framelog", (user / "frames.log").string(), image.string()});
        env["GENESIS_USER_DIR"] = user.string();
        env["GENESIS_RUN_DONE"] = "1";
        env["KV_FF_LOG"] = "1";
        const KorvrunRun r = run_korvrun(KORVRUN_BIN, args, env, user);
        Observed o;
        o.exit_code = r.exit_code;
        o.err = r.err;
        std::smatch m;
        if (std::regex_search(r.err, m, std::regex(R"(RUN_DONE frames=\d+ state=([0-9a-f]{16}))")))
            o.state = m[1];
        if (std::regex_search(r.err, m, std::regex(R"(\[VDP\] lines rendered: (\d+))"))) {
            o.lines = std::stoull(m[1]);
            o.lines_seen = true;
        }
        o.fast_forward = std::regex_search(r.err, std::regex(R"(\[KVS\] Auto FF ([2-9]|[1-9]\d+)(\.\d+)?x)"));
        o.frame_log = read_whole_file(user / "frames.log");
        std::istringstream replay(read_whole_file(user / "logs" / "KVS-feedback.replay"));
        for (std::string line; std::getline(replay, line);)
            if (line.rfind("H ", 0) == 0)
                o.h_lines += line + "\n";
        return o;
    }

    // A run against the reference: the same observations, and fewer lines drawn.
    static void expect_same(const Observed& ref, const Observed& o, const std::string& what)
    {
        EXPECT_EQ(o.exit_code, 0) << what << "\n" << o.err;
        ASSERT_TRUE(o.lines_seen) << what << "\n" << o.err;
        EXPECT_NE(o.state, "") << what;
        EXPECT_EQ(o.state, ref.state) << what;
        EXPECT_TRUE(o.frame_log == ref.frame_log) << what << ": the frame logs differ";
        EXPECT_TRUE(o.h_lines == ref.h_lines) << what << ": the replay's H lines differ";
        EXPECT_LT(o.lines, ref.lines) << what << ": no line was left out";
    }

    static inline fs::path dir_;
};

// The reference runs paced and draws every frame; the turbo run presents a frame a display
// refresh.
TEST_F(UnpresentedFrames, WorkloadsUnderTurboSeeWhatEveryLineDrawnSees)
{
    if (!fs::exists(fs::path(WORKLOAD_DIR) / "build.sh"))
        GTEST_SKIP() << "no workload sources at " << WORKLOAD_DIR;
    std::string error;
    ASSERT_TRUE(workloads(&error)) << error;
    for (const char* w : {"busy", "idle"}) {
        const fs::path image = dir_ / (std::string(w) + ".bin");
        const Observed ref = run(std::string(w) + "_all", image, {"--max-frames", "300"}, {}, "");
        ASSERT_EQ(ref.exit_code, 0) << ref.err;
        ASSERT_FALSE(ref.frame_log.empty());
        ASSERT_FALSE(ref.h_lines.empty());
        EXPECT_EQ(ref.lines, 300u * 224u) << w << ": the reference draws every visible line";
        expect_same(ref, run(std::string(w) + "_turbo", image, {"--max-frames", "300", "--turbo"}, {}, ""),
                    std::string(w) + " under turbo");
        // The benchmark runs under turbo and presents nothing.
        const Observed bench = run(std::string(w) + "_bench", image, {"--benchmark", "300"}, {}, "");
        expect_same(ref, bench, std::string(w) + " benchmark under turbo");
        EXPECT_EQ(bench.lines, 0u) << w;
    }
}

// Runs at 1x are paced, so the road starts from a state saved at the end of the player's turn.
TEST_F(UnpresentedFrames, RoadThroughTheComputersTurnAtSeveralSpeeds)
{
    std::string error;
    const fs::path image = dir_ / "road.bin";
    ASSERT_TRUE(road_image_write(image.string(), &error)) << error;
    const std::map<std::string, std::string> native = {{"GENESIS_FORCE_INTERP", "0"}};
    const Observed prep = run("road_prep", image, {"--benchmark", "5000"}, native,
                              std::string(ROAD_TO_TURN_END) + "SAVE_STATE road.state\nWAIT 2\nEXIT 5\n");
    ASSERT_TRUE(fs::exists(dir_ / "road_prep" / "road.state")) << prep.err;
    auto speed_run = [&](const std::string& name, std::vector<std::string> args,
                         const std::map<std::string, std::string>& env, const std::string& script = ROAD_NEXT_DAY) {
        args.insert(args.begin(), {"--max-frames", std::to_string(ROAD_FRAMES)});
        return run(name, image, args, env, script, dir_ / "road_prep");
    };
    // A ceiling of 1 holds the speed factor at 1: every frame is presented and drawn.
    std::map<std::string, std::string> env = native;
    env["GENESIS_FF_MAX"] = "1";
    const Observed ref = speed_run("road_all", {}, env);
    ASSERT_EQ(ref.exit_code, 0) << ref.err;
    ASSERT_FALSE(ref.h_lines.empty());
    EXPECT_EQ(ref.lines, ROAD_FRAMES * 224ull);
    for (const char* ceiling : {"2", "8", "128"}) {
        env["GENESIS_FF_MAX"] = ceiling;
        const Observed o = speed_run(std::string("road_ff") + ceiling, {}, env);
        EXPECT_TRUE(o.fast_forward) << "the computer's turn ran without the automatic fast-forward\n" << o.err;
        expect_same(ref, o, std::string("road at ") + ceiling + "x");
    }
    expect_same(ref, speed_run("road_turbo", {"--turbo"}, native), "road under turbo");
    // A screenshot still ahead in the script keeps every line drawn.
    env["GENESIS_FF_MAX"] = "128";
    const Observed shot =
        speed_run("road_shot", {}, env, std::string(ROAD_NEXT_DAY) + "WAIT 100000\nSCREENSHOT late.png\n");
    EXPECT_EQ(shot.state, ref.state);
    EXPECT_EQ(shot.lines, ref.lines);
}

} // namespace
