#pragma once
// The port game hook: the single point at which translated game routines (and the interpreter)
// hand control to the port layer at 39 fixed 68000 addresses.
#include <cstddef>
#include <cstdint>

constexpr size_t PORT_HOOK_COUNT = 39;
constexpr uint32_t PORT_HOOKED_PCS[PORT_HOOK_COUNT] = {
    0x002CC2, 0x0051A2, 0x005AC6, 0x005F4C, 0x005FDA, 0x005FF2, 0x006000, 0x0064B8, 0x00650E, 0x006850,
    0x00857E, 0x008584, 0x0085D4, 0x008856, 0x008866, 0x0090BE, 0x0090CE, 0x00C6FA, 0x0100CA, 0x0117AA,
    0x011860, 0x01186C, 0x011876, 0x01189E, 0x0118EC, 0x011940, 0x0119AA, 0x011A92, 0x011AE6, 0x011BB0,
    0x0124A4, 0x0124C4, 0x0124DC, 0x0124FC, 0x01259E, 0x0125AA, 0x0125B6, 0x0125E4, 0x01405A,
};

// 0: go on; 1: the game routine returns at once. Restart cases may not return at all.
uint32_t port_game_hook(uint32_t pc);

// Title menu and settings dialog helpers (MenuEntry table at $FFE420, plane-A buffer $FF8000).
constexpr uint32_t MENU_TABLE = 0xFFE420;
constexpr uint32_t MENU_ENTRY_SIZE = 14;
constexpr uint32_t MENU_MAX_ENTRIES = 8;
struct MenuFind {
    uint32_t entry; // 68000 address of the entry, 0 for none
    bool found;     // the entry points into the campaign-start table (else it is the end word)
};
MenuFind title_menu_find_campaign_entry();
// False when the table is full or index lies beyond its end word (nothing changes).
bool title_menu_insert_entry(uint32_t index, uint16_t row, uint32_t text);
void settings_window_extend(int a, int b);
// The current campaign-start choice 0-7 (read from the choices file on the first call).
int campaign_start_choice();

// Texts of the translation patch in the image (0 when absent or out of range).
uint32_t patch_rom_option_texts(int index);
uint32_t patch_rom_zoom_text();
uint32_t patch_rom_title_table();
uint32_t title_table_entry_size();
uint32_t title_quit_text();

// The hook's own state (exposed for tests).
struct PortHookState {
    uint32_t scrolling = 0;
    int32_t scroll_skip = -1;
    uint32_t sound_drop = 0;
    uint32_t saved_d0 = 0;
    uint32_t pending_option = 0; // 0 none, 1 zoomed-out map, 2 language, 3 fast enemy turn, 4 enemy battles
    uint8_t saved_onoff = 0;
    uint32_t layout_restore = 0;
    uint8_t saved_layout[2] = {0, 0};
    uint32_t previous_f9 = 0;
    int32_t snd_log = -1;
    int32_t ff_log = -1;
    uint32_t language_frames = 0;
    int32_t campaign_choice = -1;
    bool campaign_date_read = false;
    bool campaign_date_set = false;
    int campaign_date[3] = {0, 0, 0};
    bool zoom_decided = false;
    bool zoom_installed = false;
    bool camo_decided = false;
    bool camo_on = false;
};
extern PortHookState port_hook_state;

// Installs the port's entries into the game fiber's glue and the hooked PCs into the
// interpreter. The runner calls it once at start-up, before the game fiber first runs.
void port_install();

// Forgets the hook state, the image caches and the state of the port's parts (tests).
void port_reset();
