#include "launcher/launcher_flow.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "host/main/image_identity.h"
#include "launcher/bps.h"
#include "launcher/launcher_io.h"
#include "launcher/launcher_limits.h"
#include "launcher/launcher_log.h"
#include "launcher/launcher_ui.h"
#include "host/options/options.h"
#include "platform/env.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/same_file.h"
#include "platform/user_folder_lock.h"
#include "platform/utf8.h"

namespace {

constexpr const char* kRunnerName = "Korvrun";
// The README's section that lists the runner's options.
constexpr const char* kRunnerOptionsSection = "The runner's options";
// What begins the first line of a crash report the runner writes.
constexpr const char* kCrashReportHead = "CRASH REPORT ";
constexpr const char* kHdMargin = "39";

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

constexpr const char* kTextFolderFailed = "The data folder could not be created.";
constexpr const char* kTextPatchDamaged =
    "The game folder is damaged (translation patch missing). Please download it again.";
constexpr const char* kTextFirstQuestion =
    "This game needs your own ROM file of the Japanese Mega Drive game\n"
    "Korvantis - Grenmarch (Japan, Rev A).\n\n"
    "It is asked for once. The English translation is applied to a copy in the game's data folder; "
    "your file is not changed.\n\n"
    "OK: select the ROM file.";
constexpr const char* kTextNoDialog = "The file dialog needs zenity or kdialog; neither is installed.";
constexpr const char* kTextHowToChoose =
    "To give the ROM file, set KV_ROM to its path, or install zenity or kdialog and start the game on a desktop.";
constexpr const char* kTextNoDataFolder =
    "The data folder is not known: set KV_USER_DIR, XDG_DATA_HOME or HOME to an absolute folder path.";
constexpr const char* kTextNotPrepared = "The ROM could not be prepared (data folder not writable?).";
constexpr const char* kTextNotStarted = "The game could not be started (Korvrun missing?).";


bool is_folder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `path` taken from the current folder when it is relative (as given when that is unknown).
std::string absolute_path(std::string path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    while (path.starts_with("./"))
        path.erase(0, 2);
    return launcher_path_join(cwd, path.c_str());
}

bool path_exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Started without a console (from a desktop): standard error is no terminal. A desktop hands a
// program the null device, a file, a pipe or a socket, or nothing at all.
bool started_without_console()
{
    return ::isatty(STDERR_FILENO) == 0;
}

// The data folder's lock: taken before anything there changes (run.log first), held while the
// runner starts and handed to it, so that a second start finds the folder taken from the first
// start on.
FolderLock data_folder_lock;

// False when a game already holds the data folder: a box says so and nothing there changes.
bool lock_data_folder(const std::string& data_folder)
{
    data_folder_lock = folder_lock_take(data_folder);
    switch (data_folder_lock.state) {
    case FolderLockState::held:
        return true;
    case FolderLockState::in_use:
        // korvrun.lock may still name an earlier holder (a launcher names itself only when it
        // starts its runner): the lock names one only when it has the folder open.
        launcher_message(launcher_running_text(data_folder_lock.holder, data_folder), false);
        return false;
    default:
        // The runner tries again and says why it cannot start.
        std::fprintf(stderr, "[launcher] the data folder %s cannot be locked (%s)\n", data_folder.c_str(),
                     data_folder_lock.why.c_str());
        return true;
    }
}

// Boxes and the file dialog are shown with the lock given up: under X11 SDL's box is a fork of
// this process, which keeps every descriptor it has; killed while one shows, the launcher would
// leave the lock to the box, and every later start would be told that the game runs.
bool tell(const std::string& text, bool ask)
{
    folder_lock_release(data_folder_lock);
    return launcher_message(text, ask);
}

// Where this run's log goes when started without a console; "" = standard error as it was.
std::string run_log;

// Taken again after a box or the dialog, before the data folder changes. False when another start
// took it meanwhile (a box has said so). A start that ran meanwhile began run.log anew (this
// run's went to run.prev.log): this run then begins its own again.
bool lock_again(const std::string& data_folder)
{
    if (data_folder_lock.state == FolderLockState::held)
        return true;
    if (!lock_data_folder(data_folder))
        return false;
    const std::string log = launcher_path_join(data_folder, "run.log");
    if (run_log == log && !same_file_fd_path(STDERR_FILENO, log))
        run_log = launcher_start_run_log(data_folder);
    return true;
}

// Where the log on standard error is now: `given` when that path still leads to it, else the
// path the system knows it by when that leads to it; "" when no path does (`*deleted`: it was
// deleted).
std::string log_place(const std::string& given, bool* deleted)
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

// The runner inherits the lock's descriptor (for its start only) and learns its number; until it
// names itself in korvrun.lock, the launcher is named there.
void hand_lock_to_runner(const std::string& data_folder, std::vector<SpawnRedirect>& redirects)
{
    if (data_folder_lock.state != FolderLockState::held)
        return;
    folder_lock_name_holder(data_folder_lock, data_folder);
    platform_setenv(FOLDER_LOCK_FD_VARIABLE, std::to_string(data_folder_lock.fd));
    redirects.push_back({data_folder_lock.fd, data_folder_lock.fd});
}

// First line of rom-source.txt; "" when missing, empty or longer than kLauncherPathMax.
std::string read_rom_source(const std::string& path)
{
    FILE* f = open_regular_file(path);
    if (!f)
        return {};
    char buf[kLauncherPathMax + 2];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    std::string text(buf, n);
    size_t end = text.find_first_of("\r\n");
    if (end == std::string::npos) {
        if (n > kLauncherPathMax) {
            std::fprintf(stderr, "[launcher] rom-source.txt: the path is longer than %zu characters\n",
                         kLauncherPathMax);
            return {};
        }
        return text;
    }
    return text.substr(0, end);
}

PrepareResult prepare(const std::string& source, const std::vector<uint8_t>& patch, const std::string& image,
                      std::string* why = nullptr)
{
    if (source.size() > kLauncherPathMax) {
        if (why)
            *why = "the path is longer than " + std::to_string(kLauncherPathMax) + " characters";
        return kPrepareWrongSource;
    }
    return launcher_prepare_rom(source, patch.data(), patch.size(), image, why);
}

// The text of a message box with a second line that says what to act on.
std::string with_detail(const char* text, const std::string& detail) { return std::string(text) + "\n" + detail; }

int no_file_dialog()
{
    tell(std::string(kTextNoDialog) + "\n\n" + kTextHowToChoose, false);
    return 1;
}

// Makes sure kv-tr.md is the patch's target. Returns -1 when it is, else the exit code.
int settle_image(const std::string& data_folder, const std::vector<uint8_t>& patch, const BpsPatch& header)
{
    const std::string image = launcher_path_join(data_folder, "kv-tr.md");
    {
        auto existing = launcher_read_file(image, kBpsMaxImageSize);
        if (existing && existing->size() == header.target_size &&
            launcher_crc32(existing->data(), existing->size()) == header.target_crc)
            return -1;
    }

    const std::string rom_source = launcher_path_join(data_folder, "rom-source.txt");
    std::string source;
    auto kv_rom = platform_getenv("KV_ROM");
    if (kv_rom && !kv_rom->empty()) {
        // Remembered in rom-source.txt: a later start from another folder must find it too.
        const std::string kv_rom_path = absolute_path(*kv_rom);
        std::string why;
        const PrepareResult r = prepare(kv_rom_path, patch, image, &why);
        if (r == kPrepareFailed) {
            // The ROM is the right one: the image could not be made or written.
            tell(with_detail(kTextNotPrepared, "Data folder " + data_folder + ": " + why), false);
            return 1;
        }
        if (r != kPrepareWritten) {
            std::fprintf(stderr, "[launcher] KV_ROM is not usable: %s\n", kv_rom->c_str());
            std::fprintf(stderr, "[launcher] %s\n", why.c_str());
            return 1;
        }
        source = kv_rom_path;
    } else {
        std::string remembered = read_rom_source(rom_source);
        if (!remembered.empty() && prepare(remembered, patch, image) == kPrepareWritten) {
            source = remembered;
        } else {
            // Without a box or a file dialog the player cannot answer: that is a failure.
            if (!launcher_boxes_shown()) {
                tell(kTextFirstQuestion, true);
                tell(kTextHowToChoose, false);
                return 1;
            }
            if (!launcher_file_dialog_installed())
                return no_file_dialog();
            if (!tell(kTextFirstQuestion, true))
                return 0;
            for (;;) {
                std::string chosen;
                folder_lock_release(data_folder_lock);
                DialogResult picked = launcher_open_file_dialog(&chosen);
                if (picked == DialogResult::kUnavailable)
                    return no_file_dialog();
                if (picked == DialogResult::kTooLong) {
                    if (!tell("The file name is too long.\n\nOK: select another file.", true))
                        return 0;
                    continue;
                }
                if (picked != DialogResult::kChosen)
                    return 0;
                if (!lock_again(data_folder))
                    return 1;
                std::string why;
                PrepareResult r = prepare(chosen, patch, image, &why);
                if (r == kPrepareWritten) {
                    source = chosen;
                    break;
                }
                if (r == kPrepareFailed) {
                    tell(with_detail(kTextNotPrepared, "Data folder " + data_folder + ": " + why), false);
                    return 1;
                }
                if (!tell(launcher_not_expected_text(header.source_size, header.source_crc), true))
                    return 0;
            }
        }
    }

    const std::string line = source + "\n";
    launcher_write_file_atomic(rom_source, line.data(), line.size());
    std::fprintf(stderr, "[launcher] ROM prepared: %s (CRC32 %08X)\n", image.c_str(),
                 static_cast<unsigned>(header.target_crc));
    return -1;
}

void copy_settings(const std::string& exe_folder, const std::string& data_folder)
{
    const std::string target = launcher_path_join(data_folder, "settings.ini");
    if (path_exists(target))
        return;
    const std::string source = launcher_path_join(exe_folder, "settings.ini");
    auto defaults = launcher_read_file(source, kLauncherSmallFileMax);
    std::string why;
    if (!defaults) {
        why = launcher_read_file_problem(source, kLauncherSmallFileMax);
        if (why.empty())
            why = "read error";
    } else {
        errno = 0;
        if (!launcher_write_file_atomic(target, defaults->data(), defaults->size()))
            why = std::strerror(errno != 0 ? errno : EIO);
    }
    if (!why.empty())
        std::fprintf(stderr, "[launcher] cannot copy the default settings %s to %s: %s\n", source.c_str(),
                     target.c_str(), why.c_str());
}

void set_runner_environment(const std::string& exe_folder, const std::string& data_folder)
{
    platform_setenv("GENESIS_USER_DIR", data_folder);
    platform_setenv("GENESIS_NO_LAUNCHER", "1");
    bool margin_wanted = false;
    if (platform_getenv("GENESIS_HD_PACK")) {
        margin_wanted = true;
    } else {
        const std::string pack = launcher_path_join(exe_folder, "pack.bin");
        if (is_regular_file(pack)) {
            platform_setenv("GENESIS_HD_PACK", pack);
            margin_wanted = true;
        }
    }
    if (margin_wanted && !platform_getenv("GENESIS_HD_MARGIN"))
        platform_setenv("GENESIS_HD_MARGIN", kHdMargin);
}

} // namespace

