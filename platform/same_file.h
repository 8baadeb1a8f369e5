#pragma once
// Whether two names or descriptors lead to one file: the same device and inode. Paths are
// followed through symbolic links (stat), as a program reaching the file by its path would.
#include <string>
#include <sys/stat.h>

// `a` and `b` describe one file.
bool same_file(const struct stat& a, const struct stat& b);
// `got` is a folder and is the file `want` describes.
bool same_file_folder(const struct stat& got, const struct stat& want);
// `path` leads to the file `st` describes (false when it leads nowhere).
bool same_file_path(const struct stat& st, const std::string& path);
// `path` leads to the file descriptor `fd` has open (false when either leads nowhere).
bool same_file_fd_path(int fd, const std::string& path);
