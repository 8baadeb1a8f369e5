#include "platform/end_signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/end_bound.h"
#include "platform/end_claim.h"
#include "platform/forked_child_test_support.h"

namespace {

// The child's exit codes: its main thread ended the run when asked; the watch thread ended it
// without the main thread; the signal changed nothing; the watch could not be set. With
// ENDED_IN_ORDER the number of asks and the signal received are added (see below).
constexpr int ENDED_IN_ORDER = 40, ENDED_WITHOUT_MAIN = 50, WENT_ON = 10, NO_WATCH = 99;
constexpr int PATIENCE_MS = 300;

std::atomic<int> asks{0};

enum class Main {
    before_game,       // the game has not begun
    answers,           // in play: the main thread ends the run when asked
    stuck,             // in play: the main thread waits on a display that never answers
    busy,              // in play: the main thread works outside the display (a slow save) for
                       // three patiences, then ends the run
    busy_then_stuck,   // in play: two patiences of its own work, then a display that never answers
};

struct Case {
    const char* name;
    std::initializer_list<int> signals; // raised in this order, each after the run was asked
    Main main;
    int ignored_at_start; // 0, or a signal the process was started with ignored
    int expected;         // exit code, or -signal
    bool blocked_at_start = false; // the four signals blocked in the mask the process starts with
    int pending_at_start = 0;      // with them blocked, a signal already pending when the watch is set
};

// The four signals at their defaults and unblocked, as a terminal starts a program (or blocked).
void start_as_from_a_terminal(bool blocked)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        std::signal(s, SIG_DFL);
        sigaddset(&set, s);
    }
    ::sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// In a child: the four signals at their defaults and unblocked (as a terminal starts a program),
// or blocked when the case says (a wrapper that execs it so), one ignored when the case says, the
// watch set, the signals raised.
int run_in_child(const Case& c, int* took_ms)
{
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        start_as_from_a_terminal(c.blocked_at_start);
        if (c.ignored_at_start)
            std::signal(c.ignored_at_start, SIG_IGN);
        if (c.pending_at_start)
            ::raise(c.pending_at_start);
        if (!end_signals_watch([] { ++asks; }, [] { ::_exit(ENDED_WITHOUT_MAIN); }, PATIENCE_MS))
            ::_exit(NO_WATCH);
        if (c.main != Main::before_game)
            end_signals_game_begun();
        for (const int& sig : c.signals) {
            ::kill(::getpid(), sig); // to the process, as a terminal or `kill` sends it
            // The ask comes from the watch thread: wait for the first, however loaded the machine
            // (an ignored signal is dropped as it is sent: none comes); a later one would come at once.
            const bool first = &sig == c.signals.begin();
            const bool dropped = sig == c.ignored_at_start;
            for (int i = 0; i < (first && !dropped ? 2000 : 2) && (!first || asks == 0); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (asks == 0)
            ::_exit(WENT_ON);
        if (c.main == Main::busy || c.main == Main::busy_then_stuck)
            std::this_thread::sleep_for(std::chrono::milliseconds((c.main == Main::busy ? 3 : 2) * PATIENCE_MS));
        if (c.main == Main::stuck || c.main == Main::busy_then_stuck) {
            end_claim_wait_enter("a display that never answers");
            for (;;)
                ::pause();
        }
        ::_exit(ENDED_IN_ORDER + asks + 100 * (end_signal_received() == *c.signals.begin()));
    }
    return forked_child_end(pid, from, took_ms);
}

} // namespace

