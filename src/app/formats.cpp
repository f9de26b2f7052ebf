#include "app/formats.h"
#include "app/translate.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

QStringList videoBurnFormats;
QStringList audioBurnFormats;

void fillFormatLists()
{
    // What ffmpeg decodes and cameras, phones and old DVDs leave behind. .mka is audio in
    // Matroska: it belongs to the audio list.
    videoBurnFormats = QStringList{"mp4", "m4v", "mov", "mkv", "webm", "avi", "wmv", "flv", "f4v",
                                   "mpg", "mpeg", "vob", "ts", "mts", "m2ts", "3gp", "3g2", "ogv", "mtv"};
    audioBurnFormats = QStringList{"mp3", "wav", "flac", "aac", "ogg", "opus", "m4a", "wma", "ac3",
                                   "aif", "aiff", "ape", "wv", "mka"};
}

namespace formats {
namespace {

// More than a person burns onto one disc from one drop.
constexpr int kMostLooked = 20000;
constexpr int kMostListed = 500;

const QStringList &listFor(Kind kind)
{
    return kind == Kind::Video ? videoBurnFormats : audioBurnFormats;
}

bool takes(const QFileInfo &file, Kind kind)
{
    return listFor(kind).contains(file.suffix().toLower());
}

QString refusalReason(const QFileInfo &file, Kind kind)
{
    const QString suffix = file.suffix().toLower();
    if (kind == Kind::Video && audioBurnFormats.contains(suffix))
        return Velmora::tr("音频文件，请在“音频刻录”中添加");
    if (kind == Kind::Audio && videoBurnFormats.contains(suffix))
        return Velmora::tr("视频文件，请在“影视刻录”中添加");
    if (suffix.isEmpty())
        return Velmora::tr("无法识别的文件类型，可在“数据刻录”中原样刻录");
    return Velmora::tr("不支持 .%1 文件，可在“数据刻录”中原样刻录").arg(suffix);
}

bool asciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// As a person numbers files: runs of digits by their value ("2" before "10") and before
// any other character, the rest without regard to case. Only 0-9 count as digits, so
// the order is one order (full-width digits are characters like the others).
bool numberedBefore(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = asciiDigit(a.at(i));
        const bool digitB = asciiDigit(b.at(j));
        if (digitA != digitB)
            return digitA;
        if (digitA) {
            int endA = i;
            int endB = j;
            while (endA < a.size() && asciiDigit(a.at(endA)))
                ++endA;
            while (endB < b.size() && asciiDigit(b.at(endB)))
                ++endB;
            // Leading zeros do not count; then the longer run is the larger number.
            int startA = i;
            int startB = j;
            while (endA - startA > 1 && a.at(startA) == QLatin1Char('0'))
                ++startA;
            while (endB - startB > 1 && b.at(startB) == QLatin1Char('0'))
                ++startB;
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB;
            const int byDigits = a.midRef(startA, endA - startA).compare(b.midRef(startB, endB - startB));
            if (byDigits != 0)
                return byDigits < 0;
            i = endA;
            j = endB;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // the same but for case or zeros: still one order
}

struct Walk {
    Kind kind;
    QStringList *files;
    QSet<QString> seen; // folders by their real path: a bind mount met twice is read once
    int looked = 0;     // entries read so far
    bool cut = false;   // stopped at the limit
};

void walk(const QString &folder, Walk &walk, int depth)
{
    // A tree deeper than this is a loop through a mount or a bind, not an album.
    if (depth > 32 || walk.cut)
        return;
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (walk.seen.contains(real))
        return;
    walk.seen.insert(real);
    const auto byName = [](const QFileInfo &a, const QFileInfo &b) { return numberedBefore(a.fileName(), b.fileName()); };
    const QDir dir(folder);
    QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::NoSort);
    QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    walk.looked += entries.size() + folders.size();
    // A home folder or a disk dropped by mistake is not read to its end while the window
    // waits, nor listed a file a row.
    if (walk.looked > kMostLooked || walk.files->size() >= kMostListed) {
        walk.cut = true;
        return;
    }
    std::sort(entries.begin(), entries.end(), byName);
    for (const QFileInfo &file : qAsConst(entries)) {
        if (takes(file, walk.kind) && walk.files->size() < kMostListed)
            *walk.files << file.absoluteFilePath();
    }
    std::sort(folders.begin(), folders.end(), byName);
    for (const QFileInfo &sub : qAsConst(folders)) {
        if (!sub.isSymLink())
            ::formats::walk(sub.absoluteFilePath(), walk, depth + 1);
    }
}

} // namespace

Gathered gather(const QStringList &paths, Kind kind)
{
    Gathered gathered;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const int before = gathered.files.size();
            Walk walking{kind, &gathered.files, {}, 0, false};
            walk(info.absoluteFilePath(), walking, 0);
            if (walking.cut)
                gathered.cutFolders << info.absoluteFilePath();
            else if (gathered.files.size() == before)
                gathered.emptyFolders << info.absoluteFilePath();
        } else if (!info.exists()) {
            gathered.refused.append({path, Velmora::tr("文件不存在")});
        } else if (takes(info, kind)) {
            gathered.files << info.absoluteFilePath();
        } else {
            gathered.refused.append({info.absoluteFilePath(), refusalReason(info, kind)});
        }
    }
    return gathered;
}

QString refusalText(const Gathered &gathered, Kind kind)
{
    QStringList lines;
    if (!gathered.refused.isEmpty()) {
        lines << Velmora::tr("以下文件没有添加：");
        for (const auto &refused : gathered.refused)
            lines << Velmora::tr("%1：%2").arg(QFileInfo(refused.first).fileName(), refused.second);
    }
    for (const QString &folder : gathered.cutFolders) {
        if (!lines.isEmpty())
            lines << QString();
        lines << Velmora::tr("文件夹“%1”中的文件太多，只添加了前面找到的 %2 个。请选择更具体的文件夹。")
                     .arg(QDir::toNativeSeparators(folder))
                     .arg(gathered.files.size());
    }
    for (const QString &folder : gathered.emptyFolders) {
        if (!lines.isEmpty())
            lines << QString();
        lines << (kind == Kind::Video
                      ? Velmora::tr("文件夹“%1”及其子文件夹中没有可以刻录的视频文件。").arg(QDir::toNativeSeparators(folder))
                      : Velmora::tr("文件夹“%1”及其子文件夹中没有可以刻录的音频文件。").arg(QDir::toNativeSeparators(folder)));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace formats
