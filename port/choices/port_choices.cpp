/*
 * Holds a small table of key/value choices in static memory and keeps an ini file in step with it.
 * The first get or set reads the file into the table, and later gets are answered from memory. A
 * set that is accepted changes the table first and then writes the whole file anew from it, so
 * comments and lines that gave no entry are gone after the next write.
 */
#include "port/choices/port_choices.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/env.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"

namespace {
constexpr const char* FILE_NAME = "kv-port.ini";
constexpr const char* HEADER = "# Korvantis port: choices kept between launches\n";

struct Entry {
    char key[PORT_CHOICE_KEY_MAX + 1];
    char value[PORT_CHOICE_VALUE_MAX + 1];
};

// Only the first `count` entries hold data, in the order their keys were first seen, which is also
// the order written. Entries are changed in place and never moved, so a pointer from find() keeps
// its slot.
struct PortChoices {
    Entry entries[PORT_CHOICES_MAX];
    size_t count = 0;
    bool loaded = false;
};
PortChoices choices;

// Allows the same letters and length as the sscanf pattern in port_ini_load(), so a key that
// passes can be read back.
bool key_ok(const char* key)
{
    size_t n = std::strlen(key);
    if (n == 0 || n > PORT_CHOICE_KEY_MAX)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!((key[i] >= 'a' && key[i] <= 'z') || key[i] == '_'))
            return false;
    return true;
}

Entry* find(const char* key)
{
    for (size_t i = 0; i < choices.count; ++i)
        if (std::strcmp(choices.entries[i].key, key) == 0)
            return &choices.entries[i];
    return nullptr;
}

void write_file()
{
    std::string path = port_user_path(FILE_NAME);
    std::string text = HEADER;
    for (size_t i = 0; i < choices.count; ++i) {
        text += choices.entries[i].key;
        text += " = ";
        text += choices.entries[i].value;
        text += '\n';
    }
    if (path.empty()) {
        std::fprintf(stderr, "[KVS] cannot write %s\n", FILE_NAME);
        return;
    }
    // Cleared so that a failure that leaves errno alone is reported as EIO, not with an older,
    // unrelated error.
    errno = 0;
    if (!file_replace_in_place(path, text.data(), text.size(), "[KVS]"))
        std::fprintf(stderr, "[KVS] cannot write %s: %s\n", path.c_str(), std::strerror(errno != 0 ? errno : EIO));
}
} // namespace

std::string port_user_path(const char* name)
{
    std::optional<std::string> dir = platform_getenv("GENESIS_USER_DIR");
    // An empty variable counts as unset; joining it would give "/kv-port.ini", a path at the root.
    std::string path = dir && !dir->empty() ? *dir + "/" + name : std::string(name);
    return path.size() > PORT_PATH_MAX ? std::string() : path;
}

void port_ini_load()
{
    if (choices.loaded)
        return;
    // Set before the read, so a missing or refused file is not tried again at each get.
    choices.loaded = true;
    std::string path = port_user_path(FILE_NAME);
    if (path.empty())
        return;
    // Never waits on a FIFO or a device in the file's place, nor reads past the limit.
    std::string text;
    std::string why;
    OpenFailure failure;
    if (!read_regular_file(path, text, &why, &failure, PORT_FILE_MAX)) {
        if (failure.not_a_file() || failure.kind == OpenFailure::too_large)
            std::fprintf(stderr, "[KVS] ignoring %s: it %s\n", path.c_str(), why.c_str());
        return;
    }
    char line[PORT_LINE_MAX + 1];
    for (size_t at = 0; at < text.size();) {
        // Up to and with the line's end, at most PORT_LINE_MAX characters.
        size_t n = std::min(PORT_LINE_MAX, text.size() - at);
        // The newline is counted in n, so `at` moves past it and a blank line still advances by
        // one.
        if (const void* end = std::memchr(text.data() + at, '\n', n))
            n = static_cast<size_t>(static_cast<const char*>(end) - (text.data() + at)) + 1;
        std::memcpy(line, text.data() + at, n);
        line[n] = '\0';
        at += n;
        if (line[0] == '#')
            continue;
        Entry e{};
        // The widths 23 and 15 must follow PORT_CHOICE_KEY_MAX and PORT_CHOICE_VALUE_MAX, as
        // Entry's buffers do. In "hd_map2 = on" the key stops before the 2, which does not match
        // '=', so one field is read and the line is dropped.
        if (std::sscanf(line, " %23[a-z_] = %15s", e.key, e.value) != 2)
            continue;
        // A repeated key replaces the earlier entry, as a later write of the same choice would.
        if (Entry* old = find(e.key))
            *old = e;
        else if (choices.count < PORT_CHOICES_MAX)
            choices.entries[choices.count++] = e;
        else
            std::fprintf(stderr, "[KVS] %s holds more than %zu choices; ignoring %s\n", path.c_str(),
                         PORT_CHOICES_MAX, e.key);
    }
}

// The result points into the table: a later set of the same key changes the text behind it.
const char* port_ini_get(const char* key)
{
    port_ini_load();
    const Entry* e = find(key);
    return e ? e->value : nullptr;
}

void port_ini_set(const char* key, const char* value)
{
    port_ini_load();
    if (!key_ok(key))
        return;
    Entry* e = find(key);
    if (!e) {
        if (choices.count >= PORT_CHOICES_MAX) {
            std::fprintf(stderr, "[KVS] cannot keep %s: all %zu choices are taken\n", key, PORT_CHOICES_MAX);
            return;
        }
        e = &choices.entries[choices.count++];
        std::snprintf(e->key, sizeof e->key, "%s", key);
    }
    // Only the first word is kept, as a reader of the file would see it.
    size_t n = 0;
    // The cast keeps bytes above 127 from comparing as negative and ending the word. A newline
    // does end it, so a value cannot add a line to the file.
    while (n < PORT_CHOICE_VALUE_MAX && value[n] && static_cast<unsigned char>(value[n]) > ' ')
        ++n;
    std::memcpy(e->value, value, n);
    e->value[n] = '\0';
    write_file();
}

void port_ini_reset() { choices = PortChoices{}; }

void port_ini_remove_stale()
{
    const std::string path = port_user_path(FILE_NAME);
    if (!path.empty())
        file_replace_remove_stale(path);
}
