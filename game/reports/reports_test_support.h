#pragma once
// Shared pieces of the reports tests: the bench with this folder's routines (and the landed
// folders it calls), stand-ins that note their calls, scripted menu answers and battery RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/traced_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace reports_test {

using namespace reports_ram;

inline void flags_from_d0()
{
    uint16_t& sr = m68k_regs.sr;
    sr = static_cast<uint16_t>(sr & ~0x0F);
    if (m68k_regs.d[0] == 0)
        sr |= 0x04;
    if (m68k_regs.d[0] & 0x80000000u)
        sr |= 0x08;
}

// The battery save RAM window at $200001-$20FFFF, enabled.
inline void battery_ram_on()
{
    machine.bus.sram_present = 1;
    machine.bus.sram_enabled = 1;
    machine.bus.sram_start = 0x200000;
    machine.bus.sram_end = 0x20FFFF;
    machine.bus.sram_size = 0x10000;
}

inline uint32_t army_record(unsigned n) { return ARMY_RECORDS + ARMY_SIZE * n; }
inline uint32_t unit_record(unsigned n) { return UNIT_RECORDS + 24 * n; }

struct ReportsBench : TracedBench {
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_reports_routines}));
        battery_ram_on();
        m68k_write16(VDP_CONTROL, 0x8F02);
    }
    // Scripted results of a menu or button routine at `address`: D0 with its flags, A0 and A1.
    struct Answer {
        int32_t d0;
        uint32_t a0 = 0;
        uint32_t a1 = 0;
    };
    std::deque<Answer> answers;
    void answer_at(uint32_t address, std::string name)
    {
        note(address, std::move(name), [this] {
            Answer a = answers.empty() ? Answer{0} : answers.front();
            if (!answers.empty())
                answers.pop_front();
            m68k_regs.d[0] = static_cast<uint32_t>(a.d0);
            m68k_regs.a[0] = a.a0;
            m68k_regs.a[1] = a.a1;
            flags_from_d0();
        });
    }
    // The image's signature bytes: a pattern that no blank RAM holds.
    void signature()
    {
        ASSERT_TRUE(bench.rom().pattern(SIGNATURE, 64, [](uint32_t i) { return 0x41 + i; }));
    }
    void sign_slot(uint32_t slot)
    {
        for (uint32_t i = 0; i < 64; ++i)
            m68k_write8(slot + SLOT_SIGNATURE + 2 * i, static_cast<uint8_t>(0x41 + i));
    }
};

} // namespace reports_test
