// The protocol step: two consoles in one RAM (role 0 at $FFC600, role 1 at a second context),
// the test moving one byte each way per step between their serial rings; the handshake, the
// exchange of pairs, the end marks, errors on the line, silence, and a hostile peer.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/link/link_test_support.h"
#include "runtime/cpu/m68k.h"

using namespace link_test;

namespace {

constexpr uint32_t PEER = 0xFFD800;

// A ring's oldest byte taken, or a byte put, straight in RAM (the poll's part on the bench).
bool ring_pop(GuestBench& b, uint32_t ring, uint8_t* v)
{
    uint16_t cap = b.peek16(ring), rd = b.peek16(ring + 2), wr = b.peek16(ring + 4);
    if (rd & 0x8000)
        return false;
    *v = b.peek8(ring + 6 + rd);
    uint16_t next = static_cast<uint16_t>((rd + 1) % cap);
    wr &= 0x7FFF;
    b.ram16(ring + 4, wr);
    b.ram16(ring + 2, static_cast<uint16_t>(next == wr ? 0x8000 | next : next));
    return true;
}
bool ring_push(GuestBench& b, uint32_t ring, uint8_t v)
{
    uint16_t cap = b.peek16(ring), rd = b.peek16(ring + 2), wr = b.peek16(ring + 4);
    if (wr & 0x8000)
        return false;
    b.ram8(ring + 6 + wr, v);
    uint16_t next = static_cast<uint16_t>((wr + 1) % cap);
    rd &= 0x7FFF;
    b.ram16(ring + 2, rd);
    b.ram16(ring + 4, static_cast<uint16_t>(next == rd ? 0x8000 | next : next));
    return true;
}

struct Side {
    explicit Side(uint32_t c) : context(c) {}
    uint32_t context;
    std::vector<uint8_t> words; // the data bytes to send, then the end
    size_t next = 0;
    bool end_put = false;
    std::vector<uint32_t> pairs;
    std::vector<uint8_t> line; // every byte this side put on the line
    uint8_t error = 0;
    bool active = true;
};

struct Loopback {
    GuestBench bench;
    Side a{CONTEXT}, b{PEER};
    // Called for every byte on the line from a (to_b) or from b: return false to lose it.
    std::function<bool(bool to_b, size_t index, uint8_t& byte)> fault;
    // Called with the routine's address before each call the test makes.
    std::function<void(uint32_t)> before_call = [](uint32_t) {};
    int steps = 0;

