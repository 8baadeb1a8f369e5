/*
 * Keeps a copy of six work-RAM areas from the moment a map starts, so that the map can later be
 * put back to that moment. Control enters through map_start_hook, which picks a step by program
 * counter; the steps share map_start_state. One step fills the current snapshot, the menu steps
 * offer it and the last one restores it. Saving and loading each take two steps: the first notes
 * the slot from A0, the second moves the snapshot to or from that slot's record. Records reach the
 * disk as one file, read once before its first use and rewritten whole on each save.
 */
#include "port/mapstart/map_start.h"
#include "port/guest_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "port/choices/port_choices.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

MapStartState map_start_state;

namespace {
using port_mem::ram32;
using port_mem::ram8;

struct Area {
    uint32_t address;
    uint32_t size;
};
// The six areas of the game's own saved games, in record order.
constexpr Area AREAS[6] = {
    {0xFFCC00, 256}, {0xFFA000, 4096}, {0xFFB000, 6144}, {0xFFC800, 512}, {0xFF4000, 512}, {0xFFCA00, 256},
};

constexpr uint32_t MAP_NUMBER = 0xFFCC37;
constexpr uint32_t RESTART_UNDER_WAY = 0xFFCC38;
constexpr uint32_t MAP_LOOP_STACK = 0xFFCDA6;
constexpr uint32_t GROUND_WORD = 0xFFCDAA;
constexpr uint32_t MENU_ITEM_TEXT = 0x01184C;
constexpr uint32_t GAME_ITEM_TEXT = 0x0EF463;
constexpr uint32_t SLOT_BASE = 0x200003;
constexpr uint32_t SLOT_STRIDE = 0x5500;
constexpr uint32_t IDENTITY_OFFSET = 0x5480;


void take_areas(MapStartSnapshot& s)
{
    // The areas lie back to back from offset 28: 28 + 256 + 4096 + 6144 + 512 + 512 + 256 = 11804,
    // exactly MAP_START_SIZE. A changed area size must change that constant too, or the copy runs
    // past the record or leaves a gap.
    size_t at = MS_AREAS;
    for (const Area& a : AREAS) {
        // The low 16 bits of the address index work_ram: 0xFFCC00 becomes 0xCC00.
        std::memcpy(s.bytes + at, work_ram + (a.address & 0xFFFF), a.size);
        at += a.size;
    }
}

// Must walk AREAS in the same order as take_areas, since the record stores no addresses. The first
// area covers MAP_NUMBER and RESTART_UNDER_WAY, so both return to their values at the map start.
void put_areas(const MapStartSnapshot& s)
{
    size_t at = MS_AREAS;
    for (const Area& a : AREAS) {
        std::memcpy(work_ram + (a.address & 0xFFFF), s.bytes + at, a.size);
        at += a.size;
    }
}

// A record is whole when its valid byte is 0 or 1 and its unused bytes are 0.
bool record_ok(const uint8_t* r) { return r[MS_VALID] <= 1 && r[2] == 0 && r[3] == 0; }

void system_menu(uint32_t)
{
    if (map_start_restart_text() == 0)
        return;
    // Set on each pass, so the item goes back to the game's text as soon as the snapshot stops
    // being usable.
    port_mem::image_put32(MENU_ITEM_TEXT, map_start_usable() ? map_start_restart_text() : GAME_ITEM_TEXT);
}

void save_loaded()
{
    MapStartState& st = map_start_state;
    // Dropped before the lookup, so a snapshot from the game played until now cannot survive the
    // load of another.
    st.current = MapStartSnapshot{};
    if (st.loading_slot >= 0 && map_start_restart_text() != 0) {
        map_start_file_load();
        uint8_t identity[MS_IDENTITY_SIZE];
        map_start_slot_identity(st.loading_slot, identity);
        const uint8_t* r = st.records[st.loading_slot].bytes;
        // The identity ties the record to the saved game now in the slot, and the map number to
        // the map just loaded. RAM must therefore already hold the loaded game here.
        bool found = r[MS_VALID] == 1 && std::memcmp(r + MS_IDENTITY, identity, MS_IDENTITY_SIZE) == 0 &&
                     r[MS_MAP] == ram8(MAP_NUMBER);
        if (found)
            st.current = st.records[st.loading_slot];
        std::fprintf(stderr, "[KVS] Restart: save %d %s\n", st.loading_slot + 1,
                     found ? "has its map start" : "has no map start");
    }
    // Forgotten even when nothing was found, so a later call without a fresh slot does no lookup.
    st.loading_slot = -1;
}

void save_written()
{
    MapStartState& st = map_start_state;
    if (st.saving_slot >= 0 && map_start_restart_text() != 0) {
        // The write below replaces all three records, so the other slots' records must be in
        // memory first or they would be lost.
        map_start_file_load();
        MapStartSnapshot& r = st.records[st.saving_slot];
        r = st.current;
        // A snapshot of a different map than the one being saved is stored as not valid, which
        // also replaces any older record of the slot.
        if (r.bytes[MS_VALID] == 1 && r.bytes[MS_MAP] != ram8(MAP_NUMBER))
            r.bytes[MS_VALID] = 0;
        // Comes after the copy from current, which would overwrite the identity bytes.
        map_start_slot_identity(st.saving_slot, r.bytes + MS_IDENTITY);
        map_start_file_write();
    }
    st.saving_slot = -1;
}
} // namespace

