/*
 * Chooses the speed factor for computer turns and publishes it in AutoFastForward. The settings
 * are read once into auto_ff; after that auto_ff_publish, called once per V-blank, derives a
 * target from work RAM and the choices and moves the published value towards it. Drops take effect
 * in the same call, rises wait until the target has held. The menu calls and settings items change
 * the same state between V-blanks. auto_ff_settings must run before the first publish, because
 * factor starts at -1.
 */
#include "port/fastforward/auto_ff.h"
#include "port/guest_memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env.h"
#include "port/choices/port_choices.h"
#include "runtime/cpu/m68k.h"

double AutoFastForward = 0;
AutoFfState auto_ff;

namespace {
using port_mem::ram8;

constexpr double DEFAULT_FACTOR = 128;
constexpr uint32_t RISE_FRAMES = 7; // a higher target is published on the 8th V-blank asking for it
const char* const BATTLE_NAMES[4] = {"1x", "2x", "4x", "max"};
// Indexed by enemy_battles 0 to 2; choice 3, max, has no entry and keeps the turn's own factor.
constexpr double BATTLE_FACTORS[3] = {0, 2, 4};

} // namespace

const char* auto_ff_battles_name(uint32_t choice) { return BATTLE_NAMES[choice & 3]; }

void auto_ff_settings()
{
    if (auto_ff.settings_read)
        return;
    auto_ff.settings_read = true;
    auto_ff.factor = DEFAULT_FACTOR;
    if (std::optional<std::string> v = platform_getenv("KV_AUTO_FF")) {
        char* end = nullptr;
        double f = std::strtod(v->c_str(), &end);
        // A value that is no finite number reads as 0, like an empty one.
        if (end == v->c_str() || !std::isfinite(f))
            f = 0;
        auto_ff.factor = f;
    }
    // Factors up to 1 switch the speed-up off and skip the stored fast_enemy_turn choice. The
    // default factor is put back so that switching the item on later in the dialog still has a
    // speed to use.
    if (auto_ff.factor <= 1) {
        auto_ff.factor = DEFAULT_FACTOR;
        auto_ff.fast_enemy_turn = 0;
        auto_ff.env_off = true;
    } else if (const char* turn = port_ini_get("fast_enemy_turn")) {
        auto_ff.fast_enemy_turn = std::strcmp(turn, "off") == 0 ? 0 : 1;
    }
    if (const char* battles = port_ini_get("enemy_battles")) {
        for (uint32_t i = 0; i < 4; ++i)
            if (std::strcmp(battles, BATTLE_NAMES[i]) == 0)
                auto_ff.enemy_battles = i;
    }
    std::fprintf(stderr, "[KVS] Automatic fast-forward during enemy turns: %s, battles %s\n",
                 auto_ff.fast_enemy_turn ? "on" : (auto_ff.env_off ? "off (KV_AUTO_FF)" : "off"),
                 BATTLE_NAMES[auto_ff.enemy_battles]);
}

bool auto_ff_publish(bool* battle_out)
{
    uint8_t text_high = ram8(0xFFCD04);
    bool battle = ram8(0xFF0110) == 4 && (text_high == 0x46 || text_high == 0x66);
    if (battle_out)
        *battle_out = battle;
    bool computer_turn = ram8(0xFFCDD2) == 1;
    if (!computer_turn)
        auto_ff.menu_suspension = 0;
    double target = 0;
    if (auto_ff.fast_enemy_turn && computer_turn && auto_ff.menu_suspension == 0) {
        target = auto_ff.factor;
        if (battle && auto_ff.enemy_battles < 3)
            target = BATTLE_FACTORS[auto_ff.enemy_battles];
    }
    // A changed target restarts the count, so a rise needs eight V-blanks in a row with the same
    // target.
    if (target != auto_ff.last_target) {
        auto_ff.stable_count = 0;
        auto_ff.last_target = target;
    }
    double before = AutoFastForward;
    // Equal or lower targets apply at once. From 0 to 128 the count passes 1 to 7 without effect
    // and reaches 8 on the eighth call, which publishes 128.
    if (!(target > AutoFastForward)) {
        AutoFastForward = target;
    } else {
        auto_ff.stable_count += 1;
        if (auto_ff.stable_count > RISE_FRAMES)
            AutoFastForward = target;
    }
    return AutoFastForward != before;
}

void auto_ff_menu_opened()
{
    // The suspension holds the target at 0 until auto_ff_menu_closed or the end of the computer
    // turn.
    auto_ff.menu_suspension = 1;
    AutoFastForward = 0;
}

void auto_ff_menu_closed() { auto_ff.menu_suspension = 0; }

void auto_ff_toggle_fast_enemy_turn()
{
    // Reading the settings first keeps a later first read from overwriting the new choice.
    auto_ff_settings();
    auto_ff.fast_enemy_turn = auto_ff.fast_enemy_turn ? 0 : 1;
    const char* text = auto_ff.fast_enemy_turn ? "on" : "off";
    port_ini_set("fast_enemy_turn", text);
    std::fprintf(stderr, "[KVS] Fast enemy turn: %s\n", text);
}

void auto_ff_step_enemy_battles()
{
    auto_ff_settings();
    auto_ff.enemy_battles = (auto_ff.enemy_battles + 1) % 4;
    port_ini_set("enemy_battles", BATTLE_NAMES[auto_ff.enemy_battles]);
    std::fprintf(stderr, "[KVS] Enemy battles: %s\n", BATTLE_NAMES[auto_ff.enemy_battles]);
}

void auto_ff_reset()
{
    auto_ff = AutoFfState{};
    AutoFastForward = 0;
}
