#include "game/game_routines.h"

#include "game/battle_anim/battle_anim_routines.h"
#include "game/drawing/drawing_routines.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/battle/battle_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/system/system_routines.h"
#include "game/title/title_routines.h"
#include "game/map_screen/map_screen_routines.h"
#include "game/orders/orders_routines.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "game/unit_menus/unit_menus_routines.h"
#include "game/combat/combat_routines.h"
#include "game/link/link_routines.h"
#include "game/reports/reports_routines.h"
#include "game/sequences/sequences_routines.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_routines.h"

void register_game_routines(DispatchTableBuilder& builder)
{
    register_system_routines(builder);
    register_title_routines(builder);
    register_battle_anim_routines(builder);
    register_drawing_routines(builder);
    register_sysprog_routines(builder);
    register_map_loop_routines(builder);
    register_battle_routines(builder);
    register_map_view_routines(builder);
    register_map_screen_routines(builder);
    register_orders_routines(builder);
    register_unit_actions_routines(builder);
    register_unit_menus_routines(builder);
    register_combat_routines(builder);
    register_link_routines(builder);
    register_reports_routines(builder);
    register_sequences_routines(builder);
    register_cpu_turn_routines(builder);
    register_production_routines(builder);
}

bool game_dispatch_table_build()
{
    DispatchTableBuilder builder;
    register_game_routines(builder);
    return builder.build();
}
