#include "persist/state/state_seal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sodium.h>

#include "persist/state/user_folder.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "platform/write_seam.h"

static_assert(crypto_auth_BYTES == STATE_SEAL_BYTES && crypto_auth_KEYBYTES == STATE_SEAL_KEY_BYTES,
              "the seal and its key are 32 bytes");

namespace {

struct Key {
    std::string path; // the file it was read from; empty when none is held
    uint8_t bytes[STATE_SEAL_KEY_BYTES] = {};
} held;

// How reading the key went: `refused` is a file that is no private regular file of this user (or
// cannot be opened), `unreadable` one whose reading failed.
enum class Read { ok, missing, refused, unreadable, wrong_size };

// Only a private regular file of this user is taken: a key that others can read or replace
// would let them seal files that resume here.
Read read_key(const std::string& path, uint8_t out[STATE_SEAL_KEY_BYTES], std::string* why)
{
    OpenFailure failure;
    std::FILE* f = open_private_file(path, why, &failure);
    if (!f) {
        if (failure.missing())
            return Read::missing;
        // The system's reason alone is no clause of "the installation key ... <why>".
        if (why && failure.kind == OpenFailure::os_error)
            *why = "cannot be read (" + *why + ")";
        return Read::refused;
    }
    uint8_t buf[STATE_SEAL_KEY_BYTES + 1];
    int error = 0;
    const size_t n = seam_fread(buf, sizeof buf, f, &error);
    std::fclose(f);
    if (error != 0) {
        // Not a key of the wrong length: it is there, and removing it would lose every seal.
        if (why)
            *why = std::string("cannot be read (") + std::strerror(error) + ")";
        return Read::unreadable;
    }
    if (n != STATE_SEAL_KEY_BYTES) {
        if (why)
            *why = "is not 32 bytes long";
        return Read::wrong_size;
    }
    std::memcpy(out, buf, STATE_SEAL_KEY_BYTES);
    return Read::ok;
}

// The key of the current user folder, read once; with `create` a missing one is made.
const uint8_t* key(bool create, std::string* message)
{
    const std::string path = state_seal_key_path();
    if (held.path == path)
        return held.bytes;
    if (sodium_init() < 0) {
        if (message)
            *message = "the cryptography library could not start";
        return nullptr;
    }
    std::string why;
    uint8_t bytes[STATE_SEAL_KEY_BYTES];
    Read r = read_key(path, bytes, &why);
    if (r == Read::missing) {
        if (!create)
            return nullptr;
        crypto_auth_keygen(bytes);
        // Another process may make the key at the same moment: the first one made is kept and
        // every other process reads and uses it.
        errno = 0;
        const FileReplaceResult made = file_create_new_result(path, bytes, sizeof bytes, 0600);
        if (made != FileReplaceResult::failed) {
            const int error = errno;
            std::fprintf(stderr, "[SAVE] made the installation key %s%s\n", held_folder_shown(path).c_str(),
                         made == FileReplaceResult::unsynced ? file_replace_unsynced_text(error).c_str() : "");
            r = Read::ok;
        } else if (errno == EEXIST) {
            r = read_key(path, bytes, &why);
        } else {
            const int error = errno;
            if (message)
                *message = "the installation key " + held_folder_shown(path) + " could not be written: " +
                           std::strerror(error);
            sodium_memzero(bytes, sizeof bytes);
            return nullptr;
        }
    }
    if (r != Read::ok) {
        if (message) {
            const std::string shown = held_folder_shown(path);
            if (r == Read::unreadable)
                *message = "the installation key " + shown + " " + why;
            else if (r == Read::wrong_size)
                *message = "the installation key " + shown + " " + why + " (remove it to make a new one; older save "
                           "states then no longer resume)";
            else
                *message = "the installation key " + shown + " " + why + "; only a private file of this user is "
                           "used (make it one, or remove it to make a new key; older save states then no longer "
                           "resume)";
        }
        sodium_memzero(bytes, sizeof bytes);
        return nullptr;
    }
    held.path = path;
    std::memcpy(held.bytes, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return held.bytes;
}

} // namespace

std::string state_seal_key_path() { return persist_user_prefix() + STATE_SEAL_KEY_NAME; }

bool state_seal_make(const uint8_t* data, size_t size, uint8_t seal[STATE_SEAL_BYTES], std::string* message)
{
    const uint8_t* k = key(true, message);
    if (!k)
        return false;
    crypto_auth(seal, data, size, k);
    return true;
}

bool state_seal_check(const uint8_t* data, size_t size, const uint8_t seal[STATE_SEAL_BYTES], std::string* refusal)
{
    const uint8_t* k = key(false, refusal);
    return k && crypto_auth_verify(seal, data, size, k) == 0;
}

void state_seal_forget()
{
    sodium_memzero(held.bytes, sizeof held.bytes);
    held.path.clear();
}
