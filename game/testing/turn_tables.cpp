#include "game/testing/turn_tables.h"

#include "game/testing/image_records.h"
#include "game/testing/rom_builder.h"
#include "tools/fixture/fixture_image.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
template <size_t N>
std::vector<uint8_t> bytes_of(const std::array<uint8_t, N>& a)
{
    return {a.begin(), a.end()};
}

// Lays the data that pointer tables point to out from `at` on, each piece at an even address.
struct DataArea {
    uint32_t at;
    std::vector<TurnTableBlock>* blocks;
    uint32_t add(std::vector<uint8_t> bytes, const char* what)
    {
        const uint32_t where = at;
        at += static_cast<uint32_t>(bytes.size() + 1) & ~1u;
        blocks->push_back({where, std::move(bytes), what});
        return where;
    }
};

// A table of 16 longs, one per terrain group, each pointing at its row; equal rows share one
// copy.
std::vector<uint8_t> row_pointers(const std::array<std::array<uint8_t, 256>, 16>& rows, DataArea& data,
                                  const char* what)
{
    std::vector<uint8_t> longs;
    std::vector<uint32_t> placed;
    for (size_t g = 0; g < rows.size(); ++g) {
        uint32_t where = 0;
        for (size_t e = 0; e < g && where == 0; ++e)
            if (rows[e] == rows[g])
                where = placed[e];
        if (where == 0)
            where = data.add(bytes_of(rows[g]), what);
        placed.push_back(where);
        put32(longs, where);
    }
    return longs;
}

} // namespace

bool turn_tables_blocks(const TurnTables& t, uint32_t data_area, std::vector<TurnTableBlock>* blocks,
                        std::string* error)
{
    blocks->clear();
    std::vector<TurnTableBlock> data_blocks;
    DataArea data{data_area, &data_blocks};

    std::vector<uint8_t> b;
    for (uint32_t r : t.resupply_routines)
        put32(b, r);
    blocks->push_back({TURN_RESUPPLY_ROUTINES, b, "resupply routines"});
    blocks->push_back({TURN_HOLD_KINDS, bytes_of(t.hold_kinds), "hold kinds"});
    blocks->push_back({TURN_GARRISON_KINDS, bytes_of(t.garrison_kinds), "garrison kinds"});
    b.clear();
    for (const auto& row : t.withdraw_thresholds)
        for (uint16_t w : row)
            put16(b, w);
    blocks->push_back({TURN_WITHDRAW_THRESHOLDS, b, "withdrawal thresholds"});
    blocks->push_back({TURN_SITE_SCORES, bytes_of(t.site_scores), "site scores"});
    blocks->push_back({TURN_SITE_CODES, bytes_of(t.site_codes), "site codes"});
    blocks->push_back({TURN_SET_DOWN, bytes_of(t.set_down), "set-down terrain"});
    blocks->push_back({TURN_TRANSPORT_WAITS, bytes_of(t.transport_waits), "transport waits"});
    blocks->push_back({TURN_NEXT_TO_HOME, bytes_of(t.next_to_home), "next to home"});
    blocks->push_back({TURN_TERRAIN_CLASSES, bytes_of(t.terrain_classes), "terrain classes"});
    blocks->push_back({TURN_UNLOAD_TERRAIN, bytes_of(t.unload_terrain), "unload terrain"});
    blocks->push_back({TURN_CLASS_VALUES, bytes_of(t.class_values), "class values"});
    blocks->push_back({TURN_PERMISSION_ROWS, row_pointers(t.permission_rows, data, "permission row"),
                       "permission rows"});
    blocks->push_back({TURN_SERVICE_ROWS, row_pointers(t.service_rows, data, "service row"), "service rows"});
    b.clear();
    for (uint16_t w : t.reach_points_by_day)
        put16(b, w);
    blocks->push_back({TURN_REACH_POINTS_BY_DAY, b, "reach points by day"});
    b.clear();
    for (const auto& set : t.neighbour_offsets)
        for (int16_t o : set)
            put16(b, static_cast<uint16_t>(o));
    blocks->push_back({TURN_NEIGHBOUR_OFFSETS, b, "neighbour offsets"});
    b.clear();
    for (const KindBytes& row : t.attack_relations)
        put32(b, data.add(bytes_of(row), "attack relation row"));
    blocks->push_back({TURN_ATTACK_RELATIONS, b, "attack relations"});
    b.clear();
    for (const std::string& text : t.action_texts) {
        std::vector<uint8_t> bytes = text_bytes(text);
        if (bytes.empty()) {
            *error = "action text \"" + text + "\" cannot be laid out (1-256 characters)";
            return false;
        }
        put32(b, data.add(std::move(bytes), "action text"));
    }
    blocks->push_back({TURN_ACTION_TEXTS, b, "action texts"});
    const std::vector<uint8_t> opening = text_bytes(t.opening_text);
    if (opening.empty()) {
        *error = "the opening text cannot be laid out (1-256 characters)";
        return false;
    }
    blocks->push_back({TURN_OPENING_TEXT, opening, "opening text"});
    blocks->insert(blocks->end(), data_blocks.begin(), data_blocks.end());
    return true;
}

namespace {
template <class Place>
bool write_blocks(const TurnTables& t, uint32_t data_area, std::string* error, Place place)
{
    std::vector<TurnTableBlock> blocks;
    if (!turn_tables_blocks(t, data_area, &blocks, error))
        return false;
    for (const TurnTableBlock& block : blocks)
        if (!place(block)) {
            *error = std::string("turn table ") + block.what + ": " + *error;
            return false;
        }
    return true;
}
} // namespace

bool turn_tables_write(FixtureImage& img, const TurnTables& t, uint32_t data_area, std::string* error)
{
    return write_blocks(t, data_area, error, [&](const TurnTableBlock& block) {
        if (img.place(block.address, block.bytes))
            return true;
        *error = img.last_error();
        return false;
    });
}

bool turn_tables_write(RomBuilder& rom, const TurnTables& t, uint32_t data_area, std::string* error)
{
    return write_blocks(t, data_area, error, [&](const TurnTableBlock& block) {
        if (rom.bytes(block.address, block.bytes))
            return true;
        *error = rom.last_error();
        return false;
    });
}

std::array<std::array<int16_t, 6>, 4> turn_hex_neighbour_offsets()
{
    // Odd rows (sets 0 and 1): columns c and c + 1 of the rows above and below.
    const std::array<int16_t, 6> odd_row = {64, 65, -1, 1, -64, -63};
    const std::array<int16_t, 6> even_row = {63, 64, -1, 1, -65, -64};
    return {odd_row, odd_row, even_row, even_row};
}

std::array<std::string, TURN_ACTION_CODES> turn_pass_action_texts()
{
    return {"STANDS BY",  "CAPTURES",  "ATTACKS",   "SEEKS SUPPLY", "PICKS UP",  "BOARDS",     "SUPPLIES",
            "FIRES",      "DELIVERS",  "RETURNS",   "UNLOADS",      "UNLOADS",   "STEPS OFF",  "BUILDS",
            "TRANSPORTS", "TRANSPORTS", "FIGHTS",   "WITHDRAWS",    "ADVANCES",  "CLOSES UP",  "MOVES UP",
            "HOLDS",      "ENGAGES",   "RESUPPLIES", "GARRISONS",   "DISBANDS"};
}
