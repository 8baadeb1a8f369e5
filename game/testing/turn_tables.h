#pragma once
// The image tables that the computer's turn and production read at their fixed addresses, as
// one set of values, laid out into a synthetic image (the road's, or a bench's ROM builder).
// The pointer tables (the site-class rows, the attack relation rows, the action texts) point
// into a data area the caller gives.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class FixtureImage;
class RomBuilder;

// Terrain values index 100-byte tables (values 0-99).
constexpr uint32_t TURN_TERRAIN_VALUES = 100;
// Unit kinds (UnitTypeRecord +22) index the kind tables (kinds 0-41).
constexpr uint32_t TURN_UNIT_KINDS = 42;
// Action codes 0-25 index the action texts.
constexpr uint32_t TURN_ACTION_CODES = 26;

using TerrainBytes = std::array<uint8_t, TURN_TERRAIN_VALUES>;
using KindBytes = std::array<uint8_t, TURN_UNIT_KINDS>;

struct TurnTables {
    // $01E3DC: the resupply routine of each unit kind.
    std::array<uint32_t, TURN_UNIT_KINDS> resupply_routines{};
    KindBytes hold_kinds{};     // $01E50E: not 0 = the hold pass handles the kind
    KindBytes garrison_kinds{}; // $01EE3E: not 0 = the garrison pass handles the kind
    // $01E7C0: the withdrawal chance threshold by strength (0-3) and experience / 50 (0-4).
    std::array<std::array<uint16_t, 5>, 4> withdraw_thresholds{};
    TerrainBytes site_scores{};     // $01C346: construction site score; 5 = build beside
    TerrainBytes site_codes{};      // $01C3AA: $FF nothing, 0 own-site rules, 7 always, else an item
    TerrainBytes set_down{};        // $01BCE6: not 0 = a carried unit may be set down
    TerrainBytes transport_waits{}; // $01D3D6: not 0 = a loaded transport near home may wait
    TerrainBytes next_to_home{};    // $022C28: not 0 = placeable next to the home cell
    TerrainBytes terrain_classes{}; // $022C8C: $FF no site; high nibble owner, low nibble class
    TerrainBytes unload_terrain{};  // $022CF0: 0 = no cargo set down on it
    TerrainBytes class_values{};    // $02B18E: the cell's class value
    // $01BC06 and $01BE12: a byte row (indexed by terrain value; 256 bytes, since one pass
    // indexes it with the whole MapCells byte) for each terrain group, type +23 high nibble.
    std::array<std::array<uint8_t, 256>, 16> permission_rows{};
    std::array<std::array<uint8_t, 256>, 16> service_rows{};
    std::array<uint16_t, 8> reach_points_by_day{}; // $020776, by day of the month AND 7
    // $020680: four sets of six cell-index offsets (set 2 x even row + even column).
    std::array<std::array<int16_t, 6>, 4> neighbour_offsets{};
    // $022D54: the attack relation of each acting kind (row) against each kind.
    std::array<KindBytes, TURN_UNIT_KINDS> attack_relations{};
    // $020786: the text of each action code; $0EF28B: the turn's opening line.
    std::array<std::string, TURN_ACTION_CODES> action_texts{};
    std::string opening_text;
};

// Where each table lies in the image.
constexpr uint32_t TURN_RESUPPLY_ROUTINES = 0x01E3DC;
constexpr uint32_t TURN_HOLD_KINDS = 0x01E50E;
constexpr uint32_t TURN_GARRISON_KINDS = 0x01EE3E;
constexpr uint32_t TURN_WITHDRAW_THRESHOLDS = 0x01E7C0;
constexpr uint32_t TURN_SITE_SCORES = 0x01C346;
constexpr uint32_t TURN_SITE_CODES = 0x01C3AA;
constexpr uint32_t TURN_PERMISSION_ROWS = 0x01BC06;
constexpr uint32_t TURN_SET_DOWN = 0x01BCE6;
constexpr uint32_t TURN_SERVICE_ROWS = 0x01BE12;
constexpr uint32_t TURN_TRANSPORT_WAITS = 0x01D3D6;
constexpr uint32_t TURN_NEIGHBOUR_OFFSETS = 0x020680;
constexpr uint32_t TURN_REACH_POINTS_BY_DAY = 0x020776;
constexpr uint32_t TURN_ACTION_TEXTS = 0x020786;
constexpr uint32_t TURN_NEXT_TO_HOME = 0x022C28;
constexpr uint32_t TURN_TERRAIN_CLASSES = 0x022C8C;
constexpr uint32_t TURN_UNLOAD_TERRAIN = 0x022CF0;
constexpr uint32_t TURN_ATTACK_RELATIONS = 0x022D54;
constexpr uint32_t TURN_CLASS_VALUES = 0x02B18E;
constexpr uint32_t TURN_OPENING_TEXT = 0x0EF28B;

// The resupply routines a kind entry may name, and the bare return for kinds not resupplied.
constexpr uint32_t RESUPPLY_NONE = 0x01DEDE;
constexpr uint32_t RESUPPLY_TARGETS_THEN_FLAG1 = 0x01DEE0;
constexpr uint32_t RESUPPLY_TARGETS_THEN_FLAGPAIR = 0x01DEF6;
constexpr uint32_t RESUPPLY_FLAGPAIR_THEN_TARGETS = 0x01DF0C;
constexpr uint32_t RESUPPLY_HOME_THREAT = 0x01DF2C;
constexpr uint32_t RESUPPLY_CROWD_OF_KIND15 = 0x01DF54;

// A block of bytes at an image address.
struct TurnTableBlock {
    uint32_t address;
    std::vector<uint8_t> bytes;
    const char* what;
};

// The tables as blocks at their addresses, the rows and texts they point to laid out from
// `data_area` on (the blocks list says how far). False with a message for a text that cannot
// be laid out.
bool turn_tables_blocks(const TurnTables& t, uint32_t data_area, std::vector<TurnTableBlock>* blocks,
                        std::string* error);
// The blocks placed into an image; false with a message (a block outside the image or over
// bytes placed before).
bool turn_tables_write(FixtureImage& img, const TurnTables& t, uint32_t data_area, std::string* error);
bool turn_tables_write(RomBuilder& rom, const TurnTables& t, uint32_t data_area, std::string* error);

// The hex neighbours of the map: the row below, the same row, the row above, at columns c - 1
// and c from an even row, c and c + 1 from an odd row; the same offsets for either column parity.
std::array<std::array<int16_t, 6>, 4> turn_hex_neighbour_offsets();
// The action texts named after the passes that use each code.
std::array<std::string, TURN_ACTION_CODES> turn_pass_action_texts();
