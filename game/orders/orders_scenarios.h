#pragma once
// Runs of the order routines along their paths, shared by the layout checks and the
// differential cases: each sets up a fresh bench (records, maps, image tables and stand-ins for
// the routines of other subsystems) and names the entry it calls.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/orders/orders_ram.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace orders_test {

using namespace orders_ram;

struct PathRun {
    std::string name;
    uint32_t entry;
    std::function<void(GuestBench&)> prepare;
    bool mended = false; // a path the port's bounds change: not compared with the reference
};

inline void put_z(bool z) { m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (z ? 0x04 : 0)); }
inline void put_d0(int32_t v)
{
    m68k_regs.d[0] = static_cast<uint32_t>(v);
    m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0F) | (v == 0 ? 0x04 : 0) | (v < 0 ? 0x08 : 0));
}

// The routines of other subsystems that the order routines call or go on at: plain returns, so
// that the layout walks and the differential runs cover the order routines' own instructions.
inline const std::vector<uint32_t>& outside_routines()
{
    static const std::vector<uint32_t> list = {
        0x00C6AC, 0x00C6B0, 0x00C334, 0x00CC0C, 0x00B1FC, 0x00CAD2, 0x00D1F4, 0x00A0EE, 0x009A52, 0x009090,
        0x008FB2, 0x0126E4, 0x012DC0, 0x00F708, 0x00CA90, 0x00D168, 0x00C7B4, 0x00CC7C, 0x009F38, 0x01405A,
        0x007C4E, 0x007D5E, 0x005C60, 0x005B30, 0x00909C, 0x0193E2, 0x00D176, 0x012D00, 0x0090DE,
        0x01280A, 0x00DA28, 0x00D106, 0x0090D2, 0x005AC6, 0x008166, 0x0083AC, 0x00D130, 0x00D114,
        0x008128, 0x008338, 0x00DFF8, 0x00D122, 0x008FDE, 0x00C000,
    };
    return list;
}
// `real`: routines of the list that the test runs as they are.
inline void outside(GuestBench& b, std::initializer_list<uint32_t> real = {})
{
    for (uint32_t a : outside_routines())
        if (std::find(real.begin(), real.end(), a) == real.end())
            b.stand_in(a, nullptr);
}

// Records of a small army: army 0 with funds, four slots from slot 0; unit types in the image.
inline void put_unit(GuestBench& b, unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t status,
                     uint8_t army_number, uint8_t supply = 20)
{
    uint32_t u = unit_record(slot);
    b.ram8(u + unit::ROW, row);
    b.ram8(u + unit::COLUMN, column);
    b.ram16(u + unit::TYPE, type);
    b.ram8(u + unit::STATUS, status);
    b.ram8(u + unit::SUPPLY, supply);
    b.ram8(u + unit::ARMY, army_number);
    for (uint32_t c = 0; c < 4; ++c)
        b.ram8(u + unit::CARGO + c, 0xFF);
}
inline void put_army(GuestBench& b, unsigned n, uint32_t funds, unsigned first, uint8_t slots, uint8_t country = 0)
{
    uint32_t a = army_record(n);
    b.ram32(a + army::FUNDS, funds);
    b.ram32(a + army::FIRST_UNIT, unit_record(first));
    b.ram8(a + army::SLOT_COUNT, slots);
    b.ram8(a + army::CONTROL, army::CONTROL_PLAYER);
    b.ram8(a + army::ALLIANCE, static_cast<uint8_t>(1u << n));
    b.ram8(a + army::COUNTRY, country);
}
inline void put_current(GuestBench& b, unsigned army_number, unsigned slot)
{
    b.ram32(CURRENT_ARMY, army_record(army_number));
    b.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(army_number));
    uint32_t u = unit_record(slot);
    b.ram32(CURRENT_UNIT, u);
    b.ram32(CURRENT_UNIT_TYPE, unit_type_record(b.peek16(u + unit::TYPE)));
}
inline void put_type(GuestBench& b, uint16_t t, uint8_t kind, uint8_t flags25, uint8_t move_points = 6)
{
    uint32_t r = unit_type_record(t);
    b.rom().be8(r + unit_type::REACH, move_points);
    b.rom().be8(r + unit_type::MOVE_CLASS, 2);
    b.rom().be8(r + unit_type::KIND, kind);
    b.rom().be8(r + unit_type::FLAG_BITS, flags25);
}

// The neighbour offsets of the hex grid (odd rows half a column to the right), one set for each
// parity of row and column; the odd-column sets list the six in the other order.
inline std::vector<uint16_t> neighbour_offsets()
{
    auto w = [](int v) { return static_cast<uint16_t>(static_cast<int16_t>(v)); };
    std::vector<int> odd_row = {-64, -63, 1, 65, 64, -1};
    std::vector<int> even_row = {-65, -64, 1, 64, 63, -1};
    std::vector<uint16_t> out;
    for (int set = 0; set < 4; ++set) {
        const std::vector<int>& base = set < 2 ? odd_row : even_row;
        bool odd_column = set == 0 || set == 2;
        for (int k = 0; k < 6; ++k)
            out.push_back(w(base[odd_column ? 5 - k : k]));
    }
    return out;
}

// The MapCells index of a unit's cell.
uint16_t cell_index(GuestBench& b, unsigned slot);
// A row of reach: the unit in hand at (10, 10), cells (10, 11)-(10, 13) reached at 2 points each,
// every other cell unreached; the neighbour table in the image.
void reach_row(GuestBench& b);

// The runs of each group of routines.
std::vector<PathRun> cursor_state_runs();
std::vector<PathRun> move_runs();
std::vector<PathRun> order_menu_runs();
std::vector<PathRun> construction_runs();
std::vector<PathRun> boarding_runs();

} // namespace orders_test
