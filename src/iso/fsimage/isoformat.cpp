/*
 * Encodes the fixed fields of ISO 9660 and Joliet structures: both-endian integers, the two date
 * formats and padded text, and it turns free-form names into valid, unique identifiers sorted in
 * the order the standard sets. The name functions work in stages: isoFileIdentifier or
 * isoDirIdentifier (or jolietName) produce the wanted name, then uniqueIsoIdentifier or
 * uniqueJolietName settle clashes against one folder's TakenNames. isoIdentifierLess and
 * jolietLess sort the results. The functions keep no state of their own; the counters they
 * remember live in the TakenNames the caller passes in.
 */
#include "iso/fsimage/isoformat.h"

#include <cstring>

namespace iso {

void putLe16(char *p, quint16 v) { p[0] = char(v); p[1] = char(v >> 8); }
void putBe16(char *p, quint16 v) { p[0] = char(v >> 8); p[1] = char(v); }
void putLe32(char *p, quint32 v)
{
    p[0] = char(v); p[1] = char(v >> 8); p[2] = char(v >> 16); p[3] = char(v >> 24);
}
void putBe32(char *p, quint32 v)
{
    p[0] = char(v >> 24); p[1] = char(v >> 16); p[2] = char(v >> 8); p[3] = char(v);
}
void putBoth16(char *p, quint16 v) { putLe16(p, v); putBe16(p + 2, v); }
void putBoth32(char *p, quint32 v) { putLe32(p, v); putBe32(p + 4, v); }

// Offset from UTC in units of 15 minutes, as both date formats store it; UTC+2 gives 8 and UTC-5
// gives -20.
static int offsetQuarters(const QDateTime &when)
{
    return when.offsetFromUtc() / (15 * 60);
}

void putRecordDate(char *p, const QDateTime &when)
{
    // An unset time is recorded as the moment of writing rather than left empty.
    const QDateTime t = when.isValid() ? when : QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime c = t.time();
    // The year is stored as years since 1900 and clamped to one byte, so years before 1900 become
    // 1900 and years after 2155 become 2155.
    p[0] = char(qBound(0, d.year() - 1900, 255));
    p[1] = char(d.month());
    p[2] = char(d.day());
    p[3] = char(c.hour());
    p[4] = char(c.minute());
    p[5] = char(c.second());
    p[6] = char(qint8(offsetQuarters(t)));
}

void putVolumeDate(char *p, const QDateTime &when)
{
    // An unset time becomes sixteen ASCII '0' digits with a zero offset.
    if (!when.isValid()) {
        memset(p, '0', 16);
        p[16] = 0;
        return;
    }
    // Hundredths come from whole milliseconds divided by ten: 456 ms gives "45" and 7 ms gives
    // "00".
    const QByteArray text = when.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1()
                            + QByteArray::number(when.time().msec() / 10).rightJustified(2, '0');
    memcpy(p, text.constData(), 16);
    p[16] = char(qint8(offsetQuarters(when)));
}

void putPadded(char *p, int length, const QByteArray &text)
{
    memset(p, ' ', size_t(length));
    // Text longer than the field is cut to length; shorter text leaves the rest as spaces.
    memcpy(p, text.constData(), size_t(qMin(length, text.size())));
}

void putUcs2Padded(char *p, int length, const QString &text)
{
    // Each UCS-2 unit takes two bytes, so a field of length n holds n/2 characters; when n is odd,
    // the last byte is set to zero.
    for (int i = 0; i + 1 < length; i += 2) {
        const int at = i / 2;
        putBe16(p + i, at < text.size() ? text.at(at).unicode() : 0x0020);
    }
    if (length % 2)
        p[length - 1] = 0;
}

static QByteArray dChars(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Lower case is folded to upper case first, so "a" becomes "A"; anything else outside A-Z,
        // 0-9 and "_" becomes "_".
        const ushort u = c.toUpper().unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')
            out += char(u);
        else
            out += '_';
    }
    return out;
}

QByteArray isoFileIdentifier(const QString &name)
{
    // The last dot splits name from extension, and a dot at position 0 does not count: ".bashrc"
    // gives "_BASHRC.;1", while "report.final.txt" gives "REPORT_FINAL.TXT;1".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QByteArray base = dChars(dot > 0 ? name.left(dot) : name);
    QByteArray ext = dot > 0 ? dChars(name.mid(dot + 1)) : QByteArray();
    ext.truncate(qMin(ext.size(), 8)); // keep room for the name itself
    // The name gets whatever the extension leaves of 30 characters, so a three-character extension
    // leaves 27 for the name.
    base.truncate(30 - ext.size());
    if (base.isEmpty() && ext.isEmpty())
        base = "_";
    return base + '.' + ext + ";1";
}

QByteArray isoDirIdentifier(const QString &name)
{
    QByteArray id = dChars(name);
    id.truncate(31);
    return id.isEmpty() ? QByteArray("_") : id;
}

QByteArray uniqueIsoIdentifier(const QByteArray &wanted, bool isFile, TakenNames<QByteArray> &taken)
{
    if (!taken.contains(wanted))
        return wanted;
    QByteArray base = wanted, tail;
    if (isFile) {
        const int dot = wanted.indexOf('.');
        base = wanted.left(dot);
        tail = wanted.mid(dot); // ".EXT;1"
    }
    // The name part may use 30 characters minus the extension's length: for tail ".TXT;1", 30 - (6
    // - 3) = 27.
    const int limit = isFile ? 30 - (tail.size() - 3) : 31;
    // The counters tried before for this name were taken then and still are.
    int &next = taken.nextCounter[wanted];
    // Starting from the remembered counter skips every number already tried for this wanted name;
    // "LONGNAME.TXT;1" taken first gives "LONGNAME_1.TXT;1".
    for (int n = qMax(1, next);; ++n) {
        const QByteArray counter = '_' + QByteArray::number(n);
        // The name is cut just enough that the name plus the "_n" counter still fit the limit.
        const QByteArray candidate = base.left(qMax(0, limit - counter.size())) + counter + tail;
        if (!taken.contains(candidate)) {
            next = n + 1;
            return candidate;
        }
    }
}

