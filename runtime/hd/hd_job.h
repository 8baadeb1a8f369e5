#pragma once
// HD frame jobs: while the VDP renderer draws a frame it records each line as a line record,
// spans of up to 8 pixels pointing at interned 32-bit pattern rows, shadow/highlight operator
// bits and the line's ARGB table. A complete frame is published into one of three slots; the
// presenter holds the newest one while it draws it (host/hd/hd_gpu.h).
//
// Presenter side, between guest frames on the emulation thread:
//     if (HdJob* job = hd_job_acquire(frame_width, frame_height)) {
//         ... draw &job->body (hd_gpu_draw_frame), present ...
//         hd_job_release(job);
//     }
// The recording calls themselves are declared in runtime/vdp/hd_seam.h (the renderer's side).
#include <cstddef>
#include <cstdint>

#include "runtime/vdp/hd_seam.h"

constexpr unsigned HD_JOB_LINES = 480;
constexpr unsigned HD_JOB_LINE_WORDS = 20;
constexpr unsigned HD_JOB_SPANS = 280320;
constexpr unsigned HD_JOB_OPERATOR_WORDS = 64; // per line
constexpr unsigned HD_JOB_PATTERNS = 65536;
constexpr unsigned HD_JOB_PALETTES = 1024;
constexpr unsigned HD_JOB_LINE_SPANS = 584; // per layer and line
constexpr uint32_t HD_CLAIM_WRITING = 0xC0000000u;
constexpr uint32_t HD_CLAIM_MAX_READERS = 0x7FFFFFFEu;

// Line record words.
enum : unsigned {
    HD_LINE_WIDTH = 0,
    HD_LINE_LEFT_MARGIN = 1,
    HD_LINE_ACTIVE_WIDTH = 2,
    HD_LINE_BACKDROP = 3,
    HD_LINE_MARGIN_COLOUR = 4,
    HD_LINE_SHADOW_HIGHLIGHT = 5,
    HD_LINE_DIAGNOSTIC = 6,
    HD_LINE_B_HSCROLL = 7,
    HD_LINE_PLANE_MASK = 8,
    HD_LINE_PALETTE = 9,
    HD_LINE_A_FIRST = 10, // then count; plane B and sprites follow
    HD_LINE_OPERATORS = 16,
    HD_LINE_DISPLAY = 17,
};

// Span: x; pattern index; length | first << 8 | 0x10000 flip; palette base | 0x100 priority | mask << 16.
struct HdSpan {
    uint32_t x, pattern, shape, paint;
};

// The part of a slot handed to the GPU renderer (the upload format of its textures).
struct HdJobBody {
    uint64_t serial;
    uint32_t width;
    uint32_t height;
    uint32_t spans_used;
    uint32_t new_pattern_count;
    uint32_t new_palette_count;
    uint32_t valid;
    uint32_t committed_lines;
    uint32_t lines[HD_JOB_LINES][HD_JOB_LINE_WORDS];
    HdSpan spans[HD_JOB_SPANS];
    uint32_t operators[HD_JOB_LINES * HD_JOB_OPERATOR_WORDS];
    uint32_t patterns[HD_JOB_PATTERNS];          // pattern rows by pattern index
    uint32_t new_patterns[HD_JOB_PATTERNS];      // indices new to this job
    uint32_t palettes[HD_JOB_PALETTES][256];     // ARGB tables by palette index
    uint32_t new_palettes[HD_JOB_PALETTES];      // indices new to this job
    uint32_t reserved;
};

struct HdJob {
    uint32_t claim; // 0 free, HD_CLAIM_WRITING, else the number of presenters holding it
    uint32_t committed[HD_JOB_LINES];
    uint32_t palette_captured[HD_JOB_LINES];
    uint32_t palette_lines;
    HdJobBody body;
};
static_assert(offsetof(HdJob, body) == 0xF08 && sizeof(HdJob) == 6227248, "HdJob is the slot layout");
static_assert(offsetof(HdJob, body.lines) == 0xF2C && offsetof(HdJob, body.spans) == 0xA52C);
static_assert(offsetof(HdJob, body.operators) == 0x45152C && offsetof(HdJob, body.patterns) == 0x46F52C);
static_assert(offsetof(HdJob, body.palettes) == 0x4EF52C && offsetof(HdJob, body.new_palettes) == 0x5EF52C);

// Allocates the three slots (zeroed) and the interning tables once, and turns recording on when
// `gpu_wanted`. Returns false when memory is short (recording stays off).
bool hd_jobs_init(bool gpu_wanted);
// Frees everything; recording off.
void hd_jobs_shutdown();
// True when the slots exist and the GPU presentation is wanted.
bool hd_jobs_enabled();
// Slot `index` (0-2), or null before hd_jobs_init.
HdJob* hd_job_slot(unsigned index);
// The published slot (-1 = none).
int hd_job_ready_index();

// Abandons the open job: ready index -1, recording off, the open job's valid flag and claim word
// 0, no current job. Called by machine resets and state loads (also declared in machine_block.h).
void hd_job_drop();
// Publishes the current job when every line is committed and palette-captured.
void hd_job_finish_frame();

// Holds the newest published job whose frame is `width` x `height` (0 x 0: any size); null when
// there is none. Every non-null result must be handed back with hd_job_release.
HdJob* hd_job_acquire(unsigned width, unsigned height);
void hd_job_release(HdJob* job);

// Interning table: entries that persist across frames; an entry is reusable once no job of the
// current serial uses it.
struct HdInternTable;
HdInternTable* hd_intern_create(unsigned entries, unsigned slots, unsigned data_words);
void hd_intern_destroy(HdInternTable* table);
// Entry index of (key, data), inserting it when missing; -1 when every entry is in use by the job
// of `serial`. `is_new` = 1 when the entry was not yet used by that job.
int hd_intern(HdInternTable& table, uint64_t key, const uint32_t* data, uint64_t serial, int& is_new);
// Clears the slots and re-inserts every in-use entry.
void hd_intern_rebuild(HdInternTable& table);
unsigned hd_intern_deleted(const HdInternTable& table);

// CPU composition of a whole job into ARGB rows `stride` pixels apart; false for a job that is
// invalid, malformed or wider than `stride`.
bool hd_job_reference_compose(const HdJobBody& job, uint32_t* dst, unsigned stride);

// Writes an RGB PNG (stored deflate blocks) of ARGB pixels; 0, or -1 when the file cannot be
// written or memory is short.
int png_write_rgb(const char* path, const uint32_t* argb, unsigned width, unsigned height, unsigned stride);
