#pragma once
#include <QList>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class SpeedCombo;
#include "app/formats.h"
#include "drive/drivemodel.h"
#include "media/mediaprobe.h"
#include "widgets/listpage.h"

class CapacityBar;
class FileListArea;
class DriveCombo;
class ListActionBar;
class ProgressDialog;

namespace jobs {
class JobRunner;
struct ItemResult;
struct Outcome;
}

// What the video DVD and audio CD pages share: a file list filtered by suffix, fed by
// the file dialog, a folder's own files and drag and drop; a busy flag that refuses list
// changes while a job runs; the modal progress dialog and the outcome in every row.
class MediaPage : public ListPage
{
    Q_OBJECT
public:
    ~MediaPage() override { *m_gone = true; }
    ListActionBar *operationBar() const { return m_bar; }
    FileListArea *listArea() const { return m_list; }
    ProgressDialog *progressDialog() const { return m_progress; }
    // True while files added to the list are still being probed.
    bool isProbing() const { return m_probing > 0; }
    // The files of the next job: every listed file but those left out, in list order.
    QStringList jobFiles();
    // The row of each of those files (after jobFiles()).
    QList<int> jobRows() const { return m_jobRows; }

public slots:
    void addFile();
    void addDir();
    // The checks, the blank check on a worker thread (a spinning-up drive can take many
    // seconds), then startJob() on the drive checked; the window keeps answering meanwhile.
    void burn();
    // A failure's plain reason; shown under the outcome when it arrives.
    void onFailureReason(const QString &text);
    // One file of the running job ended by itself (it could not be converted): its row
    // says so.
    void onItemEnded(int jobIndex, const jobs::ItemResult &result);
    // The job's result is files in folder (the virtual recorder's): said at the end, and
    // each burnt row gets a button that opens the folder.
    void onResultAt(const QString &folder, const QStringList &files);
    void onDragAndDrop(const QList<QUrl> &urls) override;

protected:
    // formats: the accepted suffixes (lower case); need: the stream every file must have.
    MediaPage(const QStringList *formats, MediaNeed need, QWidget *parent);
    void setUp(FileListArea *list);

    // The page's drive list and its job, started once the disc is known to be blank.
    virtual DriveCombo *targetDrives() const = 0;
    // Its "刻录速度", filled with what the drive offers for the disc in it.
    virtual SpeedCombo *speedChoice() const = 0;
    virtual void startJob(const DriveEntry &drive) = 0;
    // The room the listed files need against medium's (or the usual disc's when none is
    // known), on the bar; and the refusal when they do not fit ("" when they do).
    virtual void showRoom(CapacityBar *bar, const MediumInfo &medium) = 0;
    virtual QString roomProblem(const MediumInfo &medium) = 0;
    // Shows the room again, for a choice that changes what the list takes.
    void updateRoom();
    // A row was added for a file (the page may give it more: a video's subtitles).
    virtual void rowAppended(int row) { Q_UNUSED(row) }
    // A listed file's probe answered (every row of that file learns it).
    virtual void fileProbed(const QString &path, const MediaFacts &facts) { Q_UNUSED(path) Q_UNUSED(facts) }
    VirtualTask virtualTask() const;
    // The checks before a job that need no drive, in order; false after the message.
    bool readyToBurn(const DriveEntry &drive);
    // A job begins: the dialog is reset and the page is busy until the outcome.
    void beginJob();
    // Starts the page's job and runs the progress dialog until the user closes it: the
    // runner's reports go to the dialog and the rows, its outcome ends the job. The
    // cancel button asks first while a real disc is being written.
    void startRunner(jobs::JobRunner *runner, const DriveRef &drive);
    // Damaged files the user chose to burn as far as they could be converted.
    QStringList acceptedShort() const { return m_acceptShort; }

signals:
    // Rows came, went, or learnt their playing time: the room shown may have changed.
    void listChanged();

private:
    // Adds what the files and folders hold that this page burns; says what it left out.
    void addPaths(const QStringList &paths);
    formats::Kind kind() const;
    void finishJob(const jobs::Outcome &outcome);
    // Probes the rows not probed yet, beside the window; their rows learn the answer.
    void probeNewRows();
    void applyProbe(const QString &path, const MediaFacts &facts);
    // After the probes: names the files left out, then the blank check and the job.
    void continueBurn();
    // What the chosen drive holds, asked beside the window; the bar follows.
    void askMedium();

    const QStringList *m_formats;
    ListActionBar *m_bar;
    FileListArea *m_list = nullptr;
    ProgressDialog *m_progress;
    QString m_reason;
    MediaNeed m_need;
    int m_probing = 0;
    // Set when the panel goes, for the probers still running.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
    bool m_burnWhenProbed = false;
    QList<int> m_jobRows; // the row of each file of the running job
    QStringList m_cutShort; // the last job's damaged files
    QStringList m_acceptShort;
    QString m_resultFolder;
    QStringList m_resultFiles;
    MediumInfo m_medium;  // what the chosen drive held when last asked
    QString m_mediumId;
};