bool launcher_path_is_absolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::optional<std::string> launcher_data_folder()
{
    auto user = platform_getenv("KV_USER_DIR");
    if (user && launcher_path_is_absolute(*user))
        return *user;
    if (user)
        std::fprintf(stderr, "[launcher] KV_USER_DIR is not an absolute path (\"%s\"): it is ignored\n", user->c_str());
    auto xdg = platform_getenv("XDG_DATA_HOME");
    if (xdg && launcher_path_is_absolute(*xdg))
        return launcher_path_join(*xdg, "Korvantis");
    auto home = platform_getenv("HOME");
    if (home && launcher_path_is_absolute(*home))
        return launcher_path_join(*home, ".local/share/Korvantis");
    return std::nullopt;
}

bool launcher_create_folder(const std::string& path)
{
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0777);
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && is_folder(path);
}

std::optional<std::vector<std::string>> launcher_runner_argv(const std::string& runner,
                                                             const std::vector<std::string>& args,
                                                             const std::string& image)
{
    std::vector<std::string> argv;
    argv.reserve(args.size() + 3);
    argv.push_back(runner);
    argv.insert(argv.end(), args.begin(), args.end());
    // After "--" the runner takes the word as the image, never as an option's value.
    argv.push_back("--");
    argv.push_back(image);
    size_t bytes = 0;
    for (const std::string& a : argv)
        bytes += a.size() + 1;
    if (bytes > kLauncherCommandLineMax)
        return std::nullopt;
    return argv;
}

