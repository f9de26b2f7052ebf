/*
 * Finds external programs and runs them, preferring an executable in the application's decoder/STD
 * folder over one on PATH. run() runs a tool to completion, and Tool runs one in the background
 * while its owner polls it. Both log the arguments, start in toolWorkingDir() with standard input
 * from the null device, and wait up to 30 s for the start. run() loops on short waits so it can
 * check for cancellation, a stalled progress mark and the overall finish limit, which are held in
 * process-wide atomics. stop() moves from terminate to kill, and ToolProcess ties each child's
 * life to its parent through a death signal.
 */
#include "tools/toolrunner.h"

#include "app/logging.h"
#include "app/paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <QStandardPaths>

#include <atomic>

namespace tools {

namespace {
// Atomics let the setters store a new limit without a lock while run() reads it with load();
// 30,000,000 ms is about 8.3 hours and 600,000 ms is 10 minutes.
std::atomic<int> g_finishTimeoutMs{30000000};
std::atomic<int> g_stallTimeoutMs{600000};
}

void setFinishTimeout(int ms)
{
    g_finishTimeoutMs = ms;
}

void setStallTimeout(int ms)
{
    g_stallTimeoutMs = ms;
}

QString programPath(const QString &name)
{
    const QString bundled = QCoreApplication::applicationDirPath() + QStringLiteral("/decoder/STD/") + name;
    const QFileInfo info(bundled);
    // The bundled copy must be a regular executable file and pass trustedBesideProgram; otherwise
    // the PATH lookup decides, and findExecutable gives an empty string when nothing is found.
    if (info.isFile() && info.isExecutable() && trustedBesideProgram(bundled))
        return bundled;
    return QStandardPaths::findExecutable(name);
}

// The tool's program, its arguments logged; "" (said in the log) when it is missing.
static QString located(const QString &name, const QStringList &arguments, const char *logPrefix)
{
    for (const QString &argument : arguments)
        qCDebug(lcDvd).noquote() << logPrefix << argument;
    const QString program = programPath(name);
    if (program.isEmpty())
        qCWarning(lcDvd) << "tool not found:" << name << "(neither in decoder/STD nor on PATH)";
    return program;
}

void ToolProcess::setupChildProcess()
{
    // In the child, between fork and exec. The parent may already be gone by now: then
    // the signal would never come, so the child ends at once.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A changed parent pid means the child has already been reparented. _exit leaves without
    // running the atexit handlers or flushing the stdio buffers inherited from the parent.
    if (::getppid() != parent)
        ::_exit(127);
}

void stop(QProcess *process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    // The tool gets two seconds to exit cleanly after SIGTERM; after a kill, up to five more
    // seconds are spent waiting so the process is reaped before returning.
    if (!process->waitForFinished(2000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

Tool::~Tool()
{
    stop();
}

bool Tool::start(const QString &name, const QStringList &arguments, const char *logPrefix)
{
    // Starting again first ends the previous tool; make_unique then replaces the old ToolProcess,
    // and destroying it releases it.
    stop();
    const QString program = located(name, arguments, logPrefix);
    if (program.isEmpty())
        return false;
    m_process = std::make_unique<ToolProcess>();
    m_process->setWorkingDirectory(toolWorkingDir());
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Merged channels let poll() return stderr and stdout together as one stream through readAll.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(30000)) {
        qCWarning(lcDvd) << "cannot start" << program << m_process->errorString();
        // The failed process object is dropped, so isRunning and succeeded report false
        // afterwards.
        stop();
        m_process.reset();
        return false;
    }
    return true;
}

QByteArray Tool::poll(int ms)
{
    if (!m_process)
        return QByteArray();
    // Waiting only while the tool runs means a finished tool costs no wait; readAll then returns
    // whatever has piled up, which may be empty.
    if (m_process->state() != QProcess::NotRunning)
        m_process->waitForFinished(ms);
    return m_process->readAll();
}

bool Tool::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool Tool::succeeded() const
{
    // False before any start and while the tool runs; a crash counts as failure even when the exit
    // code reads 0.
    return m_process && m_process->state() == QProcess::NotRunning && m_process->exitStatus() == QProcess::NormalExit
           && m_process->exitCode() == 0;
}

void Tool::stop()
{
    if (m_process)
        tools::stop(m_process.get());
}

bool run(ToolProcess *process, const QString &name, const QStringList &arguments, const char *logPrefix,
         const std::function<bool()> &cancelled, const std::function<double()> &progressMark, bool *stalled)
{
    // Cleared first, so every early return below leaves it false except the stall path.
    if (stalled)
        *stalled = false;
    const QString program = located(name, arguments, logPrefix);
    if (program.isEmpty())
        return false;
    process->setWorkingDirectory(toolWorkingDir());
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(program, arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(30000)) {
        qCWarning(lcDvd) << "cannot start" << program << process->errorString();
        process->kill();
        process->waitForFinished(5000);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer still; // since the progress mark last moved
    still.start();
    double mark = progressMark ? progressMark() : 0.0;
    // With no callback, the loop waits in one block of the finish limit; with either callback, it
    // wakes every 100 ms to check it.
    const bool poll = cancelled || progressMark;
    while (!process->waitForFinished(poll ? 100 : g_finishTimeoutMs.load())) {
        // waitForFinished also returns false when the process ended between waits, so the state is
        // checked before the false is treated as a timeout.
        if (process->state() == QProcess::NotRunning)
            break;
        if (cancelled && cancelled()) {
            qCDebug(lcDvd) << "stopping" << name << "at the user's request";
            stop(process);
            return false;
        }
        if (progressMark) {
            const double now = progressMark();
            // Any change, up or down, restarts the stall clock: with the 600,000 ms default, a
            // mark that stays at 0.42 for ten minutes stops the tool.
            if (now != mark) {
                mark = now;
                still.restart();
            } else if (still.elapsed() >= g_stallTimeoutMs) {
                qCWarning(lcDvd) << name << "has shown no progress for" << still.elapsed() / 1000 << "s; stopping it";
                stop(process);
                if (stalled)
                    *stalled = true;
                return false;
            }
        }
        // Measured from the start, not per wait; in polling mode it is checked every 100 ms
        // against the total time elapsed.
        if (clock.elapsed() >= g_finishTimeoutMs) {
            qCWarning(lcDvd) << name << "did not finish in time; stopping it";
            // Killed at once here, while the cancel and stall paths call stop() and allow two
            // seconds after terminate.
            process->kill();
            process->waitForFinished(5000);
            return false;
        }
    }
    // exitCode only means something after a NormalExit, so both are checked.
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!ok)
        qCWarning(lcDvd) << name << "failed with exit code" << process->exitCode()
                   << (process->exitStatus() == QProcess::CrashExit ? "(crashed)" : "");
    return ok;
}

QString lastMeaningfulLine(const QByteArray &output)
{
    // Scans from the end. Within each line, only the part after its last carriage return is kept,
    // and status lines starting with frame= or size= are skipped; the result is cut to 300 bytes
    // before decoding.
    const QList<QByteArray> lines = output.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        // Progress lines end in carriage returns; the last of them is what stood on screen.
        const QByteArray line = it->split('\r').last().trimmed();
        if (line.isEmpty() || line.startsWith("frame=") || line.startsWith("size="))
            continue;
        return QString::fromUtf8(line.left(300));
    }
    return QString();
}

} // namespace tools
