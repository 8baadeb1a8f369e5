#include "game/orders/orders_scenarios.h"


namespace orders_test {

namespace {

// The answer of a stand-in that returns a result in D0 with its condition codes.
void answering(GuestBench& b, uint32_t address, int32_t d0)
{
    b.stand_in(address, [d0] { put_d0(d0); });
}
// A stand-in for a menu run: D0 = 1 with the handler $00C000 in A0, or a cancel.
void menu_answer(GuestBench& b, bool chosen)
{
    b.stand_in(0x007D64, [chosen] {
        put_d0(chosen ? 1 : 0);
        m68k_regs.a[0] = 0x00C000;
    });
}
// The common ground: three units of army 0 and one of army 1, types 1-4, the current army 0
// with slot 0 in hand.
void ground(GuestBench& b)
{
    outside(b);
    for (unsigned i = 0; i < 256; ++i)
        b.ram8(unit_record(i), 0xFF);
    put_type(b, 1, 5, 0x09);
    put_type(b, 2, 38, 0x10);
    put_type(b, 3, 42, 0x01);
    put_type(b, 4, 11, 0x00);
    put_type(b, 5, 43, 0x00);
    put_army(b, 0, 1000, 0, 4);
    put_army(b, 1, 1000, 4, 2);
    put_unit(b, 0, 10, 10, 1, 0x05, 0);
    put_unit(b, 1, 10, 12, 2, 0x03, 0);
    put_unit(b, 2, 11, 11, 3, 0x04, 0);
    put_unit(b, 4, 12, 12, 4, 0x02, 1);
    put_current(b, 0, 0);
    b.ram8(FRAME_COUNTER, 1);
}

} // namespace

std::vector<PathRun> cursor_state_runs()
{
    std::vector<PathRun> runs;
    // The resume point: an acted unit, then every state through each table.
    runs.push_back({"resume acted", 0x00A638, [](GuestBench& b) {
                        ground(b);
                        b.ram8(unit_record(0) + unit::STATUS, 0x85);
                    }});
    for (uint8_t state = 0; state < 5; ++state)
        for (uint32_t entry : {0x00A638u, 0x00A666u, 0x00A686u})
            runs.push_back({"state " + std::to_string(state) + " at " + std::to_string(entry), entry,
                            [state](GuestBench& b) {
                                ground(b);
                                b.ram8(CURSOR_STATE, state);
                                menu_answer(b, state % 2 == 0);
                                answering(b, 0x0084B8, 0);
                                b.stand_in(0x012620, [] { put_d0(0); });
                                b.stand_in(0x00A192, [] { m68k_regs.a[0] = 0x00FFA000 + 10 * 64 + 11; });
                                b.stand_in(0x00AB34, [] { put_d0(1); });
                            }});
    // The next-unit prompt: each button, the alternative layout, the search skipping free,
    // aboard and acted slots, and its end.
    for (int button : {0, -1, 1})
        for (uint8_t layout : {uint8_t(0), uint8_t(1), uint8_t(2)})
            runs.push_back({"next unit", 0x00A6A6, [button, layout](GuestBench& b) {
                                ground(b);
                                b.ram8(BUTTON_LAYOUT, layout);
                                answering(b, 0x0084B8, button);
                                b.ram8(unit_record(0) + unit::STATUS, 0x85);
                                b.ram8(unit_record(1) + unit::STATUS, 0x13);
                                b.ram8(unit_record(2), 0xFE);
                                b.ram8(NEXT_UNIT_INDEX, layout == 0 ? 3 : layout == 1 ? 0 : 4);
                                put_unit(b, 3, 5, 5, 1, 0x01, 0);
                            }});
    // Taking a unit in hand: no unit, a hidden one, an own one that can act, another army's
    // with inspection off, and data pages for B and A.
    for (int c = 0; c < 6; ++c)
        runs.push_back({"select " + std::to_string(c), 0x00A770, [c](GuestBench& b) {
                            ground(b);
                            uint32_t u = unit_record(c == 1 ? 4 : c == 2 ? 0 : 4);
                            if (c == 1)
                                b.ram8(u + unit::FLAGS, 0x80);
                            b.ram8(INSPECT_OTHERS, c >= 4 ? 1 : 0);
                            b.stand_in(0x012620, [c, u] {
                                put_d0(c == 0 ? 0 : 1);
                                m68k_regs.a[1] = u;
                                m68k_regs.a[0] = unit_type_record(c == 2 ? 1 : 4);
                            });
                            answering(b, 0x0084B8, c == 4 ? 0 : 1);
                            menu_answer(b, false);
                        }});
    // Confirming a move: not a destination, stopped short, moved, and an encounter.
    for (int c = 0; c < 4; ++c)
        runs.push_back({"confirm " + std::to_string(c), 0x00A8A0, [c](GuestBench& b) {
                            ground(b);
                            b.ram8(CELL_FLAGS + 10 * 64 + 11, c == 0 ? 0x01 : 0x41);
                            b.stand_in(0x00A192, [] { m68k_regs.a[0] = 0x00FFA000 + 10 * 64 + 11; });
                            b.ram8(STOPPED_SHORT, c == 1 ? 1 : 0);
                            b.stand_in(0x00AB34, [c] { put_d0(c == 3 ? 0 : 1); });
                            menu_answer(b, true);
                        }});
    // The after-move menu: kinds around the ones that lose bit 6, the boarding table, the undo.
    for (uint8_t kind : {uint8_t(18), uint8_t(28), uint8_t(29), uint8_t(32), uint8_t(33)})
        for (bool chosen : {false, true})
            runs.push_back({"after move", 0x00A8BE, [kind, chosen](GuestBench& b) {
                                ground(b);
                                b.ram32(CURRENT_UNIT_TYPE, unit_type_record(8));
                                put_type(b, 8, kind, 0);
                                b.ram8(CELL_FLAGS + 10 * 64 + 11, chosen ? 0x42 : 0x41);
                                b.stand_in(0x00A192, [] { m68k_regs.a[0] = 0x00FFA000 + 10 * 64 + 11; });
                                menu_answer(b, chosen);
                                b.stand_in(0x007C4E, [] { m68k_regs.d[0] = 4; });
                            }});
    // The window of 2 to 6 entries, and the mended 0 and 1.
    for (uint8_t count = 0; count < 7; ++count)
        runs.push_back({"cursor setup", 0x00A9C2,
                        [count](GuestBench& b) {
                            ground(b);
                            m68k_regs.d[0] = count;
                        },
                        count < 2});
    // The item mask over the units of the ground and a few more.
    for (unsigned slot : {0u, 1u, 2u, 3u, 4u})
        for (uint8_t carries : {uint8_t(0), uint8_t(0x20)})
            runs.push_back({"item mask", 0x00AA2A, [slot, carries](GuestBench& b) {
                                ground(b);
                                put_unit(b, 3, 8, 8, 5, 0, 0);
                                b.ram8(unit_record(slot) + unit::STATUS, carries);
                                put_current(b, slot < 4 ? 0 : 1, slot);
                                b.ram8(CELL_FLAGS + cell_index(b, slot), carries ? 0x04 : 0x00);
                            }});
    // The move range: supply above and below the type's move points.
    for (uint8_t supply : {uint8_t(3), uint8_t(6), uint8_t(9)})
        runs.push_back({"move range", 0x00AADA, [supply](GuestBench& b) {
                            ground(b);
                            b.ram8(unit_record(0) + unit::SUPPLY, supply);
                        }});
    return runs;
}

void reach_row(GuestBench& b)
{
    b.rom().words(NEIGHBOUR_OFFSETS, neighbour_offsets());
    b.ram_fill(COST_MAP, 4096, 2);
    b.ram_fill(SPENT_MAP, 4096, 0xFF);
    b.ram_fill(CELL_FLAGS, 4096, 0);
    for (unsigned c = 10; c <= 13; ++c) {
        b.ram8(SPENT_MAP + 10 * 64 + c, static_cast<uint8_t>(2 * (c - 10)));
        b.ram8(CELL_FLAGS + 10 * 64 + c, 0x41);
    }
}

std::vector<PathRun> move_runs()
{
    std::vector<PathRun> runs;
    // The trace alone: from each reached cell, and through a zone cell.
    for (uint8_t column : {uint8_t(10), uint8_t(12), uint8_t(13)})
        for (bool zone : {false, true})
            runs.push_back({"trace", 0x00AD92, [column, zone](GuestBench& b) {
                                ground(b);
                                reach_row(b);
                                if (zone)
                                    b.ram8(CELL_FLAGS + 10 * 64 + 11, 0x49);
                                m68k_regs.d[1] = column;
                                m68k_regs.d[2] = 10;
                            }});
    // Through one cell of cost 0 at its predecessor's points.
    runs.push_back({"trace", 0x00AD92, [](GuestBench& b) {
                        ground(b);
                        reach_row(b);
                        b.ram8(COST_MAP + 10 * 64 + 12, 0);
                        b.ram8(SPENT_MAP + 10 * 64 + 12, 2);
                        b.ram8(SPENT_MAP + 10 * 64 + 13, 4);
                        m68k_regs.d[1] = 13;
                        m68k_regs.d[2] = 10;
                    }});
    // The move: to a free cell, short of a taken one, into a zone with an encounter, with and
    // without the slide, for a unit that carries units.
    for (int c = 0; c < 6; ++c)
        runs.push_back({"move " + std::to_string(c), 0x00AB34, [c](GuestBench& b) {
                            ground(b);
                            reach_row(b);
                            b.ram8(CPU_TURN_DISPLAY, c >= 4 ? 1 : 0);
                            if (c == 1 || c == 5)
                                b.ram8(CELL_FLAGS + 10 * 64 + 13, 0x40); // taken: stopped short
                            if (c == 2 || c == 5) {
                                b.ram8(CELL_FLAGS + 10 * 64 + 12, 0xC1); // an engaging zone
                                put_unit(b, 5, 11, 12, 4, 0x02, 1);
                                b.ram8(unit_record(5) + unit::FLAGS, 0x80);
                                put_unit(b, 6, 11, 13, 4, 0x02, 1);
                                b.ram8(unit_record(6) + unit::FLAGS, 0x80);
                            }
                            if (c == 3) {
                                b.ram8(unit_record(0) + unit::STATUS, 0x25);
                                b.ram8(unit_record(0) + unit::EXPERIENCE, 248);
                            }
                            if (c == 4)
                                b.ram8(unit_record(0) + unit::SUPPLY, 3);
                            b.stand_in(0x00F52A, [] { m68k_regs.d[1] = 1; });
                            b.stand_in(0x00DD7E, [] { m68k_regs.d[1] = 5; });
                            m68k_regs.d[1] = 13;
                            m68k_regs.d[2] = 10;
                        }});
    return runs;
}

std::vector<PathRun> order_menu_runs()
{
    std::vector<PathRun> runs;
    // The menu over terrain codes for both kinds of country, no equipment, cancel and choice.
    const std::vector<uint8_t> codes = {1, 46, 48, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 68, 70};
    for (uint8_t code : codes)
        for (uint8_t country : {uint8_t(0), uint8_t(2)})
            runs.push_back({"order menu", 0x00B88C, [code, country](GuestBench& b) {
                                ground(b);
                                b.ram8(army_record(0) + army::COUNTRY, country);
                                b.ram8(MAP_CELLS + 10 * 64 + 10, code);
                                b.rom().be8(map_ram::TERRAIN_SITE_TABLE + code, code == 48 ? 0xC8 : code == 51 ? 0x30 : 0);
                                b.stand_in(0x00D060, [code] { put_d0(code == 70 ? -1 : 1); });
                                menu_answer(b, code % 2 == 0);
                            }});
    // The own-site test: no site, kind $C, the own army's, another's.
    for (uint8_t site : {uint8_t(0), uint8_t(0xC3), uint8_t(0x30), uint8_t(0x31)})
        runs.push_back({"own site", 0x00BAD6, [site](GuestBench& b) {
                            ground(b);
                            b.ram8(MAP_CELLS + 10 * 64 + 10, 40);
                            b.rom().be8(map_ram::TERRAIN_SITE_TABLE + 40, site);
                        }});
    // The price line: the entry under the cursor and another.
    for (bool under : {false, true})
        runs.push_back({"price line", 0x00BAA0, [under](GuestBench& b) {
                            ground(b);
                            b.rom().words(CONSTRUCTION_COSTS, {400, 100, 150, 100, 300, 100, 500, 0});
                            m68k_regs.a[0] = 0x0400F000;
                            m68k_regs.d[0] = MENU_ENTRIES + 14;
                            m68k_regs.a[2] = under ? MENU_ENTRIES + 14 : MENU_ENTRIES;
                        }});
    return runs;
}

std::vector<PathRun> construction_runs()
{
    std::vector<PathRun> runs;
    // The items, with enough funds and with one too few.
    const std::vector<std::pair<uint32_t, uint32_t>> items = {
        {0x00BCC8, 400}, {0x00BCE8, 100}, {0x00BD08, 150}, {0x00BD52, 100}, {0x00BE5C, 100}, {0x00BE7C, 500}};
    for (auto [entry_address, price] : items) {
        const uint32_t entry = entry_address, cost = price;
        for (uint8_t code : {uint8_t(51), uint8_t(52), uint8_t(68), uint8_t(53)})
            for (uint8_t country : {uint8_t(0), uint8_t(2)})
                for (int short_by : {0, 1})
                    runs.push_back({"item", entry, [entry, cost, code, country, short_by](GuestBench& b) {
                                        ground(b);
                                        b.ram32(army_record(0) + army::FUNDS, cost - static_cast<uint32_t>(short_by));
                                        b.ram8(army_record(0) + army::COUNTRY, country);
                                        b.ram8(MAP_CELLS + 10 * 64 + 10, code);
                                        if (entry == 0x00BD08) {
                                            b.rom().bytes(SWAP_LIST_A, {51, 52, 0xFF});
                                            b.rom().bytes(SWAP_LIST_B, {68, 53, 0xFF});
                                        }
                                        b.stand_in(0x00842C, [code] {
                                            m68k_regs.d[0] = (code == 51 || code == 68) ? 0 : 1;
                                        });
                                        m68k_regs.a[6] = MAP_CELLS + 10 * 64 + 10;
                                        m68k_regs.d[6] = 10 * 64 + 10;
                                        b.ram16(EQUIPMENT_SLOT, 1);
                                        b.ram8(unit_record(0) + unit::AMMO + 1, 3);
                                        b.ram8(unit_record(0) + unit::SUPPLY, country ? 25 : 7);
                                        b.stand_in(0x00CA00, [] { m68k_regs.a[1] = SITE_VALUES + 3; });
                                    }});
    }
    // The repair: a site of kind $D or not, funds, both countries, and the neighbour choice.
    for (uint8_t site : {uint8_t(0xD2), uint8_t(0x32)})
        for (uint8_t country : {uint8_t(0), uint8_t(2)})
            for (uint32_t funds : {300u, 299u})
                for (bool cancel : {false, true})
                    runs.push_back({"repair", 0x00BD72, [site, country, funds, cancel](GuestBench& b) {
                                        ground(b);
                                        b.ram32(army_record(0) + army::FUNDS, funds);
                                        b.ram8(army_record(0) + army::COUNTRY, country);
                                        b.ram8(MAP_CELLS + 9 * 64 + 10, 20);
                                        b.rom().be8(map_ram::TERRAIN_SITE_TABLE + 20, site);
                                        b.rom().be8(REPAIR_CODES + 20, 21);
                                        b.rom().be8(REPAIR_CODES_ALT + 20, 22);
                                        b.stand_in(0x00C51A, [cancel] {
                                            put_d0(cancel ? 0 : 1);
                                            m68k_regs.d[1] = 10;
                                            m68k_regs.d[2] = 9;
                                        });
                                        b.stand_in(0x00B88C, nullptr);
                                        b.stand_in(0x00CA00, [] { m68k_regs.a[1] = SPARE_VALUE; });
                                    }});
    // The steps of raising a site: funds, values and strengths around the list's ends, the menu
    // cancelled and chosen, and the standing build order.
    struct Steps {
        uint32_t funds;
        uint8_t value;
        uint8_t strength;
    };
    for (Steps s : {Steps{9, 100, 4}, Steps{25, 40, 3}, Steps{45, 100, 8}, Steps{100, 246, 3}, Steps{100, 250, 2},
                    Steps{10, 100, 0}, Steps{1000, 248, 1}})
        for (uint32_t entry : {0x00BB1Au, 0x00BF66u})
            for (bool chosen : {false, true})
                runs.push_back({"steps", entry, [s, chosen](GuestBench& b) {
                                    ground(b);
                                    b.ram32(army_record(0) + army::FUNDS, s.funds);
                                    b.ram8(unit_record(0) + unit::STATUS, s.strength);
                                    b.ram8(SITE_VALUES + 3, s.value);
                                    b.stand_in(0x00A1B4, [] { m68k_regs.a[0] = MAP_CELLS + 10 * 64 + 10; });
                                    b.stand_in(0x00CA00, [s] {
                                        m68k_regs.a[1] = SITE_VALUES + 3;
                                        m68k_regs.d[1] = s.value;
                                    });
                                    b.stand_in(0x007D64, [chosen] {
                                        put_d0(chosen ? 1 : 0);
                                        m68k_regs.a[1] = WORK_LIST + 4;
                                    });
                                    b.stand_in(0x00B88C, nullptr);
                                }});
    // The entry printer and the computer army's construction by kind.
    runs.push_back({"entry print", 0x00BC52, [](GuestBench& b) {
                        ground(b);
                        b.ram16(WORK_LIST + 4, 20);
                        b.ram16(WORK_LIST + 6, 110);
                        m68k_regs.a[0] = WORK_LIST + 4;
                        m68k_regs.a[1] = 0xFFE240;
                    }});
    for (uint32_t funds : {150u, 149u})
        runs.push_back({"execute", 0x00BF24, [funds](GuestBench& b) {
                            ground(b);
                            b.ram32(army_record(0) + army::FUNDS, funds);
                            b.rom().words(CONSTRUCTION_COSTS, {400, 100, 150, 100, 300, 100, 500, 0});
                            b.rom().longs(CONSTRUCTION_ROUTINES, {0x00C000, 0x00C000, 0x00C000, 0x00C000, 0x00C000,
                                                                  0x00C000, 0x00C000, 0x00C000});
                            m68k_regs.d[0] = 2;
                        }});
    return runs;
}

std::vector<PathRun> boarding_runs()
{
    std::vector<PathRun> runs;
    // A carrier on the cell with a free slot in each place, and a full one.
    for (int free_slot = 0; free_slot < 5; ++free_slot)
        runs.push_back({"board", 0x00BFC6, [free_slot](GuestBench& b) {
                            ground(b);
                            put_unit(b, 3, 11, 11, 1, 0x01, 0);
                            put_current(b, 0, 3);
                            for (int k = 0; k < 4; ++k)
                                b.ram8(unit_record(2) + unit::CARGO + static_cast<uint32_t>(k), k < free_slot ? k : 0x80);
                            if (free_slot == 4)
                                for (int k = 0; k < 4; ++k)
                                    b.ram8(unit_record(2) + unit::CARGO + static_cast<uint32_t>(k), static_cast<uint8_t>(k));
                        },
                        free_slot == 4});
    return runs;
}

uint16_t cell_index(GuestBench& b, unsigned slot)
{
    uint32_t u = unit_record(slot);
    return static_cast<uint16_t>(b.peek8(u) * 64 + b.peek8(u + 1));
}

} // namespace orders_test
