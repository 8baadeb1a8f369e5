#include "launcher/launcher_log.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "launcher/launcher_flow.h"
#include "launcher/launcher_io.h"
#include "launcher/launcher_limits.h"
#include "platform/env.h"
#include "platform/file_open.h"
#include "platform/held_folder.h"
#include "platform/same_file.h"
#include "platform/utf8.h"

std::string launcher_write_seam_line;

namespace {

constexpr const char* kFallbackLogLead = "korvantis-run-";
constexpr const char* kFallbackLogTail = ".log";

} // namespace

bool launcher_log_to(int fd)
{
    std::fflush(stderr);
    if (fd != STDERR_FILENO) {
        if (::dup2(fd, STDERR_FILENO) < 0) {
            const int reason = errno;
            ::close(fd);
            errno = reason;
            return false;
        }
        ::close(fd);
    } else {
        ::fcntl(STDERR_FILENO, F_SETFD, 0);
    }
    std::clearerr(stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::fputs(launcher_write_seam_line.c_str(), stderr);
    return true;
}

std::string launcher_start_log(const std::string& data_folder)
{
    const std::string log = launcher_path_join(data_folder, "run.log");
    if (::rename(log.c_str(), launcher_path_join(data_folder, "run.prev.log").c_str()) == 0) {
        held_fsync_folder(data_folder);
    } else if (errno != ENOENT) {
        // What stays at the name is left as it is: through a link the log would overwrite a file
        // outside the folder, a FIFO would take the runner's lines with no one to read them.
        const int moved = errno;
        struct stat st {};
        if (::lstat(log.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return std::strerror(EISDIR);
            if (moved == EROFS || moved == EACCES || moved == EPERM)
                return std::strerror(moved);
            return std::string("the old run.log cannot be moved to run.prev.log: ") + std::strerror(moved);
        }
    }
    // A new file only (O_EXCL): nothing that stands at the name is opened. Read and write: the
    // box reads the runner's lines back through this descriptor, whatever becomes of the path.
    const int fd = ::open(log.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 || !launcher_log_to(fd))
        return std::strerror(errno != 0 ? errno : EIO);
    return {};
}

void launcher_prune_fallback_logs(const std::string& folder)
{
    struct Found {
        std::string path;
        struct timespec modified;
    };
    std::vector<Found> logs;
    // The error_code forms: a listing that fails ends the prune, never the launcher.
    std::error_code ec;
    const std::filesystem::directory_iterator done;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != done; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kFallbackLogLead) || !name.ends_with(kFallbackLogTail))
            continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        logs.push_back({entry.path().string(), st.st_mtim});
    }
    // A listing cut short does not tell which logs are the newest: none is removed.
    if (ec || logs.size() <= kLauncherFallbackLogsKept)
        return;
    std::sort(logs.begin(), logs.end(), [](const Found& a, const Found& b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec > b.modified.tv_sec
                                                      : a.modified.tv_nsec > b.modified.tv_nsec;
    });
    for (size_t i = kLauncherFallbackLogsKept; i < logs.size(); ++i) {
        struct stat st {};
        const int fd = open_regular_fd(logs[i].path, nullptr, nullptr, &st, FinalLink::refused);
        if (fd < 0)
            continue;
        if (st.st_uid == ::getuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(logs[i].path.c_str());
        ::close(fd);
    }
}

std::string launcher_start_fallback_log(const std::string& data_folder, const std::string& why)
{
    std::vector<std::string> folders;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        auto v = platform_getenv(name);
        if (v && launcher_path_is_absolute(*v) && v->size() <= kLauncherPathMax)
            folders.push_back(*v);
    }
    folders.emplace_back("/tmp");
    for (const std::string& folder : folders) {
        std::string path = launcher_path_join(folder, (std::string(kFallbackLogLead) + "XXXXXX" + kFallbackLogTail).c_str());
        // A new file under a name no other process has: nothing there is followed or overwritten.
        const int fd = ::mkostemps(path.data(), static_cast<int>(std::strlen(kFallbackLogTail)), O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held while this run writes it (no other process has it yet, so it is taken at once).
        ::flock(fd, LOCK_EX | LOCK_NB);
        const std::string line =
            "[launcher] run.log cannot be made in " + data_folder + " (" + why + "): this run's log is " + path + "\n";
        if (fd != STDERR_FILENO) // standard error was open: what it goes to learns where the log is
            std::fputs(line.c_str(), stderr);
        if (!launcher_log_to(fd)) {
            ::unlink(path.c_str());
            continue;
        }
        std::fputs(line.c_str(), stderr);
        launcher_prune_fallback_logs(folder);
        return path;
    }
    return {};
}

