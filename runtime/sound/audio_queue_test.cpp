/*
 * Tests the sound write queue through its global ring, its environment-controlled dump file and
 * its overflow messages on stderr. The queue outlives a test, so the fixture restarts it before
 * and after each one.
 */
#include "runtime/sound/audio_queue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "runtime/machine/machine_state.h"

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct AudioQueue : ::testing::Test {
    // The process id keeps test runs that share a temp directory from using the same file.
    std::string dump = ::testing::TempDir() + "korv_writedump_" + std::to_string(getpid()) + ".txt";
    void SetUp() override
    {
        unsetenv("GENESIS_AUDIO_WRITEDUMP");
        audio_queue_restart_run();
        machine_frame_counter = 0;
        sched_current_line = 0;
    }
    void TearDown() override
    {
        unsetenv("GENESIS_AUDIO_WRITEDUMP");
        audio_queue_restart_run();
        std::remove(dump.c_str());
    }
};

TEST_F(AudioQueue, WriteDumpLinesAndTheSchedulerLineIsLeftAlone)
{
    setenv("GENESIS_AUDIO_WRITEDUMP", dump.c_str(), 1);
    machine_frame_counter = 7;
    sched_current_line = 100;
    audio_queue_push(3419, 1, 0x22, 0xFFFF);
    audio_queue_push(3420, AUDIO_PORT_PSG, 0x9F, 0x0123);
    EXPECT_EQ(sched_current_line, 100u);
    audio_queue_restart_run(); // closes the dump
    EXPECT_EQ(read_file(dump), "f=7 sl=0 FM  p1 $22 mc=3419 wf=7 pcz=$FFFF\n"
                               "f=7 sl=1 PSG $9F mc=3420 wf=7 pcz=$0123\n");
}

// A variable that is set but empty acts like an unset one, and the write is still queued.
TEST_F(AudioQueue, EmptyDumpVariableCreatesNoFile)
{
    setenv("GENESIS_AUDIO_WRITEDUMP", "", 1);
    audio_queue_push(0, 0, 0, 0xFFFF);
    EXPECT_EQ(audio_queue_count(), 1u);
    EXPECT_EQ(access(dump.c_str(), F_OK), -1);
}

TEST_F(AudioQueue, FullRingDropsAndReportsNineTimes)
{
    // Fills the ring to its limit, one less than its size, without an overflow.
    for (uint32_t i = 0; i < AUDIO_QUEUE_SIZE - 1; ++i)
        audio_queue_push(i, 0, static_cast<uint8_t>(i), 0xFFFF);
    EXPECT_EQ(audio_queue_count(), AUDIO_QUEUE_SIZE - 1);
    EXPECT_EQ(audio_queue.overflow, 0u);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 12; ++i)
        audio_queue_push(0, 4, 0xFF, 0xFFFF);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(audio_queue.overflow, 12u);
    size_t lines = 0;
    // The first match checks the whole message, with head at the last slot; later ones need just
    // the prefix.
    for (size_t p = err.find("[audio-queue] OVERFLOW cap=262144 head=262143 tail=0"); p != std::string::npos;
         p = err.find("[audio-queue] OVERFLOW", p + 1))
        ++lines;
    EXPECT_EQ(lines, 9u);
    // Entries are intact and in arrival order.
    EXPECT_EQ(audio_queue.entries[5].time, 5u);
    // The last accepted write holds 0xFE; the dropped ones carried 0xFF, so an overwrite would
    // show.
    EXPECT_EQ(audio_queue.entries[AUDIO_QUEUE_SIZE - 2].value, static_cast<uint8_t>(AUDIO_QUEUE_SIZE - 2));
}

} // namespace
