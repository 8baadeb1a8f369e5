// How a run ends, seen from outside: what the end writes holds whatever ended the run, early or
// late (an input script's exit, a start refused once the game's evidence had begun).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "host/main/korvrun_run_test_support.h"
#include "tools/fixture/fixture_image.h"

namespace fs = std::filesystem;

namespace {

// Battery RAM at $300000-$303FFF; the program marks it and idles.
constexpr const char* MARK_PROGRAM = R"(
    .text
start:
    move.b  #0xA5, 0x300005
idle:
    bra.s   idle
)";

constexpr const char* EVIDENCE_FILES[] = {"dispatch_misses.toml", "floor_coverage.toml", "interior_label_misses.toml",
                                          "floor_unsafe.toml"};

// The build stamp as the evidence writes it: the game's version and revisions, the compiler's
// date and time (__DATE__ and __TIME__) and the build kind.
const std::string STAMP = "game 0\\.1\\.0 git [^;()\\n]+; engine git [^;()\\n]+; compiled [A-Z][a-z]{2} [ 0-9][0-9] "
                          "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}; release";

class RunnerEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::path(::testing::TempDir()) / ("korvrun_end_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (!m68k_assembler_available())
            return;
        FixtureImage img;
        image_ok_ = fixture_program_image(&img, MARK_PROGRAM, 0x300001, 0x303FFF, &error_) &&
                    img.write((dir_ / "kv-tr.md").string(), &error_);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
        ASSERT_TRUE(image_ok_) << error_;
    }

    static inline fs::path dir_;
    static inline bool image_ok_ = false;
    static inline std::string error_;
};

} // namespace

// The runs that end within a second of their start, where the build stamp was once read from
// freed memory by the exit handlers: an input script's EXIT at frame 5, and a start refused after
// the game's evidence had begun (a folder in the battery RAM file's place). The evidence line and
// each evidence file's build_info hold the stamp's text.
TEST_F(RunnerEnd, AnEarlyEndWritesTheBuildStampWhole)
{
    const struct {
        const char* name;
        bool script;
        int code;
    } cases[] = {{"an input script's exit at frame 5", true, 0}, {"a start refused at once", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path user = dir_ / (c.script ? "user_script" : "user_refused");
        fs::remove_all(user);
        fs::create_directories(user);
        std::vector<std::string> args;
        if (c.script) {
            std::ofstream(user / "run.txt") << "WAIT 5\nEXIT 0\n";
            args = {"--input-script", (user / "run.txt").string()};
        } else {
            fs::create_directories(user / "kv-tr.srm");
        }
        const fs::path capture = dir_ / (c.script ? "capture_script" : "capture_refused");
        fs::create_directories(capture);
        args.push_back((dir_ / "kv-tr.md").string());
        const KorvrunRun r = run_korvrun(KORVRUN_BIN, args, {{"GENESIS_USER_DIR", user.string()}}, capture);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_TRUE(std::regex_search(r.err, std::regex("\\[evidence\\] build exe=[0-9a-f]{8} rom=[0-9a-f]{8} \\(" +
                                                        STAMP + "\\); session [0-9]+ of this build\\n")))
            << r.err;
        for (const char* name : EVIDENCE_FILES) {
            const std::string text = read_whole_file(user / name);
            EXPECT_TRUE(std::regex_search(text, std::regex("# build_info: +" + STAMP + "\\n"))) << name << ":\n" << text;
        }
    }
}