// Before the game an end signal ends the process at once by SIGTERM (SIGINT by itself); once the
// game began it asks the run to end, once however many come, and the main thread ends it; a main
// thread that waits on the display for the patience is ended without it, one at work of its own
// (outside the display) never is: the patience counts from its call into the display. A signal
// ignored at the start (nohup) stays ignored; one blocked at the start is taken all the same, and
// one already pending then ends the process as it would have after the start.
TEST(EndSignals, BeforeTheGameAtOnceInPlayInOrderOrWithoutTheMainThread)
{
    constexpr int ASKED_ONCE = ENDED_IN_ORDER + 1 + 100; // one ask, the first signal received
    const Case cases[] = {
        {"SIGTERM before the game", {SIGTERM}, Main::before_game, 0, -SIGTERM},
        {"SIGHUP before the game", {SIGHUP}, Main::before_game, 0, -SIGTERM},
        {"SIGQUIT before the game", {SIGQUIT}, Main::before_game, 0, -SIGTERM},
        {"SIGINT before the game", {SIGINT}, Main::before_game, 0, -SIGINT},
        {"SIGHUP ignored at the start, before the game", {SIGHUP}, Main::before_game, SIGHUP, WENT_ON},
        {"SIGHUP ignored at the start, in play", {SIGHUP}, Main::answers, SIGHUP, WENT_ON},
        {"SIGTERM blocked at the start, before the game", {SIGTERM}, Main::before_game, 0, -SIGTERM, true},
        {"SIGTERM blocked at the start, in play", {SIGTERM}, Main::answers, 0, ASKED_ONCE, true},
        {"SIGINT blocked at the start, in play", {SIGINT}, Main::answers, 0, ASKED_ONCE, true},
        {"SIGQUIT pending at the start", {}, Main::before_game, 0, -SIGTERM, true, SIGQUIT},
        {"SIGHUP pending at the start", {}, Main::before_game, 0, -SIGTERM, true, SIGHUP},
        {"SIGINT pending at the start", {}, Main::before_game, 0, -SIGINT, true, SIGINT},
        {"SIGTERM in play", {SIGTERM}, Main::answers, 0, ASKED_ONCE},
        {"SIGQUIT in play", {SIGQUIT}, Main::answers, 0, ASKED_ONCE},
        {"SIGHUP, SIGTERM and SIGINT in play", {SIGHUP, SIGTERM, SIGINT}, Main::answers, 0, ASKED_ONCE},
        {"SIGTERM in play, the main thread stuck on the display", {SIGTERM}, Main::stuck, 0, ENDED_WITHOUT_MAIN},
        {"SIGTERM twice, the main thread stuck on the display", {SIGTERM, SIGTERM}, Main::stuck, 0, ENDED_WITHOUT_MAIN},
        {"SIGTERM in play, the main thread at work of its own", {SIGTERM}, Main::busy, 0, ASKED_ONCE},
        {"SIGTERM in play, the main thread at work, then stuck on the display", {SIGTERM}, Main::busy_then_stuck, 0,
         ENDED_WITHOUT_MAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int took_ms = 0;
        EXPECT_EQ(run_in_child(c, &took_ms), c.expected);
        if (c.main == Main::stuck) {
            EXPECT_GE(took_ms, PATIENCE_MS);
            EXPECT_LE(took_ms, PATIENCE_MS + 5000);
        }
        if (c.main == Main::busy) {
            EXPECT_GE(took_ms, 3 * PATIENCE_MS);
        }
        if (c.main == Main::busy_then_stuck) {
            EXPECT_GE(took_ms, 3 * PATIENCE_MS); // two of its own work, then the patience on the display
            EXPECT_LE(took_ms, 3 * PATIENCE_MS + 5000);
        }
    }
}

// The end signals restart what they interrupt: a thread's read of a pipe across SIGTERM in play
// (the signal sent to that thread, which does not block it) returns the byte written after it,
// not EINTR.
TEST(EndSignals, AReadAcrossAnEndSignalGoesOn)
{
    constexpr int GOT_THE_BYTE = 60, INTERRUPTED = 61, OTHER = 62;
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        int fds[2];
        if (::pipe(fds) != 0 || !end_signals_watch([] { ++asks; }, [] { ::_exit(ENDED_WITHOUT_MAIN); }, PATIENCE_MS))
            ::_exit(NO_WATCH);
        end_signals_game_begun();
        std::atomic<int> result{0};
        std::atomic<bool> reading{false};
        std::thread reader([&] {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGTERM);
            ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            char byte = 0;
            reading = true;
            const ssize_t n = ::read(fds[0], &byte, 1);
            result = n == 1 && byte == 'k' ? GOT_THE_BYTE : n < 0 && errno == EINTR ? INTERRUPTED : OTHER;
        });
        while (!reading)
            std::this_thread::yield();
        // Until the reader is asleep in its read, then the signal is sent to it alone.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // (It takes one only as a thread a library started with the signals unblocked does.)
        ::pthread_kill(reader.native_handle(), SIGTERM);
        for (int i = 0; i < 2000 && asks == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (asks == 0)
            ::_exit(WENT_ON);
        if (::write(fds[1], "k", 1) != 1)
            ::_exit(OTHER);
        reader.join();
        ::_exit(result);
    }
    int took_ms = 0;
    EXPECT_EQ(forked_child_end(pid, from, &took_ms), GOT_THE_BYTE);
}

