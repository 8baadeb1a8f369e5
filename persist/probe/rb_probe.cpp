/*
 * Checks at run time that restoring a machine snapshot and replaying the same inputs leads to the
 * same state as the live run. rb_probe_before_tick runs ahead of a host tick and
 * rb_probe_after_tick behind it; they share the tick count and the position within a pass. A pass
 * takes a snapshot, records the input and digest of `depth` live ticks, then restores and replays
 * them through the run_tick hook, comparing digests step by step. The rewind test and rb_selftest
 * are timed by the same tick count. Findings go to stderr, and pass results into the counters.
 */
#include "persist/probe/rb_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "persist/snapshot/rb_state.h"
#include "persist/snapshot/sections.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/fiber/fiber.h"

RbProbeHooks rb_probe_hooks;

namespace {

// Entry k - 1 names digest slot k. Slot 0, compared as the digest of the whole state, has no name
// here.
const char* const SLOT_NAMES[12] = {"exec", "cpu", "sched", "ram", "vdp", "bus", "z80", "fm", "psg", "evq", "input", "game"};

constexpr size_t FM_SELFTEST_FLIP = 4 + 12 + 0x30; // register $30 of part 0

RbProbeConfig cfg;
uint32_t tick;
// 0 while no pass is recording, otherwise the 1-based step that the next rb_probe_after_tick
// records.
int position;
// Sized to rb_state_size(); only its first snapshot_size bytes are handed to the restore.
std::vector<uint8_t> snapshot;
size_t snapshot_size;
SnapshotDigest start_digest;
// One row per step of a pass, which is why rb_probe_arm holds depth to 64.
uint8_t step_inputs[64][20];
SnapshotDigest step_digests[64];
RbProbeCounters counters;
unsigned rewind_phase;
size_t size_min = SIZE_MAX, size_max;

struct Samples {
    const char* name;
    std::vector<double> v;
    // Samples past 8192 are dropped, so in a long run the percentiles describe its first samples.
    void add(double ms)
    {
        if (v.size() < 8192)
            v.push_back(ms);
    }
};
// The probe addresses these by fixed index (0 save, 1 load, 2 digest, 3 resim), so the order must
// stay.
Samples cost[4] = {{"save", {}}, {"load", {}}, {"digest", {}}, {"resim", {}}};

// Unset and empty both give the fallback. Text that is not a number gives 0 through atoi, which
// for a tick setting means tick 0, not off.
int env_int(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::string differing_slots(const SnapshotDigest& a, const SnapshotDigest& b)
{
    std::string out;
    for (int k = 1; k <= 12; ++k)
        if (a.v[k] != b.v[k])
            out += (out.empty() ? "" : ",") + std::string(SLOT_NAMES[k - 1]);
    return out;
}

// Digest slots of a section's identifier: "machine" has three.
bool slot_of_section(uint32_t id, int k)
{
    if (id == 4)
        return k == 5 || k == 6 || k == 7;
    // Id 3 gives slot 4, "ram" in SLOT_NAMES. It is the section's id that counts here, not its row
    // in the section table.
    return k == static_cast<int>(id) + 1;
}

// Native words on the game fiber's stack that look like heap addresses: a snapshot restored in
// place would bring them back stale.
void stack_scan(uint32_t pass)
{
    const Fiber* f = sched.game_fiber;
    if (!f || !f->stack_begin)
        return;
    const auto* begin = static_cast<const uint64_t*>(f->stack_begin);
    const auto* end = static_cast<const uint64_t*>(f->stack_end);
    const auto* p = begin;
    // The native stack grows down, so zeros at the low end are taken as never used and stay out of
    // the word count.
    while (p < end && *p == 0)
        ++p;
    // Only the address matters: it marks roughly where the heap lies and is never dereferenced.
    void* probe = std::malloc(64);
    const uint64_t heap = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    size_t words = 0, refs = 0;
    for (; p < end; ++p, ++words) {
        const uint64_t w = *p;
        const bool in_stack = w >= reinterpret_cast<uintptr_t>(begin) && w < reinterpret_cast<uintptr_t>(end);
        const uint64_t dist = w > heap ? w - heap : heap - w;
        // A guess by value: outside this stack, above 0x10000 and less than 1 GiB from the marker.
        // A plain number in that range counts too.
        if (!in_stack && w > 0x10000 && dist < (1ull << 30)) {
            if (refs < 16)
                std::fprintf(stderr, "rb_probe:   stack+%#zx -> %#llx (heap?)\n",
                             static_cast<size_t>(reinterpret_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(begin)),
                             static_cast<unsigned long long>(w));
            ++refs;
        }
    }
    std::fprintf(stderr, "rb_probe: stackscan pass=%u words=%zu heap_refs=%zu\n", pass, words, refs);
}

} // namespace

double probe_now_ms()
{
    // The monotonic clock does not jump when the system time is set. 2 s and 500,000 ns give
    // 2000.5.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int rb_selftest()
{
    std::vector<uint8_t> a(rb_state_size()), b;
    const size_t n = a.empty() ? 0 : rb_state_checkpoint(a.data(), a.size());
    if (n == 0) {
        std::fprintf(stderr, "[rb_selftest] FAIL: could not snapshot\n");
        return 1;
    }
    a.resize(n);
    size_t off[RB_SECTION_COUNT], len[RB_SECTION_COUNT];
    // A 16-byte header comes first, then for each section a u32 length and its bytes. If the first
    // length is 100, off[0] is 20 and the next length sits at 120.
    size_t pos = 16;
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i) {
        uint32_t l;
        std::memcpy(&l, a.data() + pos, 4);
        off[i] = pos + 4;
        len[i] = l;
        pos += 4 + l;
    }
    int failures = 0;
    SnapshotDigest d0{}, d1{};
    rb_state_digest(d0);
    // One byte short must be refused before live state is touched; equal digests on both sides
    // show that it was.
    const bool rejected = rb_state_restore(a.data(), a.size() - 1) == 0;
    rb_state_digest(d1);
    const bool unchanged = std::memcmp(&d0, &d1, sizeof d0) == 0;
    std::fprintf(stderr, "[rb_selftest] truncated framing rejected=%d unchanged=%d %s\n", rejected, unchanged,
                 rejected && unchanged ? "OK" : "FAIL");
    failures += !(rejected && unchanged);

    const SnapshotSection* rows = rb_state_sections();
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i) {
        const std::string name = rows[i].name;
        // SIZE_MAX means no byte may be damaged. It fails the bounds check below, so the section
        // is skipped and not counted as a failure.
        size_t flip = SIZE_MAX;
        if (name == "exec")
            flip = SIZE_MAX;
        else if (name == "machine")
            flip = 256;
        else if (name == "psg")
            flip = 0;
        else if (name == "fm")
            // u32 length, then our chip stream: a 12-byte checked header, then the registers.
            flip = len[i] > FM_SELFTEST_FLIP ? FM_SELFTEST_FLIP : SIZE_MAX;
        else if (name == "evq")
            flip = len[i] >= 9 ? 4 : SIZE_MAX;
        else
            flip = len[i] / 2;
        if (len[i] == 0 || flip >= len[i]) {
            std::fprintf(stderr, "[rb_selftest] %-8s len=%-7zu skipped (%s)\n", name.c_str(), len[i],
                         len[i] == 0 ? "empty" : "no mutable byte: host addresses or empty");
            continue;
        }
        // A fresh copy each time keeps the damage to one section; XOR with a nonzero value is sure
        // to alter the byte.
        b = a;
        b[off[i] + flip] ^= 0x5A;
        const bool load = rb_state_restore(b.data(), b.size()) == 1;
        SnapshotDigest d2{}, d3{};
        rb_state_digest(d2);
        bool changed = false, leaked = false;
        // The damage must show in a slot of its own section and in no other slot.
        for (int k = 1; k <= 12; ++k) {
            if (d2.v[k] == d0.v[k])
                continue;
            if (slot_of_section(rows[i].id, k))
                changed = true;
            else
                leaked = true;
        }
        // The comma expression takes d3 only once the restore has succeeded. Putting the undamaged
        // snapshot back also gives the next section the state that d0 describes.
        const bool restored = rb_state_restore(a.data(), a.size()) == 1 && (rb_state_digest(d3), true) &&
                              std::memcmp(&d3, &d0, sizeof d0) == 0;
        const bool ok = load && changed && !leaked && restored && d2.v[0] != d0.v[0];
        std::fprintf(stderr, "[rb_selftest] %-8s len=%-7zu flip@%-6zu load=%d changed=%d leaked=%d restored=%d %s\n",
                     name.c_str(), len[i], flip, load, changed, leaked, restored, ok ? "OK" : "FAIL");
        failures += !ok;
    }
    std::fprintf(stderr, "[rb_selftest] %s (%d failure(s))\n", failures ? "FAIL" : "PASS", failures);
    return failures;
}

