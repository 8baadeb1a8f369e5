#include "runtime/evidence/evidence.h"

#include "platform/file_replace.h"
#include "runtime/cpu/sched_state.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct Evidence : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        unsetenv("GENESIS_EVIDENCE_FRESH");
        char tmpl[] = "/tmp/korv-evidence-XXXXXX";
        dir = std::string(mkdtemp(tmpl)) + "/";
        evidence_reset_for_tests();
        evidence_set_folder(dir);
    }
    void TearDown() override
    {
        evidence_reset_for_tests();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    // One launch: begin, record, end.
    std::string launch(std::initializer_list<uint32_t> misses, const char* note = nullptr)
    {
        evidence_reset_for_tests();
        evidence_set_folder(dir);
        testing::internal::CaptureStderr();
        evidence_session_begin();
        for (uint32_t a : misses)
            evidence_record_address(EVIDENCE_DISPATCH_MISS, a, 0, note);
        evidence_mark_dirty(EVIDENCE_DISPATCH_MISS);
        evidence_final_flush();
        return testing::internal::GetCapturedStderr();
    }
    std::string misses_file() { return read_file(dir + "dispatch_misses.toml"); }
};

TEST_F(Evidence, SecondLaunchOfTheSameBuildKeepsItsEntries)
{
    launch({0x00F53A, 0x012345, 0x00F53A});
    std::string text = misses_file();
    EXPECT_NE(text.find("# sessions:       1"), std::string::npos);
    EXPECT_NE(text.find("evidence_kind = \"dispatch_miss\""), std::string::npos);
    EXPECT_NE(text.find("[functions]\nextra = [\n  0x00F53A, # session 1 frame 0\n  0x012345, # session 1 frame 0\n]"),
              std::string::npos)
        << text;
    std::string err = launch({0x000100});
    EXPECT_NE(err.find("[evidence] dispatch_misses.toml: 2 entries from 1 earlier session(s) of this build"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("session 2 of this build"), std::string::npos);
    EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 3u);
    text = misses_file();
    EXPECT_NE(text.find("# sessions:       2"), std::string::npos);
    EXPECT_NE(text.find("  0x000100, # session 2 frame 0"), std::string::npos);
}

TEST_F(Evidence, AnotherBuildOrAnUnstampedFileStartsAfresh)
{
    launch({0x001000});
    std::string text = misses_file();
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    } cases[] = {
        {"rebuilt runner", std::regex_replace(text, std::regex("exe=[0-9a-f]{8}"), "exe=deadbeef"),
         "dispatch_misses.toml: written by a different build (exe=deadbeef rom="},
        {"older runner", std::regex_replace(text, std::regex("# build_id:[^\n]*\n"), ""),
         "dispatch_misses.toml: no build stamp (older runner) (unstamped); moved 1 entries to dispatch_misses.prev.toml"},
    };
    for (const Case& c : cases) {
        write_file(dir + "dispatch_misses.toml", c.file);
        std::remove((dir + "dispatch_misses.prev.toml").c_str());
        std::string err = launch({});
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(evidence_sessions(EVIDENCE_DISPATCH_MISS), 1u) << c.what;
        EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 0u) << c.what;
        EXPECT_EQ(read_file(dir + "dispatch_misses.prev.toml"), c.file) << c.what;
    }
}

TEST_F(Evidence, FreshRequestMovesEvenAMatchingFileAside)
{
    launch({0x002000});
    setenv("GENESIS_EVIDENCE_FRESH", "1", 1);
    std::string err = launch({});
    EXPECT_NE(err.find("fresh evidence requested"), std::string::npos) << err;
    EXPECT_NE(read_file(dir + "dispatch_misses.prev.toml").find("0x002000"), std::string::npos);
}

TEST_F(Evidence, FilesOfAnotherGameAreParkedUnderAFilteredTag)
{
    launch({0x003000});
    std::string mine = misses_file();
    std::string other = std::regex_replace(mine, std::regex("# game:           KVS"), "# game:           ../x/y");
    write_file(dir + "dispatch_misses.toml", other);
    std::string err = launch({});
    EXPECT_NE(err.find("[evidence] dispatch_misses.toml belongs to xy; parked it as dispatch_misses.xy.toml"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file(dir + "dispatch_misses.xy.toml"), other);
    EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 0u);
    // A parked file of this game comes back.
    std::rename((dir + "dispatch_misses.toml").c_str(), (dir + "dispatch_misses.KVS.toml").c_str());
    write_file(dir + "dispatch_misses.KVS.toml", mine);
    launch({});
    EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 1u);
    EXPECT_EQ(evidence_filter_tag("../"), "game");
}

