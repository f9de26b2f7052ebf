#include "jobs/subtitles.h"
#include "jobs/dvdmenu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QLocale>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>

namespace jobs::subtitles {

namespace {

const QStringList &subtitleSuffixes()
{
    static const QStringList suffixes{QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa")};
    return suffixes;
}

// Language tags seen in subtitle file names, as the two-letter codes DVD players know.
QString normalLanguage(const QString &tag)
{
    static const QHash<QString, QString> known{
        {QStringLiteral("chi"), QStringLiteral("zh")}, {QStringLiteral("zho"), QStringLiteral("zh")},
        {QStringLiteral("chs"), QStringLiteral("zh")}, {QStringLiteral("cht"), QStringLiteral("zh")},
        {QStringLiteral("sc"), QStringLiteral("zh")},  {QStringLiteral("tc"), QStringLiteral("zh")},
        {QStringLiteral("gb"), QStringLiteral("zh")},  {QStringLiteral("big5"), QStringLiteral("zh")},
        {QStringLiteral("eng"), QStringLiteral("en")}, {QStringLiteral("jpn"), QStringLiteral("ja")},
        {QStringLiteral("jp"), QStringLiteral("ja")},  {QStringLiteral("kor"), QStringLiteral("ko")},
        {QStringLiteral("fre"), QStringLiteral("fr")}, {QStringLiteral("fra"), QStringLiteral("fr")},
        {QStringLiteral("ger"), QStringLiteral("de")}, {QStringLiteral("deu"), QStringLiteral("de")},
        {QStringLiteral("spa"), QStringLiteral("es")}, {QStringLiteral("ita"), QStringLiteral("it")},
        {QStringLiteral("por"), QStringLiteral("pt")}, {QStringLiteral("rus"), QStringLiteral("ru")},
        {QStringLiteral("ara"), QStringLiteral("ar")}, {QStringLiteral("tha"), QStringLiteral("th")},
        {QStringLiteral("vie"), QStringLiteral("vi")}, {QStringLiteral("dut"), QStringLiteral("nl")},
        {QStringLiteral("nld"), QStringLiteral("nl")}, {QStringLiteral("cn"), QStringLiteral("zh")},
        {QStringLiteral("kr"), QStringLiteral("ko")}};
    QString lower = tag.toLower();
    // "zh-CN", "zh_Hant", "pt-BR": the language before the region or script.
    const int cut = lower.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut > 0)
        lower = lower.left(cut);
    if (known.contains(lower))
        return known.value(lower);
    // Two letters that name a language ("fr"), not "hd" or "cc".
    static const QRegularExpression twoLetters(QStringLiteral("^[a-z]{2}$"));
    return twoLetters.match(lower).hasMatch() && QLocale(lower).language() != QLocale::C ? lower : QString();
}

qint64 clockMs(int h, int m, int s, const QString &fraction)
{
    // ",5" is half a second, ",05" five hundredths, ",005" five thousandths.
    const QString millis = QString(fraction + QStringLiteral("00")).left(3);
    return ((qint64(h) * 60 + m) * 60 + s) * 1000 + millis.toInt();
}

QString withoutTags(QString text)
{
    static const QRegularExpression html(QStringLiteral("</?[a-zA-Z][^>]*>"));
    static const QRegularExpression overrides(QStringLiteral("\\{[^}]*\\}"));
    text.remove(overrides);
    text.remove(html);
    text.replace(QLatin1String("\\N"), QLatin1String("\n"));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\h"), QLatin1String(" "));
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString kept = line.simplified();
        if (!kept.isEmpty())
            lines << kept;
    }
    return lines.join(QLatin1Char('\n'));
}

// How many of a reading's Chinese characters are among the ones texts use most: GB2312's
// first level (lead bytes B0-D7) for a GB reading, Big5's frequent block (lead bytes
// A4-C6) for a Big5 one. A wrong reading scatters its characters over rare ones.
int commonHan(const QString &text, const char *table, uchar firstLead, uchar lastLead)
{
    QTextCodec *codec = QTextCodec::codecForName(table);
    if (!codec)
        return 0;
    int count = 0, seen = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x4E00 || c.unicode() > 0x9FFF)
            continue;
        if (++seen > 20000) // enough to tell
            break;
        const QByteArray bytes = codec->fromUnicode(QString(c));
        if (bytes.size() == 2 && uchar(bytes.at(0)) >= firstLead && uchar(bytes.at(0)) <= lastLead)
            ++count;
    }
    return count;
}

