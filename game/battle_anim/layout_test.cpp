// For every routine: its instructions laid out from its entry reach the addresses of its
// description (labels, call sites and return addresses, the next routine's entry), with every
// instruction run by the set-ups given; and its exit contract: only the registers its
// description names change, and the stack comes back as it was.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include <functional>
#include <string>

#include "game/battle_anim/anim_test_support.h"
#include "game/kit/layout.h"

namespace {

using namespace anim_test;

constexpr uint32_t TARGET = 0xFFD680;

struct Layouts : AnimBench {
    using Setup = std::function<void(Layouts&)>;
    void SetUp() override
    {
        AnimBench::SetUp();
        bench.stand_in(0x005AF4, [this] { bench.ram32(0xFF0020, 0x00170013); });
        ASSERT_TRUE(bench.rom().bytes(0x01603E, {20, 30, 40, 50}));
        ASSERT_TRUE(bench.rom().words(0x016532, {180, 170, 160, 150}));
        ASSERT_TRUE(bench.rom().words(0x018EF8, {90, 100, 110, 120}));
        ASSERT_TRUE(bench.rom().bytes(0x016772, {2, 0x80}));
        ASSERT_TRUE(bench.rom().bytes(0x0167F0, {2, 0x80}));
        ASSERT_TRUE(bench.rom().words(0x016E18, {0x8004, 8, 12, 16, 20, 24, 28, 32, 36}));
        ASSERT_TRUE(bench.rom().be32(0x01812A, 0x070000));
        ASSERT_TRUE(bench.rom().words(0x070000, {200, 120, 1, 210, 130, 2}));
        ASSERT_TRUE(bench.rom().words(0x016F26, {256, 300, 400, 500}));
        ASSERT_TRUE(bench.rom().bytes(0x019120, {4, 0xFF, 0xFF, 0, 0, 0xFF}));
        ASSERT_TRUE(bench.rom().words(0x0174B0, std::vector<uint16_t>(90, 0)));
        ASSERT_TRUE(bench.rom().bytes(0x018F00, std::vector<uint8_t>(0x110, 0x05)));
        ASSERT_TRUE(bench.rom().bytes(0x019010, std::vector<uint8_t>(0x110, 0x80)));
        ASSERT_TRUE(bench.rom().words(0x0191C6, std::vector<uint16_t>(90, 100)));
        ASSERT_TRUE(bench.rom().be16(0x0175BA, 0x1234));
        bench.stand_in(0x060000, [] {});
    }
    // The common picture: a figure of each side, an effect object aimed at a target object.
    void base(uint8_t side)
    {
        object(FIGURE0, 0, 200, 150, 300, 0, 1);
        object(FIGURE1, 0, 300, 150, 300, 1, 2);
        object(TARGET, 0, 260, 140, 360);
        object(EFFECT0, 0x060000, 200, 150, 300, side, 1);
        put(EFFECT0, 32, 0xFF000000 | TARGET, 4);
        put(EFFECT0 + 640, 8, 0x0D, 1);
        put(FIGURE0, 24, fx(2), 4);
        put(FIGURE1, 24, fx(-2), 4);
        for (uint32_t o : {FIGURE0, FIGURE1, EFFECT0}) {
            put(o, 36, 5, 1);
            put(o, 38, 5, 1);
            put(o, 40, 0xFF2000, 4);
            put(o, 45, 5, 1);
            put(o, 47, 1, 1);
            put(o, 32, 0xFF000000 | (o == EFFECT0 ? TARGET : EFFECT0 + 64), 4);
        }
        put(EFFECT0, 32, 0xFF000000 | TARGET, 4);
        for (uint32_t k = 1; k < 8; ++k)
            put(EFFECT0 + 64 * k, 0, 0x060000, 4);
        bench.ram32(0xFFCD0C, 0xFFB000);
        bench.ram32(0xFFCD42, 0xFFB018);
        bench.ram8(0xFFB004, 0x51);
        bench.ram8(0xFFB01C, 0x51);
        bench.ram8(0xFFD066, 1);
        bench.ram8(0xFFD086, 1);
        bench.ram8(0xFF2000, 3);
        bench.ram8(0xFFD07C, 5);
        bench.ram8(0xFFD09C, 5);
    }
};

struct Case {
    const char* name;
    uint32_t entry;
    uint32_t end;              // the address after its last instruction
    const char* changes;       // registers it may change
    uint32_t a0;               // the object it runs on
    std::vector<std::function<void(Layouts&)>> setups;
};

using L = Layouts;
auto side(uint8_t s) { return [s](L& t) { t.base(s); }; }
template <class F>
auto with(uint8_t s, F f)
{
    return [s, f](L& t) {
        t.base(s);
        f(t);
    };
}

const char* const HANDLER = "d0-d7/a1-a6";

std::vector<Case> cases()
{
    auto e = EFFECT0, f0 = FIGURE0, f1 = FIGURE1;
    std::vector<Case> c = {
        {"figure_nudge_right", 0x015E18, 0x015E26, "", f0, {side(0)}},
        {"figure_nudge_left", 0x015E26, 0x015E34, "", f0, {side(0)}},
        {"battle_effect_object_start", 0x015E34, 0x015F08, "d0/d4-d6/a3-a6", f0,
         {side(0), with(0, [](L& t) { t.bench.ram8(0xFFB819, 2); t.bench.ram8(0xFFD06F, 1); }), with(0, [](L& t) { t.put(FIGURE0, 39, 1, 1); }),
          with(0, [](L& t) { t.bench.ram8(0xFFD06D, 0x40); })}},
        {"missile_start_delayed", 0x015F90, 0x015FBE, "d6", f0, {side(0)}},
        {"level_shot_start_timed", 0x015FBE, 0x015FEE, "d0/d6/a6", f0, {side(0)}},
        {"figure_takeover_start", 0x015FEE, 0x01603E, "d6", f0, {side(0)}},
        {"level_shot_start_aimed", 0x016042, 0x01607E, "d0-d3/d6/a6", f0, {side(0)}},
        {"drop_shot_start", 0x01607E, 0x01609E, "d0-d3/d6/a6", f0, {side(0)}},
        {"straight_shot_start", 0x016136, 0x01616A, "d0-d3/d5/d6/a6", f0, {side(0)}},
        {"arc_shot_flicker_start", 0x01616A, 0x016180, "d0-d3/d5/d6/a6", f0, {side(0)}},
        {"arc_shot_slow_start", 0x016180, 0x016194, "d0-d3/d5/d6/a6", f0, {side(0)}},
        {"arc_shot_start_by_class", 0x016194, 0x0161B8, "d0-d3/d5/d6/a6", f0,
         {side(0), with(0, [](L& t) { t.put(FIGURE0, 39, 1, 1); t.bench.ram8(0xFFB859, 0x10); })}},
        {"arc_shot_start", 0x0161BE, 0x016212, "d0-d3/d5/d6/a6", f0, {side(0)}},
        {"shot_depth_step", 0x016212, 0x016228, "d0-d3/d5/d6/a6", f0, {side(0)}},
        {"shot_flight_frames", 0x016228, 0x01626E, "d0-d3/d5/d6/a6", f0,
         {side(0), with(0, [](L& t) { t.put(TARGET, 16, fx(200), 4); }), with(0, [](L& t) { t.put(TARGET, 16, fx(200.5), 4); t.put(TARGET, 20, fx(150), 4); })}},
        {"shot_target_pick", 0x01626E, 0x0162F8, "d0-d3/d6/a6", f0,
         {side(0), with(0, [](L& t) { t.put(EFFECT0, 32, 0, 4); }), with(1, [](L& t) { t.put(EFFECT0, 32, 0, 4); }),
          with(0, [](L& t) { t.put(EFFECT0, 32, 0x0191C6, 4); t.bench.ram8(0xFFCDC5, 1); })}},
    };
    for (uint32_t entry : {0x01609Eu, 0x0160B2u, 0x0160C0u, 0x0160F0u, 0x016102u, 0x016110u, 0x01611Eu})
        c.push_back({"straight shot entry", entry, 0, "d0-d3/d5/d6/a6", f0, {side(0)}});
    c.push_back({"straight shot entry by class", 0x0160CA, 0x0160F0, "d0-d3/d5/d6/a6", f0,
                 {side(0), with(0, [](L& t) { t.put(FIGURE0, 39, 1, 1); t.bench.ram8(0xFFB859, 0x10); })}});
    std::vector<Case> handlers = {
        {"missile_launch_start", 0x016300, 0x016356, "d0", e, {side(0)}},
        {"missile_climb", 0x016356, 0x016382, "d6", e, {side(0), with(0, [](L& t) { t.put(EFFECT0, 36, 1, 1); })}},
        {"missile_climb_high", 0x016382, 0x0163CA, "d6/a6", e, {side(0), with(0, [](L& t) { t.put(EFFECT0, 36, 1, 1); })}},
        {"missile_descent", 0x0163CA, 0x0163D0, "", e, {side(0)}},
        {"exhaust_wait", 0x0163D0, 0x0163EA, "", e, {side(0), with(0, [](L& t) { t.put(EFFECT0, 36, 1, 1); })}},
        {"exhaust_follow", 0x0163EA, 0x016410, "", e + 640, {side(0), with(0, [](L& t) { t.put(EFFECT0 + 640, 36, 1, 1); })}},
        {"exhaust_flicker_up", 0x016410, 0x01642A, "", e + 640, {side(0)}},
        {"exhaust_flicker_down", 0x01642A, 0x016444, "", e + 640, {side(0)}},
        {"arc_flight_flicker", 0x016444, 0x01644A, "d1/d2/d5/d6", e, {side(0)}},
        {"arc_flight_step", 0x01644A, 0x016480, "d1/d2/d5/d6", e, {side(0), with(0, [](L& t) { t.bench.ram8(0xFFCDC5, 1); })}},
        {"arc_flight_step_timed", 0x016480, 0x0164B4, "d1/d2/d5/d6", e, {side(0), with(0, [](L& t) { t.put(EFFECT0, 36, 1, 1); })}},
        {"arc_flight_step_quiet", 0x0164B4, 0x0164DE, "d1/d2/d5/d6", e, {side(0)}},
        {"drop_step", 0x0164DE, 0x016532, HANDLER, e, {side(0), with(0, [](L& t) { t.put(EFFECT0, 20, fx(175), 4); })}},
        {"homing_flight_cycle3", 0x01653A, 0x016552, HANDLER, e, {side(0), with(0, [](L& t) { t.put(EFFECT0, 4, 12, 2); })}},
        {"homing_flight_cycle0", 0x016552, 0x01656A, HANDLER, e, {side(0), with(0, [](L& t) { t.put(EFFECT0, 4, 8, 2); })}},
        {"homing_flight_blink", 0x01656A, 0x0165B2, HANDLER, e,
         {side(0), with(1, [](L& t) { t.put(EFFECT0, 4, 0xFFFF, 2); t.bench.ram8(0xFFB819, 2); }),
          with(0, [](L& t) { t.put(EFFECT0, 4, 0xFFFF, 2); t.bench.ram8(0xFFB859, 2); })}},
        {"homing_flight_flicker", 0x0165B2, 0x0165B8, HANDLER, e, {side(0)}},
        {"homing_flight_step", 0x0165B8, 0x016628, HANDLER, e,
         {side(0), with(0, [](L& t) { t.put(EFFECT0, 32, 0, 4); t.bench.ram8(0xFFCDC5, 1); })}},
        {"depth_size_class", 0x016628, 0x016664, "d5", e,
         {side(0), with(0, [](L& t) { t.put(EFFECT0, 4, 0xFFFF, 2); }), with(0, [](L& t) { t.put(EFFECT0, 48, 0x01000000, 4); }),
          with(0, [](L& t) { t.put(EFFECT0, 48, 0x01900000, 4); }), with(0, [](L& t) { t.put(EFFECT0, 48, 0x02000000, 4); })}},
        {"effect_object_stop", 0x0166BA, 0x0166C0, "", e, {side(0)}},
        {"blast_puff_start", 0x0166C0, 0x016756, "d0/d1/d6/a6", e,
         {with(1, [](L& t) { t.put(EFFECT0, 32, 0xFFFFD380, 4); }), with(0, [](L& t) { t.put(EFFECT0, 32, 0xFFFFD380, 4); }),
          with(0, [](L& t) { t.put(EFFECT0, 32, 0xFFFFD380, 4); t.put(FIGURE1, 8, 0, 1); })}},
        {"blast_puff_step", 0x016756, 0x016772, "d0/d1/d6/a6", e,
         {side(0), with(0, [](L& t) { t.put(EFFECT0, 38, 1, 1); }),
          with(0, [](L& t) { t.put(EFFECT0, 38, 1, 1); t.put(EFFECT0, 40, 0x016773, 4); t.put(EFFECT0, 32, 0xFFFFD380, 4); })}},
        {"target_blast_start", 0x016778, 0x0167D8, HANDLER, e, {side(0), side(1)}},
        {"delay_script_start", 0x0167B6, 0x0167D8, "", e, {side(0)}},
        {"delay_script_step", 0x0167D8, 0x0167F0, "a6", e, {side(0), with(0, [](L& t) { t.bench.ram8(0xFF2000, 0x80); })}},
        {"target_hit_start", 0x0167FC, 0x016826, HANDLER, e, {side(0), side(1)}},
        {"side1_count_hit", 0x016826, 0x01685C, HANDLER, e, {side(0), with(0, [](L& t) { t.bench.ram8(0xFFD09C, 30); })}},
        {"figure_hit_explode", 0x01685C, 0x01687E, HANDLER, e, {side(0), side(1)}},
        {"hit_explode_start", 0x01687E, 0x0168B6, HANDLER, e, {side(0), side(1)}},
        {"figure_hit_offset_explode", 0x016934, 0x01699A, HANDLER, e, {side(0), side(1)}},
        {"figure_hit_fling", 0x016A04, 0x016A3E, HANDLER, e, {side(0), side(1)}},
        {"figure_hit_flash", 0x016A54, 0x016AC0, HANDLER, e,
         {side(0), with(1, [](L& t) { t.put(EFFECT0, 45, 0, 1); t.bench.ram8(0xFFCDE3, 1); })}},
        {"ground_effect_start 1", 0x016ADC, 0x016AEE, HANDLER, e, {with(0, [](L& t) { t.bench.ram8(0xFFCDE1, 1); })}},
        {"ground_effect_slot1", 0x016AF2, 0x016AF6, HANDLER, e, {side(0)}},
        {"ground_effect_slot2", 0x016AF6, 0x016AFA, HANDLER, e, {side(0)}},
        {"ground_effect_slot3", 0x016AFA, 0x016AFE, HANDLER, e, {side(0)}},
        {"ground_effect_kind1", 0x016B00, 0x016B1C, HANDLER, e, {side(0)}},
        {"ground_effect_kind2", 0x016B4A, 0x016B86, HANDLER, e, {side(0)}},
        {"ground_effect_kind3", 0x016BB6, 0x016BC0, HANDLER, e, {side(0)}},
        {"drift_hold", 0x016BAE, 0x016BB6, "", e, {side(0)}},
        {"side_count_decrement", 0x016BC0, 0x016C04, "d1/d3/a1/a5", e, {side(0), side(1)}},
        {"figure_halt", 0x016C04, 0x016C16, "", f0, {side(0)}},
        {"figure_fire", 0x016C16, 0x016C78, "d6/d7/a1", f0,
         {side(0), with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); }), with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 46, 1, 1); }),
          with(1, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 46, 1, 1); t.put(FIGURE0, 39, 1, 1); t.bench.ram8(0xFFD08D, 19); })}},
        {"figure_walk_cycle", 0x016C78, 0x016CE6, "d6", f0,
         {side(0), with(0, [](L& t) { t.put(FIGURE0, 4, 12, 2); }), with(0, [](L& t) { t.put(FIGURE0, 45, 0, 1); }),
          with(0, [](L& t) { t.put(FIGURE0, 45, 0, 1); t.put(FIGURE0, 4, 8, 2); }), with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); }),
          with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 45, 0, 1); })}},
        {"figure_wait_then_fire", 0x016CE6, 0x016D12, "", f0, {side(0), with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); })}},
        {"figure_walk_cycle4", 0x016D12, 0x016D52, "d6", f0,
         {side(0), with(0, [](L& t) { t.put(FIGURE0, 4, 12, 2); }), with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); })}},
        {"figure_pose_cycle_step", 0x016DE4, 0x016E18, HANDLER, f0,
         {with(0, [](L& t) { t.put(FIGURE0, 40, 0x016E18, 4); }), with(0, [](L& t) { t.put(FIGURE0, 40, 0x016E28, 4); })}},
        {"figure_volley_fire", 0x016E30, 0x016F20, "d5-d7/a5/a6/d0/a1", f0,
         {side(0), with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 46, 0, 1); t.put(FIGURE0, 12, 8, 1); }),
          with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 46, 1, 1); }),
          with(1, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 46, 1, 1); t.put(FIGURE0, 39, 1, 1); }),
          with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 46, 1, 1); t.bench.ram8(0xFFD066, 0); }),
          with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 46, 1, 1); t.put(FIGURE0, 58, 1, 1); t.bench.rom().be32(0x01812E, 0x070000); })}},
        {"figure_colour_script_step", 0x016F2E, 0x016F74, "d0/d7/a1/a5/a6", f0,
         {side(0), with(0, [](L& t) { t.put(FIGURE0, 39, 1, 1); }), with(0, [](L& t) { t.bench.ram8(0xFF2000, 0xFF); })}},
        {"figure_advance_start", 0x016FA4, 0x016FF0, "a5/a6", f0, {side(0), with(1, [](L& t) { t.put(FIGURE0, 39, 1, 1); t.bench.ram8(0xFFB84D, 7); }),
                                                                  with(0, [](L& t) { t.bench.ram8(0xFFB80D, 12); })}},
        {"figure_advance_step", 0x017018, 0x01708E, "d6/a5/a6", f0,
         {with(0, [](L& t) { t.bench.ram8(0xFFB80D, 7); }), with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 45, 2, 1); t.bench.ram8(0xFFB859, 2); }),
          with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 45, 2, 1); t.put(FIGURE0, 39, 1, 1); }),
          with(0, [](L& t) { t.put(FIGURE0, 36, 1, 1); t.bench.ram8(0xFFB80D, 3); }), with(0, [](L& t) { t.bench.ram8(0xFFB80D, 12); })}},
        {"figure_hold_start", 0x01708E, 0x0170A4, "", f0, {side(0)}},
        {"figure_hold_start_posed", 0x0170BA, 0x0170E6, "", f0, {side(0), with(0, [](L& t) { t.put(FIGURE0, 45, 3, 1); })}},
        {"figure_pose_advance1", 0x0170E6, 0x0170FA, "", f0, {side(0)}},
        {"figure_pose_advance2", 0x0170FA, 0x017114, "", f0, {side(0)}},
        {"figure_walk_start_sloped", 0x017114, 0x01713A, "d0/d6", f0, {side(0), with(0, [](L& t) { t.put(FIGURE0, 39, 1, 1); })}},
        {"figure_walk_start", 0x01713A, 0x017166, "d0/d6", f0, {side(0)}},
        {"figure_walk_start_cycle4", 0x0171B6, 0x0171E2, "d0/d6", f0, {side(0)}},
        {"mover_start", 0x017244, 0x017254, "", f0, {side(0)}},
        {"mover_drift_start_right", 0x01729A, 0x0172B0, "", f0, {side(0)}},
        {"mover_drift_start_left", 0x0172F6, 0x01730C, "", f0, {side(0)}},
        {"mover_start_state1", 0x017368, 0x017378, "", f0, {side(0)}},
        {"mover_drift_from_right", 0x017378, 0x01739E, "d6/a6/" "d0-d7/a1-a5", f0,
         {with(0, [](L& t) { t.put(FIGURE0, 16, fx(500), 4); }), with(0, [](L& t) { t.put(FIGURE0, 38, 1, 1); })}},
        {"mover_drift_from_left", 0x01739E, 0x0173C0, "d6/a6/" "d0-d7/a1-a5", f0,
         {with(0, [](L& t) { t.put(FIGURE0, 16, fx(100), 4); }), with(0, [](L& t) { t.put(FIGURE0, 38, 1, 1); })}},
        {"mover_fire_step", 0x0173C0, 0x0174A4, "d0-d7/a1-a6", f0,
         {with(0, [](L& t) { t.bench.ram8(0xFFD06D, 8); t.put(FIGURE0, 45, 1, 1); t.put(FIGURE0, 47, 0, 1); }),
          with(0, [](L& t) {
              t.bench.ram8(0xFFD06D, 8);
              t.put(FIGURE0, 47, 2, 1);
              t.put(EFFECT0 + 64, 8, 1, 1);
              t.put(EFFECT0 + 128, 9, 0xFF, 1);
              t.put(EFFECT0 + 192, 32, 0xFFFFD680, 4);
              t.put(EFFECT0 + 256, 32, 0xFFFFD680, 4);
              t.put(TARGET, 16, fx(100), 4);
          }),
          with(0, [](L& t) {
              t.bench.ram8(0xFFD06D, 8);
              t.put(EFFECT0 + 64, 32, 0xFFFFD680, 4);
              t.put(TARGET, 16, fx(210), 4);
          }),
          with(0, [](L& t) { t.bench.ram8(0xFFD06D, 8); t.put(EFFECT0 + 64, 32, 0xFFFFD680, 4); t.put(TARGET, 16, fx(210), 4); t.bench.rom().clear(); t.bench.rom().words(0x0174B0, std::vector<uint16_t>(90, 0xFFFF)); }),
          with(0, [](L& t) { t.bench.ram8(0xFFD06D, 0x20); t.put(FIGURE0, 47, 0, 1); }),
          with(0, [](L& t) { t.bench.ram8(0xFFD06D, 0x21); }),
          with(0, [](L& t) { t.bench.ram8(0xFFD06D, 0x20); t.put(FIGURE0, 36, 1, 1); t.put(EFFECT0 + 64, 8, 1, 1); }),
          with(1, [](L& t) { t.put(FIGURE0, 39, 1, 1); t.bench.ram8(0xFFD08D, 5); }),
          with(0, [](L& t) { t.bench.ram8(0xFFD06D, 5); t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 46, 0, 1); }),
          with(0, [](L& t) { t.bench.ram8(0xFFD06D, 5); t.put(FIGURE0, 36, 1, 1); t.put(FIGURE0, 46, 1, 1); })}},
        {"lane_speed_set", 0x017566, 0x01759C, "d0/d6", f0,
         {side(0), with(0, [](L& t) { t.put(FIGURE0, 39, 1, 1); t.put(FIGURE0, 44, 0, 1); }), with(0, [](L& t) { t.put(FIGURE0, 44, 2, 1); }),
          with(0, [](L& t) { t.put(FIGURE0, 44, 3, 1); })}},
        {"depth_scale", 0x0175AE, 0x0175BA, "d0/d6", f0, {side(0)}},
    };
    c.insert(c.end(), handlers.begin(), handlers.end());
    for (uint32_t a : {0x0168B6u, 0x0168CAu, 0x0168DEu, 0x0168F2u, 0x016906u, 0x01691Au, 0x01699Au, 0x0169AEu, 0x0169C2u,
                       0x0169D6u, 0x0169EAu, 0x016AC2u, 0x016B1Cu, 0x016B30u, 0x016B86u, 0x016B9Au})
        c.push_back({"frame_chain_step", a, a + 20, "", e, {side(0)}});
    for (uint32_t a : {0x01692Eu, 0x0169FEu, 0x016AD6u, 0x016B44u})
        c.push_back({"effect_object_stop", a, a + 6, "", e, {side(0)}});
    for (uint32_t a : {0x016D52u, 0x016D68u, 0x016D7Eu, 0x016DA4u, 0x016DBAu})
        c.push_back({"figure_pose_sequence", a, a + 22, "", f0, {side(0)}});
    c.push_back({"figure_pose_sequence", 0x016D94, 0x016DA4, "", f0, {side(0)}});
    for (uint32_t a : {0x016F78u, 0x016F84u, 0x016F90u, 0x0171E8u, 0x0171F4u, 0x017200u, 0x01720Cu, 0x017218u, 0x017224u, 0x017230u,
                       0x01730Cu, 0x017318u, 0x017324u, 0x017330u, 0x01733Cu, 0x017348u, 0x017354u})
        c.push_back({"speed entry", a, a + 12, "a5/a6", f1, {side(0)}});
    for (uint32_t a : {0x016FF0u, 0x016FFAu, 0x017004u, 0x01700Eu})
        c.push_back({"speed entry", a, a + 10, "a5/a6", f1, {side(0)}});
    for (uint32_t a : {0x016F9Cu, 0x01723Cu, 0x017360u})
        c.push_back({"speed entry", a, a + 8, "a5/a6", f1, {side(0)}});
    for (uint32_t a : {0x017254u, 0x017266u, 0x017278u, 0x0172B0u, 0x0172C2u, 0x0172D4u})
        c.push_back({"drift speed entry", a, a + 18, "", f1, {side(0)}});
    for (uint32_t a : {0x01728Au, 0x0172E6u})
        c.push_back({"drift speed entry", a, a + 16, "", f1, {side(0)}});
    (void)f1;
    return c;
}

TEST_F(Layouts, EveryRoutineFitsItsAddressesAndKeepsItsContract)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + " $" + [&] { char b[8]; std::snprintf(b, sizeof b, "%06X", c.entry); return std::string(b); }());
        kit::LayoutRecorder layout(c.entry);
        for (size_t i = 0; i < c.setups.size(); ++i) {
            SCOPED_TRACE(i);
            c.setups[i](*this);
            layout.restart(c.entry);
            for (int r = 0; r < 7; ++r)
                if (r != 0 && r != 1)
                    m68k_regs.a[r] = 0x0A0A0A0Au * static_cast<uint32_t>(r);
            for (int r = 0; r < 8; ++r)
                m68k_regs.d[r] = 0x01010101u * static_cast<uint32_t>(r + 0x10);
            m68k_regs.a[0] = c.a0;
            m68k_regs.a[1] = EFFECT0;
            EXPECT_TRUE(bench.call_keeping(c.entry, ExitContract{c.changes, "", std::nullopt}));
        }
        EXPECT_EQ(layout.errors(), "");
        if (c.end) {
            EXPECT_EQ(layout.tiles(c.entry, c.end), "");
        }
    }
}

} // namespace
