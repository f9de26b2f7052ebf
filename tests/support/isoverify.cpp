#include "support/isoverify.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

QString verifyIsoImage(const QString &image, const IsoManifest &manifest)
{
    QJsonObject files;
    for (auto it = manifest.files.constBegin(); it != manifest.files.constEnd(); ++it)
        files.insert(it.key(), it.value());
    QJsonObject root{{QStringLiteral("dirs"), QJsonArray::fromStringList(manifest.dirs)},
                     {QStringLiteral("files"), files}};
    if (!manifest.rrFiles.isEmpty() || !manifest.rrDirs.isEmpty()) {
        QJsonObject rrFiles;
        for (auto it = manifest.rrFiles.constBegin(); it != manifest.rrFiles.constEnd(); ++it)
            rrFiles.insert(it.key(), it.value());
        root.insert(QStringLiteral("rr_dirs"), QJsonArray::fromStringList(manifest.rrDirs));
        root.insert(QStringLiteral("rr_files"), rrFiles);
        QJsonObject links;
        for (auto it = manifest.rrLinks.constBegin(); it != manifest.rrLinks.constEnd(); ++it)
            links.insert(it.key(), it.value());
        root.insert(QStringLiteral("rr_links"), links);
    }
    if (manifest.udf) {
        root.insert(QStringLiteral("udf"), true);
        if (!manifest.udfFiles.isEmpty() || !manifest.udfDirs.isEmpty()) {
            QJsonObject udfFiles;
            for (auto it = manifest.udfFiles.constBegin(); it != manifest.udfFiles.constEnd(); ++it)
                udfFiles.insert(it.key(), it.value());
            root.insert(QStringLiteral("udf_dirs"), QJsonArray::fromStringList(manifest.udfDirs));
            root.insert(QStringLiteral("udf_files"), udfFiles);
        }
    }
    QTemporaryFile json;
    if (!json.open())
        return QStringLiteral("cannot write the manifest");
    json.write(QJsonDocument(root).toJson());
    json.flush();

    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's interpreter: pycdlib comes from python3-pycdlib.
    checker.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VELMORA_TESTS_DIR "/support/isocheck.py"), image, json.fileName()});
    if (!checker.waitForFinished(600000))
        return QStringLiteral("the image check did not finish");
    const QString output = QString::fromUtf8(checker.readAll()).trimmed();
    if (checker.exitStatus() != QProcess::NormalExit || checker.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("the image check failed") : output;
    return QString();
}
