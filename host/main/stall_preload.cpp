// Test tool preloaded into Korvrun (LD_PRELOAD): what the run talks to stops answering. Once the
// file KORV_TEST_STALL_ARMED names exists, the calls KORV_TEST_STALL names (a comma list of
// "sound-pause": SDL_PauseAudioDevice(device, 1); "sound-lock": SDL_LockAudioDevice, as when the
// sound device's thread never gives its lock back; "sound-close": SDL_CloseAudioDevice;
// "thread-join": pthread_join; "spawn-return": posix_spawn, once the child runs; "sound-callback":
// the game's sound callback, at its first SDL_GetPerformanceCounter, which it calls while it holds
// the sound's buffer, as a sound thread stuck inside the callback) never return, or
// with KORV_TEST_STALL_MS the first of them after the arming takes that many milliseconds longer. "[stall] <call>" goes to standard error as each
// stall begins, so a test can see where the run waits.
#include <SDL.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

bool named(const char* call)
{
    const char* list = std::getenv("KORV_TEST_STALL");
    const char* armed = std::getenv("KORV_TEST_STALL_ARMED");
    if (!list || !armed || !*armed)
        return false;
    const std::string calls = std::string(",") + list + ",";
    if (calls.find(std::string(",") + call + ",") == std::string::npos)
        return false;
    struct stat st {};
    return ::stat(armed, &st) == 0;
}

void stall(const char* call)
{
    if (!named(call))
        return;
    const char* ms = std::getenv("KORV_TEST_STALL_MS");
    static bool slowed_once = false;
    if (ms && *ms && __atomic_exchange_n(&slowed_once, true, __ATOMIC_SEQ_CST))
        return;
    const std::string line = "[stall] " + std::string(call) + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // The line is only a test's cue.
    }
    const long wait = ms && *ms ? std::strtol(ms, nullptr, 10) : -1;
    if (wait < 0)
        for (;;)
            ::pause();
    timespec left{wait / 1000, (wait % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

template <typename Fn> Fn real(const char* name) { return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name)); }

// The callback the game handed to SDL_OpenAudioDevice, which the trampoline below calls.
std::atomic<SDL_AudioCallback> game_callback{nullptr};
// The sound thread is inside the game's callback, armed: its next counter reading stalls.
thread_local bool stall_inside = false;

void callback_trampoline(void* user, Uint8* stream, int length)
{
    stall_inside = named("sound-callback");
    if (const SDL_AudioCallback call = game_callback.load())
        call(user, stream, length);
    stall_inside = false;
}

} // namespace

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed_changes)
{
    static const auto next = real<SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>(
        "SDL_OpenAudioDevice");
    if (!next)
        return 0;
    if (!desired || !desired->callback)
        return next(device, iscapture, desired, obtained, allowed_changes);
    SDL_AudioSpec wrapped = *desired;
    game_callback = desired->callback;
    wrapped.callback = callback_trampoline;
    return next(device, iscapture, &wrapped, obtained, allowed_changes);
}

extern "C" Uint64 SDL_GetPerformanceCounter(void)
{
    static const auto next = real<Uint64 (*)(void)>("SDL_GetPerformanceCounter");
    if (stall_inside) {
        stall_inside = false;
        stall("sound-callback");
    }
    return next ? next() : 0;
}

extern "C" void SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pause_on)
{
    static const auto next = real<void (*)(SDL_AudioDeviceID, int)>("SDL_PauseAudioDevice");
    if (pause_on)
        stall("sound-pause");
    if (next)
        next(device, pause_on);
}

extern "C" void SDL_LockAudioDevice(SDL_AudioDeviceID device)
{
    static const auto next = real<void (*)(SDL_AudioDeviceID)>("SDL_LockAudioDevice");
    stall("sound-lock");
    if (next)
        next(device);
}

extern "C" void SDL_CloseAudioDevice(SDL_AudioDeviceID device)
{
    static const auto next = real<void (*)(SDL_AudioDeviceID)>("SDL_CloseAudioDevice");
    stall("sound-close");
    if (next)
        next(device);
}

extern "C" int pthread_join(pthread_t thread, void** result)
{
    static const auto next = real<int (*)(pthread_t, void**)>("pthread_join");
    const int saved = errno;
    stall("thread-join");
    errno = saved;
    return next ? next(thread, result) : ENOSYS;
}

extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attr, char* const argv[], char* const envp[])
{
    static const auto next = real<int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                                          const posix_spawnattr_t*, char* const[], char* const[])>("posix_spawn");
    const int rc = next ? next(pid, path, actions, attr, argv, envp) : ENOSYS;
    stall("spawn-return");
    return rc;
}