namespace {

// Armed, runs once a poll returns with a signalfd readable, before that poll returns (see poll
// below).
std::atomic<void (*)()> on_signalfd_ready{nullptr};

bool is_signalfd(int fd)
{
    char link[64];
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    return n > 0 && std::string_view(link, static_cast<size_t>(n)) == "anon_inode:[signalfd]";
}

// The window between the watch's poll and its read: the library's thread takes the signal there.
std::atomic<bool> take_now{false}, library_took{false};

// Armed, the next poll of a signalfd fails as when the kernel has no memory for its table.
std::atomic<bool> fail_a_signalfd_poll{false};

} // namespace

// The C library's poll, called through this one of the test's own (the watch's poll is this
// one): armed, on_signalfd_ready runs between the return of the C library's poll with a signalfd
// readable and the return to the caller; armed to fail, the next poll of a signalfd fails.
extern "C" int poll(pollfd* fds, nfds_t count, int timeout)
{
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const Poll next = reinterpret_cast<Poll>(::dlsym(RTLD_NEXT, "poll"));
    if (fail_a_signalfd_poll.load())
        for (nfds_t i = 0; i < count; ++i)
            if (is_signalfd(fds[i].fd) && fail_a_signalfd_poll.exchange(false)) {
                errno = ENOMEM;
                return -1;
            }
    const int ready = next(fds, count, timeout);
    if (ready > 0 && on_signalfd_ready.load())
        for (nfds_t i = 0; i < count; ++i)
            if ((fds[i].revents & POLLIN) && is_signalfd(fds[i].fd)) {
                if (void (*run)() = on_signalfd_ready.exchange(nullptr))
                    run();
                break;
            }
    return ready;
}

