#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// How every external tool (ffmpeg, dvdauthor, growisofs, genisoimage) is found and run.
namespace tools {

// The process every tool runs in: it gets SIGTERM when the thread that started it ends,
// so no converter or burner outlives a program that crashed or was killed. That is the
// starting thread, not the process: start tools on the thread that waits for them (a
// job's), never on a short-lived helper thread.
class ToolProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override;
};

// "decoder/STD/<name>" in the application folder when present, else <name> on PATH;
// empty when neither exists.
QString programPath(const QString &name);

// Runs the tool on process (working directory: the application folder; arguments as a
// list; standard input closed so no tool can wait for an answer). Blocks for up to 30 s
// for the start and then for the end; output arrives through the process's read signals
// meanwhile. True only when the tool started and exited normally with code 0. A tool
// that cannot be started fails; one still running when the wait ends is killed and fails.
// cancelled, when given, is asked every 100 ms: a stop request ends the tool (terminate,
// then kill after two seconds) and the run fails.
//
// progressMark, when given, is read as the tool runs (a step's progress, parsed from what
// the tool prints): a tool whose mark stays the same for the stall time (10 minutes) is
// stopped and fails with *stalled set. A burner can loop on a drive that never finishes
// ("the LUN appears to be stuck") and print all the while; only progress counts.
bool run(ToolProcess *process, const QString &name, const QStringList &arguments,
         const char *logPrefix, const std::function<bool()> &cancelled = {},
         const std::function<double()> &progressMark = {}, bool *stalled = nullptr);

// Ends a running tool: asked to stop, killed when it has not after two seconds.
void stop(QProcess *process);

// One tool that runs beside others, its owner polling it in turn (the video DVD job
// converts two files at a time): found, started and stopped as run() does. Its output
// and errors come as one stream. A tool still running when this goes is stopped.
class Tool
{
public:
    Tool() = default;
    ~Tool();
    Tool(const Tool &) = delete;
    Tool &operator=(const Tool &) = delete;

    // False when the tool is missing or does not start within 30 s.
    bool start(const QString &name, const QStringList &arguments, const char *logPrefix);
    // Waits at most ms for the tool to end; what it printed since the last poll.
    QByteArray poll(int ms);
    bool isRunning() const;
    // Ended normally with code 0.
    bool succeeded() const;
    void stop();

private:
    std::unique_ptr<ToolProcess> m_process;
};

// The last line a tool wrote that says something (ffmpeg's reason for giving up), from
// text it printed; empty when there is none.
QString lastMeaningfulLine(const QByteArray &output);

// The wait for the end, 30,000,000 ms unless a test shortens it.
void setFinishTimeout(int ms);
// How long a tool's progress may stand still, 600,000 ms unless a test shortens it.
void setStallTimeout(int ms);

} // namespace tools
