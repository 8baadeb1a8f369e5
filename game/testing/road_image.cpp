#include "game/testing/road_image.h"

#include "game/testing/encoders.h"
#include "host/main/korvrun_boot_image.h"

namespace {

// A routine whose work the road does not need: it returns at once.
constexpr const char *RETURN_AT_ONCE = R"(
    rts
)";

} // namespace

const std::vector<RoadStandIn> &road_stand_ins() {
  static const std::vector<RoadStandIn> list = {
      {0x00054A, "opening_sequence",
       "the scripted opening: the road only needs its frames to run and Start "
       "to reach the soft restart",
       BOOT_OPENING},
      {0x002006, "campaign_intro_sequence",
       "the campaign's opening briefing: a scripted screen the new campaign "
       "calls before play; nothing of it is read "
       "later",
       RETURN_AT_ONCE},
      {0x002CB2, "vint_mode6_sequence",
       "mode 6's button test, called by the interpreted opening each frame",
       BOOT_MODE6, true},
      {0x005AC6, "wait_vblank",
       "the wait for V-blank of the interpreted opening", BOOT_WAIT_VBLANK,
       true},
      {0x010F2E, "print_weather_lines",
       "the weather lines of the army's turn screen (saved-games and reports "
       "subsystem): the road's weather is clear "
       "and its lines are not checked",
       RETURN_AT_ONCE},
      {0x019E7A, "army_turn_auto",
       "the computer army's turn: its armies make no move on the road",
       RETURN_AT_ONCE},
  };
  return list;
}

const std::vector<UnitType> &road_unit_types() {
  static const std::vector<UnitType> types = [] {
    std::vector<UnitType> t(4);
    t[0].name = "RIFLEMEN";
    t[0].move_points = 6;
    t[0].movement_class = 1;
    t[0].full_supply = 8;
    t[0].full_strength = 10;
    t[0].sight = 2;
    t[0].price = 10;
    t[0].weapons = {1, 0, 0, 0};
    t[1].name = "TANKS   ";
    t[1].move_points = 8;
    t[1].movement_class = 2;
    t[1].full_supply = 6;
    t[1].full_strength = 10;
    t[1].sight = 3;
    t[1].price = 30;
    t[1].kind = 1;
    t[1].weapons = {2, 1, 0, 0};
    t[2].name = "GUNS    ";
    t[2].move_points = 4;
    t[2].movement_class = 1;
    t[2].full_supply = 5;
    t[2].full_strength = 8;
    t[2].sight = 2;
    t[2].price = 25;
    t[2].kind = 2;
    t[2].weapons = {3, 0, 0, 0};
    t[3].name = "SCOUTS  ";
    t[3].move_points = 10;
    t[3].movement_class = 2;
    t[3].full_supply = 4;
    t[3].full_strength = 6;
    t[3].sight = 4;
    t[3].price = 15;
    t[3].kind = 3;
    t[3].weapons = {1, 0, 0, 0};
    return t;
  }();
  return types;
}

const std::vector<Weapon> &road_weapons() {
  static const std::vector<Weapon> weapons = [] {
    std::vector<Weapon> w(4);
    // Weapon 0: no weapon (the empty slots).
    w[1].name_index = 1;
    w[1].kind = 1;
    w[1].effect = {60, 30, 10, 0, 0};
    w[1].shots_class0 = 2;
    w[1].shots_other = 1;
    w[1].range = 1;
    w[1].initiative = 3;
    w[1].full_ammo = {9, 9, 9, 9};
    w[2].name_index = 2;
    w[2].kind = 2;
    w[2].effect = {50, 70, 20, 0, 0};
    w[2].shots_class0 = 2;
    w[2].shots_other = 2;
    w[2].range = 1;
    w[2].initiative = 5;
    w[2].full_ammo = {6, 6, 6, 6};
    w[3].name_index = 3;
    w[3].kind = 3;
    w[3].effect = {80, 40, 40, 0, 0};
    w[3].shots_class0 = 1;
    w[3].shots_other = 1;
    w[3].range = 3;
    w[3].initiative = 2;
    w[3].full_ammo = {4, 4, 4, 4};
    return w;
  }();
  return weapons;
}

