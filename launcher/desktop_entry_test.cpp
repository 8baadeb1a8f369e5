// The desktop entry the build writes for the launcher, and its Exec line for paths that must be
// quoted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_test_util.h"
#include "platform/process.h"

using launcher_test::read_text;
using launcher_test::TempDir;

namespace {

// What a desktop runs for an Exec value holding one program: the string escapes undone, then the
// quoting, then "%%". Empty when the value is not one well-formed argument.
std::string exec_program(const std::string& value)
{
    std::string s;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            s += value[i];
            continue;
        }
        if (++i == value.size())
            return {};
        const char c = value[i];
        s += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
    }
    std::string arg;
    if (!s.empty() && s[0] == '"') {
        size_t i = 1;
        for (; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] == '\\') {
                if (i + 1 == s.size() || std::string("\"`$\\").find(s[i + 1]) == std::string::npos)
                    return {};
                ++i;
            }
            arg += s[i];
        }
        if (i + 1 != s.size())
            return {};
    } else {
        if (s.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos)
            return {};
        arg = s;
    }
    std::string out;
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] == '%') {
            if (i + 1 == arg.size() || arg[i + 1] != '%')
                return {};
            ++i;
        }
        out += arg[i];
    }
    return out;
}

std::string entry(const std::string& exec)
{
    return "[Desktop Entry]\nType=Application\nName=Korvantis\nExec=" + exec + "\nTerminal=false\nCategories=Game;\n";
}

// The Exec value of an entry.
std::string exec_of(const std::string& text)
{
    const size_t at = text.find("\nExec=");
    if (at == std::string::npos)
        return "(no Exec line)";
    const size_t end = text.find('\n', at + 1);
    return text.substr(at + 6, end - at - 6);
}

} // namespace

TEST(DesktopEntry, TheBuildsEntryStartsTheLauncher)
{
    const std::string text = read_text(KORV_DESKTOP_ENTRY);
    const std::string launcher = std::filesystem::absolute(KORV_LAUNCHER_BIN).lexically_normal().string();
    EXPECT_EQ(text, entry(exec_of(text))) << text;
    EXPECT_EQ(exec_program(exec_of(text)), launcher) << text;
}

// Each path as the Desktop Entry Specification writes it: quoted for a reserved character, with
// '"', '`', '$' and '\' escaped in the quotes, '%' doubled, then the string escapes ('\' doubled).
TEST(DesktopEntry, ExecQuotesThePathAsTheSpecificationSays)
{
    struct Case {
        std::string program;
        std::string exec; // in the file
    };
    const Case cases[] = {
        {"/home/p/korv/build/Korvantis", "/home/p/korv/build/Korvantis"},
        {"/home/p/my games/build/Korvantis", "\"/home/p/my games/build/Korvantis\""},
        {"/g/100%/Korvantis", "/g/100%%/Korvantis"},
        {"/g/100% sure/Korvantis", "\"/g/100%% sure/Korvantis\""},
        {"/g/a$b`c\"d/Korvantis", "\"/g/a\\\\$b\\\\`c\\\\\"d/Korvantis\""},
        {"/g/back\\slash/Korvantis", "\"/g/back\\\\\\\\slash/Korvantis\""},
        {"/g/it's (new)/Korvantis", "\"/g/it's (new)/Korvantis\""},
        {"/g/semi;colon/Korvantis", "\"/g/semi;colon/Korvantis\""},
        {"/g/tab\there/Korvantis", "\"/g/tab\\there/Korvantis\""},
        {"/g/line\nbreak/Korvantis", "\"/g/line\\nbreak/Korvantis\""},
        {"/g/~home/x#y/Korvantis", "\"/g/~home/x#y/Korvantis\""},
        {"/g/Spi\xC3\xA9" "le/Korvantis", "/g/Spi\xC3\xA9" "le/Korvantis"},
    };
    TempDir dir;
    const std::string out = dir / "korvantis.desktop";
    for (const Case& c : cases) {
        std::filesystem::remove(out);
        std::string captured;
        bool truncated = false;
        int code = -1;
        ASSERT_TRUE(platform_run_capture({KORV_CMAKE, "-DPROGRAM=" + c.program, "-DOUT=" + out, "-P",
                                          KORV_DESKTOP_ENTRY_SCRIPT},
                                         4096, &captured, &truncated, &code));
        EXPECT_EQ(code, 0) << c.program;
        const std::string text = read_text(out);
        EXPECT_EQ(text, entry(c.exec)) << c.program;
        EXPECT_EQ(exec_program(exec_of(text)), c.program) << c.program;
    }

    // An equals sign cannot be in the program's path there: no entry.
    std::string captured;
    bool truncated = false;
    int code = -1;
    ASSERT_TRUE(platform_run_capture({KORV_CMAKE, "-DPROGRAM=/g/a=b/Korvantis", "-DOUT=" + out, "-P",
                                      KORV_DESKTOP_ENTRY_SCRIPT},
                                     4096, &captured, &truncated, &code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}
