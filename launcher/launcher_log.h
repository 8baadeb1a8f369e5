#pragma once
// The log of a run started without a console: run.log in the data folder (the one before it kept
// as run.prev.log), else a fallback file of the run's own.
#include <string>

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
