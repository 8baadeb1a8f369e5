#pragma once
// The system program's tests: a bench with the game's and the system program's routines, and
// the way a state stand-in leaves the main loop (which never returns by itself).
#include <gtest/gtest.h>

#include "game/sysprog/sysprog_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/title/title_routines.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace sysprog_test {

inline std::vector<RegistrationFn> routines()
{
    return {register_system_routines, register_title_routines, register_sysprog_routines};
}

// Called from a stand-in that a JSR reached: drops that JSR's return address and asks the two
// native levels above (the call and the calling routine) to return, as a jump out of the loop
// to the bench's caller would.
inline void leave_caller()
{
    m68k_regs.a[7] += 4;
    *return_request = 1;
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

} // namespace sysprog_test
