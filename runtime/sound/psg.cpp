/*
 * Emulates a four-channel sound chip held in one global, psg, turning port writes and elapsed
 * clock cycles into raw and low-pass filtered samples. Register writes change only the state;
 * psg_clock then converts cycles to samples and fills the rings, through psg_skip_silent when the
 * output must be zero and through psg_run otherwise. psg_sample defines the exact step, and both
 * faster paths must leave the same samples and state, so a change to its counters, noise or filter
 * has to be repeated in them. Saving, loading and the digest work on the raw bytes of PsgState
 * plus the phase.
 */
#include "runtime/sound/psg.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "PsgState is stored raw, little-endian");

PsgChip psg;

// Four channels at 8191 sum to 32764, so the raw sum fits int16_t without clamping.
const int16_t psg_amplitude[16] = {8191, 6506, 5168, 4105, 3261, 2590, 2057, 1634,
                                   1298, 1031, 819,  650,  516,  410,  326,  0};

namespace {

constexpr uint64_t FNV_OFFSET = 0x14650fb0739d0383ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

// Takes the running hash as h, so psg_digest can chain separate byte ranges as if they were
// contiguous.
uint64_t fnv_bytes(uint64_t h, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= FNV_PRIME;
    }
    return h;
}

// psg_sample, psg_run and psg_skip_silent do not call this; a direct caller must have reset the
// chip first.
void ensure_initialised()
{
    if (!psg.initialised)
        psg_reset();
}

// Bits 0 and 3 are XORed into bit 15: 0x0008 becomes 0x8004, while in 0x0009 the two taps cancel
// and give 0x0004. psg_sample holds the same feedback inline.
uint16_t white_step(uint16_t x)
{
    const uint16_t fb = (x ^ (x >> 3)) & 1;
    return static_cast<uint16_t>((x >> 1) | (fb << 15));
}

// One step of the white-noise register as a GF(2) matrix: column i is the image of bit i.
// powers[k] is that step raised to 2^k.
struct LfsrPowers {
    std::array<std::array<uint16_t, 16>, 32> powers;
};

// Multiplies by XORing the columns of the set bits, which works because a step of a ^ b equals the
// XOR of the steps of a and b.
uint16_t apply(const std::array<uint16_t, 16>& m, uint16_t x)
{
    uint16_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (x & (1u << i))
            r ^= m[i];
    return r;
}

LfsrPowers build_powers()
{
    LfsrPowers p{};
    for (int i = 0; i < 16; ++i)
        p.powers[0][i] = white_step(static_cast<uint16_t>(1u << i));
    // Squaring: sending each column of the previous matrix through that same matrix doubles the
    // number of steps it stands for.
    for (int k = 1; k < 32; ++k)
        for (int i = 0; i < 16; ++i)
            p.powers[k][i] = apply(p.powers[k - 1], p.powers[k - 1][i]);
    return p;
}

// Closed-form advance of a down-counter that reloads to `reload` and toggles on expiry.
// Returns the number of toggles in n steps.
uint32_t skip_counter(int32_t& counter, int32_t reload, uint32_t n)
{
    // A counter of 0 or less expires on the very next step, just as 1 does. reload must be at
    // least 1, since it divides below.
    const int64_t c0 = counter <= 0 ? 1 : counter;
    if (static_cast<int64_t>(n) < c0) {
        counter = static_cast<int32_t>(counter - static_cast<int64_t>(n));
        return 0;
    }
    // Steps left after the first expiry. With counter 3, reload 5 and n 14, m is 11: expiries fall
    // on steps 3, 8 and 13, giving 3 toggles and a counter of 4.
    const int64_t m = static_cast<int64_t>(n) - c0;
    counter = static_cast<int32_t>(reload - m % reload);
    return static_cast<uint32_t>(m / reload + 1);
}

