#pragma once
// Opening files that come from outside (the user folder, the command line) safely.
#include <cstdio>
#include <string>

// Opens `path` for reading bytes without ever blocking on it (a FIFO or a device in its place
// does not hang the caller) and only when it is a regular file. Null on failure, with `why`
// set to the reason: the system's text, "is a directory" or "is not a regular file".
std::FILE* open_regular_file(const std::string& path, std::string* why = nullptr);

// Reads the whole of `path`, opened as open_regular_file opens it, into `text`. False when it
// could not be opened (with `why` as there); `text` is then empty.
bool read_regular_file(const std::string& path, std::string& text, std::string* why = nullptr);

// The same for a file that holds a secret: only a regular file of this user that no other user
// may read or write, never through a symbolic link at `path`. Further reasons: "is a symbolic
// link", "is not owned by this user", "is open to other users (mode 0644)" with its mode.
std::FILE* open_private_file(const std::string& path, std::string* why = nullptr);

// True when `path`, with every symbolic link resolved, lies inside `folder` (also resolved). A
// path whose last components do not exist yet is judged by its nearest existing ancestor, so
// a file about to be created is accepted only when the folder it goes to is inside; a dangling
// symbolic link is refused.
bool path_resolves_inside(const std::string& path, const std::string& folder);
