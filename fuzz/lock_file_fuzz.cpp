// korvrun.lock: the holder's process id, read by a process that finds the user folder taken.
// Input: the file's text.
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_kit.h"
#include "platform/user_folder_lock.h"

namespace {

std::string folder() { return fuzz_scratch() + "user/"; }

// Held for the whole run, so that every input is read as a second taker reads it.
FolderLock held;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    std::filesystem::create_directories(folder());
    held = folder_lock_take(folder());
    if (held.state != FolderLockState::held)
        __builtin_trap();
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    // What holders write: this process's file, and the text for the smallest and largest ids.
    folder_lock_name_holder(held, folder());
    int n = 0;
    fuzz_seed(seeds, n++, fuzz_read(folder() + FOLDER_LOCK_FILE));
    fuzz_seed(seeds, n++, folder_lock_holder_text(1));
    fuzz_seed(seeds, n++, folder_lock_holder_text(INT_MAX));
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = folder() + FOLDER_LOCK_FILE;
    fuzz_write(path, data, size);
    const char* text = reinterpret_cast<const char*>(data);
    const pid_t parsed = folder_lock_parse_holder(text, size);
    if (parsed < 0 || (size > FOLDER_LOCK_TEXT_MAX && parsed != 0))
        __builtin_trap();
    if (parsed > 0) {
        // Only the digits of that id (leading zeros allowed) and at most a line end.
        std::string digits(text, size);
        if (digits.back() == '\n')
            digits.pop_back();
        digits.erase(0, digits.find_first_not_of('0'));
        if (digits != std::to_string(parsed))
            __builtin_trap();
    }
    if (folder_lock_read_holder(folder()) != parsed)
        __builtin_trap();
    // A taker kept out reads it and changes nothing.
    const FolderLock other = folder_lock_take(folder());
    if (other.state != FolderLockState::in_use || other.fd != -1 || other.holder < 0 ||
        (other.holder != 0 && other.holder != parsed))
        __builtin_trap();
    if (fuzz_read(path) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
    return 0;
}