// The noise channel's counter, toggle and shift register n samples on, as n psg_sample calls
// leave them (noise_toggle 0 or 1).
void skip_noise(uint32_t n)
{
    PsgState& s = psg.state;
    // Must be read before the toggle is updated, because the starting phase decides which expiries
    // shift the register.
    const bool old_toggle_zero = s.noise_toggle == 0;
    const uint32_t f = skip_counter(s.noise_counter, psg_noise_period(), n);
    s.noise_toggle ^= f & 1;
    // Only a change from 0 to 1 shifts. Three expiries give two shifts when starting at 0, but one
    // when starting at 1.
    const uint32_t shifts = (f + (old_toggle_zero ? 1 : 0)) >> 1;
    if (shifts > 0) {
        if (s.noise_ctrl & 4) {
            s.lfsr = psg_lfsr_advance(s.lfsr, shifts);
        } else {
            // Without the white-noise bit the register just rotates, so 16 shifts restore it. The
            // & 15 turns the left shift into 0 when r is 0, leaving the value intact.
            const unsigned r = shifts % 16;
            s.lfsr = static_cast<uint16_t>((s.lfsr >> r) | (s.lfsr << ((16 - r) & 15)));
        }
        // Refreshed only after a shift: a control write reloads the register but leaves the old
        // output bit sounding until then.
        s.noise_output = s.lfsr & 1;
    }
}

} // namespace

void psg_reset()
{
    PsgState& s = psg.state;
    s = PsgState{};
    // A counter of 1 makes each tone channel toggle on the first sample after a reset.
    for (int i = 0; i < 3; ++i) {
        s.period[i] = 1;
        s.counter[i] = 1;
    }
    for (auto& a : s.attenuation)
        a = 15;
    s.noise_counter = 16;
    s.lfsr = 0x8000;
    psg.phase = 0;
    psg.write_index = 0;
    psg.read_index = 0;
    psg.initialised = true;
}

void psg_write(uint8_t v)
{
    ensure_initialised();
    PsgState& s = psg.state;
    if (v & 0x80) {
        s.latch = (v >> 4) & 7;
        const unsigned ch = (v >> 5) & 3;
        if (v & 0x10) {
            s.attenuation[ch] = v & 15;
        } else if (ch < 3) {
            // A latch byte replaces the low four period bits and a data byte the high six: 0x8E
            // then 0x01 gives 0x01E. The running counter is untouched, so a new period applies
            // from the next reload.
            s.period[ch] = static_cast<uint16_t>((s.period[ch] & 0x3F0) | (v & 15));
        } else {
            // Any control write restarts the noise sequence, even one that repeats the current
            // value.
            s.lfsr = 0x8000;
            s.noise_ctrl = v & 7;
        }
        return;
    }
    const unsigned ch = (s.latch >> 1) & 3;
    if (s.latch & 1) {
        s.attenuation[ch] = v & 15;
    } else if (ch < 3) {
        s.period[ch] = static_cast<uint16_t>((s.period[ch] & 15) | ((v & 0x3F) << 4));
    } else {
        s.lfsr = 0x8000;
        s.noise_ctrl = v & 7;
    }
}

int32_t psg_noise_period()
{
    switch (psg.state.noise_ctrl & 3) {
    case 0: return 16;
    case 1: return 32;
    case 2: return 64;
    default: return psg.state.period[2] ? psg.state.period[2] : 1;
    }
}

int16_t psg_sample(int16_t* raw_out)
{
    PsgState& s = psg.state;
    int32_t raw = 0;
    for (int i = 0; i < 3; ++i) {
        if (--s.counter[i] <= 0) {
            s.counter[i] = s.period[i] ? s.period[i] : 1;
            s.output[i] ^= 1;
        }
        const int32_t a = psg_amplitude[s.attenuation[i] & 15];
        raw += s.output[i] ? a : -a;
    }
    if (--s.noise_counter <= 0) {
        s.noise_counter = psg_noise_period();
        s.noise_toggle ^= 1;
        if (s.noise_toggle) {
            uint16_t fb = s.lfsr & 1;
            if (s.noise_ctrl & 4)
                fb ^= (s.lfsr >> 3) & 1;
            s.lfsr = static_cast<uint16_t>((s.lfsr >> 1) | (fb << 15));
            s.noise_output = s.lfsr & 1;
        }
    }
    const int32_t an = psg_amplitude[s.attenuation[3] & 15];
    raw += s.noise_output ? an : -an;

    // Division truncates toward zero, so with silent input the tail decays to exactly 0 from
    // either side, which psg_skip_silent needs before it can take over.
    const int64_t y = (static_cast<int64_t>(s.filter_y) * 60504 + static_cast<int64_t>(raw + s.filter_x) * 2517) / 65536;
    const int32_t filtered = static_cast<int32_t>(std::clamp<int64_t>(y, -32768, 32767));
    s.filter_y = filtered;
    s.filter_x = raw;
    if (raw_out)
        *raw_out = static_cast<int16_t>(raw);
    return static_cast<int16_t>(filtered);
}