// A signal taken by a thread that does not block the four (a library's thread with a mask of its
// own) reaches the watch as the signal it is: in play it is the one that asked the run to end,
// and before the game the process ends at once by it (by SIGTERM for SIGHUP and SIGQUIT). So
// whether it was sent to that thread alone, or to the process while every thread blocked it and
// the thread unblocked the four after the watch's poll had seen it waiting, before its read.
TEST(EndSignals, ASignalTakenByAThreadOfItsOwnIsTheOneSent)
{
    constexpr int RECEIVED = 20;    // in play: RECEIVED + the signal received
    constexpr int NOT_BETWEEN = 11; // the thread did not take it between the watch's poll and read
    const struct {
        const char* name;
        int sig;
        int at_once; // the child's end before the game
    } cases[] = {
        {"SIGTERM", SIGTERM, -SIGTERM},
        {"SIGINT", SIGINT, -SIGINT},
        {"SIGHUP", SIGHUP, -SIGTERM},
        {"SIGQUIT", SIGQUIT, -SIGTERM},
    };
    for (const auto& c : cases)
        for (const bool in_play : {false, true})
            for (const bool after_the_poll : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (in_play ? " in play" : " before the game") +
                             (after_the_poll ? ", taken between the watch's poll and its read"
                                             : ", sent to the thread"));
                const auto from = std::chrono::steady_clock::now();
                const pid_t pid = ::fork();
                if (pid == 0) {
                    ::alarm(30);
                    start_as_from_a_terminal(false);
                    if (!end_signals_watch([] { ++asks; }, [] { ::_exit(ENDED_WITHOUT_MAIN); }, PATIENCE_MS))
                        ::_exit(NO_WATCH);
                    if (in_play)
                        end_signals_game_begun();
                    std::atomic<bool> unblocked{false}, done{false};
                    std::thread library([&] {
                        // Between the watch's poll and its read the thread unblocks the four, and
                        // takes the one waiting before its call returns.
                        while (after_the_poll && !take_now)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        sigset_t set;
                        sigemptyset(&set);
                        for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
                            sigaddset(&set, s);
                        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
                        library_took = after_the_poll;
                        unblocked = true;
                        while (!done)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    });
                    if (after_the_poll) {
                        on_signalfd_ready = [] {
                            take_now = true;
                            for (int i = 0; i < 1000 && !library_took; ++i)
                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        };
                        ::kill(::getpid(), c.sig); // every thread blocks it: it waits for the watch
                    } else {
                        while (!unblocked)
                            std::this_thread::yield();
                        ::pthread_kill(library.native_handle(), c.sig);
                    }
                    // Once the thread took it, the watch has it at once: 5 s after that is a bound.
                    for (int i = 0, since_taken = 0; i < 2000 && asks == 0 && since_taken < 500; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        since_taken += library_took ? 1 : 0;
                    }
                    done = true;
                    take_now = true;
                    library.join();
                    if (after_the_poll && !library_took)
                        ::_exit(NOT_BETWEEN);
                    ::_exit(asks == 0 ? WENT_ON : RECEIVED + end_signal_received());
                }
                int took_ms = 0;
                EXPECT_EQ(forked_child_end(pid, from, &took_ms), in_play ? RECEIVED + c.sig : c.at_once)
                    << "in play " << RECEIVED << " + the signal received; " << WENT_ON
                    << ": the watch did not take it; " << NOT_BETWEEN
                    << ": the thread did not take it between the watch's poll and its read";
            }
}

