/*
 * Checks the crash reports by comparing whole texts, so a change of wording or spacing in the
 * report shows up here. The fixture resets the CPU state and the symbol table, both global, and
 * gives each test its own temporary folder for symbol files and the log. Tests plant longs in work
 * RAM, take the report through a temporary file and compare it with text built from the same
 * numbers.
 */
#include "runtime/diag/crash_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The access is fixed as a write at $12FF0034 in frame 42. The report shows the address as
// $FF0034, which also tests the cut to 24 bits.
std::string report(const M68kRegisterFile* regs, const char* reason = "test")
{
    FILE* f = std::tmpfile();
    crash_report_write(f, reason, regs, 0x12FF0034, 1, 42);
    std::rewind(f);
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        s += static_cast<char>(c);
    std::fclose(f);
    return s;
}

// Stores big-endian, as the stack walk reads it, and wraps within the 64 KB of work RAM.
void put_long(uint32_t a, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        work_ram[(a + i) & 0xFFFF] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

struct Crash : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        // Also zeroes work RAM, so the stack walk finds only what a test plants.
        m68k_state_reset();
        crash_report_clear_symbols();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/korv-crash-XXXXXX";
        dir = std::string(mkdtemp(tmpl)) + "/";
    }
    void TearDown() override
    {
        crash_report_clear_symbols();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
};

