/*
 * Checks the writer's results, buffers and completions against real files in a temporary folder,
 * both with a worker and without one. The fixture makes writers of four bytes whose completions
 * are recorded through the user value. A write function that waits at a gate holds a write in
 * flight for as long as a test needs, and one that writes to a full device makes it fail. The gate
 * and the call count are globals shared by the tests, so the fixture resets them before each one.
 */
#include "persist/writer/async_writer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "runtime/sound/engine_worker.h"

namespace {

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        // mkdtemp replaces the X's in this string in place, so it needs a writable buffer of its
        // own.
        std::string tmpl = (std::filesystem::temp_directory_path() / "korv-writer-XXXXXX").string();
        if (char* made = ::mkdtemp(tmpl.data()))
            path = made;
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

std::string contents(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A whole-file write that goes to a device that is always full.
bool write_to_full_device(const std::string&, const void* data, size_t size)
{
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (!f)
        return false;
    // Four bytes can fit in the stream's buffer, so fwrite may report success; the device's error
    // then shows at the flush.
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
    // The call stands before the && so that the file is closed even after an earlier failure.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// A write held at a gate until the test opens it; counts its calls.
std::mutex gate_mutex;
// Used with the mutex above, which also guards the gate flag and the count while a worker may be
// writing.
std::condition_variable gate_cv;
bool gate_open = true;
int write_calls = 0;

bool gated_write(const std::string& path, const void* data, size_t size)
{
    std::unique_lock lock(gate_mutex);
    ++write_calls;
    gate_cv.wait(lock, [] { return gate_open; });
    // Released before the disk write, so the gate can be set while the file is being replaced.
    lock.unlock();
    return file_replace_atomic(path, data, size);
}

void set_gate(bool open)
{
    std::lock_guard lock(gate_mutex);
    gate_open = open;
    gate_cv.notify_all();
}

struct Completions {
    std::vector<std::string> seen;
};

void record_completion(const std::string&, const uint8_t* written, uint64_t size, uintptr_t user)
{
    // The bytes carry no terminator, so the size bounds the copy; copying also keeps them after a
    // later write overwrites the buffer.
    reinterpret_cast<Completions*>(user)->seen.emplace_back(reinterpret_cast<const char*>(written), size);
}

struct AsyncWriter : ::testing::Test {
    Folder dir;
    Completions done;
    std::string target;
    void SetUp() override
    {
        target = (dir.path / "file.bin").string();
        set_gate(true);
        write_calls = 0;
    }
    AsyncFileWriter* make(AsyncWriteFn fn, bool worker)
    {
        // Size 4 takes the letters of "init" without the terminator. The writer keeps the address
        // of the completions record, so it must be destroyed before the fixture is.
        AsyncFileWriter* w = async_writer_create(target, 4, fn, record_completion, reinterpret_cast<uintptr_t>(&done), "init");
        // With creation marked as tried and no worker set, a submission runs the job directly on
        // the calling thread.
        if (w && !worker)
            w->worker_created = 1; // as on a one-processor machine
        return w;
    }
    static bool have_worker()
    {
        EngineWorker* probe = engine_worker_create();
        engine_worker_destroy(probe);
        return probe != nullptr;
    }
};

TEST_F(AsyncWriter, StartsFromTheInitialCopy)
{
    AsyncFileWriter* w = make(file_replace_atomic, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w->last_written), 4), "init");
    EXPECT_EQ(async_writer_submit(nullptr, "abcd"), -1);
    EXPECT_EQ(async_writer_submit(w, nullptr), -1);
    EXPECT_EQ(async_writer_destroy(w), 1);
    EXPECT_EQ(async_writer_destroy(nullptr), 1);
    // The initial data fill a buffer in memory only; without an accepted submission no file
    // appears.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(AsyncWriter, WithoutWorkerTheWriteIsDoneOnReturn)
{
    AsyncFileWriter* w = make(file_replace_atomic, false);
    ASSERT_EQ(async_writer_submit(w, "abcd"), 1);
    // The submission ran the job and collected it in the same call, so nothing is left pending.
    EXPECT_EQ(w->pending, 0u);
    EXPECT_EQ(done.seen, std::vector<std::string>{"abcd"});
    EXPECT_EQ(contents(target), "abcd");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w->last_written), 4), "abcd");
    EXPECT_EQ(async_writer_destroy(w), 1);
}

