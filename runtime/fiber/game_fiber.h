#pragma once
// The game fiber: creation, restarts, slices, interrupts and the watchdogs.
#include <cstddef>
#include <cstdint>

// The port layer's entries that the game fiber and the interrupt delivery run.
//
// Seam: the port layer (restartable entry and interrupt entries) installs its own. The
// defaults run the game's reset code at $000224, the V-blank routine at $00518C and the
// H-blank code at $FFFF06 through call_68k_address, and have no restart point to disarm.
struct GlueEntries {
    void (*game_entry)();            // game_entry_restartable
    void (*vint_handler)();          // call_vint_handler
    void (*hint_handler)();          // call_hint_handler
    void (*restart_point_disarm)();  // restart_point_disarm
    // The user folder with a trailing '/', or null when unknown (interp_fallbacks.log lives there).
    const char* (*user_folder)();
};
extern GlueEntries glue_entries;
void glue_entries_defaults();

// Start-up, once: the cartridge image is already in rom_image (its first image_size bytes, 0 when
// none), which the evidence session's build id is worked out from.
void glue_init_game_fiber(size_t image_size);
int glue_create_game_fiber(uint32_t start_pc);
// Where the game fiber's block is mapped, the same in every process (far from the heap, the
// libraries and the thread stacks); when it is taken the fiber goes anywhere.
constexpr uintptr_t GAME_FIBER_BLOCK_ADDRESS = 0x4B0000000000;
// True when the game fiber's block is at GAME_FIBER_BLOCK_ADDRESS.
bool game_fiber_at_fixed_address();
// 1 when the game fiber was reset (or created) to begin at `address` on the next slice.
int glue_restart_game_fiber(uint32_t address);
// True while the game fiber is parked: its last slice ended with nothing more to run.
bool glue_game_parked();
void game_fiber_entry(void* argument);

// One line's game slice (the frame scheduler's step): pays interrupt debt, sets the budget,
// runs the game fiber until it yields. False when no slice ran.
bool glue_run_game_slice(uint32_t line_cycles = 488);

void glue_raise_interrupt(int level);

// The interpreter-driven mode (GENESIS_FORCE_INTERP, read once): the 68000 interpreter runs
// the game from the reset PC and the interrupt handlers from their vectors.
int glue_force_interp_enabled();
// Interpreter-driven mode: gives the slice back until V-blank, then runs any deferred handler.
void glue_wait_for_vint();
// Seam: the runner sets this when its pacing mode is "accurate"; otherwise a V-blank wait
// clears run_cycles.
extern int glue_pacing_accurate;

void glue_deliver_vint();
void glue_instruction_watchdog();
void glue_check_fiber_stack_at(const char* reason, const void* position);

constexpr size_t GAME_STACK_RUNAWAY = 0x1C00000; // 28 MB
