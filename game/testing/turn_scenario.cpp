#include "game/testing/turn_scenario.h"

#include <algorithm>

#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/production/production_ram.h"
#include "game/testing/encoders.h"
#include "game/testing/turn_tables.h"
#include "runtime/cpu/m68k.h"

namespace turn_scenario {

using namespace production_ram;

namespace {

// Image tables the turn reads beyond those named in the turn's RAM headers.
constexpr uint32_t CAPTURE_CODE_BASE = 0x00B4FE;   // 8 b by site kind
constexpr uint32_t CAPTURE_BONUS = 0x00B506;       // b by type +9 / 5
constexpr uint32_t ATTACK_TERRAIN = 0x00AFFA;      // b by terrain code: < 0 no attack from there
constexpr uint32_t CONSTRUCTION_COSTS = 0x00BF96;  // 8 w
constexpr uint32_t CONSTRUCTION_ROUTINES = 0x00BFA6; // 8 l
constexpr uint32_t MENU_WINDOW = 0xFFCD34;       // l: origin column, row, width, height
constexpr uint32_t PANEL_FRAME_MAP = 0x03981C;     // packed tile map of the status panel's frame
constexpr uint16_t PANEL_FRAME_WORD = 0xA6B0;      // its base word
constexpr unsigned PANEL_FRAME_WORDS = 38 * 6;
// The rows and texts the turn's pointer tables point to, in image space no table uses.
constexpr uint32_t TURN_DATA = 0x0E4000;
constexpr unsigned KINDS = 42;
constexpr unsigned VALUES = 100;

enum : uint16_t { W_RIFLE = 1, W_CANNON = 2, W_SHELL = 3, W_SITE = 4, W_SUPPLY = 5, W_TOOLS = 6, W_FLAK = 7 };

bool is_site(unsigned code) { return code >= SITE && code < SITE + 20; }
unsigned site_class(unsigned code) { return (code - SITE) / 4; }
unsigned site_army(unsigned code) { return (code - SITE) % 4; }

uint8_t kind_of_type(uint16_t t)
{
    switch (t) {
    case T_RIFLES: return 1;
    case T_TANK: return 2;
    case T_GUN: return 3;
    case T_SITE_GUN: return 8;
    case T_SUPPLY: return 15;
    case T_BUILDER: return 13;
    case T_TRUCK: return 20;
    case T_AA: return 18;
    case T_MORTAR: return 29;
    default: return 0;
    }
}

struct Writer {
    GuestBench& bench;
    std::string* error;
    bool ok = true;
    bool check(bool written, const char* what)
    {
        if (!written && ok) {
            ok = false;
            if (error)
                *error = std::string(what) + ": " + bench.rom().last_error();
        }
        return written;
    }
};

Weapon weapon(uint8_t value, uint8_t range, uint8_t klass = 0)
{
    Weapon w;
    w.kind = klass;
    w.effect = {value, value, value, value, value};
    w.shots_class0 = 1;
    w.shots_other = 1;
    w.range = range;
    w.full_ammo = {4, 4, 4, 4};
    w.ammo_price = 5;
    return w;
}

void put_tables(Writer& w)
{
    RomBuilder& rom = w.bench.rom();
    // Terrain: the movement kind (0 impassable, 1 plain, 2 rough, 3 hill) and the code itself
    // as feature code under every ground condition.
    for (unsigned code = 0; code < 69; ++code) {
        TerrainRow row;
        uint8_t kind = code == WALL ? 0 : code == ROUGH ? 2 : code == HILL ? 3 : 1;
        for (auto& pair : row)
            pair = {kind, static_cast<uint8_t>(code)};
        w.check(rom.terrain_row(code, row), "terrain rows");
    }
    w.check(rom.pattern(map_view_ram::MOVE_COSTS, 60 * 20, [](uint32_t i) {
        uint32_t kind = i % 60;
        return kind == 1 || kind == 3 ? 1 : kind == 2 ? 2 : 255;
    }), "movement costs");
    // Site bytes: bits 4-6 the kind (its class), low nibble the owner (8 nobody); class 2 is the
    // home kind ($A0 + army).
    w.check(rom.pattern(map_ram::TERRAIN_SITE_TABLE, 69, [](uint32_t code) -> uint32_t {
        if (!is_site(code))
            return 0;
        unsigned k = site_class(code), a = site_army(code);
        uint32_t owner = a == NOBODY ? 8 : a;
        return (k == 2 ? 0xA0 : k << 4) | owner;
    }), "site table");
    w.check(rom.bytes(CAPTURE_CODE_BASE, {SITE, SITE + 4, SITE + 8, SITE + 12, SITE + 16, SITE, SITE, SITE}),
            "capture codes");
    w.check(rom.pattern(CAPTURE_BONUS, 21, [](uint32_t i) { return i / 4; }), "capture bonus");
    w.check(rom.pattern(ATTACK_TERRAIN, 128, [](uint32_t code) { return code == WALL ? 0x80 : 0; }), "attack terrain");
    // The construction items: the orders' handlers, at their prices.
    w.check(rom.words(CONSTRUCTION_COSTS, {400, 100, 150, 100, 300, 100, 500, 100}), "construction costs");
    w.check(rom.longs(CONSTRUCTION_ROUTINES, {0x00BCC8, 0x00BCE8, 0x00BD08, 0x00BD52, 0x00BCE8, 0x00BE5C, 0x00BE7C,
                                              0x00BCE8}),
            "construction routines");
    // The turn's and production's own tables, through the shared writer.
    TurnTables tables;
    for (uint32_t v = 0; v < VALUES; ++v) {
        bool site = is_site(v);
        unsigned a = site ? site_army(v) : 0, k = site ? site_class(v) : 0;
        // Owner and class of sites ($FF elsewhere).
        tables.terrain_classes[v] = site ? static_cast<uint8_t>((a == NOBODY ? 0xF0 : a << 4) | k) : 0xFF;
        tables.class_values[v] = site ? static_cast<uint8_t>(6 + k)
                          : v == PLAIN ? 1 : v == ROUGH ? 2 : v == HILL ? 5 : v == ROAD ? 10
                          : v == HOLD_A || v == HOLD_B ? 3 : 0;
        tables.next_to_home[v] = v == PLAIN || v == HILL;
        // Construction: own sites of classes 0-1 by the own-site rules, plain ground always
        // (score 1), the corridor's gap item 5 (score 9).
        tables.site_codes[v] = site ? (k <= 1 ? 0 : 0xFF) : v == FORD ? 5 : v == PLAIN ? 7 : 0xFF;
        tables.site_scores[v] = site ? 2 : v == PLAIN ? 1 : v == FORD ? 9 : 0;
        bool ground = v == PLAIN || v == ROUGH || v == HILL || v == ROAD || site;
        tables.set_down[v] = ground;
        tables.unload_terrain[v] = ground;
        tables.transport_waits[v] = v == PLAIN;
        // Service terrain: every terrain group serves on sites; an own site of class 0 serves
        // anyway.
        for (auto& row : tables.permission_rows)
            row[v] = site;
        for (auto& row : tables.service_rows)
            row[v] = site && k == 0;
    }
    tables.hold_kinds[3] = 1;    // the guns hold the hold cells
    tables.garrison_kinds[1] = 1; // the riflemen garrison
    for (uint16_t st = 0; st < 4; ++st)
        for (uint16_t c = 0; c < 5; ++c)
            tables.withdraw_thresholds[st][c] = static_cast<uint16_t>((4 - st) * (5 - c) * 12);
    tables.resupply_routines.fill(RESUPPLY_NONE);
    tables.resupply_routines[1] = RESUPPLY_TARGETS_THEN_FLAG1;
    tables.resupply_routines[2] = RESUPPLY_TARGETS_THEN_FLAGPAIR;
    tables.resupply_routines[3] = RESUPPLY_FLAGPAIR_THEN_TARGETS;
    tables.resupply_routines[8] = RESUPPLY_HOME_THREAT;
    tables.resupply_routines[18] = RESUPPLY_CROWD_OF_KIND15;
    // Fighting kinds attack every kind (5; 3 against service, building and transport kinds),
    // the others none.
    for (unsigned k = 0; k < KINDS; ++k) {
        bool fights = k == 1 || k == 2 || k == 3 || k == 8 || k == 18 || k == 29;
        for (unsigned other = 0; other < KINDS; ++other)
            tables.attack_relations[k][other] = !fights ? 0 : other == 15 || other == 20 || other == 13 ? 3 : 5;
    }
    tables.reach_points_by_day = {24, 12, 14, 16, 18, 20, 22, 26};
    tables.neighbour_offsets = turn_hex_neighbour_offsets();
    tables.action_texts = turn_pass_action_texts();
    tables.opening_text = "ENEMY TURN";
    std::string failed;
    if (w.ok && !turn_tables_write(rom, tables, TURN_DATA, &failed)) {
        w.ok = false;
        if (w.error)
            *w.error = "turn tables: " + failed;
    }
    // The status panel's frame, drawn while the turn is shown: one flat word.
    {
        std::vector<uint8_t> packed;
        std::string why;
        TilemapOptions o;
        o.base = PANEL_FRAME_WORD;
        if (!encode_tilemap(std::vector<uint16_t>(PANEL_FRAME_WORDS, PANEL_FRAME_WORD), o, &packed, &why)) {
            w.ok = false;
            if (w.error)
                *w.error = "panel frame: " + why;
        }
        w.check(rom.bytes(PANEL_FRAME_MAP, packed), "panel frame");
    }

    // Weapons and unit types.
    w.check(rom.weapon(W_RIFLE, weapon(40, 0)), "weapon");
    w.check(rom.weapon(W_CANNON, weapon(70, 1)), "weapon");
    w.check(rom.weapon(W_SHELL, weapon(60, 4)), "weapon");
    {
        Weapon site = weapon(50, 1, 32);
        site.initiative = 1;
        w.check(rom.weapon(W_SITE, site), "weapon");
    }
    {
        Weapon supply = weapon(0, 0, 0x82);
        supply.effect = {};
        w.check(rom.weapon(W_SUPPLY, supply), "weapon");
    }
    {
        Weapon tools = weapon(0, 0, 131);
        tools.effect = {};
        w.check(rom.weapon(W_TOOLS, tools), "weapon");
    }
    w.check(rom.weapon(W_FLAK, weapon(55, 2)), "weapon");
    auto type = [&](uint16_t t, uint8_t points, uint8_t klass, uint8_t strength, uint16_t price, uint8_t flags25,
                    std::array<uint16_t, 4> weapons, uint8_t flags24 = 0, uint16_t capacity = 0) {
        UnitType u;
        u.name = "TYPE" + std::to_string(t);
        u.move_points = points;
        u.defence_class0 = 20;
        u.defence_other = 30;
        u.full_supply = 20;
        u.movement_class = klass;
        u.price = price;
        u.capacity = capacity;
        u.full_strength = strength;
        u.sight = 3;
        u.kind = kind_of_type(t);
        u.target_class = t == T_TANK ? 1 : 0;
        u.flags24 = flags24;
        u.flags25 = flags25;
        u.weapons = weapons;
        w.check(rom.unit_type(t, u), "unit type");
    };
    type(T_RIFLES, 4, 1, 10, 30, 0x01, {W_RIFLE, 0, 0, 0}, 0x20);
    type(T_TANK, 6, 2, 10, 80, 0x00, {W_CANNON, W_RIFLE, 0, 0});
    type(T_GUN, 3, 2, 8, 90, 0x00, {W_SHELL, W_SHELL, W_SHELL, 0});
    type(T_SITE_GUN, 4, 2, 8, 70, 0x00, {W_SITE, W_RIFLE, 0, 0});
    type(T_SUPPLY, 5, 2, 6, 40, 0xC0, {W_SUPPLY, 0, 0, 0}, 0x04);
    type(T_BUILDER, 4, 1, 6, 50, 0x08, {W_TOOLS, 0, 0, 0}, 0x20);
    type(T_TRUCK, 8, 2, 6, 40, 0x02, {0, 0, 0, 0}, 0x08, 0x0003);
    type(T_AA, 4, 2, 8, 60, 0x00, {W_FLAK, W_RIFLE, 0, 0});
    type(T_MORTAR, 3, 1, 8, 60, 0x00, {W_SHELL, W_RIFLE, 0, 0});
}

void put_map(GuestBench& bench, const Options& options)
{
    bench.ram_fill(MAP_CELLS, 4096, WALL);
    auto at = [&](int r, int c, uint8_t code) { bench.ram8(MAP_CELLS + static_cast<uint32_t>(r * 64 + c), code); };
    int last_row = options.large ? 55 : LAST_ROW, last_column = options.large ? 55 : LAST_COLUMN;
    for (int r = FIRST_ROW; r <= last_row; ++r)
        for (int c = FIRST_COLUMN; c <= last_column; ++c)
            at(r, c, (r * 7 + c * 3) % 11 == 0 ? ROUGH : (r * 5 + c) % 13 == 0 ? HILL : PLAIN);
    // Army 0 (west), army 1 (east), army 2 (south): a site of each class, the class-2 site
    // their home; sites held by nobody between them.
    const int sites[3][5][2] = {
        {{10, 9}, {14, 10}, {12, 9}, {9, 11}, {16, 9}},
        {{10, 21}, {14, 20}, {12, 22}, {9, 19}, {16, 22}},
        {{21, 13}, {22, 17}, {22, 15}, {20, 11}, {20, 19}},
    };
    for (unsigned a = 0; a < 3; ++a)
        for (unsigned k = 0; k < 5; ++k)
            at(sites[a][k][0], sites[a][k][1], site_code(k, a));
    const int free_sites[5][2] = {{12, 16}, {11, 14}, {17, 16}, {15, 13}, {9, 16}};
    for (unsigned k = 0; k < 5; ++k)
        at(free_sites[k][0], free_sites[k][1], site_code(k, NOBODY));
    // A class-0 site held by nobody in the south-west corner, five cells from army 1's rifles
    // there: beyond their one move, within a long-range plan.
    at(23, 11, site_code(0, NOBODY));
    // The corridor between the bases, with a gap to build, and the hold cells.
    for (int c = 11; c <= 19; ++c)
        at(18, c, ROAD);
    at(18, 15, FORD);
    at(18, 16, FORD);
    at(13, 19, HOLD_A);
    at(15, 18, HOLD_B);
    if (options.large) {
        // More armies' sites along the extended map.
        for (unsigned a = 3; a < 8; ++a)
            for (unsigned k = 0; k < 5; ++k)
                at(static_cast<int>(26 + 5 * a), static_cast<int>(12 + 7 * k), site_code(k % 5, NOBODY));
    }
    // Site values in map order.
    unsigned n = 0;
    for (uint32_t i = 0; i < 4096 && n < SITE_COUNT; ++i)
        if (is_site(bench.peek8(MAP_CELLS + i)))
            bench.ram8(SITE_VALUES + n++, 30);
}

} // namespace

std::vector<UnitPlan> units(const Options& options)
{
    std::vector<UnitPlan> out;
    auto add = [&](unsigned army, unsigned index, uint8_t row, uint8_t column, uint16_t type, uint8_t strength,
                   uint8_t status_bits = 0, uint8_t cargo0 = 0xFF) {
        out.push_back({first_slot(army) + index, row, column, type, static_cast<uint8_t>(army), strength, status_bits,
                       cargo0});
    };
    // Army 0, the player: a line in front of its home.
    add(0, 0, 12, 10, T_TANK, 10);
    add(0, 1, 11, 12, T_RIFLES, 10);
    add(0, 2, 13, 12, T_RIFLES, 7);
    add(0, 3, 12, 13, T_GUN, 8);
    add(0, 4, 15, 11, T_TANK, 9);
    add(0, 5, 9, 13, T_RIFLES, 5);
    // Army 1: the turn's army, fifteen units.
    add(1, 0, 12, 17, T_RIFLES, 10);          // beside a free site: captures
    add(1, 1, 11, 15, T_RIFLES, 10);          // beside the free class-1 site
    add(1, 2, 11, 18, T_TANK, 10);            // armour
    add(1, 3, 13, 20, T_GUN, 8);              // long-range gun
    add(1, 4, 10, 18, T_SITE_GUN, 8);         // fires at sites
    add(1, 5, 12, 21, T_SUPPLY, 6);           // service unit by the home
    add(1, 6, 17, 19, T_BUILDER, 6);          // builder by the corridor
    add(1, 7, 15, 21, T_TRUCK, 6, 0x20, 8);   // transport with a passenger
    add(1, 8, 15, 21, T_RIFLES, 10, 0x10);    // the passenger, aboard
    add(1, 9, 12, 15, T_TANK, 2);             // damaged, in front
    add(1, 10, 13, 14, T_AA, 8);              // kind 18 next to the enemy
    add(1, 11, 9, 18, T_MORTAR, 8);           // kind 29
    add(1, 12, 13, 19, T_GUN, 8);             // on a hold cell
    add(1, 13, 14, 16, T_RIFLES, 4);          // weak infantry
    add(1, 14, 23, 16, T_RIFLES, 10);         // far from the sites: only a long-range plan reaches one
    // Army 2: allied with army 1.
    add(2, 0, 21, 14, T_TANK, 10);
    add(2, 1, 20, 16, T_RIFLES, 10);
    add(2, 2, 19, 13, T_RIFLES, 8);
    add(2, 3, 21, 18, T_GUN, 8);
    add(2, 4, 22, 16, T_SUPPLY, 6);
    if (options.large) {
        // Armies 3-7 of the computer's, allied with 1 and 2, and more units for every army:
        // at least 200 records in use.
        for (unsigned a = 0; a < 8; ++a) {
            unsigned used = 0;
            for (const UnitPlan& p : out)
                used += p.army == a;
            for (unsigned i = used; i < 28; ++i) {
                uint8_t row = static_cast<uint8_t>(24 + 4 * a + i / 10);
                uint8_t column = static_cast<uint8_t>(10 + (i % 10) * 4);
                static constexpr uint16_t KINDS_CYCLE[] = {T_RIFLES, T_TANK, T_GUN, T_RIFLES, T_AA, T_MORTAR};
                add(a, i, row, column, KINDS_CYCLE[i % 6], static_cast<uint8_t>(4 + i % 7));
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const UnitPlan& x, const UnitPlan& y) { return x.slot < y.slot; });
    return out;
}

void stand_in_combat_flow(GuestBench& bench, std::vector<Combat>* log)
{
    bench.stand_in(COMBAT_FLOW, [&bench, log] {
        Combat c{bench.peek32(CURRENT_UNIT) & 0xFFFFFF, bench.peek32(DEFENDER) & 0xFFFFFF, bench.peek16(COMBAT_SLOT)};
        log->push_back(c);
        uint8_t status = bench.peek8(c.defender + unit::STATUS);
        uint8_t strength = status & unit::STATUS_STRENGTH;
        strength = strength > COMBAT_LOSS ? static_cast<uint8_t>(strength - COMBAT_LOSS) : 1;
        bench.ram8(c.defender + unit::STATUS, static_cast<uint8_t>((status & 0xF0) | strength));
    });
    bench.stand_in(BATTLE_EXCHANGE, [&bench] { bench.ram32(MENU_WINDOW, 0x0000FFFF); });
    bench.stand_in(BATTLE_STRIKE, [] {});
}

bool build(GuestBench& bench, const Options& options, std::string* error)
{
    Writer w{bench, error};
    put_tables(w);
    if (!w.ok)
        return false;
    put_map(bench, options);
    // Units: every slot free, then the plan.
    for (unsigned s = 0; s < 256; ++s) {
        for (uint32_t i = 0; i < unit::SIZE; ++i)
            bench.ram8(unit_record(s) + i, 0);
        bench.ram8(unit_record(s), 0xFF);
    }
    for (const UnitPlan& p : units(options)) {
        uint32_t u = unit_record(p.slot);
        bench.ram8(u + unit::ROW, p.row);
        bench.ram8(u + unit::COLUMN, p.column);
        bench.ram16(u + unit::TYPE, p.type);
        bench.ram8(u + unit::STATUS, static_cast<uint8_t>(p.strength | p.status_bits));
        bench.ram8(u + unit::SUPPLY, 12);
        for (uint32_t s = 0; s < 4; ++s)
            bench.ram8(u + unit::AMMO + s, 3);
        bench.ram8(u + unit::CARGO, p.cargo0);
        for (uint32_t s = 1; s < 4; ++s)
            bench.ram8(u + unit::CARGO + s, 0xFF);
        bench.ram8(u + unit::ARMY, p.army);
    }
    // Armies: 0 the player's, the others the computer's; 1 and the rest allied, all against 0.
    unsigned armies = options.large ? 8 : 3;
    const uint8_t homes[8][2] = {{12, 9}, {12, 22}, {22, 15}, {41, 26}, {46, 26}, {51, 26}, {36, 26}, {31, 26}};
    for (unsigned n = 0; n < 8; ++n) {
        uint32_t at = army_record(n);
        for (uint32_t i = 0; i < army::SIZE; ++i)
            bench.ram8(at + i, 0);
        if (n >= armies)
            continue;
        bench.ram32(at + army::FUNDS, n == 0 ? 3000 : n == 1 ? 20000 : 6000);
        bench.ram32(at + army::FIRST_UNIT, unit_record(first_slot(n)));
        bench.ram8(at + army::SLOT_COUNT, static_cast<uint8_t>(SLOTS));
        bench.ram8(at + army::CONTROL, n == 0 ? army::CONTROL_PLAYER : army::CONTROL_COMPUTER);
        bench.ram8(at + army::ALLIANCE, n == 0 ? 0x01 : static_cast<uint8_t>(0xFE));
        bench.ram8(at + army::HOME_ROW, homes[n][0]);
        bench.ram8(at + army::HOME_COLUMN, homes[n][1]);
        bench.ram8(at + army::COUNTRY, static_cast<uint8_t>(n));
    }
    // Production: the army may buy each of the scenario's types for its kind.
    for (unsigned k = 0; k < KIND_COUNT; ++k)
        bench.ram16(slot_word(k), NO_TYPE);
    for (uint16_t t = T_RIFLES; t <= T_MORTAR; ++t)
        bench.ram16(slot_word(kind_of_type(t)), t);
    // The campaign block and the view.
    bench.ram8(BOUND_COLUMN_MIN, FIRST_COLUMN);
    bench.ram8(BOUND_ROW_MIN, FIRST_ROW);
    bench.ram8(BOUND_COLUMN_MAX, options.large ? 55 : LAST_COLUMN);
    bench.ram8(BOUND_ROW_MAX, options.large ? 55 : LAST_ROW);
    bench.ram8(DATE_YEAR, 41);
    bench.ram8(DATE_MONTH, 6);
    bench.ram8(DATE_DAY, 3);
    bench.ram8(DAYS_LEFT, 20);
    bench.ram8(WEATHER_KIND, 0);
    bench.ram8(WEATHER_SHOWN, 0);
    bench.ram8(GROUND_CONDITION, 0);
    bench.ram8(CPU_TURN_SETTING, options.turn_setting);
    bench.ram8(CPU_TURN_DISPLAY, options.display);
    bench.ram8(ORIGIN_COLUMN, FIRST_COLUMN);
    bench.ram8(ORIGIN_ROW, FIRST_ROW);
    bench.ram32(RANDOM_SEED, options.seed);
    bench.ram32(CURRENT_ARMY, army_record(1));
    bench.ram8(CURRENT_ARMY_NUMBER, 1);
    bench.ram32(MAP_LOOP_STACK, 0xFFFFFF00);
    // The turn block as an earlier army's turn leaves it (nothing clears it between turns).
    bench.ram8(AI_PASS_VARIANT, 1);
    bench.ram8(AI_SCORING_MODE, 1);
    return true;
}

} // namespace turn_scenario
