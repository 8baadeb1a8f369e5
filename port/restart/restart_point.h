#pragma once
// The restart point of the game fiber and the game's entries that the runtime runs.
//
// A restart discards every native frame of the game fiber above the restart point (it unwinds
// them back to game_entry_restartable) and starts the 68000 program afresh: translated routines that reload A7 from a saved value and jump to
// a loop entry call restart_at() first; it only returns when no restart point is armed, and
// the routine then goes on with its own jump.
#include <cstddef>
#include <cstdint>

constexpr uint32_t RESTART_CODE_SOFT_RESET = 1; // A7 := $FFFFFF00, resume at $000382
constexpr uint32_t RESTART_CODE_AT_PC = 2;      // A7 as the game set it, resume at the restart PC

constexpr uint32_t GAME_RESET_PC = 0x000224;
constexpr uint32_t GAME_SOFT_RESTART_PC = 0x000382;
constexpr uint32_t GAME_TITLE_PC = 0x005EAA;
constexpr uint32_t GAME_MAP_LOOP_PC = 0x00863E;
constexpr uint32_t GAME_MAP_START_PC = 0x0085D4;
constexpr uint32_t GAME_VINT_PC = 0x00518C;
constexpr uint32_t GAME_HINT_PC = 0xFFFF06;

struct DispatchFrame;

struct RestartPoint {
    DispatchFrame* saved_frame_top = nullptr; // dispatch-frame stack top at the entry
    uint32_t armed = 0;                       // 1 once the entry has passed the restart point
    uint32_t restart_pc = 0;                  // where a code-2 restart resumes (24 bits)
    uint32_t pending_soft_reset = 0;          // asked for inside the V-blank routine
    uint32_t restarts = 0;                    // restarts performed (diagnostics, tests)
};
extern RestartPoint restart_point;

// The game fiber's body: battery RAM on, restart point, then the game from $000224.
void game_entry_restartable();
// The game's V-blank routine ($00518C) and its H-blank code in work RAM ($FFFF06).
void call_vint_handler();
void call_hint_handler();
// Clears the armed flag (the game fiber was reset and no longer owns the restart point).
void restart_point_disarm();
bool restart_point_armed();

// The restart point's record of its native frames, as the save-state file carries it beside
// the game fiber's stack (24 bytes; the snapshot-section conventions: no buffer gives the size).
// The load refuses a record that is not one this layer writes and then changes nothing.
size_t restart_point_state_save(void* buffer, size_t capacity);
bool restart_point_state_load(const void* payload, size_t length);

// Asks for a soft reset from where no jump may happen (the V-blank routine); the next
// restart_take_pending_soft_reset() on the game fiber performs it.
void restart_request_soft_reset();
// When a soft reset is pending and the point is armed: clears the request and restarts with
// code 1 (does not return). Otherwise returns.
void restart_take_pending_soft_reset();

// Restart with a code: when armed, control goes to the restart point and never comes back;
// when not armed these return at once and change nothing.
void restart_with_code(uint32_t code);
void restart_soft_reset();        // code 1
void restart_at(uint32_t pc);     // code 2 at pc (A7 must already hold the game's value)
