#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Attempts at a unique temporary name before file_replace_atomic gives up.
constexpr unsigned FILE_REPLACE_ATTEMPTS = 16;

// Replaces the file at `path` with `size` bytes from `data` so that a reader sees either the old
// contents or the new ones, never a mixture: the bytes go to a fresh temporary file beside the
// target (unique name, created exclusively), which is fsynced, renamed over the target, and the
// folder is fsynced. On any failure before the rename the temporary file is removed and the old
// target is untouched. A failure of the final folder fsync is reported as false although the new
// contents are already in place (they may then not survive a power loss); file_replace_atomic_result
// tells the two apart.
// A path that is not valid UTF-8 is refused before anything is created (EILSEQ), an empty path,
// one that ends in '/' or missing data with EINVAL. A size of 0 writes an empty file. errno is
// left as the failing call set it. The new file gets mode 0666 as umask leaves it.
bool file_replace_atomic(const std::string& path, const void* data, size_t size);
// The same with the new file's mode set exactly (a 0600 file is never readable by others).
bool file_replace_atomic_mode(const std::string& path, const void* data, size_t size, unsigned mode);

// What a replacement did.
enum class FileReplaceResult {
    written,  // the new contents are in place and the folder is synced
    failed,   // nothing was replaced: the target is as it was
    unsynced, // the new contents are in place, but the folder's fsync failed (errno): the change may
              // not survive a power loss; the next replacement in the folder syncs it again
};
// file_replace_atomic_mode with the outcome; errno is set for failed and unsynced.
FileReplaceResult file_replace_atomic_result(const std::string& path, const void* data, size_t size,
                                             unsigned mode = 0666);
// A replacement for callers that count an unsynced one as done: true when the new contents are
// in place; an unsynced one is said on standard error after `tag`: "<tag> <path> is written, but
// its folder could not be synced (<reason>): the change may not survive a power loss". False
// with errno when nothing was replaced.
bool file_replace_in_place(const std::string& path, const void* data, size_t size, const char* tag);
// Fsyncs the folder holding `path` (after an unsynced replacement). False with errno.
bool file_replace_sync_folder(const std::string& path);
// What follows the path in a line about an unsynced replacement: ", but its folder could not be
// synced (<reason>): the change may not survive a power loss; the folder is synced again at the
// next write".
std::string file_replace_unsynced_text(int error);
// The replacement without any flush to disk (neither the file nor its folder), for a file that
// need not survive a power loss and is written where no fsync may be spent; the temporaries of
// killed writers are removed as after file_replace_atomic. False with errno.
bool file_replace_unflushed(const std::string& path, const void* data, size_t size, unsigned mode);

// Creates the file at `path` with `size` bytes from `data` and mode `mode`, never replacing a file
// that is there: the bytes go to a temporary file as above, which is fsynced and then given the
// name only when it is free (one rename that never replaces; a hard link where the file system
// lacks it). A reader thus sees no file or the whole one. False with errno EEXIST when something
// has the name (it is left as it is), and no temporary file is left behind.
bool file_create_new_mode(const std::string& path, const void* data, size_t size, unsigned mode);
// The same with the outcome: unsynced when the file has the name but the folder's fsync failed.
FileReplaceResult file_create_new_result(const std::string& path, const void* data, size_t size, unsigned mode);

