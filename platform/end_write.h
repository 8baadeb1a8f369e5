#pragma once
// The run's writes of what it keeps, as the end's bound sees them (platform/end_bound.h): time
// inside one, on any thread, is never counted against the bound, however slow the disk. Each call
// of the write layer that writes marks itself, and only those: platform/held_folder's (a rename, a
// link, an unlink, a folder made, an open for writing, a folder's sync), platform/write_seam's (a
// stream's write, flush and close; a file's creation, bytes, sync and close by its descriptor)
// and platform/file_replace's sweep of stale temporaries, listing and all. What is built of them
// (a replacement) marks nothing of its own; reads are not marked. Standard error, where the end's
// lines go (run.log under the launcher), is one of those writes once end_write_take_stderr has run.
#include <cstdint>

// Around each write; nested writes count as one.
void end_write_enter();
void end_write_leave();

struct EndWrite {
    EndWrite() { end_write_enter(); }
    ~EndWrite() { end_write_leave(); }
    EndWrite(const EndWrite&) = delete;
    EndWrite& operator=(const EndWrite&) = delete;
};

// Writes under way now, and how many began or ended so far: a span with neither is time outside
// them.
int end_write_in_flight();
uint64_t end_write_events();

// From now on every line written through stderr is a marked write to descriptor 2 (unbuffered, as
// stderr is). False when the stream could not be made: stderr stays as it was.
bool end_write_take_stderr();