int rb_probe_arm()
{
    // -1 means the environment is still unread. Setting 0 first makes later calls answer from cfg,
    // even if the variables have changed.
    if (cfg.period == -1) {
        cfg.period = 0;
        cfg.rewind_test_tick = env_int("GENESIS_RB_REWIND_TEST", -1);
        cfg.statics = env_int("GENESIS_RB_PROBE_STATICS", 0);
        cfg.stackscan = env_int("GENESIS_RB_PROBE_STACKSCAN", 0) != 0;
        cfg.selftest_tick = env_int("GENESIS_RB_SELFTEST", -1);
        const char* probe = std::getenv("GENESIS_RB_PROBE");
        if (probe && *probe) {
            cfg.period = std::atoi(probe);
            if (cfg.period <= 0) {
                cfg.period = 0;
            } else {
                const char* colon = std::strchr(probe, ':');
                if (colon && colon[1])
                    cfg.depth = std::clamp(std::atoi(colon + 1), 1, 64);
                // Depth stays below the period so that a pass ends before the next is due: "5"
                // alone turns the default 8 into 4. Period 1 still gets depth 1.
                if (cfg.depth >= cfg.period)
                    cfg.depth = std::max(cfg.period - 1, 1);
                std::fprintf(stderr, "rb_probe: armed period=%d depth=%d statics=%d stackscan=%d\n", cfg.period,
                             cfg.depth, cfg.statics, cfg.stackscan);
            }
        }
    }
    return cfg.period > 0 || cfg.selftest_tick >= 0;
}