const std::vector<RoadArmy> &road_armies() {
  static const std::vector<RoadArmy> armies = {
      {"BLUE ARMY",
       6,
       1,
       500,
       0x01,
       5,
       4,
       {{5, 4, 0}, {5, 6, 1}, {6, 5, 2}, {7, 3, 3}}},
      {"RED ARMY ",
       6,
       2,
       400,
       0x02,
       10,
       10,
       {{10, 10, 0}, {11, 11, 1}, {12, 9, 2}}},
  };
  return armies;
}

Scenario road_scenario() {
  Scenario s;
  s.name = "ROADMAP ";
  s.map_data = 0;
  s.year = 41;
  s.month = 6;
  s.day = 28;
  s.days = 20;
  s.first_column = 1;
  s.end_column = 17;
  s.first_row = 1;
  s.end_row = 17;
  s.outcome = {0, 0, 0, 0, 0, 0};
  s.production = {0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<RoadArmy> &armies = road_armies();
  for (size_t a = 0; a < armies.size(); ++a) {
    ArmyEntry &e = s.armies[a];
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

std::vector<uint8_t> road_map_cells() {
  std::vector<uint8_t> cells(4096, ROAD_OUTSIDE);
  for (uint32_t row = 1; row <= 16; ++row)
    for (uint32_t column = 1; column <= 16; ++column) {
      uint8_t code = ROAD_PLAIN;
      if (column >= 13 && row >= 13)
        code = ROAD_SEA;
      else if ((row * 7 + column * 3) % 11 == 0)
        code = ROAD_FOREST;
      cells[row * 64 + column] = code;
    }
  return cells;
}

namespace {

bool place_or_say(FixtureImage &img, uint32_t at,
                  const std::vector<uint8_t> &bytes, const char *what,
                  std::string *error) {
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
bool road_campaign_tables(FixtureImage &img, std::string *error) {
  if (!place_or_say(img, SCENARIO_TABLE, scenario_bytes(road_scenario()),
                    "scenario record", error))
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
  for (const RoadArmy &a : road_armies()) {
    for (const RoadUnit &u : a.units) {
      stream.push_back(u.row);
      stream.push_back(static_cast<uint8_t>(u.column << 2 | (u.type >> 8 & 3)));
      stream.push_back(static_cast<uint8_t>(u.type));
    }
    stream.push_back(0xFF);
    for (size_t i = 0; i < 9; ++i)
      names.push_back(static_cast<uint8_t>(a.name[i]));
  }
  if (!place_or_say(img, ROAD_PLACEMENT_STREAM, stream, "unit placement",
                    error) ||
      !place_or_say(img, ROAD_ARMY_NAMES, names, "army names", error))
    return false;
  for (size_t t = 0; t < road_unit_types().size(); ++t)
    if (!place_or_say(
            img, static_cast<uint32_t>(UNIT_TYPE_TABLE + UNIT_TYPE_SIZE * t),
            unit_type_bytes(road_unit_types()[t]), "unit type", error))
      return false;
  for (size_t w = 0; w < road_weapons().size(); ++w)
    if (!place_or_say(img,
                      static_cast<uint32_t>(WEAPON_TABLE + WEAPON_SIZE * w),
                      weapon_bytes(road_weapons()[w]), "weapon", error))
      return false;
  // Terrain rows: movement kind = terrain class = the code's own kind in every
  // ground condition (plain 0, forest 1, sea 2, outside 3).
  for (uint8_t code : {ROAD_PLAIN, ROAD_FOREST, ROAD_SEA, ROAD_OUTSIDE}) {
    TerrainRow row;
    for (TerrainPair &p : row)
      p = {static_cast<uint8_t>(code - 1), static_cast<uint8_t>(code - 1)};
    if (!place_or_say(img, TERRAIN_ROW_TABLE + 12u * code,
                      terrain_row_bytes(row), "terrain row", error))
      return false;
  }
  return true;
}

// Tiles of one colour each, `count` of them, tile i in colour first + i (mod
// 15, never 0).
std::vector<uint32_t> road_tiles(uint32_t count, uint32_t first) {
  std::vector<uint32_t> rows;
  for (uint32_t t = 0; t < count; ++t) {
    const uint32_t colour = 1 + (first + t) % 15;
    for (uint32_t r = 0; r < 8; ++r)
      rows.push_back((r == 0 ? 0x01111110u : 0x11111111u) * colour);
  }
  return rows;
}

// The map screen's tile sets: packed art for the map tiles, the unit tiles, the
// status-panel frame and the two further sets, the unit overlay and mask
// unpacked.
bool road_map_graphics(FixtureImage &img, std::string *error) {
  struct Art {
    uint32_t at, tiles, first;
    const char *what;
  };
  for (const Art &a :
       {Art{0x038A56, 8, 1, "map tiles"}, Art{0x03540E, 4, 3, "map graphics"},
        Art{0x03995C, 4, 5, "panel frame"}, Art{0x03A49E, 2, 7, "map graphics"},
        Art{0x037E64, 72, 2, "unit tiles"}}) {
    std::vector<uint8_t> packed;
    if (!encode_art(road_tiles(a.tiles, a.first), {}, &packed, error) ||
        !place_or_say(img, a.at, packed, a.what, error))
      return false;
  }
  std::vector<uint8_t> overlay(192), mask(192);
  for (uint32_t i = 0; i < 192; ++i) {
    overlay[i] = i % 4 == 0 ? 0x0F : 0x00;
    mask[i] = i % 4 == 0 ? 0xF0 : 0xFF;
  }
  if (!place_or_say(img, 0x039A1E, overlay, "unit overlay", error) ||
      !place_or_say(img, 0x039F5E, mask, "unit mask", error))
    return false;
  // The map palette (all four lines, for ground conditions 0-2 and 3-5): a
  // colour table of offset 0 and 64 colours.
  for (uint32_t at : {0x03822Eu, 0x0382B0u}) {
    std::vector<uint8_t> palette = {0x00, 63};
    for (uint32_t c = 0; c < 64; ++c) {
      const uint16_t colour =
          c % 16 == 0
              ? 0
              : static_cast<uint16_t>(((c * 5) & 0xE) << 8 |
                                      ((c * 3) & 0xE) << 4 | ((c * 7) & 0xE));
      palette.push_back(static_cast<uint8_t>(colour >> 8));
      palette.push_back(static_cast<uint8_t>(colour));
    }
    if (!place_or_say(img, at, palette, "map palette", error))
      return false;
  }
  // The status panel's frame: 38 x 6 cells, the panel tiles in order from the
  // base word.
  std::vector<uint16_t> frame(38 * 6);
  for (uint32_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint16_t>(0xA6B0 + i % 4);
  TilemapOptions options;
  options.value_bits = 2;
  options.base = 0xA6B0;
  std::vector<uint8_t> packed;
  return encode_tilemap(frame, options, &packed, error) &&
         place_or_say(img, 0x03981C, packed, "panel frame map", error);
}

} // namespace

bool road_image_build(FixtureImage &img, std::string *error) {
  error->clear();
  if (!boot_fixture_tables(img) || !boot_title_tables(img)) {
    *error = img.last_error();
    return false;
  }
  if (!road_campaign_tables(img, error) || !road_map_graphics(img, error))
    return false;
  for (const RoadStandIn &s : road_stand_ins()) {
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

bool road_image_write(const std::string &path, std::string *error) {
  FixtureImage img;
  return road_image_build(img, error) && img.write(path, error);
}
