/*
 * Checks the fast-forward logic without running a game: the tests write the turn, mode and text
 * bytes straight into work RAM, step auto_ff_publish once per simulated V-blank and compare
 * AutoFastForward. The fixture gives each test its own choices directory and resets the
 * environment variable, the choices and the module state before and after it, since these are
 * shared by the whole process.
 */
#include "port/fastforward/auto_ff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "port/choices/port_choices.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t TURN_FLAG = 0xFFCDD2;
constexpr uint32_t VINT_MODE = 0xFF0110;
constexpr uint32_t TEXT_TILE = 0xFFCD04;

class AutoFfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kv-ff-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Directory and variable are settled before the resets, so that settings read during the
        // test start from this directory.
        setenv("GENESIS_USER_DIR", dir_.c_str(), 1);
        unsetenv("KV_AUTO_FF");
        port_ini_reset();
        auto_ff_reset();
        m68k_state_reset();
    }
    void TearDown() override
    {
        unsetenv("GENESIS_USER_DIR");
        unsetenv("KV_AUTO_FF");
        port_ini_reset();
        auto_ff_reset();
        std::filesystem::remove_all(dir_);
    }
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the next call reads it. An older file is replaced.
    void choices(const std::string& text) { std::ofstream(dir_ + "/kv-port.ini") << text; }
    static void ram(uint32_t a, uint8_t v) { work_ram[a & 0xFFFF] = v; }
    static void computer_turn(bool on) { ram(TURN_FLAG, on ? 1 : 0); }
    // 0x46 is one of the two text bytes that mark a battle together with mode 4; 0x80 is neither
    // of them.
    static void battle(bool on)
    {
        ram(VINT_MODE, on ? 4 : 0);
        ram(TEXT_TILE, on ? 0x46 : 0x80);
    }
    // Publishes for n V-blanks and returns the factor after each.
    static std::vector<double> frames(int n)
    {
        std::vector<double> out;
        for (int i = 0; i < n; ++i) {
            auto_ff_publish();
            out.push_back(AutoFastForward);
        }
        return out;
    }
    std::string dir_;
};

TEST_F(AutoFfTest, SettingsFromTheVariableAndTheChoices)
{
    struct Case {
        const char* env;        // null: unset
        const char* file;
        double factor;
        uint32_t fast;
        uint32_t battles;
        const char* line;
    };
    // A factor of 1 overrides a stored "on", and "nan" is parsed by strtod but is not finite, so
    // it ends as off too. In the last row "yes" counts as on because just "off" disables the item,
    // while the unknown "8x" leaves the battle choice at 0.
    const Case cases[] = {
        {nullptr, "", 128, 1, 0, "on, battles 1x"},
        {"64", "fast_enemy_turn = off\nenemy_battles = max\n", 64, 0, 3, "off, battles max"},
        {"1", "fast_enemy_turn = on\nenemy_battles = 2x\n", 128, 0, 1, "off (KV_AUTO_FF), battles 2x"},
        {"0.5", "", 128, 0, 0, "off (KV_AUTO_FF), battles 1x"},
        {"nan", "", 128, 0, 0, "off (KV_AUTO_FF), battles 1x"},
        {"16", "fast_enemy_turn = yes\nenemy_battles = 8x\n", 16, 1, 0, "on, battles 1x"},
    };
    for (const Case& c : cases) {
        auto_ff_reset();
        port_ini_reset();
        choices(c.file);
        if (c.env)
            setenv("KV_AUTO_FF", c.env, 1);
        else
            unsetenv("KV_AUTO_FF");
        testing::internal::CaptureStderr();
        auto_ff_settings();
        // The second call must be silent: the log is compared with exactly one line.
        auto_ff_settings();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(auto_ff.factor, c.factor) << (c.env ? c.env : "unset");
        EXPECT_EQ(auto_ff.fast_enemy_turn, c.fast) << (c.env ? c.env : "unset");
        EXPECT_EQ(auto_ff.enemy_battles, c.battles) << (c.env ? c.env : "unset");
        EXPECT_EQ(log, std::string("[KVS] Automatic fast-forward during enemy turns: ") + c.line + "\n");
    }
}