std::string launcher_start_run_log(const std::string& data_folder)
{
    const std::string why = launcher_start_log(data_folder);
    if (why.empty())
        return launcher_path_join(data_folder, "run.log");
    return launcher_start_fallback_log(data_folder, why);
}

namespace {

// What begins the first line of a crash report the runner writes.
constexpr const char* kCrashReportHead = "CRASH REPORT ";

// A line longer than `max` characters (a UTF-8 sequence counts once) cut to `max` - 3 of them
// with "..." after them.
void cut_line(std::string& line, size_t max)
{
    size_t chars = 0, keep = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
        if (utf8_continuation(line[i]))
            continue;
        if (chars == max - 3)
            keep = i;
        if (++chars > max) {
            line.resize(keep);
            line += "...";
            return;
        }
    }
}

// Where each character of text[from, end) begins (a bad sequence counts as one).
std::vector<size_t> character_starts(std::string_view text, size_t from, size_t end)
{
    std::vector<size_t> at;
    const std::string_view part = text.substr(0, end);
    for (size_t i = from; i < end; i += utf8_read(part, i).length)
        at.push_back(i);
    return at;
}

// A character that ends a folder's name where a path goes on: none but the path's own '/', or
// what a runner's line puts after a path (its end, a blank, a colon, a comma, a quote, a bracket).
bool ends_a_name(const std::string& line, size_t at)
{
    return at >= line.size() || std::strchr("/ :,;'\")]", line[at]) != nullptr;
}

// The bytes text[from, end) as a box line: valid UTF-8 kept, a tab as a blank, carriage returns
// left out; a control character and each bad sequence one '?'.
std::string printable_line(const std::string& text, size_t from, size_t end)
{
    const std::string part = text.substr(from, end - from);
    std::string line;
    for (size_t i = 0; i < part.size();) {
        const Utf8Read r = utf8_read(part, i);
        if (!r.valid)
            line += '?';
        else if (r.value == '\t')
            line += ' ';
        else if (r.value < 0x20 || (r.value >= 0x7F && r.value < 0xA0))
            line += r.value == '\r' ? "" : "?"; // a control character (C0, DEL or C1)
        else
            line.append(part, i, r.length);
        i += r.length;
    }
    return line;
}

} // namespace

bool launcher_log_line_is_noise(const std::string& line)
{
    // What the libraries a run loads write themselves: the audio back-end (ALSA, the JACK server
    // it probes), the file dialog's toolkits (GLib/GTK, Qt/KDE) and D-Bus.
    static constexpr const char* kLeads[] = {
        "ALSA lib ", "Cannot connect to server socket", "Cannot connect to server request channel",
        "jack server is not running", "JackShmReadWritePtr", "dbus", "** (", "Gtk-", "Gdk-", "GLib-",
        "GLib:", "GdkPixbuf-", "Pango-", "Atk-", "dconf-", "qt.", "kf.", "kf5.", "QStandardPaths:", "Fontconfig ",
    };
    for (const char* lead : kLeads)
        if (line.starts_with(lead))
            return true;
    // "(zenity:1234): Gtk-WARNING **: ...": a program's name and process id in parentheses.
    if (line.starts_with("(")) {
        const size_t colon = line.find(':');
        const size_t close = line.find("): ");
        if (colon != std::string::npos && close != std::string::npos && colon > 1 && colon + 1 < close &&
            line.find_first_not_of("0123456789", colon + 1) == close)
            return true;
    }
    return false;
}

