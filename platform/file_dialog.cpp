/*
 * Asks the user for one file through an external dialog program and sorts the outcome into a
 * FileDialogResult. zenity is looked up first and kdialog only if it is absent; each has its own
 * builder, since they take filters in different forms. The tool's output is then checked for
 * length and shape before it reaches the caller.
 */
#include "platform/file_dialog.h"

#include <cstdio>

#include "platform/process.h"

namespace {
std::string join(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}
} // namespace

std::vector<std::string> file_dialog_zenity_argv(const std::string& tool, const FileDialogRequest& request)
{
    std::vector<std::string> argv = {tool, "--file-selection", "--title=" + request.title};
    for (const FileDialogFilter& f : request.filters)
        argv.push_back("--file-filter=" + f.label + " | " + join(f.patterns, " "));
    return argv;
}

std::vector<std::string> file_dialog_kdialog_argv(const std::string& tool, const FileDialogRequest& request)
{
    std::vector<std::string> filters;
    // Patterns come before the label here, as in "*.bin *.md|ROM", and the filters are later
    // joined by newlines into one argument.
    for (const FileDialogFilter& f : request.filters)
        filters.push_back(join(f.patterns, " ") + "|" + f.label);
    return {tool, "--title", request.title, "--getopenfilename", ".", join(filters, "\n")};
}

FileDialogResult platform_open_file_dialog(const FileDialogRequest& request, std::string* chosen)
{
    // Cleared first, so every result other than chosen leaves it empty.
    chosen->clear();
    std::vector<std::string> argv;
    std::string tool = platform_find_program("zenity");
    if (!tool.empty()) {
        argv = file_dialog_zenity_argv(tool, request);
    } else {
        tool = platform_find_program("kdialog");
        if (tool.empty())
            return FileDialogResult::unavailable;
        argv = file_dialog_kdialog_argv(tool, request);
    }

    std::string out;
    bool truncated = false;
    int status = -1;
    std::fflush(nullptr);
    // The 2 leaves space beyond path_max: with 511, a full-length name and its newline take 512 of
    // 513 bytes.
    if (!platform_run_capture(argv, request.path_max + 2, &out, &truncated, &status) || status != 0)
        return FileDialogResult::cancelled;
    // One name on one line.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (truncated || out.size() > request.path_max)
        return FileDialogResult::too_long;
    // A newline still present here means more than one line, which is treated like no choice.
    if (out.empty() || out.find('\n') != std::string::npos)
        return FileDialogResult::cancelled;
    *chosen = out;
    return FileDialogResult::chosen;
}
