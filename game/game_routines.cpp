#include "game/game_routines.h"

#include "game/map_view/map_view_routines.h"
#include "game/system/system_routines.h"
#include "game/title/title_routines.h"

void register_game_routines(DispatchTableBuilder& builder)
{
    register_system_routines(builder);
    register_title_routines(builder);
    register_map_view_routines(builder);
}

bool game_dispatch_table_build()
{
    DispatchTableBuilder builder;
    register_game_routines(builder);
    return builder.build();
}
