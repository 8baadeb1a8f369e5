#include "platform/end_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t sigterm_seen = 0;

void count_sigterm(int sig)
{
    if (sig == SIGTERM)
        sigterm_seen = sigterm_seen + 1;
}

enum class Before { handled, ignored, left_default };

// In a child: SIGHUP and SIGQUIT at their defaults and none of the three blocked, whatever this
// process was started with (nohup ignores SIGHUP); SIGTERM as `before` says, `sig` ignored when
// asked, the signals passed on, then `sig` raised. The child's exit code is how often SIGTERM's
// handler ran; -sig when a signal ended it.
int raise_in_child(int sig, Before before, bool ignore_first)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGHUP, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        sigset_t end_signals;
        sigemptyset(&end_signals);
        for (const int s : {SIGHUP, SIGQUIT, SIGTERM})
            sigaddset(&end_signals, s);
        ::sigprocmask(SIG_UNBLOCK, &end_signals, nullptr);
        if (before == Before::handled)
            std::signal(SIGTERM, count_sigterm);
        else if (before == Before::ignored)
            std::signal(SIGTERM, SIG_IGN);
        else
            std::signal(SIGTERM, SIG_DFL);
        if (ignore_first)
            std::signal(sig, SIG_IGN);
        if (!end_signals_follow_sigterm())
            ::_exit(100);
        ::raise(sig);
        ::_exit(sigterm_seen);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return 1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : 1000;
}

} // namespace

// SIGHUP and SIGQUIT go where SIGTERM goes: to its handler once, to nothing when SIGTERM is
// ignored, to the default end by SIGTERM while there is no handler; one that the process was
// started with ignored (nohup) stays ignored.
TEST(EndSignals, HangUpAndQuitDoWhatTerminateDoes)
{
    const struct {
        int sig;
        Before before;
        bool ignore_first;
        int result;
    } cases[] = {
        {SIGHUP, Before::handled, false, 1},        {SIGQUIT, Before::handled, false, 1},
        {SIGHUP, Before::ignored, false, 0},        {SIGQUIT, Before::ignored, false, 0},
        {SIGHUP, Before::left_default, false, -SIGTERM}, {SIGQUIT, Before::left_default, false, -SIGTERM},
        {SIGHUP, Before::handled, true, 0},         {SIGQUIT, Before::handled, true, 0},
        {SIGTERM, Before::handled, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raise_in_child(c.sig, c.before, c.ignore_first), c.result)
            << "signal " << c.sig << ", SIGTERM " << static_cast<int>(c.before) << (c.ignore_first ? ", ignored" : "");
}
