#include "jobs/burnerthread.h"

#include "app/logging.h"
#include "app/paths.h"
#include "audiocd/audiocdengine.h"
#include "tools/toolrunner.h"
#include "erase/erasedisc.h"
#include "iso/isobuilder.h"

#include <QDateTime>
#include <QDir>

#include <optional>

#include <QDebug>
#include <QProcess>
#include <QTime>
#include <QTimer>

BurnerThread::BurnerThread(const QList<JobParams> &paramList, int mode, QObject *parent)
    : QThread(parent), m_paramList(paramList), m_mode(mode)
{
}

BurnerThread::~BurnerThread()
{
    stopTicker();
    delete m_process;
}

void BurnerThread::run()
{
    switch (m_mode) {
    case 4:
        runIsoJob();
        break;
    case 5:
        if (m_paramList.isEmpty()) {
            emit totalFailed(QStringLiteral("擦除失败！"));
            break;
        }
        eraseDisc(m_paramList.first().value(QStringLiteral("driverId")));
        break;
    case 6:
        runAudioCdJob();
        break;
    default:
        break;
    }
    // The process and its notifiers belong to this thread: they go before it ends, never
    // from the destructor on another thread.
    delete m_process;
    m_process = nullptr;
}

bool BurnerThread::cancel()
{
    if (m_stage == Stage::Unstoppable)
        return false;
    m_cancel.request();
    return true;
}

void BurnerThread::fail(const QString &text, ResultCode why)
{
    if (why != Result::Ok)
        emit failureReason(jobs::plainReason(why));
    emit totalFailed(m_cancel.requested() ? QStringLiteral("已取消") : text);
}

void BurnerThread::runIsoJob()
{
    for (int i = 0; i < m_paramList.size(); ++i) {
        if (m_cancel.requested()) {
            emit failed(i, QStringLiteral("已取消"));
            continue;
        }
        emit setProgress(i, 0);
        m_itemReason = Result::Ok;
        m_itemSkipped.clear();
        if (buildIsoItem(m_paramList.at(i))) {
            // Made, but without what could not be read: say so, and which.
            if (m_itemSkipped.isEmpty())
                emit done(i, QString());
            else
                emit done(i, QStringLiteral("完成，但有 %1 个文件未能读取").arg(m_itemSkipped.size())
                                 + QLatin1Char('\n') + m_itemSkipped.join(QLatin1Char('\n')));
        } else
            emit failed(i, m_cancel.requested() ? QStringLiteral("已取消")
                                                : (m_itemReason != Result::Ok ? jobs::plainReason(m_itemReason)
                                                                              : QString()));
    }
    emit totalDone(QString());
}

bool BurnerThread::buildIsoItem(const JobParams &params)
{
    return buildIsoImage(params, [this] { return m_cancel.requested(); }, &m_itemReason, &m_itemSkipped);
}

bool BurnerThread::eraseDisc(const QString &driverId)
{
    startTicker();
    const EraseType type = m_paramList.first().value(QStringLiteral("eraseType")) == QLatin1String("1")
                               ? EraseType::Full
                               : EraseType::Quick;
    jobs::DriveReservation drive(driverId);
    ResultCode why = Result::Ok;
    bool ok = false;
    if (!drive.valid()) {
        emit failureReason(jobs::driveInUseText());
    } else if (m_cancel.requested()) {
        why = Result::Cancelled;
    } else {
        // Once the drive is blanking, stopping would leave a disc nobody can use.
        setStage(Stage::Unstoppable);
        ok = eraseMedium(driverId, type, [this](quint16 progress) { setDriveProgress(progress); }, &why);
    }
    drive.release();
    // The ticker stops first: no progress may follow the job's last word.
    stopTicker();
    if (ok)
        emit totalDone(QStringLiteral("擦除完成"));
    else
        fail(QStringLiteral("擦除失败！"), why);
    return ok;
}