// Removes the temporaries of `path` left by a replacement of a process that no longer runs (only
// names of the form below, only for this path). A program calls this at start for the files it
// owns, so a write killed before its rename leaves nothing behind.
void file_replace_remove_stale(const std::string& path);
// A successful replacement sweeps its path so too, once for a burst of them: its folder is listed
// at once, with the paths replaced there since, unless it was listed after a replacement within
// the last FILE_REPLACE_SWEEP_QUIET_MS; then the path is noted, and swept at the next replacement
// there after that time, or by file_replace_sweep_now. Once sweeps are put off (the run's end
// does it) a replacement only notes its path: the end sweeps them at its last step.
constexpr unsigned FILE_REPLACE_SWEEP_QUIET_MS = 10000;
// From now on a replacement only notes its path for file_replace_sweep_now.
void file_replace_put_off_sweeps();
// Sweeps every path noted by a replacement and not swept yet: each folder is listed once.
void file_replace_sweep_now();
// Tests: the quiet time instead of FILE_REPLACE_SWEEP_QUIET_MS.
void file_replace_sweep_quiet_set_ms(unsigned ms);
// The temporaries of every name (the form below) in `folder` (a trailing '/' is allowed) and its
// subfolders left by processes that no longer run are removed: regular files only, subfolders at
// most `depth` levels down and `folders` folders listed in all, the shallower first, never through
// a symbolic link or into another file system.
void file_replace_remove_stale_tree(const std::string& folder, unsigned depth, unsigned folders);
// While one lives, file_replace_remove_stale and file_replace_remove_stale_tree on this thread
// only note what they were given; finish (or its end) removes the temporaries of all of it at
// once: each folder is listed once and each of its entries matched against all the names noted
// there (a start that sweeps what many modules name). Inside another one it notes for the outer one.
class StaleSweepBatch {
public:
    StaleSweepBatch();
    ~StaleSweepBatch();
    void finish();
    StaleSweepBatch(const StaleSweepBatch&) = delete;
    StaleSweepBatch& operator=(const StaleSweepBatch&) = delete;

    struct Tree {
        std::string folder; // with its closing '/'
        unsigned depth, folders;
    };

private:
    std::vector<std::string> noted_;
    std::vector<Tree> trees_;
    bool outer_ = false;
};
// Tests: how many folder listings the sweeps of this process have made.
unsigned long file_replace_stale_listings();

// Moves the file at `path` to "<path>.<label>-<UTC YYYYmmdd-HHMMSS>" (with "-<n>" when that name is
// taken), never replacing a file; the folder is fsynced. The new name goes to `moved_to`. Unsynced
// (errno set) when the file has moved but the folder's fsync failed; failed when it has not moved.
FileReplaceResult file_move_aside(const std::string& path, const char* label, std::string* moved_to);

// The temporary name of attempt `attempt` for a replacement of `path` made on the calling thread:
// "<path>.tmp-<pid>-<token>-<attempt>", where the token is an address that differs between
// threads, so concurrent calls of one process never race for the same name.
std::string file_replace_temp_name(const std::string& path, unsigned attempt);

// After a failed replacement: true when a regular file (not a link) still has the name `path`,
// the earlier contents the failure left alone.
bool file_replace_previous_kept(const std::string& path);

// True when a new file can be made in `folder` (a trailing '/' is allowed): a temporary file is
// created there exclusively and removed again. False with errno set by the failing call.
bool file_replace_folder_writable(const std::string& folder);

// Tests: the write seam (platform/write_seam.h) fails this program's writes as a disk that fails
// with `error` would (0 stops it): ENOSPC and EDQUOT (a full disk) when the bytes are written, so
// the temporary file is made and removed again; any other error (EROFS, EACCES, EIO) when the
// temporary file is created and at every change of a name.
void file_replace_inject_error(int error);
// Tests: from now on every folder fsync fails with `error` (0 stops it), after the rename has put
// the new file in place; the files themselves are written.
void file_replace_inject_sync_error(int error);
// The same from KORV_TEST_WRITE_ERROR (write_seam_set_from_text), for tests of a whole program.
// `said` gets the line a program says before any other: "" when the variable is unset or empty;
// "KORV_TEST_WRITE_ERROR=<text>: every <step> fails with <ERROR> (a test's fault injection)" when
// it is taken. For a text the seam does not take nothing is set, `said` is the refusal
// "KORV_TEST_WRITE_ERROR=\"<text>\" is not taken: it takes <the forms>" and the result is false:
// the program stops there with its option-error code.
bool file_replace_inject_error_from_environment(std::string* said);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool utf8_valid(const char* text, size_t size);
