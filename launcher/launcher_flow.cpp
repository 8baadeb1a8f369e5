#include "launcher/launcher_flow.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/main/image_identity.h"
#include "launcher/bps.h"
#include "launcher/launcher_io.h"
#include "launcher/launcher_limits.h"
#include "launcher/launcher_log.h"
#include "launcher/launcher_texts.h"
#include "launcher/launcher_ui.h"
#include "host/options/options.h"
#include "platform/end_bound.h"
#include "platform/end_signals.h"
#include "platform/env.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/same_file.h"
#include "platform/user_folder_lock.h"

namespace {

constexpr const char* kRunnerName = "Korvrun";
constexpr const char* kHdMargin = "39";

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
BoxAnswer tell(const std::string& text, bool ask)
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

// No box or dialog took the player's answer: a failure (1), and standard error says how to go on
// (`way_on`).
int unanswered(const char* way_on = kTextHowToChoose)
{
    tell(way_on, false);
    return 1;
}

// Asks `question`: -1 when OK was pressed, else the exit code. Cancel (or the box closed) ends
// the start (0); a box that could not be shown, or whose display went away, answers nothing: where
// the display went, a dialog would not help, only KV_ROM.
int put_question(const std::string& question)
{
    switch (tell(question, true)) {
    case BoxAnswer::kOk:
        return -1;
    case BoxAnswer::kCancelled:
        return 0;
    case BoxAnswer::kNotShown:
        break;
    case BoxAnswer::kDisplayGone:
        return unanswered(kTextGiveRomByPath);
    }
    return unanswered();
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
            if (int rc = put_question(kTextFirstQuestion); rc >= 0)
                return rc;
            for (;;) {
                std::string chosen;
                folder_lock_release(data_folder_lock);
                DialogResult picked = launcher_open_file_dialog(&chosen);
                if (picked == DialogResult::kUnavailable)
                    return no_file_dialog();
                if (picked == DialogResult::kDisplayGone)
                    return unanswered(kTextGiveRomByPath);
                if (picked == DialogResult::kTooLong) {
                    if (int rc = put_question(kTextFileNameTooLong); rc >= 0)
                        return rc;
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
                if (int rc = put_question(launcher_not_expected_text(header.source_size, header.source_crc)); rc >= 0)
                    return rc;
            }
        }
    }

