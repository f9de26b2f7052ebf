/*
 * Turns SIGTERM, SIGINT and SIGHUP into work on the Qt event loop through a self-pipe:
 * quitOnSignals opens a non-blocking, close-on-exec pipe, watches its read end and installs
 * onSignal. onSignal writes the signal number as one byte; the watcher's slot drains every byte
 * and runs endForSignal for the first one only.
 */
#include "shell/quitsignals.h"

#include "app/logging.h"
#include "jobs/jobcontrol.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <memory>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace shell {

namespace {
// Read end at 0, write end at 1; both stay -1 until pipe2 succeeds.
int g_pipe[2] = {-1, -1};

void onSignal(int signo)
{
    // write may change errno, and the code the signal interrupted may be reading it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}
} // namespace

int endForSignal(int signo)
{
    qCWarning(lcUi) << "signal" << signo << ": stopping the running jobs and quitting";
    // A second signal while the jobs are being waited for ends the program at once.
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::signal(s, SIG_DFL);
    (void)jobs::stopAllJobs(10'000);
    // Shell convention: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    const int code = 128 + signo;
    QCoreApplication::exit(code);
    return code;
}

void quitOnSignals(QObject *parent)
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcUi) << "no pipe for signals: they end the program at once";
        return;
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, parent);
    // Signals already in the pipe once the first is taken change nothing.
    auto ending = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [ending] {
        unsigned char byte = 0;
        // The read end is non-blocking, so the loop stops as soon as the pipe is empty.
        while (::read(g_pipe[0], &byte, 1) == 1) {
            if (!*ending) {
                *ending = true;
                endForSignal(byte);
            }
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signo, &action, nullptr);
}

} // namespace shell