QString jolietName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A valid surrogate pair counts as one character and is replaced by a single "_"; a lone
        // surrogate is also replaced, by the check below.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out += QLatin1Char('_'); // a character outside UCS-2 takes one "_"
            ++i;
            continue;
        }
        const ushort u = c.unicode();
        if (u < 0x20 || c.isSurrogate() || u == '*' || u == '/' || u == ':' || u == ';'
            || u == '?' || u == '\\')
            out += QLatin1Char('_');
        else
            out += c;
    }
    if (out.size() > kJolietMaxName) {
        // Keep the extension: it decides which program opens the file.
        const int dot = out.lastIndexOf(QLatin1Char('.'));
        // The length counts the dot, so the extension is kept only when it has at most 15
        // characters after the dot: a 120-character name ending ".jpeg" becomes its first 98
        // characters plus ".jpeg".
        const int extLength = dot > 0 ? out.size() - dot : 0;
        out = extLength > 0 && extLength <= 16 ? out.left(kJolietMaxName - extLength) + out.mid(dot)
                                               : out.left(kJolietMaxName);
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString uniqueWithCounter(const QString &wanted, TakenNames<QString> &taken,
                          const std::function<bool(const QString &)> &fits)
{
    if (!taken.contains(wanted))
        return wanted;
    const int dot = wanted.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? wanted.left(dot) : wanted;
    const QString ext = dot > 0 ? wanted.mid(dot) : QString();
    int &next = taken.nextCounter[wanted];
    // The counter " (n)" goes before the extension, so a taken "a.txt" becomes "a (1).txt"; the
    // stem is shortened until fits accepts it, but never below one character.
    for (int n = qMax(1, next);; ++n) {
        const QString counter = QStringLiteral(" (%1)").arg(n);
        QString stem = base;
        while (stem.size() > 1 && !fits(stem + counter + ext))
            stem.chop(1);
        const QString candidate = stem + counter + ext;
        if (!taken.contains(candidate)) {
            next = n + 1;
            return candidate;
        }
    }
}

QString uniqueJolietName(const QString &wanted, TakenNames<QString> &taken)
{
    return uniqueWithCounter(wanted, taken, [](const QString &name) { return name.size() <= kJolietMaxName; });
}

QByteArray ucs2(const QString &text)
{
    // Each character becomes one big-endian UCS-2 unit without any padding or terminator; the
    // output is exactly twice the string's length.
    QByteArray out(text.size() * 2, '\0');
    for (int i = 0; i < text.size(); ++i)
        putBe16(out.data() + 2 * i, text.at(i).unicode());
    return out;
}

namespace {
// One part of an identifier: [begin, end) of its bytes.
struct Part
{
    const char *begin;
    const char *end;
};

// Splits "NAME.EXT;VERSION" without copying.
void splitIdentifier(const QByteArray &id, Part *name, Part *ext, int *version)
{
    const char *p = id.constData();
    const char *stop = p + id.size();
    const char *semi = static_cast<const char *>(memchr(p, ';', size_t(id.size())));
    const char *body = semi ? semi : stop;
    // The dot is looked for only before the ";", so "A.B;1" splits into "A", "B" and version 1;
    // without a dot the extension is empty.
    const char *dot = static_cast<const char *>(memchr(p, '.', size_t(body - p)));
    *name = {p, dot ? dot : body};
    *ext = dot ? Part{dot + 1, body} : Part{body, body};
    *version = 0;
    // Only the leading digits after ";" count; no digits give version 0.
    if (semi)
        for (const char *v = semi + 1; v < stop && *v >= '0' && *v <= '9'; ++v)
            *version = *version * 10 + (*v - '0');
}

int comparePadded(Part a, Part b)
{
    // The shorter part is treated as if padded with spaces: "AB" sorts before "AB_" because a
    // space (0x20) is lower than "_" (0x5F).
    const long n = qMax(a.end - a.begin, b.end - b.begin);
    for (long i = 0; i < n; ++i) {
        const uchar x = a.begin + i < a.end ? uchar(a.begin[i]) : uchar(' ');
        const uchar y = b.begin + i < b.end ? uchar(b.begin[i]) : uchar(' ');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
} // namespace

bool isoIdentifierLess(const QByteArray &a, const QByteArray &b)
{
    Part an, ae, bn, be;
    int av = 0, bv = 0;
    splitIdentifier(a, &an, &ae, &av);
    splitIdentifier(b, &bn, &be, &bv);
    if (const int c = comparePadded(an, bn))
        return c < 0;
    if (const int c = comparePadded(ae, be))
        return c < 0;
    // When name and extension match, the higher version comes first, so ";2" sorts before ";1".
    return av > bv;
}

bool jolietLess(const QString &a, const QString &b)
{
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i)
        if (a.at(i).unicode() != b.at(i).unicode())
            return a.at(i).unicode() < b.at(i).unicode();
    // Characters are compared by code unit with no case folding, and a name that is a prefix of
    // another sorts first.
    return a.size() < b.size();
}

} // namespace iso
