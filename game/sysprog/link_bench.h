#pragma once
// A bench for the system program over the link: the system program, the game's V-blank that
// hands over to it, the link driver and its tick, the link protocol with its code tables, and a
// device on a connected line, played in each tick where the driver's H-interrupt service (image
// code without a routine here) would carry the operations on. The other console is a second
// link context in the same RAM whose side of each V-blank (serial poll, word, step, pair) runs
// before the driver's tick; a serial-unit model joins the two serial units one byte each way
// per poll. A routine under test runs on the game fiber from the reset code, frame by frame.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "game/link/link_routines.h"
#include "game/link/link_test_support.h"
#include "game/reports/reports_routines.h"
#include "game/sysprog/sysprog_link_routines.h"
#include "game/sysprog/sysprog_test_support.h"
#include "port/hook/port_game_hook.h"
#include "port/restart/restart_point.h"
#include "runtime/bus/bus.h"
#include "runtime/dispatch/call_kit.h"

namespace sysprog_link_test {

inline constexpr uint32_t CONTEXT = 0xFFC600;
inline constexpr uint32_t PEER = 0xFFD800;
inline constexpr uint32_t LINK_FLAGS = 0xFF0050;

// The two serial units joined: what one side writes to its transmit register the other reads
// from its receive register at a later poll. `fault` may change a byte or lose it (false).
struct SerialLine : SerialUnitHook {
    std::deque<uint8_t> to_console, to_peer;
    bool peer_side = false;
    size_t sent_by_console = 0;
    std::function<bool(bool to_peer, size_t index, uint8_t& byte)> fault;

    uint8_t read(uint32_t address) override
    {
        std::deque<uint8_t>& in = peer_side ? to_peer : to_console;
        if (address == 0xA1001F)
            return in.empty() ? 0x00 : 0x02;
        if (address == 0xA1001D && !in.empty()) {
            uint8_t v = in.front();
            in.pop_front();
            return v;
        }
        return 0;
    }
    void write(uint32_t address, uint8_t value) override
    {
        if (address != 0xA1001B)
            return;
        if (!peer_side) {
            size_t index = sent_by_console++;
            if (fault && !fault(true, index, value))
                return;
        }
        (peer_side ? to_console : to_peer).push_back(value);
    }
};

// The other console's side of the exchanges: each V-blank its next value (once the protocol
// took the last), its step, and the pair it got.
struct Peer {
    bool open = false;
    uint8_t error = 0;
    bool up = true;
    std::function<uint16_t()> next_value = [] { return uint16_t{0}; };
    std::function<void(uint16_t own, uint16_t console)> on_pair = [](uint16_t, uint16_t) {};
    std::vector<uint32_t> pairs;
};

// The other console running a block transfer: the sync byte until it sees the console's, then
// its bytes (the sync byte again after them); the console's bytes after its sync collected.
struct PeerStream {
    std::vector<uint8_t> bytes;
    size_t next = 0;
    bool synced = false, console_synced = false;
    std::vector<uint8_t> received;