    Loopback()
    {
        EXPECT_TRUE(use_link(bench));
        bench.set_call_budget(200000);
    }
    bool call(uint32_t address)
    {
        before_call(address);
        return bench.call(address);
    }
    void open(Side& s, uint16_t role)
    {
        m68k_regs.a[5] = s.context;
        m68k_regs.d[0] = role;
        EXPECT_TRUE(call(0x0FF25E));
    }
    // One system V-blank of one side: the word to send (the next one once the last has gone),
    // the step, the status and the pair.
    void step(Side& s)
    {
        m68k_regs.a[5] = s.context;
        if (bench.peek16(s.context + 10) == 0xFFFF && !s.end_put) {
            uint16_t w = 0xFFFE;
            if (s.next < s.words.size())
                w = s.words[s.next++];
            else
                s.end_put = true;
            m68k_regs.d[0] = w;
            EXPECT_TRUE(call(0x0FF2F0));
        }
        EXPECT_TRUE(call(0x0FF326)) << "step " << steps;
        EXPECT_TRUE(call(0x0FF306));
        if (m68k_regs.sr & SR_C) {
            s.error = static_cast<uint8_t>(m68k_regs.d[0]);
            s.active = false;
        } else if (m68k_regs.d[0] == 0) {
            s.active = false;
        }
        EXPECT_TRUE(call(0x0FF2EA));
        if (m68k_regs.d[0] != 0xFFFFFFFF)
            s.pairs.push_back(m68k_regs.d[0]);
    }
    void carry(Side& from, Side& to, bool to_b)
    {
        uint8_t v;
        if (!ring_pop(bench, from.context + 274, &v))
            return;
        size_t index = from.line.size();
        from.line.push_back(v);
        if (fault && !fault(to_b, index, v))
            return;
        ring_push(bench, to.context + 204, v);
    }
    void run(int limit)
    {
        for (steps = 0; steps < limit && (a.active || b.active); ++steps) {
            step(a);
            step(b);
            carry(a, b, true);
            carry(b, a, false);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
};

std::vector<uint8_t> pattern(int n, int seed)
{
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<uint8_t>(i * 37 + seed * 11 + (i >> 3)));
    return v;
}

// The data frames a side's block stream carries: its bytes ($FF doubled), the end mark, fill.
std::vector<uint8_t> frames(const std::vector<uint8_t>& words)
{
    std::vector<uint8_t> f;
    for (uint8_t w : words) {
        f.push_back(w);
        if (w == 0xFF)
            f.push_back(0xFF);
    }
    f.push_back(0xFF);
    f.push_back(0xFE);
    size_t p = (f.size() - 2) % 8;
    f.insert(f.end(), 25 - p, 0x00);
    return f;
}

// The block stream: what follows the single $FF that ends the side's handshake.
std::vector<uint8_t> block_stream(const std::vector<uint8_t>& line)
{
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == 0xFF)
            return std::vector<uint8_t>(line.begin() + static_cast<long>(i + 1), line.end());
    return {};
}

void expect_stream(const Side& s)
{
    std::vector<uint8_t> stream = block_stream(s.line), data;
    std::string why;
    ASSERT_TRUE(decode_line(stream, &data, &why)) << why;
    std::vector<uint8_t> want = frames(s.words);
    ASSERT_LE(data.size(), want.size());
    EXPECT_GE(data.size() + 8, want.size()) << "all but the last, partial block";
    EXPECT_TRUE(std::equal(data.begin(), data.end(), want.begin()));
    LineModel model;
    model.data(want);
    EXPECT_EQ(stream, model.line) << "the whole stream, partial block included";
}

TEST(Loopback, HandshakeFiveHundredPairsAndTheEnd)
{
    Loopback l;
    l.a.words = pattern(500, 0);
    l.b.words = pattern(500, 1);
    l.open(l.a, 0);
    l.open(l.b, 1);
    l.run(4000);
    EXPECT_EQ(l.a.error, 0);
    EXPECT_EQ(l.b.error, 0);
    EXPECT_FALSE(l.a.active);
    EXPECT_FALSE(l.b.active);
    ASSERT_EQ(l.a.pairs.size(), 500u);
    ASSERT_EQ(l.b.pairs.size(), 500u);
    for (size_t i = 0; i < 500; ++i) {
        EXPECT_EQ(l.a.pairs[i], uint32_t(l.a.words[i]) << 16 | l.b.words[i]) << i;
        EXPECT_EQ(l.b.pairs[i], uint32_t(l.b.words[i]) << 16 | l.a.words[i]) << i;
    }
    expect_stream(l.a);
    expect_stream(l.b);
    EXPECT_EQ(l.bench.peek16(CONTEXT + 180) + l.bench.peek16(PEER + 180), 0) << "nothing corrected";
}

struct Damage {
    const char* what;
    size_t block, pos;
    uint8_t flip; // 0: the byte is lost
    uint8_t error; // both sides' error bytes; 0 = none, 1 = any error
};

TEST(Loopback, DamageOnTheLine)
{
    const Damage cases[] = {
        {"one bit of d2 corrected", 3, 4, 0x10, 0},
        {"one bit of a code byte corrected", 5, 5, 0x02, 0},
        {"two bits of one pair", 4, 7, 0x21, 0x84},
        {"a bad check byte", 6, 8, 0x01, 0x85},
        {"a bad check byte in block 0 reports 127", 0, 1, 0x40, 0xFF},
        {"a lost byte", 2, 6, 0x00, 1},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        Loopback l;
        l.a.words = pattern(200, 2);
        l.b.words = pattern(200, 3);
        size_t start = 0;
        l.fault = [&](bool to_b, size_t index, uint8_t& byte) {
            if (!to_b)
                return true;
            if (start == 0 && byte == 0xFF)
                start = index + 1;
            if (start && index == start + d.block * 14 + d.pos) {
                if (d.flip == 0)
                    return false;
                byte ^= d.flip;
            }
            return true;
        };
        l.open(l.a, 0);
        l.open(l.b, 1);
        l.run(3000);
        EXPECT_FALSE(l.a.active);
        EXPECT_FALSE(l.b.active);
        if (d.error == 0) {
            EXPECT_EQ(l.a.error, 0);
            EXPECT_EQ(l.b.error, 0);
            EXPECT_EQ(l.b.pairs.size(), 200u);
            EXPECT_EQ(l.bench.peek16(PEER + 180), 1) << "one correction";
        } else if (d.error == 1) {
            EXPECT_NE(l.a.error, 0);
            EXPECT_NE(l.b.error, 0);
        } else {
            EXPECT_EQ(l.a.error, d.error);
            EXPECT_EQ(l.b.error, d.error);
        }
        if (d.block == 0 && d.pos == 1) {
            std::vector<uint8_t> want = {0xFF, 0x7F, 0x00};
            std::vector<uint8_t> stream = block_stream(l.b.line), data;
            const size_t data_at[8] = {0, 3, 4, 6, 7, 10, 11, 13};
            for (size_t i = 0; i < stream.size(); ++i)
                for (size_t p : data_at)
                    if (i % 14 == p)
                        data.push_back(stream[i]);
            EXPECT_EQ(l.bench.peek8(PEER + 164), 0x7F);
            EXPECT_NE(std::search(data.begin(), data.end(), want.begin(), want.end()), data.end())
                << "role 1's control code carries 127";
        }
    }
}

TEST(Loopback, SilenceEndsRoleZeroAndMovesRoleOneOn)
{
    Loopback l;
    l.open(l.a, 0);
    for (int n = 1; n <= 2401; ++n) {
        l.step(l.a);
        l.a.line.clear();
        uint8_t v;
        while (ring_pop(l.bench, CONTEXT + 274, &v)) {
        }
        if (n < 2401) {
            ASSERT_TRUE(l.a.active) << n;
        }
    }
    EXPECT_FALSE(l.a.active);
    EXPECT_EQ(l.a.error, 1);
    EXPECT_EQ(l.bench.peek16(CONTEXT + 4), 0);

    l.open(l.b, 1);
    for (int n = 1; n <= 7; ++n) {
        l.step(l.b);
        EXPECT_EQ(l.bench.peek16(PEER + 4), n < 7 ? 0x0104 : 0x0108) << n;
    }
    uint8_t v;
    EXPECT_TRUE(ring_pop(l.bench, PEER + 274, &v)) << "role 1 calls with a $00";
    EXPECT_EQ(v, 0x00);
}

// Random streams into one side: no write outside its context and the stack, every step within
// a bounded number of cycles, and the side ends or keeps running without a fault.
TEST(HostilePeer, RandomStreamsStayInsideTheContext)
{
    std::mt19937 rng(59);
    GuestBench bench;
    ASSERT_TRUE(use_link(bench));
    bench.set_call_budget(60000);
    const uint8_t likely[] = {0x00, 0x85, 0xFF, 0xFE, 0xFC, 0x7F, 0x80, 0x01};
    int outside = 0;
    for (int stream = 0; stream < 10000 && outside == 0; ++stream) {
        uint16_t role = static_cast<uint16_t>(stream & 1);
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.d[0] = role;
        ASSERT_TRUE(bench.call(0x0FF25E));
        // Half the streams skip the handshake into the exchange with a random block position.
        if (stream & 2) {
            bench.ram16(CONTEXT + 4, static_cast<uint16_t>(role << 8 | 0x18));
            bench.ram16(CONTEXT + 6, 60);
            bench.ram8(CONTEXT + 2, 0xF0);
            bench.ram8(CONTEXT + 161, static_cast<uint8_t>(4 * (rng() % 14)));
        }
        int steps = 20 + static_cast<int>(rng() % 60);
        for (int s = 0; s < steps; ++s) {
            int n = static_cast<int>(rng() % 5);
            for (int i = 0; i < n; ++i) {
                uint8_t v = rng() % 3 ? static_cast<uint8_t>(rng()) : likely[rng() % 8];
                ring_push(bench, CONTEXT + 204, v);
            }
            bench.ram16(CONTEXT + 10, static_cast<uint16_t>(rng() % 4 ? rng() & 0xFF : 0xFFFE + (rng() & 1)));
            m68k_regs.a[5] = CONTEXT;
            ASSERT_TRUE(bench.call(0x0FF326)) << "stream " << stream << " step " << s;
            for (const Access& a : bench.log().entries()) {
                if (!a.write())
                    continue;
                bool inside = a.address >= CONTEXT && a.address + a.size() <= CONTEXT + 344;
                bool stack = a.address >= 0xFFFE00 && a.address < 0xFFFF00;
                if (!inside && !stack && ++outside < 5)
                    ADD_FAILURE() << "stream " << stream << " step " << s << ": " << describe(a);
            }
            uint8_t v;
            if (rng() % 2) {
                ring_pop(bench, CONTEXT + 274, &v);
            }
        }
    }
    EXPECT_EQ(outside, 0);
}

} // namespace

