/*
 * Turns a crash into a text report and names the addresses in it from a symbol table held for the
 * whole process. Symbols are loaded and sorted first; the stack walk then looks up each plausible
 * return address by binary search, and without a table it prints bare addresses. The same report
 * goes to standard error and then to the log file, so a log that cannot be opened still leaves the
 * first copy.
 */
#include "runtime/diag/crash_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/file_open.h"
#include "platform/held_folder.h"
#include "runtime/fiber/game_fiber.h"

namespace {

struct Symbol {
    uint32_t address;
    std::string name;
};
std::vector<Symbol> symbols;

const char* const RULE = "=========================================================================\n";

} // namespace

int crash_report_load_symbols(const char* path)
{
    if (!path)
        return 0;
    FILE* f = open_regular_file(path); // never waits on a FIFO in the file's place
    if (!f)
        return 0;
    // Cleared only once the file is open, so a null path or a failed open keeps the old table.
    symbols.clear();
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        // The header needs its own test: read as hex, "addr" would pass as $ADD and become a
        // symbol.
        if (*p == '\0' || *p == '#' || *p == '\r' || *p == '\n' || std::strncmp(line, "addr,", 5) == 0 ||
            std::strncmp(line, "address,", 8) == 0)
            continue;
        const char* comma = std::strchr(p, ',');
        if (!comma)
            continue;
        char* end = nullptr;
        // Base 16 takes the digits with or without 0x and stops at the first other character, so
        // "00F600 ," gives $F600.
        const unsigned long v = std::strtoul(p, &end, 16);
        if (end == p || (v == 0 && p[0] != '0'))
            continue;
        std::string name(comma + 1);
        // Keeps the text up to a second comma; with none, find returns npos and substr keeps it
        // all. Blanks before the name stay, those after it go.
        name = name.substr(0, name.find(','));
        while (!name.empty() && std::strchr(" \t\r\n", name.back()))
            name.pop_back();
        if (name.empty())
            continue;
        try {
            symbols.push_back({static_cast<uint32_t>(v), name});
        } catch (...) {
            // Out of memory: stop reading and keep the rows loaded so far.
            break;
        }
    }
    std::fclose(f);
    // The binary search in crash_report_format_address depends on this order. Rows with equal
    // addresses end up in no fixed order, and the lookup takes the last of them.
    std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
    return static_cast<int>(symbols.size());
}

void crash_report_clear_symbols() { symbols.clear(); }

std::string crash_report_format_address(uint32_t address)
{
    char buf[128];
    // Finds the first symbol beyond the address, so the entry before it is the nearest one at or
    // below. If there is none before it, the table is empty or starts higher.
    auto it = std::upper_bound(symbols.begin(), symbols.end(), address,
                               [](uint32_t a, const Symbol& s) { return a < s.address; });
    if (it != symbols.begin()) {
        const Symbol& s = *(it - 1);
        const uint32_t d = address - s.address;
        if (d == 0)
            std::snprintf(buf, sizeof buf, "$%06X %s", address, s.name.c_str());
        else if (d <= 512)
            std::snprintf(buf, sizeof buf, "$%06X %s+%u", address, s.name.c_str(), d);
        else
            std::snprintf(buf, sizeof buf, "$%06X", address);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "$%06X", address);
    return buf;
}

void crash_report_write(FILE* out, const char* reason, const M68kRegisterFile* regs, uint32_t address, int is_write,
                        uint64_t frame)
{
    std::fprintf(out, "\n%s", RULE);
    std::fprintf(out, "  CRASH REPORT  frame=%" PRIu64 "  reason: %s\n", frame, reason ? reason : "(unspecified)");
    std::fputs(RULE, out);
    std::fprintf(out, "  Last access: %s $%06X\n", is_write ? "WRITE" : "READ", address & 0xFFFFFF);
    if (regs) {
        const M68kRegisterFile& r = *regs;
        std::fprintf(out, "\n  Registers:\n");
        std::fprintf(out, "    D0=$%08X D1=$%08X D2=$%08X D3=$%08X\n", r.d[0], r.d[1], r.d[2], r.d[3]);
        std::fprintf(out, "    D4=$%08X D5=$%08X D6=$%08X D7=$%08X\n", r.d[4], r.d[5], r.d[6], r.d[7]);
        std::fprintf(out, "    A0=$%08X A1=$%08X A2=$%08X A3=$%08X\n", r.a[0], r.a[1], r.a[2], r.a[3]);
        std::fprintf(out, "    A4=$%08X A5=$%08X A6=$%08X A7=$%08X (SP)\n", r.a[4], r.a[5], r.a[6], r.a[7]);
        std::fprintf(out, "    SR=$%04X\n", r.sr);
        std::fprintf(out, "\n  Stack walk (A7=$%06X, scanning for return addresses):\n", r.a[7] & 0xFFFFFF);
        // The low 16 bits of A7 index work_ram, whatever the upper bits hold.
        const uint32_t b = r.a[7] & 0xFFFF;
        int shown = 0;
        for (uint32_t i = 0; i <= 254 && b + i < 0x10000 && shown < 12; i += 2) {
            // Rounding down to a multiple of 4 keeps at + 3 inside work_ram. Two neighbouring
            // offsets can therefore read the same long, and the line shows the offset, not the
            // rounded place.
            const uint32_t at = (b + i) & 0xFFFC;
            const uint32_t v = static_cast<uint32_t>(work_ram[at]) << 24 | static_cast<uint32_t>(work_ram[at + 1]) << 16 |
                               static_cast<uint32_t>(work_ram[at + 2]) << 8 | work_ram[at + 3];
            const uint32_t low = v & 0xFFFFFF;
            // A plausible return address is even and, in its low 24 bits, lies from $200 to
            // $3FFFFF, the last byte of the cartridge image.
            if (v == 0 || v == 0xFFFFFFFFu || (v & 1) || low < 0x200 || low > 0x3FFFFF)
                continue;
            std::fprintf(out, "    [SP+$%03X] %s\n", i, crash_report_format_address(low).c_str());
            ++shown;
        }
        if (!shown)
            std::fprintf(out, "    (no plausible return addresses found in top 256 bytes)\n");
    }
    std::fprintf(out, "\n  Recent execution trail: (empty \u2014 rdb_on_block hooks not firing;\n");
    std::fprintf(out, "                            regen with --reverse-debug to populate)\n");
    std::fprintf(out, "\n  Symbol table: %d entries loaded%s\n", static_cast<int>(symbols.size()),
                 symbols.empty() ? "  (call crash_report_load_symbols at startup)" : "");
    std::fputs(RULE, out);
}

void crash_report_append_log(const char* reason, const M68kRegisterFile& regs, uint32_t address, int is_write,
                             uint64_t video_frame)
{
    crash_report_write(stderr, reason, &regs, address, is_write, video_frame);
    std::fflush(stderr);
    // In the user folder when the runner has one, else the current folder (the launcher makes
    // that the data folder).
    const char* folder = glue_entries.user_folder ? glue_entries.user_folder() : nullptr;
    // The folder is joined as it stands, so it must bring its own trailing separator.
    const std::string path = std::string(folder ? folder : "") + "last_error.log";
    FILE* log = held_fopen(path, "a");
    if (!log)
        return;
    // This text stays if the local time cannot be had.
    char when[32] = "(no time)";
    const time_t t = std::time(nullptr);
    struct tm tm {};
    if (localtime_r(&t, &tm))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(log, "\n\n========== crash @ %s ==========\n", when);
    crash_report_write(log, reason, &regs, address, is_write, video_frame);
    std::fclose(log);
}