void launcher_print_usage(FILE* to, const char* program)
{
    std::fprintf(to,
                 "Usage: %s [runner options]\n"
                 "Starts the game: makes the translated image kv-tr.md once from your own ROM file (asked for in a\n"
                 "file dialog, or taken from KV_ROM), keeps it in the data folder and runs Korvrun with it.\n"
                 "  KV_ROM       the path of your ROM file (no dialog, no message boxes)\n"
                 "  KV_USER_DIR  the data folder (an absolute path; default $XDG_DATA_HOME/Korvantis or\n"
                 "               ~/.local/share/Korvantis)\n"
                 "Every other argument is an option of the runner and is passed on to it (each is listed in\n"
                 "README.md, section \"%s\"); the image is always the translated one, so a ROM path is not\n"
                 "taken here.\n",
                 program, kRunnerOptionsSection);
}

int launcher_check_arguments(int argc, char** argv)
{
    const char* program = argc > 0 && argv[0] ? argv[0] : "Korvantis";
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            launcher_print_usage(stdout, program);
            return 0;
        }
    const OptionsResult parsed = parse_runner_options(argc, argv);
    if (parsed.exit_code != 0) {
        std::fprintf(stderr, "[launcher] %s", parsed.error.c_str());
        std::fprintf(stderr, "[launcher] this argument cannot be passed on to the runner (%s --help)\n", program);
        return 1;
    }
    if (!parsed.options.image_path.empty()) {
        std::fprintf(stderr,
                     "[launcher] %s: the launcher runs the game's translated image itself and takes no ROM path on "
                     "its command line; set KV_ROM to the path of your ROM file\n",
                     parsed.options.image_path.c_str());
        return 1;
    }
    return -1;
}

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

