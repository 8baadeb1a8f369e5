#include "game/testing/road_image.h"

#include "game/testing/encoders.h"
#include "game/testing/sequence_fixture.h"
#include "host/main/korvrun_boot_image.h"

// The mode-6 V-blank jobs by request byte: 0 (and the unused 5 and 7) the plane and sprite
// buffers, 1 the strips and then those buffers, 8 the buffers with no palette transfer; the
// art jobs copy the tile buffer at $FF0800 once and clear the request: 2 to tile $3E4 on (the
// opening's pages), 3 the dissolve's three pieces, 4 the roll's letters, 6 and 9 the opening's
// later art.
const std::array<uint32_t, 10>& road_sequence_transfers()
{
    static const std::array<uint32_t, 10> jobs = {0x002E40, 0x002D58, 0x002F2E, 0x0030A8, 0x00318A,
                                                  0x002E40, 0x002FB2, 0x002E40, 0x002E40, 0x003004};
    return jobs;
}

// The command loop's cursor step table: a long a combination of held directions (Up 1, Down 2,
// Left 4, Right 8), the step routine of that direction or the bare return.
const std::vector<RoadStandIn>& road_stand_ins()
{
    // Every routine the road reaches is translated.
    static const std::vector<RoadStandIn> list;
    return list;
}

const std::vector<UnitType>& road_unit_types()
{
    struct Row {
        const char* name;
        uint8_t move_points, movement_class, supply, strength, sight;
        uint16_t price;
        uint8_t kind;
        std::array<uint16_t, 4> weapons;
    };
    static const Row rows[] = {
        {"RIFLEMEN", 6, 1, 8, 10, 2, 10, 0, {1, 0, 0, 0}},
        {"TANKS   ", 8, 2, 6, 10, 3, 30, 1, {2, 1, 0, 0}},
        {"GUNS    ", 4, 1, 5, 8, 2, 25, 2, {3, 0, 0, 0}},
        {"SCOUTS  ", 10, 2, 4, 6, 4, 15, 3, {1, 0, 0, 0}},
    };
    static const std::vector<UnitType> types = [] {
        std::vector<UnitType> t;
        for (const Row& r : rows) {
            UnitType u;
            u.name = r.name;
            u.move_points = r.move_points;
            u.movement_class = r.movement_class;
            u.full_supply = r.supply;
            u.full_strength = r.strength;
            u.sight = r.sight;
            u.price = r.price;
            u.kind = r.kind;
            u.weapons = r.weapons;
            // The riflemen take sites.
            if (r.kind == 0)
                u.flags25 = 0x01;
            t.push_back(u);
        }
        return t;
    }();
    return types;
}

const std::vector<Weapon>& road_weapons()
{
    struct Row {
        std::array<uint8_t, 5> effect;
        uint8_t shots_class0, shots_other, range, initiative, ammo;
    };
    // Weapon 0 is no weapon (the empty slots); weapon n has name n and kind n.
    static const Row rows[] = {
        {{0, 0, 0, 0, 0}, 0, 0, 0, 0, 0},
        {{60, 30, 10, 0, 0}, 2, 1, 1, 3, 9},
        {{50, 70, 20, 0, 0}, 2, 2, 1, 5, 6},
        {{80, 40, 40, 0, 0}, 1, 1, 3, 2, 4},
    };
    static const std::vector<Weapon> weapons = [] {
        std::vector<Weapon> w;
        for (const Row& r : rows) {
            Weapon x;
            x.name_index = x.kind = static_cast<uint8_t>(w.size());
            x.effect = r.effect;
            x.shots_class0 = r.shots_class0;
            x.shots_other = r.shots_other;
            x.range = r.range;
            x.initiative = r.initiative;
            x.full_ammo = {r.ammo, r.ammo, r.ammo, r.ammo};
            w.push_back(x);
        }
        return w;
    }();
    return weapons;
}

const std::vector<RoadArmy>& road_armies()
{
    static const std::vector<RoadArmy> armies = {
        {"BLUE ARMY", 6, 1, 500, 0x01, 5, 4, {{5, 4, 0}, {5, 6, 1}, {6, 5, 2}, {7, 3, 3}}},
        {"RED ARMY ", 6, 2, 400, 0x02, 10, 10, {{10, 10, 0}, {8, 7, 1}, {12, 9, 2}, {8, 4, 0}}},
    };
    return armies;
}

