#pragma once
// Opening files that come from outside (the user folder, the command line, beside the program)
// to read them. Which to use when:
//  - a file read by its path: open_regular_file (a stream), read_regular_file (the whole of it) or
//    open_regular_fd (a descriptor and its stat); open_private_file for a file that holds a secret;
//  - writing, folders and changes of names: the held_* calls (platform/held_folder.h), and the
//    seam_* ones (platform/write_seam.h) for a write a test may fail.
// All of them reach a path in the held folder through the folder they hold. A caller decides by
// the OpenFailure these return, never by errno.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

// What kept a file from being opened, for callers that decide by it (`why` only words it).
struct OpenFailure {
    enum Kind {
        none,
        os_error,    // the system's error `error` (ENOENT: nothing there; ENOTDIR: a path through a non-folder)
        directory,   // "is a directory"
        not_regular, // "is not a regular file"
        not_private, // open_private_file: a link, another user's file or one open to others
        too_large,   // read_regular_file: "is larger than N bytes", the caller's limit
    } kind = none;
    int error = 0; // os_error: the error number

    // Nothing at the path.
    bool missing() const;
    // Something there that is not a file: a folder, a FIFO, a device or a socket.
    bool not_a_file() const { return kind == directory || kind == not_regular; }
};

// How a symbolic link at the path's last name is taken.
enum class FinalLink {
    followed,
    refused, // os_error ELOOP
};

// Opens `path` for reading bytes without ever blocking on it (a FIFO or a device in its place
// does not hang the caller) and only when it is a regular file: a close-on-exec descriptor, with
// the file's stat in `st`. -1 on failure, with `why` set to the reason (the system's text, "is a
// directory" or "is not a regular file") and `failure` to its kind.
int open_regular_fd(const std::string& path, std::string* why = nullptr, OpenFailure* failure = nullptr,
                    struct stat* st = nullptr, FinalLink link = FinalLink::followed);

// The same as a stream.
std::FILE* open_regular_file(const std::string& path, std::string* why = nullptr, OpenFailure* failure = nullptr);

// Reads the whole of `path`, opened as open_regular_file opens it, into `text`. False when it
// could not be opened (with `why` and `failure` as there) or holds more than `limit` bytes (never
// read past them; "is larger than N bytes", too_large); `text` is then empty.
bool read_regular_file(const std::string& path, std::string& text, std::string* why = nullptr,
                       OpenFailure* failure = nullptr, size_t limit = SIZE_MAX);

// The same for a file that holds a secret: only a regular file of this user that no other user
// may read or write, never through a symbolic link at `path`. Further reasons: "is a symbolic
// link", "is not owned by this user", "is open to other users (mode 0644)" with its mode.
std::FILE* open_private_file(const std::string& path, std::string* why = nullptr, OpenFailure* failure = nullptr);

// True when `path`, with every symbolic link resolved, lies inside `folder` (also resolved). A
// path whose last components do not exist yet is judged by its nearest existing ancestor, so
// a file about to be created is accepted only when the folder it goes to is inside; a dangling
// symbolic link is refused.
bool path_resolves_inside(const std::string& path, const std::string& folder);
