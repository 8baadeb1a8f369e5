#pragma once
// The launcher program: data folder, translated image, settings, runner environment, runner.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

// A path counts as absolute when it starts with '/'.
bool launcher_path_is_absolute(const std::string& path);

// The data folder: KV_USER_DIR when absolute, else "$XDG_DATA_HOME/Korvantis" (when that is
// absolute), else "$HOME/.local/share/Korvantis"; nullopt when none applies.
std::optional<std::string> launcher_data_folder();

// Creates the folder and every missing parent. False when the folder does not exist afterwards.
bool launcher_create_folder(const std::string& path);

// The runner's argument vector: the runner, the launcher's own arguments in order, "--", the image.
// nullopt when the strings with their terminators exceed kLauncherCommandLineMax bytes.
std::optional<std::vector<std::string>> launcher_runner_argv(const std::string& runner,
                                                             const std::vector<std::string>& args,
                                                             const std::string& image);

// The "not the expected ROM" text, naming the source size and CRC-32 the patch needs.
std::string launcher_not_expected_text(uint64_t source_size, uint32_t source_crc);

// True for a line that a library wrote, not the runner: the audio back-end's ("ALSA lib ..."), the
// file dialog's toolkit warnings ("Gtk-WARNING ...", "(zenity:123): ..."), D-Bus's.
bool launcher_log_line_is_noise(const std::string& line);

// True for a line in which the runner says why it stopped: a crash report's first line ("CRASH
// REPORT ..."), or a refusal or failure in the runner's words ("[SRAM] refused ...", "... cannot
// be written ...", "SDL_Init: ...", an option error, the battery RAM not written by the end).
bool launcher_log_line_is_reason(const std::string& line);

// The line with its paths shortened. A path (a word that starts with '/', or follows a quote, a
// parenthesis or '=') that is one of `folders` (the data folder, as named and as the system
// resolves it) or lies in one, blanks and all, names that folder by its last name ("…/Korvantis",
// then the rest of the path); one that shares more than kLauncherPathShown / 2 characters of a
// folder's path with it keeps what tells the two apart (from the last name both share on). Any
// other path longer than kLauncherPathShown characters (to its first blank) is shortened in its
// middle to that many, "…" in place of what is left out.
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
// (launcher_shorten_paths with `folders`) and a line the runner repeated standing once, where it
// stood last: first the runner's reason for stopping as `wanted` allows (the first crash report's
// first line, else the last line that launcher_log_line_is_reason takes), whole up to
// kLauncherReasonMax characters; then the last of the runner's other lines, in order; then the
// last library lines (see launcher_log_line_is_noise) for the room left; each but the reason cut
// to kLauncherLogLineMax characters. Valid UTF-8 is kept; a control character and each byte
// sequence that is not UTF-8 show as one '?', a tab as a blank. Nothing when `fd` is no regular
// file.
LogTail launcher_log_tail_fd(int fd, uint64_t from, size_t max_lines, LogReason wanted = LogReason::any,
                             const std::vector<std::string>& folders = {});
// The same for the file at `path` (empty when it cannot be opened as a regular file).
std::vector<std::string> launcher_log_tail(const std::string& path, uint64_t from, size_t max_lines,
                                           LogReason wanted = LogReason::any);

// What the box that says the runner stopped is made of.
struct StoppedRun {
    int code = 0;       // the runner's exit code, or -signal when a signal ended it
    int wait_error = 0; // the wait for its end failed with this error: how it ended is not known
    LogTail tail;       // its last lines
    // Where the whole log is now; "" when no path leads to it, and then `log_was` is the path it
    // was made under and `log_deleted` says whether it was deleted.
    std::string log_path;
    std::string log_was;
    bool log_deleted = false;
    // The launcher's own line after the run could not be written to the log (its error): the
    // log takes no more lines.
    int log_write_error = 0;
    // Free space of the file system of the data folder, when it could be learned.
    bool free_known = false;
    uint64_t free_bytes = 0;
    // The data folder, named whole once where the lines name it by its last name.
    std::string data_folder;
};

// Below this much free space the data folder's disk counts as full: a save state does not fit.
inline constexpr uint64_t kLauncherDiskFullBelow = 1u << 20;

// The first sentence of that box: how the runner ended, in words for each exit code the runner
// documents (1, 2, 3, 4), the signal named as strsignal names it; then, where the runner said
// it, what became of the campaign's battery save (`kept`, its own sentence).
std::string launcher_stopped_headline(int code, int wait_error, const std::string& kept = {});

// The text of that box: the headline, what the log could not take (a log cut short or one that
// takes no more lines; a full disk), the runner's last lines (its reason first, where it gave
// one) and where the whole log is.
std::string launcher_stopped_text(const StoppedRun& run);

// The text of the box that says the game already runs on `data_folder`, naming the process that
// holds it when known (`holder` > 0).
std::string launcher_running_text(pid_t holder, const std::string& data_folder);

// The launcher's own usage text.
void launcher_print_usage(FILE* to, const char* program);

// --help prints the usage (exit code 0); a word the runner would refuse, or an image path (the
// launcher gives the runner its own), is refused with a message (exit code 1). -1 lets the flow
// go on.
int launcher_check_arguments(int argc, char** argv);

// The whole flow; returns the process exit code (the runner's when it ran).
int launcher_main(int argc, char** argv);