namespace {

// The folder's path without its closing slashes ("/" stays).
std::string_view without_closing_slash(std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return folder;
}

// "…/" and the last name of `folder` (a path without its closing slash).
std::string last_name_shown(std::string_view folder)
{
    const size_t slash = folder.rfind('/');
    return "\xE2\x80\xA6/" + std::string(folder.substr(slash == std::string_view::npos ? 0 : slash + 1));
}

// A character that ends a folder's name where a path goes on: none but the path's own '/', or
// what a runner's line puts after a path (its end, a blank, a colon, a comma, a quote, a bracket).
bool ends_a_name(const std::string& line, size_t at)
{
    return at >= line.size() || std::strchr("/ :,;'\")]", line[at]) != nullptr;
}

} // namespace

std::string launcher_shorten_paths(const std::string& line, const std::vector<std::string>& folders)
{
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
                const std::string_view folder = without_closing_slash(named);
                if (folder.size() <= 1)
                    continue;
                if (line.compare(slash, folder.size(), folder) == 0 && ends_a_name(line, slash + folder.size())) {
                    if (folder.size() > shared) {
                        shared = folder.size();
                        shown = last_name_shown(folder);
                    }
                    continue;
                }
                size_t same = 0;
                while (same < folder.size() && slash + same < line.size() && line[slash + same] == folder[same])
                    ++same;
                // Back to the last '/' both share: the folder they both lie in.
                const size_t parent = folder.rfind('/', same == 0 ? 0 : same - 1);
                if (parent != std::string_view::npos && parent > kLauncherPathShown / 2 && parent > shared) {
                    shared = parent;
                    shown = last_name_shown(folder.substr(0, parent));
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
        if (starts && end - slash > kLauncherPathShown) {
            // Its start and its end (where the file's name is) stay.
            // Never inside a UTF-8 character.
            size_t tail = kLauncherPathShown / 2;
            size_t head = kLauncherPathShown - tail - 1;
            while (head > 0 && utf8_continuation(line[slash + head]))
                --head;
            while (tail > 0 && utf8_continuation(line[end - tail]))
                --tail;
            out.append(line, slash, head);
            out += "\xE2\x80\xA6"; // "…"
            out.append(line, end - tail, tail);
        } else {
            out.append(line, slash, end - slash);
        }
        pos = end;
    }
    return out;
}

namespace {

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

std::string size_in_words(uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes < (uint64_t{1} << 20))
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes >> 20) + " MiB";
}

} // namespace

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
    once(lines);
    once(noise);
    for (std::vector<std::string>* v : {&lines, &noise})
        for (std::string& line : *v)
            cut_line(line, kLauncherLogLineMax);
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

