#pragma once
// Double-buffered asynchronous writer in front of an open C file, for capture files that grow
// every frame. Open streams form one list that a process-exit handler flushes.
#include <cstddef>
#include <cstdint>
#include <cstdio>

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
};

HostStream* host_stream_open(FILE* file);
int host_stream_write(HostStream* s, const void* data, size_t bytes);
int host_stream_swap(HostStream* s);
int host_stream_wait(HostStream* s);
int host_stream_flush_all();
// Writes what is left, frees the stream; the file stays open for its owner.
int host_stream_close(HostStream* s);
void host_stream_job(void* stream);
void host_stream_atexit_flush();
