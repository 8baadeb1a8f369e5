#pragma once
// Tests: one step of the write seam failing for the life of a scope.
#include <cerrno>

#include "platform/write_seam.h"

struct FailingStep {
    FailingStep(WriteStep step, int error, unsigned passes = 0) { write_seam_set(step, error, passes); }
    ~FailingStep() { write_seam_clear(); }
    FailingStep(const FailingStep&) = delete;
    FailingStep& operator=(const FailingStep&) = delete;
};

// Each step of an atomic replacement with an error a disk gives there: a folder's first file
// refused, a full disk at the write, an I/O error at the commit, a quota reported at the close, a
// name that cannot change, and the folder's sync after the rename.
struct StepError {
    WriteStep step;
    int error;
};
inline constexpr StepError REPLACEMENT_STEP_ERRORS[] = {
    {WriteStep::create, EACCES}, {WriteStep::write, ENOSPC}, {WriteStep::fsync, EIO},
    {WriteStep::close, EDQUOT},  {WriteStep::rename, EIO},   {WriteStep::folder_sync, EIO},
};

// platform_test: how many fsync calls the test program made (end_bound_test.cpp takes fsync over).
int test_fsync_calls();
