// Save states written by two runner processes, end to end: the same game saved at the same moment
// gives the same file, though the second process has another heap layout, freed memory filled
// with a pattern and a larger environment (its main thread's stack lies elsewhere). A host address
// of either process that reached the file would make the two differ. The copy of the game fiber's
// stack is left out, and with it the seal over it: it holds the native frames as they are, with
// whatever the compiled code left in their slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "host/main/korvrun_boot_image.h"
#include "host/main/korvrun_run_test_support.h"

namespace fs = std::filesystem;

namespace {

// The parts of a save-state file, from its own lengths.
struct FileParts {
    static constexpr size_t MACHINE = 8 + 94 + 0x10000, FM_LENGTH = 205398;
    size_t blocks_end = 0, record = 0, stack = 0, port = 0, seal = 0;
    explicit FileParts(const std::string& b)
    {
        auto u32 = [&](size_t p) {
            uint32_t v = 0;
            if (p + 4 <= b.size())
                std::memcpy(&v, b.data() + p, 4);
            return size_t{v};
        };
        blocks_end = 205474 + u32(FM_LENGTH);
        const size_t sched = blocks_end + 16, exec = sched + 4 + u32(sched);
        record = exec + 4 + 12 + 48;
        stack = record + 272;
        port = exec + 4 + u32(exec);
        seal = b.size() >= 32 ? b.size() - 32 : 0;
    }
    bool compared(size_t at) const { return (at < stack || at >= port) && at < seal; }
    std::string place(size_t at) const
    {
        std::ostringstream s;
        if (at < MACHINE)
            s << "the CPU block or work RAM";
        else if (at < FM_LENGTH)
            s << "the machine block +" << at - MACHINE;
        else if (at < blocks_end)
            s << "the FM or PSG block";
        else if (at >= port)
            s << "the port's record";
        else if (at >= record)
            s << "the game fiber's coroutine record +" << at - record;
        else
            s << "the native block +" << at - blocks_end;
        return s.str();
    }
};

class StateTwoProcesses : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::path(::testing::TempDir()) / ("korv_state_two_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        images_ok_ = korvrun_write_boot_image((dir_ / "boot.bin").string(), &error_);
    }
    static void TearDownTestSuite()
    {
        if (!std::getenv("KORV_KEEP"))
            fs::remove_all(dir_);
    }
    void SetUp() override
    {
        ASSERT_TRUE(images_ok_) << error_;
        user_ = dir_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(user_);
    }

    // Plays the boot image (translated code) to frame 299, then saves to `slot` in the test's user
    // folder (one installation key for both processes); the file's bytes, or empty.
    std::string save(const std::string& slot, bool other_layout, std::string* err)
    {
        const fs::path script_path = user_ / (slot + ".txt");
        std::ofstream(script_path) << "WAIT 299\nSAVE_STATE " << slot << "\n";
        std::map<std::string, std::string> env = {{"GENESIS_USER_DIR", user_.string()},
                                                  {"GENESIS_FORCE_INTERP", "0"}};
        if (other_layout) {
            env["KORV_TEST_HEAP_SHIFT"] = "3000000";
            env["MALLOC_PERTURB_"] = "165";
            env["KORV_TEST_PADDING"] = std::string(5000, 'x');
        }
        const KorvrunRun r = run_korvrun(KORVRUN_BIN,
                                         {"--input-script", script_path.string(), "--measure-runtime", "400",
                                          "--runtime-uncapped", (dir_ / "boot.bin").string()},
                                         env, user_);
        *err = r.err;
        if (r.exit_code != 0 || r.err.find("[SAVE] saved " + (user_ / slot).string() + "\n") == std::string::npos)
            return {};
        return read_whole_file(user_ / slot);
    }

    static inline fs::path dir_;
    static inline bool images_ok_ = false;
    static inline std::string error_;
    fs::path user_;
};

// The boot at frame 299 (translated code), saved by a process as a player starts it and by one
// with another layout.
TEST_F(StateTwoProcesses, TheSameMomentSavedByTwoProcessesHoldsTheSameBytes)
{
    std::string err_a, err_b;
    const std::string a = save("a.bin", false, &err_a);
    ASSERT_FALSE(a.empty()) << err_a;
    const std::string b = save("b.bin", true, &err_b);
    ASSERT_FALSE(b.empty()) << err_b;
    ASSERT_EQ(a.size(), b.size());
    const FileParts parts(a);
    ASSERT_LT(parts.stack, parts.port);
    ASSERT_LE(parts.port, parts.seal);
    std::ostringstream differ;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (parts.compared(i) && a[i] != b[i] && count++ < 12)
            differ << "\n  byte " << i << " in " << parts.place(i);
    EXPECT_EQ(count, 0u) << "bytes that differ between the two processes' files:" << differ.str();
}

} // namespace