std::vector<std::string> launcher_log_tail(const std::string& path, uint64_t from, size_t max_lines,
                                           LogReason wanted)
{
    FILE* f = open_regular_file(path);
    if (!f)
        return {};
    LogTail tail = launcher_log_tail_fd(::fileno(f), from, max_lines, wanted);
    std::fclose(f);
    return std::move(tail.lines);
}

std::string launcher_stopped_headline(int code, int wait_error, const std::string& kept)
{
    if (wait_error != 0)
        return std::string("The game stopped, but how it ended could not be learned (") + std::strerror(wait_error) +
               ").";
    if (code < 0) {
        const int signal = -code;
        const char* name = ::strsignal(signal);
        return "The game stopped: it was ended by signal " + std::to_string(signal) +
               (name ? std::string(" (") + name + ")" : std::string()) + "." + (kept.empty() ? "" : " " + kept);
    }
    std::string text = "The game stopped with exit code " + std::to_string(code);
    switch (code) {
    case 1: text += ": it could not start, or could not go on."; break;
    case 2:
        text += ": an option was refused, the game itself stopped (its crash report is in last_error.log), or "
                "a replay played back diverged.";
        break;
    case 3: text += ": a check of its input script failed (see last_error.log)."; break;
    // What was kept is the runner's to say: it holds the folder the save went to.
    case 4: text += ": the campaign's latest battery save could not be written."; break;
    default: text += "."; break;
    }
    return kept.empty() ? text : text + " " + kept;
}

std::string launcher_stopped_text(const StoppedRun& run)
{
    const LogTail& tail = run.tail;
    std::string text = launcher_stopped_headline(run.code, run.wait_error, tail.kept);
    const bool signal = run.wait_error == 0 && run.code < 0;
    if (signal && !tail.reason)
        text += " It gave no reason.";
    const bool full = run.free_known && run.free_bytes < kLauncherDiskFullBelow;
    const std::string disk = "the disk that holds the data folder is full (" + size_in_words(run.free_bytes) + " free)";
    // A line cut at the end of a run killed from outside is what the kill cut. A log that took no
    // more lines after the runner's lacks some of them only where the runner's last line is not
    // its closing one; one that holds none of a runner that ended with a code lacks them all.
    const bool takes_no_more = run.log_write_error != 0;
    const bool lost = (tail.cut && (full || !signal)) ||
                      (takes_no_more && !tail.closed && tail.lines.empty() && !signal && run.wait_error == 0);
    const bool unsure = !lost && takes_no_more && !tail.closed;
    if (lost && full)
        text += "\n\nThe log could not take the game's last lines: " + disk + ".";
    else if (lost)
        text += "\n\nThe log could not take the game's last lines.";
    else if (unsure && full)
        text += "\n\nThe log could take no more lines: " + disk + "; the game's last lines may be missing from it.";
    else if (unsure)
        text += "\n\nThe log could take no more lines (" + std::string(std::strerror(run.log_write_error)) +
                "): the game's last lines may be missing from it.";
    else if (full && tail.closed)
        text += "\n\nThe " + disk.substr(4) + ".";
    else if (full)
        text += "\n\nThe " + disk.substr(4) + ": the log may lack the game's last lines.";
    if (tail.lines.empty()) {
        text += lost || unsure ? "\n\nNone of its lines reached the log." : "\n\nIt wrote no message.";
    } else {
        text += "\n\nIts last messages:";
        for (const std::string& line : tail.lines)
            text += "\n" + line;
    }
    // The data folder is named whole once: the log by its name in it, else on a line of its own
    // where the lines above name it by its last name.
    const std::string folder(without_closing_slash(run.data_folder));
    const bool log_inside = !folder.empty() && run.log_path.size() > folder.size() + 1 &&
                            run.log_path.starts_with(folder + "/");
    if (log_inside)
        return text + "\n\nThe whole log: " + run.log_path.substr(folder.size() + 1) + " in the data folder " + folder;
    const std::vector<std::string> named = {folder};
    if (!run.log_path.empty())
        text += "\n\nThe whole log: " + launcher_shorten_paths(run.log_path, named);
    else if (run.log_deleted)
        text += "\n\nThe whole log was " + launcher_shorten_paths(run.log_was, named) + ": it was deleted while the game ran.";
    else
        text += "\n\nThe whole log was " + launcher_shorten_paths(run.log_was, named) + ": no path leads to it now.";
    if (!folder.empty() && text.find(last_name_shown(folder)) != std::string::npos)
        text += "\nThe data folder: " + folder;
    return text;
}

