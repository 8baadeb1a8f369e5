#pragma once
// The log of a run started without a console: run.log in the data folder (the one before it kept
// as run.prev.log), else a fallback file of the run's own; the runner's lines read back from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The line that says a test's fault injection ("" for none): the first of standard error and of
// every log the run begins.
extern std::string launcher_write_seam_line;

// Sends standard error to `fd` (taking it over), unbuffered; the log begins with
// launcher_write_seam_line. False (errno set, `fd` closed) when it cannot.
bool launcher_log_to(int fd);

// Moves run.log aside to run.prev.log and sends standard error to a new run.log, a file it makes
// itself: what stands at that name (a link, a FIFO, a folder, another's file) is never opened.
// Returns "" when it did, else why it could not, in words for the fallback log's first line.
std::string launcher_start_log(const std::string& data_folder);

// Removes this user's fallback logs in `folder` beyond the newest kLauncherFallbackLogsKept. One
// that a live process writes is left: each run holds an flock on its own log (its runner and a
// box's process share it), and a log whose lock cannot be taken is skipped.
void launcher_prune_fallback_logs(const std::string& folder);

// When run.log cannot be made (`why`), this run's log goes to a new file of its own in
// $XDG_RUNTIME_DIR, else the temporary folder, so that a failed run can still be told; the newest
// few of them are kept there. Returns its path; "" when none could be made.
std::string launcher_start_fallback_log(const std::string& data_folder, const std::string& why);

// Where this run's log goes when started without a console: run.log in the data folder, else a
// fallback file. "" = standard error stays as it is.
std::string launcher_start_run_log(const std::string& data_folder);

// True for a line that a library wrote, not the runner: the audio back-end's ("ALSA lib ..."), the
// file dialog's toolkit warnings ("Gtk-WARNING ...", "(zenity:123): ..."), D-Bus's.
bool launcher_log_line_is_noise(const std::string& line);

// True for a line in which the runner says why it stopped: a crash report's first line ("CRASH
// REPORT ..."), or a refusal or failure in the runner's words ("[SRAM] refused ...", "... cannot
// be written ...", "SDL_Init: ...", an option error, the battery RAM not written by the end).
bool launcher_log_line_is_reason(const std::string& line);

// The line with its paths shortened. A path (a word that starts with '/', or follows a quote, a
// parenthesis or '=') that is one of `folders` (the data folder, as named and as the system
// resolves it) or lies in one, blanks and all, names the data folder by the last name of the
// first of them, as named ("…/Korvantis", then the rest of the path); one that shares more than
// kLauncherPathShown / 2 characters of a folder's path with it keeps what tells the two apart
// (from the last name both share on). Any other path longer than kLauncherPathShown characters
// (to its first blank) is shortened in its middle to that many, "…" in place of what is left out.
std::string launcher_shorten_paths(const std::string& line, const std::vector<std::string>& folders = {});

// Which line may lead as the runner's reason for stopping.
enum class LogReason {
    any,          // the first crash report's head, else the last refusal or failure (an exit code);
                  // in a log cut inside a line (it lost its last lines) the head alone
    crash_report, // a crash report's head alone (an end by a signal)
};

// The runner's last lines as the box shows them. `reason`: lines[0] is the runner's reason for
// stopping. `cut`: what it holds ends inside a line (its last write did not all reach it).
// `kept`: the runner's own sentence of what became of the campaign's battery save (from its
// "[SRAM] kept: " line), "" when the log holds none whole; `closed`: that line is the runner's
// last, whole: the log holds every line the runner wrote.
struct LogTail {
    std::vector<std::string> lines;
    bool reason = false;
    bool cut = false;
    std::string kept = {};
    bool closed = false;
};

// What begins the runner's line that says what became of the campaign's battery save.
inline constexpr const char* kLauncherKeptLead = "[SRAM] kept: ";

// At most `max_lines` lines that are not blank among those the open file `fd` holds from byte
// `from` on (read with pread: its offset is left as it is), taken from at most its last
// kLauncherLogTailMax bytes (a line cut there is left out), each with its paths shortened
// (launcher_shorten_paths with `folders`) and a line the runner repeated (equal as cut) standing
// once, where it stood last: first the runner's reason for stopping as `wanted` allows (the first crash report's
// first line, else the last line that launcher_log_line_is_reason takes), whole up to
// kLauncherReasonMax characters; then the last of the runner's other lines, in order; then the
// last library lines (see launcher_log_line_is_noise) for the room left; each but the reason cut
// to kLauncherLogLineMax characters. Valid UTF-8 is kept; a control character and each byte
// sequence that is not UTF-8 show as one '?', a tab as a blank. Nothing when `fd` is no regular
// file.
LogTail launcher_log_tail_fd(int fd, uint64_t from, size_t max_lines, LogReason wanted = LogReason::any,
                             const std::vector<std::string>& folders = {});

// The folder's path without its closing slashes ("/" stays).
std::string_view launcher_without_closing_slash(std::string_view folder);

// "…/" and the last name of `folder` (a path without its closing slash).
std::string launcher_last_name_shown(std::string_view folder);

// Where the log on standard error is now: `given` when that path still leads to it, else the
// path the system knows it by when that leads to it; "" when no path does (`*deleted`: it was
// deleted).
std::string launcher_log_place(const std::string& given, bool* deleted);
