/*
 * Decides whether two files are one by comparing device and inode. The path and descriptor forms
 * fetch the stats and end in same_file; a failed stat or fstat counts as no match.
 */
#include "platform/same_file.h"

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_file_folder(const struct stat& got, const struct stat& want)
{
    return S_ISDIR(got.st_mode) && same_file(got, want);
}

bool same_file_path(const struct stat& st, const std::string& path)
{
    struct stat named {};
    return ::stat(path.c_str(), &named) == 0 && same_file(st, named);
}

bool same_file_fd_path(int fd, const std::string& path)
{
    struct stat opened {};
    return ::fstat(fd, &opened) == 0 && same_file_path(opened, path);
}
