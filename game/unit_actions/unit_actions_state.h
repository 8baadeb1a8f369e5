#pragma once
// Port-side state of the unit actions (no guest memory): the nesting of the cargo walk.
#include <cstdint>

// Activations of cargo_follow_carrier under way; its callers start it from 0, so a walk that a
// restart left unfinished does not count against the next one.
inline int cargo_follow_depth = 0;
inline bool cargo_follow_stopped = false; // the walk reached the depth bound
constexpr int CARGO_FOLLOW_DEPTH_MAX = 256;
inline void cargo_follow_start()
{
    cargo_follow_depth = 0;
    cargo_follow_stopped = false;
}
