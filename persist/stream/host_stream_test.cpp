/*
 * Tests the double-buffered stream on temporary files, on a device that is always full and with
 * errors injected at the write seam. They check the buffer hand-over, the bytes that reach the
 * file, and that a failure lasts and names its file and reason at flush, close and process exit.
 * Closing a stream leaves its C file open, so the tests read that file back and close it
 * themselves.
 */
#include "persist/stream/host_stream.h"
#include "platform/file_replace.h"
#include "platform/write_seam_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// i * 7 alone repeats every 256 bytes; the added i >> 8 makes neighbouring blocks differ, as byte
// 0 is 0 and byte 256 is 1. A lost or shifted block of 256 therefore shows in the comparison.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return v;
}

std::vector<uint8_t> contents(FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::vector<uint8_t> out;
    // An int, so that a byte of 0xFF is not taken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

TEST(HostStream, BuffersHandOverWhenFullAndCloseWritesTheRest)
{
    // 262144 bytes fill the buffer exactly and are handed over within the write, leaving 0; 300000
    // leave 300000 - 262144 = 37856; 10 never fill it and reach the file only at close.
    struct Case {
        size_t bytes;
        uint64_t left_in_buffer; // after the write, before close
    } cases[] = {{262144, 0}, {300000, 37856}, {10, 10}};
    for (const Case& c : cases) {
        FILE* f = std::tmpfile();
        HostStream* s = host_stream_open(f);
        ASSERT_NE(s, nullptr);
        auto data = pattern(c.bytes);
        ASSERT_EQ(host_stream_write(s, data.data(), data.size()), 1);
        // The caller's side alone changes `fill`, so it can be read while the worker may still be
        // writing.
        EXPECT_EQ(s->fill, c.left_in_buffer) << c.bytes;
        ASSERT_EQ(host_stream_close(s), 1);
        EXPECT_EQ(contents(f), data) << c.bytes;
        std::fclose(f);
    }
}

TEST(HostStream, FailedDiskWriteIsStickyAndCloseReportsIt)
{
    FILE* f = std::fopen("/dev/full", "wb");
    if (!f)
        GTEST_SKIP() << "/dev/full is not available";
    // Unbuffered, so the error comes from the write itself and is not held back until a flush.
    std::setvbuf(f, nullptr, _IONBF, 0);
    HostStream* s = host_stream_open(f);
    ASSERT_NE(s, nullptr);
    auto data = pattern(HOST_STREAM_BUFFER + 10);
    host_stream_write(s, data.data(), data.size()); // hands a buffer to the disk, which fails
    // The hand-off's failure enters the error state here at the latest; the write above may return
    // before it is known, so its result is not checked.
    EXPECT_EQ(host_stream_wait(s), 0);
    EXPECT_EQ(host_stream_write(s, data.data(), 5), 0);
    // The failure was already collected by the wait, yet close still reports it.
    EXPECT_EQ(host_stream_close(s), 0);
    std::fclose(f);
}

// A stream whose writes fail names its file and the system's reason at the final flush, at its
// close and at process exit. Streams write to files their owners made, so only the write errors
// apply: a device that is always full, and a full disk or quota as the write seam gives them.
struct FailingStreamCase {
    const char* name;
    const char* path; // null: a temporary file
    // 0 injects nothing: the device's own error is the one expected.
    int injected;
    const char* reason;
};
const FailingStreamCase failing_streams[] = {
    {"always-full device", "/dev/full", 0, "No space left on device"},
    {"full disk", nullptr, ENOSPC, "No space left on device"},
    {"quota", nullptr, EDQUOT, "Disk quota exceeded"},
};

TEST(HostStream, AFailedWriteNamesTheFileAndTheReason)
{
    for (const FailingStreamCase& c : failing_streams) {
        SCOPED_TRACE(c.name);
        const std::string path = c.path ? c.path : ::testing::TempDir() + "korv_stream_full.bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            continue; // no such device here
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string want = path + ": " + c.reason;
        file_replace_inject_error(c.injected);
        HostStream* s = host_stream_open(f, path.c_str());
        ASSERT_NE(s, nullptr);
        // Gets no bytes, so draining it hands nothing to the seam; it is open only to show that a
        // stream without a failure stays out of the list.
        HostStream* good = host_stream_open(std::tmpfile(), "good.bin");
        auto data = pattern(HOST_STREAM_BUFFER + 10);
        host_stream_write(s, data.data(), data.size());
        std::string failures;
        EXPECT_EQ(host_stream_flush_all(&failures), 0);
        EXPECT_EQ(failures, want) << "only the failed stream is named";
        std::string failure;
        EXPECT_EQ(host_stream_close(s, &failure), 0);
        EXPECT_EQ(failure, want);
        // Cleared only after the failing stream's close, which must still report its first reason.
        file_replace_inject_error(0);
        // Taken before the close, which frees the stream but not the file.
        FILE* g = good->file;
        EXPECT_EQ(host_stream_close(good), 1);
        std::fclose(g);
        std::fclose(f);
        if (!c.path)
            std::remove(path.c_str());
    }
}

TEST(HostStreamDeath, AStreamThatFailsAtExitIsNamedWithTheReason)
{
    const std::string path = ::testing::TempDir() + "korv_stream_exit_full.bin";
    // The 4 bytes stay in the buffer until exit, so the exit handler makes the first write and
    // meets the error. It only prints the failure: the exit code stays 0.
    EXPECT_EXIT(
        {
            FILE* f = std::fopen(path.c_str(), "wb");
            HostStream* s = host_stream_open(f, path.c_str());
            file_replace_inject_error(ENOSPC);
            host_stream_write(s, "tail", 4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[host-stream\\] file write failed at exit \\(" + path + ": No space left on device\\)");
    std::remove(path.c_str());
}

TEST(HostStream, FlushAllWritesEveryOpenStream)
{
    FILE* a = std::tmpfile();
    FILE* b = std::tmpfile();
    HostStream* sa = host_stream_open(a);
    HostStream* sb = host_stream_open(b);
    host_stream_write(sa, "abc", 3);
    host_stream_write(sb, "de", 2);
    // Both streams hold less than a buffer, so nothing is in the files before this call; the sizes
    // are read while the streams are still open.
    EXPECT_EQ(host_stream_flush_all(), 1);
    EXPECT_EQ(contents(a).size(), 3u);
    EXPECT_EQ(contents(b).size(), 2u);
    EXPECT_EQ(host_stream_close(sa), 1);
    EXPECT_EQ(host_stream_close(sb), 1);
    EXPECT_EQ(host_stream_write(nullptr, "x", 1), 0);
    EXPECT_EQ(host_stream_open(nullptr), nullptr);
    std::fclose(a);
    std::fclose(b);
}

TEST(HostStreamDeath, StreamLeftOpenIsFlushedAtExit)
{
    const std::string path = ::testing::TempDir() + "korv_stream_exit.bin";
    // The child neither closes the stream nor flushes the file; the 4 bytes read back below got
    // there through the exit handler.
    EXPECT_EXIT(
        {
            FILE* f = std::fopen(path.c_str(), "wb");
            HostStream* s = host_stream_open(f);
            host_stream_write(s, "tail", 4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f).size(), 4u);
    std::fclose(f);
    std::remove(path.c_str());
}

// A handed-off write and the final flush each failing: the stream names its file and the reason at
// the flush of all streams and at its close, and refuses further writes.
TEST(HostStream, EveryStepThatFailsNamesTheFileAndTheReason)
{
    const struct {
        WriteStep step;
        int error;
        size_t bytes; // a full buffer hands a write over; a few bytes only wait for the flush
    } cases[] = {{WriteStep::write, ENOSPC, HOST_STREAM_BUFFER + 10}, {WriteStep::flush, EIO, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(write_step_name(c.step));
        const std::string path = ::testing::TempDir() + "korv_stream_step.bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Stands until the end of the loop body, so the flush and the close both run under it.
        FailingStep failing(c.step, c.error);
        HostStream* s = host_stream_open(f, path.c_str());
        ASSERT_NE(s, nullptr);
        auto data = pattern(c.bytes);
        // The result is not checked: 10 bytes are merely buffered and succeed, while a full
        // buffer's failure may not be known yet.
        host_stream_write(s, data.data(), data.size());
        const std::string want = path + ": " + std::strerror(c.error);
        std::string failures;
        // In the flush case the 10 bytes are written without error and only the fflush after them
        // fails, which sets the error state without `write_failed`.
        EXPECT_EQ(host_stream_flush_all(&failures), 0);
        EXPECT_EQ(failures, want);
        // Both cases refuse here because the write looks at the error state, not at how it arose.
        EXPECT_EQ(host_stream_write(s, "more", 4), 0) << "refused after the failure";
        std::string failure;
        EXPECT_EQ(host_stream_close(s, &failure), 0);
        EXPECT_EQ(failure, want);
        std::fclose(f);
        std::remove(path.c_str());
    }
}

} // namespace