const RbProbeConfig& rb_probe_config() { return cfg; }

void rb_probe_before_tick()
{
    // Waits for position 0, since a menu restore inside a pass would spoil its recording. Phases
    // fall due 0, 1600 and 3200 ticks after the configured tick, and `tick` itself is not rewound.
    if (cfg.rewind_test_tick >= 0 && rewind_phase < 3 && position == 0 &&
        tick >= static_cast<uint32_t>(cfg.rewind_test_tick) + rewind_phase * 1600 && rb_probe_hooks.rewind_menu_open) {
        const uint32_t before = tick_input_record.tick_counter;
        // Once this hook is set, the move, selection and confirm hooks are called unchecked, so
        // they must be installed together.
        if (!rb_probe_hooks.rewind_menu_open()) {
            std::fprintf(stderr, "rb_probe: rewind test open FAIL\n");
            std::abort();
        }
        rb_probe_hooks.state_menu_move(rewind_phase == 0 ? -240 : rewind_phase == 1 ? -30 : 0);
        const int selected = rb_probe_hooks.state_menu_selection();
        if (!rb_probe_hooks.state_menu_confirm()) {
            std::fprintf(stderr, "rb_probe: rewind test restore FAIL\n");
            std::abort();
        }
        if (rb_probe_hooks.audio_reset)
            rb_probe_hooks.audio_reset();
        std::fprintf(stderr, "rb_probe: rewind test phase=%u selected=%d before=%u after=%u OK\n", rewind_phase,
                     selected + 1, before, tick_input_record.tick_counter);
        rewind_phase += 1;
    }
    if (cfg.selftest_tick >= 0 && tick == static_cast<uint32_t>(cfg.selftest_tick)) {
        std::fprintf(stderr, "rb_probe: selftest at tick %u\n", tick);
        rb_selftest();
    }
    // This comes after the rewind and the self-test, so the snapshot holds the state they leave.
    // Period 4 snapshots ahead of ticks 4, 8 and 12; tick 0 is left out.
    if (cfg.period >= 1 && position == 0 && tick != 0 && tick % static_cast<uint32_t>(cfg.period) == 0) {
        try {
            snapshot.resize(rb_state_size());
        } catch (...) {
            // A failed allocation costs only this pass: position stays 0 and the next multiple of
            // the period tries again.
            return;
        }
        const double t0 = probe_now_ms();
        snapshot_size = rb_state_checkpoint(snapshot.data(), snapshot.size());
        cost[0].add(probe_now_ms() - t0);
        if (snapshot_size == 0) {
            std::fprintf(stderr, "rb_probe: save failed at tick %u\n", tick);
            return;
        }
        size_min = std::min(size_min, snapshot_size);
        size_max = std::max(size_max, snapshot_size);
        const double t1 = probe_now_ms();
        rb_state_digest(start_digest);
        cost[2].add(probe_now_ms() - t1);
        position = 1;
    }
}

