#pragma once
// The launcher program: data folder, translated image, settings, runner environment, runner.
#include <optional>
#include <string>
#include <vector>

// A path counts as absolute when it starts with '/'.
bool launcher_path_is_absolute(const std::string& path);

// The data folder: KV_USER_DIR when absolute, else "$XDG_DATA_HOME/Korvantis" (when that is
// absolute), else "$HOME/.local/share/Korvantis"; nullopt when none applies.
std::optional<std::string> launcher_data_folder();

// Creates the folder and every missing parent. False when the folder does not exist afterwards:
// then `*failed` (when given) is the first folder that could not be made and errno its cause
// (ENOTDIR where a file stands in the folder's place).
bool launcher_create_folder(const std::string& path, std::string* failed = nullptr);

// The runner's argument vector: the runner, the launcher's own arguments in order, "--", the image.
// nullopt when the strings with their terminators exceed kLauncherCommandLineMax bytes.
std::optional<std::vector<std::string>> launcher_runner_argv(const std::string& runner,
                                                             const std::vector<std::string>& args,
                                                             const std::string& image);

// --help prints the usage (exit code 0); a word the runner would refuse, or an image path (the
// launcher gives the runner its own), is refused with a message (exit code 1). -1 lets the flow
// go on.
int launcher_check_arguments(int argc, char** argv);

// The whole flow; returns the process exit code (the runner's when it ran).
int launcher_main(int argc, char** argv);
