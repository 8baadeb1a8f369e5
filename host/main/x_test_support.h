#pragma once
// An Xvfb server of a test's own, X errors tolerated on the test's connection, a window found by
// its title and keys pressed through XTest: for the end-to-end tests that run programs under X.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/main/korvrun_run_test_support.h"
#include "platform/process.h"

// An Xvfb server on a free display number, stopped when it goes out of scope. Its output goes
// to a file, not to the test's own descriptors: a test process that dies leaves the server
// running, and ctest would wait on it to its time-out.
struct XvfbServer {
    pid_t pid = 0;
    std::string name; // ":N"
    std::string why;  // why it did not start
    std::string screen = "1024x768x24"; // its screen: width x height x depth
    int number = -1;  // the display number it was given (start_own), else -1
    bool held = false; // its number is kept from later servers (kill_keeping_number)
    bool start() { return start_on(-1); }
    // A stopped server goes on; nothing once it is gone (kill(0, ...) would reach every process of
    // the test's group, ctest's and the other tests' servers too).
    void resume()
    {
        if (pid > 0)
            kill(pid, SIGCONT);
    }

    // On a display number of the test's own, far above the ones servers that pick a free number
    // take (they count up from 0), so that kill_keeping_number can keep it from any later server.
    bool start_own()
    {
        const int base = 6000 + static_cast<int>(getpid() % 1000) * 3;
        for (int n = base; n < base + 60; ++n)
            if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") && start_on(n))
                return true;
        return false;
    }

    // Ends the server with `sig`, its number (start_own) kept from any later server until this goes:
    // the number's lock file names this process, so a server given that number refuses it, and
    // a client that still connects to it reaches nobody.
    void kill_keeping_number(int sig)
    {
        if (number >= 0) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            char text[16];
            std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
            const std::string temporary = lock + ".test-" + std::to_string(getpid());
            const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0444);
            held = fd >= 0 && write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
            if (fd >= 0)
                close(fd);
            held = held && std::rename(temporary.c_str(), lock.c_str()) == 0;
            if (!held)
                std::remove(temporary.c_str());
        }
        if (pid > 0) {
            kill(pid, sig);
            platform_wait_exit(pid);
            pid = 0;
        }
    }

    bool start_on(int wanted)
    {
        const std::string xvfb = platform_find_program("Xvfb");
        if (xvfb.empty()) {
            why = "Xvfb is not installed (Debian package xvfb)";
            return false;
        }
        const std::filesystem::path log = std::filesystem::path(::testing::TempDir()) / ("xvfb_" + std::to_string(getpid()) + ".log");
        const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The server writes its display number to descriptor 3 once it takes connections (it picks
        // a free one unless it is given one).
        int fds[2] = {-1, -1};
        const bool spawned =
            null_fd >= 0 && log_fd >= 0 && pipe(fds) == 0 &&
            platform_spawn(wanted < 0 ? std::vector<std::string>{xvfb, "-displayfd", "3", "-screen", "0", screen,
                                                                  "-nolisten", "tcp"}
                                      : std::vector<std::string>{xvfb, ":" + std::to_string(wanted), "-displayfd",
                                                                  "3", "-screen", "0", screen, "-nolisten", "tcp"},
                           {{null_fd, 0}, {log_fd, 1}, {log_fd, 2}, {fds[1], 3}}, &pid) == 0;
        for (int fd : {null_fd, log_fd, fds[1]})
            if (fd >= 0)
                close(fd);
        if (!spawned) {
            if (fds[0] >= 0)
                close(fds[0]);
            why = "Xvfb could not be started";
            return false;
        }
        std::string shown;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            shown += c;
        close(fds[0]);
        if (shown.empty()) {
            why = "Xvfb did not start: " + read_whole_file(log);
            platform_wait_exit(pid);
            pid = 0;
            return false;
        }
        name = ":" + shown;
        number = wanted;
        return true;
    }
    ~XvfbServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            kill(pid, SIGCONT); // a test may have stopped it
            platform_wait_exit(pid);
        }
        if (held) {
            std::remove(("/tmp/.X" + std::to_string(number) + "-lock").c_str());
            std::remove(("/tmp/.X11-unix/X" + std::to_string(number)).c_str());
        }
    }
};

// While it lives, an X error on the test's own connection fails the request that made it
// instead of ending the test process: Xlib's default handler calls exit(), which leaves the
// runner and the server running. A window the runner destroys between XQueryTree and the next
// request on it (SDL's short-lived GL probe window) is then skipped as not found.
struct XErrorsTolerated {
    XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XErrorsTolerated() = default;
    XErrorsTolerated(const XErrorsTolerated&) = delete;
    XErrorsTolerated& operator=(const XErrorsTolerated&) = delete;
    ~XErrorsTolerated() { XSetErrorHandler(before); }
};

// An Xvfb server of the test's own and a connection to it whose keys XTest can press, with X
// errors tolerated while it lives. `skip` says why a test cannot run (no server, no XTEST); `x` is
// null when the server started but took no connection.
struct XTestDisplay {
    XvfbServer server;
    const XErrorsTolerated tolerated;
    Display* x = nullptr;
    std::string skip;
    explicit XTestDisplay(const char* screen = "1024x768x24")
    {
        server.screen = screen;
        if (!server.start()) {
            skip = server.why;
            return;
        }
        x = XOpenDisplay(server.name.c_str());
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (x && !XTestQueryExtension(x, &event_base, &error_base, &major, &minor))
            skip = "the X server has no XTEST extension";
    }
    XTestDisplay(const XTestDisplay&) = delete;
    XTestDisplay& operator=(const XTestDisplay&) = delete;
    ~XTestDisplay()
    {
        if (x)
            XCloseDisplay(x);
    }
};

// A mapped top-level window of this title, or 0.
inline Window find_window(Display* x, const char* title)
{
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (XFetchName(x, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0 && XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// The window's close button, as a window manager sends it: WM_DELETE_WINDOW to the window.
inline void press_close_button(Display* x, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = x;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, w, False, NoEventMask, &e);
    XSync(x, False);
}

// The window shows something other than black (the fixture images draw nothing; a menu shows its
// panel).
inline bool shows_more_than_black(Display* x, Window w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x, w, &a))
        return false;
    XImage* image = XGetImage(x, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool shown = false;
    for (int y = 0; y < a.height && !shown; ++y)
        for (int px = 0; px < a.width && !shown; ++px)
            shown = (XGetPixel(image, px, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return shown;
}

// The focus given to the window: true once it has it (keys then go to it).
inline bool window_takes_focus(Display* x, Window w)
{
    XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
    XSync(x, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return focus == w;
}

// Keys pressed and released through XTest, as the keyboard would.
struct XTestKeys {
    Display* x;
    void set(KeySym key, bool down)
    {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), down ? True : False, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void tap(KeySym key, std::initializer_list<KeySym> held = {})
    {
        for (KeySym k : held)
            set(k, true);
        set(key, true);
        set(key, false);
        for (KeySym k : held)
            set(k, false);
    }
};

