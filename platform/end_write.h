#pragma once
// The run's writes of what it keeps, as the end's bound sees them (platform/end_bound.h): time
// inside one, on any thread, is never counted against the bound, however slow the disk. The write
// layer marks itself where it writes (platform/held_folder, write_seam, file_replace: a file's
// bytes, its sync, a rename, a link, an unlink, a folder made or synced, a replacement with its
// sweep of stale temporaries); its reads are not marked. Standard error, where the end's lines go
// (run.log under the launcher), is one of those writes once end_write_take_stderr has run.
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
