#pragma once
// Double-buffered asynchronous writer in front of an open C file, for capture files that grow
// every frame. Open streams form one list that a process-exit handler flushes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint64_t HOST_STREAM_BUFFER = 0x40000; // 256 KiB

struct EngineWorker;

struct HostStream {
    FILE* file;
    EngineWorker* worker; // none: writes run at once
    HostStream* next;
    uint64_t capacity;
    uint64_t fill;
    uint64_t pending_length;
    uint32_t current;
    uint32_t last_ok;
    uint32_t error;
    uint32_t write_failed;
    uint32_t pending;
    uint8_t* buffers[2];
    uint8_t* pending_buffer;
    char* path;       // the file's name for messages (a copy; null when none was given)
    int last_errno;   // the reason of the last handed-off write that failed
    int error_number; // the reason of the error state
};

// `path` names the file in failure messages.
HostStream* host_stream_open(FILE* file, const char* path = nullptr);
int host_stream_write(HostStream* s, const void* data, size_t bytes);
int host_stream_swap(HostStream* s);
int host_stream_wait(HostStream* s);
// 1 when every open stream wrote and flushed; the failed ones as "<path>: <reason>", joined by
// ", ", in `failures`.
int host_stream_flush_all(std::string* failures = nullptr);
// Writes what is left, frees the stream; the file stays open for its owner. A failure as
// "<path>: <reason>" in `failure`.
int host_stream_close(HostStream* s, std::string* failure = nullptr);
// "<path>: <reason>" of a stream in the error state; "" without one.
std::string host_stream_failure(const HostStream* s);
void host_stream_job(void* stream);
void host_stream_atexit_flush();
