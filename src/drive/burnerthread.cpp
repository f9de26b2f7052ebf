#include "drive/burnerthread.h"

#include "erase/erasedisc.h"
#include "iso/isobuilder.h"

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
}

void BurnerThread::runIsoJob()
{
    for (int i = 0; i < m_paramList.size(); ++i) {
        emit setProgress(i, 0);
        if (buildIsoItem(m_paramList.at(i)))
            emit done(i, QString());
        else
            emit failed(i, QString());
    }
    emit totalDone(QString());
}

bool BurnerThread::buildIsoItem(const JobParams &params)
{
    return buildIsoImage(params);
}

bool BurnerThread::eraseDisc(const QString &driverId)
{
    startTicker();
    const EraseType type = m_paramList.first().value(QStringLiteral("eraseType")) == QLatin1String("1")
                               ? EraseType::Full
                               : EraseType::Quick;
    const bool ok = eraseMedium(driverId, type, [this](quint16 progress) { setDriveProgress(progress); });
    if (ok)
        emit totalDone(QStringLiteral("擦除完成"));
    else
        emit totalFailed(QStringLiteral("擦除失败！"));
    stopTicker();
    return ok;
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
    qDebug() << "set total progress:" << m_counter;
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