void rb_probe_after_tick()
{
    // Counts even with the probe off, because the self-test and the rewind test go by it. Replayed
    // ticks are not counted.
    tick += 1;
    if (cfg.period < 1 || position == 0)
        return;
    const int k = position;
    std::memcpy(step_inputs[k - 1], tick_input_record.last_frame, 20);
    rb_state_digest(step_digests[k - 1]);
    position = k + 1;
    if (k != cfg.depth)
        return;
    counters.passes += 1;
    // With depth 2 and a snapshot ahead of tick 4, tick is 6 here, so the pass is reported as tick
    // 4.
    const uint32_t pass_tick = tick - static_cast<uint32_t>(cfg.depth);
    position = 0;
    const double t0 = probe_now_ms();
    const bool restored = rb_state_restore(snapshot.data(), snapshot_size) == 1;
    cost[1].add(probe_now_ms() - t0);
    if (!restored) {
        std::fprintf(stderr, "rb_probe: DIVERGE pass=%u tick=%u restore failed\n", counters.passes, pass_tick);
        // A failed restore counts as a divergence, and nothing is replayed.
        counters.divergences += 1;
        return;
    }
    if (cfg.stackscan)
        stack_scan(counters.passes);
    SnapshotDigest now{};
    rb_state_digest(now);
    // A difference here comes from the restore alone, before any replay. It has its own counter
    // and the replay still runs.
    if (now.v[0] != start_digest.v[0]) {
        std::fprintf(stderr, "rb_probe: ASYMMETRIC pass=%u tick=%u restore digest differs in %s\n", counters.passes,
                     pass_tick, differing_slots(start_digest, now).c_str());
        counters.asymmetries += 1;
    }
    bool diverged = false;
    // All steps run even after a mismatch, so that the replay covers as many ticks as the live run
    // did; the game goes on from the replayed state. Only the first mismatch is printed.
    for (int i = 0; i < cfg.depth; ++i) {
        const double t1 = probe_now_ms();
        if (rb_probe_hooks.run_tick)
            rb_probe_hooks.run_tick(step_inputs[i]);
        cost[3].add(probe_now_ms() - t1);
        SnapshotDigest d{};
        rb_state_digest(d);
        if (!diverged && d.v[0] != step_digests[i].v[0]) {
            diverged = true;
            std::fprintf(stderr, "rb_probe: DIVERGE pass=%u tick=%u step=%d/%d parts=%s live=%016llx replay=%016llx\n",
                         counters.passes, pass_tick + static_cast<uint32_t>(i), i + 1, cfg.depth,
                         differing_slots(step_digests[i], d).c_str(),
                         static_cast<unsigned long long>(step_digests[i].v[0]), static_cast<unsigned long long>(d.v[0]));
        }
    }
    if (diverged)
        counters.divergences += 1;
    else
        std::fprintf(stderr, "rb_probe: pass=%u tick=%u depth=%d OK\n", counters.passes, pass_tick, cfg.depth);
}

void rb_probe_report()
{
    if (cfg.period <= 0)
        return;
    for (Samples& s : cost) {
        if (s.v.empty())
            continue;
        // Sorts a copy. With 200 samples p50 is v[100], p99 is v[198] and max is v[199].
        std::vector<double> v = s.v;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        std::fprintf(stderr, "rb_probe: cost %-6s n=%u p50=%.3fms p99=%.3fms max=%.3fms\n", s.name,
                     static_cast<unsigned>(n), v[n / 2], v[n * 99 / 100], v[n - 1]);
    }
    if (size_max)
        std::fprintf(stderr, "rb_probe: snapshot bytes min=%zu max=%zu\n", size_min, size_max);
    std::fprintf(stderr, "rb_probe: summary passes=%u divergences=%u asymmetric=%u period=%d depth=%d\n",
                 counters.passes, counters.divergences, counters.asymmetries, cfg.period, cfg.depth);
}

RbProbeCounters rb_probe_counters() { return counters; }

// The hooks stay installed. The snapshot and step buffers keep old bytes, but position 0 means a
// new pass refills them before they are read.
void rb_probe_reset()
{
    cfg = RbProbeConfig{};
    tick = 0;
    position = 0;
    counters = RbProbeCounters{};
    rewind_phase = 0;
    for (Samples& s : cost)
        s.v.clear();
    size_min = SIZE_MAX;
    size_max = 0;
}