bool launcher_log_line_is_reason(const std::string& line)
{
    if (line.find(kCrashReportHead) != std::string::npos)
        return true;
    // How the runner words a refusal or a failure that ends it: its start-up refusals, option
    // errors, SDL's set-up failures, a battery RAM file that could not be written by the end, a
    // replay played back that diverged.
    static constexpr const char* kWords[] = {
        "refused", "Refusing", "cannot ", "could not", "failed", " requires ", " must ", "mismatch",
        "No display", "not a folder", "in use by", "out of range", "read error", "DIVERGENCE",
    };
    for (const char* word : kWords)
        if (line.find(word) != std::string::npos)
            return true;
    return line.starts_with("SDL_") || line.starts_with("fopen: ");
}

// The folder's path without its closing slashes ("/" stays).
std::string_view launcher_without_closing_slash(std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return folder;
}

// "…/" and the last name of `folder` (a path without its closing slash).
std::string launcher_last_name_shown(std::string_view folder)
{
    const size_t slash = folder.rfind('/');
    return "\xE2\x80\xA6/" + std::string(folder.substr(slash == std::string_view::npos ? 0 : slash + 1));
}

std::string launcher_shorten_paths(const std::string& line, const std::vector<std::string>& folders)
{
    // The data folder goes by one name, the last of its first path (as named), whichever of its
    // paths a line gives.
    std::string data_folder_shown;
    for (const std::string& named : folders)
        if (launcher_without_closing_slash(named).size() > 1) {
            data_folder_shown = launcher_last_name_shown(launcher_without_closing_slash(named));
            break;
        }
    std::string out;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t slash = line.find('/', pos);
        if (slash == std::string::npos) {
            out.append(line, pos, std::string::npos);
            break;
        }
        out.append(line, pos, slash - pos);
        // A path starts a word, or follows a quote, a parenthesis or an equals sign.
        const bool starts = slash == 0 || std::strchr(" ('\"=", line[slash - 1]) != nullptr;
        if (starts) {
            // The data folder (blanks and all) is named by its last name; a path that shares a
            // long start with it keeps what tells the two apart, from the last name they share on.
            size_t shared = 0;       // characters of the path that begin a folder's path
            std::string shown;       // what stands for them
            for (const std::string& named : folders) {
                const std::string_view folder = launcher_without_closing_slash(named);
                if (folder.size() <= 1)
                    continue;
                if (line.compare(slash, folder.size(), folder) == 0 && ends_a_name(line, slash + folder.size())) {
                    if (folder.size() > shared) {
                        shared = folder.size();
                        shown = data_folder_shown;
                    }
                    continue;
                }
                size_t same = 0;
                while (same < folder.size() && slash + same < line.size() && line[slash + same] == folder[same])
                    ++same;
                // Back to the last '/' both share: the folder they both lie in.
                const size_t parent = folder.rfind('/', same == 0 ? 0 : same - 1);
                if (parent != std::string_view::npos && parent > shared &&
                    character_starts(folder, 0, parent).size() > kLauncherPathShown / 2) {
                    shared = parent;
                    shown = launcher_last_name_shown(folder.substr(0, parent));
                }
            }
            if (shared > 0) {
                out += shown;
                pos = slash + shared;
                continue;
            }
        }
        size_t end = slash;
        while (end < line.size() && line[end] != ' ')
            ++end;
        const std::vector<size_t> chars = starts ? character_starts(line, slash, end) : std::vector<size_t>{};
        if (chars.size() > kLauncherPathShown) {
            // Its start and its end (where the file's name is) stay, counted in characters: the
            // cuts fall between two.
            const size_t tail = kLauncherPathShown / 2;
            const size_t head = kLauncherPathShown - tail - 1;
            const size_t tail_at = chars[chars.size() - tail];
            out.append(line, slash, chars[head] - slash);
            out += "\xE2\x80\xA6"; // "…"
            out.append(line, tail_at, end - tail_at);
        } else {
            out.append(line, slash, end - slash);
        }
        pos = end;
    }
    return out;
}