TEST_F(Crash, SymbolsLoadAndFormat)
{
    std::ofstream(dir + "syms.csv") << "address,name\n# comment\n\n0,reset_vector\n0x00F53A,hex_distance,extra\n"
                                       "00F600 , spaced\t\nzz,bad\n001000,\n";
    // Three rows count: $0, $F53A and $F600. The header, the comment and the empty line are
    // skipped, "zz" has no hex digits and $1000 has no name.
    EXPECT_EQ(crash_report_load_symbols((dir + "syms.csv").c_str()), 3);
    struct Case {
        uint32_t a;
        // $F5FF is 197 bytes past $F53A and gets its name; $F600 + 600 = $F858 is more than 512
        // past the nearest symbol and stays bare. " spaced" keeps its leading blank, hence the two
        // spaces.
        const char* out;
    } cases[] = {
        {0x00F53A, "$00F53A hex_distance"}, {0x00F540, "$00F540 hex_distance+6"}, {0x00F5FF, "$00F5FF hex_distance+197"},
        {0x00F600, "$00F600  spaced"},      {0x00F600 + 600, "$00F858"},          {0x000010, "$000010 reset_vector+16"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crash_report_format_address(c.a), c.out);
    EXPECT_EQ(crash_report_load_symbols((dir + "missing.csv").c_str()), 0);
    EXPECT_EQ(crash_report_format_address(0x00F53A), "$00F53A hex_distance") << "a missing file keeps the table";
}

// Repeats the rule that crash_log.cpp keeps private; the two must stay equal or the layout tests
// fail.
const char* const RULE = "=========================================================================\n";

// The report's fixed tail: the trail lines, the symbol count and the closing rule.
std::string report_tail(const char* symbols)
{
    return std::string("\n  Recent execution trail: (empty \u2014 rdb_on_block hooks not firing;\n"
                       "                            regen with --reverse-debug to populate)\n\n  Symbol table: ") +
           symbols + "\n" + RULE;
}

TEST_F(Crash, ReportLayoutAndStackWalk)
{
    for (int i = 0; i < 8; ++i) {
        // Every register gets its own value, so two printed in the wrong order would show.
        m68k_regs.d[i] = 0x10000000u * static_cast<uint32_t>(i) + 0xD0;
        m68k_regs.a[i] = 0x10000000u * static_cast<uint32_t>(i) + 0xA0;
    }
    m68k_regs.a[7] = 0xFFFFFF00;
    m68k_regs.d[1] = 0xDEADBEEF;
    m68k_regs.sr = 0x2704;
    put_long(0xFF00, 0x00001234); // plausible, read twice (offsets 0 and 2)
    put_long(0xFF04, 0x00001235); // odd: not plausible
    put_long(0xFF08, 0x00400000); // beyond the cartridge
    const std::string head = std::string("\n") + RULE + "  CRASH REPORT  frame=42  reason: test\n" + RULE +
                             "  Last access: WRITE $FF0034\n";
    EXPECT_EQ(report(&m68k_regs),
              head +
                  "\n  Registers:\n"
                  "    D0=$000000D0 D1=$DEADBEEF D2=$200000D0 D3=$300000D0\n"
                  "    D4=$400000D0 D5=$500000D0 D6=$600000D0 D7=$700000D0\n"
                  "    A0=$000000A0 A1=$100000A0 A2=$200000A0 A3=$300000A0\n"
                  "    A4=$400000A0 A5=$500000A0 A6=$600000A0 A7=$FFFFFF00 (SP)\n"
                  "    SR=$2704\n"
                  "\n  Stack walk (A7=$FFFF00, scanning for return addresses):\n"
                  "    [SP+$000] $001234\n    [SP+$002] $001234\n" +
                  report_tail("0 entries loaded  (call crash_report_load_symbols at startup)"));
    // Without a register file or a reason: no registers, no walk; a read access.
    FILE* f = std::tmpfile();
    // The null register file must leave out the stack walk as well as the registers.
    crash_report_write(f, nullptr, nullptr, 0x000200, 0, 7);
    std::rewind(f);
    std::string none;
    for (int c; (c = std::fgetc(f)) != EOF;)
        none += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(none, std::string("\n") + RULE + "  CRASH REPORT  frame=7  reason: (unspecified)\n" + RULE +
                        "  Last access: READ $000200\n" +
                        report_tail("0 entries loaded  (call crash_report_load_symbols at startup)"));
    // Near the top of RAM only a few offsets are walked.
    m68k_regs.a[7] = 0xFFFFFFF0;
    // From $FFF0 the walk ends at the top of RAM after offsets 0 to 14. The longs there are zero,
    // so the line for no addresses is expected.
    const std::string top = report(&m68k_regs);
    EXPECT_NE(top.find("\n  Stack walk (A7=$FFFFF0, scanning for return addresses):\n"
                       "    (no plausible return addresses found in top 256 bytes)\n\n  Recent"),
              std::string::npos)
        << top;
}

// Twelve plausible longs give twelve lines, each address with its nearest symbol; the symbol
// count then has no hint.
TEST_F(Crash, StackWalkStopsAfterTwelveLinesAndNamesSymbols)
{
    std::ofstream(dir + "syms.csv") << "001000,main_loop\n";
    ASSERT_EQ(crash_report_load_symbols((dir + "syms.csv").c_str()), 1);
    m68k_regs.a[7] = 0x00FF8002; // 2 modulo 4: the first line reads the long two bytes below
    // Sixteen longs are more than twelve lines can use, so the line limit is what ends the walk,
    // not the data.
    for (uint32_t i = 0; i < 16; ++i)
        put_long(0x8000 + 4 * i, 0x00001000 + 2 * i);
    std::string walk = "\n  Stack walk (A7=$FF8002, scanning for return addresses):\n";
    for (uint32_t line = 0; line < 12; ++line) {
        const uint32_t offset = 2 * line;
        const uint32_t value = 0x00001000 + 2 * ((0x8002 + offset) / 4 - 0x2000);
        char text[64];
        std::snprintf(text, sizeof text, "    [SP+$%03X] $%06X main_loop%s\n", offset, value,
                      value == 0x1000 ? "" : ("+" + std::to_string(value - 0x1000)).c_str());
        walk += text;
    }
    const std::string r = report(&m68k_regs);
    const size_t at = r.find("\n  Stack walk");
    ASSERT_NE(at, std::string::npos) << r;
    EXPECT_EQ(r.substr(at), walk + report_tail("1 entries loaded"));
}

TEST_F(Crash, EachCrashAppendsOneBlockToTheLog)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The log is expected in the current folder, so the test moves into its own one and back again
    // before it compares.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    testing::internal::CaptureStderr();
    crash_report_append_log("first", m68k_regs, 0, 0, 1);
    crash_report_append_log("second", m68k_regs, 0, 0, 2);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(old), 0);
    const std::string first = report(&m68k_regs, "first");
    std::string second = report(&m68k_regs, "second");
    // The helper's report is of frame 42 and a write at $FF0034; these were of frames 1 and 2, a read at 0.
    const auto as_logged = [](std::string r, const char* frame) {
        // The counts 8 and 13 are the lengths of the searched texts and must change with them.
        r.replace(r.find("frame=42"), 8, std::string("frame=") + frame);
        r.replace(r.find("WRITE $FF0034"), 13, "READ $000000");
        return r;
    };
    // Standard error gets the bare reports; the dated separator goes to the log alone.
    EXPECT_EQ(err, as_logged(first, "1") + as_logged(second, "2"));
    std::ifstream f(dir + "last_error.log");
    std::stringstream s;
    s << f.rdbuf();
    // The time differs from run to run, so each separator is checked for its form and replaced by
    // a fixed mark. Two marks in the expected text prove that the second crash was added after the
    // first and did not overwrite it.
    const std::string log = std::regex_replace(
        s.str(), std::regex("\n\n========== crash @ [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ==========\n"),
        "<separator>");
    EXPECT_EQ(log, "<separator>" + as_logged(first, "1") + "<separator>" + as_logged(second, "2"));
}

} // namespace
