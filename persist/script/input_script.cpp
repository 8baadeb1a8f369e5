/*
 * Parses a text script into a list of directives and plays that list back, one call per emulated
 * frame. Everything lives in one global `st`: parsing appends to its directive list, and the
 * per-frame call advances an index through it. Each frame call first ends timed presses that are
 * due, then runs directives until one has to wait, the script exits or the list ends. Button
 * directives change per-player masks that the caller reads for the next input, memory directives
 * act on the emulated bus at once, and file, restart and exit directives fill request slots that
 * the caller takes afterwards. The expected order is reset, load, then run and take once for each
 * frame.
 */
#include "persist/script/input_script.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "persist/state/user_folder.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/diag/crash_log.h"

namespace {

// One parsed line. The meaning of `a` and `b` depends on `kind`: player index and frame count for
// button directives, address and value for RAM directives, frame count for WAIT, exit code for
// EXIT. `line` is kept for messages given while the script runs.
struct Directive {
    uint32_t kind;
    uint32_t a, b;
    uint8_t buttons;
    int line;
    std::string path;
};

struct State {
    std::vector<Directive> directives;
    // Player that the button lines being parsed apply to. It matters during parsing alone, since
    // each button directive stores its own copy in `a`.
    int player = 0;
    bool active = false;
    // Index of the next directive to run. A RAM wait that is not met leaves it in place, so the
    // same directive is tried again on the next call.
    size_t next = 0;
    // First frame number at which directives may run again after a WAIT.
    uint64_t resume = 0;
    uint8_t forced[6] = {};
    bool scripted[6] = {};
    // Frame number at which a pressed button comes up, by player and button bit. 0 means no
    // release is pending, which is unambiguous because frames are counted from 1.
    uint64_t release[6][8] = {};
    InputScriptRequests requests;
} st;

// Names must be upper case, since iequals raises the case of the script's word alone. Each bit's
// position, 0 to 7, is also the second index into `st.release`.
const struct {
    const char* name;
    uint8_t bit;
} BUTTONS[] = {{"UP", 0x01}, {"DOWN", 0x02}, {"LEFT", 0x04}, {"RIGHT", 0x08},
               {"B", 0x10},  {"C", 0x20},    {"A", 0x40},    {"START", 0x80}};

// `b` has to be given in upper case: only `a` is converted. The length is compared first, so
// indexing `b` cannot run past its end.
bool iequals(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

bool button(const std::string& w, uint8_t* bit)
{
    for (const auto& b : BUTTONS)
        if (iequals(w, b.name)) {
            *bit = b.bit;
            return true;
        }
    return false;
}

// A hexadecimal number with an optional "0x" or "$" prefix, digits to the end of the word.
bool parse_hex(const std::string& w, uint32_t* out)
{
    size_t i = 0;
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
        i = 2;
    else if (w.size() > 1 && w[0] == '$')
        i = 1;
    // Holds for an empty word alone. A bare "0x" or "$" is too short to count as a prefix, so it
    // reaches the digit loop and fails there on the 'x' or '$'.
    if (i >= w.size())
        return false;
    uint64_t v = 0;
    for (; i < w.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(w[i])))
            return false;
        v = v * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(w[i])) ? w[i] - '0'
                                                                                          : std::toupper(w[i]) - 'A' + 10);
        // Checked after every digit, so `v` is at most 0xFFFFFFFF before the next multiplication
        // and the 64-bit sum cannot wrap, however long the word is.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