uint32_t map_start_restart_text()
{
    uint32_t text = port_mem::image32(0x101FFC);
    // Anything outside the range counts as no text, which turns the feature off: 0x0FFFFF gives 0,
    // 0x102000 is accepted.
    return text >= 0x102000 && text <= 0x1FFFFF ? text : 0;
}

bool map_start_usable()
{
    const MapStartSnapshot& s = map_start_state.current;
    return map_start_restart_text() != 0 && ram8(RESTART_UNDER_WAY) == 0 && s.bytes[MS_VALID] == 1 &&
           s.bytes[MS_MAP] == ram8(MAP_NUMBER);
}

int map_start_slot_of(uint32_t address)
{
    // Only 24 address bits count, so 0xFF200003 is slot 0.
    address &= 0xFFFFFF;
    // The lower bound is tested first because the unsigned subtraction would wrap for smaller
    // addresses.
    if (address < SLOT_BASE || (address - SLOT_BASE) % SLOT_STRIDE != 0)
        return -1;
    // 0x20AA03 is 0xAA00 past the base, which gives slot 2; 0x20FF03 gives 3 and is refused.
    uint32_t n = (address - SLOT_BASE) / SLOT_STRIDE;
    return n < MAP_START_SLOTS ? static_cast<int>(n) : -1;
}

void map_start_slot_identity(int slot, uint8_t out[MS_IDENTITY_SIZE])
{
    uint32_t at = SLOT_BASE + static_cast<uint32_t>(slot) * SLOT_STRIDE + IDENTITY_OFFSET;
    // Steps by two addresses per byte: slot 0 is read from 0x205483, 0x205485 and so on up to
    // 0x2054B1.
    for (size_t i = 0; i < MS_IDENTITY_SIZE; ++i)
        out[i] = m68k_read8(at + 2 * static_cast<uint32_t>(i));
}

void map_start_file_load()
{
    MapStartState& st = map_start_state;
    if (st.file_read)
        return;
    // Set before the attempt, so a missing or refused file is not tried again on later calls.
    st.file_read = true;
    std::string path = port_user_path(MAP_START_FILE);
    if (path.empty())
        return;
    // Never waits on a FIFO or a device in the file's place.
    std::string why;
    OpenFailure failure;
    FILE* f = open_regular_file(path, &why, &failure);
    if (!f) {
        if (failure.not_a_file())
            std::fprintf(stderr, "[KVS] Restart: %s ignored (it %s)\n", path.c_str(), why.c_str());
        return;
    }
    // One byte more than a whole file, so a longer file shows up as a wrong count instead of being
    // cut to fit.
    std::vector<uint8_t> data(MAP_START_FILE_SIZE + 1);
    size_t n = std::fread(data.data(), 1, data.size(), f);
    std::fclose(f);
    const char* fault = nullptr;
    if (n < 8 || std::memcmp(data.data(), MAP_START_MAGIC, 8) != 0)
        fault = "not a map-start file";
    else if (n != MAP_START_FILE_SIZE)
        fault = "wrong size";
    else
        for (size_t i = 0; i < MAP_START_SLOTS && !fault; ++i)
            if (!record_ok(data.data() + 8 + i * MAP_START_SIZE))
                fault = "damaged record";
    if (fault) {
        std::fprintf(stderr, "[KVS] Restart: %s ignored (%s)\n", path.c_str(), fault);
        return;
    }
    // Reached only after every record has passed, so a bad file never replaces part of the
    // records.
    for (size_t i = 0; i < MAP_START_SLOTS; ++i)
        std::memcpy(st.records[i].bytes, data.data() + 8 + i * MAP_START_SIZE, MAP_START_SIZE);
}

