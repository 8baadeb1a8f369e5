#pragma once
// The guest test bench: a fresh machine per test, a chosen dispatch table, stand-ins at any
// 68000 address, calls by address, frames through the real scheduler with scripted pads, and
// read-back of RAM, VDP memories, Z80 RAM, PSG writes and the bus-access ring.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/testing/access_log.h"
#include "game/testing/exit_contract.h"
#include "game/testing/rom_builder.h"
#include "runtime/dispatch/dispatch.h"

using RegistrationFn = void (*)(DispatchTableBuilder&);

class GuestBench {
public:
    // A fresh machine: register file, work RAM, image, VDP, bus, counters and watchdogs
    // cleared, strict JSR stack checks on, an empty dispatch table, A7 = $FFFFFF00.
    GuestBench();
    ~GuestBench();
    GuestBench(const GuestBench&) = delete;
    GuestBench& operator=(const GuestBench&) = delete;

    // Builds the dispatch table from registration lists (stand-ins installed later stay on top).
    bool use(std::initializer_list<RegistrationFn> registrations);
    bool use(const std::vector<RegistrationFn>& registrations);

    RomBuilder& rom() { return rom_; }

    // ---- Stand-ins. The body runs as the routine at `address`, then an RTS is performed.
    void stand_in(uint32_t address, std::function<void()> body);
    // A stand-in that only counts its calls.
    void record_calls(uint32_t address);
    // Counts the calls of the routine registered at `address` and runs it (call after use()).
    // False when nothing is registered there.
    bool count_calls(uint32_t address);
    // Runs `before` at each call of the routine registered at `address`, then the routine itself
    // (call after use()); its calls are counted too. A second observer at the same address wraps
    // the first. False when nothing is registered there.
    bool observe_calls(uint32_t address, std::function<void()> before);
    // Runs the routine registered at `address` to its end, its tail jumps included, then
    // `after` (before its caller goes on); counted as count_calls does. False when nothing is
    // registered there.
    bool wrap(uint32_t address, std::function<void()> after);
    int calls(uint32_t address) const;
    // A stand-in for a place the code under test jumps to and does not come back from: notes
    // "continued at $XXXXXX" and ends the chain.
    void continuation(uint32_t address);
    const std::vector<std::string>& continued() const { return continued_; }

    // ---- Runs one routine by address through the dispatch contract (as a JSR from a
    // caller), outside a slice. True when A7 came back to the pushed slot or above it. Every
    // bus access of the call goes to log(). A routine that runs past the call budget is
    // stopped: the test fails with a message naming it, and call returns false.
    bool call(uint32_t address);
    // Runs an interrupt routine as the runtime does: A7 = $FFFFFF00, no return address
    // (logged and budgeted as call is). False when it ran away.
    bool call_interrupt(uint32_t address);
    // call, then the exit contract: only the listed registers changed, the condition codes as
    // stated, the system byte and the stack above A7 as they were.
    ::testing::AssertionResult call_keeping(uint32_t address, const ExitContract& contract);
    // The most cycles one call may charge (checked at least every charge past the fast-path
    // limit); 60 million (about eight seconds of the console) unless set.
    void set_call_budget(uint32_t cycles) { budget_ = cycles; }
    // Strict calls (off unless set): a call reaching an address where no routine is registered
    // fails the test with the address; the floor does not run it, and the chain ends at the
    // next charge checked (every charge once the cycle count is past the fast-path limit) or
    // at the call's end.
    void set_strict(bool on) { strict_ = on; }
    // Long calls (off unless set): a call resets the bus and instruction watchdogs after every
    // `cycles` it charges, as the game fiber's yields at the end of each slice would.
    void set_watchdog_period(uint32_t cycles) { watchdog_period_ = cycles; }
    // The accesses of the last call (or since log().begin()).
    AccessLog& log() { return log_; }
    const AccessLog& log() const { return log_; }

    // ---- Frames. `start` points the game fiber at `address` for its next slice (0: the
    // game entry). `run_frames` runs n frames of the real scheduler; pads(frame) gives the
    // pad words of players 1 and 2 for each frame.
    void start(uint32_t address);
    using PadScript = std::function<std::pair<uint16_t, uint16_t>(int frame)>;
    void run_frames(int n, PadScript pads = nullptr);
    int frames_run() const { return frames_; }
    // A V-blank stand-in at $00518C that only clears the wait flag $FF0120 and counts.
    void vblank_stand_in();
    int vblanks() const { return vblanks_; }

    // ---- Work RAM (68000 addresses $FF0000-$FFFFFF).
    void ram8(uint32_t address, uint8_t v);
    void ram16(uint32_t address, uint16_t v);
    void ram32(uint32_t address, uint32_t v);
    void ram_fill(uint32_t address, uint32_t count, uint8_t v);
    uint8_t peek8(uint32_t address) const;
    uint16_t peek16(uint32_t address) const;
    uint32_t peek32(uint32_t address) const;

    // ---- Observers.
    uint8_t vram(uint32_t address) const;
    uint16_t cram(unsigned index) const;
    uint16_t vsram(unsigned index) const;
    uint8_t vdp_reg(unsigned r) const;
    uint8_t z80_ram(uint32_t address) const; // Z80 address 0-$1FFF
    // PSG bytes written since the bench started (or since clear_psg).
    std::vector<uint8_t> psg_writes() const;
    // Stand-ins installed and their call counts, by address.
    std::vector<std::pair<uint32_t, int>> stand_in_calls() const;
    // Bus accesses since the bench started, and the last access of the ring.
    uint64_t bus_accesses() const;
    uint32_t last_access_address() const;

private:
    RomBuilder rom_;
    AccessLog log_;
    uint32_t budget_ = 60000000;
    bool strict_ = false;
    uint32_t watchdog_period_ = 0;
    std::vector<std::string> continued_;
    int frames_ = 0;
    int vblanks_ = 0;
};
