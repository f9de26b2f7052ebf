#include "support/isoverify.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

static QJsonObject jsonOf(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QString verifyIsoImage(const QString &image, const IsoManifest &manifest)
{
    QJsonObject root{{QStringLiteral("dirs"), QJsonArray::fromStringList(manifest.dirs)},
                     {QStringLiteral("files"), jsonOf(manifest.files)}};
    if (!manifest.rrFiles.isEmpty() || !manifest.rrDirs.isEmpty()) {
        root.insert(QStringLiteral("rr_dirs"), QJsonArray::fromStringList(manifest.rrDirs));
        root.insert(QStringLiteral("rr_files"), jsonOf(manifest.rrFiles));
        root.insert(QStringLiteral("rr_links"), jsonOf(manifest.rrLinks));
    }
    if (manifest.udf) {
        root.insert(QStringLiteral("udf"), true);
        if (!manifest.udfFiles.isEmpty() || !manifest.udfDirs.isEmpty()) {
            root.insert(QStringLiteral("udf_dirs"), QJsonArray::fromStringList(manifest.udfDirs));
            root.insert(QStringLiteral("udf_files"), jsonOf(manifest.udfFiles));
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