TEST_F(AsyncWriter, BusyWhileInFlightAndStagedDataUndisturbed)
{
    if (!have_worker())
        GTEST_SKIP() << "one processor: writes never run on a worker";
    AsyncFileWriter* w = make(gated_write, true);
    // Closed before the submission, so the worker cannot finish the write before the checks below.
    set_gate(false);
    char data[5] = "aaaa";
    ASSERT_EQ(async_writer_submit(w, data), 1);
    std::memcpy(data, "bbbb", 4); // the caller changes its copy while the write runs
    // Refused before anything is copied: staging still holds "aaaa", which is what reaches the
    // file and the completion.
    EXPECT_EQ(async_writer_submit(w, data), 0);
    // 1 here means that no write has failed, not that this one has finished; the pending mark
    // tells the difference.
    EXPECT_EQ(async_writer_collect(w), 1);
    EXPECT_EQ(w->pending, 1u);
    EXPECT_TRUE(done.seen.empty());
    // Must come before the wait, which would otherwise never end with the write held at the gate.
    set_gate(true);
    async_writer_wait(w);
    // Waiting alone leaves the result uncollected; the completion runs in this call.
    EXPECT_EQ(async_writer_collect(w), 1);
    EXPECT_EQ(done.seen, std::vector<std::string>{"aaaa"});
    EXPECT_EQ(contents(target), "aaaa");
    // The next submission takes the current data.
    ASSERT_EQ(async_writer_submit(w, data), 1);
    EXPECT_EQ(async_writer_destroy(w), 1); // destroy waits for and collects the write
    EXPECT_EQ(done.seen, (std::vector<std::string>{"aaaa", "bbbb"}));
    EXPECT_EQ(contents(target), "bbbb");
    // The refused submission never reached the write function: just "aaaa" and "bbbb" count.
    EXPECT_EQ(write_calls, 2);
}

TEST_F(AsyncWriter, FailureIsStickyUntilTheWriterIsReplaced)
{
    for (bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "worker" : "no worker");
        if (worker && !have_worker())
            continue;
        // Both passes share one fixture, so completions left by the first would spoil the second.
        done.seen.clear();
        AsyncFileWriter* w = make(write_to_full_device, worker);
        const int first = async_writer_submit(w, "abcd");
        if (worker) {
            EXPECT_EQ(first, 1); // the failure shows when the write is collected
            async_writer_wait(w);
            EXPECT_EQ(async_writer_collect(w), 0);
        } else {
            EXPECT_EQ(first, -1);
        }
        EXPECT_EQ(w->failed, 1u);
        EXPECT_EQ(w->error, ENOSPC) << "the reason is the writing thread's errno";
        // The earlier failure alone refuses this submission; the device is not tried again.
        EXPECT_EQ(async_writer_submit(w, "abcd"), -1);
        EXPECT_EQ(async_writer_collect(w), 0);
        EXPECT_TRUE(done.seen.empty());
        // A failed write leaves this buffer as it was, since staged data are copied over only on
        // success.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(w->last_written), 4), "init");
        EXPECT_EQ(async_writer_destroy(w), 0);

        // The failure mark belongs to the writer, so a new one for the same file starts without
        // it.
        w = make(file_replace_atomic, worker);
        EXPECT_EQ(async_writer_submit(w, "wxyz"), 1);
        EXPECT_EQ(async_writer_destroy(w), 1);
        EXPECT_EQ(done.seen, std::vector<std::string>{"wxyz"});
        EXPECT_EQ(contents(target), "wxyz");
    }
}

} // namespace
