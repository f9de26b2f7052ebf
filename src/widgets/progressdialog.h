#pragma once
#include <QDialog>
#include "app/translate.h"
#include <QPoint>

#include <functional>

class QThread;

namespace jobs {
class JobRunner;
struct Progress;
enum class Status;
}

class QLabel;
class QProgressBar;
class QPushButton;

// The modal dialog of a running burn or erase job.
class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget *parent);

    void prepare();
    void setMessage(const QString &text);
    // How far the job is; without a measure the bar shows work going on.
    void setProgress(const jobs::Progress &progress);
    // The job ended: the bar full if it succeeded, the message coloured by status; the
    // line under the bar then says detail (how fast the disc was written), or nothing.
    void finish(jobs::Status status, const QString &detail = QString());
    // The line under the bar for a measured stage: "已写入 1.20 GB / 4.38 GB · 15.8x（21.9
    // MB/秒） · 刻录机缓冲 98% · 剩余 3 分 20 秒"; "" where the stage measures nothing.
    static QString progressWords(const jobs::Progress &progress);
    // Seconds as people read a time left: "45 秒", "3 分 20 秒", "1 小时 5 分".
    static QString durationText(qint64 seconds);
    QLabel *detailLabel() const { return m_detail; }
    // The outcome's plain reason, shown under the message.
    void setReason(const QString &reason);
    // What the job is doing now; shown while it runs.
    void setStage(const QString &text);
    // The running job: the cancel button stops it (asking first while writingDisc()
    // says a real disc is being written; saying cannotStop when cancel() refuses), and
    // closing the window knows it.
    void watchJob(QThread *worker, std::function<bool()> cancel, std::function<bool()> writingDisc,
                  const QString &cannotStop = Velmora::tr("操作已经开始，无法中途停止，请等待完成。"));
    // watchJob for a job's runner, its measure and stage shown here; the question before
    // stopping comes while a real recorder's disc is being written.
    void watchRunner(jobs::JobRunner *runner, bool realRecorder,
                     const QString &cannotStop = Velmora::tr("操作已经开始，无法中途停止，请等待完成。"));
    bool isRunning() const;
    // A job that cannot be stopped once begun (an erase) offers no cancel; prepare() brings
    // the button back for the next job.
    void setCancellable(bool cancellable);

    QLabel *messageLabel() const { return m_message; }
    QProgressBar *bar() const { return m_bar; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    // The user wants the running job stopped.
    void cancelRequested();
    // Hidden (Esc) while the job runs, or back: the tab shows a mark meanwhile.
    void backgroundChanged(bool inBackground);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void fitMessage();
    QLabel *m_message;
    class QScrollArea *m_scroll;
    QProgressBar *m_bar;
    QLabel *m_detail;
    QPushButton *m_close;
    QPushButton *m_cancel;
    QPoint m_dragOffset;
    bool m_inBackground = false;
    bool m_hasReason = false; // the outcome's reason is under its message
};