    void attach(Peer& p)
    {
        p.next_value = [this]() -> uint16_t {
            if (!synced || next >= bytes.size())
                return 0x2F;
            return bytes[next++];
        };
        p.on_pair = [this](uint16_t, uint16_t console) {
            if (console == 0x2F && !synced) {
                synced = true;
                return;
            }
            if (synced && !console_synced && console == 0x2F)
                return;
            if (synced) {
                console_synced = true;
                received.push_back(static_cast<uint8_t>(console));
            }
        };
    }
};

// A saved game as the game stores it: six areas of data, the signature at $2A00 and each area's
// byte sum (most significant byte first) from $2A40; 10,880 data bytes.
inline std::vector<uint8_t> saved_game(uint8_t seed)
{
    std::vector<uint8_t> d(10880, 0);
    for (uint32_t i = 0; i < 10752; ++i)
        d[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    for (uint32_t i = 0; i < 64; ++i)
        d[0x2A00 + i] = static_cast<uint8_t>(0x41 + i);
    const uint32_t area_at[7] = {0, 256, 4352, 9472, 9984, 10496, 10752};
    for (int a = 0; a < 6; ++a) {
        uint32_t sum = 0;
        for (uint32_t i = area_at[a]; i < area_at[a + 1]; ++i)
            sum += d[i];
        for (int k = 0; k < 4; ++k)
            d[0x2A40 + 4 * a + k] = static_cast<uint8_t>(sum >> (24 - 8 * k));
    }
    return d;
}

// A slot's data bytes (every other address from its base), and their writing.
inline std::vector<uint8_t> slot(uint32_t base)
{
    std::vector<uint8_t> v(10880);
    for (uint32_t i = 0; i < v.size(); ++i)
        v[i] = m68k_read8(base + 2 * i);
    return v;
}
inline void write_slot(uint32_t base, const std::vector<uint8_t>& v)
{
    for (uint32_t i = 0; i < v.size(); ++i)
        m68k_write8(base + 2 * i, v[i]);
}

// A call from inside a stand-in, as a JSR would make it.
inline void jsr(uint32_t target)
{
    korv_jsr_computed(0x000300, target, 0x000306, 20);
}

struct LinkBench {
    GuestBench bench;
    SerialLine line;
    Peer peer;
    std::vector<std::pair<uint16_t, uint16_t>> driver_calls; // function, D1
    int ticks = 0;
    int resets = 0;
    bool returned = false;
    M68kRegisterFile at_return{};
    // The device: operations 1 and 2 succeed at the next tick (the link then watched, and found
    // up by the driver's tick at its poll); a dial reports `dial_result` at the frame `dial_at`
    // ticks after the one in which it was handed over; 0 = never.
    int dial_at = 0;
    int dial_started = -1;
    uint16_t dial_result = 0xFFFF;
    std::function<void()> on_tick;

    // `routines`: the dispatch table's lists (the whole game's for a console that goes on into it).
    explicit LinkBench(std::vector<RegistrationFn> routines = {register_system_routines, register_title_routines,
                                                               register_sysprog_routines, register_link_routines,
                                                               register_reports_routines})
    {
        EXPECT_TRUE(bench.use(routines));
        link_test::write_tables(bench.rom());
        EXPECT_TRUE(bench.rom().be32(0x000004, 0x000224));
        EXPECT_TRUE(bench.rom().be8(0x0001C5, 0x30));
        port_reset();
        port_install();
        serial_unit_hook = &line;
        m68k_write16(0xC00004, 0x8174);
        m68k_write16(0xC00004, 0x8F02);
        bench.ram16(0xFF0040, 0xFFFF);
        bench.ram16(0xFFFF18, 1); // the device is ready
        // The H-blank routine in RAM as the driver's set-up leaves it (a JMP); its target, the
        // image's H-blank service, stands in and leaves nothing.
        bench.ram16(0xFFFF06, 0x4EF9);
        bench.ram32(0xFFFF08, 0x0FDEF6);
        bench.stand_in(0x0FAC90, nullptr);
        bench.stand_in(0x0FDEF6, nullptr);
        EXPECT_TRUE(bench.observe_calls(0x0FD80E, [this] { note_driver_call(); }));
        EXPECT_TRUE(bench.observe_calls(0x0FD82E, [this] { tick(); }));
    }
    ~LinkBench()
    {
        serial_unit_hook = nullptr;
        port_reset();
    }

    void note_driver_call()
    {
        driver_calls.push_back({static_cast<uint16_t>(m68k_regs.d[0]), static_cast<uint16_t>(m68k_regs.d[1])});
    }
    // The device's side of an operation handed over (busy $FFFF0C, number $FFFF2F): its result
    // in $FFFF0E, busy cleared, and for a link made the watch $FFFF34 on.
    void operation_ends(uint16_t result)
    {
        bench.ram16(0xFFFF0E, result);
        bench.ram16(0xFFFF0C, 0);
        if (result == 1)
            bench.ram8(0xFFFF34, 1);
    }
    int dials() const
    {
        int n = 0;
        for (auto& c : driver_calls)
            n += c.first == 3;
        return n;
    }

    // Once a V-blank, before the driver's tick and the link service: the device, then the other
    // console.
    void tick()
    {
        ticks += 1;
        if (bench.peek16(0xFFFF0C) == 1) {
            uint8_t op = bench.peek8(0xFFFF2F);
            if (op == 1 || op == 2)
                operation_ends(1);
            else if (op == 3 && dial_started < 0)
                dial_started = ticks - 1; // handed over in the frame before this one
        }
        if (dial_started >= 0 && dial_at > 0 && ticks - dial_started == dial_at) {
            operation_ends(dial_result);
            dial_started = -1;
        }
        if (on_tick)
            on_tick();
        if (!peer.open)
            return;
        M68kRegisterFile saved = m68k_regs;
        line.peer_side = true;
        m68k_regs.a[5] = PEER;
        jsr(0x0FFF0C);
        if (bench.peek16(PEER + 10) == 0xFFFF) {
            m68k_regs.d[0] = peer.next_value();
            jsr(0x0FF2F0);
        }
        jsr(0x0FF326);
        jsr(0x0FF306);
        if (m68k_regs.sr & SR_C)
            peer.error = static_cast<uint8_t>(m68k_regs.d[0]);
        else
            peer.up = m68k_regs.d[0] != 0;
        jsr(0x0FF2EA);
        if (m68k_regs.d[0] != 0xFFFFFFFF) {
            peer.pairs.push_back(m68k_regs.d[0]);
            peer.on_pair(static_cast<uint16_t>(m68k_regs.d[0] >> 16), static_cast<uint16_t>(m68k_regs.d[0]));
        }
        line.peer_side = false;
        m68k_regs = saved;
    }

    // The other console's protocol opened in `role`.
    void open_peer(uint16_t role)
    {
        M68kRegisterFile saved = m68k_regs;
        m68k_regs.a[5] = PEER;
        m68k_regs.d[0] = role;
        EXPECT_TRUE(bench.call(0x0FF25E));
        m68k_regs = saved;
        peer.open = true;
    }

    // `target` called on the game fiber from the reset code with the registers `setup` gives;
    // its return noted (registers kept in at_return), then the fiber parked.
    void start(uint32_t target, std::function<void()> setup = nullptr)
    {
        run([target, setup] {
            if (setup)
                setup();
            jsr(target);
        });
    }
    // `body` on the game fiber from the reset code (it calls the routines with jsr).
    void run(std::function<void()> body)
    {
        bench.stand_in(0x000224, [this, body] {
            resets += 1;
            m68k_regs.a[7] = 0xFFFFFF00;
            if (resets == 1) {
                m68k_regs.sr = 0x2000;
                body();
                at_return = m68k_regs;
                returned = true;
            }
            for (;;)
                korv_idle_poll_yield();
        });
        bench.start(0);
    }
    // The link connected as the calling side (the other console answering), then `body`.
    void run_connected(std::function<void()> body)
    {
        open_peer(1);
        run([body] {
            m68k_regs.d[0] = 0;
            m68k_regs.d[7] = 1800;
            jsr(0x0FAE66);
            body();
        });
    }
    // Frames until `done` holds (checked after each), at most `limit`; the frames run.
    int run_until(const std::function<bool()>& done, int limit, GuestBench::PadScript pads = nullptr)
    {
        int n = 0;
        while (n < limit && !done()) {
            bench.run_frames(1, pads);
            n += 1;
        }
        return n;
    }
};

// The frame's exchange standing in for the V-blank wait: the peer's next byte (the sync byte
// once they run out), or, while `incomplete` frames are left, an incomplete exchange that also
// latches an error when `latch` is set.
struct FrameExchange {
    std::deque<uint8_t> peer;
    int incomplete = 0;
    bool latch = false;
    void install(GuestBench& b)
    {
        b.stand_in(0x0FA73C, [this] {
            uint8_t f = m68k_read8(LINK_FLAGS);
            if (incomplete > 0) {
                incomplete -= 1;
                m68k_write8(LINK_FLAGS, static_cast<uint8_t>(f | 0x50));
                if (latch)
                    m68k_write8(0xFFC548, 1);
                return;
            }
            m68k_write8(LINK_FLAGS, static_cast<uint8_t>((f | 0x40) & ~0x10));
            uint8_t v = 0x2F;
            if (!peer.empty()) {
                v = peer.front();
                peer.pop_front();
            }
            m68k_write8(0xFFC553, v);
        });
    }
};

// A bench whose link context is open with the re-entry guard held, so that the protocol's step
// does nothing and the pair the test puts at +14 is the one delivered.
struct HeldLink : ::testing::Test {
    LinkBench lb;
    GuestBench& bench = lb.bench;
    void SetUp() override
    {
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.d[0] = 0;
        ASSERT_TRUE(bench.call(0x0FF25E));
        bench.ram8(CONTEXT + 2, 0x81);
    }
};

} // namespace sysprog_link_test
