#pragma once
// The replay tests' fixture: the stand-in machine and a scratch user folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "persist/replay/replay_stand_in.h"

namespace replay_kit {

struct ReplayFixture : ::testing::Test {
    std::string user;
    std::string report;
    void SetUp() override
    {
        unsetenv("GENESIS_REPLAY_RECORD");
        rb_state_set_sections(rows);
        reset_machine();
        user = (std::filesystem::temp_directory_path() /
                ("korv_replay_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        std::filesystem::remove_all(user);
        std::filesystem::create_directories(user);
        report = user + "/logs/KVS-feedback.replay";
        ReplayHost host;
        host.read_display = read_display;
        host.apply_display = apply_display;
        replay_set_host(host);
    }
    void TearDown() override
    {
        replay_end();
        std::filesystem::remove_all(user);
    }
    // Records `executions` frames from a cold machine; the report text.
    std::string record(uint32_t executions)
    {
        reset_machine();
        EXPECT_TRUE(replay_restore_mods(nullptr));
        EXPECT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
        record_executions(executions);
        replay_end();
        return slurp(report);
    }
    // Executions 0 .. `executions` - 1 of the recording that has begun, each with its checkpoint.
    static void record_executions(uint32_t executions)
    {
        for (uint32_t n = 0; n < executions; ++n) {
            ReplayFrameInput in = input_for(n);
            EXPECT_EQ(replay_frame_inputs(in), 1);
            run_execution(in);
            replay_execution_checkpoint();
        }
    }
};

} // namespace replay_kit
