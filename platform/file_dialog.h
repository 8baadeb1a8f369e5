#pragma once
// The open-file dialog of the desktop: zenity, else kdialog, found in PATH and started with an
// argument vector (no shell).
#include <cstddef>
#include <string>
#include <vector>

struct FileDialogFilter {
    std::string label;                 // shown to the player
    std::vector<std::string> patterns; // "*.bin", "*", ...
};

struct FileDialogRequest {
    std::string title;
    std::vector<FileDialogFilter> filters;
    size_t path_max = 0; // longer names are refused, never cut
};

enum class FileDialogResult {
    chosen,
    cancelled,   // cancelled, failed, or an empty name
    unavailable, // neither zenity nor kdialog is installed
    too_long,    // the chosen name is longer than path_max
};

// The argument vectors the two tools are started with (tool path first).
std::vector<std::string> file_dialog_zenity_argv(const std::string& tool, const FileDialogRequest& request);
std::vector<std::string> file_dialog_kdialog_argv(const std::string& tool, const FileDialogRequest& request);

FileDialogResult platform_open_file_dialog(const FileDialogRequest& request, std::string* chosen);
