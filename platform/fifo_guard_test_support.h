#pragma once
// Test support: a FIFO that a test hands to code which must never wait on it. Should the code
// still be blocked on the FIFO after `patience`, the guard opens the FIFO itself (which ends a
// blocked open on either side), drains it for a moment and closes it, so the test ends and
// reports the wait instead of hanging.
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

class FifoGuard {
public:
    // Makes the FIFO at `path` (mode 0600); made() is false when that failed.
    explicit FifoGuard(std::string path, std::chrono::milliseconds patience = std::chrono::seconds(10))
        : path_(std::move(path))
    {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        if (made_)
            thread_ = std::thread([this, patience] { watch(patience); });
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;
    ~FifoGuard() { release(); }

    bool made() const { return made_; }
    // Ends the watch; true when the guard had to open the FIFO (the code waited on it).
    bool release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return fired_;
    }

private:
    void watch(std::chrono::milliseconds patience)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, patience, [this] { return done_; }))
            return;
        fired_ = true;
        lock.unlock();
        const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        char buf[4096];
        for (int i = 0; i < 200; ++i) {
            while (::read(fd, buf, sizeof buf) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
    }

    std::string path_;
    bool made_ = false;
    bool fired_ = false;
    bool done_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

// What a test puts at `path` where code must open only a regular file, by the kind's name: "FIFO"
// (guarded by `guard`, with this patience), "folder", "file" (made by `make_file`), any other name
// a symbolic link to `link_target`. False when the FIFO could not be made.
inline bool make_path_of_kind(const std::string& kind, const std::filesystem::path& path,
                              const std::function<void(const std::filesystem::path&)>& make_file,
                              const std::filesystem::path& link_target, std::unique_ptr<FifoGuard>& guard,
                              std::chrono::milliseconds patience)
{
    if (kind == "FIFO") {
        guard = std::make_unique<FifoGuard>(path.string(), patience);
        return guard->made();
    }
    if (kind == "folder")
        std::filesystem::create_directory(path);
    else if (kind == "file")
        make_file(path);
    else
        std::filesystem::create_symlink(link_target, path);
    return true;
}
