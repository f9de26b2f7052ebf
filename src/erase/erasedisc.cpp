#include "erase/erasedisc.h"
#include "app/translate.h"

#include "app/logging.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"

#include <QBuffer>
#include <QDebug>


using namespace mmc;

namespace {
constexpr int kFullEraseWaitMs = 2 * 60 * 60 * 1000;
constexpr int kMinimalEraseWaitMs = 10 * 60 * 1000;

// The erase's failures go to the log; the user reads the result code in plain words.
void errorLine(const QString &text)
{
    qCWarning(lcDrive).noquote() << text;
}

void reportCode(ResultCode code)
{
    errorLine(Velmora::tr("擦除失败，错误码: 0x%1 (%2)")
                  .arg(code, 8, 16, QLatin1Char('0'))
                  .arg(resultText(code)));
}

bool overwriteStart(Recorder &recorder, quint16 current, ResultCode &code)
{
    bool needsClosing = false;
    code = recorder.prepareOverwrite(current, &needsClosing, {}, 32);
    // 32 sectors of zeros cover the ISO 9660 / UDF descriptors at sectors 16-31, so
    // readers (and our blank check) find no file system any more.
    if (!Result::failed(code)) {
        QByteArray zeros(64 * 1024, '\0');
        QBuffer source(&zeros);
        source.open(QIODevice::ReadOnly);
        code = recorder.writeTrackData(source, zeros.size(), 2048, 0, {});
    }
    if (!Result::failed(code))
        code = recorder.finishOverwrite(current, needsClosing);
    if (Result::failed(code)) {
        reportCode(code);
        return false;
    }
    return true;
}
} // namespace

bool eraseMedium(const DriveRef &drive, EraseType type,
                 const std::function<void(quint16)> &driveProgress, ResultCode *why)
{
    ResultCode code = Result::Ok;
    // Every way out below reports through code; the caller learns the last one.
    struct Reason {
        ResultCode &code;
        ResultCode *why;
        ~Reason() { if (why) *why = code; }
    } reason{code, why};
    // A rewritable disc with files on it is one the desktop has mounted.
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code, RecorderAccess::Unmounting);
    if (!recorder) {
        errorLine(Velmora::tr("无法打开设备 %1，错误代码: 0x%2 (%3)")
                      .arg(drive.node)
                      .arg(code, 8, 16, QLatin1Char('0'))
                      .arg(resultText(code)));
        return false;
    }

    quint16 current = profile::None;
    code = recorder->loadedProfile(&current, 30'000);
    if (Result::failed(code)) {
        reportCode(code);
        return false;
    }
    Recorder::TrayLock tray(*recorder);
    if (profile::isOverwritable(current)) {
        if (recorder->neverFormatted()) {
            qCDebug(lcDrive) << profile::name(current) << "was never formatted: nothing to erase";
            return true;
        }
        qCDebug(lcDrive) << "erasing" << profile::name(current) << "by overwriting its start";
        return overwriteStart(*recorder, current, code);
    }

    if (!profile::isBlankable(current)) {
        code = Result::MediumNotSupported;
        reportCode(code);
        return false;
    }
    // Both kinds go with IMMED and are polled: a quick erase still takes a minute or
    // more on some drives, and the drive's progress feeds the bar.
    const int waitMs = type == EraseType::Full ? kFullEraseWaitMs : kMinimalEraseWaitMs;
    ScsiResult result;
    code = recorder->runWaiting(blank(type == EraseType::Full ? 0 : 1, true), {}, &result, waitMs);
    if (result.transportError) {
        reportCode(code);
        qCDebug(lcDrive) << "擦除失败";
        return false;
    }
    if (result.status != 0) {
        errorLine(Velmora::tr("SCSI命令执行失败，状态码: 0x%1 (%2: %3)")
                      .arg(result.status, 2, 16, QLatin1Char('0'))
                      .arg(result.sense.toString(), resultText(code)));
        qCDebug(lcDrive) << "SCSI命令执行失败" << profile::name(current);
        return false;
    }
    // The drive accepted the command and blanks on its own; wait until it is ready.
    code = recorder->waitUntilReady(waitMs, driveProgress);
    if (Result::failed(code)) {
        reportCode(code);
        return false;
    }
    qCDebug(lcDrive) << "erase command done on" << recorder->deviceNode()
             << "- the drive may need a few minutes more; do not eject the disc at once";
    return true;
}
