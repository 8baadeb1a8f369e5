#pragma once
// Work-RAM records and variables of the battle display, shared by the battle screen and the
// battle animation: the two CombatantRecords, the object pool in its battle roles, the battle
// variables, the two battle plane images and the battle screen's VRAM map.
#include <cstdint>

#include "game/kit/kit.h"
#include "game/title/title_ram.h"

namespace battle_ram {

using title_ram::ram;

// ---- CombatantRecord: side 0 (the acting unit) and side 1, 32 bytes each.
constexpr uint32_t COMBATANT_SIDE0 = 0xFFD060;
constexpr uint32_t COMBATANT_SIDE1 = 0xFFD080;
constexpr uint32_t COMBATANT_SIZE = 32;
namespace combatant {
constexpr uint32_t VALUE_OWN_FIRST = 0;   // byte: first value, own column
constexpr uint32_t VALUE_OTHER_SECOND = 1; // byte: shown in the other side's column
constexpr uint32_t VALUE_OTHER_THIRD = 2;  // byte: shown in the other side's column
constexpr uint32_t VALUE_OWN_FOURTH = 3;  // byte: own column
constexpr uint32_t WEAPON_NIBBLE = 4;     // byte
constexpr uint32_t STRENGTH_START = 5;    // byte
constexpr uint32_t STRENGTH_LEFT = 6;     // byte
constexpr uint32_t BANNER_RANK = 7;       // byte: the greater side gets the banner
constexpr uint32_t UNIT = 8;              // long: UnitRecord, sign-extended ($FFFFxxxx)
constexpr uint32_t TERRAIN = 12;          // byte: terrain value of the side's cell
constexpr uint32_t SHOT_KIND = 13;        // byte
constexpr uint32_t PIECE_WIDTH = 14;      // byte: last picture piece drawn
constexpr uint32_t PIECE_HEIGHT = 15;     // byte
constexpr uint32_t OWN_OBJECTS = 16;      // long
constexpr uint32_t OWN_EFFECTS = 20;      // long
constexpr uint32_t OTHER_OBJECTS = 24;    // long
constexpr uint32_t PANEL_COUNT = 28;      // byte: count in the battle panel
constexpr uint32_t BEFORE_FIGHT = 29;     // byte: the unit's byte +14 before the fight
} // namespace combatant

// ---- ObjectRecord areas of the battle (64 bytes a record).
constexpr uint32_t OBJECT_SIZE = 64;
constexpr uint32_t OBJECTS_SIDE0 = 0xFFD100;  // 10 battle objects (figures)
constexpr uint32_t OBJECTS_SIDE1 = 0xFFD380;  // 10 battle objects
constexpr uint32_t EFFECTS = 0xFFD600;        // 40 effect objects
constexpr uint32_t EFFECTS_SIDE1 = 0xFFDB00;  // side 1's chains in an exchange
constexpr int FIGURES_A_SIDE = 10;
constexpr int EFFECT_OBJECTS = 40;
namespace object {
constexpr uint32_t HANDLER = 0;      // long
constexpr uint32_t FRAME = 4;        // word; $FFFF = nothing drawn
constexpr uint32_t FRAME_SET = 6;    // word; bit 15 = RAM figure sprite list
constexpr uint32_t FLAGS = 8;        // byte: 0 active, 1 moved, 2 handler runs, 3 clipped, 4 at +54/+56
constexpr uint32_t STATE = 9;        // byte
constexpr uint32_t ATTRIBUTE = 10;   // word: VDP sprite attribute
constexpr uint32_t COUNTDOWN = 12;   // byte
constexpr uint32_t RELOAD = 13;      // byte
constexpr uint32_t X = 16;           // long 16.16
constexpr uint32_t Y = 20;           // long 16.16
constexpr uint32_t X_SPEED = 24;     // long 16.16
constexpr uint32_t Y_SPEED = 28;     // long 16.16
constexpr uint32_t LINK = 32;        // long: first effect object, or an effect's target
constexpr uint32_t STAGE_TIMER = 36; // byte
constexpr uint32_t TIMER = 38;       // byte: drift countdown / flight or life timer
constexpr uint32_t SIDE = 39;        // byte: 0 side 0, else side 1
constexpr uint32_t SCRIPT = 40;      // long
constexpr uint32_t LANE = 44;        // byte 0-3
constexpr uint32_t GFX_CHOICE = 45;  // byte
constexpr uint32_t PHASE = 46;       // byte
constexpr uint32_t EFFECTS_LEFT = 47; // byte: effect objects still to start
constexpr uint32_t DEPTH = 48;       // long 16.16 (256 = full size)
constexpr uint32_t DEPTH_STEP = 52;  // word
constexpr uint32_t SCREEN_X = 54;    // word
constexpr uint32_t SCREEN_Y = 56;    // word
constexpr uint32_t FIGURE_ROW = 58;  // byte
constexpr uint32_t SPEED_SHIFT = 59; // byte (effect objects)
} // namespace object
constexpr uint8_t FIGURE_FLAGS = 0x0F;
constexpr uint8_t FIXED_FIGURE_FLAGS = 0x1F;
constexpr uint16_t ATTRIBUTE_SIDE0 = 0x4392;
constexpr uint16_t ATTRIBUTE_SIDE1 = 0x69AA;
constexpr uint16_t FRAME_SET_SIDE0 = 0x8000;
constexpr uint16_t FRAME_SET_SIDE1 = 0x8020;

// ---- Battle variables.
constexpr uint32_t UNMIRRORED_BASE = 0xFFCDB6;  // word: tile base word of the left-anchored picture
constexpr uint32_t GFX_CHOICE = 0xFFCDC4;       // byte: pieces drawn for the side loaded last
constexpr uint32_t BATTLE_KIND = 0xFFCDC5;      // byte: not 0 = sides 640 pixels apart
constexpr uint32_t LOAD_SIDE = 0xFFCDC6;        // byte: side being loaded
constexpr uint32_t PIECE_COUNT = 0xFFCDC7;      // byte: pieces in the figure piece table
constexpr uint32_t FRAME_LIST = 0xFFCDC8;       // long: figure frame-list pointer
constexpr uint32_t PAN_SPEED = 0xFFCDD0;        // word: 0 or 7
constexpr uint32_t COMPUTER_TURN_VIEW = 0xFFCDD2; // byte: computer-turn display flag (map game)
constexpr uint32_t PICTURE_OFFSET = 0xFFCDD4;   // word: byte offset of a picture pair in the rows
constexpr uint32_t MIRRORED_BASE = 0xFFCDD6;    // word: tile base word of the mirrored picture
constexpr uint32_t MIRRORED_PICTURE = 0xFFCDD8; // byte
constexpr uint32_t UNMIRRORED_PICTURE = 0xFFCDD9; // byte
constexpr uint32_t DISPLAY_MODE = 0xFFCDDB;     // byte: 0 scene, 1 results window, 2 nothing
constexpr uint32_t COUNT_CODE_SIDE0 = 0xFFCDDC; // byte: figure-count code
constexpr uint32_t COUNT_CODE_SIDE1 = 0xFFCDDD;
constexpr uint32_t OBJECT_KIND_SIDE0 = 0xFFCDDE; // byte; 8 suppresses the start sound
constexpr uint32_t OBJECT_KIND_SIDE1 = 0xFFCDDF;
constexpr uint32_t STRIKE_FLAG = 0xFFCDE0;      // byte: 1 strike, 0 exchange
constexpr uint32_t IMPACT_ART = 0xFFCDE1;       // byte: impact art number 1-3
constexpr uint32_t TERRAIN_CLASS_SIDE0 = 0xFFCDE2; // byte
constexpr uint32_t TERRAIN_CLASS_SIDE1 = 0xFFCDE3;
constexpr uint32_t TARGET_BLOCK_SIDE0 = 0xFFCDE4; // byte: target block for shots aimed at side 0
constexpr uint32_t TARGET_BLOCK_SIDE1 = 0xFFCDE5;

// ---- Other RAM of the battle screen.
constexpr uint32_t VINT_MODE = 0xFF0110;        // byte: 4 = battle mode
constexpr uint32_t PAN = 0xFFCD14;              // word: pan position 0-$280
constexpr uint32_t PAN_LIMIT = 0x280;
constexpr uint32_t FRAME_TILES = 0xFFCD18;      // word: tiles of sprite frames stored for the side
constexpr uint32_t WEATHER_COUNTDOWN = 0xFFCD46; // byte
constexpr uint32_t WEATHER_STEP = 0xFFCD47;     // byte
constexpr uint32_t TEXT_TILE_WORD = title_ram::TEXT_TILE_WORD; // word
constexpr uint32_t TEXT_INK = title_ram::TEXT_INK;             // byte pair with TEXT_PAPER
constexpr uint32_t TEXT_MODE = title_ram::TEXT_MODE;           // byte
constexpr uint32_t DISPLAY_READY = title_ram::DISPLAY_READY;   // byte
constexpr uint32_t SPRITE_FIRST_LINK = 0xFFCDA3; // byte
constexpr uint32_t MENU_WINDOW = title_ram::WINDOW_COLUMN;     // long: $0000FFFF during a battle
constexpr uint32_t UNIT_SIDE0 = 0xFFCD0C;       // long: UnitRecord of side 0 (acting unit)
constexpr uint32_t TYPE_SIDE0 = 0xFFCD10;       // long: UnitTypeRecord of side 0
constexpr uint32_t UNIT_SIDE1 = 0xFFCD42;       // long: UnitRecord of side 1
constexpr uint32_t WEAPON = 0xFFCD82;           // long: WeaponRecord of a strike
constexpr uint32_t TYPE_SIDE1 = 0xFFCD8A;       // long: UnitTypeRecord of side 1
constexpr uint32_t WEATHER = 0xFFCDAA;          // byte
constexpr uint32_t GROUND = 0xFFCDAB;           // byte: ground condition
constexpr uint32_t COLOURS = 0xFF0300;          // 64 colour words
constexpr uint32_t FADE_TARGET = 0xFF0380;      // 64 colour words
constexpr uint32_t PIECE_TABLE = 0xFFE000;      // figure sprite piece table
constexpr uint32_t FRAME_LIST_SIDE0 = 0xFFE180;
constexpr uint32_t FRAME_LIST_SIDE1 = 0xFFE1A0;
constexpr uint32_t FRAME_LIST_SHOTS0 = 0xFFE1C0;
constexpr uint32_t FRAME_LIST_SHOTS1 = 0xFFE1E0;
constexpr uint32_t PIECE_MAPS = 0xFFE200;       // decompressed piece tile maps of a picture set
constexpr uint32_t PIECE_TILES = 0xFFE800;      // decompressed tiles of a picture set
constexpr uint32_t SCALED_FRAME = 0xFF4500;     // one scaled figure frame
constexpr uint32_t SCALED_FRAME_TILES = 48;
constexpr uint32_t TILEMAP_SCRATCH = 0xFFF000;

// ---- BattlePlaneImages: 128 cells wide, 256 bytes a row.
constexpr uint32_t BACK_IMAGE = 0xFF6000;   // to VRAM $F000
constexpr uint32_t FRONT_IMAGE = 0xFF8000;  // to VRAM $E000
constexpr uint32_t IMAGE_ROW = 0x100;
constexpr uint32_t IMAGES_CLEAR_END = 0xFF9E00; // the clear stops short of the production list
constexpr uint32_t image_cell(uint32_t image, uint32_t row, uint32_t column) { return image + IMAGE_ROW * row + 2 * column; }

// ---- VRAM of the battle screen (byte addresses).
constexpr uint32_t VRAM_IMPACT_ART = 0x00E0;
constexpr uint32_t VRAM_SHOT_ART_SIDE0 = 0x0A00;
constexpr uint32_t VRAM_SHOT_ART_SIDE1 = 0x0F80;
constexpr uint32_t VRAM_EFFECT_ART_SIDE1 = 0x1500;
constexpr uint32_t VRAM_EFFECT_ART_SIDE0 = 0x5200;
constexpr uint32_t VRAM_FRAMES_SIDE1 = 0x3540;
constexpr uint32_t VRAM_FRAMES_SIDE0 = 0x7240;
constexpr uint32_t VRAM_BACKDROP_ART = 0xC100;
constexpr uint32_t VRAM_WEATHER_TILES = 0xCA20;
constexpr uint32_t VRAM_GLYPHS = 0xCC20;
constexpr uint32_t VRAM_BANNER_ART = 0xD520;
constexpr uint32_t VRAM_SPRITES = 0xD800;
constexpr uint32_t VRAM_HSCROLL = 0xDC00;
constexpr uint32_t VRAM_FRONT_TABLE = 0xE000;
constexpr uint32_t VRAM_BACK_TABLE = 0xF000;

// Text tile words of the battle.
constexpr uint16_t CAPTION_TILE_WORD = 0x0661;
constexpr uint16_t SIDE0_TILE_WORD = 0x467D;
constexpr uint16_t SIDE1_TILE_WORD = 0x6693;

// ---- Routines of other subsystems that the battle calls.
constexpr uint32_t FRAME_TICK = 0x01405A;
constexpr uint32_t EFFECT_OBJECTS_TICK = 0x0142EA;
constexpr uint32_t OBJECTS_SHIFT_ALL = 0x0143BC;
constexpr uint32_t RETURN_STUB = 0x017564;
constexpr uint32_t EFFECT_OBJECT_START = 0x015E34; // battle_effect_object_start
constexpr uint32_t FIGURE_HALT = 0x016C04;

} // namespace battle_ram
