/*
 * Loads the program's style sheet from resources, substitutes its named values and applies the
 * result to the application. In the sheet, a line of the form @name: value; defines a name that
 * the rest of the sheet uses as @name. parse() strips comments and splits definitions from rules,
 * resolve() replaces each use, and colour() reads the same definitions for code that paints by
 * hand. Helpers re-polish widgets after a dynamic property changes and keep a line edit's
 * placeholder at the sheet's text-hint colour.
 */
#include "ui/style.h"

#include "ui/metrics.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStyle>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>
#include <QtDebug>

namespace style {
namespace {

struct Parsed {
    QHash<QString, QString> names;
    QString rules;
};

// "@name: value;" on a line of its own defines a name; everything else is rules.
Parsed parse(const QString &source)
{
    static const QRegularExpression definition(
        QStringLiteral("^\\s*@([A-Za-z][A-Za-z0-9-]*)\\s*:\\s*([^;]*);\\s*$"));
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    Parsed parsed;
    QStringList rules;
    for (const QString &line : QString(source).remove(comment).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = definition.match(line);
        // A later definition of the same name replaces an earlier one.
        if (match.hasMatch())
            parsed.names[match.captured(1)] = match.captured(2).trimmed();
        else
            rules << line;
    }
    // Definition lines are dropped, so the resolved sheet has fewer lines than the source.
    parsed.rules = rules.join(QLatin1Char('\n'));
    return parsed;
}

QString readResource()
{
    QFile file(QStringLiteral(":/style/velmora.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "style sheet resource missing:" << file.fileName();
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString resolve(const QString &source)
{
    const Parsed parsed = parse(source);
    static const QRegularExpression use(QStringLiteral("@([A-Za-z][A-Za-z0-9-]*)"));
    QString out;
    int from = 0;
    // Copies the text between uses as it is and puts each value in its place, so with @accent:
    // #2a7; the rule color: @accent; becomes color: #2a7;. Values are not scanned again, so a
    // value that itself holds @other stays literal.
    QRegularExpressionMatchIterator it = use.globalMatch(parsed.rules);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += parsed.rules.midRef(from, match.capturedStart() - from);
        const auto value = parsed.names.constFind(match.captured(1));
        if (value == parsed.names.cend()) {
            // Left as it is: Qt drops the one declaration, the rest of the sheet holds.
            qWarning() << "style sheet uses an unnamed value:" << match.captured(0);
            out += match.captured(0);
        } else {
            out += *value;
        }
        from = match.capturedEnd();
    }
    out += parsed.rules.midRef(from);
    return out;
}

QString sheet()
{
    return resolve(readResource());
}

void apply()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Applied only when no sheet is set yet, so a sheet already set elsewhere is left alone.
    if (app && app->styleSheet().isEmpty())
        app->setStyleSheet(sheet());
}

QColor colour(const QString &name)
{
    // Painting asks often; the sheet is read once.
    static const QHash<QString, QString> names = parse(readResource()).names;
    return QColor(names.value(name));
}

namespace {
// Sets the placeholder's colour each time the sheet has set the field's palette.
class PlaceholderTone : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Checked again on polish, style change and show; the comparison keeps setPalette from
        // running when the colour already matches.
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange || event->type() == QEvent::Show) {
            auto *field = static_cast<QWidget *>(watched);
            QPalette palette = field->palette();
            const QColor hint = colour(QStringLiteral("text-hint"));
            if (palette.color(QPalette::PlaceholderText) != hint) {
                palette.setColor(QPalette::PlaceholderText, hint);
                field->setPalette(palette);
            }
        }
        // Returns false so the field still handles every event itself.
        return false;
    }
};
} // namespace

void quietPlaceholder(QLineEdit *field)
{
    // The filter is parented to the field, so it is deleted along with it.
    field->installEventFilter(new PlaceholderTone(field));
}

void restyle(QWidget *widget)
{
    // Unpolish followed by polish makes the style re-evaluate selectors on dynamic properties,
    // which setProperty alone does not do.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setState(QWidget *widget, const char *property, const QVariant &value)
{
    // An unchanged value skips the re-polish.
    if (widget->property(property) == value)
        return;
    widget->setProperty(property, value);
    restyle(widget);
}

void markCompact(QWidget *widget)
{
    // Takes effect at the next polish, so it should be called before the widget is polished or
    // followed by restyle().
    widget->setProperty("compact", isSmallScreen);
}

} // namespace style
