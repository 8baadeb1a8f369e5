/*
 * Turns one frame's queued sound-chip writes into FM and PSG samples. audio_mix_frame copies the
 * queue into audio_mixer.list, sorts it, sends late entries back to the queue and passes the rest
 * to a canon half and a shadow half, run in turn or in parallel. Each half clocks its chip up to a
 * write before applying it, so the write affects only later samples. Handed-out samples are then
 * compared with the shadow and blended with their unfiltered copies. audio_chips_init must run
 * before the first frame, because blending divides by the lengths it sets.
 */
#include "runtime/sound/mixer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/held_folder.h"
#include "runtime/fm/ym2612.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"
#include "runtime/sound/engine_worker.h"
#include "runtime/sound/fm_shadow.h"

// Static storage starts this zeroed, so bypass is off and the toggles are unread. The two write
// lists alone take 6 MiB (2 x 262,144 x 12 bytes), too much for a stack.
AudioMixer audio_mixer;

namespace {

bool env_on(const char* name)
{
    // Only the first character counts: "1" and "no" switch a toggle on, "0" and "01" leave it off.
    const char* v = std::getenv(name);
    return v && v[0] && v[0] != '0';
}

bool is_fm_address(uint8_t port) { return port == 0 || port == 2; }

void read_toggles_once()
{
    AudioMixer& m = audio_mixer;
    if (m.toggles_read)
        return;
    m.toggles_read = true;
    m.no_spread = env_on("GENESIS_MIXER_NO_SPREAD");
    m.no_pairguard = env_on("GENESIS_MIXER_NO_PAIRGUARD");
    m.no_leftover = env_on("GENESIS_MIXER_NO_LEFTOVER");
    m.no_clamp = env_on("GENESIS_MIXER_NO_CLAMP");
    if (m.no_spread || m.no_pairguard || m.no_leftover || m.no_clamp)
        std::fprintf(stderr, "[MIXER-TOGGLE] no_spread=%d no_pairguard=%d no_leftover=%d no_clamp=%d\n",
                     m.no_spread ? 1 : 0, m.no_pairguard ? 1 : 0, m.no_leftover ? 1 : 0, m.no_clamp ? 1 : 0);
    const char* dump = std::getenv("GENESIS_AUDIO_APPLIEDDUMP");
    if (dump && dump[0])
        m.applied_dump = held_fopen(dump, "w");
}

void drain_queue()
{
    AudioMixer& m = audio_mixer;
    m.count = 0;
    // Stops at the list's capacity; writes beyond it stay queued for the next frame. The list
    // index is kept as the order field, so the dump can show the queue position after sorting.
    while (audio_queue.tail != audio_queue.head && m.count < AUDIO_FRAME_WRITES) {
        const AudioWrite& e = audio_queue.entries[audio_queue.tail & AUDIO_QUEUE_MASK];
        m.list[m.count] = MixWrite{e.time, e.port, e.value, {0, 0}, m.count};
        ++m.count;
        audio_queue.tail = (audio_queue.tail + 1) & AUDIO_QUEUE_MASK;
    }
}

// Puts the late writes (and an address write just before them) back into the queue for the next
// frame; returns the number of writes this frame applies.
uint32_t carry_over(uint32_t count)
{
    const MixWrite* list = audio_mixer.list;
    uint32_t keep = count;
    // The list must already be sorted, so the late writes form its tail. A write at exactly
    // 895,780 still belongs to this frame.
    while (keep > 0 && list[keep - 1].time > AUDIO_FRAME_SPAN)
        --keep;
    // An address left last has no data write in this frame, so it waits too. With nothing sorted
    // after it, it is carried again frame after frame.
    if (keep > 0 && is_fm_address(list[keep - 1].port))
        --keep;
    for (uint32_t i = keep; i < count; ++i) {
        const MixWrite& w = list[i];
        // Times are rebased to the next frame: 895,900 becomes 120, while a carried address at
        // 895,700 becomes 0 instead of wrapping below zero.
        const uint32_t t = w.time > AUDIO_FRAME_SPAN ? w.time - AUDIO_FRAME_SPAN : 0;
        // One slot stays unused so that a full ring differs from an empty one (head == tail). A
        // write that finds no room is dropped and counted.
        if (((audio_queue.head + 1) & AUDIO_QUEUE_MASK) == audio_queue.tail) {
            ++audio_queue.overflow;
            continue;
        }
        audio_queue.entries[audio_queue.head & AUDIO_QUEUE_MASK] = AudioWrite{t, w.port, w.value, {0, 0}};
        audio_queue.head = (audio_queue.head + 1) & AUDIO_QUEUE_MASK;
    }
    return keep;
}

void hand_out_fm(MixFrameJob& job)
{
    job.fm_handed = 0;
    if (!job.fm_out || job.fm_capacity == 0)
        return;
    const auto avail = static_cast<uint32_t>(fm.write_index - fm.read_index);
    const uint32_t n = std::min(job.fm_capacity, avail);
    for (uint32_t i = 0; i < n; ++i) {
        const FmFrame& f = fm.filtered[fm.read_index + i];
        job.fm_out[2 * i] = f.left;
        job.fm_out[2 * i + 1] = f.right;
        // The blend runs after the ring may have been rewound, so the unfiltered frame is kept
        // under the same index as its output frame.
        audio_mixer.fm_unfiltered[i] = fm.unfiltered[fm.read_index + i];
    }
    fm.read_index += n;
    // The indexes go back to 0 only once everything is taken. After a partial hand-out the
    // remaining frames keep their place and lead the next one.
    if (fm.read_index == fm.write_index)
        fm.read_index = fm.write_index = 0;
    job.fm_handed = n;
}

void hand_out_psg(MixFrameJob& job)
{
    job.psg_handed = 0;
    if (!job.psg_out || job.psg_capacity == 0)
        return;
    const auto avail = static_cast<uint32_t>(psg.write_index - psg.read_index);
    const uint32_t n = std::min(job.psg_capacity, avail);
    std::memcpy(job.psg_out, &psg.filtered[psg.read_index], 2 * static_cast<size_t>(n));
    std::memcpy(audio_mixer.psg_raw, &psg.raw[psg.read_index], 2 * static_cast<size_t>(n));
    psg.read_index += n;
    if (psg.read_index == psg.write_index)
        psg.read_index = psg.write_index = 0;
    job.psg_handed = n;
}

void write_applied_dump(const MixWrite* writes, uint32_t count)
{
    FILE* f = audio_mixer.applied_dump;
    if (!f)
        return;
    // Repeats the cursor rule of the replay loops, one cursor for each chip, so the logged cycle
    // is the one at which the write was applied.
    uint32_t psg_cursor = 0, fm_cursor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MixWrite& w = writes[i];
        if (w.port == AUDIO_PORT_PSG) {
            psg_cursor = std::max(w.time, psg_cursor);
            std::fprintf(f, "f=%" PRIu32 " APP PSG $%02X cyc=%" PRIu32 " pi=%" PRIu32 "\n", machine_frame_counter,
                         w.value, psg_cursor, w.order);
        } else if (w.port < 4) {
            fm_cursor = std::max(w.time, fm_cursor);
            std::fprintf(f, "f=%" PRIu32 " APP FM  p%u $%02X cyc=%" PRIu32 " pi=%" PRIu32 "\n", machine_frame_counter,
                         static_cast<unsigned>(w.port), w.value, fm_cursor, w.order);
        }
    }
    std::fflush(f);
}

