#pragma once
// Test support: the host pointers of the machine block, found from the structs' own layout.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/machine/machine_state.h"

struct MachinePointerField {
    const char* name;
    size_t at; // offset in MachineState
};

inline constexpr size_t MACHINE_BUS_FIELD = offsetof(MachineState, bus);
inline constexpr size_t MACHINE_Z80_FIELD = offsetof(MachineState, z80);
inline constexpr MachinePointerField machine_pointer_fields[] = {
    {"dma_read16", offsetof(MachineState, dma_read16)},
    {"dma_user", offsetof(MachineState, dma_user)},
    {"cram_changed", offsetof(MachineState, cram_changed)},
    {"cram_user", offsetof(MachineState, cram_user)},
    {"bus.vdp", MACHINE_BUS_FIELD + offsetof(BusState, vdp)},
    {"z80.read_byte_cb", MACHINE_Z80_FIELD + offsetof(Z80State, read_byte_cb)},
    {"z80.write_byte_cb", MACHINE_Z80_FIELD + offsetof(Z80State, write_byte_cb)},
    {"z80.port_in_cb", MACHINE_Z80_FIELD + offsetof(Z80State, port_in_cb)},
    {"z80.port_out_cb", MACHINE_Z80_FIELD + offsetof(Z80State, port_out_cb)},
    {"z80.user", MACHINE_Z80_FIELD + offsetof(Z80State, user)},
};

// Fills every host pointer of the live block with 0xA5 bytes, so that a byte of one that reaches
// a saved form shows, high half included (machine_bind_pointers puts them back).
inline void machine_fill_pointers()
{
    auto* live = reinterpret_cast<uint8_t*>(&machine);
    for (const MachinePointerField& p : machine_pointer_fields)
        std::memset(live + p.at, 0xA5, sizeof(void*));
}