// A failed poll of the watch tells nothing: it is tried again, and the signal that comes after it
// is the one taken (before the game it ends the process at once). The main thread's quit is no
// signal: the watch counts the patience from it.
TEST(EndSignals, AFailedPollOrAQuitIsNoSignal)
{
    constexpr int RECEIVED = 20;   // in play: RECEIVED + the signal received, when it asked
    constexpr int NOT_FAILED = 12; // the watch's poll did not fail
    const struct {
        const char* name;
        bool poll_fails; // the watch's first poll
        bool in_play;
        int sig;   // then sent to the process (0: none)
        bool quit; // the main thread quits, then waits on a display that never answers
        int expected;
    } cases[] = {
        {"the watch's poll fails, then SIGTERM before the game", true, false, SIGTERM, false, -SIGTERM},
        {"the watch's poll fails, then SIGINT in play", true, true, SIGINT, false, RECEIVED + SIGINT},
        {"the watch's poll fails, then SIGHUP in play", true, true, SIGHUP, false, RECEIVED + SIGHUP},
        {"the main thread's quit in play, then stuck on the display", false, true, 0, true, ENDED_WITHOUT_MAIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto from = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(30);
            start_as_from_a_terminal(false);
            fail_a_signalfd_poll = c.poll_fails;
            if (!end_signals_watch([] { ++asks; }, [] { ::_exit(ENDED_WITHOUT_MAIN); }, PATIENCE_MS))
                ::_exit(NO_WATCH);
            if (c.in_play)
                end_signals_game_begun();
            for (int i = 0; i < 2000 && fail_a_signalfd_poll; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (fail_a_signalfd_poll)
                ::_exit(NOT_FAILED);
            if (c.quit) {
                end_signals_ask_end();
                end_claim_wait_enter("a display that never answers");
                for (;;)
                    ::pause();
            }
            ::kill(::getpid(), c.sig);
            for (int i = 0; i < 500 && asks == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::_exit(asks == 0 ? WENT_ON : RECEIVED + end_signal_received());
        }
        int took_ms = 0;
        EXPECT_EQ(forked_child_end(pid, from, &took_ms), c.expected)
            << "in play " << RECEIVED << " + the signal received; " << WENT_ON << ": the watch did not take it; "
            << NOT_FAILED << ": the watch's poll did not fail";
        if (c.quit) {
            EXPECT_GE(took_ms, PATIENCE_MS);
        }
    }
}

// A fork's child given its signals back (end_signals_reset_in_child) takes the end signals as a
// process of its own: each ends it by its default, SIGHUP and SIGQUIT too; one the process was
// started with ignored stays ignored.
TEST(EndSignals, AForksChildTakesTheEndSignalsAsItsOwn)
{
    const struct {
        int sig;
        int ignored_at_start;
        int expected; // the fork's child's end: -signal, or WENT_ON
    } cases[] = {
        {SIGTERM, 0, -SIGTERM},
        {SIGINT, 0, -SIGINT},
        {SIGHUP, 0, -SIGHUP},
        {SIGQUIT, 0, -SIGQUIT},
        {SIGHUP, SIGHUP, WENT_ON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(::strsignal(c.sig)) + (c.ignored_at_start ? ", ignored at the start" : ""));
        const auto from = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(30);
            no_core_dumps();
            start_as_from_a_terminal(false);
            if (c.ignored_at_start)
                std::signal(c.ignored_at_start, SIG_IGN);
            if (!end_signals_watch([] { ++asks; }, [] { ::_exit(ENDED_WITHOUT_MAIN); }, PATIENCE_MS))
                ::_exit(NO_WATCH);
            end_signals_game_begun();
            const pid_t child = ::fork();
            if (child == 0) {
                end_signals_reset_in_child();
                ::kill(::getpid(), c.sig);
                // An ignored one is dropped as it is sent; one that ends it does so before kill returns.
                ::_exit(WENT_ON);
            }
            int took_ms = 0;
            const int end = forked_child_end(child, std::chrono::steady_clock::now(), &took_ms);
            ::_exit(end < 0 ? 100 - end : end); // -signal as 100 + signal
        }
        int took_ms = 0;
        EXPECT_EQ(forked_child_end(pid, from, &took_ms), c.expected < 0 ? 100 - c.expected : c.expected)
            << "100 + the signal that ended the fork's child; " << WENT_ON << ": it went on";
    }
}

namespace {

// The main thread's state letter in /proc ('D': asleep where no signal wakes it).
char main_thread_state()
{
    const std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return '?';
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(text, ')');
    return close && close + 2 < text + n ? close[2] : '?';
}

std::atomic<int64_t> asked_at{0}, said_at{0};

} // namespace

// A main thread asleep in the kernel where no signal wakes it (as in a write to a disk that does
// not answer; here the wait for a vfork child, which only a fatal signal cuts) holds no end
// signal sent meanwhile: the run is asked to end and the patience passing is said while it still
// sleeps, the patience counted from the signal.
TEST(EndSignals, AMainThreadAsleepInTheKernelHoldsNoSignal)
{
    constexpr int ON_TIME = 70, NOT_ASKED = 71, NOT_SAID = 72, SAID_EARLY = 73;
    constexpr int SLEEP_MS = 10 * PATIENCE_MS;
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        start_as_from_a_terminal(false);
        if (!end_signals_watch([] { asked_at = end_now_ms(); }, [] { ::_exit(ENDED_WITHOUT_MAIN); }, PATIENCE_MS,
                               [] {
                                   int64_t none = 0; // the first look that found it at work
                                   said_at.compare_exchange_strong(none, end_now_ms());
                               }))
            ::_exit(NO_WATCH);
        end_signals_game_begun();
        std::atomic<int64_t> sent_at{0};
        std::thread sender([&] {
            while (main_thread_state() != 'D')
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sent_at = end_now_ms();
            ::kill(::getpid(), SIGTERM);
        });
        const pid_t child = ::vfork();
        if (child == 0) {
            const timespec t{SLEEP_MS / 1000, (SLEEP_MS % 1000) * 1000000L};
            ::nanosleep(&t, nullptr);
            ::_exit(0);
        }
        const int64_t woke = end_now_ms();
        int status = 0;
        ::waitpid(child, &status, 0);
        sender.join();
        if (asked_at == 0 || asked_at > woke)
            ::_exit(NOT_ASKED);
        if (said_at == 0 || said_at > woke)
            ::_exit(NOT_SAID);
        ::_exit(said_at - sent_at < PATIENCE_MS ? SAID_EARLY : ON_TIME);
    }
    int took_ms = 0;
    EXPECT_EQ(forked_child_end(pid, from, &took_ms), ON_TIME)
        << "71: not asked to end before the main thread woke; 72: the patience not said before it woke";
}

