/*
 * Records the CPU registers and the stack before a routine runs, then compares them with the
 * machine afterwards. entry_state must be taken first; check_exit then turns the contract's two
 * text fields into a register mask and a list of flag rules before it compares anything, and a
 * contract that does not parse is itself a failure. Differences in registers, status and stack
 * gather in one text, so a single result can report several of them.
 */
#include "game/testing/exit_contract.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "game/testing/access_log.h"
#include "runtime/cpu/bus_access.h"

namespace {

std::string hex(uint32_t v, int digits) { return hex_text(v, digits); }

std::string register_name(int i) { return {i < 8 ? 'D' : 'A', static_cast<char>('0' + (i & 7))}; }

// Moves `at` past the two characters only on success, so a caller can quote the offset where
// reading stopped. D registers give 0-7 and A registers 8-15: "a2" gives 8 + 2 = 10.
bool parse_register(const std::string& s, size_t& at, int* index)
{
    if (at + 1 >= s.size())
        return false;
    char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(s[at])));
    if ((kind != 'd' && kind != 'a') || s[at + 1] < '0' || s[at + 1] > '7')
        return false;
    *index = (kind == 'a' ? 8 : 0) + (s[at + 1] - '0');
    at += 2;
    return true;
}

struct FlagRule {
    // A mask within SR, not a bit number.
    uint8_t bit;
    char rule; // '0', '1', '-'
};

bool parse_flags(const std::string& s, std::vector<FlagRule>* rules, std::string* error)
{
    // A letter's position is its bit number in SR: Z is at index 2, so its mask is 1 << 2 = 4.
    static const char kNames[] = "CVZNX";
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        char name = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        // strchr would match the terminator for a zero character, so that case is turned away
        // first.
        const char* at = name ? std::strchr(kNames, name) : nullptr;
        if (!at || i + 1 >= s.size() || (s[i + 1] != '0' && s[i + 1] != '1' && s[i + 1] != '-')) {
            *error = "flags \"" + s + "\": expected a flag letter and 0, 1 or - at " + std::to_string(i);
            return false;
        }
        rules->push_back({static_cast<uint8_t>(1u << (at - kNames)), s[i + 1]});
        i += 2;
    }
    return true;
}

} // namespace

// On failure the mask may already hold registers read before the error; use it only when this
// returns true.
bool parse_register_list(const std::string& list, uint16_t* mask, std::string* error)
{
    *mask = 0;
    size_t at = 0;
    while (at < list.size()) {
        int first = 0, last = 0;
        if (!parse_register(list, at, &first)) {
            *error = "register list \"" + list + "\": expected Dn or An at " + std::to_string(at);
            return false;
        }
        last = first;
        if (at < list.size() && list[at] == '-') {
            ++at;
            // A range stays within one bank: "d1-a2" would run from 1 to 10, but 1 >> 3 is 0 and
            // 10 >> 3 is 1, so it is refused.
            if (!parse_register(list, at, &last) || (last >> 3) != (first >> 3) || last < first) {
                *error = "register list \"" + list + "\": bad range before " + std::to_string(at);
                return false;
            }
        }
        for (int r = first; r <= last; ++r)
            *mask = static_cast<uint16_t>(*mask | (1u << r));
        if (at < list.size()) {
            if (list[at] != '/') {
                *error = "register list \"" + list + "\": expected / at " + std::to_string(at);
                return false;
            }
            ++at;
        }
    }
    return true;
}

EntryState entry_state()
{
    EntryState s;
    s.regs = m68k_regs;
    // The upper byte of A7 is dropped to give a 24-bit bus address: $FFFFFEF8 becomes $FFFEF8.
    s.stack_from = m68k_regs.a[7] & 0xFFFFFF;
    // With A7 at the stack top, or outside work RAM, nothing is copied and the later stack
    // comparison has no bytes to check.
    for (uint32_t a = s.stack_from; a >= 0xFF0000 && a < (GAME_STACK_TOP & 0xFFFFFF); ++a)
        s.stack.push_back(m68k_peek8(a));
    return s;
}

::testing::AssertionResult check_exit(const EntryState& before, const ExitContract& contract)
{
    uint16_t may_change = 0;
    std::string error;
    std::vector<FlagRule> rules;
    if (!parse_register_list(contract.changes, &may_change, &error) || !parse_flags(contract.flags, &rules, &error))
        return ::testing::AssertionFailure() << error;
    std::string broken;
    const M68kRegisterFile& now = m68k_regs;
    for (int r = 0; r < 16; ++r) {
        if (may_change & (1u << r))
            continue;
        uint32_t was = r < 8 ? before.regs.d[r] : before.regs.a[r - 8];
        uint32_t is = r < 8 ? now.d[r] : now.a[r - 8];
        if (was != is)
            broken.append("  ").append(register_name(r)).append(" changed: ").append(hex(was, 8)).append(" -> ")
                .append(hex(is, 8)).append("\n");
    }
    // An exact SR replaces both the system byte check and the flag rules, though a malformed flag
    // text has already failed above.
    if (contract.sr) {
        if (now.sr != *contract.sr)
            broken += "  SR on exit " + hex(now.sr, 4) + ", want " + hex(*contract.sr, 4) + "\n";
    } else {
        if ((now.sr & 0xFF00) != (before.regs.sr & 0xFF00))
            broken += "  system byte changed: SR " + hex(before.regs.sr, 4) + " -> " + hex(now.sr, 4) + "\n";
        static const char kLetters[] = "CVZNX";
        for (const FlagRule& f : rules) {
            bool is = now.sr & f.bit;
            bool want = f.rule == '-' ? (before.regs.sr & f.bit) != 0 : f.rule == '1';
            if (is != want) {
                // The mask has one bit set, so counting its trailing zeros gets the letter back: 4
                // gives index 2, Z.
                char letter = kLetters[__builtin_ctz(f.bit)];
                broken += std::string("  flag ") + letter + " is " + (is ? "set" : "clear") + ", want " +
                          (want ? "set" : "clear") + (f.rule == '-' ? " (as at entry)" : "") + "\n";
            }
        }
    }
    // Bit 15 is A7. The addresses come from the A7 held at entry, so the same bytes are compared
    // wherever A7 points now.
    if (!(may_change & 0x8000)) {
        for (size_t i = 0; i < before.stack.size(); ++i) {
            uint8_t is = m68k_peek8(before.stack_from + static_cast<uint32_t>(i));
            if (is != before.stack[i]) {
                broken += "  stack byte " + hex(before.stack_from + static_cast<uint32_t>(i), 6) + " changed: " +
                          hex(before.stack[i], 2) + " -> " + hex(is, 2) + "\n";
                // One overwritten block would otherwise fill the message; the lowest changed
                // address is enough.
                break;
            }
        }
    }
    if (broken.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit contract broken:\n" << broken;
}
