#include "platform/end_signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/forked_child_test_support.h"

namespace {

// The child's exit codes: its main thread ended the run when asked; the watch thread ended it
// without the main thread; the signal changed nothing; the watch could not be set. With
// ENDED_IN_ORDER the number of asks and the signal received are added (see below).
constexpr int ENDED_IN_ORDER = 40, ENDED_WITHOUT_MAIN = 50, WENT_ON = 10, NO_WATCH = 99;
constexpr int PATIENCE_MS = 300;

std::atomic<int> asks{0};

enum class Main {
    before_game, // the game has not begun
    answers,     // in play: the main thread ends the run when asked
    stuck,       // in play: the main thread never answers
};

struct Case {
    const char* name;
    std::initializer_list<int> signals; // raised in this order, each after the run was asked
    Main main;
    int ignored_at_start; // 0, or a signal the process was started with ignored
    int expected;         // exit code, or -signal
};

// In a child: the four signals at their defaults and unblocked (as a terminal starts a program),
// one ignored when the case says, the watch set, the signals raised.
int run_in_child(const Case& c, int* took_ms)
{
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        sigset_t set;
        sigemptyset(&set);
        for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            std::signal(s, SIG_DFL);
            sigaddset(&set, s);
        }
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        if (c.ignored_at_start)
            std::signal(c.ignored_at_start, SIG_IGN);
        if (!end_signals_watch([] { ++asks; }, [] { ::_exit(ENDED_WITHOUT_MAIN); }, PATIENCE_MS))
            ::_exit(NO_WATCH);
        if (c.main != Main::before_game)
            end_signals_game_begun();
        for (const int& sig : c.signals) {
            ::raise(sig);
            // The ask comes from the watch thread: wait for the first (none comes for an ignored
            // signal); a later one would come at once.
            const bool first = &sig == c.signals.begin();
            for (int i = 0; i < (first ? 100 : 2) && (!first || asks == 0); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (asks == 0)
            ::_exit(WENT_ON);
        if (c.main == Main::stuck)
            for (;;)
                ::pause();
        ::_exit(ENDED_IN_ORDER + asks + 100 * (end_signal_received() == *c.signals.begin()));
    }
    return forked_child_end(pid, from, took_ms);
}

} // namespace

// Before the game an end signal ends the process at once by SIGTERM (SIGINT by itself); once the
// game began it asks the run to end, once however many come, and the main thread ends it; a main
// thread that does not is ended without it after the patience. A signal ignored at the start
// (nohup) stays ignored.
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
        {"SIGTERM in play", {SIGTERM}, Main::answers, 0, ASKED_ONCE},
        {"SIGQUIT in play", {SIGQUIT}, Main::answers, 0, ASKED_ONCE},
        {"SIGHUP, SIGTERM and SIGINT in play", {SIGHUP, SIGTERM, SIGINT}, Main::answers, 0, ASKED_ONCE},
        {"SIGTERM in play, the main thread stuck", {SIGTERM}, Main::stuck, 0, ENDED_WITHOUT_MAIN},
        {"SIGTERM twice, the main thread stuck", {SIGTERM, SIGTERM}, Main::stuck, 0, ENDED_WITHOUT_MAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int took_ms = 0;
        EXPECT_EQ(run_in_child(c, &took_ms), c.expected);
        if (c.main == Main::stuck) {
            EXPECT_GE(took_ms, PATIENCE_MS);
            EXPECT_LE(took_ms, PATIENCE_MS + 5000);
        }
    }
}