// Moves the blend of handed-out samples one step per sample toward its target.
template <typename GetUnfiltered>
void blend(int16_t* out, uint32_t n, uint32_t channels, uint32_t& pos, uint32_t length, bool apply,
           GetUnfiltered unfiltered)
{
    // pos is the weight of the unfiltered sample out of length and must stay within 0..length,
    // since length - pos is unsigned. It survives between frames, so a fade can span several of
    // them.
    const uint32_t target = audio_mixer.bypass ? length : 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Without apply the samples stay untouched but pos still moves, so the fade keeps its
        // timing.
        if (apply) {
            for (uint32_t c = 0; c < channels; ++c) {
                int16_t& s = out[channels * i + c];
                const int64_t u = unfiltered(i, c);
                s = static_cast<int16_t>((u * pos + static_cast<int64_t>(s) * (length - pos)) / length);
            }
        }
        if (pos < target)
            ++pos;
        else if (pos > target)
            --pos;
    }
}

bool ranges_overlap(const void* a, size_t an, const void* b, size_t bn)
{
    // The ranges are half-open, so buffers that merely touch do not overlap.
    const auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + bn && pb < pa + an;
}

} // namespace

void audio_queue_sort(MixWrite* list, uint32_t count, bool pair_guard)
{
    if (pair_guard) {
        uint32_t data_time[2] = {0, 0};
        bool marked[2] = {false, false};
        // Walking backwards meets each data write before its address. An address at 500 followed
        // in the queue by data at 400 also becomes 400, and the stable sort then keeps the address
        // first.
        for (uint32_t i = count; i-- > 0;) {
            MixWrite& w = list[i];
            if (w.port >= 4)
                continue;
            const unsigned part = w.port >> 1;
            if (w.port & 1) {
                data_time[part] = w.time;
                marked[part] = true;
            } else if (marked[part]) {
                w.time = data_time[part];
                // Only the nearest address before a data write takes its time; earlier ones
                // without data of their own keep theirs.
                marked[part] = false;
            }
        }
    }
    if (count < 2)
        return;
    // Natural merge sort: merge neighbouring ascending runs, alternating buffers.
    MixWrite* src = list;
    // scratch holds AUDIO_FRAME_WRITES entries, which bounds count. It is shared, so two sorts
    // must not run at once.
    MixWrite* dst = audio_mixer.scratch;
    // Times 5 7 3 9 1 become 3 5 7 9 1 in the first pass and 1 3 5 7 9 in the second, which merges
    // everything into one run and ends the loop. Sorted input still takes one pass.
    for (;;) {
        uint32_t runs = 0;
        uint32_t i = 0;
        while (i < count) {
            uint32_t mid = i + 1;
            while (mid < count && src[mid - 1].time <= src[mid].time)
                ++mid;
            uint32_t end = mid;
            if (mid < count) {
                ++end;
                while (end < count && src[end - 1].time <= src[end].time)
                    ++end;
            }
            uint32_t a = i, b = mid, o = i;
            // Taking from b only when it is strictly earlier keeps equal times in queue order,
            // which the register pairs rely on.
            while (a < mid && b < end)
                dst[o++] = src[b].time < src[a].time ? src[b++] : src[a++];
            while (a < mid)
                dst[o++] = src[a++];
            while (b < end)
                dst[o++] = src[b++];
            ++runs;
            i = end;
        }
        std::swap(src, dst);
        if (runs <= 1)
            break;
    }
    // After an odd number of passes the result lies in scratch and has to be copied back.
    if (src != list)
        std::memcpy(list, src, sizeof(MixWrite) * count);
}

