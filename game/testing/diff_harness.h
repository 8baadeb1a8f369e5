#pragma once
// The differential harness: a translated routine against a reference 68000 program written from
// the routine's description, assembled at the routine's real addresses and run in the
// interpreter with the kit's instruction times. Both run on a fresh bench from the same set-up
// and must agree on every bus access (address, size, value, cycle), the registers, the
// condition codes, work RAM (and so the stack), VRAM, CRAM, VSRAM, the VDP registers, Z80 RAM
// and the stand-ins' calls.
//
//   DiffHarness h({{0x005B30, kArtDecoderSource, 0x005BC4}}, {register_system_routines});
//   EXPECT_TRUE(h.agrees(0x005B30, [](GuestBench& b) { ... }));
//
// In a piece's source, `at 0x5B58` marks an address the description names (a call's return
// address, a table, a branch target): the code before it must end exactly there, so each
// instruction's form has to fit the named addresses. A piece with an `end` ends exactly there.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/testing/guest_bench.h"

struct ReferencePiece {
    uint32_t at;        // where the piece begins
    std::string source; // GNU as syntax, registers as %d0; `at ADDRESS` lines as above
    uint32_t end = 0;   // the address of what follows the piece (0: not fixed)
};

class DiffHarness {
public:
    using Prepare = std::function<void(GuestBench&)>;

    // Assembles the pieces (with `prelude`, e.g. macros, before each); error() says what failed.
    DiffHarness(std::vector<ReferencePiece> pieces, std::vector<RegistrationFn> translated,
                std::string prelude = {});

    // True when the cross assembler is installed (tests skip otherwise).
    static bool available();
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Set-up run on both sides before each case's own (image tables, buffers, stand-ins).
    void common(Prepare prepare) { common_ = std::move(prepare); }
    // The most cycles either side may take per case.
    void set_budget(uint32_t cycles) { budget_ = cycles; }
    // Bytes of a reference piece that the reference does not run: reaching `from` it goes on at
    // `to` with no time and no access, as a translated routine goes over a span it pins.
    void skip(uint32_t from, uint32_t to) { skips_.emplace_back(from & 0xFFFFFF, to & 0xFFFFFF); }

    // Runs `routine` on both sides after the common set-up, the register seed (D0-D7 and A0-A6
    // recognisable, SR $2700) and `prepare`; success when they agree in everything.
    ::testing::AssertionResult agrees(uint32_t routine, const Prepare& prepare = nullptr) const;
    // The same for an interrupt routine, entered as the bench's call_interrupt enters it (A7 =
    // $FFFFFF00, no return address pushed); the reference ends with its RTE.
    ::testing::AssertionResult agrees_interrupt(uint32_t routine, const Prepare& prepare = nullptr) const;

    // The reference run's access log of the last case (for tests that look further).
    const std::vector<Access>& reference_log() const { return last_reference_log_; }

private:
    struct Outcome;
    void set_up(GuestBench& bench, bool translated, const Prepare& prepare) const;
    bool run_reference(GuestBench& bench, uint32_t routine, bool interrupt, std::string* failure) const;
    ::testing::AssertionResult compare(uint32_t routine, const Prepare& prepare, bool interrupt) const;
    bool inside_reference(uint32_t pc) const;

    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> code_;
    std::vector<RegistrationFn> translated_;
    Prepare common_;
    uint32_t budget_ = 60000000;
    std::vector<std::pair<uint32_t, uint32_t>> skips_;
    std::string error_;
    mutable std::vector<Access> last_reference_log_;
};