    const std::string line = source + "\n";
    // The reason is the write's own, taken before anything else can set errno.
    errno = 0;
    if (!launcher_write_file_atomic(rom_source, line.data(), line.size())) {
        const int reason = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "[launcher] cannot remember the ROM file's path in %s: %s\n", rom_source.c_str(),
                     std::strerror(reason));
    }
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
    std::string why;
    auto defaults = launcher_read_file(source, kLauncherSmallFileMax, &why);
    if (defaults) {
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


// A test's fault injection is said before any other line (and again where a log begins); a
// text the seam does not take stops the start as an option error. -1 lets the flow go on.
int say_write_seam()
{
    if (!file_replace_inject_error_from_environment(&launcher_write_seam_line)) {
        std::fprintf(stderr, "[launcher] %s\n", launcher_write_seam_line.c_str());
        return 2;
    }
    if (!launcher_write_seam_line.empty()) {
        launcher_write_seam_line = "[launcher] " + launcher_write_seam_line + "\n";
        std::fputs(launcher_write_seam_line.c_str(), stderr);
    }
    return -1;
}

// The data folder, made when missing; nullopt when it is not known, its path is too long or it
// cannot be made (a box has said so).
std::optional<std::string> make_data_folder()
{
    const std::optional<std::string> found = launcher_data_folder();
    if (!found) {
        launcher_message(kTextNoDataFolder, false);
        return std::nullopt;
    }
    const std::string data_folder = *found;
    if (data_folder.size() > kLauncherPathMax) {
        launcher_message(kTextDataFolderTooLong, false);
        return std::nullopt;
    }
    if (std::string failed; !launcher_create_folder(data_folder, &failed)) {
        const int reason = errno;
        launcher_message(with_detail(kTextFolderFailed, failed + ": " + std::strerror(reason)), false);
        return std::nullopt;
    }
    return data_folder;
}

// What a write killed before its rename left behind.
void remove_stale_files(const std::string& data_folder)
{
    for (const char* name : {"kv-tr.md", "rom-source.txt", "settings.ini"})
        file_replace_remove_stale(launcher_path_join(data_folder, name));
}

// Reads the translation patch beside the launcher and makes sure kv-tr.md is its target. Returns
// -1 when it is, else the exit code.
int settle_translated_image(const std::string& exe_folder, const std::string& data_folder)
{
    // The patch is held only until the translated image is settled.
    const std::string patch_path = launcher_path_join(exe_folder, "translation.bps");
    std::string problem;
    auto patch = launcher_read_file(patch_path, kLauncherSmallFileMax, &problem);
    BpsPatch header;
    if (!patch || !bps_parse_header(&header, patch->data(), patch->size())) {
        if (patch)
            problem = "not a valid translation patch";
        tell(with_detail(kTextPatchDamaged, "Looked for " + patch_path + ": " + problem), false);
        return 1;
    }
    // A patch whose target the runner would refuse is refused here, before kv-tr.md is written.
    if (header.target_size != TRANSLATED_IMAGE_SIZE || header.target_crc != TRANSLATED_IMAGE_CRC) {
        tell(launcher_wrong_patch_text(launcher_path_join(exe_folder, "translation.bps"), header.target_size,
                                       header.target_crc, TRANSLATED_IMAGE_SIZE, TRANSLATED_IMAGE_CRC),
             false);
        return 1;
    }
    return settle_image(data_folder, *patch, header);
}

// The game an end signal is passed to: the runner's id from its start until it ended (not yet
// reaped, so the id is nobody else's), else 0. Held across the runner's start: a signal meanwhile
// waits for its id.
pthread_mutex_t game_lock = PTHREAD_MUTEX_INITIALIZER;
pid_t game = 0;
int passed = 0; // the end signal passed to the game (0: none), under game_lock

// The first end signal once the game is started: passed to the game, which ends in order, and the
// launcher then ends as it did. With no game (it could not start, or it ended) the launcher ends
// now, as by the signal. On the signals' watch thread.
void pass_end_signal()
{
    const int sig = end_signal_received();
    ::pthread_mutex_lock(&game_lock);
    const bool to_the_game = game > 0 && ::kill(game, sig) == 0;
    if (to_the_game)
        passed = sig;
    ::pthread_mutex_unlock(&game_lock);
    if (!to_the_game)
        end_by_signal_now(sig == SIGINT ? SIGINT : SIGTERM);
}

// Before the game, a signal ends the launcher at once: the ROM dialog goes with it, and a runner
// started meanwhile is told.
void end_with_launcher()
{
    platform_capture_child_kill(SIGTERM);
    ::pthread_mutex_lock(&game_lock);
    if (game > 0 && ::kill(game, SIGTERM) == 0)
        passed = SIGTERM;
    ::pthread_mutex_unlock(&game_lock);
}

// Starts the runner with `argv`, its output on the log when `logging`, the data folder's lock
// handed to it; `*log_from` is where its own lines begin in the log. False when it could not be
// started (a box has said so).
bool start_runner(const std::string& runner, const std::vector<std::string>& argv, const std::string& data_folder,
                  bool logging, off_t* log_from, pid_t* pid)
{
    std::vector<SpawnRedirect> redirects;
    if (logging)
        redirects.push_back({STDERR_FILENO, STDOUT_FILENO});
    hand_lock_to_runner(data_folder, redirects);
    std::fflush(nullptr);
    // Where the runner's own lines begin in run.log.
    *log_from = logging ? ::lseek(STDERR_FILENO, 0, SEEK_CUR) : 0;
    // From here an end signal is the game's.
    ::pthread_mutex_lock(&game_lock);
    end_signals_game_begun();
    int err = platform_spawn(argv, redirects, pid);
    if (err == 0)
        game = *pid;
    ::pthread_mutex_unlock(&game_lock);
    if (err != 0) {
        std::fprintf(stderr, "[launcher] posix_spawn failed (%d, %s): %s\n", err, std::strerror(err), runner.c_str());
        tell(with_detail(kTextNotStarted, runner + ": " + std::strerror(err)), false);
        return false;
    }
    return true;
}

// How the runner ended: its exit code (negative when a signal ended it or the wait failed), the
// signal, the wait's error, and the end signal it was passed.
struct RunnerEnd {
    int code = 0;
    int signal = 0;
    int wait_error = 0;
    int passed = 0; // the end signal the launcher passed to it (0: none)
};

// The runner was ended by the signal the launcher passed to it: by that signal, or as its end at
// once before its game began ends it (SIGINT as itself, the others as SIGTERM). No failure of the
// game's: the launcher was asked to end.
bool ended_as_passed(const RunnerEnd& end)
{
    return end.passed != 0 && end.wait_error == 0 && end.code < 0 &&
           (end.signal == end.passed || end.signal == (end.passed == SIGINT ? SIGINT : SIGTERM));
}

RunnerEnd wait_for_runner(pid_t pid)
{
    // Ended but not reaped, its id is nobody else's until no end signal can be passed to it.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    ::pthread_mutex_lock(&game_lock);
    game = 0;
    const int sig = passed;
    ::pthread_mutex_unlock(&game_lock);
    RunnerEnd end;
    end.code = platform_wait_exit(pid, &end.signal);
    end.wait_error = end.code < 0 && end.signal == 0 ? (errno != 0 ? errno : ECHILD) : 0;
    if (end.wait_error != 0)
        std::fprintf(stderr, "[launcher] the runner's end could not be learned: %s\n", std::strerror(end.wait_error));
    end.passed = sig;
    return end;
}

// What the box says of a run that ended as `end`: its last lines in the log from `log_from` on,
// the launcher's own line after them (whether the log still takes one), where the log is now and
// the data folder's free space.
StoppedRun stopped_run_after(const RunnerEnd& end, off_t log_from, const std::string& log_path,
                             const std::string& data_folder)
{
    const int code = end.code;
    const int signal = end.signal;
    const int wait_error = end.wait_error;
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
        if (launcher_without_closing_slash(resolved) != launcher_without_closing_slash(data_folder))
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
    run.log_path = launcher_log_place(log_path, &run.log_deleted);
    run.log_was = log_path;
    struct statvfs fs {};
    const int held = data_folder_lock.fd;
    if ((held >= 0 ? ::fstatvfs(held, &fs) : ::statvfs(data_folder.c_str(), &fs)) == 0) {
        run.free_known = true;
        run.free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    }
    return run;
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

bool launcher_create_folder(const std::string& path, std::string* failed)
{
    // Level by level; the first folder that cannot be made stops it, with its own error.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const std::string folder = path.substr(0, i);
        if (::mkdir(folder.c_str(), 0777) == 0)
            continue;
        const int error = errno;
        // What stands there is kept where it leads to a folder; a file is met at the next level.
        if (is_folder(folder) || (error == EEXIST && i < path.size()))
            continue;
        if (failed)
            *failed = folder;
        errno = error == EEXIST ? ENOTDIR : error;
        return false;
    }
    return true;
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


int launcher_main(int argc, char** argv)
{
    if (int rc = say_write_seam(); rc >= 0)
        return rc;
    // A parent that ignores SIGCHLD would leave no exit status to wait for (every run would look
    // lost), nor to the runner, which inherits the setting.
    ::signal(SIGCHLD, SIG_DFL);
    // SIGTERM, SIGINT, SIGHUP, SIGQUIT: at once before the game (the ROM dialog and a box with the
    // launcher), passed to the game once it is started.
    launcher_forks_follow_the_launcher();
    end_signals_watch(pass_end_signal, nullptr, END_SIGNAL_PATIENCE_MS, nullptr, end_with_launcher);
    if (int rc = launcher_check_arguments(argc, argv); rc >= 0)
        return rc;
    const std::string exe_folder = platform_executable_dir();
    if (exe_folder.empty())
        return 1;
    if (exe_folder.size() > kLauncherPathMax) {
        launcher_message(kTextGameFolderTooLong, false);
        return 1;
    }
    const std::optional<std::string> made = make_data_folder();
    if (!made)
        return 1;
    const std::string data_folder = *made;

    if (!lock_data_folder(data_folder))
        return 1;
    remove_stale_files(data_folder);
    run_log = started_without_console() ? launcher_start_run_log(data_folder) : std::string();

    if (int rc = settle_translated_image(exe_folder, data_folder); rc >= 0)
        return rc;
    copy_settings(exe_folder, data_folder);
    set_runner_environment(exe_folder, data_folder);
    if (::chdir(data_folder.c_str()) != 0) {
        std::fprintf(stderr, "[launcher] cannot enter the data folder %s: %s\n", data_folder.c_str(),
                     std::strerror(errno));
        return 1;
    }

    const std::string runner = launcher_path_join(exe_folder, kRunnerName);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    auto runner_argv = launcher_runner_argv(runner, args, launcher_path_join(data_folder, "kv-tr.md"));
    if (!runner_argv) {
        tell(kTextCommandLineTooLong, false);
        return 1;
    }

    const std::string log_path = run_log;
    const bool logging = !log_path.empty();
    off_t log_from = 0;
    pid_t pid = -1;
    if (!start_runner(runner, *runner_argv, data_folder, logging, &log_from, &pid))
        return 1;
    const RunnerEnd end = wait_for_runner(pid);
    // The game ended by the signal passed to it: the launcher ends as that signal asks, no box.
    if (ended_as_passed(end))
        end_by_signal_now(end.passed == SIGINT ? SIGINT : SIGTERM);
    // Without a console the runner's reasons are only in run.log: a failed run says so in a box.
    // A new start may rotate run.log while the box is open.
    if (end.code != 0 && logging && launcher_boxes_shown())
        tell(launcher_stopped_text(stopped_run_after(end, log_from, log_path, data_folder)), false);
    return end.code < 0 ? 1 : end.code;
}