void audio_chips_init()
{
    AudioMixer& m = audio_mixer;
    fm_chip_reset();
    psg_reset();
    shadow_fm_arm();
    m.psg_blend_length = PSG_BLEND_LENGTH;
    // Gives the FM samples in 1/200 second, so the FM fade lasts about 5 ms.
    const uint32_t fm_len = Ym2612::kInputClock / Ym2612::kClocksPerSample / 200;
    m.fm_blend_length = fm_len ? fm_len : 1;
    m.bypass = m.bypass ? 1 : 0;
    m.samples_produced = 0;
    // Starting at the target avoids a fade at start-up: the first sample is already fully filtered
    // or fully unfiltered.
    m.fm_blend_pos = m.bypass ? m.fm_blend_length : 0;
    m.psg_blend_pos = m.bypass ? m.psg_blend_length : 0;
}

void fm_apply_writes(const MixWrite* writes, uint32_t count)
{
    Ym2612& chip = fm_chip();
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MixWrite& w = writes[i];
        if (w.port >= 4)
            continue;
        // The cursor never moves back, so a write stamped before it is applied at once.
        const uint32_t t = std::max(w.time, cursor);
        if (t > cursor)
            fm_clock(t - cursor);
        chip.write(w.port, w.value);
        cursor = t;
    }
    // With no_spread a late write can push the cursor past the span; this test then prevents an
    // unsigned underflow.
    if (cursor < AUDIO_FRAME_SPAN)
        fm_clock(AUDIO_FRAME_SPAN - cursor);
}