std::string launcher_running_text(pid_t holder, const std::string& data_folder)
{
    std::string text = "The game is already running";
    if (holder > 0)
        text += " (process " + std::to_string(static_cast<long>(holder)) + ")";
    return text + ".\nData folder " + data_folder + ": only one game may run on it at a time.";
}

std::string launcher_not_expected_text(uint64_t source_size, uint32_t source_crc)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "This is not the expected ROM.\n\nNeeded: Korvantis - Grenmarch (Japan, Rev A),\n"
                  "%u bytes, CRC32 %08X (plain .md/.bin dump, not zipped).\n\nOK: select another file.",
                  static_cast<unsigned>(source_size), static_cast<unsigned>(source_crc));
    return text;
}

int launcher_main(int argc, char** argv)
{
    // A test's fault injection is said before any other line (and again where a log begins); a
    // text the seam does not take stops the start as an option error.
    if (!file_replace_inject_error_from_environment(&launcher_write_seam_line)) {
        std::fprintf(stderr, "[launcher] %s\n", launcher_write_seam_line.c_str());
        return 2;
    }
    if (!launcher_write_seam_line.empty()) {
        launcher_write_seam_line = "[launcher] " + launcher_write_seam_line + "\n";
        std::fputs(launcher_write_seam_line.c_str(), stderr);
    }
    // A parent that ignores SIGCHLD would leave no exit status to wait for (every run would look
    // lost), nor to the runner, which inherits the setting.
    ::signal(SIGCHLD, SIG_DFL);
    if (int rc = launcher_check_arguments(argc, argv); rc >= 0)
        return rc;
    const std::string exe_folder = platform_executable_dir();
    if (exe_folder.empty())
        return 1;
    if (exe_folder.size() > kLauncherPathMax) {
        launcher_message("The game folder path is too long.", false);
        return 1;
    }
    const std::optional<std::string> found = launcher_data_folder();
    if (!found) {
        launcher_message(kTextNoDataFolder, false);
        return 1;
    }
    const std::string data_folder = *found;
    if (data_folder.size() > kLauncherPathMax) {
        launcher_message("The data folder path is too long.", false);
        return 1;
    }
    if (!launcher_create_folder(data_folder)) {
        const int reason = errno == EEXIST ? ENOTDIR : errno;
        launcher_message(with_detail(kTextFolderFailed, data_folder + ": " + std::strerror(reason)), false);
        return 1;
    }

    if (!lock_data_folder(data_folder))
        return 1;

    // What a write killed before its rename left behind.
    for (const char* name : {"kv-tr.md", "rom-source.txt", "settings.ini"})
        file_replace_remove_stale(launcher_path_join(data_folder, name));

    run_log = started_without_console() ? launcher_start_run_log(data_folder) : std::string();

    {
        // The patch is held only until the translated image is settled.
        const std::string patch_path = launcher_path_join(exe_folder, "translation.bps");
        auto patch = launcher_read_file(patch_path, kLauncherSmallFileMax);
        BpsPatch header;
        if (!patch || !bps_parse_header(&header, patch->data(), patch->size())) {
            const std::string problem = patch ? "not a valid translation patch"
                                              : launcher_read_file_problem(patch_path, kLauncherSmallFileMax);
            tell(with_detail(kTextPatchDamaged, "Looked for " + patch_path + ": " + problem), false);
            return 1;
        }
        // A patch whose target the runner would refuse is refused here, before kv-tr.md is written.
        if (header.target_size != TRANSLATED_IMAGE_SIZE || header.target_crc != TRANSLATED_IMAGE_CRC) {
            char text[400];
            std::snprintf(text, sizeof text,
                          "The translation patch %s makes an image of %llu bytes with CRC32 %08X, but this version "
                          "of the game runs only the image of %u bytes with CRC32 %08X.\n\nThe game folder is "
                          "damaged or mixed up. Please download it again.",
                          launcher_path_join(exe_folder, "translation.bps").c_str(),
                          static_cast<unsigned long long>(header.target_size),
                          static_cast<unsigned>(header.target_crc), static_cast<unsigned>(TRANSLATED_IMAGE_SIZE),
                          static_cast<unsigned>(TRANSLATED_IMAGE_CRC));
            tell(text, false);
            return 1;
        }
        int rc = settle_image(data_folder, *patch, header);
        if (rc >= 0)
            return rc;
    }

    copy_settings(exe_folder, data_folder);
    set_runner_environment(exe_folder, data_folder);
    if (::chdir(data_folder.c_str()) != 0)
        return 1;

    const std::string runner = launcher_path_join(exe_folder, kRunnerName);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    auto runner_argv = launcher_runner_argv(runner, args, launcher_path_join(data_folder, "kv-tr.md"));
    if (!runner_argv) {
        tell("The game could not be started (command line too long).", false);
        return 1;
    }

    const std::string log_path = run_log;
    const bool logging = !log_path.empty();
    std::vector<SpawnRedirect> redirects;
    if (logging)
        redirects.push_back({STDERR_FILENO, STDOUT_FILENO});
    hand_lock_to_runner(data_folder, redirects);
    std::fflush(nullptr);
    // Where the runner's own lines begin in run.log.
    const off_t log_from = logging ? ::lseek(STDERR_FILENO, 0, SEEK_CUR) : 0;
    pid_t pid = -1;
    int err = platform_spawn(*runner_argv, redirects, &pid);
    if (err != 0) {
        std::fprintf(stderr, "[launcher] posix_spawn failed (%d, %s): %s\n", err, std::strerror(err), runner.c_str());
        tell(with_detail(kTextNotStarted, runner + ": " + std::strerror(err)), false);
        return 1;
    }
    int signal = 0;
    const int code = platform_wait_exit(pid, &signal);
    const int wait_error = code < 0 && signal == 0 ? (errno != 0 ? errno : ECHILD) : 0;
    if (wait_error != 0)
        std::fprintf(stderr, "[launcher] the runner's end could not be learned: %s\n", std::strerror(wait_error));
    // Without a console the runner's reasons are only in run.log: a failed run says so in a box.
    if (code != 0 && logging && launcher_boxes_shown()) {
        StoppedRun run;
        run.code = code < 0 ? -signal : code;
        run.wait_error = wait_error;
        // The runner's lines are read through the descriptor it was handed: the log's path may
        // by now lead to another run's log, or to nothing.
        const uint64_t from = log_from > 0 ? static_cast<uint64_t>(log_from) : 0;
        // A line is its reason only where it stopped on it: after a signal, none but a crash report.
        // The runner names the data folder as the system resolves it.
        std::vector<std::string> folders = {data_folder};
        if (char* resolved = ::realpath(data_folder.c_str(), nullptr)) {
            if (without_closing_slash(resolved) != without_closing_slash(data_folder))
                folders.emplace_back(resolved);
            std::free(resolved);
        }
        run.tail = launcher_log_tail_fd(STDERR_FILENO, from, kLauncherLogTailLines,
                                        wait_error == 0 && code < 0 ? LogReason::crash_report : LogReason::any,
                                        folders);
        run.data_folder = data_folder;
        // Whether the log still takes a line: the launcher's own, after the runner's.
        const std::string ended = wait_error != 0 ? std::string("[launcher] the game's end could not be learned\n")
                                  : code < 0      ? "[launcher] the game was ended by signal " + std::to_string(signal) + "\n"
                                                  : "[launcher] the game ended with exit code " + std::to_string(code) + "\n";
        std::fflush(stderr);
        const ssize_t put = ::write(STDERR_FILENO, ended.data(), ended.size());
        if (put != static_cast<ssize_t>(ended.size()))
            run.log_write_error = put < 0 ? errno : ENOSPC;
        run.log_path = log_place(log_path, &run.log_deleted);
        run.log_was = log_path;
        struct statvfs fs {};
        const int held = data_folder_lock.fd;
        if ((held >= 0 ? ::fstatvfs(held, &fs) : ::statvfs(data_folder.c_str(), &fs)) == 0) {
            run.free_known = true;
            run.free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
        }
        // A new start may rotate run.log while the box is open.
        tell(launcher_stopped_text(run), false);
    }
    return code < 0 ? 1 : code;
}