void map_start_file_remove_stale()
{
    const std::string path = port_user_path(MAP_START_FILE);
    if (!path.empty())
        file_replace_remove_stale(path);
}

bool map_start_file_write()
{
    std::string path = port_user_path(MAP_START_FILE);
    std::vector<uint8_t> data(MAP_START_FILE_SIZE);
    std::memcpy(data.data(), MAP_START_MAGIC, 8);
    for (size_t i = 0; i < MAP_START_SLOTS; ++i)
        std::memcpy(data.data() + 8 + i * MAP_START_SIZE, map_start_state.records[i].bytes, MAP_START_SIZE);
    if (path.empty()) {
        std::fprintf(stderr, "[KVS] Restart: cannot write %s\n", MAP_START_FILE);
        return false;
    }
    // Cleared so that an older error is not reported; if the failure sets none, EIO is named
    // instead.
    errno = 0;
    if (!file_replace_in_place(path, data.data(), data.size(), "[KVS] Restart:")) {
        std::fprintf(stderr, "[KVS] Restart: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    return true;
}

uint32_t map_start_hook(uint32_t pc)
{
    MapStartState& st = map_start_state;
    switch (pc) {
    case 0x0085D4:
        st.current = MapStartSnapshot{};
        // While the restart byte is set no snapshot is taken, and the old one is already gone.
        if (ram8(RESTART_UNDER_WAY) == 0) {
            take_areas(st.current);
            st.current.bytes[MS_MAP] = ram8(MAP_NUMBER);
            st.current.bytes[MS_VALID] = 1;
            std::fprintf(stderr, "[KVS] Restart: start of map %u kept\n", st.current.bytes[MS_MAP]);
        }
        return 0;
    case 0x0117AA:
        system_menu(pc);
        return 0;
    case 0x011860:
        if (map_start_usable()) {
            work_ram[RESTART_UNDER_WAY & 0xFFFF] = 1;
            st.restart_offer = 1;
        }
        return 0;
    case 0x01186C:
        // Clears the byte only if the step at 0x011860 set it, leaving a value set by the game
        // alone. Until then map_start_usable answers false.
        if (st.restart_offer) {
            work_ram[RESTART_UNDER_WAY & 0xFFFF] = 0;
            st.restart_offer = 0;
        }
        return 0;
    case 0x011876:
        if (map_start_usable()) {
            uint32_t text = map_start_restart_text();
            // The text's first byte n shifts the result by 4 * n: text 0x102000 with n = 2 gives
            // 0x10200D.
            m68k_regs.a[1] = text + 5 + 4 * static_cast<uint32_t>(rom_image[text]);
        }
        return 0;
    case 0x01189E:
        if (!map_start_usable())
            return 0;
        put_areas(st.current);
        // This word lies outside the six areas, so put_areas does not reset it.
        work_ram[GROUND_WORD & 0xFFFF] = 0;
        work_ram[(GROUND_WORD + 1) & 0xFFFF] = 0;
        std::fprintf(stderr, "[KVS] Restart: map %u from its start\n", st.current.bytes[MS_MAP]);
        m68k_regs.a[7] = ram32(MAP_LOOP_STACK);
        return 2;
    case 0x0119AA:
        st.loading_slot = map_start_slot_of(m68k_regs.a[0]);
        return 0;
    case 0x011A92:
        save_loaded();
        return 0;
    case 0x011AE6:
        st.saving_slot = map_start_slot_of(m68k_regs.a[0]);
        return 0;
    case 0x011BB0:
        save_written();
        return 0;
    default:
        return 0;
    }
}

void map_start_reset() { map_start_state = MapStartState{}; }
