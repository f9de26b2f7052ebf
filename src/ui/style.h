#pragma once
#include <QColor>
#include <QString>
#include <QVariant>

class QWidget;
class QLineEdit;

// The program's look lives in one style sheet resource (:/style/velmora.qss). Its head
// names the colours, "@text: #484848;" one to a line, and the rules below use them by
// name (@text). Widgets carry object names, a "look" shared by widgets that look alike,
// and state properties; they set no style of their own.
namespace style {

// The resource's rules with every name replaced.
QString sheet();
// Parses a sheet's head and replaces the names in its rules; exposed for tests.
QString resolve(const QString &source);

// Sets the sheet on the application, once, before the first widget. Without a
// QApplication (a command-line tool) it does nothing.
void apply();

// A named colour, for what is painted rather than styled (shadows, marks); an invalid
// colour when the sheet does not name it.
QColor colour(const QString &name);

// Sets a state property the sheet selects on ([tone="failed"]) and has the widget
// restyled, which Qt does not do by itself when a property changes.
void setState(QWidget *widget, const char *property, const QVariant &value);

// Styles a widget again: for one Qt styled while its owner was still being made, before
// the sheet could see the owner's class.
void restyle(QWidget *widget);

// Marks a widget whose look has a small-screen form ([compact="true"]), before it is
// first shown.
void markCompact(QWidget *widget);

// A field's placeholder in the sheet's hint colour: Qt 5's sheets give it the text's colour,
// so "文件夹名" in an empty field reads as a name typed in.
void quietPlaceholder(QLineEdit *field);

} // namespace style
