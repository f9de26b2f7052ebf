#include "audiocd/cuesheet.h"

#include "app/logging.h"
#include "app/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

namespace cue {

int Track::sectorBytes() const
{
    switch (mode) {
    case Mode::Mode1Cooked:
        return 2048;
    case Mode::Mode2Cooked:
        return 2336;
    case Mode::Audio:
    case Mode::Mode1Raw:
    case Mode::Mode2Raw:
    case Mode::Other:
        break;
    }
    return 2352;
}

QString Problem::text() const
{
    return line > 0 ? Velmora::tr("第 %1 行：%2").arg(line).arg(what) : what;
}

bool Disc::hasText() const
{
    if (!text.disc.title.isEmpty() || !text.disc.performer.isEmpty())
        return true;
    for (const cdtext::Entry &e : text.tracks)
        if (!e.title.isEmpty() || !e.performer.isEmpty())
            return true;
    return false;
}

namespace {

// The words of a line: quoted strings as one, quotes taken off.
QStringList words(const QString &line)
{
    QStringList out;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        while (i < n && line.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        QString word;
        if (line.at(i) == QLatin1Char('"')) {
            const int end = line.indexOf(QLatin1Char('"'), i + 1);
            word = line.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? n : end + 1;
        } else {
            while (i < n && !line.at(i).isSpace())
                word += line.at(i++);
        }
        out << word;
    }
    return out;
}

// mm:ss:ff, minutes past 99 allowed (some sheets count long images so).
bool frames(const QString &text, qint64 *out)
{
    static const QRegularExpression msf(QStringLiteral("^(\\d{1,3}):(\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch m = msf.match(text);
    if (!m.hasMatch())
        return false;
    const int s = m.captured(2).toInt(), f = m.captured(3).toInt();
    if (s > 59 || f > 74)
        return false;
    *out = (qint64(m.captured(1).toInt()) * 60 + s) * 75 + f;
    return true;
}

QString decoded(const QByteArray &text)
{
    QByteArray bytes = text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0)
        return utf8;
    if (QTextCodec *gb = QTextCodec::codecForName("GB18030"))
        return gb->toUnicode(bytes);
    return QString::fromLatin1(bytes);
}

// A file named by the sheet, beside it: as named, else with its folders written the
// Windows way or its letters in another case, as sheets made on Windows name them.
QString findBeside(const QString &folder, QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    const QString base = QFileInfo(name).fileName();
    if (QFileInfo(dir.filePath(base)).isFile())
        return dir.filePath(base);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries)
        if (entry.compare(base, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return QString();
}

} // namespace

bool read(const QString &path, Sheet *sheet, Problem *problem)
{
    QFile file(path);
    // A sheet is text of a few kilobytes; a big file is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20)) {
        *problem = {0, Velmora::tr("无法读取 CUE 表 %1").arg(QFileInfo(path).fileName())};
        return false;
    }
    if (!parse(file.readAll(), QFileInfo(path).absolutePath(), sheet, problem))
        return false;
    sheet->path = path;
    return true;
}

bool parse(const QByteArray &text, const QString &folder, Sheet *sheet, Problem *problem)
{
    *sheet = Sheet();
    const QStringList lines = decoded(text).split(QLatin1Char('\n'));
    const auto fail = [problem](int line, const QString &what) {
        *problem = {line, what};
        return false;
    };
    Track *track = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const int line = i + 1;
        const QStringList w = words(lines.at(i).trimmed());
        if (w.isEmpty())
            continue;
        const QString command = w.first().toUpper();
        const QString arg = w.value(1);
        if (command == QLatin1String("REM") || command == QLatin1String("CDTEXTFILE")
            || command == QLatin1String("SONGWRITER"))
            continue;
        if (command == QLatin1String("FILE")) {
            if (w.size() < 2)
                return fail(line, Velmora::tr("FILE 缺少文件名"));
            File f;
            f.name = arg;
            f.line = line;
            const QString type = w.value(2).toUpper();
            if (type == QLatin1String("BINARY"))
                f.type = FileType::Binary;
            else if (type == QLatin1String("MOTOROLA"))
                f.type = FileType::Motorola;
            else if (type == QLatin1String("WAVE") || type == QLatin1String("AIFF") || type == QLatin1String("MP3")
                     || type == QLatin1String("FLAC"))
                f.type = FileType::Audio;
            else
                return fail(line, Velmora::tr("不认识的文件类型 %1").arg(w.value(2)));
            f.path = findBeside(folder, f.name);
            if (f.path.isEmpty())
                return fail(line, Velmora::tr("找不到文件 %1").arg(f.name));
            sheet->files << f;
            continue;
        }
        if (command == QLatin1String("TRACK")) {
            if (sheet->files.isEmpty())
                return fail(line, Velmora::tr("TRACK 之前没有 FILE"));
            bool ok = false;
            const int number = arg.toInt(&ok);
            if (!ok || number != sheet->tracks.size() + 1 || number > 99)
                return fail(line, Velmora::tr("轨道编号 %1 不连续").arg(arg));
            Track t;
            t.number = number;
            t.line = line;
            t.modeName = w.value(2).toUpper();
            if (t.modeName == QLatin1String("AUDIO"))
                t.mode = Mode::Audio;
            else if (t.modeName == QLatin1String("MODE1/2048"))
                t.mode = Mode::Mode1Cooked;
            else if (t.modeName == QLatin1String("MODE1/2352"))
                t.mode = Mode::Mode1Raw;
            else if (t.modeName == QLatin1String("MODE2/2352"))
                t.mode = Mode::Mode2Raw;
            else if (t.modeName == QLatin1String("MODE2/2336"))
                t.mode = Mode::Mode2Cooked;
            else if (!t.modeName.isEmpty())
                t.mode = Mode::Other;
            else
                return fail(line, Velmora::tr("TRACK 缺少轨道类型"));
            sheet->tracks << t;
            track = &sheet->tracks.last();
            continue;
        }
        if (command == QLatin1String("TITLE") || command == QLatin1String("PERFORMER")) {
            QString &into = command == QLatin1String("TITLE") ? (track ? track->title : sheet->title)
                                                              : (track ? track->performer : sheet->performer);
            into = arg;
            continue;
        }
        if (command == QLatin1String("CATALOG")) {
            static const QRegularExpression digits(QStringLiteral("^\\d{13}$"));
            if (!digits.match(arg).hasMatch())
                return fail(line, Velmora::tr("CATALOG 应为 13 位数字"));
            sheet->catalog = arg.toLatin1();
            continue;
        }
        if (!track)
            return fail(line, Velmora::tr("%1 只能用在 TRACK 之后").arg(command));
        if (command == QLatin1String("INDEX")) {
            bool ok = false;
            const int number = arg.toInt(&ok);
            qint64 at = 0;
            if (!ok || number < 0 || number > 99 || !frames(w.value(2), &at))
                return fail(line, Velmora::tr("INDEX 的格式不对"));
            const int expected = track->index1.valid() ? 2 + track->more.size() : (track->index0.valid() ? 1 : -1);
            if ((expected >= 0 && number != expected) || (expected < 0 && number > 1))
                return fail(line, Velmora::tr("INDEX %1 的顺序不对").arg(arg));
            if (track->postgap > 0)
                return fail(line, Velmora::tr("INDEX 应在 POSTGAP 之前"));
            const Position position{sheet->files.size() - 1, at, line};
            if (number == 0)
                track->index0 = position;
            else if (number == 1)
                track->index1 = position;
            else
                track->more << position;
            continue;
        }
        if (command == QLatin1String("PREGAP") || command == QLatin1String("POSTGAP")) {
            qint64 length = 0;
            if (!frames(arg, &length))
                return fail(line, Velmora::tr("%1 的格式不对").arg(command));
            if (command == QLatin1String("PREGAP")) {
                if (track->index0.valid() || track->index1.valid())
                    return fail(line, Velmora::tr("PREGAP 应在 INDEX 之前"));
                track->pregap = length;
            } else {
                track->postgap = length;
            }
            continue;
        }
        if (command == QLatin1String("ISRC")) {
            static const QRegularExpression isrc(QStringLiteral("^[A-Z0-9]{5}\\d{7}$"));
            if (!isrc.match(arg.toUpper()).hasMatch())
                return fail(line, Velmora::tr("ISRC 应为 12 个字母和数字"));
            track->isrc = arg.toUpper().toLatin1();
            continue;
        }
        if (command == QLatin1String("FLAGS")) {
            for (int k = 1; k < w.size(); ++k) {
                const QString flag = w.at(k).toUpper();
                if (flag == QLatin1String("PRE"))
                    track->preEmphasis = true;
                else if (flag == QLatin1String("DCP"))
                    track->copyPermitted = true;
                else if (flag == QLatin1String("4CH"))
                    track->fourChannel = true;
                // SCMS: the drive's own serial copy management, which the cue sheet
                // leaves at its default.
            }
            continue;
        }
        // What does not change the disc (a program's own remarks) is passed over.
        qCInfo(lcAudioCd) << "CUE sheet line" << line << "not used:" << command;
    }
    if (sheet->tracks.isEmpty())
        return fail(0, Velmora::tr("CUE 表中没有轨道"));
    for (const Track &t : qAsConst(sheet->tracks))
        if (!t.index1.valid())
            return fail(t.line, Velmora::tr("轨道 %1 没有 INDEX 01").arg(t.number));
    return true;
}

// Up to a whole sector, before LBA 0 too (a first pre-gap from a file).
static qint64 toWholeSector(qint64 bytes)
{
    constexpr qint64 kSector = audio::kSectorBytes;
    return bytes >= 0 ? (bytes + kSector - 1) / kSector * kSector : -(-bytes / kSector * kSector);
}

bool layOut(const Sheet &sheet, const QVector<Samples> &samples, Disc *disc, Problem *problem)
{
    *disc = Disc();
    constexpr qint64 kSector = audio::kSectorBytes;
    const auto fail = [problem](int line, const QString &what) {
        *problem = {line, what};
        return false;
    };
    const auto isData = [](const Track &t) { return t.mode != Mode::Audio; };
    const auto isMode2 = [](const Track &t) { return t.mode == Mode::Mode2Raw || t.mode == Mode::Mode2Cooked; };
    for (int k = 0; k < sheet.tracks.size(); ++k) {
        const Track &t = sheet.tracks.at(k);
        if (t.mode == Mode::Other)
            return fail(t.line, Velmora::tr("轨道 %1 的类型 %2 无法刻录，只能刻录音频、MODE1 和 MODE2 数据轨道")
                                    .arg(t.number).arg(t.modeName));
        // Data comes first, all of one mode: a disc is CD-ROM or CD-ROM XA, and audio
        // between data tracks is what no player or reader expects.
        if (isData(t) && k > 0 && !isData(sheet.tracks.at(k - 1)))
            return fail(t.line, Velmora::tr("轨道 %1 是数据轨道：数据轨道只能在音频轨道之前").arg(t.number));
        if (isData(t) && k > 0 && isMode2(t) != isMode2(sheet.tracks.first()))
            return fail(t.line, Velmora::tr("轨道 %1 的类型 %2 与第 1 轨不同：一张光盘的数据轨道只能是同一种模式")
                                    .arg(t.number).arg(t.modeName));
    }
    // Each file in the sectors of the tracks it holds.
    QVector<int> sectorOf(sheet.files.size(), 0);
    for (const Track &t : sheet.tracks) {
        QVector<Position> indexes{t.index0, t.index1};
        for (const Position &p : qAsConst(indexes)) {
            if (!p.valid())
                continue;
            if (isData(t) && sheet.files.at(p.file).type != FileType::Binary)
                return fail(sheet.files.at(p.file).line,
                            Velmora::tr("数据轨道的文件 %1 应为 BINARY 类型").arg(sheet.files.at(p.file).name));
            if (sectorOf[p.file] != 0 && sectorOf[p.file] != t.sectorBytes())
                return fail(p.line, Velmora::tr("文件 %1 中的轨道扇区大小不同").arg(sheet.files.at(p.file).name));
            sectorOf[p.file] = t.sectorBytes();
        }
    }
    for (int f = 0; f < sheet.files.size(); ++f) {
        const Samples &s = samples.value(f);
        if (sectorOf[f] == 0)
            sectorOf[f] = int(kSector);
        if (s.bytes % 4 != 0)
            return fail(sheet.files.at(f).line,
                        Velmora::tr("文件 %1 的长度不是完整的音频采样").arg(sheet.files.at(f).name));
    }
    // A raw track's sectors say what they are: a sync pattern and the mode byte.
    for (const Track &t : sheet.tracks) {
        if (t.mode != Mode::Mode1Raw && t.mode != Mode::Mode2Raw)
            continue;
        QFile file(samples.value(t.index1.file).path);
        const QByteArray header = file.open(QIODevice::ReadOnly) && file.seek(samples.value(t.index1.file).offset + t.index1.frames * kSector)
                                      ? file.read(16) : QByteArray();
        const char mode = t.mode == Mode::Mode1Raw ? 1 : 2;
        if (header.size() != 16 || header.left(12) != QByteArray::fromHex("00ffffffffffffffffffff00") || header.at(15) != mode)
            return fail(t.line, Velmora::tr("轨道 %1 的数据不是 %2 扇区").arg(t.number).arg(t.modeName));
    }
    // Where a track's own data begins in its files: its index 0, else its index 1.
    const auto first = [](const Track &t) { return t.index0.valid() ? t.index0 : t.index1; };
    const auto before = [](const Position &a, const Position &b) {
        return a.file < b.file || (a.file == b.file && a.frames < b.frames);
    };
    // Every index within its file and after the one before it.
    Position last{0, 0, 0};
    for (const Track &t : sheet.tracks) {
        QVector<Position> indexes;
        if (t.index0.valid())
            indexes << t.index0;
        indexes << t.index1 << t.more;
        for (const Position &p : qAsConst(indexes)) {
            if (before(p, last))
                return fail(p.line, Velmora::tr("INDEX 的位置早于前一个"));
            if (p.frames * sectorOf.at(p.file) > samples.value(p.file).bytes)
                return fail(p.line, Velmora::tr("INDEX 的位置超出了文件 %1 的长度").arg(sheet.files.at(p.file).name));
            last = p;
        }
    }

    const int count = sheet.tracks.size();
    // Sectors of index 0 each track has, the generated and the file's.
    const auto ownPause = [&](int k) -> qint64 {
        const Track &t = sheet.tracks.at(k);
        qint64 fromFile = 0;
        if (t.index0.valid()) {
            if (t.index0.file == t.index1.file) {
                fromFile = t.index1.frames - t.index0.frames;
            } else {
                const auto sectors = [&](int f) { return (samples.value(f).bytes + sectorOf.at(f) - 1) / sectorOf.at(f); };
                fromFile = sectors(t.index0.file) - t.index0.frames;
                for (int f = t.index0.file + 1; f < t.index1.file; ++f)
                    fromFile += sectors(f);
                fromFile += t.index1.frames;
            }
        }
        return t.pregap + fromFile;
    };
    // Track 1's pre-gap begins at LBA -150: a shorter one is filled with silence up to
    // it, a longer one (a hidden track before the first) reaches into the program area.
    qint64 cursor = -audio::kFirstPregapSectors + qMax<qint64>(0, audio::kFirstPregapSectors - ownPause(0));
    cursor *= kSector; // bytes from LBA 0 from here on
    QVector<qint64> index0At(count), index1At(count);
    for (int k = 0; k < count; ++k) {
        const Track &t = sheet.tracks.at(k);
        index0At[k] = cursor / kSector;
        cursor += t.pregap * kSector;
        // The track's data: from its first index to the next track's, across files.
        const Position from = first(t);
        const Position to = k + 1 < count ? first(sheet.tracks.at(k + 1))
                                          : Position{int(sheet.files.size()) - 1, -1, 0};
        audio::DiscLayout::Track placed;
        placed.data = isData(t);
        placed.mode2 = isMode2(t);
        placed.isrc = t.isrc;
        placed.control = quint8((t.preEmphasis ? 1 : 0) | (t.copyPermitted ? 2 : 0) | (t.fourChannel ? 8 : 0));
        QVector<Position> indexes{t.index1};
        indexes << t.more;
        QVector<qint64> indexAt(indexes.size(), -1);
        for (int f = from.file; f <= to.file; ++f) {
            const Samples &s = samples.value(f);
            const qint64 size = sectorOf.at(f); // the file's sector, in bytes
            const qint64 a = f == from.file ? from.frames * size : 0;
            const qint64 b = f == to.file && to.frames >= 0 ? to.frames * size : s.bytes;
            for (int x = 0; x < indexes.size(); ++x)
                if (indexes.at(x).file == f && indexAt.at(x) < 0)
                    indexAt[x] = cursor / kSector + (indexes.at(x).frames * size - a) / size;
            if (b > a && isData(t)) {
                if ((b - a) % size != 0)
                    return fail(sheet.files.at(f).line,
                                Velmora::tr("文件 %1 的长度不是整数个扇区").arg(sheet.files.at(f).name));
                disc->data.append({cursor / kSector, (b - a) / size, s.path, s.offset + a, int(size)});
                cursor += (b - a) / size * kSector;
            } else if (b > a) {
                disc->pieces.append({cursor, b - a, s.path, s.offset + a, sheet.files.at(f).type == FileType::Motorola});
                cursor += b - a;
            }
            // A file ends on a whole sector: the next begins on a sector of its own.
            if (f != to.file || to.frames < 0)
                cursor = toWholeSector(cursor);
        }
        cursor = toWholeSector(cursor);
        cursor += t.postgap * kSector;
        index1At[k] = indexAt.first();
        placed.start = quint32(indexAt.first());
        placed.pause = quint32(indexAt.first() - index0At[k]);
        placed.at = qint64(placed.start) * kSector;
        for (int x = 1; x < indexAt.size(); ++x)
            placed.moreIndexes << quint32(indexAt.at(x));
        disc->layout.tracks << placed;
    }
    disc->layout.leadOut = quint32(cursor / kSector);
    for (int k = 0; k < count; ++k) {
        const qint64 end = k + 1 < count ? index0At[k + 1] : qint64(disc->layout.leadOut);
        audio::DiscLayout::Track &placed = disc->layout.tracks[k];
        placed.bytes = (end - placed.start) * kSector;
        if (end - qint64(placed.start) < audio::kMinimumSectors)
            return fail(sheet.tracks.at(k).line, Velmora::tr("轨道 %1 短于 4 秒").arg(k + 1));
        // From data to audio the disc needs a pause of at least 2 seconds between them.
        if (k > 0 && disc->layout.tracks.at(k - 1).data && !placed.data && placed.pause < quint32(audio::kFirstPregapSectors))
            return fail(sheet.tracks.at(k).line,
                        Velmora::tr("数据轨道之后的轨道 %1 需要至少 2 秒的间隔（PREGAP 00:02:00 或 INDEX 00）").arg(k + 1));
    }
    disc->layout.catalog = sheet.catalog;
    disc->text.disc = {sheet.title, sheet.performer};
    for (const Track &t : sheet.tracks)
        disc->text.tracks << cdtext::Entry{t.title, t.performer};
    return true;
}

} // namespace cue
