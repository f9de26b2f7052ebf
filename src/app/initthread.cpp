#include "app/initthread.h"

#include "app/logging.h"
#include "app/paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

InitThread::InitThread(QObject *parent) : QThread(parent) {}

void InitThread::run()
{
    qCDebug(lcJobs) << "delete temp file begin";
    if (runsInstalled())
        return; // nothing of ours lies beside an installed program
    QDir codecDir(QCoreApplication::applicationDirPath() + QLatin1String("/res/codec"));
    const QFileInfoList entries = codecDir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot,
        QDir::Unsorted);
    // Failures are ignored on purpose: a file in use now is simply removed next start.
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            QDir sub(entry.absoluteFilePath());
            if (sub.exists())
                sub.removeRecursively();
        } else if (QFile::exists(entry.absoluteFilePath())) {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}
