#pragma once
// Failed writes told to the player in the game's window: a failure makes one notice (what could
// not be saved, the file and the system's reason). The battery RAM retries by itself, so its
// kind is told once per failure streak and stays quiet until one of its writes succeeds again;
// save states and slot pictures are written when the player asks, so each of their failures is
// told. A refused load of a slot that holds a file is told the same way. Failures may be noted
// on any thread; the emulation thread takes the notices and draws them.
#include <string>

enum class WriteKind : int { battery_ram = 0, save_state = 1, thumbnail = 2 };
constexpr int WRITE_KIND_COUNT = 3;

// A write of this kind failed: a notice, unless the battery RAM's streak has one already or the
// same notice waits to be taken.
void write_notice_failed(WriteKind kind, const std::string& path, const std::string& reason);
// A write of this kind succeeded: its streak ends, so the next failure is told again.
void write_notice_succeeded(WriteKind kind);
// Slot 1-9's file is there but was not loaded: a notice with the slot, the file and the reason.
void write_notice_load_refused(int slot, const std::string& path, const std::string& reason);
// A notice of its own (not a failed write), told once as it is.
void write_notice_post(const std::string& text);
// The oldest notice not yet taken, into `text`; false when there is none.
bool write_notice_take(std::string* text);
// The notice's text for a failure (what could not be saved, the path, the reason), its path and
// the paths in its reason shortened to fit the band.
std::string write_notice_text(WriteKind kind, const std::string& path, const std::string& reason);
// Forgets every streak and notice (tests).
void write_notice_reset();