QString decodeWith(const char *codecName, const QByteArray &bytes, int *invalid)
{
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec) {
        *invalid = bytes.size();
        return QString();
    }
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    *invalid = state.invalidChars;
    return text;
}

} // namespace

bool isSubtitleFile(const QString &path)
{
    return subtitleSuffixes().contains(QFileInfo(path).suffix().toLower());
}

QString languageOf(const QString &subtitlePath, const QString &videoBaseName)
{
    const QString name = QFileInfo(subtitlePath).completeBaseName();
    if (!name.startsWith(videoBaseName, Qt::CaseInsensitive))
        return QString();
    const QString rest = name.mid(videoBaseName.size());
    if (!rest.startsWith(QLatin1Char('.')))
        return QString();
    // "film.forced.zh": the last part that is a language.
    const QStringList parts = rest.mid(1).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        const QString language = normalLanguage(*it);
        if (!language.isEmpty())
            return language;
    }
    return QString();
}

QList<Track> tracksBeside(const QString &video)
{
    const QFileInfo info(video);
    const QString base = info.completeBaseName();
    QList<Track> found;
    const QFileInfoList entries = info.dir().entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!isSubtitleFile(entry.fileName()))
            continue;
        const QString name = entry.completeBaseName();
        // "film.srt", or "film.<something>.srt": not "film2.srt".
        if (name.compare(base, Qt::CaseInsensitive) != 0
            && !(name.startsWith(base, Qt::CaseInsensitive) && name.mid(base.size()).startsWith(QLatin1Char('.'))))
            continue;
        found << Track{entry.absoluteFilePath(), languageOf(entry.fileName(), base)};
    }
    // The one shown first: the file without a language, then Chinese, then by name.
    const auto rank = [&base](const Track &t) {
        if (QFileInfo(t.path).completeBaseName().compare(base, Qt::CaseInsensitive) == 0)
            return 0;
        return t.language == QLatin1String("zh") ? 1 : 2;
    };
    std::stable_sort(found.begin(), found.end(), [&rank](const Track &a, const Track &b) { return rank(a) < rank(b); });
    return found;
}

QString decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QTextCodec::codecForName("UTF-16LE")->toUnicode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QTextCodec::codecForName("UTF-16BE")->toUnicode(bytes.mid(2));
    // UTF-16 without its mark: the numbers and spaces of every cue leave a zero byte in
    // every other place.
    // (Some characters, 一 among them, have a zero byte of their own: the other half is
    // what tells.)
    const int probe = int(qMin<qint64>(bytes.size(), 4096)) & ~1;
    int zeroEven = 0, zeroOdd = 0;
    for (int i = 0; i < probe; ++i)
        (i % 2 ? zeroOdd : zeroEven) += bytes.at(i) == 0;
    if (probe >= 8 && zeroOdd > probe / 8 && zeroEven * 8 < zeroOdd)
        return QTextCodec::codecForName("UTF-16LE")->toUnicode(bytes);
    if (probe >= 8 && zeroEven > probe / 8 && zeroOdd * 8 < zeroEven)
        return QTextCodec::codecForName("UTF-16BE")->toUnicode(bytes);
    int invalid = 0;
    const QString utf8 = decodeWith("UTF-8", bytes, &invalid);
    int wide = 0;
    for (const QChar c : utf8)
        wide += c.unicode() >= 0x80 && c.unicode() != 0xFFFD;
    // UTF-8 with a damaged byte or two is still UTF-8 (a Chinese code page's text read as
    // UTF-8 breaks at nearly every character).
    if (invalid == 0 || (wide >= 10 && invalid <= qMax(3, wide / 50)))
        return utf8;
    // GB2312, which most GBK subtitles keep to, has every second byte from A1 up; Big5
    // puts two fifths of its characters' second bytes under 80.
    int pairs = 0, lowSecond = 0;
    for (int i = 0; i + 1 < bytes.size(); ++i) {
        if (uchar(bytes.at(i)) < 0x81)
            continue;
        ++pairs;
        lowSecond += uchar(bytes.at(i + 1)) < 0x80;
        ++i;
    }
    // Simplified or traditional Chinese from an older Windows program: the reading whose
    // characters are the common ones of its table. Neither: a Western Windows text.
    int invalidGb = 0, invalidBig5 = 0;
    const QString gb = decodeWith("GB18030", bytes, &invalidGb);
    const QString big5 = decodeWith("Big5", bytes, &invalidBig5);
    const int gbScore = commonHan(gb, "GB2312", 0xB0, 0xD7) - invalidGb * 4;
    const int big5Score = commonHan(big5, "Big5", 0xA4, 0xC6) - invalidBig5 * 4;
    if (gbScore <= 0 && big5Score <= 0)
        return QTextCodec::codecForName("Windows-1252")->toUnicode(bytes);
    if (pairs >= 4 && lowSecond * 20 < pairs)
        return gb;
    return big5Score > gbScore ? big5 : gb;
}