// Alternates between a quiet stretch, where the raw sum is constant, and one psg_sample call for
// the sample in which something expires. Each pass therefore advances at least one sample.
void psg_run(int16_t* filtered, int16_t* raw, uint32_t n)
{
    PsgState& s = psg.state;
    uint32_t i = 0;
    while (i < n) {
        // Samples before the next one in which a counter runs out: none of them toggles, so
        // the raw sum stays and only the counters and the filter move. A silent noise channel
        // adds 0 whatever it outputs: its expiries do not end a run.
        const bool noise_silent = psg_amplitude[s.attenuation[3] & 15] == 0 && s.noise_toggle <= 1;
        // A counter of 5 allows 4 quiet samples and is left at 1, so the following psg_sample
        // handles the expiry.
        int64_t quiet = noise_silent ? INT64_MAX : s.noise_counter <= 1 ? 0 : s.noise_counter - 1;
        for (int c = 0; c < 3; ++c)
            quiet = std::min<int64_t>(quiet, s.counter[c] <= 1 ? 0 : s.counter[c] - 1);
        const auto run = static_cast<uint32_t>(std::min<int64_t>(quiet, n - i));
        if (run > 0) {
            int32_t r = 0;
            for (int c = 0; c < 3; ++c) {
                const int32_t a = psg_amplitude[s.attenuation[c] & 15];
                r += s.output[c] ? a : -a;
                s.counter[c] -= static_cast<int32_t>(run);
            }
            const int32_t an = psg_amplitude[s.attenuation[3] & 15];
            r += s.noise_output ? an : -an;
            // Silent noise may expire many times within the run, so its counter and register need
            // the closed form instead of a subtraction.
            if (noise_silent)
                skip_noise(run);
            else
                s.noise_counter -= static_cast<int32_t>(run);
            int32_t y = s.filter_y, x = s.filter_x;
            for (uint32_t k = 0; k < run; ++k) {
                const int64_t v = (static_cast<int64_t>(y) * 60504 + static_cast<int64_t>(r + x) * 2517) / 65536;
                const auto next = static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767));
                // With x == r the filter is a function of y alone: once it gives y back, the
                // rest of the run holds that value.
                if (next == y && x == r) {
                    std::fill_n(filtered + i + k, run - k, static_cast<int16_t>(y));
                    std::fill_n(raw + i + k, run - k, static_cast<int16_t>(r));
                    break;
                }
                y = next;
                x = r;
                filtered[i + k] = static_cast<int16_t>(y);
                raw[i + k] = static_cast<int16_t>(r);
            }
            s.filter_y = y;
            s.filter_x = x;
            i += run;
            // The run may have consumed the whole request; stepping once more would write past
            // both buffers.
            if (i == n)
                break;
        }
        filtered[i] = psg_sample(&raw[i]);
        ++i;
    }
}

bool psg_skip_silent(int16_t* out, uint32_t n)
{
    PsgState& s = psg.state;
    for (uint8_t a : s.attenuation)
        if (a != 15)
            return false;
    // Muted channels are not enough: the filter can still be ringing down, and those samples are
    // not zero. All checks come before the first change to the state.
    if (s.filter_y != 0 || s.filter_x != 0 || s.noise_toggle > 1 || s.noise_output > 1)
        return false;
    for (uint8_t o : s.output)
        if (o > 1)
            return false;

    for (int i = 0; i < 3; ++i) {
        const int32_t reload = s.period[i] ? s.period[i] : 1;
        s.output[i] ^= skip_counter(s.counter[i], reload, n) & 1;
    }
    skip_noise(n);
    if (out)
        std::fill_n(out, n, int16_t{0});
    return true;
}

