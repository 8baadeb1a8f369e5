#include "platform/end_signals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace {

void pass_on_as_sigterm(int)
{
    const int saved = errno;
    ::raise(SIGTERM);
    errno = saved;
}

} // namespace

bool end_signals_follow_sigterm()
{
    bool ok = true;
    for (const int sig : {SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) {
            ok = false;
            continue;
        }
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = pass_on_as_sigterm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    }
    return ok;
}