void audio_mix_canon_half(void* arg)
{
    auto& job = *static_cast<MixFrameJob*>(arg);
    fm_apply_writes(job.writes, job.count);
    hand_out_fm(job);
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < job.count; ++i) {
        const MixWrite& w = job.writes[i];
        if (w.port != AUDIO_PORT_PSG)
            continue;
        const uint32_t t = std::max(w.time, cursor);
        if (t > cursor)
            psg_clock(t - cursor);
        psg_write(w.value);
        cursor = t;
    }
    if (cursor < AUDIO_FRAME_SPAN)
        psg_clock(AUDIO_FRAME_SPAN - cursor);
    // A frame is 3,732 PSG samples of 240 cycles plus 100 cycles. Clearing the phase drops those
    // 100, so the sample count stays fixed; with no_leftover set they carry over.
    if (!audio_mixer.no_leftover)
        psg.phase = 0;
    hand_out_psg(job);
}

void audio_mix_shadow_half(void* arg)
{
    // This half only reads the job and drives the shadow chip, while the canon half fills in the
    // job's hand-out fields. That split lets both use one job at the same time.
    if (!fm_shadow.armed)
        return;
    const auto& job = *static_cast<const MixFrameJob*>(arg);
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < job.count; ++i) {
        const MixWrite& w = job.writes[i];
        if (w.port >= 4)
            continue;
        const uint32_t t = std::max(w.time, cursor);
        if (t > cursor)
            shadow_fm_clock(t - cursor);
        shadow_fm_write(w.port, w.value);
        cursor = t;
    }
    if (cursor < AUDIO_FRAME_SPAN)
        shadow_fm_clock(AUDIO_FRAME_SPAN - cursor);
}

void audio_mix_frame(int16_t* fm_out, uint32_t fm_capacity, uint32_t* fm_count, int16_t* psg_out,
                     uint32_t psg_capacity, uint32_t* psg_count)
{
    AudioMixer& m = audio_mixer;
    read_toggles_once();
    drain_queue();
    audio_queue_sort(m.list, m.count, !m.no_pairguard);
    m.applied = (m.no_spread || m.count == 0) ? m.count : carry_over(m.count);

    MixFrameJob job{m.list, m.applied, fm_out, fm_capacity, 0, psg_out, psg_capacity, 0};
    const bool overlap = fm_out && psg_out && fm_capacity && psg_capacity &&
                         ranges_overlap(fm_out, 4 * static_cast<size_t>(fm_capacity), psg_out,
                                        2 * static_cast<size_t>(psg_capacity));
    // Both halves must be finished before the code below, which reads the job's counts and the FM
    // output. Overlapping output buffers force the serial path.
    if (fm_shadow.armed && engine_pair_hook && !overlap) {
        engine_pair_hook(audio_mix_canon_half, &job, audio_mix_shadow_half, &job, engine_shadow_worker);
    } else {
        audio_mix_shadow_half(&job);
        audio_mix_canon_half(&job);
    }
    write_applied_dump(m.list, m.applied);

    // The comparison sees the FM output before the bypass blend changes it.
    if (job.fm_handed > 0)
        shadow_compare_frame(fm_out, job.fm_handed);
    else
        fm_shadow.count = 0;

    // With bypass off and the position back at 0 the output is purely filtered, so the blend is
    // skipped.
    if (job.fm_handed && (m.bypass || m.fm_blend_pos)) {
        const bool apply = !(fm_shadow.armed && fm_shadow.cmp.substituting);
        blend(fm_out, job.fm_handed, 2, m.fm_blend_pos, m.fm_blend_length, apply, [&](uint32_t i, uint32_t c) {
            return c == 0 ? m.fm_unfiltered[i].left : m.fm_unfiltered[i].right;
        });
    }
    if (job.psg_handed && (m.bypass || m.psg_blend_pos))
        blend(psg_out, job.psg_handed, 1, m.psg_blend_pos, m.psg_blend_length, true,
              [&](uint32_t i, uint32_t) { return m.psg_raw[i]; });

    // A flag rather than a count, cleared by audio_chips_init.
    if (job.fm_handed || job.psg_handed)
        m.samples_produced = 1;
    if (fm_count)
        *fm_count = job.fm_handed;
    if (psg_count)
        *psg_count = job.psg_handed;
}
