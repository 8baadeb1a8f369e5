#include "runtime/machine/machine_state.h"

MachineState machine;

uint32_t machine_frame_counter;
uint32_t sched_current_line;
uint32_t sched_line_start_master;
uint32_t sched_z80_line_cycles;