// Base 10, hexadecimal after "0x" (or "$"), octal after a leading "0"; the whole word.
bool parse_c(const std::string& w, uint32_t* out)
{
    if (w.empty())
        return false;
    if (w[0] == '$' || (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')))
        return parse_hex(w, out);
    // strtoull reports overflow through errno and does not clear it on success, so an older ERANGE
    // would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    // A lone "0" is read in base 10. "010" is octal and gives 8, while "08" stops at the '8' and
    // is refused by the end check below.
    const unsigned long long v = std::strtoull(w.c_str(), &end, w.size() > 1 && w[0] == '0' ? 8 : 10);
    // strtoull accepts a sign and negates the result in unsigned arithmetic, so
    // "-18446744073709551615" would come back as 1. The explicit sign test keeps such words out.
    if (*end != '\0' || errno == ERANGE || v > 0xFFFFFFFFull || w[0] == '-' || w[0] == '+')
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// The same white space as the word splitter (isspace): a line of only vertical tabs or form
// feeds is empty, never a directive without a keyword.
constexpr const char* WHITE = " \t\r\n\v\f";

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(WHITE);
    if (a == std::string::npos)
        return "";
    return s.substr(a, s.find_last_not_of(WHITE) - a + 1);
}

// Does not return: it writes the crash report and ends the process with code 3. The run loop
// relies on this, because the code after the call moves on as if the assertion had held.
void fail_assert(const Directive& d, bool word, uint32_t got, uint64_t frame)
{
    char reason[160];
    if (word)
        std::snprintf(reason, sizeof reason, "input_script line %d: ASSERT_RAM16 $%06X expected $%04X got $%04X", d.line,
                      d.a & 0xFFFFFF, d.b & 0xFFFF, got);
    else
        std::snprintf(reason, sizeof reason, "input_script line %d: ASSERT_RAM8 $%06X expected $%02X got $%02X", d.line,
                      d.a & 0xFFFFFF, d.b & 0xFF, got);
    crash_report_append_log(reason, m68k_regs, d.a & 0xFFFFFF, 0, frame);
    // _Exit runs no exit handlers and need not flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::_Exit(3);
}

// Big-endian, as the 68000 stores words: $12 at `a` and $34 at `a + 1` give $1234.
uint16_t peek16(uint32_t a)
{
    return static_cast<uint16_t>(m68k_peek8(a) << 8 | m68k_peek8(a + 1));
}

// A script's file names stay inside the user folder they are resolved against: no absolute path
// (the forms the resolver leaves unchanged) and no ".." component.
bool path_inside_user_folder(const std::string& p)
{
    // A letter followed by ':' is refused even without a slash, so "C:vram.bin" counts as leaving
    // the folder.
    if (p.empty() || p[0] == '/' || p[0] == '\\' ||
        (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':'))
        return false;
    size_t start = 0;
    // Compares whole components, split at either kind of slash. "shot..png" passes because the
    // component is not exactly "..", while "dumps/../ram.bin" is refused even though it would end
    // up inside.
    while (start <= p.size()) {
        size_t end = p.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = p.size();
        if (p.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

void input_script_reset() { st = State{}; }

bool input_script_active() { return st.active; }
bool input_script_screenshot_ahead()
{
    // Counts from `next`, so a screenshot directive that has already been reached no longer
    // matters.
    for (size_t i = st.next; i < st.directives.size(); ++i)
        if (st.directives[i].kind == IS_SCREENSHOT)
            return true;
    return false;
}
void input_script_remove_stale_files()
{
    // Any script's, also when none was given: a script may write into every folder under the
    // user folder, and one killed before its write's rename left a temporary there.
    const std::string& folder = persist_user_prefix();
    // An empty prefix stands for the working directory, which needs a name before it can be
    // walked.
    file_replace_remove_stale_tree(folder.empty() ? std::string("./") : folder, INPUT_SCRIPT_SWEEP_DEPTH,
                                   INPUT_SCRIPT_SWEEP_FOLDERS);
}

int input_script_count() { return static_cast<int>(st.directives.size()); }
uint8_t input_script_forced(int p) { return p >= 0 && p < 6 && st.active ? st.forced[p] : 0; }
bool input_script_scripted(int p) { return p >= 0 && p < 6 && st.active && st.scripted[p]; }

bool input_script_parse_line(const std::string& raw, int line_number)
{
    // '#' starts a comment wherever it stands, even inside a word, so a file name in a script
    // cannot contain one.
    std::string line = raw.substr(0, raw.find('#'));
    line = trim(line);
    if (line.empty())
        return true;
    auto error = [&]() {
        std::fprintf(stderr, "input_script: parse error at line %d: %s\n", line_number, line.c_str());
        return false;
    };
    // Tested before the keyword is looked at. Once the list is full, even a PLAYER line, which
    // would take no slot, is refused; blank and comment lines have already returned and still
    // pass.
    if (st.directives.size() >= INPUT_SCRIPT_MAX) {
        std::fprintf(stderr, "input_script: too many directives (>%d)\n", INPUT_SCRIPT_MAX);
        return false;
    }
    std::vector<std::string> words;
    {
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
            size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
                ++j;
            if (j > i)
                words.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    if (words.empty())
        return true;
    const std::string& kw = words[0];
    const size_t args = words.size() - 1;
    // An over-long word is refused: a split would change what the directive does.
    if (kw.size() > 63)
        return error();
    // Lines from a file are at most 255 characters, so this bound matters for callers that pass a
    // line in directly.
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i].size() > 259)
            return error();
    Directive d{0, 0, 0, 0, line_number, {}};
    uint8_t bit = 0;
    // Takes effect while parsing and stores no directive. It marks the player as scripted even
    // when no button line follows.
    if (iequals(kw, "PLAYER")) {
        if (args != 1 || words[1].size() != 1 || words[1][0] < '1' || words[1][0] > '6')
            return error();
        st.player = words[1][0] - '1';
        st.scripted[st.player] = true;
        return true;
    }
    // Words beyond the needed ones are ignored here and in most other directives; PLAYER,
    // WRITE_CPU_A7 and RESTART_GAME demand an exact count.
    if (iequals(kw, "WAIT")) {
        if (args < 1 || !parse_c(words[1], &d.a))
            return error();
        d.kind = IS_WAIT;
    } else if (iequals(kw, "HOLD") || iequals(kw, "PRESS")) {
        // "PRESS A 5" needs a button and a frame count, "HOLD A" the button alone. PRESS keeps its
        // count in `b`, because `a` already carries the player.
        const bool press = iequals(kw, "PRESS");
        if (args < (press ? 2u : 1u) || !button(words[1], &bit) || (press && !parse_c(words[2], &d.b)))
            return error();
        d.kind = press ? IS_PRESS : IS_HOLD;
        d.a = static_cast<uint32_t>(st.player);
        d.buttons = bit;
        st.scripted[st.player] = true;
    } else if (iequals(kw, "RELEASE")) {
        if (args >= 1 && !button(words[1], &bit))
            return error();
        d.kind = IS_RELEASE;
        d.a = static_cast<uint32_t>(st.player);
        // RELEASE without a button lets go of all eight. Unlike HOLD and PRESS it does not mark
        // the player as scripted.
        d.buttons = args >= 1 ? bit : 0xFF;
    } else if (iequals(kw, "ASSERT_RAM8") || iequals(kw, "WAIT_RAM8") || iequals(kw, "ASSERT_RAM16") ||
               iequals(kw, "WAIT_RAM16") || iequals(kw, "WRITE_RAM8") || iequals(kw, "WRITE_RAM16") ||
               iequals(kw, "WRITE_RAM32")) {
        // The value may be wider than the access. It is stored whole and cut to its low bits when
        // the directive runs, so WRITE_RAM8 with 1C7 writes $C7.
        if (args < 2 || !parse_hex(words[1], &d.a) || !parse_hex(words[2], &d.b))
            return error();
        d.kind = iequals(kw, "ASSERT_RAM8")    ? IS_ASSERT_RAM8
                 : iequals(kw, "WAIT_RAM8")    ? IS_WAIT_RAM8
                 : iequals(kw, "ASSERT_RAM16") ? IS_ASSERT_RAM16
                 : iequals(kw, "WAIT_RAM16")   ? IS_WAIT_RAM16
                 : iequals(kw, "WRITE_RAM8")   ? IS_WRITE_RAM8
                 : iequals(kw, "WRITE_RAM16")  ? IS_WRITE_RAM16
                                               : IS_WRITE_RAM32;
    } else if (iequals(kw, "WRITE_CPU_A7")) {
        if (args != 1 || !parse_hex(words[1], &d.a) || d.a > 0xFFFFFF)
            return error();
        d.kind = IS_WRITE_CPU_A7;
    } else if (iequals(kw, "RESTART_GAME")) {
        // Address 0 is refused because 0 in the request slot means that no restart is wanted.
        if (args != 1 || !parse_hex(words[1], &d.a) || d.a < 1 || d.a > 0xFFFFFF)
            return error();
        d.kind = IS_RESTART_GAME;
    } else if (iequals(kw, "SCREENSHOT")) {
        d.kind = IS_SCREENSHOT;
        d.path = args >= 1 ? words[1] : "screenshot.png";
    } else if (iequals(kw, "SAVE_STATE") || iequals(kw, "LOAD_STATE") || iequals(kw, "DUMP_RAM") ||
               iequals(kw, "DUMP_VRAM")) {
        if (args < 1)
            return error();
        d.kind = iequals(kw, "SAVE_STATE")   ? IS_SAVE_STATE
                 : iequals(kw, "LOAD_STATE") ? IS_LOAD_STATE
                 : iequals(kw, "DUMP_RAM")   ? IS_DUMP_RAM
                                             : IS_DUMP_VRAM;
        d.path = words[1];
    } else if (iequals(kw, "EXIT")) {
        if (args >= 1 && !parse_c(words[1], &d.a))
            return error();
        d.kind = IS_EXIT;
    } else {
        return error();
    }
    // Looks at the text of the name alone, so a bad name stops the load. Links on the disk are
    // checked when the directive is reached.
    if (!d.path.empty() && !path_inside_user_folder(d.path)) {
        std::fprintf(stderr,
                     "input_script: line %d: %s refused: '%s' is outside the user folder (use a relative name "
                     "without \"..\")\n",
                     line_number, kw.c_str(), d.path.c_str());
        return false;
    }
    st.directives.push_back(std::move(d));
    return true;
}

// Does not reset first: directives are added to those already in `st`, and a player chosen earlier
// still applies. All lines must parse before the script becomes active.
bool input_script_load(const std::string& path)
{
    std::string why;
    FILE* f = open_regular_file(path, &why);
    if (!f) {
        std::fprintf(stderr, "input_script: cannot open '%s': %s\n", path.c_str(), why.c_str());
        return false;
    }
    int line_number = 0;
    bool ok = true;
    struct stat info {};
    // The size is checked before the first read, so an oversized file costs no parsing.
    if (::fstat(::fileno(f), &info) == 0 && static_cast<uint64_t>(info.st_size) > INPUT_SCRIPT_FILE_MAX) {
        std::fprintf(stderr, "input_script: cannot load '%s': larger than %zu bytes\n", path.c_str(),
                     INPUT_SCRIPT_FILE_MAX);
        ok = false;
    }
    std::string line;
    for (int c = 0; ok && c != EOF;) {
        line.clear();
        ++line_number;
        bool nul = false;
        // Taken up to one character past the longest line and its CR: a longer one is refused
        // there, the rest never read.
        while (line.size() <= INPUT_SCRIPT_LINE_MAX + 1 && (c = std::getc(f)) != EOF && c != '\n') {
            nul |= c == '\0';
            line.push_back(static_cast<char>(c));
        }
        // The newline that ends the last line does not start another one. A last line without a
        // newline is still parsed, and the loop then ends on EOF.
        if (c == EOF && line.empty())
            break;
        // Refused, never split into two directives or cut at the NUL.
        if (nul) {
            std::fprintf(stderr, "input_script: parse error at line %d: the line holds a NUL byte\n", line_number);
            ok = false;
        } else if (line.size() - (!line.empty() && line.back() == '\r') > INPUT_SCRIPT_LINE_MAX) { // a CR of a CRLF end not counted
            std::fprintf(stderr, "input_script: parse error at line %d: line longer than 255 characters\n", line_number);
            ok = false;
        } else {
            ok = input_script_parse_line(line, line_number);
        }
    }
    // getc returns EOF for a read error as well as for the end of the file. Without this test a
    // script cut short by an error would run as if complete.
    if (ok && std::ferror(f)) {
        std::fprintf(stderr, "input_script: cannot read '%s'\n", path.c_str());
        ok = false;
    }
    std::fclose(f);
    // Directives parsed before the bad line are dropped too, so a script never runs in part. With
    // `active` false the forced and scripted queries answer 0 and false, whatever PLAYER lines
    // have set.
    if (!ok) {
        st.directives.clear();
        st.active = false;
        return false;
    }
    st.active = true;
    std::fprintf(stderr, "input_script: loaded %d directives from %s\n", input_script_count(), path.c_str());
    return true;
}

// `frame` has to grow from call to call, since releases and waits are stored as absolute frame
// numbers.
void input_script_run_frame(uint64_t frame)
{
    if (!st.active)
        return;
    // Comes before the WAIT check so that a press also ends while the script is waiting. PRESS for
    // 2 frames at call 1 stores 3: the button stays forced after calls 1 and 2 and is cleared here
    // in call 3, before any directive runs.
    for (int p = 0; p < 6; ++p)
        for (int b = 0; b < 8; ++b)
            if (st.release[p][b] && st.release[p][b] <= frame) {
                st.release[p][b] = 0;
                st.forced[p] = static_cast<uint8_t>(st.forced[p] & ~(1u << b));
            }
    if (frame < st.resume)
        return;
    // Drops pending releases for the buttons in `mask`. Without it, PRESS A 5 at frame 1 followed
    // by HOLD A at frame 3 would lose the hold at frame 6.
    auto cancel = [](int p, uint8_t mask) {
        for (int b = 0; b < 8; ++b)
            if (mask & (1u << b))
                st.release[p][b] = 0;
    };
    while (st.next < st.directives.size()) {
        const Directive& d = st.directives[st.next];
        const int p = static_cast<int>(d.a);
        switch (d.kind) {
        case IS_WAIT:
            // Stepped before returning, otherwise the same WAIT would start again on each call.
            // WAIT 3 at frame 1 sets `resume` to 4, so calls 2 and 3 do nothing here; WAIT 0 goes
            // on within the same call.
            ++st.next;
            st.resume = frame + d.a;
            if (d.a > 0)
                return;
            break;
        case IS_HOLD:
            st.forced[p] |= d.buttons;
            cancel(p, d.buttons);
            ++st.next;
            break;
        case IS_RELEASE:
            st.forced[p] = static_cast<uint8_t>(st.forced[p] & ~d.buttons);
            cancel(p, d.buttons);
            ++st.next;
            break;
        case IS_PRESS:
            // A new press of a button already pressed replaces its release frame. A count of 0
            // acts as a release.
            if (d.b > 0) {
                st.forced[p] |= d.buttons;
                for (int b = 0; b < 8; ++b)
                    if (d.buttons & (1u << b))
                        st.release[p][b] = frame + d.b;
            } else {
                st.forced[p] = static_cast<uint8_t>(st.forced[p] & ~d.buttons);
                cancel(p, d.buttons);
            }
            ++st.next;
            break;
        case IS_ASSERT_RAM8:
        case IS_WAIT_RAM8: {
            const uint8_t got = m68k_peek8(d.a);
            if (got != (d.b & 0xFF)) {
                // `next` stays where it is, so the wait is tested once per call for as long as the
                // value differs; there is no time limit.
                if (d.kind == IS_WAIT_RAM8)
                    return;
                fail_assert(d, false, got, frame);
            }
            ++st.next;
            break;
        }
        case IS_ASSERT_RAM16:
        case IS_WAIT_RAM16: {
            const uint16_t got = peek16(d.a);
            if (got != (d.b & 0xFFFF)) {
                if (d.kind == IS_WAIT_RAM16)
                    return;
                fail_assert(d, true, got, frame);
            }
            ++st.next;
            break;
        }
        case IS_WRITE_RAM8:
            m68k_poke8(d.a, static_cast<uint8_t>(d.b));
            std::fprintf(stderr, "[input_script] WRITE_RAM8 at frame %" PRIu64 " ($%06X=$%02X)\n", frame, d.a & 0xFFFFFF,
                         d.b & 0xFF);
            ++st.next;
            break;
        case IS_WRITE_RAM16:
            m68k_poke16(d.a, static_cast<uint16_t>(d.b));
            std::fprintf(stderr, "[input_script] WRITE_RAM16 at frame %" PRIu64 " ($%06X=$%04X)\n", frame,
                         d.a & 0xFFFFFF, d.b & 0xFFFF);
            ++st.next;
            break;
        case IS_WRITE_RAM32:
            // The high word goes first: $11223344 puts $1122 at the address and $3344 two bytes
            // on. The second address is wrapped to 24 bits, so a write at $FFFFFE continues at 0.
            m68k_poke16(d.a, static_cast<uint16_t>(d.b >> 16));
            m68k_poke16((d.a + 2) & 0xFFFFFF, static_cast<uint16_t>(d.b));
            std::fprintf(stderr, "[input_script] WRITE_RAM32 at frame %" PRIu64 " ($%06X=$%08X)\n", frame,
                         d.a & 0xFFFFFF, d.b);
            ++st.next;
            break;
        case IS_WRITE_CPU_A7:
            m68k_regs.a[7] = d.a;
            std::fprintf(stderr, "[input_script] WRITE_CPU_A7 at frame %" PRIu64 " ($%06X)\n", frame, d.a);
            ++st.next;
            break;
        case IS_RESTART_GAME:
            st.requests.restart_address = d.a;
            std::fprintf(stderr, "[input_script] RESTART_GAME requested at frame %" PRIu64 " (pc=$%06X)\n", frame, d.a);
            ++st.next;
            break;
        case IS_SCREENSHOT:
        case IS_SAVE_STATE:
        case IS_LOAD_STATE:
        case IS_DUMP_RAM:
        case IS_DUMP_VRAM: {
            // `names` and `slots` are indexed by the distance from IS_SCREENSHOT. Both must keep
            // the order of the five kinds in InputScriptKind, and those kinds must stay
            // consecutive.
            static const char* const names[] = {"SCREENSHOT", "SAVE_STATE", "LOAD_STATE", "DUMP_RAM", "DUMP_VRAM"};
            std::string* slots[] = {&st.requests.screenshot, &st.requests.save_state, &st.requests.load_state,
                                    &st.requests.ram_dump, &st.requests.vram_dump};
            const int k = static_cast<int>(d.kind - IS_SCREENSHOT);
            // Stepped before the checks, so a refused name skips this directive and the script
            // goes on.
            ++st.next;
            // The name stays inside the user folder also through symbolic links on the disk.
            std::string resolved;
            const std::string& folder = persist_user_prefix();
            if (!persist_resolve_path(d.path, &resolved) ||
                !path_resolves_inside(resolved, folder.empty() ? std::string(".") : folder)) {
                std::fprintf(stderr, "input_script: line %d: %s refused: '%s' leads outside the user folder\n",
                             d.line, names[k], d.path.c_str());
                break;
            }
            *slots[k] = d.path;
            std::fprintf(stderr, "[input_script] %s requested at frame %" PRIu64 " (path=%s)\n", names[k], frame,
                         d.path.c_str());
            break;
        }
        // Returning here keeps the directives after EXIT from running in this call.
        case IS_EXIT:
            st.requests.exit = true;
            st.requests.exit_code = static_cast<int>(d.a);
            std::fprintf(stderr, "[input_script] EXIT %d at frame %" PRIu64 "\n", static_cast<int>(d.a), frame);
            ++st.next;
            return;
        default:
            ++st.next;
            break;
        }
    }
}

InputScriptRequests input_script_take_requests()
{
    InputScriptRequests r = std::move(st.requests);
    // Moved-from strings have no guaranteed content and the plain fields are merely copied, so the
    // slots are cleared explicitly. Otherwise an exit or restart would be handed out again on the
    // next call.
    st.requests = InputScriptRequests{};
    return r;
}
