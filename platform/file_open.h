#pragma once
// Opening files that come from outside (the user folder, the command line) safely.
#include <cstdio>
#include <string>

// What kept a file from being opened, for callers that decide by it (`why` only words it).
struct OpenFailure {
    enum Kind {
        none,
        os_error,    // the system's error `error` (ENOENT: nothing there; ENOTDIR: a path through a non-folder)
        directory,   // "is a directory"
        not_regular, // "is not a regular file"
        not_private, // open_private_file: a link, another user's file or one open to others
    } kind = none;
    int error = 0; // os_error: the error number
};

// Opens `path` for reading bytes without ever blocking on it (a FIFO or a device in its place
// does not hang the caller) and only when it is a regular file. Null on failure, with `why`
// set to the reason: the system's text, "is a directory" or "is not a regular file", and
// `failure` to its kind.
std::FILE* open_regular_file(const std::string& path, std::string* why = nullptr, OpenFailure* failure = nullptr);

// Reads the whole of `path`, opened as open_regular_file opens it, into `text`. False when it
// could not be opened (with `why` and `failure` as there); `text` is then empty.
bool read_regular_file(const std::string& path, std::string& text, std::string* why = nullptr,
                       OpenFailure* failure = nullptr);

// The same for a file that holds a secret: only a regular file of this user that no other user
// may read or write, never through a symbolic link at `path`. Further reasons: "is a symbolic
// link", "is not owned by this user", "is open to other users (mode 0644)" with its mode.
std::FILE* open_private_file(const std::string& path, std::string* why = nullptr, OpenFailure* failure = nullptr);

// True when `path`, with every symbolic link resolved, lies inside `folder` (also resolved). A
// path whose last components do not exist yet is judged by its nearest existing ancestor, so
// a file about to be created is accepted only when the folder it goes to is inside; a dangling
// symbolic link is refused.
bool path_resolves_inside(const std::string& path, const std::string& folder);
