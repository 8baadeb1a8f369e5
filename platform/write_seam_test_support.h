#pragma once
// Tests: one step of the write seam failing for the life of a scope.
#include "platform/write_seam.h"

struct FailingStep {
    FailingStep(WriteStep step, int error, unsigned passes = 0) { write_seam_set(step, error, passes); }
    ~FailingStep() { write_seam_clear(); }
    FailingStep(const FailingStep&) = delete;
    FailingStep& operator=(const FailingStep&) = delete;
};
