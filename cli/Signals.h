#pragma once
// The signals that end the game the way `quit` does (SIGINT, SIGTERM, SIGHUP),
// and SIGPIPE ignored so that a closed standard output is an error to handle,
// not a sudden death that loses the session.

namespace tollvane::cli {

// Installs the handlers once; the handler only records the signal and wakes
// SignalFd, everything else happens on the game's own loop.
void InstallQuitSignals();
// The signal received (0 while none).
int QuitSignal();
// A descriptor that becomes readable once a quit signal arrived (-1 before
// InstallQuitSignals), for the loops that wait on input.
int SignalFd();
// Forgets a received signal (tests).
void ClearQuitSignal();

}  // namespace tollvane::cli
