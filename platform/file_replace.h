#pragma once
#include <cstddef>
#include <string>

// Replaces the file at `path` with `size` bytes from `data` so that a reader sees either the old
// contents or the new ones, never a mixture: the bytes go to a fresh temporary file beside the
// target (unique name, created exclusively), which is fsynced, renamed over the target, and the
// folder is fsynced. On any failure before the rename the temporary file is removed and the old
// target is untouched. A failure of the final folder fsync is reported as false although the new
// contents are already in place (they may then not survive a power loss).
bool file_replace_atomic(const std::string& path, const void* data, size_t size);
