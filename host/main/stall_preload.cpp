// Test tool preloaded into Korvrun (LD_PRELOAD): what the run talks to stops answering. Once the
// file KORV_TEST_STALL_ARMED names exists, the calls KORV_TEST_STALL names (a comma list of
// "sound-pause": SDL_PauseAudioDevice(device, 1); "sound-lock": SDL_LockAudioDevice, as when the
// sound device's thread never gives its lock back; "sound-close": SDL_CloseAudioDevice;
// "thread-join": pthread_join; "spawn-return": posix_spawn, once the child runs) never return, or
// with KORV_TEST_STALL_MS the first of them after the arming takes that many milliseconds longer. "[stall] <call>" goes to standard error as each
// stall begins, so a test can see where the run waits.
#include <SDL.h>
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

} // namespace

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
