#include "platform/file_replace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/end_write.h"
#include "platform/held_folder.h"
#include "platform/utf8.h"
#include "platform/write_seam.h"

namespace {

// From the run's end on, a replacement only notes its folder: the end sweeps once, at its last step.
std::atomic<bool> sweeps_put_off{false};

// One byte per thread; its address tells the threads' temporary names apart.
thread_local char t_name_token;

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool fsync_folder(const std::string& folder)
{
    if (write_seam_fails(WriteStep::folder_sync))
        return false;
    return held_fsync_folder(folder);
}

bool all_digits(const char* p, const char* end, size_t max)
{
    if (p == end || static_cast<size_t>(end - p) > max)
        return false;
    for (; p < end; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

bool all_hex(const char* p, const char* end)
{
    if (p == end || end - p > 16)
        return false;
    for (; p < end; ++p)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')))
            return false;
    return true;
}

// A temporary name of ours ("<base>.tmp-<pid>-0x<hex>-<attempt>"): the base in `base`, the
// process id in `owner`. Read from the end: the three fields hold no '-', so the split is the only
// one there is.
bool split_temp_name(std::string_view name, std::string_view* base, pid_t* owner)
{
    const char* at = name.data();
    const size_t attempt = name.rfind('-');
    if (attempt == std::string_view::npos || !all_digits(at + attempt + 1, at + name.size(), 2) || attempt == 0)
        return false;
    const size_t hex = name.rfind('-', attempt - 1);
    if (hex == std::string_view::npos || name.compare(hex + 1, 2, "0x") != 0 || !all_hex(at + hex + 3, at + attempt) ||
        hex == 0)
        return false;
    const size_t pid = name.rfind('-', hex - 1);
    if (pid == std::string_view::npos || !all_digits(at + pid + 1, at + hex, 9) || pid < 4 ||
        name.compare(pid - 4, 4, ".tmp") != 0)
        return false;
    *base = name.substr(0, pid - 4);
    pid_t n = 0;
    for (const char* p = at + pid + 1; p < at + hex; ++p)
        n = n * 10 + (*p - '0');
    *owner = n;
    return true;
}

std::atomic<unsigned long> stale_listings{0};
// While a StaleSweepBatch lives on this thread: the paths and folder trees noted so far.
thread_local std::vector<std::string>* t_noted = nullptr;
thread_local std::vector<StaleSweepBatch::Tree>* t_trees = nullptr;

bool writer_gone(pid_t owner, pid_t self)
{
    return owner > 0 && owner != self && ::kill(owner, 0) != 0 && errno == ESRCH;
}

// The entry `name` of the listing `d`, a temporary of `owner`, goes when that writer no longer
// runs and it is a regular file (never a link or a folder).
void remove_if_dead(DIR* d, const char* name, pid_t owner, pid_t self)
{
    struct stat st {};
    if (writer_gone(owner, self) && ::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(::dirfd(d), name, 0);
}

// Per folder (the path up to its last '/', "" for a bare name) the names swept there.
using NamedFolders = std::map<std::string, std::vector<std::string>>;

// A path's folder as NamedFolders names it.
std::string lead_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Lists the tree's folders breadth first, each subfolder opened from its parent's descriptor
// without following a link; a dead writer's temporary of any name goes. The folders listed are
// noted in `listed`, where every name noted for them is covered.
void remove_stale_tree_now(const StaleSweepBatch::Tree& tree, pid_t self, std::vector<std::string>& listed)
{
    struct Folder {
        int fd;
        std::string lead;
        unsigned depth;
    };
    if (tree.folders == 0)
        return;
    const int root = held_open(tree.folder, O_RDONLY | O_DIRECTORY);
    struct stat root_st {};
    if (root < 0)
        return;
    if (::fstat(root, &root_st) != 0) {
        ::close(root);
        return;
    }
    std::vector<Folder> found{{root, tree.folder, 0}};
    for (size_t next = 0; next < found.size(); ++next) {
        const Folder f = found[next];
        DIR* d = std::find(listed.begin(), listed.end(), f.lead) == listed.end() ? ::fdopendir(f.fd) : nullptr;
        if (!d) {
            ::close(f.fd);
            continue;
        }
        stale_listings.fetch_add(1, std::memory_order_relaxed);
        listed.push_back(f.lead);
        while (const dirent* e = ::readdir(d)) {
            std::string_view base;
            pid_t owner = 0;
            if (split_temp_name(e->d_name, &base, &owner)) {
                remove_if_dead(d, e->d_name, owner, self);
                continue;
            }
            const bool folder = e->d_type == DT_DIR || e->d_type == DT_UNKNOWN;
            if (!folder || f.depth >= tree.depth || found.size() >= tree.folders || std::strcmp(e->d_name, ".") == 0 ||
                std::strcmp(e->d_name, "..") == 0)
                continue;
            const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            struct stat st {};
            if (::fstat(sub, &st) != 0 || st.st_dev != root_st.st_dev) {
                ::close(sub);
                continue;
            }
            found.push_back({sub, f.lead + e->d_name + "/", f.depth + 1});
        }
        ::closedir(d);
    }
}

// Files of live processes, of this process and every other name are left alone. The whole sweep
// is one write: its listings are the end's own work, however slow the disk.
void remove_stale_now(const std::vector<std::string>& paths, const std::vector<StaleSweepBatch::Tree>& trees)
{
    const EndWrite writing;
    const pid_t self = ::getpid();
    std::vector<std::string> listed;
    for (const StaleSweepBatch::Tree& tree : trees)
        remove_stale_tree_now(tree, self, listed);
    NamedFolders folders;
    for (const std::string& path : paths) {
        const std::string lead = lead_of(path);
        if (lead.size() < path.size() && std::find(listed.begin(), listed.end(), lead) == listed.end())
            folders[lead].push_back(path.substr(lead.size()));
    }
    const auto less = [](std::string_view a, std::string_view b) { return a < b; };
    for (auto& [lead, names] : folders) {
        std::sort(names.begin(), names.end());
        DIR* d = held_opendir(folder_of(lead + names.front()));
        if (!d)
            continue;
        stale_listings.fetch_add(1, std::memory_order_relaxed);
        while (const dirent* e = ::readdir(d)) {
            std::string_view base;
            pid_t owner = 0;
            if (split_temp_name(e->d_name, &base, &owner) && std::binary_search(names.begin(), names.end(), base, less))
                remove_if_dead(d, e->d_name, owner, self);
        }
        ::closedir(d);
    }
}

// The paths replaced in each folder (by its lead, as in NamedFolders) whose sweep is still to
// come, and when the folder was last listed after a replacement. Never destroyed: a writer thread
// may replace a file while the process's exit handlers run.
struct AfterReplace {
    std::vector<std::string> paths;
    bool listed = false;
    std::chrono::steady_clock::time_point listed_at;
};
struct AfterReplaces {
    std::mutex lock;
    std::map<std::string, AfterReplace> folders;
};
AfterReplaces& after_replaces = *new AfterReplaces;
std::atomic<unsigned> sweep_quiet_ms{FILE_REPLACE_SWEEP_QUIET_MS};

// Takes the folder's noted paths into `due`; the folder counts as listed from `now` (a replacement
// meanwhile only notes). With the lock held.
void take_noted(AfterReplace& folder, std::vector<std::string>& due, std::chrono::steady_clock::time_point now)
{
    due.insert(due.end(), folder.paths.begin(), folder.paths.end());
    folder.paths.clear();
    folder.listed = true;
    folder.listed_at = now;
}

// Sweeps what was taken, each folder listed once; the quiet time counts from the listing's end
// (on a slow disk it may take long).
void sweep_taken(const std::vector<std::string>& due)
{
    if (due.empty())
        return;
    remove_stale_now(due, {});
    const std::lock_guard<std::mutex> hold(after_replaces.lock);
    const auto now = std::chrono::steady_clock::now();
    for (const std::string& path : due)
        after_replaces.folders[lead_of(path)].listed_at = now;
}

// After a replacement of `path`: its folder is swept now, with every path noted there, unless it
// was listed after another replacement within the quiet time or the run's end is under way (the
// end sweeps once, at its last step); then `path` is only noted.
void sweep_after_replace(const std::string& path)
{
    if (t_noted) {
        t_noted->push_back(path);
        return;
    }
    std::vector<std::string> due;
    {
        const std::lock_guard<std::mutex> hold(after_replaces.lock);
        AfterReplace& folder = after_replaces.folders[lead_of(path)];
        if (std::find(folder.paths.begin(), folder.paths.end(), path) == folder.paths.end())
            folder.paths.push_back(path);
        const auto now = std::chrono::steady_clock::now();
        if (sweeps_put_off.load() ||
            (folder.listed && now - folder.listed_at < std::chrono::milliseconds(sweep_quiet_ms.load())))
            return;
        take_noted(folder, due, now);
    }
    sweep_taken(due);
}

} // namespace

void file_replace_put_off_sweeps() { sweeps_put_off = true; }

void file_replace_sweep_now()
{
    std::vector<std::string> due;
    {
        const std::lock_guard<std::mutex> hold(after_replaces.lock);
        const auto now = std::chrono::steady_clock::now();
        for (auto& [lead, folder] : after_replaces.folders)
            if (!folder.paths.empty())
                take_noted(folder, due, now);
    }
    sweep_taken(due);
}

void file_replace_sweep_quiet_set_ms(unsigned ms) { sweep_quiet_ms = ms; }

void file_replace_remove_stale(const std::string& path)
{
    if (t_noted)
        t_noted->push_back(path);
    else
        remove_stale_now({path}, {});
}

void file_replace_remove_stale_tree(const std::string& folder, unsigned depth, unsigned folders)
{
    StaleSweepBatch::Tree tree{folder.empty() ? std::string("./") : folder, depth, folders};
    if (tree.folder.back() != '/')
        tree.folder += '/';
    if (t_trees)
        t_trees->push_back(std::move(tree));
    else
        remove_stale_now({}, {tree});
}

StaleSweepBatch::StaleSweepBatch() : outer_(t_noted == nullptr)
{
    if (outer_) {
        t_noted = &noted_;
        t_trees = &trees_;
    }
}

StaleSweepBatch::~StaleSweepBatch() { finish(); }

void StaleSweepBatch::finish()
{
    if (!outer_)
        return;
    outer_ = false;
    t_noted = nullptr;
    t_trees = nullptr;
    remove_stale_now(noted_, trees_);
    noted_.clear();
    trees_.clear();
}

unsigned long file_replace_stale_listings() { return stale_listings.load(std::memory_order_relaxed); }

bool utf8_valid(const char* text, size_t size)
{
    const std::string_view view(text, size);
    for (size_t i = 0; i < size;) {
        const Utf8Read r = utf8_read(view, i);
        if (!r.valid)
            return false;
        i += r.length;
    }
    return true;
}

std::string file_replace_temp_name(const std::string& path, unsigned attempt)
{
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp-%lu-%p-%u", static_cast<unsigned long>(::getpid()),
                  static_cast<const void*>(&t_name_token), attempt);
    return path + suffix;
}

bool file_replace_atomic(const std::string& path, const void* data, size_t size)
{
    return file_replace_atomic_mode(path, data, size, 0666);
}

namespace {

// Writes the bytes to a fresh temporary file beside `path` and fsyncs it; its name in `temp`.
// `sync`: the bytes are flushed to disk before the file is closed.
bool write_temporary(const std::string& path, const void* data, size_t size, unsigned mode, std::string& temp,
                     bool sync = true)
{
    if (path.empty() || path.back() == '/' || (size > 0 && data == nullptr)) {
        errno = EINVAL;
        return false;
    }
    if (!utf8_valid(path.data(), path.size())) {
        errno = EILSEQ;
        return false;
    }
    int fd = -1;
    for (unsigned attempt = 0; attempt < FILE_REPLACE_ATTEMPTS && fd < 0; ++attempt) {
        temp = file_replace_temp_name(path, attempt);
        fd = seam_create(temp, mode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = seam_write(fd, data, size) && (!sync || seam_fsync(fd));
    // A close reports late only on bytes written.
    if (!seam_close(fd, ok && size > 0))
        ok = false;
    if (!ok) {
        const int saved = errno;
        held_unlink(temp);
        errno = saved;
    }
    return ok;
}

// Gives `from` the name `to` when that is free; `from` is gone afterwards either way.
bool rename_no_replace(const std::string& from, const std::string& to)
{
    if (!write_seam_fails(WriteStep::rename) && held_rename_noreplace(from, to) == 0)
        return true;
    const bool linked = (errno == EINVAL || errno == ENOSYS) && held_link(from, to) == 0;
    const int saved = errno;
    held_unlink(from);
    errno = saved;
    return linked;
}

} // namespace

bool file_replace_atomic_mode(const std::string& path, const void* data, size_t size, unsigned mode)
{
    return file_replace_atomic_result(path, data, size, mode) == FileReplaceResult::written;
}

FileReplaceResult file_replace_atomic_result(const std::string& path, const void* data, size_t size, unsigned mode)
{
    std::string temp;
    if (!write_temporary(path, data, size, mode, temp))
        return FileReplaceResult::failed;
    if (write_seam_fails(WriteStep::rename) || held_rename(temp, path) != 0) {
        const int saved = errno;
        held_unlink(temp);
        errno = saved;
        return FileReplaceResult::failed;
    }
    sweep_after_replace(path);
    return fsync_folder(folder_of(path)) ? FileReplaceResult::written : FileReplaceResult::unsynced;
}

bool file_replace_sync_folder(const std::string& path)
{
    return fsync_folder(folder_of(path));
}

std::string file_replace_unsynced_text(int error)
{
    return std::string(", but its folder could not be synced (") + std::strerror(error != 0 ? error : EIO) +
           "): the change may not survive a power loss; the folder is synced again at the next write";
}

bool file_replace_unflushed(const std::string& path, const void* data, size_t size, unsigned mode)
{
    std::string temp;
    if (!write_temporary(path, data, size, mode, temp, false))
        return false;
    if (write_seam_fails(WriteStep::rename) || held_rename(temp, path) != 0) {
        const int saved = errno;
        held_unlink(temp);
        errno = saved;
        return false;
    }
    sweep_after_replace(path);
    return true;
}

bool file_replace_in_place(const std::string& path, const void* data, size_t size, const char* tag)
{
    errno = 0;
    const FileReplaceResult result = file_replace_atomic_result(path, data, size);
    if (result == FileReplaceResult::unsynced)
        std::fprintf(stderr, "%s %s is written%s\n", tag, path.c_str(), file_replace_unsynced_text(errno).c_str());
    return result != FileReplaceResult::failed;
}

bool file_create_new_mode(const std::string& path, const void* data, size_t size, unsigned mode)
{
    return file_create_new_result(path, data, size, mode) == FileReplaceResult::written;
}

FileReplaceResult file_create_new_result(const std::string& path, const void* data, size_t size, unsigned mode)
{
    std::string temp;
    if (!write_temporary(path, data, size, mode, temp) || !rename_no_replace(temp, path))
        return FileReplaceResult::failed;
    sweep_after_replace(path);
    return fsync_folder(folder_of(path)) ? FileReplaceResult::written : FileReplaceResult::unsynced;
}

bool file_replace_previous_kept(const std::string& path)
{
    struct stat st {};
    return held_lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool file_replace_folder_writable(const std::string& folder)
{
    std::string probe = folder;
    if (probe.empty())
        probe = "./";
    else if (probe.back() != '/')
        probe += '/';
    probe += ".write-check";
    // What a check killed before its removal left behind.
    file_replace_remove_stale(probe);
    // Only whether a file can be made there: nothing of it needs to reach the disk (the check
    // runs before the first frame, which waits on no disk flush).
    std::string temp;
    return write_temporary(probe, nullptr, 0, 0600, temp, false) && held_unlink(temp) == 0;
}

void file_replace_inject_error(int error) { write_seam_fail_as_disk(error); }
void file_replace_inject_sync_error(int error) { write_seam_set(WriteStep::folder_sync, error); }

bool file_replace_inject_error_from_environment(std::string* said)
{
    const char* text = std::getenv("KORV_TEST_WRITE_ERROR");
    said->clear();
    if (!text || !*text)
        return true;
    if (!write_seam_set_from_text(text)) {
        *said = std::string("KORV_TEST_WRITE_ERROR=\"") + text + "\" is not taken: it takes " + write_seam_forms();
        return false;
    }
    *said = std::string("KORV_TEST_WRITE_ERROR=") + text + ": " + write_seam_described() + " (a test's fault injection)";
    return true;
}

FileReplaceResult file_move_aside(const std::string& path, const char* label, std::string* moved_to)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    if (!::gmtime_r(&now, &utc) || std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc) == 0)
        return FileReplaceResult::failed;
    for (unsigned attempt = 0; attempt < FILE_REPLACE_ATTEMPTS; ++attempt) {
        std::string aside = path + "." + label + "-" + stamp;
        if (attempt > 0) {
            aside += '-';
            aside += std::to_string(attempt);
        }
        // One rename that never replaces; where the file system lacks it, a hard link and an
        // unlink (the file is always under one of the names).
        if (write_seam_fails(WriteStep::rename) || held_rename_noreplace(path, aside) != 0) {
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS)
                return FileReplaceResult::failed;
            if (held_link(path, aside) != 0) {
                if (errno == EEXIST)
                    continue;
                return FileReplaceResult::failed;
            }
            if (held_unlink(path) != 0) {
                const int saved = errno;
                held_unlink(aside);
                errno = saved;
                return FileReplaceResult::failed;
            }
        }
        if (moved_to)
            *moved_to = aside;
        return fsync_folder(folder_of(path)) ? FileReplaceResult::written : FileReplaceResult::unsynced;
    }
    errno = EEXIST;
    return FileReplaceResult::failed;
}
