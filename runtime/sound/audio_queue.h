#pragma once
// Time-stamped sound-chip register writes, from the bus to the mixer.
#include <cstdint>

struct AudioWrite {
    uint32_t time;   // master cycles from the start of the frame
    uint8_t port;    // 0-3 YM2612 ports, 4 PSG
    uint8_t value;
    uint8_t reserved[2];
};
static_assert(sizeof(AudioWrite) == 8);

constexpr uint32_t AUDIO_QUEUE_SIZE = 0x40000;
constexpr uint32_t AUDIO_QUEUE_MASK = AUDIO_QUEUE_SIZE - 1;
constexpr uint8_t AUDIO_PORT_PSG = 4;

struct AudioWriteQueue {
    AudioWrite entries[AUDIO_QUEUE_SIZE];
    uint64_t head;     // next slot to write
    uint64_t tail;     // next slot to read
    uint64_t overflow; // dropped writes
};
extern AudioWriteQueue audio_queue;

// Appends one write; `z80_pc` is the Z80 program counter for the write dump ($FFFF: 68000).
void audio_queue_push(uint32_t time, uint8_t port, uint8_t value, uint16_t z80_pc = 0xFFFF);
inline uint64_t audio_queue_count() { return (audio_queue.head - audio_queue.tail) & AUDIO_QUEUE_MASK; }
void audio_queue_clear();
// Empties the queue and its overflow count, closes the write dump and reads its variable again.
void audio_queue_restart_run();