QList<Cue> parseSrt(const QString &text)
{
    static const QRegularExpression timing(QStringLiteral(
        "(\\d+):(\\d{1,2}):(\\d{1,2})[,.:](\\d{1,3})\\s*-->\\s*(\\d+):(\\d{1,2}):(\\d{1,2})[,.:](\\d{1,3})"));
    QList<Cue> cues;
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = timing.match(lines.at(i));
        if (!m.hasMatch())
            continue;
        Cue cue;
        cue.startMs = clockMs(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4));
        cue.endMs = clockMs(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(), m.captured(8));
        QStringList body;
        while (i + 1 < lines.size() && !lines.at(i + 1).trimmed().isEmpty() && !timing.match(lines.at(i + 1)).hasMatch())
            body << lines.at(++i);
        // A cue's number left on the last line before the next timing is not its text.
        if (!body.isEmpty() && i + 1 < lines.size() && timing.match(lines.at(i + 1)).hasMatch()
            && QRegularExpression(QStringLiteral("^\\s*\\d+\\s*$")).match(body.last()).hasMatch())
            body.removeLast();
        cue.text = withoutTags(body.join(QLatin1Char('\n')));
        if (cue.endMs > cue.startMs && !cue.text.isEmpty())
            cues << cue;
    }
    std::stable_sort(cues.begin(), cues.end(), [](const Cue &a, const Cue &b) { return a.startMs < b.startMs; });
    return cues;
}

