#pragma once
// The feedback replay's glue in the runner: the display settings it reads and puts back, the
// tick's inputs through it, and its start.
struct Runner;

// Records (or, with a report, plays back) from here on; false when a report cannot be played.
bool replay_start(Runner& r);