namespace {

// Every protocol routine under one layout recorder while two consoles talk, on a clean line and
// on damaged ones, through silence and hostile streams: each instruction at the address its
// forms give, each span filled up to the next routine's entry.
TEST(ProtocolLayout, RoutinesTileUnderTheLoopbacks)
{
    kit::LayoutRecorder layout(0x0FF25E);
    auto restart = [&layout](uint32_t address) { layout.restart(address); };
    {
        Loopback l;
        l.before_call = restart;
        l.a.words = pattern(40, 4);
        l.a.words.push_back(0xFF);
        l.b.words = pattern(41, 5);
        l.open(l.a, 0);
        l.open(l.b, 1);
        l.run(1000);
        EXPECT_EQ(l.a.error + l.b.error, 0);
    }
    {
        // Role 1's end mark arrives while role 0 still sends: its flush is armed on receipt.
        Loopback l;
        l.before_call = restart;
        l.a.words = pattern(60, 8);
        l.b.words = pattern(6, 9);
        l.open(l.a, 0);
        l.open(l.b, 1);
        l.run(1000);
    }
    const Damage damage[] = {
        {"one bit corrected", 1, 4, 0x10, 0}, {"a code byte corrected", 1, 5, 0x02, 0},
        {"two bits", 2, 7, 0x21, 0},          {"a bad check byte", 2, 8, 0x01, 0},
        {"block 0's check", 0, 1, 0x40, 0},   {"a lost byte", 1, 6, 0x00, 0},
    };
    for (const Damage& d : damage) {
        Loopback l;
        l.before_call = restart;
        l.a.words = pattern(60, 6);
        l.b.words = pattern(60, 7);
        size_t start = 0;
        l.fault = [&](bool to_b, size_t index, uint8_t& byte) {
            if (!to_b)
                return true;
            if (start == 0 && byte == 0xFF)
                start = index + 1;
            if (start && index == start + d.block * 14 + d.pos) {
                if (d.flip == 0)
                    return false;
                byte ^= d.flip;
            }
            return true;
        };
        l.open(l.a, 0);
        l.open(l.b, 1);
        l.run(1500);
    }
    {
        Loopback l;
        l.before_call = restart;
        l.open(l.a, 0);
        l.open(l.b, 1);
        for (int n = 0; n < 2402; ++n) {
            l.step(l.a);
            if (n < 12)
                l.step(l.b);
            uint8_t v;
            while (ring_pop(l.bench, CONTEXT + 274, &v)) {
            }
            while (ring_pop(l.bench, PEER + 274, &v)) {
            }
        }
    }
    {
        // Role 0 offering its options into a full transmit ring.
        Loopback l;
        l.before_call = restart;
        l.open(l.a, 0);
        ring_push(l.bench, CONTEXT + 204, 0x00);
        l.step(l.a);
        while (ring_push(l.bench, CONTEXT + 274, 0x55)) {
        }
        l.step(l.a);
        EXPECT_EQ(l.a.error, 3);
    }
    {
        std::mt19937 rng(24);
        Loopback l;
        l.before_call = restart;
        const uint8_t likely[] = {0x00, 0x85, 0xFF, 0xFE, 0xFC, 0x7F, 0x80, 0x01};
        for (int stream = 0; stream < 400; ++stream) {
            Side s(CONTEXT);
            l.open(s, static_cast<uint16_t>(stream & 1));
            for (int k = 0; k < 60 && s.active; ++k) {
                for (int i = static_cast<int>(rng() % 5); i > 0; --i)
                    ring_push(l.bench, CONTEXT + 204, rng() % 3 ? static_cast<uint8_t>(rng()) : likely[rng() % 8]);
                l.step(s);
                uint8_t v;
                if (rng() % 2)
                    ring_pop(l.bench, CONTEXT + 274, &v);
            }
        }
    }
    {
        // The control codes' merge: before the own code is sent; after it, equal numbers, a
        // later and an earlier own number on both sides of the window of 64. Before them, an
        // idle send word.
        Loopback l;
        l.before_call = restart;
        l.open(l.a, 0);
        const uint8_t merges[][3] = {{0x00, 9, 9}, {0x20, 9, 9}, {0x20, 10, 5}, {0x20, 100, 5}, {0x20, 5, 10}, {0x20, 5, 100}};
        // An idle send word.
        l.bench.ram8(CONTEXT + 2, 0x20);
        l.bench.ram16(CONTEXT + 10, 0xFFFF);
        layout.restart(0x0FF934);
        ASSERT_TRUE(l.bench.call(0x0FF934));
        for (const auto& m : merges) {
            l.bench.ram8(CONTEXT + 167, m[0]);
            l.bench.ram8(CONTEXT + 164, m[1]);
            l.bench.ram8(CONTEXT + 165, m[2]);
            m68k_regs.a[5] = CONTEXT;
            layout.restart(0x0FF760);
            ASSERT_TRUE(l.bench.call(0x0FF760));
        }
    }
    const std::pair<uint32_t, uint32_t> spans[] = {
        {0x0FF25E, 0x0FF2E4}, {0x0FF306, 0x0FF326}, {0x0FF3F6, 0x0FF578}, {0x0FF5C8, 0x0FF6B4}, {0x0FF6F2, 0x0FF7FE},
        {0x0FF934, 0x0FFA3C}, {0x0FFA48, 0x0FFAE2}, {0x0FF326, 0x0FF360}, {0x0FF394, 0x0FF3C4}, {0x0FF578, 0x0FF5C8},
        {0x0FF6B4, 0x0FF6F2}, {0x0FF7FE, 0x0FF84E}, {0x0FF8D0, 0x0FF934}, {0x0FFA3C, 0x0FFA48},
        {0x0FF3C4, 0x0FF3F6}, {0x0FF370, 0x0FF394},
        // Role 0's dispatcher: every step is here; its forms end at $0FF36E, two bytes short of
        // its table (role 1's, the same forms, end at its table).
        {0x0FF360, 0x0FF36E},
    };
    EXPECT_EQ(layout.errors(), "") << "no fault anywhere (the recorder keeps only the first 32)";
    for (auto [from, to] : spans) {
        EXPECT_EQ(errors_within(layout, from, to), "") << std::hex << from << "-" << to;
        EXPECT_EQ(layout.tiles(from, to), "") << std::hex << from << "-" << to;
    }
}

} // namespace