Scenario road_scenario()
{
    Scenario s;
    s.name = "ROADMAP ";
    s.map_data = 0;
    s.year = 41;
    s.month = 6;
    s.day = 28;
    s.days = 20;
    s.countdown = ROAD_COUNTDOWN;
    s.first_column = 1;
    s.end_column = 17;
    s.first_row = 1;
    s.end_row = 17;
    // Outcome messages 0; a quick win leads to map 31, a late win ends the campaign.
    s.outcome = {0, ROAD_SECOND_MAP, 0, ROAD_NEXT_MAP_LATE_WIN, 0, 0};
    s.production = {0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<RoadArmy>& armies = road_armies();
    for (size_t a = 0; a < armies.size(); ++a) {
        ArmyEntry& e = s.armies[a];
        e.name_index = static_cast<uint8_t>(a);
        e.country = static_cast<uint8_t>(a);
        e.unit_slots = armies[a].slots;
        e.controller = armies[a].controller;
        e.funds = armies[a].funds;
        e.alliance = armies[a].alliance;
        // The army's home cell (ArmyRecord +12 row, +13 column), where its turn
        // centres the view.
        e.byte5 = armies[a].home_row;
        e.byte4 = armies[a].home_column;
    }
    return s;
}

namespace {

// MapCells of a map whose playing area is columns 1-16, rows 1-16 (the code of each cell from
// `code_at(row, column)`), the outside code everywhere else.
template <typename F> std::vector<uint8_t> road_land(F code_at)
{
    std::vector<uint8_t> cells(4096, ROAD_OUTSIDE);
    for (uint32_t row = 1; row <= 16; ++row)
        for (uint32_t column = 1; column <= 16; ++column)
            cells[row * 64 + column] = code_at(row, column);
    return cells;
}

} // namespace

Scenario road_second_scenario()
{
    Scenario s = road_scenario();
    s.name = "SECOND  ";
    s.map_data = 1;
    s.day = 29;
    s.days = 12;
    s.countdown = ROAD_SECOND_COUNTDOWN;
    s.briefing = 2;
    s.outcome = {0, 0, 0, ROAD_NEXT_MAP_LATE_WIN, 0, 0};
    // The player's army keeps its units and gets 100 more; army 1 has its base and nothing else.
    s.armies[0].funds = 100;
    s.armies[1].funds = 0;
    s.armies[1].byte5 = ROAD_SECOND_BASE_ROW;
    s.armies[1].byte4 = ROAD_SECOND_BASE_COLUMN;
    return s;
}

std::vector<uint8_t> road_second_map_cells()
{
    std::vector<uint8_t> cells = road_land([](uint32_t row, uint32_t column) {
        return row >= 14 ? ROAD_SEA : (row * 5 + column * 2) % 13 == 0 ? ROAD_FOREST : ROAD_PLAIN;
    });
    cells[ROAD_SECOND_TOWN_ROW * 64 + ROAD_SECOND_TOWN_COLUMN] = ROAD_TOWN_NOBODY;
    cells[ROAD_SECOND_BASE_ROW * 64 + ROAD_SECOND_BASE_COLUMN] = ROAD_BASE_ARMY1;
    return cells;
}

std::vector<uint8_t> road_map_cells()
{
    std::vector<uint8_t> cells = road_land([](uint32_t row, uint32_t column) {
        return column >= 13 && row >= 13           ? ROAD_SEA
               : (row * 7 + column * 3) % 11 == 0 ? ROAD_FOREST
                                                  : ROAD_PLAIN;
    });
    cells[ROAD_TOWN_ROW * 64 + ROAD_TOWN_COLUMN] = ROAD_TOWN_NOBODY;
    cells[ROAD_BASE_ROW * 64 + ROAD_BASE_COLUMN] = ROAD_BASE_ARMY1;
    return cells;
}

TurnTables road_turn_tables()
{
    // Terrain values of the road's codes (the second byte of their terrain rows).
    constexpr uint8_t PLAIN = ROAD_PLAIN - 1, FOREST = ROAD_FOREST - 1;
    TurnTables t;
    // Kinds 0-3 are the road's riflemen, tanks, guns and scouts; each gets a resupply rule of its
    // own, every other kind none.
    t.resupply_routines.fill(RESUPPLY_NONE);
    t.resupply_routines[0] = RESUPPLY_TARGETS_THEN_FLAG1;
    t.resupply_routines[1] = RESUPPLY_TARGETS_THEN_FLAGPAIR;
    t.resupply_routines[2] = RESUPPLY_FLAGPAIR_THEN_TARGETS;
    t.resupply_routines[3] = RESUPPLY_HOME_THREAT;
    // The guns hold their ground and garrison their army's sites.
    t.hold_kinds[2] = 1;
    t.garrison_kinds[2] = 1;
    // A weak, green unit withdraws most often: (4 - strength) x (5 - experience / 50) x 10.
    for (uint16_t s = 0; s < 4; ++s)
        for (uint16_t c = 0; c < 5; ++c)
            t.withdraw_thresholds[s][c] = static_cast<uint16_t>((4 - s) * (5 - c) * 10);
    // Nothing is built on the road's terrain, and no terrain is a site.
    t.site_codes.fill(0xFF);
    t.terrain_classes.fill(0xFF);
    // Land takes units set down and placed, and is open to every terrain group; sea and the
    // outside are not.
    for (uint8_t land : {PLAIN, FOREST}) {
        t.set_down[land] = 1;
        t.next_to_home[land] = 1;
        t.unload_terrain[land] = 1;
        for (auto& row : t.permission_rows)
            row[land] = 1;
    }
    // The towns (terrain values 4-6): sites of class 2 held by nobody (owner 8), army 0 and army
    // 1; land as above, worth more, and a service site of their army for every terrain group.
    for (uint8_t owner = 0; owner < 3; ++owner) {
        const uint8_t town = ROAD_TOWN_NOBODY - 1 + owner;
        t.terrain_classes[town] = static_cast<uint8_t>((owner == 0 ? 8 : owner - 1) << 4 | 2);
        t.set_down[town] = 1;
        t.next_to_home[town] = 1;
        t.unload_terrain[town] = 1;
        t.class_values[town] = 10;
        for (auto& row : t.permission_rows)
            row[town] = 1;
        for (auto& row : t.service_rows)
            row[town] = 1;
    }
    t.class_values[PLAIN] = 2;
    t.class_values[FOREST] = 4;
    t.reach_points_by_day = {12, 14, 16, 18, 20, 18, 16, 14};
    t.neighbour_offsets = turn_hex_neighbour_offsets();
    // Every kind of the road attacks every other one in full.
    for (uint32_t a = 0; a < road_unit_types().size(); ++a)
        for (uint32_t b = 0; b < road_unit_types().size(); ++b)
            t.attack_relations[road_unit_types()[a].kind][road_unit_types()[b].kind] = 6;
    t.action_texts = turn_pass_action_texts();
    t.opening_text = "COMPUTER TURN";
    return t;
}

namespace {

bool place_or_say(FixtureImage& img, uint32_t at, const std::vector<uint8_t>& bytes, const char* what,
                  std::string* error)
{
    if (bytes.empty()) {
        *error = std::string("the road's ") + what + " has no bytes";
        return false;
    }
    if (!img.place(at, bytes)) {
        *error = std::string("the road's ") + what + ": " + img.last_error();
        return false;
    }
    return true;
}

// The campaign of map 0: its record, packed map, unit placement, army names,
// unit types, weapons and terrain.
bool road_campaign_tables(FixtureImage& img, std::string* error)
{
    if (!place_or_say(img, SCENARIO_TABLE, scenario_bytes(road_scenario()), "scenario record", error))
        return false;
    std::vector<uint8_t> packed;
    if (!encode_lzss(road_map_cells(), {}, &packed, error) ||
        !place_or_say(img, ROAD_MAP_STREAM, packed, "packed map", error) ||
        !img.place_be32(ROAD_MAP_DATA_TABLE, ROAD_MAP_STREAM) ||
        !img.place_be32(ROAD_PLACEMENT_TABLE, ROAD_PLACEMENT_STREAM)) {
        if (error->empty())
            *error = img.last_error();
        return false;
    }
    std::vector<uint8_t> stream, names;
    for (const RoadArmy& a : road_armies()) {
        for (const RoadUnit& u : a.units) {
            stream.push_back(u.row);
            stream.push_back(static_cast<uint8_t>(u.column << 2 | (u.type >> 8 & 3)));
            stream.push_back(static_cast<uint8_t>(u.type));
        }
        stream.push_back(0xFF);
        for (size_t i = 0; i < 9; ++i)
            names.push_back(static_cast<uint8_t>(a.name[i]));
    }
    if (!place_or_say(img, ROAD_PLACEMENT_STREAM, stream, "unit placement", error) ||
        !place_or_say(img, ROAD_ARMY_NAMES, names, "army names", error))
        return false;
    // Map 31 (map data 1): its record, packed map and placement, whose two lists are empty (the
    // player's is skipped in any case, as its army brings its units).
    std::vector<uint8_t> second;
    if (!place_or_say(img, SCENARIO_TABLE + SCENARIO_SIZE * ROAD_SECOND_MAP, scenario_bytes(road_second_scenario()),
                      "second scenario record", error) ||
        !encode_lzss(road_second_map_cells(), {}, &second, error) ||
        !place_or_say(img, ROAD_SECOND_MAP_STREAM, second, "second packed map", error) ||
        !place_or_say(img, ROAD_SECOND_PLACEMENT_STREAM, {0xFF, 0xFF}, "second unit placement", error))
        return false;
    if (!img.place_be32(ROAD_MAP_DATA_TABLE + 4, ROAD_SECOND_MAP_STREAM) ||
        !img.place_be32(ROAD_PLACEMENT_TABLE + 4, ROAD_SECOND_PLACEMENT_STREAM)) {
        *error = img.last_error();
        return false;
    }
    for (size_t t = 0; t < road_unit_types().size(); ++t)
        if (!place_or_say(img, static_cast<uint32_t>(UNIT_TYPE_TABLE + UNIT_TYPE_SIZE * t),
                          unit_type_bytes(road_unit_types()[t]), "unit type", error))
            return false;
    for (size_t w = 0; w < road_weapons().size(); ++w)
        if (!place_or_say(img, static_cast<uint32_t>(WEAPON_TABLE + WEAPON_SIZE * w), weapon_bytes(road_weapons()[w]),
                          "weapon", error))
            return false;
    // Terrain rows: movement kind = terrain class = the code's own kind in every
    // ground condition (plain 0, forest 1, sea 2, outside 3).
    // The towns move like plain land; their terrain values are their own (4-6).
    // The bases are plain land in both bytes.
    for (uint8_t code : {ROAD_PLAIN, ROAD_FOREST, ROAD_SEA, ROAD_OUTSIDE, ROAD_TOWN_NOBODY, ROAD_TOWN_ARMY0,
                         ROAD_TOWN_ARMY1, ROAD_BASE_ARMY0, ROAD_BASE_ARMY1}) {
        TerrainRow row;
        const bool base = code >= ROAD_BASE_ARMY0;
        const uint8_t kind = code >= ROAD_TOWN_NOBODY ? ROAD_PLAIN - 1 : code - 1;
        for (TerrainPair& p : row)
            p = {kind, static_cast<uint8_t>(base ? ROAD_PLAIN - 1 : code - 1)};
        if (!place_or_say(img, TERRAIN_ROW_TABLE + 12u * code, terrain_row_bytes(row), "terrain row", error))
            return false;
    }
    // The towns' site bytes (kind 1; owner 8 nobody, army 0, army 1), the bases' (the home kind
    // $A0 + army), the town and base codes of army 0 and the town code of nobody plus 1 for site
    // kinds 1 and 2, and the capture bonus of every type (+9 below 5): 5, so that a unit of
    // strength 10 takes a full town or base in one action.
    return place_or_say(img, TERRAIN_SITE_TABLE + ROAD_TOWN_NOBODY, {0x18, 0x10, 0x11}, "town site bytes", error) &&
           place_or_say(img, TERRAIN_SITE_TABLE + ROAD_BASE_ARMY0, {0xA0, 0xA1}, "base site bytes", error) &&
           place_or_say(img, 0x00B4FE, {0, ROAD_TOWN_ARMY0, ROAD_BASE_ARMY0, 0}, "capture codes", error) &&
           place_or_say(img, 0x00B502, {0, ROAD_TOWN_ARMY0, 0, 0}, "nobody's codes", error) &&
           place_or_say(img, 0x00B506, {5}, "capture bonus", error);
}

// A colour table of offset 0 and 64 colours (all four lines), colour 0 of each line black.
bool road_palette(FixtureImage& img, uint32_t at, const char* what, std::string* error)
{
    std::vector<uint8_t> palette = {0x00, 63};
    for (uint32_t c = 0; c < 64; ++c) {
        const uint16_t colour =
            c % 16 == 0 ? 0 : static_cast<uint16_t>(((c * 5) & 0xE) << 8 | ((c * 3) & 0xE) << 4 | ((c * 7) & 0xE));
        palette.push_back(static_cast<uint8_t>(colour >> 8));
        palette.push_back(static_cast<uint8_t>(colour));
    }
    return place_or_say(img, at, palette, what, error);
}

// Tiles of one colour each, `count` of them, tile i in colour first + i (mod
// 15, never 0).
std::vector<uint32_t> road_tiles(uint32_t count, uint32_t first)
{
    std::vector<uint32_t> rows;
    for (uint32_t t = 0; t < count; ++t) {
        const uint32_t colour = 1 + (first + t) % 15;
        for (uint32_t r = 0; r < 8; ++r)
            rows.push_back((r == 0 ? 0x01111110u : 0x11111111u) * colour);
    }
    return rows;
}

// Packed art of `tiles` tiles at `at`.
bool road_art(FixtureImage& img, uint32_t at, uint32_t tiles, uint32_t first, const char* what, std::string* error)
{
    std::vector<uint8_t> packed;
    return encode_art(road_tiles(tiles, first), {}, &packed, error) && place_or_say(img, at, packed, what, error);
}

// A packed tile map of `columns` x `rows` words: the caller's base word plus 0-3 in turn.
bool road_tilemap(FixtureImage& img, uint32_t at, uint32_t columns, uint32_t rows, uint16_t base, const char* what,
                  std::string* error)
{
    std::vector<uint16_t> words(columns * rows);
    for (uint32_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(base + i % 4);
    TilemapOptions options;
    options.value_bits = 2;
    options.base = base;
    std::vector<uint8_t> packed;
    return encode_tilemap(words, options, &packed, error) && place_or_say(img, at, packed, what, error);
}

// A packed tile map of `columns` x `rows` copies of one word, in few bytes.
bool road_tilemap_flat(FixtureImage& img, uint32_t at, uint32_t columns, uint32_t rows, uint16_t word,
                       const char* what, std::string* error)
{
    TilemapOptions options;
    options.value_bits = 0;
    options.base = word;
    std::vector<uint8_t> packed;
    return encode_tilemap(std::vector<uint16_t>(columns * rows, word), options, &packed, error) &&
           place_or_say(img, at, packed, what, error);
}

// A packed tile map of `columns` x `rows` words running up from the base word, in few bytes.
bool road_tilemap_run(FixtureImage& img, uint32_t at, uint32_t columns, uint32_t rows, uint16_t base, const char* what,
                      std::string* error)
{
    std::vector<uint16_t> words(columns * rows);
    for (uint32_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(base + i);
    TilemapOptions options;
    options.value_bits = 11;
    options.base = base;
    std::vector<uint8_t> packed;
    return encode_tilemap(words, options, &packed, error) && place_or_say(img, at, packed, what, error);
}

// The map screen's tile sets: packed art for the map tiles, the unit tiles, the
// status-panel frame and the two further sets, the unit overlay and mask
// unpacked.
bool road_map_graphics(FixtureImage& img, std::string* error)
{
    struct Art {
        uint32_t at, tiles, first;
        const char* what;
    };
    for (const Art& a :
         {Art{0x038A56, 8, 1, "map tiles"}, Art{0x03540E, 4, 3, "map graphics"}, Art{0x03995C, 4, 5, "panel frame"},
          Art{0x03A49E, 2, 7, "map graphics"}, Art{0x037E64, 72, 2, "unit tiles"}}) {
        std::vector<uint8_t> packed;
        if (!encode_art(road_tiles(a.tiles, a.first), {}, &packed, error) ||
            !place_or_say(img, a.at, packed, a.what, error))
            return false;
    }
    std::vector<uint8_t> overlay(192), mask(192);
    for (uint32_t i = 0; i < 192; ++i) {
        // A frame of colour 15 on the top row of each tile; the rest of the overlay is clear.
        overlay[i] = i % 32 < 4 ? 0xFF : 0x00;
        mask[i] = i % 32 < 4 ? 0x00 : 0xFF;
    }
    if (!place_or_say(img, 0x039A1E, overlay, "unit overlay", error) ||
        !place_or_say(img, 0x039F5E, mask, "unit mask", error))
        return false;
    // The map palette (all four lines, for ground conditions 0-2 and 3-5).
    for (uint32_t at : {0x03822Eu, 0x0382B0u})
        if (!road_palette(img, at, "map palette", error))
            return false;
    // The status panel's frames: the map's, 38 x 6 cells from the panel tiles, and the
    // unit-data one, one panel tile throughout; the menu window's tiles and its cursor
    // pictures, one for each menu size.
    if (!road_tilemap(img, 0x03981C, 38, 6, 0xA6B0, "panel frame map", error) ||
        !road_tilemap_flat(img, 0x039868, 38, 6, ROAD_PANEL_FLAT_WORD, "unit panel frame map", error) ||
        !road_art(img, 0x03A60A, 4, 9, "menu window tiles", error))
        return false;
    // The weapon menu's strip over the status panel (38 x 6 cells from the panel tiles) and the
    // target menu's window frame (23 x 5 cells).
    if (!road_tilemap_flat(img, 0x0398A0, 38, 6, ROAD_PANEL_FLAT_WORD, "weapon menu strip map", error) ||
        !road_tilemap_flat(img, 0x0398E6, 23, 5, 0x0000, "target window frame map", error))
        return false;
    // The terrain layer: for every ground condition the same graphic table (terrain code n has
    // the plain graphic n), and graphic n draws the six cells of a map cell with map tile n.
    std::vector<uint8_t> graphics(128);
    for (uint32_t code = 0; code < 128; ++code)
        graphics[code] = static_cast<uint8_t>(code <= ROAD_OUTSIDE         ? code
                                              : code <= ROAD_TOWN_ARMY1    ? 5
                                              : code >= ROAD_BASE_ARMY0 && code <= ROAD_BASE_ARMY1 ? ROAD_PLAIN
                                                                                                   : ROAD_OUTSIDE);
    if (!place_or_say(img, ROAD_GROUND_GRAPHICS, graphics, "ground graphics", error))
        return false;
    for (uint32_t c = 0; c < 6; ++c)
        if (!img.place_be32(0x013214 + 4 * c, ROAD_GROUND_GRAPHICS)) {
            *error = "the road's ground graphic tables: " + img.last_error();
            return false;
        }
    std::vector<uint8_t> words;
    for (uint32_t g = 0; g <= 5; ++g) // graphic 5: the towns
        for (uint32_t i = 0; i < 6; ++i) {
            words.push_back(0x00);
            words.push_back(static_cast<uint8_t>(g));
        }
    if (!place_or_say(img, 0x038332, words, "terrain graphics", error))
        return false;
    // The whole-map view's panel strip: 33 x 3 cells and its tiles.
    if (!road_tilemap_run(img, 0x0C7512, 33, 3, 0xA01D, "panel strip map", error) ||
        !road_art(img, 0x0C752C, 4, 11, "panel strip tiles", error))
        return false;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t map = ROAD_CURSOR_MAPS + 0x40 * k;
        const std::vector<uint8_t> entry = {2,
                                            static_cast<uint8_t>(2 + k),
                                            static_cast<uint8_t>(map >> 24),
                                            static_cast<uint8_t>(map >> 16),
                                            static_cast<uint8_t>(map >> 8),
                                            static_cast<uint8_t>(map)};
        if (!place_or_say(img, 0x03840A + 6 * k, entry, "cursor picture", error) ||
            !road_tilemap(img, map, 2, 2 + k, 0, "cursor picture map", error))
            return false;
    }
    return true;
}

// Movement costs (a row of 60 bytes a movement class, a byte a movement kind): class 0, the
// weapons' range, crosses everything at 1; foot (class 1) pays 2 in forest, wheels (class 2) 3;
// neither enters the sea or the outside. With them, the neighbour offsets of the player's path
// trace at $00AE10.
bool road_move_costs(FixtureImage& img, std::string* error)
{
    const uint8_t rows[3][4] = {{1, 1, 1, 1}, {1, 2, 255, 255}, {1, 3, 255, 255}};
    for (uint32_t c = 0; c < 3; ++c) {
        std::vector<uint8_t> row(60, 255);
        for (uint32_t k = 0; k < 4; ++k)
            row[k] = rows[c][k];
        if (!place_or_say(img, ROAD_MOVE_COSTS + 60 * c, row, "movement costs", error))
            return false;
    }
    // The player's path trace walks back over the same hex neighbours as the computer's.
    std::vector<uint8_t> offsets;
    for (const auto& set : turn_hex_neighbour_offsets())
        for (int16_t o : set) {
            offsets.push_back(static_cast<uint8_t>(static_cast<uint16_t>(o) >> 8));
            offsets.push_back(static_cast<uint8_t>(o));
        }
    return place_or_say(img, 0x00AE10, offsets, "the path trace's neighbour offsets", error);
}

// The computer-turn display dialog: its frame map (its art is the system menu's), heading, value
// texts and item table (the item labelled `label`); and button sequence 3, which offers its fourth
// value: Left, Right, Left.
bool road_view_dialog(FixtureImage& img, uint32_t label, std::string* error)
{
    if (!road_tilemap(img, 0x0C6D5A, 21, 9, 0, "view dialog frame map", error))
        return false;
    const struct {
        uint32_t at;
        const char* text;
    } texts[] = {{0x0EF502, "ENEMY TURNS"}, {0x0EF514, "OPEN"}, {0x0EF519, "HID"}, {0x0EF51D, "OWN"},
                 {0x0EF521, "CPU"}};
    for (const auto& t : texts)
        if (!place_or_say(img, t.at, text_bytes(t.text), "view dialog text", error))
            return false;
    // One MenuEntry (cell 0, 0; the label; the value's drawing; the step of the value) and the end
    // word.
    std::vector<uint8_t> table = {0, 0};
    for (uint32_t v : {label, 0x012328u, 0x012360u})
        for (int shift = 24; shift >= 0; shift -= 8)
            table.push_back(static_cast<uint8_t>(v >> shift));
    table.push_back(0xFF);
    table.push_back(0xFF);
    return place_or_say(img, ROAD_VIEW_ITEMS, table, "view dialog item", error) &&
           place_or_say(img, ROAD_BUTTON_SEQUENCES + 4 * 2, {2, 4, 8, 4}, "button sequence 3", error);
}

// The command menu of the unit in hand and the menu after its move, with their texts.
bool road_menus(FixtureImage& img, std::string* error)
{
    uint32_t at = ROAD_TEXTS;
    auto text = [&](const std::string& t, uint32_t* where) {
        *where = at;
        const std::vector<uint8_t> bytes = text_bytes(t);
        if (!place_or_say(img, at, bytes, "menu text", error))
            return false;
        at += static_cast<uint32_t>(bytes.size() + 1) & ~1u;
        return true;
    };
    uint32_t move = 0, done = 0;
    if (!text("MOVE", &move) || !text("DONE", &done))
        return false;
    uint32_t attack = 0, end_turn = 0;
    if (!text("ATTACK", &attack) || !text("END TURN", &end_turn))
        return false;
    uint32_t system = 0, take = 0;
    if (!text("SYSTEM", &system))
        return false;
    // The map menu (Start with no order under way): its title, the item that ends the turn and
    // the system menu.
    const std::vector<uint8_t> title = text_bytes("MAP");
    if (!place_or_say(img, ROAD_MAP_MENU_TITLE, title, "map menu title", error) ||
        !place_or_say(img, ROAD_MAP_MENU,
                      menu_bytes({MenuItem::plain(end_turn, ROAD_END_TURN), MenuItem::plain(system, ROAD_SYSTEM_MENU)}),
                      "map menu", error))
        return false;
    // The system menu's items (save, load, surrender, quit), the confirmations behind the last
    // two, and the save/load window's slot list and its confirmation of an occupied slot.
    uint32_t save = 0, load = 0, quit = 0, yes = 0, no = 0;
    if (!text("SAVE", &save) || !text("LOAD", &load) || !text("QUIT", &quit) || !text("YES", &yes) ||
        !text("NO", &no))
        return false;
    // The command menu's assault on the site under the unit, after the others.
    if (!text("TAKE", &take))
        return false;
    // The list menu of an empty cell near the home cell: the placing of an off-map unit (shown
    // while the army has one) and the purchase of a new unit (shown while it has a free slot), so
    // that the menu is shown only with an item; its title; the terrain values that no unit is put
    // on next to the home cell (the sea and the outside).
    // Last, the computer-turn display dialog (through its driver, whose return goes back to the
    // player's command loop).
    uint32_t place = 0, buy = 0, view = 0;
    if (!text("PLACE", &place) || !text("BUY", &buy) || !text("VIEW", &view) ||
        !place_or_say(img, 0x00F76C,
                      menu_bytes({MenuItem::conditional(0, 1, false, place, 0x010502),
                                  MenuItem::conditional(0, 2, false, buy, 0x00F948),
                                  MenuItem::plain(view, ROAD_VIEW_DIALOG)}),
                      "list menu", error) ||
        !road_view_dialog(img, view, error) ||
        !place_or_say(img, 0x0EF24D, text_bytes("UNIT"), "list menu title", error) ||
        !place_or_say(img, 0x010234, {ROAD_SEA - 1, ROAD_OUTSIDE - 1, 0xFF}, "home exclusions", error))
        return false;
    // The unit list window: its list item (drawn by the unit row routine; the handler long only
    // has to be non-zero), its ten headings, palette and frame map (its art is the system menu's).
    if (!place_or_say(img, 0x01076C, menu_bytes({{0x8000, 0x0108F8, 0x0108F8}}), "unit list item", error) ||
        !road_palette(img, 0x0C78CA, "unit list palette", error) ||
        !road_tilemap(img, 0x0C664A, 40, 28, 0x805D, "unit list frame map", error))
        return false;
    uint32_t heading = 0x0EF1BE;
    for (char h = '0'; h <= '9'; ++h) {
        const std::vector<uint8_t> bytes = text_bytes({'H', h});
        if (!place_or_say(img, heading, bytes, "unit list heading", error))
            return false;
        heading += static_cast<uint32_t>(bytes.size());
    }
    const struct {
        uint32_t at;
        const char* text;
    } fixed_texts[] = {{0x0EF423, "SYSTEM"},    {0x0EF45F, "END"},       {0x0EF463, "GIVE"},
                       {0x0EF468, "SAVE GAME"}, {0x0EF473, "LOAD GAME"}, {0x0EF253, "QUIT"},
                       {0x0EF080, "/"},         {0x0EF082, "EMPTY"},     {0x0EFF68, "SAVE DAMAGED"},
                       {0x0EFF7F, "RESET"}};
    for (const auto& t : fixed_texts)
        if (!place_or_say(img, t.at, text_bytes(t.text), "system menu text", error))
            return false;
    const struct {
        uint32_t at;
        std::vector<MenuItem> items;
    } tables[] = {
        {0x011836, {MenuItem::plain(save, 0x011AAE), MenuItem::plain(load, 0x0118F2),
                    MenuItem::plain(0x0EF463, 0x011860), MenuItem::plain(quit, 0x0118B6)}},
        {0x011888, {MenuItem::plain(yes, 0x01189E), MenuItem::plain(no, 0x011882)}},
        {0x0118D2, {MenuItem::plain(yes, 0x0118E8), MenuItem::plain(no, 0x0118CC)}},
        // The slot list's handler long only has to be non-zero for the menu to take a choice;
        // its callers run the slot confirmation themselves.
        {0x011D16, {{0x8000, 0x011D22, 0x011DC6}}},
        {0x011E16, {MenuItem::plain(yes, 0x011E0A), MenuItem::plain(no, 0x011E10)}},
    };
    for (const auto& t : tables)
        if (!place_or_say(img, t.at, menu_bytes(t.items), "system menu table", error))
            return false;
    // The screens' art and their frames' tile maps (the palette table is the map's).
    if (!road_art(img, 0x0C6496, 4, 11, "system menu art", error) ||
        !road_tilemap(img, 0x0C6C32, 8, 16, 0xA099, "system menu frame map", error) ||
        !road_tilemap(img, 0x0C6DF2, 27, 12, 0xA01D, "save window frame map", error))
        return false;
    // The save signature, and the battery RAM window in the header: odd bytes $200001-$20FFFF.
    const std::vector<uint8_t> signature = road_save_signature();
    const std::vector<uint8_t> window = {'R', 'A', 0xF8, 0x20, 0x00, 0x20, 0x00, 0x01, 0x00, 0x20, 0xFF, 0xFF};
    if (!place_or_say(img, ROAD_SAVE_SIGNATURE, signature, "save signature", error) ||
        !place_or_say(img, 0x0001B0, window, "battery RAM window", error))
        return false;
    // The menu window's frame: a record whose +2 long is its tile map (10 x 6 cells).
    const uint32_t frame = ROAD_CURSOR_MAPS + 0x200;
    const std::vector<uint8_t> record = {0x0A,
                                         0x06,
                                         static_cast<uint8_t>(frame >> 24),
                                         static_cast<uint8_t>(frame >> 16),
                                         static_cast<uint8_t>(frame >> 8),
                                         static_cast<uint8_t>(frame)};
    if (!place_or_say(img, 0x038440, record, "menu window frame", error) ||
        !road_tilemap(img, frame, 10, 6, 0, "menu window frame map", error))
        return false;
    // The weapon menu and the target menu: one list item each (the list at $FFEC00), drawn by
    // the menu's own entry routine; the handler long is never used.
    if (!place_or_say(img, ROAD_WEAPON_MENU_ITEMS, menu_bytes({{0x8000, 0x00D326, 0x00D448}}), "weapon menu", error) ||
        !place_or_say(img, ROAD_TARGET_MENU_ITEMS, menu_bytes({{0x8000, 0x00D5D8, 0x00D682}}), "target menu", error))
        return false;
    return place_or_say(
               img, ROAD_COMMAND_MENU,
               menu_bytes({MenuItem::plain(move, ROAD_MOVE_ORDER), MenuItem::plain(attack, ROAD_ATTACK_ORDER),
                           MenuItem::plain(take, ROAD_TAKE_SITE)}),
               "command menu", error) &&
           place_or_say(
               img, ROAD_AFTER_MOVE_MENU,
               menu_bytes({MenuItem::plain(done, ROAD_ACTION_FINISH), MenuItem::plain(attack, ROAD_WEAPON_GATE)}),
               "after-move menu", error);
}

bool road_cursor_steps(FixtureImage& img, std::string* error)
{
    // (And the scripted screens' transfer routines and packed data, for the opening and the
    // campaign's briefing.)
    for (uint32_t n = 0; n < 10; ++n)
        if (!img.place_be32(0x0049FA + 4 * n, road_sequence_transfers()[n])) {
            *error = "the road's sequence table: " + img.last_error();
            return false;
        }
    if (!sequence_fixture_streams(img)) {
        *error = "the road's sequence streams: " + img.last_error();
        return false;
    }
    // Map 31's briefing: picture 0 (map 0's), one marker, a one-line text of two characters. And
    // the turn screen's line while a countdown runs.
    if (!place_or_say(img, 0x004F82 + ROAD_SECOND_MAP, {0}, "second map picture", error) ||
        !place_or_say(img, 0x004A22 + 32 * ROAD_SECOND_MAP,
                      {0, ROAD_SECOND_MARKER_X, 0, ROAD_SECOND_MARKER_Y, 0, 0}, "second map marker", error) ||
        !place_or_say(img, ROAD_SECOND_BRIEFING_TEXT, {0x41, 0x23, 0x24}, "second briefing text", error) ||
        !place_or_say(img, 0x101F50, text_bytes("UNTIL"), "countdown line", error))
        return false;
    if (!img.place_be32(0x109420 + 4 * ROAD_SECOND_MAP, ROAD_SECOND_BRIEFING_TEXT)) {
        *error = "the road's second briefing text pointer: " + img.last_error();
        return false;
    }
    const uint32_t none = 0x008958;
    const uint32_t steps[16] = {none,     0x00895A, 0x00895E, none, 0x008962, 0x00896A, 0x008976, none,
                                0x008966, 0x008982, 0x00898E, none, none,     none,     none,     none};
    for (uint32_t i = 0; i < 16; ++i)
        if (!img.place_be32(ROAD_CURSOR_STEP_TABLE + 4 * i, steps[i])) {
            *error = "the road's cursor step table: " + img.last_error();
            return false;
        }
    return true;
}

// Puts `count` longs of `value` from `at` on.
bool road_longs(FixtureImage& img, uint32_t at, uint32_t count, uint32_t value, const char* what, std::string* error)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!img.place_be32(at + 4 * i, value)) {
            *error = std::string("the road's ") + what + ": " + img.last_error();
            return false;
        }
    return true;
}

// The hit table, a row for each state of the object hit: the object hit keeps its handler, the
// shot that hit it becomes a hit on its target.
bool road_hit_table(FixtureImage& img, std::string* error)
{
    for (uint32_t state = 0; state < 8; ++state)
        if (!img.place_be32(0x016682 + 8 * state, 0) || !img.place_be32(0x016686 + 8 * state, 0x0167FC)) {
            *error = "the road's hit table: " + img.last_error();
            return false;
        }
    return true;
}

// The battle screen's graphics: every unit type draws graphics set 0, one picture piece of 2 x 2
// cells at every scale; the effect, shot and frame art of every number is one small art stream.
bool road_battle_graphics(FixtureImage& img, std::string* error)
{
    if (!road_art(img, ROAD_BATTLE_ART, 4, 12, "battle art", error) ||
        !road_tilemap(img, ROAD_BATTLE_PIECE_MAP, 2, 2, 0, "battle piece map", error) ||
        !place_or_say(img, ROAD_BATTLE_PIECES, {0x00, 2, 2}, "battle piece list", error))
        return false;
    // Set record 0 (every type's word +20 is 0): set 0, no piece skipped and one drawn on every
    // terrain class and battle kind.
    if (!place_or_say(img, 0x087254, {0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "battle set record", error))
        return false;
    std::vector<uint8_t> colours;
    for (uint32_t c = 0; c < 10; ++c) {
        colours.push_back(static_cast<uint8_t>(c % 8 * 2));
        colours.push_back(static_cast<uint8_t>(0x2E - c));
    }
    if (!place_or_say(img, 0x085800, colours, "battle set colours", error))
        return false;
    // The backdrop art (tiles from $608), in place.
    if (!road_art(img, 0x0623B8, 4, 6, "backdrop art", error))
        return false;
    // The backdrop's tile maps (40 cells wide: the bottom strip, the short and the full-height
    // backdrop), the banner's art and tile map.
    if (!road_tilemap_flat(img, 0x03AC68, 40, 6, 0x46A9, "bottom strip map", error) ||
        !road_tilemap_flat(img, 0x0620AC, 40, 11, 0x0608, "short backdrop map", error) ||
        !road_tilemap_flat(img, 0x062174, 40, 23, 0x0608, "backdrop map", error) ||
        !road_art(img, 0x03AB3E, 2, 13, "banner art", error) ||
        !road_tilemap_flat(img, 0x03ACB0, 7, 1, 0xE6A9, "banner map", error))
        return false;
    // The side pictures: every picture number has the same variants (no pairing class), each the
    // battle art, palette set 0 and the script {tile map 0, element 0}; element 0 is the 4 x 4
    // cells of tile map 0 at column 10, row 5 of the back image.
    std::vector<uint8_t> variants;
    for (uint32_t v = 0; v < 5; ++v)
        variants.insert(variants.end(), {static_cast<uint8_t>(ROAD_BATTLE_ART >> 24),
                                         static_cast<uint8_t>(ROAD_BATTLE_ART >> 16),
                                         static_cast<uint8_t>(ROAD_BATTLE_ART >> 8), static_cast<uint8_t>(ROAD_BATTLE_ART),
                                         0, 2, 0, 0});
    if (!place_or_say(img, ROAD_BATTLE_PICTURE, variants, "picture variants", error) ||
        !road_longs(img, 0x05E2AC, 256, ROAD_BATTLE_PICTURE, "picture directory", error) ||
        !road_tilemap_run(img, ROAD_BATTLE_PICTURE_MAP, 4, 4, 0, "picture tile map", error) ||
        !road_longs(img, 0x05ECA0, 1, ROAD_BATTLE_PICTURE_MAP, "picture tile maps", error) ||
        !place_or_say(img, 0x05EA48, {10, 5, 3, 3, 0, 0}, "picture element", error))
        return false;
    std::vector<uint8_t> picture_colours;
    for (uint32_t c = 0; c < 60; ++c) {
        picture_colours.push_back(static_cast<uint8_t>(c % 8 * 2 & 0x0E));
        picture_colours.push_back(static_cast<uint8_t>(0xE0 - 0x10 * (c % 10) + c % 6 * 2));
    }
    if (!place_or_say(img, 0x062736, picture_colours, "picture palette set", error))
        return false;
    // The art tables: frame tiles, tile map and piece list of set 0; effect art 0-5; shot art of
    // shot kinds 0-3; the effect handlers of shot kinds 0-3 (the plain straight shot); the
    // figures' handlers.
    return road_longs(img, 0x092B74, 1, ROAD_BATTLE_ART, "frame art table", error) &&
           road_longs(img, 0x0F14B0, 1, ROAD_BATTLE_PIECE_MAP, "piece map table", error) &&
           road_longs(img, 0x0F0F6C, 1, ROAD_BATTLE_PIECES, "piece list table", error) &&
           road_longs(img, 0x0F534E, 6, ROAD_BATTLE_ART, "effect art table", error) &&
           road_longs(img, 0x0F3C0E, 4, ROAD_BATTLE_ART, "shot art table", error) &&
           road_longs(img, 0x015F08, 4, 0x0160C0, "effect handler table", error) &&
           // The figures of both sides, every figure-set row and lane: wait, then fire.
           road_longs(img, 0x017E24, 9 * 4, 0x016C16, "side 0 figure handlers", error) &&
           road_longs(img, 0x017F04, 9 * 4, 0x016C16, "side 1 figure handlers", error) && road_hit_table(img, error);
}

// The ending's texts and colours: variant 1's 20 captions and 7 typed lines from $0EFC70,
// variant 0's 6 + 2 typed lines from $0EFE89 (two characters each, so that the typing is short),
// the picture's ten colours of palette line 1 at $0CFFDA, and the closing roll's target colours
// (32 from $0EDCD8 for lines 0 and 1, 6 from $0D49BC for line 2).
bool road_ending_data(FixtureImage& img, std::string* error)
{
    struct Group {
        uint32_t at;
        char first;
        uint32_t count;
    } const groups[] = {{ROAD_ENDING_TEXTS_1, 'C', 20}, {0, 'T', 7}, {ROAD_ENDING_TEXTS_0, 'W', 8}};
    uint32_t at = 0;
    for (const Group& g : groups) {
        if (g.at)
            at = g.at;
        for (uint32_t i = 0; i < g.count; ++i) {
            const std::vector<uint8_t> bytes = text_bytes({g.first, static_cast<char>('A' + i)});
            if (!place_or_say(img, at, bytes, "ending text", error))
                return false;
            at += static_cast<uint32_t>(bytes.size());
        }
    }
    auto words = [](const std::vector<uint16_t>& colours) {
        std::vector<uint8_t> bytes;
        for (uint16_t c : colours) {
            bytes.push_back(static_cast<uint8_t>(c >> 8));
            bytes.push_back(static_cast<uint8_t>(c));
        }
        return bytes;
    };
    const std::vector<uint16_t> roll = road_roll_colours();
    return place_or_say(img, ROAD_BRIEFING_COLOURS, words(road_briefing_colours()), "briefing colours", error) &&
           place_or_say(img, ROAD_BRIEFING_CYCLE, words(road_briefing_cycle_table()), "briefing colour cycle", error) &&
           place_or_say(img, ROAD_ENDING_COLOURS, words(road_ending_colours()), "ending colours", error) &&
           place_or_say(img, ROAD_ROLL_COLOURS, words({roll.begin(), roll.begin() + 32}), "roll colours", error) &&
           place_or_say(img, ROAD_ROLL_LINE_2_COLOURS, words({roll.begin() + 32, roll.end()}), "roll colours", error);
}

} // namespace

std::vector<uint16_t> road_ending_colours()
{
    std::vector<uint16_t> colours;
    for (uint16_t i = 0; i < 10; ++i)
        colours.push_back(static_cast<uint16_t>((i * 0x0202 + 0x0020) & 0x0EEE));
    return colours;
}

std::vector<uint16_t> road_briefing_colours()
{
    return {0x0002, 0x0224, 0x0446, 0x0668, 0x088A};
}

std::vector<uint16_t> road_briefing_cycle_table()
{
    std::vector<uint16_t> colours;
    for (uint16_t i = 0; i < 4 * 13; ++i)
        colours.push_back(static_cast<uint16_t>((0x0A40 + i * 0x0116) & 0x0EEE));
    return colours;
}

std::vector<uint16_t> road_roll_colours()
{
    std::vector<uint16_t> colours;
    for (uint16_t i = 0; i < 38; ++i)
        colours.push_back(static_cast<uint16_t>((0x0E02 + i * 0x0124) & 0x0EEE));
    return colours;
}

std::vector<uint8_t> road_save_signature()
{
    std::vector<uint8_t> signature(64);
    for (uint32_t i = 0; i < 64; ++i)
        signature[i] = static_cast<uint8_t>(0x4B + 7 * i);
    return signature;
}

std::vector<uint8_t> road_opening_z80_program()
{
    // LD A,($1FFF); LD ($1FF4),A; JR back to 0: the last command byte echoed at $1FF4. The rest of
    // the 353 bytes is never reached.
    std::vector<uint8_t> program = {0x3A, 0xFF, 0x1F, 0x32, 0xF4, 0x1F, 0x18, 0xF8};
    for (uint32_t i = static_cast<uint32_t>(program.size()); i < 353; ++i)
        program.push_back(static_cast<uint8_t>(0x5A + 3 * i));
    return program;
}

std::vector<uint8_t> road_opening_z80_tail()
{
    return {0xC3, 0x5A, 0xA5, 0x3C};
}

bool road_image_build(FixtureImage& img, std::string* error)
{
    error->clear();
    if (!boot_fixture_tables(img) || !boot_title_tables(img)) {
        *error = img.last_error();
        return false;
    }
    if (!road_campaign_tables(img, error) || !road_map_graphics(img, error) || !road_move_costs(img, error) ||
        !road_menus(img, error) || !road_cursor_steps(img, error) || !road_battle_graphics(img, error) ||
        !road_ending_data(img, error) ||
        !place_or_say(img, ROAD_OPENING_Z80_PROGRAM, road_opening_z80_program(), "opening's Z80 program", error) ||
        !place_or_say(img, ROAD_OPENING_Z80_TAIL, road_opening_z80_tail(), "opening's Z80 bytes", error) ||
        !turn_tables_write(img, road_turn_tables(), ROAD_TURN_DATA, error))
        return false;
    for (const RoadStandIn& s : road_stand_ins()) {
        std::vector<uint8_t> code;
        if (!m68k_assemble(s.source, s.address, &code, error)) {
            *error = std::string(s.name) + ": " + *error;
            return false;
        }
        if (!place_or_say(img, s.address, code, s.name, error))
            return false;
    }
    return true;
}

bool road_image_write(const std::string& path, std::string* error)
{
    FixtureImage img;
    return road_image_build(img, error) && img.write(path, error);
}