TEST_F(Evidence, CommentsAreCleanedAndManyAddressesStayFindable)
{
    launch({0x004000}, "note #1, [x]");
    EXPECT_NE(misses_file().find("0x004000, # session 1 frame 0 note  1   x "), std::string::npos) << misses_file();
    evidence_reset_for_tests();
    evidence_set_folder(dir);
    for (uint32_t a = 0; a < 300; ++a)
        EXPECT_EQ(evidence_record_address(EVIDENCE_FLOOR_COVERAGE, 0x100000 + 2 * a, 0, nullptr), 1);
    EXPECT_EQ(evidence_record_address(EVIDENCE_FLOOR_COVERAGE, 0x100000, 0, nullptr), 0);
    for (uint32_t a = 0; a < 300; ++a)
        ASSERT_EQ(evidence_set_find(EVIDENCE_FLOOR_COVERAGE, 0x100000 + 2 * a), 1) << a;
    EXPECT_EQ(evidence_set_find(EVIDENCE_FLOOR_COVERAGE, 0x100001), 0);
    EXPECT_EQ(evidence_record_address(4, 1, 0, nullptr), 0);
}

TEST_F(Evidence, TheSessionBeginsAfterTheFirstFrameAndKeepsWhatItsFramesRecorded)
{
    launch({0x005000});
    evidence_reset_for_tests();
    evidence_set_folder(dir);
    const std::string before = misses_file();
    testing::internal::CaptureStderr();
    evidence_session_begin();
    // Nothing is read or written while the first frame runs and is shown.
    sched.video_frame_counter = 1;
    EXPECT_EQ(evidence_record_address(EVIDENCE_DISPATCH_MISS, 0x005100, 0, "first"), 1);
    evidence_mark_dirty(EVIDENCE_DISPATCH_MISS);
    evidence_frame(1);
    EXPECT_EQ(evidence_recording_on(), 0);
    EXPECT_EQ(misses_file(), before);
    // From the second frame on the files are taken on a thread of their own.
    sched.video_frame_counter = 2;
    uint64_t frame = 2;
    for (; !evidence_recording_on() && frame < 20000; ++frame) {
        evidence_frame(frame);
        usleep(500);
    }
    ASSERT_EQ(evidence_recording_on(), 1);
    EXPECT_EQ(evidence_sessions(EVIDENCE_DISPATCH_MISS), 2u);
    EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 2u);
    evidence_final_flush();
    const std::string err = testing::internal::GetCapturedStderr();
    sched.video_frame_counter = 0;
    EXPECT_NE(err.find("session 2 of this build"), std::string::npos) << err;
    const std::string text = misses_file();
    EXPECT_NE(text.find("  0x005000, # session 1 frame 0\n  0x005100, # session 2 frame 1 first\n]"), std::string::npos)
        << text;
}

// A write that fails names each file and the system's reason, on the writer thread's collection
// and at the final flush; the files of the earlier launch stay as they were.
TEST_F(Evidence, AFailedWriteNamesTheFileAndTheReason)
{
    launch({0x006000});
    const std::string before = misses_file();
    const std::string misses = dir + "dispatch_misses.toml";
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        evidence_reset_for_tests();
        evidence_set_folder(dir);
        file_replace_inject_error(error);
        testing::internal::CaptureStderr();
        evidence_session_begin();
        for (uint64_t frame = 2; !evidence_recording_on() && frame < 20000; ++frame) {
            evidence_frame(frame);
            usleep(500);
        }
        // Handed to the writer thread, which fails; the final flush fails again.
        evidence_record_address(EVIDENCE_DISPATCH_MISS, 0x006100, 0, nullptr);
        evidence_mark_dirty(EVIDENCE_DISPATCH_MISS);
        evidence_final_flush();
        const std::string err = testing::internal::GetCapturedStderr();
        file_replace_inject_error(0);
        const std::string named = misses + ": " + std::strerror(error);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\[evidence\] write failed \((.*)\); previous files retained, changes kept for retry\n)")))
            << err;
        EXPECT_NE(m[1].str().find(named), std::string::npos) << err;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\[evidence\] final write failed \((.*)\); changes retained for retry\n)")))
            << err;
        EXPECT_NE(m[1].str().find(named), std::string::npos) << err;
        EXPECT_EQ(misses_file(), before);
    }
}

TEST_F(Evidence, BuildIdentity)
{
    EXPECT_NE(evidence_build_fingerprint(), 0u);
    EXPECT_EQ(evidence_build_fingerprint(), evidence_build_fingerprint());
    EXPECT_EQ(std::string(build_stamp_string()).rfind("game 0.1.0 git ", 0), 0u);
    EXPECT_NE(std::string(build_stamp_string()).find("; release"), std::string::npos);
}

} // namespace
