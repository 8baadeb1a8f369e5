#include "runtime/diag/crash_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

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

void put_long(uint32_t a, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        work_ram[(a + i) & 0xFFFF] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

struct Crash : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        m68k_state_reset();
        crash_report_clear_symbols();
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
    EXPECT_EQ(crash_report_load_symbols((dir + "syms.csv").c_str()), 3);
    struct Case {
        uint32_t a;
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

TEST_F(Crash, ReportLayoutAndStackWalk)
{
    m68k_regs.a[7] = 0xFFFFFF00;
    m68k_regs.d[1] = 0xDEADBEEF;
    put_long(0xFF00, 0x00001234); // plausible, read twice (offsets 0 and 2)
    put_long(0xFF04, 0x00001235); // odd: not plausible
    put_long(0xFF08, 0x00400000); // beyond the cartridge
    std::string r = report(&m68k_regs);
    EXPECT_NE(r.find("  CRASH REPORT  frame=42  reason: test\n"), std::string::npos);
    EXPECT_NE(r.find("  Last access: WRITE $FF0034\n"), std::string::npos);
    EXPECT_NE(r.find("    D0=$00000000 D1=$DEADBEEF"), std::string::npos);
    EXPECT_NE(r.find("A7=$FFFFFF00 (SP)"), std::string::npos);
    EXPECT_NE(r.find("Stack walk (A7=$FFFF00, scanning"), std::string::npos);
    EXPECT_NE(r.find("    [SP+$000] $001234\n    [SP+$002] $001234\n"), std::string::npos) << r;
    EXPECT_EQ(r.find("$001235"), std::string::npos);
    EXPECT_NE(r.find("Symbol table: 0 entries loaded  (call crash_report_load_symbols at startup)"), std::string::npos);
    std::string none = report(nullptr, nullptr);
    EXPECT_NE(none.find("reason: (unspecified)"), std::string::npos);
    EXPECT_EQ(none.find("Registers"), std::string::npos);
    // Near the top of RAM only a few offsets are walked.
    m68k_regs.a[7] = 0xFFFFFFF0;
    EXPECT_NE(report(&m68k_regs).find("(no plausible return addresses found in top 256 bytes)"), std::string::npos);
}

TEST_F(Crash, EachCrashAppendsOneBlockToTheLog)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    testing::internal::CaptureStderr();
    crash_report_append_log("first", m68k_regs, 0, 0, 1);
    crash_report_append_log("second", m68k_regs, 0, 0, 2);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(old), 0);
    EXPECT_NE(err.find("reason: first"), std::string::npos);
    std::ifstream f(dir + "last_error.log");
    std::stringstream s;
    s << f.rdbuf();
    const std::string log = s.str();
    size_t blocks = 0;
    for (size_t p = log.find("========== crash @ "); p != std::string::npos; p = log.find("========== crash @ ", p + 1))
        ++blocks;
    EXPECT_EQ(blocks, 2u);
    EXPECT_NE(log.find("reason: second"), std::string::npos);
}

} // namespace
