#pragma once
// The write seam for tests: every writer of the program asks it before each step at which the
// system can fail it (a full disk, an I/O error), and a step it is told to fail fails with that
// error as the system would give it. Reads of the files that come back (save states, battery RAM,
// packs, keys) ask it too. Off unless a test or KORV_TEST_WRITE_ERROR turns it on.
#include <cstddef>
#include <cstdio>
#include <string>

enum class WriteStep {
    create,      // making or opening the file for writing
    write,       // handing bytes to the file
    flush,       // a stream's buffer going to the file
    close,       // closing the file (where a network or quota file system reports late)
    fsync,       // committing the file to disk
    rename,      // a change of a name: rename, link, removal
    folder_sync, // committing the folder after a change of a name
    read,        // reading a file back
};
constexpr unsigned WRITE_STEP_COUNT = 8;

// From now on `step` fails with `error` (0 stops it); the first `passes` times it still goes
// through.
void write_seam_set(WriteStep step, int error, unsigned passes = 0);
// Stops every failure.
void write_seam_clear();
// A disk that fails as `error` would (0 stops it): a full disk (ENOSPC, EDQUOT) fails the writes;
// any other error (EROFS, EACCES, EIO) the creation of a file and every change of a name.
void write_seam_fail_as_disk(int error);
// The error `step` fails with this time, with errno set to it; 0 when it goes through.
int write_seam_fails(WriteStep step);
// The step's name as KORV_TEST_WRITE_ERROR writes it: "create", "write", "flush", "close",
// "fsync", "rename", "folder-sync", "read".
const char* write_step_name(WriteStep step);

// Takes a KORV_TEST_WRITE_ERROR value: "<ERROR>@<step>" fails that step, "<ERROR>@<step>:<n>"
// lets its first n times through; the error is ENOSPC, EDQUOT, EROFS, EACCES or EIO. The older
// forms stay: a bare ENOSPC or EDQUOT fails the writes, a bare EROFS, EACCES or EIO the creation of
// a file and every change of a name, EIO-DIRSYNC the folder sync alone. False (nothing set) for
// any other text.
bool write_seam_set_from_text(const char* text);
// The forms write_seam_set_from_text takes, as a refusal names them: "<ERROR>@<step> or
// <ERROR>@<step>:<n> (ERROR one of ENOSPC, ...; step one of create, ...; n from 0 to 1000000, ...),
// or a bare ENOSPC, ..., EIO or EIO-DIRSYNC".
std::string write_seam_forms();
// What the seam fails now: "every write fails with ENOSPC", "every create and rename fails with
// EROFS", "every flush after the next 2 fails with ENOSPC" (steps of one error and count together,
// groups joined by "; "); "" when nothing fails.
std::string write_seam_described();

// The stdio forms of the steps. Each fails as its step is set (a failed flush or close drops
// what the stream still buffered, as a failed write-back loses it) and otherwise does what the
// stdio call does; a file is opened as held_fopen opens it (through the held folder, close-on-exec).
std::FILE* seam_fopen(const std::string& path, const char* mode);
// True when all `n` bytes were handed to the stream.
bool seam_fwrite(const void* data, size_t n, std::FILE* f);
bool seam_fflush(std::FILE* f);
// Closes the stream in every case; false with errno when the close (or its write-back) failed.
bool seam_fclose(std::FILE* f);
// Reads up to `n` bytes; the count read. A read error sets `*error` to its errno (a failing read
// step gives half of the bytes first, as an error in the middle of a file would); 0 at the end of
// the file.
size_t seam_fread(void* data, size_t n, std::FILE* f, int* error);

// The descriptor forms, for a file written by its descriptor (a replacement's temporary file).
// Each is one write as the end's bound sees it (platform/end_write.h).
// Makes a new file at `path` for writing (the create step), never one that is there (EEXIST):
// its mode is `mode` exactly, or 0666 as umask leaves it. -1 with errno, and no file left, on
// failure.
int seam_create(const std::string& path, unsigned mode);
// Writes all `size` bytes; false with errno.
bool seam_write(int fd, const void* data, size_t size);
// Commits the file to disk; false with errno.
bool seam_fsync(int fd);
// Closes `fd` in every case; false with errno when the close failed, or when bytes were written
// (`wrote`) and the close step fails.
bool seam_close(int fd, bool wrote);