// Short advances are stepped; longer ones apply one matrix per set bit of n, so n = 20 uses
// powers[2] and powers[4]. Zero maps to itself, which ends the loop early.
uint16_t psg_lfsr_advance(uint16_t x, uint32_t n)
{
    if (n < 16) {
        for (uint32_t i = 0; i < n; ++i)
            x = white_step(x);
        return x;
    }
    static const LfsrPowers table = build_powers();
    for (int k = 0; k < 32 && x; ++k)
        if (n & (1u << k))
            x = apply(table.powers[k], x);
    return x;
}

void psg_clock(uint32_t c)
{
    ensure_initialised();
    // 64 bits, because the carried phase plus a large c can exceed 32.
    const uint64_t total = static_cast<uint64_t>(psg.phase) + c;
    uint64_t n = total / PSG_MASTER_CYCLES_PER_SAMPLE;
    psg.phase = static_cast<uint32_t>(total % PSG_MASTER_CYCLES_PER_SAMPLE);
    // A chunk either uses up n or fills the rings, so the body runs at most once per call. Samples
    // that do not fit are dropped without advancing the chip, though the phase has already moved
    // on.
    while (n > 0 && psg.write_index < PSG_RING_SIZE) {
        const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(n, PSG_RING_SIZE - psg.write_index));
        const size_t w = psg.write_index;
        if (psg_skip_silent(&psg.filtered[w], chunk)) {
            std::fill_n(&psg.raw[w], chunk, int16_t{0});
        } else {
            psg_run(&psg.filtered[w], &psg.raw[w], chunk);
        }
        psg.write_index += chunk;
        n -= chunk;
    }
}

bool psg_state_valid(const PsgState& s, uint32_t phase)
{
    if (phase >= PSG_MASTER_CYCLES_PER_SAMPLE)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (s.period[i] > 0x3FF || s.output[i] > 1)
            return false;
        // 0 is accepted because it behaves as 1; a 10-bit period or a fixed noise rate never
        // reloads above 0x3FF.
        if (s.counter[i] < 0 || s.counter[i] > 0x400)
            return false;
    }
    for (uint8_t a : s.attenuation)
        if (a > 15)
            return false;
    if (s.noise_ctrl > 7 || s.latch > 7 || s.noise_toggle > 1 || s.noise_output > 1)
        return false;
    if (s.noise_counter < 0 || s.noise_counter > 0x400)
        return false;
    if (s.filter_y < -32768 || s.filter_y > 32767 || s.filter_x < -32768 || s.filter_x > 32767)
        return false;
    return true;
}

bool psg_save_file(FILE* f)
{
    ensure_initialised();
    if (std::fwrite(&psg.state, sizeof(PsgState), 1, f) != 1)
        return false;
    return std::fwrite(&psg.phase, sizeof(psg.phase), 1, f) == 1;
}

bool psg_load_file(FILE* f)
{
    // Needed before loading too: otherwise the next psg_write or psg_clock would reset the chip
    // and wipe the loaded state.
    ensure_initialised();
    // Both reads go into locals, so the live chip is replaced only once the whole record has
    // passed.
    PsgState s;
    uint32_t phase = 0;
    if (std::fread(&s, sizeof(PsgState), 1, f) != 1)
        return false;
    if (std::fread(&phase, sizeof(phase), 1, f) != 1)
        return false;
    if (!psg_state_valid(s, phase)) {
        std::fprintf(stderr, "[psg] saved PSG state out of range; refused\n");
        return false;
    }
    s.reserved0 = 0;
    std::memset(s.reserved1, 0, sizeof(s.reserved1));
    psg.state = s;
    psg.phase = phase;
    psg.write_index = 0;
    psg.read_index = 0;
    return true;
}

uint64_t psg_digest()
{
    ensure_initialised();
    const auto* b = reinterpret_cast<const uint8_t*>(&psg.state);
    uint64_t h = FNV_OFFSET;
    h = fnv_bytes(h, b + 0, 6);
    // Bytes 8 to 36 run from the counters through latch; 6-7 and 37-39 are the reserved gaps.
    // Moving a field means changing these ranges.
    h = fnv_bytes(h, b + 8, 29);
    h = fnv_bytes(h, b + 40, 8);
    const uint8_t ph[4] = {static_cast<uint8_t>(psg.phase), static_cast<uint8_t>(psg.phase >> 8),
                           static_cast<uint8_t>(psg.phase >> 16), static_cast<uint8_t>(psg.phase >> 24)};
    return fnv_bytes(h, ph, 4);
}
