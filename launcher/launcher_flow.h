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

// The line with every path (a word that starts with '/') longer than kLauncherPathShown
// characters shortened in its middle to that many, "…" in place of what is left out.
std::string launcher_shorten_paths(const std::string& line);

// At most `max_lines` lines that are not blank among those the file holds from byte `from` on,
// taken from at most its last kLauncherLogTailMax bytes (a line cut there is left out): first the
// runner's reason for stopping (the first crash report's first line, else the last line that
// launcher_log_line_is_reason takes), whole, its long paths shortened (launcher_shorten_paths);
// then the last of the runner's other lines, in order, each cut to kLauncherLogLineMax
// characters; then the last library lines (see launcher_log_line_is_noise) for the room left. A
// byte that is not printable ASCII shows as '?'. Empty when the file cannot be opened as a
// regular file.
std::vector<std::string> launcher_log_tail(const std::string& path, uint64_t from, size_t max_lines);

// The text of the box that says the runner stopped with exit code `code`, or, for a negative
// `code`, was ended by signal -`code` (named as strsignal names it), with its last lines and
// where the whole log is; with `wait_error`, that its end could not be learned (the wait for it
// failed with that error).
std::string launcher_stopped_text(int code, const std::vector<std::string>& lines, const std::string& log_path,
                                  int wait_error = 0);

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