namespace {

// The signals in a field of the main thread's /proc status ("ShdPnd": those the process holds
// for any thread to take; "SigBlk": those the main thread blocks), one bit each.
uint64_t main_thread_signals(const char* field)
{
    const std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    const std::string lead = std::string(field) + ":";
    uint64_t bits = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, lead.c_str(), lead.size()) == 0)
            bits = std::strtoull(line + lead.size(), nullptr, 16);
    std::fclose(f);
    return bits;
}

} // namespace

// An end signal sent to the process in play goes to no thread but the watch's: a call that any
// signal given to its thread cuts, SA_RESTART or not (here the main thread's poll of a pipe, as a
// write to a FUSE file may be), goes on across SIGTERM, and across a second one, which the watch
// no longer takes: it waits in the process's queue, given to no thread.
TEST(EndSignals, ACallAnySignalCutsGoesOnAcrossEndSignals)
{
    constexpr int GOT_THE_BYTE = 80, INTERRUPTED = 81, OTHER = 82;
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        start_as_from_a_terminal(false);
        int fds[2];
        if (::pipe(fds) != 0 || !end_signals_watch([] { ++asks; }, [] { ::_exit(ENDED_WITHOUT_MAIN); }, PATIENCE_MS))
            ::_exit(NO_WATCH);
        end_signals_game_begun();
        std::atomic<bool> polling{false};
        std::thread sender([&] {
            // Both while the main thread is asleep in its poll.
            while (!polling || main_thread_state() != 'S')
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::kill(::getpid(), SIGTERM);
            for (int i = 0; i < 2000 && asks == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (asks == 0)
                ::_exit(WENT_ON);
            ::kill(::getpid(), SIGTERM);
            // Queued while the main thread blocks it, the main thread is woken by the byte. Given
            // to the main thread, it cuts the poll, which ends the child.
            const uint64_t term = uint64_t{1} << (SIGTERM - 1);
            while (!(main_thread_signals("ShdPnd") & main_thread_signals("SigBlk") & term))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (::write(fds[1], "k", 1) != 1)
                ::_exit(OTHER);
        });
        pollfd in{fds[0], POLLIN, 0};
        polling = true;
        const int n = ::poll(&in, 1, -1);
        const int error = errno;
        char byte = 0;
        ::_exit(n == 1 && ::read(fds[0], &byte, 1) == 1 && byte == 'k' ? GOT_THE_BYTE
                : n < 0 && error == EINTR                                 ? INTERRUPTED
                                                                          : OTHER);
    }
    int took_ms = 0;
    EXPECT_EQ(forked_child_end(pid, from, &took_ms), GOT_THE_BYTE) << "81: the poll was cut (EINTR)";
}
