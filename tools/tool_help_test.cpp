// Every program and script of the tree answers --help (and -h) with its usage on standard output
// and exit code 0, and does nothing else: no file is made, no build, install or run is started.
// tools/korv without a command it knows prints its usage on standard error, exits with 2 and
// does nothing else either.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The name is matched against the usage text and the command is what gets started, so several
// entries can share a name and differ only in their arguments.
struct Tool {
    const char* name;
    std::vector<std::string> command; // before the option
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_text(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Owns a temporary folder for one test. The path stays empty if mkdtemp fails, so users check it
// before building paths from it.
struct Folder {
    fs::path path;
    Folder()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string.
        std::string tmpl = (fs::temp_directory_path() / "korv-tool-help-XXXXXX").string();
        if (char* made = ::mkdtemp(tmpl.data()))
            path = made;
    }
    ~Folder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// What a tool could start instead of answering: each stand-in leaves a file in the current
// folder and fails.
constexpr const char* kStandIns[] = {"cmake", "ctest", "ninja", "apt-get", "sudo", "dpkg-query", "clang++",
                                     "clang", "cc", "gcc", "git", "taskset", "valgrind", "Xvfb", "xvfb-run",
                                     "blastem", "ccache"};

struct ToolRun {
    // Stays -1 when the program could not be started or was ended by a signal, so it matches
    // neither 0 nor 2.
    int code = -1;
    std::string out, err;
    std::vector<std::string> made; // in the current folder
};

// Starts command[0] directly with posix_spawn, which does no PATH search, so it has to be a path.
// Waits for the program to end, then collects its exit code, both streams and the names left in
// work.
ToolRun run(const std::vector<std::string>& command, const fs::path& work, const fs::path& bin, const fs::path& outs)
{
    std::vector<std::string> env_s = {"PATH=" + bin.string() + ":/usr/bin:/bin", "HOME=" + work.string(),
                                      "TMPDIR=" + work.string(), "KORV_BUILD_DIR=" + (work / "build").string(),
                                      "KORV_FUZZ_BUILD_DIR=" + (work / "build-fuzz").string(),
                                      "GENESIS_USER_DIR=" + work.string(), "KV_USER_DIR=" + work.string()};
    // These pointers refer to the strings in env_s, which must stay unchanged until the spawn. The
    // list ends with a null pointer, as does argv.
    std::vector<char*> envp;
    for (auto& e : env_s)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The captured streams go outside work, otherwise they would be counted as files the tool
    // made.
    const std::string out = (outs / "stdout").string(), err = (outs / "stderr").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, work.c_str());
    // A tool that reads its input gets end of file at once instead of waiting on a terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun r;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(rc, 0) << command[0];
    // With no child, pid gives waitpid nothing valid to wait for, so the result keeps its
    // defaults.
    if (rc != 0)
        return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(out);
    r.err = read_text(err);
    // Lists direct entries only: a new build folder counts as one name, whatever it holds.
    for (const auto& e : fs::directory_iterator(work))
        r.made.push_back(e.path().filename().string());
    return r;
}

// A folder with the stand-ins first in PATH, and a fresh current folder for each run.
class ToolHelp : public ::testing::Test {
protected:
    // A failed assertion here also skips the test body. With an empty folder path, bin and outs
    // would be relative and land in the current folder of the test.
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        fs::create_directories(bin);
        fs::create_directories(outs);
        for (const char* name : kStandIns) {
            const fs::path p = bin / name;
            // The temporary stream closes at the end of this statement, so the script is complete
            // before it can run. A tool calling "git status" leaves ran-git holding the script's
            // path and "status"; 97 differs from both exit codes the tests expect.
            std::ofstream(p) << "#!/bin/sh\necho \"$0 $*\" > \"ran-" << name << "\"\nexit 97\n";
            fs::permissions(p, fs::perms::owner_all);
        }
    }
    ToolRun run_fresh(const std::vector<std::string>& command)
    {
        const fs::path work = folder.path / "work";
        // Clears what the previous run left, so made describes this run alone. The bin and out
        // folders are siblings of work and survive.
        fs::remove_all(work);
        fs::create_directories(work);
        return run(command, work, bin, outs);
    }
    // Must be declared before bin and outs, whose initialisers read its path; members are
    // initialised in declaration order.
    Folder folder;
    const fs::path bin = folder.path / "bin", outs = folder.path / "out";
};

} // namespace

