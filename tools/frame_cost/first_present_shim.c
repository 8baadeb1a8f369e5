// Preloaded into a program by tools/frame_cost/first_present: when the program presents its first
// frame, the monotonic time and the number of fsync/fdatasync calls made before it go to the file
// named by FIRST_PRESENT_OUT, and the program ends there.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static atomic_int syncs;

static void presented(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const char* out = getenv("FIRST_PRESENT_OUT");
    if (out) {
        char text[96];
        int n = snprintf(text, sizeof text, "%lld %d\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec,
                         atomic_load(&syncs));
        int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (write(fd, text, (size_t)n) != n)
                n = 0;
            close(fd);
        }
    }
    _exit(0);
}

void SDL_RenderPresent(void* renderer)
{
    void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    presented();
}

void SDL_GL_SwapWindow(void* window)
{
    void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    presented();
}

// A warning box (a program may warn when the X server cannot turn vsync off) would wait for a click.
int SDL_ShowSimpleMessageBox(unsigned flags, const char* title, const char* message, void* window)
{
    (void)flags;
    (void)window;
    fprintf(stderr, "[first_present] box skipped: %s: %s\n", title ? title : "", message ? message : "");
    return 0;
}

int fsync(int fd)
{
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    atomic_fetch_add(&syncs, 1);
    return real(fd);
}

int fdatasync(int fd)
{
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    atomic_fetch_add(&syncs, 1);
    return real(fd);
}