void BurnerThread::runAudioCdJob()
{
    QStringList sources;
    QString deviceId;
    for (const JobParams &params : qAsConst(m_paramList)) {
        sources << params.value(QStringLiteral("oriFilePath"));
        deviceId = params.value(QStringLiteral("deviceId"));
    }
    // The recorder first: a job that cannot have it makes nothing at all.
    jobs::DriveReservation drive(deviceId);
    if (!drive.valid()) {
        emit failureReason(jobs::driveInUseText());
        emit totalFailed(QStringLiteral("刻录失败！"));
        return;
    }

    const QString jobFolder = makeJobTempDir();
    std::optional<JobFolderLease> lease;
    lease.emplace(jobFolder);
    delete m_process;
    m_process = new QProcess;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("hhmmsszzz"));
    startTicker();
    // A job that ends without a disc, cancelled or failed, takes its converted WAVs with it.
    bool succeeded = false;
    const auto finish = [&] {
        stopTicker();
        if (m_cancel.requested() || (!succeeded && !keepFailedJobFolders())) {
            lease.reset();
            QDir(jobFolder).removeRecursively();
        }
    };

    // Hours of decoding are wasted when the disc then cannot take the tracks: ask first.
    ResultCode why = Result::Ok;
    const audiocd::Room room = audiocd::checkRoom(sources, deviceId, &why);
    if (room != audiocd::Room::Fits) {
        finish();
        clearTemporaryFolders(lease);
        fail(room == audiocd::Room::TooLong ? QStringLiteral("光盘空间不足，无法刻录全部曲目！")
                                            : QStringLiteral("刻录失败！"),
             why);
        return;
    }

    const auto cancelled = [this] { return m_cancel.requested(); };
    QStringList wavs;
    for (int i = 0; i < sources.size(); ++i) {
        const QString wav = jobFolder + QLatin1Char('/') + stamp + QLatin1Char('_') + QString::number(i)
                            + QStringLiteral(".wav");
        wavs << wav;
        if (!tools::run(m_process, QStringLiteral("ffmpeg"), audiocd::wavArguments(sources.at(i), wav),
                        "ffmpeg param:", cancelled)) {
            finish();
            if (tools::programPath(QStringLiteral("ffmpeg")).isEmpty())
                emit failureReason(jobs::plainReason(Result::ToolMissing));
            emit totalFailed(m_cancel.requested() ? QStringLiteral("已取消") : QStringLiteral("音乐转码失败！"));
            return;
        }
        QThread::msleep(1000);
    }
    disconnect(m_process, nullptr, this, nullptr);

    setStage(Stage::WritingDisc);
    const bool written = audiocd::writeAudioTracks(wavs, deviceId, cancelled, &why);
    succeeded = written;
    finish();
    clearTemporaryFolders(lease);
    if (written)
        emit totalDone(QStringLiteral("刻录成功！"));
    else
        fail(QStringLiteral("刻录失败！"), why);
}

void BurnerThread::startTicker()
{
    m_counter = 0;
    m_driveProgress = -1;
    m_ticker = new QThread;
    auto *timer = new QTimer;
    timer->setInterval(1000);
    // Direct: the tick runs in the ticker thread, since this worker has no event loop.
    connect(timer, &QTimer::timeout, this, &BurnerThread::updateProgress, Qt::DirectConnection);
    connect(m_ticker, &QThread::finished, timer, &QObject::deleteLater, Qt::DirectConnection);
    timer->moveToThread(m_ticker);
    // Started from inside the ticker thread: a timer may only start in its own thread.
    connect(m_ticker, &QThread::started, timer, qOverload<>(&QTimer::start), Qt::DirectConnection);
    m_ticker->start(QThread::InheritPriority);
}

void BurnerThread::stopTicker()
{
    if (!m_ticker)
        return;
    m_ticker->quit();
    m_ticker->wait();
    delete m_ticker;
    m_ticker = nullptr;
}

void BurnerThread::updateProgress()
{
    qCDebug(lcJobs) << "set total progress:" << m_counter;
    const int drive = m_driveProgress;
    if (drive >= 0) {
        // The drive knows how far it is; stop short of 300, which means "finished".
        m_counter = drive * 290 / 65535;
    } else if (m_counter <= 290) {
        // Seeded from the clock on every tick, as the estimate always was.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        qsrand(uint(QTime::currentTime().msec()));
        m_counter += qrand() % 3;
        QT_WARNING_POP
    } else {
        m_counter = 290;
    }
    emit setTotalProgress(m_counter);
}
