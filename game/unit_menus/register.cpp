#include "game/unit_menus/unit_menus_routines.h"

void register_unit_menus_routines(DispatchTableBuilder& builder)
{
    builder.add({
        {0x00F568, msg_0EF653},
        {0x00F576, msg_0EF668},
        {0x00F580, msg_0EF67E},
        {0x00F58E, msg_0EF695},
        {0x00F59C, msg_0EF6A7},
        {0x00F5AA, msg_0EF6BF},
        {0x00F5B8, msg_0EF6D4},
        {0x00F5C6, msg_0EF703},
        {0x00F5D4, msg_0EF718},
        {0x00F5E2, msg_0EF729},
        {0x00F5F0, msg_0EF75F},
        {0x00F5FE, msg_0EF77A},
        {0x00F60C, msg_0EF795},
        {0x00F61E, msg_0EF86B},
        {0x00F62C, msg_0EF8EE},
        {0x00F63A, msg_0EF8FE},
        {0x00F648, msg_0EF916},
        {0x00F656, msg_0EF96A},
        {0x00F664, msg_0EF981},
        {0x00F684, msg_0EF9D3},
        {0x00F692, msg_0EFA31},
        {0x00F6A0, msg_0EFA48},
        {0x00F6AE, msg_0EFA8D},
        {0x00F766, menu_object_hide},
        {0x00F78E, show_menu_screen},
        {0x00F81C, draw_window_backdrop},
        {0x00FC78, create_unit_at_cursor},
        {0x00FC96, create_unit},
        {0x00FD64, create_unit_and_refresh},
        {0x011882, menu_object_hide},
        {0x0118CC, menu_object_hide},
    });
}
