#pragma once
// Save slots with thumbnails, and the SAVE STATES and REWIND menus drawn as one overlay.
#include <cstdint>
#include <string>

constexpr int OVERLAY_W = 640, OVERLAY_H = 448;
constexpr int THUMB_W = 128, THUMB_H = 90;
constexpr int SLOT_COUNT = 9;

enum StateMenuMode : int { STATE_MENU_CLOSED = 0, STATE_MENU_REWIND = 1, STATE_MENU_SAVE_STATES = 2 };

struct StateMenu {
    int mode = STATE_MENU_CLOSED;
    int selection = 0;
    std::string status; // at most 63 characters
    bool slot_exists[SLOT_COUNT] = {};
    bool thumb_loaded[SLOT_COUNT] = {};
    std::string slot_refusal[SLOT_COUNT]; // why an existing slot's file would be refused, found at opening
    // The card's word for a slot whose file is there but cannot be opened ("NO PERMISSION"), else
    // null; such a slot exists, as a load judges it.
    const char* slot_unopened[SLOT_COUNT] = {};
    uint32_t thumbs[SLOT_COUNT][THUMB_W * THUMB_H] = {};
};
extern StateMenu state_menu;
extern uint32_t state_menu_overlay[OVERLAY_W * OVERLAY_H];

// "<prefix>native_save_<n>.bin" and its ".thumb" file.
std::string slot_file(int slot, bool thumbnail);
void slot_thumbnails_load();
// Written through an atomic replacement; false when the write failed: it is said with the file
// and the reason, and an earlier thumbnail is removed (the table is refreshed).
bool slot_thumbnail_write(int slot, const uint32_t* pixels);
// Saves slot 1-9 with its thumbnail: the earlier thumbnail is removed first, so the slot never
// shows it for the new state. False when the state was not saved.
bool slot_save(int slot, const uint32_t* pixels);
// Loads slot 1-9 (a hot key or pad press); a refusal of a file that is there is told in the
// window with the slot and the reason, an empty slot only on standard error. False when not loaded.
bool slot_load(int slot);

bool save_states_menu_open();
bool rewind_menu_open();
void state_menu_close();
void state_menu_move(int delta);
bool state_menu_confirm();
bool state_menu_save_slot();
bool state_menu_render(const uint32_t** pixels, int* width, int* height);

void overlay_fill_rect(int x, int y, int w, int h, uint32_t colour);
void overlay_rect_outline(int x, int y, int w, int h, uint32_t colour);
void overlay_text(int x, int y, const char* text, uint32_t colour, int scale);
