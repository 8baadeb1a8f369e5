/*
 * Logs work RAM to a file over time, as full copies or lists of changed bytes, each tagged with a
 * phase chosen by key. ram_recording_tick drives it: the first call sets up the file and writes a
 * full record, and later calls count V-blanks, read the keys and write when the interval or a
 * phase change asks for it. All state sits in one Recording, whose RAM copy is what the next
 * change list is measured against. Without an open file, later ticks and writes do nothing.
 */
#include "port/ramrec/ram_recording.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/held_folder.h"
#include "port/hook/port_seams.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr char MAGIC[8] = {'K', 'V', 'R', 'A', 'M', 'L', 'G', '1'};
constexpr uint32_t FLUSH_EVERY = 600;
constexpr uint32_t PHASE_BATTLE = 3;
constexpr int PHASE_KEYS[4] = {SDL_SCANCODE_0, SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3};

struct Recording {
    // Separate from the file pointer, so a recording that is off or failed to open is not set up
    // again on each tick.
    bool set_up = false;
    std::FILE* file = nullptr;
    uint32_t interval = RAM_RECORDING_DEFAULT_EVERY;
    uint32_t vblanks = 0;
    uint32_t phase = 0;
    uint32_t phase_before_battle = 0;
    // Lets a held battle key count as one press; otherwise the phase would flip on every V-blank.
    bool battle_key_was_down = false;
    std::vector<uint8_t> copy;    // the RAM as last written
    std::vector<uint8_t> changes; // 3 bytes per changed byte
};
Recording rec;

void put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// An integer above 0, or nothing.
std::optional<uint32_t> positive_integer(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    // strtoll reports an overflow only through errno and leaves it alone on success, so an old
    // value must be cleared first.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || value <= 0 || value > 0xFFFFFFFFLL)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

void set_up()
{
    rec.set_up = true;
    std::optional<std::string> path = platform_getenv("KV_RAMLOG");
    if (!path || path->empty())
        return;
    // A missing or refused value keeps the default of 8. Zero is refused, which matters because
    // the tick divides by the interval.
    if (std::optional<std::string> every = platform_getenv("KV_RAMLOG_EVERY"))
        if (std::optional<uint32_t> n = positive_integer(*every))
            rec.interval = *n;
    rec.file = held_fopen(*path, "wb");
    if (!rec.file) {
        std::fprintf(stderr, "[KVS] RAM recording: cannot write %s\n", path->c_str());
        return;
    }
    // Must have its full size before the first write, which copies all of work RAM into it.
    rec.copy.assign(WORK_RAM_SIZE, 0);
    rec.changes.reserve(3 * RAM_RECORDING_MAX_CHANGES);
    std::fwrite(MAGIC, 1, sizeof MAGIC, rec.file);
    std::fprintf(stderr,
                 "[KVS] RAM recording to %s, every %u frames; phase via key 0 other, 1 own turn, 2 enemy "
                 "turn, 3 battle on/off\n",
                 path->c_str(), rec.interval);
    // The first record is full, so the change lists after it have a known starting point.
    ram_recording_write(true);
}

// The phase the keys ask for; the current one when they ask for none.
uint32_t phase_from_keys()
{
    bool battle_down = port_host.key_down(PHASE_KEYS[3]);
    bool battle_pressed = battle_down && !rec.battle_key_was_down;
    rec.battle_key_was_down = battle_down;
    // Keys 0 to 2 choose a phase directly and win over the battle key.
    for (uint32_t phase = 0; phase < 3; ++phase)
        if (port_host.key_down(PHASE_KEYS[phase]) && phase != rec.phase)
            return phase;
    if (battle_pressed) {
        // A second press goes back to where the battle began: from phase 1 the presses give 3,
        // then 1.
        if (rec.phase == PHASE_BATTLE)
            return rec.phase_before_battle;
        rec.phase_before_battle = rec.phase;
        return PHASE_BATTLE;
    }
    return rec.phase;
}

} // namespace

const char* ram_recording_phase_name(uint32_t phase)
{
    static const char* const names[4] = {"other", "own turn", "enemy turn", "battle"};
    return phase < 4 ? names[phase] : "?";
}

void ram_recording_tick()
{
    if (!rec.set_up) {
        // This call is not counted, so the opening record carries V-blank 0.
        set_up();
        return;
    }
    if (!rec.file)
        return;
    rec.vblanks += 1;
    uint32_t phase = phase_from_keys();
    if (phase != rec.phase) {
        // Set before the write, because the record's header takes its phase from here.
        rec.phase = phase;
        std::fprintf(stderr, "[KVS] Phase %u (%s) from V-int %u\n", phase, ram_recording_phase_name(phase),
                     rec.vblanks);
        ram_recording_write(false);
        std::fflush(rec.file);
        // The change has already written a record, so returning here avoids a second one when the
        // interval falls on the same V-blank.
        return;
    }
    if (rec.vblanks % rec.interval == 0)
        ram_recording_write(false);
    if (rec.vblanks % FLUSH_EVERY == 0)
        std::fflush(rec.file);
}

void ram_recording_write(bool full)
{
    if (!rec.file)
        return;
    rec.changes.clear();
    if (!full) {
        for (uint32_t offset = 0; offset < WORK_RAM_SIZE; ++offset) {
            if (work_ram[offset] == rec.copy[offset])
                continue;
            // Tested before adding, so 21845 changes still make a list of 65535 bytes; one more
            // would need 65538, above the 65536 of a full copy.
            if (rec.changes.size() / 3 == RAM_RECORDING_MAX_CHANGES) {
                full = true;
                break;
            }
            rec.changes.push_back(static_cast<uint8_t>(offset >> 8));
            rec.changes.push_back(static_cast<uint8_t>(offset));
            rec.changes.push_back(work_ram[offset]);
        }
    }
    // Starts as zeros, which leaves the two unused bytes 6 and 7 at 0.
    uint8_t header[12] = {};
    put32(header, rec.vblanks);
    header[4] = static_cast<uint8_t>(rec.phase);
    header[5] = full ? 0 : 1;
    put32(header + 8, full ? WORK_RAM_SIZE : static_cast<uint32_t>(rec.changes.size() / 3));
    std::fwrite(header, 1, sizeof header, rec.file);
    // When the list overflowed, the entries gathered so far are ignored and the whole RAM is
    // written.
    if (full)
        std::fwrite(work_ram, 1, WORK_RAM_SIZE, rec.file);
    else if (!rec.changes.empty())
        std::fwrite(rec.changes.data(), 1, rec.changes.size(), rec.file);
    // Done after every record, full or not, so the next list holds only what changed since this
    // one.
    std::memcpy(rec.copy.data(), work_ram, WORK_RAM_SIZE);
}

bool ram_recording_active() { return rec.file != nullptr; }
uint32_t ram_recording_interval() { return rec.interval; }
uint32_t ram_recording_phase() { return rec.phase; }

void ram_recording_reset()
{
    if (rec.file)
        std::fclose(rec.file);
    // Also clears the set-up flag, so the next tick reads the environment again.
    rec = Recording{};
}
