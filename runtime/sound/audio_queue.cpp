/*
 * Collects time-stamped sound-chip writes in a fixed ring and can log them to a text file. A push
 * goes to the dump first and then into the ring, so the dump also shows writes that a full ring
 * drops. Clearing empties just the ring; restarting also resets the counters and the dump state.
 */
#include "runtime/sound/audio_queue.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/held_folder.h"
#include "runtime/machine/machine_state.h"

AudioWriteQueue audio_queue;

namespace {

FILE* dump_file;
bool dump_checked;
unsigned overflow_reports;

void dump_write(uint32_t time, uint8_t port, uint8_t value, uint16_t z80_pc)
{
    if (!dump_checked) {
        // Set even when no file is opened, so the environment is read once per run and not on each
        // write.
        dump_checked = true;
        const char* path = std::getenv("GENESIS_AUDIO_WRITEDUMP");
        if (path && *path)
            dump_file = held_fopen(path, "w");
    }
    if (!dump_file)
        return;
    // The line is derived for the dump only; the scheduler's current line is not touched.
    const uint32_t line = time / MASTER_CYCLES_PER_LINE;
    const uint32_t frame = machine_frame_counter;
    if (port == AUDIO_PORT_PSG)
        std::fprintf(dump_file, "f=%" PRIu32 " sl=%" PRIu32 " PSG $%02X mc=%" PRIu32 " wf=%" PRIu32 " pcz=$%04X\n", frame,
                     line, value, time, frame, z80_pc);
    else
        std::fprintf(dump_file, "f=%" PRIu32 " sl=%" PRIu32 " FM  p%u $%02X mc=%" PRIu32 " wf=%" PRIu32 " pcz=$%04X\n",
                     frame, line, port, value, time, frame, z80_pc);
}

} // namespace

void audio_queue_push(uint32_t time, uint8_t port, uint8_t value, uint16_t z80_pc)
{
    dump_write(time, port, value, z80_pc);
    AudioWriteQueue& q = audio_queue;
    // One slot stays empty, since equal indices mean an empty ring; it holds 262143 writes. When
    // full, the new write is dropped and the queued ones stay.
    if (((q.head + 1) & AUDIO_QUEUE_MASK) == q.tail) {
        q.overflow += 1;
        // Limits the messages, while overflow goes on counting.
        if (overflow_reports < 9) {
            overflow_reports += 1;
            std::fprintf(stderr, "[audio-queue] OVERFLOW cap=%d head=%" PRIu64 " tail=%" PRIu64 "\n",
                         static_cast<int>(AUDIO_QUEUE_SIZE), q.head, q.tail);
        }
        return;
    }
    q.entries[q.head] = AudioWrite{time, port, value, {0, 0}};
    q.head = (q.head + 1) & AUDIO_QUEUE_MASK;
}

void audio_queue_clear()
{
    audio_queue.head = 0;
    audio_queue.tail = 0;
}

void audio_queue_restart_run()
{
    audio_queue_clear();
    audio_queue.overflow = 0;
    overflow_reports = 0;
    if (dump_file)
        std::fclose(dump_file);
    dump_file = nullptr;
    // Makes the next push look up the variable again; mode "w" then starts the file afresh.
    dump_checked = false;
}
