#pragma once
// What the stand-in game-fiber layer records (tests only).
#include <cstdint>

struct GlueSeamLog {
    uint64_t yields = 0;
    uint32_t last_reason = 0;
    const char* last_stack_check = nullptr;
    uint64_t budget_checks = 0;
};
extern GlueSeamLog glue_seam_log;