LogTail launcher_log_tail_fd(int fd, uint64_t from, size_t max_lines, LogReason wanted,
                             const std::vector<std::string>& folders)
{
    LogTail tail;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return tail;
    std::string text;
    bool cut = false;
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > from) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        uint64_t start = from;
        if (size - from > kLauncherLogTailMax) {
            // One byte before the tail: whether its first line is whole.
            start = size - kLauncherLogTailMax - 1;
            cut = true;
        }
        text.resize(static_cast<size_t>(size - start));
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(start + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    tail.cut = !text.empty() && text.back() != '\n';
    std::vector<std::string>& lines = tail.lines;

    std::vector<std::string> noise;
    size_t pos = 0;
    if (cut) {
        const size_t nl = text.find('\n');
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    // The runner's sentence of what was kept counts only whole: its line ended.
    bool kept_last = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool whole = end != std::string::npos;
        if (!whole)
            end = text.size();
        std::string line = printable_line(text, pos, end);
        pos = end + 1;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (line.empty())
            continue;
        if (launcher_log_line_is_noise(line)) {
            noise.push_back(launcher_shorten_paths(line, folders));
            continue;
        }
        kept_last = whole && line.starts_with(kLauncherKeptLead);
        if (kept_last) {
            tail.kept = launcher_shorten_paths(line.substr(std::strlen(kLauncherKeptLead)), folders);
            continue;
        }
        lines.push_back(launcher_shorten_paths(line, folders));
    }
    tail.closed = kept_last;

    // A line said again (a retry of one failure) stands once, where it stood last.
    const auto once = [](std::vector<std::string>& v) {
        std::vector<std::string> kept;
        for (size_t i = 0; i < v.size(); ++i)
            if (std::find(v.begin() + static_cast<std::ptrdiff_t>(i) + 1, v.end(), v[i]) == v.end())
                kept.push_back(std::move(v[i]));
        v = std::move(kept);
    };

    // The reason the runner stopped: the first crash report's head, else (where it ended on one,
    // and the log holds its last lines) its last refusal or failure. It leads, whole up to
    // kLauncherReasonMax characters.
    std::string reason;
    auto at = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find(kCrashReportHead) != std::string::npos; });
    if (at == lines.end() && wanted == LogReason::any && !tail.cut) {
        auto last = std::find_if(lines.rbegin(), lines.rend(), launcher_log_line_is_reason);
        at = last == lines.rend() ? lines.end() : std::prev(last.base());
    }
    if (at != lines.end() && max_lines > 0) {
        const size_t lead = at->find_first_not_of(' ');
        reason = at->substr(lead);
        cut_line(reason, kLauncherReasonMax);
        // Where it stood before, it is not said again.
        const std::string said = *at;
        lines.erase(std::remove(lines.begin(), lines.end(), said), lines.end());
    }
    // Lines equal as the box shows them (cut) are said once.
    for (std::vector<std::string>* v : {&lines, &noise})
        for (std::string& line : *v)
            cut_line(line, kLauncherLogLineMax);
    once(lines);
    once(noise);
    // The runner's other lines next; the libraries' last lines fill what room is left.
    const size_t own_room = max_lines - (reason.empty() ? 0 : 1);
    if (lines.size() > own_room)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(own_room));
    if (!reason.empty()) {
        lines.insert(lines.begin(), std::move(reason));
        tail.reason = true;
    }
    const size_t room = max_lines - lines.size();
    if (noise.size() > room)
        noise.erase(noise.begin(), noise.end() - static_cast<std::ptrdiff_t>(room));
    lines.insert(lines.end(), std::make_move_iterator(noise.begin()), std::make_move_iterator(noise.end()));
    return tail;
}

// Where the log on standard error is now: `given` when that path still leads to it, else the
// path the system knows it by when that leads to it; "" when no path does (`*deleted`: it was
// deleted).
std::string launcher_log_place(const std::string& given, bool* deleted)
{
    struct stat ours {};
    *deleted = false;
    if (::fstat(STDERR_FILENO, &ours) != 0)
        return {};
    if (ours.st_nlink == 0) {
        *deleted = true;
        return {};
    }
    const auto leads_here = [&](const std::string& path) {
        return !path.empty() && path[0] == '/' && same_file_path(ours, path);
    };
    if (leads_here(given))
        return given;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/fd/2", buf, sizeof buf - 1);
    if (n > 0 && leads_here(std::string(buf, static_cast<size_t>(n))))
        return std::string(buf, static_cast<size_t>(n));
    return {};
}
