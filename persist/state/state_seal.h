#pragma once
// The seal of a save state's native block: a keyed MAC with this installation's key, a file of
// 32 random bytes in the user folder, made (mode 0600) on the first save. Only a file this
// installation wrote can carry a seal that checks, so only such a file resumes a native stack.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t STATE_SEAL_BYTES = 32;
constexpr size_t STATE_SEAL_KEY_BYTES = 32;
constexpr const char* STATE_SEAL_KEY_NAME = "save_state.key";

// The key file's path in the current user folder.
std::string state_seal_key_path();
// The seal of `size` bytes; makes the key when there is none (without replacing one that another
// process made meanwhile). False with a message when the key cannot be read or made, or is not a
// private regular file of this user.
bool state_seal_make(const uint8_t* data, size_t size, uint8_t seal[STATE_SEAL_BYTES], std::string* message);
// True when `seal` is the seal of the bytes under this installation's key (never makes a key).
// A key file that is there but refused sets `refusal` to why.
bool state_seal_check(const uint8_t* data, size_t size, const uint8_t seal[STATE_SEAL_BYTES],
                      std::string* refusal = nullptr);
// Forgets the key read into memory (tests that change the user folder).
void state_seal_forget();
