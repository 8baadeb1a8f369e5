#pragma once
// SIGHUP (the terminal closed) and SIGQUIT end the process the way SIGTERM does.

// From now on SIGHUP and SIGQUIT are passed on as SIGTERM, to whatever SIGTERM does at that moment
// (a handler that ends the run in order, or the default end). A signal this process was started
// with ignored (nohup) stays ignored. False when a handler could not be installed.
bool end_signals_follow_sigterm();