QList<Cue> parseAss(const QString &text)
{
    static const QRegularExpression clock(QStringLiteral("^(\\d+):(\\d{1,2}):(\\d{1,2})[.](\\d{1,3})$"));
    QList<Cue> cues;
    bool inEvents = false;
    QStringList format;
    for (QString line : QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEvents = line.compare(QLatin1String("[Events]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inEvents)
            continue;
        if (line.startsWith(QLatin1String("Format:"), Qt::CaseInsensitive)) {
            format.clear();
            for (const QString &field : line.mid(7).split(QLatin1Char(',')))
                format << field.trimmed().toLower();
            continue;
        }
        if (!line.startsWith(QLatin1String("Dialogue:"), Qt::CaseInsensitive) || format.isEmpty())
            continue;
        // The text is the last field and may hold commas of its own.
        QStringList fields = line.mid(9).split(QLatin1Char(','));
        while (fields.size() > format.size())
            fields[format.size() - 1] += QLatin1Char(',') + fields.takeAt(format.size());
        if (fields.size() < format.size())
            continue;
        const QRegularExpressionMatch start = clock.match(fields.value(format.indexOf(QStringLiteral("start"))).trimmed());
        const QRegularExpressionMatch end = clock.match(fields.value(format.indexOf(QStringLiteral("end"))).trimmed());
        if (!start.hasMatch() || !end.hasMatch() || format.indexOf(QStringLiteral("text")) < 0)
            continue;
        Cue cue;
        cue.startMs = clockMs(start.captured(1).toInt(), start.captured(2).toInt(), start.captured(3).toInt(), start.captured(4));
        cue.endMs = clockMs(end.captured(1).toInt(), end.captured(2).toInt(), end.captured(3).toInt(), end.captured(4));
        const QString raw = fields.at(format.indexOf(QStringLiteral("text")));
        // A drawing ({\p1} and the shape's coordinates) is no line to read.
        static const QRegularExpression drawing(QStringLiteral("\\{[^}]*\\\\p[1-9]"));
        if (drawing.match(raw).hasMatch())
            continue;
        cue.text = withoutTags(raw);
        if (cue.endMs > cue.startMs && !cue.text.isEmpty())
            cues << cue;
    }
    std::stable_sort(cues.begin(), cues.end(), [](const Cue &a, const Cue &b) { return a.startMs < b.startMs; });
    return cues;
}

QList<Cue> oneAtATime(const QList<Cue> &cues)
{
    QList<qint64> edges;
    for (const Cue &cue : cues)
        edges << cue.startMs << cue.endMs;
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    QList<Cue> flat;
    for (int e = 0; e + 1 < edges.size(); ++e) {
        QStringList on;
        for (const Cue &cue : cues)
            if (cue.startMs <= edges.at(e) && cue.endMs >= edges.at(e + 1))
                on << cue.text;
        if (on.isEmpty())
            continue;
        const QString text = on.join(QLatin1Char('\n'));
        // A stretch that goes on showing the same words is one cue.
        if (!flat.isEmpty() && flat.last().endMs == edges.at(e) && flat.last().text == text)
            flat.last().endMs = edges.at(e + 1);
        else
            flat << Cue{edges.at(e), edges.at(e + 1), text};
    }
    return flat;
}

QList<Cue> readFile(const QString &path)
{
    QFile file(path);
    // A subtitle file is small; a huge one is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return {};
    const QString text = decodeText(file.readAll());
    return oneAtATime(QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0 ? parseSrt(text)
                                                                                                     : parseAss(text));
}

QImage drawCue(const QString &text, TvStandard standard, FrameAspect aspect)
{
    const QSize stored = dvdmenu::storedSize(standard);
    const QSize shown = dvdmenu::shownSize(standard, aspect);
    QImage picture(stored, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(int(shown.height() * 0.06));
    const QFontMetrics metrics(font);
    const int room = int(shown.width() * 0.84);
    // Lines too long for the screen's safe width are broken at a space, or between two
    // characters where the text has none (Chinese).
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString rest = line;
        while (metrics.horizontalAdvance(rest) > room && rest.size() > 1) {
            int cut = rest.size() - 1;
            while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > room)
                --cut;
            const int space = rest.left(cut + 1).lastIndexOf(QLatin1Char(' '));
            if (space > cut / 2)
                cut = space;
            lines << rest.left(cut).trimmed();
            rest = rest.mid(cut).trimmed();
        }
        if (!rest.isEmpty())
            lines << rest;
    }
    // A cue of more lines than the lower part of the picture holds keeps its first ones.
    const int mostLines = qMax(1, int(shown.height() * 0.45) / metrics.height());
    if (lines.size() > mostLines)
        lines = lines.mid(0, mostLines);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    // Drawn in the shown picture's square pixels, squeezed into the stored frame.
    painter.scale(double(stored.width()) / shown.width(), 1.0);
    const int lineHeight = metrics.height();
    int baseline = int(shown.height() * 0.9) - metrics.descent() - (lines.size() - 1) * lineHeight;
    QPainterPath path;
    for (const QString &line : qAsConst(lines)) {
        const int x = (shown.width() - metrics.horizontalAdvance(line)) / 2;
        path.addText(x, baseline, font, line);
        baseline += lineHeight;
    }
    painter.strokePath(path, QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, Qt::white);
    return picture;
}

QString spumuxTime(qint64 ms)
{
    const qint64 hundredths = qMax<qint64>(0, ms) / 10;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hundredths / 360000, 2, 10, QLatin1Char('0'))
        .arg(hundredths / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

} // namespace jobs::subtitles
