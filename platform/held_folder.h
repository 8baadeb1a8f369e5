#pragma once
// The user folder this process holds (the folder its lock is on), reached through the lock's
// descriptor rather than by its path: whatever is done to the path while the program runs (the
// folder moved away and a new one made in its place, the folder deleted, a symbolic link
// re-pointed), every file this process makes, replaces, removes, syncs or reads there goes to
// and comes from the folder it holds, never one that another process may hold.
//
// The calls below take paths as the rest of the program builds them. A path under the bound
// folder's path is reached through the held descriptor (the *at system calls); any other path,
// and every path while nothing is bound, is used as it is. Every descriptor they open is
// close-on-exec.
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

// Binds `folder` (the path as given; trailing '/' allowed) to `fd`, an open descriptor of that
// folder that stays open while bound. Called once the lock is held, before any worker starts.
void held_folder_bind(const std::string& folder, int fd);
// Forgets the binding (the descriptor is not closed); paths are then used as they are.
void held_folder_unbind();

// How `path` is reached: `dir` is the held descriptor and `name` the path relative to the folder
// ("." for the folder itself) when `path` lies under the bound folder's path; otherwise `dir` is
// AT_FDCWD and `name` is `path`. A path that goes through ".." below the folder is used as it is.
struct HeldName {
    int dir;
    std::string name;
    bool held; // reached through the held descriptor
};
HeldName held_folder_name(const std::string& path);

// What has become of the held folder's path.
enum class HeldFolderState {
    same,    // the path leads to the held folder (or nothing is bound)
    moved,   // the path leads elsewhere or nowhere; the held folder still exists
    deleted, // the held folder was deleted: nothing can be kept in it
};
// One stat of the path against the held descriptor (device and inode). Any thread.
HeldFolderState held_folder_check();
// The held folder's current path without a trailing '/' (from /proc/self/fd, and only when that
// path leads to the held folder), "" when it was deleted, no path leads to it (its mount was
// detached or covered by another), it cannot be known or nothing is bound.
std::string held_folder_location();
// How the held folder is named where no path leads to it.
constexpr char HELD_FOLDER_UNSHOWN[] = "the folder this game started with, which no path shows now";
// The held folder is still there but neither its bound path nor any known one leads to it.
bool held_folder_pathless();
// `path` as it is now reached: under the held folder's current path once the bound path no
// longer leads to it; otherwise (or outside the folder) `path` itself. Where no path leads to the
// held folder, no path is named: the folder itself is HELD_FOLDER_UNSHOWN and a file in it
// "native_save_1.bin in " HELD_FOLDER_UNSHOWN.
std::string held_folder_shown(const std::string& path);
// The bound folder's path as given ("" when nothing is bound).
const std::string& held_folder_path();

// The system calls, through the held descriptor where `path` lies in the held folder: for
// writing, folders and names. A file is read by its path through open_regular_file and its kin
// (platform/file_open.h), which are built on held_open.
int held_open(const std::string& path, int flags, unsigned mode = 0);
// fopen's modes ("r", "w", "a", with "b" and "+"); the file is created with mode 0666 as umask
// leaves it. Null with errno on failure.
std::FILE* held_fopen(const std::string& path, const char* mode);
int held_rename(const std::string& from, const std::string& to);
// The rename that never replaces (RENAME_NOREPLACE).
int held_rename_noreplace(const std::string& from, const std::string& to);
int held_link(const std::string& from, const std::string& to);
int held_unlink(const std::string& path);
int held_mkdir(const std::string& path, unsigned mode);
int held_lstat(const std::string& path, struct stat* st);
int held_stat(const std::string& path, struct stat* st);
DIR* held_opendir(const std::string& path);
// Fsyncs the folder at `folder`. False with errno.
bool held_fsync_folder(const std::string& folder);
