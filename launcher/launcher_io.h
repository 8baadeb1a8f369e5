#pragma once
// Whole-file reads, atomic writes and the making of the translated image.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// `name` in `folder` (one '/' between them).
std::string launcher_path_join(const std::string& folder, const char* name);

// Contents of a regular file of 1 to `limit` bytes; nullopt when it is missing, empty, larger,
// not a regular file or cannot be read whole, with `problem` (when given) saying which for the
// player: the system's reason, "not a regular file", "the file is empty", "larger than <limit>
// bytes" or "read error".
std::optional<std::vector<uint8_t>> launcher_read_file(const std::string& path, uint64_t limit,
                                                       std::string* problem = nullptr);

// Replaces `path` with the bytes (fsynced temporary file moved over it); on failure the old file
// is untouched and no temporary file remains. True once the new file is in place (a folder that
// could not be synced after it is said on standard error).
bool launcher_write_file_atomic(const std::string& path, const void* data, size_t size);

// Result of launcher_prepare_rom.
enum PrepareResult : int {
    kPrepareFailed = -1,      // the patch could not be applied or the output not written
    kPrepareWrongSource = 0,  // the source is unreadable, empty, too large, or not the expected one
    kPrepareWritten = 1,
};

// Reads the source image, checks its size and CRC-32 against the patch, applies the patch and
// writes the target atomically to `output_path`. Unless the image was written, `why` (when given)
// says which step failed and what it needs, in one line for the player.
PrepareResult launcher_prepare_rom(const std::string& source_path, const uint8_t* patch, size_t patch_size,
                                   const std::string& output_path, std::string* why = nullptr);