TEST_F(AutoFfTest, ComputerTurnRisesAfterEightVblanksAndEndsAtOnce)
{
    auto_ff_settings();
    computer_turn(true);
    std::vector<double> up = frames(9);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(up[i], 0) << "V-blank " << i + 1;
    EXPECT_EQ(up[7], 128) << "published on the eighth V-blank";
    EXPECT_EQ(up[8], 128);
    computer_turn(false);
    EXPECT_EQ(frames(1)[0], 0) << "the end of the turn drops the factor at once";
}

TEST_F(AutoFfTest, BattleSpeedsByChoice)
{
    struct Case {
        uint32_t choice;
        double during;
    };
    const Case cases[] = {{0, 0}, {1, 2}, {2, 4}, {3, 128}};
    for (const Case& c : cases) {
        auto_ff_reset();
        auto_ff_settings();
        auto_ff.enemy_battles = c.choice;
        computer_turn(true);
        battle(false);
        frames(8);
        ASSERT_EQ(AutoFastForward, 128);
        battle(true);
        // Nine V-blanks are more than a rise needs, so f[8] shows that the battle factor also
        // holds. With choice 3 the target stays at 128 and nothing drops.
        std::vector<double> f = frames(9);
        EXPECT_EQ(f[0], c.during) << "a lower battle factor is taken at once, choice " << c.choice;
        EXPECT_EQ(f[8], c.during) << c.choice;
        ram(TEXT_TILE, 0x66);
        EXPECT_EQ(frames(1)[0], c.during) << "the second text tile marks a battle too";
    }
}

TEST_F(AutoFfTest, MenuSuspensionHoldsUntilTheActionEnds)
{
    auto_ff_settings();
    computer_turn(true);
    frames(8);
    ASSERT_EQ(AutoFastForward, 128);
    auto_ff_menu_opened();
    EXPECT_EQ(AutoFastForward, 0) << "opening the menu drops the factor at once";
    // Twenty V-blanks would be plenty for a rise, so the 0 comes from the suspension.
    EXPECT_EQ(frames(20).back(), 0);
    auto_ff_menu_closed();
    std::vector<double> f = frames(8);
    EXPECT_EQ(f[6], 0);
    EXPECT_EQ(f[7], 128);
    // The end of the computer turn also lifts the suspension.
    auto_ff_menu_opened();
    computer_turn(false);
    // The suspension is cleared inside the publish step, when it sees the turn flag off.
    frames(1);
    EXPECT_EQ(auto_ff.menu_suspension, 0u);
}

TEST_F(AutoFfTest, ChangingTargetRestartsTheCount)
{
    auto_ff_settings();
    auto_ff.enemy_battles = 2;
    computer_turn(true);
    battle(true);
    // Were these five V-blanks kept in the count, 128 would already appear on the third V-blank of
    // the next run, at f[2].
    frames(5); // 4 is above 0: counting
    battle(false);
    std::vector<double> f = frames(8);
    EXPECT_EQ(f[6], 0) << "the count began again with the new target";
    EXPECT_EQ(f[7], 128);
}

TEST_F(AutoFfTest, SettingsItemsStoreTheirChoices)
{
    auto_ff_settings();
    testing::internal::CaptureStderr();
    auto_ff_toggle_fast_enemy_turn();
    auto_ff_step_enemy_battles();
    auto_ff_step_enemy_battles();
    auto_ff_step_enemy_battles();
    auto_ff_step_enemy_battles();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[KVS] Fast enemy turn: off\n[KVS] Enemy battles: 2x\n[KVS] Enemy battles: 4x\n"
                   "[KVS] Enemy battles: max\n[KVS] Enemy battles: 1x\n");
    // The reset comes before reading back, so that the check covers what was stored and not the
    // values set above.
    port_ini_reset();
    EXPECT_STREQ(port_ini_get("fast_enemy_turn"), "off");
    EXPECT_STREQ(port_ini_get("enemy_battles"), "1x");
}

} // namespace
