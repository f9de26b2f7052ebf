#pragma once
#include <QObject>

// SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C in the terminal) end the program
// as the close button does once the user said yes: running jobs are stopped and waited
// for (their tools ended, their work folders removed, a half-written disc closed), then
// the event loop ends with 128 + the signal's number. The handler only writes the signal
// into a pipe; the rest runs on the event loop.
namespace shell {

// Installs the handlers; the pipe's watcher belongs to parent.
void quitOnSignals(QObject *parent);

// What a caught signal does on the event loop: the exit code it ends with.
int endForSignal(int signo);

} // namespace shell
