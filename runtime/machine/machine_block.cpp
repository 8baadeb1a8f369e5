#include "runtime/machine/machine_block.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"
#include "runtime/vdp/render.h"
#include "runtime/vdp/vdp.h"

namespace {
constexpr size_t BUS_AT = offsetof(MachineState, bus), Z80_AT = offsetof(MachineState, z80);
}

const size_t machine_pointer_offsets[MACHINE_POINTER_COUNT] = {
    offsetof(MachineState, dma_read16),        offsetof(MachineState, dma_user),
    offsetof(MachineState, cram_changed),      offsetof(MachineState, cram_user),
    BUS_AT + offsetof(BusState, vdp),          Z80_AT + offsetof(Z80State, read_byte_cb),
    Z80_AT + offsetof(Z80State, write_byte_cb), Z80_AT + offsetof(Z80State, port_in_cb),
    Z80_AT + offsetof(Z80State, port_out_cb),  Z80_AT + offsetof(Z80State, user)};

namespace {

static_assert(sizeof(MachineState) + MACHINE_TAIL_SIZE == MACHINE_SECTION_SIZE);

// The bytes of the live block with every host pointer zeroed, written to `out`
// (sizeof(MachineState) bytes, any alignment).
void copy_without_pointers_to(uint8_t* out)
{
    std::memcpy(out, &machine, sizeof(MachineState));
    for (size_t at : machine_pointer_offsets)
        std::memset(out + at, 0, sizeof(void*));
}

// Puts a loaded block in place: the battery RAM window comes from the image header, every host
// pointer is bound again and the line table is rebuilt from CRAM.
void install(const MachineState& loaded)
{
    std::memcpy(&machine, &loaded, sizeof machine);
    bus_setup_sram_window(machine.bus, rom_image, ROM_IMAGE_SIZE);
    bus_sram_written = true;
    machine_bind_pointers();
    for (unsigned i = 0; i < 64; ++i)
        machine.cram_changed(nullptr, i, machine.vdp.cram[i], 0);
}

void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t get_u32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

bool machine_block_valid(const MachineState& m)
{
    const VdpState& v = m.vdp;
    for (uint16_t c : v.cram)
        if (c & ~0x0EEE)
            return false;
    for (uint16_t s : v.vsram)
        if (s & ~0x03FF)
            return false;
    if (v.code > 0x3F || v.cmd_pending > 1 || v.fill_pending > 1 || v.dma_busy > 1 || v.vblank > 1 ||
        v.vint_pending > 1 || v.vcounter >= LINES_PER_FRAME)
        return false;
    const BusState& b = m.bus;
    if (b.z80_bank > 0x1FF || b.ym_timer_a > 0x3FF || b.z80_busreq > 1 || b.z80_reset_line > 1 || b.six_button[0] > 1 ||
        b.six_button[1] > 1)
        return false;
    const Z80State& z = m.z80;
    return z.im <= 2 && z.iff1 <= 1 && z.iff2 <= 1 && z.halted <= 1;
}

bool vdp_save_file(FILE* f)
{
    auto copy = std::make_unique<uint8_t[]>(sizeof(MachineState));
    copy_without_pointers_to(copy.get());
    uint64_t frame = machine_frame_counter;
    return std::fwrite(copy.get(), sizeof(MachineState), 1, f) == 1 && std::fwrite(&frame, 8, 1, f) == 1;
}

bool vdp_load_file(FILE* f)
{
    hd_job_drop();
    auto staged = std::make_unique<MachineState>();
    uint64_t frame = 0;
    if (std::fread(staged.get(), sizeof *staged, 1, f) != 1 || std::fread(&frame, 8, 1, f) != 1 ||
        !machine_block_valid(*staged))
        return false;
    install(*staged);
    machine_frame_counter = static_cast<uint32_t>(frame);
    return true;
}

size_t machine_snapshot_save(void* buffer, size_t capacity)
{
    if (!buffer)
        return MACHINE_SECTION_SIZE;
    if (capacity < MACHINE_SECTION_SIZE)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    copy_without_pointers_to(out);
    machine_snapshot_tail(out + sizeof(MachineState));
    return MACHINE_SECTION_SIZE;
}

void machine_snapshot_tail(uint8_t* tail)
{
    put_u32(tail + 0, machine_frame_counter);
    put_u32(tail + 4, 0);
    put_u32(tail + 8, sched_current_line);
    put_u32(tail + 12, vdp_dma_cost);
    put_u32(tail + 16, vdp_sprite_limit_override);
    put_u32(tail + 20, 0);
}

bool machine_snapshot_load(const void* buffer, size_t length)
{
    if (!buffer || length != MACHINE_SECTION_SIZE)
        return false;
    hd_job_drop();
    const auto* in = static_cast<const uint8_t*>(buffer);
    auto staged = std::make_unique<MachineState>();
    std::memcpy(staged.get(), in, sizeof *staged);
    if (!machine_block_valid(*staged))
        return false;
    install(*staged);
    const uint8_t* tail = in + sizeof(MachineState);
    machine_frame_counter = get_u32(tail + 0);
    sched_current_line = get_u32(tail + 8);
    vdp_dma_cost = get_u32(tail + 12);
    vdp_sprite_limit_override = get_u32(tail + 16) ? 1 : 0;
    return true;
}