TEST_F(ToolHelp, EveryToolAnswersHelpWithItsUsageAndDoesNothingElse)
{
    const std::string src = KORV_SOURCE_DIR;
    const Tool tools[] = {
        {"korv-road-image", {KORV_ROAD_IMAGE_BIN}},
        {"korv-turn-frames", {KORV_TURN_FRAMES_BIN}},
        {"korv-fixture-force", {KORV_FIXTURE_FORCE_BIN}},
        {"Korvrun", {KORVRUN_BIN}},
        {"Korvantis", {KORV_LAUNCHER_BIN}},
        {"tools/korv", {src + "/tools/korv"}},
        {"tools/korv", {src + "/tools/korv", "run"}},
        {"tools/korv", {src + "/tools/korv", "build"}},
        {"tools/korv", {src + "/tools/korv", "test"}},
        {"tools/tests_whole", {src + "/tools/tests_whole"}},
        {"tools/fuzz", {src + "/tools/fuzz"}},
        {"tools/build_time/build_time", {src + "/tools/build_time/build_time"}},
        {"tools/frame_cost/frame_cost", {src + "/tools/frame_cost/frame_cost"}},
        {"tools/frame_cost/first_present", {src + "/tools/frame_cost/first_present"}},
        {"tools/frame_cost/turn_budget", {src + "/tools/frame_cost/turn_budget"}},
        {"tools/frame_cost/frame_cost.py", {"/usr/bin/python3", src + "/tools/frame_cost/frame_cost.py"}},
        {"tools/frame_cost/paced_turn.py", {"/usr/bin/python3", src + "/tools/frame_cost/paced_turn.py"}},
    };
    for (const Tool& tool : tools) {
        for (const char* option : {"--help", "-h"}) {
            std::vector<std::string> command = tool.command;
            command.push_back(option);
            const ToolRun r = run_fresh(command);
            std::string what;
            // Skips the program path, so the label for the run subcommand reads "tools/korv run
            // --help".
            for (size_t i = 1; i < command.size(); ++i)
                what += (i > 1 ? " " : "") + command[i];
            what = std::string(tool.name) + " " + what;
            EXPECT_EQ(r.code, 0) << what << ": " << r.err;
            // Its first line is the usage line.
            const std::string first = r.out.substr(0, r.out.find('\n'));
            EXPECT_TRUE(first.starts_with("usage: ") || first.starts_with("Usage: ")) << what << ": " << r.out;
            // Only the last part of the name is required: "tools/frame_cost/turn_budget" needs
            // "turn_budget" in the first line.
            EXPECT_NE(first.find(fs::path(tool.name).filename().string()), std::string::npos) << what << ": " << first;
            EXPECT_EQ(r.err, "") << what;
            EXPECT_TRUE(r.made.empty()) << what << " made " << (r.made.empty() ? "" : r.made.front());
        }
    }
}

// No command, or one it does not know (a typing slip), installs and builds nothing: the usage on
// standard error and exit code 2; no stand-in (dpkg-query, apt-get, sudo, cmake) was started.
TEST_F(ToolHelp, KorvWithoutAKnownCommandPrintsItsUsageAndDoesNothingElse)
{
    const std::string korv = std::string(KORV_SOURCE_DIR) + "/tools/korv";
    const struct {
        const char* what;
        std::vector<std::string> command;
        // Matched with a line break on both sides, so it has to be a complete line and cannot be
        // the first one.
        const char* said; // the line after the usage
    } calls[] = {
        {"no command", {korv}, "tools/korv: no command given (run, build or test)"},
        {"an empty command", {korv, ""}, "tools/korv: no command given (run, build or test)"},
        {"a misspelt command", {korv, "biuld"}, "tools/korv: 'biuld' is not a command (run, build or test)"},
        {"an option it does not know", {korv, "--build"}, "tools/korv: '--build' is not a command (run, build or test)"},
        {"a command in capitals", {korv, "TEST"}, "tools/korv: 'TEST' is not a command (run, build or test)"},
    };
    for (const auto& c : calls) {
        // Adds the case's description to each failure reported in this pass of the loop.
        SCOPED_TRACE(c.what);
        const ToolRun r = run_fresh(c.command);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("usage: tools/korv ")) << r.err;
        EXPECT_NE(r.err.find(std::string("\n") + c.said + "\n"), std::string::npos) << r.err;
        EXPECT_TRUE(r.made.empty()) << "ran " << (r.made.empty() ? "" : r.made.front());
    }
}
