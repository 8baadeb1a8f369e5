/*
 * Records guest bus accesses through a global observer hook and filters the record into views by
 * device. begin() points the hook and the active pointer at one log, observe() appends to that log
 * and then runs its tap, and end() clears both but leaves the entries. The views scan the entries
 * afresh at each call, so they hold no state that could fall out of step with the record.
 */
#include "game/testing/access_log.h"

#include <cstdio>

#include "runtime/cpu/bus_observer.h"
#include "runtime/cpu/m68k.h"

namespace {

// The log that observe() appends to, or null. The hook passes no log, so this pointer is how the
// static function finds its object.
AccessLog* active = nullptr;

const char* const kKindNames[] = {"R8", "R16", "R32", "W8", "W16", "W32"};

// The words one write delivers to a port pair at `base` and `base + 2`.
void port_words(const Access& a, uint32_t base, std::vector<PortWord>& out)
{
    // Clearing the low two bits accepts both ports of the pair and their odd bytes: $C00006 and
    // $C00007 match base $C00004.
    if (!a.write() || (a.address & ~3u) != base)
        return;
    if (a.kind == ACCESS_W32) {
        out.push_back({a.address, static_cast<uint16_t>(a.value >> 16)});
        out.push_back({a.address, static_cast<uint16_t>(a.value)});
    } else if (a.kind == ACCESS_W16) {
        out.push_back({a.address, static_cast<uint16_t>(a.value)});
    } else {
        // A byte $8F becomes $8F * $0101 = $8F8F.
        out.push_back({a.address, static_cast<uint16_t>(a.value * 0x0101u)});
    }
}

} // namespace

std::string hex_text(uint32_t v, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%0*X", digits, v);
    return text;
}

std::string describe(const Access& a)
{
    int digits = 2 * static_cast<int>(a.size());
    return std::string(kKindNames[a.kind % 6]) + " " + hex_text(a.address, 6) + " = " + hex_text(a.value, digits) + " @" +
           std::to_string(a.cycle);
}

void PrintTo(const Access& a, std::ostream* os) { *os << describe(a); }
void PrintTo(const PortWord& w, std::ostream* os) { *os << hex_text(w.address, 6) << " <- " << hex_text(w.value, 4); }
void PrintTo(const ByteWrite& w, std::ostream* os) { *os << hex_text(w.address, 6) << " <- " << hex_text(w.value, 2); }

void AccessLog::begin()
{
    // A log that is still recording is ended first, so that its recording() turns false when it
    // loses the hook.
    if (active && active != this)
        active->end();
    entries_.clear();
    base_ = run_cycles;
    recording_ = true;
    active = this;
    bus_access_observer = &AccessLog::observe;
}

void AccessLog::end()
{
    // A log that has already lost the hook to another must not unhook that one.
    if (active == this) {
        active = nullptr;
        bus_access_observer = nullptr;
    }
    recording_ = false;
}

void AccessLog::observe(uint32_t address, uint8_t kind, uint32_t value)
{
    if (!active)
        return;
    active->entries_.push_back({address, kind, value, run_cycles - active->base_});
    if (active->tap_) {
        // The tap gets this copy, so a tap that makes entries_ grow cannot leave its argument
        // dangling.
        const Access a = active->entries_.back();
        active->tap_(a);
    }
}

std::vector<PortWord> AccessLog::vdp_control_words() const
{
    std::vector<PortWord> out;
    for (const Access& a : entries_)
        port_words(a, 0xC00004, out);
    return out;
}

std::vector<PortWord> AccessLog::vdp_data_words() const
{
    std::vector<PortWord> out;
    for (const Access& a : entries_)
        port_words(a, 0xC00000, out);
    return out;
}

std::vector<ByteWrite> AccessLog::z80_ram_writes() const
{
    std::vector<ByteWrite> out;
    for (const Access& a : entries_) {
        if (!a.write() || a.address < 0xA00000 || a.address > 0xA01FFF)
            continue;
        // The Z80 side of the bus is eight bits wide: a word write stores its high byte.
        out.push_back({a.address, a.kind == ACCESS_W8 ? a.value : (a.value >> (8 * (a.size() - 1))) & 0xFF});
    }
    return out;
}

std::vector<uint8_t> AccessLog::sound_requests() const
{
    std::vector<uint8_t> out;
    // Built on the Z80 RAM view, so a word written at $A01C0A also counts, by its high byte.
    for (const ByteWrite& w : z80_ram_writes())
        if (w.address == 0xA01C0A)
            out.push_back(static_cast<uint8_t>(w.value));
    return out;
}

std::vector<uint8_t> AccessLog::psg_bytes() const
{
    std::vector<uint8_t> out;
    // The last test keeps the odd addresses $C00011, $C00013, $C00015 and $C00017; word and long
    // writes are left out.
    for (const Access& a : entries_)
        if (a.kind == ACCESS_W8 && a.address >= 0xC00011 && a.address <= 0xC00017 && (a.address & 1))
            out.push_back(static_cast<uint8_t>(a.value));
    return out;
}

std::vector<ByteWrite> AccessLog::io_writes() const
{
    std::vector<ByteWrite> out;
    for (const Access& a : entries_)
        if (a.write() && a.address >= 0xA10000 && a.address <= 0xA1FFFF)
            out.push_back({a.address, a.value});
    return out;
}

std::string AccessLog::dump(size_t from, size_t count) const
{
    std::string out;
    for (size_t i = from; i < entries_.size() && i < from + count; ++i)
        out += "  [" + std::to_string(i) + "] " + describe(entries_[i]) + "\n";
    return out;
}
