#pragma once
// kv-port.ini: the player's port choices kept between launches (at most 8 key/value entries).
#include <cstddef>
#include <string>

constexpr size_t PORT_CHOICES_MAX = 8;
constexpr size_t PORT_CHOICE_KEY_MAX = 23;
constexpr size_t PORT_CHOICE_VALUE_MAX = 15;
constexpr size_t PORT_PATH_MAX = 1023;
// A line is read 127 characters at a time; longer lines are read as several.
constexpr size_t PORT_LINE_MAX = 127;
// Largest kv-port.ini read: 256 lines of the longest (with CR LF), room for the header and the 8
// choices with comment and unreadable lines between them. A larger file is refused whole.
constexpr size_t PORT_FILE_MAX = 256 * (PORT_LINE_MAX + 2);

// "<GENESIS_USER_DIR>/<name>" when the variable is set and not empty, else `name`; "" when the
// path would be longer than PORT_PATH_MAX characters.
std::string port_user_path(const char* name);

// Reads kv-port.ini the first time it is called; later calls return at once. A file larger than
// PORT_FILE_MAX bytes is named with the limit and gives no choices.
void port_ini_load();
// The value of the first entry whose key equals `key`, or null. Loads first.
const char* port_ini_get(const char* key);
// Replaces the entry's value (its first word, cut to 15 characters) or appends an entry when there is
// room (a full table is reported), then rewrites the file. A key that is not 1-23 characters of a-z
// and '_' is refused. On reading the file a repeated key replaces the earlier entry.
void port_ini_set(const char* key, const char* value);

// Removes the temporaries that writes of kv-port.ini killed before their rename left behind (of
// processes that no longer run). The runner calls it at start.
void port_ini_remove_stale();

// Forgets the entries and the loaded flag (tests).
void port_ini_reset();
